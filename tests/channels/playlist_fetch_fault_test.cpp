// Channel-list downloads from peers that misbehave the way a real server is rarely made to:
// an answer cut short of its announced length, an answer trickling a byte at a time, a
// sign-in request with an endless body. The scripted HTTP server of the tests plays them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "loader_fixture.h"
#include "support/scripted_http_server.h"
#include "util/http_client.h"

namespace kvelo::test {
namespace {

using Clock = std::chrono::steady_clock;

const char kCached[] = "#EXTM3U\n#EXTINF:-1,Cached\nhttp://h/c\n";

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A response head with the given status line and extra header lines.
std::string Head(const std::string& status, const std::string& lines) {
  return "HTTP/1.1 " + status + "\r\n" + lines + "Connection: close\r\n\r\n";
}

class PlaylistFetchFaultNetworkTest : public LoaderTest {
 protected:
  // The start-up has the cached list; with started, that list is shown and a reload follows.
  void LoadWithCache(const std::string& address, bool started) {
    Reset();
    WriteFile(CacheFile(), kCached);
    if (started) {
      loader_->LoadPlaylist(false);
      loader_->started = true;
    }
    loader_->Options().playlistAddress = address;
    loader_->LoadPlaylist(true);
  }
  void ExpectCachedListKept() {
    ASSERT_EQ(list_->HighIndex, 1);
    EXPECT_EQ((*list_)[1].Name, "Cached");
    EXPECT_EQ(ReadFile(CacheFile()), kCached);
    EXPECT_FALSE(loader_->LastReport().fetched);
  }
};

// An answer that announces 100,000 bytes and closes after 86 is refused with its reason, after
// three attempts in all; the cached list and the cache stay, at start-up and afterwards.
TEST_F(PlaylistFetchFaultNetworkTest, CutOffAnswerIsRefused) {
  std::string body = "#EXTM3U\n#EXTINF:-1,One\nhttp://h/1\n#EXTINF:-1,Two\nhttp://h/2\n";
  body += std::string(86 - body.size(), '#');
  ScriptedHttpServer server([&body](ScriptedHttpServer&, int fd, const std::string&) {
    ScriptedHttpServer::Send(fd, Head("200 OK", "Content-Length: 100000\r\n") + body);
  });
  for (const bool started : {false, true}) {
    SCOPED_TRACE(started ? "reload" : "start-up");
    const size_t requestsBefore = server.Requests().size();
    LoadWithCache(server.Url("/list.m3u"), started);
    ExpectCachedListKept();
    EXPECT_EQ(loader_->LastReport().keptList, started);
    EXPECT_EQ(server.Requests().size() - requestsBefore, 3u);
    EXPECT_EQ(loader_->LastReport().failure, "the answer ended after 86 of 100000 bytes");
    EXPECT_EQ(ui_.OsdMessages().back(),
              "Ошибка при обновлении списка каналов: список пришёл не полностью");
  }
  EXPECT_EQ(CountInLog("playlist not loaded from \"" + server.Url("/list.m3u") +
                       "\": the answer ended after 86 of 100000 bytes"),
            2);
}

// A server that sends a byte every 5 seconds is cut off at the download's deadline, and a
// stop request of the caller ends the download at once; the list stays either way.
TEST_F(PlaylistFetchFaultNetworkTest, TricklingAnswerEndsAtTheDeadline) {
  ScriptedHttpServer server([](ScriptedHttpServer& self, int fd, const std::string&) {
    if (!ScriptedHttpServer::Send(fd, Head("200 OK", "Content-Length: 1000\r\n") + "#")) return;
    for (int i = 0; i < 6 && self.Sleep(std::chrono::seconds(5)); ++i)
      if (!ScriptedHttpServer::Send(fd, "E")) return;
  });
  loader_->Options().fetchDeadlineSeconds = 2;
  WriteFile(CacheFile(), kCached);
  loader_->Options().playlistAddress = server.Url("/slow.m3u");
  const Clock::time_point start = Clock::now();
  loader_->LoadPlaylist(true);
  const double seconds = SecondsSince(start);
  std::printf("trickling list download ended after %.2f s (deadline 2 s)\n", seconds);
  EXPECT_GE(seconds, 1.9);
  EXPECT_LT(seconds, 4.5);
  ExpectCachedListKept();
  EXPECT_EQ(loader_->LastReport().failure, "no complete answer within 2 s");
  EXPECT_EQ(ui_.OsdMessages().back(),
            "Ошибка при обновлении списка каналов: сервер не передал список вовремя");

  // The phases with a stop request from another thread (the shutdown's).
  loader_->Options().fetchDeadlineSeconds = 60;
  loader_->started = true;
  std::optional<PlaylistLoadJob> job = loader_->BeginLoad(true);
  ASSERT_TRUE(job && job->needsText());
  std::atomic<bool> cancel{false};
  std::thread stopper([&cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    cancel.store(true);
  });
  const Clock::time_point stopStart = Clock::now();
  loader_->ObtainText(*job, &cancel, {});
  const double stopSeconds = SecondsSince(stopStart);
  stopper.join();
  EXPECT_LT(stopSeconds, 2.5);
  EXPECT_FALSE(loader_->FinishLoad(std::move(*job)).has_value());
  EXPECT_TRUE(loader_->LastReport().keptList);
  EXPECT_EQ(loader_->LastReport().failure, "the download was cancelled");
  ExpectCachedListKept();
}

// A sign-in request (401) with an endless body is cut off at the size limit on the request
// that follows it too; with credentials from the interactive handler the list loads, under
// the same limit.
TEST_F(PlaylistFetchFaultNetworkTest, SignInRequestIsBoundedToo) {
  std::atomic<size_t> largestBody{0};
  std::atomic<bool> endless{true};
  const std::string list = "#EXTM3U\n#EXTINF:-1,Signed in\nhttp://h/s\n";
  ScriptedHttpServer server([&](ScriptedHttpServer&, int fd, const std::string& request) {
    if (request.find("Authorization: Basic YTpi") != std::string::npos) {
      ScriptedHttpServer::Send(
          fd, Head("200 OK", "Content-Length: " + std::to_string(list.size()) + "\r\n") + list);
      return;
    }
    const std::string challenge = "WWW-Authenticate: Basic realm=\"tv\"\r\n";
    if (!endless) {
      ScriptedHttpServer::Send(
          fd, Head("401 Unauthorized", challenge + "Content-Length: 6\r\n") + "denied");
      return;
    }
    if (!ScriptedHttpServer::Send(fd, Head("401 Unauthorized", challenge))) return;
    const std::string block(64 * 1024, 'x');
    size_t sent = 0;
    while (sent < 256u * 1024 * 1024 && ScriptedHttpServer::Send(fd, block)) sent += block.size();
    if (sent > largestBody.load()) largestBody.store(sent);
  });
  loader_->Options().maxListBytes = 1024 * 1024;
  WriteFile(CacheFile(), kCached);
  loader_->Options().playlistAddress = server.Url("/private.m3u");
  loader_->LoadPlaylist(true);
  ExpectCachedListKept();
  EXPECT_EQ(server.Requests().size(), 2u);
  EXPECT_LT(largestBody.load(), 16u * 1024 * 1024);
  EXPECT_EQ(loader_->LastReport().failure, "the list passed 1048576 bytes");
  EXPECT_EQ(CountInLog("playlist too large: \"" + server.Url("/private.m3u") + "\""), 1);
  EXPECT_FALSE(HttpClientSettings::InteractiveErrors());

  endless = false;
  int asked = 0;
  SetInteractiveErrorHandler([&asked](const InteractiveErrorRequest& request) {
    ++asked;
    InteractiveErrorAnswer answer;
    answer.retry = request.status == 401;
    answer.user = "a";
    answer.password = "b";
    return answer;
  });
  loader_->LoadPlaylist(true);
  SetInteractiveErrorHandler(nullptr);
  EXPECT_EQ(asked, 1);
  ASSERT_EQ(list_->HighIndex, 1);
  EXPECT_EQ((*list_)[1].Name, "Signed in");
  EXPECT_TRUE(loader_->LastReport().fetched);
  EXPECT_EQ(ReadFile(CacheFile()), list);
}

// After a sign-in, a list under the size limit loads although it arrives in many small
// pieces: the limit counts the bytes of the text, not the pieces it came in.
TEST_F(PlaylistFetchFaultNetworkTest, SignedInListInSmallPiecesLoads) {
  std::string list = "#EXTM3U\n";
  for (int i = 0; list.size() < 6000; ++i)
    list += "#EXTINF:-1,Piece " + std::to_string(i) + "\nhttp://h/" + std::to_string(i) + "\n";
  ScriptedHttpServer server([&list](ScriptedHttpServer& self, int fd, const std::string& request) {
    if (request.find("Authorization: Basic YTpi") == std::string::npos) {
      ScriptedHttpServer::Send(fd, Head("401 Unauthorized",
                                        "WWW-Authenticate: Basic realm=\"tv\"\r\n"
                                        "Content-Length: 6\r\n") +
                                       "denied");
      return;
    }
    if (!ScriptedHttpServer::Send(
            fd, Head("200 OK", "Content-Length: " + std::to_string(list.size()) + "\r\n")))
      return;
    // Twelve pieces with pauses between them, so that each arrives as a read of its own.
    const size_t piece = list.size() / 12 + 1;
    for (size_t at = 0; at < list.size(); at += piece) {
      if (!ScriptedHttpServer::Send(fd, std::string_view(list).substr(at, piece))) return;
      if (!self.Sleep(std::chrono::milliseconds(30))) return;
    }
  });
  SetInteractiveErrorHandler([](const InteractiveErrorRequest&) {
    InteractiveErrorAnswer answer;
    answer.retry = true;
    answer.user = "a";
    answer.password = "b";
    return answer;
  });
  loader_->Options().maxListBytes = 32 * 1024;
  WriteFile(CacheFile(), kCached);
  loader_->Options().playlistAddress = server.Url("/private.m3u");
  loader_->LoadPlaylist(true);
  SetInteractiveErrorHandler(nullptr);
  EXPECT_EQ(loader_->LastReport().failure, "");
  EXPECT_TRUE(loader_->LastReport().fetched);
  EXPECT_GT(list_->HighIndex, 100);
  EXPECT_TRUE(ReadFile(CacheFile()) == list) << "the cache holds another text";
}

}  // namespace
}  // namespace kvelo::test
