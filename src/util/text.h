#pragma once
// Text helpers used everywhere: matching, fields, markers, attributes, replacing, escaping.
// Text is UTF-8 (internal form); unless a function says otherwise it works on bytes, positions
// are byte positions, the first occurrence is the leftmost and searches are case-sensitive.
// Every function is pure, thread-safe and never throws on any input (beyond std::bad_alloc).
// Each runs in time linear in the text (n log n at most) for given markers, patterns and
// search texts; the exact cost is stated where it depends on them.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kvelo {

// The one-character text made of the NUL character: given as the replacement of TextBetween
// it keeps the text between the markers and drops the markers.
inline constexpr std::string_view kKeepInside{"\0", 1};

// True when the whole text matches the pattern, ignoring case (Latin and Cyrillic): '*' matches
// any run of bytes (the empty run too), '?' exactly one byte (a character that takes several
// bytes in UTF-8 counts as several '?'), every other byte must equal. No escapes. An empty
// text matches nothing, not even "*"; an empty pattern matches nothing.
// Time: O(text + pattern) for '*'-separated parts without '?', O(text x part / 64) for a part
// holding '?' (one pass per part; never exponential).
bool WildcardMatch(std::string_view text, std::string_view pattern);

// Byte-for-byte prefix (suffix) test; an empty affix always matches.
bool StartsWith(std::string_view text, std::string_view affix);
bool EndsWith(std::string_view text, std::string_view affix);

// True when the text is not empty and every byte is '0'-'9' (with allowHex also 'a'-'f' and
// 'A'-'F').
bool IsDigits(std::string_view text, bool allowHex = false);

// Field `index` (0-based) of the text split at `separator`: field 0 is the text before the
// first separator, field n the text between the n-th and the (n+1)-th. A field counts only
// when a separator follows it: a last field without a closing separator, a negative index or
// an index beyond the separators gives an empty text. So "|a|b|c|" has field 1 = "a".
std::string GetField(std::string_view text, char separator, int index);

// Splits at every separator; n separators give n + 1 parts (an empty text gives one empty
// part).
std::vector<std::string> SplitText(std::string_view text, char separator);

// Extraction: the text after the start marker and before the end marker that follows it.
// A start marker holding '*' is searched in two steps: the part before the first '*' (the
// lead), then the rest after the lead (a lead not found means the start marker is not found).
// A start marker not found (or empty) keeps the text from its beginning; an end marker not
// found (or empty) keeps it to its end.
std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker);

// Span replacement: a span runs from the start marker (its lead, found as above, then its
// rest after the lead) through the first end marker after it, both markers included. While
// the text holds a complete span, the first span is replaced by `replacement` (or, when
// replacement is kKeepInside, by the text between the markers: the markers are dropped) and
// the search starts again from the beginning, so spans that a replacement forms with the text
// around it are replaced too. Empty lead or end marker: no span, the text is returned as it
// is. A replacement at least as long as the shortest possible span (lead + rest + end marker)
// could recreate spans without end (or grow the text without bound): then the spans are
// replaced in one left-to-right pass, each search going on after the inserted replacement.
// Computed in one pass, in time linear in the text (the keep-inside form and the shorter
// replacements never rescan what is known to hold no marker).
std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker, std::string_view replacement);

// The value of the attribute `name` in a tag text such as `programme start="x y" id=z`:
// the name must begin the tag or follow a blank and be followed by '=' and an optional
// double or single quote (tried in that order; name matched ignoring case, value keeps its
// case). A quoted value ends before the closing quote (none: empty text); an unquoted one
// before the next blank. At most 1024 bytes are looked at. Not found: empty text.
std::string TagAttribute(std::string_view tag, std::string_view name);

// Similarity percentage 0-100 of two texts, on characters (code points, ignoring case): of
// every substring of length 1-100 of each text, the share (in percent, truncated) that also
// occurs in the other text, both directions summed. Characters the legacy code page lacks
// count as '?'. 0 when either text is empty. O((a + b) log alphabet) time (suffix automata).
int TextSimilarity(std::string_view a, std::string_view b);

// Repeated replacement: the first occurrence of `search` is replaced and the search starts
// again from the beginning, until none is left ("aaaa", "aa" -> "a" gives "a"). Only the first
// occurrence is replaced when firstOnly is set or when the replacement contains the search
// text. An empty search changes nothing. When the replacement is at least as long as the
// search text, occurrences that a replacement forms with the text around it are not replaced
// again (the rule could otherwise run for ever or grow the text without bound, as "ab" ->
// "bba" does): the text is then replaced in one left-to-right pass.
// Time: linear in the text. A cascading replacement is re-read after every round; its pass
// through the search automaton is computed once per automaton state and then reused, so a
// round costs O(1) plus the bytes it reads for the first time.
std::string ReplaceText(std::string_view text, std::string_view search,
                        std::string_view replacement, bool firstOnly = false);

