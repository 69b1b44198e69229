/*
 * Loads libvlc at run time with dlopen and plays media through the table of function pointers
 * resolved from it, so the program does not link against the engine. LoadEngine fills one
 * process-wide state; the TVLCPlugin constructor calls it and then creates an instance with a
 * first player. Play stops and discards the current player and media, builds new ones from the
 * address and the stored option lines, and applies volume and picture settings before starting.
 * Other methods work on a retained reference to the current player, taken under the object's mutex
 * but used after it is released. Engine threads report back through callbacks that append log
 * lines and count events under two mutexes of their own, and callers wait on those counts.
 */
#include "playback/vlc_plugin.h"

#include <dlfcn.h>
#include <fenv.h>
#include <link.h>
#include <unistd.h>
#include <vlc/vlc.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "playback/multicast_membership.h"
#include "util/case_map.h"
#include "util/files.h"
#include "util/text.h"

namespace kvelo {
namespace fs = std::filesystem;

namespace {

// Every entry point the generation-30 binding uses; the engine counts as loaded only when all
// of them resolve. Types come from the libvlc headers, addresses from dlsym.
// clang-format off
#define KVELO_ENGINE_ENTRY_POINTS(X)           \
  X(libvlc_new)                                \
  X(libvlc_release)                            \
  X(libvlc_get_version)                        \
  X(libvlc_errmsg)                             \
  X(libvlc_free)                               \
  X(libvlc_media_new_path)                     \
  X(libvlc_media_new_location)                 \
  X(libvlc_media_release)                      \
  X(libvlc_media_add_option)                   \
  X(libvlc_media_player_new)                   \
  X(libvlc_media_player_new_from_media)        \
  X(libvlc_media_player_release)               \
  X(libvlc_media_player_retain)                \
  X(libvlc_media_player_get_media)             \
  X(libvlc_media_player_get_length)            \
  X(libvlc_media_player_get_time)              \
  X(libvlc_media_player_get_position)          \
  X(libvlc_media_player_set_position)          \
  X(libvlc_media_player_get_rate)              \
  X(libvlc_media_player_set_rate)              \
  X(libvlc_media_player_get_state)             \
  X(libvlc_media_player_stop)                  \
  X(libvlc_media_player_pause)                 \
  X(libvlc_media_player_play)                  \
  X(libvlc_media_player_set_xwindow)           \
  X(libvlc_media_player_event_manager)         \
  X(libvlc_event_attach)                       \
  X(libvlc_event_detach)                       \
  X(libvlc_audio_get_mute)                     \
  X(libvlc_audio_set_mute)                     \
  X(libvlc_audio_get_volume)                   \
  X(libvlc_audio_set_volume)                   \
  X(libvlc_audio_get_track_count)              \
  X(libvlc_audio_get_track)                    \
  X(libvlc_audio_set_track)                    \
  X(libvlc_audio_get_track_description)        \
  X(libvlc_track_description_list_release)     \
  X(libvlc_audio_output_set)                   \
  X(libvlc_audio_output_device_enum)           \
  X(libvlc_audio_output_device_list_release)   \
  X(libvlc_audio_output_device_set)            \
  X(libvlc_video_take_snapshot)                \
  X(libvlc_video_set_aspect_ratio)             \
  X(libvlc_video_get_aspect_ratio)             \
  X(libvlc_video_set_crop_geometry)            \
  X(libvlc_video_get_crop_geometry)            \
  X(libvlc_video_set_adjust_float)             \
  X(libvlc_video_get_adjust_float)             \
  X(libvlc_video_set_adjust_int)               \
  X(libvlc_video_get_size)                     \
  X(libvlc_video_set_deinterlace)              \
  X(libvlc_add_intf)                           \
  X(libvlc_log_set)                            \
  X(libvlc_log_unset)
// clang-format on

struct EngineApi {
// Each listed entry point becomes a null pointer with the exact type of its libvlc declaration.
// decltype does not refer to the function itself, so the struct adds no link-time dependency on
// the library.
#define KVELO_DECLARE_ENTRY(name) decltype(&::name) name = nullptr;
  KVELO_ENGINE_ENTRY_POINTS(KVELO_DECLARE_ENTRY)
#undef KVELO_DECLARE_ENTRY
};

// The process-wide engine state. The library stays loaded for the process lifetime once
// every entry point resolved.
struct EngineState {
  // Serialises loading, and also protects the two strings when EngineFolder and EngineLoadError
  // copy them.
  std::mutex mutex;
  // guarded by mutex
  std::string folder;
  // Text of the last failed load; a successful load clears it.
  std::string error;
  void* library = nullptr;
  // written once under mutex before loaded is set; read freely afterwards
  EngineApi api;
  // Publishes api: a thread that reads true here also sees the complete pointer table, without
  // taking the mutex.
  std::atomic<bool> loaded{false};
  std::atomic<int> generation{0};
};
// Shared by all TVLCPlugin objects, so the engine is loaded once however many players exist.
EngineState gEngine;

// Usable only after LoadEngine has returned true. Before that the pointers are null and a call
// through them crashes.
const EngineApi& Api() { return gEngine.api; }

// An empty folder gives "/", and a path that already ends in a slash is left as it is.
std::string WithSlash(const fs::path& folder) {
  std::string text = folder.string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

// Rounds to the nearest integer, halves to the even neighbour (the default rounding mode).
int RoundEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// Returns false, leaving content untouched, when the file cannot be opened. An existing empty file
// gives true with empty content, a difference the destructor of TVLCPlugin looks at.
bool ReadWholeFile(const fs::path& path, std::string& content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  content = bytes.str();
  return true;
}

// Loads the library at path (or by bare name when path is empty) and resolves everything.
// Called with gEngine.mutex held.
bool LoadFrom(const fs::path& path) {
  // A bare name makes dlopen search the system's library directories, while a full path loads
  // exactly that file. RTLD_NOW reports unresolved symbols here instead of at some later call, and
  // RTLD_LOCAL keeps the engine's symbols out of the lookup of other libraries.
  std::string name = path.empty() ? std::string(kEngineLibraryName) : path.string();
  void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    gEngine.error = "the engine library " + std::string(kEngineLibraryName) +
                    " could not be loaded (" + (why ? why : "not found") +
                    "): install the Debian packages libvlc5, vlc-plugin-base and "
                    "vlc-plugin-video-output";
    return false;
  }
  // The version is checked before the other entry points, so an engine that is too old is reported
  // as such and not as one that lacks some function.
  auto getVersion =
      reinterpret_cast<decltype(&::libvlc_get_version)>(dlsym(library, "libvlc_get_version"));
  if (!getVersion) {
    gEngine.error = name + " has no entry point libvlc_get_version";
    dlclose(library);
    return false;
  }
  std::string version = getVersion();
  int generation = GenerationFromVersion(version);
  if (generation < kEngineGeneration30) {
    gEngine.error = "engine version " + ShortVersionText(version) + " (generation " +
                    std::to_string(generation) +
                    ") is not supported: install libvlc 3 (Debian package libvlc5)";
    dlclose(library);
    return false;
  }
  // Filled as a local table and copied to gEngine only when complete, so a failure halfway leaves
  // no partly resolved table behind.
  EngineApi api;
// The return leaves LoadFrom itself, after closing the library, with an error that names the first
// entry point that is missing.
#define KVELO_RESOLVE_ENTRY(entry)                                                                \
  api.entry = reinterpret_cast<decltype(&::entry)>(dlsym(library, #entry));                       \
  if (!api.entry) {                                                                               \
    gEngine.error = "the engine " + ShortVersionText(version) + " lacks the entry point " #entry; \
    dlclose(library);                                                                             \
    return false;                                                                                 \
  }
  KVELO_ENGINE_ENTRY_POINTS(KVELO_RESOLVE_ENTRY)
#undef KVELO_RESOLVE_ENTRY

  std::string folder;
  if (!path.empty()) {
    folder = WithSlash(path.parent_path());
  } else {
    // For a library found by bare name, the loader is asked which directory it came from. If it
    // cannot tell, the folder stays empty and loading still succeeds.
    char origin[4096] = {};
    if (dlinfo(library, RTLD_DI_ORIGIN, origin) == 0) folder = WithSlash(origin);
  }
  gEngine.api = api;
  gEngine.library = library;
  gEngine.folder = folder;
  gEngine.error.clear();
  gEngine.generation = generation;
  // A private engine copy beside the program brings its own plug-in folder; the system's
  // engine knows where its plug-ins are.
  std::error_code ignored;
  // The engine reads VLC_PLUGIN_PATH when an instance is created, so it has to be set before the
  // first libvlc_new. Doing it before loaded becomes true ensures that.
  if (!path.empty() && fs::is_directory(fs::path(folder) / "plugins", ignored))
    setenv("VLC_PLUGIN_PATH", (folder + "plugins").c_str(), 1);
  // Must stay the last store: EngineGeneration, EngineVersionText and LoadEngine's fast path read
  // the other fields without the mutex once they see true.
  gEngine.loaded = true;
  return true;
}

}  // namespace

// ---- Process-wide functions ----------------------------------------------------------------

fs::path ProgramFolder() {
  // Follows the link to the running executable, so the result does not depend on the working
  // directory. That directory is used only when the link cannot be read.
  std::error_code error;
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (error) return fs::current_path(error);
  return self.parent_path();
}

// Returns candidate folders in order of preference, without checking that they exist. The folder
// named in the first line of the path file comes first, and a relative one counts from the program
// folder. For a program in /opt/k/bin the rest are /opt/k/bin, /opt/k/bin/vlc, /opt/k/vlc and
// /opt/k/lib/vlc; lexically_normal resolves the ".." by text alone.
std::vector<fs::path> EngineSearchFolders(const fs::path& programFolder) {
  std::vector<fs::path> folders;
  std::string named;
  if (ReadWholeFile(programFolder / std::string(kEnginePathFileName), named)) {
    named = TrimChars(named.substr(0, named.find('\n')), kAsciiWhitespace);
    if (!named.empty()) {
      fs::path folder(named);
      if (folder.is_relative()) folder = programFolder / folder;
      folders.push_back(folder.lexically_normal());
    }
  }
  folders.push_back(programFolder.lexically_normal());
  for (const char* below : {"vlc", "../vlc", "../lib/vlc"})
    folders.push_back((programFolder / below).lexically_normal());
  return folders;
}

// Tests loaded once without the mutex, for the common case, and again under it, because another
// thread may have finished loading while this one waited. A failure is not remembered as final:
// the next call searches again.
bool LoadEngine() {
  if (gEngine.loaded) return true;
  std::lock_guard lock(gEngine.mutex);
  if (gEngine.loaded) return true;
  MaskFloatingPointExceptions();
  for (const fs::path& folder : EngineSearchFolders(ProgramFolder())) {
    std::error_code ignored;
    fs::path candidate = folder / std::string(kEngineLibraryName);
    // The first folder that contains the library decides. If that copy fails to load, neither the
    // later folders nor the system's engine are tried, and the error describes that copy.
    if (fs::exists(candidate, ignored)) return LoadFrom(candidate);
  }
  return LoadFrom({});
}

bool EngineLoaded() { return gEngine.loaded; }

std::string EngineFolder() {
  std::lock_guard lock(gEngine.mutex);
  return gEngine.loaded ? gEngine.folder : std::string();
}

int EngineGeneration() { return gEngine.loaded ? gEngine.generation.load() : 0; }

std::string EngineVersionText() {
  return EngineLoaded() ? ShortVersionText(Api().libvlc_get_version()) : std::string();
}

std::string EngineLoadError() {
  std::lock_guard lock(gEngine.mutex);
  return gEngine.error;
}

// The order of the tests matters: "2.0." has to be checked before the wider "2.". So "2.0.8" gives
// kEngineGeneration12 and "2.2.6" gives kEngineGeneration21, while "3.0.18" falls through to the
// major number, 3 > 2, and gives kEngineGeneration30. What matches nothing, such as "1.0.5",
// counts as kEngineGeneration9.
int GenerationFromVersion(std::string_view versionText) {
  std::string text = TrimChars(versionText, kAsciiWhitespace);
  if (text.starts_with("1.1.")) return kEngineGeneration11;
  if (text.starts_with("2.0.")) return kEngineGeneration12;
  if (text.starts_with("2.")) return kEngineGeneration21;
  std::size_t dot = text.find('.');
  std::string major = text.substr(0, dot);
  // The length limit keeps std::stoi from throwing on a number too large for int.
  if (IsDigits(major) && major.size() < 6 && std::stoi(major) > 2) return kEngineGeneration30;
  return kEngineGeneration9;
}

// Maps the program's volume, 0 to 200, to the engine's scale; values outside are clamped first.
// Above kEngineGeneration12 the curve is a cube root: 200 gives 155, 100 gives 0.7937 * 155 = 123,
// and 25 gives 77.5, which rounds to the even 78. For kEngineGeneration12 it is a square root, so
// 50 gives 0.5 * 200 = 100. Older generations take the number unchanged.
int EngineVolume(int generation, int volume) {
  volume = std::clamp(volume, 0, 200);
  // Snapped to 1e-9 first so that an exact half (cbrt(1/8) * 155 = 77.5) is not lost to the
  // last bit of the root.
  auto snapped = [](double value) { return RoundEven(std::round(value * 1e9) / 1e9); };
  if (generation == kEngineGeneration12) return snapped(std::sqrt(volume / 200.0) * 200.0);
  if (generation > kEngineGeneration12) return snapped(std::cbrt(volume / 200.0) * 155.0);
  return volume;
}

// Cuts at the first blank and then at the first dash: "3.0.18-rc1 Name" becomes "3.0.18-rc1" and
// then "3.0.18". A blank or dash at position 0 is not a cut point, since that would leave nothing.
std::string ShortVersionText(std::string_view raw) {
  std::string text(raw);
  std::size_t blank = text.find(' ');
  if (blank != std::string::npos && blank > 0) text.resize(blank);
  std::size_t dash = text.find('-');
  if (dash != std::string::npos && dash > 0) text.resize(dash);
  return TrimChars(text, kAsciiWhitespace);
}

// Changes the calling thread's settings. With traps enabled, an ordinary division by zero or
// inexact result inside the engine would end the process with SIGFPE; LoadEngine therefore calls
// this before any engine code runs.
void MaskFloatingPointExceptions() { fedisableexcept(FE_ALL_EXCEPT); }

// ---- TVLCPlugin ----------------------------------------------------------------------------

struct TVLCPlugin::Handles {
  // Set by CreateInstance during construction and released in the destructor, so the methods in
  // between read it without a lock. Null means that the engine could not be started.
  libvlc_instance_t* instance = nullptr;
  libvlc_media_player_t* player = nullptr;  // guarded by TVLCPlugin::mutex_
  libvlc_media_t* media = nullptr;          // guarded by TVLCPlugin::mutex_
};

namespace {

// AttachEvents and ReleasePlayer both walk this list, so each attached callback is detached again.
// A new entry also needs a case in EngineCallbacks::Event to have an effect.
constexpr libvlc_event_type_t kWatchedEvents[] = {
    libvlc_MediaPlayerOpening, libvlc_MediaPlayerPlaying,      libvlc_MediaPlayerPaused,
    libvlc_MediaPlayerStopped, libvlc_MediaPlayerEndReached,   libvlc_MediaPlayerEncounteredError,
    libvlc_MediaPlayerVout,    libvlc_MediaPlayerSnapshotTaken};

// A reference to a player taken under the object's lock and released when it goes away, so
// that a Play on another thread may swap the player out meanwhile.
class PlayerRef {
 public:
  // Takes over a reference that RetainPlayer has already counted and adds none itself. Passing a
  // player that was not retained would release it once too often.
  explicit PlayerRef(void* player) : player_(static_cast<libvlc_media_player_t*>(player)) {}
  ~PlayerRef() {
    if (player_) Api().libvlc_media_player_release(player_);
  }
  // A copy would release the same reference a second time.
  PlayerRef(const PlayerRef&) = delete;
  PlayerRef& operator=(const PlayerRef&) = delete;
  libvlc_media_player_t* get() const { return player_; }
  explicit operator bool() const { return player_ != nullptr; }

 private:
  libvlc_media_player_t* player_;
};

// For these picture settings "0" is a real value, whereas for other options it means off.
bool IsAdjustName(const std::string& key) {
  return key == "contrast" || key == "brightness" || key == "saturation" || key == "gamma";
}

constexpr std::string_view kConfPrefix = "conf::";
// GetOption returns at most this many bytes of a value; the stored line keeps its full length.
constexpr std::size_t kOptionValueLimit = 255;

// "crop" becomes "conf::crop", and a name that already has the prefix is returned unchanged, so
// callers may use either form.
std::string ConfName(const std::string& name) {
  return name.find(kConfPrefix) == std::string::npos ? std::string(kConfPrefix) + name : name;
}

}  // namespace

// The engine's callbacks; they only record and wake.
struct EngineCallbacks {
  // Runs on engine threads. The message is formatted at once because the arguments are valid only
  // during the call.
  static void Log(void* data, int level, const libvlc_log_t*, const char* format, va_list args) {
    if (level < LIBVLC_NOTICE) return;  // debug chatter is not kept
    char buffer[1024];
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (length < 0) return;
    // vsnprintf returns the length the whole message would have had, so the minimum keeps the
    // string inside the buffer: a 3000-byte message is stored as its first 1023 bytes.
    static_cast<TVLCPlugin*>(data)->RecordLogLine(
        std::string(buffer, std::min<std::size_t>(length, sizeof buffer - 1)));
  }

  // Runs on engine threads, where calling back into the player could deadlock. It therefore does
  // no more than count the event and wake waiters.
  static void Event(const libvlc_event_t* event, void* data) {
    auto* self = static_cast<TVLCPlugin*>(data);
    switch (event->type) {
      case libvlc_MediaPlayerOpening:
        self->RecordEvent(EngineEvent::kOpening);
        break;
      case libvlc_MediaPlayerPlaying:
        self->RecordEvent(EngineEvent::kPlaying);
        break;
      case libvlc_MediaPlayerPaused:
        self->RecordEvent(EngineEvent::kPaused);
        break;
      case libvlc_MediaPlayerStopped:
        self->RecordEvent(EngineEvent::kStopped);
        break;
      case libvlc_MediaPlayerEndReached:
        self->RecordEvent(EngineEvent::kEndReached);
        break;
      case libvlc_MediaPlayerEncounteredError:
        self->RecordEvent(EngineEvent::kError);
        break;
      case libvlc_MediaPlayerVout:
        // The engine also sends this event when the number of video outputs drops to zero; only
        // the appearance of a picture is counted.
        if (event->u.media_player_vout.new_count > 0) self->RecordEvent(EngineEvent::kVideoOutput);
        break;
      case libvlc_MediaPlayerSnapshotTaken:
        self->RecordEvent(EngineEvent::kSnapshotTaken);
        break;
      default:
        break;
    }
  }
};

TVLCPlugin::TVLCPlugin(std::uint32_t window, const std::string& extraArgs,
                       const std::string& configPath)
    : handles_(new Handles), configPath_(configPath), window_(window), extraArgs_(extraArgs) {
  // The default configuration file sits beside the executable under its full name plus ".Vlc.ini".
  // The name "kvelo-player" is used only when the link to the executable cannot be read.
  if (configPath_.empty()) {
    fs::path self = fs::path(ProgramFolder()) / "kvelo-player";
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (!error) self = exe;
    configPath_ = self.string() + ".Vlc.ini";
  }
  if (!LoadEngine()) {
    createError_ = "Error -1 : " + EngineLoadError();
    return;
  }
  if (CreateInstance(extraArgs)) return;
  // One unknown option makes libvlc_new fail, so a second attempt goes without the caller's
  // arguments. extraArgs_ is then cleared to match the arguments really in use.
  if (!extraArgs.empty() && CreateInstance("")) {
    extraArgs_.clear();
    return;
  }
  const char* message = Api().libvlc_errmsg();
  createError_ = std::string("Error -1 : ") +
                 (message && *message ? message : "the engine could not be started");
}

// Creates the instance and a first player, so that volume, window and similar calls have a target
// before the first Play. Returns false only when the instance could not be made; if just the
// player is missing it returns true and Usable reports false.
bool TVLCPlugin::CreateInstance(const std::string& extraArgs) {
  std::vector<std::string> args = {"--config=" + configPath_, "--no-osd", "--no-media-library",
                                   "--no-video-title-show"};
  std::size_t start = 0;
  // Splits at commas, drops empty items and adds the dashes: "network-caching=300, no-audio" gives
  // "--network-caching=300" and "--no-audio". An option value therefore cannot contain a comma. A
  // trailing comma leaves start equal to the size, which substr accepts, giving one last empty
  // item.
  while (start <= extraArgs.size()) {
    std::size_t comma = extraArgs.find(',', start);
    std::string item = TrimChars(extraArgs.substr(start, comma - start), kAsciiWhitespace);
    if (!item.empty()) args.push_back("--" + item);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The pointers refer into args, so they are collected only after the last push_back; growth of
  // that vector would invalidate them.
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  libvlc_instance_t* instance = Api().libvlc_new(static_cast<int>(argv.size()), argv.data());
  if (!instance) return false;
  handles_->instance = instance;
  Api().libvlc_log_set(instance, &EngineCallbacks::Log, this);
  libvlc_media_player_t* player = Api().libvlc_media_player_new(instance);
  if (player) {
    AttachEvents(player);
    if (window_) Api().libvlc_media_player_set_xwindow(player, window_);
  }
  std::lock_guard lock(mutex_);
  handles_->player = player;
  return true;
}

// Tears down in dependency order: the player is stopped, detached from the callbacks and released,
// then the media, and the instance last. The callbacks hold a pointer to this object, so they must
// be gone before it is.
TVLCPlugin::~TVLCPlugin() {
  LeaveOwnMulticast();
  if (handles_->instance) {
    libvlc_media_player_t* player;
    libvlc_media_t* media;
    {
      // After the exchange, RetainPlayer returns null to other threads, while references they
      // already hold stay valid until released.
      std::lock_guard lock(mutex_);
      player = std::exchange(handles_->player, nullptr);
      media = std::exchange(handles_->media, nullptr);
    }
    if (player) Api().libvlc_media_player_stop(player);
    ReleasePlayer(player);
    if (media) Api().libvlc_media_release(media);
    // Undo what the engine writes into its configuration file while it shuts down.
    std::string content;
    // Read before the instance is released, because the engine may rewrite the file during its
    // shutdown.
    bool existed = ReadWholeFile(configPath_, content);
    Api().libvlc_log_unset(handles_->instance);
    Api().libvlc_release(handles_->instance);
    // Written through a temporary file: a failed write leaves the engine's version in place
    // rather than a cut one.
    std::error_code ignored;
    // Content that was there before is put back. If the file did not exist, or was empty, whatever
    // is there now is removed.
    if (existed && !content.empty()) {
      WriteFileAtomic(configPath_, content);
    } else {
      fs::remove(configPath_, ignored);
    }
  }
  delete handles_;
}

// Event managers belong to a single player, so each new player needs this call, and needs it
// before playback starts or the first events are missed. The void pointer keeps libvlc types out
// of the method's signature.
void TVLCPlugin::AttachEvents(void* player) {
  libvlc_event_manager_t* events =
      Api().libvlc_media_player_event_manager(static_cast<libvlc_media_player_t*>(player));
  for (libvlc_event_type_t type : kWatchedEvents)
    Api().libvlc_event_attach(events, type, &EngineCallbacks::Event, this);
}

// Gives up the object's own reference; null is accepted. The callbacks are detached first because
// a PlayerRef elsewhere may keep the player alive beyond this call, and it would otherwise go on
// reporting to this object.
void TVLCPlugin::ReleasePlayer(void* player) {
  if (!player) return;
  auto* p = static_cast<libvlc_media_player_t*>(player);
  libvlc_event_manager_t* events = Api().libvlc_media_player_event_manager(p);
  for (libvlc_event_type_t type : kWatchedEvents)
    Api().libvlc_event_detach(events, type, &EngineCallbacks::Event, this);
  Api().libvlc_media_player_release(p);
}

// The caller owns the returned reference and normally wraps it in PlayerRef. Reading the pointer
// and retaining it happen under one lock, so Play cannot release the player between the two steps.
// Since this takes mutex_, it must not be called with that mutex held.
void* TVLCPlugin::RetainPlayer() const {
  std::lock_guard lock(mutex_);
  if (!handles_->player) return nullptr;
  Api().libvlc_media_player_retain(handles_->player);
  return handles_->player;
}

// Also false while Play is exchanging players, and after a Play that could not create one.
bool TVLCPlugin::Usable() const {
  std::lock_guard lock(mutex_);
  return handles_->instance && handles_->player;
}

std::string TVLCPlugin::CreateError() const { return createError_; }

// Called from engine threads. Once kLogLineLimit is exceeded the oldest lines are dropped, so
// memory stays bounded if nobody calls TakeLog.
void TVLCPlugin::RecordLogLine(std::string line) {
  std::lock_guard lock(logMutex_);
  logLines_.push_back(std::move(line));
  while (logLines_.size() > kLogLineLimit) logLines_.pop_front();
}

// Events are counted rather than flagged, so one that arrives before the waiter starts to wait is
// not lost.
void TVLCPlugin::RecordEvent(EngineEvent event) {
  {
    std::lock_guard lock(eventMutex_);
    ++eventCounts_[static_cast<int>(event)];
  }
  eventWake_.notify_all();
}

std::uint64_t TVLCPlugin::EventCount(EngineEvent event) const {
  std::lock_guard lock(eventMutex_);
  return eventCounts_[static_cast<int>(event)];
}

// Read EventCount before triggering the action and pass it as beyond. With a snapshot count of 2,
// the wait ends when the count reaches 3, at once if that has already happened. Returns false on
// timeout.
bool TVLCPlugin::WaitForEvent(EngineEvent event, std::uint64_t beyond,
                              std::chrono::milliseconds timeout) const {
  std::unique_lock lock(eventMutex_);
  return eventWake_.wait_for(lock, timeout,
                             [&] { return eventCounts_[static_cast<int>(event)] > beyond; });
}

// Empties the log. The lines are swapped out under the lock and joined afterwards, so engine
// threads that are logging wait only briefly.
std::string TVLCPlugin::TakeLog() {
  std::deque<std::string> lines;
  {
    std::lock_guard lock(logMutex_);
    lines.swap(logLines_);
  }
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

void TVLCPlugin::CopyStateFrom(TVLCPlugin& other) {
  // Locking the same mutex twice below would deadlock.
  if (&other == this) return;
  int volume;
  bool muted;
  {
    // scoped_lock acquires both mutexes without deadlock, even when two objects copy from each
    // other at the same time.
    std::scoped_lock lock(mutex_, other.mutex_);
    optionNames_ = other.optionNames_;
    optionLines_ = other.optionLines_;
    lastMrl_ = other.lastMrl_;
    volume = other.volume_;
    muted = other.muted_;
  }
  // Called after the locks are gone, because both setters take mutex_ themselves. They also pass
  // the copied values to a player that already exists.
  SetVolume(volume);
  SetMute(muted ? 1 : 0);
}

// ---- Options ---------------------------------------------------------------------------------

void TVLCPlugin::SetOption(const std::string& name, const std::string& value) {
  // "drawable" is not stored as an option: it switches the window of the current player at once
  // and is remembered for later ones. Other options are only stored here and reach the engine as
  // media options at the next Play.
  std::string conf = ConfName(name);
  if (conf == "conf::drawable") {
    std::uint32_t window = static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    // Taken before the lock below, since RetainPlayer locks the same mutex.
    PlayerRef player(RetainPlayer());
    {
      std::lock_guard lock(mutex_);
      window_ = window;
    }
    if (player) Api().libvlc_media_player_set_xwindow(player.get(), window);
    return;
  }
  std::lock_guard lock(mutex_);
  SetOptionLocked(conf, value);
}

// Call with mutex_ held and a name from ConfName, because the prefix is cut off without a check.
// optionNames_ and optionLines_ are parallel: the same index belongs to the same option.
// "conf::crop" with "16:9" is stored as ":crop=16:9".
void TVLCPlugin::SetOptionLocked(const std::string& conf, const std::string& value) {
  std::string key = conf.substr(conf.find(kConfPrefix) + kConfPrefix.size());
  auto found = std::find(optionNames_.begin(), optionNames_.end(), conf);
  // An empty value or "0" removes the option instead of storing it, except that a picture setting
  // such as brightness may really be 0.
  bool off = value.empty() || (value == "0" && !IsAdjustName(key));
  if (off) {
    if (found != optionNames_.end()) {
      // The line goes first, because erasing the name would invalidate the iterator from which the
      // index is computed.
      optionLines_.erase(optionLines_.begin() + (found - optionNames_.begin()));
      optionNames_.erase(found);
    }
    return;
  }
  std::string line = ":" + key + "=" + value;
  if (found != optionNames_.end()) {
    // Replaced in place, so an option keeps its position in the order given to the engine.
    optionLines_[found - optionNames_.begin()] = line;
  } else {
    optionNames_.push_back(conf);
    optionLines_.push_back(line);
  }
}

std::string TVLCPlugin::GetOption(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return GetOptionLocked(name);
}

// For callers that already hold mutex_, such as Play. An option that is not set gives an empty
// string, so after storing "0" for an ordinary option the result is empty, not "0".
std::string TVLCPlugin::GetOptionLocked(const std::string& name) const {
  std::string conf = ConfName(name);
  auto found = std::find(optionNames_.begin(), optionNames_.end(), conf);
  if (found == optionNames_.end()) return {};
  const std::string& line = optionLines_[found - optionNames_.begin()];
  // Only the first equals sign separates name and value, so a value may contain further ones:
  // ":sout=#std{access=file}" yields "#std{access=file}".
  std::size_t equals = line.find('=');
  if (equals == std::string::npos) return {};
  return line.substr(equals + 1, kOptionValueLimit);
}

std::vector<std::string> TVLCPlugin::OptionLines() const {
  std::lock_guard lock(mutex_);
  return optionLines_;
}

// ---- Play and transport --------------------------------------------------------------------

int TVLCPlugin::Play(const std::string& mrlIn, int /*position: the engine plays from the start*/) {
  // Returns -1 when another Play is still running and 0 otherwise. A 0 does not mean that playback
  // started: it is also returned without an instance or when the media or player could not be
  // created.
  if (!handles_->instance) return 0;
  // A second caller is turned away instead of waiting. The flag stays set until the new player is
  // installed and started.
  if (busy_.test_and_set()) return -1;
  std::string mrl = mrlIn;
  // Blanks are escaped only in addresses; in a local path "%20" would name a different file.
  if (mrl.find("://") != std::string::npos) mrl = ReplaceEachOccurrence(mrl, " ", "%20");

  std::vector<std::string> options;
  std::string crop, aspect, deinterlaceMode, audioDevice;
  bool deinterlace;
  std::uint32_t window;
  {
    // Copies the settings under a single lock, so they belong together even if another thread
    // changes options meanwhile.
    std::lock_guard lock(mutex_);
    for (std::string line : optionLines_) {
      // Options that switch something off take no value: ":no-audio=1" is passed as ":no-audio".
      if (line.starts_with(":no-")) line = line.substr(0, line.find('='));
      options.push_back(line);
    }
    crop = GetOptionLocked("crop");
    aspect = GetOptionLocked("aspect-ratio");
    deinterlace = GetOptionLocked("deinterlace") == "1";
    deinterlaceMode = GetOptionLocked("deinterlace-mode");
    audioDevice = GetOptionLocked("directx-audio-device");
    window = window_;
  }

  // Stop leaves the previous address's multicast membership.
  Stop();
  std::string iface = GetOption("miface-addr");
  libvlc_media_player_t* oldPlayer;
  libvlc_media_t* oldMedia;
  {
    // From here until the new player is stored, other methods find no player and return their
    // defaults. Release happens outside the lock, and a PlayerRef still in use elsewhere keeps the
    // old player alive until it ends.
    std::lock_guard lock(mutex_);
    oldPlayer = std::exchange(handles_->player, nullptr);
    oldMedia = std::exchange(handles_->media, nullptr);
  }
  ReleasePlayer(oldPlayer);
  if (oldMedia) Api().libvlc_media_release(oldMedia);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  // A local path must not reach the location parser (a bare path is taken for a network
  // address there).
  libvlc_media_t* media =
      IsLocalPath(mrl) ? Api().libvlc_media_new_path(handles_->instance, LocalFilePath(mrl).c_str())
                       : Api().libvlc_media_new_location(handles_->instance, mrl.c_str());
  libvlc_media_player_t* player = nullptr;
  if (media) {
    // Options belong to the media and are read when its playback starts, so they are added first.
    for (const std::string& option : options) Api().libvlc_media_add_option(media, option.c_str());
    player = Api().libvlc_media_player_new_from_media(media);
  }
  if (player) {
    AttachEvents(player);
    if (window) Api().libvlc_media_player_set_xwindow(player, window);
    // An empty or non-numeric setting becomes 0 and leaves the engine's default device in place,
    // as does a number beyond the end of the list.
    int device = std::atoi(audioDevice.c_str());
    if (device >= 1) {
      // The n-th device of the current audio output: the device list offers "Auto" at 0
      // followed by AudioOutputDevices(), so n counts from 1.
      libvlc_audio_output_device_t* list = Api().libvlc_audio_output_device_enum(player);
      int index = 1;
      for (libvlc_audio_output_device_t* entry = list; entry; entry = entry->p_next, ++index) {
        if (index == device && entry->psz_device) {
          Api().libvlc_audio_output_device_set(player, nullptr, entry->psz_device);
          break;
        }
      }
      if (list) Api().libvlc_audio_output_device_list_release(list);
    }
  }
  {
    // The player has to be stored before the settings below are applied, because SetCrop,
    // SetAspectRatio and SetDeinterlace fetch it through RetainPlayer. lastMrl_ keeps the caller's
    // text, before escaping, so Resume can pass it to Play again.
    std::lock_guard lock(mutex_);
    lastMrl_ = mrlIn;
    handles_->player = player;
    handles_->media = media;
  }
  if (player) {
    ApplyVolumeAndMute(player);
    if (!crop.empty()) SetCrop(crop);
    if (!aspect.empty()) SetAspectRatio(aspect);
    if (deinterlace) SetDeinterlace(deinterlaceMode);
    Api().libvlc_media_player_play(player);
  }
  // The program's own membership keeps a multicast group flowing next to the engine.
  if (mrlIn.find("://@") != std::string::npos) {
    // Joined outside the lock. Address, interface and socket are kept together because
    // LeaveOwnMulticast has to hand the same three to LeaveMulticast.
    int socket = JoinMulticast(mrlIn, iface);
    std::lock_guard lock(mutex_);
    mcastMrl_ = mrlIn;
    mcastIface_ = iface;
    mcastSocket_ = socket;
  }
  busy_.clear();
  return 0;
}

// Play calls this for each new player, so the volume and mute state kept in the object carry over
// from one player to the next.
void TVLCPlugin::ApplyVolumeAndMute(void* playerIn) {
  auto* player = static_cast<libvlc_media_player_t*>(playerIn);
  int volume;
  bool muted;
  {
    std::lock_guard lock(mutex_);
    volume = volume_;
    muted = muted_;
  }
  Api().libvlc_audio_set_volume(player, EngineVolume(EngineGeneration(), volume));
  Api().libvlc_audio_set_mute(player, muted ? 1 : 0);
}

// The engine's call is a toggle: it pauses a playing stream and continues a paused one, which is
// how Resume uses it.
void TVLCPlugin::Pause() {
  PlayerRef player(RetainPlayer());
  if (player) Api().libvlc_media_player_pause(player.get());
}

// Continues only from a pause. In other states it plays the last address again from the start.
void TVLCPlugin::Resume() {
  if (GetState() == kStatePaused) {
    Pause();
    return;
  }
  Play(LastMrl(), kPlayPositionDefault);
}

// The stopped player and its media stay in place until the next Play or the destructor.
void TVLCPlugin::Stop() {
  LeaveOwnMulticast();
  PlayerRef player(RetainPlayer());
  if (player) Api().libvlc_media_player_stop(player.get());
}

// The exchange gives the socket to one caller only, so when Stop and the destructor both come here
// the second passes 0 and the same socket is not handed over twice.
void TVLCPlugin::LeaveOwnMulticast() {
  int socket;
  std::string mrl, iface;
  {
    std::lock_guard lock(mutex_);
    socket = std::exchange(mcastSocket_, 0);
    mrl = mcastMrl_;
    iface = mcastIface_;
  }
  LeaveMulticast(mrl, iface, socket);
}

// -1 toggles, 0 turns the sound on, other values mute. The state is kept even without a player and
// applied by the next Play.
void TVLCPlugin::SetMute(int mode) {
  bool muted;
  {
    std::lock_guard lock(mutex_);
    muted_ = mode == -1 ? !muted_ : mode != 0;
    muted = muted_;
  }
  PlayerRef player(RetainPlayer());
  if (player) Api().libvlc_audio_set_mute(player.get(), muted ? 1 : 0);
}

bool TVLCPlugin::Muted() const {
  std::lock_guard lock(mutex_);
  return muted_;
}

// Whole seconds, with halves going to the even number: 2500 ms gives 2 and 3500 ms gives 4.
// Without a player, or when the engine does not know the length, the result is 0.
int TVLCPlugin::GetLength() const {
  PlayerRef player(RetainPlayer());
  if (!player) return 0;
  libvlc_time_t ms = Api().libvlc_media_player_get_length(player.get());
  return ms > 0 ? RoundEven(ms / 1000.0) : 0;
}

// The number is the engine's own state value; 0, its "nothing special" state, also stands for no
// player.
int TVLCPlugin::GetState() const {
  PlayerRef player(RetainPlayer());
  return player ? static_cast<int>(Api().libvlc_media_player_get_state(player.get())) : 0;
}

// Opening and buffering count as playing, so a stream that is still connecting is not taken for a
// stopped one.
bool TVLCPlugin::IsPlaying() const {
  int state = GetState();
  return state == kStateOpening || state == kStateBuffering || state == kStatePlaying;
}

int TVLCPlugin::GetTime() const {
  PlayerRef player(RetainPlayer());
  if (!player) return 0;
  libvlc_time_t ms = Api().libvlc_media_player_get_time(player.get());
  return ms > 0 ? RoundEven(ms / 1000.0) : 0;
}

// Seeks by fraction of the length: second 90 of a 360000 ms file is position 0.25. If the length
// is unknown, as with many live streams, the call does nothing.
void TVLCPlugin::SetTime(int seconds) {
  PlayerRef player(RetainPlayer());
  if (!player) return;
  libvlc_time_t ms = Api().libvlc_media_player_get_length(player.get());
  if (ms <= 0) return;
  Api().libvlc_media_player_set_position(player.get(), static_cast<float>(seconds / (ms / 1000.0)));
}

// A fraction of the whole, from 0.0 at the start to 1.0 at the end, not a time.
double TVLCPlugin::GetPosition() const {
  PlayerRef player(RetainPlayer());
  return player ? Api().libvlc_media_player_get_position(player.get()) : 0.0;
}

void TVLCPlugin::SetPosition(double position) {
  PlayerRef player(RetainPlayer());
  if (player) Api().libvlc_media_player_set_position(player.get(), static_cast<float>(position));
}

int TVLCPlugin::GetVolume() const { return 0; }

// Remembers the number as given, on the program's 0 to 200 scale, for this player and later ones;
// clamping and conversion happen in EngineVolume.
void TVLCPlugin::SetVolume(int volume) {
  {
    std::lock_guard lock(mutex_);
    volume_ = volume;
  }
  PlayerRef player(RetainPlayer());
  if (player) Api().libvlc_audio_set_volume(player.get(), EngineVolume(EngineGeneration(), volume));
}

int TVLCPlugin::Volume() const {
  std::lock_guard lock(mutex_);
  return volume_;
}

// Slowing down stops at normal speed: 1.5 with a delta of -1.0 gives 1.0, not 0.5. Speeding up has
// no limit here. The result is the rate that was requested, not one read back from the engine, and
// 0.0 without a player.
double TVLCPlugin::ChangeRate(double delta) {
  PlayerRef player(RetainPlayer());
  if (!player) return 0.0;
  double rate = Api().libvlc_media_player_get_rate(player.get()) + delta;
  if (delta < 0 && rate < 1.0) rate = 1.0;
  Api().libvlc_media_player_set_rate(player.get(), static_cast<float>(rate));
  return rate;
}

// Without a path, a name is built from the "snapshot-path" option or else the home folder, the
// local time and a random number that keeps two pictures of the same second apart. Returns -1
// without a player, otherwise the engine's result, where 0 is success.
int TVLCPlugin::Snapshot(const std::string& pathIn) {
  std::string path = pathIn;
  if (path.empty()) {
    std::string folder = GetOption("snapshot-path");
    if (folder.empty()) {
      const char* home = std::getenv("HOME");
      folder = home ? home : ".";
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::random_device random;
    path = folder + "/vlcsnap-" + stamp + "-" + std::to_string((random() % 10000) * 1000) + ".jpg";
  }
  // A folder given with a trailing slash would otherwise leave a double one in the name.
  path = ReplaceEachOccurrence(path, "//", "/");
  PlayerRef player(RetainPlayer());
  if (!player) return -1;
  // Zero for both width and height keeps the picture's original size. The engine's snapshot event
  // is counted as kSnapshotTaken, which callers can wait for with WaitForEvent.
  return Api().libvlc_video_take_snapshot(player.get(), 0, path.c_str(), 0, 0);
}

std::string TVLCPlugin::VersionText() {
  if (!EngineLoaded()) return {};
  std::lock_guard lock(mutex_);
  versionCache_ = EngineVersionText();
  return versionCache_;
}

std::string TVLCPlugin::EngineDirectory() const { return EngineFolder(); }

void TVLCPlugin::AddInterface(const std::string& name) {
  if (handles_->instance) Api().libvlc_add_intf(handles_->instance, name.c_str());
}

// ---- Audio tracks --------------------------------------------------------------------------

std::vector<std::string> TVLCPlugin::AudioOutputDevices() const {
  // The order is the engine's, and Play counts the same list from 1: the first entry here is
  // device 1. An entry without description or identifier is kept as an empty string so that the
  // numbers after it do not shift.
  std::vector<std::string> devices;
  PlayerRef player(RetainPlayer());
  if (!player) return devices;
  libvlc_audio_output_device_t* list = Api().libvlc_audio_output_device_enum(player.get());
  for (libvlc_audio_output_device_t* entry = list; entry; entry = entry->p_next) {
    const char* name = entry->psz_description && *entry->psz_description ? entry->psz_description
                                                                         : entry->psz_device;
    devices.emplace_back(name ? name : "");
  }
  if (list) Api().libvlc_audio_output_device_list_release(list);
  return devices;
}

// The engine's count includes its "Disable" entry, which is subtracted: 3 entries mean 2 real
// tracks. -1 means no player.
int TVLCPlugin::AudioTrackCount() const {
  PlayerRef player(RetainPlayer());
  return player ? Api().libvlc_audio_get_track_count(player.get()) - 1 : -1;
}

// Turns the engine's track id into a list position, the form SetAudioTrack accepts. With the ids
// -1, 256 and 257, current id 257 gives 2, and -1, audio off, gives 0. An id missing from the list
// is returned as it is, except that -1 becomes 0.
int TVLCPlugin::GetAudioTrack() const {
  PlayerRef player(RetainPlayer());
  if (!player) return 0;
  int id = Api().libvlc_audio_get_track(player.get());
  libvlc_track_description_t* list = Api().libvlc_audio_get_track_description(player.get());
  int result = id, index = 0;
  for (libvlc_track_description_t* entry = list; entry; entry = entry->p_next, ++index) {
    if (entry->i_id == id) {
      result = index;
      break;
    }
  }
  if (list) Api().libvlc_track_description_list_release(list);
  return result == -1 ? 0 : result;
}

// index is a position in the engine's track list, where 0 is normally the "Disable" entry with id
// -1. A position outside the list leaves target at -1 as well, which switches the audio off.
void TVLCPlugin::SetAudioTrack(int index) {
  PlayerRef player(RetainPlayer());
  if (!player) return;
  int current = Api().libvlc_audio_get_track(player.get());
  int target = -1, position = 0;
  libvlc_track_description_t* list = Api().libvlc_audio_get_track_description(player.get());
  for (libvlc_track_description_t* entry = list; entry; entry = entry->p_next, ++position) {
    if (position == index) {
      target = entry->i_id;
      break;
    }
  }
  if (list) Api().libvlc_track_description_list_release(list);
  // Selecting the track that is already playing is skipped.
  if (current == target && current > 0) return;
  // Old engines took a list position, newer ones an id: small ids try the position first.
  if (current < 50) Api().libvlc_audio_set_track(player.get(), index);
  // Comes last, so the id found in the list decides the final selection whatever the call before
  // it did.
  Api().libvlc_audio_set_track(player.get(), target);
}

void TVLCPlugin::SetAudioChannels(int) {}

// ---- Picture -------------------------------------------------------------------------------

std::pair<int, int> TVLCPlugin::GetVideoSize() const {
  // The height is the engine's, but the width follows a stored "aspect-ratio" option: height 576
  // with "16:9" gives 16 * 576 / 9 = 1024. Without a player or a picture the result is {0, 0}.
  PlayerRef player(RetainPlayer());
  if (!player) return {0, 0};
  unsigned width = 0, height = 0;
  if (Api().libvlc_video_get_size(player.get(), 0, &width, &height) != 0) return {0, 0};
  int w = static_cast<int>(width), h = static_cast<int>(height);
  if (w > 0 && h > 0) {
    std::string aspect = GetOption("aspect-ratio");
    int a = 0, b = 0;
    char tail = 0;
    // The extra %c catches trailing text: "16:9x" converts three items instead of two, and the
    // ratio is ignored.
    if (std::sscanf(aspect.c_str(), "%d:%d%c", &a, &b, &tail) == 2 && a > 0 && b > 0)
      w = RoundEven(static_cast<double>(a) * h / b);
  }
  return {w, h};
}

// Stores the geometry for later players and applies it to the current one. "auto" is stored as
// given but reaches the engine as null, which removes the crop, as an empty text does. Takes
// mutex_ through SetOption, so call it without that lock.
void TVLCPlugin::SetCrop(const std::string& geometry) {
  SetOption("crop", geometry);
  std::string value = geometry == "auto" ? std::string() : geometry;
  PlayerRef player(RetainPlayer());
  if (player)
    Api().libvlc_video_set_crop_geometry(player.get(), value.empty() ? nullptr : value.c_str());
}

// Acts on the current player alone. Play and GetVideoSize read the stored "aspect-ratio" option,
// which this does not change.
void TVLCPlugin::SetAspectRatio(const std::string& ratio) {
  PlayerRef player(RetainPlayer());
  if (player)
    Api().libvlc_video_set_aspect_ratio(player.get(), ratio.empty() ? nullptr : ratio.c_str());
}

void TVLCPlugin::SetAdjust(double hue, double brightness, double contrast, double saturation,
                           double gamma) {
  PlayerRef player(RetainPlayer());
  if (!player) return;
  libvlc_media_player_t* p = player.get();
  // With all five values neutral the engine's adjust filter is switched off instead of being run
  // without effect. The values it held before are not reset.
  bool neutral =
      brightness == 1.0 && contrast == 1.0 && saturation == 1.0 && gamma == 1.0 && hue == 0.0;
  if (neutral) {
    Api().libvlc_video_set_adjust_int(p, libvlc_adjust_Enable, 0);
    return;
  }
  Api().libvlc_video_set_adjust_int(p, libvlc_adjust_Enable, 1);
  Api().libvlc_video_set_adjust_float(p, libvlc_adjust_Contrast, static_cast<float>(contrast));
  Api().libvlc_video_set_adjust_float(p, libvlc_adjust_Brightness, static_cast<float>(brightness));
  Api().libvlc_video_set_adjust_float(p, libvlc_adjust_Saturation, static_cast<float>(saturation));
  Api().libvlc_video_set_adjust_float(p, libvlc_adjust_Gamma, static_cast<float>(gamma));
  // Engine 3 keeps hue as a floating value; the integer setter refuses it there.
  Api().libvlc_video_set_adjust_float(p, libvlc_adjust_Hue, static_cast<float>(hue));
}

// Engine mode names are lower case, so the text is folded first. An empty mode is passed as null,
// which turns deinterlacing off.
void TVLCPlugin::SetDeinterlace(const std::string& mode) {
  PlayerRef player(RetainPlayer());
  if (!player) return;
  std::string lower = AsciiLowerCase(mode);
  Api().libvlc_video_set_deinterlace(player.get(), lower.empty() ? nullptr : lower.c_str());
}

// Asks the engine instead of the stored option. The returned string belongs to the caller and must
// go back through libvlc_free; null, meaning no crop, becomes an empty text.
std::string TVLCPlugin::AppliedCrop() const {
  PlayerRef player(RetainPlayer());
  if (!player) return {};
  char* value = Api().libvlc_video_get_crop_geometry(player.get());
  std::string text = value ? value : "";
  if (value) Api().libvlc_free(value);
  return text;
}

std::string TVLCPlugin::AppliedAspectRatio() const {
  PlayerRef player(RetainPlayer());
  if (!player) return {};
  char* value = Api().libvlc_video_get_aspect_ratio(player.get());
  std::string text = value ? value : "";
  if (value) Api().libvlc_free(value);
  return text;
}

// On the engine's scale, unlike Volume(): after SetVolume(100) the value sent to engine 3 is 123.
// -1 means no player.
int TVLCPlugin::AppliedVolume() const {
  PlayerRef player(RetainPlayer());
  return player ? Api().libvlc_audio_get_volume(player.get()) : -1;
}

// option is one of libvlc's adjust constants for a floating value, such as libvlc_adjust_Contrast.
double TVLCPlugin::AppliedAdjust(int option) const {
  PlayerRef player(RetainPlayer());
  return player ? Api().libvlc_video_get_adjust_float(player.get(), static_cast<unsigned>(option))
                : 0.0;
}

// The address as the caller gave it to Play, before blanks were escaped; CopyStateFrom can also
// set it.
std::string TVLCPlugin::LastMrl() const {
  std::lock_guard lock(mutex_);
  return lastMrl_;
}

std::uint32_t TVLCPlugin::Window() const {
  std::lock_guard lock(mutex_);
  return window_;
}

}  // namespace kvelo
