// What the script suites share: the log in a fresh data folder,
// objects carrying script texts (written with LF and run with the CR LF
// line ends the content has), levels from chunks of our own chunk writer,
// frames of the world update with a fixed frame time, and puppets on
// meshes of our own writer.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <string>

#include "effects/fx.h"
#include "effects/pup.h"
#include "effects/streamer.h"
#include "platform/gfx_fake.h"
#include "render/dev.h"
#include "render/mesh.h"
#include "script/scene.h"
#include "script/scr.h"
#include "shell/app.h"
#include "shell/log.h"
#include "shell/maths.h"
#include "shell/mem.h"
#include "shell/paths.h"
#include "shell/utf.h"
#include "support/files.h"
#include "support/mesh_blocks.h"
#include "support/world.h"
#include "world/cam.h"
#include "world/det.h"
#include "world/leech.h"
#include "world/transanim.h"
#include "world/walk.h"

namespace script_fixture {

class ScriptTest : public worldtest::WorldTest {
 protected:
  std::deque<std::string> texts;   // script texts stay where objects point
  uint32_t randState = 0;
  FakeGfxDevice* device = nullptr;

  void SetUp() override {
    WorldTest::SetUp();
    randState = MATH_TestGetRandState();
    STREAMER_ClearAll();
    CAM_Reset();
    WALK_Reset();
    LEECH_Reset();
    DET_Reset();
    TRANSANIM_Clear();
    FX_ResetScreen();
    SCENE_Clear();
    SCR_ForgetReports();
    memset(&SCR_Args, 0, sizeof SCR_Args);
    WORLD_Hooks.clearLevel = ClearLevel;
    FrameTimer.scaledFrameSeconds = 0.1f;
    FrameTimer.smoothedFrameSeconds = 0.1f;
    FrameTimer.timeScale = 1.0f;
  }

  void TearDown() override {
    ClearLevel();
    FX_ResetScreen();
    STREAMER_ClearAll();
    PUP_SetEventRunner(nullptr);
    if (device) {
      PUP_Reset();
      MESH_Reset();   // the rows' buffers belong to the device
      DEV_Device = nullptr;
      delete device;
      device = nullptr;
    }
    FrameTimer.scaledFrameSeconds = FrameTimer.smoothedFrameSeconds = 0.0f;
    MATH_TestSetRandState(randState);
    WorldTest::TearDown();
  }

  // The level's end, as the game clears it.
  static void ClearLevel() {
    SCR_ClearRoutines();
    SCENE_Clear();
    LVL_Reset();
    OBJ_ResetItemLinksAtEnd();
    OBJ_DestroyAll();
    LEECH_Clear();
    WALK_Clear();
    CAM_Clear();
  }

  // Registers the chunk and starts it as the current level; false when the
  // writer or the level table refuses it.
  static bool Level(const std::string& description, const char* name) {
    if (!worldtest::RegisterChunk(description)) return false;
    LVL_Start(name);
    return LvlCurrent != nullptr;
  }
  // The object made from the current level's template of that name.
  static Object* Made(const char* name) {
    Template* t = nullptr;
    return LVL_NextTemplate(&t, name, nullptr) ? OBJ_FindByTemplate(t) : nullptr;
  }

  bool Logged(const std::string& line) const { return Log().find(line) != std::string::npos; }

  // The text with CR LF line ends, kept for the test's length.
  const char* Text(const std::string& lf) {
    std::string crlf;
    for (char c : lf) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    texts.push_back(crlf);
    return texts.back().c_str();
  }

  // A running object with the script, in the dynamic list unless asked.
  Object* Make(const std::string& script, ObjectList* list = nullptr) {
    Object* obj = OBJ_New(nullptr, list);
    obj->state = OBJ_STATE_RUNNING;
    obj->scriptText = script.empty() ? nullptr : Text(script);
    return obj;
  }

  // As made from a template: its events registered, SETUP and MAIN started.
  Object* Spawn(const std::string& script, ObjectList* list = nullptr) {
    Object* obj = Make(script, list);
    SCR_RegisterEvents(obj);
    OBJ_StartScripts(obj);
    return obj;
  }

  // One world update in the game's order (without the camera, which
  // follows the game mode): routines, scenes, walkers, transform
  // animations, leeches, the scheduler (which destroys the dying),
  // detectors and puppets.
  static void Frame() {
    SCR_UpdateAll();
    SCENE_Update();
    WALK_UpdateAll();
    TRANSANIM_UpdateAll();
    LEECH_Update(true);
    OBJ_UpdateAll(false);
    LEECH_Update(false);
    DET_Update();
    PUP_UpdateAll();
  }
  static void Frames(int n) {
    for (int i = 0; i < n; i++) Frame();
  }

  static int Routines() {
    int n = 0;
    for (int i = 1; i < SCR_ROUTINES; i++) n += SCR_Routines[i].inUse;
    return n;
  }
  static const ScriptRoutine* RoutineNamed(const char* name, const Object* owner = nullptr) {
    for (int i = 1; i < SCR_ROUTINES; i++) {
      const ScriptRoutine& r = SCR_Routines[i];
      if (r.inUse && strcmp(r.name, name) == 0 && (!owner || r.owner == owner)) return &r;
    }
    return nullptr;
  }

  // A mesh row with two bones on the recording device, and an object with
  // a puppet on it.
  int32_t BonedRow() {
    if (!device) {
      device = new FakeGfxDevice();
      DEV_Device = device;
      MESH_Reset();
      PUP_Reset();
    }
    if (const int32_t loaded = MESH_Find("BFM_TWO")) return loaded;
    const std::vector<uint8_t> bytes = testmesh::Build(testmesh::kTwoBones);
    uint8_t* block = testmesh::Tracked(bytes);
    const int32_t row = MESH_Load("BFM_TWO", block, (int32_t)bytes.size());
    EXPECT_NE(row, 0);
    return row;
  }
  Object* MakePuppet(const std::string& script = "") {
    const int32_t row = BonedRow();
    Object* obj = Make(script);
    OBJ_Current = obj;
    OBJ_SetMesh(obj, row, true);
    OBJ_Current = obj;
    obj->renderType = OBJ_RENDER_PUPPET;
    PUP_UpdateBones(obj);
    return obj;
  }
};

inline void ExpectVector(const Vector& got, const Vector& want, const std::string& what, float eps = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, eps) << what;
  EXPECT_NEAR(got.y, want.y, eps) << what;
  EXPECT_NEAR(got.z, want.z, eps) << what;
}

}  // namespace script_fixture
