// Channel switching, option building, recordings, snapshots and the rewind mode of the
// playback core, against the real engine playing ffmpeg-made media over loopback HTTP, HLS
// and UDP. The user interface is the recording fake.
#include "playback/player_core.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "app/null_user_interface.h"
#include "channels/channel.h"
#include "net/stream_preprocessor.h"
#include "playback/recording_names.h"
#include "playback/vlc_plugin.h"
#include "scripting/module_host.h"
#include "support/engine_test_support.h"
#include "support/fake_user_interface.h"
#include "support/media_server.h"
#include "support/scripted_http_server.h"
#include "support/test_media.h"
#include "support/test_support.h"
#include "support/udp_streamer.h"
#include "util/text.h"

namespace kvelo {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ScratchDir;

using test::EnsureRuntimeDir;
using test::FileSize;
using test::WaitUntil;

constexpr auto& kHeadless = test::kHeadlessEngineArguments;

// An HLS playlist without an end mark (as a live stream serves it), so the preprocessor
// feeds the engine itself rather than handing a VOD playlist over.
fs::path HlsMedia() {
  fs::path ts = test::SmallTsMedia();
  if (ts.empty()) return {};
  return test::EnsureTestMedia(
      "small-hls-live",
      {"-i", ts.string(), "-c", "copy", "-f", "hls", "-hls_time", "1", "-hls_list_size", "0",
       "-hls_flags", "omit_endlist", "{dir}/index.m3u8"},
      true);
}

// An HLS playlist with an end mark (a finished programme), which the preprocessor hands back
// for the engine to play directly.
fs::path HlsVodMedia() {
  fs::path ts = test::SmallTsMedia();
  if (ts.empty()) return {};
  return test::EnsureTestMedia("small-hls-vod",
                               {"-i", ts.string(), "-c", "copy", "-f", "hls", "-hls_time", "1",
                                "-hls_playlist_type", "vod", "{dir}/index.m3u8"},
                               true);
}

// A module host whose "getmrl" answer can be held back, to keep a play thread resolving.
class SlowModules : public ModuleHost {
 public:
  std::string CallModules(const std::string&, const std::string& address, const std::string&,
                          int* outIndex, bool, bool) override {
    if (outIndex) *outIndex = 0;
    if (address.find("slow") != std::string::npos) {
      std::unique_lock lock(mutex_);
      entered_ = true;
      wake_.notify_all();
      wake_.wait_for(lock, 20s, [&] { return released_; });
    }
    return {};
  }
  std::string EvaluateScript(const std::string&, bool) override { return {}; }
  void SetPlaylistScript(const std::string&) override {}
  bool WaitEntered() {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, 10s, [&] { return entered_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    wake_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool entered_ = false, released_ = false;
};

class PlayerCoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureRuntimeDir(); }

  void SetUp() override {
    media_ = test::SmallTsMedia();
    ASSERT_FALSE(media_.empty());
    fs::create_directories(dir_ / "rec");
    fs::create_directories(dir_ / "tmp");
    panel_.engineArguments = kHeadless;
    panel_.recordingFolder = (dir_ / "rec").string();
    list_[0].Mrl = kNothingToPlay;
    list_[0].Name = list_[0].Title = "Файл или поток";
    list_.HighIndex = 0;
  }

  void TearDown() override {
    if (core_) core_->WaitForPlayThreads();
    core_.reset();
  }

  void AddChannel(int index, const std::string& name, const std::string& mrl,
                  const std::string& settings = "") {
    list_[index].Mrl = mrl;
    list_[index].Name = name;
    list_[index].Title = name;
    list_[index].Settings = settings;
    list_.HighIndex = std::max(list_.HighIndex, index);
  }

  void MakeCore(bool rewindMode = false, PlayerEnvironment env = {}) {
    engine_ = std::make_unique<TVLCPlugin>(0, kHeadless, (dir_ / "main.ini").string());
    ASSERT_TRUE(engine_->Usable()) << engine_->CreateError();
    if (rewindMode) {
      delay_ = std::make_unique<TVLCPlugin>(0, kHeadless, (dir_ / "delay.ini").string());
      ASSERT_TRUE(delay_->Usable()) << delay_->CreateError();
    }
    env.ui = &ui_;
    env.tempFolder = (dir_ / "tmp").string();
    env.startSelf = [this](const std::string& arguments) {
      std::lock_guard lock(startedMutex_);
      started_.push_back(arguments);
      return true;
    };
    env.closeRecorder = [this](const std::string& name) {
      std::lock_guard lock(startedMutex_);
      closed_.push_back(name);
    };
    core_ = std::make_unique<PlayerCore>(list_, panel_, *engine_, delay_.get(), std::move(env));
  }

  // Switches like a click in the list and waits for the play thread and the first frame.
  ::testing::AssertionResult SwitchAndWaitForPicture(int index) {
    std::uint64_t before = engine_->EventCount(EngineEvent::kVideoOutput);
    core_->SwitchToChannel(index, Sender::kMainWindow);
    core_->WaitForPlayThreads();
    if (!engine_->WaitForEvent(EngineEvent::kVideoOutput, before, 20s))
      return ::testing::AssertionFailure() << "no picture for channel " << index << " ("
                                           << engine_->LastMrl() << "): " << engine_->TakeLog();
    return ::testing::AssertionSuccess();
  }

  std::vector<std::string> Started() {
    std::lock_guard lock(startedMutex_);
    return started_;
  }

