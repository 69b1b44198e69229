// Engine binding tests against the real libvlc of this machine. Media is made by ffmpeg at
// test time and served by nginx on loopback.
#include "playback/vlc_plugin.h"

#include <fenv.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <latch>
#include <thread>

#include "support/engine_test_support.h"
#include "support/media_server.h"
#include "support/test_media.h"
#include "support/test_support.h"
#include "support/xvfb_display.h"

namespace kvelo {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ScratchDir;

using test::EnsureRuntimeDir;
using test::FileSize;
using test::WaitUntil;

constexpr auto& kHeadless = test::kHeadlessEngineArguments;

// The engine volume and generation rules, per engine generation.
TEST(EngineRules, VolumeMappingPerGeneration) {
  struct Case {
    int generation, volume, expected;
  } cases[] = {{11, 25, 25}, {12, 200, 200}, {12, 25, 71},   {21, 200, 155}, {21, 25, 78},
               {30, 25, 78}, {30, 0, 0},     {30, 100, 123}, {30, 250, 155}};
  for (const Case& c : cases)
    EXPECT_EQ(EngineVolume(c.generation, c.volume), c.expected)
        << "generation " << c.generation << " volume " << c.volume;
}

// Version texts are recognised as generations and shortened for display.
TEST(EngineRules, GenerationAndVersionText) {
  struct Case {
    const char* version;
    int generation;
    const char* shortText;
  } cases[] = {{"3.0.24 Vetinari", 30, "3.0.24"},
               {"4.0.0-dev Otto Chriek", 30, "4.0.0"},
               {"2.2.8 Weatherwax", 21, "2.2.8"},
               {"2.0.10 Twoflower", 12, "2.0.10"},
               {"1.1.11 The Luggage", 11, "1.1.11"},
               {"1.0.6 Goldeneye", 9, "1.0.6"},
               {"-3.0", 9, "-3.0"},
               {"", 9, ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(GenerationFromVersion(c.version), c.generation) << c.version;
    EXPECT_EQ(ShortVersionText(c.version), c.shortText) << c.version;
  }
}

// After the mask no floating-point exception traps.
TEST(EngineRules, FloatingPointExceptionsMasked) {
  feenableexcept(FE_DIVBYZERO);
  MaskFloatingPointExceptions();
  EXPECT_EQ(fegetexcept(), 0);
  volatile double zero = 0.0;
  EXPECT_TRUE(std::isinf(1.0 / zero));
}

// A path file beside the program naming a relative folder is resolved against the program
// folder and searched first; the fixed folders follow.
TEST(EngineRules, SearchFoldersHonourThePathFile) {
  ScratchDir dir("engine-search");
  fs::path program = dir / "bin";
  test::WriteFile(program / "libvlc.so.5.path", "engine/lib\n");
  auto folders = EngineSearchFolders(program);
  ASSERT_EQ(folders.size(), 5u);
  EXPECT_EQ(folders[0], (program / "engine/lib").lexically_normal());
  EXPECT_EQ(folders[1], program.lexically_normal());
  EXPECT_EQ(folders[2], (program / "vlc").lexically_normal());
  EXPECT_EQ(folders[3], (dir.path() / "vlc").lexically_normal());
  test::WriteFile(program / "libvlc.so.5.path", "/opt/engine\n");
  EXPECT_EQ(EngineSearchFolders(program)[0], fs::path("/opt/engine"));
  fs::remove(program / "libvlc.so.5.path");
  EXPECT_EQ(EngineSearchFolders(program).size(), 4u);
}

class EngineNetworkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureRuntimeDir(); }
  void SetUp() override {
    media_ = test::SmallTsMedia();
    ASSERT_FALSE(media_.empty());
  }
  fs::path media_;
};

