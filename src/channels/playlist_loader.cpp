#include "channels/playlist_loader.h"

#include <atomic>
#include <filesystem>
#include <optional>
#include <unordered_set>

#include "app/app_log.h"
#include "app/profile.h"
#include "app/settings_store.h"
#include "app/user_interface.h"
#include "channels/channel.h"
#include "channels/channel_settings.h"
#include "channels/channel_settings_store.h"
#include "channels/channel_view.h"
#include "channels/m3u_tokens.h"
#include "scripting/module_host.h"
#include "util/case_map.h"
#include "util/date_time.h"
#include "util/encoding.h"
#include "util/files.h"
#include "util/http_client.h"
#include "util/numbers.h"
#include "util/text.h"

namespace kvelo {
namespace {

using namespace m3u;

// A text of 2^30 characters or more is not searched for an embedded script.
constexpr size_t kScriptSearchLimit = size_t{1} << 30;
// "url-m3u" may send a load to another address; a chain longer than this ends there, so that
// two lists naming each other cannot recurse forever.
constexpr int kMaxAddressRedirects = 8;

bool IsWebAddress(std::string_view text) {
  return StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://");
}

bool IsFetchableAddress(std::string_view text) {
  return IsWebAddress(text) || StartsWithNoCase(text, "ftp://");
}

// True when the text holds "<title>" in any case (an HTML page). The marker is ASCII and
// lower-casing never turns other characters into ASCII, so comparing ASCII letters without
// case finds exactly what a case-insensitive search finds.
bool HoldsHtmlTitle(std::string_view text) {
  constexpr std::string_view kMarker = "<title>";
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    if (text.size() - at < kMarker.size()) return false;
    size_t i = 1;
    for (; i < kMarker.size(); ++i) {
      if (AsciiLowerChar(text[at + i]) != kMarker[i]) break;
    }
    if (i == kMarker.size()) return true;
  }
  return false;
}

bool FileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// Round to the nearest integer, halves to even (length in Kb of the success note).
std::string KiloBytes(size_t bytes) {
  return std::to_string(RoundHalfEven(static_cast<double>(bytes) / 1024.0));
}

// The extra header lines of a list download: the local date, the agent line for the maker's
// list server and the portal (hosts as the options name them), "Connection: close".
// Thread-safe.
std::string FetchHeaders(const std::string& url, const std::string& makerListHost,
                         const std::string& portalFragment) {
  std::string headers = "Local-date: " + FormatRfc1123Date(LocalNow(), true);
  std::string agent;
  if (!makerListHost.empty() && url.find(makerListHost) != std::string::npos) {
    agent = HttpClientSettings::Agent();
  } else if (!portalFragment.empty() && url.find(portalFragment) != std::string::npos) {
    agent =
        ReplaceText(HttpClientSettings::Agent(), "/5.0 (", "/4.0 (compatible; MSIE 6.0; ", true);
  }
  if (!agent.empty()) headers += "\r\nUser-Agent: " + agent + " " + ProductToken();
  headers += "\r\nConnection: close";
  return headers;
}

}  // namespace

PlaylistLoader::PlaylistLoader(ChannelList& list, UserInterface& ui, ModuleHost& modules)
    : list_(list), ui_(ui), modules_(modules) {}

void PlaylistLoader::SetSettingsFile(std::string path) { settingsFile_ = std::move(path); }

PlaylistOptions ReadPlaylistOptions(const SettingsStore& store) {
  PlaylistOptions options;
  options.playlistAddress = store.Read(kUrlM3u);
  options.guideAddress = store.Read(kUrlTvg);
  options.networkCache = store.Read(kCache);
  options.autoLoad = store.ReadBool(kM3uAutoload);
  options.statisticsAddress = store.Read(kReportStat);
  options.logReportAddress = store.Read(kReportLog);
  options.archiveTemplate = store.Read(kUrlTvrec);
  options.storedCollapsedGroups = store.Read("playlist-collapse");
  options.storedFavourites = store.Read("playlist-favs");
  options.storedFilter = store.ReadInt("playlist-filter");
  options.fetchDeadlineSeconds = store.ReadInt("m3u-deadline");
  options.channelSettingsLimitBytes = store.ReadInt("mrl-settings-limit");
  return options;
}

