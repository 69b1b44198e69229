/*
 * Picks the per-user meeting folder from the environment, creates it if needed and then checks
 * what is really there. Creation and check are separate steps, so a folder that already existed
 * meets the same conditions as a new one.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/runtime_folder.h"

namespace kvelo {
namespace fs = std::filesystem;

namespace {
void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}
}  // namespace

fs::path IpcRuntimeFolder(std::string* error) {
  fs::path folder;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A variable that is set but empty counts as unset.
  if (runtime && *runtime) {
    folder = fs::path(runtime) / "kvelo";
  } else {
    const char* tmp = std::getenv("TMPDIR");
    fs::path base = tmp && *tmp ? fs::path(tmp) : fs::path("/tmp");
    folder = base / ("kvelo-" + std::to_string(geteuid()));
  }
  // Creating without looking first lets two processes start at once: the loser gets EEXIST and
  // goes on to the checks.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    SetError(error, "cannot create " + folder.string() + ": " + std::strerror(errno));
    return {};
  }
  struct stat info {};
  // lstat does not follow a symbolic link, so a link fails S_ISDIR below even if it points to a
  // proper folder.
  if (::lstat(folder.c_str(), &info) != 0) {
    SetError(error, "cannot read " + folder.string() + ": " + std::strerror(errno));
    return {};
  }
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    SetError(error, folder.string() + " is not a private folder of this user");
    return {};
  }
  return folder;
}

}  // namespace kvelo
