#pragma once
// The player's playback core, without windows: channel switching with its play thread (the
// newest switch wins), the player facade that every part of the program plays through, the
// settings panel turned into engine options, foreground and background recordings,
// snapshots and the delayed (rewind) mode.
//
// Threads: every public function is called on the user-interface thread, except where it
// says otherwise. Play threads are owned by the core: each resolves the address and starts
// the engine, then ends; the core joins finished threads on the next switch and all of them
// in its destructor. Play threads take what they need when they start and reach the user
// interface only through the calls it allows from any thread (Post, ShowOsd messages, the
// diagnostic line). PlaysStarted, PlaysAbandoned, RewindFile and LastPlayedMrl are
// thread-safe.
//
// The newest switch wins: each switch takes a new number under playLock_, and a play thread
// calls Play only under that lock while its number is still the newest, so an older thread
// never starts the engine after a newer switch began, wherever it was when the switch came.
// The same holds for a preprocessor's VOD fallback: it hands its playlist address back to
// the core (on the preprocessor's own thread), which plays it under playLock_ only while the
// switch that routed it is still the newest.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "playback/mrl_resolver.h"
#include "playback/playback_panel.h"
#include "playback/preprocessor_route.h"

namespace kvelo {

class ChannelList;
class ModuleHost;
class ModuleJobs;
class TVLCPlugin;
class UserInterface;

// Who asked for a switch or a settings change, where the behaviour differs.
enum class Sender {
  kNone,
  kMainWindow,
  kVideoWindow,
  kRecordButton,
  kGuideWindow,
  kCropCheckbox,
  kAspectControl,
  kDeinterlaceList,
  kMonoCheckbox,
  kAudioTrackList,
  kGuideShift,
  kGuideId,
  kVolumeSlider,
  kAccountSection,
};

// The checkboxes of the common settings for all channels.
enum class CommonSetting { kDeinterlace, kAspect, kCropping, kOther };

// What the core needs from the rest of the program. Callbacks may be empty.
struct PlayerEnvironment {
  UserInterface* ui = nullptr;    // required
  ModuleHost* modules = nullptr;  // nullptr: no modules
  bool modulesLoaded = false;
  std::uint8_t scrambleKey = kDefaultScrambleKey;
  // The program's temporary folder (a trailing "/" is added); empty: the system's ($TMPDIR,
  // else /tmp). The rewind file lives here.
  std::string tempFolder;
  bool startedInTray = false;  // the "/tray" switch
  // Starts the program's own executable with an argument text; returns false on failure.
  std::function<bool(const std::string& arguments)> startSelf;
  // Sends a close request to the background recorder of that name.
  std::function<void(const std::string& name)> closeRecorder;
  // Starts the stream preprocessor (called on the play thread); empty: the real
  // StreamPreprocessor.
  PreprocessorStarter startPreprocessor;
  // The proxy for an address (empty result: none); empty: the HTTP client's ProxyForUrl.
  std::function<std::string(const std::string& url)> proxyForUrl;
  std::function<void(const std::string& url)> openInBrowser;
  // Fetches a "manifest:" address; empty: the HTTP client with a 3-second time-out.
  std::function<std::string(const std::string& url)> fetchManifest;
  // Called when a script module reports an error, so a periodic sign-in signs in again.
  std::function<void()> scriptReportedError;
  // Replaces the HTTP client's agent text (the "http-user-agent" option); empty: the HTTP
  // client's settings.
  std::function<void(const std::string& agent)> setHttpAgent;
  // Raises the process priority ("high-priority", "realtime-priority"); empty: setpriority.
  std::function<void(bool realtime)> raisePriority;
  // How long the play thread waits before resolving a switch the user made (ms).
  int userSwitchDelayMs = 150;
  // The delayed mode gives up waiting for the rewind file after the cache time plus this
  // (ms) and keeps playing live.
  int rewindExtraWaitMs = 30000;
};

// The playback state of the main window, shared with the displays.
struct PlaybackState {
  std::string currentMrl = "?";
  bool mrlHasExtra = false;
  bool playOnSwitch = true;
  bool foregroundRecording = false;
  bool startingUp = false;
  std::string recordingFile;
  double recordingStart = 0;
  std::string namePrefix;  // one-shot prefix of the next foreground recording's file name
  bool audioTracksKnown = false;
  int audioTrackGuess = 0;
  int postStartTicks = 0;
  bool postStartCheckEnabled = false;
  bool fillingPanel = false;  // the panel is being filled by a switch: no option building
};

class PlayerCore {
 public:
  // engine is the main engine binding; delayEngine the second one of the delayed mode
  // (nullptr when "rec-delay" is off). All referenced objects outlive the core.
  PlayerCore(ChannelList& channels, PlaybackPanel& panel, TVLCPlugin& engine,
             TVLCPlugin* delayEngine, PlayerEnvironment environment);
  // Waits for every play thread, asks the preprocessors it started to end and waits for them
  // at most kPreprocessorStopWait (one that takes longer can no longer reach the user
  // interface or the engines: the hand-over gate is closed first).
  ~PlayerCore();
  static constexpr std::chrono::milliseconds kPreprocessorStopWait{5000};
  // How long a start is watched for a picture (or sound) before the watch gives up quietly.
  static constexpr std::chrono::milliseconds kOpenWatchLimit{60000};
  PlayerCore(const PlayerCore&) = delete;
  PlayerCore& operator=(const PlayerCore&) = delete;

