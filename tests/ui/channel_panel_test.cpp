// The channel list panel and the guide list in the player, on a real X display with the real
// engine and the demo channels and guide: the panel beside the playing video at two scales
// (collapsed group, favourite, programme bars, archive marks), the guide list of a channel
// with its archive rows, a double click that replays an archive programme from a local nginx,
// and Ctrl or the right button with the wheel switching channels.
#include "ui/channel_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>
#include <filesystem>
#include <memory>

#include "app/menu_commands.h"
#include "app/profile.h"
#include "app/video_layout.h"
#include "channels/channel.h"
#include "channels/channel_rows.h"
#include "channels/channel_view.h"
#include "channels/playlist_loader.h"
#include "scripting/module_host.h"
#include "support/demo_media.h"
#include "support/nginx_server.h"
#include "support/test_support.h"
#include "ui/channel_list_model.h"
#include "ui/main_window.h"
#include "ui/playback_controller.h"
#include "ui/player_guide.h"
#include "ui/player_menus.h"
#include "ui/player_ui.h"
#include "ui/video_window.h"
#include "ui/window_layout.h"
#include "ui_app.h"

namespace kvelo {
namespace {

constexpr char kEngineArgs[] = "aout=dummy,quiet,no-disable-screensaver";

class ChannelPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(test::UiApp(), nullptr);
    demo_ = test::DemoMediaDir();
    ASSERT_FALSE(demo_.empty());
    // A profile of its own: the guide store and the logo cache go there.
    ASSERT_EQ(InitProfile(test::PlayerPath().string(), {"/pd", profile_.path().string()}).status,
              ProfileStatus::kOk);

    // The archive is served by nginx: the demo channel's file stands for every programme.
    std::filesystem::create_directories(nginx_.docroot() / "archive");
    std::filesystem::copy_file(demo_ / "media" / "channel1.ts",
                               nginx_.docroot() / "archive" / "demo.ts");
    std::string error;
    ASSERT_TRUE(nginx_.Start(&error)) << error;

    const std::string media = (demo_ / "media").string();
    // A list holds an address once: the channels beyond the demo's four play links to them.
    const std::string links = (profile_ / "links").string();
    std::filesystem::create_directories(links);
    for (const auto& [link, target] :
         {std::pair{"film1.ts", "channel2.ts"}, std::pair{"film2.ts", "channel3.ts"},
          std::pair{"music.ts", "channel1.ts"}}) {
      std::filesystem::create_symlink(demo_ / "media" / target, profile_ / "links" / link);
    }
    const std::string list = (profile_ / "list.m3u").string();
    std::string text = "#EXTM3U url-tvg=\"" + (demo_ / "guide.xml").string() + "\" url-tvrec=\"" +
                       nginx_.Url("/archive/demo.ts") + "?ch=%tvg%&start=%utcstart%&dur=%dur%\"\n";
    auto add = [&text](const std::string& attributes, const std::string& name,
                       const std::string& address) {
      text += "#EXTINF:-1 " + attributes + "," + name + "\n" + address + "\n";
    };
    add("tvg-id=\"demo1\" tvrec-depth=\"48\" group-title=\"Новости\"", "Demo 1",
        media + "/channel1.ts");
    add("tvg-id=\"demo2\" group-title=\"Новости\"", "Demo 2", media + "/channel2.ts");
    add("tvg-id=\"demo3\" tvrec-depth=\"24\" group-title=\"Спорт\"", "Demo 3",
        media + "/channel3.ts");
    add("tvg-id=\"demo4\" group-title=\"Спорт\"", "Demo HLS", media + "/hls/index.m3u8");
    add("group-title=\"Кино\"", "Film 1", links + "/film1.ts");
    add("group-title=\"Кино\"", "Film 2", links + "/film2.ts");
    add("tvg-id=\"demo2\" group-title=\"Музыка\"", "Music", links + "/music.ts");
    test::WriteFile(list, text);

    ui_ = std::make_unique<PlayerUi>();
    loader_ = std::make_unique<PlaylistLoader>(ui_->channels(), *ui_, modules_);
    loader_->SetCacheFile((profile_ / "cache.m3u").string());
    loader_->SetSettingsFile((profile_ / "channels.ini").string());
    loader_->Options().playlistAddress = list;
    ui_->ConnectListLoader(*loader_);
    loader_->LoadPlaylist(true);
    ASSERT_EQ(ui_->channels().HighIndex, 7)
        << loader_->LastReport().failure
        << " placeholder=" << loader_->LastReport().usedPlaceholder;
    std::string engineError;
    ASSERT_TRUE(ui_->CreateEngine(kEngineArgs, engineError)) << engineError;

