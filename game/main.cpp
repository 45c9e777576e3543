// The executable's entry: everything else lives in zembrola_core.
#include "game/game.h"
#include "platform/window.h"

int main(int, char**) {
  // WinMain gives 1 after a run through the main loop and 0 when start-up
  // stopped; the process reports them the Unix way.
  const int result = WinMain(nullptr);
  WND_ShutdownSystem();
  return result == 1 ? 0 : 1;
}
