// Player profiles: the table of six records, the scrambled player files in
// "<data>/Players", the current player in the registry, the results of
// solved puzzle levels and the totals. Start-up loads the table; the players
// pages and the game flow change and save it.
#include "game/player.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/rules.h"
#include "game/pack.h"
#include "platform/os.h"
#include "shell/file.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/paths.h"
#include "shell/reg.h"
#include "shell/token.h"
#include "shell/utf.h"
#include "sound/mp3.h"
#include "sound/snd.h"
#include "ui/lang.h"

PlayerRecord         PlayerTable[PLAYER_MAX];
int32_t              PlayerCount = 0;
PlayerRecord*        CurrentPlayer = nullptr;
PlayerRecord*        CreatingPlayer = nullptr;
uint8_t              PlayerDeletePage = 0;
uint8_t              PlayerWelcome = 0;
PlayerTotalsRec      PlayerTotals;
PlayerLevelRecordRec PlayerLevelRecord;
PlayerLevelResultRec PlayerLevelResult;

namespace {

constexpr int32_t PLAYER_REG_NAME_MAX = 64;     // characters of "CurrentPlayer" read back
constexpr int32_t PLAYER_FILE_VARIANTS = 99;    // "<name>.Plr", "<name>_2.Plr" .. "<name>_99.Plr"
constexpr const char* PLAYER_PARTNER_MAKER = "Norra Games";
constexpr const char* PLAYER_PRODUCT = "Zembrola";

char16_t PlayerFolder[SYS_PATH_MAX];

// Case folding for names: ASCII and the Latin-1 letters, as the names may hold them.
char16_t PLAYER_Fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return (char16_t)(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return (char16_t)(c + 32);
  return c;
}

int PLAYER_NameCmp(const char16_t* a, const char16_t* b) {
  if (!a) a = u"";
  if (!b) b = u"";
  while (*a && PLAYER_Fold(*a) == PLAYER_Fold(*b)) {
    a++;
    b++;
  }
  return (int)PLAYER_Fold(*a) - (int)PLAYER_Fold(*b);
}

int PLAYER_TitleCmp(const char* a, const char* b) {
  for (;; a++, b++) {
    const char ca = (*a >= 'A' && *a <= 'Z') ? (char)(*a + 32) : *a;
    const char cb = (*b >= 'A' && *b <= 'Z') ? (char)(*b + 32) : *b;
    if (ca != cb || !ca) return (unsigned char)ca - (unsigned char)cb;
  }
}

// A title as a record keeps it: cut to 31 characters.
void PLAYER_CutTitle(const char* title, char* out) {
  snprintf(out, PLAYER_TITLE_SIZE, "%s", title ? title : "");
}

float PLAYER_Unit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

bool PLAYER_IsFileName(const std::u16string& name) {
  // Longer than ".Plr" and short enough for every name a save gives.
  if (name.size() <= 4 || name.size() >= (size_t)PLAYER_FILE_NAME_SIZE) return false;
  const size_t n = name.size();
  return PLAYER_Fold(name[n - 3]) == u'p' && PLAYER_Fold(name[n - 2]) == u'l' && PLAYER_Fold(name[n - 1]) == u'r';
}

// The player files of a folder in name order.
std::vector<std::u16string> PLAYER_ListFiles(const std::u16string& folder) {
  std::vector<std::string> names;
  std::vector<std::u16string> files;
  if (!OS_ListFiles(UTF_ToUtf8(folder).c_str(), &names)) return files;
  for (const std::string& name : names) {
    std::u16string wide = UTF_FromUtf8(name);
    if (PLAYER_IsFileName(wide)) files.push_back(wide);
  }
  return files;
}

// A name that can be shown, compared and saved: not empty, and only of the
// characters a player can type into a name.
bool PLAYER_IsValidName(const char16_t* name) {
  if (!name || !name[0]) return false;
  for (const char16_t* p = name; *p; p++)
    if (!TEXT_IsNameChar(*p, false)) return false;
  return true;
}

bool PLAYER_AtEnd() { return !ParseState.cursor || !*ParseState.cursor; }

// The tags of the open text into the record. The reading ends at the first
// word that is no value; the text running out first means it was cut off.
bool PLAYER_ReadTokens(PlayerRecord* r) {
  r->version = -1;
  char tag[4];
  for (;;) {
    const char* word = PARSE_Word();
    if (!word) return false;   // cut off before "END" or any other closing word
    snprintf(tag, sizeof tag, "%s", word);
    if (!strcmp(tag, "VER")) {
      r->version = PARSE_Int();
      if (r->version != 1) return false;
    } else if (!strcmp(tag, "PUB")) {
      if (PARSE_Int() != 1) return false;
    } else if (!strcmp(tag, "LAN")) {
      // A profile saved under another language is not this install's.
      if (PARSE_Int() != LANG_Id) return false;
    } else if (!strcmp(tag, "NAM")) {
      // A code 0 inside ends the name; nothing after it stays in the record.
      char16_t name[PLAYER_NAME_SIZE];
      if (!PARSE_WideString(name, PLAYER_NAME_SIZE)) return false;
      memset(r->name, 0, sizeof r->name);
      UTF_Copy(r->name, PLAYER_NAME_SIZE, name);
    } else if (!strcmp(tag, "HTI")) {
      r->hideTips = PARSE_Bool() ? 1 : 0;
    } else if (!strcmp(tag, "MUT")) {
      r->mute = PARSE_Bool() ? 1 : 0;
    } else if (!strcmp(tag, "VOL")) {
      r->musicVolume = PLAYER_Unit(PARSE_Float());
      r->soundVolume = PLAYER_Unit(PARSE_Float());
    } else if (!strcmp(tag, "ALV")) {
      r->arcadeLevel = PARSE_Int();
    } else if (!strcmp(tag, "ADI")) {
      r->arcadeDifficulty = PARSE_Float();
    } else if (!strcmp(tag, "ASC")) {
      const int32_t count = PARSE_Int();
      for (int32_t i = 0; i < count; i++) {
        if (PLAYER_AtEnd()) return false;
        const int32_t score = PARSE_Int();
        if (i < PLAYER_ARCADE_LEVELS) r->arcadeBest[i] = score;
      }
    } else if (!strcmp(tag, "PLV")) {
      if (!PARSE_String(r->lastPuzzleLevel, PLAYER_TITLE_SIZE)) return false;
    } else if (!strcmp(tag, "PUZ")) {
      const int32_t count = PARSE_Int();
      char title[PLAYER_TITLE_SIZE];
      for (int32_t i = 0; i < count; i++) {
        if (!PARSE_String(title, sizeof title)) return false;
        const int32_t stars = PARSE_Int(), time = PARSE_Int(), score = PARSE_Int();
        if (i >= PLAYER_LEVELS) continue;
        memcpy(r->levelTitles[i], title, sizeof title);
        r->levelStars[i] = stars < 0 ? 0 : (stars > 5 ? 5 : stars);
        r->levelBestTimes[i] = time;
        r->levelBestScores[i] = score;
      }
    } else {
      return true;   // "END", or any word that is no tag
    }
  }
}

// Reads the open (unscrambled) text and ends it.
bool PLAYER_ReadOpen(PlayerRecord* record) {
  const bool read = PLAYER_ReadTokens(record);
  PARSE_End();
  return read && record->version != -1 && PLAYER_IsValidName(record->name);
}

bool PLAYER_FileTaken(const PlayerRecord* record, const char16_t* file) {
  for (int32_t i = 0; i < PlayerCount; i++)
    if (&PlayerTable[i] != record && PLAYER_NameCmp(PlayerTable[i].file, file) == 0) return true;
  return FILE_IsPresent(PlayerFolder, file);
}

// A file of the record's own for its first save: the safe form of its name,
// with a number added when a file of that name is there already (another
// player's, or one that could not be read) so that none is overwritten.
bool PLAYER_ChooseFile(PlayerRecord* record) {
  char16_t safe[PLAYER_NAME_SIZE];
  UTF_SafeFileName(record->name, safe, PLAYER_NAME_SIZE, PLAYER_NAME_SIZE - 1);
  if (!safe[0]) return false;
  for (int32_t n = 1; n <= PLAYER_FILE_VARIANTS; n++) {
    std::u16string file = safe;
    if (n > 1) file += UTF_FromUtf8("_" + std::to_string(n));
    file += u".Plr";
    if (PLAYER_FileTaken(record, file.c_str())) continue;
    return UTF_Copy(record->file, PLAYER_FILE_NAME_SIZE, file.c_str());
  }
  return false;
}

// The current pack level's title as the results keep it.
void PLAYER_CurrentTitle(char* out) { PLAYER_CutTitle(PACK_CurrentLevel()->title.c_str(), out); }

// The slot of a (cut) title in the current player's results; -1 when absent.
int32_t PLAYER_SlotOf(const char* title) {
  if (!CurrentPlayer || !title[0]) return -1;
  for (int32_t i = 0; i < PLAYER_LEVELS; i++)
    if (PLAYER_TitleCmp(CurrentPlayer->levelTitles[i], title) == 0) return i;
  return -1;
}

}  // namespace

