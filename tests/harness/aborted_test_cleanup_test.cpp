// A test that aborts runs no destructors; the helpers it started must go with it anyway.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/nginx_server.h"
#include "support/test_support.h"
#include "support/xvfb_display.h"

namespace kvelo::test {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kReportVariable = "KVELO_ABORT_REPORT";

// True once no process with this pid exists any more (reaped by whoever adopted it).
bool GoneWithin(pid_t pid, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// The inner half, run only by the test below in a child process: starts an X server, a web
// server and a scratch folder, says where they are, and aborts.
TEST(AbortedTestCleanup, DISABLED_StartHelpersAndAbort) {
  const char* report = std::getenv(kReportVariable);
  ASSERT_NE(report, nullptr);
  XvfbDisplay display;
  ScratchDir scratch("aborting");
  fs::create_directories(scratch / "www");
  NginxServer server(scratch.path());
  ASSERT_TRUE(display.Running());
  ASSERT_TRUE(server.Start());
  {
    std::ofstream out(report);
    out << display.pid() << ' ' << server.pid() << ' ' << scratch.path().string() << '\n';
  }
  std::abort();
}

// Xvfb, nginx and the scratch folder of a test that aborted are gone soon after it.
TEST(AbortedTestCleanup, HelpersOfAnAbortedTestAreGone) {
  ScratchDir outer("abort-report");
  fs::path report = outer / "report.txt";
  ProcessResult run = RunProcess(
      {fs::read_symlink("/proc/self/exe").string(), "--gtest_also_run_disabled_tests",
       "--gtest_filter=AbortedTestCleanup.DISABLED_StartHelpersAndAbort"},
      {std::string(kReportVariable) + "=" + report.string()}, 60);
  EXPECT_NE(run.exitCode, 0) << "the inner test was meant to abort";
  pid_t xvfb = 0, nginx = 0;
  std::string folder;
  std::ifstream in(report);
  ASSERT_TRUE(in >> xvfb >> nginx >> folder) << run.out << run.err;
  ASSERT_GT(xvfb, 0);
  ASSERT_GT(nginx, 0);
  EXPECT_TRUE(GoneWithin(xvfb, 5s)) << "Xvfb " << xvfb << " outlived the aborted test";
  EXPECT_TRUE(GoneWithin(nginx, 5s)) << "nginx " << nginx << " outlived the aborted test";
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (fs::exists(folder) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(fs::exists(folder)) << "the scratch folder of the aborted test stayed";
}

}  // namespace
}  // namespace kvelo::test