  PlaybackState& State() { return state_; }
  const PlaybackState& State() const { return state_; }

  // --- Channel switching -------------------------------------------------------------
  void SwitchToChannel(int index, Sender sender, const std::string& overrideMrl = "",
                       bool activate = false);
  // The 3-second post-start check; the user interface calls it while
  // State().postStartCheckEnabled is set.
  void PostStartCheck();
  // Waits until every play thread started so far has ended (tests, shutdown).
  void WaitForPlayThreads();
  // How many play threads started the engine (a Play the engine ignored because another one
  // was running does not count), and how many gave up for a newer switch.
  int PlaysStarted() const { return playsStarted_; }
  int PlaysAbandoned() const { return playsAbandoned_; }

  // --- Player facade -----------------------------------------------------------------
  void PlayerPlay();
  void PlayerPause();
  void PlayerStop();
  void PlayerToggleMute(int mode);
  bool PlayerIsPlaying() const;
  int PlayerTime() const;
  int PlayerLength() const;
  double PlayerPosition() const;
  void PlayerSetTime(int seconds);
  int PlayerVolume() const;
  void PlayerSetVolume(int volume);

  // --- Buttons -----------------------------------------------------------------------
  void PlayButton();
  void PauseButton();
  void StopButton();
  // The open-file button once the user chose a file (the dialog belongs to the window).
  void OpenFile(const std::string& path);

  // --- Engine options from the panel -------------------------------------------------
  // Records one option on both engines (the two priority options act on the process instead;
  // "http-user-agent" also replaces the HTTP client's agent). Logs "player_setvar n=v".
  void SetEngineOption(const std::string& name, const std::string& value);
  void ApplySettings(Sender sender);
  void ApplyGlobals(Sender sender);
  void ApplySettingsNow(Sender sender);
  void CommonSettingChanged(CommonSetting checkbox);
  // Records the user's engine variables ("setvlcvars") once after the engine loaded.
  void ApplyEngineVariables(const std::string& setvlcvars);
  // The engine's audio output devices ("Auto" first); keeps the panel's choice by name.
  std::vector<std::string> FillAudioDevices();

  // --- Recording and snapshots ---------------------------------------------------------
  // The record button. When the channel's address is resolved by the script modules (or a
  // manifest), the resolution runs as a module job and the press takes effect in its
  // completion, on the user-interface thread, for the channel it was made on; a press while
  // one resolves is ignored. Other addresses take effect at once.
  void ToggleRecording(Sender sender);
  // Starts a background recorder for channel index; returns false when it could not start.
  // An address the modules resolve is resolved as a module job first: true then means the
  // start is under way (a failure is logged).
  bool StartBackgroundRecording(int index, int minutes, bool noFile, int endAction,
                                const std::string& prefix);
  // Waits until the module jobs started so far have ended; their completions are then posted
  // to the user interface (tests, shutdown).
  void WaitForModuleJobs();
  // Writes a snapshot of the picture; returns the file name (empty when the engine has no
  // picture). The file appears when the engine reports kSnapshotTaken.
  std::string TakeSnapshot();

  // The rewind file of the delayed mode (temporary folder + "rewind.tmp").
  std::string RewindFile() const;
  // The address of the newest play thread after resolution and routing (what the engine got).
  std::string LastPlayedMrl() const;

