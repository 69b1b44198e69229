#include "guide/xmltv_converter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include "guide/guide_limits.h"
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

// The input file, mapped read-only. The resident size stays small on files of any size:
// the scan releases the pages behind it every few megabytes (ReleaseBelow), a text read again
// far behind the scan is released after use (Forget), and a look-ahead releases what it
// passed (Release). Reading a released position again simply faults its page back in from
// the page cache, so releasing is always safe.
class MappedInput {
 public:
  // The scan releases what lies more than this far behind it.
  static constexpr std::uint64_t kMargin = std::uint64_t{8} << 20;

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
    page_ = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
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
  // Releases every page below `position` minus the margin, also pages read again since the
  // last call.
  void ReleaseBelow(std::uint64_t position) {
    if (size_ == 0 || position <= kMargin) return;
    const std::uint64_t end = (position - kMargin) / page_ * page_;
    if (end == 0) return;
    ::madvise(const_cast<char*>(data_), static_cast<std::size_t>(end), MADV_DONTNEED);
    if (end > released_) released_ = end;
  }
  // Forget for a view into the mapping.
  void ForgetView(std::string_view view) {
    if (view.empty()) return;
    const std::uint64_t from = static_cast<std::uint64_t>(view.data() - data_);
    Forget(from, from + view.size());
  }
  // Releases the pages of [from, to) that lie in the part already released.
  void Forget(std::uint64_t from, std::uint64_t to) {
    if (from >= released_ || to <= from) return;
    Release(from, std::min(to, released_));
  }
  // Releases the pages that [from, to) touches.
  void Release(std::uint64_t from, std::uint64_t to) {
    if (size_ == 0 || to <= from) return;
    const std::uint64_t first = from / page_ * page_;
    const std::uint64_t last = std::min<std::uint64_t>((to + page_ - 1) / page_ * page_, size_);
    if (last > first) {
      ::madvise(const_cast<char*>(data_ + first), static_cast<std::size_t>(last - first),
                MADV_DONTNEED);
    }
  }

 private:
  int fd_ = -1;
  const char* data_ = nullptr;
  std::size_t size_ = 0;
  std::uint64_t page_ = 4096;
  std::uint64_t released_ = 0;
};

// Limits that keep one conversion's memory bounded on hostile files; real guides stay far
// below them.
// Bytes scanned between two looks at the stop flag and two releases of pages behind.
constexpr std::size_t kScanStep = std::size_t{4} << 20;
// Input bytes of title and descriptions that make one output line: what lies beyond is cut
// (the display shows at most 1000 characters of a title).
constexpr std::size_t kMaxLineInputBytes = std::size_t{64} << 10;
// Bytes of an opening tag searched for its attributes.
constexpr std::size_t kMaxTagTextBytes = std::size_t{64} << 10;
// A display name with more bytes than this is no name of a channel and is skipped.
constexpr std::size_t kMaxNameBytes = 4096;
// Bytes of a tag name that the balance check compares; longer names that agree in these
// bytes count as one name.
constexpr std::size_t kMaxTagNameBytes = 4096;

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

// The first bytes of text within budget, never splitting a UTF-8 sequence (a cut one would
// make the reader take the whole line for another code page); the budget shrinks by what is
// taken.
std::string_view TakeWithin(std::string_view text, std::size_t& budget) {
  if (text.size() <= budget) {
    budget -= text.size();
    return text;
  }
  std::size_t cut = budget;
  for (int back = 0; cut > 0 && back < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80;
       ++back) {
    --cut;
  }
  budget = 0;
  return text.substr(0, cut);
}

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
  std::string buffer;  // lines not yet written
  bool fileStarted = false;
};

// A display name kept for the index: its channel and its bytes in the name text.
struct NameRef {
  std::uint32_t channel;
  std::uint32_t size;
  std::uint64_t offset;
};

