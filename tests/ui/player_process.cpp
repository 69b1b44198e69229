/*
 * Runs a program as a child of the test and reads back what it logs. The methods share one piece
 * of state, pid_: while it is positive there is a child to watch, and Wait, Running and Kill set
 * it to -1 once they are done with that child, so later calls return early. The log functions are
 * independent of the process and work on the file alone.
 */
#include "player_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "support/test_support.h"
#include "support/tied_child.h"

extern char** environ;

namespace kvelo::test {

PlayerProcess::~PlayerProcess() { Kill(); }

bool PlayerProcess::Start(const std::vector<std::string>& args,
                          const std::vector<std::string>& extraEnv) {
  return StartProgram(PlayerPath().string(), args, extraEnv);
}

bool PlayerProcess::StartProgram(const std::string& program, const std::vector<std::string>& args,
                                 const std::vector<std::string>& extraEnv) {
  std::vector<std::string> argvText = {program};
  argvText.insert(argvText.end(), args.begin(), args.end());
  // The inherited environment, with the extra entries replacing those of the same name.
  std::vector<std::string> envText;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    bool replaced = false;
    for (const std::string& extra : extraEnv) {
      // The comparison includes the '=', so an extra "AB=1" replaces "AB=0" but leaves "ABC=0" in
      // place.
      if (text.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0) replaced = true;
    }
    if (!replaced) envText.push_back(text);
  }
  envText.insert(envText.end(), extraEnv.begin(), extraEnv.end());
  ChildStreams streams;
  streams.in = kInheritStream;
  pid_ = SpawnTiedChild(argvText, streams, &envText);
  return pid_ > 0;
}

int PlayerProcess::Wait(int timeoutMs) {
  if (pid_ <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      pid_ = -1;
      // A child ended by a signal reports 128 plus its number, so SIGKILL (9) gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

bool PlayerProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // This reaps an ended child and drops its exit status, so a later Wait returns -1.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

void PlayerProcess::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  // Blocks until the killed child is reaped, which leaves no zombie.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::vector<std::string> LogMessages(const std::filesystem::path& log) {
  std::vector<std::string> messages;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The stamp takes 10 + 1 + 8 + 1 = 20 characters; shorter lines stay whole, and empty ones
    // still count as messages.
    messages.push_back(line.size() > 20 ? line.substr(20) : line);
  }
  return messages;
}

int WaitForLogMessage(const std::filesystem::path& log, const std::string& prefix, int timeoutMs,
                      size_t skip) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The log is read before the deadline is checked, so a timeout of 0 still looks once.
  do {
    std::vector<std::string> messages = LogMessages(log);
    for (size_t i = skip; i < messages.size(); ++i) {
      if (messages[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  } while (std::chrono::steady_clock::now() < deadline);
  return -1;
}

}  // namespace kvelo::test
