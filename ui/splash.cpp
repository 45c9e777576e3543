// The splash screens: their own frame loop, the optional pictures before
// and after the logo, and the studio's animated logo drawn in nine layers
// from the five logo textures (in the page texture slots while it runs).
#include "ui/splash.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/dev.h"
#include "render/quad.h"
#include "render/tex.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/cur.h"
#include "shell/key.h"
#include "shell/lmo.h"
#include "shell/maths.h"
#include "shell/mouse.h"
#include "ui/page.h"

// Shows the start-up screens one after another from a frame loop that ends when the last screen is
// done or the program quits. Each frame SPLASH_Screen takes the first screen that still has time
// left: the black delay, a picture, the logo, the second picture. Progress lives in SplashState,
// so SPLASH_Start must fill it before the first SPLASH_Screen. Skipping a screen moves its timer
// to the end, and the next frame falls through to the screen after it.
SplashStateRec SplashState;

namespace {

constexpr const char* kPre = "TEX_PRESPLASH";
constexpr const char* kPost = "TEX_POSTSPLASH";
constexpr const char* kLogoFormat = "TEX_HARROWFENSTUDIO%02d";
constexpr int32_t kLogoFrames = 5;             // 01..05 into slots 23..27
constexpr int32_t kLogoFirstSlot = TEX_ID_T_PAGE00 + 1;
constexpr int32_t kLogoExtraSlot = TEX_ID_T_PAGE00 + 6;   // 06 and 07, when present, into 28 and 29
constexpr float kWindowDelay = 0.5f, kFullScreenDelay = 2.0f;
constexpr float kFade = 0.1f;                  // of a picture's or the logo's time: half a second
constexpr float kGrey = 0.5f;
constexpr int32_t kGrid = 16;                  // the sprite sheet's cells

SplashStateRec& S = SplashState;

bool LeftPressed() { return MouseState.button[MOUSE_LEFT].justPressed != 0; }
void ConsumePress() { MouseState.button[MOUSE_LEFT].justPressed = 0; }

void LogoName(char* out, size_t cap, int32_t n) { std::snprintf(out, cap, kLogoFormat, (int)n); }

// Loads one optional picture: present, and whether it is 1024 x 768.
void LoadPicture(const char* name, uint8_t* present, uint8_t* exact, int32_t* texture) {
  TEX_AddPointFiltered(name);
  *texture = LMO_LoadTexture(name);
  *present = *texture != 0;
  *exact = *present && TextureSlots[*texture].width == 1024.0f && TextureSlots[*texture].height == 768.0f;
}

// One frame of a picture with its half-second fades; true while it shows.
bool Picture(uint8_t present, uint8_t exact, int32_t texture, float* timer) {
  // An absent or finished picture gives false at once, so SPLASH_Screen goes on to the next screen
  // within the same frame.
  if (!present || *timer <= 0.0f) return false;
  *timer = std::max(0.0f, *timer - FrameTimer.scaledFrameSeconds / SPLASH_PICTURE_SECONDS);
  // The timer falls from 1 to 0: at 0.95 and again at 0.05 the brightness is 0.5, and from 0.9
  // down to 0.1 it is full.
  float b = 1.0f;
  if (*timer < kFade) b = *timer / kFade;
  else if (*timer > 1.0f - kFade) b = (1.0f - *timer) / kFade;
  b = std::clamp(b, 0.0f, 1.0f);
  DEV_SetBlend(0);
  QUAD_SetDepth(SPLASH_DEPTH);
  // Brightness scales the colour while alpha stays 1, so the picture fades from and to black.
  QUAD_SetColour(kGrey * b, kGrey * b, kGrey * b, 1.0f);
  if (exact) {
    QUAD_DrawFullScreen(texture, false, true, false, false);
  } else {
    DEV_SetTexture(texture, 0);
    QUAD_SetRect(0.0f, 0.0f, 1.0f, 1.0f);
    QUAD_ResetUV();
    QUAD_Draw();
  }
  if (LeftPressed()) {
    // The press is cleared because the next screen tests the same flag and would be skipped by the
    // same click.
    ConsumePress();
    *timer = 0.0f;
  }
  return true;
}

// A logo layer about its centre: texture slot, blend, half sizes.
void Layer(int32_t slot, int32_t blend, float cx, float cy, float hw, float hh, float turn) {
  // Colour and texture coordinates are not set here: the caller sets them first, and several
  // layers may share one colour.
  DEV_SetTexture(slot, 0);
  DEV_SetBlend(blend);
  QUAD_SetRect(cx - hw, cy - hh, cx + hw, cy + hh);
  QUAD_SetDepth(SPLASH_DEPTH);
  if (turn != 0.0f) QUAD_Rotate(turn);
  QUAD_Draw();
}

void Cells(int32_t column, int32_t row, int32_t columns, int32_t rows) {
  QUAD_SetUVPixels(column, row, columns, rows, kGrid);
}

}  // namespace

