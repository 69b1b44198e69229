#pragma once
// The start-with-the-system option: an XDG autostart entry
// "<config home>/autostart/<executable name>.desktop" (config home = $XDG_CONFIG_HOME, else
// ~/.config) that starts the agent at log-in. The option is on when that file exists and its
// Exec line, compared case-insensitively, is the quoted executable path followed by
// " /agent" (so an entry left by an installation elsewhere counts as off).
#include <filesystem>
#include <string>

namespace kvelo {

// The autostart file for this executable ("kvelo-player" gives "kvelo-player.desktop").
// Empty when neither $XDG_CONFIG_HOME nor $HOME is set. Thread-safe.
std::filesystem::path AutostartFile(const std::filesystem::path& executable);

// The Exec value as written to the file: the executable path in double quotes (with the
// characters that desktop entries reserve inside quotes escaped) followed by " /agent".
// Thread-safe.
std::string AutostartExec(const std::filesystem::path& executable);

// True when the option is on (see above). Any read failure counts as off. Thread-safe.
bool AutostartEnabled(const std::filesystem::path& executable);

// Switches the option: on writes the file (folder created when missing; written to a
// temporary file and renamed into place, so a crash never leaves half an entry); off
// deletes it (a missing file is fine). Returns false with the reason in *error on failure.
// Not safe against a concurrent call for the same executable.
bool SetAutostart(const std::filesystem::path& executable, bool enabled,
                  std::string* error = nullptr);

}  // namespace kvelo
