#include "guide/xmltv_converter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "app/app_log.h"
#include "guide/spill_queue.h"
#include "util/case_map.h"
#include "util/date_time.h"
#include "util/encoding.h"
#include "util/md5.h"
#include "util/numbers.h"
#include "util/text.h"

namespace kvelo {

namespace {

using Clock = std::chrono::steady_clock;

// The input file, mapped read-only. Pages behind the scan are released now and then so that
// the resident size stays small on files of any size; reading an old position again simply
// faults its page back in from the page cache.
class MappedInput {
 public:
  ~MappedInput() {
    if (data_ && size_ > 0) ::munmap(const_cast<char*>(data_), size_);
    if (fd_ >= 0) ::close(fd_);
  }
  bool Open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size_ = static_cast<std::size_t>(st.st_size);
    if (size_ == 0) {
      data_ = "";
      return true;
    }
    void* map = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (map == MAP_FAILED) return false;
    data_ = static_cast<const char*>(map);
    ::madvise(map, size_, MADV_SEQUENTIAL);
    return true;
  }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::string_view View(std::uint64_t from, std::uint64_t to) const {
    if (to <= from || to > size_) return {};
    return {data_ + from, static_cast<std::size_t>(to - from)};
  }
  // Releases the pages below `position` minus a margin.
  void ReleaseBelow(std::uint64_t position) {
    constexpr std::uint64_t kMargin = std::uint64_t{8} << 20;
    if (size_ == 0 || position <= kMargin) return;
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::uint64_t end = (position - kMargin) / page * page;
    if (end > released_) {
      ::madvise(const_cast<char*>(data_), static_cast<std::size_t>(end), MADV_DONTNEED);
      released_ = end;
    }
  }

 private:
  int fd_ = -1;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::uint64_t released_ = 0;
};

// The tag names the matching rules look at.
enum Watched { kProgramme, kTitle, kDesc, kChannel, kDisplayName, kWatchedCount, kOther };

struct OpenTag {
  std::uint64_t start;  // offset of '<'
  std::uint64_t end;    // offset after '>'
};

struct Element {
  std::uint64_t openStart;
  std::uint64_t openEnd;
  std::uint64_t closeStart;
};

Watched Classify(std::string_view name) {
  switch (name.size()) {
    case 4:
      if (EqualsAsciiNoCase(name, "desc")) return kDesc;
      break;
    case 5:
      if (EqualsAsciiNoCase(name, "title")) return kTitle;
      break;
    case 7:
      if (EqualsAsciiNoCase(name, "channel")) return kChannel;
      break;
    case 9:
      if (EqualsAsciiNoCase(name, "programme")) return kProgramme;
      break;
    case 12:
      if (EqualsAsciiNoCase(name, "display-name")) return kDisplayName;
      break;
  }
  return kOther;
}

// A 64-bit mix of the lower-cased tag name, for the balance check of all tag names.
std::uint64_t NameHash(std::string_view name) {
  std::uint64_t h = 1469598103934665603ull;
  bool ascii = true;
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  std::string lowered;
  if (!ascii) {
    lowered = LowerCase(name);
    name = lowered;
  }
  for (char c : name) {
    if (ascii) c = AsciiLowerChar(c);
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h | 1;
}

// The programme and channel id rule: an id made only of digits loses its leading zeros.
std::string NormalizeId(std::string id) {
  if (!id.empty() && IsDigits(id)) {
    std::size_t first = id.find_first_not_of('0');
    id = first == std::string::npos ? std::string("0") : id.substr(first);
  }
  return id;
}

}  // namespace

// Line breaks become blanks, runs of blanks one blank, and the text is trimmed: the same as
// Trim(ReplacePairs(text, {"\r", " ", "\n", " ", "  ", " "})) in one pass.
std::string XmltvCollapseBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\r' || c == '\n') c = ' ';
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return std::string(TrimView(out));
}

