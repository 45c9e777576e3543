// Screen effects: the flash table and its sums, the letterbox, the fade and
// the darkening quads, glare sprites on their screen-quad material, and the
// effects' start-up and level-start resets.
#include "effects/fx.h"

#include <cmath>
#include <cstring>

#include "effects/cloth.h"
#include "effects/streamer.h"
#include "effects/water.h"
#include "platform/gfx.h"
#include "render/dev.h"
#include "render/quad.h"
#include "render/tex.h"
#include "render/view.h"
#include "scenery/hud.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/maths.h"
#include "world/cam.h"

Flash FxFlashes[FX_FLASHES] = {
  {"BIGBOMB_A", 0.4f, 0.4f, 0.4f, 0.3f, 0.3f, 0, 0, 0.0f, 0},
  {"BIGBOMB_B", 0.1f, 0.0f, 0.0f, 0.5f, 0.5f, 0, 0, 0.0f, 0},
  {"RED", 0.45f, 0.0f, 0.0f, 0.8f, 0.8f, 0, 0, 0.0f, 0},
  {"GREEN", 0.0f, 0.45f, 0.0f, 0.8f, 0.8f, 0, 0, 0.0f, 0},
  {"BLUE", 0.0f, 0.0f, 0.45f, 0.8f, 0.8f, 0, 0, 0.0f, 0},
  {"PURPLE", 0.45f, 0.0f, 0.45f, 0.8f, 0.8f, 0, 0, 0.0f, 0},
  {"YELLOW", 0.45f, 0.45f, 0.0f, 0.8f, 0.8f, 0, 0, 0.0f, 0},
  {"WHITE", 0.35f, 0.35f, 0.35f, 0.8f, 0.8f, 0, 0, 0.0f, 0},
};
float FxFlashSum[3] = {0.0f, 0.0f, 0.0f};
FxLetterboxRec FxLetterbox = {0, 0.0f};
FxFadeRec FxFade = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
GfxVertexBuffer* FxDeviceObjects[FX_DEVICE_OBJECTS] = {nullptr, nullptr};

/*---- start-up and resets ----*/

void FX_Init() {
  CLOTH_ClearAll();
  WATER_InitShading();
  STREAMER_ClearAll();
}

void FX_InitHud() { HUD_Init(); }

static void FX_ResetLetterbox() {
  FxLetterbox.on = 0;
  FxLetterbox.level = 0.0f;
}

void FX_ResetAll() {
  // The fade belongs to the mode change, which starts its fade-in before
  // the level it enters is built.
  FX_ResetLetterbox();
  STREAMER_Reset();
  FX_ResetFlashes();
  FX_ReleaseDeviceObjects();
  CLOTH_FreeAll();
  CLOTH_ClearAll();
}

void FX_ReleaseDeviceObjects() {
  for (GfxVertexBuffer*& object : FxDeviceObjects) {
    if (object) object->Release();
    object = nullptr;
  }
}

MRM_QuadPNCT* FX_GetQuadMaterial(int32_t index) { return MTL_GetQuadPNCT(index); }

/*---- drawing at once ----*/

// The shared screen quad drawn now, untextured, in a blend mode.
static void FX_DrawScreenQuad(int32_t blend, float x0, float y0, float x1, float y1, float depth) {
  DEV_SetTexture(TEX_ID_FX_WHITE, 0);
  DEV_SetBlend(blend);
  QUAD_SetRect(x0, y0, x1, y1);
  QUAD_SetDepth(depth);
  QUAD_SetUV(0.0f, 0.0f, 0.0f, 0.0f);
  QUAD_Draw();
}

// Flashes and darkening take their colour as the amount they add or take
// away: the stage modulates plainly for them, not doubled as for the rest
// of the frame (which would turn a match's flash into a red screen and a
// half fade into black).
static void FX_DrawPlainQuad(int32_t blend, float depth) {
  DEV_SetStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE);
  FX_DrawScreenQuad(blend, 0.0f, 0.0f, 1.0f, 1.0f, depth);
  DEV_SetStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE2X);
}

/*---- flashes ----*/

void FX_ResetFlashes() {
  for (Flash& f : FxFlashes) {
    f.timer = 0.0f;
    f.counter = 0;
  }
  FxFlashSum[0] = FxFlashSum[1] = FxFlashSum[2] = 0.0f;
}

void FX_Flash(int32_t index) {
  if (index < 0 || index >= FX_FLASHES) return;
  Flash& f = FxFlashes[index];
  if (f.duration != 0.0f) f.timer = f.duration;
  else f.counter = f.frameCount;
}

int32_t FX_FindFlash(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < FX_FLASHES; i++)
    if (std::strcmp(FxFlashes[i].name, name) == 0) return i;
  return -1;
}

// A rise over (total - fade), then a fall over fade; at most 1.
static float FX_Ramp(float left, float total, float fade) {
  float w;
  if (left <= fade) w = fade != 0.0f ? left / fade : 1.0f;
  else w = total != fade ? 1.0f - (left - fade) / (total - fade) : 1.0f;
  return w > 1.0f ? 1.0f : w;
}

void FX_DrawFlashes() {
  const float dt = FrameTimer.scaledFrameSeconds;
  float sum[3] = {0.0f, 0.0f, 0.0f};
  int32_t count = 0;
  for (Flash& f : FxFlashes) {
    float w = -1.0f;
    if (f.timer != 0.0f) {
      w = FX_Ramp(f.timer, f.duration, f.fadeTime);
      f.timer -= dt;
      if (f.timer <= 0.0f) f.timer = 0.0f;
    } else if (f.counter != 0) {
      w = FX_Ramp((float)f.counter, (float)f.frameCount, (float)f.fadeFrames);
      f.counter--;
    }
    if (w < 0.0f) continue;
    sum[0] += f.red * w;
    sum[1] += f.green * w;
    sum[2] += f.blue * w;
    count++;
  }
  if (count == 0) return;
  for (int k = 0; k < 3; k++) FxFlashSum[k] = sum[k] > 1.0f ? 1.0f : sum[k];
  QUAD_SetColour(FxFlashSum[0], FxFlashSum[1], FxFlashSum[2], 1.0f);
  FX_DrawPlainQuad(2, FX_SCREEN_DEPTH);
}

