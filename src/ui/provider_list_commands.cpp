/*
 * Connects the provider-list menu items to operations on the stored profiles. Attach keeps the
 * items, hooks up their signals and runs a first Refill; after that, each opening of the submenu
 * reads the lists from the store again and rebuilds its entries. Picking, adding or deleting a
 * list yields an optional ProfileChange, and Act passes it on to the host, which carries it out.
 */
#include "ui/provider_list_commands.h"

#include <QAction>
#include <QMenu>

#include "ui/provider_lists_menu.h"
#include "util/date_time.h"

namespace kvelo {
namespace {

// The captions of the list menu's provider items (translated with the menu).
constexpr const char* kListsCaption = "Списки";
constexpr const char* kAddCaption = "Добавить";
constexpr const char* kDeleteCaption = "Удалить";
constexpr const char* kChooseProviderCaption = "Выбрать провайдера";

}  // namespace

ProviderListsItems AddProviderListsSubmenu(QMenu* menu, QAction* before) {
  auto* lists = new QMenu(QString::fromUtf8(kListsCaption), menu);
  lists->setObjectName("providerListsMenu");
  menu->insertMenu(before, lists);
  ProviderListsItems items;
  items.lists = lists;
  items.add = lists->addAction(QString::fromUtf8(kAddCaption));
  items.remove = lists->addAction(QString::fromUtf8(kDeleteCaption));
  items.chooseProvider = lists->addAction(QString::fromUtf8(kChooseProviderCaption));
  // FillProviderListsMenu appends the lists at the end of the menu, so they land below this
  // separator.
  lists->addSeparator();
  return items;
}

ProviderListCommands::ProviderListCommands(SettingsStore store, QWidget* owner, QString caption,
                                           Host host, QObject* parent)
    : QObject(parent),
      store_(std::move(store)),
      owner_(owner),
      caption_(std::move(caption)),
      host_(std::move(host)) {}

// Meant to run once per set of items: each connect adds a further connection, so a repeat would
// run a command twice per click.
void ProviderListCommands::Attach(const ProviderListsItems& items) {
  items_ = items;
  if (items_.lists) {
    items_.lists->menuAction()->setEnabled(true);
    connect(items_.lists, &QMenu::aboutToShow, this, &ProviderListCommands::Refill);
  }
  if (items_.add) {
    items_.add->setEnabled(true);
    connect(items_.add, &QAction::triggered, this, &ProviderListCommands::Add);
  }
  // Not enabled here like the others: its state depends on the current profile, and the Refill
  // below sets it.
  if (items_.remove) {
    connect(items_.remove, &QAction::triggered, this, &ProviderListCommands::DeleteCurrent);
  }
  if (items_.chooseProvider) {
    items_.chooseProvider->setEnabled(true);
    connect(items_.chooseProvider, &QAction::triggered, this, [this] {
      if (host_.chooseProvider) host_.chooseProvider();
    });
  }
  Refill();
}

void ProviderListCommands::Refill() {
  lists_ = LoadProviderLists(store_);
  if (items_.lists) {
    FillProviderListsMenu(items_.lists, items_.remove, lists_, [this](int k) { SwitchTo(k); });
  } else if (items_.remove) {
    // With no submenu there is nothing to fill, but the delete item must still follow the current
    // profile.
    items_.remove->setEnabled(lists_.CanDeleteCurrent());
  }
}

void ProviderListCommands::SwitchTo(int k) {
  // The menu item k was built from the lists read when the menu opened; the same read gives
  // the same order unless the file changed meanwhile, and then the name written is that of
  // the list at place k now.
  lists_ = LoadProviderLists(store_);
  Act(SwitchProviderProfile(store_, lists_, k));
}

void ProviderListCommands::Add() { Act(AddProviderProfile(store_, LocalNow())); }

void ProviderListCommands::DeleteCurrent() {
  // The question and the deletion share this one reading, so both work on the same model.
  lists_ = LoadProviderLists(store_);
  const QString itemCaption =
      items_.remove ? items_.remove->text() : QString::fromUtf8(kDeleteCaption);
  Act(AskAndDeleteCurrentProfile(owner_, caption_, itemCaption, store_, lists_));
}

void ProviderListCommands::Act(const std::optional<ProfileChange>& change) {
  // An empty change, such as after the answer No, ends here without calling the host.
  if (change && host_.act) host_.act(*change);
}

}  // namespace kvelo
