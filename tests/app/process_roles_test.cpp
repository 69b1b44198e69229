#include "app/process_roles.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include "app/instance_mutex.h"
#include "app/profile.h"
#include "app/window_class.h"
#include "platform/process_launcher.h"
#include "role_test_support.h"
#include "support/forked_child.h"
#include "support/tied_child.h"

namespace kvelo {
namespace {

using test::ReceivedMessage;
using test::WindowRecorder;
using Clock = std::chrono::steady_clock;

// (window, kind, param) of each received message, for comparing whole sequences.
struct Seen {
  std::string window;
  IpcMessageKind kind;
  std::int64_t param;
  bool operator==(const Seen&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << seen.window << ":" << static_cast<int>(seen.kind) << ":" << seen.param;
}
std::vector<Seen> Sequence(const std::vector<ReceivedMessage>& messages) {
  std::vector<Seen> sequence;
  for (const auto& m : messages) sequence.push_back({m.window, m.message.kind, m.message.param});
  return sequence;
}
const Seen kRestore{"main", IpcMessageKind::kRestore, 0};
Seen Command(std::int64_t number) { return {"main", IpcMessageKind::kCommand, number}; }

// A process that the watchdog may terminate in place of a hung player.
pid_t StartSleeper() {
  pid_t pid = test::SpawnTiedChild({"/bin/sleep", "60"});
  EXPECT_GT(pid, 0);
  return pid;
}

// True when the process ended by SIGKILL within the time.
bool KilledWithin(pid_t pid, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status = 0;
    pid_t rc = waitpid(pid, &status, WNOHANG);
    if (rc == pid) return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (rc < 0 || Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    usleep(10000);
  }
}

class HandOverTest : public test::RoleTest {};

// A second start while a player runs restores that player and forwards its switches as menu
// commands in the fixed order channel, full screen, surfing, tray; switch names in any case,
// the value after the last "/ch", and a value that is no number or below 1 giving channel 1.
TEST_F(HandOverTest, ForwardsTheSwitchesToTheRunningPlayer) {
  InstanceMutex running = TakeInstanceMutex(kWindowMain);
  ASSERT_TRUE(running.handle.Held());
  WindowRecorder player;
  player.Serve(EndpointName(kWindowMain), "main");

  struct Case {
    std::vector<std::string> args;
    std::vector<Seen> expected;
  };
  const Case cases[] = {
      {{"/ch", "5", "/fs", "/cells", "/tray"},
       {kRestore, Command(73), Command(0), Command(3), Command(62)}},
      {{"/CH", "5"}, {kRestore, Command(73)}},
      {{"/ch", "3", "/ch", "7"}, {kRestore, Command(75)}},
      {{"/ch", "0"}, {kRestore, Command(69)}},
      {{"/ch", "-4"}, {kRestore, Command(69)}},
      {{"/ch", "12x"}, {kRestore, Command(69)}},
      {{"/ch"}, {kRestore, Command(69)}},
      {{"/ch", "2047"}, {kRestore, Command(2115)}},
      {{"/Tray", "/CELLS", "/Fs", "/ch", "2"},
       {kRestore, Command(70), Command(0), Command(3), Command(62)}},
      {{"/fs", "12"}, {kRestore, Command(0)}},
      {{"/pd", ProfileFolder().string()}, {kRestore}},
      {{"/nosplash", "/cfg"}, {kRestore}},
  };
  std::size_t total = 0;
  for (const auto& c : cases) {
    test::ProcessResult result = RunPlayer(c.args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::vector<ReceivedMessage> messages = player.Messages();
    std::vector<ReceivedMessage> mine(messages.begin() + static_cast<long>(total), messages.end());
    total = messages.size();
    EXPECT_EQ(Sequence(mine), c.expected) << "arguments: " << testing::PrintToString(c.args);
    for (const auto& m : mine) EXPECT_NE(m.message.senderPid, getpid());
  }
}

// Channel numbers of any size stay channel numbers: values beyond every list (also ones
// that do not fit an int, or any integer) are forwarded as a channel beyond the last one,
// never cut into another menu command (4294967292 would become 64, the exit), and
// negative ones of any size give channel 1.
TEST_F(HandOverTest, HugeChannelNumbersStayChannelNumbers) {
  InstanceMutex running = TakeInstanceMutex(kWindowMain);
  ASSERT_TRUE(running.handle.Held());
  WindowRecorder player;
  player.Serve(EndpointName(kWindowMain), "main");
  const std::int64_t beyond = 68 + 2048;  // beyond every list's last channel (2047)
  const std::pair<std::string, std::int64_t> cases[] = {
      {"4294967292", beyond}, {"9223372036854775807", beyond}, {"99999999999999999999", beyond},
      {"2048", beyond},       {"-9223372036854775808", 69},    {"-99999999999999999999", 69},
  };
  std::size_t total = 0;
  for (const auto& [value, command] : cases) {
    test::ProcessResult result = RunPlayer({"/ch", value});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<ReceivedMessage> messages = player.Messages();
    std::vector<ReceivedMessage> mine(messages.begin() + static_cast<long>(total), messages.end());
    total = messages.size();
    EXPECT_EQ(Sequence(mine), (std::vector<Seen>{kRestore, Command(command)})) << value;
  }
}

// With the mutex held but no main window to talk to, a second start ends at once and quietly.
TEST_F(HandOverTest, NoWindowEndsQuietly) {
  InstanceMutex running = TakeInstanceMutex(kWindowMain);
  ASSERT_TRUE(running.handle.Held());
  test::ProcessResult result = RunPlayer({"/ch", "5"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
}

// Without a running player (mutex free) a start is a player start, even when a main-window
// endpoint exists: nothing is handed over.
TEST_F(HandOverTest, FreeMutexIsAPlayerStart) {
  WindowRecorder stray;
  stray.Serve(EndpointName(kWindowMain), "main");
  // The stray endpoint keeps the player's own one from being made, so "/close" would reach
  // the stray: the player is ended after a few seconds instead.
  std::string log = RunPlayerRoleAndClose({"/ch", "5"}, false);
  EXPECT_NE(log.find("appstart: Kvelo Player"), std::string::npos) << "the player role began";
  for (const auto& received : stray.Messages())
    EXPECT_NE(received.message.kind, IpcMessageKind::kCommand) << "nothing was handed over";
}

class CloseRoleTest : public test::RoleTest {};

// "/close" sends a close request to the main window and then to the agent, and ends.
TEST_F(CloseRoleTest, ClosesPlayerThenAgent) {
  WindowRecorder windows;
  windows.Serve(EndpointName(kWindowAgent), "agent");
  windows.Serve(EndpointName(kWindowMain), "main");
  test::ProcessResult result = RunPlayer({"/close"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Sequence(windows.Messages()),
            (std::vector<Seen>{{"main", IpcMessageKind::kClose, 0},
                               {"agent", IpcMessageKind::kClose, 0}}));
}

// A missing window is skipped silently; no window at all is fine too.
TEST_F(CloseRoleTest, SkipsMissingWindows) {
  test::ProcessResult nothing = RunPlayer({"/close"});
  EXPECT_EQ(nothing.exitCode, 0);
  EXPECT_EQ(nothing.err, "");

  WindowRecorder agent;
  agent.Serve(EndpointName(kWindowAgent), "agent");
  test::ProcessResult result = RunPlayer({"/close"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(Sequence(agent.Messages()), (std::vector<Seen>{{"agent", IpcMessageKind::kClose, 0}}));
}

// "/CLOSE" is not the close role (first-argument tests are exact), nor is "/close" after
// another argument: both are player starts, which here hand over to the running player.
TEST_F(CloseRoleTest, OnlyTheExactFirstArgumentSelectsIt) {
  InstanceMutex running = TakeInstanceMutex(kWindowMain);
  WindowRecorder windows;
  windows.Serve(EndpointName(kWindowMain), "main");
  windows.Serve(EndpointName(kWindowAgent), "agent");
  EXPECT_EQ(RunPlayer({"/CLOSE"}).exitCode, 0);
  EXPECT_EQ(RunPlayer({"/nosplash", "/close"}).exitCode, 0);
  EXPECT_EQ(Sequence(windows.Messages()), (std::vector<Seen>{kRestore, kRestore}));
}

// "/close /restart" starts the executable afterwards, without arguments, in the program's
// folder (here it finds the player running and restores it).
TEST_F(CloseRoleTest, RestartStartsThePlayerAgain) {
  InstanceMutex running = TakeInstanceMutex(kWindowMain);
  WindowRecorder windows;
  windows.Serve(EndpointName(kWindowMain), "main");
  test::ProcessResult result = RunPlayer({"/close", "/RESTART"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  ASSERT_TRUE(windows.WaitForMessages(2));
  std::vector<ReceivedMessage> messages = windows.Messages();
  EXPECT_EQ(Sequence(messages), (std::vector<Seen>{{"main", IpcMessageKind::kClose, 0}, kRestore}));
  EXPECT_EQ(messages[1].senderArgs, (std::vector<std::string>{test::PlayerPath().string()}));
  EXPECT_EQ(messages[1].senderCwd, std::filesystem::canonical(test::PlayerPath()).parent_path());
  EXPECT_NE(messages[1].message.senderPid, messages[0].message.senderPid);
}

// "/close" reports by its exit status whether each window confirmed the close: a window that
// answers "busy" (its user-interface thread is stalled) or gives no answer and stays fails
// it, with a line on standard error; the agent is still asked after a failed player.
TEST_F(CloseRoleTest, UnconfirmedCloseFailsTheExitStatus) {
  EndpointServer busy;
  std::atomic<int> busyCalls{0};
  ASSERT_TRUE(busy.Listen(EndpointName(kWindowMain), [&](const IpcMessage&) {
    ++busyCalls;
    IpcReply reply;
    reply.status = IpcReplyStatus::kBusy;
    return reply;
  }));
  WindowRecorder agent;
  agent.Serve(EndpointName(kWindowAgent), "agent");
  test::ProcessResult result = RunPlayer({"/close"});
  EXPECT_EQ(result.exitCode, kCloseNotConfirmedStatus);
  EXPECT_NE(result.err.find("the player did not confirm the close request"), std::string::npos)
      << result.err;
  EXPECT_EQ(busyCalls, 1);
  EXPECT_EQ(Sequence(agent.Messages()), (std::vector<Seen>{{"agent", IpcMessageKind::kClose, 0}}));
  busy.Stop();

  EndpointServer silent;
  ASSERT_TRUE(silent.Listen(EndpointName(kWindowMain),
                            [](const IpcMessage&) -> std::optional<IpcReply> { return {}; }));
  auto started = Clock::now();
  result = RunPlayer({"/close"});
  EXPECT_EQ(result.exitCode, kCloseNotConfirmedStatus) << result.err;
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(kCloseVanishWaitMs));
}

// A window that ends at once on the close request, before it could reply, has closed: the
// exit status is 0.
TEST_F(CloseRoleTest, WindowThatEndsBeforeReplyingCounts) {
  test::ForkedChild child([](test::ForkedChild& self) {
    auto* server = new EndpointServer;  // the process ends inside the handler
    if (server->Listen(EndpointName(kWindowMain),
                       [](const IpcMessage& message) -> std::optional<IpcReply> {
                         if (message.kind == IpcMessageKind::kClose) _exit(0);
                         return IpcReply{1, "", 0};
                       }))
      self.Ready();
  });
  ASSERT_TRUE(child.WaitReady());
  test::ProcessResult result = RunPlayer({"/close"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
}

class WatchdogTest : public test::RoleTest {
 protected:
  void SetUp() override {
    // Logging is on only when the log file exists when the process starts.
    test::WriteFile(FilePath(AppFile::kLog), "");
    running_ = TakeInstanceMutex(kWindowMain);
    ASSERT_TRUE(running_.handle.Held());
  }
  InstanceMutex running_;
};

// Only four failed pings in a row fire the watchdog (an answer in between starts the count
// again); it then kills the player, logs "watchdog fired!" and starts the player again with
// the arguments that followed the process id and the handle.
TEST_F(WatchdogTest, FiresAfterFourFailuresInARowAndRestartsWithTheSameArguments) {
  WindowRecorder player;
  // Ping 1 answered, 2-4 not (three failures), 5 answered, then none.
  player.SetPingAnswer([](int n) { return n == 1 || n == 5; });
  player.Serve(EndpointName(kWindowMain), "main");
  pid_t hungPlayer = StartSleeper();
  ASSERT_GT(hungPlayer, 0);

  auto started = Clock::now();
  test::ProcessResult result =
      RunPlayer({"/wdog", std::to_string(hungPlayer), "0", "/ch", "3", "a b"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(2 * kWatchdogSleepMs));

  EXPECT_TRUE(KilledWithin(hungPlayer, 5000));
  EXPECT_NE(test::ReadFile(FilePath(AppFile::kLog)).find(" watchdog fired!\r\n"),
            std::string::npos);
  ASSERT_TRUE(player.WaitForMessages(2));
  std::vector<ReceivedMessage> messages = player.Messages();
  EXPECT_EQ(Sequence(messages), (std::vector<Seen>{kRestore, Command(71)}));
  EXPECT_EQ(messages[0].pingsBefore, 9);
  EXPECT_EQ(messages[0].senderArgs,
            (std::vector<std::string>{test::PlayerPath().string(), "/ch", "3", "a b"}));
}

// An answer counts only from the process the handle names: a main window served by another
// process fires the watchdog after four pings, although each was answered.
TEST_F(WatchdogTest, AnswersFromAnotherProcessDoNotCount) {
  WindowRecorder impostor;
  impostor.Serve(EndpointName(kWindowMain), "main");
  pid_t hungPlayer = StartSleeper();
  ASSERT_GT(hungPlayer, 0);
  test::ProcessResult result = RunPlayer(
      {"/wdog", std::to_string(hungPlayer), std::to_string(hungPlayer), "/fs", "say \"hi\""});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(KilledWithin(hungPlayer, 5000));
  ASSERT_TRUE(impostor.WaitForMessages(2));
  std::vector<ReceivedMessage> messages = impostor.Messages();
  EXPECT_EQ(messages[0].pingsBefore, 4);
  EXPECT_EQ(messages[0].senderArgs,
            (std::vector<std::string>{test::PlayerPath().string(), "/fs", "say \"hi\""}));
}

// A main window whose endpoint answers every ping "busy" (its user-interface thread is
// stalled) is a hung window: the watchdog fires after four such answers.
TEST_F(WatchdogTest, BusyAnswersCountAsFailures) {
  EndpointServer stalled;
  std::atomic<int> pings{0};
  ASSERT_TRUE(stalled.Listen(EndpointName(kWindowMain), [&](const IpcMessage& message) {
    IpcReply reply;
    if (message.kind == IpcMessageKind::kPing) {
      ++pings;
      reply.status = IpcReplyStatus::kBusy;
    }
    return reply;
  }));
  pid_t hungPlayer = StartSleeper();
  ASSERT_GT(hungPlayer, 0);
  test::ProcessResult result = RunPlayer({"/wdog", std::to_string(hungPlayer), "0"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(KilledWithin(hungPlayer, 5000));
  EXPECT_EQ(pings, kWatchdogFailures);
}

// A player id of 0 fires (no window) without signalling the watchdog's own process group,
// which would take this test down with it.
TEST_F(WatchdogTest, ProcessIdZeroIsNeverSignalled) {
  test::ProcessResult result = RunPlayer({"/wdog", "0", "0"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(test::ReadFile(FilePath(AppFile::kLog)).find("watchdog fired!"), std::string::npos);
}

// The argument text of a watchdog start brings every player argument back unchanged.
TEST(WatchdogArgumentsTest, CarriesThePlayersArguments) {
  std::vector<std::string> args = {"/ch", "3", "a b", "", "x\"y"};
  std::string text = WatchdogArguments(1234, 5678, args);
  EXPECT_TRUE(text.starts_with("/wdog 1234 5678 /ch 3 \"a b\" ")) << text;
  std::vector<std::string> split = SplitCommandLine(text);
  ASSERT_EQ(split.size(), 3 + args.size());
  EXPECT_EQ(std::vector<std::string>(split.begin() + 3, split.end()), args);
}

class RoleDispatchTest : public test::RoleTest {};

// Roles whose bodies come later say so and end with status 2; "/pu" runs before the profile
// is settled (a profile folder that cannot be made does not stop it).
TEST_F(RoleDispatchTest, RolesNotBuiltYet) {
  struct Case {
    std::vector<std::string> args;
    std::string role;
  };
  const Case cases[] = {
      {{"/agent"}, "agent"},
      {{"/bgrec", "|1|rec|"}, "background recorder"},
      {{"/getvlc", "3.0.20", "0"}, "engine download"},
      {{"/pu", "/tmp/new-kvelo-player", "/pd", "/proc/kvelo-cannot-create"}, "update finisher"},
  };
  for (const auto& c : cases) {
    test::ProcessResult result = RunPlayer(c.args);
    EXPECT_EQ(result.exitCode, kRoleNotBuiltStatus) << testing::PrintToString(c.args);
    EXPECT_NE(result.err.find("the " + c.role + " role is not built yet"), std::string::npos)
        << result.err;
  }
}

// A role switch that is not the exact first argument starts the player role.
TEST_F(RoleDispatchTest, OtherFirstArgumentsStartThePlayer) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"/Agent"}, std::vector<std::string>{"/cfg", "/agent"}}) {
    std::string log = RunPlayerRoleAndClose(args);
    EXPECT_NE(log.find("appstart: Kvelo Player"), std::string::npos)
        << testing::PrintToString(args);
  }
}

// A profile folder that cannot be created ends every other role with the error text.
TEST_F(RoleDispatchTest, ProfileFolderFailureEndsTheStart) {
  test::ProcessResult result = RunPlayer({"/pd", "/proc/kvelo-cannot-create/x"});
  EXPECT_EQ(result.exitCode, kEarlyInitFailedStatus);
  EXPECT_NE(result.err.find("Не удаётся создать папку профиля!"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("/proc/kvelo-cannot-create/x"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace kvelo
