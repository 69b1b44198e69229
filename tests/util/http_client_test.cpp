// The HTTP client against a real nginx on loopback (plain, gzip, redirects, TLS, large and slow
// bodies) and, for faults nginx cannot produce, a scripted server of the test's own.
#include "util/http_client.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "support/nginx_server.h"
#include "support/scripted_http_server.h"
#include "support/test_support.h"
#include "util/chunk_queue.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;
using test::NginxServer;
using test::ReadFile;
using test::ScratchDir;
using test::ScriptedHttpServer;
using test::WriteFile;

// Bytes that differ from position to position, so a lost or repeated piece shows.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<char>('a' + (state >> 16) % 26);
  }
  return bytes;
}

int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
    ++count;
  return count;
}

// One typed request of the form the method text names.
std::string Get(const std::string& url, const std::string& method = "",
                const std::string& headers = "", int timeout = 20, const std::string& body = "",
                HttpResponseInfo* info = nullptr) {
  HttpRequestParams request = HttpRequestFromMethodText(method);
  request.url = url;
  request.headers = headers;
  request.idleTimeoutSeconds = timeout;
  request.body = body;
  request.info = info;
  return HttpRequest(request);
}

HttpRequestParams Request(const std::string& url, HttpBodySink sink = HttpBodySink::Memory(),
                          int timeout = 20) {
  HttpRequestParams request;
  request.url = url;
  request.sink = std::move(sink);
  request.idleTimeoutSeconds = timeout;
  return request;
}

class HttpClientNetworkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new ScratchDir("http-client");
    server_ = new NginxServer(scratch_->path());
    fs::path www = server_->docroot();
    WriteFile(www / "plain.txt", Pattern(4000));
    WriteFile(www / "small.txt", "hello");
    WriteFile(www / "big.bin", Pattern(3 * 1024 * 1024 + 17));
    WriteFile(www / "chunks/two-and-a-bit.bin", Pattern(2 * 4096 + 100));
    WriteFile(www / "chunks/exact.bin", Pattern(3 * 4096));
    WriteFile(www / "slow/data.bin", Pattern(384 * 1024));
    WriteFile(www / "static/guide.xml", Pattern(20000));
    test::RunProcess({"gzip", "-k", (www / "static/guide.xml").string()});
    server_->EnableGzip();
    server_->EnableTls();
    server_->AddLocation("location = /moved { return 301 /plain.txt; }");
    server_->AddLocation("location = /found { return 302 /method; }");
    server_->AddLocation("location = /see-other { return 303 /method; }");
    server_->AddLocation("location = /temporary { return 307 /method; }");
    server_->AddLocation("location = /loop { return 302 /loop; }");
    server_->AddLocation(
        "location = /to-other-host { return 302 https://127.0.0.1:$server_port/small.txt; }");
    server_->AddLocation(
        "location = /method { return 200 \"$request_method length=$http_content_length\"; }");
    server_->AddLocation(
        "location = /headers { return 200 \"ae=[$http_accept_encoding] ua=[$http_user_agent] "
        "x=[$http_x] pragma=[$http_pragma]\"; }");
    server_->AddLocation(
        "location = /set-cookie { add_header Set-Cookie \"kvelo_session=$arg_v; Path=/\"; "
        "return 200 \"set\"; }");
    server_->AddLocation("location = /cookie { return 200 \"cookie=[$cookie_kvelo_session]\"; }");
    server_->AddLocation("location = /connection { return 200 \"$connection\"; }");
    server_->AddLocation("location /slow/ { limit_rate 128k; gzip off; }");
    server_->AddLocation("location /static/ { gzip_static on; }");
    std::string error;
    started_ = server_->Start(&error);
    startError_ = error;
  }
  static void TearDownTestSuite() {
    delete server_;
    delete scratch_;
  }
  void SetUp() override { ASSERT_TRUE(started_) << startError_; }
  void TearDown() override {
    HttpClientSettings::SetRelaxedCertHosts({});
    HttpClientSettings::SetSpillThreshold(33554432);
    HttpClientSettings::SetInteractiveErrors(false);
    SetInteractiveErrorHandler(nullptr);
  }

  static std::string Docroot(const std::string& name) {
    return ReadFile(server_->docroot() / name);
  }

  static ScratchDir* scratch_;
  static NginxServer* server_;
  static bool started_;
  static std::string startError_;
};

ScratchDir* HttpClientNetworkTest::scratch_ = nullptr;
NginxServer* HttpClientNetworkTest::server_ = nullptr;
bool HttpClientNetworkTest::started_ = false;
std::string HttpClientNetworkTest::startError_;

// A plain GET returns the body byte for byte; a missing page returns nginx's 404 page.
TEST_F(HttpClientNetworkTest, GetReturnsBodyAndErrorPages) {
  HttpResponseInfo info;
  EXPECT_EQ(Get(server_->Url("/plain.txt"), "", "", 20, "", &info), Docroot("plain.txt"));
  EXPECT_EQ(info.status, 200);
  EXPECT_EQ(info.attempts, 1);
  std::string missing = Get(server_->Url("/missing.txt"), "", "", 20, "", &info);
  EXPECT_EQ(info.status, 404);
  EXPECT_NE(missing.find("404 Not Found"), std::string::npos);
}

// The client asks for gzip, nginx compresses, and the caller receives the decoded body; a
// compressed body served with its Content-Length is not mistaken for a short one.
TEST_F(HttpClientNetworkTest, GzipIsDecodedTransparently) {
  std::string headed = Get(server_->Url("/plain.txt"), "GETI");
  EXPECT_NE(headed.find("Content-Encoding: gzip"), std::string::npos) << headed.substr(0, 400);
  EXPECT_TRUE(headed.ends_with(Docroot("plain.txt")));

  HttpResponseInfo info;
  std::string guide = Get(server_->Url("/static/guide.xml"), "", "", 20, "", &info);
  EXPECT_EQ(guide, Docroot("static/guide.xml"));
  EXPECT_EQ(info.attempts, 1);
  EXPECT_LT(info.contentLength, static_cast<int64_t>(guide.size()));  // the compressed size
}

