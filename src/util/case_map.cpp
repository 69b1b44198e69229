#include "util/case_map.h"

#include <cstdint>

#include "util/string_search.h"
#include "util/utf8_codec.h"

namespace kvelo {

char32_t LowerChar(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 32;
  if (c >= 0x0410 && c <= 0x042F) return c + 0x20;  // А-Я
  if (c >= 0x0400 && c <= 0x040F) return c + 0x50;  // Ѐ-Џ (Ё among them)
  if (c == 0x0490) return 0x0491;                   // Ґ
  return c;
}

char32_t UpperChar(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 32;
  if (c >= 0x0430 && c <= 0x044F) return c - 0x20;
  if (c >= 0x0450 && c <= 0x045F) return c - 0x50;
  if (c == 0x0491) return 0x0490;
  return c;
}

namespace {

// Maps every character of the text through `map`. The mapped characters all keep their
// encoded length, so the result is written in place of a copy.
template <typename Map>
std::string MapText(std::string_view text, Map map) {
  std::string out(text);
  std::size_t i = 0;
  while (i < out.size()) {
    const unsigned char b = static_cast<unsigned char>(out[i]);
    if (b < 0x80) {
      out[i] = static_cast<char>(map(b));
      ++i;
      continue;
    }
    // Only two-byte sequences (U+0080-U+07FF) hold mapped letters.
    if ((b == 0xD0 || b == 0xD1 || b == 0xD2) && i + 1 < out.size()) {
      const unsigned char b1 = static_cast<unsigned char>(out[i + 1]);
      if ((b1 & 0xC0) == 0x80) {
        const char32_t c = ((b & 0x1F) << 6) | (b1 & 0x3F);
        const char32_t m = map(c);
        out[i] = static_cast<char>(0xC0 | (m >> 6));
        out[i + 1] = static_cast<char>(0x80 | (m & 0x3F));
        i += 2;
        continue;
      }
    }
    ++i;
  }
  return out;
}

// Sort key of a lower-cased code point: Ё/ё right after Е/е, everything else by code point.
std::uint64_t SortKey(char32_t c) {
  if (c == 0x0451) return 0x0435ull * 2 + 1;
  return static_cast<std::uint64_t>(c) * 2;
}

// Next code point of the text (a stray byte counts as the code point of its value).
char32_t NextChar(std::string_view text, std::size_t& pos) {
  char32_t c = 0;
  const std::size_t length = DecodeUtf8At(text, pos, &c);
  if (length == 0) {
    c = static_cast<unsigned char>(text[pos]);
    pos += 1;
  } else {
    pos += length;
  }
  return c;
}

}  // namespace

// Lambdas rather than function pointers, so that the per-character mapping is inlined.
std::string LowerCase(std::string_view text) {
  return MapText(text, [](char32_t c) { return LowerChar(c); });
}

std::string UpperCase(std::string_view text) {
  return MapText(text, [](char32_t c) { return UpperChar(c); });
}

std::string AsciiLowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLowerChar(c);
  return out;
}

std::string AsciiUpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpperChar(c);
  return out;
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLowerChar(a[i]) != AsciiLowerChar(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  const std::string_view head = text.substr(0, prefix.size());
  // An ASCII prefix (the usual scheme or tag) is compared without copies: case mapping never
  // turns other bytes into ASCII, so the ASCII comparison gives the same answer.
  for (char c : prefix)
    if (static_cast<unsigned char>(c) >= 0x80) return EqualsNoCase(head, prefix);
  return EqualsAsciiNoCase(head, prefix);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && LowerCase(a) == LowerCase(b);
}

int CompareNoCase(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const std::uint64_t ka = SortKey(LowerChar(NextChar(a, i)));
    const std::uint64_t kb = SortKey(LowerChar(NextChar(b, j)));
    if (ka != kb) return ka < kb ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from) {
  if (from > text.size()) return std::string_view::npos;
  return FindLinear(LowerCase(text), LowerCase(what), from);
}

}  // namespace kvelo
