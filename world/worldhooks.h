// The world modules' calls up into the game flow (which no subsystem may
// include) and the process of the process table that belongs to it. The
// game registers its functions at start-up; until then, as in the world's
// own tests, each entry answers as a world without a game would. Tests swap
// entries; WORLD_ResetHooks puts the defaults back.
#pragma once
#include <cstdint>

#include "world/obj.h"

struct WorldHooks {
  // Game flow: ends everything of the current level.
  void (*clearLevel)();

  // What the cameras read from the game around them.
  int32_t (*gameMode)();   // game flow: the GameMode (1 title, 2 play, 3..6 selection, ...)
  // Front end: the selection swing (-1..1) and the previewed board's centre,
  // extents and highest block.
  void    (*selectView)(float* swing, float* centreX, float* centreY, float* across, float* along, float* highest);

  // The front end's process of the process table.
  ObjectProcess titleBlockProcess;   // TITLEBLOCK
};

extern WorldHooks WORLD_Hooks;

void WORLD_ResetHooks();   // every entry back to its stand-in
