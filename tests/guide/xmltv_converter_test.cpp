#include "guide/xmltv_converter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "guide_test_util.h"
#include "support/test_support.h"
#include "util/md5.h"
#include "util/text.h"
#include "xmltv_reference.h"

namespace kvelo {
namespace {

using test::ReadFile;
using test::ScratchDir;
using test::WriteFile;

constexpr const char* kStamp = "739603.5";

struct Converted {
  XmltvConvertResult result;
  std::map<std::string, std::string> files;  // without the index
  std::string index;
};

Converted Convert(const ScratchDir& dir, const std::string& xml, XmltvConvertOptions options = {}) {
  WriteFile(dir / "in.xml", xml);
  std::filesystem::remove_all(dir / "out");
  options.stamp = kStamp;
  options.writeLog = false;
  Converted c;
  c.result = ConvertXmltv((dir / "in.xml").string(), (dir / "out").string(),
                          (dir / "out" / ".index").string(), options);
  if (std::filesystem::exists(dir / "out")) c.files = test::ReadFolder(dir / "out");
  c.index = c.files[".index"];
  c.files.erase(".index");
  return c;
}

std::string FileOf(const std::string& id) { return Md5Hex(id + kStamp) + ".pdt"; }

// Compares the streaming conversion with the position-map method, byte for byte.
void ExpectSameAsMap(const ScratchDir& dir, const std::string& xml,
                     XmltvConvertOptions options = {}) {
  const test::ReferenceConversion ref = test::ConvertXmltvByMap(xml);
  const Converted got = Convert(dir, xml, options);
  ASSERT_TRUE(got.result.ok) << got.result.error;
  EXPECT_EQ(got.result.mapValid, ref.mapValid);
  EXPECT_EQ(got.result.programmes, ref.programmes);
  ASSERT_EQ(got.files.size(), ref.channels.size());
  for (const auto& channel : ref.channels) {
    auto it = got.files.find(FileOf(channel.id));
    ASSERT_NE(it, got.files.end())
        << "no file for id " << channel.id << " first file " << got.files.begin()->first
        << " content " << got.files.begin()->second;
    EXPECT_EQ(it->second, channel.content) << "id " << channel.id;
  }
  EXPECT_EQ(got.index, test::ReferenceIndexText(ref, kStamp));
}

// The matching rules of programmes, titles, descriptions and display names.
TEST(XmltvConverter, MatchingRules) {
  ScratchDir dir("xmltv");
  const std::string xml =
      "<?xml version=\"1.0\"?><tv>"
      "<channel "
      "id=\"007\"><display-name>Bond</display-name><display-name>7</display-name></channel>"
      "<channel id=\"x\"><display-name>Unused</display-name></channel>"
      "<programme start=\"20100107060000 +0300\" channel=\"007\"><title>First</title>"
      "<title>Second</title><desc>Plain &amp; simple</desc></programme>\n"
      "<programme start=\"20100107070000 +0300\" channel=\"7\"><title>Marked</title>"
      "<desc>has <b>markup</b></desc></programme>\n"
      "<programme start=\"20100107080000 +0300\" channel=\"7\"><title>Empty desc</title>"
      "<desc></desc></programme>\n"
      "<programme start=\"20100107090000 +0300\" channel=\"7\"></programme>\n"
      "<programme channel=\"7\"><title>No start</title></programme>\n"
      "<programme start=\"s\" channel=\"000\"><title>  Line\r\n  break  &amp;lt; "
      "</title></programme>"
      "</tv>";
  const Converted c = Convert(dir, xml);
  ASSERT_TRUE(c.result.ok);
  EXPECT_TRUE(c.result.mapValid);
  EXPECT_EQ(c.result.programmes, 4);
  EXPECT_EQ(c.result.files, 2);
  EXPECT_EQ(c.files.at(FileOf("7")),
            "20100107060000 +0300 Second. Plain & simple\r\n"
            "20100107070000 +0300 Marked\r\n"
            "20100107080000 +0300 Empty desc\r\n");
  EXPECT_EQ(c.files.at(FileOf("0")), "s Line break <\r\n");
  // 007 and 7 are one channel named 7; the display name equal to the id is not repeated; the
  // channel without programmes gives nothing.
  EXPECT_EQ(c.index,
            "7=" + FileOf("7") + "\r\nBond=" + FileOf("7") + "\r\n0=" + FileOf("0") + "\r\n");
  ExpectSameAsMap(dir, xml);
}

// Three channels with two display names each give three files and nine index lines.
TEST(XmltvConverter, CountsAndStamps) {
  ScratchDir dir("xmltv");
  std::string xml = "<tv>";
  for (int c = 1; c <= 3; ++c) {
    xml += "<channel id=\"c" + std::to_string(c) + "\"><display-name>A" + std::to_string(c) +
           "</display-name><display-name>B" + std::to_string(c) + "</display-name></channel>";
  }
  for (int c = 1; c <= 3; ++c) {
    xml += "<programme start=\"20100107060000 +0000\" channel=\"c" + std::to_string(c) +
           "\"><title>T</title></programme>";
  }
  xml += "</tv>";
  const Converted c = Convert(dir, xml);
  EXPECT_EQ(c.result.files, 3);
  EXPECT_EQ(c.result.indexLines, 9);
  EXPECT_NE(c.result.logLine.find("converted xmltv file \"in.xml\" (3 programmes) into 3 files "
                                  "(index count 9) in "),
            std::string::npos)
      << c.result.logLine;
  // Two conversions at different moments give different file names.
  XmltvConvertOptions options;
  options.writeLog = false;
  WriteFile(dir / "in.xml", xml);
  ConvertXmltv((dir / "in.xml").string(), (dir / "a").string(), (dir / "a/.index").string(),
               options);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ConvertXmltv((dir / "in.xml").string(), (dir / "b").string(), (dir / "b/.index").string(),
               options);
  auto a = test::ReadFolder(dir / "a"), b = test::ReadFolder(dir / "b");
  a.erase(".index");
  b.erase(".index");
  ASSERT_EQ(a.size(), 3u);
  for (const auto& [name, bytes] : a) EXPECT_EQ(b.count(name), 0u) << name;
}

// Unbalanced markup is reported as an invalid map and converted as far as positions allow.
TEST(XmltvConverter, UnbalancedInput) {
  ScratchDir dir("xmltv");
  const std::string xml =
      "</programme><programme start=\"1\" channel=\"a\"><title>x</title>"
      "<programme start=\"2\" channel=\"b\"><title>y</title></programme></programme><title>";
  const Converted c = Convert(dir, xml);
  EXPECT_FALSE(c.result.mapValid);
  ExpectSameAsMap(dir, xml);
}

// Files without programmes or titles, empty files and missing files.
TEST(XmltvConverter, NothingToConvert) {
  ScratchDir dir("xmltv");
  for (const std::string xml :
       {"", "<tv></tv>", "<tv><programme start=\"1\" channel=\"a\"></programme></tv>", "<<<<<<<<",
        ">>>>"}) {
    const Converted c = Convert(dir, xml);
    EXPECT_TRUE(c.result.ok);
    EXPECT_EQ(c.result.files, 0);
    EXPECT_TRUE(c.files.empty());
  }
  const auto missing = ConvertXmltv((dir / "none.xml").string(), (dir / "out").string(),
                                    (dir / "out/.index").string());
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.error.empty());
}

// Random tag soups (nesting, inversion, empty elements, comments, stray brackets) give the
// same output as the position map, also with tiny queue and output budgets that force every
// spill path.
TEST(XmltvConverter, RandomDocumentsMatchThePositionMap) {
  ScratchDir dir("xmltv");
  const std::vector<std::string> tokens = {
      "<programme channel=\"A\" start=\"20100107060000 +0300\">",
      "<programme start=\"x y\" channel=\"007\">",
      "<programme channel='B' start=s/>",
      "</programme>",
      "<Programme\nchannel=\"C\" start=\"1\">",
      "<title>",
      "</title>",
      "<title/>",
      "<TITLE lang=\"ru\">",
      "</title >",
      "<desc>",
      "</desc>",
      "<channel id=\"A\">",
      "<channel id=\"7\">",
      "</channel>",
      "<display-name>",
      "</display-name>",
      "News",
      " a  b\r\n",
      "&amp;lt;",
      "<",
      ">",
      "<!-- c -->",
      "<?x?>",
      "<b>",
      "</b>",
      "Ёлка",
      "\"q\"",
      "A",
      "&quot;",
      " ",
      "\t",
      "&",
      "amp;",
      "\r"};
  std::mt19937 rng(1234);
  const int kRounds =
      std::getenv("KVELO_XMLTV_ROUNDS") ? std::atoi(std::getenv("KVELO_XMLTV_ROUNDS")) : 1500;
  for (int round = 0; round < kRounds; ++round) {
    std::string xml;
    const int n = static_cast<int>(rng() % 80);
    for (int i = 0; i < n; ++i) xml += tokens[rng() % tokens.size()];
    XmltvConvertOptions options;
    if (round % 2) {
      options.queueMemoryEntries = 16;
      options.outputBudgetBytes = 32;
    }
    ExpectSameAsMap(dir, xml, options);
    if (testing::Test::HasFailure()) {
      WriteFile(test::BinaryDir() / "xmltv_failing.xml", xml);
      ADD_FAILURE() << "document (also in the build folder as xmltv_failing.xml): " << xml;
      return;
    }
  }
}

// Many unmatched opening tags spill to disk and still pair up in order.
TEST(XmltvConverter, DeepNestingSpills) {
  ScratchDir dir("xmltv");
  std::string xml;
  for (int i = 0; i < 3000; ++i)
    xml += "<programme channel=\"c" + std::to_string(i % 7) + "\" start=\"" + std::to_string(i) +
           "\">";
  for (int i = 0; i < 3000; ++i)
    xml += "<title>t" + std::to_string(i) + "</title><desc>d</desc></programme>";
  XmltvConvertOptions options;
  options.queueMemoryEntries = 16;
  options.outputBudgetBytes = 100;
  ExpectSameAsMap(dir, xml, options);
}

// The real guides of the sample folder convert exactly as the position map does.
TEST(XmltvConverter, RealGuidesMatchThePositionMap) {
  ScratchDir dir("xmltv");
  int files = 0;
  for (const auto& e :
       std::filesystem::recursive_directory_iterator(test::TestDataDir() / "xmltv")) {
    if (!e.is_regular_file() || e.path().extension() != ".xml") continue;
    SCOPED_TRACE(e.path().string());
    ExpectSameAsMap(dir, ReadFile(e.path()));
    ++files;
  }
  EXPECT_GT(files, 10);
}

// The channel and name limits: channels past the channel limit (in order of their first
// programme) are left out with their programmes; the index keeps every kept channel's id and
// then display names in document order; the names limit bounds the channels too. A limit
// that is reached is named in a note; with room to spare nothing is left out.
TEST(XmltvConverter, ChannelAndNameLimits) {
  ScratchDir dir("xmltv");
  std::string xml = "<tv>";
  for (int c = 1; c <= 3; ++c) {
    xml += "<channel id=\"c" + std::to_string(c) + "\"><display-name>A" + std::to_string(c) +
           "</display-name><display-name>B" + std::to_string(c) + "</display-name></channel>";
  }
  for (int p = 0; p < 2; ++p) {
    for (int c = 1; c <= 3; ++c) {
      xml += "<programme start=\"2010010706000" + std::to_string(p) + " +0000\" channel=\"c" +
             std::to_string(c) + "\"><title>T" + std::to_string(p) + "</title></programme>";
    }
  }
  xml += "</tv>";
  auto line = [](const std::string& name, const std::string& id) {
    return name + "=" + FileOf(id) + "\r\n";
  };
  const struct {
    int maxChannels, maxNames;
    int files;
    std::int64_t programmes, droppedProgrammes, droppedNames;
    std::string index;
    std::size_t notes;
  } cases[] = {
      {100, 100, 3, 6, 0, 0,
       line("c1", "c1") + line("A1", "c1") + line("B1", "c1") + line("c2", "c2") +
           line("A2", "c2") + line("B2", "c2") + line("c3", "c3") + line("A3", "c3") +
           line("B3", "c3"),
       0},
      {2, 100, 2, 4, 2, 0,
       line("c1", "c1") + line("A1", "c1") + line("B1", "c1") + line("c2", "c2") +
           line("A2", "c2") + line("B2", "c2"),
       1},
      {100, 4, 3, 6, 0, 5,
       line("c1", "c1") + line("A1", "c1") + line("c2", "c2") + line("c3", "c3"), 1},
      {100, 2, 2, 4, 2, 4, line("c1", "c1") + line("c2", "c2"), 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.maxChannels) + "/" + std::to_string(k.maxNames));
    XmltvConvertOptions options;
    options.limits = {k.maxChannels, k.maxNames};
    const Converted c = Convert(dir, xml, options);
    ASSERT_TRUE(c.result.ok) << c.result.error;
    EXPECT_EQ(c.result.files, k.files);
    EXPECT_EQ(c.files.size(), static_cast<std::size_t>(k.files));
    EXPECT_EQ(c.result.programmes, k.programmes);
    EXPECT_EQ(c.result.droppedProgrammes, k.droppedProgrammes);
    EXPECT_EQ(c.result.droppedNames, k.droppedNames);
    EXPECT_EQ(c.index, k.index);
    EXPECT_EQ(c.result.limitNotes.size(), k.notes);
    if (k.droppedProgrammes > 0) {
      EXPECT_EQ(c.result.limitNotes[0], "xmltv channel limit reached: kept the first " +
                                            std::to_string(k.files) + " channels, left out " +
                                            std::to_string(k.droppedProgrammes) +
                                            " programmes of later channels");
    }
    if (k.droppedNames > 0) {
      EXPECT_NE(c.result.limitNotes.back().find("xmltv name limit reached: kept "),
                std::string::npos);
    }
    EXPECT_EQ(c.files.at(FileOf("c1")), "20100107060000 +0000 T0\r\n20100107060001 +0000 T1\r\n");
  }
}

