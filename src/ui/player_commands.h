#pragma once
// What the player's commands do: the numbered menu commands (ExecuteMenuCommand), what the
// command map asks of the windows (CommandMapTarget), and the control panel's buttons,
// sliders and selector. It owns the command map, which turns keys, the wheel, media keys and
// remote requests into these commands. Every action goes to the piece that owns it: the
// window layout, the playback controller, the on-screen display, the menus.
//
// The panels still to come (channel list panel, TV-guide list, surfing grid) take the
// CommandMapTarget defaults ("not shown") until their windows implement them here.
//
// The pieces must outlive it. User-interface thread only.
#include <QObject>
#include <QPoint>
#include <functional>
#include <memory>
#include <string>

#include "app/command_map.h"

namespace kvelo {

class ChannelList;
class HotKeyTable;
class OnScreenDisplay;
class PlaybackController;
class PlayerMenus;
class StatusTimer;
class TrayIcon;
class WindowLayout;
struct PanelState;

// The window a close request came from (they share one close handler).
enum class CloseSource { kParent, kMain, kVideo, kSettings };

class PlayerCommands : public QObject, public CommandMapTarget {
  Q_OBJECT

 public:
  struct Pieces {
    WindowLayout& layout;
    PlayerMenus& menus;
    PlaybackController& playback;
    OnScreenDisplay& osd;
    StatusTimer& status;
    TrayIcon& tray;
    ChannelList& channels;
    PanelState& state;
    const HotKeyTable& hotKeys;
    // The close request of a window (menu command 64, the windows' close buttons).
    std::function<void(CloseSource)> requestClose;
  };

  explicit PlayerCommands(Pieces pieces, QObject* parent = nullptr);
  ~PlayerCommands() override;

  CommandMap& commandMap() { return *commandMap_; }

  // Connects the control panel's buttons, sliders and selector and the windows' close
  // buttons to the commands.
  void ConnectControlPanel();

  // Full screen on or off (menu command 0); the channel information shows afterwards.
  void ToggleFullScreen();
  // Plays an address (file or URL) as the File-or-stream entry.
  void PlayAddress(const std::string& mrl);
  // Who loads a channel list file that the open-file command chose (the player role); unset,
  // such a file is played like any other.
  void SetChannelListOpener(std::function<void(const std::string& file)> opener) {
    openChannelList_ = std::move(opener);
  }
  // The main menu at the point, its check marks up to date.
  void ShowMainMenuAt(const QPoint& globalPos);
  // The volume slider's new position: applied and shown.
  void SetVolume(int volume);
  // An item of the main window's own menu.
  void RunPanelMenuItem(int item);
  // Left and context clicks of the tray icon.
  void TrayClicked();
  void TrayMenuRequested(const QPoint& globalPos);

  // --- CommandMapTarget -----------------------------------------------------------------
  void ExecuteMenuCommand(int command) override;
  void RecordActivity() override;
  bool FullScreen() const override;
  bool Docked() const override;
  bool MainWindowVisible() const override;
  bool ChannelCurrent() const override;
  bool Playing() const override;
  int LastChannelNumber() const override;
  void SeekBack() override;
  void SeekForward() override;
  void ChangeRate(double delta) override;
  void ToggleMute() override;
  void StopOrStopRecording() override;
  void PlayLastAgain() override;
  void Pause() override;
  void AdjustStep(AdjustMode mode, int step) override;
  void ChangeZoom(int delta, bool reset) override;
  void CycleAspectRatio() override;
  void CycleFitToWidth() override;
  void ResizeVideoWindow(int percent) override;
  bool OsdVisible() const override;
  bool OsdShowsAdjustment() const override;
  void ShowAdjustment(AdjustMode mode) override;
  void ShowChannelInfo() override;
  bool NumberLabelVisible() const override;
  std::string NumberLabelText() const override;
  void ShowNumberLabel(const std::string& text) override;
  void CommitNumber(int number) override;
  void SelectChannelFromSelector(int index) override;
  void StartAgentAndClose() override;
  int CurrentModifiers() const override;

 private:
  // Seeks by the fraction while the position slider is strictly inside its range.
  void Seek(double delta);

  Pieces pieces_;
  std::unique_ptr<CommandMap> commandMap_;
  std::function<void(const std::string& file)> openChannelList_;
};

}  // namespace kvelo
