#pragma once
// The window the on-screen display is drawn in. The engine draws the picture into the native
// X window of the video area, so ordinary child widgets of the video window would be painted
// over by the video. The labels therefore live in a window of their own: a frameless tool
// window that never takes the focus, kept exactly over the video area's global geometry and
// stacked above the video window (transient for its top-level window, raised when that one is
// shown or activated). It follows the tracked widget through moves, resizes, docking (the video
// window is re-parented into the control panel) and full screen, by an event filter on the
// widget and every ancestor up to its top-level window, and hides while the widget is hidden or
// its window is minimised.
//
// The window is opaque and shaped (setMask to the visible labels), not translucent: an X server
// without a compositing manager (Xvfb, plain X sessions) cannot show translucent windows, and a
// shape works with and without one, so only the labels cover the video. On X11 its input shape
// is narrowed to the clickable labels (recording, mute, background mark), so a press on the
// information box or the channel line reaches the video window below it, which handles clicks on
// the display itself. An engine-side marquee was not chosen: it cannot draw the split progress
// background or frames, and cannot take clicks.
//
// User-interface thread only.
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <string>

#include "app/osd_controller.h"
#include "app/osd_layout.h"
#include "ui/osd_painter.h"

namespace kvelo {

class OsdOverlay : public QWidget, public OsdView {
  Q_OBJECT

 public:
  // A top-level window without a parent; it shows itself once it tracks a visible widget and
  // a label is visible.
  OsdOverlay();
  ~OsdOverlay() override;

  // The widget the labels float over (the video window). The overlay follows it until it is
  // destroyed or another widget is tracked; null stops tracking.
  void track(QWidget* target);
  QWidget* tracked() const { return target_; }
  // The video area inside the tracked widget, in its coordinates (the channel list panel may
  // take a side); an empty rectangle means the whole widget.
  void setArea(const QRect& area);
  // Bottom of the background logo relative to the area's top (the buffering indicator sits
  // below it); negative: centred.
  void setLogoBottom(int logoBottom);
  void setColors(const OsdColors& colors);
  void setToolTips(const QString& recording, const QString& mute, const QString& background);

  // The information box (with the label of the programme that follows a channel's), the
  // channel line and the clock (OsdController's part).
  void Render(const OsdScene& scene) override;
  // The indicators the main and housekeeping timers set.
  void setRecording(bool visible, const QString& text);
  void setBackgroundRecording(bool visible);
  void setMuted(bool muted);
  void setBufferingVisible(bool visible);
  // Housekeeping tick: the filled square moves on every fourth call.
  void advanceBuffering();
  // The preprocessor's log line; an empty text hides it.
  void setLogLine(const QString& text);

  // What is shown (the indicators' states as last set).
  const OsdScene& scene() const { return scene_; }
  bool recordingVisible() const { return recording_; }
  const QString& recordingText() const { return recordingText_; }
  bool backgroundRecordingVisible() const { return background_; }
  bool mutedVisible() const { return muted_; }
  bool bufferingVisible() const { return buffering_; }
  const QString& logLine() const { return logLine_; }

  // The layout in overlay coordinates (the overlay covers exactly the video area).
  const OsdLayout& layoutNow() const { return layout_; }
  // The video area's rectangle on the screen (what the overlay's geometry follows).
  QRect targetGlobalArea() const;
  // The box's place on the screen, whether or not the box is shown.
  QRect boxGlobalRect() const;
  // The pointer lies over the box's place and not over the recording label or the background
  // mark shown there (the main timer then keeps the display alive).
  bool pointerOverBox() const;
  // Where the overlay is drawn, and where it takes mouse input (overlay coordinates).
  QRegion visibleRegion() const { return shape_; }
  QRegion inputRegion() const { return input_; }

 signals:
  void recordingClicked();
  void muteClicked();
  void backgroundMarkClicked();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  enum class Clickable { kNone, kRecording, kMute, kBackground };

  void WatchAncestors();
  void TargetDestroyed();
  void Sync(bool raiseAbove);
  void Relayout();
  void UpdateShape();
  void FollowTopLevel();
  Clickable HitTest(const QPoint& pos) const;
  QFont DisplayFont() const;

  QPointer<QWidget> target_;
  QList<QPointer<QWidget>> watched_;
  QRect area_;
  int logoBottom_ = -1;
  OsdColors colors_;
  OsdLayout layout_;
  QRegion shape_;
  QRegion input_;

  OsdScene scene_;
  std::string upcoming_;  // the label of the programme after the box's (OsdUpcomingLine)
  bool recording_ = false;
  QString recordingText_;
  bool background_ = false;
  bool muted_ = false;
  bool buffering_ = false;
  int bufferingTicks_ = 0;
  QString logLine_;
  QString recordingTip_, muteTip_, backgroundTip_;
};

}  // namespace kvelo
