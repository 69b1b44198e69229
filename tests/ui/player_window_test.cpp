// The player's windows on a real X display with the real engine: the demo channels play in
// the video window, docked and undocked, in full screen and back; menu commands, number keys
// and Page Up/Down switch channels; hot-key overrides and translations reach the menus.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QUrl>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/menu_commands.h"
#include "app/osd_records.h"
#include "app/translation.h"
#include "channels/m3u_parser.h"
#include "playback/vlc_plugin.h"
#include "support/demo_media.h"
#include "support/test_media.h"
#include "support/test_support.h"
#include "ui/on_screen_display.h"
#include "ui/osd_overlay.h"
#include "ui/playback_controller.h"
#include "ui/player_ui.h"
#include "ui/window_input.h"
#include "ui/window_layout.h"
#include "ui_app.h"
#include "x11_windows.h"

namespace kvelo {
namespace {

constexpr char kEngineArgs[] = "aout=dummy,quiet,no-disable-screensaver";

class PlayerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(test::UiApp(), nullptr);
    demo_ = test::DemoMediaDir();
    ASSERT_FALSE(demo_.empty());
    ui_ = std::make_unique<PlayerUi>();
    ParseM3u(ui_->channels(), test::ReadFile(demo_ / "demo.m3u"), {});
    ASSERT_EQ(ui_->channels().HighIndex, 4);
    ui_->ChannelListChanged(ui_->channels());
    std::string error;
    ASSERT_TRUE(ui_->CreateEngine(kEngineArgs, error)) << error;
    PanelState& state = ui_->state();
    state.docked = true;
    state.panelLeft = 20;
    state.panelTop = 20;
    state.videoWidth = 640;
    state.videoHeight = 360;
    // The video alone, without the channel list beside it (its own tests show it): keys like
    // Up and Down act on the video then.
    state.listShown = false;
    ui_->RestoreLayout();
    ui_->SetFormCreated(true);
    ui_->StartTimers();
    test::PumpEvents(300);
  }

  void TearDown() override { ui_.reset(); }

  // The video area on the screen.
  QRect VideoRect() const {
    QWidget* video = ui_->videoWindow();
    return QRect(video->mapToGlobal(QPoint(0, 0)), video->size());
  }

  // Waits for the picture of the current channel and checks that the video area shows it.
  void ExpectPicture(const char* screenshotName) {
    ASSERT_TRUE(test::PumpUntil([&] { return ui_->playback().PictureShown(); }, 15000))
        << "no picture from the engine";
    test::PumpEvents(1200);  // a few frames and a main-timer tick
    EXPECT_FALSE(ui_->videoWindow()->idleVisible());
    QImage screen = test::GrabScreen();
    ASSERT_FALSE(screen.isNull());
    screen.save(QString::fromStdString((test::ArtifactDir() / screenshotName).string()));
    EXPECT_GT(test::NonBlackShare(screen, VideoRect()), 0.4)
        << "the video area is black; see " << (test::ArtifactDir() / screenshotName);
  }

  // The picture is in our video window and the engine has no window of its own.
  void ExpectPictureInOurWindow(const std::string& screenshotName) {
    ExpectPicture(screenshotName.c_str());
    const std::vector<std::string> own = test::EngineOwnWindows();
    EXPECT_TRUE(own.empty()) << "the engine draws into a window of its own after " << screenshotName
                             << ": " << own.front();
  }

  // Three rounds of full screen (F) and back (Escape) from the current layout, then a channel
  // switch, with the picture checked after every step.
  void FullScreenRounds(const std::string& layout) {
    const bool docked = ui_->layout().docked();
    ui_->SwitchToChannel(1, true);
    ExpectPictureInOurWindow(layout + "-start.png");
    for (int round = 1; round <= 3; ++round) {
      const std::string name = layout + "-round" + std::to_string(round);
      Key(Qt::Key_F);
      ASSERT_TRUE(test::PumpUntil([&] { return ui_->layout().fullScreen(); }, 5000)) << name;
      ExpectPictureInOurWindow(name + "-full-screen.png");
      Key(Qt::Key_Escape);
      ASSERT_TRUE(test::PumpUntil(
          [&] { return !ui_->layout().fullScreen() && ui_->layout().docked() == docked; }, 5000))
          << name;
      ExpectPictureInOurWindow(name + "-back.png");
    }
    ui_->commands().ExecuteMenuCommand(kCmdChannelForward);
    ASSERT_EQ(ui_->channels().CurrentIndex, 2);
    ExpectPictureInOurWindow(layout + "-after-switch.png");
  }

