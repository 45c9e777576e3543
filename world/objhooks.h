// The object runtime's calls into modules that are not built yet
// (routines). Each entry starts as the stand-in in objhooks.cpp; when the
// owning module lands, its entry goes and the runtime calls the module
// directly (as it does the mesh table, the puppets, the particle effects,
// the groups, animations, detectors and walkers). Tests swap entries to
// record calls or inject failures, and OBJ_ResetHooks puts the stand-ins back.
#pragma once
#include <cstdint>

struct Object;

struct ObjectHooks {
  void     (*scrStopAll)(Object* obj);           // SCR_StopAllRoutines
  void     (*scrStartNamed)(const char* name, Object* obj);   // SCR_StartNamedRoutine
};

extern ObjectHooks OBJ_Hooks;

void OBJ_ResetHooks();   // every entry back to its stand-in
