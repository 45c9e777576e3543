// Banners, the move hint and the menu panel over play.
#include "scenery/hudbanner.h"

#include <algorithm>
#include <cmath>

#include "board/board.h"
#include "board/move.h"
#include "render/dev.h"
#include "render/quad.h"
#include "render/tex.h"
#include "render/vec.h"
#include "render/view.h"
#include "scenery/hud.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/maths.h"
#include "shell/mouse.h"
#include "sound/snd.h"
#include "ui/lang.h"
#include "ui/text.h"
#include "ui/widget.h"
#include "world/obj.h"

// Draws the timed banners, the move hint, and the swaying corner panel with its pause button.
// Their state lives outside the functions: timers in PlayState and HudState, and here an alarm
// flag that the level-up and warning banners share. The banners, the hint and the button advance
// their own timers and fades as they draw, so a second call in one frame would run them at double
// speed. HUD_Frame's pause check has to come before the button is drawn: it sets the permission
// the button uses up, and reads the click the button left the frame before.
HudBannerStateRec HudBannerState;

namespace {

HudStateRec& H = HudState;

constexpr float kDepth = 0.0003f;
constexpr int32_t kPlayMode = 2;
constexpr float kLevelUpShown = 0.6f;   // the banner shows once its timer is below this
constexpr float kHintRaise = 0.5f;      // the arrows cross above the block's middle
constexpr float kHintReach = 0.6f;
constexpr float kHintHalfWidth = 0.015f;
constexpr float kCaptionGreen[3] = {0.2f, 0.46f, 0.2f};

const char* const kWaveTexts[] = {"T_IGT40", "T_IGT41", "T_IGT42", "T_IGT43"};

// The screen point where a world point is seen, in 0..1 of the back buffer.
void Project(const Vector& world, float* x, float* y) {
  Vector screen;
  VIEW_Project(world, screen);
  const float w = Config.width > 0 ? (float)Config.width : 1.0f;
  const float h = Config.height > 0 ? (float)Config.height : 1.0f;
  *x = screen.x / w;
  *y = screen.y / h;
}

const Block* BlockOf(const Object* obj) { return obj ? (const Block*)obj->buffer : nullptr; }

// An object without a block counts as being removed, so callers need no null check of their own.
bool BeingRemoved(const Object* obj) {
  const Block* block = BlockOf(obj);
  return !block || block->removalState != BLOCK_ALIVE;
}

}  // namespace

// Takes a centre and half sizes. The colour is left to the caller, and any turn must follow this
// call because the rectangle is set anew here.
void HUD_SetSprite(int32_t texture, int32_t blend, float depth, float cx, float cy, float hw, float hh) {
  DEV_SetTexture(texture, 0);
  DEV_SetBlend(blend);
  QUAD_SetDepth(depth);
  QUAD_SetRect(cx - hw, cy - hh, cx + hw, cy + hh);
  QUAD_ResetUV();
}

// A new random radius on each call makes the light flicker. The first turn carries it around (px,
// py) with the panel's sway, the second spins it with the game clock.
void HUD_DrawPanelLight(float cx, float cy, float angle, float px, float py) {
  const float r = MATH_RandFloat(0.02f, 0.01f);
  HUD_SetSprite(TEX_Find("TEX_PANELLIGHT"), 2, kDepth, cx, cy, r, 1.2f * r);
  QUAD_SetColour(0.4f, 0.1f, 0.1f, 1.0f);
  QUAD_RotateAbout(angle, px, py);
  QUAD_Rotate(2.0f * FrameTimer.gameClock);
  QUAD_Draw();
}

/*---- banners ----*/