  void Key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers);
    QApplication::sendEvent(ui_->videoWindow(), &press);
  }

  std::filesystem::path demo_;
  std::unique_ptr<PlayerUi> ui_;
};

// A channel plays into the docked video window; undocking and docking again keep the video
// size and the picture, and the undocked panel sits right below the video.
TEST_F(PlayerWindowTest, PlaysDockedAndUndockedKeepingSizes) {
  EXPECT_TRUE(ui_->videoWindow()->idleVisible());
  ui_->SwitchToChannel(1, true);
  ExpectPicture("docked.png");
  EXPECT_TRUE(ui_->layout().docked());
  const QSize docked = ui_->videoWindow()->size();
  EXPECT_EQ(docked, QSize(640, 360));

  ui_->layout().Dock(true);
  test::PumpEvents(500);
  EXPECT_FALSE(ui_->layout().docked());
  EXPECT_TRUE(ui_->videoWindow()->isWindow());
  EXPECT_EQ(ui_->videoWindow()->size(), docked);
  EXPECT_EQ(ui_->mainWindow()->width(), MainWindow::kUndockedWidth);
  EXPECT_EQ(ui_->mainWindow()->y(), VideoRect().bottom() + 1);
  ExpectPicture("undocked.png");

  ui_->layout().Dock(true);
  test::PumpEvents(500);
  EXPECT_TRUE(ui_->layout().docked());
  EXPECT_EQ(ui_->videoWindow()->size(), docked);
  ExpectPicture("docked-again.png");
}

// A docked panel without its frame gets the frame back while undocked and loses it again when
// docked; the frame state kept for the next start is the docked one, and the picture survives.
TEST_F(PlayerWindowTest, UndockingGivesTheFrameBackAndDockingTakesItAway) {
  MainWindow* main = ui_->mainWindow();
  auto frameless = [main] { return main->windowFlags().testFlag(Qt::FramelessWindowHint); };
  ui_->SwitchToChannel(1, true);
  ExpectPicture("framed.png");
  ui_->panelMenu()->actions()[1]->trigger();  // "Обрамление окна"
  test::PumpEvents(300);
  EXPECT_TRUE(frameless());
  EXPECT_FALSE(ui_->layout().PanelBorderToSave());

  ui_->layout().Dock(true);
  test::PumpEvents(500);
  ASSERT_FALSE(ui_->layout().docked());
  EXPECT_FALSE(frameless()) << "the undocked panel has no frame";
  EXPECT_FALSE(ui_->layout().PanelBorderToSave()) << "the docked panel's frame state was lost";

  ui_->layout().Dock(true);
  test::PumpEvents(500);
  ASSERT_TRUE(ui_->layout().docked());
  EXPECT_TRUE(frameless());
  EXPECT_FALSE(ui_->layout().PanelBorderToSave());
  ExpectPicture("frameless-docked-again.png");
}

