#include "ui/player_ui.h"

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
#include "ui/channel_list_model.h"
#include "ui/channel_menu_view.h"
#include "ui/message_box.h"
#include "ui/on_screen_display.h"
#include "ui/playback_controller.h"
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
  menus_ = std::make_unique<PlayerMenus>(layout_->mainWindow(), channelModel_.get(),
                                         [this](int command) { RunMenuCommand(command); });
  osd_ = std::make_unique<OnScreenDisplay>(layout_->videoWindow(), channels_, state_, panel_);
  playback_ = std::make_unique<PlaybackController>(channels_, panel_, state_, *this);
  tray_ = std::make_unique<TrayIcon>(
      layout_->mainWindow()->style()->standardIcon(QStyle::SP_MediaPlay), Q(AppTitle()));
  status_ = std::make_unique<StatusTimer>(StatusTimer::Pieces{
      *layout_, *menus_, *playback_, *osd_, *tray_, screenSaver_, state_,
      [this] { return input_ && input_->cursorHidden(); }, [this] { return formCreated_; }});
  commands_ = std::make_unique<PlayerCommands>(PlayerCommands::Pieces{
      *layout_, *menus_, *playback_, *osd_, *status_, *tray_, channels_, state_, hotKeys_,
      [this](CloseSource source) { RequestClose(source); }});
  input_ = std::make_unique<WindowInput>(*layout_, commands_->commandMap(), *commands_);
  Connect();
}

PlayerUi::~PlayerUi() {
  StopInterfaceMonitor();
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
  connect(osd_.get(), &OnScreenDisplay::numberTimedOut, this,
          [this] { commands_->commandMap().CommitPendingNumber(); });
  connect(tray_.get(), &TrayIcon::clicked, this, [this] { commands_->TrayClicked(); });
  connect(tray_.get(), &TrayIcon::menuRequested, this,
          [this](QPoint at) { commands_->TrayMenuRequested(at); });
  connect(tray_.get(), &TrayIcon::middleClicked, this, [this] { commands_->ToggleMute(); });
}

CommandMap& PlayerUi::commandMap() const { return commands_->commandMap(); }
MainWindow* PlayerUi::mainWindow() const { return layout_->mainWindow(); }
VideoWindow* PlayerUi::videoWindow() const { return layout_->videoWindow(); }
QMenu* PlayerUi::mainMenu() const { return menus_->mainMenu(); }
QMenu* PlayerUi::panelMenu() const { return menus_->panelMenu(); }
QAction* PlayerUi::menuAction(int command) const { return menus_->action(command); }

void PlayerUi::RequestClose(CloseSource source) {
  if (closeHandler_) closeHandler_(source);
}

// ---- start-up and shutdown pieces ----------------------------------------------------------

void PlayerUi::ApplyHotKeys(const HotKeyTable& table) {
  hotKeys_ = table;
  menus_->ShowHotKeys(hotKeys_);
}

void PlayerUi::TranslateWindows(const std::string& file) {
  MainWindow* main = layout_->mainWindow();
  TranslateWindow(main, menus_->mainMenu(), file);
  TranslateWindow(layout_->videoWindow(), menus_->panelMenu(), file);
  TranslateWindow(main->channelSelector(), nullptr, file);
  TranslateWindow(main->menuButton(), nullptr, file);
  main->channelSelector()->setPlaceholderText(
      Q(TranslateText(main->channelSelector()->placeholderText().toStdString(), file)));
}

bool PlayerUi::CreateEngine(const std::string& extraArgs, std::string& error) {
  if (!playback_->CreateEngine(extraArgs, error)) return false;
  layout_->mainWindow()->volumeSlider()->setPosition(state_.volume);
  return true;
}

void PlayerUi::RestoreLayout() {
  layout_->RestoreLayout();
  // The sound follows the restored volume and mute, as the slider and the mute mark do.
  playback_->RestoreVolume();
  layout_->mainWindow()->muteMark()->setVisible(state_.muted);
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
  interfaceMonitor_.Start(miff.substr(0, miff.find(':')),
                          [this](bool up) { Post([this, up] { InterfaceChanged(up); }); });
}

void PlayerUi::StopInterfaceMonitor() { interfaceMonitor_.Stop(); }

void PlayerUi::InterfaceChanged(bool up) {
  if (!up) {
    QTimer::singleShot(700, this, [this] {
      commands_->ExecuteMenuCommand(kCmdStop);
      osd_->ShowMessage(MessageText(21) + "…", kOsdTimerStop);
    });
    return;
  }
  playback_->StopPlayback();
  QTimer::singleShot(300, this, [this] {
    osd_->ShowChannelInfo();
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
    std::string copy(text);
    Post([this, what, copy, timerMode] { ShowOsd(what, copy, timerMode); });
    return;
  }
  if (what == kOsdCurrentChannel) {
    osd_->ShowChannelInfo();
  } else if (what == kOsdAdjustment) {
    osd_->ShowAdjustment(commands_->commandMap().CurrentAdjustMode());
  } else {
    osd_->ShowMessage(text, timerMode);
  }
}

void PlayerUi::ChannelListChanged(const ChannelList&) {
  channelModel_->ListChanged();
  // The selector shows the current channel again (a reset leaves it without a choice).
  QComboBox* selector = layout_->mainWindow()->channelSelector();
  QSignalBlocker block(selector);
  selector->setCurrentIndex(channels_.CurrentIndex);
}

void PlayerUi::ChannelRowsChanged(const ChannelList&, int first, int last) {
  channelModel_->RowsChanged(first, last);
}

void PlayerUi::SetReloadCommandEnabled(bool enabled) { menus_->SetReloadEnabled(enabled); }

void PlayerUi::SwitchToChannel(int index, bool playOnSwitch) {
  playback_->SwitchToChannel(index, playOnSwitch);
}

void PlayerUi::CurrentChannelChanged(int index) {
  {
    QComboBox* selector = layout_->mainWindow()->channelSelector();
    QSignalBlocker block(selector);
    selector->setCurrentIndex(index);
  }
  menus_->channelMenu().SetCurrent(index);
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
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void PlayerUi::PostAndWait(std::function<void()> work) {
  if (OnUiThread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(this, std::move(work), Qt::BlockingQueuedConnection);
}

}  // namespace kvelo
