// Objects, the static and dynamic lists and the scheduler that runs the
// dynamic objects' processes once a frame on the shared process stack. The
// world update drives OBJ_UpdateAll, the draw step OBJ_RenderAll.
#include "world/obj.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

#include "effects/disco.h"
#include "effects/pfx.h"
#include "effects/pup.h"
#include "effects/streamer.h"
#include "render/mesh.h"
#include "script/scr.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "world/chunk.h"
#include "world/det.h"
#include "world/group.h"
#include "world/leech.h"
#include "world/save.h"
#include "world/transanim.h"
#include "world/walk.h"

ObjectList OBJ_StaticList;
ObjectList OBJ_DynamicList;

Object* OBJ_Current;
Object* OBJ_Running;
Object* OBJ_Newest;
Object* OBJ_Player;
int32_t OBJ_LargestStack;

static bool objInPass;     // a scheduler pass is under way
static bool objStackReady;

/*---------------------------------------------------------------------------*/
// The shared stack

static bool OBJ_EnsureStack() {
  if (objStackReady) return true;
  if (!FIB_Init()) {
    LOG_Fatal("Cannot map the shared process stack");
    return false;
  }
  // The overflow handler runs inside a signal handler and may format
  // nothing: the log's fatal entry is written out now, to be copied there.
  char report[256];
  snprintf(report, sizeof report,
           "\n*************************** \\/ FATAL \\/ ***************************\n"
           "Process stack overflow : a process used more than the %d-byte shared stack"
           "\n*************************** /\\ FATAL /\\ ***************************\n",
           (int)(FIB_STACK_SIZE - FIB_TOP_RESERVE));
  FIB_SetOverflowReport(report, LOG_Descriptor);
  objStackReady = true;
  return true;
}

/*---------------------------------------------------------------------------*/
// Lists

static void OBJ_Append(ObjectList* list, Object* obj) {
  Object* end = list->End();
  obj->next = end;
  obj->previous = end->previous;
  end->previous->next = obj;
  end->previous = obj;
}

static void OBJ_Unlink(Object* obj) {
  obj->previous->next = obj->next;
  obj->next->previous = obj->previous;
  obj->next = obj->previous = nullptr;
}

static bool OBJ_IsSentinel(const Object* obj) {
  return obj == &OBJ_StaticList.sentinel || obj == &OBJ_DynamicList.sentinel;
}

void OBJ_InitLists() {
  OBJ_StaticList.sentinel.next = OBJ_StaticList.sentinel.previous = &OBJ_StaticList.sentinel;
  OBJ_DynamicList.sentinel.next = OBJ_DynamicList.sentinel.previous = &OBJ_DynamicList.sentinel;
  OBJ_EnsureStack();
}

Object* OBJ_New(ObjectProcess process, ObjectList* list) {
  void* block = MEM_Calloc(sizeof(Object), "New Object");
  if (!block) return nullptr;
  Object* obj = new (block) Object();
  OBJ_Append(list ? list : &OBJ_DynamicList, obj);
  obj->process = process;
  obj->state = OBJ_STATE_NEW;
  obj->wait = 0;
  obj->puppet = nullptr;
  obj->colour = Colour{128, 128, 128, 128};
  obj->transform.direction = Vector{0.0f, 1.0f, 0.0f};
  obj->transform.up = Vector{0.0f, 0.0f, 1.0f};
  obj->transform.scale = Vector{1.0f, 1.0f, 1.0f};
  OBJ_Newest = obj;
  return obj;
}

Object* OBJ_NewPlayer() {
  Object* obj = OBJ_New(OBJ_IdleProcess, &OBJ_DynamicList);
  if (!obj) return nullptr;
  obj->area = 1;
  OBJ_Player = obj;
  return obj;
}

void OBJ_IdleProcess() {
  // Called as a plain function it would spin on refused waits.
  if (!FIB_InFiber()) return;
  for (;;) OBJ_Wait(10);
}

/*---------------------------------------------------------------------------*/
// Processes

static void OBJ_DropStack(Object* obj) {
  if (obj->savedStack) MEM_Free(obj->savedStack, nullptr);
  obj->savedStack = nullptr;
  obj->savedSize = 0;
  obj->savedRoom = 0;
}

static void OBJ_MarkDying(Object* obj) {
  obj->state = OBJ_STATE_DYING;
  obj->wait = OBJ_KILL_WAIT;
}

// The process has gone for good: nothing of it may be resumed, and what a
// parked one held off the stack (exceptions it was handling) is let go.
static void OBJ_ForgetProcess(Object* obj) {
  FIB_Discard(&obj->context);
  OBJ_DropStack(obj);
  memset(&obj->context, 0, sizeof obj->context);
}

