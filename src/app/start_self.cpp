#include "app/start_self.h"

#include "platform/process_launcher.h"

namespace kvelo {

std::filesystem::path SelfExecutablePath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

pid_t StartSelf(std::string_view arguments, ShowMode, std::string* error) {
  std::filesystem::path executable = SelfExecutablePath();
  if (executable.empty()) {
    if (error) *error = "cannot find the own executable (/proc/self/exe)";
    return -1;
  }
  // The argument vector is handed over directly; the path is not part of the split text,
  // so blanks or backslashes in it need no quoting.
  return StartProcess(executable, arguments, error);
}

}  // namespace kvelo
