/*
 * Mirrors the channel list model in a QMenu, with groups as submenus and long lists split into
 * pages. A model reset discards and rebuilds the entries, while a data change only rewrites the
 * texts of the rows concerned. Sections decides the grouping, and AddPaged and AddEntries turn it
 * into actions. entries_ is indexed by model row, which lets Update and SetCurrent find an action
 * however deep it sits.
 */
#include "ui/grouped_channel_menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <algorithm>

#include "app/menu_commands.h"
#include "channels/channel.h"
#include "ui/channel_list_model.h"

namespace kvelo {
namespace {

// "News & Sport" shows its ampersand instead of taking it for a mnemonic.
QString MenuTitle(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

QString PageTitle(int first, int last) {
  return QString::number(first) + QStringLiteral(" – ") + QString::number(last);
}

}  // namespace

GroupedChannelMenuView::GroupedChannelMenuView(QMenu* menu, ChannelListModel* model,
                                               std::function<void(int)> runCommand, QObject* parent)
    : QObject(parent),
      menu_(menu),
      model_(model),
      runCommand_(std::move(runCommand)),
      group_(new QActionGroup(this)) {
  group_->setExclusive(true);
  connect(model_, &QAbstractItemModel::modelReset, this, &GroupedChannelMenuView::Rebuild);
  connect(model_, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& first, const QModelIndex& last) {
            Update(first.row(), last.row());
          });
  Rebuild();
}

GroupedChannelMenuView::~GroupedChannelMenuView() { Clear(); }

QAction* GroupedChannelMenuView::entry(int index) const {
  if (index < 0 || index >= static_cast<int>(entries_.size())) return nullptr;
  return entries_[static_cast<size_t>(index)];
}

void GroupedChannelMenuView::SetCurrent(int index) {
  // Remembered even when no such entry exists yet, so that Rebuild can check it later. The
  // exclusive group unchecks the previous entry.
  current_ = index;
  if (QAction* action = entry(index)) action->setChecked(true);
}

// Takes out only what this object added; other actions in menu_ stay. They are removed while the
// pointers in topLevel_ are still valid, before the submenus and entries are deleted.
void GroupedChannelMenuView::Clear() {
  if (menu_)
    for (QAction* action : topLevel_) menu_->removeAction(action);
  topLevel_.clear();
  // Submenus own their entries; deleting them (children before parents) removes those too.
  for (auto it = submenus_.rbegin(); it != submenus_.rend(); ++it) delete it->data();
  submenus_.clear();
  // The entries are this object's children.
  for (QAction* action : entries_) delete action;
  entries_.clear();
}

std::vector<GroupedChannelMenuView::Section> GroupedChannelMenuView::Sections() const {
  std::vector<Section> sections(1);  // the untitled top part
  const int rows = std::min(model_->rowCount(), ChannelList::kCapacity);
  // Starts at 1 because Rebuild puts row 0 at the top of the menu on its own.
  for (int i = 1; i < rows; ++i) {
    // A named row opens a section and unnamed rows after it join that section. Groups "", "News",
    // "", "$top", "" on rows 1 to 5 give untitled {1}, "News" {2, 3} and untitled {4, 5}. A name
    // that returns later opens a section of its own.
    const QString group = model_->index(i).data(ChannelListModel::kGroupRole).toString();
    if (!group.isEmpty()) {
      if (group == QLatin1String("$top")) {
        if (!sections.back().title.isEmpty()) sections.push_back({});
      } else {
        sections.push_back({group, {}});
      }
    }
    sections.back().channels.push_back(i);
  }
  return sections;
}

QMenu* GroupedChannelMenuView::AddSubmenu(QMenu* parent, const QString& title) {
  auto* submenu = new QMenu(title);  // owned by submenus_
  submenus_.push_back(submenu);
  QAction* action = parent->addMenu(submenu);
  // Only direct children of menu_ are recorded; deeper ones vanish with their submenu.
  if (parent == menu_) topLevel_.push_back(action);
  return submenu;
}

void GroupedChannelMenuView::AddEntries(QMenu* target, const std::vector<int>& channels) {
  for (int channel : channels) {
    const int command = kDefaultChannelBase + 1 + channel;
    auto* action = new QAction(this);
    action->setCheckable(true);
    group_->addAction(action);
    connect(action, &QAction::triggered, this, [this, command] { runCommand_(command); });
    target->addAction(action);
    if (target == menu_) topLevel_.push_back(action);
    // Writes by index, so entries_ must already have its full size.
    entries_[static_cast<size_t>(channel)] = action;
  }
}

void GroupedChannelMenuView::AddPaged(QMenu* target, const std::vector<int>& channels) {
  const size_t size = channels.size();
  const auto pageSize = static_cast<size_t>(kMenuPageSize);
  if (size <= pageSize) return AddEntries(target, channels);
  // Pages of 40 entries; when those are more than 40, pages of 40 pages, and so on.
  size_t span = pageSize;
  while ((size + span - 1) / span > pageSize) span *= pageSize;
  // 100 channels give pages of 40, 40 and 20. 1600 still fit in 40 pages, but 1601 would need 41,
  // so span grows to 1600 and the first page is split again by the recursive call.
  for (size_t first = 0; first < size; first += span) {
    const size_t end = std::min(size, first + span);
    const std::vector<int> page(channels.begin() + static_cast<std::ptrdiff_t>(first),
                                channels.begin() + static_cast<std::ptrdiff_t>(end));
    // A section holds consecutive rows, so the first and last row number describe the page
    // exactly.
    AddPaged(AddSubmenu(target, PageTitle(page.front(), page.back())), page);
  }
}

void GroupedChannelMenuView::Rebuild() {
  Clear();
  const int rows = std::min(model_->rowCount(), ChannelList::kCapacity);
  // Sized before AddEntries runs; with an empty model the vector stays empty and entry returns
  // null.
  entries_.assign(static_cast<size_t>(std::max(rows, 0)), nullptr);
  if (rows <= 0) return;
  AddEntries(menu_, {0});
  std::vector<Section> sections = Sections();
  // These point into sections, which must not change until the loops below are done. Untitled
  // channels are added at once and titled ones wait, so "$top" rows listed after a group still
  // appear above all groups.
  std::vector<const Section*> titled;
  for (const Section& section : sections) {
    if (section.title.isEmpty())
      AddPaged(menu_, section.channels);
    else
      titled.push_back(&section);
  }
  // Groups go straight into the menu while they fit; more become pages of groups.
  const bool pagedGroups = static_cast<int>(titled.size()) > kMenuPageSize;
  // Up to 40 groups take one pass straight into menu_. With 41, the first holder gets 40 and the
  // second gets one.
  for (size_t first = 0; first < titled.size(); first += kMenuPageSize) {
    const size_t end = std::min(titled.size(), first + kMenuPageSize);
    QMenu* holder = menu_;
    if (pagedGroups) {
      holder = AddSubmenu(menu_, MenuTitle(titled[first]->title) + QStringLiteral(" – ") +
                                     MenuTitle(titled[end - 1]->title));
    }
    for (size_t k = first; k < end; ++k)
      AddPaged(AddSubmenu(holder, MenuTitle(titled[k]->title)), titled[k]->channels);
  }
  // The actions were created without text, so this fills in the captions; the check mark went with
  // the old actions and is set again.
  Update(0, rows - 1);
  if (current_ >= 0) SetCurrent(current_);
}

void GroupedChannelMenuView::Update(int first, int last) {
  // The bounds make a range beyond the built entries harmless, since rows past the capacity have
  // no action.
  for (int i = std::max(first, 0); i <= last && i < static_cast<int>(entries_.size()); ++i) {
    if (QAction* action = entries_[static_cast<size_t>(i)])
      action->setText(model_->index(i).data(ChannelListModel::kMenuCaptionRole).toString());
  }
}

}  // namespace kvelo
