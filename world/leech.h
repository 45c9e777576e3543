// Leeches: an object bound to another so that it follows it every frame:
// to one of the target's bones (B), to one triangle of its mesh (F), or as
// a copy of its whole transform and pose (S). Made from LEECH sections by
// ATTACHMENT objects and by the script; applied in two passes a frame by
// priority, 100 and above before the object processes, the rest after them.
#pragma once
#include <cstdint>

#include "render/mesh.h"
#include "render/vec.h"

struct Object;

constexpr int32_t LEECH_MAX = 512;
constexpr int32_t LEECH_HIGH_PRIORITY = 100;     // this and above: before the processes
constexpr int32_t LEECH_DEFAULT_PRIORITY = 50;
constexpr float   LEECH_BONE_REACH = 1000.0f;    // the nearest bone is looked for within it

enum : int32_t { LEECH_POSITION = 1, LEECH_DIRECTION = 2, LEECH_SCALE = 4, LEECH_ALL = 7 };

struct Leech {
  char     mode;          // 'B' bone, 'F' frame of a triangle, 'S' pose copy
  Leech*   next;          // in the priority list
  Object*  object;        // the one that follows
  Object*  target;        // the one followed
  int32_t  priority;
  int32_t  flags;         // LEECH_*; 0 marks a free slot
  Matrix   relative;      // the object's frame in the bone's or triangle's frame
  Vector   scaleRatio;
  MeshPick triangle;      // mode F
  int32_t  triangleMesh;  // the target's mesh row the triangle belongs to
  int32_t  bone;          // mode B: the target's bone (looked up again at every apply)
  float    boneLength;    // mode B: the bone's length factor when attached
  int32_t  boneOffset;    // mode S: the first target bone the object's bones copy
};

extern Leech  Leeches[LEECH_MAX];
extern Leech* LeechHead;   // the priority list, ascending

void    LEECH_Reset();   // every leech free (start-up)
void    LEECH_Clear();   // the same at every level end
// Binds obj to the first object (dynamic list, then static) of its own
// group whose NAME section is name (any case), with agreeing template keys
// in the dynamic list. The target, or none: no free slot, no bone, flags 0,
// or no target; without a target obj is killed (from its own process the
// process ends at once).
Object* LEECH_Create(Object* obj, const char* name, char mode, int32_t priority, int32_t flags, int32_t n);
// From LEECH arguments (target word, mode word, priority, flags word): mode
// F, '*' or empty is F, B(n) or S(n) give n, priority 0 is 50, flags from
// the letters P, D and S or, empty or '*', the default (-1 all three).
Object* LEECH_FromSpec(Object* obj, int32_t defaultFlags);
// obj's LEECH section through LEECH_FromSpec; none without one.
Object* LEECH_FromSection(Object* obj, int32_t defaultFlags);
void    LEECH_Update(bool high);
void    LEECH_Apply(Leech* leech);
// A destroyed object: every leech that names it is freed.
void    LEECH_RemoveForObject(const Object* obj);
void    LEECH_AttachmentProcess();
