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
#include "channels/m3u_tokens.h"
#include "scripting/module_host.h"
#include "util/case_map.h"
#include "util/chunk_queue.h"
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
// Block size of a list download.
constexpr size_t kFetchBlockBytes = 256 * 1024;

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

std::string PlaylistLoader::Fetch(const std::string& url) {
  std::string headers = "Local-date: " + FormatRfc1123Date(LocalNow(), true);
  std::string agent;
  if (!options_.makerListHost.empty() && url.find(options_.makerListHost) != std::string::npos) {
    agent = HttpClientSettings::Agent();
  } else if (!options_.portalFragment.empty() &&
             url.find(options_.portalFragment) != std::string::npos) {
    agent =
        ReplaceText(HttpClientSettings::Agent(), "/5.0 (", "/4.0 (compatible; MSIE 6.0; ", true);
  }
  if (!agent.empty()) headers += "\r\nUser-Agent: " + agent + " " + ProductToken();
  headers += "\r\nConnection: close";
  if (hooks_.fetch) return hooks_.fetch(url, headers, options_.fetchTimeoutSeconds);

  // The body arrives in blocks, so that an answer that never ends (a stream address given as
  // the list address, a hostile server) is cut off at the size limit instead of filling the
  // memory.
  ChunkQueue queue;
  std::atomic<bool> tooLarge{false};
  HttpResponseInfo info;
  HttpRequestOptions bounded;
  bounded.queue = &queue;
  bounded.cancel = &tooLarge;
  bounded.info = &info;
  const size_t limit = options_.maxListBytes;
  bounded.pump = [&] {
    if (queue.Bytes() > limit) tooLarge.store(true);
  };
  HttpRequest(url, FifoMethod(kFetchBlockBytes), headers, kProcessDefaultProxy,
              kProcessDefaultAccess, options_.fetchTimeoutSeconds, "", bounded);
  if (tooLarge.load() || queue.Bytes() > limit) {
    AppLog::Write("playlist too large: \"" + url + "\"");
    return {};
  }
  const bool complete = info.error.empty() && (info.status == 200 || info.status == 206) &&
                        !(info.contentLength > 0 && info.received != info.contentLength);
  if (complete) {
    std::string text;
    text.reserve(queue.Bytes());
    while (std::optional<std::string> block = queue.TryPop()) text += *block;
    return text;
  }
  // Anything else (an error page, a sign-in request, an FTP transfer, a cut-off body of a
  // known, acceptable length) takes the ordinary request, with its retries and the
  // user-interface prompts for credentials.
  const bool boundedLength =
      info.contentLength > 0 && info.contentLength <= static_cast<int64_t>(limit);
  if (!boundedLength && info.status != 401 && info.status != 407) return {};
  HttpClientSettings::SetInteractiveErrors(true);
  std::string text = HttpRequest(url, "", headers, kProcessDefaultProxy, kProcessDefaultAccess,
                                 options_.fetchTimeoutSeconds, "");
  HttpClientSettings::SetInteractiveErrors(false);
  if (text.size() > limit) return {};
  return text;
}

void PlaylistLoader::LoadPlaylist(bool refresh) {
  report_ = {};
  Load(refresh, 0);
}

