// The level catalogue: packs and the arcade list from the archive's level
// lists and the custom folder, the current indices, level files resolved for
// reading, and the current pack's progress in the registry. Start-up fills it;
// the selection pages, the level start and the rules read it.
#include "game/pack.h"

#include <charconv>
#include <cstdio>
#include <cstring>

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

LevelPack    PACK_Packs[PACK_MAX];
int32_t      PACK_Count = 0;
int32_t      PACK_CurrentPackIndex = 0;
int32_t      PACK_CurrentLevelIndex = 0;
int32_t      PACK_CurrentArcadeIndex = 0;
PackProgress PACK_Progress;
int32_t      PACK_CustomList[PACK_MAX];
int32_t      PACK_CustomListCount = 0;
uint8_t      PACK_CustomInPlay = 0;

namespace {

// Arcade levels of the archive's lists come first and keep their indices
// (the score table names the first five); those of the custom folder follow
// and are replaced by every rescan.
std::vector<LevelEntry> PackArcadeStock;
std::vector<LevelEntry> PackArcadeCustom;

std::string PackCustomFolder;      // "<data>/Custom", UTF-8
std::string PackProductWord = "Zembrola";
std::u16string PackTempPath;       // "<data>/Zembrola_Temp"
char16_t PackPath[FILE_PATH_MAX];  // the last resolved path

const LevelEntry PackNoEntry{};

// The total stars needed for each puzzle level, by runs of equal values.
constexpr int32_t PACK_STAR_RUNS[][2] = {
  {5, 0},    {2, 5},    {4, 10},   {4, 15},   {3, 20},   {2, 25},   {2, 30},   {3, 40},
  {2, 50},   {4, 60},   {2, 70},   {4, 80},   {3, 90},   {2, 100},  {3, 110},  {3, 120},
  {3, 130},  {2, 140},  {4, 150},  {3, 160},  {2, 170},  {2, 180},  {4, 190},  {2, 200},
  {2, 210},  {2, 220},  {2, 230},  {2, 240},  {2, 250},  {3, 260},  {2, 270},  {2, 280},
  {2, 290},
};

struct StarTable {
  int32_t stars[PACK_STAR_TABLE];
  constexpr StarTable() : stars() {
    int32_t i = 0;
    for (const auto& run : PACK_STAR_RUNS)
      for (int32_t n = 0; n < run[0]; n++) stars[i++] = run[1];
    // From level 89 ten more a level up to 390, then 400 to the end.
    for (int32_t k = 0; i < 99; k++) stars[i++] = 300 + 10 * k;
    while (i < PACK_STAR_TABLE) stars[i++] = 400;
  }
};
constexpr StarTable PACK_Stars{};
static_assert(PACK_Stars.stars[88] == 290 && PACK_Stars.stars[89] == 300 && PACK_Stars.stars[98] == 390 &&
              PACK_Stars.stars[99] == 400, "the star table's runs add up");

int PACK_ICmp(const char* a, const char* b) {
  for (;; a++, b++) {
    const char ca = (*a >= 'A' && *a <= 'Z') ? (char)(*a + 32) : *a;
    const char cb = (*b >= 'A' && *b <= 'Z') ? (char)(*b + 32) : *b;
    if (ca != cb || !ca) return (unsigned char)ca - (unsigned char)cb;
  }
}

bool PACK_EndsWithLev(const std::string& name) {
  return name.size() > 4 && PACK_ICmp(name.c_str() + name.size() - 4, ".lev") == 0;
}

std::string PACK_NoDescription(const std::string& what) {
  return "No description has been given for '" + what + "'.";
}

// A pack set up empty at a slot, with room for its levels.
void PACK_SetUp(LevelPack& pack, const std::string& source, const std::string& name, bool fromFolder) {
  pack.source = source;
  pack.name = name;
  pack.description.clear();
  pack.count = 0;
  pack.entries.assign(PACK_LEVELS, LevelEntry{});
  pack.fromFolder = fromFolder;
}

int32_t PACK_ArcadeTotal() { return (int32_t)(PackArcadeStock.size() + PackArcadeCustom.size()); }

/*---- the list reader ----*/

// A cursor over a list's text; every read stops at its end.
struct ListText {
  const char* p;
  const char* end;
};

bool PACK_IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The next blank-separated word, cut to the text limit; false at the end.
bool PACK_NextWord(ListText& t, std::string& word) {
  while (t.p < t.end && PACK_IsBlank(*t.p)) t.p++;
  if (t.p >= t.end || *t.p == 0) return false;
  word.clear();
  while (t.p < t.end && *t.p && !PACK_IsBlank(*t.p)) {
    if ((int32_t)word.size() < PACK_TEXT_MAX) word += *t.p;
    t.p++;
  }
  return true;
}

// Skips up to a double quote and reads up to the next one; the text is cut
// at 255 characters. Empty when no quote comes before the end.
std::string PACK_ReadQuoted(ListText& t, const char* prefix, const char* suffix, bool upper) {
  std::string text;
  while (t.p < t.end && *t.p && *t.p != '"') t.p++;
  if (t.p < t.end && *t.p == '"') {
    t.p++;
    while (t.p < t.end && *t.p && *t.p != '"') {
      char c = *t.p++;
      if (upper && c >= 'a' && c <= 'z') c = (char)(c - 32);
      if ((int32_t)text.size() < PACK_TEXT_MAX) text += c;
    }
    if (t.p < t.end && *t.p == '"') t.p++;
  }
  return std::string(prefix) + text + suffix;
}

void PACK_SkipQuoted(ListText& t) { PACK_ReadQuoted(t, "", "", false); }

bool PACK_IsProductTag(const std::string& word) {
  return word.size() > 1 && word[0] == '#' && PACK_ICmp(word.c_str() + 1, PackProductWord.c_str()) == 0;
}

bool PACK_Tag(const std::string& word, const char* tag) { return word.compare(0, 3, tag) == 0; }

// A "#LEVEL" entry's file and whether it is taken: without a folder it is an
// archive item; with one a file there of the wanted kind.
bool PACK_TakeLevel(ListText& t, const char* folder, const char* kind, std::string& file) {
  if (!folder) {
    file = PACK_ReadQuoted(t, "LEV_", "", true);
    return true;
  }
  file = PACK_ReadQuoted(t, folder, ".lev", false);
  return PACK_LevelKind(UTF_FromUtf8(file).c_str(), kind);
}

void PACK_ReadPack(ListText t, const char* folder, const char* listId) {
  if (PACK_Count >= PACK_MAX) {
    LOG_Write("PACK : no room for the level list %s", listId ? listId : "");
    return;
  }
  LevelPack& pack = PACK_Packs[PACK_Count];
  PACK_SetUp(pack, folder ? folder : (listId ? listId : ""), "", false);
  bool seenLevel = false, lastTaken = false;
  std::string word;
  while (PACK_NextWord(t, word)) {
    if (PACK_IsProductTag(word) || PACK_Tag(word, "#GA")) continue;
    if (PACK_Tag(word, "#EN")) break;
    if (PACK_Tag(word, "#NA") || PACK_Tag(word, "#DE")) {
      const bool name = PACK_Tag(word, "#NA");
      if (!seenLevel) {
        (name ? pack.name : pack.description) = PACK_ReadQuoted(t, "", "", false);
      } else if (lastTaken) {
        LevelEntry& e = pack.entries[pack.count - 1];
        (name ? e.title : e.description) = PACK_ReadQuoted(t, "", "", false);
      } else {
        PACK_SkipQuoted(t);
      }
      continue;
    }
    if (PACK_Tag(word, "#LE")) {
      // A full pack ends at its next level, after the last one has been named.
      if (pack.count >= PACK_LEVELS) break;
      seenLevel = true;
      std::string file;
      lastTaken = PACK_TakeLevel(t, folder, "PUZZLE", file);
      if (lastTaken) pack.entries[pack.count++] = LevelEntry{file, "", ""};
      continue;
    }
    ERR_InvalidInstall("Illegal Tag : GM01");
  }
  if (pack.count > 0) {
    PACK_Count++;
  } else {
    pack = LevelPack{};
  }
}

void PACK_ReadArcade(ListText t, const char* folder) {
  bool lastTaken = false;
  std::string word;
  while (PACK_NextWord(t, word)) {
    if (PACK_IsProductTag(word) || PACK_Tag(word, "#GA")) continue;
    if (PACK_Tag(word, "#EN")) break;
    if (PACK_Tag(word, "#NA") || PACK_Tag(word, "#DE")) {
      if (lastTaken && !PackArcadeStock.empty()) {
        LevelEntry& e = PackArcadeStock.back();
        (PACK_Tag(word, "#NA") ? e.title : e.description) = PACK_ReadQuoted(t, "", "", false);
      } else {
        PACK_SkipQuoted(t);
      }
      continue;
    }
    if (PACK_Tag(word, "#LE")) {
      if (PACK_ArcadeTotal() >= PACK_ARCADE_MAX) break;
      std::string file;
      lastTaken = PACK_TakeLevel(t, folder, "ARCADE", file);
      if (lastTaken) PackArcadeStock.push_back(LevelEntry{file, "", ""});
      continue;
    }
    ERR_InvalidInstall("Illegal Tag : GM02");
  }
}

/*---- folder scans ----*/

// The folder's level files into the pack at slot (set up by the first puzzle
// file) and its arcade files into the custom arcade levels; true when a
// puzzle file was found.
bool PACK_ScanInto(int32_t slot, const std::string& folder, const std::string& packName, bool slotReady) {
  std::vector<std::string> names;
  if (!OS_ListFiles(folder.c_str(), &names)) return false;
  bool found = false;
  for (const std::string& name : names) {
    if ((int32_t)name.size() > PACK_FILE_NAME_MAX || !PACK_EndsWithLev(name)) continue;
    const std::string path = folder + "/" + name;
    const std::u16string widePath = UTF_FromUtf8(path);
    const std::string title = name.substr(0, name.find('.'));
    if (PACK_LevelKind(widePath.c_str(), "ARCADE")) {
      // Kept with its folder: a bare name would be looked up in the current directory.
      if (PACK_ArcadeTotal() < PACK_ARCADE_MAX)
        PackArcadeCustom.push_back(LevelEntry{path, title, PACK_NoDescription(title)});
    } else if (PACK_LevelKind(widePath.c_str(), "PUZZLE")) {
      if (slot >= PACK_MAX) continue;
      LevelPack& pack = PACK_Packs[slot];
      if (!found && !slotReady) PACK_SetUp(pack, folder, packName, true);
      if (!found) pack.description = PACK_NoDescription(packName);
      found = true;
      if (pack.count < PACK_LEVELS) pack.entries[pack.count++] = LevelEntry{name, title, PACK_NoDescription(title)};
    }
  }
  return found;
}

void PACK_ScanCustom() {
  PackArcadeCustom.clear();
  PACK_SetUp(PACK_Packs[0], PackCustomFolder, PACK_CUSTOM_NAME, true);
  PACK_Packs[0].description = PACK_NoDescription(PACK_CUSTOM_NAME);
  PACK_ScanInto(0, PackCustomFolder, PACK_CUSTOM_NAME, true);
}

const char16_t* PACK_KeepPath(const std::u16string& path) {
  if (!UTF_Copy(PackPath, FILE_PATH_MAX, path.c_str())) return nullptr;
  return PackPath;
}

std::string PACK_ProgressName(const LevelPack& pack) { return "Progress_" + pack.name; }

}  // namespace

