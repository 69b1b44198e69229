#pragma once
// The media engine binding. All playback goes through TVLCPlugin, which binds libvlc at run
// time: the library is searched for, loaded with dlopen, its interface generation recognised
// from its version text and every entry point of that generation resolved by name. The rest
// of the program never calls libvlc; it records engine options by name with SetOption, and
// the binding hands them to the engine as per-media options at the next Play.
//
// Generations: 8 (0.8), 9 (0.9/1.0), 11 (1.1), 12 (2.0), 21 (2.1+), 30 (3 and later). Callers
// compare EngineGeneration() with these codes. This build serves generation 30 only; an older
// engine found on the machine is reported as not loaded.
//
// Thread safety: the process-wide functions below are thread-safe. A TVLCPlugin object may be
// used from the user-interface thread and from the play thread at the same time (the way
// channel starts work): every operation is thread-safe. The engine's own callbacks (log lines,
// player events) run on engine threads and only record and wake waiting threads.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvelo {

// ---- Process-wide engine state -------------------------------------------------------------

// Generation codes of the engine's programming interface.
constexpr int kEngineGeneration8 = 8;
constexpr int kEngineGeneration9 = 9;
constexpr int kEngineGeneration11 = 11;
constexpr int kEngineGeneration12 = 12;
constexpr int kEngineGeneration21 = 21;
constexpr int kEngineGeneration30 = 30;

// The file name of the engine library and of the text file beside the executable that may
// name the folder holding it.
inline constexpr std::string_view kEngineLibraryName = "libvlc.so.5";
inline constexpr std::string_view kEnginePathFileName = "libvlc.so.5.path";

// Searches for the engine and loads it once per process; later calls return the remembered
// result at once. A failed search runs again on the next call. Returns true when the library
// and every entry point of its generation resolved. Thread-safe.
bool LoadEngine();
// True once LoadEngine succeeded. Thread-safe.
bool EngineLoaded();
// Folder (with trailing '/') in which the engine library was found; empty until loaded.
std::string EngineFolder();
// Generation code of the loaded engine; 0 while no engine is loaded.
int EngineGeneration();
// The loaded engine's version text, shortened (ShortVersionText); empty while none is loaded.
std::string EngineVersionText();
// Why the last LoadEngine failed (a sentence naming the missing library, entry point or
// package); empty after success. Thread-safe.
std::string EngineLoadError();

// The folder of the running executable (with trailing '/'); the search starts there.
std::filesystem::path ProgramFolder();
// The candidate folders, in search order, for an executable in programFolder: the folder named
// in "libvlc.so.5.path" there (relative names resolved against programFolder), the program
// folder, "vlc/", "../vlc/" and "../lib/vlc/" below it. When none holds the library it is
// loaded by its bare name from the system's library path. Pure; thread-safe.
std::vector<std::filesystem::path> EngineSearchFolders(const std::filesystem::path& programFolder);
// The generation code for an engine version text ("3.0.24 Vetinari" gives 30, "2.0.8" 12,
// "2.2.1" 21, "1.1.11" 11, anything else 9). Pure.
int GenerationFromVersion(std::string_view versionText);
// The engine volume for a user volume 0..200: 11 as is; 12: round(sqrt(v/200)*200); 21 and
// later: round(cbrt(v/200)*155); halves to the even neighbour. Pure.
int EngineVolume(int generation, int volume);
// The version text cut at its first blank and at its first '-' (each only past the first
// character) and trimmed: "3.0.24 Vetinari" gives "3.0.24". Pure.
std::string ShortVersionText(std::string_view raw);
// Masks every floating-point exception of the processor for the calling thread and the
// threads it starts later, so that engine code never traps. Call at program start.
void MaskFloatingPointExceptions();

// ---- TVLCPlugin ----------------------------------------------------------------------------

// What the engine reports about the current player; counted per object.
enum class EngineEvent {
  kOpening,
  kPlaying,
  kPaused,
  kStopped,
  kEndReached,
  kError,
  kVideoOutput,    // a video output was created: the first frame is on its way
  kSnapshotTaken,  // a snapshot file was written
  kCount
};

