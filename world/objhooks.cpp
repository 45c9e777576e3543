// The object runtime's calls into other modules: the mesh table's real
// calls, and stand-ins for modules that are not built yet (each comment
// names the module whose function replaces it).
#include "world/objhooks.h"

#include <cstring>

#include "render/mesh.h"
#include "world/obj.h"

// Transform animations: drops the object's animations.
static void OBJ_HookTransAnimRemove(Object*) {}
// Particle system: stops the object's effect instances.
static void OBJ_HookPfxStop(Object*) {}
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
// Mesh table: unloads a private copy; shared rows stay.
static void OBJ_HookMeshReleaseCopy(int32_t row) { MESH_ReleaseCopy(row); }
// Mesh table: a private copy of a boned row, under the source's name.
static int32_t OBJ_HookMeshCopy(int32_t row) { return MESH_Copy(row, nullptr); }
// Mesh table: bone count of a row's block.
static int32_t OBJ_HookMeshBoneCount(int32_t row) { return MESH_BoneCount(row); }
// Mesh table: same name and same row state.
static bool OBJ_HookMeshSameKind(int32_t a, int32_t b) {
  if (a <= 0 || b <= 0 || a >= MESH_ROWS || b >= MESH_ROWS) return false;
  return MeshRows[a].state == MeshRows[b].state && std::strcmp(MeshRows[a].name, MeshRows[b].name) == 0;
}
// Mesh table: draws the current object's mesh row.
static void OBJ_HookMeshRenderSelf() { MESH_RenderSelf(); }
// Level chunks: the flags word of a template.
static uint32_t OBJ_HookTemplateFlags(const Template*) { return 0; }

static const ObjectHooks OBJ_StandIns = {
    OBJ_HookTransAnimRemove, OBJ_HookPfxStop,         OBJ_HookGroupRemove,   OBJ_HookDetRemove,
    OBJ_HookScrStopAll,      OBJ_HookScrStartNamed,   OBJ_HookWalkRemove,    OBJ_HookMeshReleaseCopy,
    OBJ_HookMeshCopy,        OBJ_HookMeshBoneCount,   OBJ_HookMeshSameKind,  OBJ_HookMeshRenderSelf,
    OBJ_HookTemplateFlags,
};

ObjectHooks OBJ_Hooks = OBJ_StandIns;

void OBJ_ResetHooks() { OBJ_Hooks = OBJ_StandIns; }