bool WritePlaylistOptions(const SettingsStore& store, const PlaylistOptions& options) {
  bool ok = store.Write(kUrlM3u, options.playlistAddress) == SettingWriteStatus::kOk;
  ok = store.Write(kUrlTvg, options.guideAddress) == SettingWriteStatus::kOk && ok;
  ok = store.Write(kCache, options.networkCache) == SettingWriteStatus::kOk && ok;
  ok = store.Write(kM3uAutoload, options.autoLoad ? "1" : "0") == SettingWriteStatus::kOk && ok;
  return ok;
}

std::string PlaylistLoader::PlaceholderList() const {
  return std::string(kExtM3u) + "\r\n" + std::string(kExtInf) + ":-1," + texts_.emptyList + "\r\n" +
         std::string(kNoAddress);
}

std::string PlaylistLoader::RefusalText(ListFetchFailure failure, bool noChannel) const {
  std::string reason;
  if (noChannel) reason = texts_.noChannel;
  if (failure == ListFetchFailure::kIncomplete) reason = texts_.incomplete;
  if (failure == ListFetchFailure::kTooLarge) reason = texts_.tooLarge;
  if (failure == ListFetchFailure::kTimedOut) reason = texts_.timedOut;
  return reason.empty() ? texts_.updateError : texts_.updateError + ": " + reason;
}

PlaylistLoader::ParsedText PlaylistLoader::ParseText(std::string_view text,
                                                     bool useCollapseAttr) const {
  ParsedText parsed;
  parsed.list = std::make_unique<ChannelList>();
  ChannelList& scratch = *parsed.list;
  // The line loop compares addresses and digests with entry 0 as the list will have it.
  scratch[0].Mrl = std::string(kNoAddress);
  scratch[0].Name = texts_.fileOrStream;
  scratch[0].Title = texts_.fileOrStream;
  scratch.HighIndex = 0;
  parsed.attributes.resize(1);
  M3uParseOptions parseOptions;
  parseOptions.useCollapseAttr = useCollapseAttr;
  parsed.result = ParseM3u(scratch, text, parseOptions, [&](int index, const std::string& attrs) {
    if (parsed.attributes.size() <= static_cast<size_t>(index)) parsed.attributes.resize(index + 1);
    parsed.attributes[index] = attrs;
  });
  return parsed;
}

void PlaylistLoader::LoadPlaylist(bool refresh) {
  std::optional<PlaylistLoadJob> job = BeginLoad(refresh);
  while (job) {
    ObtainText(*job, nullptr, {});
    job = FinishLoad(std::move(*job));
  }
}

std::optional<PlaylistLoadJob> PlaylistLoader::BeginLoad(bool refresh) {
  report_ = {};
  return Begin(refresh, 0);
}

std::optional<PlaylistLoadJob> PlaylistLoader::Begin(bool refresh, int depth) {
  // A foreground recording refuses the load.
  if (foregroundRecording) return std::nullopt;
  report_.ran = true;
  ui_.SetReloadCommandEnabled(false);

  PlaylistLoadJob job;
  job.refresh_ = refresh;
  job.depth_ = depth;
  job.settingsWin_ = (!started && providerJustChosen) || overwriteAllRequested;
  overwriteAllRequested = false;
  job.cacheFile_ = cacheFile_.empty() ? FilePath(AppFile::kPlaylistCache) : cacheFile_;

  // The text: from memory, else the cache; from the source when refreshing or missing.
  job.text_ = list_.PlaylistText;
  if (job.text_.empty()) job.text_ = ReadFileText(job.cacheFile_);
  job.oldText_ = job.text_;
  job.missing_ = job.text_.empty();

  if (options_.playlistAddress == "<None>") options_.playlistAddress.clear();
  if (hooks_.signIn) hooks_.signIn(refresh, options_.playlistAddress);
  job.address_ = options_.playlistAddress;

  if (job.address_.empty() && job.missing_) {
    job.text_.clear();
    job.missing_ = false;
  }
  if (!job.address_.empty() && (refresh || job.missing_)) {
    job.previous_ = job.missing_ ? std::string() : job.text_;
    job.text_.clear();
    job.missing_ = true;
    job.fetched_ = true;
    job.fetchAttempted_ = true;
    job.needsText_ = true;
    job.request_.receiveTimeoutSeconds = options_.fetchTimeoutSeconds;
    job.request_.deadlineSeconds = options_.fetchDeadlineSeconds;
    job.request_.maxBytes = options_.maxListBytes;
    job.fetch_ = hooks_.fetch ? hooks_.fetch : FetchListText;
    job.maxListBytes_ = options_.maxListBytes;
    job.makerListHost_ = options_.makerListHost;
    job.portalFragment_ = options_.portalFragment;
  }
  return job;
}

