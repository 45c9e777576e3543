// Vector, matrix, colour and transform operations. Every matrix operation
// keeps the pre- or post-multiply order its callers depend on.
#include "render/vec.h"

#include <cmath>
#include <cstdint>

#include "shell/maths.h"

// Does the float arithmetic on vectors, matrices, transforms and packed colours, on structs the
// caller owns. Most functions write into an argument and return it, so calls can be nested. Full
// matrix products go through MatMul, and the four axis builders share BuildAxes and differ in
// handedness and in storing rows or columns. The two Transform getters rebuild their matrix from
// these pieces when its flag is clear, so a write to position, direction, up or scale has no
// effect on a cached matrix until TRANSFORM_Invalidate is called.
Matrix MatIdentity = {{{1.0f, 0.0f, 0.0f, 0.0f},
                       {0.0f, 1.0f, 0.0f, 0.0f},
                       {0.0f, 0.0f, 1.0f, 0.0f},
                       {0.0f, 0.0f, 0.0f, 1.0f}}};

/*---- vectors ----*/

Vector& VEC_Add(Vector& v, const Vector& other) {
  v.x += other.x;
  v.y += other.y;
  v.z += other.z;
  return v;
}

Vector& VEC_Scale(Vector& v, float s) {
  v.x *= s;
  v.y *= s;
  v.z *= s;
  return v;
}

Vector& VEC_Cross(const Vector& v, Vector& out, const Vector& other) {
  // Computed into a temporary so out may be v or other.
  Vector c{v.y * other.z - v.z * other.y,
           v.z * other.x - v.x * other.z,
           v.x * other.y - v.y * other.x};
  out = c;
  return out;
}

float VEC_Length(const Vector& v) {
  return sqrtf(v.x * v.x + v.y * v.y + v.z * v.z);
}

Vector& VEC_Normalise(Vector& v) {
  float len = VEC_Length(v);
  if (len != 0.0f) {
    v.x /= len;
    v.y /= len;
    v.z /= len;
  }
  return v;
}

// Divides by the ratio of present to wanted length. For (3, 0, 4) and wanted 10 the ratio is 5 /
// 10 = 0.5, which gives (6, 0, 8). A negative wanted turns the vector round.
Vector& VEC_SetLength(Vector& v, float wanted) {
  float len = VEC_Length(v);
  // Test the length first: 0 / 0 would be NaN, which "is not 0", and would
  // turn a zero vector into NaNs.
  if (len == 0.0f) return v;
  if (wanted == 0.0f) {
    v = Vector{0.0f, 0.0f, 0.0f};
    return v;
  }
  float e = len / wanted;
  if (e != 0.0f) {
    v.x /= e;
    v.y /= e;
    v.z /= e;
  }
  return v;
}

// Takes the perpendicular of both vectors, then crosses it with v to get the new other. With v =
// (0, 1, 0) and other = (0, 1, 1), side becomes (1, 0, 0) and other (0, 0, 1). v is normalised in
// place too. If the two are parallel and side comes out zero, other ends as zero.
Vector& VEC_Orthonormalise(Vector& v, Vector& other) {
  VEC_Normalise(other);
  VEC_Normalise(v);
  Vector side;
  VEC_Cross(v, side, other);
  VEC_Normalise(side);
  VEC_Cross(side, other, v);
  VEC_Normalise(other);
  return other;
}

// Each component is a whole number from -2048 to 2047, so directions are drawn from a cube and
// lean towards its corners. The separate statements fix the order of the draws; three zero draws
// leave a zero vector.
Vector& VEC_Random(Vector& v, float length) {
  v.x = (float)((MATH_Rand() & 4095) - 2048);
  v.y = (float)((MATH_Rand() & 4095) - 2048);
  v.z = (float)((MATH_Rand() & 4095) - 2048);
  return VEC_SetLength(v, length);
}

// Ties go to x, then to y: (2, -2, 1) gives (1, 0, 0).
Vector& VEC_SnapToAxis(Vector& v) {
  float ax = fabsf(v.x), ay = fabsf(v.y), az = fabsf(v.z);
  if (ax >= ay && ax >= az)
    v = Vector{v.x > 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f};
  else if (ax <= ay && ay >= az)
    v = Vector{0.0f, v.y > 0.0f ? 1.0f : -1.0f, 0.0f};
  else
    v = Vector{0.0f, 0.0f, v.z > 0.0f ? 1.0f : -1.0f};
  return v;
}

