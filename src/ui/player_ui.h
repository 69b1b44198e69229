#pragma once
// The player's windows and everything that drives them on the user-interface thread: the main
// window (control panel) and the video window, the main menu with its numbered commands, the
// hot keys, the command map, docking, full screen, the tray icon, the video layout, the main
// timer (800 ms) and the housekeeping timer (100 ms). PlayerUi owns the ChannelList and the
// engine binding for the whole run.
//
// PlayerUi implements what the core asks of the user interface (UserInterface) and what the
// command map needs to see and do (CommandMapTarget). Every member runs on the
// user-interface thread, except Post and PostAndWait, which are thread-safe.
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/command_map.h"
#include "app/hot_keys.h"
#include "app/panel_state.h"
#include "app/user_interface.h"
#include "channels/channel.h"
#include "playback/playback_panel.h"
#include "ui/main_window.h"
#include "ui/video_window.h"

namespace kvelo {

class ChannelListModel;
class ChannelMenuView;
class PlayerCore;
class TVLCPlugin;

// The window the close request came from (they share one close handler).
enum class CloseSource { kParent, kMain, kVideo, kSettings };

// The seven interface colours: built-in values, replaced by the non-empty fields of "colors".
std::vector<unsigned> InterfaceColors(const std::string& colorsSetting);
// The inactivity limit in seconds for the "inactivetime" text (hours, decimal point or comma):
// max(round(hours × 3600), 60); 0 when off.
int InactivityLimitSeconds(const std::string& hours);

class PlayerUi : public QObject, public CommandMapTarget, public UserInterface {
  Q_OBJECT

 public:
  PlayerUi();
  ~PlayerUi() override;

  MainWindow* mainWindow() const { return main_; }
  VideoWindow* videoWindow() const { return video_; }
  QMenu* mainMenu() const { return mainMenu_; }
  QMenu* panelMenu() const { return panelMenu_; }
  // The action of main-menu command n (0 … 67 and the channel entries); null when absent.
  QAction* menuAction(int command) const;
  ChannelList& channels() { return channels_; }
  // The channel list as the views read it (selector, channel menu, list panel, remote).
  ChannelListModel* channelModel() const { return channelModel_; }
  HotKeyTable& hotKeys() { return hotKeys_; }
  CommandMap& commandMap() { return *commandMap_; }
  PanelState& state() { return state_; }
  TVLCPlugin* engine() const { return engine_.get(); }
  // Channel switching and the player facade; null while no engine is loaded.
  PlayerCore* core() const { return core_.get(); }
  PlaybackPanel& panel() { return panel_; }

  // --- start-up pieces (called in order by the start-up sequence) ----------------------
  // Replaces the hot keys and puts the key names into the menu captions.
  void ApplyHotKeys(const HotKeyTable& table);
  // Translates the windows and menus with the translation file.
  void TranslateWindows(const std::string& file);
  // Makes the engine binding drawing into the video area. False (with the reason) when the
  // engine is missing or cannot start.
  bool CreateEngine(const std::string& extraArgs, std::string& error);
  // Places the windows as the state says (docked or undocked, sizes, positions) and shows them.
  void RestoreLayout();
  // Start-up placement: a docked main window without a stored position is centred; with
  // fixPosition, windows lying more than 20 pixels outside the screens come back (the undocked
  // main window right below the video window).
  void PlaceOnScreens(bool fixPosition, bool positionStored);
  // Starts the 800 ms main timer; the housekeeping timer follows on the first tick.
  void StartTimers();
  // Actions of the first main-timer tick (set by the start-up).
  void SetFirstTickAction(std::function<void()> action) { firstTickAction_ = std::move(action); }
  // The close handler: the shutdown runs through this callback (set by the player role).
  void SetCloseHandler(std::function<void(CloseSource)> handler) {
    closeHandler_ = std::move(handler);
  }
  void SetFormCreated(bool created) { formCreated_ = created; }
  bool FormCreated() const { return formCreated_; }
  // Stops the timers (first steps of the shutdown).
  void StopTimers();
  // Reads the current window layout back into the state (for the shutdown's settings).
  void CaptureLayout();
  // Hides every window and the tray icon.
  void HideAll();

