/*
 * Takes the lock named for a process kind and reports whether it was already held.
 */
#include "app/instance_mutex.h"

#include "app/window_class.h"

namespace kvelo {

InstanceMutex TakeInstanceMutex(int kind) {
  InstanceMutex mutex;
  std::string name = InstanceMutexName(kind);
  if (name.empty()) return mutex;
  mutex.handle = InstanceLock::Take(name);
  mutex.alreadyRunning = mutex.handle.AlreadyHeld();
  return mutex;
}

}  // namespace kvelo
