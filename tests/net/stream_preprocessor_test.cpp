// The stream preprocessor against real HLS made by ffmpeg and served by nginx, real RTMP
// through nginx's RTMP module, and the real engine reading its loopback port.
#include "net/stream_preprocessor.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

#include "playback/vlc_plugin.h"
#include "support/engine_test_support.h"
#include "support/media_server.h"
#include "support/test_media.h"
#include "support/test_support.h"
#include "support/tied_child.h"

namespace kvelo {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::EnsureRuntimeDir;

constexpr auto& kHeadless = test::kHeadlessEngineArguments;

// A random first port in the range the player uses.
int FirstPort() {
  std::random_device random;
  return 40000 + static_cast<int>(random() % 20000);
}

// Collects the log lines of an instance.
struct LogLines {
  std::mutex mutex;
  std::vector<std::string> lines;
  PreprocessorLog Callback() {
    return [this](const std::string& line) {
      std::lock_guard lock(mutex);
      lines.push_back(line);
    };
  }
  bool Contains(const std::string& text) {
    std::lock_guard lock(mutex);
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  }
  std::string All() {
    std::lock_guard lock(mutex);
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    return all;
  }
};

int ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads everything the port sends until it closes the connection or the time is up.
std::string ReadPort(int port, std::chrono::milliseconds limit) {
  int fd = ConnectLoopback(port);
  if (fd < 0) return {};
  std::string bytes;
  char buffer[65536];
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd wait = {fd, POLLIN, 0};
    if (poll(&wait, 1, 100) <= 0) continue;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

// The segment files a media playlist lists, in order.
std::vector<fs::path> ListedSegments(const fs::path& playlist) {
  std::vector<fs::path> segments;
  std::string text = test::ReadFile(playlist);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    start = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] != '#') segments.push_back(playlist.parent_path() / line);
  }
  return segments;
}

std::string Concatenate(const std::vector<fs::path>& files) {
  std::string all;
  for (const auto& file : files) all += test::ReadFile(file);
  return all;
}

// Writes a file under a temporary name and renames it, so that parallel test processes never
// see a half-written file.
void WriteAtomically(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  fs::path temporary = path;
  temporary += ".tmp" + std::to_string(getpid());
  test::WriteFile(temporary, bytes);
  fs::rename(temporary, path);
}

// The HLS media of the suite, below the test-media folder that nginx serves: a VOD playlist of
// 1-second segments (hls-vod/), a master playlist with three variants (bandwidths 800, 950 and
// 600 kbit/s; only the 950 one lists every segment, hls-master/), and one 70 MiB segment
// (hls-big/). Returns the test-media folder.
fs::path HlsMedia() {
  fs::path ts = test::SmallTsMedia();
  if (ts.empty()) return {};
  fs::path vod = test::EnsureTestMedia(
      "hls-vod",
      {"-i", ts.string(), "-c", "copy", "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod",
       "-hls_segment_filename", "{dir}/seg%d.ts", "{dir}/vod.m3u8"},
      true);
  if (vod.empty()) return {};
  fs::path root = vod.parent_path();
  fs::path master = root / "hls-master";
  if (!fs::exists(master / "master.m3u8")) {
    for (const char* variant : {"v800", "v600"})
      WriteAtomically(master / variant / "index.m3u8",
                      "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n../../hls-vod/seg0.ts\n"
                      "#EXT-X-ENDLIST\n");
    std::string text = test::ReadFile(vod / "vod.m3u8");
    std::string rewritten;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      std::string line = text.substr(at, end - at);
      at = end == std::string::npos ? text.size() : end + 1;
      rewritten += (!line.empty() && line[0] != '#' ? "../../hls-vod/" + line : line) + "\n";
    }
    WriteAtomically(master / "v950/index.m3u8", rewritten);
    WriteAtomically(master / "master.m3u8",
                    "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nv800/index.m3u8\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=950000\nv950/index.m3u8\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=600000\nv600/index.m3u8\n");
  }
  fs::path circle = root / "hls-circle";
  if (!fs::exists(circle / "b.m3u8")) {
    WriteAtomically(circle / "a.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\nb.m3u8\n");
    WriteAtomically(circle / "b.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1000\na.m3u8\n");
  }
  fs::path unchanging = root / "hls-unchanging";
  if (!fs::exists(unchanging / "live.m3u8"))
    WriteAtomically(unchanging / "live.m3u8",
                    "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\n../hls-vod/seg0.ts\n"
                    "#EXTINF:1,\n../hls-vod/seg1.ts\n");
  fs::path big = root / "hls-big";
  if (!fs::exists(big / "big.m3u8")) {
    WriteAtomically(big / "seg.ts", std::string(70 << 20, 'G'));
    WriteAtomically(big / "big.m3u8",
                    "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nseg.ts\n#EXT-X-ENDLIST\n");
  }
  return root;
}

class PreprocessorNetworkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureRuntimeDir(); }
  void SetUp() override {
    hls_ = HlsMedia();
    ASSERT_FALSE(hls_.empty());
    nginx_ = std::make_unique<test::MediaServer>(
        hls_, false,
        "location = /moved.m3u8 { return 302 /hls-vod/vod.m3u8; }\n"
        "    location = /loop-a.m3u8 { return 302 /loop-b.m3u8; }\n"
        "    location = /loop-b.m3u8 { return 302 /loop-a.m3u8; }\n"
        "    location = /self.m3u8 { return 302 /self.m3u8; }\n"
        "    location /slow/ { alias \"" +
            (hls_ / "hls-vod").string() + "/\"; limit_rate 2k; }");
    ASSERT_TRUE(nginx_->Running());
  }
  void TearDown() override {
    // Every instance ends and frees itself.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (StreamPreprocessor::LiveCount() > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    EXPECT_EQ(StreamPreprocessor::LiveCount(), 0);
  }
  fs::path hls_;
  std::unique_ptr<test::MediaServer> nginx_;
};

// A VOD playlist is fetched once completely: the bytes on the port are the concatenated
// segments, then the instance ends by itself.
TEST_F(PreprocessorNetworkTest, VodPlaylistDeliversTheConcatenatedSegments) {
  LogLines log;
  auto instance = StreamPreprocessor::Create();
  int port = StartPreprocessor(instance, "hls:" + nginx_->Url("/hls-vod/vod.m3u8"), FirstPort(),
                               nullptr, log.Callback());
  ASSERT_GT(port, 0);
  std::string bytes = ReadPort(port, 20s);
  std::string expected = Concatenate(ListedSegments(hls_ / "hls-vod/vod.m3u8"));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(bytes.size(), expected.size()) << log.All();
  EXPECT_TRUE(bytes == expected);
  EXPECT_TRUE(instance->WaitFinished(10s));
  EXPECT_EQ(instance->TotalSent(), expected.size());
  EXPECT_EQ(instance->Address(), nginx_->Url("/hls-vod/vod.m3u8"));
  EXPECT_EQ(instance->Tag().size(), 4u);
  EXPECT_TRUE(log.Contains("M3U8 Head [127.0.0.1:" + std::to_string(nginx_->HttpPort()) + "]"));
  EXPECT_TRUE(log.Contains("TS Get ["));
  EXPECT_TRUE(log.Contains("GetProc\\"));
  EXPECT_TRUE(log.Contains("EndProc\\"));
  EXPECT_FALSE(log.Contains("TS URL Duplicate!"));
  EXPECT_TRUE(log.All().starts_with("#" + instance->Tag() + ": "));
  // The last line carries the sent amount in MiB with two decimals at most.
  char sent[32];
  std::snprintf(sent, sizeof sent, "%.2f", std::nearbyint(expected.size() * 100.0 / 1048576) / 100);
  std::string figure = sent;
  while (figure.back() == '0') figure.pop_back();
  if (figure.back() == '.') figure.pop_back();
  EXPECT_TRUE(log.Contains("#" + instance->Tag() + ": EndProc\\ 0m " + figure + "m")) << log.All();
}

