#include "guide/guide_channel.h"

#include <gtest/gtest.h>

#include "guide_test_util.h"
#include "support/test_support.h"

namespace kvelo {
namespace {

// GuideId and GuideShift come from fields 15 and 16 of the channel's record, or of entry 0's
// record when the channel has none; -1 is the channel being played.
TEST(GuideChannel, FromTheChannelList) {
  ChannelList list;
  list.HighIndex = 2;
  list[0].Settings = "|1|0|0|0|0|0|0|0|0|||0|0|0|Default id|3||||";
  list[1].Name = "News";
  list[1].Mrl = "udp://@239.0.0.1:1234";
  list[1].ArchiveDepth = 72;
  list[1].Settings = "|1|0|0|0|0|0|0|0|0|||0|0|0|news-id|-2||||";
  list[2].Name = "Film";
  list.CurrentIndex = 2;
  const GuideChannel news = GuideChannelOf(list, 1);
  EXPECT_EQ(news.index, 1);
  EXPECT_EQ(news.name, "News");
  EXPECT_EQ(news.mrl, "udp://@239.0.0.1:1234");
  EXPECT_EQ(news.archiveDepth, 72);
  EXPECT_EQ(news.guideId, "news-id");
  EXPECT_EQ(news.guideShift, "-2");
  const GuideChannel current = GuideChannelOf(list, -1);
  EXPECT_EQ(current.index, 2);
  EXPECT_EQ(current.guideId, "Default id");
  EXPECT_EQ(current.guideShift, "3");
  EXPECT_EQ(GuideChannelsOf(list).size(), 2u);
  EXPECT_EQ(GuideChannelOf(list, 5).name, "");
}

// The current programme of a list entry is kept as its NowPlaying; entry 0's is not.
TEST(GuideChannel, NowPlayingIsKept) {
  test::ScratchDir dir("now-playing");
  test::WriteFile(dir / "News.txt", "2010-01-07 06:00 Morning\n2010-01-07 09:00 Day\n");
  GuideStore store(dir.path().string());
  store.RebuildGuideNames(false);
  ChannelList list;
  list.HighIndex = 1;
  list[0].Name = "News";
  list[1].Name = "News";
  const DateTime now = test::At(2010, 1, 7, 7);
  const TProgNow current = CurrentProgrammeOfChannel(store, list, 1, 0, now);
  EXPECT_EQ(current.title, "Morning");
  EXPECT_EQ(list[1].NowPlaying.title, "Morning");
  EXPECT_EQ(list[1].NowPlaying.status, kGuideRunning);
  list.CurrentIndex = 0;
  EXPECT_EQ(CurrentProgrammeOfChannel(store, list, -1, 0, now).status, kGuideNone);
  EXPECT_EQ(list[0].NowPlaying.status, kGuideNone);
}

}  // namespace
}  // namespace kvelo
