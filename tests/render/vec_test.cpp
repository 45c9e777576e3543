// Vectors, matrices, colours and transforms against hand-computed values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "render/vec.h"
#include "shell/maths.h"
#include "support/vec_expect.h"

namespace {

// Checks the vector, matrix, transform and colour routines against values worked out by hand.
// Points are row vectors: a point is multiplied from the left, translation sits in row 3, and in a
// product a x b the matrix a acts first. Many routines write through a reference argument and some
// also rewrite an input, so the tests copy their inputs and check what was changed. Transforms
// cache their matrices behind flags, which makes the order of writes, invalidation and reads part
// of what is tested.
const float kHalfPi = 1.5707964f;

// Fills row by row: value i goes to row i / 4, column i % 4, so the thirteenth (i = 12) lands in
// m[3][0]. Missing values stay zero, and more than 16 would write past the matrix.
Matrix M(std::initializer_list<float> v) {
  Matrix m{};
  int i = 0;
  for (float f : v) {
    m.m[i / 4][i % 4] = f;
    i++;
  }
  return m;
}

Matrix Transposed(const Matrix& a) {
  Matrix r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) r.m[i][j] = a.m[j][i];
  return r;
}

using vecexpect::ExpectMatrixEq;
using vecexpect::ExpectMatrixNear;
using vecexpect::ExpectVecEq;
using vecexpect::ExpectVecNear;

// The expected value is kept apart from the shared MatIdentity, which one of the tests overwrites
// on purpose.
const Matrix kIdentity = M({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

}  // namespace

/*---- types ----*/

TEST(Types, LayoutsMatchTheDevice) {
  Matrix m{};
  m.m[3][0] = 7.0f;
  float raw[16];
  std::memcpy(raw, &m, sizeof raw);
  EXPECT_EQ(raw[12], 7.0f);  // translation x is the thirteenth float

  Colour c{1, 2, 3, 4};
  uint8_t bytes[4];
  std::memcpy(bytes, &c, 4);
  EXPECT_EQ(bytes[0], 1);  // blue first
  EXPECT_EQ(bytes[3], 4);  // alpha last
  // The bytes are stored as blue, green, red, alpha, so the packed value reads 04 03 02 01 from
  // the top byte down.
  EXPECT_EQ(COLOUR_ToARGB(c), 0x04030201u);
}

TEST(Types, NewTransformHasBothFlagsClearAndNoRotation) {
  Transform t;
  EXPECT_FALSE(t.worldValid);
  EXPECT_FALSE(t.inverseValid);
  // Reading the world matrix builds it on demand and sets its flag, which is why the flags are
  // checked before this line.
  ExpectMatrixEq(MAT_GetWorldMatrix(t), kIdentity, "default world");
  EXPECT_TRUE(t.worldValid);
}

/*---- vectors ----*/

TEST(Vectors, AddScaleCrossLength) {
  Vector a{1, 2, 3};
  // The sum is written into the first argument, and the returned reference is that same object, so
  // calls can be chained.
  EXPECT_EQ(&VEC_Add(a, Vector{10, 20, 30}), &a);
  ExpectVecEq(a, Vector{11, 22, 33});
  VEC_Scale(a, 0.5f);
  ExpectVecEq(a, Vector{5.5f, 11, 16.5f});
  EXPECT_EQ(VEC_Length(Vector{3, 4, 0}), 5.0f);
  EXPECT_EQ(VEC_Length(Vector{2, 3, 6}), 7.0f);

  // Each row expects a x b in a right-handed sense; swapping the operands flips the sign. In the
  // last row x is 3*7 - 4*6 = -3 and y is 4*5 - 2*7 = 6.
  struct { Vector a, b, want; } cross[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{2, 3, 4}, {5, 6, 7}, {-3, 6, -3}},
  };
  for (auto& c : cross) {
    // Starts with nines so that a component left unwritten would show.
    Vector out{9, 9, 9};
    Vector self = c.a;
    EXPECT_EQ(&VEC_Cross(self, out, c.b), &out);
    ExpectVecEq(out, c.want, "cross");
    ExpectVecEq(self, c.a, "this unchanged");
    // Aliased output gives the same.
    VEC_Cross(self, self, c.b);
    // Input and output are the same object here, so all three components must be computed before
    // the first is stored.
    ExpectVecEq(self, c.want, "aliased cross");
  }
}

