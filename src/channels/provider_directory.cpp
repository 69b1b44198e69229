/*
 * Reads provider directories, INI files with numbered entries, from a local preset or a download,
 * and turns the entry or address picked in a dialog into a stored playlist address.
 * LoadProviderList asks PlanDirectoryFetch for a source on each attempt, saves a download to a
 * part file and parses it with the same reader as the local preset. DecideProviderChoice then maps
 * the selection to an address to apply, a further directory to load or a record to fetch.
 * ApplyProviderAddress and CloseProviderDialog write the outcome to the settings store. Planning
 * and decision steps depend only on their arguments; lookup and download failures come back as
 * empty values.
 */
#include "channels/provider_directory.h"

#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "app/profile.h"
#include "app/settings_store.h"
#include "util/case_map.h"
#include "util/chunk_queue.h"
#include "util/files.h"
#include "util/http_client.h"
#include "util/ini_file.h"
#include "util/numbers.h"
#include "util/text.h"
#include "util/url_parts.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;

// Block size of the bounded download: the size check runs after every block.
constexpr size_t kDownloadBlockBytes = 16384;

// True only for a regular file: an empty path, a directory or a path that cannot be examined
// counts as absent, and nothing is thrown.
bool FileExists(const std::string& path) {
  std::error_code ignored;
  return !path.empty() && fs::is_regular_file(path, ignored);
}

// Best effort: a missing file or a failed removal goes unreported, so callers may use it without
// checking first.
void RemoveFile(const std::string& path) {
  std::error_code ignored;
  if (!path.empty()) fs::remove(path, ignored);
}

// The keys of one section, folded for case-insensitive look-up; the first occurrence counts.
std::unordered_map<std::string, std::string> SectionMap(const std::string& file) {
  std::unordered_map<std::string, std::string> values;
  for (auto& [key, value] : IniReadSection(file, kProviderListSection)) {
    values.emplace(LowerCase(key), std::move(value));
  }
  return values;
}

// Folds the key as SectionMap does. A missing key and a key with an empty value give the same
// empty string, so callers cannot tell them apart.
std::string ValueOf(const std::unordered_map<std::string, std::string>& values,
                    const std::string& key) {
  auto found = values.find(LowerCase(key));
  return found == values.end() ? std::string() : found->second;
}

// scheme://host:port of an address, lower-cased; empty when it is not one.
std::string ServerOf(const std::string& url) {
  std::optional<UrlParts> parts = SplitUrl(url);
  if (!parts) return {};
  return LowerCase(parts->scheme) + "://" + LowerCase(parts->host) + ":" +
         std::to_string(parts->port);
}

// Iterates as unsigned char because a signed char would make the UTF-8 bytes from 0x80 up
// negative, and so less than 0x20, refusing every non-ASCII text.
bool HasControlCharacters(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

}  // namespace

// An absent file gives a directory without entries, which LoadProviderList treats as nothing
// usable.
ProviderDirectory ReadProviderDirectory(const std::string& file) {
  ProviderDirectory directory;
  if (!FileExists(file)) return directory;
  const auto values = SectionMap(file);
  // The clamp bounds both the reservation and the loop, whatever count the file claims; a negative
  // or missing count gives no entries.
  const int count = Clamp(ParseLeadingInt(ValueOf(values, std::string(kDirectoryCountKey))), 0,
                          kMaxProviderEntries);
  directory.entries.reserve(count);
  // The file numbers its entries from 1, the vector from 0: entry 3 ends up at index 2. An entry
  // with missing keys is still added with empty fields, so that this relation holds for the ones
  // after it.
  for (int i = 1; i <= count; ++i) {
    const std::string number = std::to_string(i);
    ProviderEntry entry;
    entry.name = ValueOf(values, number + std::string(kEntryNameSuffix));
    entry.listAddress = ValueOf(values, number + std::string(kEntryListSuffix));
    entry.recordAddress = ValueOf(values, number + std::string(kEntryRecordSuffix));
    entry.directoryAddress = ValueOf(values, number + std::string(kEntryDirectorySuffix));
    directory.entries.push_back(std::move(entry));
  }
  directory.autoOk = ParseLeadingInt(ValueOf(values, std::string(kAutoOkKey))) == 1;
  return directory;
}

