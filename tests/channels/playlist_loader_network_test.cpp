// Channel lists fetched over HTTP from a real nginx on loopback: the text, the request
// headers the loader sends, compressed answers, error pages and unreachable servers.
#include <gtest/gtest.h>

#include <regex>

#include "loader_fixture.h"
#include "support/nginx_server.h"
#include "util/http_client.h"

namespace kvelo::test {
namespace {

class PlaylistLoaderNetworkTest : public LoaderTest {
 protected:
  static void SetUpTestSuite() {
    if (!RequireProgram("nginx", "nginx")) return;
    scratch_ = new ScratchDir("loader-nginx");
    server_ = new NginxServer(scratch_->path());
    WriteFile(server_->docroot() / "list.m3u",
              "#EXTM3U url-tvg=\"http://g/tv.xml\"\r\n#EXTINF:-1 tvg-id=one,One\r\n"
              "http://h/1\r\n#EXTINF:-1,Two\r\nudp://239.1.1.1:1234\r\n");
    server_->EnableGzip();
    server_->AddLocation(
        "location = /echo.m3u { default_type text/plain; return 200 \"#EXTM3U\\n"
        "#EXTINF:-1,date=[$http_local_date] conn=[$http_connection] ua=[$http_user_agent]\\n"
        "http://h/echo\\n\"; }");
    server_->AddLocation(
        "location = /portal.m3u { default_type text/plain; return 200 "
        "\"#EXTM3U\\n#EXTINF:-1,ua=[$http_user_agent]\\nhttp://h/p\\n\"; }");
    server_->AddLocation("location = /down.m3u { return 503; }");
    std::string big = "#EXTM3U\n";
    for (int i = 0; big.size() < 3u * 1024 * 1024; ++i)
      big += "#EXTINF:-1,Big " + std::to_string(i) + "\nhttp://b/" + std::to_string(i) + "\n";
    WriteFile(server_->docroot() / "big.m3u", big);

    std::string error;
    started_ = server_->Start(&error);
    startError_ = error;
  }
  static void TearDownTestSuite() {
    delete server_;
    delete scratch_;
    server_ = nullptr;
    scratch_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(started_) << startError_; }

  static ScratchDir* scratch_;
  static NginxServer* server_;
  static bool started_;
  static std::string startError_;
};

ScratchDir* PlaylistLoaderNetworkTest::scratch_ = nullptr;
NginxServer* PlaylistLoaderNetworkTest::server_ = nullptr;
bool PlaylistLoaderNetworkTest::started_ = false;
std::string PlaylistLoaderNetworkTest::startError_;

// A list served over HTTP (gzip-compressed on the wire) loads like a file and is cached.
TEST_F(PlaylistLoaderNetworkTest, FetchesAList) {
  loader_->Options().playlistAddress = server_->Url("/list.m3u");
  loader_->LoadPlaylist(true);
  ASSERT_TRUE(loader_->LastReport().fetched);
  ASSERT_EQ(list_->HighIndex, 2);
  EXPECT_EQ((*list_)[1].Name, "One");
  EXPECT_EQ((*list_)[2].Mrl, "udp://@239.1.1.1:1234");
  EXPECT_EQ(loader_->Options().guideAddress, "http://g/tv.xml");
  EXPECT_EQ(ReadFile(CacheFile()), ReadFile(server_->docroot() / "list.m3u"));
  EXPECT_EQ(CountInLog("playlist loaded from \"" + server_->Url("/list.m3u") + "\""), 1);
  EXPECT_FALSE(HttpClientSettings::InteractiveErrors());  // switched on for the fetch only
}

// The request carries the local date with its zone and "Connection: close"; the maker's list
// server gets the client's agent plus the product token, the portal the older agent form.
TEST_F(PlaylistLoaderNetworkTest, SendsTheListHeaders) {
  loader_->Options().playlistAddress = server_->Url("/echo.m3u");
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 1);
  const std::string title = (*list_)[1].Title;
  EXPECT_TRUE(std::regex_search(
      title, std::regex(R"(date=\[\w{3}, \d{1,2} \w{3} \d{4} \d\d:\d\d:\d\d [+-]\d{4}\])")))
      << title;
  EXPECT_NE(title.find("conn=[close]"), std::string::npos) << title;
  EXPECT_EQ(title.find(ProductToken()), std::string::npos) << title;  // no agent line

