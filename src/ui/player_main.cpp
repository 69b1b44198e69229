// kvelo-player: the program's executable. Every role (player, close, agent, background
// recorder, watchdog, engine download, update finisher) starts here; the first argument
// selects it (app/process_roles.h). This file hands the dispatcher the role bodies that live
// outside the core; a null entry is a role that is not built yet.
#include <utility>

#include "app/process_roles.h"
#include "ui/player_role.h"

namespace {

// The player role. Its first step is the single-instance check: a second start hands its
// switches to the running player and ends. The windows, the message loop and the shutdown
// come after it (the mutex is held until the shutdown closes it).
int RunPlayer() {
  std::optional<kvelo::InstanceMutex> mutex = kvelo::TakePlayerInstanceOrHandOver();
  if (!mutex) return 0;
  return kvelo::RunPlayerRole(std::move(*mutex));
}

}  // namespace

int main(int argc, char** argv) {
  kvelo::RoleHandlers handlers;
  handlers.player = &RunPlayer;
  return kvelo::RunProgram(argc, argv, handlers);
}
