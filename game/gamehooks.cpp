// The game flow's calls into the play screen until the HUD and the level
// editor exist: the stand-ins are minihud.cpp's.
#include "game/gamehooks.h"

#include "game/minihud.h"

namespace {

void StandInNothing() {}

const GameHooks GAME_StandIns = {
    MINIHUD_PlayScreen, MINIHUD_ArcadeResult, MINIHUD_EditorDialog, MINIHUD_Paused, StandInNothing,
};

}  // namespace

GameHooks GAME_Hooks = GAME_StandIns;

void GAME_ResetHooks() {
  GAME_Hooks = GAME_StandIns;
  MINIHUD_Reset();
}
