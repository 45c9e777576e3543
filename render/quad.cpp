// The shared screen and world quads: setters for corners, colours and
// texture coordinates, the mouse tests and clipping the interface uses, the
// full-screen picture, and drawing straight from the quads' memory.
#include "render/quad.h"

#include <cmath>

#include "render/dev.h"
#include "render/tex.h"
#include "shell/cfg.h"
#include "shell/mouse.h"

// Keeps two shared scratch quads, one in screen pixels and one in world units, which callers shape
// step by step and then draw straight from memory as a two-triangle strip. Most screen setters
// take fractions of the screen and multiply by the configured size as they store, so turning,
// clipping and the mouse test work on pixels. Call order matters: a rect or line replaces the
// positions, while offset, scale, rotate and clip alter those already there. Drawing resets
// nothing, so depth, colour and texture coordinates carry over to the next use.
ScreenQuad QuadScreen;
WorldQuad  QuadWorld;

// Texture coordinates of the four corners, for either vertex type.
template <typename V>
static void SetCornerUV(V* c, float ul, float vt, float ur, float vb) {
  c[0].u = ul; c[0].v = vt;
  c[1].u = ur; c[1].v = vt;
  c[2].u = ul; c[2].v = vb;
  c[3].u = ur; c[3].v = vb;
}

// The same turned a quarter clockwise.
template <typename V>
static void SetCornerUVTransposed(V* c, float ul, float vt, float ur, float vb) {
  // With 0, 0, 1, 1 the top-left corner gets the image's bottom-left (0, 1) and the top-right
  // corner its top-left (0, 0), so the image's left edge runs along the top.
  c[0].u = ul; c[0].v = vb;
  c[1].u = ul; c[1].v = vt;
  c[2].u = ur; c[2].v = vb;
  c[3].u = ur; c[3].v = vt;
}

// The size is read at each call, so corners stored before a change of resolution keep their old
// pixel positions until they are set again.
static float QUAD_W() { return (float)Config.width; }
static float QUAD_H() { return (float)Config.height; }

/*---- screen quad ----*/

void QUAD_InitRHW() {
  // The position setters leave rhw alone, so this must have run before the first QUAD_Draw.
  for (PRCT_Vect& v : QuadScreen.c) v.rhw = QUAD_RHW;
}

// On an 800 by 600 screen, 0.25, 0.5, 0.75, 1 gives the pixels 200, 300 to 600, 600. The order of
// the edges is not checked, yet QUAD_IsMouseOver and QUAD_Clip count on x0 <= x1 and y0 <= y1.
void QUAD_SetRect(float x0, float y0, float x1, float y1) {
  const float w = QUAD_W(), h = QUAD_H();
  PRCT_Vect* c = QuadScreen.c;
  c[0].x = x0 * w; c[0].y = y0 * h;
  c[1].x = x1 * w; c[1].y = y0 * h;
  c[2].x = x0 * w; c[2].y = y1 * h;
  c[3].x = x1 * w; c[3].y = y1 * h;
}

void QUAD_SetDepth(float z) {
  for (PRCT_Vect& v : QuadScreen.c) v.z = z;
}

// The default colour stage doubles texture times colour, so half grey shows a texture at about its
// own brightness.
void QUAD_SetGrey() {
  const Colour grey{0x80, 0x80, 0x80, 0xFF};
  for (PRCT_Vect& v : QuadScreen.c) v.colour = grey;
}

void QUAD_SetColour(float r, float g, float b, float a) {
  const Colour colour = COLOUR_FromRGBA(r, g, b, a);
  for (PRCT_Vect& v : QuadScreen.c) v.colour = colour;
}

void QUAD_ResetUV() { QUAD_SetUV(0.0f, 0.0f, 1.0f, 1.0f); }

void QUAD_SetUV(float ul, float vt, float ur, float vb) { SetCornerUV(QuadScreen.c, ul, vt, ur, vb); }

void QUAD_SetUVTransposed(float ul, float vt, float ur, float vb) {
  SetCornerUVTransposed(QuadScreen.c, ul, vt, ur, vb);
}

// Here size is the side of a square texture in texels and must not be 0. For example 64, 0, 32, 32
// in a 256 texture gives u 0.25 to 0.375 and v 0 to 0.125.
void QUAD_SetUVPixels(int32_t x, int32_t y, int32_t w, int32_t h, int32_t size) {
  const float s = (float)size;
  QUAD_SetUV((float)x / s, (float)y / s, (float)(x + w) / s, (float)(y + h) / s);
}

