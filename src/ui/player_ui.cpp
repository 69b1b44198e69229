#include "ui/player_ui.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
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

#include "app/app_log.h"
#include "app/menu_commands.h"
#include "app/message_table.h"
#include "app/profile.h"
#include "app/translation.h"
#include "app/video_layout.h"
#include "platform/keys.h"
#include "playback/vlc_plugin.h"
#include "ui/qt_keys.h"
#include "ui/translate_window.h"

namespace kvelo {
namespace {

constexpr int kMainTimerMs = 800;
constexpr int kHousekeepingMs = 100;
constexpr int kOsdMs = 4000;
constexpr int kVolumeMaximum = 20;  // engine volume = slider × 10 (0 … 200)
constexpr int kZoomMaximum = 200;
constexpr int kMinimumDockedHeight = 240;

// Commands whose menu items carry a check mark.
constexpr int kCheckable[] = {0, 3, 4, 5, 7, 8, 9, 49, 59, 60};

const char* const kAspectRatios[] = {"", "4:3", "16:9", "16:10", "1:1", "5:4", "2.21:1"};

double NowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString TwoDigits(int value) { return QString("%1").arg(value, 2, 10, QChar('0')); }

QString ClockText(int seconds) {
  const int hours = seconds / 3600;
  const int minutes = seconds / 60 % 60;
  const QString rest = TwoDigits(minutes) + ":" + TwoDigits(seconds % 60);
  return hours != 0 ? QString::number(hours) + ":" + rest : rest;
}

}  // namespace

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

  for (QWidget* widget : {static_cast<QWidget*>(main_), static_cast<QWidget*>(video_),
                          video_->videoArea()}) {
    widget->installEventFilter(this);
  }
  main_->titleLabel()->installEventFilter(this);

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
}

PlayerUi::~PlayerUi() {
  mainTimer_.stop();
  housekeepingTimer_.stop();
  engine_.reset();
  // The video window may be a child of the main window; delete it first either way.
  delete video_;
  delete main_;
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
  const char* const panelItems[] = {"Поверх всех окон", "Обрамление окна", "Отделить панель", "-",
                                    "Свернуть",         "Свернуть в трей", "-",               "Закрыть"};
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
          state_.panelBorder = !state_.panelBorder;
          main_->setWindowFlag(Qt::FramelessWindowHint, !state_.panelBorder);
          main_->show();
          ReattachVideo();
          break;
        case 2: Dock(true); break;
        case 4: main_->showMinimized(); break;
        case 5: ExecuteMenuCommand(kCmdToTray); break;
        case 7: ExecuteMenuCommand(kCmdExit); break;
        default: break;
      }
    });
  }
  main_->titleLabel()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(main_->titleLabel(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { panelMenu_->popup(main_->titleLabel()->mapToGlobal(at)); });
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
      case PanelButton::kPlay: PlayLastAgain(); break;
      case PanelButton::kPause: Pause(); break;
      case PanelButton::kStop: ExecuteMenuCommand(kCmdStop); break;
      case PanelButton::kRecord: ExecuteMenuCommand(kCmdRecord); break;
      case PanelButton::kOpenFile: ExecuteMenuCommand(kCmdOpenFile); break;
      case PanelButton::kMute: ToggleMute(); break;
      case PanelButton::kGuide: ExecuteMenuCommand(kCmdGuidePanel); break;
      case PanelButton::kChannelList: ExecuteMenuCommand(kCmdChannelList); break;
      case PanelButton::kSnapshot: ExecuteMenuCommand(kCmdSnapshot); break;
      case PanelButton::kSettings: ExecuteMenuCommand(kCmdSettings); break;
      case PanelButton::kPrevious: ExecuteMenuCommand(kCmdChannelBack); break;
      case PanelButton::kNext: ExecuteMenuCommand(kCmdChannelForward); break;
      case PanelButton::kVolumeUp: ExecuteMenuCommand(kCmdVolumeUp); break;
      case PanelButton::kVolumeDown: ExecuteMenuCommand(kCmdVolumeDown); break;
      case PanelButton::kSlower: ChangeRate(-0.25); break;
      case PanelButton::kFaster: ChangeRate(0.25); break;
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
  connect(main_, &MainWindow::fullScreenClicked, this, [this] { ExecuteMenuCommand(kCmdFullScreen); });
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
  } tips[] = {{PanelButton::kStop, 33},     {PanelButton::kRecord, 34},
              {PanelButton::kOpenFile, 37}, {PanelButton::kMute, 42},
              {PanelButton::kGuide, 48},    {PanelButton::kChannelList, 7},
              {PanelButton::kSnapshot, 36}, {PanelButton::kSettings, 60},
              {PanelButton::kPrevious, 45}, {PanelButton::kNext, 46},
              {PanelButton::kVolumeUp, 40}, {PanelButton::kVolumeDown, 41}};
  for (const Tip& tip : tips) main_->button(tip.button)->setToolTip(caption(tip.command));
  main_->button(PanelButton::kSlower)->setToolTip(
      Q(MessageText(2)) + " (" + Q(HotKeyName(kVkLeft, kModCtrl)) + ")");
  main_->button(PanelButton::kFaster)->setToolTip(
      Q(MessageText(3)) + " (" + Q(HotKeyName(kVkRight, kModCtrl)) + ")");
  main_->volumeSlider()->setToolTip(Q(MessageText(5)));
  main_->titleLabel()->setToolTip(main_->menuButton()->text());
}