// Text kept for the index at most: the display names, and the ids of the channels. Real
// guides need a few hundred kilobytes.
constexpr std::size_t kNameTextBudget = std::size_t{16} << 20;
constexpr std::size_t kChannelIdBudget = std::size_t{16} << 20;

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
        waitingDescs_(options.queueMemoryEntries) {
    const GuideImportLimits limits = EffectiveGuideImportLimits(options.limits);
    maxNames_ = static_cast<std::size_t>(limits.maxNames);
    // Every channel's id is a name: the names limit bounds the channels too.
    channelLimit_ = std::min(static_cast<std::size_t>(limits.maxChannels), maxNames_);
  }

  // Scans the whole file; false when stopped or when writing spilled output failed.
  bool Scan();
  bool MapValid() const { return balanceCount_ == 0 && balanceHash_ == 0; }
  std::int64_t Programmes() const { return programmes_; }
  // Writes what the channel files still lack and frees the buffers; false on a failure.
  bool WriteChannelFiles();
  // Collects the display names of the output channels, up to the names limit.
  bool JoinNames();
  // Appends the index lines; false on a write failure.
  bool WriteIndex(const std::string& indexPath, std::int64_t& indexLines);
  int Files() const { return static_cast<int>(channels_.size()); }
  // What the limits left out, and the log lines that say so.
  std::int64_t DroppedProgrammes() const { return droppedProgrammes_; }
  std::int64_t DroppedNames() const { return droppedNames_; }
  std::vector<std::string> LimitNotes() const;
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
  // The first position in [from, to) that holds no blank (to when none does), read in
  // windows that are released behind.
  std::uint64_t SkipBlanks(std::uint64_t from, std::uint64_t to) const;
  // The position of the first '<' or '>' at or after from (the file size when none).
  std::uint64_t NextBracket(std::uint64_t from) const;
  void CountBalance(const TagInfo& tag);
  // Handles the tag segment [start, gt]; gives the offset where scanning goes on.
  std::uint64_t OnTag(std::uint64_t start, std::uint64_t gt);
  void OnOpen(Watched w, std::uint64_t start, std::uint64_t end);
  void OnClose(Watched w, std::uint64_t closeStart);
  void OnElement(Watched w, const Element& e);
  void OnInverted(Watched w);
  void ProgrammeDone(const Element* e);
  // Appends the output line of a programme with this opening-tag text and title (and the
  // descriptions in descTexts_) when it names a channel and a start.
  void AppendProgramme(std::string_view tagText, std::string_view title);
  void ChannelDone(const Element* e);
  void PruneDescs();
  std::string_view OpenTagText(const OpenTag& t) const { return in_.View(t.start + 1, t.end - 1); }
  // The file of a channel: MD5 of id + stamp, ".pdt" (computed when needed, so that a
  // channel record stays small).
  std::string FileNameOf(const OutputChannel& c) const { return Md5Hex(c.id + stamp_) + ".pdt"; }
  // The output channel of a programme's channel attribute, made when new; null when a new
  // channel would pass the channel limit.
  OutputChannel* ChannelFor(std::string_view rawId);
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
  bool lastDropped_ = false;  // lastRawId_ names a channel past the limit
  std::vector<OutputChannel> channels_;
  std::unordered_map<std::string, std::size_t> channelIndex_;
  std::size_t channelLimit_ = 0;
  std::size_t maxNames_ = 0;
  std::size_t idBytes_ = 0;
  std::int64_t droppedProgrammes_ = 0;
  bool channelsCapped_ = false;
  // The display names kept for the index (JoinNames).
  std::string nameText_;
  std::vector<NameRef> nameRefs_;
  std::int64_t droppedNames_ = 0;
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
  // Every kScanStep bytes (also inside a long run without brackets) the stop flag is read and
  // the pages behind are released.
  std::size_t nextCheck = kScanStep;
  while (true) {
    if (static_cast<std::size_t>(p - base) >= nextCheck) {
      nextCheck = static_cast<std::size_t>(p - base) + kScanStep;
      if (options_.stop && options_.stop->load(std::memory_order_relaxed)) {
        stopped_ = true;
        return false;
      }
      in_.ReleaseBelow(static_cast<std::uint64_t>(p - base));
    }
    const char* limit = base + std::min(nextCheck, in_.size());
    p = FindBracket(p, limit);
    if (p == limit) {
      if (limit == end) break;
      continue;
    }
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
              end - q > static_cast<std::ptrdiff_t>(kScanStep) ? q + kScanStep : end;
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

std::uint64_t XmltvConverter::SkipBlanks(std::uint64_t from, std::uint64_t to) const {
  const char* base = in_.data();
  while (from < to) {
    const std::uint64_t windowStart = from;
    const std::uint64_t windowEnd = std::min<std::uint64_t>(to, from + kScanStep);
    while (from < windowEnd && IsBlank(base[from])) ++from;
    in_.Forget(windowStart, from);
    if (from < windowEnd) break;
  }
  return from;
}

std::uint64_t XmltvConverter::NextBracket(std::uint64_t from) const {
  const char* base = in_.data();
  while (from < in_.size()) {
    const std::uint64_t windowEnd = std::min<std::uint64_t>(in_.size(), from + kScanStep);
    const char* found = FindBracket(base + from, base + windowEnd);
    if (found < base + windowEnd) return static_cast<std::uint64_t>(found - base);
    in_.Release(from, windowEnd);  // ahead of the scan, which reads it again later
    from = windowEnd;
  }
  return in_.size();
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
  in_.Forget(start, start + 2);  // a long tag's start lies far behind
  // The name ends at the first blank (so trailing blanks never belong to it), and is compared
  // by its first kMaxTagNameBytes bytes.
  nameFrom = SkipBlanks(nameFrom, nameTo);
  const std::uint64_t nameEnd = std::min<std::uint64_t>(nameTo, nameFrom + kMaxTagNameBytes);
  std::uint64_t cut = nameFrom;
  while (cut < nameEnd && !IsBlank(base[cut])) ++cut;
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
        // The tag that follows: up to the next '>', when no '<' comes first.
        const std::uint64_t g2Pos = NextBracket(next + 1);
        if (g2Pos < in_.size() && in_.data()[g2Pos] == '>') {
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
      if (e.closeStart - e.openEnd > kMaxNameBytes) break;
      const std::string_view text = in_.View(e.openEnd, e.closeStart);
      const std::string name = CollapseBlanks(text);
      in_.ForgetView(text);
      if (name.empty()) break;
      if (!channelIdKnown_) {
        const std::string_view tag = OpenTagText(c);
        channelId_ = NormalizeId(XmltvTagAttribute(tag, "id"));
        in_.ForgetView(tag);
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
  // Title and descriptions are read up to kMaxLineInputBytes together.
  std::size_t budget = kMaxLineInputBytes;
  const std::string_view title = TakeWithin(in_.View(titleFrom_, titleTo_), budget);
  descTexts_.clear();
  while (!waitingDescs_.empty()) {
    const Element d = waitingDescs_.front();
    waitingDescs_.pop();
    if (budget > 0) descTexts_.push_back(TakeWithin(in_.View(d.openEnd, d.closeStart), budget));
  }
  const std::string_view tagText =
      in_.View(e->openStart + 1, e->openEnd - 1).substr(0, kMaxTagTextBytes);
  AppendProgramme(tagText, title);
  // Texts read far behind the scan are released again.
  in_.ForgetView(title);
  for (const std::string_view d : descTexts_) in_.ForgetView(d);
  in_.ForgetView(tagText);
}

void XmltvConverter::AppendProgramme(std::string_view tagText, std::string_view title) {
  const std::string_view channel = TagAttributeView(tagText, "channel");
  if (channel.empty()) return;
  const std::string_view start = TagAttributeView(tagText, "start");
  if (start.empty()) return;
  OutputChannel* out = ChannelFor(channel);
  if (!out) return;  // beyond the channel limit
  // The budget counts the memory the buffers hold, not only what they use.
  const std::size_t before = out->buffer.capacity();
  out->buffer += start;
  out->buffer += ' ';
  AppendCleanTitle(out->buffer, title, descTexts_);
  out->buffer += "\r\n";
  buffered_ += out->buffer.capacity() - before;
  ++programmes_;
  if (buffered_ > options_.outputBudgetBytes && !FlushAll()) failed_ = true;
}

void XmltvConverter::ChannelDone(const Element* e) {
  (void)e;
  names_.Commit();
  channelIdKnown_ = false;
  channelId_.clear();
}

OutputChannel* XmltvConverter::ChannelFor(std::string_view rawId) {
  // Programmes of one channel usually follow each other.
  if (lastRawId_ == rawId && (lastDropped_ || lastChannel_ < channels_.size())) {
    if (lastDropped_) ++droppedProgrammes_;
    return lastDropped_ ? nullptr : &channels_[lastChannel_];
  }
  lastRawId_.assign(rawId);
  lastDropped_ = false;
  const std::string id = NormalizeId(std::string(rawId));
  auto it = channelIndex_.find(id);
  if (it != channelIndex_.end()) {
    lastChannel_ = it->second;
    return &channels_[it->second];
  }
  if (channels_.size() >= channelLimit_ || idBytes_ + 2 * id.size() > kChannelIdBudget) {
    channelsCapped_ = true;
    lastDropped_ = true;
    ++droppedProgrammes_;
    return nullptr;
  }
  idBytes_ += 2 * id.size();  // the record and the lookup table hold it
  channelIndex_.emplace(id, channels_.size());
  lastChannel_ = channels_.size();
  OutputChannel& c = channels_.emplace_back();
  c.id = id;
  return &c;
}

bool XmltvConverter::FlushOutput(OutputChannel& channel) {
  if (channel.buffer.empty() && channel.fileStarted) return true;
  const std::string path = folder_ + "/" + FileNameOf(channel);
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
  buffered_ -= std::min(buffered_, channel.buffer.capacity());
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
  const std::size_t nameLines = maxNames_ - channels_.size();  // the ids come first
  return names_.ForEach([this, nameLines](std::string_view id, std::string_view name) {
    auto it = channelIndex_.find(std::string(id));
    if (it == channelIndex_.end()) return;
    if (nameRefs_.size() >= nameLines || nameText_.size() + name.size() > kNameTextBudget) {
      ++droppedNames_;
      return;
    }
    nameRefs_.push_back(NameRef{static_cast<std::uint32_t>(it->second),
                                static_cast<std::uint32_t>(name.size()), nameText_.size()});
    nameText_.append(name);
  });
}

std::vector<std::string> XmltvConverter::LimitNotes() const {
  std::vector<std::string> notes;
  if (channelsCapped_) {
    notes.push_back("xmltv channel limit reached: kept the first " +
                    std::to_string(channels_.size()) + " channels, left out " +
                    std::to_string(droppedProgrammes_) + " programmes of later channels");
  }
  if (droppedNames_ > 0) {
    notes.push_back("xmltv name limit reached: kept " +
                    std::to_string(channels_.size() + nameRefs_.size()) +
                    " names (every channel id, display names in document order), left out " +
                    std::to_string(droppedNames_) + " display names");
  }
  return notes;
}

bool XmltvConverter::WriteChannelFiles() {
  if (channels_.empty()) return true;
  // The channel files are written by a few threads side by side: on a large guide that is
  // tens of megabytes into hundreds of files, and the page-cache copies run in parallel.
  const std::size_t threads = std::min<std::size_t>(4, (channels_.size() + 63) / 64);
  std::vector<std::string> errors(threads);
  auto writeShare = [this, threads, &errors](std::size_t share) {
    for (std::size_t i = share; i < channels_.size(); i += threads) {
      OutputChannel& c = channels_[i];
      if (c.buffer.empty() && c.fileStarted) continue;
      const std::string path = folder_ + "/" + FileNameOf(c);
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
      std::string().swap(c.buffer);
      c.fileStarted = true;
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
  buffered_ = 0;
  for (const std::string& e : errors) {
    if (!e.empty()) {
      error_ = e;
      return false;
    }
  }
  return true;
}

bool XmltvConverter::WriteIndex(const std::string& indexPath, std::int64_t& indexLines) {
  indexLines = 0;
  if (channels_.empty()) return true;
  // Each channel's lines: its id, then its display names in document order.
  std::stable_sort(nameRefs_.begin(), nameRefs_.end(),
                   [](const NameRef& a, const NameRef& b) { return a.channel < b.channel; });
  std::FILE* f = std::fopen(indexPath.c_str(), "ab");
  if (!f) {
    error_ = "cannot write " + indexPath;
    return false;
  }
  // The lines go out in pieces of a few megabytes (one piece for any real guide).
  std::string lines;
  bool written = true;
  auto put = [&](std::string_view name, const std::string& file) {
    lines += Utf8ToAnsiOrKeep(DecodeXmlEntities(name));
    lines += '=';
    lines += file;
    lines += "\r\n";
    ++indexLines;
    if (lines.size() >= (std::size_t{4} << 20)) {
      written = written && std::fwrite(lines.data(), 1, lines.size(), f) == lines.size();
      lines.clear();
    }
  };
  std::size_t next = 0;
  for (std::size_t i = 0; i < channels_.size(); ++i) {
    const OutputChannel& c = channels_[i];
    const std::string file = FileNameOf(c);
    put(c.id, file);
    for (; next < nameRefs_.size() && nameRefs_[next].channel == i; ++next) {
      const NameRef& r = nameRefs_[next];
      put(std::string_view(nameText_).substr(r.offset, r.size), file);
    }
  }
  written = written && std::fwrite(lines.data(), 1, lines.size(), f) == lines.size();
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
  // The channel buffers are written and freed before the names are collected, so the two
  // never take memory at the same time.
  if (!converter.WriteChannelFiles()) {
    result.error = converter.Error();
    return result;
  }
  if (!converter.JoinNames()) {
    result.error = "cannot read back the display names";
    return result;
  }
  const auto t2 = Clock::now();
  std::int64_t indexLines = 0;
  const bool saved = converter.WriteIndex(indexPath, indexLines);
  const auto t3 = Clock::now();
  result.programmes = converter.Programmes();
  result.files = converter.Files();
  result.indexLines = indexLines;
  result.droppedProgrammes = converter.DroppedProgrammes();
  result.droppedNames = converter.DroppedNames();
  result.limitNotes = converter.LimitNotes();
  result.logLine =
      "converted xmltv file \"" + fileName + "\" (" + std::to_string(result.programmes) +
      " programmes) into " + std::to_string(result.files) + " files (index count " +
      std::to_string(indexLines) + ") in " + std::to_string(WholeSeconds(t1 - t0)) + "+" +
      std::to_string(WholeSeconds(t2 - t1)) + "+" + std::to_string(WholeSeconds(t3 - t2)) + " sec";
  if (!saved) {
    result.error = converter.Error();
    return result;
  }
  if (options.writeLog) {
    AppLog::Write(result.logLine);
    for (const std::string& note : result.limitNotes) AppLog::Write(note);
  }
  result.ok = true;
  return result;
}

}  // namespace kvelo
