/*
 * Builds the main menu from a template table and the panel's own menu from a fixed list, then
 * keeps their texts, check marks and visibility in step with the player. Main menu items are filed
 * by command number in one map, which the hot-key captions, button tooltips and state updates all
 * go through. A chosen main menu item ends in the command callback with its number, a panel item
 * in a signal. The menus don't follow the windows by themselves: the owner has to call the update
 * methods when something changes.
 */
#include "ui/player_menus.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "app/hot_keys.h"
#include "app/menu_commands.h"
#include "app/message_table.h"
#include "app/panel_state.h"
#include "app/video_layout.h"
#include "platform/keys.h"
#include "ui/grouped_channel_menu.h"
#include "ui/main_window.h"
#include "ui/player_ui_detail.h"
#include "ui/video_window.h"
#include "ui/window_layout.h"

namespace kvelo {
using namespace player_ui_detail;

namespace {

// Commands whose menu items carry a check mark.
constexpr int kCheckable[] = {0, 3, 4, 5, 7, 8, 9, 49, 59, 60};

// Commands of features this build does not have yet: the surfing grid (3), background
// recording (35), the export of the settings (54) and the scheduler (59). Their items stay in
// the menu, so that the numbers, translations and hot keys keep their places, and are
// disabled until the feature comes.
constexpr int kNotBuiltYet[] = {3, 35, 54, 59};

}  // namespace

PlayerMenus::PlayerMenus(MainWindow* main, ChannelListModel* channels,
                         std::function<void(int)> runCommand, QObject* parent)
    : QObject(parent), main_(main), runCommand_(std::move(runCommand)) {
  // Must come first: it sets the submenu that the channel view below fills.
  BuildMainMenu();
  // The channel entries, the selector and the list panel read one model.
  channelMenuView_ = new GroupedChannelMenuView(channelSubmenu_, channels, runCommand_, this);
  BuildPanelMenu();
}

PlayerMenus::~PlayerMenus() {
  // Both menus are created without a parent, so nothing else deletes them. Submenus go with the
  // menu that holds them.
  delete mainMenu_;
  delete panelMenu_;
}

// Looks among the template's items first, then among the channel entries, where the number right
// after kDefaultChannelBase is entry 0. The result can be null, also on a map hit, because
// ShowHotKeys leaves null entries for numbers without an item.
QAction* PlayerMenus::action(int command) const {
  auto found = actions_.find(command);
  if (found != actions_.end()) return found->second;
  return channelMenuView_->entry(command - (kDefaultChannelBase + 1));
}

bool PlayerMenus::enabled(int command) const {
  QAction* item = action(command);
  return item && item->isEnabled();
}

void PlayerMenus::BuildMainMenu() {
  mainMenu_ = new QMenu();
  mainMenu_->setObjectName("mainMenu");
  std::map<int, QMenu*> submenus;
  for (const MenuItemTemplate& item : MainMenuTemplate()) {
    // A negative parent means the top level. A submenu must stand before its items in the
    // template, or the lookup gives a null menu.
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
        connect(action, &QAction::triggered, this, [this, number] { runCommand_(number); });
        break;
      }
    }
    action->setVisible(!item.hidden);
    action->setEnabled(!item.disabled);
    // Separators and submenus are filed too, so code that walks the numbers has to skip them.
    actions_[item.number] = action;
  }
  // These loops follow the build because they need the items to exist and because the disabling
  // must override the template's own state. Each number listed must be in the template: a missing
  // one gives a null pointer here.
  for (int number : kCheckable) actions_[number]->setCheckable(true);
  for (int number : kNotBuiltYet) actions_[number]->setEnabled(false);
  for (int number = kCmdVideoSizeFirst; number <= kCmdVideoSizeLast; ++number) {
    actions_[number]->setCheckable(true);
  }
  channelSubmenu_ = submenus[kCmdChannelsMenu];
  // The second monitor command only makes sense with more than one monitor.
  actions_[kCmdOtherMonitor]->setVisible(QGuiApplication::screens().size() > 1);
}

void PlayerMenus::BuildPanelMenu() {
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
  // The index doubles as the PanelMenuItem value and separators count, so "Свернуть" is 4 and
  // "Закрыть" is 7. Inserting or moving a line shifts these values and the positions 0 to 2 that
  // UpdateChecks uses.
  for (int i = 0; i < 8; ++i) {
    if (std::string_view(panelItems[i]) == "-") {
      panelMenu_->addSeparator();
      continue;
    }
    QAction* action = panelMenu_->addAction(Q(panelItems[i]));
    if (i <= 2) action->setCheckable(true);
    connect(action, &QAction::triggered, this,
            [this, i] { emit panelItemChosen(static_cast<PanelMenuItem>(i)); });
  }
  // The whole strip (title and caption buttons) carries the main window's own menu; the title
  // and the buttons leave their context-menu events to it.
  QWidget* strip = main_->titleStrip();
  strip->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(strip, &QWidget::customContextMenuRequested, this,
          [this, strip](const QPoint& at) { panelMenu_->popup(strip->mapToGlobal(at)); });
}

