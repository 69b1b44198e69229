// kvelo-player: the program's executable. Every role (player, close, agent, background
// recorder, watchdog, engine download) starts here; the first argument selects it.
#include <cstdio>

int main(int, char**) {
  std::fprintf(stderr, "kvelo-player: the player role is not built yet\n");
  return 2;
}
