// kvelo-tool play and kvelo-tool resolve, run as a user runs them: a list served by nginx on
// loopback, the real engine without a window, and a scratch profile.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/media_server.h"
#include "support/test_media.h"
#include "support/test_support.h"
#include "util/encoding.h"
#include "util/md5.h"

namespace kvelo {
namespace {
namespace fs = std::filesystem;
using test::ProcessResult;
using test::RunProcess;
using test::ScratchDir;

// Runs the tool as a child process and judges it by its exit code, its printed text and the file
// it records. Both tests go through Tool, which puts the binary's path before the arguments and
// passes the runtime folder as an environment setting. The play test serves one media file over
// loopback and plays it from a list that also names a dead address. The resolve test shares one
// profile folder between separate runs, so its config runs must come before the checks that rely
// on them.
std::string RuntimeDirEnv() {
  static std::string folder = (test::BinaryDir() / "test-runtime").string();
  // Runs on each call, which is harmless: an existing folder is not an error.
  fs::create_directories(folder);
  // create_directories leaves the mode to the umask, while a runtime folder is expected to be open
  // to its owner only.
  chmod(folder.c_str(), 0700);
  return "XDG_RUNTIME_DIR=" + folder;
}

ProcessResult Tool(const std::vector<std::string>& args, int timeoutSeconds = 60) {
  std::vector<std::string> argv = {test::ToolPath().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, {RuntimeDirEnv()}, timeoutSeconds);
}

// A list with a playing HTTP channel and a dead one: the first shows its first frame and
// exits 0, the dead one exits 1; a recording run writes the file; bad arguments give 64.
TEST(PlayCommandNetwork, PlaysListChannelsHeadless) {
  fs::path media = test::SmallTsMedia();
  ASSERT_FALSE(media.empty());
  ScratchDir dir("play-command");
  fs::copy_file(media, dir / "small.ts");
  test::MediaServer nginx(dir.path());
  ASSERT_TRUE(nginx.Running());
  // Nothing in this test listens on this port, so channel 2 can't deliver a frame.
  std::string dead = "http://127.0.0.1:" + std::to_string(test::FreeTcpPort()) + "/none.ts";
  test::WriteFile(dir / "list.m3u", "#EXTM3U\n#EXTINF:-1,Working\n" + nginx.Url("/small.ts") +
                                        "\n#EXTINF:-1,Dead\n" + dead + "\n");
  // Each run gets a fresh scratch profile (no /pd).
  ProcessResult good = Tool({"play", (dir / "list.m3u").string(), "--seconds", "3"});
  EXPECT_EQ(good.exitCode, 0) << good.out << good.err;
  EXPECT_NE(good.out.find("Channel 1: Working"), std::string::npos) << good.out;
  EXPECT_NE(good.out.find("Engine address: " + nginx.Url("/small.ts")), std::string::npos);
  EXPECT_NE(good.out.find("ms  playing"), std::string::npos) << good.out;
  EXPECT_NE(good.out.find("First frame: "), std::string::npos) << good.out;
  // The check above would also match "First frame: none", so this one is what proves that a frame
  // came.
  EXPECT_EQ(good.out.find("First frame: none"), std::string::npos) << good.out;

  // Channels count from 1 in list order, so 2 is the dead entry; the run above gave no number and
  // got channel 1.
  ProcessResult bad =
      Tool({"play", (dir / "list.m3u").string(), "--channel", "2", "--seconds", "5"});
  EXPECT_EQ(bad.exitCode, 1) << bad.out << bad.err;
  EXPECT_NE(bad.out.find("First frame: none"), std::string::npos) << bad.out;

  fs::path recording = dir / "out.ts";
  ProcessResult recorded =
      Tool({"play", (dir / "list.m3u").string(), "--seconds", "3", "--record", recording.string()});
  EXPECT_EQ(recorded.exitCode, 0) << recorded.out << recorded.err;
  ASSERT_TRUE(fs::exists(recording));
  // Existence alone would also pass for an empty file; the size shows that stream data was
  // written.
  EXPECT_GT(fs::file_size(recording), 10000u);
  EXPECT_NE(recorded.out.find("Recorded: "), std::string::npos) << recorded.out;

  // 9 is a well-formed number, but the list has two channels, so the run fails with 1; a malformed
  // or missing argument gives 64.
  EXPECT_EQ(Tool({"play", (dir / "list.m3u").string(), "--channel", "9"}).exitCode, 1);
  EXPECT_EQ(Tool({"play", (dir / "list.m3u").string(), "--seconds", "x"}).exitCode, 64);
  EXPECT_EQ(Tool({"play"}).exitCode, 64);
}

// resolve uses the profile's settings: the multicast proxy of "miff", the scrambled-address
// key "mrl-enc-key" and the preprocessor routing of "hlsget".
TEST(ResolveCommand, UsesTheProfileSettings) {
  ScratchDir dir("resolve-command");
  std::string profile = (dir / "profile").string();
  // Runs before any setting is stored, so the multicast address comes back unchanged.
  ProcessResult plain = Tool({"resolve", "/pd", profile, "udp://@239.1.1.1:1234"});
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_NE(plain.out.find("Resolved: udp://@239.1.1.1:1234\n"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("Preprocessor: no\n"), std::string::npos) << plain.out;

  // Each run is a new process, so the values reach the later ones only through the profile folder.
  // ASSERT stops the test here, as the checks below mean nothing without them.
  ASSERT_EQ(Tool({"config", "/pd", profile, "set", "miff", "10.0.0.1:4022"}).exitCode, 0);
  ASSERT_EQ(Tool({"config", "/pd", profile, "set", "mrl-enc-key", "51"}).exitCode, 0);
  ASSERT_EQ(Tool({"config", "/pd", profile, "set", "hlsget", "0"}).exitCode, 0);
  // The proxy address takes the group and port without the "@", and the path says "udp" although
  // the scheme was rtp.
  ProcessResult proxied = Tool({"resolve", "/pd", profile, "rtp://@239.1.1.1:5000"});
  EXPECT_NE(proxied.out.find("Resolved: http://10.0.0.1:4022/udp/239.1.1.1:5000\n"),
            std::string::npos)
      << proxied.out;

  const std::string real = "http://10.0.0.7/live/stream.ts";
  // The XOR key must equal the mrl-enc-key stored above, 51. The hash is taken over the plain
  // address, not the scrambled text.
  std::string scrambled =
      "enc://x?sid=" + Base64Encode(XorText(real, 51), true) + "&hash=" + Md5Hex(real) + "&";
  ProcessResult unscrambled = Tool({"resolve", "/pd", profile, scrambled});
  EXPECT_NE(unscrambled.out.find("Resolved: " + real + "\n"), std::string::npos) << unscrambled.out;

  ProcessResult hls = Tool({"resolve", "/pd", profile, "http://h/live/index.m3u8"});
  EXPECT_NE(hls.out.find("Preprocessor: no\n"), std::string::npos) << "hlsget is off";
  // The "hls:" prefix asks for the preprocessor even though hlsget is still 0 in this profile.
  ProcessResult forced = Tool({"resolve", "/pd", profile, "hls:http://h/live/index.m3u8"});
  EXPECT_NE(forced.out.find("Preprocessor: yes\n"), std::string::npos) << forced.out;
  // PORT is literal text in the output, not a number to fill in.
  EXPECT_NE(forced.out.find("Engine address: tcp://127.0.0.1:PORT\n"), std::string::npos);

  // A link yields no stream address, so Resolved shows "?" and the target appears on the Browser
  // line.
  ProcessResult link = Tool({"resolve", "/pd", profile, "openurl:https://example.org/x"});
  EXPECT_NE(link.out.find("Resolved: ?\n"), std::string::npos) << link.out;
  EXPECT_NE(link.out.find("Browser: https://example.org/x\n"), std::string::npos) << link.out;
  EXPECT_EQ(Tool({"resolve"}).exitCode, 64);
}

}  // namespace
}  // namespace kvelo
