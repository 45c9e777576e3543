// libFuzzer target for the glyph-table reader: any bytes as a font
// definition text. A table that reads must keep every code inside its
// lookup and every lookup entry on a glyph; glyph look-ups never fail.
// fuzz-sources: ui/font.cpp shell/token.cpp shell/utf.cpp platform/text.cpp
// fuzz-seeds: build/content/gen/fonts/*.txt
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "render/tex.h"
#include "shell/file.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "ui/font.h"
#include "ui/lang.h"

// The few services the fonts call, without the rest of the game.
TextureSlot TextureSlots[TEX_MAX];
int32_t LANG_Id = 0;
int32_t TEX_Find(const char*) { return 0; }
uint8_t* LMO_LoadCID(const char*, bool) { return nullptr; }
void LMO_ReleaseCID() {}
void* MEM_Alloc(size_t size, const char*) { return std::malloc(size ? size : 1); }
void* MEM_Calloc(size_t size, const char*) { return std::calloc(1, size ? size : 1); }
void MEM_Free(void* block, const char*) { std::free(block); }
void LOG_Write(const char*, ...) {}
uint8_t* FILE_Load(const char16_t*, const char16_t*, int32_t*) { return nullptr; }
bool FILE_Save(const char16_t*, const char16_t*, const void*, int32_t) { return false; }

static void Check(bool ok) {
  if (!ok) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text((const char*)data, size);   // a NUL follows, as after an archive item
  FontSlot& slot = FontSlots[0];
  if (FONT_ReadDefinition(&slot, text.data(), 512, 512, -0.012f, 0)) {
    Check(slot.glyphCount > 0 && slot.lookupSize > 0 && slot.lookupSize <= FONT_MAX_CODE + 1);
    for (int32_t i = 0; i < slot.glyphCount; i++) {
      const int32_t code = slot.glyphs[i].code;
      Check(code >= 0 && code < slot.lookupSize);
      Check(slot.lookup[code] >= 0 && slot.lookup[code] < slot.glyphCount);
    }
    for (int32_t c = 0; c < slot.lookupSize; c++) Check(slot.lookup[c] >= -1 && slot.lookup[c] < slot.glyphCount);
    Check(FONT_Select(0) == 0);
    for (int32_t code : {-1, 0, 32, 63, 65, 0xFFFF, 0x10000}) Check(FONT_Glyph(code) != nullptr);
  } else {
    Check(!FONT_IsLoaded(&slot));
    Check(FONT_Select(0) == FONT_NONE);
  }
  FONT_Reset();
  return 0;
}
