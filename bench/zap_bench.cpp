// Zap time: from a channel switch to the first frame (the engine's video-output event), for
// HTTP, HLS and UDP channels on loopback, through the playback core (SwitchToChannel: stop,
// options, play thread, resolution, preprocessor routing for HLS, Play) against libvlc
// opening the same address directly (new media, new player, play). Times are manual: one
// iteration is one switch, alternating between two channels of the kind, so every switch
// stops a running stream first, as a user's zap does.
//
// Media: a 20-second 640x360 H.264/AAC TS made by ffmpeg into <build>/bench-media (keyframe
// every second, so UDP waits up to a second for its first keyframe). nginx serves HTTP and
// HLS (a playlist without end mark, as live streams serve it); ffmpeg sends UDP in real time.
// Needs ffmpeg and nginx (Debian packages ffmpeg, nginx).
#include <benchmark/benchmark.h>
#include <vlc/vlc.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "app/null_user_interface.h"
#include "channels/channel.h"
#include "playback/player_core.h"
#include "playback/vlc_plugin.h"
#include "support/engine_test_support.h"
#include "support/nginx_server.h"
#include "support/udp_streamer.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto& kHeadless = kvelo::test::kHeadlessEngineArguments;
constexpr auto kFrameTimeout = std::chrono::seconds(20);

