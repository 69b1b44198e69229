#pragma once
// The composition root of the player's windows. PlayerUi owns what the main window object
// owns for the whole run (the ChannelList, the settings panel, the windows' state, the hot
// keys) and creates and connects the pieces that do the work, each in its own file:
//
//   WindowLayout        the main and video windows: docking, frame, full screen, tray, places
//   ChannelListModel    the channel list as the views read it (selector, channel menu, …)
//   PlayerMenus         the main menu (with ChannelMenuView) and the main window's menu
//   OnScreenDisplay     messages, adjustments, channel information, number entry
//   PlaybackController  the engine binding and the playback core
//   PlayerCommands      the numbered commands, the command map and its target
//   StatusTimer         the 800 ms main timer and the 100 ms housekeeping timer
//   WindowInput         keys, mouse, wheel and drops on the windows
//   TrayIcon, ScreenSaverInhibitor, InterfaceMonitor   desktop and system services
//
// It implements what the core asks of the user interface (UserInterface) as a thin adapter
// over those pieces. Every member runs on the user-interface thread, except Post,
// PostAndWait, ShowOsd and ShowDiagnosticLine, which may be called from any thread.
#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "app/hot_keys.h"
#include "app/panel_state.h"
#include "app/user_interface.h"
#include "channels/channel.h"
#include "playback/playback_panel.h"
#include "ui/interface_monitor.h"
#include "ui/main_window.h"
#include "ui/player_commands.h"
#include "ui/screen_saver_inhibitor.h"
#include "ui/video_window.h"

class QAction;
class QMenu;

namespace kvelo {

class ChannelListModel;
class CommandMap;
class OnScreenDisplay;
class PlaybackController;
class PlayerMenus;
class StatusTimer;
class TrayIcon;
class WindowInput;
class WindowLayout;

class PlayerUi : public QObject, public UserInterface {
  Q_OBJECT

 public:
  PlayerUi();
  ~PlayerUi() override;

  // --- what the root owns ---------------------------------------------------------------
  ChannelList& channels() { return channels_; }
  PlaybackPanel& panel() { return panel_; }
  PanelState& state() { return state_; }
  HotKeyTable& hotKeys() { return hotKeys_; }
  // The channel list as the views read it (selector, channel menu, list panel, remote).
  ChannelListModel* channelModel() const { return channelModel_.get(); }

  // --- the pieces -----------------------------------------------------------------------
  WindowLayout& layout() const { return *layout_; }
  PlayerMenus& menus() const { return *menus_; }
  OnScreenDisplay& osd() const { return *osd_; }
  PlaybackController& playback() const { return *playback_; }
  PlayerCommands& commands() const { return *commands_; }
  CommandMap& commandMap() const;
  StatusTimer& status() const { return *status_; }
  WindowInput& input() const { return *input_; }
  MainWindow* mainWindow() const;
  VideoWindow* videoWindow() const;
  QMenu* mainMenu() const;
  QMenu* panelMenu() const;
  // The action of main-menu command n (0 … 67 and the channel entries); null when absent.
  QAction* menuAction(int command) const;

  // --- start-up and shutdown pieces (called in order by the player role) ----------------
  // Replaces the hot keys and puts the key names into the menu captions.
  void ApplyHotKeys(const HotKeyTable& table);
  // Translates the windows and menus with the translation file.
  void TranslateWindows(const std::string& file);
  // Loads the engine and the playback core. False (with the reason) when the engine is
  // missing or cannot start.
  bool CreateEngine(const std::string& extraArgs, std::string& error);
  // Places the windows as the state says and shows them; the sound takes the state's volume
  // and mute.
  void RestoreLayout();
  // The close handler: the shutdown runs through this callback (set by the player role).
  void SetCloseHandler(std::function<void(CloseSource)> handler) {
    closeHandler_ = std::move(handler);
  }
  // What the settings window does when the settings panel changes (set with the window).
  void SetPanelChangedHandler(std::function<void()> handler) { panelChanged_ = std::move(handler); }
  void SetFormCreated(bool created) { formCreated_ = created; }
  bool FormCreated() const { return formCreated_; }
  // Actions of the first main-timer tick (set by the start-up).
  void SetFirstTickAction(std::function<void()> action);
  void StartTimers();
  void StopTimers();
  // Hides every window and the tray icon.
  void HideAll();
  // The network-interface monitor ("iffmon" = 1) watches the interface of "miff" (the part
  // before ":"): playback stops while it is down and the channel restarts when it is back.
  void StartInterfaceMonitor(const std::string& miff);
  void StopInterfaceMonitor();

  // --- UserInterface --------------------------------------------------------------------
  MessageAnswer ShowMessage(std::string_view text, MessageIcon icon,
                            MessageButtons buttons) override;
  void ShowOsd(int what, std::string_view text, int timerMode) override;
  void ChannelListChanged(const ChannelList& list) override;
  void ChannelRowsChanged(const ChannelList& list, int first, int last) override;
  void SetReloadCommandEnabled(bool enabled) override;
  void SwitchToChannel(int index, bool playOnSwitch) override;
  void CurrentChannelChanged(int index) override;
  void PanelChanged() override;
  void RecomputeVideoLayout() override;
  VideoGeometry CurrentVideoGeometry() override;
  void BringPlayerForward() override;
  void ShowDiagnosticLine(std::string_view text) override;
  void RunMenuCommand(int command) override;
  void Post(std::function<void()> work) override;
  void PostAndWait(std::function<void()> work) override;

 private:
  void Connect();
  bool OnUiThread() const;
  void RequestClose(CloseSource source);
  void InterfaceChanged(bool up);

  // Owned for the run; declared first so that every piece below is destroyed before them.
  ChannelList channels_;
  PlaybackPanel panel_;
  PanelState state_;
  HotKeyTable hotKeys_;
  std::unique_ptr<ChannelListModel> channelModel_;  // read by the selector and the menus

  // The pieces, destroyed in reverse order: the monitor thread is joined first, then the
  // timers and input stop, the core joins its play threads before the engine goes, and the
  // windows go last.
  std::unique_ptr<WindowLayout> layout_;
  std::unique_ptr<PlayerMenus> menus_;
  std::unique_ptr<OnScreenDisplay> osd_;
  std::unique_ptr<PlaybackController> playback_;
  std::unique_ptr<TrayIcon> tray_;
  ScreenSaverInhibitor screenSaver_;
  std::unique_ptr<StatusTimer> status_;
  std::unique_ptr<PlayerCommands> commands_;
  std::unique_ptr<WindowInput> input_;
  InterfaceMonitor interfaceMonitor_;

  std::function<void(CloseSource)> closeHandler_;
  std::function<void()> panelChanged_;
  bool formCreated_ = false;
};

}  // namespace kvelo
