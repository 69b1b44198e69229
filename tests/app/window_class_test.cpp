#include "app/window_class.h"

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "app/command_switches.h"
#include "app/instance_mutex.h"
#include "app/process_roles.h"
#include "app/profile.h"
#include "app/relaunch.h"
#include "app/start_with_system.h"
#include "role_test_support.h"
#include "util/case_map.h"

namespace kvelo {
namespace {

class NamesTest : public test::RoleTest {};

// Window classes, mutexes and endpoints carry the product id and, where the names must
// keep installations apart, the InstanceKey.
TEST_F(NamesTest, ClassMutexAndEndpointNames) {
  const std::string key = Profile().instanceKey;
  ASSERT_EQ(key.size(), 32u);
  const std::pair<int, std::string> classes[] = {
      {0, "KveloPlayerParWndClass"},          {1, "KveloPlayerMainWndClass"},
      {2, "KveloPlayerVideoWndClass"},        {3, "KveloPlayerConfigWndClass"},
      {4, "KveloPlayerBgRecWndClass_" + key}, {5, "KveloPlayerBgPlaWndClass"},
      {6, "KveloPlayerAgentWndClass"},        {7, "KveloPlayerOtherWndClass"},
      {-1, "KveloPlayerOtherWndClass"},
  };
  for (const auto& [kind, name] : classes) EXPECT_EQ(WindowClassName(kind), name) << kind;

  EXPECT_EQ(InstanceMutexName(kWindowMain), "KveloPlayerMainWndClass_Mutex_" + key);
  EXPECT_EQ(InstanceMutexName(kWindowAgent), "KveloPlayerAgentWndClass_Mutex_" + key);
  EXPECT_EQ(InstanceMutexName(kWindowVideo), "");

  EXPECT_EQ(EndpointName(kWindowMain), "KveloPlayerMainWndClass_" + key);
  EXPECT_EQ(EndpointName(kWindowAgent), "KveloPlayerAgentWndClass_" + key);
  EXPECT_EQ(BackgroundRecorderEndpointName(4321), "KveloPlayerBgRecWndClass_" + key + ".4321");
  EXPECT_TRUE(BackgroundRecorderEndpointName(1).starts_with(BackgroundRecorderEndpointPrefix()));
}

// The player's and the agent's mutexes are independent; other kinds have none.
TEST_F(NamesTest, InstanceMutexes) {
  InstanceMutex player = TakeInstanceMutex(kWindowMain);
  EXPECT_TRUE(player.handle.Held());
  EXPECT_FALSE(player.alreadyRunning);
  EXPECT_TRUE(TakeInstanceMutex(kWindowMain).alreadyRunning);
  InstanceMutex agent = TakeInstanceMutex(kWindowAgent);
  EXPECT_TRUE(agent.handle.Held());
  InstanceMutex none = TakeInstanceMutex(kWindowVideo);
  EXPECT_FALSE(none.handle.Valid());
  EXPECT_FALSE(none.alreadyRunning);
}

// The role is chosen by the exact first argument; "/pu" first wins over everything.
TEST(RoleFromCommandLineTest, FirstArgumentDecides) {
  struct Case {
    std::vector<std::string> args;
    ProcessRole role;
  };
  const Case cases[] = {
      {{}, ProcessRole::kPlayer},
      {{"/close"}, ProcessRole::kClose},
      {{"/close", "/restart"}, ProcessRole::kClose},
      {{"/CLOSE"}, ProcessRole::kPlayer},
      {{"/ch", "1", "/close"}, ProcessRole::kPlayer},
      {{"/getvlc"}, ProcessRole::kEngineDownload},
      {{"/agent"}, ProcessRole::kAgent},
      {{"/bgrec", "|x|"}, ProcessRole::kBackgroundRecorder},
      {{"/wdog", "1", "2"}, ProcessRole::kWatchdog},
      {{"/Wdog", "1", "2"}, ProcessRole::kPlayer},
      {{"/pu", "x"}, ProcessRole::kUpdateFinisher},
      {{"/pufail"}, ProcessRole::kPlayer},
      {{"http://example.org/x.m3u8"}, ProcessRole::kPlayer},
  };
  for (const auto& c : cases) {
    SetCommandLine(c.args);
    EXPECT_EQ(RoleFromCommandLine(), c.role) << testing::PrintToString(c.args);
  }
  SetCommandLine(std::vector<std::string>{});
}

// Each switch is tested its own way: role switches only as the exact first argument, the
// others anywhere and in any case.
TEST(CommandSwitchesTest, EachSwitchByItsTest) {
  int firstArgumentSwitches = 0;
  for (const CommandSwitch& s : kAllSwitches) {
    const std::string upper = AsciiUpperCase(s.text);
    SetCommandLine({std::string(s.text)});
    EXPECT_TRUE(SwitchGiven(s)) << s.text;
    SetCommandLine({"/x", std::string(s.text)});
    EXPECT_EQ(SwitchGiven(s), s.test == SwitchTest::kPresence) << s.text;
    SetCommandLine({upper});
    EXPECT_EQ(SwitchGiven(s), s.test == SwitchTest::kPresence) << s.text;
    if (s.test == SwitchTest::kFirstArgument) ++firstArgumentSwitches;
  }
  EXPECT_EQ(firstArgumentSwitches, 6);  // close, getvlc, bgrec, agent, wdog, pu
  SetCommandLine(std::vector<std::string>{});
}

// Switch values convert to numbers only when they are whole numbers; anything else is 0.
TEST(SwitchNumberTest, NumbersOrZero) {
  const std::pair<const char*, std::int64_t> cases[] = {
      {"5", 5},
      {"+5", 5},
      {"-3", -3},
      {"0", 0},
      {"", 0},
      {"x", 0},
      {"5x", 0},
      {" 5", 0},
      {"+-5", 0},
      {"2047", 2047},
      {"99999999999999999999", 0},
  };
  for (const auto& [text, number] : cases) EXPECT_EQ(SwitchNumber(text), number) << text;
}

// Clamped switch values stay within their range whatever the text: numbers beyond it (of any
// length) give the nearer end, texts that are no number count as 0 before clamping.
TEST(SwitchNumberTest, ClampedValues) {
  struct Case {
    const char* text;
    std::int64_t low, high, expected;
  };
  const Case cases[] = {
      {"5", 1, 10, 5},
      {"0", 1, 10, 1},
      {"x", 1, 10, 1},
      {"", -5, 5, 0},
      {"11", 1, 10, 10},
      {"-3", 1, 10, 1},
      {"+7", 0, 2048, 7},
      {"4294967292", 0, 2048, 2048},
      {"9223372036854775807", 0, 2048, 2048},
      {"99999999999999999999", 0, 2048, 2048},
      {"-9223372036854775808", 0, 2048, 0},
      {"-99999999999999999999", -4, 4, -4},
      {"12x", 0, 2048, 0},
      {"+-5", 0, 2048, 0},
      {"-", 3, 9, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClampedSwitchNumber(c.text, c.low, c.high), c.expected) << c.text;
  EXPECT_EQ(ChannelSwitchNumber("4294967292"), kChannelSwitchLimit);
  EXPECT_EQ(ChannelSwitchNumber("3"), 3);
  EXPECT_EQ(ChannelSwitchNumber("-3"), 0);
}

// The end of the shutdown restarts with RestartArgs when set (trimmed), else starts the
// agent when tasks exist or the option is on, else closes the agent when the remote control
// is off.
TEST(RelaunchTest, PrecedenceOfTheRules) {
  struct Case {
    const char* restartArgs;
    bool tasks, autostart, remote;
    RelaunchAction action;
    const char* arguments;
  };
  const Case cases[] = {
      {"/nosplash /cfg", true, true, false, RelaunchAction::kRestart, "/nosplash /cfg"},
      {" ", false, false, false, RelaunchAction::kRestart, ""},
      {"  /preconf  ", false, false, true, RelaunchAction::kRestart, "/preconf"},
      {"", true, false, false, RelaunchAction::kStartAgent, "/agent"},
      {"", false, true, true, RelaunchAction::kStartAgent, "/agent"},
      {"", false, false, false, RelaunchAction::kCloseAgent, ""},
      {"", false, false, true, RelaunchAction::kNone, ""},
  };
  for (const auto& c : cases) {
    RelaunchDecision decision = DecideRelaunch(c.restartArgs, c.tasks, c.autostart, c.remote);
    EXPECT_EQ(decision.action, c.action) << "'" << c.restartArgs << "'";
    EXPECT_EQ(decision.arguments, c.arguments) << "'" << c.restartArgs << "'";
  }
}

class CarryOutRelaunchTest : public test::RoleTest {};

// Closing the agent sends it a close request; with no agent running it is skipped.
TEST_F(CarryOutRelaunchTest, ClosesTheAgent) {
  EXPECT_TRUE(CarryOutRelaunch({RelaunchAction::kCloseAgent, ""}));
  test::WindowRecorder agent;
  agent.Serve(EndpointName(kWindowAgent), "agent");
  EXPECT_TRUE(CarryOutRelaunch({RelaunchAction::kCloseAgent, ""}));
  EXPECT_TRUE(CarryOutRelaunch({RelaunchAction::kNone, ""}));
  std::vector<test::ReceivedMessage> messages = agent.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].message.kind, IpcMessageKind::kClose);
}

class StartWithSystemTest : public test::RoleTest {};

// The option names the executable of the profile and starts the agent.
TEST_F(StartWithSystemTest, OnOffForThisExecutable) {
  setenv("XDG_CONFIG_HOME", (scratch_ / "config").c_str(), 1);
  EXPECT_FALSE(StartWithSystemEnabled());
  ASSERT_TRUE(SetStartWithSystem(true));
  std::string entry = test::ReadFile(scratch_ / "config" / "autostart" / "kvelo-player.desktop");
  EXPECT_NE(entry.find("Exec=\"" + Profile().executablePath + "\" /agent\n"), std::string::npos)
      << entry;
  EXPECT_TRUE(StartWithSystemEnabled());
  ASSERT_TRUE(SetStartWithSystem(false));
  EXPECT_FALSE(StartWithSystemEnabled());
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace kvelo