// The machine's libvlc 3 loads as generation 30 from a folder holding libvlc.so.5.
TEST_F(EngineNetworkTest, LoadsTheSystemEngineAsGeneration30) {
  ASSERT_TRUE(LoadEngine()) << EngineLoadError();
  EXPECT_EQ(EngineGeneration(), kEngineGeneration30);
  ASSERT_FALSE(EngineFolder().empty());
  EXPECT_EQ(EngineFolder().back(), '/');
  EXPECT_TRUE(fs::exists(fs::path(EngineFolder()) / "libvlc.so.5")) << EngineFolder();
  ScratchDir dir("engine-version");
  TVLCPlugin engine(0, kHeadless, (dir / "vlc.ini").string());
  ASSERT_TRUE(engine.Usable()) << engine.CreateError();
  EXPECT_TRUE(engine.VersionText().starts_with("3.")) << engine.VersionText();
  EXPECT_EQ(engine.VersionText().find(' '), std::string::npos);
}

// Recorded options follow the "0" and empty-value rules, keep their place when replaced and
// are read back by name with or without the "conf::" prefix.
TEST_F(EngineNetworkTest, OptionRecordingRules) {
  ScratchDir dir("engine-options");
  TVLCPlugin engine(0, kHeadless, (dir / "vlc.ini").string());
  engine.SetOption("deinterlace", "1");
  engine.SetOption("contrast", "0");
  engine.SetOption("conf::network-caching", "1000");
  engine.SetOption("no-audio", "1");
  EXPECT_EQ(engine.OptionLines(),
            (std::vector<std::string>{":deinterlace=1", ":contrast=0", ":network-caching=1000",
                                      ":no-audio=1"}));
  engine.SetOption("deinterlace", "0");
  engine.SetOption("network-caching", "3000");
  engine.SetOption("no-audio", "");
  EXPECT_EQ(engine.OptionLines(),
            (std::vector<std::string>{":contrast=0", ":network-caching=3000"}));
  EXPECT_EQ(engine.GetOption("conf::network-caching"), "3000");
  EXPECT_EQ(engine.GetOption("contrast"), "0");
  EXPECT_EQ(engine.GetOption("deinterlace"), "");
  // "drawable" moves the video to a window at once instead of being recorded.
  engine.SetOption("drawable", "4242");
  EXPECT_EQ(engine.Window(), 4242u);
  EXPECT_EQ(engine.GetOption("drawable"), "");
  engine.SetOption("sout", std::string(300, 'x'));
  EXPECT_EQ(engine.GetOption("sout").size(), 255u);
}

// A file served over HTTP plays; pause, resume, seek, position, length, time, volume, mute,
// rate and stop act on the engine.
TEST_F(EngineNetworkTest, PlaysHttpMediaAndControlsTransport) {
  fs::path mp4 = test::SmallMp4Media();
  ASSERT_FALSE(mp4.empty());
  test::MediaServer nginx(mp4.parent_path());
  ASSERT_TRUE(nginx.Running());
  ScratchDir dir("engine-play");
  // ALSA's null device has a software volume that the engine reports back.
  TVLCPlugin engine(0, "vout=dummy,aout=alsa,alsa-audio-device=null,quiet,no-disable-screensaver",
                    (dir / "vlc.ini").string());
  ASSERT_TRUE(engine.Usable()) << engine.CreateError();
  engine.SetVolume(25);
  EXPECT_EQ(engine.Play(nginx.Url("/small.mp4")), 0);
  EXPECT_EQ(engine.LastMrl(), nginx.Url("/small.mp4"));
  ASSERT_TRUE(engine.WaitForEvent(EngineEvent::kVideoOutput, 0, 10s)) << engine.TakeLog();
  EXPECT_TRUE(engine.IsPlaying());
  EXPECT_EQ(engine.GetState(), kStatePlaying);
  EXPECT_TRUE(WaitUntil([&] { return engine.GetLength() >= 4 && engine.GetLength() <= 5; }, 2s))
      << engine.GetLength();
  EXPECT_EQ(engine.Volume(), 25);
  EXPECT_EQ(engine.AppliedVolume(), 78);
  EXPECT_EQ(engine.GetVolume(), 0);
  engine.SetMute(-1);
  EXPECT_TRUE(engine.Muted());
  engine.SetMute(0);
  EXPECT_FALSE(engine.Muted());
  engine.SetVolume(200);
  EXPECT_TRUE(WaitUntil([&] { return engine.AppliedVolume() == 155; }, 2s));

  EXPECT_DOUBLE_EQ(engine.ChangeRate(-0.25), 1.0);
  EXPECT_NEAR(engine.ChangeRate(0.5), 1.5, 1e-6);
  engine.ChangeRate(-0.5);

  engine.Pause();
  ASSERT_TRUE(WaitUntil([&] { return engine.GetState() == kStatePaused; }, 5s));
  EXPECT_FALSE(engine.IsPlaying());
  engine.Resume();
  ASSERT_TRUE(WaitUntil([&] { return engine.GetState() == kStatePlaying; }, 5s));

  engine.SetPosition(0.5);
  EXPECT_TRUE(WaitUntil([&] { return engine.GetPosition() >= 0.45; }, 5s)) << engine.GetPosition();
  EXPECT_TRUE(WaitUntil([&] { return engine.GetTime() >= 2; }, 5s)) << engine.GetTime();
  engine.Stop();
  EXPECT_TRUE(WaitUntil([&] { return engine.GetState() == kStateStopped; }, 5s))
      << engine.GetState();
  EXPECT_FALSE(engine.IsPlaying());
}

