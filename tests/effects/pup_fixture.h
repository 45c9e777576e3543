// Shared pieces of the puppet and bone suites: meshes and animations written
// by our own tools and loaded as the archive hands them over, objects made
// into puppets, and single playback steps of a chosen length.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effects/bone.h"
#include "effects/pup.h"
#include "shell/maths.h"
#include "render/mesh.h"
#include "render/render_fixture.h"
#include "shell/app.h"
#include "shell/mem.h"
#include "support/mesh_blocks.h"
#include "tools/lib/bfm_write.h"
#include "tools/lib/pan_write.h"
#include "world/obj.h"

namespace pup_fixture {

using testmesh::Tracked;

inline std::vector<uint8_t> MeshBytes(const std::string& description) { return testmesh::Build(description); }

inline std::vector<uint8_t> AnimBytes(const PanwAnim& anim) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(PANW_Build(anim, &out, &error)) << error;
  return out;
}

// A root and a tip placed at the root's end point.
inline const char* const TWO_BONES = testmesh::kTwoBones;

// Keys at the given times; key k gives bone b the direction (k, 1, b), the
// up (0, k, 1) and the scale (1 + k, 1, 1 + b), the root (k, 0, 0), and the
// event text "EVENT k" when asked.
inline PanwAnim Keyed(const std::vector<float>& times, int32_t bones, bool events = true, float timeScale = 1) {
  PanwAnim anim;
  anim.timeScale = timeScale;
  anim.boneCount = bones;
  for (size_t k = 0; k < times.size(); k++) {
    PanwKey key;
    key.time = times[k];
    key.root[0] = (float)k;
    for (int32_t b = 0; b < bones; b++)
      key.bones.push_back({(float)k, 1, (float)b, 0, (float)k, 1, 1 + (float)k, 1, 1 + (float)b});
    if (events) key.event = "EVENT " + std::to_string(k);
    anim.keys.push_back(key);
  }
  return anim;
}

inline std::vector<std::string> gEvents;

class PupTest : public render_fixture::RenderTest {
protected:
  uint32_t randState = 0;

  void SetUp() override {
    RenderTest::SetUp();
    OBJ_InitLists();
    PUP_Reset();
    gEvents.clear();
    PUP_SetEventRunner([](const char* text, Object* obj) {
      gEvents.push_back(std::string(text) + (obj == OBJ_Current ? "" : " (not current)"));
    });
    randState = MATH_TestGetRandState();
    FrameTimer.scaledFrameSeconds = 0;
  }

  void TearDown() override {
    OBJ_DestroyAll();
    OBJ_Current = nullptr;
    PUP_Reset();
    PUP_SetEventRunner(nullptr);
    MATH_TestSetRandState(randState);
    FrameTimer.scaledFrameSeconds = 0;
    RenderTest::TearDown();
  }

  int32_t LoadMesh(const char* name, const std::string& description) {
    const std::vector<uint8_t> bytes = MeshBytes(description);
    const int32_t row = MESH_Load(name, Tracked(bytes), (int32_t)bytes.size());
    EXPECT_NE(row, 0) << name;
    return row;
  }

  int32_t Register(const char* name, const PanwAnim& anim) {
    const std::vector<uint8_t> bytes = AnimBytes(anim);
    uint8_t* block = Tracked(bytes);
    const int32_t index = PUP_RegisterAnim(name, block, (int32_t)bytes.size());
    EXPECT_NE(index, 0) << name;
    if (!index || PanSlots[index].block != block) MEM_Free(block, "test");
    return index;
  }

  // A running dynamic object with the row (a private copy and a puppet when
  // the row has bones); it is left as the current object.
  Object* MakePuppet(int32_t row) {
    Object* obj = OBJ_New(nullptr, nullptr);
    obj->state = OBJ_STATE_RUNNING;
    OBJ_Current = obj;
    OBJ_SetMesh(obj, row, true);
    OBJ_Current = obj;
    return obj;
  }

  // Sets the animation and drops its starting blend, so poses are the keys'.
  static void Play(Object* obj, int32_t anim, bool keepTime = false) {
    OBJ_Current = obj;
    EXPECT_TRUE(PUP_SetAnim(anim, keepTime));
    PUP_BlendFromPose(0);
  }

  static void Step(Object* obj, float seconds) {
    FrameTimer.scaledFrameSeconds = seconds;
    OBJ_Current = obj;
    PUP_Update();
  }
};

inline void ExpectNear(const Vector& got, const Vector& want, const std::string& what, float eps = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, eps) << what;
  EXPECT_NEAR(got.y, want.y, eps) << what;
  EXPECT_NEAR(got.z, want.z, eps) << what;
}

}  // namespace pup_fixture
