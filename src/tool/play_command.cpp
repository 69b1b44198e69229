// kvelo-tool play PLAYLIST [--channel N] [--seconds S] [--record FILE]: loads a channel list,
// switches to a channel with the real engine and no window, and prints what the engine
// reports: a headless check that the channels of a list actually play.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/settings_store.h"
#include "app/user_interface.h"
#include "playback/playback_settings.h"
#include "playback/player_core.h"
#include "playback/recording_names.h"
#include "playback/vlc_plugin.h"
#include "tool/console_user_interface.h"
#include "tool/playlist_tool_support.h"
#include "tool/tool_command.h"
#include "util/case_map.h"
#include "util/numbers.h"
#include "util/text.h"

namespace kvelo::tool {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Plays one channel without window or sound and reports what the engine does. After the list is
// loaded and the channel number checked, the engine and a PlayerCore are set up from the profile's
// playback settings, the core switches to the channel, and a loop polls the engine's event
// counters until the time is up or the stream ends or fails. Playback is then stopped and its
// threads waited for before the result is judged: by the first picture, or by the file size when
// recording.
constexpr const char kPlayUsage[] =
    "usage: kvelo-tool play [/pd FOLDER] PLAYLIST [--channel N] [--seconds S] [--record FILE]\n"
    "\n"
    "Loads the channel list PLAYLIST (a file or an address) as the player does, switches to\n"
    "channel N (default 1) with the real engine and the profile's playback settings, with\n"
    "dummy video and audio outputs (no window, no sound), and prints the engine's state\n"
    "changes with the milliseconds since the switch, one per line (\"  135 ms  playing\"),\n"
    "then \"First frame: N ms\" (the time from the switch to the first picture). It plays for\n"
    "S seconds (default 10) or until the stream ends or fails.\n"
    "\n"
    "  /pd FOLDER     uses that profile folder and its settings instead of a fresh scratch\n"
    "                 profile with the default settings.\n"
    "  --record FILE  also records the stream into FILE with the engine's duplicate chain\n"
    "                 (container PS for a .mpg file, else TS); the engine then reports no\n"
    "                 picture, so success means the file received data (\"Recorded: N bytes\").\n"
    "\n"
    "Exit status: 0 the channel showed a picture (or the recording received data); 1 it did\n"
    "not, or the list or the engine could not be loaded; 64 wrong arguments.";

int Usage(const std::string& message) {
  std::fprintf(stderr, "kvelo-tool play: %s\n\n%s\n", message.c_str(), kPlayUsage);
  return kExitUsage;
}

// A folder for the rewind file, removed when the command ends.
struct ScratchTemp {
  // Ends in a slash so that file names can be appended directly. It stays empty if the folder
  // could not be made, and the destructor then removes nothing.
  std::string path;
  ScratchTemp() {
    std::error_code error;
    fs::path temp = fs::temp_directory_path(error);
    if (error) temp = "/tmp";
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string
    // of its own.
    std::string pattern = (temp / "kvelo-play.XXXXXX").string();
    if (mkdtemp(pattern.data())) path = pattern + "/";
  }
  ~ScratchTemp() {
    std::error_code error;
    // The overload with an error code is used so that a failed removal does not throw out of the
    // destructor.
    if (!path.empty()) fs::remove_all(path, error);
  }
};

// A file that is missing or cannot be examined counts as 0 bytes, which makes a recording that was
// never created a failure.
std::uintmax_t FileSize(const std::string& path) {
  std::error_code error;
  auto size = fs::file_size(path, error);
  return error ? 0 : size;
}

int RunPlay(const std::vector<std::string>& args) {
  std::string profileFolder;
  std::vector<std::string> rest = TakeProfileSwitch(args, profileFolder);
  std::string playlist, record;
  int channel = 1;
  double seconds = 10;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const std::string& arg = rest[i];
    bool hasValue = i + 1 < rest.size();
    if (arg == "--channel" || arg == "--seconds" || arg == "--record") {
      if (!hasValue) return Usage(arg + " needs a value");
      const std::string& value = rest[++i];
      if (arg == "--channel") {
        // Signs are refused here, but "0" passes and is caught by the range check once the list's
        // size is known.
        if (!IsDigits(value) || value.empty()) return Usage("--channel takes a channel number");
        channel = ParseLeadingInt(value);
      } else if (arg == "--seconds") {
        char* end = nullptr;
        seconds = std::strtod(value.c_str(), &end);
        // Fractions are allowed, such as 2.5, but the whole text must be a number, so "10s" is
        // refused.
        if (!end || *end || seconds <= 0) return Usage("--seconds takes a positive number");
      } else {
        std::error_code error;
        // Made absolute so that the path handed to the engine no longer depends on the current
        // folder; if that fails, the text is used as typed.
        const fs::path absolute = fs::absolute(value, error);
        record = error ? value : absolute.string();
      }
    } else if (StartsWith(arg, "--")) {
      return Usage("unknown option " + arg);
    } else if (playlist.empty()) {
      playlist = arg;
    } else {
      return Usage("more than one channel list given");
    }
  }
  if (playlist.empty()) return Usage("missing channel list");

