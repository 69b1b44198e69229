// The provider choice and the provider lists in a real player process on the test display,
// driven like a user (XTEST clicks and keys): the first start in an empty profile shows the
// provider dialog, which walks a directory served by nginx through a sub-directory and a
// provider record to the list that then plays; a close request during the dialog saves
// nothing; two lists switched through the lists menu keep their own address, channel
// settings and start channel across the restarts, and deleting one removes its files at the
// shutdown.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

#include "app/profile.h"
#include "app/window_class.h"
#include "platform/ipc_endpoint.h"
#include "player_process.h"
#include "support/demo_media.h"
#include "support/nginx_server.h"
#include "support/test_media.h"
#include "support/test_support.h"
#include "ui_app.h"
#include "util/ini_file.h"
#include "util/md5.h"
#include "x11_input.h"
#include "x11_windows.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;

constexpr int kStartTimeoutMs = 30000;
constexpr const char* kTitle = "Kvelo Player";
// The engine without sound device and screen saver; the full menus (expert mode: the compact
// layout hides items the tests click) and no channel list beside the video, so the windows sit
// where the clicks expect them.
constexpr const char* kEngineArgs =
    "setvlcargv=aout=dummy,quiet,no-disable-screensaver\r\nexpertmode=1\r\nplaylist=0\r\n";

// A provider record whose field 24 (after "?Globals") is the channel-list address.
std::string Record(const std::string& address) {
  std::string text = "?Globals";
  for (int i = 1; i <= 26; ++i) text += "|" + (i == 24 ? address : "f" + std::to_string(i));
  return text + "|\n";
}

// The provider dialog on the screen: a normal top-level window of the program's title with
// the dialog's size.
std::optional<test::TopLevelWindow> ProviderDialogWindow() {
  for (const test::TopLevelWindow& window : test::ViewableTopLevels()) {
    if (!window.popup && window.title == kTitle && window.width >= 393 && window.height >= 187 &&
        window.width < 800 && window.height < 400) {
      return window;
    }
  }
  return std::nullopt;
}

int PopupCount() {
  int count = 0;
  for (const test::TopLevelWindow& window : test::ViewableTopLevels()) count += window.popup;
  return count;
}

bool WaitForPopups(int count, int timeoutMs) {
  return test::PumpUntil([count] { return PopupCount() == count; }, timeoutMs);
}

void PressKeys(const std::string& key, int times) {
  for (int i = 0; i < times; ++i) {
    ASSERT_TRUE(test::PressKey(key)) << key;
    test::PumpEvents(60);
  }
}

// The screen around the windows of interest, for a person to look at.
void SaveScreen(const std::string& name) {
  test::GrabScreen().save(QString::fromStdString((test::ArtifactDir() / name).string()));
}

class PlayerProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(test::UiApp(), nullptr);
    profile_ = std::make_unique<test::ScratchDir>("player-provider-profile");
    settings_ = (profile_->path() / "kvelo-player.User.ini").string();
    log_ = profile_->path() / "kvelo-player.log";
    test::WriteFile(log_, "");
    // The profile for this process and, through the environment, for every player it starts:
    // the players get no arguments, as after a restart.
    InitProfile(test::PlayerPath().string(), {"/pd", profile_->path().string()});
  }
  void TearDown() override {
    // A player the last restart started is no child of this process: close it.
    if (FindWindowEndpoint(kWindowMain)) CloseRunningPlayer();
    // The players' log tells what happened when something went wrong (without the engine
    // options of every switch).
    if (HasFailure()) {
      std::string text;
      for (const std::string& message : test::LogMessages(log_)) {
        if (message.rfind("player_setvar ", 0) != 0) text += message + "\n";
      }
      ADD_FAILURE() << "the players' log:\n" << text;
    }
    IniForgetCache();
  }

  size_t LogSize() const { return test::LogMessages(log_).size(); }

  // Waits until the start-up of the player whose log begins after `skip` lines is over.
  void WaitForStartup(size_t skip) {
    const int created = test::WaitForLogMessage(log_, "form created in ", kStartTimeoutMs, skip);
    ASSERT_GE(created, 0) << "the player did not finish its start-up";
  }

  // Closes the running player through "/close" and waits for its shutdown to end.
  void CloseRunningPlayer() {
    const size_t before = LogSize();
    test::ProcessResult close = test::RunProcess({test::PlayerPath().string(), "/close"}, {}, 60);
    EXPECT_EQ(close.exitCode, 0) << close.err;
    EXPECT_GE(test::WaitForLogMessage(log_, "form closed in ", 30000, before), 0);
  }

  // Waits until the player whose run began at log line `from` has closed and the one it
  // started has finished its start-up and is reachable; returns the new run's first log line
  // (the new run's lines may come before the old run's last ones: the restart happens before
  // the engine goes).
  size_t WaitForRestart(size_t from) {
    const int released = test::WaitForLogMessage(log_, "mutex closed", 30000, from);
    EXPECT_GE(released, 0) << "the player did not close";
    if (released < 0) return from;
    EXPECT_GE(test::WaitForLogMessage(log_, "form closed in ", 30000, released), 0);
    const int started = test::WaitForLogMessage(log_, "appstart: ", kStartTimeoutMs, released);
    EXPECT_GE(started, 0) << "no restart";
    if (started < 0) return from;
    WaitForStartup(static_cast<size_t>(started));
    EXPECT_LT(test::WaitForLogMessage(log_, "main endpoint not available", 0, started), 0)
        << "the restarted player cannot be reached";
    EXPECT_TRUE(FindWindowEndpoint(kWindowMain).has_value());
    return static_cast<size_t>(started);
  }

  // Opens the lists submenu from the main menu on the video window; the submenu's first item
  // ("Добавить") is then the active one.
  static bool OpenListsSubmenu() {
    if (!test::ClickAt(170, 140, 3) || !WaitForPopups(1, 5000)) {
      ADD_FAILURE() << "no main menu";
      return false;
    }
    // The pointer leaves the menu, so no item is active under it: the keys start at the end.
    test::MovePointer(1200, 750);
    test::PumpEvents(100);
    // From the bottom: Каналы, Выход, Свернуть в трей, Настройки, Списки.
    PressKeys("Up", 5);
    PressKeys("Right", 1);
    if (!WaitForPopups(2, 5000)) {
      ADD_FAILURE() << "the lists submenu did not open";
      return false;
    }
    return true;
  }

  // A menu command through the main window's endpoint, as a second start sends it.
  static void SendCommand(int command) {
    auto endpoint = FindWindowEndpoint(kWindowMain);
    ASSERT_TRUE(endpoint.has_value());
    IpcMessage message;
    message.kind = IpcMessageKind::kCommand;
    message.param = command;
    EXPECT_TRUE(SendEndpointMessage(*endpoint, message, 5000).has_value());
  }

  std::string Setting(const std::string& key) {
    IniForgetCache();
    return IniReadText(settings_, "Settings", key, "(absent)");
  }

  std::unique_ptr<test::ScratchDir> profile_;
  std::string settings_;
  fs::path log_;
};

