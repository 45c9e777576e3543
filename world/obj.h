// Objects, their two lists and the process scheduler: every entity of the
// world is an Object; dynamic objects may run a process, a coroutine on the
// shared process stack that the once-a-frame scheduler pass resumes.
#pragma once
#include <cstdint>

#include "platform/fiber.h"
#include "render/vec.h"

struct Group;      // level-chunk groups
struct Detector;   // collision detectors
struct Template;   // level-chunk templates
struct Puppet;     // skinned-mesh animation state

// A process: runs as a coroutine of its object; it never returns but loops on
// OBJ_Wait or ends with OBJ_Kill(nullptr). A function that can reach either
// holds nothing with a destructor across that call: a killed process's frames
// are dropped without unwinding.
typedef void (*ObjectProcess)();

enum : int32_t {
  OBJ_STATE_NEW = 1,       // made, not yet run, not drawn
  OBJ_STATE_DYING = 2,     // killed; destroyed when its wait runs out
  OBJ_STATE_RUNNING = 3,   // started; drawn
};

enum : int32_t {
  OBJ_RENDER_NONE = 0,
  OBJ_RENDER_MESH = 1,     // MESH_RenderSelf
  OBJ_RENDER_PUPPET = 2,   // PUP_RenderSelf
};

constexpr uint32_t DFG_HIDE = 0x1;        // not drawn (a process still runs)
constexpr uint32_t DFG_PERMINANT = 0x2;   // kept when its area is hidden
constexpr uint32_t DFG_RENDER = 0x8;      // taken by the restricted scheduler pass

constexpr uint32_t TEMPLATE_NO_MAIN = 0x20000000;   // template mark: start "SETUP" only

constexpr int32_t OBJ_KILL_WAIT = 4;   // passes from a kill to the destroy

struct Object {
  Transform     transform;             // first: quads and animations hold Transform pointers
  Object*       next = nullptr;
  Object*       previous = nullptr;
  int32_t       mesh = 0;              // mesh row, 0 for none
  int32_t       state = 0;             // OBJ_STATE_*
  int32_t       wait = 0;              // passes still to wait; counted down before the test
  ObjectProcess process = nullptr;
  FIB_Context   context{};             // where the parked process continues
  uint8_t*      savedStack = nullptr;  // copy of the process's used stack slice
  int32_t       savedSize = 0;
  int32_t       savedRoom = 0;         // bytes the copy's block holds: reused while the slice fits
  uint32_t      templateFlags = 0;     // copy of the template's flags word
  Puppet*       puppet = nullptr;
  Group*        group = nullptr;
  Detector*     detector = nullptr;
  Template*     tmpl = nullptr;        // none for objects made by code
  const char*   scriptText = nullptr;
  int32_t       attachedSound = 0;     // play handle, 0 for none
  int32_t       queryStamp = 0;        // last spatial query that returned it
  Colour        colour{0, 0, 0, 0};
  int32_t       renderType = 0;        // OBJ_RENDER_*
  uint32_t      flags = 0;             // DFG_*
  int32_t       waterMaterial = 0;
  int32_t       area = 0;              // 0..31, -1 for every area
  Vector        velocity{0.0f, 0.0f, 0.0f};
  Object*       owner = nullptr;       // made on its behalf by code
  void*         buffer = nullptr;      // private block, freed with the object
  int32_t       effectLink = 0;
  float         floatVars[3] = {0.0f, 0.0f, 0.0f};   // script float variables 1..3
  int32_t       intVars[3] = {0, 0, 0};              // script integer variables 1..3
};

// Circular, doubly linked through a sentinel whose links alone are used.
struct ObjectList {
  Object sentinel;
  ObjectList() { sentinel.next = sentinel.previous = &sentinel; }
  Object* First() { return sentinel.next; }
  Object* End() { return &sentinel; }
  bool Empty() const { return sentinel.next == &sentinel; }
};

extern ObjectList OBJ_StaticList;    // objects that never run code
extern ObjectList OBJ_DynamicList;   // objects that may run a process

extern Object* OBJ_Current;       // what most world functions act on
extern Object* OBJ_Running;       // the object the pass is handling; none outside a pass
extern Object* OBJ_Newest;        // made last by OBJ_New; none once destroyed
extern Object* OBJ_Player;        // made at level start; none once destroyed
extern int32_t OBJ_LargestStack;  // largest saved slice since the last OBJ_DestroyAll

void    OBJ_InitLists();
// Zero-filled, appended to the list (the dynamic list for none), state new,
// grey tint; becomes the newest object. None when memory is exhausted.
Object* OBJ_New(ObjectProcess process, ObjectList* list);
Object* OBJ_NewPlayer();     // idle process, dynamic list, area 1; the player object
void    OBJ_IdleProcess();   // waits 10 frames, forever

void    OBJ_UpdateAll(bool restricted);   // one scheduler pass; restricted: DFG_RENDER objects only
void    OBJ_RenderAll();                  // draws every running, visible object by its render type

// Inside a process (also from functions it calls): parks it until the pass
// on which its wait runs out (0 and 1: the next pass). Outside one: logged, ignored.
void    OBJ_Wait(int32_t frames);
void    OBJ_StartProcess(Object* obj);    // scheduler side
void    OBJ_ResumeProcess(Object* obj);   // scheduler side

// With an object: state dying, wait 4, returns it. With none inside a process:
// its own object dies and the call never returns. With none outside a
// process: logged, the current object is killed and returned.
Object* OBJ_Kill(Object* obj);
void    OBJ_KillByProcess(ObjectProcess process);   // every dynamic object running it

void    OBJ_Destroy();      // releases everything the current object holds, then frees it
void    OBJ_DestroyAll();   // logs the largest slice, then destroys both lists; not inside a pass

void    OBJ_SetMesh(Object* obj, int32_t row, bool makePuppet);
void    OBJ_StartScripts(Object* obj);

bool    OBJ_IsInList(ObjectList* list, Object* obj);
// Iteration: *iterator none starts at the first object, else after it. True
// with *iterator on the next match; false with *iterator none at the end.
bool    OBJ_FindByProcess(ObjectList* list, Object** iterator, ObjectProcess process);
bool    OBJ_FindByTemplateInList(ObjectList* list, Object** iterator, const Template* tmpl);
Object* OBJ_FindByTemplate(const Template* tmpl);   // static list first
