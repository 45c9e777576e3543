// The scenery's calls into modules that are not part of the game yet: the
// level packs. Each entry starts as the stand-in in
// sceneryhooks.cpp; the owning module's function replaces the entry's use
// when that module exists. Tests swap entries to record calls, and
// SCENERY_ResetHooks puts the stand-ins back.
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
