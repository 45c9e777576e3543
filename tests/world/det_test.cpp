// Mesh picking and detectors: picks against meshes written by our own mesh
// writer through a real view (hit, miss, nearest of two, back faces, the
// winding rule, edges, corners behind the eye), the quick path checked
// against the plain triangle-by-triangle test, the cursor ray, inverse
// matrices, the detector table and the collision response.
#include "world/det.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/view.h"
#include "shell/cfg.h"
#include "shell/maths.h"
#include "support/world.h"

namespace {

class DetTest : public worldtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    Config.width = 800;
    Config.height = 600;
    VIEW_SetViewport(0, 0, 800, 600, 0.0f, 1.0f);
    LookFrom(Vector{0, -10, 0}, Vector{0, 1, 0});
    DET_Reset();
  }

  static void LookFrom(const Vector& eye, const Vector& direction) {
    ViewCamera.eye = eye;
    ViewCamera.direction = direction;
    VEC_Normalise(ViewCamera.direction);
    ViewCamera.up = Vector{0, 0, 1};
    VEC_Orthonormalise(ViewCamera.direction, ViewCamera.up);
    VIEW_Apply();
  }

  // A mesh of explicit collision points and triangles (drawn as one triangle).
  static int32_t LoadTriangles(const char* name, const std::string& points) {
    return worldtest::LoadMesh(name, "group 0\nvertex 0 0 0 0 0 1 0 0\nvertex 1 0 0 0 0 1 0 0\nvertex 0 1 0 0 0 1 0 0\ntri 0 1 2\n" + points);
  }

  static Object* Place(int32_t mesh, const Vector& position) {
    Object* obj = OBJ_New(nullptr, &OBJ_StaticList);
    obj->mesh = mesh;
    obj->transform.position = position;
    return obj;
  }

  // The screen fractions of a world point.
  static void ScreenOf(const Vector& world, float* sx, float* sy) {
    Vector s;
    VIEW_WorldToScreen(s, world);
    *sx = s.x;
    *sy = s.y;
  }
};

// The pick as the plain rule says, triangle by triangle and corner by corner.
bool PlainPick(float sx, float sy, Object* obj) {
  const BfmView mesh = MESH_View(obj->mesh);
  if (!mesh.Valid() || !mesh.HasCollision()) return false;
  const Matrix& world = MAT_GetWorldMatrix(obj->transform);
  const float px = sx * 800.0f, py = sy * 600.0f;
  for (int32_t t = 0; t < mesh.CollisionTriangleCount(); t++) {
    Vector v[3];
    for (int k = 0; k < 3; k++) {
      Vector w;
      MAT_TransformPoint(world, w, mesh.CollisionPoints()[mesh.CollisionTriangles()[t].points[k]]);
      VIEW_Project(w, v[k]);
      if (v[k].z > 1.0f) return false;
    }
    const Vector &a = v[0], &b = v[1], &c = v[2];
    if ((b.y - a.y) * (a.x - px) - (b.x - a.x) * (a.y - py) > 0 && (c.y - b.y) * (b.x - px) - (c.x - b.x) * (b.y - py) > 0 &&
        (a.y - c.y) * (c.x - px) - (a.x - c.x) * (c.y - py) > 0)
      return true;
  }
  return false;
}

TEST_F(DetTest, ABoxFromOurWriterIsPickedOverItsFacesOnly) {
  const int32_t box = worldtest::LoadBoxMesh("BFM_BOX", 2.0f);
  Object* obj = Place(box, Vector{0, 0, 0});
  EXPECT_TRUE(DET_PickMesh(0.5f, 0.5f, obj));   // the middle of the screen: its near face
  float sx, sy;
  ScreenOf(Vector{0.9f, -1.0f, 0.9f}, &sx, &sy);   // just inside a corner of the near face
  EXPECT_TRUE(DET_PickMesh(sx, sy, obj));
  ScreenOf(Vector{1.2f, -1.0f, 0.0f}, &sx, &sy);   // beside it
  EXPECT_FALSE(DET_PickMesh(sx, sy, obj));
  EXPECT_FALSE(DET_PickMesh(0.1f, 0.1f, obj));
  // No collision mesh, no mesh: never picked.
  worldtest::LoadBoxMesh("BFM_SOLID", 2.0f);
  Object* bare = Place(0, Vector{0, 0, 0});
  EXPECT_FALSE(DET_PickMesh(0.5f, 0.5f, bare));
  EXPECT_FALSE(DET_PickMesh(0.5f, 0.5f, nullptr));
}

