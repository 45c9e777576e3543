// Stand-ins for the modules the object runtime calls that are not built yet
// (each comment names the module whose function replaces it).
#include "world/objhooks.h"

#include "world/obj.h"

// Transform animations: drops the object's animations.
static void OBJ_HookTransAnimRemove(Object*) {}
// Level chunks: takes the current object out of its group.
static void OBJ_HookGroupRemove() {}
// Collision detectors: frees the current object's detectors.
static void OBJ_HookDetRemove(Object* obj) { obj->detector = nullptr; }
// Script interpreter: stops the object's routines.
static void OBJ_HookScrStopAll(Object*) {}
// Script interpreter: starts a named routine of the object's script.
static void OBJ_HookScrStartNamed(const char*, Object*) {}
// Walkers: frees the current object's walkers.
static void OBJ_HookWalkRemove() {}
// Level chunks: the flags word of a template.
static uint32_t OBJ_HookTemplateFlags(const Template*) { return 0; }

static const ObjectHooks OBJ_StandIns = {
    OBJ_HookTransAnimRemove, OBJ_HookGroupRemove,   OBJ_HookDetRemove,  OBJ_HookScrStopAll,
    OBJ_HookScrStartNamed,   OBJ_HookWalkRemove,    OBJ_HookTemplateFlags,
};

ObjectHooks OBJ_Hooks = OBJ_StandIns;

void OBJ_ResetHooks() { OBJ_Hooks = OBJ_StandIns; }
