/*
 * Keeps a masked window aligned with the tracked widget's area and paints the labels into it.
 * Changes to the labels, the area or the watched widgets all end in UpdateShape, directly, through
 * Relayout when sizes may change, or through Sync when the place may change. UpdateShape derives
 * the visible and the clickable region from the stored state and shows, masks or hides the window.
 * paintEvent and HitTest read the same state and the same layout_ rectangles, so a new label has
 * to be added to UpdateShape and paintEvent, and to HitTest if it takes clicks.
 */
#include "ui/osd_overlay.h"

#include <QCursor>
#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWindow>

#include "app/osd_records.h"
#include "app/video_layout.h"
#include "ui/osd_input_shape.h"

namespace kvelo {
namespace {

QRect ToQRect(const LayoutRect& rect) { return QRect(rect.x, rect.y, rect.width, rect.height); }

bool IsGeometryOrVisibilityEvent(QEvent::Type type) {
  switch (type) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
    case QEvent::ParentChange:
    case QEvent::WindowActivate:
      return true;
    default:
      return false;
  }
}

}  // namespace

OsdOverlay::OsdOverlay()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::NoDropShadowWindowHint) {
  setObjectName("osdOverlay");
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_X11DoNotAcceptFocus);
  // Promises Qt that paintEvent covers every pixel, which its first fillRect does; Qt then skips
  // erasing the background.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  Relayout();
}

// Takes the event filters off and, through Sync, hides the window while the members UpdateShape
// reads still exist.
OsdOverlay::~OsdOverlay() { track(nullptr); }

// The old chain is released before target_ changes. Tracking null leaves no filters, and the
// closing Sync hides the overlay because UpdateShape finds no target.
void OsdOverlay::track(QWidget* target) {
  for (const QPointer<QWidget>& widget : watched_)
    if (widget) widget->removeEventFilter(this);
  watched_.clear();
  target_ = target;
  if (target_) {
    WatchAncestors();
    // The tracked widget going away ends the tracking (once its pointer has been cleared).
    // A unique connection needs a member function: with a lambda Qt refuses to connect.
    connect(target_, &QObject::destroyed, this, &OsdOverlay::TargetDestroyed, Qt::UniqueConnection);
  }
  Sync(true);
}

void OsdOverlay::TargetDestroyed() {
  // Queued, so Sync runs from the event loop after the widget's destructor has finished; target_
  // then reads null and the overlay hides.
  QMetaObject::invokeMethod(
      this, [this] { Sync(false); }, Qt::QueuedConnection);
}

// Rebuilds the whole chain from target_ upwards, since a re-parented widget has other ancestors.
// Moving an ancestor moves the video on the screen without a move event for the widget itself,
// hence a filter on each of them.
void OsdOverlay::WatchAncestors() {
  for (const QPointer<QWidget>& widget : watched_)
    if (widget) widget->removeEventFilter(this);
  watched_.clear();
  for (QWidget* widget = target_; widget; widget = widget->parentWidget()) {
    widget->installEventFilter(this);
    watched_.append(widget);
    // A top-level window is placed on the screen by itself, so what lies above it in the parent
    // chain does not move the target.
    if (widget->isWindow()) break;
  }
}

void OsdOverlay::setArea(const QRect& area) {
  area_ = area;
  Sync(false);
}

void OsdOverlay::setLogoBottom(int logoBottom) {
  logoBottom_ = logoBottom;
  Relayout();
}

void OsdOverlay::setColors(const OsdColors& colors) {
  colors_ = colors;
  update();
}

void OsdOverlay::setToolTips(const QString& recording, const QString& mute,
                             const QString& background) {
  recordingTip_ = recording;
  muteTip_ = mute;
  backgroundTip_ = background;
}

// An unchanged scene costs nothing, so a caller may render repeatedly. The upcoming label is
// derived from the box's record, and a new layout is made only when one of the two texts that
// determine label sizes differs; both branches end in UpdateShape, which repaints.
void OsdOverlay::Render(const OsdScene& scene) {
  if (scene == scene_) return;
  const std::string upcoming = OsdUpcomingLine(ParseOsdRecord(scene.box));
  const bool sizesChanged = scene.channelLine != scene_.channelLine || upcoming != upcoming_;
  scene_ = scene;
  upcoming_ = upcoming;
  if (sizesChanged) {
    Relayout();  // the channel line and the upcoming label are sized to their texts
  } else {
    UpdateShape();
  }
}

void OsdOverlay::setRecording(bool visible, const QString& text) {
  if (visible == recording_ && text == recordingText_) return;
  recording_ = visible;
  recordingText_ = text;
  UpdateShape();
}

void OsdOverlay::setBackgroundRecording(bool visible) {
  if (visible == background_) return;
  background_ = visible;
  UpdateShape();
}

