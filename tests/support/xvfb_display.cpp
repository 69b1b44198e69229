#include "support/xvfb_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "support/test_support.h"
#include "support/tied_child.h"

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>

namespace kvelo::test {

XvfbDisplay::XvfbDisplay() : XvfbDisplay(640, 480) {}

XvfbDisplay::XvfbDisplay(int width, int height) {
  if (!RequireProgram("Xvfb", "xvfb")) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return;
  std::vector<std::string> args = {
      "Xvfb",      "-displayfd", "3",
      "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
      "-nolisten", "tcp",        "-noreset"};
  ChildStreams streams;
  // Neither output goes to ours: a test process that dies (a sanitizer's abort) must not leave
  // the server holding the test runner's output pipe open until the runner's time-out.
  streams.out = kNullStream;
  streams.err = kNullStream;
  streams.extra = {{fds[1], 3}};
  pid_t pid = SpawnTiedChild(args, streams);
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    ADD_FAILURE() << "Xvfb could not be started";
    return;
  }
  std::string number;
  pollfd wait = {fds[0], POLLIN, 0};
  while (poll(&wait, 1, 10000) > 0) {
    char c;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (number.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    ADD_FAILURE() << "Xvfb did not report its display number";
    return;
  }
  pid_ = pid;
  name_ = ":" + number;
}

XvfbDisplay::~XvfbDisplay() {
  if (connection_) XCloseDisplay(static_cast<Display*>(connection_));
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::uint32_t XvfbDisplay::CreateWindow(int width, int height) {
  if (pid_ <= 0) return 0;
  if (!connection_) connection_ = XOpenDisplay(name_.c_str());
  auto* display = static_cast<Display*>(connection_);
  if (!display) return 0;
  int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                      BlackPixel(display, screen), BlackPixel(display, screen));
  XMapWindow(display, window);
  XSync(display, False);
  return static_cast<std::uint32_t>(window);
}

}  // namespace kvelo::test
