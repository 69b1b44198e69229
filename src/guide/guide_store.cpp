/*
 * Finds, reads and caches programme lists from a folder of guide files. GuideForChannel settles
 * the name and shift, LoadGuide tries that name in several spellings, and ReadSpelling looks for
 * an .ndx/.pdt pair, then a .txt file, then the file the index gives for the name.
 * RebuildGuideNames replaces the index, the folder listing and the name list together. One mutex
 * guards this shared state but is not held while guide files are read; a generation counter,
 * raised by each change, keeps a list read from an older folder out of the cache. Rebuilding
 * leaves cached lists in place, so ClearGuideCache is needed before known names are read afresh.
 */
#include "guide/guide_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/app_log.h"
#include "guide/guide_line.h"
#include "guide/tv_all_converter.h"
#include "guide/xmltv_converter.h"
#include "util/case_map.h"
#include "util/encoding.h"
#include "util/files.h"
#include "util/line_reader.h"
#include "util/numbers.h"
#include "util/text.h"

namespace kvelo {

namespace {

namespace fs = std::filesystem;

// 1601-01-01 (the FILETIME epoch) as a DateTime.
constexpr double kFileTimeEpoch = 584389.0;
// A FILETIME counts units of 100 ns: 86400 seconds times 10,000,000.
constexpr double kFileTimeUnitsPerDay = 864000000000.0;
// A longer title is read only up to this many bytes.
constexpr std::size_t kMaxTitleBytes = 10240;
// The terminator closes the last programme one third of a day after its start.
constexpr double kTerminatorDays = 8.0 / 24.0;
// An index line longer than this is no line the converters write (names are cut far below),
// and is skipped; the names of the index kept in memory take at most kIndexNameBudget bytes.
constexpr std::size_t kMaxIndexLineBytes = 8192;
constexpr std::size_t kIndexNameBudget = std::size_t{16} << 20;

// Counts UTF-8 characters by skipping continuation bytes (binary 10xxxxxx), so a Cyrillic letter
// of two bytes counts once.
std::size_t CharCount(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  }
  return n;
}

// The error_code overload does not throw: a path that cannot be examined counts as absent.
bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Owns the descriptor and closes it at the end of its life. ReadAt uses pread, which ignores the
// file position, so the seek in Size does not disturb it.
class FileReader {
 public:
  explicit FileReader(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~FileReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  std::int64_t Size() const {
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    return end < 0 ? 0 : end;
  }
  // Reads exactly n bytes at offset; false on a short read.
  bool ReadAt(std::int64_t offset, void* into, std::size_t n) const {
    std::size_t done = 0;
    while (done < n) {
      const ssize_t got = ::pread(fd_, static_cast<char*>(into) + done, n - done,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
      // Both an error and the end of the file end the read; a partial result only makes the loop
      // ask for the rest.
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
};

// Built from single bytes, so the result does not depend on the machine's byte order: 0x34 0x12
// gives 0x1234.
std::uint16_t Le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// The spelling variants of a candidate name, in the order they are tried.
std::vector<std::string> Spellings(const std::string& candidate) {
  // Each variant changes one kind of character in the original and the changes are not combined:
  // "A-B C" gives "A-B C", "A-B_C" and "A_B C".
  std::vector<std::string> out{candidate};
  if (candidate.find(' ') != std::string::npos) out.push_back(ReplaceChar(candidate, ' ', '_'));
  if (candidate.find('_') != std::string::npos) out.push_back(ReplaceChar(candidate, '_', ' '));
  if (candidate.find('-') != std::string::npos) out.push_back(ReplaceChar(candidate, '-', '_'));
  return out;
}

// The part of a spelling after its last path separator: guide names come from channel lists,
// so they must never lead the reader out of the guide folder.
std::string BareName(const std::string& spelling) {
  const std::size_t cut = spelling.find_last_of("/\\");
  return cut == std::string::npos ? spelling : spelling.substr(cut + 1);
}

}  // namespace

// Works in a fixed order: entities are decoded first, since they may stand for quotes or blanks,
// then come trimming, the outer quotes, all-capital titles and the length limit.
std::string CleanProgrammeTitle(std::string_view text) {
  // Every entity starts with '&'; a text without one is left as it is by the decoding.
  std::string s =
      text.find('&') == std::string_view::npos ? Trim(text) : Trim(DecodeXmlEntities(text));
  // Exactly two quotes means that the outer pair encloses the whole title; a title such as "A" and
  // "B" has four and keeps them. The length test also ensures that front and back exist.
  if (CharCount(s) > 5 && s.front() == '"' && s.back() == '"' &&
      std::count(s.begin(), s.end(), '"') == 2) {
    s = s.substr(1, s.size() - 2);
  }
  // A lower-case Latin letter is changed by upper-casing, so such a title is not all capitals.
  if (CharCount(s) > 15 &&
      std::none_of(s.begin(), s.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
      UpperCase(s) == s) {
    // The whole title goes to lower case, its first letter included.
    s = LowerCase(s);
  }
  // 997 characters and three dots make 1000.
  if (CharCount(s) > 1000) s = FirstUtf8Chars(s, 997) + "...";
  return s;
}

// The .ndx file holds a 16-bit count and then 12-byte records; the .pdt file holds titles, each
// after a 16-bit length. A record that cannot be followed ends the reading, and the programmes
// appended before it stay in out.
std::size_t ReadJtvPair(const std::string& ndxPath, const std::string& pdtPath,
                        std::vector<TProg>& out) {
  FileReader ndx(ndxPath), pdt(pdtPath);
  if (!ndx.ok() || !pdt.ok()) return 0;
  const std::int64_t titleSize = pdt.Size();
  // A record's title offset has 16 bits and cannot reach beyond 65535. For a larger title file the
  // stored offsets are ignored and the titles are taken one after another, in record order.
  const bool large = titleSize > 65535;
  std::int64_t running = 26;
  unsigned char head[2];
  if (!ndx.ReadAt(0, head, 2)) return 0;
  const unsigned count = Le16(head);
  std::size_t appended = 0;
  std::string title;
  for (unsigned k = 0; k < count; ++k) {
    // Record 2 begins at byte 26, with its time at bytes 28 to 35 and its title offset at 36 and
    // 37.
    const std::int64_t record = 2 + 12 * static_cast<std::int64_t>(k);
    unsigned char fields[10];
    if (!ndx.ReadAt(record + 2, fields, 8)) break;
    std::uint64_t fileTime = 0;
    // The time is stored lowest byte first, so it is put together from byte 7 down.
    for (int b = 7; b >= 0; --b) fileTime = (fileTime << 8) | fields[b];
    std::int64_t offset;
    if (large) {
      offset = running;
    } else {
      if (!ndx.ReadAt(record + 10, fields + 8, 2)) break;
      offset = Le16(fields + 8);
    }
    if (offset >= titleSize) break;
    unsigned char lengthBytes[2];
    if (!pdt.ReadAt(offset, lengthBytes, 2)) break;
    const std::int64_t length = Le16(lengthBytes);
    if (length > titleSize - offset - 1) break;
    // Moves by the full stored length even when the title is cut below; otherwise the next length
    // would be read from the middle of this title.
    if (large) running += length + 2;
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::int64_t>(length, kMaxTitleBytes));
    title.resize(want);
    if (want > 0 && !pdt.ReadAt(offset + 2, title.data(), want)) {
      // The start time was read, so the programme is kept, with a placeholder showing the title's
      // stored length.
      title = std::string(kNoInformationText) + " (" + std::to_string(length) + ")";
    }
    // 1.25 days' worth of units gives 06:00 on 2 January 1601.
    const DateTime start = kFileTimeEpoch + static_cast<double>(fileTime) / kFileTimeUnitsPerDay;
    out.push_back(TProg{start, CleanProgrammeTitle(Utf8ToAnsiOrKeep(title))});
    ++appended;
    if (appended % 32 == 0) std::this_thread::yield();
  }
  return appended;
}

std::size_t ReadTextGuide(const std::string& path, std::vector<TProg>& out) {
  if (!FileExists(path)) return 0;
  const std::string text = NormalizeLineBreaks(ReadFileText(path));
  // One state serves the whole file, because a date line applies to the rows after it and the
  // roll-over compares with the last kept row.
  GuideReaderState state;
  std::size_t appended = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = Utf8ToAnsiOrKeep(std::string_view(text).substr(pos, end - pos));
    // After a last line without a break this lies beyond the text, which ends the loop.
    pos = end + 2;
    auto parsed = ParseGuideLine(line, state);
    if (!parsed || parsed->title.empty() || parsed->start == 0) continue;
    // Called only for rows that are kept, so a rejected row cannot move the start of later ones.
    const DateTime start = RollOverStart(state, parsed->start);
    out.push_back(TProg{start, CleanProgrammeTitle(parsed->title)});
    ++appended;
    if (appended % 48 == 0) std::this_thread::yield();
  }
  return appended;
}

std::vector<std::string> ConvertLooseGuides(const std::string& folder, GuideImportLimits limits) {
  std::error_code ec;
  auto filesMatching = [&](std::string_view pattern) {
    std::vector<std::string> found;
    for (const auto& entry : FolderEntries(folder)) {
      if (entry.is_regular_file(ec) && WildcardMatch(entry.path().filename().string(), pattern)) {
        found.push_back(entry.path().string());
      }
    }
    return found;
  };
  const std::string index = folder + "/" + std::string(kGuideIndexFileName);
  std::vector<std::string> notes;
  const auto xml = filesMatching("*.xml");
  // Only a single .xml file is converted; with several, none is chosen and all stay.
  if (xml.size() == 1) {
    // The start of the file is enough to recognise a guide, and upper-casing makes the tag search
    // ignore case. An .xml file without these tags is left alone.
    const std::string head = UpperCase(ReadFileText(xml[0], 5120));
    if (head.find("<DISPLAY-NAME") != std::string::npos ||
        head.find("<PROGRAMME") != std::string::npos) {
      XmltvConvertOptions options;
      options.limits = limits;
      notes = ConvertXmltv(xml[0], folder, index, options).limitNotes;
      // With the source gone, the next call does not convert it again.
      fs::remove(xml[0], ec);
    }
  }
  // Listed after the XML step, so the count reflects the folder as that step left it.
  const auto txt = filesMatching("*.txt");
  if (txt.size() == 1 && StartsWith(UpperCase(ReadFileText(txt[0], 5120)), "TV.ALL")) {
    for (std::string& note : ConvertTvAll(txt[0], folder, index, {}, true, limits).limitNotes)
      notes.push_back(std::move(note));
    fs::remove(txt[0], ec);
  }
  return notes;
}

GuideStore::GuideStore(std::string folder, GuideImportLimits limits)
    : folder_(std::move(folder)), limits_(EffectiveGuideImportLimits(limits)) {}

std::string GuideStore::IndexFileFor(const std::string& spelling) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = index_.find(LowerCase(BareName(spelling)));
  return it == index_.end() ? std::string() : indexFiles_[it->second];
}

// Once the folder has been listed, the answer comes from the listing: case is ignored, the file's
// real spelling is returned, and a file added later is not seen until the next rebuild. Before
// that the disk is asked for the exact name, after the lock is released.
std::string GuideStore::FolderFile(const std::string& fileName) const {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (listed_) {
      auto it = files_.find(LowerCase(fileName));
      return it == files_.end() ? std::string() : folder_ + "/" + it->second;
    }
  }
  const std::string path = folder_ + "/" + fileName;
  return FileExists(path) ? path : std::string();
}

// Returns true as soon as a file is found, even if it yields no programme, so LoadGuide then tries
// no further spelling.
bool GuideStore::ReadSpelling(const std::string& spelling, std::vector<TProg>& out) const {
  const std::string bare = BareName(spelling);
  if (!bare.empty() && bare != "." && bare != "..") {
    const std::string ndx = FolderFile(bare + ".ndx");
    const std::string pdt = FolderFile(bare + ".pdt");
    // Both halves are needed; a lone .ndx or .pdt falls through to the text guide.
    if (!ndx.empty() && !pdt.empty()) {
      ReadJtvPair(ndx, pdt, out);
      return true;
    }
    const std::string txt = FolderFile(bare + ".txt");
    if (!txt.empty()) {
      ReadTextGuide(txt, out);
      return true;
    }
  }
  const std::string file = IndexFileFor(spelling);
  // The file name comes from the index, so it must be a plain name: one with a folder part, such
  // as "../x", is refused.
  if (file.empty() || BareName(file) != file || file == "." || file == "..") return false;
  const std::string path = folder_ + "/" + file;
  if (!FileExists(path)) return false;
  ReadTextGuide(path, out);
  return true;
}

ProgrammeList GuideStore::LoadGuide(const std::string& name, bool byChannelName) {
  // The suffix separates the two uses of one text: only a channel name is also tried in shortened
  // forms, so "Sport HD" may give different lists as a guide id and as a channel name.
  const std::string key = byChannelName ? name + ":nvs" : name;
  std::uint64_t generation;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    // Remembered before any file is read, for the comparison after the reading.
    generation = generation_;
  }
  std::vector<std::string> candidates{name};
  std::string candidate = name;
  // "Name (City)" and "Name (City) HD" both try "Name".
  if (byChannelName && WildcardMatch(name, "*(*)*")) {
    candidate = Trim(name.substr(0, name.find('(')));
    candidates.push_back(candidate);
  }
  // Tests the name already freed of its brackets, so "Name HD (City)" tries "Name HD" and then
  // "Name". The 3 taken off are the characters of " HD".
  if (byChannelName && WildcardMatch(UpperCase(candidate), "* HD")) {
    candidates.push_back(FirstUtf8Chars(candidate, CharCount(candidate) - 3));
  }
  auto list = std::make_shared<std::vector<TProg>>();
  // The header at index 0 makes programme numbers begin at 1, so that 0 can mean "no programme".
  list->push_back(TProg{0, key});
  bool found = false;
  for (const std::string& c : candidates) {
    for (const std::string& spelling : Spellings(c)) {
      if (ReadSpelling(spelling, *list)) {
        found = true;
        break;
      }
    }
    if (found) break;
  }
  ProgrammeList result;
  if (list->size() > 1) {
    // A last programme at 22:00 is thus closed at 06:00 the next day.
    list->push_back(TProg{list->back().start + kTerminatorDays, "-"});
    result = std::move(list);
  }
  std::lock_guard<std::mutex> guard(lock_);
  if (generation != generation_) return result;  // read from the folder as it was before
  // An empty result is cached too, so a channel without a guide is not searched for again until
  // the cache is cleared. If another thread stored the key meanwhile, emplace keeps its list and
  // both callers share it.
  auto [it, inserted] = cache_.emplace(key, result);
  return it->second;
}

