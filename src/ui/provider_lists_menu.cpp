/*
 * Rebuilds the list entries of the submenu from a model and runs the confirmed deletion of the
 * current profile. The entries of one fill belong to a named action group, a child of the menu,
 * and the next fill finds them through it; no other record of them is kept.
 */
#include "ui/provider_lists_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMessageBox>

namespace kvelo {
namespace {

// Object name of the action group that holds the list items of a fill.
constexpr const char* kListItemsGroup = "providerListItems";

}  // namespace

void FillProviderListsMenu(QMenu* lists, QAction* deleteAction, const ProviderLists& model,
                           const std::function<void(int k)>& choose) {
  // The items of the last fill are the actions of its group; the menu's other items stay.
  if (auto* previous =
          lists->findChild<QActionGroup*>(kListItemsGroup, Qt::FindDirectChildrenOnly)) {
    // actions() returns a list by value, so the loop goes on undisturbed while each deleted action
    // leaves the group and the menu.
    for (QAction* action : previous->actions()) delete action;
    delete previous;
  }
  auto* group = new QActionGroup(lists);
  group->setObjectName(kListItemsGroup);
  group->setExclusive(true);
  const std::vector<ProviderListItem> items = model.Items();
  for (size_t k = 0; k < items.size(); ++k) {
    QAction* action = lists->addAction(QString::fromStdString(items[k].caption));
    action->setCheckable(true);
    action->setChecked(items[k].current);
    action->setActionGroup(group);
    // choose is captured by copy because the click comes long after the caller's reference may
    // have ended.
    QObject::connect(action, &QAction::triggered, lists,
                     [choose, k] { choose(static_cast<int>(k)); });
  }
  if (deleteAction) deleteAction->setEnabled(model.CanDeleteCurrent());
}

std::optional<ProfileChange> AskAndDeleteCurrentProfile(QWidget* owner, const QString& caption,
                                                        const QString& itemCaption,
                                                        const SettingsStore& store,
                                                        const ProviderLists& model) {
  if (!model.CanDeleteCurrent()) return std::nullopt;
  const QString question = QString::fromStdString(model.DeleteQuestion(itemCaption.toStdString()));
  // No is the default button, so a plain Enter deletes nothing.
  if (QMessageBox::question(owner, caption, question, QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No) != QMessageBox::Yes) {
    return std::nullopt;
  }
  return DeleteCurrentProviderProfile(store, model);
}

}  // namespace kvelo
