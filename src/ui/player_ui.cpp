#include "ui/player_ui.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <initializer_list>

#include "app/app_log.h"
#include "app/menu_commands.h"
#include "app/message_table.h"
#include "app/profile.h"
#include "app/translation.h"
#include "app/video_layout.h"
#include "platform/interface_state.h"
#include "platform/keys.h"
#include "playback/player_core.h"
#include "playback/vlc_plugin.h"
#include "ui/player_ui_detail.h"
#include "ui/qt_keys.h"
#include "ui/stay_on_top.h"
#include "ui/translate_window.h"
#include "util/date_time.h"

namespace kvelo {
using namespace player_ui_detail;

namespace {

// Commands whose menu items carry a check mark.
constexpr int kCheckable[] = {0, 3, 4, 5, 7, 8, 9, 49, 59, 60};

constexpr unsigned kBuiltInColors[7] = {15000804, 11316396, 4868682, 12690547,
                                        10724259, 7105644,  15456194};

QColor FromBgr(unsigned value) {
  return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>((value >> 16) & 0xFF));
}

QString TwoDigits(int value) { return QString("%1").arg(value, 2, 10, QChar('0')); }

QString ClockText(int seconds) {
  const int hours = seconds / 3600;
  const int minutes = seconds / 60 % 60;
  const QString rest = TwoDigits(minutes) + ":" + TwoDigits(seconds % 60);
  return hours != 0 ? QString::number(hours) + ":" + rest : rest;
}

}  // namespace

std::vector<unsigned> InterfaceColors(const std::string& colorsSetting) {
  std::vector<unsigned> colors(std::begin(kBuiltInColors), std::end(kBuiltInColors));
  size_t start = 0;
  for (int i = 0; i < 7 && start <= colorsSetting.size(); ++i) {
    size_t end = colorsSetting.find(';', start);
    if (end == std::string::npos) break;  // a field counts only when a ";" follows it
    const std::string field = colorsSetting.substr(start, end - start);
    char* rest = nullptr;
    const unsigned long value = std::strtoul(field.c_str(), &rest, 10);
    if (!field.empty() && rest && *rest == '\0' && value <= 0xFFFFFF) {
      colors[static_cast<size_t>(i)] = static_cast<unsigned>(value);
    }
    start = end + 1;
  }
  return colors;
}

int InactivityLimitSeconds(const std::string& hours) {
  std::string text = hours;
  for (char& c : text) {
    if (c == ',') c = '.';
  }
  char* rest = nullptr;
  const double value = std::strtod(text.c_str(), &rest);
  if (rest == text.c_str() || value <= 0) return 0;
  return std::max(static_cast<int>(std::nearbyint(value * 3600)), 60);
}

PlayerUi::PlayerUi() {
  lastActivity_ = NowSeconds();
  main_ = new MainWindow();
  main_->setWindowTitle(Q(AppTitle()));
  main_->titleLabel()->setText(Q(AppTitle()));
  video_ = new VideoWindow();
  video_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  video_->setWindowTitle(Q(AppTitle()));
  video_->move(5, 5);
  commandMap_ = std::make_unique<CommandMap>(*this, hotKeys_);

  BuildMenus();
  BuildTray();
  ConnectControls();

  for (QWidget* widget :
       {static_cast<QWidget*>(main_), static_cast<QWidget*>(video_), video_->videoArea()}) {
    widget->installEventFilter(this);
  }
  main_->titleLabel()->installEventFilter(this);
  main_->titleStrip()->installEventFilter(this);

  mainTimer_.setInterval(kMainTimerMs);
  connect(&mainTimer_, &QTimer::timeout, this, &PlayerUi::MainTimerTick);
  housekeepingTimer_.setInterval(kHousekeepingMs);
  connect(&housekeepingTimer_, &QTimer::timeout, this, &PlayerUi::HousekeepingTick);
  numberTimer_.setSingleShot(true);
  numberTimer_.setInterval(kOsdMs);
  connect(&numberTimer_, &QTimer::timeout, this, [this] {
    commandMap_->CommitPendingNumber();
    video_->numberLabel()->hide();
  });
  statusTimer_.setSingleShot(true);
  statusTimer_.setInterval(kOsdMs);
  connect(&statusTimer_, &QTimer::timeout, this, [this] {
    video_->hideStatus();
    osdShowsAdjustment_ = false;
  });
  connect(this, &PlayerUi::commandReceived, this, &PlayerUi::ExecuteMenuCommand,
          Qt::QueuedConnection);
  // In full screen the cursor goes after two seconds without a mouse move.
  cursorTimer_.setSingleShot(true);
  cursorTimer_.setInterval(2000);
  connect(&cursorTimer_, &QTimer::timeout, this, [this] {
    if (fullScreen() && !video_->statusVisible()) cursorHidden_ = true;
  });
}

PlayerUi::~PlayerUi() {
  StopInterfaceMonitor();
  for (QTimer* timer : {&mainTimer_, &housekeepingTimer_, &numberTimer_, &statusTimer_,
                        &firstPictureTimer_, &cursorTimer_, &postStartTimer_}) {
    timer->stop();
  }
  // Deleting windows raises events of its own (children removed, hidden, focus moving); the
  // filter uses both windows, so it goes before either of them.
  for (QObject* watched : std::initializer_list<QObject*>{
           main_, video_, video_->videoArea(), main_->titleLabel(), main_->titleStrip()}) {
    watched->removeEventFilter(this);
  }
  // The engine lets go of the video area before that window goes.
  core_.reset();
  engine_.reset();
  // While docked the video window is a child of the main window and goes with it; otherwise it
  // is a window of its own.
  if (!main_->isAncestorOf(video_)) delete video_;
  video_ = nullptr;
  delete main_;
  main_ = nullptr;
  delete mainMenu_;
  delete panelMenu_;
}

