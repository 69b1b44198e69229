#pragma once
// The start-with-the-system option of this installation: an autostart entry that starts
// the agent at log-in (see platform/autostart.h), for the executable of Profile().
#include <string>

namespace kvelo {

// True when the entry exists and names this executable with " /agent". Thread-safe.
bool StartWithSystemEnabled();
// Writes or deletes the entry; false with the reason in *error on failure. Not safe
// against a concurrent call.
bool SetStartWithSystem(bool enabled, std::string* error = nullptr);

}  // namespace kvelo
