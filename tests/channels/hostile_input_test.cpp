// Hostile and broken channel lists: huge lists, huge lines, binary garbage, NUL bytes,
// invalid UTF-8. The loader never crashes or hangs, keeps at most 2047 channels, stays within
// bounded memory, and keeps the previous list where a reload fails.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <random>

#include "channels/m3u_parser.h"
#include "loader_fixture.h"
#include "util/encoding.h"
#include "util/text.h"

namespace kvelo::test {
namespace {

long PeakRssMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

void ExpectSaneList(const ChannelList& list) {
  ASSERT_GE(list.HighIndex, 1);
  ASSERT_LE(list.HighIndex, ChannelList::kMaxPlaylistChannels);
  for (int i = 0; i <= list.HighIndex; ++i) {
    EXPECT_TRUE(IsValidUtf8(list[i].Name)) << i;
    EXPECT_TRUE(IsValidUtf8(list[i].Title)) << i;
    EXPECT_TRUE(IsValidUtf8(list[i].Mrl)) << i;
  }
}

// A 50 MB list of 100 000 entries keeps the first 2047 and memory stays bounded.
TEST_F(LoaderTest, FiftyMegabyteListOfManyEntries) {
  std::string text = "#EXTM3U url-tvg=\"http://g/x.xml\"\r\n";
  const std::string padding(440, 'p');
  for (int i = 0; text.size() < 50u * 1024 * 1024; ++i)
    text += "#EXTINF:-1 tvg-id=\"c" + std::to_string(i) + "\" x=\"" + padding + "\",Channel " +
            std::to_string(i) + "\r\nhttp://h/" + std::to_string(i) + "\r\n";
  UseList(text);
  text.clear();
  text.shrink_to_fit();
  loader_->LoadPlaylist(true);
  ExpectSaneList(*list_);
  EXPECT_EQ(list_->HighIndex, 2047);
  EXPECT_EQ((*list_)[2047].Name, "Channel 2046");
  EXPECT_LT(PeakRssMegabytes(), 1024);  // the text, one view per line, the list
}

// A list longer than the capacity keeps its first 2047 channels and tells the user how many
// entries it left out: an on-screen message and a log line. A list that fits says nothing.
TEST_F(LoaderTest, TooLongListSaysHowManyEntriesWereLeftOut) {
  std::string text = "#EXTM3U\r\n";
  for (int i = 0; i < 2500; ++i)
    text += "#EXTINF:-1,C" + std::to_string(i) + "\r\nhttp://h/" + std::to_string(i) + "\r\n";
  UseList(text);
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 2047);
  EXPECT_EQ(loader_->LastReport().leftOutEntries, 453);
  EXPECT_EQ(ui_.OsdMessages(),
            std::vector<std::string>{"Список каналов слишком длинный, не загружено записей: 453"});
  EXPECT_EQ(CountInLog("playlist too long: 453 entries left out"), 1);

  Reset();
  UseList(text.substr(0, text.find("#EXTINF:-1,C2047\r\n")));
  loader_->LoadPlaylist(true);
  EXPECT_EQ(list_->HighIndex, 2047);
  EXPECT_EQ(loader_->LastReport().leftOutEntries, 0);
  EXPECT_EQ(ui_.OsdMessages().size(), 1u);  // no second message
  EXPECT_EQ(CountInLog("playlist too long"), 1);
}

// One line of 20 MB: as the header, as a title and as an address.
TEST_F(LoaderTest, TwentyMegabyteLines) {
  const std::string huge(20u * 1024 * 1024, 'a');
  UseList("#EXTM3U x=" + huge + "\n#EXTINF:-1,A\nhttp://h/1\n");
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 1);
  EXPECT_EQ((*list_)[1].Name, "A");

  UseList("#EXTM3U\n#EXTINF:-1," + huge + "\n" + huge + "\n#EXTINF:-1,B\nhttp://h/2\n");
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 2);
  EXPECT_EQ((*list_)[1].Title.size(), huge.size());
  EXPECT_EQ((*list_)[1].Mrl.size(), huge.size());

  UseList(huge);  // a single line without break: only a header
  loader_->LoadPlaylist(true);
  EXPECT_TRUE(loader_->LastReport().usedPlaceholder);
  EXPECT_LT(PeakRssMegabytes(), 1024);
}

// A header line of 20 MB before 2047 entries loads without copying it into every entry:
// its attributes still apply to the channels and to the list.
TEST_F(LoaderTest, HugeHeaderBeforeManyEntries) {
  std::string text = "#EXTM3U tvg-shift=\"2\" url-tvg=\"http://guide.example/g.xml\" x=\"" +
                     std::string(20u * 1024 * 1024, 'a') + "\"\n";
  for (int i = 1; i <= 2047; ++i)
    text += "#EXTINF:-1,C" + std::to_string(i) + "\nhttp://h/" + std::to_string(i) + "\n";
  UseList(text);
  const auto begin = std::chrono::steady_clock::now();
  loader_->LoadPlaylist(true);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - begin);
  ASSERT_EQ(list_->HighIndex, 2047);
  EXPECT_EQ((*list_)[2047].Mrl, "http://h/2047");
  EXPECT_EQ(GetField((*list_)[1].PlaylistSettings, '|', 16), "2") << "the header's shift applies";
  EXPECT_NE(loader_->LastReport().headerAttributes.find("url-tvg="), std::string::npos);
  EXPECT_LT(seconds.count(), 60);  // a guard against a hang, not a speed target
  EXPECT_LT(PeakRssMegabytes(), 1024);
}