// A master playlist leads to its highest-bandwidth variant; a redirect with a relative
// location is followed; a redirect loop ends the fetcher.
TEST_F(PreprocessorNetworkTest, MasterVariantAndRedirects) {
  std::string expected = Concatenate(ListedSegments(hls_ / "hls-vod/vod.m3u8"));
  {
    auto instance = StreamPreprocessor::Create();
    LogLines log;
    int port = StartPreprocessor(instance, nginx_->Url("/hls-master/master.m3u8"), FirstPort(),
                                 nullptr, log.Callback());
    ASSERT_GT(port, 0);
    EXPECT_TRUE(ReadPort(port, 20s) == expected) << log.All();
    EXPECT_TRUE(instance->WaitFinished(10s));  // the log callback must outlive the threads
  }
  {
    auto instance = StreamPreprocessor::Create();
    int port = StartPreprocessor(instance, nginx_->Url("/moved.m3u8"), FirstPort());
    ASSERT_GT(port, 0);
    EXPECT_TRUE(ReadPort(port, 20s) == expected);
  }
  {
    auto instance = StreamPreprocessor::Create();
    LogLines log;
    int port = StartPreprocessor(instance, nginx_->Url("/loop-a.m3u8"), FirstPort(), nullptr,
                                 log.Callback());
    ASSERT_GT(port, 0);
    EXPECT_EQ(ReadPort(port, 20s), "");
    EXPECT_TRUE(instance->WaitFinished(10s));
    EXPECT_TRUE(log.Contains("M3U8 too many redirects")) << log.All();
  }
  {
    auto instance = StreamPreprocessor::Create();
    LogLines log;
    int port = StartPreprocessor(instance, nginx_->Url("/self.m3u8"), FirstPort(), nullptr,
                                 log.Callback());
    ASSERT_GT(port, 0);
    EXPECT_EQ(ReadPort(port, 20s), "");
    EXPECT_TRUE(instance->WaitFinished(20s));
    EXPECT_TRUE(log.Contains("M3U8 self-redirect!")) << log.All();
    EXPECT_TRUE(log.Contains("M3U8 Get [")) << log.All();
  }
}

// A live playlist without a sequence tag that lists the same segments again and again: each
// segment is fetched and sent once, the repeats are skipped as duplicates.
TEST_F(PreprocessorNetworkTest, RepeatedLiveSegmentsAreSentOnce) {
  LogLines log;
  PreprocessorLimits limits;
  limits.quietStep = 100ms;
  auto instance = StreamPreprocessor::Create(limits);
  int port = StartPreprocessor(instance, nginx_->Url("/hls-unchanging/live.m3u8"), FirstPort(),
                               nullptr, log.Callback());
  ASSERT_GT(port, 0);
  // Two quiet cycles of 2 seconds each re-read the playlist.
  std::string bytes = ReadPort(port, 5s);
  instance->RequestStop();
  EXPECT_TRUE(instance->WaitFinished(10s));
  std::string expected =
      test::ReadFile(hls_ / "hls-vod/seg0.ts") + test::ReadFile(hls_ / "hls-vod/seg1.ts");
  EXPECT_EQ(bytes.size(), expected.size()) << log.All();
  EXPECT_TRUE(bytes == expected);
  EXPECT_TRUE(log.Contains("TS URL Duplicate!")) << log.All();
  EXPECT_TRUE(log.Contains("[0(2)/0/2]")) << log.All();
  EXPECT_TRUE(log.Contains("M3U8 wait ")) << log.All();
}

