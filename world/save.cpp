// Trackers: a dense table of kept transforms keyed by template id.
#include "world/save.h"

#include "shell/log.h"
#include "shell/mem.h"
#include "world/chunk.h"
#include "world/obj.h"

// Keeps object poses by template id, so that an object made later from the same template can take
// one over. A pose is captured when its tracker is made, copied into an object by
// SAVE_Tracker_Read and dropped by SAVE_Tracker_Release. Lookups scan only the first
// SaveTrackerCount entries, so removal must leave no hole.
Tracker SaveTrackers[SAVE_MAX_TRACKERS];
int32_t SaveTrackerCount = 0;

static void* saveGameBuffer = nullptr;   // "LoadGame": nothing here fills it

void SAVE_Tracker_Reset() { SaveTrackerCount = 0; }

static Tracker* SAVE_Tracker_Find(const Template* tmpl) {
  for (int32_t i = 0; i < SaveTrackerCount; i++)
    if (SaveTrackers[i].templateId == tmpl->item.id) return &SaveTrackers[i];
  return nullptr;
}

Tracker* SAVE_Tracker_Get(Template* tmpl) {
  if (!tmpl) return nullptr;
  tmpl->item.flags |= TEMPLATE_KEPT;
  // A repeated call refreshes only the object, which may become none; the stored pose stays as
  // first captured, even if the object has moved since.
  if (Tracker* t = SAVE_Tracker_Find(tmpl)) {
    t->object = OBJ_FindByTemplate(tmpl);
    return t;
  }
  if (SaveTrackerCount >= SAVE_MAX_TRACKERS) {
    LOG_Fatal("Ran out of trackers");
    return nullptr;
  }
  Object* obj = OBJ_FindByTemplate(tmpl);
  if (!obj) {
    LOG_Fatal("SAVE_Tracker_Get : Couldn't find a object for : %s", tmpl->item.name);
    return nullptr;
  }
  Tracker& t = SaveTrackers[SaveTrackerCount++];
  t.templateId = tmpl->item.id;
  t.object = obj;
  t.position = obj->transform.position;
  t.direction = obj->transform.direction;
  t.up = obj->transform.up;
  return &t;
}

bool SAVE_Tracker_Read(Object* obj, const Template* tmpl) {
  Tracker* t = tmpl ? SAVE_Tracker_Find(tmpl) : nullptr;
  if (!t) return false;
  obj->transform.position = t->position;
  obj->transform.direction = t->direction;
  obj->transform.up = t->up;
  TRANSFORM_Invalidate(obj->transform);
  t->object = obj;
  return true;
}

// Order is not kept: with 5 live, releasing index 1 copies index 4 over it and leaves 4, so a
// Tracker pointer held across this call may then name another template's record.
void SAVE_Tracker_Release(const Template* tmpl) {
  Tracker* t = tmpl ? SAVE_Tracker_Find(tmpl) : nullptr;
  if (!t) return;
  *t = SaveTrackers[--SaveTrackerCount];
}

void SAVE_Tracker_Forget(const Object* obj) {
  for (int32_t i = 0; i < SaveTrackerCount; i++)
    if (SaveTrackers[i].object == obj) SaveTrackers[i].object = nullptr;
}

void SAVE_Reset() {
  if (saveGameBuffer) MEM_Free(saveGameBuffer, "LoadGame");
  saveGameBuffer = nullptr;
  SAVE_Tracker_Reset();
}