QAction* PlayerUi::menuAction(int command) const {
  auto found = actions_.find(command);
  if (found != actions_.end()) return found->second;
  const int entry = command - (kDefaultChannelBase + 1);
  if (entry >= 0 && entry < static_cast<int>(channelActions_.size())) {
    return channelActions_[static_cast<size_t>(entry)];
  }
  return nullptr;
}

void PlayerUi::BuildMenus() {
  mainMenu_ = new QMenu();
  mainMenu_->setObjectName("mainMenu");
  std::map<int, QMenu*> submenus;
  for (const MenuItemTemplate& item : MainMenuTemplate()) {
    QMenu* parent = item.parent < 0 ? mainMenu_ : submenus[item.parent];
    QAction* action = nullptr;
    switch (item.kind) {
      case MenuItemKind::kSubmenu: {
        QMenu* submenu = parent->addMenu(Q(item.caption));
        submenus[item.number] = submenu;
        action = submenu->menuAction();
        break;
      }
      case MenuItemKind::kSeparator:
        action = parent->addSeparator();
        break;
      case MenuItemKind::kCommand: {
        action = parent->addAction(Q(item.caption));
        const int number = item.number;
        connect(action, &QAction::triggered, this, [this, number] { ExecuteMenuCommand(number); });
        break;
      }
    }
    action->setVisible(!item.hidden);
    action->setEnabled(!item.disabled);
    actions_[item.number] = action;
  }
  for (int number : kCheckable) actions_[number]->setCheckable(true);
  for (int number = kCmdVideoSizeFirst; number <= kCmdVideoSizeLast; ++number) {
    actions_[number]->setCheckable(true);
  }
  channelMenu_ = submenus[kCmdChannelsMenu];
  channelGroup_ = new QActionGroup(this);
  channelGroup_->setExclusive(true);
  // The second monitor command only makes sense with more than one monitor.
  actions_[kCmdOtherMonitor]->setVisible(QGuiApplication::screens().size() > 1);

  panelMenu_ = new QMenu();
  panelMenu_->setObjectName("panelMenu");
  const char* const panelItems[] = {"Поверх всех окон",
                                    "Обрамление окна",
                                    "Отделить панель",
                                    "-",
                                    "Свернуть",
                                    "Свернуть в трей",
                                    "-",
                                    "Закрыть"};
  for (int i = 0; i < 8; ++i) {
    if (std::string_view(panelItems[i]) == "-") {
      panelMenu_->addSeparator();
      continue;
    }
    QAction* action = panelMenu_->addAction(Q(panelItems[i]));
    if (i <= 2) action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, i] {
      RecordActivity();
      switch (i) {
        case 0:
          state_.panelOnTop = !state_.panelOnTop;
          UpdateOnTop();
          break;
        case 1:
          SetMainFrame(!state_.panelBorder);
          ReattachVideo();
          break;
        case 2:
          Dock(true);
          break;
        case 4:
          main_->showMinimized();
          break;
        case 5:
          ExecuteMenuCommand(kCmdToTray);
          break;
        case 7:
          ExecuteMenuCommand(kCmdExit);
          break;
        default:
          break;
      }
    });
  }
  // The whole strip (title and caption buttons) carries the main window's own menu; the title
  // and the buttons leave their context-menu events to it.
  QWidget* strip = main_->titleStrip();
  strip->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(strip, &QWidget::customContextMenuRequested, this, [this, strip](const QPoint& at) {
    RecordActivity();
    UpdateChecks();
    panelMenu_->popup(strip->mapToGlobal(at));
  });
  UpdateCaptionsWithKeys();
}

void PlayerUi::BuildTray() {
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  tray_ = new QSystemTrayIcon(main_->style()->standardIcon(QStyle::SP_MediaPlay), this);
  tray_->setToolTip(Q(AppTitle()));
  connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger) RestoreFromTray();
    if (why == QSystemTrayIcon::Context) {
      if (inTray_) RestoreFromTray();
      ShowMainMenuAt(QCursor::pos());
    }
    if (why == QSystemTrayIcon::MiddleClick) ToggleMute();
  });
}

void PlayerUi::ConnectControls() {
  main_->volumeSlider()->setMaximum(kVolumeMaximum);
  connect(main_->menuButton(), &QPushButton::clicked, this, [this] {
    ShowMainMenuAt(main_->menuButton()->mapToGlobal(QPoint(0, main_->menuButton()->height())));
  });
  connect(main_, &MainWindow::buttonClicked, this, [this](int number) {
    RecordActivity();
    switch (static_cast<PanelButton>(number)) {
      case PanelButton::kPlay:
        PlayLastAgain();
        break;
      case PanelButton::kPause:
        Pause();
        break;
      case PanelButton::kStop:
        ExecuteMenuCommand(kCmdStop);
        break;
      case PanelButton::kRecord:
        ExecuteMenuCommand(kCmdRecord);
        break;
      case PanelButton::kOpenFile:
        ExecuteMenuCommand(kCmdOpenFile);
        break;
      case PanelButton::kMute:
        ToggleMute();
        break;
      case PanelButton::kGuide:
        ExecuteMenuCommand(kCmdGuidePanel);
        break;
      case PanelButton::kChannelList:
        ExecuteMenuCommand(kCmdChannelList);
        break;
      case PanelButton::kSnapshot:
        ExecuteMenuCommand(kCmdSnapshot);
        break;
      case PanelButton::kSettings:
        ExecuteMenuCommand(kCmdSettings);
        break;
      case PanelButton::kPrevious:
        ExecuteMenuCommand(kCmdChannelBack);
        break;
      case PanelButton::kNext:
        ExecuteMenuCommand(kCmdChannelForward);
        break;
      case PanelButton::kVolumeUp:
        ExecuteMenuCommand(kCmdVolumeUp);
        break;
      case PanelButton::kVolumeDown:
        ExecuteMenuCommand(kCmdVolumeDown);
        break;
      case PanelButton::kSlower:
        ChangeRate(-0.25);
        break;
      case PanelButton::kFaster:
        ChangeRate(0.25);
        break;
      case PanelButton::kSeekBack:
        SeekBack();
        break;
      case PanelButton::kSeekForward:
        SeekForward();
        break;
    }
  });
  connect(main_->volumeSlider(), &FlatSlider::clicked, this, [this](int position) {
    state_.volume = position;
    ApplyVolume();
    commandMap_->SetAdjustMode(AdjustMode::kVolume);
    ShowAdjustment(AdjustMode::kVolume);
  });
  connect(main_->positionSlider(), &FlatSlider::clicked, this, [this](int position) {
    if (!engine_ || !engine_->IsPlaying()) return;
    engine_->SetPosition(static_cast<double>(position) / main_->positionSlider()->maximum());
  });
  connect(main_->channelSelector(), QOverload<int>::of(&QComboBox::activated), this,
          [this](int index) { SwitchToChannel(index, true); });
  connect(main_->restoreButton(), &QPushButton::clicked, this, &PlayerUi::RestoreRequested);
  connect(main_, &MainWindow::minimizeClicked, main_, &QWidget::showMinimized);
  connect(main_, &MainWindow::fullScreenClicked, this,
          [this] { ExecuteMenuCommand(kCmdFullScreen); });
  connect(main_, &MainWindow::closeClicked, this, [this] { ExecuteMenuCommand(kCmdExit); });
  connect(main_, &MainWindow::closeRequested, this, [this] {
    if (closeHandler_) closeHandler_(CloseSource::kMain);
  });
  connect(video_, &VideoWindow::closeRequested, this, [this] {
    if (closeHandler_) closeHandler_(CloseSource::kVideo);
  });
}