// Master playlists that name each other as variants end the fetcher after a bounded number of
// hops instead of fetching them in a loop until the sender gives up.
TEST_F(PreprocessorNetworkTest, CircleOfVariantPlaylistsEnds) {
  LogLines log;
  auto instance = StreamPreprocessor::Create();
  int port = StartPreprocessor(instance, nginx_->Url("/hls-circle/a.m3u8"), FirstPort(), nullptr,
                               log.Callback());
  ASSERT_GT(port, 0);
  EXPECT_EQ(ReadPort(port, 20s), "");
  EXPECT_TRUE(instance->WaitFinished(5s));
  EXPECT_TRUE(log.Contains("M3U8 too many redirects")) << log.All();
  std::size_t heads = 0;
  {
    std::lock_guard lock(log.mutex);
    for (const auto& line : log.lines) heads += line.find("M3U8 Head [") != std::string::npos;
  }
  EXPECT_LE(heads, static_cast<std::size_t>(StreamPreprocessor::kRedirectLimit) + 1);
}

// A busy first port moves the instance to the next one; 101 busy ports give 0.
TEST_F(PreprocessorNetworkTest, PortFallback) {
  // Find a block of 101 free ports and hold them all.
  std::vector<int> held;
  int first = 0;
  for (int attempt = 0; attempt < 50 && held.empty(); ++attempt) {
    first = FirstPort();
    for (int port = first; port < first + 101; ++port) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
          listen(fd, 1) != 0) {
        close(fd);
        for (int h : held) close(h);
        held.clear();
        break;
      }
      held.push_back(fd);
    }
  }
  ASSERT_EQ(held.size(), 101u);
  auto all = StreamPreprocessor::Create();
  EXPECT_EQ(StartPreprocessor(all, nginx_->Url("/hls-vod/vod.m3u8"), first), 0);
  close(held[1]);
  auto next = StreamPreprocessor::Create();
  EXPECT_EQ(StartPreprocessor(next, nginx_->Url("/hls-vod/vod.m3u8"), first), first + 1);
  next->RequestStop();
  EXPECT_TRUE(next->WaitFinished(10s));
  for (std::size_t i = 0; i < held.size(); ++i)
    if (i != 1) close(held[i]);
}

// The engine plays the feed: "tcp://127.0.0.1:port" shows a picture.
TEST_F(PreprocessorNetworkTest, EnginePlaysTheLoopbackFeed) {
  auto instance = StreamPreprocessor::Create();
  int port = StartPreprocessor(instance, nginx_->Url("/hls-vod/vod.m3u8"), FirstPort());
  ASSERT_GT(port, 0);
  test::ScratchDir dir("preprocessor-engine");
  TVLCPlugin engine(0, kHeadless, (dir / "vlc.ini").string());
  ASSERT_TRUE(engine.Usable()) << engine.CreateError();
  engine.Play("tcp://127.0.0.1:" + std::to_string(port));
  EXPECT_TRUE(engine.WaitForEvent(EngineEvent::kVideoOutput, 0, 15s)) << engine.TakeLog();
  EXPECT_TRUE(instance->EngineConnected());
  engine.Stop();
  EXPECT_TRUE(instance->WaitFinished(15s));
}

// With an engine of generation 12 or later, a VOD playlist falls back to direct playback by the
// engine, which then plays the playlist address itself.
TEST_F(PreprocessorNetworkTest, VodFallbackHandsTheAddressToTheEngine) {
  test::ScratchDir dir("preprocessor-fallback");
  TVLCPlugin engine(0, kHeadless, (dir / "vlc.ini").string());
  ASSERT_TRUE(engine.Usable());
  LogLines log;
  std::atomic<bool> hidden{false};
  auto instance = StreamPreprocessor::Create();
  std::string address = nginx_->Url("/hls-vod/vod.m3u8");
  int port = StartPreprocessor(instance, "hls:" + address, FirstPort(), &engine, log.Callback(),
                               [&] { hidden = true; });
  ASSERT_GT(port, 0);
  engine.Play("tcp://127.0.0.1:" + std::to_string(port));
  EXPECT_TRUE(instance->WaitFinished(20s)) << log.All();
  EXPECT_TRUE(log.Contains("fallback"));
  EXPECT_TRUE(hidden);
  EXPECT_EQ(engine.LastMrl(), address);
  EXPECT_TRUE(engine.WaitForEvent(EngineEvent::kVideoOutput, 0, 15s)) << engine.TakeLog();
  engine.Stop();
}

