// The D3DX 8 camera maths the projection code calls, written from their
// published definitions: left-handed perspective and look-at matrices in the
// row-vector layout (p' = p x M, translation in row 3), and the mapping
// between world points and viewport pixels with depth MinZ..MaxZ.
// Self-contained plain types, laid out like the game's Vector and Matrix.
#pragma once
#include <cstdint>

struct DxVec3 {
  float x, y, z;
};

// m[row][column], row by row.
struct DxMatrix {
  float m[4][4];
};

// The device viewport: pixels X, Y, Width, Height and the depth range.
struct DxViewport {
  uint32_t X, Y, Width, Height;
  float MinZ, MaxZ;
};

// h = cot(fovY / 2), w = h / aspect; row 2 = (0, 0, zf/(zf-zn), 1),
// row 3 = (0, 0, -zn zf/(zf-zn), 0). Depth runs 0 at zn to 1 at zf.
DxMatrix* D3DXMatrixPerspectiveFovLH(DxMatrix* out, float fovY, float aspect,
                                       float zn, float zf);

// z = norm(at - eye), x = norm(up x z), y = z x x; the axes are the
// columns, row 3 = (-x.eye, -y.eye, -z.eye, 1). A zero axis (eye = at, or up
// along the view) stays zero rather than becoming NaN.
DxMatrix* D3DXMatrixLookAtLH(DxMatrix* out, const DxVec3* eye,
                               const DxVec3* at, const DxVec3* up);

// v x world x view x proj, divided by w; then x = X + (1 + x) Width / 2,
// y = Y + (1 - y) Height / 2, z = MinZ + z (MaxZ - MinZ). A null matrix is
// the identity. A point behind the eye gives a depth outside 0..1.
DxVec3* D3DXVec3Project(DxVec3* out, const DxVec3* v,
                             const DxViewport* viewport, const DxMatrix* proj,
                             const DxMatrix* view, const DxMatrix* world);

// D3DXVec3Project of n points with one combined matrix: each result is the
// one D3DXVec3Project gives for that point.
void D3DXVec3ProjectArray(DxVec3* out, const DxVec3* in, int n, const DxViewport* viewport,
                          const DxMatrix* proj, const DxMatrix* view, const DxMatrix* world);
// The world x view x projection product the projections use (a missing
// matrix counts as the identity), and n points projected through one such
// product already made: the same results as D3DXVec3ProjectArray.
DxMatrix D3DXMatrixWorldViewProjection(const DxMatrix* proj, const DxMatrix* view, const DxMatrix* world);
void D3DXVec3ProjectThrough(DxVec3* out, const DxVec3* in, int n, const DxViewport* viewport,
                            const DxMatrix& combined);

// The inverse of D3DXVec3Project: pixels and depth back to a world point.
// When the combined matrix cannot be inverted (or the viewport is empty),
// out becomes (0, 0, 0) and the result is null.
DxVec3* D3DXVec3Unproject(DxVec3* out, const DxVec3* v,
                               const DxViewport* viewport, const DxMatrix* proj,
                               const DxMatrix* view, const DxMatrix* world);

// out = a x b (a acts first); out may be a or b.
DxMatrix* D3DXMatrixMultiply(DxMatrix* out, const DxMatrix* a, const DxMatrix* b);

// The general 4x4 inverse; null (out unchanged) when the determinant is 0.
DxMatrix* D3DXMatrixInverse(DxMatrix* out, float* determinant, const DxMatrix* m);