/*---- the table ----*/

void PLAYER_SetDefaults(PlayerRecord* record) {
  if (!record) return;
  memset(record, 0, sizeof *record);
  record->version = 1;
  record->soundVolume = 0.8f;
  record->musicVolume = 0.6f;
  record->arcadeDifficulty = 0.2f;
}

PlayerRecord* PLAYER_New() {
  if (PlayerCount >= PLAYER_MAX) return nullptr;
  PlayerRecord* record = &PlayerTable[PlayerCount++];
  PLAYER_SetDefaults(record);
  return record;
}

PlayerRecord* PLAYER_Find(const char16_t* name) {
  if (!name) return CurrentPlayer;
  for (int32_t i = 0; i < PlayerCount; i++)
    if (PLAYER_NameCmp(PlayerTable[i].name, name) == 0) return &PlayerTable[i];
  return nullptr;
}

int32_t PLAYER_IndexOf(const PlayerRecord* record) {
  for (int32_t i = 0; i < PlayerCount; i++)
    if (&PlayerTable[i] == record) return i;
  return -1;
}

bool PLAYER_Any() { return PlayerCount > 0; }

bool PLAYER_NameTaken(const PlayerRecord* record) {
  if (!record) return false;
  for (int32_t i = 0; i < PlayerCount; i++)
    if (&PlayerTable[i] != record && PLAYER_NameCmp(PlayerTable[i].name, record->name) == 0) return true;
  return false;
}

