// What the world's calls into the game flow answer before the game registers
// its own: a world with no game around it.
#include "world/worldhooks.h"

#include <cstring>

#include "render/mesh.h"
#include "shell/maths.h"
#include "world/cam.h"
#include "world/chunk.h"
#include "world/leech.h"
#include "world/lvl.h"
#include "world/walk.h"

namespace {

// Game flow: the world's own steps of the level clear, in their order.
void StandInClearLevel() {
  LVL_Reset();
  OBJ_ResetItemLinksAtEnd();
  OBJ_DestroyAll();
  LEECH_Clear();
  MESH_FreeCopies();
  WALK_Clear();
  CAM_Clear();
}

// Game flow: no game mode yet; the cameras leave the view as it is.
int32_t StandInGameMode() { return 0; }
// Front end: no board previewed.
void StandInSelectView(float* swing, float* centreX, float* centreY, float* across, float* along, float* highest) {
  *swing = *centreX = *centreY = *across = *along = *highest = 0.0f;
}

// No front end: the object stays and waits.
void StandInProcess() {
  for (;;) OBJ_Wait(1);
}

const WorldHooks WORLD_StandIns = {
    StandInClearLevel,
    StandInGameMode,
    StandInSelectView,
    StandInProcess,
};

}  // namespace

WorldHooks WORLD_Hooks = WORLD_StandIns;

void WORLD_ResetHooks() { WORLD_Hooks = WORLD_StandIns; }
