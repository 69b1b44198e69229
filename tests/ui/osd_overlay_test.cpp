// The on-screen display over a real engine picture on a real X display (Xvfb): the overlay
// window follows the video window (move, resize, full screen, docking, hiding), is shaped to
// its labels, takes input only on the clickable ones, and the controller's display shows and
// goes away with the real 4-second timer. Screenshots of the composited screen are left in
// <build>/test-artifacts/ui.
#include "ui/osd_overlay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/osd_controller.h"
#include "app/user_interface.h"
#include "playback/vlc_plugin.h"
#include "support/test_media.h"
#include "ui/osd_hide_timer.h"
#include "ui_app.h"

// Xlib last: its macros clash with Qt's names.
#include <X11/Xlib.h>

namespace kvelo {
namespace {

constexpr char kEngineArgs[] = "aout=dummy,quiet,no-disable-screensaver";

class Host : public OsdHost {
 public:
  int current = 12, last = 150;
  std::map<int, TProgNow> programmes;
  AdjustMode mode = AdjustMode::kVolume;
  std::map<AdjustMode, OsdSlider> sliders{{AdjustMode::kVolume, {"Громкость", 37, 100}},
                                          {AdjustMode::kBrightness, {"Яркость", 100, 200}}};
  std::vector<int> commits;

  int CurrentChannel() const override { return current; }
  int LastChannel() const override { return last; }
  std::string ChannelTitle(int index) const override {
    return index == 12 ? "Первый канал HD" : "Канал " + std::to_string(index);
  }
  OsdPlayback Playback() const override { return {}; }
  TProgNow CurrentProgramme(int index) const override {
    auto found = programmes.find(index);
    return found == programmes.end() ? TProgNow{} : found->second;
  }
  std::string ClockText() const override { return "21:05"; }
  int ClockOption() const override { return 2; }
  AdjustMode CurrentAdjustMode() const override { return mode; }
  void SetAdjustMode(AdjustMode newMode) override { mode = newMode; }
  OsdSlider Slider(AdjustMode of) const override { return sliders.at(of); }
  void CommitChannel(int number) override { commits.push_back(number); }
};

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

class OsdOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(test::UiApp(), nullptr);
    media_ = test::EnsureTestMedia(
        "osd-backdrop.ts",
        {"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25", "-t", "30", "-c:v", "libx264",
         "-preset", "veryfast", "-pix_fmt", "yuv420p", "-g", "25", "-an", "-f", "mpegts"});
    ASSERT_FALSE(media_.empty());

    video_ = std::make_unique<QWidget>();
    video_->setObjectName("testVideoWindow");
    video_->setWindowFlags(Qt::FramelessWindowHint);
    video_->setStyleSheet("background: black;");
    video_->setGeometry(60, 60, 640, 360);
    area_ = new QWidget(video_.get());
    area_->setAttribute(Qt::WA_NativeWindow);
    area_->setAttribute(Qt::WA_DontCreateNativeAncestors);
    area_->setGeometry(video_->rect());
    video_->show();
    ASSERT_TRUE(test::PumpUntil([&] { return video_->isVisible(); }, 3000));
    test::PumpEvents(200);

    engine_ = std::make_unique<TVLCPlugin>(static_cast<std::uint32_t>(area_->winId()), kEngineArgs,
                                           std::string());
    ASSERT_TRUE(engine_->Usable()) << engine_->CreateError();
    engine_->SetOption("input-repeat", "20");
    engine_->Play(media_.string());
    ASSERT_TRUE(
        test::PumpUntil([&] { return engine_->EventCount(EngineEvent::kVideoOutput) > 0; }, 15000))
        << engine_->TakeLog();
    test::PumpEvents(600);

    overlay_ = std::make_unique<OsdOverlay>();
    overlay_->track(video_.get());
    timer_ = std::make_unique<OsdHideTimer>([this] { osd_->HideOsdOrCommit(); });
    osd_ = std::make_unique<OsdController>(host_, *overlay_, *timer_);
  }