// With a hand-over function the VOD fallback gives the address to it once the engine has
// connected, and does not play it on the engine itself.
TEST_F(PreprocessorNetworkTest, VodFallbackWithHandOverLeavesTheEngineAlone) {
  test::ScratchDir dir("preprocessor-handover");
  TVLCPlugin engine(0, kHeadless, (dir / "vlc.ini").string());
  ASSERT_TRUE(engine.Usable());
  LogLines log;
  std::mutex mutex;
  std::condition_variable wake;
  std::vector<std::string> handedOver;
  bool connectedFirst = false;
  auto instance = StreamPreprocessor::Create();
  std::string address = nginx_->Url("/hls-vod/vod.m3u8");
  int port = StartPreprocessor(instance, "hls:" + address, FirstPort(), &engine, log.Callback(),
                               nullptr, [&](const std::string& given) {
                                 std::lock_guard lock(mutex);
                                 handedOver.push_back(given);
                                 connectedFirst = instance->EngineConnected();
                                 wake.notify_all();
                               });
  ASSERT_GT(port, 0);
  std::string feed = "tcp://127.0.0.1:" + std::to_string(port);
  engine.Play(feed);
  // Nothing plays the address: the feed's connection must be dropped here to end the instance.
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(wake.wait_for(lock, 20s, [&] { return !handedOver.empty(); })) << log.All();
  }
  engine.Stop();
  EXPECT_TRUE(instance->WaitFinished(20s)) << log.All();
  EXPECT_TRUE(log.Contains("fallback"));
  std::lock_guard lock(mutex);
  EXPECT_EQ(handedOver, std::vector<std::string>{address});
  EXPECT_TRUE(connectedFirst);
  EXPECT_EQ(engine.LastMrl(), feed) << "the engine was left to the hand-over's owner";
}

// An engine that never connects ends the instance after the connect time-out; one that
// connects but never reads makes the fetcher wait above 1024 pending chunks.
TEST_F(PreprocessorNetworkTest, ConnectTimeoutAndThrottle) {
  PreprocessorLimits limits;
  limits.connectTimeout = 1s;
  auto lonely = StreamPreprocessor::Create(limits);
  ASSERT_GT(StartPreprocessor(lonely, nginx_->Url("/hls-vod/vod.m3u8"), FirstPort()), 0);
  EXPECT_TRUE(lonely->WaitFinished(10s));

  // hls-big holds one 70 MiB segment: more than 1024 chunks of 64 KiB.
  LogLines log;
  limits.throttleStep = 50ms;
  auto stalled = StreamPreprocessor::Create(limits);
  int port = StartPreprocessor(stalled, nginx_->Url("/hls-big/big.m3u8"), FirstPort(), nullptr,
                               log.Callback());
  ASSERT_GT(port, 0);
  int fd = ConnectLoopback(port);  // connected, never read
  ASSERT_GE(fd, 0);
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!log.Contains("STOR wait") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(log.Contains("STOR wait"));
  EXPECT_LE(stalled->Pending(), StreamPreprocessor::kMaxPending + 2);
  stalled->RequestStop();
  close(fd);
  EXPECT_TRUE(stalled->WaitFinished(10s));
}