void PlaylistLoader::Load(bool refresh, int depth) {
  // A. Preconditions.
  if (foregroundRecording) return;
  report_.ran = true;
  ui_.SetReloadCommandEnabled(false);
  struct EnableAtEnd {
    UserInterface& ui;
    ~EnableAtEnd() { ui.SetReloadCommandEnabled(true); }
  } enableAtEnd{ui_};

  const bool settingsWin = (!started && providerJustChosen) || overwriteAllRequested;
  overwriteAllRequested = false;
  const std::string cacheFile = cacheFile_.empty() ? FilePath(AppFile::kPlaylistCache) : cacheFile_;

  // B. Obtaining the text.
  std::string text = list_.PlaylistText;
  if (text.empty()) text = ReadFileText(cacheFile);
  const std::string oldText = text;
  bool missing = text.empty();
  bool fetched = false;
  bool readLocalFile = false;  // the text is a local file's (it may name other local files)
  std::string successNote;

  if (options_.playlistAddress == "<None>") options_.playlistAddress.clear();
  if (hooks_.signIn) hooks_.signIn(refresh, options_.playlistAddress);
  const std::string address = options_.playlistAddress;

  if (address.empty() && missing) {
    text.clear();
    missing = false;
  }
  if (!address.empty() && (refresh || missing)) {
    std::string previous = missing ? std::string() : text;
    text.clear();
    missing = true;
    fetched = true;
    std::string source = address;

    std::string answer = StartsWith(address, "javascript:")
                             ? modules_.EvaluateScript(address.substr(11), true)
                             : modules_.CallModules("getlist", address, "", nullptr, true, false);
    if (StartsWith(answer, kExtM3u)) {
      text = std::move(answer);
      missing = false;
      source.clear();
    } else if (IsWebAddress(answer) || IsLocalPath(answer)) {
      source = std::move(answer);
    }

    if (IsFetchableAddress(source)) {
      text = Fetch(source);
      missing = text.empty();
    } else if (IsLocalPath(source) && FileExists(LocalFilePath(source))) {
      text =
          ReadFileText(LocalFilePath(source), static_cast<std::int64_t>(options_.maxListBytes) + 1);
      if (text.size() > options_.maxListBytes) {
        AppLog::Write("playlist too large: \"" + source + "\"");
        text.clear();
      }
      readLocalFile = !text.empty();
      missing = text.empty();
    }
    if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF &&
        static_cast<unsigned char>(text[1]) == 0xFE)
      text = DecodeUtf16Text(text);

    const bool unchanged = !text.empty() && !previous.empty() && text == previous && !settingsWin;
    report_.unchanged = unchanged;
    if (missing || text.empty() || HoldsHtmlTitle(text) || unchanged) {
      fetched = false;
      text = previous.empty() ? PlaceholderList() : previous;
      missing = false;
      if (refresh) {
        if (!unchanged)
          ui_.ShowOsd(kOsdMessage, texts_.updateError, kOsdTimerRestart);
        else if (started)
          ui_.ShowOsd(kOsdMessage, texts_.unchanged, kOsdTimerRestart);
      }
      if (started) {
        report_.keptList = true;
        return;
      }
    } else if (refresh && started) {
      successNote = texts_.updated + " (" + KiloBytes(text.size()) + " Kb)";
    }
    AppLog::Write("playlist loaded from \"" + address + "\" len=" + std::to_string(text.size()));
  }
  report_.fetched = fetched;

  // C. Resetting the list.
  if (missing) text.clear();

  // The channel to re-select, collapsed groups, favourites and the filter, from the list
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
    for (int i = 0; i <= list_.HighIndex; ++i) {
      const Channel& channel = list_[i];
      if (!channel.Group.empty() && list_.ShowAll && !channel.Visible)
        collapsed += channel.Group + "|";
      if (channel.Favourite) favourites += channel.Name + "|";
    }
    filter = favouritesViewSelected ? 1 : 0;
  } else {
    collapsed = options_.storedCollapsedGroups;
    favourites = options_.storedFavourites;
    filter = options_.storedFilter;
  }
  const bool useCollapseAttr = collapsed.empty() || settingsWin;

  ChannelSettingsStore store = settingsFile_.empty()
                                   ? ChannelSettingsStore()
                                   : ChannelSettingsStore(SettingsStore(settingsFile_, "", ""));
  store.Load();

  M3uParseResult parsed;
  int newCount = 0;
  // C.1 to F.1; runs a second time with the placeholder list when no channel came out.
  auto parseText = [&](std::string listText) {
    list_.PlaylistText = listText;
    if (listText.empty()) listText = PlaceholderList();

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
    if (listText.size() < kScriptSearchLimit) {
      const size_t marker = listText.find(kJavaScriptMarker);
      if (marker != std::string::npos && marker + 1 > 5) {
        const size_t start = marker + kJavaScriptMarker.size() + 1;
        modules_.SetPlaylistScript(start < listText.size()
                                       ? Utf8ToAnsiOrKeep(std::string_view(listText).substr(start))
                                       : std::string());
      }
    }

    newCount = 0;
    M3uParseOptions parseOptions;
    parseOptions.useCollapseAttr = useCollapseAttr;
    parsed = ParseM3u(list_, listText, parseOptions, [&](int index, const std::string& attrs) {
      Channel& channel = list_[index];
      const std::string key = ChannelKey(list_, index);
      const std::string& newHash = list_.AttrHash[index];
      const auto [stored, storedHash] = store.ReadWithHash(key, newHash);
      SettingsChoiceInput input;
      input.attributes = attrs;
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
    });
    if (parsed.noCache) options_.autoLoad = true;

    // F.1 The cache file follows the text (nocache lists leave it empty).
    std::string cacheText =
        list_.PlaylistText == PlaceholderList() ? std::string() : list_.PlaylistText;
    if (parsed.noCache) cacheText.clear();
    if (cacheText != oldText) WriteFileAtomic(cacheFile, cacheText);
  };

  parseText(text);
  collapsed += parsed.collapsedGroups;
  if (list_.HighIndex == 0) {
    report_.usedPlaceholder = true;
    parseText(std::string());
    list_.PlaylistText.clear();
  }
  report_.newCount = newCount;
  const bool allNew = newCount == list_.HighIndex;

  // F.4 Settings back to the file.
  store.WriteBack(list_, true, true);

  // F.5 The channel menu's columns are the menu's own (ChannelMenuBreaks); F.6 below ends
  // with the one notification every view of the list reads it from.

  // F.6 Collapsed groups, favourites, the filter.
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

  // F.7 The menu's programme texts.
  if (started && hooks_.startMenuProgrammeRefresh) hooks_.startMenuProgrammeRefresh();

  // F.8 Re-selection of the channel that was playing.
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
  report_.leftOutEntries = parsed.leftOutEntries;
  if (parsed.leftOutEntries > 0) {
    const std::string count = std::to_string(parsed.leftOutEntries);
    AppLog::Write("playlist too long: " + count + " entries left out");
    ui_.ShowOsd(kOsdMessage, ReplaceText(texts_.tooLong, "%s", count), kOsdTimerRestart);
  }

  // F.9 List-wide attributes.
  report_.headerAttributes = parsed.allHeaderAttrs;
  const std::string& header = parsed.allHeaderAttrs;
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
    const bool allowed = !IsLocalPath(value) || readLocalFile;
    if (allowed && depth < kMaxAddressRedirects) {
      options_.playlistAddress = value;
      report_.reloadedFromHeader = true;
      Load(refresh, depth + 1);
      return;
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

  // F.10, F.11
  if (hooks_.startLogoLoading) hooks_.startLogoLoading();
  AppLog::Write("reloadplaylist done " + std::to_string(list_.HighIndex) + "ch");
}

}  // namespace kvelo
