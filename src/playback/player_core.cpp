/*
 * Drives the main engine, and an optional second one that records for rewinding, through channel
 * switches, buttons, option changes and recordings. SwitchToChannel fills the panel and records
 * options on the calling thread; a play thread then resolves the address, routes it through a
 * preprocessor where needed and starts the engine. A new start or a stop raises switchNumber_
 * under playLock_, and older work that finds another number gives up before it reaches an engine.
 * A watch thread follows the latest start and reports a channel that does not open.
 */
#include "playback/player_core.h"

#include <sys/resource.h>

#include <chrono>
#include <filesystem>

#include "app/app_log.h"
#include "app/user_interface.h"
#include "channels/channel.h"
#include "playback/option_builder.h"
#include "playback/recording_names.h"
#include "playback/vlc_plugin.h"
#include "scripting/module_jobs.h"
#include "util/case_map.h"
#include "util/date_time.h"
#include "util/files.h"
#include "util/http_client.h"
#include "util/numbers.h"
#include "util/text.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The comparison is "greater than", so PostStartCheck switches itself off on tick 7 when the audio
// tracks are still unknown.
constexpr int kPostStartTickLimit = 6;
// Compared with "greater than", so the rewind file must hold at least 102400 bytes before it is
// played.
constexpr std::int64_t kRewindReadyBytes = 102399;
constexpr int kRewindPollMs = 100;
constexpr int kRewindPlayAttempts = 9;
constexpr int kNextChannelCommand = 46;
constexpr char kBackgroundRecordingHint[] = "Записать в фоне (Меню -> Планировщик)";
// A channel that could not be opened: the message and its reasons.
constexpr char kOpenFailed[] = "Канал не открывается: ";
constexpr char kReasonNoAddress[] = "адрес не получен";
constexpr char kReasonEngineError[] = "ошибка воспроизведения";
constexpr char kReasonEnded[] = "поток закончился, не начавшись";
constexpr char kReasonFeedFailed[] = "поток не удалось загрузить";
// Pause between two looks at a start that is being watched.
constexpr auto kOpenWatchStep = std::chrono::milliseconds(100);

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

void SleepFor(int ms) { std::this_thread::sleep_for(milliseconds(ms)); }

int CacheMilliseconds(const PlaybackPanel& panel) {
  // "Auto" and other text that is not all digits give 0, so the rewind mode then adds no cache
  // time to its waits.
  return IsDigits(panel.cache) ? ParseLeadingInt(panel.cache) : 0;
}

std::string TempFolderOrSystem(std::string folder) {
  if (folder.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    folder = tmp && *tmp ? tmp : "/tmp";
  }
  // File names are appended directly to this folder, as in RewindFile, so the separator must be
  // there.
  if (!EndsWith(folder, "/")) folder += "/";
  return folder;
}

void DefaultEnvironment(PlayerEnvironment& env) {
  // Just the missing hooks are filled, so a caller can supply its own. closeRecorder and startSelf
  // get no default and have to be tested before each call.
  env.tempFolder = TempFolderOrSystem(env.tempFolder);
  if (!env.startPreprocessor) env.startPreprocessor = &StartStreamPreprocessor;
  if (!env.proxyForUrl) env.proxyForUrl = [](const std::string& url) { return ProxyForUrl(url); };
  if (!env.setHttpAgent)
    env.setHttpAgent = [](const std::string& agent) { HttpClientSettings::SetAgent(agent); };
  // A lower nice value means a higher priority: -15 for the realtime request, -5 for the high one.
  if (!env.raisePriority) {
    // Raising the priority needs the right to; without it the request is ignored.
    env.raisePriority = [](bool realtime) { setpriority(PRIO_PROCESS, 0, realtime ? -15 : -5); };
  }
}

}  // namespace

PlayerCore::PlayerCore(ChannelList& channels, PlaybackPanel& panel, TVLCPlugin& engine,
                       TVLCPlugin* delayEngine, PlayerEnvironment environment)
    : channels_(channels),
      panel_(panel),
      engine_(engine),
      delayEngine_(delayEngine),
      env_(std::move(environment)) {
  DefaultEnvironment(env_);
  // Dereferences the user interface pointer, which therefore must be set in the environment.
  moduleJobs_ = std::make_unique<ModuleJobs>(*env_.ui);
  handOverGate_->core = this;
  // Started last, because the thread uses the core's members at once.
  watchThread_ = std::thread([this] { WatchOpenings(); });
}

PlayerCore::~PlayerCore() {
  // Makes StillNewest false for every number, so play threads and the open watch give up at their
  // next check.
  stopping_ = true;
  {
    std::lock_guard gate(handOverGate_->lock);
    // Taking the lock waits for a callback that is already inside the core; later ones find a null
    // pointer and return.
    handOverGate_->core = nullptr;
  }
  {
    std::lock_guard lock(watchLock_);
    // Set under the lock so that the watch thread cannot miss the wake-up between testing the flag
    // and going to sleep.
    watchStop_ = true;
  }
  watchWake_.notify_all();
  watchThread_.join();
  // Joined before the feeds are stopped, since a play thread may still add a feed until it ends.
  WaitForPlayThreads();
  // The preprocessors run on their own threads; they must not go on feeding (or handing
  // addresses to) engines and displays that are freed after the core.
  {
    std::lock_guard lock(playLock_);
    StopFeedsLocked();
  }
  WaitForPreprocessors();
}

void PlayerCore::WaitForPreprocessors() {
  std::vector<PreprocessorStart> feeds;
  {
    std::lock_guard lock(feedsLock_);
    // The list is taken out so that the waits below do not hold feedsLock_.
    feeds.swap(startedFeeds_);
  }
  // All are asked to stop before the first wait, so they wind down side by side.
  for (const PreprocessorStart& feed : feeds)
    if (feed.stop) feed.stop();
  // One deadline is shared by all feeds, so the total wait does not grow with their number.
  const auto deadline = std::chrono::steady_clock::now() + kPreprocessorStopWait;
  int running = 0;
  for (const PreprocessorStart& feed : feeds) {
    if (!feed.waitFinished) continue;
    auto left =
        std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    // Once the deadline has passed the remaining time is negative; 0 turns the wait into a plain
    // check.
    if (!feed.waitFinished(std::max(left, milliseconds(0)))) ++running;
  }
  if (running > 0) AppLog::Write("preprocessors still running: " + std::to_string(running));
}

// ---- Channel switching ------------------------------------------------------------------

