// The level catalogue: the arcade list and the level packs, read from the
// archive's level lists (LED) and from the player's "Custom" folder; the
// current pack, level and arcade level; a level resolved to a readable file;
// and the current pack's progress kept in the registry as "Progress_<pack>".
// Start-up fills it, the selection pages and the level start read it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t PACK_MAX = 50;            // packs
constexpr int32_t PACK_LEVELS = 200;        // levels of one pack
constexpr int32_t PACK_ARCADE_MAX = 50;     // arcade levels, stock and custom together
constexpr int32_t PACK_TEXT_MAX = 255;      // quoted texts of a list are cut here
constexpr int32_t PACK_STAR_TABLE = 160;    // levels with an entry in the unlock table
constexpr int32_t PACK_PROGRESS_STARS = 20; // stars kept in the registry value
constexpr int32_t PACK_FILE_NAME_MAX = 31;  // folder files with longer names are not listed
constexpr const char* PACK_CUSTOM_NAME = "Custom";

// One level of a pack or of the arcade list. An empty title or description
// means none has been given.
struct LevelEntry {
  std::string file;          // "LEV_..." content id, a file name in the pack's folder, or a path
  std::string title;         // display title; may be a "T_" id of the language table
  std::string description;
};

struct LevelPack {
  std::string source;        // the folder scanned, or the content id of the level list
  std::string name;          // also the key of its progress
  std::string description;
  int32_t count = 0;
  std::vector<LevelEntry> entries;   // PACK_LEVELS of them once the pack is set up
  bool fromFolder = false;   // files are names in the source folder
};

struct PackProgress {
  int32_t levelsReached;
  int32_t stars[PACK_LEVELS];   // 0..5
};

// Slot 0 is always the custom pack, with no levels when the custom folder
// holds none: rescans after an editor save rebuild it in place and never
// touch the stock packs behind it.
extern LevelPack    PACK_Packs[PACK_MAX];
extern int32_t      PACK_Count;
extern int32_t      PACK_CurrentPackIndex;
extern int32_t      PACK_CurrentLevelIndex;
extern int32_t      PACK_CurrentArcadeIndex;
extern PackProgress PACK_Progress;
// The packs the custom-levels page offers (indices, pack order), rebuilt by PACK_ListCustomPacks.
extern int32_t      PACK_CustomList[PACK_MAX];
extern int32_t      PACK_CustomListCount;
// The level being played came from a custom pack: the front end sets it when
// it starts one, the rules then give the stars to the pack's progress
// instead of the player's record.
extern uint8_t      PACK_CustomInPlay;

/*---- the catalogue ----*/

// Start-up, before the archive loads: the custom folder "<data>/<folder>" is
// made and scanned as pack 0; the temporary level file is "<data>/<product>_Temp".
void PACK_InitFolders(const char* folderWord, const char* productWord);
// After the editor saved a level: the custom folder again into pack 0, and
// its arcade levels replace those of the last scan.
void PACK_RescanCustom();
// Lists "<folder>/*.lev" (any case, names under 32 characters, sorted):
// arcade files join the arcade list, puzzle files one new pack of that name.
void PACK_ScanFolder(const char* folder, const char* packName);
// Reads a level-list file. With a folder, the list's levels are files in it
// and only those of the right kind are taken. When the file cannot be
// opened and a fallback name is given, the folder is scanned instead.
void PACK_ReadList(const char16_t* path, const char* folder, const char* listId, const char* fallbackName);
// The same over a list's text in memory (what the archive's LED items give).
void PACK_ReadListText(const char* text, size_t size, const char* folder, const char* listId);
// The archive's loader of LED items.
void PACK_ReadListChunk(const char* listId, const uint8_t* data, int32_t size);
// True when the file's first blank-separated token begins with the word ("ARCADE", "PUZZLE").
bool PACK_LevelKind(const char16_t* path, const char* word);
// The catalogue emptied: no packs, no arcade levels, indices 0 (tests, and before start-up).
void PACK_Reset();

/*---- the current pack, level and arcade level ----*/

void PACK_Select(int32_t pack, int32_t level);   // pack -1 keeps the pack (and its progress)
int32_t PACK_FindPack(const char* name);         // first of that name without case; -1
int32_t PACK_FindLevel(const char* title);       // in the current pack, without case; 0 when absent
// The file of the first level of a pack of that name whose title, after the
// language lookup, equals the title without case; none when absent.
const char* PACK_FindLevelFile(const char* packName, const char* title);
LevelPack* PACK_CurrentPack();                   // an index out of range becomes 0; none without packs
// The current level entry (indices brought into range first); an empty
// entry when the pack has no levels.
const LevelEntry* PACK_CurrentLevel();
const LevelEntry* PACK_CurrentArcadeLevel();     // the same for the arcade list
void PACK_StepArcade(int32_t delta);             // wraps at both ends
int32_t PACK_LevelCount();
int32_t PACK_LastPlayable();
bool PACK_NextLevel();                           // true when that passed the pack's end
int32_t PACK_ArcadeCount();
const LevelEntry* PACK_ArcadeLevel(int32_t index);   // none out of range
// Rebuilds PACK_CustomList: packs with levels whose names are none of the
// stock ones ("Puzzle", "Editor", "Bonus01", "Bonus02", any case).
void PACK_ListCustomPacks();

/*---- level files ----*/

// A "LEV_" name: the archive item is written to the temporary level file,
// whose path is given (none when the item is missing). Any other name is
// the path itself. The result lives until the next call.
const char16_t* PACK_ResolveLevelPath(const char* file);
// The current pack level's file; a folder pack's name is joined to its folder.
const char16_t* PACK_CurrentLevelPath();
const char16_t* PACK_ArcadeLevelPath();
void PACK_DeleteTempLevel();

/*---- progress and unlocking ----*/

void PROGRESS_Load();
void PROGRESS_Save();
void PROGRESS_Reset();
int32_t PROGRESS_GetStars();
void PROGRESS_SetStars(int32_t stars);
// Total stars a player needs to open level index of a puzzle pack; levels
// beyond the table need its last value.
int32_t PACK_StarsNeeded(int32_t index);
// The unlock rule: open when its entry is at most the player's total stars,
// or when every level is opened (the second typed key sequence).
bool PACK_IsLevelOpen(int32_t index, int32_t totalStars, bool allOpen);
