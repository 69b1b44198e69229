#include "util/ini_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "util/case_map.h"
#include "util/encoding.h"
#include "util/files.h"
#include "util/numbers.h"
#include "util/text.h"
#include "util/unique_fd.h"

namespace kvelo {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr size_t kMaxCachedFiles = 16;

// What tells one version of a file from the next (see the header).
struct Identity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t mtimeNs = 0;
  mode_t mode = 0;  // kept for the rewrite; not part of the comparison
  bool operator==(const Identity& other) const {
    return device == other.device && inode == other.inode && size == other.size &&
           mtimeNs == other.mtimeNs;
  }
};

Identity IdentityOf(const struct stat& info) {
  Identity id;
  id.device = info.st_dev;
  id.inode = info.st_ino;
  id.size = info.st_size;
  id.mtimeNs = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  id.mode = info.st_mode;
  return id;
}

std::string_view TrimBlanks(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r'))
    --end;
  return text.substr(begin, end - begin);
}

// A value as a read returns it: trimmed, unquoted, at most kIniMaxValueChars characters
// (a cut never splits a UTF-8 sequence).
std::string ValueOfLine(std::string_view line) {
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) return {};
  std::string_view value = TrimBlanks(line.substr(equals + 1));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  if (value.size() > kIniMaxValueChars) {
    size_t chars = 0;
    for (size_t i = 0; i < value.size(); ++i) {
      if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;
      if (chars == kIniMaxValueChars) {
        value = value.substr(0, i);
        break;
      }
      ++chars;
    }
  }
  return std::string(value);
}

// The lower-case form used to compare names. ASCII text (the usual case) is folded here
// directly, which is what LowerCase does to it; anything else goes through LowerCase.
std::string Folded(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) {
    if (static_cast<unsigned char>(c) >= 0x80) return LowerCase(text);
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return folded;
}

// A key line starting with one of these would read as a section header or a comment: the key
// could never be read back, and a "[" would even move the keys after it into another section.
bool StartsLikeNoKey(std::string_view key) {
  return !key.empty() && (key.front() == '[' || key.front() == ';' || key.front() == '#');
}

// The key name as stored for a caller's key: escaped, one line, trimmed, and a leading "[",
// ";" or "#" written as "%5B", "%3B" or "%23".
std::string StoredKey(std::string_view key) {
  // Most keys need no escaping; skip the general replacement for them.
  // (A byte loop: a set search calls memchr for every byte of the key.)
  bool plain =
      !key.empty() &&
      std::none_of(key.begin(), key.end(),
                   [](char c) { return c == '=' || c == '|' || c == '\r' || c == '\n'; }) &&
      key.front() != ' ' && key.back() != ' ' && key.front() != '\t' && key.back() != '\t' &&
      !StartsLikeNoKey(key);
  if (plain) return std::string(key);
  std::string escaped = EscapeIniKey(key);
  for (char& c : escaped)
    if (c == '\r' || c == '\n') c = ' ';
  std::string stored(TrimBlanks(escaped));
  if (StartsLikeNoKey(stored)) {
    const char* code = stored.front() == '[' ? "%5B" : stored.front() == ';' ? "%3B" : "%23";
    stored.replace(0, 1, code);
  }
  return stored;
}

std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  return line;
}

std::string LowerSection(std::string_view section) { return Folded(TrimBlanks(OneLine(section))); }

struct Section {
  std::string name;        // as written between the brackets
  size_t header = 0;       // line of "[name]"
  size_t end = 0;          // one past the section's last line
  size_t insertAfter = 0;  // new keys go after this line (the last key, else the header)
  std::unordered_map<std::string, size_t> keys;  // lower-cased stored key -> line
  std::vector<size_t> keyLines;                  // key lines in file order (first occurrences)
};

struct Document {
  std::vector<std::string> lines;
  std::vector<Section> sections;
  std::unordered_map<std::string, size_t> sectionByName;  // lower-cased -> first occurrence
  bool crlf = false;
  bool bom = false;

  const Section* Find(const std::string& lowerName) const {
    auto found = sectionByName.find(lowerName);
    return found == sectionByName.end() ? nullptr : &sections[found->second];
  }
};

// Section header name of a line, or nullopt when the line is no header.
std::optional<std::string_view> HeaderName(std::string_view line) {
  std::string_view trimmed = TrimBlanks(line);
  if (trimmed.empty() || trimmed.front() != '[') return std::nullopt;
  trimmed.remove_prefix(1);
  // The name ends at the last "]", so that a name holding "]" reads back as written.
  size_t close = trimmed.rfind(']');
  if (close != std::string_view::npos) trimmed = trimmed.substr(0, close);
  return TrimBlanks(trimmed);
}

