/*
 * Composes the on-screen display from the host's data and passes the whole scene to the view on
 * each change. ShowOsd chooses between a message, an adjustment and a channel, while ShowNumber
 * puts typed digits in the channel line, from which HideOsdOrCommit later reads them back. The
 * methods share the scene and shownChannel_, which is set only while a channel's own display is up
 * and lets MainTimerTick refresh it. The timer is started, stopped or left alone according to the
 * mode passed in.
 */
#include "app/osd_controller.h"

#include "app/osd_records.h"
#include "app/user_interface.h"
#include "util/numbers.h"
#include "util/text.h"

namespace kvelo {
namespace {

// The typed number a channel line shows, or nothing when it shows a name (or anything else).
std::optional<int> TypedNumber(const std::string& line) {
  const std::string trimmed = TrimChars(line, " \t");
  // Nine digits are at most 999999999, which fits an int; ten might not.
  if (!IsDigits(trimmed) || trimmed.size() > 9) return std::nullopt;
  return ParseLeadingInt(trimmed);
}

}  // namespace

OsdController::OsdController(OsdHost& host, OsdView& view, OsdTimer& timer)
    : host_(host), view_(view), timer_(timer) {}

void OsdController::ShowOsd(int what, std::string_view text, int timerMode) {
  if (what == kOsdMessage) {
    scene_.box = OsdMessageRecord(text);
    // Without this the next MainTimerTick could replace the message with the channel's box. The
    // channel line is left as it is, so a number being typed survives a message.
    shownChannel_.reset();
    Render();
    ApplyTimer(timerMode);
  } else if (what == kOsdAdjustment) {
    ShowAdjustment(timerMode);
  } else if (what >= kOsdCurrentChannel && what <= host_.LastChannel()) {
    ShowChannel(what == kOsdCurrentChannel ? host_.CurrentChannel() : what, timerMode);
  }
}

void OsdController::ShowChannel(int index, int timerMode) {
  host_.SetAdjustMode(AdjustMode::kVolume);
  const int clockOption = host_.ClockOption();
  scene_.channelLine = OsdChannelLine(index, host_.ChannelTitle(index), clockOption,
                                      clockOption != 0 ? host_.ClockText() : std::string());
  scene_.channelLineVisible = true;
  scene_.box = ChannelBoxRecord(index);
  shownChannel_ = index;
  Render();
  ApplyTimer(timerMode);
}

// The order of the cases matters: an archive or file playing on the current channel shows its
// position even when the guide has a running programme. Other channels from 1 up show the guide,
// or an empty box when nothing is running. An index below 1 has no guide and shows a position only
// if an address is played.
std::string OsdController::ChannelBoxRecord(int index) const {
  const OsdPlayback playback = host_.Playback();
  if (index == host_.CurrentChannel() && playback.archiveOrFile)
    return PositionRecord(index, playback);
  if (index >= 1) {
    const TProgNow now = host_.CurrentProgramme(index);
    if (now.status != kGuideRunning) return std::string();
    const std::string record = OsdChannelMessage(index, now);
    const std::optional<UpcomingProgramme> next = host_.NextProgramme(index);
    return next ? OsdWithUpcoming(record, next->start, next->title) : record;
  }
  return playback.addressPlayed ? PositionRecord(index, playback) : std::string();
}

std::string OsdController::PositionRecord(int index, const OsdPlayback& playback) const {
  // Without a duration the position text stays empty.
  const bool known = playback.durationSeconds > 0;
  return OsdPositionRecord(
      index, playback.fraction, known ? FormatDuration(playback.positionSeconds, false) : "",
      FormatDuration(playback.durationSeconds, true), DisplayNameOfMrl(playback.address));
}

void OsdController::ShowAdjustment(int timerMode) {
  const AdjustMode mode = host_.CurrentAdjustMode();
  const OsdSlider slider = host_.Slider(mode);
  // Position 50 of 200 gives 25. A maximum of 0 gives 0 and avoids a division by zero.
  const int percent =
      slider.maximum > 0 ? static_cast<int>(RoundHalfEven(slider.position * 100.0 / slider.maximum))
                         : 0;
  const int modeNumber = static_cast<int>(mode);
  scene_.box = OsdAdjustmentRecord(modeNumber, slider.name, percent,
                                   OsdAdjustmentValue(modeNumber, percent));
  // The channel line goes, and with it a number being typed.
  scene_.channelLineVisible = false;
  shownChannel_.reset();
  Render();
  ApplyTimer(timerMode);
}

void OsdController::HideOsdOrCommit() {
  timer_.Stop();
  std::optional<int> number;
  // Read before Hide, which clears the visible flag that this test depends on.
  if (scene_.channelLineVisible) number = TypedNumber(scene_.channelLine);
  Hide();
  host_.SetAdjustMode(AdjustMode::kVolume);
  // The commit comes last, so Hide cannot wipe anything shown as a result of it. A number outside
  // the channel range only closes the display.
  if (number && *number >= 1 && *number <= host_.LastChannel()) host_.CommitChannel(*number);
}

// Drops a typed number without switching, and leaves the adjust mode as it is.
void OsdController::HideOsd() {
  timer_.Stop();
  Hide();
}

void OsdController::ShowNumber(const std::string& text) {
  scene_.channelLine = text;
  scene_.channelLineVisible = true;
  // Keeps MainTimerTick from overwriting the typed digits with the channel's title.
  shownChannel_.reset();
  Render();
  timer_.Start();
}

void OsdController::CommitNumber(int number) {
  timer_.Stop();
  Hide();
  host_.SetAdjustMode(AdjustMode::kVolume);
  if (number >= 1 && number <= host_.LastChannel()) host_.CommitChannel(number);
}

void OsdController::MainTimerTick(bool pointerOverBox, bool refreshAllowed) {
  if (pointerOverBox) {
    if (Visible()) {
      // Restarting on each tick keeps the display up while the pointer rests on it.
      timer_.Start();
    } else {
      ShowOsd(kOsdCurrentChannel, "", kOsdTimerRestart);
    }
  }
  if (shownChannel_ && *shownChannel_ == host_.CurrentChannel() && refreshAllowed) {
    // The timer is kept as it is, so refreshing the contents does not prolong the display.
    ShowChannel(*shownChannel_, kOsdTimerKeep);
  } else {
    Render();  // the clock moves on
  }
}

bool OsdController::ShowsAdjustment() const {
  // The "|" is part of the test so that a longer tag with the same beginning does not match.
  return StartsWith(scene_.box, std::string(kOsdAdjustmentTag) + "|");
}

// Any other mode, such as kOsdTimerKeep, leaves the timer untouched.
void OsdController::ApplyTimer(int timerMode) {
  if (timerMode == kOsdTimerRestart) timer_.Start();
  if (timerMode == kOsdTimerStop) timer_.Stop();
}

void OsdController::Hide() {
  scene_.box.clear();
  scene_.channelLineVisible = false;
  shownChannel_.reset();
  Render();
}

void OsdController::Render() {
  scene_.clock = " " + host_.ClockText() + " ";
  // The separate clock gives way to the channel line, which carries the time itself whenever the
  // clock option is not 0, and returns once that line is hidden.
  scene_.clockVisible = host_.ClockOption() == 1 && !scene_.channelLineVisible;
  view_.Render(scene_);
}

}  // namespace kvelo