// A local path with a blank plays through the path form; a network address gets "%20".
TEST_F(EngineNetworkTest, PathsAndAddressesWithBlanks) {
  ScratchDir dir("engine blanks");
  fs::path copy = dir / "my clip.ts";
  fs::copy_file(media_, copy);
  TVLCPlugin engine(0, kHeadless, (dir / "vlc.ini").string());
  engine.Play(copy.string());
  ASSERT_TRUE(engine.WaitForEvent(EngineEvent::kVideoOutput, 0, 10s)) << engine.TakeLog();
  EXPECT_EQ(engine.LastMrl(), copy.string());

  test::MediaServer nginx(dir.path());
  ASSERT_TRUE(nginx.Running());
  std::uint64_t before = engine.EventCount(EngineEvent::kVideoOutput);
  engine.Play(nginx.Url("/my clip.ts"));
  EXPECT_TRUE(engine.WaitForEvent(EngineEvent::kVideoOutput, before, 10s)) << engine.TakeLog();
}

// Audio tracks of a two-track file are counted and switched; an index beyond the list gives
// no audio.
TEST_F(EngineNetworkTest, SwitchesAudioTracks) {
  fs::path media = test::TwoAudioTrackMedia();
  ASSERT_FALSE(media.empty());
  ScratchDir dir("engine-tracks");
  TVLCPlugin engine(0, kHeadless, (dir / "vlc.ini").string());
  engine.SetOption("input-repeat", "5");
  engine.Play(media.string());
  ASSERT_TRUE(WaitUntil([&] { return engine.AudioTrackCount() == 2; }, 10s))
      << engine.AudioTrackCount();
  EXPECT_EQ(engine.GetAudioTrack(), 1);
  engine.SetAudioTrack(2);
  EXPECT_TRUE(WaitUntil([&] { return engine.GetAudioTrack() == 2; }, 5s)) << engine.GetAudioTrack();
  engine.SetAudioTrack(1);
  EXPECT_TRUE(WaitUntil([&] { return engine.GetAudioTrack() == 1; }, 5s));
  engine.SetAudioTrack(7);
  EXPECT_TRUE(WaitUntil([&] { return engine.GetAudioTrack() == 0; }, 5s)) << engine.GetAudioTrack();
}

