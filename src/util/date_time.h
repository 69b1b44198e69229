#pragma once
// Dates and times. A DateTime is a local date and time as a count of days: the whole part is
// the day number (0001-01-01 is day 1, proleptic Gregorian; 1970-01-01 is day 719163), the
// fraction the time of day (0.5 is 12:00). Weekdays: Monday = 1 ... Sunday = 7.
// Functions are thread-safe except SetDateLanguage, which should be called once at start-up
// (it is an atomic setting, so a late call is safe but may race with a running format).
// ZoneOffsetHours and the local-time functions read the process's TZ setting through the
// C library.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvelo {

using DateTime = double;

// 1970-01-01 00:00 as a DateTime.
inline constexpr DateTime kUnixEpochDateTime = 719163.0;

// All parts of a DateTime.
struct DateTimeParts {
  int year = 0;
  int month = 0;        // 1-12
  int day = 0;          // 1-31
  int hour = 0;         // 0-23
  int minute = 0;       // 0-59
  int second = 0;       // 0-59
  int millisecond = 0;  // 0-999
  int dayOfWeek = 0;    // Monday = 1 ... Sunday = 7
};

// Builds a DateTime; std::nullopt for a year outside 1-9999, a month outside 1-12, a day
// beyond the month's length (or below 1), an hour above 23, a minute or second above 59, a
// millisecond above 999, or any negative part.
std::optional<DateTime> TryEncodeDateTime(int year, int month, int day, int hour = 0,
                                          int minute = 0, int second = 0, int millisecond = 0);

// The date at 00:00; 0 when the date is rejected.
DateTime EncodeDate(int year, int month, int day);

// True for leap years of the proleptic Gregorian calendar; days of a month (0 for a bad
// month).
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Splits a DateTime (rounded to the millisecond). Values below day 1 or beyond 9999-12-31
// are clamped to that range.
DateTimeParts DecodeDateTime(DateTime value);

// (trunc(value) + 6) mod 7 + 1: Monday = 1 ... Sunday = 7.
int DayOfWeek(DateTime value);

// The current local time and UTC time.
DateTime LocalNow();
DateTime UtcNow();

// Local time minus UTC in minutes, with the daylight-saving state in force now.
int LocalUtcOffsetMinutes();

// The whole-hour offset (truncated toward zero, minutes ignored) in force now of the named
// time zone: an IANA name ("Europe/Moscow") read from the system's zoneinfo, or one of the
// common Windows zone names ("Russian Standard Time"). An unknown name gives 0; an empty name
// gives LocalUtcOffsetMinutes() / 60.
int ZoneOffsetHours(std::string_view zoneName);

// The UTC offset in seconds (local = UTC + offset) of the named zone at the given instant,
// read from the system's zoneinfo file of that IANA name (or of the mapped Windows name);
// std::nullopt for an unknown or unreadable zone. Does not touch the process's TZ setting.
std::optional<int> ZoneUtcOffsetSeconds(std::string_view zoneName, std::int64_t unixSeconds);

// round((value - 719163) * 86400 - LocalUtcOffsetMinutes() * 60), halves to even: the offset
// in force now is used, whatever the date.
std::int64_t LocalToUnixTime(DateTime value);

// Seconds since 1970 as local time (with the zone rules of that instant) and as UTC.
DateTime UnixTimeToLocal(std::int64_t seconds);
DateTime UnixTimeToUtc(std::int64_t seconds);

// "Thu, 7 Jan 2010 13:05:09 GMT": English weekday and month abbreviations, day without
// padding, the value written as given. With withLocalOffset the zone is "+hhmm"/"-hhmm" of
// LocalUtcOffsetMinutes() instead of "GMT".
std::string FormatRfc1123Date(DateTime value, bool withLocalOffset = false);

// Language of the month and weekday names of FormatDate.
enum class DateLanguage { kRussian, kEnglish };
// Chooses the names (the interface language); Russian by default.
void SetDateLanguage(DateLanguage language);
DateLanguage CurrentDateLanguage();

// Picture formatting: d, dd (day), ddd, dddd (short and full weekday name), M, MM, MMM, MMMM
// (month number, short and full name), yy, yyyy (year), H, HH (hour 0-23), m, mm (minute),
// s, ss (second); every other character is copied. In Russian, MMMM in a picture that also
// holds a day number (d or dd) is the genitive form ("01-января"), alone the nominative
// ("январь"). FormatDate and FormatTime understand the same pictures; both never give an
// empty text for a non-empty picture.
std::string FormatDate(std::string_view picture, DateTime value);
std::string FormatTime(std::string_view picture, DateTime value);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" upper-case, from 16 bytes laid out as the GUID
// record: a little-endian 32-bit field, two little-endian 16-bit fields, eight bytes.
std::string FormatGuid(const std::array<std::uint8_t, 16>& bytes);

}  // namespace kvelo
