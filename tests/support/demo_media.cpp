/*
 * Makes the demo media once and hands out its folder. The existence check and the script run both
 * happen under an exclusive file lock, so callers that arrive together wait for the first one and
 * then reuse its result.
 */
#include "support/demo_media.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/test_support.h"

namespace kvelo::test {

std::filesystem::path DemoMediaDir() {
  if (!RequireProgram("ffmpeg", "ffmpeg")) return {};
  const std::filesystem::path folder = BinaryDir() / "test-media";
  std::filesystem::create_directories(folder);
  const std::filesystem::path demo = folder / "demo";
  const std::string lockPath = (folder / "demo.lock").string();
  int lock = open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  // flock belongs to the open file, so two threads that each open it also exclude one another.
  if (lock >= 0) flock(lock, LOCK_EX);
  std::filesystem::path result;
  if (std::filesystem::exists(demo / "demo.m3u") && std::filesystem::exists(demo / "guide.xml")) {
    result = demo;
  } else {
    const std::filesystem::path script =
        FixturesDir().parent_path().parent_path() / "scripts" / "demo";
    ProcessResult made =
        RunProcess({script.string(), "--make", demo.string()}, {"KVELO_DEMO_SECONDS=30"}, 300);
    if (made.exitCode == 0 && std::filesystem::exists(demo / "demo.m3u")) {
      result = demo;
    } else {
      ADD_FAILURE() << "scripts/demo --make failed: " << made.err;
    }
  }
  // Closing the descriptor releases the lock.
  if (lock >= 0) close(lock);
  return result;
}

}  // namespace kvelo::test