// Uses the same tie order as VEC_SnapToAxis, but a zero component counts as positive here, so a
// zero vector gives 0. (0, -3, 2) gives 11.
int VEC_DominantAxis(const Vector& v) {
  float ax = fabsf(v.x), ay = fabsf(v.y), az = fabsf(v.z);
  if (ax >= ay && ax >= az) return v.x >= 0.0f ? 0 : 10;
  if (ax <= ay && ay >= az) return v.y >= 0.0f ? 1 : 11;
  return v.z >= 0.0f ? 2 : 12;
}

// acos of y covers 0 to pi, and the sign of x picks the half of the circle. (1, 0) gives pi / 2,
// while (-1, 0) gives 2 pi - pi / 2 = 3 pi / 2.
float MATH_Angle2D(const Vector& v) {
  // A normalised float vector can carry |y| a hair above 1, where acos is NaN.
  float y = v.y;
  if (y > 1.0f) y = 1.0f;
  if (y < -1.0f) y = -1.0f;
  float a = acosf(y);
  return v.x >= 0.0f ? a : MATH_TWO_PI - a;
}

/*---- matrices ----*/

// out = a x b, summed in column order; out may be a or b.
static void MatMul(Matrix& out, const Matrix& a, const Matrix& b) {
  // The whole product is built here before out is written; writing straight into an aliased out
  // would feed new elements into later sums.
  Matrix r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] +
                  a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  out = r;
}

Matrix& MAT_PreMultiply(Matrix& m, const Matrix& other) {
  MatMul(m, other, m);
  return m;
}

Matrix& MAT_MultiplyInto(const Matrix& m, Matrix& out, const Matrix& other) {
  MatMul(out, other, m);
  return out;
}

// Scaling rows 0 to 2 equals the full product with a scale matrix. Row 3 stays as it is, so the
// scale does not move the translation.
Matrix& MAT_Scale(Matrix& m, const Vector& s) {
  const float f[3] = {s.x, s.y, s.z};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 4; j++) m.m[i][j] *= f[i];
  return m;
}

// Works on columns, row 3 included, so the translation is scaled as well.
Matrix& MAT_ScaleAfter(Matrix& m, const Vector& s) {
  const float f[3] = {s.x, s.y, s.z};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 3; j++) m.m[i][j] *= f[j];
  return m;
}

// When column 3 is (0, 0, 0, 1) this changes row 3 alone; the factor m[i][3] keeps the product
// right for other matrices too.
Matrix& MAT_Translate(Matrix& m, const Vector& t) {
  const float f[3] = {t.x, t.y, t.z};
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 3; j++) m.m[i][j] += m.m[i][3] * f[j];
  return m;
}

// Carries t through rows 0 to 2 and adds it to row 3. If row 0 is (0, 1, 0, 0), t = (2, 0, 0)
// moves the translation by 2 along y.
Matrix& MAT_TranslateLocal(Matrix& m, const Vector& t) {
  for (int j = 0; j < 4; j++)
    m.m[3][j] = t.x * m.m[0][j] + t.y * m.m[1][j] + t.z * m.m[2][j] + m.m[3][j];
  return m;
}

// out.x is written before in.x is read for the next component, so a shared vector would spoil y
// and z. Column 3 is ignored and there is no division by w.
Vector& MAT_TransformPoint(const Matrix& m, Vector& out, const Vector& in) {
  out.x = in.x * m.m[0][0] + in.y * m.m[1][0] + in.z * m.m[2][0] + m.m[3][0];
  out.y = in.x * m.m[0][1] + in.y * m.m[1][1] + in.z * m.m[2][1] + m.m[3][1];
  out.z = in.x * m.m[0][2] + in.y * m.m[1][2] + in.z * m.m[2][2] + m.m[3][2];
  return out;
}

Vector& MAT_ApplyToPoint(const Matrix& m, const Vector& in, Vector& out) {
  Vector p = in;  // read first: in and out may be one vector
  return MAT_TransformPoint(m, out, p);
}

Matrix& MAT_SetIdentity(Matrix& m) {
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) m.m[i][j] = i == j ? 1.0f : 0.0f;
  return m;
}

