// kvelo-tool playlist and export: what a provider sees when checking a list.
#include <gtest/gtest.h>

#include <string>

#include "support/nginx_server.h"
#include "support/test_support.h"

namespace kvelo::test {
namespace {

const char kList[] =
    "#EXTM3U url-tvg=\"http://g/tv.xml\" cache=1200\r\n"
    "#EXTINF:-1 tvg-id=one tvg-shift=-2 group-title=\"Новости\" tvrec-depth=4,1. Первый\r\n"
    "igmp://239.0.0.1:1234\r\n"
    "#EXTINF:-1,Second \"quoted\"\r\nhttp://h/2\r\n";

// The table form prints the header attributes that apply and one row per entry.
TEST(PlaylistCommand, PrintsHeaderAndRows) {
  ScratchDir dir("tool-playlist");
  WriteFile(dir / "list.m3u", kList);
  ProcessResult result = RunProcess({ToolPath().string(), "playlist", (dir / "list.m3u").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("# url-tvg=http://g/tv.xml\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("# cache=1200\n"), std::string::npos);
  EXPECT_NE(result.out.find("0\tФайл или поток\tФайл или поток\t?\t\t|1|100|"), std::string::npos);
  EXPECT_NE(result.out.find("1\tПервый\tПервый\tudp://@239.0.0.1:1234\tНовости\t"
                            "|1|100|100|0|100|100|1|None|0|||||0|one|-2|0|0||\t4\t0\t1\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("2\tSecond quoted\tSecond quoted\thttp://h/2\t\t"
                            "|1|100|100|0|100|100|1|None|0|||||0||0|0|0||\t0\t0\t1\n"),
            std::string::npos)
      << result.out;
}

// Control bytes inside a field (a NUL byte too) show as blanks and do not cut the row short.
TEST(PlaylistCommand, ControlBytesInFields) {
  ScratchDir dir("tool-playlist-nul");
  WriteFile(dir / "list.m3u", std::string("#EXTM3U\n#EXTINF:-1 tvg-id=\"a\0b\",N\0am\x01"
                                          "e\nhttp://h/\0x\n",
                                          51));
  ProcessResult result = RunProcess({ToolPath().string(), "playlist", (dir / "list.m3u").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("1\tN am e\tN am e\thttp://h/ x\t$top\t"
                            "|1|100|100|0|100|100|1|None|0|||||0|a b|0|0|0||\t0\t0\t1\n"),
            std::string::npos)
      << result.out;
}

// --json gives one document with one object per channel, keys named after the fields.
TEST(PlaylistCommand, JsonForm) {
  ScratchDir dir("tool-playlist-json");
  WriteFile(dir / "list.m3u", kList);
  ProcessResult result =
      RunProcess({ToolPath().string(), "playlist", (dir / "list.m3u").string(), "--json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out.front(), '{');
  EXPECT_NE(result.out.find("\"header\":{\"cache\":\"1200\",\"url-tvg\":\"http://g/tv.xml\"}"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("{\"index\":1,\"Name\":\"Первый\",\"Title\":\"Первый\",\"Mrl\":"
                            "\"udp://@239.0.0.1:1234\",\"Group\":\"Новости\""),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("\"ArchiveDepth\":4,\"Favourite\":false,\"Visible\":true}"),
            std::string::npos);
  EXPECT_NE(result.out.find("\"HighIndex\":2"), std::string::npos);
}

// A list longer than the player holds loads its first 2047 channels, exits 0, and says on
// standard error how many entries were left out; export says the same. A list that fits
// says nothing.
TEST(PlaylistCommand, SaysHowManyEntriesWereLeftOut) {
  ScratchDir dir("tool-playlist-long");
  std::string text = "#EXTM3U\n";
  for (int i = 0; i < 2100; ++i)
    text += "#EXTINF:-1,Ch " + std::to_string(i) + "\nhttp://h/" + std::to_string(i) + "\n";
  WriteFile(dir / "long.m3u", text);
  ProcessResult result = RunProcess({ToolPath().string(), "playlist", (dir / "long.m3u").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("\n2047\tCh 2046\t"), std::string::npos);
  EXPECT_EQ(result.out.find("Ch 2047"), std::string::npos);
  EXPECT_EQ(result.err,
            "kvelo-tool playlist: the list holds more entries than fit (2047 channels): 53 "
            "entries left out\n");
  ProcessResult exported = RunProcess(
      {ToolPath().string(), "export", (dir / "long.m3u").string(), (dir / "out.m3u").string()});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  EXPECT_NE(exported.err.find("kvelo-tool export: the list holds more entries than fit (2047 "
                              "channels): 53 entries left out\n"),
            std::string::npos)
      << exported.err;

  WriteFile(dir / "short.m3u", kList);
  ProcessResult fits = RunProcess({ToolPath().string(), "playlist", (dir / "short.m3u").string()});
  EXPECT_EQ(fits.exitCode, 0);
  EXPECT_EQ(fits.err, "");
}

// Errors: a missing file, a list without channels, a wrong command line.
TEST(PlaylistCommand, Failures) {
  ScratchDir dir("tool-playlist-errors");
  ProcessResult missing =
      RunProcess({ToolPath().string(), "playlist", (dir / "missing.m3u").string()});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("no such file"), std::string::npos) << missing.err;
  WriteFile(dir / "empty.m3u", "#EXTM3U\n");
  ProcessResult empty = RunProcess({ToolPath().string(), "playlist", (dir / "empty.m3u").string()});
  EXPECT_EQ(empty.exitCode, 1);
  EXPECT_NE(empty.err.find("holds no channel"), std::string::npos) << empty.err;
  EXPECT_EQ(RunProcess({ToolPath().string(), "playlist"}).exitCode, 64);
  EXPECT_EQ(RunProcess({ToolPath().string(), "export", "only-one"}).exitCode, 64);
}

// The profile given by /pd keeps the settings and the cache of the load.
TEST(PlaylistCommand, UsesTheGivenProfile) {
  ScratchDir dir("tool-playlist-profile");
  WriteFile(dir / "list.m3u", kList);
  ProcessResult result = RunProcess(
      {ToolPath().string(), "playlist", (dir / "list.m3u").string(), "/pd", (dir / "p").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadFile(dir / "p" / "kvelo-player.m3u"), kList);
  const std::string settings = ReadFile(dir / "p" / "kvelo-player.User.ini");
  EXPECT_NE(settings.find("[Settings_MRLs]"), std::string::npos) << settings;
  EXPECT_NE(settings.find("udp://@239.0.0.1:1234=-"), std::string::npos) << settings;

  // Checking the same, unchanged list again on that profile loads it again.
  ProcessResult again = RunProcess(
      {ToolPath().string(), "playlist", (dir / "list.m3u").string(), "/pd", (dir / "p").string()});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, result.out);
}

// export writes a list that loads back to the same channels.
TEST(ExportCommand, ExportsAndLoadsBack) {
  ScratchDir dir("tool-export");
  WriteFile(dir / "list.m3u", kList);
  ProcessResult result = RunProcess(
      {ToolPath().string(), "export", (dir / "list.m3u").string(), (dir / "out.m3u").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(ReadFile(dir / "out.m3u"),
            "#EXTM3U url-tvg=\"http://g/tv.xml\" cache=1200\r\n"
            "#EXTINF:-1 tvg-name=one tvg-shift=-2 group-title=Новости ,Первый\r\n"
            "udp://@239.0.0.1:1234\r\n"
            "#EXTINF:-1,Second quoted\r\n"
            "http://h/2");
  ProcessResult again =
      RunProcess({ToolPath().string(), "playlist", (dir / "out.m3u").string(), "--json"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.out.find("\"Title\":\"Первый\""), std::string::npos);
  EXPECT_NE(again.out.find("|0|one|-2|0|0||"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("\"Group\":\"Новости\",\"GroupTitle\":\"Новости\""), std::string::npos)
      << again.out;
  EXPECT_EQ(RunProcess({ToolPath().string(), "export", (dir / "list.m3u").string(),
                        (dir / "no-folder" / "x" / "out.m3u").string()})
                .exitCode,
            1);
}

}  // namespace
}  // namespace kvelo::test

namespace kvelo::test {
namespace {

// kvelo-tool playlist checks a list straight from the provider's server.
TEST(PlaylistCommandNetworkTest, LoadsFromAnAddress) {
  if (!RequireProgram("nginx", "nginx")) return;
  ScratchDir dir("tool-playlist-http");
  NginxServer server(dir.path());
  WriteFile(server.docroot() / "list.m3u", kList);
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  ProcessResult result =
      RunProcess({ToolPath().string(), "playlist", server.Url("/list.m3u"), "--json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("\"Mrl\":\"udp://@239.0.0.1:1234\""), std::string::npos) << result.out;
  ProcessResult missing = RunProcess({ToolPath().string(), "playlist", server.Url("/none.m3u")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("Ошибка при обновлении списка каналов"), std::string::npos)
      << missing.err;
}

}  // namespace
}  // namespace kvelo::test