/*---- glare ----*/

void FX_DrawGlare(const Vector& position, int32_t frame, float red, float green, float blue, float size,
                  float offset) {
  // Found once and checked by its name after: a board of gems asks every frame.
  static int32_t glare = 0;
  const Material* known = MTL_Get(glare);
  if (!known || std::strcmp(known->name, "MTL_FX_GLARE") != 0) glare = MTL_Find("MTL_FX_GLARE");
  MRM_QuadPRCT* material = MTL_GetQuadPRCT(glare);
  if (!material) return;
  if (frame < 0) frame = 0;
  if (frame > 3) frame = 3;
  QUAD_SetColour(red, green, blue, 1.0f);
  const float u = (float)(frame % 2) * 0.5f, v = (float)(frame / 2) * 0.5f;
  QUAD_SetUV(u, v, u + 0.5f, v + 0.5f);
  VIEW_SetIdentityWorld();
  Vector centre = position, edge, a, b;
  const Vector& view = ViewCamera.direction;
  centre.x += view.x * offset;
  centre.y += view.y * offset;
  centre.z += view.z * offset;
  edge = ViewCamera.up;
  VEC_Scale(edge, size);
  VEC_Add(edge, centre);
  VIEW_Project(centre, a);
  VIEW_Project(edge, b);
  // Behind the eye the projection turns over: nothing to draw.
  if (!(a.z >= 0.0f && a.z <= 1.0f)) return;
  const Vector d{b.x - a.x, b.y - a.y, b.z - a.z};
  const float h = VEC_Length(d);
  const float w = (float)Config.width, hh = (float)Config.height;
  QUAD_SetRect((a.x - h) / w, (a.y - h) / hh, (a.x + h) / w, (a.y + h) / hh);
  QUAD_SetDepth(a.z);
  material->AddQuadArray(QuadScreen.c);
}

/*---- letterbox and fade ----*/

void FX_ResetScreen() {
  FX_ResetLetterbox();
  FxFade.duration = 0.0f;
  FxFade.elapsed = 0.0f;
  FxFade.darkness = 0.0f;
}

void FX_SetLetterbox(bool on) { FxLetterbox.on = on ? 1 : 0; }

void FX_DrawLetterbox() {
  const float dt = FrameTimer.smoothedFrameSeconds;
  const bool cut = CamState.cut != 0;
  float& level = FxLetterbox.level;
  if (FxLetterbox.on) {
    level = cut ? FX_LETTERBOX_FULL : level + 2.0f * dt;
    if (level > FX_LETTERBOX_FULL) level = FX_LETTERBOX_FULL;
  } else {
    if (cut) {
      level = 0.0f;
      return;
    }
    level -= dt;
    if (level <= 0.0f) {
      level = 0.0f;
      return;
    }
  }
  if (!(level > 0.0f)) return;
  // Drawn in the frame's doubled modulation: at the open level of 0.5 the
  // bars are black.
  QUAD_SetColour(level, level, level, level);
  FX_DrawScreenQuad(3, 0.0f, 0.0f, 1.0f, 0.2f, FX_LETTERBOX_DEPTH);
  FX_DrawScreenQuad(3, 0.0f, 0.8f, 1.0f, 1.0f, FX_LETTERBOX_DEPTH);
  const float c = 0.3f * level, pixel = 1.0f / (float)Config.height;
  QUAD_SetColour(c, c, c, level);
  FX_DrawScreenQuad(2, 0.0f, 0.2f - pixel, 1.0f, 0.2f, FX_LETTERBOX_DEPTH);
  FX_DrawScreenQuad(2, 0.0f, 0.8f, 1.0f, 0.8f + pixel, FX_LETTERBOX_DEPTH);
}

void FX_StartFade(float start, float end, float seconds) {
  FxFade.start = start;
  FxFade.end = end;
  FxFade.duration = seconds;
  FxFade.elapsed = 0.0f;
}

bool FX_FadeComplete() { return FxFade.darkness > 0.99f; }


void FX_DrawFade() {
  if (FxFade.duration != 0.0f) {
    FxFade.elapsed += FrameTimer.smoothedFrameSeconds;
    float f = FxFade.elapsed / FxFade.duration;
    if (f >= 1.0f) {
      f = 1.0f;
      FxFade.duration = 0.0f;
    }
    FxFade.darkness = 1.0f - (FxFade.start + MATH_EaseInOut(f) * (FxFade.end - FxFade.start));
  }
  if (FxFade.darkness == 0.0f) return;
  QUAD_SetColour(FxFade.darkness, FxFade.darkness, FxFade.darkness, 1.0f);
  FX_DrawPlainQuad(3, FX_SCREEN_DEPTH);
}

void FX_DrawFadeLevel(float darkness, float depth) {
  if (darkness >= 0.999f) {
    QUAD_SetColour(0.0f, 0.0f, 0.0f, 1.0f);
    FX_DrawPlainQuad(0, depth);
  } else {
    QUAD_SetColour(darkness, darkness, darkness, 1.0f);
    FX_DrawPlainQuad(3, depth);
  }
}

void FX_DrawScreenEffects() {
  FX_DrawLetterbox();
  FX_DrawFade();
}
