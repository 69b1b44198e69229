/*
 * Mirrors the channel model into a menu, one checkable action per row. Rebuild follows a model
 * reset and Update a change of rows; both refresh actions in place, and EnsureEntry adds new ones
 * only at the end. Since an action is never removed or moved, the command number fixed at its
 * creation stays right for its row.
 */
#include "ui/channel_menu_view.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include "app/menu_commands.h"
#include "channels/channel.h"
#include "ui/channel_list_model.h"

namespace kvelo {

ChannelMenuView::ChannelMenuView(QMenu* menu, ChannelListModel* model,
                                 std::function<void(int)> runCommand, QObject* parent)
    : QObject(parent),
      menu_(menu),
      model_(model),
      runCommand_(std::move(runCommand)),
      group_(new QActionGroup(this)) {
  // Checking one entry unchecks the previous one, so SetCurrent never has to clear a mark.
  group_->setExclusive(true);
  connect(model_, &QAbstractItemModel::modelReset, this, &ChannelMenuView::Rebuild);
  connect(model_, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& first, const QModelIndex& last) {
            Update(first.row(), last.row());
          });
  Rebuild();
}

QAction* ChannelMenuView::entry(int index) const {
  if (index < 0 || index >= static_cast<int>(entries_.size())) return nullptr;
  return entries_[static_cast<size_t>(index)];
}

void ChannelMenuView::SetCurrent(int index) {
  if (QAction* action = entry(index)) action->setChecked(true);
}

QAction* ChannelMenuView::EnsureEntry(int index) {
  while (static_cast<int>(entries_.size()) <= index) {
    // Computed before the push, so the size is the new entry's index: entry 0 gets base + 1. The
    // lambda captures the number by value.
    const int command = kDefaultChannelBase + 1 + static_cast<int>(entries_.size());
    QAction* action = menu_->addAction("---");
    action->setCheckable(true);
    group_->addAction(action);
    // The triggered signal fires on the user's choice but not on setChecked, so SetCurrent can
    // move the mark without running a command.
    connect(action, &QAction::triggered, this, [this, command] { runCommand_(command); });
    entries_.push_back(action);
  }
  return entries_[static_cast<size_t>(index)];
}

void ChannelMenuView::Rebuild() {
  const int rows = model_->rowCount();
  for (int i = 0; i < rows && i < ChannelList::kCapacity; ++i) EnsureEntry(i);
  // When a list of 20 rows shrinks to 12, entries 12...19 are hidden here; Update shows them again
  // once the list grows back.
  for (size_t i = static_cast<size_t>(rows); i < entries_.size(); ++i) {
    entries_[i]->setText("---");
    entries_[i]->setEnabled(false);
    entries_[i]->setVisible(false);
  }
  // With no rows this is Update(0, -1), whose loop does not run.
  Update(0, rows - 1);
}

void ChannelMenuView::Update(int first, int last) {
  for (int i = std::max(first, 0); i <= last && i < static_cast<int>(entries_.size()); ++i) {
    QAction* action = entries_[static_cast<size_t>(i)];
    action->setText(model_->index(i).data(ChannelListModel::kMenuCaptionRole).toString());
    action->setEnabled(true);
    action->setVisible(true);
  }
}

}  // namespace kvelo
