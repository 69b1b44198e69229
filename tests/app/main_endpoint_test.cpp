#include "app/main_endpoint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/fake_user_interface.h"
#include "support/private_runtime_dir.h"

namespace kvelo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kMain = "KveloPlayerMainWndClass_0123456789abcdef0123456789abcdef";
constexpr int kUiTimeoutMs = 300;

// The main window's endpoint over a fake user interface whose posted work runs only when the
// test lets its "user-interface thread" run (RunPosted); until then the thread is stalled.
class MainEndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainWindowActions actions;
    actions.menuCommand = [this](int command) { commands_.push_back(command); };
    actions.close = [this] { ++closes_; };
    actions.restore = [this] { ++restores_; };
    ASSERT_TRUE(server_.Listen(kMain, MainEndpointHandler(ui_, std::move(actions), kUiTimeoutMs)));
  }
  void TearDown() override { StopUiThread(); }

  // Runs the posted work on a thread of its own, as a responsive user interface would.
  void StartUiThread() {
    uiRunning_ = true;
    uiThread_ = std::thread([this] {
      while (uiRunning_) {
        ui_.RunPosted();
        std::this_thread::sleep_for(5ms);
      }
    });
  }
  void StopUiThread() {
    uiRunning_ = false;
    if (uiThread_.joinable()) uiThread_.join();
  }
  std::optional<IpcReply> Send(IpcMessageKind kind, std::int64_t param = 0) {
    return SendEndpointMessage(server_.Path(), {kind, param}, 3000);
  }

  test::PrivateRuntimeDir runtime_;
  test::FakeUserInterface ui_;
  EndpointServer server_;
  // Written by the actions, which run on the thread that runs the posted work.
  std::vector<int> commands_;
  std::atomic<int> closes_{0};
  std::atomic<int> restores_{0};
  std::atomic<bool> uiRunning_{false};
  std::thread uiThread_;
};

// With the user-interface thread stalled, a ping and a close request are answered "busy"
// after the time-out instead of freezing the endpoint; meanwhile a command from another
// client is answered at once, and it runs once the thread moves again while the close that
// was answered "busy" never runs.
TEST_F(MainEndpointTest, StalledUserInterfaceAnswersBusyAndOthersAreServed) {
  std::optional<IpcReply> ping, close;
  auto started = Clock::now();
  std::thread pinger([&] { ping = Send(IpcMessageKind::kPing); });
  std::thread closer([&] { close = Send(IpcMessageKind::kClose); });
  std::this_thread::sleep_for(50ms);
  auto commandStarted = Clock::now();
  std::optional<IpcReply> command = Send(IpcMessageKind::kCommand, 73);
  EXPECT_LT(Clock::now() - commandStarted, 200ms) << "a command waited for the stalled thread";
  pinger.join();
  closer.join();
  auto elapsed = Clock::now() - started;

  ASSERT_TRUE(command);
  EXPECT_TRUE(command->Answered());
  EXPECT_EQ(command->result, 1);
  ASSERT_TRUE(ping);
  EXPECT_EQ(ping->status, IpcReplyStatus::kBusy);
  ASSERT_TRUE(close);
  EXPECT_EQ(close->status, IpcReplyStatus::kBusy);
  EXPECT_GE(elapsed, std::chrono::milliseconds(kUiTimeoutMs));
  EXPECT_LT(elapsed, 2000ms);

  ui_.RunPosted();  // the thread moves again
  EXPECT_EQ(commands_, std::vector<int>{73});
  EXPECT_EQ(closes_, 0) << "a close answered busy ran later";
}

// With a responsive user-interface thread a ping is answered 1 and a close request is
// answered once the thread took it; a restore request is posted.
TEST_F(MainEndpointTest, ResponsiveUserInterfaceAnswers) {
  StartUiThread();
  std::optional<IpcReply> ping = Send(IpcMessageKind::kPing);
  ASSERT_TRUE(ping);
  EXPECT_TRUE(ping->Answered());
  EXPECT_EQ(ping->result, 1);
  std::optional<IpcReply> close = Send(IpcMessageKind::kClose);
  ASSERT_TRUE(close);
  EXPECT_TRUE(close->Answered());
  EXPECT_EQ(closes_, 1);
  EXPECT_TRUE(Send(IpcMessageKind::kRestore));
  StopUiThread();
  ui_.RunPosted();
  EXPECT_EQ(restores_, 1);
}

// Numbers that do not fit a command number are answered 0 and never run as a command (cut
// to an int, 4294967360 would be command 64, the exit).
TEST_F(MainEndpointTest, CommandNumbersOutOfRangeAreNotRun) {
  for (std::int64_t param :
       {std::int64_t{4294967360}, std::int64_t{-1}, std::int64_t{9223372036854775807}}) {
    std::optional<IpcReply> reply = Send(IpcMessageKind::kCommand, param);
    ASSERT_TRUE(reply) << param;
    EXPECT_EQ(reply->result, 0) << param;
  }
  EXPECT_EQ(ui_.RunPosted(), 0);
  EXPECT_TRUE(commands_.empty());
  // Kinds the main window does not serve get no answer.
  EXPECT_FALSE(Send(IpcMessageKind::kStatusText));
}

}  // namespace
}  // namespace kvelo