void PlayerCore::SwitchToChannel(int index, Sender sender, const std::string& overrideMrl,
                                 bool activate) {
  if (index < 0) index = 0;
  int remembered = channels_.CurrentIndex;
  channels_.CurrentIndex = index;
  // Refuses a switch that would restart playback during a recording, entry 0 from a sender other
  // than the main window, and an index past the end. At this point just CurrentIndex has changed,
  // so putting it back undoes everything.
  if ((state_.foregroundRecording && state_.playOnSwitch) ||
      (index == 0 && sender != Sender::kMainWindow) || index > channels_.HighIndex) {
    channels_.CurrentIndex = remembered;
    return;
  }
  Channel& channel = channels_[index];
  env_.ui->ShowDiagnosticLine("");
  // The record button is left out because ToggleRecordingWith may have just started the recorder
  // that this would close.
  if (sender != Sender::kRecordButton && state_.playOnSwitch) {
    if (env_.closeRecorder) env_.closeRecorder(kForegroundRecorderName);
    state_.foregroundRecording = false;
  }
  AppLog::Write("begin switchtochannel idx=" + std::to_string(index));
  if (state_.playOnSwitch) {
    // A new number under the play lock: an older play thread either finished its Play
    // (and is stopped below) or will see that it is no longer the newest. A switch that does
    // not restart playback (a reload re-selecting the channel, a common setting changed, a
    // settings preview) leaves both the running stream and a start in progress alone.
    {
      std::lock_guard lock(playLock_);
      ++switchNumber_;
      StopFeedsLocked();
    }
    // Raises switchNumber_ once more; StartPlayThread reads it later, so the new start carries the
    // final number.
    PlayerStop();
  }
  RemoveTimeShiftFiles();

  // CurrentIndex already points to the new channel, so the one being left is found by its address.
  // This must happen before currentMrl is overwritten; an address not in the list counts as entry
  // 0.
  int left = channels_.FindByMrl(state_.currentMrl);
  if (left != index) channels_.PreviousIndex = left < 0 ? 0 : left;

  state_.currentMrl = channel.Mrl;
  state_.mrlHasExtra = false;
  panel_.channelName = channel.Title;
  panel_.address = channel.Mrl == kNothingToPlay ? "-" : channel.Mrl;
  // The override is used when the channel has no address of its own or when the guide window asks,
  // but not for kNone. OpenFile brings its path in through entry 0 this way.
  if ((channel.Mrl == kNothingToPlay || sender == Sender::kGuideWindow) &&
      sender != Sender::kNone && !overrideMrl.empty()) {
    state_.currentMrl = overrideMrl;
    state_.mrlHasExtra = overrideMrl.find('\t') != std::string::npos;
  }
  AppLog::Write("mrl assigned " + Quoted(state_.currentMrl));
  // Must come before ApplySettings, which writes the panel back into the current channel's text;
  // otherwise the previous channel's values would be stored under this one.
  LoadPanelFor(index);
  env_.ui->CurrentChannelChanged(index);
  env_.ui->PanelChanged();

  // Clears the recording output of an earlier session. The record button has just set a new one,
  // which must survive the switch.
  if (sender != Sender::kRecordButton) {
    RecordOnEngines("sout", "");
    RecordOnEngines("no-sout-file-append", "1");
    AppLog::Write("rec vlc setvars to empty done");
  }
  ApplyGlobals(sender);
  ApplySettings(sender);

  if (!state_.currentMrl.empty() && state_.playOnSwitch &&
      !(env_.startedInTray && state_.startingUp)) {
    state_.audioTracksKnown = false;
    state_.audioTrackGuess = panel_.audioTrackEntries - 1;
    // Started after the options are recorded, so that they are in place when the play thread calls
    // Play.
    StartPlayThread(sender);
    state_.postStartTicks = 0;
    state_.postStartCheckEnabled = true;
    AppLog::Write("mrl sent");
  }
  if (activate) env_.ui->BringPlayerForward();
  env_.ui->ShowOsd(kOsdCurrentChannel, "", kOsdTimerRestart);
  AppLog::Write("end switchtochannel");
}

void PlayerCore::LoadPanelFor(int index) {
  std::string settings = channels_[index].Settings;
  if (settings.empty()) settings = channels_[0].Settings;
  // With no stored text in either place, the panel keeps the values it had, apart from the audio
  // track.
  if (settings.empty()) {
    panel_.audioTrackIndex = 1;
    return;
  }
  // While the flag is set ApplySettings returns at once, so a change signal raised during filling
  // cannot store a half-filled panel.
  state_.fillingPanel = true;
  LoadChannelSettingsIntoPanel(panel_, settings, index);
  state_.fillingPanel = false;
  AppLog::Write("per-mrl setting loaded");
}

void PlayerCore::RemoveTimeShiftFiles() {
  // RecordTimeShift may have pointed the engine at either folder, so both are searched. A file
  // that cannot be removed is passed over silently.
  for (const std::string& folder : {panel_.RecordingFolderWithSeparator(), env_.tempFolder}) {
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error)) continue;
    for (const auto& entry : FolderEntries(folder)) {
      if (WildcardMatch(entry.path().filename().string(), "vlc-timeshift*"))
        fs::remove(entry.path(), error);
    }
  }
}

// Without playLock_ held this is just a chance to give up early. The binding checks are made under
// that lock in PlayIfNewest and HandOverIfNewest.
bool PlayerCore::StillNewest(std::uint64_t switchNumber) const {
  return !stopping_ && switchNumber_ == switchNumber;
}

void PlayerCore::StartPlayThread(Sender sender) {
  JoinFinishedThreads();
  bool fromUser = sender == Sender::kMainWindow || sender == Sender::kVideoWindow;
  // What the thread needs from the panel, the channels and the state is copied here on the calling
  // thread, because no lock guards them.
  PlayRequest request;
  request.switchNumber = switchNumber_;
  request.mrl = state_.currentMrl;
  request.index = channels_.CurrentIndex;
  request.resolve = MakeResolveContext();
  request.hlsget = panel_.preprocessor;
  request.showLog = panel_.preprocessorShowLog;
  request.cacheMs = CacheMilliseconds(panel_);
  // The record button restarts the channel before it sets foregroundRecording: the start it
  // makes is already the recording one (the rewind mode then plays no live picture).
  request.foregroundRecording = state_.foregroundRecording || sender == Sender::kRecordButton;
  request.gridShown = env_.ui->CurrentVideoGeometry().surfingGridShown;
  // Shared rather than stored in the slot, because the slot may move within the vector while the
  // thread still has to set the flag.
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(threadsLock_);
  threads_.push_back({std::thread([this, request, fromUser, done] {
                        PlayThread(request, fromUser);
                        *done = true;
                      }),
                      done});
}

void PlayerCore::JoinFinishedThreads() {
  std::lock_guard lock(threadsLock_);
  for (auto it = threads_.begin(); it != threads_.end();) {
    // Setting the flag is the last thing the thread does, so this join returns almost at once.
    if (*it->done) {
      it->thread.join();
      it = threads_.erase(it);
    } else {
      ++it;
    }
  }
}