// Near the edges of the undocked video window the cursor takes a resize shape, and the main
// timer leaves it so.
TEST_F(PlayerWindowTest, ResizeCursorNearTheEdgesStays) {
  ui_->layout().Dock(true);
  test::PumpEvents(300);
  ASSERT_FALSE(ui_->layout().docked());
  QWidget* video = ui_->videoWindow();
  auto move = [&](QPoint at) {
    QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(video->mapToGlobal(at)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(video, &event);
  };
  move(QPoint(2, video->height() / 2));
  EXPECT_EQ(video->cursor().shape(), Qt::SizeHorCursor);
  test::PumpEvents(1000);  // a main-timer tick
  EXPECT_EQ(video->cursor().shape(), Qt::SizeHorCursor);
  move(QPoint(video->width() - 2, video->height() - 2));
  EXPECT_EQ(video->cursor().shape(), Qt::SizeFDiagCursor);
  move(QPoint(video->width() / 2, video->height() / 2));
  EXPECT_EQ(video->cursor().shape(), Qt::ArrowCursor);
}

// Full screen covers the screen and hides an idle cursor; leaving it docks the video again at
// its old size and place.
TEST_F(PlayerWindowTest, FullScreenAndBack) {
  ui_->SwitchToChannel(2, true);
  ExpectPicture("before-full-screen.png");
  const QSize docked = ui_->videoWindow()->size();
  const QRect panel = ui_->mainWindow()->geometry();
  ui_->commands().ExecuteMenuCommand(kCmdFullScreen);
  ASSERT_TRUE(test::PumpUntil(
      [&] {
        return ui_->videoWindow()->geometry() == QGuiApplication::primaryScreen()->geometry();
      },
      5000));
  EXPECT_TRUE(ui_->layout().fullScreen());
  ExpectPicture("full-screen.png");
  // Two seconds without a mouse move hide the cursor; a move shows it again.
  QWidget* video = ui_->videoWindow();
  auto move = [&](QPoint at) {
    QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(video->mapToGlobal(at)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(video, &event);
  };
  move(QPoint(300, 300));
  EXPECT_FALSE(ui_->input().cursorHidden());
  EXPECT_TRUE(test::PumpUntil(
      [&] { return ui_->input().cursorHidden() && video->cursor().shape() == Qt::BlankCursor; },
      4000));
  move(QPoint(340, 340));
  EXPECT_FALSE(ui_->input().cursorHidden());
  EXPECT_NE(video->cursor().shape(), Qt::BlankCursor);
  Key(Qt::Key_Escape);
  ASSERT_TRUE(test::PumpUntil([&] { return ui_->layout().docked(); }, 5000));
  test::PumpEvents(300);
  EXPECT_FALSE(ui_->layout().fullScreen());
  EXPECT_EQ(ui_->videoWindow()->size(), docked);
  // The window is back where it was: going full screen and back does not move it.
  EXPECT_EQ(ui_->mainWindow()->geometry(), panel);
}

// Going full screen and back again and again from the docked layout keeps the picture in the
// player's own window, and the next channel plays there too: the engine never opens a window
// of its own.
TEST_F(PlayerWindowTest, RepeatedFullScreenFromDockedKeepsThePicture) {
  ASSERT_TRUE(ui_->layout().docked());
  FullScreenRounds("fs-docked");
}

// The same from the undocked layout; hiding the video window and showing it again afterwards
// keeps the picture as well.
TEST_F(PlayerWindowTest, RepeatedFullScreenFromUndockedKeepsThePicture) {
  ui_->layout().Dock(true);
  test::PumpEvents(300);
  ASSERT_FALSE(ui_->layout().docked());
  FullScreenRounds("fs-undocked");
  ui_->commands().ExecuteMenuCommand(kCmdVideoWindow);
  ASSERT_TRUE(test::PumpUntil([&] { return !ui_->videoWindow()->isVisible(); }, 5000));
  ui_->commands().ExecuteMenuCommand(kCmdVideoWindow);
  ASSERT_TRUE(test::PumpUntil([&] { return ui_->videoWindow()->isVisible(); }, 5000));
  ExpectPictureInOurWindow("fs-undocked-shown-again.png");
}

// Menu commands, channel entries, Page Up/Down and typed numbers switch channels.
TEST_F(PlayerWindowTest, SwitchingByMenuKeysAndNumbers) {
  ChannelList& list = ui_->channels();
  ui_->SwitchToChannel(1, true);
  ui_->commands().ExecuteMenuCommand(kCmdChannelForward);
  EXPECT_EQ(list.CurrentIndex, 2);
  Key(Qt::Key_PageDown);
  EXPECT_EQ(list.CurrentIndex, 3);
  Key(Qt::Key_PageUp);
  Key(Qt::Key_PageUp);
  EXPECT_EQ(list.CurrentIndex, 1);
  Key(Qt::Key_PageUp);  // from the first channel to the last
  EXPECT_EQ(list.CurrentIndex, 4);
  Key(Qt::Key_3);  // 30 is above the 4 channels: committed at once
  EXPECT_EQ(list.CurrentIndex, 3);
  Key(Qt::Key_2, Qt::KeypadModifier);
  EXPECT_EQ(list.CurrentIndex, 2);
  Key(Qt::Key_Backspace);  // previous channel
  EXPECT_EQ(list.CurrentIndex, 3);
  ui_->menuAction(kDefaultChannelBase + 1 + 4)->trigger();
  EXPECT_EQ(list.CurrentIndex, 4);
  EXPECT_TRUE(ui_->menuAction(kDefaultChannelBase + 1 + 4)->isChecked());
  ui_->commands().ExecuteMenuCommand(kDefaultChannelBase + 1 +
                                     9);  // beyond the last channel: ignored
  EXPECT_EQ(list.CurrentIndex, 4);
  ExpectPicture("hls-channel.png");  // channel 4 is the HLS one
}

// A file that plays to its end is stopped by the main timer: the engine leaves its "ended"
// state and the play button comes back.
TEST_F(PlayerWindowTest, FileAtItsEndIsStopped) {
  const std::filesystem::path clip = test::SmallMp4Media();
  ASSERT_FALSE(clip.empty());
  ui_->playback().PlayAddress(clip.string());
  ExpectPicture("short-file.png");
  TVLCPlugin* engine = ui_->playback().engine();
  EXPECT_TRUE(test::PumpUntil([&] { return engine->GetState() == kStateStopped; }, 15000))
      << "engine state " << engine->GetState();
  test::PumpEvents(1000);
  EXPECT_FALSE(ui_->mainWindow()->button(PanelButton::kPlay)->isHidden());
  EXPECT_TRUE(ui_->videoWindow()->idleVisible());
}

// A file dropped on the main window plays as the File-or-stream entry; a wheel notch over the
// video changes the volume, other deltas do nothing.
TEST_F(PlayerWindowTest, DroppedFileAndWheel) {
  const std::filesystem::path clip = test::SmallTsMedia();
  ASSERT_FALSE(clip.empty());
  ui_->SwitchToChannel(2, true);
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(clip.string())),
                QUrl::fromLocalFile("/nonexistent/second.ts")});
  MainWindow* main = ui_->mainWindow();
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(main, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(main, &drop);
  EXPECT_EQ(ui_->channels()[0].Mrl, clip.string());
  ExpectPicture("dropped-file.png");
  EXPECT_EQ(ui_->channels().CurrentIndex, 0);

  QWidget* video = ui_->videoWindow();
  auto wheel = [&](int delta) {
    QWheelEvent event(QPointF(50, 50), QPointF(video->mapToGlobal(QPoint(50, 50))), QPoint(),
                      QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(video, &event);
  };
  const int volume = ui_->state().volume;
  wheel(120);
  EXPECT_EQ(ui_->state().volume, volume + 1);
  wheel(-120);
  wheel(-120);
  EXPECT_EQ(ui_->state().volume, volume - 1);
  wheel(30);  // a high-resolution step: nothing
  EXPECT_EQ(ui_->state().volume, volume - 1);
}

// The volume and mute restored at start-up reach the sound, not only the slider and the mute
// mark: a channel started afterwards plays at the stored volume, muted when it was muted.
TEST_F(PlayerWindowTest, RestoredVolumeAndMuteReachTheEngine) {
  TVLCPlugin* engine = ui_->playback().engine();
  PanelState& state = ui_->state();
  state.volume = 33;
  state.muted = true;
  ui_->RestoreLayout();
  EXPECT_EQ(ui_->mainWindow()->volumeSlider()->position(), 33);
  EXPECT_EQ(engine->Volume(), 66) << "the engine keeps the volume it had before the restore";
  EXPECT_TRUE(engine->Muted());
  ui_->SwitchToChannel(1, true);
  ExpectPicture("restored-volume.png");
  EXPECT_EQ(engine->Volume(), 66);
  EXPECT_TRUE(engine->Muted());
  EXPECT_EQ(ui_->panel().volume, 33);
}

// In the brightness and contrast adjustment modes Up and Down change the picture value by a
// hundredth of its range and store it with the current channel.
TEST_F(PlayerWindowTest, UpDownAdjustBrightnessAndContrast) {
  ui_->SwitchToChannel(1, true);
  ExpectPicture("adjust-picture.png");
  PlaybackPanel& panel = ui_->panel();
  const std::string before = ui_->channels()[1].Settings;
  const int brightness = panel.brightness;
  ui_->commandMap().SetAdjustMode(AdjustMode::kBrightness);
  Key(Qt::Key_Up);
  EXPECT_EQ(panel.brightness, brightness + 2);
  EXPECT_NE(ui_->channels()[1].Settings, before) << "the change is not kept with the channel";
  const int contrast = panel.contrast;
  ui_->commandMap().SetAdjustMode(AdjustMode::kContrast);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  EXPECT_EQ(panel.contrast, contrast - 4);
  EXPECT_EQ(panel.brightness, brightness + 2);
  EXPECT_EQ(ui_->state().volume, 10) << "Up and Down changed the volume";
}

// Seeking in a played file (Shift+Right, and the seek button) moves it and shows the
// File-or-stream information on the video.
TEST_F(PlayerWindowTest, SeekingAFileShowsWhereItIs) {
  const std::filesystem::path clip = test::SmallMp4Media();
  ASSERT_FALSE(clip.empty());
  ui_->playback().PlayAddress(clip.string());
  ExpectPicture("seek-file.png");
  FlatSlider* slider = ui_->mainWindow()->positionSlider();
  ASSERT_TRUE(test::PumpUntil(
      [&] { return slider->position() > 0 && slider->position() < slider->maximum(); }, 3000));
  OnScreenDisplay& osd = ui_->osd();
  osd.HideOsd();
  Key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_TRUE(osd.Visible());
  EXPECT_EQ(osd.NumberText(), " 0. Файл или поток  ");
  // The box shows the file by its name, where it is and how long it is.
  const OsdRecord shown = ParseOsdRecord(osd.controller().Scene().box);
  EXPECT_EQ(shown.kind, OsdRecordKind::kChannel);
  EXPECT_EQ(shown.title, clip.stem().string());
  EXPECT_FALSE(shown.right.empty());
  osd.HideOsd();
  ui_->mainWindow()->button(PanelButton::kSeekBack)->click();
  EXPECT_TRUE(osd.Visible());
}

// The snapshot command (F4) writes a picture of the playing channel into the recording folder.
TEST_F(PlayerWindowTest, SnapshotCommandWritesAPicture) {
  test::ScratchDir folder("player-snapshots");
  ui_->panel().recordingFolder = folder.path().string() + "/";
  ui_->SwitchToChannel(3, true);
  ExpectPicture("snapshot-channel.png");
  Key(Qt::Key_F4);
  EXPECT_TRUE(test::PumpUntil(
      [&] {
        return std::any_of(std::filesystem::directory_iterator(folder.path()),
                           std::filesystem::directory_iterator(),
                           [](const auto& entry) { return entry.file_size() > 1000; });
      },
      5000))
      << "no snapshot file in " << folder.path();
}

// While a recording runs the video shows "REC" with its elapsed time and file size; the label
// goes when the recording stops.
TEST_F(PlayerWindowTest, RecordingIndicator) {
  test::ScratchDir folder("player-recordings");
  ui_->panel().recordingFolder = folder.path().string() + "/";
  ui_->SwitchToChannel(1, true);
  ExpectPicture("before-recording.png");
  const OsdOverlay& rec = ui_->osd().overlay();
  EXPECT_FALSE(rec.recordingVisible());
  Key(Qt::Key_F2);
  EXPECT_TRUE(test::PumpUntil(
      [&] { return rec.recordingVisible() && rec.recordingText().startsWith("REC 00:00:0"); },
      10000))
      << rec.recordingText().toStdString();
  EXPECT_TRUE(rec.recordingText().endsWith(" Mb")) << rec.recordingText().toStdString();
  Key(Qt::Key_F2);
  EXPECT_TRUE(test::PumpUntil([&] { return !rec.recordingVisible(); }, 5000));
}

// "Keys" overrides change what keys do and what the menu captions show; translations keep the
// key names.
TEST_F(PlayerWindowTest, HotKeyOverridesAndTranslationInMenus) {
  test::ScratchDir dir("player-translation");
  const std::string file = (dir / "kvelo-player.lng").string();
  test::WriteFile(file, TranslationKey("Выход") + "=Exit\n" + TranslationKey("Канал вперёд") +
                            "=Next channel\n" + TranslationKey("Меню") + "=Menu\n");
  ui_->TranslateWindows(file);
  HotKeyTable keys;
  std::map<std::string, std::string> section = {{"count", "2"}, {"0", "78;0;46"}, {"1", "0;0;42"}};
  keys.ApplyOverrides([&](const std::string& key) { return section[key]; });
  ui_->ApplyHotKeys(keys);
  EXPECT_EQ(ui_->menuAction(kCmdExit)->text(), "Exit\t(Alt+X)");
  EXPECT_EQ(ui_->menuAction(kCmdChannelForward)->text(), "Next channel\t(N)");
  EXPECT_EQ(ui_->menuAction(kCmdMute)->text().indexOf('\t'), -1);
  EXPECT_EQ(ui_->mainWindow()->menuButton()->text(), "Menu");
  // Button tooltips come from the translated captions, without the key names.
  EXPECT_EQ(ui_->mainWindow()->button(PanelButton::kNext)->toolTip(), "Next channel");

  ui_->SwitchToChannel(1, true);
  Key(Qt::Key_N);
  EXPECT_EQ(ui_->channels().CurrentIndex, 2);
  const bool muted = ui_->state().muted;
  Key(Qt::Key_M);  // no longer bound
  EXPECT_EQ(ui_->state().muted, muted);
  Key(Qt::Key_PageDown);  // its command now has N instead
  EXPECT_EQ(ui_->channels().CurrentIndex, 2);
  Key(Qt::Key_PageUp);  // another default still works
  EXPECT_EQ(ui_->channels().CurrentIndex, 1);
}

}  // namespace
}  // namespace kvelo
