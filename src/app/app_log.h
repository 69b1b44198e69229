#pragma once
// The program's log: one line per message, "yyyy-MM-dd HH:mm:ss message" + CR LF.
// Logging is on only when the log file existed when the process started (the program never
// creates it; a user enables logging by creating it). Deleting the file while running stops
// logging silently; creating it again takes effect at the next start.
// All functions are thread-safe; a write failure drops the line silently.
#include <filesystem>
#include <string_view>

namespace kvelo {

class AppLog {
 public:
  // Chooses the log file and settles whether logging is on (the file exists now).
  // Called once by the early initialisation of every process.
  static void Open(const std::filesystem::path& file);
  static bool Enabled();
  static std::filesystem::path File();
  // Appends one line; does nothing when logging is off or the file is gone.
  static void Write(std::string_view message);
};

}  // namespace kvelo
