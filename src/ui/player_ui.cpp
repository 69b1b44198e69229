/*
 * Builds the player's windows and services, wires them to one another and adapts the core's
 * user-interface calls to them. The constructor creates the pieces in dependency order over shared
 * channel, panel and window state, then connects their signals; callbacks that reach a piece made
 * later read its pointer only when they run. User actions arrive as signals and go to the command
 * or playback piece, while core notifications go the other way, into the models, menus, titles and
 * on-screen display. Work from other threads enters through the event queue of this object.
 * Destruction first stops what can still call back, and only then do the members go.
 */
#include "ui/player_ui.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QTimer>

#include "app/menu_commands.h"
#include "app/message_table.h"
#include "app/profile.h"
#include "app/translation.h"
#include "channels/channel.h"
#include "channels/playlist_loader.h"
#include "guide/guide_lookup.h"
#include "ui/channel_list_menu.h"
#include "guide/guide_channel.h"
#include "ui/channel_list_model.h"
#include "ui/channel_panel.h"
#include "ui/grouped_channel_menu.h"
#include "ui/main_window.h"
#include "ui/message_box.h"
#include "ui/on_screen_display.h"
#include "ui/osd_overlay.h"
#include "ui/playback_controller.h"
#include "ui/player_guide.h"
#include "ui/player_menus.h"
#include "ui/player_ui_detail.h"
#include "ui/status_timer.h"
#include "ui/translate_window.h"
#include "ui/tray_icon.h"
#include "ui/window_input.h"
#include "ui/window_layout.h"

