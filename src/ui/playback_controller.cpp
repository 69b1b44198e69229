/*
 * Runs playback on one engine binding and the core built on top of it. CreateEngine makes both.
 * From then on, starts, stops, sound and picture settings go through the core, while position,
 * rate and audio track go straight to the engine. A start records the engine's video-output count
 * and the time of the request, and PictureShown and Playing compare the engine's reports with
 * these. Without an engine most calls do nothing, but volume, mute, picture and aspect changes
 * still reach the panel, and a switch still changes the current channel.
 */
#include "ui/playback_controller.h"

#include <algorithm>

#include "app/app_log.h"
#include "app/panel_state.h"
#include "app/profile.h"
#include "app/user_interface.h"
#include "channels/channel.h"
#include "playback/playback_panel.h"
#include "playback/player_core.h"
#include "playback/vlc_plugin.h"
#include "ui/player_ui_detail.h"

namespace kvelo {
using namespace player_ui_detail;

PlaybackController::PlaybackController(ChannelList& channels, PlaybackPanel& panel,
                                       PanelState& state, UserInterface& ui, QObject* parent)
    : QObject(parent), channels_(channels), panel_(panel), state_(state), ui_(ui) {}

// DestroyEngine may already have run during the shutdown; a second run finds a stopped timer and
// null pointers and does nothing.
PlaybackController::~PlaybackController() { DestroyEngine(); }

bool PlaybackController::CreateEngine(const std::string& extraArgs, std::string& error) {
  if (!LoadEngine()) {
    error = EngineLoadError();
    return false;
  }
  // The video area gets its native window when the layout is restored (SetVideoSurface): made
  // now, before the video window is docked, it would belong to the wrong window.
  videoWinId_ = 0;
  engine_ = std::make_unique<TVLCPlugin>(0, extraArgs, std::string());
  // The binding object exists even when the engine could not start, so the reason is read from it
  // before reset frees it.
  if (!engine_->Usable()) {
    error = engine_->CreateError();
    engine_.reset();
    return false;
  }
  PlayerEnvironment environment;
  environment.ui = &ui_;
  environment.tempFolder = TempFolder(false, ".tmp").path;
  // The core receives the engine by reference, so engine_ has to exist first and outlive it.
  core_ = std::make_unique<PlayerCore>(channels_, panel_, *engine_, nullptr, environment);
  // The 3-second check after a channel start re-applies the picture settings.
  postStartTimer_.setInterval(3000);
  // The timer repeats, and the core's flag decides at each tick whether the check runs: a flag set
  // one second after a tick is acted on two seconds later.
  connect(&postStartTimer_, &QTimer::timeout, this, [this] {
    if (core_ && core_->State().postStartCheckEnabled) core_->PostStartCheck();
  });
  postStartTimer_.start();
  ApplyVolume();
  return true;
}

// The timer stops before the core goes. A first-picture watch may tick on: PictureShown then
// answers false and the 30-second limit ends it.
void PlaybackController::DestroyEngine() {
  postStartTimer_.stop();
  core_.reset();
  engine_.reset();
}

// CreateEngine sets the remembered window back to 0, so even an unchanged window has to be handed
// over again after it.
void PlaybackController::SetVideoSurface(unsigned long windowId) {
  if (windowId == videoWinId_) return;
  // Read before the id is overwritten: going from 0 to 77 only sets the option, while going from
  // 77 to 90 during playback also restarts the channel.
  const bool hadWindow = videoWinId_ != 0;
  videoWinId_ = windowId;
  if (!engine_) return;
  engine_->SetOption("drawable", std::to_string(windowId));
  // The engine draws into the new window from its next start on: restart what plays.
  if (hadWindow && Playing() && core_) SwitchToChannel(channels_.CurrentIndex, true);
}

// ---- states --------------------------------------------------------------------------------

bool PlaybackController::Playing() const {
  if (!engine_) return false;
  // With a start asked for at 100.0, a stopped engine still counts as playing at 102.9 but no
  // longer at 103.0. An ended one does not count at all.
  const int state = engine_->GetState();
  if (state == kStateOpening || state == kStateBuffering || state == kStatePlaying ||
      state == kStatePaused) {
    return true;
  }
  // The engine reports the new state a moment after a start: a start asked for just now and
  // not yet reported counts as playing.
  return (state == kStateNothing || state == kStateStopped) && playRequestedAt_ > 0 &&
         NowSeconds() - playRequestedAt_ < 3.0;
}

// The count is compared with its value at the start, not with zero, so the previous channel's
// picture does not count: 4 at the start needs 5 now.
bool PlaybackController::PictureShown() const {
  if (!engine_) return false;
  const int state = engine_->GetState();
  if (state != kStatePlaying && state != kStatePaused && state != kStateBuffering) return false;
  return engine_->EventCount(EngineEvent::kVideoOutput) > voutCountAtPlay_;
}

void PlaybackController::WatchFirstPicture(double startSeconds) {
  firstPictureTimer_.setInterval(10);
  // Drops the previous watch's handler, which would otherwise run beside the new one with its old
  // start time and log a second line.
  firstPictureTimer_.disconnect();
  connect(&firstPictureTimer_, &QTimer::timeout, this, [this, startSeconds] {
    const double elapsed = NowSeconds() - startSeconds;
    if (PictureShown()) {
      char text[64];
      std::snprintf(text, sizeof text, "first picture after %.3f sec", elapsed);
      AppLog::Write(text);
      firstPictureTimer_.stop();
    } else if (elapsed > 30) {
      firstPictureTimer_.stop();
    }
  });
  firstPictureTimer_.start();
}

// ---- starting and stopping -----------------------------------------------------------------

void PlaybackController::SwitchToChannel(int index, bool playOnSwitch) {
  if (!channels_.Find(index)) return;
  AppLog::Write("switch to channel " + std::to_string(index));
  if (!core_) {
    // Without an engine the channel only becomes current.
    if (index != channels_.CurrentIndex) channels_.PreviousIndex = channels_.CurrentIndex;
    // PreviousIndex was saved just before this, and only for a different channel: choosing 8 twice
    // from 5 leaves 5 as the way back.
    channels_.CurrentIndex = index;
    ui_.CurrentChannelChanged(index);
    return;
  }
  // Taken before the core starts anything, so that an output opened during the switch already
  // counts as new.
  voutCountAtPlay_ = engine_->EventCount(EngineEvent::kVideoOutput);
  if (playOnSwitch) playRequestedAt_ = NowSeconds();
  core_->State().playOnSwitch = playOnSwitch;
  core_->SwitchToChannel(index, Sender::kMainWindow);
  // The flag lives in the core's state and not in the call, so it returns to true here; otherwise
  // a settings-only switch would affect later ones.
  core_->State().playOnSwitch = true;
}

void PlaybackController::PlayArchive(int index, const std::string& playText) {
  // Index 0 is refused because it is the entry PlayAddress fills, not a channel with an archive.
  if (!core_ || index < 1 || !channels_.Find(index) || playText.empty()) return;
  AppLog::Write("play archive of channel " + std::to_string(index));
  voutCountAtPlay_ = engine_->EventCount(EngineEvent::kVideoOutput);
  playRequestedAt_ = NowSeconds();
  // The guide's switch: the core plays the text in place of the channel's address.
  core_->SwitchToChannel(index, Sender::kGuideWindow, playText);
}

bool PlaybackController::ArchivePlaying() const {
  return core_ && channels_.CurrentIndex >= 1 && core_->State().mrlHasExtra;
}

void PlaybackController::PlayAddress(const std::string& mrl) {
  if (!core_ || mrl.empty() || mrl == "?") return;
  channels_[0].Mrl = mrl;
  voutCountAtPlay_ = engine_->EventCount(EngineEvent::kVideoOutput);
  playRequestedAt_ = NowSeconds();
  core_->OpenFile(mrl);
}

void PlaybackController::StopPlayback() {
  // Without this, Playing would go on answering true for up to 3 seconds after a start that was
  // stopped at once.
  playRequestedAt_ = 0;
  if (core_) core_->PlayerStop();
}

void PlaybackController::PlayPause() {
  if (!core_) return;
  // A start still being reported counts as playing, so a quick second press goes to the pause
  // button and does not start again. The engine needs no null test, as the core exists only
  // together with it.
  if (Playing() && engine_->GetState() != kStatePaused) {
    core_->PauseButton();
  } else if (engine_->GetState() == kStatePaused) {
    core_->PlayerPause();
  } else {
    PlayLastAgain();
  }
}

void PlaybackController::StopButton() {
  playRequestedAt_ = 0;
  if (core_) core_->StopButton();
}

void PlaybackController::PlayLastAgain() {
  if (!core_) return;
  if (engine_->GetState() == kStatePaused) {
    core_->PlayerPause();
    return;
  }
  playRequestedAt_ = NowSeconds();
  voutCountAtPlay_ = engine_->EventCount(EngineEvent::kVideoOutput);
  core_->PlayButton();
}

void PlaybackController::Pause() {
  if (core_ && engine_->GetState() == kStatePlaying) core_->PauseButton();
}

void PlaybackController::StopWhenEnded() {
  if (core_ && EngineGeneration() > 10 && engine_->GetState() == kStateEnded) {
    playRequestedAt_ = 0;
    core_->PlayerStop();
  }
}

// ---- sound and picture ---------------------------------------------------------------------

void PlaybackController::ApplyVolume() {
  // The core is told only which control moved, so the panel must hold both values before
  // ApplyGlobals runs.
  panel_.volume = state_.volume;
  panel_.muted = state_.muted;
  if (core_) core_->ApplyGlobals(Sender::kVolumeSlider);
}

void PlaybackController::RestoreVolume() {
  panel_.volume = state_.volume;
  panel_.muted = state_.muted;
  if (!core_) return;
  core_->PlayerSetVolume(state_.volume);
  // Sent after the volume, so that setting the volume cannot undo the mute.
  if (state_.muted) core_->PlayerToggleMute(1);
}

void PlaybackController::ToggleMute() {
  state_.muted = !state_.muted;
  panel_.muted = state_.muted;
  // The wanted state is passed, not a bare toggle, which keeps the engine in step with the state.
  if (core_) core_->PlayerToggleMute(state_.muted ? 1 : 0);
}

void PlaybackController::SeekBy(double delta) {
  if (!engine_) return;
  // The sum is clamped: 0.998 + 0.005 gives 1.0.
  engine_->SetPosition(std::clamp(engine_->GetPosition() + delta, 0.0, 1.0));
}

std::optional<double> PlaybackController::ChangeRate(double delta) {
  if (!engine_) return std::nullopt;
  return engine_->ChangeRate(delta);
}

void PlaybackController::AdjustPicture(AdjustMode mode, int step) {
  // The picture value moves by a hundredth of its range and is applied to the channel.
  int& value = mode == AdjustMode::kBrightness ? panel_.brightness : panel_.contrast;
  // Multiplying before dividing matters in integers, since step / 100 alone would be 0 for small
  // steps.
  value = std::clamp(value + step * kPictureMaximum / 100, 0, kPictureMaximum);
  if (core_) core_->ApplySettings(Sender::kNone);
}

std::string PlaybackController::CycleAspectRatio() {
  // The panel's aspect list moves to its next entry, wrapping.
  size_t next = 0;
  // An aspect that is not in the list leaves next at 0, so the cycle begins with the first entry.
  // Of four entries, index 2 leads to 3 and index 3 to 0.
  for (size_t i = 0; i < kAspectRatios.size(); ++i) {
    if (kAspectRatios[i] == panel_.aspect) next = (i + 1) % kAspectRatios.size();
  }
  panel_.aspect = std::string(kAspectRatios[next]);
  if (core_) core_->ApplySettings(Sender::kAspectControl);
  return panel_.aspect;
}

std::optional<int> PlaybackController::NextAudioTrack() {
  if (!engine_ || engine_->AudioTrackCount() <= 0) return std::nullopt;
  int next = engine_->GetAudioTrack() + 1;
  // Tracks count from 1: with three of them, 2 leads to 3, and 3 gives 4, which wraps to 1.
  if (next > engine_->AudioTrackCount()) next = 1;
  engine_->SetAudioTrack(next);
  return next;
}

void PlaybackController::ToggleRecording() {
  if (core_) core_->ToggleRecording(Sender::kMainWindow);
}

std::string PlaybackController::TakeSnapshot() { return core_ ? core_->TakeSnapshot() : ""; }

}  // namespace kvelo
