// The HUD frame: pause, the level's intro and end with their panels, and
// the order in which the panels, tip, pause and editor overlays run. The
// front end calls HUD_Frame once a frame in play and under the editor dialogs.
#include "scenery/hud.h"

#include <cmath>
#include <cstdio>

#include "board/board.h"
#include "board/score.h"
#include "board/start.h"
#include "effects/fx.h"
#include "render/dev.h"
#include "scenery/edit.h"
#include "scenery/hudbanner.h"
#include "scenery/hudpanel.h"
#include "scenery/mascot.h"
#include "shell/app.h"
#include "shell/key.h"
#include "shell/maths.h"
#include "shell/mouse.h"
#include "shell/reg.h"
#include "sound/snd.h"
#include "ui/lang.h"
#include "ui/options.h"
#include "ui/page.h"
#include "ui/text.h"
#include "ui/widget.h"
#include "world/cam.h"

HudStateRec HudState;
HudPanelLineRec HudPanelLines[HUD_PANEL_LINES];
int32_t HudPanelLineCount = 0;

namespace {

HudStateRec& H = HudState;

constexpr int32_t kPlayMode = 2;
constexpr float   kPanelScale = 0.38f;   // the end panels' buttons

/*---- stand-ins of the game flow ----*/

int32_t StandInMode() { return kPlayMode; }
void StandInModeChange(int32_t) {}
void StandInNothing() {}
bool StandInNo() { return false; }
bool StandInNoRecord(HudLevelRecord*) { return false; }
int32_t* StandInNoBest() { return nullptr; }
const char16_t* StandInNoTitle() { return u""; }
int32_t StandInNoStars() { return 0; }
const char* StandInTime(int32_t) { return ""; }

const HudHooks kStandIns = {
  StandInMode,    StandInModeChange, StandInModeChange, StandInNothing, StandInNo,     StandInNothing,
  StandInNo,      StandInNo,         StandInNoRecord, StandInNoBest, StandInNoTitle,
  StandInNothing, StandInNothing,    StandInNo,         StandInNo,      StandInNoStars, StandInTime,
};

bool ModeIs(int32_t mode) { return HUD_Hooks.gameMode() == mode; }

void PlayInterfaceClick() {
  const int32_t handle = SND_Play(SND_Find("SND_UI_CLICK"), false, -1, 1.0f, 0.0f);
  SND_SetGroup(SND_GROUP_INTERFACE, handle);
}

void TogglePause() {
  PlayInterfaceClick();
  if (OPTIONS_IsOpen()) OPTIONS_SetOpen(false);
  H.menuPulse = 1.0f;
  H.pause = H.pause ? 0 : 1;
}

// A panel line of one T_ id, centred in a box reaching the screen's bottom.
void PanelLine(const char* id, float top, float alpha, float xs, float ys) {
  TEXT_SetBox(0.0f, top, 1.0f, 1.0f);
  if (HudPanelLineCount < HUD_PANEL_LINES) {
    HudPanelLineRec& line = HudPanelLines[HudPanelLineCount++];
    std::snprintf(line.id, sizeof line.id, "%s", id);
    line.top = top;
    line.width = 0.0f;
    TEXT_MeasureA(id, xs, ys, &line.width, nullptr, nullptr, 0, nullptr);
  }
  TEXT_DrawA(id, alpha, xs, ys, 'c');
}

bool PanelButton(float x, float y) {
  return UI_Button(UiButton{nullptr, 0, "T_CONTINUE", x, y, 0.1f, 0});
}

void SolvedPanel(float a) {
  PanelLine("T_IGT30", 0.3f, a, 0.85f, 1.0f);
  // A level without a slot in the player's results has no record to compare
  // with: the panel shows no record, time or score line.
  HudLevelRecord record{};
  if (HUD_Hooks.levelRecord(&record)) {
    TEXT_SetBox(0.0f, 0.38f, 1.0f, 0.6f);
    TEXT_DrawBoxFrame(a, UI_FRAME_WINDOW);
    UI_DrawRating(record.stars, "T_IGT38", 0.5f, 0.45f, a, 1.0f);
    if (record.newBestTime) {
      TEXT_SetParamText(1, HUD_Hooks.formatTime(record.bestTime));
    } else {
      TEXT_SetParamText(1, HUD_Hooks.formatTime(record.time));
      TEXT_SetParamText(2, HUD_Hooks.formatTime(record.bestTime));
    }
    PanelLine(record.newBestTime ? "T_IGT31" : "T_IGT32", 0.51f, a, 0.55f, 0.7f);
    if (record.newBestScore) {
      TEXT_SetParamInt(1, record.bestScore);
    } else {
      TEXT_SetParamInt(1, record.score);
      TEXT_SetParamInt(2, record.bestScore);
    }
    PanelLine(record.newBestScore ? "T_IGT33" : "T_IGT34", 0.56f, a, 0.55f, 0.7f);
  }
  if (PanelButton(0.5f, 0.68f)) {
    HUD_Hooks.nextLevel();
    if (!HUD_Hooks.customInPlay()) HUD_Hooks.rememberLevel();
    HUD_Hooks.setMode(HUD_Hooks.bonusInPlay() ? 6 : 4);
  }
}

void FailedPanel(float a) {
  if (GameKind == 3) return;
  PanelLine(PlayState.timeLeft > 0.0f ? "T_IGT35" : "T_IGT36", 0.47f, a, 0.55f, 0.7f);
}

void FinishedPanel(float a) {
  PanelLine("T_IGT37", 0.34f, a, 0.85f, 1.0f);
  TEXT_SetBox(0.0f, 0.42f, 1.0f, 0.55f);
  TEXT_DrawBoxFrame(a, UI_FRAME_WINDOW);
  UI_DrawRating(HUD_Hooks.packStars(), "T_IGT38", 0.5f, 0.5f, a, 1.5f);
  // The same label as the solved panel's button.
  if (PanelButton(0.5f, 0.6f)) {
    HUD_Hooks.nextLevel();
    HUD_Hooks.setMode(5);
  }
}

// The arcade game over once the end transition has run: the best score of
// the board compared and kept, then the result screen.
void ArcadeGameOver() {
  CAM_HoldOrbit();
  LevelEndState = HUD_END_FINISHED;
  SCORE_Load(HUD_Hooks.arcadeTitle());
  // Only the arcade levels a player record keeps have a best to beat.
  int32_t* best = HUD_Hooks.arcadeBest();
  if (best && *best < PlayState.score) {
    *best = PlayState.score;
    HUD_Hooks.setMode(7);
    MASCOT_SayNamed("SND_V_HISCORE");
    H.newBest = 1;
  } else {
    HUD_Hooks.setMode(7);
    H.newBest = 0;
  }
  LevelEndState = HUD_END_PLAYING;
  HUD_Hooks.resetModeClock();
}

void RestartInPlace() {
  BOARD_StartLevel(-1, true);
  HUD_Hooks.resetModeClock();
}

void Intro(float& t, float dt) {
  if (GameKind == 3 || t != 1.0f) {
    t -= dt / HUD_TRANSITION_SECONDS;
    if (t < 0.5f && !H.getReadyGiven) {
      MASCOT_React(MASCOT_REACT_GETREADY);
      MASCOT_SayNamed("SND_V_GETREADY");
      H.getReadyGiven = 1;
    }
    if (t >= 0.5f) H.getReadyGiven = 0;
    if (t <= 0.0f) {
      t = 0.0f;
      if (GameKind != 1 && !HUD_Hooks.chooseTip()) {
        H.goTimer = 1.0f;
        MASCOT_React(MASCOT_REACT_GO);
      }
    }
  }
  if (GameKind == 2 && t >= 0.99f) t -= dt / HUD_TRANSITION_SECONDS;
}

void End(float& t, float dt) {
  t += dt / HUD_TRANSITION_SECONDS;
  if (t < 1.0f) return;
  t = 1.0f;
  switch (LevelEndState) {
    case HUD_END_RESTART:
      RestartInPlace();
      break;
    case HUD_END_FAILED:
      if (GameKind == 3) ArcadeGameOver();
      else RestartInPlace();
      break;
    default:
      HUD_Hooks.resetModeClock();
      break;
  }
}

}  // namespace

