#include "guide/guide_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "guide/guide_lookup.h"
#include "guide/tv_all_converter.h"
#include "guide/xmltv_converter.h"
#include "guide_test_util.h"
#include "support/test_support.h"
#include "util/md5.h"

namespace kvelo {
namespace {

using test::At;
using test::JtvRecord;
using test::ScratchDir;
using test::WriteFile;

std::vector<std::string> Titles(const ProgrammeList& list) {
  std::vector<std::string> titles;
  if (list)
    for (const TProg& p : *list) titles.push_back(p.title);
  return titles;
}

// A title file of exactly 65535 bytes is read through the offsets; one of 65536 bytes is read
// sequentially from offset 26 whatever the offsets say.
TEST(JtvReader, SixteenBitOffsetRule) {
  ScratchDir dir("jtv");
  const std::vector<JtvRecord> records = {{At(2010, 1, 7, 6), "First"},
                                          {At(2010, 1, 7, 7), "Second"}};
  test::WriteJtvPair(dir.path(), "small", records, 65535);
  std::vector<TProg> out;
  EXPECT_EQ(ReadJtvPair((dir / "small.ndx").string(), (dir / "small.pdt").string(), out), 2u);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].title, "Second");
  EXPECT_NEAR(out[0].start, At(2010, 1, 7, 6), 1e-7);

  // Offsets that point at the second title for both records: only the large file ignores them.
  for (std::size_t size : {std::size_t{65535}, std::size_t{65536}}) {
    test::WriteJtvPair(dir.path(), "p", records, size);
    std::string ndx = test::ReadFile(dir / "p.ndx");
    ndx[12] = ndx[24];
    ndx[13] = ndx[25];
    WriteFile(dir / "p.ndx", ndx);
    out.clear();
    ReadJtvPair((dir / "p.ndx").string(), (dir / "p.pdt").string(), out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].title, size > 65535 ? "First" : "Second") << size;
  }
}

// Offsets at or past the end, short index files and broken records end the guide there.
TEST(JtvReader, BrokenRecords) {
  ScratchDir dir("jtv");
  test::WriteJtvPair(
      dir.path(), "a",
      {{At(2010, 1, 7, 6), "One"}, {At(2010, 1, 7, 7), "Two"}, {At(2010, 1, 7, 8), "Three"}});
  std::string ndx = test::ReadFile(dir / "a.ndx");
  const std::string pdt = test::ReadFile(dir / "a.pdt");
  ndx[24] = static_cast<char>(pdt.size() & 0xFF);  // second record's offset = file size
  ndx[25] = static_cast<char>(pdt.size() >> 8);
  WriteFile(dir / "a.ndx", ndx);
  std::vector<TProg> out;
  ReadJtvPair((dir / "a.ndx").string(), (dir / "a.pdt").string(), out);
  EXPECT_EQ(out.size(), 1u);

  WriteFile(dir / "a.ndx", ndx.substr(0, 20));  // count says 3, one record and a half
  out.clear();
  ReadJtvPair((dir / "a.ndx").string(), (dir / "a.pdt").string(), out);
  EXPECT_EQ(out.size(), 1u);

  WriteFile(dir / "a.ndx", "\x01");
  out.clear();
  EXPECT_EQ(ReadJtvPair((dir / "a.ndx").string(), (dir / "a.pdt").string(), out), 0u);

  // A length one byte beyond what the file holds reads as "no information".
  test::WriteJtvPair(dir.path(), "b", {{At(2010, 1, 7, 6), "Cut"}});
  std::string b = test::ReadFile(dir / "b.pdt");
  b[26] = 4;
  WriteFile(dir / "b.pdt", b);
  out.clear();
  ReadJtvPair((dir / "b.ndx").string(), (dir / "b.pdt").string(), out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].title, "Нет информации (4)");
}

