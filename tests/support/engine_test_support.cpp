/*
 * Prepares the environment for engine runs, polls conditions against a steady clock and reads file
 * sizes without throwing.
 */
#include "support/engine_test_support.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

namespace kvelo::test {

namespace fs = std::filesystem;

void EnsureRuntimeDir(const fs::path& folder) {
  const char* current = std::getenv("XDG_RUNTIME_DIR");
  if (current && *current) return;
  fs::create_directories(folder);
  // The umask may have narrowed or widened the mode at creation, so it is set explicitly.
  chmod(folder.c_str(), 0700);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Catches a condition that came true during the last sleep; a zero timeout still asks once.
  return condition();
}

std::uintmax_t FileSize(const fs::path& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? 0 : size;
}

}  // namespace kvelo::test
