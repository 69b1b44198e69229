#pragma once
// What the core asks of the user interface. The core never includes Qt: everything that
// reaches the user (message boxes, on-screen messages, the channel list view, the channel
// menu and selector, channel switching, work handed to the user-interface thread) goes
// through this interface. src/ui/ implements it with Qt; tests use the recording fake of
// tests/support/fake_user_interface.h.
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

// Buttons and icon of a message box; the answer is the button pressed.
enum class MessageButtons { kOk, kOkCancel, kYesNo, kYesNoCancel };
enum class MessageIcon { kNone, kInformation, kWarning, kError, kQuestion };
enum class MessageAnswer { kOk, kCancel, kYes, kNo };

// How an entry of the channel menu starts a new column.
enum class MenuBreak {
  kNone,       // stays in the current column
  kColumn,     // starts a new column without a separating bar
  kBarColumn,  // starts a new column with a separating bar
};

// Sizes the channel menu's column layout depends on, in pixels.
struct MenuMetrics {
  int screenHeight = 768;  // primary screen, lowered to the smallest monitor's height
  int itemHeight = 20;     // height of one menu entry (the system's menu-bar height)
};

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

  // --- Channel list view (rows show channels 1...HighIndex) -----------------------------
  // Empties the list view.
  virtual void ClearChannelRows() = 0;
  // Appends the row of channel `index` (row index - 1); its programme text starts as "---".
  virtual void AddChannelRow(int index) = 0;
  // Re-reads every row (heights and texts) after Visible/Favourite/Group flags changed.
  virtual void RebuildChannelRows() = 0;
  // Shows the filter choice: true = favourites only ("Любимые каналы"), false = all.
  virtual void SetFavouritesView(bool favouritesOnly) = 0;

  // --- Channel menu and channel selector ------------------------------------------------
  // Every existing channel entry is captioned "---", loses its column break and is disabled
  // and hidden; the entries are reused in order by the next list.
  virtual void ResetChannelMenu() = 0;
  // Sets (creating it when missing) the menu entry of channel `index`, enabled and shown.
  // The caption is already prepared ("12. Title" with '&' doubled).
  virtual void SetChannelMenuEntry(int index, std::string_view caption) = 0;
  // Gives the entry of channel `index` its column break.
  virtual void SetChannelMenuBreak(int index, MenuBreak menuBreak) = 0;
  // Screen and menu sizes for the column layout.
  virtual MenuMetrics ChannelMenuMetrics() = 0;
  // Empties the channel selector (the drop-down list of names).
  virtual void ClearChannelSelector() = 0;
  // Appends a name to the channel selector; its position is the channel index.
  virtual void AddChannelSelectorEntry(std::string_view name) = 0;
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
