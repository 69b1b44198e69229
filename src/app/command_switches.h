#pragma once
// The program's seventeen command-line switches and how each is tested. A first-argument
// switch counts only as the first argument, written exactly (case-sensitive); a presence
// switch counts anywhere, in any case, and its value is the argument after its last
// occurrence (see app/command_line.h). Constant data; SwitchGiven is thread-safe once the
// command line is stored.
#include <array>
#include <string_view>

namespace kvelo {

enum class SwitchTest { kFirstArgument, kPresence };

struct CommandSwitch {
  std::string_view text;
  SwitchTest test;
};

// Close role: close requests to the player and the agent.
inline constexpr CommandSwitch kSwitchClose{"/close", SwitchTest::kFirstArgument};
// With /close: start a new player afterwards.
inline constexpr CommandSwitch kSwitchRestart{"/restart", SwitchTest::kPresence};
// Player start: run the provider choice before the main window.
inline constexpr CommandSwitch kSwitchPreconf{"/preconf", SwitchTest::kPresence};
// Player start: no splash window.
inline constexpr CommandSwitch kSwitchNoSplash{"/nosplash", SwitchTest::kPresence};
// Engine download role; second argument the version, third the window to report to.
inline constexpr CommandSwitch kSwitchGetVlc{"/getvlc", SwitchTest::kFirstArgument};
// Player start: open the settings window once the main window is up.
inline constexpr CommandSwitch kSwitchCfg{"/cfg", SwitchTest::kPresence};
// Background recorder role; second argument the record description.
inline constexpr CommandSwitch kSwitchBgRec{"/bgrec", SwitchTest::kFirstArgument};
// Agent role.
inline constexpr CommandSwitch kSwitchAgent{"/agent", SwitchTest::kFirstArgument};
// Player start: to the tray once up; second instance: command 62.
inline constexpr CommandSwitch kSwitchTray{"/tray", SwitchTest::kPresence};
// Player started by the agent for a scheduled recording.
inline constexpr CommandSwitch kSwitchShClose{"/shclose", SwitchTest::kPresence};
// Channel N: player start selects it; second instance: command 68 + max(N, 1).
inline constexpr CommandSwitch kSwitchChannel{"/ch", SwitchTest::kPresence};
// Full screen (optional monitor number); second instance: command 0.
inline constexpr CommandSwitch kSwitchFullScreen{"/fs", SwitchTest::kPresence};
// Channel surfing once up; second instance: command 3.
inline constexpr CommandSwitch kSwitchCells{"/cells", SwitchTest::kPresence};
// Profile folder (early initialisation).
inline constexpr CommandSwitch kSwitchProfileDir{"/pd", SwitchTest::kPresence};
// Watchdog role; second argument the player's process id, third its main window, then the
// player's own arguments.
inline constexpr CommandSwitch kSwitchWatchdog{"/wdog", SwitchTest::kFirstArgument};
// Update finisher, before any role; second argument the new executable.
inline constexpr CommandSwitch kSwitchUpdate{"/pu", SwitchTest::kFirstArgument};
// Player start: report that installing an update failed.
inline constexpr CommandSwitch kSwitchUpdateFailed{"/pufail", SwitchTest::kPresence};

inline constexpr std::array<CommandSwitch, 17> kAllSwitches = {
    kSwitchClose,   kSwitchRestart,     kSwitchPreconf, kSwitchNoSplash,   kSwitchGetVlc,
    kSwitchCfg,     kSwitchBgRec,       kSwitchAgent,   kSwitchTray,       kSwitchShClose,
    kSwitchChannel, kSwitchFullScreen,  kSwitchCells,   kSwitchProfileDir, kSwitchWatchdog,
    kSwitchUpdate,  kSwitchUpdateFailed};

// Whether the stored command line gives the switch, by the switch's own test.
bool SwitchGiven(const CommandSwitch& commandSwitch);

}  // namespace kvelo
