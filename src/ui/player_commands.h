#pragma once
// What the player's commands do: the numbered menu commands (ExecuteMenuCommand), what the
// command map asks of the windows (CommandMapTarget), and the control panel's buttons,
// sliders and selector. It owns the command map, which turns keys, the wheel, media keys and
// remote requests into these commands. Every action goes to the piece that owns it: the
// window layout, the playback controller, the on-screen display, the menus.
//
// The channel list panel and the TV-guide list answer through the ChannelPanel; the surfing
// grid, still to come, takes the CommandMapTarget defaults ("not shown").
//
// The pieces must outlive it. User-interface thread only.
#include <QObject>
#include <QPoint>
#include <QSize>
#include <functional>
#include <memory>
#include <string>

#include "app/command_map.h"

namespace kvelo {

class ChannelList;
class ChannelPanel;
class HotKeyTable;
class OnScreenDisplay;
class PlaybackController;
class PlayerGuide;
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
    ChannelPanel& channelPanel;
    PlayerGuide& guide;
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

  // The settings window's commands (60 and 53), given once the window exists.
  void SetSettingsCommands(std::function<void(int command)> run) {
    settingsCommands_ = std::move(run);
  }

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
  // A left press on the video at `at` (window size `size`): in the outer tenth of the width
  // on the list's side and between 40 % and 60 % of the height it shows or hides the list.
  void ListEdgeClick(const QPoint& at, const QSize& size);
  // A left press on the video at this screen position, when it lies on the on-screen
  // display's box: with a file's (or an archive programme's) position shown it seeks there
  // (or plays when nothing plays); the volume display gives way to the channel information;
  // anything else becomes the volume display.
  void PressOnOsd(const QPoint& globalPos);
  // The on-screen display's box is shown and holds this screen position.
  bool OsdBoxAt(const QPoint& globalPos) const;
  // The pointer is over the shown box (the cursor then stays in full screen).
  bool PointerOverOsd() const;
  // Left and context clicks of the tray icon.
  void TrayClicked();
  void TrayMenuRequested(const QPoint& globalPos);

  // --- CommandMapTarget -----------------------------------------------------------------
  void ExecuteMenuCommand(int command) override;
  void RecordActivity() override;
  bool GuideVisible() const override;
  bool ListVisible() const override;
  bool ListAtLeftEdge() const override;
  bool ArchivePlaying() const override;
  void GuideSelectEdge(bool last) override;
  void GuideMoveSelection(int step) override;
  void GuideActivateSelection() override;
  void ListSelectEdge(bool last) override;
  void ListMoveSelection(int step) override;
  void ListToggleGroupOfSelection() override;
  void ListActivateSelection() override;
  void ShowList(bool visible) override;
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
  void HideOsd() override;
  void SelectChannelFromSelector(int index) override;
  void StartAgentAndClose() override;
  int CurrentModifiers() const override;

 private:
  // Seeks by the fraction while the position slider is strictly inside its range.
  void Seek(double delta);

  Pieces pieces_;
  std::unique_ptr<CommandMap> commandMap_;
  std::function<void(int)> settingsCommands_;
  std::function<void(const std::string& file)> openChannelList_;
};

}  // namespace kvelo
