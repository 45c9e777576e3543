// The texture table: fixed and dynamic slots, the D3DX-style loader call
// for image files in memory, and the list of names that ask for point
// resampling. Driven by the archive's start-up load and the page code.
#include "render/tex.h"

#include <cstdio>
#include <cstring>

#include "render/dev.h"
#include "shell/err.h"
#include "shell/lmo.h"
#include "shell/log.h"

// Keeps images in a table where the index is the texture id and the name is the key; id 0 means
// none. Loading finds or claims a slot by name, then decodes the image into it with the filter its
// name calls for. The archive code reaches the table through hooks installed by TEX_Init. Creating
// or releasing an image also tells the state cache to forget the id, so stale bindings are not
// reused.
TextureSlot TextureSlots[TEX_MAX];
PointFilterListRec PointFilterList;
int32_t TEX_FindCount = 0;

// The position in this list is the slot number, so entries must keep the order of the fixed ids;
// TEX_FX_WHITE is slot 1.
static const char* const TEX_NAMED[] = {
  "TEX_NULL", "TEX_FX_WHITE",
  "TEX_FX_GLARE", "TEX_FX_LENS", "TEX_FX_THRUST", "TEX_FX_RED", "TEX_FX_GREEN", "TEX_FX_BLUE",
  "TEX_FX_YELLOW", "TEX_FX_PURPLE", "TEX_FX_FIRE", "TEX_FX_SMOKE", "TEX_FX_NOISE",
  "TEX_ARROWON", "TEX_ARROWOFF", "TEX_BAR", "TEX_BUTTON", "TEX_CHECKBOX",
  "TEX_FONT_GAME", "TEX_FONT_GAMEEX", "TEX_FONT_PLAIN", "TEX_FONT_PLAINEX",
};
constexpr int32_t TEX_PAGE_SLOTS = 35;   // TEX_T_PAGE00..34 from slot 22
constexpr int32_t TEX_TEMP_SLOTS = 41;   // TEX_T_00..40 from slot 57
// These checks keep names and ids in step: 22 names, then 35 pages up to slot 57, then 41
// temporary slots up to 98.
static_assert(sizeof TEX_NAMED / sizeof TEX_NAMED[0] == TEX_ID_T_PAGE00);
static_assert(TEX_ID_T_PAGE00 + TEX_PAGE_SLOTS == TEX_ID_T_00);
static_assert(TEX_ID_T_00 + TEX_TEMP_SLOTS == TEX_FIXED);

static void TEX_NameFixedSlots() {
  for (int32_t i = 0; i < TEX_ID_T_PAGE00; i++)
    std::snprintf(TextureSlots[i].name, TEX_NAME_SIZE, "%s", TEX_NAMED[i]);
  for (int32_t i = 0; i < TEX_PAGE_SLOTS; i++)
    std::snprintf(TextureSlots[TEX_ID_T_PAGE00 + i].name, TEX_NAME_SIZE, "TEX_T_PAGE%02d", (int)i);
  for (int32_t i = 0; i < TEX_TEMP_SLOTS; i++)
    std::snprintf(TextureSlots[TEX_ID_T_00 + i].name, TEX_NAME_SIZE, "TEX_T_%02d", (int)i);
}

static bool TEX_ValidId(int32_t id) { return id > 0 && id < TEX_MAX; }

/*---- the archive's hooks ----*/

static const char* TEX_HookSlotName(int32_t id) { return id >= 0 && id < TEX_MAX ? TextureSlots[id].name : ""; }
static void TEX_HookSetSlotName(int32_t id, const char* name) {
  if (!TEX_ValidId(id) || !name) return;
  std::snprintf(TextureSlots[id].name, TEX_NAME_SIZE, "%s", name);
}
static bool TEX_HookHasTexture(int32_t id) { return TEX_ValidId(id) && TextureSlots[id].texture; }

// Entries are matched by position, so their order must follow the fields of LmoTextureHooks.
static const LmoTextureHooks TEX_ArchiveHooks = {
  TEX_LoadArchiveItem, TEX_CreateFromMemory, TEX_Release, TEX_HookSlotName, TEX_HookSetSlotName, TEX_HookHasTexture,
};

/*---- the table ----*/

void TEX_Init() {
  // Pointers are dropped without Release, so the table must hold no live textures when this runs.
  for (TextureSlot& slot : TextureSlots) slot.texture = nullptr;
  for (int32_t i = TEX_FIRST_DYNAMIC; i < TEX_MAX; i++) TextureSlots[i] = TextureSlot{};
  TEX_NameFixedSlots();
  LMO_SetTextureHooks(&TEX_ArchiveHooks);
}

// The match is case-sensitive, unlike the point filter list. The search starts at 1 because 0 is
// the answer for not found.
int32_t TEX_Find(const char* name) {
  TEX_FindCount++;
  if (!name) return 0;
  for (int32_t i = 1; i < TEX_MAX; i++)
    if (TextureSlots[i].name[0] && std::strcmp(TextureSlots[i].name, name) == 0) return i;
  return 0;
}