void PlayerCore::WaitForPlayThreads() {
  std::vector<PlayThreadSlot> running;
  {
    std::lock_guard lock(threadsLock_);
    // Taken out under the lock and joined without it.
    running.swap(threads_);
  }
  for (PlayThreadSlot& slot : running) slot.thread.join();
}

ResolveContext PlayerCore::MakeResolveContext() {
  ResolveContext context;
  context.multicastInterface = panel_.multicastInterface;
  context.modules = env_.modules;
  context.modulesLoaded = env_.modulesLoaded;
  context.scrambleKey = env_.scrambleKey;
  context.openInBrowser = env_.openInBrowser;
  context.fetchManifest = env_.fetchManifest;
  context.scriptReportedError = env_.scriptReportedError;
  // The callback captures the interface and not the core, since it is used from worker threads;
  // the interface must outlive that work.
  UserInterface* ui = env_.ui;
  context.showMessage = [ui](const std::string& text) {
    ui->ShowOsd(kOsdMessage, text, kOsdTimerRestart);
  };
  return context;
}

void PlayerCore::PlayThread(PlayRequest request, bool fromUser) {
  // Gives quick repeated switches time to overtake each other: after three fast clicks, just the
  // last thread still finds its number current.
  if (fromUser) SleepFor(env_.userSwitchDelayMs);
  if (!StillNewest(request.switchNumber)) {
    ++playsAbandoned_;
    return;
  }
  // May take seconds when modules or a server are asked, hence the second check of the switch
  // number further down.
  ResolvedMrl resolved = ResolveMrl(request.mrl, request.resolve);
  const std::string& r = resolved.mrl;
  if (resolved.manifestMissing) {
    std::uint64_t number = request.switchNumber;
    // The work may run after the core is gone (the user interface outlives it): it then
    // does nothing.
    std::weak_ptr<const bool> alive = alive_;
    env_.ui->Post([this, number, alive] {
      if (alive.expired() || switchNumber_ != number) return;
      state_.currentMrl = kNothingToPlay;
      state_.mrlHasExtra = false;
    });
  }
  if (!StillNewest(request.switchNumber)) {
    ++playsAbandoned_;
    return;
  }
  // Nothing to play although the channel has an address, and nobody told the user why.
  const bool nothing = (r.empty() || r == kNothingToPlay) && request.mrl != kNothingToPlay &&
                       !request.mrl.empty() && !resolved.userTold;
  // Entry 0 and the surfing grid play on the main engine alone, even when a second engine exists
  // for rewinding.
  if (!delayEngine_ || request.index <= 0 || request.gridShown) {
    std::function<void()> stop;
    PreprocessorStart feed;
    std::string routed = Route(r, engine_, request, &stop, &feed);
    // The event counts are taken before Play, so an error raised while Play runs already counts as
    // new.
    OpenWatch watch = OpenWatchBaseline(engine_, request.switchNumber);
    if (feed.port > 0) watch.feedFailed = feed.fedNothing;
    PlayOutcome outcome = PlayIfNewest(engine_, routed, request.switchNumber, stop);
    if (outcome == PlayOutcome::kStarted) {
      ++playsStarted_;
      // When no address was found the reason is known and shown at once; a deliberate "nothing to
      // play" gets neither message nor watch.
      if (nothing) {
        ShowOpenFailure(kReasonNoAddress);
      } else if (r != kNothingToPlay) {
        ArmOpenWatch(std::move(watch));
      }
    }
    if (outcome == PlayOutcome::kSuperseded) ++playsAbandoned_;
    return;
  }
  if (nothing) ShowOpenFailure(kReasonNoAddress);
  PlayDelayed(r, request);
}

PlayerCore::PlayOutcome PlayerCore::PlayIfNewest(TVLCPlugin& engine, const std::string& mrl,
                                                 std::uint64_t switchNumber,
                                                 std::function<void()>& stopPreprocessor) {
  std::lock_guard lock(playLock_);
  if (!StillNewest(switchNumber)) {
    // A newer switch began: this start never reaches the engine, and its preprocessor
    // (when one was started) ends now instead of waiting for a connection.
    if (stopPreprocessor) stopPreprocessor();
    return PlayOutcome::kSuperseded;
  }
  // The proxy option is recorded here, under the lock, so that a superseded thread cannot
  // overwrite the newer thread's choice.
  bool web = StartsWith(mrl, "http://") || StartsWith(mrl, "https://");
  RecordOnEngines("http-proxy", web ? env_.proxyForUrl(mrl) : std::string());
  if (engine.Play(mrl, kPlayPositionDefault) != 0) {
    // The engine was busy with a Play from outside the core and ignored this one.
    AppLog::Write("play ignored, engine busy " + Quoted(mrl));
    if (stopPreprocessor) stopPreprocessor();
    return PlayOutcome::kEngineBusy;
  }
  // Remembered for the main engine alone. PlayerPlay uses both values to decide between resuming
  // and routing the channel anew.
  if (&engine == &engine_) {
    lastPlayedMrl_ = mrl;
    lastPlayRouted_ = static_cast<bool>(stopPreprocessor);
  }
  // Kept so that the next switch or stop can end this feed through StopFeedsLocked.
  if (stopPreprocessor) feedStops_.push_back(stopPreprocessor);
  return PlayOutcome::kStarted;
}

void PlayerCore::HandOverIfNewest(TVLCPlugin& engine, const std::string& address,
                                  std::uint64_t switchNumber) {
  // Reached from Route's callback with the gate's lock already held, so the order is gate first,
  // then playLock_. Taking them the other way round could deadlock.
  std::lock_guard lock(playLock_);
  if (!StillNewest(switchNumber)) {
    AppLog::Write("hand-over dropped, newer switch " + Quoted(address));
    return;
  }
  bool web = StartsWith(address, "http://") || StartsWith(address, "https://");
  RecordOnEngines("http-proxy", web ? env_.proxyForUrl(address) : std::string());
  OpenWatch watch = OpenWatchBaseline(engine, switchNumber);
  if (engine.Play(address, kPlayPositionDefault) != 0) {
    AppLog::Write("hand-over ignored, engine busy " + Quoted(address));
    return;
  }
  // The engine now opens the playlist itself: watch that start instead of the feed's.
  if (&engine == &engine_) ArmOpenWatch(std::move(watch));
  // The engine now plays the playlist itself: a later play resumes it rather than routing
  // it anew (its preprocessor ends with the dropped connection).
  if (&engine == &engine_) {
    lastPlayedMrl_ = address;
    lastPlayRouted_ = false;
  }
}

// Call with playLock_ held. Clearing the list keeps a later switch from asking the same feeds
// again.
void PlayerCore::StopFeedsLocked() {
  for (const std::function<void()>& stop : feedStops_) stop();
  feedStops_.clear();
}