TEST_F(DetTest, APickFollowsAMeshRowLoadedAgainWithAnotherSize) {
  // The first pick measures the row's collision extent; a row unloaded and
  // filled again with a larger box must be measured again, or the quick
  // reject would keep the small box's sphere.
  const int32_t row = worldtest::LoadBoxMesh("BFM_GROWS", 1.0f);
  Object* obj = Place(row, Vector{0, 0, 0});
  float sx, sy;
  ScreenOf(Vector{1.5f, -2.0f, 1.5f}, &sx, &sy);   // beyond the small box, inside the large one
  EXPECT_TRUE(DET_PickMesh(0.5f, 0.5f, obj));
  EXPECT_FALSE(DET_PickMesh(sx, sy, obj));
  int32_t points = 0;
  float small = 0.0f, large = 0.0f;
  ASSERT_TRUE(MESH_CollisionExtent(row, &points, &small));
  EXPECT_GT(points, 0);
  MESH_Unload(row);
  EXPECT_FALSE(DET_PickMesh(0.5f, 0.5f, obj));   // a free row has nothing to pick
  ASSERT_EQ(worldtest::LoadBoxMesh("BFM_GROWN", 4.0f), row);
  ASSERT_TRUE(MESH_CollisionExtent(row, &points, &large));
  EXPECT_NEAR(large, 4.0f * small, 1e-4f);
  EXPECT_TRUE(DET_PickMesh(sx, sy, obj));
  EXPECT_EQ(DET_PickMesh(sx, sy, obj), PlainPick(sx, sy, obj));
  // A private copy has its source's extent; a row without collision has none.
  const int32_t copy = MESH_Copy(row, nullptr);
  ASSERT_NE(copy, 0);
  float copied = 0.0f;
  EXPECT_TRUE(MESH_CollisionExtent(copy, &points, &copied));
  EXPECT_EQ(copied, large);
  const int32_t plain = worldtest::LoadMesh("BFM_NOCOLLISION", "group 0\nbox 1 1 1\n");
  EXPECT_FALSE(MESH_CollisionExtent(plain, &points, &copied));
  EXPECT_EQ(points, 0);
  EXPECT_FALSE(MESH_CollisionExtent(0, &points, &copied));
}

TEST_F(DetTest, TheWindingRuleEdgesAndCornersBehindTheEye) {
  // One triangle facing the eye, and the same one wound the other way.
  // (B - A) x (C - A) toward the eye: the writer's front faces.
  const int32_t front = LoadTriangles("BFM_FRONT", "cpoint -1 0 -1\ncpoint 1 0 -1\ncpoint 0 0 1\nctri 0 1 2\n");
  const int32_t back = LoadTriangles("BFM_BACK", "cpoint -1 0 -1\ncpoint 1 0 -1\ncpoint 0 0 1\nctri 0 2 1\n");
  Object* a = Place(front, Vector{0, 0, 0});
  Object* b = Place(back, Vector{0, 0, 0});
  struct Case {
    const char* what;
    Vector at;     // a world point on the triangle's plane
    bool front;
  };
  const Case cases[] = {
      {"inside", {0, 0, -0.2f}, true},
      {"near a corner", {0.85f, 0, -0.95f}, true},
      {"outside", {0.9f, 0, 0.5f}, false},
      {"beyond the base", {0, 0, -1.2f}, false},
  };
  for (const Case& c : cases) {
    float sx, sy;
    ScreenOf(c.at, &sx, &sy);
    EXPECT_EQ(DET_PickMesh(sx, sy, a), c.front) << c.what;
    EXPECT_FALSE(DET_PickMesh(sx, sy, b)) << c.what << ": a triangle seen from behind never hits";
  }
  // A point exactly on an edge does not hit: the middle of the screen lies
  // on the upright edge two triangles share.
  const int32_t halves = LoadTriangles("BFM_HALVES",
                                       "cpoint -1 0 -1\ncpoint 0 0 -1\ncpoint 0 0 1\ncpoint 1 0 -1\nctri 0 1 2\nctri 1 3 2\n");
  Object* pair = Place(halves, Vector{0, 0, 0});
  float sx, sy;
  ScreenOf(Vector{0, 0, 0}, &sx, &sy);
  ASSERT_EQ(sx, 0.5f);
  EXPECT_FALSE(DET_PickMesh(0.5f, sy, pair)) << "on the shared edge";
  EXPECT_FALSE(PlainPick(0.5f, sy, pair));
  EXPECT_TRUE(DET_PickMesh(0.49f, sy, pair));
  EXPECT_TRUE(DET_PickMesh(0.51f, sy, pair));

  // A triangle with a corner behind the eye, listed first, ends the pick,
  // though the next one lies under the point.
  const int32_t behind = LoadTriangles("BFM_BEHIND",
                                       "cpoint -1 -20 -1\ncpoint 1 -20 -1\ncpoint 0 -20 1\n"
                                       "cpoint -1 0 -1\ncpoint 1 0 -1\ncpoint 0 0 1\nctri 0 1 2\nctri 3 4 5\n");
  Object* far = Place(behind, Vector{0, 0, 0});
  EXPECT_FALSE(DET_PickMesh(0.5f, 0.5f, far));
  const int32_t ahead = LoadTriangles("BFM_AHEAD",
                                      "cpoint -1 0 -1\ncpoint 1 0 -1\ncpoint 0 0 1\n"
                                      "cpoint -1 -20 -1\ncpoint 1 -20 -1\ncpoint 0 -20 1\nctri 0 1 2\nctri 3 4 5\n");
  EXPECT_TRUE(DET_PickMesh(0.5f, 0.5f, Place(ahead, Vector{0, 0, 0}))) << "a hit before it stands";
}