// The JTV pairs of the sample folder, with CP1251 titles and a title file above 64 KiB.
TEST(JtvReader, RealPairs) {
  const auto folder = test::TestDataDir() / "jtv";
  std::vector<TProg> out;
  ReadJtvPair((folder / "tataranovich__jtv2xmltv/extracted/Sample channel.ndx").string(),
              (folder / "tataranovich__jtv2xmltv/extracted/Sample channel.pdt").string(), out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].title, "First program");
  EXPECT_EQ(FormatDate("yyyy-MM-dd", out[0].start) + " " + FormatTime("HH:mm", out[0].start),
            "2015-09-14 05:52");
  EXPECT_EQ(FormatTime("HH:mm", out[1].start), "06:52");

  out.clear();
  ReadJtvPair((folder / "topiptvinfo__epg/extracted/NIKI Kids HD UA.ndx").string(),
              (folder / "topiptvinfo__epg/extracted/NIKI Kids HD UA.pdt").string(), out);
  EXPECT_EQ(out.size(), 2043u);
  for (const TProg& p : out) {
    ASSERT_FALSE(p.title.empty());
    ASSERT_EQ(p.title.find("Нет информации"), std::string::npos);
  }
  // Titles decoded from CP1251 into UTF-8 text.
  bool cyrillic = false;
  for (const TProg& p : out) cyrillic |= p.title.find("\xD0") != std::string::npos;
  EXPECT_TRUE(cyrillic);
  out.clear();
  EXPECT_EQ(ReadJtvPair((folder / "topiptvinfo__epg/extracted/GOLF TV HD.ndx").string(),
                        (folder / "topiptvinfo__epg/extracted/GOLF TV HD.pdt").string(), out),
            0u);
}

// Title cleaning: entities, quotes, capitals and length.
TEST(CleanProgrammeTitle, Rules) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"  &quot;News&quot; ", "News"},
      {"\"Abc\"", "\"Abc\""},  // 5 characters: kept
      {"\"Abcd\"", "Abcd"},    // 6 characters
      {"\"A\" and \"B\"", "\"A\" and \"B\""},
      {"\"A \"B\" C\"", "\"A \"B\" C\""},  // a third quote keeps them all
      {"ОЧЕНЬ ГРОМКИЕ НОВОСТИ", "очень громкие новости"},
      {"SHORT CAPS", "SHORT CAPS"},
      {std::string(1001, 'x'), std::string(997, 'x') + "..."},
      {std::string(1000, 'x'), std::string(1000, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanProgrammeTitle(c.in), c.out) << c.in;
  std::string cyr;
  for (int i = 0; i < 1200; ++i) cyr += "ж";
  const std::string cut = CleanProgrammeTitle(cyr);
  EXPECT_EQ(cut.size(), 997 * 2 + 3);
}

class GuideStoreTest : public testing::Test {
 protected:
  ScratchDir dir_{"store"};
  std::string folder_ = dir_.path().string();
  GuideStore store_{folder_};

  void Text(const std::string& name, const std::string& body) {
    WriteFile(dir_ / (name + ".txt"), body);
  }
};

// Candidate names and spellings for a channel looked up by its own name.
TEST_F(GuideStoreTest, CandidatesAndSpellings) {
  Text("Sport", "2010-01-07 06:00 Match\n");
  Text("Sport_Moscow_HD", "2010-01-07 06:00 Moscow HD\n");
  Text("Ren_TV", "2010-01-07 06:00 Ren\n");
  Text("Muz TV", "2010-01-07 06:00 Muz\n");
  store_.RebuildGuideNames(false);
  // Sport (Moscow) HD: itself, then Sport (before "("), whose " HD" test does not apply.
  EXPECT_EQ(Titles(store_.LoadGuide("Sport (Moscow) HD", true)),
            (std::vector<std::string>{"Sport (Moscow) HD:nvs", "Match", "-"}));
  EXPECT_EQ(Titles(store_.LoadGuide("Sport HD", true))[1], "Match");
  EXPECT_EQ(store_.LoadGuide("Sport HD", false), nullptr);  // explicit names are taken as they are
  EXPECT_EQ(Titles(store_.LoadGuide("Sport Moscow HD", false))[1], "Moscow HD");
  EXPECT_EQ(Titles(store_.LoadGuide("Ren-TV", false))[1], "Ren");
  EXPECT_EQ(Titles(store_.LoadGuide("Muz_TV", false))[1], "Muz");
  EXPECT_EQ(Titles(store_.LoadGuide("muz tv", false))[1], "Muz");  // file names ignore case
  // A guide name never leads out of the folder.
  WriteFile(dir_.path().parent_path() / "outside.txt", "2010-01-07 06:00 Outside\n");
  EXPECT_EQ(store_.LoadGuide("../outside", false), nullptr);
  std::filesystem::remove(dir_.path().parent_path() / "outside.txt");
}

