// The game flow's call into the level editor until the editor exists.
#include "game/gamehooks.h"

namespace {

// The editor: no intro page until it exists.
void StandInNothing() {}

const GameHooks GAME_StandIns = {StandInNothing};

}  // namespace

GameHooks GAME_Hooks = GAME_StandIns;

void GAME_ResetHooks() { GAME_Hooks = GAME_StandIns; }
