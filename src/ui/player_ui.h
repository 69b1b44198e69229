#pragma once
// The composition root of the player's windows. PlayerUi owns what the main window object
// owns for the whole run (the ChannelList, the settings panel, the windows' state, the hot
// keys) and creates and connects the pieces that do the work, each in its own file:
//
//   WindowLayout        the main and video windows: docking, frame, full screen, tray, places
//   ChannelListModel    the channel list as the views read it (selector, channel menu, …)
//   PlayerMenus         the main menu (with its grouped channel menu) and the main window's menu
//   OnScreenDisplay     messages, adjustments, channel information, number entry and the
//                       indicators over the video (its own overlay window)
//   PlayerGuide         the guide store, its update and the 90-second programme refresh
//   ChannelPanel        the channel list panel and the guide list beside the video, the logos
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
#include "guide/guide_store.h"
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
class ChannelPanel;
class PlaylistLoader;
class CommandMap;
class OnScreenDisplay;
class PlaybackController;
class PlayerGuide;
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
  PlayerGuide& guide() const { return *guide_; }
  ChannelPanel& channelPanel() const { return *channelPanel_; }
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
  // What a load of the channel list starts beside the list (the loader's hooks): the guide
  // update when the list names a new guide address, the programme refresh, the logo loading
  // and the idle screen's logo; the guide takes the list's archive template. The loader must
  // outlive this object's use of it.
  void ConnectListLoader(PlaylistLoader& loader);
  // Translates the windows and menus with the translation file.
  void TranslateWindows(const std::string& file);
  // Loads the engine and the playback core. False (with the reason) when the engine is
  // missing or cannot start.
  bool CreateEngine(const std::string& extraArgs, std::string& error);
  // Places the windows as the state says and shows them, with the channel list panel as the
  // state's list options say; the sound takes the state's volume and mute.
  void RestoreLayout();
  // The list options of the state ("playlist", "playlist-side", "playlist-style",
  // "menu-style", "playlist-scroll", "playlist-scale") go to the list panel and the menu.
  void ApplyListOptions();
  // The close handler: the shutdown runs through this callback (set by the player role).
  void SetCloseHandler(std::function<void(CloseSource)> handler) {
    closeHandler_ = std::move(handler);
  }
  // What the settings window does when the settings panel changes (set with the window).
  void SetPanelChangedHandler(std::function<void()> handler) { panelChanged_ = std::move(handler); }
  void SetFormCreated(bool created) { formCreated_ = created; }
  bool FormCreated() const { return formCreated_; }
  // The guide the displays read: the profile's guide folder, or this one (tests, another
  // profile name) with the common shift in hours ("cmn-tvgshift").
  void UseGuideFolder(const std::string& folder, int commonShiftHours);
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
  void ConnectChannelPanel();
  bool OnUiThread() const;
  void RequestClose(CloseSource source);
  void InterfaceChanged(bool up);
  // The guide of channel `index` (no list without a guide folder).
  ChannelGuide GuideOf(int index) const;
  // The on-screen indicators' tooltips follow the menu captions (keys, translation).
  void UpdateOsdToolTips();

  // Owned for the run; declared first so that every piece below is destroyed before them.
  ChannelList channels_;
  PlaybackPanel panel_;
  PanelState state_;
  HotKeyTable hotKeys_;
  std::unique_ptr<ChannelListModel> channelModel_;  // read by the selector and the menus
  // A guide folder of its own for the displays (UseGuideFolder); without one they read the
  // PlayerGuide's store.
  std::unique_ptr<GuideStore> displayGuide_;
  int displayGuideShift_ = 0;  // its common shift in hours

  // The pieces, destroyed in reverse order: the monitor thread is joined first, then the
  // timers and input stop, the core joins its play threads before the engine goes, and the
  // windows go last.
  std::unique_ptr<WindowLayout> layout_;
  std::unique_ptr<PlayerMenus> menus_;
  std::unique_ptr<OnScreenDisplay> osd_;
  std::unique_ptr<PlayerGuide> guide_;          // its threads are joined first (destructor)
  std::unique_ptr<ChannelPanel> channelPanel_;  // before the windows it lies in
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
