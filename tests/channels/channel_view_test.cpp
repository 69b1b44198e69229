// The views' operations on the channel list (groups, favourites, the favourites-only view)
// and the channel menu's captions and columns, seen through the recording user interface.
#include "channels/channel_view.h"

#include <gtest/gtest.h>

#include "channels/channel.h"
#include "channels/channel_menu.h"
#include "support/fake_user_interface.h"
#include "util/text.h"

namespace kvelo::test {
namespace {

class ChannelViewTest : public ::testing::Test {
 protected:
  // Groups: G = channels 1, 2; H = channels 3, 4; 5 starts group K alone.
  ChannelViewTest() {
    const char* titles[] = {"Файл или поток", "A", "B", "C & D", "E", "F"};
    const char* groups[] = {"", "G", "", "H", "", "K"};
    for (int i = 0; i <= 5; ++i) {
      list_[i].Name = titles[i];
      list_[i].Title = titles[i];
      list_[i].Group = groups[i];
    }
    list_.HighIndex = 5;
    ui_.ChannelListChanged(list_);
    ui_.ClearCalls();
  }

  std::vector<bool> Visible() const {
    std::vector<bool> visible;
    for (int i = 1; i <= list_.HighIndex; ++i) visible.push_back(list_[i].Visible);
    return visible;
  }

