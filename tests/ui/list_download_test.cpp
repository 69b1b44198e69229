// The player executable on a real display while its channel list comes slowly from a server:
// the start-up download runs off the user-interface thread, so the main window answers its
// endpoint, and SIGTERM or "/close" end the player, while the list is still arriving.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/profile.h"
#include "app/window_class.h"
#include "platform/ipc_endpoint.h"
#include "player_process.h"
#include "support/scripted_http_server.h"
#include "support/test_support.h"
#include "ui_app.h"

namespace kvelo {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStartTimeoutMs = 20000;

// Serves a two-channel list whose body arrives in pieces, pause between them.
void ServeSlowly(test::ScriptedHttpServer& server, int fd, std::chrono::milliseconds pause) {
  const std::string list =
      "#EXTM3U\n#EXTINF:-1,Slow one\nhttp://h/1\n#EXTINF:-1,Slow two\n"
      "http://h/2\n";
  if (!test::ScriptedHttpServer::Send(
          fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(list.size()) +
                  "\r\nConnection: close\r\n\r\n"))
    return;
  for (char c : list)
    if (!server.Sleep(pause) || !test::ScriptedHttpServer::Send(fd, std::string(1, c))) return;
}

class ListDownloadNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(test::UiApp(), nullptr);
    profile_ = std::make_unique<test::ScratchDir>("list-download-profile");
    log_ = profile_->path() / "kvelo-player.log";
    test::WriteFile(log_, "");
    InitProfile(test::PlayerPath().string(), {"/pd", profile_->path().string()});
  }

  // Starts the player on the list address (no cached list, so the start-up downloads it).
  void StartPlayer(test::PlayerProcess& player, const std::string& address,
                   std::vector<std::string> more = {}) {
    test::WriteFile(profile_->path() / "kvelo-player.User.ini",
                    "[Settings]\r\nurl-m3u=" + address +
                        "\r\nm3uautoload=0\r\nsetvlcargv=aout=dummy,quiet,"
                        "no-disable-screensaver\r\n");
    std::vector<std::string> args = {"/pd", profile_->path().string()};
    args.insert(args.end(), more.begin(), more.end());
    ASSERT_TRUE(player.Start(args, {}));
  }

  // Waits until the server has the player's request; false when the player ended first.
  static bool WaitForRequest(test::ScriptedHttpServer& server, test::PlayerProcess& player) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (server.Requests().empty() && player.Running() && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !server.Requests().empty();
  }

  std::unique_ptr<test::ScratchDir> profile_;
  std::filesystem::path log_;
};

// During a slow list download the main window answers pings at once, and the end of the
// session (SIGTERM) ends the player before the list is complete.
TEST_F(ListDownloadNetworkTest, PingsAnsweredAndTerminationDuringTheDownload) {
  test::ScriptedHttpServer server([](test::ScriptedHttpServer& self, int fd, const std::string&) {
    ServeSlowly(self, fd, std::chrono::seconds(1));
  });
  test::PlayerProcess player;
  StartPlayer(player, server.Url("/slow.m3u"));
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitForRequest(server, player)) << "the player did not ask for its list";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  auto endpoint = FindWindowEndpoint(kWindowMain);
  ASSERT_TRUE(endpoint.has_value());
  std::vector<double> milliseconds;
  for (int i = 0; i < 10; ++i) {
    IpcMessage ping;
    ping.kind = IpcMessageKind::kPing;
    const Clock::time_point sent = Clock::now();
    const bool answered = SendEndpointMessage(*endpoint, ping, 5000).has_value();
    milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    EXPECT_TRUE(answered) << "ping " << i;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  std::printf("ping during the list download: median %.2f ms, slowest %.2f ms\n",
              milliseconds[milliseconds.size() / 2], milliseconds.back());
  EXPECT_LT(milliseconds.back(), 1000.0);
  // The start-up is still waiting for the list.
  EXPECT_LT(test::WaitForLogMessage(log_, "form created in ", 0), 0);

  const Clock::time_point signalled = Clock::now();
  kill(player.pid(), SIGTERM);
  EXPECT_EQ(player.Wait(10000), 0);
  std::printf("SIGTERM during the list download ended the player in %.0f ms\n",
              std::chrono::duration<double, std::milli>(Clock::now() - signalled).count());
}

// "kvelo-player /close" during a slow list download closes the player.
TEST_F(ListDownloadNetworkTest, CloseCommandDuringTheDownload) {
  test::ScriptedHttpServer server([](test::ScriptedHttpServer& self, int fd, const std::string&) {
    ServeSlowly(self, fd, std::chrono::seconds(1));
  });
  test::PlayerProcess player;
  StartPlayer(player, server.Url("/slow.m3u"), {"/nosplash"});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(WaitForRequest(server, player)) << "the player did not ask for its list";
  test::ProcessResult close = test::RunProcess({test::PlayerPath().string(), "/close"}, {}, 30);
  EXPECT_EQ(close.exitCode, 0) << close.err;
  EXPECT_EQ(player.Wait(10000), 0);
  EXPECT_LT(test::WaitForLogMessage(log_, "form created in ", 0), 0);
}

// A slow download that completes gives the start-up its list.
TEST_F(ListDownloadNetworkTest, SlowListIsUsedWhenComplete) {
  test::ScriptedHttpServer server([](test::ScriptedHttpServer& self, int fd, const std::string&) {
    ServeSlowly(self, fd, std::chrono::milliseconds(20));
  });
  test::PlayerProcess player;
  StartPlayer(player, server.Url("/slow.m3u"), {"/nosplash"});
  if (HasFatalFailure()) return;
  EXPECT_GE(test::WaitForLogMessage(log_, "reloadplaylist done 2ch", kStartTimeoutMs), 0);
  EXPECT_GE(test::WaitForLogMessage(log_, "form created in ", kStartTimeoutMs), 0);
  test::ProcessResult close = test::RunProcess({test::PlayerPath().string(), "/close"}, {}, 30);
  EXPECT_EQ(close.exitCode, 0) << close.err;
  EXPECT_EQ(player.Wait(30000), 0);
  EXPECT_EQ(test::ReadFile(profile_->path() / "kvelo-player.m3u"),
            "#EXTM3U\n#EXTINF:-1,Slow one\nhttp://h/1\n#EXTINF:-1,Slow two\nhttp://h/2\n");
}

}  // namespace
}  // namespace kvelo