// The list has a header, the programmes and a terminator 8 hours after the last start.
TEST_F(GuideStoreTest, ListShapeAndTerminator) {
  Text("A", "#PROGRAMDATE: 2010-01-07\n23:00 Late\n00:30 After midnight\n");
  const ProgrammeList list = store_.LoadGuide("A", false);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 4u);
  EXPECT_EQ((*list)[0].start, 0);
  EXPECT_EQ((*list)[0].title, "A");
  EXPECT_NEAR((*list)[2].start, At(2010, 1, 8, 0, 30), 1e-9);
  EXPECT_EQ((*list)[3].title, "-");
  EXPECT_NEAR((*list)[3].start, At(2010, 1, 8, 8, 30), 1e-9);
}

// A guide that gives nothing is cached as none: the next request does not read the disk.
TEST_F(GuideStoreTest, NoneIsCached) {
  Text("Junk", "no guide here\nnor here\n");
  EXPECT_EQ(store_.LoadGuide("Junk", false), nullptr);
  Text("Junk", "2010-01-07 06:00 Now there is one\n");
  EXPECT_EQ(store_.LoadGuide("Junk", false), nullptr);
  store_.ClearGuideCache();
  EXPECT_NE(store_.LoadGuide("Junk", false), nullptr);
}

// A guide read while the cache is cleared (an update swapped the folder in meanwhile) is not
// kept: the next request reads the new guide instead of the old one.
TEST_F(GuideStoreTest, ReadDuringAClearIsNotCached) {
  std::string old;
  for (int i = 0; i < 400000; ++i) old += "2010-01-07 06:00 Old\n";
  Text("Big", old);
  std::thread reader([&] { store_.LoadGuide("Big", false); });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the reader is parsing
  WriteFile(dir_ / "new.tmp", "2010-01-07 06:00 New\n");
  std::filesystem::rename(dir_ / "new.tmp", dir_ / "Big.txt");
  store_.ClearGuideCache();
  reader.join();
  EXPECT_EQ(Titles(store_.LoadGuide("Big", false))[1], "New");
}

// GuideForChannel: explicit id, the display name for channels above 0, "?" and shifts.
TEST_F(GuideStoreTest, GuideForChannel) {
  Text("News", "2010-01-07 06:00 N\n");
  GuideChannel channel;
  channel.index = 0;
  channel.name = "News";
  EXPECT_EQ(store_.GuideForChannel(channel, 0).list, nullptr);  // entry 0 has no guide by name
  channel.index = 3;
  ChannelGuide g = store_.GuideForChannel(channel, 1);
  ASSERT_TRUE(g.list);
  EXPECT_EQ((*g.list)[0].title, "News:nvs");
  EXPECT_EQ(g.shiftHours, 1);
  channel.guideId = "?";
  EXPECT_EQ(store_.GuideForChannel(channel, 0).list, nullptr);
  channel.guideId = "News";
  channel.guideShift = "-2x";
  g = store_.GuideForChannel(channel, 1);
  EXPECT_EQ((*g.list)[0].title, "News");
  EXPECT_EQ(g.shiftHours, -1);
}

// Converted guides are found through the index; names come from files and index lines.
TEST_F(GuideStoreTest, IndexAndNames) {
  WriteFile(dir_ / "in.xml",
            "<tv><channel id=\"1\"><display-name>Первый</display-name></channel>"
            "<programme start=\"20100107060000 +0000\" "
            "channel=\"1\"><title>Утро</title></programme></tv>");
  WriteFile(dir_ / "TV.txt", "2010-01-07 06:00 T\n");
  test::WriteJtvPair(dir_.path(), "Jtv", {{At(2010, 1, 7, 6), "J"}});
  store_.RebuildGuideNames(true);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "in.xml"));  // the loose file was converted
  EXPECT_EQ(store_.GuideNames(), (std::vector<std::string>{"1", "Jtv", "TV", "Первый"}));
  EXPECT_EQ(Titles(store_.LoadGuide("первый", false))[1], "Утро");
  EXPECT_EQ(Titles(store_.LoadGuide("Jtv", false))[1], "J");
}

