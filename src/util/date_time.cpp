/*
 * Converts between a DateTime, a double counting days with the time of day as its fraction, and
 * calendar fields, Unix seconds, zone offsets and text. Calendar arithmetic goes through
 * DaysFromCivil and CivilFromDays; TryEncodeDateTime checks fields and builds a value, and
 * DecodeDateTime takes one apart for the formatters. Zone lookups turn a name into a zoneinfo
 * file, search its transition table and use the POSIX rule at its end for later instants. A
 * DateTime carries no zone, so callers must know whether a value is local or UTC. The only mutable
 * shared state is the atomic language of month and day names.
 */
#include "util/date_time.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

#include "util/numbers.h"

namespace kvelo {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;
constexpr std::int64_t kMaxDay = 3652059;  // 9999-12-31

std::atomic<DateLanguage> dateLanguage{DateLanguage::kRussian};

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March here, so the leap day falls at the very end of a year and the
  // month lengths before it stay the same in all years.
  y -= m <= 2;
  // Subtracting 399 first makes the division round down for negative years, which keeps yoe within
  // 0-399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // (153 * n + 2) / 5 gives the days before the n-th month counted from March: 0 for March, 31 for
  // April, 61 for May.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the distance from 0000-03-01 to 1970-01-01. For 1970-01-01 itself, y becomes 1969,
  // era 4, doe 135080, and 584388 + 135080 - 719468 is 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, with the same March-based years and 400-year eras of 146097 days.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out of doe before dividing by 365; a plain division would move on to the
  // next year too early near the end of a cycle.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the March-based year, so they belong to the next calendar year.
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

DateTime FromUnixSeconds(std::int64_t seconds, long nanoseconds) {
  return kUnixEpochDateTime + (static_cast<double>(seconds) + nanoseconds / 1e9) / 86400.0;
}

DateTime FromTm(const std::tm& tm, long nanoseconds) {
  // The broken-down fields are counted as if they were UTC, which makes the result show the same
  // wall-clock time that tm holds.
  const std::int64_t days = DaysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  const std::int64_t seconds = days * 86400 + tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  return FromUnixSeconds(seconds, nanoseconds);
}

// ---- Time-zone files ----

// A few Windows zone names (as users type them from older guides) and their IANA zones.
struct ZoneAlias {
  const char* windowsName;
  const char* ianaName;
};
// ZoneUtcOffsetSeconds compares these names exactly, case included. A Windows name that is not
// listed is then tried as a zone file name, and its spaces make IsSafeZoneName refuse it.
constexpr ZoneAlias kZoneAliases[] = {
    {"Russian Standard Time", "Europe/Moscow"},
    {"Kaliningrad Standard Time", "Europe/Kaliningrad"},
    {"Belarus Standard Time", "Europe/Minsk"},
    {"Russia Time Zone 3", "Europe/Samara"},
    {"Samara Standard Time", "Europe/Samara"},
    {"Volgograd Standard Time", "Europe/Volgograd"},
    {"Astrakhan Standard Time", "Europe/Astrakhan"},
    {"Saratov Standard Time", "Europe/Saratov"},
    {"Ekaterinburg Standard Time", "Asia/Yekaterinburg"},
    {"Omsk Standard Time", "Asia/Omsk"},
    {"N. Central Asia Standard Time", "Asia/Novosibirsk"},
    {"North Asia Standard Time", "Asia/Krasnoyarsk"},
    {"North Asia East Standard Time", "Asia/Irkutsk"},
    {"Yakutsk Standard Time", "Asia/Yakutsk"},
    {"Vladivostok Standard Time", "Asia/Vladivostok"},
    {"Magadan Standard Time", "Asia/Magadan"},
    {"Russia Time Zone 10", "Asia/Srednekolymsk"},
    {"Russia Time Zone 11", "Asia/Kamchatka"},
    {"FLE Standard Time", "Europe/Kiev"},
    {"E. Europe Standard Time", "Europe/Chisinau"},
    {"GTB Standard Time", "Europe/Bucharest"},
    {"Turkey Standard Time", "Europe/Istanbul"},
    {"W. Europe Standard Time", "Europe/Berlin"},
    {"Central Europe Standard Time", "Europe/Budapest"},
    {"Central European Standard Time", "Europe/Warsaw"},
    {"Romance Standard Time", "Europe/Paris"},
    {"GMT Standard Time", "Europe/London"},
    {"Greenwich Standard Time", "Atlantic/Reykjavik"},
    {"UTC", "Etc/UTC"},
    {"Coordinated Universal Time", "Etc/UTC"},
    {"Georgian Standard Time", "Asia/Tbilisi"},
    {"Caucasus Standard Time", "Asia/Yerevan"},
    {"Azerbaijan Standard Time", "Asia/Baku"},
    {"West Asia Standard Time", "Asia/Tashkent"},
    {"Central Asia Standard Time", "Asia/Almaty"},
    {"Israel Standard Time", "Asia/Jerusalem"},
    {"India Standard Time", "Asia/Kolkata"},
    {"China Standard Time", "Asia/Shanghai"},
    {"Tokyo Standard Time", "Asia/Tokyo"},
    {"Eastern Standard Time", "America/New_York"},
    {"Central Standard Time", "America/Chicago"},
    {"Mountain Standard Time", "America/Denver"},
    {"Pacific Standard Time", "America/Los_Angeles"},
    {"Newfoundland Standard Time", "America/St_Johns"},
    {"AUS Eastern Standard Time", "Australia/Sydney"},
};

// True for a name that can only address a file below the zoneinfo folder.
bool IsSafeZoneName(std::string_view name) {
  if (name.empty() || name.size() > 128 || name.front() == '/') return false;
  if (name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '/' || c == '_' || c == '+' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string ZoneInfoDir() {
  // An empty TZDIR counts as unset.
  const char* dir = std::getenv("TZDIR");
  return dir && *dir ? dir : "/usr/share/zoneinfo";
}

// A rule of a POSIX TZ string ("M3.5.0/3", "J60", "59/-1").
struct TzRule {
  char kind = 'M';  // 'M' month-week-day, 'J' 1-365 without Feb 29, 'D' 0-365
  // 'M' uses month, week and weekday (0 is Sunday, week 5 the last one in the month); 'J' and 'D'
  // use day alone.
  int month = 0, week = 0, weekday = 0, day = 0;
  // Can be negative: "59/-1" gives -3600, an hour before that day's midnight.
  std::int64_t time = 7200;  // seconds after local midnight
};

// A POSIX TZ string such as "EST5EDT,M3.2.0,M11.1.0".
struct TzString {
  int stdOffset = 0;  // seconds east of UTC
  int dstOffset = 0;
  bool hasDst = false;
  TzRule start, end;
};

// Reads the string from left to right with one cursor. Each reader moves pos_ past what it accepts
// and returns false on a mismatch, which Parse passes on. After a failure the TzString may be half
// filled and has to be discarded. The parser keeps only a view, so the text must outlive it.
class TzParser {
 public:
  explicit TzParser(std::string_view text) : text_(text) {}

  bool Parse(TzString& tz) {
    if (!Name()) return false;
    int offset;
    if (!Offset(offset)) return false;
    // POSIX counts offsets west of Greenwich as positive, the reverse of stdOffset: "EST5" reads
    // as 18000 and is stored as -18000.
    tz.stdOffset = -offset;
    if (AtEnd()) return true;
    if (!Name()) return false;
    tz.hasDst = true;
    // Without an offset of its own, daylight time is one hour ahead of standard time: "EST5EDT"
    // gives -14400.
    tz.dstOffset = tz.stdOffset + 3600;
    if (!AtEnd() && Peek() != ',') {
      if (!Offset(offset)) return false;
      tz.dstOffset = -offset;
    }
    if (AtEnd()) {
      // No rules given: the customary default.
      tz.start = {'M', 3, 2, 0, 0, 7200};
      // First Sunday of November at 02:00; the start set above is the second Sunday of March at
      // the same hour.
      tz.end = {'M', 11, 1, 0, 0, 7200};
      return true;
    }
    if (Peek() != ',') return false;
    ++pos_;
    if (!Rule(tz.start)) return false;
    if (AtEnd() || Peek() != ',') return false;
    ++pos_;
    if (!Rule(tz.end)) return false;
    // Text left over after the second rule makes the whole string invalid.
    return AtEnd();
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return text_[pos_]; }

  // Abbreviations are checked and skipped, not stored. The bracketed form admits digits and signs,
  // as in "<+03>-3"; a bare one needs at least three letters.
  bool Name() {
    if (AtEnd()) return false;
    if (Peek() == '<') {
      const std::size_t close = text_.find('>', pos_);
      if (close == std::string_view::npos) return false;
      pos_ = close + 1;
      return true;
    }
    const std::size_t begin = pos_;
    while (!AtEnd() && ((Peek() >= 'A' && Peek() <= 'Z') || (Peek() >= 'a' && Peek() <= 'z'))) {
      ++pos_;
    }
    return pos_ - begin >= 3;
  }

  bool Number(int& value) {
    if (AtEnd() || Peek() < '0' || Peek() > '9') return false;
    value = 0;
    // Stopping once value reaches 100000 keeps the multiplication by ten within int.
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9' && value < 100000) {
      value = value * 10 + (Peek() - '0');
      ++pos_;
    }
    return true;
  }

  // [+-]hh[:mm[:ss]] as seconds.
  bool Offset(int& seconds) {
    int sign = 1;
    if (!AtEnd() && (Peek() == '+' || Peek() == '-')) {
      sign = Peek() == '-' ? -1 : 1;
      ++pos_;
    }
    int hours, minutes = 0, secs = 0;
    if (!Number(hours)) return false;
    if (!AtEnd() && Peek() == ':') {
      ++pos_;
      if (!Number(minutes)) return false;
      if (!AtEnd() && Peek() == ':') {
        ++pos_;
        if (!Number(secs)) return false;
      }
    }
    // The sign covers the minutes and seconds too: "-3:30" is -(10800 + 1800) = -12600.
    seconds = sign * (hours * 3600 + minutes * 60 + secs);
    return true;
  }

  bool Rule(TzRule& rule) {
    if (AtEnd()) return false;
    if (Peek() == 'M') {
      ++pos_;
      rule.kind = 'M';
      if (!Number(rule.month) || AtEnd() || Peek() != '.') return false;
      ++pos_;
      if (!Number(rule.week) || AtEnd() || Peek() != '.') return false;
      ++pos_;
      if (!Number(rule.weekday)) return false;
      if (rule.month < 1 || rule.month > 12 || rule.week < 1 || rule.week > 5 || rule.weekday > 6) {
        return false;
      }
    } else if (Peek() == 'J') {
      ++pos_;
      rule.kind = 'J';
      if (!Number(rule.day) || rule.day < 1 || rule.day > 365) return false;
    } else {
      // This form has no leading letter, so the number starts right at the cursor; day 0 is
      // January 1.
      rule.kind = 'D';
      if (!Number(rule.day) || rule.day > 365) return false;
    }
    rule.time = 7200;
    if (!AtEnd() && Peek() == '/') {
      ++pos_;
      int seconds;
      if (!Offset(seconds)) return false;
      rule.time = seconds;
    }
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Local seconds since 1970 (in the offset the rule is written in) of a rule in a year.
std::int64_t RuleLocalSeconds(const TzRule& rule, int year) {
  std::int64_t day;
  if (rule.kind == 'M') {
    const std::int64_t first = DaysFromCivil(year, rule.month, 1);
    // 1970-01-01 was a Thursday, hence the 4; the added 7 keeps the remainder positive for dates
    // before 1970.
    const int firstWeekday = static_cast<int>(((first % 7) + 7 + 4) % 7);  // 0 = Sunday
    // Finds the first such weekday of the month, then adds whole weeks; the loop below steps back
    // when week 5 runs past the end. For M10.5.0 in 2024, October 1 is a Tuesday (2), so 1 + 5 +
    // 28 = 34, which becomes 27.
    int dayOfMonth = 1 + (rule.weekday - firstWeekday + 7) % 7 + (rule.week - 1) * 7;
    while (dayOfMonth > DaysInMonth(year, rule.month)) dayOfMonth -= 7;
    day = first + dayOfMonth - 1;
  } else if (rule.kind == 'J') {
    // 'J' days skip February 29, so from day 60 on a leap year needs one more: J60 is March 1 in
    // every year.
    day = DaysFromCivil(year, 1, 1) + rule.day - 1 + (IsLeapYear(year) && rule.day >= 60 ? 1 : 0);
  } else {
    // 'D' days count February 29: day 59 is that date in a leap year and March 1 otherwise.
    day = DaysFromCivil(year, 1, 1) + rule.day;
  }
  return day * 86400 + rule.time;
}

int TzStringOffset(const TzString& tz, std::int64_t t) {
  if (!tz.hasDst) return tz.stdOffset;
  int year, month, day;
  // The rules are evaluated for the year at t in standard time. The correction turns C++'s
  // truncating division into rounding down, so one second before 1970 falls on day -1 and not on
  // day 0.
  CivilFromDays((t + tz.stdOffset) / 86400 - ((t + tz.stdOffset) % 86400 < 0 ? 1 : 0), year, month,
                day);
  // The start rule is written in standard time and the end rule in daylight time, so each is
  // brought to UTC with the offset in force just before its change.
  const std::int64_t start = RuleLocalSeconds(tz.start, year) - tz.stdOffset;
  const std::int64_t end = RuleLocalSeconds(tz.end, year) - tz.dstOffset;
  // When the start comes later in the year than the end, as in the southern hemisphere, daylight
  // time runs across New Year and covers everything outside the stretch from end to start.
  const bool dst = start < end ? (t >= start && t < end) : !(t >= end && t < start);
  return dst ? tz.dstOffset : tz.stdOffset;
}

// Reads big-endian integers out of a byte buffer; every read is bounds-checked.
class ByteReader {
 public:
  ByteReader(const std::string& data, std::size_t pos) : data_(data), pos_(pos) {}
  // Callers must establish with this, or with their own size check, that the bytes exist before
  // calling Signed or Byte, which index data_ directly. Comparing pos_ first keeps the unsigned
  // subtraction from wrapping.
  bool Has(std::size_t n) const { return pos_ <= data_.size() && data_.size() - pos_ >= n; }
  std::int64_t Signed(int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(data_[pos_++]);
    // A four-byte value has to be sign-extended from its own top bit: FF FF FF FF is -1, not
    // 4294967295.
    if (bytes == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return static_cast<std::int64_t>(v);
  }
  std::uint8_t Byte() { return static_cast<unsigned char>(data_[pos_++]); }
  void Skip(std::size_t n) { pos_ += n; }
  std::size_t pos() const { return pos_; }

 private:
  // Held by reference, so the buffer must outlive the reader.
  const std::string& data_;
  std::size_t pos_;
};

// The offset in seconds of a zone file (RFC 8536) at instant t; nullopt for a bad file.
std::optional<int> ZoneFileOffset(const std::string& data, std::int64_t t) {
  // 44 bytes is the fixed header: the magic, a version byte, 15 reserved bytes and six four-byte
  // counts, which therefore begin at offset 20.
  if (data.size() < 44 || data.compare(0, 4, "TZif") != 0) return std::nullopt;
  const auto counts = [&](std::size_t at, std::uint32_t out[6]) {
    ByteReader r(data, at + 20);
    // The mask undoes the sign extension of Signed, since counts are unsigned.
    for (int i = 0; i < 6; ++i) out[i] = static_cast<std::uint32_t>(r.Signed(4) & 0xFFFFFFFF);
  };
  std::uint32_t c[6];  // isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt
  counts(0, c);
  std::size_t header = 0;
  int timeSize = 4;
  if (data[4] >= '2') {
    // From version 2 on, the file repeats its data with eight-byte times after the old block, so
    // that block is measured and skipped. Per transition it holds a four-byte time and a one-byte
    // index, per type 6 bytes, per leap second 8. With no transitions, one type and one name
    // character, the second header starts at 44 + 6 + 1 = 51.
    const std::size_t v1 = 44 + std::size_t{c[3]} * 5 + std::size_t{c[4]} * 6 + c[5] +
                           std::size_t{c[2]} * 8 + c[1] + c[0];
    if (data.size() < v1 + 44 || data.compare(v1, 4, "TZif") != 0) return std::nullopt;
    header = v1;
    counts(header, c);
    timeSize = 8;
  }
  const std::uint32_t timeCount = c[3];
  const std::uint32_t typeCount = c[4];
  // Transitions name their type in one byte, so more than 256 types cannot be addressed. The limit
  // on timeCount bounds the vectors allocated below.
  if (typeCount == 0 || typeCount > 256 || timeCount > 1000000) return std::nullopt;
  ByteReader r(data, header + 44);
  // This one check covers all the reads of times, indices and types that follow, so it must stay
  // ahead of them.
  if (!r.Has(std::size_t{timeCount} * (timeSize + 1) + std::size_t{typeCount} * 6)) {
    return std::nullopt;
  }
  std::vector<std::int64_t> times(timeCount);
  for (auto& time : times) time = r.Signed(timeSize);
  std::vector<std::uint8_t> indices(timeCount);
  for (auto& index : indices) index = r.Byte();
  std::vector<int> offsets(typeCount);
  for (auto& offset : offsets) {
    offset = static_cast<int>(r.Signed(4));
    // Skips the daylight flag and the abbreviation index; only the offset is needed.
    r.Skip(2);
  }
  std::optional<TzString> footer;
  if (timeSize == 8) {
    // Steps over the names, the leap seconds (12 bytes each in this block) and the two indicator
    // lists to the newline that opens the footer.
    const std::size_t after = r.pos() + c[5] + std::size_t{c[2]} * 12 + c[1] + c[0];
    if (after < data.size() && data[after] == '\n') {
      const std::size_t close = data.find('\n', after + 1);
      if (close != std::string::npos && close > after + 1) {
        TzString tz;
        // A footer that does not parse is ignored, not treated as a bad file; instants after the
        // last transition then keep that transition's offset.
        if (TzParser(std::string_view(data).substr(after + 1, close - after - 1)).Parse(tz)) {
          footer = tz;
        }
      }
    }
  }
  if (timeCount == 0) {
    if (footer) return TzStringOffset(*footer, t);
    return offsets[0];
  }
  // Before the first transition, type 0 applies.
  if (t < times.front()) return offsets[0];
  // The table ends at its last transition, so later instants are worked out from the yearly rule
  // in the footer.
  if (t >= times.back() && footer) return TzStringOffset(*footer, t);
  const auto it = std::upper_bound(times.begin(), times.end(), t);
  // upper_bound finds the first transition later than t, so the one before it is in force. With
  // times 100 and 200, t = 100 gives position 1 and so entry 0. The check against times.front()
  // above guarantees that there is an entry before it.
  const std::uint8_t index = indices[static_cast<std::size_t>(it - times.begin()) - 1];
  if (index >= typeCount) return std::nullopt;
  return offsets[index];
}

// ---- Picture formatting ----

constexpr const char* kMonthsRuNominative[12] = {"январь",   "февраль", "март",   "апрель",
                                                 "май",      "июнь",    "июль",   "август",
                                                 "сентябрь", "октябрь", "ноябрь", "декабрь"};
// Russian puts the month in the genitive after a day number: "5 января", but "январь" on its own.
constexpr const char* kMonthsRuGenitive[12] = {"января",   "февраля", "марта",  "апреля",
                                               "мая",      "июня",    "июля",   "августа",
                                               "сентября", "октября", "ноября", "декабря"};
constexpr const char* kMonthsRuShort[12] = {"янв", "фев", "мар", "апр", "май", "июн",
                                            "июл", "авг", "сен", "окт", "ноя", "дек"};
// Starts with Monday, to match dayOfWeek - 1.
constexpr const char* kDaysRu[7] = {"понедельник", "вторник", "среда",      "четверг",
                                    "пятница",     "суббота", "воскресенье"};
constexpr const char* kDaysRuShort[7] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
constexpr const char* kMonthsEn[12] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};
constexpr const char* kMonthsEnShort[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kDaysEn[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                    "Friday", "Saturday", "Sunday"};
constexpr const char* kDaysEnShort[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

std::string TwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "%02d", value);
  return buffer;
}

std::string FourDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "%04d", value);
  return buffer;
}

// True when the picture holds a day number (a run of one or two 'd').
bool HasDayNumber(std::string_view picture) {
  for (std::size_t i = 0; i < picture.size();) {
    std::size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == picture[i]) ++run;
    // Three or more 'd' stand for the name of the weekday, so "d MMMM" has a day number and "dddd,
    // MMMM" has none.
    if (picture[i] == 'd' && run <= 2) return true;
    i += run;
  }
  return false;
}

// Handles the picture as runs of one repeated character, where the length of the run picks the
// form: for March 5, "d.MM" gives "5.03". Letters are case-sensitive, 'M' being the month and 'm'
// the minute.
std::string FormatPicture(std::string_view picture, DateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  // Read once, so a language change on another thread cannot mix two languages in one result.
  const bool english = dateLanguage.load() == DateLanguage::kEnglish;
  const bool genitive = !english && HasDayNumber(picture);
  const int weekday = p.dayOfWeek - 1;
  const int month = p.month - 1;
  std::string out;
  for (std::size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    std::size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    switch (c) {
      case 'd':
        if (run == 1)
          out += std::to_string(p.day);
        else if (run == 2)
          out += TwoDigits(p.day);
        else if (run == 3)
          out += english ? kDaysEnShort[weekday] : kDaysRuShort[weekday];
        else
          out += english ? kDaysEn[weekday] : kDaysRu[weekday];
        break;
      case 'M':
        if (run == 1)
          out += std::to_string(p.month);
        else if (run == 2)
          out += TwoDigits(p.month);
        else if (run == 3)
          out += english ? kMonthsEnShort[month] : kMonthsRuShort[month];
        else if (english)
          out += kMonthsEn[month];
        else
          out += genitive ? kMonthsRuGenitive[month] : kMonthsRuNominative[month];
        break;
      case 'y':
        if (run == 1)
          out += std::to_string(p.year % 100);
        else if (run == 2)
          out += TwoDigits(p.year % 100);
        else
          out += FourDigits(p.year);
        break;
      case 'H':
        out += run == 1 ? std::to_string(p.hour) : TwoDigits(p.hour);
        break;
      case 'm':
        out += run == 1 ? std::to_string(p.minute) : TwoDigits(p.minute);
        break;
      case 's':
        out += run == 1 ? std::to_string(p.second) : TwoDigits(p.second);
        break;
      // Everything else is copied as it stands. There is no quoting, so a literal d, M, y, H, m or
      // s in the picture is replaced as a field.
      default:
        out.append(run, c);
        break;
    }
    i += run;
  }
  return out;
}

}  // namespace

