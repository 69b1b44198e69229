#include "ui/settings_host.h"

#include <QAction>
#include <QApplication>

#include "app/menu_commands.h"
#include "app/settings_pages.h"
#include "app/settings_state.h"
#include "app/settings_store.h"
#include "app/user_interface.h"
#include "channels/channel.h"
#include "channels/playlist_loader.h"
#include "playback/player_core.h"
#include "playback/vlc_plugin.h"
#include "ui/channel_list_model.h"
#include "ui/channel_panel.h"
#include "ui/main_window.h"
#include "ui/playback_controller.h"
#include "ui/player_commands.h"
#include "ui/player_menus.h"
#include "ui/player_ui.h"
#include "ui/settings_window.h"
#include "ui/status_timer.h"
#include "ui/video_window.h"
#include "ui/window_layout.h"

namespace kvelo {
namespace {

// What the window reads from the player. The functions are called while the window lives,
// which the host guarantees (it owns the window and PlayerUi outlives the host).
SettingsWindowInputs MakeInputs(const SettingsHost::Parts& parts) {
  PlayerUi& ui = parts.ui;
  SettingsWindowInputs inputs;
  inputs.holders.windows = &ui.state();
  inputs.holders.playback = &ui.panel();
  inputs.holders.playlist = &parts.playlist;
  inputs.holders.state = &parts.settings;
  inputs.holders.store = &parts.store;
  inputs.channels = &ui.channels();
  inputs.audioDevices = [&ui] {
    PlayerCore* core = ui.playback().core();
    return core ? core->FillAudioDevices() : std::vector<std::string>{"Auto"};
  };
  inputs.foregroundRecording = [&ui] {
    PlayerCore* core = ui.playback().core();
    return core && core->State().foregroundRecording;
  };
  inputs.restart = parts.restart;
  inputs.focusMainWindow = [&ui] {
    if (ui.mainWindow()->isVisible()) ui.mainWindow()->setFocus();
  };
  inputs.fullScreen = [&ui] { return ui.layout().fullScreen(); };
  inputs.docked = [&ui] { return ui.layout().docked(); };
  inputs.referenceWindow = [&ui]() -> QWidget* {
    QWidget* main = ui.mainWindow();
    if (QApplication::activeWindow() == main || ui.layout().docked()) return main;
    return ui.videoWindow();
  };
  inputs.builtInColors = InterfaceColors("");
  // Not in the player yet, so the window takes its neutral answers: the guide store (whether
  // the current channel has programme data), the logo library (logo names and pictures) and
  // the remote-control server (never running). The interface addresses are the machine's own.
  return inputs;
}

}  // namespace

SettingsHost::SettingsHost(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)) {
  SettingsWindowInputs inputs = MakeInputs(parts_);
  inputs.previewReturn = [this] { ReturnFromPreview(); };
  window_ = std::make_unique<SettingsWindow>(std::move(inputs));
  // The channel list's command 13 previews a channel on the page "Канал".
  connect(&parts_.ui.channelPanel(), &ChannelPanel::channelSettingsRequested, this,
          &SettingsHost::ShowChannelSettings);
  ConnectSignals();
  ConnectAutoMatch();
}

SettingsHost::~SettingsHost() = default;

// ---- start-up ------------------------------------------------------------------------------

void SettingsHost::TranslateTexts(const std::string& file) { window_->TranslateTexts(file); }

void SettingsHost::EngineReady() {
  if (TVLCPlugin* engine = parts_.ui.playback().engine()) {
    window_->EngineReady(EngineGeneration(), engine->VersionText());
  } else {
    window_->EngineReady(0, "");
  }
}

void SettingsHost::ApplyCompactLayout() {
  window_->CompactSettingsLayout();
  for (int command : kCompactHiddenMainMenuItems) {
    if (QAction* item = parts_.ui.menuAction(command)) item->setVisible(false);
  }
  // The list menu's items (kCompactHiddenListMenuItems) are hidden by the list panel's menu
  // once it is part of the player.
}

void SettingsHost::LoadSettings() { window_->LoadSettings(); }

void SettingsHost::ApplyReportAddresses() {
  PlaylistOptions& options = parts_.playlist;
  // A channel list that named an address (its header) keeps it; otherwise the settings say.
  if (options.statisticsAddress.empty())
    options.statisticsAddress = parts_.store.Read("reportstat");
  if (options.logReportAddress.empty()) options.logReportAddress = parts_.store.Read("reportlog");
  window_->StatisticsOptOut(false);
}

// ---- commands ------------------------------------------------------------------------------

bool SettingsHost::RunMenuCommand(int command) {
  switch (command) {
    case kCmdSettings:
      window_->ShowSettings();
      return true;
    case kCmdAutoMatchGuides:
      window_->AutoMatchGuides();
      return true;
    default:
      return false;
  }
}

void SettingsHost::ShowChannelSettings(int selected) {
  ChannelList& channels = parts_.ui.channels();
  PlayerCore* core = parts_.ui.playback().core();
  if (core && selected != channels.CurrentIndex && !core->State().foregroundRecording &&
      selected >= 0 && selected <= channels.HighIndex) {
    core->State().playOnSwitch = false;
    if (channels.PreviewReturnIndex < 0) {
      channels.PreviewReturnIndex = channels.CurrentIndex;
      previewReturnAddress_ = core->State().currentMrl;
    }
    core->SwitchToChannel(selected, Sender::kNone);
  }
  window_->ShowSettings(static_cast<int>(SettingsPage::kChannel));
}