void PlayerUi::ApplyHotKeys(const HotKeyTable& table) {
  hotKeys_ = table;
  UpdateCaptionsWithKeys();
}

void PlayerUi::UpdateCaptionsWithKeys() {
  for (int command = 0; command < HotKeyTable::kSize; ++command) {
    QAction* action = actions_[command];
    if (!action || action->isSeparator() || action->menu()) continue;
    const std::string name = hotKeys_.KeyNameFor(command);
    action->setText(Q(CaptionWithKeyName(action->text().toStdString(), name)));
  }
  // Tooltips of the buttons come from the menu captions, cut at the tab.
  auto caption = [this](int command) {
    QString text = actions_[command]->text();
    int tab = text.indexOf('\t');
    return tab > 0 ? text.left(tab) : text;
  };
  const QStringList playPause = caption(kCmdPlayPause).split(' ', Qt::SkipEmptyParts);
  main_->button(PanelButton::kPlay)->setToolTip(playPause.value(0));
  main_->button(PanelButton::kPause)->setToolTip(playPause.value(2));
  struct Tip {
    PanelButton button;
    int command;
  } tips[] = {
      {PanelButton::kStop, 33},     {PanelButton::kRecord, 34},   {PanelButton::kOpenFile, 37},
      {PanelButton::kMute, 42},     {PanelButton::kGuide, 48},    {PanelButton::kChannelList, 7},
      {PanelButton::kSnapshot, 36}, {PanelButton::kSettings, 60}, {PanelButton::kPrevious, 45},
      {PanelButton::kNext, 46},     {PanelButton::kVolumeUp, 40}, {PanelButton::kVolumeDown, 41}};
  for (const Tip& tip : tips) main_->button(tip.button)->setToolTip(caption(tip.command));
  main_->button(PanelButton::kSlower)
      ->setToolTip(Q(MessageText(2)) + " (" + Q(HotKeyName(kVkLeft, kModCtrl)) + ")");
  main_->button(PanelButton::kFaster)
      ->setToolTip(Q(MessageText(3)) + " (" + Q(HotKeyName(kVkRight, kModCtrl)) + ")");
  main_->button(PanelButton::kSeekBack)
      ->setToolTip(Q(MessageText(0)) + " (" + Q(HotKeyName(kVkLeft, kModShift)) + ")");
  main_->button(PanelButton::kSeekForward)
      ->setToolTip(Q(MessageText(1)) + " (" + Q(HotKeyName(kVkRight, kModShift)) + ")");
  main_->volumeSlider()->setToolTip(Q(MessageText(5)));
  main_->titleLabel()->setToolTip(main_->menuButton()->text());
}

void PlayerUi::TranslateWindows(const std::string& file) {
  TranslateWindow(main_, mainMenu_, file);
  TranslateWindow(video_, panelMenu_, file);
  TranslateWindow(main_->channelSelector(), nullptr, file);
  TranslateWindow(main_->menuButton(), nullptr, file);
  main_->channelSelector()->setPlaceholderText(
      Q(TranslateText(main_->channelSelector()->placeholderText().toStdString(), file)));
}

bool PlayerUi::CreateEngine(const std::string& extraArgs, std::string& error) {
  if (!LoadEngine()) {
    error = EngineLoadError();
    return false;
  }
  // The video area gets its native window when the layout is restored (ReattachVideo): made
  // now, before the video window is docked, it would belong to the wrong window.
  videoWinId_ = 0;
  engine_ = std::make_unique<TVLCPlugin>(0, extraArgs, std::string());
  if (!engine_->Usable()) {
    error = engine_->CreateError();
    engine_.reset();
    return false;
  }
  PlayerEnvironment environment;
  environment.ui = this;
  environment.tempFolder = TempFolder(false, ".tmp").path;
  core_ = std::make_unique<PlayerCore>(channels_, panel_, *engine_, nullptr, environment);
  // The 3-second check after a channel start re-applies the picture settings.
  postStartTimer_.setInterval(3000);
  connect(&postStartTimer_, &QTimer::timeout, this, [this] {
    if (core_ && core_->State().postStartCheckEnabled) core_->PostStartCheck();
  });
  postStartTimer_.start();
  ApplyVolume();
  return true;
}

