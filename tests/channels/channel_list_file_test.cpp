// Telling a channel list handed to the player from a file to play: HLS playlists, media files
// and texts that are no list play; a list with entries loads.
#include "channels/channel_list_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;

struct TextCase {
  const char* name;
  std::string text;
  bool channelList;
};

// Each text is a channel list exactly when it has the header, an entry and no HLS-only tag.
TEST(ChannelListFileTest, TextTable) {
  const TextCase cases[] = {
      {"plain list", "#EXTM3U\n#EXTINF:-1,One\nhttp://a/1\n", true},
      {"crlf, attributes, bom",
       "\xEF\xBB\xBF#EXTM3U url-tvg=\"x\"\r\n#EXTINF:-1 tvg-id=\"1\",One\r\n"
       "udp://@239.0.0.1:1234\r\n",
       true},
      {"blank lines first", "\n\r\n  #EXTM3U\n#extinf:0,One\n/media/one.ts\n", true},
      {"list with options",
       "#EXTM3U\n#EXTVLCOPT:http-user-agent=x\n#EXTGRP:News\n"
       "#EXTINF:-1,One\nhttp://a/1\n#EXT-X-IPTV: x\n",
       true},
      {"name that reads like a tag", "#EXTM3U\n#EXTINF:-1,#EXT-X-ENDLIST show\nhttp://a/1\n", true},
      {"radio list with durations", "#EXTM3U\n#EXTINF:-1,TOP 100\nhttp://radio/top\n", true},
      {"header only", "#EXTM3U\n", false},
      {"no header", "#EXTINF:-1,One\nhttp://a/1\n", false},
      {"header not first", "http://a/1\n#EXTM3U\n#EXTINF:-1,One\n", false},
      {"empty", "", false},
      {"media playlist",
       "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n"
       "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2.0,\nseg0.ts\n#EXT-X-ENDLIST\n",
       false},
      {"media sequence only", "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:7\n#EXTINF:2.0,\nseg7.ts\n", false},
      {"master playlist",
       "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nlow.m3u8\n"
       "#EXTINF:-1,odd\nx\n",
       false},
      {"late hls tag", "#EXTM3U\n#EXTINF:10,\na.ts\n#EXTINF:10,\nb.ts\n#EXT-X-ENDLIST\n", false},
      {"vod type", "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXTINF:4,\na.ts\n", false},
      {"binary", std::string("\x47\x40\x00\x10\x00\x00\xB0\x0D", 8), false},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(IsChannelListText(c.text), c.channelList) << c.name;
  }
}

// The real-world samples: the channel lists with a header and entries are lists; every HLS
// playlist but the one that is in fact a radio list plays as a stream.
TEST(ChannelListFileTest, RealWorldSamples) {
  const fs::path data = test::TestDataDir();
  int lists = 0;
  for (const auto& entry : fs::recursive_directory_iterator(data / "m3u")) {
    if (!entry.is_regular_file() || entry.path().filename() == "PROVENANCE.md") continue;
    const std::string text = test::ReadFile(entry.path().string());
    const bool expected = text.find("#EXTINF") != std::string::npos &&
                          test::ReadFile(entry.path().string()).rfind("#EXTM3U", 0) == 0;
    EXPECT_EQ(ClassifyOpenedFile(entry.path().string()) == OpenedFileKind::kChannelList, expected)
        << entry.path();
    if (expected) ++lists;
  }
  EXPECT_GE(lists, 35);
  int streams = 0;
  for (const auto& entry : fs::recursive_directory_iterator(data / "hls")) {
    if (entry.path().extension() != ".m3u8") continue;
    const bool radioList = entry.path().filename() == "negativeDurationMediaPlaylist.m3u8";
    EXPECT_EQ(ClassifyOpenedFile(entry.path().string()),
              radioList ? OpenedFileKind::kChannelList : OpenedFileKind::kPlayable)
        << entry.path();
    ++streams;
  }
  EXPECT_GE(streams, 30);
}

// Files that cannot be read as text play as before: a missing file, a folder, a media file.
TEST(ChannelListFileTest, UnreadableAndMediaFilesPlay) {
  test::ScratchDir dir("opened-file");
  EXPECT_EQ(ClassifyOpenedFile((dir.path() / "missing.m3u").string()), OpenedFileKind::kPlayable);
  EXPECT_EQ(ClassifyOpenedFile(dir.path().string()), OpenedFileKind::kPlayable);
  const std::string media = (dir.path() / "clip.ts").string();
  test::WriteFile(media, std::string(4096, '\x47'));
  EXPECT_EQ(ClassifyOpenedFile(media), OpenedFileKind::kPlayable);
  const std::string list = (dir.path() / "mine.m3u8").string();
  std::string big = "#EXTM3U\n";
  while (big.size() < 2 * kOpenedFileSniffBytes) big += "#EXTINF:-1,Channel\nhttp://a/1\n";
  test::WriteFile(list, big);
  // A list larger than the part read is still one (the read is bounded, a 4 GB file costs
  // no more than a small one).
  EXPECT_EQ(ClassifyOpenedFile(list), OpenedFileKind::kChannelList);
}

}  // namespace
}  // namespace kvelo
