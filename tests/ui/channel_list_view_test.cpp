// The channel list panel on a real display: row heights at each scale and option, the click
// zones (group toggle, filter button, heart, channel), the signals it sends, the context
// menu's commands, and what the rows show (heart, programme bar, archive mark, group arrows)
// in screenshots at scales 100 and 140.
#include "ui/channel_list_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <memory>

#include "channel_widgets_support.h"
#include "channels/channel.h"
#include "channels/channel_rows.h"
#include "channels/channel_view.h"
#include "guide/guide_lookup.h"
#include "ui/channel_list_menu.h"
#include "ui/channel_list_model.h"
#include "ui/logo_library.h"
#include "ui_app.h"
#include "util/date_time.h"

namespace kvelo {
namespace {

// Channel 1 heads the list without a group ("$top"); groups Спорт (3, 4), Кино (5...7) and
// Музыка (8, 9).
constexpr char kList[] =
    "#EXTM3U\n"
    "#EXTINF:-1 tvg-id=\"one\" tvrec-depth=\"72\",Первый канал HD\nhttp://h/1\n"
    "#EXTINF:-1,Россия\nhttp://h/2\n"
    "#EXTINF:-1 group-title=\"Спорт\",Спорт (резерв)\nhttp://h/3\n"
    "#EXTINF:-1 group-title=\"Спорт\",Футбол\nhttp://h/4\n"
    "#EXTINF:-1 group-title=\"Кино\",$Служебный канал\nhttp://h/5\n"
    "#EXTINF:-1 group-title=\"Кино\",Сайт кинотеатра\nopenurl:http://cinema.example/\n"
    "#EXTINF:-1 group-title=\"Кино\" tvg-logo=\"-Radio\" tvrec-depth=\"24\","
    "Канал с очень длинным названием, которое не помещается в строку\nhttp://h/7\n"
    "#EXTINF:-1 group-title=\"Музыка\",Радио Маяк\nhttp://h/8\n"
    "#EXTINF:-1 group-title=\"Музыка\",Муз ТВ\nhttp://h/9\n";

void Send(QWidget* widget, QEvent::Type type, const QPoint& pos, Qt::MouseButton button) {
  const Qt::MouseButtons held =
      type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
  QMouseEvent event(type, QPointF(pos), QPointF(widget->mapToGlobal(pos)), button, held,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void Click(QWidget* widget, const QPoint& pos, Qt::MouseButton button = Qt::LeftButton) {
  Send(widget, QEvent::MouseButtonPress, pos, button);
  Send(widget, QEvent::MouseButtonRelease, pos, button);
}

void DoubleClick(QWidget* widget, const QPoint& pos) {
  Click(widget, pos);
  Send(widget, QEvent::MouseButtonDblClick, pos, Qt::LeftButton);
  Send(widget, QEvent::MouseButtonRelease, pos, Qt::LeftButton);
}

class ChannelListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(test::UiApp(), nullptr);
    model_ = std::make_unique<ChannelListModel>(list_);
    ui_.SetModel(model_.get());
    test::LoadM3u(list_, kList);
    ASSERT_EQ(list_.HighIndex, 9);
    ui_.ChannelListChanged(list_);
    view_ = std::make_unique<ChannelListView>(model_.get(), list_, ui_);
    view_->rowPainter()->SetLogoSources(&library_, nullptr);
  }

  void Show(int scale, bool programmeInList, int height = 560) {
    view_->SetLayoutOptions({scale, programmeInList});
    view_->resize(ScaledPixels(260, scale), height);
    view_->show();
    ASSERT_TRUE(test::PumpUntil([&] { return view_->isVisible(); }, 2000));
    test::PumpEvents(50);
  }

  // A point of row r, (x, y) from its top-left corner; x < 0 counts from the right edge.
  QPoint At(int row, int x, int y) const {
    const QRect rect = view_->RowRect(row);
    return QPoint(x >= 0 ? rect.left() + x : rect.right() + 1 + x, rect.top() + y);
  }

  // Channels 1 and 7 run a programme (started an hour ago, ends in an hour: 50 %).
  void GiveProgrammes() {
    const DateTime now = LocalNow();
    const ProgrammeList programmes = test::MakeProgrammes({{now - 1.0 / 24, "Новости дня"},
                                                           {now + 1.0 / 24, "Художественный фильм"},
                                                           {now + 3.0 / 24, "Ночной эфир"}});
    for (int channel : {1, 7}) {
      list_[channel].NowPlaying = CurrentProgrammeOf(programmes, 0, now);
      ASSERT_EQ(list_[channel].NowPlaying.status, kGuideRunning);
      ui_.ChannelRowsChanged(list_, channel, channel);
    }
  }

  ChannelList list_;
  test::ModelUi ui_;
  LogoLibrary library_;
  std::unique_ptr<ChannelListModel> model_;
  std::unique_ptr<ChannelListView> view_;  // destroyed before the model
};

// The rows are as high as the layout rules say at every scale and option; a collapsed group
// keeps only its header band, and its channels take no room.
TEST_F(ChannelListViewTest, RowHeightsFollowScaleProgrammeOptionAndGroups) {
  struct Case {
    int scale;
    bool programme;
    int compact;    // a plain channel row (channel 2)
    int banded;     // a row with a group band (channel 3)
    int collapsed;  // that row once its group is collapsed
  } cases[] = {
      {100, false, 19, 45, 26},
      {140, false, 27, 63, 36},
      {100, true, 45, 71, 26},
      {140, true, 63, 99, 36},
  };
  for (const Case& c : cases) {
    ToggleGroup(list_, ui_, 3, GroupToggle::kExpand);
    Show(c.scale, c.programme);
    const RowLayoutOptions options{c.scale, c.programme};
    for (int row = 0; row < 9; ++row)
      EXPECT_EQ(view_->RowRect(row).height(), ChannelRowHeight(list_, row, options))
          << "row " << row << " at " << c.scale;
    EXPECT_EQ(view_->RowRect(1).height(), c.compact) << c.scale;
    EXPECT_EQ(view_->RowRect(2).height(), c.banded) << c.scale;
    ASSERT_TRUE(ToggleGroup(list_, ui_, 3, GroupToggle::kCollapse));
    test::PumpEvents(20);
    EXPECT_EQ(view_->RowRect(2).height(), c.collapsed) << c.scale;
    EXPECT_EQ(view_->RowRect(3).height(), 0) << c.scale;
    EXPECT_EQ(view_->RowRect(4).top(), view_->RowRect(2).bottom() + 1)
        << "the next group does not follow the collapsed header";
  }
  // The File-or-stream entry has no row: the list starts with channel 1.
  EXPECT_EQ(view_->RowRect(0).top(), 0);
  EXPECT_TRUE(view_->isRowHidden(0));
}

// The click zones: the band's arrow part and a collapsed header toggle the group, the heart
// toggles the favourite mark, row 0's "..." opens the filter submenu, elsewhere a click asks
// for the channel's information (or its guide while the guide panel is shown), a double
// click plays, and a right press selects the row before the menu opens.
TEST_F(ChannelListViewTest, ClickZonesToggleGroupsAndFavouritesAndSignal) {
  Show(140, true);
  QWidget* viewport = view_->viewport();
  QSignalSpy info(view_.get(), &ChannelListView::infoRequested);
  QSignalSpy guide(view_.get(), &ChannelListView::guideRequested);
  QSignalSpy play(view_.get(), &ChannelListView::playRequested);
  const int s20 = ScaledPixels(20, 140);
  const int band = ScaledPixels(26, 140);

  // Right of the arrow part, an expanded header is a channel click.
  Click(viewport, At(2, s20 + 30, band / 2));
  EXPECT_TRUE(list_[3].Visible);
  ASSERT_EQ(info.count(), 1);
  EXPECT_EQ(info.takeFirst().at(0).toInt(), 3);

  Click(viewport, At(2, s20 / 2, band / 2));  // the arrow: collapse
  EXPECT_FALSE(list_[3].Visible);
  EXPECT_FALSE(list_[4].Visible);
  EXPECT_TRUE(list_[5].Visible) << "the collapse ran into the next group";
  EXPECT_EQ(view_->RowRect(2).height(), band);
  Click(viewport, At(2, s20 + 60, band / 2));  // anywhere on a collapsed header: expand
  EXPECT_TRUE(list_[3].Visible);
  EXPECT_TRUE(list_[4].Visible);
  EXPECT_EQ(info.count(), 0) << "a group toggle also asked for the channel's information";

  // The heart of a selected non-favourite row marks it; a second click takes the mark away.
  const QPoint heart = At(1, -ScaledPixels(14, 140), ScaledPixels(8, 140));
  Click(viewport, heart);
  EXPECT_TRUE(list_[2].Favourite);
  Click(viewport, heart);
  EXPECT_FALSE(list_[2].Favourite);
  // The heart zone starts below row 0's band, not in it.
  Click(viewport, At(0, -ScaledPixels(14, 140), band + ScaledPixels(8, 140)));
  EXPECT_TRUE(list_[1].Favourite);

  // Row 0's filter button opens the filter submenu at the pointer.
  QMenu* filter = view_->listMenu()->filterMenu();
  Click(viewport, At(0, -ScaledPixels(8, 140), band / 2));
  EXPECT_TRUE(test::PumpUntil([&] { return filter->isVisible(); }, 2000));
  filter->hide();
  EXPECT_TRUE(list_[1].Visible) << "the filter button toggled the first group";

  view_->SetGuidePanelShown(true);
  Click(viewport, At(4, ScaledPixels(60, 140), ScaledPixels(40, 140)));
  ASSERT_EQ(guide.count(), 1);
  EXPECT_EQ(guide.takeFirst().at(0).toInt(), 5);
  EXPECT_EQ(info.count(), 0);
  view_->SetGuidePanelShown(false);

  DoubleClick(viewport, At(5, ScaledPixels(60, 140), ScaledPixels(20, 140)));
  ASSERT_EQ(play.count(), 1);
  EXPECT_EQ(play.takeFirst().at(0).toInt(), 6);
  EXPECT_EQ(info.count(), 1) << "only the first click of a double click is a click";
  info.clear();

  // Right press: the row under the pointer is selected, nothing else happens.
  Send(viewport, QEvent::MouseButtonPress, At(7, 50, 20), Qt::RightButton);
  Send(viewport, QEvent::MouseButtonRelease, At(7, 50, 20), Qt::RightButton);
  EXPECT_EQ(view_->SelectedRow(), 7);
  EXPECT_EQ(info.count(), 0);

  // A release after the list was shown by a full-screen click is ignored once.
  view_->IgnoreNextRelease();
  Click(viewport, At(8, 60, 20));
  EXPECT_EQ(info.count(), 0);
  Click(viewport, At(8, 60, 20));
  EXPECT_EQ(info.count(), 1);
}

// The favourites view keeps the headers (arrows down, the first reads "Любимые каналы"),
// shows only the favourites, and neither toggles groups nor marks favourites.
TEST_F(ChannelListViewTest, FavouritesViewShowsOnlyFavourites) {
  for (int channel : {1, 2, 8}) list_[channel].Favourite = true;
  Show(100, false);
  view_->listMenu()->action(kListFavouritesOnly)->trigger();
  EXPECT_FALSE(list_.ShowAll);
  EXPECT_TRUE(view_->listMenu()->action(kListFavouritesOnly)->isChecked());
  EXPECT_EQ(view_->RowRect(0).height(), 26 + 19) << "row 0 keeps its header band";
  EXPECT_EQ(view_->RowRect(1).height(), 19);
  EXPECT_EQ(view_->RowRect(2).height(), 0) << "groups other than the first lose their band";
  EXPECT_EQ(view_->RowRect(3).height(), 0);
  EXPECT_EQ(view_->RowRect(7).height(), 19);
  Click(view_->viewport(), At(0, 5, 10));
  EXPECT_TRUE(list_[1].Visible) << "a group was collapsed in the favourites view";
  Click(view_->viewport(), At(1, -12, 8));
  EXPECT_TRUE(list_[2].Favourite) << "the heart works in the all-channels view only";

  const QImage shot = view_->grab().toImage();
  test::SaveArtifact(shot, "channel_list_favourites.png");
  const ChannelListColors& colours = view_->rowPainter()->colors();
  // A down arrow: its top half holds most of its pixels.
  const QRect arrow(3, 6, 14, 14);
  const int top = test::CountPixels(shot, arrow.adjusted(0, 0, 0, -7), colours.headerText, 40);
  const int bottom = test::CountPixels(shot, arrow.adjusted(0, 7, 0, 0), colours.headerText, 40);
  EXPECT_GT(top, bottom) << "the first header's arrow does not point down";

  view_->listMenu()->action(kListAllChannels)->trigger();
  EXPECT_TRUE(list_.ShowAll);
  EXPECT_EQ(view_->RowRect(2).height(), 45);
}

// The list menu: items 0...25 with their captions, the background-recording durations, the
// radio items following the view, item 13 disabled while recording, the unavailable features
// disabled; the commands the panel does not run itself reach the owner with the channel.
TEST_F(ChannelListViewTest, ContextMenuCommands) {
  Show(100, false);
  ChannelListMenu* menu = view_->listMenu();
  const char* captions[kListMenuItemCount] = {"Выбрать",
                                              "В новом окне",
                                              "Телепрограмма",
                                              "Записать в фоне",
                                              "5 минут",
                                              "15 минут",
                                              "30 минут",
                                              "1 час",
                                              "1,5 часа",
                                              "3 часа",
                                              "5 часов",
                                              "до остановки",
                                              "",
                                              "Настройки",
                                              "Фильтр",
                                              "Все каналы",
                                              "Любимые каналы",
                                              "",
                                              "Свернуть всё",
                                              "Развернуть всё",
                                              "",
                                              "Списки",
                                              "Добавить",
                                              "Удалить",
                                              "Выбрать провайдера",
                                              ""};
  for (int n = 0; n < kListMenuItemCount; ++n) {
    ASSERT_NE(menu->action(n), nullptr) << n;
    EXPECT_EQ(menu->action(n)->text(), QString::fromUtf8(captions[n])) << n;
    EXPECT_EQ(menu->action(n)->isSeparator(), captions[n][0] == '\0') << n;
  }
  EXPECT_EQ(menu->action(kListFilter)->menu(), menu->filterMenu());
  EXPECT_EQ(menu->filterMenu()->actions().size(), 5);
  EXPECT_EQ(menu->recordMenu()->actions().size(), 8);
  const int minutes[] = {5, 15, 30, 60, 90, 180, 300, 0};
  for (int n = kListRecordFirst; n <= kListRecordLast; ++n)
    EXPECT_EQ(BackgroundRecordMinutes(n), minutes[n - kListRecordFirst]);
  EXPECT_EQ(BackgroundRecordMinutes(kListChannelSettings), -1);
  for (int n : {1, 3, 4, 11, 21, 22, 23, 24}) EXPECT_FALSE(menu->action(n)->isEnabled()) << n;
  for (int n : {0, 2, 13, 14, 15, 16, 18, 19}) EXPECT_TRUE(menu->action(n)->isEnabled()) << n;

  EXPECT_TRUE(menu->action(kListAllChannels)->isChecked());
  ShowFavouritesOnly(list_, ui_, true);
  EXPECT_TRUE(menu->action(kListFavouritesOnly)->isChecked());
  ShowFavouritesOnly(list_, ui_, false);
  EXPECT_TRUE(menu->action(kListAllChannels)->isChecked());
  menu->SetRecording(true);
  EXPECT_FALSE(menu->action(kListChannelSettings)->isEnabled());
  menu->SetRecording(false);
  EXPECT_TRUE(menu->action(kListChannelSettings)->isEnabled());

  QSignalSpy commands(view_.get(), &ChannelListView::commandRequested);
  QSignalSpy play(view_.get(), &ChannelListView::playRequested);
  view_->SelectRow(4);
  QContextMenuEvent opened(QContextMenuEvent::Mouse, At(4, 30, 10),
                           view_->viewport()->mapToGlobal(At(4, 30, 10)));
  QApplication::sendEvent(view_->viewport(), &opened);
  EXPECT_TRUE(test::PumpUntil([&] { return menu->menu()->isVisible(); }, 2000));
  menu->menu()->hide();
  EXPECT_EQ(menu->channel(), 5);
  menu->action(kListChannelSettings)->trigger();
  menu->action(kListGuidePanel)->trigger();
  menu->action(kListPlay)->trigger();
  ASSERT_EQ(commands.count(), 2);
  EXPECT_EQ(commands.at(0), (QList<QVariant>{kListChannelSettings, 5}));
  EXPECT_EQ(commands.at(1), (QList<QVariant>{kListGuidePanel, 5}));
  ASSERT_EQ(play.count(), 1);
  EXPECT_EQ(play.at(0).at(0).toInt(), 5);

  menu->action(kListCollapseAll)->trigger();
  for (int i = 1; i <= list_.HighIndex; ++i) EXPECT_FALSE(list_[i].Visible) << i;
  EXPECT_EQ(view_->RowRect(1).height(), 0);
  menu->action(kListExpandAll)->trigger();
  for (int i = 1; i <= list_.HighIndex; ++i) EXPECT_TRUE(list_[i].Visible) << i;
}

// Screenshots at scales 100 and 140 with a collapsed group, a favourite, a running programme
// and an archive mark: the heart, the progress bar, the mark and the collapsed arrow are
// there, where the layout puts them.
TEST_F(ChannelListViewTest, ScreenshotsShowHeartProgrammeBarArchiveMarkAndCollapsedGroup) {
  for (int scale : {100, 140}) {
    SCOPED_TRACE(scale);
    auto s = [scale](int pixels) { return ScaledPixels(pixels, scale); };
    list_[2].Favourite = true;
    GiveProgrammes();
    ToggleGroup(list_, ui_, 3, GroupToggle::kCollapse);
    Show(scale, true, s(600));
    view_->SelectRow(5);
    test::PumpEvents(50);
    const QImage shot = view_->grab().toImage();
    const std::string path =
        test::SaveArtifact(shot, "channel_list_scale" + std::to_string(scale) + ".png");
    const ChannelListColors& colours = view_->rowPainter()->colors();
    const int width = view_->viewport()->width();

    // The favourite's heart, filled, at the right of its name line.
    const QRect row1 = view_->RowRect(1);
    const QRect heartArea(width - s(20), row1.top() + s(12), s(16), s(20));
    EXPECT_GT(test::CountPixels(shot, heartArea, colours.heart), s(40)) << path;
    // The selected non-favourite shows an outline only: fewer heart pixels than the filled.
    const QRect row5 = view_->RowRect(5);
    const QRect outlineArea(width - s(20), row5.top() + s(12), s(16), s(20));
    const int outline = test::CountPixels(shot, outlineArea, colours.heart);
    EXPECT_GT(outline, 4) << path;
    EXPECT_LT(outline, test::CountPixels(shot, heartArea, colours.heart));

    // Channel 1's programme bar, filled to half of its width.
    const QRect row0 = view_->RowRect(0);
    const int part = row0.top() + s(26);
    const QRect bar(s(28), part + s(36), width - s(59) - s(28), s(4));
    const int filled = test::CountPixels(shot, bar, colours.barFill, 30);
    const int empty = test::CountPixels(shot, bar, colours.barBackground, 20);
    EXPECT_NEAR(static_cast<double>(filled) / (filled + empty + 1), 0.5, 0.1) << path;
    // Its archive mark "REC" at the right.
    const QRect mark(width - s(21), part + s(19), s(21), s(12));
    EXPECT_GT(test::CountPixels(shot, mark, colours.archive, 40), 3) << path;
    // A channel without archive has no mark.
    const QRect noMark(width - s(21), view_->RowRect(1).top() + s(19), s(21), s(12));
    EXPECT_EQ(test::CountPixels(shot, noMark, colours.archive, 20), 0) << path;

    // The collapsed group: only its band, the arrow pointing right (more of it on the left).
    const QRect row2 = view_->RowRect(2);
    EXPECT_EQ(row2.height(), s(26));
    const QRect arrow(s(4), row2.top() + s(7), s(12), s(12));
    const int left =
        test::CountPixels(shot, QRect(arrow.left(), arrow.top(), arrow.width() / 2, arrow.height()),
                          colours.headerText, 40);
    const int right = test::CountPixels(
        shot, QRect(arrow.center().x() + 1, arrow.top(), arrow.width() / 2, arrow.height()),
        colours.headerText, 40);
    EXPECT_GT(left, right) << "the collapsed group's arrow does not point right: " << path;
    // A row whose title starts with "$" is drawn in red.
    const QRect row4 = view_->RowRect(4);
    EXPECT_GT(test::CountPixels(shot, QRect(0, row4.top() + s(26), width / 2, s(45)),
                                colours.specialText, 40),
              10)
        << path;
    // The rich rows carry a logo: the generic ones fill their squares.
    EXPECT_FALSE(view_->rowPainter()->RowLogo(5).isNull()) << "the link's logo is missing";
    EXPECT_EQ(view_->rowPainter()->RowLogo(5).width(), s(24));
    view_->hide();
    ToggleGroup(list_, ui_, 3, GroupToggle::kExpand);
  }
}

}  // namespace
}  // namespace kvelo
