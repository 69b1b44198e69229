// kvelo-tool hls and kvelo-tool engine, run as the user runs them.
#include <gtest/gtest.h>

#include <chrono>

#include "support/media_server.h"
#include "support/test_media.h"
#include "support/test_support.h"

namespace kvelo {
namespace {
namespace fs = std::filesystem;

// The stream of an HLS VOD playlist served by nginx lands in the file, byte for byte; the log
// goes to standard error.
TEST(HlsCommandNetworkTest, WritesTheStreamIntoTheFile) {
  fs::path ts = test::SmallTsMedia();
  ASSERT_FALSE(ts.empty());
  fs::path vod = test::EnsureTestMedia(
      "hls-vod",
      {"-i", ts.string(), "-c", "copy", "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod",
       "-hls_segment_filename", "{dir}/seg%d.ts", "{dir}/vod.m3u8"},
      true);
  ASSERT_FALSE(vod.empty());
  test::MediaServer server(vod);
  ASSERT_TRUE(server.Running());
  test::ScratchDir dir("hls-command");
  fs::path out = dir / "out.ts";
  auto result = test::RunProcess({test::ToolPath().string(), "hls", server.Url("/vod.m3u8"), "-o",
                                  out.string(), "--seconds", "30"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::string expected;
  for (int i = 0; fs::exists(vod / ("seg" + std::to_string(i) + ".ts")); ++i)
    expected += test::ReadFile(vod / ("seg" + std::to_string(i) + ".ts"));
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(test::ReadFile(out) == expected);
  EXPECT_NE(result.err.find("M3U8 Head [127.0.0.1:"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("bytes"), std::string::npos);

  auto toStdout = test::RunProcess(
      {test::ToolPath().string(), "hls", "hls:" + server.Url("/vod.m3u8"), "-o", "-"});
  EXPECT_EQ(toStdout.exitCode, 0);
  EXPECT_TRUE(toStdout.out == expected);
}

// "--seconds N" ends the run on a live stream that never ends by itself; what arrived until
// then is kept.
TEST(HlsCommandNetworkTest, SecondsLimitEndsALiveStream) {
  fs::path ts = test::SmallTsMedia();
  ASSERT_FALSE(ts.empty());
  test::ScratchDir dir("hls-command-live");
  fs::copy_file(ts, dir / "s0.ts");
  // No end tag: the stream stays live, and the unchanged playlist keeps the fetcher waiting.
  test::WriteFile(dir / "live.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\ns0.ts\n");
  test::MediaServer server(dir.path());
  ASSERT_TRUE(server.Running());
  fs::path out = dir / "out.ts";
  auto start = std::chrono::steady_clock::now();
  auto result = test::RunProcess({test::ToolPath().string(), "hls", server.Url("/live.m3u8"), "-o",
                                  out.string(), "--seconds", "2"});
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(test::ReadFile(out) == test::ReadFile(ts));
  EXPECT_GE(elapsed, std::chrono::seconds(2));
  EXPECT_LT(elapsed, std::chrono::seconds(20)) << result.err;  // the stream itself lasts 48 s
}

// Bad usage, an address that is not a stream, and an unreachable one give their statuses.
TEST(HlsCommandNetworkTest, UsageAndFailures) {
  auto tool = test::ToolPath().string();
  EXPECT_EQ(test::RunProcess({tool, "hls"}).exitCode, 64);
  EXPECT_EQ(test::RunProcess({tool, "hls", "http://h/x.m3u8"}).exitCode, 64);
  EXPECT_EQ(
      test::RunProcess({tool, "hls", "http://h/x.m3u8", "-o", "-", "--seconds", "x"}).exitCode, 64);
  auto plain = test::RunProcess({tool, "hls", "ftp://h/x.m3u8", "-o", "-"});
  EXPECT_EQ(plain.exitCode, 1);
  EXPECT_NE(plain.err.find("not an HLS or RTMP address"), std::string::npos);
  auto dead = test::RunProcess(
      {tool, "hls", "http://127.0.0.1:" + std::to_string(test::FreeTcpPort()) + "/x.m3u8", "-o",
       "-", "--seconds", "20"});
  EXPECT_EQ(dead.exitCode, 1);
  EXPECT_TRUE(dead.out.empty());
}

// kvelo-tool engine names the folder, generation 30 and the version of the machine's libvlc.
TEST(EngineCommandTest, PrintsFolderGenerationAndVersion) {
  auto result = test::RunProcess({test::ToolPath().string(), "engine"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("folder: /"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("generation: 30\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("version: 3."), std::string::npos) << result.out;
  EXPECT_EQ(test::RunProcess({test::ToolPath().string(), "engine", "extra"}).exitCode, 64);
}

// The engine is searched first in the folder that "libvlc.so.5.path" beside the executable
// names (relative to it); a file there that is no engine gives a clear failure.
TEST(EngineCommandTest, PathFileBesideTheProgramChoosesTheFolder) {
  auto system = test::RunProcess({test::ToolPath().string(), "engine"});
  ASSERT_EQ(system.exitCode, 0);
  std::string folderLine = system.out.substr(0, system.out.find('\n'));
  fs::path systemLibrary = fs::path(folderLine.substr(folderLine.find('/'))) / "libvlc.so.5";
  ASSERT_TRUE(fs::exists(systemLibrary)) << systemLibrary;

  test::ScratchDir dir("engine-path-file");
  fs::path bin = dir / "bin";
  fs::create_directories(bin);
  fs::copy_file(test::ToolPath(), bin / "kvelo-tool");
  fs::create_directories(dir / "private/engine");
  fs::create_symlink(fs::canonical(systemLibrary), dir / "private/engine/libvlc.so.5");
  test::WriteFile(bin / "libvlc.so.5.path", "../private/engine\n");
  auto chosen = test::RunProcess({(bin / "kvelo-tool").string(), "engine"});
  EXPECT_EQ(chosen.exitCode, 0) << chosen.err;
  EXPECT_NE(chosen.out.find("folder: " + (dir.path() / "private/engine/").string() + "\n"),
            std::string::npos)
      << chosen.out;

  fs::create_directories(dir / "broken");
  test::WriteFile(dir / "broken/libvlc.so.5", "not a library");
  test::WriteFile(bin / "libvlc.so.5.path", (dir.path() / "broken").string());
  auto broken = test::RunProcess({(bin / "kvelo-tool").string(), "engine"});
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_NE(broken.err.find("could not be loaded"), std::string::npos) << broken.err;
}

}  // namespace
}  // namespace kvelo