TEST(Vectors, NormaliseAndSetLengthKeepZeroFinite) {
  Vector z{0, 0, 0};
  VEC_Normalise(z);
  ExpectVecEq(z, Vector{0, 0, 0}, "normalised zero");
  VEC_SetLength(z, 5.0f);
  ExpectVecEq(z, Vector{0, 0, 0}, "zero set to 5");
  VEC_SetLength(z, 0.0f);  // 0 / 0 must not turn it into NaN
  EXPECT_FALSE(std::isnan(z.x) || std::isnan(z.y) || std::isnan(z.z));
  ExpectVecEq(z, Vector{0, 0, 0}, "zero set to 0");

  Vector v{3, 4, 0};
  VEC_Normalise(v);
  ExpectVecNear(v, Vector{0.6f, 0.8f, 0}, 1e-7f);
  Vector w{3, 4, 0};
  VEC_SetLength(w, 10.0f);
  ExpectVecNear(w, Vector{6, 8, 0}, 1e-6f);
  // The vector has length 10 at this point, so it is scaled by -5 / 10: 6 becomes -3 and 8 becomes
  // -4.
  VEC_SetLength(w, -5.0f);  // a negative length flips it
  ExpectVecNear(w, Vector{-3, -4, 0}, 1e-6f);
  VEC_SetLength(w, 0.0f);
  ExpectVecEq(w, Vector{0, 0, 0}, "non-zero set to 0");
}

TEST(Vectors, OrthonormaliseGivesThePerpendicularInThePlane) {
  // Both arguments are rewritten: the first is normalised, then the second loses its part along
  // the first and is normalised too. Here (0, 1, 1) loses (0, 1, 0) and leaves (0, 0, 1).
  Vector self{0, 2, 0}, other{0, 1, 1};
  Vector& r = VEC_Orthonormalise(self, other);
  EXPECT_EQ(&r, &other);
  ExpectVecNear(self, Vector{0, 1, 0}, 1e-7f, "this normalised");
  ExpectVecNear(other, Vector{0, 0, 1}, 1e-7f, "other");

  Vector a{1, 1, 0}, b{1, 0, 0};
  VEC_Orthonormalise(a, b);
  ExpectVecNear(b, Vector{0.70710677f, -0.70710677f, 0}, 1e-6f);
}

TEST(Vectors, RandomDrawsXYZFromTheGenerator) {
  MATH_TestSetRandState(1);
  Vector v;
  VEC_Random(v, 2.0f);
  // Draws 41, 18467, 6334: (d AND 4095) - 2048.
  Vector raw{-2007, 35, 190};
  // 18467 AND 4095 is 2083, and 2083 - 2048 gives the 35. Going through VEC_SetLength allows an
  // exact comparison instead of a tolerance.
  VEC_SetLength(raw, 2.0f);
  ExpectVecEq(v, raw);
  EXPECT_NEAR(VEC_Length(v), 2.0f, 1e-6f);
  EXPECT_EQ(MATH_Rand(), 26500);  // exactly three draws were taken
}

