#pragma once
// Case mapping and case-insensitive comparison of UTF-8 text for the scripts the program's
// texts are written in: Latin A-Z and Cyrillic U+0400-U+045F (А-Я, Ё and the other letters
// of that block) plus Ґ/ґ. Every mapped letter keeps its encoded length, so byte positions
// found in a mapped text are positions in the original text. Bytes that are not part of a
// valid UTF-8 sequence, and characters outside those scripts, are left as they are.
// All functions are pure and thread-safe.
#include <cstddef>
#include <string>
#include <string_view>

namespace kvelo {

// The lower-case (upper-case) form of one code point; other code points are returned as given.
char32_t LowerChar(char32_t c);
char32_t UpperChar(char32_t c);

// The text with every mapped letter lower-cased (upper-cased). Same length in bytes.
std::string LowerCase(std::string_view text);
std::string UpperCase(std::string_view text);

// The text with only the ASCII letters A-Z lower-cased, whatever the C locale: for protocol
// tokens, schemes, host names, keys and tags, which are ASCII by definition. Every other byte
// (UTF-8 sequences too) is kept, so the length and the byte positions stay the same.
std::string AsciiLowerCase(std::string_view text);

// The ASCII letter lower-cased (upper-cased); every other byte as given, whatever the C locale.
constexpr char AsciiLowerChar(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiUpperChar(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// AsciiLowerCase's counterpart: only a-z upper-cased, every other byte kept.
std::string AsciiUpperCase(std::string_view text);

// True when the texts are equal with the ASCII letters compared without case and every other
// byte exactly (for ASCII tokens; copies nothing).
bool EqualsAsciiNoCase(std::string_view a, std::string_view b);

// True when the two texts are equal after lower-casing.
bool EqualsNoCase(std::string_view a, std::string_view b);

// True when text begins with prefix, compared as EqualsNoCase compares (mapped letters keep
// their length, so the prefix's length in bytes is the length to compare).
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// Three-way comparison of the lower-cased texts by code point (for sorting): negative when
// a sorts before b, 0 when equal, positive after. Cyrillic sorts after Latin; Ё/ё is placed
// right after Е/е, as Russian readers expect.
int CompareNoCase(std::string_view a, std::string_view b);

// Byte position of the first case-insensitive occurrence of what in text at or after from;
// std::string::npos when there is none. An empty what is found at from (when from <= size).
// Runs in O(text + what) time.
std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from = 0);

}  // namespace kvelo