void PLAYER_Delete(PlayerRecord* record, bool deleteFile) {
  const int32_t index = PLAYER_IndexOf(record);
  if (index < 0) return;
  if (deleteFile && record->file[0]) FILE_Delete(PlayerFolder, record->file);
  // The record being created moves with the table, or goes with its record.
  if (CreatingPlayer == record) CreatingPlayer = nullptr;
  else if (CreatingPlayer && CreatingPlayer > record) CreatingPlayer--;
  for (int32_t i = index; i + 1 < PlayerCount; i++) PlayerTable[i] = PlayerTable[i + 1];
  PlayerCount--;
  PLAYER_SetDefaults(&PlayerTable[PlayerCount]);
  CurrentPlayer = nullptr;
}

void PLAYER_Apply() {
  PlayerRecord* p = CurrentPlayer;
  if (!p) return;
  SND_SetMusicVolume(p->musicVolume);
  SND_SetSoundVolume(p->soundVolume);
  SND_SetMute(p->mute != 0);
  MP3_LoadSettings(PlayerFolder, p->name);
  REG_WriteWideString(PLAYER_REG_CURRENT, p->name);
}

void PLAYER_Reset() {
  for (PlayerRecord& record : PlayerTable) PLAYER_SetDefaults(&record);
  PlayerCount = 0;
  CurrentPlayer = CreatingPlayer = nullptr;
  PlayerDeletePage = PlayerWelcome = 0;
  PlayerTotals = PlayerTotalsRec{};
  PlayerLevelRecord = PlayerLevelRecordRec{};
  PlayerLevelResult = PlayerLevelResultRec{};
  PlayerFolder[0] = 0;
}

/*---- the player file ----*/

const char16_t* PLAYER_Folder() { return PlayerFolder; }