HudHooks HUD_Hooks = kStandIns;

void HUD_ResetHooks() { HUD_Hooks = kStandIns; }

void HUD_Init() {
  REG_ReadBool(HUD_CALM_SETTING, &H.calm);
  H.pauseFade = 0.0f;
  H.pause = 0;
  H.hintState = 0;
  H.hintHold = 0.0f;
  H.hintFade = 0.0f;
  H.hintBlock = nullptr;
}

void HUD_Frame() {
  if (PlayState.transitionLevel == 0.0f && ModeIs(kPlayMode) && !HUD_Hooks.tipShowing()) {
    H.pauseAllowed = 1;
    // Losing the focus pauses a level in play, never the editor, and never un-pauses.
    const bool focusLost = !AppState.inputFocus && !H.pause && GameKind != 0;
    if (KeyState.pressed[VK_ESCAPE] || H.menuClicked || focusLost) TogglePause();
  }
  DEV_SetClamp(DEV_CLAMP_U | DEV_CLAMP_V);
  HUD_LevelEnd();
  const bool puzzlePanels = GameKind == 2 || (GameKind == 1 && LevelKind == 2);
  if (GameKind == 3) HUD_DrawArcade();
  else if (puzzlePanels) HUD_DrawPuzzle();
  else HUD_DrawMenuPanel();
  if (GameKind >= 1 && GameKind <= 3) {
    HUD_DrawGo();
    HUD_DrawLevelUp();
    HUD_DrawWarning();
  }
  HUD_Hooks.drawTip();
  HUD_Pause();
  EDIT_Panel();
  DEV_SetClamp(0);
}

