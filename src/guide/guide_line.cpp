/*
 * Turns one line of a text guide into a start time and a title, or into a date remembered for the
 * lines after it. ParseLine tries its patterns in order. Lines with a full date stand alone, but
 * lines with only a time need state.currentDate from an earlier date line, so a guide must be read
 * in file order with one GuideReaderState. The same state holds the cached zone offset and the
 * previous start for RollOverStart, which ParseLine leaves to its caller. A DateTime of 0 means
 * that parsing failed.
 */
#include "guide/guide_line.h"

#include "util/case_map.h"
#include "util/numbers.h"
#include "util/text.h"

namespace kvelo {

// The patterns below write "?\?" for two question marks in a row, so that the compiler
// never reads a trigraph in them.

// WildcardMatch for the fixed-width patterns of the dialect table (literal characters and
// '?', at most one '*' at the very end), without case-mapping copies of the line: the
// pattern's literals are ASCII, and case mapping never turns other bytes into ASCII, so an
// ASCII comparison that ignores case gives the same answer.
bool FixedPatternMatch(std::string_view text, std::string_view pattern) {
  const bool open = !pattern.empty() && pattern.back() == '*';
  const std::size_t fixed = open ? pattern.size() - 1 : pattern.size();
  // An open pattern accepts an empty rest: "12:30 " matches "?\?:?\? *" and gives an empty title,
  // but "12:30" lacks the space and fails.
  if (text.empty() || (open ? text.size() < fixed : text.size() != fixed)) return false;
  for (std::size_t i = 0; i < fixed; ++i) {
    if (pattern[i] != '?' && AsciiLowerChar(text[i]) != AsciiLowerChar(pattern[i])) return false;
  }
  return true;
}

namespace {

// Needed beside the patterns, whose '?' accepts any character, not just digits.
bool DigitsAt(std::string_view line, std::size_t first, std::size_t last) {  // 1-based, inclusive
  if (line.size() < last) return false;
  for (std::size_t i = first; i <= last; ++i) {
    if (line[i - 1] < '0' || line[i - 1] > '9') return false;
  }
  return true;
}

std::string_view From(std::string_view line, std::size_t position) {  // 1-based
  // A position just past the end gives an empty title instead of making substr throw.
  return position - 1 < line.size() ? line.substr(position - 1) : std::string_view{};
}

std::string_view Chars(std::string_view line, std::size_t first, std::size_t last) {
  if (first - 1 >= line.size()) return {};
  return line.substr(first - 1, last - first + 1);
}

std::optional<GuideLineResult> Programme(DateTime start, std::string_view title) {
  // Drops a line that has the right shape but an impossible date or time, for which ParseDate
  // returned 0.
  if (start == 0) return std::nullopt;
  return GuideLineResult{start, std::string(title)};
}

std::string TwoDigits(int value) {
  std::string s = std::to_string(value);
  return s.size() < 2 ? "0" + s : s;
}

// Rows 15 and 16: a day number and a month name between the given markers.
std::string MonthDate(std::string_view line, std::string_view monthStart,
                      std::string_view dayStart) {
  const std::string month = TextBetween(line, monthStart, ".");
  if (!IsMonthName(month)) return {};
  const std::string day = TextBetween(line, dayStart, " ");
  if (!IsDigits(day)) return {};
  // The line names no year, so the current local year is used. For day "5" and March in 2024 the
  // text is "5-03-2024" and the result "2024-03-05", the form that the time-only rows extend.
  const DateTime date = ParseDate("dd-MM-yyyy", day + "-" + TwoDigits(MonthFromName(month)) + "-" +
                                                    FormatDate("yyyy", LocalNow()));
  if (date == 0) return {};
  return FormatDate("yyyy-MM-dd", date);
}

// The local offset (seconds) in force at a Unix time, by the process's zone rules.
int LocalOffsetAt(std::int64_t unixSeconds) {
  // DateTime counts days, so a three-hour offset is 0.125 and becomes 10800 seconds; rounding
  // removes the floating-point error of the subtraction.
  return static_cast<int>(
      RoundHalfEven((UnixTimeToLocal(unixSeconds) - UnixTimeToUtc(unixSeconds)) * 86400.0));
}

// LocalOffsetAt, remembered per 12-hour block of UTC time: when the offset at both ends of the
// block is the same, no change of offset lies inside it (changes are months apart), so the
// lines of a guide ask the zone rules a few times per day instead of once each.
int CachedLocalOffset(GuideReaderState& state, std::int64_t unixSeconds) {
  if (unixSeconds >= state.offsetFrom && unixSeconds <= state.offsetTo) return state.offsetSeconds;
  constexpr std::int64_t kBlock = 12 * 3600;
  // Rounds down to a block start for times before 1970 too: for -1 the inner remainder is -1, the
  // sum 43199, and from becomes -43200.
  const std::int64_t from = unixSeconds - ((unixSeconds % kBlock) + kBlock) % kBlock;
  const int atStart = LocalOffsetAt(from);
  // A block with a change of offset inside is not cached; the exact time is looked up and the
  // stored block stays valid.
  if (LocalOffsetAt(from + kBlock) != atStart) return LocalOffsetAt(unixSeconds);
  state.offsetFrom = from;
  state.offsetTo = from + kBlock;
  state.offsetSeconds = atStart;
  return atStart;
}

// A time of the guide written with its zone (zoneSeconds east of UTC), as local time.
DateTime ZonedToLocal(DateTime guideTime, int zoneSeconds, GuideReaderState& state,
                      const int* fixedLocalHours) {
  // With a fixed local zone of 5 hours, 12:00 written at +0300 moves by (18000 - 10800) / 86400 of
  // a day, to 14:00.
  if (fixedLocalHours) return guideTime + (*fixedLocalHours * 3600.0 - zoneSeconds) / 86400.0;
  // The zone rules are asked about the UTC instant, so the guide's own zone is subtracted first.
  const std::int64_t utc = RoundHalfEven((guideTime - kUnixEpochDateTime) * 86400.0) - zoneSeconds;
  return guideTime + (CachedLocalOffset(state, utc) - zoneSeconds) / 86400.0;
}

std::optional<GuideLineResult> ParseLine(std::string_view line, GuideReaderState& state,
                                         const int* fixedLocalHours);

}  // namespace

DateTime ParseDate(std::string_view picture, std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::size_t i = 0, j = 0;
  // Walks picture and text together. A run of letters reads up to its limit of digits, so
  // "yyyyMMdd" splits "20240305" without separators; a shorter number is accepted, as in
  // "5-03-2024".
  while (i < picture.size() && j < text.size()) {
    const char c = picture[i];
    if (c == 'y' || c == 'd' || c == 'M' || c == 'H' || c == 'm' || c == 's') {
      std::size_t run = 0;
      while (i + run < picture.size() && picture[i + run] == c) ++run;
      const int limit = c == 'y' ? 4 : 2;
      int value = 0;
      for (int digits = 0; digits < limit && j < text.size() && text[j] >= '0' && text[j] <= '9';
           ++digits, ++j) {
        value = value * 10 + (text[j] - '0');
      }
      switch (c) {
        case 'y':
          year = value;
          break;
        case 'M':
          month = value;
          break;
        case 'd':
          day = value;
          break;
        case 'H':
          hour = value;
          break;
        case 'm':
          minute = value;
          break;
        default:
          second = value;
          break;
      }
      i += run;
    } else {
      // A literal in the picture skips text until that character is found. Fields not reached
      // before the text ends stay 0.
      if (text[j] == c) ++i;
      ++j;
    }
  }
  // The encoder rejects impossible fields, which gives 0.
  return TryEncodeDateTime(year, month, day, hour, minute, second).value_or(0);
}

bool IsMonthName(std::string_view text) { return MonthFromName(text) != 0; }

int MonthFromName(std::string_view text) {
  if (text.empty()) return 0;
  const std::string lowered = LowerCase(text);
  for (int m = 1; m <= 12; ++m) {
    const DateTime probe = EncodeDate(2001, m, 15);
    if (LowerCase(FormatDate("MMMM", probe)) == lowered) return m;
    // Some languages inflect a month name after a day number, so both forms are compared;
    // substr(3) cuts off "15-".
    const std::string afterDay = FormatDate("dd-MMMM", probe);
    if (afterDay.size() > 3 && LowerCase(afterDay.substr(3)) == lowered) return m;
  }
  return 0;
}

std::string MonthNameDate(std::string_view line) {
  // The '*' inside the start marker stands for the day number, which lies between the marker and
  // the month name. If this form gives no date, the form with a full stop is tried.
  if (WildcardMatch(line, "*, ?\? *. *")) {
    std::string date = MonthDate(line, ", * ", ", ");
    if (!date.empty()) return date;
  }
  if (WildcardMatch(line, "*. ?\? *. *")) return MonthDate(line, ". * ", ". ");
  return {};
}

DateTime RollOverStart(GuideReaderState& state, DateTime start) {
  // After 23:30, a 00:15 under the same date is moved to the next day. Because the moved value is
  // remembered, a following 01:00 is again earlier and moves as well.
  if (start < state.previousStart) start += 1;
  state.previousStart = start;
  return start;
}

std::optional<GuideLineResult> ParseGuideLine(std::string_view line, GuideReaderState& state) {
  // A null pointer selects the process's own zone rules; the other overload passes a fixed offset
  // in whole hours.
  return ParseLine(line, state, nullptr);
}

std::optional<GuideLineResult> ParseGuideLine(std::string_view line, GuideReaderState& state,
                                              int localZoneHours) {
  return ParseLine(line, state, &localZoneHours);
}

namespace {

std::optional<GuideLineResult> ParseLine(std::string_view line, GuideReaderState& state,
                                         const int* fixedLocalHours) {
  // The length test comes first, as line[15] does not exist in a shorter line.
  const bool sign = line.size() >= 16 && (line[15] == '+' || line[15] == '-');
  // Row 1: XMLTV time with a four-digit zone.
  if (FixedPatternMatch(line, "20?\?\?\?\?\?\?\?\?\?\?\? ?\?\?\?\? *") && DigitsAt(line, 1, 14) &&
      DigitsAt(line, 17, 20) && sign) {
    DateTime start = ParseDate("yyyyMMddHHmm", Chars(line, 1, 12));
    const int hours = ParseLeadingInt(Chars(line, 16, 18));
    int minutes = ParseLeadingInt(Chars(line, 19, 20));
    // The hours are read with their sign but the minutes without it, so "-0330" needs this to give
    // -10800 - 1800 = -12600 seconds; the sign character is tested because "-00" would lose it.
    if (line[15] == '-') minutes = -minutes;
    if (start != 0)
      start = ZonedToLocal(start, hours * 3600 + minutes * 60, state, fixedLocalHours);
    return Programme(start, From(line, 22));
  }
  // Row 2: a two-character zone in hours.
  if (FixedPatternMatch(line, "20?\?\?\?\?\?\?\?\?\?\?\? ?\? *") && DigitsAt(line, 1, 14) &&
      DigitsAt(line, 17, 17) && sign) {
    DateTime start = ParseDate("yyyyMMddHHmm", Chars(line, 1, 12));
    const int hours = ParseLeadingInt(Chars(line, 16, 17));
    if (start != 0) start = ZonedToLocal(start, hours * 3600, state, fixedLocalHours);
    return Programme(start, From(line, 19));
  }
  // No recognised zone follows, so the time is taken as local unchanged. Seconds are required by
  // the pattern but not read.
  if (FixedPatternMatch(line, "20?\?\?\?\?\?\?\?\?\?\?\? *") && DigitsAt(line, 1, 14)) {
    return Programme(ParseDate("yyyyMMddHHmm", Chars(line, 1, 12)), From(line, 16));
  }
  if (FixedPatternMatch(line, "20?\?-?\?-?\? ?\?:?\? *")) {
    return Programme(ParseDate("yyyy-MM-dd HH:mm", Chars(line, 1, 16)), From(line, 18));
  }
  // The row above cannot take these lines, since it wants a space where the seconds begin with
  // ':'.
  if (FixedPatternMatch(line, "20?\?-?\?-?\? ?\?:?\?:?\? *")) {
    return Programme(ParseDate("yyyy-MM-dd HH:mm", Chars(line, 1, 16)), From(line, 21));
  }
  const std::string& date = state.currentDate;
  if (!date.empty()) {
    // Must precede the next row, which would match too and leave the second time in the title.
    if (FixedPatternMatch(line, "?\?:?\? ?\?:?\? ? *")) {
      return Programme(ParseDate("yyyy-MM-dd HH:mm", date + " " + std::string(Chars(line, 1, 5))),
                       From(line, 15));
    }
    if (FixedPatternMatch(line, "?\?:?\? *")) {
      return Programme(ParseDate("yyyy-MM-dd HH:mm", date + " " + std::string(Chars(line, 1, 5))),
                       From(line, 7));
    }
    if (FixedPatternMatch(line, "?\?.?\? *")) {
      return Programme(ParseDate("yyyy-MM-dd HH.mm", date + " " + std::string(Chars(line, 1, 5))),
                       From(line, 7));
    }
    if (FixedPatternMatch(line, "?:?\? *")) {
      return Programme(ParseDate("yyyy-MM-dd HH:mm", date + " 0" + std::string(Chars(line, 1, 4))),
                       From(line, 6));
    }
    if (FixedPatternMatch(line, "?.?\? *")) {
      return Programme(ParseDate("yyyy-MM-dd HH.mm", date + " 0" + std::string(Chars(line, 1, 4))),
                       From(line, 6));
    }
  }
  if (FixedPatternMatch(line, "#PROGRAMDATE: 20?\?-?\?-?\?")) {
    // The prefix "#PROGRAMDATE: " fills 14 characters, so the date occupies 15 to 24.
    state.currentDate = std::string(Chars(line, 15, 24));
    return std::nullopt;
  }
  if (FixedPatternMatch(line, "20?\?-?\?-?\?")) {
    // Stored without a check; an impossible date makes ParseDate return 0 for the time lines under
    // it, and they are dropped.
    state.currentDate = std::string(line);
    return std::nullopt;
  }
  if (FixedPatternMatch(line, "?\?-?\?-20?\?")) {
    const DateTime d = ParseDate("dd-MM-yyyy", line);
    // An impossible date leaves the earlier one in force.
    if (d != 0) state.currentDate = FormatDate("yyyy-MM-dd", d);
    return std::nullopt;
  }
  if (FixedPatternMatch(line, "?\?.?\?.20?\?")) {
    const DateTime d = ParseDate("dd.MM.yyyy", line);
    if (d != 0) state.currentDate = FormatDate("yyyy-MM-dd", d);
    return std::nullopt;
  }
  // Unrecognised lines end here as well and leave the state as it was.
  const std::string monthDate = MonthNameDate(line);
  if (!monthDate.empty()) state.currentDate = monthDate;
  return std::nullopt;
}

}  // namespace

}  // namespace kvelo
