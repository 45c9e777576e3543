// The play screen's stand-in: transitions, a small panel, end banners, the
// arcade result and a pause page, in the order the HUD will run them.
#include "game/minihud.h"

#include <cmath>
#include <cstdio>

#include "board/board.h"
#include "board/rules.h"
#include "board/score.h"
#include "board/start.h"
#include "effects/fx.h"
#include "game/gamehooks.h"
#include "game/mode.h"
#include "game/pack.h"
#include "game/player.h"
#include "game/title.h"
#include "render/dev.h"
#include "scenery/edit.h"
#include "scenery/danger.h"
#include "scenery/mascot.h"
#include "shell/app.h"
#include "shell/key.h"
#include "shell/maths.h"
#include "shell/mouse.h"
#include "ui/lang.h"
#include "ui/options.h"
#include "ui/page.h"
#include "ui/text.h"
#include "ui/widget.h"
#include "world/cam.h"

// Runs the play screen one frame at a time, around PlayState.transitionLevel. That value falls
// from 1 to 0 as a level's intro and climbs back to 1 once LevelEndState is set, when LevelEnd
// restarts the level, ends the arcade game or holds the banner for its button. DrawEnd reads the
// same two values to fade the banners. Pause keeps its own fade in MiniHudState and drives
// FrameTimer.timeScale from it, so MINIHUD_PlayScreen has to call it in unpaused frames too.
MiniHudStateRec MiniHudState;