// The decoding request comes first unless the caller names its own Accept-Encoding; the agent
// and "Pragma: no-cache" are sent; the caller's header lines arrive.
TEST_F(HttpClientNetworkTest, RequestHeaders) {
  EXPECT_EQ(Get(server_->Url("/headers"), "", "X: y"),
            "ae=[gzip, deflate] ua=[" + HttpClientSettings::Agent() + "] x=[y] pragma=[no-cache]");
  EXPECT_EQ(Get(server_->Url("/headers"), "", "Accept-Encoding: identity\r\nUser-Agent: probe/1"),
            "ae=[identity] ua=[probe/1] x=[] pragma=[no-cache]");
}

// Redirects are followed for ordinary requests; 302 and 303 after a POST turn into a GET,
// 307 keeps the POST and its body; an endless redirect gives an empty result.
TEST_F(HttpClientNetworkTest, RedirectsAreFollowed) {
  EXPECT_EQ(Get(server_->Url("/moved")), Docroot("plain.txt"));
  EXPECT_EQ(Get(server_->Url("/found"), "POST", "", 20, "a=1"), "GET length=");
  EXPECT_EQ(Get(server_->Url("/see-other"), "POST", "", 20, "a=1"), "GET length=");
  EXPECT_EQ(Get(server_->Url("/temporary"), "POST", "", 20, "a=1"), "POST length=3");
  EXPECT_EQ(Get(server_->Url("/loop")), "");
}

// "HEAD" returns only the header block ending in an empty line and does not follow a
// redirect; "GETI" returns the header block followed by the body, also unfollowed.
TEST_F(HttpClientNetworkTest, HeadAndGetiReturnHeaderBlocks) {
  std::string head = Get(server_->Url("/plain.txt"), "HEAD");
  EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << head;
  EXPECT_TRUE(head.ends_with("\r\n\r\n")) << head;
  EXPECT_EQ(head.find(Docroot("plain.txt").substr(0, 50)), std::string::npos);

  std::string moved = Get(server_->Url("/moved"), "HEAD");
  EXPECT_TRUE(moved.starts_with("HTTP/1.1 301")) << moved;
  EXPECT_NE(moved.find("Location: http://127.0.0.1:"), std::string::npos) << moved;
  EXPECT_TRUE(moved.ends_with("\r\n\r\n"));

  std::string movedWithBody = Get(server_->Url("/moved"), "GETI");
  EXPECT_TRUE(movedWithBody.starts_with("HTTP/1.1 301"));
  EXPECT_NE(movedWithBody.find("\r\n\r\n<html>"), std::string::npos);
}

// The typed HEAD method sends a real HEAD: with withHeaders the result is the header block,
// complete although the announced body never follows, and it is not fetched again.
TEST_F(HttpClientNetworkTest, TypedHeadSendsHead) {
  HttpResponseInfo info;
  HttpRequestParams request = Request(server_->Url("/plain.txt"));
  request.method = HttpMethod::kHead;
  request.withHeaders = true;
  request.headers = "Accept-Encoding: identity";
  request.info = &info;
  std::string head = HttpRequest(request);
  EXPECT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << head;
  EXPECT_NE(head.find("Content-Length: 4000\r\n"), std::string::npos) << head;
  EXPECT_TRUE(head.ends_with("\r\n\r\n"));
  EXPECT_TRUE(info.complete) << info.error;
  EXPECT_EQ(info.attempts, 1);
  EXPECT_EQ(info.bodyBytes, 0);
}

