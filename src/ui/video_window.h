#pragma once
// The video window: black, at least 40 × 30, holding the video area (a native child window
// the engine draws into), the idle view with the logo and the buffering indicator shown
// while no picture exists, the number label of number entry and a status line for short
// messages. It is a top-level frameless window when undocked and a child of the main
// window's container when docked. User-interface thread only.
#include <QLabel>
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
  void setBufferingVisible(bool visible);
  bool bufferingVisible() const;
  // Moves the "g" of the buffering text to the next letter (housekeeping tick).
  void advanceBuffering();

  QLabel* numberLabel() const { return numberLabel_; }
  // Short messages over the video until the on-screen display exists.
  void showStatus(const QString& text);
  QString statusText() const;
  void hideStatus();
  bool statusVisible() const;

  // Places the picture window in the area (zoom in percent, fit 0/1/2) and the overlays;
  // listWidth is the space the channel list takes on the side.
  void applyLayout(int zoomPercent, int fit, int listWidth, bool listOnLeft);

 signals:
  void closeRequested();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* videoArea_;
  QWidget* idleView_;
  QLabel* logo_;
  QLabel* buffering_;
  QLabel* numberLabel_;
  QLabel* status_;
  int zoom_ = 0;
  int fit_ = 0;
  int listWidth_ = 0;
  bool listOnLeft_ = false;
  int bufferingStep_ = 0;
};

}  // namespace kvelo