namespace kvelo {
using namespace player_ui_detail;

PlayerUi::PlayerUi() {
  channelModel_ = std::make_unique<ChannelListModel>(channels_);
  layout_ = std::make_unique<WindowLayout>(state_);
  // The callback reaches commands_, which is made only further down, so the menus must not run a
  // command before the constructor has finished. The same holds for the command-map callbacks
  // given to the display below.
  menus_ = std::make_unique<PlayerMenus>(layout_->mainWindow(), channelModel_.get(),
                                         [this](int command) { RunMenuCommand(command); });
  guide_ = std::make_unique<PlayerGuide>(channels_, *this, FilePathNoCreate(AppFile::kGuideFolder));
  channelPanel_ = std::make_unique<ChannelPanel>(layout_->videoWindow(), channelModel_.get(),
                                                 channels_, *this, *guide_);
  // Made before the display that reads it, destroyed before it (the members' order).
  playback_ = std::make_unique<PlaybackController>(channels_, panel_, state_, *this);
  osd_ = std::make_unique<OnScreenDisplay>(OnScreenDisplay::Pieces{
      layout_->videoWindow(), channels_, state_, panel_, *playback_,
      [this](int index) { return GuideOf(index); },
      [this] { return commands_->commandMap().CurrentAdjustMode(); },
      [this](AdjustMode mode) { commands_->commandMap().SetAdjustMode(mode); },
      [this](int number) { playback_->SwitchToChannel(number, true); }});
  tray_ = std::make_unique<TrayIcon>(
      layout_->mainWindow()->style()->standardIcon(QStyle::SP_MediaPlay), Q(AppTitle()));
  // input_ is made last, so the cursor query tests the pointer and reports the cursor as not
  // hidden until then. formCreated_ is captured through this and read at each call, so a later
  // SetFormCreated is seen.
  status_ = std::make_unique<StatusTimer>(StatusTimer::Pieces{
      *layout_, *menus_, *playback_, *osd_, *tray_, screenSaver_, state_,
      [this] { return input_ && input_->cursorHidden(); }, [this] { return formCreated_; }});
  commands_ = std::make_unique<PlayerCommands>(PlayerCommands::Pieces{
      *layout_, *menus_, *playback_, *osd_, *status_, *tray_, *channelPanel_, *guide_, channels_,
      state_, hotKeys_, [this](CloseSource source) { RequestClose(source); }});
  input_ = std::make_unique<WindowInput>(*layout_, commands_->commandMap(), *commands_);
  // Signals are connected only when every piece exists, because the handlers dereference them
  // without a check.
  Connect();
}

PlayerUi::~PlayerUi() {
  // The monitor is stopped first because its callback posts work to this object.
  StopInterfaceMonitor();
  // The guide's and the logo loaders' threads end before anything they report to goes.
  guide_->Stop();
  channelPanel_->StopLogoLoading();
  StopTimers();
}

void PlayerUi::Connect() {
  menus_->ShowHotKeys(hotKeys_);
  layout_->mainWindow()->channelSelector()->setModel(channelModel_.get());
  commands_->ConnectControlPanel();
  // The strip's menu shows the current checks when it opens.
  connect(menus_->panelMenu(), &QMenu::aboutToShow, this, [this] {
    commands_->RecordActivity();
    menus_->UpdateChecks(*layout_, state_);
  });
  connect(menus_.get(), &PlayerMenus::panelItemChosen, this,
          [this](PanelMenuItem item) { commands_->RunPanelMenuItem(static_cast<int>(item)); });
  connect(layout_.get(), &WindowLayout::videoSurfaceChanged, playback_.get(),
          &PlaybackController::SetVideoSurface);
  connect(layout_.get(), &WindowLayout::videoLayoutApplied, this, [this] {
    menus_->UpdateSizeChecks(layout_->videoWindow()->width(), layout_->videoWindow()->height());
  });
  // The display's indicators act as the buttons they stand for.
  OsdOverlay& overlay = osd_->overlay();
  // The click runs the numbered menu command, so the indicator and the menu entry share one path.
  connect(&overlay, &OsdOverlay::recordingClicked, this,
          [this] { commands_->ExecuteMenuCommand(kCmdRecord); });
  connect(&overlay, &OsdOverlay::muteClicked, this, [this] {
    commands_->RecordActivity();
    commands_->ToggleMute();
  });
  // The background mark opens the scheduler window (menu command 59), which is still to come;
  // until then a click on it does nothing.
  connect(&overlay, &OsdOverlay::backgroundMarkClicked, this, [] {});
  UpdateOsdToolTips();
  connect(tray_.get(), &TrayIcon::clicked, this, [this] { commands_->TrayClicked(); });
  connect(tray_.get(), &TrayIcon::menuRequested, this,
          [this](QPoint at) { commands_->TrayMenuRequested(at); });
  connect(tray_.get(), &TrayIcon::middleClicked, this, [this] { commands_->ToggleMute(); });
  ConnectChannelPanel();
}

void PlayerUi::ConnectChannelPanel() {
  ChannelPanel* panel = channelPanel_.get();
  // Showing or hiding the list runs a round trip: shownChanged stores the new state and asks for a
  // layout, the layout asks this callback how much width the panels take and on which side, and
  // videoLayoutApplied then places the panels against the resulting video size.
  layout_->SetSideSpace([panel](int clientWidth) {
    const SidePanels side = panel->Placement(clientWidth);
    return SideSpace{side.total(), side.onLeft, panel->ListShown()};
  });
  connect(layout_.get(), &WindowLayout::videoLayoutApplied, panel, [this, panel] {
    panel->Place(layout_->videoWindow()->width(), layout_->videoWindow()->height());
  });
  // The state is written before the layout is applied, so whatever reads listShown during the
  // layout finds the new value.
  connect(panel, &ChannelPanel::shownChanged, this, [this](bool listShown, bool guideShown) {
    state_.listShown = listShown;
    menus_->SetPanelChecks(listShown, guideShown);
    layout_->ApplyVideoLayout();
  });
  connect(panel, &ChannelPanel::playRequested, this,
          [this](int channel) { playback_->SwitchToChannel(channel, true); });
  connect(panel, &ChannelPanel::infoRequested, this,
          [this](int channel) { ShowOsd(channel, "", kOsdTimerRestart); });
  // After an archive start, a docked player is also brought forward, since the request came from
  // the panel beside the video.
  connect(panel, &ChannelPanel::archiveRequested, this,
          [this](int channel, const QString& playText) {
            playback_->PlayArchive(channel, playText.toStdString());
            if (layout_->docked()) layout_->BringForward();
          });
  // Nothing is raised in full screen or while the main window is hidden, as in the tray.
  connect(panel, &ChannelPanel::frontRequested, this, [this] {
    if (!layout_->fullScreen() && layout_->mainWindow()->isVisible())
      layout_->mainWindow()->raise();
  });
  // The guide update command is disabled for as long as an update runs, and enabled again when it
  // ends.
  connect(guide_.get(), &PlayerGuide::updateRunningChanged, this,
          [this](bool running) { menus_->SetGuideUpdateEnabled(!running); });
  // The list's headers read the captions of main-menu item 66 and list-menu item 16.
  panel->SetHeaderCaptions(menus_->action(kCmdChannelsMenu)->text(),
                           panel->listView()->listMenu()->action(kListFavouritesOnly)->text());
}

CommandMap& PlayerUi::commandMap() const { return commands_->commandMap(); }
MainWindow* PlayerUi::mainWindow() const { return layout_->mainWindow(); }
VideoWindow* PlayerUi::videoWindow() const { return layout_->videoWindow(); }
QMenu* PlayerUi::mainMenu() const { return menus_->mainMenu(); }
QMenu* PlayerUi::panelMenu() const { return menus_->panelMenu(); }
QAction* PlayerUi::menuAction(int command) const { return menus_->action(command); }

void PlayerUi::RequestClose(CloseSource source) {
  // Without a handler the close request is dropped, so the player role has to set one before the
  // user can close the window.
  if (closeHandler_) closeHandler_(source);
}

// ---- start-up and shutdown pieces ----------------------------------------------------------

void PlayerUi::ApplyHotKeys(const HotKeyTable& table) {
  hotKeys_ = table;
  // The captions are rewritten before the tooltips, which are read from them.
  menus_->ShowHotKeys(hotKeys_);
  UpdateOsdToolTips();
}

void PlayerUi::UpdateOsdToolTips() {
  auto caption = [this](int command) {
    QAction* action = menus_->action(command);
    // Only the text before the first tab is kept: a caption "Mute", tab, "M" gives the tooltip
    // "Mute". A command without an action gives an empty tooltip.
    return action ? action->text().section('\t', 0, 0) : QString();
  };
  osd_->SetToolTips(caption(kCmdRecord), caption(kCmdMute));
}

void PlayerUi::ConnectListLoader(PlaylistLoader& loader) {
  // The reference matters: the hooks are filled in the loader's own object, and a copy here would
  // leave the loader without them.
  PlaylistHooks& hooks = loader.Hooks();
  // The options are read when the hook runs, not when it is connected, so each load supplies its
  // own address. The address must be set before the update starts.
  hooks.startGuideUpdate = [this, &loader] {
    guide_->SetAddressList(loader.Options().guideAddress);
    guide_->StartUpdate();
  };
  hooks.startMenuProgrammeRefresh = [this] { guide_->StartRefresh(); };
  hooks.startLogoLoading = [this, &loader] {
    guide_->SetArchiveTemplate(loader.Options().archiveTemplate);
    channelPanel_->StartLogoLoading();
  };
  hooks.showScreenLogo = [this](const std::string& url) { channelPanel_->ShowScreenLogo(url); };
}

void PlayerUi::TranslateWindows(const std::string& file) {
  MainWindow* main = layout_->mainWindow();
  TranslateWindow(main, menus_->mainMenu(), file);
  TranslateWindow(layout_->videoWindow(), menus_->panelMenu(), file);
  TranslateWindow(main->channelSelector(), nullptr, file);
  TranslateWindow(main->menuButton(), nullptr, file);
  ChannelListView* list = channelPanel_->listView();
  TranslateWindow(list, list->listMenu()->menu(), file);
  // The list headers hold copies of two menu captions, so they are set again once both menus have
  // been translated. The tooltips below are refreshed for the same reason.
  channelPanel_->SetHeaderCaptions(menus_->action(kCmdChannelsMenu)->text(),
                                   list->listMenu()->action(kListFavouritesOnly)->text());
  // The text now shown serves as the source for the translation, so a second call starts from the
  // already translated placeholder.
  main->channelSelector()->setPlaceholderText(
      Q(TranslateText(main->channelSelector()->placeholderText().toStdString(), file)));
  UpdateOsdToolTips();
}

bool PlayerUi::CreateEngine(const std::string& extraArgs, std::string& error) {
  if (!playback_->CreateEngine(extraArgs, error)) return false;
  // The slider is set only after the engine has started; on failure it keeps its position and the
  // reason is left in error.
  layout_->mainWindow()->volumeSlider()->setPosition(state_.volume);
  return true;
}

void PlayerUi::ApplyListOptions() {
  ChannelPanelOptions options;
  options.scale = state_.listScale;
  // The state stores the plain variants, so both flags are inverted: listPlainRows false means
  // that the rows show the programme.
  options.programmeInList = !state_.listPlainRows;
  options.scrollBar = state_.listScrollBar;
  options.onLeft = state_.listOnLeft;
  channelPanel_->SetOptions(options);
  channelModel_->SetProgrammeInMenu(!state_.menuPlainCaptions);
  channelPanel_->ShowList(state_.listShown);
  // The checks are read back from the panel instead of the state, so they show what is really
  // visible.
  menus_->SetPanelChecks(channelPanel_->ListShown(), channelPanel_->GuideShown());
  layout_->ApplyVideoLayout();
}

void PlayerUi::RestoreLayout() {
  ApplyListOptions();
  layout_->RestoreLayout();
  // The sound follows the restored volume and mute, as the slider and the mute mark do.
  playback_->RestoreVolume();
  layout_->mainWindow()->muteMark()->setVisible(state_.muted);
  osd_->SetMuted(state_.muted);
}

void PlayerUi::UseGuideFolder(const std::string& folder, int commonShiftHours) {
  // Only GuideOf reads this store; the PlayerGuide keeps its own folder and goes on updating that
  // one.
  displayGuide_ = std::make_unique<GuideStore>(folder);
  // The names of the index: converted guides are found through it.
  displayGuide_->RebuildGuideNames(false);
  displayGuideShift_ = commonShiftHours;
}

ChannelGuide PlayerUi::GuideOf(int index) const {
  // The separate store takes precedence together with its own shift, so the shift of the
  // PlayerGuide's settings is not added to it. With neither source the result is an empty guide.
  if (displayGuide_)
    return displayGuide_->GuideForChannel(GuideChannelOf(channels_, index), displayGuideShift_);
  if (!guide_) return {};
  return guide_->store().GuideForChannel(GuideChannelOf(channels_, index),
                                         guide_->settings().commonShiftHours);
}

void PlayerUi::SetFirstTickAction(std::function<void()> action) {
  status_->SetFirstTickAction(std::move(action));
}

void PlayerUi::StartTimers() { status_->Start(); }

void PlayerUi::StopTimers() { status_->Stop(); }

void PlayerUi::HideAll() {
  layout_->HideWindows();
  tray_->SetShown(false);
}

void PlayerUi::StartInterfaceMonitor(const std::string& miff) {
  // For "eth0:5" the name is "eth0"; without a colon find returns npos and substr keeps the whole
  // text. The callback posts its work, so the change is handled on the user-interface thread.
  interfaceMonitor_.Start(miff.substr(0, miff.find(':')),
                          [this](bool up) { Post([this, up] { InterfaceChanged(up); }); });
}

void PlayerUi::StopInterfaceMonitor() { interfaceMonitor_.Stop(); }

void PlayerUi::InterfaceChanged(bool up) {
  if (!up) {
    // Passing this as the timer's context drops the pending call if the object is destroyed within
    // the 700 ms.
    QTimer::singleShot(700, this, [this] {
      commands_->ExecuteMenuCommand(kCmdStop);
      osd_->ShowMessage(MessageText(21) + "…", kOsdTimerStop);
    });
    return;
  }
  // Playback is stopped at once, and the restart follows 300 ms later from the event loop.
  playback_->StopPlayback();
  QTimer::singleShot(300, this, [this] {
    osd_->ShowChannelInfo();
    // Channels count from 1. Index 0, the File-or-stream entry, and a negative index have no
    // channel to switch to, so the last played item is started again.
    if (channels_.CurrentIndex >= 1) {
      playback_->SwitchToChannel(channels_.CurrentIndex, true);
    } else {
      playback_->PlayLastAgain();
    }
  });
}

// ---- UserInterface -------------------------------------------------------------------------

bool PlayerUi::OnUiThread() const { return QThread::currentThread() == thread(); }

MessageAnswer PlayerUi::ShowMessage(std::string_view text, MessageIcon icon,
                                    MessageButtons buttons) {
  return ShowMessageBox(layout_->mainWindow(), text, icon, buttons);
}

void PlayerUi::ShowOsd(int what, std::string_view text, int timerMode) {
  if (!OnUiThread()) {
    // The view may point into a buffer of the caller that is gone when the queued call runs, so
    // the text is copied first. The posted call then finds itself on the right thread and takes
    // the direct path.
    std::string copy(text);
    Post([this, what, copy, timerMode] { ShowOsd(what, copy, timerMode); });
    return;
  }
  osd_->ShowOsd(what, text, timerMode);
}

void PlayerUi::ChannelListChanged(const ChannelList&) {
  // The model is reset first, because the selector's index below refers to its new rows.
  channelModel_->ListChanged();
  // The selector shows the current channel again (a reset leaves it without a choice).
  QComboBox* selector = layout_->mainWindow()->channelSelector();
  // Blocked signals keep this correction from looking like a choice by the user.
  QSignalBlocker block(selector);
  selector->setCurrentIndex(channels_.CurrentIndex);
  guide_->ChannelsChanged();
  channelPanel_->FollowCurrent(channels_.CurrentIndex);
}

void PlayerUi::ChannelRowsChanged(const ChannelList&, int first, int last) {
  // Only the given rows are refreshed; the selection and the guide stay as they are, unlike after
  // a full list change.
  channelModel_->RowsChanged(first, last);
}

void PlayerUi::SetReloadCommandEnabled(bool enabled) { menus_->SetReloadEnabled(enabled); }

void PlayerUi::SwitchToChannel(int index, bool playOnSwitch) {
  playback_->SwitchToChannel(index, playOnSwitch);
}

void PlayerUi::CurrentChannelChanged(int index) {
  {
    QComboBox* selector = layout_->mainWindow()->channelSelector();
    // The inner block ends the blocking early, so the selector signals normally again before the
    // menus and the panel are updated.
    QSignalBlocker block(selector);
    selector->setCurrentIndex(index);
  }
  menus_->channelMenu().SetCurrent(index);
  channelPanel_->FollowCurrent(index);
  // The windows' titles name what plays: the channel, or the address of the File-or-stream
  // entry.
  const Channel* channel = channels_.Find(index);
  // The name stays empty when the index has no channel, or when the File-or-stream entry holds no
  // address or just "?".
  std::string name;
  if (channel && index >= 1) {
    name = channel->Title;
  } else if (channel && channel->Mrl != "?" && !channel->Mrl.empty()) {
    name = DisplayNameOfMrl(channel->Mrl);
  }
  layout_->ShowChannelTitle(Q(name));
}

void PlayerUi::PanelChanged() {
  if (panelChanged_) panelChanged_();
}

void PlayerUi::RecomputeVideoLayout() { layout_->ApplyVideoLayout(); }

VideoGeometry PlayerUi::CurrentVideoGeometry() { return layout_->Geometry(); }

void PlayerUi::BringPlayerForward() { layout_->BringForward(); }

void PlayerUi::ShowDiagnosticLine(std::string_view text) {
  if (!OnUiThread()) {
    std::string copy(text);
    Post([this, copy] { ShowDiagnosticLine(copy); });
    return;
  }
  osd_->ShowDiagnosticLine(text);
}

void PlayerUi::RunMenuCommand(int command) { commands_->ExecuteMenuCommand(command); }

void PlayerUi::Post(std::function<void()> work) {
  // The work is queued even when called on the user-interface thread, so it runs after the current
  // handler has returned, not inside it.
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void PlayerUi::PostAndWait(std::function<void()> work) {
  // A blocking queued call to the own thread would wait for itself forever, so the work runs
  // directly here.
  if (OnUiThread()) {
    work();
    return;
  }
  // The caller sleeps until the work is done, so it must not hold a lock that the user-interface
  // thread needs in the meantime.
  QMetaObject::invokeMethod(this, std::move(work), Qt::BlockingQueuedConnection);
}

}  // namespace kvelo
