#include "guide/guide_lookup.h"

#include <gtest/gtest.h>

#include "guide_test_util.h"
#include "util/numbers.h"
#include "util/text.h"

namespace kvelo {
namespace {

using test::At;

ProgrammeList MakeList(std::vector<TProg> programmes) {
  auto list = std::make_shared<std::vector<TProg>>();
  list->push_back({0, "key"});
  for (auto& p : programmes) list->push_back(p);
  list->push_back({list->back().start + 8.0 / 24.0, "-"});
  return list;
}

// The last programme runs until the terminator 8 hours after it starts, then the guide ends.
TEST(CurrentProgramme, RunningEndedNotStarted) {
  SetDateLanguage(DateLanguage::kRussian);
  const ProgrammeList list =
      MakeList({{At(2010, 1, 7, 18), "Evening\\nnews  now"}, {At(2010, 1, 7, 20), "Film"}});
  TProgNow now = CurrentProgrammeOf(list, 0, At(2010, 1, 7, 23));
  EXPECT_EQ(now.status, kGuideRunning);
  EXPECT_EQ(now.title, "Film");
  EXPECT_EQ(now.start, "20:00");
  EXPECT_EQ(now.end, "04:00");
  EXPECT_EQ(now.progress, 375);

  now = CurrentProgrammeOf(list, 0, At(2010, 1, 8, 5));
  EXPECT_EQ(now.status, kGuideEnded);
  EXPECT_EQ(now.title, "");
  EXPECT_EQ(now.start, "00:00");

  now = CurrentProgrammeOf(list, 0, At(2010, 1, 7, 19));
  EXPECT_EQ(now.title, "Evening news now");
  EXPECT_EQ(now.progress, 500);

  now = CurrentProgrammeOf(list, 0, At(2010, 1, 7, 10));
  EXPECT_EQ(now.status, kGuideNotStarted);
  EXPECT_EQ(now.title, "Начало телепрограммы: 18:00, 7 января");
  EXPECT_EQ(now.start, "");

  EXPECT_EQ(CurrentProgrammeOf(nullptr, 0, At(2010, 1, 7, 10)).status, kGuideNone);
  // A progress that rounds to 1000 just before the next programme still runs.
  now = CurrentProgrammeOf(list, 0, At(2010, 1, 7, 20) - 0.1 / 86400);
  EXPECT_EQ(now.status, kGuideRunning);
  EXPECT_EQ(now.progress, 1000);
}

// With shift +2, a programme stored at 06:00 is shown and compared as 08:00.
TEST(CurrentProgramme, Shift) {
  const ProgrammeList list =
      MakeList({{At(2010, 1, 7, 6), "Morning"}, {At(2010, 1, 7, 9), "Noon"}});
  const TProgNow now = CurrentProgrammeOf(list, 2, At(2010, 1, 7, 7, 30));
  EXPECT_EQ(now.status, kGuideNotStarted);
  const TProgNow later = CurrentProgrammeOf(list, 2, At(2010, 1, 7, 8, 30));
  EXPECT_EQ(later.start, "08:00");
  EXPECT_EQ(later.end, "11:00");
  GuideChannel channel;
  channel.index = 12;
  channel.name = "R&B";
  EXPECT_EQ(ChannelRowText(channel, later, true), "12. R&&B\t08:00-11:00, 17% Morning");
  EXPECT_EQ(ChannelRowText(channel, later, false), "12. R&&B");
  EXPECT_EQ(OsdChannelMessage(12, later), "$ch|12|167|08:00|11:00|Morning|");
}

// The programme after the running one: its shifted start and cleaned title; nothing before the
// guide starts, after it ends, without a guide, or when the running programme is the last.
TEST(UpcomingProgramme, FollowsTheRunningOne) {
  const ProgrammeList list = MakeList({{At(2010, 1, 7, 18), "Evening"},
                                       {At(2010, 1, 7, 20), "Film\\nnight  cut"},
                                       {At(2010, 1, 7, 22), "Late"}});
  struct Case {
    DateTime at;
    int shift;
    const char* start;  // nullptr: nothing follows
    const char* title;
  };
  for (const Case& c :
       {Case{At(2010, 1, 7, 19), 0, "20:00", "Film night cut"},
        Case{At(2010, 1, 7, 18), 0, "20:00", "Film night cut"},
        Case{At(2010, 1, 7, 21), 0, "22:00", "Late"}, Case{At(2010, 1, 7, 23), 0, nullptr, nullptr},
        Case{At(2010, 1, 8, 7), 0, nullptr, nullptr}, Case{At(2010, 1, 7, 17), 0, nullptr, nullptr},
        Case{At(2010, 1, 7, 21), 2, "22:00", "Film night cut"}}) {
    const std::optional<UpcomingProgramme> next = UpcomingProgrammeOf(list, c.shift, c.at);
    const std::string label = FormatTime("HH:mm", c.at) + " shift " + std::to_string(c.shift);
    if (!c.start) {
      EXPECT_FALSE(next.has_value()) << label << ": " << next->title;
      continue;
    }
    ASSERT_TRUE(next.has_value()) << label;
    EXPECT_EQ(next->start, c.start) << label;
    EXPECT_EQ(next->title, c.title) << label;
  }
  EXPECT_FALSE(UpcomingProgrammeOf(nullptr, 0, At(2010, 1, 7, 19)).has_value());
}

// Day headers start at 04:59; the running row is selected; archive rows are bounded.
TEST(FillGuideList, RowsHeadersAndArchive) {
  SetDateLanguage(DateLanguage::kRussian);
  const ProgrammeList list = MakeList({{At(2010, 1, 7, 23, 30), "Late"},
                                       {At(2010, 1, 8, 1), "Night"},
                                       {At(2010, 1, 8, 4, 30), "Early"},
                                       {At(2010, 1, 8, 5), "Morning"},
                                       {At(2010, 1, 8, 9), "Day"}});
  const GuideListView view = BuildGuideList(list, 0, At(2010, 1, 8, 6), 6);
  std::vector<std::string> texts;
  for (const auto& r : view.rows) texts.push_back(r.text);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "", "  Четверг, 7 января", "", "23:30 Late", "01:00 Night", "04:30 Early",
                       "", "  Пятница, 8 января", "", "05:00 Morning", "09:00 Day", ""}));
  EXPECT_EQ(view.rows[9].number, 4);
  EXPECT_EQ(view.selectedRow, 9);
  EXPECT_EQ(view.firstArchiveRow, 4);  // 01:00 is later than 06:00 - 6 h, 23:30 is not
  EXPECT_EQ(view.lastArchiveRow, 8);
  EXPECT_EQ(view.topRow, 3);
  // Without an archive no bounds; after the guide has ended the last row closes the archive.
  EXPECT_EQ(BuildGuideList(list, 0, At(2010, 1, 8, 6), 0).firstArchiveRow, -1);
  const GuideListView ended = BuildGuideList(list, 0, At(2010, 1, 8, 18), 24);
  EXPECT_EQ(ended.selectedRow, -1);
  EXPECT_EQ(ended.firstArchiveRow, 3);
  EXPECT_EQ(ended.lastArchiveRow, 10);
  const GuideListView none = BuildGuideList(nullptr, 0, At(2010, 1, 8, 6), 0);
  ASSERT_EQ(none.rows.size(), 1u);
  EXPECT_EQ(none.rows[0].text, "   Нет информации");
}