  LoadedPlaylist loaded;
  std::string error;
  if (!LoadPlaylistForTool(playlist, profileFolder, loaded, error)) {
    std::fprintf(stderr, "kvelo-tool play: %s\n", error.c_str());
    return kExitFailure;
  }
  ChannelList& list = *loaded.list;
  if (channel < 1 || channel > list.HighIndex) {
    std::fprintf(stderr, "kvelo-tool play: the list has no channel %d (it has 1 to %d)\n", channel,
                 list.HighIndex);
    return kExitFailure;
  }

  // Has to stay after LoadPlaylistForTool, the only step that is given the folder from /pd; the
  // store itself is created without one.
  SettingsStore store;
  PlaybackPanel panel;
  ReadPlaybackSettings(store, panel);
  // No window and no sound device: the dummy outputs, whatever the profile says.
  std::string headless = "vout=dummy,aout=dummy,quiet,no-disable-screensaver";
  // The dummy outputs are put after the profile's own arguments: "network-caching=500" becomes
  // "network-caching=500,vout=dummy,aout=dummy,quiet,no-disable-screensaver". Without profile
  // arguments the leading comma is avoided.
  panel.engineArguments =
      panel.engineArguments.empty() ? headless : panel.engineArguments + "," + headless;
  // Declared before the engines and the core, which use files in this folder. Locals are destroyed
  // in reverse order, so the folder is removed only after they are gone.
  ScratchTemp temp;
  std::string configPath = temp.path + "engine.ini";
  TVLCPlugin engine(0, panel.engineArguments, configPath);
  if (!engine.Usable()) {
    std::fprintf(stderr, "kvelo-tool play: %s\n", engine.CreateError().c_str());
    return kExitFailure;
  }
  // A second engine exists only in rewind mode and has its own configuration file; otherwise the
  // core receives a null pointer.
  std::unique_ptr<TVLCPlugin> delayEngine;
  if (panel.rewindMode)
    delayEngine = std::make_unique<TVLCPlugin>(0, panel.engineArguments, temp.path + "delay.ini");

  ConsoleUserInterface ui([](std::string_view text) {
    std::printf("Message: %.*s\n", static_cast<int>(text.size()), text.data());
  });
  PlayerEnvironment env;
  env.ui = &ui;
  env.scrambleKey = ReadScrambleKey(store);
  env.tempFolder = temp.path;
  // Created after the list, settings, engines and user interface it is given, so it is destroyed
  // before them.
  PlayerCore core(list, panel, engine, delayEngine.get(), env);

  const Channel& chosen = list[channel];
  std::printf("Channel %d: %s\n", channel, chosen.Name.c_str());
  std::printf("Address: %s\n", chosen.Mrl.c_str());
  // Makes these lines appear before the switch even when the output goes to a pipe, where it would
  // otherwise stay buffered.
  std::fflush(stdout);

