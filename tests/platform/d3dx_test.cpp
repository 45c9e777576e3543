// The D3DX camera maths against hand-computed matrices and round trips.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/d3dx.h"

namespace {

const DxMatrix kIdentity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// A tol of 0 demands equal elements. EXPECT rather than ASSERT lets one run report all the
// elements that differ, with what naming the matrix.
void ExpectMatrixNear(const DxMatrix& a, const DxMatrix& b, float tol, const char* what) {
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << what << " at [" << i << "][" << j << "]";
}

bool AllFinite(const DxMatrix& m) {
  for (auto& row : m.m)
    for (float f : row)
      if (!std::isfinite(f)) return false;
  return true;
}

}  // namespace

TEST(Perspective, FortyFiveDegreesAtFourThirds) {
  DxMatrix m;
  EXPECT_EQ(D3DXMatrixPerspectiveFovLH(&m, 0.7853982f, 4.0f / 3.0f, 0.1f, 500.0f), &m);
  const float cot = 2.4142137f;  // cot(pi / 8)
  // Vectors are rows multiplied from the left, so the 1 in the third row copies view z into w, and
  // the depth offset sits in the bottom row.
  DxMatrix want{{{cot * 0.75f, 0, 0, 0},
                 {0, cot, 0, 0},
                 {0, 0, 500.0f / 499.9f, 1},
                 {0, 0, -0.1f * 500.0f / 499.9f, 0}}};
  ExpectMatrixNear(m, want, 2e-6f, "perspective");
  EXPECT_NEAR(m.m[0][0], 1.8106601f, 1e-6f);
  EXPECT_EQ(m.m[2][3], 1.0f);
  EXPECT_EQ(m.m[3][3], 0.0f);

  // Depth 0 at the near plane, 1 at the far plane.
  for (float z : {0.1f, 500.0f}) {
    // With w equal to z, the divide gives 0 at z = 0.1, where the two terms cancel, and 499.9 *
    // (500 / 499.9) / 500 = 1 at z = 500.
    float zc = z * m.m[2][2] + m.m[3][2];
    EXPECT_NEAR(zc / z, z == 0.1f ? 0.0f : 1.0f, 1e-6f);
  }
}

TEST(LookAt, HandComputedViews) {
  // The view axes fill the columns, and the bottom row holds minus the dot product of each axis
  // with eye. In the third case y = (0, 0, 1) and z = (0, 1, 0), so eye (1, 2, 3) gives 1, -3, -2.
  struct { DxVec3 eye, at, up; DxMatrix want; } cases[] = {
      {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, kIdentity},
      {{0, 0, -5}, {0, 0, 0}, {0, 1, 0},
       {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 5, 1}}}},
      // z up, looking along +y from (1, 2, 3): x = up x z = (-1, 0, 0).
      {{1, 2, 3}, {1, 7, 3}, {0, 0, 1},
       {{{-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {1, -3, -2, 1}}}},
      // Looking along +x, up not unit.
      {{0, 0, 0}, {4, 0, 0}, {0, 3, 0},
       {{{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}}}},
  };
  for (auto& c : cases) {
    DxMatrix m;
    EXPECT_EQ(D3DXMatrixLookAtLH(&m, &c.eye, &c.at, &c.up), &m);
    ExpectMatrixNear(m, c.want, 1e-6f, "look-at");
  }
}

TEST(LookAt, DegenerateViewsStayFinite) {
  DxVec3 eye{1, 1, 1}, up{0, 0, 1}, along{1, 1, 5};
  DxMatrix m;
  // The view direction has zero length here, so a plain normalise would divide by zero. Only
  // finiteness is required, not particular values.
  D3DXMatrixLookAtLH(&m, &eye, &eye, &up);  // eye = at
  EXPECT_TRUE(AllFinite(m));
  // The direction (0, 0, 4) is parallel to up, so their cross product, the x axis, is zero before
  // normalising.
  D3DXMatrixLookAtLH(&m, &eye, &along, &up);  // up along the view
  EXPECT_TRUE(AllFinite(m));
}

TEST(DxMatrices, MultiplyAndInverse) {
  const DxMatrix a{{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}};
  const DxMatrix b{{{2, 0, 1, 0}, {0, 1, 0, 3}, {1, 0, 2, 0}, {0, 1, 0, 1}}};
  DxMatrix ab;
  D3DXMatrixMultiply(&ab, &a, &b);
  // Small integers are exact in float, hence the zero tolerance. Operand order matters: the first
  // element is 1*2 + 3*1 = 5, while b x a would give 11.
  ExpectMatrixNear(ab, DxMatrix{{{5, 6, 7, 10}, {17, 14, 19, 26}, {29, 22, 31, 42}, {41, 30, 43, 58}}},
                   0, "a x b");

  // g is not symmetric, so a transposed inverse would fail the products below.
  const DxMatrix g{{{2, 0, 0, 1}, {1, 3, 0, 0}, {0, 1, 4, 0}, {0, 0, 1, 5}}};
  DxMatrix inv, prod;
  float det = 0;
  ASSERT_NE(D3DXMatrixInverse(&inv, &det, &g), nullptr);
  EXPECT_NEAR(det, 119.0f, 1e-4f);  // 2*3*4*5 - 1*1*1*1
  D3DXMatrixMultiply(&prod, &g, &inv);
  ExpectMatrixNear(prod, kIdentity, 1e-6f, "g x g^-1");
  D3DXMatrixMultiply(&prod, &inv, &g);
  ExpectMatrixNear(prod, kIdentity, 1e-6f, "g^-1 x g");

  // Singular: null and out untouched.
  DxMatrix out = kIdentity;
  // The first and third rows of a add up to twice the second, so its determinant is 0.
  EXPECT_EQ(D3DXMatrixInverse(&out, &det, &a), nullptr);
  // det still held about 119 from the earlier call, so this shows it is written even when the
  // inverse fails.
  EXPECT_EQ(det, 0.0f);
  ExpectMatrixNear(out, kIdentity, 0, "untouched");
}

