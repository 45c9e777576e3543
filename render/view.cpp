// Projection and view: the kept matrices, viewport and camera view, and the
// conversions between world points and screen positions.
#include "render/view.h"

#include <cstring>

#include "platform/d3dx.h"
#include "shell/cfg.h"

// Turns the camera record and screen size into projection and view matrices, keeps them in globals
// and passes them to the sink if one is set. VIEW_Apply has to run after the camera has written
// ViewCamera, since the conversions read the kept matrices and not the camera. World to screen
// goes through a cached combined matrix, screen to world through the three separate ones.
static_assert(sizeof(DxVec3) == sizeof(Vector), "D3DX vector layout");
static_assert(sizeof(DxMatrix) == sizeof(Matrix), "D3DX matrix layout");

static ViewSetTransformFn TransformSink = nullptr;

ViewViewport ViewPort = {0, 0, 800, 600, 0.0f, 1.0f};
ViewCameraRec ViewCamera;
Matrix ViewProjectionMatrix = {{{1.0f, 0.0f, 0.0f, 0.0f},
                                {0.0f, 1.0f, 0.0f, 0.0f},
                                {0.0f, 0.0f, 1.0f, 0.0f},
                                {0.0f, 0.0f, 0.0f, 1.0f}}};
// Copies the identity from the matrix above; initialisation follows the order in the file, so
// these definitions must stay below it.
Matrix ViewViewMatrix = ViewProjectionMatrix;
Matrix ViewWorldMatrix = ViewProjectionMatrix;

static DxVec3 ToDx(const Vector& v) { return DxVec3{v.x, v.y, v.z}; }
static Vector FromDx(const DxVec3& v) { return Vector{v.x, v.y, v.z}; }

static DxMatrix ToDx(const Matrix& m) {
  DxMatrix r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) r.m[i][j] = m.m[i][j];
  return r;
}

static Matrix FromDx(const DxMatrix& m) {
  Matrix r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) r.m[i][j] = m.m[i][j];
  return r;
}

static DxViewport ToDx(const ViewViewport& v) {
  return DxViewport{v.x, v.y, v.width, v.height, v.minZ, v.maxZ};
}

static void SendTransform(ViewTransformId which, const Matrix& m) {
  if (TransformSink) TransformSink(which, m);
}

void VIEW_SetTransformSink(ViewSetTransformFn fn) {
  TransformSink = fn;
}

void VIEW_SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                      float minZ, float maxZ) {
  ViewPort = ViewViewport{x, y, width, height, minZ, maxZ};
}

void VIEW_Apply() {
  DxMatrix m;
  // The casts come before the division, so 800 by 600 gives 1.333 and not a whole number.
  // Config.height must not be 0.
  float aspect = (float)Config.width / (float)Config.height;
  D3DXMatrixPerspectiveFovLH(&m, VIEW_FIELD_OF_VIEW, aspect, VIEW_NEAR, VIEW_FAR);
  ViewProjectionMatrix = FromDx(m);
  SendTransform(VIEW_TS_PROJECTION, ViewProjectionMatrix);

  DxVec3 eye = ToDx(ViewCamera.eye);
  // The look-at call wants a target point, not a direction. The direction must be non-zero and not
  // parallel to up, or no view axes can be formed.
  DxVec3 at{eye.x + ViewCamera.direction.x, eye.y + ViewCamera.direction.y,
            eye.z + ViewCamera.direction.z};
  DxVec3 up = ToDx(ViewCamera.up);
  D3DXMatrixLookAtLH(&m, &eye, &at, &up);
  ViewViewMatrix = FromDx(m);
  SendTransform(VIEW_TS_VIEW, ViewViewMatrix);

  VIEW_SetIdentityWorld();
}

void VIEW_SetIdentityWorld() {
  MAT_SetIdentity(ViewWorldMatrix);
  SendTransform(VIEW_TS_WORLD, ViewWorldMatrix);
}

// The product of the kept matrices the last projection used: a frame
// projects through the same ones again and again (every gem's glare, every
// pick), and the kept matrices are plain globals anyone may set.
struct ProjectProduct {
  bool     made = false;
  Matrix   projection{}, view{}, world{};
  DxMatrix combined{};
};
static ProjectProduct viewProduct;

static const DxMatrix& VIEW_Product() {
  ProjectProduct& c = viewProduct;
  // Comparing the bytes notices a direct write to any of the three globals without the writer
  // having to report it. A difference such as -0 against 0 merely costs a rebuild.
  if (!c.made || std::memcmp(&c.world, &ViewWorldMatrix, sizeof(Matrix)) != 0 ||
      std::memcmp(&c.view, &ViewViewMatrix, sizeof(Matrix)) != 0 ||
      std::memcmp(&c.projection, &ViewProjectionMatrix, sizeof(Matrix)) != 0) {
    c.projection = ViewProjectionMatrix;
    c.view = ViewViewMatrix;
    c.world = ViewWorldMatrix;
    const DxMatrix p = ToDx(c.projection), v = ToDx(c.view), w = ToDx(c.world);
    c.combined = D3DXMatrixWorldViewProjection(&p, &v, &w);
    c.made = true;
  }
  return c.combined;
}

void VIEW_Project(const Vector& in, Vector& out) {
  // The result lands in a local first, so in and out may be the same vector.
  DxVec3 v = ToDx(in), r;
  const DxViewport vp = ToDx(ViewPort);
  D3DXVec3ProjectThrough(&r, &v, 1, &vp, VIEW_Product());
  out = FromDx(r);
}

void VIEW_ProjectArray(const Vector* in, Vector* out, int32_t n) {
  if (n <= 0) return;
  const DxViewport vp = ToDx(ViewPort);
  // The arrays are reinterpreted in place, which relies on Vector and DxVec3 both being three
  // packed floats; the size check at the top guards this.
  D3DXVec3ProjectThrough((DxVec3*)out, (const DxVec3*)in, n, &vp, VIEW_Product());
}

void VIEW_Unproject(const Vector& in, Vector& out) {
  DxVec3 v = ToDx(in), r;
  DxViewport vp = ToDx(ViewPort);
  DxMatrix p = ToDx(ViewProjectionMatrix), v2 = ToDx(ViewViewMatrix), w = ToDx(ViewWorldMatrix);
  D3DXVec3Unproject(&r, &v, &vp, &p, &v2, &w);
  out = FromDx(r);
}

// Divides by the screen size, not the viewport size: on a screen 800 wide, pixel 400 gives 0.5.
void VIEW_WorldToScreen(Vector& out, const Vector& in) {
  Vector p;
  VIEW_Project(in, p);
  out = Vector{p.x / (float)Config.width, p.y / (float)Config.height, 0.0f};
}

// Unprojecting needs a depth as well as x and y, so the origin is projected first to borrow its z.
// With the identity world matrix, the result lies in the plane through the world origin that faces
// the camera. On an 800 wide screen, sx 0.5 becomes pixel 400.
void VIEW_ScreenToWorld(Vector& out, float sx, float sy) {
  Vector origin{0.0f, 0.0f, 0.0f}, p;
  VIEW_Project(origin, p);
  Vector s{sx * (float)Config.width, sy * (float)Config.height, p.z};
  VIEW_Unproject(s, out);
}
