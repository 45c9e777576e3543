// The script modules' calls into modules that are not built yet (level
// items and templates, named counters, walkers). Each entry starts as the stand-in in
// scrhooks.cpp; when the owning module lands, its entry goes and the script
// calls the module directly. Tests swap entries, and SCR_ResetHooks puts
// the stand-ins back.
#pragma once
#include <cstdint>

#include "render/vec.h"

struct Object;
struct Template;

struct ScriptHooks {
  // Level chunks: the pose of the current level's item with that id; false
  // for no such item.
  bool (*itemPose)(int32_t id, Vector* position, Vector* direction, Vector* up);
  // Level chunks: where the object's template placed it; false without a template.
  bool (*templatePose)(Object* obj, Vector* position, Vector* direction, Vector* up);
  // Level chunks: sets (or clears) run-time marks in a template's flags word.
  void (*templateMark)(Template* tmpl, uint32_t bits, bool set);
  // Named counters: the counter's value, 0 when no counter has the name.
  int32_t (*itemGet)(const char* name);
  // Walkers: false when the object has no walker in use; else its progress
  // (0..1) and walk mode.
  bool (*walkerOf)(Object* obj, float* progress, int32_t* mode);
};

extern ScriptHooks SCR_Hooks;

void SCR_ResetHooks();   // every entry back to its stand-in