/*---- the catalogue ----*/

void PACK_Reset() {
  for (LevelPack& pack : PACK_Packs) pack = LevelPack{};
  PACK_Count = 0;
  PackArcadeStock.clear();
  PackArcadeCustom.clear();
  PACK_CurrentPackIndex = PACK_CurrentLevelIndex = PACK_CurrentArcadeIndex = 0;
  PACK_Progress = PackProgress{};
  PACK_CustomListCount = 0;
  PACK_CustomInPlay = 0;
  PackCustomFolder.clear();
  PackTempPath.clear();
  PackProductWord = "Zembrola";
}

void PACK_InitFolders(const char* folderWord, const char* productWord) {
  PACK_Reset();
  const std::string data = UTF_ToUtf8(SYS_DataPath);
  PackCustomFolder = (data.empty() ? std::string() : data + "/") + (folderWord ? folderWord : PACK_CUSTOM_NAME);
  if (productWord) PackProductWord = productWord;
  PackTempPath = UTF_FromUtf8((data.empty() ? std::string() : data + "/") + PackProductWord + "_Temp");
  OS_CreateDir(PackCustomFolder.c_str());
  // Pack 0 belongs to the custom folder whether or not it holds a level.
  PACK_Count = 1;
  PACK_ScanCustom();
}