std::string PlayerCore::Route(const std::string& mrl, TVLCPlugin& engine,
                              const PlayRequest& request, std::function<void()>* stop,
                              PreprocessorStart* startedOut) {
  RouteContext context;
  context.hlsget = request.hlsget;
  context.showLog = request.showLog;
  // The callbacks hold a weak pointer, so a preprocessor that outlives the core finds the gate
  // gone or its core pointer null.
  std::weak_ptr<HandOverGate> weakGate = handOverGate_;
  // The preprocessor's lines come from its threads, which may outlive the core and the user
  // interface: they pass the gate, like the hand-over.
  context.showLine = [weakGate](const std::string& text) {
    std::shared_ptr<HandOverGate> gate = weakGate.lock();
    if (!gate) return;
    std::lock_guard lock(gate->lock);
    if (gate->core) gate->core->env_.ui->ShowDiagnosticLine(text);
  };
  context.start = env_.startPreprocessor;
  // A plain pointer, used just while the gate still names a core; the engine must therefore
  // outlive the core.
  TVLCPlugin* target = &engine;
  std::uint64_t number = request.switchNumber;
  context.handOver = [weakGate, target, number](const std::string& address) {
    std::shared_ptr<HandOverGate> gate = weakGate.lock();
    if (!gate) return;
    std::lock_guard lock(gate->lock);
    if (gate->core) gate->core->HandOverIfNewest(*target, address, number);
  };
  PreprocessorStart started;
  std::string routed = RouteThroughPreprocessor(mrl, &engine, context, stop, &started);
  if (started.port > 0 && started.stop) {
    // Asked to stop once, whether by a newer switch or by the destructor.
    auto asked = std::make_shared<std::atomic<bool>>(false);
    started.stop = [asked, inner = std::move(started.stop)] {
      // exchange returns the old value, so exactly one caller runs inner even when two threads ask
      // together.
      if (!asked->exchange(true)) inner();
    };
    // The caller gets the wrapped function too, so that it shares the flag with the copy kept for
    // the destructor.
    if (stop) *stop = started.stop;
  }
  if (started.port > 0) {
    std::lock_guard lock(feedsLock_);
    // Forget the ones that have ended; keep only what the destructor needs.
    std::erase_if(startedFeeds_, [](const PreprocessorStart& feed) {
      // A wait of zero only asks whether the feed has ended, without blocking.
      return feed.waitFinished && feed.waitFinished(milliseconds(0));
    });
    PreprocessorStart kept;
    kept.port = started.port;
    kept.stop = started.stop;
    kept.waitFinished = started.waitFinished;
    startedFeeds_.push_back(std::move(kept));
  }
  // Moved last, because the copy for the destructor is taken from it above.
  if (startedOut) *startedOut = std::move(started);
  return routed;
}

// ---- Open watch -------------------------------------------------------------------------

PlayerCore::OpenWatch PlayerCore::OpenWatchBaseline(TVLCPlugin& engine,
                                                    std::uint64_t switchNumber) const {
  OpenWatch watch;
  watch.switchNumber = switchNumber;
  watch.errors = engine.EventCount(EngineEvent::kError);
  watch.ends = engine.EventCount(EngineEvent::kEndReached);
  watch.pictures = engine.EventCount(EngineEvent::kVideoOutput);
  watch.deadline = std::chrono::steady_clock::now() + kOpenWatchLimit;
  return watch;
}

void PlayerCore::ArmOpenWatch(OpenWatch watch) {
  {
    std::lock_guard lock(watchLock_);
    // The number lets WatchOpenings tell a watch armed during a check from the one it was
    // checking. There is one slot, so a newer start replaces the older watch.
    watch.id = ++nextWatchId_;
    watch_ = std::move(watch);
  }
  watchWake_.notify_all();
}

bool PlayerCore::CheckOpening(const OpenWatch& watch, std::string* reason) {
  // True means that the watch is over. The reason stays empty here, so a superseded start shows no
  // message.
  if (!StillNewest(watch.switchNumber)) return true;
  // A picture, or time running (sound only): the channel opened.
  if (engine_.EventCount(EngineEvent::kVideoOutput) > watch.pictures || engine_.GetTime() > 0)
    return true;
  // Looked at after picture and time, so a channel that opened and then broke off is not reported
  // as one that failed to open.
  const bool feedFailed = watch.feedFailed && watch.feedFailed();
  const bool error = engine_.EventCount(EngineEvent::kError) > watch.errors;
  const bool ended = engine_.EventCount(EngineEvent::kEndReached) > watch.ends;
  // A feed that ended without data is the reason, whatever the engine makes of it.
  if (feedFailed) {
    *reason = kReasonFeedFailed;
    return true;
  }
  if (error || ended) {
    *reason = error ? kReasonEngineError : kReasonEnded;
    return true;
  }
  // At the time limit the watch ends without a reason, so a channel that is merely slow shows no
  // failure.
  return std::chrono::steady_clock::now() >= watch.deadline;
}

void PlayerCore::WatchOpenings() {
  std::unique_lock lock(watchLock_);
  while (!watchStop_) {
    if (!watch_) {
      watchWake_.wait(lock, [this] { return watchStop_ || watch_.has_value(); });
      continue;
    }
    // Checked on a copy with the lock released, so ArmOpenWatch does not have to wait for calls
    // into the engine or the interface.
    OpenWatch watch = *watch_;
    lock.unlock();
    std::string reason;
    const bool over = CheckOpening(watch, &reason);
    // Asked again because a switch may have begun during the check; its user should not see the
    // old channel's failure.
    if (!reason.empty() && StillNewest(watch.switchNumber)) ShowOpenFailure(reason);
    lock.lock();
    // Cleared only when the slot still holds the watch that was checked; one armed meanwhile
    // stays.
    if (over && watch_ && watch_->id == watch.id) watch_.reset();
    if (!over) watchWake_.wait_for(lock, kOpenWatchStep, [this] { return watchStop_; });
  }
}

void PlayerCore::ShowOpenFailure(const std::string& reason) {
  AppLog::Write("channel did not open: " + reason);
  env_.ui->ShowOsd(kOsdMessage, kOpenFailed + reason, kOsdTimerRestart);
}

std::string PlayerCore::RewindFile() const { return env_.tempFolder + kRewindFileName; }

std::string PlayerCore::LastPlayedMrl() const {
  std::lock_guard lock(playLock_);
  return lastPlayedMrl_;
}

