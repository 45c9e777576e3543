// The loading screen, drawn by the archive loader's progress reports while
// every item of the content loads (its hooks are registered by the start-up).
#include "ui/loading.h"

#include <algorithm>
#include <cmath>

#include "platform/timer.h"
#include "render/dev.h"
#include "render/quad.h"
#include "render/tex.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/key.h"
#include "shell/lmo.h"
#include "shell/mouse.h"

namespace {

constexpr int32_t kBackSlot = TEX_ID_T_00, kBarSlot = TEX_ID_T_00 + 1;
constexpr float kBarLeft = 0.4f, kBarTop = 0.52f, kBarWidth = 0.2f, kBarBottom = 0.66f;
constexpr float kBackDepth = 0.9997f, kBarDepth = 0.0003f;

// Seconds on the machine's clock (the millisecond tick without a counter,
// whose difference is taken across its wrap).
int64_t ClockNow() { return TIMER_HasCounter() ? TIMER_Counter() : (int64_t)TIMER_Ticks(); }
double ClockSeconds(int64_t from, int64_t to) {
  if (!TIMER_HasCounter()) return (double)(uint32_t)((uint32_t)to - (uint32_t)from) / 1000.0;
  return (double)(to - from) / (double)TIMER_Frequency();
}

// The first frame, the full bar, and otherwise a bar grown by a pixel or
// more once a frame's time has passed. Presenting each report would cost
// the loader's time many times over on a slow renderer.
bool Due(float progress, int64_t now) {
  const LoadingStateRec& s = LoadingState;
  if (s.frames == 0) return true;
  if (progress >= 1.0f) return s.shown < 1.0f;
  const float pixels = std::fabs(progress - s.shown) * kBarWidth * (float)Config.width;
  return pixels >= 1.0f && ClockSeconds(s.shownAt, now) >= LOADING_FRAME_SECONDS;
}

// One frame; false when the device could not draw it.
bool DrawFrame(float progress);

}  // namespace

LoadingStateRec LoadingState;

void LOADING_OnStart() {
  LoadingState = LoadingStateRec{};
  LOADING_LoadTextures();
}

void LOADING_LoadTextures() {
  LMO_LoadTempTexture(kBackSlot, "TEX_LOADINGBACK");
  LMO_LoadTempTexture(kBarSlot, "TEX_LOADINGBAR");
}

void LOADING_OnProgress(float progress, bool skip) {
  if (skip) return;
  progress = std::clamp(progress, 0.0f, 1.0f);
  const int64_t now = ClockNow();
  if (!Due(progress, now)) {
    // Not drawn, but a closed window still stops the load.
    WIN_PumpMessages();
    return;
  }
  if (!DrawFrame(progress)) return;
  LoadingState.frames++;
  LoadingState.shown = progress;
  LoadingState.shownAt = now;
}

void LOADING_Draw(float progress) { DrawFrame(progress); }

namespace {

bool DrawFrame(float progress) {
  progress = std::clamp(progress, 0.0f, 1.0f);
  // 1.
  WIN_PumpMessages();
  if (!TestRestore() || !DEV_BeginScene()) return false;
  // 2.
  MOUSE_Update();
  KEY_UpdateModifiers();
  DEV_SetViewport(-1, -1);
  DEV_Clear(true, 0, 0, 0);
  DEV_SetDefaultStates();
  // 3.
  DEV_SetBlend(0);
  QUAD_SetDepth(kBackDepth);
  QUAD_DrawFullScreen(kBackSlot, true, true, false, false);
  // 4. The texture's upper half is the frame, its lower half the fill.
  DEV_SetTexture(kBarSlot, 0);
  DEV_SetBlend(-1);
  QUAD_SetDepth(kBarDepth);
  QUAD_SetColour(0.5f, 0.5f, 0.5f, 1.0f);
  QUAD_SetRect(kBarLeft, kBarTop, kBarLeft + kBarWidth, kBarBottom);
  QUAD_SetUV(0.0f, 0.0f, 1.0f, 0.5f);
  QUAD_Draw();
  QUAD_SetRect(kBarLeft, kBarTop, kBarLeft + kBarWidth * progress, kBarBottom);
  QUAD_SetUV(0.0f, 0.5f, progress, 1.0f);
  QUAD_Draw();
  // 5.
  DEV_EndScene();
  DEV_Present();
  return true;
}

}  // namespace