void PACK_RescanCustom() {
  if (PACK_Count < 1 || PACK_Packs[0].name != PACK_CUSTOM_NAME) return;
  PACK_ScanCustom();
}

void PACK_ScanFolder(const char* folder, const char* packName) {
  if (!folder || PACK_Count >= PACK_MAX) return;
  if (PACK_ScanInto(PACK_Count, folder, packName ? packName : "", false)) PACK_Count++;
}

void PACK_ReadListText(const char* text, size_t size, const char* folder, const char* listId) {
  if (!text) return;
  const ListText all{text, text + size};
  ListText t = all;
  std::string first, second;
  if (!PACK_NextWord(t, first) || !PACK_IsProductTag(first)) return;
  if (PACK_NextWord(t, second) && second == "#GAME") PACK_ReadPack(all, folder, listId);
  else PACK_ReadArcade(all, folder);
}

void PACK_ReadList(const char16_t* path, const char* folder, const char* listId, const char* fallbackName) {
  int32_t size = 0;
  uint8_t* data = path ? FILE_Load(path, nullptr, &size) : nullptr;
  if (!data) {
    if (fallbackName && folder) PACK_ScanFolder(folder, fallbackName);
    return;
  }
  PACK_ReadListText((const char*)data, (size_t)size, folder, listId);
  MEM_Free(data, nullptr);
}

