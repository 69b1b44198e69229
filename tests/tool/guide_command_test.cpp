#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kvelo
