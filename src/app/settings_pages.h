#pragma once
// What the settings window shows of the settings key table: which key sits on which page,
// with what kind of control and caption, which of them restart the player, which stay in the
// compact layout, and how a control's state turns into the key's value and back. Defaults,
// types and limits are the table's (app/settings_keys.h); this page description adds none.
// Controls that hold no key (labels, links that act, buttons) are the window's own.
//
// Also the pieces of the window's behaviour that need no window: the plan of a restart for a
// setting, the address text of the remote-control box, the provider-link rule of the compact
// layout and the start-up choice of the multicast interface.
//
// Constant data and pure functions; thread-safe.
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvelo {

enum class SettingsPage { kGeneral = 0, kAdvanced = 1, kChannel = 2, kAbout = 3, kWindow = 4 };
inline constexpr int kSettingsPageCount = 4;  // kWindow: below the pages

// How a control shows its key's value.
enum class SettingControlKind {
  kCheck,           // flag, on = "1"
  kInvertedCheck,   // flag, on = "0" ("playlist-style", "menu-style", "docked")
  kTriStateCheck,   // int 0, 1, 2; a click cycles
  kCommonCheck,     // a small owner-drawn flag box of the channel page
  kField,           // one-line text
  kDigitsField,     // one-line text of digits only
  kList,            // drop-down of fixed entries; the value is the chosen entry's text
  kEditableList,    // drop-down whose text the user may also type
  kIndexList,       // drop-down; the value is the entry's index
  kScaleList,       // drop-down "10" … "36"; entry i is the scale 100 + 20 × i percent
  kSpin,            // a number −100 … 99 with up/down arrows
  kInactivityTime,  // check box and "HH:mm" field: "0" off, else the time in hours
  kSlider,          // a slider (the channel page's hidden zoom slider)
  kButton,          // a button acting on its key ("sroff")
  kLink,            // a link acting on its key ("colors", "usedshow", "home-url", …)
  kPages,           // the page control itself ("cfgpage")
};

// The eight controls whose change restarts the player (RestartForSetting).
enum class RestartControl {
  kNone,
  kChooseProvider,  // "Выбрать провайдера" (a link without a key)
  kEngineSwitch,    // "DShow <=> VLC"
  kAllSettings,     // "Все настройки"
  kRewind,          // "Перемотка эфира назад"
  kCompactPanel,    // "Сокращённая панель"
  kUpdateCheck,     // "Проверять наличие обновлений"
  kRemoteControl,   // "Разрешить управление со смартфона"
  kPreprocessor,    // "Препроцессор HLS и RTMP"
};

struct SettingControl {
  SettingsPage page = SettingsPage::kGeneral;
  std::string_view key;
  SettingControlKind kind = SettingControlKind::kCheck;
  std::string_view caption;  // the box's text, or the label above or before the control
  RestartControl restart = RestartControl::kNone;
  bool compact = false;                            // shown in the compact layout too
  std::span<const std::string_view> entries = {};  // fixed list entries, in list order
};

// Every keyed control of the window, page by page from top to bottom.
std::span<const SettingControl> SettingsControls();
// The control of a key; null when the window shows no control for it.
const SettingControl* FindSettingControl(std::string_view key);

// The two built-in suggestions of the guide-address list: a zipped JTV archive and a gzipped
// XMLTV file of public guide services. Automatic matching starts with the first.
inline constexpr std::array<std::string_view, 2> kGuideAddressSuggestions = {
    "https://raw.githubusercontent.com/topiptvinfo/epg/main/jtv.zip",
    "https://iptvx.one/epg/epg.xml.gz"};
// The entries of the list font list: "10", "12", … "36".
inline constexpr std::array<std::string_view, 14> kListFontSizes = {
    "10", "12", "14", "16", "18", "20", "22", "24", "26", "28", "30", "32", "34", "36"};
// Main-menu and list-menu items the compact layout hides.
inline constexpr std::array<int, 12> kCompactHiddenMainMenuItems = {9,  11, 30, 31, 37, 38,
                                                                    40, 41, 51, 53, 54, 55};
inline constexpr std::array<int, 2> kCompactHiddenListMenuItems = {12, 13};
// The channel page's spin range (shown values).
inline constexpr int kShiftSpinMinimum = -100;
inline constexpr int kShiftSpinMaximum = 99;

// ---- Control state <-> setting value ----------------------------------------------------

// Whether a check box of that kind is on for the value ("1"/"0", any number for flags).
bool CheckedFromSetting(SettingControlKind kind, std::string_view value);
std::string SettingFromChecked(SettingControlKind kind, bool checked);
// The state 0, 1 or 2 of a three-state box.
int TriStateFromSetting(std::string_view value);
// The entry a list of that kind shows for the value (index and scale lists), limited to the
// list; −1 for other kinds.
int ListIndexFromSetting(SettingControlKind kind, std::string_view value, int entryCount);
std::string SettingFromListIndex(SettingControlKind kind, int index);

// The inactivity controls: the box is on when the value is not "0"; the field shows the value
// in hours ("1.5" or "1,5" is 1:30), 3 hours while off or unreadable. Minutes since 00:00.
struct InactivityChoice {
  bool on = false;
  int minutes = 180;
};
InactivityChoice InactivityFromSetting(std::string_view value);
// "0" when off, else the hours as a decimal number with a full stop ("1.5", "0.25", "2").
std::string SettingFromInactivity(bool on, int minutes);

// The audio-device list: "Auto" (first entry) stands for the empty value.
std::string AudioDeviceEntry(std::string_view value);
std::string AudioDeviceSetting(std::string_view entry);

// ---- Behaviour that needs no window ----------------------------------------------------

// What RestartForSetting does for a control, given its new state.
struct RestartPlan {
  bool flipBack = false;  // a foreground recording runs: a box goes back, nothing else
  bool restart = false;   // otherwise: the player restarts
  bool hideWindow = false;
  std::optional<std::string> cache;   // the network cache becomes this first
  std::optional<bool> useDirectShow;  // "usedshow" is written at once
  bool showRemoteAddresses = false;   // the address box of the remote control first
  std::string restartArgs;            // "/nosplash /cfg", " " or "/preconf"
};
// switchedOn: the box's new state (ignored for links); windowVisible: the settings window is
// shown; cacheText: the network cache's text; usingEngine: the player plays through the
// engine (not the second playback path).
RestartPlan PlanRestartForSetting(RestartControl control, bool switchedOn, bool recording,
                                  bool windowVisible, std::string_view cacheText, bool usingEngine);

// The "%s" of the remote-control message: every address followed by ":", the port and a
// line break.
std::string RemoteControlAddresses(const std::vector<std::string>& addresses,
                                   std::string_view port);

// Whether the compact layout shows "Выбрать провайдера": not when the provider preset file
// lists at most one channel list ("count" of its section "List" at most 1), gives no
// "list-url" there, and the playlist address is not empty.
bool ProviderChoiceShownCompact(const std::string& providerFile, std::string_view playlistAddress);

// The start-up choice of the multicast interface: a value with ":" or "," (a proxy, a list)
// or one of the entries stays; any other (the default "?") becomes the first entry from the
// second on that lies in the subnet "lansubnet", else the first entry ("Auto").
std::string MulticastInterfaceChoice(std::string_view value,
                                     const std::vector<std::string>& entries,
                                     std::string_view lanSubnet);

}  // namespace kvelo
