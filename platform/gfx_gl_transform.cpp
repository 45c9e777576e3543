// Viewport and matrices of the OpenGL device. D3D's row-vector matrices
// load into OpenGL unchanged (the memory layouts agree). Pre-transformed
// draws take a pixel matrix and an identity modelview; transformed draws
// the projection with D3D's clip rules and world x view. OpenGL's matrices
// are reloaded only when what they must hold changes: a new world matrix
// costs one load.
#include <cstring>

#include "platform/gfx_gl.h"

namespace gfx_gl {

/*---- GfxDevice ----*/

GfxResult GlDevice::SetViewport(const GfxViewport& v) {
  if (v.width == 0 || v.height == 0 || v.x + v.width > bbWidth || v.y + v.height > bbHeight ||
      !(v.minZ >= 0.0f && v.minZ <= 1.0f && v.maxZ >= 0.0f && v.maxZ <= 1.0f))
    return GFXERR_INVALIDCALL;
  if (std::memcmp(&viewport, &v, sizeof v) == 0) return GFX_OK;
  viewport = v;
  // Both the pixel matrix and the pixel-centre fix depend on it.
  gls.projection = GlMatrix::Unknown;
  return GFX_OK;
}

GfxResult GlDevice::GetViewport(GfxViewport* v) {
  if (!v) return GFXERR_INVALIDCALL;
  *v = viewport;
  return GFX_OK;
}

GfxResult GlDevice::SetTransform(GfxTransformType type, const float m[16]) {
  if (!m) return GFXERR_INVALIDCALL;
  switch (type) {
    case GFXTS_WORLD:
      if (std::memcmp(world, m, sizeof world) == 0) return GFX_OK;
      std::memcpy(world, m, sizeof world);
      if (gls.modelview == GlMatrix::WorldView) gls.modelview = GlMatrix::Unknown;
      return GFX_OK;
    case GFXTS_VIEW:
      if (std::memcmp(view, m, sizeof view) == 0) return GFX_OK;
      std::memcpy(view, m, sizeof view);
      if (gls.modelview == GlMatrix::View || gls.modelview == GlMatrix::WorldView) gls.modelview = GlMatrix::Unknown;
      for (GlLightShadow& l : gls.lights) l.positionCurrent = false;
      lightsDirty = true;
      return GFX_OK;
    case GFXTS_PROJECTION:
      if (std::memcmp(projection, m, sizeof projection) == 0) return GFX_OK;
      std::memcpy(projection, m, sizeof projection);
      if (gls.projection == GlMatrix::Projection) gls.projection = GlMatrix::Unknown;
      return GFX_OK;
    default:
      return GFXERR_INVALIDCALL;
  }
}

/*---- into OpenGL ----*/

// A rectangle of the back buffer (top row first) in the target's rows: the
// window counts them upwards.
void GlDevice::FlipRect(const GfxViewport& v, GLint out[4]) const {
  out[0] = (GLint)v.x;
  out[1] = direct ? (GLint)(bbHeight - v.y - v.height) : (GLint)v.y;
  out[2] = (GLsizei)v.width;
  out[3] = (GLsizei)v.height;
}

void GlDevice::ApplyViewport() {
  GLint rect[4];
  FlipRect(viewport, rect);
  if (std::memcmp(rect, gls.viewport, sizeof rect) != 0) {
    gl.Viewport(rect[0], rect[1], rect[2], rect[3]);
    std::memcpy(gls.viewport, rect, sizeof rect);
  }
  if (!(gls.depthNear == viewport.minZ && gls.depthFar == viewport.maxZ)) {
    gl.DepthRange(viewport.minZ, viewport.maxZ);
    gls.depthNear = viewport.minZ;
    gls.depthFar = viewport.maxZ;
  }
}

void GlDevice::MatrixMode(GLenum mode) {
  if (gls.matrixMode == mode) return;
  gl.MatrixMode(mode);
  gls.matrixMode = mode;
}

void GlDevice::LoadModelview(GlMatrix what) {
  if (gls.modelview == what) return;
  MatrixMode(GL_MODELVIEW);
  if (what == GlMatrix::Identity) {
    gl.LoadIdentity();
  } else if (what == GlMatrix::View) {
    gl.LoadMatrixf(view);
  } else {
    float mv[16];
    Multiply(world, view, mv);
    gl.LoadMatrixf(mv);
  }
  gls.modelview = what;
}

void GlDevice::ApplyTransforms(bool rhw) {
  if (rhw) {
    if (gls.projection != GlMatrix::Pixels) {
      // Pixels straight to the viewport, pixel centres on integers, z as depth.
      const float vw = (float)viewport.width, vh = (float)viewport.height;
      const float dz = viewport.maxZ > viewport.minZ ? viewport.maxZ - viewport.minZ : 1.0f;
      float m[16] = {0};
      m[0] = 2.0f / vw;
      m[5] = 2.0f / vh;
      m[10] = 2.0f / dz;
      m[12] = (0.5f - (float)viewport.x) * 2.0f / vw - 1.0f;
      m[13] = (0.5f - (float)viewport.y) * 2.0f / vh - 1.0f;
      m[14] = -2.0f * viewport.minZ / dz - 1.0f;
      m[15] = 1.0f;
      MatrixMode(GL_PROJECTION);
      gl.LoadMatrixf(m);
      gls.projection = GlMatrix::Pixels;
    }
    LoadModelview(GlMatrix::Identity);
    return;
  }
  if (gls.projection != GlMatrix::Projection) {
    // D3D clip space has z in 0..w, y upwards where the back buffer's rows
    // run downwards, and pixel centres half a pixel off OpenGL's.
    float fix[16];
    Identity(fix);
    fix[5] = -1.0f;
    fix[10] = 2.0f;
    fix[14] = -1.0f;
    fix[12] = 1.0f / (float)viewport.width;
    fix[13] = 1.0f / (float)viewport.height;
    float p[16];
    Multiply(projection, fix, p);
    MatrixMode(GL_PROJECTION);
    gl.LoadMatrixf(p);
    gls.projection = GlMatrix::Projection;
  }
  LoadModelview(GlMatrix::WorldView);
}

}  // namespace gfx_gl
