// The page slots, the page file reader and the page texture slots. Screens
// load their pages here (PAGE_Load) and run them every frame; the reader is
// bounded by the item's size in every token, text, name and count.
#include "ui/page.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/tex.h"
#include "shell/err.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "ui/lang.h"

// Turns page text into slots of elements ready to draw: a load picks a slot, empties it, parses
// the item into texts, pictures and figures, then fills in textures, skeletons, styles and
// tooltips. The work is done on the slot in PAGE_CurrentSlot, which the calls taking a slot number
// also change. Elements live in fixed arrays inside their slot, so a pointer to one is good only
// until that slot is cleared or loaded again. Page textures carry no usage count; a free one is
// found by searching the slots, so an id must be stored in its picture or bone before the next is
// requested.
PageSlot PageSlots[PAGE_SLOTS];
int32_t PAGE_CurrentSlot = -1;
float PAGE_Alpha = 1.0f;

namespace {

bool ValidSlot(int32_t slot) { return slot >= 0 && slot < PAGE_SLOTS; }

PageSlot* Current() { return ValidSlot(PAGE_CurrentSlot) ? &PageSlots[PAGE_CurrentSlot] : nullptr; }

char Fold(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }

// The loop stops at the end of the shorter name, and the last comparison is then true only if both
// ended together: "dialog" and "dialogs" differ there, NUL against 's'.
bool SameNoCase(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if (Fold(*a) != Fold(*b)) return false;
  return *a == *b;
}

// Cut to the field.
void CopyName(char* out, size_t cap, const char* name) {
  if (cap == 0) return;
  const size_t n = name ? strnlen(name, cap - 1) : 0;
  if (n) std::memcpy(out, name, n);
  out[n] = 0;
}

bool HasDeviceTexture(int32_t id) { return id > 0 && id < TEX_MAX && TextureSlots[id].texture; }

// True when a picture of any slot but skip shows the texture, or a figure's skeleton draws with it.
bool TextureInUse(int32_t texture, int32_t skip) {
  // All slots are searched, not just the current one, because pages in different slots can share a
  // texture. A skip of -1 matches no slot and so leaves none out.
  for (int32_t s = 0; s < PAGE_SLOTS; s++) {
    if (s == skip) continue;
    const PageSlot& slot = PageSlots[s];
    for (int32_t i = 0; i < slot.picCount; i++)
      if (slot.pics[i].texture == texture) return true;
    for (int32_t i = 0; i < slot.aniCount; i++)
      if (PAGE_SkeletonUsesTexture(slot.anis[i].instance.skeleton, texture, 0)) return true;
  }
  return false;
}

/*---- the reader ----*/

struct Reader {
  // Reading moves p towards end, which is one past the last character. Every access is preceded by
  // a check against end, so the text needs no closing NUL.
  const char* p;
  const char* end;
  // Once set it stays set. An element reader still runs through its remaining fields, and the loop
  // in PAGE_Parse stops afterwards.
  bool broken = false;

