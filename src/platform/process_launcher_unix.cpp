/*
 * Converts between argument texts and argument lists, spawns children from them and keeps track of
 * those children until they are reaped. A started id sits in startedChildren until waitpid reports
 * its end, then moves to reapedChildren, which TerminateProcess consults before it signals
 * anything. Both lists share childrenLock, and the helpers ending in "Locked" expect the caller to
 * hold it. There is no reaper thread: ended children are collected when a later call comes by.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/process_launcher.h"

// POSIX leaves the declaration of environ to the program.
extern char** environ;

namespace kvelo {
namespace {
// guarded by childrenLock: children started here that have not been reaped yet
std::mutex childrenLock;
std::vector<pid_t> startedChildren;
// guarded by childrenLock: the latest reaped children, oldest first (kept so that
// TerminateProcess never signals a recycled id)
std::vector<pid_t> reapedChildren;
constexpr std::size_t kReapedKept = 256;

void ForgetLocked(pid_t pid) {
  startedChildren.erase(std::remove(startedChildren.begin(), startedChildren.end(), pid),
                        startedChildren.end());
  reapedChildren.push_back(pid);
  // Only the latest 256 ids are remembered: the 257th pushes out the oldest, so the list stays
  // bounded in a long-lived process.
  if (reapedChildren.size() > kReapedKept) reapedChildren.erase(reapedChildren.begin());
}

void ReapLocked() {
  // Collected first and forgotten afterwards, because ForgetLocked erases from startedChildren and
  // would invalidate the loop over it.
  std::vector<pid_t> ended;
  for (pid_t pid : startedChildren) {
    int status = 0;
    // Asks for each id by itself, not for any child (-1), so the exit status of children started
    // elsewhere in the process is left alone. ECHILD means the child was already collected, so it
    // counts as ended.
    pid_t rc = ::waitpid(pid, &status, WNOHANG);
    if (rc == pid || (rc < 0 && errno == ECHILD)) ended.push_back(pid);
  }
  for (pid_t pid : ended) ForgetLocked(pid);
}
}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view text) {
  std::vector<std::string> arguments;
  std::string current;
  bool inArgument = false;
  bool inQuotes = false;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (!inQuotes && (c == ' ' || c == '\t')) {
      // inArgument, not the length of current, decides whether there is something to store; this
      // keeps "" as an empty argument while a run of blanks yields nothing.
      if (inArgument) arguments.push_back(std::move(current));
      current.clear();
      inArgument = false;
      ++i;
      continue;
    }
    inArgument = true;
    if (c == '\\') {
      std::size_t run = 0;
      while (i < text.size() && text[i] == '\\') {
        ++run;
        ++i;
      }
      // Backslashes are special only in front of a quote. With three of them, 3 / 2 = 1 backslash
      // is kept and the odd one makes the quote literal; with two, one is kept and the quote is
      // handled in the next round.
      if (i < text.size() && text[i] == '"') {
        current.append(run / 2, '\\');
        if (run % 2 == 1) {
          current.push_back('"');
          ++i;
        }
        // An even run leaves the quote to the quote rule below.
      } else {
        current.append(run, '\\');
      }
      continue;
    }
    if (c == '"') {
      if (inQuotes && i + 1 < text.size() && text[i + 1] == '"') {
        current.push_back('"');
        i += 2;
        continue;
      }
      inQuotes = !inQuotes;
      ++i;
      continue;
    }
    current.push_back(c);
    ++i;
  }
  if (inArgument) arguments.push_back(std::move(current));
  return arguments;
}

// Backslashes are counted and held back until the next character shows whether they need doubling.
// For a blank-containing argument with \" inside, one held backslash becomes 1 * 2 + 1 = 3 before
// the quote, which SplitCommandLine reads as one backslash and a literal quote.
std::string QuoteArgument(std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string_view::npos)
    return std::string(argument);
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, '\\');
  quoted.push_back('"');
  return quoted;
}

pid_t StartProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                   std::string* error) {
  std::vector<std::string> argvStrings;
  argvStrings.push_back(program.string());
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once argvStrings is complete, since a later insertion could move the
  // strings. argvStrings must outlive the spawn call.
  for (auto& argument : argvStrings) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  // The dispositions of SIGKILL and SIGSTOP cannot be changed, so they are left out of the set to
  // reset.
  sigdelset(&signals, SIGKILL);
  sigdelset(&signals, SIGSTOP);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  // The mask and default set stored above take effect only with these flags.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  // Held across spawn and registration, so no other call here can see the new child before it is
  // listed.
  std::lock_guard lock(childrenLock);
  ReapLocked();
  pid_t pid = -1;
  // posix_spawn returns the error number itself, hence strerror(rc) and not errno. It takes a path
  // and does not search PATH.
  int rc = ::posix_spawn(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    if (error) *error = "cannot start " + program.string() + ": " + std::strerror(rc);
    return -1;
  }
  startedChildren.push_back(pid);
  // The system may hand out an id that an earlier child had; left in this list, the new child
  // could not be terminated.
  reapedChildren.erase(std::remove(reapedChildren.begin(), reapedChildren.end(), pid),
                       reapedChildren.end());
  return pid;
}

pid_t StartProcess(const std::filesystem::path& program, std::string_view argumentText,
                   std::string* error) {
  return StartProcess(program, SplitCommandLine(argumentText), error);
}

bool TerminateProcess(pid_t pid) {
  // To kill, 0 means the whole process group and negative values mean groups or every reachable
  // process.
  if (pid <= 0) return false;
  std::lock_guard lock(childrenLock);
  // A child of ours that has ended and been reaped: its id may belong to another process
  // by now, so it is never signalled.
  if (std::find(reapedChildren.begin(), reapedChildren.end(), pid) != reapedChildren.end())
    return false;
  if (std::find(startedChildren.begin(), startedChildren.end(), pid) != startedChildren.end()) {
    int status = 0;
    // A result of 0 means still running. Until it is reaped, even an ended child keeps its id, and
    // reaping here needs the lock, so the id cannot change hands before the kill below.
    pid_t rc = ::waitpid(pid, &status, WNOHANG);
    if (rc == pid || rc < 0) {
      ForgetLocked(pid);
      return false;  // it had ended already
    }
  }
  return ::kill(pid, SIGKILL) == 0;
}

bool WaitForChild(pid_t pid, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    {
      // The lock covers one non-blocking check and is released before the sleep, so other threads
      // can start or end processes during a long wait. A time-out of 0 still checks once.
      std::lock_guard lock(childrenLock);
      int status = 0;
      pid_t rc = ::waitpid(pid, &status, WNOHANG);
      // ECHILD also arises when another call reaped the child between two polls, so it counts as
      // ended.
      if (rc == pid || (rc < 0 && errno == ECHILD)) {
        if (std::find(startedChildren.begin(), startedChildren.end(), pid) != startedChildren.end())
          ForgetLocked(pid);
        return true;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void ReapStartedChildren() {
  std::lock_guard lock(childrenLock);
  ReapLocked();
}

}  // namespace kvelo
