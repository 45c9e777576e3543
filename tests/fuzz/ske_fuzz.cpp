// libFuzzer target for the skeleton text reader: any bytes as a skeleton
// text, then every loaded skeleton posed, played and drawn for a few frames
// with each animation. Tables stay within their limits, every index the
// records hold points inside them, and entering sub-skeletons always ends.
// fuzz-sources: ui/ske.cpp render/vec.cpp render/quad.cpp shell/maths.cpp
// fuzz-seeds: build-fuzz/seeds/ske/*
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "render/dev.h"
#include "render/tex.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/mouse.h"
#include "sound/snd.h"
#include "ui/ske.h"

// The few services the skeletons call, without the rest of the game.
FrameTimerRec FrameTimer;
ConfigRec Config;
MouseStateRec MouseState;
TextureSlot TextureSlots[TEX_MAX];
GfxDevice* DEV_Device = nullptr;
LmoItem LmoCurrentItem;
// The input's own names choose the result: one beginning with T gets slot 5, and any other name,
// empty or null included, gets 0.
int32_t TEX_Find(const char* name) { return name && name[0] == 'T' ? 5 : 0; }
void DEV_SetTexture(int32_t, uint32_t) {}
int32_t DEV_GetTexture(uint32_t) { return 0; }
void DEV_SetBlend(int32_t) {}
void DEV_SetCull(bool) {}
bool DEV_IsCulling() { return true; }
void DEV_SetClamp(int32_t) {}
int32_t DEV_GetClamp() { return 0; }
void DEV_SetLinearFilter(bool) {}
bool DEV_IsLinearFilter() { return false; }
void DEV_SetFVF(uint32_t) {}
int32_t SND_Find(const char*) { return 0; }
int32_t SND_Play(int32_t, bool, int32_t, float, float) { return 0; }
bool LMO_HasCID(const char*) { return false; }
uint8_t* LMO_LoadCID(const char*, bool) { return nullptr; }
void LMO_ReleaseCID() {}
void LOG_Write(const char*, ...) {}
// A request for zero bytes still gets one, since calloc may return null for an empty block.
void* MEM_Calloc(size_t size, const char*) { return std::calloc(1, size ? size : 1); }
void MEM_Free(void* block, const char*) { std::free(block); }

// Unlike assert, this also stops a build with NDEBUG set; libFuzzer reports the abort and keeps
// the input.
static void Check(bool ok) {
  if (!ok) std::abort();
}

// Runs after loading and before anything is posed, so a bad count or index stops here, not as a
// stray read while drawing.
static void CheckTables() {
  Check(SkeletonCount >= 1 && SkeletonCount <= SKE_MAX_SKELETONS);
  Check(SkeletonAnimationCount >= 1 && SkeletonAnimationCount <= SKE_MAX_ANIMATIONS);
  // The count includes entry 0, which is passed over: with a count of 1 the loop does not run.
  for (int32_t i = 1; i < SkeletonCount; i++) {
    const Skeleton& s = SkeletonTable[i];
    Check(s.boneCount >= 0 && s.boneCount <= SKE_MAX_BONES);
    // A terminator must lie within each fixed-size field, or reading it as a string would run past
    // its end.
    Check(memchr(s.name, 0, SKE_NAME_SIZE) && memchr(s.events, 0, SKE_EVENT_SIZE));
    for (int32_t b = 0; b < s.boneCount; b++)
      Check(s.bones[b].segmentCount >= 0 && s.bones[b].segmentCount <= SKE_MAX_SEGMENT_BONES);
  }
  for (int32_t i = 1; i < SkeletonAnimationCount; i++) {
    const SkeletonAnimation& a = SkeletonAnimations[i];
    Check(a.duration > 0.0f && memchr(a.events, 0, SKE_EVENT_SIZE));
    for (int32_t k = 0; k < a.keyCount; k++) {
      // A time that is not a number fails these comparisons too.
      Check(a.keys[k].time >= 0.0f && a.keys[k].time <= 1.0f && a.keys[k].ease >= 0 && a.keys[k].ease <= 3);
      // The first key has no predecessor to compare with; equal times are allowed.
      Check(k == 0 || a.keys[k].time >= a.keys[k - 1].time);
    }
    for (int32_t t = 0; t < a.trackCount; t++)
      for (int32_t n = 0; n < a.tracks[t].nodeCount; n++)
        Check(a.tracks[t].nodes[n].key >= 0 && a.tracks[t].nodes[n].key < a.keyCount);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Config.width = 800;
  Config.height = 600;
  SKE_Clear();
  SKE_LoadText((const char*)data, (int32_t)size);
  CheckTables();
  FrameTimer.scaledFrameSeconds = 0.3f;
  // The caps bound the work for one input: at most 5 skeletons by 6 animations by 4 frames, 120
  // draws.
  for (int32_t s = 1; s < SkeletonCount && s < 6; s++)
    for (int32_t a = 0; a < SkeletonAnimationCount && a < 6; a++) {
      SkeletonInstance in;
      SKE_ResetInstance(&in);
      in.skeleton = s;
      SKE_RunEvents(SkeletonTable[s].events, &in);
      // Pass 0 plays no animation, so the skeleton is also drawn with just its own events run.
      if (a > 0) SKE_PlayAnim(&in, SkeletonAnimations[a].name + 4, -1.0f, true);
      for (int32_t frame = 0; frame < 4; frame++) {
        // The old clock is kept before the step, so the two differ by one frame, 0.3 seconds.
        FrameTimer.previousGameClock = FrameTimer.gameClock;
        FrameTimer.gameClock += FrameTimer.scaledFrameSeconds;
        SKE_UpdateAndDraw(&in, true, true);
        // Depth back at 0 means each sub-skeleton entered was also left.
        Check(SkeDepth == 0 && SkeSpriteCount >= 0 && SkeSpriteCount <= SKE_MAX_SPRITES);
        Check(in.adjustCount >= 0 && in.adjustCount <= SKE_MAX_ADJUSTS);
      }
    }
  SKE_Clear();
  return 0;
}
