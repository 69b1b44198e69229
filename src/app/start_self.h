#pragma once
// Starting the program's own executable: the close role's restart, the watchdog, the
// shutdown's relaunch, the agent and the background-recording launcher all do it.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace kvelo {

// How the started program's first window should appear. A desktop on this system gives a
// new process no show command, so the mode is accepted for the callers' sake and not
// passed on; the started role decides how it shows itself.
enum class ShowMode { kNormal, kMinimized, kHidden };

// The running executable's full path (from /proc/self/exe). Empty when it cannot be read.
// Thread-safe.
std::filesystem::path SelfExecutablePath();

// Starts the own executable with the argument text (split by the Windows command-line
// rules, see platform/process_launcher.h) and does not wait. The child inherits the
// environment, so it uses the same profile. Returns its process id, or -1 with the reason
// in *error. Thread-safe.
pid_t StartSelf(std::string_view arguments, ShowMode showMode = ShowMode::kNormal,
                std::string* error = nullptr);

}  // namespace kvelo
