// The scenery's stand-ins for modules not built yet. Each says which
// module's function takes its place.
#include "scenery/sceneryhooks.h"

#include <cstdio>

#include "board/level.h"
#include "shell/lmo.h"

namespace {

// HUD: calm is off until the HUD reads the setting.
bool StandInCalm() { return false; }

// Disco light groups: no ring is made, so the platform asks again each
// frame and every pattern call finds no group.
int32_t StandInMakeRing(int32_t, float, float, float, float, float, bool) { return -1; }
void StandInFreeGroup(int32_t) {}
void StandInSetPattern(int32_t, int32_t) {}
int32_t StandInGetPattern(int32_t) { return 0; }
float StandInDuration(int32_t) { return 0.0f; }
void StandInTune(int32_t, float, int32_t, int32_t) {}

// Mascot: until its processes exist nothing would walk it about the board,
// so it is not made.
void StandInSpawnMascot() {}
void StandInKillMascot() {}
void StandInReact(int32_t) {}

// Level packs: until the packs are read, a stock level is the archive's
// level item named after its title ("Barrels of Fun" is LEV_BARRELSOFFUN).
bool StandInLoadPreset(const char* title) {
  if (!title) return false;
  char cid[64] = "LEV_";
  size_t n = 4;
  for (const char* p = title; *p && n + 1 < sizeof cid; p++) {
    const char c = *p;
    if (c >= 'a' && c <= 'z') cid[n++] = (char)(c - 'a' + 'A');
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) cid[n++] = c;
  }
  cid[n] = 0;
  if (!LMO_HasCID(cid)) return false;
  return LEVEL_LoadCID(cid, true);
}

const SceneryHooks SCENERY_StandIns = {
    StandInCalm,
    StandInMakeRing,    StandInFreeGroup, StandInSetPattern, StandInGetPattern, StandInDuration, StandInTune,
    StandInSpawnMascot, StandInKillMascot, StandInReact,
    StandInLoadPreset,
};

}  // namespace

SceneryHooks SCENERY_Hooks = SCENERY_StandIns;

void SCENERY_ResetHooks() { SCENERY_Hooks = SCENERY_StandIns; }