// A kept copy block much larger than the slice now parked is given back.
constexpr size_t OBJ_KEPT_SLACK = 4096;

// After a wait: the parked slice goes to the object whose process waited,
// whichever object was current at the time. The copy's block is kept from
// wait to wait while the slice fits it: most processes park the same slice
// every frame.
static void OBJ_SaveStack(Object* obj) {
  size_t size = FIB_SliceSize(&obj->context);
  const size_t room = (size_t)obj->savedRoom;
  if (size == 0 || !obj->savedStack || size > room || room - size > OBJ_KEPT_SLACK + size) OBJ_DropStack(obj);
  if (size == 0) return;
  uint8_t* copy = obj->savedStack;
  if (!copy) {
    copy = (uint8_t*)MEM_Alloc(size, nullptr);
    if (!copy) {
      // Without its slice the process cannot go on; the allocator has reported.
      OBJ_ForgetProcess(obj);
      OBJ_MarkDying(obj);
      return;
    }
    obj->savedRoom = (int32_t)size;
  }
  FIB_SaveSlice(copy, &obj->context);
  obj->savedStack = copy;
  obj->savedSize = (int32_t)size;
  if (obj->savedSize > OBJ_LargestStack) OBJ_LargestStack = obj->savedSize;
}

static void OBJ_AfterSwitch(Object* obj, FIB_Outcome outcome) {
  switch (outcome) {
    case FIB_YIELDED:
      OBJ_SaveStack(obj);
      break;
    case FIB_RETURNED:
      LOG_Write("Process of object %p ended without OBJ_Kill", (void*)obj);
      OBJ_MarkDying(obj);
      OBJ_ForgetProcess(obj);
      break;
    case FIB_EXITED:
      OBJ_ForgetProcess(obj);
      break;
  }
}

static char objExceptionText[128];

// The outermost frame of every process. A return or an exception counts as
// the process killing its own object.
static void OBJ_ProcessEntry(void* arg) {
  Object* self = (Object*)arg;
  bool raised = false;
  try {
    self->process();
  } catch (const std::exception& e) {
    raised = true;
    strncpy(objExceptionText, e.what(), sizeof objExceptionText - 1);
  } catch (...) {
    raised = true;
    strncpy(objExceptionText, "unknown exception", sizeof objExceptionText - 1);
  }
  // Leave the catch handlers first: the exception must be finished before
  // the frames are dropped.
  if (raised)
    LOG_Write("Process of object %p ended by an exception (%s); the object is killed", (void*)self,
              objExceptionText);
  else
    LOG_Write("Process of object %p returned; the object is killed", (void*)self);
  OBJ_Kill(nullptr);
}

void OBJ_StartProcess(Object* obj) {
  // A new object has no saved slice, so its process starts at the top.
  OBJ_DropStack(obj);
  if (!OBJ_EnsureStack() || !obj->process) {
    OBJ_MarkDying(obj);
    return;
  }
  OBJ_AfterSwitch(obj, FIB_Start(&obj->context, OBJ_ProcessEntry, obj));
}

void OBJ_ResumeProcess(Object* obj) {
  if (!obj->context.pc || !obj->savedStack || obj->savedSize <= 0) {
    // Running but never parked (its process was set after the start, or is gone).
    if (obj->process && !obj->context.pc) {
      OBJ_StartProcess(obj);
      return;
    }
    LOG_Write("Object %p has no parked process to resume; it is killed", (void*)obj);
    OBJ_MarkDying(obj);
    return;
  }
  FIB_RestoreSlice(obj->savedStack, (size_t)obj->savedSize);
  OBJ_AfterSwitch(obj, FIB_Resume(&obj->context));
}

void OBJ_Wait(int32_t frames) {
  Object* self = OBJ_Running;
  if (!FIB_InFiber() || !self) {
    LOG_Write("OBJ_Wait(%d) outside a process is ignored", (int)frames);
    return;
  }
  // The slice, the context and the wait all belong to the running object.
  self->wait = frames;
  FIB_Yield(&self->context);
}

Object* OBJ_Kill(Object* obj) {
  if (obj) {
    if (!OBJ_IsSentinel(obj)) OBJ_MarkDying(obj);
    return obj;
  }
  Object* self = OBJ_Running;
  if (!FIB_InFiber() || !self) {
    LOG_Write("OBJ_Kill with no object outside a process: the current object %p is killed",
              (void*)OBJ_Current);
    if (OBJ_Current && !OBJ_IsSentinel(OBJ_Current)) OBJ_MarkDying(OBJ_Current);
    return OBJ_Current;
  }
  OBJ_MarkDying(self);
  FIB_Exit();
}

void OBJ_KillByProcess(ObjectProcess process) {
  for (Object* obj = OBJ_DynamicList.First(); obj != OBJ_DynamicList.End(); obj = obj->next)
    if (obj->process == process) OBJ_MarkDying(obj);
}

