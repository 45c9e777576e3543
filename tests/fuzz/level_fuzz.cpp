// libFuzzer target for the .lev reader: any bytes, read as a player's file,
// as the game's own and for its environment only. A file that reads must
// leave a board the grid can hold, and what the writer makes of it must read
// back to the same board.
// fuzz-sources: board/level.cpp board/board.cpp board/blocktype.cpp shell/utf.cpp platform/text.cpp
// fuzz-seeds: content/levels/*.lev
// fuzz-cover: LEVEL_ReadText LEVEL_ReadTokens LEVEL_Token LEVEL_SkipBlanks LEVEL_SkipLine LEVEL_Refuse LEVEL_TryInt LEVEL_Int LEVEL_LimitArg LEVEL_Float LEVEL_Floats LEVEL_Word LEVEL_ReadBackgroundTag LEVEL_ReadDim LEVEL_ReadShape LEVEL_ReadBlock LEVEL_IllegalTag LEVEL_TakeScratch LEVEL_WriteText LEVEL_WriteBackground
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/level.h"
#include "board/start.h"
#include "platform/os.h"
#include "shell/err.h"
#include "shell/file.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/paths.h"

// The few services the reader calls, without the rest of the game.
char16_t SYS_DataPath[SYS_PATH_MAX];
const char* const SYS_ProductName = "Zembrola";
LmoItem LmoCurrentItem;
static int invalidInstalls;
void ERR_InvalidInstall(const char*) { invalidInstalls++; }
int OS_MessageBox(const char*, const char*, uint32_t) { return OS_ID_OK; }
void LOG_Write(const char*, ...) {}
void MEM_Free(void* block, const char*) { std::free(block); }
const char16_t* FILE_MakePath(const char16_t*, const char16_t*) { return nullptr; }
uint8_t* FILE_Load(const char16_t*, const char16_t*, int32_t*) { return nullptr; }
bool FILE_Save(const char16_t*, const char16_t*, const void*, int32_t) { return false; }
void FILE_CreateDir(const char16_t*, const char16_t*) {}
uint8_t* LMO_LoadCID(const char*, bool) { return nullptr; }
void LMO_ReleaseCID() {}
// Starting a level by name is not fuzzed here.
void BOARD_Clear() {}
void BOARD_StartLevel(int32_t, bool) {}

static void Check(bool ok) {
  if (!ok) std::abort();
}

static void CheckBoard() {
  Check(BOARD_Map.width >= 1 && BOARD_Map.width <= BOARD_MAX_SIDE);
  Check(BOARD_Map.height >= 1 && BOARD_Map.height <= BOARD_MAX_SIDE);
  Check(BOARD_Size.cells == BOARD_Size.width * BOARD_Size.height * BOARD_LAYERS);
  Check(BOARD_Size.cells < BOARD_CELLS);
  for (int32_t type : LevelGrid) Check(BLOCK_IsValidType(type));
  Check(PlayState.timeLimit >= 10 && PlayState.bestTime >= 5);
  Check(BgLayers[0].texture[LEVEL_TEXTURE_MAX - 1] == 0 && BgLayers[1].texture[LEVEL_TEXTURE_MAX - 1] == 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = (const char*)data;
  LEVEL_New();
  PlayState = PlayStateRec{};

  if (LEVEL_ReadText(text, size, false, LevelSource::Player, "fuzz")) {
    CheckBoard();
    const BoardMap map = BOARD_Map;
    static int32_t grid[BOARD_CELLS];
    std::memcpy(grid, LevelGrid, sizeof grid);
    // The board grid is empty here, so the writer gives the map, limits and backgrounds.
    const std::string written = LEVEL_WriteText();
    Check(LEVEL_ReadText(written.data(), written.size(), false, LevelSource::Player, "again"));
    Check(std::memcmp(BOARD_Map.shape, map.shape, sizeof map.shape) == 0);
    Check(BOARD_Map.width == map.width && BOARD_Map.height == map.height);
  }

  LEVEL_New();
  invalidInstalls = 0;
  if (LEVEL_ReadText(text, size, false, LevelSource::Game, "fuzz")) CheckBoard();

  LEVEL_New();
  const BoardMap before = BOARD_Map;
  LEVEL_ReadText(text, size, true, LevelSource::Game, "fuzz");
  Check(std::memcmp(&BOARD_Map, &before, sizeof before) == 0);
  return 0;
}
