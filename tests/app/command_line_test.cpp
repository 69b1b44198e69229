#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace kvelo {
namespace {

struct SwitchCase {
  const char* name;
  std::vector<std::string> args;
  const char* word;
  bool present;
  int index;
  const char* value;
};

// The presence test ignores case (Latin and Cyrillic) and looks at every argument; the value
// is the argument after the last occurrence.
TEST(CommandLineTest, PresenceTestAndValues) {
  const SwitchCase cases[] = {
      {"absent", {"/fs", "2"}, "/ch", false, 0, ""},
      {"capitals", {"/CH", "5"}, "/ch", true, 1, "5"},
      {"last occurrence", {"/ch", "3", "/ch", "7"}, "/ch", true, 3, "7"},
      {"last argument has no value", {"/cells", "/fs"}, "/fs", true, 2, ""},
      {"anywhere", {"file.ts", "/nosplash", "/pd", "x"}, "/NOSPLASH", true, 2, "/pd"},
      {"cyrillic case", {"/ПРОФ", "a"}, "/проф", true, 1, "a"},
      {"whole argument only", {"/chx", "4"}, "/ch", false, 0, ""},
      {"empty command line", {}, "/ch", false, 0, ""},
  };
  for (const SwitchCase& c : cases) {
    SetCommandLine(c.args);
    EXPECT_EQ(CommandLineHasSwitch(c.word), c.present) << c.name;
    EXPECT_EQ(CommandLineSwitchIndex(c.word), c.index) << c.name;
    EXPECT_EQ(CommandLineSwitchValue(c.word), c.value) << c.name;
  }
}

// The first-argument test is exact and case-sensitive, and looks at the first argument only.
TEST(CommandLineTest, FirstArgumentTestIsCaseSensitive) {
  SetCommandLine({"/CLOSE", "/close"});
  EXPECT_FALSE(FirstArgumentIs("/close"));
  EXPECT_TRUE(CommandLineHasSwitch("/close"));
  SetCommandLine({"/bgrec", "|rec|"});
  EXPECT_TRUE(FirstArgumentIs("/bgrec"));
  EXPECT_EQ(CommandLineArg(2), "|rec|");
  EXPECT_EQ(CommandLineArg(3), "");
  EXPECT_EQ(CommandLineArg(0), "");
  SetCommandLine(std::vector<std::string>{});
  EXPECT_FALSE(FirstArgumentIs(""));
}

// argv[0] is not an argument.
TEST(CommandLineTest, ArgvSkipsProgramName) {
  char program[] = "kvelo-player";
  char first[] = "/agent";
  char* argv[] = {program, first, nullptr};
  SetCommandLine(2, argv);
  EXPECT_EQ(CommandLineArgs(), std::vector<std::string>{"/agent"});
  EXPECT_TRUE(FirstArgumentIs("/agent"));
  EXPECT_FALSE(CommandLineHasSwitch("kvelo-player"));
}

// A first argument that names an existing file relative to the start folder is made absolute
// (the process leaves that folder before the player reads it); everything else stays.
TEST(CommandLineTest, FirstFileMadeAbsolute) {
  test::ScratchDir dir("first-file");
  test::WriteFile(dir.path() / "list.m3u", "#EXTM3U\n");
  test::WriteFile(dir.path() / "sub/clip.ts", "x");
  const std::string start = dir.path().string();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"list.m3u", "/ch", "2"}, {start + "/list.m3u", "/ch", "2"}},
      {{"./sub/../sub/clip.ts"}, {start + "/sub/clip.ts"}},
      {{"missing.m3u"}, {"missing.m3u"}},
      {{"/close"}, {"/close"}},
      {{"/srv/list.m3u"}, {"/srv/list.m3u"}},
      {{"http://host/list.m3u"}, {"http://host/list.m3u"}},
      {{"/ch", "list.m3u"}, {"/ch", "list.m3u"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WithAbsoluteFirstFile(c.args, start), c.expected)
        << (c.args.empty() ? "" : c.args.front());
  }
}

}  // namespace
}  // namespace kvelo
