// Walkers: a table of 50, stepped in order once a frame with the scaled
// frame seconds. A walk whose length or speed leaves nothing to do ends at
// once on its target rather than dividing by zero.
#include "world/walk.h"

#include <cmath>
#include <cstring>

#include "effects/pup.h"
#include "script/scr.h"
#include "shell/app.h"
#include "shell/maths.h"
#include "world/cam.h"
#include "world/obj.h"

// Keeps a fixed pool of walkers and turns each one in use into a new object position per update. A
// caller takes a slot for the current object, fills in mode, target and speed, and the first
// update derives direction, length or duration from those, so they must be set before it runs.
// Later updates work from the stored start and the elapsed time. Jumps, straight walks, falls and
// follows free their own slot, while a latch holds it until something else frees it.
Walker Walkers[WALK_MAX];

namespace {

Vector Sub(const Vector& a, const Vector& b) { return Vector{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector AddScaled(const Vector& a, const Vector& d, float k) { return Vector{a.x + d.x * k, a.y + d.y * k, a.z + d.z * k}; }
float Length(const Vector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

void Free(Walker* w) { w->inUse = 0; }

// Jumps and falls go at their speed along their direction; progress is the
// distance come over the path's length. True when the walk is over.
bool Travel(Walker* w, Vector& position, float dt) {
  w->elapsed += dt;
  // Measured from the start each time rather than added to the last position, so rounding does not
  // build up.
  position = AddScaled(w->start, w->direction, w->elapsed);
  w->progress = w->pathLength > 0.0f ? Length(Sub(position, w->start)) / w->pathLength : 1.0f;
  if (w->progress > 1.0f || w->pathLength <= 0.0f || w->speed <= 0.0f) {
    w->progress = 1.0f;
    return true;
  }
  return false;
}

// Straight walks and latches: progress is the time over the duration.
bool Timed(Walker* w, float dt) {
  w->elapsed += dt;
  w->progress = w->speed > 0.0f ? w->elapsed / w->speed : 1.0f;
  // Written as a negation so that a progress that is not a number also ends the walk.
  if (!(w->progress <= 1.0f) || w->speed <= 0.0f) {
    w->progress = 1.0f;
    return true;
  }
  return false;
}

}  // namespace

void WALK_Reset() { std::memset(Walkers, 0, sizeof Walkers); }

void WALK_Clear() { WALK_Reset(); }

void WALK_Init(Walker* walker) {
  if (!walker) return;
  std::memset(walker, 0, sizeof *walker);
  walker->inUse = 1;
  walker->object = OBJ_Current;
  walker->mode = WM_NONE;
  // A target left unset equals the start, giving a path of length zero.
  if (OBJ_Current) walker->start = walker->target = OBJ_Current->transform.position;
}

Walker* WALK_New() {
  for (Walker& w : Walkers)
    if (!w.inUse) {
      WALK_Init(&w);
      return &w;
    }
  return nullptr;
}

Walker* WALK_Find() {
  for (Walker& w : Walkers)
    if (w.inUse && w.object == OBJ_Current) return &w;
  return nullptr;
}

void WALK_RemoveForObject() {
  // Goes through the whole table, since nothing stops one object from holding several walkers.
  for (Walker& w : Walkers)
    if (w.inUse && w.object == OBJ_Current) Free(&w);
}

float WALK_Ease(const Walker* walker, float t) {
  // Both curves keep 0 and 1 fixed; at t 0.5 sine gives about 0.71 and cosine about 0.29.
  if (walker->easing == WALK_EASE_SINE) return std::sin(t * MATH_PI / 2.0f);
  if (walker->easing == WALK_EASE_COSINE) return 1.0f - std::cos(t * MATH_PI / 2.0f);
  return t;
}

void WALK_Update(Walker* w) {
  Object* obj = w->object;
  if (!w->inUse || !obj) return;
  // Stays set to this object after the update; the previous value is not restored.
  OBJ_Current = obj;
  Transform& t = obj->transform;
  const float dt = FrameTimer.scaledFrameSeconds;
  const bool first = !w->started;
  w->started = 1;
  switch (w->mode) {
    case WM_JUMP: {
      if (first) {
        w->direction = Sub(w->target, w->start);
        w->pathLength = Length(w->direction);
        VEC_SetLength(w->direction, w->speed);
        w->elapsed = 0.0f;
      }
      Vector p;
      const bool done = Travel(w, p, dt);
      if (done && (w->pathLength <= 0.0f || w->speed <= 0.0f)) p = w->target;   // nothing to travel
      // Adds nothing at either end and the full height at progress 0.5.
      p.z += std::sin(w->progress * MATH_PI) * w->height;
      t.position = p;
      if (done) Free(w);
      break;
    }
    case WM_STRAIGHT: {
      if (first) {
        w->pathLength = Length(Sub(w->target, w->start));
        // A path of 12 at speed 4 becomes 3 seconds; doing this twice would corrupt it, hence the
        // first-update guard.
        w->speed = w->speed > 0.0f ? w->pathLength / w->speed : 0.0f;   // now the duration
      }
      const bool done = Timed(w, dt);
      t.position = AddScaled(w->start, Sub(w->target, w->start), WALK_Ease(w, w->progress));
      if (done) Free(w);
      break;
    }
    case WM_FALL: {
      if (first) {
        w->direction = Sub(w->target, w->start);
        w->direction.z = 0.0f;
        w->pathLength = Length(w->direction);
        VEC_SetLength(w->direction, w->speed);
        w->height = w->start.z - w->target.z;
        // Height must be taken before this. From z 10 to 4, height is 6 and travel runs level at
        // 4, with the cosine adding 6 at first and about 4.24 halfway.
        w->start.z = w->target.z;
        w->elapsed = 0.0f;
      }
      Vector p;
      const bool done = Travel(w, p, dt);
      if (done && (w->pathLength <= 0.0f || w->speed <= 0.0f)) p = w->target;   // straight down
      p.z += std::cos(w->progress * MATH_PI / 2.0f) * w->height;
      // The float cosine of a quarter turn is not exactly zero, so the landing height is set
      // outright.
      if (done) p.z = w->target.z;
      t.position = p;
      if (done) Free(w);
      break;
    }
    case WM_LATCH: {
      // The aim: the target turned by the player's orientation, in front of the camera's eye.
      Vector aim = w->target;
      if (OBJ_Player) {
        Matrix m;
        Vector up = OBJ_Player->transform.up;
        MAT_FromAxes(m, OBJ_Player->transform.direction, up);
        const Vector v = w->target;
        aim = Vector{v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                     v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                     v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
      }
      // Recomputed every update, so the object keeps following the camera even after progress
      // reaches 1.
      aim = AddScaled(aim, CamView.eye, 1.0f);
      if (first) {
        w->direction = Sub(aim, w->start);
        w->pathLength = Length(w->direction);
        w->speed = w->speed > 0.0f ? w->pathLength / w->speed : 0.0f;
      }
      if (Timed(w, dt)) SCR_WakeRoutines(obj, SCR_STATE_WALK);   // done: woken every frame, kept in use
      t.position = AddScaled(w->start, Sub(aim, w->start), WALK_Ease(w, w->progress));
      const Vector facing{-CamView.direction.x, -CamView.direction.y, -CamView.direction.z};
      t.direction = AddScaled(t.direction, Sub(facing, t.direction), w->progress);
      break;
    }
    case WM_FOLLOW: {
      const float d = Length(Sub(t.position, w->target));
      if (d < w->pathLength) {
        Free(w);
        break;
      }
      t.position.x += w->speed * dt * t.direction.x;
      t.position.y += w->speed * dt * t.direction.y;
      // Makes the comparison below false on the first update, when no earlier distance exists.
      if (first) w->lastDistance = d;
      // A growing distance means the object has passed the point or is heading away, so it would
      // never come close enough.
      if (d > w->lastDistance) {
        Free(w);
        break;
      }
      w->lastDistance = d;
      const float whole = Length(Sub(w->target, w->start));
      w->progress = whole > 0.0f ? 1.0f - d / whole : 1.0f;
      break;
    }
    default:
      break;
  }
  TRANSFORM_Invalidate(t);
  // Cleared once started, so it is not restarted every frame; a walk that ends in its first update
  // never starts it.
  if (w->inUse && w->walkAnimation) {
    PUP_SetAnim(w->walkAnimation, false);
    w->walkAnimation = 0;
  }
}

void WALK_UpdateAll() {
  // A walker set up during this pass in a later slot is still stepped this frame; in an earlier
  // slot it waits.
  for (Walker& w : Walkers)
    if (w.inUse) WALK_Update(&w);
}
