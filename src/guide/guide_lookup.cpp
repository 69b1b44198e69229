/*
 * Turns a programme list and a moment into what the user interface shows: the programme on air,
 * the one after it, the guide rows with their archive bounds, and the address that replays a past
 * programme. The code relies on the list's shape: entry 0 is a header, programmes begin at index
 * 1, and the last entry is a terminator whose start closes the last programme. A programme
 * therefore ends where the next entry starts. Stored starts stay unshifted; the shift is added
 * through Shifted before a start is compared with now.
 */
#include "guide/guide_lookup.h"

#include <cmath>
#include <cstdio>

#include "util/case_map.h"
#include "util/numbers.h"
#include "util/text.h"

namespace kvelo {

namespace {

constexpr double kTvDayStartDays = 299.0 / 1440.0;  // a TV day starts at 04:59

// A DateTime counts days, so a shift of 3 hours adds 0.125.
double Shifted(const TProg& p, int shiftHours) { return p.start + shiftHours / 24.0; }

std::string Cut5(std::string text) {
  if (text.size() > 5) text.resize(5);
  return text;
}

// The mark is the two characters backslash and n, not a line break. It becomes a blank, and the
// second replacement then narrows double blanks.
std::string WithoutLineMarks(std::string_view title) {
  return ReplaceText(ReplaceText(title, "\\n", " "), "  ", " ");
}

// Pads to at least two digits and cuts nothing: 4 gives "04", 100 gives "100".
std::string TwoDigits(long long v) {
  char text[32];
  std::snprintf(text, sizeof text, "%02lld", v);
  return text;
}

// The local offset (seconds east of UTC) in force at a local time, by the process's zone
// rules of that moment: an archive programme may lie before a daylight-saving change that
// has happened since. An hour that a change skips or repeats takes one of its two offsets.
int LocalOffsetAtLocal(DateTime local) {
  const std::int64_t wall = RoundHalfEven((local - kUnixEpochDateTime) * 86400.0);
  int offset = LocalUtcOffsetMinutes() * 60;
  // The first pass asks which offset held at the guessed moment, the second asks again with that
  // answer. With a guess of +1 h and a summer noon at +2 h, pass one looks at 11:00 UTC and finds
  // +2 h, and pass two confirms it at 10:00 UTC.
  for (int i = 0; i < 2; ++i) {
    const std::int64_t utc = wall - offset;
    offset = static_cast<int>(RoundHalfEven((UnixTimeToLocal(utc) - UnixTimeToUtc(utc)) * 86400.0));
  }
  return offset;
}

// The Unix time of a local time.
std::int64_t LocalToUnixAt(DateTime local) {
  return RoundHalfEven((local - kUnixEpochDateTime) * 86400.0 - LocalOffsetAtLocal(local));
}

// Seconds from one local time to a later one, as the clock runs (a change of offset between
// them counts).
std::int64_t SecondsBetween(DateTime from, DateTime to) {
  // From 01:00 to 05:00 over a night when the clock goes forward an hour, the wall difference is
  // 14400 s and the offset grows by 3600 s, so 10800 s have really passed.
  return RoundHalfEven((to - from) * 86400.0 - (LocalOffsetAtLocal(to) - LocalOffsetAtLocal(from)));
}

// "2010-01-07T06:00:00+0300" (the zone of that moment, "+0530" in a half-hour zone) for the
// archive placeholders.
std::string ArchiveTime(DateTime t) {
  const int minutes = LocalOffsetAtLocal(t) / 60;
  // The sign is printed apart from the digits, because dividing a negative number would put a
  // minus into both parts: -210 minutes gives "-0330".
  const int magnitude = minutes < 0 ? -minutes : minutes;
  char zone[16];
  std::snprintf(zone, sizeof zone, "%c%02d%02d", minutes < 0 ? '-' : '+', magnitude / 60,
                magnitude % 60);
  return FormatDate("yyyy-MM-dd", t) + "T" + FormatTime("HH:mm:ss", t) + zone;
}

}  // namespace

// Walks the entries with the two latest starts in hand until one lies after now; the pair then
// brackets the running programme. The walk includes the terminator, so the last programme has an
// end too.
TProgNow CurrentProgrammeOf(const ProgrammeList& list, int shiftHours, DateTime now) {
  TProgNow result;
  if (!list || list->size() < 2) return result;
  const std::vector<TProg>& entries = *list;
  double prevStart = 0, nextStart = 0;
  const std::string* prevTitle = nullptr;
  const std::string* nextTitle = nullptr;
  std::size_t stoppedAt = 0;
  for (std::size_t k = 1; k < entries.size(); ++k) {
    prevStart = nextStart;
    prevTitle = nextTitle;
    nextStart = Shifted(entries[k], shiftHours);
    nextTitle = &entries[k].title;
    // Strictly later: a programme that starts exactly at now already counts as running.
    if (nextStart > now) {
      stoppedAt = k;
      break;
    }
  }
  // Stopping at the first programme means that nothing has started yet. When no start lies after
  // now, stoppedAt stays 0 and the progress below decides.
  if (stoppedAt == 1) {
    result.status = kGuideNotStarted;
    result.start.clear();
    result.end.clear();
    result.title = std::string(kGuideStartText) + ": " + FormatTime("HH:mm", nextStart) + ", " +
                   FormatDate("d MMMM", nextStart);
    return result;
  }
  if (!prevTitle || prevTitle->empty()) return result;
  const double span = nextStart - prevStart;
  // Per mille of the span: 06:15 in a programme from 06:00 to 07:00 gives 250. Nine hours into a
  // last programme closed after eight gives 1125, which is past 1000 and so means ended. A span of
  // zero or less takes 1001 to land in the same branch without a division.
  const long long progress = span > 0 ? RoundHalfEven((now - prevStart) * 1000.0 / span) : 1001;
  if (progress <= 1000) {
    result.status = kGuideRunning;
    result.title = WithoutLineMarks(*prevTitle);
    result.start = Cut5(FormatTime("HH:mm", prevStart));
    result.end = Cut5(FormatTime("HH:mm", nextStart));
    result.progress = static_cast<int>(progress < 0 ? 0 : progress);
  } else {
    result.status = kGuideEnded;
  }
  return result;
}

TProgNow CurrentProgramme(GuideStore& store, const GuideChannel& channel, int commonShiftHours,
                          DateTime now) {
  const ChannelGuide guide = store.GuideForChannel(channel, commonShiftHours);
  return CurrentProgrammeOf(guide.list, guide.shiftHours, now);
}

std::string ChannelRowText(const GuideChannel& channel, const TProgNow& now, bool showProgrammes) {
  std::string row = std::to_string(channel.index) + ". " + DoubleAmpersands(channel.name);
  if (!showProgrammes || now.status != kGuideRunning || channel.index <= 0) return row;
  // The title is shortened before its ampersands are doubled, so the limit counts the title's own
  // characters and no doubled pair is cut apart.
  row += "\t" + now.start + "-" + now.end + ", " + TwoDigits(RoundHalfEven(now.progress / 10.0)) +
         "% " + DoubleAmpersands(ShortenText(now.title, 40));
  return row;
}

std::string OsdChannelMessage(int number, const TProgNow& now) {
  return "$ch|" + std::to_string(number) + "|" + std::to_string(now.progress) + "|" + now.start +
         "|" + now.end + "|" + now.title + "|";
}

std::optional<UpcomingProgramme> UpcomingProgrammeOf(const ProgrammeList& list, int shiftHours,
                                                     DateTime now) {
  // This check also covers a null or too short list, which gives kGuideNone, so the list can be
  // dereferenced below.
  if (CurrentProgrammeOf(list, shiftHours, now).status != kGuideRunning) return std::nullopt;
  // The running programme is the last one started; the one after it follows unless it is the
  // list's terminator.
  const std::vector<TProg>& entries = *list;
  const std::size_t terminator = entries.size() - 1;
  for (std::size_t k = 1; k < terminator; ++k) {
    const double start = Shifted(entries[k], shiftHours);
    if (start <= now) continue;
    if (entries[k].title.empty()) return std::nullopt;
    return UpcomingProgramme{Cut5(FormatTime("HH:mm", start)), WithoutLineMarks(entries[k].title)};
  }
  return std::nullopt;
}

GuideListView BuildGuideList(const ProgrammeList& list, int shiftHours, DateTime now,
                             int archiveDepthHours) {
  GuideListView view;
  const int depth = archiveDepthHours > 0 ? archiveDepthHours : 0;
  bool currentFound = false;
  bool anyProgramme = false;
  if (list && list->size() >= 2) {
    const std::vector<TProg>& entries = *list;
    const std::size_t terminator = entries.size() - 1;
    // No real day number is -1, so the first programme always gets a day header.
    double previousDay = -1;
    for (std::size_t k = 1; k < terminator; ++k) {
      const double s = Shifted(entries[k], shiftHours);
      // Moving the start back by 4 h 59 min lets floor split the days at 04:59: a film at 02:00 on
      // 8 January gives 21:01 on 7 January and stays under the header of the 7th.
      const double dayStart = s - kTvDayStartDays;
      const double day = std::floor(dayStart);
      if (day != previousDay) {
        view.rows.push_back({});
        view.rows.push_back({"  " + CapitalizeFirst(FormatDate("dddd", dayStart)) + ", " +
                                 FormatDate("d MMMM", dayStart),
                             0});
        view.rows.push_back({});
        previousDay = day;
      }
      // The row carries k, the same index that ArchivePlaybackText expects.
      view.rows.push_back({FormatTime("HH:mm", s) + " " + ReplaceText(entries[k].title, "\\n", " "),
                           static_cast<int>(k)});
      anyProgramme = true;
      const int row = static_cast<int>(view.rows.size()) - 1;
      // The start decides, not the end: with a depth of 24 hours, a programme that began 25 hours
      // ago is outside even if it ended later.
      if (depth > 0 && view.firstArchiveRow < 0 && s > now - depth / 24.0) {
        view.firstArchiveRow = row;
      }
      // The first programme whose successor is still to come is selected; before the guide begins,
      // that is its first programme. The archive stops one row above it, as it has not ended.
      if (!currentFound && Shifted(entries[k + 1], shiftHours) > now) {
        currentFound = true;
        view.selectedRow = row;
        if (depth > 0) view.lastArchiveRow = row - 1;
      }
    }
    // The whole guide lies in the past, so the archive runs to the last row.
    if (depth > 0 && view.firstArchiveRow >= 0 && !currentFound) {
      view.lastArchiveRow = static_cast<int>(view.rows.size()) - 1;
    }
  }
  if (!anyProgramme) {
    view.rows = {{"   " + std::string(kNoInformationText), 0}};
    view.firstArchiveRow = view.lastArchiveRow = view.selectedRow = -1;
    return view;
  }
  view.rows.push_back({});
  // Selected row 10 gives top row 4; rows up to 6, or no selection, give 0.
  view.topRow = view.selectedRow > 6 ? view.selectedRow - 6 : 0;
  return view;
}

std::optional<std::string> ArchivePlaybackText(const std::string& archiveTemplate,
                                               const GuideChannel& channel,
                                               const ProgrammeList& list, int shiftHours, int k,
                                               DateTime now) {
  if (archiveTemplate.empty() || !list || list->size() < 2) return std::nullopt;
  const std::vector<TProg>& entries = *list;
  const int terminator = static_cast<int>(entries.size()) - 1;
  // Keeps out the header and the terminator, which also makes entries[k + 1] below a valid entry.
  if (k < 1 || k >= terminator) return std::nullopt;
  const double start = Shifted(entries[k], shiftHours);
  const double end = Shifted(entries[k + 1], shiftHours);
  if (now < end) return std::nullopt;  // only finished programmes are replayed
  // At the head of the template the channel's address becomes the start of the result and must
  // stay as it is; elsewhere it is a value inside another address and is encoded.
  const std::string mrl =
      StartsWith(archiveTemplate, "%mrl%") ? channel.mrl : UrlEncode(channel.mrl);
  const std::string address = ReplacePairs(
      archiveTemplate,
      {"%mrl%", mrl, "%name%", UrlEncode(LowerCase(channel.name)), "%tvg%",
       UrlEncode(channel.guideId), "%start%", UrlEncode(ArchiveTime(start)), "%end%",
       UrlEncode(ArchiveTime(end)), "%utcstart%", std::to_string(LocalToUnixAt(start)), "%utcend%",
       std::to_string(LocalToUnixAt(end)), "%offset%", std::to_string(SecondsBetween(start, now)),
       "%dur%", std::to_string(SecondsBetween(start, end))});
  std::string text = address + "\t";
  // Half a day: the date is shown only for programmes that began more than 12 hours ago.
  if (start < now - 0.5) text += FormatDate("d MMMM", start) + " ";
  text += FormatTime("HH:mm", start) + "-" + FormatTime("HH:mm", end) + " " + entries[k].title;
  return text;
}

std::string DisplayNameOfMrl(std::string_view text) {
  const std::size_t tab = text.find('\t');
  if (tab != std::string_view::npos) return std::string(text.substr(tab + 1));
  const std::size_t scheme = text.find("://");
  // Fewer than three characters before "://" are not taken for a scheme, so such a text is treated
  // as a file path.
  if (scheme == std::string_view::npos || scheme < 3) {
    std::string_view name = text;
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string_view::npos) name = name.substr(slash + 1);
    // Searched after the folder is gone, so a dot in a folder name cuts nothing; only the last
    // extension goes ("a.tar.gz" gives "a.tar").
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
  }
  if (StartsWith(text, "http://") || StartsWith(text, "https://")) {
    return std::string(text.substr(scheme + 3));
  }
  return std::string(text);
}

std::string FormatDuration(long long seconds, bool blankForZero) {
  if (seconds < 0 || (seconds == 0 && blankForZero)) return {};
  const long long hours = seconds / 3600;
  // 3723 seconds leave 123 after the hour: 2 minutes and 3 seconds, so "1:02:03".
  const std::string rest = TwoDigits((seconds % 3600) / 60) + ":" + TwoDigits(seconds % 60);
  return hours > 0 ? std::to_string(hours) + ":" + rest : rest;
}

}  // namespace kvelo
