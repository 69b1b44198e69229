#pragma once
// The channel-list loader: obtains the list text (memory, cache file, script modules, HTTP,
// HTTPS or FTP, a local file), checks it, parses it into the ChannelList (m3u_parser.h),
// merges each channel's stored settings, restores collapsed groups, favourites and the filter,
// tells the UserInterface that the list changed (the list view, channel menu and selector read
// it from there), applies the list-wide header attributes, keeps the cache file and writes the
// settings back.
//
// Threads: LoadPlaylist runs on the user-interface thread (it owns the ChannelList) and
// blocks it during a download. The loader takes no lock; callers keep worker threads that
// read the list (logo loader, menu programme refresh) from running into a load.
// Failures are values: a failed download, an HTML page or an unchanged text keeps the
// previous text (or, with nothing else, the placeholder list) as described per step; after
// start-up such a reload leaves the current list untouched.
#include <functional>
#include <string>
#include <string_view>

#include "channels/m3u_parser.h"

namespace kvelo {

class ChannelList;
class ModuleHost;
class SettingsStore;
class UserInterface;

// The texts the loader shows or puts into the list (translatable; these are the built-in
// ones).
struct PlaylistTexts {
  std::string fileOrStream = "Файл или поток";
  std::string emptyList = "Список каналов пуст!";
  std::string updateError = "Ошибка при обновлении списка каналов";
  std::string unchanged = "Список каналов не изменился";
  std::string updated = "Список каналов успешно обновлён";
  // More entries than the list holds; "%s" is the number left out.
  std::string tooLong = "Список каналов слишком длинный, не загружено записей: %s";
};

// The setting values the loader reads and changes. They live in the program's settings state
// (shown and edited by the settings window) and are written at shutdown by its owner.
struct PlaylistOptions {
  std::string playlistAddress;        // "url-m3u"; "<None>" means empty
  std::string guideAddress;           // "url-tvg"
  std::string networkCache = "Auto";  // "cache": milliseconds or "Auto"
  bool autoLoad = false;              // "m3uautoload"
  std::string statisticsAddress;      // "reportstat"
  std::string logReportAddress;       // "reportlog"
  std::string archiveTemplate;        // "url-tvrec"
  // Read by the first load at start-up (later loads take the state of the list instead).
  std::string storedCollapsedGroups;  // "playlist-collapse"
  std::string storedFavourites;       // "playlist-favs"
  int storedFilter = 0;               // "playlist-filter"
  // Addresses that get a User-Agent line of their own: those containing makerListHost get
  // the client's agent, those containing portalFragment the older agent form. Empty: none.
  std::string makerListHost;
  std::string portalFragment;
  // Time-out of a list download, seconds.
  int fetchTimeoutSeconds = 10;
  // A list text larger than this (download or file) is refused as a failed download, so that
  // an endless answer cannot exhaust the memory.
  size_t maxListBytes = 256u * 1024 * 1024;
};

// The options as the settings store holds them ("url-m3u", "url-tvg", "cache", "m3uautoload",
// "reportstat", "reportlog", "url-tvrec", "playlist-collapse", "playlist-favs",
// "playlist-filter", with their prefixes, sources and defaults). Thread-safe.
PlaylistOptions ReadPlaylistOptions(const SettingsStore& store);
// Writes back the values the loader may change (address, guide address, cache, auto-load);
// false when the file could not be written. Thread-safe.
bool WritePlaylistOptions(const SettingsStore& store, const PlaylistOptions& options);

// Work that belongs to other parts of the program; each is optional.
struct PlaylistHooks {
  // The provider account sign-in step; may change the playlist address.
  std::function<void(bool refresh, std::string& playlistAddress)> signIn;
  // Downloads an http/https/ftp address with the given extra header lines; empty on failure.
  // Unset: HttpRequest with the interactive-errors switch on for the call.
  std::function<std::string(const std::string& url, const std::string& headers, int timeout)> fetch;
  std::function<void()> startGuideUpdate;           // "url-tvg" changed the guide address
  std::function<void()> startMenuProgrammeRefresh;  // after a load once start-up is over
  std::function<void()> startLogoLoading;           // at the end of every completed load
  std::function<void(const std::string& url)> showScreenLogo;  // "url-scrlogo"
};

// What one load did, for callers and tests.
struct PlaylistLoadReport {
  bool ran = false;        // false when a foreground recording refused the load
  bool keptList = false;   // a failed or unchanged reload left the list untouched
  bool fetched = false;    // the text came from its source in this load
  bool unchanged = false;  // the source gave the same text as the previous (or cached) list
  bool usedPlaceholder = false;
  int newCount = 0;                 // channels whose settings came from the playlist
  int overwritten = 0;              // "m3u intelli update" overwrites
  int leftOutEntries = 0;           // entries beyond the list's capacity, not loaded
  bool reloadedFromHeader = false;  // "url-m3u" started a further load
  std::string headerAttributes;     // attribute texts of every header line
};

class PlaylistLoader {
 public:
  // The objects must outlive the loader.
  PlaylistLoader(ChannelList& list, UserInterface& ui, ModuleHost& modules);

  PlaylistOptions& Options() { return options_; }
  PlaylistHooks& Hooks() { return hooks_; }
  PlaylistTexts& Texts() { return texts_; }

  // Files used (tests, tools): by default the profile's playlist cache and settings store.
  void SetCacheFile(std::string path) { cacheFile_ = std::move(path); }
  // A user settings file of its own (the per-channel section of no profile name).
  void SetSettingsFile(std::string path);

  // State of the program the loader looks at.
  bool started = false;                 // start-up finished
  bool foregroundRecording = false;     // a foreground recording runs: loads are refused
  bool providerJustChosen = false;      // the first-run dialog just chose the provider
  bool overwriteAllRequested = false;   // one-shot: "reload and overwrite all settings"
  bool favouritesViewSelected = false;  // the filter menu shows favourites only

  // Loads the list (see the file comment); refresh fetches from the source even when a text
  // is cached.
  void LoadPlaylist(bool refresh);
  const PlaylistLoadReport& LastReport() const { return report_; }

  // The placeholder list that stands in for an empty one.
  std::string PlaceholderList() const;

 private:
  void Load(bool refresh, int depth);
  std::string Fetch(const std::string& url);
  std::string SettingsFile() const;

  ChannelList& list_;
  UserInterface& ui_;
  ModuleHost& modules_;
  PlaylistOptions options_;
  PlaylistHooks hooks_;
  PlaylistTexts texts_;
  PlaylistLoadReport report_;
  std::string cacheFile_;
  std::string settingsFile_;
};

}  // namespace kvelo