void PlayerUi::ReattachVideo() {
  // The video area keeps its native window through docking, full screen and hiding (nothing
  // re-creates the windows, see stay_on_top.h). Should its id change all the same, the engine
  // gets the new window and what plays restarts in it.
  const auto id = static_cast<unsigned long>(video_->videoArea()->winId());
  if (id == videoWinId_) return;
  const bool hadWindow = videoWinId_ != 0;
  videoWinId_ = id;
  if (!engine_) return;
  engine_->SetOption("drawable", std::to_string(id));
  // The engine draws into the new window from its next start on: restart what plays.
  if (hadWindow && Playing() && core_) SwitchToChannel(channels_.CurrentIndex, true);
}

void PlayerUi::RestoreLayout() {
  main_->setCompact(state_.panelMini);
  main_->setWindowFlag(Qt::FramelessWindowHint, !state_.panelBorder);
  frameBeforeDocking_ = state_.panelBorder;
  main_->volumeSlider()->setPosition(state_.volume);
  video_->setGeometry(state_.videoLeft, state_.videoTop, std::max(40, state_.videoWidth),
                      std::max(30, state_.videoHeight));
  main_->move(state_.panelLeft, state_.panelTop);
  if (state_.docked) {
    main_->resize(std::max(video_->width(), MainWindow::kUndockedWidth),
                  main_->panelHeight() + video_->height());
    main_->show();
    DockInto(false);
    main_->move(state_.panelLeft, state_.panelTop);
  } else {
    main_->videoContainer()->hide();
    main_->setMinimumHeight(main_->panelHeight());
    main_->resize(MainWindow::kUndockedWidth, main_->panelHeight());
    video_->show();
    if (state_.panelVisible) main_->show();
  }
  ReattachVideo();
  UpdateOnTop();
  ApplyVideoLayout();
}

void PlayerUi::PlaceOnScreens(bool fixPosition, bool positionStored) {
  QRect desktop;
  for (QScreen* screen : QGuiApplication::screens()) desktop = desktop.united(screen->geometry());
  QScreen* primary = QGuiApplication::primaryScreen();
  if (desktop.isEmpty() || !primary) return;
  auto centre = [&](QWidget* window) {
    window->move(primary->geometry().center() - QPoint(window->width() / 2, window->height() / 2));
  };
  if (docked_ && !positionStored && main_->isVisible()) centre(main_);
  if (!fixPosition) return;
  const QRect allowed = desktop.adjusted(-20, -20, 20, 20);
  if (!docked_ && !allowed.contains(video_->frameGeometry())) centre(video_);
  if (!allowed.contains(main_->frameGeometry())) {
    if (docked_) {
      centre(main_);
    } else {
      main_->move(video_->x(), video_->y() + video_->height());
    }
  }
}

void PlayerUi::StartInterfaceMonitor(const std::string& miff) {
  if (interfaceMonitor_.joinable()) return;
  const std::string wanted = miff.substr(0, miff.find(':'));
  stopInterfaceMonitor_ = false;
  interfaceMonitor_ = std::thread([this, wanted] {
    // Sleeps in short steps so that a stop request ends the thread at once.
    auto sleep = [this](int ms) {
      for (int slept = 0; slept < ms && !stopInterfaceMonitor_; slept += 50) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      return !stopInterfaceMonitor_;
    };
    if (!sleep(2000)) return;
    bool up = NetworkInterfaceUp(wanted);
    while (sleep(up ? 8000 : 500)) {
      const bool now = NetworkInterfaceUp(wanted);
      if (now == up) continue;
      up = now;
      if (!up) {
        AppLog::Write("network interface down");
        Post([this] {
          QTimer::singleShot(700, this, [this] {
            ExecuteMenuCommand(kCmdStop);
            ShowOsd(kOsdMessage, MessageText(21) + "…", kOsdTimerStop);
          });
        });
      } else {
        AppLog::Write("network interface up");
        Post([this] {
          StopPlayback();
          QTimer::singleShot(300, this, [this] {
            ShowChannelInfo();
            if (channels_.CurrentIndex >= 1) {
              SwitchToChannel(channels_.CurrentIndex, true);
            } else {
              PlayLastAgain();
            }
          });
        });
      }
    }
  });
}

void PlayerUi::StopInterfaceMonitor() {
  stopInterfaceMonitor_ = true;
  if (interfaceMonitor_.joinable()) interfaceMonitor_.join();
}

void PlayerUi::StartTimers() { mainTimer_.start(); }

void PlayerUi::StopTimers() {
  mainTimer_.stop();
  housekeepingTimer_.stop();
}

void PlayerUi::CaptureLayout() {
  if (!main_->isMaximized()) {
    state_.panelLeft = main_->x();
    state_.panelTop = main_->y();
    state_.panelHeight = main_->height();
  }
  const QRect video = docked_ ? QRect(video_->mapToGlobal(QPoint(0, 0)), video_->size())
                              : (fullScreen() ? videoNormalGeometry_ : video_->geometry());
  state_.videoLeft = video.x();
  state_.videoTop = video.y();
  state_.videoWidth = video.width();
  state_.videoHeight = video.height();
  state_.docked = docked_;
  state_.panelVisible = main_->isVisible();
  state_.panelMaximized = main_->isMaximized();
}

void PlayerUi::HideAll() {
  main_->hide();
  video_->hide();
  if (tray_) tray_->hide();
}

// ---- docking and full screen ---------------------------------------------------------------

bool PlayerUi::fullScreen() const { return video_->isWindow() && video_->isFullScreen(); }

void PlayerUi::Dock(bool fromMain) {
  RecordActivity();
  if (fullScreen()) return;
  if (docked_) {
    Undock();
  } else {
    DockInto(fromMain);
  }
  ApplyVideoLayout();
}

void PlayerUi::SetMainFrame(bool frame) {
  state_.panelBorder = frame;
  if (main_->windowFlags().testFlag(Qt::FramelessWindowHint) == !frame) return;
  const bool visible = main_->isVisible();
  main_->setWindowFlag(Qt::FramelessWindowHint, !frame);
  if (visible) main_->show();
}

