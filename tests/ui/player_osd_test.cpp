// The player's on-screen display on a real X display with the real engine playing the demo
// channels and the demo guide: the channel information with the running and the next
// programme, the volume display, typed numbers, docked and in full screen (screenshots in
// <build>/test-artifacts/ui); the overlay window following the video window; the recording
// label and the mute icon, clicked through the X server; command 51, Escape, and the message
// of a channel that does not open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>
#include <cmath>
#include <filesystem>
#include <memory>

#include "app/menu_commands.h"
#include "app/osd_records.h"
#include "app/user_interface.h"
#include "channels/m3u_parser.h"
#include "guide/guide_channel.h"
#include "guide/guide_lookup.h"
#include "guide/xmltv_converter.h"
#include "playback/player_core.h"
#include "playback/vlc_plugin.h"
#include "support/demo_media.h"
#include "support/test_support.h"
#include "ui/on_screen_display.h"
#include "ui/osd_overlay.h"
#include "ui/osd_painter.h"
#include "ui/playback_controller.h"
#include "ui/player_ui.h"
#include "ui/window_layout.h"
#include "ui_app.h"
#include "util/date_time.h"
#include "x11_windows.h"

namespace kvelo {
namespace {

constexpr char kEngineArgs[] = "aout=dummy,quiet,no-disable-screensaver";
constexpr int kChannels = 12;  // the four demo channels and eight more, for two-digit numbers

// The pointer to a screen position (and a click there), through the X server.
void PointerTo(QPoint global, bool click) { test::PointerTo(global.x(), global.y(), click); }

bool Near(QRgb pixel, const QColor& colour, int tolerance) {
  return std::abs(qRed(pixel) - colour.red()) <= tolerance &&
         std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
         std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// The share of pixels of column x within rows top … bottom that are near the colour.
double ColumnShare(const QImage& image, int x, int top, int bottom, const QColor& colour) {
  int hits = 0;
  for (int y = top; y <= bottom; ++y) hits += Near(image.pixel(x, y), colour, 6);
  return static_cast<double>(hits) / (bottom - top + 1);
}

class PlayerOsdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(test::UiApp(), nullptr);
    demo_ = test::DemoMediaDir();
    ASSERT_FALSE(demo_.empty());
    // The demo guide converted into a guide store, as the guide update leaves it.
    const XmltvConvertResult converted = ConvertXmltv(
        (demo_ / "guide.xml").string(), guide_.path().string(), (guide_ / ".index").string());
    ASSERT_TRUE(converted.ok) << converted.error;

    ui_ = std::make_unique<PlayerUi>();
    ui_->UseGuideFolder(guide_.path().string(), 0);
    ParseM3u(ui_->channels(), ChannelListText(), {});
    ASSERT_EQ(ui_->channels().HighIndex, kChannels);
    ui_->ChannelListChanged(ui_->channels());
    std::string error;
    ASSERT_TRUE(ui_->CreateEngine(kEngineArgs, error)) << error;
    PanelState& state = ui_->state();
    // The display is measured over the whole video area: the channel list stays hidden.
    state.listShown = false;
    state.docked = true;
    state.panelLeft = 20;
    state.panelTop = 20;
    state.videoWidth = 640;
    state.videoHeight = 360;
    ui_->RestoreLayout();
    ui_->SetFormCreated(true);
    ui_->StartTimers();
    // The pointer rests away from the windows (over the box it would keep the display).
    PointerTo(QPoint(1270, 5), false);
    test::PumpEvents(300);
  }

  void TearDown() override { ui_.reset(); }

  // The demo list, then channels 5 … 12 without a guide that play the demo pictures again
  // (under names of their own: the list keeps one entry per address); channel 12's file does
  // not exist.
  std::string ChannelListText() const {
    std::string text = test::ReadFile(demo_ / "demo.m3u");
    if (!text.empty() && text.back() != '\n') text += "\n";
    for (int n = 5; n <= kChannels; ++n) {
      const std::filesystem::path file = extra_ / ("extra" + std::to_string(n) + ".ts");
      if (n < kChannels) {
        std::filesystem::create_symlink(
            demo_ / "media" / ("channel" + std::to_string(n % 3 + 1) + ".ts"), file);
      }
      text += "#EXTINF:-1,Extra " + std::to_string(n) + "\n" + file.string() + "\n";
    }
    return text;
  }

