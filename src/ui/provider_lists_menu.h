#pragma once
// The provider-list part of the list menu ("Списки", "Добавить", "Удалить", "Выбрать
// провайдера") built from the core's model (channels/provider_profiles.h), and the deletion
// question. The menu's owner runs what the commands return: it sets RestartArgs, raises the
// profile removal flag when asked, and closes the main window.
//
// User-interface thread only.
#include <QString>
#include <functional>
#include <optional>

#include "channels/provider_profiles.h"

class QAction;
class QMenu;
class QWidget;

namespace kvelo {

class SettingsStore;

// Fills lists (the "Списки" submenu) anew with one checkable item per profile, captioned with
// its address ("<None>" when empty), the current one checked, after the menu's other items;
// choosing item k calls choose(k). The items of an earlier fill are replaced; the menu's other
// items (the commands and the separator before the lists) stay. Enables deleteAction
// ("Удалить") only while a named profile is current. deleteAction may be null.
void FillProviderListsMenu(QMenu* lists, QAction* deleteAction, const ProviderLists& model,
                           const std::function<void(int k)>& choose);

// "Удалить": asks (question icon, Yes/No, caption) the item's caption + the quoted address +
// " ?"; on Yes deletes the current profile (DeleteCurrentProviderProfile). nullopt when the
// user said No or nothing could be deleted.
std::optional<ProfileChange> AskAndDeleteCurrentProfile(QWidget* owner, const QString& caption,
                                                        const QString& itemCaption,
                                                        const SettingsStore& store,
                                                        const ProviderLists& model);

}  // namespace kvelo