// A cookie the server sets is sent back on later calls: by the same thread (a reused transfer
// handle) and by another thread (a fresh one), since all calls share one cookie store.
TEST_F(HttpClientNetworkTest, CookiesAreKeptBetweenCalls) {
  for (const char* value : {"first", "second"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(Get(server_->Url("/set-cookie?v=") + value), "set");
    const std::string expected = std::string("cookie=[") + value + "]";
    EXPECT_EQ(Get(server_->Url("/cookie")), expected);
    EXPECT_EQ(Get(server_->Url("/cookie")), expected);
    std::string fromOtherThread;
    std::thread other([&] { fromOtherThread = Get(server_->Url("/cookie")); });
    other.join();
    EXPECT_EQ(fromOtherThread, expected);
  }
}

// Successive calls of a thread reuse its open connection (keep-alive), redirects included.
TEST_F(HttpClientNetworkTest, ConnectionsAreKeptAlive) {
  std::string first = Get(server_->Url("/connection"));
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(Get(server_->Url("/connection")), first);
  EXPECT_EQ(Get(server_->Url("/moved")), Docroot("plain.txt"));
  EXPECT_EQ(Get(server_->Url("/connection")), first);
}

// A request made from inside another request's pump callback (a user interface that handles
// its events there) runs on its own and both complete.
TEST_F(HttpClientNetworkTest, RequestFromAPumpCallback) {
  std::string inner;
  HttpResponseInfo info;
  HttpRequestParams outer = Request(server_->Url("/plain.txt"));
  outer.info = &info;
  outer.pump = [&] {
    if (inner.empty()) inner = Get(server_->Url("/small.txt"));
  };
  EXPECT_EQ(HttpRequest(outer), Docroot("plain.txt"));
  EXPECT_TRUE(info.complete) << info.error;
  EXPECT_EQ(inner, "hello");
}

// Chunk mode cuts the body into blocks of the chunk size, the last holding the rest; a body
// that is an exact multiple ends with an empty block; an error page queues nothing.
TEST_F(HttpClientNetworkTest, ChunkModeCutsBlocks) {
  struct Case {
    std::string path;
    std::vector<size_t> sizes;
  };
  for (const Case& c :
       {Case{"/chunks/two-and-a-bit.bin", {4096, 4096, 100}},
        Case{"/chunks/exact.bin", {4096, 4096, 4096, 0}}, Case{"/missing.bin", {}}}) {
    ChunkQueue queue;
    std::string result =
        HttpRequest(Request(server_->Url(c.path), HttpBodySink::Chunks(&queue, 4096)));
    EXPECT_EQ(result, "") << c.path;
    std::vector<size_t> sizes;
    std::string joined;
    while (auto block = queue.TryPop()) {
      sizes.push_back(block->size());
      joined += *block;
    }
    EXPECT_EQ(sizes, c.sizes) << c.path;
    if (!c.sizes.empty()) {
      EXPECT_EQ(joined, Docroot(c.path.substr(1)));
    }
  }
}

// Chunk mode hands blocks over while a slow body is still arriving.
TEST_F(HttpClientNetworkTest, ChunkModeDeliversWhileBodyArrives) {
  ChunkQueue queue;
  std::atomic<bool> done{false};
  auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration firstBlock{}, finished{};
  std::thread fetcher([&] {
    HttpRequest(Request(server_->Url("/slow/data.bin"), HttpBodySink::Chunks(&queue, 65536), 30));
    finished = std::chrono::steady_clock::now() - start;
    done = true;
  });
  std::string joined;
  bool first = true;
  while (!done || !queue.Empty()) {
    if (auto block = queue.WaitPop(std::chrono::milliseconds(50))) {
      if (first) firstBlock = std::chrono::steady_clock::now() - start;
      first = false;
      joined += *block;
    }
  }
  fetcher.join();
  EXPECT_EQ(joined, Docroot("slow/data.bin"));
  // 384 KiB at 128 KiB/s takes about 3 s; the first 64 KiB block comes well before the end.
  EXPECT_GT(finished, std::chrono::milliseconds(1500));
  EXPECT_LT(firstBlock + std::chrono::milliseconds(1000), finished);
}

// A stop request ends a chunk transfer at once; the blocks queued before it stay.
TEST_F(HttpClientNetworkTest, CancelStopsAChunkTransfer) {
  ChunkQueue queue;
  std::atomic<bool> cancel{false};
  HttpRequestParams request =
      Request(server_->Url("/slow/data.bin"), HttpBodySink::Chunks(&queue, 32768), 30);
  request.cancel = &cancel;
  HttpResponseInfo info;
  request.info = &info;
  std::chrono::steady_clock::time_point stoppedAt;
  std::thread stopper([&] {
    while (queue.Empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stoppedAt = std::chrono::steady_clock::now();
    cancel = true;
  });
  HttpRequest(request);
  auto returned = std::chrono::steady_clock::now();
  stopper.join();
  EXPECT_LT(returned - stoppedAt, std::chrono::milliseconds(1500));
  EXPECT_EQ(info.attempts, 1);
  EXPECT_GE(queue.Size(), 1u);
  EXPECT_LT(queue.Bytes(), Docroot("slow/data.bin").size());
}

// File mode writes the body to the file and returns empty, in memory below the spill
// threshold and straight to the file above it; an empty path returns the body.
TEST_F(HttpClientNetworkTest, FileModeWritesTheFile) {
  ScratchDir out("http-file");
  HttpResponseInfo info;
  std::string small = (out / "small.txt").string();
  HttpRequestParams request = Request(server_->Url("/plain.txt"), HttpBodySink::File(small));
  request.info = &info;
  EXPECT_EQ(HttpRequest(request), "");
  EXPECT_TRUE(info.gotData);
  EXPECT_TRUE(info.fileWritten);
  EXPECT_EQ(ReadFile(small), Docroot("plain.txt"));
  // A file that cannot be created: data arrived, but the file was not written.
  request.sink = HttpBodySink::File((out / "none/x.txt").string());
  EXPECT_EQ(HttpRequest(request), "");
  EXPECT_TRUE(info.gotData);
  EXPECT_FALSE(info.fileWritten);

  HttpClientSettings::SetSpillThreshold(1024 * 1024);
  std::string big = (out / "big.bin").string();
  WriteFile(big, "previous content");
  EXPECT_EQ(HttpDownload(server_->Url("/big.bin"), big), "");
  EXPECT_EQ(ReadFile(big), Docroot("big.bin"));
  EXPECT_EQ(HttpDownload(server_->Url("/small.txt"), ""), "hello");
  // A download that gets nothing leaves the file as it was.
  std::string refused = "http://127.0.0.1:" + std::to_string(test::FreeTcpPort()) + "/";
  EXPECT_EQ(HttpDownload(refused, big, nullptr, nullptr, "", 5), "");
  EXPECT_EQ(ReadFile(big), Docroot("big.bin"));
  // No temporary files are left beside the targets.
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 2);
}

// A download replaces its target as a new file put in its place, from memory and after
// spilling alike: the replaced file's mode bits stay, and a symbolic link at the target is
// replaced, never written through.
TEST_F(HttpClientNetworkTest, FileSinkReplacesTheTargetAsANewFile) {
  ScratchDir out("http-file-replace");
  const fs::path linked = out / "linked.txt";
  for (const size_t threshold : {size_t{33554432}, size_t{256 * 1024}}) {
    SCOPED_TRACE(threshold);
    HttpClientSettings::SetSpillThreshold(threshold);
    const fs::path target = out / "private.bin";
    WriteFile(target, "previous");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    HttpResponseInfo info;
    HttpRequestParams request = Request(server_->Url("/big.bin"), HttpBodySink::File(target));
    request.info = &info;
    EXPECT_EQ(HttpRequest(request), "");
    EXPECT_TRUE(info.fileWritten) << info.error;
    EXPECT_EQ(ReadFile(target), Docroot("big.bin"));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    const fs::path link = out / "link.bin";
    WriteFile(linked, "kept");
    fs::remove(link);
    fs::create_symlink(linked, link);
    request.sink = HttpBodySink::File(link.string());
    EXPECT_EQ(HttpRequest(request), "");
    EXPECT_TRUE(info.fileWritten) << info.error;
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(ReadFile(link), Docroot("big.bin"));
    EXPECT_EQ(ReadFile(linked), "kept");
  }
  // No temporary files are left beside the targets.
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 3);
}

