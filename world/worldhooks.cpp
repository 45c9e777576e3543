// The world modules' calls into modules not built yet. Each stand-in below
// names the module whose function replaces it.
#include "world/worldhooks.h"

#include <cstring>

#include "board/board.h"
#include "render/mesh.h"
#include "shell/maths.h"
#include "world/cam.h"
#include "world/chunk.h"
#include "world/leech.h"
#include "world/lvl.h"
#include "world/walk.h"

namespace {

/*---- other stand-ins ----*/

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

// Room: in play the room's nodes stand 1.8 times larger and 40 lower; the
// title's exception comes with the game modes.
void StandInScaleNode(Object* obj) {
  Transform& t = obj->transform;
  VEC_Scale(t.position, 1.8f);
  VEC_Scale(t.scale, 1.8f);
  t.position.z -= 40.0f;
  TRANSFORM_Invalidate(t);
}

// Game flow: no game mode yet; the cameras leave the view as it is.
int32_t StandInGameMode() { return 0; }
// HUD: never paused.
bool StandInPaused() { return false; }
// Room: until the room measures the board, it stands at the room's origin
// with the extents of the board's size.
void StandInBoardPlace(float* centreX, float* centreY, float* across, float* along) {
  *centreX = *centreY = 0.0f;
  *across = BOARD_Size.width > 1 ? (float)(BOARD_Size.width - 1) : 0.0f;
  *along = BOARD_Size.height > 1 ? (float)(BOARD_Size.height - 1) : 0.0f;
}
// Danger: a calm room.
void StandInBoardSway(Vector* side, Vector* forward, float* level) {
  *side = Vector{0.0f, 1.0f, 0.0f};
  *forward = Vector{0.0f, 0.0f, 1.0f};
  *level = 1.0f;
}
// Blocks: nothing selected.
int32_t StandInSelectedBlock() { return 0; }
// Front end: no board previewed.
void StandInSelectView(float* swing, float* centreX, float* centreY, float* across, float* along, float* highest) {
  *swing = *centreX = *centreY = *across = *along = *highest = 0.0f;
}

// A process of a module to come: the object stays and waits.
void StandInProcess() {
  for (;;) OBJ_Wait(1);
}

const WorldHooks WORLD_StandIns = {
    StandInClearLevel,   StandInScaleNode,
    StandInGameMode,     StandInPaused,          StandInBoardPlace,     StandInBoardSway,
    StandInSelectedBlock, StandInSelectView,
    StandInProcess,      StandInProcess,         StandInProcess,        StandInProcess,
};

}  // namespace

WorldHooks WORLD_Hooks = WORLD_StandIns;

void WORLD_ResetHooks() { WORLD_Hooks = WORLD_StandIns; }
