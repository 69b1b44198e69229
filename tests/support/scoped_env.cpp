/*
 * Changing a variable first saves its earlier state, once per name, and the destructor puts it
 * back.
 */
#include "support/scoped_env.h"

#include <cstdlib>

namespace kvelo::test {

ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    // No saved value means the variable was absent, which differs from empty.
    if (it->second)
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      ::unsetenv(it->first.c_str());
  }
}

void ScopedEnv::Remember(const std::string& name) {
  // A second Set must not save the first one's value.
  for (const auto& [saved, value] : saved_)
    if (saved == name) return;
  const char* value = std::getenv(name.c_str());
  // Copied, since later setenv calls can invalidate getenv's pointer.
  saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

void ScopedEnv::Set(const std::string& name, const std::string& value) {
  Remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::Unset(const std::string& name) {
  Remember(name);
  ::unsetenv(name.c_str());
}

}  // namespace kvelo::test
