// The content archive: the archive table, the content-type table, the current
// item and the start-up load. GAME_Init registers the archive and loads it;
// every module that needs content afterwards reads or opens items by CID.
#include "shell/lmo.h"

#include <cstring>
#include <string>

#include "shell/app.h"
#include "shell/err.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/paths.h"
#include "shell/scramble.h"
#include "shell/utf.h"

LmoItem     LmoCurrentItem = {"CID_NULL", nullptr, 0, 0};
LmoProgress LmoLoadProgress;
LmoArchive  LmoArchives[LMO_MAX_ARCHIVES];
int8_t      LmoArchiveCount = 0;

static const char* const LMO_BAD_ARCHIVE = "LMO file does not match EXE";

/*---- The content-type table --------------------------------------------------*/

static const LmoFileType LMO_BUILTIN_TYPES[] = {
  {"TEX", LMO_LoadTEX, 0},
  {"PAG", nullptr, 0},
  {"MTL", LMO_LoadMTL, 1},
  {"SND", LMO_LoadSND, 0},
  {"OGG", LMO_LoadOGG, 1},
  {"-M-", nullptr, 0},
  {"TXT", nullptr, 0},
  {"VSH", nullptr, 0},
  {"PAN", LMO_LoadPAN, 1},
  {"PUP", LMO_LoadPUP, 1},
  {"LEV", nullptr, 0},
  {"BFM", LMO_LoadBFM, 1},
};
constexpr int LMO_BUILTIN_COUNT = sizeof(LMO_BUILTIN_TYPES) / sizeof(LMO_BUILTIN_TYPES[0]);

static LmoFileType LmoFileTypes[LMO_MAX_FILE_TYPES];
static int         LmoFileTypeCount = -1;   // -1: not yet filled with the built-in rows

static void LMO_EnsureFileTypes() {
  if (LmoFileTypeCount < 0) LMO_ResetFileTypes();
}

void LMO_ResetFileTypes() {
  std::memset(LmoFileTypes, 0, sizeof(LmoFileTypes));
  for (int i = 0; i < LMO_BUILTIN_COUNT; i++) LmoFileTypes[i] = LMO_BUILTIN_TYPES[i];
  LmoFileTypeCount = LMO_BUILTIN_COUNT;
}

const LmoFileType* LMO_FileTypes() {
  LMO_EnsureFileTypes();
  return LmoFileTypes;
}

void LMO_AddFileType(const char* prefix, LmoLoader loader, uint8_t keep) {
  LMO_EnsureFileTypes();
  if (LmoFileTypeCount >= LMO_MAX_FILE_TYPES - 1) {
    ERR_Fatal("LMO : Added too many file types.");
    return;
  }
  LmoFileType& row = LmoFileTypes[LmoFileTypeCount++];
  std::memset(&row, 0, sizeof(row));
  // Only the first three characters are ever compared.
  if (prefix) std::strncpy(row.prefix, prefix, 3);
  row.loader = loader;
  row.keep = keep;
  std::memset(&LmoFileTypes[LmoFileTypeCount], 0, sizeof(LmoFileType));
}

/*---- Hooks -------------------------------------------------------------------*/

struct LmoTargetRow {
  const char* prefix;
  LmoTarget   target;
};
static LmoTargetRow LmoTargets[] = {
  {"MTL", nullptr}, {"SND", nullptr}, {"OGG", nullptr}, {"PAN", nullptr},
  {"PUP", nullptr}, {"BFM", nullptr},
};

static const LmoTextureHooks* LmoTexture = nullptr;
static void (*LmoOnLoadingStart)() = nullptr;
static void (*LmoOnLoadingProgress)(float, bool) = nullptr;
static void (*LmoMaterialsParseAll)() = nullptr;
static void (*LmoMaterialsLogCIDs)() = nullptr;

