// The widgets and their shared state. Frames and the dialog window are drawn
// here for the text box frames as well.
#include "ui/widget.h"

#include "render/quad.h"
#include "render/state.h"
#include "render/tex.h"
#include "shell/cfg.h"
#include "ui/text.h"

namespace {

float (*WindowScrollHook)() = nullptr;

// A plain box of the white texture.
void Box(float x0, float y0, float x1, float y1, float grey, float alpha) {
  QUAD_SetRect(x0, y0, x1, y1);
  QUAD_SetUV(0.0f, 0.0f, 1.0f, 1.0f);
  QUAD_SetColour(grey, grey, grey, alpha);
  QUAD_Draw();
}

void White() {
  DEV_SetTexture(TEX_ID_FX_WHITE, 0);
  DEV_SetBlend(-1);
  QUAD_SetDepth(UI_DEPTH);
}

}  // namespace

void UI_SetWindowScrollHook(float (*hook)()) { WindowScrollHook = hook; }

void UI_DrawFrame(int32_t type, float x0, float y0, float x1, float y1, float alpha) {
  const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f, hw = (x1 - x0) * 0.5f, hh = (y1 - y0) * 0.5f;
  switch (type) {
    case UI_FRAME_WINDOW: UI_DrawWindow(cx, cy, hw, hh, alpha); break;
    case UI_FRAME_BOX: {
      const float px = 1.0f / (float)Config.width, py = 1.0f / (float)Config.height;
      White();
      Box(x0 - px, y0 - py, x1 + px, y1 + py, 0.3f, alpha);
      Box(x0, y0, x1, y1, 0.0f, alpha);
      break;
    }
    case UI_FRAME_SHADOWED: {
      constexpr float gx = 0.002f, gy = 0.0026667f, sx = 0.004f, sy = 0.0066667f;
      White();
      Box(x0 - gx + sx, y0 - gy + sy, x1 + gx + sx, y1 + gy + sy, 0.0f, 0.15f * alpha);
      Box(x0 - gx, y0 - gy, x1 + gx, y1 + gy, 0.5f, 0.5f * alpha);
      Box(x0, y0, x1, y1, 0.0f, 0.6f * alpha);
      break;
    }
    default: break;
  }
}

void UI_DrawWindow(float cx, float cy, float hw, float hh, float alpha) {
  const float x0 = cx - hw, y0 = cy - hh, x1 = cx + hw, y1 = cy + hh;
  const float scroll = WindowScrollHook ? WindowScrollHook() : 0.0f;
  // The pattern repeats five times across the screen and stays square on a 4:3 screen.
  constexpr float kAcross = 5.0f, kDown = 3.7593985f;
  DEV_SetTexture(TEX_Find("TEX_WINDOW"), 0);
  DEV_SetBlend(3);
  QUAD_SetDepth(TextState.depth);
  QUAD_SetRect(x0, y0, x1, y1);
  QUAD_SetUV(kAcross * x0 + scroll, kDown * y0, kAcross * x1 + scroll, kDown * y1);
  QUAD_SetColour(0.35f * alpha, 0.25f * alpha, 0.35f * alpha, 1.0f);
  QUAD_Draw();
  // The rim: four light strips added around it.
  constexpr float kRimY = 0.0066667f, kRimX = 0.005f;
  DEV_SetTexture(TEX_ID_FX_WHITE, 0);
  DEV_SetBlend(2);
  const float g = 0.1f * alpha;
  Box(x0 - kRimX, y0 - kRimY, x1 + kRimX, y0, g, 1.0f);
  Box(x0 - kRimX, y1, x1 + kRimX, y1 + kRimY, g, 1.0f);
  Box(x0 - kRimX, y0, x0, y1, g, 1.0f);
  Box(x1, y0, x1 + kRimX, y1, g, 1.0f);
}
