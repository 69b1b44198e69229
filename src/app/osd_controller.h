#pragma once
// What the on-screen display shows and when it goes away: ShowOsd (messages, the adjustment
// display, a channel's information), the 4-second hide timer and its action HideOsdOrCommit
// (which also commits a typed channel number), number entry on the channel line, hiding on
// request, and the main timer's refresh. The controller keeps the texts of the information box
// and the channel line and hands them to an OsdView (the Qt overlay draws them); everything it
// needs to know of the player comes through OsdHost, the timer through OsdTimer. So the rules
// run without a window toolkit, and the tests drive them with fakes.
//
// Not thread-safe: every call comes from the user-interface thread (the player hands messages
// of worker threads over before calling ShowOsd).
#include <optional>
#include <string>
#include <string_view>

#include "app/command_map.h"
#include "guide/guide_lookup.h"

namespace kvelo {

// What the labels driven by the controller show. The box is visible exactly when its record is
// not empty.
struct OsdScene {
  std::string box;  // an osd_records.h record, or empty
  std::string channelLine;
  bool channelLineVisible = false;
  std::string clock;  // " HH:mm "
  bool clockVisible = false;
  bool operator==(const OsdScene&) const = default;
};

class OsdView {
 public:
  virtual ~OsdView() = default;
  // Shows the scene; called after every change.
  virtual void Render(const OsdScene& scene) = 0;
};

// The 4-second timer; its expiry must call OsdController::HideOsdOrCommit.
class OsdTimer {
 public:
  virtual ~OsdTimer() = default;
  virtual void Start() = 0;  // (re)starts the full interval
  virtual void Stop() = 0;
};

// An adjusted quantity: its name and the slider's position in its range.
struct OsdSlider {
  std::string name;  // "Громкость", the brightness label's text, ...
  int position = 0;
  int maximum = 100;
};

// What is playing, for the position record of files, archive programmes and addresses.
struct OsdPlayback {
  bool archiveOrFile = false;  // an archive programme or a file plays on the current channel
  bool addressPlayed = false;  // the File-or-stream entry has played an address
  double fraction = 0;         // position in the stream, 0 … 1
  long long positionSeconds = 0;
  long long durationSeconds = 0;  // 0: unknown (live)
  std::string address;            // the played text (address, or address, tab, shown name)
};

class OsdHost {
 public:
  virtual ~OsdHost() = default;
  virtual int CurrentChannel() const = 0;  // CurrentIndex
  virtual int LastChannel() const = 0;     // HighIndex
  virtual std::string ChannelTitle(int index) const = 0;
  virtual OsdPlayback Playback() const = 0;
  // The guide's current programme of a channel (status kGuideRunning when there is one).
  virtual TProgNow CurrentProgramme(int index) const = 0;
  // The programme after the running one, shown after its title; nothing by default.
  virtual std::optional<UpcomingProgramme> NextProgramme(int /*index*/) const {
    return std::nullopt;
  }
  virtual std::string ClockText() const = 0;  // "HH:mm"
  virtual int ClockOption() const = 0;        // "osdtime": 0, 1 or 2
  // The command map's adjustment mode.
  virtual AdjustMode CurrentAdjustMode() const = 0;
  virtual void SetAdjustMode(AdjustMode mode) = 0;
  virtual OsdSlider Slider(AdjustMode mode) const = 0;
  // Switches to a committed channel number (1 … LastChannel()).
  virtual void CommitChannel(int number) = 0;
};

class OsdController {
 public:
  // The three must outlive the controller.
  OsdController(OsdHost& host, OsdView& view, OsdTimer& timer);

  // what = kOsdMessage: the text as a message; kOsdAdjustment: the adjustment display of the
  // current mode (the channel line goes); kOsdCurrentChannel or 0 … LastChannel(): that
  // channel's display. Other values do nothing at all. timerMode: kOsdTimerRestart,
  // kOsdTimerStop or kOsdTimerKeep (user_interface.h).
  void ShowOsd(int what, std::string_view text, int timerMode);

  // The timer's action: stops it; a channel line that shows a number 1 … LastChannel() is
  // committed; the box and the line are hidden and the adjustment mode goes back to volume.
  void HideOsdOrCommit();
  // Escape or the hide command: everything goes, nothing is committed.
  void HideOsd();

  // Number entry (CommandMapTarget::ShowNumberLabel): the line shows text (" 12 ") with the
  // box as it is, and the timer restarts.
  void ShowNumber(const std::string& text);
  // CommandMapTarget::CommitNumber: hides the display and switches when 1 ≤ number ≤ last.
  void CommitNumber(int number);

  // The main timer's part: the clock label's text and visibility; while the pointer is over
  // the box the display stays (or the channel information appears); the current channel's
  // display is rewritten while shown and refreshAllowed (no channel current, or no
  // channel-menu refresh running), so progress and times move.
  void MainTimerTick(bool pointerOverBox, bool refreshAllowed);

  const OsdScene& Scene() const { return scene_; }
  bool Visible() const { return !scene_.box.empty() || scene_.channelLineVisible; }
  bool BoxVisible() const { return !scene_.box.empty(); }
  bool ChannelLineVisible() const { return scene_.channelLineVisible; }
  const std::string& ChannelLineText() const { return scene_.channelLine; }
  bool ShowsAdjustment() const;
  // The channel whose information is shown; nothing while a message, an adjustment or a
  // typed number replaced it or the display is hidden.
  std::optional<int> ShownChannel() const { return shownChannel_; }

 private:
  void ShowChannel(int index, int timerMode);
  void ShowAdjustment(int timerMode);
  std::string ChannelBoxRecord(int index) const;
  std::string PositionRecord(int index, const OsdPlayback& playback) const;
  void ApplyTimer(int timerMode);
  void Hide();
  void Render();

  OsdHost& host_;
  OsdView& view_;
  OsdTimer& timer_;
  OsdScene scene_;
  std::optional<int> shownChannel_;
};

}  // namespace kvelo
