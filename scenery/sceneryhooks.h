// The scenery's calls into modules that are not part of the game yet: the
// HUD's calm setting, the disco light groups of the platform's ring, the
// mascot and the level packs. Each entry starts as the stand-in in
// sceneryhooks.cpp; the owning module's function replaces the entry's use
// when that module exists. Tests swap entries to record calls, and
// SCENERY_ResetHooks puts the stand-ins back.
#pragma once
#include <cstdint>

#include "world/obj.h"

struct SceneryHooks {
  // HUD: the calm setting (the editor then freezes and hides the room).
  bool (*calm)();

  // Disco light groups.
  // A group of count lights standing at the centre, turned to their angles
  // (inward: toward the centre), radius and light scale as given; -1 when no
  // group slot is free.
  int32_t (*discoMakeRing)(int32_t count, float x, float y, float z, float radius, float scale, bool inward);
  void    (*discoFreeGroup)(int32_t group);               // kills its lights; -1 does nothing
  void    (*discoSetPattern)(int32_t group, int32_t pattern);
  int32_t (*discoGetPattern)(int32_t group);              // 0 for -1
  // The pattern's duration in seconds: 0 for an endless one, -1 for none in the table.
  float   (*discoDuration)(int32_t pattern);
  // A pattern's period in seconds a step, and its first steps all set to
  // one colour index (count 0 changes no step).
  void    (*discoTune)(int32_t pattern, float period, int32_t steps, int32_t colour);

  // Mascot.
  void (*spawnMascot)();          // the mascot's group and its mood object, in area 1
  void (*killMascot)();           // the mascot's part processes and its mood object
  void (*mascotReact)(int32_t reaction);

  // Level packs: reads only the environment (kind and background layers)
  // of the stock "Puzzle" level of that title; false when there is none.
  bool (*loadPresetLevel)(const char* title);
};

extern SceneryHooks SCENERY_Hooks;

void SCENERY_ResetHooks();   // every entry back to its stand-in
