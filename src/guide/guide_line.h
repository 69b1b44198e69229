#pragma once
// The text-guide dialects: which lines of a text guide give a programme, which give a date,
// and how the times are computed. Used by the guide reader for ".txt" files, converted XMLTV
// files and TV.ALL files. All functions are thread-safe (they read the process's time zone
// and date language only).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/date_time.h"

namespace kvelo {

// What the reader keeps while it walks one file.
struct GuideReaderState {
  std::string currentDate;     // "yyyy-MM-dd" once a date line was read, else empty
  DateTime previousStart = 0;  // start of the previously kept programme
  // The local offset known to hold over [offsetFrom, offsetTo] (Unix seconds): the zone rules
  // are asked a few times per day of guide instead of once per line.
  std::int64_t offsetFrom = 1, offsetTo = 0;
  int offsetSeconds = 0;
};

struct GuideLineResult {
  DateTime start = 0;
  std::string title;  // not cleaned
};

// Parses one line (already brought into the internal text form). Gives a programme for the
// programme rows, nothing for date lines (which update state.currentDate) and for lines of no
// known form. A programme whose date or time is not valid gives nothing.
// A time written with its zone (rows 1 and 2: "20100107060000 +0300", "... +3") is moved into
// local time. Without localZoneHours, by the process's zone rules at that moment: a guide
// that reaches past a daylight-saving change, and zones with half-hour offsets, get the
// local time that the clock shows then. With localZoneHours, into that fixed whole-hour
// offset (a zone without daylight saving; for tests and tools).
std::optional<GuideLineResult> ParseGuideLine(std::string_view line, GuideReaderState& state,
                                              int localZoneHours);
std::optional<GuideLineResult> ParseGuideLine(std::string_view line, GuideReaderState& state);

// The day roll-over rule of the reader: a kept start earlier than the previous kept start is
// moved one day later (once). Returns the start to keep and records it as previous.
DateTime RollOverStart(GuideReaderState& state, DateTime start);

// Reads a date or time against a picture (yyyy, dd/d, MM/M, HH/H, mm/m, ss/s; digits read
// one by one, at most four for the year and two for the rest; other picture characters are
// skipped when the text has the same character there, the text always moving on by one).
// An invalid calendar date or time gives 0.
DateTime ParseDate(std::string_view picture, std::string_view text);

// WildcardMatch for patterns made of ASCII literals and '?' with at most one '*' at the end
// (the fixed-width rows of the dialect table); the same answer without copies.
bool FixedPatternMatch(std::string_view text, std::string_view pattern);

// Month names of the date language in both forms (nominative "январь" and the form written
// after a day number "января"), compared ignoring case. An empty text is no month name.
bool IsMonthName(std::string_view text);
// 1-12 for a month name, else 0.
int MonthFromName(std::string_view text);

// The date of a month-name line ("Понедельник, 07 января. ..." or "... . 07 января. ...") in
// the current year as "yyyy-MM-dd"; empty when the line is no such date line.
std::string MonthNameDate(std::string_view line);

}  // namespace kvelo