  // --- window operations ---------------------------------------------------------------
  bool docked() const { return docked_; }
  // The "panel-border" value to keep: while docked whether the main window has its frame now,
  // while undocked the frame state remembered when it was undocked (or at start-up).
  bool PanelBorderToSave() const { return docked_ ? state_.panelBorder : frameBeforeDocking_; }
  bool fullScreen() const;
  // Toggles docking; fromMain: the main window asked (it comes to the front afterwards).
  void Dock(bool fromMain);
  void ToggleFullScreen();
  // Full screen on monitor index (−1: the next monitor).
  void FullScreenOnMonitor(int index);
  void ToTray();
  void RestoreFromTray();
  bool inTray() const { return inTray_; }
  // Applies the interface colours of the state to the control panel.
  void ApplyInterfaceColors() { ApplyColors(); }
  bool cursorHidden() const { return cursorHidden_; }
  // Recomputes the video area (zoom, fit to width) and the overlays.
  void ApplyVideoLayout();
  void SetVideoSize(int width, int height);
  // The "Restore" hand-over of a second instance.
  void RestoreRequested();

  // The network-interface monitor ("iffmon" = 1): a thread that watches the interface of
  // "miff" (the part before ":"), stops playback while it is down and restarts the channel
  // when it is back. Stopped by the destructor.
  void StartInterfaceMonitor(const std::string& miff);
  void StopInterfaceMonitor();

  // --- timers ---------------------------------------------------------------------------
  void MainTimerTick();
  void HousekeepingTick();

  // --- playback (through the playback core) --------------------------------------------
  // Plays an address (file or URL) as the File-or-stream entry.
  void PlayAddress(const std::string& mrl);
  void StopPlayback();
  // Frees the engine binding (late in the shutdown).
  void DestroyEngine();
  bool PictureShown() const;
  // Logs "first picture after N sec" (N counted from startSeconds of a steady clock) once the
  // first picture is drawn; gives up after 30 seconds.
  void WatchFirstPicture(double startSeconds);

  // --- CommandMapTarget -----------------------------------------------------------------
  void ExecuteMenuCommand(int command) override;
  void RecordActivity() override;
  bool GuideVisible() const override { return false; }
  bool ListVisible() const override { return false; }
  bool SurfingVisible() const override { return false; }
  bool FullScreen() const override { return fullScreen(); }
  bool Docked() const override { return docked_; }
  bool MainWindowVisible() const override;
  bool ListAtLeftEdge() const override { return false; }
  bool ChannelCurrent() const override { return channels_.CurrentIndex >= 1; }
  bool ArchivePlaying() const override { return false; }
  bool Playing() const override;
  int LastChannelNumber() const override { return std::max(0, channels_.HighIndex); }
  void GuideSelectEdge(bool) override {}
  void GuideMoveSelection(int) override {}
  void GuideActivateSelection() override {}
  void ListSelectEdge(bool) override {}
  void ListMoveSelection(int step) override;
  void ListToggleGroupOfSelection() override {}
  void ListActivateSelection() override {}
  void ShowList(bool) override {}
  void SeekBack() override;
  void SeekForward() override;
  void ChangeRate(double delta) override;
  void ToggleMute() override;
  void StopOrStopRecording() override;
  void PlayLastAgain() override;
  void Pause() override;
  void AdjustStep(AdjustMode mode, int step) override;
  void ChangeZoom(int delta, bool reset) override;
  void CycleAspectRatio() override;
  void CycleFitToWidth() override;
  void ResizeVideoWindow(int percent) override;
  bool OsdVisible() const override;
  bool OsdShowsAdjustment() const override { return osdShowsAdjustment_; }
  void ShowAdjustment(AdjustMode mode) override;
  void ShowChannelInfo() override;
  bool NumberLabelVisible() const override;
  std::string NumberLabelText() const override;
  void ShowNumberLabel(const std::string& text) override;
  void CommitNumber(int number) override;
  void SelectChannelFromSelector(int index) override;
  void StartAgentAndClose() override;
  int CurrentModifiers() const override;

  // --- UserInterface --------------------------------------------------------------------
  MessageAnswer ShowMessage(std::string_view text, MessageIcon icon,
                            MessageButtons buttons) override;
  void ShowOsd(int what, std::string_view text, int timerMode) override;
  void ChannelListChanged(const ChannelList& list) override;
  void ChannelRowsChanged(const ChannelList& list, int first, int last) override;
  void SetReloadCommandEnabled(bool enabled) override;
  void SwitchToChannel(int index, bool playOnSwitch) override;
  void CurrentChannelChanged(int index) override;
  void RecomputeVideoLayout() override { ApplyVideoLayout(); }
  VideoGeometry CurrentVideoGeometry() override;
  void BringPlayerForward() override;
  void ShowDiagnosticLine(std::string_view text) override;
  void RunMenuCommand(int command) override { ExecuteMenuCommand(command); }
  void Post(std::function<void()> work) override;
  void PostAndWait(std::function<void()> work) override;

