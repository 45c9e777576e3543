// Groups: made from a chunk's templates in one call; members leave one by
// one as their objects are destroyed.
#include "world/group.h"

#include <cstring>

#include "effects/pup.h"
#include "render/mesh.h"
#include "script/scrtext.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "world/chunk.h"
#include "world/lvl.h"
#include "world/obj.h"

// Builds a group of objects from a named chunk and dissolves it member by member.
// GROUP_MakeInstance turns each template's position and axes by one rotation, adds the offset to
// the position and starts the object's scripts. GROUP_RemoveObject works on OBJ_Current and frees
// the group once neither root nor members remain.
static Vector GROUP_Rotate(const Matrix& m, const Vector& v) {
  return Vector{v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

Group* GROUP_MakeInstance(const char* name, const Vector& offset, const Vector& forward, Vector& up, int32_t area) {
  char key[CHUNK_NAME_SIZE];
  std::strncpy(key, name ? name : "", sizeof key - 1);
  key[sizeof key - 1] = 0;
  LevelChunk* chunk = LVL_FindByName(key);
  if (!chunk) return nullptr;

  Matrix rotation;
  MAT_FromAxes(rotation, forward, up);

  const int32_t count = chunk->TemplateCount();
  // One block holds the group and its member array, so a single free releases both. Each template
  // adds at most one member, so count slots suffice.
  Group* group = (Group*)MEM_Calloc(sizeof(Group) + (size_t)count * sizeof(Object*), "Group");
  if (!group) return nullptr;
  group->members = (Object**)(group + 1);
  group->room = count;

  // Saved because the loop makes each new object current for its setup; the caller's object is put
  // back at the end.
  Object* was = OBJ_Current;
  Template* templates = chunk->Templates();
  for (int32_t i = 0; i < count; i++) {
    Template* t = &templates[i];
    Object* obj = LVL_NewTemplateObject(t, true);
    if (!obj) {
      LOG_Fatal("GROUP_MakeInstance failed to create an object");
      continue;
    }
    OBJ_Current = obj;
    const char* text = chunk->ItemText(t->item);
    if (SCR_HasSection(text, "ROOT")) {
      // A later root replaces an earlier one, which stays in the group as a
      // member: the group must outlive every object that names it.
      if (group->root) group->members[group->memberCount++] = group->root;
      group->root = obj;
    } else {
      group->members[group->memberCount++] = obj;
    }

    Transform& tr = obj->transform;
    tr.position = GROUP_Rotate(rotation, t->item.position);
    VEC_Add(tr.position, offset);
    tr.direction = GROUP_Rotate(rotation, t->item.direction);
    tr.up = GROUP_Rotate(rotation, t->item.up);
    tr.scale = t->item.size;
    TRANSFORM_Invalidate(tr);
    obj->group = group;
    obj->scriptText = text;
    obj->colour = t->colour;
    obj->tmpl = t;
    obj->area = area;
    obj->templateFlags = 0;
    OBJ_SetMesh(obj, MESH_Find(t->mesh), false);
    obj->renderType = OBJ_RENDER_MESH;
    // Runs after the transform, group, text and mesh are set, so the scripts start on a complete
    // object.
    OBJ_StartScripts(obj);
    PUP_SetPuppet();
  }
  OBJ_Current = was;
  return group;
}

void GROUP_RemoveObject() {
  Object* obj = OBJ_Current;
  if (!obj || !obj->group) return;
  Group* group = obj->group;
  // Cleared first, so a second call for the same object does nothing.
  obj->group = nullptr;
  if (group->root == obj) {
    group->root = nullptr;
  } else {
    int32_t at = -1;
    for (int32_t i = 0; i < group->memberCount; i++)
      if (group->members[i] == obj) at = i;
    if (at < 0) return;
    // The last member fills the gap, so order is not kept: removing A from A, B, C leaves C, B.
    group->members[at] = group->members[--group->memberCount];
    if (group->root) return;
  }
  if (!group->root && group->memberCount == 0) MEM_Free(group, "Group");
}