TEST_F(DetTest, TheNearestOfTwoIsPickedAndTiesKeepTheEarlier) {
  const int32_t box = worldtest::LoadBoxMesh("BFM_BOX", 1.0f);
  Object* nearer = Place(box, Vector{0, 0, 0});
  Object* farther = Place(box, Vector{0, 5, 0});
  Object* aside = Place(box, Vector{6, 0, 0});
  Object* list[] = {farther, aside, nearer};
  float distance = 0;
  EXPECT_EQ(DET_PickNearest(0.5f, 0.5f, list, 3, &distance), nearer);
  EXPECT_FLOAT_EQ(distance, 10.0f);
  Object* twin = Place(box, Vector{0, 0, 0});
  Object* tie[] = {twin, nearer};
  EXPECT_EQ(DET_PickNearest(0.5f, 0.5f, tie, 2, nullptr), twin);
  EXPECT_EQ(DET_PickNearest(0.02f, 0.02f, list, 3, &distance), nullptr);
  EXPECT_EQ(DET_PickNearest(0.5f, 0.5f, nullptr, 0, nullptr), nullptr);
}

TEST_F(DetTest, TheQuickPathAgreesWithThePlainTest) {
  // Bevelled blocks turned, scaled and placed anywhere around the eye,
  // some behind it and across the near plane.
  const int32_t row = worldtest::LoadMesh("BFM_BLOCK", "group 0\nbevelcube 1 0.08\ncollision\n");
  ASSERT_NE(row, 0);
  MATH_TestSetRandState(7);
  LookFrom(Vector{3, -12, 9}, Vector{-0.2f, 1, -0.6f});
  std::vector<Object*> objects;
  for (int i = 0; i < 120; i++) {
    Object* o = Place(row, Vector{MATH_RandFloat(-8, 16), MATH_RandFloat(-16, 26), MATH_RandFloat(-4, 14)});
    o->transform.scale = Vector{MATH_RandFloat(0.3f, 2), MATH_RandFloat(0.3f, 2), MATH_RandFloat(0.3f, 2)};
    MAT_RotateAxesZ(o->transform.direction, o->transform.up, MATH_RandFloat(0, 6.28f));
    MAT_RotateAxesX(o->transform.direction, o->transform.up, MATH_RandFloat(0, 6.28f));
    objects.push_back(o);
  }
  int hits = 0;
  for (int q = 0; q < 250; q++) {
    const float sx = MATH_RandFloat(0, 1), sy = MATH_RandFloat(0, 1);
    for (Object* o : objects) {
      const bool quick = DET_PickMesh(sx, sy, o);
      EXPECT_EQ(quick, PlainPick(sx, sy, o)) << "query " << q;
      hits += quick;
    }
  }
  EXPECT_GT(hits, 100);
}