// The first start in an empty profile: the dialog fetches the built-in directory from nginx,
// the user opens its sub-directory and picks the provider whose record names the list; the
// player then loads that list from the server and plays its first channel.
TEST_F(PlayerProviderTest, FirstStartChoosesTheProviderFromTheDirectory) {
  test::ScratchDir serverDir("player-provider-nginx");
  test::NginxServer nginx(serverDir.path());
  ASSERT_TRUE(nginx.Start());
  const fs::path media = test::SmallTsMedia();
  ASSERT_FALSE(media.empty());
  const fs::path www = nginx.docroot();
  fs::copy_file(media, www / "one.ts");
  fs::copy_file(media, www / "two.ts");
  const std::string listUrl = nginx.Url("/lists/b.m3u");
  test::WriteFile(www / "dir.ini",
                  "[List]\r\nCount=2\r\n1name=Тестовый город\r\n1ulst=" + nginx.Url("/sub.ini") +
                      "\r\n2name=Другой провайдер\r\n"
                      "2um3u=" +
                      nginx.Url("/other.m3u") + "\r\n");
  test::WriteFile(www / "sub.ini",
                  "[List]\r\nCount=2\r\n1name=Провайдер А\r\n1um3u=" + nginx.Url("/wrong.m3u") +
                      "\r\n2name=Провайдер Б\r\n"
                      "2uini=" +
                      nginx.Url("/records/b.txt") + "\r\n");
  fs::create_directories(www / "records");
  fs::create_directories(www / "lists");
  test::WriteFile(www / "records/b.txt", Record(listUrl));
  test::WriteFile(www / "lists/b.m3u", "#EXTM3U\n#EXTINF:-1,Тест Один\n" + nginx.Url("/one.ts") +
                                           "\n#EXTINF:-1,Тест Два\n" + nginx.Url("/two.ts") + "\n");
  // The profile holds the built-in directory address and the test's engine options, no list.
  test::WriteFile(settings_, "[Settings]\r\nurl-provlist1=" + nginx.Url("/dir.ini") + "\r\n" +
                                 kEngineArgs + "panel-left=15\r\npanel-top=15\r\n");

  test::PlayerProcess player;
  ASSERT_TRUE(player.Start({}, {}));
  ASSERT_GE(test::WaitForLogMessage(log_, "preconf form shown, waiting", kStartTimeoutMs), 0);
  // The directory arrives and, with two entries, drops down by itself.
  ASSERT_TRUE(WaitForPopups(1, 15000)) << "the directory's list did not drop down";
  std::optional<test::TopLevelWindow> dialog = ProviderDialogWindow();
  ASSERT_TRUE(dialog.has_value()) << "no provider dialog on the screen";
  test::PumpEvents(300);
  SaveScreen("player-provider-directory.png");
  EXPECT_LT(test::WaitForLogMessage(log_, "begin formcreate", 0), 0)
      << "the start-up went on while the dialog waits";

  // Close the drop-down with a click on the dialog, choose the first entry (the
  // sub-directory) and press Enter.
  const int iconX = dialog->x + 30, iconY = dialog->y + 40;
  ASSERT_TRUE(test::ClickAt(iconX, iconY));
  ASSERT_TRUE(WaitForPopups(0, 5000));
  ASSERT_TRUE(test::ClickAt(iconX, iconY));
  test::PumpEvents(200);
  PressKeys("Down", 1);
  PressKeys("Return", 1);

  // The sub-directory: its first entry is selected; the user takes the second one, whose
  // provider record holds the address.
  ASSERT_TRUE(WaitForPopups(1, 15000)) << "the sub-directory did not drop down";
  test::PumpEvents(300);
  SaveScreen("player-provider-subdirectory.png");
  ASSERT_TRUE(test::ClickAt(iconX, iconY));
  ASSERT_TRUE(WaitForPopups(0, 5000));
  ASSERT_TRUE(test::ClickAt(iconX, iconY));
  test::PumpEvents(200);
  PressKeys("Down", 1);
  PressKeys("Return", 1);

  ASSERT_GE(test::WaitForLogMessage(log_, "preconf done, responce=2", 15000), 0);
  WaitForStartup(0);
  if (HasFatalFailure()) return;
  EXPECT_GE(test::WaitForLogMessage(log_, "playlist loaded from \"" + listUrl + "\"", 0), 0);
  EXPECT_GE(test::WaitForLogMessage(log_, "reloadplaylist done 2ch", 0), 0);
  EXPECT_EQ(Setting("url-m3u"), listUrl);
  EXPECT_FALSE(fs::exists(profile_->path() / "kvelo-player.ProvList.ini"));

  // The list starts with nothing chosen; the play button's "next channel" plays channel 1.
  SendCommand(46);
  ASSERT_GE(test::WaitForLogMessage(log_, "switch to channel 1", 5000), 0);
  ASSERT_GE(test::WaitForLogMessage(log_, "first picture after ", 15000), 0);
  QImage screen = test::GrabScreenWhenLit(QRect(20, 40, 300, 200), 0.4, 5000);
  screen.save(
      QString::fromStdString((test::ArtifactDir() / "player-provider-playing.png").string()));
  EXPECT_GT(test::NonBlackShare(screen, QRect(20, 40, 300, 200)), 0.4)
      << "no picture; see " << (test::ArtifactDir() / "player-provider-playing.png");

  CloseRunningPlayer();
  EXPECT_EQ(player.Wait(30000), 0);
  EXPECT_EQ(Setting("url-m3u"), listUrl);
  EXPECT_EQ(Setting("mrl"), Md5Hex("Тест Один"));
}

// A close request while the first start's dialog waits ends the process at once, without
// writing any setting (not even the empty list address a closed dialog writes).
TEST_F(PlayerProviderTest, CloseDuringTheProviderDialogSavesNothing) {
  test::WriteFile(settings_, std::string("[Settings]\r\n") + kEngineArgs);
  test::PlayerProcess player;
  ASSERT_TRUE(player.Start({}, {}));
  ASSERT_GE(test::WaitForLogMessage(log_, "preconf form shown, waiting", kStartTimeoutMs), 0);
  ASSERT_TRUE(test::PumpUntil([] { return ProviderDialogWindow().has_value(); }, 10000));
  SaveScreen("player-provider-address-choice.png");
  test::RunProcess({test::PlayerPath().string(), "/close"}, {}, 60);
  EXPECT_EQ(player.Wait(10000), 0);
  EXPECT_LT(test::WaitForLogMessage(log_, "begin close", 0), 0);
  EXPECT_LT(test::WaitForLogMessage(log_, "preconf done", 0), 0);
  EXPECT_EQ(Setting("url-m3u"), "(absent)");
}