void PlayerUi::Undock() {
  if (!docked_) return;
  // The undocked panel always has its frame; docking again takes it away when it had none.
  frameBeforeDocking_ = state_.panelBorder;
  const QRect area(main_->videoContainer()->mapToGlobal(QPoint(0, 0)),
                   main_->videoContainer()->size());
  main_->videoContainer()->layout()->removeWidget(video_);
  video_->setParent(nullptr);
  video_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  video_->setGeometry(area);
  video_->show();
  main_->videoContainer()->hide();
  SetMainFrame(true);
  docked_ = false;
  main_->setMinimumHeight(main_->panelHeight());
  main_->resize(MainWindow::kUndockedWidth, main_->panelHeight());
  main_->move(area.left(), area.top() + area.height());
  attached_ = true;
  attachOffset_ = 0;
  ReattachVideo();
  UpdateOnTop();
}

void PlayerUi::DockInto(bool fromMain) {
  if (docked_) return;
  const QRect video = video_->geometry();
  const QRect panel = main_->geometry();
  const int width = std::max(video.width(), main_->minimumWidth());
  const int height = std::max(main_->panelHeight() + video.height(), kMinimumDockedHeight);
  // Taken away before the video moves in, so that its window is not made anew once more.
  if (!frameBeforeDocking_) SetMainFrame(false);
  main_->videoContainer()->show();
  video_->setWindowFlags(Qt::Widget);
  static_cast<QVBoxLayout*>(main_->videoContainer()->layout())->addWidget(video_);
  video_->show();
  docked_ = true;
  main_->setMinimumHeight(MainWindow::kMinimumHeight);
  // The panel grows upward by the video height, keeping its bottom edge.
  main_->setGeometry(panel.left(), panel.top() + panel.height() - height, width, height);
  if (fromMain) {
    main_->raise();
    main_->activateWindow();
  }
  ReattachVideo();
  UpdateOnTop();
}

void PlayerUi::ToggleFullScreen() {
  RecordActivity();
  if (!actions_[kCmdFullScreen]->isEnabled()) return;
  if (main_->isMaximized()) main_->showNormal();
  if (fullScreen()) {
    LeaveFullScreen();
  } else {
    EnterFullScreen(-2);
  }
  video_->setFocus();
  if (!video_->statusVisible() && !video_->numberLabel()->isVisible()) ShowChannelInfo();
}

void PlayerUi::EnterFullScreen(int screenIndex) {
  dockedBeforeFullScreen_ = docked_;
  mainGeometryBeforeFullScreen_ = main_->geometry();
  if (docked_) Undock();
  videoNormalGeometry_ = video_->geometry();
  const QList<QScreen*> screens = QGuiApplication::screens();
  QScreen* target = video_->screen();
  if (screenIndex >= 0 && screenIndex < screens.size()) target = screens[screenIndex];
  if (target) {
    // Moving a window to another screen may re-create it; only do it when the screen differs.
    if (target != video_->screen()) video_->windowHandle()->setScreen(target);
    video_->setGeometry(target->geometry());
  }
  video_->showFullScreen();
  ReattachVideo();
  UpdateOnTop();
  ApplyVideoLayout();
}

void PlayerUi::LeaveFullScreen() {
  video_->showNormal();
  if (videoNormalGeometry_.isValid()) video_->setGeometry(videoNormalGeometry_);
  if (dockedBeforeFullScreen_) {
    DockInto(false);
    // Docking grows the panel upward from where the undocked one was; put it back where it
    // was before full screen instead, so that the window does not creep with every round.
    if (mainGeometryBeforeFullScreen_.isValid()) main_->setGeometry(mainGeometryBeforeFullScreen_);
  }
  ReattachVideo();
  UpdateOnTop();
  ApplyVideoLayout();
}

void PlayerUi::FullScreenOnMonitor(int index) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (screens.isEmpty()) return;
  if (!fullScreen()) EnterFullScreen(-2);
  const int current = static_cast<int>(screens.indexOf(video_->screen()));
  int target = index < 0 ? current + 1 : index;
  if (index >= 0 && (index == current || index >= screens.size())) return;
  if (target >= screens.size()) target = 0;
  LeaveFullScreen();
  // The window (the main window when docked) moves to the middle of the target monitor, where
  // it stays after full screen.
  QWidget* window = docked_ ? static_cast<QWidget*>(main_) : video_;
  const QRect area = screens[target]->geometry();
  window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
  EnterFullScreen(target);
}

void PlayerUi::SetVideoSize(int width, int height) {
  if (fullScreen()) return;
  if (docked_) {
    const int extraWidth = main_->width() - video_->width();
    const int extraHeight = main_->height() - video_->height();
    main_->resize(std::max(width + extraWidth, main_->minimumWidth()),
                  std::max(height + extraHeight, main_->minimumHeight()));
  } else {
    video_->resize(width, height);
  }
  ApplyVideoLayout();
}

void PlayerUi::ApplyVideoLayout() {
  video_->applyLayout(state_.zoom, state_.fitToWidth, 0, false);
  for (int number = kCmdVideoSizeFirst; number <= kCmdVideoSizeLast; ++number) {
    auto size = VideoSizeFromCaption(actions_[number]->text().toStdString());
    actions_[number]->setChecked(size && size->width == video_->width() &&
                                 size->height == video_->height());
  }
}

void PlayerUi::UpdateOnTop() {
  const bool fs = fullScreen();
  const bool mainOnTop =
      ((state_.panelOnTop && !docked_) || (state_.videoOnTop && docked_)) && !(docked_ && fs);
  const bool videoOnTop = (!fs && state_.videoOnTop && !docked_) || (fs && state_.videoFsOnTop);
  // Neither the widget's nor the native window's flags change: either would have the window
  // re-created, and the engine's video window inside it destroyed (see stay_on_top.h).
  auto apply = [](QWidget* window, bool onTop) {
    if (window->isWindow()) SetStaysOnTop(window->windowHandle(), onTop);
  };
  apply(main_, mainOnTop);
  apply(video_, videoOnTop);
  ReattachVideo();
}