bool LMO_SetTypeTarget(const char* prefix, LmoTarget target) {
  if (!prefix) return false;
  for (LmoTargetRow& row : LmoTargets) {
    if (std::strncmp(row.prefix, prefix, 3) == 0 && std::strlen(prefix) == 3) {
      row.target = target;
      return true;
    }
  }
  return false;
}

void LMO_SetTextureHooks(const LmoTextureHooks* hooks) { LmoTexture = hooks; }

void LMO_SetLoadingHooks(void (*onStart)(), void (*onProgress)(float, bool)) {
  LmoOnLoadingStart = onStart;
  LmoOnLoadingProgress = onProgress;
}

void LMO_SetMaterialHooks(void (*parseAll)(), void (*logCIDs)()) {
  LmoMaterialsParseAll = parseAll;
  LmoMaterialsLogCIDs = logCIDs;
}

/*---- Archives ----------------------------------------------------------------*/

// ASCII comparison without regard to case, at most n characters.
static bool LMO_SameNoCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = (char)(x - 32);
    if (y >= 'a' && y <= 'z') y = (char)(y - 32);
    if (x != y) return false;
    if (x == 0) return true;
  }
  return true;
}

// Little-endian int32 from a byte buffer.
static int32_t LMO_ReadInt(const uint8_t* p) {
  uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
  return (int32_t)v;
}

bool LMO_CheckHeader(uint8_t* header) {
  LMO_ScrambleHeader(header);
  if (header[0] == 'L' && header[1] == 'M' && header[2] == 'O') return true;
  ERR_Fatal("%s", LMO_BAD_ARCHIVE);
  return false;
}

