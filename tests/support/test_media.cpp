/*
 * Makes media with ffmpeg once and returns its path from a cache folder shared by test processes.
 * The maker holds a lock file, writes under a partial name, renames the result and writes an empty
 * marker last; only that marker tells later callers the media is complete. The three fixed recipes
 * build their ffmpeg arguments from a common picture and codec part.
 */
#include "support/test_media.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "support/test_support.h"

namespace kvelo::test {
namespace fs = std::filesystem;

fs::path EnsureTestMedia(const std::string& name, const std::vector<std::string>& ffmpegArgs,
                         bool outputIsFolder) {
  fs::path folder = BinaryDir() / "test-media";
  fs::create_directories(folder);
  fs::path target = folder / name;
  fs::path done = folder / (name + ".done");
  if (fs::exists(done)) return target;
  if (!RequireProgram("ffmpeg", "ffmpeg")) return {};
  // One maker per file across parallel test processes.
  std::string lockPath = (folder / (name + ".lock")).string();
  // Close-on-exec keeps ffmpeg from inheriting the descriptor, which would hold the lock after
  // this process closes its own.
  int lock = open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
  if (lock >= 0) flock(lock, LOCK_EX);
  // Another process may have made the file while this one waited for the lock.
  if (!fs::exists(done)) {
    fs::path partial = folder / (name + ".part" + std::to_string(getpid()));
    std::error_code ignored;
    fs::remove_all(partial, ignored);
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
    if (outputIsFolder) fs::create_directories(partial);
    for (std::string arg : ffmpegArgs) {
      for (std::size_t at = arg.find("{dir}"); at != std::string::npos; at = arg.find("{dir}"))
        arg.replace(at, 5, partial.string());
      argv.push_back(arg);
    }
    if (!outputIsFolder) {
      // Keep the container format of the final name.
      argv.push_back(partial.string() + target.extension().string());
      // For small.ts and process 42 this gives small.ts.part42.ts, the path ffmpeg was told to
      // write.
      partial += target.extension();
    }
    ProcessResult made = RunProcess(argv, {}, 120);
    if (made.exitCode != 0) {
      ADD_FAILURE() << "ffmpeg could not make " << name << ": " << made.err;
      fs::remove_all(partial, ignored);
      if (lock >= 0) close(lock);
      return {};
    }
    // A run that died between rename and marker leaves a target behind, and rename cannot replace
    // a folder that has content.
    fs::remove_all(target, ignored);
    fs::rename(partial, target);
    WriteFile(done, "");
  }
  if (lock >= 0) close(lock);
  return target;
}

namespace {
const std::vector<std::string> kPicture = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25"};
// A keyframe interval of 25 frames at 25 fps is one second; the equal minimum and the disabled
// scene-cut detection keep extra keyframes out.
const std::vector<std::string> kVideoCodec = {
    "-c:v",          "libx264", "-preset", "veryfast", "-tune",       "zerolatency",
    "-pix_fmt",      "yuv420p", "-g",      "25",       "-keyint_min", "25",
    "-sc_threshold", "0",       "-b:v",    "400k"};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
}  // namespace

// The "-t 4" follows the inputs and so limits the output; the generated sources have no end of
// their own.
fs::path SmallTsMedia() {
  return EnsureTestMedia(
      "small.ts", Join({kPicture,
                        {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000", "-t", "4"},
                        kVideoCodec,
                        {"-c:a", "aac", "-b:a", "64k", "-ac", "2", "-f", "mpegts"}}));
}

fs::path SmallMp4Media() {
  return EnsureTestMedia(
      "small.mp4",
      Join({kPicture,
            {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000", "-t", "4"},
            kVideoCodec,
            {"-c:a", "aac", "-b:a", "64k", "-ac", "2", "-movflags", "+faststart", "-f", "mp4"}}));
}

fs::path TwoAudioTrackMedia() {
  // Explicit maps are needed, since ffmpeg picks just one audio stream by default. Input 1 becomes
  // a:0 (1000 Hz, eng) and input 2 becomes a:1 (440 Hz, rus).
  return EnsureTestMedia(
      "two-audio.ts", Join({kPicture,
                            {"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000", "-f",
                             "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "4",
                             "-map", "0:v", "-map", "1:a", "-map", "2:a"},
                            kVideoCodec,
                            {"-c:a", "aac", "-b:a", "64k", "-ac", "2", "-metadata:s:a:0",
                             "language=eng", "-metadata:s:a:1", "language=rus", "-f", "mpegts"}}));
}

}  // namespace kvelo::test
