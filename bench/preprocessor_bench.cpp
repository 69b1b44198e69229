// The stream preprocessor's cost, measured against real peers on loopback:
//  - relay throughput: an HLS VOD playlist of 48 segments of 4 MiB served by nginx, read from
//    the preprocessor's port, against a plain `curl` download of the same segments;
//  - zap time: from Play to the first video output, for an HLS address played by the engine
//    directly and for the same address played through the preprocessor.
// Needs nginx, curl and ffmpeg; prints the relay-to-curl ratio at the end.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "net/stream_preprocessor.h"
#include "playback/vlc_plugin.h"
#include "support/nginx_server.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Two relay benchmarks move the same 48 noise segments, once through the preprocessor's port and
// once through curl, and each leaves its rate in a global that main compares after the run. The
// zap benchmark instead plays a short ffmpeg-made list and times itself by hand. All three take
// their media and nginx from SharedPeers and skip themselves when that set-up failed.
constexpr int kSegments = 48;
// 4 << 20 is 4194304 bytes, so the 48 segments make 201326592 bytes (192 MiB) per pass.
constexpr std::size_t kSegmentBytes = 4 << 20;

// Bytes per second. A rate stays 0 when its benchmark was filtered out or never completed a run.
double gRelayRate = 0, gCurlRate = 0;

// The shared set-up: the media folder and nginx, made on first use.
struct Peers {
  fs::path folder;
  std::unique_ptr<kvelo::test::NginxServer> server;
  // Set only at the end of the constructor; an early return leaves it false and the benchmarks
  // skip.
  bool ok = false;