void PACK_ReadListChunk(const char* listId, const uint8_t* data, int32_t size) {
  // Read where it lies: the same reader as a list file, without the detour
  // through a temporary file.
  if (!data || size <= 0) return;
  PACK_ReadListText((const char*)data, (size_t)size, nullptr, listId);
}

bool PACK_LevelKind(const char16_t* path, const char* word) {
  if (!path || !word) return false;
  FILE* file = FILE_Open("rb", path, nullptr);
  if (!file) return false;
  char token[PACK_TEXT_MAX + 1];
  size_t n = 0;
  int c;
  while ((c = fgetc(file)) != EOF && PACK_IsBlank((char)c)) {}
  while (c != EOF && c != 0 && !PACK_IsBlank((char)c) && n < sizeof token - 1) {
    token[n++] = (char)c;
    c = fgetc(file);
  }
  token[n] = 0;
  FILE_Close(file);
  return strncmp(token, word, strlen(word)) == 0;
}

/*---- the current pack, level and arcade level ----*/

void PACK_Select(int32_t pack, int32_t level) {
  PACK_CurrentLevelIndex = level;
  if (pack != -1) {
    PACK_CurrentPackIndex = pack;
    PROGRESS_Load();
  }
}

int32_t PACK_FindPack(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < PACK_Count; i++)
    if (PACK_ICmp(PACK_Packs[i].name.c_str(), name) == 0) return i;
  return -1;
}

int32_t PACK_FindLevel(const char* title) {
  const LevelPack* pack = PACK_CurrentPack();
  if (!pack || !title) return 0;
  for (int32_t i = 0; i < pack->count; i++)
    if (PACK_ICmp(pack->entries[i].title.c_str(), title) == 0) return i;
  return 0;
}