// A positive quarter turn carries y to z.
Matrix& MAT_RotationX(Matrix& m, float angle) {
  float c = cosf(angle), s = sinf(angle);
  MAT_SetIdentity(m);
  m.m[1][1] = c;
  m.m[1][2] = s;
  m.m[2][1] = -s;
  m.m[2][2] = c;
  return m;
}

// A positive quarter turn carries z to x, hence the minus sign in row 0 rather than row 2.
Matrix& MAT_RotationY(Matrix& m, float angle) {
  float c = cosf(angle), s = sinf(angle);
  MAT_SetIdentity(m);
  m.m[0][0] = c;
  m.m[0][2] = -s;
  m.m[2][0] = s;
  m.m[2][2] = c;
  return m;
}

// A positive quarter turn carries x to y.
Matrix& MAT_RotationZ(Matrix& m, float angle) {
  float c = cosf(angle), s = sinf(angle);
  MAT_SetIdentity(m);
  m.m[0][0] = c;
  m.m[0][1] = s;
  m.m[1][0] = -s;
  m.m[1][1] = c;
  return m;
}

// With angles (pi/2, 0, pi/2) the z turn carries local x to y, then the x turn carries that to z.
Matrix& MAT_RotationXYZ(Matrix& m, const Vector& angles) {
  Matrix ry, rx;
  MAT_RotationZ(m, angles.z);
  MAT_RotationY(ry, angles.y);
  MAT_RotationX(rx, angles.x);
  MatMul(m, m, ry);
  MatMul(m, m, rx);
  return m;
}

// The three axes of the builders: R, F, U' (unit; zero inputs stay zero).
static void BuildAxes(const Vector& forward, Vector& up, bool mirrored,
                      Vector& r, Vector& f, Vector& u) {
  // Works on copies so the caller's forward keeps its length. Parallel inputs whose cross product
  // is zero give zero right and up axes, and so a matrix that cannot be inverted.
  f = forward;
  u = up;
  VEC_Normalise(f);
  VEC_Normalise(u);
  if (mirrored) {
    // Swapping the operands of both products flips right but keeps up'. For forward (0, 1, 0) and
    // up (0, 0, 1), right is (-1, 0, 0) here and (1, 0, 0) in the other branch.
    VEC_Cross(u, r, f);
    VEC_Normalise(r);
    VEC_Cross(f, u, r);
  } else {
    VEC_Cross(f, r, u);
    VEC_Normalise(r);
    VEC_Cross(r, u, f);
  }
  VEC_Normalise(u);
  up = u;
}

static void SetRows(Matrix& m, const Vector& r, const Vector& f, const Vector& u) {
  m = Matrix{{{r.x, r.y, r.z, 0.0f},
              {f.x, f.y, f.z, 0.0f},
              {u.x, u.y, u.z, 0.0f},
              {0.0f, 0.0f, 0.0f, 1.0f}}};
}

// For perpendicular unit axes this transpose is also the inverse of what SetRows stores.
static void SetColumns(Matrix& m, const Vector& r, const Vector& f, const Vector& u) {
  m = Matrix{{{r.x, f.x, u.x, 0.0f},
              {r.y, f.y, u.y, 0.0f},
              {r.z, f.z, u.z, 0.0f},
              {0.0f, 0.0f, 0.0f, 1.0f}}};
}

Matrix& MAT_FromAxes(Matrix& m, const Vector& forward, Vector& up) {
  Vector r, f, u;
  BuildAxes(forward, up, false, r, f, u);
  SetRows(m, r, f, u);
  return m;
}

Matrix& MAT_FromAxesT(Matrix& m, const Vector& forward, Vector& up) {
  Vector r, f, u;
  BuildAxes(forward, up, false, r, f, u);
  SetColumns(m, r, f, u);
  return m;
}

Matrix& MAT_FromAxesMirrored(Matrix& m, const Vector& forward, Vector& up) {
  Vector r, f, u;
  BuildAxes(forward, up, true, r, f, u);
  SetRows(m, r, f, u);
  return m;
}

Matrix& MAT_FromAxesMirroredT(Matrix& m, const Vector& forward, Vector& up) {
  Vector r, f, u;
  BuildAxes(forward, up, true, r, f, u);
  SetColumns(m, r, f, u);
  return m;
}