// A channel list behind a sign-in: the start-up's download asks for the credentials in a
// dialog on the screen (the main window is not shown yet), and the list loads with what the
// user typed.
TEST_F(PlayerProviderTest, SignInDuringTheStartupListDownload) {
  test::ScratchDir serverDir("player-provider-nginx");
  test::NginxServer nginx(serverDir.path());
  fs::create_directories(nginx.docroot() / "secret");
  test::WriteFile(nginx.docroot() / "secret/list.m3u",
                  "#EXTM3U\n#EXTINF:-1,Один\nhttp://127.0.0.1:9/one.ts\n"
                  "#EXTINF:-1,Два\nhttp://127.0.0.1:9/two.ts\n");
  test::WriteFile(serverDir / "users", "tester:{PLAIN}s3cret\n");
  nginx.AddLocation("location /secret/ { auth_basic \"Kvelo\"; auth_basic_user_file " +
                    (serverDir / "users").string() + "; }");
  ASSERT_TRUE(nginx.Start());
  const std::string listUrl = nginx.Url("/secret/list.m3u");
  test::WriteFile(settings_, "[Settings]\r\nurl-m3u=" + listUrl + "\r\nm3uautoload=1\r\n" +
                                 kEngineArgs + "panel-left=15\r\npanel-top=15\r\n");

  test::PlayerProcess player;
  ASSERT_TRUE(player.Start({}, {}));
  std::optional<test::TopLevelWindow> dialog;
  ASSERT_TRUE(test::PumpUntil(
      [&] {
        for (const test::TopLevelWindow& window : test::ViewableTopLevels()) {
          if (!window.popup && window.title == kTitle && window.width < 500 && window.height > 100)
            dialog = window;
        }
        return dialog.has_value();
      },
      kStartTimeoutMs))
      << "no sign-in dialog on the screen";
  // On the screen, where the user can see it.
  EXPECT_GE(dialog->x, 0);
  EXPECT_GE(dialog->y, 0);
  EXPECT_LE(dialog->x + dialog->width, 1280);
  EXPECT_LE(dialog->y + dialog->height, 800);
  test::PumpEvents(300);
  SaveScreen("player-provider-sign-in.png");
  EXPECT_LT(test::WaitForLogMessage(log_, "form created in ", 0), 0);

  // The name field has the focus: type the name, Tab, the password, Enter.
  ASSERT_TRUE(test::ClickAt(dialog->x + dialog->width / 2, dialog->y + 20));
  test::PumpEvents(200);
  for (const char* key : {"t", "e", "s", "t", "e", "r", "Tab", "s", "3", "c", "r", "e", "t"})
    PressKeys(key, 1);
  PressKeys("Return", 1);
  WaitForStartup(0);
  if (HasFatalFailure()) return;
  EXPECT_GE(test::WaitForLogMessage(log_, "playlist loaded from \"" + listUrl + "\"", 0), 0);
  EXPECT_GE(test::WaitForLogMessage(log_, "reloadplaylist done 2ch", 0), 0);
  // Nothing of the sign-in is stored.
  IniForgetCache();
  EXPECT_EQ(test::ReadFile(settings_).find("s3cret"), std::string::npos);
  CloseRunningPlayer();
  EXPECT_EQ(player.Wait(30000), 0);
}