void QUAD_Offset(float dx, float dy) {
  const float ox = dx * QUAD_W(), oy = dy * QUAD_H();
  for (PRCT_Vect& v : QuadScreen.c) {
    v.x += ox;
    v.y += oy;
  }
}

static void QUAD_Centre(float* px, float* py) {
  const PRCT_Vect* c = QuadScreen.c;
  *px = (c[0].x + c[1].x + c[2].x + c[3].x) / 4.0f;
  *py = (c[0].y + c[1].y + c[2].y + c[3].y) / 4.0f;
}

// Only both values at -1 select the centre; a single -1 is taken as a real point one screen off
// the edge. A factor of 2 about x 400 moves a corner at 300 to 200.
void QUAD_Scale(float factor, float px, float py) {
  float cx, cy;
  if (px == -1.0f && py == -1.0f) {
    QUAD_Centre(&cx, &cy);
  } else {
    cx = px * QUAD_W();
    cy = py * QUAD_H();
  }
  for (PRCT_Vect& v : QuadScreen.c) {
    v.x = cx + (v.x - cx) * factor;
    v.y = cy + (v.y - cy) * factor;
  }
}

// Turning is done in pixels, since turning fractions would skew the quad on a screen that is not
// square. With y down, a positive quarter turn takes the offset (10, 0) to (0, 10), which looks
// clockwise.
static void QUAD_RotatePixels(float angle, float cx, float cy) {
  const float c = std::cos(angle), s = std::sin(angle);
  for (PRCT_Vect& v : QuadScreen.c) {
    const float dx = v.x - cx, dy = v.y - cy;
    v.x = cx + (dx * c - dy * s);
    v.y = cy + (dx * s + dy * c);
  }
}

void QUAD_Rotate(float angle) {
  float cx, cy;
  QUAD_Centre(&cx, &cy);
  QUAD_RotatePixels(angle, cx, cy);
}

void QUAD_RotateAbout(float angle, float px, float py) { QUAD_RotatePixels(angle, px * QUAD_W(), py * QUAD_H()); }

// Either output pointer may be null when the caller needs just one coordinate.
void QUAD_RotateMouse(float angle, float px, float py, float* outX, float* outY) {
  const float c = std::cos(-angle), s = std::sin(-angle);
  const float dx = MouseState.x - px, dy = MouseState.y - py;
  if (outX) *outX = px + (dx * c - dy * s);
  if (outY) *outY = py + (dx * s + dy * c);
}

void QUAD_SetLine(float x0, float y0, float x1, float y1, float halfWidth) {
  const float w = QUAD_W(), h = QUAD_H();
  const float dx = x1 - x0, dy = y1 - y0;
  const float length = std::sqrt(dx * dx + dy * dy);
  const float sx = x0 * w, sy = y0 * h, ex = x1 * w, ey = y1 * h;
  PRCT_Vect* c = QuadScreen.c;
  // Written as a negated test so that a NaN length also ends here and never reaches the divisions
  // below.
  if (!(length > 0.0f)) {
    // No direction to widen along: all four corners on the point, nothing drawn.
    for (int i = 0; i < 4; i++) {
      c[i].x = sx;
      c[i].y = sy;
    }
    return;
  }
  // This is the segment's pixel direction turned a quarter, so the sides stay square to the line
  // at any aspect. A level line on an 800 wide screen with halfWidth 0.01 is widened 8 pixels each
  // way.
  const float ox = -dy * h * halfWidth / length, oy = dx * w * halfWidth / length;
  // The first two corners sit at the start and the last two at the end, so with plain texture
  // coordinates u runs across the line and v along it.
  c[0].x = sx + ox; c[0].y = sy + oy;
  c[1].x = sx - ox; c[1].y = sy - oy;
  c[2].x = ex + ox; c[2].y = ey + oy;
  c[3].x = ex - ox; c[3].y = ey - oy;
}

bool QUAD_IsMouseOver() {
  const float mx = MouseState.x * QUAD_W(), my = MouseState.y * QUAD_H();
  const PRCT_Vect* c = QuadScreen.c;
  // Only three corners are read, so the answer holds for an upright quad, not a turned one. A
  // point exactly on an edge counts as outside.
  return mx > c[0].x && mx < c[1].x && my > c[0].y && my < c[2].y;
}