// Hostile sizes are cut so that memory stays bounded: a programme's line reads at most
// 64 KiB of title and descriptions, cut before a character that the cut would split; a
// display name over 4 KiB is skipped; a tag padded to a megabyte after its attributes and a
// tag name of a megabyte convert as usual.
TEST(XmltvConverter, HostileSizesAreCut) {
  ScratchDir dir("xmltv");
  std::string title = "x";  // one byte, so that the 64 KiB cut falls inside a character
  for (int i = 0; i < 100000; ++i) title += "ж";
  const std::string xml =
      "<tv><channel id=\"h\"><display-name>" + std::string(5000, 'n') +
      "</display-name><display-name>Short</display-name></channel>"
      "<programme start=\"20100107060000 +0000\" channel=\"h\"><title>" +
      title +
      "</title><desc>never read</desc></programme>"
      "<programme start=\"20100107070000 +0000\" channel=\"h\"" +
      std::string(1 << 20, ' ') + "><title>Padded</title></programme><" +
      std::string(1 << 20, 'a') + ">" +
      "<programme start=\"20100107080000 +0000\" channel=\"h\"><title>After</title>"
      "<desc>Long " +
      std::string(70000, 'd') + "</desc></programme></tv>";
  const Converted c = Convert(dir, xml);
  ASSERT_TRUE(c.result.ok) << c.result.error;
  EXPECT_EQ(c.result.programmes, 3);
  const std::string out = c.files.at(FileOf("h"));
  const std::string first = out.substr(0, out.find("\r\n"));
  const std::string kept = first.substr(std::string("20100107060000 +0000 ").size());
  EXPECT_EQ(kept.size(), 65535u);  // "x" and 32767 whole characters of two bytes
  EXPECT_EQ(kept, title.substr(0, 65535));
  EXPECT_NE(out.find("\r\n20100107070000 +0000 Padded\r\n"), std::string::npos);
  const std::string last = out.substr(out.find("20100107080000"));
  EXPECT_EQ(last.size(), std::string("20100107080000 +0000 After. Long ").size() + 65536 -
                             std::string("After").size() - std::string("Long ").size() + 2);
  EXPECT_EQ(c.index, "h=" + FileOf("h") + "\r\nShort=" + FileOf("h") + "\r\n");
}

