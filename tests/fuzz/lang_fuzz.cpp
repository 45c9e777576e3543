// libFuzzer target for the language reader: any bytes as the archive's
// language file (and, after a 0xFF byte, as its override file), loaded,
// sorted and indexed. Every stored entry must then be found by its own id.
// fuzz-sources: ui/lang.cpp shell/utf.cpp platform/text.cpp
// fuzz-seeds: content/text/*.lang
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/app.h"
#include "shell/err.h"
#include "shell/file.h"
#include "shell/key.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/paths.h"
#include "shell/utf.h"
#include "ui/font.h"
#include "ui/lang.h"
#include "ui/text.h"

// The few services the table calls, without the rest of the game.
AppStateRec AppState;
KeyStateRec KeyState;
LmoItem LmoCurrentItem;
char16_t SYS_InstallPath[SYS_PATH_MAX];
void* MEM_Alloc(size_t size, const char*) { return std::malloc(size ? size : 1); }
void* MEM_Calloc(size_t size, const char*) { return std::calloc(1, size ? size : 1); }
void MEM_Free(void* block, const char*) { std::free(block); }
bool ERR_Fatal(const char*, ...) { return false; }
void LOG_Fatal(const char*, ...) {}
void LOG_Write(const char*, ...) {}
bool KEY_IsNameChar(char16_t c, bool) { return c >= 'A' && c <= 'Z'; }
void FONT_LoadAll() {}
int32_t FONT_Select(int32_t) { return 0; }
void TEXT_RegisterPanel() {}
uint8_t* FILE_Load(const char16_t*, const char16_t*, int32_t*) { return nullptr; }

static std::string MainFile, OverrideFile;
static uint8_t* Current = nullptr;

void LMO_ReleaseCID() {
  std::free(Current);
  Current = nullptr;
  LmoCurrentItem.data = nullptr;
}
uint8_t* LMO_LoadCID(const char* cid, bool) {
  LMO_ReleaseCID();
  const std::string* file = std::strcmp(cid, "TXT_LANGUAGE") == 0     ? &MainFile
                            : std::strcmp(cid, "TXT_LANGUAGEEX") == 0 ? &OverrideFile
                                                                     : nullptr;
  if (!file || file->empty()) return nullptr;
  // As the archive hands it over: a block with a NUL after the data.
  Current = (uint8_t*)std::malloc(file->size() + 1);
  std::memcpy(Current, file->data(), file->size());
  Current[file->size()] = 0;
  LmoCurrentItem.data = Current;
  LmoCurrentItem.size = (int32_t)file->size();
  return Current;
}

static void Check(bool ok) {
  if (!ok) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes((const char*)data, size);
  const size_t split = bytes.find('\xFF');
  MainFile = bytes.substr(0, split);
  OverrideFile = split == std::string::npos ? std::string() : bytes.substr(split + 1);
  LANG_Load();
  Check(LanguageTable.count <= LanguageTable.capacity + 1);
  for (int32_t i = 0; i + 1 < LanguageTable.count; i++) {
    const LanguageEntry& e = LanguageTable.entries[i];
    Check(e.text != nullptr && UTF_Len(e.id, LANG_ID_SIZE) < (size_t)LANG_ID_SIZE);
    if (e.id[0] >= 256) continue;
    char16_t id[LANG_ID_SIZE + 2] = {u'T', u'_'};
    UTF_Copy(id + 2, LANG_ID_SIZE, e.id);
    const LanguageEntry* found = LANG_FindEntry(id);
    Check(found && found->id[0] == e.id[0] && UTF_ICmp(found->id, e.id) == 0);
    const char16_t* shown = TEXT_Lookup(id);
    Check(UTF_Len(shown, TEXT_EXPAND_SIZE) < (size_t)TEXT_EXPAND_SIZE);
  }
  if (LanguageTable.count > 0) Check(LanguageTable.entries[LanguageTable.count - 1].text == nullptr);
  LANG_Free();
  return 0;
}
