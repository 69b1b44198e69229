#pragma once
// The single-instance mutexes of the player and the agent.
#include "platform/instance_lock.h"

namespace kvelo {

struct InstanceMutex {
  InstanceLock handle;  // holds the lock unless alreadyRunning; keep it alive
  bool alreadyRunning = false;
};

// Takes the mutex of kind 1 (player) or 6 (agent). alreadyRunning is true exactly when
// another process (or an earlier take in this one) holds it; the handle then holds
// nothing. Other kinds, and a meeting folder that cannot be used, give an invalid handle and
// alreadyRunning false: the role then runs as if it were alone. Thread-safe.
InstanceMutex TakeInstanceMutex(int kind);

}  // namespace kvelo
