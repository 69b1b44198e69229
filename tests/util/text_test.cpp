#include "util/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "util/case_map.h"

namespace kvelo {
namespace {

// ---- Naive reference implementations of the restart rules, for comparison ----

// "Replace the first occurrence and start again from the beginning", literally. For a
// replacement at least as long as the search text the documented rule is one left-to-right
// pass (each replacement's result is not searched again).
std::string NaiveReplaceText(std::string text, const std::string& search,
                             const std::string& replacement, bool firstOnly) {
  if (search.empty()) return text;
  const bool once = firstOnly || replacement.find(search) != std::string::npos;
  if (once || replacement.size() >= search.size()) {
    std::size_t from = 0;
    for (;;) {
      const std::size_t p = text.find(search, from);
      if (p == std::string::npos) break;
      text.replace(p, search.size(), replacement);
      from = p + replacement.size();
      if (once) break;
    }
    return text;
  }
  for (;;) {
    const std::size_t p = text.find(search);
    if (p == std::string::npos) return text;
    text.replace(p, search.size(), replacement);
  }
}

struct NaiveSpan {
  std::size_t start = std::string::npos, insideStart = 0, insideEnd = 0, end = 0;
};

NaiveSpan NaiveFindSpan(const std::string& text, const std::string& startMarker,
                        const std::string& endMarker) {
  NaiveSpan span;
  const std::size_t star = startMarker.find('*');
  const std::string lead = star == std::string::npos ? startMarker : startMarker.substr(0, star);
  const std::string rest = star == std::string::npos ? "" : startMarker.substr(star + 1);
  if (lead.empty() || endMarker.empty()) return span;
  const std::size_t l = text.find(lead);
  if (l == std::string::npos) return span;
  std::size_t inside = l + lead.size();
  if (!rest.empty()) {
    const std::size_t r = text.find(rest, inside);
    if (r == std::string::npos) return span;
    inside = r + rest.size();
  }
  const std::size_t e = text.find(endMarker, inside);
  if (e == std::string::npos) return span;
  span.start = l;
  span.insideStart = inside;
  span.insideEnd = e;
  span.end = e + endMarker.size();
  return span;
}

// The restart loop, literally, for the inside kept or a replacement shorter than the shortest
// span; for a longer replacement the documented rule is one left-to-right pass (the search
// goes on after each inserted replacement). Returns false when the loop did not end within
// maxRounds.
bool NaiveSpanReplace(std::string& text, const std::string& startMarker,
                      const std::string& endMarker, const std::string& replacement, int maxRounds) {
  const bool keep = replacement == std::string(1, '\0');
  const std::size_t minimumSpan =
      startMarker.size() - (startMarker.find('*') != std::string::npos) + endMarker.size();
  if (!keep && replacement.size() >= minimumSpan) {
    std::string out;
    std::string rest = text;
    for (;;) {
      const NaiveSpan span = NaiveFindSpan(rest, startMarker, endMarker);
      if (span.start == std::string::npos) break;
      out += rest.substr(0, span.start) + replacement;
      rest = rest.substr(span.end);
    }
    text = out + rest;
    return true;
  }
  for (int round = 0; round < maxRounds; ++round) {
    const NaiveSpan span = NaiveFindSpan(text, startMarker, endMarker);
    if (span.start == std::string::npos) return true;
    const std::string by =
        keep ? text.substr(span.insideStart, span.insideEnd - span.insideStart) : replacement;
    text.replace(span.start, span.end - span.start, by);
  }
  return false;
}

// Wildcard reference: the recursive rule, memoised.
bool NaiveWildcard(const std::string& t, const std::string& p) {
  if (t.empty() || p.empty()) return false;
  std::vector<std::vector<char>> memo(t.size() + 1, std::vector<char>(p.size() + 1, -1));
  std::function<bool(std::size_t, std::size_t)> match = [&](std::size_t i, std::size_t j) -> bool {
    char& m = memo[i][j];
    if (m >= 0) return m;
    bool r;
    if (j == p.size()) {
      r = i == t.size();
    } else if (p[j] == '*') {
      r = match(i, j + 1) || (i < t.size() && match(i + 1, j));
    } else {
      r = i < t.size() && (p[j] == '?' || p[j] == t[i]) && match(i + 1, j + 1);
    }
    m = r;
    return r;
  };
  return match(0, 0);
}

std::string RandomText(std::mt19937& random, const std::string& alphabet, int maxLength,
                       int minLength = 0) {
  std::uniform_int_distribution<int> length(minLength, maxLength);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string out;
  for (int i = length(random); i > 0; --i) out.push_back(alphabet[pick(random)]);
  return out;
}

// ---- Matching ----

// Wildcards ignore case (Latin and Cyrillic), need the whole text, and count bytes.
TEST(WildcardMatch, FollowsTheMatchingRules) {
  struct Case {
    const char* text;
    const char* pattern;
    bool expected;
  } cases[] = {
      {"", "*", false},
      {"", "", false},
      {"abc", "", false},
      {"ABC", "a?c", true},
      {"abc", "a?", false},
      {"a", "*?", true},
      {"", "*?", false},
      {"abc", "*", true},
      {"abc", "a*", true},
      {"abc", "*c", true},
      {"abc", "*b", false},
      {"abc", "a**c", true},
      {"20100107060000 +3 News", "20???????????? ?? *", true},
      {"20080101060000 +03 News", "20???????????? ?? *", false},
      {"20080101060000 +0300 News", "20???????????? ?? *", false},
      {"index.M3U8?x=1", "*.m3u8*", true},
      {"2010-01-07 06:00",
       "20?"
       "?-?"
       "?-?"
       "? ?"
       "?:?"
       "? *",
       false},
      {"2010-01-07 06:00 x",
       "20?"
       "?-?"
       "?-?"
       "? ?"
       "?:?"
       "? *",
       true},
      {"Первый Канал", "*канал", true},
      {"ПЕРВЫЙ", "первый", true},
      {"Ёлка", "ёл*", true},
      {"я", "?", false},  // one Cyrillic letter is two bytes
      {"я", "??", true},
      {"aXbXc", "*x*x*", true},
      {"aXb", "*x*x*", false},
      {"abab", "*ab", true},
      {"mississippi", "m*iss*ppi", true},
      {"mississippi", "m*iss*iss*ppi", true},
      {"mississippi", "m*iss*iss*iss*", false},
      {"a?c", "a?c", true},
      {"aaa", "a*a*a*a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardMatch(c.text, c.pattern), c.expected) << c.text << " ~ " << c.pattern;
  }
}

// The segment-based matcher gives the same answer as the recursive definition.
TEST(WildcardMatch, AgreesWithTheRecursiveRuleOnRandomInput) {
  std::mt19937 random(12345);
  for (int i = 0; i < 20000; ++i) {
    const std::string text = RandomText(random, "abAB", 8);
    const std::string pattern = RandomText(random, "ab*?", 6);
    ASSERT_EQ(WildcardMatch(text, pattern), NaiveWildcard(LowerCase(text), pattern))
        << text << " ~ " << pattern;
  }
}

// Long '?' segments take the bit-parallel path across several machine words.
TEST(WildcardMatch, HandlesSegmentsLongerThanAWord) {
  const std::string text = std::string(500, 'x') + "a" + std::string(100, 'y') + "b" + "z";
  EXPECT_TRUE(WildcardMatch(text, "*a" + std::string(100, '?') + "b*"));
  EXPECT_FALSE(WildcardMatch(text, "*a" + std::string(101, '?') + "b*"));
}

// Prefix and suffix tests are byte for byte, and the empty affix always matches.
TEST(StartsWithEndsWith, CompareBytes) {
  EXPECT_TRUE(StartsWith("http://x", "http://"));
  EXPECT_FALSE(StartsWith("HTTP://x", "http://"));
  EXPECT_TRUE(StartsWith("", ""));
  EXPECT_FALSE(StartsWith("ab", "abc"));
  EXPECT_TRUE(EndsWith("list.m3u", ".m3u"));
  EXPECT_TRUE(EndsWith("x", ""));
  EXPECT_FALSE(EndsWith("u", ".m3u"));
}

// Digits need a non-empty text; hexadecimal digits are allowed in either case when asked.
TEST(IsDigits, AcceptsOnlyDigits) {
  EXPECT_TRUE(IsDigits("0123"));
  EXPECT_FALSE(IsDigits(""));
  EXPECT_FALSE(IsDigits("12a"));
  EXPECT_TRUE(IsDigits("12aF", true));
  EXPECT_FALSE(IsDigits("12g", true));
  EXPECT_FALSE(IsDigits(" 1"));
}

// A field counts only when a separator follows it.
TEST(GetField, NeedsTheClosingSeparator) {
  EXPECT_EQ(GetField("|a|b|c|", '|', 3), "c");
  EXPECT_EQ(GetField("|a|b|c|", '|', 1), "a");
  EXPECT_EQ(GetField("|a|b|c|", '|', 0), "");
  EXPECT_EQ(GetField("|a|b|c|", '|', 4), "");
  EXPECT_EQ(GetField("|a|b|c", '|', 3), "");
  EXPECT_EQ(GetField("a|b|", '|', 0), "a");
  EXPECT_EQ(GetField("a|b|", '|', -1), "");
  EXPECT_EQ(GetField("", '|', 0), "");
}

// Splitting keeps empty parts: n separators give n + 1 parts.
TEST(SplitText, KeepsEmptyParts) {
  EXPECT_EQ(SplitText("a||b", '|'), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(SplitText("", '|'), (std::vector<std::string>{""}));
}

// Extraction between markers, with the two-step start marker and the fallbacks.
TEST(TextBetween, ExtractsBetweenMarkers) {
  struct Case {
    const char* text;
    const char* start;
    const char* end;
    const char* expected;
  } cases[] = {
      {"(UTC+03:00) Moscow", "+", ":", "03"},
      {"a: b", "", ":", "a"},
      {"Понедельник, 15 января.", ", * ", ".", "января"},
      {"Понедельник, 15 января.", ", ", " ", "15"},
      {"no markers", "[", "]", "no markers"},
      {"x[y", "[", "]", "y"},
      {"x]y", "[", "]", "x"},
      {"sid=abc&hash=1", "sid=", "&", "abc"},
      {"abc", "*b", "", "abc"},     // an empty lead is never found
      {"a, b", "q*b", "", "a, b"},  // lead not found: whole text
      {"x, y", ", * ", "", "y"},    // rest not found: after the lead
      {"Понедельник, 07 января. Первый канал$", ", *. ", "$", "Первый канал"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextBetween(c.text, c.start, c.end), c.expected)
        << c.text << " / " << c.start << " / " << c.end;
  }
}

// Span replacement with a text, with the keep-inside replacement, and for link tags.
TEST(TextBetween, ReplacesSpans) {
  const std::string keep(kKeepInside);
  struct Case {
    std::string text, start, end, replacement, expected;
  } cases[] = {
      {"a<b>c<d>e", "<", ">", keep, "abcde"},
      {"a<b>c<d>e", "<", ">", "-", "a-c-e"},
      {"a<b", "<", ">", "-", "a<b"},
      {"<<<x>>>", "<", ">", keep, "x"},
      {"see <a href=\"u\">link</a> and <a x>two</a>.", "<a*>", "</a>", keep, "see link and two."},
      {"l1\r\nl2\r\nl3\r\n", "\r\n", "\r\n", "\r\n", "l1\r\n"},
      {"abc", "", "c", "-", "abc"},
      {"abc", "a", "", "-", "abc"},
      // A replacement as long as a span is not searched again.
      {"x<1>y<2>", "<", ">", "<z>", "x<z>y<z>"},
      {"x<1>y<2>", "<", ">", "<<", "x<<y<<"},
      {"<a<b>>", "<", ">", "<", "<"},  // "<a<b>" -> "<", then "<>" -> "<"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextBetween(c.text, c.start, c.end, c.replacement), c.expected) << c.text;
  }
}

// The one-pass span replacement equals the literal restart loop on many random inputs.
TEST(TextBetween, SpanReplacementAgreesWithTheRestartLoop) {
  std::mt19937 random(777);
  int compared = 0;
  for (int i = 0; i < 60000; ++i) {
    const std::string text = RandomText(random, "ab<>", 14);
    std::string start = RandomText(random, "ab<>", 3, 1);
    if (random() % 3 == 0) start += "*" + RandomText(random, "ab<>", 2);
    const std::string end = RandomText(random, "ab<>", 3, 1);
    const std::string replacement =
        random() % 2 ? std::string(kKeepInside) : RandomText(random, "ab<>", 4);
    std::string expected = text;
    ASSERT_TRUE(NaiveSpanReplace(expected, start, end, replacement, 100000))
        << "restart loop did not end: " << text << " / " << start << " / " << end;
    ASSERT_EQ(TextBetween(text, start, end, replacement), expected)
        << text << " / " << start << " / " << end << " / " << replacement;
    ++compared;
  }
  EXPECT_EQ(compared, 60000);
}

// Long cascades over a two-letter alphabet, where replacements form new spans with the text
// around them again and again, also agree with the restart loop; long markers stay fast.
TEST(TextBetween, SpanReplacementAgreesOnLongCascades) {
  std::mt19937 random(2024);
  for (int i = 0; i < 20000; ++i) {
    const std::string text = RandomText(random, "ab", 50);
    std::string start = RandomText(random, "ab", 4, 1);
    if (random() % 3 == 0) start += "*" + RandomText(random, "ab", 3);
    const std::string end = RandomText(random, "ab", 4, 1);
    const std::string replacement =
        random() % 4 == 0 ? std::string(kKeepInside) : RandomText(random, "ab", 7);
    std::string expected = text;
    ASSERT_TRUE(NaiveSpanReplace(expected, start, end, replacement, 1000000)) << text;
    ASSERT_EQ(TextBetween(text, start, end, replacement), expected)
        << text << " / " << start << " / " << end << " / " << replacement;
  }
  const std::string text(300000, 'a');
  const std::string marker(50, 'a');
  EXPECT_TRUE(TextBetween(text, marker, marker, std::string(99, 'a')) == std::string(99, 'a'));
  // The replacement is read again in every round (the end marker is searched through it).
  const std::string replacement = "x" + std::string(998, 'a');
  EXPECT_TRUE(TextBetween("x" + std::string(1000 * 200, 'y'), "x", std::string(1000, 'y'),
                          replacement) == replacement);
}

// Attributes: quoted either way or unquoted, preceded by a blank, value keeps its case.
TEST(TagAttribute, ReadsAttributeValues) {
  struct Case {
    const char* tag;
    const char* name;
    const char* expected;
  } cases[] = {
      {"channel id='x y'", "id", "x y"},
      {"channel id=abc>", "id", "abc>"},
      {"programme start=\"20080101060000 +0300\" stop=\"1\"", "start", "20080101060000 +0300"},
      {"programme START=\"Ab\"", "start", "Ab"},
      {"channel xid=\"1\"", "id", ""},
      {"channel a=\"1\"id=\"2\"", "id", ""},
      {"id=\"first\" x", "id", "first"},
      {"channel id=\"open", "id", ""},
      {"channel id=", "id", ""},
      {"channel", "id", ""},
      {"  channel  id=a b  ", " id ", "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TagAttribute(c.tag, c.name), c.expected) << c.tag << " / " << c.name;
  }
  const std::string longValue(2000, 'v');
  EXPECT_EQ(TagAttribute("t a=" + longValue, "a"), std::string(1024, 'v'));
  EXPECT_EQ(TagAttribute("t a=\"" + longValue + "\"", "a"), "");
}

// Similarity: identical texts score 100, unrelated 0, case is ignored, partial overlap in
// between; the reference counts every substring pair directly.
TEST(TextSimilarity, ScoresSharedSubstrings) {
  EXPECT_EQ(TextSimilarity("Первый", "первый"), 100);
  EXPECT_EQ(TextSimilarity("abc", "xyz"), 0);
  EXPECT_EQ(TextSimilarity("", "abc"), 0);
  EXPECT_EQ(TextSimilarity("", ""), 0);
  // "ab" vs "abc": substrings of "ab": a b ab (3 tried, 3 found); of "abc": a b c ab bc abc
  // (6 tried, 3 found): 6 of 9.
  EXPECT_EQ(TextSimilarity("ab", "abc"), 66);
  const int near = TextSimilarity("РТР Планета", "РТРПланета");
  const int far = TextSimilarity("РТР Планета", "Discovery");
  EXPECT_GT(near, 20);
  EXPECT_LT(far, near);
  // Long texts stay within 0-100 (the counters do not wrap).
  const std::string longText(3000, 'x');
  EXPECT_EQ(TextSimilarity(longText, longText), 100);
}

// The suffix-automaton count equals the literal count of every substring pair on random
// texts (Latin and Cyrillic letters in both cases).
TEST(TextSimilarity, AgreesWithTheLiteralCount) {
  const std::vector<std::string> letters = {"a", "B", "b", "я", "Я", "ж", " "};
  std::mt19937 random(8);
  const auto randomWord = [&](int maxLength) {
    std::vector<std::string> word;
    for (int i = static_cast<int>(random() % (maxLength + 1)); i > 0; --i) {
      word.push_back(LowerCase(letters[random() % letters.size()]));
    }
    return word;
  };
  const auto join = [](const std::vector<std::string>& word) {
    std::string text;
    for (const std::string& letter : word) text += letter;
    return text;
  };
  for (int i = 0; i < 3000; ++i) {
    const std::vector<std::string> a = randomWord(12);
    const std::vector<std::string> b = randomWord(12);
    std::uint64_t tried = 0, found = 0;
    for (int pass = 0; pass < 2; ++pass) {
      const auto& x = pass == 0 ? a : b;
      const auto& y = pass == 0 ? b : a;
      for (std::size_t length = 1; length <= x.size(); ++length) {
        for (std::size_t i0 = 0; i0 + length <= x.size(); ++i0) {
          ++tried;
          const std::vector<std::string> piece(x.begin() + i0, x.begin() + i0 + length);
          for (std::size_t j0 = 0; j0 + length <= y.size(); ++j0) {
            if (std::equal(piece.begin(), piece.end(), y.begin() + j0)) {
              ++found;
              break;
            }
          }
        }
      }
    }
    const int expected = tried == 0 || a.empty() || b.empty() ? 0 : int(found * 100 / tried);
    ASSERT_EQ(TextSimilarity(join(a), UpperCase(join(b))), expected) << join(a) << " / " << join(b);
  }
}

// ---- Replacing and escaping ----

// Repeated replacement from the start, with the termination rules.
TEST(ReplaceText, RestartsFromTheBeginning) {
  struct Case {
    const char* text;
    const char* search;
    const char* replacement;
    bool firstOnly;
    const char* expected;
  } cases[] = {
      {"aaaa", "aa", "a", false, "a"},
      {"a+b+c", "+", "++", false, "a++b+c"},
      {"a+b+c", "+", "-", true, "a-b+c"},
      {"a+b+c", "+", "-", false, "a-b-c"},
      {"abc", "", "x", false, "abc"},
      {"a    b", "  ", " ", false, "a b"},
      {"&amp;amp;lt;", "&amp;", "&", false, "&lt;"},
      {"xyz", "q", "r", false, "xyz"},
      {"aab", "ab", "", false, "a"},
      {"aabb", "ab", "", false, ""},
      {"abab", "ab", "xyz", false, "xyzxyz"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceText(c.text, c.search, c.replacement, c.firstOnly), c.expected) << c.text;
  }
}

// The one-pass replacement equals the literal restart loop on many random inputs.
TEST(ReplaceText, AgreesWithTheRestartLoop) {
  std::mt19937 random(4242);
  for (int i = 0; i < 60000; ++i) {
    const std::string text = RandomText(random, "abc", 14);
    const std::string search = RandomText(random, "abc", 4, 1);
    const std::string replacement = RandomText(random, "abc", 4);
    const bool firstOnly = random() % 5 == 0;
    ASSERT_EQ(ReplaceText(text, search, replacement, firstOnly),
              NaiveReplaceText(text, search, replacement, firstOnly))
        << text << " / " << search << " / " << replacement;
  }
}

// Long cascades over a two-letter alphabet (replacements re-read many times) also agree.
TEST(ReplaceText, AgreesWithTheRestartLoopOnLongCascades) {
  std::mt19937 random(31337);
  for (int i = 0; i < 20000; ++i) {
    const std::string text = RandomText(random, "ab", 60);
    const std::string search = RandomText(random, "ab", 7, 2);
    const std::string replacement = RandomText(random, "ab", static_cast<int>(search.size()) - 1);
    ASSERT_EQ(ReplaceText(text, search, replacement),
              NaiveReplaceText(text, search, replacement, false))
        << text << " / " << search << " / " << replacement;
  }
  // A long search text whose replacement is rebuilt after every byte of a long text.
  const std::string text(200000, 'a');
  EXPECT_EQ(ReplaceText(text, std::string(1000, 'a'), std::string(999, 'a')),
            std::string(999, 'a'));
}

// A replacement at least as long as the search text is not searched again, so a rule that
// would never end (or grow without bound) ends after one pass.
TEST(ReplaceText, GrowingReplacementEndsAfterOnePass) {
  EXPECT_EQ(ReplaceText("aab", "ab", "bba"), "abba");
  EXPECT_EQ(ReplaceText("aab", "ab", "ba"), "aba");
}

// Characters and pairs, including the single-byte shortcut and odd lists.
TEST(ReplacePairs, AppliesPairsInOrder) {
  EXPECT_EQ(ReplaceChar("a.b.c", '.', '-'), "a-b-c");
  EXPECT_EQ(ReplaceChar("a.b.c", '.', '-', true), "a-b.c");
  EXPECT_EQ(ReplacePairs("abc", {"a", "b", "b", "c"}), "ccc");
  EXPECT_EQ(ReplacePairs("abc", {"a", "b", "c"}), "abc");
  EXPECT_EQ(ReplacePairs("abc", {"", "x", "bc", "X"}), "aX");
  EXPECT_EQ(ReplacePairs("abc", {}), "abc");
}

// The view form of ReplacePairs gives the list form's result, also where its shortcuts apply
// (pairs that do not occur, one occurrence at the start, single bytes) and where a replacement
// forms the search text again.
TEST(ReplacePairs, ViewFormAgreesWithTheListForm) {
  struct Case {
    std::string text;
    std::string search, replacement;
    std::string expected;
  };
  const Case cases[] = {
      {"abc", "x", "y", "abc"},
      {"#EXTM3U tvg=1", "#EXTM3U", "", " tvg=1"},
      {"aaaa", "aa", "a", "a"},
      {"  a  b", "  ", " ", " a b"},
      {"abc", "ab", "aab", "aabc"},
      {"ab ab", "ab", "b", "b b"},
      {"a\tb\t", "\t", " ", "a b "},
      {"abc", "", "x", "abc"},
      {"", "a", "b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.search);
    EXPECT_EQ(ReplacePairs(c.text, {{c.search, c.replacement}}), c.expected);
    EXPECT_EQ(ReplacePairs(c.text, std::vector<std::string>{c.search, c.replacement}), c.expected);
  }
  // Pairs apply in order, each over the text the ones before it left.
  EXPECT_EQ(ReplacePairs("abc", {{"a", "b"}, {"b", "c"}}), "ccc");
  EXPECT_EQ(ReplacePairs("x\t\t y", {{"\t", " "}, {"  ", " "}}), "x y");
}

// Ampersands are doubled, also in place of the internal token.
TEST(DoubleAmpersands, DoublesEveryAmpersand) {
  EXPECT_EQ(DoubleAmpersands("R&B & Co"), "R&&B && Co");
  EXPECT_EQ(DoubleAmpersands("x$amp;$y"), "x&&y");
  EXPECT_EQ(DoubleAmpersands("&&"), "&&&&");
}

// Address encoding: unreserved bytes copied, blank as '+' or "%20", others as %XX.
TEST(UrlEncode, EncodesBytes) {
  EXPECT_EQ(UrlEncode("a b+c/d"), "a+b%2Bc%2Fd");
  EXPECT_EQ(UrlEncode("a b+c/d", true), "a%20b%2Bc%2Fd");
  EXPECT_EQ(UrlEncode("Az09_*-.~"), "Az09_*-.%7E");
  EXPECT_EQ(UrlEncode("я"), "%D1%8F");
  EXPECT_EQ(UrlEncode(""), "");
}

// Address decoding, including a '%' cut short at the end.
TEST(UrlDecode, DecodesEscapes) {
  EXPECT_EQ(UrlDecode("a+b%2Bc%2fd"), "a b+c/d");
  EXPECT_EQ(UrlDecode("%D1%8F"), "я");
  EXPECT_EQ(UrlDecode("50%"), "50%");
  EXPECT_EQ(UrlDecode("50%4"), "50%");
  EXPECT_EQ(UrlDecode("%41%"), "A%");
  for (const std::string text : {"Hello world/?&=+", "Первый канал", "a%b"}) {
    EXPECT_EQ(UrlDecode(UrlEncode(text)), text);
    EXPECT_EQ(UrlDecode(UrlEncode(text, true)), text);
  }
}

// File names lose the nine characters that file systems reject; INI keys are escaped.
TEST(Escaping, FileNamesAndIniKeys) {
  EXPECT_EQ(SafeFileName("a\\b/c:d*e?f\"g<h>i|j"), "a_b_c_d_e_f_g_h_i_j");
  EXPECT_EQ(EscapeIniKey(""), "$empty");
  EXPECT_EQ(EscapeIniKey("a=b|c"), "a%3Db%7Cc");
  EXPECT_EQ(EscapeIniKey("plain"), "plain");
}

// Shortening counts characters, never splits a sequence, and appends the ellipsis.
TEST(ShortenText, CutsWholeCharacters) {
  EXPECT_EQ(ShortenText("Новости дня", 7), "Новости…");
  EXPECT_EQ(ShortenText("short", 5), "short");
  EXPECT_EQ(ShortenText("short", 10), "short");
  EXPECT_EQ(ShortenText("abcdef", 3), "abc…");
  EXPECT_EQ(ShortenText("abc", 0), "…");
  EXPECT_EQ(ShortenText("", 0), "");
}

// The first characters are cut whole, without an ellipsis; a shorter text stays as it is.
TEST(FirstUtf8Chars, CutsWholeCharacters) {
  EXPECT_EQ(FirstUtf8Chars("Новости дня", 7), "Новости");
  EXPECT_EQ(FirstUtf8Chars("€uro", 1), "€");
  EXPECT_EQ(FirstUtf8Chars("short", 10), "short");
  EXPECT_EQ(FirstUtf8Chars("abc", 0), "");
  EXPECT_EQ(FirstUtf8Chars("", 3), "");
}

// Only the first character changes case.
TEST(CapitalizeFirst, UpperCasesTheFirstCharacter) {
  EXPECT_EQ(CapitalizeFirst("понедельник"), "Понедельник");
  EXPECT_EQ(CapitalizeFirst("ёлка"), "Ёлка");
  EXPECT_EQ(CapitalizeFirst("abc def"), "Abc def");
  EXPECT_EQ(CapitalizeFirst(""), "");
  EXPECT_EQ(CapitalizeFirst("1a"), "1a");
}

// Only the six listed entities are decoded, in order.
TEST(DecodeXmlEntities, DecodesTheListedEntities) {
  EXPECT_EQ(DecodeXmlEntities("a &amp; b &quot;c&quot; &apos;d&#39; &lt;e&gt;"),
            "a & b \"c\" 'd' <e>");
  EXPECT_EQ(DecodeXmlEntities("&amp;lt;"), "<");
  EXPECT_EQ(DecodeXmlEntities("&nbsp;&#65;"), "&nbsp;&#65;");
}

// The host of an address, with and without its port.
TEST(HostFromUrl, TakesTheHostPart) {
  EXPECT_EQ(HostFromUrl("http://example.com:8080/path"), "example.com:8080");
  EXPECT_EQ(HostFromUrl("http://example.com:8080/path", true), "example.com");
  EXPECT_EQ(HostFromUrl("example.com/x"), "example.com");
  EXPECT_EQ(HostFromUrl("udp://@239.0.0.1:1234", true), "@239.0.0.1");
  EXPECT_EQ(HostFromUrl(""), "");
}

// Trimming removes blanks and control characters, not UTF-8 letters.
TEST(Trim, RemovesBlanks) {
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("  a "), "a ");
  EXPECT_EQ(TrimRight("  a "), "  a");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("я"), "я");
  const std::string text = " \x01 a b \r\n";
  const std::string_view view = TrimView(text);
  EXPECT_EQ(view, "a b");
  EXPECT_EQ(view.data(), text.data() + 3);  // a view into the text, not a copy
  EXPECT_EQ(TrimView(" \t "), "");
}

// The helpers that loop finish promptly on a 20 MB line of blanks.
TEST(TextHelpers, FinishOnAHugeLineOfBlanks) {
  const std::string blanks(20 * 1024 * 1024, ' ');
  EXPECT_EQ(ReplaceText(blanks, "  ", " "), " ");
  EXPECT_EQ(ReplaceText(blanks, " ", "").size(), 0u);
  EXPECT_TRUE(WildcardMatch(blanks, "* ? *"));
  EXPECT_FALSE(WildcardMatch(blanks, "*  x*"));
  EXPECT_FALSE(WildcardMatch(blanks, "* ?x? *"));
  EXPECT_EQ(TextBetween(blanks, " ", " ", kKeepInside), "");
  // Every four blanks form one span: lead, rest, and the end marker of two blanks.
  EXPECT_EQ(TextBetween(blanks, " * ", "  ", "-"), std::string(blanks.size() / 4, '-'));
  EXPECT_EQ(TextBetween(blanks, "x", "y"), blanks);
  EXPECT_EQ(TagAttribute(blanks, "id"), "");
  EXPECT_EQ(GetField(blanks, '|', 3), "");
  EXPECT_EQ(Trim(blanks), "");
  EXPECT_EQ(ShortenText(blanks, 10), std::string(10, ' ') + "…");
  const std::string nested = std::string(1 << 20, '<') + "x" + std::string(1 << 20, '>');
  EXPECT_EQ(TextBetween(nested, "<", ">", kKeepInside), "x");
}

// Percent escapes with two hexadecimal digits are decoded; '+' and broken escapes stay.
TEST(PercentDecode, DecodesOnlyWholeEscapes) {
  EXPECT_EQ(PercentDecode("a%20b%2Fc"), "a b/c");
  EXPECT_EQ(PercentDecode("a+b"), "a+b");
  EXPECT_EQ(PercentDecode("100%"), "100%");
  EXPECT_EQ(PercentDecode("%4"), "%4");
  EXPECT_EQ(PercentDecode("%zz%41"), "%zzA");
  EXPECT_EQ(PercentDecode("%D0%81"), "Ё");
  EXPECT_EQ(PercentDecode(""), "");
}

// TrimChars removes exactly the given bytes from both ends.
TEST(TrimChars, RemovesTheGivenBytes) {
  EXPECT_EQ(TrimChars(" \t\r\n value \v\f", kAsciiWhitespace), "value");
  EXPECT_EQ(TrimChars("\x01 value \x01", kAsciiWhitespace), "\x01 value \x01");
  EXPECT_EQ(TrimChars(" \t 12 \t", " \t"), "12");
  EXPECT_EQ(TrimChars("\n12\n", " \t"), "\n12\n");
  EXPECT_EQ(TrimChars(" \t ", " \t"), "");
  EXPECT_EQ(TrimChars("", " "), "");
}

// The byte classes of the trimming functions and of the C locale's isspace, whatever the
// process's locale.
TEST(ByteClasses, BlankAndAsciiWhitespace) {
  for (int byte = 0; byte < 256; ++byte) {
    const char c = static_cast<char>(byte);
    SCOPED_TRACE(byte);
    EXPECT_EQ(IsBlank(c), byte <= ' ');
    EXPECT_EQ(IsAsciiWhitespace(c), byte == ' ' || (byte >= '\t' && byte <= '\r'));
  }
}

// One pass over the text: replacements are not searched again, unlike ReplaceText.
TEST(ReplaceEachOccurrence, ReplacesInOnePass) {
  EXPECT_EQ(ReplaceEachOccurrence("a///b", "//", "/"), "a//b");
  EXPECT_EQ(ReplaceText("a///b", "//", "/"), "a/b");
  EXPECT_EQ(ReplaceEachOccurrence("&amp;amp;", "&amp;", "&"), "&amp;");
  EXPECT_EQ(ReplaceEachOccurrence("a b c", " ", "%20"), "a%20b%20c");
  EXPECT_EQ(ReplaceEachOccurrence("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceEachOccurrence("", "a", "b"), "");
  EXPECT_EQ(ReplaceEachOccurrence("aaa", "a", "aa"), "aaaaaa");
}

}  // namespace
}  // namespace kvelo
