// The texture table: 609 named slots whose index is the texture id (0 is
// none). Slots 0..97 have fixed names, 353..608 are taken by the archive's
// textures on load. Images arrive as whole image files in memory.
#pragma once
#include <cstdint>

#include "platform/gfx.h"

constexpr int32_t TEX_MAX = 609;             // slots, ids 0..608
constexpr int32_t TEX_FIXED = 98;            // slots 0..97 carry fixed names
constexpr int32_t TEX_FIRST_DYNAMIC = 353;   // 353..608 are named on load
constexpr int32_t TEX_NAME_SIZE = 32;        // at most 31 characters
constexpr int32_t TEX_MAX_POINT_FILTERED = 100;

// Ids used by number elsewhere.
enum : int32_t {
  TEX_ID_FX_WHITE = 1,
  TEX_ID_BAR = 15, TEX_ID_BUTTON = 16, TEX_ID_CHECKBOX = 17,
  TEX_ID_T_PAGE00 = 22,
  TEX_ID_T_00 = 57,
};

struct TextureSlot {
  char        name[TEX_NAME_SIZE];   // empty: free (dynamic slots)
  GfxTexture* texture;               // none until loaded
  uint8_t     hasAlpha;              // 0 for 24-bit RGB, 32-bit XRGB and DXT1 files
  float       width, height;         // of the image file, in pixels
};
extern TextureSlot TextureSlots[TEX_MAX];

struct PointFilterListRec {
  char    names[TEX_MAX_POINT_FILTERED][TEX_NAME_SIZE];
  int32_t count;
};
extern PointFilterListRec PointFilterList;
extern int32_t TEX_FindCount;   // look-ups made by TEX_Find

// Forgets every slot's texture (without releasing it), clears the dynamic
// slots and gives the fixed slots their names; registers the loader with
// the content archive.
void    TEX_Init();
int32_t TEX_Find(const char* name);   // 1..608, case-sensitive; 0 when absent
// The slot of that name, else the first free dynamic slot named so; then
// TEX_CreateFromMemory. 0 (after the fatal report) when the table is full.
int32_t TEX_Load(const char* name, const uint8_t* bytes, int32_t size);
// Loads once: a slot that has a texture keeps it. 0 on failure (fatal report).
int32_t TEX_CreateFromMemory(int32_t id, const uint8_t* bytes, int32_t size);
int32_t TEX_FreeSlot();               // 0 with "Reached Max Textures : DT0" when full
void    TEX_Release(int32_t id);      // releases the texture and empties the slot's name
void    TEX_AddPointFiltered(const char* name);   // before the texture loads
bool    TEX_IsPointFiltered(const char* name);    // case-insensitive

// The archive's item loader for "TEX" items (the current item's CID, data, size).
int32_t TEX_LoadArchiveItem(const char* cid, const uint8_t* data, int32_t size);