const char* PACK_FindLevelFile(const char* packName, const char* title) {
  if (!packName || !title) return nullptr;
  char16_t wanted[PACK_TEXT_MAX + 1];
  UTF_CopyNarrow(wanted, PACK_TEXT_MAX + 1, title);
  for (int32_t p = 0; p < PACK_Count; p++) {
    const LevelPack& pack = PACK_Packs[p];
    if (PACK_ICmp(pack.name.c_str(), packName) != 0) continue;
    for (int32_t i = 0; i < pack.count; i++) {
      const LevelEntry& e = pack.entries[i];
      if (e.title.empty()) continue;
      const char16_t* shown = TEXT_LookupA(e.title.c_str());
      if (shown && UTF_ICmp(shown, wanted) == 0) return e.file.c_str();
    }
  }
  return nullptr;
}

LevelPack* PACK_CurrentPack() {
  if (PACK_Count <= 0) return nullptr;
  if (PACK_CurrentPackIndex < 0 || PACK_CurrentPackIndex >= PACK_Count) PACK_CurrentPackIndex = 0;
  return &PACK_Packs[PACK_CurrentPackIndex];
}

const LevelEntry* PACK_CurrentLevel() {
  const LevelPack* pack = PACK_CurrentPack();
  if (!pack) return &PackNoEntry;
  if (PACK_CurrentLevelIndex < 0 || PACK_CurrentLevelIndex >= pack->count) PACK_CurrentLevelIndex = 0;
  if (pack->count <= 0) return &PackNoEntry;
  return &pack->entries[PACK_CurrentLevelIndex];
}

int32_t PACK_ArcadeCount() { return PACK_ArcadeTotal(); }

const LevelEntry* PACK_ArcadeLevel(int32_t index) {
  const int32_t stock = (int32_t)PackArcadeStock.size();
  if (index < 0 || index >= PACK_ArcadeTotal()) return nullptr;
  return index < stock ? &PackArcadeStock[(size_t)index] : &PackArcadeCustom[(size_t)(index - stock)];
}

const LevelEntry* PACK_CurrentArcadeLevel() {
  if (PACK_CurrentArcadeIndex < 0 || PACK_CurrentArcadeIndex >= PACK_ArcadeTotal()) PACK_CurrentArcadeIndex = 0;
  const LevelEntry* entry = PACK_ArcadeLevel(PACK_CurrentArcadeIndex);
  return entry ? entry : &PackNoEntry;
}

void PACK_StepArcade(int32_t delta) {
  const int32_t count = PACK_ArcadeTotal();
  PACK_CurrentArcadeIndex += delta;
  if (PACK_CurrentArcadeIndex < 0) PACK_CurrentArcadeIndex = count - 1;
  if (PACK_CurrentArcadeIndex > count - 1) PACK_CurrentArcadeIndex = 0;
  if (PACK_CurrentArcadeIndex < 0) PACK_CurrentArcadeIndex = 0;
}

int32_t PACK_LevelCount() {
  const LevelPack* pack = PACK_CurrentPack();
  return pack ? pack->count : 0;
}

int32_t PACK_LastPlayable() {
  const int32_t last = PACK_LevelCount() - 1;
  return PACK_Progress.levelsReached < last ? PACK_Progress.levelsReached : last;
}

bool PACK_NextLevel() {
  PACK_CurrentLevelIndex++;
  return PACK_CurrentLevelIndex >= PACK_LevelCount();
}

void PACK_ListCustomPacks() {
  static const char* const stock[] = {"puzzle", "editor", "bonus01", "bonus02"};
  PACK_CustomListCount = 0;
  for (int32_t i = 0; i < PACK_Count; i++) {
    const LevelPack& pack = PACK_Packs[i];
    // The custom folder's pack stays in its slot when the folder is empty; it is not offered then.
    bool offered = pack.count > 0;
    for (const char* name : stock)
      if (PACK_ICmp(pack.name.c_str(), name) == 0) offered = false;
    if (offered) PACK_CustomList[PACK_CustomListCount++] = i;
  }
}

/*---- level files ----*/