void PlayerUi::TranslateWindows(const std::string& file) {
  TranslateWindow(main_, mainMenu_, file);
  TranslateWindow(video_, panelMenu_, file);
  TranslateWindow(main_->channelSelector(), nullptr, file);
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
  ApplyVolume();
  return true;
}

void PlayerUi::ReattachVideo() {
  // Re-parenting or re-creating a window gives it a new native id; the engine must follow.
  const auto id = static_cast<unsigned long>(video_->videoArea()->winId());
  if (id == videoWinId_) return;
  const bool hadWindow = videoWinId_ != 0;
  videoWinId_ = id;
  if (!engine_) return;
  engine_->SetOption("drawable", std::to_string(id));
  // The engine draws into the new window from its next start on: restart what plays.
  if (hadWindow && Playing() && !engine_->LastMrl().empty()) PlayAddress(engine_->LastMrl());
  if (getenv("KVELO_TRIAL")) fprintf(stderr, "reattached to %lx\n", id);
}

void PlayerUi::RestoreLayout() {
  main_->setCompact(state_.panelMini);
  main_->setWindowFlag(Qt::FramelessWindowHint, !state_.panelBorder);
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

void PlayerUi::Undock() {
  if (!docked_) return;
  const QRect area(main_->videoContainer()->mapToGlobal(QPoint(0, 0)),
                   main_->videoContainer()->size());
  main_->videoContainer()->layout()->removeWidget(video_);
  video_->setParent(nullptr);
  video_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  video_->setGeometry(area);
  video_->show();
  main_->videoContainer()->hide();
  docked_ = false;
  main_->setMinimumHeight(main_->panelHeight());
  main_->resize(MainWindow::kUndockedWidth, main_->panelHeight());
  main_->move(area.left(), area.top() + area.height());
  ReattachVideo();
  UpdateOnTop();
}

void PlayerUi::DockInto(bool fromMain) {
  if (docked_) return;
  const QRect video = video_->geometry();
  const QRect panel = main_->geometry();
  const int width = std::max(video.width(), main_->minimumWidth());
  const int height = std::max(main_->panelHeight() + video.height(), kMinimumDockedHeight);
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
  if (dockedBeforeFullScreen_) DockInto(false);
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
  const bool mainOnTop = ((state_.panelOnTop && !docked_) || (state_.videoOnTop && docked_)) &&
                         !(docked_ && fs);
  const bool videoOnTop = (!fs && state_.videoOnTop && !docked_) || (fs && state_.videoFsOnTop);
  // The flag is set on the native window only: changing the widget's flags would re-create
  // the window, and the engine's picture with it.
  auto apply = [](QWidget* window, bool onTop) {
    if (!window->isWindow() || !window->windowHandle()) return;
    QWindow* handle = window->windowHandle();
    if (handle->flags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return;
    handle->setFlag(Qt::WindowStaysOnTopHint, onTop);
  };
  apply(main_, mainOnTop);
  apply(video_, videoOnTop);
  ReattachVideo();
}

void PlayerUi::ToTray() {
  if (inTray_) return;
  if (fullScreen()) LeaveFullScreen();
  inTray_ = true;
  main_->hide();
  if (!docked_) video_->hide();
  if (tray_) tray_->show();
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

void PlayerUi::MainTimerTick() {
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
    slider->setPosition(static_cast<int>(std::nearbyint(engine_->GetPosition() * slider->maximum())));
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
  main_->recLabel()->hide();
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

// ---- playback (stand-in) -------------------------------------------------------------------

// Until channel switching exists this is the one place that starts playback: the address goes
// straight to the engine binding. Channel switching replaces PlayAddress and SwitchToChannel.
void PlayerUi::PlayAddress(const std::string& mrl) {
  if (!engine_ || mrl.empty() || mrl == "?") return;
  engine_->Stop();
  voutCountAtPlay_ = engine_->EventCount(EngineEvent::kVideoOutput);
  ApplyVolume();
  engine_->Play(mrl);
}

void PlayerUi::DestroyEngine() { engine_.reset(); }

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
  if (engine_) engine_->Stop();
}

bool PlayerUi::PictureShown() const {
  if (!engine_) return false;
  const int state = engine_->GetState();
  if (state != kStatePlaying && state != kStatePaused && state != kStateBuffering) return false;
  return engine_->EventCount(EngineEvent::kVideoOutput) > voutCountAtPlay_;
}

void PlayerUi::SwitchToChannel(int index, bool playOnSwitch) {
  const Channel* channel = channels_.Find(index);
  if (!channel) return;
  if (index != channels_.CurrentIndex) channels_.PreviousIndex = channels_.CurrentIndex;
  channels_.CurrentIndex = index;
  {
    QSignalBlocker block(main_->channelSelector());
    main_->channelSelector()->setCurrentIndex(index);
  }
  if (QAction* entry = menuAction(kDefaultChannelBase + 1 + index)) entry->setChecked(true);
  AppLog::Write("switch to channel " + std::to_string(index));
  if (playOnSwitch) PlayAddress(channel->Mrl);
  ShowChannelInfo();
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

// ---- CommandMapTarget ----------------------------------------------------------------------

void PlayerUi::RecordActivity() { lastActivity_ = NowSeconds(); }

bool PlayerUi::MainWindowVisible() const { return main_->isVisible(); }

bool PlayerUi::Playing() const {
  if (!engine_) return false;
  const int state = engine_->GetState();
  return state == kStateOpening || state == kStateBuffering || state == kStatePlaying ||
         state == kStatePaused;
}

void PlayerUi::ExecuteMenuCommand(int command) {
  RecordActivity();
  const int channelBase = kDefaultChannelBase;
  if (command > channelBase) {
    const int index = command - channelBase - 1;
    if (index > channels_.HighIndex) return;
    if (index == 0) {
      ExecuteMenuCommand(kCmdOpenFile);
    } else {
      SwitchToChannel(index, true);
    }
    return;
  }
  if (command >= kCmdVideoSizeFirst && command <= kCmdVideoSizeLast) {
    if (auto size = VideoSizeFromCaption(actions_[command]->text().toStdString())) {
      SetVideoSize(size->width, size->height);
    }
    return;
  }
  const int count = channels_.HighIndex;
  switch (command) {
    case kCmdFullScreen: ToggleFullScreen(); break;
    case kCmdOtherMonitor: FullScreenOnMonitor(-1); break;
    case kCmdVideoOnTop:
      state_.videoOnTop = !state_.videoOnTop;
      UpdateOnTop();
      ApplyVideoLayout();
      break;
    case kCmdFullScreenOnTop:
      state_.videoFsOnTop = !state_.videoFsOnTop;
      UpdateOnTop();
      ApplyVideoLayout();
      break;
    case kCmdControlPanel:
      if (docked_) break;
      if (main_->isVisible()) {
        main_->hide();
        if (video_->isVisible()) video_->activateWindow();
      } else {
        main_->show();
      }
      break;
    case kCmdVideoWindow:
      if (docked_) break;
      video_->setVisible(!video_->isVisible());
      ReattachVideo();
      break;
    case kCmdPlayPause:
      if (Playing() && engine_->GetState() != kStatePaused) {
        engine_->Pause();
      } else if (engine_ && engine_->GetState() == kStatePaused) {
        engine_->Pause();
      } else {
        PlayLastAgain();
      }
      break;
    case kCmdStop: StopPlayback(); break;
    case kCmdOpenFile: {
      const QString file = QFileDialog::getOpenFileName(main_, Q(AppTitle()));
      if (!file.isEmpty()) {
        channels_[0].Mrl = file.toStdString();
        SwitchToChannel(0, true);
      }
      break;
    }
    case kCmdOpenClipboard: {
      const QString text = QGuiApplication::clipboard()->text().trimmed();
      if (!text.isEmpty()) {
        channels_[0].Mrl = text.toStdString();
        SwitchToChannel(0, true);
      }
      break;
    }
    case kCmdVolumeUp:
    case kCmdVolumeDown:
      state_.volume = std::clamp(state_.volume + (command == kCmdVolumeUp ? 1 : -1), 0,
                                 kVolumeMaximum);
      ApplyVolume();
      ShowAdjustment(AdjustMode::kVolume);
      break;
    case kCmdMute: ToggleMute(); break;
    case kCmdAudioTrack:
      if (engine_ && engine_->AudioTrackCount() > 0) {
        int next = engine_->GetAudioTrack() + 1;
        if (next > engine_->AudioTrackCount()) next = 1;
        engine_->SetAudioTrack(next);
        ShowOsd(kOsdMessage, "Аудио: " + std::to_string(next), kOsdTimerRestart);
      }
      break;
    case kCmdChannelBack:
      if (count < 1) break;
      SwitchToChannel(channels_.CurrentIndex <= 1 ? count : channels_.CurrentIndex - 1, true);
      break;
    case kCmdChannelForward:
      if (count < 1) break;
      SwitchToChannel(channels_.CurrentIndex % count + 1, true);
      break;
    case kCmdPreviousChannel:
      if (channels_.PreviousIndex >= 0 && channels_.PreviousIndex <= count &&
          channels_.PreviousIndex != channels_.CurrentIndex) {
        SwitchToChannel(channels_.PreviousIndex, true);
      }
      break;
    case kCmdShowProgramme: ShowChannelInfo(); break;
    case kCmdToTray: ToTray(); break;
    case kCmdExit:
      if (closeHandler_) closeHandler_(CloseSource::kMain);
      break;
    default:
      // Surfing, the channel list panel, the guide, recording, the scheduler and the settings
      // window arrive with their own windows.
      break;
  }
}

void PlayerUi::ListMoveSelection(int) {}

void PlayerUi::SeekBack() {
  if (!engine_) return;
  const int max = main_->positionSlider()->maximum();
  const int pos = main_->positionSlider()->position();
  if (pos <= 0 || pos >= max) return;
  engine_->SetPosition(std::max(0.0, engine_->GetPosition() - 0.005));
}

void PlayerUi::SeekForward() {
  if (!engine_) return;
  const int max = main_->positionSlider()->maximum();
  const int pos = main_->positionSlider()->position();
  if (pos <= 0 || pos >= max) return;
  engine_->SetPosition(std::min(1.0, engine_->GetPosition() + 0.005));
}

void PlayerUi::ChangeRate(double delta) {
  if (!engine_) return;
  const double rate = engine_->ChangeRate(delta);
  ShowOsd(kOsdMessage, QString::number(rate, 'f', 2).toStdString() + "x", kOsdTimerRestart);
}

void PlayerUi::ToggleMute() {
  state_.muted = !state_.muted;
  if (engine_) engine_->SetMute(state_.muted ? 1 : 0);
  main_->muteMark()->setVisible(state_.muted);
}

void PlayerUi::StopOrStopRecording() { StopPlayback(); }

void PlayerUi::PlayLastAgain() {
  if (engine_ && engine_->GetState() == kStatePaused) {
    engine_->Resume();
    return;
  }
  if (engine_ && !engine_->LastMrl().empty()) {
    PlayAddress(engine_->LastMrl());
  } else if (channels_.CurrentIndex < 1) {
    ExecuteMenuCommand(kCmdChannelForward);
  } else {
    SwitchToChannel(channels_.CurrentIndex, true);
  }
}

void PlayerUi::Pause() {
  if (engine_ && engine_->GetState() == kStatePlaying) engine_->Pause();
}

void PlayerUi::ApplyVolume() {
  main_->volumeSlider()->setPosition(state_.volume);
  if (!engine_) return;
  engine_->SetVolume(state_.volume * 10);
  engine_->SetMute(state_.muted ? 1 : 0);
}

void PlayerUi::AdjustStep(AdjustMode mode, int step) {
  // Brightness and contrast arrive with the picture settings; zoom works already.
  if (mode == AdjustMode::kZoom) ChangeZoom(step, false);
  ShowAdjustment(mode);
}

void PlayerUi::ChangeZoom(int delta, bool reset) {
  state_.zoom = reset ? 0 : std::clamp(state_.zoom + delta, 0, kZoomMaximum);
  ApplyVideoLayout();
}

void PlayerUi::CycleAspectRatio() {
  aspectIndex_ = (aspectIndex_ + 1) % static_cast<int>(std::size(kAspectRatios));
  if (engine_) engine_->SetAspectRatio(kAspectRatios[aspectIndex_]);
  const char* shown = *kAspectRatios[aspectIndex_] ? kAspectRatios[aspectIndex_] : "Auto";
  ShowOsd(kOsdMessage, std::string("Формат: ") + shown, kOsdTimerRestart);
}

void PlayerUi::CycleFitToWidth() {
  state_.fitToWidth = (state_.fitToWidth + 1) % 3;
  ApplyVideoLayout();
}

void PlayerUi::ResizeVideoWindow(int percent) {
  QWidget* window = docked_ ? static_cast<QWidget*>(main_) : video_;
  const QRect old = window->geometry();
  const int width = old.width() + old.width() * percent / 100;
  const int height = old.height() + old.height() * percent / 100;
  window->setGeometry(old.center().x() - width / 2, old.center().y() - height / 2, width, height);
  ApplyVideoLayout();
}

bool PlayerUi::OsdVisible() const { return video_->statusVisible(); }

void PlayerUi::ShowAdjustment(AdjustMode mode) {
  std::string text;
  switch (mode) {
    case AdjustMode::kVolume: text = MessageText(5) + ": " + std::to_string(state_.volume); break;
    case AdjustMode::kBrightness: text = "Яркость"; break;
    case AdjustMode::kContrast: text = "Контраст"; break;
    case AdjustMode::kZoom: text = MessageText(20) + ": " + std::to_string(state_.zoom) + "%"; break;
  }
  ShowOsd(kOsdMessage, text, kOsdTimerRestart);
  osdShowsAdjustment_ = true;
}

void PlayerUi::ShowChannelInfo() {
  const int index = channels_.CurrentIndex;
  const Channel* channel = channels_.Find(index);
  std::string text = channel && index >= 1 ? std::to_string(index) + ". " + channel->Name
                                           : MessageText(18);
  ShowOsd(kOsdMessage, text, kOsdTimerRestart);
}

bool PlayerUi::NumberLabelVisible() const { return video_->numberLabel()->isVisibleTo(video_); }

std::string PlayerUi::NumberLabelText() const {
  return video_->numberLabel()->text().toStdString();
}

void PlayerUi::ShowNumberLabel(const std::string& text) {
  QLabel* label = video_->numberLabel();
  label->setText(Q(text));
  label->show();
  label->raise();
  ApplyVideoLayout();
  numberTimer_.start();
}

void PlayerUi::CommitNumber(int number) {
  numberTimer_.stop();
  video_->numberLabel()->hide();
  if (number >= 1 && number <= channels_.HighIndex) SwitchToChannel(number, true);
}

void PlayerUi::SelectChannelFromSelector(int index) {
  QComboBox* selector = main_->channelSelector();
  if (index <= 0 || index >= selector->count()) return;
  selector->setCurrentIndex(index);
  SwitchToChannel(index, true);
}

void PlayerUi::StartAgentAndClose() {
  QTimer::singleShot(100, this, [this] { ExecuteMenuCommand(kCmdExit); });
}

int PlayerUi::CurrentModifiers() const {
  return ModifiersFromQt(QGuiApplication::queryKeyboardModifiers());
}

// ---- UserInterface -------------------------------------------------------------------------

MessageAnswer PlayerUi::ShowMessage(std::string_view text, MessageIcon icon,
                                    MessageButtons buttons) {
  QMessageBox box(main_);
  box.setWindowTitle(Q(AppTitle()));
  box.setText(Q(text));
  switch (icon) {
    case MessageIcon::kInformation: box.setIcon(QMessageBox::Information); break;
    case MessageIcon::kWarning: box.setIcon(QMessageBox::Warning); break;
    case MessageIcon::kError: box.setIcon(QMessageBox::Critical); break;
    case MessageIcon::kQuestion: box.setIcon(QMessageBox::Question); break;
    case MessageIcon::kNone: break;
  }
  switch (buttons) {
    case MessageButtons::kOk: box.setStandardButtons(QMessageBox::Ok); break;
    case MessageButtons::kOkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MessageButtons::kYesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MessageButtons::kYesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  switch (box.exec()) {
    case QMessageBox::Cancel: return MessageAnswer::kCancel;
    case QMessageBox::Yes: return MessageAnswer::kYes;
    case QMessageBox::No: return MessageAnswer::kNo;
    default: return MessageAnswer::kOk;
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

// ---- events --------------------------------------------------------------------------------

void PlayerUi::ShowMainMenuAt(const QPoint& globalPos) {
  RecordActivity();
  UpdateChecks();
  mainMenu_->popup(globalPos);
}

void PlayerUi::StartDrag(QWidget* window) {
  if (fullScreen() || !window->windowHandle()) return;
  window->windowHandle()->startSystemMove();
}

void PlayerUi::VideoMousePress(QMouseEvent* event, QWidget* source) {
  RecordActivity();
  const QPoint at = source->mapTo(video_, event->position().toPoint());
  int button = 0;
  if (event->button() == Qt::LeftButton) {
    button = 1;
    StartDrag(docked_ ? static_cast<QWidget*>(main_) : video_);
  } else if (event->button() == Qt::RightButton) {
    button = 2;
    if (main_->isVisible() && !fullScreen()) main_->raise();
    video_->raise();
  } else if (event->button() == Qt::MiddleButton) {
    button = 3;
    ToggleMute();
    StartDrag(docked_ ? static_cast<QWidget*>(main_) : video_);
  }
  AppLog::Write("videomousedown " + std::to_string(button) + " " + std::to_string(at.x()) + "," +
                std::to_string(at.y()));
}

bool PlayerUi::eventFilter(QObject* watched, QEvent* event) {
  const bool onVideo = watched == video_ || watched == video_->videoArea();
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (const int code = AppCommandFromQt(key->key())) {
        commandMap_->ApplicationCommand(code);
        return true;
      }
      const int vk = VirtualKeyFromQt(key->key(), key->modifiers().testFlag(Qt::KeypadModifier));
      if (vk == kVkNone || vk == kVkShift || vk == kVkControl || vk == kVkMenu) return false;
      commandMap_->VideoKeyDown(vk, ModifiersFromQt(key->modifiers()));
      return true;
    }
    case QEvent::MouseButtonDblClick:
      if (onVideo || (watched == main_->titleLabel() && docked_)) {
        ExecuteMenuCommand(kCmdFullScreen);
        return true;
      }
      break;
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (onVideo) {
        VideoMousePress(mouse, static_cast<QWidget*>(watched));
        return true;
      }
      if (watched == main_->titleLabel() && mouse->button() == Qt::LeftButton) {
        ShowMainMenuAt(main_->titleLabel()->mapToGlobal(QPoint(0, main_->titleLabel()->height())));
        return true;
      }
      if (watched == main_ && mouse->button() == Qt::LeftButton) {
        RecordActivity();
        if (!docked_ && video_->isVisible()) video_->raise();
        StartDrag(main_);
        AppLog::Write("formmousedown");
        return true;
      }
      if (watched == main_ && mouse->button() == Qt::RightButton) {
        ShowMainMenuAt(mouse->globalPosition().toPoint());
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (onVideo && mouse->button() == Qt::RightButton) {
        // A wheel turn with the right button held switched channels: no menu then.
        if (!commandMap_->TakeRightReleaseAsEnter()) {
          ShowMainMenuAt(mouse->globalPosition().toPoint());
        }
        return true;
      }
      break;
    }
    case QEvent::Wheel: {
      if (!onVideo && watched != main_) break;
      auto* wheel = static_cast<QWheelEvent*>(event);
      int flags = 0;
      if (wheel->buttons() & Qt::LeftButton) flags |= kWheelLeftButton;
      if (wheel->buttons() & Qt::RightButton) flags |= kWheelRightButton;
      if (wheel->buttons() & Qt::MiddleButton) flags |= kWheelMiddleButton;
      if (wheel->modifiers() & Qt::ShiftModifier) flags |= kWheelShift;
      if (wheel->modifiers() & Qt::ControlModifier) flags |= kWheelCtrl;
      int delta = wheel->angleDelta().y();
      // Qt turns Shift+wheel into a horizontal turn on some platforms.
      if (delta == 0) delta = wheel->angleDelta().x();
      commandMap_->VideoWheel(delta, flags);
      return true;
    }
    case QEvent::DragEnter:
      if (watched == main_) {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
        return true;
      }
      break;
    case QEvent::Drop:
      if (watched == main_) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = drop->mimeData()->urls();
        if (!urls.isEmpty() && urls.first().isLocalFile() &&
            QFileInfo::exists(urls.first().toLocalFile())) {
          channels_[0].Mrl = urls.first().toLocalFile().toStdString();
          SwitchToChannel(0, true);
        }
        return true;
      }
      break;
    case QEvent::Resize:
      if (watched == video_) ApplyVideoLayout();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kvelo