  // Taken just before the switch; all printed times and the deadline count from here.
  Clock::time_point begin = Clock::now();
  if (!record.empty()) {
    // The comparison ignores case, so "show.MPG" gives "ps"; any other ending, or none, gives
    // "ts".
    std::string container = EndsWith(LowerCase(record), ".mpg") ? "ps" : "ts";
    // Both options must be set before the switch, because the switch is what starts the stream
    // they apply to.
    core.SetEngineOption("sout", DuplicateRecordingChain(container, record));
    core.SetEngineOption("no-sout-file-append", "1");
    core.SwitchToChannel(channel, Sender::kRecordButton);
  } else {
    core.SwitchToChannel(channel, Sender::kNone);
  }

  struct Watched {
    EngineEvent event;
    const char* text;
    // The event count at the last look; a different count means the event has happened since.
    std::uint64_t seen;
  } watched[] = {
      {EngineEvent::kOpening, "opening", 0},         {EngineEvent::kPlaying, "playing", 0},
      {EngineEvent::kVideoOutput, "first frame", 0}, {EngineEvent::kPaused, "paused", 0},
      {EngineEvent::kEndReached, "end reached", 0},  {EngineEvent::kError, "error", 0},
      {EngineEvent::kStopped, "stopped", 0}};
  for (Watched& w : watched) w.seen = engine.EventCount(w.event);
  // -1 means no picture yet, as 0 ms would be a valid time.
  long firstFrameMs = -1;
  bool printedAddress = false;
  bool finished = false;
  // The number of seconds may have a fraction, so it is converted to the clock's own whole ticks:
  // 2.5 becomes 2500 ms.
  auto deadline =
      begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < deadline && !finished) {
    // The play may start only after the switch call has returned, so the loop keeps asking until
    // there is an address to print.
    if (!printedAddress && core.PlaysStarted() > 0) {
      std::printf("Engine address: %s\n", core.LastPlayedMrl().c_str());
      printedAddress = true;
    }
    for (Watched& w : watched) {
      std::uint64_t count = engine.EventCount(w.event);
      // Several events of one kind between two looks, say a count going from 2 to 4, print a
      // single line. The time shown is that of the look, about 10 ms late at most in normal
      // running, and lines from one pass follow the table's order, not the order of the events.
      if (count == w.seen) continue;
      w.seen = count;
      long ms = static_cast<long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count());
      std::printf("%5ld ms  %s\n", ms, w.text);
      if (w.event == EngineEvent::kVideoOutput && firstFrameMs < 0) firstFrameMs = ms;
      // Only sets a flag, so the other events seen in this pass are still printed before the outer
      // loop ends.
      if (w.event == EngineEvent::kEndReached || w.event == EngineEvent::kError) finished = true;
    }
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Covers a play that started after the loop's last check.
  if (!printedAddress && core.PlaysStarted() > 0)
    std::printf("Engine address: %s\n", core.LastPlayedMrl().c_str());
  core.PlayerStop();
  // The file size is read only after this, when the play threads have ended.
  core.WaitForPlayThreads();

  bool ok;
  // With the recording chain the engine reports no picture, so the file's size takes the place of
  // the first frame as the sign of success.
  if (!record.empty()) {
    std::uintmax_t size = FileSize(record);
    std::printf("Recorded: %ju bytes to %s\n", size, record.c_str());
    ok = size > 0;
  } else {
    if (firstFrameMs >= 0)
      std::printf("First frame: %ld ms\n", firstFrameMs);
    else
      std::printf("First frame: none\n");
    ok = firstFrameMs >= 0;
  }
  return ok ? kExitOk : kExitFailure;
}

}  // namespace

KVELO_TOOL_COMMAND("play",
                   "play a channel of a list with the real engine, headless, and time the first "
                   "frame",
                   kPlayUsage, &RunPlay);

}  // namespace kvelo::tool