std::shared_ptr<Document> Parse(std::string_view text) {
  auto doc = std::make_shared<Document>();
  if (text.substr(0, kBom.size()) == kBom) {
    doc->bom = true;
    text.remove_prefix(kBom.size());
  }
  size_t firstBreak = text.find('\n');
  doc->crlf =
      firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r';
  size_t start = 0;
  while (start < text.size()) {
    size_t stop = text.find('\n', start);
    if (stop == std::string_view::npos) stop = text.size();
    size_t lineEnd = stop;
    if (lineEnd > start && text[lineEnd - 1] == '\r') --lineEnd;
    doc->lines.emplace_back(text.substr(start, lineEnd - start));
    start = stop + 1;
  }
  // Files made by other builds or by hand may be in the legacy code page: lines that are not
  // UTF-8 are decoded from it, so names and values always come out as UTF-8 text.
  if (!IsValidUtf8(text)) {
    for (std::string& line : doc->lines)
      if (!IsValidUtf8(line)) line = LegacyToUtf8(line);
  }
  Section* current = nullptr;
  for (size_t i = 0; i < doc->lines.size(); ++i) {
    std::string_view line = doc->lines[i];
    if (auto name = HeaderName(line)) {
      if (current) current->end = i;
      doc->sections.emplace_back();
      current = &doc->sections.back();
      current->name = std::string(*name);
      current->header = current->insertAfter = i;
      doc->sectionByName.emplace(Folded(*name), doc->sections.size() - 1);
      continue;
    }
    if (!current) continue;
    std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') continue;
    size_t equals = trimmed.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view key = TrimBlanks(trimmed.substr(0, equals));
    if (key.empty()) continue;
    current->insertAfter = i;
    if (current->keys.emplace(Folded(key), i).second) current->keyLines.push_back(i);
  }
  if (current) current->end = doc->lines.size();
  return doc;
}

std::string Join(const std::vector<std::string>& lines, bool crlf, bool bom) {
  size_t total = bom ? kBom.size() : 0;
  for (const std::string& line : lines) total += line.size() + 2;
  std::string text;
  text.reserve(total);
  if (bom) text.append(kBom);
  for (const std::string& line : lines) {
    text.append(line);
    text.append(crlf ? "\r\n" : "\n");
  }
  return text;
}

// ---- the parse cache ----

struct CacheEntry {
  Identity id;
  std::shared_ptr<const Document> doc;
  uint64_t lastUse = 0;
  // The identity proves that the file is unchanged only when it was already older than one
  // timestamp tick when it was read: a later write then stamps a later time. A file read
  // within a tick of its last change could be changed again (same size, same inode, same
  // time) without its identity showing it, so such an entry is never reused.
  bool trusted = false;
};

// guarded by cacheLock
std::mutex cacheLock;
std::unordered_map<std::string, CacheEntry> cache;
uint64_t cacheClock = 0;

struct Loaded {
  std::shared_ptr<const Document> doc;  // null when the file is missing or unreadable
  std::optional<Identity> id;           // set when the file was read
  bool unreadable = false;              // the file is there but could not be read: a write must not
                                        // replace it with a file made from nothing
};

int64_t RealTimeNs() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// How long after a change the modification time may still be shared by a further change.
// A time with a fraction of a second comes from a file system with fine timestamps, which
// the kernel still takes from a clock that moves in steps of at most 10 ms (one jiffy; exFAT
// keeps 10 ms too): twice that is safe. A whole second may come from a file system that keeps
// whole seconds (or two, as FAT does). The fine margin stays short because every read within
// it parses the file again.
int64_t TimestampTickNs(int64_t mtimeNs) {
  constexpr int64_t kFineTickNs = 20 * 1000000LL;
  constexpr int64_t kCoarseTickNs = 2 * 1000000000LL;
  return mtimeNs % 1000000000 != 0 ? kFineTickNs : kCoarseTickNs;
}

bool ReadAll(int fd, std::string& text) {
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    text.append(buffer, size_t(got));
  }
}

