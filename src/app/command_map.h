#pragma once
// The keyboard, wheel, media-key and remote-control side of the command map: how a key
// press, a wheel notch, an application command or a remote request turns into a numbered
// menu command or a direct action. The windows are reached through CommandMapTarget, which
// the Qt user interface implements (and the tests with a fake), so every rule here is
// independent of the window toolkit.
// Not thread-safe: everything runs on the user-interface thread.
#include <cstdint>
#include <functional>
#include <string>

#include "app/hot_keys.h"

namespace kvelo {

// The adjustment that Up/Down and the on-screen adjustment display work on.
enum class AdjustMode : int { kVolume = 0, kBrightness = 1, kContrast = 2, kZoom = 3 };

// Mouse-button and modifier flags of a wheel message.
inline constexpr int kWheelLeftButton = 1;
inline constexpr int kWheelRightButton = 2;
inline constexpr int kWheelShift = 4;
inline constexpr int kWheelCtrl = 8;
inline constexpr int kWheelMiddleButton = 16;

// What the command map needs to see and do in the windows. Every call comes from the
// user-interface thread. The panels over the video that come with their own windows (the
// TV-guide list, the channel list panel, the surfing grid) have defaults here that say "not
// shown" and do nothing, so that a target without them needs no empty overrides; each panel's
// window implements its part when it is built.
class CommandMapTarget {
 public:
  virtual ~CommandMapTarget() = default;

  // The numbered command of the main menu.
  virtual void ExecuteMenuCommand(int command) = 0;
  // Remembers the time of user activity (inactivity stop).
  virtual void RecordActivity() = 0;

  // Current state of the windows.
  virtual bool GuideVisible() const { return false; }
  virtual bool ListVisible() const { return false; }
  virtual bool SurfingVisible() const { return false; }
  virtual bool FullScreen() const = 0;
  virtual bool Docked() const = 0;
  virtual bool MainWindowVisible() const = 0;
  // The visible channel list lies within 3 pixels of the video window's left edge.
  virtual bool ListAtLeftEdge() const { return false; }
  // A channel with index 1 or more is current.
  virtual bool ChannelCurrent() const = 0;
  // An archive programme of the guide plays.
  virtual bool ArchivePlaying() const { return false; }
  virtual bool Playing() const = 0;
  // The last channel number of the list (0 when it is empty).
  virtual int LastChannelNumber() const = 0;

  // The TV-guide panel: first/last row, or one row up (−1) or down (+1).
  virtual void GuideSelectEdge(bool /*last*/) {}
  virtual void GuideMoveSelection(int /*step*/) {}
  // The guide panel's action for the selected programme.
  virtual void GuideActivateSelection() {}

  // The channel list: select its first/last row and show that channel's information.
  virtual void ListSelectEdge(bool /*last*/) {}
  // Moves the selection by step rows, skipping hidden rows, and shows the channel information.
  virtual void ListMoveSelection(int /*step*/) {}
  // Shows all channels, selects the nearest group start at or above the selection and
  // collapses or expands that group.
  virtual void ListToggleGroupOfSelection() {}
  // Expands the selected collapsed group, or plays the selected channel and hides the list.
  virtual void ListActivateSelection() {}
  virtual void ShowList(bool /*visible*/) {}

  // Playback actions.
  virtual void SeekBack() = 0;
  virtual void SeekForward() = 0;
  virtual void ChangeRate(double delta) = 0;  // ±0.25, shown on screen
  virtual void ToggleMute() = 0;
  // Media key "stop": stops playback, or only the recording while one runs.
  virtual void StopOrStopRecording() = 0;
  // Media key "play": plays the last address again, or command 46 when there is none.
  virtual void PlayLastAgain() = 0;
  // Media key "pause": pauses (ignored while recording).
  virtual void Pause() = 0;