// TagAttribute for an ASCII attribute name given in lower case, without the general
// helper's copies: the probe " name=" is ASCII, and case mapping keeps byte positions and
// never maps other bytes to ASCII letters, so a search that folds ASCII letters only finds
// the same positions as a search in the lower-cased text.
namespace {

// XmltvTagAttribute without copies: the value is a part of the tag text. The tag is framed by
// one blank on each side without building the framed text: framed position 0 and n + 1 are
// the two blanks, position i in between is tag character i - 1.
std::string_view TagAttributeView(std::string_view tag, std::string_view lowerName) {
  const std::string_view t = TrimView(tag);
  const std::size_t framedSize = t.size() + 2;
  auto at = [&](std::size_t i) { return i == 0 || i > t.size() ? ' ' : t[i - 1]; };
  const std::size_t probeSize = lowerName.size() + 2;  // " name="
  std::size_t firstDouble = std::string::npos, firstSingle = std::string::npos,
              firstAny = std::string::npos;
  std::size_t p = 0;
  while (p + probeSize <= framedSize) {
    if (p > 0) {
      // the next blank at framed position >= p: tag character p - 1 onwards
      const void* blank =
          p - 1 < t.size() ? std::memchr(t.data() + p - 1, ' ', t.size() - (p - 1)) : nullptr;
      p = blank ? static_cast<std::size_t>(static_cast<const char*>(blank) - t.data()) + 1
                : t.size() + 1;
      if (p + probeSize > framedSize) break;
    }
    bool match = at(p + probeSize - 1) == '=';
    for (std::size_t k = 0; match && k < lowerName.size(); ++k)
      match = AsciiLowerChar(at(p + 1 + k)) == lowerName[k];
    if (match) {
      if (firstAny == std::string::npos) firstAny = p;
      const std::size_t next = p + probeSize;
      if (next < framedSize) {
        if (at(next) == '"') {  // the double-quoted form wins wherever it is
          firstDouble = p;
          break;
        }
        if (at(next) == '\'' && firstSingle == std::string::npos) firstSingle = p;
      }
    }
    ++p;
  }
  char quote;
  std::size_t found;
  if (firstDouble != std::string::npos) {
    quote = '"';
    found = firstDouble + probeSize + 1;
  } else if (firstSingle != std::string::npos) {
    quote = '\'';
    found = firstSingle + probeSize + 1;
  } else if (firstAny != std::string::npos) {
    quote = ' ';
    found = firstAny + probeSize;
  } else {
    return {};
  }
  const std::size_t window = std::min<std::size_t>(1024, framedSize - found);
  for (std::size_t i = found; i < found + window; ++i) {
    if (at(i) == quote) return t.substr(found - 1, i - found);
  }
  // No end within the window: an unquoted value is the whole window (the framing blank can
  // only be its last character, and it would have ended the value), a quoted one is empty.
  if (quote != ' ') return {};
  return t.substr(found - 1, window);
}

}  // namespace

std::string XmltvTagAttribute(std::string_view tag, std::string_view lowerName) {
  return std::string(TagAttributeView(tag, lowerName));
}

namespace {

// True when the text holds a carriage return, a line feed or two blanks in a row (the only
// bytes that collapsing changes inside a trimmed text), or with withAmpersand an '&'.
// 16 bytes at a time where SSE2 is there.
bool ScanForCleaning(std::string_view text, bool withAmpersand) {
  const char* p = text.data();
  std::size_t n = text.size();
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), sp = _mm_set1_epi8(' ');
  const __m128i amp = _mm_set1_epi8(withAmpersand ? '&' : '\r');
  while (n >= 17) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, cr), _mm_cmpeq_epi8(c, lf)),
                     _mm_or_si128(_mm_cmpeq_epi8(c, amp),
                                  _mm_and_si128(_mm_cmpeq_epi8(c, sp), _mm_cmpeq_epi8(next, sp))));
    if (_mm_movemask_epi8(hits)) return true;
    p += 16;
    n -= 16;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == '\r' || p[i] == '\n' || (withAmpersand && p[i] == '&') ||
        (p[i] == ' ' && i + 1 < n && p[i + 1] == ' ')) {
      return true;
    }
  }
  return false;
}

bool HasCollapsibleBytes(std::string_view text) { return ScanForCleaning(text, false); }

// Line breaks become blanks and runs of blanks one blank, then the text is trimmed. The
// common case (nothing inside to change) costs one scan and one copy.
std::string CollapseBlanks(std::string_view text) {
  const std::string_view inner = TrimView(text);
  if (!HasCollapsibleBytes(inner)) return std::string(inner);
  return XmltvCollapseBlanks(inner);
}

// The offset of the first byte that cleaning acts on: '&', a carriage return, a line feed,
// or a blank followed by a blank; text.size() when there is none.
std::size_t FindCleaningPoint(std::string_view text) {
  const char* const begin = text.data();
  const char* p = begin;
  std::size_t n = text.size();
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), sp = _mm_set1_epi8(' '),
                amp = _mm_set1_epi8('&');
  while (n >= 17) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, cr), _mm_cmpeq_epi8(c, lf)),
                     _mm_or_si128(_mm_cmpeq_epi8(c, amp),
                                  _mm_and_si128(_mm_cmpeq_epi8(c, sp), _mm_cmpeq_epi8(next, sp))));
    const int mask = _mm_movemask_epi8(hits);
    if (mask)
      return static_cast<std::size_t>(p - begin) + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
    n -= 16;
  }
#endif
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] == '\r' || p[i] == '\n' || p[i] == '&' ||
        (p[i] == ' ' && i + 1 < n && p[i + 1] == ' ')) {
      return static_cast<std::size_t>(p - begin) + i;
    }
  }
  return text.size();
}

