// The content archive: registered archives and their directories, the
// content-type table that drives the start-up load, the one current item,
// and on-demand reads and streams by content id (CID).
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>

constexpr int LMO_MAX_ARCHIVES   = 10;
constexpr int LMO_MAX_FILE_TYPES = 40;   // including the row that ends the table
constexpr int LMO_CID_SIZE       = 32;   // a CID is at most 31 characters and a NUL
constexpr int LMO_HEADER_SIZE    = 20;
constexpr int LMO_ENTRY_SIZE     = 296;
constexpr int LMO_DATA_ALIGN     = 16;   // where the archive writer places item data

// Every prefix an archive item may carry: the built-in types, then the three
// the start-up adds. "-M-" is a marker of the type table, never an item.
// A stored 32-bit word or float of a loaded block (blocks are little-endian,
// as is every machine we build for); the caller has checked the range.
inline int32_t LMO_Word(const uint8_t* block, int64_t at) {
  int32_t v;
  std::memcpy(&v, block + at, 4);
  return v;
}
inline float LMO_Float(const uint8_t* block, int64_t at) {
  float v;
  std::memcpy(&v, block + at, 4);
  return v;
}

inline constexpr const char* LMO_ITEM_PREFIXES[] = {
  "TEX", "PAG", "MTL", "SND", "OGG", "TXT", "VSH", "PAN", "PUP", "LEV", "BFM",
  "LED", "PFX", "LVL"};

// One directory entry, as stored in the file.
struct LmoEntry {
  uint8_t unused[252];
  int32_t consumed;            // set when read with keep; cleared on open and by LMO_ResetCID
  char    cid[LMO_CID_SIZE];   // NUL-terminated (checked when the archive opens)
  int32_t offset;              // from the start of the file
  int32_t size;                // bytes of data
};
static_assert(sizeof(LmoEntry) == LMO_ENTRY_SIZE, "entry layout is fixed by the file");

struct LmoArchive {
  char      name[64];          // as registered
  char      path[1024];        // what is opened: absolute, or under the install folder
  uint8_t*  block;             // header and entries, tracked, kept for the run
  LmoEntry* entries;           // block + 20
  int32_t   count;
  uint8_t   counted;           // takes part in the start-up load and its progress
};

// A type loader takes the current item.
using LmoLoader = void (*)();

struct LmoFileType {
  char      prefix[4];         // empty ends the table
  LmoLoader loader;            // none: the items are only counted
  uint8_t   keep;
};

struct LmoItem {
  char     cid[LMO_CID_SIZE];  // "CID_NULL" when none
  uint8_t* data;               // a NUL follows the data
  int32_t  size;
  uint8_t  keep;               // the data belongs to whoever read it
};
extern LmoItem LmoCurrentItem;

struct LmoProgress {
  int32_t done;
  int32_t total;               // entries of the counted archives
  float   last;                // last progress reported to the loading screen
};
extern LmoProgress LmoLoadProgress;

extern LmoArchive LmoArchives[LMO_MAX_ARCHIVES];
extern int8_t     LmoArchiveCount;

// Resets the archive state and registers "Zembrola.lmo" of the install folder
// as a counted archive. True whatever became of the archive: a bad one has
// already gone through the fatal report (quit flag set).
bool LMO_Init();
// Registers an archive (an absolute path, or a name under the install folder).
// A missing file gives true and registers nothing; a bad header or directory
// gives false after the fatal report "LMO file does not match EXE".
bool LMO_OpenArchive(const char* name, bool counted);
// Frees every directory and the current item (start-up state, nothing registered).
void LMO_Shutdown();

// Appends a row to the content-type table (fatal past 39 rows).
void LMO_AddFileType(const char* prefix, LmoLoader loader, uint8_t keep);
// Puts the content-type table back to its twelve built-in rows.
void LMO_ResetFileTypes();
const LmoFileType* LMO_FileTypes();   // the table, ended by an empty prefix

// The start-up load: every row of the table in order ("-M-" builds the
// materials), each counted archive in order, each entry in order. False when
// the quit flag stopped it (checked after every entry). Progress goes to the
// loading screen whenever it grew by more than 1 % (the share done before
// the entry), and as 1 once every counted entry is done.
bool LMO_LoadAll();
bool LMO_LoadType(const char* prefix, LmoLoader loader, uint8_t keep);

// First exact, case-sensitive match over the archives in registration order.
bool LMO_FindCID(const char* cid, LmoArchive** archive, LmoEntry** entry);
bool LMO_HasCID(const char* cid);
// Reads an item into a fresh block of size + 1 (a NUL after the data); it is
// also the current item. Without keep the block is freed by the next read or
// LMO_ReleaseCID; with keep it belongs to the caller (MEM_Free) and the entry
// gives none until LMO_ResetCID. None when absent, consumed or unreadable.
uint8_t* LMO_LoadCID(const char* cid, bool keep);
uint8_t* LMO_LoadCIDFromArchive(const char* cid, LmoArchive* archive, bool keep);
uint8_t* LMO_ReadCID(LmoArchive* archive, LmoEntry* entry, bool keep);
void LMO_ReleaseCID();
void LMO_ResetCID(const char* cid);

// A read-only stream over exactly one item: it starts at the item's first byte
// and ends after its last; without 'b' in the mode CR LF reads as LF. The
// current size becomes the item's size and the current data none. Only modes
// starting with 'r' and without '+' are accepted (others are fatal). Close
// with fclose. None when absent or unreadable (logged).
FILE* LMO_OpenCID(const char* cid, const char* mode);

// Textures come from the texture table; until it registers its hooks these
// give none.
int32_t LMO_LoadTexture(const char* cid);
bool    LMO_LoadTempTexture(int32_t slot, const char* cid);

// Descrambles 20 header bytes in place; true when they begin with "LMO",
// otherwise the fatal report "LMO file does not match EXE".
bool LMO_CheckHeader(uint8_t* header);

/*---- Hooks of the modules the archive hands its items to -------------------*/

// Takes one item of a built-in type: its CID, data and size. Kept types own
// the data from then on.
using LmoTarget = void (*)(const char* cid, uint8_t* data, int32_t size);

// The loaders of the built-in types ("MTL", "SND", "OGG", "PAN", "PUP", "BFM")
// hand their items to the target registered here; until one is, the items
// are read (and consumed when kept) and dropped. False for other prefixes.
bool LMO_SetTypeTarget(const char* prefix, LmoTarget target);

// The texture table's calls used by the "TEX" loader, LMO_LoadTexture and
// LMO_LoadTempTexture.
struct LmoTextureHooks {
  int32_t     (*load)(const char* name, const uint8_t* data, int32_t size);       // texture id or 0
  int32_t     (*createFromMemory)(int32_t id, const uint8_t* data, int32_t size); // id or 0
  void        (*release)(int32_t id);
  const char* (*slotName)(int32_t id);
  void        (*setSlotName)(int32_t id, const char* name);
  bool        (*slotHasTexture)(int32_t id);
};
void LMO_SetTextureHooks(const LmoTextureHooks* hooks);   // none forgets them

// The loading screen (start, then progress 0..1) and the material build that
// the start-up load drives; any may be none.
void LMO_SetLoadingHooks(void (*onStart)(), void (*onProgress)(float progress, bool skip));
void LMO_SetMaterialHooks(void (*parseAll)(), void (*logCIDs)());

// The built-in loaders of the content-type table.
void LMO_LoadTEX();
void LMO_LoadMTL();
void LMO_LoadSND();
void LMO_LoadOGG();
void LMO_LoadPAN();
void LMO_LoadPUP();
void LMO_LoadBFM();