namespace {

// MINIHUD_Reset assigns into the same object, so this reference stays valid.
MiniHudStateRec& H = MiniHudState;

const char* LevelTitle() {
  return (GameKind == 3 ? PACK_CurrentArcadeLevel() : PACK_CurrentLevel())->title.c_str();
}

// Escape on the options page closes both the page and the pause, going straight back to play. Only
// the wish changes here; Pause moves the fade.
void TogglePause() {
  UI_PlayClick();
  if (OPTIONS_IsOpen()) OPTIONS_SetOpen(false);
  H.pause = H.pause ? 0 : 1;
}

// The arcade game over: the best score compared, then the result screen.
void GameOver() {
  CAM_HoldOrbit();
  LevelEndState = 4;
  SCORE_Load(TEXT_ToWideTemp(PACK_CurrentArcadeLevel()->title.c_str()));
  int32_t* best = PLAYER_ArcadeBest(CurrentPlayer, PACK_CurrentArcadeIndex);
  // Only a higher score counts, so equalling the best is not a new one. Without a record to
  // compare, nothing is stored.
  H.newBest = best && *best < PlayState.score ? 1 : 0;
  if (H.newBest) *best = PlayState.score;
  // Leaving play makes GAME_SetMode save the player, so the new best has to be written before this
  // call.
  GAME_SetMode(GAME_MODE_ARCADE_RESULT);
  LevelEndState = 0;
  GameModeClock = 0.0f;
}

// Moves the transition by unscaled time, a full sweep taking three seconds. With LevelEndState 0
// it runs down to 0 and rests there; with an end state it runs up to 1 and then acts on the state.
void LevelEnd() {
  float& t = PlayState.transitionLevel;
  const float dt = FrameTimer.smoothedFrameSeconds;
  if (t == 0.0f && LevelEndState == 0) return;
  if (LevelEndState == 0) {
    // Outside the arcade game a value of exactly 1 holds the intro. Kind 2 is set going by the
    // extra step further down; for kinds 0 and 1 this function leaves it at 1.
    if (GameKind == 3 || t != 1.0f) {
      t -= dt / MINIHUD_TRANSITION_SECONDS;
      // The cue comes halfway, about 1.5 seconds into the intro. The flag keeps it to one call and
      // is cleared again in the upper half of the next intro.
      if (t < 0.5f && !H.gotReady) {
        MASCOT_React(MASCOT_REACT_GETREADY);
        H.gotReady = 1;
      } else if (t >= 0.5f) {
        H.gotReady = 0;
      }
      if (t <= 0.0f) {
        t = 0.0f;
        if (GameKind != 1) MASCOT_React(MASCOT_REACT_GO);
      }
    }
    if (GameKind == 2 && t >= 0.99f) t -= dt / MINIHUD_TRANSITION_SECONDS;
    return;
  }
  t += dt / MINIHUD_TRANSITION_SECONDS;
  if (t < 1.0f) return;
  t = 1.0f;
  switch (LevelEndState) {
    case 1:
      BOARD_StartLevel(-1, true);
      GameModeClock = 0.0f;
      break;
    case 3:
      if (GameKind == 3) {
        GameOver();
      } else {
        BOARD_StartLevel(-1, true);
        GameModeClock = 0.0f;
      }
      break;
    // The solved and finished states stay at 1 until a banner button changes the mode, and the
    // mode clock is held at 0 meanwhile.
    default:
      GameModeClock = 0.0f;
      break;
  }
}

// The level's title with its moves and time, or the arcade score.
void DrawPanel() {
  TEXT_SetDepth(TEXT_UI_DEPTH);
  UI_DrawWindow(0.5f, 0.07f, 0.3f, 0.055f, 1.0f);
  const bool arcade = GameKind == 3;
  TEXT_SetParamInt(1, arcade ? (PlayState.arcadeLevel > 0 ? PlayState.arcadeLevel : 1)
                             : PACK_CurrentLevelIndex + 1);
  TEXT_SetParamText(2, LevelTitle());
  TEXT_SetBox(0.0f, 0.035f, 1.0f, 0.085f);
  TEXT_DrawA(arcade ? "T_MH_ARCADE" : "T_IGT46", 1.0f, 0.8f, 1.05f, 'C');
  // Parameter 1 is used again here, so the title line above must be drawn before it changes.
  TEXT_SetParamInt(1, arcade ? PlayState.score : PlayState.movesMade);
  TEXT_SetParamInt(2, PlayState.moveLimit);
  // Whole seconds, rounded down and never negative: 125.7 shows as 2:05.
  const int32_t seconds = PlayState.timeLeft > 0.0f ? (int32_t)PlayState.timeLeft : 0;
  char clock[16];
  std::snprintf(clock, sizeof clock, "%d:%02d", (int)(seconds / 60), (int)(seconds % 60));
  TEXT_SetParamText(3, clock);
  TEXT_SetBox(0.0f, 0.085f, 1.0f, 0.115f);
  TEXT_SetColour(0.75f, 0.8f, 0.9f);
  // All three parameters are set whichever text is chosen: the score in the arcade game, the moves
  // when the level limits them, otherwise the time.
  TEXT_DrawA(arcade ? "T_MH_SCORE" : PlayState.moveLimit ? "T_MH_MOVES" : "T_MH_TIME", 0.95f, 0.55f, 0.75f, 'C');
  TEXT_SetBox(0.0f, 0.95f, 1.0f, 0.99f);
  TEXT_SetColour(0.45f, 0.48f, 0.55f);
  TEXT_DrawA("T_MH_HINT", 0.9f, 0.45f, 0.6f, 'C');
}

// The end banners; the solved and finished ones wait for their button.
void DrawEnd() {
  const float t = PlayState.transitionLevel;
  const int32_t s = LevelEndState;
  if (s == 0) return;
  // The sine brings a banner in and out over the sweep: 0 at the start, about 0.71 at a quarter, 1
  // at half, 0 at the end. States 2 and 4 stay at full strength from half way, since their button
  // must remain visible.
  float a = std::sin(MATH_PI * t);
  if ((s == 2 || s == 4) && t >= 0.5f) a = 1.0f;
  UI_SetAlpha(a);
  UI_SetScale(0.38f);
  if (s == 2) {
    TEXT_SetBox(0.0f, 0.3f, 1.0f, 1.0f);
    TEXT_DrawA("T_IGT30", a, 0.85f, 1.0f, 'c');
    if (UI_Button(UiButton{nullptr, 0, "T_CONTINUE", 0.5f, 0.68f, 0.1f, 0})) {
      // The order matters: the pack moves on first, so the record names the next level, and
      // GAME_SetMode comes last because it saves the player.
      PACK_NextLevel();
      PlayerRecord* player = CurrentPlayer;
      if (!PACK_CustomInPlay && player)
        std::snprintf(player->lastPuzzleLevel, sizeof player->lastPuzzleLevel, "%s", PACK_CurrentLevel()->title.c_str());
      GAME_SetMode(TitleState.bonusInPlay ? GAME_MODE_BONUS_SELECT : GAME_MODE_PUZZLE_SELECT);
    }
  } else if (s == 3) {
    if (GameKind != 3) {
      TEXT_SetBox(0.0f, 0.47f, 1.0f, 1.0f);
      // Time still left means the level was lost for another reason than the clock.
      TEXT_DrawA(PlayState.timeLeft > 0.0f ? "T_IGT35" : "T_IGT36", a, 0.55f, 0.7f, 'c');
    }
  } else if (s == 4) {
    TEXT_SetBox(0.0f, 0.34f, 1.0f, 1.0f);
    TEXT_DrawA("T_IGT37", a, 0.85f, 1.0f, 'c');
    TEXT_SetBox(0.0f, 0.42f, 1.0f, 0.55f);
    TEXT_DrawBoxFrame(a, UI_FRAME_WINDOW);
    UI_DrawRating(PROGRESS_GetStars(), "T_IGT38", 0.5f, 0.5f, a, 1.5f);
    if (UI_Button(UiButton{nullptr, 0, "T_CONTINUE", 0.5f, 0.6f, 0.1f, 0})) {
      PACK_NextLevel();
      GAME_SetMode(GAME_MODE_CUSTOM_SELECT);
    }
  }
  UI_SetAlpha(1.0f);
}

// The fade takes 0.3 seconds each way on unscaled time; on scaled time it would stall as the game
// stops. At half fade the game runs at half speed under a darkening of 0.15. The window keeps
// being drawn while it fades out after H.pause is cleared.
void Pause() {
  const float step = FrameTimer.smoothedFrameSeconds / MINIHUD_PAUSE_SECONDS;
  H.pauseFade += H.pause ? step : -step;
  if (H.pauseFade > 1.0f) H.pauseFade = 1.0f;
  if (H.pauseFade < 0.0f) H.pauseFade = 0.0f;
  FrameTimer.timeScale = 1.0f - H.pauseFade;
  if (H.pauseFade == 0.0f) return;
  FX_DrawFadeLevel(H.pauseFade * 0.3f, FX_SCREEN_DEPTH);
  if (OPTIONS_IsOpen()) {
    if (OPTIONS_Update()) GameModeClock = 0.0f;
    return;
  }
  // A window of plain buttons; the HUD's pause pages replace it.
  const float a = H.pauseFade;
  UI_SetAlpha(a);
  UI_DrawWindow(0.5f, 0.5f, 0.2f, 0.25f, a);
  TEXT_SetDepth(TEXT_UI_DEPTH);
  TEXT_SetBox(0.0f, 0.27f, 1.0f, 0.33f);
  TEXT_DrawA("T_MH_PAUSE", a, 0.8f, 1.0f, 'C');
  UI_SetScale(0.44f);
  const bool editor = GameKind == 0;
  // The chain lets at most one button act in a frame.
  if (UI_Button(UiButton{nullptr, 0, "T_MH_RESUME", 0.5f, 0.38f, 0.14f, 0})) {
    H.pause = 0;
    FrameTimer.timeScale = 1.0f;
  } else if (UI_Button(UiButton{nullptr, 0, "T_MH_RESTART", 0.5f, 0.45f, 0.14f, 0})) {
    CAM_HoldOrbit();
    // The restart is not immediate: LevelEnd first runs the transition up to 1 and then starts the
    // level again.
    LevelEndState = 1;
    H.pause = 0;
  } else if (!editor && UI_Button(UiButton{nullptr, 0, "T_MH_LEVELS", 0.5f, 0.52f, 0.14f, 0})) {
    GAME_RequestMode(GameKind == 3 ? GAME_MODE_ARCADE_SELECT : GAME_MODE_PUZZLE_SELECT);
    // The overlay clears in 0.3 seconds, well within the one-second fade to black of the requested
    // mode.
    H.pause = 0;
  } else if (UI_Button(UiButton{nullptr, 0, "T_OPTIONS", 0.5f, 0.59f, 0.14f, 0})) {
    OPTIONS_SetOpen(true);
  } else if (UI_Button(UiButton{nullptr, 0, "T_IGT03", 0.5f, 0.67f, 0.14f, 0})) {
    H.pause = 0;
    GAME_RequestMode(GAME_MODE_TITLE);
  }
  UI_SetAlpha(1.0f);
}

}  // namespace

