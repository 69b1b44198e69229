#pragma once
// Test media made by ffmpeg at test time. Thread-safe and safe across processes: each file is
// made once into <build>/test-media/ under a file lock and reused by every later test.
#include <filesystem>
#include <string>
#include <vector>

namespace kvelo::test {

// Returns <build>/test-media/<name>, running `ffmpeg -y <ffmpegArgs> <that path>` first when
// the file is not there yet. Fails the current test (naming the package) and returns an empty
// path when ffmpeg is missing or fails. For outputs that are folders (HLS), pass
// outputIsFolder: the path is then created as a folder and ffmpegArgs must write inside it
// themselves ("{dir}" in any argument is replaced by the folder).
std::filesystem::path EnsureTestMedia(const std::string& name,
                                      const std::vector<std::string>& ffmpegArgs,
                                      bool outputIsFolder = false);

// A 4-second 320x240 MPEG-TS with H.264 video (25 fps, keyframe every second) and one AAC
// stereo track.
std::filesystem::path SmallTsMedia();
// The same content in MP4 (its length is known without reading the whole file).
std::filesystem::path SmallMp4Media();
// The same picture with two audio tracks (1000 Hz and 440 Hz), in MPEG-TS.
std::filesystem::path TwoAudioTrackMedia();

}  // namespace kvelo::test
