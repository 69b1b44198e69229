// The settings window inside the player's windows (PlayerUi with the real engine): command 60
// shows it and its close request hides it, the compact layout hides its menu items, the
// automatic matching and the channel-settings preview drive channel switching, and a switch
// shows the new channel on the page "Канал".
#include "ui/settings_host.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QTabWidget>
#include <memory>

#include "app/menu_commands.h"
#include "app/settings_pages.h"
#include "app/settings_state.h"
#include "app/settings_store.h"
#include "channels/m3u_parser.h"
#include "channels/playlist_loader.h"
#include "playback/player_core.h"
#include "support/demo_media.h"
#include "support/test_support.h"
#include "ui/channel_list_menu.h"
#include "ui/channel_list_view.h"
#include "ui/channel_panel.h"
#include "ui/playback_controller.h"
#include "ui/player_commands.h"
#include "ui/player_ui.h"
#include "ui/settings_channel_page.h"
#include "ui/settings_window.h"
#include "ui_app.h"

namespace kvelo {
namespace {

class SettingsHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(test::UiApp(), nullptr);
    const std::filesystem::path demo = test::DemoMediaDir();
    ASSERT_FALSE(demo.empty());
    profile_ = std::make_unique<test::ScratchDir>("settings-host");
    store_ = std::make_unique<SettingsStore>((profile_->path() / "user.ini").string(),
                                             (profile_->path() / "provider.ini").string(), "");
    ui_ = std::make_unique<PlayerUi>();
    ParseM3u(ui_->channels(), test::ReadFile(demo / "demo.m3u"), {});
    ui_->ChannelListChanged(ui_->channels());
    std::string error;
    ASSERT_TRUE(ui_->CreateEngine("aout=dummy,quiet,no-disable-screensaver", error)) << error;
    ui_->state().docked = true;
    ui_->RestoreLayout();
    ui_->SetFormCreated(true);
    host_ = std::make_unique<SettingsHost>(
        SettingsHost::Parts{*ui_,
                            options_,
                            settings_,
                            *store_,
                            [this](const std::string& args) { restarts_.push_back(args); },
                            {}});
    SettingsHost* host = host_.get();
    ui_->commands().SetSettingsCommands([host](int command) { host->RunMenuCommand(command); });
    ui_->SetPanelChangedHandler([host] { host->PanelChanged(); });
    host_->EngineReady();
    host_->LoadSettings();
  }

  void TearDown() override {
    host_.reset();
    ui_.reset();
  }

  PlayerCore& core() { return *ui_->playback().core(); }
  SettingsWindow& window() { return host_->window(); }

  std::unique_ptr<test::ScratchDir> profile_;
  std::unique_ptr<SettingsStore> store_;
  PlaylistOptions options_;
  SettingsState settings_;
  std::unique_ptr<PlayerUi> ui_;
  std::unique_ptr<SettingsHost> host_;
  std::vector<std::string> restarts_;
};

// Command 60 shows the window; its close request hides a visible window and otherwise says
// the main window is to close.
TEST_F(SettingsHostTest, CommandShowsAndCloseRequestHides) {
  EXPECT_FALSE(window().isVisible());
  EXPECT_FALSE(host_->HideIfVisible());
  ui_->commands().ExecuteMenuCommand(kCmdSettings);
  ASSERT_TRUE(test::PumpUntil([&] { return window().isVisible(); }, 3000));
  EXPECT_TRUE(host_->HideIfVisible());
  EXPECT_FALSE(window().isVisible());
  EXPECT_FALSE(host_->HideIfVisible());
}

// Without expert mode the window is compact and the main menu leaves out its expert items.
TEST_F(SettingsHostTest, CompactLayoutHidesTheExpertMenuItems) {
  ASSERT_NE(ui_->menuAction(kCmdAutoMatchGuides), nullptr);
  EXPECT_TRUE(ui_->menuAction(kCmdAutoMatchGuides)->isVisible());
  host_->ApplyCompactLayout();
  EXPECT_TRUE(window().compact());
  for (int command : kCompactHiddenMainMenuItems) {
    if (QAction* item = ui_->menuAction(command)) EXPECT_FALSE(item->isVisible()) << command;
  }
  EXPECT_TRUE(ui_->menuAction(kCmdSettings)->isVisible());
}