bool IsRunByte(char c) { return c == ' ' || c == '\r' || c == '\n'; }

// Appends one piece of a title with entities decoded (the fixed point of the ordered
// replacements: "&" followed by any number of "amp;" is "&", then the five others) and runs
// of blanks and line breaks written as one blank.
void AppendCleanPiece(std::string& out, std::string_view text) {
  std::size_t i = 0;
  // A run that continues one ended by the piece before (". " ends with a blank).
  if (!out.empty() && out.back() == ' ') {
    while (i < text.size() && IsRunByte(text[i])) ++i;
  }
  while (i < text.size()) {
    const std::size_t k = i + FindCleaningPoint(text.substr(i));
    out.append(text.data() + i, k - i);
    if (k == text.size()) break;
    i = k;
    if (text[i] == '&') {
      ++i;
      const char* t = text.data();
      const std::size_t n = text.size();
      auto at = [&](std::string_view name) {
        return n - i >= name.size() && std::memcmp(t + i, name.data(), name.size()) == 0;
      };
      while (n - i >= 4 && std::memcmp(t + i, "amp;", 4) == 0) i += 4;
      char value = '&';
      std::size_t skip = 0;
      if (i < n) {
        switch (t[i]) {
          case 'q':
            if (at("quot;")) value = '"', skip = 5;
            break;
          case 'a':
            if (at("apos;")) value = '\'', skip = 5;
            break;
          case 'l':
            if (at("lt;")) value = '<', skip = 3;
            break;
          case 'g':
            if (at("gt;")) value = '>', skip = 3;
            break;
          case '#':
            if (at("#39;")) value = '\'', skip = 4;
            break;
          default:
            break;
        }
      }
      i += skip;
      out += value;
      continue;
    }
    if (out.empty() || out.back() != ' ') out += ' ';
    while (i < text.size() && IsRunByte(text[i])) ++i;
  }
}

// Appends the title of an output line: the title and its descriptions joined by ". ",
// entities decoded, line breaks and runs of blanks collapsed, the whole trimmed. The same as
// cleaning the joined text with the general helpers, without building it.
void AppendCleanTitle(std::string& out, std::string_view title,
                      const std::vector<std::string_view>& descs) {
  const std::size_t begin = out.size();
  std::size_t a = 0;
  while (a < title.size() && IsBlank(title[a])) ++a;
  // After the trim the title starts with no blank, so the blank before it joins no run.
  AppendCleanPiece(out, title.substr(a));
  for (const std::string_view d : descs) {
    out += ". ";
    AppendCleanPiece(out, d);
  }
  while (out.size() > begin && IsBlank(out.back())) out.pop_back();
}

}  // namespace

std::string XmltvCleanTitle(std::string_view title, const std::vector<std::string_view>& descs) {
  std::string out;
  AppendCleanTitle(out, title, descs);
  return out;
}

namespace {

struct OutputChannel {
  std::string id;
  std::string fileName;  // hash + ".pdt"
  std::string buffer;    // lines not yet written
  bool fileStarted = false;
  std::vector<std::string> names;  // display names after the id
};

// Display names of channel elements, in document order, kept as records (id, name) in a
// buffer that spills to a temporary file. The names of the channel element being read are
// provisional until it closes (`Commit`); a channel that never closes does not count.
class NameRecords {
 public:
  ~NameRecords() {
    if (file_) std::fclose(file_);
  }
  void Add(std::string_view id, std::string_view name) {
    Put(id);
    Put(name);
    if (buffer_.size() > (std::size_t{4} << 20)) Spill();
  }
  void Commit() { committed_ = written_ + buffer_.size(); }
  // Calls sink(id, name) for every committed record in order.
  template <typename Sink>
  bool ForEach(Sink&& sink) {
    std::string all;
    std::uint64_t remaining = committed_;
    auto consume = [&](std::string_view data, std::uint64_t& left, std::string& carry) {
      carry.append(
          data.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(left, data.size()))));
      left -= std::min<std::uint64_t>(left, data.size());
      std::size_t pos = 0;
      while (true) {
        std::string_view a, b;
        std::size_t p = pos;
        if (!Get(carry, p, a) || !Get(carry, p, b)) break;
        sink(a, b);
        pos = p;
      }
      carry.erase(0, pos);
    };
    std::string carry;
    if (file_) {
      std::fflush(file_);
      std::vector<char> chunk(std::size_t{1} << 20);
      std::uint64_t offset = 0;
      while (offset < written_ && remaining > 0) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), written_ - offset));
        const ssize_t got = ::pread(fileno(file_), chunk.data(), want, static_cast<off_t>(offset));
        if (got <= 0) return false;
        offset += static_cast<std::uint64_t>(got);
        consume(std::string_view(chunk.data(), static_cast<std::size_t>(got)), remaining, carry);
      }
    }
    if (remaining > 0) consume(buffer_, remaining, carry);
    return true;
  }

 private:
  void Put(std::string_view text) {
    const std::uint32_t size = static_cast<std::uint32_t>(text.size());
    buffer_.append(reinterpret_cast<const char*>(&size), sizeof size);
    buffer_.append(text);
  }
  static bool Get(const std::string& data, std::size_t& pos, std::string_view& out) {
    std::uint32_t size = 0;
    if (data.size() - pos < sizeof size) return false;
    std::memcpy(&size, data.data() + pos, sizeof size);
    if (data.size() - pos - sizeof size < size) return false;
    out = std::string_view(data.data() + pos + sizeof size, size);
    pos += sizeof size + size;
    return true;
  }
  void Spill() {
    if (!file_) file_ = std::tmpfile();
    if (!file_) return;  // keep it in memory
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) return;
    written_ += buffer_.size();
    buffer_.clear();
  }

  std::string buffer_;
  std::FILE* file_ = nullptr;
  std::uint64_t written_ = 0;    // bytes in the file
  std::uint64_t committed_ = 0;  // bytes (file, then buffer) that belong to closed channels
};