// Archive addresses: every placeholder, the encoded and unencoded MRL, unfinished programmes.
TEST(PlayFromArchive, Placeholders) {
  SetDateLanguage(DateLanguage::kRussian);
  test::ScopedTimeZone moscow("Europe/Moscow");
  GuideChannel channel;
  channel.index = 2;
  channel.name = "Первый HD";
  channel.mrl = "http://host/live?id=1";
  channel.guideId = "first one";
  const DateTime start = At(2010, 1, 7, 6);
  const ProgrammeList list = MakeList({{start, "News"}, {At(2010, 1, 7, 7), "Film"}});
  const DateTime now = At(2010, 1, 7, 7, 30);
  auto text = ArchivePlaybackText("%mrl%?utc=%utcstart%&end=%utcend%&o=%offset%&d=%dur%", channel,
                                  list, 0, 1, now);
  ASSERT_TRUE(text);
  // 06:00 in Moscow (+3) is 03:00 UTC.
  EXPECT_EQ(*text,
            "http://host/live?id=1?utc=1262833200&end=1262836800&o=5400&d=3600\t06:00-07:00 News");
  text =
      ArchivePlaybackText("http://arc/%mrl%/%name%/%tvg%/%start%/%end%", channel, list, 0, 1, now);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text,
            "http://arc/http%3A%2F%2Fhost%2Flive%3Fid%3D1/%D0%BF%D0%B5%D1%80%D0%B2%D1%8B%D0%B9+hd/"
            "first+one/"
            "2010-01-07T06%3A00%3A00%2B0300/2010-01-07T07%3A00%3A00%2B0300\t06:00-07:00 News");
  // Running and out-of-range programmes, and no template, do nothing.
  EXPECT_FALSE(ArchivePlaybackText("%mrl%", channel, list, 0, 2, now));
  EXPECT_FALSE(ArchivePlaybackText("%mrl%", channel, list, 0, 3, At(2010, 1, 9)));
  EXPECT_FALSE(ArchivePlaybackText("", channel, list, 0, 1, now));
  // More than half a day ago: the date goes into the shown name; with shift +2 all moves.
  text = ArchivePlaybackText("%mrl%", channel, list, 2, 1, At(2010, 1, 8, 12));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->substr(text->find('\t')), "\t7 января 08:00-09:00 News");
}

