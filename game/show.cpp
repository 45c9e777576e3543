// The scene start-up ends in until the title and the game modes exist: the
// arcade room's chunk started as a level would start it, seen through its
// play camera (arrows, WASD and the mouse orbit it), with the sample cube
// turning where the board will stand, the loading backdrop above the shaft,
// the product's name and a hint in the game font, and on the left button
// the interface click with a burst and flash in the next block colour. It
// shows the device, textures, materials, meshes, level chunks, areas,
// cameras, object processes, effects, text and sound working together, with
// two puppets playing their animations beside the cube, and the mascot
// walking round it and cheering at the clicks.
#include "game/show.h"

#include "board/board.h"
#include "effects/fx.h"
#include "effects/pfx.h"
#include "effects/pup.h"
#include "render/dev.h"
#include "render/mesh.h"
#include "render/mtl.h"
#include "render/quad.h"
#include "render/tex.h"
#include "render/vec.h"
#include "render/view.h"
#include "scenery/mascot.h"
#include "shell/app.h"
#include "shell/err.h"
#include "shell/key.h"
#include "shell/log.h"
#include "shell/mouse.h"
#include "sound/snd.h"
#include "ui/options.h"
#include "ui/text.h"
#include "ui/widget.h"
#include "world/area.h"
#include "world/lvl.h"
#include "world/obj.h"
#include "world/worldhooks.h"

namespace {

constexpr float kTurnRate = 0.6f;     // radians a second about z
constexpr float kTiltRate = 0.23f;    // radians a second about the cube's own x
constexpr float kSpinBoost = 6.0f;    // extra turn rate a click gives, fading away
constexpr float kBoostFade = 2.5f;    // per second
constexpr int32_t kPlayMode = 2;
constexpr float kCubeScale = 2.5f;    // the sample model, large, where the board will stand
const Vector kCubePlace = {0.0f, 0.0f, 2.0f};
constexpr float kMascotWalkRadius = 6.0f;   // the room's walk radius for the cube's "board"

// The five block colours' bursts and the flashes that go with them.
const char* const SHOW_BURSTS[] = {"PFX_GONE_RED", "PFX_GONE_GREEN", "PFX_GONE_BLUE", "PFX_GONE_YELLOW",
                                   "PFX_GONE_PURPLE"};
const int32_t SHOW_FLASHES[] = {FX_FLASH_RED, FX_FLASH_GREEN, FX_FLASH_BLUE, FX_FLASH_YELLOW, FX_FLASH_PURPLE};

int32_t ShowBackdrop = 0;
int32_t ShowColour = 0;
int32_t ShowClick = 0;
float   ShowBoost = 0.0f;
bool    ShowRunning = false;

int32_t SHOW_GameMode() { return kPlayMode; }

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

// A title on a dialog panel, a line under it and the hint, as a HUD would draw them.
// A button under it spins the cube harder (Space does too).
void SHOW_DrawTexts() {
  TEXT_SetDepth(TEXT_UI_DEPTH);
  UI_DrawWindow(0.5f, 0.125f, 0.27f, 0.09f, 1.0f);
  TEXT_SetBox(0.0f, 0.1f, 1.0f, 0.2f);
  TEXT_DrawA(SYS_ProductName, 1.0f, 1.6f, 2.1f, 'c');
  TEXT_SetBox(0.0f, 0.18f, 1.0f, 0.25f);
  TEXT_SetColour(0.45f, 0.48f, 0.55f);
  TEXT_DrawA("T_SHOW_TAG", 0.9f, 0.7f, 0.95f, 'c');
  TEXT_SetBox(0.0f, 0.83f, 1.0f, 1.0f);
  TEXT_DrawA("T_SHOW_HINT", 1.0f, 0.65f, 0.85f, 'c');
  UI_BeginFrame();
  UI_SetScale(0.5f);
  UI_Button(UiButton{nullptr, 1, "T_SHOW_SPIN", 0.5f, 0.91f, 0.0f, VK_SPACE});
  if (WidgetState.clickedId == 1) ShowBoost += 2.0f * kSpinBoost;   // clicked, or its key
  // Until the title exists the options page opens from here (O does it too).
  UI_Button(UiButton{nullptr, 2, "T_OPTIONS", 0.88f, 0.91f, 0.0f, 'O'});
  if (WidgetState.clickedId == 2) OPTIONS_SetOpen(true);
}

// A puppet that plays the animation in its first integer variable over and
// over, blending back to the first key each time it ends.
void SHOW_PuppetProcess() {
  for (;;) {
    if (!PUP_SetAnim(OBJ_Current->intVars[0], false) && OBJ_Current->puppet &&
        OBJ_Current->puppet->finished) {
      PUP_SetFrame(0);
      PUP_BlendFromPose(0.4f);
    }
    OBJ_Wait(1);
  }
}

Vector Along(const Vector& from, const Vector& offset, float scale) {
  return Vector{from.x + offset.x * scale, from.y + offset.y * scale, from.z + offset.z * scale};
}

void SHOW_AddPuppet(const char* mesh, const char* anim, Vector position, float scale) {
  const int32_t row = MESH_Find(mesh);
  const int32_t index = PUP_FindAnim(anim);
  if (!row || !index) return;
  Object* obj = OBJ_New(SHOW_PuppetProcess, nullptr);
  if (!obj) return;
  obj->transform.position = position;
  obj->transform.scale = Vector{scale, scale, scale};
  obj->intVars[0] = index;
  OBJ_Current = obj;
  OBJ_SetMesh(obj, row, true);
  OBJ_Current = nullptr;
}

void SHOW_MascotPlace(float* centreX, float* centreY, float* walkRadius) {
  *centreX = *centreY = 0.0f;
  *walkRadius = kMascotWalkRadius;
}

}  // namespace