class XmltvConverter {
 public:
  XmltvConverter(MappedInput& input, const XmltvConvertOptions& options, const std::string& folder,
                 const std::string& stamp)
      : in_(input),
        options_(options),
        folder_(folder),
        stamp_(stamp),
        opens_{SpillQueue<OpenTag>(options.queueMemoryEntries),
               SpillQueue<OpenTag>(options.queueMemoryEntries),
               SpillQueue<OpenTag>(options.queueMemoryEntries),
               SpillQueue<OpenTag>(options.queueMemoryEntries),
               SpillQueue<OpenTag>(options.queueMemoryEntries)},
        waitingDescs_(options.queueMemoryEntries) {}

  // Scans the whole file; false when stopped or when writing spilled output failed.
  bool Scan();
  bool MapValid() const { return balanceCount_ == 0 && balanceHash_ == 0; }
  std::int64_t Programmes() const { return programmes_; }
  // Attaches the display names to the output channels.
  bool JoinNames();
  // Writes the remaining output and the index lines; false on a write failure.
  bool Save(const std::string& indexPath, std::int64_t& indexLines);
  int Files() const { return static_cast<int>(channels_.size()); }
  bool Stopped() const { return stopped_; }
  const std::string& Error() const { return error_; }

 private:
  enum class TagKind { kNone, kOpening, kClosing, kEmpty };
  struct TagInfo {
    TagKind kind = TagKind::kNone;
    Watched watched = kOther;
    std::string_view name;
  };
  // The tag segment [start, gt] ('<' ... '>'), classified.
  TagInfo ParseTag(std::uint64_t start, std::uint64_t gt) const;
  void CountBalance(const TagInfo& tag);
  // Handles the tag segment [start, gt]; gives the offset where scanning goes on.
  std::uint64_t OnTag(std::uint64_t start, std::uint64_t gt);
  void OnOpen(Watched w, std::uint64_t start, std::uint64_t end);
  void OnClose(Watched w, std::uint64_t closeStart);
  void OnElement(Watched w, const Element& e);
  void OnInverted(Watched w);
  void ProgrammeDone(const Element* e);
  void ChannelDone(const Element* e);
  void PruneDescs();
  std::string_view OpenTagText(const OpenTag& t) const { return in_.View(t.start + 1, t.end - 1); }
  OutputChannel& ChannelFor(std::string_view rawId);
  bool FlushOutput(OutputChannel& channel);
  bool FlushAll();

  MappedInput& in_;
  const XmltvConvertOptions& options_;
  const std::string& folder_;
  const std::string& stamp_;

  // Per watched name: opening tags not matched yet, and closing tags that came before their
  // opening tag (those elements were already handled; their opening tags are skipped).
  SpillQueue<OpenTag> opens_[kWatchedCount];
  std::uint64_t owedOpens_[kWatchedCount] = {};

  // The last non-empty title inside the programme that closes next.
  bool haveTitle_ = false;
  std::uint64_t titleFrom_ = 0, titleTo_ = 0;
  // Descriptions inside a programme that may still take them (texts without '<').
  SpillQueue<Element> waitingDescs_;

  // The channel element being read: its id once computed, and whether names were added.
  bool channelIdKnown_ = false;
  std::string channelId_;
  NameRecords names_;

