// Stand-ins for the modules the object runtime calls that are not built yet
// (each comment names the module whose function replaces it).
#include "world/objhooks.h"

#include "world/obj.h"

// Script interpreter: stops the object's routines.
static void OBJ_HookScrStopAll(Object*) {}
// Script interpreter: starts a named routine of the object's script.
static void OBJ_HookScrStartNamed(const char*, Object*) {}

static const ObjectHooks OBJ_StandIns = {
    OBJ_HookScrStopAll,
    OBJ_HookScrStartNamed,
};

ObjectHooks OBJ_Hooks = OBJ_StandIns;

void OBJ_ResetHooks() { OBJ_Hooks = OBJ_StandIns; }
