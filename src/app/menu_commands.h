#pragma once
// The player's numbered commands. Every user action (menu, hot key, mouse, media key, remote
// control, a second instance, the agent) ends in one of these numbers; the number is also
// the item's index in the main menu, which is built from the fixed template below.
// Everything here is constant data and pure functions, safe from any thread.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kvelo {

enum MenuCommand : int {
  kCmdFullScreen = 0,
  kCmdOtherMonitor = 1,
  kCmdSurfing = 3,
  kCmdVideoOnTop = 4,
  kCmdFullScreenOnTop = 5,
  kCmdChannelList = 7,
  kCmdControlPanel = 8,
  kCmdVideoWindow = 9,
  kCmdVideoSizeMenu = 11,
  kCmdVideoSizeFirst = 12,
  kCmdVideoSizeLast = 28,
  kCmdControlMenu = 29,
  kCmdPlayingTime = 30,
  kCmdPlayPause = 32,
  kCmdStop = 33,
  kCmdRecord = 34,
  kCmdBackgroundRecord = 35,
  kCmdSnapshot = 36,
  kCmdOpenFile = 37,
  kCmdOpenClipboard = 38,
  kCmdVolumeUp = 40,
  kCmdVolumeDown = 41,
  kCmdMute = 42,
  kCmdAudioTrack = 43,
  kCmdChannelBack = 45,
  kCmdChannelForward = 46,
  kCmdPreviousChannel = 47,
  kCmdGuideMenu = 48,
  kCmdGuidePanel = 49,
  kCmdShowProgramme = 51,
  kCmdAutoMatchGuides = 53,
  kCmdExportPlaylist = 54,
  kCmdUpdateGuide = 57,
  kCmdUpdateChannelList = 58,
  kCmdScheduler = 59,
  kCmdSettings = 60,
  kCmdToTray = 62,
  kCmdExit = 64,
  kCmdChannelsMenu = 66,
  kCmdChannelPlaceholder = 67,
};

// Commands 0…66 have hot-key slots; channel entries follow the placeholder.
inline constexpr int kLastFixedCommand = 66;
inline constexpr int kDefaultChannelBase = 67;

enum class MenuItemKind { kCommand, kSeparator, kSubmenu };

struct MenuItemTemplate {
  int number;
  MenuItemKind kind;
  const char* caption;  // the Russian text (UTF-8), translated at start-up
  int parent;           // number of the submenu item that holds it, -1 for the top level
  bool hidden;
  bool disabled;
};

// The items 0…67 in number order.
std::span<const MenuItemTemplate> MainMenuTemplate();

// The template item of a number, or nullptr beyond 67.
const MenuItemTemplate* FindMenuItem(int number);

struct VideoSize {
  int width = 0;
  int height = 0;
};
// The size written in a caption "640x480" (numbers before and after the "x"); nothing when
// the caption is not of that form.
std::optional<VideoSize> VideoSizeFromCaption(std::string_view caption);

// The caption with a hot-key name: the text up to the first tab (when the tab is not at
// the first position), a tab, "(", the key name and ")". An empty key name gives the caption
// cut at its tab.
std::string CaptionWithKeyName(std::string_view caption, std::string_view keyName);

}  // namespace kvelo