  static constexpr std::uint64_t kNoPosition = ~std::uint64_t{0};
  // The '<' before the one that starts the tag being handled (kNoPosition: none).
  std::uint64_t previousLt_ = kNoPosition;
  std::string title_;
  std::vector<std::string_view> descTexts_;
  std::string lastRawId_;
  std::size_t lastChannel_ = static_cast<std::size_t>(-1);
  std::vector<OutputChannel> channels_;
  std::unordered_map<std::string, std::size_t> channelIndex_;
  std::size_t buffered_ = 0;

  std::int64_t programmes_ = 0;
  std::int64_t balanceCount_ = 0;
  std::uint64_t balanceHash_ = 0;
  struct HashCacheEntry {
    std::string name;
    std::uint64_t hash = 0;
    bool valid = false;
  };
  static constexpr std::size_t kHashCacheSize = 64;
  const std::uint64_t watchedHash_[kWatchedCount] = {NameHash("programme"), NameHash("title"),
                                                     NameHash("desc"), NameHash("channel"),
                                                     NameHash("display-name")};
  HashCacheEntry hashCache_[kHashCacheSize];
  bool stopped_ = false;
  bool failed_ = false;
  std::string error_;
};

// The first '<' or '>' in [p, end), or end.
const char* FindBracket(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>');
  while (end - p >= 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(c, lt), _mm_cmpeq_epi8(c, gt)));
    if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != '<' && *p != '>') ++p;
  return p;
}

bool XmltvConverter::Scan() {
  const char* base = in_.data();
  const char* end = base + in_.size();
  const char* p = base;
  const char* open = nullptr;    // the last '<' since the last '>'
  const char* lastLt = nullptr;  // the last '<' seen
  const char* nextCheck = base + (std::size_t{4} << 20);
  while (true) {
    if (p >= nextCheck) {
      nextCheck = p + (std::size_t{4} << 20);
      if (options_.stop && options_.stop->load(std::memory_order_relaxed)) {
        stopped_ = true;
        return false;
      }
      in_.ReleaseBelow(static_cast<std::uint64_t>(p - base));
    }
    p = FindBracket(p, end);
    if (p == end) break;
    if (*p == '<') {
      if (open) {
        // A second '<' before any '>': text with brackets, or a storm of them. Jump to the
        // next '>' (in windows, releasing what lies behind) and take the last '<' before it.
        const char* last = open;        // the last '<' so far
        const char* previous = lastLt;  // the '<' before it
        const char* q = p;
        const char* gt = nullptr;
        while (q < end) {
          const char* windowEnd =
              end - q > (std::ptrdiff_t{4} << 20) ? q + (std::size_t{4} << 20) : end;
          gt = static_cast<const char*>(
              std::memchr(q, '>', static_cast<std::size_t>(windowEnd - q)));
          const char* stop = gt ? gt : windowEnd;
          const char* inWindow =
              static_cast<const char*>(::memrchr(q, '<', static_cast<std::size_t>(stop - q)));
          if (inWindow) {
            const void* before =
                inWindow > q ? ::memrchr(q, '<', static_cast<std::size_t>(inWindow - q)) : nullptr;
            previous = before ? static_cast<const char*>(before) : last;
            last = inWindow;
          }
          if (gt) break;
          q = windowEnd;
          if (options_.stop && options_.stop->load(std::memory_order_relaxed)) {
            stopped_ = true;
            return false;
          }
          in_.ReleaseBelow(static_cast<std::uint64_t>(q - base));
        }
        if (!gt) break;
        lastLt = previous;
        p = last;
      }
      if (lastLt) previousLt_ = static_cast<std::uint64_t>(lastLt - base);
      lastLt = p;
      open = p++;
      continue;
    }
    if (!open) {
      ++p;
      continue;
    }
    const std::uint64_t next =
        OnTag(static_cast<std::uint64_t>(open - base), static_cast<std::uint64_t>(p - base));
    if (failed_) return false;
    p = base + next;
    open = nullptr;
  }
  return true;
}

XmltvConverter::TagInfo XmltvConverter::ParseTag(std::uint64_t start, std::uint64_t gt) const {
  const char* base = in_.data();
  TagInfo tag;
  if (gt - start + 1 <= 2) return tag;
  std::uint64_t nameFrom, nameTo;
  if (base[start + 1] == '/') {
    tag.kind = TagKind::kClosing;
    nameFrom = start + 2;
    nameTo = gt;
  } else if (base[gt - 1] == '/') {
    tag.kind = TagKind::kEmpty;
    nameFrom = start + 1;
    nameTo = gt - 1;
  } else if (base[start + 1] == '!' || base[start + 1] == '?') {
    return tag;
  } else {
    tag.kind = TagKind::kOpening;
    nameFrom = start + 1;
    nameTo = gt;
  }
  while (nameFrom < nameTo && IsBlank(base[nameFrom])) ++nameFrom;
  while (nameTo > nameFrom && IsBlank(base[nameTo - 1])) --nameTo;
  std::uint64_t cut = nameFrom;
  while (cut < nameTo && !IsBlank(base[cut])) ++cut;
  tag.name = std::string_view(base + nameFrom, static_cast<std::size_t>(cut - nameFrom));
  tag.watched = Classify(tag.name);
  return tag;
}

