#pragma once
// The guide update: fetches the guide from the configured addresses, recognises what came
// (XMLTV, TV.ALL, ZIP/RAR/7-Zip archives of JTV pairs or text guides, any of them gzipped),
// builds the new store from it and swaps it in, and reports the outcome. Beside it, the
// refresh pass over all channels that measures how outdated the guide is.
//
// Threads: RunGuideUpdate runs on the update thread that GuideUpdater owns. It never calls
// into windows: messages and statistics go to the callbacks given (which must be
// thread-safe; the user interface shows them later) and into the result. A stop request (the
// shutdown) ends the run at the next check; the store is never left half-written: every
// import is built in a staging folder beside the guide folder and swapped in whole, and on
// any failure the previous store stays. Only a folder that is a guide store of this program
// (guide_folder.h), an empty one or a missing one is replaced; any other is refused.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "guide/guide_lookup.h"
#include "guide/guide_store.h"
#include "scripting/module_host.h"
#include "util/files.h"

namespace kvelo {

// Messages of the on-screen display.
inline constexpr std::string_view kGuideUpdateStartedText = "Запущено обновление телепрограммы";
inline constexpr std::string_view kGuideUpdatedText = "Телепрограмма успешно обновлена";
inline constexpr std::string_view kGuideNotChangedText = "Телепрограмма не изменилась";
inline constexpr std::string_view kGuideUpdateErrorText = "Ошибка при обновлении телепрограммы";
// The marker address of a guide that a script module returned as text.
inline constexpr std::string_view kScriptGuideMarker = "\\\\\\";

// What the downloaded content is.
enum class GuideContent { kNotUsable, kXmltv, kTvAll, kZip, kRar, kSevenZip };

// Recognises a file by its first bytes (archives) or its first 5120 bytes, upper-cased.
GuideContent RecogniseGuideContent(const std::string& path);

// Results of the refresh pass.
struct RefreshStats {
  int channels = 0;
  int withGuide = 0;
  int ended = 0;
  int notStarted = 0;
};

// The refresh pass's state shared by the update and the user interface. Thread-safe.
class GuideRefreshState {
 public:
  std::atomic<bool> busy{false};
  std::atomic<int> endedPercent{0};       // E
  std::atomic<int> notStartedPercent{0};  // N
  std::atomic<double> lastAutoUpdate{0};  // DateTime of the last automatic update

  // Waits (polling every 10 ms) until no refresh pass runs, or until stop is set.
  void WaitIdle(const std::atomic<bool>* stop) const;
};

// One refresh pass over the channels: computes each channel's current programme (reported
// through onChannel with the row text the channel list should show), counts the channels
// with a guide, ended and not started, updates E and N, logs when the guide is outdated, and
// tells (return value) whether an automatic update is due: the ended share is above
// sensLimitPercent and more than half a day passed since the last one (whose time is then
// recorded). closing stops the pass early. Two passes never overlap: a pass asked for while
// one runs returns at once with an empty result.
struct RefreshOutcome {
  RefreshStats stats;
  bool ran = false;
  bool autoUpdateDue = false;
};
RefreshOutcome RefreshChannelGuides(
    GuideStore& store, GuideRefreshState& state, const std::vector<GuideChannel>& channels,
    int commonShiftHours, DateTime now, bool showProgrammes, int sensLimitPercent,
    const std::atomic<bool>* closing,
    const std::function<void(const GuideChannel&, const TProgNow&, const std::string&)>& onChannel);

// What the update needs from outside. The defaults (DefaultGuideUpdateServices) use the HTTP
// client, gzip and archive helpers; tests may replace one function to produce a fault that a
// real peer cannot.
struct GuideUpdateServices {
  // Downloads url to the file; false on failure (the file may then be missing or partial).
  std::function<bool(const std::string& url, const std::string& extraHeaders,
                     const std::string& toFile, const std::atomic<bool>* stop)>
      download;
  // Gunzips the file in place; false when it is no complete gzip stream.
  std::function<bool(const std::string& path)> gunzipInPlace;
  // Extracts every member of the archive into the folder (never outside it).
  std::function<bool(const std::string& archive, GuideContent kind, const std::string& folder)>
      extract;
};
// unpackLimitBytes caps what gunzipping and extracting one download may write (the setting
// "unpack-limit-mb"); past it the download counts as not usable.
GuideUpdateServices DefaultGuideUpdateServices(
    std::int64_t unpackLimitBytes = kDefaultUnpackLimitBytes);

struct GuideUpdateConfig {
  std::string addressList;     // "url-tvg": addresses separated by ","
  std::string storedHash;      // "url-tvg-hash"
  std::string defaultAddress;  // first built-in address (holds "new3"; "old" is its fallback)
  int startDelayMs = 1000;     // pause before the run begins
  int endDelayMs = 1200;       // pause after a run that imported something
};

struct GuideUpdateResult {
  bool imported = false;
  bool stopped = false;
  std::string newHash;                // to store as "url-tvg-hash" when imported
  std::vector<std::string> messages;  // in the order shown
  // The log lines of the channel and name limits that a conversion reached (what it kept and
  // left out); the converters take the store's limits.
  std::vector<std::string> notes;
  // Why the store could not be replaced (the folder is no guide store, or a leftover folder
  // in the way); empty otherwise. The messages then end with the error message.
  std::string error;
  std::int64_t lastDownloadBytes = 0;
};

struct GuideUpdateCallbacks {
  // An on-screen message (thread-safe; posted to the user interface).
  std::function<void(const std::string&)> message;
  // The downloading flag of the status display.
  std::function<void(bool)> downloading;
  // Runs the refresh pass in the update thread after an import; gives its outcome.
  std::function<RefreshOutcome()> refresh;
  // The pictures of the new store, for the channel logo set.
  std::function<void(const std::string& folder)> loadLogos;
};

// The update run (the thread body). Uses the store's folder; the download file is the
// folder's path + ".tmp".
GuideUpdateResult RunGuideUpdate(GuideStore& store, GuideRefreshState& refreshState,
                                 const GuideUpdateConfig& config,
                                 const GuideUpdateServices& services, ModuleHost& modules,
                                 const GuideUpdateCallbacks& callbacks,
                                 const std::atomic<bool>& stop);

// Owns the update thread. At most one update runs; the update command counts as disabled
// while it runs. Thread-safe.
class GuideUpdater {
 public:
  GuideUpdater(GuideStore& store, GuideRefreshState& refreshState, GuideUpdateServices services,
               ModuleHost& modules, GuideUpdateCallbacks callbacks);
  ~GuideUpdater();  // stops and joins a running update
  GuideUpdater(const GuideUpdater&) = delete;
  GuideUpdater& operator=(const GuideUpdater&) = delete;

  // Starts the update thread when none runs and the address list is not blank. onDone (may be
  // empty) gets the result on the update thread when the run ends, while the update still
  // counts as running (a start from there is refused). False when not started.
  bool StartGuideUpdate(const GuideUpdateConfig& config,
                        std::function<void(const GuideUpdateResult&)> onDone = {});
  bool CommandEnabled() const { return !running_.load(); }
  // Asks a running update to stop and waits for its thread.
  void Stop();
  // Waits for a running update to end by itself.
  void Wait();

 private:
  GuideStore& store_;
  GuideRefreshState& refreshState_;
  GuideUpdateServices services_;
  ModuleHost& modules_;
  GuideUpdateCallbacks callbacks_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::mutex threadLock_;
  std::thread thread_;  // guarded by threadLock_
};

}  // namespace kvelo
