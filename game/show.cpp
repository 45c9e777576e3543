// The scene start-up ends in until the title and the game modes exist: the
// loading backdrop, the sample cube turning under a light, and the interface
// click on the left button. It shows the device, textures, materials, meshes,
// object processes and sound working together.
#include "game/show.h"

#include "render/dev.h"
#include "render/mesh.h"
#include "render/mtl.h"
#include "render/quad.h"
#include "render/tex.h"
#include "render/vec.h"
#include "render/view.h"
#include "shell/app.h"
#include "shell/log.h"
#include "shell/mouse.h"
#include "sound/snd.h"
#include "world/obj.h"

namespace {

constexpr float kTurnRate = 0.6f;     // radians a second about z
constexpr float kTiltRate = 0.23f;    // radians a second about the cube's own x
constexpr float kSpinBoost = 6.0f;    // extra turn rate a click gives, fading away
constexpr float kBoostFade = 2.5f;    // per second

int32_t ShowBackdrop = 0;
int32_t ShowClick = 0;
float   ShowBoost = 0.0f;
bool    ShowRunning = false;

// Runs as the cube's process: holds nothing with a destructor across waits.
void SHOW_CubeProcess() {
  for (;;) {
    Transform& t = OBJ_Current->transform;
    const float dt = FrameTimer.scaledFrameSeconds;
    MAT_RotateAxesZ(t.direction, t.up, (kTurnRate + ShowBoost) * dt);
    MAT_RotateAxesX(t.direction, t.up, kTiltRate * dt);
    TRANSFORM_Invalidate(t);
    ShowBoost -= ShowBoost * kBoostFade * dt;
    OBJ_Wait(1);
  }
}

}  // namespace

void SHOW_Start() {
  ShowBackdrop = TEX_Find("TEX_LOADINGBACK");
  ShowClick = SND_Find("SND_UI_CLICK");
  const int32_t cube = MESH_Find("BFM_CUBE");
  if (cube) {
    Object* obj = OBJ_New(SHOW_CubeProcess, nullptr);
    if (obj) {
      OBJ_SetMesh(obj, cube, false);
      obj->renderType = OBJ_RENDER_MESH;
    }
  } else {
    LOG_Write("Show : BFM_CUBE not found");
  }
  ViewCamera.eye = Vector{0.0f, -3.6f, 1.4f};
  ViewCamera.direction = Vector{0.0f, 3.6f, -1.4f};
  VEC_Normalise(ViewCamera.direction);
  ViewCamera.up = Vector{0.0f, 0.0f, 1.0f};
  ShowRunning = true;
}

void SHOW_SetLights() {
  if (!ShowRunning) return;
  DEV_SetAmbient(0.3f, 0.3f, 0.35f);
  DEV_SetDirLight(Vector{0.4f, 0.7f, -0.6f}, 1.0f, 0.95f, 0.85f, 0.0f, 0.0f, 0.0f, 0);
}

void SHOW_Screen() {
  if (!ShowRunning) return;
  if (ShowBackdrop) {
    // The queued meshes first, as the title screen orders it: the far
    // backdrop then fills only the pixels they left, for the same picture.
    MTL_RenderAll();
    DEV_SetRenderState(GFXRS_LIGHTING, 0);
    DEV_SetBlend(0);
    QUAD_SetDepth(0.9997f);
    QUAD_DrawFullScreen(ShowBackdrop, true, true, false, false);
  }
  if (MouseState.button[MOUSE_LEFT].justPressed) {
    ShowBoost += kSpinBoost;
    if (ShowClick) SND_Play(ShowClick, false, 22050, 1.0f, 0.0f);   // natural pitch
  }
}
