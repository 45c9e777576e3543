// Puppets: the animation table of PAN blocks registered from the archive,
// the puppet hung on an object whose mesh has bones, the calls that start,
// switch, blend and disturb its animation, and the once-a-frame playback.
// Calls without an object work on the current object.
#pragma once
#include <cstdint>

#include "effects/bone.h"
#include "effects/pan.h"
#include "render/vec.h"

struct Object;

constexpr int32_t PUP_ANIM_ROWS = 500;          // rows 1..499; 0 = none
constexpr int32_t PUP_NAME_SIZE = 32;           // at most 31 characters
constexpr float   PUP_SET_ANIM_BLEND = 0.2f;    // seconds of the blend a new animation starts with
constexpr float   PUP_WEIGHT_RISE = 0.3f;       // seconds for a blend weight to rise by 1
constexpr float   PUP_MAX_TIME_STEP = 0.5f;     // a longer step is dropped, not skipped through
constexpr float   PUP_JITTER_LENGTH = 0.2f;     // PUP_Jitter(0)

struct PanSlot {
  char     name[PUP_NAME_SIZE];   // empty = free; rows are filled from 1 without gaps
  uint8_t* block;                 // validated, used in place; none = not loaded
  int32_t  size;
};

struct Puppet {
  int32_t    animation;        // table index, 0 = nothing plays
  BoneState* bones;            // one a mesh bone and one more
  int32_t    boneCount;        // of the mesh the puppet was made for
  float      time;             // 0 .. the animation's length
  float      speed;            // multiplies the time step; 1 after every PUP_SetAnim
  uint8_t    currentKey;       // the key the time lies after
  uint8_t    eventKey;         // the key whose events ran last
  float      slowTotal;        // seconds over which the step fades to 0; 0 = off
  float      slowElapsed;
  uint8_t    hold;             // PUP BO; cleared when an animation starts or ends
  uint8_t    finished;         // the animation reached its end this step (or an event switched it)
  float      blendRemaining;
  float      blendTotal;
  Vector     blendSourceRoot;
  uint8_t    endPending;       // a refused animation: the next step still reports an end
  uint8_t    mismatchLogged;
};

extern PanSlot PanSlots[PUP_ANIM_ROWS];

/*---- the animation table ----*/

// Empties the table (blocks still held are freed) and registers the
// archive's "PAN" and "PUP" targets.
void    PUP_Reset();
// Enters a block under a name: the index, 0 for no block, a full table or a
// block refused by validation (logged). The first registration of a name
// wins; the table owns a block only when PanSlots[index].block is that block.
int32_t PUP_RegisterAnim(const char* name, uint8_t* block, int32_t size);
// The row with exactly that name, else 0 (a name asked for but missing is
// logged once).
int32_t PUP_FindAnim(const char* name);
PanView PUP_AnimView(int32_t index);   // an invalid view for 0 or a free row
int32_t PUP_Stub();                    // the PUP items' loader: does nothing
// The archive's target for "PAN" items (kept): a block the table does not
// take is freed.
void    PUP_LoadArchiveItem(const char* cid, uint8_t* data, int32_t size);

/*---- puppets ----*/

void    PUP_SetPuppet();               // a puppet for the current object's boned mesh
void    PUP_Free(Object* obj);         // puppet and bone states; render type 2 becomes 1
// Switches the current object's animation; true when it switched. The
// animation already playing changes nothing. A missing animation, or one
// made for another bone count, is refused, and the puppet reports an end
// on its next step so that a caller waiting for the end goes on.
bool    PUP_SetAnim(int32_t index, bool keepTime);
void    PUP_SetFrame(int32_t key);     // clamped to the keys; nothing without an animation
void    PUP_BlendFromPose(float seconds);
void    PUP_BlendToAnim(int32_t index, float seconds, float weight);
void    PUP_ResetPose();               // the first key's pose at once
void    PUP_LimitBlend(float value);
void    PUP_Jitter(float length);      // 0 means PUP_JITTER_LENGTH

/*---- playback ----*/

void    PUP_UpdateAll();               // every running puppet object of the dynamic list
void    PUP_Update();                  // one step of the current object's puppet
void    PUP_RunFrameEvents();          // the current key's events when the key changed

// The script interpreter runs a key's event text for the object; until it
// registers its runner here, event texts are passed over.
using PupEventRunner = void (*)(const char* text, Object* obj);
void    PUP_SetEventRunner(PupEventRunner runner);