  ScratchDir dir_{"player-core"};
  fs::path media_;
  ChannelList list_;
  PlaybackPanel panel_;
  test::FakeUserInterface ui_;
  std::unique_ptr<TVLCPlugin> engine_, delay_;
  std::unique_ptr<PlayerCore> core_;
  std::mutex startedMutex_;
  std::vector<std::string> started_;  // guarded by startedMutex_
  std::vector<std::string> closed_;   // guarded by startedMutex_
};

// Switching through the channels of a list plays each one: HTTP directly, HLS through the
// stream preprocessor, UDP unicast from a live sender; the current and previous indices
// follow, and an entry-0 switch from another sender is refused.
TEST_F(PlayerCoreTest, SwitchesBetweenHttpHlsAndUdpChannels) {
  fs::path hls = HlsMedia();
  ASSERT_FALSE(hls.empty());
  ScratchDir www("player-www");
  fs::copy_file(media_, www / "small.ts");
  fs::copy(hls, www / "hls");
  test::MediaServer nginx(www.path());
  ASSERT_TRUE(nginx.Running());
  int udpPort = test::FreeUdpPort();
  test::UdpStreamer sender(media_.string(), "127.0.0.1", udpPort);
  ASSERT_TRUE(sender.Running());
  std::string udp = "udp://@127.0.0.1:" + std::to_string(udpPort);
  AddChannel(1, "HTTP", nginx.Url("/small.ts"));
  AddChannel(2, "HLS", nginx.Url("/hls/index.m3u8"));
  AddChannel(3, "UDP", udp);
  MakeCore();

  ASSERT_TRUE(SwitchAndWaitForPicture(1));
  EXPECT_EQ(engine_->LastMrl(), nginx.Url("/small.ts"));
  EXPECT_EQ(list_.CurrentIndex, 1);
  EXPECT_EQ(core_->State().currentMrl, nginx.Url("/small.ts"));

  ASSERT_TRUE(SwitchAndWaitForPicture(2));
  EXPECT_TRUE(engine_->LastMrl().starts_with("tcp://127.0.0.1:")) << engine_->LastMrl();
  EXPECT_EQ(list_.PreviousIndex, 1);

  ASSERT_TRUE(SwitchAndWaitForPicture(3));
  EXPECT_EQ(engine_->LastMrl(), udp);
  EXPECT_EQ(list_.PreviousIndex, 2);
  EXPECT_EQ(core_->PlaysStarted(), 3);
  EXPECT_EQ(core_->PlaysAbandoned(), 0);
  EXPECT_TRUE(core_->PlayerIsPlaying());

  core_->SwitchToChannel(0, Sender::kVideoWindow, "/some/file.ts");
  EXPECT_EQ(list_.CurrentIndex, 3) << "entry 0 is chosen only by the main window";
  core_->PlayerStop();
  EXPECT_TRUE(WaitUntil([&] { return !core_->PlayerIsPlaying(); }, 5s));
}

// Play after stop on a channel routed through the preprocessor routes it anew (the old
// preprocessor ended with its connection), and a switch away ends the running one.
TEST_F(PlayerCoreTest, PlayAfterStopRoutesAgain) {
  fs::path hls = HlsMedia();
  ASSERT_FALSE(hls.empty());
  test::MediaServer nginx(hls);
  ASSERT_TRUE(nginx.Running());
  AddChannel(1, "HLS", nginx.Url("/index.m3u8"));
  AddChannel(2, "File", media_.string());
  MakeCore();
  ASSERT_TRUE(SwitchAndWaitForPicture(1));
  std::string first = engine_->LastMrl();
  ASSERT_TRUE(first.starts_with("tcp://127.0.0.1:")) << first;
  core_->StopButton();
  ASSERT_TRUE(WaitUntil([&] { return !core_->PlayerIsPlaying(); }, 5s));
  std::uint64_t before = engine_->EventCount(EngineEvent::kVideoOutput);
  core_->PlayButton();
  core_->WaitForPlayThreads();
  EXPECT_TRUE(engine_->WaitForEvent(EngineEvent::kVideoOutput, before, 20s)) << engine_->TakeLog();
  EXPECT_TRUE(engine_->LastMrl().starts_with("tcp://127.0.0.1:")) << engine_->LastMrl();
  EXPECT_EQ(core_->PlaysStarted(), 2);
  ASSERT_TRUE(SwitchAndWaitForPicture(2));
  EXPECT_EQ(engine_->LastMrl(), media_.string());
}

// Two switches in quick succession: the first play thread, still resolving, gives up, and
// only the second channel reaches the engine.
TEST_F(PlayerCoreTest, QuickSecondSwitchWinsWhileTheFirstResolves) {
  test::MediaServer nginx(media_.parent_path());
  ASSERT_TRUE(nginx.Running());
  SlowModules modules;
  AddChannel(1, "Slow", nginx.Url("/small.ts?slow"));
  AddChannel(2, "Fast", nginx.Url("/small.ts"));
  PlayerEnvironment env;
  env.modules = &modules;
  env.modulesLoaded = true;
  MakeCore(false, env);

  core_->SwitchToChannel(1, Sender::kNone);  // no user delay: resolution starts at once
  ASSERT_TRUE(modules.WaitEntered());
  core_->SwitchToChannel(2, Sender::kNone);
  modules.Release();
  core_->WaitForPlayThreads();
  EXPECT_EQ(core_->PlaysStarted(), 1);
  EXPECT_EQ(core_->PlaysAbandoned(), 1);
  EXPECT_EQ(engine_->LastMrl(), nginx.Url("/small.ts"));
  EXPECT_TRUE(engine_->WaitForEvent(EngineEvent::kVideoOutput, 0, 20s)) << engine_->TakeLog();
}

// A thread already past its check (here: starting its preprocessor) when a newer switch
// begins does not call Play, and its preprocessor is told to stop.
TEST_F(PlayerCoreTest, OlderThreadPastItsCheckDoesNotPlay) {
  test::MediaServer nginx(media_.parent_path());
  ASSERT_TRUE(nginx.Running());
  AddChannel(1, "Routed", "hls:" + nginx.Url("/never.m3u8"));
  AddChannel(2, "Direct", nginx.Url("/small.ts"));
  std::mutex mutex;
  std::condition_variable wake;
  bool inStarter = false, release = false, stopped = false;
  PlayerEnvironment env;
  env.startPreprocessor = [&](const std::string&, TVLCPlugin*, int firstPort,
                              std::function<void(const std::string&)>, std::function<void()>,
                              std::function<void(const std::string&)>) {
    std::unique_lock lock(mutex);
    inStarter = true;
    wake.notify_all();
    wake.wait_for(lock, 20s, [&] { return release; });
    PreprocessorStart started;
    started.port = firstPort;
    started.stop = [&] {
      std::lock_guard guard(mutex);
      stopped = true;
    };
    return started;
  };
  MakeCore(false, env);
  core_->SwitchToChannel(1, Sender::kNone);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(wake.wait_for(lock, 10s, [&] { return inStarter; }));
  }
  core_->SwitchToChannel(2, Sender::kNone);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  wake.notify_all();
  core_->WaitForPlayThreads();
  EXPECT_EQ(core_->PlaysStarted(), 1);
  EXPECT_EQ(core_->PlaysAbandoned(), 1);
  EXPECT_EQ(engine_->LastMrl(), nginx.Url("/small.ts"));
  std::lock_guard lock(mutex);
  EXPECT_TRUE(stopped);
}