// Every occurrence of search in the text replaced in one left-to-right pass: what a
// replacement forms with the text around it is not searched again ("a///b", "//" -> "/"
// gives "a//b"; ReplaceText would go on to "a/b"). An empty search changes nothing.
std::string ReplaceEachOccurrence(std::string_view text, std::string_view search,
                                  std::string_view replacement);

// Every occurrence (or only the first) of one byte replaced by another.
std::string ReplaceChar(std::string_view text, char from, char to, bool firstOnly = false);

// Applies (search, replacement) pairs given as a flat list [s0, r0, s1, r1, ...] in order,
// each over the whole current text: a pair with an empty search is skipped, two single bytes
// go through ReplaceChar, anything else through ReplaceText (all occurrences). A list with an
// odd number of entries leaves the text unchanged.
std::string ReplacePairs(std::string_view text, const std::vector<std::string>& pairs);

// One (search, replacement) pair of ReplacePairs' view form.
struct TextPair {
  std::string_view search;
  std::string_view replacement;
};
// ReplacePairs with the pairs written as pairs ({{"\t", " "}, {"  ", " "}}), same result. A
// pair whose search text does not occur costs one search and nothing else, and nothing is
// copied into a list, so the form suits the parsers' per-line loops.
std::string ReplacePairs(std::string_view text, std::initializer_list<TextPair> pairs);

// Letters, digits, '_', '*', '-' and '.' are copied; a blank becomes '+' (or "%20" with
// spaceAsPercent20); every other byte becomes '%' and two upper-case hexadecimal digits.
std::string UrlEncode(std::string_view text, bool spaceAsPercent20 = false);

// '+' becomes a blank and '%' with two following characters becomes the byte they give as
// hexadecimal digits (not validated). A '%' with fewer than two characters after it at the
// end stays '%' and what follows it is dropped.
std::string UrlDecode(std::string_view text);

// Every '%' followed by two hexadecimal digits becomes the byte they give; everything else,
// '+' and a '%' without two digits after it too, is kept (the decoding of paths in "file://"
// addresses, where '+' is a plain character).
std::string PercentDecode(std::string_view text);

// Every '&' doubled (menus and labels), also in place of the token "$amp;$".
std::string DoubleAmpersands(std::string_view text);

// Each of \ / : * ? " < > | becomes '_'.
std::string SafeFileName(std::string_view text);

// An empty key becomes "$empty"; '=' becomes "%3D" and '|' becomes "%7C".
std::string EscapeIniKey(std::string_view key);

// A text longer than maxChars characters (code points) is cut to maxChars characters and
// "…" (U+2026) is appended; a cut never splits a UTF-8 sequence. Bytes that are not valid
// UTF-8 count as one character each.
std::string ShortenText(std::string_view text, std::size_t maxChars);

// The first maxChars characters of the text, without an ellipsis. A character starts at
// every byte that is not a UTF-8 continuation byte (10xxxxxx), so a cut never splits a
// sequence; the whole text when it is not longer.
std::string FirstUtf8Chars(std::string_view text, std::size_t maxChars);

// The first character upper-cased (Latin and Cyrillic), the rest unchanged.
std::string CapitalizeFirst(std::string_view text);

// Replaces, in this order and each over the whole text, &amp; &quot; &apos; &lt; &gt; &#39;.
// Nothing else is decoded ("&amp;lt;" ends up as "<").
std::string DecodeXmlEntities(std::string_view text);

// The host part of an address: the text after the first "://" (at most 1024 bytes; a text
// without "://" is taken whole), cut before the first '/', with dropPort also before the
// first ':'.
std::string HostFromUrl(std::string_view url, bool dropPort = false);

// The blank of the trimming functions: a byte up to and including ' ' (space and control
// characters).
constexpr bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Removes blanks (bytes up to and including ' ', i.e. space and control characters) from
// both ends (the left end, the right end).
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);
// The part of text that Trim returns, as a view into text (no copy).
std::string_view TrimView(std::string_view text);

// ASCII white space as the C library's isspace sees it: blank, tab, line feed, vertical tab,
// form feed, carriage return.
inline constexpr std::string_view kAsciiWhitespace = " \t\n\v\f\r";
// Whether the byte is one of kAsciiWhitespace: isspace of the C locale, whatever the process's
// locale is.
constexpr bool IsAsciiWhitespace(char c) {
  return c != '\0' && kAsciiWhitespace.find(c) != std::string_view::npos;
}

// Removes every byte that is one of chars from both ends (TrimChars(text, kAsciiWhitespace),
// TrimChars(text, " \t")).
std::string TrimChars(std::string_view text, std::string_view chars);

}  // namespace kvelo