// The archive's file: absolute names as they are, others under the install
// folder (empty: the current folder). False when the path does not fit.
static bool LMO_ResolvePath(const char* name, char* out, size_t cap) {
  std::string path;
  if (name[0] != '/' && SYS_InstallPath[0] != 0) {
    path = UTF_ToUtf8(std::u16string_view(SYS_InstallPath, UTF_Len(SYS_InstallPath, SYS_PATH_MAX)));
    if (path.back() != '/') path += '/';
  }
  path += name;
  if (path.size() >= cap) return false;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

// A directory that the header announced, checked against the file: every
// entry's CID ends within its 32 bytes and every item lies inside the file.
static const char* LMO_CheckEntries(const LmoEntry* entries, int32_t count, int64_t fileSize) {
  for (int32_t i = 0; i < count; i++) {
    const LmoEntry& e = entries[i];
    if (std::memchr(e.cid, 0, LMO_CID_SIZE) == nullptr) return "a CID without its end";
    if (e.offset < 0 || e.size < 0) return "a negative item offset or size";
    if ((int64_t)e.offset + (int64_t)e.size > fileSize) return "an item past the end of the file";
  }
  return nullptr;
}

// Refuses a damaged archive the way a wrong key is refused.
static bool LMO_Refuse(const char* name, const char* why, FILE* file, void* block) {
  if (block) MEM_Free(block, name);
  if (file) std::fclose(file);
  LOG_Write("LMO : %s refused : %s", name, why);
  ERR_Fatal("%s", LMO_BAD_ARCHIVE);
  return false;
}

bool LMO_OpenArchive(const char* name, bool counted) {
  if (!name) return true;
  char path[sizeof(LmoArchives[0].path)];
  // 1. A missing archive is no error here: nothing can be loaded from it.
  FILE* file = LMO_ResolvePath(name, path, sizeof(path)) ? std::fopen(path, "rb") : nullptr;
  if (!file) {
    LOG_Write("LMO : %s not found", name);
    return true;
  }

  int64_t fileSize = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) fileSize = std::ftell(file);
  if (fileSize < 0 || std::fseek(file, 0, SEEK_SET) != 0)
    return LMO_Refuse(name, "the file cannot be measured", file, nullptr);

  // 2. The header on its own.
  uint8_t header[LMO_HEADER_SIZE];
  if (std::fread(header, 1, sizeof(header), file) != sizeof(header))
    return LMO_Refuse(name, "the header is cut short", file, nullptr);
  if (!LMO_CheckHeader(header)) {
    std::fclose(file);
    return false;
  }
  const int32_t count = LMO_ReadInt(header + 4);
  const int32_t dirSize = LMO_ReadInt(header + 8);
  if (count < 0 || count > (INT32_MAX - LMO_HEADER_SIZE) / LMO_ENTRY_SIZE)
    return LMO_Refuse(name, "a bad entry count", file, nullptr);
  if (dirSize < LMO_HEADER_SIZE + count * LMO_ENTRY_SIZE)
    return LMO_Refuse(name, "the directory size does not cover the entries", file, nullptr);
  if (dirSize > fileSize)
    return LMO_Refuse(name, "the directory runs past the end of the file", file, nullptr);

  // 3. Header and entries as one block that stays for the run.
  uint8_t* block = (uint8_t*)MEM_Alloc((size_t)dirSize, name);
  if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(block, 1, (size_t)dirSize, file) != (size_t)dirSize)
    return LMO_Refuse(name, "the directory is cut short", file, block);
  if (!LMO_CheckHeader(block)) {
    MEM_Free(block, name);
    std::fclose(file);
    return false;
  }
  // The file may have changed between the two reads.
  if (LMO_ReadInt(block + 4) != count || LMO_ReadInt(block + 8) != dirSize)
    return LMO_Refuse(name, "the header changed while it was read", file, block);
  LmoEntry* entries = (LmoEntry*)(block + LMO_HEADER_SIZE);
  if (const char* why = LMO_CheckEntries(entries, count, fileSize)) return LMO_Refuse(name, why, file, block);
  std::fclose(file);

  // 4. The table is full.
  if (LmoArchiveCount >= LMO_MAX_ARCHIVES) {
    MEM_Free(block, name);
    ERR_Fatal("LMO : Too many LMO files found !");
    return false;
  }

  // 5. Register it.
  LmoArchive& a = LmoArchives[LmoArchiveCount];
  std::memset(&a, 0, sizeof(a));
  std::strncpy(a.name, name, sizeof(a.name) - 1);
  std::memcpy(a.path, path, sizeof(a.path));
  a.block = block;
  a.entries = entries;
  a.count = count;
  for (int32_t i = 0; i < count; i++) entries[i].consumed = 0;
  a.counted = counted ? 1 : 0;
  if (counted) LmoLoadProgress.total += count;
  LmoArchiveCount++;
  LOG_Write("LMO : Opened %s (%d items)", name, (int)count);
  return true;
}

void LMO_Shutdown() {
  LMO_ReleaseCID();
  for (int i = 0; i < LmoArchiveCount; i++) {
    if (LmoArchives[i].block) MEM_Free(LmoArchives[i].block, LmoArchives[i].name);
    std::memset(&LmoArchives[i], 0, sizeof(LmoArchives[i]));
  }
  LmoArchiveCount = 0;
  LmoLoadProgress = LmoProgress{};
}

bool LMO_Init() {
  // A second start must not strand the directories of the first.
  LMO_Shutdown();
  char name[64];
  std::snprintf(name, sizeof(name), "%s.lmo", "Zembrola");
  LMO_OpenArchive(name, true);
  return true;
}

/*---- Items -------------------------------------------------------------------*/

static void LMO_ClearCurrent() {
  std::strcpy(LmoCurrentItem.cid, "CID_NULL");
  LmoCurrentItem.data = nullptr;
  LmoCurrentItem.size = 0;
  LmoCurrentItem.keep = 0;
}

void LMO_ReleaseCID() {
  if (LmoCurrentItem.data && !LmoCurrentItem.keep) MEM_Free(LmoCurrentItem.data, LmoCurrentItem.cid);
  LMO_ClearCurrent();
}