struct GarbageCase {
  const char* what;
  std::string text;
};

// Garbage of several kinds parses to a sane list (channels or the placeholder).
TEST_F(LoaderTest, GarbageParsesToASaneList) {
  std::mt19937 random(1234);
  std::string binary(1 << 20, '\0');
  for (char& c : binary) c = static_cast<char>(random());
  std::string nuls = "#EXTM3U\n#EXTINF:-1 tvg-id=\"a\0b\",N\0ame\nhttp://h/\0x\n";
  nuls.append(std::string(1000, '\0'));
  std::string mixed = "#EXTM3U\n";
  for (int i = 0; i < 500; ++i)
    mixed += "#EXTINF:-1 group-title=\"\xC3\x28" + std::to_string(i % 7) + "\",\xFF\xFE\xE9t\xE9 " +
             std::to_string(i) + "\r\n\xF0\x28\x8C\x28/" + std::to_string(i) + "\r\n";
  const GarbageCase cases[] = {
      {"random bytes", binary},
      {"random bytes after a header", "#EXTM3U\n#EXTINF:-1," + binary},
      {"NUL bytes", nuls},
      {"invalid UTF-8 everywhere", mixed},
      {"only line breaks", std::string(100000, '\n')},
      {"#EXTINF at the end", "#EXTM3U\n#EXTINF:-1,A\nu\n#EXTINF:-1 tvg-id=x,B"},
      {"tags without values", "#EXTM3U\n#EXTGRP:\n#EXT-INETRA-:\n#EXTINF:,\n#XMLTVID:\n\n"},
  };
  for (const GarbageCase& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    WriteFile(CacheFile(), "");
    UseList(c.text);
    loader_->LoadPlaylist(true);
    ExpectSaneList(*list_);
  }
  // The invalid UTF-8 list was read as the legacy code page, entry by entry.
  Reset();
  UseList(mixed);
  loader_->LoadPlaylist(true);
  ASSERT_EQ(list_->HighIndex, 500);
  EXPECT_EQ((*list_)[1].Title, "яюйtй 0");
}

// Hundreds of thousands of tag lines before one entry (and tag lines that no entry ever
// consumes) are collected in linear time: the run ends well within the time limit.
TEST_F(LoaderTest, LongRunsOfTagLinesBeforeAnEntry) {
  std::string text = "#EXTM3U\n";
  for (int i = 0; i < 300000; ++i) text += "#EXTGRP:g\n#EXT-INETRA-X:a=1\n";
  text += "#EXTINF:-1,A\nhttp://h/1\n";
  for (int i = 0; i < 300000; ++i) text += "#EXTGRP:never used\n";
  UseList(text);
  const auto begin = std::chrono::steady_clock::now();
  loader_->LoadPlaylist(true);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - begin);
  ASSERT_EQ(list_->HighIndex, 1);
  EXPECT_EQ((*list_)[1].Group, "g");
  EXPECT_EQ((*list_)[1].Mrl, "http://h/1");
  EXPECT_LT(seconds.count(), 60);  // a guard against a hang, not a speed target
}

// After start-up a reload that brings garbage which is an HTML page or nothing keeps the
// list; the cache keeps the last good text.
TEST_F(LoaderTest, BrokenReloadKeepsThePreviousList) {
  const std::string good = "#EXTM3U\n#EXTINF:-1,A\nhttp://h/1\n";
  UseList(good);
  loader_->LoadPlaylist(true);
  loader_->started = true;
  for (const std::string& bad :
       {std::string(), std::string("<!DOCTYPE html><html><title>x</title>\0\x01", 40)}) {
    UseList(bad);
    loader_->LoadPlaylist(true);
    EXPECT_TRUE(loader_->LastReport().keptList);
    ASSERT_EQ(list_->HighIndex, 1);
    EXPECT_EQ((*list_)[1].Name, "A");
    EXPECT_EQ(ReadFile(CacheFile()), good);
  }
}

}  // namespace
}  // namespace kvelo::test

namespace kvelo::test {
namespace {

// A local file above the size limit is refused like a failed download.
TEST_F(LoaderTest, OversizedFileIsRefused) {
  UseList("#EXTM3U\n#EXTINF:-1,A\nhttp://h/1\n" + std::string(300, '#'));
  loader_->Options().maxListBytes = 200;
  loader_->LoadPlaylist(true);
  EXPECT_FALSE(loader_->LastReport().fetched);
  EXPECT_EQ((*list_)[1].Mrl, "?");
  EXPECT_EQ(CountInLog("playlist too large"), 1);
}

}  // namespace
}  // namespace kvelo::test