// "Выбрать провайдера" while the player runs: the dialog, the address the user types, and
// the list loaded anew from it; the close keeps that address.
TEST_F(PlayerProviderTest, ChooseTheProviderWhileRunning) {
  const fs::path demo = test::DemoMediaDir();
  ASSERT_FALSE(demo.empty());
  const std::string listC = (profile_->path() / "c.m3u").string();
  test::WriteFile(listC, "#EXTM3U\n#EXTINF:-1,Це\n" + (demo / "media/channel1.ts").string() + "\n");
  test::WriteFile(settings_, "[Settings]\r\nurl-m3u=" + (demo / "demo.m3u").string() +
                                 "\r\nm3uautoload=0\r\nurl-tvg=" + (demo / "guide.xml").string() +
                                 "\r\n" + kEngineArgs + "panel-left=15\r\npanel-top=15\r\n");
  test::PlayerProcess player;
  ASSERT_TRUE(player.Start({}, {}));
  WaitForStartup(0);
  if (HasFatalFailure()) return;
  const size_t started = LogSize();
  ASSERT_TRUE(OpenListsSubmenu());
  // Добавить, (Удалить is disabled for the default list), Выбрать провайдера.
  PressKeys("Down", 1);
  PressKeys("Return", 1);
  ASSERT_GE(test::WaitForLogMessage(log_, "preconf form shown, waiting", 10000, started), 0);
  ASSERT_TRUE(test::PumpUntil([] { return ProviderDialogWindow().has_value(); }, 10000));
  const test::TopLevelWindow dialog = *ProviderDialogWindow();
  // Without a directory the dialog offers the address; it comes to the front with the focus
  // in the address field.
  ASSERT_TRUE(test::PumpUntil([&] { return test::FocusedTopLevel() == dialog.id; }, 5000))
      << "the dialog did not get the keyboard focus";
  ASSERT_TRUE(test::TypeText(listC)) << listC;
  test::PumpEvents(300);
  SaveScreen("player-provider-choose-while-running.png");
  // The field completes file names: its proposal list goes first, then Enter presses OK.
  if (PopupCount() > 0) {
    PressKeys("Escape", 1);
    ASSERT_TRUE(WaitForPopups(0, 3000));
  }
  PressKeys("Return", 1);
  ASSERT_GE(test::WaitForLogMessage(log_, "preconf done, responce=2", 10000, started), 0);
  EXPECT_GE(test::WaitForLogMessage(log_, "reloadplaylist done 1ch", 10000, started), 0);
  EXPECT_EQ(Setting("url-m3u"), listC);
  EXPECT_EQ(Setting("url-tvg"), "(absent)");
  CloseRunningPlayer();
  EXPECT_EQ(player.Wait(30000), 0);
  // The close wrote the running list's address and the erased guide address back.
  EXPECT_EQ(Setting("url-m3u"), listC);
  const std::string guide = Setting("url-tvg");
  EXPECT_TRUE(guide == "(absent)" || guide.empty()) << guide;
}

