// The guide download against a server whose answer never ends: the byte cap of downloads to
// a file (the setting "download-max-mb") ends it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "app/http_defaults.h"
#include "app/settings_store.h"
#include "guide/guide_update.h"
#include "guide_test_util.h"
#include "support/scripted_http_server.h"
#include "support/test_support.h"
#include "util/http_client.h"
#include "util/ini_file.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ScratchDir;
using test::ScriptedHttpServer;

// Bytes below folder's files whose name starts with prefix (the download file and the
// client's partial file beside it).
uintmax_t BytesOfFilesStartingWith(const fs::path& folder, const std::string& prefix) {
  uintmax_t total = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) total += entry.file_size(ec);
  return total;
}

// An endless guide download stops at the cap the setting gives: the update fails with the
// error message, the previous store is untouched, and no download or partial file is left.
TEST(GuideDownloadLimitNetworkTest, EndlessGuideStopsAtTheCap) {
  ScratchDir dir("guide-limit");
  const std::string user = (dir / "kvelo-player.User.ini").string();
  ASSERT_TRUE(IniWriteText(user, "Settings", "download-max-mb", "8"));
  InitHttpDefaults(SettingsStore(user, "", ""));
  HttpClientSettings::SetSpillThreshold(1 << 20);  // so the partial body goes to the disk

  const std::string programme =
      "<programme start=\"20100107060000 +0000\" channel=\"1\"><title>News</title></programme>\n";
  std::string block;
  while (block.size() < 65536) block += programme;
  ScriptedHttpServer server([&](ScriptedHttpServer& self, int fd, const std::string&) {
    if (!ScriptedHttpServer::Send(fd,
                                  "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n<?xml "
                                  "version=\"1.0\"?><tv><channel id=\"1\"><display-name>"
                                  "One</display-name></channel>\n"))
      return;
    while (self.Sleep(0ms) && ScriptedHttpServer::Send(fd, block)) {
    }
  });

  const fs::path guide = dir / "TVGuide";
  test::WriteJtvPair(guide, "Previous", {{test::At(2010, 1, 7, 6), "Old news"}});
  const auto before = test::ReadFolder(guide);
  GuideStore store(guide.string());
  GuideRefreshState refresh;
  GuideUpdateConfig config;
  config.addressList = server.Url("/guide.xml");
  config.startDelayMs = 0;
  config.endDelayMs = 0;
  NoModules modules;
  std::atomic<bool> stop{false};
  std::atomic<bool> running{true}, overgrown{false};
  // Stops the update when the download passes far beyond the cap, so that a failure ends the
  // test instead of filling the disk.
  std::thread watchdog([&] {
    while (running) {
      if (BytesOfFilesStartingWith(dir.path(), "TVGuide.tmp") > (64u << 20)) {
        overgrown = true;
        stop = true;
      }
      std::this_thread::sleep_for(5ms);
    }
  });
  const auto started = std::chrono::steady_clock::now();
  const GuideUpdateResult r =
      RunGuideUpdate(store, refresh, config, DefaultGuideUpdateServices(), modules, {}, stop);
  running = false;
  watchdog.join();

  EXPECT_FALSE(overgrown) << "the download was not capped";
  EXPECT_FALSE(r.stopped);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  EXPECT_FALSE(r.imported);
  ASSERT_FALSE(r.messages.empty());
  EXPECT_EQ(r.messages.back(), kGuideUpdateErrorText);
  EXPECT_EQ(test::ReadFolder(guide), before);
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().filename().string().rfind("TVGuide.", 0), 0u) << entry.path();

  HttpClientSettings::SetSpillThreshold(33554432);
  InitHttpDefaults(SettingsStore((dir / "none.ini").string(), "", ""));
  IniForgetCache();
}

}  // namespace
}  // namespace kvelo
