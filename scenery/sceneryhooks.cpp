// The default of the scenery's call into the level catalogue.
#include "scenery/sceneryhooks.h"

#include <cstdio>

#include "board/level.h"
#include "shell/lmo.h"

namespace {

// Without the catalogue a stock level is the archive's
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

const SceneryHooks SCENERY_StandIns = {StandInLoadPreset};

}  // namespace

SceneryHooks SCENERY_Hooks = SCENERY_StandIns;

void SCENERY_ResetHooks() { SCENERY_Hooks = SCENERY_StandIns; }
