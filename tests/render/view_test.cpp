// Projection and view: the matrices handed to a recording device and the
// conversions between world points and the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/d3dx.h"
#include "render/vec.h"
#include "render/view.h"
#include "shell/cfg.h"
#include "shell/maths.h"
#include "support/vec_expect.h"

namespace {

// The matrix is held by value, so a record keeps what was sent even after the kept matrices
// change.
struct Call {
  ViewTransformId which;
  Matrix m;
};
// Record has no argument for a context, so it stores into this shared list; SetUp empties it
// before each test.
std::vector<Call> Calls;

void Record(ViewTransformId which, const Matrix& m) { Calls.push_back(Call{which, m}); }

// Each test starts with the recording sink, an 800x600 screen, a viewport covering it and a
// cleared camera. SetUp does not call VIEW_Apply, so a test has to go through LookFrom before it
// relies on the view or the projection.
class View : public ::testing::Test {
 protected:
  void SetUp() override {
    Calls.clear();
    VIEW_SetTransformSink(Record);
    Config.width = 800;
    Config.height = 600;
    VIEW_SetViewport(0, 0, 800, 600, 0.0f, 1.0f);
    ViewCamera = ViewCameraRec{};
  }
  void TearDown() override { VIEW_SetTransformSink(nullptr); }

  // Filling ViewCamera alone changes no matrix; VIEW_Apply at the end builds and sends them. The
  // direction is passed on as given, and some tests hand in one that is not of unit length.
  void LookFrom(Vector eye, Vector dir, Vector up) {
    ViewCamera.eye = eye;
    ViewCamera.direction = dir;
    ViewCamera.up = up;
    VIEW_Apply();
  }
};

using vecexpect::ExpectMatrixEq;
using vecexpect::ExpectVecNear;

// k is a distance only when dir has unit length. A negative k gives a point behind the eye.
Vector Along(Vector eye, Vector dir, float k) {
  return Vector{eye.x + dir.x * k, eye.y + dir.y * k, eye.z + dir.z * k};
}

}  // namespace

TEST_F(View, ApplySendsProjectionViewAndIdentityWorld) {
  LookFrom(Vector{1, 2, 3}, Vector{0, 1, 0}, Vector{0, 0, 1});
  // An ASSERT, because the lines below index three entries and would read past the end of a
  // shorter list.
  ASSERT_EQ(Calls.size(), 3u);
  EXPECT_EQ(Calls[0].which, VIEW_TS_PROJECTION);
  EXPECT_EQ(Calls[1].which, VIEW_TS_VIEW);
  EXPECT_EQ(Calls[2].which, VIEW_TS_WORLD);
  ExpectMatrixEq(Calls[0].m, ViewProjectionMatrix, "kept projection");
  ExpectMatrixEq(Calls[1].m, ViewViewMatrix, "kept view");
  ExpectMatrixEq(Calls[2].m, ViewWorldMatrix, "kept world");
  Matrix id;
  MAT_SetIdentity(id);
  ExpectMatrixEq(ViewWorldMatrix, id, "identity world");

  // At 800x600: cot(pi/8) / (4/3), cot(pi/8), 500 / 499.9 and 1 into w.
  const Matrix& p = ViewProjectionMatrix;
  const float cot = 2.4142137f;
  EXPECT_NEAR(p.m[0][0], cot / (4.0f / 3.0f), 2e-6f);
  EXPECT_NEAR(p.m[1][1], cot, 2e-6f);
  EXPECT_NEAR(p.m[2][2], 500.0f / 499.9f, 1e-6f);
  EXPECT_EQ(p.m[2][3], 1.0f);
  // With the scale above, this offset maps view depth 0.1 to 0 and depth 500 to 1 after the
  // division by w. At 500: (500 x 500 - 0.1 x 500) / 499.9 = 500, and 500 / 500 = 1.
  EXPECT_NEAR(p.m[3][2], -0.1f * 500.0f / 499.9f, 1e-7f);
  EXPECT_EQ(p.m[3][3], 0.0f);

  // The view from (1, 2, 3) along +y with z up.
  const Matrix wantView{{{-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {1, -3, -2, 1}}};
  // The first three columns are the camera's right, up and forward axes, here -x, +z and +y. The
  // last row moves the eye to the origin: for (1, 2, 3) that gives -1 + 1, 3 - 3 and 2 - 2.
  ExpectMatrixEq(ViewViewMatrix, wantView, "view");

  // Another screen size changes the aspect only.
  Config.width = 1024;
  Config.height = 512;
  // The viewport is still 800x600 here, so the new aspect of 1024 / 512 = 2 can only come from
  // Config.
  VIEW_Apply();
  EXPECT_NEAR(ViewProjectionMatrix.m[0][0], cot / 2.0f, 2e-6f);
  EXPECT_NEAR(ViewProjectionMatrix.m[1][1], cot, 2e-6f);
}

TEST_F(View, SetIdentityWorldSendsOnlyTheWorld) {
  // A value no identity matrix has, so the test fails if the call sends an identity but leaves the
  // kept matrix alone.
  ViewWorldMatrix.m[3][0] = 42.0f;
  VIEW_SetIdentityWorld();
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].which, VIEW_TS_WORLD);
  EXPECT_EQ(ViewWorldMatrix.m[3][0], 0.0f);
  EXPECT_EQ(ViewWorldMatrix.m[3][3], 1.0f);
}