void PLAYER_LoadAll(const char* folderWord) {
  const char16_t* folder = FILE_MakePath(SYS_DataPath, UTF_FromUtf8(folderWord ? folderWord : "Players").c_str());
  if (!folder || !UTF_Copy(PlayerFolder, SYS_PATH_MAX, folder)) {
    PlayerFolder[0] = 0;
    LOG_Write("Players : the folder path is too long");
    return;
  }
  FILE_CreateDir(PlayerFolder, nullptr);
  PLAYER_ImportPartner(folderWord);
  for (const std::u16string& file : PLAYER_ListFiles(PlayerFolder)) {
    if (PlayerCount >= PLAYER_MAX) break;
    PlayerRecord* record = &PlayerTable[PlayerCount];
    // Every attempt starts from the defaults: a skipped file leaves nothing behind.
    PLAYER_SetDefaults(record);
    const char16_t* path = FILE_MakePath(PlayerFolder, file.c_str());
    const std::string shown = UTF_ToUtf8(file);
    if (!path || !PLAYER_Load(path, record)) {
      LOG_Write("Player file skipped : %s (not a player file of this game and language)", shown.c_str());
      continue;
    }
    if (PLAYER_Find(record->name)) {
      LOG_Write("Player file skipped : %s (its player is already loaded)", shown.c_str());
      continue;
    }
    UTF_Copy(record->file, PLAYER_FILE_NAME_SIZE, file.c_str());
    PlayerCount++;
  }
  if (PlayerCount < PLAYER_MAX) PLAYER_SetDefaults(&PlayerTable[PlayerCount]);
  char16_t name[PLAYER_REG_NAME_MAX + 1];
  if (REG_ReadWideString(PLAYER_REG_CURRENT, name, (int32_t)sizeof name)) CurrentPlayer = PLAYER_Find(name);
  if (!CurrentPlayer && PlayerCount > 0) {
    CurrentPlayer = &PlayerTable[0];
    REG_WriteWideString(PLAYER_REG_CURRENT, CurrentPlayer->name);
  }
  PLAYER_Apply();
}

void PLAYER_ImportPartner(const char* folderWord) {
  if (!PlayerFolder[0] || !PLAYER_ListFiles(PlayerFolder).empty()) return;
  // The partner edition keeps its data beside ours: the maker and product
  // folders of the data folder are replaced by its own.
  std::u16string data = SYS_DataPath;
  while (data.size() > 1 && data.back() == u'/') data.pop_back();
  for (int i = 0; i < 2; i++) {
    const size_t slash = data.rfind(u'/');
    if (slash == std::u16string::npos) return;
    data.resize(slash);
  }
  const std::u16string partner = data + u"/" + UTF_FromUtf8(PLAYER_PARTNER_MAKER) + u"/" +
                                 UTF_FromUtf8(PLAYER_PRODUCT) + u"/" +
                                 UTF_FromUtf8(folderWord ? folderWord : "Players");
  for (const std::u16string& file : PLAYER_ListFiles(partner)) {
    int32_t size = 0;
    uint8_t* bytes = FILE_Load(partner.c_str(), file.c_str(), &size);
    if (!bytes) continue;
    if (FILE_Save(PlayerFolder, file.c_str(), bytes, size)) LOG_Write("Player file imported : %s", UTF_ToUtf8(file).c_str());
    MEM_Free(bytes, nullptr);
  }
}

bool PLAYER_Load(const char16_t* path, PlayerRecord* record) {
  if (!path || !record || !PARSE_BeginFile(path, false)) return false;
  PARSE_Unscramble();
  return PLAYER_ReadOpen(record);
}

bool PLAYER_ReadText(const char* data, size_t size, PlayerRecord* record) {
  if (!data || !record || size > (size_t)INT32_MAX - 1) return false;
  std::vector<char> text(data, data + size);
  text.push_back(0);
  PARSE_Begin(text.data(), false);
  // A scrambled text may hold a NUL byte: the whole size is unscrambled.
  ParseState.length = (int32_t)size;
  PARSE_Unscramble();
  return PLAYER_ReadOpen(record);
}