bool LMO_FindCID(const char* cid, LmoArchive** archive, LmoEntry** entry) {
  if (!cid) return false;
  for (int a = 0; a < LmoArchiveCount; a++) {
    LmoArchive& arc = LmoArchives[a];
    for (int32_t i = 0; i < arc.count; i++) {
      if (std::strcmp(arc.entries[i].cid, cid) == 0) {
        if (archive) *archive = &arc;
        if (entry) *entry = &arc.entries[i];
        return true;
      }
    }
  }
  return false;
}

bool LMO_HasCID(const char* cid) { return LMO_FindCID(cid, nullptr, nullptr); }

// One seek and one read of exactly the item; false on any shortfall.
static bool LMO_ReadItem(const LmoArchive* archive, const LmoEntry* entry, uint8_t* out) {
  FILE* file = std::fopen(archive->path, "rb");
  if (!file) return false;
  bool ok = std::fseek(file, entry->offset, SEEK_SET) == 0 &&
            std::fread(out, 1, (size_t)entry->size, file) == (size_t)entry->size;
  std::fclose(file);
  return ok;
}

uint8_t* LMO_ReadCID(LmoArchive* archive, LmoEntry* entry, bool keep) {
  LMO_ReleaseCID();
  if (!archive || !entry) return nullptr;
  if (entry->consumed) return nullptr;

  std::memcpy(LmoCurrentItem.cid, entry->cid, LMO_CID_SIZE);
  LmoCurrentItem.keep = keep ? 1 : 0;

  uint8_t* data = (uint8_t*)MEM_Alloc((size_t)entry->size + 1, entry->cid);
  if (!LMO_ReadItem(archive, entry, data)) {
    // A truncated or vanished archive: never hand on uninitialised bytes.
    MEM_Free(data, entry->cid);
    LOG_Write("LMO : Could not read %s from %s", entry->cid, archive->name);
    LMO_ClearCurrent();
    return nullptr;
  }
  data[entry->size] = 0;
  LmoCurrentItem.data = data;
  LmoCurrentItem.size = entry->size;

  if (keep) entry->consumed = 1;
  return data;
}

uint8_t* LMO_LoadCID(const char* cid, bool keep) {
  LmoArchive* archive;
  LmoEntry* entry;
  if (!LMO_FindCID(cid, &archive, &entry)) return nullptr;
  return LMO_ReadCID(archive, entry, keep);
}

uint8_t* LMO_LoadCIDFromArchive(const char* cid, LmoArchive* archive, bool keep) {
  if (!cid || !archive) return nullptr;
  for (int32_t i = 0; i < archive->count; i++)
    if (std::strcmp(archive->entries[i].cid, cid) == 0) return LMO_ReadCID(archive, &archive->entries[i], keep);
  return nullptr;
}

void LMO_ResetCID(const char* cid) {
  LmoEntry* entry;
  if (LMO_FindCID(cid, nullptr, &entry)) entry->consumed = 0;
}

/*---- The start-up load -------------------------------------------------------*/

bool LMO_LoadType(const char* prefix, LmoLoader loader, uint8_t keep) {
  for (int a = 0; a < LmoArchiveCount; a++) {
    LmoArchive& arc = LmoArchives[a];
    if (!arc.counted) continue;
    for (int32_t i = 0; i < arc.count; i++) {
      const char* cid = arc.entries[i].cid;
      if (std::strncmp(cid, prefix, 3) == 0) {
        if (loader) {
          // Copied: a loader may reopen the archive table.
          char name[LMO_CID_SIZE];
          std::memcpy(name, cid, LMO_CID_SIZE);
          if (LMO_LoadCID(name, keep != 0)) loader();
        }
        LmoProgress& p = LmoLoadProgress;
        float progress = p.total > 0 ? (float)p.done / (float)p.total : 0.0f;
        p.done++;
        if (progress - p.last > 0.01f) {
          if (LmoOnLoadingProgress) LmoOnLoadingProgress(progress, false);
          p.last = progress;
        }
      }
      if (AppState.quit) return false;
    }
  }
  return true;
}

