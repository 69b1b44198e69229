#pragma once
// The provider-list commands of the list menu: the "Списки" submenu with one item per provider
// list (profile), "Добавить", "Удалить" and "Выбрать провайдера". Switching, adding and
// deleting a list take effect through a restart: the commands hand the ProfileChange to the
// host, which sets RestartArgs, raises the profile removal flag when asked and closes the main
// window. "Выбрать провайдера" is the host's too (the provider dialog and the list reload).
//
// The submenu is refilled from the user settings file each time it is about to show, so it
// always lists what the file holds now. The menu's fixed items (the three commands and the
// separator before the lists) stay in place.
//
// Ownership: the menus and actions belong to whoever built them and must outlive this object
// (or be destroyed with it: connections end with either). User-interface thread only.
#include <QObject>
#include <QString>
#include <functional>

#include "app/settings_store.h"
#include "channels/provider_profiles.h"

class QAction;
class QMenu;
class QWidget;

namespace kvelo {

// The items the commands attach to: ChannelListMenu's items 21-24, or the main menu's
// submenu of the same items (AddProviderListsSubmenu).
struct ProviderListsItems {
  QMenu* lists = nullptr;             // "Списки": the fixed items, a separator, the lists
  QAction* add = nullptr;             // "Добавить"
  QAction* remove = nullptr;          // "Удалить"; its caption starts the deletion question
  QAction* chooseProvider = nullptr;  // "Выбрать провайдера"
};

// Adds the "Списки" submenu with its fixed items to menu, before the action before (at the
// end when null), and returns its items. The captions are the Russian texts, translated with
// the menu when the windows are translated.
ProviderListsItems AddProviderListsSubmenu(QMenu* menu, QAction* before);

class ProviderListCommands : public QObject {
  Q_OBJECT

 public:
  struct Host {
    // Runs a profile change: RestartArgs, the removal flag, then the main window closes.
    std::function<void(const ProfileChange& change)> act;
    // "Выбрать провайдера".
    std::function<void()> chooseProvider;
  };

  // store: the running profile's settings (its profile name is the current list).
  // owner: the parent of the deletion question; caption: its caption (AppTitle).
  ProviderListCommands(SettingsStore store, QWidget* owner, QString caption, Host host,
                       QObject* parent = nullptr);

  // Enables the items, connects the commands to them and refills the lists whenever the
  // submenu is about to show (and once now). An item may be null.
  void Attach(const ProviderListsItems& items);

  // The lists as the menu shows them now (read from the settings file by Refill).
  const ProviderLists& lists() const { return lists_; }

  // Reads the lists anew and refills the submenu.
  void Refill();
  // The commands. Each reads the lists anew first, so a command acts on the file as it is.
  void SwitchTo(int k);
  void Add();
  void DeleteCurrent();

 private:
  void Act(const std::optional<ProfileChange>& change);

  SettingsStore store_;
  QWidget* owner_;
  QString caption_;
  Host host_;
  ProviderListsItems items_;
  ProviderLists lists_;
};

}  // namespace kvelo
