#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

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
  const std::vector<std::string> tz = {"TZ=UTC0"};
  auto r = RunProcess(
      {ToolPath().string(), "guide", "import", (dir / "g.xml").string(), "--into", store}, tz);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Телепрограмма успешно обновлена"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("imported: yes"), std::string::npos);
  r = RunProcess(
      {ToolPath().string(), "guide", "import", (dir / "g.xml").string(), "--into", store}, tz);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("Телепрограмма не изменилась"), std::string::npos) << r.out;

  r = RunProcess({ToolPath().string(), "guide", "names", store}, tz);
  EXPECT_EQ(r.out, "n\nNews\n");
  r = RunProcess({ToolPath().string(), "guide", "now", store, "News", "--at", "2010-01-07 06:30"},
                 tz);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "status: 1\ntitle: Morning\nstart: 06:00\nend: 07:00\nprogress: 500\n");
  r = RunProcess({ToolPath().string(), "guide", "now", store, "News", "--at", "2010-01-07 05:30",
                  "--shift", "1"},
                 tz);
  EXPECT_NE(r.out.find("status: 3"), std::string::npos) << r.out;
  r = RunProcess({ToolPath().string(), "guide", "list", store, "News", "--at", "2010-01-07 07:30"},
                 tz);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("  06:00 Morning\n> 07:00 Noon\n"), std::string::npos) << r.out;
  r = RunProcess({ToolPath().string(), "guide", "now", store, "Missing"}, tz);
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
  EXPECT_NE(r.out.find("Ошибка при обновлении телепрограммы"), std::string::npos) << r.out;
}

// "guide names" on a symbolic-link loop ends with status 1 and a message, never an abort.
TEST(GuideCommand, SymbolicLinkLoopIsAnError) {
  ScratchDir dir("guide-tool-loop");
  std::filesystem::create_symlink(dir / "loop", dir / "loop");
  auto r = RunProcess({ToolPath().string(), "guide", "names", (dir / "loop").string()});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("Too many levels of symbolic links"), std::string::npos) << r.err;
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
  auto r = RunProcess({ToolPath().string(), "guide", "import", (dir / "g.xml").string(), "--into",
                       store, "/pd", profile});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // A real guide (it would be imported within the limit), padded to 3 MiB.
  WriteFile(dir / "bomb.xml",
            "<tv><channel id=\"o\"><display-name>Other</display-name></channel>" +
                std::string(3 << 20, ' ') +
                "<programme start=\"20100107060000 +0000\" channel=\"o\"><title>Late</title>"
                "</programme></tv>");
  ASSERT_EQ(RunProcess({"gzip", (dir / "bomb.xml").string()}).exitCode, 0);
  r = RunProcess({ToolPath().string(), "guide", "import", (dir / "bomb.xml.gz").string(), "--into",
                  store, "/pd", profile});
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_NE(r.out.find("Ошибка при обновлении телепрограммы"), std::string::npos) << r.out;
  r = RunProcess({ToolPath().string(), "guide", "names", store});
  EXPECT_EQ(r.out, "n\nNews\n");
}

}  // namespace
}  // namespace kvelo