// Reads and parses the file; with useCache a trusted parse of the same identity is reused.
// The writer passes false: under the write lock the file is always read anew, so no cached
// parse can hide another process's change.
Loaded Load(const std::string& file, bool useCache = true) {
  Loaded result;
  const int64_t readNs = RealTimeNs();  // before the stat: the conservative moment of the read
  struct stat info;
  if (::stat(file.c_str(), &info) != 0) {
    result.unreadable = errno != ENOENT && errno != ENOTDIR;
    return result;
  }
  if (!S_ISREG(info.st_mode)) {
    result.unreadable = true;
    return result;
  }
  Identity id = IdentityOf(info);
  if (useCache) {
    std::lock_guard lock(cacheLock);
    auto found = cache.find(file);
    if (found != cache.end() && found->second.trusted && found->second.id == id) {
      found->second.lastUse = ++cacheClock;
      result.doc = found->second.doc;
      result.id = id;
      return result;
    }
  }
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    result.unreadable = errno != ENOENT;
    return result;
  }
  std::string text;
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (ok) {
    text.reserve(size_t(info.st_size));
    ok = ReadAll(fd, text);
  }
  ::close(fd);
  if (!ok) {
    result.unreadable = true;
    return result;
  }
  // The identity of what was actually read: the path may have been replaced since stat().
  id = IdentityOf(info);
  std::shared_ptr<const Document> doc = Parse(text);
  const bool trusted = readNs - id.mtimeNs >= TimestampTickNs(id.mtimeNs);
  {
    std::lock_guard lock(cacheLock);
    if (cache.size() >= kMaxCachedFiles && !cache.count(file)) {
      auto oldest = cache.begin();
      for (auto it = cache.begin(); it != cache.end(); ++it)
        if (it->second.lastUse < oldest->second.lastUse) oldest = it;
      cache.erase(oldest);
    }
    cache[file] = CacheEntry{id, doc, ++cacheClock, trusted};
  }
  result.doc = std::move(doc);
  result.id = id;
  return result;
}

void Forget(const std::string& file) {
  std::lock_guard lock(cacheLock);
  cache.erase(file);
}

// ---- the locked atomic rewrite ----