bool SPLASH_Run() {
  SPLASH_Start();
  for (;;) {
    // 3.1
    WIN_PumpMessages();
    if (AppState.quit) return false;
    // 3.2, 3.3
    if (!TIME_Update() || !TestRestore()) continue;
    MOUSE_Update();
    KEY_UpdateModifiers();
    // When no scene can begin, the loop returns to the message pump, so a quit is still noticed.
    if (!DEV_BeginScene()) continue;
    DEV_SetViewport(-1, -1);
    DEV_Clear(true, 0, 0, 0);
    DEV_SetDefaultStates();
    // 3.4, 3.5
    const bool done = SPLASH_Screen();
    // The scene is closed and presented before done is tested, so the last frame does not leave it
    // open.
    DEV_EndScene();
    DEV_Present();
    if (done) break;
  }
  // 4.
  SPLASH_End();
  return true;
}

void SPLASH_Start() {
  S = SplashStateRec{};
  S.preTimer = S.postTimer = 1.0f;
  S.firstRun = 1;
  // 1.
  LoadPicture(kPre, &S.preSplash, &S.preExact, &S.preTexture);
  LoadPicture(kPost, &S.postSplash, &S.postExact, &S.postTexture);
  // 2.
  TIME_Reset();
  // The delay is compared with gameClock, so the timing is reset after the pictures are loaded.
  S.startDelay = Config.windowed ? kWindowDelay : kFullScreenDelay;
  CUR_Show(false);
}

bool SPLASH_Screen() {
  if (FrameTimer.gameClock <= S.startDelay) return false;
  if (Picture(S.preSplash, S.preExact, S.preTexture, &S.preTimer)) return false;
  if (S.logoClock < SPLASH_LOGO_SECONDS) {
    SPLASH_Maker();
    return false;
  }
  if (Picture(S.postSplash, S.postExact, S.postTexture, &S.postTimer)) return false;
  return true;
}

void SPLASH_End() { CUR_Show(true); }