  static bool Separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  void Skip() {
    while (p < end && Separator(*p)) p++;
  }
  // The next token, cut to the buffer; false at the end of the text.
  bool Token(char* out) {
    Skip();
    if (p >= end) return false;
    size_t n = 0;
    // The whole token is consumed even when only its first PAGE_TOKEN_SIZE - 1 characters are
    // kept. Stopping at a full buffer would leave the tail to be read as the next value and shift
    // every field after it.
    for (; p < end && !Separator(*p); p++)
      if (n + 1 < (size_t)PAGE_TOKEN_SIZE) out[n++] = *p;
    out[n] = 0;
    return true;
  }
  void SkipLine() {
    while (p < end && *p != '\n' && *p != '\r') p++;
  }
  // A value of an element: running out of text before it breaks the page.
  bool Value(char* out) {
    if (Token(out)) return true;
    broken = true;
    return false;
  }
  float Float() {
    char t[PAGE_TOKEN_SIZE];
    if (!Value(t)) return 0.0f;
    // std::from_chars accepts a minus but no leading plus, so the plus is stepped over here. It
    // also ignores the decimal separator of the user's locale.
    const char* s = t[0] == '+' ? t + 1 : t;
    float v = 0.0f;
    const auto r = std::from_chars(s, s + std::strlen(s), v);
    // As the C library reads it: what is not a number reads as 0.
    return r.ec == std::errc() && std::isfinite(v) ? v : 0.0f;
  }
  int32_t Int() {
    char t[PAGE_TOKEN_SIZE];
    if (!Value(t)) return 0;
    const char* s = t;
    const bool negative = *s == '-';
    if (*s == '-' || *s == '+') s++;
    int64_t v = 0;
    // The sum is held at 2147483648, one above INT32_MAX, so that -2147483648 can still be formed
    // and a long row of digits cannot overflow the 64-bit value. "9999999999" stops at 2147483648
    // and the clamp below makes it 2147483647.
    for (; *s >= '0' && *s <= '9'; s++) v = std::min<int64_t>(v * 10 + (*s - '0'), (int64_t)INT32_MAX + 1);
    v = negative ? -v : v;
    return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
  }
  // A double-quoted text, cut to cap - 1 characters; a missing quote breaks the page.
  void Quoted(char* out, size_t cap) {
    // There is no escape character: the next quote ends the text, and spaces and line breaks
    // before it belong to the text. The output is emptied first, so it is a valid string on the
    // failing paths too. cap must be at least 1.
    out[0] = 0;
    Skip();
    if (p >= end || *p != '"') {
      broken = true;
      return;
    }
    p++;
    size_t n = 0;
    for (; p < end && *p != '"'; p++)
      if (n + 1 < cap) out[n++] = *p;
    out[n] = 0;
    if (p >= end) {
      broken = true;
      return;
    }
    p++;
  }
};

enum class Last { None, Text, Pic, Ani };

void ReadText(Reader& r, PageText* t) {
  // The values of a refused element must still be read, or the loop in PAGE_Parse would take them
  // for keywords.
  PageText scratch{};
  PageText& e = t ? *t : scratch;   // a text beyond the slot's room is read into none
  char quoted[PAGE_TEXT_SIZE];
  r.Quoted(quoted, sizeof quoted);
  // Each byte becomes one character of code 0 to 255, so page texts are not read as UTF-8 the way
  // the language file is: byte E9 gives U+00E9.
  TEXT_ToWide(quoted, e.text, PAGE_TEXT_SIZE);
  e.x = r.Float();
  e.y = r.Float();
  e.hw = r.Float();
  e.hh = r.Float();
  e.rotation = r.Float();
  e.red = r.Float();
  e.green = r.Float();
  e.blue = r.Float();
  e.effect = r.Int();
  e.xs = r.Float();
  e.ys = r.Float();
  e.align = r.Int();
  e.command = r.Int();
  e.font = r.Int();
  // This is the default until a BLE line follows. Fields the TXT line does not carry, such as
  // alpha and charLimit, keep what PAGE_NewText set.
  e.blend = -1;
}

void ReadPic(Reader& r, PagePic* pic) {
  PagePic scratch{};
  PagePic& e = pic ? *pic : scratch;
  char name[PAGE_NAME_SIZE];
  r.Quoted(name, sizeof name);
  e.x = r.Float();
  e.y = r.Float();
  e.hw = r.Float();
  e.hh = r.Float();
  e.u0 = r.Float();
  e.v0 = r.Float();
  e.u1 = r.Float();
  e.v1 = r.Float();
  e.red = r.Float();
  e.green = r.Float();
  e.blue = r.Float();
  e.blend = r.Int();
  e.rotation = r.Float();
  e.layer = r.Int();
  const int32_t type = r.Int();
  const float speed = r.Float();
  e.command = r.Int();
  // An effect given on the PIC line itself takes entry 0. The count of PFX lines starts at 0 after
  // each picture, so a first PFX line replaces it.
  if (type != 0) {
    e.effects[0].type = type;
    e.effects[0].speed = speed;
  }
  if (SameNoCase(name, "dialog") || SameNoCase(name, "simple")) {
    e.texture = SameNoCase(name, "dialog") ? PAGE_TEXTURE_DIALOG : PAGE_TEXTURE_SIMPLE;
    // With an empty name the texture step of PAGE_Load leaves this picture alone, as there is
    // nothing to load for the two built-in looks.
    e.textureName[0] = 0;
  } else {
    CopyName(e.textureName, sizeof e.textureName, name);
    // Only a slot with an image counts as loaded; others load after the page.
    const int32_t id = TEX_Find(name);
    e.texture = HasDeviceTexture(id) ? id : 0;
  }
}

void ReadAni(Reader& r, PageAni* ani) {
  PageAni scratch{};
  PageAni& e = ani ? *ani : scratch;
  r.Quoted(e.skeleton, sizeof e.skeleton);
  r.Quoted(e.animation, sizeof e.animation);
  e.x = r.Float();
  e.y = r.Float();
  e.red = r.Float();
  e.green = r.Float();
  e.blue = r.Float();
  e.rotation = r.Float();
  e.scale = r.Float();
  e.layer = r.Int();
  e.flags = r.Int();
  e.startTime = r.Float();
}

// Style and tooltip prefixes "x:NAME-rest": the name, and what the element is called afterwards.
void SplitPrefixed(const char* name, char* prefixName, size_t cap, char* rest) {
  // For "t:HELP-ok" the prefix name is "HELP" and the rest is "ok". Without a hyphen, "t:HELP"
  // leaves the rest empty, and the element can no longer be found by name.
  const char* body = name + 2;
  const char* hyphen = std::strchr(body, '-');
  const size_t n = hyphen ? (size_t)(hyphen - body) : std::strlen(body);
  std::snprintf(prefixName, cap, "%.*s", (int)std::min(n, cap - 1), body);
  // rest may be the same buffer as name, as it is for texts, so the remainder goes through a copy;
  // copying it directly would overlap. rest needs room for PAGE_NAME_SIZE characters.
  char renamed[PAGE_NAME_SIZE];
  CopyName(renamed, sizeof renamed, hyphen ? hyphen + 1 : "");
  std::strcpy(rest, renamed);
}

}  // namespace

