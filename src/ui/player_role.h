#pragma once
// The player role: builds the user interface, runs the start-up sequence, the message loop and,
// on close, the shutdown sequence, which ends the process. Called by the role dispatch after
// the single-instance check has taken the player mutex (kept until the shutdown closes it).
// Main thread only; never returns normally (the shutdown terminates the process), except when
// the windows cannot be built.
#include "app/instance_mutex.h"

namespace kvelo {

int RunPlayerRole(InstanceMutex playerMutex);

}  // namespace kvelo