// The VOD fallback of the real preprocessor plays through the core: a finished playlist is
// handed to the engine, but one handed over after a newer switch began (its preprocessor
// already past its own stop check) never replaces the newer channel.
TEST_F(PlayerCoreTest, VodHandOverPlaysOnlyForTheNewestSwitch) {
  fs::path vod = HlsVodMedia();
  ASSERT_FALSE(vod.empty());
  ScratchDir www("player-vod");
  fs::copy(vod, www / "vod");
  fs::copy_file(media_, www / "small.ts");
  test::MediaServer nginx(www.path());
  ASSERT_TRUE(nginx.Running());
  const std::string first = nginx.Url("/vod/index.m3u8");
  const std::string second = nginx.Url("/vod/index.m3u8?again");
  AddChannel(1, "VOD", "hls:" + first);
  AddChannel(2, "VOD again", "hls:" + second);
  AddChannel(3, "Direct", nginx.Url("/small.ts"));
  // Shared with the preprocessors' threads, which may run a little past the test.
  struct Gate {
    std::mutex mutex;
    std::condition_variable wake;
    bool hold = false, held = false, release = false;
    std::vector<std::string> handedOver;
  };
  auto gate = std::make_shared<Gate>();
  PlayerEnvironment env;
  env.startPreprocessor = [gate](const std::string& mrl, TVLCPlugin* engine, int firstPort,
                                 std::function<void(const std::string&)> log, std::function<void()>,
                                 std::function<void(const std::string&)> handOver) {
    // The log is hidden between the fetcher's last stop check and the hand-over: holding it
    // there lets a newer switch come in between.
    auto hide = [gate] {
      std::unique_lock lock(gate->mutex);
      if (!gate->hold) return;
      gate->held = true;
      gate->wake.notify_all();
      gate->wake.wait_for(lock, 20s, [&] { return gate->release; });
    };
    auto counted = [gate, handOver](const std::string& address) {
      if (handOver) handOver(address);
      std::lock_guard lock(gate->mutex);
      gate->handedOver.push_back(address);
      gate->wake.notify_all();
    };
    return StartStreamPreprocessor(mrl, engine, firstPort, log, hide, counted);
  };
  auto handOvers = [gate] {
    std::lock_guard lock(gate->mutex);
    return gate->handedOver.size();
  };
  MakeCore(false, env);

  core_->SwitchToChannel(1, Sender::kNone);
  core_->WaitForPlayThreads();
  ASSERT_TRUE(WaitUntil([&] { return engine_->LastMrl() == first; }, 20s)) << engine_->TakeLog();
  EXPECT_EQ(handOvers(), 1u);
  EXPECT_EQ(core_->LastPlayedMrl(), first);
  EXPECT_TRUE(engine_->WaitForEvent(EngineEvent::kVideoOutput, 0, 20s)) << engine_->TakeLog();

  {
    std::lock_guard lock(gate->mutex);
    gate->hold = true;
  }
  core_->SwitchToChannel(2, Sender::kNone);
  {
    std::unique_lock lock(gate->mutex);
    ASSERT_TRUE(gate->wake.wait_for(lock, 20s, [&] { return gate->held; })) << engine_->TakeLog();
  }
  core_->SwitchToChannel(3, Sender::kNone);
  core_->WaitForPlayThreads();
  ASSERT_EQ(engine_->LastMrl(), nginx.Url("/small.ts"));
  {
    std::lock_guard lock(gate->mutex);
    gate->release = true;
  }
  gate->wake.notify_all();
  // The superseded preprocessor either hands its address back or (as it did when it called
  // the engine itself) makes the engine play it.
  EXPECT_TRUE(WaitUntil([&] { return handOvers() == 2 || engine_->LastMrl() == second; }, 20s));
  EXPECT_EQ(engine_->LastMrl(), nginx.Url("/small.ts")) << "the superseded hand-over played";
  EXPECT_EQ(core_->LastPlayedMrl(), nginx.Url("/small.ts"));
  EXPECT_EQ(core_->PlaysStarted(), 3);
}

// A switch that does not restart playback (a common setting changed) neither ends the
// preprocessor feeding the engine nor makes a start still in progress give up.
TEST_F(PlayerCoreTest, SwitchWithoutPlayKeepsStreamAndPendingStart) {
  test::MediaServer nginx(media_.parent_path());
  ASSERT_TRUE(nginx.Running());
  SlowModules modules;
  AddChannel(1, "Routed", "hls:" + nginx.Url("/never.m3u8"));
  AddChannel(2, "Slow", nginx.Url("/small.ts?slow"));
  std::atomic<int> stops{0};
  PlayerEnvironment env;
  env.modules = &modules;
  env.modulesLoaded = true;
  env.startPreprocessor = [&](const std::string&, TVLCPlugin*, int firstPort,
                              std::function<void(const std::string&)>, std::function<void()>,
                              std::function<void(const std::string&)>) {
    PreprocessorStart started;
    started.port = firstPort;
    started.stop = [&] { ++stops; };
    return started;
  };
  MakeCore(false, env);
  core_->SwitchToChannel(1, Sender::kNone);
  core_->WaitForPlayThreads();
  ASSERT_EQ(core_->PlaysStarted(), 1);
  ASSERT_TRUE(engine_->LastMrl().starts_with("tcp://127.0.0.1:")) << engine_->LastMrl();
  panel_.commonRatioOn = true;
  core_->CommonSettingChanged(CommonSetting::kAspect);
  EXPECT_EQ(stops, 0) << "the routed stream goes on";

  core_->SwitchToChannel(2, Sender::kNone);
  EXPECT_EQ(stops, 1) << "a real switch ends it";
  ASSERT_TRUE(modules.WaitEntered());
  core_->CommonSettingChanged(CommonSetting::kAspect);
  modules.Release();
  core_->WaitForPlayThreads();
  EXPECT_EQ(core_->PlaysStarted(), 2);
  EXPECT_EQ(core_->PlaysAbandoned(), 0);
  EXPECT_EQ(engine_->LastMrl(), nginx.Url("/small.ts?slow"));
}

// Stop while a start is still resolving: the channel does not begin playing afterwards.
TEST_F(PlayerCoreTest, StopCancelsAStartInProgress) {
  test::MediaServer nginx(media_.parent_path());
  ASSERT_TRUE(nginx.Running());
  SlowModules modules;
  AddChannel(1, "Slow", nginx.Url("/small.ts?slow"));
  PlayerEnvironment env;
  env.modules = &modules;
  env.modulesLoaded = true;
  MakeCore(false, env);
  core_->SwitchToChannel(1, Sender::kNone);
  ASSERT_TRUE(modules.WaitEntered());
  core_->StopButton();
  modules.Release();
  core_->WaitForPlayThreads();
  EXPECT_EQ(core_->PlaysStarted(), 0);
  EXPECT_EQ(engine_->LastMrl(), "");
  EXPECT_FALSE(core_->PlayerIsPlaying());
}

// Play pressed while a switch is still resolving, after a routed channel: the channel
// starts once, not once for the switch and once more for the play button.
TEST_F(PlayerCoreTest, PlayDuringAStartInProgressStartsOnce) {
  test::MediaServer nginx(media_.parent_path());
  ASSERT_TRUE(nginx.Running());
  SlowModules modules;
  AddChannel(1, "Routed", "hls:" + nginx.Url("/never.m3u8"));
  AddChannel(2, "Slow", nginx.Url("/small.ts?slow"));
  PlayerEnvironment env;
  env.modules = &modules;
  env.modulesLoaded = true;
  env.startPreprocessor = [&](const std::string&, TVLCPlugin*, int firstPort,
                              std::function<void(const std::string&)>, std::function<void()>,
                              std::function<void(const std::string&)>) {
    PreprocessorStart started;
    started.port = firstPort;
    started.stop = [] {};
    return started;
  };
  MakeCore(false, env);
  core_->SwitchToChannel(1, Sender::kNone);
  core_->WaitForPlayThreads();
  ASSERT_EQ(core_->PlaysStarted(), 1);
  core_->SwitchToChannel(2, Sender::kNone);
  ASSERT_TRUE(modules.WaitEntered());
  core_->PlayButton();
  modules.Release();
  core_->WaitForPlayThreads();
  EXPECT_EQ(core_->PlaysStarted(), 2);
  EXPECT_EQ(core_->PlaysAbandoned(), 1);
  EXPECT_EQ(engine_->LastMrl(), nginx.Url("/small.ts?slow"));
}