// A switch fills the panel and the page "Канал" shows the new channel at once.
TEST_F(SettingsHostTest, SwitchShowsTheChannelOnTheChannelPage) {
  core().SwitchToChannel(2, Sender::kNone);
  EXPECT_EQ(window().channelPage()->nameField()->text().toStdString(), ui_->channels()[2].Title);
  core().SwitchToChannel(3, Sender::kNone);
  EXPECT_EQ(window().channelPage()->nameField()->text().toStdString(), ui_->channels()[3].Title);
}

// The matching's steps: it begins without playing and with command 53 disabled, each channel
// becomes current without a start, and the end plays the channel that was current before.
TEST_F(SettingsHostTest, AutoMatchStepsDriveTheSwitching) {
  core().SwitchToChannel(1, Sender::kNone, "", true);
  emit window().autoMatchBegins();
  EXPECT_FALSE(ui_->menuAction(kCmdAutoMatchGuides)->isEnabled());
  EXPECT_FALSE(core().State().playOnSwitch);
  const int playsBefore = core().PlaysStarted();
  emit window().autoMatchChannel(3);
  EXPECT_EQ(ui_->channels().CurrentIndex, 3);
  EXPECT_EQ(window().channelPage()->nameField()->text().toStdString(), ui_->channels()[3].Title);
  core().WaitForPlayThreads();
  EXPECT_EQ(core().PlaysStarted(), playsBefore) << "a matching step started playback";
  emit window().autoMatchEnds(1);
  EXPECT_TRUE(core().State().playOnSwitch);
  EXPECT_TRUE(ui_->menuAction(kCmdAutoMatchGuides)->isEnabled());
  EXPECT_EQ(ui_->channels().CurrentIndex, 1);
  ASSERT_TRUE(test::PumpUntil([&] { return ui_->playback().PictureShown(); }, 15000))
      << "the channel current before the matching does not play again";
}

// The channel settings of another channel open on the page "Канал" without restarting
// playback; hiding the window makes the channel played before current again.
TEST_F(SettingsHostTest, ChannelSettingsPreviewReturnsOnHide) {
  core().SwitchToChannel(1, Sender::kNone, "", true);
  ASSERT_TRUE(test::PumpUntil([&] { return ui_->playback().PictureShown(); }, 15000));
  host_->ShowChannelSettings(2);
  EXPECT_EQ(ui_->channels().CurrentIndex, 2);
  EXPECT_EQ(ui_->channels().PreviewReturnIndex, 1);
  EXPECT_FALSE(core().State().playOnSwitch);
  EXPECT_TRUE(window().isVisible());
  EXPECT_EQ(window().pages()->currentIndex(), static_cast<int>(SettingsPage::kChannel));
  window().HideSettings();
  EXPECT_EQ(ui_->channels().CurrentIndex, 1);
  EXPECT_EQ(ui_->channels().PreviewReturnIndex, -1);
  EXPECT_TRUE(core().State().playOnSwitch);
}

// The channel list's context-menu item 13 opens that channel's settings on the page "Канал".
TEST_F(SettingsHostTest, ListMenuItemOpensTheChannelPage) {
  ChannelListMenu* menu = ui_->channelPanel().listView()->listMenu();
  QAction* item = menu->action(kListChannelSettings);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->isEnabled());
  menu->SetChannel(2);
  item->trigger();
  EXPECT_TRUE(window().isVisible());
  EXPECT_EQ(window().pages()->currentIndex(), static_cast<int>(SettingsPage::kChannel));
  EXPECT_EQ(ui_->channels().CurrentIndex, 2);
  window().HideSettings();
}

}  // namespace
}  // namespace kvelo
