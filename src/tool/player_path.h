#pragma once
// The player executable whose profile the tool's commands use: kvelo-player beside this
// program, so the tool reads and writes the same profile as the player it is installed with.
#include <filesystem>
#include <string>
#include <system_error>

namespace kvelo::tool {

// kvelo-player in the folder of the running executable; the bare name "kvelo-player" when
// /proc/self/exe cannot be read. Thread-safe.
inline std::string PlayerPathBesideTool() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "kvelo-player";
  return (self.parent_path() / "kvelo-player").string();
}

}  // namespace kvelo::tool
