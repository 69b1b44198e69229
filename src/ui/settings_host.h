#pragma once
// The settings window in the player: SettingsHost makes the one SettingsWindow of the run over
// the player's holders (the windows' state, the playback core's settings panel, the channel-list
// options, the settings state and the store), answers what the window asks of the player
// (audio devices, a foreground recording, the reference window, the preview return, …) and
// connects the window's signals to the pieces of PlayerUi that carry them out.
//
// It also holds what the player keeps for the window: the preview return address of the
// channel settings opened from the list.
//
// Ownership and lifetime: made by the player role once PlayerUi and the channel-list loader
// exist (the holders are copied into the window at construction); everything it is given must
// outlive it. Destroying it deletes the window, which joins its guide-matching worker. The
// window is never parented to the player's windows, so it goes exactly when the host goes.
// User-interface thread only.
#include <QObject>
#include <functional>
#include <memory>
#include <string>

namespace kvelo {

class PlayerUi;
class SettingsState;
class SettingsStore;
class SettingsWindow;
struct PlaylistOptions;

class SettingsHost : public QObject {
  Q_OBJECT

 public:
  struct Parts {
    PlayerUi& ui;
    PlaylistOptions& playlist;
    SettingsState& settings;
    SettingsStore& store;
    // A restart control: the player closes in order and starts again with args.
    std::function<void(const std::string& args)> restart;
    // The reload button (overwriteAll: every channel's settings are overwritten); empty: none.
    std::function<void(bool overwriteAll)> reloadList;
  };

  explicit SettingsHost(Parts parts, QObject* parent = nullptr);
  ~SettingsHost() override;

  SettingsWindow& window() const { return *window_; }

  // --- start-up, in the order the player role calls them --------------------------------
  void TranslateTexts(const std::string& file);
  // The loaded engine (or none) decides which controls are offered.
  void EngineReady();
  // The compact layout without "Все настройки", and the menu items it leaves out.
  void ApplyCompactLayout();
  // The holders were restored: the controls show them.
  void LoadSettings();
  // The statistics and log report addresses ("reportstat", "reportlog" unless the channel
  // list named them), then the opt-out list clears those the user opted out of.
  void ApplyReportAddresses();

  // --- commands -------------------------------------------------------------------------
  // Main-menu commands 60 (show the window) and 53 (automatic guide matching); false for
  // other commands.
  bool RunMenuCommand(int command);
  // List-menu item "Настройки" for the selected channel: the channel becomes current without
  // restarting playback (unless it already is or a recording runs), remembering what to go
  // back to when the window closes, and the page "Канал" opens.
  void ShowChannelSettings(int selected);
  // The close request of the settings window: true when it was visible and is now hidden
  // (false: the main window is to close).
  bool HideIfVisible();
  // The settings panel changed (a switch filled it, a key adjusted a value).
  void PanelChanged();

 private:
  void ConnectSignals();
  void ConnectAutoMatch();
  // After the window is hidden: back to the channel or address played before the preview.
  void ReturnFromPreview();

  Parts parts_;
  std::unique_ptr<SettingsWindow> window_;
  std::string previewReturnAddress_ = "?";  // played as entry 0 when PreviewReturnIndex is 0
};

}  // namespace kvelo
