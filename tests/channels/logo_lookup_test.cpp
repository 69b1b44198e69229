#include "channels/logo_lookup.h"

#include <gtest/gtest.h>

#include "util/text.h"

namespace kvelo {
namespace {

LogoNames SampleNames() {
  LogoNames names;
  int picture = 0;
  for (const char* name : {"-TV", "-Radio", "-Media", "-Url", "Первый канал", "Спорт", "Discovery",
                           "Россия", "Euronews", "ТНТ"})
    names.Add(name, picture++);
  return names;
}

// The look-up tries the field, the title, the "*(*)" rule and each suffix, then "-TV".
TEST(LogoLookupTest, ResolutionRules) {
  LogoNames names = SampleNames();
  struct Case {
    const char* field;
    const char* title;
    bool rich;
    int picture;
  } cases[] = {
      {"", "Первый канал HD", true, 4},    // " HD" dropped
      {"", "Спорт (резерв)", true, 5},     // the part before "(" trimmed
      {"", "DISCOVERY channel", true, 6},  // " Channel", any case
      {"", "Россия ТВ", false, 7},         // " ТВ"
      {"", "РоссияТВ", false, 7},          // "ТВ" without a blank
      {"", "ТНТ-TV", false, 9},            // "-TV"
      {"Euronews", "Something else", false, 8},
      {"auto", "спорт", false, 5},     // "auto" and any case: by title
      {"Missing", "Спорт", false, 5},  // a field that is not found falls back to the title
      {"", "Unknown", true, 0},        // rich rows end at the generic entry
      {"", "Unknown", false, -1},
      {"", "Россия HD TV", false, -1},  // one suffix at a time, not two
      {"-Url", "Site", false, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResolveLogoPicture(names, c.field, c.title, c.rich), c.picture)
        << c.field << " / " << c.title;
}

// The mixed spellings of "ТВ" find the Cyrillic name.
TEST(LogoLookupTest, MixedLatinAndCyrillicTv) {
  LogoNames names;
  names.Add("Мир ТВ", 1);
  EXPECT_EQ(LogoTitle("Мир TВ"), "Мир ТВ");  // Latin T, Cyrillic В
  EXPECT_EQ(LogoTitle("Мир ТB"), "Мир ТВ");  // Cyrillic Т, Latin B
  EXPECT_EQ(ResolveLogoPicture(names, "", "Мир TВ", false), 1);
}

// A picture address gets the encoded lower-case title and the guide id.
TEST(LogoLookupTest, AddressTemplates) {
  EXPECT_TRUE(IsLogoAddress("HTTPS://logos.example/x.png"));
  EXPECT_FALSE(IsLogoAddress("Первый канал"));
  EXPECT_FALSE(IsLogoAddress("ftp://logos.example/x.png"));
  EXPECT_EQ(LogoAddress("http://l.example/%name%.png?id=%tvg%", "Первый Канал", "1tv"),
            "http://l.example/" + UrlEncode("первый канал") + ".png?id=1tv");
}

}  // namespace
}  // namespace kvelo