void SHOW_Start() {
  ShowBackdrop = TEX_Find("TEX_LOADINGBACK");
  ShowClick = SND_Find("SND_UI_CLICK");
  // Play, as far as the cameras can tell, on a full board: the room's GAME
  // camera orbits it under the arrows, WASD and the mouse.
  WORLD_Hooks.gameMode = SHOW_GameMode;
  BOARD_Size = BoardSizeRec{BOARD_MAX_SIDE, BOARD_MAX_SIDE, BOARD_LAYERS, BOARD_MAX_SIDE * BOARD_MAX_SIDE * BOARD_LAYERS};
  // The level start ends the previous level's objects, so the room comes first.
  LVL_Start("ROOM01");
  if (!LvlCurrent) LOG_Write("Show : ROOM01 not found");
  const int32_t cube = MESH_Find("BFM_CUBE");
  if (cube) {
    Object* obj = OBJ_New(SHOW_CubeProcess, nullptr);
    if (obj) {
      obj->area = -1;
      obj->transform.position = kCubePlace;
      obj->transform.scale = Vector{kCubeScale, kCubeScale, kCubeScale};
      OBJ_SetMesh(obj, cube, false);
      obj->renderType = OBJ_RENDER_MESH;
    }
  } else {
    LOG_Write("Show : BFM_CUBE not found");
  }
  // The puppets stand beside the cube, at its scale.
  SHOW_AddPuppet("BFM_CRANE", "PAN_CRANE_CLOSE", Along(kCubePlace, Vector{1.55f, 0.6f, 1.1f}, kCubeScale), 0.75f * kCubeScale);
  SHOW_AddPuppet("BFM_FIGURE", "PAN_FIGURE_WAVE", Along(kCubePlace, Vector{-1.55f, 0.4f, -0.75f}, kCubeScale),
                 0.95f * kCubeScale);
  // The mascot walks round the cube, as the arcade's level start makes it
  // walk round the board with the room's set pieces; the cube is a small
  // board, so his circle is drawn in close.
  GameKind = 3;
  MASCOT_Room.place = SHOW_MascotPlace;
  MASCOT_Spawn(1);
  ShowRunning = true;
}

void SHOW_SetLights() {
  if (!ShowRunning) return;
  // The shown area's environment gives the ambient light.
  const Area& area = Areas[1];
  DEV_SetAmbient(area.ambient[0], area.ambient[1], area.ambient[2]);
  DEV_SetDirLight(Vector{0.4f, 0.7f, -0.6f}, 1.0f, 0.95f, 0.85f, 0.0f, 0.0f, 0.0f, 0);
}

void SHOW_Screen() {
  if (!ShowRunning) return;
  if (ShowBackdrop) {
    DEV_SetRenderState(GFXRS_LIGHTING, 0);
    DEV_SetBlend(0);
    QUAD_SetDepth(0.9997f);
    QUAD_DrawFullScreen(ShowBackdrop, true, true, false, false);
  }
  // The world's queues go first, as a screen flushes them before its texts.
  MTL_RenderAll();
  if (OPTIONS_IsOpen()) {
    UI_BeginFrame();
    OPTIONS_Update();
    return;
  }
  SHOW_DrawTexts();
  if (MouseState.button[MOUSE_LEFT].justPressed && !WidgetState.mouseTaken) {
    ShowBoost += kSpinBoost;
    if (ShowClick) SND_Play(ShowClick, false, 22050, 1.0f, 0.0f);   // natural pitch
    PFX_Spawn(PFX_Find(SHOW_BURSTS[ShowColour]), kCubePlace, Vector{0.0f, 1.0f, 0.0f},
              Vector{0.0f, 0.0f, 1.0f});
    FX_Flash(SHOW_FLASHES[ShowColour]);
    // The mascot cheers as for a match, bigger with every colour.
    MASCOT_React(MASCOT_REACT_MATCH3 + ShowColour % 4);
    ShowColour = (ShowColour + 1) % 5;
  }
}
