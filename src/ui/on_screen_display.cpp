#include "ui/on_screen_display.h"

#include <QLabel>
#include <cmath>

#include "app/message_table.h"
#include "app/panel_state.h"
#include "app/user_interface.h"
#include "channels/channel.h"
#include "playback/playback_panel.h"
#include "ui/player_ui_detail.h"
#include "ui/video_window.h"

namespace kvelo {
using namespace player_ui_detail;

OnScreenDisplay::OnScreenDisplay(VideoWindow* video, const ChannelList& channels,
                                 const PanelState& state, const PlaybackPanel& panel,
                                 QObject* parent)
    : QObject(parent), video_(video), channels_(channels), state_(state), panel_(panel) {
  statusTimer_.setSingleShot(true);
  statusTimer_.setInterval(kOsdMs);
  connect(&statusTimer_, &QTimer::timeout, this, [this] {
    video_->hideStatus();
    showsAdjustment_ = false;
  });
  numberTimer_.setSingleShot(true);
  numberTimer_.setInterval(kOsdMs);
  connect(&numberTimer_, &QTimer::timeout, this, [this] {
    emit numberTimedOut();
    video_->numberLabel()->hide();
  });
}

void OnScreenDisplay::ShowMessage(std::string_view text, int timerMode) {
  showsAdjustment_ = false;
  video_->showStatus(Q(text));
  if (timerMode == kOsdTimerRestart) statusTimer_.start();
  if (timerMode == kOsdTimerStop) statusTimer_.stop();
}

void OnScreenDisplay::ShowAdjustment(AdjustMode mode) {
  std::string text;
  switch (mode) {
    case AdjustMode::kVolume:
      text = MessageText(5) + ": " + std::to_string(state_.volume);
      break;
    case AdjustMode::kBrightness:
    case AdjustMode::kContrast: {
      // As the picture sliders show it: 0 at the neutral value.
      const int value = mode == AdjustMode::kBrightness ? panel_.brightness : panel_.contrast;
      text = std::string(mode == AdjustMode::kBrightness ? "Яркость" : "Контраст") + ": " +
             std::to_string(static_cast<int>(std::nearbyint(value * 100.0 / kPictureMaximum)) - 50);
      break;
    }
    case AdjustMode::kZoom:
      text = MessageText(20) + ": " + std::to_string(state_.zoom) + "%";
      break;
  }
  ShowMessage(text, kOsdTimerRestart);
  showsAdjustment_ = true;
}

void OnScreenDisplay::ShowChannelInfo() {
  const int index = channels_.CurrentIndex;
  const Channel* channel = channels_.Find(index);
  const std::string text =
      channel && index >= 1 ? std::to_string(index) + ". " + channel->Name : MessageText(18);
  ShowMessage(text, kOsdTimerRestart);
}

void OnScreenDisplay::ShowDiagnosticLine(std::string_view text) {
  if (text.empty()) {
    video_->hideStatus();
  } else {
    video_->showStatus(Q(text));
  }
}

bool OnScreenDisplay::Visible() const { return video_->statusVisible(); }

bool OnScreenDisplay::NumberVisible() const { return video_->numberLabel()->isVisibleTo(video_); }

std::string OnScreenDisplay::NumberText() const {
  return video_->numberLabel()->text().toStdString();
}

void OnScreenDisplay::ShowNumber(const std::string& text) {
  QLabel* label = video_->numberLabel();
  label->setText(Q(text));
  label->show();
  label->raise();
  numberTimer_.start();
}

void OnScreenDisplay::HideNumber() {
  numberTimer_.stop();
  video_->numberLabel()->hide();
}

}  // namespace kvelo