// The second engine writes the stream to a file while the main engine plays live, unless a
// foreground recording is on. Once the file holds enough data the main engine changes over to it.
// Both engines get their own route, and each start checks the switch number again.
void PlayerCore::PlayDelayed(const std::string& resolved, const PlayRequest& request) {
  const std::uint64_t switchNumber = request.switchNumber;
  const std::string rewind = RewindFile();
  std::error_code error;
  // A file left from an earlier channel would pass the size test below at once and be played in
  // place of the new stream.
  fs::remove(rewind, error);
  // The second engine records the stream into the rewind file without showing it.
  delayEngine_->SetOption("vout", "dummy");
  delayEngine_->SetOption("aout", "dummy");
  delayEngine_->SetOption("demux", "dump");
  delayEngine_->SetOption("demuxdump-file", rewind);
  bool recording = request.foregroundRecording;
  std::function<void()> stopRecorderFeed, stopLiveFeed;
  std::string recorderAddress = Route(resolved, *delayEngine_, request, &stopRecorderFeed);
  PlayOutcome recorder =
      PlayIfNewest(*delayEngine_, recorderAddress, switchNumber, stopRecorderFeed);
  if (recorder == PlayOutcome::kSuperseded) ++playsAbandoned_;
  // Both a newer switch and a busy second engine end here, since no rewind file will be written.
  if (recorder != PlayOutcome::kStarted) return;
  // Meanwhile the main engine plays live (a preprocessor serves one engine: a second one).
  bool live = false;
  if (!recording) {
    std::string liveAddress = Route(resolved, engine_, request, &stopLiveFeed);
    live = PlayIfNewest(engine_, liveAddress, switchNumber, stopLiveFeed) == PlayOutcome::kStarted;
  }
  ++playsStarted_;

  // The rewind file must hold some data before it can be played. A stream that never
  // delivers it keeps playing live once the cache time plus 30 seconds have passed.
  int cache = request.cacheMs;
  int waited = 0;
  while (StillNewest(switchNumber)) {
    std::error_code sizeError;
    auto size = fs::file_size(rewind, sizeError);
    // A file that does not exist yet sets sizeError and just counts as not ready.
    if (!sizeError && static_cast<std::int64_t>(size) > kRewindReadyBytes) break;
    // waited adds up the sleeps, not real time. With a cache of 1000 and an extra wait of 30000
    // the loop gives up when waited reaches 31100.
    if (waited > cache + env_.rewindExtraWaitMs) {
      AppLog::Write("rewind file not growing, playing live");
      // The main engine is not playing yet if a recording was asked for or its live start was
      // ignored, so it is started now.
      if (!live) {
        std::function<void()> stop;
        std::string liveAddress = Route(resolved, engine_, request, &stop);
        PlayIfNewest(engine_, liveAddress, switchNumber, stop);
      }
      return;
    }
    SleepFor(kRewindPollMs);
    waited += kRewindPollMs;
  }
  if (!StillNewest(switchNumber)) return;
  engine_.SetOption("file-caching", "");
  // A cache of 1000 is recorded and followed by 800 ms of waiting, so the file gets a lead before
  // it is read. At 600 or below the option stays removed and playback starts at once.
  if (cache > 600) {
    engine_.SetOption("file-caching", std::to_string(cache));
    SleepFor(cache - 200);
  }
  // The file needs no feed, so lastPlayRouted_ becomes false; PlayerPlay recognises this case by
  // the file's name instead.
  std::function<void()> noPreprocessor;
  for (int attempt = 0; attempt < kRewindPlayAttempts; ++attempt) {
    PlayOutcome outcome = PlayIfNewest(engine_, rewind, switchNumber, noPreprocessor);
    if (outcome == PlayOutcome::kSuperseded) return;
    SleepFor(600);
    // An ignored Play or a file that did not open leads to another try after 600 ms; a state up to
    // kStatePaused ends the loop.
    if (engine_.GetState() <= kStatePaused) break;
  }
}

void PlayerCore::PostStartCheck() {
  ++state_.postStartTicks;
  VideoGeometry geometry = env_.ui->CurrentVideoGeometry();
  bool reapply = panel_.mono || panel_.audioLanguage != kAudioLanguages[0] ||
                 (panel_.zoomMode > 0 && geometry.zoomWide && geometry.channelListHidden) ||
                 (!panel_.PictureNeutral() && EngineGeneration() >= kEngineGeneration12);
  // Sent as the video window, so the panel is not written back to the channel and the audio tracks
  // are looked up in the running engine.
  if (reapply) ApplySettings(Sender::kVideoWindow);
  if (state_.audioTracksKnown || state_.postStartTicks > kPostStartTickLimit)
    state_.postStartCheckEnabled = false;
}

// ---- Player facade ----------------------------------------------------------------------

void PlayerCore::PlayerPlay() {
  bool restart;
  {
    std::lock_guard lock(playLock_);
    // A paused stream still has its connection, so even a routed one is resumed and not started
    // again.
    restart = (lastPlayRouted_ || (delayEngine_ && lastPlayedMrl_ == RewindFile())) &&
              engine_.GetState() != kStatePaused && !state_.currentMrl.empty();
    if (restart) {
      // A new start: one still in progress gives up, so the channel starts only once.
      ++switchNumber_;
      StopFeedsLocked();
    } else {
      // Under the lock, so that it never runs beside a play thread's Play (the engine
      // ignores a Play that arrives while another one runs).
      engine_.Resume();
    }
  }
  if (restart) {
    // A preprocessor serves one connection and ends with it: playing its port again would
    // open nothing, so the channel is resolved and routed anew. The same for the rewind
    // file, which a stop deletes: the rewind mode starts over.
    StartPlayThread(Sender::kNone);
  }
  AppLog::Write("player_play");
}

void PlayerCore::PlayerPause() {
  engine_.Pause();
  AppLog::Write("player_pause");
}

void PlayerCore::PlayerStop() {
  // The flag is left for the caller to clear, as ToggleRecordingWith does after this call.
  if (state_.foregroundRecording && env_.closeRecorder) env_.closeRecorder(kForegroundRecorderName);
  {
    // A start still in progress (resolving, or waiting for the rewind file) gives up: the
    // stream must not begin after the user stopped it.
    std::lock_guard lock(playLock_);
    ++switchNumber_;
    StopFeedsLocked();
  }
  if (engine_.IsPlaying()) engine_.Pause();
  // Runs after the number was raised: a Play that held the lock has finished and is stopped here,
  // and later starts see the new number and give up.
  engine_.Stop();
  if (delayEngine_) delayEngine_->Stop();
  std::error_code error;
  // Removed after the second engine has stopped, since that engine writes the file.
  if (!env_.tempFolder.empty()) fs::remove(env_.tempFolder + kRewindFileName, error);
  AppLog::Write("player_stop");
}

void PlayerCore::PlayerToggleMute(int mode) {
  engine_.SetMute(mode);
  AppLog::Write("player_togglemute");
}

bool PlayerCore::PlayerIsPlaying() const { return engine_.IsPlaying(); }

int PlayerCore::PlayerTime() const { return engine_.GetTime(); }

