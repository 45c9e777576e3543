// Player profiles: no profile exists yet, so there is never a player to save.
#include "game/player.h"

void PLAYER_Save(PlayerRecord*) {}
