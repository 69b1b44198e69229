#pragma once
// Named instance locks, the program's "named mutexes": an exclusive flock on
// "<meeting folder>/<name>.lock" (see runtime_folder.h). The kernel releases the lock when
// the holding process ends, also when it crashes, so a stale lock file never blocks a start.
#include <string>
#include <string_view>

namespace kvelo {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();  // releases the lock
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Takes the lock of this name. The result holds it, unless another holder exists: then
  // AlreadyHeld() is true and nothing is held. The descriptor is not inherited by child
  // processes (a started watchdog or agent never keeps the player's lock). A second Take
  // of the same name in the same process also finds it held. Fails (Valid() false, reason
  // in *error) when the meeting folder or the lock file cannot be used. Thread-safe.
  static InstanceLock Take(std::string_view name, std::string* error = nullptr);

  // True while this object holds the lock.
  bool Held() const { return fd_ >= 0 && held_; }
  // True when another process (or another lock object) held it at Take.
  bool AlreadyHeld() const { return fd_ >= 0 && !held_; }
  bool Valid() const { return fd_ >= 0; }
  // Releases the lock (and the file descriptor) now.
  void Release();

 private:
  int fd_ = -1;
  bool held_ = false;
};

}  // namespace kvelo
