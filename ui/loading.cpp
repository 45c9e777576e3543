// The loading screen, drawn by the archive loader's progress reports while
// every item of the content loads (its hooks are registered by the start-up).
#include "ui/loading.h"

#include <algorithm>

#include "render/dev.h"
#include "render/quad.h"
#include "render/tex.h"
#include "shell/app.h"
#include "shell/key.h"
#include "shell/lmo.h"
#include "shell/mouse.h"

namespace {

constexpr int32_t kBackSlot = TEX_ID_T_00, kBarSlot = TEX_ID_T_00 + 1;
constexpr float kBarLeft = 0.4f, kBarTop = 0.52f, kBarWidth = 0.2f, kBarBottom = 0.66f;
constexpr float kBackDepth = 0.9997f, kBarDepth = 0.0003f;

}  // namespace

void LOADING_OnStart() { LOADING_LoadTextures(); }

void LOADING_LoadTextures() {
  LMO_LoadTempTexture(kBackSlot, "TEX_LOADINGBACK");
  LMO_LoadTempTexture(kBarSlot, "TEX_LOADINGBAR");
}

void LOADING_OnProgress(float progress, bool skip) {
  if (!skip) LOADING_Draw(progress);
}

void LOADING_Draw(float progress) {
  progress = std::clamp(progress, 0.0f, 1.0f);
  // 1.
  WIN_PumpMessages();
  if (!TestRestore() || !DEV_BeginScene()) return;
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
}