int PlayerCore::PlayerLength() const {
  int length = engine_.GetLength();
  double position = engine_.GetPosition();
  int time = engine_.GetTime();
  // Without a reported length it is worked out from the progress: 60 seconds at position 0.25
  // gives 240. With neither known the engine's own value is returned.
  if (length <= 0 && position > 0 && time > 0)
    return static_cast<int>(RoundHalfEven(time / position));
  return length;
}

double PlayerCore::PlayerPosition() const { return engine_.GetPosition(); }

void PlayerCore::PlayerSetTime(int seconds) {
  if (engine_.GetLength() > 0) {
    engine_.SetTime(seconds);
  } else if (engine_.GetTime() > 0) {
    // Without a length the position is scaled by the time ratio: at 60 seconds and position 0.25,
    // a request for 120 sets 0.5. The time test also prevents a division by zero.
    engine_.SetPosition(engine_.GetPosition() * seconds / engine_.GetTime());
  }
  AppLog::Write("player_settime " + std::to_string(seconds));
}

int PlayerCore::PlayerVolume() const { return engine_.GetVolume(); }

void PlayerCore::PlayerSetVolume(int volume) {
  // The slider runs from 0 to 100 and the engine gets twice that, so 50 is sent as 100.
  engine_.SetVolume(2 * volume);
  // Setting a volume also unmutes on these engines, which is why ApplyGlobals leaves the volume
  // alone while the panel is muted.
  if (EngineGeneration() > 10) engine_.SetMute(0);
  AppLog::Write("player_setvolume " + std::to_string(volume));
}

// ---- Buttons ----------------------------------------------------------------------------

void PlayerCore::PlayButton() {
  // With nothing selected, Play acts as the command for the next channel.
  if (channels_.CurrentIndex == 0 && state_.currentMrl == kNothingToPlay) {
    env_.ui->RunMenuCommand(kNextChannelCommand);
    return;
  }
  // Removes a recording output left in the options, so that ordinary playback does not write a
  // file.
  RecordOnEngines("sout", "");
  RecordOnEngines("no-sout-file-append", "1");
  PlayerPlay();
}

void PlayerCore::PauseButton() {
  if (state_.foregroundRecording) return;
  PlayerPause();
  if (channels_.CurrentIndex == 0 || state_.mrlHasExtra)
    env_.ui->ShowOsd(kOsdCurrentChannel, "", kOsdTimerRestart);
}

void PlayerCore::StopButton() {
  // Stopping during a recording acts as a second press of the record button, which ends the
  // recording properly.
  if (state_.foregroundRecording && PlayerIsPlaying()) {
    ToggleRecording(Sender::kRecordButton);
    return;
  }
  env_.ui->LeaveSurfingGrid();
  state_.foregroundRecording = false;
  PlayerStop();
}

void PlayerCore::OpenFile(const std::string& path) {
  if (state_.foregroundRecording || path.empty()) return;
  SwitchToChannel(0, Sender::kMainWindow, path, true);
}

// ---- Engine options ---------------------------------------------------------------------

void PlayerCore::RecordOnEngines(const std::string& name, const std::string& value) {
  engine_.SetOption(name, value);
  if (delayEngine_) delayEngine_->SetOption(name, value);
}

void PlayerCore::SetEngineOption(const std::string& name, const std::string& value) {
  // These two names act on the process and are not passed to the engines; a value other than "1"
  // does nothing but reach the log.
  if (name == "high-priority" || name == "realtime-priority") {
    if (value == "1") env_.raisePriority(name == "realtime-priority");
  } else {
    // The agent goes to the program's own HTTP client as well as to the engines, so both present
    // themselves alike.
    if (name == "http-user-agent") env_.setHttpAgent(value);
    RecordOnEngines(name, value);
  }
  AppLog::Write("player_setvar " + name + "=" + value);
}

void PlayerCore::ApplySettings(Sender sender) {
  if (state_.fillingPanel) return;
  AppLog::Write("begin applysettings " + Quoted(state_.currentMrl));
  if (sender != Sender::kVideoWindow) env_.ui->RecomputeVideoLayout();
  int index = channels_.CurrentIndex;
  Channel& channel = channels_[index];
  std::string own = channel.Settings.empty() ? channels_[0].Settings : channel.Settings;
  // Stored only while the panel still shows this channel, so another channel's values are not
  // saved here. The video window as sender changes no setting and stores nothing.
  if (panel_.channelName == channel.Title && sender != Sender::kVideoWindow) {
    channel.Settings = BuildChannelSettingsText(panel_, own, index, channel.Title);
    if (index > 0) {
      // While a common checkbox is on, an edit in the panel changes the common value; the
      // channel's text built above kept its own.
      if (panel_.commonDeinterlaceOn) panel_.commonDeinterlace = panel_.deinterlace;
      if (panel_.commonRatioOn) panel_.commonRatio = panel_.aspect;
      if (panel_.commonCroppingOn) {
        panel_.commonCropping = panel_.crop;
        panel_.commonCroppingX = panel_.cropX;
        panel_.commonCroppingY = panel_.cropY;
      }
    }
  }
  {
    VideoGeometry geometry = env_.ui->CurrentVideoGeometry();
    OptionContext context;
    // A generation of 0, not known yet, is treated as generation 30.
    context.generation = EngineGeneration() ? EngineGeneration() : kEngineGeneration30;
    context.currentMrl = state_.currentMrl;
    context.surfingGridShown = geometry.surfingGridShown;
    context.gridCellWindow = geometry.gridCellWindow;
    context.zoomWide = panel_.zoomMode > 0 && geometry.zoomWide;
    context.channelListHidden = geometry.channelListHidden;
    std::tie(context.videoWidth, context.videoHeight) = engine_.GetVideoSize();
    context.panelWidth = geometry.panelWidth;
    context.panelHeight = geometry.panelHeight;
    context.windowWidth = geometry.windowWidth;
    context.windowHeight = geometry.windowHeight;
    context.aspectRecorded = engine_.GetOption("aspect-ratio");
    context.tempFolder = env_.tempFolder;
    OptionSink sink = [this](const std::string& n, const std::string& v) { SetEngineOption(n, v); };
    // While a settings preview of another channel is open the picture options stay as
    // they are.
    if (channels_.PreviewReturnIndex < 0 || state_.playOnSwitch)
      RecordPictureOptions(panel_, context, sink);
    RecordFilterAndOutputOptions(panel_, context, sink);
    // Comes after the recording, because it reads the crop and the aspect ratio back from the
    // recorded options.
    ApplyLiveChanges(sender);
  }
  if (sender == Sender::kGuideShift || sender == Sender::kGuideId)
    env_.ui->ShowOsd(kOsdCurrentChannel, "", kOsdTimerKeep);
  AppLog::Write("end applysettings " + Quoted(state_.currentMrl));
}

