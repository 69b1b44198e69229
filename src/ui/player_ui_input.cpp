// The input side of PlayerUi: the numbered menu commands, what the command map asks of the
// windows, and the key, mouse, wheel and drop events of the windows.
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <chrono>
#include <cmath>

#include "app/app_log.h"
#include "app/menu_commands.h"
#include "app/message_table.h"
#include "app/profile.h"
#include "app/translation.h"
#include "app/video_layout.h"
#include "platform/interface_state.h"
#include "platform/keys.h"
#include "playback/player_core.h"
#include "playback/vlc_plugin.h"
#include "ui/player_ui.h"
#include "ui/player_ui_detail.h"
#include "ui/qt_keys.h"

namespace kvelo {
using namespace player_ui_detail;

// ---- CommandMapTarget ----------------------------------------------------------------------

void PlayerUi::RecordActivity() { lastActivity_ = NowSeconds(); }

// Asks the main window alone: the video window can be showing while this returns false.
bool PlayerUi::MainWindowVisible() const { return main_->isVisible(); }

// Paused counts as playing here, so a caller that needs moving pictures must also test for
// kStatePaused, as kCmdPlayPause does. A state outside those named below gives false at once, even
// within three seconds of a start. For a start asked for at 100.0 s, a state of nothing or stopped
// still counts as playing until just before 103.0 s. Setting playRequestedAt_ to 0 ends that grace
// period early, which is what the stop commands rely on.
bool PlayerUi::Playing() const {
  if (!engine_) return false;
  const int state = engine_->GetState();
  if (state == kStateOpening || state == kStateBuffering || state == kStatePlaying ||
      state == kStatePaused) {
    return true;
  }
  // The engine reports the new state a moment after a start: a start asked for just now and
  // not yet reported counts as playing.
  return (state == kStateNothing || state == kStateStopped) && playRequestedAt_ > 0 &&
         NowSeconds() - playRequestedAt_ < 3.0;
}

// Takes a command number in three bands, tested in order: everything above the channel base is a
// channel, then comes the run of video sizes, then the single commands of the switch. A number
// that matches none falls through to the default and does nothing. Each call counts as user
// activity.
void PlayerUi::ExecuteMenuCommand(int command) {
  RecordActivity();
  const int channelBase = kDefaultChannelBase;
  if (command > channelBase) {
    // The number just above the base gives index 0, the entry that opens a file; base + 4 gives
    // index 3, which is channel 3. An index beyond the last channel, as from a menu built for a
    // longer list, is dropped.
    const int index = command - channelBase - 1;
    if (index > channels_.HighIndex) return;
    if (index == 0) {
      ExecuteMenuCommand(kCmdOpenFile);
    } else {
      SwitchToChannel(index, true);
    }
    return;
  }
  if (command >= kCmdVideoSizeFirst && command <= kCmdVideoSizeLast) {
    // The size comes from the menu entry's own caption, so the caption is data: text that
    // VideoSizeFromCaption cannot read makes the command do nothing.
    if (auto size = VideoSizeFromCaption(actions_[command]->text().toStdString())) {
      SetVideoSize(size->width, size->height);
    }
    return;
  }
  const int count = channels_.HighIndex;
  switch (command) {
    case kCmdFullScreen:
      ToggleFullScreen();
      break;
    case kCmdOtherMonitor:
      FullScreenOnMonitor(-1);
      break;
    case kCmdVideoOnTop:
      state_.videoOnTop = !state_.videoOnTop;
      UpdateOnTop();
      ApplyVideoLayout();
      break;
    case kCmdFullScreenOnTop:
      state_.videoFsOnTop = !state_.videoFsOnTop;
      UpdateOnTop();
      ApplyVideoLayout();
      break;
    case kCmdControlPanel:
      // Docked, the video sits inside the main window, so hiding either one alone is refused here
      // and in kCmdVideoWindow.
      if (docked_) break;
      if (main_->isVisible()) {
        main_->hide();
        // With the panel gone, the video window is made the active one so that the keys go on
        // reaching the player.
        if (video_->isVisible()) video_->activateWindow();
      } else {
        main_->show();
      }
      break;
    case kCmdVideoWindow:
      if (docked_) break;
      video_->setVisible(!video_->isVisible());
      ReattachVideo();
      break;
    case kCmdPlayPause:
      if (!core_) break;
      // Playing() is true for a paused player too, so the pause state is excluded here and resumed
      // by the next branch. What is left, a stopped or ended player, starts the last item again.
      if (Playing() && engine_->GetState() != kStatePaused) {
        core_->PauseButton();
      } else if (engine_->GetState() == kStatePaused) {
        core_->PlayerPause();
      } else {
        PlayLastAgain();
      }
      break;
    case kCmdStop:
      // Without this a stop within three seconds of a start would leave Playing() true, since the
      // stopped state would be taken for a start not yet reported.
      playRequestedAt_ = 0;
      if (core_) core_->StopButton();
      break;
    case kCmdOpenFile: {
      const QString file = QFileDialog::getOpenFileName(main_, Q(AppTitle()));
      if (!file.isEmpty()) PlayAddress(file.toStdString());
      break;
    }
    case kCmdOpenClipboard: {
      const QString text = QGuiApplication::clipboard()->text().trimmed();
      if (!text.isEmpty()) PlayAddress(text.toStdString());
      break;
    }
    case kCmdVolumeUp:
    case kCmdVolumeDown:
      // One step is one unit of the 0 to 100 range; at either end the value stays put and the
      // on-screen display still shows it.
      state_.volume =
          std::clamp(state_.volume + (command == kCmdVolumeUp ? 1 : -1), 0, kVolumeMaximum);
      ApplyVolume();
      ShowAdjustment(AdjustMode::kVolume);
      break;
    case kCmdMute:
      ToggleMute();
      break;
    case kCmdAudioTrack:
      if (engine_ && engine_->AudioTrackCount() > 0) {
        // Tracks are numbered from 1 here, and the last is followed by the first: with two tracks,
        // 1 goes to 2, and 2 gives 3, which wraps to 1.
        int next = engine_->GetAudioTrack() + 1;
        if (next > engine_->AudioTrackCount()) next = 1;
        engine_->SetAudioTrack(next);
        ShowOsd(kOsdMessage, "Аудио: " + std::to_string(next), kOsdTimerRestart);
      }
      break;
    case kCmdChannelBack:
      // An empty list must stop here: kCmdChannelForward takes a remainder by count, and a count
      // of 0 would divide by zero.
      if (count < 1) break;
      // Wraps downwards: with five channels, 3 goes to 2, and both 1 and 0 (no channel current) go
      // to 5.
      SwitchToChannel(channels_.CurrentIndex <= 1 ? count : channels_.CurrentIndex - 1, true);
      break;
    case kCmdChannelForward:
      if (count < 1) break;
      // Wraps upwards: with five channels, 5 % 5 + 1 is 1, 2 goes to 3, and 0 goes to 1.
      SwitchToChannel(channels_.CurrentIndex % count + 1, true);
      break;
    case kCmdPreviousChannel:
      // The remembered index may be older than the present list, so it is checked against the
      // count; an index equal to the current one would only restart the same channel. Unlike a
      // typed number, 0 is let through.
      if (channels_.PreviousIndex >= 0 && channels_.PreviousIndex <= count &&
          channels_.PreviousIndex != channels_.CurrentIndex) {
        SwitchToChannel(channels_.PreviousIndex, true);
      }
      break;
    case kCmdRecord:
      if (core_) core_->ToggleRecording(Sender::kMainWindow);
      break;
    case kCmdSnapshot:
      if (core_) {
        const std::string file = core_->TakeSnapshot();
        // An empty name means that there is no snapshot to report, so nothing is shown.
        if (!file.empty()) ShowOsd(kOsdMessage, file, kOsdTimerRestart);
      }
      break;
    case kCmdShowProgramme:
      ShowChannelInfo();
      break;
    case kCmdToTray:
      ToTray();
      break;
    case kCmdExit:
      // The window does not close itself: the handler set from outside does it, and with none set
      // the command has no effect.
      if (closeHandler_) closeHandler_(CloseSource::kMain);
      break;
    default:
      // Surfing, the channel list panel, the guide, recording, the scheduler and the settings
      // window arrive with their own windows.
      break;
  }
}

void PlayerUi::ListMoveSelection(int) {}

// Moves back by 0.005 of the whole length, which is 36 seconds in a two-hour recording. A slider
// at either end is taken to mean that there is no position to move from, so the call does nothing
// at the very start or end. SeekForward follows the same rule the other way.
void PlayerUi::SeekBack() {
  if (!engine_) return;
  const int max = main_->positionSlider()->maximum();
  const int pos = main_->positionSlider()->position();
  if (pos <= 0 || pos >= max) return;
  engine_->SetPosition(std::max(0.0, engine_->GetPosition() - 0.005));
  // A file or an address shows where it is now.
  if (!ChannelCurrent() || ArchivePlaying()) ShowChannelInfo();
}

void PlayerUi::SeekForward() {
  if (!engine_) return;
  const int max = main_->positionSlider()->maximum();
  const int pos = main_->positionSlider()->position();
  if (pos <= 0 || pos >= max) return;
  // The cap at 1.0 keeps a step near the end from asking for a position beyond it: 0.998 becomes
  // 1.0, not 1.003.
  engine_->SetPosition(std::min(1.0, engine_->GetPosition() + 0.005));
  if (!ChannelCurrent() || ArchivePlaying()) ShowChannelInfo();
}

// The display shows the rate that the engine returns, not the one asked for, with two decimals, as
// in "1.50x".
void PlayerUi::ChangeRate(double delta) {
  if (!engine_) return;
  const double rate = engine_->ChangeRate(delta);
  ShowOsd(kOsdMessage, QString::number(rate, 'f', 2).toStdString() + "x", kOsdTimerRestart);
}

// state_ holds the flag that counts; the panel copy, the core and the mark in the main window are
// all set from it. The core gets the wanted state as 1 or 0, not a request to flip, so the two
// cannot drift apart.
void PlayerUi::ToggleMute() {
  state_.muted = !state_.muted;
  panel_.muted = state_.muted;
  if (core_) core_->PlayerToggleMute(state_.muted ? 1 : 0);
  main_->muteMark()->setVisible(state_.muted);
}

void PlayerUi::StopOrStopRecording() {
  // Cleared before the stop so that Playing() does not go on reporting a recent start.
  playRequestedAt_ = 0;
  if (core_) core_->StopButton();
}

// Resumes a paused player in place; otherwise starts the item again from the play button's path.
void PlayerUi::PlayLastAgain() {
  if (!core_) return;
  if (engine_->GetState() == kStatePaused) {
    core_->PlayerPause();
    return;
  }
  // The time and the count of video outputs are both taken before the start. Taken afterwards, the
  // count could already include the output of this very start, and a later comparison would miss
  // it.
  playRequestedAt_ = NowSeconds();
  voutCountAtPlay_ = engine_->EventCount(EngineEvent::kVideoOutput);
  core_->PlayButton();
}

// Pauses only a player in the playing state, so a second call, or one during opening or buffering,
// does nothing. It never resumes.
void PlayerUi::Pause() {
  if (core_ && engine_->GetState() == kStatePlaying) core_->PauseButton();
}

// Carries state_.volume to the slider, the panel and the core. Callers change state_.volume first
// and keep it within 0 to kVolumeMaximum, since nothing is clamped here.
void PlayerUi::ApplyVolume() {
  main_->volumeSlider()->setPosition(state_.volume);
  panel_.volume = state_.volume;
  panel_.muted = state_.muted;
  if (core_) core_->ApplyGlobals(Sender::kVolumeSlider);
}

// Zoom goes through state_ and the layout, brightness and contrast through the panel values and
// the core. The on-screen display comes last so that it shows the value after clamping.
void PlayerUi::AdjustStep(AdjustMode mode, int step) {
  if (mode == AdjustMode::kZoom) {
    ChangeZoom(step, false);
  } else {
    // The picture value moves by a hundredth of its range and is applied to the channel.
    int& value = mode == AdjustMode::kBrightness ? panel_.brightness : panel_.contrast;
    // With a range of 200, one step adds 2: from 100, a step of 1 gives 102 and a step of -1 gives
    // 98. That equals one unit of the figure that ShowAdjustment displays.
    value = std::clamp(value + step * kPictureMaximum / 100, 0, kPictureMaximum);
    if (core_) core_->ApplySettings(Sender::kNone);
  }
  ShowAdjustment(mode);
}

// A reset sets the zoom to 0 and ignores delta; otherwise the sum is held within 0 to
// kZoomMaximum.
void PlayerUi::ChangeZoom(int delta, bool reset) {
  state_.zoom = reset ? 0 : std::clamp(state_.zoom + delta, 0, kZoomMaximum);
  ApplyVideoLayout();
}

void PlayerUi::CycleAspectRatio() {
  // The panel's aspect list moves to its next entry, wrapping.
  size_t next = 0;
  // An aspect that is not in the table leaves next at 0, so the cycle then starts from the first
  // entry.
  for (size_t i = 0; i < kAspectRatios.size(); ++i) {
    if (kAspectRatios[i] == panel_.aspect) next = (i + 1) % kAspectRatios.size();
  }
  panel_.aspect = std::string(kAspectRatios[next]);
  if (core_) core_->ApplySettings(Sender::kAspectControl);
  ShowOsd(kOsdMessage, "Соотношение сторон: " + panel_.aspect, kOsdTimerRestart);
}

void PlayerUi::CycleFitToWidth() {
  // Runs through three modes, 0, 1, 2 and back to 0.
  state_.fitToWidth = (state_.fitToWidth + 1) % 3;
  ApplyVideoLayout();
}

// Resizes about the window's centre by a percentage of its present size, negative to shrink: 10
// turns 800 x 600 into 880 x 660. The main window is the one resized when docked, because the
// video is then only a part of it.
void PlayerUi::ResizeVideoWindow(int percent) {
  QWidget* window = docked_ ? static_cast<QWidget*>(main_) : video_;
  const QRect old = window->geometry();
  // Whole-number division drops the fraction, so a small step on a small window may change
  // nothing: 1 percent of 90 is 0.
  const int width = old.width() + old.width() * percent / 100;
  const int height = old.height() + old.height() * percent / 100;
  window->setGeometry(old.center().x() - width / 2, old.center().y() - height / 2, width, height);
  ApplyVideoLayout();
}

bool PlayerUi::OsdVisible() const { return video_->statusVisible(); }

void PlayerUi::ShowAdjustment(AdjustMode mode) {
  std::string text;
  switch (mode) {
    case AdjustMode::kVolume:
      text = MessageText(5) + ": " + std::to_string(state_.volume);
      break;
    case AdjustMode::kBrightness:
    case AdjustMode::kContrast: {
      // As the picture sliders show it: 0 at the neutral value.
      const int value = mode == AdjustMode::kBrightness ? panel_.brightness : panel_.contrast;
      // Shifts the 0 to 200 range to -50 to 50: 100 gives 50 - 50 = 0, 102 gives 1, 200 gives 50
      // and 0 gives -50.
      text = std::string(mode == AdjustMode::kBrightness ? "Яркость" : "Контраст") + ": " +
             std::to_string(static_cast<int>(std::nearbyint(value * 100.0 / kPictureMaximum)) - 50);
      break;
    }
    case AdjustMode::kZoom:
      text = MessageText(20) + ": " + std::to_string(state_.zoom) + "%";
      break;
  }
  ShowOsd(kOsdMessage, text, kOsdTimerRestart);
  // Set after ShowOsd, so that the flag describes the text just shown whatever that call does to
  // it.
  osdShowsAdjustment_ = true;
}

// Shows "3. Name" for a current channel numbered from 1; with index 0, or an index that the list
// does not hold, a general message stands in.
void PlayerUi::ShowChannelInfo() {
  const int index = channels_.CurrentIndex;
  const Channel* channel = channels_.Find(index);
  std::string text =
      channel && index >= 1 ? std::to_string(index) + ". " + channel->Name : MessageText(18);
  ShowOsd(kOsdMessage, text, kOsdTimerRestart);
}

// Asks whether the label itself is shown within the video window, so it stays true when the window
// as a whole is hidden.
bool PlayerUi::NumberLabelVisible() const { return video_->numberLabel()->isVisibleTo(video_); }

std::string PlayerUi::NumberLabelText() const {
  return video_->numberLabel()->text().toStdString();
}

// Each new digit passes through here: raise keeps the label above the picture, the layout is
// redone for the new text width, and the timer starts over, giving the user the full wait again.
void PlayerUi::ShowNumberLabel(const std::string& text) {
  QLabel* label = video_->numberLabel();
  label->setText(Q(text));
  label->show();
  label->raise();
  ApplyVideoLayout();
  numberTimer_.start();
}

// Stops the timer first so that its timeout cannot follow for a number already taken. A number of
// 0 or beyond the last channel only hides the label.
void PlayerUi::CommitNumber(int number) {
  numberTimer_.stop();
  video_->numberLabel()->hide();
  if (number >= 1 && number <= channels_.HighIndex) SwitchToChannel(number, true);
}

void PlayerUi::SelectChannelFromSelector(int index) {
  QComboBox* selector = main_->channelSelector();
  // Entry 0 of the selector is not a channel, so from 1 on the entry's index is the channel number
  // itself.
  if (index <= 0 || index >= selector->count()) return;
  selector->setCurrentIndex(index);
  SwitchToChannel(index, true);
}

void PlayerUi::StartAgentAndClose() {
  // The exit runs 100 ms later from the event loop, so the caller returns before closing begins.
  // With this as the context, the call is dropped if the object is gone by then.
  QTimer::singleShot(100, this, [this] { ExecuteMenuCommand(kCmdExit); });
}

int PlayerUi::CurrentModifiers() const {
  // Asks the window system for the keys held right now; the modifiers that Qt remembers from its
  // last event could be out of date when the call does not come from a key event.
  return ModifiersFromQt(QGuiApplication::queryKeyboardModifiers());
}

// ---- events --------------------------------------------------------------------------------

void PlayerUi::ShowMainMenuAt(const QPoint& globalPos) {
  RecordActivity();
  // The check marks are refreshed just before the menu opens. popup returns at once, so the choice
  // arrives later as an ordinary command.
  UpdateChecks();
  mainMenu_->popup(globalPos);
}

void PlayerUi::StartDrag(QWidget* window) {
  // A window without a native handle has not been created yet and cannot be moved by the system.
  // In full screen there is nowhere to drag to.
  if (fullScreen() || !window->windowHandle()) return;
  window->windowHandle()->startSystemMove();
}

// Handles a press on the video window or on its inner area. Left resizes at an edge and drags
// elsewhere, right brings the windows forward, middle toggles mute and can drag as well. Any other
// button is only logged, as 0.
void PlayerUi::VideoMousePress(QMouseEvent* event, QWidget* source) {
  RecordActivity();
  // The press may come from the inner area, while ResizeEdges expects the coordinates of the whole
  // video window.
  const QPoint at = source->mapTo(video_, event->position().toPoint());
  int button = 0;
  if (event->button() == Qt::LeftButton) {
    button = 1;
    cursorTimer_.stop();
    const Qt::Edges edges = ResizeEdges(at);
    if (edges && video_->windowHandle()) {
      video_->windowHandle()->startSystemResize(edges);
    } else {
      StartDrag(docked_ ? static_cast<QWidget*>(main_) : video_);
    }
  } else if (event->button() == Qt::RightButton) {
    // Only raises the windows, the video last so that it ends on top. The menu waits for the
    // release, because turning the wheel with this button held switches channels.
    button = 2;
    if (main_->isVisible() && !fullScreen()) main_->raise();
    video_->raise();
  } else if (event->button() == Qt::MiddleButton) {
    button = 3;
    ToggleMute();
    StartDrag(docked_ ? static_cast<QWidget*>(main_) : video_);
  }
  AppLog::Write("videomousedown " + std::to_string(button) + " " + std::to_string(at.x()) + "," +
                std::to_string(at.y()));
}

// Snaps the moved window to the edges of the screen's free area, then keeps the panel and the
// video window together. Moving the panel decides whether it is attached below the video; moving
// the video takes an attached panel along.
void PlayerUi::WindowMoved(QWidget* window) {
  if (snapping_ || fullScreen() || !window->isWindow()) return;
  QScreen* screen = window->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect frame = window->frameGeometry();
  const LayoutRect snapped = SnapToArea({frame.x(), frame.y(), frame.width(), frame.height()},
                                        {area.x(), area.y(), area.width(), area.height()}, 5);
  // The moves below can bring further move events back here; the flag makes those return at once,
  // and it must be cleared on the way out.
  snapping_ = true;
  if (snapped.x != frame.x() || snapped.y != frame.y()) {
    // Applies the difference rather than the snapped position: a frame at x = 3 snapped to 0 moves
    // the window by -3.
    window->move(window->pos() + QPoint(snapped.x - frame.x(), snapped.y - frame.y()));
  }
  if (!docked_) {
    const QRect video = video_->frameGeometry();
    if (window == main_) {
      const QRect panel = main_->frameGeometry();
      attached_ = AttachesBelow({panel.x(), panel.y(), panel.width(), panel.height()},
                                {video.x(), video.y(), video.width(), video.height()}, 5);
      if (attached_) {
        // The sideways offset is kept so that the panel does not jump under the video's left edge.
        // With the video at (100, 50), 400 high, and the panel at x = 120, the offset is 20 and
        // the panel goes to y = 450; moving the video to (300, 80) then puts the panel at (320,
        // 480).
        attachOffset_ = panel.x() - video.x();
        main_->move(panel.x(), video.y() + video.height());  // a window's pos is its frame's
      }
    } else if (attached_ && main_->isVisible()) {
      main_->move(video.x() + attachOffset_, video.y() + video.height());
    }
  }
  snapping_ = false;
}

// Sees the events of the watched windows before they do. Returning true ends an event here; a
// break passes it on to the window, as the mouse moves, resizes and moves need.
bool PlayerUi::eventFilter(QObject* watched, QEvent* event) {
  const bool onVideo = watched == video_ || watched == video_->videoArea();
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      // Media keys are tried first and need no modifiers; only a key that is not one of them is
      // looked up as a virtual key.
      if (const int code = AppCommandFromQt(key->key())) {
        commandMap_->ApplicationCommand(code);
        return true;
      }
      const int vk = VirtualKeyFromQt(key->key(), key->modifiers().testFlag(Qt::KeypadModifier));
      // Unknown keys and bare Shift, Ctrl or Alt go on to the window: a modifier counts only
      // together with another key.
      if (vk == kVkNone || vk == kVkShift || vk == kVkControl || vk == kVkMenu) return false;
      commandMap_->VideoKeyDown(vk, ModifiersFromQt(key->modifiers()));
      return true;
    }
    case QEvent::MouseButtonDblClick:
      // Qt sends an ordinary press before the double click, so VideoMousePress has already run
      // once for the first click.
      if (onVideo || (watched == main_->titleLabel() && docked_)) {
        ExecuteMenuCommand(kCmdFullScreen);
        return true;
      }
      break;
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (onVideo) {
        VideoMousePress(mouse, static_cast<QWidget*>(watched));
        return true;
      }
      if (watched == main_->titleLabel() && mouse->button() == Qt::LeftButton) {
        ShowMainMenuAt(main_->titleLabel()->mapToGlobal(QPoint(0, main_->titleLabel()->height())));
        return true;
      }
      if ((watched == main_->titleLabel() || watched == main_->titleStrip()) &&
          mouse->button() == Qt::RightButton) {
        // The strip's own menu comes with the context-menu event that follows; the press must
        // not go on to the main window, which would open the main menu over it.
        return true;
      }
      if (watched == main_ && mouse->button() == Qt::LeftButton) {
        RecordActivity();
        // The separate video window is brought forward first, so that clicking the panel does not
        // leave it behind other windows.
        if (!docked_ && video_->isVisible()) video_->raise();
        StartDrag(main_);
        AppLog::Write("formmousedown");
        return true;
      }
      if (watched == main_ && mouse->button() == Qt::RightButton) {
        ShowMainMenuAt(mouse->globalPosition().toPoint());
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (onVideo && mouse->button() == Qt::RightButton) {
        // A wheel turn with the right button held switched channels: no menu then.
        if (!commandMap_->TakeRightReleaseAsEnter()) {
          ShowMainMenuAt(mouse->globalPosition().toPoint());
        }
        return true;
      }
      break;
    }
    case QEvent::MouseMove: {
      if (!onVideo) break;
      auto* mouse = static_cast<QMouseEvent*>(event);
      const QPoint at = static_cast<QWidget*>(watched)->mapTo(video_, mouse->position().toPoint());
      const Qt::Edges edges = ResizeEdges(at);
      Qt::CursorShape shape = Qt::ArrowCursor;
      // Corners come first: a corner also contains a left or right edge, so the single-edge tests
      // below would give it the plain horizontal arrow.
      if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)) {
        shape = Qt::SizeFDiagCursor;
      } else if (edges == (Qt::RightEdge | Qt::TopEdge) ||
                 edges == (Qt::LeftEdge | Qt::BottomEdge)) {
        shape = Qt::SizeBDiagCursor;
      } else if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
        shape = Qt::SizeHorCursor;
      } else if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
        shape = Qt::SizeVerCursor;
      }
      // Jitter does not bring a hidden cursor back: 2 + 2 pixels is ignored, 3 + 2 counts. The
      // stored position changes only when a move counts, so a slow drift adds up until it does.
      if ((at - lastMousePos_).manhattanLength() > 4) {
        lastMousePos_ = at;
        cursorHidden_ = false;
        cursorTimer_.start();
        RecordActivity();
      }
      // Set on the window and on its inner area alike, because a child with a cursor of its own
      // does not take its parent's.
      const QCursor cursor(cursorHidden_ ? Qt::BlankCursor : shape);
      video_->setCursor(cursor);
      video_->videoArea()->setCursor(cursor);
      break;
    }
    case QEvent::Wheel: {
      if (!onVideo && watched != main_) break;
      auto* wheel = static_cast<QWheelEvent*>(event);
      int flags = 0;
      if (wheel->buttons() & Qt::LeftButton) flags |= kWheelLeftButton;
      if (wheel->buttons() & Qt::RightButton) flags |= kWheelRightButton;
      if (wheel->buttons() & Qt::MiddleButton) flags |= kWheelMiddleButton;
      if (wheel->modifiers() & Qt::ShiftModifier) flags |= kWheelShift;
      if (wheel->modifiers() & Qt::ControlModifier) flags |= kWheelCtrl;
      int delta = wheel->angleDelta().y();
      // Qt turns Shift+wheel into a horizontal turn on some platforms.
      if (delta == 0) delta = wheel->angleDelta().x();
      commandMap_->VideoWheel(delta, flags);
      return true;
    }
    case QEvent::DragEnter:
      if (watched == main_) {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        // Only a drag that carries addresses is accepted, and without that acceptance no drop
        // follows.
        if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
        return true;
      }
      break;
    case QEvent::Drop:
      if (watched == main_) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = drop->mimeData()->urls();
        // Only the first item counts, and it must be an existing local file; anything else is
        // swallowed without playing.
        if (!urls.isEmpty() && urls.first().isLocalFile() &&
            QFileInfo::exists(urls.first().toLocalFile())) {
          PlayAddress(urls.first().toLocalFile().toStdString());
        }
        return true;
      }
      break;
    case QEvent::Resize:
      if (watched == video_) ApplyVideoLayout();
      break;
    case QEvent::Move:
      // Only moves the user made through the window system snap and attach.
      if (event->spontaneous() && (watched == main_ || (watched == video_ && !docked_))) {
        WindowMoved(static_cast<QWidget*>(watched));
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kvelo