TEST(Vectors, SnapToAxisAndDominantAxis) {
  // The code is 0, 1 or 2 for x, y or z, plus 10 when that component is negative, so (-5, 1, 2)
  // gives 10. On equal magnitudes the earlier axis wins, as (2, -2, 1) shows by choosing x.
  struct { Vector in, snap; int code; } cases[] = {
      {{2, -2, 1}, {1, 0, 0}, 0},
      {{0, -3, 3}, {0, -1, 0}, 11},   // y wins a tie with z
      {{0, 0, 0}, {-1, 0, 0}, 0},     // snap: zero is not > 0; dominant: 0 >= 0
      {{0, -3, 1}, {0, -1, 0}, 11},
      {{-5, 1, 2}, {-1, 0, 0}, 10},
      {{1, 2, -3}, {0, 0, -1}, 12},
      {{1, 2, 3}, {0, 0, 1}, 2},
      {{0, 4, 1}, {0, 1, 0}, 1},
      {{0, 0, -0.5f}, {0, 0, -1}, 12},
  };
  for (auto& c : cases) {
    EXPECT_EQ(VEC_DominantAxis(c.in), c.code) << c.in.x << "," << c.in.y << "," << c.in.z;
    // VEC_SnapToAxis works in place, so it gets a copy and the table entry stays intact.
    Vector v = c.in;
    VEC_SnapToAxis(v);
    ExpectVecEq(v, c.snap, "snap");
  }
}

TEST(Vectors, Angle2DFromPlusY) {
  // The smallest float above 1. The arc cosine of such a value would be NaN, and rounding in a
  // normalisation can produce one.
  const float nextAboveOne = std::nextafter(1.0f, 2.0f);
  // The angle grows from +y towards +x, and a negative x gives the upper half of the circle: (-1,
  // 0, 0) is three quarters of a turn. A tiny negative x next to +y gives a full turn rather than
  // 0, so the result can reach MATH_TWO_PI.
  struct { Vector v; float want; } cases[] = {
      {{0, 1, 0}, 0.0f},
      {{1, 0, 0}, MATH_PI / 2},
      {{-1, 0, 0}, 3 * MATH_PI / 2},
      {{0, -1, 0}, MATH_PI},
      {{-0.70710677f, 0.70710677f, 0}, 7 * MATH_PI / 4},
      // A normalised vector a hair above unit length gives a number, not NaN.
      {{0, nextAboveOne, 0}, 0.0f},
      {{0, -nextAboveOne, 0}, MATH_PI},
      {{-1e-8f, nextAboveOne, 0}, MATH_TWO_PI},
  };
  for (auto& c : cases) {
    float a = MATH_Angle2D(c.v);
    EXPECT_FALSE(std::isnan(a));
    EXPECT_NEAR(a, c.want, 1e-6f) << c.v.x << "," << c.v.y;
  }
}

/*---- matrices ----*/

