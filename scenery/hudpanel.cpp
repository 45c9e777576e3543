// Arcade and puzzle panels: four swaying signs from one table, their texts,
// lights and warnings, and the gem chain's countdown.
#include "scenery/hudpanel.h"

#include <cmath>
#include <cstdio>

#include "board/blocktype.h"
#include "board/board.h"
#include "render/dev.h"
#include "render/quad.h"
#include "render/tex.h"
#include "scenery/hudbanner.h"
#include "scenery/mascot.h"
#include "shell/app.h"
#include "shell/maths.h"
#include "sound/snd.h"
#include "ui/lang.h"
#include "ui/text.h"

// Draws the signs over play, working from a table of positions and sways. Each sign is placed from
// the eased transition level and the game clock, and its text, warning and light take the same
// centre and angle, so they move as one. In arcade play the same pass also runs the gem chain:
// drawing it counts the shared chain timer down, plays the ticks and asks the mascot for
// reactions, so it has to run once a frame. The text, warning and cue rules are plain functions of
// their arguments or of the play state and draw nothing.
HudPanelStateRec HudPanelState;

namespace {

// x = x0 + xe e + xa cos(xf c), y = 0.07 - 0.4 e + ya sin(yf c); the sway
// swayAmp cos(swayFreq c) + swayOffset (sin when swaySin); the text box
// from the centre; the light's offset from the centre.
struct PanelDef {
  const char* texture;
  float x0, xe, xa, xf;
  float ya, yf;
  float swayAmp, swayFreq;
  bool  swaySin;
  float swayOffset;
  float hw, hh;
  // Left, top, right and bottom, added to the panel's centre.
  float box[4];
  float xs, ys;
  float lightX, lightY;
};

constexpr float kPanelY = 0.07f;
// At e = 1 a centre sits near 0.07 - 0.4 = -0.33; with half heights of at most 0.11 the whole sign
// is then above the top edge. The chain texts rise by the same amount.
constexpr float kPanelRise = 0.4f;

const PanelDef kPanels[HUD_PANELS] = {
  {"TEX_SCOREPANEL", 0.13f, -0.6f, -0.016f, 0.9f, -0.02f, 1.3f, 0.06f, 1.2f, false, -0.03f, 0.16f, 0.1f,
   {-0.107f, 0.03f, 0.213f, 0.23f}, 0.54f, 1.4f, -0.086f, 0.086f},
  {"TEX_LEVELPANEL", 0.94f, 0.4f, 0.017f, 0.6f, 0.02f, 0.8f, 0.15f, 0.6f, false, 0.05f, 0.09f, 0.11f,
   {-0.118f, 0.045f, 0.062f, 0.265f}, 0.6f, 1.15f, -0.066f, 0.095f},
  {"TEX_TIMEPANEL", 0.12f, -0.3f, 0.03f, 0.5f, 0.02f, 0.8f, 0.1f, 1.2f, false, -0.05f, 0.15f, 0.1f,
   {-0.11f, 0.03f, 0.19f, 0.23f}, 0.4f, 1.2f, -0.04f, 0.087f},
  // sin(-1.4 c) as the table writes it.
  {"TEX_MOVEPANEL", 0.88f, 0.5f, 0.03f, 0.5f, -0.02f, 0.8f, 0.1f, -1.4f, true, -0.05f, 0.15f, 0.1f,
   {-0.13f, 0.035f, 0.17f, 0.235f}, 0.42f, 1.2f, -0.015f, 0.087f},
};

// The warning signs of the time and moves panels: centre offset and half size.
struct WarningDef {
  float dx, dy, hw, hh;
};
const WarningDef kTimeWarning = {0.125f, 0.035f, 0.07f, 0.1f};
const WarningDef kMovesWarning = {-0.057f, 0.044f, 0.056f, 0.08f};

constexpr float kChainFadeRate = 3.0f;
constexpr float kTickPitchPerSecond = 2500.0f;
constexpr float kTickPitchBase = 20000.0f;

// The blink: three changes a second of the game clock, shown on the odd ones.
bool BlinkOn(float transition, float clock) { return transition == 0.0f && ((int32_t)(clock * 3.0f) & 1) != 0; }

void DrawWarning(const WarningDef& w, float x, float y, float angle) {
  HUD_SetSprite(TEX_Find("TEX_TIMEWARNING"), 2, HUD_PANEL_DEPTH, x + w.dx, y + w.dy, w.hw, w.hh);
  QUAD_SetGrey();
  // A new random angle on each draw makes the sign jitter; the second turn, about the panel's
  // centre, then carries it along with the sway.
  QUAD_Rotate(MATH_RandFloat(0.0f, 2.0f * MATH_PI));
  QUAD_RotateAbout(angle, x, y);
  QUAD_Draw();
}

// One panel with its text, its warning when asked for, and its light.
void DrawPanel(int32_t panel, const WarningDef* warning) {
  const PanelDef& d = kPanels[panel];
  float x, y, angle;
  HUD_PanelPlace(panel, MATH_EaseIn(PlayState.transitionLevel), FrameTimer.gameClock, &x, &y, &angle);
  HUD_SetSprite(TEX_Find(d.texture), -1, HUD_PANEL_DEPTH, x, y, d.hw, d.hh);
  QUAD_Rotate(angle);
  QUAD_SetGrey();
  QUAD_Draw();

  char text[32];
  HUD_PanelText(panel, text, sizeof text);
  TEXT_SetBox(x + d.box[0], y + d.box[1], x + d.box[2], y + d.box[3]);
  TEXT_SetColour(0.2f, 0.46f, 0.2f);
  // Same angle and pivot as the quad, or the text would drift off the swaying sign.
  TEXT_SetRotation(angle, x, y);
  TEXT_DrawA(text, 1.0f, d.xs, d.ys, 'c');

  if (warning) DrawWarning(*warning, x, y, angle);
  HUD_DrawPanelLight(x + d.lightX, y + d.lightY, angle, x, y);
}

// Counts the cells whose shape is set, so a board with holes gives less than width times height.
// The index test keeps a large map within BOARD_COLUMNS.
int32_t BoardColumns() {
  int32_t columns = 0;
  for (int32_t row = 0; row < BOARD_Map.height; row++)
    for (int32_t column = 0; column < BOARD_Map.width; column++) {
      const int32_t i = column + row * BOARD_Map.width;
      if (i >= 0 && i < BOARD_COLUMNS && BOARD_Map.shape[i]) columns++;
    }
  return columns;
}

void DrawChain() {
  HudPanelStateRec& s = HudPanelState;
  float& timer = PlayState.chainTimer;
  if (timer <= 0.0f) {
    // With -1 stored, the first whole second of the next chain differs from it and so ticks and
    // cues at once.
    s.lastTickSecond = s.lastCueSecond = -1;
    PlayState.chainCount = 0;
    return;
  }
  // The timer is a reference into PlayState, so the mascot, which stays put while it is above
  // zero, sees this countdown.
  timer -= FrameTimer.scaledFrameSeconds;
  if (timer <= 0.0f) {
    timer = 0.0f;
    // Nothing is drawn on the frame the time runs out; the chain count is cleared on the next
    // call.
    return;
  }
  // Full until a third of a second is left, then falling to zero: 0.2 s gives 0.6. It also scales
  // both texts, so they shrink as they go.
  const float f = std::fmin(kChainFadeRate * timer, 1.0f);
  const float y0 = -kPanelRise * MATH_EaseIn(PlayState.transitionLevel);
  TEXT_SetParamInt(1, PlayState.chainCount + 1);
  TEXT_SetBox(0.0f, y0 + 0.06f, 1.0f, 1.0f);
  TEXT_DrawA("T_IGT45", f, 0.55f * f, 0.7f * f, 'c');
  // Truncated, so 4.7 s shows 4 and the last second shows 0.
  const int32_t seconds = (int32_t)timer;
  char text[16];
  std::snprintf(text, sizeof text, "%d", (int)seconds);
  TEXT_SetBox(0.0f, y0 + 0.16f, 1.0f, 1.0f);
  TEXT_DrawA(text, f, 0.95f * f, 1.1f * f, 'c');
  if (seconds != s.lastTickSecond) {
    s.lastTickSecond = seconds;
    // The pitch falls with the time left: 40000 at 8 s, 22500 at 1 s. It applies to the next sound
    // played, so it must come just before the tick.
    SND_SetNextPitch(timer * kTickPitchPerSecond + kTickPitchBase);
    SND_Play(SND_Find("SND_BOMBTICK"), false, -1, 1.0f, 0.0f);
  }
  if (seconds != s.lastCueSecond) {
    s.lastCueSecond = seconds;
    const int32_t cue = HUD_ChainCue(seconds, PlayState.chainCount, BLOCK_Types[BT_GEM].liveCount, BoardColumns());
    // MASCOT_React takes 0 as a valid reaction, so "none" has to stop here.
    if (cue) MASCOT_React(cue);
  }
}

}  // namespace

