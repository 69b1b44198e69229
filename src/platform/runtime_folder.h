#pragma once
// The private folder in which the program's processes meet: endpoints (Unix-domain
// sockets) and instance locks live in "<runtime dir>/kvelo". The runtime dir is
// $XDG_RUNTIME_DIR, else the temporary folder ($TMPDIR, else /tmp). The temporary folder is
// shared by every user, so there the folder is "kvelo-<uid>" instead: a folder another user
// created first must not lock us out or let him listen in.
#include <filesystem>
#include <string>

namespace kvelo {

// Returns the meeting folder, creating it with mode 0700 when missing. Fails (empty path,
// reason in *error) when it cannot be created, or when it exists but is not a folder owned
// by this user with no access for others (a folder planted by someone else is never used).
// Reads the environment on every call, so a test may point it elsewhere. Thread-safe.
std::filesystem::path IpcRuntimeFolder(std::string* error = nullptr);

}  // namespace kvelo