  OnScreenDisplay& osd() const { return ui_->osd(); }
  OsdOverlay& overlay() const { return ui_->osd().overlay(); }
  std::string Box() const { return osd().controller().Scene().box; }

  // The video window's display area on the screen.
  QRect VideoRect() const {
    VideoWindow* video = ui_->videoWindow();
    return QRect(video->mapToGlobal(video->displayArea().topLeft()), video->displayArea().size());
  }

  bool OverlayOverVideo() const {
    return test::PumpUntil(
        [&] { return overlay().isVisible() && overlay().geometry() == VideoRect(); }, 5000);
  }

  void WaitForPicture() {
    ASSERT_TRUE(test::PumpUntil([&] { return ui_->playback().PictureShown(); }, 15000))
        << "no picture from the engine";
    test::PumpEvents(1000);  // a few frames and a main-timer tick
  }

  // The screen as a user sees it, saved as <name>.png; the video area is lit.
  QImage Screenshot(const std::string& name) {
    test::PumpEvents(400);  // the overlay's paint and a few video frames
    const QImage screen = test::GrabScreenWhenLit(VideoRect(), 0.4, 3000);
    screen.save(QString::fromStdString((test::ArtifactDir() / name).string()));
    EXPECT_GT(test::NonBlackShare(screen, VideoRect()), 0.4) << "the video is black in " << name;
    return screen;
  }

  // The box's elapsed part ends at the fraction: the label colour left of the split, the
  // lighter blend right of it (in the rows above the text, which may stand at the split).
  void ExpectSplitAt(const QImage& screen, double fraction) {
    const QRect box = overlay().boxGlobalRect();
    const int split = box.left() + static_cast<int>(std::nearbyint(box.width() * fraction));
    const OsdColors colors;
    const QColor rest = OsdBlend(colors.label, colors.text, kOsdRestShare);
    EXPECT_EQ(ColumnShare(screen, split - 3, box.top() + 1, box.top() + 3, colors.label), 1.0)
        << "x " << split - 3;
    EXPECT_EQ(ColumnShare(screen, split + 3, box.top() + 1, box.top() + 3, rest), 1.0)
        << "x " << split + 3;
  }

  void Key(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, qtKey, modifiers);
    QApplication::sendEvent(ui_->videoWindow(), &press);
  }

  void FullScreen(bool on) {
    Key(on ? Qt::Key_F : Qt::Key_Escape);
    ASSERT_TRUE(test::PumpUntil([&] { return ui_->layout().fullScreen() == on; }, 5000));
    test::PumpEvents(300);
  }

  // The screen position of the centre of a label of the overlay's layout.
  QPoint Centre(const LayoutRect& r) const {
    return overlay().geometry().topLeft() + QPoint(r.x + r.width / 2, r.y + r.height / 2);
  }

  test::ScratchDir guide_{"player-osd-guide"};
  test::ScratchDir extra_{"player-osd-media"};
  std::filesystem::path demo_;
  std::unique_ptr<PlayerUi> ui_;
};

// A channel's information shows the guide's running programme (times, progress, title) and
// the one that follows, over the playing picture, docked and in full screen.
TEST_F(PlayerOsdTest, ChannelInformationFromTheDemoGuide) {
  ui_->SwitchToChannel(1, true);
  WaitForPicture();
  ui_->ShowOsd(kOsdCurrentChannel, "", kOsdTimerStop);
  GuideStore store(guide_.path().string());
  store.RebuildGuideNames(false);
  const TProgNow now = CurrentProgramme(store, GuideChannelOf(ui_->channels(), 1), 0, LocalNow());
  ASSERT_EQ(now.status, kGuideRunning) << "the demo guide has nothing for channel 1; box " << Box();
  const OsdRecord shown = ParseOsdRecord(Box());
  ASSERT_EQ(shown.kind, OsdRecordKind::kChannel) << Box();
  EXPECT_EQ(shown.number, 1);
  EXPECT_EQ(shown.left, now.start);
  EXPECT_EQ(shown.right, now.end);
  EXPECT_EQ(shown.title, now.title);
  EXPECT_NEAR(*shown.progress, now.progress, 5);
  EXPECT_TRUE(shown.title.starts_with("Демо-передача ")) << shown.title;
  EXPECT_TRUE(shown.next.starts_with(now.end + " Демо-передача ")) << shown.next;
  EXPECT_EQ(osd().NumberText(), " 1. Demo 1  ");

  EXPECT_TRUE(OverlayOverVideo());
  // The next programme stands on a label of its own above the box's right end.
  const OsdLayout& l = overlay().layoutNow();
  const QRect upcoming(l.upcoming.x, l.upcoming.y, l.upcoming.width, l.upcoming.height);
  EXPECT_GT(upcoming.width(), 0);
  EXPECT_EQ(upcoming.right(), l.box.x + l.box.width - 1);
  EXPECT_EQ(upcoming.bottom() + 1 + kOsdUpcomingGap, l.box.y);
  EXPECT_EQ(overlay().visibleRegion().intersected(upcoming), QRegion(upcoming));
  ExpectSplitAt(Screenshot("osd-player-channel-docked.png"), *shown.progress / 1000.0);

  FullScreen(true);
  ASSERT_EQ(ParseOsdRecord(Box()).kind, OsdRecordKind::kChannel);
  EXPECT_TRUE(OverlayOverVideo());
  EXPECT_EQ(overlay().geometry(), QGuiApplication::primaryScreen()->geometry());
  ExpectSplitAt(Screenshot("osd-player-channel-full-screen.png"),
                *ParseOsdRecord(Box()).progress / 1000.0);
}

