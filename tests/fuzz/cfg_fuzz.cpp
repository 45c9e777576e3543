// libFuzzer target for the settings readers: any bytes as Config.txt and as
// Settings.txt. Whatever the text says, the sizes stay usable, the offsets
// stay cut and the switches stay 0 or 1; what the writer makes of the
// settings reads back to the same settings.
// fuzz-sources: shell/cfg.cpp shell/token.cpp shell/utf.cpp platform/text.cpp
// fuzz-seeds: build-fuzz/seeds/cfg/*
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/window.h"
#include "tests/fuzz/fuzz_support.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/err.h"
#include "shell/file.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/paths.h"

// The few services the settings call, without the rest of the game.
AppStateRec AppState;
uint8_t MEM_LogMem = 0;
char16_t SYS_InstallPath[SYS_PATH_MAX] = u"install";
char16_t SYS_DataPath[SYS_PATH_MAX] = u"data";
static std::string File;      // what the next load gives
static std::string Saved;     // what the last save wrote
static bool Fatal = false;
void* MEM_Alloc(size_t size, const char*) { return std::malloc(size ? size : 1); }
void* MEM_Calloc(size_t size, const char*) { return std::calloc(1, size ? size : 1); }
void MEM_Free(void* block, const char*) { std::free(block); }
void LOG_Write(const char*, ...) {}
bool ERR_Fatal(const char*, ...) { return !(Fatal = true); }
void WND_GetDesktopSize(int32_t* w, int32_t* h) { *w = 800, *h = 600; }
uint8_t* FILE_Load(const char16_t*, const char16_t*, int32_t* size) {
  return FUZZ_LoadedCopy(File, size);
}
bool FILE_IsPresent(const char16_t*, const char16_t*) { return true; }
bool FILE_Save(const char16_t*, const char16_t*, const void* data, int32_t size) {
  Saved.assign((const char*)data, (size_t)size);
  return true;
}

static void Check(bool ok) {
  if (!ok) std::abort();
}

static void CheckUsable() {
  Check(Config.width >= CFG_MIN_WIDTH && Config.width <= 16384);
  Check(Config.height >= CFG_MIN_HEIGHT && Config.height <= 16384);
  Check(Config.xOffset >= -CFG_MAX_OFFSET && Config.xOffset <= CFG_MAX_OFFSET);
  Check(Config.yOffset >= -CFG_MAX_OFFSET && Config.yOffset <= CFG_MAX_OFFSET);
  for (uint8_t s : {Config.windowed, Config.testForHoles, Config.mute, Config.noSound, Config.logMemory})
    Check(s <= 1);
  Check(AppState.xOffset == Config.xOffset && AppState.yOffset == Config.yOffset);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  File.assign((const char*)data, size);
  Config = ConfigRec{};
  AppState = AppStateRec{};
  CFG_ReadConfig();
  CheckUsable();
  Check(CFG_ReadSettings());
  CheckUsable();

  // Written and read again: the same settings.
  const ConfigRec before = Config;
  Fatal = false;
  CFG_WriteSettings();
  Check(!Fatal);
  File = Saved;
  Config = ConfigRec{};
  Config.windowed = !before.windowed;
  Check(CFG_ReadSettings());
  Check(Config.windowed == before.windowed && Config.width == before.width && Config.height == before.height);
  return 0;
}
