// D3DX camera maths from their published definitions, in 32-bit floats.
#include "platform/d3dx.h"

#include <cmath>

// Builds left-handed view and projection matrices and carries points between world space and the
// viewport. Points are row vectors multiplied from the left, so transforms combine in the order
// world, view, projection, and translation sits in the fourth row. Projecting combines the three
// matrices, divides by w and scales to the viewport; unprojecting undoes the viewport scaling
// first and then applies the inverse of the same combined matrix. There is no shared state:
// results go to the caller's out pointer or are returned by value.
static float Dot(const DxVec3& a, const DxVec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The order of the arguments sets the sign: x cross y gives +z, y cross x gives -z.
// D3DXMatrixLookAtLH relies on this for its handedness.
static DxVec3 Cross(const DxVec3& a, const DxVec3& b) {
  return DxVec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A zero vector stays zero, as D3DX's normalise leaves it.
static DxVec3 Normalise(const DxVec3& v) {
  float len = sqrtf(Dot(v, v));
  // Without this test a zero vector would give 0/0, and the NaN would spread through the whole
  // view matrix.
  if (len == 0.0f) return DxVec3{0.0f, 0.0f, 0.0f};
  return DxVec3{v.x / len, v.y / len, v.z / len};
}

DxMatrix* D3DXMatrixPerspectiveFovLH(DxMatrix* out, float fovY, float aspect,
                                     float zn, float zf) {
  // The scale that brings the edge of the view to 1 after the divide by w. A fovY of 90 degrees
  // gives h = 1, and an aspect of 4/3 then gives w = 0.75.
  float h = 1.0f / tanf(fovY / 2.0f);
  float w = h / aspect;
  // Maps depth zn to 0 and zf to 1 after the divide by w, which is the view depth. With zn = 1 and
  // zf = 101, q is 1.01: depth 1 gives (1.01 - 1.01) / 1 = 0, depth 101 gives (102.01 - 1.01) /
  // 101 = 1. The two planes must differ.
  float q = zf / (zf - zn);
  *out = DxMatrix{{{w, 0.0f, 0.0f, 0.0f},
                   {0.0f, h, 0.0f, 0.0f},
                   {0.0f, 0.0f, q, 1.0f},
                   {0.0f, 0.0f, -zn * q, 0.0f}}};
  return out;
}

DxMatrix* D3DXMatrixLookAtLH(DxMatrix* out, const DxVec3* eye, const DxVec3* at,
                             const DxVec3* up) {
  DxVec3 z = Normalise(DxVec3{at->x - eye->x, at->y - eye->y, at->z - eye->z});
  // The up vector need not be of unit length or at right angles to the view, but must not be
  // parallel to it: x would then be zero, and y with it, leaving a matrix without an inverse.
  DxVec3 x = Normalise(Cross(*up, z));
  // Needs no normalising, since z and x are already unit vectors at right angles.
  DxVec3 y = Cross(z, x);
  *out = DxMatrix{{{x.x, y.x, z.x, 0.0f},
                   {x.y, y.y, z.y, 0.0f},
                   {x.z, y.z, z.z, 0.0f},
                   {-Dot(x, *eye), -Dot(y, *eye), -Dot(z, *eye), 1.0f}}};
  return out;
}

DxMatrix* D3DXMatrixMultiply(DxMatrix* out, const DxMatrix* a, const DxMatrix* b) {
  // The product is built in a local, so out may be the same matrix as a or b.
  // D3DXMatrixWorldViewProjection depends on that.
  DxMatrix r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] +
                  a->m[i][2] * b->m[2][j] + a->m[i][3] * b->m[3][j];
  *out = r;
  return out;
}

// Inverts by cofactors: the 2x2 minors are shared between the determinant and the sixteen entries,
// and the entries are divided by the determinant. The result is built in a local, so out may be m
// itself, as in D3DXVec3Unproject.
DxMatrix* D3DXMatrixInverse(DxMatrix* out, float* determinant, const DxMatrix* m) {
  const float(*a)[4] = m->m;
  // 2x2 minors of the top two rows and of the bottom two rows.
  float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
  float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
  float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
  float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
  float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
  float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
  float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
  float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
  float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
  float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
  float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
  float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
  float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  if (determinant) *determinant = det;
  // The determinant has already been stored by now, even on failure, while out stays untouched.
  // The finite test also catches overflow and NaN input. Only an exact zero counts as singular, so
  // a nearly singular matrix is still inverted.
  if (det == 0.0f || !std::isfinite(det)) return nullptr;
  float k = 1.0f / det;
  DxMatrix r;
  // The entries are transposed cofactors: the first two columns of the result use the bottom-row
  // minors c, the last two the top-row minors s.
  r.m[0][0] = ( a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * k;
  r.m[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * k;
  r.m[0][2] = ( a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * k;
  r.m[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * k;
  r.m[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * k;
  r.m[1][1] = ( a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * k;
  r.m[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * k;
  r.m[1][3] = ( a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * k;
  r.m[2][0] = ( a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * k;
  r.m[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * k;
  r.m[2][2] = ( a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * k;
  r.m[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * k;
  r.m[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * k;
  r.m[3][1] = ( a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * k;
  r.m[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * k;
  r.m[3][3] = ( a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * k;
  *out = r;
  return out;
}

// world x view x proj, with null matrices taken as the identity.
DxMatrix D3DXMatrixWorldViewProjection(const DxMatrix* proj, const DxMatrix* view, const DxMatrix* world) {
  DxMatrix m{{{1.0f, 0.0f, 0.0f, 0.0f},
              {0.0f, 1.0f, 0.0f, 0.0f},
              {0.0f, 0.0f, 1.0f, 0.0f},
              {0.0f, 0.0f, 0.0f, 1.0f}}};
  if (world) m = *world;
  // Each product goes back into m, with the newer matrix on the right, so world applies to a point
  // first although it is the last parameter.
  if (view) D3DXMatrixMultiply(&m, &m, view);
  if (proj) D3DXMatrixMultiply(&m, &m, proj);
  return m;
}

// p x m with w = 1, divided by the resulting w.
static DxVec3 TransformCoord(const DxVec3& p, const DxMatrix& m) {
  float x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
  float y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
  float z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
  // With a matrix from D3DXMatrixPerspectiveFovLH this is the view depth, so dividing by it makes
  // distant points draw together. It must not be zero.
  float w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
  return DxVec3{x / w, y / w, z / w};
}

static void ToViewport(DxVec3* out, const DxVec3& p, const DxViewport* viewport) {
  float width = (float)viewport->Width, height = (float)viewport->Height;
  out->x = (float)viewport->X + (1.0f + p.x) * width / 2.0f;
  // Y is flipped because it grows upwards before this step and downwards in the viewport: p.y = 1
  // lands on the top edge, p.y = -1 on the bottom one.
  out->y = (float)viewport->Y + (1.0f - p.y) * height / 2.0f;
  out->z = viewport->MinZ + p.z * (viewport->MaxZ - viewport->MinZ);
}

DxVec3* D3DXVec3Project(DxVec3* out, const DxVec3* v, const DxViewport* viewport,
                        const DxMatrix* proj, const DxMatrix* view, const DxMatrix* world) {
  DxMatrix m = D3DXMatrixWorldViewProjection(proj, view, world);
  ToViewport(out, TransformCoord(*v, m), viewport);
  return out;
}

void D3DXVec3ProjectArray(DxVec3* out, const DxVec3* in, int n, const DxViewport* viewport,
                          const DxMatrix* proj, const DxMatrix* view, const DxMatrix* world) {
  // Combines the matrices once for the whole array; a caller with several arrays under the same
  // camera can keep the product and call D3DXVec3ProjectThrough directly.
  D3DXVec3ProjectThrough(out, in, n, viewport, D3DXMatrixWorldViewProjection(proj, view, world));
}

void D3DXVec3ProjectThrough(DxVec3* out, const DxVec3* in, int n, const DxViewport* viewport,
                            const DxMatrix& combined) {
  for (int i = 0; i < n; i++) ToViewport(&out[i], TransformCoord(in[i], combined), viewport);
}

DxVec3* D3DXVec3Unproject(DxVec3* out, const DxVec3* v, const DxViewport* viewport,
                          const DxMatrix* proj, const DxMatrix* view, const DxMatrix* world) {
  DxMatrix m = D3DXMatrixWorldViewProjection(proj, view, world);
  float depthRange = viewport->MaxZ - viewport->MinZ;
  // The size and depth tests come first because the steps below divide by them. The combined
  // matrix is then inverted in place.
  if (viewport->Width == 0 || viewport->Height == 0 || depthRange == 0.0f ||
      !D3DXMatrixInverse(&m, nullptr, &m)) {
    *out = DxVec3{0.0f, 0.0f, 0.0f};
    return nullptr;
  }
  // Runs ToViewport backwards: in a viewport at X = 0 and 640 wide, x = 480 becomes 2 * 480 / 640
  // - 1 = 0.5. The point is read in full before out is written, so out may be v.
  DxVec3 p{2.0f * (v->x - (float)viewport->X) / (float)viewport->Width - 1.0f,
           1.0f - 2.0f * (v->y - (float)viewport->Y) / (float)viewport->Height,
           (v->z - viewport->MinZ) / depthRange};
  *out = TransformCoord(p, m);
  return out;
}