// Destroying the core asks the preprocessor that feeds the engine to end.
TEST_F(PlayerCoreTest, DestroyingTheCoreEndsItsPreprocessors) {
  AddChannel(1, "Routed", "hls:http://127.0.0.1:9/never.m3u8");
  auto stops = std::make_shared<std::atomic<int>>(0);
  PlayerEnvironment env;
  env.startPreprocessor = [stops](const std::string&, TVLCPlugin*, int firstPort,
                                  std::function<void(const std::string&)>, std::function<void()>,
                                  std::function<void(const std::string&)>) {
    PreprocessorStart started;
    started.port = firstPort;
    started.stop = [stops] { ++*stops; };
    return started;
  };
  MakeCore(false, env);
  core_->SwitchToChannel(1, Sender::kNone);
  core_->WaitForPlayThreads();
  ASSERT_EQ(core_->PlaysStarted(), 1);
  EXPECT_EQ(*stops, 0);
  core_.reset();
  EXPECT_EQ(*stops, 1);
}

// A user interface that counts the preprocessor's diagnostic lines into a counter that
// outlives it, so that a test can free it as the player frees its windows.
struct LineCountingUi : NullUserInterface {
  explicit LineCountingUi(std::shared_ptr<std::atomic<int>> counter) : lines(std::move(counter)) {}
  void ShowDiagnosticLine(std::string_view) override { ++*lines; }
  std::shared_ptr<std::atomic<int>> lines;
};

// Destroying the core while a preprocessor's fetcher waits on a slow server ends that
// preprocessor before the destructor returns (well within its bound): once the core and the
// user interface are gone, no line of the preprocessor arrives any more.
TEST_F(PlayerCoreTest, DestroyingTheCoreWaitsForItsRunningPreprocessor) {
  std::atomic<int> requests{0};
  test::ScriptedHttpServer slow([&](test::ScriptedHttpServer& server, int, const std::string&) {
    ++requests;
    server.Sleep(20s);  // the playlist does not come while the core lives
  });
  AddChannel(1, "Slow", "hls:" + slow.Url("/live.m3u8"));
  panel_.preprocessorShowLog = true;
  engine_ = std::make_unique<TVLCPlugin>(0, kHeadless, (dir_ / "main.ini").string());
  ASSERT_TRUE(engine_->Usable()) << engine_->CreateError();
  auto lines = std::make_shared<std::atomic<int>>(0);
  auto ui = std::make_unique<LineCountingUi>(lines);
  PlayerEnvironment env;
  env.ui = ui.get();
  env.tempFolder = (dir_ / "tmp").string();
  auto core = std::make_unique<PlayerCore>(list_, panel_, *engine_, nullptr, std::move(env));
  core->SwitchToChannel(1, Sender::kNone);
  core->WaitForPlayThreads();
  ASSERT_TRUE(WaitUntil([&] { return requests >= 1; }, 10s)) << "the fetcher never asked";
  ASSERT_GE(StreamPreprocessor::LiveCount(), 1);
  ASSERT_GT(*lines, 0);

  auto started = std::chrono::steady_clock::now();
  core.reset();
  ui.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, PlayerCore::kPreprocessorStopWait);
  const int atDestruction = *lines;
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(*lines, atDestruction) << "preprocessor lines arrived after the core was destroyed";
  EXPECT_TRUE(WaitUntil([] { return StreamPreprocessor::LiveCount() == 0; }, 1s));
}

// A module host that answers "getmrl" with nothing to play for addresses naming "nothing".
class NothingModules : public ModuleHost {
 public:
  std::string CallModules(const std::string& action, const std::string& address, const std::string&,
                          int* outIndex, bool, bool) override {
    if (outIndex) *outIndex = -1;
    return action == "getmrl" && address.find("nothing") != std::string::npos ? "?" : "";
  }
  std::string EvaluateScript(const std::string&, bool) override { return {}; }
  void SetPlaylistScript(const std::string&) override {}
};

// A loopback port with nobody listening on it.
int ClosedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// A channel that fails to open says why on the on-screen display: the engine could not open
// the address, the preprocessor could not fetch the playlist, or the resolution gave nothing
// to play; a channel that plays shows no such message.
TEST_F(PlayerCoreTest, OpenFailuresAreShownWithTheirReason) {
  test::ScriptedHttpServer missing([](test::ScriptedHttpServer&, int fd, const std::string&) {
    test::ScriptedHttpServer::Send(
        fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  });
  test::MediaServer nginx(media_.parent_path());
  ASSERT_TRUE(nginx.Running());
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x.ts";
  AddChannel(1, "Refused", refused);
  AddChannel(2, "Missing HLS", "hls:" + missing.Url("/gone.m3u8"));
  AddChannel(3, "Nothing", "http://127.0.0.1:9/nothing.ts");
  AddChannel(4, "Plays", nginx.Url("/" + media_.filename().string()));
  NothingModules modules;
  PlayerEnvironment env;
  env.modules = &modules;
  env.modulesLoaded = true;
  MakeCore(false, env);

  struct Case {
    int index;
    std::string message;
  };
  const Case cases[] = {
      {1, "Канал не открывается: ошибка воспроизведения"},
      {2, "Канал не открывается: поток не удалось загрузить"},
      {3, "Канал не открывается: адрес не получен"},
  };
  auto shown = [&](const std::string& text) {
    std::vector<std::string> messages = ui_.OsdMessages();
    return std::count(messages.begin(), messages.end(), text);
  };
  for (const Case& c : cases) {
    core_->SwitchToChannel(c.index, Sender::kNone);
    core_->WaitForPlayThreads();
    EXPECT_TRUE(WaitUntil([&] { return shown(c.message) == 1; }, 30s))
        << "channel " << c.index << ": " << testing::PrintToString(ui_.OsdMessages());
  }
  const std::size_t before = ui_.OsdMessages().size();
  ASSERT_TRUE(SwitchAndWaitForPicture(4));
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(ui_.OsdMessages().size(), before) << testing::PrintToString(ui_.OsdMessages());
}

// A module host whose "getmrl" blocks until released (a module doing network work), answering
// with a playable address.
class BlockingMrlModules : public ModuleHost {
 public:
  explicit BlockingMrlModules(std::string answer) : answer_(std::move(answer)) {}
  std::string CallModules(const std::string& action, const std::string&, const std::string&,
                          int* outIndex, bool, bool) override {
    if (outIndex) *outIndex = 0;
    if (action != "getmrl") return {};
    std::unique_lock lock(mutex_);
    ++calls_;
    wake_.notify_all();
    wake_.wait(lock, [&] { return released_; });
    return answer_;
  }
  std::string EvaluateScript(const std::string&, bool) override { return {}; }
  void SetPlaylistScript(const std::string&) override {}
  bool WaitCalls(int count) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, 10s, [&] { return calls_ >= count; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    wake_.notify_all();
  }

 private:
  std::string answer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  int calls_ = 0;
  bool released_ = false;
};

// The record button on a channel that the modules resolve does not wait for them on the
// user-interface thread: the press returns while the module blocks, and the recording starts
// in the completion, on the user-interface thread, once the address is known.
TEST_F(PlayerCoreTest, RecordButtonResolvesThroughTheModulesOffTheUserInterfaceThread) {
  BlockingMrlModules modules("udp://@239.1.2.3:1234");  // multicast: a recorder process
  AddChannel(1, "Module channel", "http://provider.test/channel-1");
  PlayerEnvironment env;
  env.modules = &modules;
  env.modulesLoaded = true;
  MakeCore(false, env);
  list_.CurrentIndex = 1;

  auto started = std::chrono::steady_clock::now();
  core_->ToggleRecording(Sender::kMainWindow);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 200ms) << "the press waited";
  ASSERT_TRUE(modules.WaitCalls(1));
  EXPECT_FALSE(core_->State().foregroundRecording);
  EXPECT_TRUE(Started().empty());

  modules.Release();
  core_->WaitForModuleJobs();
  EXPECT_FALSE(core_->State().foregroundRecording) << "the completion ran off the posted work";
  ui_.RunPosted();  // the user-interface thread takes the completion
  EXPECT_TRUE(core_->State().foregroundRecording);
  ASSERT_EQ(Started().size(), 1u);
  EXPECT_NE(Started()[0].find("udp://@239.1.2.3:1234"), std::string::npos) << Started()[0];
  // The play thread of the recording start asks the modules too: the core goes before them.
  core_->WaitForPlayThreads();
  core_.reset();
}