TEST(Project, ViewportMappingWithIdentityMatrices) {
  DxViewport vp{0, 0, 800, 600, 0.0f, 1.0f};
  // x maps to (x + 1) * 400 and y, flipped, to (1 - y) * 300, so (0.5, -0.5) lands on (600, 450).
  struct { DxVec3 in, want; } cases[] = {
      {{0, 0, 0.5f}, {400, 300, 0.5f}},
      {{1, 1, 0}, {800, 0, 0}},
      {{-1, -1, 1}, {0, 600, 1}},
      {{0.5f, -0.5f, 0.25f}, {600, 450, 0.25f}},
  };
  for (auto& c : cases) {
    DxVec3 out;
    // Null matrices count as identity.
    EXPECT_EQ(D3DXVec3Project(&out, &c.in, &vp, nullptr, nullptr, nullptr), &out);
    EXPECT_NEAR(out.x, c.want.x, 1e-4f);
    EXPECT_NEAR(out.y, c.want.y, 1e-4f);
    EXPECT_NEAR(out.z, c.want.z, 1e-6f);
  }
  DxViewport offset{10, 20, 400, 300, 0.2f, 0.6f};
  DxVec3 in{0, 0, 0.5f}, out;
  D3DXVec3Project(&out, &in, &offset, &kIdentity, &kIdentity, &kIdentity);
  // 10 + 200, 20 + 150 and 0.2 + 0.5 * 0.4: the offset and the depth range both apply.
  EXPECT_NEAR(out.x, 210.0f, 1e-4f);
  EXPECT_NEAR(out.y, 170.0f, 1e-4f);
  EXPECT_NEAR(out.z, 0.4f, 1e-6f);
}

TEST(Project, ThenUnprojectReturnsThePoint) {
  DxViewport vp{0, 0, 800, 600, 0.0f, 1.0f};
  DxMatrix proj, view, world;
  D3DXMatrixPerspectiveFovLH(&proj, 0.7853982f, 4.0f / 3.0f, 0.1f, 500.0f);
  DxVec3 eye{3, -10, 6}, at{0, 0, 0}, up{0, 0, 1};
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  world = DxMatrix{{{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 0, 1}}};
  const DxVec3 points[] = {{0, 0, 0}, {1, 2, 3}, {-4, 5, -1}, {10, 30, 2}, {0.5f, -0.5f, 0.25f}};
  for (auto& p : points) {
    DxVec3 s, back;
    D3DXVec3Project(&s, &p, &vp, &proj, &view, &world);
    EXPECT_GT(s.z, 0.0f);
    EXPECT_LT(s.z, 1.0f);
    ASSERT_NE(D3DXVec3Unproject(&back, &s, &vp, &proj, &view, &world), nullptr);
    // The tolerance grows with the point's size, from 0.001 at the origin to 0.043 for (10, 30,
    // 2).
    float tol = 1e-3f * (1.0f + std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z));
    EXPECT_NEAR(back.x, p.x, tol);
    EXPECT_NEAR(back.y, p.y, tol);
    EXPECT_NEAR(back.z, p.z, tol);
  }
  // The point looked at lands in the middle of the viewport.
  DxVec3 s;
  // World is left out because its translation would move the origin to (1, 2, 0), off the view
  // axis.
  D3DXVec3Project(&s, &at, &vp, &proj, &view, nullptr);
  EXPECT_NEAR(s.x, 400.0f, 1e-3f);
  EXPECT_NEAR(s.y, 300.0f, 1e-3f);
  // Behind the eye the depth leaves 0..1.
  DxVec3 behind{6, -20, 12};
  D3DXVec3Project(&s, &behind, &vp, &proj, &view, nullptr);
  // behind is twice eye, so it still projects to the centre and only depth gives it away: view z
  // is about -12.04 and depth about 1.0085.
  EXPECT_TRUE(s.z < 0.0f || s.z > 1.0f) << s.z;
}

TEST(Unproject, SingularMatricesAndEmptyViewportGiveZero) {
  DxViewport vp{0, 0, 800, 600, 0.0f, 1.0f};
  const DxMatrix zero{};
  // The nines show that a failed unproject overwrites out with zeros, unlike D3DXMatrixInverse,
  // which leaves its output alone.
  DxVec3 in{400, 300, 0.5f}, out{9, 9, 9};
  EXPECT_EQ(D3DXVec3Unproject(&out, &in, &vp, &zero, nullptr, nullptr), nullptr);
  EXPECT_EQ(out.x, 0.0f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_EQ(out.z, 0.0f);
  // With identity matrices, the zero width is the sole cause of failure; mapping x back would
  // divide by it.
  DxViewport empty{0, 0, 0, 600, 0.0f, 1.0f};
  out = DxVec3{9, 9, 9};
  EXPECT_EQ(D3DXVec3Unproject(&out, &in, &empty, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(out.x, 0.0f);
}