TEST_F(DetTest, TheCursorRayAndAPlaneItMeets) {
  Vector origin, direction;
  ASSERT_TRUE(DET_CursorRay(0.5f, 0.5f, &origin, &direction));
  EXPECT_NEAR(origin.y, -9.9f, 1e-4);   // on the near plane
  EXPECT_NEAR(direction.y, 1.0f, 1e-6);
  ASSERT_TRUE(DET_CursorRay(0.75f, 0.25f, &origin, &direction));
  EXPECT_NEAR(VEC_Length(direction), 1.0f, 1e-6);
  Vector hit;
  ASSERT_TRUE(DET_RayHitPlaneZ(origin, direction, 2.0f, &hit));
  EXPECT_FLOAT_EQ(hit.z, 2.0f);
  float sx, sy;
  ScreenOf(hit, &sx, &sy);
  EXPECT_NEAR(sx, 0.75f, 1e-4);
  EXPECT_NEAR(sy, 0.25f, 1e-4);
  // A ray along the plane, or going away from it, meets nothing.
  EXPECT_FALSE(DET_RayHitPlaneZ(Vector{0, 0, 0}, Vector{0, 1, 0}, 2.0f, &hit));
  EXPECT_FALSE(DET_RayHitPlaneZ(Vector{0, 0, 0}, Vector{0, 1, -1}, 2.0f, &hit));
  // A view that gives no ray: nothing is picked, nothing breaks.
  ViewProjectionMatrix = Matrix{};
  EXPECT_FALSE(DET_CursorRay(0.5f, 0.5f, &origin, &direction));
  const int32_t box = worldtest::LoadBoxMesh("BFM_BOX", 2.0f);
  EXPECT_FALSE(DET_PickMesh(0.5f, 0.5f, Place(box, Vector{0, 0, 0})));
}

TEST_F(DetTest, AnInverseMatrixSurvivesAScaleOfZero) {
  Object* obj = OBJ_New(nullptr, nullptr);
  obj->transform.position = Vector{1, 2, 3};
  obj->transform.scale = Vector{2, 2, 2};
  const Matrix before = OBJ_GetInverseMatrix(obj);
  Vector local;
  MAT_TransformPoint(before, local, Vector{3, 2, 3});
  EXPECT_FLOAT_EQ(local.x, 1.0f);
  obj->transform.scale.z = 0.0f;
  TRANSFORM_Invalidate(obj->transform);
  const Matrix& after = OBJ_GetInverseMatrix(obj);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_TRUE(std::isfinite(after.m[i][j]));
  EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
}

/*---- detectors ----*/

TEST_F(DetTest, DetectorsAreAddedSizedAndFreed) {
  const int32_t box = worldtest::LoadBoxMesh("BFM_BOX", 2.0f);   // radius sqrt 3
  Object* obj = OBJ_New(nullptr, nullptr);
  obj->mesh = box;
  obj->transform.scale = Vector{1, 2, 3};
  DET_Add(obj, 0.0f, DET_KIND_SPHERE, DET_OPTION_SCRIPT);
  ASSERT_EQ(obj->detector, &Detectors[0]);
  EXPECT_FLOAT_EQ(Detectors[0].radius, 2.0f * std::sqrt(3.0f));   // the mean scale times the mesh's radius
  DET_SetRadius(4.0f);
  DET_ScaleRadius(0.5f);
  EXPECT_FLOAT_EQ(Detectors[0].radius, 2.0f);
  Object* bare = OBJ_New(nullptr, nullptr);
  DET_Add(bare, 0.0f, DET_KIND_PUSH, DET_OPTION_SCRIPT);
  EXPECT_EQ(Detectors[1].radius, 0.0f);   // no mesh: nothing to measure

  // The radius setters change the last added, also once it is freed; after a reset none.
  DET_Remove(bare);
  EXPECT_EQ(bare->detector, nullptr);
  EXPECT_EQ(Detectors[1].kind, DET_KIND_FREE);
  DET_SetRadius(9.0f);
  EXPECT_EQ(Detectors[1].radius, 9.0f);
  DET_Reset();
  DET_SetRadius(5.0f);
  for (const Detector& d : Detectors) EXPECT_EQ(d.radius, 0.0f);

  for (int i = 0; i < DET_MAX; i++) DET_Add(obj, 1.0f, DET_KIND_SPHERE, 0);
  EXPECT_EQ(Log().find("OUT OF DETECS"), std::string::npos);
  DET_Add(obj, 1.0f, DET_KIND_SPHERE, 0);
  EXPECT_NE(Log().find("OUT OF DETECS"), std::string::npos);

  // The pass frees the detectors of a dying object.
  DET_Reset();
  DET_Add(obj, 1.0f, DET_KIND_SPHERE, DET_OPTION_SCRIPT);
  DET_Add(bare, 1.0f, DET_KIND_SPHERE, DET_OPTION_SCRIPT);
  obj->transform.position = Vector{5, 6, 7};
  DET_Update();
  EXPECT_EQ(DetState.before.x, 0.0f);   // the last one's position before its move
  EXPECT_EQ(Detectors[0].kind, DET_KIND_SPHERE);
  OBJ_Kill(obj);
  DET_Update();
  EXPECT_EQ(Detectors[0].kind, DET_KIND_FREE);
  EXPECT_EQ(obj->detector, nullptr);
  EXPECT_EQ(Detectors[1].kind, DET_KIND_SPHERE);
}

