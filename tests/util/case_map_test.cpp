#include "util/case_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kvelo {
namespace {

// Latin and the whole Cyrillic block U+0400-U+045F change case; other bytes stay.
TEST(CaseMap, MapsLatinAndCyrillic) {
  EXPECT_EQ(LowerCase("ABC xyz АБВ ЁЖЯ Ђ Ґ"), "abc xyz абв ёжя ђ ґ");
  EXPECT_EQ(UpperCase("abc xyz абв ёжя ђ ґ"), "ABC XYZ АБВ ЁЖЯ Ђ Ґ");
  EXPECT_EQ(LowerCase("Ünïcode €"), "Ünïcode €");  // outside the mapped scripts
  const std::string broken("\xD0\x41\xFF", 3);     // a lead byte without continuation
  EXPECT_EQ(LowerCase(broken), std::string("\xD0\x61\xFF", 3));
  for (char32_t c = 0x0400; c <= 0x042F; ++c) {
    EXPECT_EQ(UpperChar(LowerChar(c)), c);
    EXPECT_NE(LowerChar(c), c);
  }
}

// ASCII lower-casing changes A-Z only and keeps every other byte, Cyrillic and broken
// sequences included.
TEST(CaseMap, AsciiLowerCaseKeepsEveryOtherByte) {
  EXPECT_EQ(AsciiLowerCase("HTTP://Host.EXAMPLE/Path?Q=1"), "http://host.example/path?q=1");
  EXPECT_EQ(AsciiLowerCase("АБВ Ünï"), "АБВ Ünï");
  const std::string bytes("\xC0\xD0Z\xFF", 4);
  EXPECT_EQ(AsciiLowerCase(bytes), std::string("\xC0\xD0z\xFF", 4));
  EXPECT_EQ(AsciiLowerCase(""), "");
}

// Case-insensitive equality, search and ordering.
TEST(CaseMap, ComparesIgnoringCase) {
  EXPECT_TRUE(EqualsNoCase("Первый КАНАЛ", "первый канал"));
  EXPECT_FALSE(EqualsNoCase("Первый", "Первая"));
  EXPECT_EQ(FindNoCase("Hello МИР мир", "мир"), 6u);
  EXPECT_EQ(FindNoCase("Hello МИР мир", "мир", 7), 13u);
  EXPECT_EQ(FindNoCase("abc", "x"), std::string::npos);
  EXPECT_EQ(FindNoCase("abc", "", 1), 1u);
  EXPECT_EQ(FindNoCase("abc", "a", 4), std::string::npos);
  EXPECT_LT(CompareNoCase("apple", "Banana"), 0);
  EXPECT_EQ(CompareNoCase("ЁЛКА", "ёлка"), 0);
  EXPECT_GT(CompareNoCase("b", "A"), 0);
  EXPECT_LT(CompareNoCase("ab", "abc"), 0);
  std::vector<std::string> names = {"Жара", "ёж", "Есть", "ЗИМА", "Russia", "абв"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
  EXPECT_EQ(names, (std::vector<std::string>{"Russia", "абв", "Есть", "ёж", "Жара", "ЗИМА"}));
}

// The ASCII-only helpers fold A-Z alone (every other byte kept, nothing copied for the
// comparison), and a case-insensitive prefix test agrees with EqualsNoCase on the prefix.
TEST(CaseMap, AsciiHelpersAndPrefixes) {
  EXPECT_EQ(AsciiUpperCase("abc-XYZ_ё1"), "ABC-XYZ_ё1");
  EXPECT_EQ(AsciiLowerChar('Q'), 'q');
  EXPECT_EQ(AsciiLowerChar('['), '[');
  EXPECT_EQ(AsciiUpperChar('q'), 'Q');
  EXPECT_EQ(AsciiUpperChar('{'), '{');
  EXPECT_TRUE(EqualsAsciiNoCase("Display-Name", "display-NAME"));
  EXPECT_FALSE(EqualsAsciiNoCase("Ёлка", "ёлка"));  // Cyrillic is not folded here
  EXPECT_FALSE(EqualsAsciiNoCase("ab", "abc"));
  struct Case {
    const char* text;
    const char* prefix;
    bool starts;
  };
  const Case cases[] = {
      {"#EXTINF:-1,One", "#extinf", true},
      {"HTTP://host", "http://", true},
      {"http:", "http://", false},
      {"Ёлка и шар", "ёЛКА", true},
      {"ёлка", "ЁЛКИ", false},
      {"anything", "", true},
      {"", "x", false},
      {"\xD0", "\xD0\x90", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartsWithNoCase(c.text, c.prefix), c.starts) << c.text << " / " << c.prefix;
    const std::string_view text = c.text;
    const std::string_view prefix = c.prefix;
    EXPECT_EQ(StartsWithNoCase(text, prefix),
              text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix));
  }
}

}  // namespace
}  // namespace kvelo