void PLAYER_WriteTokens(const PlayerRecord* r) {
  char title[PLAYER_TITLE_SIZE];
  PARSE_WriteKey("VER");
  PARSE_WriteInt(1);
  PARSE_WriteKey("PUB");
  PARSE_WriteInt(1);
  PARSE_WriteKey("LANGUAGE");
  PARSE_WriteInt(LANG_Id);
  PARSE_WriteKey("NAM");
  PARSE_WriteWideString(r->name);
  PARSE_WriteKey("HTIPS");
  PARSE_WriteBool(r->hideTips != 0);
  PARSE_WriteKey("VOLS");
  PARSE_WriteFloat(r->musicVolume, -1);
  PARSE_WriteFloat(r->soundVolume, -1);
  PARSE_WriteKey("MUTE");
  PARSE_WriteBool(r->mute != 0);
  PARSE_WriteKey("ALVL");
  PARSE_WriteInt(r->arcadeLevel);
  PARSE_WriteKey("ADIF");
  PARSE_WriteFloat(r->arcadeDifficulty, -1);
  PARSE_WriteKey("ASC");
  PARSE_WriteInt(PLAYER_ARCADE_LEVELS);
  for (int32_t score : r->arcadeBest) PARSE_WriteInt(score);
  PARSE_WriteKey("PLVL");
  // Bounded and without a quote of its own, so the text reads back as written.
  PLAYER_CutTitle(r->lastPuzzleLevel, title);
  for (char* c = title; *c; c++) if (*c == '"') *c = '\'';
  PARSE_WriteString(title);
  PARSE_WriteKey("PUZ");
  PARSE_WriteInt(PLAYER_LEVELS);
  for (int32_t i = 0; i < PLAYER_LEVELS; i++) {
    PLAYER_CutTitle(r->levelTitles[i], title);
    for (char* c = title; *c; c++) if (*c == '"') *c = '\'';
    PARSE_WriteString(title);
    PARSE_WriteInt(r->levelStars[i]);
    PARSE_WriteInt(r->levelBestTimes[i]);
    PARSE_WriteInt(r->levelBestScores[i]);
  }
  PARSE_WriteKey("END");
}

bool PLAYER_Save(PlayerRecord* record) {
  if (!record) record = CurrentPlayer;
  if (!record || PLAYER_IndexOf(record) < 0) return false;
  // A record whose name is still being typed is no player yet.
  if (record == CreatingPlayer || !PLAYER_IsValidName(record->name)) return false;
  if (!PlayerFolder[0] || (!record->file[0] && !PLAYER_ChooseFile(record))) {
    LOG_Write("Player not saved : %s (no file name for it)", UTF_ToUtf8(record->name).c_str());
    return false;
  }
  const char16_t* path = FILE_MakePath(PlayerFolder, record->file);
  if (!path) {
    LOG_Write("Player not saved : %s (the path is too long)", UTF_ToUtf8(record->name).c_str());
    return false;
  }
  PARSE_BeginWrite(path, PLAYER_FILE_CAPACITY);
  PLAYER_WriteTokens(record);
  PARSE_Scramble();
  if (!PARSE_End()) {
    LOG_Write("Player not saved : %s", UTF_ToUtf8(record->name).c_str());
    return false;
  }
  return true;
}

/*---- results ----*/

int32_t PLAYER_Score(int32_t stars, int32_t hundredths) {
  const int64_t score = (int64_t)stars * 1000 - hundredths / 3;
  return score < 0 ? 0 : (score > INT32_MAX ? INT32_MAX : (int32_t)score);
}

int32_t PLAYER_FindLevelSlot() {
  char title[PLAYER_TITLE_SIZE];
  PLAYER_CurrentTitle(title);
  const int32_t slot = PLAYER_SlotOf(title);
  if (slot >= 0 || !CurrentPlayer || !title[0]) return slot;
  for (int32_t i = 0; i < PLAYER_LEVELS; i++) {
    if (CurrentPlayer->levelTitles[i][0]) continue;
    memcpy(CurrentPlayer->levelTitles[i], title, sizeof title);
    return i;
  }
  return -1;
}