void PlayerCore::ApplyLiveChanges(Sender sender) {
  // With nothing playing the recorded options are enough; they are there for the next start.
  if (!engine_.IsPlaying()) return;
  engine_.SetAdjust(panel_.hue, panel_.brightness * 0.01, panel_.contrast * 0.01,
                    panel_.saturation * 0.01, panel_.gamma * 0.01);
  bool trackSender = sender == Sender::kAudioTrackList || sender == Sender::kVideoWindow;
  if (trackSender && !state_.audioTracksKnown) {
    int count = engine_.AudioTrackCount();
    if (count > 0) {
      state_.audioTracksKnown = true;
      // The list also holds "None", so it must end up longer than count: 12 tracks raise 10
      // entries to 13.
      state_.audioTrackGuess = count;
      while (panel_.audioTrackEntries <= count) ++panel_.audioTrackEntries;
      // A check from the video window takes over the track the engine chose; a choice made in the
      // list is kept and applied below.
      if (sender == Sender::kVideoWindow) panel_.audioTrackIndex = engine_.GetAudioTrack();
      env_.ui->PanelChanged();
    }
  }
  if (sender == Sender::kAudioTrackList) engine_.SetAudioTrack(panel_.audioTrackIndex);
  // Each control changes just its own property of the running picture, so touching one does not
  // reapply the others.
  if (sender == Sender::kCropCheckbox) engine_.SetCrop(engine_.GetOption("crop"));
  if (sender == Sender::kAspectControl) engine_.SetAspectRatio(engine_.GetOption("aspect-ratio"));
  std::string mode = panel_.DeinterlaceName();
  if (sender == Sender::kDeinterlaceList && !mode.empty()) engine_.SetDeinterlace(LowerCase(mode));
}

void PlayerCore::ApplyGlobals(Sender sender) {
  OptionContext context;
  context.generation = EngineGeneration() ? EngineGeneration() : kEngineGeneration30;
  context.surfingGridShown = env_.ui->CurrentVideoGeometry().surfingGridShown;
  context.tempFolder = env_.tempFolder;
  int deviceIndex = 0;
  if (panel_.audioDeviceListEnabled) {
    std::vector<std::string> devices = FillAudioDevices();
    // Starts at 1 because entry 0 is "Auto", which is also the result when no device matches.
    for (std::size_t i = 1; i < devices.size(); ++i)
      if (devices[i] == panel_.audioDevice) deviceIndex = static_cast<int>(i);
  }
  RecordGlobalOptions(
      panel_, context, panel_.RecordingFolderWithSeparator(), deviceIndex,
      [this](const std::string& n, const std::string& v) { SetEngineOption(n, v); });
  // Moving the slider ends muting. This has to come first, since the volume below is set only when
  // the panel is not muted.
  if (sender == Sender::kVolumeSlider && panel_.volume != PlayerVolume() && panel_.muted) {
    panel_.muted = false;
    PlayerToggleMute(0);
  }
  if (!panel_.muted) PlayerSetVolume(panel_.volume);
  AppLog::Write("applyglobals done");
}

void PlayerCore::ApplySettingsNow(Sender sender) {
  int generation = EngineGeneration() ? EngineGeneration() : kEngineGeneration30;
  // From these generations on, the mode and the ratio can change in the running picture, so no
  // restart is needed.
  if (sender == Sender::kDeinterlaceList && generation > 10) {
    ApplySettings(sender);
    return;
  }
  if (sender == Sender::kAspectControl && generation > 8) {
    ApplySettings(sender);
    return;
  }
  // Nothing is restarted when nothing plays, except for the account section, or while a recording
  // runs, which a restart would cut off.
  if ((!PlayerIsPlaying() && sender != Sender::kAccountSection) || state_.foregroundRecording) {
    ApplySettings(sender);
    return;
  }
  AppLog::Write("begin applysettings now " + Quoted(state_.currentMrl));
  // A stream without a length gets 0 and is not moved after the restart.
  int position = PlayerLength() > 0 ? PlayerTime() : 0;
  // Stopped before the settings are recorded, so that the new start below is made with them.
  PlayerStop();
  SleepFor(500);
  ApplySettings(sender);
  PlayerPlay();
  AppLog::Write("end applysettings now " + Quoted(state_.currentMrl));
  if (position > 0 && PlayerLength() > 0) {
    PlayerSetTime(position);
    if (channels_.CurrentIndex == 0 || state_.mrlHasExtra)
      env_.ui->ShowOsd(kOsdCurrentChannel, "", kOsdTimerRestart);
  }
  // The reopened stream may have other tracks, so they are looked up again and PostStartCheck is
  // armed as after a switch.
  state_.audioTracksKnown = false;
  state_.audioTrackGuess = panel_.audioTrackEntries - 1;
  state_.postStartTicks = 0;
  state_.postStartCheckEnabled = true;
}

void PlayerCore::CommonSettingChanged(CommonSetting checkbox) {
  if (channels_.CurrentIndex <= 0) return;
  // With the flag off the switch only reloads the panel with common or own values and leaves the
  // stream running. It is set again before the settings are applied.
  state_.playOnSwitch = false;
  SwitchToChannel(channels_.CurrentIndex, Sender::kMainWindow);
  state_.playOnSwitch = true;
  // The sender tells ApplyLiveChanges which property of the running picture to change.
  switch (checkbox) {
    case CommonSetting::kDeinterlace:
      ApplySettings(Sender::kDeinterlaceList);
      break;
    case CommonSetting::kAspect:
      ApplySettings(Sender::kAspectControl);
      break;
    case CommonSetting::kCropping:
      ApplySettings(Sender::kCropCheckbox);
      break;
    case CommonSetting::kOther:
      ApplySettingsNow(Sender::kNone);
      break;
  }
}

void PlayerCore::ApplyEngineVariables(const std::string& setvlcvars) {
  for (const auto& [name, value] : ParseEngineVariables(setvlcvars)) SetEngineOption(name, value);
}

std::vector<std::string> PlayerCore::FillAudioDevices() {
  std::vector<std::string> devices = {std::string(kAuto)};
  for (const std::string& device : engine_.AudioOutputDevices()) devices.push_back(device);
  bool known = false;
  for (const std::string& device : devices) known = known || device == panel_.audioDevice;
  // A device that is no longer present falls back to the automatic one.
  if (!known) panel_.audioDevice.clear();
  return devices;
}

// ---- Recording and snapshots ------------------------------------------------------------