// An empty name is what marks a slot as free. Nothing is reserved here, so the caller must write
// the name before asking for another slot.
int32_t TEX_FreeSlot() {
  for (int32_t i = TEX_FIRST_DYNAMIC; i < TEX_MAX; i++)
    if (!TextureSlots[i].name[0]) return i;
  ERR_Fatal("Reached Max Textures : DT0");
  return 0;
}

int32_t TEX_Load(const char* name, const uint8_t* bytes, int32_t size) {
  if (!name || !name[0]) return 0;
  if (std::strlen(name) >= (size_t)TEX_NAME_SIZE) {
    // A longer name cannot be stored, and cut short it could take another's slot.
    LOG_Write("TEX_Load : name too long (%.40s)", name);
    return 0;
  }
  // A known name reuses its slot. If that slot still holds an image the new bytes are ignored, so
  // TEX_Release must come first to replace a picture.
  int32_t id = TEX_Find(name);
  if (!id) {
    id = TEX_FreeSlot();
    if (!id) return 0;
    std::snprintf(TextureSlots[id].name, TEX_NAME_SIZE, "%s", name);
  }
  return TEX_CreateFromMemory(id, bytes, size);
}

int32_t TEX_CreateFromMemory(int32_t id, const uint8_t* bytes, int32_t size) {
  if (id == 0) return 0;
  if (id < 0 || id >= TEX_MAX) {
    ERR_Fatal("Reached Max Textures : DT0");
    return 0;
  }
  TextureSlot& slot = TextureSlots[id];
  if (slot.texture) return id;

  // The filter is fixed when the image is created; adding a name to the list later does not affect
  // a texture already loaded.
  const uint32_t filter = TEX_IsPointFiltered(slot.name) ? GFXFILTER_POINT : GFXFILTER_LINEAR;
  GfxImageInfo info = {};
  GfxTexture* texture = nullptr;
  const GfxResult result =
      GFX_CreateTextureFromFileInMemoryEx(DEV_Device, bytes, size > 0 ? (uint32_t)size : 0, GFX_DEFAULT, GFX_DEFAULT,
                                          1, 0, GFXFMT_UNKNOWN, GFXPOOL_MANAGED, filter, filter, 0, &info, &texture);
  if (GFX_Failed(result) || !texture) {
    ERR_Fatal("CreateFromFileInMemory : %d : %s", (int)id, ERR_DXText(GFX_Failed(result) ? result : GFXERR_FAIL));
    return 0;
  }
  slot.texture = texture;
  // Any format other than these three counts as having alpha, so an unfamiliar one is treated as
  // transparent.
  slot.hasAlpha = !(info.format == GFXFMT_R8G8B8 || info.format == GFXFMT_X8R8G8B8 || info.format == GFXFMT_DXT1);
  // The size comes from the image info the loader fills in, not from the texture object.
  slot.width = (float)info.width;
  slot.height = (float)info.height;
  // A stage still caching this id holds the old image (or none).
  DEV_ForgetTexture(id);
  return id;
}

void TEX_Release(int32_t id) {
  if (!TEX_ValidId(id)) return;
  TextureSlot& slot = TextureSlots[id];
  if (slot.texture) slot.texture->Release();
  // Clearing the name frees a dynamic slot for TEX_FreeSlot and hides it from TEX_Find. Size and
  // alpha flag keep their old values until the next load.
  slot.name[0] = 0;
  slot.texture = nullptr;
  DEV_ForgetTexture(id);
}

/*---- point filtering ----*/

static bool TEX_SameName(const char* a, const char* b) {
  // Folds only the letters a to z, so the result does not depend on the locale. Both strings must
  // end together to match.
  for (;; a++, b++) {
    char x = *a, y = *b;
    if (x >= 'a' && x <= 'z') x = (char)(x - 32);
    if (y >= 'a' && y <= 'z') y = (char)(y - 32);
    if (x != y) return false;
    if (!x) return true;
  }
}

void TEX_AddPointFiltered(const char* name) {
  if (!name || std::strlen(name) >= (size_t)TEX_NAME_SIZE) return;
  // A full list or a name already present, in either case of letters, is ignored without a
  // message.
  if (PointFilterList.count >= TEX_MAX_POINT_FILTERED || TEX_IsPointFiltered(name)) return;
  std::snprintf(PointFilterList.names[PointFilterList.count++], TEX_NAME_SIZE, "%s", name);
}

bool TEX_IsPointFiltered(const char* name) {
  if (!name) return false;
  for (int32_t i = 0; i < PointFilterList.count; i++)
    if (TEX_SameName(PointFilterList.names[i], name)) return true;
  return false;
}

int32_t TEX_LoadArchiveItem(const char* cid, const uint8_t* data, int32_t size) { return TEX_Load(cid, data, size); }