bool LMO_LoadAll() {
  LMO_EnsureFileTypes();
  if (LmoOnLoadingStart) LmoOnLoadingStart();
  for (int t = 0; t < LmoFileTypeCount; t++) {
    const LmoFileType row = LmoFileTypes[t];
    if (row.prefix[0] == 0) break;
    if (LMO_SameNoCase(row.prefix, "-M-", 3)) {
      if (LmoMaterialsParseAll) LmoMaterialsParseAll();
      continue;
    }
    if (!LMO_LoadType(row.prefix, row.loader, row.keep)) return false;
  }
  // Each report gives the share done before its item: once every counted
  // item is in, the last one says so, and the screen ends on a full bar.
  LmoProgress& p = LmoLoadProgress;
  if (p.total > 0 && p.done >= p.total && p.last < 1.0f) {
    if (LmoOnLoadingProgress) LmoOnLoadingProgress(1.0f, false);
    p.last = 1.0f;
  }
  if (LmoMaterialsLogCIDs) LmoMaterialsLogCIDs();
  LOG_Write("LMO : Loaded %d of %d items", (int)LmoLoadProgress.done, (int)LmoLoadProgress.total);
  return true;
}

/*---- The built-in loaders ----------------------------------------------------*/

// Hands the current item to its type's target. Without one a kept item has
// no owner, so its block is freed here.
static void LMO_HandOn(const char* prefix) {
  LmoTarget target = nullptr;
  for (const LmoTargetRow& row : LmoTargets)
    if (std::strcmp(row.prefix, prefix) == 0) target = row.target;
  if (target) {
    target(LmoCurrentItem.cid, LmoCurrentItem.data, LmoCurrentItem.size);
    return;
  }
  if (LmoCurrentItem.keep && LmoCurrentItem.data) {
    MEM_Free(LmoCurrentItem.data, LmoCurrentItem.cid);
    LmoCurrentItem.data = nullptr;
  }
}

void LMO_LoadTEX() {
  if (LmoTexture && LmoTexture->load)
    LmoTexture->load(LmoCurrentItem.cid, LmoCurrentItem.data, LmoCurrentItem.size);
}
void LMO_LoadMTL() { LMO_HandOn("MTL"); }
void LMO_LoadSND() { LMO_HandOn("SND"); }
void LMO_LoadOGG() { LMO_HandOn("OGG"); }
void LMO_LoadPAN() { LMO_HandOn("PAN"); }
void LMO_LoadPUP() { LMO_HandOn("PUP"); }
void LMO_LoadBFM() { LMO_HandOn("BFM"); }

/*---- Streams over one item ---------------------------------------------------*/

// The stream owns a bounded copy of the item, so its end is the item's end.
struct LmoStream {
  uint8_t* data;
  size_t   size;
  size_t   pos;
};

static ssize_t LMO_StreamRead(void* cookie, char* buffer, size_t n) {
  LmoStream* s = (LmoStream*)cookie;
  size_t left = s->pos < s->size ? s->size - s->pos : 0;
  if (n > left) n = left;
  std::memcpy(buffer, s->data + s->pos, n);
  s->pos += n;
  return (ssize_t)n;
}

static int LMO_StreamSeek(void* cookie, off64_t* offset, int whence) {
  LmoStream* s = (LmoStream*)cookie;
  int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? (int64_t)s->pos : whence == SEEK_END ? (int64_t)s->size : -1;
  if (base < 0) return -1;
  int64_t to = base + *offset;
  if (to < 0) return -1;
  s->pos = (size_t)to;
  *offset = to;
  return 0;
}

static int LMO_StreamClose(void* cookie) {
  LmoStream* s = (LmoStream*)cookie;
  MEM_Free(s->data, "LMO_OpenCID");
  MEM_Free(s, "LMO_OpenCID");
  return 0;
}

// Reading modes only: the archive is never opened for writing.
static bool LMO_IsReadMode(const char* mode) {
  return mode && (mode[0] == 'r' || mode[0] == 'R') && !std::strchr(mode, '+');
}