  // The text of the playing-time field ("0:00:00 / 0:00:00", position / duration, or the
  // live pulse of bullets).
  static QString TimeText(int positionSeconds, int durationSeconds);
  // The text of the "REC" label while recording: "REC " + elapsed "HH:mm:ss" + two blanks +
  // the file size in whole megabytes (rounded) + " Mb".
  static QString RecordingText(int elapsedSeconds, std::uint64_t fileBytes);

 signals:
  // A command arrived from outside (second instance, agent): run on the UI thread.
  void commandReceived(int command);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildTray();
  void ConnectControls();
  void UpdateCaptionsWithKeys();
  void Undock();
  void DockInto(bool fromMain);
  // Gives the main window its frame (true) or takes it away, and keeps the state in step.
  void SetMainFrame(bool frame);
  void EnterFullScreen(int screenIndex);
  void LeaveFullScreen();
  void UpdateOnTop();
  void UpdateChecks();
  void UpdateIndicators();
  void ApplyColors();
  void InactivityCheck();
  void KeepScreenAwake(bool playing);
  // Edges of the undocked video window within 5 pixels of the point (for resizing).
  Qt::Edges ResizeEdges(const QPoint& pointInVideo) const;
  void ApplyVolume();
  void ReattachVideo();
  void ShowMainMenuAt(const QPoint& globalPos);
  void VideoMousePress(QMouseEvent* event, QWidget* source);
  void StartDrag(QWidget* window);

  MainWindow* main_ = nullptr;
  VideoWindow* video_ = nullptr;
  QMenu* mainMenu_ = nullptr;
  QMenu* channelMenu_ = nullptr;
  QMenu* panelMenu_ = nullptr;
  std::map<int, QAction*> actions_;
  ChannelListModel* channelModel_ = nullptr;    // owned (QObject child); every list view reads it
  ChannelMenuView* channelMenuView_ = nullptr;  // owned (QObject child)
  QSystemTrayIcon* tray_ = nullptr;
  QTimer mainTimer_;
  QTimer housekeepingTimer_;
  QTimer numberTimer_;
  QTimer statusTimer_;
  QTimer firstPictureTimer_;
  QTimer cursorTimer_;
  bool cursorHidden_ = false;
  QPoint lastMousePos_;
  QPoint lastGlobalCursor_;
  unsigned screenSaverCookie_ = 0;
  bool attached_ = true;   // the undocked main window follows the video window
  int attachOffset_ = 0;   // main left − video left while attached
  bool snapping_ = false;  // a snap move is under way (its own move event is ignored)
  void WindowMoved(QWidget* window);

  ChannelList channels_;
  HotKeyTable hotKeys_;
  std::unique_ptr<CommandMap> commandMap_;
  std::unique_ptr<TVLCPlugin> engine_;
  PlaybackPanel panel_;
  std::unique_ptr<PlayerCore> core_;  // destroyed before engine_ (it waits for play threads)
  QTimer postStartTimer_;
  PanelState state_;

  bool docked_ = false;
  bool dockedBeforeFullScreen_ = false;
  bool frameBeforeDocking_ = true;  // the main window's frame state when it was undocked
  bool inTray_ = false;
  bool formCreated_ = false;
  bool firstTick_ = true;
  bool osdShowsAdjustment_ = false;
  std::function<void()> firstTickAction_;
  std::function<void(CloseSource)> closeHandler_;
  QRect videoNormalGeometry_;
  QRect mainGeometryBeforeFullScreen_;
  unsigned long videoWinId_ = 0;
  std::uint64_t voutCountAtPlay_ = 0;
  int pulseCounter_ = 0;
  double lastActivity_ = 0;
  double playRequestedAt_ = 0;
  std::thread interfaceMonitor_;  // owned; joined by StopInterfaceMonitor
  std::atomic<bool> stopInterfaceMonitor_{
      false};  // steady seconds of the last PlayAddress; 0 after a stop
};

}  // namespace kvelo
