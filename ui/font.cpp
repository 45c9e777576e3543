// The font slots and the built-in font table. FONT_LoadAll reads each
// font's definition text once at start-up; FONT_Glyph is one array index a
// character for the text layout.
#include "ui/font.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "render/tex.h"
#include "shell/lmo.h"
#include "shell/mem.h"
#include "shell/token.h"
#include "ui/lang.h"

FontSlot FontSlots[FONT_SLOTS];
FontSlot* FONT_Current = nullptr;

const FontTableRow FONT_Table[] = {
  {0, FONT_GAME, "TEX_FONT_GAME", "TXT_FONT_GAME", 0.4f, -0.012f, 0.14f},
  {0, FONT_PLAIN, "TEX_FONT_PLAIN", "TXT_FONT_PLAIN", 0.74f, -0.005f, 0.1f},
  {LANG_RU, FONT_GAME, "TEX_FONT_GAME", "TXT_FONT_GAME", 0.65f, -0.005f, 0.08f},
  {LANG_GE, FONT_GAME, "TEX_FONT_GAMEEX", "TXT_FONT_GAMEEX", 0.4f, -0.012f, 0.14f},
  {-1, 0, nullptr, nullptr, 0.0f, 0.0f, 0.0f},
};

namespace {

constexpr const char* kGlyphTag = "Font Definitions";
constexpr const char* kLookupTag = "Font Lookup";
constexpr int kGroup = 9;   // numbers a glyph

bool ValidSlot(int32_t n) { return n >= 0 && n < FONT_SLOTS; }

// A texture a font can be measured by: loaded, with a size.
bool Usable(int32_t id) {
  return id > 0 && id < TEX_MAX && TextureSlots[id].texture && TextureSlots[id].width > 0 &&
         TextureSlots[id].height > 0;
}

// The two numbers of an "OFF" row ("%f %f" after the three letters).
void ReadOffsets(const char* text, FontSlot* slot) {
  float v[2] = {0, 0};
  const char* p = text;
  const char* end = text + std::strlen(text);
  for (float& f : v) {
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    if (p < end && *p == '+') p++;
    auto r = std::from_chars(p, end, f);
    if (r.ec != std::errc()) return;   // the numbers before a failed one stay read
    p = r.ptr;
  }
  slot->xOffset = v[0];
  slot->yOffset = v[1];
}

bool EndsWithEX(const char* name) {
  const size_t n = std::strlen(name);
  return n >= 2 && name[n - 2] == 'E' && name[n - 1] == 'X';
}

// The fields of a glyph group that are whole numbers: code, x and y offset,
// advance, spare.
constexpr bool kWhole[kGroup] = {true, false, false, true, true, true, true, false, false};

// One glyph group, every field whole when asked (the count pass); false at
// the end of the text before the group is complete.
bool ReadGroup(bool allWhole, int32_t* ints, float* floats) {
  for (int i = 0; i < kGroup; i++) {
    if (PARSE_SkipSpace(false) == 0) return false;
    ints[i] = 0;
    floats[i] = 0.0f;
    if (allWhole || kWhole[i]) ints[i] = PARSE_Int();
    else floats[i] = PARSE_Float();
  }
  return true;
}

}  // namespace

bool FONT_IsLoaded(const FontSlot* slot) { return slot && slot->lookup; }

void FONT_FreeSlot(FontSlot* slot) {
  if (!slot) return;
  if (slot->glyphs) MEM_Free(slot->glyphs, kGlyphTag);
  if (slot->lookup) MEM_Free(slot->lookup, kLookupTag);
  slot->glyphs = nullptr;
  slot->lookup = nullptr;
  slot->glyphCount = 0;
  slot->lookupSize = 0;
}

void FONT_Reset() {
  for (FontSlot& s : FontSlots) {
    FONT_FreeSlot(&s);
    s = FontSlot{};
  }
  FONT_Current = nullptr;
}

bool FONT_ReadDefinition(FontSlot* slot, char* text, float w, float h, float spacing, uint8_t fromExtension) {
  FONT_FreeSlot(slot);
  if (!slot || !text || !(w > 0.0f) || !(h > 0.0f)) return false;
  // 1. Count the groups before the end group (or the end of the text).
  PARSE_Begin(text, false);
  int32_t count = 0;
  int32_t ints[kGroup];
  float floats[kGroup];
  while (ReadGroup(true, ints, floats) && ints[kGroup - 1] != -1) count++;
  if (count == 0) {
    PARSE_End();
    return false;
  }
  // 2. Read them again with their decimals; codes beyond UTF-16 are refused.
  Glyph* glyphs = (Glyph*)MEM_Calloc(sizeof(Glyph) * (size_t)count, kGlyphTag);
  PARSE_Begin(text, false);
  int32_t n = 0, highest = -1;
  float sum = 0.0f;
  for (int32_t k = 0; k < count && ReadGroup(false, ints, floats); k++) {
    if (ints[0] < 0 || ints[0] > FONT_MAX_CODE) continue;
    Glyph& g = glyphs[n++];
    g.code = ints[0];
    g.width = floats[1] / w;
    g.height = floats[2] / h;
    g.xOffset = (float)ints[3] / w;
    g.yOffset = (float)ints[4] / h;
    g.advance = (float)ints[5] / w + spacing;
    g.spare = ints[6];
    g.u = floats[7] / w;
    g.v = floats[8] / h;
    g.fromExtension = fromExtension;
    if (g.code > highest) highest = g.code;
    sum += g.advance;
  }
  PARSE_End();
  if (n == 0) {
    MEM_Free(glyphs, kGlyphTag);
    return false;
  }
  // 3. The first glyph (the blank) advances by half the mean advance.
  glyphs[0].advance = sum / (float)n * 0.5f;
  // 4. The lookup by code; a later glyph of the same code wins.
  int32_t* lookup = (int32_t*)MEM_Alloc(sizeof(int32_t) * (size_t)(highest + 1), kLookupTag);
  for (int32_t i = 0; i <= highest; i++) lookup[i] = -1;
  for (int32_t i = 0; i < n; i++) lookup[glyphs[i].code] = i;
  slot->glyphs = glyphs;
  slot->glyphCount = n;
  slot->lookup = lookup;
  slot->lookupSize = highest + 1;
  return true;
}

