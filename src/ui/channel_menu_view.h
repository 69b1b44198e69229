#pragma once
// The channel submenu of the main menu ("Каналы") as a view of the channel model: one
// checkable entry per row, captioned with the row's menu caption; choosing entry i runs menu
// command channel base + 1 + i. After a reset the entries are reused in order, and those
// beyond the list stay, captioned "---", disabled and hidden (the numbering of commands never
// changes). Qt menus scroll instead of breaking into columns, so the column breaks of the
// channel menu are not applied here.
//
// User-interface thread only. The menu and the model must outlive the view.
#include <QObject>
#include <functional>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;

namespace kvelo {

class ChannelListModel;

class ChannelMenuView : public QObject {
  Q_OBJECT

 public:
  // runCommand runs a numbered menu command (the entry's command number).
  ChannelMenuView(QMenu* menu, ChannelListModel* model, std::function<void(int)> runCommand,
                  QObject* parent = nullptr);

  // The entry of channel `index`; null when there is none yet.
  QAction* entry(int index) const;
  // Checks the entry of the current channel.
  void SetCurrent(int index);

 private:
  void Rebuild();
  void Update(int first, int last);
  QAction* EnsureEntry(int index);

  QMenu* menu_;
  ChannelListModel* model_;
  std::function<void(int)> runCommand_;
  QActionGroup* group_;
  std::vector<QAction*> entries_;  // entry i at index i
};

}  // namespace kvelo
