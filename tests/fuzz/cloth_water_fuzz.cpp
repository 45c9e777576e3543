// libFuzzer target for the cloth and water built from a level item's
// script: any bytes as the text of a CLOTH and of a WATER object. Whatever
// sizes, damping, texture rectangle or wet map the sections give, building
// stays inside its allocation, and a few steps of each stay inside the grid.
// fuzz-sources: effects/cloth.cpp effects/water.cpp script/scrtext.cpp shell/maths.cpp render/vec.cpp
// fuzz-seeds: content/chunks/room01.chunk content/chunks/room02.chunk
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "effects/bone.h"
#include "effects/cloth.h"
#include "effects/fx.h"
#include "effects/water.h"
#include "render/mtl.h"
#include "render/quad.h"
#include "render/view.h"
#include "shell/app.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "world/area.h"
#include "world/chunk.h"
#include "world/lvl.h"
#include "world/obj.h"

// What the builders and steps reach outside their modules: tracked memory,
// the log, no materials (nothing is queued), every area shown, the frame
// time; the readers' object for position sources.
FrameTimerRec FrameTimer;
ViewCameraRec ViewCamera;
WorldQuad QuadWorld;
Object* OBJ_Current;
Object* OBJ_Player;
void* MEM_Alloc(size_t size, const char*) { return std::malloc(size ? size : 1); }
void* MEM_Calloc(size_t size, const char*) { return std::calloc(size ? size : 1, 1); }
void MEM_Free(void* block, const char*) { std::free(block); }
void LOG_Write(const char*, ...) {}
int32_t MTL_Find(const char*) { return 0; }
MRM_QuadPNCT* MTL_GetQuadPNCT(int32_t) { return nullptr; }
MRM_QuadPNCT* FX_GetQuadMaterial(int32_t) { return nullptr; }
void Material::AddChunk(const DrawGroup&, MeshRow*, const Matrix&) {}
template <>
PNCT_Vect* MRM_QuadPNCT::AddQuadArray(const PNCT_Vect*) {
  return nullptr;
}
template <>
PNCT_Vect* MRM_QuadPNCT::AddQuad(const PNCT_Vect&, const PNCT_Vect&, const PNCT_Vect&, const PNCT_Vect&) {
  return nullptr;
}
void QUAD3D_SetColour(float, float, float, float) {}
void QUAD3D_SetNormal(const Vector&) {}
void QUAD3D_SetUV(float, float, float, float) {}
void QUAD3D_SetCorners(const Vector&, const Vector&, const Vector&, const Vector&) {}
bool AREA_IsHidden(int32_t) { return false; }
int32_t AREA_StateOf(int32_t) { return AREA_SHOWN; }
Object* OBJ_Kill(Object* obj) { return obj; }
void OBJ_Wait(int32_t) {}
MeshBone* PUP_GetMeshBones(Object*) { return nullptr; }
LevelItem* LVL_GetItem(int32_t, int32_t* kind) {
  if (kind) *kind = -1;
  return nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  // Exactly the input and its terminator, so a read past it is caught.
  char* text = (char*)std::malloc(size + 1);
  if (!text) return 0;
  std::memcpy(text, data, size);
  text[size] = 0;
  FrameTimer.scaledFrameSeconds = 1.0f / 60.0f;

  static Object obj;
  obj = Object{};
  obj.scriptText = text;
  OBJ_Current = OBJ_Player = &obj;

  CLOTH_ClearAll();
  if (CLOTH_Build(&obj)) {
    Cloth& c = Cloths[0];
    if (c.columns < 2 || c.rows < 2 || c.columns > CLOTH_MAX_SIDE || c.rows > CLOTH_MAX_SIDE) std::abort();
    for (int i = 0; i < 8; i++) CLOTH_UpdateAll();
  }
  CLOTH_FreeAll();

  obj = Object{};
  obj.scriptText = text;
  if (WaterGrid* grid = WATER_Build(&obj)) {
    if (grid->count > WATER_MAX_NODES || grid->count != grid->across * grid->down) std::abort();
    for (int i = 0; i < 8; i++) WATER_Step(grid, &obj);
    std::free(obj.buffer);
  }
  std::free(text);
  return 0;
}
