// The world modules' calls into modules that sit beside or above them and
// are not built yet (the blocks, the HUD, the front end, the game flow) and
// the processes of the process table that belong to them.
// Each entry starts as the stand-in in worldhooks.cpp; the owning module's
// function goes there when that module exists (the game registers its level
// clear at start-up). Tests swap entries to record calls, and
// WORLD_ResetHooks puts the stand-ins back.
#pragma once
#include <cstdint>

#include "world/obj.h"

struct WorldHooks {
  // Game flow: ends everything of the current level.
  void (*clearLevel)();

  // What the cameras read from the game around them.
  int32_t (*gameMode)();   // game flow: the GameMode (1 title, 2 play, 3..6 selection, ...)
  bool    (*paused)();     // HUD: the pause overlay holds the game
  // Front end: the selection swing (-1..1) and the previewed board's centre,
  // extents and highest block.
  void    (*selectView)(float* swing, float* centreX, float* centreY, float* across, float* along, float* highest);

  // Processes of the process table whose modules come later.
  ObjectProcess titleBlockProcess;   // TITLEBLOCK
};

extern WorldHooks WORLD_Hooks;

void WORLD_ResetHooks();   // every entry back to its stand-in
