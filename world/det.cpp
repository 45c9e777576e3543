// Mesh picking, the objects' inverse matrices and the collision detectors.
// A pick first tests the ray under the screen point against a sphere round
// the object's collision mesh: an object the ray passes by, standing wholly
// in front of the eye, cannot be under the point, so the full test projects
// only the meshes along the ray (a board of blocks asks once a block a frame).
#include "world/det.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "render/bfm.h"
#include "render/mesh.h"
#include "render/view.h"
#include "shell/cfg.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "world/area.h"
#include "world/chunk.h"
#include "world/obj.h"

// Answers which object lies under a screen point and pushes spheres out of collision meshes. A
// pick takes its ray from a one-entry cache, tries a bounding sphere and then the projected
// triangles. DET_Update walks the detector slots: it frees those of dying objects and moves sphere
// detectors through DET_CollideObject, which works in the collider's local space and ends in
// DET_PushOut. The functions share DetState, so the masks, the collider and the up must be set
// before a push, and DET_BeginMove must come before a move.
Detector         Detectors[DET_MAX];
DetectorStateRec DetState;

namespace {

Vector Sub(const Vector& a, const Vector& b) { return Vector{a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector AddScaled(const Vector& a, const Vector& d, float k) { return Vector{a.x + d.x * k, a.y + d.y * k, a.z + d.z * k}; }
float Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Vector& v) { return std::sqrt(Dot(v, v)); }
// The largest scale component by size bounds an unevenly scaled or mirrored mesh: (-3, 1, 2) gives
// 3.
float MaxAbs(const Vector& v) {
  float m = std::fabs(v.x);
  if (std::fabs(v.y) > m) m = std::fabs(v.y);
  if (std::fabs(v.z) > m) m = std::fabs(v.z);
  return m;
}

// The ray under a screen point for the view it was made with: the pass
// over the board's blocks asks for the same one again and again.
struct CursorRay {
  bool         made = false;
  float        px = 0, py = 0;
  Matrix       view{}, projection{}, world{};
  ViewViewport viewport{};
  bool         usable = false;   // there is a ray and a forward axis
  Vector       origin{0, 0, 0};  // on the near plane
  Vector       direction{0, 0, 0};
  Vector       forward{0, 0, 0}; // the view's forward axis
};
CursorRay detRay;

// The point is compared first because it is the cheapest test. The matrices and viewport are
// compared byte for byte, so a view changed within the frame also makes a new ray.
bool SameView(const CursorRay& r, float px, float py) {
  return r.made && r.px == px && r.py == py && std::memcmp(&r.view, &ViewViewMatrix, sizeof(Matrix)) == 0 &&
         std::memcmp(&r.projection, &ViewProjectionMatrix, sizeof(Matrix)) == 0 &&
         std::memcmp(&r.world, &ViewWorldMatrix, sizeof(Matrix)) == 0 &&
         std::memcmp(&r.viewport, &ViewPort, sizeof(ViewViewport)) == 0;
}

// Returns a reference to the one cached ray, so a later call with another point overwrites what an
// earlier caller still holds.
const CursorRay& RayAt(float px, float py) {
  if (SameView(detRay, px, py)) return detRay;
  CursorRay& r = detRay;
  r.made = true;
  r.px = px;
  r.py = py;
  r.view = ViewViewMatrix;
  r.projection = ViewProjectionMatrix;
  r.world = ViewWorldMatrix;
  r.viewport = ViewPort;
  Vector nearPoint, farPoint;
  // Depth 0 and depth 1 are the two ends of the depth range; the line between them is the ray.
  VIEW_Unproject(Vector{px, py, 0.0f}, nearPoint);
  VIEW_Unproject(Vector{px, py, 1.0f}, farPoint);
  r.origin = nearPoint;
  r.direction = Sub(farPoint, nearPoint);
  r.forward = Vector{ViewViewMatrix.m[0][2], ViewViewMatrix.m[1][2], ViewViewMatrix.m[2][2]};
  const float length = Length(r.direction), forward = Length(r.forward);
  // A degenerate matrix can give a zero or non-finite length. The ray is then marked unusable,
  // which also keeps the divisions below from running on zero.
  r.usable = std::isfinite(length) && length > 0.0f && std::isfinite(forward) && forward > 0.0f;
  if (r.usable) {
    VEC_Scale(r.direction, 1.0f / length);
    VEC_Scale(r.forward, 1.0f / forward);
  }
  return r;
}

// Room for the projected corners of one collision mesh.
Vector* detCorners = nullptr;
int32_t detCornerRoom = 0;

// The buffer only grows and its old contents are dropped, so corners are valid until the next
// pick. A failed allocation leaves the room at 0, and the next call tries again.
Vector* Corners(int32_t n) {
  if (n > detCornerRoom) {
    if (detCorners) MEM_Free(detCorners, "Pick corners");
    detCorners = (Vector*)MEM_Alloc((size_t)n * sizeof(Vector), "Pick corners");
    detCornerRoom = detCorners ? n : 0;
  }
  return detCorners;
}

// The margin a sphere is widened by, so that rounding never rejects an
// object the full test would take.
constexpr float kSphereMargin = 1.001f;
// Added after the factor, which widens nothing when the extent or the scale is 0: the radius is
// then still 0.001.
constexpr float kSphereSlack = 1e-3f;

}  // namespace

/*---- picking ----*/

bool DET_PickMesh(float sx, float sy, Object* obj) {
  if (!obj) return false;
  int32_t pointCount = 0;
  float extent = 0.0f;
  if (!MESH_CollisionExtent(obj->mesh, &pointCount, &extent)) return false;
  const BfmView mesh = MESH_View(obj->mesh);
  const int32_t triangleCount = mesh.CollisionTriangleCount();
  const CollisionTri* triangles = mesh.CollisionTriangles();
  const Vector* points = mesh.CollisionPoints();
  if (triangleCount <= 0 || !triangles || !points) return false;
  const Matrix& world = MAT_GetWorldMatrix(obj->transform);
  const float px = sx * (float)Config.width, py = sy * (float)Config.height;

  // The ray passing by the sphere round the mesh, wholly in front of the eye: no triangle is under the point.
  const CursorRay& ray = RayAt(px, py);
  // Without a usable ray the quick rejection is skipped and the full test decides.
  if (ray.usable) {
    // An extent of 2 with a largest scale of 3 gives 2 * 3 * 1.001 + 0.001 = 6.007.
    const float radius = extent * MaxAbs(obj->transform.scale) * kSphereMargin + kSphereSlack;
    const Vector centre{world.m[3][0], world.m[3][1], world.m[3][2]};
    const Vector toCentre = Sub(centre, ray.origin);
    const float along = Dot(toCentre, ray.direction);
    // Squared distance of the centre from the ray's line, by Pythagoras: toCentre (3, 0, 4) with
    // direction (0, 0, 1) gives 25 - 16 = 9. This needs the direction at unit length.
    const float aside = Dot(toCentre, toCentre) - along * along;
    // Both conditions are needed. A sphere reaching behind the ray's origin may have corners that
    // project to misleading places, so such an object goes to the full test even when the ray
    // misses it.
    if (std::isfinite(radius) && Dot(toCentre, ray.forward) > radius && aside > radius * radius) return false;
  }

  Vector* corners = Corners(pointCount);
  if (!corners) return false;
  // Every corner is transformed and projected once, then shared by the triangles that index it.
  for (int32_t i = 0; i < pointCount; i++) MAT_TransformPoint(world, corners[i], points[i]);
  VIEW_ProjectArray(corners, corners, pointCount);
  for (int32_t t = 0; t < triangleCount; t++) {
    const Vector& a = corners[triangles[t].points[0]];
    const Vector& b = corners[triangles[t].points[1]];
    const Vector& c = corners[triangles[t].points[2]];
    if (a.z > 1.0f || b.z > 1.0f || c.z > 1.0f) return false;
    // Each line is positive when the point is on the inner side of one edge. For a (0,0), b (4,0),
    // c (0,4) and the point (1,1) the three values are 4, 8 and 4, a hit; with b and c swapped all
    // turn negative.
    if ((b.y - a.y) * (a.x - px) - (b.x - a.x) * (a.y - py) > 0.0f &&
        (c.y - b.y) * (b.x - px) - (c.x - b.x) * (b.y - py) > 0.0f &&
        (a.y - c.y) * (c.x - px) - (a.x - c.x) * (c.y - py) > 0.0f)
      return true;
  }
  return false;
}

Object* DET_PickNearest(float sx, float sy, Object* const* objects, int32_t count, float* distance) {
  Object* best = nullptr;
  float bestDistance = 0.0f;
  for (int32_t i = 0; i < count; i++) {
    Object* obj = objects[i];
    if (!obj || !DET_PickMesh(sx, sy, obj)) continue;
    // Measured to the object's position, not to the spot under the cursor, so a large object may
    // lose to a smaller one whose origin is nearer the eye.
    const float d = Length(Sub(obj->transform.position, ViewCamera.eye));
    if (!best || d < bestDistance) {
      best = obj;
      bestDistance = d;
    }
  }
  // Stays 0 when nothing was hit, so the returned object has to be checked before the distance is
  // used.
  if (distance) *distance = bestDistance;
  return best;
}

bool DET_CursorRay(float sx, float sy, Vector* origin, Vector* direction) {
  const CursorRay& ray = RayAt(sx * (float)Config.width, sy * (float)Config.height);
  if (!ray.usable) return false;
  if (origin) *origin = ray.origin;
  if (direction) *direction = ray.direction;
  return true;
}

bool DET_RayHitPlaneZ(const Vector& origin, const Vector& direction, float z, Vector* out) {
  // A ray along the plane never meets it: no division by its zero height.
  if (!(std::fabs(direction.z) > 1e-12f)) return false;
  // From height 10 with a direction z of -0.5, the plane at 0 is met at t = 20.
  const float t = (z - origin.z) / direction.z;
  // Written as a negated comparison so that a NaN is refused too; a start on the plane itself, t =
  // 0, counts as a hit.
  if (!(t >= 0.0f) || !std::isfinite(t)) return false;
  if (out) *out = Vector{origin.x + direction.x * t, origin.y + direction.y * t, z};
  return true;
}

// With a scale component of 0 the inverse is returned without being marked valid, so it is rebuilt
// on the first call after the scale has become nonzero.
const Matrix& OBJ_GetInverseMatrix(Object* obj) {
  Transform& t = obj->transform;
  // A block shrunk to nothing has no inverse: the last one stays.
  if (!t.inverseValid && (t.scale.x == 0.0f || t.scale.y == 0.0f || t.scale.z == 0.0f)) return t.inverse;
  return MAT_GetInverseMatrix(t);
}

/*---- detectors ----*/

void DET_Reset() {
  // Zero bytes make every slot free, since DET_KIND_FREE is 0.
  std::memset(Detectors, 0, sizeof Detectors);
  DetState.lastAdded = nullptr;
  DET_SetContacts(0);
}

void DET_Add(Object* obj, float radius, int32_t kind, int32_t options) {
  if (!obj) return;
  Detector* d = nullptr;
  for (Detector& det : Detectors)
    if (det.kind == DET_KIND_FREE) {
      d = &det;
      break;
    }
  if (!d) {
    LOG_Fatal("OUT OF DETECS");
    return;
  }
  // Radius 0: the object's own size, not the current object's.
  if (radius == 0.0f && obj->mesh) {
    const Vector& s = obj->transform.scale;
    // A scale of (1, 2, 3) averages 2; with a mesh radius of 0.5 the detector gets radius 1.
    radius = (s.x + s.y + s.z) / 3.0f * MESH_Radius(obj->mesh);
  }
  obj->detector = d;
  d->radius = radius;
  d->object = obj;
  d->kind = kind;
  d->options = options;
  d->skip = 0;
  DetState.lastAdded = d;
}

void DET_SetRadius(float radius) {
  if (DetState.lastAdded) DetState.lastAdded->radius = radius;
}

void DET_ScaleRadius(float factor) {
  if (DetState.lastAdded) DetState.lastAdded->radius *= factor;
}

void DET_Remove(Object* obj) {
  if (!obj) return;
  // All slots are searched because an object can own several detectors, while its own link holds
  // only the last one added.
  for (Detector& d : Detectors)
    if (d.kind != DET_KIND_FREE && d.object == obj) d = Detector{};
  obj->detector = nullptr;
}

void DET_SetContacts(int32_t a) {
  DetState.contactMask = (uint32_t)a & DET_CONTACTS;
  // For a value within 0x181 the subtraction just clears its bits: 0x80 leaves 0x101, so walls and
  // ceilings are tested while floor pushes are masked.
  DetState.testedMask = DET_CONTACTS - (uint32_t)a;
}

/*---- the collision response ----*/

int32_t DET_DominantAxis(const Vector& v) {
  const float x = std::fabs(v.x), y = std::fabs(v.y), z = std::fabs(v.z);
  if (x >= y && x >= z) return 0;
  return y >= z ? 1 : 2;
}

// Height is ignored: from (0, 0, 5) to (3, 4, 9) the distance is 5 and the direction (0.6, 0.8,
// 0). A point straight above or below gives 0 and a zero direction.
float DET_DirXY(const Vector& centre, const Vector& point, Vector* direction) {
  Vector d{point.x - centre.x, point.y - centre.y, 0.0f};
  const float length = Length(d);
  if (direction) *direction = length > 0.0f ? Vector{d.x / length, d.y / length, 0.0f} : Vector{0.0f, 0.0f, 0.0f};
  return length;
}

void DET_BeginMove(Object* obj) {
  DetState.mover = obj;
  DetState.before = obj->transform.position;
  DetState.contacts = 0;
  DetState.floor = nullptr;
}

void DET_PushOut(Vector& centre, const Vector& normal, float depth) {
  const Vector& u = DetState.up;
  // Cosine of the slope, with both vectors of unit length. The limit 0.7 lies near 45 degrees: a
  // normal of (0.6, 0, 0.8) under an up of (0, 0, 1) is a floor, (0.8, 0, 0.6) a wall.
  const float c = Dot(normal, u);
  const uint32_t kind = c > 0.7f ? DET_CONTACT_FLOOR : c < -0.7f ? DET_CONTACT_CEILING : DET_CONTACT_WALL;
  // Leaves before anything is recorded, so a masked class neither moves the sphere nor shows up in
  // the contacts.
  if (kind & DetState.contactMask) return;
  if (kind == DET_CONTACT_FLOOR) {
    // Moves along the up instead of the normal, so standing on a slope does not push the sphere
    // sideways.
    centre = AddScaled(centre, u, depth);
    DetState.floor = DetState.collider;
  } else if (kind == DET_CONTACT_CEILING) {
    centre = AddScaled(centre, u, -depth);
  } else {
    // Along the two axes the up does not stand in.
    const int32_t axis = DET_DominantAxis(u);
    // Indexing relies on x, y and z lying next to each other in Vector in that order.
    float* c3 = &centre.x;
    const float* n3 = &normal.x;
    for (int32_t k = 0; k < 3; k++)
      if (k != axis) c3[k] += n3[k] * depth;
  }
  DetState.contacts |= kind;
  if (DetState.mover) TRANSFORM_Invalidate(DetState.mover->transform);
}

// True means the sphere overlaps the point, even if the contact mask kept the push from happening.
// At distance 0 there is no direction to push in, so that case is no hit.
bool DET_SphereVsPoint(Vector& centre, float radius, const Vector& point) {
  const Vector away = Sub(centre, point);
  const float d = Length(away);
  if (d >= radius || d == 0.0f) return false;
  DET_PushOut(centre, Vector{away.x / d, away.y / d, away.z / d}, radius - d);
  return true;
}

bool DET_SphereVsEdge(Vector& centre, float radius, const Vector& a, const Vector& b) {
  const Vector edge = Sub(b, a);
  const float length2 = Dot(edge, edge);
  if (length2 == 0.0f) return false;
  // Position of the centre's foot along the edge, 0 at a and 1 at b: an edge from (0,0,0) to
  // (4,0,0) and a centre at (1,0,0.5) give 0.25.
  const float t = Dot(Sub(centre, a), edge) / length2;
  if (t <= 0.0f || t >= 1.0f) return false;   // the corners take the ends
  return DET_SphereVsPoint(centre, radius, AddScaled(a, edge, t));
}

bool DET_SphereVsTriangle(Vector& centre, float radius, const Vector& a, const Vector& b, const Vector& c,
                          const Vector& normal) {
  // The plane pushed out by 0.01; only its front side holds the sphere off.
  const float d = Dot(Sub(centre, a), normal) - 0.01f;
  if (d < 0.0f || d >= radius) return false;
  const Vector onPlane = AddScaled(centre, normal, -d);
  auto inside = [&](const Vector& p, const Vector& q) {
    Vector side;
    VEC_Cross(Sub(q, p), side, Sub(onPlane, p));
    return Dot(side, normal) >= 0.0f;
  };
  if (inside(a, b) && inside(b, c) && inside(c, a)) {
    // With radius 0.5 and a centre 0.31 from the plane, d is 0.30 and the push depth 0.20.
    DET_PushOut(centre, normal, radius - d);
    return true;
  }
  bool hit = DET_SphereVsEdge(centre, radius, a, b);
  // The call stands before the "|| hit" so that it runs even after an earlier hit. Each test sees
  // the centre as the previous one left it.
  hit = DET_SphereVsEdge(centre, radius, b, c) || hit;
  hit = DET_SphereVsEdge(centre, radius, c, a) || hit;
  for (const Vector* p : {&a, &b, &c}) hit = DET_SphereVsPoint(centre, radius, *p) || hit;
  return hit;
}

void DET_PushFromCylinder(Vector& centre, float radius, Object* other) {
  if (!(other->templateFlags & DET_CONTACT_WALL) || !(other->templateFlags & DetState.testedMask)) return;
  if (std::fabs(centre.z - other->transform.position.z) > 1.0f) return;
  // The template's size is preferred, so a change of the object's current scale does not alter its
  // reach.
  const Vector size = other->tmpl ? other->tmpl->item.size : other->transform.scale;
  const float reach = radius + 0.8f * (size.x + size.y + size.z) / 3.0f * MESH_Radius(other->mesh);
  Vector away;
  const float d = DET_DirXY(other->transform.position, centre, &away);
  // A reach of 1.3 and a distance of 1.0 move the centre 0.3 outwards, horizontally only.
  if (d >= reach || d == 0.0f) return;
  centre.x += away.x * (reach - d);
  centre.y += away.y * (reach - d);
  DetState.contacts |= DET_CONTACT_WALL;
}

void DET_CollideObject(Vector& centre, float radius, Object* other) {
  if (!other || !(other->templateFlags & DetState.testedMask)) return;
  const BfmView mesh = MESH_View(other->mesh);
  if (!mesh.Valid() || !mesh.HasCollision()) {
    DET_PushFromCylinder(centre, radius, other);
    return;
  }
  const float scale = other->transform.scale.x;
  if (scale == 0.0f) return;
  // Has to be set before the triangle tests, since DET_PushOut records it as the floor.
  DetState.collider = other;
  const Matrix& inverse = OBJ_GetInverseMatrix(other);
  Vector local;
  MAT_TransformPoint(inverse, local, centre);
  const Vector& w = AREA_WorldUp;
  // Only the three axis rows are used, as a direction must not pick up the translation. The
  // inverse carries the scale, hence the normalising below.
  Vector up{w.x * inverse.m[0][0] + w.y * inverse.m[1][0] + w.z * inverse.m[2][0],
            w.x * inverse.m[0][1] + w.y * inverse.m[1][1] + w.z * inverse.m[2][1],
            w.x * inverse.m[0][2] + w.y * inverse.m[1][2] + w.z * inverse.m[2][2]};
  VEC_Normalise(up);
  DetState.up = up;
  // The x scale stands for all axes: radius 1 against a collider of scale 2 is 0.5 in its space.
  const float localRadius = radius / scale;
  const Vector* points = mesh.CollisionPoints();
  const CollisionTri* tris = mesh.CollisionTriangles();
  // The pushes accumulate in local, so the order of the triangles can affect the result.
  for (int32_t t = 0; points && tris && t < mesh.CollisionTriangleCount(); t++)
    DET_SphereVsTriangle(local, localRadius, points[tris[t].points[0]], points[tris[t].points[1]],
                         points[tris[t].points[2]], tris[t].normal);
  MAT_TransformPoint(MAT_GetWorldMatrix(other->transform), centre, local);
  DetState.up = AREA_WorldUp;
}

// A character moved against the solid grid: raised by its radius and a step,
// resolved in three passes, and lowered again.
static void DET_MoveCharacter(Detector& d) {
  constexpr float kStep = 1.0f;
  Object* obj = d.object;
  const float lift = d.radius + kStep;
  Vector centre = AddScaled(obj->transform.position, AREA_WorldUp, lift);
  // Queried once: all three passes go over the same candidates even after the centre has moved.
  AREA_SolidGrid.BeginQuery(centre.x, centre.y, centre.z, 1.5f);
  // The masks name what is not resolved: the first pass takes walls and ceilings, the second walls
  // alone, the third floors alone.
  for (int32_t mask : {0x80, 0x180, 0x101}) {
    DET_SetContacts(mask);
    for (int32_t i = 0; i < AREA_SolidGrid.result.size; i++) {
      Object* other = AREA_SolidGrid.result.data[i];
      if (other != obj) DET_CollideObject(centre, d.radius, other);
    }
  }
  obj->transform.position = AddScaled(centre, AREA_WorldUp, -lift);
  TRANSFORM_Invalidate(obj->transform);
}

void DET_Update() {
  for (Detector& d : Detectors) {
    if (d.kind == DET_KIND_FREE) continue;
    if (!d.object || d.object->state == OBJ_STATE_DYING) {
      // The link is cleared only if it names this slot; it may already point to another detector
      // of the same object.
      if (d.object && d.object->detector == &d) d.object->detector = nullptr;
      d = Detector{};
      continue;
    }
    if (d.skip) continue;
    DET_BeginMove(d.object);
    if (d.kind != DET_KIND_SPHERE) continue;
    if (d.options & DET_OPTION_COLLIDE) {
      Vector centre = d.object->transform.position;
      for (const Detector& other : Detectors)
        if (other.kind == DET_KIND_TARGET && !other.skip && other.object) DET_CollideObject(centre, d.radius, other.object);
      d.object->transform.position = centre;
    }
    if (d.options & DET_OPTION_MOVE) DET_MoveCharacter(d);
    // Restores the full tested mask, so the next sphere's collide step is not limited by the last
    // character pass.
    DET_SetContacts(0);
  }
  DetState.mover = DetState.collider = nullptr;
}
