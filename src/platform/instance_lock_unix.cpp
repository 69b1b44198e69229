/*
 * Keeps a name to one holder at a time through an exclusive flock on a ".lock" file in the runtime
 * folder. Take tries the lock without waiting, and the object it returns owns the descriptor until
 * Release closes it or a move passes it on. Nothing here deletes the file: two processes could
 * then lock different files of one name.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/instance_lock.h"
#include "platform/runtime_folder.h"

namespace kvelo {

InstanceLock::~InstanceLock() { Release(); }

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_), held_(other.held_) {
  // The source must give up the descriptor, or its destructor would close it and drop the lock.
  other.fd_ = -1;
  other.held_ = false;
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = other.fd_;
    held_ = other.held_;
    other.fd_ = -1;
    other.held_ = false;
  }
  return *this;
}

void InstanceLock::Release() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor drops the flock
  fd_ = -1;
  held_ = false;
}

InstanceLock InstanceLock::Take(std::string_view name, std::string* error) {
  InstanceLock lock;
  if (name.empty() || name.find('/') != std::string_view::npos) {
    if (error) *error = "invalid lock name '" + std::string(name) + "'";
    return lock;
  }
  std::filesystem::path folder = IpcRuntimeFolder(error);
  if (folder.empty()) return lock;
  std::filesystem::path file = folder / (std::string(name) + ".lock");
  int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (error) *error = "cannot open " + file.string() + ": " + std::strerror(errno);
    return lock;
  }
  lock.fd_ = fd;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  // A lock held elsewhere is not reported as an error: held_ stays false and no message is
  // written.
  if (rc == 0) {
    lock.held_ = true;
  } else if (errno != EWOULDBLOCK) {
    if (error) *error = "cannot lock " + file.string() + ": " + std::strerror(errno);
    lock.Release();
  }
  return lock;
}

}  // namespace kvelo