// The count is kept as read, without a clamp; here it only serves to tell whether the preset holds
// entries of its own (1 or more).
ProviderPreset ReadProviderPreset(const std::string& presetFile) {
  ProviderPreset preset;
  preset.exists = FileExists(presetFile);
  if (!preset.exists) return preset;
  const auto values = SectionMap(presetFile);
  preset.listUrl = ValueOf(values, std::string(kPresetListUrlKey));
  preset.count = ParseLeadingInt(ValueOf(values, std::string(kPresetCountKey)));
  return preset;
}

ProviderSources ProviderSourcesFromSettings(const SettingsStore& store) {
  ProviderSources sources;
  sources.presetFile = store.ProviderFile();
  sources.listFile = FilePath(AppFile::kProviderLists);
  for (int i = 0; i < 2; ++i) sources.builtInAddresses[i] = store.Read(kBuiltInDirectoryKeys[i]);
  return sources;
}

bool IsMakerListAddress(const std::string& url, const ProviderSources& sources) {
  const std::string server = ServerOf(url);
  // An address that cannot be split must stop here, since ServerOf would give the same empty text
  // for a malformed built-in address and the two would match.
  if (server.empty()) return false;
  for (const std::string& builtIn : sources.builtInAddresses) {
    if (!builtIn.empty() && ServerOf(builtIn) == server) return true;
  }
  return false;
}

std::string LocalDateHeaderValue(DateTime localNow) { return FormatRfc1123Date(localNow, true); }

// The agent and product token go only to servers of the built-in directories; any other server
// gets just the date and the connection line. The last line carries no CR LF.
std::string ProviderRequestHeaders(const std::string& url, const ProviderSources& sources,
                                   const std::string& localDate, const std::string& agent) {
  std::string headers = "Local-date: " + localDate + "\r\n";
  if (IsMakerListAddress(url, sources)) {
    headers += "User-Agent: " + agent + " " + ProductToken() + "\r\n";
  }
  return headers + "Connection: close";
}

// Order of preference: an explicit address, then the built-in addresses when the preset lists no
// entries, then the preset file itself. Only the built-in case depends on the attempt: attempt 1
// takes index 0, attempt 2 index 1, and the clamp keeps other numbers inside the array.
DirectoryFetchStep PlanDirectoryFetch(const ProviderSources& sources, const ProviderPreset& preset,
                                      const std::string& directoryAddress, int attempt) {
  if (!directoryAddress.empty()) return {DirectorySource::kAddress, directoryAddress};
  if (preset.count < 1) {
    const int index = Clamp(attempt, 1, 2) - 1;
    return {DirectorySource::kBuiltIn, sources.builtInAddresses[index]};
  }
  return {DirectorySource::kPresetFile, {}};
}

std::optional<std::string> DownloadProviderText(const std::string& url, const std::string& headers,
                                                std::atomic<bool>& stop) {
  // The body arrives in blocks, so that an answer that never ends is cut off at the limit
  // instead of filling the memory; stop (the caller's abandonment flag) ends the transfer too.
  ChunkQueue queue;
  bool tooLarge = false;
  HttpResponseInfo info;
  HttpRequestOptions options;
  options.queue = &queue;
  options.cancel = &stop;
  options.info = &info;
  options.pump = [&] {
    if (queue.Bytes() > static_cast<size_t>(kMaxProviderFileBytes)) {
      tooLarge = true;
      // This is the caller's own flag and it stays set after the return, so the attempt loop in
      // LoadProviderList ends as well.
      stop.store(true);
    }
  };
  HttpRequest(url, FifoMethod(kDownloadBlockBytes), headers, kProcessDefaultProxy,
              kProcessDefaultAccess, kProviderFetchTimeoutSeconds, "", options);
  if (tooLarge || stop.load() || !info.error.empty()) return std::nullopt;
  // A list cut short could still parse as a smaller directory, so 400 bytes of an announced 1000
  // are refused. Without an announced length this check is skipped.
  if (info.contentLength > 0 && info.received != info.contentLength) return std::nullopt;
  std::string text;
  text.reserve(queue.Bytes());
  while (std::optional<std::string> block = queue.TryPop()) text += *block;
  if (text.empty()) return std::nullopt;
  return text;
}

