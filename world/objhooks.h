// The object runtime's calls into modules that own what an object holds
// (animations, effects, groups, detectors, routines, walkers, mesh
// rows, templates). Each entry starts as the stand-in in objhooks.cpp; the
// owning module's function goes there when that module exists. Tests swap
// entries to record calls or inject failures, and OBJ_ResetHooks puts the
// stand-ins back.
#pragma once
#include <cstdint>

struct Object;
struct Template;

struct ObjectHooks {
  void     (*transAnimRemove)(Object* obj);      // TRANSANIM_RemoveForObject
  void     (*pfxStop)(Object* obj);              // PFX_StopForObject
  void     (*groupRemove)();                     // GROUP_RemoveObject: the current object
  void     (*detRemove)(Object* obj);            // DET_Remove: detectors of the current object
  void     (*scrStopAll)(Object* obj);           // SCR_StopAllRoutines
  void     (*scrStartNamed)(const char* name, Object* obj);   // SCR_StartNamedRoutine
  void     (*walkRemove)();                      // WALK_RemoveForObject: the current object
  void     (*meshReleaseCopy)(int32_t row);      // MESH_ReleaseCopy: unloads a private copy only
  int32_t  (*meshCopy)(int32_t row);             // MESH_Copy: the new private row, 0 when none is free
  int32_t  (*meshBoneCount)(int32_t row);        // bones of the row's block, 0 for none or no row
  bool     (*meshSameKind)(int32_t a, int32_t b);   // same name and same row state
  void     (*meshRenderSelf)();                  // MESH_RenderSelf: render type 1, current object
  uint32_t (*templateFlags)(const Template* tmpl);  // the template's live flags word
};

extern ObjectHooks OBJ_Hooks;

void OBJ_ResetHooks();   // every entry back to its stand-in
