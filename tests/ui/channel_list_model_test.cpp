// The channel model on a real display: the core's change notifications (a load, a reload, a
// favourite mark, a collapsed group) reach a list view, the channel selector and the channel
// menu, which all read the one model.
#include "ui/channel_list_model.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QListView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <map>

#include "app/menu_commands.h"
#include "channels/channel_view.h"
#include "channels/playlist_loader.h"
#include "scripting/module_host.h"
#include "support/test_support.h"
#include "ui/player_ui.h"
#include "ui_app.h"

namespace kvelo {
namespace {

// What a list panel's delegate does with the roles: a row as high as its visibility says, and
// a record of what it painted last for each row.
class RecordingDelegate : public QStyledItemDelegate {
 public:
  struct Painted {
    QString title;
    bool favourite = false;
    int paints = 0;
  };

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    return QSize(200, index.data(ChannelListModel::kVisibleRole).toBool() ? 20 : 0);
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    Painted& row = painted[index.row()];
    row.title = index.data(ChannelListModel::kTitleRole).toString();
    row.favourite = index.data(ChannelListModel::kFavouriteRole).toBool();
    ++row.paints;
    QStyledItemDelegate::paint(painter, option, index);
  }

  mutable std::map<int, Painted> painted;
};

class ChannelListModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(test::UiApp(), nullptr);
    ui_ = std::make_unique<PlayerUi>();
    loader_ = std::make_unique<PlaylistLoader>(ui_->channels(), *ui_, modules_);
    loader_->SetCacheFile((dir_ / "cache.m3u").string());
    loader_->SetSettingsFile((dir_ / "user.ini").string());
    // The view is made once the application exists.
    view_ = std::make_unique<QListView>();
    view_->setModel(ui_->channelModel());
    view_->setItemDelegate(&delegate_);
    view_->resize(240, 300);
    view_->show();
  }

  void Load(const std::string& text) {
    test::WriteFile(dir_ / "list.m3u", text);
    loader_->Options().playlistAddress = (dir_ / "list.m3u").string();
    loader_->LoadPlaylist(true);
    view_->setRowHidden(0, true);  // the File-or-stream entry has no row in the list panel
    test::PumpEvents(100);
  }

  QString Painted(int row) { return delegate_.painted[row].title; }
  int RowHeight(int row) { return view_->visualRect(ui_->channelModel()->index(row)).height(); }
  QStringList SelectorTexts() {
    QStringList texts;
    QComboBox* selector = ui_->mainWindow()->channelSelector();
    for (int i = 0; i < selector->count(); ++i) texts << selector->itemText(i);
    return texts;
  }
  QString MenuText(int index) {
    QAction* entry = ui_->menuAction(kDefaultChannelBase + 1 + index);
    return entry && entry->isVisible() ? entry->text() : QString();
  }

  test::ScratchDir dir_{"channel-model"};
  NoModules modules_;
  std::unique_ptr<PlayerUi> ui_;
  std::unique_ptr<PlaylistLoader> loader_;
  RecordingDelegate delegate_;
  std::unique_ptr<QListView> view_;  // destroyed before the delegate and the model
};

// A load fills the view, the selector and the menu; a reload replaces what all three show.
TEST_F(ChannelListModelTest, LoadAndReloadReachEveryView) {
  Load(
      "#EXTM3U\n#EXTINF:-1 group-title=News,Один\nhttp://h/1\n#EXTINF:-1,Два\nhttp://h/2\n"
      "#EXTINF:-1 group-title=Sport,Три\nhttp://h/3\n");
  ChannelListModel* model = ui_->channelModel();
  ASSERT_EQ(model->rowCount(), 4);
  EXPECT_EQ(Painted(1), "Один");
  EXPECT_EQ(Painted(3), "Три");
  EXPECT_EQ(RowHeight(2), 20);
  EXPECT_EQ(SelectorTexts(), (QStringList{"Файл или поток", "Один", "Два", "Три"}));
  EXPECT_EQ(MenuText(0), "0. Файл или поток");
  EXPECT_EQ(MenuText(3), "3. Три");
  EXPECT_EQ(model->index(1).data(ChannelListModel::kGroupRole).toString(), "News");
  EXPECT_TRUE(model->index(3).data(ChannelListModel::kGroupStartRole).toBool());
  EXPECT_FALSE(model->index(2).data(ChannelListModel::kGroupStartRole).toBool());
  EXPECT_EQ(model->index(2).data(ChannelListModel::kNumberRole).toInt(), 2);

  Load("#EXTM3U\n#EXTINF:-1,Четыре\nhttp://h/4\n#EXTINF:-1,Пять\nhttp://h/5\n");
  ASSERT_EQ(model->rowCount(), 3);
  EXPECT_EQ(Painted(1), "Четыре");
  EXPECT_EQ(Painted(2), "Пять");
  EXPECT_FALSE(view_->visualRect(model->index(3)).isValid()) << "a row of the old list is left";
  EXPECT_EQ(SelectorTexts(), (QStringList{"Файл или поток", "Четыре", "Пять"}));
  EXPECT_EQ(MenuText(2), "2. Пять");
  EXPECT_EQ(MenuText(3), "") << "the third entry of the old list is still shown";
}

// A favourite mark repaints its row with the mark; collapsing a group takes its rows' height
// away, expanding gives it back; the favourites-only view shows only the favourites.
TEST_F(ChannelListModelTest, FavouriteAndCollapsedGroupReachTheView) {
  Load(
      "#EXTM3U\n#EXTINF:-1 group-title=News,Один\nhttp://h/1\n#EXTINF:-1,Два\nhttp://h/2\n"
      "#EXTINF:-1 group-title=Sport,Три\nhttp://h/3\n");
  ChannelList& list = ui_->channels();
  const int paintsBefore = delegate_.painted[2].paints;
  ASSERT_TRUE(ToggleFavourite(list, *ui_, 2));
  ASSERT_TRUE(test::PumpUntil([&] { return delegate_.painted[2].favourite; }, 2000))
      << "the favourite row was not repainted";
  EXPECT_GT(delegate_.painted[2].paints, paintsBefore);
  EXPECT_FALSE(delegate_.painted[1].favourite);

  ASSERT_TRUE(ToggleGroup(list, *ui_, 1, GroupToggle::kCollapse));
  EXPECT_TRUE(test::PumpUntil([&] { return RowHeight(1) == 0 && RowHeight(2) == 0; }, 2000))
      << "rows of the collapsed group still take room: " << RowHeight(1) << ", " << RowHeight(2);
  EXPECT_EQ(RowHeight(3), 20);
  EXPECT_EQ(view_->visualRect(ui_->channelModel()->index(3)).top(), 0);

  ASSERT_TRUE(ToggleGroup(list, *ui_, 1, GroupToggle::kExpand));
  EXPECT_TRUE(test::PumpUntil([&] { return RowHeight(1) == 20 && RowHeight(2) == 20; }, 2000));

  ASSERT_TRUE(ShowFavouritesOnly(list, *ui_, true));
  EXPECT_TRUE(test::PumpUntil(
      [&] { return RowHeight(1) == 0 && RowHeight(2) == 20 && RowHeight(3) == 0; }, 2000));
  EXPECT_EQ(view_->visualRect(ui_->channelModel()->index(2)).top(), 0);
}

}  // namespace
}  // namespace kvelo
