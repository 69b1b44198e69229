#include "app/app_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <string>

namespace kvelo {
namespace {
// guarded by logFileLock
std::mutex logFileLock;
std::filesystem::path logFile;
std::atomic<bool> loggingEnabled{false};
}  // namespace

void AppLog::Open(const std::filesystem::path& file) {
  std::lock_guard lock(logFileLock);
  logFile = file;
  std::error_code ignored;
  loggingEnabled = std::filesystem::is_regular_file(file, ignored);
}

bool AppLog::Enabled() { return loggingEnabled; }

std::filesystem::path AppLog::File() {
  std::lock_guard lock(logFileLock);
  return logFile;
}

void AppLog::Write(std::string_view message) {
  if (!loggingEnabled) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
  std::string line = stamp;
  line.append(message);
  line.append("\r\n");
  std::filesystem::path file = File();
  // No O_CREAT: a log file deleted while running stays deleted. One write() per line keeps
  // lines from several threads and processes whole.
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    // Once the file is gone, logging stays off until the next start, even when the file
    // comes back.
    if (errno == ENOENT) loggingEnabled = false;
    return;
  }
  ssize_t written = ::write(fd, line.data(), line.size());
  (void)written;
  ::close(fd);
}

}  // namespace kvelo
