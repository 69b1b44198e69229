#pragma once
// The input side of the player's windows: an event filter on the main window, its title and
// the video window that turns keys into virtual-key numbers for the command map, the mouse
// into moves, resizes, full screen, menus and mute, the wheel into wheel messages, dropped
// files into playback, and the user's moves into snapping. It also hides the cursor after two
// seconds without a mouse move in full screen.
//
// The layout, the command map and the commands must outlive it. User-interface thread only.
#include <QObject>
#include <QPoint>
#include <QTimer>

class QMouseEvent;
class QWidget;

namespace kvelo {

class CommandMap;
class PlayerCommands;
class WindowLayout;

class WindowInput : public QObject {
  Q_OBJECT

 public:
  // Installs itself on the layout's windows.
  WindowInput(WindowLayout& layout, CommandMap& commandMap, PlayerCommands& commands,
              QObject* parent = nullptr);

  // The cursor was hidden in full screen (the main timer gives the video the empty cursor).
  bool cursorHidden() const { return cursorHidden_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void VideoMousePress(QMouseEvent* event, QWidget* source);
  void VideoMouseMove(QMouseEvent* event, QWidget* source);

  WindowLayout& layout_;
  CommandMap& commandMap_;
  PlayerCommands& commands_;
  QTimer cursorTimer_;
  bool cursorHidden_ = false;
  QPoint lastMousePos_;
};

}  // namespace kvelo
