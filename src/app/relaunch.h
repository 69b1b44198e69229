#pragma once
// What the player does at the very end of its shutdown: restart itself, hand over to the
// agent, or close the agent.
#include <string>
#include <string_view>

namespace kvelo {

enum class RelaunchAction {
  kNone,        // nothing to start or close
  kRestart,     // start the executable with `arguments`
  kStartAgent,  // start the executable with "/agent"
  kCloseAgent,  // send a close request to the agent's window
};

struct RelaunchDecision {
  RelaunchAction action = RelaunchAction::kNone;
  std::string arguments;  // for kRestart and kStartAgent
};

// The rules, in this order of precedence: restartArgs not empty (a single blank counts) ->
// restart with restartArgs trimmed of blanks; otherwise at least one scheduler task or the
// start-with-the-system option on -> start the agent; otherwise the remote-control server
// option off -> close the agent; otherwise nothing. Pure; thread-safe.
RelaunchDecision DecideRelaunch(std::string_view restartArgs, bool schedulerHasTasks,
                                bool autostartOn, bool remoteControlOn);

// Carries the decision out (StartSelf, or a close request to the agent's window, which is
// skipped when there is none). Returns false when a start failed.
bool CarryOutRelaunch(const RelaunchDecision& decision);

}  // namespace kvelo
