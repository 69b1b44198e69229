/*
 * Creates the panel and the video window and moves them between docked, undocked, full screen and
 * tray, with PanelState as the store it reads from and captures back into. The operations share
 * docked_, the geometries remembered before full screen and the attach state, so the order in
 * which these are saved and changed matters. Docking reparents the video window into the panel's
 * container; full screen undocks first and docks again on the way out. Each such change ends by
 * announcing the video area's native window id and recomputing the on-top state, and the callers
 * then lay out the video area. User moves come in through WindowMoved, which snaps the window and
 * keeps the undocked panel beneath the video.
 */
#include "ui/window_layout.h"

#include <QApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "app/panel_state.h"
#include "app/profile.h"
#include "app/video_layout.h"
#include "ui/main_window.h"
#include "ui/player_ui_detail.h"
#include "ui/stay_on_top.h"
#include "ui/video_window.h"

namespace kvelo {
using namespace player_ui_detail;

namespace {

constexpr unsigned kBuiltInColors[7] = {15000804, 11316396, 4868682, 12690547,
                                        10724259, 7105644,  15456194};

// Red sits in the lowest byte and blue in the third, the reverse of the usual RGB number: 255
// gives pure red and 16711680 (0xFF0000) gives pure blue.
QColor FromBgr(unsigned value) {
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

}  // namespace

// Starts from the built-in values and overwrites them field by field, so the result has seven
// entries whatever the setting holds and callers can index it directly. With "255;;x;9" field 0
// becomes 255, the empty field and "x" keep their built-in colours, and 9 is dropped because no
// ";" follows it.
std::vector<unsigned> InterfaceColors(const std::string& colorsSetting) {
  std::vector<unsigned> colors(std::begin(kBuiltInColors), std::end(kBuiltInColors));
  size_t start = 0;
  for (int i = 0; i < 7 && start <= colorsSetting.size(); ++i) {
    size_t end = colorsSetting.find(';', start);
    if (end == std::string::npos) break;  // a field counts only when a ";" follows it
    const std::string field = colorsSetting.substr(start, end - start);
    char* rest = nullptr;
    const unsigned long value = std::strtoul(field.c_str(), &rest, 10);
    // The number must fill the whole field and fit in 24 bits; otherwise the built-in colour stays
    // and parsing goes on with the next field.
    if (!field.empty() && rest && *rest == '\0' && value <= 0xFFFFFF) {
      colors[static_cast<size_t>(i)] = static_cast<unsigned>(value);
    }
    start = end + 1;
  }
  return colors;
}

// Both windows are made as hidden top-level windows here; RestoreLayout gives them their stored
// places and shows them.
WindowLayout::WindowLayout(PanelState& state, QObject* parent) : QObject(parent), state_(state) {
  main_ = new MainWindow();
  main_->setWindowTitle(Q(AppTitle()));
  main_->titleLabel()->setText(Q(AppTitle()));
  video_ = new VideoWindow();
  video_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  video_->setWindowTitle(Q(AppTitle()));
  video_->move(5, 5);
}

WindowLayout::~WindowLayout() {
  // While docked the video window is a child of the main window and goes with it; otherwise it
  // is a window of its own. (The input filter that uses both is gone before this: WindowInput
  // is destroyed before the layout.)
  if (!main_->isAncestorOf(video_)) delete video_;
  video_ = nullptr;
  delete main_;
  main_ = nullptr;
}

// ---- start-up and shutdown -----------------------------------------------------------------

void WindowLayout::RestoreLayout() {
  main_->setCompact(state_.panelMini);
  main_->setWindowFlag(Qt::FramelessWindowHint, !state_.panelBorder);
  // Must be set before DockInto below, which takes the panel's frame away when this is false.
  frameBeforeDocking_ = state_.panelBorder;
  main_->volumeSlider()->setPosition(state_.volume);
  // The lower bounds keep a zero or negative stored size from producing a window too small to
  // grab.
  video_->setGeometry(state_.videoLeft, state_.videoTop, std::max(40, state_.videoWidth),
                      std::max(30, state_.videoHeight));
  main_->move(state_.panelLeft, state_.panelTop);
  if (state_.docked) {
    main_->resize(std::max(video_->width(), MainWindow::kUndockedWidth),
                  main_->panelHeight() + video_->height());
    main_->show();
    DockInto(false);
    // DockInto keeps the panel's bottom edge and may raise its height to the docked minimum, which
    // moves the top up. With a stored top of 100, a height of 390 and a minimum of 450 the top
    // would land at 40, so the stored position is applied again.
    main_->move(state_.panelLeft, state_.panelTop);
  } else {
    main_->videoContainer()->hide();
    main_->setMinimumHeight(main_->panelHeight());
    main_->resize(MainWindow::kUndockedWidth, main_->panelHeight());
    video_->show();
    if (state_.panelVisible) main_->show();
  }
  ReattachVideo();
  UpdateOnTop();
  ApplyVideoLayout();
}

void WindowLayout::PlaceOnScreens(bool fixPosition, bool positionStored) {
  QRect desktop;
  // The union is the bounding rectangle of the screens, so with monitors of unequal size it also
  // covers corners that no screen shows.
  for (QScreen* screen : QGuiApplication::screens()) desktop = desktop.united(screen->geometry());
  QScreen* primary = QGuiApplication::primaryScreen();
  if (desktop.isEmpty() || !primary) return;
  auto centre = [&](QWidget* window) {
    window->move(primary->geometry().center() - QPoint(window->width() / 2, window->height() / 2));
  };
  // This centring does not depend on fixPosition; it applies to a docked panel that has no stored
  // position.
  if (docked_ && !positionStored && main_->isVisible()) centre(main_);
  if (!fixPosition) return;
  const QRect allowed = desktop.adjusted(-20, -20, 20, 20);
  // The video window is corrected before the panel, because an undocked panel that has to come
  // back is placed relative to the video's final position.
  if (!docked_ && !allowed.contains(video_->frameGeometry())) centre(video_);
  if (!allowed.contains(main_->frameGeometry())) {
    if (docked_) {
      centre(main_);
    } else {
      main_->move(video_->x(), video_->y() + video_->height());
    }
  }
}

void WindowLayout::CaptureLayout() {
  // A maximized panel leaves the earlier position and height in the state, so the maximized
  // rectangle never replaces the normal one.
  if (!main_->isMaximized()) {
    state_.panelLeft = main_->x();
    state_.panelTop = main_->y();
    state_.panelHeight = main_->height();
  }
  // A docked video window's geometry is relative to its container, so it is mapped to screen
  // coordinates. In full screen the rectangle remembered on entering is stored instead of the
  // monitor's.
  const QRect video = docked_ ? QRect(video_->mapToGlobal(QPoint(0, 0)), video_->size())
                              : (fullScreen() ? videoNormalGeometry_ : video_->geometry());
  state_.videoLeft = video.x();
  state_.videoTop = video.y();
  state_.videoWidth = video.width();
  state_.videoHeight = video.height();
  state_.docked = docked_;
  state_.panelVisible = main_->isVisible();
  state_.panelMaximized = main_->isMaximized();
}

void WindowLayout::HideWindows() {
  main_->hide();
  video_->hide();
}

bool WindowLayout::PanelBorderToSave() const {
  // Undock sets state_.panelBorder to true for the undocked panel, so while undocked the user's
  // docked choice survives in frameBeforeDocking_ alone.
  return docked_ ? state_.panelBorder : frameBeforeDocking_;
}

// ---- docking and full screen ---------------------------------------------------------------

bool WindowLayout::fullScreen() const { return video_->isWindow() && video_->isFullScreen(); }

void WindowLayout::Dock(bool fromMain) {
  if (fullScreen()) return;
  if (docked_) {
    Undock();
  } else {
    DockInto(fromMain);
  }
  ApplyVideoLayout();
}

void WindowLayout::SetMainFrame(bool frame) {
  state_.panelBorder = frame;
  // The frameless flag is the opposite of frame, so equality here means the window already looks
  // as asked and needs no flag change. The state has been updated by then in either case.
  if (main_->windowFlags().testFlag(Qt::FramelessWindowHint) == !frame) return;
  // Changing window flags hides a widget in Qt, so visibility is read beforehand and a visible
  // panel is shown again.
  const bool visible = main_->isVisible();
  main_->setWindowFlag(Qt::FramelessWindowHint, !frame);
  if (visible) main_->show();
}

void WindowLayout::Undock() {
  if (!docked_) return;
  // The undocked panel always has its frame; docking again takes it away when it had none.
  frameBeforeDocking_ = state_.panelBorder;
  // Measured while the video is still inside the container, so that the new top-level window
  // covers the same pixels.
  const QRect area(main_->videoContainer()->mapToGlobal(QPoint(0, 0)),
                   main_->videoContainer()->size());
  main_->videoContainer()->layout()->removeWidget(video_);
  // Reparenting hides the widget, which is why it is shown again once its flags and geometry are
  // set.
  video_->setParent(nullptr);
  video_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  video_->setGeometry(area);
  video_->show();
  main_->videoContainer()->hide();
  SetMainFrame(true);
  docked_ = false;
  // The new minimum goes first, since a resize cannot take a widget below its minimum height.
  main_->setMinimumHeight(main_->panelHeight());
  main_->resize(MainWindow::kUndockedWidth, main_->panelHeight());
  // The panel goes right under the video: an area with top 100 and height 400 puts it at y 500,
  // with left edges aligned and hence an attach offset of 0.
  main_->move(area.left(), area.top() + area.height());
  attached_ = true;
  attachOffset_ = 0;
  ReattachVideo();
  UpdateOnTop();
}

void WindowLayout::DockInto(bool fromMain) {
  if (docked_) return;
  // Both rectangles are read before flags, parent or visibility change, as the new panel geometry
  // is computed from them.
  const QRect video = video_->geometry();
  const QRect panel = main_->geometry();
  const int width = std::max(video.width(), main_->minimumWidth());
  // For a panel at top 500 with height 90 and a video 400 high, the docked height is 490 and the
  // top becomes 500 + 90 - 490 = 100, where the video's top was, unless the docked minimum is
  // larger.
  const int height = std::max(main_->panelHeight() + video.height(), kMinimumDockedHeight);
  // Taken away before the video moves in, so that its window is not made anew once more.
  if (!frameBeforeDocking_) SetMainFrame(false);
  main_->videoContainer()->show();
  // Clearing the window type turns the top-level window into a plain child that the container's
  // layout can hold.
  video_->setWindowFlags(Qt::Widget);
  static_cast<QVBoxLayout*>(main_->videoContainer()->layout())->addWidget(video_);
  video_->show();
  // Set before UpdateOnTop below, which chooses its rules by this flag.
  docked_ = true;
  main_->setMinimumHeight(MainWindow::kMinimumHeight);
  // The panel grows upward by the video height, keeping its bottom edge.
  main_->setGeometry(panel.left(), panel.top() + panel.height() - height, width, height);
  if (fromMain) {
    main_->raise();
    main_->activateWindow();
  }
  ReattachVideo();
  UpdateOnTop();
}

void WindowLayout::ToggleFullScreen() {
  // A maximized panel is brought back to normal first, so that EnterFullScreen remembers its
  // normal geometry.
  if (main_->isMaximized()) main_->showNormal();
  if (fullScreen()) {
    LeaveFullScreen();
  } else {
    // A negative index fails the range test in EnterFullScreen, which then stays on the video
    // window's own screen.
    EnterFullScreen(-2);
  }
  video_->setFocus();
}

void WindowLayout::EnterFullScreen(int screenIndex) {
  // Docking state and panel geometry are saved before Undock changes both; LeaveFullScreen needs
  // them to rebuild the docked layout.
  dockedBeforeFullScreen_ = docked_;
  mainGeometryBeforeFullScreen_ = main_->geometry();
  if (docked_) Undock();
  // Read after Undock, when the video is a top-level window and its geometry is in screen
  // coordinates.
  videoNormalGeometry_ = video_->geometry();
  const QList<QScreen*> screens = QGuiApplication::screens();
  QScreen* target = video_->screen();
  if (screenIndex >= 0 && screenIndex < screens.size()) target = screens[screenIndex];
  if (target) {
    // Moving a window to another screen may re-create it; only do it when the screen differs.
    if (target != video_->screen()) video_->windowHandle()->setScreen(target);
    video_->setGeometry(target->geometry());
  }
  video_->showFullScreen();
  ReattachVideo();
  UpdateOnTop();
  ApplyVideoLayout();
}

void WindowLayout::LeaveFullScreen() {
  video_->showNormal();
  // Entering full screen first stretched the normal window over the monitor, so the remembered
  // rectangle is set explicitly instead of relying on showNormal.
  if (videoNormalGeometry_.isValid()) video_->setGeometry(videoNormalGeometry_);
  if (dockedBeforeFullScreen_) {
    DockInto(false);
    // Docking grows the panel upward from where the undocked one was; put it back where it
    // was before full screen instead, so that the window does not creep with every round.
    if (mainGeometryBeforeFullScreen_.isValid()) main_->setGeometry(mainGeometryBeforeFullScreen_);
  }
  ReattachVideo();
  UpdateOnTop();
  ApplyVideoLayout();
}

void WindowLayout::FullScreenOnMonitor(int index) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return;
  // Entering full screen first settles which monitor is current. If the index then names that
  // monitor or one that does not exist, the video simply stays full screen there.
  if (!fullScreen()) EnterFullScreen(-2);
  const int current = static_cast<int>(screens.indexOf(video_->screen()));
  // With two monitors and the video on number 1, index -1 gives target 2, which wraps to 0 below.
  int target = index < 0 ? current + 1 : index;
  if (index >= 0 && (index == current || index >= screens.size())) return;
  if (target >= screens.size()) target = 0;
  // Full screen is left so that the window can be moved as a normal one; entering again then
  // remembers the position on the new monitor as the one to return to.
  LeaveFullScreen();
  // The window (the main window when docked) moves to the middle of the target monitor, where
  // it stays after full screen.
  QWidget* window = docked_ ? static_cast<QWidget*>(main_) : video_;
  const QRect area = screens[target]->geometry();
  window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
  EnterFullScreen(target);
}

void WindowLayout::UpdateOnTop() {
  const bool fs = fullScreen();
  // While docked the panel carries the video, so the video's on-top setting decides for it;
  // undocked, the panel has its own. Full screen uses a separate setting for the video window.
  const bool mainOnTop =
      ((state_.panelOnTop && !docked_) || (state_.videoOnTop && docked_)) && !(docked_ && fs);
  const bool videoOnTop = (!fs && state_.videoOnTop && !docked_) || (fs && state_.videoFsOnTop);
  // Neither the widget's nor the native window's flags change: either would have the window
  // re-created, and the engine's video window inside it destroyed (see stay_on_top.h).
  auto apply = [](QWidget* window, bool onTop) {
    // A docked video window is no top-level window and is skipped; it shares the panel's stacking.
    if (window->isWindow()) SetStaysOnTop(window->windowHandle(), onTop);
  };
  apply(main_, mainOnTop);
  apply(video_, videoOnTop);
  ReattachVideo();
}

void WindowLayout::ReattachVideo() {
  // The video area keeps its native window through docking, full screen and hiding (nothing
  // re-creates the windows, see stay_on_top.h). Should its id change all the same, the engine
  // gets the new window.
  emit videoSurfaceChanged(static_cast<unsigned long>(video_->videoArea()->winId()));
}

// ---- sizes and the video area --------------------------------------------------------------

void WindowLayout::SetVideoSize(int width, int height) {
  if (fullScreen()) return;
  if (docked_) {
    // The difference between panel and video size is what surrounds the video. With a 400x390
    // panel around a 400x300 video, asking for 640x360 resizes the panel to 640x450, within its
    // minimum size.
    const int extraWidth = main_->width() - video_->width();
    const int extraHeight = main_->height() - video_->height();
    main_->resize(std::max(width + extraWidth, main_->minimumWidth()),
                  std::max(height + extraHeight, main_->minimumHeight()));
  } else {
    video_->resize(width, height);
  }
  ApplyVideoLayout();
}

void WindowLayout::ResizeVideoWindow(int percent) {
  QWidget* window = docked_ ? static_cast<QWidget*>(main_) : video_;
  const QRect old = window->geometry();
  // The percentage is a change, not a target: 10 turns a width of 800 into 880 and -10 turns it
  // into 720.
  const int width = old.width() + old.width() * percent / 100;
  const int height = old.height() + old.height() * percent / 100;
  window->setGeometry(old.center().x() - width / 2, old.center().y() - height / 2, width, height);
  ApplyVideoLayout();
}

void WindowLayout::ApplyVideoLayout() {
  // The callback is asked anew on each layout, because the room taken may depend on the current
  // video width; without a callback no room is reserved.
  const SideSpace side = sideSpace_ ? sideSpace_(video_->width()) : SideSpace();
  video_->applyLayout(state_.zoom, state_.fitToWidth, side.width, side.onLeft);
  emit videoLayoutApplied();
}

void WindowLayout::ShowChannelTitle(const QString& channel) {
  const QString title = channel.isEmpty() ? Q(AppTitle()) : channel + " - " + Q(AppTitle());
  main_->setWindowTitle(title);
  video_->setWindowTitle(title);
}

VideoGeometry WindowLayout::Geometry() const {
  VideoGeometry geometry;
  geometry.channelListHidden = !(sideSpace_ && sideSpace_(video_->width()).listShown);
  geometry.panelWidth = video_->videoArea()->width();
  geometry.panelHeight = video_->videoArea()->height();
  geometry.windowWidth = video_->width();
  geometry.windowHeight = video_->height();
  if (QScreen* screen = video_->screen()) {
    const QRect area = screen->geometry();
    // Compares the window's aspect ratio with the screen's by cross-multiplying, which avoids
    // division and rounding; 64-bit products rule out overflow. A 1000x500 window on a 1920x1080
    // screen gives 1080000 > 960000, so it counts as wide.
    geometry.zoomWide = static_cast<long long>(video_->width()) * area.height() >
                        static_cast<long long>(video_->height()) * area.width();
  }
  return geometry;
}

// ---- tray and front ------------------------------------------------------------------------

bool WindowLayout::ToTray(bool trayAvailable) {
  if (inTray_) return false;
  // Leaving full screen may dock the video again, so this comes before the docked_ tests below.
  if (fullScreen()) LeaveFullScreen();
  inTray_ = true;
  if (!trayAvailable) {
    // Without a system tray the windows are minimized instead, so that the task bar (or a
    // second start, which restores them) still reaches them.
    main_->showMinimized();
    if (!docked_) video_->showMinimized();
    return true;
  }
  main_->hide();
  if (!docked_) video_->hide();
  return true;
}

void WindowLayout::RestoreFromTray() {
  inTray_ = false;
  main_->showNormal();
  if (!docked_) video_->show();
  video_->raise();
  video_->activateWindow();
  ReattachVideo();
}

void WindowLayout::RestoreRequested() {
  // Must be read before RestoreFromTray, which shows the panel. If the video alone was visible,
  // the panel is hidden again at the end; coming from the tray, where both were hidden, the panel
  // stays shown.
  const bool onlyVideo = !docked_ && video_->isVisible() && !main_->isVisible();
  RestoreFromTray();
  if (main_->isMinimized()) main_->showNormal();
  main_->raise();
  main_->activateWindow();
  if (onlyVideo) main_->hide();
}

void WindowLayout::BringForward() {
  if (docked_) {
    main_->raise();
    main_->activateWindow();
  } else {
    video_->raise();
    video_->activateWindow();
  }
}

// ---- moving, resizing, colours -------------------------------------------------------------

Qt::Edges WindowLayout::ResizeEdges(const QPoint& at) const {
  Qt::Edges edges;
  if (docked_ || fullScreen()) return edges;
  constexpr int kGrip = 5;
  // For a window 800 pixels wide, x from 0 to 4 is the left edge and from 795 on the right one.
  // Horizontal and vertical edges combine, so the point (2, 3) yields left and top, a corner.
  if (at.x() < kGrip) edges |= Qt::LeftEdge;
  if (at.x() >= video_->width() - kGrip) edges |= Qt::RightEdge;
  if (at.y() < kGrip) edges |= Qt::TopEdge;
  if (at.y() >= video_->height() - kGrip) edges |= Qt::BottomEdge;
  return edges;
}

void WindowLayout::StartDrag(QWidget* window) {
  // The window system performs the move, which needs a native window handle; a widget without one
  // is left alone.
  if (fullScreen() || !window->windowHandle()) return;
  window->windowHandle()->startSystemMove();
}

void WindowLayout::WindowMoved(QWidget* window) {
  if (snapping_ || fullScreen() || !window->isWindow()) return;
  QScreen* screen = window->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QRect frame = window->frameGeometry();
  const LayoutRect snapped = SnapToArea({frame.x(), frame.y(), frame.width(), frame.height()},
                                        {area.x(), area.y(), area.width(), area.height()}, 5);
  // The moves below can raise move events that lead back into this method; the flag makes those
  // nested calls return at once.
  snapping_ = true;
  if (snapped.x != frame.x() || snapped.y != frame.y()) {
    // The snap is computed on the frame but applied as a shift of the window's position, so both
    // use the same distance.
    window->move(window->pos() + QPoint(snapped.x - frame.x(), snapped.y - frame.y()));
  }
  if (!docked_) {
    const QRect video = video_->frameGeometry();
    // Moving the panel decides whether it is attached; moving the video takes an attached, visible
    // panel along. Once the panel has been dragged away, later moves of the video leave it where
    // it is.
    if (window == main_) {
      const QRect panel = main_->frameGeometry();
      attached_ = AttachesBelow({panel.x(), panel.y(), panel.width(), panel.height()},
                                {video.x(), video.y(), video.width(), video.height()}, 5);
      if (attached_) {
        // With the video at x 100 and the panel at 130 the offset is 30, so moving the video to
        // 300 puts the panel at 330.
        attachOffset_ = panel.x() - video.x();
        main_->move(panel.x(), video.y() + video.height());  // a window's pos is its frame's
      }
    } else if (attached_ && main_->isVisible()) {
      main_->move(video.x() + attachOffset_, video.y() + video.height());
    }
  }
  snapping_ = false;
}

void WindowLayout::ApplyColors() {
  // 0 background, 1 bars, 2 text, 3…6 button faces and frames.
  const std::vector<unsigned> colors = InterfaceColors(state_.colors);
  // Without user colours the panel returns to the application's palette and the parsed values go
  // unused.
  if (!state_.userColors) {
    main_->setPalette(QApplication::palette());
    return;
  }
  QPalette palette = main_->palette();
  palette.setColor(QPalette::Window, FromBgr(colors[0]));
  palette.setColor(QPalette::Button, FromBgr(colors[0]));
  palette.setColor(QPalette::WindowText, FromBgr(colors[2]));
  palette.setColor(QPalette::ButtonText, FromBgr(colors[2]));
  palette.setColor(QPalette::Base, FromBgr(colors[1]));
  palette.setColor(QPalette::Highlight, FromBgr(colors[3]));
  main_->setPalette(palette);
  // The sliders start from the panel's palette and differ in background and text. They get a
  // palette of their own, set on the widgets themselves, so that these two colours win over what
  // they inherit from the panel.
  QPalette bar = palette;
  bar.setColor(QPalette::Window, FromBgr(colors[1]));
  bar.setColor(QPalette::WindowText, FromBgr(colors[5]));
  main_->volumeSlider()->setPalette(bar);
  main_->positionSlider()->setPalette(bar);
}

}  // namespace kvelo