/*---- slots ------------------------------------------------------------------*/

void PAGE_ConstructSlot(int32_t slot) {
  if (!ValidSlot(slot)) return;
  std::memset(&PageSlots[slot], 0, sizeof(PageSlot));
  // The figures' instances get their own reset after the zeroing, as PAGE_NewAni also does for
  // each figure it hands out.
  for (PageAni& a : PageSlots[slot].anis) SKE_ResetInstance(&a.instance);
}

void PAGE_Select(int32_t slot) {
  // A number out of range leaves the selection as it was. The functions that select and then use
  // Current() therefore work on the current slot when given -1, and do nothing if none was ever
  // selected.
  if (ValidSlot(slot)) PAGE_CurrentSlot = slot;
}

void PAGE_Clear(int32_t slot) {
  PAGE_Select(slot);
  PageSlot* s = Current();
  if (!s) return;
  // Only the counts and the page name are reset; the old elements stay in the arrays. That is why
  // the PAGE_New functions assign a fresh element before setting defaults. With the name empty,
  // the next PAGE_Load of the same page reads it again.
  s->textCount = s->picCount = s->aniCount = 0;
  s->name[0] = 0;
}

void PAGE_Unload(int32_t slot, bool releaseTextures) {
  PAGE_Select(slot);
  PageSlot* s = Current();
  if (!s) return;
  // This has to come before PAGE_Clear, which sets picCount to 0 and would leave nothing to walk.
  // Textures outside the page range belong to others and are kept, as are those that another slot
  // still shows.
  if (releaseTextures)
    for (int32_t i = 0; i < s->picCount; i++) {
      const int32_t t = s->pics[i].texture;
      if (t >= PAGE_FIRST_TEXTURE && t <= PAGE_LAST_TEXTURE && !TextureInUse(t, PAGE_CurrentSlot)) TEX_Release(t);
    }
  PAGE_Clear(PAGE_CurrentSlot);
}

void PAGE_FreeTextures() {
  // Unlike PAGE_Unload, this does not ask whether a texture is in use; pages still loaded keep
  // their old ids.
  for (int32_t t = PAGE_FIRST_TEXTURE; t <= PAGE_LAST_TEXTURE; t++) TEX_Release(t);
}

PageText* PAGE_NewText() {
  PageSlot* s = Current();
  // Null means that no slot is selected or that the slot is full, so callers have to test the
  // result.
  if (!s || s->textCount >= PAGE_MAX_TEXTS) return nullptr;
  PageText& t = s->texts[s->textCount++];
  t = PageText{};
  TEXT_ToWide("NEW TEXT", t.text, PAGE_TEXT_SIZE);
  t.x = t.y = 0.5f;
  t.hw = 0.2f;
  t.hh = 0.1f;
  t.red = t.green = t.blue = 0.5f;
  t.alpha = 1.0f;
  t.xs = t.ys = 1.0f;
  t.blend = -1;
  t.align = 'C';
  t.charLimit = -1;
  return &t;
}