void MINIHUD_PlayScreen() {
  ROOM_UpdateDanger();
  SCORE_DrawPopups();
  PUZZLE_CheckImpossible();
  // No pause can start during an intro or an end sequence, when the transition is above 0.
  if (PlayState.transitionLevel == 0.0f && GameMode == GAME_MODE_PLAY && KeyState.pressed[VK_ESCAPE])
    TogglePause();
  DEV_SetClamp(DEV_CLAMP_U | DEV_CLAMP_V);
  LevelEnd();
  // Tested again because LevelEnd may just have switched to the arcade result, which must not get
  // the panel or a banner.
  if (GameMode == GAME_MODE_PLAY) {
    // The editor has its own panel.
    if (GameKind != 0) DrawPanel();
    DrawEnd();
  }
  Pause();
  EDIT_Panel();
  DEV_SetClamp(0);
}

void MINIHUD_ArcadeResult() {
  TEXT_SetBox(0.0f, 0.38f, 1.0f, 1.0f);
  TEXT_DrawA("T_IGT26", 1.0f, 0.85f, 1.0f, 'c');
  TEXT_SetBox(0.0f, 0.45f, 1.0f, 0.55f);
  TEXT_DrawBoxFrame(1.0f, UI_FRAME_WINDOW);
  TEXT_SetParamInt(1, PlayState.score);
  const char* line = "T_IGT27";
  // GameOver has already overwritten the old best when the score beat it, so the comparison line
  // is only for scores that did not.
  if (!H.newBest) {
    const int32_t* best = PLAYER_ArcadeBest(CurrentPlayer, PACK_CurrentArcadeIndex);
    TEXT_SetParamInt(2, best ? *best : 0);
    line = "T_IGT28";
  }
  TEXT_SetBox(0.0f, 0.5f, 1.0f, 1.0f);
  TEXT_DrawA(line, 1.0f, 0.55f, 0.7f, 'c');
  UI_SetScale(0.38f);
  if (UI_Button(UiButton{nullptr, 0, "T_IGT08", 0.5f, 0.63f, 0.1f, 0})) GAME_RequestMode(GAME_MODE_ARCADE_SELECT);
}

// Stored directly: going through GAME_SetMode would run the set-up of play and start the level
// afresh.
void MINIHUD_EditorDialog() { GameMode = GAME_MODE_PLAY; }

// True from the moment pause is asked for and false as soon as it is lifted, whatever the fade
// still shows.
bool MINIHUD_Paused() { return H.pause != 0; }

void MINIHUD_Reset() { MiniHudState = MiniHudStateRec{}; }