// Volume 37 % shows "Громкость: 37%" with the progress at 37 %, docked and in full screen.
TEST_F(PlayerOsdTest, VolumeDisplay) {
  ui_->SwitchToChannel(2, true);
  WaitForPicture();
  ui_->commands().SetVolume(37);
  EXPECT_EQ(Box(), "$vol|0|Громкость|37|37%|");
  EXPECT_FALSE(osd().NumberVisible());
  EXPECT_TRUE(OverlayOverVideo());
  ExpectSplitAt(Screenshot("osd-player-volume-docked.png"), 0.37);

  FullScreen(true);
  ui_->commands().SetVolume(37);
  EXPECT_EQ(Box(), "$vol|0|Громкость|37|37%|");
  EXPECT_TRUE(OverlayOverVideo());
  ExpectSplitAt(Screenshot("osd-player-volume-full-screen.png"), 0.37);
}

// A typed number stands on the channel line until the 4-second timer commits it; a number
// that cannot grow any more is committed at once. Docked and in full screen.
TEST_F(PlayerOsdTest, TypedNumber) {
  ui_->SwitchToChannel(2, true);
  WaitForPicture();
  Key(Qt::Key_1);  // 10 is not above the 12 channels: the number waits
  EXPECT_TRUE(osd().NumberVisible());
  EXPECT_EQ(osd().NumberText(), " 1 ");
  EXPECT_EQ(ui_->channels().CurrentIndex, 2);
  EXPECT_TRUE(OverlayOverVideo());
  Screenshot("osd-player-number-docked.png");
  EXPECT_TRUE(test::PumpUntil([&] { return ui_->channels().CurrentIndex == 1; }, 5000))
      << "the typed number was not committed";

  FullScreen(true);
  Key(Qt::Key_1);
  EXPECT_EQ(osd().NumberText(), " 1 ");
  EXPECT_TRUE(OverlayOverVideo());
  Screenshot("osd-player-number-full-screen.png");
  Key(Qt::Key_1);  // 11: two digits, as many as the last channel number has
  EXPECT_EQ(ui_->channels().CurrentIndex, 11);
  EXPECT_EQ(osd().NumberText(), " 11. Extra 11  ");
}

// The overlay stays over the video area of the real player through undocking, full screen
// from either layout and docking again, transient for the window that holds the video.
TEST_F(PlayerOsdTest, OverlayFollowsDockingAndFullScreen) {
  ui_->SwitchToChannel(3, true);
  WaitForPicture();
  ui_->ShowOsd(kOsdCurrentChannel, "", kOsdTimerStop);
  auto followed = [&](const char* step) {
    EXPECT_TRUE(OverlayOverVideo())
        << step << ": overlay " << overlay().geometry().x() << "," << overlay().geometry().y()
        << " video " << VideoRect().x() << "," << VideoRect().y();
    EXPECT_EQ(overlay().windowHandle()->transientParent(),
              ui_->videoWindow()->window()->windowHandle())
        << step;
  };
  followed("docked");
  EXPECT_EQ(ui_->videoWindow()->window(), ui_->mainWindow());

  ui_->layout().Dock(true);
  ASSERT_TRUE(test::PumpUntil([&] { return !ui_->layout().docked(); }, 5000));
  followed("undocked");
  ui_->videoWindow()->move(200, 150);
  followed("undocked and moved");
  FullScreen(true);
  followed("full screen from undocked");
  FullScreen(false);
  followed("back from full screen, undocked");

  ui_->layout().Dock(true);
  ASSERT_TRUE(test::PumpUntil([&] { return ui_->layout().docked(); }, 5000));
  followed("docked again");
  FullScreen(true);
  followed("full screen from docked");
  FullScreen(false);
  followed("back from full screen, docked");
  ui_->mainWindow()->move(120, 90);
  followed("the panel moved");
}