  void TearDown() override {
    osd_.reset();
    timer_.reset();
    overlay_.reset();
    engine_.reset();
    video_.reset();
  }

  QRect VideoRect() const { return QRect(video_->mapToGlobal(QPoint(0, 0)), video_->size()); }

  // The screen, saved as <name>.png (cut to the video window).
  QImage Screenshot(const char* name) {
    test::PumpEvents(400);  // the overlay's paint and a few video frames
    QImage screen = test::GrabScreen();
    EXPECT_FALSE(screen.isNull());
    screen.copy(VideoRect()).save(QString::fromStdString((test::ArtifactDir() / name).string()));
    return screen;
  }

  // The box's elapsed part ends at the expected x on the screen: the label colour just left of
  // it, the lighter blend just right of it (checked on most of the column, text aside).
  void ExpectSplitAt(const QImage& screen, double fraction) {
    const QRect box = overlay_->boxGlobalRect();
    const int split = box.left() + static_cast<int>(std::nearbyint(box.width() * fraction));
    const OsdColors colors;
    const QColor rest = OsdBlend(colors.label, colors.text, kOsdRestShare);
    EXPECT_GT(ColumnShare(screen, split - 3, box.top() + 1, box.bottom() - 1, colors.label), 0.5)
        << "x " << split - 3;
    EXPECT_GT(ColumnShare(screen, split + 3, box.top() + 1, box.bottom() - 1, rest), 0.5)
        << "x " << split + 3;
  }

  // The top-level window that takes the pointer at a screen position, asked of the X server
  // (which honours input shapes).
  unsigned long WindowUnderPointer(QPoint global) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    const ::Window root = DefaultRootWindow(display);
    XWarpPointer(display, 0, root, 0, 0, 0, 0, global.x(), global.y());
    XSync(display, False);
    ::Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    XQueryPointer(display, root, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask);
    XCloseDisplay(display);
    return child;
  }

  std::filesystem::path media_;
  std::unique_ptr<QWidget> video_;
  QWidget* area_ = nullptr;
  std::unique_ptr<TVLCPlugin> engine_;
  Host host_;
  std::unique_ptr<OsdOverlay> overlay_;
  std::unique_ptr<OsdHideTimer> timer_;
  std::unique_ptr<OsdController> osd_;
};

TProgNow Running(std::string title, int progress) {
  TProgNow now;
  now.title = std::move(title);
  now.start = "21:00";
  now.end = "21:30";
  now.progress = progress;
  now.status = kGuideRunning;
  return now;
}

// A channel's information over the playing picture: the channel line at the top left, the
// box with the programme at the bottom, its background split at 40 %; the rest of the video
// stays visible around the labels.
TEST_F(OsdOverlayTest, ChannelDisplayOverThePicture) {
  host_.programmes[12] = Running("Новости дня с подробностями", 400);
  osd_->ShowOsd(kOsdCurrentChannel, "", kOsdTimerRestart);
  ASSERT_TRUE(test::PumpUntil([&] { return overlay_->isVisible(); }, 3000));
  EXPECT_EQ(overlay_->geometry(), VideoRect());
  const QImage screen = Screenshot("osd-channel.png");
  ExpectSplitAt(screen, 0.4);
  // Outside the labels the picture shows through.
  const QRect box = overlay_->boxGlobalRect();
  const QRect middle(VideoRect().left(), VideoRect().top() + 60, VideoRect().width(),
                     box.top() - VideoRect().top() - 80);
  EXPECT_GT(test::NonBlackShare(screen, middle), 0.4);
  // Exactly the box and the channel line are drawn.
  const OsdLayout& l = overlay_->layoutNow();
  QRegion expected(QRect(l.box.x, l.box.y, l.box.width, l.box.height));
  expected += QRect(l.channelLine.x, l.channelLine.y, l.channelLine.width, l.channelLine.height);
  EXPECT_EQ(overlay_->visibleRegion(), expected);
  EXPECT_TRUE(overlay_->inputRegion().isEmpty());
}