void FONT_LoadAll() {
  for (const FontTableRow* row = FONT_Table; row->language != -1; row++) {
    if (row->language != 0 && row->language != LANG_Id) continue;
    if (!ValidSlot(row->slot)) continue;
    const char* name = row->texture;
    if (std::strncmp(name, "OFF", 3) == 0) {
      ReadOffsets(name + 3, &FontSlots[row->slot]);
      continue;
    }
    if (std::strncmp(name, "TEX", 3) != 0) continue;
    int32_t target = row->slot;
    uint8_t fromExtension = 0;
    if (EndsWithEX(name)) {
      if (row->slot != 0 && row->slot != 2 && row->slot != 4) return;   // "Could not find a font to extend."
      target = row->slot + 1;
      FontSlots[row->slot].extension = &FontSlots[target];
      fromExtension = 1;
    }
    FontSlot& t = FontSlots[target];
    FONT_FreeSlot(&t);
    t.texture = TEX_Find(name);
    t.scale = row->scale;
    t.lineHeight = row->lineHeight;
    t.xOffset = t.yOffset = 0.0f;
    t.texture256 = t.texture128 = 0;
    t.extension = nullptr;
    // A named slot without an image, or an image of no size, is no font.
    if (!Usable(t.texture)) continue;
    uint8_t* definition = LMO_LoadCID(row->definition, false);
    if (!definition) continue;
    const bool read = FONT_ReadDefinition(&t, (char*)definition, TextureSlots[t.texture].width,
                                          TextureSlots[t.texture].height, row->spacing, fromExtension);
    LMO_ReleaseCID();
    if (!read) continue;
    char lowRes[TEX_NAME_SIZE + 8];
    std::snprintf(lowRes, sizeof lowRes, "%s_256", name);
    const int32_t t256 = TEX_Find(lowRes);
    FONT_SetLowResTexture(target, FONT_LOW_RES_256, Usable(t256) ? t256 : 0);
    std::snprintf(lowRes, sizeof lowRes, "%s_128", name);
    const int32_t t128 = TEX_Find(lowRes);
    FONT_SetLowResTexture(target, FONT_LOW_RES_128, Usable(t128) ? t128 : 0);
  }
  // 3. A font with an extension takes the extension row's sizes.
  for (FontSlot& s : FontSlots) {
    if (!s.texture || !s.extension) continue;
    if (LANG_Id != LANG_JA) {
      s.scale = s.extension->scale;
      s.extension->scale = 1.0f;
    }
    s.lineHeight = s.extension->lineHeight;
  }
}

void FONT_SetLowResTexture(int32_t slot, int32_t which, int32_t texture) {
  if (!ValidSlot(slot) || !FontSlots[slot].lookup || texture == 0) return;
  FontSlot& s = FontSlots[slot];
  if (which == FONT_LOW_RES_256) {
    s.texture256 = texture;
    if (s.texture128 == 0) s.texture128 = texture;
  } else if (which == FONT_LOW_RES_128) {
    s.texture128 = texture;
  }
}

int32_t FONT_Select(int32_t n) {
  if (ValidSlot(n) && FONT_Current == &FontSlots[n] && FONT_IsLoaded(FONT_Current)) return n;
  if (ValidSlot(n) && FONT_IsLoaded(&FontSlots[n])) {
    FONT_Current = &FontSlots[n];
    return n;
  }
  for (int32_t i = 0; i < FONT_SLOTS; i++)
    if (FONT_IsLoaded(&FontSlots[i])) {
      FONT_Current = &FontSlots[i];
      return i;
    }
  return FONT_NONE;
}

const Glyph* FONT_Glyph(int32_t code) { return FONT_GlyphIn(FONT_Current, code); }

const Glyph* FONT_GlyphIn(const FontSlot* f, int32_t code) {
  if (!FONT_IsLoaded(f)) return nullptr;
  if (code >= 0 && code < f->lookupSize && f->lookup[code] >= 0) return &f->glyphs[f->lookup[code]];
  const FontSlot* e = f->extension;
  if (FONT_IsLoaded(e) && code >= 0 && code < e->lookupSize && e->lookup[code] >= 0)
    return &e->glyphs[e->lookup[code]];
  // Every font should define '?'; one that does not shows its first glyph.
  if ('?' < f->lookupSize && f->lookup['?'] >= 0) return &f->glyphs[f->lookup['?']];
  return &f->glyphs[0];
}