// SPLASH_Screen ignores the result and tests logoClock, so each way of ending the logo must also
// move that clock to its end.
bool SPLASH_Maker() {
  char name[TEX_NAME_SIZE];
  // 1.
  LogoName(name, sizeof name, 1);
  if (!LMO_HasCID(name)) {
    S.logoClock = SPLASH_LOGO_SECONDS;
    return true;
  }
  // 2.
  DEV_SetCull(false);
  // The layers share one depth, so the order of the draws below decides what covers what.
  DEV_SetZBuffer(false);
  // 3.
  if (S.firstRun) {
    S.firstRun = 0;
    TEX_AddPointFiltered(name);
    for (int32_t i = 0; i < kLogoFrames; i++) {
      LogoName(name, sizeof name, i + 1);
      LMO_LoadTempTexture(kLogoFirstSlot + i, name);
    }
    LogoName(name, sizeof name, kLogoFrames + 1);
    if (LMO_HasCID(name)) {
      LMO_LoadTempTexture(kLogoExtraSlot, name);
      LogoName(name, sizeof name, kLogoFrames + 2);
      LMO_LoadTempTexture(kLogoExtraSlot + 1, name);
    }
  }
  // 4.
  S.logoClock += FrameTimer.smoothedFrameSeconds;
  float p = S.logoClock / SPLASH_LOGO_SECONDS;
  const bool over = p > 1.0f;
  if (over) p = 1.0f;
  S.phaseA += 2.0f * FrameTimer.scaledFrameSeconds;
  S.phaseA -= std::floor(S.phaseA);
  // phaseB grows by 1 in six scaled seconds, about 0.83 over the logo, so a layer turned by
  // MATH_TWO_PI * b makes roughly 300 degrees.
  S.phaseB += FrameTimer.scaledFrameSeconds / 6.0f;
  const float b = S.phaseB;
  // 5. Slots 23..27 hold frames 01..05.
  const int32_t front = kLogoFirstSlot, sheet = kLogoFirstSlot + 1, mist = kLogoFirstSlot + 2,
                lights = kLogoFirstSlot + 3, emblem = kLogoFirstSlot + 4;
  // Centre and half sizes of the area x 0.33 to 0.67, y 0.1366667 to 0.59, which several layers
  // share.
  const float wx = 0.5f, wy = (0.1366667f + 0.59f) * 0.5f, whw = 0.17f, whh = (0.59f - 0.1366667f) * 0.5f;
  QUAD_SetGrey();
  Cells(3, 3, 1, 1);
  Layer(sheet, -1, wx, wy, whw, whh, 0.0f);
  Cells(10, 7, 6, 6);
  Layer(sheet, -1, 0.86f, 0.59f, 0.0927273f, 0.1236364f, MATH_TWO_PI * b);
  // A strip 0.6 wide slides across the sheet with b; its right edge reaches 1 at b = 0.45.
  QUAD_SetUV(0.8f * b + 0.04f, 0.8125f, 0.8f * b + 0.64f, 1.0f);
  Layer(sheet, -1, 0.5f, 0.72f, 0.1418727f, 0.0630545f, 0.0f);
  Cells(0, 0, 9, 9);
  Layer(sheet, -1, 0.24f, 0.34f, 0.1390909f, 0.1854545f, MATH_PI * b + 2.32f);
  Cells(9, 0, 7, 7);
  Layer(sheet, -1, 0.56f, 1.0f, 0.1081818f, 0.1442424f, 0.13f - MATH_TWO_PI * b);
  QUAD_SetColour(0.08f, 0.07f, 0.12f, 1.0f);
  QUAD_SetUV(0.0f, b, 1.0f, b + 1.15f);
  Layer(mist, 3, wx, wy, whw, whh, -0.2f);
  QUAD_SetColour(0.06f, 0.08f, 0.03f, 1.0f);
  QUAD_SetUV(0.0f, 0.0f, 2.0f, 2.0f);
  Layer(lights, 2, wx, wy, whw, whh, 0.0f);
  QUAD_SetGrey();
  QUAD_ResetUV();
  Layer(emblem, 2, wx, wy + 0.022f, whw * 0.825f, whh * 0.825f, 0.0f);
  DEV_SetBlend(-1);
  QUAD_SetDepth(SPLASH_DEPTH);
  QUAD_DrawFullScreen(front, true, true, false, false);
  // 6. The veil: a flat black from a corner of the lights' texture.
  float veil = 0.0f;
  // At p = 0.05 and at p = 0.95 the ease is given 0.5; between 0.1 and 0.9 the veil stays 0 and is
  // not drawn.
  if (p < 0.1f) veil = MATH_EaseIn(1.0f - p / 0.1f);
  else if (p > 0.9f) veil = MATH_EaseIn((p - 0.9f) / 0.1f);
  if (veil > 0.0f) {
    QUAD_SetColour(0.0f, 0.0f, 0.0f, veil);
    QUAD_SetUV(0.9f, 0.9f, 0.91f, 0.91f);
    Layer(lights, -1, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f);
  }
  // 7.
  if (over || LeftPressed()) {
    if (LeftPressed()) ConsumePress();
    S.logoClock = SPLASH_LOGO_SECONDS;
    PAGE_FreeTextures();
    return true;
  }
  return false;
}