// Century years are leap years only when divisible by 400: 2000 is one, 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Tested before the table is indexed; an impossible month has 0 days.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::optional<DateTime> TryEncodeDateTime(int year, int month, int day, int hour, int minute,
                                          int second, int millisecond) {
  // The month is tested before DaysInMonth is called, and the upper limit of the day depends on
  // the year, so February 29 passes only in leap years.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
      second < 0 || second > 59 || millisecond < 0 || millisecond > 999) {
    return std::nullopt;
  }
  const double dayNumber =
      static_cast<double>(DaysFromCivil(year, month, day)) + kUnixEpochDateTime;
  // The time as a share of the day: 18:00 is 64800000 / 86400000 = 0.75.
  const double fraction =
      (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / kMsPerDay;
  return dayNumber + fraction;
}

DateTime EncodeDate(int year, int month, int day) {
  // An impossible date gives 0.0 instead of an error; callers that must tell the difference need
  // TryEncodeDateTime.
  return TryEncodeDateTime(year, month, day).value_or(0.0);
}

DateTimeParts DecodeDateTime(DateTime value) {
  // NaN and infinity become day 1, because converting them to an integer below would be undefined.
  if (!std::isfinite(value)) value = 1.0;
  double whole = std::floor(value);
  std::int64_t ms = static_cast<std::int64_t>(std::llround((value - whole) * kMsPerDay));
  // Rounding to milliseconds can fill up the day: a fraction of 0.999999999 rounds to 86400000,
  // which has to become midnight of the next day, not hour 24.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    whole += 1.0;
  }
  // Limits the date to years 1-9999 and leaves the time of day alone, so 0.75 decodes as day 1 at
  // 18:00.
  std::int64_t day = static_cast<std::int64_t>(std::clamp(whole, 1.0, double(kMaxDay)));
  DateTimeParts p;
  CivilFromDays(day - static_cast<std::int64_t>(kUnixEpochDateTime), p.year, p.month, p.day);
  p.hour = static_cast<int>(ms / 3600000);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.millisecond = static_cast<int>(ms % 1000);
  // Day 1 is a Monday: (1 + 6) % 7 + 1 = 1.
  p.dayOfWeek = static_cast<int>((day + 6) % 7 + 1);
  return p;
}

