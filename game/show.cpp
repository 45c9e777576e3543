// The play scene the start-up ends in until the title and the game modes
// exist: the content's puzzle levels one after another, or an arcade game on
// the Classic board, in their rooms, seen through the room's play camera and
// played with the mouse. Each stand-in below names the module whose work it
// does for now.
#include "game/show.h"

#include <cstdio>

#include "board/board.h"
#include "board/level.h"
#include "board/rules.h"
#include "board/score.h"
#include "board/services.h"
#include "board/start.h"
#include "render/mtl.h"
#include "scenery/danger.h"
#include "scenery/room.h"
#include "scenery/setpiece.h"
#include "shell/app.h"
#include "shell/key.h"
#include "shell/log.h"
#include "ui/lang.h"
#include "ui/options.h"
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

int32_t ShowLevel = 0;
float   ShowModeSeconds = 0.0f;
bool    ShowRunning = false;
bool    ShowSkip = false;   // the level was given up for the next one
bool    ShowArcade = false;
constexpr const char* kArcadeLevel = "LEV_CLASSIC";

/*---- the game mode: always play ----*/

int32_t SHOW_GameMode() { return kPlayMode; }
float SHOW_ModeSeconds() { return ShowModeSeconds; }

/*---- the level catalogue ----*/

void SHOW_ReadArcadeLevel() {
  if (!LEVEL_LoadCID(kArcadeLevel, false)) LOG_Write("Show : %s could not be read", kArcadeLevel);
}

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
  if (KeyState.pressed[VK_TAB]) {
    if (ShowArcade) SHOW_PlayLevel(ShowLevel);
    else SHOW_PlayArcade();
    return;
  }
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
  if (ShowArcade) SHOW_PlayArcade();
  else if (LevelEndState == 2 || LevelEndState == 4 || ShowSkip) SHOW_PlayLevel(ShowLevel + 1);
  else BOARD_StartLevel(0, true);
  ShowSkip = false;
}

void SHOW_DrawPanel() {
  TEXT_SetDepth(TEXT_UI_DEPTH);
  UI_DrawWindow(0.5f, 0.07f, 0.3f, 0.055f, 1.0f);
  TEXT_SetParamInt(1, ShowArcade ? (PlayState.arcadeLevel > 0 ? PlayState.arcadeLevel : 1) : ShowLevel + 1);
  TEXT_SetParamText(2, ShowArcade ? "Classic" : SHOW_TITLES[ShowLevel]);
  TEXT_SetBox(0.0f, 0.035f, 1.0f, 0.085f);
  TEXT_DrawA("T_IGT46", 1.0f, 0.8f, 1.05f, 'C');
  TEXT_SetParamInt(1, ShowArcade ? PlayState.score : PlayState.movesMade);
  TEXT_SetParamInt(2, PlayState.moveLimit);
  const int32_t seconds = (int32_t)PlayState.timeLeft;
  char clock[16];
  std::snprintf(clock, sizeof clock, "%d:%02d", seconds / 60, seconds % 60);
  TEXT_SetParamText(3, clock);
  TEXT_SetBox(0.0f, 0.085f, 1.0f, 0.115f);
  TEXT_SetColour(0.75f, 0.8f, 0.9f);
  TEXT_DrawA(ShowArcade ? "T_SHOW_SCORE" : PlayState.moveLimit ? "T_SHOW_MOVES" : "T_SHOW_TIME", 0.95f, 0.55f, 0.75f,
             'C');
  if (LevelEndState != 0 || PlayState.transitionLevel < 1.0f) {
    const char* banner = nullptr;
    if (LevelEndState == 2 || LevelEndState == 4) banner = "T_IGT30";
    else if (LevelEndState == 3 && ShowArcade) banner = "T_IGT26";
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

const char* SHOW_LevelId() { return ShowArcade ? kArcadeLevel : SHOW_Levels[ShowLevel]; }

void SHOW_PlayArcade() {
  ShowArcade = true;
  ShowModeSeconds = 0.0f;
  // As the title starts an arcade game on its easiest difficulty.
  GameKind = 3;
  PlayState.arcadeLevel = -1;
  PlayState.arcadeMinutes = 4.5f;
  PlayState.score = 0;
  PlayState.skipNextWave = 1;
  BOARD_StartLevel(0, false);
  LOG_Write("Show : %s started", kArcadeLevel);
}

void SHOW_PlayLevel(int32_t index) {
  ShowLevel = ((index % SHOW_LevelCount) + SHOW_LevelCount) % SHOW_LevelCount;
  ShowArcade = false;
  ShowModeSeconds = 0.0f;
  GameKind = 2;
  BOARD_StartLevel(0, false);
  LOG_Write("Show : %s started", SHOW_Levels[ShowLevel]);
}

void SHOW_Start() {
  WORLD_Hooks.gameMode = SHOW_GameMode;
  BOARD_ConnectServices(ROOM_MeasureBoard);
  BOARD_Services.gameMode = SHOW_GameMode;
  BOARD_Services.modeSeconds = SHOW_ModeSeconds;
  BoardStartHooks& h = BOARD_StartHooks;
  h.readPackLevel = SHOW_ReadPackLevel;
  h.readArcadeLevel = SHOW_ReadArcadeLevel;
  ShowRunning = true;
  SHOW_PlayLevel(0);
}

void SHOW_Screen() {
  if (!ShowRunning) return;
  ShowModeSeconds += FrameTimer.smoothedFrameSeconds;
  // The world's queues go first, as a screen flushes them before its texts.
  ROOM_DrawEngineLights();
  MTL_RenderAll();
  UI_BeginFrame();
  if (OPTIONS_IsOpen()) {
    OPTIONS_Update();
    return;
  }
  ROOM_UpdateDanger();
  SCORE_DrawPopups();
  PUZZLE_CheckImpossible();
  SHOW_DrawPanel();
  // Until the title exists the options page opens from here (O does it too).
  UI_SetScale(0.5f);
  UI_Button(UiButton{nullptr, 2, "T_OPTIONS", 0.9f, 0.07f, 0.0f, 'O'});
  if (WidgetState.clickedId == 2) OPTIONS_SetOpen(true);
  SHOW_UpdateLevel();
}
