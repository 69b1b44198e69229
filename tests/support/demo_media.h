#pragma once
// The demo channel list of scripts/demo (three test pictures, one HLS channel, an XMLTV guide
// and a profile folder), made once into <build>/test-media/demo under a file lock and reused
// by every later test. Thread-safe and safe across processes.
#include <filesystem>

namespace kvelo::test {

// The demo folder (demo.m3u, guide.xml, media/, profile/); empty (and the current test fails,
// naming the package) when ffmpeg is missing or the script fails. Each channel is 30 seconds.
std::filesystem::path DemoMediaDir();

}  // namespace kvelo::test
