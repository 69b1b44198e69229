/*
 * Forks a child tied to the parent's life and uses a pipe for its one-byte ready signal. The
 * parent keeps the read end, the child the write end.
 */
#include "support/forked_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace kvelo::test {

ForkedChild::ForkedChild(const std::function<void(ForkedChild&)>& body) {
  if (::pipe2(readyPipe_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have died before prctl took effect, in which case no signal would come; a
    // changed parent pid shows it.
    if (::getppid() != parent) ::_exit(0);
    ::close(readyPipe_[0]);
    body(*this);
    for (;;) ::pause();
  }
  ::close(readyPipe_[1]);
  readyPipe_[1] = -1;
}

ForkedChild::~ForkedChild() {
  Kill();
  if (readyPipe_[0] >= 0) ::close(readyPipe_[0]);
}

void ForkedChild::Ready() {
  char byte = 1;
  ssize_t written = ::write(readyPipe_[1], &byte, 1);
  (void)written;
}

bool ForkedChild::WaitReady(int timeoutMs) {
  pollfd entry{readyPipe_[0], POLLIN, 0};
  if (::poll(&entry, 1, timeoutMs) <= 0) return false;
  char byte = 0;
  // A dead child closes the last write end, which wakes poll; read then returns 0.
  return ::read(readyPipe_[0], &byte, 1) == 1;
}

void ForkedChild::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // Makes a second Kill, such as the destructor's, do nothing.
  pid_ = -1;
}

}  // namespace kvelo::test