// A body too large for memory whose file cannot be written ends the call at once with an
// empty result: the short body that the failed write leaves is not fetched again.
TEST_F(HttpClientNetworkTest, FailedFileWriteIsNotRetried) {
  ScratchDir out("http-file-fail");
  HttpClientSettings::SetSpillThreshold(256 * 1024);
  HttpResponseInfo info;
  const std::string target = (out / "missing-folder/big.bin").string();
  HttpRequestParams request = Request(server_->Url("/big.bin"), HttpBodySink::File(target));
  // Uncompressed, so that the length is announced and a short body would count as such.
  request.headers = "Accept-Encoding: identity";
  request.info = &info;
  EXPECT_EQ(HttpRequest(request), "");
  EXPECT_EQ(info.attempts, 1);
  EXPECT_TRUE(info.gotData);
  EXPECT_FALSE(info.fileWritten);
  EXPECT_LT(info.received, info.contentLength);
  EXPECT_FALSE(fs::exists(target));
}

// The progress callback shows, moves at most 20 times in increasing steps up to the upper
// limit, and hides; the pump runs while data arrives.
TEST_F(HttpClientNetworkTest, ProgressAndPumpCallbacks) {
  ScratchDir out("http-progress");
  std::vector<std::pair<ProgressPhase, int>> events;
  int pumps = 0;
  // Without compression the length is known in advance.
  HttpDownload(
      server_->Url("/big.bin"), (out / "big.bin").string(), [&] { ++pumps; },
      [&](ProgressPhase phase, int position) { events.emplace_back(phase, position); },
      "Accept-Encoding: identity");
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events.front(), std::make_pair(ProgressPhase::kShow, 0));
  EXPECT_EQ(events.back().first, ProgressPhase::kHide);
  int moves = 0, last = 0;
  for (size_t i = 1; i + 1 < events.size(); ++i) {
    EXPECT_EQ(events[i].first, ProgressPhase::kMove);
    EXPECT_GT(events[i].second, last);
    last = events[i].second;
    ++moves;
  }
  EXPECT_LE(moves, 20);
  EXPECT_EQ(last, 100);
  EXPECT_GT(pumps, 10);
}

// A certificate the client cannot verify fails the request unless the host is in the
// relaxed list; a redirect from a relaxed host to a host that is not listed is checked again.
TEST_F(HttpClientNetworkTest, CertificateChecksAndRelaxedHosts) {
  std::string url = server_->TlsUrl("/small.txt", "localhost");
  HttpResponseInfo info;
  EXPECT_EQ(Get(url, "", "", 20, "", &info), "");
  EXPECT_FALSE(info.gotData);

  HttpClientSettings::SetRelaxedCertHosts({"LocalHost"});
  EXPECT_EQ(HttpClientSettings::RelaxedCertHosts(), "\rlocalhost\r");
  EXPECT_EQ(Get(url), "hello");
  EXPECT_EQ(Get(server_->TlsUrl("/small.txt", "127.0.0.1")), "");  // not listed
  EXPECT_EQ(Get(server_->TlsUrl("/to-other-host", "localhost")), "");

  HttpClientSettings::SetRelaxedCertHosts({"localhost", "127.0.0.1"});
  EXPECT_EQ(Get(server_->TlsUrl("/to-other-host", "localhost")), "hello");
}

// Many threads fetching at once each get their own, complete body.
TEST_F(HttpClientNetworkTest, ConcurrentCallsAreIndependent) {
  std::string expected = Docroot("plain.txt");
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i)
        if (Get(server_->Url("/plain.txt")) == expected) ++good;
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good.load(), 200);
}

// --- Faults nginx cannot produce: the scripted server ---------------------------------------

std::string Response(int announced, const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(announced) +
         "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

// A body shorter than its announced length (over 512 bytes) is fetched three times in all;
// at 512 bytes or less once. The POST body and its single Content-Length line are sent on
// every attempt.
TEST(HttpClientFaultNetworkTest, ShortBodiesAreFetchedAgain) {
  struct Case {
    int announced;
    size_t sent;
    int requests;
  };
  for (const Case& c : {Case{1000, 600, 3}, Case{500, 400, 1}, Case{1000, 1000, 1}}) {
    ScriptedHttpServer server([&](ScriptedHttpServer&, int fd, const std::string&) {
      ScriptedHttpServer::Send(fd, Response(c.announced, std::string(c.sent, 'b')));
    });
    HttpResponseInfo info;
    std::string result = Get(server.Url("/list"), "POST", "X: y", 10, "a=1", &info);
    EXPECT_EQ(result, std::string(c.sent, 'b')) << c.announced;
    EXPECT_EQ(info.attempts, c.requests);
    std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), static_cast<size_t>(c.requests)) << c.announced;
    for (const std::string& request : requests) {
      EXPECT_TRUE(request.starts_with("POST /list HTTP/1.1\r\n"));
      EXPECT_NE(request.find("\r\nX: y\r\nPragma: no-cache\r\nContent-Length: 3\r\n"),
                std::string::npos)
          << request;
      EXPECT_EQ(CountOf(request, "Content-Length:"), 1);
      EXPECT_EQ(CountOf(request, "Content-Type:"), 0);
      EXPECT_TRUE(request.ends_with("\r\n\r\na=1"));
    }
  }
}