// A channel's crop, aspect, deinterlace and picture values become the recorded engine
// options, reach the running picture, and are stored back in the channel's settings text.
TEST_F(PlayerCoreTest, ChannelSettingsBecomeEngineOptions) {
  // contrast 150, brightness 80, hue 10, saturation 120, gamma 100, deinterlace 4 (Linear),
  // aspect 16:9, crop on with 7 and 10, audio track 0.
  const std::string settings = "|1|150|80|10|120|100|4|16:9|1|||7|10|0|guide-id|2|0|0||";
  AddChannel(1, "Picture", media_.string(), settings);
  AddChannel(2, "Plain", media_.string());
  list_[0].Settings = "|1|100|100|0|100|100|0|4:3|0|||||0||0|0|0||";
  MakeCore();
  core_->SwitchToChannel(1, Sender::kMainWindow);
  EXPECT_EQ(panel_.contrast, 150);
  EXPECT_EQ(panel_.cropX, "7");
  EXPECT_EQ(panel_.guideShift, 2);
  EXPECT_EQ(engine_->GetOption("crop"), "8+8+8+8");
  EXPECT_EQ(engine_->GetOption("aspect-ratio"), "16:9");
  EXPECT_EQ(engine_->GetOption("deinterlace"), "1");
  EXPECT_EQ(engine_->GetOption("deinterlace-mode"), "linear");
  EXPECT_EQ(engine_->GetOption("contrast"), "1.5");
  EXPECT_EQ(engine_->GetOption("brightness"), "0.8");
  EXPECT_EQ(engine_->GetOption("hue"), "10");
  EXPECT_EQ(engine_->GetOption("saturation"), "1.2");
  EXPECT_EQ(engine_->GetOption("gamma"), "1");
  EXPECT_EQ(engine_->GetOption("video-filter"), "adjust");
  EXPECT_EQ(engine_->GetOption("vout"), "dummy") << "the extra engine arguments name it";
  EXPECT_EQ(list_[1].Settings, settings) << "the panel's values are stored back unchanged";

  core_->WaitForPlayThreads();
  ASSERT_TRUE(engine_->WaitForEvent(EngineEvent::kVideoOutput, 0, 20s)) << engine_->TakeLog();
  EXPECT_EQ(engine_->AppliedCrop(), "8+8+8+8");
  EXPECT_EQ(engine_->AppliedAspectRatio(), "16:9");
  core_->PostStartCheck();  // non-neutral picture values are applied to the running picture
  EXPECT_NEAR(engine_->AppliedAdjust(1), 1.5, 1e-5);
  EXPECT_NEAR(engine_->AppliedAdjust(2), 0.8, 1e-5);
  EXPECT_NEAR(engine_->AppliedAdjust(4), 1.2, 1e-5);

  // The panel's crop checkbox acts on the running picture at once.
  panel_.cropX = "16";
  panel_.cropY = "0";
  core_->ApplySettings(Sender::kCropCheckbox);
  EXPECT_EQ(engine_->AppliedCrop(), "16+0+16+0");
  EXPECT_EQ(GetField(list_[1].Settings, '|', 12), "16");

  // A channel without settings shows entry 0's.
  core_->SwitchToChannel(2, Sender::kMainWindow);
  EXPECT_EQ(panel_.aspect, "4:3");
  EXPECT_FALSE(panel_.crop);
  EXPECT_EQ(engine_->GetOption("crop"), "auto");
  EXPECT_EQ(engine_->GetOption("aspect-ratio"), "4:3");
  EXPECT_EQ(engine_->GetOption("deinterlace"), "");
  EXPECT_EQ(engine_->GetOption("video-filter"), "");
}

// Common settings for all channels replace the channel's own values while their checkbox
// is on, and the checkbox handler reloads the panel without restarting playback.
TEST_F(PlayerCoreTest, CommonSettingsOverrideOwnValues) {
  AddChannel(1, "Own", media_.string(), "|1|100|100|0|100|100|2|4:3|0|||||0||0|0|0||");
  MakeCore();
  core_->SwitchToChannel(1, Sender::kNone);
  core_->WaitForPlayThreads();
  EXPECT_EQ(engine_->GetOption("aspect-ratio"), "4:3");
  int plays = core_->PlaysStarted();
  panel_.commonRatioOn = true;
  panel_.commonRatio = "16:9";
  core_->CommonSettingChanged(CommonSetting::kAspect);
  EXPECT_EQ(panel_.aspect, "16:9");
  EXPECT_EQ(engine_->GetOption("aspect-ratio"), "16:9");
  EXPECT_EQ(GetField(list_[1].Settings, '|', 8), "4:3") << "the own value stays stored";
  core_->WaitForPlayThreads();
  EXPECT_EQ(core_->PlaysStarted(), plays) << "no restart";
}

// The user's engine variables and the global options are recorded; the audio device list
// starts with "Auto" followed by the engine's devices.
TEST_F(PlayerCoreTest, GlobalsEngineVariablesAndAudioDevices) {
  AddChannel(1, "One", media_.string());
  std::string agent;
  PlayerEnvironment env;
  env.setHttpAgent = [&](const std::string& value) { agent = value; };
  MakeCore(false, env);
  panel_.cache = "1500";
  core_->ApplyGlobals(Sender::kNone);
  EXPECT_EQ(engine_->GetOption("network-caching"), "1500");
  EXPECT_EQ(engine_->GetOption("udp-caching"), "1500");
  EXPECT_EQ(engine_->GetOption("http-reconnect"), "1");
  EXPECT_EQ(engine_->GetOption("snapshot-path"), panel_.recordingFolder + "/");
  core_->ApplyEngineVariables("network-caching=3000,http-user-agent=Box/1.0,,x=1");
  EXPECT_EQ(engine_->GetOption("network-caching"), "3000");
  EXPECT_EQ(engine_->GetOption("x"), "");
  EXPECT_EQ(agent, "Box/1.0");
  std::vector<std::string> devices = core_->FillAudioDevices();
  ASSERT_FALSE(devices.empty());
  EXPECT_EQ(devices[0], "Auto");
  EXPECT_EQ(devices.size(), engine_->AudioOutputDevices().size() + 1);
}