// Crop and aspect ratio recorded before Play are applied to the new player, and the video
// size is corrected for the recorded ratio; adjust values reach the engine.
TEST_F(EngineNetworkTest, CropAspectAndAdjustAreApplied) {
  ScratchDir dir("engine-picture");
  TVLCPlugin engine(0, kHeadless, (dir / "vlc.ini").string());
  engine.SetOption("crop", "160x120+10+20");
  engine.SetOption("aspect-ratio", "16:9");
  engine.Play(media_.string());
  ASSERT_TRUE(engine.WaitForEvent(EngineEvent::kVideoOutput, 0, 10s)) << engine.TakeLog();
  EXPECT_EQ(engine.AppliedCrop(), "160x120+10+20");
  EXPECT_EQ(engine.AppliedAspectRatio(), "16:9");
  ASSERT_TRUE(WaitUntil([&] { return engine.GetVideoSize().second > 0; }, 5s));
  auto [width, height] = engine.GetVideoSize();
  EXPECT_EQ(height, 240);
  EXPECT_EQ(width, 427);  // 16 × 240 / 9 = 426.67
  engine.SetCrop("auto");
  EXPECT_EQ(engine.AppliedCrop(), "");
  EXPECT_EQ(engine.GetOption("crop"), "auto");
  engine.SetAdjust(0, 1.5, 0.8, 1.2, 1.0);
  EXPECT_NEAR(engine.AppliedAdjust(2), 1.5, 1e-5);
  EXPECT_NEAR(engine.AppliedAdjust(1), 0.8, 1e-5);
  EXPECT_NEAR(engine.AppliedAdjust(4), 1.2, 1e-5);
}

