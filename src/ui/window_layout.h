#pragma once
// The layout of the player's two windows: the main window (control panel) and the video
// window, docked (the video inside the panel's container) or undocked (two top-level windows,
// the panel attached below the video), full screen on any monitor, framed or frameless, on top
// or not, in the tray, and where they lie on the screens. It restores the layout from the
// windows' state (PanelState) at start-up and captures it back at shutdown; docking, full
// screen and the frame change only through its operations.
//
// Ownership: it creates and owns both windows (the video window is deleted before the main
// window, whose child it may be). Whenever the video area may have got a new native window
// (docking, full screen, showing again), it says so with videoSurfaceChanged, so that the
// engine draws into the right one. User-interface thread only.
#include <QObject>
#include <QRect>
#include <functional>
#include <string>
#include <vector>

#include "app/user_interface.h"

class QWidget;

namespace kvelo {

class MainWindow;
class VideoWindow;
struct PanelState;

// The room the panels beside the video (channel list, guide list) take in the video window.
struct SideSpace {
  int width = 0;
  bool onLeft = false;
  bool listShown = false;
};

// The seven interface colours: built-in values, replaced by the non-empty fields of "colors".
std::vector<unsigned> InterfaceColors(const std::string& colorsSetting);

class WindowLayout : public QObject {
  Q_OBJECT

 public:
  // state holds the values the layout shows and keeps; it must outlive the layout.
  explicit WindowLayout(PanelState& state, QObject* parent = nullptr);
  ~WindowLayout() override;

  MainWindow* mainWindow() const { return main_; }
  VideoWindow* videoWindow() const { return video_; }

  // --- start-up and shutdown ------------------------------------------------------------
  // Places the windows as the state says (docked or undocked, sizes, positions) and shows them.
  void RestoreLayout();
  // Start-up placement: a docked main window without a stored position is centred; with
  // fixPosition, windows lying more than 20 pixels outside the screens come back (the undocked
  // main window right below the video window).
  void PlaceOnScreens(bool fixPosition, bool positionStored);
  // Reads the current layout back into the state (for the shutdown's settings).
  void CaptureLayout();
  // Hides both windows.
  void HideWindows();
  // The "panel-border" value to keep: while docked whether the main window has its frame now,
  // while undocked the frame state remembered when it was undocked (or at start-up).
  bool PanelBorderToSave() const;

  // --- docking, frame, full screen ------------------------------------------------------
  bool docked() const { return docked_; }
  bool fullScreen() const;
  // Toggles docking (not in full screen); fromMain: the main window asked (it comes to the
  // front afterwards).
  void Dock(bool fromMain);
  // Gives the main window its frame (true) or takes it away, and keeps the state in step.
  void SetMainFrame(bool frame);
  // Enters or leaves full screen on the video window's monitor; the video gets the focus.
  void ToggleFullScreen();
  // Full screen on monitor index (−1: the next monitor).
  void FullScreenOnMonitor(int index);
  // Applies the on-top rules of the state to both windows.
  void UpdateOnTop();
  // Says which native window the video area has now (videoSurfaceChanged): after anything
  // that may have made it anew (the frame, showing a window again).
  void ReattachVideo();

  // --- sizes and the video area ---------------------------------------------------------
  // The video window gets this size (the main window around it while docked); not in full
  // screen.
  void SetVideoSize(int width, int height);
  // The window under the video grows or shrinks by percent about its centre.
  void ResizeVideoWindow(int percent);
  // Recomputes the video area (zoom, fit to width) and the overlays, leaving the room the side
  // panels take.
  void ApplyVideoLayout();
  // What the side panels take of a video window clientWidth pixels wide (unset: nothing).
  void SetSideSpace(std::function<SideSpace(int clientWidth)> sideSpace) {
    sideSpace_ = std::move(sideSpace);
  }
  // The windows' titles name the channel that plays (empty: the program's title alone).
  void ShowChannelTitle(const QString& channel);
  // What option building and the post-start check need to know of the video windows.
  VideoGeometry Geometry() const;

  // --- tray and front -------------------------------------------------------------------
  bool inTray() const { return inTray_; }
  // To the tray: leaves full screen and hides the windows (minimizes them without a system
  // tray). False when already there.
  bool ToTray(bool trayAvailable);
  void RestoreFromTray();
  // The "Restore" hand-over of a second instance.
  void RestoreRequested();
  // Brings the video window (and, docked, the main window) to the front.
  void BringForward();

  // --- moving, resizing, colours --------------------------------------------------------
  // Edges of the undocked video window within 5 pixels of the point (for resizing).
  Qt::Edges ResizeEdges(const QPoint& pointInVideo) const;
  // Moves the window with the mouse (the window system's move), not in full screen.
  void StartDrag(QWidget* window);
  // The window was moved by the user: snap to the work area, attach or follow.
  void WindowMoved(QWidget* window);
  // Applies the interface colours of the state to the control panel.
  void ApplyColors();

 signals:
  // The video area's native window (its id) after a change that may have replaced it.
  void videoSurfaceChanged(unsigned long windowId);
  // The video area was laid out anew (the size check marks follow the video window).
  void videoLayoutApplied();

 private:
  void Undock();
  void DockInto(bool fromMain);
  void EnterFullScreen(int screenIndex);
  void LeaveFullScreen();

  PanelState& state_;
  MainWindow* main_ = nullptr;    // owned
  VideoWindow* video_ = nullptr;  // owned; deleted before main_
  bool docked_ = false;
  bool dockedBeforeFullScreen_ = false;
  bool frameBeforeDocking_ = true;  // the main window's frame state when it was undocked
  bool inTray_ = false;
  bool attached_ = true;   // the undocked main window follows the video window
  int attachOffset_ = 0;   // main left − video left while attached
  bool snapping_ = false;  // a snap move is under way (its own move event is ignored)
  QRect videoNormalGeometry_;
  std::function<SideSpace(int)> sideSpace_;
  QRect mainGeometryBeforeFullScreen_;
};

}  // namespace kvelo