// Needs an upright quad with its texture coordinates laid out as QUAD_SetUV does, because each cut
// copies one u down a side or one v along an edge.
bool QUAD_Clip(float left, float top, float right, float bottom) {
  PRCT_Vect* c = QuadScreen.c;
  if (right < c[0].x || left > c[1].x || bottom < c[0].y || top > c[2].y) return true;
  if (c[0].x < left) {
    const float span = c[1].x - c[0].x;
    // The coordinate moves by the share of the width cut off. For x 100 to 300, u 0 to 1 and left
    // 150, the share is 50 / 200 and u becomes 0.25.
    if (span != 0.0f) c[0].u += (c[1].u - c[0].u) * ((left - c[0].x) / span);
    c[0].x = c[2].x = left;
    c[2].u = c[0].u;
  }
  if (c[0].y < top) {
    const float span = c[2].y - c[0].y;
    if (span != 0.0f) c[0].v += (c[2].v - c[0].v) * ((top - c[0].y) / span);
    c[0].y = c[1].y = top;
    c[1].v = c[0].v;
  }
  if (right < c[1].x) {
    // The span is measured again because the left cut may have moved c0. Continuing that example
    // with right 250, u drops by 0.75 * 50 / 150 to 0.75.
    const float span = c[1].x - c[0].x;
    if (span != 0.0f) c[1].u += (c[0].u - c[1].u) * ((c[1].x - right) / span);
    c[1].x = c[3].x = right;
    c[3].u = c[1].u;
  }
  if (bottom < c[2].y) {
    const float span = c[2].y - c[0].y;
    if (span != 0.0f) c[2].v += (c[0].v - c[2].v) * ((c[2].y - bottom) / span);
    c[2].y = c[3].y = bottom;
    c[3].v = c[2].v;
  }
  return false;
}

// Blends along the top and bottom edges by s, then between them by t, so it also works on turned
// quads. Values outside 0..1 extend past the edges.
void QUAD_PointAt(Vector& out, float s, float t) {
  const PRCT_Vect* c = QuadScreen.c;
  const float topX = c[0].x + (c[1].x - c[0].x) * s, topY = c[0].y + (c[1].y - c[0].y) * s;
  const float topZ = c[0].z + (c[1].z - c[0].z) * s;
  const float botX = c[2].x + (c[3].x - c[2].x) * s, botY = c[2].y + (c[3].y - c[2].y) * s;
  const float botZ = c[2].z + (c[3].z - c[2].z) * s;
  out.x = (topX + (botX - topX) * t) / QUAD_W();
  out.y = (topY + (botY - topY) * t) / QUAD_H();
  out.z = topZ + (botZ - topZ) * t;
}

void QUAD_Draw() {
  if (!DEV_Device || DEV_DrawingHeld) return;
  DEV_SetFVF(MTL_FVF_PRCT);
  // The 2 counts triangles, not vertices. The device reads the corners during the call, so the
  // quad may be refilled straight afterwards.
  DEV_Device->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, QuadScreen.c, sizeof(PRCT_Vect));
}

void QUAD_DrawFullScreen(int32_t texture, bool neutral, bool full, bool mirror, bool flip) {
  if (texture != 0) DEV_SetTexture(texture, 0);
  else texture = DEV_GetTexture(0);

  // Filter and clamp are noted here so that the caller gets them back after the draw.
  const bool linear = DEV_IsLinearFilter();
  const int32_t clamp = DEV_GetClamp();
  bool pointed = false;
  // After a reset the bound id is the unknown marker: no image to match.
  if (linear && Config.width == 1024 && Config.height == 768 && texture > 0 && texture < TEX_MAX &&
      TextureSlots[texture].width == 1024.0f && TextureSlots[texture].height == 768.0f) {
    // Image and screen match texel for pixel here, so linear filtering could only blur the
    // picture.
    DEV_SetLinearFilter(false);
    pointed = true;
  }
  DEV_SetClamp(DEV_CLAMP_V);

  // Without full, the picture uses the corners already set, and the small shift below is added to
  // them on each call.
  if (full) QUAD_SetRect(0.0f, 0.0f, 1.0f, 1.0f);
  if (neutral) QUAD_SetColour(0.5f, 0.5f, 0.5f, 1.0f);
  if (flip) {
    QUAD_Offset(0.0f, 0.001f);
    if (mirror) QUAD_SetUV(1.0f, 1.0f, 0.0f, 0.0f);
    else QUAD_SetUV(0.0f, 1.0f, 1.0f, 0.0f);
  } else {
    QUAD_Offset(0.0f, -0.001f);
    if (mirror) QUAD_SetUV(1.0f, 0.0f, 0.0f, 1.0f);
    else QUAD_SetUV(0.0f, 0.0f, 1.0f, 1.0f);
  }

  QUAD_Draw();
  if (pointed) DEV_SetLinearFilter(true);
  DEV_SetClamp(clamp);
}

/*---- world quad ----*/