void PlaylistLoader::ObtainText(PlaylistLoadJob& job, const std::atomic<bool>* cancel,
                                const ListFetchProgressCallback& progress) const {
  if (!job.needsText_) return;
  job.needsText_ = false;
  std::string source = job.address_;
  const std::string& address = job.address_;
  std::string answer = StartsWith(address, "javascript:")
                           ? modules_.EvaluateScript(address.substr(11), true)
                           : modules_.CallModules("getlist", address, "", nullptr, true, false);
  if (StartsWith(answer, kExtM3u)) {
    job.text_ = std::move(answer);
    job.missing_ = false;
    source.clear();
  } else if (IsWebAddress(answer) || IsLocalPath(answer)) {
    source = std::move(answer);
  }

  if (IsFetchableAddress(source)) {
    ListFetchRequest request = job.request_;
    request.url = source;
    request.headers = FetchHeaders(source, job.makerListHost_, job.portalFragment_);
    request.cancel = cancel;
    request.progress = progress;
    ListFetchResult result = job.fetch_(request);
    job.failureKind_ = result.failure;
    if (result.failure == ListFetchFailure::kTooLarge)
      AppLog::Write("playlist too large: \"" + source + "\"");
    else if (result.failure != ListFetchFailure::kNone)
      AppLog::Write("playlist not loaded from \"" + source + "\": " + result.reason);
    job.failure_ = std::move(result.reason);
    job.text_ = std::move(result.text);
    job.missing_ = job.text_.empty();
  } else if (IsLocalPath(source) && FileExists(LocalFilePath(source))) {
    job.text_ =
        ReadFileText(LocalFilePath(source), static_cast<std::int64_t>(job.maxListBytes_) + 1);
    if (job.text_.size() > job.maxListBytes_) {
      AppLog::Write("playlist too large: \"" + source + "\"");
      job.text_.clear();
      job.failureKind_ = ListFetchFailure::kTooLarge;
      job.failure_ = "the list passed " + std::to_string(job.maxListBytes_) + " bytes";
    }
    job.readLocalFile_ = !job.text_.empty();
    job.missing_ = job.text_.empty();
  }
  if (job.text_.size() >= 2 && static_cast<unsigned char>(job.text_[0]) == 0xFF &&
      static_cast<unsigned char>(job.text_[1]) == 0xFE)
    job.text_ = DecodeUtf16Text(job.text_);
}