void PLAYER_GetLevelRecord() {
  PlayerLevelRecord = PlayerLevelRecordRec{};
  char title[PLAYER_TITLE_SIZE];
  PLAYER_CurrentTitle(title);
  const int32_t slot = PLAYER_SlotOf(title);
  if (slot < 0) return;
  const int32_t time = CurrentPlayer->levelBestTimes[slot] > 0 ? CurrentPlayer->levelBestTimes[slot] : 0;
  PlayerLevelRecord.stars = CurrentPlayer->levelStars[slot];
  PlayerLevelRecord.minutes = time / 6000;
  PlayerLevelRecord.seconds = time / 100 % 60;
  PlayerLevelRecord.hundredths = time % 100;
  PlayerLevelRecord.bestScore = CurrentPlayer->levelBestScores[slot];
}

void PLAYER_Totals() {
  PlayerTotals = PlayerTotalsRec{};
  if (CurrentPlayer) {
    int64_t stars = 0, score = 0;
    for (int32_t i = 0; i < PLAYER_LEVELS; i++) {
      stars += CurrentPlayer->levelStars[i];
      score += CurrentPlayer->levelBestScores[i];
    }
    PlayerTotals.totalStars = (int32_t)(stars > INT32_MAX ? INT32_MAX : stars);
    PlayerTotals.totalBestScore = (int32_t)(score > INT32_MAX ? INT32_MAX : (score < INT32_MIN ? INT32_MIN : score));
  }
  PLAYER_GetLevelRecord();
}

void PLAYER_RecordResult() {
  PlayerLevelResultRec& r = PlayerLevelResult;
  r.newBestScore = r.newBestTime = 0;
  const float taken = ((float)PlayState.timeLimit - PlayState.timeLeft) * 100.0f;
  r.time = taken > 0.0f ? (taken < 2.0e9f ? (int32_t)taken : 2000000000) : 0;
  r.stars = PUZZLE_Stars(PlayState.timeLeft, PlayState.bestTime, PlayState.timeLimit);
  r.score = PLAYER_Score(r.stars, r.time);
  const int32_t slot = PLAYER_FindLevelSlot();
  if (slot != -1) {
    PlayerRecord* p = CurrentPlayer;
    if (p->levelBestScores[slot] < r.score) {
      p->levelBestScores[slot] = r.score;
      r.newBestScore = 1;
    }
    if (p->levelStars[slot] < r.stars) p->levelStars[slot] = r.stars;
    if (p->levelBestTimes[slot] > r.time || p->levelBestTimes[slot] < 1) {
      p->levelBestTimes[slot] = r.time;
      r.newBestTime = 1;
    }
  }
  PLAYER_GetLevelRecord();
}

int32_t* PLAYER_ArcadeBest(PlayerRecord* record, int32_t arcadeIndex) {
  if (!record || arcadeIndex < 0 || arcadeIndex >= PLAYER_ARCADE_LEVELS) return nullptr;
  return &record->arcadeBest[arcadeIndex];
}

const char* GAME_FormatTime(int32_t hundredths) {
  static char buffers[2][32];
  static int32_t next = 0;
  char* out = buffers[next];
  next ^= 1;
  const int32_t t = hundredths < 0 ? 0 : hundredths;
  snprintf(out, sizeof buffers[0], "%d:%02d.%02d", t / 6000, t / 100 % 60, t % 100);
  return out;
}

/*---- the players pages ----*/

void PLAYER_CleanName(const char16_t* typed, char16_t* out, size_t cap) {
  if (!out || cap == 0) return;
  const size_t limit = cap - 1 < (size_t)(PLAYER_NAME_SIZE - 1) ? cap - 1 : (size_t)(PLAYER_NAME_SIZE - 1);
  size_t n = 0;
  for (const char16_t* p = typed; p && *p && n < limit; p++) {
    if (*p == u' ' && (n == 0 || out[n - 1] == u' ')) continue;
    out[n++] = *p;
  }
  out[n] = 0;
}

void PLAYER_DefaultName(char16_t* buffer, size_t cap) {
  if (!buffer || cap == 0) return;
  std::u16string name = UTF_FromUtf8(OS_LoginName());
  if (name.size() > 30) name.resize(30);
  buffer[0] = 0;
  for (char16_t c : name)
    if (!TEXT_IsNameChar(c, false)) return;
  const size_t blank = name.find(u' ');
  if (blank != std::u16string::npos) name.resize(blank);
  UTF_Copy(buffer, cap, name.c_str());
}

void PLAYER_SetWelcome() { PlayerWelcome = 1; }