// Volume 37 %: "Громкость: 37%" centred, the progress split at 37 %, no channel line.
TEST_F(OsdOverlayTest, VolumeDisplay) {
  osd_->ShowOsd(kOsdAdjustment, "", kOsdTimerRestart);
  ASSERT_TRUE(test::PumpUntil([&] { return overlay_->isVisible(); }, 3000));
  EXPECT_EQ(osd_->Scene().box, "$vol|0|Громкость|37|37%|");
  EXPECT_FALSE(osd_->ChannelLineVisible());
  const QImage screen = Screenshot("osd-volume.png");
  ExpectSplitAt(screen, 0.37);
}

// A typed number on the channel line, and a channel without guide data: only the line is
// drawn, no box.
TEST_F(OsdOverlayTest, TypedNumberAndChannelWithoutGuide) {
  osd_->ShowOsd(7, "", kOsdTimerRestart);
  ASSERT_TRUE(test::PumpUntil([&] { return overlay_->isVisible(); }, 3000));
  const OsdLayout& l = overlay_->layoutNow();
  EXPECT_EQ(overlay_->visibleRegion(), QRegion(QRect(l.channelLine.x, l.channelLine.y,
                                                     l.channelLine.width, l.channelLine.height)));
  Screenshot("osd-no-guide.png");

  osd_->ShowNumber(" 12 ");
  test::PumpEvents(100);
  const QRect line(overlay_->layoutNow().channelLine.x, overlay_->layoutNow().channelLine.y,
                   overlay_->layoutNow().channelLine.width,
                   overlay_->layoutNow().channelLine.height);
  QFont font = overlay_->font();
  font.setPixelSize(OsdFontHeight(640));
  EXPECT_EQ(line.width(),
            static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(" 12 "))));
  const QImage screen = Screenshot("osd-number.png");
  // The label's background is on the screen where the line is.
  const QRect global = line.translated(VideoRect().topLeft());
  EXPECT_GT(ColumnShare(screen, global.left() + 2, global.top() + 1, global.bottom() - 1,
                        OsdColors().label),
            0.5);
}

