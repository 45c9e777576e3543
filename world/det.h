// Collision detectors and mesh picking. Picking tells whether a screen point
// lies over an object's collision mesh as drawn: the block and tile
// processes ask it every frame to find what the mouse is over. Detectors
// are spheres on objects, made by the script and visited once a frame; the
// collision response they can carry moves a character against the solid grid.
#pragma once
#include <cstdint>

#include "render/vec.h"

struct Object;

constexpr int32_t DET_MAX = 200;

enum : int32_t { DET_KIND_FREE = 0, DET_KIND_SPHERE = 2, DET_KIND_PUSH = 8, DET_KIND_TARGET = 16 };
enum : int32_t { DET_OPTION_MOVE = 0x01, DET_OPTION_SCRIPT = 0x04, DET_OPTION_COLLIDE = 0x10 };
enum : uint32_t { DET_CONTACT_WALL = 0x1, DET_CONTACT_FLOOR = 0x80, DET_CONTACT_CEILING = 0x100, DET_CONTACTS = 0x181 };

struct Detector {
  Object* object;
  float   radius;
  uint8_t skip;      // exempts it from the pass
  int32_t kind;      // DET_KIND_*; free while 0
  int32_t options;   // DET_OPTION_*
};

struct DetectorStateRec {
  Detector* lastAdded = nullptr;   // what the radius setters change; kept when it is freed
  uint32_t  contactMask = 0;       // contact classes a push may not resolve
  uint32_t  testedMask = DET_CONTACTS;   // a collider must carry one of these flags
  uint32_t  contacts = 0;          // the classes met by the last move
  Vector    before{0, 0, 0};       // the moving object's position before the move
  Object*   mover = nullptr;       // the object being moved
  Object*   collider = nullptr;    // the object of the current test
  Object*   floor = nullptr;       // the floor object the move stood on
  Vector    up{0, 0, 1};           // the world up in the collider's space
};

extern Detector         Detectors[DET_MAX];
extern DetectorStateRec DetState;

/*---- picking ----*/

// True when the screen point (fractions of the back buffer) lies inside the
// projected image of one of the object's collision triangles, taken in
// order: a triangle whose corners run the other way round on screen never
// hits, a point on an edge does not hit, and a triangle with a corner beyond
// the depth range ends the pick with false. False without a collision mesh.
bool    DET_PickMesh(float sx, float sy, Object* obj);
// The pick among several objects: the one nearest the camera's eye that the
// screen point lies over (the earlier of equal ones), its distance in
// *distance when given; none when the point is over none of them.
Object* DET_PickNearest(float sx, float sy, Object* const* objects, int32_t count, float* distance);
// The world ray from the eye through the screen point: origin on the near
// plane, direction of unit length. False when the view gives no ray.
bool    DET_CursorRay(float sx, float sy, Vector* origin, Vector* direction);
// Where a ray meets the horizontal plane at height z; false for a ray that
// runs along the plane or turns away from it.
bool    DET_RayHitPlaneZ(const Vector& origin, const Vector& direction, float z, Vector* out);
// The object's world-to-local matrix, rebuilt when stale; with a scale
// component of 0 the previous inverse stays.
const Matrix& OBJ_GetInverseMatrix(Object* obj);

/*---- detectors ----*/

void DET_Reset();   // level start: all free, none last added, contacts 0
// The first free detector for the object; radius 0 is the mean of its
// scale times its mesh's bounding radius (0 without a mesh). Full: "OUT OF DETECS".
void DET_Add(Object* obj, float radius, int32_t kind, int32_t options);
void DET_SetRadius(float radius);
void DET_ScaleRadius(float factor);
void DET_Remove(Object* obj);         // frees the object's detectors and its link
void DET_SetContacts(int32_t a);      // mask := a & 0x181; tested := 0x181 - a
void DET_Update();                    // the pass: dying objects' detectors freed, moves made

/*---- the collision response ----*/

void    DET_BeginMove(Object* obj);
// In the collider's space: a floor, ceiling or wall contact by the normal's
// slope against the carried world up; classes in the contact mask stay.
void    DET_PushOut(Vector& centre, const Vector& normal, float depth);
void    DET_PushFromCylinder(Vector& centre, float radius, Object* other);
bool    DET_SphereVsPoint(Vector& centre, float radius, const Vector& point);
bool    DET_SphereVsEdge(Vector& centre, float radius, const Vector& a, const Vector& b);
bool    DET_SphereVsTriangle(Vector& centre, float radius, const Vector& a, const Vector& b, const Vector& c,
                             const Vector& normal);
void    DET_CollideObject(Vector& centre, float radius, Object* other);
int32_t DET_DominantAxis(const Vector& v);
// The horizontal unit direction from a centre to a point, and the distance.
float   DET_DirXY(const Vector& centre, const Vector& point, Vector* direction);