void HUD_PanelPlace(int32_t panel, float e, float c, float* x, float* y, float* angle) {
  // An id outside the table falls back to the score panel.
  const PanelDef& d = kPanels[panel >= 0 && panel < HUD_PANELS ? panel : 0];
  *x = d.x0 + d.xe * e + d.xa * std::cos(d.xf * c);
  *y = kPanelY - kPanelRise * e + d.ya * std::sin(d.yf * c);
  *angle = d.swayAmp * (d.swaySin ? std::sin(d.swayFreq * c) : std::cos(d.swayFreq * c)) + d.swayOffset;
}

void HUD_PanelText(int32_t panel, char* out, int32_t size) {
  if (!out || size <= 0) return;
  switch (panel) {
    case HUD_PANEL_SCORE:
      std::snprintf(out, (size_t)size, "%08d", (int)PlayState.score);
      break;
    case HUD_PANEL_LEVEL:
      std::snprintf(out, (size_t)size, "%02d", (int)PlayState.arcadeLevel);
      break;
    case HUD_PANEL_TIME: {
      const float left = PlayState.timeLeft;
      // Clamped before the cast, since converting a float too big for the integer is undefined.
      // 75.9 s becomes 75 and prints as 01:15.
      const int32_t seconds = left > 0.0f ? (left < 2.0e9f ? (int32_t)left : 2000000000) : 0;
      std::snprintf(out, (size_t)size, "%02d:%02d", (int)(seconds / 60), (int)(seconds % 60));
      break;
    }
    default:
      std::snprintf(out, (size_t)size, "%d/%d", (int)PlayState.movesMade, (int)PlayState.moveLimit);
      break;
  }
}