TEST_F(DetTest, ContactsAreTakenByTheSlopeOfTheirNormal) {
  DET_SetContacts(0);
  EXPECT_EQ(DetState.contactMask, 0u);
  EXPECT_EQ(DetState.testedMask, DET_CONTACTS);
  DET_SetContacts(0x80);
  EXPECT_EQ(DetState.testedMask, 0x101u);
  DET_SetContacts(0);
  Object* mover = OBJ_New(nullptr, nullptr);
  DET_BeginMove(mover);
  DetState.up = Vector{0, 0, 1};
  Vector c{0, 0, 0};
  DET_PushOut(c, Vector{0, 0, 1}, 0.5f);   // a floor lifts along up
  EXPECT_EQ(c.z, 0.5f);
  DET_PushOut(c, Vector{0, 0, -1}, 0.25f);   // a ceiling pushes down
  EXPECT_EQ(c.z, 0.25f);
  DET_PushOut(c, Vector{0.6f, 0, 0.6f}, 1.0f);   // a wall: only across the up
  EXPECT_FLOAT_EQ(c.x, 0.6f);
  EXPECT_EQ(c.z, 0.25f);
  EXPECT_EQ(DetState.contacts, DET_CONTACT_FLOOR | DET_CONTACT_CEILING | DET_CONTACT_WALL);
  DET_SetContacts(DET_CONTACT_FLOOR);   // floors left alone
  DET_PushOut(c, Vector{0, 0, 1}, 3.0f);
  EXPECT_EQ(c.z, 0.25f);

  EXPECT_EQ(DET_DominantAxis(Vector{1, -1, 1}), 0);
  EXPECT_EQ(DET_DominantAxis(Vector{0, -2, 2}), 1);
  EXPECT_EQ(DET_DominantAxis(Vector{0, 1, -3}), 2);
  Vector dir;
  EXPECT_FLOAT_EQ(DET_DirXY(Vector{1, 1, 5}, Vector{4, 5, -9}, &dir), 5.0f);
  EXPECT_FLOAT_EQ(dir.x, 0.6f);
  EXPECT_EQ(dir.z, 0.0f);
  EXPECT_EQ(DET_DirXY(Vector{1, 1, 0}, Vector{1, 1, 3}, &dir), 0.0f);
  EXPECT_EQ(dir.x, 0.0f);
}

TEST_F(DetTest, ASphereRestsOnAFloorAndIsHeldOffAWall) {
  DET_SetContacts(0);
  Object* mover = OBJ_New(nullptr, nullptr);
  DET_BeginMove(mover);
  DetState.up = Vector{0, 0, 1};
  const Vector a{-5, -5, 0}, b{5, -5, 0}, c{0, 5, 0}, n{0, 0, 1};
  Vector centre{0, 0, 0.3f};
  EXPECT_TRUE(DET_SphereVsTriangle(centre, 0.5f, a, b, c, n));
  EXPECT_NEAR(centre.z, 0.51f, 1e-5);   // on the plane pushed out by 0.01
  EXPECT_FALSE(DET_SphereVsTriangle(centre, 0.5f, a, b, c, n));
  Vector below{0, 0, -0.3f};
  EXPECT_FALSE(DET_SphereVsTriangle(below, 0.5f, a, b, c, n));   // from behind: not held
  // A column with the wall flag pushes a sphere out sideways.
  const int32_t box = worldtest::LoadBoxMesh("BFM_COLUMN", 2.0f);
  Object* column = OBJ_New(nullptr, &OBJ_StaticList);
  column->mesh = box;
  column->templateFlags = ITEM_FLAG_WALL;
  Vector side{1.0f, 0, 0.5f};
  DET_PushFromCylinder(side, 0.5f, column);
  EXPECT_NEAR(side.x, 0.5f + 0.8f * std::sqrt(3.0f), 1e-5);
  column->templateFlags = 0;
  Vector untouched{1.0f, 0, 0.5f};
  DET_PushFromCylinder(untouched, 0.5f, column);
  EXPECT_EQ(untouched.x, 1.0f);
}

}  // namespace
