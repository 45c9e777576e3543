// Bitmap fonts: six font slots (0 the game font, 2 the plain font, 4 unused;
// 1, 3 and 5 their extension fonts for characters the main font lacks),
// each a texture and a glyph table read from a definition text. Loaded once
// at start-up for the current language from the built-in font table.
#pragma once
#include <cstdint>

constexpr int32_t FONT_SLOTS = 6;
constexpr int32_t FONT_NONE = 6;          // what FONT_Select gives when no slot is loaded
constexpr int32_t FONT_MAX_CODE = 0xFFFF; // glyph codes are UTF-16 values
constexpr int32_t FONT_LOW_RES_256 = 256;
constexpr int32_t FONT_LOW_RES_128 = 128;

enum : int32_t { FONT_GAME = 0, FONT_PLAIN = 2 };

struct Glyph {
  int32_t code;
  float   width, height;     // fractions of the texture's width and height
  float   xOffset;           // how far the glyph's left edge lies left of the pen
  float   yOffset;           // how far its top lies above the pen line
  float   advance;           // the font row's spacing included
  int32_t spare;             // the seventh number of the definition, unused
  float   u, v;              // top-left corner in the texture
  uint8_t fromExtension;
};

struct FontSlot {
  Glyph*    glyphs;          // none when not loaded
  int32_t   glyphCount;
  int32_t   lookupSize;      // highest code + 1
  int32_t*  lookup;          // glyph index by code, -1 for none; loaded when present
  int32_t   texture, texture256, texture128;
  float     scale;
  float     lineHeight;      // one line, as a factor of the y size
  float     xOffset, yOffset;
  FontSlot* extension;
};
extern FontSlot FontSlots[FONT_SLOTS];
extern FontSlot* FONT_Current;   // none until a slot is selected

struct FontTableRow {
  int32_t     language;      // 0: every language; -1 ends the table
  int32_t     slot;          // 0, 2 or 4
  const char* texture;       // ending "EX": the slot's extension font; "OFF": "%f %f" offsets
  const char* definition;
  float       scale, spacing, lineHeight;
};
extern const FontTableRow FONT_Table[];

void FONT_LoadAll();
// which FONT_LOW_RES_256 also fills texture 128 while that is still 0.
void FONT_SetLowResTexture(int32_t slot, int32_t which, int32_t texture);
int32_t FONT_Select(int32_t n);
// The glyph of a code: the current font's, its extension's, else the current
// font's '?' (glyph 0 when it has none); none when no font is current and loaded.
const Glyph* FONT_Glyph(int32_t code);
const Glyph* FONT_GlyphIn(const FontSlot* font, int32_t code);   // the same in a given font
bool FONT_IsLoaded(const FontSlot* slot);

// Reads a definition text (NUL-terminated) into a slot, fractions of a W x H
// texture, the spacing added to each advance; false (slot unloaded) when it
// holds no glyph. Frees what the slot held.
bool FONT_ReadDefinition(FontSlot* slot, char* text, float w, float h, float spacing, uint8_t fromExtension);
void FONT_FreeSlot(FontSlot* slot);   // arrays freed, slot unloaded (texture and sizes kept)
void FONT_Reset();                    // every slot empty, no current font