// Tries up to two sources and stops at the first that yields an entry. After a successful download
// the result names the part file, which is left on disk for the caller; the tag in its name keeps
// loads with different tags from overwriting each other.
LoadedDirectory LoadProviderList(const ProviderSources& sources,
                                 const std::string& directoryAddress, const std::string& partTag,
                                 std::atomic<bool>& stop) {
  const ProviderPreset preset = ReadProviderPreset(sources.presetFile);
  const std::string part = sources.listFile + "." + partTag + ".part";
  LoadedDirectory loaded;
  for (int attempt = 1; attempt <= 2 && !stop.load(); ++attempt) {
    const DirectoryFetchStep step = PlanDirectoryFetch(sources, preset, directoryAddress, attempt);
    // Drops what the previous attempt left, so that file and downloaded describe this attempt
    // only.
    loaded = {};
    if (step.source == DirectorySource::kPresetFile) {
      loaded.directory = ReadProviderDirectory(sources.presetFile);
      loaded.file = sources.presetFile;
    } else if (!step.address.empty()) {
      const std::string headers = ProviderRequestHeaders(
          step.address, sources, LocalDateHeaderValue(LocalNow()), HttpClientSettings::Agent());
      std::optional<std::string> text = DownloadProviderText(step.address, headers, stop);
      if (text && WriteFileAtomic(part, *text)) {
        loaded.directory = ReadProviderDirectory(part);
        loaded.file = part;
        loaded.downloaded = true;
      }
    }
    if (!loaded.directory.entries.empty()) break;
  }
  if (loaded.directory.entries.empty()) {
    // Nothing usable: no file to hand over.
    RemoveFile(part);
    loaded = {};
  }
  return loaded;
}

std::optional<std::string> ChannelListAddressFromRecord(std::string_view record) {
  const size_t marker = record.find(kRecordMarker);
  if (marker == std::string_view::npos) return std::nullopt;
  const std::string address = Trim(GetField(record.substr(marker), '|', kRecordAddressField));
  if (address.empty() || HasControlCharacters(address)) return std::nullopt;
  std::optional<UrlParts> parts = SplitUrl(address);
  if (!parts) return std::nullopt;
  const std::string scheme = LowerCase(parts->scheme);
  if (scheme != "http" && scheme != "https" && scheme != "ftp") return std::nullopt;
  // SplitUrl takes the scheme as the text before "://": it must be the address's start.
  if (!StartsWithNoCase(address, scheme + "://")) return std::nullopt;
  return address;
}

// "/preconf" counts at any position and in any letter case, even after the first run. "/pd" must
// be the first argument, spelt exactly so, and matters only on a first run.
bool ProviderDialogWanted(const std::vector<std::string>& args, bool firstRun) {
  for (const std::string& arg : args) {
    if (EqualsNoCase(arg, "/preconf")) return true;
  }
  return firstRun && (args.empty() || args.front() == "/pd");
}

ProviderDialogStart PrepareProviderDialog(const ProviderSources& sources, bool profileNameSet,
                                          bool translationFileExists) {
  ProviderDialogStart start;
  // The preset's list address becomes the directory address, which PlanDirectoryFetch prefers over
  // every other source.
  start.preset = ReadProviderPreset(sources.presetFile);
  start.directoryAddress = start.preset.listUrl;
  start.directoryAvailable = !start.directoryAddress.empty() || start.preset.count >= 1 ||
                             !sources.builtInAddresses[0].empty() ||
                             !sources.builtInAddresses[1].empty();
  // Typing an address is preselected when a profile name is set, when a translation file exists
  // without a preset, or when there is no directory to offer.
  start.addressRadio = profileNameSet || (translationFileExists && !start.preset.exists) ||
                       !start.directoryAvailable;
  return start;
}