void OsdOverlay::setMuted(bool muted) {
  if (muted == muted_) return;
  muted_ = muted;
  UpdateShape();
}

void OsdOverlay::setBufferingVisible(bool visible) {
  if (visible == buffering_) return;
  buffering_ = visible;
  UpdateShape();
}

// The counter runs from 0 to 15 and paintEvent divides it by 4, giving steps 0 to 3. Going from 7
// to 8 moves the square from step 1 to step 2 and repaints; 8 to 9 changes nothing visible. It
// also counts while the indicator is hidden.
void OsdOverlay::advanceBuffering() {
  bufferingTicks_ = (bufferingTicks_ + 1) % 16;
  if (buffering_ && bufferingTicks_ % 4 == 0) update(ToQRect(layout_.buffering));
}

void OsdOverlay::setLogLine(const QString& text) {
  if (text == logLine_) return;
  logLine_ = text;
  UpdateShape();
}

QRect OsdOverlay::targetGlobalArea() const {
  if (!target_) return {};
  const QRect area = area_.isEmpty() ? target_->rect() : area_;
  return QRect(target_->mapToGlobal(area.topLeft()), area.size());
}

QRect OsdOverlay::boxGlobalRect() const {
  const QRect area = targetGlobalArea();
  return ToQRect(layout_.box).translated(area.topLeft());
}

// The layout keeps the box's rectangle even when nothing is shown, so the target's visibility is
// tested first. A pointer on the mute icon still counts as over the box; the recording label and
// the background mark do not.
bool OsdOverlay::pointerOverBox() const {
  if (!target_ || !target_->isVisible()) return false;
  const QPoint pointer = QCursor::pos();
  if (!boxGlobalRect().contains(pointer)) return false;
  const QPoint local = pointer - targetGlobalArea().topLeft();
  const Clickable hit = HitTest(local);
  return hit != Clickable::kRecording && hit != Clickable::kBackground;
}

QFont OsdOverlay::DisplayFont() const {
  QFont font = QWidget::font();
  font.setPixelSize(layout_.fontHeight > 0 ? layout_.fontHeight : 10);
  return font;
}

void OsdOverlay::Sync(bool raiseAbove) {
  const QRect area = targetGlobalArea();
  // Must be read before setGeometry changes size(). A pure move keeps the layout, whose rectangles
  // are relative to the overlay, and only needs the shape brought up to date.
  const bool areaChanged = area.size() != size();
  if (!area.isEmpty() && area != geometry()) setGeometry(area);
  if (areaChanged) {
    Relayout();
  } else {
    UpdateShape();
  }
  if (raiseAbove && isVisible()) raise();
}

// Computes all label rectangles in overlay coordinates, with the origin at 0,0. Width and height
// are kept at 1 or more, so the layout never gets an empty area. It is already called in the
// constructor, where UpdateShape stops early because nothing is tracked yet.
void OsdOverlay::Relayout() {
  const int width = std::max(1, size().width());
  QFont font = QWidget::font();
  font.setPixelSize(OsdFontHeight(width));
  const QtOsdTextMetrics metrics(font);
  layout_ = ComputeOsdLayout({0, 0, width, std::max(1, size().height())}, metrics,
                             scene_.channelLine, logoBottom_, upcoming_);
  UpdateShape();
}

void OsdOverlay::UpdateShape() {
  QRegion shape;
  QRegion input;
  if (!scene_.box.empty()) shape += ToQRect(layout_.box);
  if (!upcoming_.empty()) shape += ToQRect(layout_.upcoming);
  if (scene_.channelLineVisible) shape += ToQRect(layout_.channelLine);
  // The channel line takes precedence over the clock; paintEvent makes the same choice with its
  // else branch.
  if (scene_.clockVisible && !scene_.channelLineVisible) shape += ToQRect(layout_.clock);
  if (!logLine_.isEmpty()) shape += ToQRect(layout_.logLine);
  if (buffering_) shape += ToQRect(layout_.buffering);
  if (muted_) input += ToQRect(layout_.mute);
  if (recording_) input += ToQRect(layout_.recording);
  if (background_) input += ToQRect(layout_.backgroundMark);
  // Clickable labels are collected apart and then joined to the shape, so the input region always
  // lies within the visible one. Both are clipped to the window.
  shape += input;
  shape &= rect();
  input &= rect();
  // The regions are stored even if the window stays hidden and they are not applied. That is why
  // the steps below apply mask and input region again whenever the window is about to be shown,
  // not only on a change.
  const bool changed = shape != shape_ || input != input_;
  shape_ = shape;
  input_ = input;

  const bool targetShown = target_ && target_->isVisible() && !target_->window()->isMinimized();
  const bool wanted = targetShown && !shape_.isEmpty();
  if (!wanted) {
    if (isVisible()) hide();
    return;
  }
  // An empty mask would mean "no mask" (the whole window), so the window is hidden instead
  // (above) when nothing is to be seen.
  if (changed || !isVisible()) setMask(shape_);
  const bool showing = !isVisible();
  // Runs before show(), so that the window manager learns of the transient parent before the
  // window appears.
  FollowTopLevel();
  if (showing) {
    show();
    raise();
  }
  if (changed || showing) SetInputRegion(this, input_);
  update();
}

