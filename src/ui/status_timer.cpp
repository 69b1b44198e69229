/*
 * Keeps the player's windows in step with playback by polling. The main timer refreshes cursor,
 * tray icon, indicators, playing time and menus on each tick, then checks for inactivity. Once
 * start-up is done, its first such tick starts the slower-changing housekeeping work and runs a
 * one-time action. State is read anew from the layout, playback and settings pieces; little is
 * kept here besides the last activity and the pulse counter.
 */
#include "ui/status_timer.h"

#include <QCursor>
#include <QToolButton>
#include <cmath>
#include <filesystem>

#include "app/panel_state.h"
#include "app/user_interface.h"
#include "playback/player_core.h"
#include "playback/vlc_plugin.h"
#include "ui/main_window.h"
#include "ui/on_screen_display.h"
#include "ui/playback_controller.h"
#include "ui/player_menus.h"
#include "ui/player_ui_detail.h"
#include "ui/screen_saver_inhibitor.h"
#include "ui/tray_icon.h"
#include "ui/video_window.h"
#include "ui/window_layout.h"
#include "util/date_time.h"

namespace kvelo {
using namespace player_ui_detail;

namespace {

QString TwoDigits(int value) { return QString("%1").arg(value, 2, 10, QChar('0')); }

QString ClockText(int seconds) {
  // Hours appear only when there are any: 125 seconds give "02:05", 3725 give "1:02:05".
  const int hours = seconds / 3600;
  const int minutes = seconds / 60 % 60;
  const QString rest = TwoDigits(minutes) + ":" + TwoDigits(seconds % 60);
  return hours != 0 ? QString::number(hours) + ":" + rest : rest;
}

}  // namespace

int InactivityLimitSeconds(const std::string& hours) {
  // A comma is accepted as the decimal sign: "1,5" becomes 1.5 hours, or 5400 seconds. Text
  // without a number, zero and negative values return 0, which InactivityCheck takes as off; a
  // tiny value such as "0.01" (36 seconds) is raised to 60.
  std::string text = hours;
  for (char& c : text) {
    if (c == ',') c = '.';
  }
  char* rest = nullptr;
  const double value = std::strtod(text.c_str(), &rest);
  if (rest == text.c_str() || value <= 0) return 0;
  return std::max(static_cast<int>(std::nearbyint(value * 3600)), 60);
}

QString StatusTimer::TimeText(int positionSeconds, int durationSeconds) {
  if (durationSeconds <= 0) return {};
  return ClockText(positionSeconds) + " / " + ClockText(durationSeconds);
}

QString StatusTimer::RecordingText(int elapsedSeconds, std::uint64_t fileBytes) {
  // A start time ahead of the clock would give a negative duration, so it is shown as zero.
  const int seconds = std::max(0, elapsedSeconds);
  const auto megabytes =
      static_cast<long long>(std::nearbyint(static_cast<double>(fileBytes) / 1024 / 1024));
  return "REC " + TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" +
         TwoDigits(seconds % 60) + "  " + QString::number(megabytes) + " Mb";
}

StatusTimer::StatusTimer(Pieces pieces, QObject* parent)
    : QObject(parent), pieces_(std::move(pieces)), lastActivity_(NowSeconds()) {
  mainTimer_.setInterval(kMainTimerMs);
  connect(&mainTimer_, &QTimer::timeout, this, &StatusTimer::MainTick);
  housekeepingTimer_.setInterval(kHousekeepingMs);
  connect(&housekeepingTimer_, &QTimer::timeout, this, &StatusTimer::HousekeepingTick);
}

void StatusTimer::Start() { mainTimer_.start(); }

void StatusTimer::Stop() {
  mainTimer_.stop();
  housekeepingTimer_.stop();
}

void StatusTimer::RecordActivity() { lastActivity_ = NowSeconds(); }

void StatusTimer::MainTick() {
  WindowLayout& layout = pieces_.layout;
  PlaybackController& playback = pieces_.playback;
  UpdateCursor();
  // With intaskbar set, the tray icon appears only while the window is in the tray; otherwise it
  // is always there.
  pieces_.tray.SetShown(!pieces_.state.intaskbar || layout.inTray());
  UpdateIndicators();
  // The display stays while the pointer is over it, and the shown channel's progress moves on
  // (the channel-menu refresh, which would rewrite it meanwhile, does not run in this build).
  pieces_.osd.MainTimerTick(pieces_.cursorHidden(), true);
  layout.UpdateOnTop();
  UpdatePlayingTime();
  // A file that played to its end is stopped, so that the player is back in its stopped state.
  playback.StopWhenEnded();
  pieces_.menus.UpdateChecks(layout, pieces_.state);

  if (firstTick_ && pieces_.startUpDone()) {
    // Cleared before the action runs, so that a tick arriving while the action processes events
    // cannot start it twice.
    firstTick_ = false;
    housekeepingTimer_.start();
    if (firstTickAction_) firstTickAction_();
  }

  VideoWindow* video = layout.videoWindow();
  video->setIdleVisible(!playback.PictureShown());
  if (TVLCPlugin* engine = playback.engine()) {
    const int state = engine->GetState();
    pieces_.osd.SetBufferingVisible(state == kStateOpening || state == kStateBuffering);
  }
  InactivityCheck();
  // A minimized main window counts as not playing here, even if playback goes on.
  pieces_.screenSaver.SetPlaying(playback.Playing() && !layout.mainWindow()->isMinimized());
}

void StatusTimer::UpdateCursor() {
  // The empty cursor while hidden in full screen; otherwise the cursor the last mouse move
  // chose (a resize shape near the edges) stays.
  VideoWindow* video = pieces_.layout.videoWindow();
  const bool hide = pieces_.cursorHidden() && pieces_.layout.fullScreen();
  // Besides hiding, this covers the tick that puts the arrow back after a blank cursor; on other
  // ticks the cursor is not touched.
  if (hide || video->cursor().shape() == Qt::BlankCursor) {
    const QCursor cursor(hide ? Qt::BlankCursor : Qt::ArrowCursor);
    video->setCursor(cursor);
    video->videoArea()->setCursor(cursor);
  }
}

void StatusTimer::UpdateIndicators() {
  MainWindow* main = pieces_.layout.mainWindow();
  const bool playing = pieces_.playback.Playing();
  main->button(PanelButton::kPlay)->setVisible(!playing);
  main->button(PanelButton::kPause)->setVisible(playing);
  main->muteMark()->setVisible(pieces_.state.muted);
  OnScreenDisplay& osd = pieces_.osd;
  osd.SetMuted(pieces_.state.muted);
  // The scheduler's background recordings are not kept in this build: no channel is marked.
  osd.SetBackgroundRecording(false);
  // The foreground recording: visible while it runs and something plays, with its elapsed
  // time and the size of its file.
  PlayerCore* core = pieces_.playback.core();
  const PlaybackState* playback = core ? &core->State() : nullptr;
  const bool recording = playback && playback->foregroundRecording;
  if (recording && playing) {
    // With an error code file_size does not throw when the file is not there yet; the size is then
    // shown as 0.
    std::error_code error;
    const std::uint64_t bytes = std::filesystem::file_size(playback->recordingFile, error);
    // The times are in days, so the difference times 86400 gives seconds: half a day is 43200.
    const double elapsed = (LocalNow() - playback->recordingStart) * 86400;
    osd.SetRecording(
        true,
        RecordingText(static_cast<int>(std::nearbyint(elapsed)), error ? 0 : bytes).toStdString());
  } else {
    osd.SetRecording(false, "");
  }
}

void StatusTimer::UpdatePlayingTime() {
  MainWindow* main = pieces_.layout.mainWindow();
  TVLCPlugin* engine = pieces_.playback.engine();
  QString timeText;
  FlatSlider* slider = main->positionSlider();
  const int duration = engine ? engine->GetLength() : 0;
  // Without an engine, −1 fails the test below, so no engine call is made in that branch.
  const int position = engine ? engine->GetTime() : -1;
  if (duration > 0 && position >= 0) {
    timeText = TimeText(position, duration);
    slider->setPosition(
        static_cast<int>(std::nearbyint(engine->GetPosition() * slider->maximum())));
  } else if (!pieces_.playback.Playing()) {
    timeText = "0:00:00 / 0:00:00";
    slider->setPosition(0);
  } else {
    // Something plays but has no known length, as with a live channel, so a row of bullets pulses
    // instead of a time.
    pulseCounter_ = (pulseCounter_ + 1) % 1000;
    const int state = engine->GetState();
    // The pulse moves on one step every 800 ms through 0 to 5; while opening or buffering it rests
    // at 1.
    const int v = (state == kStatePlaying || state == kStatePaused)
                      ? (pulseCounter_ * kMainTimerMs / 800) % 6
                      : 1;
    // Steps 0 to 5 give 1, 3, 5, 7, 5 and 3 bullets, so the row grows and shrinks; step 1 is a
    // steady three.
    const int bullets = 7 - 2 * std::abs(v - 3);
    timeText = QString("• ").repeated(bullets).trimmed();
    slider->setPosition(slider->maximum());
  }
  main->timeLabel()->setText(timeText);
  slider->setCaption(main->compact() ? QString() : timeText);
  pieces_.menus.ShowPlayingTime(timeText);
}

void StatusTimer::InactivityCheck() {
  const int limit = InactivityLimitSeconds(pieces_.state.inactiveHours);
  if (limit <= 0 || !pieces_.playback.Playing()) return;
  // A moved mouse counts as activity.
  const QPoint cursor = QCursor::pos();
  if (cursor != lastGlobalCursor_) {
    lastGlobalCursor_ = cursor;
    RecordActivity();
  }
  // With a limit of 3600, the countdown runs from 29 at 3571 idle seconds to 0 at 3600, and
  // playback stops at 3601.
  const int idle = static_cast<int>(NowSeconds() - lastActivity_);
  const QString limitText =
      QString("%1:%2").arg(limit / 3600, 2, 10, QChar('0')).arg(limit / 60 % 60, 2, 10, QChar('0'));
  const QString label = "Выключить при бездействии";
  if (idle > limit) {
    pieces_.playback.StopPlayback();
    // Idle time starts again from zero, so playback started later is not stopped at once.
    RecordActivity();
    pieces_.osd.ShowMessage((limitText + " " + label + "!").toStdString(), kOsdTimerStop);
  } else if (idle > limit - 30) {
    pieces_.osd.ShowMessage(
        (limitText + " " + label + " (" + QString::number(limit - idle) + ")").toStdString(),
        kOsdTimerRestart);
  }
}

void StatusTimer::HousekeepingTick() {
  VideoWindow* video = pieces_.layout.videoWindow();
  video->setIdleVisible(!pieces_.playback.PictureShown());
  pieces_.osd.AdvanceBuffering();
}

}  // namespace kvelo
