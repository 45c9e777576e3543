// The object runtime's calls into modules that are not built yet
// (animations, groups, detectors, routines, walkers, templates).
// Each entry starts as the stand-in in objhooks.cpp; when the owning module
// lands, its entry goes and the runtime calls the module directly (as it
// does the mesh table, the puppets and the particle effects). Tests swap
// entries to record calls or inject failures, and OBJ_ResetHooks puts the
// stand-ins back.
#pragma once
#include <cstdint>

struct Object;
struct Template;

struct ObjectHooks {
  void     (*transAnimRemove)(Object* obj);      // TRANSANIM_RemoveForObject
  void     (*groupRemove)();                     // GROUP_RemoveObject: the current object
  void     (*detRemove)(Object* obj);            // DET_Remove: detectors of the current object
  void     (*scrStopAll)(Object* obj);           // SCR_StopAllRoutines
  void     (*scrStartNamed)(const char* name, Object* obj);   // SCR_StartNamedRoutine
  void     (*walkRemove)();                      // WALK_RemoveForObject: the current object
  uint32_t (*templateFlags)(const Template* tmpl);  // the template's live flags word
};

extern ObjectHooks OBJ_Hooks;

void OBJ_ResetHooks();   // every entry back to its stand-in
