#include "platform/process_launcher.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/test_support.h"

namespace kvelo {
namespace {

using Args = std::vector<std::string>;

struct SplitCase {
  const char* text;
  Args expected;
};

// Argument texts split by the Windows rules: blanks separate, quotes group, \" is a quote,
// backslashes are literal unless they precede a quote.
TEST(SplitCommandLineTest, FollowsTheWindowsRules) {
  const SplitCase cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"/agent", {"/agent"}},
      {"  /ch   5  ", {"/ch", "5"}},
      {"a\tb", {"a", "b"}},
      {R"(/ch 3 "a b")", {"/ch", "3", "a b"}},
      {R"("C:\Program Files\x.exe" /agent)", {R"(C:\Program Files\x.exe)", "/agent"}},
      {R"(ab"c d"ef)", {"abc def"}},
      {R"("")", {""}},
      {R"(a "" b)", {"a", "", "b"}},
      {R"(a\"b)", {"a\"b"}},
      {R"(a\\"b c")", {R"(a\b c)"}},
      {R"(a\\\"b)", {R"(a\"b)"}},
      {R"(a\\b)", {R"(a\\b)"}},
      {R"(a\ b)", {R"(a\)", "b"}},
      {R"("a ""quoted"" word")", {R"(a "quoted" word)"}},
      {R"("unclosed quote)", {"unclosed quote"}},
      {R"(trailing\)", {R"(trailing\)"}},
      {R"($HOME ; rm -rf / `x` 'y z')", {"$HOME", ";", "rm", "-rf", "/", "`x`", "'y", "z'"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.text), c.expected) << "text: " << c.text;
  }
}

// Plain arguments stay as they are, arguments with a blank go in quotes, and every argument
// survives the way through an argument text and back.
TEST(SplitCommandLineTest, QuoteArgumentRoundTrips) {
  EXPECT_EQ(QuoteArgument("/ch"), "/ch");
  EXPECT_EQ(QuoteArgument("a b"), "\"a b\"");
  EXPECT_EQ(QuoteArgument(R"(C:\x\y)"), R"(C:\x\y)");
  EXPECT_EQ(QuoteArgument(""), "\"\"");
  Args original = {"/wdog", "12",         "0",       "/ch",      "3",     "a b",  "x",
                   "",      "say \"hi\"", R"(a\"b)", R"(d\ e\)", "t\tab", R"(\\)"};
  std::string text;
  for (const auto& argument : original) text += (text.empty() ? "" : " ") + QuoteArgument(argument);
  EXPECT_EQ(SplitCommandLine(text), original) << text;
}

// A started program gets exactly the split arguments, with no shell in between.
TEST(StartProcessTest, PassesArgumentsWithoutAShell) {
  test::ScratchDir scratch("launcher");
  std::filesystem::path out = scratch / "args.txt";
  std::filesystem::path script = scratch / "print-args";
  test::WriteFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" +
                              out.string() + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);

  std::string error;
  pid_t pid = StartProcess(script, R"(one "two words" $HOME ;echo `id` a\"b)", &error);
  ASSERT_GT(pid, 0) << error;
  ASSERT_TRUE(WaitForChild(pid, 10000));
  EXPECT_EQ(test::ReadFile(out), "[one]\n[two words]\n[$HOME]\n[;echo]\n[`id`]\n[a\"b]\n");
}

// A missing program is reported, not started.
TEST(StartProcessTest, MissingProgramFails) {
  std::string error;
  EXPECT_EQ(StartProcess("/nonexistent/kvelo-nothing", "x", &error), -1);
  EXPECT_NE(error.find("/nonexistent/kvelo-nothing"), std::string::npos) << error;
}

// Terminating kills a running child; an ended and reaped child is never signalled again.
TEST(StartProcessTest, TerminateKillsAndKnowsEndedChildren) {
  pid_t pid = StartProcess("/bin/sleep", "30");
  ASSERT_GT(pid, 0);
  auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(TerminateProcess(pid));
  ASSERT_TRUE(WaitForChild(pid, 10000));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_FALSE(TerminateProcess(pid));

  pid_t quick = StartProcess("/bin/true", "");
  ASSERT_GT(quick, 0);
  ASSERT_TRUE(WaitForChild(quick, 10000));
  EXPECT_FALSE(TerminateProcess(quick));
  EXPECT_FALSE(TerminateProcess(0));
}

// Started children that end are reaped without anyone waiting for them (no zombies).
TEST(StartProcessTest, EndedChildrenAreReaped) {
  pid_t pid = StartProcess("/bin/true", "");
  ASSERT_GT(pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ReapStartedChildren();
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), -1);  // already reaped: no such child
}

}  // namespace
}  // namespace kvelo