// Engine player states as GetState returns them.
enum EnginePlayerState {
  kStateNothing = 0,
  kStateOpening = 1,
  kStateBuffering = 2,
  kStatePlaying = 3,
  kStatePaused = 4,
  kStateStopped = 5,
  kStateEnded = 6,
  kStateError = 7
};

// The position every caller passes to Play (the engine's "end of playlist"), except the
// background recorder, which passes 0.
constexpr int kPlayPositionDefault = -666;

class TVLCPlugin {
 public:
  // Create: loads the engine when needed and makes an instance and a player. window is the X
  // window id the video is drawn into (0: the engine opens its own, or none with a dummy
  // output); extraArgs are comma-separated engine arguments without the leading "--";
  // configPath is the engine configuration file (empty: the executable's path + ".Vlc.ini").
  // Failure leaves an unusable object (Usable() false, CreateError() says why): every
  // operation that needs the engine then does nothing and numeric getters return 0. When the
  // instance cannot be made with extraArgs, it is tried once more without them.
  TVLCPlugin(std::uint32_t window, const std::string& extraArgs, const std::string& configPath);
  // Destroy: stops and frees the player, media and instance, and restores the configuration
  // file to what it held before the engine shut down (or deletes it when it did not exist).
  ~TVLCPlugin();
  TVLCPlugin(const TVLCPlugin&) = delete;
  TVLCPlugin& operator=(const TVLCPlugin&) = delete;

  // True when the instance and player exist.
  bool Usable() const;
  // "Error " + code + " : " + text for a failed construction (shown in a box titled
  // "VLC Error" by the user interface); empty otherwise.
  std::string CreateError() const;

  // Takes the other object's recorded options, last address, volume and mute state.
  void CopyStateFrom(TVLCPlugin& other);

  // Starts playing mrl with the recorded options (see the .cpp for the order of the steps).
  // A call while another Play runs on this object returns -1 at once and plays nothing (the
  // other call goes on). Returns 0 otherwise, also without an engine (an unusable object does
  // nothing).
  int Play(const std::string& mrl, int position = kPlayPositionDefault);
  void Pause();   // toggles pause
  void Resume();  // un-pauses, or plays LastMrl again when not paused
  // Stops playback and leaves the program's own multicast membership (Play joins it for a
  // "???://@group:port" address).
  void Stop();
  // -1 toggles, 0 off, anything else on; the new state is kept for the next Play.
  void SetMute(int mode);
  bool Muted() const;

  int GetLength() const;   // seconds, rounded; 0 when unknown
  int GetState() const;    // EnginePlayerState; 0 without a player
  bool IsPlaying() const;  // opening, buffering or playing
  int GetTime() const;     // seconds, rounded
  void SetTime(int seconds);
  double GetPosition() const;  // 0.0..1.0
  void SetPosition(double position);
  int GetVolume() const;       // always 0 for generation 11 and later (the engine's view differs)
  void SetVolume(int volume);  // 0..200; mapped per generation; remembered as given
  int Volume() const;          // the last volume set (initially 40)
  double ChangeRate(double delta);  // returns the new rate; a slower rate never goes below 1.0

  // Writes a snapshot of the current picture. With a path: that file; without: a file
  // "vlcsnap-yyyyMMdd-HHmmss-N.jpg" in the folder of the option "snapshot-path". Returns the
  // engine's result (0 started, -1 no video). The file appears when the kSnapshotTaken event
  // arrives (70-100 ms later): use WaitForEvent.
  int Snapshot(const std::string& path);

  // The engine version text, shortened (see ShortVersionText); empty without an engine.
  std::string VersionText();
  // EngineFolder().
  std::string EngineDirectory() const;

  // Records an engine option for the next Play. The name gets "conf::" in front unless it
  // carries it. The value "0" means off and removes the option, except for "contrast",
  // "brightness", "saturation" and "gamma"; an empty value removes it. "drawable" with a player
  // present moves the video to the window id given as the value at once.
  void SetOption(const std::string& name, const std::string& value);
  // The value recorded for the name (at most 255 characters); empty when none.
  std::string GetOption(const std::string& name) const;
  // The recorded media option lines (":name=value"), in order.
  std::vector<std::string> OptionLines() const;

