#pragma once
// The on-screen display as the player uses it. It owns the display's rules (OsdController:
// messages, the adjustment display, a channel's information, number entry, the 4-second hide
// and commit), the window the labels are drawn in (OsdOverlay, kept over the video window's
// display area) and the 4-second timer (OsdHideTimer), and answers what the controller asks of
// the player (OsdHost) from the channel list, the windows' state, the settings panel, the
// playback and the guide. The main and housekeeping timers set the indicators (recording,
// background recording, mute, buffering) and refresh the shown channel through it.
//
// User-interface thread only (PlayerUi hands calls from worker threads over first). The pieces
// must outlive it; the overlay goes with it, before the video window.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/command_map.h"
#include "app/osd_controller.h"
#include "guide/guide_store.h"

namespace kvelo {

class ChannelList;
class OsdHideTimer;
class OsdOverlay;
class PlaybackController;
class VideoWindow;
struct PanelState;
struct PlaybackPanel;

class OnScreenDisplay : public QObject, private OsdHost {
  Q_OBJECT

 public:
  struct Pieces {
    VideoWindow* video;  // the labels float over its display area
    const ChannelList& channels;
    const PanelState& state;
    const PlaybackPanel& panel;
    const PlaybackController& playback;
    // The guide of a channel of the list (a null list: none).
    std::function<ChannelGuide(int index)> guideOf;
    // The command map's adjustment mode (the map lives with the commands, which are made
    // after the display).
    std::function<AdjustMode()> adjustMode;
    std::function<void(AdjustMode)> setAdjustMode;
    // Switches to a committed channel number (1 … last).
    std::function<void(int number)> switchToChannel;
  };

  explicit OnScreenDisplay(Pieces pieces, QObject* parent = nullptr);
  ~OnScreenDisplay() override;

  // UserInterface::ShowOsd: a message (kOsdMessage), the adjustment display (kOsdAdjustment),
  // the current channel's (kOsdCurrentChannel) or channel `what`'s information; timerMode
  // kOsdTimerRestart (hidden after 4 s), kOsdTimerStop (stays) or kOsdTimerKeep.
  void ShowOsd(int what, std::string_view text, int timerMode);
  void ShowMessage(std::string_view text, int timerMode);
  // The display of this adjustment (it becomes the command map's mode), hidden after 4 s.
  void ShowAdjustment(AdjustMode mode);
  // The current channel's information, hidden after 4 s.
  void ShowChannelInfo();
  // Menu command 51: the current channel's information goes when it is shown, else it comes.
  void ToggleChannelInfo();
  // Escape: the box and the channel line go; a number being typed is dropped.
  void HideOsd();
  // The preprocessor's log line; empty hides it.
  void ShowDiagnosticLine(std::string_view text);

  bool Visible() const;
  bool BoxVisible() const;
  bool ShowsAdjustment() const;
  // The current channel's information is what the display shows.
  bool ShowsCurrentChannel() const;

  // Number entry on the channel line: the line's state, a typed number shown (the timer
  // restarts), and a number committed (the display goes, the channel is switched to).
  bool NumberVisible() const;
  std::string NumberText() const;
  void ShowNumber(const std::string& text);
  void CommitNumber(int number);

  // The main timer's part: while the pointer is over the box (and the cursor is not hidden)
  // the display stays, or the current channel's information comes; a shown current channel is
  // rewritten when refreshAllowed, so that its progress moves; the clock moves on.
  void MainTimerTick(bool cursorHidden, bool refreshAllowed);
  // The indicators.
  void SetRecording(bool visible, const std::string& text);
  void SetBackgroundRecording(bool visible);
  void SetMuted(bool muted);
  void SetBufferingVisible(bool visible);
  // Housekeeping tick: the buffering indicator moves on.
  void AdvanceBuffering();
  // The indicators' tooltips from the main menu's captions (without their keys) of the record
  // and the mute items: the recording label, which stops the recording, takes the record
  // item's part after "/".
  void SetToolTips(const QString& recordCaption, const QString& muteCaption);
  // The pointer is over the box (not over the recording label or the background mark).
  bool PointerOverBox() const;

  const OsdController& controller() const { return *controller_; }
  // The window the labels are drawn in (its clicks: recordingClicked, muteClicked,
  // backgroundMarkClicked).
  OsdOverlay& overlay() const { return *overlay_; }

 private:
  // --- OsdHost --------------------------------------------------------------------------
  int CurrentChannel() const override;
  int LastChannel() const override;
  std::string ChannelTitle(int index) const override;
  OsdPlayback Playback() const override;
  TProgNow CurrentProgramme(int index) const override;
  std::optional<UpcomingProgramme> NextProgramme(int index) const override;
  std::string ClockText() const override;
  int ClockOption() const override;
  AdjustMode CurrentAdjustMode() const override;
  void SetAdjustMode(AdjustMode mode) override;
  OsdSlider Slider(AdjustMode mode) const override;
  void CommitChannel(int number) override;

  Pieces pieces_;
  // Destroyed in reverse: the controller before its timer and its view.
  std::unique_ptr<OsdOverlay> overlay_;
  std::unique_ptr<OsdHideTimer> timer_;
  std::unique_ptr<OsdController> controller_;
};

}  // namespace kvelo