// User name and password in the address go to the connection (Basic authorisation) and not
// into the request; host:port without a path asks for "/".
TEST(HttpClientFaultNetworkTest, UserInformationGoesToTheConnection) {
  ScriptedHttpServer server([](ScriptedHttpServer&, int fd, const std::string&) {
    ScriptedHttpServer::Send(fd, Response(2, "ok"));
  });
  std::string url = "http://user:secret@127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(Get(url), "ok");
  ASSERT_EQ(server.Requests().size(), 1u);
  const std::string request = server.Requests()[0];
  EXPECT_TRUE(request.starts_with("GET / HTTP/1.1\r\n")) << request;
  EXPECT_NE(request.find("Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"), std::string::npos);
  EXPECT_EQ(request.find("secret@"), std::string::npos);
  EXPECT_NE(request.find("Accept-Encoding: gzip, deflate\r\n"), std::string::npos);
}

// A response that stalls ends after the receive time-out: before the header block with an
// empty result, in the middle of a body with what arrived.
TEST(HttpClientFaultNetworkTest, StalledResponsesTimeOut) {
  ScriptedHttpServer silent([](ScriptedHttpServer& self, int, const std::string&) {
    self.Sleep(std::chrono::seconds(20));
  });
  auto start = std::chrono::steady_clock::now();
  HttpResponseInfo info;
  EXPECT_EQ(Get(silent.Url("/"), "", "", 1, "", &info), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));

  ScriptedHttpServer halfway([](ScriptedHttpServer& self, int fd, const std::string&) {
    ScriptedHttpServer::Send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\npartial");
    self.Sleep(std::chrono::seconds(20));
  });
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(Get(halfway.Url("/"), "", "", 1, "", &info), "partial");
  EXPECT_EQ(info.error, "receive time-out");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

// Sends the head, then block after block until the client goes away or the server stops.
void SendEndless(ScriptedHttpServer& self, int fd, const std::string& head,
                 const std::string& block) {
  if (!ScriptedHttpServer::Send(fd, head)) return;
  while (self.Sleep(std::chrono::milliseconds(0)) && ScriptedHttpServer::Send(fd, block)) {
  }
}

// gzip data of count zero bytes, made block by block.
std::string GzipZeros(size_t count) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::string zeros(1 << 20, '\0'), out;
  char buffer[65536];
  for (size_t done = 0; done <= count; done += zeros.size()) {
    z.next_in = reinterpret_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(std::min(zeros.size(), count - std::min(count, done)));
    int flush = done + zeros.size() > count ? Z_FINISH : Z_NO_FLUSH;
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  return out;
}

// A body over the byte cap fails the call in every sink, counted in decoded bytes: endless
// and hugely compressed bodies end at the cap (memory: empty result; file: the target stays,
// no partial file; chunks: the full blocks before the cap, no last block); a body exactly at
// the cap is complete.
TEST(HttpClientFaultNetworkTest, ByteCapEndsEverySink) {
  constexpr int64_t kCap = 1 << 20;
  const std::string bomb = GzipZeros(size_t{256} << 20);
  ASSERT_LT(bomb.size(), 1u << 20);
  const std::string block(65536, 'e');
  ScriptedHttpServer server([&](ScriptedHttpServer& self, int fd, const std::string& request) {
    if (request.starts_with("GET /endless ")) {
      SendEndless(self, fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", block);
    } else if (request.starts_with("GET /bomb ")) {
      ScriptedHttpServer::Send(fd,
                               "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n"
                               "Content-Length: " +
                                   std::to_string(bomb.size()) + "\r\nConnection: close\r\n\r\n" +
                                   bomb);
    } else {
      ScriptedHttpServer::Send(fd, Response(static_cast<int>(kCap), std::string(kCap, 'x')));
    }
  });
  ScratchDir out("http-cap");
  for (const char* path : {"/endless", "/bomb"}) {
    SCOPED_TRACE(path);
    HttpResponseInfo info;
    HttpRequestParams request = Request(server.Url(path));
    request.maxBytes = kCap;
    request.info = &info;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HttpRequest(request), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(info.end, HttpEnd::kByteCap);
    EXPECT_FALSE(info.complete);
    EXPECT_NE(info.error.find("larger than 1048576 bytes"), std::string::npos) << info.error;
    EXPECT_LE(info.bodyBytes, kCap);
    EXPECT_EQ(info.attempts, 1);

    const fs::path target = out / "target.bin";
    WriteFile(target, "previous");
    request.sink = HttpBodySink::File(target.string());
    HttpClientSettings::SetSpillThreshold(256 * 1024);  // the partial body reaches the disk
    EXPECT_EQ(HttpRequest(request), "");
    HttpClientSettings::SetSpillThreshold(33554432);
    EXPECT_EQ(info.end, HttpEnd::kByteCap);
    EXPECT_FALSE(info.fileWritten);
    EXPECT_EQ(ReadFile(target), "previous");
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);

    ChunkQueue queue;
    request.sink = HttpBodySink::Chunks(&queue, 65536);
    HttpRequest(request);
    EXPECT_EQ(info.end, HttpEnd::kByteCap);
    EXPECT_EQ(queue.Bytes(), static_cast<size_t>(kCap));  // 16 full blocks, no short last one
    EXPECT_EQ(queue.Size(), 16u);
  }
  HttpResponseInfo info;
  HttpRequestParams exact = Request(server.Url("/exact"));
  exact.maxBytes = kCap;
  exact.info = &info;
  EXPECT_EQ(HttpRequest(exact).size(), static_cast<size_t>(kCap));
  EXPECT_TRUE(info.complete) << info.error;
}

