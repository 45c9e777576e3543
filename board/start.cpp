// Level start: what a level begins with, and the clear that ends a board.
#include "board/start.h"

#include "board/arcade.h"
#include "board/block.h"
#include "board/blockfx.h"
#include "board/board.h"
#include "board/level.h"
#include "board/move.h"
#include "board/score.h"
#include "board/services.h"
#include "board/special.h"
#include "effects/pfx.h"
#include "scenery/bg.h"
#include "scenery/mascot.h"
#include "scenery/room.h"
#include "shell/app.h"
#include "shell/log.h"
#include "world/obj.h"

static void START_Nothing() {}
static void START_Room(int32_t room) { RoomState.room = room; }
static int32_t START_TwoLayers() { return 2; }

static BoardStartHooks START_StandIns() {
  BoardStartHooks h{};
  h.readPackLevel = START_Nothing;
  h.readArcadeLevel = START_Nothing;
  h.setRoomNumber = START_Room;
  h.setUpRoom = ROOM_Setup;
  h.endLevelObjects = ROOM_EndLevelObjects;
  h.resetWorld = START_Nothing;
  h.spawnSetPieces = ROOM_SpawnSetPieces;
  h.buildBoard = ROOM_BuildBoard;
  h.startLayers = START_TwoLayers;
  return h;
}

BoardStartHooks BOARD_StartHooks = START_StandIns();

void BOARD_ResetStartHooks() { BOARD_StartHooks = START_StandIns(); }

// Lets an entry be none; hooks with an argument or a result are tested where they are called
// instead.
static void START_Call(void (*hook)()) {
  if (hook) hook();
}

// Leaves timeLimit, transitionLevel and stackHeight alone. It must run before the level is read,
// because START_ReadLevel sets timeLeft again.
void BOARD_ResetPlayState() {
  PlayStateRec& s = PlayState;
  s.movesMade = 0;
  s.timeLeft = 0.0f;
  LevelEndState = 0;
  s.danger = 0;
  s.gameOver = 0;
  s.dangerMeter = 0.0f;
  s.chainCount = 0;
  s.chainTimer = 0.0f;
  s.waveWarningTimer = 0.0f;
  s.waveTimer = 0.0f;
  s.waveDropsLeft = 0;
  s.gemsInARow = 0;
  s.bombCountdown = -1;
  s.slideFlag = 0;
  s.recolourCooldown = 0.1f;
  s.landingSoundCooldown = 0.5f;
  s.fireworksSoundTimer = 0.0f;
}

void BOARD_Clear() {
  TELE_ClearQueue();
  SCORE_ClearPopups();
  FrameTimer.timeScale = 1.0f;
  PlayState.movesMade = 0;
  static const char* const effects[] = {"PFX_SPRAY_RED", "PFX_SPRAY_GREEN", "PFX_SPRAY_BLUE",
                                        "PFX_SPRAY_PURPLE", "PFX_SPRAY_YELLOW", "PFX_TELE"};
  for (const char* name : effects) PFX_StopEffect(PFX_Find(name), false);
  OBJ_KillByProcess(BLOCK_Process);
  BOARD_ClearBlockPointers();
  // The dying blocks are freed a few passes from now: nothing may still
  // name one then, and no queued move may register one again.
  BOARD_ResetMoves();
  BLOCK_ClearSelection();
}

void BOARD_BuildFromLevel() {
  BOARD_Clear();
  for (int32_t z = 0; z < BOARD_Size.layers; z++)
    for (int32_t y = 0; y < BOARD_Size.height; y++)
      for (int32_t x = 0; x < BOARD_Size.width; x++) {
        const int32_t cell = BOARD_CellIndex(x, y, z);
        // -1 means the position has no cell and must not be used as an index; 0 in the level grid
        // is an empty cell.
        if (cell == -1 || LevelGrid[cell] == 0) continue;
        BOARD_Services.spawnBlock(Vector{(float)x, (float)y, (float)z}, LevelGrid[cell], true, false);
      }
}