bool HUD_TimeWarningShown(float transition, float clock, float timeLeft) {
  return BlinkOn(transition, clock) && timeLeft <= HUD_TIME_WARNING_SECONDS;
}

bool HUD_MovesWarningShown(float transition, float clock, int32_t movesMade, int32_t moveLimit) {
  // With a limit of 20 the warning starts at 17 moves made. A limit of 0 would pass this test too;
  // HUD_DrawPuzzle leaves the panel out in that case.
  return BlinkOn(transition, clock) && moveLimit - movesMade <= HUD_MOVES_WARNING_LEFT;
}

int32_t HUD_ChainCue(int32_t secondsLeft, int32_t chainCount, int32_t gemsAlive, int32_t columns) {
  switch (secondsLeft) {
    case 8:
      if (chainCount < 1) return 0;
      // With 16 columns, 14 gems ask for TRYBONUS and 13 for CHAIN1.
      if (chainCount == 1) return gemsAlive > columns - 3 ? MASCOT_REACT_TRYBONUS : MASCOT_REACT_CHAIN1;
      if (chainCount == 2) return MASCOT_REACT_CHAIN1;
      if (chainCount == 3) return MASCOT_REACT_CHAIN3;
      if (chainCount == 4) return MASCOT_REACT_CHAIN4;
      return MASCOT_REACT_CHAIN5;
    case 5:
      return MASCOT_REACT_COUNT5;
    case 4:
      return MASCOT_REACT_COUNT4;
    case 3:
      return MASCOT_REACT_COUNT3;
    case 2:
      return MASCOT_REACT_COUNT2;
    case 1:
      // With 16 columns it takes 20 gems for COUNT1; 19 or fewer give OHWELL.
      return gemsAlive > columns + 3 ? MASCOT_REACT_COUNT1 : MASCOT_REACT_OHWELL;
    default:
      return 0;
  }
}

void HUD_DrawArcade() {
  HUD_DrawMenuPanel();
  DrawPanel(HUD_PANEL_SCORE, nullptr);
  DrawPanel(HUD_PANEL_LEVEL, nullptr);
  DrawChain();
}

void HUD_DrawPuzzle() {
  HUD_DrawMenuPanel();
  // The raw transition level, not the eased one: the warnings blink only once it is exactly zero.
  const float t = PlayState.transitionLevel, c = FrameTimer.gameClock;
  DrawPanel(HUD_PANEL_TIME, HUD_TimeWarningShown(t, c, PlayState.timeLeft) ? &kTimeWarning : nullptr);
  if (PlayState.moveLimit != 0)
    DrawPanel(HUD_PANEL_MOVES,
              HUD_MovesWarningShown(t, c, PlayState.movesMade, PlayState.moveLimit) ? &kMovesWarning : nullptr);
}
