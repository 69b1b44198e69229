/*
 * Supplies the folders, scratch space, file access and child processes that tests use. Each
 * ScratchDir name carries the process id, and the guardian relies on it to remove folders whose
 * destructors did not run. RunProcess builds the child's environment, starts it through
 * SpawnTiedChild with a pipe for each output stream, has DrainPipes collect both until they close
 * or the deadline passes, and then reaps the child.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "support/tied_child.h"

extern char** environ;

namespace kvelo::test {
namespace fs = std::filesystem;

static fs::path EnvPath(const char* name, const fs::path& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? fs::path(value) : fallback;
}

// The build writes the defaults in; the environment may point elsewhere.
fs::path TestDataDir() { return EnvPath("KVELO_TESTDATA", KVELO_TESTDATA_DEFAULT); }
fs::path FixturesDir() { return EnvPath("KVELO_FIXTURES", KVELO_FIXTURES_DEFAULT); }
fs::path BinaryDir() { return EnvPath("KVELO_BINARY_DIR", KVELO_BINARY_DIR_DEFAULT); }
fs::path ToolPath() { return KVELO_TOOL_PATH; }
fs::path PlayerPath() { return KVELO_PLAYER_PATH; }

ScratchDir::ScratchDir(const std::string& name) {
  std::random_device random;
  std::ostringstream unique;
  // The process id between dashes is the part the guardian searches for; the random number keeps
  // folders with equal names apart.
  unique << name << "-" << getpid() << "-" << std::hex << random();
  path_ = BinaryDir() / "test-scratch" / unique.str();
  fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

// Nothing is written to the pipe. The kernel closes this process's write end when it ends, even by
// SIGKILL, and the guardian's read then returns 0. If the pipe or the fork fails, the tests run
// without this clean-up.
void StartScratchGuardian() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  // Both dashes matter: process 12 looks for "-12-", which does not occur in "x-123-ab".
  std::string marker = "-" + std::to_string(::getpid()) + "-";
  fs::path root = BinaryDir() / "test-scratch";
  pid_t guardian = ::fork();
  if (guardian == 0) {
    // A session of its own, so that a kill of the test's process group spares it, and none
    // of the test's streams, so that ctest does not wait for it.
    ::setsid();
    ::close(fds[1]);
    int nullFd = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(nullFd, fd);
    char byte;
    // The guardian closed its own write end above, or this read would never see the end. An
    // interrupted read returns -1 and is repeated.
    while (::read(fds[0], &byte, 1) != 0) {
    }
    // ScratchDir names its folders "<name>-<pid>-<random>".
    std::error_code error;
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
      if (it->path().filename().string().find(marker) == std::string::npos) continue;
      std::error_code ignored;
      fs::remove_all(it->path(), ignored);
    }
    ::_exit(0);
  }
  // Our end closes only when this process ends; O_CLOEXEC keeps it from our children.
  ::close(fds[0]);
}

bool RequireProgram(const std::string& program, const std::string& debianPackage) {
  std::string command = "command -v " + program + " >/dev/null 2>&1";
  if (std::system(command.c_str()) == 0) return true;
  ADD_FAILURE() << "the program '" << program << "' is missing: install the Debian package '"
                << debianPackage << "' (scripts/bootstrap does)";
  return false;
}

std::string ReadFile(const fs::path& path) {
  // A file that cannot be opened gives an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

namespace {
// Reads both pipes until the child closes them or the deadline passes.
void DrainPipes(int outFd, int errFd, std::chrono::steady_clock::time_point deadline,
                ProcessResult& result, pid_t pid) {
  // The two pipes are polled together, because a child blocked on one full pipe would never close
  // the other.
  pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    // The time left is computed anew each round, so steady output cannot extend the deadline.
    if (left <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left)) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        // poll skips negative descriptors, so the finished pipe no longer wakes the loop.
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      }
    }
  }
}
}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnv, int timeoutSeconds) {
  ProcessResult result;
  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) return result;

  // The extra entries replace inherited ones of the same name (the first entry of a name is
  // the one a program sees).
  std::vector<std::string> envStrings = extraEnv;
  // Names are compared whole, up to the '=': an extra "PATH=/x" drops the inherited PATH entry but
  // keeps "PATH_INFO=y".
  auto overridden = [&extraEnv](const char* entry) {
    std::string_view text(entry);
    std::string_view name = text.substr(0, text.find('='));
    for (const auto& extra : extraEnv)
      if (std::string_view(extra).substr(0, extra.find('=')) == name) return true;
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (!overridden(*e)) envStrings.emplace_back(*e);
  ChildStreams streams;
  streams.out = outPipe[1];
  streams.err = errPipe[1];
  pid_t pid = SpawnTiedChild(argv, streams, &envStrings);
  // With our copies of the write ends left open, the pipes would not report their end after the
  // child exits.
  close(outPipe[1]);
  close(errPipe[1]);
  if (pid > 0) {
    DrainPipes(outPipe[0], errPipe[0],
               std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds), result,
               pid);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal, as after the time-out, keeps exitCode at -1.
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  }
  close(outPipe[0]);
  close(errPipe[0]);
  return result;
}

}  // namespace kvelo::test
