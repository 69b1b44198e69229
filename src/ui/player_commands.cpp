/*
 * Turns button clicks, menu numbers, mouse presses and key actions into calls on the player's
 * pieces: playback, windows, channel panel and on-screen display. ConnectControlPanel wires the
 * window signals, and many of them end in ExecuteMenuCommand, which picks the action by number.
 * The command map made in the constructor reaches the same actions through the CommandMapTarget
 * methods in the second half. Settings shared by the pieces live in PanelState: a method changes
 * the value there first, then asks the layout or playback to apply it, and shows the result on the
 * display last.
 */
#include "ui/player_commands.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "app/hot_keys.h"
#include "app/menu_commands.h"
#include "app/panel_state.h"
#include "app/profile.h"
#include "app/user_interface.h"
#include "app/video_layout.h"
#include "channels/channel.h"
#include "playback/player_core.h"
#include "channels/channel_list_file.h"
#include "playback/vlc_plugin.h"
#include "ui/channel_panel.h"
#include "ui/main_window.h"
#include "ui/on_screen_display.h"
#include "ui/osd_overlay.h"
#include "ui/playback_controller.h"
#include "ui/player_guide.h"
#include "ui/player_menus.h"
#include "ui/player_ui_detail.h"
#include "ui/qt_keys.h"
#include "ui/status_timer.h"
#include "ui/tray_icon.h"
#include "ui/video_window.h"
#include "ui/window_layout.h"

