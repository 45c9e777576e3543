// Stand-ins for the modules the script modules call that are not built yet
// (each comment names the module whose function replaces it).
#include "script/scrhooks.h"

// Level chunks: no level is loaded, so there are no items.
static bool SCR_HookItemPose(int32_t, Vector*, Vector*, Vector*) { return false; }
// Level chunks: no object has a template.
static bool SCR_HookTemplatePose(Object*, Vector*, Vector*, Vector*) { return false; }
// Level chunks: templates keep no marks.
static void SCR_HookTemplateMark(Template*, uint32_t, bool) {}
// Named counters: every counter reads 0.
static int32_t SCR_HookItemGet(const char*) { return 0; }
// Walkers: nothing walks.
static bool SCR_HookWalkerOf(Object*, float*, int32_t*) { return false; }

static const ScriptHooks SCR_StandIns = {
    SCR_HookItemPose,
    SCR_HookTemplatePose,
    SCR_HookTemplateMark,
    SCR_HookItemGet,
    SCR_HookWalkerOf,
};

ScriptHooks SCR_Hooks = SCR_StandIns;

void SCR_ResetHooks() { SCR_Hooks = SCR_StandIns; }