int DayOfWeek(DateTime value) {
  // Drops the time of day without the millisecond rounding and the limits of DecodeDateTime. The
  // second remainder below keeps the result within 1-7 for negative values.
  const std::int64_t day = static_cast<std::int64_t>(std::trunc(value));
  return static_cast<int>((((day + 6) % 7) + 7) % 7 + 1);
}

DateTime LocalNow() {
  timespec now{};
  // Seconds and nanoseconds come from a single clock reading, so they belong to the same instant.
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm tm{};
  localtime_r(&now.tv_sec, &tm);
  return FromTm(tm, now.tv_nsec);
}

DateTime UtcNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return FromUnixSeconds(now.tv_sec, now.tv_nsec);
}

int LocalUtcOffsetMinutes() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // tm_gmtoff is in seconds east of UTC and includes daylight time when that is in force now.
  return static_cast<int>(tm.tm_gmtoff / 60);
}

std::optional<int> ZoneUtcOffsetSeconds(std::string_view zoneName, std::int64_t unixSeconds) {
  std::string_view name = zoneName;
  for (const ZoneAlias& alias : kZoneAliases) {
    if (zoneName == alias.windowsName) {
      name = alias.ianaName;
      break;
    }
  }
  if (!IsSafeZoneName(name)) return std::nullopt;
  std::ifstream file(ZoneInfoDir() + "/" + std::string(name), std::ios::binary);
  if (!file) return std::nullopt;
  std::string data;
  // Reads at most 1 MiB, then cuts the buffer to what arrived. An empty or short read is turned
  // down by the header check in ZoneFileOffset. Nothing is cached, so each lookup opens the file
  // again.
  data.resize(1 << 20);
  file.read(data.data(), static_cast<std::streamsize>(data.size()));
  data.resize(static_cast<std::size_t>(file.gcount()));
  return ZoneFileOffset(data, unixSeconds);
}

