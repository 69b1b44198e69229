#include "channels/channel_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvelo {
namespace {

struct Entry {
  const char* group;  // empty: not a group start
  bool visible = true;
  bool favourite = false;
  const char* mrl = "udp://@239.0.0.1:1234";
};

void Fill(ChannelList& list, const std::vector<Entry>& entries) {
  list.HighIndex = static_cast<int>(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    Channel& channel = list[static_cast<int>(i) + 1];
    channel.Clear();
    channel.Group = entries[i].group;
    channel.Visible = entries[i].visible;
    channel.Favourite = entries[i].favourite;
    channel.Mrl = entries[i].mrl;
    channel.Name = "c" + std::to_string(i + 1);
  }
}

// Row heights follow the style, visibility, group band and scale, and never pass 255.
TEST(ChannelRowsTest, RowHeightsAtEveryScale) {
  ChannelList list;
  Fill(list, {{"News"}, {""}, {"", false}, {"Films", false}, {"", true, false, "?"}});
  struct Case {
    int row, scale;
    bool programme;
    int height;
  } cases[] = {
      {1, 100, false, 19}, {1, 140, false, 27},  // 19 × 1.4 = 26.6
      {1, 100, true, 45},  {0, 100, false, 45},  // 19 + the 26-pixel band
      {0, 100, true, 71},  {0, 140, true, 99},   // 71 × 1.4 = 99.4
      {0, 400, true, 255},                       // 284 is capped
      {2, 140, true, 0},                         // a hidden channel without band
      {3, 100, true, 26},  {3, 140, false, 36},  // a collapsed group keeps its header
      {4, 100, true, 19},                        // a placeholder is never rich
      {5, 100, true, 0},   {-1, 100, true, 0},   // outside the list
  };
  for (const Case& c : cases) {
    RowLayoutOptions options{c.scale, c.programme};
    EXPECT_EQ(ChannelRowHeight(list, c.row, options), c.height)
        << "row " << c.row << " scale " << c.scale << " programme " << c.programme;
  }
}

// In the favourites view only row 0 keeps a group band; the all-channels view shows them all.
TEST(ChannelRowsTest, BandsInTheFavouritesView) {
  ChannelList list;
  Fill(list, {{"News", true, true}, {"Films", true, true}});
  list.ShowAll = false;
  EXPECT_TRUE(RowHasGroupBand(list, 0));
  EXPECT_FALSE(RowHasGroupBand(list, 1));
  EXPECT_EQ(ChannelRowHeight(list, 1, {100, false}), 19);
  list.ShowAll = true;
  EXPECT_TRUE(RowHasGroupBand(list, 1));
}

}  // namespace
}  // namespace kvelo
