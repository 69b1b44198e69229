// Provider directories fetched from a real nginx on loopback: the walk from a directory
// through a sub-directory and a provider record to the channel-list address, the request
// headers, the secondary address, the size limit, and a fetch abandoned while the server
// stalls.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

#include "channels/provider_directory.h"
#include "channels/provider_fetch.h"
#include "support/nginx_server.h"
#include "support/scripted_http_server.h"
#include "support/test_support.h"
#include "util/http_client.h"

namespace kvelo::test {
namespace {

namespace fs = std::filesystem;

std::string Record(const std::string& address) {
  std::string text = "provider=Example TV\r\n?Globals";
  for (int i = 1; i <= 26; ++i) text += "|" + (i == 24 ? address : "v" + std::to_string(i));
  return text + "|\r\n";
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class ProviderNetworkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!RequireProgram("nginx", "nginx")) return;
    scratch_ = new ScratchDir("provider-nginx");
    server_ = new NginxServer(scratch_->path() / "server");
    fs::create_directories(scratch_->path() / "server");
    server_->AddLocation(
        "location = /echo.ini { default_type text/plain; return 200 \"[List]\\nCount=1\\n"
        "1name=[$http_local_date]|[$http_user_agent]|[$http_connection]\\n1um3u=http://x/\\n\"; }");
    std::string error;
    started_ = server_->Start(&error);
    startError_ = error;
    if (!started_) return;
    // The files name the server's own addresses, known only now; nginx reads them per request.
    WriteFile(server_->docroot() / "dir.ini",
              "[List]\r\nCount=2\r\n1name=Regional providers\r\n1ulst=" + server_->Url("/sub.ini") +
                  "\r\n2name=Direct\r\n2um3u=http://direct.example/list.m3u\r\n");
    WriteFile(server_->docroot() / "sub.ini",
              "[List]\nCount=2\n1name=Other\n1um3u=http://other.example/\n2name=Example TV\n"
              "2uini=" +
                  server_->Url("/records/example.txt") + "\n");
    WriteFile(server_->docroot() / "records/example.txt",
              Record("http://tv.example/playlist.m3u8"));
    std::string big = "[List]\nCount=1\n1name=Big\n1um3u=http://big/\n";
    while (big.size() < 2u * 1024 * 1024) big += "; filler line of a directory far too big\n";
    WriteFile(server_->docroot() / "big.ini", big);
  }
  static void TearDownTestSuite() {
    delete server_;
    delete scratch_;
    server_ = nullptr;
    scratch_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(started_) << startError_;
    fs::create_directories(scratch_->path() / "profile");
    sources_.listFile = (scratch_->path() / "profile/kvelo-player.ProvList.ini").string();
    sources_.presetFile = (scratch_->path() / "profile/Provider.ini").string();
  }
  void TearDown() override { fs::remove(sources_.listFile); }

  // The files beside the provider lists file (no download may be left behind).
  std::vector<std::string> ProfileFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch_->path() / "profile"))
      names.push_back(entry.path().filename().string());
    return names;
  }

  static ScratchDir* scratch_;
  static NginxServer* server_;
  static bool started_;
  static std::string startError_;
  ProviderSources sources_;
};

ScratchDir* ProviderNetworkTest::scratch_ = nullptr;
NginxServer* ProviderNetworkTest::server_ = nullptr;
bool ProviderNetworkTest::started_ = false;
std::string ProviderNetworkTest::startError_;

// From the built-in directory, the sub-directory entry loads the sub-directory, whose record
// entry leads to the record, whose field 24 is the channel-list address.
TEST_F(ProviderNetworkTest, WalksDirectorySubDirectoryRecord) {
  sources_.builtInAddresses[0] = server_->Url("/dir.ini");
  std::atomic<bool> stop{false};
  LoadedDirectory top = LoadProviderList(sources_, "", "walk1", stop);
  ASSERT_EQ(top.directory.entries.size(), 2u);
  EXPECT_EQ(top.directory.entries[0].name, "Regional providers");
  EXPECT_TRUE(top.downloaded);
  EXPECT_EQ(top.file, sources_.listFile + ".walk1.part");
  fs::remove(top.file);

  ProviderChoice choice = DecideProviderChoice(false, "", top.directory, 0);
  ASSERT_EQ(choice.action, ProviderChoiceAction::kLoadSubDirectory);
  EXPECT_EQ(choice.directoryAddress, server_->Url("/sub.ini"));

  LoadedDirectory sub = LoadProviderList(sources_, choice.directoryAddress, "walk2", stop);
  ASSERT_EQ(sub.directory.entries.size(), 2u);
  fs::remove(sub.file);
  choice = DecideProviderChoice(false, "", sub.directory, 1);
  ASSERT_EQ(choice.action, ProviderChoiceAction::kFetchRecord);

  std::optional<std::string> record = DownloadProviderText(choice.recordAddress, "", stop);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(ChannelListAddressFromRecord(*record), "http://tv.example/playlist.m3u8");

  // The same directory through the fetch thread becomes the provider lists file.
  ProviderFetch fetch;
  std::mutex lock;
  std::condition_variable arrived;
  std::optional<ProviderDirectory> delivered;
  ASSERT_TRUE(fetch.StartDirectory(sources_, "", [&](ProviderDirectory directory) {
    std::lock_guard guard(lock);
    delivered = std::move(directory);
    arrived.notify_all();
  }));
  EXPECT_FALSE(fetch.StartDirectory(sources_, "", [](ProviderDirectory) {}));  // one at a time
  {
    std::unique_lock guard(lock);
    ASSERT_TRUE(
        arrived.wait_for(guard, std::chrono::seconds(20), [&] { return delivered.has_value(); }));
  }
  EXPECT_EQ(delivered->entries.size(), 2u);
  EXPECT_FALSE(fetch.Busy());
  EXPECT_NE(ReadFile(sources_.listFile).find("1name=Regional providers"), std::string::npos);
  ASSERT_TRUE(WaitFor([] { return RunningProviderFetches() == 0; }, std::chrono::seconds(10)));
  EXPECT_EQ(ProfileFiles(), std::vector<std::string>{"kvelo-player.ProvList.ini"});
}

