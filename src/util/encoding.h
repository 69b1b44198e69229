#pragma once
// Text encodings. The program's internal text is UTF-8. Text from outside (lists, guides,
// files of other builds) may be UTF-8 or 8-bit text in a legacy code page; that code page is
// a process-wide setting, Windows-1251 by default. Conversions use iconv.
// All functions are thread-safe (the code-page setting is guarded by a lock); none throws.
#include <cstdint>
#include <string>
#include <string_view>

namespace kvelo {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing above
// U+10FFFF). An empty text is valid.
bool IsValidUtf8(std::string_view bytes);

// Chooses the legacy code page by its iconv name ("WINDOWS-1251", "CP1252", "KOI8-R", ...).
// Returns false (and keeps the current setting) when iconv does not know the name.
bool SetLegacyCodePage(std::string_view iconvName);
// The current legacy code page's iconv name.
std::string LegacyCodePage();

// Decodes 8-bit text of the legacy code page into UTF-8. Bytes the code page does not define
// become '?'.
std::string LegacyToUtf8(std::string_view bytes);

// Encodes UTF-8 text in the legacy code page; characters the code page lacks (and bytes that
// are not valid UTF-8) become '?'. Used for translation keys (MD5 of the Windows-1251 bytes).
std::string Utf8ToLegacy(std::string_view text);
// The same with an explicit iconv code-page name (for example "WINDOWS-1251" whatever the
// setting); an unknown name gives the text unchanged.
std::string Utf8ToCodePage(std::string_view text, std::string_view iconvName);

// Brings outside text into the internal form: valid UTF-8 is kept as it is, anything else is
// decoded from the legacy code page.
std::string Utf8ToAnsiOrKeep(std::string_view bytes);

// The text as UTF-16: valid UTF-8 is converted directly, anything else is decoded from the
// legacy code page first.
std::u16string Utf8ToWideOrKeep(std::string_view bytes);

// UTF-16 code units as UTF-8 (unpaired surrogates become U+FFFD).
std::string Utf16ToUtf8(std::u16string_view text);

// When the data is at least 4 bytes long and begins with FF FE, the bytes after them are read
// as little-endian UTF-16 (an odd last byte is dropped) and returned as internal (UTF-8)
// text; otherwise the data is returned unchanged. toUtf8 is kept for callers written for
// 8-bit builds: the internal form is UTF-8 either way.
std::string DecodeUtf16Text(std::string_view bytes, bool toUtf8 = true);

// Every line feed not preceded by a carriage return becomes CR LF; a line feed at the first
// position and lone carriage returns are left as they are.
std::string NormalizeLineBreaks(std::string_view text);

// Standard Base64 with '=' padding; with urlSafe '+' -> '-', '/' -> '_' and no padding.
std::string Base64Encode(std::string_view bytes, bool urlSafe = false);

// Decodes both alphabets ('+'/'-' = 62, '/'/'_' = 63); characters outside them (line breaks,
// blanks) are skipped; missing padding is accepted; decoding stops after the first group that
// holds padding.
std::string Base64Decode(std::string_view text);

// Every byte XORed with the key byte.
std::string XorText(std::string_view text, std::uint8_t key);

}  // namespace kvelo
