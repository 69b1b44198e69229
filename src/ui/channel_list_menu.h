#pragma once
// The context menu of the channel list panel. Its items carry the list menu's command
// numbers 0...25 (the number is the item's place in the menu template, as in the main menu);
// choosing one emits the number with the channel the menu was opened for. The filter
// submenu ("Фильтр") is also what the "..." button of the first group header opens.
//
// The menu itself runs nothing: ChannelListView performs the commands that only change the
// list's view (15, 16, 18, 19) and the play command (0), and hands the rest to the
// composition root (guide panel, channel settings, background recording, provider lists).
//
// User-interface thread only.
#include <QObject>
#include <QPoint>
#include <array>

class QAction;
class QActionGroup;
class QMenu;
class QWidget;

namespace kvelo {

enum ListMenuCommand : int {
  kListPlay = 0,
  kListNewWindow = 1,
  kListGuidePanel = 2,
  kListBackgroundRecord = 3,  // submenu title
  kListRecordFirst = 4,       // "5 минут" ... "до остановки"
  kListRecordLast = 11,
  kListChannelSettings = 13,
  kListFilter = 14,  // submenu title
  kListAllChannels = 15,
  kListFavouritesOnly = 16,
  kListCollapseAll = 18,
  kListExpandAll = 19,
  kListProviderLists = 21,  // submenu title
  kListAddList = 22,
  kListDeleteList = 23,
  kListChooseProvider = 24,
};
inline constexpr int kListMenuItemCount = 26;

// Minutes of the background recording commands 4...11 (5, 15, 30, 60, 90, 180, 300 and 0 for
// "until stopped"); -1 for any other command.
int BackgroundRecordMinutes(int command);

class ChannelListMenu : public QObject {
  Q_OBJECT

 public:
  // parent: the widget the menu belongs to (the list panel); it owns this object.
  explicit ChannelListMenu(QWidget* parent);
  ~ChannelListMenu() override;

  QMenu* menu() const { return menu_; }
  QMenu* filterMenu() const { return filterMenu_; }
  QMenu* recordMenu() const { return recordMenu_; }
  // The submenu the provider lists go into (after its separator, item 25).
  QMenu* providerListsMenu() const { return providerMenu_; }
  // The item of a command number (separators and submenu titles included); null beyond 25.
  QAction* action(int command) const;

  // The channel the next command applies to (0: none selected).
  void SetChannel(int channel) { channel_ = channel; }
  int channel() const { return channel_; }

  // The check marks and states the main timer keeps: the radio items follow the view, item
  // 13 is disabled while a foreground recording runs, item 2 is checked while the guide
  // panel is shown.
  void SetShowAll(bool showAll);
  void SetRecording(bool recording);
  void SetGuideShown(bool shown);

  // Opens the menu, or its filter submenu, at a screen position for a channel.
  void Popup(const QPoint& globalPos, int channel);
  void PopupFilter(const QPoint& globalPos, int channel);

 signals:
  void commandRequested(int command, int channel);

 private:
  QMenu* menu_;  // owned (deleted by the destructor); owns the submenus and every item
  QMenu* recordMenu_ = nullptr;
  QMenu* filterMenu_ = nullptr;
  QMenu* providerMenu_ = nullptr;
  QActionGroup* viewGroup_;
  std::array<QAction*, kListMenuItemCount> actions_{};
  int channel_ = 0;
};

}  // namespace kvelo
