/*
 * Runs the tool's guide subcommands as child processes and checks exit status, standard output and
 * standard error. Each test writes small XMLTV inputs into its own scratch folder. Runs within a
 * test share state only through the store folder on disk, so their order matters: an import fills
 * the store that later runs read or must leave unchanged. Status 0 stands for success, 1 for a
 * request that failed and 64 for bad usage.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/scripted_http_server.h"
#include "support/test_support.h"
#include "support/tied_child.h"

namespace kvelo {
namespace {

using test::RunProcess;
using test::ScratchDir;
using test::ToolPath;
using test::WriteFile;

// kvelo-tool guide: import a local XMLTV file, import it again (not changed), then ask for
// names, the current programme and the guide rows; bad usage gives 64.
TEST(GuideCommand, ImportNowListNames) {
  ScratchDir dir("guide-tool");
  WriteFile(
      dir / "g.xml",
      "<tv><channel id=\"n\"><display-name>News</display-name></channel>"
      "<programme start=\"20100107060000 +0000\" channel=\"n\"><title>Morning</title></programme>"
      "<programme start=\"20100107070000 +0000\" "
      "channel=\"n\"><title>Noon</title></programme></tv>");
  const std::string store = (dir / "TVGuide").string();
  // The zone is fixed because the guide's times carry +0000 while --at and the printed times have
  // no offset; in another local zone 06:00 could come out differently.
  const std::vector<std::string> tz = {"TZ=UTC0"};
  auto r = RunProcess(
      {ToolPath().string(), "guide", "import", (dir / "g.xml").string(), "--into", store}, tz);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Телепрограмма успешно обновлена"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("imported: yes"), std::string::npos);
  // The same file again still counts as success; only the message differs from the first import.
  r = RunProcess(
      {ToolPath().string(), "guide", "import", (dir / "g.xml").string(), "--into", store}, tz);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("Телепрограмма не изменилась"), std::string::npos) << r.out;

  r = RunProcess({ToolPath().string(), "guide", "names", store}, tz);
  // The channel id is listed as a name of its own, before the display name.
  EXPECT_EQ(r.out, "n\nNews\n");
  r = RunProcess({ToolPath().string(), "guide", "now", store, "News", "--at", "2010-01-07 06:30"},
                 tz);
  EXPECT_EQ(r.exitCode, 0);
  // The XML gives no stop times, so the expected end of Morning is the start of Noon. 06:30 is 30
  // of 60 minutes into it, which is 500 in thousandths.
  EXPECT_EQ(r.out, "status: 1\ntitle: Morning\nstart: 06:00\nend: 07:00\nprogress: 500\n");
  r = RunProcess({ToolPath().string(), "guide", "now", store, "News", "--at", "2010-01-07 05:30",
                  "--shift", "1"},
                 tz);
  EXPECT_NE(r.out.find("status: 3"), std::string::npos) << r.out;
  r = RunProcess({ToolPath().string(), "guide", "list", store, "News", "--at", "2010-01-07 07:30"},
                 tz);
  EXPECT_EQ(r.exitCode, 0);
  // At 07:30 the current row is Noon, marked with ">"; the other row has two spaces in its place.
  EXPECT_NE(r.out.find("  06:00 Morning\n> 07:00 Noon\n"), std::string::npos) << r.out;
  r = RunProcess({ToolPath().string(), "guide", "now", store, "Missing"}, tz);
  // An unknown channel is a failed lookup (1), unlike the unreadable arguments below (64).
  EXPECT_EQ(r.exitCode, 1);
  r = RunProcess({ToolPath().string(), "guide", "now", store, "News", "--at", "yesterday"}, tz);
  EXPECT_EQ(r.exitCode, 64);
  r = RunProcess({ToolPath().string(), "guide", "now", store, "News", "--shift", "abc"}, tz);
  EXPECT_EQ(r.exitCode, 64) << "a shift that is no number is refused";
  r = RunProcess({ToolPath().string(), "guide", "import", "--into", store}, tz);
  EXPECT_EQ(r.exitCode, 64);
  r = RunProcess(
      {ToolPath().string(), "guide", "import", (dir / "missing.xml").string(), "--into", store},
      tz);
  EXPECT_EQ(r.exitCode, 1);
  // The update error is expected on standard output, where the success messages also go.
  EXPECT_NE(r.out.find("Ошибка при обновлении телепрограммы"), std::string::npos) << r.out;
}

// "guide names" on a symbolic-link loop ends with status 1 and a message, never an abort.
TEST(GuideCommand, SymbolicLinkLoopIsAnError) {
  ScratchDir dir("guide-tool-loop");
  // The link points to itself, so resolving it fails with the system's "too many levels" error.
  std::filesystem::create_symlink(dir / "loop", dir / "loop");
  auto r = RunProcess({ToolPath().string(), "guide", "names", (dir / "loop").string()});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("Too many levels of symbolic links"), std::string::npos) << r.err;
  // The C++ runtime prints "terminate called" for an uncaught exception, so this word must not
  // appear.
  EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
}

// A gzipped guide that decompresses past the profile's "unpack-limit-mb" is not imported: the
// update reports the error and the store keeps the guide it had.
TEST(GuideCommand, GzipBombIsNotImported) {
  if (!test::RequireProgram("gzip", "gzip")) return;
  ScratchDir dir("guide-tool-bomb");
  WriteFile(dir / "profile/kvelo-player.User.ini", "[Settings]\nunpack-limit-mb=1\n");
  WriteFile(dir / "g.xml",
            "<tv><channel id=\"n\"><display-name>News</display-name></channel>"
            "<programme start=\"20100107060000 +0000\" channel=\"n\"><title>Morning</title>"
            "</programme></tv>");
  const std::string store = (dir / "TVGuide").string();
  const std::string profile = (dir / "profile").string();
  // This first import puts News into the store, so that the last check can tell a kept guide from
  // a replaced one.
  auto r = RunProcess({ToolPath().string(), "guide", "import", (dir / "g.xml").string(), "--into",
                       store, "/pd", profile});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // A real guide (it would be imported within the limit), padded to 3 MiB.
  WriteFile(dir / "bomb.xml",
            "<tv><channel id=\"o\"><display-name>Other</display-name></channel>" +
                std::string(3 << 20, ' ') +
                "<programme start=\"20100107060000 +0000\" channel=\"o\"><title>Late</title>"
                "</programme></tv>");
  // gzip replaces bomb.xml with bomb.xml.gz. The run of spaces shrinks to a few kilobytes, so the
  // file itself is far below the limit and only its 3145728 or more decompressed bytes exceed the
  // 1048576 allowed.
  ASSERT_EQ(RunProcess({"gzip", (dir / "bomb.xml").string()}).exitCode, 0);
  r = RunProcess({ToolPath().string(), "guide", "import", (dir / "bomb.xml.gz").string(), "--into",
                  store, "/pd", profile});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("Ошибка при обновлении телепрограммы"), std::string::npos) << r.out;
  r = RunProcess({ToolPath().string(), "guide", "names", store});
  // Had the import gone through, "Other" would be listed here.
  EXPECT_EQ(r.out, "n\nNews\n");
}

// import --into a folder of other files refuses it with a clear error and status 1 and leaves
// every file in place.
TEST(GuideCommand, ImportRefusesAFolderOfOtherFiles) {
  ScratchDir dir("guide-tool");
  WriteFile(dir / "g.xml",
            "<tv><programme start=\"20100107060000 +0000\" channel=\"n\"><title>Morning</title>"
            "</programme></tv>");
  WriteFile(dir / "home/notes.doc", "my notes");
  // One file lies directly in the folder and one in a subfolder, so both a shallow and a recursive
  // clean-up would be noticed.
  WriteFile(dir / "home/music/song.ogg", "la la");
  const auto r = RunProcess({ToolPath().string(), "guide", "import", (dir / "g.xml").string(),
                             "--into", (dir / "home").string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("is not a guide store"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("imported: no"), std::string::npos) << r.out;
  EXPECT_EQ(test::ReadFile(dir / "home/notes.doc"), "my notes");
  EXPECT_EQ(test::ReadFile(dir / "home/music/song.ogg"), "la la");
}

// import --max-channels and --max-names limit what one guide gives and print what was kept;
// a limit that is no number above 0 is bad usage.
TEST(GuideCommand, ImportLimits) {
  ScratchDir dir("guide-tool");
  std::string xml = "<tv>";
  // Each channel has two names, its id and "<id> TV", and one programme, which gives six names and
  // three programmes in all.
  for (const char* id : {"a", "b", "c"}) {
    xml += std::string("<channel id=\"") + id + "\"><display-name>" + id +
           " TV</display-name></channel><programme start=\"20100107060000 +0000\" channel=\"" + id +
           "\"><title>T</title></programme>";
  }
  WriteFile(dir / "g.xml", xml + "</tv>");
  const std::string store = (dir / "TVGuide").string();
  // With two channels allowed, a and b stay and the single programme of c is left out. Their names
  // would be a, "a TV", b and "b TV"; the limit of three drops the last.
  auto r = RunProcess({ToolPath().string(), "guide", "import", (dir / "g.xml").string(), "--into",
                       store, "--max-channels", "2", "--max-names", "3"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("note: xmltv channel limit reached: kept the first 2 channels, left out 1 "
                       "programmes of later channels\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("note: xmltv name limit reached: kept 3 names"), std::string::npos) << r.out;
  // Two guide files, the index, the cache tag and the store marker.
  EXPECT_NE(r.out.find("names: 3\nfiles: 5\n"), std::string::npos) << r.out;
  r = RunProcess({ToolPath().string(), "guide", "names", store});
  EXPECT_EQ(r.out, "a\na TV\nb\n");
  // The last value is a number above 0 but does not fit into 32 bits, and it is refused as well.
  for (const char* bad : {"0", "-1", "x", "99999999999"}) {
    r = RunProcess({ToolPath().string(), "guide", "import", (dir / "g.xml").string(), "--into",
                    store, "--max-names", bad});
    EXPECT_EQ(r.exitCode, 64) << bad;
  }
}

// An import killed during an endless download leaves its partial download file beside the
// store; the next import removes it.
TEST(GuideCommand, NextImportRemovesThePartialFileOfAKilledOne) {
  namespace fs = std::filesystem;
  ScratchDir dir("guide-tool");
  test::ScriptedHttpServer endless(
      [](test::ScriptedHttpServer& server, int fd, const std::string&) {
        if (!test::ScriptedHttpServer::Send(
                fd, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n<tv>"))
          return;
        // The response has no Content-Length, so its body ends only when the connection closes.
        // This keeps the import in its download until it is killed.
        const std::string chunk(64 << 10, ' ');
        while (test::ScriptedHttpServer::Send(fd, chunk)) {
          if (!server.Sleep(std::chrono::milliseconds(5))) return;
        }
      });
  const std::string store = (dir / "TVGuide").string();
  // Looks in the folder that holds the store, not inside the store, for names beginning with
  // "TVGuide.tmp". Every call scans again, so the same check serves before and after the second
  // import.
  auto partials = [&] {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("TVGuide.tmp", 0) == 0) found.push_back(name);
    }
    return found;
  };
  // Started without waiting, because the test needs the pid to kill the import while it is still
  // downloading.
  const pid_t pid = test::SpawnTiedChild(
      {ToolPath().string(), "guide", "import", endless.Url("/endless.xml"), "--into", store});
  ASSERT_GT(pid, 0);
  // Waits for the partial file instead of a fixed time. If none appears within 30 seconds the loop
  // just ends, and the assertion after the kill reports it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (partials().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Lets the download run on a little after the file appears, so that the kill lands in the middle
  // of it. SIGKILL cannot be caught, so the tool has no chance to remove the file itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::kill(pid, SIGKILL);
  // Collecting the child makes sure it is gone before the folder is checked and the next import
  // starts.
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_FALSE(partials().empty()) << "the killed download left no partial file";

  WriteFile(dir / "g.xml",
            "<tv><programme start=\"20100107060000 +0000\" channel=\"n\"><title>Morning</title>"
            "</programme></tv>");
  // The source is now a local file; what links this run to the killed one is the same --into path.
  const auto r = RunProcess(
      {ToolPath().string(), "guide", "import", (dir / "g.xml").string(), "--into", store});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The message is evaluated only when the check fails, so the index is never applied to an empty
  // list.
  EXPECT_TRUE(partials().empty()) << partials()[0];
}

}  // namespace
}  // namespace kvelo