void PlayerUi::ToTray() {
  if (inTray_) return;
  if (fullScreen()) LeaveFullScreen();
  inTray_ = true;
  if (!tray_) {
    // Without a system tray the windows are minimized instead, so that the task bar (or a
    // second start, which restores them) still reaches them.
    main_->showMinimized();
    if (!docked_) video_->showMinimized();
    return;
  }
  main_->hide();
  if (!docked_) video_->hide();
  tray_->show();
}

void PlayerUi::RestoreFromTray() {
  inTray_ = false;
  main_->showNormal();
  if (!docked_) video_->show();
  video_->raise();
  video_->activateWindow();
  ReattachVideo();
}

void PlayerUi::RestoreRequested() {
  const bool onlyVideo = !docked_ && video_->isVisible() && !main_->isVisible();
  RestoreFromTray();
  if (main_->isMinimized()) main_->showNormal();
  main_->raise();
  main_->activateWindow();
  if (onlyVideo) main_->hide();
}

// ---- timers --------------------------------------------------------------------------------

QString PlayerUi::TimeText(int positionSeconds, int durationSeconds) {
  if (durationSeconds <= 0) return {};
  return ClockText(positionSeconds) + " / " + ClockText(durationSeconds);
}

QString PlayerUi::RecordingText(int elapsedSeconds, std::uint64_t fileBytes) {
  const int seconds = std::max(0, elapsedSeconds);
  const auto megabytes =
      static_cast<long long>(std::nearbyint(static_cast<double>(fileBytes) / 1024 / 1024));
  return "REC " + TwoDigits(seconds / 3600) + ":" + TwoDigits(seconds / 60 % 60) + ":" +
         TwoDigits(seconds % 60) + "  " + QString::number(megabytes) + " Mb";
}

void PlayerUi::MainTimerTick() {
  // The empty cursor while hidden in full screen; otherwise the cursor the last mouse move
  // chose (a resize shape near the edges) stays.
  const bool hide = cursorHidden_ && fullScreen();
  if (hide || video_->cursor().shape() == Qt::BlankCursor) {
    const QCursor cursor(hide ? Qt::BlankCursor : Qt::ArrowCursor);
    video_->setCursor(cursor);
    video_->videoArea()->setCursor(cursor);
  }
  if (tray_) tray_->setVisible(!state_.intaskbar || inTray_);
  UpdateIndicators();
  UpdateOnTop();

  // Playing time and position.
  QString timeText;
  FlatSlider* slider = main_->positionSlider();
  const int duration = engine_ ? engine_->GetLength() : 0;
  const int position = engine_ ? engine_->GetTime() : -1;
  if (duration > 0 && position >= 0) {
    timeText = TimeText(position, duration);
    slider->setPosition(
        static_cast<int>(std::nearbyint(engine_->GetPosition() * slider->maximum())));
  } else if (!Playing()) {
    timeText = "0:00:00 / 0:00:00";
    slider->setPosition(0);
  } else {
    pulseCounter_ = (pulseCounter_ + 1) % 1000;
    const int state = engine_->GetState();
    const int v = (state == kStatePlaying || state == kStatePaused)
                      ? (pulseCounter_ * kMainTimerMs / 800) % 6
                      : 1;
    const int bullets = 7 - 2 * std::abs(v - 3);
    timeText = QString("• ").repeated(bullets).trimmed();
    slider->setPosition(slider->maximum());
  }
  main_->timeLabel()->setText(timeText);
  slider->setCaption(main_->compact() ? QString() : timeText);
  actions_[kCmdPlayingTime]->setText(timeText.contains('/') ? " " + timeText + " "
                                                            : QString("(( Live ))"));
  // A file that played to its end is stopped, so that the player is back in its stopped state.
  if (core_ && EngineGeneration() > 10 && engine_->GetState() == kStateEnded) {
    playRequestedAt_ = 0;
    core_->PlayerStop();
  }
  UpdateChecks();

  if (firstTick_ && formCreated_) {
    firstTick_ = false;
    housekeepingTimer_.start();
    if (firstTickAction_) firstTickAction_();
  }

  video_->setIdleVisible(!PictureShown());
  if (engine_) {
    const int state = engine_->GetState();
    video_->setBufferingVisible(state == kStateOpening || state == kStateBuffering);
  }
  InactivityCheck();
  KeepScreenAwake(Playing() && !main_->isMinimized());
}

void PlayerUi::InactivityCheck() {
  const int limit = InactivityLimitSeconds(state_.inactiveHours);
  if (limit <= 0 || !Playing()) return;
  // A moved mouse counts as activity.
  const QPoint cursor = QCursor::pos();
  if (cursor != lastGlobalCursor_) {
    lastGlobalCursor_ = cursor;
    RecordActivity();
  }
  const int idle = static_cast<int>(NowSeconds() - lastActivity_);
  const QString limitText =
      QString("%1:%2").arg(limit / 3600, 2, 10, QChar('0')).arg(limit / 60 % 60, 2, 10, QChar('0'));
  const QString label = "Выключить при бездействии";
  if (idle > limit) {
    StopPlayback();
    RecordActivity();
    ShowOsd(kOsdMessage, (limitText + " " + label + "!").toStdString(), kOsdTimerStop);
  } else if (idle > limit - 30) {
    ShowOsd(kOsdMessage,
            (limitText + " " + label + " (" + QString::number(limit - idle) + ")").toStdString(),
            kOsdTimerRestart);
  }
}