// A snapshot of a picture shown in a real X window (Xvfb) is written to the given file.
TEST_F(EngineNetworkTest, SnapshotUnderXvfbWithARealWindow) {
  test::XvfbDisplay display;
  ASSERT_TRUE(display.Running());
  std::uint32_t window = display.CreateWindow(320, 240);
  ASSERT_NE(window, 0u);
  setenv("DISPLAY", display.Name().c_str(), 1);
  ScratchDir dir("engine-snapshot");
  TVLCPlugin engine(window, "aout=dummy,quiet,no-disable-screensaver,no-xlib",
                    (dir / "vlc.ini").string());
  ASSERT_TRUE(engine.Usable()) << engine.CreateError();
  EXPECT_EQ(engine.Window(), window);
  engine.SetOption("input-repeat", "5");
  engine.Play(media_.string());
  ASSERT_TRUE(engine.WaitForEvent(EngineEvent::kVideoOutput, 0, 10s)) << engine.TakeLog();
  std::this_thread::sleep_for(300ms);
  fs::path shot = dir / "shot.png";
  EXPECT_EQ(engine.Snapshot((dir.path().string() + "//shot.png")), 0);
  ASSERT_TRUE(engine.WaitForEvent(EngineEvent::kSnapshotTaken, 0, 10s)) << engine.TakeLog();
  std::string bytes = test::ReadFile(shot);
  ASSERT_GT(bytes.size(), 1000u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  // Without a path the file goes to the folder of the option "snapshot-path".
  engine.SetOption("snapshot-path", (dir / "shots").string());
  fs::create_directories(dir / "shots");
  EXPECT_EQ(engine.Snapshot(""), 0);
  ASSERT_TRUE(engine.WaitForEvent(EngineEvent::kSnapshotTaken, 1, 10s)) << engine.TakeLog();
  int named = 0;
  for (const auto& entry : fs::directory_iterator(dir / "shots"))
    named += entry.path().filename().string().starts_with("vlcsnap-") &&
             entry.path().extension() == ".jpg" && fs::file_size(entry.path()) > 1000;
  EXPECT_EQ(named, 1);
  unsetenv("DISPLAY");
}

// A recording chain writes a TS file that grows while playing and plays back; the dump
// demuxer copies the source bytes unchanged.
TEST_F(EngineNetworkTest, RecordingChainsWriteFilesThatPlayBack) {
  test::MediaServer nginx(media_.parent_path());
  ASSERT_TRUE(nginx.Running());
  ScratchDir dir("engine-record");
  fs::path recording = dir / "rec.ts";
  {
    TVLCPlugin recorder(0, kHeadless, (dir / "vlc.ini").string());
    recorder.SetOption("sout", "#std{access=file,mux=ts,dst=" + recording.string() + "}");
    recorder.SetOption("input-repeat", "2");
    recorder.Play(nginx.Url("/small.ts"));
    ASSERT_TRUE(WaitUntil([&] { return FileSize(recording) > 0; }, 10s)) << recorder.TakeLog();
    std::uintmax_t first = FileSize(recording);
    EXPECT_TRUE(WaitUntil([&] { return FileSize(recording) > first; }, 10s));
    ASSERT_TRUE(recorder.WaitForEvent(EngineEvent::kEndReached, 0, 30s)) << recorder.TakeLog();
    recorder.Stop();
  }
  EXPECT_GT(FileSize(recording), FileSize(media_));  // played three times
  TVLCPlugin player(0, kHeadless, (dir / "vlc2.ini").string());
  player.Play(recording.string());
  EXPECT_TRUE(player.WaitForEvent(EngineEvent::kVideoOutput, 0, 10s)) << player.TakeLog();
  player.Stop();

  fs::path dump = dir / "dump.ts";
  TVLCPlugin dumper(0, kHeadless, (dir / "vlc3.ini").string());
  dumper.SetOption("demux", "dump");
  dumper.SetOption("demuxdump-file", dump.string());
  dumper.Play(nginx.Url("/small.ts"));
  ASSERT_TRUE(dumper.WaitForEvent(EngineEvent::kEndReached, 0, 30s)) << dumper.TakeLog();
  dumper.Stop();
  EXPECT_EQ(test::ReadFile(dump), test::ReadFile(media_));
}

// A recorded ":no-x=1" option reaches the engine as ":no-x": no video output is made.
TEST_F(EngineNetworkTest, NoOptionsArePassedWithoutTheirValue) {
  ScratchDir dir("engine-no-option");
  TVLCPlugin engine(0, kHeadless, (dir / "vlc.ini").string());
  engine.SetOption("no-video", "1");
  engine.Play(media_.string());
  ASSERT_TRUE(engine.WaitForEvent(EngineEvent::kPlaying, 0, 10s));
  EXPECT_FALSE(engine.WaitForEvent(EngineEvent::kVideoOutput, 0, 1500ms));
  engine.SetOption("no-video", "0");
  engine.Play(media_.string());
  EXPECT_TRUE(engine.WaitForEvent(EngineEvent::kVideoOutput, 0, 10s));
}

// Engine log lines arrive through TakeLog (each ending in CR LF) and an unreachable address
// is reported as an error.
TEST_F(EngineNetworkTest, TakeLogCollectsEngineMessages) {
  ScratchDir dir("engine-log");
  TVLCPlugin engine(0, kHeadless, (dir / "vlc.ini").string());
  engine.Play("http://127.0.0.1:" + std::to_string(test::FreeTcpPort()) + "/none.ts");
  ASSERT_TRUE(engine.WaitForEvent(EngineEvent::kError, 0, 15s));
  std::string log = engine.TakeLog();
  EXPECT_FALSE(log.empty());
  EXPECT_TRUE(log.ends_with("\r\n"));
  EXPECT_EQ(engine.TakeLog(), "");
}

// Destroying the binding restores the configuration file as it was before the engine shut
// down, and leaves no file where there was none; a bad extra argument is dropped on retry.
TEST_F(EngineNetworkTest, ConfigFileRestoredAndBadArgumentsRetried) {
  ScratchDir dir("engine-config");
  fs::path config = dir / "kvelo.Vlc.ini";
  test::WriteFile(config, "[core]\nvolume=7\n");
  {
    TVLCPlugin engine(0, kHeadless, config.string());
    ASSERT_TRUE(engine.Usable());
    test::WriteFile(config, "changed by the engine");
  }
  EXPECT_EQ(test::ReadFile(config), "changed by the engine");
  {
    TVLCPlugin engine(0, std::string(kHeadless) + ",no-such-option-at-all", config.string());
    EXPECT_TRUE(engine.Usable()) << engine.CreateError();
    EXPECT_EQ(engine.CreateError(), "");
  }
  fs::path none = dir / "none.ini";
  { TVLCPlugin engine(0, kHeadless, none.string()); }
  EXPECT_FALSE(fs::exists(none));
}

// A restore that cannot be written in full (here the file-size limit stops it) leaves the
// configuration file whole instead of cut short.
TEST_F(EngineNetworkTest, ConfigFileKeptWhenRestoreCannotBeWritten) {
  ScratchDir dir("engine-config-full");
  fs::path config = dir / "kvelo.Vlc.ini";
  std::string content = "[core]\n";
  while (content.size() < 64 * 1024) content += "# a comment line that makes the file larger\n";
  test::WriteFile(config, content);
  const std::string before = test::ReadFile(config);
  ASSERT_EQ(before.size(), content.size());
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto savedSignal = signal(SIGXFSZ, SIG_IGN);
  {
    TVLCPlugin engine(0, kHeadless, config.string());
    ASSERT_TRUE(engine.Usable());
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, savedSignal);
  const std::string after = test::ReadFile(config);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_TRUE(after == before);
  for (const auto& entry : fs::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename(), config.filename()) << "left behind: " << entry.path();
}

// CopyStateFrom takes options, the last address, volume and mute from another binding.
TEST_F(EngineNetworkTest, CopyStateFromAnotherBinding) {
  ScratchDir dir("engine-copy");
  TVLCPlugin first(0, kHeadless, (dir / "a.ini").string());
  first.SetOption("network-caching", "1500");
  first.SetVolume(120);
  first.SetMute(1);
  first.Play(media_.string());
  TVLCPlugin second(0, kHeadless, (dir / "b.ini").string());
  second.CopyStateFrom(first);
  EXPECT_EQ(second.GetOption("network-caching"), "1500");
  EXPECT_EQ(second.LastMrl(), media_.string());
  EXPECT_EQ(second.Volume(), 120);
  EXPECT_TRUE(second.Muted());
}

// Two threads driving one binding (a play thread and the user-interface thread) do not crash:
// getters keep their own reference on the player while Play swaps it out.
TEST_F(EngineNetworkTest, ConcurrentPlayAndGetters) {
  ScratchDir dir("engine-threads");
  TVLCPlugin engine(0, kHeadless, (dir / "vlc.ini").string());
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done) {
      engine.GetTime();
      engine.GetState();
      engine.AudioTrackCount();
      engine.GetVideoSize();
    }
  });
  for (int i = 0; i < 5; ++i) {
    engine.Play(media_.string());
    std::this_thread::sleep_for(100ms);
  }
  done = true;
  reader.join();
  EXPECT_TRUE(engine.WaitForEvent(EngineEvent::kPlaying, 0, 10s));
}

