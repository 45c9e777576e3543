// libFuzzer target for the archive reader: any file bytes, opened as an
// archive, then items read, kept and streamed. An input whose header is
// not scrambled with our key is scrambled first, so the fuzzer reaches the
// directory checks instead of stopping at the header; real archives serve as
// seeds as they are.
// fuzz-sources: shell/lmo.cpp shell/utf.cpp platform/text.cpp
// fuzz-seeds: build-fuzz/seeds/lmo/*
// fuzz-cover: LMO_CheckHeader LMO_OpenArchive LMO_CheckEntries LMO_FindCID LMO_ReadCID LMO_ReadItem LMO_LoadCID LMO_ResetCID LMO_ReleaseCID LMO_OpenCID LMO_ResolvePath LMO_StreamRead LMO_StreamSeek LMO_StreamClose
#include <unistd.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/fuzz/fuzz_support.h"
#include "shell/app.h"
#include "shell/err.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/paths.h"
#include "shell/scramble.h"

// The few services the reader calls, without the rest of the game.
AppStateRec AppState;
char16_t SYS_InstallPath[SYS_PATH_MAX];
char16_t SYS_DataPath[SYS_PATH_MAX];
void* MEM_Alloc(size_t size, const char*) {
  void* p = std::malloc(size ? size : 1);
  if (!p) std::abort();
  return p;
}
void MEM_Free(void* block, const char*) { std::free(block); }
bool ERR_Fatal(const char*, ...) {
  AppState.quit = 1;
  return false;
}
void LOG_Write(const char*, ...) {}

static std::string ArchivePath() {
  static const char* const files[] = {"fuzz.lmo", nullptr};
  return FUZZ_ScratchFolder("lmo_fuzz", files) + "/fuzz.lmo";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ArchivePath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool scrambled = size >= 3 && (data[0] ^ LMO_HEADER_KEY[0]) == 'L' && (data[1] ^ LMO_HEADER_KEY[1]) == 'M' &&
                         (data[2] ^ LMO_HEADER_KEY[2]) == 'O';
  for (size_t i = 0; i < size; i++) std::fputc(i < 20 && !scrambled ? data[i] ^ LMO_HEADER_KEY[i % 8] : data[i], f);
  std::fclose(f);

  AppState.quit = 0;
  LMO_Shutdown();
  if (LMO_OpenArchive(path.c_str(), true) && LmoArchiveCount == 1) {
    LmoArchive& a = LmoArchives[0];
    // Every entry is checked on opening; the first few and the last are
    // read, so that a directory of thousands of entries stays quick.
    for (int32_t i = 0; i < a.count; i = (i == 7 && a.count > 9) ? a.count - 1 : i + 1) {
      char cid[LMO_CID_SIZE];
      std::memcpy(cid, a.entries[i].cid, LMO_CID_SIZE);
      uint8_t* item = LMO_ReadCID(&a, &a.entries[i], false);
      if (item && item[LmoCurrentItem.size] != 0) std::abort();
      if (FILE* s = LMO_OpenCID(cid, (i & 1) ? "rb" : "r")) {
        // The stream ends with the item (the first of that CID).
        const size_t itemSize = (size_t)LmoCurrentItem.size;
        char buffer[256];
        size_t total = 0, n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), s)) > 0) total += n;
        if (total > itemSize) std::abort();
        std::fclose(s);
      }
      if (uint8_t* kept = LMO_LoadCID(cid, true)) MEM_Free(kept, "fuzz");
      LMO_ResetCID(cid);
    }
  }
  LMO_Shutdown();
  return 0;
}
