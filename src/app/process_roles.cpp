#include "app/process_roles.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/app_log.h"
#include "app/command_line.h"
#include "app/command_switches.h"
#include "app/http_defaults.h"
#include "app/player_usage.h"
#include "app/profile.h"
#include "app/settings_store.h"
#include "app/start_self.h"
#include "app/window_class.h"
#include "platform/ipc_endpoint.h"
#include "platform/process_launcher.h"

namespace kvelo {
namespace {

constexpr const char* kDefaultEngineVersion = "1.1.11";
constexpr const char* kWatchdogFiredLog = "watchdog fired!";
// Menu commands a second instance forwards.
constexpr int kChannelCommandBase = 68;
constexpr int kFullScreenCommand = 0;
constexpr int kSurfingCommand = 3;
constexpr int kTrayCommand = 62;
// The largest process id the system can give (PID_MAX_LIMIT).
constexpr std::int64_t kMaxProcessId = 4194304;

bool Send(const std::filesystem::path& endpoint, IpcMessageKind kind, std::int64_t param,
          int timeoutMs) {
  std::optional<IpcReply> reply = SendEndpointMessage(endpoint, {kind, param}, timeoutMs);
  return reply && reply->Answered();
}

void ShowFatal(const RoleHandlers& handlers, std::string_view text) {
  if (handlers.showFatalError) {
    handlers.showFatalError(kDefaultAppTitle, text);
  } else {
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(kDefaultAppTitle.size()),
                 kDefaultAppTitle.data(), static_cast<int>(text.size()), text.data());
  }
}

}  // namespace

std::int64_t SwitchNumber(std::string_view value) {
  std::string_view digits = value;
  bool plus = !digits.empty() && digits.front() == '+';
  if (plus) digits.remove_prefix(1);
  if (digits.empty() || (plus && digits.front() == '-')) return 0;
  std::int64_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return 0;
  return number;
}

std::int64_t ClampedSwitchNumber(std::string_view value, std::int64_t low, std::int64_t high) {
  std::string_view digits = value;
  bool negative = !digits.empty() && digits.front() == '-';
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  bool number = !digits.empty();
  for (char c : digits) number = number && c >= '0' && c <= '9';
  if (!number) return std::clamp<std::int64_t>(0, low, high);
  std::int64_t magnitude = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  (void)end;
  if (error == std::errc::result_out_of_range) return negative ? low : high;
  return std::clamp(negative ? -magnitude : magnitude, low, high);
}

std::int64_t ChannelSwitchNumber(std::string_view value) {
  return ClampedSwitchNumber(value, 0, kChannelSwitchLimit);
}

int ReportRoleNotBuilt(std::string_view role) {
  std::fprintf(stderr, "kvelo-player: the %.*s role is not built yet\n",
               static_cast<int>(role.size()), role.data());
  return kRoleNotBuiltStatus;
}

ProcessRole RoleFromCommandLine() {
  if (SwitchGiven(kSwitchUpdate)) return ProcessRole::kUpdateFinisher;
  if (SwitchGiven(kSwitchClose)) return ProcessRole::kClose;
  if (SwitchGiven(kSwitchGetVlc)) return ProcessRole::kEngineDownload;
  if (SwitchGiven(kSwitchAgent)) return ProcessRole::kAgent;
  if (SwitchGiven(kSwitchBgRec)) return ProcessRole::kBackgroundRecorder;
  if (SwitchGiven(kSwitchWatchdog)) return ProcessRole::kWatchdog;
  return ProcessRole::kPlayer;
}

int RunProgram(int argc, char** argv, const RoleHandlers& handlers) {
  SetCommandLine(argc, argv);

  // "--help" and "--version" only print; no profile is touched and no role runs.
  if (std::string info; PlayerInfoRequested(CommandLineArg(1), &info)) {
    std::fwrite(info.data(), 1, info.size(), stdout);
    return 0;
  }
  // A file named relative to the start folder must still be found once the working
  // directory has changed (below).
  std::error_code startError;
  const std::filesystem::path start = std::filesystem::current_path(startError);
  if (!startError) SetCommandLine(WithAbsoluteFirstFile(CommandLineArgs(), start.string()));

  // Early initialisation, in the working directory the process was started in. The
  // update finisher comes before everything else and never returns to the normal start.
  if (RoleFromCommandLine() == ProcessRole::kUpdateFinisher) {
    if (!handlers.updateFinisher) return ReportRoleNotBuilt("update finisher");
    return handlers.updateFinisher(CommandLineArg(2));
  }
  std::filesystem::path executable = SelfExecutablePath();
  if (executable.empty() && argc > 0) {
    std::error_code error;
    executable = std::filesystem::absolute(argv[0], error);
    if (error) executable = argv[0];
  }
  ProfileInitResult profile = InitProfile(executable.string(), CommandLineArgs());
  if (!profile.ok()) {
    ShowFatal(handlers, profile.message);
    return kEarlyInitFailedStatus;
  }
  InitHttpDefaults(SettingsStore());
  if (handlers.initHttpDefaults) handlers.initHttpDefaults();

  // From here on relative paths are taken from the executable's folder.
  // A failure is not fatal: every file of the profile is addressed by its full path.
  if (!Profile().programFolder.empty()) (void)!::chdir(Profile().programFolder.c_str());

  // The first argument chooses the role; without one this process is the player.
  switch (RoleFromCommandLine()) {
    case ProcessRole::kClose:
      return RunCloseRole();
    case ProcessRole::kEngineDownload: {
      if (!handlers.engineDownload) return ReportRoleNotBuilt("engine download");
      std::string version = CommandLineArg(2);
      if (version.empty()) version = kDefaultEngineVersion;
      return handlers.engineDownload(version, SwitchNumber(CommandLineArg(3)));
    }
    case ProcessRole::kAgent:
      if (!handlers.agent) return ReportRoleNotBuilt("agent");
      return handlers.agent();
    case ProcessRole::kBackgroundRecorder:
      if (!handlers.backgroundRecorder) return ReportRoleNotBuilt("background recorder");
      return handlers.backgroundRecorder(CommandLineArg(2));
    case ProcessRole::kWatchdog:
      return RunWatchdogRole();
    case ProcessRole::kUpdateFinisher:  // handled above
    case ProcessRole::kPlayer:
      break;
  }
  if (!handlers.player) return ReportRoleNotBuilt("player");
  return handlers.player();
}