  ChannelList list_;
  FakeUserInterface ui_;
};

// A group collapses and expands from its first channel to the channel before the next group
// start, and says which entries changed; a channel that starts no group changes nothing.
TEST_F(ChannelViewTest, GroupsCollapseAndExpand) {
  EXPECT_TRUE(ToggleGroup(list_, ui_, 3, GroupToggle::kToggle));
  EXPECT_EQ(Visible(), (std::vector<bool>{true, true, false, false, true}));
  EXPECT_EQ(ui_.Calls(), std::vector<std::string>{"ChannelRowsChanged 3 4"});
  EXPECT_TRUE(ToggleGroup(list_, ui_, 5, GroupToggle::kCollapse));
  EXPECT_EQ(Visible(), (std::vector<bool>{true, true, false, false, false}));
  EXPECT_EQ(ui_.Calls().back(), "ChannelRowsChanged 5 5");
  EXPECT_TRUE(ToggleGroup(list_, ui_, 3, GroupToggle::kToggle));
  EXPECT_EQ(Visible(), (std::vector<bool>{true, true, true, true, false}));

  ui_.ClearCalls();
  EXPECT_FALSE(ToggleGroup(list_, ui_, 2, GroupToggle::kCollapse));  // no group starts here
  EXPECT_FALSE(ToggleGroup(list_, ui_, 9, GroupToggle::kCollapse));  // beyond the list
  EXPECT_TRUE(ui_.Calls().empty());

  EXPECT_TRUE(SetAllGroupsExpanded(list_, ui_, false));
  EXPECT_EQ(Visible(), (std::vector<bool>(5, false)));
  EXPECT_TRUE(SetAllGroupsExpanded(list_, ui_, true));
  EXPECT_EQ(Visible(), (std::vector<bool>(5, true)));
  EXPECT_EQ(ui_.Calls().back(), "ChannelRowsChanged 1 5");
}

// The favourites-only view shows the favourites; back in the all-channels view every channel
// shows. Favourite marks and groups change only in the all-channels view.
TEST_F(ChannelViewTest, FavouritesAndTheFavouritesView) {
  EXPECT_TRUE(ToggleFavourite(list_, ui_, 2));
  EXPECT_TRUE(ToggleFavourite(list_, ui_, 4));
  EXPECT_EQ(ui_.Calls(),
            (std::vector<std::string>{"ChannelRowsChanged 2 2", "ChannelRowsChanged 4 4"}));
  ToggleGroup(list_, ui_, 1, GroupToggle::kCollapse);

  EXPECT_TRUE(ShowFavouritesOnly(list_, ui_, true));
  EXPECT_TRUE(ui_.FavouritesView());
  EXPECT_EQ(Visible(), (std::vector<bool>{false, true, false, true, false}));
  EXPECT_EQ(ui_.Calls().back(), "ChannelRowsChanged 0 5");
  EXPECT_TRUE(StartsGroupRow(list_, 1));   // the first row keeps its header
  EXPECT_FALSE(StartsGroupRow(list_, 3));  // the others lose theirs
  ui_.ClearCalls();
  EXPECT_FALSE(ShowFavouritesOnly(list_, ui_, true));  // already so
  EXPECT_FALSE(ToggleFavourite(list_, ui_, 2));
  EXPECT_FALSE(ToggleGroup(list_, ui_, 1, GroupToggle::kExpand));
  EXPECT_TRUE(ui_.Calls().empty());

  EXPECT_TRUE(ShowFavouritesOnly(list_, ui_, false));
  EXPECT_FALSE(ui_.FavouritesView());
  EXPECT_EQ(Visible(), (std::vector<bool>(5, true)));
  EXPECT_TRUE(list_[2].Favourite);
  EXPECT_FALSE(ToggleFavourite(list_, ui_, 0));  // the File-or-stream entry has no row
}

// Captions are "N. Title" with '&' doubled; the views re-read the entries a notification names.
TEST_F(ChannelViewTest, MenuCaptionsFollowTheNotifications) {
  EXPECT_EQ(ui_.MenuCaptions(), (std::vector<std::string>{"0. Файл или поток", "1. A", "2. B",
                                                          "3. C && D", "4. E", "5. F"}));
  list_[4].Title = "E2";
  list_[4].Name = "E2";
  ui_.ChannelRowsChanged(list_, 4, 4);
  EXPECT_EQ(ui_.MenuCaptions()[4], "4. E2");
  EXPECT_EQ(ui_.SelectorEntries()[4], "E2");
}

// Picture addresses come from the logo field with the title and the guide id; a channel
// without settings of its own has none; the loader's list holds each address once, in list
// order.
TEST(ChannelLogoAddressTest, FromTheLogoFieldAndGuideId) {
  ChannelList list;
  // Fields 1...19 of a settings text: field 15 the guide id, field 19 the logo.
  auto settings = [](const std::string& guideId, const std::string& logo) {
    std::string text = "|";
    for (int field = 1; field <= 19; ++field)
      text += (field == 15 ? guideId : field == 19 ? logo : "0") + "|";
    return text;
  };
  list[0].Settings = settings("zero", "http://logos.example/zero.png");
  const char* titles[] = {"", "Один Канал", "Два", "Три", "Четыре", "Пять"};
  for (int i = 1; i <= 5; ++i) list[i].Title = titles[i];
  list[1].Settings = settings("one", "http://logos.example/%name%.png?id=%tvg%");
  list[2].Settings = settings("", "Spurious");
  list[3].Settings = "";
  list[4].Settings = settings("four", "HTTP://logos.example/same.png");
  list[5].Settings = settings("", "https://logos.example/%tvg%/five.png");
  list.HighIndex = 5;
  EXPECT_EQ(ChannelLogoAddress(list, 1),
            "http://logos.example/" + UrlEncode("один канал") + ".png?id=one");
  EXPECT_EQ(ChannelLogoAddress(list, 2), "");
  EXPECT_EQ(ChannelLogoAddress(list, 3), "");
  EXPECT_EQ(ChannelLogoAddress(list, 5), "https://logos.example//five.png");
  EXPECT_EQ(ChannelLogoAddress(list, 9), "");
  list[2].Settings = settings("", "HTTP://logos.example/same.png");
  EXPECT_EQ(ChannelLogoAddresses(list),
            (std::vector<std::string>{ChannelLogoAddress(list, 1), "HTTP://logos.example/same.png",
                                      "https://logos.example//five.png"}));
}

// The column breaks of the channel menu: one column for a short list, halves, then a barred
// column every screen-full.
TEST(ChannelMenuBreaksTest, ColumnsByScreenHeight) {
  auto breaks = ChannelMenuBreaks(3, {768, 20});
  EXPECT_EQ(breaks, (std::vector<MenuBreak>{MenuBreak::kNone, MenuBreak::kColumn, MenuBreak::kNone,
                                            MenuBreak::kNone}));
  breaks = ChannelMenuBreaks(50, {1048, 21});  // 50 rows fit: k = 1
  EXPECT_EQ(breaks[27], MenuBreak::kBarColumn);
  EXPECT_EQ(std::count(breaks.begin(), breaks.end(), MenuBreak::kNone), 50);
  breaks = ChannelMenuBreaks(50, {448, 21});  // 20 rows: k = 2
  EXPECT_EQ(breaks[21], MenuBreak::kBarColumn);
  EXPECT_EQ(breaks[41], MenuBreak::kBarColumn);
  EXPECT_EQ(breaks.size(), 51u);
}

}  // namespace
}  // namespace kvelo::test