std::optional<PlaylistLoadJob> PlaylistLoader::FinishLoad(PlaylistLoadJob job) {
  struct EnableAtEnd {
    UserInterface& ui;
    ~EnableAtEnd() { ui.SetReloadCommandEnabled(true); }
  } enableAtEnd{ui_};
  const bool refresh = job.refresh_;
  const bool settingsWin = job.settingsWin_;
  const std::string& address = job.address_;
  std::string text = std::move(job.text_);
  bool missing = job.missing_;
  bool fetched = job.fetched_;
  std::string successNote;

  // Read before the text is judged (a fetched text is judged by parsing it): the channel to
  // re-select, collapsed groups, favourites and the filter, from the list
  // itself once start-up is over, else from the settings.
  std::string reselectMrl, reselectName;
  bool reselect = false;
  if (refresh && started && list_.CurrentIndex > 0 && list_.CurrentIndex <= list_.HighIndex) {
    reselect = true;
    reselectMrl = list_[list_.CurrentIndex].Mrl;
    reselectName = list_[list_.CurrentIndex].Name;
  }
  std::string collapsed, favourites;
  int filter = 0;
  if (started) {
    const ListViewMemory memory = CaptureListView(list_);
    collapsed = memory.collapsedGroups;
    favourites = memory.favourites;
    filter = favouritesViewSelected || memory.favouritesOnly ? 1 : 0;
  } else {
    collapsed = options_.storedCollapsedGroups;
    favourites = options_.storedFavourites;
    filter = options_.storedFilter;
  }
  const bool useCollapseAttr = collapsed.empty() || settingsWin;

  ParsedText parsed;
  if (job.fetchAttempted_) {
    const std::string& previous = job.previous_;
    const bool unchanged = !text.empty() && !previous.empty() && text == previous && !settingsWin;
    report_.unchanged = unchanged;
    bool failed = missing || text.empty() || HoldsHtmlTitle(text) || unchanged;
    bool noChannel = false;
    if (!failed) {
      // A text without any channel (a file holding anything but a list, a page without a
      // title) is no better than a failed download: it must not replace the previous list
      // and its cache with the placeholder. With no previous text the placeholder stands in
      // for it anyway (below).
      parsed = ParseText(text, useCollapseAttr);
      if (parsed.list->HighIndex == 0 && !previous.empty()) {
        failed = noChannel = true;
        parsed = {};
        job.failure_ = "the list holds no channel";
        AppLog::Write("playlist not loaded from \"" + address + "\": " + job.failure_);
      }
    }
    report_.failure = job.failure_;
    if (failed) {
      fetched = false;
      text = previous.empty() ? PlaceholderList() : previous;
      missing = false;
      if (refresh) {
        if (!unchanged)
          ui_.ShowOsd(kOsdMessage, RefusalText(job.failureKind_, noChannel), kOsdTimerRestart);
        else if (started)
          ui_.ShowOsd(kOsdMessage, texts_.unchanged, kOsdTimerRestart);
      }
      if (started) {
        report_.keptList = true;
        return std::nullopt;
      }
    } else if (refresh && started) {
      successNote = texts_.updated + " (" + KiloBytes(text.size()) + " Kb)";
    }
    AppLog::Write("playlist loaded from \"" + address + "\" len=" + std::to_string(text.size()));
  }
  report_.fetched = fetched;

  // The text to parse, and with no channel in it, the placeholder list.
  if (missing) text.clear();
  std::string listText = std::move(text);
  if (!parsed.list)
    parsed = ParseText(listText.empty() ? PlaceholderList() : listText, useCollapseAttr);
  if (parsed.list->HighIndex == 0) {
    report_.usedPlaceholder = true;
    listText.clear();
    parsed = ParseText(PlaceholderList(), useCollapseAttr);
  }

  ChannelSettingsStore store = settingsFile_.empty()
                                   ? ChannelSettingsStore()
                                   : ChannelSettingsStore(SettingsStore(settingsFile_, "", ""));
  store.Load();

  // Resetting the list.
  list_.PlaylistText = listText;
  list_.KeyByName = false;
  list_.ClearEntries();
  list_.CurrentIndex = 0;
  list_.PreviewReturnIndex = -1;
  list_.HighIndex = -1;
  list_.ShowAll = true;
  modules_.SetPlaylistScript("");

  // Entry 0, the File-or-stream entry.
  Channel& entry0 = list_[0];
  entry0.Clear();
  entry0.Mrl = std::string(kNoAddress);
  entry0.Name = texts_.fileOrStream;
  entry0.Title = texts_.fileOrStream;
  entry0.PlaylistSettings = DefaultChannelSettings();
  const std::string stored0 = store.Read(kNoAddress, "");
  entry0.Settings =
      stored0.empty() || IsAbsentChannelSetting(stored0) ? DefaultChannelSettings() : stored0;
  list_.HighIndex = 0;

  // The embedded script: everything from the marker on belongs to the list's own module.
  const std::string& scriptText = listText.empty() ? PlaceholderList() : listText;
  if (scriptText.size() < kScriptSearchLimit) {
    const size_t marker = scriptText.find(kJavaScriptMarker);
    if (marker != std::string::npos && marker + 1 > 5) {
      const size_t start = marker + kJavaScriptMarker.size() + 1;
      modules_.SetPlaylistScript(start < scriptText.size()
                                     ? Utf8ToAnsiOrKeep(std::string_view(scriptText).substr(start))
                                     : std::string());
    }
  }

  // The parsed entries take their places, each with its menu entry, selector name,
  // settings and row.
  ChannelList& scratch = *parsed.list;
  for (int index = 1; index <= scratch.HighIndex; ++index) list_[index] = std::move(scratch[index]);
  list_.AttrHash = std::move(scratch.AttrHash);
  list_.KeyByName = scratch.KeyByName;
  list_.HighIndex = scratch.HighIndex;
  int newCount = 0;
  for (int index = 1; index <= list_.HighIndex; ++index) {
    Channel& channel = list_[index];
    const std::string key = ChannelKey(list_, index);
    const std::string& newHash = list_.AttrHash[index];
    const auto [stored, storedHash] = store.ReadWithHash(key, newHash);
    SettingsChoiceInput input;
    input.attributes = parsed.attributes[index];
    input.playlistSettings = channel.PlaylistSettings;
    input.stored = stored;
    input.storedHash = storedHash;
    input.newHash = newHash;
    input.fetched = fetched;
    input.overwriteAll = settingsWin;
    SettingsChoice choice = ChooseChannelSettings(input);
    if (choice.changed) {
      AppLog::Write("m3u intelli update: settings for channel \"" + channel.Name +
                    "\" overwritten");
      ++report_.overwritten;
    }
    if (choice.isNew) ++newCount;
    channel.Settings = std::move(choice.settings);
  }
  const M3uParseResult& parseResult = parsed.result;
  if (parseResult.noCache) options_.autoLoad = true;
  collapsed += parseResult.collapsedGroups;

  // The cache file follows the text (nocache lists leave it empty).
  std::string cacheText =
      list_.PlaylistText == PlaceholderList() ? std::string() : list_.PlaylistText;
  if (parseResult.noCache) cacheText.clear();
  if (cacheText != job.oldText_) WriteFileAtomic(job.cacheFile_, cacheText);

  report_.newCount = newCount;
  const bool allNew = newCount == list_.HighIndex;

  // Settings back to the file; those of channels absent from this list stay, as far as
  // the section's size limit allows.
  store.WriteBackKeepingAbsent(list_, options_.channelSettingsLimitBytes);

  // The channel menu's columns are the menu's own (ChannelMenuBreaks); the step below ends
  // with the one notification every view of the list reads it from.

  // Collapsed groups, favourites, the filter.
  {
    const std::string framedCollapsed = "|" + collapsed;
    for (int i = 1; i <= list_.HighIndex; ++i) {
      if (list_[i].Group.empty()) continue;
      if (framedCollapsed.find("|" + list_[i].Group + "|") == std::string::npos) continue;
      for (int j = i; j <= list_.HighIndex && (j == i || list_[j].Group.empty()); ++j)
        list_[j].Visible = false;
    }
    // A name is a favourite when "|" + name + "|" occurs in "|" + favourites (lower case):
    // it is one of the '|'-terminated pieces of the text.
    std::unordered_set<std::string> favouriteNames;
    std::vector<std::string> pieces = SplitText(LowerCase(favourites), '|');
    pieces.pop_back();  // the text after the last '|' is not terminated
    for (std::string& name : pieces) favouriteNames.insert(std::move(name));
    if (!favouriteNames.empty())
      for (int i = 0; i <= list_.HighIndex; ++i)
        if (favouriteNames.count(LowerCase(list_[i].Name))) list_[i].Favourite = true;
    if (filter > 0) {
      list_.ShowAll = false;
      for (int i = 0; i <= list_.HighIndex; ++i) list_[i].Visible = list_[i].Favourite;
    }
    ui_.ChannelListChanged(list_);
  }

  // The menu's programme texts.
  if (started && hooks_.startMenuProgrammeRefresh) hooks_.startMenuProgrammeRefresh();

  // Re-selection of the channel that was playing.
  if (reselect) {
    const int index = list_.FindByName(reselectName);
    if (index >= 0) {
      const bool same = index >= 1 && list_[index].Mrl == reselectMrl;
      ui_.SwitchToChannel(index, !same);
    }
  }
  if (!successNote.empty()) ui_.ShowOsd(kOsdMessage, successNote, kOsdTimerRestart);
  // A list longer than the capacity is cut: the user is told how much is missing (after the
  // success note, which it would otherwise hide).
  report_.leftOutEntries = parseResult.leftOutEntries;
  if (parseResult.leftOutEntries > 0) {
    const std::string count = std::to_string(parseResult.leftOutEntries);
    AppLog::Write("playlist too long: " + count + " entries left out");
    ui_.ShowOsd(kOsdMessage, ReplaceText(texts_.tooLong, "%s", count), kOsdTimerRestart);
  }

  // List-wide attributes.
  report_.headerAttributes = parseResult.allHeaderAttrs;
  const std::string& header = parseResult.allHeaderAttrs;
  auto headerValue = [&header](std::string_view name) { return TagAttribute(header, name); };
  if (std::string value = headerValue(kReportStat);
      !value.empty() && options_.statisticsAddress.empty())
    options_.statisticsAddress = value;
  if (std::string value = headerValue(kReportLog);
      !value.empty() && options_.logReportAddress.empty())
    options_.logReportAddress = value;
  if (std::string value = headerValue(kUrlTvrec);
      !value.empty() && options_.archiveTemplate.empty())
    options_.archiveTemplate = value;
  if (std::string value = headerValue(kCache); !value.empty()) {
    const int current = ParseLeadingInt(options_.networkCache);
    const int wanted = ParseLeadingInt(value);
    if (settingsWin || current < 1 || (allNew && current < wanted)) options_.networkCache = value;
  }
  if (std::string value = headerValue(kUrlM3u);
      !value.empty() && allNew && value != options_.playlistAddress) {
    // A list fetched from the network may send the load to another network address only:
    // it must not make the player read files of this computer as its channel list.
    const bool allowed = !IsLocalPath(value) || job.readLocalFile_;
    if (allowed && job.depth_ < kMaxAddressRedirects) {
      options_.playlistAddress = value;
      report_.reloadedFromHeader = true;
      return Begin(refresh, job.depth_ + 1);
    }
  }
  if (std::string value = headerValue(kM3uAutoload); !value.empty() && settingsWin) {
    if (value == "1" || EqualsNoCase(value, "yes")) options_.autoLoad = true;
    if (value == "0" || EqualsNoCase(value, "no")) options_.autoLoad = false;
  }
  if (std::string value = headerValue(kUrlTvg); !value.empty()) {
    const bool ignored = !settingsWin && !options_.guideAddress.empty() && !allNew;
    if (!ignored && value != options_.guideAddress) {
      options_.guideAddress = value;
      if (hooks_.startGuideUpdate) hooks_.startGuideUpdate();
    }
  }
  if (std::string value = headerValue(kUrlScrLogo); IsWebAddress(value) && hooks_.showScreenLogo)
    hooks_.showScreenLogo(value);

  // Channel logos, and the log line of the load.
  if (hooks_.startLogoLoading) hooks_.startLogoLoading();
  AppLog::Write("reloadplaylist done " + std::to_string(list_.HighIndex) + "ch");
  return std::nullopt;
}

}  // namespace kvelo
