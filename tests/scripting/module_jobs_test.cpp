#include "scripting/module_jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "scripting/module_host.h"
#include "support/fake_user_interface.h"

namespace kvelo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The module side: every call blocks until the test releases it (as a module doing network
// work would), and records the thread it ran on.
class BlockingModules : public ModuleHost {
 public:
  std::string CallModules(const std::string& action, const std::string& address,
                          const std::string& param, int* outIndex, bool, bool) override {
    std::unique_lock lock(mutex_);
    callThread_ = std::this_thread::get_id();
    entered_ = true;
    wake_.notify_all();
    wake_.wait(lock, [&] { return released_; });
    if (outIndex) *outIndex = 2;
    return action + " " + address + " " + param;
  }
  std::string EvaluateScript(const std::string&, bool) override { return {}; }
  void SetPlaylistScript(const std::string&) override {}

  bool WaitEntered() {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, 10s, [&] { return entered_; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    wake_.notify_all();
  }
  std::thread::id CallThread() {
    std::lock_guard lock(mutex_);
    return callThread_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool entered_ = false, released_ = false;
  std::thread::id callThread_;
};

// A module call as a job returns at once while the module blocks; the module runs on a worker
// thread, and the answer (text and module index) arrives in the completion, which runs on the
// user-interface thread (the one running the posted work) and only once the call is done.
TEST(ModuleJobsTest, CallRunsOnAWorkerAndCompletesOnTheUserInterfaceThread) {
  test::FakeUserInterface ui;
  BlockingModules modules;
  ModuleJobs jobs(ui);
  std::optional<ModuleAnswer> answer;
  std::thread::id completionThread;
  auto started = Clock::now();
  jobs.CallModules(modules, {"getmrl", "http://h/a", "p"}, [&](const ModuleAnswer& a) {
    answer = a;
    completionThread = std::this_thread::get_id();
  });
  EXPECT_LT(Clock::now() - started, 200ms) << "the caller waited for the module";
  ASSERT_TRUE(modules.WaitEntered());
  EXPECT_NE(modules.CallThread(), std::this_thread::get_id());
  EXPECT_EQ(ui.RunPosted(), 0) << "a completion before the module answered";
  EXPECT_FALSE(answer);

  modules.Release();
  jobs.WaitIdle();
  EXPECT_EQ(ui.RunPosted(), 1);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->text, "getmrl http://h/a p");
  EXPECT_EQ(answer->index, 2);
  EXPECT_EQ(completionThread, std::this_thread::get_id());
}

// A completion still queued when the jobs object is destroyed does not run (what it would
// touch may be gone); the destructor waits for the running work.
TEST(ModuleJobsTest, CompletionAfterDestructionIsDropped) {
  test::FakeUserInterface ui;
  BlockingModules modules;
  bool ran = false;
  {
    ModuleJobs jobs(ui);
    jobs.CallModules(modules, {"gettvg", "http://h/g", ""},
                     [&](const ModuleAnswer&) { ran = true; });
    ASSERT_TRUE(modules.WaitEntered());
    modules.Release();
  }
  EXPECT_EQ(ui.RunPosted(), 1);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace kvelo
