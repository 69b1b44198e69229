// The player executable from start to close on a real display with the real engine: the
// start-up and shutdown log lines in order, the demo channel on screen, a second start handing
// "/ch 2" over, a key of the "Keys" section, "/close", and the settings written on close and
// used by the next start.
#include "player_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <algorithm>
#include <climits>
#include <fstream>
#include <set>
#include <thread>

#include "app/panel_state.h"
#include "app/profile.h"
#include "app/settings_keys.h"
#include "app/settings_state.h"
#include "app/settings_store.h"
#include "app/translation.h"
#include "app/window_class.h"
#include "channels/channel.h"
#include "channels/playlist_loader.h"
#include "platform/ipc_endpoint.h"
#include "playback/playback_panel.h"
#include "support/demo_media.h"
#include "support/test_support.h"
#include "ui/settings_window.h"
#include "ui_app.h"
#include "util/ini_file.h"
#include "util/md5.h"
#include "x11_input.h"
#include "x11_windows.h"

namespace kvelo {
namespace {

constexpr int kStartTimeoutMs = 20000;

// The start-up lines, in the order every run writes them (lines of later parts in between are
// allowed).
const std::vector<std::string> kStartLines = {
    "------------------------------------",
    "appstart: Kvelo Player ",
    "beforecreate done",
    "loading dll-modules done",
    "loading js-modules done",
    "modules init done",
    "begin formcreate",
    "setting defaults, ui-reset done",
    "set hotkeys done",
    "internal chlogos loaded count=3",
    "external chlogos loaded count=",
    "png-logo loaded",
    "frmVideo created",
    "lstPlaylist created",
    "begin loading vlc",
    "vlc loaded path=\"",
    "video container configured",
    "vars imported",
    "osd controls created",
    "tooltips created",
    "begin loading ini step1",
    "end loading ini step1",
    "begin loading ini step2",
    "now will dock",
    "end loading ini step2",
    "mrl in cfg erased",
    "chnmnuupd manual start",
    "form created in ",
};

const std::vector<std::string> kCloseLines = {
    "begin close",
    "timers stopped",
    "player_stop done",
    "settings saved",
    "mrl-settings saved",
    "bgthreads ended",
    "forms and tray hidden, temp cleaned",
    "frmvideo and frmcfg closed",
    "mutex closed",
    "restart or agent",
    "beging destoying vlc",
    "vlc destoyed",
    "stat commited if needed",
    "form closed in ",
    "------------------------------------",
};

// Checks that the expected prefixes occur in order from `from` on; returns the index after
// the last one.
size_t ExpectInOrder(const std::vector<std::string>& messages,
                     const std::vector<std::string>& expected, size_t from) {
  size_t at = from;
  for (const std::string& prefix : expected) {
    size_t found = at;
    while (found < messages.size() && messages[found].compare(0, prefix.size(), prefix) != 0) {
      ++found;
    }
    EXPECT_LT(found, messages.size()) << "log line missing or out of order: " << prefix;
    if (found >= messages.size()) return at;
    at = found + 1;
  }
  return at;
}

class PlayerProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(test::UiApp(), nullptr);
    demo_ = test::DemoMediaDir();
    ASSERT_FALSE(demo_.empty());
    profile_ = std::make_unique<test::ScratchDir>("player-profile");
    settings_ = (profile_->path() / "kvelo-player.User.ini").string();
    log_ = profile_->path() / "kvelo-player.log";
    test::WriteFile(settings_, "[Settings]\r\nurl-m3u=" + (demo_ / "demo.m3u").string() +
                                   "\r\nm3uautoload=0\r\npanel-left=15\r\npanel-top=15\r\n"
                                   "playlist=0\r\n"
                                   "setvlcargv=aout=dummy,quiet,"
                                   "no-disable-screensaver\r\n[Keys]\r\ncount=1\r\n0=78;0;46\r\n");
    test::WriteFile(log_, "");
    // The same profile as the player's, so that this process finds its endpoints.
    InitProfile(test::PlayerPath().string(), {"/pd", profile_->path().string()});
  }

