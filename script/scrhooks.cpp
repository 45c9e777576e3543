// Stand-ins for the modules the script commands call that are not built
// yet (each comment names the module whose function replaces it).
#include "script/scrhooks.h"

// Streamers: no ribbon is drawn.
static void SCR_HookStreamerAttach(Object*, float, float, int32_t, int32_t) {}
static void SCR_HookStreamerSetColour(Colour) {}
static void SCR_HookStreamerSetMaterial(int32_t) {}
static void SCR_HookStreamerSetSegments(int32_t) {}
static void SCR_HookStreamerSetTaper(bool) {}

static const ScriptHooks SCR_StandIns = {
    SCR_HookStreamerAttach, SCR_HookStreamerSetColour, SCR_HookStreamerSetMaterial,
    SCR_HookStreamerSetSegments, SCR_HookStreamerSetTaper,
};

ScriptHooks SCR_Hooks = SCR_StandIns;

void SCR_ResetHooks() { SCR_Hooks = SCR_StandIns; }
