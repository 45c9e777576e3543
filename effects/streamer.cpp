// Streamers and trail ribbons: the streamer table with its rope simulation
// and the one trail being drawn. Both queue world quads on a world-quad
// material, their sides turned to face the camera.
#include "effects/streamer.h"

#include <cstring>

#include "effects/fx.h"
#include "render/quad.h"
#include "render/view.h"
#include "shell/app.h"
#include "world/area.h"
#include "world/obj.h"

namespace {

// Keeps a fixed table of ropes and one trail, and turns both into camera-facing quads.
// STREAMER_Attach claims a record and makes it the target of the setters; STREAMER_UpdateAll then
// moves and queues each live record. A trail keeps just its two newest points, so TRAIL_Reset must
// come before its first point and each segment is queued one point late. Both build their quads in
// the shared QuadWorld corners, so a quad must be handed to the queue before the next is filled
// in.
constexpr Colour STREAMER_GREY = {128, 128, 128, 255};
constexpr float  STREAMER_TIP = 0.01f;   // of a segment: the nudge that tips an upright rope

// Rows of a three-row ribbon texture (mode 2).
constexpr float TRAIL_ROW1 = 0.33f;
constexpr float TRAIL_ROW2 = 0.66f;

// Zero but for the colour. STREAMER_ClearAll later zeroes the colour too, which does no harm
// because STREAMER_Attach sets the grey again.
Streamer MakeLoadedRecord() {
  Streamer s{};
  s.colour = STREAMER_GREY;
  return s;
}

int32_t HeldCount(int32_t count) {
  if (count < STREAMER_MIN_POINTS) return STREAMER_MIN_POINTS;
  if (count > STREAMER_MAX_POINTS) return STREAMER_MAX_POINTS;
  return count;
}

Vector Sub(const Vector& a, const Vector& b) { return Vector{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector AddV(const Vector& a, const Vector& b) { return Vector{a.x + b.x, a.y + b.y, a.z + b.z}; }

// Writes position and normal alone, so the texture coordinates and colour can be set once ahead of
// a ribbon's loop.
void SetCorner(PNCT_Vect& c, const Vector& p, const Vector& n) {
  c.x = p.x;
  c.y = p.y;
  c.z = p.z;
  c.nx = n.x;
  c.ny = n.y;
  c.nz = n.z;
}

}  // namespace

Streamer Streamers[STREAMER_MAX] = {
    MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(),
    MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(),
    MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(),
    MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(),
    MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(),
    MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(),
    MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(),
    MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(),
    MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(),
    MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(), MakeLoadedRecord(),
};
Streamer* StreamerCurrent = nullptr;

TrailState Trail = {0, 0.25f, TRAIL_MODE_WHOLE, 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, STREAMER_GREY};

/*---- streamers ----*/

void STREAMER_ClearAll() {
  std::memset(Streamers, 0, sizeof Streamers);
  StreamerCurrent = nullptr;
}

void STREAMER_Reset() { STREAMER_ClearAll(); }

void STREAMER_Attach(Object* owner, float width, float length, int32_t material, int32_t segments) {
  // Cleared before the checks, so that after a refused attach the setters do nothing instead of
  // changing the previous streamer.
  StreamerCurrent = nullptr;
  if (!owner) return;
  Streamer* s = nullptr;
  for (Streamer& r : Streamers)
    if (!r.active) {
      s = &r;
      break;
    }
  if (!s) return;
  StreamerCurrent = s;
  s->active = 1;
  s->owner = owner;
  s->width = width;
  s->length = length;
  s->material = material;
  s->colour = STREAMER_GREY;
  s->area = owner->area;
  // Length 5 with segments 0 gives 12.5, cut to 12 points; length 0.5 gives 1, raised to 2. A
  // negative count also ends up as 2.
  s->count = HeldCount(segments != 0 ? segments : (int32_t)(length / STREAMER_POINT_SPACING));
  // Divided by points, not links: length 5 with 12 points gives segments of about 0.417, and the
  // 11 links span about 4.58.
  s->segmentLength = length / (float)s->count;
  const Transform& t = owner->transform;
  for (int32_t i = 0; i < s->count; i++) {
    s->points[i] = t.position;
    s->points[i].z += (float)i * s->segmentLength * t.scale.x;
  }
}

void STREAMER_SetMaterial(int32_t material) {
  if (StreamerCurrent) StreamerCurrent->material = material;
}

void STREAMER_SetColour(Colour colour) {
  if (StreamerCurrent) StreamerCurrent->colour = colour;
}

void STREAMER_SetTaper(bool on) {
  if (StreamerCurrent) StreamerCurrent->taper = on ? 1 : 0;
}

// Here 0 does not mean automatic as it does in STREAMER_Attach: it becomes 2. The existing points
// take up the new spacing at the next STREAMER_Move.
void STREAMER_SetSegments(int32_t count) {
  if (!StreamerCurrent) return;
  // The count comes from a level's script: past 20 it would run off the points.
  StreamerCurrent->count = HeldCount(count);
  StreamerCurrent->segmentLength = StreamerCurrent->length / (float)StreamerCurrent->count;
}

void STREAMER_SideVector(const Vector& direction, Vector& out, float width) {
  Vector view = ViewCamera.direction;
  Vector d = direction;
  VEC_Orthonormalise(view, d);
  VEC_Cross(d, out, view);
  VEC_SetLength(out, width);
}

// Gravity, full at the root and half at the tail, then each point put back
// at one segment length from the point before it.
static void STREAMER_Move(Streamer& s, float dt) {
  // The root is pinned to the owner, and the loop runs from root to tail because each point is
  // placed from the finished position of the one before.
  s.points[0] = s.owner->transform.position;
  s.velocities[0] = Vector{0.0f, 0.0f, 0.0f};
  for (int32_t k = 1; k < s.count; k++) {
    const Vector old = s.points[k];
    // With 10 points, point 1 gains 0.95 of dt downward and point 9 gains 0.55.
    s.velocities[k].z -= (1.0f - ((float)k / (float)s.count) * 0.5f) * dt;
    VEC_Add(s.points[k], s.velocities[k]);
    Vector link = Sub(s.points[k], s.points[k - 1]);
    // A rope balanced straight above its point (as it is attached) would
    // stand there for ever: it tips over toward the owner's back.
    if (link.x == 0.0f && link.y == 0.0f && link.z > 0.0f) {
      Vector back{-s.owner->transform.direction.x, -s.owner->transform.direction.y, 0.0f};
      if (back.x == 0.0f && back.y == 0.0f) back.y = -1.0f;
      VEC_SetLength(back, STREAMER_TIP * s.segmentLength);
      VEC_Add(link, back);
    }
    VEC_SetLength(link, s.segmentLength);
    s.points[k] = AddV(s.points[k - 1], link);
    // Velocity is taken from the distance really moved, after the length correction, so a pull
    // from the owner travels down the rope. Keeping three quarters of it damps the swing.
    s.velocities[k] = Sub(s.points[k], old);
    VEC_Scale(s.velocities[k], 0.75f);
  }
}

static void STREAMER_Draw(const Streamer& s, MRM_QuadPNCT* queue) {
  const float w = s.owner->transform.scale.x * s.width;
  QUAD3D_SetUV(0.0f, 0.0f, 1.0f, 1.0f);
  QUAD3D_SetColourDword(s.colour);
  Vector s0, s1;
  // Reads points[1], which is in use because HeldCount never gives fewer than 2.
  Vector toRoot = Sub(s.points[0], s.points[1]);
  STREAMER_SideVector(VEC_Normalise(toRoot), s0, w);
  for (int32_t k = 0; k + 1 < s.count; k++) {
    const Vector& a = s.points[k];
    const Vector& b = s.points[k + 1];
    Vector back = Sub(a, b);
    // This is the half-width at the far end of the link. With 10 points the first link ends at
    // full width and the last, k = 8, at 0.2 of it, so the tail stays blunt.
    const float width = s.taper ? (1.0f - (float)k / (float)s.count) * w : w;
    STREAMER_SideVector(VEC_Normalise(back), s1, width);
    PNCT_Vect* c = QuadWorld.c;
    SetCorner(c[0], AddV(a, s0), s0);
    SetCorner(c[1], Sub(a, s0), s0);
    SetCorner(c[2], AddV(b, s1), s1);
    SetCorner(c[3], Sub(b, s1), s1);
    queue->AddQuadArray(c);
    // The next quad starts on the edge this one ended on, which leaves no gap at a bend.
    s0 = s1;
  }
}

void STREAMER_UpdateAll() {
  const float dt = FrameTimer.scaledFrameSeconds;
  for (Streamer& s : Streamers) {
    if (!s.active) continue;
    // The owner is tested for null before its state is read. The area is the one stored at attach,
    // so an owner that moves to another area does not change it.
    if (!s.owner || AREA_IsHidden(s.area) || s.owner->state == OBJ_STATE_DYING) {
      s.active = 0;
      // The record can now be claimed again, and a setter must not reach it through the old
      // pointer.
      if (StreamerCurrent == &s) StreamerCurrent = nullptr;
      continue;
    }
    // The rope moves even when its material gives no queue, so it is not frozen in an old pose if
    // it becomes drawable.
    STREAMER_Move(s, dt);
    if (MRM_QuadPNCT* queue = FX_GetQuadMaterial(s.material)) STREAMER_Draw(s, queue);
  }
}

// Must run before the object's memory is released, since STREAMER_UpdateAll reads the owner of
// each active record.
void STREAMER_ForgetObject(const Object* obj) {
  for (Streamer& s : Streamers) {
    if (!s.active || s.owner != obj) continue;
    s.active = 0;
    s.owner = nullptr;
    if (StreamerCurrent == &s) StreamerCurrent = nullptr;
  }
}

/*---- trails ----*/

void TRAIL_SetColour(float red, float green, float blue) { Trail.colour = COLOUR_FromRGB(red, green, blue); }

void TRAIL_SetMaterial(int32_t material, int32_t mode) {
  Trail.material = FX_GetQuadMaterial(material) ? material : 0;
  Trail.mode = mode;
}

// Width, mode, material and colour carry over, so a first point with a negative width takes the
// last width of the trail before.
void TRAIL_Reset() {
  Trail.count = 0;
  Trail.a = Trail.b = Vector{0.0f, 0.0f, 0.0f};
  Trail.sideA = Trail.sideB = Vector{0.0f, 0.0f, 0.0f};
}

// Texture rows of the segment queued at point n: a three-row ribbon in mode
// 2 (a first row, then the middle row run back and forth, a last row to
// close it), the whole texture otherwise.
static void TRAIL_Rows(int32_t n, bool end, float* top, float* bottom) {
  *top = 0.0f;
  *bottom = 1.0f;
  if (Trail.mode != TRAIL_MODE_ROWS) return;
  // Tested first, so a trail of two points closed by TRAIL_Extend, whose one segment comes at n =
  // 3, gets the closing row.
  if (end) {
    *top = TRAIL_ROW2;
  } else if (n == 3) {
    *bottom = TRAIL_ROW1;
  } else if (n % 2 == 1) {
    *top = TRAIL_ROW1;
    *bottom = TRAIL_ROW2;
  } else {
    *top = TRAIL_ROW2;
    *bottom = TRAIL_ROW1;
  }
}

// From the third point on, a and b are the two points before the new one, and the quad runs from a
// to b. The new point serves to find the direction at b. A width belongs to the point it came
// with, so it is used one call later, through lastWidth.
void TRAIL_AddPoint(const Vector& point, float width, bool end) {
  if (width < 0.0f) width = Trail.lastWidth;
  const int32_t n = ++Trail.count;
  if (n == 1) {
    Trail.a = point;
    Trail.lastWidth = width;
    return;
  }
  Vector view = ViewCamera.direction;
  Vector d = Sub(point, Trail.a);
  VEC_Orthonormalise(view, d);
  Vector s;
  VEC_Cross(d, s, view);
  VEC_SetLength(s, Trail.lastWidth);
  if (n == 2) {
    Trail.sideA = s;
  } else {
    // The side at b is the average of the side at a and the new one, which softens corners.
    // Averaging shortens it, so its length is set again.
    Trail.sideB = AddV(Trail.sideA, s);
    VEC_Scale(Trail.sideB, 0.5f);
    VEC_SetLength(Trail.sideB, Trail.lastWidth);
    if (MRM_QuadPNCT* queue = FX_GetQuadMaterial(Trail.material)) {
      float top, bottom;
      TRAIL_Rows(n, end, &top, &bottom);
      QUAD3D_SetUV(0.0f, top, 1.0f, bottom);
      QUAD3D_SetColourDword(Trail.colour);
      const Vector facing{-view.x, -view.y, -view.z};
      PNCT_Vect* c = QuadWorld.c;
      SetCorner(c[0], AddV(Trail.a, Trail.sideA), facing);
      SetCorner(c[1], Sub(Trail.a, Trail.sideA), facing);
      SetCorner(c[2], AddV(Trail.b, Trail.sideB), facing);
      SetCorner(c[3], Sub(Trail.b, Trail.sideB), facing);
      queue->AddQuadArray(c);
    }
    Trail.a = Trail.b;
    Trail.sideA = Trail.sideB;
  }
  Trail.b = point;
  Trail.lastWidth = width;
}

void TRAIL_Extend() {
  // Continues the last step in a straight line: from 0 and 2 the made-up point is 4. It is never
  // drawn to, but adding it queues the segment still waiting. With fewer than two points added,
  // nothing is queued.
  const Vector next = AddV(Trail.b, Sub(Trail.b, Trail.a));
  TRAIL_AddPoint(next, Trail.lastWidth, true);
}