// The index is read line by line with the break rules of the whole-text reader (CR LF, a
// lone LF, a lone CR kept in the name); lines past the names limit are left out (the first
// kept), and a line longer than any the converters write is skipped.
TEST(GuideStoreIndex, StreamedWithTheNamesLimit) {
  ScratchDir dir("index");
  for (const char* file : {"a.pdt", "b.pdt", "c.pdt"})
    WriteFile(dir / file, "2010-01-07 06:00 T\n");
  WriteFile(dir / ".index", "One=a.pdt\r\nTwo=b.pdt\nThr\ree=c.pdt\r\n" + std::string(9000, 'L') +
                                "=a.pdt\r\nFour=b.pdt\r\nFive=c.pdt");
  GuideStore all(dir.path().string());
  all.RebuildGuideNames(false);
  EXPECT_EQ(all.GuideNames(), (std::vector<std::string>{"Five", "Four", "One", "Thr\ree", "Two"}));
  EXPECT_TRUE(all.LoadGuide("five", false));
  GuideStore limited(dir.path().string(), {0, 3});
  limited.RebuildGuideNames(false);
  EXPECT_EQ(limited.GuideNameCount(), 3u);
  EXPECT_EQ(limited.GuideNames(), (std::vector<std::string>{"One", "Thr\ree", "Two"}));
  EXPECT_TRUE(limited.LoadGuide("Two", false));
  EXPECT_FALSE(limited.LoadGuide("Four", false));
}

// A TV.ALL file past the channel limit keeps its first channels and names the limit in a
// note; output larger than the converter's memory budget is written out in pieces and still
// joins continuation lines across a piece boundary.
TEST_F(GuideStoreTest, TvAllLimitAndLargeOutput) {
  SetDateLanguage(DateLanguage::kRussian);
  std::string text = "TV.ALL\n@One\n06:00 Утро\n@Two\n07:00 День\n@Three\n08:00 Вечер\n";
  WriteFile(dir_ / "g.txt", text);
  TvAllConvertResult r =
      ConvertTvAll((dir_ / "g.txt").string(), folder_, store_.IndexPath(), "1", false, {2, 0});
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.files, 2);
  EXPECT_EQ(r.droppedLines, 1);
  ASSERT_EQ(r.limitNotes.size(), 1u);
  EXPECT_EQ(r.limitNotes[0],
            "tv.all channel limit reached: kept the first 2 channels, left out 1 lines of later "
            "channels");
  EXPECT_EQ(test::ReadFile(dir_ / ".index"), "One=" + Md5Hex(std::string("One1")) + ".pdt\r\nTwo=" +
                                                 Md5Hex(std::string("Two1")) + ".pdt\r\n");

  // About 40 MB in one line continued a million times: wherever the output is written out, a
  // continuation follows and must join the line written before.
  ScratchDir big("tvall-big");
  std::string expected = "06:00 a";
  std::FILE* f = std::fopen((big / "big.txt").c_str(), "wb");
  std::fputs("TV.ALL\n@A\n06:00 a\n", f);
  const std::string pad(28, 'p');
  for (int i = 0; i < 1000000; ++i) {
    const std::string word = pad + std::to_string(i);
    std::fputs(("      " + word + "\n").c_str(), f);
    expected += " " + word;
  }
  std::fputs("08:00 end\n", f);
  std::fclose(f);
  expected += "\r\n08:00 end\r\n";
  r = ConvertTvAll((big / "big.txt").string(), (big / "out").string(),
                   (big / "out/.index").string(), "1", false);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.files, 1);
  EXPECT_TRUE(r.limitNotes.empty());
  const std::string got = test::ReadFile(big / "out" / (Md5Hex(std::string("A1")) + ".pdt"));
  EXPECT_GT(got.size(), std::size_t{33} << 20);
  EXPECT_TRUE(got == expected) << got.size() << " bytes, expected " << expected.size();
}

// A TV.ALL file becomes one text guide per channel, with continuation lines joined.
TEST_F(GuideStoreTest, TvAllConversion) {
  SetDateLanguage(DateLanguage::kRussian);
  WriteFile(dir_ / "g.txt",
            "TV.ALL\nignored line\nПонедельник, 07 января. Первый канал\n06:00 Утро\n"
            "07:00 Новости\n      продолжение\n@Второй\n08:00 Фильм\n");
  const TvAllConvertResult r =
      ConvertTvAll((dir_ / "g.txt").string(), folder_, store_.IndexPath(), "1", false);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.files, 2);
  const std::string first =
      test::ReadFile(dir_ / (Md5Hex(std::string("Первый канал") + "1") + ".pdt"));
  EXPECT_EQ(first,
            "Понедельник, 07 января. Первый канал\r\n06:00 Утро\r\n07:00 Новости продолжение\r\n");
  EXPECT_EQ(r.logLine.rfind("converted tv.all file \"g.txt\" into 2 files in ", 0), 0u);
  std::filesystem::remove(dir_ / "g.txt");
  store_.RebuildGuideNames(false);
  const ProgrammeList list = store_.LoadGuide("Первый канал", false);
  ASSERT_TRUE(list);
  EXPECT_EQ(Titles(list),
            (std::vector<std::string>{"Первый канал", "Утро", "Новости продолжение", "-"}));
  EXPECT_EQ(FormatDate("MM-dd", (*list)[1].start), "01-07");
}