// A stop request ends the instance even while the sender is stuck on an engine that keeps its
// connection open but no longer reads (a paused player).
TEST_F(PreprocessorNetworkTest, StopEndsASenderBlockedOnAnEngineThatDoesNotRead) {
  PreprocessorLimits limits;
  limits.throttleStep = 50ms;
  LogLines log;
  auto instance = StreamPreprocessor::Create(limits);
  int port = StartPreprocessor(instance, nginx_->Url("/hls-big/big.m3u8"), FirstPort(), nullptr,
                               log.Callback());
  ASSERT_GT(port, 0);
  int fd = ConnectLoopback(port);  // connected, never read
  ASSERT_GE(fd, 0);
  // Wait until the socket buffers are full: the amount sent stops growing.
  std::uint64_t last = 0;
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(300ms);
    std::uint64_t now = instance->TotalSent();
    if (now > 0 && now == last) break;
    last = now;
  }
  ASSERT_GT(instance->TotalSent(), 0u);
  instance->RequestStop();
  EXPECT_TRUE(instance->WaitFinished(5s)) << log.All();
  close(fd);
  EXPECT_TRUE(instance->WaitFinished(10s));
}

// A sender with nothing to send gives up after its idle limit, which also ends a segment
// download that crawls.
TEST_F(PreprocessorNetworkTest, IdleSenderEndsTheInstance) {
  PreprocessorLimits limits;
  limits.idleStepsBeforeData = 20;  // 1 second
  LogLines log;
  auto instance = StreamPreprocessor::Create(limits);
  int port = StartPreprocessor(instance, nginx_->Url("/slow/vod.m3u8"), FirstPort(), nullptr,
                               log.Callback());
  ASSERT_GT(port, 0);
  int fd = ConnectLoopback(port);
  ASSERT_GE(fd, 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(instance->WaitFinished(15s)) << log.All();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_TRUE(log.Contains("TS Get ["));
  EXPECT_TRUE(log.Contains("Sock\\"));
  EXPECT_EQ(instance->TotalSent(), 0u);
  close(fd);
}

std::size_t EntryCount(const char* folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}
std::size_t OpenFileCount() { return EntryCount("/proc/self/fd"); }
std::size_t ThreadCount() { return EntryCount("/proc/self/task"); }

// A thousand starts and stops (every hundredth streamed to its end) leave no instance, thread
// or socket behind.
TEST_F(PreprocessorNetworkTest, ThousandStartsAndStopsLeaveNothingBehind) {
  int firstPort = FirstPort();
  std::size_t filesBefore = 0, threadsBefore = 0;
  // Run 0 warms the process up (the HTTP client's one-time files); counting starts after it.
  for (int i = 0; i <= 1000; ++i) {
    if (i == 1) {
      filesBefore = OpenFileCount();
      threadsBefore = ThreadCount();
    }
    auto instance = StreamPreprocessor::Create();
    int port = StartPreprocessor(instance, nginx_->Url("/hls-vod/vod.m3u8"), firstPort);
    ASSERT_GT(port, 0) << i;
    if (i % 100 == 0) {
      EXPECT_FALSE(ReadPort(port, 20s).empty()) << i;  // streamed to its end
    } else if (i % 2 == 0) {
      int fd = ConnectLoopback(port);
      if (fd >= 0) close(fd);
    }
    instance->RequestStop();
    ASSERT_TRUE(instance->WaitFinished(10s)) << i;
  }
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (StreamPreprocessor::LiveCount() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(StreamPreprocessor::LiveCount(), 0);
  EXPECT_LE(OpenFileCount(), filesBefore + 2);
  // The detached threads (cleaners) leave soon after their instance.
  while (ThreadCount() > threadsBefore && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  EXPECT_LE(ThreadCount(), threadsBefore);
}

// A live playlist with a sliding window, written by ffmpeg while the test runs: every new
// segment arrives once and in order, the bytes equal consecutive segment files.
TEST_F(PreprocessorNetworkTest, LiveSlidingWindow) {
  test::ScratchDir live("live-hls");
  test::MediaServer server(live.path());
  ASSERT_TRUE(server.Running());
  fs::path ts = test::SmallTsMedia();
  std::vector<std::string> args = {"ffmpeg",
                                   "-hide_banner",
                                   "-loglevel",
                                   "error",
                                   "-re",
                                   "-stream_loop",
                                   "2",
                                   "-i",
                                   ts.string(),
                                   "-c",
                                   "copy",
                                   "-f",
                                   "hls",
                                   "-hls_time",
                                   "1",
                                   "-hls_list_size",
                                   "3",
                                   "-hls_segment_filename",
                                   (live / "s%03d.ts").string(),
                                   (live / "live.m3u8").string()};
  pid_t ffmpeg = test::SpawnTiedChild(args);
  ASSERT_GT(ffmpeg, 0);
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(live / "live.m3u8") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  LogLines log;
  auto instance = StreamPreprocessor::Create();
  int port =
      StartPreprocessor(instance, server.Url("/live.m3u8"), FirstPort(), nullptr, log.Callback());
  ASSERT_GT(port, 0);
  std::string bytes = ReadPort(port, 7s);
  instance->RequestStop();
  kill(ffmpeg, SIGTERM);
  waitpid(ffmpeg, nullptr, 0);
  EXPECT_TRUE(instance->WaitFinished(10s));

  std::vector<fs::path> files;
  for (int i = 0;
       fs::exists(live / (std::string("s") + (i < 10 ? "00" : "0") + std::to_string(i) + ".ts"));
       ++i)
    files.push_back(live / (std::string("s") + (i < 10 ? "00" : "0") + std::to_string(i) + ".ts"));
  ASSERT_GE(files.size(), 5u);
  ASSERT_GT(bytes.size(), 0u) << log.All();
  // Find the first segment delivered, then every later one must follow in order.
  bool matched = false;
  for (std::size_t first = 0; first < files.size() && !matched; ++first) {
    std::string expected;
    for (std::size_t i = first; i < files.size() && expected.size() < bytes.size(); ++i)
      expected += test::ReadFile(files[i]);
    if (expected.size() >= bytes.size() && expected.compare(0, bytes.size(), bytes) == 0)
      matched = true;
  }
  EXPECT_TRUE(matched) << log.All();
  EXPECT_GE(bytes.size(), test::ReadFile(files[0]).size() * 3);  // several segments arrived
}

// RTMP through nginx's RTMP module, fed by ffmpeg: relayed to the port and played.
TEST_F(PreprocessorNetworkTest, RtmpRelayPlays) {
  test::ScratchDir dir("rtmp");
  test::MediaServer server(dir.path(), true);
  ASSERT_TRUE(server.Running());
  std::string url = server.RtmpUrl("test");
  fs::path ts = test::SmallTsMedia();
  std::vector<std::string> args = {"ffmpeg",       "-hide_banner", "-loglevel", "error",     "-re",
                                   "-stream_loop", "-1",           "-i",        ts.string(), "-c",
                                   "copy",         "-f",           "flv",       url};
  pid_t ffmpeg = test::SpawnTiedChild(args);
  ASSERT_GT(ffmpeg, 0);
  std::this_thread::sleep_for(1500ms);  // the publisher is connected and sending

  LogLines log;
  auto instance = StreamPreprocessor::Create();
  int port = StartPreprocessor(instance, url, FirstPort(), nullptr, log.Callback());
  ASSERT_GT(port, 0) << "librtmp (Debian package librtmp1) is needed";
  test::ScratchDir engineDir("rtmp-engine");
  TVLCPlugin engine(0, kHeadless, (engineDir / "vlc.ini").string());
  engine.Play("tcp://127.0.0.1:" + std::to_string(port));
  bool picture = engine.WaitForEvent(EngineEvent::kVideoOutput, 0, 15s);
  EXPECT_TRUE(picture) << engine.TakeLog() << log.All();
  EXPECT_TRUE(log.Contains("Conn"));
  EXPECT_GT(instance->TotalSent(), 10000u);
  engine.Stop();
  EXPECT_TRUE(instance->WaitFinished(15s)) << log.All();
  EXPECT_TRUE(log.Contains("End\\"));
  kill(ffmpeg, SIGTERM);
  waitpid(ffmpeg, nullptr, 0);
}

}  // namespace
}  // namespace kvelo