// Rot x A, then forward and up from rows 1 and 2 of the product.
static void RotateAxes(Vector& forward, Vector& up, const Matrix& rot) {
  // rot stands on the left and so acts in the pair's own frame. Turning forward y and up z about X
  // by pi / 2 gives forward (0, 0, 1) and up (0, -1, 0). Both vectors come back at unit length,
  // whatever lengths went in.
  Matrix a;
  MAT_FromAxes(a, forward, up);
  MatMul(a, rot, a);
  forward = Vector{a.m[1][0], a.m[1][1], a.m[1][2]};
  up = Vector{a.m[2][0], a.m[2][1], a.m[2][2]};
}

void MAT_RotateAxesX(Vector& forward, Vector& up, float angle) {
  Matrix rot;
  RotateAxes(forward, up, MAT_RotationX(rot, angle));
}

void MAT_RotateAxesY(Vector& forward, Vector& up, float angle) {
  Matrix rot;
  RotateAxes(forward, up, MAT_RotationY(rot, angle));
}

void MAT_RotateAxesZ(Vector& forward, Vector& up, float angle) {
  Matrix rot;
  RotateAxes(forward, up, MAT_RotationZ(rot, angle));
}

void MAT_InitIdentity() {
  MAT_SetIdentity(MatIdentity);
}

// The scale must come before the translation or the position would be scaled too. With default
// axes, scale 2 and position (10, 0, 0), local (1, 0, 0) goes to (12, 0, 0).
const Matrix& MAT_GetWorldMatrix(Transform& t) {
  if (!t.worldValid) {
    MAT_FromAxes(t.world, t.direction, t.up);
    MAT_Scale(t.world, t.scale);
    MAT_Translate(t.world, t.position);
    t.worldValid = true;
  }
  return t.world;
}

// Undoes the world steps in reverse: position off, rotation back, then division by scale. World
// (12, 0, 0) with position (10, 0, 0) and scale 2 becomes (2, 0, 0), then (1, 0, 0). Each scale
// component must be non-zero because its reciprocal is taken.
const Matrix& MAT_GetInverseMatrix(Transform& t) {
  if (!t.inverseValid) {
    MAT_FromAxesT(t.inverse, t.direction, t.up);
    MAT_ScaleAfter(t.inverse, Vector{1.0f / t.scale.x, 1.0f / t.scale.y, 1.0f / t.scale.z});
    MAT_TranslateLocal(t.inverse, Vector{-t.position.x, -t.position.y, -t.position.z});
    t.inverseValid = true;
  }
  return t.inverse;
}

/*---- transforms ----*/

void TRANSFORM_Invalidate(Transform& t) {
  t.worldValid = false;
  t.inverseValid = false;
}

/*---- colours ----*/

uint8_t COLOUR_Byte(float f) {
  // 0.5 gives 127.5, cut to 127. 1.5 gives 382, whose low byte is 126, so a too bright channel
  // wraps to a darker one.
  float v = f * 255.0f;
  // The float-to-int conversion is undefined outside the int32 range, so
  // saturate there (NaN gives 0); inside it the low byte wraps unclamped.
  int32_t i;
  // NaN is the one value that differs from itself. As a float the upper limit rounds to
  // 2147483648, so the test catches every value too big to convert. Saturated values end as byte
  // 255 at the top and 0 at the bottom.
  if (!(v == v)) i = 0;
  else if (v >= 2147483647.0f) i = INT32_MAX;
  else if (v <= -2147483648.0f) i = INT32_MIN;
  else i = (int32_t)v;
  return (uint8_t)((uint32_t)i & 0xFFu);
}

Colour COLOUR_FromRGB(float r, float g, float b) {
  return COLOUR_FromRGBA(r, g, b, 1.0f);
}

Colour COLOUR_FromRGBA(float r, float g, float b, float a) {
  Colour c;
  COLOUR_SetRGBA(c, r, g, b, a);
  return c;
}

void COLOUR_SetRGBA(Colour& c, float r, float g, float b, float a) {
  c.b = COLOUR_Byte(b);
  c.g = COLOUR_Byte(g);
  c.r = COLOUR_Byte(r);
  c.a = COLOUR_Byte(a);
}