// An ALSA output lists its devices, and choosing the n-th of the list reaches the engine.
TEST_F(PlayerCoreTest, AudioOutputDevicesOfAnAlsaOutput) {
  TVLCPlugin engine(0, "vout=dummy,aout=alsa,quiet,no-disable-screensaver",
                    (dir_ / "alsa.ini").string());
  ASSERT_TRUE(engine.Usable()) << engine.CreateError();
  std::vector<std::string> devices = engine.AudioOutputDevices();
  EXPECT_FALSE(devices.empty()) << "ALSA always offers its default and null devices";
  for (const std::string& device : devices) EXPECT_FALSE(device.empty());
}

// A foreground recording of an HTTP channel restarts the stream with the duplicate chain,
// writes a TS file named after the channel that plays back, refuses other switches while it
// runs, and ends with the next press of the button.
TEST_F(PlayerCoreTest, ForegroundRecordingWritesPlayableTs) {
  test::MediaServer nginx(media_.parent_path());
  ASSERT_TRUE(nginx.Running());
  AddChannel(1, "News/24: HD?", nginx.Url("/small.ts"));
  AddChannel(2, "Other", nginx.Url("/small.ts"));
  panel_.container = 2;  // TS
  MakeCore();
  ASSERT_TRUE(SwitchAndWaitForPicture(1));
  int plays = core_->PlaysStarted();

  core_->ToggleRecording(Sender::kRecordButton);
  ASSERT_TRUE(core_->State().foregroundRecording);
  std::string file = core_->State().recordingFile;
  EXPECT_EQ(fs::path(file).parent_path(), dir_ / "rec");
  EXPECT_TRUE(fs::path(file).filename().string().starts_with("News_24_ HD_-")) << file;
  EXPECT_TRUE(file.ends_with(".ts")) << file;
  EXPECT_EQ(engine_->GetOption("sout"),
            "#duplicate{dst=display,dst=std{access=file,mux=ts,dst=\"" + file + "\"}}");
  core_->WaitForPlayThreads();
  EXPECT_EQ(core_->PlaysStarted(), plays + 1) << "the stream restarts with the chain";
  EXPECT_TRUE(Started().empty()) << "no recorder process for an in-process recording";

  core_->SwitchToChannel(2, Sender::kMainWindow);
  EXPECT_EQ(list_.CurrentIndex, 1) << "switching is refused while recording";

  ASSERT_TRUE(WaitUntil([&] { return FileSize(file) > 50000; }, 20s)) << engine_->TakeLog();
  core_->ToggleRecording(Sender::kRecordButton);
  EXPECT_FALSE(core_->State().foregroundRecording);
  core_->WaitForPlayThreads();
  EXPECT_EQ(engine_->GetOption("sout"), "") << "the channel plays on without the chain";

  TVLCPlugin player(0, kHeadless, (dir_ / "check.ini").string());
  player.Play(file);
  EXPECT_TRUE(player.WaitForEvent(EngineEvent::kVideoOutput, 0, 20s)) << player.TakeLog();
}

// The DUMP container and multicast sources record in a background recorder named "fbgrec"
// started with the foreground fields; the main engine keeps playing undisturbed.
TEST_F(PlayerCoreTest, DumpRecordingRunsInARecorderProcess) {
  AddChannel(1, "Dump", media_.string());
  panel_.container = 1;  // DUMP
  panel_.multicastInterface = "10.0.0.1:4022";
  MakeCore();
  ASSERT_TRUE(SwitchAndWaitForPicture(1));
  int plays = core_->PlaysStarted();
  core_->ToggleRecording(Sender::kRecordButton);
  core_->WaitForPlayThreads();
  ASSERT_EQ(Started().size(), 1u);
  std::string file = core_->State().recordingFile;
  EXPECT_TRUE(file.ends_with(".dump.ts")) << file;
  EXPECT_EQ(Started()[0], "/bgrec \"|" + media_.string() + "|dump|" + file +
                              "|0|fbgrec|0.0.0.0|0|-1|" + kHeadless + "|\"");
  EXPECT_EQ(core_->PlaysStarted(), plays);
  EXPECT_TRUE(core_->PlayerIsPlaying());
  core_->ToggleRecording(Sender::kRecordButton);
  EXPECT_FALSE(core_->State().foregroundRecording);
  EXPECT_TRUE(core_->PlayerIsPlaying());
  std::lock_guard lock(startedMutex_);
  EXPECT_EQ(closed_.back(), kForegroundRecorderName);
}

// Background recordings start the recorder with the background fields: duration, no-file
// "0", prefixes, the audio language or the channel's track, and the end action.
TEST_F(PlayerCoreTest, BackgroundRecorderCommandLines) {
  AddChannel(1, "Sport: Live", "http://127.0.0.1:9/a.ts",
             "|1|100|100|0|100|100|0|None|0|||||0||0|2|0||");
  AddChannel(2, "Film", "udp://@239.1.2.3:1234");
  panel_.container = 2;
  panel_.multicastInterface = "192.168.1.5";
  MakeCore();
  ASSERT_TRUE(core_->StartBackgroundRecording(1, 30, false, -1, ""));
  ASSERT_TRUE(core_->StartBackgroundRecording(2, 0, true, 3, "Show"));
  panel_.audioLanguage = "ru";
  ASSERT_TRUE(core_->StartBackgroundRecording(2, 90, false, -1, "/abs/dir/"));
  std::vector<std::string> started = Started();
  ASSERT_EQ(started.size(), 3u);
  std::string folder = panel_.recordingFolder + "/";
  const std::string first = "/bgrec \"|http://127.0.0.1:9/a.ts|ts|" + folder + "Sport_ Live-";
  EXPECT_TRUE(started[0].starts_with(first)) << started[0];
  EXPECT_TRUE(
      started[0].ends_with(".ts|30|Sport: Live|192.168.1.5|2|-1|" + std::string(kHeadless) + "|\""))
      << started[0];
  EXPECT_EQ(started[1], "/bgrec \"|udp://@239.1.2.3:1234|ts|0|0|Film|192.168.1.5|0|3|" +
                            std::string(kHeadless) + "|\"");
  EXPECT_TRUE(started[2].starts_with("/bgrec \"|udp://@239.1.2.3:1234|ts|/abs/dir/Film-"))
      << started[2];
  EXPECT_TRUE(started[2].find("|90|Film|192.168.1.5|ru|-1|") != std::string::npos) << started[2];
  // One hint on screen per recording with a file.
  EXPECT_EQ(ui_.OsdMessages().size(), 2u);
}