PagePic* PAGE_NewPic() {
  PageSlot* s = Current();
  if (!s || s->picCount >= PAGE_MAX_PICS) return nullptr;
  PagePic& p = s->pics[s->picCount++];
  p = PagePic{};
  p.texture = TEX_ID_FX_WHITE;
  p.x = 0.5f;
  p.y = 0.45f;
  p.hw = 0.1f;
  p.hh = 0.1333f;
  p.u1 = p.v1 = 1.0f;
  p.red = p.green = p.blue = 0.5f;
  p.alpha = 1.0f;
  CopyName(p.textureName, sizeof p.textureName, "TEX_FX_WHITE");
  return &p;
}

PageAni* PAGE_NewAni() {
  PageSlot* s = Current();
  if (!s || s->aniCount >= PAGE_MAX_ANIS) return nullptr;
  PageAni& a = s->anis[s->aniCount++];
  a = PageAni{};
  a.x = 0.5f;
  a.y = 0.45f;
  a.scale = 1.0f;
  a.red = a.green = a.blue = 0.5f;
  a.alpha = 1.0f;
  SKE_ResetInstance(&a.instance);
  return &a;
}

// The first named element of a kind whose name matches without regard to case.
template <typename Element>
static Element* FindNamed(Element* elements, int32_t count, const char* name) {
  // Neither an empty search name nor an unnamed element ever matches. Among elements of equal name
  // the first in page order is found.
  if (!name || !name[0]) return nullptr;
  for (int32_t i = 0; i < count; i++)
    if (elements[i].name[0] && SameNoCase(elements[i].name, name)) return &elements[i];
  return nullptr;
}

PageText* PAGE_FindText(const char* name, int32_t slot) {
  // The search also makes this slot the current one, which later calls without a slot number will
  // then use.
  PAGE_Select(slot);
  PageSlot* s = Current();
  return s ? FindNamed(s->texts, s->textCount, name) : nullptr;
}

PagePic* PAGE_FindPic(const char* name, int32_t slot) {
  PAGE_Select(slot);
  PageSlot* s = Current();
  return s ? FindNamed(s->pics, s->picCount, name) : nullptr;
}

int32_t PAGE_LoadTexture(const char* name) {
  if (!Current() || !name || !name[0]) return 0;
  // A slot of that name counts only when it holds an image.
  const int32_t id = TEX_Find(name);
  if (HasDeviceTexture(id)) return id;
  // The first texture no slot uses is taken, and if its load fails the answer is 0 without trying
  // another. An unused texture may still hold an earlier page's image; the name search above finds
  // it again as long as it has not been overwritten.
  for (int32_t t = PAGE_FIRST_TEXTURE; t <= PAGE_LAST_TEXTURE; t++)
    if (!TextureInUse(t, -1)) return LMO_LoadTempTexture(t, name) ? t : 0;
  return 0;
}

/*---- loading ----------------------------------------------------------------*/

bool PAGE_Load(const char* id, int32_t slot, bool applyStyles, bool skipTextures, bool quiet) {
  // 1, 2.
  PAGE_Select(slot);
  PageSlot* s = Current();
  if (!s) return false;
  if (!id || !id[0]) {
    s->textCount = s->picCount = s->aniCount = 0;
    return false;
  }
  // A page already in the slot is left as it is, so asking for it repeatedly costs one name
  // comparison. False therefore means "nothing newly loaded" as well as failure.
  if (SameNoCase(s->name, id)) return false;
  // 3.
  LOG_Write("Loading Page : %s", id);
  PAGE_Clear(PAGE_CurrentSlot);
  CopyName(s->name, sizeof s->name, id);
  // 4.
  const uint8_t* data = LMO_LoadCID(id, false);
  if (!data) {
    // A quiet load of an item that cannot be read counts as done: the slot stays empty but carries
    // the page's name.
    if (quiet) return true;
    ERR_Fatal("LMO : Can't read %s", id);
    return false;
  }
  // 5. A broken page is refused whole.
  const bool read = PAGE_Parse((const char*)data, LmoCurrentItem.size);
  // Parsing has copied names and texts into the slot, so the item is no longer needed. Releasing
  // it before looking at the result covers both outcomes.
  LMO_ReleaseCID();
  if (!read) {
    s->textCount = s->picCount = s->aniCount = 0;
    ERR_Fatal("LMO : Can't read %s", id);
    return false;
  }
  // 6.
  if (skipTextures) return true;
  // 7.
  for (int32_t i = 0; i < s->picCount; i++) {
    // Each id is stored before the next picture is handled, which marks it as used. Two pictures
    // with new names thus get two different textures, while two with the same name share the first
    // one's image.
    PagePic& p = s->pics[i];
    if (p.texture == 0 && p.textureName[0]) p.texture = PAGE_LoadTexture(p.textureName);
  }
  // 8.
  for (int32_t i = 0; i < s->aniCount; i++) {
    PageAni& a = s->anis[i];
    // The skeleton must be set before its textures load: TextureInUse reaches bone textures
    // through instance.skeleton and would otherwise hand the same one out for several bones.
    SKE_SetSkeleton(&a.instance, a.skeleton, a.animation[0] ? a.animation : nullptr, a.startTime);
    if (a.instance.skeleton) PAGE_LoadSkeletonTextures(a.instance.skeleton, 0);
  }
  // 9, 10.
  if (applyStyles && std::strcmp(id, "PAG_STYLE") != 0) PAGE_ApplyStyles();
  // Styles go first because their prefix stands in front. "s:HEAD-t:HELP-ok" becomes "t:HELP-ok"
  // there, and only then does the name start with the tooltip prefix looked for here.
  PAGE_ResolveTooltips();
  return true;
}

