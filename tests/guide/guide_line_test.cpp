/*
 * Runs the guide line parser over sample lines and checks both of its outputs: the programme it
 * returns, if there is one, and the current date it leaves in the reader state. A date line only
 * changes the state, and later lines that give just a clock time take their day from it, so the
 * order of lines matters wherever tests share one state. Zone conversion is tested with an offset
 * passed by the caller and with the zone of the process. The rest covers the helpers: midnight
 * roll-over, month names, the fixed-width pattern matcher, compared with the general wildcard one
 * on random text, and the date picture reader.
 */
#include "guide/guide_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>

#include "guide_test_util.h"
#include "util/text.h"

namespace kvelo {
namespace {

using test::At;
using test::ScopedTimeZone;

struct LineCase {
  const char* line;
  const char* currentDate;  // before the line
  // Hours east of UTC, passed to the parser in place of the process's zone.
  int localZone;
  // When false the parser must return nothing, and start and title are not compared.
  bool programme;
  DateTime start;
  const char* title;
  const char* dateAfter;
};

// Every row of the dialect table, with the zone rules of rows 1 and 2.
TEST(ParseGuideLine, DialectRows) {
  // DateTime counts days, so hours are added as fractions of 24.
  const DateTime d = At(2010, 1, 7);
  // A zone in the line moves the start to local time: 06:00 +0300 is 03:00 UTC, which with
  // localZone 2 gives 05:00. A line without a zone keeps its own clock time, even with localZone
  // 5. "+03" does not count as a zone and stays in the title. A date and time with no title is
  // neither a programme nor a date line, so it leaves the date empty.
  const LineCase cases[] = {
      {"20100107060000 +0300 News", "", 3, true, d + 6 / 24.0, "News", ""},
      {"20100107060000 +0300 News", "", 2, true, d + 5 / 24.0, "News", ""},
      {"20100107060000 -0330 News", "", 0, true, d + 9.5 / 24.0, "News", ""},
      {"20100107060000 +0530 News", "", 0, true, d + 0.5 / 24.0, "News", ""},
      {"20100107060000 +3 News", "", 0, true, d + 3 / 24.0, "News", ""},
      {"20100107060000 +03 News", "", 3, true, d + 6 / 24.0, "+03 News", ""},
      {"20100107060000 News", "", 5, true, d + 6 / 24.0, "News", ""},
      {"20100107060000 x300 News", "", 0, true, d + 6 / 24.0, "x300 News", ""},
      {"2010-01-07 06:00 News", "", 0, true, d + 6 / 24.0, "News", ""},
      {"2010-01-07 06:00:30 News", "", 0, true, d + 6 / 24.0, "News", ""},
      {"06:00 07:00 - News", "2010-01-07", 0, true, d + 6 / 24.0, "News", "2010-01-07"},
      {"06:00 News", "2010-01-07", 0, true, d + 6 / 24.0, "News", "2010-01-07"},
      {"06.00 News", "2010-01-07", 0, true, d + 6 / 24.0, "News", "2010-01-07"},
      {"6:00 News", "2010-01-07", 0, true, d + 6 / 24.0, "News", "2010-01-07"},
      {"6.00 News", "2010-01-07", 0, true, d + 6 / 24.0, "News", "2010-01-07"},
      {"06:00 News", "", 0, false, 0, "", ""},
      {"25:00 News", "2010-01-07", 0, false, 0, "", "2010-01-07"},
      {"20100231060000 +0300 News", "", 0, false, 0, "", ""},
      {"#PROGRAMDATE: 2010-01-07", "", 0, false, 0, "", "2010-01-07"},
      {"2010-01-08", "2010-01-07", 0, false, 0, "", "2010-01-08"},
      {"08-01-2010", "", 0, false, 0, "", "2010-01-08"},
      {"08.01.2010", "", 0, false, 0, "", "2010-01-08"},
      {"31.02.2010", "2010-01-07", 0, false, 0, "", "2010-01-07"},
      {"something else", "2010-01-07", 0, false, 0, "", "2010-01-07"},
      {"2010-01-07 06:00", "", 0, false, 0, "", ""},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    // A fresh state for each row keeps one row's date from reaching the next.
    GuideReaderState state;
    state.currentDate = c.currentDate;
    const auto result = ParseGuideLine(c.line, state, c.localZone);
    ASSERT_EQ(result.has_value(), c.programme);
    if (result) {
      // The tolerance is in days, about a tenth of a millisecond, so the row with 06:00:30 proves
      // that the seconds are dropped.
      EXPECT_NEAR(result->start, c.start, 1e-9);
      EXPECT_EQ(result->title, c.title);
    }
    // Checked for rejected lines too: 31.02.2010 must leave the earlier date in place.
    EXPECT_EQ(state.currentDate, c.dateAfter);
  }
}

// Rows 1 and 2 give the local time that the process's zone shows at that moment: the offset
// of the programme's own date on both sides of a daylight-saving change, and half-hour zones
// to the minute.
TEST(ParseGuideLine, ProcessTimeZones) {
  // For example, 12:00 -5 is 17:00 UTC, which New York shows as 13:00 in July (-4) and as 12:00 in
  // December (-5).
  const struct {
    const char* tz;
    const char* line;
    DateTime local;
  } cases[] = {
      {"UTC0", "20100707060000 +0300 News", At(2010, 7, 7, 3)},
      {"UTC0", "20100707060000 -5 News", At(2010, 7, 7, 11)},
      {"Europe/Moscow", "20260707060000 +0000 News", At(2026, 7, 7, 9)},
      {"Europe/Moscow", "20260107060000 +0300 News", At(2026, 1, 7, 6)},
      {"Asia/Kolkata", "20100107060000 +0530 News", At(2010, 1, 7, 6)},
      {"Asia/Kolkata", "20100107060000 +0300 News", At(2010, 1, 7, 8, 30)},
      {"Asia/Kolkata", "20100107060000 +3 News", At(2010, 1, 7, 8, 30)},
      // New York leaves summer time on 1 November 2026 at 06:00 UTC, and enters it on
      // 8 March 2026 at 07:00 UTC.
      {"America/New_York", "20261031120000 +0000 News", At(2026, 10, 31, 8)},
      {"America/New_York", "20261101070000 +0000 News", At(2026, 11, 1, 2)},
      {"America/New_York", "20261101053000 +0000 News", At(2026, 11, 1, 1, 30)},
      {"America/New_York", "20260308063000 +0000 News", At(2026, 3, 8, 1, 30)},
      {"America/New_York", "20260308080000 +0100 News", At(2026, 3, 8, 3)},
      {"America/New_York", "20260701120000 -5 News", At(2026, 7, 1, 13)},
      {"America/New_York", "20261201120000 -5 News", At(2026, 12, 1, 12)},
      {"America/St_Johns", "20260107120000 +0000 News", At(2026, 1, 7, 8, 30)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tz) + " " + c.line);
    ScopedTimeZone zone(c.tz);
    GuideReaderState state;
    // Without the third argument the offset comes from the process's zone, so the zone above must
    // be set before this call.
    const auto r = ParseGuideLine(c.line, state);
    ASSERT_TRUE(r.has_value());
    EXPECT_NEAR(r->start, c.local, 1e-9);
    EXPECT_EQ(r->title, "News");
  }
  // One reader over a guide that crosses the change keeps every line right.
  ScopedTimeZone zone("America/New_York");
  // The state is shared by all 48 lines, so an offset carried over from before the change would
  // show up as a wrong start.
  GuideReaderState state;
  for (int hour = 0; hour < 48; ++hour) {
    const DateTime utc = At(2026, 10, 31, 12) + hour / 24.0;
    // The picture ends at the minutes; the literal 00 supplies the seconds.
    const std::string line = FormatDate("yyyyMMddHHmm", utc) + "00 +0000 T";
    const auto r = ParseGuideLine(line, state);
    ASSERT_TRUE(r.has_value()) << line;
    // The change falls at hour 18 of the loop. 05:00 UTC gives 01:00 at -4, and 06:00 UTC gives
    // 01:00 again at -5, so local starts repeat here.
    const DateTime expected = utc + (utc < At(2026, 11, 1, 6) ? -4 : -5) / 24.0;
    ASSERT_NEAR(r->start, expected, 1e-9) << line;
  }
}

// A start earlier than the previous one moves to the next day, once per line.
TEST(ParseGuideLine, RollOverAtMidnight) {
  GuideReaderState state;
  // Lines with only a clock time are no programmes until a date is known.
  state.currentDate = "2010-01-07";
  std::vector<DateTime> starts;
  for (const char* line : {"23:00 A", "00:30 B", "01:00 C"}) {
    auto r = ParseGuideLine(line, state, 0);
    // Must be called in line order, since each start is compared with the one before. 00:30 is
    // earlier than 23:00 and moves to 8 January; 01:00 must then land on the 8th as well, not the
    // 9th.
    ASSERT_TRUE(r);
    starts.push_back(RollOverStart(state, r->start));
  }
  EXPECT_NEAR(starts[0], At(2010, 1, 7, 23), 1e-9);
  EXPECT_NEAR(starts[1], At(2010, 1, 8, 0, 30), 1e-9);
  EXPECT_NEAR(starts[2], At(2010, 1, 8, 1), 1e-9);
}

// Month-name date lines set the date of the current year; the day needs two digits.
TEST(ParseGuideLine, MonthNameDates) {
  SetDateLanguage(DateLanguage::kRussian);
  // These lines name no year, so the expected dates take it from the clock.
  const std::string year = FormatDate("yyyy", LocalNow());
  GuideReaderState state;
  EXPECT_FALSE(ParseGuideLine("Понедельник, 07 января. Первый канал", state, 0));
  EXPECT_EQ(state.currentDate, year + "-01-07");
  // Cleared first, because a wrongly accepted "7 января" would give the same date as the line
  // above and go unnoticed.
  state.currentDate.clear();
  ParseGuideLine("Понедельник, 7 января. Первый канал", state, 0);
  EXPECT_EQ(state.currentDate, "");
  ParseGuideLine("Пн. 15 марта. Канал", state, 0);
  EXPECT_EQ(state.currentDate, year + "-03-15");
  ParseGuideLine("Пн, 15 мартобря. Канал", state, 0);
  EXPECT_EQ(state.currentDate, year + "-03-15");
  EXPECT_TRUE(IsMonthName("Январь"));
  EXPECT_TRUE(IsMonthName("ДЕКАБРЯ"));
  EXPECT_FALSE(IsMonthName(""));
  // Both grammatical forms give the same number, and 0 means that the word is no month.
  EXPECT_EQ(MonthFromName("мая"), 5);
  EXPECT_EQ(MonthFromName("май"), 5);
  EXPECT_EQ(MonthFromName("maybe"), 0);
}

// The fixed-width pattern test answers as WildcardMatch does for every pattern of the table.
TEST(ParseGuideLine, FixedPatternsMatchLikeWildcards) {
  // The backslashes only prevent trigraphs; each \? is a plain question mark in the string.
  const std::vector<std::string> patterns = {"20?\?\?\?\?\?\?\?\?\?\?\? ?\?\?\?\? *",
                                             "20?\?\?\?\?\?\?\?\?\?\?\? ?\? *",
                                             "20?\?\?\?\?\?\?\?\?\?\?\? *",
                                             "20?\?-?\?-?\? ?\?:?\? *",
                                             "20?\?-?\?-?\? ?\?:?\?:?\? *",
                                             "?\?:?\? ?\?:?\? ? *",
                                             "?\?:?\? *",
                                             "?\?.?\? *",
                                             "?:?\? *",
                                             "?.?\? *",
                                             "#PROGRAMDATE: 20?\?-?\?-?\?",
                                             "20?\?-?\?-?\?",
                                             "?\?-?\?-20?\?",
                                             "?\?.?\?.20?\?"};
  // Built from the patterns' own literals plus near misses: the keyword in lower case, a two-byte
  // UTF-8 letter, and * and ? as ordinary text in the line.
  const std::vector<std::string> parts = {"2", "0", "1", " ",           ":",
                                          ".", "-", "#", "PROGRAMDATE", "programdate",
                                          "Ж", "a", "+", "*",           "?"};
  // The fixed seed makes every run test the same lines.
  std::mt19937 rng(5);
  for (int round = 0; round < 30000; ++round) {
    std::string line;
    const int n = static_cast<int>(rng() % 30);
    for (int i = 0; i < n; ++i) line += parts[rng() % parts.size()];
    // Random pieces seldom start with 20, so every third line is given that prefix to get further
    // into the patterns that need it.
    if (round % 3 == 0) line = "20" + line;
    for (const std::string& pattern : patterns) {
      ASSERT_EQ(FixedPatternMatch(line, pattern), WildcardMatch(line, pattern))
          << line << " / " << pattern;
    }
  }
}

// The picture reader takes digits one by one and rejects impossible dates.
TEST(ParseDate, Pictures) {
  EXPECT_NEAR(ParseDate("yyyyMMddHHmm", "201001070630"), At(2010, 1, 7, 6, 30), 1e-9);
  EXPECT_NEAR(ParseDate("dd-MM-yyyy", "07-01-2010"), At(2010, 1, 7), 1e-9);
  EXPECT_NEAR(ParseDate("yyyy-MM-dd HH.mm", "2010-01-07 06.05"), At(2010, 1, 7, 6, 5), 1e-9);
  // 0 is the answer for an impossible date: 31 February does not run on into March, nor 24:00 into
  // the next day.
  EXPECT_EQ(ParseDate("dd-MM-yyyy", "31-02-2010"), 0);
  EXPECT_EQ(ParseDate("yyyy-MM-dd HH:mm", "2010-13-01 00:00"), 0);
  EXPECT_EQ(ParseDate("yyyy-MM-dd HH:mm", "2010-01-01 24:00"), 0);
}

}  // namespace
}  // namespace kvelo