/*---------------------------------------------------------------------------*/
// The scheduler pass

static void OBJ_CountDown(Object* obj) {
  if (obj->wait > INT32_MIN) obj->wait--;
}

// An object without a process whose wait has run out: started or destroyed.
static void OBJ_StepPlain(Object* obj) {
  if (obj->state == OBJ_STATE_NEW) obj->state = OBJ_STATE_RUNNING;
  else if (obj->state == OBJ_STATE_DYING) OBJ_Destroy();
}

void OBJ_UpdateAll(bool restricted) {
  if (objInPass || FIB_InFiber()) {
    LOG_Write("OBJ_UpdateAll inside a scheduler pass is ignored");
    return;
  }
  objInPass = true;

  // The next object is taken first: an object appended by the last one waits
  // for the next pass, one appended earlier runs in this pass.
  Object* end = OBJ_DynamicList.End();
  for (Object *obj = OBJ_DynamicList.First(), *next; obj != end; obj = next) {
    next = obj->next;
    OBJ_Running = obj;
    if (restricted && !(obj->flags & DFG_RENDER)) continue;
    OBJ_CountDown(obj);
    if (obj->wait > 0) continue;
    OBJ_Current = obj;
    if (!obj->process) {
      OBJ_StepPlain(obj);
      continue;
    }
    switch (obj->state) {
      case OBJ_STATE_NEW:
        obj->state = OBJ_STATE_RUNNING;
        OBJ_StartProcess(obj);
        break;
      case OBJ_STATE_DYING:
        OBJ_Destroy();
        break;
      case OBJ_STATE_RUNNING:
        OBJ_ResumeProcess(obj);
        break;
      default:
        break;
    }
  }

  if (!restricted) {
    end = OBJ_StaticList.End();
    for (Object *obj = OBJ_StaticList.First(), *next; obj != end; obj = next) {
      next = obj->next;
      OBJ_Running = obj;
      OBJ_CountDown(obj);
      if (obj->wait > 0) continue;
      OBJ_Current = obj;
      OBJ_StepPlain(obj);   // static objects never run a process
    }
  }

  OBJ_Running = nullptr;
  OBJ_Current = nullptr;
  objInPass = false;
}

/*---------------------------------------------------------------------------*/
// Drawing

void OBJ_RenderAll() {
  ObjectList* lists[2] = {&OBJ_StaticList, &OBJ_DynamicList};
  for (ObjectList* list : lists) {
    for (Object *obj = list->First(), *next; obj != list->End(); obj = next) {
      next = obj->next;
      if (obj->state != OBJ_STATE_RUNNING || (obj->flags & DFG_HIDE)) continue;
      if (obj->renderType == OBJ_RENDER_MESH) {
        OBJ_Current = obj;
        MESH_RenderSelf();
      } else if (obj->renderType == OBJ_RENDER_PUPPET) {
        OBJ_Current = obj;
        PUP_RenderSelf();
      }
    }
  }
}

/*---------------------------------------------------------------------------*/
// Destroying

void OBJ_Destroy() {
  Object* obj = OBJ_Current;
  if (!obj || OBJ_IsSentinel(obj)) return;
  if (FIB_InFiber()) {
    // The pass still walks the list and may hold this object: kill it instead.
    LOG_Write("OBJ_Destroy from inside a process: object %p is killed instead", (void*)obj);
    OBJ_MarkDying(obj);
    return;
  }
  PUP_Free(obj);
  TRANSANIM_RemoveForObject(obj);
  PFX_StopForObject(obj);
  OBJ_Current = obj;
  GROUP_RemoveObject();
  OBJ_ForgetProcess(obj);
  OBJ_Current = obj;
  DET_Remove(obj);
  SCR_StopAllRoutines(obj);
  OBJ_Current = obj;
  WALK_RemoveForObject();
  MESH_ReleaseCopy(obj->mesh);
  if (obj->buffer) MEM_Free(obj->buffer, "Object Buffer");
  obj->buffer = nullptr;
  OBJ_Unlink(obj);
  // Nothing may keep naming a freed object.
  SAVE_Tracker_Forget(obj);
  LEECH_RemoveForObject(obj);
  STREAMER_ForgetObject(obj);
  DISCO_ForgetObject(obj);
  if (OBJ_Player == obj) OBJ_Player = nullptr;
  if (OBJ_Newest == obj) OBJ_Newest = nullptr;
  if (OBJ_Current == obj) OBJ_Current = nullptr;
  if (OBJ_Running == obj) OBJ_Running = nullptr;
  MEM_Free(obj, "Object");
}