fs::path BenchFolder() {
  fs::path self = fs::read_symlink("/proc/self/exe");
  return self.parent_path().parent_path() / "bench-media";
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The media and the servers, made once for the whole run.
struct Peers {
  bool ok = false;
  std::string error;
  std::unique_ptr<kvelo::test::NginxServer> nginx;
  std::unique_ptr<kvelo::test::UdpStreamer> udpA, udpB;
  std::string http[2], hls[2], udp[2];

  Peers() {
    fs::path folder = BenchFolder();
    fs::create_directories(folder / "nginx" / "www" / "hls");
    fs::path ts = folder / "zap.ts";
    if (!fs::exists(ts) &&
        !Run("ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
             "testsrc2=size=640x360:rate=25 -f lavfi -i sine=frequency=1000:sample_rate=48000 "
             "-t 20 -c:v libx264 -preset veryfast -tune zerolatency -pix_fmt yuv420p -g 25 "
             "-keyint_min 25 -sc_threshold 0 -b:v 1M -c:a aac -b:a 96k -ac 2 -f mpegts '" +
             ts.string() + "'")) {
      error = "ffmpeg could not make the media (Debian package ffmpeg)";
      return;
    }
    fs::path www = folder / "nginx" / "www";
    std::error_code ignored;
    fs::copy_file(ts, www / "zap.ts", fs::copy_options::overwrite_existing, ignored);
    if (!fs::exists(www / "hls" / "index.m3u8") &&
        !Run("ffmpeg -hide_banner -loglevel error -y -i '" + ts.string() +
             "' -c copy -f hls -hls_time 2 -hls_list_size 0 -hls_flags omit_endlist '" +
             (www / "hls" / "index.m3u8").string() + "'")) {
      error = "ffmpeg could not make the HLS playlist";
      return;
    }
    nginx = std::make_unique<kvelo::test::NginxServer>(folder / "nginx");
    if (!nginx->Start(&error)) {
      error = "nginx did not start (Debian package nginx): " + error;
      return;
    }
    int portA = kvelo::test::FreeUdpPort(), portB = kvelo::test::FreeUdpPort();
    udpA = std::make_unique<kvelo::test::UdpStreamer>(ts.string(), "127.0.0.1", portA);
    udpB = std::make_unique<kvelo::test::UdpStreamer>(ts.string(), "127.0.0.1", portB);
    http[0] = nginx->Url("/zap.ts");
    http[1] = nginx->Url("/zap.ts?b");
    hls[0] = nginx->Url("/hls/index.m3u8");
    hls[1] = nginx->Url("/hls/index.m3u8?b");
    udp[0] = "udp://@127.0.0.1:" + std::to_string(portA);
    udp[1] = "udp://@127.0.0.1:" + std::to_string(portB);
    ok = udpA->Running() && udpB->Running();
    if (!ok) error = "ffmpeg could not send UDP";
  }
};

Peers& SharedPeers() {
  static Peers peers;  // lives for the process; servers end at exit
  return peers;
}

// What both zap benchmarks start from: the runtime folder, the shared peers and the label.
// range(0): 0 HTTP, 1 HLS, 2 UDP; range(1): the network cache in ms (0: the engine's own
// default, the setting "cache" = "Auto"). Returns the two addresses of the kind, or nullptr
// when the peers are missing (the benchmark is then skipped with the reason).
const std::string* PrepareZap(benchmark::State& state) {
  kvelo::test::EnsureRuntimeDir(BenchFolder() / "runtime");
  Peers& peers = SharedPeers();
  if (!peers.ok) {
    state.SkipWithError(peers.error.c_str());
    return nullptr;
  }
  const int kind = static_cast<int>(state.range(0));
  std::string label = kind == 0 ? "HTTP" : kind == 1 ? "HLS" : "UDP";
  label += state.range(1) > 0 ? " cache " + std::to_string(state.range(1)) + " ms" : " cache Auto";
  state.SetLabel(label);
  return kind == 0 ? peers.http : kind == 1 ? peers.hls : peers.udp;
}

// Through the playback core: SwitchToChannel to the first frame.
void BM_ZapThroughPlayerCore(benchmark::State& state) {
  const std::string* address = PrepareZap(state);
  if (!address) return;
  kvelo::ChannelList list;
  list[0].Mrl = "?";
  for (int i = 0; i < 2; ++i) {
    list[i + 1].Mrl = address[i];
    list[i + 1].Name = list[i + 1].Title = "Channel " + std::to_string(i + 1);
  }
  list.HighIndex = 2;
  kvelo::PlaybackPanel panel;
  panel.engineArguments = kHeadless;
  panel.recordingFolder = (BenchFolder() / "rec").string();
  if (state.range(1) > 0) panel.cache = std::to_string(state.range(1));
  kvelo::TVLCPlugin engine(0, kHeadless, (BenchFolder() / "core.ini").string());
  if (!engine.Usable()) {
    state.SkipWithError(engine.CreateError().c_str());
    return;
  }
  kvelo::NullUserInterface ui;
  kvelo::PlayerEnvironment env;
  env.ui = &ui;
  kvelo::PlayerCore core(list, panel, engine, nullptr, env);
  int next = 1;
  for (auto _ : state) {
    std::uint64_t before = engine.EventCount(kvelo::EngineEvent::kVideoOutput);
    Clock::time_point begin = Clock::now();
    core.SwitchToChannel(next, kvelo::Sender::kNone);
    if (!engine.WaitForEvent(kvelo::EngineEvent::kVideoOutput, before, kFrameTimeout)) {
      state.SkipWithError("no first frame");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    next = 3 - next;
  }
  core.PlayerStop();
  core.WaitForPlayThreads();
}

// libvlc alone: stop the running player, open the address, play, wait for the first frame.
void BM_ZapLibvlcDirect(benchmark::State& state) {
  const std::string* address = PrepareZap(state);
  if (!address) return;
  const char* args[] = {"--vout=dummy", "--aout=dummy",
                        "--quiet",      "--no-disable-screensaver",
                        "--no-osd",     "--no-video-title-show"};
  libvlc_instance_t* instance = libvlc_new(6, args);
  if (!instance) {
    state.SkipWithError("libvlc_new failed");
    return;
  }
  struct Frames {
    std::mutex lock;
    std::condition_variable wake;
    std::uint64_t count = 0;  // guarded by lock
  } frames;
  auto onVout = [](const libvlc_event_t* event, void* data) {
    if (event->u.media_player_vout.new_count <= 0) return;
    auto* f = static_cast<Frames*>(data);
    {
      std::lock_guard guard(f->lock);
      ++f->count;
    }
    f->wake.notify_all();
  };
  libvlc_media_player_t* player = nullptr;
  std::string caching = state.range(1) > 0 ? std::to_string(state.range(1)) : std::string();
  int next = 0;
  for (auto _ : state) {
    std::uint64_t before;
    {
      std::lock_guard guard(frames.lock);
      before = frames.count;
    }
    Clock::time_point begin = Clock::now();
    if (player) {
      libvlc_media_player_stop(player);
      libvlc_media_player_release(player);
    }
    libvlc_media_t* media = libvlc_media_new_location(instance, address[next].c_str());
    if (!caching.empty()) {
      for (const char* protocol : {":network-caching=", ":http-caching=", ":udp-caching="})
        libvlc_media_add_option(media, (protocol + caching).c_str());
    }
    player = libvlc_media_player_new_from_media(media);
    libvlc_media_release(media);
    libvlc_event_attach(libvlc_media_player_event_manager(player), libvlc_MediaPlayerVout, onVout,
                        &frames);
    libvlc_media_player_play(player);
    std::unique_lock guard(frames.lock);
    if (!frames.wake.wait_for(guard, kFrameTimeout, [&] { return frames.count > before; })) {
      state.SkipWithError("no first frame");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    next = 1 - next;
  }
  if (player) {
    libvlc_media_player_stop(player);
    libvlc_media_player_release(player);
  }
  libvlc_release(instance);
}

void Kinds(benchmark::internal::Benchmark* b) {
  b->ArgNames({"kind", "cache"});
  for (int kind : {0, 1, 2})
    for (int cache : {0, 300}) b->Args({kind, cache});
  b->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ZapThroughPlayerCore)->Apply(Kinds);
BENCHMARK(BM_ZapLibvlcDirect)->Apply(Kinds);

}  // namespace

BENCHMARK_MAIN();