// A redirect whose body never ends: followed after a bounded part of the body is dropped;
// with withHeaders its header block is the answer, with the body dropped beyond the cap.
TEST(HttpClientFaultNetworkTest, EndlessRedirectBodies) {
  ScriptedHttpServer server([&](ScriptedHttpServer& self, int fd, const std::string& request) {
    if (request.starts_with("GET /target ")) {
      ScriptedHttpServer::Send(fd, Response(6, "target"));
    } else {
      SendEndless(self, fd, "HTTP/1.1 302 Found\r\nLocation: /target\r\nConnection: close\r\n\r\n",
                  std::string(65536, 'r'));
    }
  });
  HttpResponseInfo info;
  HttpRequestParams request = Request(server.Url("/moved"));
  request.maxBytes = 1 << 20;
  request.info = &info;
  EXPECT_EQ(HttpRequest(request), "target");
  EXPECT_TRUE(info.complete) << info.error;

  request.withHeaders = true;
  std::string head = HttpRequest(request);
  EXPECT_TRUE(head.starts_with("HTTP/1.1 302 Found\r\nLocation: /target\r\n")) << head;
  EXPECT_TRUE(head.ends_with("\r\n\r\n")) << head.size();
  EXPECT_EQ(info.status, 302);
  EXPECT_EQ(info.end, HttpEnd::kByteCap);
}

// The total deadline ends a body that trickles in a byte at a time, although the idle
// time-out never strikes: what arrived is kept, the info names the deadline, and the short
// body is not fetched again. A server that never answers ends at the deadline too.
TEST(HttpClientFaultNetworkTest, DeadlineEndsATricklingBody) {
  ScriptedHttpServer trickle([](ScriptedHttpServer& self, int fd, const std::string&) {
    if (!ScriptedHttpServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n")) return;
    while (self.Sleep(std::chrono::milliseconds(700)) && ScriptedHttpServer::Send(fd, "t")) {
    }
  });
  ScriptedHttpServer silent([](ScriptedHttpServer& self, int, const std::string&) {
    self.Sleep(std::chrono::seconds(20));
  });
  struct Case {
    std::string url;
    bool someBody;
  };
  for (const Case& c : {Case{trickle.Url("/list.m3u"), true}, Case{silent.Url("/"), false}}) {
    SCOPED_TRACE(c.url);
    HttpResponseInfo info;
    HttpRequestParams request = Request(c.url, HttpBodySink::Memory(), 30);
    request.deadline = std::chrono::milliseconds(2500);
    request.info = &info;
    auto start = std::chrono::steady_clock::now();
    std::string result = HttpRequest(request);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(2400));
    EXPECT_LT(took, std::chrono::milliseconds(4000));
    EXPECT_EQ(info.end, HttpEnd::kDeadline);
    EXPECT_EQ(info.error, "deadline of 2500 ms passed");
    EXPECT_FALSE(info.complete);
    EXPECT_EQ(info.attempts, 1);
    if (c.someBody) {
      EXPECT_GE(result.size(), 2u);
      EXPECT_EQ(result, std::string(result.size(), 't'));
    } else {
      EXPECT_EQ(result, "");
    }
  }
}

// A body cut off before its announced length is never a complete success: the memory sink
// gets what arrived with the info saying so, a file sink leaves the previous file (after the
// retries the rule allows), and no partial file stays behind.
TEST(HttpClientFaultNetworkTest, CutOffBodiesAreNeverComplete) {
  struct Case {
    int announced;
    size_t sent;
    int attempts;
  };
  for (const Case& c : {Case{1000, 600, 3}, Case{500, 400, 1}}) {
    SCOPED_TRACE(c.announced);
    ScriptedHttpServer server([&](ScriptedHttpServer&, int fd, const std::string&) {
      ScriptedHttpServer::Send(fd, Response(c.announced, std::string(c.sent, 'b')));
    });
    HttpResponseInfo info;
    HttpRequestParams request = Request(server.Url("/guide.xml"));
    request.info = &info;
    EXPECT_EQ(HttpRequest(request), std::string(c.sent, 'b'));
    EXPECT_FALSE(info.complete);
    EXPECT_EQ(info.end, HttpEnd::kShortBody);
    EXPECT_EQ(info.error, "body shorter than announced (" + std::to_string(c.sent) + " of " +
                              std::to_string(c.announced) + " bytes)");

    ScratchDir out("http-short");
    const fs::path target = out / "guide.xml";
    WriteFile(target, "previous guide");
    request.sink = HttpBodySink::File(target.string());
    EXPECT_EQ(HttpRequest(request), "");
    EXPECT_EQ(info.attempts, c.attempts);
    EXPECT_TRUE(info.gotData);
    EXPECT_FALSE(info.fileWritten);
    EXPECT_FALSE(info.complete);
    EXPECT_EQ(ReadFile(target), "previous guide");
    EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
  }
}

// A custom verb that is no token (it would add header lines to the request) is not sent.
TEST(HttpClientFaultNetworkTest, MethodsThatAreNoTokensAreNotSent) {
  ScriptedHttpServer server([](ScriptedHttpServer&, int fd, const std::string&) {
    ScriptedHttpServer::Send(fd, Response(2, "ok"));
  });
  EXPECT_EQ(Get(server.Url("/"), "PROPFIND"), "ok");
  HttpResponseInfo info;
  EXPECT_EQ(Get(server.Url("/"), "GET / HTTP/1.1\r\nX-Injected: 1\r\n", "", 5, "", &info), "");
  EXPECT_EQ(info.end, HttpEnd::kNotSent);
  EXPECT_EQ(info.error, "bad method");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(server.Requests()[0].starts_with("PROPFIND / HTTP/1.1\r\n"));
}

