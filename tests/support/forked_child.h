#pragma once
// A child process made with fork() that runs a function of the test, for checks that need
// "another process" (a lock held elsewhere, an endpoint served elsewhere). The child reports
// readiness with Ready(), then waits until the parent ends it. Create it before the test
// starts threads of its own.
#include <sys/types.h>

#include <functional>

namespace kvelo::test {

class ForkedChild {
 public:
  // Forks; the child runs body(child) and then waits to be ended (or leaves with _exit(0)
  // if the parent is gone). The body calls Ready() once it has set itself up.
  explicit ForkedChild(const std::function<void(ForkedChild&)>& body);
  ~ForkedChild();  // kills and reaps the child when it still runs
  ForkedChild(const ForkedChild&) = delete;
  ForkedChild& operator=(const ForkedChild&) = delete;

  // In the child: tells the parent that the body is set up.
  void Ready();
  // In the parent: waits at most timeoutMs for Ready(); false on time-out or child death.
  bool WaitReady(int timeoutMs = 10000);
  // In the parent: ends the child (SIGKILL) and reaps it.
  void Kill();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int readyPipe_[2] = {-1, -1};
};

}  // namespace kvelo::test
