// The game flow's calls into the room, which is not built yet: its level
// chunk, the board's tiles, measure and off-board marks, the mascot among
// its set pieces, and plain lights. The play screen's stand-ins are
// minihud.cpp's.
#include "game/gamehooks.h"

#include "board/board.h"
#include "board/start.h"
#include "game/minihud.h"
#include "game/mode.h"
#include "render/dev.h"
#include "render/mesh.h"
#include "scenery/mascot.h"
#include "shell/log.h"
#include "world/area.h"
#include "world/lvl.h"
#include "world/obj.h"

namespace {

/*---- room: the room chunk, the board's tiles and measure, plain lights ----*/

struct BoardPlaceRec {
  float centreX = 0.0f, centreY = 0.0f, across = 0.0f, along = 0.0f;
};
BoardPlaceRec BoardPlace;

void StandInTileProcess() {
  for (;;) OBJ_Wait(10);
}

// The arcade room for arcade play, the puzzle room for everything else.
void StandInRoomSetUp() {
  const char* room = GameKind == 3 ? "ROOM01" : "ROOM02";
  LVL_Start(room);
  if (!LvlCurrent) LOG_Write("Room : %s not found", room);
  PlayState.transitionLevel = GameKind != 0 ? 1.0f : 0.0f;
}

// The mascot walks round the board in play; the selection pages show the board alone.
void StandInSpawnSetPieces() {
  if (GAME_IsSelectMode(GameMode) || GameKind == 0) return;
  MASCOT_Spawn(1);
}

// The board ends its own processes and the mascot's; the room its tiles.
void StandInEndLevelObjects() { OBJ_KillByProcess(StandInTileProcess); }

// A tile under every column of the board, the two slate tones alternating.
void StandInBuildBoard() {
  BOARD_MarkOffBoard();
  const int32_t even = MESH_Find("BFM_BOARD01_EVEN01"), odd = MESH_Find("BFM_BOARD01_ODD01");
  for (int32_t x = 0; x < BOARD_Map.width; x++)
    for (int32_t y = 0; y < BOARD_Map.height; y++) {
      const int32_t column = x + y * BOARD_Map.width;
      if (column < 0 || column >= BOARD_COLUMNS || !BOARD_Map.shape[column]) continue;
      Object* tile = OBJ_New(StandInTileProcess, &OBJ_DynamicList);
      if (!tile) return;
      tile->area = 1;
      tile->transform.position = Vector{(float)x, (float)y, 0.0f};
      TRANSFORM_Invalidate(tile->transform);
      OBJ_SetMesh(tile, ((x + y) & 1) ? odd : even, false);
      tile->renderType = OBJ_RENDER_MESH;
    }
}

// The middle and the extents of the board-shape columns.
void StandInMeasureBoard() {
  const BoardMap& map = BOARD_Map;
  float minX = (float)map.width, minY = (float)map.height, maxX = 0.0f, maxY = 0.0f;
  for (int32_t x = 0; x < map.width; x++)
    for (int32_t y = 0; y < map.height; y++) {
      const int32_t column = x + y * map.width;
      if (column < 0 || column >= BOARD_COLUMNS || !map.shape[column]) continue;
      if ((float)x < minX) minX = (float)x;
      if ((float)y < minY) minY = (float)y;
      if ((float)x > maxX) maxX = (float)x;
      if ((float)y > maxY) maxY = (float)y;
    }
  if (maxX < minX) minX = maxX = 0.0f;
  if (maxY < minY) minY = maxY = 0.0f;
  BoardPlace = BoardPlaceRec{minX + (maxX - minX) / 2.0f, minY + (maxY - minY) / 2.0f, maxX - minX, maxY - minY};
}

// The shown area's environment gives the ambient light; with no room
// loaded a cool dim ambient keeps the board readable.
void StandInSetLights() {
  const Area& area = Areas[1];
  const bool lit = area.ambient[0] + area.ambient[1] + area.ambient[2] > 0.0f;
  if (lit) DEV_SetAmbient(area.ambient[0], area.ambient[1], area.ambient[2]);
  else DEV_SetAmbient(0.35f, 0.37f, 0.45f);
  DEV_SetDirLight(Vector{0.35f, 0.55f, -0.75f}, 1.0f, 0.95f, 0.85f, 0.0f, 0.0f, 0.0f, 0);
}

void StandInBoardPlace(float* centreX, float* centreY, float* across, float* along) {
  *centreX = BoardPlace.centreX;
  *centreY = BoardPlace.centreY;
  *across = BoardPlace.across;
  *along = BoardPlace.along;
}

void StandInEngineLights() {}
bool StandInLoadPreset(const char*) { return false; }

void StandInNothing() {}

const GameHooks GAME_StandIns = {
    // room
    StandInRoomSetUp, StandInSpawnSetPieces, StandInEndLevelObjects, StandInBuildBoard, StandInMeasureBoard,
    StandInBoardPlace, StandInSetLights, StandInEngineLights, StandInLoadPreset,
    // play screen
    MINIHUD_PlayScreen, MINIHUD_ArcadeResult, MINIHUD_EditorDialog, MINIHUD_Paused, StandInNothing, StandInNothing,
};

}  // namespace

GameHooks GAME_Hooks = GAME_StandIns;

void GAME_ResetHooks() {
  GAME_Hooks = GAME_StandIns;
  BoardPlace = BoardPlaceRec{};
  MINIHUD_Reset();
}