TEST_F(View, WithoutADeviceTheMatricesAreStillKept) {
  VIEW_SetTransformSink(nullptr);
  LookFrom(Vector{0, -10, 0}, Vector{0, 1, 0}, Vector{0, 0, 1});
  EXPECT_TRUE(Calls.empty());
  // The offset along the view is minus the dot product of eye and direction: -(-10 x 1) = 10.
  EXPECT_EQ(ViewViewMatrix.m[3][2], 10.0f);
}

TEST_F(View, PointLookedAtIsTheScreenCentre) {
  Vector dir{1, 2, -1};
  VEC_Normalise(dir);
  const Vector eye{4, -6, 5};
  LookFrom(eye, dir, Vector{0, 0, 1});
  // The three distances stay between the near plane at 0.1 and the far plane at 500, which is why
  // the depths below must fall strictly between 0 and 1.
  for (float k : {0.2f, 10.0f, 400.0f}) {
    Vector s;
    VIEW_WorldToScreen(s, Along(eye, dir, k));
    EXPECT_NEAR(s.x, 0.5f, 1e-5f) << k;
    EXPECT_NEAR(s.y, 0.5f, 1e-5f) << k;
    EXPECT_EQ(s.z, 0.0f);
    Vector p;
    // The argument orders differ: VIEW_WorldToScreen takes the result first, VIEW_Project takes it
    // last. The first gives fractions of the screen, the second pixels, so 0.5 becomes 400 of 800.
    VIEW_Project(Along(eye, dir, k), p);
    EXPECT_NEAR(p.x, 400.0f, 1e-2f);
    EXPECT_NEAR(p.y, 300.0f, 1e-2f);
    EXPECT_GT(p.z, 0.0f);
    EXPECT_LT(p.z, 1.0f);
  }
  // Depth grows with distance.
  Vector nearP, farP;
  VIEW_Project(Along(eye, dir, 1.0f), nearP);
  VIEW_Project(Along(eye, dir, 100.0f), farP);
  EXPECT_LT(nearP.z, farP.z);
}

TEST_F(View, ScreenDirectionsFollowTheCamera) {
  // Looking along +y with z up: higher points are higher on the screen
  // (smaller y in pixels).
  LookFrom(Vector{0, -10, 0}, Vector{0, 1, 0}, Vector{0, 0, 1});
  Vector above;
  VIEW_WorldToScreen(above, Vector{0, 0, 1});
  EXPECT_NEAR(above.x, 0.5f, 1e-6f);
  EXPECT_LT(above.y, 0.5f);
}

TEST_F(View, ProjectThenUnprojectReturnsThePoint) {
  LookFrom(Vector{3, -10, 6}, Vector{-0.3f, 1, -0.6f}, Vector{0, 0, 1});
  const Vector points[] = {{0, 0, 0}, {1, 2, 3}, {-4, 5, -1}, {10, 30, 2}};
  for (auto& p : points) {
    Vector s, back;
    VIEW_Project(p, s);
    VIEW_Unproject(s, back);
    // The rounding error of the round trip grows with the coordinates, so the tolerance does too:
    // 0.001 at the origin, 0.043 for (10, 30, 2).
    float tol = 1e-3f * (1.0f + std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z));
    ExpectVecNear(back, p, tol, "round trip");
  }
}

TEST_F(View, ScreenToWorldAtTheCentreLiesOnTheViewLine) {
  Vector dir{0.3f, 1, -0.5f};
  VEC_Normalise(dir);
  const Vector eye{2, -12, 7};
  LookFrom(eye, dir, Vector{0, 0, 1});
  Vector w;
  VIEW_ScreenToWorld(w, 0.5f, 0.5f);
  Vector rel{w.x - eye.x, w.y - eye.y, w.z - eye.z}, c;
  // The result goes into the middle argument. As dir has unit length, the length of c divided by
  // that of rel is the sine of the angle between them. It is also zero for a point straight behind
  // the eye, hence the dot product check that follows.
  VEC_Cross(rel, c, dir);
  EXPECT_LT(VEC_Length(c), 1e-3f * VEC_Length(rel));  // parallel to the view
  EXPECT_GT(rel.x * dir.x + rel.y * dir.y + rel.z * dir.z, 0.0f);  // in front
  // At the depth of the world origin.
  Vector pw, po;
  VIEW_Project(w, pw);
  VIEW_Project(Vector{0, 0, 0}, po);
  EXPECT_NEAR(pw.z, po.z, 1e-6f);
  // Another screen position maps back to itself.
  VIEW_ScreenToWorld(w, 0.2f, 0.7f);
  Vector s;
  VIEW_WorldToScreen(s, w);
  EXPECT_NEAR(s.x, 0.2f, 1e-4f);
  EXPECT_NEAR(s.y, 0.7f, 1e-4f);
}

