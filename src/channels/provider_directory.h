#pragma once
// The provider directory: the list of providers the provider dialog offers at the first start
// (or on request), where it comes from (an address the provider preset names, the built-in
// directory addresses of the settings, or the preset file itself), how an entry leads to the
// channel-list address (directly, through a further directory, or through a provider record),
// and the settings the dialog writes. Everything here is Qt-free; the dialog
// (ui/provider_dialog.h) shows it and runs the fetches through ProviderFetch
// (channels/provider_fetch.h).
//
// Files: the directory files (the provider lists file and a preset file that is its own
// directory) are INI files with the section "List". Keys compare case-insensitively.
//
// Unless a function says otherwise it is pure and thread-safe; the functions that read or
// write files say so, and may be called from any thread.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/date_time.h"

namespace kvelo {

class SettingsStore;

// ---- file format tokens ----
inline constexpr std::string_view kProviderListSection = "List";
// Directory file: "Count", then per entry i (1…Count, decimal) i + the suffix.
inline constexpr std::string_view kDirectoryCountKey = "Count";
inline constexpr std::string_view kEntryNameSuffix = "name";
inline constexpr std::string_view kEntryListSuffix = "um3u";       // channel-list address
inline constexpr std::string_view kEntryRecordSuffix = "uini";     // provider record address
inline constexpr std::string_view kEntryDirectorySuffix = "ulst";  // further directory
inline constexpr std::string_view kAutoOkKey = "auto-ok";
// Provider preset file, section "List".
inline constexpr std::string_view kPresetListUrlKey = "list-url";
inline constexpr std::string_view kPresetCountKey = "count";
// Provider record: from this marker on the text is split at "|"; field 24 is the address.
inline constexpr std::string_view kRecordMarker = "?Globals";
inline constexpr int kRecordAddressField = 24;

// The settings keys the dialog reads and writes.
inline constexpr std::string_view kBuiltInDirectoryKeys[2] = {"url-provlist1", "url-provlist2"};
inline constexpr std::string_view kPlaylistAddressKey = "url-m3u";  // prefixed
inline constexpr std::string_view kGuideAddressKey = "url-tvg";     // prefixed, erased

// Receive time-out of every directory and record download, in seconds.
inline constexpr int kProviderFetchTimeoutSeconds = 5;
// A directory or record larger than this is not one (the download is cut off and refused).
inline constexpr std::int64_t kMaxProviderFileBytes = std::int64_t{1} << 20;
// Entries beyond this number of a directory are ignored (a "Count" from outside input).
inline constexpr int kMaxProviderEntries = 1000;

// The dialog's result as start-up sees it: 0 while open, 1 closed without applying, 2 applied
// (ProviderApplied).
enum ProviderDialogResult : int {
  kProviderDialogOpen = 0,
  kProviderDialogClosed = 1,
  kProviderDialogApplied = 2,
};

// ---- directories ----
struct ProviderEntry {
  std::string name;              // caption shown in the list
  std::string listAddress;       // "um3u"
  std::string recordAddress;     // "uini": used when listAddress is empty
  std::string directoryAddress;  // "ulst": choosing the entry loads this directory instead
};

struct ProviderDirectory {
  std::vector<ProviderEntry> entries;  // entry i of the file is entries[i - 1]
  bool autoOk = false;                 // "auto-ok" = 1: one entry is confirmed automatically
};

// Reads the section "List" of a directory file: "Count" entries (at most
// kMaxProviderEntries; a missing or negative count gives none), each with its four keys
// (missing keys are empty). A missing or unreadable file gives an empty directory.
// Reads the file; thread-safe.
ProviderDirectory ReadProviderDirectory(const std::string& file);

// The provider preset file's section "List".
struct ProviderPreset {
  bool exists = false;
  std::string listUrl;  // "list-url": the directory to fetch instead of the built-in ones
  int count = 0;        // "count" >= 1: the preset file itself is the directory
};
// Reads the file; thread-safe.
ProviderPreset ReadProviderPreset(const std::string& presetFile);

// Where the dialog's directories come from. Copied into the fetch thread.
struct ProviderSources {
  std::string presetFile;  // the provider preset file (FilePath 7); need not exist
  std::string listFile;    // the provider lists file (FilePath 5)
  // The built-in directory addresses, primary and secondary (settings "url-provlist1" and
  // "url-provlist2", empty unless a provider or the user sets them). The server they name is
  // the maker's list server: requests to it carry the "User-Agent" line.
  std::string builtInAddresses[2];
};

// The sources of the current profile: the files of the profile and the two settings (read
// P→U through the store). Reads files; thread-safe.
ProviderSources ProviderSourcesFromSettings(const SettingsStore& store);

// True when the address is on the maker's list server: its scheme, host and port equal those
// of a non-empty built-in address (compared without case).
bool IsMakerListAddress(const std::string& url, const ProviderSources& sources);

// ---- the directory fetch (LoadProviderList) ----
// The "Local-date" value: the local date and time as "Thu, 17 Dec 2026 14:42:00 +0300"
// (English names, the zone offset as sign, hours and minutes). Reads the time zone.
std::string LocalDateHeaderValue(DateTime localNow);

// The request header lines of a directory download: "Local-date: " + localDate, CR LF, then
// only for the maker's list server "User-Agent: " + agent + " " + ProductToken + CR LF, then
// "Connection: close" (no final CR LF).
std::string ProviderRequestHeaders(const std::string& url, const ProviderSources& sources,
                                   const std::string& localDate, const std::string& agent);

enum class DirectorySource {
  kAddress,     // the dialog's directory address ("list-url" or a chosen "ulst")
  kBuiltIn,     // built-in address number attempt (may be empty: nothing to fetch)
  kPresetFile,  // the preset file is the directory
};
struct DirectoryFetchStep {
  DirectorySource source = DirectorySource::kBuiltIn;
  std::string address;  // empty for kPresetFile and for an empty built-in address
};
// Step 2 of the fetch for attempt 1 or 2: the directory address when set; otherwise, when the
// preset's count is below 1, the built-in address number attempt; otherwise the preset file.
DirectoryFetchStep PlanDirectoryFetch(const ProviderSources& sources, const ProviderPreset& preset,
                                      const std::string& directoryAddress, int attempt);

// The one place provider files are downloaded (directories and records): a GET with the
// 5-second receive time-out and the header lines given. The body is refused (nullopt) when it
// passes kMaxProviderFileBytes, when the transfer fails or is stopped through stop, or when
// the answer is not a success. The transfer ends soon after stop is set (within about a
// second even while the server sends nothing). The call sets stop itself when the body grows
// past the limit. Blocks; thread-safe.
std::optional<std::string> DownloadProviderText(const std::string& url, const std::string& headers,
                                                std::atomic<bool>& stop);

struct LoadedDirectory {
  ProviderDirectory directory;
  // The directory's file, to become the provider lists file: a downloaded copy beside the
  // lists file, or the preset file itself. Empty when nothing was loaded.
  std::string file;
  bool downloaded = false;  // file is a temporary download the caller moves or deletes
};
// LoadProviderList's fetch steps without the dialog: attempt 1, and when that gives no entries,
// attempt 2 (the secondary built-in address), unless stop is set. A download goes into
// listFile + "." + partTag + ".part" (one name per fetch, so that an abandoned fetch never
// writes the file of a newer one). Blocks (up to two downloads); thread-safe for distinct
// partTags.
LoadedDirectory LoadProviderList(const ProviderSources& sources,
                                 const std::string& directoryAddress, const std::string& partTag,
                                 std::atomic<bool>& stop);

// ---- provider records ----
// The channel-list address of a provider record: from the first "?Globals" on, field 24 of the
// text split at "|" (a field counts only when a "|" follows it), blanks and line breaks
// trimmed. nullopt when the marker is missing, the record is too short, or the field is not
// an http://, https:// or ftp:// address with a host (it is outside input: nothing else may
// become the channel list).
std::optional<std::string> ChannelListAddressFromRecord(std::string_view record);

// ---- the dialog's decisions ----
// Step 9 of the start-up: the dialog runs with "/preconf", or on a first run when there are no
// arguments or the first one is exactly "/pd".
bool ProviderDialogWanted(const std::vector<std::string>& args, bool firstRun);

// What the dialog starts with.
struct ProviderDialogStart {
  std::string directoryAddress;  // "list-url" of the preset file
  ProviderPreset preset;
  bool addressRadio = false;  // start with the address choice, not the provider list
  // Some directory can be fetched at all (a "list-url", a preset directory or a built-in
  // address); without one the provider choice is not offered.
  bool directoryAvailable = false;
};
// Opening: the address choice when a profile name is set, when a translation file exists and
// no preset file does, or when there is no directory to offer at all (no "list-url", no
// preset directory, no built-in address); otherwise the provider list. Reads the preset file.
ProviderDialogStart PrepareProviderDialog(const ProviderSources& sources, bool profileNameSet,
                                          bool translationFileExists);

// Step 7 of the fetch: entry 0 is selected when the list has entries and the preset file
// exists or a directory address is set.
bool SelectFirstEntryAfterLoad(const ProviderDirectory& directory, bool presetExists,
                               const std::string& directoryAddress);
// Step 7: OK is pressed by itself when nothing is selected, the list holds exactly one entry,
// the program was started without arguments and "auto-ok" is 1.
bool AutoConfirmAfterLoad(const ProviderDirectory& directory, int selectedIndex,
                          bool startedWithoutArguments);

enum class ProviderChoiceAction {
  kApply,             // write address as the channel list and close
  kLoadSubDirectory,  // directoryAddress becomes the dialog's directory; load it
  kFetchRecord,       // fetch recordAddress; its field 24 is the address to apply
  kNothing,           // nothing chosen: the dialog stays as it is
};
struct ProviderChoice {
  ProviderChoiceAction action = ProviderChoiceAction::kNothing;
  std::string address;           // kApply
  std::string directoryAddress;  // kLoadSubDirectory
  std::string recordAddress;     // kFetchRecord
};
// ApplyProviderChoice's decision (OK). With the address choice the typed text is applied (an
// empty one too: the user chose to give no list). With the provider list and at least one
// entry, entry selectedIndex + 1 decides: its "ulst" loads that directory; else its "um3u" is
// applied; else its "uini" is fetched; an entry with none of them (or no selection) does
// nothing. The provider list without entries applies an empty address.
ProviderChoice DecideProviderChoice(bool addressRadio, const std::string& typedAddress,
                                    const ProviderDirectory& directory, int selectedIndex);

// Step 3 of OK: "url-m3u" (prefixed) := address and "url-tvg" (prefixed) erased. False when
// the settings file could not be written. Writes the user settings file; thread-safe.
bool ApplyProviderAddress(const SettingsStore& store, const std::string& address);

// Closing, any way: deletes the provider lists file; when the user settings file does not
// exist, writes an empty "url-m3u" (so the next start is no first run). Returns the result to
// publish. Writes files; thread-safe.
ProviderDialogResult CloseProviderDialog(const SettingsStore& store, const ProviderSources& sources,
                                         bool applied);

// The "…" button: the chosen file goes into the address field, except the playlist cache file
// (FilePath 1), which gives an empty field.
std::string AddressFromChosenFile(const std::string& chosen, const std::string& playlistCacheFile);

}  // namespace kvelo