void HUD_DrawGo() {
  if (H.goTimer <= 0.0f) return;
  H.goTimer = std::max(H.goTimer - FrameTimer.smoothedFrameSeconds / HUD_GO_SECONDS, 0.0f);
  const float p = 1.0f - H.goTimer;
  // Brightness comes in over the first tenth. The size input stays at 1 for the first half, then
  // falls to 0: at p = 0.75 it is 1 - 0.5 = 0.5. As v shrinks the sign also turns, up to half a
  // turn.
  const float g = std::min(p / 0.1f, 1.0f);
  const float v = MATH_EaseOut(1.0f - std::max((p - 0.5f) * 2.0f, 0.0f));
  DEV_SetTexture(TEX_Find("TEX_GO"), 0);
  DEV_SetBlend(-1);
  QUAD_SetDepth(kDepth);
  QUAD_SetRect(0.28f, 0.20666665f, 0.72f, 0.79333335f);
  QUAD_ResetUV();
  QUAD_Rotate((1.0f - v) * MATH_PI);
  QUAD_Scale(v, -1.0f, -1.0f);
  QUAD_SetColour(0.5f, 0.5f, 0.5f, v * g);
  QUAD_Draw();
}

void HUD_DrawLevelUp() {
  float& timer = PlayState.levelUpBanner;
  if (timer <= 0.0f) return;
  // The timer loses 0.5 a second, so the banner, hidden until 0.6, is on show for about 1.2
  // seconds of game time.
  timer -= 0.5f * FrameTimer.scaledFrameSeconds;
  if (timer <= 0.0f) {
    // The banner's end arms the wave alarm and holds the next wave a second.
    HudBannerState.waveAlarm = 1;
    timer = 0.0f;
    PlayState.waveTimer = 1.0f;
  } else if (timer >= kLevelUpShown) {
    return;
  }
  // k runs from 1 to 0 while the banner shows. The text grows to full size by k = 0.8 and fades
  // from k = 0.4: a timer of 0.12 gives k = 0.2 and alpha 0.5. On the last frame k is 0, so the
  // text is drawn with alpha 0.
  const float k = timer / kLevelUpShown;
  const float s = std::min((1.0f - k) / 0.2f, 1.0f);
  const float a = 1.0f - std::max((0.4f - k) / 0.4f, 0.0f);
  TEXT_SetBox(0.0f, 0.445f, 1.0f, 1.0f);
  TEXT_DrawA("T_IGT38", a, 0.55f * s, 0.7f * s, 'c');
  TEXT_SetParamInt(1, 100 * PlayState.arcadeLevel);
  TEXT_SetBox(0.0f, 0.505f, 1.0f, 1.0f);
  TEXT_DrawA("T_IGT39", a, 0.95f * s, 1.1f * s, 'c');
}

void HUD_DrawWarning() {
  float& timer = PlayState.waveWarningTimer;
  if (timer <= 0.0f) return;
  timer = std::max(timer - FrameTimer.scaledFrameSeconds, 0.0f);
  // Bit 8 of sixteenths changes every half second: the alarm once a second.
  if ((((int32_t)(timer * 16.0f)) & 8) == 0) {
    HudBannerState.waveAlarm = 1;
  } else if (HudBannerState.waveAlarm) {
    HudBannerState.waveAlarm = 0;
    SND_Play(SND_Find("SND_ALARM"), false, -1, 1.0f, 0.0f);
  }
  const int32_t type = PlayState.waveType;
  // A wave type outside the table still sounds the alarm but shows no text.
  if (type < 0 || type >= (int32_t)(sizeof kWaveTexts / sizeof kWaveTexts[0])) return;
  TEXT_SetBox(0.0f, 0.45f, 1.0f, 1.0f);
  TEXT_DrawA(kWaveTexts[type], std::min(3.0f * timer, 1.0f), 0.95f, 1.1f, 'c');
}

/*---- the move hint ----*/

