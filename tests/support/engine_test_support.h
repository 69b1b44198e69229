#pragma once
// What the suites and benchmarks that run the real engine share: the engine arguments of a
// run without a display or sound, the private runtime folder libvlc insists on, waiting for a
// condition, and the size of a file that may not exist yet. Uses no test framework, so the
// benchmarks link it as well. Not thread-safe unless a function says so.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "support/test_support.h"

namespace kvelo::test {

// Engine arguments (the setting's comma-separated form) for a run without a display, sound
// or session bus.
inline constexpr char kHeadlessEngineArguments[] =
    "vout=dummy,aout=dummy,quiet,no-disable-screensaver";

// Points XDG_RUNTIME_DIR at folder (made with mode 0700) unless it is already set and not
// empty: libvlc refuses to start without one. Throws std::filesystem::filesystem_error when
// the folder cannot be made. Call it before the first engine instance, not while other
// threads read the environment.
void EnsureRuntimeDir(const std::filesystem::path& folder);
// The same with the tests' folder, "test-runtime" below the build folder.
inline void EnsureRuntimeDir() { EnsureRuntimeDir(BinaryDir() / "test-runtime"); }

// Calls condition every 20 ms until it is true or the time is up; the last answer (one more
// call after the time is up). Runs on the calling thread.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);

// The size of a file in bytes; 0 when it does not exist or cannot be read. Thread-safe.
std::uintmax_t FileSize(const std::filesystem::path& path);

}  // namespace kvelo::test
