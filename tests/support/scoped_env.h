#pragma once
// Sets or removes environment variables for the life of the object and restores the previous
// values afterwards. Not thread-safe (the environment is process-wide).
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kvelo::test {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // Sets name to value (remembering the first previous value).
  void Set(const std::string& name, const std::string& value);
  // Removes name.
  void Unset(const std::string& name);

 private:
  void Remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace kvelo::test