// Archive times of a programme from before a daylight-saving change, and of one across it,
// use the zone of their own moment; a half-hour zone is written to the minute.
TEST(PlayFromArchive, TimesAcrossZoneChanges) {
  GuideChannel channel;
  channel.index = 1;
  channel.name = "N";
  channel.mrl = "http://host/n";
  const std::string kTemplate =
      "%mrl%?s=%start%&e=%end%&u=%utcstart%&v=%utcend%&o=%offset%&d=%dur%";
  {
    // New York leaves summer time (-4) for winter time (-5) on 1 November 2026 at 06:00 UTC.
    test::ScopedTimeZone zone("America/New_York");
    const ProgrammeList list = MakeList({{At(2026, 10, 31, 20), "Before"},
                                         {At(2026, 10, 31, 21), "Night"},
                                         {At(2026, 11, 1, 0, 30), "Across"},
                                         {At(2026, 11, 1, 3), "After"}});
    const DateTime now = At(2026, 11, 2, 12);  // 17:00 UTC
    auto text = ArchivePlaybackText(kTemplate, channel, list, 0, 1, now);
    ASSERT_TRUE(text);
    // 20:00-21:00 at -4 is 00:00-01:00 UTC on 1 November; 41 hours before now.
    EXPECT_EQ(text->substr(0, text->find('\t')),
              "http://host/n?s=2026-10-31T20%3A00%3A00-0400&e=2026-10-31T21%3A00%3A00-0400"
              "&u=1793491200&v=1793494800&o=147600&d=3600");
    text = ArchivePlaybackText(kTemplate, channel, list, 0, 3, now);
    ASSERT_TRUE(text);
    // 00:30 at -4 (04:30 UTC) to 03:00 at -5 (08:00 UTC): three and a half hours.
    EXPECT_EQ(text->substr(0, text->find('\t')),
              "http://host/n?s=2026-11-01T00%3A30%3A00-0400&e=2026-11-01T03%3A00%3A00-0500"
              "&u=1793507400&v=1793520000&o=131400&d=12600");
  }
  {
    test::ScopedTimeZone zone("Asia/Kolkata");
    const ProgrammeList list =
        MakeList({{At(2010, 1, 7, 6), "Morning"}, {At(2010, 1, 7, 7), "Day"}});
    const auto text = ArchivePlaybackText(kTemplate, channel, list, 0, 1, At(2010, 1, 7, 8));
    ASSERT_TRUE(text);
    // 06:00 at +5:30 is 00:30 UTC.
    EXPECT_EQ(text->substr(0, text->find('\t')),
              "http://host/n?s=2010-01-07T06%3A00%3A00%2B0530&e=2010-01-07T07%3A00%3A00%2B0530"
              "&u=1262824200&v=1262827800&o=7200&d=3600");
  }
}

// The name shown for an address, and durations written as the on-screen display shows them.
TEST(DisplayFunctions, DisplayNameAndDuration) {
  EXPECT_EQ(DisplayNameOfMrl("udp://@239.0.0.1:1234\tFirst"), "First");
  EXPECT_EQ(DisplayNameOfMrl("/home/u/Videos/film.mkv"), "film");
  EXPECT_EQ(DisplayNameOfMrl("http://host/path/x.ts"), "host/path/x.ts");
  EXPECT_EQ(DisplayNameOfMrl("rtmp://host/app"), "rtmp://host/app");
  EXPECT_EQ(DisplayNameOfMrl("a://b"), "b");
  EXPECT_EQ(FormatDuration(3723, false), "1:02:03");
  EXPECT_EQ(FormatDuration(59, false), "00:59");
  EXPECT_EQ(FormatDuration(0, false), "00:00");
  EXPECT_EQ(FormatDuration(0, true), "");
  EXPECT_EQ(FormatDuration(-1, false), "");
}

}  // namespace
}  // namespace kvelo