bool SettingsHost::HideIfVisible() {
  if (!window_->isVisible()) return false;
  window_->HideSettings();
  return true;
}

void SettingsHost::PanelChanged() { window_->RefreshControls(); }

void SettingsHost::ReturnFromPreview() {
  ChannelList& channels = parts_.ui.channels();
  PlayerCore* core = parts_.ui.playback().core();
  if (!core || channels.PreviewReturnIndex < 0 || core->State().playOnSwitch) return;
  // PlayOnSwitch is still clear: the switch back only makes the channel current again, and
  // what played during the preview goes on playing.
  if (channels.PreviewReturnIndex > 0) {
    core->SwitchToChannel(channels.PreviewReturnIndex, Sender::kNone);
  } else {
    core->SwitchToChannel(0, Sender::kMainWindow, previewReturnAddress_);
  }
  channels.PreviewReturnIndex = -1;
  previewReturnAddress_ = "?";
  core->State().playOnSwitch = true;
}

// ---- the window's signals ------------------------------------------------------------------

void SettingsHost::ConnectSignals() {
  SettingsWindow* window = window_.get();
  PlayerUi& ui = parts_.ui;
  // The core may be missing (no engine): option building then has nothing to do.
  auto withCore = [&ui](auto action) {
    return [&ui, action](auto... args) {
      if (PlayerCore* core = ui.playback().core()) action(*core, args...);
    };
  };
  connect(window, &SettingsWindow::applySettings, this,
          withCore([](PlayerCore& core, Sender sender) { core.ApplySettings(sender); }));
  connect(window, &SettingsWindow::applyGlobals, this,
          withCore([](PlayerCore& core, Sender sender) { core.ApplyGlobals(sender); }));
  connect(window, &SettingsWindow::applySettingsNow, this,
          withCore([](PlayerCore& core, Sender sender) { core.ApplySettingsNow(sender); }));
  connect(window, &SettingsWindow::commonSettingChanged, this,
          withCore([](PlayerCore& core, CommonSetting box) { core.CommonSettingChanged(box); }));
  connect(window, &SettingsWindow::reloadChannelList, this, [this](bool overwriteAll) {
    if (parts_.reloadList) parts_.reloadList(overwriteAll);
  });
  connect(window, &SettingsWindow::channelRowsChanged, this,
          [&ui] { ui.ChannelRowsChanged(ui.channels(), 0, ui.channels().HighIndex); });
  connect(window, &SettingsWindow::videoLayoutChanged, this,
          [&ui] { ui.layout().ApplyVideoLayout(); });
  connect(window, &SettingsWindow::mainTimerWorkRequested, this, [&ui] { ui.status().MainTick(); });
  connect(window, &SettingsWindow::colorsChanged, this, [&ui] { ui.layout().ApplyColors(); });
  connect(window, &SettingsWindow::dockToggleRequested, this, [&ui] { ui.layout().Dock(false); });
  // The scheduler's command (59) does nothing until the scheduler window is built.
  connect(window, &SettingsWindow::menuCommandRequested, this,
          [&ui](int command) { ui.RunMenuCommand(command); });
  connect(window, &SettingsWindow::osdMessageRequested, this, [&ui](const QString& text) {
    ui.ShowOsd(kOsdMessage, text.toStdString(), kOsdTimerRestart);
  });
  // Not connected until their features are in the player: guideUpdateRequested and
  // commonGuideShiftChanged (the guide update and store), menuProgrammeChanged (the channel
  // menu's programme rows and their refresh pass), refreshProviderEntries and
  // providerMenuRequested (the list menu's provider lists), accountMenuRequested (the
  // account sign-in) and updateRequested (the update check).
}

// The automatic guide matching: the window's worker asks the player for each step and waits,
// so each handler runs to its end before the next step.
void SettingsHost::ConnectAutoMatch() {
  SettingsWindow* window = window_.get();
  PlayerUi& ui = parts_.ui;
  auto enableCommand = [&ui](bool enabled) {
    if (QAction* item = ui.menuAction(kCmdAutoMatchGuides)) item->setEnabled(enabled);
  };
  connect(window, &SettingsWindow::autoMatchBegins, this, [&ui, enableCommand] {
    enableCommand(false);
    PlayerCore* core = ui.playback().core();
    if (!core) return;
    core->State().playOnSwitch = false;
    core->StopButton();
    core->StopButton();
  });
  connect(window, &SettingsWindow::autoMatchChannel, this, [this, &ui](int index) {
    if (PlayerCore* core = ui.playback().core()) {
      core->SwitchToChannel(index, Sender::kNone);
    } else {
      ui.SwitchToChannel(index, false);
    }
    window_->RefreshControls();
  });
  // The channel menu's refresh pass joins this end once the menu shows programmes.
  connect(window, &SettingsWindow::autoMatchEnds, this, [&ui, enableCommand](int index) {
    PlayerCore* core = ui.playback().core();
    if (core) core->State().playOnSwitch = true;
    enableCommand(true);
    if (core) core->SwitchToChannel(index, Sender::kNone, "", true);
  });
}

}  // namespace kvelo
