#pragma once
// A private X server (Xvfb) for tests that need a real window, and a plain X window on it.
// Not thread-safe; one object per test.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace kvelo::test {

class XvfbDisplay {
 public:
  // Starts Xvfb on a free display number (Xvfb picks it: -displayfd) with a 640x480 screen.
  // Fails the current test, naming the package, when Xvfb is missing or does not start.
  XvfbDisplay();
  // The same with a screen of the given size (player windows need more room).
  XvfbDisplay(int width, int height);
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  bool Running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // ":N"
  const std::string& Name() const { return name_; }
  // Opens a connection, makes a mapped width x height window and returns its id (0 on
  // failure). The connection stays open until the object dies.
  std::uint32_t CreateWindow(int width, int height);

 private:
  pid_t pid_ = -1;
  std::string name_;
  void* connection_ = nullptr;  // Display*
};

}  // namespace kvelo::test