static void OBJ_DestroyList(ObjectList* list) {
  while (!list->Empty()) {
    OBJ_Current = list->First();
    OBJ_Destroy();
  }
}

void OBJ_DestroyAll() {
  if (objInPass || FIB_InFiber()) {
    LOG_Write("OBJ_DestroyAll inside a scheduler pass is refused");
    return;
  }
  LOG_Write("Maximum Stack Used : %d", (int)OBJ_LargestStack);
  OBJ_LargestStack = 0;
  OBJ_DestroyList(&OBJ_DynamicList);
  OBJ_DestroyList(&OBJ_StaticList);
  OBJ_Current = nullptr;
}

/*---------------------------------------------------------------------------*/
// Meshes and scripts

static void OBJ_MakePuppet(Object* obj) {
  // PUP_SetPuppet works on the current object.
  Object* was = OBJ_Current;
  OBJ_Current = obj;
  PUP_SetPuppet();
  OBJ_Current = was;
}

void OBJ_SetMesh(Object* obj, int32_t row, bool makePuppet) {
  int32_t previous = obj->mesh;
  if (row == previous) return;
  if (row != 0 && previous != 0 && MESH_SameKind(row, previous)) return;

  obj->mesh = row;
  if (row == 0) {
    // Drawn with no mesh now: neither the copy nor the puppet has a use left.
    if (obj->puppet) PUP_Free(obj);
    MESH_ReleaseCopy(previous);
    return;
  }

  int32_t bones = MESH_BoneCount(row);
  int32_t previousBones = previous ? MESH_BoneCount(previous) : 0;
  if (bones > 0) {
    int32_t copy = MESH_Copy(row, nullptr);
    if (copy == 0) {
      // No free row for a copy: draw the shared row unskinned, since a
      // puppet would rewrite vertices that other objects share.
      LOG_Write("OBJ_SetMesh: no private copy of mesh row %d; the shared row is kept", (int)row);
      if (obj->puppet) PUP_Free(obj);
    } else {
      obj->mesh = copy;
      if (makePuppet) {
        // Made for a first mesh, made again for another bone count; with
        // the same bone count the object keeps what it has (unless its
        // puppet was built for other bones, which it would index past).
        if (previous == 0) {
          if (!obj->puppet) OBJ_MakePuppet(obj);
        } else if (bones != previousBones || (obj->puppet && obj->puppet->boneCount != bones)) {
          if (obj->puppet) PUP_Free(obj);
          OBJ_MakePuppet(obj);
        }
      } else if (obj->puppet && obj->puppet->boneCount != bones) {
        // A puppet built for another bone count would index past the bones.
        PUP_Free(obj);
      }
    }
  } else if (previousBones > 0 || obj->puppet) {
    PUP_Free(obj);
  }
  MESH_ReleaseCopy(previous);
}

void OBJ_StartScripts(Object* obj) {
  SCR_StartNamedRoutine("SETUP", obj);
  bool noMain = obj->tmpl && (obj->tmpl->item.flags & TEMPLATE_NO_MAIN);
  if (!noMain) SCR_StartNamedRoutine("MAIN", obj);
}

/*---------------------------------------------------------------------------*/
// Searches

bool OBJ_IsInList(ObjectList* list, Object* obj) {
  if (!obj) return false;
  for (Object* p = obj->next; p && p != obj; p = p->next)
    if (p == list->End()) return true;
  return false;
}

static bool OBJ_FindFrom(ObjectList* list, Object** iterator, bool (*match)(const Object*, const void*),
                         const void* key) {
  Object* obj = *iterator ? (*iterator)->next : list->First();
  for (; obj && obj != list->End(); obj = obj->next) {
    if (match(obj, key)) {
      *iterator = obj;
      return true;
    }
  }
  *iterator = nullptr;
  return false;
}

static bool OBJ_MatchProcess(const Object* obj, const void* key) {
  return obj->process == *(const ObjectProcess*)key;
}

static bool OBJ_MatchTemplate(const Object* obj, const void* key) { return obj->tmpl == key; }

bool OBJ_FindByProcess(ObjectList* list, Object** iterator, ObjectProcess process) {
  return OBJ_FindFrom(list, iterator, OBJ_MatchProcess, &process);
}

bool OBJ_FindByTemplateInList(ObjectList* list, Object** iterator, const Template* tmpl) {
  return OBJ_FindFrom(list, iterator, OBJ_MatchTemplate, tmpl);
}

Object* OBJ_FindByTemplate(const Template* tmpl) {
  Object* it = nullptr;
  if (OBJ_FindByTemplateInList(&OBJ_StaticList, &it, tmpl)) return it;
  it = nullptr;
  if (OBJ_FindByTemplateInList(&OBJ_DynamicList, &it, tmpl)) return it;
  return nullptr;
}