void XmltvConverter::CountBalance(const TagInfo& tag) {
  if (tag.kind != TagKind::kOpening && tag.kind != TagKind::kClosing) return;
  const std::int64_t d = tag.kind == TagKind::kOpening ? 1 : -1;
  balanceCount_ += d;
  if (tag.watched != kOther) {
    balanceHash_ += static_cast<std::uint64_t>(d) * watchedHash_[tag.watched];
    return;
  }
  // A guide uses a handful of tag names over and over: their hashes are remembered.
  const std::string_view name = tag.name;
  const std::size_t slot =
      (name.size() * 131 + (name.empty() ? 0
                                         : static_cast<unsigned char>(name.back()) * 7 +
                                               static_cast<unsigned char>(name.front()))) %
      kHashCacheSize;
  HashCacheEntry& entry = hashCache_[slot];
  if (!entry.valid || entry.name != name) {
    entry.name.assign(name);
    entry.hash = NameHash(name);
    entry.valid = true;
  }
  balanceHash_ += static_cast<std::uint64_t>(d) * entry.hash;
}

std::uint64_t XmltvConverter::OnTag(std::uint64_t start, std::uint64_t gt) {
  const TagInfo tag = ParseTag(start, gt);
  if (tag.kind == TagKind::kNone) return gt + 1;
  CountBalance(tag);
  const Watched w = tag.watched;
  if (w == kOther) return gt + 1;
  switch (tag.kind) {
    case TagKind::kOpening:
      OnOpen(w, start, gt + 1);
      break;
    case TagKind::kClosing:
      OnClose(w, start);
      break;
    default: {
      OnOpen(w, start, gt + 1);
      // An empty programme or channel ends where the next tag begins. A closing title,
      // description or display-name tag right there closes at the same position, which
      // counts as inside: that tag is handled first.
      const std::uint64_t next = gt + 1;
      std::uint64_t after = next;
      if ((w == kProgramme || w == kChannel) && next < in_.size() && in_.data()[next] == '<') {
        const char* base = in_.data();
        const void* g2 = std::memchr(base + next + 1, '>', in_.size() - next - 1);
        if (g2) {
          const std::uint64_t g2Pos = static_cast<const char*>(g2) - base;
          if (!std::memchr(base + next + 1, '<', g2Pos - next - 1)) {
            const TagInfo following = ParseTag(next, g2Pos);
            if (following.kind == TagKind::kClosing &&
                (following.watched == kTitle || following.watched == kDesc ||
                 following.watched == kDisplayName)) {
              CountBalance(following);
              previousLt_ = start;  // this empty tag is the last '<' before the closing tag
              OnClose(following.watched, next);
              after = g2Pos + 1;
            }
          }
        }
      }
      OnClose(w, next);
      return after;
    }
  }
  return gt + 1;
}

void XmltvConverter::OnOpen(Watched w, std::uint64_t start, std::uint64_t end) {
  if (owedOpens_[w] > 0) {
    --owedOpens_[w];  // its element was handled when its closing tag came
    return;
  }
  opens_[w].push(OpenTag{start, end});
}

void XmltvConverter::OnClose(Watched w, std::uint64_t closeStart) {
  if (opens_[w].empty()) {
    ++owedOpens_[w];
    OnInverted(w);
    return;
  }
  const OpenTag open = opens_[w].front();
  opens_[w].pop();
  OnElement(w, Element{open.start, open.end, closeStart});
}

// An element whose closing tag comes before its opening tag: its text is empty and nothing
// can lie inside it, so it only moves the running indexes on.
void XmltvConverter::OnInverted(Watched w) {
  if (w == kProgramme) ProgrammeDone(nullptr);
  if (w == kChannel) ChannelDone(nullptr);
}