void PlayerCore::ToggleRecording(Sender sender) {
  (void)sender;
  const int index = channels_.CurrentIndex;
  const std::string mrl = channels_[index].Mrl;
  ResolveContext context = MakeResolveContext();
  // An address that needs no module or server is resolved here at once, so the press takes effect
  // without a worker.
  if (!ResolutionCallsOut(mrl, context)) {
    ToggleRecordingWith(ResolveMrl(mrl, context).mrl);
    return;
  }
  // The modules (or a manifest server) may take seconds: the address is resolved on a worker
  // and the press goes on once it is known, for the channel it was made on.
  if (recordingResolving_) return;  // a press while the previous one resolves
  recordingResolving_ = true;
  AppLog::Write("btnrec resolving " + Quoted(mrl));
  auto resolved = std::make_shared<std::string>();
  moduleJobs_->Start([mrl, context, resolved] { *resolved = ResolveMrl(mrl, context).mrl; },
                     [this, index, resolved] {
                       // Cleared before the channel test, because a dropped press must not block
                       // the next one.
                       recordingResolving_ = false;
                       if (channels_.CurrentIndex != index) {
                         AppLog::Write("btnrec dropped, channel changed");
                         return;
                       }
                       ToggleRecordingWith(*resolved);
                     });
}

void PlayerCore::WaitForModuleJobs() { moduleJobs_->WaitIdle(); }

void PlayerCore::ToggleRecordingWith(const std::string& resolved) {
  AppLog::Write("begin btnrec");
  Channel& channel = channels_[channels_.CurrentIndex];
  // The engine writes the file itself, except for the "dump" container and multicast addresses,
  // which go to a separate recorder process.
  bool inProcess = panel_.ContainerName() != "dump" && !IsMulticastAddress(resolved);
  if (state_.foregroundRecording) {
    if (inProcess) {
      PlayerStop();
    } else if (env_.closeRecorder) {
      env_.closeRecorder(kForegroundRecorderName);
    }
    // Cleared before the switch, because SwitchToChannel refuses to restart playback while a
    // recording is marked as running.
    state_.foregroundRecording = false;
    if (inProcess) SwitchToChannel(channels_.CurrentIndex, Sender::kMainWindow);
    AppLog::Write("end btnrec");
    return;
  }
  if (channels_.CurrentIndex <= 0 || state_.mrlHasExtra) return;
  // The recording output takes effect with a new start, so a running stream is stopped first.
  if (PlayerIsPlaying() && inProcess) PlayerStop();
  std::string prefix = state_.namePrefix.empty() ? "" : state_.namePrefix + "-";
  state_.recordingFile = RecordingFileName(panel_.RecordingFolderWithSeparator(), prefix,
                                           channel.Name, LocalNow(), panel_.RecordingExtension());
  // The prefix serves one recording; the next one starts without it.
  state_.namePrefix.clear();
  if (inProcess) {
    SetEngineOption("sout", DuplicateRecordingChain(panel_.ContainerName(), state_.recordingFile));
    SetEngineOption("no-sout-file-append", "1");
  } else {
    BackgroundRecordingFields fields;
    fields.mrl = resolved;
    fields.container = panel_.ContainerName();
    fields.outputFile = state_.recordingFile;
    fields.minutes = 0;
    fields.name = kForegroundRecorderName;
    fields.multicastInterface = RecorderInterfaceField(panel_.multicastInterface);
    fields.audio = "0";
    fields.endAction = -1;
    fields.engineArguments = panel_.engineArguments;
    if (env_.startSelf) env_.startSelf(BackgroundRecorderArguments(fields));
  }
  // A channel recorded by the separate process goes on playing undisturbed. Otherwise it is
  // started through a switch that leaves the recording output in place.
  if (inProcess || !PlayerIsPlaying())
    SwitchToChannel(channels_.CurrentIndex, Sender::kRecordButton);
  // Set after the switch, since SwitchToChannel would refuse it with the flag already on.
  state_.foregroundRecording = true;
  state_.recordingStart = LocalNow();
  AppLog::Write("end btnrec");
}

bool PlayerCore::StartBackgroundRecording(int index, int minutes, bool noFile, int endAction,
                                          const std::string& prefix) {
  const Channel* channel = channels_.Find(index);
  if (!channel || index <= 0) return false;
  ResolveContext context = MakeResolveContext();
  if (!ResolutionCallsOut(channel->Mrl, context))
    return StartBackgroundRecordingWith(index, ResolveMrl(channel->Mrl, context).mrl, minutes,
                                        noFile, endAction, prefix);
  // Resolved on a worker (the modules may take seconds); the recorder starts once the
  // address is known.
  const std::string mrl = channel->Mrl;
  auto resolved = std::make_shared<std::string>();
  moduleJobs_->Start(
      [mrl, context, resolved] { *resolved = ResolveMrl(mrl, context).mrl; },
      [this, index, resolved, minutes, noFile, endAction, prefix] {
        if (!StartBackgroundRecordingWith(index, *resolved, minutes, noFile, endAction, prefix))
          AppLog::Write("background recording not started");
      });
  // Says only that resolving has begun; a recorder that fails to start later is logged and not
  // reported to the caller.
  return true;
}

bool PlayerCore::StartBackgroundRecordingWith(int index, const std::string& resolved, int minutes,
                                              bool noFile, int endAction,
                                              const std::string& prefix) {
  // Looked up again, because the list may have changed while the address was being resolved.
  const Channel* channel = channels_.Find(index);
  if (!channel || index <= 0) return false;
  BackgroundRecordingFields fields;
  fields.mrl = resolved;
  fields.container = panel_.ContainerName();
  fields.outputFile = noFile ? "0"
                             : RecordingFileName(panel_.RecordingFolderWithSeparator(),
                                                 BackgroundRecordingPrefix(prefix), channel->Name,
                                                 LocalNow(), panel_.RecordingExtension());
  fields.minutes = minutes;
  fields.name = channel->Name;
  fields.multicastInterface = RecorderInterfaceField(panel_.multicastInterface);
  if (panel_.audioLanguage != kAuto) {
    fields.audio = panel_.audioLanguage;
  } else {
    // Field 17 is the audio track written by BuildChannelSettingsText, counted from 0; an empty
    // field means the first track.
    std::string track = GetField(channel->Settings, '|', 17);
    fields.audio = track.empty() ? "0" : track;
  }
  fields.endAction = endAction;
  fields.engineArguments = panel_.engineArguments;
  bool started = env_.startSelf && env_.startSelf(BackgroundRecorderArguments(fields));
  if (!noFile) env_.ui->ShowOsd(kOsdMessage, kBackgroundRecordingHint, kOsdTimerRestart);
  return started;
}

std::string PlayerCore::TakeSnapshot() {
  const Channel& channel = channels_[channels_.CurrentIndex];
  std::string path =
      SnapshotFileName(panel_.SnapshotFolderWithSeparator(), channel.Name, LocalNow());
  // A non-zero result means that no picture was taken, and the caller gets an empty path.
  if (engine_.Snapshot(path) != 0) return {};
  return path;
}

}  // namespace kvelo
