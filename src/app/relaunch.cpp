/*
 * Settles the player's last act at shutdown: DecideRelaunch turns its inputs into an action
 * without side effects, and CarryOutRelaunch then starts a process or messages the agent.
 */
#include "app/relaunch.h"

#include "app/process_roles.h"
#include "app/start_self.h"
#include "app/window_class.h"
#include "platform/ipc_endpoint.h"
#include "util/text.h"

namespace kvelo {

RelaunchDecision DecideRelaunch(std::string_view restartArgs, bool schedulerHasTasks,
                                bool autostartOn, bool remoteControlOn) {
  // Only blanks are trimmed: the arguments are handed on as they were written otherwise.
  if (!restartArgs.empty()) return {RelaunchAction::kRestart, TrimChars(restartArgs, " ")};
  if (schedulerHasTasks || autostartOn) return {RelaunchAction::kStartAgent, "/agent"};
  if (!remoteControlOn) return {RelaunchAction::kCloseAgent, ""};
  return {};
}

bool CarryOutRelaunch(const RelaunchDecision& decision) {
  switch (decision.action) {
    case RelaunchAction::kRestart:
    case RelaunchAction::kStartAgent:
      // StartSelf counts as failed unless it returns a positive number; this is the only path that
      // can yield false.
      return StartSelf(decision.arguments, ShowMode::kNormal) > 0;
    case RelaunchAction::kCloseAgent:
      if (auto endpoint = FindWindowEndpoint(kWindowAgent))
        SendEndpointMessage(*endpoint, {IpcMessageKind::kClose}, kCloseTimeoutMs);
      // Having no agent window counts as success, and so does a close request that goes
      // unanswered.
      return true;
    case RelaunchAction::kNone:
      return true;
  }
  return true;
}

}  // namespace kvelo