// The overlay keeps to the video window: after a move, a resize, full screen, docking into
// another window and moving that one; it hides with the window and when it is minimised.
TEST_F(OsdOverlayTest, FollowsTheVideoWindow) {
  host_.programmes[12] = Running("Новости", 500);
  osd_->ShowOsd(12, "", kOsdTimerStop);
  ASSERT_TRUE(test::PumpUntil([&] { return overlay_->isVisible(); }, 3000));
  auto follows = [&] {
    return test::PumpUntil([&] { return overlay_->geometry() == VideoRect(); }, 3000);
  };

  video_->move(260, 190);
  EXPECT_TRUE(follows()) << "after a move";
  ExpectSplitAt(Screenshot("osd-moved.png"), 0.5);

  video_->resize(800, 450);
  area_->setGeometry(video_->rect());
  EXPECT_TRUE(follows()) << "after a resize";
  EXPECT_EQ(overlay_->layoutNow().fontHeight, OsdFontHeight(800));
  EXPECT_EQ(overlay_->layoutNow().box.width, 800 - 2 * overlay_->layoutNow().margin);
  ExpectSplitAt(Screenshot("osd-resized.png"), 0.5);

  // As the player does it: the screen's geometry first (there is no window manager here that
  // would apply the full-screen state), then the state.
  const QRect normal = video_->geometry();
  const QRect screenRect = QGuiApplication::primaryScreen()->geometry();
  video_->setGeometry(screenRect);
  video_->showFullScreen();
  ASSERT_TRUE(test::PumpUntil([&] { return video_->geometry() == screenRect; }, 5000));
  area_->setGeometry(video_->rect());
  EXPECT_TRUE(follows()) << "in full screen";
  EXPECT_EQ(overlay_->geometry(), screenRect);
  ExpectSplitAt(Screenshot("osd-full-screen.png"), 0.5);
  video_->showNormal();
  video_->setGeometry(normal);
  ASSERT_TRUE(test::PumpUntil([&] { return video_->geometry() == normal; }, 5000));
  area_->setGeometry(video_->rect());
  EXPECT_TRUE(follows()) << "back from full screen";

  // Docking: the video window becomes a child of a container inside another window.
  QWidget panel;
  panel.setWindowFlags(Qt::FramelessWindowHint);
  panel.setGeometry(100, 100, 900, 560);
  QWidget* container = new QWidget(&panel);
  container->setGeometry(30, 50, 820, 470);
  panel.show();
  video_->setParent(container);
  video_->move(0, 0);
  video_->show();
  EXPECT_TRUE(follows()) << "docked";
  EXPECT_EQ(overlay_->geometry().topLeft(), QPoint(130, 150));
  EXPECT_EQ(overlay_->windowHandle()->transientParent(), panel.windowHandle());
  panel.move(40, 20);
  EXPECT_TRUE(follows()) << "docked, the panel moved";
  container->move(10, 10);
  EXPECT_TRUE(follows()) << "docked, the container moved";

  panel.hide();
  EXPECT_TRUE(test::PumpUntil([&] { return !overlay_->isVisible(); }, 3000))
      << "the window holding the video was hidden";
  panel.show();
  EXPECT_TRUE(test::PumpUntil([&] { return overlay_->isVisible(); }, 3000));
  panel.showMinimized();
  EXPECT_TRUE(test::PumpUntil([&] { return !overlay_->isVisible(); }, 3000)) << "minimised";
  panel.showNormal();
  EXPECT_TRUE(test::PumpUntil([&] { return overlay_->isVisible(); }, 3000));

  // Undocked again, before the panel goes.
  video_->setParent(nullptr);
  video_->setWindowFlags(Qt::FramelessWindowHint);
  video_->setGeometry(60, 60, 800, 450);
  video_->show();
  EXPECT_TRUE(follows()) << "undocked";
  EXPECT_EQ(overlay_->windowHandle()->transientParent(), video_->windowHandle());
}

// Qt's warnings while a scope runs (connections Qt refuses are only reported this way).
std::vector<std::string>* capturedWarnings = nullptr;

void CaptureWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (capturedWarnings && type == QtWarningMsg) capturedWarnings->push_back(message.toStdString());
}

// Tracking connects to the window's destruction without a warning, and a tracked window that
// is destroyed ends the tracking: the overlay hides and follows nothing.
TEST_F(OsdOverlayTest, TrackedWindowDestroyed) {
  QWidget* other = new QWidget();
  other->setWindowFlags(Qt::FramelessWindowHint);
  other->setGeometry(100, 100, 480, 270);
  other->show();
  ASSERT_TRUE(test::PumpUntil([&] { return other->isVisible(); }, 3000));
  std::vector<std::string> warnings;
  capturedWarnings = &warnings;
  const QtMessageHandler previous = qInstallMessageHandler(&CaptureWarning);
  overlay_->track(other);
  overlay_->track(other);  // tracking the same window again connects once
  qInstallMessageHandler(previous);
  capturedWarnings = nullptr;
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  osd_->ShowOsd(kOsdMessage, "Сообщение", kOsdTimerStop);
  ASSERT_TRUE(test::PumpUntil([&] { return overlay_->isVisible(); }, 3000));
  delete other;
  EXPECT_TRUE(test::PumpUntil([&] { return !overlay_->isVisible(); }, 3000));
  EXPECT_EQ(overlay_->tracked(), nullptr);
}

