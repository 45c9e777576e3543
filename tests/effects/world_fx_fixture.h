// Shared pieces of the suites of the effects that live in the world
// (streamers, trails, cloth, water, disco lights): the world fixture with
// area 1 shown, the frame allocator and two materials (a world-quad one and
// a screen-quad one), a fixed frame time, and the quads a material queued.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "render/mtl.h"
#include "render/view.h"
#include "shell/app.h"
#include "shell/mem.h"
#include "support/world.h"

namespace worldfx {

// The four corners of one queued quad (stored c0 c1 c2, c2 c1 c3).
struct Quad {
  PNCT_Vect c[4];
};

inline std::vector<Quad> QueuedQuads(int32_t material) {
  std::vector<Quad> out;
  MRM_QuadPNCT* q = MTL_GetQuadPNCT(material);
  if (!q) return out;
  std::vector<PNCT_Vect> v;
  for (QuadBuffer_PNCT* b = q->head; b; b = b->next)
    for (int32_t i = 0; i < b->used; i++) v.push_back(b->vertices[i]);
  for (size_t i = 0; i + 6 <= v.size(); i += 6) out.push_back(Quad{{v[i], v[i + 1], v[i + 2], v[i + 5]}});
  return out;
}

inline Vector Pos(const PNCT_Vect& v) { return Vector{v.x, v.y, v.z}; }
inline float Distance(const Vector& a, const Vector& b) {
  return VEC_Length(Vector{a.x - b.x, a.y - b.y, a.z - b.z});
}
inline float Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

class WorldFxTest : public worldtest::WorldTest {
protected:
  int32_t quadMaterial = 0;     // world quads
  int32_t screenMaterial = 0;   // screen quads: never drawn on by these effects

  void SetUp() override {
    WorldTest::SetUp();
    MEM_F_Init();
    MEM_F_Reset();
    MTL_Init();
    quadMaterial = MTL_Create("MTL_TEST_QUAD", MTL_KIND_QUAD_PNCT, 60);
    screenMaterial = MTL_Create("MTL_TEST_SCREEN", MTL_KIND_QUAD_PRCT, 90);
    Areas[1].state = AREA_SHOWN;
    ViewCamera = ViewCameraRec{};
    ViewCamera.direction = Vector{0.0f, 1.0f, 0.0f};
    FrameTimer.scaledFrameSeconds = 1.0f / 60.0f;
  }
  void TearDown() override {
    MTL_ClearAll();
    MEM_F_Reset();
    FrameTimer.scaledFrameSeconds = 0.0f;
    WorldTest::TearDown();
  }
  // A new frame: last frame's queues and scratch go.
  void NextFrame() {
    MTL_ClearAll();
    MEM_F_Reset();
  }
  // A dynamic object without a process, running and in area 1.
  Object* Owner(const Vector& position, float scale = 1.0f) {
    Object* o = OBJ_New(nullptr, nullptr);
    o->state = OBJ_STATE_RUNNING;
    o->area = 1;
    o->transform.position = position;
    o->transform.scale = Vector{scale, scale, scale};
    return o;
  }
};

}  // namespace worldfx
