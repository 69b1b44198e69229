#pragma once
// The video window: black, at least 40 × 30, holding the video area (a native child window
// the engine draws into) and the idle view with the logo shown while no picture exists. The
// on-screen display is not drawn here (the engine's picture would cover it): it floats over
// the display area this window reports (OsdOverlay). The window is a top-level frameless
// window when undocked and a child of the main window's container when docked.
// User-interface thread only.
#include <QLabel>
#include <QRect>
#include <QWidget>

namespace kvelo {

class VideoWindow : public QWidget {
  Q_OBJECT

 public:
  explicit VideoWindow(QWidget* parent = nullptr);

  // The native child window the engine draws into; its winId() is handed to the engine.
  QWidget* videoArea() const { return videoArea_; }
  // The idle view (logo) is shown while no picture is drawn.
  void setIdleVisible(bool visible);
  bool idleVisible() const;
  void setLogo(const QPixmap& logo);

  // The part of the window the picture is shown in (the channel list's side left out), in
  // this window's coordinates, and the logo's bottom edge relative to its top.
  QRect displayArea() const { return displayArea_; }
  int logoBottom() const { return logoBottom_; }

  // Places the picture window in the area (zoom in percent, fit 0/1/2) and the idle view;
  // listWidth is the space the channel list takes on the side.
  void applyLayout(int zoomPercent, int fit, int listWidth, bool listOnLeft);

 signals:
  void closeRequested();
  // The display area or the logo's place changed (the on-screen display follows them).
  void displayAreaChanged(const QRect& area, int logoBottom);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* videoArea_;
  QWidget* idleView_;
  QLabel* logo_;
  int zoom_ = 0;
  int fit_ = 0;
  int listWidth_ = 0;
  bool listOnLeft_ = false;
  QRect displayArea_;
  int logoBottom_ = -1;
};

}  // namespace kvelo