// A folded header line right after the status line, sent to a client that made requests
// before: the call fails cleanly and later calls work (the transfer library kept a stale
// pointer to the previous transfer's last header and appended the fold to it).
TEST(HttpClientFaultNetworkTest, FoldedHeaderAfterTheStatusLine) {
  ScriptedHttpServer server([](ScriptedHttpServer&, int fd, const std::string& request) {
    if (request.starts_with("GET /folded "))
      ScriptedHttpServer::Send(fd, "HTTP/1.1 301 Moved\n \rLocation: 40\r\n\r\n");
    else
      ScriptedHttpServer::Send(fd, Response(2, "ok", "X-Last: " + std::string(40, 'v') + "\r\n"));
  });
  for (int round = 0; round < 20; ++round) {
    EXPECT_EQ(Get(server.Url("/plain")), "ok");
    HttpResponseInfo info;
    EXPECT_EQ(Get(server.Url("/folded"), "", "", 5, "", &info), "");
    EXPECT_FALSE(info.complete);
  }
  EXPECT_EQ(Get(server.Url("/plain")), "ok");
}

// A header block larger than 4 KiB is still delivered whole by "HEAD" and "GETI".
TEST(HttpClientFaultNetworkTest, LargeHeaderBlocksAreDelivered) {
  std::string filler;
  for (int i = 0; i < 60; ++i)
    filler += "X-Filler-" + std::to_string(i) + ": " + std::string(100, 'v') + "\r\n";
  ScriptedHttpServer server([&](ScriptedHttpServer&, int fd, const std::string&) {
    ScriptedHttpServer::Send(fd, Response(4, "body", filler));
  });
  std::string head = Get(server.Url("/"), "HEAD");
  EXPECT_GT(head.size(), 6000u);
  EXPECT_NE(head.find("X-Filler-59: v"), std::string::npos);
  EXPECT_TRUE(head.ends_with("\r\n\r\n"));
  EXPECT_TRUE(Get(server.Url("/"), "GETI").ends_with("\r\n\r\nbody"));
}

// A 401 goes to the interactive handler only when interactive errors are on and a handler is
// set; its credentials are sent on the retry.
TEST(HttpClientFaultNetworkTest, InteractiveErrorsAskTheHandler) {
  ScriptedHttpServer server([](ScriptedHttpServer&, int fd, const std::string& request) {
    if (request.find("Authorization: Basic YTpi") != std::string::npos)
      ScriptedHttpServer::Send(fd, Response(7, "welcome"));
    else
      ScriptedHttpServer::Send(
          fd,
          "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"tv\"\r\n"
          "Content-Length: 6\r\nConnection: close\r\n\r\ndenied");
  });
  int asked = 0;
  SetInteractiveErrorHandler([&](const InteractiveErrorRequest& request) {
    ++asked;
    EXPECT_EQ(request.status, 401);
    EXPECT_NE(request.headerBlock.find("realm=\"tv\""), std::string::npos);
    return InteractiveErrorAnswer{true, "a", "b"};
  });
  EXPECT_EQ(Get(server.Url("/")), "denied");  // the switch is off
  EXPECT_EQ(asked, 0);
  HttpClientSettings::SetInteractiveErrors(true);
  EXPECT_EQ(Get(server.Url("/")), "welcome");
  EXPECT_EQ(asked, 1);
  SetInteractiveErrorHandler(nullptr);
  EXPECT_EQ(Get(server.Url("/")), "denied");
  HttpClientSettings::SetInteractiveErrors(false);
}