bool PAGE_Parse(const char* text, int32_t size) {
  PageSlot* s = Current();
  // Elements are added to what the slot already holds; PAGE_Load clears it beforehand. A size of 0
  // is accepted and gives no elements.
  if (!s || !text || size < 0) return false;
  // The text ends at its size, or at a NUL before it.
  Reader r{text, text + strnlen(text, (size_t)size)};
  Last last = Last::None;
  void* element = nullptr;
  int32_t effects = 0;   // PFX lines since the last picture
  char token[PAGE_TOKEN_SIZE];
  while (!r.broken && r.Token(token)) {
    char key[4] = {0};
    // Only the first three characters decide, and case counts: "PICTURE" is read as PIC, while
    // "pic" is unknown and its line is skipped.
    std::memcpy(key, token, std::min<size_t>(3, std::strlen(token)));
    if (std::strcmp(key, "TXT") == 0) {
      PageText* t = PAGE_NewText();
      ReadText(r, t);
      last = t ? Last::Text : Last::None;   // after a refused element, there is none
      element = t;
    } else if (std::strcmp(key, "PIC") == 0) {
      PagePic* p = PAGE_NewPic();
      ReadPic(r, p);
      last = p ? Last::Pic : Last::None;
      element = p;
      effects = 0;
    } else if (std::strcmp(key, "ANI") == 0) {
      PageAni* a = PAGE_NewAni();
      ReadAni(r, a);
      last = a ? Last::Ani : Last::None;
      element = a;
    } else if (std::strcmp(key, "PFX") == 0) {
      // The values are read whatever the last element was, to keep the reader in step, but only a
      // picture takes them. Lines beyond PAGE_MAX_EFFECTS each overwrite the last entry.
      PicEffect fx{};
      fx.type = r.Int();
      fx.speed = r.Float();
      for (float& p : fx.param) p = r.Float();
      if (last == Last::Pic) ((PagePic*)element)->effects[std::min(effects++, PAGE_MAX_EFFECTS - 1)] = fx;
    } else if (std::strcmp(key, "ALP") == 0) {
      const float alpha = r.Float();
      if (last == Last::Text) ((PageText*)element)->alpha = alpha;
      else if (last == Last::Pic) ((PagePic*)element)->alpha = alpha;
      else if (last == Last::Ani) ((PageAni*)element)->alpha = alpha;
    } else if (std::strcmp(key, "BLE") == 0) {
      const int32_t blend = r.Int();
      if (last == Last::Text) ((PageText*)element)->blend = blend;
    } else if (std::strcmp(key, "VAL") == 0) {
      const int32_t value = r.Int();
      if (last == Last::Text) ((PageText*)element)->value = value;
    } else if (std::strcmp(key, "FUL") == 0) {
      if (last == Last::Pic) ((PagePic*)element)->full = 1;
    } else if (std::strcmp(key, "ONA") == 0) {
      char name[PAGE_TOKEN_SIZE];
      if (!r.Value(name)) break;
      if (last == Last::Text) CopyName(((PageText*)element)->name, PAGE_NAME_SIZE, name);
      else if (last == Last::Pic) CopyName(((PagePic*)element)->name, PAGE_PIC_NAME_SIZE, name);
      else if (last == Last::Ani) CopyName(((PageAni*)element)->name, PAGE_PIC_NAME_SIZE, name);
    } else if (std::strcmp(key, "BGP") == 0) {
      char name[PAGE_TOKEN_SIZE];
      // The value is read and dropped, so that it is not taken for a keyword.
      r.Value(name);
    } else if (std::strcmp(key, "END") == 0) {
      break;
    } else {
      r.SkipLine();   // comments and what is not known
    }
  }
  return !r.broken;
}

