// libFuzzer target for material texts: any bytes as one archive item, made
// into a material, parsed with the rest of the table, then queued into and
// flushed (without a device) and logged.
// fuzz-sources: render/mtl.cpp render/state.cpp render/vec.cpp shell/token.cpp shell/mem.cpp shell/utf.cpp platform/text.cpp
// fuzz-seeds: build/content/gen/materials/*.mtl build-fuzz/seeds/mtl/*
// fuzz-cover: MTL_Load_MEM MTL_ParseAll ParseFlags MTL_Create MTL_Insert MTL_GetOrder MTL_LoadArchiveItem
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "render/dev.h"
#include "render/mtl.h"
#include "render/tex.h"
#include "shell/err.h"
#include "shell/file.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "shell/mem.h"

// The few services the table calls, without the rest of the game.
GfxDevice* DEV_Device = nullptr;
TextureSlot TextureSlots[TEX_MAX];
int32_t TEX_Find(const char* name) {
  for (int32_t i = 1; i < TEX_MAX; i++)
    if (name && TextureSlots[i].name[0] && std::strcmp(TextureSlots[i].name, name) == 0) return i;
  return 0;
}
static bool FatalSeen = false;
bool ERR_Fatal(const char*, ...) {
  FatalSeen = true;
  return false;
}
void LOG_Write(const char*, ...) {}
void LOG_Fatal(const char*, ...) {}
bool LMO_SetTypeTarget(const char*, LmoTarget) { return true; }
void LMO_SetMaterialHooks(void (*)(), void (*)()) {}
uint8_t* FILE_Load(const char16_t*, const char16_t*, int32_t*) { return nullptr; }
bool FILE_Save(const char16_t*, const char16_t*, const void*, int32_t) { return false; }
int MATH_Rand() { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  static bool ready = false;
  if (!ready) {
    std::strcpy(TextureSlots[1].name, "TEX_FX_WHITE");
    std::strcpy(TextureSlots[2].name, "TEX_A");
    TextureSlots[2].hasAlpha = 1;
    ready = true;
  }
  MTL_Init();
  MEM_F_Reset();
  FatalSeen = false;
  // As the archive hands it over: a tracked block with a NUL after the data.
  uint8_t* item = (uint8_t*)MEM_Alloc(size + 1, "fuzz");
  std::memcpy(item, data, size);
  item[size] = 0;
  MTL_LoadArchiveItem("MTL_FUZZ", item, (int32_t)size);
  // Derived names from the text's first word, as a mesh slot would ask.
  char name[64] = {0};
  std::memcpy(name, data, size < 40 ? size : 40);
  MTL_ForTexture(name, MTL_KIND_QUAD_PNCT, "_S", nullptr);
  MTL_ParseAll();
  for (int32_t i = 1; i <= MTL_Count(); i++) {
    Material* m = MTL_Get(i);
    if (MRM_QuadPRCT* q = MTL_GetQuadPRCT(i)) {
      PRCT_Vect v{};
      for (int k = 0; k < 7; k++) q->AddQuad(v, v, v, v);
    } else if (MRM_QuadPNCT* q = MTL_GetQuadPNCT(i)) {
      PNCT_Vect v{};
      for (int k = 0; k < 5; k++) q->AddTri(v, v, v);
    }
    (void)m;
  }
  MTL_RenderAll();
  MTL_LogCIDs();
  MTL_ClearAll();
  return 0;
}