void OsdOverlay::FollowTopLevel() {
  // Transient for the video's top-level window: a window manager keeps the overlay above it
  // (also in full screen) without putting it above other programs' windows.
  QWindow* parent = target_ ? target_->window()->windowHandle() : nullptr;
  // A top-level window without a native window yet has no handle; the next UpdateShape tries
  // again.
  if (!parent) return;
  winId();  // the overlay's own QWindow exists from here on
  if (windowHandle()->transientParent() != parent) windowHandle()->setTransientParent(parent);
}

OsdOverlay::Clickable OsdOverlay::HitTest(const QPoint& pos) const {
  // The order is the painting order reversed: what is drawn last is on top.
  if (background_ && ToQRect(layout_.backgroundMark).contains(pos)) return Clickable::kBackground;
  if (recording_ && ToQRect(layout_.recording).contains(pos)) return Clickable::kRecording;
  if (muted_ && ToQRect(layout_.mute).contains(pos)) return Clickable::kMute;
  return Clickable::kNone;
}

bool OsdOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (IsGeometryOrVisibilityEvent(event->type())) {
    // The chain has to be rebuilt before Sync, which already uses the new top-level window.
    if (event->type() == QEvent::ParentChange) WatchAncestors();
    const bool raiseAbove = event->type() == QEvent::Show ||
                            event->type() == QEvent::WindowActivate ||
                            event->type() == QEvent::ParentChange;
    Sync(raiseAbove);
  }
  // The event is only observed: the base class returns false, so the watched widget still receives
  // it.
  return QWidget::eventFilter(watched, event);
}

bool OsdOverlay::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    QString tip;
    QRect place;
    switch (HitTest(help->pos())) {
      case Clickable::kRecording:
        tip = recordingTip_;
        place = ToQRect(layout_.recording);
        break;
      case Clickable::kMute:
        tip = muteTip_;
        place = ToQRect(layout_.mute);
        break;
      case Clickable::kBackground:
        tip = backgroundTip_;
        place = ToQRect(layout_.backgroundMark);
        break;
      case Clickable::kNone:
        break;
    }
    if (tip.isEmpty()) {
      QToolTip::hideText();
    } else {
      // The rectangle makes Qt drop the tooltip once the pointer leaves that label.
      QToolTip::showText(help->globalPos(), tip, this, place);
    }
    return true;
  }
  return QWidget::event(event);
}

// Later labels cover earlier ones where they overlap. HitTest checks the clickable ones in the
// reverse of this order, so both must be changed together.
void OsdOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), colors_.label);
  const OsdPainter osd(colors_, DisplayFont(), layout_.shadowOffset);
  if (!scene_.box.empty()) osd.PaintBox(painter, ToQRect(layout_.box), scene_.box);
  if (!upcoming_.empty()) {
    osd.PaintTextLabel(painter, ToQRect(layout_.upcoming), QString::fromStdString(upcoming_));
  }
  if (scene_.channelLineVisible) {
    osd.PaintTextLabel(painter, ToQRect(layout_.channelLine),
                       QString::fromStdString(scene_.channelLine));
  } else if (scene_.clockVisible) {
    osd.PaintTextLabel(painter, ToQRect(layout_.clock), QString::fromStdString(scene_.clock));
  }
  if (!logLine_.isEmpty()) osd.PaintLogLine(painter, ToQRect(layout_.logLine), logLine_);
  if (buffering_) osd.PaintBuffering(painter, ToQRect(layout_.buffering), bufferingTicks_ / 4);
  if (muted_) osd.PaintMuteIcon(painter, ToQRect(layout_.mute));
  // The label is wider than its text; a blank keeps the text off the frame, as the channel
  // line's own blanks do.
  if (recording_) osd.PaintTextLabel(painter, ToQRect(layout_.recording), " " + recordingText_);
  if (background_) osd.PaintBackgroundMark(painter, ToQRect(layout_.backgroundMark));
}

void OsdOverlay::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  switch (HitTest(event->position().toPoint())) {
    case Clickable::kRecording:
      emit recordingClicked();
      break;
    case Clickable::kMute:
      emit muteClicked();
      break;
    case Clickable::kBackground:
      emit backgroundMarkClicked();
      break;
    case Clickable::kNone:
      break;
  }
}

}  // namespace kvelo