ChannelGuide GuideStore::GuideForChannel(const GuideChannel& channel, int commonShiftHours) {
  ChannelGuide result;
  // The channel's own shift and the common one add up: "2" and 1 give 3.
  result.shiftHours = ParseLeadingInt(channel.guideShift) + commonShiftHours;
  std::string name = channel.guideId;
  bool byChannelName = false;
  if (name.empty()) {
    if (channel.index <= 0) return result;
    name = channel.name;
    byChannelName = true;
  }
  // A guide id of "?" gives no list and does not fall back to the channel name.
  if (name == "?" || name.empty()) return result;
  result.list = LoadGuide(name, byChannelName);
  return result;
}

void GuideStore::RebuildGuideNames(bool convertLoose) {
  std::error_code ec;
  // Must come before the index is read, because the converters are given that index file's folder
  // and path.
  if (convertLoose) ConvertLooseGuides(folder_, limits_);
  const std::size_t maxNames = static_cast<std::size_t>(limits_.maxNames);
  std::unordered_map<std::string, std::uint32_t> index;
  std::vector<std::string> indexFiles;
  std::unordered_map<std::string, std::uint32_t> fileIds;  // while loading: file -> its id
  std::vector<std::string> names;
  // The index is read a line at a time: a store may hold millions of lines.
  LineReader reader(IndexPath(), kMaxIndexLineBytes);
  std::size_t nameBytes = 0;
  std::int64_t leftOut = 0;
  std::string_view line;
  while (reader.Next(line)) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || reader.Cut()) continue;
    // Beyond a limit the loop still reads on, so that the log can say how many names were left
    // out.
    if (names.size() >= maxNames || nameBytes + eq > kIndexNameBudget) {
      ++leftOut;
      continue;
    }
    nameBytes += eq;
    const std::string name(line.substr(0, eq));
    const std::string file(line.substr(eq + 1));
    // Many names may point to one file: emplace returns the id of a file already known, so its
    // name is stored once and the index holds small numbers.
    auto [fileIt, newFile] = fileIds.emplace(file, static_cast<std::uint32_t>(indexFiles.size()));
    if (newFile) indexFiles.push_back(file);
    // For names that differ only in case, the first line wins in the index, while the name list
    // keeps both.
    index.emplace(LowerCase(name), fileIt->second);
    names.push_back(name);
  }
  fileIds = {};
  if (leftOut > 0) {
    AppLog::Write("tvguide name limit reached: loaded the first " + std::to_string(names.size()) +
                  " names of the index, left out " + std::to_string(leftOut));
  }
  std::unordered_map<std::string, std::string> files;
  for (const auto& entry : FolderEntries(folder_)) {
    if (!entry.is_regular_file(ec)) continue;
    const fs::path file = entry.path().filename();
    files.emplace(LowerCase(file.string()), file.string());
    const std::string ext = LowerCase(file.extension().string());
    // Only the .ndx half of a pair is counted, so a pair gives one name. Names from the folder are
    // added beyond the index limits.
    if ((ext == ".ndx" || ext == ".txt") && !file.stem().string().empty()) {
      names.push_back(file.stem().string());
    }
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
  // Everything was built in local variables, so readers wait only for these moves and never see a
  // new index with an old listing.
  std::lock_guard<std::mutex> guard(lock_);
  index_ = std::move(index);
  indexFiles_ = std::move(indexFiles);
  names_ = std::move(names);
  files_ = std::move(files);
  listed_ = true;
  ++generation_;
}

// Returns a copy, which stays valid when a rebuild replaces the names.
std::vector<std::string> GuideStore::GuideNames() const {
  std::lock_guard<std::mutex> guard(lock_);
  return names_;
}

std::size_t GuideStore::GuideNameCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return names_.size();
}

void GuideStore::ClearGuideCache() {
  std::lock_guard<std::mutex> guard(lock_);
  cache_.clear();
  // Stops a load already under way from putting its older list back into the emptied cache.
  ++generation_;
}

// After this FolderFile asks the disk again and the index finds nothing. The name list and the
// cached programme lists stay.
void GuideStore::ClearIndexList() {
  std::lock_guard<std::mutex> guard(lock_);
  index_ = {};
  indexFiles_ = {};
  files_.clear();
  listed_ = false;
  ++generation_;
}

// Names that were searched for without success count as well.
std::size_t GuideStore::CachedCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  return cache_.size();
}

}  // namespace kvelo