void XmltvConverter::OnElement(Watched w, const Element& e) {
  switch (w) {
    case kProgramme:
      ProgrammeDone(&e);
      break;
    case kChannel:
      ChannelDone(&e);
      break;
    case kTitle: {
      // Inside the programme that closes next when it opened before this title.
      if (opens_[kProgramme].empty()) break;
      const OpenTag& p = opens_[kProgramme].front();
      if (e.openStart >= p.end && e.openEnd < e.closeStart) {
        haveTitle_ = true;
        titleFrom_ = e.openEnd;
        titleTo_ = e.closeStart;
      }
      break;
    }
    case kDesc: {
      if (opens_[kProgramme].empty()) break;
      const OpenTag& p = opens_[kProgramme].front();
      if (e.openStart < p.end || e.openEnd >= e.closeStart) break;
      // The text holds a '<' exactly when the last '<' before the closing tag lies inside it.
      if (previousLt_ != kNoPosition && previousLt_ >= e.openEnd) break;
      waitingDescs_.push(e);
      break;
    }
    case kDisplayName: {
      if (opens_[kChannel].empty()) break;
      const OpenTag& c = opens_[kChannel].front();
      if (e.openStart < c.end) break;
      const std::string name = CollapseBlanks(in_.View(e.openEnd, e.closeStart));
      if (name.empty()) break;
      if (!channelIdKnown_) {
        channelId_ = NormalizeId(XmltvTagAttribute(OpenTagText(c), "id"));
        channelIdKnown_ = true;
      }
      if (name != channelId_) names_.Add(channelId_, name);
      break;
    }
    default:
      break;
  }
}

// Descriptions left over from a programme without title may still lie inside the next one,
// but only those after its opening tag; without a known next opening tag none can.
void XmltvConverter::PruneDescs() {
  if (opens_[kProgramme].empty()) {
    waitingDescs_.clear();
    return;
  }
  const std::uint64_t nextOpenEnd = opens_[kProgramme].front().end;
  while (!waitingDescs_.empty() && waitingDescs_.front().openStart < nextOpenEnd) {
    waitingDescs_.pop();
  }
}

void XmltvConverter::ProgrammeDone(const Element* e) {
  const bool titled = e && haveTitle_;
  haveTitle_ = false;
  if (!titled) {
    PruneDescs();
    return;
  }
  const std::string_view title = in_.View(titleFrom_, titleTo_);
  descTexts_.clear();
  while (!waitingDescs_.empty()) {
    const Element d = waitingDescs_.front();
    waitingDescs_.pop();
    descTexts_.push_back(in_.View(d.openEnd, d.closeStart));
  }
  const std::string_view tagText = in_.View(e->openStart + 1, e->openEnd - 1);
  const std::string_view channel = TagAttributeView(tagText, "channel");
  if (channel.empty()) return;
  const std::string_view start = TagAttributeView(tagText, "start");
  if (start.empty()) return;
  OutputChannel& out = ChannelFor(channel);
  const std::size_t before = out.buffer.size();
  out.buffer += start;
  out.buffer += ' ';
  AppendCleanTitle(out.buffer, title, descTexts_);
  out.buffer += "\r\n";
  buffered_ += out.buffer.size() - before;
  ++programmes_;
  if (buffered_ > options_.outputBudgetBytes && !FlushAll()) failed_ = true;
}

void XmltvConverter::ChannelDone(const Element* e) {
  (void)e;
  names_.Commit();
  channelIdKnown_ = false;
  channelId_.clear();
}

OutputChannel& XmltvConverter::ChannelFor(std::string_view rawId) {
  // Programmes of one channel usually follow each other.
  if (lastChannel_ < channels_.size() && lastRawId_ == rawId) return channels_[lastChannel_];
  lastRawId_.assign(rawId);
  const std::string id = NormalizeId(std::string(rawId));
  auto it = channelIndex_.find(id);
  if (it != channelIndex_.end()) {
    lastChannel_ = it->second;
    return channels_[it->second];
  }
  channelIndex_.emplace(id, channels_.size());
  lastChannel_ = channels_.size();
  OutputChannel& c = channels_.emplace_back();
  c.id = id;
  c.fileName = Md5Hex(id + stamp_) + ".pdt";
  return c;
}

bool XmltvConverter::FlushOutput(OutputChannel& channel) {
  if (channel.buffer.empty() && channel.fileStarted) return true;
  const std::string path = folder_ + "/" + channel.fileName;
  std::FILE* f = std::fopen(path.c_str(), channel.fileStarted ? "ab" : "wb");
  if (!f) {
    error_ = "cannot write " + path;
    return false;
  }
  const bool written =
      std::fwrite(channel.buffer.data(), 1, channel.buffer.size(), f) == channel.buffer.size();
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    error_ = "cannot write " + path;
    return false;
  }
  channel.fileStarted = true;
  buffered_ -= channel.buffer.size();
  std::string().swap(channel.buffer);
  return true;
}

bool XmltvConverter::FlushAll() {
  for (OutputChannel& c : channels_) {
    if (!c.buffer.empty() && !FlushOutput(c)) return false;
  }
  return true;
}

bool XmltvConverter::JoinNames() {
  if (channels_.empty()) return true;
  return names_.ForEach([this](std::string_view id, std::string_view name) {
    auto it = channelIndex_.find(std::string(id));
    if (it != channelIndex_.end()) channels_[it->second].names.emplace_back(name);
  });
}

