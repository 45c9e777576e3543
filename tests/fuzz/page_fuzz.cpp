// libFuzzer target for the page reader: any bytes as a page file, loaded
// into a slot with its textures, styles and tooltips. Counts stay within the
// slot, every name and text stays ended inside its field.
// fuzz-sources: ui/page.cpp
// fuzz-seeds: content/pages/*.pag
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "render/tex.h"
#include "shell/err.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "ui/edit.h"
#include "ui/lang.h"
#include "ui/page.h"

// The few services the pages call, without the rest of the game.
TextureSlot TextureSlots[TEX_MAX];
LmoItem LmoCurrentItem;
int32_t TEX_Find(const char* name) {
  for (int32_t i = 1; i < TEX_MAX; i++)
    if (name && TextureSlots[i].name[0] && std::strcmp(TextureSlots[i].name, name) == 0) return i;
  return 0;
}
void TEX_Release(int32_t id) {
  if (id > 0 && id < TEX_MAX) TextureSlots[id] = TextureSlot{};
}
bool ERR_Fatal(const char*, ...) { return false; }
void LOG_Write(const char*, ...) {}
void UI_ResolveTooltip(const char16_t*) {}
void TEXT_ToWide(const char* text, char16_t* out, size_t cap) {
  size_t n = 0;
  for (; text && text[n] && n + 1 < cap; n++) out[n] = (uint8_t)text[n];
  out[n] = 0;
}
// A texture loads when its name begins with a 'T'.
bool LMO_LoadTempTexture(int32_t slot, const char* cid) {
  if (cid[0] != 'T') return false;
  std::strncpy(TextureSlots[slot].name, cid, TEX_NAME_SIZE - 1);
  TextureSlots[slot].texture = (GfxTexture*)&TextureSlots[slot];   // only compared with none
  return true;
}

static std::string Page;
uint8_t* LMO_LoadCID(const char* cid, bool) {
  if (std::strcmp(cid, "PAG_FUZZ") != 0) return nullptr;
  LmoCurrentItem.data = (uint8_t*)Page.data();
  LmoCurrentItem.size = (int32_t)Page.size();
  return LmoCurrentItem.data;
}
void LMO_ReleaseCID() { LmoCurrentItem.data = nullptr; }
// No skeletons: every figure stays a box.
Skeleton SkeletonTable[SKE_MAX_SKELETONS];
int32_t SkeletonCount = 1;
int32_t SKE_FindSkeleton(const char*) { return 0; }
void SKE_ResetInstance(SkeletonInstance* instance) { *instance = SkeletonInstance{}; }
bool SKE_SetSkeleton(SkeletonInstance* instance, const char*, const char*, float) {
  SKE_ResetInstance(instance);
  return false;
}

static void Check(bool ok) {
  if (!ok) std::abort();
}

static void CheckSlot(const PageSlot& s) {
  Check(s.textCount >= 0 && s.textCount <= PAGE_MAX_TEXTS);
  Check(s.picCount >= 0 && s.picCount <= PAGE_MAX_PICS);
  Check(s.aniCount >= 0 && s.aniCount <= PAGE_MAX_ANIS);
  for (int32_t i = 0; i < s.textCount; i++) {
    Check(memchr(s.texts[i].name, 0, PAGE_NAME_SIZE) != nullptr);
    bool ended = false;
    for (char16_t c : s.texts[i].text) ended = ended || c == 0;
    Check(ended);
  }
  for (int32_t i = 0; i < s.picCount; i++) {
    const PagePic& p = s.pics[i];
    Check(memchr(p.name, 0, PAGE_PIC_NAME_SIZE) && memchr(p.textureName, 0, PAGE_NAME_SIZE));
    Check(p.texture >= PAGE_TEXTURE_SIMPLE && p.texture < TEX_MAX);
  }
  for (int32_t i = 0; i < s.aniCount; i++)
    Check(memchr(s.anis[i].name, 0, PAGE_PIC_NAME_SIZE) && memchr(s.anis[i].skeleton, 0, PAGE_NAME_SIZE));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Page.assign((const char*)data, size);
  for (int32_t i = 0; i < PAGE_SLOTS; i++) PAGE_ConstructSlot(i);
  for (TextureSlot& t : TextureSlots) t = TextureSlot{};
  PAGE_Load("PAG_FUZZ", 0, true, false, false);
  CheckSlot(PageSlots[0]);
  // The same page in a second slot shares what it loaded; unloading the first keeps those.
  PAGE_Load("PAG_FUZZ", 1, true, false, true);
  CheckSlot(PageSlots[1]);
  PAGE_Unload(0, true);
  for (int32_t i = 0; i < PageSlots[1].picCount; i++) {
    const int32_t t = PageSlots[1].pics[i].texture;
    if (t >= PAGE_FIRST_TEXTURE && t <= PAGE_LAST_TEXTURE) Check(TextureSlots[t].texture != nullptr);
  }
  PAGE_Unload(1, true);
  return 0;
}
