#pragma once
// Keep-awake while something plays: the session's screen saver is held off through the
// org.freedesktop.ScreenSaver service on the session bus (Inhibit while playing, UnInhibit when
// playback ends). Without a session bus or the service nothing happens. User-interface thread
// only.
namespace kvelo {

class ScreenSaverInhibitor {
 public:
  // Called by every main-timer tick; talks to the bus only when the state changes.
  void SetPlaying(bool playing);

 private:
  unsigned cookie_ = 0;  // the service's cookie while an inhibition is held
};

}  // namespace kvelo