void HUD_DrawMoveHint() {
  // Leaves the hint's state and fade as they were while tips are hidden.
  if (HUD_Hooks.hideTips()) return;
  const float dts = FrameTimer.smoothedFrameSeconds;
  const bool inPlay = HUD_Hooks.gameMode() == kPlayMode;
  // The held block's object as the rules found it this frame; only play
  // refreshes it, so no other mode may trust it.
  H.hintBlock = inPlay && !MouseState.outside ? BoardMoves.heldObject : nullptr;
  // The dying test comes before the block is looked at, and clears the pointer for the rest of the
  // frame.
  if (H.hintBlock && H.hintBlock->state == OBJ_STATE_DYING) H.hintBlock = nullptr;
  const bool usable = H.hintBlock && !BeingRemoved(H.hintBlock);

  if (MouseState.outside) {
    H.hintState = -1;
  } else if (!inPlay || HUD_Paused() || WidgetState.mouseTakenLastFrame || PlayState.transitionLevel != 0.0f) {
    H.hintState = 0;
  } else {
    H.hintState = 0;
    // The hold time adds up only while the button is down on a usable block; letting go or losing
    // the block starts it again from zero.
    if (MouseState.button[MOUSE_LEFT].down && usable) {
      H.hintHold += dts;
      if (H.hintHold > HUD_HINT_HOLD_SECONDS) {
        H.hintState = 1;
        H.hintFade = std::min(H.hintFade + dts / HUD_HINT_FADE_SECONDS, 1.0f);
      }
    } else {
      H.hintHold = 0.0f;
    }
  }
  if (H.hintState != 1) H.hintFade = std::max(H.hintFade - dts / HUD_HINT_FADE_SECONDS, -0.01f);

  // Position and directions are copied while the block is usable, so the arrows can fade out in
  // place after it is dropped or removed.
  if (usable) {
    H.hintPosition = H.hintBlock->transform.position;
    H.hintDirections = BoardMoves.pushBits;
    H.hintValid = 1;
  }
  if (H.hintFade <= 0.0f || !H.hintValid) {
    H.hintBlock = nullptr;
    return;
  }

  VIEW_SetIdentityWorld();
  const Vector centreWorld{H.hintPosition.x, H.hintPosition.y, H.hintPosition.z + kHintRaise};
  float cx, cy;
  Project(centreWorld, &cx, &cy);
  // The ends in the order of the push bits: +x, -x, +y, -y.
  const Vector offsets[4] = {{kHintReach, 0, 0}, {-kHintReach, 0, 0}, {0, kHintReach, 0}, {0, -kHintReach, 0}};
  // Must keep the same order as offsets, since one index picks both the arrow's end and its push
  // bit.
  const int32_t bits[4] = {BOARD_PUSH_PLUS_X, BOARD_PUSH_MINUS_X, BOARD_PUSH_PLUS_Y, BOARD_PUSH_MINUS_Y};
  float ex[4], ey[4];
  for (int32_t i = 0; i < 4; i++) {
    Vector end = centreWorld;
    VEC_Add(end, offsets[i]);
    Project(end, &ex[i], &ey[i]);
  }
  DEV_SetTexture(TEX_Find("TEX_POINTER"), 0);
  DEV_SetBlend(-1);
  QUAD_SetDepth(kDepth);
  const float alpha = 0.8f * H.hintFade;
  // All four black outlines go down before any arrow, so no outline covers a neighbouring arrow.
  // Each is enlarged 1.4 times about a point 30% of the way from the tip to the centre.
  for (int32_t i = 0; i < 4; i++) {
    QUAD_SetLine(cx, cy, ex[i], ey[i], kHintHalfWidth);
    QUAD_SetUV(0.5f, 0.0f, 1.0f, 0.5f);
    QUAD_Scale(1.4f, ex[i] + 0.3f * (cx - ex[i]), ey[i] + 0.3f * (cy - ey[i]));
    QUAD_SetColour(0.0f, 0.0f, 0.0f, alpha);
    QUAD_Draw();
  }
  for (int32_t i = 0; i < 4; i++) {
    // Directions the block can be pushed in are drawn lighter than the others.
    const float grey = (H.hintDirections & bits[i]) ? 0.5f : 0.1f;
    QUAD_SetLine(cx + 0.05f * (ex[i] - cx), cy + 0.05f * (ey[i] - cy), ex[i], ey[i], kHintHalfWidth);
    QUAD_SetUV(0.5f, 0.0f, 1.0f, 0.5f);
    QUAD_SetColour(grey, grey, grey, alpha);
    QUAD_Draw();
  }
}

/*---- the menu panel ----*/

