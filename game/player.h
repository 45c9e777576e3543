// Player profiles: up to six records of settings and level results, one
// scrambled text file each under "<data>/Players", the registry value
// "CurrentPlayer" naming who played last, the results of solved puzzle
// levels and the totals the selection pages show. Start-up loads them, the
// players pages create, choose and delete them, the game flow saves them.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int32_t PLAYER_MAX = 6;
constexpr int32_t PLAYER_NAME_SIZE = 32;      // 31 characters and a NUL
constexpr int32_t PLAYER_TITLE_SIZE = 32;     // level titles: 31 characters and a NUL
constexpr int32_t PLAYER_LEVELS = 200;
constexpr int32_t PLAYER_ARCADE_LEVELS = 20;
constexpr int32_t PLAYER_FILE_CAPACITY = 50000;
constexpr int32_t PLAYER_FILE_NAME_SIZE = 48; // "<safe name>[_n].Plr" with its NUL
constexpr const char* PLAYER_REG_CURRENT = "CurrentPlayer";   // the registry value naming who played last

struct PlayerRecord {
  int32_t  version;                            // 1 valid; -1 while a file is read and no "VER" was seen
  char16_t name[PLAYER_NAME_SIZE];             // unique without regard to case
  float    soundVolume;                        // 0..1
  float    musicVolume;                        // 0..1
  uint8_t  hideTips;
  uint8_t  mute;
  int32_t  arcadeLevel;                        // arcade level index last chosen
  float    arcadeDifficulty;                   // 0.2, 0.5 or 0.8
  int32_t  arcadeBest[PLAYER_ARCADE_LEVELS];
  char     lastPuzzleLevel[PLAYER_TITLE_SIZE];
  char     levelTitles[PLAYER_LEVELS][PLAYER_TITLE_SIZE];   // empty = free slot
  int32_t  levelStars[PLAYER_LEVELS];          // 1..5
  int32_t  levelBestTimes[PLAYER_LEVELS];      // hundredths; below 1 = none
  int32_t  levelBestScores[PLAYER_LEVELS];
  // The file in the players folder the record came from or was last saved
  // to; empty until then. Saves and deletes use it, never a name rebuilt
  // from the player's name.
  char16_t file[PLAYER_FILE_NAME_SIZE];
};

// Results published for the selection pages and the level-end overlay.
struct PlayerTotalsRec {
  int32_t totalStars;
  int32_t totalBestScore;
};
struct PlayerLevelRecordRec {   // of the current pack level; all 0 without a result
  int32_t stars;
  int32_t minutes, seconds, hundredths;
  int32_t bestScore;
};
struct PlayerLevelResultRec {   // of the last solved puzzle level
  int32_t time;                 // hundredths
  int32_t stars;
  int32_t score;
  uint8_t newBestScore;
  uint8_t newBestTime;
};

extern PlayerRecord         PlayerTable[PLAYER_MAX];
extern int32_t              PlayerCount;
extern PlayerRecord*        CurrentPlayer;      // none while the table is empty
extern PlayerRecord*        CreatingPlayer;     // the record the create page is filling, or none
extern uint8_t              PlayerDeletePage;   // the delete page is open
extern uint8_t              PlayerWelcome;      // the first create page is the welcome page
extern PlayerTotalsRec      PlayerTotals;
extern PlayerLevelRecordRec PlayerLevelRecord;
extern PlayerLevelResultRec PlayerLevelResult;

/*---- the table ----*/

void PLAYER_SetDefaults(PlayerRecord* record);   // zeroed, version 1, volumes 0.8 / 0.6, difficulty 0.2
PlayerRecord* PLAYER_New();                      // the next free record with defaults; none when six exist
PlayerRecord* PLAYER_Find(const char16_t* name); // without case; none = the current player
int32_t PLAYER_IndexOf(const PlayerRecord* record);   // -1 when not in the table
bool PLAYER_Any();
bool PLAYER_NameTaken(const PlayerRecord* record);    // another record has its name, without case
// Removes the record (the later ones move down; the current player becomes
// none). With deleteFile its own file goes too; a record never saved has
// none, so no other player's file can go with it.
void PLAYER_Delete(PlayerRecord* record, bool deleteFile);
// Volumes and mute to the sound, the player's MP3 settings read, and
// "CurrentPlayer" written; nothing without a current player.
void PLAYER_Apply();
// The empty table, the folder and the page state of a fresh run (tests, and before start-up).
void PLAYER_Reset();

/*---- the player file ----*/

// The players folder "<data>/Players" (valid after PLAYER_LoadAll).
const char16_t* PLAYER_Folder();
// Start-up: the folder is made, a partner edition's files are copied in
// when it holds none, up to six files are loaded in name order, and the
// current player is chosen ("CurrentPlayer", else the first) and applied.
void PLAYER_LoadAll(const char* folderWord);
void PLAYER_ImportPartner(const char* folderWord);
// Reads one player file into the record as it stands (fields the file does
// not name keep their values); true when the file is a player file of this
// language whose reading ended at a word that is no value. A file cut off
// in its values, or whose name could not be a player's, gives false.
bool PLAYER_Load(const char16_t* path, PlayerRecord* record);
// The same over a file's bytes in memory (scrambled or plain).
bool PLAYER_ReadText(const char* data, size_t size, PlayerRecord* record);
// The file's text of a record, before scrambling (tests and the writer).
void PLAYER_WriteTokens(const PlayerRecord* record);
// Writes the record's file, none meaning the current player; false (logged)
// when there is none or the save failed (the old file then stays whole).
bool PLAYER_Save(PlayerRecord* record = nullptr);

/*---- results ----*/

int32_t PLAYER_Score(int32_t stars, int32_t hundredths);   // stars x 1000 - hundredths / 3, not below 0
int32_t PLAYER_FindLevelSlot();      // the current pack level's slot, else a new one, else -1
void PLAYER_GetLevelRecord();        // publishes the current pack level's record
void PLAYER_Totals();                // totals, then the level record
void PLAYER_RecordResult();          // the solved puzzle level into the current player's results
// The best arcade score slot of an arcade level index, none beyond the twenty kept.
int32_t* PLAYER_ArcadeBest(PlayerRecord* record, int32_t arcadeIndex);
// "%d:%02d.%02d" of minutes, seconds and hundredths, in one of two buffers used in turn.
const char* GAME_FormatTime(int32_t hundredths);

/*---- the players pages ----*/

// The typed name cleaned: leading blanks removed, every run of blanks one blank.
void PLAYER_CleanName(const char16_t* typed, char16_t* out, size_t cap);
// The login name when every character is a name character, cut at its first blank; else empty.
void PLAYER_DefaultName(char16_t* buffer, size_t cap);
void PLAYER_SetWelcome();
// One frame of the players pages (create or welcome, delete, select) in page
// slot 0; true in the frame a player has been chosen.
bool PLAYER_Screen();
// The options page's view of the current player (its hook); false without one.
struct OptionsPlayer;
bool PLAYER_OptionsPlayer(OptionsPlayer* out);