// The environment's proxy is used for an outside host and bypassed for loopback; a direct
// access type ignores it.
TEST(HttpClientFaultNetworkTest, ProxyFromTheEnvironment) {
  ScriptedHttpServer proxy([](ScriptedHttpServer&, int fd, const std::string&) {
    ScriptedHttpServer::Send(fd, Response(7, "proxied"));
  });
  setenv("http_proxy", ("127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  EXPECT_EQ(Get("http://channels.example.invalid/list.m3u"), "proxied");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_TRUE(
      proxy.Requests()[0].starts_with("GET http://channels.example.invalid/list.m3u HTTP/1.1"));
  HttpRequestParams direct =
      Request("http://channels.example.invalid/list.m3u", HttpBodySink::Memory(), 5);
  direct.accessType = kAccessDirect;
  EXPECT_EQ(HttpRequest(direct), "");
  EXPECT_EQ(proxy.Requests().size(), 1u);
  unsetenv("http_proxy");
}

// A refused connection, a bad address and an empty host all give an empty result quickly.
TEST(HttpClientFaultNetworkTest, FailuresGiveEmptyResults) {
  int port = test::FreeTcpPort();
  HttpResponseInfo info;
  EXPECT_EQ(Get("http://127.0.0.1:" + std::to_string(port) + "/", "", "", 5, "", &info), "");
  EXPECT_EQ(info.attempts, 1);
  EXPECT_FALSE(info.error.empty());
  EXPECT_EQ(Get("http:///nohost"), "");
  EXPECT_EQ(Get("no scheme at all"), "");
  EXPECT_EQ(Get("file:///etc/passwd"), "");  // only http, https and ftp are spoken
}

// --- Without a server -----------------------------------------------------------------------

// An empty address does no network work and leaves the agent built.
TEST(HttpClientTest, EmptyUrlBuildsTheAgent) {
  EXPECT_EQ(HttpRequest(HttpRequestParams{}), "");
  EXPECT_TRUE(HttpClientSettings::Agent().starts_with("Mozilla/5.0 (X11; Linux "))
      << HttpClientSettings::Agent();
  EXPECT_GE(HttpClientSettings::LibraryVersion(), 7.0);
  EXPECT_EQ(DefaultUserAgent().back(), ')');
  HttpClientSettings::SetAgent("Custom/1.0");
  EXPECT_EQ(HttpClientSettings::Agent(), "Custom/1.0");
  HttpClientSettings::SetAgent(DefaultUserAgent());
}

// The product token carries all four version components.
TEST(HttpClientTest, ProductTokenHasFourComponents) {
  std::string token = ProductToken();
  EXPECT_TRUE(token.starts_with("KveloPlayer/" KVELO_VERSION));
  EXPECT_EQ(CountOf(token, "."), 3) << token;
}

// The method helpers write the carriage-return forms; a chunk call without a queue fails.
TEST(HttpClientTest, MethodForms) {
  EXPECT_EQ(FileMethod("/tmp/a b"), "file:\r/tmp/a b\r0\r0\r");
  EXPECT_EQ(FifoMethod(65536), "fifo:\r0\r65536\r");
  EXPECT_EQ(HttpRequest("http://127.0.0.1:9/", FifoMethod(65536)), "");
}

// Method texts read into typed requests: verbs, the header-block modes, the file and chunk
// forms with their carriage-return fields.
TEST(HttpClientTest, MethodTextsReadIntoTypedRequests) {
  struct Case {
    std::string text;
    HttpMethod method;
    std::string custom;
    bool withHeaders;
    HttpSinkKind sink;
    std::string path;
    size_t chunkSize;
  };
  using K = HttpSinkKind;
  using M = HttpMethod;
  for (const Case& c : {
           Case{"", M::kGet, "", false, K::kMemory, "", 0},
           Case{"GET", M::kGet, "", false, K::kMemory, "", 0},
           Case{"POST", M::kPost, "", false, K::kMemory, "", 0},
           Case{"DELETE", M::kDelete, "", false, K::kMemory, "", 0},
           Case{"PROPFIND", M::kCustom, "PROPFIND", false, K::kMemory, "", 0},
           Case{"get", M::kCustom, "get", false, K::kMemory, "", 0},
           Case{"HEAD", M::kGet, "", true, K::kNone, "", 0},
           Case{"GETI", M::kGet, "", true, K::kMemory, "", 0},
           Case{"file:/tmp/a b", M::kGet, "", false, K::kFile, "/tmp/a b", 0},
           Case{"file:\r/tmp/x\r12\r34\r", M::kGet, "", false, K::kFile, "/tmp/x", 0},
           Case{"file:\r\r0\r0\r", M::kGet, "", false, K::kMemory, "", 0},
           Case{"fifo:\r0\r65536\r", M::kGet, "", false, K::kChunks, "", 65536},
           Case{"fifo:\r77\r4096", M::kGet, "", false, K::kChunks, "", 4096},
           Case{"fifo:\r0\r-5\r", M::kGet, "", false, K::kChunks, "", 0},
           Case{"fifo:\r0\r99999999999999999999\r", M::kGet, "", false, K::kChunks, "", 0},
           Case{"fifo:", M::kGet, "", false, K::kChunks, "", 0},
       }) {
    SCOPED_TRACE(c.text);
    HttpRequestParams request = HttpRequestFromMethodText(c.text);
    EXPECT_EQ(request.method, c.method);
    EXPECT_EQ(request.customMethod, c.custom);
    EXPECT_EQ(request.withHeaders, c.withHeaders);
    EXPECT_EQ(request.sink.kind, c.sink);
    EXPECT_EQ(request.sink.path, c.path);
    EXPECT_EQ(request.sink.chunkSize, c.chunkSize);
    EXPECT_EQ(request.sink.queue, nullptr);
    EXPECT_EQ(request.maxBytes, kNoByteCap);
  }
  EXPECT_EQ(HttpMethodVerb(HttpMethod::kPatch, ""), "PATCH");
  EXPECT_EQ(HttpMethodVerb(HttpMethod::kCustom, "MKCOL"), "MKCOL");
}

// A typed request that cannot be sent fails at once and says why.
TEST(HttpClientTest, UnsendableRequestsFail) {
  struct Case {
    HttpRequestParams request;
    std::string error;
  };
  ChunkQueue queue;
  HttpRequestParams noQueue = Request("http://127.0.0.1:9/", HttpBodySink::Chunks(nullptr, 10));
  HttpRequestParams noSize = Request("http://127.0.0.1:9/", HttpBodySink::Chunks(&queue, 0));
  HttpRequestParams noPath = Request("http://127.0.0.1:9/", HttpBodySink::File(""));
  HttpRequestParams noVerb = Request("http://127.0.0.1:9/");
  noVerb.method = HttpMethod::kCustom;
  for (Case c : {Case{noQueue, "chunk sink without queue or block size"},
                 Case{noSize, "chunk sink without queue or block size"},
                 Case{noPath, "file sink without a path"}, Case{noVerb, "bad method"},
                 Case{Request("no scheme at all"), "bad address"}}) {
    HttpResponseInfo info;
    c.request.info = &info;
    EXPECT_EQ(HttpRequest(c.request), "");
    EXPECT_EQ(info.end, HttpEnd::kNotSent) << c.error;
    EXPECT_EQ(info.error, c.error);
    EXPECT_EQ(info.attempts, 0);
  }
}

// Relaxed host entries compare without case and never match partly.
TEST(HttpClientTest, RelaxedHostList) {
  HttpClientSettings::SetRelaxedCertHosts({"tv.example.com", "Box.Local"});
  EXPECT_TRUE(HttpClientSettings::IsRelaxedCertHost("TV.example.com"));
  EXPECT_TRUE(HttpClientSettings::IsRelaxedCertHost("box.local"));
  EXPECT_FALSE(HttpClientSettings::IsRelaxedCertHost("example.com"));
  EXPECT_FALSE(HttpClientSettings::IsRelaxedCertHost("v.example.com"));
  EXPECT_FALSE(HttpClientSettings::IsRelaxedCertHost(""));
  HttpClientSettings::SetRelaxedCertHosts({});
  EXPECT_EQ(HttpClientSettings::RelaxedCertHosts(), "\r");
}

}  // namespace
}  // namespace kvelo
