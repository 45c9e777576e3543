// The script commands' calls into modules that are not built yet (the
// streamers of the screen effects). Each entry starts as the stand-in in
// scrhooks.cpp; when the owning module lands, its entry goes and the
// commands call the module directly. Tests swap entries to record calls,
// and SCR_ResetHooks puts the stand-ins back.
#pragma once
#include <cstdint>

#include "render/vec.h"

struct Object;

struct ScriptHooks {
  // Streamers: a trail ribbon on the object (segments 0: from the length);
  // it becomes the current streamer.
  void (*streamerAttach)(Object* obj, float width, float length, int32_t material, int32_t segments);
  // Streamers: the current streamer's colour, material, segment count and taper.
  void (*streamerSetColour)(Colour colour);
  void (*streamerSetMaterial)(int32_t material);
  void (*streamerSetSegments)(int32_t count);
  void (*streamerSetTaper)(bool on);
};

extern ScriptHooks SCR_Hooks;

void SCR_ResetHooks();   // every entry back to its stand-in