// A snapshot of the playing channel is a PNG file named after the channel in the recording
// folder.
TEST_F(PlayerCoreTest, SnapshotWritesPng) {
  AddChannel(1, "Shot", media_.string());
  MakeCore();
  engine_->SetOption("input-repeat", "5");
  ASSERT_TRUE(SwitchAndWaitForPicture(1));
  std::this_thread::sleep_for(300ms);
  std::string path = core_->TakeSnapshot();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(path.ends_with(".png"));
  EXPECT_TRUE(fs::path(path).filename().string().starts_with("Shot-")) << path;
  ASSERT_TRUE(engine_->WaitForEvent(EngineEvent::kSnapshotTaken, 0, 10s)) << engine_->TakeLog();
  std::string bytes = test::ReadFile(path);
  ASSERT_GT(bytes.size(), 1000u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
}

// The rewind mode records the stream into "rewind.tmp" with the second engine and then
// plays that file on the main engine; stopping deletes it, and play starts it over.
TEST_F(PlayerCoreTest, RewindModeRecordsAndPlaysTheRewindFile) {
  test::MediaServer nginx(media_.parent_path());
  ASSERT_TRUE(nginx.Running());
  AddChannel(1, "Live", nginx.Url("/small.ts"));
  MakeCore(true);
  core_->SwitchToChannel(1, Sender::kMainWindow);
  core_->WaitForPlayThreads();
  fs::path rewind = core_->RewindFile();
  EXPECT_EQ(rewind, dir_ / "tmp" / "rewind.tmp");
  EXPECT_GT(FileSize(rewind), 102399u);
  EXPECT_EQ(delay_->LastMrl(), nginx.Url("/small.ts"));
  EXPECT_EQ(engine_->LastMrl(), rewind.string());
  // The live start showed the first picture, the rewind file the second.
  EXPECT_TRUE(engine_->WaitForEvent(EngineEvent::kVideoOutput, 1, 20s)) << engine_->TakeLog();
  EXPECT_TRUE(core_->PlayerIsPlaying());
  core_->PlayerStop();
  EXPECT_FALSE(fs::exists(rewind));

  // Play after stop starts the rewind mode over (the old file is gone).
  std::uint64_t pictures = engine_->EventCount(EngineEvent::kVideoOutput);
  core_->PlayButton();
  core_->WaitForPlayThreads();
  EXPECT_GT(FileSize(rewind), 102399u);
  EXPECT_EQ(engine_->LastMrl(), rewind.string());
  EXPECT_TRUE(engine_->WaitForEvent(EngineEvent::kVideoOutput, pictures + 1, 20s))
      << engine_->TakeLog();
  EXPECT_TRUE(core_->PlayerIsPlaying());
}

// In the rewind mode the record button's restart is already the recording one: the main
// engine plays the rewind file with the recording chain and does not first open the stream
// live (which would record it twice).
TEST_F(PlayerCoreTest, RewindModeRecordingDoesNotPlayLiveFirst) {
  test::MediaServer nginx(media_.parent_path());
  ASSERT_TRUE(nginx.Running());
  AddChannel(1, "Live", nginx.Url("/small.ts"));
  panel_.container = 2;  // TS
  // Every Play of a web address asks for its proxy: this counts the engines opening the stream.
  auto webPlays = std::make_shared<std::atomic<int>>(0);
  PlayerEnvironment env;
  env.proxyForUrl = [webPlays](const std::string&) {
    ++*webPlays;
    return std::string();
  };
  MakeCore(true, env);
  core_->SwitchToChannel(1, Sender::kNone);
  core_->WaitForPlayThreads();
  ASSERT_EQ(*webPlays, 2) << "the recorder engine and the live picture";
  ASSERT_EQ(engine_->LastMrl(), core_->RewindFile());

  *webPlays = 0;
  core_->ToggleRecording(Sender::kRecordButton);
  core_->WaitForPlayThreads();
  ASSERT_TRUE(core_->State().foregroundRecording);
  const std::string file = core_->State().recordingFile;
  EXPECT_EQ(*webPlays, 1) << "only the recorder engine opened the stream";
  EXPECT_EQ(delay_->LastMrl(), nginx.Url("/small.ts"));
  EXPECT_EQ(engine_->LastMrl(), core_->RewindFile());
  EXPECT_EQ(engine_->GetOption("sout"),
            "#duplicate{dst=display,dst=std{access=file,mux=ts,dst=\"" + file + "\"}}");
  EXPECT_TRUE(WaitUntil([&] { return FileSize(file) > 10000; }, 20s)) << engine_->TakeLog();
}

// A stream that never fills the rewind file keeps playing live once the bounded wait ends.
TEST_F(PlayerCoreTest, RewindWaitIsBounded) {
  std::string silent = "udp://@127.0.0.1:" + std::to_string(test::FreeUdpPort());
  AddChannel(1, "Silent", silent);
  PlayerEnvironment env;
  env.rewindExtraWaitMs = 500;
  MakeCore(true, env);
  auto begin = std::chrono::steady_clock::now();
  core_->SwitchToChannel(1, Sender::kNone);
  core_->WaitForPlayThreads();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
  EXPECT_EQ(engine_->LastMrl(), silent) << "live, not the rewind file";
  EXPECT_LE(FileSize(core_->RewindFile()), 102399u);
}

// Stop while the rewind mode waits for its file ends the wait at once; nothing plays on.
TEST_F(PlayerCoreTest, StopEndsTheRewindWait) {
  std::string silent = "udp://@127.0.0.1:" + std::to_string(test::FreeUdpPort());
  AddChannel(1, "Silent", silent);
  PlayerEnvironment env;
  env.rewindExtraWaitMs = 60000;
  MakeCore(true, env);
  core_->SwitchToChannel(1, Sender::kNone);
  ASSERT_TRUE(WaitUntil([&] { return core_->PlaysStarted() == 1; }, 10s));
  std::this_thread::sleep_for(300ms);
  auto stopped = std::chrono::steady_clock::now();
  core_->PlayerStop();
  core_->WaitForPlayThreads();
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 5s) << "the wait ended with the stop";
  EXPECT_EQ(engine_->LastMrl(), silent) << "the rewind file was never played";
  EXPECT_FALSE(core_->PlayerIsPlaying());
}

// The player facade and the buttons: play with nothing chosen runs the next-channel
// command, pause toggles, the volume reaches the engine, stop stops.
TEST_F(PlayerCoreTest, FacadeAndButtons) {
  AddChannel(1, "One", media_.string());
  MakeCore();
  core_->PlayButton();
  EXPECT_EQ(engine_->LastMrl(), "") << "nothing chosen: the next-channel command instead";
  EXPECT_EQ(ui_.MenuCommands(), std::vector<int>{46});
  engine_->SetOption("input-repeat", "5");
  ASSERT_TRUE(SwitchAndWaitForPicture(1));
  EXPECT_GE(core_->PlayerLength(), 4);
  core_->PlayerSetVolume(50);
  EXPECT_EQ(engine_->Volume(), 100);
  core_->PauseButton();
  EXPECT_TRUE(WaitUntil([&] { return engine_->GetState() == kStatePaused; }, 5s));
  core_->PlayButton();
  EXPECT_TRUE(WaitUntil([&] { return engine_->GetState() == kStatePlaying; }, 5s));
  core_->PlayerToggleMute(-1);
  EXPECT_TRUE(engine_->Muted());
  core_->StopButton();
  EXPECT_TRUE(WaitUntil([&] { return engine_->GetState() == kStateStopped; }, 5s));
  core_->PlayButton();  // plays the last address again
  EXPECT_TRUE(WaitUntil([&] { return core_->PlayerIsPlaying(); }, 5s));
}