    // The list's header named the guide: its update imports the demo guide, whose refresh
    // gives every channel its running programme.
    ui_->guide().WaitForUpdate();
    ASSERT_TRUE(ui_->guide().HasGuideNames()) << "the demo guide was not imported";
    ASSERT_TRUE(test::PumpUntil(
        [&] { return ui_->channels()[1].NowPlaying.status == kGuideRunning; }, 10000))
        << "no running programme after the guide update";

    PanelState& state = ui_->state();
    state.docked = true;
    state.panelLeft = 20;
    state.panelTop = 20;
    state.videoWidth = 800;
    state.videoHeight = 450;
    ui_->RestoreLayout();
    ui_->SetFormCreated(true);
    ui_->StartTimers();
    test::PumpEvents(300);
  }

  void TearDown() override {
    ui_.reset();
    loader_.reset();
  }

  ChannelList& Channels() { return ui_->channels(); }
  ChannelPanel& Panel() { return ui_->channelPanel(); }

  // Collapses the group "Кино" and marks "Demo 2" as a favourite, as the user would.
  void CollapseAndMark() {
    ASSERT_TRUE(ToggleGroup(Channels(), *ui_, 5, GroupToggle::kCollapse));
    ASSERT_TRUE(ToggleFavourite(Channels(), *ui_, 2));
    test::PumpEvents(100);
  }

  void WaitForPicture() {
    ASSERT_TRUE(test::PumpUntil([&] { return ui_->playback().PictureShown(); }, 15000))
        << "no picture from the engine";
    test::PumpEvents(1200);
  }

  QImage Screenshot(const std::string& name) {
    QImage screen = test::GrabScreen();
    screen.save(QString::fromStdString((test::ArtifactDir() / name).string()));
    return screen;
  }