FILE* LMO_OpenCID(const char* cid, const char* mode) {
  if (!cid) return nullptr;
  // 1. Wider than the written "w"/"wb" test: "w+", "a" or "r+" would also write.
  if (!LMO_IsReadMode(mode)) {
    ERR_Fatal("LMO_OpenCID used with illegal permissions : %s", cid);
    return nullptr;
  }
  // 2. Find it.
  LmoArchive* archive;
  LmoEntry* entry;
  if (!LMO_FindCID(cid, &archive, &entry)) {
    LOG_Write("LMO_OpenCID : Could Not Find The CID (%s)", cid);
    return nullptr;
  }
  // 3. Copy exactly the item.
  uint8_t* data = (uint8_t*)MEM_Alloc((size_t)entry->size + 1, "LMO_OpenCID");
  if (!LMO_ReadItem(archive, entry, data)) {
    MEM_Free(data, "LMO_OpenCID");
    LOG_Write("LMO_OpenCID : Could Load The Lmo (%s)", archive->name);
    return nullptr;
  }
  size_t size = (size_t)entry->size;
  if (!std::strchr(mode, 'b') && !std::strchr(mode, 'B')) {
    // Text mode: CR LF reads as LF, as on the system the content was made for.
    size_t out = 0;
    for (size_t i = 0; i < size; i++) {
      if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
      data[out++] = data[i];
    }
    size = out;
  }
  LmoStream* stream = (LmoStream*)MEM_Alloc(sizeof(LmoStream), "LMO_OpenCID");
  *stream = LmoStream{data, size, 0};
  cookie_io_functions_t io = {LMO_StreamRead, nullptr, LMO_StreamSeek, LMO_StreamClose};
  FILE* file = fopencookie(stream, "r", io);
  if (!file) {
    LMO_StreamClose(stream);
    LOG_Write("LMO_OpenCID : Could Load The Lmo (%s)", archive->name);
    return nullptr;
  }
  // 4. The current size is the item's; the data the stream's alone. A
  // non-kept block still held as current would be lost, so it is freed.
  if (LmoCurrentItem.data && !LmoCurrentItem.keep) MEM_Free(LmoCurrentItem.data, LmoCurrentItem.cid);
  LmoCurrentItem.data = nullptr;
  LmoCurrentItem.size = entry->size;
  return file;
}

/*---- Textures ----------------------------------------------------------------*/

int32_t LMO_LoadTexture(const char* cid) {
  if (!LMO_LoadCID(cid, false)) return 0;
  if (!LmoTexture || !LmoTexture->load) return 0;
  return LmoTexture->load(LmoCurrentItem.cid, LmoCurrentItem.data, LmoCurrentItem.size);
}

bool LMO_LoadTempTexture(int32_t slot, const char* cid) {
  if (!cid || !LmoTexture) return false;
  // 1. Already there.
  const char* held = LmoTexture->slotName ? LmoTexture->slotName(slot) : nullptr;
  if (held && LMO_SameNoCase(held, cid, (size_t)-1) && LmoTexture->slotHasTexture && LmoTexture->slotHasTexture(slot))
    return true;
  // 2. Read it without keep.
  LmoArchive* archive;
  LmoEntry* entry;
  if (!LMO_FindCID(cid, &archive, &entry)) return false;
  LMO_ReadCID(archive, entry, false);
  if (!LmoCurrentItem.data || LmoCurrentItem.size == 0) return false;
  // 3. Into the slot.
  LOG_Write("Loading Temporary Texture : %s", cid);
  if (LmoTexture->release) LmoTexture->release(slot);
  if (LmoTexture->setSlotName) LmoTexture->setSlotName(slot, cid);
  if (!LmoTexture->createFromMemory) return false;
  return LmoTexture->createFromMemory(slot, LmoCurrentItem.data, LmoCurrentItem.size) != 0;
}