// A Play that arrives while another one runs on the same binding returns -1 and plays nothing:
// the address of the call that ran is the one kept, and two calls are never both refused.
TEST_F(EngineNetworkTest, PlayWhileAnotherRunsReturnsBusy) {
  ScratchDir dir("engine-busy");
  TVLCPlugin engine(0, kHeadless, (dir / "vlc.ini").string());
  ASSERT_TRUE(engine.Usable()) << engine.CreateError();
  const std::string a = media_.string();
  const std::string b = media_.string() + "?b";
  int refused = 0;
  // Each Play takes tens of milliseconds: calls released together overlap in most rounds.
  for (int round = 0; round < 20; ++round) {
    std::latch start(2);
    int resultA = 0, resultB = 0;
    std::thread other([&] {
      start.arrive_and_wait();
      resultA = engine.Play(a);
    });
    start.arrive_and_wait();
    resultB = engine.Play(b);
    other.join();
    ASSERT_FALSE(resultA == -1 && resultB == -1) << "round " << round;
    EXPECT_TRUE(resultA == 0 || resultA == -1);
    EXPECT_TRUE(resultB == 0 || resultB == -1);
    if (resultA == -1) {
      EXPECT_EQ(engine.LastMrl(), b) << "round " << round;
    }
    if (resultB == -1) {
      EXPECT_EQ(engine.LastMrl(), a) << "round " << round;
    }
    refused += (resultA == -1) + (resultB == -1);
  }
  EXPECT_GT(refused, 0) << "no Play was ever refused while another ran";
  EXPECT_EQ(engine.Play(a), 0) << "an idle binding plays";
}

}  // namespace
}  // namespace kvelo
