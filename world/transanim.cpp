// Transform animations: a dense table stepped in order once a frame.
#include "world/transanim.h"

#include <cmath>

#include "shell/app.h"
#include "shell/log.h"
#include "shell/maths.h"
#include "world/obj.h"

// Drives an object's scale or orientation from a sine of the game clock. TRANSANIM_Create copies
// the object's transform and leaves TransAnimLast on the new record, so the setters tune it
// straight afterwards. The update works out each pose from that copy, not from the previous frame,
// so no drift builds up. It also dereferences each live record's object, so
// TRANSANIM_RemoveForObject must run before an object is freed.
TransAnim  TransAnims[TRANSANIM_MAX];
int32_t    TransAnimCount = 0;
TransAnim* TransAnimLast = nullptr;

void TRANSANIM_Clear() { TransAnimCount = 0; }

void TRANSANIM_Create(Object* obj, int32_t type) {
  if (!obj) return;
  if (TransAnimCount >= TRANSANIM_MAX) {
    // The setters go on changing the one made before.
    LOG_Write("Ran out of TransAnims's");
    return;
  }
  TransAnim& a = TransAnims[TransAnimCount++];
  a.object = obj;
  a.saved = Transform{};
  a.saved.position = obj->transform.position;
  a.saved.direction = obj->transform.direction;
  a.saved.up = obj->transform.up;
  a.saved.scale = obj->transform.scale;
  a.type = type;
  // Fields a type does not set keep what the record held before.
  if (type >= TRANSANIM_PULSE && type <= TRANSANIM_SWAY_Z) {
    a.speed = 1.5f;
    a.amplitude1 = MATH_RandFloat(-0.3f, 0.6f);
    a.phase = MATH_RandFloat(0.0f, MATH_TWO_PI);
  } else if (type >= TRANSANIM_CIRCLE_YZ && type <= TRANSANIM_CIRCLE_XY) {
    a.speed = 1.5f;
    a.amplitude1 = MATH_RandFloat(0.1f, 0.1f);
    a.amplitude2 = MATH_RandFloat(0.1f, 0.1f);
    a.phase = MATH_RandFloat(0.0f, MATH_TWO_PI);
  } else if (type == TRANSANIM_INERT) {
    a.spare1 = 0.2f;
    a.speed = 0.25f;
  }
  TransAnimLast = &a;
}

void TRANSANIM_SetSpeed(float v) { if (TransAnimLast) TransAnimLast->speed = v; }
void TRANSANIM_SetPhase(float v) { if (TransAnimLast) TransAnimLast->phase = v; }
void TRANSANIM_SetAmplitude1(float v) { if (TransAnimLast) TransAnimLast->amplitude1 = v; }
void TRANSANIM_SetAmplitude2(float v) { if (TransAnimLast) TransAnimLast->amplitude2 = v; }
void TRANSANIM_SetSpare1(float v) { if (TransAnimLast) TransAnimLast->spare1 = v; }
void TRANSANIM_SetSpare2(float v) { if (TransAnimLast) TransAnimLast->spare2 = v; }

void TRANSANIM_UpdateAll() {
  for (int32_t i = 0; i < TransAnimCount; i++) {
    TransAnim& a = TransAnims[i];
    Transform& t = a.object->transform;
    // Speed 1.5 repeats about every 4.19 seconds (two pi over 1.5); the phase keeps objects with
    // equal speed out of step.
    const float g = a.speed * FrameTimer.gameClock + a.phase;
    const float s = std::sin(g);
    switch (a.type) {
      case TRANSANIM_PULSE: {
        // Amplitude 0.2 swings the scale between 0.8 and 1.2 times the saved one.
        const float k = 1.0f + s * a.amplitude1;
        t.scale = Vector{a.saved.scale.x * k, a.saved.scale.y * k, a.saved.scale.z * k};
        break;
      }
      case TRANSANIM_SWAY_X:
      case TRANSANIM_SWAY_Y:
      case TRANSANIM_SWAY_Z:
        // Rotation starts from the saved axes, since turning the live ones would add the angle
        // again each frame. Of two sways or circles on one object the later in the table therefore
        // wins, while a pulse combines with either.
        t.direction = a.saved.direction;
        t.up = a.saved.up;
        if (a.type == TRANSANIM_SWAY_X) MAT_RotateAxesX(t.direction, t.up, s * a.amplitude1);
        else if (a.type == TRANSANIM_SWAY_Y) MAT_RotateAxesY(t.direction, t.up, s * a.amplitude1);
        else MAT_RotateAxesZ(t.direction, t.up, s * a.amplitude1);
        break;
      case TRANSANIM_CIRCLE_YZ:
      case TRANSANIM_CIRCLE_XZ:
      case TRANSANIM_CIRCLE_XY: {
        t.direction = a.saved.direction;
        t.up = a.saved.up;
        // Sine and cosine are a quarter turn apart, so one tilt peaks as the other passes zero: at
        // g = 0 the first is 0 and the second is amplitude2.
        const float first = s * a.amplitude1, second = std::cos(g) * a.amplitude2;
        if (a.type == TRANSANIM_CIRCLE_YZ) MAT_RotateAxesY(t.direction, t.up, first);
        else MAT_RotateAxesX(t.direction, t.up, first);
        if (a.type == TRANSANIM_CIRCLE_XY) MAT_RotateAxesY(t.direction, t.up, second);
        else MAT_RotateAxesZ(t.direction, t.up, second);
        break;
      }
      default:
        break;
    }
    TRANSFORM_Invalidate(t);
  }
}

void TRANSANIM_RemoveForObject(const Object* obj) {
  // The index stays put after a removal, because the record moved into the slot must be tested
  // too.
  for (int32_t i = 0; i < TransAnimCount;) {
    if (TransAnims[i].object != obj) {
      i++;
      continue;
    }
    // The setters must not go on to change a removed or moved record.
    TransAnim* last = &TransAnims[TransAnimCount - 1];
    // With 3 live and index 0 removed, record 2 moves to slot 0 and a TransAnimLast on it follows.
    if (TransAnimLast == &TransAnims[i]) TransAnimLast = nullptr;
    else if (TransAnimLast == last) TransAnimLast = &TransAnims[i];
    TransAnims[i] = *last;
    TransAnimCount--;
  }
}
