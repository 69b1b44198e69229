#pragma once
// The channel-list loader: obtains the list text (memory, cache file, script modules, HTTP,
// HTTPS or FTP, a local file), checks it, parses it into the ChannelList (m3u_parser.h),
// merges each channel's stored settings, restores collapsed groups, favourites and the filter,
// tells the UserInterface that the list changed (the list view, channel menu and selector read
// it from there), applies the list-wide header attributes, keeps the cache file and writes the
// settings back.
//
// Threads: a load has three phases. BeginLoad and FinishLoad run on the user-interface
// thread (it owns the ChannelList); ObtainText, which calls the script modules and downloads
// or reads the text, may run on a worker thread in between, so that a slow server does not
// stop the windows (src/ui/list_download.h does that for the player). LoadPlaylist runs the
// three in a row on the calling thread. The loader takes no lock; callers keep worker threads
// that read the list (logo loader, menu programme refresh) from running into a load.
// Failures are values: a failed, cut-off, oversized or late download, an HTML page, a text
// without any channel or an unchanged text keeps the previous text (or, with nothing else,
// the placeholder list) as described per step; after start-up such a reload leaves the
// current list, and the cache file, untouched.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "channels/channel_settings_store.h"
#include "channels/m3u_parser.h"
#include "channels/playlist_loader_fetch.h"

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
  // Said after updateError, following ": ", when a download was refused for this reason.
  std::string incomplete = "список пришёл не полностью";
  std::string tooLarge = "список слишком велик";
  std::string timedOut = "сервер не передал список вовремя";
  std::string noChannel = "в списке нет ни одного канала";
  // The progress of a download, followed by the amount that arrived (shown by the player).
  std::string downloading = "Загрузка списка каналов";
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
  // Receive time-out of a list download (the longest silence), seconds.
  int fetchTimeoutSeconds = 10;
  // "m3u-deadline": the longest a list download may take as a whole, seconds, so that a
  // server that trickles its answer cannot hold the load forever.
  int fetchDeadlineSeconds = 60;
  // A list text larger than this (download or file) is refused as a failed download, so that
  // an endless answer cannot exhaust the memory.
  size_t maxListBytes = 256u * 1024 * 1024;
  // "mrl-settings-limit": the size of the per-channel settings section up to which the
  // settings of channels absent from the list are kept, bytes.
  std::int64_t channelSettingsLimitBytes = kDefaultChannelSectionLimitBytes;
};

// The options as the settings store holds them ("url-m3u", "url-tvg", "cache", "m3uautoload",
// "reportstat", "reportlog", "url-tvrec", "playlist-collapse", "playlist-favs",
// "playlist-filter", "m3u-deadline", "mrl-settings-limit", with their prefixes, sources and
// defaults). Thread-safe.
PlaylistOptions ReadPlaylistOptions(const SettingsStore& store);
// Writes back the values the loader may change (address, guide address, cache, auto-load);
// false when the file could not be written. Thread-safe.
bool WritePlaylistOptions(const SettingsStore& store, const PlaylistOptions& options);

// Work that belongs to other parts of the program; each is optional.
struct PlaylistHooks {
  // The provider account sign-in step; may change the playlist address.
  std::function<void(bool refresh, std::string& playlistAddress)> signIn;
  // Downloads an http/https/ftp address (the request carries the limits and the stop flag).
  // Unset: FetchListText. Runs on the thread of ObtainText.
  std::function<ListFetchResult(const ListFetchRequest& request)> fetch;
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
  // Why the text obtained in this load was refused ("the list holds no channel", "the answer
  // ended after 86 of 100000 bytes", ...), for the log and the command line; empty when none.
  std::string failure;
};

class PlaylistLoader;

// One load between its phases. Made by BeginLoad, filled by ObtainText, used up by
// FinishLoad; callers only move it between threads and read needsText.
class PlaylistLoadJob {
 public:
  // ObtainText has work to do (a module call, a download or a file to read). Without it
  // ObtainText returns at once and may as well run on the user-interface thread.
  bool needsText() const { return needsText_; }

 private:
  friend class PlaylistLoader;

  bool needsText_ = false;
  bool refresh_ = false;
  int depth_ = 0;
  bool settingsWin_ = false;
  std::string cacheFile_;
  std::string oldText_;   // the text the load started with (memory or cache)
  std::string text_;      // the text of this load
  std::string previous_;  // the text a failed fetch falls back to
  std::string address_;
  bool missing_ = false;
  bool fetched_ = false;
  bool fetchAttempted_ = false;  // the text was asked of its source
  bool readLocalFile_ = false;
  // What ObtainText needs, copied so that it touches nothing of the loader.
  ListFetchRequest request_;
  std::function<ListFetchResult(const ListFetchRequest&)> fetch_;
  std::size_t maxListBytes_ = 0;
  std::string makerListHost_;
  std::string portalFragment_;
  // Set by ObtainText.
  ListFetchFailure failureKind_ = ListFetchFailure::kNone;
  std::string failure_;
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

  // Loads the list (see the file comment) on the calling thread; refresh fetches from the
  // source even when a text is cached.
  void LoadPlaylist(bool refresh);
  const PlaylistLoadReport& LastReport() const { return report_; }

  // The same in phases. BeginLoad starts a load (nullopt when a foreground recording refuses
  // it) and disables the reload command; ObtainText gets the text, on any thread (it touches
  // only the job and the thread-safe module host; cancel stops a download, progress is called
  // on that thread); FinishLoad judges the text, rebuilds the list and enables the reload
  // command again. FinishLoad gives a further job when the list's header sends the load to
  // another address ("url-m3u"): that job goes through ObtainText and FinishLoad in turn.
  std::optional<PlaylistLoadJob> BeginLoad(bool refresh);
  void ObtainText(PlaylistLoadJob& job, const std::atomic<bool>* cancel,
                  const ListFetchProgressCallback& progress) const;
  std::optional<PlaylistLoadJob> FinishLoad(PlaylistLoadJob job);

  // The placeholder list that stands in for an empty one.
  std::string PlaceholderList() const;

 private:
  // A text parsed into a list of its own, before it replaces the ChannelList.
  struct ParsedText {
    std::unique_ptr<ChannelList> list;
    M3uParseResult result;
    std::vector<std::string> attributes;  // entry index -> attribute text
  };

  std::optional<PlaylistLoadJob> Begin(bool refresh, int depth);
  ParsedText ParseText(std::string_view text, bool useCollapseAttr) const;
  // The on-screen text of a refused reload.
  std::string RefusalText(ListFetchFailure failure, bool noChannel) const;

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
