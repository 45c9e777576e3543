// libFuzzer target for the player-file reader: any bytes, scrambled or
// plain, read into a record. A record that reads holds a name a player could
// type and ended texts, and what the writer makes of it reads back to the
// same record.
// fuzz-sources: game/player.cpp shell/token.cpp shell/utf.cpp shell/key.cpp platform/text.cpp
// fuzz-seeds: build-fuzz/seeds/plr/*
// fuzz-cover: PLAYER_ReadText PLAYER_ReadOpen PLAYER_ReadTokens PLAYER_IsValidName PLAYER_WriteTokens
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "game/pack.h"
#include "game/player.h"
#include "platform/os.h"
#include "shell/file.h"
#include "shell/key.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/paths.h"
#include "shell/reg.h"
#include "shell/token.h"
#include "sound/mp3.h"
#include "sound/snd.h"
#include "ui/lang.h"

// The few services the profiles call, without the rest of the game.
char16_t SYS_DataPath[SYS_PATH_MAX];
PlayStateRec PlayState;
int32_t LANG_Id = 0;
bool TEXT_IsNameChar(char16_t c, bool allowFileChars) { return KEY_IsNameChar(c, allowFileChars); }
void LOG_Write(const char*, ...) {}
// Both allocators hand out zeroed memory that MEM_Free can release. A zero size asks for one byte,
// so a null result means calloc failed, not that the request was empty.
void* MEM_Alloc(size_t size, const char*) { return std::calloc(1, size ? size : 1); }
void* MEM_Calloc(size_t size, const char*) { return std::calloc(1, size ? size : 1); }
void MEM_Free(void* block, const char*) { std::free(block); }
// The file calls from here on fail or do nothing, so a run touches no disk.
const char16_t* FILE_MakePath(const char16_t*, const char16_t*) { return nullptr; }
uint8_t* FILE_Load(const char16_t*, const char16_t*, int32_t*) { return nullptr; }
bool FILE_Save(const char16_t*, const char16_t*, const void*, int32_t) { return false; }
bool FILE_IsPresent(const char16_t*, const char16_t*) { return false; }
void FILE_CreateDir(const char16_t*, const char16_t*) {}
void FILE_Delete(const char16_t*, const char16_t*) {}
bool OS_ListFiles(const char*, std::vector<std::string>*) { return false; }
std::string OS_LoginName() { return ""; }
bool REG_ReadWideString(const char*, char16_t*, int32_t) { return false; }
bool REG_WriteWideString(const char*, const char16_t*) { return false; }
void SND_SetSoundVolume(float) {}
void SND_SetMusicVolume(float) {}
void SND_SetMute(bool) {}
void MP3_LoadSettings(const char16_t*, const char16_t*) {}
// A static object, so the pointer PACK_CurrentLevel returns is non-null and stays valid.
static const LevelEntry NoEntry;
const LevelEntry* PACK_CurrentLevel() { return &NoEntry; }
int32_t PUZZLE_Stars(float, int32_t, int32_t) { return 1; }

// Aborts rather than asserts, so the checks hold in builds with NDEBUG too, and libFuzzer keeps
// the input as a crash.
static void Check(bool ok) {
  if (!ok) std::abort();
}

// The search stops at size, so a text without a terminator gives false instead of a read past its
// array.
static bool Ended(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

// The tolerance grows with the value: 1.5e-5 at 0.5, about 1e-3 at 100. NaN compares false, so it
// fails even against itself.
static bool Near(float a, float b) { return std::fabs(a - b) <= 1e-5f * (1.0f + std::fabs(a)); }

static void CheckSame(const PlayerRecord& a, const PlayerRecord& b) {
  // Compares the whole array, so units left after the terminator count as a difference too.
  Check(std::memcmp(a.name, b.name, sizeof a.name) == 0);
  // These floats have been through text and back, hence Near instead of equality.
  Check(Near(a.soundVolume, b.soundVolume) && Near(a.musicVolume, b.musicVolume));
  Check(Near(a.arcadeDifficulty, b.arcadeDifficulty));
  Check(a.hideTips == b.hideTips && a.mute == b.mute && a.arcadeLevel == b.arcadeLevel);
  Check(std::memcmp(a.arcadeBest, b.arcadeBest, sizeof a.arcadeBest) == 0);
  Check(std::strcmp(a.lastPuzzleLevel, b.lastPuzzleLevel) == 0);
  for (int i = 0; i < PLAYER_LEVELS; i++) {
    Check(std::strcmp(a.levelTitles[i], b.levelTitles[i]) == 0);
    Check(a.levelStars[i] == b.levelStars[i] && a.levelBestTimes[i] == b.levelBestTimes[i]);
    Check(a.levelBestScores[i] == b.levelBestScores[i]);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static records outlive the call, so each is set to defaults before it is read into.
  static PlayerRecord record, again;
  PLAYER_SetDefaults(&record);
  // Refused input is an ordinary outcome, not a failure.
  if (!PLAYER_ReadText((const char*)data, size, &record)) return 0;
  Check(record.version == 1);
  // The zero in the last unit is what bounds the loop below.
  Check(record.name[0] != 0 && record.name[PLAYER_NAME_SIZE - 1] == 0);
  for (const char16_t* p = record.name; *p; p++) Check(TEXT_IsNameChar(*p, false));
  Check(record.soundVolume >= 0 && record.soundVolume <= 1 && record.musicVolume >= 0 && record.musicVolume <= 1);
  Check(Ended(record.lastPuzzleLevel, PLAYER_TITLE_SIZE));
  for (int i = 0; i < PLAYER_LEVELS; i++) {
    Check(Ended(record.levelTitles[i], PLAYER_TITLE_SIZE));
    Check(record.levelStars[i] >= 0 && record.levelStars[i] <= 5);
  }

  // Written, scrambled and read again: the same record.
  PARSE_BeginWrite(u"", PLAYER_FILE_CAPACITY);
  PLAYER_WriteTokens(&record);
  PARSE_Scramble();
  // Copied by length before PARSE_End ends the write; the second read uses only this copy.
  const std::string text(ParseState.text, (size_t)ParseState.length);
  PARSE_End();
  // A field the writer dropped would come back as its default and differ from any other value in
  // record.
  PLAYER_SetDefaults(&again);
  // Here a refusal does abort: the reader must take what the writer made.
  Check(PLAYER_ReadText(text.data(), text.size(), &again));
  CheckSame(record, again);
  return 0;
}
