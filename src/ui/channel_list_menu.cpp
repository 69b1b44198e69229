#include "ui/channel_list_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QWidget>

namespace kvelo {
namespace {

enum class Kind { kCommand, kRadio, kSeparator, kSubmenu };

struct ListMenuItem {
  int number;
  Kind kind;
  const char* caption;  // Russian (UTF-8); the window translation replaces it
  int parent;           // the submenu item that holds it; -1 for the top level
  // Disabled for good in this build: the feature behind the item does not exist yet.
  bool unavailable;
};

// The template in command-number order. Unavailable items:
// - 1 plays the channel in a separate player process, the background process in playback
//   mode, which is not built yet;
// - 3-11 start background recordings, which need that background recorder process too;
// - 21-24 manage provider lists, which come with the provider directory.
// They stay in the menu (disabled) so that the numbers, translations and hot keys keep
// their places.
constexpr ListMenuItem kItems[kListMenuItemCount] = {
    {0, Kind::kCommand, "Выбрать", -1, false},
    {1, Kind::kCommand, "В новом окне", -1, true},
    {2, Kind::kCommand, "Телепрограмма", -1, false},
    {3, Kind::kSubmenu, "Записать в фоне", -1, true},
    {4, Kind::kCommand, "5 минут", 3, true},
    {5, Kind::kCommand, "15 минут", 3, true},
    {6, Kind::kCommand, "30 минут", 3, true},
    {7, Kind::kCommand, "1 час", 3, true},
    {8, Kind::kCommand, "1,5 часа", 3, true},
    {9, Kind::kCommand, "3 часа", 3, true},
    {10, Kind::kCommand, "5 часов", 3, true},
    {11, Kind::kCommand, "до остановки", 3, true},
    {12, Kind::kSeparator, "-", -1, false},
    {13, Kind::kCommand, "Настройки", -1, false},
    {14, Kind::kSubmenu, "Фильтр", -1, false},
    {15, Kind::kRadio, "Все каналы", 14, false},
    {16, Kind::kRadio, "Любимые каналы", 14, false},
    {17, Kind::kSeparator, "-", 14, false},
    {18, Kind::kCommand, "Свернуть всё", 14, false},
    {19, Kind::kCommand, "Развернуть всё", 14, false},
    {20, Kind::kSeparator, "-", -1, false},
    {21, Kind::kSubmenu, "Списки", -1, true},
    {22, Kind::kCommand, "Добавить", 21, true},
    {23, Kind::kCommand, "Удалить", 21, true},
    {24, Kind::kCommand, "Выбрать провайдера", 21, true},
    {25, Kind::kSeparator, "-", 21, false},
};

constexpr int kRecordMinutes[] = {5, 15, 30, 60, 90, 180, 300, 0};

}  // namespace

int BackgroundRecordMinutes(int command) {
  if (command < kListRecordFirst || command > kListRecordLast) return -1;
  return kRecordMinutes[command - kListRecordFirst];
}

ChannelListMenu::ChannelListMenu(QWidget* parent)
    : QObject(parent), menu_(new QMenu()), viewGroup_(new QActionGroup(this)) {
  viewGroup_->setExclusive(true);
  for (const ListMenuItem& item : kItems) {
    QMenu* holder = item.parent < 0 ? menu_ : actions_[static_cast<size_t>(item.parent)]->menu();
    const QString caption = QString::fromUtf8(item.caption);
    QAction* action = nullptr;
    switch (item.kind) {
      case Kind::kSeparator:
        action = holder->addSeparator();
        break;
      case Kind::kSubmenu:
        action = holder->addMenu(caption)->menuAction();
        break;
      case Kind::kRadio:
        action = holder->addAction(caption);
        action->setCheckable(true);
        viewGroup_->addAction(action);
        break;
      case Kind::kCommand:
        action = holder->addAction(caption);
        break;
    }
    action->setEnabled(!item.unavailable);
    if (item.kind == Kind::kCommand || item.kind == Kind::kRadio) {
      const int number = item.number;
      connect(action, &QAction::triggered, this,
              [this, number] { emit commandRequested(number, channel_); });
    }
    actions_[static_cast<size_t>(item.number)] = action;
  }
  recordMenu_ = actions_[kListBackgroundRecord]->menu();
  filterMenu_ = actions_[kListFilter]->menu();
  providerMenu_ = actions_[kListProviderLists]->menu();
  actions_[kListGuidePanel]->setCheckable(true);
  SetShowAll(true);
}

ChannelListMenu::~ChannelListMenu() { delete menu_; }

QAction* ChannelListMenu::action(int command) const {
  if (command < 0 || command >= kListMenuItemCount) return nullptr;
  return actions_[static_cast<size_t>(command)];
}

void ChannelListMenu::SetShowAll(bool showAll) {
  actions_[showAll ? kListAllChannels : kListFavouritesOnly]->setChecked(true);
  // Collapsing and expanding act on the all-channels view only.
  actions_[kListCollapseAll]->setEnabled(showAll);
  actions_[kListExpandAll]->setEnabled(showAll);
}

void ChannelListMenu::SetRecording(bool recording) {
  actions_[kListChannelSettings]->setEnabled(!recording);
}

void ChannelListMenu::SetGuideShown(bool shown) { actions_[kListGuidePanel]->setChecked(shown); }

void ChannelListMenu::Popup(const QPoint& globalPos, int channel) {
  channel_ = channel;
  menu_->popup(globalPos);
}

void ChannelListMenu::PopupFilter(const QPoint& globalPos, int channel) {
  channel_ = channel;
  filterMenu_->popup(globalPos);
}

}  // namespace kvelo