// A stop request ends the conversion without writing the index.
TEST(XmltvConverter, StopFlag) {
  ScratchDir dir("xmltv");
  std::string xml;
  for (int i = 0; i < 200000; ++i)
    xml += "<programme channel=\"a\" start=\"1\"><title>x</title></programme>\n";
  std::atomic<bool> stop{true};
  XmltvConvertOptions options;
  options.stop = &stop;
  const Converted c = Convert(dir, xml, options);
  EXPECT_FALSE(c.result.ok);
  EXPECT_TRUE(c.result.stopped);
  EXPECT_TRUE(c.index.empty());
}

}  // namespace
}  // namespace kvelo

namespace kvelo {
namespace {

// The converter's one-pass title cleaning, blank collapsing and attribute look-up give exactly
// what the general helpers give, on random mixes of entity fragments, blanks and line breaks.
TEST(XmltvConverter, FastTextPathsEqualTheHelpers) {
  const std::vector<std::string> parts = {
      "&", "amp;", "&amp;", "lt;", "&quot;", "&apos;", "&lt;", "&gt;", "&#39;", "&#38;",
      "a", " ",    "  ",    "\r",  "\n",     "\t",     "ж",    ";",    "#39",   "q"};
  std::mt19937 rng(99);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 12);
    for (int i = 0; i < n; ++i) text += parts[rng() % parts.size()];
    // A title with up to two descriptions cut from the same random text.
    const std::size_t cut1 = text.empty() ? 0 : rng() % (text.size() + 1);
    const std::size_t cut2 = cut1 + (text.size() == cut1 ? 0 : rng() % (text.size() - cut1 + 1));
    const std::string title = text.substr(0, cut1), d1 = text.substr(cut1, cut2 - cut1),
                      d2 = text.substr(cut2);
    std::vector<std::string_view> descs;
    std::string joined = title;
    for (const std::string* d : {&d1, &d2}) {
      if (d->empty()) continue;
      descs.push_back(*d);
      joined += ". " + *d;
    }
    ASSERT_EQ(XmltvCleanTitle(title, descs),
              Trim(ReplacePairs(DecodeXmlEntities(joined), {"\r", " ", "\n", " ", "  ", " "})))
        << joined;
    ASSERT_EQ(XmltvCollapseBlanks(text),
              Trim(ReplacePairs(text, {"\r", " ", "\n", " ", "  ", " "})))
        << text;
  }
  const std::vector<std::string> tagParts = {
      " ",    "channel", "CHANNEL", "Channel=", "=",     "\"",
      "'",    "start",   "id",      "x",        "Ж",     "xid=",
      " id=", "\t",      "/",       "\"a b\"",  "'c d'", std::string(1030, 'v')};
  for (int round = 0; round < 20000; ++round) {
    std::string tag;
    const int n = static_cast<int>(rng() % 10);
    for (int i = 0; i < n; ++i) tag += tagParts[rng() % tagParts.size()];
    for (const char* name : {"channel", "start", "id"}) {
      ASSERT_EQ(XmltvTagAttribute(tag, name), TagAttribute(tag, name)) << tag << " / " << name;
    }
  }
}

}  // namespace
}  // namespace kvelo