namespace kvelo {
using namespace player_ui_detail;

// pieces_ has to be set before the command map is made: the map takes the hot keys from the
// member, because the argument has been moved from by then.
PlayerCommands::PlayerCommands(Pieces pieces, QObject* parent)
    : QObject(parent),
      pieces_(std::move(pieces)),
      commandMap_(std::make_unique<CommandMap>(*this, pieces_.hotKeys)) {}

PlayerCommands::~PlayerCommands() = default;

// ---- the control panel ---------------------------------------------------------------------

void PlayerCommands::ConnectControlPanel() {
  // Meant to run once, with both windows already made. A second run would connect every signal
  // again, and one click would then act twice.
  MainWindow* main = pieces_.layout.mainWindow();
  // With this maximum a slider position is a volume as it stands, and SetVolume passes it on
  // without scaling.
  main->volumeSlider()->setMaximum(kVolumeMaximum);
  connect(main->menuButton(), &QPushButton::clicked, this, [this, main] {
    // The point (0, height) is the button's lower left corner, so the menu opens directly below
    // it.
    ShowMainMenuAt(main->menuButton()->mapToGlobal(QPoint(0, main->menuButton()->height())));
  });
  connect(main, &MainWindow::buttonClicked, this, [this](int number) {
    // Needed for the buttons that call a method directly; those that go through ExecuteMenuCommand
    // record the activity there as well.
    RecordActivity();
    switch (static_cast<PanelButton>(number)) {
      // Play and Pause do not share kCmdPlayPause: Pause acts only while the engine is playing,
      // and Play resumes a paused engine or starts the last address again.
      case PanelButton::kPlay:
        PlayLastAgain();
        break;
      case PanelButton::kPause:
        Pause();
        break;
      case PanelButton::kStop:
        ExecuteMenuCommand(kCmdStop);
        break;
      case PanelButton::kRecord:
        ExecuteMenuCommand(kCmdRecord);
        break;
      case PanelButton::kOpenFile:
        ExecuteMenuCommand(kCmdOpenFile);
        break;
      case PanelButton::kMute:
        ToggleMute();
        break;
      case PanelButton::kGuide:
        ExecuteMenuCommand(kCmdGuidePanel);
        break;
      case PanelButton::kChannelList:
        ExecuteMenuCommand(kCmdChannelList);
        break;
      case PanelButton::kSnapshot:
        ExecuteMenuCommand(kCmdSnapshot);
        break;
      case PanelButton::kSettings:
        ExecuteMenuCommand(kCmdSettings);
        break;
      case PanelButton::kPrevious:
        ExecuteMenuCommand(kCmdChannelBack);
        break;
      case PanelButton::kNext:
        ExecuteMenuCommand(kCmdChannelForward);
        break;
      case PanelButton::kVolumeUp:
        ExecuteMenuCommand(kCmdVolumeUp);
        break;
      case PanelButton::kVolumeDown:
        ExecuteMenuCommand(kCmdVolumeDown);
        break;
      // The rate moves by a quarter: one press of Faster at normal speed shows "1.25x".
      case PanelButton::kSlower:
        ChangeRate(-0.25);
        break;
      case PanelButton::kFaster:
        ChangeRate(0.25);
        break;
      case PanelButton::kSeekBack:
        SeekBack();
        break;
      case PanelButton::kSeekForward:
        SeekForward();
        break;
    }
  });
  connect(main->volumeSlider(), &FlatSlider::clicked, this, [this](int position) {
    SetVolume(position);
    // Makes volume the current adjustment, which PressOnOsd asks about when it chooses between the
    // volume bar and the channel information.
    commandMap_->SetAdjustMode(AdjustMode::kVolume);
  });
  connect(main->positionSlider(), &FlatSlider::clicked, this, [this, main](int position) {
    TVLCPlugin* engine = pieces_.playback.engine();
    if (!engine || !engine->IsPlaying()) return;
    // The cast comes before the division, which would otherwise be done in integers and give 0
    // nearly everywhere. Position 250 of a maximum of 1000 becomes 0.25.
    engine->SetPosition(static_cast<double>(position) / main->positionSlider()->maximum());
  });
  // QComboBox emits activated only for a choice by the user, not for setCurrentIndex.
  // SelectChannelFromSelector relies on this: it sets the index itself and then switches once.
  connect(main->channelSelector(), QOverload<int>::of(&QComboBox::activated), this,
          [this](int index) { pieces_.playback.SwitchToChannel(index, true); });
  connect(main->restoreButton(), &QPushButton::clicked, this,
          [this] { pieces_.layout.RestoreRequested(); });
  connect(main, &MainWindow::minimizeClicked, main, &QWidget::showMinimized);
  connect(main, &MainWindow::fullScreenClicked, this,
          [this] { ExecuteMenuCommand(kCmdFullScreen); });
  connect(main, &MainWindow::closeClicked, this, [this] { ExecuteMenuCommand(kCmdExit); });
  connect(main, &MainWindow::closeRequested, this,
          [this] { pieces_.requestClose(CloseSource::kMain); });
  // The video window names itself as the source, so that the close handler can tell its request
  // from one of the main window.
  connect(pieces_.layout.videoWindow(), &VideoWindow::closeRequested, this,
          [this] { pieces_.requestClose(CloseSource::kVideo); });
}

// The state is written first because ApplyVolume reads the volume from it. The value is not
// limited here: a caller must pass 0 … kVolumeMaximum, as the volume commands do with their clamp.
void PlayerCommands::SetVolume(int volume) {
  pieces_.state.volume = volume;
  pieces_.layout.mainWindow()->volumeSlider()->setPosition(volume);
  pieces_.playback.ApplyVolume();
  ShowAdjustment(AdjustMode::kVolume);
}

void PlayerCommands::RunPanelMenuItem(int item) {
  RecordActivity();
  WindowLayout& layout = pieces_.layout;
  switch (static_cast<PanelMenuItem>(item)) {
    case PanelMenuItem::kOnTop:
      pieces_.state.panelOnTop = !pieces_.state.panelOnTop;
      layout.UpdateOnTop();
      break;
    case PanelMenuItem::kFrame:
      layout.SetMainFrame(!pieces_.state.panelBorder);
      // Qt may make a new native window when a window's frame changes, so the video is attached
      // again after the change and not before it.
      layout.ReattachVideo();
      break;
    case PanelMenuItem::kDock:
      layout.Dock(true);
      break;
    case PanelMenuItem::kMinimize:
      layout.mainWindow()->showMinimized();
      break;
    case PanelMenuItem::kToTray:
      ExecuteMenuCommand(kCmdToTray);
      break;
    case PanelMenuItem::kClose:
      ExecuteMenuCommand(kCmdExit);
      break;
  }
}

// Only a strip at the list's side reacts: the outer tenth of the width, between 40 and 60 percent
// of the height. In an area of 1000 × 500 with the list on the right, that is x from 900 and y
// from 200 to 300; with the list on the left, x below 100.
void PlayerCommands::ListEdgeClick(const QPoint& at, const QSize& size) {
  const bool onLeft = pieces_.channelPanel.options().onLeft;
  const bool atSide = onLeft ? at.x() < size.width() / 10 : at.x() >= size.width() * 9 / 10;
  if (atSide && at.y() >= size.height() * 4 / 10 && at.y() <= size.height() * 6 / 10) {
    ExecuteMenuCommand(kCmdChannelList);
  }
}

// A press has one of three results: it seeks in something that has a length, turns the volume bar
// back into the channel information, or brings up the volume bar. A press outside the visible box
// is ignored.
void PlayerCommands::PressOnOsd(const QPoint& globalPos) {
  if (!OsdBoxAt(globalPos)) return;
  OnScreenDisplay& osd = pieces_.osd;
  const QRect box = osd.overlay().boxGlobalRect();
  TVLCPlugin* engine = pieces_.playback.engine();
  PlayerCore* core = pieces_.playback.core();
  const bool archive = core && core->State().mrlHasExtra;
  // Seeking needs the information box on display, a file, address or archive programme rather than
  // a live channel, and a length known to the engine.
  if (osd.ShowsCurrentChannel() && (!ChannelCurrent() || archive) && engine &&
      engine->GetLength() > 0) {
    // A paused or stopped engine is not moved: the press resumes it or starts the last address
    // again.
    if (!engine->IsPlaying()) {
      PlayLastAgain();
      return;
    }
    // For a box that begins at x = 100 and is 800 wide, a press at 500 gives 0.5. The width cannot
    // be zero here, since OsdBoxAt found the point inside the box.
    const double fraction = static_cast<double>(globalPos.x() - box.left()) / box.width();
    engine->SetPosition(std::clamp(fraction, 0.0, 1.0));
    ShowChannelInfo();
  } else if (osd.ShowsAdjustment() && commandMap_->CurrentAdjustMode() == AdjustMode::kVolume) {
    ShowChannelInfo();
  } else {
    ShowAdjustment(AdjustMode::kVolume);
  }
}

// Visibility is tested first, so a press where a hidden box would lie is not taken for a press on
// it.
bool PlayerCommands::OsdBoxAt(const QPoint& globalPos) const {
  return pieces_.osd.BoxVisible() && pieces_.osd.overlay().boxGlobalRect().contains(globalPos);
}

bool PlayerCommands::PointerOverOsd() const {
  return pieces_.osd.BoxVisible() && pieces_.osd.PointerOverBox();
}

void PlayerCommands::TrayClicked() { pieces_.layout.RestoreFromTray(); }

void PlayerCommands::TrayMenuRequested(const QPoint& globalPos) {
  // The windows return before the menu opens, so the check marks set by ShowMainMenuAt describe
  // the restored state.
  if (pieces_.layout.inTray()) pieces_.layout.RestoreFromTray();
  ShowMainMenuAt(globalPos);
}

void PlayerCommands::ShowMainMenuAt(const QPoint& globalPos) {
  RecordActivity();
  // The marks are brought up to date at each opening, so commands that change the layout or the
  // state do not have to touch the menu.
  pieces_.menus.UpdateChecks(pieces_.layout, pieces_.state);
  pieces_.menus.PopupMainMenu(globalPos);
}

void PlayerCommands::ToggleFullScreen() {
  RecordActivity();
  // The test sits here and not in the menu code because keys and buttons arrive by this way too; a
  // disabled menu item switches off all of them.
  if (!pieces_.menus.enabled(kCmdFullScreen)) return;
  pieces_.layout.ToggleFullScreen();
  // Whatever is already on display stays; the channel information appears only on an empty screen.
  if (!pieces_.osd.Visible()) ShowChannelInfo();
}

void PlayerCommands::PlayAddress(const std::string& mrl) { pieces_.playback.PlayAddress(mrl); }

// ---- the numbered commands -----------------------------------------------------------------

void PlayerCommands::ExecuteMenuCommand(int command) {
  RecordActivity();
  WindowLayout& layout = pieces_.layout;
  PlaybackController& playback = pieces_.playback;
  ChannelList& channels = pieces_.channels;
  PanelState& state = pieces_.state;
  MainWindow* main = layout.mainWindow();
  VideoWindow* video = layout.videoWindow();
  // Numbers above the base stand for entries of the channel list: base + 1 is index 0, which asks
  // for a file, and base + 6 is channel 5. An index beyond the end of the list is ignored.
  if (command > kDefaultChannelBase) {
    const int index = command - kDefaultChannelBase - 1;
    if (index > channels.HighIndex) return;
    if (index == 0) {
      ExecuteMenuCommand(kCmdOpenFile);
    } else {
      playback.SwitchToChannel(index, true);
    }
    return;
  }
  if (command >= kCmdVideoSizeFirst && command <= kCmdVideoSizeLast) {
    // The size is read from the menu item's caption, so changing that text changes what the
    // command does. A caption that yields no size leaves the window as it is.
    if (auto size = VideoSizeFromCaption(pieces_.menus.action(command)->text().toStdString())) {
      layout.SetVideoSize(size->width, size->height);
    }
    return;
  }
  const int count = channels.HighIndex;
  switch (command) {
    case kCmdFullScreen:
      ToggleFullScreen();
      break;
    case kCmdOtherMonitor:
      layout.FullScreenOnMonitor(-1);
      break;
    case kCmdVideoOnTop:
      state.videoOnTop = !state.videoOnTop;
      layout.UpdateOnTop();
      layout.ApplyVideoLayout();
      break;
    case kCmdFullScreenOnTop:
      state.videoFsOnTop = !state.videoFsOnTop;
      layout.UpdateOnTop();
      layout.ApplyVideoLayout();
      break;
    case kCmdControlPanel:
      // While the windows are docked the panel is not hidden or shown on its own, and the command
      // does nothing.
      if (layout.docked()) break;
      if (main->isVisible()) {
        main->hide();
        // Hiding the active window would leave the keyboard without a player window, so the video
        // window is activated if it can be seen.
        if (video->isVisible()) video->activateWindow();
      } else {
        main->show();
      }
      break;
    case kCmdVideoWindow:
      if (layout.docked()) break;
      video->setVisible(!video->isVisible());
      layout.ReattachVideo();
      break;
    case kCmdChannelList:
      pieces_.channelPanel.ShowList(!pieces_.channelPanel.ListShown());
      break;
    case kCmdGuidePanel:
      pieces_.channelPanel.ToggleGuide();
      break;
    case kCmdUpdateGuide:
      pieces_.guide.StartUpdate();
      break;
    case kCmdPlayPause:
      playback.PlayPause();
      break;
    case kCmdStop:
      playback.StopButton();
      break;
    case kCmdOpenFile: {
      // Channel lists first (an HLS playlist shares their extensions and still plays).
      const QString file = QFileDialog::getOpenFileName(
          main, Q(AppTitle()), QString(),
          QStringLiteral("Списки каналов (*.m3u *.m3u8);;Все файлы (*)"));
      // The dialog returns an empty name when it is cancelled.
      if (file.isEmpty()) break;
      const std::string path = file.toStdString();
      // Without a handler for channel lists, a list file is played like any other address.
      if (openChannelList_ && ClassifyOpenedFile(path) == OpenedFileKind::kChannelList) {
        openChannelList_(path);
      } else {
        PlayAddress(path);
      }
      break;
    }
    case kCmdOpenClipboard: {
      // Trimming removes the line break that often comes with a copied address, and makes a
      // clipboard of blanks count as empty.
      const QString text = QGuiApplication::clipboard()->text().trimmed();
      if (!text.isEmpty()) PlayAddress(text.toStdString());
      break;
    }
    case kCmdVolumeUp:
    case kCmdVolumeDown:
      SetVolume(std::clamp(state.volume + (command == kCmdVolumeUp ? 1 : -1), 0, kVolumeMaximum));
      break;
    case kCmdMute:
      ToggleMute();
      break;
    case kCmdAudioTrack:
      if (std::optional<int> track = playback.NextAudioTrack()) {
        pieces_.osd.ShowMessage("Аудио: " + std::to_string(*track), kOsdTimerRestart);
      }
      break;
    case kCmdChannelBack:
      if (count < 1) break;
      // Steps down and wraps to the end. With 5 channels, 4 leads to 3, and both 1 and the
      // File-or-stream entry 0 lead to 5.
      playback.SwitchToChannel(channels.CurrentIndex <= 1 ? count : channels.CurrentIndex - 1,
                               true);
      break;
    case kCmdChannelForward:
      // An empty list has to leave here, because the next step takes a remainder by count.
      if (count < 1) break;
      // With 5 channels, 4 gives 4 % 5 + 1 = 5, 5 wraps to 1, and the File-or-stream entry 0 also
      // leads to 1.
      playback.SwitchToChannel(channels.CurrentIndex % count + 1, true);
      break;
    case kCmdPreviousChannel:
      // A negative index means there is nothing to go back to, and one above count no longer fits
      // the list. Index 0 is allowed, so a file or address can be returned to.
      if (channels.PreviousIndex >= 0 && channels.PreviousIndex <= count &&
          channels.PreviousIndex != channels.CurrentIndex) {
        playback.SwitchToChannel(channels.PreviousIndex, true);
      }
      break;
    case kCmdRecord:
      playback.ToggleRecording();
      break;
    case kCmdSnapshot: {
      const std::string file = playback.TakeSnapshot();
      if (!file.empty()) pieces_.osd.ShowMessage(file, kOsdTimerRestart);
      break;
    }
    case kCmdShowProgramme:
      pieces_.osd.ToggleChannelInfo();
      break;
    case kCmdToTray:
      // The icon appears only when the layout reports that it really went to the tray.
      if (layout.ToTray(pieces_.tray.available())) pieces_.tray.SetShown(true);
      break;
    case kCmdExit:
      pieces_.requestClose(CloseSource::kMain);
      break;
    case kCmdSettings:
    case kCmdAutoMatchGuides:
      // The handler receives the command number, as one handler serves both commands.
      if (settingsCommands_) settingsCommands_(command);
      break;
    default:
      // Surfing, background recording, the export and the scheduler arrive with their own
      // windows (their items are disabled until then).
      break;
  }
}

// ---- CommandMapTarget ----------------------------------------------------------------------

void PlayerCommands::RecordActivity() { pieces_.status.RecordActivity(); }

bool PlayerCommands::GuideVisible() const { return pieces_.channelPanel.GuideShown(); }

bool PlayerCommands::ListVisible() const { return pieces_.channelPanel.ListShown(); }

// A hidden list is at no edge, whatever side the option names.
bool PlayerCommands::ListAtLeftEdge() const {
  return pieces_.channelPanel.ListShown() && pieces_.channelPanel.options().onLeft;
}

bool PlayerCommands::ArchivePlaying() const { return pieces_.playback.ArchivePlaying(); }

void PlayerCommands::GuideSelectEdge(bool last) { pieces_.channelPanel.GuideSelectEdge(last); }

void PlayerCommands::GuideMoveSelection(int step) { pieces_.channelPanel.GuideMoveSelection(step); }

void PlayerCommands::GuideActivateSelection() { pieces_.channelPanel.GuideActivateSelection(); }

void PlayerCommands::ListSelectEdge(bool last) { pieces_.channelPanel.SelectEdge(last); }

void PlayerCommands::ListMoveSelection(int step) { pieces_.channelPanel.MoveSelection(step); }

void PlayerCommands::ListToggleGroupOfSelection() { pieces_.channelPanel.ToggleGroupOfSelection(); }

void PlayerCommands::ListActivateSelection() { pieces_.channelPanel.ActivateSelection(); }

void PlayerCommands::ShowList(bool visible) { pieces_.channelPanel.ShowList(visible); }

bool PlayerCommands::FullScreen() const { return pieces_.layout.fullScreen(); }

bool PlayerCommands::Docked() const { return pieces_.layout.docked(); }

bool PlayerCommands::MainWindowVisible() const { return pieces_.layout.mainWindow()->isVisible(); }

// Index 0 is the File-or-stream entry and does not count as a channel.
bool PlayerCommands::ChannelCurrent() const { return pieces_.channels.CurrentIndex >= 1; }

bool PlayerCommands::Playing() const { return pieces_.playback.Playing(); }

// A negative HighIndex, as for a list without entries, is reported as 0.
int PlayerCommands::LastChannelNumber() const { return std::max(0, pieces_.channels.HighIndex); }

void PlayerCommands::Seek(double delta) {
  if (!pieces_.playback.engine()) return;
  FlatSlider* slider = pieces_.layout.mainWindow()->positionSlider();
  // The slider stands in for the position: at either end nothing is moved, so with a maximum of
  // 1000 only 1 to 999 allow a seek.
  if (slider->position() <= 0 || slider->position() >= slider->maximum()) return;
  pieces_.playback.SeekBy(delta);
  // A file or an address shows where it is now.
  if (!ChannelCurrent() || ArchivePlaying()) ShowChannelInfo();
}

// The step is a fraction of the whole length, not a time: 0.005 of a two-hour film is 36 seconds.
void PlayerCommands::SeekBack() { Seek(-0.005); }

void PlayerCommands::SeekForward() { Seek(0.005); }

void PlayerCommands::ChangeRate(double delta) {
  if (std::optional<double> rate = pieces_.playback.ChangeRate(delta)) {
    // Two decimals are always shown, so normal speed reads "1.00x". Without an engine there is no
    // rate and no message.
    pieces_.osd.ShowMessage(QString::number(*rate, 'f', 2).toStdString() + "x", kOsdTimerRestart);
  }
}

void PlayerCommands::ToggleMute() {
  // Playback flips state.muted, so this call must come before the mark and the display read it.
  pieces_.playback.ToggleMute();
  pieces_.layout.mainWindow()->muteMark()->setVisible(pieces_.state.muted);
  pieces_.osd.SetMuted(pieces_.state.muted);
}

void PlayerCommands::StopOrStopRecording() { pieces_.playback.StopButton(); }

void PlayerCommands::PlayLastAgain() { pieces_.playback.PlayLastAgain(); }

void PlayerCommands::Pause() { pieces_.playback.Pause(); }

// Zoom belongs to the window layout, while the other modes go to the picture values. The display
// is updated last, so that it shows the value after the step.
void PlayerCommands::AdjustStep(AdjustMode mode, int step) {
  if (mode == AdjustMode::kZoom) {
    ChangeZoom(step, false);
  } else {
    pieces_.playback.AdjustPicture(mode, step);
  }
  ShowAdjustment(mode);
}

void PlayerCommands::ChangeZoom(int delta, bool reset) {
  // A reset ignores delta and returns to 0, which is also the lower limit.
  pieces_.state.zoom = reset ? 0 : std::clamp(pieces_.state.zoom + delta, 0, kZoomMaximum);
  pieces_.layout.ApplyVideoLayout();
}

void PlayerCommands::CycleAspectRatio() {
  const std::string aspect = pieces_.playback.CycleAspectRatio();
  pieces_.osd.ShowMessage("Соотношение сторон: " + aspect, kOsdTimerRestart);
}

void PlayerCommands::CycleFitToWidth() {
  // The three settings follow each other as 0, 1, 2 and then 0 again.
  pieces_.state.fitToWidth = (pieces_.state.fitToWidth + 1) % 3;
  pieces_.layout.ApplyVideoLayout();
}

void PlayerCommands::ResizeVideoWindow(int percent) { pieces_.layout.ResizeVideoWindow(percent); }

bool PlayerCommands::OsdVisible() const { return pieces_.osd.Visible(); }

bool PlayerCommands::OsdShowsAdjustment() const { return pieces_.osd.ShowsAdjustment(); }

void PlayerCommands::ShowAdjustment(AdjustMode mode) { pieces_.osd.ShowAdjustment(mode); }

void PlayerCommands::ShowChannelInfo() { pieces_.osd.ShowChannelInfo(); }

bool PlayerCommands::NumberLabelVisible() const { return pieces_.osd.NumberVisible(); }

std::string PlayerCommands::NumberLabelText() const { return pieces_.osd.NumberText(); }

void PlayerCommands::ShowNumberLabel(const std::string& text) { pieces_.osd.ShowNumber(text); }

void PlayerCommands::CommitNumber(int number) { pieces_.osd.CommitNumber(number); }

void PlayerCommands::HideOsd() { pieces_.osd.HideOsd(); }

void PlayerCommands::SelectChannelFromSelector(int index) {
  QComboBox* selector = pieces_.layout.mainWindow()->channelSelector();
  // Selector positions are used as channel indexes. Entry 0 is not a channel, and a number past
  // the last entry is dropped without touching the selector.
  if (index <= 0 || index >= selector->count()) return;
  selector->setCurrentIndex(index);
  pieces_.playback.SwitchToChannel(index, true);
}

void PlayerCommands::StartAgentAndClose() {
  // The close request runs from the event loop 100 ms later, after the caller has returned. With
  // this object as the context, nothing runs if it is destroyed before then.
  QTimer::singleShot(100, this, [this] { ExecuteMenuCommand(kCmdExit); });
}

int PlayerCommands::CurrentModifiers() const {
  // queryKeyboardModifiers asks for the keys held down at this moment, while keyboardModifiers
  // would give those of the last event received.
  return ModifiersFromQt(QGuiApplication::queryKeyboardModifiers());
}

}  // namespace kvelo
