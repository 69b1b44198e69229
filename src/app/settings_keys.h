#pragma once
// The settings key table: every key of the section "Settings" declared once, with where it
// is read (source), its type, its default, its limits, when it is written, where the running
// program keeps its value (the binding) and what it means. SettingsStore::Read/Write,
// kvelo-tool config, the settings window, the start-up's restore and the shutdown's batch
// (app/settings_state.h) all read this table; nothing else lists keys.
//
// The table is constant and every function here is thread-safe. The bindings' functions touch
// the holders they are given, which belong to the user-interface thread.
#include <climits>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kvelo {

class ChannelList;       // channels/channel.h
struct PanelState;       // app/panel_state.h
struct PlaybackPanel;    // playback/playback_panel.h
struct PlaylistOptions;  // channels/playlist_loader.h
class SettingsState;     // app/settings_state.h
class SettingsStore;     // app/settings_store.h
struct SettingKey;

// Where a key is read.
enum class SettingSource {
  kUser,                       // "U": the user settings file only
  kProvider,                   // "P": the provider preset file only
  kProviderThenUser,           // "P→U": the provider value is the default of the user value
  kUserOrProviderUntilModule,  // "U, or P→U while no module has set a value"
};

enum class SettingType { kText, kInt, kFlag };

// When the program writes a key; writtenNote says more (for kElsewhere: where).
enum class SettingWritten {
  kClose,      // by the shutdown sequence
  kNever,      // only a provider or the user sets it by hand
  kElsewhere,  // at the moment named in writtenNote
};

// How a default is found. kFixed uses defaultValue; the others are computed by
// ComputeSettingDefault, falling back to defaultValue when what they need is unknown.
enum class SettingDefaultRule {
  kFixed,
  kM3uAutoload,          // 1 when "url-m3u" is an http://, https:// or ftp:// address
  kVideoWidth,           // main window width, plus the channel list width when it is shown
  kVideoHeight,          // video width × 3 / 4, rounded (halves to even)
  kVideoHeightOverflow,  // 1 when screen width × 100 / screen height > 160
  kRecordingFolder,      // the user's video folder, else documents, with a trailing "/"
  kSnapshotFolder,       // the user's pictures folder, else the recording folder, with a "/"
  kDocked,               // 1 (0 only under the Windows compatibility layer, never here)
  kFont,                 // "MS Shell Dlg 2" ("Arial" only under that layer, never here)
  kHlsGet,               // 1; 0 when the ".Plugin.ZadeDuzav.so" library is beside the program
  kUpdateCheck,          // 1; forced to 0 while that library is there
  kSetVlcArgv,           // the value of "initvlcvars"
  kCustomDistUpdUrl,     // the value of "plugin.updater.url"
  kCustomDistVer,        // the value of "plugin.updater.intver"
  kHomeUrl,              // the maker's home page (a build setting)
  kSupportUrl,           // the home page followed by "#docs"
};

enum class SettingGroup { kWindows, kPlayback, kNetwork };

// Values the shutdown works out itself just before it writes its batch.
struct CloseValues {
  std::string lastChannel = "?";  // "mrl": MD5 of the current channel's Name, or "?"
  bool panelBorder = true;        // "panel-border": the frame state to keep (docked or not)
};

// The objects that hold the settings' values while the player runs. A null member is not
// there: kvelo-tool and tests have none of them, and each start-up step restores only the
// holders that exist by then. None is owned.
struct SettingsHolders {
  PanelState* windows = nullptr;        // the windows' layout and control values
  PlaybackPanel* playback = nullptr;    // the settings panel (playback and common settings)
  PlaylistOptions* playlist = nullptr;  // the channel-list options
  SettingsState* state = nullptr;       // keys no live object holds (edited by the settings window)
  const SettingsStore* store = nullptr;  // where values nobody changed are read from
  const CloseValues* close = nullptr;    // set by the shutdown only
  // The channel list whose view (collapsed groups, favourites, filter) the close keeps.
  const ChannelList* channels = nullptr;
};

