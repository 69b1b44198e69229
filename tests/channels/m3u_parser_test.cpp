// The line loop of the channel-list loader on small inline lists.
#include "channels/m3u_parser.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
        ParseCase{"a comma inside a quoted value belongs to the value",
                  "#EXTM3U\n#EXTINF:-1 tvg-name=\"A, B\" user-agent=\"x (KHTML, like Gecko)\","
                  "Title, with comma\nhttp://a/1\n",
                  {{"Title, with comma", "http://a/1"}}},
        ParseCase{"a stray quote leaves the first comma to end the attributes",
                  "#EXTM3U\n#EXTINF:-1 tvg-name=\"A,Title\nhttp://a/1\n"
                  "#EXTINF:-1,Says \"hi, there\"\nhttp://a/2\n",
                  {{"Title", "http://a/1"}, {"Says hi, there", "http://a/2"}}},
        ParseCase{"blank lines and lines of blanks after #EXTINF are skipped",
                  "#EXTM3U\n#EXTINF:-1,Spaced\n\n  \t "
                  "\r\n\x01\nhttp://a/1\n#EXTINF:-1,Next\n\nhttp://a/2\n",
                  {{"Spaced", "http://a/1"}, {"Next", "http://a/2"}}},
        ParseCase{"an entry with only # lines up to the end is left out",
                  "#EXTM3U\n#EXTINF:-1,Nothing\n#EXTVLCOPT:x=1\n#comment\n\n",
                  {}},
        ParseCase{"a commented-out address leaves its entry out, the next keeps its own",
                  "#EXTM3U\n#EXTINF:-1,Dead\n#http://a/dead\n#EXTINF:-1,Alive\nhttp://a/2\n"
                  "#EXTINF:-1,Third\nhttp://a/3\n",
                  {{"Alive", "http://a/2"}, {"Third", "http://a/3"}}},
        ParseCase{"any #EXTINF line ends the search, also one without a comma",
                  "#EXTM3U\n#EXTINF:-1,A\n#extinf:1\nhttp://a/lone\n#EXTINF:-1,B\nhttp://a/2\n",
                  {{"B", "http://a/2"}}},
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
        ParseCase{"an #EXTINF right after #EXTINF leaves the first out",
                  "#EXTM3U\n#EXTINF:-1,A\n#EXTINF:-1,B\nu1\n",
                  {{"B", "u1"}}},
        ParseCase{"lower-case tag, indented lines, trailing blanks",
                  "#EXTM3U\n#extinf:-1,Lower\nu1\n  #EXTINF:-1,Indented\n\t u2 \n"
                  " \t#EXTGRP:G \n  #EXTINF:-1,Grouped  \n    u3\t\n",
                  {{"Lower", "u1"}, {"Indented", "u2"}, {"Grouped", "u3", "", "G"}}},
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

// Groups that come back later in the list are kept: each run of one group starts with its
// header (A, A, B, A gives the headers A, -, B, A), and every channel keeps its own group,
// also when a channel without a group stands between two runs of one group.
TEST(M3uParser, GroupsThatComeBackStartANewRun) {
  auto list = Parse(
      "#EXTM3U\n#EXTINF:-1 group-title=A,1\nu1\n#EXTINF:-1 group-title=A,2\nu2\n"
      "#EXTINF:-1 group-title=B,3\nu3\n#EXTINF:-1 group-title=A,4\nu4\n#EXTINF:-1,5\nu5\n"
      "#EXTINF:-1 group-title=A,6\nu6\n");
  ASSERT_EQ(list->HighIndex, 6);
  const std::vector<std::string> headers = {"A", "", "B", "A", "", "A"};
  const std::vector<std::string> own = {"A", "A", "B", "A", "", "A"};
  for (int i = 1; i <= 6; ++i) {
    EXPECT_EQ((*list)[i].Group, headers[i - 1]) << i;
    EXPECT_EQ((*list)[i].GroupTitle, own[i - 1]) << i;
  }

  // A first channel without a group heads the list as "$top" and has no group of its own; a
  // group from "#EXTGRP" or from a dropped duplicate is the channel's own group too.
  list = Parse(
      "#EXTM3U\n#EXTINF:-1,1\nu1\n#EXTINF:-1,2\n#EXTGRP:G\nu2\n"
      "#EXTINF:-1 group-title=H,dup\nu1\n#EXTINF:-1,3\nu3\n");
  ASSERT_EQ(list->HighIndex, 3);
  EXPECT_EQ((*list)[1].Group, "$top");
  EXPECT_EQ((*list)[1].GroupTitle, "");
  EXPECT_EQ((*list)[2].GroupTitle, "G");
  EXPECT_EQ((*list)[3].Group, "H");
  EXPECT_EQ((*list)[3].GroupTitle, "H");
}