int ZoneOffsetHours(std::string_view zoneName) {
  // An empty name means the machine's own zone.
  if (zoneName.empty()) return LocalUtcOffsetMinutes() / 60;
  const std::optional<int> seconds = ZoneUtcOffsetSeconds(zoneName, std::time(nullptr));
  // Whole hours, cut toward zero: 19800 seconds gives 5 and -12600 gives -3. An unknown zone gives
  // 0, just as UTC does.
  return seconds ? *seconds / 3600 : 0;
}

std::int64_t LocalToUnixTime(DateTime value) {
  // Subtracts the offset in force now, not the one at value. The result is rounded because the day
  // fraction of a double seldom hits a whole second exactly.
  return RoundHalfEven((value - kUnixEpochDateTime) * 86400.0 - LocalUtcOffsetMinutes() * 60.0);
}

DateTime UnixTimeToLocal(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // localtime_r fails when the year does not fit in tm; the instant is then returned in UTC.
  if (!localtime_r(&t, &tm)) return FromUnixSeconds(seconds, 0);
  return FromTm(tm, 0);
}

DateTime UnixTimeToUtc(std::int64_t seconds) { return FromUnixSeconds(seconds, 0); }

std::string FormatRfc1123Date(DateTime value, bool withLocalOffset) {
  // The value is printed as given and withLocalOffset changes only the suffix, so pass UTC time
  // for "GMT" and local time for an offset. Names are English whatever SetDateLanguage has chosen.
  const DateTimeParts p = DecodeDateTime(value);
  std::string zone = "GMT";
  if (withLocalOffset) {
    const int offset = LocalUtcOffsetMinutes();
    const int magnitude = offset < 0 ? -offset : offset;
    char buffer[16];
    // The sign is written apart from the magnitude, so -210 minutes gives "-0330" and the minutes
    // carry no second sign.
    std::snprintf(buffer, sizeof(buffer), "%c%.2d%.2d", offset < 0 ? '-' : '+', magnitude / 60,
                  magnitude % 60);
    zone = buffer;
  }
  char buffer[96];
  std::snprintf(buffer, sizeof(buffer), "%s, %d %s %04d %02d:%02d:%02d %s",
                kDaysEnShort[p.dayOfWeek - 1], p.day, kMonthsEnShort[p.month - 1], p.year, p.hour,
                p.minute, p.second, zone.c_str());
  return buffer;
}

void SetDateLanguage(DateLanguage language) { dateLanguage.store(language); }

DateLanguage CurrentDateLanguage() { return dateLanguage.load(); }

std::string FormatDate(std::string_view picture, DateTime value) {
  return FormatPicture(picture, value);
}

std::string FormatTime(std::string_view picture, DateTime value) {
  return FormatPicture(picture, value);
}

std::string FormatGuid(const std::array<std::uint8_t, 16>& b) {
  // The first three groups are stored with the low byte first: 00 11 22 33 prints as 33221100. The
  // last eight bytes print in stored order. b[3] is widened to unsigned before the shift, so its
  // top bit does not land in the sign of an int.
  const std::uint32_t data1 = b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t{b[3]} << 24);
  const unsigned data2 = b[4] | (b[5] << 8);
  const unsigned data3 = b[6] | (b[7] << 8);
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "{%.8X-%.4X-%.4X-%.2X%.2X-%.2X%.2X%.2X%.2X%.2X%.2X}", data1,
                data2, data3, b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return buffer;
}

}  // namespace kvelo
