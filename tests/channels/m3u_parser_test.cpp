// The line loop of the channel-list loader on small inline lists.
#include "channels/m3u_parser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "channels/channel.h"
#include "util/md5.h"
#include "util/text.h"

namespace kvelo {
namespace {

std::unique_ptr<ChannelList> Parse(const std::string& text, M3uParseResult* result = nullptr,
                                   M3uParseOptions options = {}) {
  auto list = std::make_unique<ChannelList>();
  (*list)[0].Mrl = "?";
  (*list)[0].Name = "Файл или поток";
  list->HighIndex = 0;
  M3uParseResult parsed = ParseM3u(*list, text, options);
  if (result) *result = parsed;
  return list;
}

// What one channel should come out as; empty expectation fields are not checked.
struct Expected {
  std::string title;
  std::string mrl;
  std::string name = "";    // defaults to title
  std::string group = "-";  // "-" = not checked
};

struct ParseCase {
  const char* what;
  std::string text;
  std::vector<Expected> channels;
};

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

// Each small list gives exactly the channels (title, address, name, group) a careful reader of
// the dialect expects.
TEST_P(ParseTable, GivesTheExpectedChannels) {
  const ParseCase& c = GetParam();
  auto list = Parse(c.text);
  ASSERT_EQ(list->HighIndex, static_cast<int>(c.channels.size())) << c.what;
  for (size_t i = 0; i < c.channels.size(); ++i) {
    const Channel& channel = (*list)[static_cast<int>(i) + 1];
    const Expected& e = c.channels[i];
    EXPECT_EQ(channel.Title, e.title) << c.what << " #" << i + 1;
    EXPECT_EQ(channel.Mrl, e.mrl) << c.what << " #" << i + 1;
    EXPECT_EQ(channel.Name, e.name.empty() ? e.title : e.name) << c.what << " #" << i + 1;
    if (e.group != "-") {
      EXPECT_EQ(channel.Group, e.group) << c.what << " #" << i + 1;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, ParseTable,
    ::testing::Values(
        ParseCase{"plain list",
                  "#EXTM3U\r\n#EXTINF:-1,One\r\nhttp://a/1\r\n#EXTINF:-1,Two\r\nhttp://a/2\r\n",
                  {{"One", "http://a/1", "", "$top"}, {"Two", "http://a/2", "", ""}}},
        ParseCase{"no #EXTM3U: the first line is the header and its channel is lost",
                  "#EXTINF:-1,Lost\nhttp://a/1\n#EXTINF:-1,Kept\nhttp://a/2\n",
                  {{"Kept", "http://a/2"}}},
        ParseCase{"comma inside a quoted value ends the attributes",
                  "#EXTM3U\n#EXTINF:-1 tvg-name=\"A, B\",Title\nhttp://a/1\n",
                  {{"B,Title", "http://a/1"}}},
        ParseCase{"blank line after #EXTINF is an empty address",
                  "#EXTM3U\n#EXTINF:-1,Empty\n\nhttp://a/skipped\n#EXTINF:-1,Next\nhttp://a/2\n",
                  {{"Empty", ""}, {"Next", "http://a/2"}}},
        ParseCase{"only # lines after #EXTINF give ?empty",
                  "#EXTM3U\n#EXTINF:-1,Nothing\n#EXTVLCOPT:x=1\n#comment\n",
                  {{"Nothing", "?empty"}}},
        ParseCase{"#EXTINF as the last line ends the list",
                  "#EXTM3U\n#EXTINF:-1,One\nhttp://a/1\n#EXTINF:-1,Last\n",
                  {{"One", "http://a/1"}}},
        ParseCase{"numbering and dash removed, repeated names numbered",
                  "#EXTM3U\n#EXTINF:-1,12. News\nu1\n#EXTINF:-1,- News\nu2\n#EXTINF:-1,News\nu3\n"
                  "#EXTINF:-1,1a. Not numbering\nu4\n",
                  {{"News", "u1"},
                   {"News", "u2", "News (2)"},
                   {"News", "u3", "News (3)"},
                   {"1a. Not numbering", "u4"}}},
        ParseCase{"a repeat takes the first number no title holds yet",
                  "#EXTM3U\n#EXTINF:-1,News\nu1\n#EXTINF:-1,News\nu2\n#EXTINF:-1,News (3)\nu3\n"
                  "#EXTINF:-1,News\nu4\n#EXTINF:-1,News (2)\nu5\n",
                  {{"News", "u1"},
                   {"News", "u2", "News (2)"},
                   {"News (3)", "u3"},
                   {"News", "u4", "News (4)"},
                   {"News (2)", "u5", "News (2) (2)"}}},
        ParseCase{"quotes, pipes and runs of blanks leave the title",
                  "#EXTM3U\n#EXTINF:-1,  A  \"B\" | 'C'  \nu1\n",
                  {{"A B C", "u1"}}},
        ParseCase{"the group in parentheses leaves the title, also for the next entry",
                  "#EXTM3U\n#EXTINF:-1 group-title=\"Kids\",Cartoons (Kids)\nu1\n"
                  "#EXTINF:-1,More (Kids) (Kids)\nu2\n",
                  {{"Cartoons", "u1", "", "Kids"}, {"More", "u2", "", ""}}},
        ParseCase{
            "multicast addresses normalised",
            "#EXTM3U\n#EXTINF:-1,A\nigmp://239.0.0.1:1234\n#EXTINF:-1,B\nudp://233.1.1.1:5000\n"
            "#EXTINF:-1,C\nudp://@239.0.0.2:1234\n#EXTINF:-1,D\nudp://192.168.1.1:1\n",
            {{"A", "udp://@239.0.0.1:1234"},
             {"B", "udp://@233.1.1.1:5000"},
             {"C", "udp://@239.0.0.2:1234"},
             {"D", "udp://192.168.1.1:1"}}},
        ParseCase{"fproto puts a scheme in front",
                  "#EXTM3U\n#EXTINF:-1 fproto=\"hls\",A\nhttp://host/x.m3u8\n",
                  {{"A", "hls:http://host/x.m3u8"}}},
        ParseCase{"duplicate address dropped, its group passes to the next entry",
                  "#EXTM3U\n#EXTINF:-1,A\nu1\n#EXTINF:-1 group-title=\"G\",A again\nu1\n"
                  "#EXTINF:-1,B\nu2\n",
                  {{"A", "u1", "", "$top"}, {"B", "u2", "", "G"}}},
        ParseCase{"#EXTGRP lines before and after #EXTINF",
                  "#EXTM3U\n#EXTGRP:Before\n#EXTINF:-1,A\nu1\n#EXTINF:-1,B\n#EXTGRP:After\nu2\n",
                  {{"A", "u1", "", "Before"}, {"B", "u2", "", "After"}}},
        ParseCase{"lone CR line breaks and a byte-order mark",
                  "\xEF\xBB\xBF#EXTM3U\r#EXTINF:-1,A\ru1\r#EXTINF:-1,B\ru2",
                  {{"A", "u1"}, {"B", "u2"}}},
        ParseCase{"an #EXTINF after #EXTINF is skipped as a tag line",
                  "#EXTM3U\n#EXTINF:-1,A\n#EXTINF:-1,B\nu1\n",
                  {{"A", "u1"}}},
        ParseCase{"lower-case tag and indented tag",
                  "#EXTM3U\n#extinf:-1,Lower\nu1\n  #EXTINF:-1,Indented\nu2\n",
                  {{"Lower", "u1"}}},
        ParseCase{"address that is entry 0's is not a duplicate",
                  "#EXTM3U\n#EXTINF:-1,A\n?\n#EXTINF:-1,B\n?\n",
                  {{"A", "?"}, {"B", "?"}}}));

// Attribute precedence runs from "#EXTGRP"/"#EXT-INETRA" lines, the entry's own, the header,
// a carried group, to the lines after "#EXTINF"; A keeps every part in that order.
TEST(M3uParser, AttributePrecedenceAndAttributeText) {
  std::vector<std::string> attrs;
  auto list = std::make_unique<ChannelList>();
  list->HighIndex = 0;
  (*list)[0].Mrl = "?";
  ParseM3u(*list,
           "#EXTM3U url-tvg=\"http://g/x.xml\" tvg-shift=\"+3\"\n"
           "#EXT-INETRA-CHANNEL:tvg-id=\"inetra\"\n"
           "#EXTGRP:Grp\n"
           "#EXTINF:-1 tvg-id=\"own\" tvg-shift=\"-2\",A\n"
           "#XMLTVID:late\n"
           "#EXTIPTVOPT:audio-track=\"2\"\n"
           "u1\n"
           "#EXTINF:0 tvg-name=\"n\",B\nu2\n",
           {}, [&](int, const std::string& a) { attrs.push_back(a); });
  ASSERT_EQ(list->HighIndex, 2);
  EXPECT_EQ(attrs[0],
            "tvg-id=\"inetra\" group-title=\"Grp\" tvg-id=\"own\" tvg-shift=\"-2\" "
            "url-tvg=\"http://g/x.xml\" tvg-shift=\"+3\" tvg-id=\"late\" audio-track=\"2\"");
  EXPECT_EQ((*list)[1].PlaylistSettings, "|1|100|100|0|100|100|1|None|0|||||0|inetra|-2|2|0||");
  EXPECT_EQ((*list)[1].Group, "Grp");
  // The header's shift applies to the entry without its own; "#EXTINF:0 " is dropped.
  EXPECT_EQ(attrs[1], "tvg-name=\"n\" url-tvg=\"http://g/x.xml\" tvg-shift=\"+3\"");
  EXPECT_EQ((*list)[2].PlaylistSettings, "|1|100|100|0|100|100|1|None|0|||||0|n|+3|0|0||");
  EXPECT_EQ(list->AttrHash[2], Md5Hex(attrs[1] + "B"));
}

struct SettingsCase {
  const char* what;
  std::string attributes;
  std::string expected;
};

class PlaylistSettingsTable : public ::testing::TestWithParam<SettingsCase> {};

// The attributes of an entry give the ChannelSettings record field by field.
TEST_P(PlaylistSettingsTable, BuildsTheRecord) {
  EXPECT_EQ(PlaylistSettings(GetParam().attributes), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, PlaylistSettingsTable,
    ::testing::Values(
        SettingsCase{"no attributes", "", ""},
        SettingsCase{"defaults", "x=1", "|1|100|100|0|100|100|1|None|0|||||0||0|0|0||"},
        SettingsCase{"crop", "crop=\"720x576+8+16\"",
                     "|1|100|100|0|100|100|1|None|1|||8|16|0||0|0|0||"},
        SettingsCase{"croppadd wins over crop", "crop=720x576+8+16 croppadd=10x20",
                     "|1|100|100|0|100|100|1|None|1|||10|20|0||0|0|0||"},
        SettingsCase{"croppadd that is not digits is ignored", "croppadd=axb",
                     "|1|100|100|0|100|100|1|None|0|||||0||0|0|0||"},
        SettingsCase{"crop with extra parts keeps two values", "crop=1x1+2+3+4",
                     "|1|100|100|0|100|100|1|None|1|||2|3|0||0|0|0||"},
        SettingsCase{"picture, guide and sound attributes",
                     "deinterlace=7 aspect-ratio=16:9 channel-id=c9 audio-track=1 mono=1 "
                     "tvg-logo=\"http://l/a b.png\"",
                     "|1|100|100|0|100|100|7|16:9|0|||||0|c9|0|1|1|http://l/a b.png|"},
        SettingsCase{"guide id order: tvg-id before tvg-name", "tvg-name=n tvg-id=i cn-id=c",
                     "|1|100|100|0|100|100|1|None|0|||||0|i|0|0|0||"},
        SettingsCase{
            "a separator inside a value cannot shift fields",
            "tvg-logo=\"http://l/a.png|User-Agent=x\" tvg-id=\"a|b\"",
            "|1|100|100|0|100|100|1|None|0|||||0|a%7Cb|0|0|0|http://l/a.png%7CUser-Agent=x|"},
        SettingsCase{"plain shift kept", "tvg-shift=-2",
                     "|1|100|100|0|100|100|1|None|0|||||0||-2|0|0||"}));

// A "TZ=" shift becomes the local offset minus the named one; other values stay as written.
TEST(M3uParser, TvgShiftZoneConversion) {
  const char* oldTz = std::getenv("TZ");
  const std::string saved = oldTz ? oldTz : "";
  ::setenv("TZ", "UTC-3", 1);  // three hours east of UTC
  ::tzset();
  EXPECT_EQ(ConvertTvgShift("TZ=+3"), "0");
  EXPECT_EQ(ConvertTvgShift("TZ-+1"), "2");
  EXPECT_EQ(ConvertTvgShift("TZ=-2"), "5");
  EXPECT_EQ(ConvertTvgShift("-2"), "-2");
  EXPECT_EQ(ConvertTvgShift("TZ="), "TZ=");
  if (oldTz)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

// Four channels in groups A, A, B, A are interleaved: every group is removed, channel 1
// shows "$top".
TEST(M3uParser, InterleavedGroupsAreRemoved) {
  M3uParseResult result;
  auto list = Parse(
      "#EXTM3U\n#EXTINF:-1 group-title=A,1\nu1\n#EXTINF:-1 group-title=A,2\nu2\n"
      "#EXTINF:-1 group-title=B,3\nu3\n#EXTINF:-1 group-title=A,4\nu4\n",
      &result);
  ASSERT_EQ(list->HighIndex, 4);
  EXPECT_TRUE(result.groupsInterleaved);
  EXPECT_EQ((*list)[1].Group, "$top");
  for (int i = 2; i <= 4; ++i) EXPECT_EQ((*list)[i].Group, "") << i;

  auto runs = Parse(
      "#EXTM3U\n#EXTINF:-1 group-title=A,1\nu1\n#EXTINF:-1 group-title=A,2\nu2\n"
      "#EXTINF:-1 group-title=B,3\nu3\n",
      &result);
  EXPECT_FALSE(result.groupsInterleaved);
  EXPECT_EQ((*runs)[1].Group, "A");
  EXPECT_EQ((*runs)[2].Group, "");
  EXPECT_EQ((*runs)[3].Group, "B");
}

// Header attributes: "nocache" and "nameaskey" switch to name keys at once; short header
// lines and lines without "=" give nothing; every header line is collected.
TEST(M3uParser, HeaderLines) {
  M3uParseResult result;
  auto list = Parse("#EXTM3U nameaskey=yes\n#EXTINF:-1,A\nu\n", &result);
  EXPECT_TRUE(list->KeyByName);
  EXPECT_FALSE(result.noCache);
  list = Parse("#EXTM3U nocache=1 url-tvg=x\n#EXTINF:-1,A\nu\n#EXTM3U cache=900 z=1\n", &result);
  EXPECT_TRUE(list->KeyByName);
  EXPECT_TRUE(result.noCache);
  EXPECT_EQ(result.allHeaderAttrs, " nocache=1 url-tvg=x cache=900 z=1");
  list = Parse("#EXTM3U nameaskey=0\n#EXTINF:-1,A\nu\n", &result);
  EXPECT_FALSE(list->KeyByName);
  list = Parse("#EXTM3U a=1\n#EXTINF:-1,A\nu\n", &result);  // shorter than 13 characters: ignored
  EXPECT_EQ(result.allHeaderAttrs, "");
}

// "group-collapse" names a group to collapse only when the caller honours the attribute;
// "tvrec-depth" sets the archive depth.
TEST(M3uParser, CollapseAndArchiveDepth) {
  const std::string text =
      "#EXTM3U\n#EXTINF:-1 group-title=G group-collapse=1 tvrec-depth=3,A\nu1\n"
      "#EXTINF:-1 group-title=H group-collapse=0,B\nu2\n";
  M3uParseResult result;
  M3uParseOptions honour;
  honour.useCollapseAttr = true;
  auto list = Parse(text, &result, honour);
  EXPECT_EQ(result.collapsedGroups, "G|");
  EXPECT_EQ((*list)[1].ArchiveDepth, 3);
  EXPECT_EQ((*list)[2].ArchiveDepth, 0);
  Parse(text, &result);
  EXPECT_EQ(result.collapsedGroups, "");
}

// The loop's attribute look-up gives exactly TagAttribute's answer, on random texts built
// from the pieces that matter (quotes, blanks, control bytes, case, Cyrillic, long values).
TEST(M3uParser, AttributeLookUpEqualsTagAttribute) {
  const std::vector<std::string> pieces = {" ",
                                           "  ",
                                           "\t",
                                           "\x01",
                                           "=",
                                           "\"",
                                           "'",
                                           "a",
                                           "B",
                                           "tvg-id",
                                           "TVG-ID",
                                           "group-title",
                                           "x",
                                           "Ё",
                                           "ж",
                                           "é",
                                           std::string(600, 'v'),
                                           ",",
                                           "tvg-id=",
                                           " tvg-id=\"",
                                           " tvg-id='",
                                           "group-title=\"",
                                           "\xD0",
                                           "name"};
  const std::vector<std::string> names = {"tvg-id", "group-title", "a", "x", "name"};
  std::mt19937 random(42);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    for (const std::string& name : names)
      ASSERT_EQ(M3uAttribute(text, name), TagAttribute(text, name)) << "[" << text << "] " << name;
  }
}

// A list of more entries than the capacity keeps the first 2047.
TEST(M3uParser, StopsAtCapacity) {
  std::string text = "#EXTM3U\n";
  for (int i = 0; i < 3000; ++i)
    text += "#EXTINF:-1,Ch " + std::to_string(i) + "\nhttp://h/" + std::to_string(i) + "\n";
  auto list = Parse(text);
  EXPECT_EQ(list->HighIndex, ChannelList::kMaxPlaylistChannels);
  EXPECT_EQ((*list)[2047].Title, "Ch 2046");
}

// An address written as the MD5 of an earlier channel's name counts as that channel.
TEST(M3uParser, HashAddressIsADuplicate) {
  const std::string hash = Md5Hex("http://h/1");
  auto list = Parse("#EXTM3U\n#EXTINF:-1,A\nhttp://h/1\n#EXTINF:-1,B\n" + hash +
                    "\n#EXTINF:-1,C\n" + Md5Hex("zzz") + "\n");
  ASSERT_EQ(list->HighIndex, 2);
  EXPECT_EQ((*list)[2].Title, "C");
}

}  // namespace
}  // namespace kvelo
