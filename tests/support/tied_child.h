#pragma once
// Child processes of a test that never outlive it. A test that aborts, crashes or is killed
// by ctest's time-out runs no destructors, so a helper process (Xvfb, nginx, ffmpeg, a
// player under test) would stay behind and keep ctest waiting on its output. Children
// started here get SIGKILL from the kernel as soon as the thread that started them ends
// (PR_SET_PDEATHSIG), so start them from a thread that outlives them (the test's own).
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace kvelo::test {

// Where a standard stream of the child goes: a descriptor of ours, or one of these.
inline constexpr int kInheritStream = -1;
inline constexpr int kNullStream = -2;

struct ChildStreams {
  int in = kNullStream;
  int out = kInheritStream;
  int err = kInheritStream;
  // Further descriptors of ours given to the child under a number: {ours, child's}.
  std::vector<std::pair<int, int>> extra;
};

// Starts argv[0] (looked up on PATH when it holds no '/') with argv. env, when given, is the
// child's whole environment ("NAME=value" entries); otherwise it inherits ours. Returns the
// child's pid, or -1 when it could not be forked; a program that cannot be run makes the
// child exit with status 127.
pid_t SpawnTiedChild(const std::vector<std::string>& argv, const ChildStreams& streams = {},
                     const std::vector<std::string>* env = nullptr);

}  // namespace kvelo::test
