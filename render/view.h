// Projection and view: once a frame the projection and view matrices are
// made from the camera's view and given to the device, and the world matrix
// is set to the identity. The matrices and the viewport are kept so any
// module can carry a world point to the screen or a screen point back.
#pragma once
#include <cstdint>

#include "render/vec.h"

constexpr float VIEW_FIELD_OF_VIEW = 0.7853982f;  // pi/4, fixed for the run
constexpr float VIEW_NEAR = 0.1f;
constexpr float VIEW_FAR = 500.0f;

// The three transforms handed to the device.
enum ViewTransformId : int { VIEW_TS_WORLD = 0, VIEW_TS_VIEW = 1, VIEW_TS_PROJECTION = 2 };
// The device's transform setter. None set: the matrices are only kept.
typedef void (*ViewSetTransformFn)(ViewTransformId which, const Matrix& m);
void VIEW_SetTransformSink(ViewSetTransformFn fn);

// The viewport last set on the device: pixels and the depth range, read by
// VIEW_Project and VIEW_Unproject. The aspect ratio and the normalised
// screen positions use the screen size (Config.width, Config.height).
struct ViewViewport {
  uint32_t x, y, width, height;
  float minZ, maxZ;
};
// The device calls this whenever it sets its viewport (starts 800x600, 0..1).
void VIEW_SetViewport(uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                      float minZ, float maxZ);
extern ViewViewport ViewPort;

// The camera's final view of the frame (eye, view direction, up), written by
// the camera and read by VIEW_Apply and the billboard code.
struct ViewCameraRec {
  Vector eye{0.0f, 0.0f, 0.0f};
  Vector direction{0.0f, 1.0f, 0.0f};
  Vector up{0.0f, 0.0f, 1.0f};
};
extern ViewCameraRec ViewCamera;

// The kept matrices.
extern Matrix ViewProjectionMatrix;
extern Matrix ViewViewMatrix;
extern Matrix ViewWorldMatrix;   // always the identity after VIEW_Apply

// Projection from the field of view and the screen aspect, view from
// ViewCamera (looking at eye + direction), then the identity world; each
// goes to the device.
void VIEW_Apply();
// The kept world matrix becomes the identity and goes to the device.
void VIEW_SetIdentityWorld();
// World point to viewport pixels (x, y) and depth 0..1 (z); a point behind
// the eye gives a depth outside 0..1.
void VIEW_Project(const Vector& in, Vector& out);
// VIEW_Project of n points at once (out may be in): the same results, one
// combined matrix.
void VIEW_ProjectArray(const Vector* in, Vector* out, int32_t n);
// Pixels and depth back to the world point; (0,0,0) when the matrices
// cannot be inverted.
void VIEW_Unproject(const Vector& in, Vector& out);
// VIEW_Project normalised by the screen size, z set to 0.
void VIEW_WorldToScreen(Vector& out, const Vector& in);
// The world point under the normalised screen position (sx, sy) at the
// depth of the world origin.
void VIEW_ScreenToWorld(Vector& out, float sx, float sy);