// Writes the key names into the captions first, since the tooltips below are cut from those
// captions.
void PlayerMenus::ShowHotKeys(const HotKeyTable& hotKeys) {
  for (int command = 0; command < HotKeyTable::kSize; ++command) {
    QAction* action = actions_[command];
    if (!action || action->isSeparator() || action->menu()) continue;
    const std::string name = hotKeys.KeyNameFor(command);
    action->setText(Q(CaptionWithKeyName(action->text().toStdString(), name)));
  }
  // Tooltips of the buttons come from the menu captions, cut at the tab.
  auto caption = [this](int command) {
    QString text = actions_[command]->text();
    int tab = text.indexOf('\t');
    // Without a tab indexOf gives -1 and the whole caption is used.
    return tab > 0 ? text.left(tab) : text;
  };
  // One caption serves two buttons: "A / B" splits into "A", "/" and "B", so play gets word 0 and
  // pause word 2. A translation must keep this shape; a missing word gives an empty tooltip.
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
  // The key names of these four are fixed here and don't follow the hot-key table.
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

// Qt flips a checkable item when it is clicked, whether or not the command took effect, so the
// marks are set again from the real state.
void PlayerMenus::UpdateChecks(const WindowLayout& layout, const PanelState& state) {
  const bool fs = layout.fullScreen();
  const bool docked = layout.docked();
  actions_[kCmdFullScreen]->setChecked(fs);
  actions_[kCmdControlPanel]->setChecked(layout.mainWindow()->isVisible());
  actions_[kCmdVideoWindow]->setChecked(layout.videoWindow()->isVisible());
  actions_[kCmdVideoOnTop]->setChecked(state.videoOnTop);
  actions_[kCmdFullScreenOnTop]->setChecked(state.videoFsOnTop);
  actions_[kCmdControlPanel]->setVisible(!docked);
  actions_[kCmdVideoWindow]->setVisible(!docked && !fs);
  // The two on-top items swap places: full screen shows its own and hides the window's.
  actions_[kCmdVideoOnTop]->setVisible(!fs);
  actions_[kCmdFullScreenOnTop]->setVisible(fs);
  // Positions follow the order in BuildPanelMenu.
  QList<QAction*> panel = panelMenu_->actions();
  panel[0]->setChecked(state.panelOnTop);
  panel[0]->setVisible(!docked);
  panel[1]->setChecked(state.panelBorder);
  panel[1]->setVisible(docked);
  panel[2]->setChecked(!docked);
  panel[2]->setVisible(!fs);
}

void PlayerMenus::UpdateSizeChecks(int videoWidth, int videoHeight) {
  for (int number = kCmdVideoSizeFirst; number <= kCmdVideoSizeLast; ++number) {
    // The size is read back from the caption, so at 1280 by 720 only an item that parses to
    // exactly both numbers is checked. A caption without a size is unchecked.
    auto size = VideoSizeFromCaption(actions_[number]->text().toStdString());
    actions_[number]->setChecked(size && size->width == videoWidth && size->height == videoHeight);
  }
}

void PlayerMenus::ShowPlayingTime(const QString& timeText) {
  // A slash marks a position with a total, as in "00:10 / 01:30"; any other text, empty included,
  // shows as live.
  actions_[kCmdPlayingTime]->setText(timeText.contains('/') ? " " + timeText + " "
                                                            : QString("(( Live ))"));
}

void PlayerMenus::SetReloadEnabled(bool enabled) {
  actions_[kCmdUpdateChannelList]->setEnabled(enabled);
}

void PlayerMenus::SetGuideUpdateEnabled(bool enabled) {
  actions_[kCmdUpdateGuide]->setEnabled(enabled);
}

// UpdateChecks leaves these two marks alone, so they change only through this call.
void PlayerMenus::SetPanelChecks(bool listShown, bool guideShown) {
  actions_[kCmdChannelList]->setChecked(listShown);
  actions_[kCmdGuidePanel]->setChecked(guideShown);
}

// Returns at once while the menu stays open, so the check marks must be up to date before the
// call.
void PlayerMenus::PopupMainMenu(const QPoint& globalPos) { mainMenu_->popup(globalPos); }

}  // namespace kvelo
