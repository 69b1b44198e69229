#pragma once
// A private runtime folder ($XDG_RUNTIME_DIR) for one test, so that endpoints and instance
// locks of tests running in parallel never meet. The folder is made below /tmp because a
// socket path must stay short (about 107 bytes), which a folder deep in the build tree may
// not be. Not thread-safe: create it at the start of a test.
#include <filesystem>
#include <string>

namespace kvelo::test {

class PrivateRuntimeDir {
 public:
  // Creates the folder (mode 0700) and points XDG_RUNTIME_DIR of this process at it; the
  // previous value comes back when the object dies.
  PrivateRuntimeDir();
  ~PrivateRuntimeDir();
  PrivateRuntimeDir(const PrivateRuntimeDir&) = delete;
  PrivateRuntimeDir& operator=(const PrivateRuntimeDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // "XDG_RUNTIME_DIR=<folder>", for the environment of a child process.
  std::string EnvEntry() const { return "XDG_RUNTIME_DIR=" + path_.string(); }

 private:
  std::filesystem::path path_;
  std::string previous_;
  bool hadPrevious_ = false;
};

}  // namespace kvelo::test