  // The picture: brightness or contrast (mode 1, 2) or zoom (mode 3) changes by one hundredth
  // of its range (step ±1), is applied and shown on the adjustment display.
  virtual void AdjustStep(AdjustMode mode, int step) = 0;
  // Zoom changes by delta percent (or goes back to 0 when reset), the layout is re-applied.
  virtual void ChangeZoom(int delta, bool reset) = 0;
  virtual void CycleAspectRatio() = 0;  // F6
  virtual void CycleFitToWidth() = 0;   // F7
  // The window under the video grows (+10 %) or shrinks (−10 %) about its centre.
  virtual void ResizeVideoWindow(int percent) = 0;

  // On-screen display.
  virtual bool OsdVisible() const = 0;
  virtual bool OsdShowsAdjustment() const = 0;
  virtual void ShowAdjustment(AdjustMode mode) = 0;
  virtual void ShowChannelInfo() = 0;
  // The number label of number entry.
  virtual bool NumberLabelVisible() const = 0;
  virtual std::string NumberLabelText() const = 0;
  // Shows the label with this text over the video and restarts the 4-second commit timer.
  virtual void ShowNumberLabel(const std::string& text) = 0;
  // Switches to the typed channel number and hides the label.
  virtual void CommitNumber(int number) = 0;
  // Escape: the on-screen display goes (a number being typed with it, uncommitted).
  virtual void HideOsd() {}

  // Remote control: selects entry `index` of the channel selector as a user choice.
  virtual void SelectChannelFromSelector(int index) = 0;
  // Remote control kind 2: starts the agent and closes the main window after 100 ms.
  virtual void StartAgentAndClose() = 0;
  // The modifier set the keyboard has now (remote-control key presses).
  virtual int CurrentModifiers() const = 0;
};

class CommandMap {
 public:
  // Seconds of a steady clock; the tests give their own.
  using Clock = std::function<double()>;

  CommandMap(CommandMapTarget& target, const HotKeyTable& hotKeys, Clock clock = {});

  // The keyboard handler of the video and main windows. key is a virtual-key number,
  // modifiers the bits of platform/keys.h. The key counts as handled afterwards.
  void VideoKeyDown(int key, int modifiers);

  // A wheel message over the video or the main window: delta in 1/120 notches, flags the
  // kWheel* bits. Returns the code written to the log ("videomousewheel " + code).
  int VideoWheel(int delta, int flags);
  // True once when a wheel turn with the right button held asked for the release to act as
  // Enter (the menu then does not open); reading clears it.
  bool TakeRightReleaseAsEnter();
  // The right button (kWheelRightButton) or Ctrl (kWheelCtrl) was released. When a wheel turn
  // with it held moved the channel list's selection, the release acts as Enter on the list
  // (when shown): the channel chosen with the wheel plays. True when the release was taken so
  // (the right button's menu then does not open).
  bool WheelHoldReleased(int flag);

  // A media key or remote application command; false when the code is not handled.
  bool ApplicationCommand(int code);

  // A remote-control request "/send/kind/value/" for a running player.
  void RemoteAction(int kind, int value);

  // Called by the 4-second timer: commits the typed number when the label shows one.
  void CommitPendingNumber();

  AdjustMode CurrentAdjustMode() const { return adjustMode_; }
  void SetAdjustMode(AdjustMode mode) { adjustMode_ = mode; }

 private:
  bool IsDoublePress(int key) const;
  void NumberEntry(int digit);
  void OtherKey(int key, int modifiers);

  CommandMapTarget& target_;
  const HotKeyTable& hotKeys_;
  Clock clock_;
  AdjustMode adjustMode_ = AdjustMode::kVolume;
  int lastKey_ = -1;
  double lastKeyTime_ = -1e9;
  bool rightReleaseAsEnter_ = false;
  bool ctrlReleaseAsEnter_ = false;
};

// The log code of a wheel message: delta × 65536 + flags as an unsigned 32-bit value, mod 100.
int WheelLogCode(int delta, int flags);

}  // namespace kvelo