/*---- styles, tooltips, alpha ------------------------------------------------*/

void PAGE_ApplyStyles() {
  PageSlot* s = Current();
  if (!s) return;
  for (int32_t i = 0; i < s->textCount; i++) {
    PageText& t = s->texts[i];
    if (!((t.name[0] == 's' || t.name[0] == 'S') && t.name[1] == ':')) continue;
    char style[PAGE_NAME_SIZE];
    // The name loses its prefix whether or not a style is found.
    SplitPrefixed(t.name, style, sizeof style, t.name);
    if (const PageText* from = PAGE_FindStyle(style)) {
      t.xs = from->xs;
      t.ys = from->ys;
      t.red = from->red;
      t.green = from->green;
      t.blue = from->blue;
      t.font = from->font;
      t.blend = from->blend;
      t.effect = from->effect;
      // A rotation set on the text itself wins; 0 counts as not set. The other style values
      // replace the text's own.
      if (t.rotation == 0.0f) t.rotation = from->rotation;
    }
  }
}

const PageText* PAGE_FindStyle(const char*) { return nullptr; }

void PAGE_ResolveTooltips() {
  PageSlot* s = Current();
  if (!s) return;
  char tip[PAGE_NAME_SIZE];
  for (int32_t i = 0; i < s->textCount; i++) {
    PageText& t = s->texts[i];
    if (t.name[0] != 't' || t.name[1] != ':') continue;
    SplitPrefixed(t.name, tip, sizeof tip, t.name);
    t.tooltip = PAGE_FindTooltipIndex(tip);
  }
  for (int32_t i = 0; i < s->picCount; i++) {
    PagePic& p = s->pics[i];
    if (p.name[0] != 't' || p.name[1] != ':') continue;
    // The remainder goes through a buffer of PAGE_NAME_SIZE, the room SplitPrefixed needs, and is
    // then cut to the size of the picture's own name field.
    char renamed[PAGE_NAME_SIZE];
    SplitPrefixed(p.name, tip, sizeof tip, renamed);
    CopyName(p.name, sizeof p.name, renamed);
    p.tooltip = PAGE_FindTooltipIndex(tip);
  }
}

int32_t PAGE_FindTooltipIndex(const char*) { return 0; }
const char16_t* PAGE_FindTooltip(const char*) { return nullptr; }

void PAGE_ShowTooltip(int32_t index) {
  // Indices come from the tooltip table, which holds no entry: there is
  // never a text to hand over.
  (void)index;
}

void PAGE_SetAlpha(float alpha) { PAGE_Alpha = alpha; }

/*---- figures ----------------------------------------------------------------*/

bool PAGE_SkeletonUsesTexture(int32_t skeleton, int32_t texture, int32_t depth) {
  // Index 0 and an index past the table mean no skeleton, so the result of a name search can be
  // passed in directly. A texture of 0 is never in use, since it stands for none.
  if (skeleton <= 0 || skeleton >= SkeletonCount || texture <= 0) return false;
  const Skeleton& s = SkeletonTable[skeleton];
  for (int32_t i = 0; i < s.boneCount; i++) {
    const SkeletonBone& b = s.bones[i];
    if (b.texture == texture) return true;
    // The depth limit ends the walk when skeletons contain each other: levels 0 to 5 are searched.
    // PAGE_LoadSkeletonTextures has to keep the same limit, or it would load textures that this
    // search cannot see and that would be given away as free.
    if (b.subSkeleton[0] && depth < 5 && PAGE_SkeletonUsesTexture(SKE_FindSkeleton(b.subSkeleton), texture, depth + 1))
      return true;
  }
  return false;
}

void PAGE_LoadSkeletonTextures(int32_t skeleton, int32_t depth) {
  if (skeleton <= 0 || skeleton >= SkeletonCount) return;
  Skeleton& s = SkeletonTable[skeleton];
  for (int32_t i = 0; i < s.boneCount; i++) {
    SkeletonBone& b = s.bones[i];
    // The id goes into the shared skeleton table, so every figure with this skeleton draws with
    // it. It is 0 when the load failed or no texture was free.
    if (b.textureName[0]) b.texture = PAGE_LoadTexture(b.textureName);
    if (b.subSkeleton[0] && depth < 5) PAGE_LoadSkeletonTextures(SKE_FindSkeleton(b.subSkeleton), depth + 1);
  }
}