void BOARD_MarkOffBoard() {
  const BoardMap& map = BOARD_Map;
  for (int32_t x = 0; x < BOARD_Size.width; x++)
    for (int32_t y = 0; y < BOARD_Size.height; y++) {
      const int32_t column = x + y * map.width;
      // A column number outside the shape table counts as outside the shape. With a map 8 wide, x
      // 3 and y 2 give column 19.
      if (column >= 0 && column < BOARD_COLUMNS && map.shape[column]) continue;
      for (int32_t z = 0; z < BOARD_Size.layers; z++) {
        const int32_t cell = BOARD_CellIndex(x, y, z);
        if (cell != -1) BOARD_Grid[cell].offBoard = 1;
      }
    }
}

// The level of the selected kind of game, as the selector says.
static void START_ReadLevel(int32_t selector) {
  BoardStartHooks& h = BOARD_StartHooks;
  switch (GameKind) {
    case 0:
      if (selector == -1) return;
      BG_Reset();
      PlayState.timeLeft = 30.0f;
      if (h.setRoomNumber) h.setRoomNumber(1);
      PlayState.moveLimit = 0;
      PlayState.timeLimit = 30;
      PlayState.bestTime = 20;
      BOARD_Clear();
      LEVEL_ClearGrid();
      LEVEL_New();
      return;
    case 2:
      START_Call(h.readPackLevel);
      return;
    case 3:
      if (selector == -1) return;
      PlayState.timeLeft = (float)PlayState.timeLimit;
      BOARD_Clear();
      LEVEL_ClearGrid();
      // With -2 the grid stays empty after the clear, so the starting blocks come from the arcade
      // fill alone.
      if (selector != -2) START_Call(h.readArcadeLevel);
      return;
    default:
      return;
  }
}

void BOARD_StartLevel(int32_t selector, bool restart) {
  BoardStartHooks& h = BOARD_StartHooks;
  BOARD_ResetPlayState();
  // Ending a test play returns to the editor with the level it captured.
  if (GameKind == 1) GameKind = 0;
  // The editor never fades: a test play that ended by a restart or a
  // failure left the end transition at 1, where the rules would wait.
  if (GameKind == 0) PlayState.transitionLevel = 0.0f;
  START_ReadLevel(selector);
  if (!restart) {
    START_Call(h.setUpRoom);
  } else {
    START_Call(h.endLevelObjects);
    OBJ_KillByProcess(MASCOT_MoodProcess);
    MASCOT_KillProcesses();
    OBJ_KillByProcess(GEM_Process);
    OBJ_KillByProcess(BLOCK_Process);
    OBJ_KillByProcess(OBJ_IdleProcess);
    PFX_FreeAll();
  }
  START_Call(h.resetWorld);
  START_Call(h.spawnSetPieces);
  BOARD_Init();
  BOARD_ResetDrop();
  BOARD_Size.width = BOARD_Map.width;
  BOARD_Size.height = BOARD_Map.height;
  BOARD_Size.layers = BOARD_Map.layers;
  // Multiplied in 64 bits so that a huge map cannot wrap to a small count: 100000 by 100000 by 1
  // is past the 32-bit range.
  const int64_t cells = (int64_t)BOARD_Size.width * BOARD_Size.height * BOARD_Size.layers;
  if (cells >= BOARD_CELLS || BOARD_Size.width <= 0 || BOARD_Size.height <= 0 || BOARD_Size.layers <= 0) {
    // The grid cannot hold it: the level is not built.
    LOG_Fatal("The Board is too big");
    // LOG_Fatal may return, so the board is left with no cells and the previous blocks are ended
    // here, as BOARD_BuildFromLevel will not run.
    BOARD_Size.cells = 0;
    BOARD_Clear();
    return;
  }
  BOARD_Size.cells = (int32_t)cells;
  BOARD_BuildFromLevel();
  ARCADE_ResetColours();
  // BOARD_MarkOffBoard only sets marks, so those of the previous shape are wiped before the hook
  // builds the board.
  for (BoardCell& cell : BOARD_Grid) cell.offBoard = 0;
  START_Call(h.buildBoard);
  if (GameKind != 3) return;
  const int32_t mode = BOARD_Services.gameMode();
  if (mode >= 3 && mode <= 6) {
    ARCADE_FillBoard(5);
    // Raises a lower stack to the five layers just filled and keeps a higher one.
    if (PlayState.stackHeight < 5) PlayState.stackHeight = 5;
  } else {
    ARCADE_FillBoard(h.startLayers ? h.startLayers() : 2);
  }
}
