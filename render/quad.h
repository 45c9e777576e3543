// The two shared scratch quads: a screen quad of four pre-transformed
// vertices in pixels and a world quad of four world vertices with normals.
// A drawing routine sets what it needs, then draws at once (QUAD_Draw,
// QUAD3D_Draw) or hands the four corners to a material's queue. Both keep
// their values between uses. Corners: c0 top-left, c1 top-right, c2
// bottom-left, c3 bottom-right; drawn as the triangles (c0 c1 c2), (c2 c1 c3).
#pragma once
#include <cstdint>

#include "render/mtl.h"
#include "render/vec.h"

constexpr float QUAD_RHW = 0.5f;
constexpr uint32_t QUAD_GREY = 0xFF808080u;

struct ScreenQuad {
  PRCT_Vect c[4];
};
struct WorldQuad {
  PNCT_Vect c[4];
};

extern ScreenQuad QuadScreen;
extern WorldQuad  QuadWorld;

/*---- screen quad: normalised inputs run 0..1 across the screen, y down ----*/

void QUAD_InitRHW();                                          // rhw 0.5 on all corners
void QUAD_SetRect(float x0, float y0, float x1, float y1);
void QUAD_SetDepth(float z);
void QUAD_SetGrey();                                          // 0xFF808080
void QUAD_SetColour(float r, float g, float b, float a);      // x 255 truncated
void QUAD_ResetUV();                                          // 0..1 across and down
void QUAD_SetUV(float ul, float vt, float ur, float vb);
void QUAD_SetUVTransposed(float ul, float vt, float ur, float vb);   // a quarter turn clockwise
void QUAD_SetUVPixels(int32_t x, int32_t y, int32_t w, int32_t h, int32_t size);
void QUAD_Offset(float dx, float dy);
// About the normalised point, or the corners' average when both are -1.
void QUAD_Scale(float factor, float px, float py);
void QUAD_Rotate(float angle);                                // about the corners' average; clockwise on screen
void QUAD_RotateAbout(float angle, float px, float py);
// The normalised mouse position turned by -angle about (px, py).
void QUAD_RotateMouse(float angle, float px, float py, float* outX, float* outY);
// A quad along a segment; a segment of no length gives a quad of no area.
void QUAD_SetLine(float x0, float y0, float x1, float y1, float halfWidth);
bool QUAD_IsMouseOver();                                      // strictly inside c0..c1 across, c0..c2 down
// True when the quad lies wholly outside the pixel rectangle (unchanged);
// else cuts it to the rectangle, texture coordinates along, and gives false.
bool QUAD_Clip(float left, float top, float right, float bottom);
void QUAD_PointAt(Vector& out, float s, float t);             // x, y normalised, z as is
void QUAD_Draw();                                             // the caller's texture and states
// A picture over the screen; texture 0 keeps the bound one.
void QUAD_DrawFullScreen(int32_t texture, bool neutral, bool full, bool mirror, bool flip);

/*---- world quad ----*/

void QUAD3D_SetRect(float x0, float y0, float x1, float y1, float z);
void QUAD3D_SetCorners(const Vector& c0, const Vector& c1, const Vector& c2, const Vector& c3);
void QUAD3D_Offset(float dx, float dy);
// sy -1 (with sx not -1) means sy = sx; pivot both -1: the corners' average.
void QUAD3D_Scale(float sx, float sy, float px, float py);
void QUAD3D_Rotate(float angle, float px, float py);          // about z through the pivot
void QUAD3D_SetNormal(const Vector& n);
void QUAD3D_SetNormals(const Vector& n0, const Vector& n1, const Vector& n2, const Vector& n3);
void QUAD3D_SetColour(float r, float g, float b, float a);
void QUAD3D_SetColourDword(Colour colour);
void QUAD3D_SetUV(float ul, float vt, float ur, float vb);
void QUAD3D_SetUVTransposed(float ul, float vt, float ur, float vb);
void QUAD3D_PointAt(Vector& out, float s, float t);
void QUAD3D_Draw();                                           // with whatever world transform is set
