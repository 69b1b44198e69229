/*
 * Converts text between UTF-8, UTF-16 and 8-bit code pages, and holds the Base64, line-break and
 * XOR helpers. Conversions to or from a code page open a fresh iconv descriptor for the call, so
 * the only state shared between threads is the code-page name, read and written under one lock.
 * Outside text is first tested with IsValidUtf8, and only what fails is decoded through the legacy
 * code page. Failures do not surface as errors: unconvertible bytes become '?' or U+FFFD, and an
 * unknown code page leaves the text as it was.
 */
#include "util/encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

#include "util/utf8_codec.h"

namespace kvelo {

namespace {

constexpr const char* kDefaultCodePage = "WINDOWS-1251";

// A function-local static is built on first use, so the setting also works when called from
// another file's static initialisers.
std::mutex& CodePageLock() {
  static std::mutex lock;
  return lock;
}

// guarded by CodePageLock()
std::string& CodePageName() {
  static std::string name = kDefaultCodePage;
  return name;
}

// One iconv conversion descriptor, closed when the object dies. Not shared between threads.
class Converter {
 public:
  // iconv_open reports failure as (iconv_t)-1, not null; callers must test ok() before Convert.
  Converter(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  // A copy would close the same descriptor a second time.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts the input; whenever iconv meets a byte sequence it cannot convert, '?' is
  // written and `skip(input, pos)` bytes are skipped.
  template <typename Skip>
  std::string Convert(std::string_view input, Skip skip) {
    std::string out;
    // Only a first guess: Cyrillic doubles in size from Windows-1251 to UTF-8, and the string
    // still grows if more is needed.
    out.reserve(input.size() * 2 + 16);
    char buffer[4096];
    std::size_t pos = 0;
    while (pos < input.size()) {
      // iconv's signature wants a non-const pointer, but it only moves the pointer and does not
      // write to the input.
      char* in = const_cast<char*>(input.data() + pos);
      std::size_t inLeft = input.size() - pos;
      char* outPtr = buffer;
      std::size_t outLeft = sizeof(buffer);
      const std::size_t result = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
      out.append(buffer, outPtr - buffer);
      // inLeft counts what iconv did not consume, so pos lands exactly on the sequence that
      // stopped it, or on the end.
      pos = input.size() - inLeft;
      if (result != static_cast<std::size_t>(-1)) continue;
      // The buffer was full, not the input bad: its content is already in out, so the next round
      // goes on from pos.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: an unconvertible or incomplete sequence.
      out.push_back('?');
      pos += skip(input, pos);
      // Puts the descriptor back in its initial shift state, so the bad sequence does not affect
      // what follows.
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

// Skips a whole character that is valid but missing from the target, so it yields one '?' and not
// one per byte. Malformed input advances by 1, which also keeps Convert from looping in place.
std::size_t SkipUtf8Char(std::string_view text, std::size_t pos) {
  char32_t c;
  const std::size_t length = DecodeUtf8At(text, pos, &c);
  return length == 0 ? 1 : length;
}

bool IsAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Malformed bytes become one U+FFFD each. Characters from U+10000 up are split in two: for U+1F600
// the rest is 0xF600, giving 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t c = 0xFFFD;
    const std::size_t length = DecodeUtf8At(text, pos, &c);
    pos += length == 0 ? 1 : length;
    if (length == 0) c = 0xFFFD;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    char32_t c;
    const std::size_t length = DecodeUtf8At(bytes, pos, &c);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

// The name is tried out before the lock is taken, so a rejected name leaves the setting untouched
// and no other thread waits on iconv_open.
bool SetLegacyCodePage(std::string_view iconvName) {
  const std::string name(iconvName);
  if (name.empty()) return false;
  {
    Converter probe("UTF-8", name);
    if (!probe.ok()) return false;
  }
  std::lock_guard<std::mutex> guard(CodePageLock());
  CodePageName() = name;
  return true;
}

// Returns a copy, since a reference could be read while another thread changes the name.
std::string LegacyCodePage() {
  std::lock_guard<std::mutex> guard(CodePageLock());
  return CodePageName();
}

// Pure ASCII returns early without opening a descriptor. In an 8-bit page each bad byte stands
// alone, hence the skip of 1.
std::string LegacyToUtf8(std::string_view bytes) {
  if (IsAscii(bytes)) return std::string(bytes);
  Converter converter("UTF-8", LegacyCodePage());
  if (!converter.ok()) return std::string(bytes);
  return converter.Convert(bytes, [](std::string_view, std::size_t) { return 1; });
}

std::string Utf8ToCodePage(std::string_view text, std::string_view iconvName) {
  if (IsAscii(text)) return std::string(text);
  Converter converter(std::string(iconvName), "UTF-8");
  if (!converter.ok()) return std::string(text);
  return converter.Convert(text, SkipUtf8Char);
}

// The temporary name lives until the whole call has returned, so the view passed on stays valid.
std::string Utf8ToLegacy(std::string_view text) { return Utf8ToCodePage(text, LegacyCodePage()); }

// Legacy bytes that happen to form valid UTF-8 are kept: D0 90 passes as U+0410 and is not read as
// two 8-bit characters.
std::string Utf8ToAnsiOrKeep(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return LegacyToUtf8(bytes);
}

std::u16string Utf8ToWideOrKeep(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return Utf8ToUtf16(bytes);
  return Utf8ToUtf16(LegacyToUtf8(bytes));
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // The reverse of the split in Utf8ToUtf16: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // U+1F600. The extra ++i consumes the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// FF FE 41 00 gives "A". A mark followed by fewer than two bytes is returned as it came, mark
// included.
std::string DecodeUtf16Text(std::string_view bytes, bool /*toUtf8*/) {
  if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xFE) {
    return std::string(bytes);
  }
  std::u16string units;
  units.reserve((bytes.size() - 2) / 2);
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                          (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return Utf16ToUtf8(units);
}

// Looks at the input, not the output, for the preceding character: "a\n\nb" becomes "a\r\n\r\nb",
// while text already in CR LF form passes unchanged.
std::string NormalizeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && i > 0 && text[i - 1] != '\r') out.push_back('\r');
    out.push_back(text[i]);
  }
  return out;
}

std::string Base64Encode(std::string_view bytes, bool urlSafe) {
  const char* alphabet = urlSafe
                             ? "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
                             : "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                            static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    out.push_back(alphabet[(v >> 6) & 63]);
    out.push_back(alphabet[v & 63]);
  }
  // One or two bytes remain. "M" (0x4D) is shifted to 0x4D0000, giving indexes 19 and 16, so "TQ"
  // and then "==" in the standard alphabet.
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (left == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out.push_back(alphabet[(v >> 18) & 63]);
    out.push_back(alphabet[(v >> 12) & 63]);
    if (left == 2) out.push_back(alphabet[(v >> 6) & 63]);
    if (!urlSafe) out.append(left == 2 ? "=" : "==");
  }
  return out;
}

// Collects values in groups of four and turns each into up to three bytes. "TQ==" gives 19, 16,
// 64, 64: count stops at 2, and the top byte of (19 << 18) | (16 << 12) is 0x4D, "M".
std::string Base64Decode(std::string_view text) {
  const auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    if (c == '=') return 64;  // padding
    return -1;                // skipped
  };
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  int group[4];
  int filled = 0;
  // Emits the bytes that the first `count` values of the group complete.
  const auto emit = [&](int count) {
    const std::uint32_t v = (group[0] << 18) | (count > 1 ? group[1] << 12 : 0) |
                            (count > 2 ? group[2] << 6 : 0) | (count > 3 ? group[3] : 0);
    // n values complete n - 1 bytes, so a single leftover value yields nothing.
    if (count >= 2) out.push_back(static_cast<char>((v >> 16) & 0xFF));
    if (count >= 3) out.push_back(static_cast<char>((v >> 8) & 0xFF));
    if (count >= 4) out.push_back(static_cast<char>(v & 0xFF));
  };
  for (char c : text) {
    const int v = value(c);
    if (v < 0) continue;
    group[filled++] = v;
    if (filled < 4) continue;
    filled = 0;
    int count = 0;
    while (count < 4 && group[count] != 64) ++count;
    if (count > 0) emit(count);
    if (count < 4) return out;
  }
  // Missing padding (also when skipped characters hid it): the bytes the values complete.
  int count = 0;
  while (count < filled && group[count] != 64) ++count;
  if (count > 0) emit(count);
  return out;
}

// XOR undoes itself: a second call with the same key restores the text.
std::string XorText(std::string_view text, std::uint8_t key) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) ^ key);
  return out;
}

}  // namespace kvelo
