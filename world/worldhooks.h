// The world modules' calls into modules that sit beside or above them and
// are not built yet (the room and its danger sway, the blocks, the HUD, the
// front end, the game flow) and the processes of the process table that
// belong to them.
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
  // Room: places an object made from a template in the room's space.
  void (*scaleNode)(Object* obj);

  // What the cameras read from the game around them.
  int32_t (*gameMode)();   // game flow: the GameMode (1 title, 2 play, 3..6 selection, ...)
  bool    (*paused)();     // HUD: the pause overlay holds the game
  // Room: the middle of the board's columns and its extents across (x) and along (y).
  void    (*boardPlace)(float* centreX, float* centreY, float* across, float* along);
  // Danger: the room's sway, as a side and a forward axis and the sway level (1 calm).
  void    (*boardSway)(Vector* side, Vector* forward, float* level);
  // Blocks: 0 no selected block, 1 one the player can move, 2 one that cannot move.
  int32_t (*selectedBlock)();
  // Front end: the selection swing (-1..1) and the previewed board's centre,
  // extents and highest block.
  void    (*selectView)(float* swing, float* centreX, float* centreY, float* across, float* along, float* highest);

  // Processes of the process table whose modules come later.
  ObjectProcess roomProcess;         // ROOM
  ObjectProcess room2Process;        // ROOM2
  ObjectProcess roomBlockProcess;    // ROOMBLOCK
  ObjectProcess titleBlockProcess;   // TITLEBLOCK
};

extern WorldHooks WORLD_Hooks;

void WORLD_ResetHooks();   // every entry back to its stand-in