// The guide window's archive address with a tab: the panel shows the channel, the engine gets
// the part before the tab, and no recording starts for it.
TEST_F(PlayerCoreTest, GuideArchiveAddressWithTab) {
  AddChannel(1, "Archive", "udp://@239.1.1.1:1234");
  MakeCore();
  std::string archive = media_.string() + "\tprogramme 21:00";
  ASSERT_TRUE([&] {
    std::uint64_t before = engine_->EventCount(EngineEvent::kVideoOutput);
    core_->SwitchToChannel(1, Sender::kGuideWindow, archive);
    core_->WaitForPlayThreads();
    return engine_->WaitForEvent(EngineEvent::kVideoOutput, before, 20s);
  }()) << engine_->TakeLog();
  EXPECT_EQ(core_->State().currentMrl, archive);
  EXPECT_TRUE(core_->State().mrlHasExtra);
  EXPECT_EQ(panel_.address, "udp://@239.1.1.1:1234");
  EXPECT_EQ(engine_->LastMrl(), media_.string());
  core_->ToggleRecording(Sender::kRecordButton);
  EXPECT_FALSE(core_->State().foregroundRecording);
  EXPECT_TRUE(Started().empty());
}

// Started with "/tray": the first switch during start-up fills the panel and records the
// options but plays nothing.
TEST_F(PlayerCoreTest, TrayStartUpSwitchDoesNotPlay) {
  AddChannel(1, "Tray", media_.string(), "|1|120|100|0|100|100|0|None|0|||||0||0|0|0||");
  PlayerEnvironment env;
  env.startedInTray = true;
  MakeCore(false, env);
  core_->State().startingUp = true;
  core_->SwitchToChannel(1, Sender::kMainWindow);
  core_->WaitForPlayThreads();
  EXPECT_EQ(list_.CurrentIndex, 1);
  EXPECT_EQ(panel_.contrast, 120);
  EXPECT_EQ(engine_->GetOption("contrast"), "1.2");
  EXPECT_EQ(core_->PlaysStarted(), 0);
  EXPECT_EQ(engine_->LastMrl(), "");
}

// A manifest without an address plays nothing: the switcher's address becomes "?" and the
// user is told that the recording was not found.
TEST_F(PlayerCoreTest, ManifestWithoutAddressPlaysNothing) {
  AddChannel(1, "Portal", "manifest:http://127.0.0.1:9/rec?id=1");
  PlayerEnvironment env;
  env.fetchManifest = [](const std::string&) { return std::string("<manifest/>"); };
  MakeCore(false, env);
  core_->SwitchToChannel(1, Sender::kNone);
  core_->WaitForPlayThreads();
  ui_.RunPosted();
  EXPECT_EQ(core_->State().currentMrl, "?");
  EXPECT_EQ(engine_->LastMrl(), "?");
  std::vector<std::string> messages = ui_.OsdMessages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "Запись не найдена");
}

// Work that a play thread posted to the user interface does nothing once its core is gone,
// even when a new core has taken the old one's place.
TEST_F(PlayerCoreTest, PostedWorkOutlivingTheCoreDoesNothing) {
  AddChannel(1, "Portal", "manifest:http://127.0.0.1:9/rec?id=1");
  AddChannel(2, "File", media_.string());
  engine_ = std::make_unique<TVLCPlugin>(0, kHeadless, (dir_ / "main.ini").string());
  PlayerEnvironment env;
  env.ui = &ui_;
  env.tempFolder = (dir_ / "tmp").string();
  env.fetchManifest = [](const std::string&) { return std::string("<manifest/>"); };
  std::optional<PlayerCore> core;
  core.emplace(list_, panel_, *engine_, nullptr, env);
  core->SwitchToChannel(1, Sender::kNone);  // posts "forget the address" for later
  core->WaitForPlayThreads();
  core.reset();
  core.emplace(list_, panel_, *engine_, nullptr, env);
  core->SwitchToChannel(2, Sender::kNone);
  core->WaitForPlayThreads();
  ui_.RunPosted();
  EXPECT_EQ(core->State().currentMrl, media_.string());
  core.reset();
}

// "Apply now": a deinterlace change acts on the running picture at once; any other change
// restarts playback and the post-start check.
TEST_F(PlayerCoreTest, ApplySettingsNowRestartsPlayback) {
  AddChannel(1, "Now", media_.string());
  MakeCore();
  engine_->SetOption("input-repeat", "5");
  ASSERT_TRUE(SwitchAndWaitForPicture(1));
  std::uint64_t opened = engine_->EventCount(EngineEvent::kOpening);
  panel_.deinterlace = 7;  // Yadif
  core_->ApplySettingsNow(Sender::kDeinterlaceList);
  EXPECT_EQ(engine_->GetOption("deinterlace-mode"), "yadif");
  EXPECT_EQ(engine_->EventCount(EngineEvent::kOpening), opened) << "no restart";
  core_->State().postStartCheckEnabled = false;
  panel_.openGl = true;
  core_->ApplySettingsNow(Sender::kNone);
  EXPECT_EQ(engine_->GetOption("vout"), "dummy") << "the engine arguments still name it";
  EXPECT_TRUE(engine_->WaitForEvent(EngineEvent::kOpening, opened, 10s)) << "restarted";
  EXPECT_TRUE(core_->State().postStartCheckEnabled);
  EXPECT_TRUE(WaitUntil([&] { return core_->PlayerIsPlaying(); }, 10s));
}

// Multicast on the loopback interface (a host route set up by the test): the channel plays,
// the program's own membership joins the group next to the engine on the chosen interface,
// and stopping leaves it.
TEST_F(PlayerCoreTest, MulticastChannelOnLoopback) {
  ASSERT_EQ(geteuid(), 0u) << "the multicast test adds a route and needs root";
  ASSERT_TRUE(test::RequireProgram("ip", "iproute2"));
  unsigned salt = static_cast<unsigned>(getpid()) % 250 + 1;
  std::string group = "239.255.77." + std::to_string(salt);
  test::ProcessResult added = test::RunProcess({"ip", "route", "add", group + "/32", "dev", "lo"});
  bool ownRoute = added.exitCode == 0;
  ASSERT_TRUE(ownRoute || added.err.find("File exists") != std::string::npos) << added.err;
  struct RouteGuard {
    std::string route;
    bool own;
    ~RouteGuard() {
      if (own) test::RunProcess({"ip", "route", "del", route, "dev", "lo"});
    }
  } guard{group + "/32", ownRoute};

  int port = test::FreeUdpPort();
  test::UdpStreamer sender(media_.string(), group, port);
  ASSERT_TRUE(sender.Running());
  std::string mrl = "udp://@" + group + ":" + std::to_string(port);
  AddChannel(1, "Multicast", mrl);
  panel_.multicastInterface = "127.0.0.1";
  MakeCore();
  ASSERT_TRUE(SwitchAndWaitForPicture(1));
  EXPECT_EQ(engine_->GetOption("miface"), "lo");
  EXPECT_EQ(engine_->GetOption("miface-addr"), "127.0.0.1");
  EXPECT_GE(test::MulticastUsers("lo", group), 2) << "the engine and the program's own socket";
  core_->PlayerStop();
  EXPECT_TRUE(WaitUntil([&] { return test::MulticastUsers("lo", group) == 0; }, 5s));
}

}  // namespace
}  // namespace kvelo
