// The player's windows on a real X display with the real engine: the demo channels play in
// the video window, docked and undocked, in full screen and back; menu commands, number keys
// and Page Up/Down switch channels; hot-key overrides and translations reach the menus.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <memory>

#include "app/menu_commands.h"
#include "app/translation.h"
#include "channels/m3u_parser.h"
#include "support/demo_media.h"
#include "support/test_support.h"
#include "ui/player_ui.h"
#include "ui_app.h"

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
    ui_->ShowChannels();
    std::string error;
    ASSERT_TRUE(ui_->CreateEngine(kEngineArgs, error)) << error;
    PanelState& state = ui_->state();
    state.docked = true;
    state.panelLeft = 20;
    state.panelTop = 20;
    state.videoWidth = 640;
    state.videoHeight = 360;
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
    ASSERT_TRUE(test::PumpUntil([&] { return ui_->PictureShown(); }, 15000))
        << "no picture from the engine";
    test::PumpEvents(1200);  // a few frames and a main-timer tick
    EXPECT_FALSE(ui_->videoWindow()->idleVisible());
    QImage screen = test::GrabScreen();
    ASSERT_FALSE(screen.isNull());
    screen.save(QString::fromStdString((test::ArtifactDir() / screenshotName).string()));
    EXPECT_GT(test::NonBlackShare(screen, VideoRect()), 0.4)
        << "the video area is black; see " << (test::ArtifactDir() / screenshotName);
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
  EXPECT_TRUE(ui_->docked());
  const QSize docked = ui_->videoWindow()->size();
  EXPECT_EQ(docked, QSize(640, 360));

  ui_->Dock(true);
  test::PumpEvents(500);
  EXPECT_FALSE(ui_->docked());
  EXPECT_TRUE(ui_->videoWindow()->isWindow());
  EXPECT_EQ(ui_->videoWindow()->size(), docked);
  EXPECT_EQ(ui_->mainWindow()->width(), MainWindow::kUndockedWidth);
  EXPECT_EQ(ui_->mainWindow()->y(), VideoRect().bottom() + 1);
  ExpectPicture("undocked.png");

  ui_->Dock(true);
  test::PumpEvents(500);
  EXPECT_TRUE(ui_->docked());
  EXPECT_EQ(ui_->videoWindow()->size(), docked);
  ExpectPicture("docked-again.png");
}

// Full screen covers the screen and leaving it docks the video again at its old size.
TEST_F(PlayerWindowTest, FullScreenAndBack) {
  ui_->SwitchToChannel(2, true);
  ExpectPicture("before-full-screen.png");
  const QSize docked = ui_->videoWindow()->size();
  ui_->ExecuteMenuCommand(kCmdFullScreen);
  ASSERT_TRUE(test::PumpUntil(
      [&] {
        return ui_->videoWindow()->geometry() == QGuiApplication::primaryScreen()->geometry();
      },
      5000));
  EXPECT_TRUE(ui_->fullScreen());
  ExpectPicture("full-screen.png");
  Key(Qt::Key_Escape);
  ASSERT_TRUE(test::PumpUntil([&] { return ui_->docked(); }, 5000));
  test::PumpEvents(300);
  EXPECT_FALSE(ui_->fullScreen());
  EXPECT_EQ(ui_->videoWindow()->size(), docked);
}

// Menu commands, channel entries, Page Up/Down and typed numbers switch channels.
TEST_F(PlayerWindowTest, SwitchingByMenuKeysAndNumbers) {
  ChannelList& list = ui_->channels();
  ui_->SwitchToChannel(1, true);
  ui_->ExecuteMenuCommand(kCmdChannelForward);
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
  ui_->ExecuteMenuCommand(kDefaultChannelBase + 1 + 9);  // beyond the last channel: ignored
  EXPECT_EQ(list.CurrentIndex, 4);
  ExpectPicture("hls-channel.png");  // channel 4 is the HLS one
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