const char16_t* PACK_ResolveLevelPath(const char* file) {
  if (!file || !file[0]) return nullptr;
  if (strncmp(file, "LEV_", 4) != 0) return PACK_KeepPath(UTF_FromUtf8(file));
  uint8_t* data = LMO_LoadCID(file, false);
  if (!data) {
    LOG_Write("PACK : level %s is not in the archive", file);
    return nullptr;
  }
  const bool saved = !PackTempPath.empty() &&
                     FILE_Save(PackTempPath.c_str(), nullptr, data, LmoCurrentItem.size);
  LMO_ReleaseCID();
  if (!saved) {
    LOG_Write("PACK : level %s could not be written for reading", file);
    return nullptr;
  }
  return PACK_KeepPath(PackTempPath);
}

const char16_t* PACK_CurrentLevelPath() {
  const LevelPack* pack = PACK_CurrentPack();
  const LevelEntry* entry = PACK_CurrentLevel();
  if (!pack || entry->file.empty()) return nullptr;
  // A folder pack keeps bare file names; the folder is joined here, once.
  if (pack->fromFolder) return PACK_KeepPath(UTF_FromUtf8(pack->source + "/" + entry->file));
  return PACK_ResolveLevelPath(entry->file.c_str());
}

const char16_t* PACK_ArcadeLevelPath() { return PACK_ResolveLevelPath(PACK_CurrentArcadeLevel()->file.c_str()); }

void PACK_DeleteTempLevel() {
  if (!PackTempPath.empty()) FILE_Delete(PackTempPath.c_str(), nullptr);
}

/*---- progress and unlocking ----*/

void PROGRESS_Load() {
  const LevelPack* pack = PACK_CurrentPack();
  if (!pack) return;
  char value[513];
  if (!REG_ReadString(PACK_ProgressName(*pack).c_str(), value, sizeof value)) {
    PROGRESS_Reset();
    return;
  }
  // Levels beyond the stored twenty must not keep another pack's stars.
  PACK_Progress = PackProgress{};
  const char* p = value;
  const char* end = value + strlen(value);
  for (int32_t i = 0; i <= PACK_PROGRESS_STARS && p < end; i++) {
    int32_t n = 0;
    const auto r = std::from_chars(p, end, n);
    if (r.ec != std::errc()) break;
    if (i == 0) PACK_Progress.levelsReached = n < 0 ? 0 : (n > PACK_LEVELS ? PACK_LEVELS : n);
    else PACK_Progress.stars[i - 1] = n < 0 ? 0 : (n > 5 ? 5 : n);
    p = r.ptr;
    if (p < end && *p == ',') p++;
  }
}

void PROGRESS_Save() {
  const LevelPack* pack = PACK_CurrentPack();
  if (!pack) return;
  std::string value = std::to_string(PACK_Progress.levelsReached);
  for (int32_t i = 0; i < PACK_PROGRESS_STARS; i++) value += "," + std::to_string(PACK_Progress.stars[i]);
  REG_WriteString(PACK_ProgressName(*pack).c_str(), value.c_str());
}

void PROGRESS_Reset() {
  PACK_Progress = PackProgress{};
  PROGRESS_Save();
}

int32_t PROGRESS_GetStars() {
  const int32_t i = PACK_CurrentLevelIndex;
  return i >= 0 && i < PACK_LEVELS ? PACK_Progress.stars[i] : 0;
}

void PROGRESS_SetStars(int32_t stars) {
  const int32_t i = PACK_CurrentLevelIndex;
  if (i < 0 || i >= PACK_LEVELS) return;
  stars = stars < 0 ? 0 : (stars > 5 ? 5 : stars);
  if (PACK_Progress.stars[i] < stars) PACK_Progress.stars[i] = stars;
  if (PACK_Progress.levelsReached < i + 1) PACK_Progress.levelsReached = i + 1;
  PROGRESS_Save();
}

int32_t PACK_StarsNeeded(int32_t index) {
  if (index < 0) return 0;
  return index < PACK_STAR_TABLE ? PACK_Stars.stars[index] : PACK_Stars.stars[PACK_STAR_TABLE - 1];
}

bool PACK_IsLevelOpen(int32_t index, int32_t totalStars, bool allOpen) {
  return allOpen || PACK_StarsNeeded(index) <= totalStars;
}
