/*
 * Runs one guide update from address list to swapped-in store, on a thread whose start and stop
 * are handled here too. Each address passes through a script module, a download or local copy, a
 * fingerprint test against the stored hash, recognition by content, and conversion or extraction
 * into a staging folder. That folder replaces the live one only after it proves to hold guide
 * files. The refresh pass shares its state with the update: the swap waits for a running pass, and
 * the share of channels not yet started decides whether the fallback address is tried. The stop
 * flag is checked between steps.
 */
#include "guide/guide_update.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "app/app_log.h"
#include "guide/guide_folder.h"
#include "guide/tv_all_converter.h"
#include "guide/xmltv_converter.h"
#include "util/archive.h"
#include "util/case_map.h"
#include "util/date_time.h"
#include "util/files.h"
#include "util/md5.h"
#include "util/numbers.h"
#include "util/text.h"

namespace kvelo {

namespace {

namespace fs = std::filesystem;

// Sleeps in small steps so that a stop request ends the wait at once.
void SleepUnlessStopped(int milliseconds, const std::atomic<bool>& stop) {
  // The steady clock keeps the length of the pause when the system time is set during it; zero
  // milliseconds returns at once.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!stop.load() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}


// Looks at the top level of the folder only. An ".ndx" without its ".pdt" is not enough, and
// neither are the index or the tag file, so an archive of pictures alone does not pass as a guide.
bool HasGuideFiles(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : FolderEntries(folder)) {
    if (!entry.is_regular_file(ec)) continue;
    const std::string ext = LowerCase(entry.path().extension().string());
    if (ext == ".pdt" || ext == ".txt") return true;
  }
  return false;
}

// Extracts an archive into the staging folder without writing into files that staging shares
// with the live store by hard links: members go to a scratch folder first and are renamed
// into place, which replaces a link instead of writing through it.
bool ExtractIntoStaging(const GuideUpdateServices& services, const std::string& archive,
                        GuideContent kind, const std::string& staging) {
  // The scratch folder lies inside staging so that the renames below stay on one file system.
  const fs::path scratch = fs::path(staging) / ".extract";
  std::error_code ec;
  fs::remove_all(scratch, ec);
  // create_directories also gives false when the folder already exists, so a leftover scratch
  // folder that could not be removed ends the extraction here instead of mixing old members with
  // new ones.
  if (!fs::create_directories(scratch, ec)) return false;
  bool ok = services.extract && services.extract(archive, kind, scratch.string());
  for (const auto& entry : FolderEntries(scratch)) {
    if (!ok) break;
    const fs::path target = fs::path(staging) / entry.path().filename();
    std::error_code moveError;
    // A rename replaces a file by a file, but not a filled folder, nor a file by a folder. Such a
    // target is removed first, so a folder from the archive replaces its namesake whole and is not
    // merged with it.
    if (entry.is_directory(moveError) || fs::is_directory(target, moveError)) {
      fs::remove_all(target, moveError);
    }
    fs::rename(entry.path(), target, moveError);
    // The first failed move ends the loop and leaves staging partly filled; the caller then gives
    // up the whole staging folder.
    ok = !moveError;
  }
  fs::remove_all(scratch, ec);
  return ok;
}

// Counts binary megabytes: 1572864 bytes / 1048576 = 1.5.
std::string Megabytes(std::int64_t bytes) { return FormatTwoDecimals(bytes / 1048576.0); }

}  // namespace

// Archives are told by their signature first, and RAR and 7-Zip count only when an external
// extractor is there. For text, an XMLTV element may stand anywhere in the first 5120 bytes, while
// "TV.ALL" must open the file. Gzip is not recognised here, so the caller has to gunzip first.
GuideContent RecogniseGuideContent(const std::string& path) {
  switch (ArchiveKind(path)) {
    case kArchiveKindZip:
      return GuideContent::kZip;
    case kArchiveKindRar:
      return ExternalExtractorAvailable() ? GuideContent::kRar : GuideContent::kNotUsable;
    case kArchiveKind7z:
      return ExternalExtractorAvailable() ? GuideContent::kSevenZip : GuideContent::kNotUsable;
    default:
      break;
  }
  const std::string head = ReadFileText(path, 5120);
  const std::string upper = UpperCase(head);
  if (upper.find("<DISPLAY-NAME") != std::string::npos ||
      upper.find("<PROGRAMME") != std::string::npos) {
    return GuideContent::kXmltv;
  }
  if (StartsWith(upper, "TV.ALL")) return GuideContent::kTvAll;
  return GuideContent::kNotUsable;
}

// A null stop means waiting for idle alone. Since a set stop also ends the wait, the caller must
// check the flag again before relying on idleness.
void GuideRefreshState::WaitIdle(const std::atomic<bool>* stop) const {
  while (busy.load() && !(stop && stop->load())) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

RefreshOutcome RefreshChannelGuides(GuideStore& store, GuideRefreshState& state,
                                    const std::vector<GuideChannel>& channels, int commonShiftHours,
                                    DateTime now, bool showProgrammes, int sensLimitPercent,
                                    const std::atomic<bool>* closing,
                                    const std::function<void(const GuideChannel&, const TProgNow&,
                                                             const std::string&)>& onChannel) {
  RefreshOutcome outcome;
  // The exchange tests and claims the flag in one step, so of two simultaneous callers one gets
  // the pass and the other an outcome with ran = false.
  if (state.busy.exchange(true)) return outcome;
  outcome.ran = true;
  AppLog::Write("chnmnuupd thread begin");
  RefreshStats& s = outcome.stats;
  for (const GuideChannel& channel : channels) {
    if (closing && closing->load()) break;
    const TProgNow current = CurrentProgramme(store, channel, commonShiftHours, now);
    if (onChannel) onChannel(channel, current, ChannelRowText(channel, current, showProgrammes));
    ++s.channels;
    // Ended and not-started channels are counted here as well, which makes withGuide the base of
    // both percentages.
    if (current.status != kGuideNone) ++s.withGuide;
    if (current.status == kGuideEnded) ++s.ended;
    if (current.status == kGuideNotStarted) ++s.notStarted;
  }
  // Without any guide there is nothing to divide by; E and N then keep their values from an
  // earlier pass.
  if (s.withGuide > 0) {
    // A pass cut short has seen only some of the channels, so its shares are not published.
    if (closing && closing->load()) {
      state.endedPercent = 0;
      state.notStartedPercent = 0;
    } else {
      // Ties go to the even number: 1 ended of 8 is 12.5 and gives 12, 3 of 8 is 37.5 and gives
      // 38.
      const int e = static_cast<int>(RoundHalfEven(100.0 * s.ended / s.withGuide));
      state.endedPercent = e;
      state.notStartedPercent = static_cast<int>(RoundHalfEven(100.0 * s.notStarted / s.withGuide));
      if (e != 0) AppLog::Write("tvguide is outdated for " + std::to_string(e) + "% of channels");
    }
    // The limit is compared with the unrounded share: 1 of 3 is 33.33 and exceeds a limit of 33,
    // although E shows 33. A DateTime counts days, so 0.5 is twelve hours; the initial 0 lets the
    // first update fall due at once.
    const double endedShare = 100.0 * s.ended / s.withGuide;
    if (endedShare > sensLimitPercent && now - state.lastAutoUpdate.load() > 0.5) {
      state.lastAutoUpdate = now;
      outcome.autoUpdateDue = true;
    }
  }
  AppLog::Write("chnmnuupd thread end");
  state.busy = false;
  return outcome;
}

GuideUpdateResult RunGuideUpdate(GuideStore& store, GuideRefreshState& refreshState,
                                 const GuideUpdateConfig& config,
                                 const GuideUpdateServices& services, ModuleHost& modules,
                                 const GuideUpdateCallbacks& callbacks,
                                 const std::atomic<bool>& stop) {
  GuideUpdateResult result;
  // The callback gets the text before it is moved into the result, so both hold the same messages
  // in the same order.
  auto show = [&](std::string text) {
    if (callbacks.message) callbacks.message(text);
    result.messages.push_back(std::move(text));
  };
  SleepUnlessStopped(config.startDelayMs, stop);
  AppLog::Write("tvguide update begin");
  const std::string live = store.Folder();
  const std::string download = live + ".tmp";
  const std::string staging = live + ".new";
  std::error_code ec;
  fs::remove(download, ec);
  show(std::string(kGuideUpdateStartedText));
  // The update replaces the folder whole: a folder that is not a store of this program is
  // never touched (it may be a folder of someone's files given by mistake).
  if (std::string refusal = GuideFolderRefusal(live); !refusal.empty()) {
    AppLog::Write("tvguide update refused: " + refusal);
    result.error = std::move(refusal);
    show(std::string(kGuideUpdateErrorText));
    AppLog::Write("tvguide update end");
    return result;
  }
  if (const int stale = RemoveStaleGuidePartials(live); stale > 0) {
    AppLog::Write("tvguide removed " + std::to_string(stale) + " partial files of earlier runs");
  }
  // The added comma ends the last address like the others; the first blank field read from the
  // list ends the loop.
  const std::string listText = config.addressList + ",";
  int index = 0;
  std::string address = Trim(GetField(listText, ',', 0));
  fs::create_directories(fs::path(download).parent_path(), ec);
  std::string storedHash = config.storedHash;

  while (!address.empty() && !stop.load()) {
    // Removes the previous address's file, so that a failed fetch cannot pass it off as the new
    // download.
    fs::remove(download, ec);
    // A module may answer with another address or path, which is then fetched instead, or with the
    // guide text itself, which becomes the download file. An empty answer leaves the address as it
    // is.
    const std::string answer = modules.CallModules("gettvg", address, "", nullptr, true, false);
    if (!answer.empty()) {
      const std::string head = LowerCase(answer.substr(0, 5120));
      if (StartsWith(head, "http://") || StartsWith(head, "https://") || IsLocalPath(answer)) {
        address = answer;
      } else {
        WriteFileAtomic(download, answer);
        address = std::string(kScriptGuideMarker);
      }
    }
    if (callbacks.downloading) callbacks.downloading(true);
    if (address != kScriptGuideMarker) {
      if (IsLocalPath(address)) {
        fs::copy_file(LocalFilePath(address), download, fs::copy_options::overwrite_existing, ec);
      } else if (services.download &&
                 !services.download(
                     address,
                     "Local-date: " + FormatRfc1123Date(LocalNow(), true) + "\r\nConnection: close",
                     download, &stop)) {
        fs::remove(download, ec);  // an error page is no guide
      }
    }
    if (callbacks.downloading) callbacks.downloading(false);
    // A download interrupted by the stop request may be partial, so it is neither measured nor
    // imported.
    if (stop.load()) break;
    const std::int64_t size = FileSize64(download);
    result.lastDownloadBytes = size;
    AppLog::Write("tvguide downloaded url=\"" + address + "\" size=" + Megabytes(size) + "mb");
    const std::string contentDigest = Md5HexOfFile(download);  // before any unpacking
    // Covers the final address, the raw download, the whole address list and the size of the live
    // folder. Identical bytes are therefore imported again after the list was edited or the
    // folder's size changed.
    auto fingerprint = [&]() {
      return Md5Hex(address + "|" + contentDigest + "|" + listText + "|" +
                    std::to_string(DirectorySize(live, true)));
    };
    const std::string print = fingerprint();
    const bool changed = print != storedHash;
    bool usable = size > 0;
    if (changed && usable) {
      const std::string head = ReadFileText(download, 3);
      // These three bytes open a gzip stream with deflate data. Unpacking happens in place, and
      // only for changed content, before the kind is recognised.
      if (head == "\x1F\x8B\x08") {
        usable = services.gunzipInPlace && services.gunzipInPlace(download);
      }
    }
    const GuideContent kind = usable ? RecogniseGuideContent(download) : GuideContent::kNotUsable;
    if (changed && kind != GuideContent::kNotUsable) {
      std::string error;
      // Is told whether an earlier address of this run was already imported. The live folder stays
      // untouched until the swap.
      bool ok = PrepareGuideStaging(staging, live, result.imported, error);
      const std::string stagingIndex = staging + "/" + std::string(kGuideIndexFileName);
      if (ok) {
        switch (kind) {
          case GuideContent::kXmltv: {
            XmltvConvertOptions options;
            options.stop = &stop;
            options.limits = store.Limits();
            XmltvConvertResult converted = ConvertXmltv(download, staging, stagingIndex, options);
            ok = converted.ok;
            for (std::string& note : converted.limitNotes) result.notes.push_back(std::move(note));
            break;
          }
          case GuideContent::kTvAll: {
            // This converter is given no stop flag, so a stop request is noticed only after it
            // returns.
            TvAllConvertResult converted =
                ConvertTvAll(download, staging, stagingIndex, {}, true, store.Limits());
            ok = converted.ok;
            for (std::string& note : converted.limitNotes) result.notes.push_back(std::move(note));
            break;
          }
          default:
            // Only the archive kinds get here. A loose XMLTV or TV.ALL file among the members is
            // converted while still in staging, so the live store never shows it unconverted.
            ok = ExtractIntoStaging(services, download, kind, staging);
            if (ok) {
              for (std::string& note : ConvertLooseGuides(staging, store.Limits()))
                result.notes.push_back(std::move(note));
            }
            break;
        }
      }
      ok = ok && !stop.load() && HasGuideFiles(staging) &&
           WriteFileAtomic(staging + "/" + std::string(kCacheDirTagFileName),
                           std::string(kCacheDirTagText) + "\r\n");
      if (ok && !stop.load()) {
        // Lets a running refresh pass finish reading the old files before the folder is exchanged.
        // The flag is read again because a stop also ends the wait.
        refreshState.WaitIdle(&stop);
        ok = !stop.load() && SwapInGuideStore(staging, live, error);
      }
      if (!ok) {
        // Staging is deleted only when its content may be replaced; a foreign folder of that name
        // is left alone. After a stop the run ends without an error message, otherwise the next
        // address is still tried.
        if (MayReplaceGuideFolder(ExamineGuideFolder(staging))) RemoveDirectoryTree(staging);
        if (stop.load()) break;
        if (!error.empty()) {
          AppLog::Write("tvguide update refused: " + error);
          result.error = error;
        }
        show(std::string(kGuideUpdateErrorText));
      } else {
        // The order matters: index and cached lists of the old folder must be gone before the
        // refresh pass reads guides, and that pass renews the not-started share tested below. No
        // loose conversion is asked for, as staging has already done it.
        store.ClearIndexList();
        store.RebuildGuideNames(false);
        if (callbacks.loadLogos) callbacks.loadLogos(live);
        store.ClearGuideCache();
        if (callbacks.refresh) callbacks.refresh();
        show(std::string(kGuideUpdatedText) + " (" + Megabytes(size) + " Mb)");
        result.imported = true;
        // The import changed the size of the live folder, so the fingerprint taken before it would
        // not match at the next run.
        storedHash = fingerprint();
        result.newHash = storedHash;
      }
    } else {
      show(std::string(changed ? kGuideUpdateErrorText : kGuideNotChangedText));
    }
    fs::remove(download, ec);
    // When over 80% of the guides have not started yet, the fallback of the default address is
    // tried. The index does not advance, so the list goes on afterwards; the replaced address no
    // longer equals the default, which prevents a second round.
    if (refreshState.notStartedPercent.load() > 80 && !config.defaultAddress.empty() &&
        address == config.defaultAddress && address.find("new3") != std::string::npos) {
      show(std::string(kGuideUpdateStartedText));
      address = ReplaceText(address, "new3", "old");
      continue;
    }
    ++index;
    address = Trim(GetField(listText, ',', index));
  }
  fs::remove(download, ec);
  result.stopped = stop.load();
  AppLog::Write("tvguide update end");
  if (result.imported) SleepUnlessStopped(config.endDelayMs, stop);
  return result;
}

// The store, refresh state and module host are kept by reference and must outlive this object.
GuideUpdater::GuideUpdater(GuideStore& store, GuideRefreshState& refreshState,
                           GuideUpdateServices services, ModuleHost& modules,
                           GuideUpdateCallbacks callbacks)
    : store_(store),
      refreshState_(refreshState),
      services_(std::move(services)),
      modules_(modules),
      callbacks_(std::move(callbacks)) {}

GuideUpdater::~GuideUpdater() { Stop(); }

bool GuideUpdater::StartGuideUpdate(const GuideUpdateConfig& config,
                                    std::function<void(const GuideUpdateResult&)> onDone) {
  // This test comes before the lock on purpose: a start from onDone is refused here, while Stop or
  // Wait may hold the lock and be joining that very thread.
  if (Trim(config.addressList).empty() || running_.load()) return false;
  std::lock_guard<std::mutex> guard(threadLock_);
  if (running_.exchange(true)) return false;
  // A finished thread stays joinable, and assigning to a joinable std::thread terminates the
  // program.
  if (thread_.joinable()) thread_.join();
  // An earlier Stop leaves the flag set, which would end the new run at once.
  stop_ = false;
  // The configuration is captured by value because the run outlasts this call.
  thread_ = std::thread([this, config, onDone = std::move(onDone)] {
    const GuideUpdateResult result =
        RunGuideUpdate(store_, refreshState_, config, services_, modules_, callbacks_, stop_);
    if (onDone) onDone(result);
    running_ = false;
  });
  return true;
}

// The flag is set without the lock, so it reaches the run even while another thread sits in Wait.
// Not for use on the update thread, which cannot join itself.
void GuideUpdater::Stop() {
  stop_ = true;
  Wait();
}

void GuideUpdater::Wait() {
  std::lock_guard<std::mutex> guard(threadLock_);
  if (thread_.joinable()) thread_.join();
}

}  // namespace kvelo