  Peers() {
    folder = fs::temp_directory_path() / ("kvelo-bench-" + std::to_string(getpid()));
    fs::create_directories(folder / "www");
    // An existing runtime folder is left alone; otherwise a private one (mode 0700) is made inside
    // the bench folder and goes away with it.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
      fs::create_directories(folder / "runtime");
      chmod((folder / "runtime").c_str(), 0700);
      setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
    }
    // The fixed seed gives the same segment bytes on every run. They are noise, not playable
    // media, so only the relay and curl benchmarks use them.
    std::mt19937 random(7);
    std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    for (int i = 0; i < kSegments; ++i) {
      std::string bytes(kSegmentBytes, '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      // The temporary stream closes at the end of the statement, so each segment is fully written
      // before the next is made.
      std::ofstream(folder / "www" / ("big" + std::to_string(i) + ".ts"), std::ios::binary)
          << bytes;
      playlist += "#EXTINF:10,\nbig" + std::to_string(i) + ".ts\n";
    }
    playlist += "#EXT-X-ENDLIST\n";
    std::ofstream(folder / "www" / "relay.m3u8") << playlist;
    // At 25 frames per second, -g 25 puts a keyframe in every second, which lets -hls_time 1 cut
    // one-second segments.
    std::string make =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
        "testsrc2=size=640x360:rate=25 -f lavfi -i sine=frequency=1000 -t 6 "
        "-c:v libx264 -preset veryfast -tune zerolatency -pix_fmt yuv420p -g 25 "
        "-c:a aac -f hls -hls_time 1 -hls_playlist_type vod '" +
        (folder / "www" / "zap.m3u8").string() + "'";
    if (std::system(make.c_str()) != 0) {
      std::fprintf(stderr, "ffmpeg could not make the HLS media (Debian package ffmpeg)\n");
      return;
    }
    server = std::make_unique<kvelo::test::NginxServer>(folder / "nginx");
    fs::create_directories(folder / "nginx");
    server->AddLocation("location / { root \"" + (folder / "www").string() + "\"; }");
    server->AddServerDirective("access_log off;");
    std::string error;
    if (!server->Start(&error)) {
      std::fprintf(stderr, "nginx did not start: %s\n", error.c_str());
      return;
    }
    ok = true;
  }
  ~Peers() {
    // Members are destroyed only after this body, so the server must be dropped by hand before its
    // folder is deleted.
    server.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

Peers& SharedPeers() {
  // A failed set-up is kept too: later benchmarks see ok == false and it is not tried again.
  static Peers peers;  // made once for the whole run, removed at exit
  return peers;
}

// Gives a random first port from 40000 to 41000 inclusive.
int FirstPort() {
  std::random_device random;
  return 40000 + static_cast<int>(random() % 1001);
}

// Reads until the peer closes and returns the byte count. A failed connect gives 0 and a read
// error ends the loop early, so callers must compare the total with the size they expect.
std::uint64_t DrainPort(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return 0;
  }
  std::uint64_t total = 0;
  // Static keeps 64 KiB off the stack, but concurrent calls would share it.
  static char buffer[1 << 16];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    total += static_cast<std::uint64_t>(n);
  close(fd);
  return total;
}

void BM_RelayThroughput(benchmark::State& state) {
  Peers& peers = SharedPeers();
  if (!peers.ok) return state.SkipWithError("peers missing");
  std::uint64_t bytes = 0;
  // The clock starts after the set-up but covers the whole loop, so starting and finishing each
  // preprocessor count against the relay rate.
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto instance = kvelo::StreamPreprocessor::Create();
    int port = kvelo::StartPreprocessor(instance, peers.server->Url("/relay.m3u8"), FirstPort());
    std::uint64_t got = DrainPort(port);
    // Leaving here skips the assignment of gRelayRate, so a short stream never contributes a rate.
    if (got != kSegments * kSegmentBytes) return state.SkipWithError("short stream");
    bytes += got;
    instance->WaitFinished(10s);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The library may call this function several times to reach the minimum time; the last complete
  // call's rate stays.
  gRelayRate = bytes / seconds;
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
// Real time is needed because the work is shared with nginx, whose CPU time the benchmark's own
// would miss.
BENCHMARK(BM_RelayThroughput)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_CurlDownload(benchmark::State& state) {
  Peers& peers = SharedPeers();
  if (!peers.ok) return state.SkipWithError("peers missing");
  // Each -o pairs with one URL, so a single curl process fetches all the segments one after
  // another.
  std::string command = "curl -s -f";
  for (int i = 0; i < kSegments; ++i)
    command += " -o /dev/null " + peers.server->Url("/big" + std::to_string(i) + ".ts");
  std::uint64_t bytes = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0)
      return state.SkipWithError("curl failed (Debian package curl)");
    bytes += kSegments * kSegmentBytes;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  gCurlRate = bytes / seconds;
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// Play to first video output; arg 0: the engine plays the HLS address itself, arg 1: through
// the preprocessor (its start included).
void BM_ZapTime(benchmark::State& state) {
  Peers& peers = SharedPeers();
  if (!peers.ok) return state.SkipWithError("peers missing");
  kvelo::TVLCPlugin engine(0, "vout=dummy,aout=dummy,quiet,no-disable-screensaver",
                           (peers.folder / "vlc.ini").string());
  if (!engine.Usable()) return state.SkipWithError("engine missing");
  std::string url = peers.server->Url("/zap.m3u8");
  for (auto _ : state) {
    // Taken before Play, so a video output that arrives before the wait begins still counts as
    // new.
    std::uint64_t before = engine.EventCount(kvelo::EngineEvent::kVideoOutput);
    auto start = std::chrono::steady_clock::now();
    std::shared_ptr<kvelo::StreamPreprocessor> instance;
    if (state.range(0) == 0) {
      engine.Play(url);
    } else {
      instance = kvelo::StreamPreprocessor::Create();
      int port = kvelo::StartPreprocessor(instance, url, FirstPort());
      engine.Play("tcp://127.0.0.1:" + std::to_string(port));
    }
    if (!engine.WaitForEvent(kvelo::EngineEvent::kVideoOutput, before, 10s))
      return state.SkipWithError("no picture");
    // Only the time up to the picture is reported; the stop and the wait below stay outside it.
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    engine.Stop();
    if (instance) instance->WaitFinished(10s);
  }
}
BENCHMARK(BM_ZapTime)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("through_preprocessor")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The rates are divided only when both exist; 800 against 1000 MiB/s prints 80 %. The target is
  // only printed: missing it does not change the exit code.
  if (gRelayRate > 0 && gCurlRate > 0)
    std::printf(
        "relay throughput: %.0f MiB/s, curl: %.0f MiB/s, relay/curl = %.0f %% (target 80 %%)\n",
        gRelayRate / 1048576, gCurlRate / 1048576, 100.0 * gRelayRate / gCurlRate);
  return 0;
}