// The path that is really rewritten: a symbolic link is followed so that it stays a link.
std::string WriteTarget(const std::string& file) {
  struct stat info;
  if (::lstat(file.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return file;
  std::error_code error;
  std::filesystem::path target = std::filesystem::weakly_canonical(file, error);
  return error ? file : target.string();
}

// The edit gets the current content (null when the file is missing) and fills the new lines;
// it returns false when nothing is to change.
using Editor = std::function<bool(const Document* current, std::vector<std::string>& lines)>;

// With onlyExisting, a missing file is left missing without taking the lock (erasing from a
// file that does not exist changes nothing).
bool Rewrite(const std::string& file, const Editor& edit, bool onlyExisting = false) {
  const std::string target = WriteTarget(file);
  if (onlyExisting && ::access(target.c_str(), F_OK) != 0) return true;
  UniqueFd lockFd(::open((target + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
  if (lockFd.get() < 0) return false;
  while (::flock(lockFd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  // Under the lock: the current file is what every earlier writer left. It is read anew, never
  // taken from the cache, so a change by a writer that does not take the lock is not lost.
  Loaded current = Load(target, false);
  if (current.unreadable) return false;
  std::vector<std::string> lines;
  if (!edit(current.doc.get(), lines)) return true;
  const bool crlf = current.doc ? current.doc->crlf : false;
  const bool bom = current.doc ? current.doc->bom : false;
  const std::string text = Join(lines, crlf, bom);

  // The lock keeps every other writer away, so the fixed name "<file>.new" is safe; a file
  // left there by a writer that was killed is replaced, never reused.
  AtomicFileWriter out;
  AtomicFileWriter::Options options;
  options.tempPath = target + ".new";
  if (current.id) options.mode = current.id->mode & 07777;
  bool ok = out.Open(target, options) && out.Write(text);
  if (ok) {
    // A modification time later than the replaced file's, so the identity always changes.
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    int64_t nowNs = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    if (current.id && nowNs <= current.id->mtimeNs) nowNs = current.id->mtimeNs + 1;
    struct timespec times[2];
    times[0] = now;
    times[1].tv_sec = time_t(nowNs / 1000000000);
    times[1].tv_nsec = long(nowNs % 1000000000);
    ok = ::futimens(out.Fd(), times) == 0;
  }
  if (!ok || !out.Commit()) return false;
  Forget(target);
  if (target != file) Forget(file);
  return true;
}

// Copies the lines of a document, replacing some and inserting after one.
struct LineEdit {
  std::unordered_map<size_t, std::string> replace;
  std::vector<bool> drop;
  size_t insertAfter = SIZE_MAX;
  std::vector<std::string> insert;
  std::vector<std::string> append;  // at the end of the file
};

void Apply(const Document* doc, const LineEdit& edit, std::vector<std::string>& out) {
  size_t count = doc ? doc->lines.size() : 0;
  out.reserve(count + edit.insert.size() + edit.append.size());
  for (size_t i = 0; i < count; ++i) {
    if (i < edit.drop.size() && edit.drop[i]) {
      // a dropped line may still be the insertion point (a replaced section's header)
    } else if (auto found = edit.replace.find(i); found != edit.replace.end()) {
      out.push_back(found->second);
    } else {
      out.push_back(doc->lines[i]);
    }
    if (i == edit.insertAfter)
      for (const std::string& line : edit.insert) out.push_back(line);
  }
  for (const std::string& line : edit.append) out.push_back(line);
}

std::string KeyLine(const std::string& storedKey, std::string_view value) {
  std::string line;
  line.reserve(storedKey.size() + 1 + value.size());
  line.append(storedKey);
  line.push_back('=');
  // The value on one line, converted in place rather than through a copy.
  const size_t valueStart = line.size();
  line.append(value);
  for (size_t i = valueStart; i < line.size(); ++i)
    if (line[i] == '\r' || line[i] == '\n') line[i] = ' ';
  return line;
}

bool WriteValues(const std::string& file, std::string_view section, const IniValues& values) {
  const std::string sectionName = std::string(TrimBlanks(OneLine(section)));
  const std::string lowerName = Folded(sectionName);
  return Rewrite(file, [&](const Document* doc, std::vector<std::string>& out) {
    const Section* found = doc ? doc->Find(lowerName) : nullptr;
    LineEdit edit;
    std::unordered_map<std::string, size_t> pending;  // lower key -> index in the new lines
    std::vector<std::string>& added = found ? edit.insert : edit.append;
    if (!found) added.push_back("[" + sectionName + "]");
    bool changed = !found;
    for (const auto& [key, value] : values) {
      std::string stored = StoredKey(key);
      std::string lower = Folded(stored);
      if (found) {
        auto existing = found->keys.find(lower);
        if (existing != found->keys.end()) {
          // The key keeps its spelling in the file.
          std::string_view old = TrimBlanks(doc->lines[existing->second]);
          std::string line = KeyLine(std::string(TrimBlanks(old.substr(0, old.find('=')))), value);
          if (doc->lines[existing->second] != line || edit.replace.count(existing->second)) {
            edit.replace[existing->second] = std::move(line);
            changed = true;
          }
          continue;
        }
      }
      changed = true;
      auto [slot, inserted] = pending.emplace(lower, added.size());
      if (inserted) {
        added.push_back(KeyLine(stored, value));
      } else {
        // A key given twice: the later value under the first spelling.
        const std::string& first = added[slot->second];
        added[slot->second] = KeyLine(first.substr(0, first.find('=')), value);
      }
    }
    if (!changed) return false;
    if (found) edit.insertAfter = found->insertAfter;
    Apply(doc, edit, out);
    return true;
  });
}

// Marks every occurrence of a section for dropping; returns whether one was found.
bool DropSection(const Document& doc, const std::string& lowerName, LineEdit& edit) {
  bool any = false;
  edit.drop.assign(doc.lines.size(), false);
  for (const Section& section : doc.sections) {
    if (Folded(section.name) != lowerName) continue;
    any = true;
    for (size_t i = section.header; i < section.end; ++i) edit.drop[i] = true;
  }
  return any;
}

}  // namespace

std::string IniStoredKey(std::string_view key) { return StoredKey(key); }

std::optional<std::string> IniReadOptional(const std::string& file, std::string_view section,
                                           std::string_view key) {
  Loaded loaded = Load(file);
  if (!loaded.doc) return std::nullopt;
  const Section* found = loaded.doc->Find(LowerSection(section));
  if (!found) return std::nullopt;
  auto line = found->keys.find(Folded(StoredKey(key)));
  if (line == found->keys.end()) return std::nullopt;
  return ValueOfLine(loaded.doc->lines[line->second]);
}

std::string IniReadText(const std::string& file, std::string_view section, std::string_view key,
                        std::string_view defaultValue) {
  std::optional<std::string> value = IniReadOptional(file, section, key);
  return value ? std::move(*value) : std::string(defaultValue);
}

int IniReadInt(const std::string& file, std::string_view section, std::string_view key,
               int defaultValue) {
  std::optional<std::string> value = IniReadOptional(file, section, key);
  return value ? ParseLeadingInt(*value) : defaultValue;
}

bool IniReadBool(const std::string& file, std::string_view section, std::string_view key,
                 bool defaultValue) {
  return IniReadInt(file, section, key, defaultValue ? 1 : 0) != 0;
}

bool IniKeyExists(const std::string& file, std::string_view section, std::string_view key) {
  return IniReadOptional(file, section, key).has_value();
}

IniValues IniReadSection(const std::string& file, std::string_view section) {
  IniValues values;
  Loaded loaded = Load(file);
  if (!loaded.doc) return values;
  const Section* found = loaded.doc->Find(LowerSection(section));
  if (!found) return values;
  values.reserve(found->keyLines.size());
  for (size_t line : found->keyLines) {
    std::string_view text = loaded.doc->lines[line];
    std::string_view trimmed = TrimBlanks(text);
    std::string key(TrimBlanks(trimmed.substr(0, trimmed.find('='))));
    values.emplace_back(std::move(key), ValueOfLine(text));
  }
  return values;
}

std::vector<std::string> IniSectionNames(const std::string& file) {
  std::vector<std::string> names;
  Loaded loaded = Load(file);
  if (!loaded.doc) return names;
  for (const Section& section : loaded.doc->sections) names.push_back(section.name);
  return names;
}

bool IniWriteText(const std::string& file, std::string_view section, std::string_view key,
                  std::string_view value) {
  return WriteValues(file, section, {{std::string(key), std::string(value)}});
}

bool IniWriteInt(const std::string& file, std::string_view section, std::string_view key,
                 int value) {
  return IniWriteText(file, section, key, std::to_string(value));
}

bool IniWriteBool(const std::string& file, std::string_view section, std::string_view key,
                  bool value) {
  return IniWriteText(file, section, key, value ? "1" : "0");
}

bool IniWriteSection(const std::string& file, std::string_view section, const IniValues& values) {
  if (values.empty()) return true;
  return WriteValues(file, section, values);
}

bool IniReplaceSection(const std::string& file, std::string_view section, const IniValues& values) {
  if (values.empty()) return IniEraseSection(file, section);
  const std::string sectionName = std::string(TrimBlanks(OneLine(section)));
  const std::string lowerName = Folded(sectionName);
  return Rewrite(file, [&](const Document* doc, std::vector<std::string>& out) {
    LineEdit edit;
    const Section* found = doc ? doc->Find(lowerName) : nullptr;
    std::vector<std::string>& added = found ? edit.insert : edit.append;
    added.push_back("[" + (found ? found->name : sectionName) + "]");
    std::unordered_map<std::string, size_t> pending;
    for (const auto& [key, value] : values) {
      std::string stored = StoredKey(key);
      auto [slot, inserted] = pending.emplace(Folded(stored), added.size());
      if (inserted) {
        added.push_back(KeyLine(stored, value));
      } else {
        const std::string& first = added[slot->second];
        added[slot->second] = KeyLine(first.substr(0, first.find('=')), value);
      }
    }
    if (found) {
      DropSection(*doc, lowerName, edit);
      edit.insertAfter = found->header;
    }
    Apply(doc, edit, out);
    return !doc || out != doc->lines;
  });
}

bool IniEraseSection(const std::string& file, std::string_view section) {
  const std::string lowerName = LowerSection(section);
  return Rewrite(
      file,
      [&](const Document* doc, std::vector<std::string>& out) {
        if (!doc) return false;
        LineEdit edit;
        if (!DropSection(*doc, lowerName, edit)) return false;
        Apply(doc, edit, out);
        return true;
      },
      true);
}

bool IniEraseKey(const std::string& file, std::string_view section, std::string_view key) {
  const std::string lowerName = LowerSection(section);
  const std::string lowerKey = Folded(StoredKey(key));
  return Rewrite(
      file,
      [&](const Document* doc, std::vector<std::string>& out) {
        const Section* found = doc ? doc->Find(lowerName) : nullptr;
        if (!found) return false;
        auto line = found->keys.find(lowerKey);
        if (line == found->keys.end()) return false;
        LineEdit edit;
        edit.drop.assign(doc->lines.size(), false);
        edit.drop[line->second] = true;
        Apply(doc, edit, out);
        return true;
      },
      true);
}

bool IniEditLines(const std::string& file,
                  const std::function<void(std::vector<std::string>& lines)>& edit) {
  return Rewrite(file, [&](const Document* doc, std::vector<std::string>& out) {
    if (doc) out = doc->lines;
    edit(out);
    if (!doc) return !out.empty();
    return out != doc->lines;
  });
}

void IniForgetCache() {
  std::lock_guard lock(cacheLock);
  cache.clear();
}

}  // namespace kvelo