TEST(Matrices, ProductsKeepTheirOrder) {
  const Matrix a = M({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1});
  const Matrix b = M({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});
  // Row 3 tells the two orders apart: in a x b the translation (3, 4, 5) is scaled to (6, 12, 20),
  // while in b x a it stays unchanged.
  const Matrix ab = M({2, 6, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 6, 12, 20, 1});
  const Matrix ba = M({2, 4, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 3, 4, 5, 1});

  Matrix m = b;
  MAT_PreMultiply(m, a);  // m = a x b
  ExpectMatrixEq(m, ab, "pre-multiply");

  Matrix out{};
  Matrix self = b;
  // The last argument is the left factor, so this computes a x self. The order is easy to misread
  // from the call.
  EXPECT_EQ(&MAT_MultiplyInto(self, out, a), &out);
  ExpectMatrixEq(out, ab, "multiply into");
  ExpectMatrixEq(self, b, "this unchanged");
  MAT_MultiplyInto(a, out, b);
  ExpectMatrixEq(out, ba, "the other order");

  // A general product.
  const Matrix p = M({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const Matrix q = M({2, 0, 1, 0, 0, 1, 0, 3, 1, 0, 2, 0, 0, 1, 0, 1});
  Matrix pq = q;
  MAT_PreMultiply(pq, p);
  ExpectMatrixEq(pq, M({5, 6, 7, 10, 17, 14, 19, 26, 29, 22, 31, 42, 41, 30, 43, 58}), "p x q");
}

TEST(Matrices, ScaleAndTranslateActBeforeOrAfter) {
  const Vector s{2, 3, 4}, t{10, 20, 30}, p{1, 1, 1};
  Matrix m = kIdentity;
  MAT_Scale(m, s);
  MAT_Translate(m, t);
  ExpectMatrixEq(m, M({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 10, 20, 30, 1}), "scale then translate");

  // MAT_Scale acts before an existing translation: s p + t.
  Matrix st = kIdentity;
  // The translation goes in first, yet MAT_Scale still acts ahead of it: x becomes 1 * 2 + 10 =
  // 12.
  MAT_Translate(st, t);
  MAT_Scale(st, s);
  Vector out;
  MAT_TransformPoint(st, out, p);
  ExpectVecEq(out, Vector{12, 23, 34}, "scale first");

  // MAT_ScaleAfter acts after it: (p + t) s.
  Matrix ts = kIdentity;
  // With MAT_ScaleAfter the translation is scaled as well: x becomes (1 + 10) * 2 = 22.
  MAT_Translate(ts, t);
  MAT_ScaleAfter(ts, s);
  MAT_TransformPoint(ts, out, p);
  ExpectVecEq(out, Vector{22, 63, 124}, "scale last");

  // MAT_TranslateLocal: t in the local frame, so row 3 = t scaled.
  Matrix sl = kIdentity;
  MAT_Scale(sl, s);
  MAT_TranslateLocal(sl, Vector{1, 1, 1});
  ExpectMatrixEq(sl, M({2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 3, 4, 1}), "translate local");

  // MAT_Translate acts after a rotation, MAT_TranslateLocal before it.
  Matrix r;
  MAT_RotationZ(r, kHalfPi);
  Matrix after = r, before = r;
  MAT_Translate(after, Vector{1, 0, 0});
  // The step along x is taken before the rotation, which then turns it to y. In the other copy the
  // step comes last and stays on x.
  MAT_TranslateLocal(before, Vector{1, 0, 0});
  ExpectVecNear(Vector{after.m[3][0], after.m[3][1], after.m[3][2]}, Vector{1, 0, 0}, 1e-6f);
  ExpectVecNear(Vector{before.m[3][0], before.m[3][1], before.m[3][2]}, Vector{0, 1, 0}, 1e-6f);
}

TEST(Matrices, TransformPointAndApplyToPointAgree) {
  const Matrix m = M({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1});
  const Vector p{1, -2, 0.5f};
  Vector out;
  MAT_TransformPoint(m, out, p);
  // Each sum is written out as row 0 times 1, row 1 times -2, row 2 times 0.5, plus row 3.
  ExpectVecEq(out, Vector{1 - 8 + 3.5f + 10, 2 - 10 + 4 + 11, 3 - 12 + 4.5f + 12});
  Vector same = p;
  MAT_ApplyToPoint(m, same, same);
  ExpectVecEq(same, out, "aliased");
}

TEST(Matrices, AxisRotations) {
  struct { int axis; Vector in, want; } cases[] = {
      {0, {0, 1, 0}, {0, 0, 1}},  // x: y turns to z
      {0, {0, 0, 1}, {0, -1, 0}},
      {1, {0, 0, 1}, {1, 0, 0}},  // y: z turns to x
      {1, {1, 0, 0}, {0, 0, -1}},
      {2, {1, 0, 0}, {0, 1, 0}},  // z: x turns to y
      {2, {0, 1, 0}, {-1, 0, 0}},
  };
  for (auto& c : cases) {
    Matrix r;
    if (c.axis == 0) MAT_RotationX(r, kHalfPi);
    if (c.axis == 1) MAT_RotationY(r, kHalfPi);
    if (c.axis == 2) MAT_RotationZ(r, kHalfPi);
    Vector out;
    MAT_TransformPoint(r, out, c.in);
    ExpectVecNear(out, c.want, 1e-6f, "rotation");
    EXPECT_EQ(r.m[3][3], 1.0f);
  }
  Matrix rx;
  MAT_RotationX(rx, 0.3f);
  // These entries fix the direction of the turn: row 1 holds (0, cos, sin), so a positive angle
  // moves y towards z.
  EXPECT_EQ(rx.m[1][1], cosf(0.3f));
  EXPECT_EQ(rx.m[1][2], sinf(0.3f));
  EXPECT_EQ(rx.m[2][1], -sinf(0.3f));
  EXPECT_EQ(rx.m[0][0], 1.0f);
}

TEST(Matrices, RotationXYZTurnsAboutZFirst) {
  Matrix xyz, z;
  MAT_RotationXYZ(xyz, Vector{0, 0, 0.7f});
  MAT_RotationZ(z, 0.7f);
  ExpectMatrixEq(xyz, z, "z only");

  // z first takes x to y, then x takes y to z; the other order would
  // leave (0, 1, 0).
  MAT_RotationXYZ(xyz, Vector{kHalfPi, 0, kHalfPi});
  Vector out;
  MAT_TransformPoint(xyz, out, Vector{1, 0, 0});
  ExpectVecNear(out, Vector{0, 0, 1}, 1e-6f);

  // Against the explicit product RotZ x RotY x RotX.
  Matrix rz, ry, rx;
  MAT_RotationZ(rz, 0.4f);
  MAT_RotationY(ry, -1.1f);
  MAT_RotationX(rx, 2.5f);
  // Starts from the last rotation to act and multiplies the earlier ones on from the left: RotX,
  // then RotY x RotX, then RotZ x RotY x RotX.
  Matrix want = rx;
  MAT_PreMultiply(want, ry);
  MAT_PreMultiply(want, rz);
  MAT_RotationXYZ(xyz, Vector{2.5f, -1.1f, 0.4f});
  ExpectMatrixNear(xyz, want, 1e-6f, "xyz");
}

TEST(Matrices, AxisBuilders) {
  // Rows 0, 1 and 2 of the result are right, forward and up, with right = forward x up. Facing x
  // with z up, right is (0, -1, 0). The mirrored builders negate right, and the T builders give
  // the transpose.
  struct {
    const char* name;
    Matrix& (*build)(Matrix&, const Vector&, Vector&);
    Vector forward, up;
    Matrix want;
    Vector upAfter;
  } cases[] = {
      {"identity", MAT_FromAxes, {0, 1, 0}, {0, 0, 1}, kIdentity, {0, 0, 1}},
      {"facing x", MAT_FromAxes, {1, 0, 0}, {0, 0, 1},
       M({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), {0, 0, 1}},
      {"skew up, long forward", MAT_FromAxes, {0, 2, 0}, {0, 1, 1}, kIdentity, {0, 0, 1}},
      {"facing x, T", MAT_FromAxesT, {1, 0, 0}, {0, 0, 1},
       M({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), {0, 0, 1}},
      {"mirrored", MAT_FromAxesMirrored, {0, 1, 0}, {0, 0, 1},
       M({-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), {0, 0, 1}},
      {"mirrored facing x", MAT_FromAxesMirrored, {1, 0, 0}, {0, 0, 1},
       M({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), {0, 0, 1}},
      {"mirrored facing x, T", MAT_FromAxesMirroredT, {1, 0, 0}, {0, 0, 1},
       M({0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), {0, 0, 1}},
      {"looking down", MAT_FromAxes, {0, 0, -1}, {0, 1, 0},
       M({1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}), {0, 1, 0}},
  };
  for (auto& c : cases) {
    const Vector forward = c.forward;
    // The builder writes the corrected up vector back, so it needs a variable of its own.
    Vector up = c.up;
    Matrix m;
    c.build(m, forward, up);
    ExpectMatrixNear(m, c.want, 1e-6f, c.name);
    ExpectVecNear(up, c.upAfter, 1e-6f, c.name);
  }
}

TEST(Matrices, TransposedBuildersAreTheInverseRotation) {
  const Vector forward{1, 2, 3};
  // Each builder changes its up argument, so all four need a separate copy of the same start
  // value.
  Vector up1{0.3f, -1, 2}, up2 = up1, up3 = up1, up4 = up1;
  Matrix a, at, b, bt;
  MAT_FromAxes(a, forward, up1);
  MAT_FromAxesT(at, forward, up2);
  MAT_FromAxesMirrored(b, forward, up3);
  MAT_FromAxesMirroredT(bt, forward, up4);
  ExpectMatrixEq(at, Transposed(a), "T is the transpose");
  ExpectMatrixEq(bt, Transposed(b), "mirrored T is the transpose");
  ExpectVecEq(up1, up2);
  Matrix prod;
  // This is a x at. For a pure rotation the transpose is the inverse, so the product must be the
  // identity.
  MAT_MultiplyInto(at, prod, a);
  ExpectMatrixNear(prod, kIdentity, 1e-6f, "R x R^T");
  // The up written back is unit and perpendicular to forward.
  EXPECT_NEAR(VEC_Length(up1), 1.0f, 1e-6f);
  EXPECT_NEAR(up1.x * forward.x + up1.y * forward.y + up1.z * forward.z, 0.0f, 1e-6f);
  // The mirrored right axis is the negated one; the other rows agree.
  for (int j = 0; j < 3; j++) {
    EXPECT_EQ(b.m[0][j], -a.m[0][j]);
    EXPECT_NEAR(b.m[1][j], a.m[1][j], 1e-7f);
    EXPECT_NEAR(b.m[2][j], a.m[2][j], 1e-6f);
  }
}

TEST(Matrices, RotateAxesTurnsThePairAboutItsOwnAxes) {
  // Axis 0 is the pair's own right, 1 its forward and 2 its up. A quarter turn about right takes
  // forward to up and up to minus forward. The last row also needs the pair made unit length and
  // perpendicular first.
  struct { int axis; Vector f, u, wantF, wantU; } cases[] = {
      {0, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}, {0, -1, 0}},
      {1, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}},
      {2, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, 1}},
      // Facing x the right axis is -y, so a turn about up goes to +y.
      {2, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 1}},
      {0, {2, 0, 0}, {1, 0, 1}, {0, 0, 1}, {-1, 0, 0}},  // skew up, long forward
  };
  for (auto& c : cases) {
    Vector f = c.f, u = c.u;
    if (c.axis == 0) MAT_RotateAxesX(f, u, kHalfPi);
    if (c.axis == 1) MAT_RotateAxesY(f, u, kHalfPi);
    if (c.axis == 2) MAT_RotateAxesZ(f, u, kHalfPi);
    ExpectVecNear(f, c.wantF, 1e-6f, "forward");
    ExpectVecNear(u, c.wantU, 1e-6f, "up");
  }
}

TEST(Matrices, SharedIdentity) {
  // Spoils the global on purpose, so the check fails if MAT_InitIdentity does nothing. The call
  // also restores it for later users.
  MatIdentity.m[1][2] = 5.0f;
  MAT_InitIdentity();
  ExpectMatrixEq(MatIdentity, kIdentity, "shared identity");
}

/*---- transforms ----*/

TEST(Transforms, WorldMatrixIsScaleRotateTranslate) {
  Transform t;
  t.position = Vector{5, 6, 7};
  t.direction = Vector{3, 0, 0};
  t.up = Vector{1, 0, 1};
  t.scale = Vector{2, 3, 4};
  const Matrix& w = MAT_GetWorldMatrix(t);
  EXPECT_TRUE(t.worldValid);
  EXPECT_FALSE(t.inverseValid);
  // Building the matrix replaces up by its unit, perpendicular version but leaves the direction at
  // length 3, so a caller's up vector can change on a read.
  ExpectVecNear(t.up, Vector{0, 0, 1}, 1e-6f, "up rewritten");
  ExpectVecEq(t.direction, Vector{3, 0, 0}, "direction kept");
  Vector out;
  MAT_TransformPoint(w, out, Vector{0, 1, 0});  // local forward, scaled by 3
  ExpectVecNear(out, Vector{8, 6, 7}, 1e-6f, "forward");
  MAT_TransformPoint(w, out, Vector{1, 0, 0});  // local right = forward x up = -y
  // Local x is scaled by 2 and points along -y, so y goes from 6 to 4.
  ExpectVecNear(out, Vector{5, 4, 7}, 1e-6f, "right");
  MAT_TransformPoint(w, out, Vector{0, 0, 1});
  ExpectVecNear(out, Vector{5, 6, 11}, 1e-6f, "up");

  // Cached until a writer clears the flags.
  t.position = Vector{0, 0, 0};
  // Writing a field does not clear the flags, so the old matrix is returned. Code that changes a
  // transform must call TRANSFORM_Invalidate before the next read.
  EXPECT_EQ(MAT_GetWorldMatrix(t).m[3][0], 5.0f);
  TRANSFORM_Invalidate(t);
  EXPECT_FALSE(t.worldValid);
  EXPECT_EQ(MAT_GetWorldMatrix(t).m[3][0], 0.0f);
}

TEST(Transforms, WorldTimesInverseIsIdentity) {
  // Beyond the plain case, the rows use skewed up vectors, directions that are not unit length and
  // unequal scales, which the inverse must undo as well.
  struct { Vector p, d, u, s; } cases[] = {
      {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}},
      {{-4, 5, 9}, {1, 2, 3}, {0.3f, -1, 2}, {0.5f, 2, 3}},
      {{100, -20, 0.25f}, {-1, 0, 0.1f}, {0, 0, 1}, {7, 7, 0.1f}},
  };
  for (auto& c : cases) {
    Transform t;
    t.position = c.p;
    t.direction = c.d;
    t.up = c.u;
    t.scale = c.s;
    const Matrix& w = MAT_GetWorldMatrix(t);
    const Matrix& inv = MAT_GetInverseMatrix(t);
    EXPECT_TRUE(t.inverseValid);
    Matrix prod;
    MAT_MultiplyInto(inv, prod, w);  // w acts first, then its inverse
    // The tolerance is wider than elsewhere because a position of 100 and a scale of 0.1 enlarge
    // rounding errors.
    ExpectMatrixNear(prod, kIdentity, 1e-4f, "world x inverse");
    Vector back, p{1.5f, -2, 3};
    Vector tmp;
    MAT_TransformPoint(w, tmp, p);
    MAT_TransformPoint(inv, back, tmp);
    ExpectVecNear(back, p, 1e-4f, "round trip");
  }
}

/*---- colours ----*/

TEST(Colours, FloatsTimes255TruncatedLowByteKept) {
  Colour c = COLOUR_FromRGB(1.0f, 0.5f, 0.0f);
  EXPECT_EQ(c.b, 0);
  EXPECT_EQ(c.g, 127);
  EXPECT_EQ(c.r, 255);
  EXPECT_EQ(c.a, 255);

  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The value times 255 is cut to an integer and its low byte kept, without clamping: 2.0 gives
  // 510 - 256 = 254. Infinity saturates at the largest int, whose low byte is 255, and minus
  // infinity at the smallest, whose low byte is 0.
  struct { float in; uint8_t want; } bytes[] = {
      {0.0f, 0}, {1.0f, 255}, {0.5f, 127}, {1.5f, 126},  // 382 wraps
      {2.0f, 254}, {0.999f, 254}, {0.0039f, 0}, {0.004f, 1},
      {-0.5f, 129},   // -127 as a byte
      {-1.0f, 1},     // -255
      {nan, 0}, {inf, 255}, {-inf, 0}, {1e20f, 255}, {-1e20f, 0},  // saturated at the int range
  };
  for (auto& b : bytes) EXPECT_EQ(COLOUR_Byte(b.in), b.want) << b.in;

  Colour d = COLOUR_FromRGBA(0.1f, 0.2f, 0.3f, 0.4f);
  // Alpha 0.4 gives 102 and red 0.1 gives 25.5, cut to 25. Four different values make a swapped
  // channel visible.
  EXPECT_EQ(COLOUR_ToARGB(d), (102u << 24) | (25u << 16) | (51u << 8) | 76u);
  Colour e{};
  COLOUR_SetRGBA(e, 0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_EQ(COLOUR_ToARGB(e), COLOUR_ToARGB(d));
  EXPECT_EQ(COLOUR_ToARGB(COLOUR_FromRGB(0.5f, 0.5f, 0.5f)), 0xFF7F7F7Fu);
}