  void AddInterface(const std::string& name);

  // The descriptions of the current audio output's devices, in the engine's order (the
  // option "directx-audio-device" = n picks the n-th of them at the next Play); empty
  // without a player or when the output lists none.
  std::vector<std::string> AudioOutputDevices() const;

  int AudioTrackCount() const;       // tracks without the "disable" entry; -1 without a player
  int GetAudioTrack() const;         // index in the track list (0 is "disable")
  void SetAudioTrack(int index);     // index beyond the list selects no audio
  void SetAudioChannels(int count);  // generation 11 only; ignored here

  // The size of the picture corrected for the recorded aspect ratio; 0, 0 without video.
  std::pair<int, int> GetVideoSize() const;
  // Records the option "crop" and applies it ("auto" or empty: no crop).
  void SetCrop(const std::string& geometry);
  void SetAspectRatio(const std::string& ratio);  // empty: the source's ratio
  // Factors 1.0 are neutral, hue in degrees; all neutral turns the adjust filter off.
  void SetAdjust(double hue, double brightness, double contrast, double saturation, double gamma);
  void SetDeinterlace(const std::string& mode);  // empty: off

  // What the engine applies now, read back from the player (for diagnostics and tests).
  std::string AppliedCrop() const;
  std::string AppliedAspectRatio() const;
  int AppliedVolume() const;  // the engine's volume (0..155 on engine 3), -1 when unknown
  double AppliedAdjust(int option) const;  // 1 contrast, 2 brightness, 3 hue, 4 saturation, 5 gamma

  // Every engine log line received since the last call, each followed by CR LF. At most
  // kLogLineLimit lines are kept; older ones are dropped.
  std::string TakeLog();
  static constexpr std::size_t kLogLineLimit = 2000;

  // How many times the engine reported the event for this object.
  std::uint64_t EventCount(EngineEvent event) const;
  // Waits until the count of the event exceeds `beyond`; false on time-out.
  bool WaitForEvent(EngineEvent event, std::uint64_t beyond,
                    std::chrono::milliseconds timeout) const;

  std::string LastMrl() const;
  std::uint32_t Window() const;

 private:
  struct Handles;  // libvlc pointers; defined in the .cpp so that libvlc types stay there

  bool CreateInstance(const std::string& extraArgs);
  void ReleasePlayer(void* player);
  void AttachEvents(void* player);
  void* RetainPlayer() const;  // the current player with a reference taken, or null
  void SetOptionLocked(const std::string& name, const std::string& value);
  std::string GetOptionLocked(const std::string& name) const;
  void ApplyVolumeAndMute(void* player);
  void LeaveOwnMulticast();

  friend struct EngineCallbacks;
  void RecordLogLine(std::string line);
  void RecordEvent(EngineEvent event);

  Handles* handles_;  // instance_, player_, media_: guarded by mutex_ (the pointers)
  std::string configPath_;
  std::string createError_;
  std::string versionCache_;

  mutable std::mutex mutex_;
  // guarded by mutex_
  std::vector<std::string> optionNames_;  // "conf::" + name
  std::vector<std::string> optionLines_;  // ":" + name + "=" + value
  std::string lastMrl_;
  int volume_ = 40;
  bool muted_ = false;
  std::uint32_t window_ = 0;
  std::string extraArgs_;
  // The program's own multicast membership for the address last played (see Play).
  int mcastSocket_ = 0;
  std::string mcastMrl_;
  std::string mcastIface_;

  std::atomic_flag busy_;  // set while Play runs

  mutable std::mutex logMutex_;
  std::deque<std::string> logLines_;  // guarded by logMutex_

  mutable std::mutex eventMutex_;
  mutable std::condition_variable eventWake_;
  std::uint64_t eventCounts_[static_cast<int>(EngineEvent::kCount)] = {};  // guarded by eventMutex_
};

}  // namespace kvelo