// While a recording runs the REC label shows over the video; a click on it stops the
// recording, as the record button does.
TEST_F(PlayerOsdTest, RecordingLabelStopsTheRecording) {
  test::ScratchDir folder("player-osd-recordings");
  ui_->panel().recordingFolder = folder.path().string() + "/";
  ui_->SwitchToChannel(1, true);
  WaitForPicture();
  EXPECT_FALSE(overlay().recordingVisible());
  ui_->commands().ExecuteMenuCommand(kCmdRecord);
  ASSERT_TRUE(test::PumpUntil(
      [&] { return overlay().recordingVisible() && overlay().recordingText().endsWith(" Mb"); },
      10000));
  EXPECT_TRUE(overlay().recordingText().startsWith("REC 00:00:"))
      << overlay().recordingText().toStdString();
  EXPECT_TRUE(OverlayOverVideo());
  const OsdLayout& l = overlay().layoutNow();
  EXPECT_TRUE(overlay().inputRegion().contains(QPoint(l.recording.x + 2, l.recording.y + 2)));
  Screenshot("osd-player-recording.png");

  PointerTo(Centre(l.recording), true);
  EXPECT_TRUE(
      test::PumpUntil([&] { return !ui_->playback().core()->State().foregroundRecording; }, 5000))
      << "the click on the REC label did not stop the recording";
  EXPECT_TRUE(test::PumpUntil([&] { return !overlay().recordingVisible(); }, 3000));
  EXPECT_TRUE(ui_->playback().Playing()) << "the channel stopped with the recording";
}

// Muted, the mute icon shows at the top right of the video; a click on it gives the sound
// back and the icon goes.
TEST_F(PlayerOsdTest, MuteIconWhileMuted) {
  ui_->SwitchToChannel(1, true);
  WaitForPicture();
  EXPECT_FALSE(overlay().mutedVisible());
  Key(Qt::Key_M);
  ASSERT_TRUE(ui_->state().muted);
  EXPECT_TRUE(overlay().mutedVisible());
  EXPECT_TRUE(OverlayOverVideo());
  const OsdLayout& l = overlay().layoutNow();
  const QImage screen = Screenshot("osd-player-muted.png");
  const QRect icon = QRect(l.mute.x, l.mute.y, l.mute.width, l.mute.height)
                         .translated(overlay().geometry().topLeft());
  int muteColoured = 0;
  for (int y = icon.top(); y <= icon.bottom(); ++y)
    for (int x = icon.left(); x <= icon.right(); ++x)
      muteColoured += Near(screen.pixel(x, y), OsdMuteColor(), 30);
  EXPECT_GT(muteColoured, 15) << "no mute icon on the screen";

  PointerTo(Centre(l.mute), true);
  EXPECT_TRUE(test::PumpUntil([&] { return !ui_->state().muted; }, 3000))
      << "the click on the mute icon did not unmute";
  EXPECT_TRUE(test::PumpUntil([&] { return !overlay().mutedVisible(); }, 2000));
}