// True when the window at the endpoint confirmed the close request: it answered it, or gave
// no answer and is gone soon after (a window that closes at once may end before replying).
bool CloseConfirmed(const std::filesystem::path& endpoint) {
  std::optional<IpcReply> reply =
      SendEndpointMessage(endpoint, {IpcMessageKind::kClose}, kCloseTimeoutMs);
  if (reply) return reply->Answered();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseVanishWaitMs);
  for (;;) {
    if (!EndpointLive(endpoint)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int RunCloseRole() {
  bool confirmed = true;
  for (int kind : {kWindowMain, kWindowAgent}) {
    if (std::optional<std::filesystem::path> endpoint = FindWindowEndpoint(kind)) {
      if (!CloseConfirmed(*endpoint)) {
        std::fprintf(stderr, "kvelo-player: the %s did not confirm the close request\n",
                     kind == kWindowMain ? "player" : "agent");
        confirmed = false;
      }
    }
  }
  if (SwitchGiven(kSwitchRestart)) StartSelf("", ShowMode::kNormal);
  return confirmed ? 0 : kCloseNotConfirmedStatus;
}

std::optional<InstanceMutex> TakePlayerInstanceOrHandOver() {
  InstanceMutex mutex = TakeInstanceMutex(kWindowMain);
  if (mutex.alreadyRunning) {
    HandOverToRunningPlayer();
    return std::nullopt;
  }
  return mutex;
}

int HandOverToRunningPlayer() {
  std::optional<std::filesystem::path> endpoint = FindWindowEndpoint(kWindowMain);
  if (!endpoint) return 0;
  int answered = 0;
  auto send = [&](IpcMessageKind kind, std::int64_t param) {
    if (Send(*endpoint, kind, param, kHandOverTimeoutMs)) ++answered;
  };
  send(IpcMessageKind::kRestore, 0);
  if (SwitchGiven(kSwitchChannel)) {
    std::int64_t channel = ChannelSwitchNumber(CommandLineSwitchValue(kSwitchChannel.text));
    send(IpcMessageKind::kCommand, kChannelCommandBase + std::max<std::int64_t>(channel, 1));
  }
  if (SwitchGiven(kSwitchFullScreen)) send(IpcMessageKind::kCommand, kFullScreenCommand);
  if (SwitchGiven(kSwitchCells)) send(IpcMessageKind::kCommand, kSurfingCommand);
  if (SwitchGiven(kSwitchTray)) send(IpcMessageKind::kCommand, kTrayCommand);
  return answered;
}

int RunWatchdogRole() {
  // The player's id; 0 or a negative id would signal a whole process group, so such an id
  // is never terminated.
  // An id beyond the range of process ids names no process (cut to pid_t it could name one).
  std::int64_t playerPid = ClampedSwitchNumber(CommandLineArg(2), 0, kMaxProcessId + 1);
  if (playerPid > kMaxProcessId) playerPid = 0;
  std::int64_t handle = SwitchNumber(CommandLineArg(3));
  std::filesystem::path endpoint = EndpointPath(EndpointName(kWindowMain));

  int failures = 0;
  while (failures < kWatchdogFailures) {
    std::optional<IpcReply> reply;
    if (!endpoint.empty())
      reply = SendEndpointMessage(endpoint, {IpcMessageKind::kPing}, kWatchdogPingTimeoutMs);
    // An answer counts only from the window being watched: a new player that took over the
    // endpoint is not the one whose process is to be ended.
    bool alive = reply && reply->Answered() && reply->result == 1 &&
                 (handle == 0 || reply->serverPid == handle);
    if (alive) {
      failures = 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(kWatchdogSleepMs));
    } else {
      ++failures;
    }
  }

  std::string arguments;
  const std::vector<std::string>& all = CommandLineArgs();
  for (std::size_t i = 3; i < all.size(); ++i) arguments += " " + QuoteArgument(all[i]);
  if (playerPid > 0) TerminateProcess(static_cast<pid_t>(playerPid));
  AppLog::Write(kWatchdogFiredLog);
  StartSelf(arguments, ShowMode::kNormal);
  return 0;
}

std::string WatchdogArguments(pid_t playerPid, std::int64_t mainWindowHandle,
                              const std::vector<std::string>& playerArguments) {
  std::string text = std::string(kSwitchWatchdog.text) + " " + std::to_string(playerPid) + " " +
                     std::to_string(mainWindowHandle);
  for (const std::string& argument : playerArguments) text += " " + QuoteArgument(argument);
  return text;
}

pid_t StartWatchdog(std::int64_t mainWindowHandle) {
  return StartSelf(WatchdogArguments(::getpid(), mainWindowHandle, CommandLineArgs()),
                   ShowMode::kNormal);
}

}  // namespace kvelo