void QUAD3D_SetRect(float x0, float y0, float x1, float y1, float z) {
  PNCT_Vect* c = QuadWorld.c;
  c[0].x = x0; c[0].y = y0;
  c[1].x = x1; c[1].y = y0;
  c[2].x = x0; c[2].y = y1;
  c[3].x = x1; c[3].y = y1;
  for (int i = 0; i < 4; i++) c[i].z = z;
}

void QUAD3D_SetCorners(const Vector& c0, const Vector& c1, const Vector& c2, const Vector& c3) {
  const Vector* in[4] = {&c0, &c1, &c2, &c3};
  for (int i = 0; i < 4; i++) {
    QuadWorld.c[i].x = in[i]->x;
    QuadWorld.c[i].y = in[i]->y;
    QuadWorld.c[i].z = in[i]->z;
  }
}

void QUAD3D_Offset(float dx, float dy) {
  for (PNCT_Vect& v : QuadWorld.c) {
    v.x += dx;
    v.y += dy;
  }
}

static void QUAD3D_Pivot(float px, float py, float* cx, float* cy) {
  if (px == -1.0f && py == -1.0f) {
    const PNCT_Vect* c = QuadWorld.c;
    *cx = (c[0].x + c[1].x + c[2].x + c[3].x) / 4.0f;
    *cy = (c[0].y + c[1].y + c[2].y + c[3].y) / 4.0f;
  } else {
    *cx = px;
    *cy = py;
  }
}

void QUAD3D_Scale(float sx, float sy, float px, float py) {
  // A sy of -1 is a real vertical mirror only when sx is -1 too; a call with 2, -1 scales both
  // ways by 2.
  if (sy == -1.0f && sx != -1.0f) sy = sx;
  float cx, cy;
  QUAD3D_Pivot(px, py, &cx, &cy);
  for (PNCT_Vect& v : QuadWorld.c) {
    v.x = cx + (v.x - cx) * sx;
    v.y = cy + (v.y - cy) * sy;
  }
}

// Only x and y turn; z and the normals stay as they were, so lit quads may need new normals
// afterwards.
void QUAD3D_Rotate(float angle, float px, float py) {
  float cx, cy;
  QUAD3D_Pivot(px, py, &cx, &cy);
  const float c = std::cos(angle), s = std::sin(angle);
  for (PNCT_Vect& v : QuadWorld.c) {
    const float dx = v.x - cx, dy = v.y - cy;
    v.x = cx + (dx * c - dy * s);
    v.y = cy + (dx * s + dy * c);
  }
}

void QUAD3D_SetNormal(const Vector& n) { QUAD3D_SetNormals(n, n, n, n); }

// The normals are stored at the length given; nothing here normalises them.
void QUAD3D_SetNormals(const Vector& n0, const Vector& n1, const Vector& n2, const Vector& n3) {
  const Vector* in[4] = {&n0, &n1, &n2, &n3};
  for (int i = 0; i < 4; i++) {
    QuadWorld.c[i].nx = in[i]->x;
    QuadWorld.c[i].ny = in[i]->y;
    QuadWorld.c[i].nz = in[i]->z;
  }
}

void QUAD3D_SetColour(float r, float g, float b, float a) { QUAD3D_SetColourDword(COLOUR_FromRGBA(r, g, b, a)); }

void QUAD3D_SetColourDword(Colour colour) {
  for (PNCT_Vect& v : QuadWorld.c) v.colour = colour;
}

void QUAD3D_SetUV(float ul, float vt, float ur, float vb) { SetCornerUV(QuadWorld.c, ul, vt, ur, vb); }

void QUAD3D_SetUVTransposed(float ul, float vt, float ur, float vb) {
  SetCornerUVTransposed(QuadWorld.c, ul, vt, ur, vb);
}

void QUAD3D_PointAt(Vector& out, float s, float t) {
  const PNCT_Vect* c = QuadWorld.c;
  const Vector top{c[0].x + (c[1].x - c[0].x) * s, c[0].y + (c[1].y - c[0].y) * s, c[0].z + (c[1].z - c[0].z) * s};
  const Vector bot{c[2].x + (c[3].x - c[2].x) * s, c[2].y + (c[3].y - c[2].y) * s, c[2].z + (c[3].z - c[2].z) * s};
  out.x = top.x + (bot.x - top.x) * t;
  out.y = top.y + (bot.y - top.y) * t;
  out.z = top.z + (bot.z - top.z) * t;
}

void QUAD3D_Draw() {
  if (!DEV_Device || DEV_DrawingHeld) return;
  DEV_SetFVF(MTL_FVF_PNCT);
  DEV_Device->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, QuadWorld.c, sizeof(PNCT_Vect));
}
