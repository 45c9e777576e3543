// The scenery's call up into the game flow's level catalogue, which no
// subsystem may include. The game registers its function at start-up; until
// then, as in the scenery's own tests, the entry reads the archive's stock
// level item itself. Tests swap entries; SCENERY_ResetHooks puts the default
// back.
#pragma once
#include <cstdint>

#include "world/obj.h"

struct SceneryHooks {
  // Level packs: reads only the environment (kind and background layers)
  // of the stock "Puzzle" level of that title; false when there is none.
  bool (*loadPresetLevel)(const char* title);
};

extern SceneryHooks SCENERY_Hooks;

void SCENERY_ResetHooks();   // every entry back to its stand-in