// Two provider lists side by side: switching through the lists menu restarts the player
// with the other one, each keeps its own address, channel settings and start channel; the
// deleted one's files (cache, guide folder, channel section, keys) go at the shutdown, the
// other's stay.
TEST_F(PlayerProviderTest, ProviderListsSwitchAndDelete) {
  const fs::path demo = test::DemoMediaDir();
  ASSERT_FALSE(demo.empty());
  const fs::path& dir = profile_->path();
  const std::string listA = (demo / "demo.m3u").string();
  const std::string listB = (dir / "b.m3u").string();
  // List "abc" has a channel of its own (a copy of a demo picture under another name).
  const std::string mediaB = (dir / "b-one.ts").string();
  fs::copy_file(demo / "media/channel3.ts", mediaB);
  test::WriteFile(listB, "#EXTM3U\n#EXTINF:-1,Бэ Один\n" + mediaB + "\n");
  test::WriteFile(settings_, "[Settings]\r\nurl-m3u=" + listA + "\r\nm3uautoload=0\r\n" +
                                 "abc_url-m3u=" + listB + "\r\nabc_m3uautoload=0\r\n" +
                                 kEngineArgs + "panel-left=15\r\npanel-top=15\r\n");
  // Each list's guide folder and cache beside the profile's files.
  fs::create_directories(dir / "TVGuide/abc");
  test::WriteFile(dir / "TVGuide/default-guide.txt", "-");
  test::WriteFile(dir / "TVGuide/abc/abc-guide.txt", "-");
  test::WriteFile(dir / "kvelo-player_abc.m3u", test::ReadFile(listB));

  // Run 1, the default list: play its second channel, then switch to the list "abc".
  test::PlayerProcess player;
  ASSERT_TRUE(player.Start({}, {}));
  WaitForStartup(0);
  if (HasFatalFailure()) return;
  SendCommand(68 + 2);
  ASSERT_GE(test::WaitForLogMessage(log_, "switch to channel 2", 5000), 0);
  ASSERT_GE(test::WaitForLogMessage(log_, "first picture after ", 15000), 0);
  test::PumpEvents(500);
  ASSERT_TRUE(OpenListsSubmenu());
  SaveScreen("player-provider-lists-menu.png");
  // Добавить, Удалить (disabled for the default list), Выбрать провайдера, then the lists.
  PressKeys("Down", 3);
  PressKeys("Return", 1);
  EXPECT_EQ(player.Wait(30000), 0) << "the switch did not close the player";
  size_t run = WaitForRestart(0);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Setting("prefix"), "abc");
  EXPECT_EQ(Setting("url-m3u"), listA);
  EXPECT_EQ(Setting("abc_url-m3u"), listB);
  // The default list's close wrote its start channel and its channel section.
  EXPECT_EQ(Setting("mrl"), Md5Hex("Demo 2"));
  IniForgetCache();
  EXPECT_TRUE(IniKeyExists(settings_, "Settings_MRLs", (demo / "media/channel2.ts").string()));

  // Run 2, the list "abc": it loaded its own list; play its channel, then switch back.
  EXPECT_GE(test::WaitForLogMessage(log_, "reloadplaylist done 1ch", 0, run), 0);
  SendCommand(68 + 1);
  ASSERT_GE(test::WaitForLogMessage(log_, "first picture after ", 15000, run), 0);
  test::PumpEvents(500);
  ASSERT_TRUE(OpenListsSubmenu());
  PressKeys("Down", 3);  // Удалить is enabled here: the first list
  SaveScreen("player-provider-lists-menu-abc.png");
  PressKeys("Return", 1);
  run = WaitForRestart(run);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Setting("prefix"), "-");
  // (The default list's "mrl" is "?" while it runs again; its start channel shows below.)
  EXPECT_EQ(Setting("abc_mrl"), Md5Hex("Бэ Один"));
  IniForgetCache();
  EXPECT_TRUE(IniKeyExists(settings_, "Settings_MRLs_abc", mediaB));
  EXPECT_FALSE(IniKeyExists(settings_, "Settings_MRLs_abc", (demo / "media/channel2.ts").string()));
  EXPECT_FALSE(IniKeyExists(settings_, "Settings_MRLs", mediaB));

  // Run 3, the default list again, starts with its own last channel; then back to "abc".
  EXPECT_GE(test::WaitForLogMessage(log_, "switch to channel 2", 10000, run), 0);
  ASSERT_GE(test::WaitForLogMessage(log_, "first picture after ", 15000, run), 0);
  test::PumpEvents(500);
  ASSERT_TRUE(OpenListsSubmenu());
  PressKeys("Down", 3);
  PressKeys("Return", 1);
  run = WaitForRestart(run);
  if (HasFatalFailure()) return;

  // Run 4, "abc": "Удалить" asks, Yes deletes it at the shutdown; the restart takes the
  // default list.
  test::PumpEvents(500);
  ASSERT_TRUE(OpenListsSubmenu());
  PressKeys("Down", 1);
  std::set<unsigned long> shown;
  for (const test::TopLevelWindow& window : test::ViewableTopLevels()) shown.insert(window.id);
  PressKeys("Return", 1);
  std::optional<test::TopLevelWindow> question;
  ASSERT_TRUE(test::PumpUntil(
      [&] {
        for (const test::TopLevelWindow& window : test::ViewableTopLevels()) {
          if (!window.popup && window.title == kTitle && !shown.count(window.id)) question = window;
        }
        return question.has_value();
      },
      5000))
      << "no question before the deletion";
  test::PumpEvents(300);
  SaveScreen("player-provider-delete-question.png");
  ASSERT_TRUE(test::ClickAt(question->x + 20, question->y + 20));
  test::PumpEvents(200);
  PressKeys("y", 1);
  run = WaitForRestart(run);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Setting("prefix"), "-");
  EXPECT_EQ(Setting("abc_url-m3u"), "(absent)");
  EXPECT_EQ(Setting("abc_mrl"), "(absent)");
  IniForgetCache();
  EXPECT_TRUE(IniReadSection(settings_, "Settings_MRLs_abc").empty());
  EXPECT_FALSE(fs::exists(dir / "TVGuide/abc"));
  EXPECT_FALSE(fs::exists(dir / "kvelo-player_abc.m3u"));
  // The default list keeps everything.
  EXPECT_EQ(Setting("url-m3u"), listA);
  EXPECT_TRUE(fs::exists(dir / "TVGuide/default-guide.txt"));
  EXPECT_TRUE(IniKeyExists(settings_, "Settings_MRLs", (demo / "media/channel2.ts").string()));
  CloseRunningPlayer();
}

}  // namespace
}  // namespace kvelo