// The real XMLTV samples converted into a store and looked up: titles and local times.
TEST(GuideStoreReal, XmltvSamplesLookUp) {
  ScratchDir dir("real");
  const auto sample = test::TestDataDir() / "xmltv/iptv-org__epg/epg.iptvx.one_content.xml";
  XmltvConvertOptions options;
  options.writeLog = false;
  const auto r =
      ConvertXmltv(sample.string(), dir.path().string(), (dir / ".index").string(), options);
  ASSERT_TRUE(r.ok);
  EXPECT_GT(r.programmes, 200);
  GuideStore store(dir.path().string());
  store.RebuildGuideNames(false);
  ASSERT_FALSE(store.GuideNames().empty());
  int withProgrammes = 0;
  for (const std::string& name : store.GuideNames()) {
    const ProgrammeList list = store.LoadGuide(name, false);
    if (!list) continue;
    ++withProgrammes;
    for (std::size_t k = 1; k + 1 < list->size(); ++k) {
      ASSERT_GT((*list)[k].start, At(2000, 1, 1));
      ASSERT_FALSE((*list)[k].title.empty());
    }
  }
  EXPECT_GT(withProgrammes, 0);
  // Spot check: found by its display name; the description (written before the title in
  // this file) follows the title; the time is moved from +0300 to the local zone.
  const ProgrammeList omsk = store.LoadGuide("12 канал Омск", false);
  ASSERT_TRUE(omsk);
  EXPECT_EQ((*omsk)[1].title.rfind("д/с Необыкновенные люди. В этом документальном цикле", 0), 0u);
  EXPECT_NEAR((*omsk)[1].start, test::LocalOfUtc(At(2025, 9, 21, 22, 45)), 1e-9);
  EXPECT_EQ((*omsk)[3].title.rfind("Благовест. В каждом выпуске", 0), 0u);
}

// Converted titles with descriptions and entities, at local times.
TEST(GuideStoreReal, XmltvTitlesAndTimes) {
  ScratchDir dir("real");
  WriteFile(
      dir / "g.xml",
      "<tv><programme start=\"20100107060000 +0300\" channel=\"n\"><title>A</title></programme>"
      "<programme start=\"20100107073000 +0300\" channel=\"n\"><title>B &amp; "
      "C</title><desc>D</desc></programme></tv>");
  XmltvConvertOptions options;
  options.writeLog = false;
  ConvertXmltv((dir / "g.xml").string(), (dir / "s").string(), (dir / "s/.index").string(),
               options);
  GuideStore store((dir / "s").string());
  store.RebuildGuideNames(false);
  const ProgrammeList list = store.LoadGuide("n", false);
  ASSERT_TRUE(list);
  EXPECT_EQ(Titles(list), (std::vector<std::string>{"n", "A", "B & C. D", "-"}));
  EXPECT_NEAR((*list)[2].start, test::LocalOfUtc(At(2010, 1, 7, 4, 30)), 1e-9);
}

}  // namespace
}  // namespace kvelo

namespace kvelo {
namespace {

// A 10 MB title converts (cut to its first 64 KiB) and reads back cut to 1000 characters.
TEST(GuideStoreReal, TenMegabyteTitle) {
  test::ScratchDir dir("huge");
  const std::string huge(10 << 20, 'x');
  test::WriteFile(dir / "g.xml",
                  "<tv><programme start=\"20100107060000 +0000\" channel=\"h\"><title>" + huge +
                      "</title></programme><programme start=\"20100107070000 +0000\" "
                      "channel=\"h\"><title>Next</title></programme></tv>");
  XmltvConvertOptions options;
  options.writeLog = false;
  const auto r = ConvertXmltv((dir / "g.xml").string(), (dir / "s").string(),
                              (dir / "s/.index").string(), options);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.programmes, 2);
  GuideStore store((dir / "s").string());
  store.RebuildGuideNames(false);
  const ProgrammeList list = store.LoadGuide("h", false);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 4u);
  EXPECT_EQ((*list)[1].title, std::string(997, 'x') + "...");
  EXPECT_EQ((*list)[2].title, "Next");
}

}  // namespace
}  // namespace kvelo
