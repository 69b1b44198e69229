/*
 * Joins the player to the on-screen display: an overlay that shows things, a controller that is
 * given the requests, and a hide timer that calls back into the controller. Timed displays go
 * through the controller, while the marks for recording, muting and buffering go straight to the
 * overlay. In the other direction the controller asks this object, as its OsdHost, for channels,
 * programmes, playback and slider values. Those answers are read from pieces_ at each call and not
 * stored here, so they follow the player's current state.
 */
#include "ui/on_screen_display.h"

#include "app/message_table.h"
#include "app/panel_state.h"
#include "app/user_interface.h"
#include "channels/channel.h"
#include "guide/guide_lookup.h"
#include "playback/mrl_resolver.h"
#include "playback/playback_panel.h"
#include "playback/player_core.h"
#include "playback/vlc_plugin.h"
#include "ui/osd_hide_timer.h"
#include "ui/osd_overlay.h"
#include "ui/playback_controller.h"
#include "ui/player_ui_detail.h"
#include "ui/video_window.h"
#include "util/date_time.h"

namespace kvelo {
using namespace player_ui_detail;

namespace {

// The settings window's labels of the two picture sliders (the adjustment display's names).
constexpr char kBrightnessLabel[] = "Яркость";
constexpr char kContrastLabel[] = "Контраст";
// The background-recording mark's tooltip.
constexpr char kBackgroundRecordingTip[] = "Этот канал записывается в фоне";
// Zoom is shown in percent of the picture: +20% is a fifth larger, whatever the zoom range.
constexpr int kZoomDisplayMaximum = 100;

}  // namespace

OnScreenDisplay::OnScreenDisplay(Pieces pieces, QObject* parent)
    : QObject(parent), pieces_(std::move(pieces)) {
  overlay_ = std::make_unique<OsdOverlay>();
  // controller_ is still empty here. The callback reads it only when the timer fires, by which
  // time the lines below have filled it.
  timer_ = std::make_unique<OsdHideTimer>([this] { controller_->HideOsdOrCommit(); });
  OsdHost& host = *this;  // the base is private: only the controller asks it
  // The controller is handed the overlay and the timer, so both must exist before it.
  controller_ = std::make_unique<OsdController>(host, *overlay_, *timer_);
  VideoWindow* video = pieces_.video;
  overlay_->track(video);
  // The present values are fetched once by hand, because the connection below hears only of later
  // changes.
  overlay_->setLogoBottom(video->logoBottom());
  overlay_->setArea(video->displayArea());
  // Naming this object as the receiver ends the connection when it is destroyed, so the video
  // window may outlive it.
  connect(video, &VideoWindow::displayAreaChanged, this, [this](const QRect& area, int logo) {
    overlay_->setLogoBottom(logo);
    overlay_->setArea(area);
  });
}

// Defined here, where the included headers make the owned types complete, as deleting them through
// unique_ptr requires.
OnScreenDisplay::~OnScreenDisplay() = default;

// ---- what the player shows -----------------------------------------------------------------

void OnScreenDisplay::ShowOsd(int what, std::string_view text, int timerMode) {
  controller_->ShowOsd(what, text, timerMode);
}

void OnScreenDisplay::ShowMessage(std::string_view text, int timerMode) {
  controller_->ShowOsd(kOsdMessage, text, timerMode);
}

// The mode is stored before the display is requested, because the controller can ask for it and
// its slider values through the host functions below.
void OnScreenDisplay::ShowAdjustment(AdjustMode mode) {
  SetAdjustMode(mode);
  controller_->ShowOsd(kOsdAdjustment, "", kOsdTimerRestart);
}

void OnScreenDisplay::ShowChannelInfo() {
  controller_->ShowOsd(kOsdCurrentChannel, "", kOsdTimerRestart);
}

// Hides only the current channel's information. If channel 5 is shown while 7 is current, the call
// shows 7 instead of hiding 5.
void OnScreenDisplay::ToggleChannelInfo() {
  if (ShowsCurrentChannel()) {
    controller_->HideOsd();
  } else {
    ShowChannelInfo();
  }
}

void OnScreenDisplay::HideOsd() { controller_->HideOsd(); }

// Goes to the overlay directly, so the controller and its hide timer take no part in it.
void OnScreenDisplay::ShowDiagnosticLine(std::string_view text) { overlay_->setLogLine(Q(text)); }

bool OnScreenDisplay::Visible() const { return controller_->Visible(); }

bool OnScreenDisplay::BoxVisible() const { return controller_->BoxVisible(); }

bool OnScreenDisplay::ShowsAdjustment() const { return controller_->ShowsAdjustment(); }

bool OnScreenDisplay::ShowsCurrentChannel() const {
  return controller_->ShownChannel() == CurrentChannel();
}

bool OnScreenDisplay::NumberVisible() const { return controller_->ChannelLineVisible(); }

std::string OnScreenDisplay::NumberText() const { return controller_->ChannelLineText(); }

void OnScreenDisplay::ShowNumber(const std::string& text) { controller_->ShowNumber(text); }

void OnScreenDisplay::CommitNumber(int number) { controller_->CommitNumber(number); }

// A pointer resting over the box counts only while the cursor can be seen; once it is hidden, the
// controller is told that nothing is there.
void OnScreenDisplay::MainTimerTick(bool cursorHidden, bool refreshAllowed) {
  controller_->MainTimerTick(!cursorHidden && overlay_->pointerOverBox(), refreshAllowed);
}

void OnScreenDisplay::SetRecording(bool visible, const std::string& text) {
  overlay_->setRecording(visible, Q(text));
}

void OnScreenDisplay::SetBackgroundRecording(bool visible) {
  overlay_->setBackgroundRecording(visible);
}

void OnScreenDisplay::SetMuted(bool muted) { overlay_->setMuted(muted); }

void OnScreenDisplay::SetBufferingVisible(bool visible) { overlay_->setBufferingVisible(visible); }

void OnScreenDisplay::AdvanceBuffering() { overlay_->advanceBuffering(); }

// Takes what follows the first slash of the record caption: "Record / Stop" gives "Stop". A
// caption without a slash gives an empty tip.
void OnScreenDisplay::SetToolTips(const QString& recordCaption, const QString& muteCaption) {
  overlay_->setToolTips(recordCaption.section('/', 1).trimmed(), muteCaption,
                        QString::fromUtf8(kBackgroundRecordingTip));
}

bool OnScreenDisplay::PointerOverBox() const { return overlay_->pointerOverBox(); }

// ---- OsdHost -------------------------------------------------------------------------------

int OnScreenDisplay::CurrentChannel() const { return pieces_.channels.CurrentIndex; }

// A negative HighIndex is raised to 0, the index of the File-or-stream entry, so the result is
// never below it.
int OnScreenDisplay::LastChannel() const { return std::max(0, pieces_.channels.HighIndex); }

// The title comes first. Without one, index 0 gets the fixed message text, another known channel
// its Name, and an unknown index an empty string.
std::string OnScreenDisplay::ChannelTitle(int index) const {
  const Channel* channel = pieces_.channels.Find(index);
  if (channel && !channel->Title.empty()) return channel->Title;
  if (index == 0) return MessageText(18);  // the File-or-stream entry
  return channel ? channel->Name : std::string();
}

// The core and the engine are checked separately, as either may be null; the fields that depend on
// a missing one keep their initial values.
OsdPlayback OnScreenDisplay::Playback() const {
  OsdPlayback playback;
  if (const PlayerCore* core = pieces_.playback.core()) {
    const PlaybackState& state = core->State();
    // An archive programme plays as the channel's address with the programme's name after a
    // tab; the File-or-stream entry shows whatever address it played last.
    playback.archiveOrFile = pieces_.channels.CurrentIndex >= 1 && state.mrlHasExtra;
    // kNothingToPlay stands in for an address when there is none, so it counts as not played, just
    // like an empty one. The address field still receives it unchanged.
    playback.addressPlayed = !state.currentMrl.empty() && state.currentMrl != kNothingToPlay;
    playback.address = state.currentMrl;
  }
  if (const TVLCPlugin* engine = pieces_.playback.engine()) {
    playback.fraction = engine->GetPosition();
    playback.positionSeconds = engine->GetTime();
    playback.durationSeconds = engine->GetLength();
  }
  return playback;
}

// The guide is looked up and the clock read at each call, so the answer moves on to the next
// programme without any update from outside. NextProgramme works the same way and with the same
// hour shift, which keeps the two consistent.
TProgNow OnScreenDisplay::CurrentProgramme(int index) const {
  const ChannelGuide guide = pieces_.guideOf(index);
  return CurrentProgrammeOf(guide.list, guide.shiftHours, LocalNow());
}

std::optional<UpcomingProgramme> OnScreenDisplay::NextProgramme(int index) const {
  const ChannelGuide guide = pieces_.guideOf(index);
  return UpcomingProgrammeOf(guide.list, guide.shiftHours, LocalNow());
}

std::string OnScreenDisplay::ClockText() const { return FormatTime("HH:mm", LocalNow()); }

int OnScreenDisplay::ClockOption() const { return pieces_.state.osdTime; }

AdjustMode OnScreenDisplay::CurrentAdjustMode() const { return pieces_.adjustMode(); }

// No copy of the mode is kept here; reading and setting both go through pieces_.
void OnScreenDisplay::SetAdjustMode(AdjustMode mode) { pieces_.setAdjustMode(mode); }

// Each result holds a label, the present value and the value that counts as full. Volume and zoom
// come from the saved state, brightness and contrast from the panel. A zoom of 20 is thus 20 out
// of 100.
OsdSlider OnScreenDisplay::Slider(AdjustMode mode) const {
  switch (mode) {
    case AdjustMode::kVolume:
      return {MessageText(5), pieces_.state.volume, kVolumeMaximum};
    case AdjustMode::kBrightness:
      return {kBrightnessLabel, pieces_.panel.brightness, kPictureMaximum};
    case AdjustMode::kContrast:
      return {kContrastLabel, pieces_.panel.contrast, kPictureMaximum};
    case AdjustMode::kZoom:
      return {MessageText(20), pieces_.state.zoom, kZoomDisplayMaximum};
  }
  // Reached only by a value outside the four modes. Without a default case, the compiler can warn
  // when a new mode is not handled.
  return {};
}

// The way back to the player: the switch itself is done by the function in pieces_, not here.
void OnScreenDisplay::CommitChannel(int number) { pieces_.switchToChannel(number); }

}  // namespace kvelo
