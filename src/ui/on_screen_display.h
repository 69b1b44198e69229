#pragma once
// What the player shows over the video: short messages, the adjustment display (volume,
// brightness, contrast, zoom), the channel information, the number label of number entry and
// the preprocessor's diagnostic line, with their 4-second timers. Until the on-screen display
// window of its own is built these use the video window's status line and number label; that
// window will take this class's place behind the same operations.
//
// User-interface thread only (PlayerUi hands calls from worker threads over first). The
// windows, the list and the states must outlive it.
#include <QObject>
#include <QTimer>
#include <string>
#include <string_view>

#include "app/command_map.h"

namespace kvelo {

class ChannelList;
class VideoWindow;
struct PanelState;
struct PlaybackPanel;

class OnScreenDisplay : public QObject {
  Q_OBJECT

 public:
  OnScreenDisplay(VideoWindow* video, const ChannelList& channels, const PanelState& state,
                  const PlaybackPanel& panel, QObject* parent = nullptr);

  // A message; timerMode is kOsdTimerRestart (hidden after 4 s), kOsdTimerStop (stays) or
  // kOsdTimerKeep.
  void ShowMessage(std::string_view text, int timerMode);
  // The value of the adjustment mode ("Громкость: 10", "Яркость: 0", …), hidden after 4 s.
  void ShowAdjustment(AdjustMode mode);
  // "N. Name" of the current channel, or the File-or-stream text.
  void ShowChannelInfo();
  // The diagnostic line; empty hides it.
  void ShowDiagnosticLine(std::string_view text);

  bool Visible() const;
  bool ShowsAdjustment() const { return showsAdjustment_; }

  // The number label: shown with the text, committed by the caller or after 4 s (timedOut).
  bool NumberVisible() const;
  std::string NumberText() const;
  void ShowNumber(const std::string& text);
  void HideNumber();

 signals:
  // Four seconds passed since the last digit: the typed number is to be committed.
  void numberTimedOut();

 private:
  VideoWindow* video_;
  const ChannelList& channels_;
  const PanelState& state_;
  const PlaybackPanel& panel_;
  QTimer statusTimer_;
  QTimer numberTimer_;
  bool showsAdjustment_ = false;
};

}  // namespace kvelo
