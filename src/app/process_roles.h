#pragma once
// The process start shared by every role, and the roles that live entirely here: the close
// role, the single-instance hand-over of a second player, and the watchdog.
//
// One executable plays every role; the first argument picks it (first-argument test):
// "/close" close role, "/getvlc" engine download, "/agent" agent, "/bgrec" background
// recorder, "/wdog" watchdog, anything else the player. "/pu" as the first argument runs the
// update finisher before anything else. Roles built elsewhere are handed in through
// RoleHandlers, so that the executable (src/ui/player_main.cpp) plugs in the Qt player, the
// agent and the recorder while the core stays free of Qt.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/instance_mutex.h"

namespace kvelo {

// The bodies of the roles that are not part of the core, and two hooks of the early
// initialisation. A null entry means "not built yet": the role then says so on standard
// error and the process ends with status 2 (kRoleNotBuiltStatus). Each role function runs
// on the main thread, returns the process's exit status, and may assume that the command
// line, the profile and the working directory (the executable's folder) are settled.
struct RoleHandlers {
  // The player: builds the user interface (its first step is TakePlayerInstanceOrHandOver)
  // and runs the message loop until the program ends.
  int (*player)() = nullptr;
  // The agent ("/agent"): runs its message loop until it ends.
  int (*agent)() = nullptr;
  // The background recorder ("/bgrec DESCRIPTION").
  int (*backgroundRecorder)(const std::string& description) = nullptr;
  // The engine download ("/getvlc VERSION WINDOW"); version "1.1.11" when empty, the
  // window 0 when absent or no number.
  int (*engineDownload)(const std::string& version, std::int64_t reportWindow) = nullptr;
  // The update finisher ("/pu NEWEXE"); runs before the profile is settled and never
  // returns to the normal start.
  int (*updateFinisher)(const std::string& newExecutable) = nullptr;
  // Further HTTP client defaults, set at the end of the early initialisation right after
  // the core's own (InitHttpDefaults: the agent string and the relaxed host list).
  void (*initHttpDefaults)() = nullptr;
  // Shows a fatal error of the early initialisation before the process ends (a message
  // box where there is a display). Null: the text goes to standard error.
  void (*showFatalError)(std::string_view caption, std::string_view text) = nullptr;
};

inline constexpr int kRoleNotBuiltStatus = 2;
// Exit status when the early initialisation fails (the profile folder cannot be created).
inline constexpr int kEarlyInitFailedStatus = 1;

// The role the stored command line selects.
enum class ProcessRole {
  kPlayer,
  kClose,
  kEngineDownload,
  kAgent,
  kBackgroundRecorder,
  kWatchdog,
  kUpdateFinisher,
};
ProcessRole RoleFromCommandLine();

// The whole process start, in this order: the command line is stored; "/pu" as the first
// argument runs the update finisher and ends; the profile is settled (early
// initialisation, a failure is shown and ends the process with kEarlyInitFailedStatus) and
// the HTTP defaults are set (InitHttpDefaults, then the initHttpDefaults hook); the working
// directory becomes the executable's folder; the role of the first argument runs. Returns
// the exit status. Call once, from main().
int RunProgram(int argc, char** argv, const RoleHandlers& handlers);

// Says on standard error that the role is not built yet; returns kRoleNotBuiltStatus.
int ReportRoleNotBuilt(std::string_view role);

// Close role: a close request to the player's main window, then one to the agent's window
// (a missing window is skipped silently), each waited for at most kCloseTimeoutMs; then,
// with "/restart", the executable is started without arguments. A close counts as confirmed
// when the window answers it, or when it gives no answer but is gone within
// kCloseVanishWaitMs (a window that closes at once may end before it replies). Returns 0
// when every window found confirmed its close, kCloseNotConfirmedStatus otherwise (a window
// answered "busy", did not answer in time, or refused).
inline constexpr int kCloseTimeoutMs = 30000;
inline constexpr int kCloseVanishWaitMs = 2000;
inline constexpr int kCloseNotConfirmedStatus = 1;
int RunCloseRole();

// The first step of the player's start-up. Takes the player's single-instance mutex and
// returns it (keep it until the shutdown closes it). When another player holds it, the
// start is handed over to that player instead (HandOverToRunningPlayer) and no value is
// returned: the caller then ends at once with status 0.
std::optional<InstanceMutex> TakePlayerInstanceOrHandOver();

// The single-instance hand-over: finds the running player's main window (none: nothing is
// sent) and sends it "restore", then, in this order, menu command 68 + max(N, 1) for
// "/ch N" (N as ChannelSwitchNumber gives it), 0 for "/fs", 3 for "/cells", 62 for "/tray".
// Each message is waited for at most kHandOverTimeoutMs. Returns the number of messages
// the running player answered.
inline constexpr int kHandOverTimeoutMs = 10000;
int HandOverToRunningPlayer();

// Watchdog ("/wdog PID HANDLE ARGS…"). The handle identifies the player's main window: the
// process id of the process serving the main endpoint, or 0 for whichever process serves
// it. Loop: ping the main window with a time-out of kWatchdogPingTimeoutMs; an answer (from
// the right process) resets the failure count and sleeps kWatchdogSleepMs, anything else
// counts a failure without sleeping (also a "busy" answer: the endpoint is alive but the
// user-interface thread did not answer in time, which is what the watchdog watches); at
// kWatchdogFailures failures in a row the player process is terminated, "watchdog fired!" is logged
// and the executable is started again with ARGS. Returns 0.
inline constexpr int kWatchdogPingTimeoutMs = 1000;
inline constexpr int kWatchdogSleepMs = 2000;
inline constexpr int kWatchdogFailures = 4;
int RunWatchdogRole();

// The argument text of the watchdog: "/wdog", the player's process id, the handle, then
// each of the player's arguments after a blank (quoted by QuoteArgument, so every argument
// comes back unchanged on the restart).
std::string WatchdogArguments(pid_t playerPid, std::int64_t mainWindowHandle,
                              const std::vector<std::string>& playerArguments);

// Player side: starts the watchdog for this process with the stored command line; the
// handle is this process's id (it serves the main endpoint). Returns the watchdog's process
// id (terminate it at the start of the shutdown), or -1 when it could not be started.
pid_t StartWatchdog(std::int64_t mainWindowHandle);

// A switch value as a number: an optional sign and decimal digits and nothing else; any
// other text (also an empty one, or one out of range) counts as 0.
std::int64_t SwitchNumber(std::string_view value);

// A switch value as a number within low ... high (low <= high): a text that is no number
// counts as 0 and is then clamped too; a number out of the range, however many digits it
// has, becomes the nearer end. So a value can never wrap around into another number where
// it is used (a channel number turned into a menu command, a process id).
std::int64_t ClampedSwitchNumber(std::string_view value, std::int64_t low, std::int64_t high);

// The value of "/ch" as the second instance forwards it: ClampedSwitchNumber within
// 0 ... kChannelSwitchLimit, a limit beyond every list's last channel, so that a huge number
// still means "beyond the last channel" (which changes nothing in the running player).
inline constexpr std::int64_t kChannelSwitchLimit = 2048;
std::int64_t ChannelSwitchNumber(std::string_view value);

}  // namespace kvelo