// A press on the box goes through the overlay to the video window: the volume display gives
// way to the channel's information, the channel's information (of a channel) to the volume
// display, and on a played file's position the press seeks there.
TEST_F(PlayerOsdTest, PressOnTheBox) {
  ui_->SwitchToChannel(1, true);
  WaitForPicture();
  ui_->commands().SetVolume(37);
  ASSERT_TRUE(osd().ShowsAdjustment());
  ASSERT_TRUE(OverlayOverVideo());
  const QRect box = overlay().boxGlobalRect();
  const QPoint onBox(box.left() + box.width() * 3 / 4, box.center().y());
  PointerTo(onBox, true);
  EXPECT_TRUE(test::PumpUntil([&] { return osd().ShowsCurrentChannel(); }, 3000));
  PointerTo(onBox, true);
  EXPECT_TRUE(test::PumpUntil([&] { return osd().ShowsAdjustment(); }, 3000));
  EXPECT_EQ(Box(), "$vol|0|Громкость|37|37%|");

  // A 30-second file played as an address: a press at 80 % of the box seeks to 80 %.
  ui_->playback().PlayAddress((demo_ / "media" / "channel3.ts").string());
  WaitForPicture();
  TVLCPlugin* engine = ui_->playback().engine();
  ASSERT_TRUE(test::PumpUntil([&] { return engine->GetLength() > 0; }, 5000));
  ui_->ShowOsd(kOsdCurrentChannel, "", kOsdTimerStop);
  ASSERT_EQ(ParseOsdRecord(Box()).kind, OsdRecordKind::kChannel) << Box();
  ASSERT_LT(engine->GetPosition(), 0.5);
  PointerTo(QPoint(box.left() + box.width() * 4 / 5, box.center().y()), true);
  EXPECT_TRUE(test::PumpUntil([&] { return engine->GetPosition() > 0.75; }, 3000))
      << "position " << engine->GetPosition();
  EXPECT_LT(engine->GetPosition(), 0.9);
  PointerTo(QPoint(1270, 5), false);
}

// Command 51 hides the current channel's information when it is shown and shows it
// otherwise; Escape hides any display and drops a typed number; with "osdtime" 1 the clock
// label takes the hidden channel line's place.
TEST_F(PlayerOsdTest, ShowProgrammeCommandEscapeAndClock) {
  ui_->SwitchToChannel(1, true);
  WaitForPicture();
  ui_->ShowOsd(kOsdCurrentChannel, "", kOsdTimerStop);
  ASSERT_TRUE(osd().ShowsCurrentChannel());
  ui_->commands().ExecuteMenuCommand(kCmdShowProgramme);
  EXPECT_FALSE(osd().Visible());
  ui_->commands().ExecuteMenuCommand(kCmdShowProgramme);
  EXPECT_TRUE(osd().ShowsCurrentChannel());
  ui_->ShowOsd(kOsdMessage, "Телепрограмма успешно обновлена", kOsdTimerStop);
  ui_->commands().ExecuteMenuCommand(kCmdShowProgramme);  // a message is replaced
  EXPECT_TRUE(osd().ShowsCurrentChannel());

  Key(Qt::Key_Question);  // the key of command 51
  EXPECT_FALSE(osd().Visible());

  ui_->SwitchToChannel(3, true);
  Key(Qt::Key_1);  // 10 is not above the 12 channels: the number waits for the timer
  ASSERT_EQ(osd().NumberText(), " 1 ");
  Key(Qt::Key_Escape);
  EXPECT_FALSE(osd().Visible());
  test::PumpEvents(4500);
  EXPECT_EQ(ui_->channels().CurrentIndex, 3) << "the dropped number was committed";

  ui_->state().osdTime = 1;
  test::PumpEvents(1000);  // a main-timer tick
  EXPECT_TRUE(overlay().scene().clockVisible);
  EXPECT_EQ(overlay().scene().clock, " " + FormatTime("HH:mm", LocalNow()) + " ");
  EXPECT_TRUE(OverlayOverVideo());
  ui_->ShowOsd(kOsdCurrentChannel, "", kOsdTimerStop);
  EXPECT_FALSE(overlay().scene().clockVisible);
  EXPECT_TRUE(osd().NumberText().find(" | ") != std::string::npos) << osd().NumberText();
}

// A channel that does not open shows why on the video.
TEST_F(PlayerOsdTest, ChannelThatDoesNotOpenShowsItsFailure) {
  ui_->SwitchToChannel(kChannels, true);
  EXPECT_TRUE(test::PumpUntil(
      [&] {
        const OsdRecord shown = ParseOsdRecord(Box());
        return shown.kind == OsdRecordKind::kMessage &&
               shown.text.starts_with("Канал не открывается: ");
      },
      20000))
      << Box();
  EXPECT_TRUE(test::PumpUntil([&] { return overlay().isVisible(); }, 3000));
  test::PumpEvents(300);
  test::GrabScreen().save(
      QString::fromStdString((test::ArtifactDir() / "osd-player-open-failure.png").string()));
}

}  // namespace
}  // namespace kvelo
