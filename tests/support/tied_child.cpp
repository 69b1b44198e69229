#include "support/tied_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

extern char** environ;

namespace kvelo::test {
namespace {

// Points the child's descriptor `target` at `source` (ours, or one of the stream constants).
// Runs between fork and exec: async-signal-safe calls only.
bool SetUpStream(int source, int target, int nullFd) {
  if (source == kInheritStream) return true;
  int from = source == kNullStream ? nullFd : source;
  if (from == target) return ::fcntl(target, F_SETFD, 0) == 0;  // keep it across exec
  return ::dup2(from, target) == target;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

pid_t SpawnTiedChild(const std::vector<std::string>& argv, const ChildStreams& streams,
                     const std::vector<std::string>* env) {
  if (argv.empty()) return -1;
  // Everything the child needs is prepared before fork: a child of a threaded process may
  // only make async-signal-safe calls until it execs.
  std::vector<std::string> argCopy = argv;
  std::vector<std::string> envCopy;
  if (env) envCopy = *env;
  std::vector<char*> args = Pointers(argCopy);
  std::vector<char*> envp = Pointers(envCopy);
  char** childEnv = env ? envp.data() : environ;
  int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nullFd < 0) return -1;
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the parent ended before the line above
    bool ok = SetUpStream(streams.in, 0, nullFd) && SetUpStream(streams.out, 1, nullFd) &&
              SetUpStream(streams.err, 2, nullFd);
    for (const auto& [ours, theirs] : streams.extra) ok = ok && SetUpStream(ours, theirs, nullFd);
    if (ok) ::execvpe(args[0], args.data(), childEnv);
    ::_exit(127);
  }
  ::close(nullFd);
  return pid;
}

}  // namespace kvelo::test
