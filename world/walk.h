// Walkers: one object moved from where it stands to a target: in a straight
// line with an easing, in a jump arc, in a fall, toward a point held in
// front of the camera (latch), or along its own direction until it comes
// close to a point (follow). Set up by the script; stepped once a frame with
// the game's frame time, so the same walk ends in the same place whatever
// the frame rate.
#pragma once
#include <cstdint>

#include "render/vec.h"

struct Object;

constexpr int32_t WALK_MAX = 50;

enum : int32_t {
  WM_NONE = 0, WM_JUMP = 1, WM_STRAIGHT = 2, WM_FALL = 3, WM_LATCH = 4, WM_FOLLOW = 5,
};
enum : int32_t { WALK_EASE_LINEAR = 1, WALK_EASE_SINE = 2, WALK_EASE_COSINE = 3 };

struct Walker {
  uint8_t inUse;
  uint8_t started;          // the walk's first update has run
  int32_t mode;             // WM_*
  float   animationSpeed;   // read by nothing
  int32_t walkAnimation;    // started on the object at the next update, 0 none
  Object* object;
  float   progress;         // 0..1
  float   elapsed;          // seconds
  float   lastDistance;     // follow: the distance at the previous update
  Vector  direction;        // the walk's direction (a velocity for jumps and falls)
  float   speed;            // units a second; straight and latch turn it into the duration
  float   pathLength;       // start to target; follow: the distance at which it ends
  float   height;           // jump or fall height
  Vector  start;
  Vector  target;
  int32_t easing;           // WALK_EASE_*; others act as linear
};

extern Walker Walkers[WALK_MAX];

void    WALK_Reset();   // every walker free (start-up)
void    WALK_Clear();   // the same at every level end
Walker* WALK_New();     // the first free walker set up for the current object; none when all are used
void    WALK_Init(Walker* walker);   // in use for the current object, mode none, start and target its position
Walker* WALK_Find();    // the current object's walker in use, none
void    WALK_RemoveForObject();      // frees every walker of the current object
float   WALK_Ease(const Walker* walker, float t);
void    WALK_Update(Walker* walker);
void    WALK_UpdateAll();