void HUD_LevelEnd() {
  float& t = PlayState.transitionLevel;
  const float dt = FrameTimer.smoothedFrameSeconds;
  HudPanelLineCount = 0;
  if (t == 0.0f && LevelEndState == HUD_END_PLAYING) return;
  if (LevelEndState == HUD_END_PLAYING) Intro(t, dt);
  else End(t, dt);

  const int32_t s = LevelEndState;
  if (s != HUD_END_SOLVED && s != HUD_END_FAILED && s != HUD_END_FINISHED) return;
  float a = std::sin(MATH_PI * t);
  // The solved and finished panels fade in over the first half and stay.
  if (s != HUD_END_FAILED && t >= 0.5f) a = 1.0f;
  UI_SetAlpha(a);
  UI_SetScale(kPanelScale);
  if (s == HUD_END_SOLVED) SolvedPanel(a);
  else if (s == HUD_END_FAILED) FailedPanel(a);
  else FinishedPanel(a);
  UI_SetAlpha(1.0f);
}

void HUD_Pause() {
  const float step = FrameTimer.smoothedFrameSeconds / HUD_PAUSE_SECONDS;
  H.pauseFade += H.pause ? step : -step;
  if (H.pauseFade > 1.0f) H.pauseFade = 1.0f;
  if (H.pauseFade < 0.0f) H.pauseFade = 0.0f;
  FrameTimer.timeScale = 1.0f - H.pauseFade;
  if (HUD_Hooks.tipShowing()) {
    // The level waits behind the tip, and no click reaches the board.
    FrameTimer.timeScale = 0.0f;
    for (int button : {MOUSE_LEFT, MOUSE_RIGHT}) {
      MouseState.button[button].down = 0;
      MouseState.button[button].justPressed = 0;
    }
  }
  if (H.pauseFade == 0.0f) return;
  FX_DrawFadeLevel(H.pauseFade * HUD_PAUSE_DARKNESS, FX_SCREEN_DEPTH);
  if (OPTIONS_IsOpen()) {
    if (OPTIONS_Update()) HUD_Hooks.resetModeClock();
    return;
  }
  PAGE_SetAlpha(H.pauseFade);
  const char* page = GameKind == 2 ? "PAG_PPAUSE" : GameKind == 3 ? "PAG_APAUSE" : "PAG_EPAUSE";
  const int32_t command = PAGE_Show(page, true);
  PAGE_SetAlpha(1.0f);
  switch (command) {
    case HUD_PAUSE_RESUME:
      H.pause = 0;
      FrameTimer.timeScale = 1.0f;   // for the next frame; then it follows the falling fade
      break;
    case HUD_PAUSE_OPTIONS:
      OPTIONS_SetOpen(true);
      break;
    case HUD_PAUSE_QUIT:
      H.pause = 0;
      HUD_Hooks.requestMode(1);
      break;
    case HUD_PAUSE_RESTART:
      CAM_HoldOrbit();
      LevelEndState = HUD_END_RESTART;
      MASCOT_SayNamed("SND_V_OKAY");
      H.pause = 0;
      break;
    case HUD_PAUSE_LEVELS:
      HUD_Hooks.requestMode(GameKind == 2 ? 4 : 3);
      H.pause = 0;
      break;
    default:
      break;
  }
}

void HUD_StartPlay() {
  H.goTimer = 1.0f;
  MASCOT_React(MASCOT_REACT_GO);
}

bool HUD_Paused() { return H.pause != 0; }

bool HUD_Calm() { return H.calm != 0; }

void HUD_SetCalm(bool calm) {
  H.calm = calm ? 1 : 0;
  REG_WriteBool(HUD_CALM_SETTING, calm);
}
