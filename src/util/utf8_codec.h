#pragma once
// Small UTF-8 reading and writing primitives shared by the text helpers. Pure, thread-safe.
#include <cstddef>
#include <string>
#include <string_view>

namespace kvelo {

// Reads the well-formed UTF-8 sequence starting at text[pos] into *codePoint and returns its
// length (1-4); returns 0 (and leaves *codePoint alone) when the bytes there are not a
// well-formed sequence (overlong, surrogate, above U+10FFFF, truncated, or a stray byte).
std::size_t DecodeUtf8At(std::string_view text, std::size_t pos, char32_t* codePoint);

// Appends the UTF-8 form of a code point (a surrogate or a value above U+10FFFF becomes
// U+FFFD).
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace kvelo