// Requests carry "Local-date" and "Connection: close"; the product token is added to the
// agent only for the maker's list server.
TEST_F(ProviderNetworkTest, SendsTheHeaderLines) {
  const std::regex pattern(
      R"(\[(Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d{1,2} [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d [+-]\d{4}\]\|\[(.*)\]\|\[close\])");
  std::atomic<bool> stop{false};
  std::smatch match;

  sources_.builtInAddresses[0] = server_->Url("/echo.ini");
  LoadedDirectory maker = LoadProviderList(sources_, "", "hdr1", stop);
  ASSERT_EQ(maker.directory.entries.size(), 1u);
  const std::string makerName = maker.directory.entries[0].name;
  ASSERT_TRUE(std::regex_match(makerName, match, pattern)) << makerName;
  EXPECT_EQ(match[2].str(), HttpClientSettings::Agent() + " " + ProductToken());
  fs::remove(maker.file);

  sources_.builtInAddresses[0] = "http://127.0.0.1:9/elsewhere.ini";
  LoadedDirectory other = LoadProviderList(sources_, server_->Url("/echo.ini"), "hdr2", stop);
  ASSERT_EQ(other.directory.entries.size(), 1u);
  const std::string otherName = other.directory.entries[0].name;
  ASSERT_TRUE(std::regex_match(otherName, match, pattern)) << otherName;
  EXPECT_EQ(match[2].str(), HttpClientSettings::Agent());
  fs::remove(other.file);
}

// A primary address that gives nothing is followed by the secondary one; a directory above
// the size limit counts as not loaded and leaves no file behind.
TEST_F(ProviderNetworkTest, SecondaryAddressAndSizeLimit) {
  std::atomic<bool> stop{false};
  sources_.builtInAddresses[0] = server_->Url("/missing.ini");
  sources_.builtInAddresses[1] = server_->Url("/sub.ini");
  LoadedDirectory second = LoadProviderList(sources_, "", "sec", stop);
  ASSERT_EQ(second.directory.entries.size(), 2u);
  EXPECT_EQ(second.directory.entries[0].name, "Other");
  fs::remove(second.file);

  LoadedDirectory big = LoadProviderList(sources_, server_->Url("/big.ini"), "big", stop);
  EXPECT_TRUE(big.directory.entries.empty());
  EXPECT_TRUE(big.file.empty());
  std::atomic<bool> fresh{false};
  EXPECT_EQ(DownloadProviderText(server_->Url("/big.ini"), "", fresh), std::nullopt);
  EXPECT_TRUE(ProfileFiles().empty());
}

// A fetch abandoned while the server stalls returns at once, never delivers, writes no
// provider lists file, and its thread ends soon after without the server's help.
TEST_F(ProviderNetworkTest, AbandonedWhileTheServerStalls) {
  std::atomic<bool> released{false};
  ScriptedHttpServer stalling([&](ScriptedHttpServer& server, int fd, const std::string&) {
    server.Sleep(std::chrono::seconds(30));
    if (released.load()) {
      ScriptedHttpServer::Send(fd,
                               "HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\n"
                               "[List]\nCount=1\n1name=Late\n");
    }
  });
  std::atomic<bool> called{false};
  {
    ProviderFetch fetch;
    ASSERT_TRUE(fetch.StartDirectory(sources_, stalling.Url("/slow.ini"),
                                     [&](ProviderDirectory) { called.store(true); }));
    ASSERT_TRUE(WaitFor([&] { return !stalling.Requests().empty(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(fetch.Busy());
    const auto before = std::chrono::steady_clock::now();
    fetch.Abandon();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_FALSE(fetch.Busy());
  }  // the fetch object is gone; its thread is still inside the transfer
  ASSERT_TRUE(WaitFor([] { return RunningProviderFetches() == 0; }, std::chrono::seconds(10)));
  released.store(true);
  EXPECT_FALSE(called.load());
  EXPECT_FALSE(fs::exists(sources_.listFile));
  EXPECT_TRUE(ProfileFiles().empty());
}

}  // namespace
}  // namespace kvelo::test
