// Transform animations: an object pulses in scale or sways and circles about
// its own axes with a sine of the game clock, from a copy of its transform
// taken when the animation was made. Scripts make them; the world update
// runs them once a frame before the processes.
#pragma once
#include <cstdint>

#include "render/vec.h"

struct Object;

constexpr int32_t TRANSANIM_MAX = 256;

enum : int32_t {
  TRANSANIM_PULSE = 1,
  TRANSANIM_SWAY_X = 2, TRANSANIM_SWAY_Y = 3, TRANSANIM_SWAY_Z = 4,
  TRANSANIM_CIRCLE_YZ = 5, TRANSANIM_CIRCLE_XZ = 6, TRANSANIM_CIRCLE_XY = 7,
  TRANSANIM_INERT = 8,
};

struct TransAnim {
  Object*   object;
  Transform saved;        // position, direction, up and scale when made
  int32_t   type;         // TRANSANIM_*
  float     spare1;       // read by nothing
  float     phase;        // radians
  float     speed;        // radians a second of game clock
  float     amplitude1;
  float     amplitude2;
  float     spare2;       // read by nothing
};

extern TransAnim  TransAnims[TRANSANIM_MAX];   // dense: the first TransAnimCount are live
extern int32_t    TransAnimCount;
extern TransAnim* TransAnimLast;               // what the setters change; none before the first

void TRANSANIM_Clear();                          // level start: none live
void TRANSANIM_Create(Object* obj, int32_t type);
void TRANSANIM_SetSpeed(float v);
void TRANSANIM_SetPhase(float v);
void TRANSANIM_SetAmplitude1(float v);
void TRANSANIM_SetAmplitude2(float v);
void TRANSANIM_SetSpare1(float v);
void TRANSANIM_SetSpare2(float v);
void TRANSANIM_UpdateAll();
// Every animation of the object goes; the last live one fills each hole.
void TRANSANIM_RemoveForObject(const Object* obj);
