// The game mode state machine: the immediate change with each mode's
// set-up, the change requested behind a fade to black, and the once-a-frame
// switch that carries it out when the screen is dark.
#include "game/mode.h"

#include <cmath>
#include <cstring>

#include "board/level.h"
#include "board/start.h"
#include "effects/fx.h"
#include "game/game.h"
#include "game/overlay.h"
#include "game/pack.h"
#include "game/player.h"
#include "game/title.h"
#include "scenery/bg.h"
#include "shell/app.h"
#include "shell/log.h"
#include "shell/mouse.h"
#include "sound/mus.h"
#include "ui/lang.h"
#include "ui/widget.h"

int32_t GameMode = 0;
float   GameModeClock = 0.0f;
uint8_t GameFadePending = 0;
int32_t GameRequestedMode = 0;
float   GameWindowScroll = 0.0f;

char    GameTypedText[GAME_TYPED_TEXT_SIZE];
int32_t GameTypedLength = 0;
char    GameEditorFolder[GAME_TYPED_TEXT_SIZE] = "Custom";
int32_t  GameSavedLevelKind = 0;
BoardMap GameSavedBoardMap{};

namespace {

// The stock level whose scenery the editor starts with, and its category
// (which chooses nothing).
constexpr const char* kEditorPreset = "Symmetry";
constexpr const char* kEditorPresetCategory = "Every Move Counts";

void MODE_FadeIn() { FX_StartFade(0.0f, 1.0f, GAME_FADE_SECONDS); }

void MODE_SetUpPlay() {
  switch (GameKind) {
    case 3:
      MUS_Play("MUS_ARCADE", true);
      BOARD_StartLevel(PACK_CurrentArcadeIndex, false);
      break;
    case 1:
    case 2:
      MUS_Play("MUS_PUZZLE", true);
      BOARD_StartLevel(-1, false);
      break;
    default:
      // The editor plays no music and starts with the empty default level
      // in the scenery of a stock level.
      MUS_Play(nullptr, true);
      BOARD_StartLevel(-2, false);
      BG_LoadPreset(kEditorPresetCategory, kEditorPreset);
      break;
  }
  MODE_FadeIn();
}

void MODE_SetUp(int32_t mode, int32_t old) {
  switch (mode) {
    case GAME_MODE_TITLE:
      LevelEndState = 0;
      PlayState.score = 0;
      if (old != GAME_MODE_TITLE) {
        GAME_ClearLevel();
        MUS_Play("MUS_TITLE", true);
      }
      // From a selection page the title is already bright; from anywhere
      // else it fades in from black.
      if (!GAME_IsSelectMode(old)) MODE_FadeIn();
      break;
    case GAME_MODE_PLAY:
      MODE_SetUpPlay();
      break;
    case GAME_MODE_ARCADE_SELECT:
    case GAME_MODE_PUZZLE_SELECT:
    case GAME_MODE_CUSTOM_SELECT:
    case GAME_MODE_BONUS_SELECT: {
      TITLE_EnterSelection();
      GAME_ClearLevel();
      if (mode == GAME_MODE_ARCADE_SELECT) MUS_Play("MUS_TITLE", true);
      PLAYER_Totals();
      break;
    }
    case GAME_MODE_ARCADE_RESULT:
      GameTypedLength = 0;
      break;
    case GAME_MODE_QUIT:
      AppState.quit = 1;
      break;
    case GAME_MODE_EDIT_SAVE:
    case GAME_MODE_EDIT_LOAD:
      GAME_SetTypedText(TEXT_ToNarrowTemp(LevelName));
      break;
    case GAME_MODE_EDIT_FOLDER:
      GAME_SetTypedText(GameEditorFolder);
      break;
    case GAME_MODE_EDIT_SHAPE:
      GameSavedLevelKind = LevelKind;
      GameSavedBoardMap = BOARD_Map;
      break;
    case GAME_MODE_EDIT_BACKGROUND:
      // The dialog opens from the edited layer's row: it names that layer's texture.
      GAME_SetTypedText(BgEdited->texture);
      break;
    default:
      break;
  }
}

}  // namespace

bool GAME_IsSelectMode(int32_t mode) { return mode >= GAME_MODE_ARCADE_SELECT && mode <= GAME_MODE_BONUS_SELECT; }

int32_t GAME_GetMode() { return GameMode; }
float GAME_GetModeClock() { return GameModeClock; }
float GAME_GetWindowScroll() { return GameWindowScroll; }

void GAME_ResetModes() {
  GameMode = 0;
  GameModeClock = 0.0f;
  GameFadePending = 0;
  GameRequestedMode = 0;
  GameWindowScroll = 0.0f;
  GameTypedText[0] = 0;
  GameTypedLength = 0;
  std::snprintf(GameEditorFolder, sizeof GameEditorFolder, "%s", "Custom");
  GameSavedLevelKind = 0;
  GameSavedBoardMap = BoardMap{};
}

void GAME_SetMode(int32_t mode) {
  // A change behind a fade is under way: a direct change now would leave the
  // screen fading to black with nothing to bring it back and every click
  // swallowed. The waiting change goes first; this one is dropped.
  if (GameRequestedMode != 0) {
    LOG_Write("GameMode : %d dropped while the change to %d waits", (int)mode, (int)GameRequestedMode);
    return;
  }
  LOG_Write("GameMode = %d", (int)mode);
  if (mode == GameMode) return;
  if (GameMode == GAME_MODE_PLAY) PLAYER_Save(nullptr);
  const int32_t old = GameMode;
  GameModeClock = 0.0f;
  GameMode = mode;
  GameFadePending = 0;
  UI_Reset();
  UI_BeginFrame();
  if (FX_FadeComplete()) MODE_FadeIn();
  MODE_SetUp(mode, old);
}

void GAME_RequestMode(int32_t mode) {
  if (GameFadePending) return;
  // From the brightness the screen has: a request while the last change
  // still fades in darkens on from there instead of flashing bright first.
  FX_StartFade(1.0f - FxFade.darkness, 0.0f, GAME_FADE_SECONDS);
  GameFadePending = 1;
  GameRequestedMode = mode;
}

void GAME_UpdateModeSwitch() {
  // Wrapped every frame: the offset stays as exact after hours as at the start.
  GameWindowScroll = -std::fmod(0.5f * FrameTimer.gameClock, 1.0f);
  if (GameWindowScroll < 0.0f) GameWindowScroll += 1.0f;
  GameModeClock += GameMode == GAME_MODE_PLAY ? FrameTimer.scaledFrameSeconds : FrameTimer.smoothedFrameSeconds;
  if (GameRequestedMode != 0) {
    // Nothing the pause overlay did may freeze the fade, and no click
    // reaches the game or a page while the screen darkens.
    FrameTimer.timeScale = 1.0f;
    for (int button : {MOUSE_LEFT, MOUSE_RIGHT}) {
      MouseState.button[button].down = 0;
      MouseState.button[button].justPressed = 0;
    }
  }
  if (!GameFadePending || !FX_FadeComplete()) return;
  // The request is taken before the change runs: the change happens once,
  // and a request its set-up makes is not wiped afterwards.
  const int32_t mode = GameRequestedMode;
  GameRequestedMode = 0;
  GameFadePending = 0;
  const int32_t before = GameMode;
  GAME_SetMode(mode);
  // A request for the mode already running changes nothing, but the screen
  // is dark: it comes back.
  if (GameMode == before) MODE_FadeIn();
}
