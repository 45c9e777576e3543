// libFuzzer target for the level-list reader: any bytes read as a level list
// of the archive, and as one whose levels are files of a folder. The
// catalogue stays within its tables and every text within its bound.
// fuzz-sources: game/pack.cpp shell/utf.cpp platform/text.cpp
// fuzz-seeds: content/levels/*.led
// fuzz-cover: PACK_ReadListText PACK_ReadPack PACK_ReadArcade PACK_NextWord PACK_ReadQuoted PACK_TakeLevel PACK_IsProductTag
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/pack.h"
#include "platform/os.h"
#include "shell/err.h"
#include "shell/file.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/paths.h"
#include "shell/reg.h"
#include "shell/utf.h"
#include "ui/lang.h"

// The few services the catalogue calls, without the rest of the game.
char16_t SYS_DataPath[SYS_PATH_MAX];
LmoItem LmoCurrentItem;
static int invalidInstalls;
void ERR_InvalidInstall(const char*) { invalidInstalls++; }
void LOG_Write(const char*, ...) {}
void MEM_Free(void* block, const char*) { std::free(block); }
const char16_t* FILE_MakePath(const char16_t*, const char16_t*) { return nullptr; }
FILE* FILE_Open(const char*, const char16_t*, const char16_t*) { return nullptr; }
void FILE_Close(FILE*) {}
uint8_t* FILE_Load(const char16_t*, const char16_t*, int32_t*) { return nullptr; }
bool FILE_Save(const char16_t*, const char16_t*, const void*, int32_t) { return false; }
void FILE_Delete(const char16_t*, const char16_t*) {}
bool OS_ListFiles(const char*, std::vector<std::string>*) { return false; }
bool OS_CreateDir(const char*) { return false; }
uint8_t* LMO_LoadCID(const char*, bool) { return nullptr; }
void LMO_ReleaseCID() {}
bool REG_ReadString(const char*, char*, int32_t) { return false; }
bool REG_WriteString(const char*, const char*) { return false; }
const char16_t* TEXT_LookupA(const char*) { return u""; }

static void Check(bool ok) {
  if (!ok) std::abort();
}

static void CheckText(const std::string& text, size_t extra) { Check(text.size() <= (size_t)PACK_TEXT_MAX + extra); }

static void CheckCatalogue() {
  Check(PACK_Count >= 0 && PACK_Count <= PACK_MAX);
  for (int32_t p = 0; p < PACK_Count; p++) {
    const LevelPack& pack = PACK_Packs[p];
    Check(pack.count >= 1 && pack.count <= PACK_LEVELS && (int32_t)pack.entries.size() == PACK_LEVELS);
    CheckText(pack.name, 0);
    CheckText(pack.description, 0);
    for (int32_t i = 0; i < pack.count; i++) {
      CheckText(pack.entries[i].file, 16);
      CheckText(pack.entries[i].title, 0);
      CheckText(pack.entries[i].description, 0);
    }
  }
  Check(PACK_ArcadeCount() >= 0 && PACK_ArcadeCount() <= PACK_ARCADE_MAX);
  for (int32_t i = 0; i < PACK_ArcadeCount(); i++) Check(PACK_ArcadeLevel(i) != nullptr);
  Check(PACK_ArcadeLevel(PACK_ArcadeCount()) == nullptr);
  // The current entries are always there to read.
  Check(PACK_CurrentLevel() != nullptr && PACK_CurrentArcadeLevel() != nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PACK_Reset();
  PACK_ReadListText((const char*)data, size, nullptr, "LED_FUZZ");
  CheckCatalogue();
  PACK_Reset();
  PACK_ReadListText((const char*)data, size, "folder/", "LED_FUZZ");
  CheckCatalogue();
  return 0;
}
