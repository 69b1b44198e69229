#pragma once
// Questions the rest of the program asks of the guide: what runs on a channel now, the rows
// of the guide list shown beside the video (with the archive rows), the address that replays
// a finished programme from the provider's archive, and two small display functions.
//
// All functions are pure computations on a programme list (or read the store through its
// thread-safe interface) and may be called from any thread. Nothing here touches windows:
// the results are data that the user interface shows.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "guide/guide_store.h"
#include "util/date_time.h"

namespace kvelo {

// Status of a TProgNow.
enum GuideStatus : int {
  kGuideNone = 0,        // no guide
  kGuideRunning = 1,     // a programme runs now
  kGuideEnded = 2,       // the guide holds nothing for now any more
  kGuideNotStarted = 3,  // the guide begins later
};

// The current-programme record kept per channel and shown on the on-screen display.
struct TProgNow {
  std::string title;
  std::string start = "00:00";  // "HH:mm", at most 5 characters
  std::string end = "00:00";
  int progress = 0;  // per mille of the running programme, 0-1000
  int status = kGuideNone;
};

inline constexpr std::string_view kGuideStartText = "Начало телепрограммы";

// The current programme of a list at `now` (a local DateTime), with the shift in hours.
TProgNow CurrentProgrammeOf(const ProgrammeList& list, int shiftHours, DateTime now);

// CurrentProgrammeOf for a channel of the store.
TProgNow CurrentProgramme(GuideStore& store, const GuideChannel& channel, int commonShiftHours,
                          DateTime now);

// The channel list's row text of a channel: with showProgrammes and a running programme
// "12. Name\tHH:mm-HH:mm, 40% Title" (ampersands doubled, title shortened to 40
// characters), else "12. Name".
std::string ChannelRowText(const GuideChannel& channel, const TProgNow& now, bool showProgrammes);

// The on-screen display's channel message: "$ch|number|progress|start|end|title|".
std::string OsdChannelMessage(int number, const TProgNow& now);

// The programme that follows the one running now.
struct UpcomingProgramme {
  std::string start;  // "HH:mm" (shifted), the running programme's end
  std::string title;
};

// The programme after the one running at `now` (a local DateTime), with the shift in hours;
// nothing when no programme runs (not started, ended, no guide) or the running one is the
// last of the list.
std::optional<UpcomingProgramme> UpcomingProgrammeOf(const ProgrammeList& list, int shiftHours,
                                                     DateTime now);

struct GuideRow {
  std::string text;
  int number = 0;  // programme index in the list for programme rows, else 0
};

struct GuideListView {
  std::vector<GuideRow> rows;
  int firstArchiveRow = -1;  // first row whose programme can be replayed (-1: none)
  int lastArchiveRow = -1;
  int selectedRow = -1;  // the row of the programme running now (-1: none)
  int topRow = 0;        // first visible row: the selected row sits 6 rows below it
};

// The guide list of a programme list: day headers (a TV day starts at 04:59), one row per
// programme, the archive bounds for archiveDepthHours (0: no archive) and the selection.
GuideListView BuildGuideList(const ProgrammeList& list, int shiftHours, DateTime now,
                             int archiveDepthHours);

// The playback text that replays programme k of the list from the archive: the address made
// from the template, a tab, and the name shown for it ("7 января 06:00-07:00 Title").
// Nothing when the template is empty, there is no list, k is not a programme, or the
// programme has not ended yet at `now`.
std::optional<std::string> ArchivePlaybackText(const std::string& archiveTemplate,
                                               const GuideChannel& channel,
                                               const ProgrammeList& list, int shiftHours, int k,
                                               DateTime now);

// The name shown for an address: the part after a tab; a file's name without folder and
// extension; a web address without its scheme; else the text.
std::string DisplayNameOfMrl(std::string_view text);

// "m:ss"-style duration: minutes and seconds with two digits, hours first when there are
// any ("1:02:03", "02:03"). Negative values (and 0 with blankForZero) give an empty text.
std::string FormatDuration(long long seconds, bool blankForZero);

}  // namespace kvelo