void HUD_DrawMenuPanel() {
  // The transition level pushes the panel right and down, out past the screen's corner, and lets
  // it slide back as the level falls to 0.
  const float e = MATH_EaseIn(PlayState.transitionLevel);
  const float c = FrameTimer.gameClock;
  const float a = 0.15f * std::sin(1.9f * c + MATH_PI) - 0.075f;
  // Stored before the button is drawn, because its caption turns by this angle.
  H.menuSway = a;
  const float x = 0.95f + 0.2f * e + 0.01f * std::sin(0.5f * c);
  const float y = 0.94f + 0.4f * e + 0.02f * std::cos(0.6f * c);
  HUD_SetSprite(TEX_Find("TEX_MENUPANEL"), -1, kDepth, x, y, 0.08f, 0.1f);
  QUAD_Rotate(a);
  QUAD_SetGrey();
  QUAD_Draw();
  Matrix turn;
  MAT_RotationZ(turn, a);
  Vector offset;
  // The button's offset is turned by the same sway, which keeps it at one spot on the panel.
  MAT_TransformPoint(turn, offset, Vector{-0.023f, -0.045f, 0.0f});
  HUD_DrawMenuButton(x + offset.x, y + offset.y, 0.005f, 0.0f);
  HUD_DrawPanelLight(x - 0.06f, y + 0.004f, a, x, y);
}

void HUD_DrawMenuButton(float x, float y, float size, float) {
  const float dt = FrameTimer.smoothedFrameSeconds;
  const float l = (H.buttonHover * size + 0.03f) * H.buttonVisibility;
  // A click lasts one frame: it is cleared here and set again below only by a new press.
  H.menuClicked = 0;
  H.menuPulse -= H.menuPulse * 2.0f * dt;
  if (H.pauseAllowed) {
    // Closes a share of the remaining gap each frame: with dt = 0.03 a tenth of it, so the button
    // eases in and slows near the end.
    H.buttonVisibility += (1.0f - H.buttonVisibility) * dt / 0.3f;
    const bool over = std::fabs(MouseState.x - x) < HUD_MENU_BUTTON_REACH &&
                      std::fabs(MouseState.y - y) < HUD_MENU_BUTTON_REACH;
    if (over) {
      if (!H.hoverSoundPlayed) UI_PlayHover();
      H.hoverSoundPlayed = 1;
      H.buttonHover += (1.0f - H.buttonHover) * dt / 0.1f;
      // A press that a widget took last frame is ignored, so one click does not also open the
      // pause.
      if (MouseState.button[MOUSE_LEFT].justPressed && !WidgetState.mouseTakenLastFrame) {
        H.menuClicked = 1;
        UI_PlayClick();
      }
    } else {
      H.hoverSoundPlayed = 0;
      H.buttonHover += (0.0f - H.buttonHover) * dt / 0.2f;
    }
  } else {
    H.buttonVisibility += (0.0f - H.buttonVisibility) * dt / 0.3f;
  }

  H.buttonSpin += (1.5f * H.buttonHover + 0.6f) * dt;
  const float k = 0.5f * H.buttonHover + 0.5f, p = H.menuPulse, v = H.buttonVisibility;
  HUD_SetSprite(TEX_Find("TEX_MENUBUTTON"), 2, HUD_MENU_BUTTON_DEPTH, x, y, 0.75f * l, l);
  // Red and blue are scaled by the pulse, so the button is green at rest and flashes grey to white
  // right after a toggle.
  QUAD_SetColour(k * p * v, k * v, k * p * v, 1.0f);
  QUAD_Rotate(0.3f - H.buttonSpin);
  QUAD_Draw();
  QUAD_Rotate(2.0f * H.buttonSpin + 1.5f);
  QUAD_Draw();
  QUAD_Rotate(H.buttonSpin + 0.5f);
  QUAD_Draw();

  const float w = (0.1f * H.buttonHover + 0.6f + 0.05f * p) * v;
  TEXT_SetBox(x - 0.2f, y, x + 0.2f, 1.0f);
  TEXT_SetRotation(H.menuSway, x, y);
  TEXT_SetColour(kCaptionGreen[0], kCaptionGreen[1], kCaptionGreen[2]);
  TEXT_DrawA("T_IGT44", (0.3f * H.buttonHover + 0.7f) * v, 0.6f * w, w, 'c');
  // Uses up this frame's permission; unless HUD_Frame grants it again, the button fades out and
  // takes no clicks.
  H.pauseAllowed = 0;
}