// An entry left out for want of an address takes the tag lines meant for it along: the
// attributes of its "#EXTGRP" lines do not pass to the next entry.
TEST(M3uParser, LeftOutEntryTakesItsTagLinesAlong) {
  auto list = Parse(
      "#EXTM3U\n#EXTGRP:Before\n#EXTINF:-1,Dead\n#EXTGRP:After\n# http://dead\n"
      "#EXTINF:-1,Alive\nu1\n");
  ASSERT_EQ(list->HighIndex, 1);
  EXPECT_EQ((*list)[1].Title, "Alive");
  EXPECT_EQ((*list)[1].GroupTitle, "");
  EXPECT_EQ((*list)[1].Group, "$top");
}

// Quoted values keep their commas: the guide id, logo and group of an "#EXTINF" line whose
// values hold commas are read whole, and the rest of the line after them is the title.
TEST(M3uParser, QuotedValuesKeepTheirCommas) {
  std::vector<std::string> attrs;
  auto list = std::make_unique<ChannelList>();
  list->HighIndex = 0;
  (*list)[0].Mrl = "?";
  ParseM3u(*list,
           "#EXTM3U\n"
           "#EXTINF:-1 tvg-id=\"A, B\" tvg-logo=\"http://l/x,y.png\" group-title=\"News, Sport\","
           "The Title\nhttp://h/1\n",
           {}, [&](int, const std::string& a) { attrs.push_back(a); });
  ASSERT_EQ(list->HighIndex, 1);
  EXPECT_EQ(attrs[0], "tvg-id=\"A, B\" tvg-logo=\"http://l/x,y.png\" group-title=\"News, Sport\"");
  EXPECT_EQ((*list)[1].Title, "The Title");
  EXPECT_EQ((*list)[1].PlaylistSettings,
            "|1|100|100|0|100|100|1|None|0|||||0|A, B|0|0|0|http://l/x,y.png|");
  EXPECT_EQ((*list)[1].Group, "News, Sport");
  EXPECT_EQ((*list)[1].GroupTitle, "News, Sport");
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

// A list of more entries than the capacity keeps the first 2047 and counts the entries it
// leaves out: every "#EXTINF" line with an address after the list is full (a duplicate
// address too), not one without an address.
TEST(M3uParser, StopsAtCapacity) {
  std::string text = "#EXTM3U\n";
  for (int i = 0; i < 3000; ++i)
    text += "#EXTINF:-1,Ch " + std::to_string(i) + "\nhttp://h/" + std::to_string(i) + "\n";
  M3uParseResult result;
  auto list = Parse(text +
                        "#EXTINF:-1,No address\n#EXTINF:-1,Copy\n\n  http://h/1\n"
                        "#EXTINF:-1,Last\n# http://h/commented\n",
                    &result);
  EXPECT_EQ(list->HighIndex, ChannelList::kMaxPlaylistChannels);
  EXPECT_EQ((*list)[2047].Title, "Ch 2046");
  EXPECT_EQ(result.leftOutEntries, 3000 - 2047 + 1);
  EXPECT_EQ(result.addedChannels, 2047);

  Parse(text.substr(0, text.find("#EXTINF:-1,Ch 2047\n")), &result);
  EXPECT_EQ(result.leftOutEntries, 0);  // exactly full
}

// The line split keeps no record per line: 100 MB of line breaks parse in memory of the
// order of the text, not of the 100 million lines (a view per line took 2.7 GB). The parse
// runs in a child process so that its peak memory is its own.
TEST(M3uParser, ManyLineBreaksCostNoMemoryPerLine) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string text = "#EXTM3U\r";
    text.append(100u * 1000 * 1000, '\r');
    text += "#EXTINF:-1,A\rhttp://h/1\r";
    auto list = Parse(text);
    _exit(list->HighIndex == 1 && (*list)[1].Mrl == "http://h/1" ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the entry after the line breaks was not found";
  EXPECT_LT(usage.ru_maxrss / 1024, 300) << "peak MB of a parse of a 100 MB text";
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
