#pragma once
// What the core asks of the user interface. The core never includes Qt: everything that
// reaches the user (message boxes, on-screen messages, what changed in the channel list that
// the list view, the channel menu and the selector show, channel switching, work handed to the
// user-interface thread) goes through this interface. src/ui/ implements it with Qt; tests use the
// recording fake of tests/support/fake_user_interface.h.
//
// Threads: unless a method says otherwise it must be called on the user-interface thread
// (the thread that owns the ChannelList). Post and PostAndWait may be called from any
// thread; they are how worker threads (play thread, guide update, logo loader, ...) reach
// the user-interface thread. Implementations never throw.
//
// Later parts (playback, guide, the Qt windows) extend this interface by adding methods with
// a default implementation here, so that existing implementations keep compiling.
#include <functional>
#include <string>
#include <string_view>

namespace kvelo {

class ChannelList;

// Buttons and icon of a message box; the answer is the button pressed.
enum class MessageButtons { kOk, kOkCancel, kYesNo, kYesNoCancel };
enum class MessageIcon { kNone, kInformation, kWarning, kError, kQuestion };
enum class MessageAnswer { kOk, kCancel, kYes, kNo };

// ShowOsd's special "what" values; 0...HighIndex show that channel's information.
inline constexpr int kOsdCurrentChannel = -1;
inline constexpr int kOsdAdjustment = -2;
inline constexpr int kOsdMessage = -3;
// ShowOsd's timer modes.
inline constexpr int kOsdTimerKeep = -1;
inline constexpr int kOsdTimerStop = 0;
inline constexpr int kOsdTimerRestart = 1;

// What option building and the post-start check need to know of the video windows.
struct VideoGeometry {
  bool surfingGridShown = false;  // the channel surfing grid is on screen
  std::string gridCellWindow;     // window id of the current channel's grid cell
  bool zoomWide = false;          // the video window is wider than the screen's proportion
  bool channelListHidden = false;
  int panelWidth = 0, panelHeight = 0;    // the video panel
  int windowWidth = 0, windowHeight = 0;  // the video window
};

class UserInterface {
 public:
  virtual ~UserInterface() = default;

  // --- Messages -------------------------------------------------------------------------
  // A modal message box whose caption is the caption of the owning window (the application
  // title for the main window). Blocks until the user answers; an interface without a
  // display answers kOk / kYes / the first button at once.
  virtual MessageAnswer ShowMessage(std::string_view text, MessageIcon icon,
                                    MessageButtons buttons) = 0;
  // The on-screen display over the video: what = kOsdMessage shows text as a message,
  // kOsdAdjustment the current adjustment, kOsdCurrentChannel or a channel index that
  // channel's information; timerMode = kOsdTimerRestart / kOsdTimerStop / kOsdTimerKeep.
  // May be called from worker threads with messages (the implementation serialises).
  virtual void ShowOsd(int what, std::string_view text, int timerMode) = 0;

  // --- The channel list ------------------------------------------------------------------
  // The views (list panel, channel menu, selector, remote control) read the list; the core
  // says what changed instead of pushing rows. `list` is the ChannelList the views show.
  // The whole list was replaced (a load): every view reads it anew.
  virtual void ChannelListChanged(const ChannelList& list) = 0;
  // Entries first...last changed their flags (Visible, Favourite), texts or programme, or the
  // view changed (ShowAll): the views re-read those entries (heights and texts).
  virtual void ChannelRowsChanged(const ChannelList& list, int first, int last) = 0;
  // Enables or disables the menu command that reloads the channel list.
  virtual void SetReloadCommandEnabled(bool enabled) = 0;

  // --- Playback requests ----------------------------------------------------------------
  // Makes channel `index` current through channel switching. With playOnSwitch false the
  // channel's settings are loaded into the panel without restarting playback.
  virtual void SwitchToChannel(int index, bool playOnSwitch) = 0;

  // --- Playback displays (channel switching and option building) ----------------------
  // Channel `index` became current: the name label and its tooltip, the panel's name and
  // address fields, the list row, the selector and the menu check mark follow it, and the
  // guide window (when shown) is told.
  virtual void CurrentChannelChanged(int /*index*/) {}
  // The settings panel's values changed (a channel's settings were loaded into it, or the
  // audio-track list grew): the controls show them again.
  virtual void PanelChanged() {}
  // The video window layout is recomputed (crop, zoom and aspect changes).
  virtual void RecomputeVideoLayout() {}
  // The state of the video windows that option building reads.
  virtual VideoGeometry CurrentVideoGeometry() { return {}; }
  // Brings the video window (and, docked, the main window) to the front.
  virtual void BringPlayerForward() {}
  // The diagnostic line on the video (the preprocessor's log); empty hides it. May be called
  // from worker threads (the implementation serialises).
  virtual void ShowDiagnosticLine(std::string_view /*text*/) {}
  // Runs a numbered menu command (as a key or the remote control would).
  virtual void RunMenuCommand(int /*command*/) {}
  // Leaves the channel surfing grid when it is shown.
  virtual void LeaveSurfingGrid() {}

  // --- Threads --------------------------------------------------------------------------
  // Runs the work on the user-interface thread later; returns at once. Thread-safe.
  virtual void Post(std::function<void()> work) = 0;
  // Runs the work on the user-interface thread and returns when it has run; called on the
  // user-interface thread it runs the work at once. Thread-safe.
  virtual void PostAndWait(std::function<void()> work) = 0;
};

}  // namespace kvelo
