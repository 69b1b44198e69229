#include "util/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

namespace kvelo {
namespace {

// Sets TZ for the lifetime of the object and restores the previous value.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* old = std::getenv("TZ");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (hadOld_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

// Restores the date language after a test changes it.
class ScopedDateLanguage {
 public:
  explicit ScopedDateLanguage(DateLanguage language) : old_(CurrentDateLanguage()) {
    SetDateLanguage(language);
  }
  ~ScopedDateLanguage() { SetDateLanguage(old_); }

 private:
  DateLanguage old_;
};

// The C library's offset of the zone at an instant, for comparison.
int LibcOffset(const char* zone, std::int64_t t) {
  ScopedTimeZone tz(zone);
  const std::time_t time = static_cast<std::time_t>(t);
  std::tm tm{};
  localtime_r(&time, &tm);
  return static_cast<int>(tm.tm_gmtoff);
}

// Day numbers are anchored at 0001-01-01 = 1 and 1970-01-01 = 719163.
TEST(DateTime, DayNumbersHaveTheFixedAnchors) {
  EXPECT_EQ(EncodeDate(1, 1, 1), 1.0);
  EXPECT_EQ(EncodeDate(1970, 1, 1), 719163.0);
  EXPECT_EQ(EncodeDate(9999, 12, 31), 3652059.0);
  EXPECT_EQ(EncodeDate(2000, 3, 1) - EncodeDate(2000, 2, 28), 2.0);  // 2000 is a leap year
  EXPECT_EQ(EncodeDate(1900, 3, 1) - EncodeDate(1900, 2, 28), 1.0);  // 1900 is not
  EXPECT_DOUBLE_EQ(*TryEncodeDateTime(1970, 1, 1, 12, 0, 0, 0), 719163.5);
}

// Every day from 0001-01-01 to 9999-12-31 encodes to the next day number and decodes back.
TEST(DateTime, EveryDayRoundTrips) {
  double expected = 1.0;
  int checked = 0;
  for (int year = 1; year <= 9999; ++year) {
    for (int month = 1; month <= 12; ++month) {
      for (int day = 1; day <= DaysInMonth(year, month); ++day) {
        const DateTime value = EncodeDate(year, month, day);
        ASSERT_EQ(value, expected) << year << "-" << month << "-" << day;
        const DateTimeParts p = DecodeDateTime(value + 0.75);
        ASSERT_TRUE(p.year == year && p.month == month && p.day == day && p.hour == 18)
            << year << "-" << month << "-" << day;
        expected += 1.0;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 3652059);
}

// Times of day round-trip to the millisecond, with the carry into the next day.
TEST(DateTime, TimesRoundTrip) {
  for (int ms = 0; ms < 86400000; ms += 86400000 / 997 + 1) {
    const DateTime value =
        *TryEncodeDateTime(2024, 2, 29, ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    const DateTimeParts p = DecodeDateTime(value);
    ASSERT_EQ(((p.hour * 60 + p.minute) * 60 + p.second) * 1000 + p.millisecond, ms);
    ASSERT_EQ(p.day, 29);
  }
  const DateTimeParts carried = DecodeDateTime(EncodeDate(2023, 12, 31) + 0.9999999999);
  EXPECT_EQ(carried.year, 2024);
  EXPECT_EQ(carried.month, 1);
  EXPECT_EQ(carried.day, 1);
  EXPECT_EQ(carried.hour, 0);
}

// Building a date rejects every part out of range.
TEST(DateTime, RejectsBadParts) {
  struct Case {
    int y, m, d, h, min, s, ms;
  } rejected[] = {
      {10000, 1, 1, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0, 0},       {2024, 13, 1, 0, 0, 0, 0},
      {2024, 0, 1, 0, 0, 0, 0},  {2023, 2, 29, 0, 0, 0, 0},   {2024, 4, 31, 0, 0, 0, 0},
      {2024, 1, 0, 0, 0, 0, 0},  {2024, 1, 1, 24, 0, 0, 0},   {2024, 1, 1, 0, 60, 0, 0},
      {2024, 1, 1, 0, 0, 60, 0}, {2024, 1, 1, 0, 0, 0, 1000}, {2024, 1, 1, -1, 0, 0, 0},
      {1900, 2, 29, 0, 0, 0, 0},
  };
  for (const Case& c : rejected) {
    EXPECT_FALSE(TryEncodeDateTime(c.y, c.m, c.d, c.h, c.min, c.s, c.ms).has_value())
        << c.y << "-" << c.m << "-" << c.d << " " << c.h << ":" << c.min << ":" << c.s;
  }
  EXPECT_TRUE(TryEncodeDateTime(2024, 2, 29, 23, 59, 59, 999).has_value());
  EXPECT_TRUE(TryEncodeDateTime(2000, 2, 29).has_value());
  EXPECT_EQ(EncodeDate(2023, 2, 29), 0.0);
}

// Weekdays run Monday = 1 ... Sunday = 7.
TEST(DateTime, DayOfWeekStartsOnMonday) {
  EXPECT_EQ(DayOfWeek(EncodeDate(1970, 1, 1)), 4);         // Thursday
  EXPECT_EQ(DayOfWeek(EncodeDate(2010, 1, 7)), 4);         // Thursday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 2, 26)), 1);        // Monday
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 3) + 0.99), 7);  // Sunday evening
  EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 1);            // proleptic Monday
  EXPECT_EQ(DecodeDateTime(EncodeDate(2026, 12, 18)).dayOfWeek, 5);
}

// Pictures in Russian: nominative month alone, genitive after a day, weekday names.
TEST(FormatDate, RussianPictures) {
  ScopedDateLanguage language(DateLanguage::kRussian);
  const DateTime value = *TryEncodeDateTime(2010, 1, 7, 6, 5, 9, 0);
  struct Case {
    const char* picture;
    const char* expected;
  } cases[] = {
      {"yyyy-MM-dd", "2010-01-07"}, {"d.M.yy", "7.1.10"},        {"MMMM", "январь"},
      {"dd-MMMM", "07-января"},     {"d MMMM", "7 января"},      {"MMMM yyyy", "январь 2010"},
      {"dddd", "четверг"},          {"ddd, d MMM", "Чт, 7 янв"}, {"HH:mm:ss", "06:05:09"},
      {"H:m:s", "6:5:9"},           {"[HH.mm] x", "[06.05] x"},  {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDate(c.picture, value), c.expected) << c.picture;
  EXPECT_EQ(FormatTime("HH:mm", value), "06:05");
  // Every month's genitive form comes back from the "dd-MMMM" picture from its fourth byte.
  const char* genitive[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                            "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
  for (int month = 1; month <= 12; ++month) {
    EXPECT_EQ(FormatDate("dd-MMMM", EncodeDate(2024, month, 15)).substr(3), genitive[month - 1]);
  }
}

// Pictures in English use the English names and have no genitive form.
TEST(FormatDate, EnglishPictures) {
  ScopedDateLanguage language(DateLanguage::kEnglish);
  const DateTime value = *TryEncodeDateTime(2024, 2, 29, 23, 59, 1, 0);
  EXPECT_EQ(FormatDate("dddd, d MMMM yyyy", value), "Thursday, 29 February 2024");
  EXPECT_EQ(FormatDate("ddd MMM", value), "Thu Feb");
  EXPECT_EQ(FormatDate("MMMM", value), "February");
  EXPECT_EQ(FormatTime("H:mm", value), "23:59");
}

// The internet date format uses English names, no padding of the day, and GMT or the offset.
TEST(FormatRfc1123Date, WritesTheValueAsGiven) {
  ScopedDateLanguage language(DateLanguage::kRussian);
  const DateTime value = *TryEncodeDateTime(2010, 1, 7, 13, 5, 9, 0);
  EXPECT_EQ(FormatRfc1123Date(value), "Thu, 7 Jan 2010 13:05:09 GMT");
  {
    ScopedTimeZone tz("Asia/Kolkata");
    EXPECT_EQ(FormatRfc1123Date(value, true), "Thu, 7 Jan 2010 13:05:09 +0530");
  }
  {
    ScopedTimeZone tz("UTC");
    EXPECT_EQ(FormatRfc1123Date(value, true), "Thu, 7 Jan 2010 13:05:09 +0000");
  }
  {
    ScopedTimeZone tz("<-0330>3:30");
    EXPECT_EQ(FormatRfc1123Date(value, true), "Thu, 7 Jan 2010 13:05:09 -0330");
  }
}

// Local-to-Unix conversion uses the offset in force now, with TZ set.
TEST(LocalToUnixTime, UsesTheCurrentOffset) {
  const DateTime value = *TryEncodeDateTime(1970, 1, 2, 0, 0, 0, 0);
  {
    ScopedTimeZone tz("UTC");
    EXPECT_EQ(LocalToUnixTime(value), 86400);
    EXPECT_EQ(LocalUtcOffsetMinutes(), 0);
  }
  {
    ScopedTimeZone tz("Asia/Kolkata");
    EXPECT_EQ(LocalToUnixTime(value), 86400 - 19800);
    EXPECT_EQ(LocalUtcOffsetMinutes(), 330);
  }
  {
    ScopedTimeZone tz("Europe/Moscow");
    EXPECT_EQ(LocalToUnixTime(value), 86400 - 10800);
    EXPECT_EQ(LocalToUnixTime(EncodeDate(2024, 7, 1)), 1719792000 - 10800);
  }
  // Half a second rounds to the even neighbour.
  ScopedTimeZone tz("UTC");
  EXPECT_EQ(LocalToUnixTime(kUnixEpochDateTime + 0.5 / 86400), 0);
  EXPECT_EQ(LocalToUnixTime(kUnixEpochDateTime + 1.5 / 86400), 2);
}

// Now in local time and in UTC differ by the local offset; conversions from Unix time agree.
TEST(LocalNow, DiffersFromUtcByTheOffset) {
  ScopedTimeZone tz("Asia/Kolkata");
  const double difference = (LocalNow() - UtcNow()) * 1440.0;
  EXPECT_NEAR(difference, 330.0, 0.1);
  EXPECT_DOUBLE_EQ(UnixTimeToUtc(86400), 719164.0);
  EXPECT_DOUBLE_EQ(UnixTimeToLocal(0), kUnixEpochDateTime + 330.0 / 1440.0);
}

// Zone offsets: whole hours truncated toward zero, unknown and unsafe names give 0, the empty
// name gives the local offset, and Windows names map to their zones.
TEST(ZoneOffsetHours, ReadsTheSystemZones) {
  const std::time_t now = std::time(nullptr);
  for (const char* zone :
       {"Europe/Moscow", "Asia/Kolkata", "America/St_Johns", "America/New_York",
        "Australia/Adelaide", "Pacific/Kiritimati", "Asia/Kathmandu", "Etc/UTC", "Europe/London"}) {
    EXPECT_EQ(ZoneOffsetHours(zone), LibcOffset(zone, now) / 3600) << zone;
  }
  EXPECT_EQ(ZoneOffsetHours("Europe/Moscow"), 3);
  EXPECT_EQ(ZoneOffsetHours("Asia/Kolkata"), 5);
  EXPECT_EQ(ZoneOffsetHours("Russian Standard Time"), 3);
  EXPECT_EQ(ZoneOffsetHours("No/Such_Zone"), 0);
  EXPECT_EQ(ZoneOffsetHours("../../../etc/passwd"), 0);
  EXPECT_EQ(ZoneOffsetHours("/etc/localtime"), 0);
  {
    ScopedTimeZone tz("Asia/Kolkata");
    EXPECT_EQ(ZoneOffsetHours(""), 5);
  }
  {
    ScopedTimeZone tz("<-0330>3:30");
    EXPECT_EQ(ZoneOffsetHours(""), -3);
  }
}

// The zone-file reader agrees with the C library across past, present and future instants,
// including daylight-saving changes and the rule string used for far-future dates.
TEST(ZoneUtcOffsetSeconds, AgreesWithTheCLibrary) {
  for (const char* zone :
       {"Europe/Moscow", "America/New_York", "America/St_Johns", "Australia/Sydney",
        "Europe/Berlin", "America/Sao_Paulo", "Asia/Tehran", "Pacific/Chatham", "Europe/Dublin",
        "Africa/Casablanca", "America/Godthab", "Asia/Jerusalem", "Etc/GMT-14"}) {
    for (std::int64_t t = 0; t < 2200000000LL; t += 86400 * 9 + 3607) {
      const std::optional<int> mine = ZoneUtcOffsetSeconds(zone, t);
      ASSERT_TRUE(mine.has_value()) << zone;
      ASSERT_EQ(*mine, LibcOffset(zone, t)) << zone << " at " << t;
    }
    // Far beyond the last transition the footer rule decides.
    for (std::int64_t t = 4102444800LL; t < 4133980800LL; t += 86400 * 5 + 1111) {
      ASSERT_EQ(*ZoneUtcOffsetSeconds(zone, t), LibcOffset(zone, t)) << zone << " at " << t;
    }
  }
  EXPECT_FALSE(ZoneUtcOffsetSeconds("Nowhere/Land", 0).has_value());
}

// GUIDs are written from the record layout, upper-case, with braces.
TEST(FormatGuid, WritesTheRecordLayout) {
  const std::array<std::uint8_t, 16> bytes = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE,
                                              0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  EXPECT_EQ(FormatGuid(bytes), "{12345678-9ABC-DEF0-0123-456789ABCDEF}");
}

}  // namespace
}  // namespace kvelo
