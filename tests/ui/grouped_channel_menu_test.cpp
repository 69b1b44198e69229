// The grouped channel menu for long lists: a submenu per group, pages of 40 for long groups
// and lists without groups, pages of groups for many groups, so that no menu holds more than
// 40 entries; entries run their channel's command and follow the model.
#include "ui/grouped_channel_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <functional>
#include <memory>

#include "app/menu_commands.h"
#include "channels/channel.h"
#include "ui/channel_list_model.h"
#include "ui_app.h"

namespace kvelo {
namespace {

// The entries of a menu: captions, submenus as "title>".
QStringList Entries(const QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions())
    texts << (action->menu() ? action->menu()->title() + ">" : action->text());
  return texts;
}

// The largest number of entries of the menu or any of its submenus.
int LargestMenu(const QMenu* menu) {
  int largest = static_cast<int>(menu->actions().size());
  for (QAction* action : menu->actions())
    if (action->menu()) largest = std::max(largest, LargestMenu(action->menu()));
  return largest;
}

QMenu* Submenu(const QMenu* menu, const QString& title) {
  for (QAction* action : menu->actions())
    if (action->menu() && action->menu()->title() == title) return action->menu();
  return nullptr;
}

class GroupedChannelMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(test::UiApp(), nullptr);
    list_[0].Title = "Файл или поток";
    model_ = std::make_unique<ChannelListModel>(list_);
    menu_ = std::make_unique<QMenu>("Каналы");
  }

  // Channels 1...count titled "Channel i"; group(i) names the group channel i starts.
  void Fill(int count, const std::function<std::string(int)>& group) {
    list_.ClearEntries();
    list_[0].Title = "Файл или поток";
    for (int i = 1; i <= count; ++i) {
      list_[i].Title = list_[i].Name = "Channel " + std::to_string(i);
      list_[i].Group = group(i);
    }
    list_.HighIndex = count;
    model_->ListChanged();
  }

  void MakeView() {
    view_ = std::make_unique<GroupedChannelMenuView>(
        menu_.get(), model_.get(), [this](int command) { run_.push_back(command); });
  }

  ChannelList list_;
  std::unique_ptr<ChannelListModel> model_;
  std::unique_ptr<QMenu> menu_;
  std::unique_ptr<GroupedChannelMenuView> view_;
  std::vector<int> run_;
};

// Groups become submenus (the channels before the first group stay at the top); a group of
// 90 channels is split into pages; entries run their channel's command and the current one
// is checked.
TEST_F(GroupedChannelMenuTest, GroupsBecomeSubmenusAndLongGroupsPages) {
  Fill(95, [](int i) -> std::string {
    if (i == 1) return "$top";
    if (i == 3) return "News & Sport";
    if (i == 6) return "Кино";
    return "";
  });
  MakeView();
  EXPECT_EQ(Entries(menu_.get()), (QStringList{"0. Файл или поток", "1. Channel 1", "2. Channel 2",
                                               "News && Sport>", "Кино>"}));
  QMenu* news = Submenu(menu_.get(), "News && Sport");
  ASSERT_NE(news, nullptr);
  EXPECT_EQ(Entries(news), (QStringList{"3. Channel 3", "4. Channel 4", "5. Channel 5"}));
  QMenu* films = Submenu(menu_.get(), "Кино");
  ASSERT_NE(films, nullptr);
  EXPECT_EQ(Entries(films), (QStringList{"6 – 45>", "46 – 85>", "86 – 95>"}));
  EXPECT_EQ(Entries(Submenu(films, "86 – 95")).size(), 10);
  EXPECT_LE(LargestMenu(menu_.get()), kMenuPageSize);

  ASSERT_NE(view_->entry(50), nullptr);
  EXPECT_EQ(view_->entry(50)->text(), "50. Channel 50");
  view_->entry(50)->trigger();
  view_->entry(0)->trigger();
  EXPECT_EQ(run_, (std::vector<int>{kDefaultChannelBase + 51, kDefaultChannelBase + 1}));
  view_->SetCurrent(4);
  EXPECT_TRUE(view_->entry(4)->isChecked());
  view_->SetCurrent(90);
  EXPECT_TRUE(view_->entry(90)->isChecked());
  EXPECT_FALSE(view_->entry(4)->isChecked());

  list_[4].Title = "Renamed";
  model_->RowsChanged(4, 4);
  EXPECT_EQ(view_->entry(4)->text(), "4. Renamed");
}

// Without groups the channels are paged; with more than 40 groups the groups are paged too;
// a reload replaces every submenu.
TEST_F(GroupedChannelMenuTest, PagesWithoutGroupsAndPagesOfGroups) {
  Fill(100, [](int i) { return i == 1 ? std::string("$top") : std::string(); });
  MakeView();
  EXPECT_EQ(Entries(menu_.get()),
            (QStringList{"0. Файл или поток", "1 – 40>", "41 – 80>", "81 – 100>"}));
  EXPECT_EQ(Entries(Submenu(menu_.get(), "41 – 80")).front(), "41. Channel 41");
  EXPECT_EQ(view_->submenus().size(), 3u);

  // 50 groups of two channels.
  Fill(100, [](int i) { return i % 2 ? "G" + std::to_string(i / 2 + 1) : std::string(); });
  EXPECT_EQ(Entries(menu_.get()), (QStringList{"0. Файл или поток", "G1 – G40>", "G41 – G50>"}));
  QMenu* last = Submenu(menu_.get(), "G41 – G50");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(Entries(last).size(), 10);
  EXPECT_EQ(Entries(Submenu(last, "G50")), (QStringList{"99. Channel 99", "100. Channel 100"}));
  EXPECT_LE(LargestMenu(menu_.get()), kMenuPageSize);
  EXPECT_EQ(Submenu(menu_.get(), "1 – 40"), nullptr) << "a page of the old list is left";

  // The whole list at its capacity, without groups: still no menu over 40 entries.
  Fill(ChannelList::kMaxPlaylistChannels, [](int) { return std::string(); });
  EXPECT_EQ(Entries(menu_.get()), (QStringList{"0. Файл или поток", "1 – 1600>", "1601 – 2047>"}));
  EXPECT_EQ(Entries(Submenu(menu_.get(), "1601 – 2047")).size(), 12);
  EXPECT_LE(LargestMenu(menu_.get()), kMenuPageSize);
  ASSERT_NE(view_->entry(ChannelList::kMaxPlaylistChannels), nullptr);
  EXPECT_EQ(view_->entry(ChannelList::kMaxPlaylistChannels)->text(), "2047. Channel 2047");
}

}  // namespace
}  // namespace kvelo