// The real 4-second timer hides the display and commits the typed number; the overlay window
// goes away with its last label.
TEST_F(OsdOverlayTest, TimerHidesAndCommits) {
  host_.programmes[12] = Running("Новости", 250);
  osd_->ShowOsd(12, "", kOsdTimerRestart);
  osd_->ShowNumber(" 2 ");  // as typing 2 with 150 channels: no commit before the timer
  ASSERT_TRUE(test::PumpUntil([&] { return overlay_->isVisible(); }, 3000));
  EXPECT_TRUE(timer_->active());
  test::PumpEvents(3000);
  EXPECT_TRUE(host_.commits.empty());
  EXPECT_TRUE(osd_->BoxVisible());
  EXPECT_TRUE(test::PumpUntil([&] { return !host_.commits.empty(); }, 2500));
  EXPECT_EQ(host_.commits, std::vector<int>{2});
  EXPECT_FALSE(osd_->Visible());
  EXPECT_TRUE(test::PumpUntil([&] { return !overlay_->isVisible(); }, 1000));
}

// The indicators: mute, recording and the background mark take input (clicks give their
// signals), the box does not: the X server gives a press on the box to the video window.
TEST_F(OsdOverlayTest, IndicatorsTakeClicksTheBoxPassesThrough) {
  host_.programmes[12] = Running("Новости", 650);
  osd_->ShowOsd(12, "", kOsdTimerStop);
  overlay_->setMuted(true);
  overlay_->setRecording(true, "REC 00:01:07  12 Mb");
  overlay_->setBackgroundRecording(true);
  overlay_->setBufferingVisible(true);
  overlay_->setLogLine("hls: 3 chunks queued, 2.1 Mbit/s, next segment 1042");
  ASSERT_TRUE(test::PumpUntil([&] { return overlay_->isVisible(); }, 3000));
  Screenshot("osd-indicators.png");

  const OsdLayout& l = overlay_->layoutNow();
  auto centre = [&](const LayoutRect& r) {
    return VideoRect().topLeft() + QPoint(r.x + r.width / 2, r.y + r.height / 2);
  };
  const unsigned long overlayId = overlay_->winId();
  const unsigned long videoId = video_->winId();
  EXPECT_EQ(WindowUnderPointer(centre(l.mute)), overlayId);
  EXPECT_EQ(WindowUnderPointer(centre(l.recording)), overlayId);
  EXPECT_EQ(WindowUnderPointer(centre(l.backgroundMark)), overlayId);
  // The box right of the recording label, left of the background mark.
  const QPoint onBox =
      VideoRect().topLeft() + QPoint(l.box.x + l.box.width * 3 / 4, l.box.y + l.box.height / 2);
  EXPECT_EQ(WindowUnderPointer(onBox), videoId);
  EXPECT_EQ(WindowUnderPointer(centre(l.channelLine)), videoId);
  // The pointer over the box (not over the recording label) keeps the display alive.
  WindowUnderPointer(onBox);
  test::PumpEvents(100);
  EXPECT_TRUE(overlay_->pointerOverBox());
  WindowUnderPointer(centre(l.recording));
  EXPECT_FALSE(overlay_->pointerOverBox());

  int mute = 0, recording = 0, background = 0;
  QObject::connect(overlay_.get(), &OsdOverlay::muteClicked, [&] { ++mute; });
  QObject::connect(overlay_.get(), &OsdOverlay::recordingClicked, [&] { ++recording; });
  QObject::connect(overlay_.get(), &OsdOverlay::backgroundMarkClicked, [&] { ++background; });
  auto press = [&](const LayoutRect& r) {
    const QPointF at(r.x + r.width / 2, r.y + r.height / 2);
    QMouseEvent event(QEvent::MouseButtonPress, at, overlay_->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(overlay_.get(), &event);
  };
  press(l.mute);
  press(l.recording);
  press(l.backgroundMark);
  EXPECT_EQ(mute, 1);
  EXPECT_EQ(recording, 1);
  EXPECT_EQ(background, 1);

  // Without indicators nothing of the overlay takes input.
  overlay_->setMuted(false);
  overlay_->setRecording(false, {});
  overlay_->setBackgroundRecording(false);
  test::PumpEvents(100);
  EXPECT_TRUE(overlay_->inputRegion().isEmpty());
  EXPECT_EQ(WindowUnderPointer(centre(l.mute)), videoId);
}

}  // namespace
}  // namespace kvelo