  loader_->Options().makerListHost = "127.0.0.1";
  loader_->LoadPlaylist(true);
  EXPECT_NE((*list_)[1].Title.find("ua=[" + HttpClientSettings::Agent() + " " + ProductToken()),
            std::string::npos)
      << (*list_)[1].Title;

  loader_->Options().makerListHost.clear();
  loader_->Options().portalFragment = "/portal.m3u";
  loader_->Options().playlistAddress = server_->Url("/portal.m3u");
  loader_->LoadPlaylist(true);
  EXPECT_NE((*list_)[1].Title.find("/4.0 (compatible; MSIE 6.0; "), std::string::npos)
      << (*list_)[1].Title;
}

// A downloaded list may hand the load on to another address, but not to a local file.
TEST_F(PlaylistLoaderNetworkTest, HeaderAddressRedirects) {
  WriteFile(server_->docroot() / "first.m3u", "#EXTM3U url-m3u=\"" + server_->Url("/list.m3u") +
                                                  "\"\n#EXTINF:-1,First\nhttp://f/1\n");
  loader_->Options().playlistAddress = server_->Url("/first.m3u");
  loader_->LoadPlaylist(true);
  EXPECT_TRUE(loader_->LastReport().reloadedFromHeader);
  EXPECT_EQ(loader_->Options().playlistAddress, server_->Url("/list.m3u"));
  ASSERT_EQ(list_->HighIndex, 2);
  EXPECT_EQ((*list_)[1].Name, "One");

  Reset();
  WriteFile(CacheFile(), "");
  WriteFile(ListFile("local.m3u"), "#EXTM3U\n#EXTINF:-1,Local secret\nhttp://l/1\n");
  WriteFile(server_->docroot() / "evil.m3u",
            "#EXTM3U url-m3u=\"" + ListFile("local.m3u") + "\"\n#EXTINF:-1,Evil\nhttp://e/1\n");
  loader_->Options().playlistAddress = server_->Url("/evil.m3u");
  loader_->LoadPlaylist(true);
  EXPECT_FALSE(loader_->LastReport().reloadedFromHeader);
  EXPECT_EQ(loader_->Options().playlistAddress, server_->Url("/evil.m3u"));
  ASSERT_EQ(list_->HighIndex, 1);
  EXPECT_EQ((*list_)[1].Name, "Evil");
}

// An answer beyond the size limit is cut off and counts as a failed download (the body is
// gzip-compressed on the wire, the limit applies to the decoded text).
TEST_F(PlaylistLoaderNetworkTest, OversizedAnswerIsRefused) {
  loader_->Options().playlistAddress = server_->Url("/big.m3u");
  loader_->Options().maxListBytes = 1024 * 1024;
  loader_->LoadPlaylist(true);
  EXPECT_FALSE(loader_->LastReport().fetched);
  EXPECT_TRUE(loader_->LastReport().usedPlaceholder || list_->HighIndex == 1);
  EXPECT_EQ((*list_)[1].Mrl, "?");
  EXPECT_EQ(CountInLog("playlist too large: \"" + server_->Url("/big.m3u") + "\""), 1);

  loader_->Options().maxListBytes = 8 * 1024 * 1024;
  loader_->LoadPlaylist(true);
  EXPECT_TRUE(loader_->LastReport().fetched);
  EXPECT_EQ(list_->HighIndex, 2047);
}

// An error page (nginx's answers hold "<title>") and an unreachable server count as failed
// downloads: at start-up the cached text is used, afterwards the list stays.
TEST_F(PlaylistLoaderNetworkTest, ErrorPagesAndDeadServers) {
  WriteFile(CacheFile(), "#EXTM3U\n#EXTINF:-1,Cached\nhttp://h/c\n");
  loader_->Options().playlistAddress = server_->Url("/down.m3u");
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 1);
  EXPECT_EQ((*list_)[1].Name, "Cached");
  EXPECT_FALSE(loader_->LastReport().fetched);
  EXPECT_EQ(ui_.OsdMessages().back(), "Ошибка при обновлении списка каналов");

  loader_->started = true;
  const int deadPort = FreeTcpPort();
  loader_->Options().playlistAddress = "http://127.0.0.1:" + std::to_string(deadPort) + "/list.m3u";
  loader_->LoadPlaylist(true);
  EXPECT_TRUE(loader_->LastReport().keptList);
  EXPECT_EQ((*list_)[1].Name, "Cached");
  EXPECT_EQ(ui_.OsdMessages().size(), 2u);
}

}  // namespace
}  // namespace kvelo::test