TEST_F(View, PointBehindTheCameraLeavesTheDepthRange) {
  const Vector eye{0, 0, 2}, dir{0, 1, 0};
  LookFrom(eye, dir, Vector{0, 0, 1});
  // Behind the eye w is negative, so the division pushes the depth past 1: about 1.2 at k = -0.5
  // and 1.0012 at k = -100. A caller can therefore tell such points by their z.
  for (float k : {-0.5f, -5.0f, -100.0f}) {
    Vector p;
    VIEW_Project(Along(eye, dir, k), p);
    EXPECT_TRUE(p.z < 0.0f || p.z > 1.0f) << k << " gave " << p.z;
  }
}

TEST_F(View, ProjectUsesTheKeptViewport) {
  VIEW_SetViewport(100, 50, 400, 300, 0.0f, 1.0f);  // the screen stays 800x600
  const Vector eye{0, 0, 0}, dir{0, 1, 0};
  LookFrom(eye, dir, Vector{0, 0, 1});
  Vector p;
  VIEW_Project(Vector{0, 10, 0}, p);
  // The centre of the viewport, not of the screen: 100 + 400 / 2 = 300 across and 50 + 300 / 2 =
  // 200 down.
  EXPECT_NEAR(p.x, 300.0f, 1e-3f);
  EXPECT_NEAR(p.y, 200.0f, 1e-3f);
  EXPECT_EQ(ViewPort.width, 400u);
}

TEST_F(View, ProjectingManyPointsGivesWhatEachGivesAlone) {
  LookFrom(Vector{3, -12, 9}, Vector{-0.2f, 1, -0.6f}, Vector{0, 0, 1});
  VIEW_SetViewport(10, 20, 640, 480, 0.1f, 0.9f);
  std::vector<Vector> points;
  // A fixed seed gives the same points on each run, and the braces below evaluate the three draws
  // from left to right.
  MATH_TestSetRandState(5);
  for (int i = 0; i < 64; i++)
    points.push_back(Vector{MATH_RandFloat(-50, 100), MATH_RandFloat(-50, 100), MATH_RandFloat(-50, 100)});
  std::vector<Vector> many(points.size());
  VIEW_ProjectArray(points.data(), many.data(), (int32_t)points.size());
  for (size_t i = 0; i < points.size(); i++) {
    Vector one;
    VIEW_Project(points[i], one);
    EXPECT_EQ(std::memcmp(&one, &many[i], sizeof one), 0) << i;   // to the bit
  }
  // In place, too.
  std::vector<Vector> inPlace = points;
  // Source and result are the same array here, so each point has to be read in full before its
  // result is written over it.
  VIEW_ProjectArray(inPlace.data(), inPlace.data(), (int32_t)inPlace.size());
  EXPECT_EQ(std::memcmp(inPlace.data(), many.data(), many.size() * sizeof(Vector)), 0);
}

TEST_F(View, AProjectionFollowsEveryChangeOfTheKeptMatrices) {
  // Projections reuse the product of the kept matrices while they stay the
  // same; each kind of change must be seen at once, to the bit.
  LookFrom(Vector{3, -12, 9}, Vector{-0.2f, 1, -0.6f}, Vector{0, 0, 1});
  const Vector point{1.5f, 2.0f, -0.5f};
  // The reference result: it copies the matrices and the viewport as they are at the time of the
  // call and multiplies them afresh, so it cannot hold a stale product.
  auto expected = [&] {
    DxVec3 in{point.x, point.y, point.z}, out;
    const DxViewport vp{ViewPort.x, ViewPort.y, ViewPort.width, ViewPort.height, ViewPort.minZ, ViewPort.maxZ};
    DxMatrix p, v, w;
    // Copying the bytes relies on Matrix and DxMatrix having the same size and element order.
    std::memcpy(&p, &ViewProjectionMatrix, sizeof p);
    std::memcpy(&v, &ViewViewMatrix, sizeof v);
    std::memcpy(&w, &ViewWorldMatrix, sizeof w);
    D3DXVec3Project(&out, &in, &vp, &p, &v, &w);
    return Vector{out.x, out.y, out.z};
  };
  auto same = [&](const char* after) {
    Vector got;
    VIEW_Project(point, got);
    const Vector want = expected();
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << after;
  };
  same("the first projection");
  // Nothing has changed since the last call, so this one covers the reuse of the product.
  same("the same matrices again");
  // Written straight into the global, with no VIEW call in between. A product renewed only by the
  // VIEW functions would miss this change, and the one to the projection further down.
  ViewWorldMatrix.m[3][0] = 2.0f;
  same("a moved world matrix");
  LookFrom(Vector{-4, -8, 2}, Vector{0.3f, 1, 0.1f}, Vector{0, 0, 1});
  same("another view");
  ViewProjectionMatrix.m[0][0] *= 2.0f;
  same("another projection");
  VIEW_SetViewport(5, 6, 320, 200, 0.0f, 1.0f);
  same("another viewport");
  VIEW_SetIdentityWorld();
  same("the identity world again");
}