// Where the running program keeps a key's value. A row without get is written from the
// settings state (the stored value unless something changed it this run, KeptSettingValue);
// a row without set is not restored into a holder at start-up.
struct SettingBinding {
  // The value to write now; nullopt when it is not to be written (its holder is absent, or
  // the control it depends on is not offered).
  std::optional<std::string> (*get)(const SettingKey& row,
                                    const SettingsHolders& holders) = nullptr;
  // Takes a value read at start-up (as SettingsStore::Read gives it: flags "0"/"1", integers in
  // decimal); does nothing when its holder is absent.
  void (*set)(SettingsHolders& holders, const std::string& value) = nullptr;
};

inline constexpr int kNoLimit = INT_MIN;

struct SettingKey {
  std::string_view key = {};
  SettingGroup group = SettingGroup::kWindows;
  SettingSource source = SettingSource::kUser;
  bool prefixed = false;  // stored as ProfileName + "_" + key when a profile name is set
  SettingType type = SettingType::kText;
  std::string_view defaultValue = {};  // the default, or the fallback of a computed one
  SettingDefaultRule rule = SettingDefaultRule::kFixed;
  bool uiDefault = false;  // the default is the initial state of the control showing it
  int minimum = kNoLimit;  // a smaller value read is raised to this ("raised to at least")
  int maximum = kNoLimit;  // a larger value read is lowered to this ("at most")
  SettingWritten written = SettingWritten::kClose;
  std::string_view writtenNote = {};  // when it is written, in words
  std::string_view defaultNote = {};  // how a computed default is found, in words
  std::string_view meaning = {};
  // Place of a kClose key in the shutdown's batch (1, 2, …); 0 = after the numbered ones, in
  // table order (a new key needs nothing else to be saved).
  int closeOrder = 0;
  SettingBinding binding = {};
};

// The whole table, in the order the settings are documented (windows and layout, playback and
// recording, network and services).
std::span<const SettingKey> SettingsKeys();

// The row of a key (compared case-insensitively, as the file compares keys); null when the
// key is not in the table.
const SettingKey* FindSettingKey(std::string_view key);

// What a computed default needs from its surroundings. Fields left at their zero value are
// unknown; a default that needs an unknown value gives the row's defaultValue.
struct SettingDefaultContext {
  // The current value of another key of the table, read with that key's own rules (used by
  // "m3uautoload", "video-height", "setvlcargv", "customdist-*").
  std::function<std::string(std::string_view key)> valueOf;
  int mainWindowWidth = 0;
  int playlistWidth = 0;
  bool playlistShown = true;
  int screenWidth = 0;
  int screenHeight = 0;
  std::string executablePath;  // for the plug-in test; empty = the profile's executable
};

// The default of a row as text (flags "0"/"1", integers in decimal).
std::string ComputeSettingDefault(const SettingKey& row, const SettingDefaultContext& context);

// An integer limited to the row's minimum and maximum.
int ApplySettingLimits(const SettingKey& row, int value);

// True when a value must be read as the row's default whatever is stored ("update-check"
// while the update plug-in library is present).
bool SettingForcedToDefault(const SettingKey& row, const SettingDefaultContext& context);

// The source and type as the table writes them ("U", "P", "P→U", …; "text", "int", "flag").
std::string_view SettingSourceName(SettingSource source);
std::string_view SettingTypeName(SettingType type);
// The default as a person reads it: the value, or for computed defaults the rule in words.
std::string SettingDefaultDescription(const SettingKey& row);

// The address of the home page and help links: every "http://" removed and "http://" put in
// front, except that an address starting with "https://" keeps its scheme.
std::string NormalizeHomeUrl(std::string_view text);

// The maker's home page address (build setting KVELO_HOME_URL).
std::string_view DefaultHomeUrl();

// The user's folder for recordings and snapshots, with a trailing "/" (see kRecordingFolder).
std::string DefaultRecordingFolder();

// The user's folder for snapshots, with a trailing "/": the pictures folder of the user's
// folders (XDG_PICTURES_DIR, as xdg-user-dir PICTURES gives it), else ~/Pictures when it
// exists, else recordingFolder (DefaultRecordingFolder when that is empty).
std::string DefaultSnapshotFolder(const std::string& recordingFolder);

// True when the library named after the executable with ".Plugin.ZadeDuzav.so" exists.
bool UpdatePluginPresent(const std::string& executablePath);

}  // namespace kvelo