void PlayerUi::KeepScreenAwake(bool playing) {
  // While something plays the screen saver is held off through the session's screen-saver
  // service; without a session bus nothing happens.
  if (playing == (screenSaverCookie_ != 0)) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusInterface saver("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                       "org.freedesktop.ScreenSaver", bus);
  if (!saver.isValid()) return;
  if (playing) {
    QDBusReply<unsigned> cookie = saver.call("Inhibit", Q(AppTitle()), "Playing video");
    if (cookie.isValid()) screenSaverCookie_ = cookie.value();
  } else {
    saver.call("UnInhibit", screenSaverCookie_);
    screenSaverCookie_ = 0;
  }
}

void PlayerUi::ApplyColors() {
  // 0 background, 1 bars, 2 text, 3…6 button faces and frames.
  const std::vector<unsigned> colors = InterfaceColors(state_.colors);
  if (!state_.userColors) {
    main_->setPalette(QApplication::palette());
    return;
  }
  QPalette palette = main_->palette();
  palette.setColor(QPalette::Window, FromBgr(colors[0]));
  palette.setColor(QPalette::Button, FromBgr(colors[0]));
  palette.setColor(QPalette::WindowText, FromBgr(colors[2]));
  palette.setColor(QPalette::ButtonText, FromBgr(colors[2]));
  palette.setColor(QPalette::Base, FromBgr(colors[1]));
  palette.setColor(QPalette::Highlight, FromBgr(colors[3]));
  main_->setPalette(palette);
  QPalette bar = palette;
  bar.setColor(QPalette::Window, FromBgr(colors[1]));
  bar.setColor(QPalette::WindowText, FromBgr(colors[5]));
  main_->volumeSlider()->setPalette(bar);
  main_->positionSlider()->setPalette(bar);
}

Qt::Edges PlayerUi::ResizeEdges(const QPoint& at) const {
  Qt::Edges edges;
  if (docked_ || fullScreen()) return edges;
  constexpr int kGrip = 5;
  if (at.x() < kGrip) edges |= Qt::LeftEdge;
  if (at.x() >= video_->width() - kGrip) edges |= Qt::RightEdge;
  if (at.y() < kGrip) edges |= Qt::TopEdge;
  if (at.y() >= video_->height() - kGrip) edges |= Qt::BottomEdge;
  return edges;
}

void PlayerUi::HousekeepingTick() {
  video_->setIdleVisible(!PictureShown());
  if (video_->bufferingVisible()) video_->advanceBuffering();
}

void PlayerUi::UpdateIndicators() {
  const bool playing = Playing();
  main_->button(PanelButton::kPlay)->setVisible(!playing);
  main_->button(PanelButton::kPause)->setVisible(playing);
  main_->muteMark()->setVisible(state_.muted);
  // The foreground recording: visible while it runs and something plays, with its elapsed
  // time and the size of its file.
  const PlaybackState* playback = core_ ? &core_->State() : nullptr;
  const bool recording = playback && playback->foregroundRecording;
  main_->recLabel()->setVisible(recording && playing);
  if (recording) {
    std::error_code error;
    const std::uint64_t bytes = std::filesystem::file_size(playback->recordingFile, error);
    const double elapsed = (LocalNow() - playback->recordingStart) * 86400;
    main_->recLabel()->setText(
        RecordingText(static_cast<int>(std::nearbyint(elapsed)), error ? 0 : bytes));
  }
}

void PlayerUi::UpdateChecks() {
  const bool fs = fullScreen();
  actions_[kCmdFullScreen]->setChecked(fs);
  actions_[kCmdControlPanel]->setChecked(main_->isVisible());
  actions_[kCmdVideoWindow]->setChecked(video_->isVisible());
  actions_[kCmdVideoOnTop]->setChecked(state_.videoOnTop);
  actions_[kCmdFullScreenOnTop]->setChecked(state_.videoFsOnTop);
  actions_[kCmdControlPanel]->setVisible(!docked_);
  actions_[kCmdVideoWindow]->setVisible(!docked_ && !fs);
  actions_[kCmdVideoOnTop]->setVisible(!fs);
  actions_[kCmdFullScreenOnTop]->setVisible(fs);
  QList<QAction*> panel = panelMenu_->actions();
  panel[0]->setChecked(state_.panelOnTop);
  panel[0]->setVisible(!docked_);
  panel[1]->setChecked(state_.panelBorder);
  panel[1]->setVisible(docked_);
  panel[2]->setChecked(!docked_);
  panel[2]->setVisible(!fs);
}

// ---- playback -------------------------------------------------------------------------------

void PlayerUi::PlayAddress(const std::string& mrl) {
  if (!core_ || mrl.empty() || mrl == "?") return;
  channels_[0].Mrl = mrl;
  voutCountAtPlay_ = engine_->EventCount(EngineEvent::kVideoOutput);
  playRequestedAt_ = NowSeconds();
  core_->OpenFile(mrl);
}

void PlayerUi::DestroyEngine() {
  core_.reset();
  engine_.reset();
}

void PlayerUi::WatchFirstPicture(double startSeconds) {
  firstPictureTimer_.setInterval(10);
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

void PlayerUi::StopPlayback() {
  playRequestedAt_ = 0;
  if (core_) core_->PlayerStop();
}

bool PlayerUi::PictureShown() const {
  if (!engine_) return false;
  const int state = engine_->GetState();
  if (state != kStatePlaying && state != kStatePaused && state != kStateBuffering) return false;
  return engine_->EventCount(EngineEvent::kVideoOutput) > voutCountAtPlay_;
}

void PlayerUi::SwitchToChannel(int index, bool playOnSwitch) {
  if (!channels_.Find(index)) return;
  AppLog::Write("switch to channel " + std::to_string(index));
  if (!core_) {
    // Without an engine the channel only becomes current.
    if (index != channels_.CurrentIndex) channels_.PreviousIndex = channels_.CurrentIndex;
    channels_.CurrentIndex = index;
    CurrentChannelChanged(index);
    return;
  }
  voutCountAtPlay_ = engine_->EventCount(EngineEvent::kVideoOutput);
  if (playOnSwitch) playRequestedAt_ = NowSeconds();
  core_->State().playOnSwitch = playOnSwitch;
  core_->SwitchToChannel(index, Sender::kMainWindow);
  core_->State().playOnSwitch = true;
}

void PlayerUi::CurrentChannelChanged(int index) {
  {
    QSignalBlocker block(main_->channelSelector());
    main_->channelSelector()->setCurrentIndex(index);
  }
  if (QAction* entry = menuAction(kDefaultChannelBase + 1 + index)) entry->setChecked(true);
}

VideoGeometry PlayerUi::CurrentVideoGeometry() {
  VideoGeometry geometry;
  geometry.channelListHidden = true;
  geometry.panelWidth = video_->videoArea()->width();
  geometry.panelHeight = video_->videoArea()->height();
  geometry.windowWidth = video_->width();
  geometry.windowHeight = video_->height();
  if (QScreen* screen = video_->screen()) {
    const QRect area = screen->geometry();
    geometry.zoomWide = static_cast<long long>(video_->width()) * area.height() >
                        static_cast<long long>(video_->height()) * area.width();
  }
  return geometry;
}

void PlayerUi::BringPlayerForward() {
  if (docked_) {
    main_->raise();
    main_->activateWindow();
  } else {
    video_->raise();
    video_->activateWindow();
  }
}

void PlayerUi::ShowDiagnosticLine(std::string_view text) {
  if (QThread::currentThread() != thread()) {
    std::string copy(text);
    Post([this, copy] { ShowDiagnosticLine(copy); });
    return;
  }
  if (text.empty()) {
    video_->hideStatus();
  } else {
    video_->showStatus(Q(text));
  }
}

void PlayerUi::ShowChannels() {
  ResetChannelMenu();
  ClearChannelSelector();
  AddChannelSelectorEntry(MessageText(18));
  SetChannelMenuEntry(0, MessageText(18));
  for (int i = 1; i <= channels_.HighIndex; ++i) {
    const Channel& channel = channels_[i];
    std::string caption = std::to_string(i) + ". " + channel.Name;
    std::string escaped;
    for (char c : caption) {
      escaped.push_back(c);
      if (c == '&') escaped.push_back('&');
    }
    SetChannelMenuEntry(i, escaped);
    AddChannelSelectorEntry(channel.Name);
  }
}

// ---- UserInterface -------------------------------------------------------------------------

MessageAnswer PlayerUi::ShowMessage(std::string_view text, MessageIcon icon,
                                    MessageButtons buttons) {
  QMessageBox box(main_);
  box.setWindowTitle(Q(AppTitle()));
  box.setText(Q(text));
  switch (icon) {
    case MessageIcon::kInformation:
      box.setIcon(QMessageBox::Information);
      break;
    case MessageIcon::kWarning:
      box.setIcon(QMessageBox::Warning);
      break;
    case MessageIcon::kError:
      box.setIcon(QMessageBox::Critical);
      break;
    case MessageIcon::kQuestion:
      box.setIcon(QMessageBox::Question);
      break;
    case MessageIcon::kNone:
      break;
  }
  switch (buttons) {
    case MessageButtons::kOk:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case MessageButtons::kOkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case MessageButtons::kYesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case MessageButtons::kYesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  switch (box.exec()) {
    case QMessageBox::Cancel:
      return MessageAnswer::kCancel;
    case QMessageBox::Yes:
      return MessageAnswer::kYes;
    case QMessageBox::No:
      return MessageAnswer::kNo;
    default:
      return MessageAnswer::kOk;
  }
}

void PlayerUi::ShowOsd(int what, std::string_view text, int timerMode) {
  if (QThread::currentThread() != thread()) {
    std::string copy(text);
    Post([this, what, copy, timerMode] { ShowOsd(what, copy, timerMode); });
    return;
  }
  if (what == kOsdCurrentChannel) {
    ShowChannelInfo();
    return;
  }
  if (what == kOsdAdjustment) {
    ShowAdjustment(commandMap_->CurrentAdjustMode());
    return;
  }
  osdShowsAdjustment_ = false;
  video_->showStatus(Q(text));
  if (timerMode == kOsdTimerRestart) statusTimer_.start();
  if (timerMode == kOsdTimerStop) statusTimer_.stop();
}

void PlayerUi::ResetChannelMenu() {
  for (QAction* action : channelActions_) {
    action->setText("---");
    action->setEnabled(false);
    action->setVisible(false);
  }
}

void PlayerUi::SetChannelMenuEntry(int index, std::string_view caption) {
  if (index < 0 || index >= ChannelList::kCapacity) return;
  while (static_cast<int>(channelActions_.size()) <= index) {
    const int number = kDefaultChannelBase + 1 + static_cast<int>(channelActions_.size());
    QAction* action = channelMenu_->addAction("---");
    action->setCheckable(true);
    channelGroup_->addAction(action);
    connect(action, &QAction::triggered, this, [this, number] { ExecuteMenuCommand(number); });
    channelActions_.push_back(action);
  }
  QAction* action = channelActions_[static_cast<size_t>(index)];
  action->setText(Q(caption));
  action->setEnabled(true);
  action->setVisible(true);
}

void PlayerUi::SetChannelMenuBreak(int, MenuBreak) {
  // Qt menus scroll instead of breaking into columns.
}

MenuMetrics PlayerUi::ChannelMenuMetrics() {
  MenuMetrics metrics;
  int height = 0;
  for (QScreen* screen : QGuiApplication::screens()) {
    const int h = screen->geometry().height();
    height = height == 0 ? h : std::min(height, h);
  }
  if (height > 0) metrics.screenHeight = height;
  metrics.itemHeight = QFontMetrics(mainMenu_->font()).height() + 6;
  return metrics;
}

void PlayerUi::ClearChannelSelector() { main_->channelSelector()->clear(); }

void PlayerUi::AddChannelSelectorEntry(std::string_view name) {
  main_->channelSelector()->addItem(Q(name));
}

void PlayerUi::SetReloadCommandEnabled(bool enabled) {
  actions_[kCmdUpdateChannelList]->setEnabled(enabled);
}

void PlayerUi::Post(std::function<void()> work) {
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void PlayerUi::PostAndWait(std::function<void()> work) {
  if (QThread::currentThread() == thread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(this, std::move(work), Qt::BlockingQueuedConnection);
}

}  // namespace kvelo
