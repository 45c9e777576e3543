// The small value types every subsystem shares: vectors, matrices in the
// device's row-vector layout, packed colours and the Transform block that
// begins every object. All arithmetic is in 32-bit floats; the world has z up.
#pragma once
#include <cstdint>

// Position, direction, normal, scale or (for MAT_RotationXYZ) Euler angles.
struct Vector {
  float x, y, z;
};

// Row by row, m[row][column]. Points are row vectors on the left: p' = p x M,
// so in A x B the transform A acts first. Rows 0..2 are the images of the
// local x, y, z axes, row 3 the translation.
struct Matrix {
  float m[4][4];
};

// Memory order blue, green, red, alpha: the device's packed 32-bit ARGB.
struct Colour {
  uint8_t b, g, r, a;
};

// Orientation: direction is local y (forward), up is local z; the right
// axis is direction x up. Whoever writes one of the four vectors clears both
// valid flags (TRANSFORM_Invalidate); the matrices are rebuilt on request.
struct Transform {
  Vector  position{0.0f, 0.0f, 0.0f};
  Vector  direction{0.0f, 1.0f, 0.0f};
  Vector  up{0.0f, 0.0f, 1.0f};
  Vector  scale{1.0f, 1.0f, 1.0f};
  bool    worldValid = false;
  Matrix  world{};
  bool    inverseValid = false;
  Matrix  inverse{};
};

static_assert(sizeof(Vector) == 12, "Vector is three floats");
static_assert(sizeof(Matrix) == 64, "Matrix is sixteen floats");
static_assert(sizeof(Colour) == 4, "Colour is four bytes");

/*---- vectors: each works on its first argument ("this") ----*/

Vector& VEC_Add(Vector& v, const Vector& other);            // v += other; returns v
Vector& VEC_Scale(Vector& v, float s);                      // v *= s; returns v
Vector& VEC_Cross(const Vector& v, Vector& out, const Vector& other);  // out = v x other; returns out (out may alias)
float   VEC_Length(const Vector& v);
Vector& VEC_Normalise(Vector& v);                           // a zero vector stays zero
Vector& VEC_SetLength(Vector& v, float wanted);             // a zero vector stays zero; wanted 0 gives zero
Vector& VEC_Orthonormalise(Vector& v, Vector& other);       // other := unit vector perpendicular to v in their plane; returns other
Vector& VEC_Random(Vector& v, float length);                // three draws (x, y, z) from MATH_Rand, then SetLength
Vector& VEC_SnapToAxis(Vector& v);                          // signed unit vector of the largest component; zero gives (-1,0,0)
int     VEC_DominantAxis(const Vector& v);                  // 0,1,2 for x,y,z (>= 0); 10,11,12 when negative
float   MATH_Angle2D(const Vector& v);                      // angle from +y of a unit 2D vector (x, y used), 0 .. 2 pi

/*---- matrices: each works on its first argument ("this") ----*/

Matrix& MAT_PreMultiply(Matrix& m, const Matrix& other);    // m = other x m (other acts first)
Matrix& MAT_MultiplyInto(const Matrix& m, Matrix& out, const Matrix& other);  // out = other x m; returns out (out may alias)
Matrix& MAT_Scale(Matrix& m, const Vector& s);              // m = S x m: the scale acts first
Matrix& MAT_ScaleAfter(Matrix& m, const Vector& s);         // m = m x S: the scale acts last
Matrix& MAT_Translate(Matrix& m, const Vector& t);          // m = m x T: the translation acts last
Matrix& MAT_TranslateLocal(Matrix& m, const Vector& t);     // m = T x m: t is in the local frame
Vector& MAT_TransformPoint(const Matrix& m, Vector& out, const Vector& in);  // out = in x m, w = 1; in and out distinct
Vector& MAT_ApplyToPoint(const Matrix& m, const Vector& in, Vector& out);    // the same; in and out may be one vector
Matrix& MAT_RotationX(Matrix& m, float angle);              // radians
Matrix& MAT_RotationY(Matrix& m, float angle);
Matrix& MAT_RotationZ(Matrix& m, float angle);
Matrix& MAT_RotationXYZ(Matrix& m, const Vector& angles);   // RotZ x RotY x RotX: z acts first
// Rows right, forward, up' from a forward and an up vector; up' is written
// back into up, forward is left as given.
Matrix& MAT_FromAxes(Matrix& m, const Vector& forward, Vector& up);
Matrix& MAT_FromAxesT(Matrix& m, const Vector& forward, Vector& up);          // the axes as columns (the inverse rotation)
Matrix& MAT_FromAxesMirrored(Matrix& m, const Vector& forward, Vector& up);   // right = up x forward
Matrix& MAT_FromAxesMirroredT(Matrix& m, const Vector& forward, Vector& up);
// Turn a forward/up pair about its own right, forward or up axis.
void    MAT_RotateAxesX(Vector& forward, Vector& up, float angle);
void    MAT_RotateAxesY(Vector& forward, Vector& up, float angle);
void    MAT_RotateAxesZ(Vector& forward, Vector& up, float angle);
Matrix& MAT_SetIdentity(Matrix& m);
void    MAT_InitIdentity();                                 // sets MatIdentity
extern Matrix MatIdentity;                                  // the shared identity
const Matrix& MAT_GetWorldMatrix(Transform& t);             // S x R x T, rebuilt when its flag is clear (rewrites t.up)
const Matrix& MAT_GetInverseMatrix(Transform& t);           // T(-p) x R^T x S^-1, rebuilt when its flag is clear

/*---- transforms ----*/

void    TRANSFORM_Invalidate(Transform& t);                 // clears both valid flags

/*---- colours: floats times 255, truncated, low byte kept, no clamping ----*/

Colour  COLOUR_FromRGB(float r, float g, float b);          // alpha 255
Colour  COLOUR_FromRGBA(float r, float g, float b, float a);
void    COLOUR_SetRGBA(Colour& c, float r, float g, float b, float a);
uint8_t COLOUR_Byte(float f);                               // one channel as above (NaN gives 0)
// The colour as the device's 32-bit ARGB value.
inline uint32_t COLOUR_ToARGB(Colour c) {
  return (uint32_t)c.a << 24 | (uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b;
}