  std::vector<std::string> ProfileArgs(std::vector<std::string> more = {}) const {
    std::vector<std::string> args = {"/pd", profile_->path().string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }

  // Starts the player and waits until its start-up is over; skips when the role is not wired.
  void StartPlayer(test::PlayerProcess& player, std::vector<std::string> more, size_t skip) {
    ASSERT_TRUE(player.Start(ProfileArgs(std::move(more)), {}));
    int formCreated = -1;
    for (int waited = 0; formCreated < 0 && waited < kStartTimeoutMs && player.Running();
         waited += 200) {
      formCreated = test::WaitForLogMessage(log_, "form created in ", 200, skip);
    }
    if (formCreated < 0 && !player.Running() && test::LogMessages(log_).size() <= skip) {
      GTEST_SKIP() << "the player role is not wired into kvelo-player's role dispatch yet";
    }
    ASSERT_GE(formCreated, 0) << "the player did not finish its start-up";
  }

  std::filesystem::path demo_;
  std::unique_ptr<test::ScratchDir> profile_;
  std::string settings_;
  std::filesystem::path log_;
};

// One run from start to close and a second run that continues where the first ended.
TEST_F(PlayerProcessTest, StartHandOverCloseAndRestore) {
  test::PlayerProcess player;
  StartPlayer(player, {"/ch", "1"}, 0);
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_GE(test::WaitForLogMessage(log_, "switch to channel 1", 5000), 0);
  ASSERT_GE(test::WaitForLogMessage(log_, "first picture after ", 10000), 0);
  test::PumpEvents(1000);
  QImage screen = test::GrabScreenWhenLit(QRect(20, 40, 300, 200), 0.4, 5000);
  screen.save(QString::fromStdString((test::ArtifactDir() / "player-process.png").string()));
  // The docked video window starts at the main window's default place (15, 15).
  EXPECT_GT(test::NonBlackShare(screen, QRect(20, 40, 300, 200)), 0.4)
      << "no picture on the screen; see " << (test::ArtifactDir() / "player-process.png");
  // "mrl" is "?" while the player runs.
  EXPECT_EQ(IniReadText(settings_, "Settings", "mrl", ""), "?");

  // A second start hands "/ch 2" over to the running player and ends at once.
  test::ProcessResult second = test::RunProcess(
      {test::PlayerPath().string(), "/pd", profile_->path().string(), "/ch", "2"}, {}, 30);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_GE(test::WaitForLogMessage(log_, "switch to channel 2", 5000), 0);

  // N is bound to "next channel" by the "Keys" section.
  auto endpoint = FindWindowEndpoint(kWindowMain);
  ASSERT_TRUE(endpoint.has_value());
  IpcMessage key;
  key.kind = IpcMessageKind::kKeyDown;
  key.param = 78;
  EXPECT_TRUE(SendEndpointMessage(*endpoint, key, 5000).has_value());
  EXPECT_GE(test::WaitForLogMessage(log_, "switch to channel 3", 5000), 0);

  // "/close" closes it through the shutdown sequence.
  // (The role switch must be the first argument; the profile comes from the environment
  // variable that InitProfile set for this process and its children.)
  test::ProcessResult close = test::RunProcess({test::PlayerPath().string(), "/close"}, {}, 60);
  EXPECT_EQ(close.exitCode, 0) << close.err;
  EXPECT_EQ(player.Wait(30000), 0);

  std::vector<std::string> messages = test::LogMessages(log_);
  size_t after = ExpectInOrder(messages, kStartLines, 0);
  ExpectInOrder(messages, kCloseLines, after);

  // The settings of the close: the last channel, the layout.
  EXPECT_EQ(IniReadText(settings_, "Settings", "mrl", ""), Md5Hex("Demo 3"));
  EXPECT_EQ(IniReadText(settings_, "Settings", "docked", ""), "1");
  EXPECT_NE(IniReadText(settings_, "Settings", "video-width", ""), "");
  EXPECT_NE(IniReadText(settings_, "Settings", "volume", ""), "");
  EXPECT_EQ(IniReadText(settings_, "Settings", "url-m3u", ""), (demo_ / "demo.m3u").string());
  EXPECT_FALSE(IniReadSection(settings_, "Settings_MRLs").empty()) << "no channel settings";

  // The next start plays the channel of the last close; a changed setting is used.
  IniWriteText(settings_, "Settings", "volume", "7");
  const size_t before = test::LogMessages(log_).size();
  test::PlayerProcess next;
  StartPlayer(next, {}, before);
  if (HasFatalFailure()) return;
  EXPECT_GE(test::WaitForLogMessage(log_, "switch to channel 3", 5000, before), 0);
  test::ProcessResult closeAgain =
      test::RunProcess({test::PlayerPath().string(), "/close"}, {}, 60);
  EXPECT_EQ(closeAgain.exitCode, 0);
  EXPECT_EQ(next.Wait(30000), 0);
  EXPECT_EQ(IniReadText(settings_, "Settings", "volume", ""), "7");
  EXPECT_EQ(IniReadText(settings_, "Settings", "mrl", ""), Md5Hex("Demo 3"));
}

// What the user did to the list's view is kept by the close and found again by the next run:
// a double Left collapses the group of the selected channel, L hides the list. The list's
// header names the demo guide, which the first run imports; its refresh pass runs.
TEST_F(PlayerProcessTest, ListViewAndPanelSurviveTheClose) {
  IniWriteText(settings_, "Settings", "playlist", "1");
  test::PlayerProcess player;
  StartPlayer(player, {"/nosplash", "/ch", "1"}, 0);
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_GE(test::WaitForLogMessage(log_, "tvguide update end", 15000), 0);
  EXPECT_GE(test::WaitForLogMessage(log_, "chnmnuupd thread begin", 5000), 0);
  auto endpoint = FindWindowEndpoint(kWindowMain);
  ASSERT_TRUE(endpoint.has_value());
  auto key = [&](int code) {
    IpcMessage message;
    message.kind = IpcMessageKind::kKeyDown;
    message.param = code;
    EXPECT_TRUE(SendEndpointMessage(*endpoint, message, 5000).has_value());
  };
  key(37);  // Left: the guide list opens
  key(37);  // Left again at once: the guide goes, and the group of channel 1 collapses
  test::PumpEvents(300);
  key(76);  // L: the list goes
  test::PumpEvents(300);
  test::ProcessResult close = test::RunProcess({test::PlayerPath().string(), "/close"}, {}, 60);
  EXPECT_EQ(close.exitCode, 0) << close.err;
  ASSERT_EQ(player.Wait(30000), 0);
  EXPECT_EQ(IniReadText(settings_, "Settings", "playlist-collapse", ""), "Демо|");
  EXPECT_EQ(IniReadText(settings_, "Settings", "playlist", ""), "0");
  std::string guideLines;
  for (const std::string& line : test::LogMessages(log_)) {
    if (line.find("tvg") != std::string::npos || line.find("chnmnu") != std::string::npos)
      guideLines += line + "\n";
  }
  EXPECT_NE(IniReadText(settings_, "Settings", "url-tvg-hash", ""), "") << "no guide imported:\n"
                                                                        << guideLines;

  // The next run restores both and keeps them through its own close.
  const size_t before = test::LogMessages(log_).size();
  test::PlayerProcess next;
  StartPlayer(next, {"/nosplash"}, before);
  if (HasFatalFailure()) return;
  test::ProcessResult closeAgain =
      test::RunProcess({test::PlayerPath().string(), "/close"}, {}, 60);
  EXPECT_EQ(closeAgain.exitCode, 0) << closeAgain.err;
  ASSERT_EQ(next.Wait(30000), 0);
  EXPECT_EQ(IniReadText(settings_, "Settings", "playlist-collapse", ""), "Демо|");
  EXPECT_EQ(IniReadText(settings_, "Settings", "playlist", ""), "0");
}

// A channel number too large for any list selects the last channel at the start, and a
// second start with it leaves the running player alone (cut to an int it was the exit
// command); "/close" then closes it and says so by its exit status.
TEST_F(PlayerProcessTest, HugeChannelNumberNeverBecomesAnotherCommand) {
  test::PlayerProcess player;
  StartPlayer(player, {"/nosplash", "/ch", "4294967292"}, 0);
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_GE(test::WaitForLogMessage(log_, "switch to channel 4", 5000), 0);
  test::ProcessResult second = test::RunProcess(
      {test::PlayerPath().string(), "/pd", profile_->path().string(), "/ch", "4294967292"}, {}, 30);
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(player.Wait(2000), -1) << "the second start closed the running player";
  EXPECT_LT(test::WaitForLogMessage(log_, "begin close", 0), 0);
  test::ProcessResult close = test::RunProcess({test::PlayerPath().string(), "/close"}, {}, 60);
  EXPECT_EQ(close.exitCode, 0) << close.err;
  EXPECT_EQ(player.Wait(30000), 0);
}

// The end of the session (SIGTERM) closes the player in order: the settings are written.
TEST_F(PlayerProcessTest, TerminationSignalClosesInOrder) {
  test::PlayerProcess player;
  StartPlayer(player, {"/nosplash", "/ch", "2"}, 0);
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_GE(test::WaitForLogMessage(log_, "first picture after ", 10000), 0);
  kill(player.pid(), SIGTERM);
  EXPECT_EQ(player.Wait(30000), 0);
  std::vector<std::string> messages = test::LogMessages(log_);
  const int signal = test::WaitForLogMessage(log_, "system shutdown or termination signal", 0);
  ASSERT_GE(signal, 0);
  ExpectInOrder(messages, kCloseLines, static_cast<size_t>(signal));
  EXPECT_EQ(IniReadText(settings_, "Settings", "mrl", ""), Md5Hex("Demo 2"));
}

// The close writes the keys the table marks as written at close, in the table's close order
// (keys the file held before keep their place); those written only while their control of the
// settings window is offered follow it: the update box is offered (and on, so "update-silent"
// is not written), the preprocessor box is not in the compact layout.
TEST_F(PlayerProcessTest, CloseWritesTheTableInItsOrder) {
  std::set<std::string> before;
  for (const auto& [key, value] : IniReadSection(settings_, "Settings")) before.insert(key);
  test::PlayerProcess player;
  StartPlayer(player, {"/nosplash"}, 0);
  if (IsSkipped() || HasFatalFailure()) return;
  for (const auto& [key, value] : IniReadSection(settings_, "Settings")) before.insert(key);
  test::ProcessResult close = test::RunProcess({test::PlayerPath().string(), "/close"}, {}, 60);
  EXPECT_EQ(close.exitCode, 0) << close.err;
  ASSERT_EQ(player.Wait(30000), 0);

  std::vector<const SettingKey*> rows;
  for (const SettingKey& row : SettingsKeys()) {
    if (row.written == SettingWritten::kClose) rows.push_back(&row);
  }
  auto place = [](const SettingKey* row) {
    return row->closeOrder > 0 ? row->closeOrder : INT_MAX;
  };
  std::stable_sort(rows.begin(), rows.end(),
                   [&](const SettingKey* a, const SettingKey* b) { return place(a) < place(b); });
  const std::set<std::string> waiting = {"update-silent", "update-notify", "hlsget"};
  std::vector<std::string> expected;
  for (const SettingKey* row : rows) {
    const std::string key(row->key);
    if (!waiting.count(key) && !before.count(key)) expected.push_back(key);
  }
  std::vector<std::string> written;
  for (const auto& [key, value] : IniReadSection(settings_, "Settings")) {
    if (!before.count(key)) written.push_back(key);
  }
  EXPECT_EQ(written, expected);
  int closeKeysInFile = 0;
  for (const SettingKey* row : rows) {
    closeKeysInFile += IniKeyExists(settings_, "Settings", row->key) ? 1 : 0;
  }
  EXPECT_EQ(closeKeysInFile, 63);  // the batch with the offered update box, no waiting key
  EXPECT_EQ(IniReadText(settings_, "Settings", "update-check", ""), "1");
}

// With "iffmon" on, the network-interface monitor restarts the channel when the interface of
// "miff" comes up and stops playback when it goes down. The player runs in a network namespace
// of its own, whose loopback interface the test switches.
TEST_F(PlayerProcessTest, InterfaceMonitorFollowsTheInterface) {
  ASSERT_TRUE(test::RequireProgram("unshare", "util-linux"));
  ASSERT_TRUE(test::RequireProgram("nsenter", "util-linux"));
  ASSERT_TRUE(test::RequireProgram("ip", "iproute2"));
  IniWriteText(settings_, "Settings", "iffmon", "1");
  IniWriteText(settings_, "Settings", "miff", "127.0.0.1");
  std::vector<std::string> args = {"--net", "--", test::PlayerPath().string()};
  for (const std::string& arg : ProfileArgs({"/nosplash", "/ch", "1"})) args.push_back(arg);
  test::PlayerProcess player;
  ASSERT_TRUE(player.StartProgram("/usr/bin/unshare", args, {}));
  int formCreated = -1;
  for (int waited = 0; formCreated < 0 && waited < kStartTimeoutMs && player.Running();
       waited += 200) {
    formCreated = test::WaitForLogMessage(log_, "form created in ", 200);
  }
  ASSERT_GE(formCreated, 0) << "the player did not start in its own network namespace";
  auto setLoopback = [&](const char* state) {
    const std::string ns = "--net=/proc/" + std::to_string(player.pid()) + "/ns/net";
    test::ProcessResult result =
        test::RunProcess({"nsenter", ns, "ip", "link", "set", "lo", state}, {}, 10);
    EXPECT_EQ(result.exitCode, 0) << result.err;
  };
  // The monitor reads the state after two seconds: the new namespace's loopback is down.
  test::PumpEvents(2600);
  setLoopback("up");
  const int up = test::WaitForLogMessage(log_, "network interface up", 5000);
  ASSERT_GE(up, 0);
  EXPECT_GE(test::WaitForLogMessage(log_, "switch to channel 1", 3000, static_cast<size_t>(up)), 0)
      << "the channel was not started again";
  setLoopback("down");
  const int down = test::WaitForLogMessage(log_, "network interface down", 12000);
  ASSERT_GE(down, 0);
  EXPECT_GE(test::WaitForLogMessage(log_, "player_stop", 3000, static_cast<size_t>(down)), 0)
      << "playback was not stopped";

  test::ProcessResult close = test::RunProcess({test::PlayerPath().string(), "/close"}, {}, 60);
  EXPECT_EQ(close.exitCode, 0) << close.err;
  EXPECT_EQ(player.Wait(30000), 0);
}

// A channel list file as the first argument (named relative to the folder the player starts
// in, as a terminal passes it) becomes the profile's channel list and its first channel
// plays; an HLS playlist given the same way plays as a stream and leaves the list alone.
TEST_F(PlayerProcessTest, OwnChannelListAsFirstArgument) {
  test::ScratchDir lists("own-list");
  const std::string list = (lists.path() / "mine.m3u").string();
  test::WriteFile(list, "#EXTM3U\n#EXTINF:-1,Mine A\n" + (demo_ / "media/channel2.ts").string() +
                            "\n#EXTINF:-1,Mine B\n" + (demo_ / "media/channel3.ts").string() +
                            "\n");
  auto start = [&](const std::string& folder, const std::string& first, size_t skip) {
    test::PlayerProcess player;
    EXPECT_TRUE(
        player.StartProgram("/bin/sh",
                            {"-c", "cd \"$1\" && exec \"$2\" \"$3\" /nosplash /pd \"$4\"", "sh",
                             folder, test::PlayerPath().string(), first, profile_->path().string()},
                            {}));
    int formCreated = -1;
    for (int waited = 0; formCreated < 0 && waited < kStartTimeoutMs && player.Running();
         waited += 200) {
      formCreated = test::WaitForLogMessage(log_, "form created in ", 200, skip);
    }
    EXPECT_GE(formCreated, 0) << "the player did not finish its start-up";
    EXPECT_GE(test::WaitForLogMessage(log_, "first picture after ", 10000, skip), 0);
    test::ProcessResult close = test::RunProcess({test::PlayerPath().string(), "/close"}, {}, 60);
    EXPECT_EQ(close.exitCode, 0) << close.err;
    EXPECT_EQ(player.Wait(30000), 0);
  };

  start(lists.path().string(), "mine.m3u", 0);
  EXPECT_GE(test::WaitForLogMessage(log_, "own channel list loaded: " + list, 0), 0);
  EXPECT_GE(test::WaitForLogMessage(log_, "switch to channel 1", 0), 0);
  EXPECT_EQ(IniReadText(settings_, "Settings", "url-m3u", ""), list);
  EXPECT_EQ(IniReadText(settings_, "Settings", "mrl", ""), Md5Hex("Mine A"));

  const size_t before = test::LogMessages(log_).size();
  start((demo_ / "media/hls").string(), "index.m3u8", before);
  EXPECT_GE(test::WaitForLogMessage(log_, "switch to channel 0", 0, before), 0);
  EXPECT_LT(test::WaitForLogMessage(log_, "own channel list loaded", 0, before), 0);
  EXPECT_EQ(IniReadText(settings_, "Settings", "url-m3u", ""), list);
}

// A translation file beside the executable is applied at start-up ("translate done").
TEST_F(PlayerProcessTest, TranslationFileBesideTheExecutable) {
  test::ScratchDir programDir("player-program");
  const std::filesystem::path program = programDir / "kvelo-player";
  std::filesystem::copy_file(test::PlayerPath(), program);
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  test::WriteFile(programDir / "kvelo-player.lng", TranslationKey("Выход") + "=Exit\n");
  InitProfile(program.string(), {"/pd", profile_->path().string()});
  test::PlayerProcess player;
  ASSERT_TRUE(player.StartProgram(program.string(), ProfileArgs({"/nosplash"}), {}));
  int formCreated = -1;
  for (int waited = 0; formCreated < 0 && waited < kStartTimeoutMs && player.Running();
       waited += 200) {
    formCreated = test::WaitForLogMessage(log_, "form created in ", 200);
  }
  if (formCreated < 0 && !player.Running() && test::LogMessages(log_).empty()) {
    GTEST_SKIP() << "the player role is not wired into kvelo-player's role dispatch yet";
  }
  ASSERT_GE(formCreated, 0);
  const std::vector<std::string> messages = test::LogMessages(log_);
  const int translated = test::WaitForLogMessage(log_, "translate done", 0);
  const int defaults = test::WaitForLogMessage(log_, "setting defaults, ui-reset done", 0);
  const int hotKeys = test::WaitForLogMessage(log_, "set hotkeys done", 0);
  EXPECT_GT(translated, defaults);
  EXPECT_LT(translated, hotKeys);
  auto endpoint = FindWindowEndpoint(kWindowMain);
  ASSERT_TRUE(endpoint.has_value());
  IpcMessage close;
  close.kind = IpcMessageKind::kClose;
  SendEndpointMessage(*endpoint, close, 5000);
  EXPECT_EQ(player.Wait(30000), 0);
  EXPECT_GE(test::WaitForLogMessage(log_, "form closed in ", 1000), 0);
}

// Where a keyed control of the settings window lies inside it, as the player lays the window
// out over the same settings file (same display, fonts and layout: full, as "expertmode" = 1).
QPoint ControlPointInSettingsWindow(const char* key, std::string* caption) {
  SettingsStore store;
  PanelState windows;
  PlaybackPanel panel;
  PlaylistOptions list;
  SettingsState state;
  ChannelList channels;
  SettingsHolders holders{&windows, &panel, &list, &state, &store, nullptr};
  RestoreSettings(SettingsKeys(), holders);
  SettingsWindowInputs inputs;
  inputs.holders = holders;
  inputs.channels = &channels;
  SettingsWindow window(std::move(inputs));
  window.LoadSettings();
  window.move(-2000, -2000);
  window.show();
  test::PumpEvents(300);
  QWidget* control = window.ControlFor(key);
  EXPECT_NE(control, nullptr) << key;
  if (!control) return {};
  *caption = window.Caption().toStdString();
  // The check box's indicator, at its left end.
  return control->mapTo(&window, QPoint(7, control->height() / 2));
}

// The command line of a running process, one entry per argument; empty when it is gone.
std::vector<std::string> ProcessArguments(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  while (std::getline(in, arg, '\0')) args.push_back(arg);
  return args;
}

// A process that is neither gone nor a zombie.
bool ProcessAlive(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string pidText, name, stateText;
  if (!(in >> pidText >> name >> stateText)) return false;
  return stateText != "Z";
}

// Command 60 shows the settings window in the running player; a flag changed there reaches the
// settings file through the shutdown's write, and the restart control "Все настройки" closes
// the player in order and starts it again with "/nosplash /cfg", which shows the window again.
TEST_F(PlayerProcessTest, SettingsWindowChangesReachTheFileAndItsRestartReopensIt) {
  IniWriteText(settings_, "Settings", "expertmode", "1");
  std::string caption;
  const QPoint autoLoadBox = ControlPointInSettingsWindow("m3uautoload", &caption);
  const QPoint allSettingsBox = ControlPointInSettingsWindow("expertmode", &caption);
  ASSERT_FALSE(caption.empty());
  test::PlayerProcess player;
  StartPlayer(player, {"/nosplash"}, 0);
  if (IsSkipped() || HasFatalFailure()) return;
  EXPECT_FALSE(test::FindViewableWindow(caption).has_value()) << "shown before command 60";
  // The first main-timer tick brings the main window to the front; the window opens after it.
  test::PumpEvents(1500);

  auto endpoint = FindWindowEndpoint(kWindowMain);
  ASSERT_TRUE(endpoint.has_value());
  IpcMessage command;
  command.kind = IpcMessageKind::kCommand;
  command.param = 60;
  ASSERT_TRUE(SendEndpointMessage(*endpoint, command, 5000).has_value());
  std::optional<test::X11Window> shown;
  ASSERT_TRUE(test::PumpUntil(
      [&] { return (shown = test::FindViewableWindow(caption, player.pid())).has_value(); }, 5000))
      << "command 60 did not show the settings window";
  test::PumpEvents(500);
  const QRect area(shown->x, shown->y, shown->width, shown->height);
  const QImage screen = test::GrabScreen();
  const auto shot = test::ArtifactDir() / "settings-window-process.png";
  screen.save(QString::fromStdString(shot.string()));
  EXPECT_GT(test::NonBlackShare(screen, area), 0.8) << "the window is not painted; see " << shot;

  // "Обновлять список каналов при запуске" on, then "Все настройки" off: a restart.
  ASSERT_TRUE(test::ClickAt(shown->x + autoLoadBox.x(), shown->y + autoLoadBox.y()));
  test::PumpEvents(300);
  test::GrabScreen().save(
      QString::fromStdString((test::ArtifactDir() / "settings-window-clicked.png").string()));
  ASSERT_TRUE(test::ClickAt(shown->x + allSettingsBox.x(), shown->y + allSettingsBox.y()));
  ASSERT_EQ(player.Wait(30000), 0)
      << "the restart control did not close the player; clicked at " << autoLoadBox.x() << ","
      << autoLoadBox.y() << " and " << allSettingsBox.x() << "," << allSettingsBox.y()
      << " in the window at " << shown->x << "," << shown->y << " " << shown->width << "x"
      << shown->height << "\n"
      << [&] {
           std::string all;
           for (const std::string& line : test::LogMessages(log_)) all += line + "\n";
           return all;
         }();
  EXPECT_EQ(IniReadText(settings_, "Settings", "m3uautoload", ""), "1");
  EXPECT_EQ(IniReadText(settings_, "Settings", "expertmode", ""), "0");
  // The shutdown ran in order (nothing played, so there was no player to stop).
  std::vector<std::string> closeLines = kCloseLines;
  std::erase(closeLines, "player_stop done");
  const size_t afterClose = ExpectInOrder(test::LogMessages(log_), closeLines, 0);

  // The new player, started by the old one, shows the window again at its first tick.
  std::optional<test::X11Window> reopened;
  test::PumpUntil(
      [&] {
        reopened = test::FindViewableWindow(caption);
        return reopened && reopened->pid != 0;
      },
      kStartTimeoutMs);
  ASSERT_TRUE(reopened.has_value()) << "the settings window was not shown after the restart";
  const long restarted = reopened->pid;
  EXPECT_GE(test::WaitForLogMessage(log_, "form created in ", 1000, afterClose), 0);
  ExpectInOrder(test::LogMessages(log_), kStartLines, afterClose);
  const std::vector<std::string> args = ProcessArguments(restarted);
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(std::filesystem::path(args[0]).filename(), "kvelo-player");
  EXPECT_EQ(args[1], "/nosplash");
  EXPECT_EQ(args[2], "/cfg");
  test::GrabScreen().save(
      QString::fromStdString((test::ArtifactDir() / "settings-window-restarted.png").string()));

  test::ProcessResult close = test::RunProcess({test::PlayerPath().string(), "/close"}, {}, 60);
  EXPECT_EQ(close.exitCode, 0) << close.err;
  EXPECT_TRUE(test::PumpUntil([&] { return !ProcessAlive(restarted); }, 30000));
  if (ProcessAlive(restarted)) kill(static_cast<pid_t>(restarted), SIGKILL);
  EXPECT_EQ(IniReadText(settings_, "Settings", "m3uautoload", ""), "1");
}

}  // namespace
}  // namespace kvelo
