#pragma once
// The player's menus: the main menu built from the numbered menu template (its channel
// submenu is a GroupedChannelMenuView over the channel model: a submenu per group and pages of
// 40, so that long lists stay usable), the main window's own small menu,
// the key names in the captions and the button tooltips taken from them, and the check marks
// and visibility the main timer keeps up to date.
//
// Ownership: the menus are top-level (no parent widget) and deleted with this object; the
// main window and the model must outlive it. User-interface thread only.
#include <QObject>
#include <QPoint>
#include <functional>
#include <map>

class QAction;
class QMenu;

namespace kvelo {

class ChannelListModel;
class GroupedChannelMenuView;
class HotKeyTable;
class MainWindow;
class WindowLayout;
struct PanelState;

// The items of the main window's own menu (their index in it).
enum class PanelMenuItem : int {
  kOnTop = 0,
  kFrame = 1,
  kDock = 2,
  kMinimize = 4,
  kToTray = 5,
  kClose = 7,
};

class PlayerMenus : public QObject {
  Q_OBJECT

 public:
  // runCommand runs a numbered menu command (main-menu items and channel entries).
  PlayerMenus(MainWindow* main, ChannelListModel* channels, std::function<void(int)> runCommand,
              QObject* parent = nullptr);
  ~PlayerMenus() override;

  QMenu* mainMenu() const { return mainMenu_; }
  QMenu* panelMenu() const { return panelMenu_; }
  GroupedChannelMenuView& channelMenu() const { return *channelMenuView_; }
  // The action of main-menu command n (0 … 67 and the channel entries); null when absent.
  QAction* action(int command) const;
  bool enabled(int command) const;

  // Puts the key names of the table into the captions, and the captions into the tooltips of
  // the control panel's buttons.
  void ShowHotKeys(const HotKeyTable& hotKeys);
  // Check marks and visibility by the windows' state (main timer, and before a menu opens).
  void UpdateChecks(const WindowLayout& layout, const PanelState& state);
  // The size items 12…28 are checked when the video window has their size.
  void UpdateSizeChecks(int videoWidth, int videoHeight);
  // Item 30: the playing time (" … / … "), or "(( Live ))" for a live stream.
  void ShowPlayingTime(const QString& timeText);
  void SetReloadEnabled(bool enabled);
  // Item 57 (guide update) is disabled while an update runs.
  void SetGuideUpdateEnabled(bool enabled);
  // The check marks of items 7 (channel list) and 49 (guide list).
  void SetPanelChecks(bool listShown, bool guideShown);
  void PopupMainMenu(const QPoint& globalPos);

 signals:
  // An item of the main window's own menu was chosen.
  void panelItemChosen(PanelMenuItem item);

 private:
  void BuildMainMenu();
  void BuildPanelMenu();

  MainWindow* main_;
  std::function<void(int)> runCommand_;
  QMenu* mainMenu_ = nullptr;   // owned
  QMenu* panelMenu_ = nullptr;  // owned
  QMenu* channelSubmenu_ = nullptr;
  GroupedChannelMenuView* channelMenuView_ = nullptr;  // child of this
  std::map<int, QAction*> actions_;
};

}  // namespace kvelo