  void Wheel(QWidget* target, QPoint at, int delta, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(QPointF(at), QPointF(target->mapToGlobal(at)), QPoint(), QPoint(0, delta),
                      buttons, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
  }

  test::ScratchDir profile_{"channel-panel-profile"};
  test::ScratchDir web_{"channel-panel-nginx"};
  test::NginxServer nginx_{web_.path()};
  std::filesystem::path demo_;
  NoModules modules_;
  std::unique_ptr<PlayerUi> ui_;
  std::unique_ptr<PlaylistLoader> loader_;
};

// The list panel stands beside the playing video, as wide as the scale says, with rich rows
// (programme bar, archive mark), a collapsed group reduced to its header and a favourite; at
// scale 140 it grows and the video area gives way.
TEST_F(ChannelPanelTest, ListBesideThePlayingVideoAtTwoScales) {
  CollapseAndMark();
  ui_->SwitchToChannel(1, true);
  WaitForPicture();
  ChannelListView* list = Panel().listView();
  VideoWindow* video = ui_->videoWindow();
  ASSERT_TRUE(Panel().ListShown());
  ASSERT_TRUE(list->isVisible());
  // The windows' titles name the channel that plays.
  EXPECT_EQ(ui_->mainWindow()->windowTitle().toStdString(), "Demo 1 - Kvelo Player");
  for (int scale : {100, 140}) {
    SCOPED_TRACE(scale);
    ui_->state().listScale = scale;
    ui_->ApplyListOptions();
    test::PumpEvents(600);
    const int width = ListPanelWidth(video->width(), scale, 0);
    EXPECT_EQ(list->width(), width);
    EXPECT_EQ(list->x(), video->width() - width) << "the list sits at the right edge";
    EXPECT_EQ(video->videoArea()->width(), video->width() - width);
    EXPECT_EQ(list->rowPainter()->RowHeight(0), ScaledPixels(45 + 26, scale));
    EXPECT_EQ(list->rowPainter()->RowHeight(4), ScaledPixels(26, scale)) << "collapsed header";
    EXPECT_EQ(list->rowPainter()->RowHeight(5), 0) << "collapsed channel";
    const QModelIndex first = ui_->channelModel()->index(1);
    EXPECT_FALSE(first.data(ChannelListModel::kProgrammeRole).toMap().isEmpty());
    EXPECT_EQ(first.data(ChannelListModel::kArchiveDepthRole).toInt(), 48);
    const QImage screen = Screenshot("channel-list-scale-" + std::to_string(scale) + ".png");
    // The picture plays in the rest of the window.
    const QRect area(video->videoArea()->mapToGlobal(QPoint(0, 0)), video->videoArea()->size());
    EXPECT_GT(test::NonBlackShare(screen, area), 0.4);
  }

  // On the left side the list moves to the left edge and the video area follows it.
  ui_->state().listOnLeft = true;
  ui_->ApplyListOptions();
  test::PumpEvents(300);
  EXPECT_EQ(list->x(), 0);
  EXPECT_EQ(video->videoArea()->x(), list->width());
  Screenshot("channel-list-left.png");

  // Menu command 7 hides the list, and the video takes the whole window again.
  ui_->commands().ExecuteMenuCommand(kCmdChannelList);
  test::PumpEvents(300);
  EXPECT_FALSE(list->isVisible());
  EXPECT_EQ(video->videoArea()->width(), video->width());
  EXPECT_FALSE(ui_->menuAction(kCmdChannelList)->isChecked());
  EXPECT_FALSE(ui_->state().listShown);
}

// Menu command 49 opens the guide list of the list's channel beside the list, with its archive
// rows marked; a double click on a finished archive programme closes it and plays the address
// made from the template, which reaches nginx.
TEST_F(ChannelPanelTest, GuideListReplaysAnArchiveProgramme) {
  ui_->SwitchToChannel(1, true);
  WaitForPicture();
  ui_->commands().ExecuteMenuCommand(kCmdGuidePanel);
  test::PumpEvents(600);
  GuideListPanel* guide = Panel().guideList();
  ASSERT_TRUE(Panel().GuideShown());
  ASSERT_TRUE(guide->isVisible());
  EXPECT_TRUE(ui_->menuAction(kCmdGuidePanel)->isChecked());
  EXPECT_EQ(guide->channelIndex(), 1);
  const GuideListView& rows = guide->guideRows();
  ASSERT_GE(rows.firstArchiveRow, 0) << "no archive rows";
  ASSERT_GT(rows.selectedRow, rows.firstArchiveRow);
  EXPECT_EQ(guide->x() + guide->width(), Panel().listView()->x())
      << "the guide lies beside the list";
  // The running programme is on screen, six rows below the top.
  const QRect running = guide->RowRect(rows.selectedRow);
  EXPECT_TRUE(guide->viewport()->rect().contains(running)) << "the running programme is not shown";
  EXPECT_EQ(guide->indexAt(QPoint(1, 1)).row(), rows.topRow);
  Screenshot("guide-list-archive.png");

  // The programme before the running one has ended: it can be replayed.
  const int row = rows.selectedRow - 1;
  ASSERT_GT(rows.rows[static_cast<size_t>(row)].number, 0);
  guide->scrollTo(guide->model()->index(row, 0));
  const QRect rect = guide->RowRect(row);
  QTest::mouseClick(guide->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
  QTest::mouseDClick(guide->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
  test::PumpEvents(300);
  EXPECT_FALSE(Panel().GuideShown()) << "the guide list stays open";
  EXPECT_TRUE(ui_->playback().ArchivePlaying());
  const std::filesystem::path log = nginx_.folder() / "logs" / "access.log";
  ASSERT_TRUE(test::PumpUntil(
      [&] {
        return test::ReadFile(log).find("GET /archive/demo.ts?ch=demo1&start=") !=
               std::string::npos;
      },
      15000))
      << "the archive address did not reach nginx: " << test::ReadFile(log);
  EXPECT_NE(test::ReadFile(log).find("&dur=1800 "), std::string::npos) << test::ReadFile(log);
  WaitForPicture();
  Screenshot("archive-playing.png");
}

// Ctrl + wheel over the video moves the list's selection past the collapsed group's channels,
// and releasing Ctrl plays the chosen channel; the right button + wheel does the same with the
// button's release, without opening the menu.
TEST_F(ChannelPanelTest, CtrlOrRightButtonWheelSwitchesChannels) {
  CollapseAndMark();
  ui_->SwitchToChannel(4, true);
  test::PumpEvents(300);
  VideoWindow* video = ui_->videoWindow();
  const QPoint centre(video->videoArea()->width() / 2, video->height() / 2);
  Wheel(video, centre, -120, Qt::NoButton, Qt::ControlModifier);
  EXPECT_EQ(Panel().SelectedChannel(), 5) << "the collapsed group's header";
  Wheel(video, centre, -120, Qt::NoButton, Qt::ControlModifier);
  EXPECT_EQ(Panel().SelectedChannel(), 7) << "past the collapsed channel";
  EXPECT_EQ(Channels().CurrentIndex, 4) << "nothing plays before Ctrl is released";
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
  QApplication::sendEvent(video, &release);
  EXPECT_EQ(Channels().CurrentIndex, 7);
  EXPECT_FALSE(Panel().ListShown()) << "Enter on the list hides it";
  WaitForPicture();
  Screenshot("ctrl-wheel-switched.png");

  // The right button: the list comes back, the selection moves on, the release plays.
  ui_->SwitchToChannel(2, true);
  Wheel(video, centre, -120, Qt::RightButton, Qt::NoModifier);
  EXPECT_TRUE(Panel().ListShown());
  EXPECT_EQ(Panel().SelectedChannel(), 3);
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(centre), QPointF(video->mapToGlobal(centre)),
                 Qt::RightButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(video, &up);
  EXPECT_FALSE(ui_->mainMenu()->isVisible()) << "the release opened the menu";
  EXPECT_EQ(Channels().CurrentIndex, 3);
}

// The keys act on the shown list and guide as the command map says: Down passes over a
// collapsed group's channels, Left (the list on the right) opens the guide of the selected
// channel, Up/Down move in the guide, Escape closes it, Enter plays the selected channel and
// hides the list, and a key pressed while a panel has the focus still reaches the commands.
TEST_F(ChannelPanelTest, KeysOnTheListAndTheGuide) {
  CollapseAndMark();
  ui_->SwitchToChannel(4, true);
  test::PumpEvents(200);
  auto key = [&](int qtKey, QWidget* to = nullptr) {
    QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
    QApplication::sendEvent(to ? to : static_cast<QWidget*>(ui_->videoWindow()), &press);
  };
  ASSERT_TRUE(Panel().ListShown());
  key(Qt::Key_Down);
  EXPECT_EQ(Panel().SelectedChannel(), 5);
  key(Qt::Key_Down);
  EXPECT_EQ(Panel().SelectedChannel(), 7);
  key(Qt::Key_Left);
  ASSERT_TRUE(Panel().GuideShown());
  EXPECT_EQ(Panel().guideList()->channelIndex(), 7);
  const int running = Panel().guideList()->currentIndex().row();
  key(Qt::Key_Up, Panel().guideList());  // the guide has the focus: the key goes on all the same
  EXPECT_EQ(Panel().guideList()->currentIndex().row(), running - 1);
  key(Qt::Key_Escape);
  EXPECT_FALSE(Panel().GuideShown());
  EXPECT_TRUE(Panel().ListShown());
  key(Qt::Key_Up);
  key(Qt::Key_Return);
  EXPECT_EQ(Channels().CurrentIndex, 4) << "Enter on a collapsed header expands it";
  EXPECT_TRUE(Channels()[6].Visible);
  key(Qt::Key_Down);
  key(Qt::Key_Return);
  EXPECT_EQ(Channels().CurrentIndex, 6);
  EXPECT_FALSE(Panel().ListShown());
}

// A picture address for the idle screen (a list's "url-scrlogo") replaces the logo shown while
// nothing plays, once the picture has arrived; an address that gives no picture leaves it.
TEST_F(ChannelPanelTest, IdleScreenLogoFromAnAddress) {
  QImage red(64, 64, QImage::Format_RGB32);
  red.fill(QColor(220, 0, 0));
  ASSERT_TRUE(red.save(QString::fromStdString((nginx_.docroot() / "screen.png").string())));
  QPixmap blue(160, 160);
  blue.fill(QColor(0, 0, 200));
  ui_->videoWindow()->setLogo(blue);  // what the start-up shows
  QLabel* logo = nullptr;
  for (QLabel* label : ui_->videoWindow()->findChildren<QLabel*>()) {
    if (label->parentWidget() && label->parentWidget()->objectName() == "idleView" &&
        !label->pixmap().isNull())
      logo = label;
  }
  ASSERT_NE(logo, nullptr);
  auto centre = [&] {
    const QImage image = logo->pixmap().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
  };
  const QColor before = centre();

  Panel().ShowScreenLogo(nginx_.Url("/missing.png"));
  test::PumpEvents(1500);
  EXPECT_EQ(centre(), before) << "a failed download replaced the logo";

  Panel().ShowScreenLogo(nginx_.Url("/screen.png"));
  ASSERT_TRUE(test::PumpUntil([&] { return centre() == QColor(220, 0, 0); }, 10000))
      << "the idle screen's logo did not change";
  EXPECT_EQ(logo->pixmap().width(), 160);
  Screenshot("idle-screen-logo.png");
}

}  // namespace
}  // namespace kvelo