bool XmltvConverter::Save(const std::string& indexPath, std::int64_t& indexLines) {
  indexLines = 0;
  if (channels_.empty()) return true;
  // The channel files are written by a few threads side by side: on a large guide that is
  // tens of megabytes into hundreds of files, and the page-cache copies run in parallel.
  const std::size_t threads = std::min<std::size_t>(4, (channels_.size() + 63) / 64);
  std::vector<std::string> errors(threads);
  auto writeShare = [this, threads, &errors](std::size_t share) {
    for (std::size_t i = share; i < channels_.size(); i += threads) {
      const OutputChannel& c = channels_[i];
      if (c.buffer.empty() && c.fileStarted) continue;
      const std::string path = folder_ + "/" + c.fileName;
      std::FILE* f = std::fopen(path.c_str(), c.fileStarted ? "ab" : "wb");
      bool ok = f != nullptr;
      if (f) {
        ok = std::fwrite(c.buffer.data(), 1, c.buffer.size(), f) == c.buffer.size();
        ok = std::fclose(f) == 0 && ok;
      }
      if (!ok) {
        errors[share] = "cannot write " + path;
        return;
      }
    }
  };
  if (threads <= 1) {
    writeShare(0);
  } else {
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < threads; ++t) workers.emplace_back(writeShare, t);
    writeShare(0);
    for (std::thread& w : workers) w.join();
  }
  for (const std::string& e : errors) {
    if (!e.empty()) {
      error_ = e;
      return false;
    }
  }
  std::string lines;
  for (OutputChannel& c : channels_) {
    std::string().swap(c.buffer);
    c.fileStarted = true;
    lines += Utf8ToAnsiOrKeep(DecodeXmlEntities(c.id));
    lines += '=';
    lines += c.fileName;
    lines += "\r\n";
    ++indexLines;
    for (const std::string& name : c.names) {
      lines += Utf8ToAnsiOrKeep(DecodeXmlEntities(name));
      lines += '=';
      lines += c.fileName;
      lines += "\r\n";
      ++indexLines;
    }
  }
  std::FILE* f = std::fopen(indexPath.c_str(), "ab");
  if (!f) {
    error_ = "cannot write " + indexPath;
    return false;
  }
  const bool written = std::fwrite(lines.data(), 1, lines.size(), f) == lines.size();
  if (std::fclose(f) != 0 || !written) {
    error_ = "cannot write " + indexPath;
    return false;
  }
  return true;
}

std::int64_t WholeSeconds(Clock::duration d) {
  return RoundHalfEven(std::chrono::duration<double>(d).count());
}

}  // namespace

std::string GuideFileStamp(double dateTime) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", dateTime);
  return text;
}

XmltvConvertResult ConvertXmltv(const std::string& xmlPath, const std::string& guideFolder,
                                const std::string& indexPath, const XmltvConvertOptions& options) {
  XmltvConvertResult result;
  const std::string stamp = options.stamp.empty() ? GuideFileStamp(LocalNow()) : options.stamp;
  const std::string fileName = std::filesystem::path(xmlPath).filename().string();
  MappedInput input;
  if (!input.Open(xmlPath)) {
    result.error = "cannot read " + xmlPath;
    return result;
  }
  std::error_code ec;
  std::filesystem::create_directories(guideFolder, ec);
  if (!std::filesystem::is_directory(guideFolder, ec)) {
    result.error = "cannot create " + guideFolder;
    return result;
  }

  XmltvConverter converter(input, options, guideFolder, stamp);
  const auto t0 = Clock::now();
  const bool scanned = converter.Scan();
  const auto t1 = Clock::now();
  result.mapValid = converter.MapValid();
  if (!result.mapValid && options.writeLog) AppLog::Write("xml map NOT valid!");
  if (!scanned) {
    result.stopped = converter.Stopped();
    result.error = converter.Stopped() ? "stopped" : converter.Error();
    return result;
  }
  if (!converter.JoinNames()) {
    result.error = "cannot read back the display names";
    return result;
  }
  const auto t2 = Clock::now();
  std::int64_t indexLines = 0;
  const bool saved = converter.Save(indexPath, indexLines);
  const auto t3 = Clock::now();
  result.programmes = converter.Programmes();
  result.files = converter.Files();
  result.indexLines = indexLines;
  result.logLine =
      "converted xmltv file \"" + fileName + "\" (" + std::to_string(result.programmes) +
      " programmes) into " + std::to_string(result.files) + " files (index count " +
      std::to_string(indexLines) + ") in " + std::to_string(WholeSeconds(t1 - t0)) + "+" +
      std::to_string(WholeSeconds(t2 - t1)) + "+" + std::to_string(WholeSeconds(t3 - t2)) + " sec";
  if (!saved) {
    result.error = converter.Error();
    return result;
  }
  if (options.writeLog) AppLog::Write(result.logLine);
  result.ok = true;
  return result;
}

}  // namespace kvelo
