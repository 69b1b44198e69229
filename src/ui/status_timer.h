#pragma once
// The main timer (800 ms) and the housekeeping timer (100 ms) and their work per tick: the
// cursor, the tray icon, the indicators (play/pause and mute on the control panel; "REC",
// mute and buffering on the video), the on-screen display's refresh, the on-top rules, the
// playing time and position, a file played to its end, the menus' check marks, the actions of
// the first tick, the idle view, the inactivity stop and keep-awake. It also keeps the time of
// the last user activity.
//
// The pieces it looks at must outlive it. User-interface thread only.
#include <QObject>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>

namespace kvelo {

class OnScreenDisplay;
class PlaybackController;
class PlayerMenus;
class ScreenSaverInhibitor;
class TrayIcon;
class WindowLayout;
struct PanelState;

// The inactivity limit in seconds for the "inactivetime" text (hours, decimal point or comma):
// max(round(hours × 3600), 60); 0 when off.
int InactivityLimitSeconds(const std::string& hours);

class StatusTimer : public QObject {
  Q_OBJECT

 public:
  // What the ticks look at and change.
  struct Pieces {
    WindowLayout& layout;
    PlayerMenus& menus;
    PlaybackController& playback;
    OnScreenDisplay& osd;
    TrayIcon& tray;
    ScreenSaverInhibitor& screenSaver;
    const PanelState& state;
    // True while the cursor is hidden in full screen (the input side decides).
    std::function<bool()> cursorHidden;
    // True once the start-up is over (the first tick's actions wait for it).
    std::function<bool()> startUpDone;
  };

  explicit StatusTimer(Pieces pieces, QObject* parent = nullptr);

  // Starts the main timer; the housekeeping timer follows on the first tick.
  void Start();
  void Stop();
  // Actions of the first main-timer tick (set by the start-up).
  void SetFirstTickAction(std::function<void()> action) { firstTickAction_ = std::move(action); }

  void MainTick();
  void HousekeepingTick();

  // Remembers the time of user activity (keys, mouse, menu commands; the inactivity stop).
  void RecordActivity();

  // The text of the playing-time field ("0:00:00 / 0:00:00", position / duration).
  static QString TimeText(int positionSeconds, int durationSeconds);
  // The text of the "REC" label while recording: "REC " + elapsed "HH:mm:ss" + two blanks +
  // the file size in whole megabytes (rounded) + " Mb".
  static QString RecordingText(int elapsedSeconds, std::uint64_t fileBytes);

 private:
  void UpdateCursor();
  void UpdateIndicators();
  void UpdatePlayingTime();
  void InactivityCheck();

  Pieces pieces_;
  QTimer mainTimer_;
  QTimer housekeepingTimer_;
  std::function<void()> firstTickAction_;
  bool firstTick_ = true;
  int pulseCounter_ = 0;
  double lastActivity_ = 0;  // steady seconds
  QPoint lastGlobalCursor_;
};

}  // namespace kvelo
