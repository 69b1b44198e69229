#pragma once
// The player's playback: it owns the engine binding (TVLCPlugin) and the playback core
// (PlayerCore: switching, the player facade, recording) for the run, hands the engine the
// video area's native window, and offers what the commands, the main timer and the shutdown
// ask of playback (play, pause, stop, switch, seek, rate, mute and volume, picture values,
// aspect ratio, audio track, recording, snapshot, the "playing" and "picture shown" states).
//
// Ownership and threads: the core is destroyed before the engine (it joins its play threads);
// both live until DestroyEngine or the destructor. The list, the settings panel, the windows'
// state and the user interface must outlive it. User-interface thread only; the core's play
// threads reach the user interface through UserInterface::Post.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/command_map.h"

namespace kvelo {

class ChannelList;
class PlayerCore;
class TVLCPlugin;
class UserInterface;
struct PanelState;
struct PlaybackPanel;

class PlaybackController : public QObject {
  Q_OBJECT

 public:
  PlaybackController(ChannelList& channels, PlaybackPanel& panel, PanelState& state,
                     UserInterface& ui, QObject* parent = nullptr);
  ~PlaybackController() override;

  // Makes the engine binding and the core. False (with the reason) when the engine is missing
  // or cannot start.
  bool CreateEngine(const std::string& extraArgs, std::string& error);
  // Frees the core and the engine (late in the shutdown).
  void DestroyEngine();
  // Null while no engine is loaded.
  TVLCPlugin* engine() const { return engine_.get(); }
  PlayerCore* core() const { return core_.get(); }

  // The video area's native window; a new one is handed to the engine, and what plays is
  // restarted so that it draws there.
  void SetVideoSurface(unsigned long windowId);

  // --- states ---------------------------------------------------------------------------
  // Something plays (or a start was asked for within the last 3 seconds and not reported).
  bool Playing() const;
  // The engine draws a picture of the current start.
  bool PictureShown() const;
  // Logs "first picture after N sec" (N counted from startSeconds of a steady clock) once the
  // first picture is drawn; gives up after 30 seconds.
  void WatchFirstPicture(double startSeconds);

  // --- starting and stopping ------------------------------------------------------------
  // Makes channel `index` current through the core (without an engine it only becomes
  // current); playOnSwitch false loads its settings without restarting playback.
  void SwitchToChannel(int index, bool playOnSwitch);
  // Plays an address (file or URL) as the File-or-stream entry.
  void PlayAddress(const std::string& mrl);
  // Plays a programme of channel `index` from the provider's archive: playText is the archive
  // address, a tab and the name shown for it (ArchivePlaybackText).
  void PlayArchive(int index, const std::string& playText);
  // An archive programme plays on the current channel.
  bool ArchivePlaying() const;
  void StopPlayback();
  // Menu command 32: pause while playing, resume while paused, else play again.
  void PlayPause();
  // The stop button (menu command 33).
  void StopButton();
  // Plays the last address again (resumes when paused).
  void PlayLastAgain();
  void Pause();
  // A file that played to its end is stopped (main timer).
  void StopWhenEnded();

  // --- sound and picture ----------------------------------------------------------------
  // Hands the state's volume and mute to the panel and the engine (a changed volume unmutes,
  // as a move of the volume slider does).
  void ApplyVolume();
  // The volume and mute the start-up restored into the state: the panel and the engine take
  // both as they are (muted stays muted).
  void RestoreVolume();
  void ToggleMute();
  // Moves the position by the fraction (±0.005), within 0…1.
  void SeekBy(double delta);
  // The new rate, or nullopt without an engine.
  std::optional<double> ChangeRate(double delta);
  // Brightness or contrast by step hundredths of their range, applied to the channel.
  void AdjustPicture(AdjustMode mode, int step);
  // The next aspect ratio of the panel's list (wrapping), applied; its name.
  std::string CycleAspectRatio();
  // The next audio track (wrapping to 1), applied; nullopt without tracks.
  std::optional<int> NextAudioTrack();
  void ToggleRecording();
  // A snapshot of the picture; the file, or empty.
  std::string TakeSnapshot();

 private:
  ChannelList& channels_;
  PlaybackPanel& panel_;
  PanelState& state_;
  UserInterface& ui_;
  std::unique_ptr<TVLCPlugin> engine_;
  std::unique_ptr<PlayerCore> core_;  // destroyed before engine_ (it waits for play threads)
  QTimer postStartTimer_;
  QTimer firstPictureTimer_;
  unsigned long videoWinId_ = 0;  // the window handed to the engine; 0 before the first
  std::uint64_t voutCountAtPlay_ = 0;
  double playRequestedAt_ = 0;  // steady seconds of the last start asked for; 0 after a stop
};

}  // namespace kvelo
