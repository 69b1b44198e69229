#pragma once
// Helpers shared by all test suites. Not thread-safe unless a function says so.
#include <filesystem>
#include <string>
#include <vector>

namespace kvelo::test {

// Folder of the real-world sample files (lists, guides, HLS playlists).
std::filesystem::path TestDataDir();
// Folder of the small committed fixtures (tests/fixtures).
std::filesystem::path FixturesDir();
// Build folder; media generated at test time goes below it.
std::filesystem::path BinaryDir();
// Paths of the two executables under test.
std::filesystem::path ToolPath();
std::filesystem::path PlayerPath();

// A fresh empty folder below the build folder, removed when the object dies.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name = "scratch");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Called once by every test executable's main before any test or thread starts: a guardian
// process waits for this process to end, however it ends, and then removes the scratch
// folders (ScratchDir) it left behind.
void StartScratchGuardian();

// Fails the current test (with the package to install) when the program is not on PATH.
// Returns true when it is there.
bool RequireProgram(const std::string& program, const std::string& debianPackage);

// Reads and writes whole files as bytes.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Result of a child process run to its end.
struct ProcessResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};
// Runs a program with arguments (no shell), optional extra environment "NAME=value" entries,
// waits at most timeoutSeconds (then kills it), and captures both output streams.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnv = {}, int timeoutSeconds = 60);

}  // namespace kvelo::test
