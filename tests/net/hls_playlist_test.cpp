// The playlist rules of the stream preprocessor, checked on playlist texts.
#include "net/hls_playlist.h"

#include <gtest/gtest.h>

#include <limits>

#include "net/stream_preprocessor.h"
#include "support/test_support.h"

namespace kvelo {
namespace {

// Which addresses the preprocessor takes.
TEST(PreprocessorQualifies, AddressTable) {
  struct Case {
    const char* address;
    bool qualifies;
  } cases[] = {{"hls:udp://239.0.0.1:1234", true},
               {"HLS:http://h/stream", true},
               {"http://h/live/index.m3u8", true},
               {"https://h/live/INDEX.M3U8?token=1", true},
               {"http://h/get?format=m3u8&id=2", true},
               {"rtmp://h/live/x", true},
               {"rtmpe://h:1935/app", true},
               {"ftp://h/list.m3u8", false},
               {"http://h/stream.ts", false},
               {"udp://@239.0.0.1:1234", false},
               {"rtmp", false},
               {"", false}};
  for (const Case& c : cases) EXPECT_EQ(PreprocessorQualifies(c.address), c.qualifies) << c.address;
}

// Variant choice: the highest bandwidth wins, the later one among equals; relative addresses
// resolve against the playlist address.
TEST(ScanPlaylist, VariantChoiceByBandwidth) {
  struct Case {
    const char* bandwidths[3];
    const char* chosen;
  } cases[] = {{{"800", "950", "600"}, "http://h/tv/v1.m3u8"},
               {{"950", "800", "950"}, "http://h/tv/v2.m3u8"},
               {{"100", "100", "100"}, "http://h/tv/v2.m3u8"}};
  for (const Case& c : cases) {
    std::string text = "#EXTM3U\n";
    for (int i = 0; i < 3; ++i)
      text += std::string("#EXT-X-STREAM-INF:PROGRAM-ID=1,AVERAGE-BANDWIDTH=5000000,BANDWIDTH=") +
              c.bandwidths[i] + ",RESOLUTION=640x360\nv" + std::to_string(i) + ".m3u8\n";
    PlaylistScan scan = ScanPlaylist(text, "http://h/tv/master.m3u8?x=1");
    EXPECT_TRUE(scan.isMaster);
    EXPECT_EQ(scan.chosenVariant, c.chosen) << c.bandwidths[0] << c.bandwidths[1];
    EXPECT_EQ(scan.segments.size(), 3u);
  }
}

// Tags of a live media playlist: sequence, target duration wait, segments, header; VOD marks.
TEST(ScanPlaylist, MediaPlaylistTags) {
  PlaylistScan live = ScanPlaylist(
      "#EXTM3U\r\n#EXT-X-VERSION:3\r\n#EXT-X-TARGETDURATION:10\r\n#EXT-X-MEDIA-SEQUENCE:100\r\n"
      "#EXTINF:10,\r\nseg100.ts\r\n#EXTINF:10,\r\n/abs/seg101.ts\r\n#EXTINF:10,\r\n"
      "https://cdn/seg102.ts\r\n",
      "http://h:8080/live/index.m3u8");
  EXPECT_TRUE(live.sawHeader);
  EXPECT_FALSE(live.isVod);
  EXPECT_FALSE(live.isMaster);
  EXPECT_EQ(live.mediaSeq, 100);
  EXPECT_EQ(live.wait, 8);
  EXPECT_EQ(live.segCount, 3);
  EXPECT_EQ(live.segments,
            (std::vector<std::string>{"http://h:8080/live/seg100.ts", "http://h:8080/abs/seg101.ts",
                                      "https://cdn/seg102.ts"}));
  EXPECT_TRUE(ScanPlaylist("#EXTM3U\n#EXT-X-PLAYLIST-TYPE:VOD\na.ts\n", "http://h/").isVod);
  EXPECT_TRUE(ScanPlaylist("#EXTM3U\na.ts\n#EXT-X-ENDLIST\n", "http://h/").isVod);
  EXPECT_FALSE(ScanPlaylist("#EXTM3U\n#EXT-X-PLAYLIST-TYPE:EVENT\na.ts\n", "http://h/").isVod);
}

// A response without "#EXTM3U" is a page: an embedded playlist address is followed.
TEST(ScanPlaylist, PageWithEmbeddedPlaylist) {
  PlaylistScan page = ScanPlaylist(
      "<html><script>var cfg={\"src\":\"https:\\/\\/h\\/live.m3u8?id=1&amp;x=2\"};</script>",
      "http://h/watch");
  EXPECT_TRUE(page.isMaster);
  EXPECT_EQ(page.chosenVariant, "https://h/live.m3u8?id=1&x=2");
  PlaylistScan none = ScanPlaylist("<html>nothing here</html>\nline\n", "http://h/");
  EXPECT_FALSE(none.isMaster);
  EXPECT_TRUE(none.segments.empty());
  EXPECT_EQ(none.segCount, 0);
}

// Addresses found in pages, including the escaped, protocol-relative and query forms.
TEST(FindPlaylistUrlInPage, PageTable) {
  struct Case {
    const char* page;
    const char* expected;
  } cases[] = {{"x https:\\/\\/h\\/live.m3u8?id=1&amp;x=2\" y", "https://h/live.m3u8?id=1&x=2"},
               {"<source src='https://h/a/b.m3u8'>", "https://h/a/b.m3u8"},
               {"<source src=\"//cdn/a.M3U8?t=1\\u0026s=2\">", "http://cdn/a.M3U8?t=1&s=2"},
               {"player?file=http://h/x.m3u8&autoplay=1", "http://h/x.m3u8"},
               {"file=http://h/x.m3u8?a=1&b=2 more", "http://h/x.m3u8?a=1"},
               {"no playlist here", ""},
               {"relative/only.m3u8", ""}};
  for (const Case& c : cases)
    EXPECT_EQ(FindPlaylistUrlInPage(c.page, ".m3u8"), c.expected) << c.page;
}

// The live sequence filter keeps only the new segments.
TEST(FilterNewSegments, SequenceTable) {
  std::vector<std::string> six = {"s1", "s2", "s3", "s4", "s5", "s6"};
  struct Case {
    std::int64_t nextSeq;
    std::vector<std::string> expected;
  } cases[] = {{102, {"s5", "s6"}}, {106, six}, {100, {}}, {110, six}};
  for (const Case& c : cases) {
    std::int64_t lastSeqEnd = -1;
    EXPECT_EQ(FilterNewSegments(six, 100, lastSeqEnd), six);  // the first playlist: everything
    EXPECT_EQ(lastSeqEnd, 106);
    EXPECT_EQ(FilterNewSegments(six, c.nextSeq, lastSeqEnd), c.expected) << c.nextSeq;
    EXPECT_EQ(lastSeqEnd, c.nextSeq + 6);
  }
  std::int64_t lastSeqEnd = -1;
  EXPECT_EQ(FilterNewSegments(six, -1, lastSeqEnd), six);  // no sequence tag
  EXPECT_EQ(FilterNewSegments(six, -1, lastSeqEnd), six);
  EXPECT_EQ(lastSeqEnd, -1);
}

// A media sequence at the top of the range (as a server may send, and as reading a longer
// number gives) does not overflow the filter: the end saturates, the first playlist keeps
// everything and a repeat of it keeps nothing.
TEST(FilterNewSegments, HugeSequenceDoesNotOverflow) {
  std::vector<std::string> two = {"s1", "s2"};
  PlaylistScan scan =
      ScanPlaylist("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:99999999999999999999\ns1\ns2\n", "http://h/");
  const std::int64_t top = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(scan.mediaSeq, top);
  std::int64_t lastSeqEnd = -1;
  EXPECT_EQ(FilterNewSegments(two, scan.mediaSeq, lastSeqEnd), two);
  EXPECT_EQ(lastSeqEnd, top);
  EXPECT_TRUE(FilterNewSegments(two, scan.mediaSeq, lastSeqEnd).empty());
  EXPECT_EQ(lastSeqEnd, top);
}

// Target-duration waits and the quiet-cycle limit.
TEST(QuietCycles, WaitTable) {
  struct Case {
    const char* tag;
    int wait, limit;
  } cases[] = {{"#EXT-X-TARGETDURATION:10", 8, 5},    // 8.5 goes to the even 8; 40/8 = 5
               {"#EXT-X-TARGETDURATION:30", 15, 3},   // 25.5 → 26, clamped to 15; 40/15 → 3
               {"#EXT-X-TARGETDURATION:2", 2, 20},    // 1.7 → 2
               {"#EXT-X-TARGETDURATION:6", 5, 8},     // 5.1 → 5
               {"#EXT-X-TARGETDURATION:4.5", 4, 10},  // 3.825 → 4
               {"", 2, 20}};                          // no tag: 2
  for (const Case& c : cases) {
    PlaylistScan scan = ScanPlaylist(std::string("#EXTM3U\n") + c.tag + "\na.ts\n", "http://h/");
    int wait = ClampWait(scan.wait < 0 ? 0 : scan.wait);
    EXPECT_EQ(wait, c.wait) << c.tag;
    EXPECT_EQ(QuietCycleLimit(wait), c.limit) << c.tag;
  }
}

// Relative references resolve as browsers do.
TEST(ResolveUrl, ReferenceTable) {
  const std::string base = "http://h:81/a/b/c.m3u8?q=1";
  struct Case {
    const char* reference;
    const char* expected;
  } cases[] = {{"d.ts", "http://h:81/a/b/d.ts"},       {"../d.ts", "http://h:81/a/d.ts"},
               {"/x/y.ts", "http://h:81/x/y.ts"},      {"//cdn/z.ts", "http://cdn/z.ts"},
               {"?r=2", "http://h:81/a/b/c.m3u8?r=2"}, {"./e/f.ts?s", "http://h:81/a/b/e/f.ts?s"},
               {"https://o/p.ts", "https://o/p.ts"},   {"../../../g.ts", "http://h:81/g.ts"}};
  for (const Case& c : cases) EXPECT_EQ(ResolveUrl(base, c.reference), c.expected) << c.reference;
  EXPECT_EQ(UrlHostPort("http://user:pw@h:81/a"), "h:81");
}

// Location headers: absolute, relative, and none.
TEST(RedirectTarget, HeaderTable) {
  std::string url = "http://h/live/index.m3u8";
  EXPECT_EQ(RedirectTarget("HTTP/1.1 302 Found\r\nLocation: /other/x.m3u8\r\n", url),
            "http://h/other/x.m3u8");
  EXPECT_EQ(RedirectTarget("HTTP/1.1 301 Moved\r\nlocation:  https://e/y.m3u8 \r\n", url),
            "https://e/y.m3u8");
  EXPECT_EQ(RedirectTarget("HTTP/1.1 200 OK\r\nContent-Type: x\r\n", url), "");
}

// Log display text: the newest line on top, cut to 1022 characters.
TEST(PrependLogLine, NewestFirstAndBounded) {
  EXPECT_EQ(PrependLogLine("old", "new"), "new\rold");
  std::string text = PrependLogLine(std::string(2000, 'o'), "n");
  EXPECT_EQ(text.size(), 1022u);
  EXPECT_EQ(text.substr(0, 2), "n\r");
}

// Real-world playlists of the sample folder are read without loss of their segment lines.
TEST(ScanPlaylist, RealWorldSamples) {
  namespace fs = std::filesystem;
  int read = 0;
  for (const auto& entry : fs::recursive_directory_iterator(test::TestDataDir() / "hls")) {
    if (entry.path().extension() != ".m3u8") continue;
    std::string text = test::ReadFile(entry.path());
    PlaylistScan scan = ScanPlaylist(text, "http://h/p/list.m3u8");
    if (!scan.sawHeader) continue;
    ++read;
    for (const std::string& segment : scan.segments)
      EXPECT_TRUE(segment.starts_with("http")) << entry.path() << ": " << segment;
    if (scan.isMaster && !scan.segments.empty()) {
      EXPECT_FALSE(scan.chosenVariant.empty()) << entry.path();
    }
  }
  EXPECT_GT(read, 5);
}

}  // namespace
}  // namespace kvelo
