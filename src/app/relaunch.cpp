#include "app/relaunch.h"

#include "app/process_roles.h"
#include "app/start_self.h"
#include "app/window_class.h"
#include "platform/ipc_endpoint.h"

namespace kvelo {

RelaunchDecision DecideRelaunch(std::string_view restartArgs, bool schedulerHasTasks,
                                bool autostartOn, bool remoteControlOn) {
  if (!restartArgs.empty()) {
    std::size_t first = restartArgs.find_first_not_of(' ');
    std::size_t last = restartArgs.find_last_not_of(' ');
    std::string trimmed = first == std::string_view::npos
                              ? std::string()
                              : std::string(restartArgs.substr(first, last - first + 1));
    return {RelaunchAction::kRestart, trimmed};
  }
  if (schedulerHasTasks || autostartOn) return {RelaunchAction::kStartAgent, "/agent"};
  if (!remoteControlOn) return {RelaunchAction::kCloseAgent, ""};
  return {};
}

bool CarryOutRelaunch(const RelaunchDecision& decision) {
  switch (decision.action) {
    case RelaunchAction::kRestart:
    case RelaunchAction::kStartAgent:
      return StartSelf(decision.arguments, ShowMode::kNormal) > 0;
    case RelaunchAction::kCloseAgent:
      if (auto endpoint = FindWindowEndpoint(kWindowAgent))
        SendEndpointMessage(*endpoint, {IpcMessageKind::kClose}, kCloseTimeoutMs);
      return true;
    case RelaunchAction::kNone:
      return true;
  }
  return true;
}

}  // namespace kvelo
