// The play scene the start-up ends in until the title and the game modes
// exist: the content's puzzle levels, one after another, on the board in
// the puzzle room, seen through the room's play camera and played with the
// mouse. Each stand-in below names the module whose work it does for now.
#include "game/show.h"

#include <cstdio>

#include "board/board.h"
#include "board/level.h"
#include "board/rules.h"
#include "board/score.h"
#include "board/services.h"
#include "board/start.h"
#include "render/dev.h"
#include "render/mesh.h"
#include "render/mtl.h"
#include "render/quad.h"
#include "render/tex.h"
#include "shell/app.h"
#include "shell/key.h"
#include "shell/log.h"
#include "ui/lang.h"
#include "ui/text.h"
#include "ui/widget.h"
#include "world/area.h"
#include "world/lvl.h"
#include "world/obj.h"
#include "world/worldhooks.h"

const char* const SHOW_Levels[] = {"LEV_FIRSTSTEPS", "LEV_HOPOVER", "LEV_SLIDEAWAY", "LEV_SYMMETRY"};
const int32_t SHOW_LevelCount = (int32_t)(sizeof SHOW_Levels / sizeof SHOW_Levels[0]);

namespace {

// Names of the levels above, as the level catalogue's list would give them.
const char* const SHOW_TITLES[] = {"First Steps", "Hop Over", "Slide Away", "Symmetry"};
static_assert(sizeof SHOW_TITLES / sizeof SHOW_TITLES[0] == sizeof SHOW_Levels / sizeof SHOW_Levels[0],
              "a title for every level");

constexpr int32_t kPlayMode = 2;
constexpr float kTransitionSeconds = 3.0f;   // the level fades in, and out once it has ended

int32_t ShowBackdrop = 0;
int32_t ShowLevel = 0;
float   ShowModeSeconds = 0.0f;
bool    ShowRunning = false;
bool    ShowSkip = false;   // the level was given up for the next one

struct BoardPlaceRec {
  float centreX, centreY, across, along;
};
BoardPlaceRec ShowPlace{0.0f, 0.0f, 0.0f, 0.0f};

/*---- the game mode: always play ----*/

int32_t SHOW_GameMode() { return kPlayMode; }
float SHOW_ModeSeconds() { return ShowModeSeconds; }

/*---- the room ----*/

// The middle and the extents of the board-shape columns.
void SHOW_MeasureBoard() {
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
  ShowPlace = BoardPlaceRec{minX + (maxX - minX) / 2.0f, minY + (maxY - minY) / 2.0f, maxX - minX, maxY - minY};
}

void SHOW_BoardPlace(float* centreX, float* centreY, float* across, float* along) {
  *centreX = ShowPlace.centreX;
  *centreY = ShowPlace.centreY;
  *across = ShowPlace.across;
  *along = ShowPlace.along;
}

// The arcade room for arcade play, the puzzle room for everything else.
void SHOW_SetUpRoom() {
  const char* room = GameKind == 3 ? "ROOM01" : "ROOM02";
  LVL_Start(room);
  if (!LvlCurrent) LOG_Write("Show : %s not found", room);
}

void SHOW_TileProcess() {
  for (;;) OBJ_Wait(10);
}

// A tile under every column of the board, the two slate tones alternating.
void SHOW_BuildBoard() {
  BOARD_MarkOffBoard();
  const int32_t even = MESH_Find("BFM_BOARD01_EVEN01"), odd = MESH_Find("BFM_BOARD01_ODD01");
  for (int32_t x = 0; x < BOARD_Map.width; x++)
    for (int32_t y = 0; y < BOARD_Map.height; y++) {
      const int32_t column = x + y * BOARD_Map.width;
      if (column < 0 || column >= BOARD_COLUMNS || !BOARD_Map.shape[column]) continue;
      Object* tile = OBJ_New(SHOW_TileProcess, &OBJ_DynamicList);
      if (!tile) return;
      tile->area = 1;
      tile->transform.position = Vector{(float)x, (float)y, 0.0f};
      TRANSFORM_Invalidate(tile->transform);
      OBJ_SetMesh(tile, ((x + y) & 1) ? odd : even, false);
      tile->renderType = OBJ_RENDER_MESH;
    }
}

void SHOW_EndLevelObjects() { OBJ_KillByProcess(SHOW_TileProcess); }

/*---- the level catalogue ----*/

void SHOW_ReadPackLevel() {
  if (!LEVEL_LoadCID(SHOW_Levels[ShowLevel], false)) LOG_Write("Show : %s could not be read", SHOW_Levels[ShowLevel]);
}

/*---- the HUD ----*/

// The level fades in; once it has ended it fades out, and then the next
// level (solved) or the same one again (failed, or a restart asked for)
// begins.
void SHOW_UpdateLevel() {
  const float dt = FrameTimer.smoothedFrameSeconds;
  float& t = PlayState.transitionLevel;
  // Out of time: the danger countdown will end the level; until it exists, at once.
  if (GameKind == 2 && LevelEndState == 0 && t == 0.0f && PlayState.timeLeft <= 0.0f) LevelEndState = 3;
  if (LevelEndState == 0 && (KeyState.pressed['R'] || KeyState.pressed['N'])) {
    ShowSkip = KeyState.pressed['N'] != 0;
    LevelEndState = 1;
  }
  if (LevelEndState == 0) {
    t -= dt / kTransitionSeconds;
    if (t < 0.0f) t = 0.0f;
    return;
  }
  t += dt / kTransitionSeconds;
  if (t < 1.0f) return;
  t = 1.0f;
  if (LevelEndState == 2 || LevelEndState == 4 || ShowSkip) SHOW_PlayLevel(ShowLevel + 1);
  else BOARD_StartLevel(0, true);
  ShowSkip = false;
}

void SHOW_DrawPanel() {
  TEXT_SetDepth(TEXT_UI_DEPTH);
  UI_DrawWindow(0.5f, 0.07f, 0.3f, 0.055f, 1.0f);
  TEXT_SetParamInt(1, ShowLevel + 1);
  TEXT_SetParamText(2, SHOW_TITLES[ShowLevel]);
  TEXT_SetBox(0.0f, 0.035f, 1.0f, 0.085f);
  TEXT_DrawA("T_IGT46", 1.0f, 0.8f, 1.05f, 'C');
  TEXT_SetParamInt(1, PlayState.movesMade);
  TEXT_SetParamInt(2, PlayState.moveLimit);
  const int32_t seconds = (int32_t)PlayState.timeLeft;
  char clock[16];
  std::snprintf(clock, sizeof clock, "%d:%02d", seconds / 60, seconds % 60);
  TEXT_SetParamText(3, clock);
  TEXT_SetBox(0.0f, 0.085f, 1.0f, 0.115f);
  TEXT_SetColour(0.75f, 0.8f, 0.9f);
  TEXT_DrawA(PlayState.moveLimit ? "T_SHOW_MOVES" : "T_SHOW_TIME", 0.95f, 0.55f, 0.75f, 'C');
  if (LevelEndState != 0 || PlayState.transitionLevel < 1.0f) {
    const char* banner = nullptr;
    if (LevelEndState == 2 || LevelEndState == 4) banner = "T_IGT30";
    else if (LevelEndState == 3) banner = PlayState.movesMade > PlayState.moveLimit && PlayState.moveLimit ? "T_IGT35"
                                                                                                           : "T_IGT36";
    if (banner) {
      TEXT_SetBox(0.0f, 0.4f, 1.0f, 0.5f);
      TEXT_DrawA(banner, PlayState.transitionLevel < 0.5f ? 1.0f : 2.0f - 2.0f * PlayState.transitionLevel, 1.4f,
                 1.9f, 'C');
    }
  }
  TEXT_SetBox(0.0f, 0.9f, 1.0f, 0.95f);
  TEXT_SetColour(0.6f, 0.65f, 0.75f);
  TEXT_DrawA("T_SHOW_HINT", 0.9f, 0.5f, 0.7f, 'C');
  TEXT_SetBox(0.0f, 0.95f, 1.0f, 0.99f);
  TEXT_SetColour(0.45f, 0.48f, 0.55f);
  TEXT_DrawA("T_SHOW_KEYS", 0.9f, 0.45f, 0.6f, 'C');
}

}  // namespace

