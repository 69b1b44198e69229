#pragma once
// The channel submenu of the main menu for long lists, as a view of the channel model:
// every group of the list becomes a submenu named after it, holding the group's channels;
// without groups the channels are split into pages ("1 – 40", "41 – 80", ...). No menu
// holds more than kMenuPageSize entries: a longer group is split into pages inside its
// submenu, and more than kMenuPageSize groups are split into pages of groups. So a menu
// never needs columns, which on a long list would run off the screen.
//
// Entry i carries menu command channel base + 1 + i and the row's menu
// caption; the File-or-stream entry and the channels before the first group (or in the
// group "$top") stay at the top. The current channel's entry is checked. A reset of the
// model builds the submenus anew; changed rows update their captions.
//
// User-interface thread only. The menu and the model must outlive the view; the entries and
// submenus the view adds are its own and are removed by a rebuild and by its destructor.
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;

namespace kvelo {

class ChannelListModel;

inline constexpr int kMenuPageSize = 40;

class GroupedChannelMenuView : public QObject {
  Q_OBJECT

 public:
  // runCommand runs a numbered menu command (the entry's command number).
  GroupedChannelMenuView(QMenu* menu, ChannelListModel* model, std::function<void(int)> runCommand,
                         QObject* parent = nullptr);
  ~GroupedChannelMenuView() override;

  // The entry of channel `index`; null when there is none.
  QAction* entry(int index) const;
  // Checks the entry of the current channel.
  void SetCurrent(int index);
  // The submenus the view made, in the order they were made (for tests and translation).
  std::vector<QMenu*> submenus() const {
    return std::vector<QMenu*>(submenus_.begin(), submenus_.end());
  }

 private:
  struct Section {
    QString title;  // empty: entries go to the top level
    std::vector<int> channels;
  };

  void Rebuild();
  void Clear();
  void Update(int first, int last);
  std::vector<Section> Sections() const;
  QMenu* AddSubmenu(QMenu* parent, const QString& title);
  void AddEntries(QMenu* target, const std::vector<int>& channels);
  void AddPaged(QMenu* target, const std::vector<int>& channels);

  // The menu may go first (it is the main menu's child, deleted with it): then its submenus
  // went with it, and the view has nothing left to take out of it.
  QPointer<QMenu> menu_;
  ChannelListModel* model_;
  std::function<void(int)> runCommand_;
  QActionGroup* group_;
  std::vector<QAction*> entries_;          // entry i at index i; null when not made
  std::vector<QAction*> topLevel_;         // what the view added to menu_
  std::vector<QPointer<QMenu>> submenus_;  // owned, unless the menu took them with it
  int current_ = -1;
};

}  // namespace kvelo