// A directory that came from a built-in address with no preset present leaves the selection to the
// user.
bool SelectFirstEntryAfterLoad(const ProviderDirectory& directory, bool presetExists,
                               const std::string& directoryAddress) {
  return !directory.entries.empty() && (presetExists || !directoryAddress.empty());
}

// All four conditions must hold: with two entries, or with one already selected, the user has to
// confirm.
bool AutoConfirmAfterLoad(const ProviderDirectory& directory, int selectedIndex,
                          bool startedWithoutArguments) {
  return selectedIndex < 0 && directory.entries.size() == 1 && startedWithoutArguments &&
         directory.autoOk;
}

// A typed address is passed on unchanged, even when empty, and an empty directory applies an empty
// address. For a selected entry a sub-directory wins over a list address, and that over a record
// address; an entry with none of them returns the default choice.
ProviderChoice DecideProviderChoice(bool addressRadio, const std::string& typedAddress,
                                    const ProviderDirectory& directory, int selectedIndex) {
  ProviderChoice choice;
  if (addressRadio) {
    choice.action = ProviderChoiceAction::kApply;
    choice.address = typedAddress;
    return choice;
  }
  if (directory.entries.empty()) {
    choice.action = ProviderChoiceAction::kApply;
    return choice;
  }
  if (selectedIndex < 0 || selectedIndex >= static_cast<int>(directory.entries.size())) {
    return choice;  // entry 0 of the file does not exist: nothing chosen
  }
  const ProviderEntry& entry = directory.entries[selectedIndex];
  if (!entry.directoryAddress.empty()) {
    choice.action = ProviderChoiceAction::kLoadSubDirectory;
    choice.directoryAddress = entry.directoryAddress;
  } else if (!entry.listAddress.empty()) {
    choice.action = ProviderChoiceAction::kApply;
    choice.address = entry.listAddress;
  } else if (!entry.recordAddress.empty()) {
    choice.action = ProviderChoiceAction::kFetchRecord;
    choice.recordAddress = entry.recordAddress;
  }
  return choice;
}

// The playlist address is written first, so a failed write leaves the old guide address in place.
// As these are two separate writes, false can also mean that the new address is stored but the
// guide key was not erased.
bool ApplyProviderAddress(const SettingsStore& store, const std::string& address) {
  if (!store.WriteTextPrefixed(kPlaylistAddressKey, address)) return false;
  const std::string file = store.UserFile();
  return IniEraseKey(file, kSettingsSection, store.PrefixedKey(kGuideAddressKey));
}

ProviderDialogResult CloseProviderDialog(const SettingsStore& store, const ProviderSources& sources,
                                         bool applied) {
  RemoveFile(sources.listFile);
  // Creates the settings file with an empty address if none exists yet; an existing file keeps its
  // address.
  if (!FileExists(store.UserFile())) store.WriteTextPrefixed(kPlaylistAddressKey, "");
  return applied ? kProviderDialogApplied : kProviderDialogClosed;
}

// Returns an empty address when the chosen file is the playlist cache itself, so that the cache
// never becomes its own source.
std::string AddressFromChosenFile(const std::string& chosen, const std::string& playlistCacheFile) {
  if (chosen.empty()) return {};
  const fs::path a = fs::path(chosen).lexically_normal();
  const fs::path b = fs::path(playlistCacheFile).lexically_normal();
  // Compares the spelling without touching the disk, so it works for files that do not exist:
  // "/p/x/../list.m3u" equals "/p/list.m3u".
  if (!playlistCacheFile.empty() && a == b) return {};
  std::error_code error;
  // Catches the same file reached through a link or another path. If the comparison fails, for
  // example because the cache does not exist, the files count as different.
  if (!playlistCacheFile.empty() && fs::equivalent(a, b, error) && !error) return {};
  return chosen;
}

}  // namespace kvelo