int32_t SHOW_CurrentLevel() { return ShowLevel; }

void SHOW_PlayLevel(int32_t index) {
  ShowLevel = ((index % SHOW_LevelCount) + SHOW_LevelCount) % SHOW_LevelCount;
  ShowModeSeconds = 0.0f;
  GameKind = 2;
  BOARD_StartLevel(0, false);
  LOG_Write("Show : %s started", SHOW_Levels[ShowLevel]);
}

void SHOW_Start() {
  ShowBackdrop = TEX_Find("TEX_LOADINGBACK");
  WORLD_Hooks.gameMode = SHOW_GameMode;
  WORLD_Hooks.boardPlace = SHOW_BoardPlace;
  BOARD_ConnectServices(SHOW_MeasureBoard);
  BOARD_Services.gameMode = SHOW_GameMode;
  BOARD_Services.modeSeconds = SHOW_ModeSeconds;
  BoardStartHooks& h = BOARD_StartHooks;
  h.readPackLevel = SHOW_ReadPackLevel;
  h.setUpRoom = SHOW_SetUpRoom;
  h.endLevelObjects = SHOW_EndLevelObjects;
  h.buildBoard = SHOW_BuildBoard;
  ShowRunning = true;
  SHOW_PlayLevel(0);
}

void SHOW_SetLights() {
  if (!ShowRunning) return;
  // The shown area's environment gives the ambient light.
  const Area& area = Areas[1];
  DEV_SetAmbient(area.ambient[0], area.ambient[1], area.ambient[2]);
  DEV_SetDirLight(Vector{0.35f, 0.55f, -0.75f}, 1.0f, 0.95f, 0.85f, 0.0f, 0.0f, 0.0f, 0);
}

void SHOW_Screen() {
  if (!ShowRunning) return;
  ShowModeSeconds += FrameTimer.smoothedFrameSeconds;
  if (ShowBackdrop) {
    DEV_SetRenderState(GFXRS_LIGHTING, 0);
    DEV_SetBlend(0);
    QUAD_SetDepth(0.9997f);
    QUAD_DrawFullScreen(ShowBackdrop, true, true, false, false);
  }
  // The world's queues go first, as a screen flushes them before its texts.
  MTL_RenderAll();
  UI_BeginFrame();
  SCORE_DrawPopups();
  PUZZLE_CheckImpossible();
  SHOW_DrawPanel();
  SHOW_UpdateLevel();
}
