/*
 * Swaps XDG_RUNTIME_DIR for a new folder in the constructor; the destructor restores or unsets the
 * variable first and deletes the folder afterwards.
 */
#include "support/private_runtime_dir.h"

#include <cstdlib>
#include <stdexcept>

namespace kvelo::test {

PrivateRuntimeDir::PrivateRuntimeDir() {
  std::string pattern = "/tmp/kvrt-XXXXXX";
  // mkdtemp writes the real name over the X's in place.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  if (const char* value = std::getenv("XDG_RUNTIME_DIR")) {
    previous_ = value;
    hadPrevious_ = true;
  }
  ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
}

PrivateRuntimeDir::~PrivateRuntimeDir() {
  if (hadPrevious_) {
    ::setenv("XDG_RUNTIME_DIR", previous_.c_str(), 1);
  } else {
    ::unsetenv("XDG_RUNTIME_DIR");
  }
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kvelo::test