 private:
  // Everything a play thread reads, taken on the user-interface thread when it starts, so
  // that the thread never touches the panel, the state or the user interface.
  struct PlayRequest {
    std::uint64_t switchNumber = 0;
    std::string mrl;
    int index = 0;
    ResolveContext resolve;
    bool hlsget = true;
    bool showLog = false;
    int cacheMs = 0;
    bool foregroundRecording = false;
    bool gridShown = false;
  };
  // Starts a play thread for the current address; a switch by the main or the video window
  // waits the user-switch delay first.
  void StartPlayThread(Sender sender);
  void PlayThread(PlayRequest request, bool fromUser);
  void PlayDelayed(const std::string& resolved, const PlayRequest& request);
  enum class PlayOutcome { kStarted, kSuperseded, kEngineBusy };
  // Play on the engine under playLock_ when the switch is still the newest. A superseded or
  // ignored start ends its preprocessor.
  PlayOutcome PlayIfNewest(TVLCPlugin& engine, const std::string& mrl, std::uint64_t switchNumber,
                           std::function<void()>& stopPreprocessor);
  // The VOD fallback of a preprocessor (its fetcher thread): plays the address on the engine
  // under playLock_ when the switch that routed it is still the newest; drops it otherwise.
  void HandOverIfNewest(TVLCPlugin& engine, const std::string& address, std::uint64_t switchNumber);
  bool StillNewest(std::uint64_t switchNumber) const;
  // Ends the preprocessors of earlier starts; needs playLock_ held.
  void StopFeedsLocked();
  std::string Route(const std::string& mrl, TVLCPlugin& engine, const PlayRequest& request,
                    std::function<void()>* stop, PreprocessorStart* started = nullptr);
  // Watching a start until it shows a picture or fails; a failure is shown on the on-screen
  // display with its reason. Armed by the thread that started the engine (baselines are the
  // engine's event counts taken before its Play), run by the core's watch thread.
  struct OpenWatch {
    std::uint64_t id = 0;
    std::uint64_t switchNumber = 0;
    std::uint64_t errors = 0, ends = 0, pictures = 0;
    std::function<bool()> feedFailed;  // empty: not routed
    std::chrono::steady_clock::time_point deadline;
  };
  OpenWatch OpenWatchBaseline(TVLCPlugin& engine, std::uint64_t switchNumber) const;
  void ArmOpenWatch(OpenWatch watch);
  void WatchOpenings();
  // One look at the watched start: true when the watch is over (set *reason on a failure).
  bool CheckOpening(const OpenWatch& watch, std::string* reason);
  void ShowOpenFailure(const std::string& reason);
  void WaitForPreprocessors();
  ResolveContext MakeResolveContext();
  void ToggleRecordingWith(const std::string& resolved);
  bool StartBackgroundRecordingWith(int index, const std::string& resolved, int minutes,
                                    bool noFile, int endAction, const std::string& prefix);
  void RemoveTimeShiftFiles();
  void RecordOnEngines(const std::string& name, const std::string& value);
  void ApplyLiveChanges(Sender sender);
  void LoadPanelFor(int index);
  void JoinFinishedThreads();

  ChannelList& channels_;
  PlaybackPanel& panel_;
  TVLCPlugin& engine_;
  TVLCPlugin* delayEngine_;
  PlayerEnvironment env_;
  PlaybackState state_;  // user-interface thread only
  // Work posted to the user-interface thread checks this first: it expires with the core.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  // The way back into the core for the preprocessors' hand-overs and diagnostic lines, which
  // come from their own threads and may outlive the core: the destructor clears core under
  // lock, so a hand-over or a line either runs to its end before the core goes or finds it
  // gone and does nothing (the user interface and the engines may be gone too by then).
  struct HandOverGate {
    std::mutex lock;
    PlayerCore* core = nullptr;  // guarded by lock
  };
  std::shared_ptr<HandOverGate> handOverGate_ = std::make_shared<HandOverGate>();

  // Every preprocessor a play thread started (stop and waitFinished only), so that the
  // destructor can end them and wait for them; finished ones are dropped as new ones come.
  std::mutex feedsLock_;
  std::vector<PreprocessorStart> startedFeeds_;  // guarded by feedsLock_

  // The open watch: one thread, started with the core and joined by its destructor.
  std::mutex watchLock_;
  std::condition_variable watchWake_;
  // guarded by watchLock_
  std::optional<OpenWatch> watch_;
  std::uint64_t nextWatchId_ = 0;
  bool watchStop_ = false;
  std::thread watchThread_;

  // The newest switch wins: every switch takes a new number; a play thread calls Play only
  // while holding playLock_ and only when its number is still the newest, and a switch takes
  // its number under the same lock, so an older thread can never start the engine after a
  // newer switch began.
  mutable std::mutex playLock_;
  std::atomic<std::uint64_t> switchNumber_{0};
  std::atomic<int> playsStarted_{0};
  std::atomic<int> playsAbandoned_{0};
  std::atomic<bool> stopping_{false};
  // guarded by playLock_
  std::string lastPlayedMrl_;
  // Stops the preprocessors feeding the engines now (a superseded one also finds its VOD
  // hand-over refused by the newest-switch check).
  std::vector<std::function<void()>> feedStops_;
  bool lastPlayRouted_ = false;  // the main engine's address is a preprocessor's port

  // guarded by threadsLock_
  std::mutex threadsLock_;
  struct PlayThreadSlot {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<PlayThreadSlot> threads_;

  bool recordingResolving_ = false;  // user-interface thread only
  // Last member, so destroyed first: its completions (which use the core) end before the
  // rest of the core goes.
  std::unique_ptr<ModuleJobs> moduleJobs_;
};

}  // namespace kvelo
