// Walkers: each mode over a fixed stretch of game time at two frame rates,
// against hand-computed ends: straight walks land exactly, jumps end a step
// beyond with no lift, falls glide and sink, follows stop near or receding,
// latches wake their routines and stay; walks with nothing to do end at once.
#include "world/walk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/maths.h"
#include "effects/pup.h"
#include "support/mesh_blocks.h"
#include "script/scr.h"
#include "support/world.h"
#include "tools/lib/pan_write.h"
#include "world/cam.h"

namespace {

class WalkTest : public worldtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    WALK_Reset();
  }
  // A walker for a new object standing at from.
  static Walker* Walk(const Vector& from, int32_t mode, const Vector& to, float speed) {
    Object* o = OBJ_New(nullptr, nullptr);
    o->transform.position = from;
    OBJ_Current = o;
    Walker* w = WALK_New();
    w->mode = mode;
    w->target = to;
    w->speed = speed;
    return w;
  }
  // Steps every walker for the given seconds at the frame rate; the frames taken.
  static int Run(float seconds, float fps) {
    FrameTimer.scaledFrameSeconds = 1.0f / fps;
    const int frames = (int)std::lround(seconds * fps);
    for (int i = 0; i < frames; i++) WALK_UpdateAll();
    return frames;
  }
};

TEST_F(WalkTest, AStraightWalkTakesItsTimeAndEndsOnTheTargetAtAnyFrameRate) {
  for (float fps : {30.0f, 60.0f, 144.0f}) {
    for (int32_t easing : {WALK_EASE_LINEAR, WALK_EASE_SINE, WALK_EASE_COSINE}) {
      WALK_Reset();
      Walker* w = Walk(Vector{1, 2, 3}, WM_STRAIGHT, Vector{7, 10, 3}, 5.0f);   // 10 long at 5 a second
      w->easing = easing;
      Object* o = w->object;
      Run(1.0f, fps);
      EXPECT_TRUE(w->inUse);
      EXPECT_NEAR(w->elapsed, 1.0f, 1e-4);
      const float half = WALK_Ease(w, 0.5f);
      EXPECT_NEAR(o->transform.position.x, 1 + 6 * half, 1e-3) << fps << " " << easing;
      Run(1.05f, fps);
      EXPECT_FALSE(w->inUse) << fps;
      EXPECT_EQ(o->transform.position.x, 7.0f) << fps << " " << easing;
      EXPECT_EQ(o->transform.position.y, 10.0f);
    }
  }
  Walker w{};
  w.easing = WALK_EASE_COSINE;
  EXPECT_LT(WALK_Ease(&w, 0.1f), 0.1f);   // a slow start
  w.easing = WALK_EASE_SINE;
  EXPECT_GT(WALK_Ease(&w, 0.1f), 0.1f);   // a fast one
  w.easing = 0;
  EXPECT_EQ(WALK_Ease(&w, 0.3f), 0.3f);
}

TEST_F(WalkTest, AJumpEndsAStepBeyondItsTargetWithNoLift) {
  for (float fps : {30.0f, 60.0f}) {
    WALK_Reset();
    Walker* w = Walk(Vector{0, 0, 0}, WM_JUMP, Vector{0, 4, 0}, 2.0f);
    w->height = 1.5f;
    Object* o = w->object;
    Run(1.0f, fps);   // half way: at the top of the arc
    EXPECT_NEAR(o->transform.position.y, 2.0f, 1e-4);
    EXPECT_NEAR(o->transform.position.z, 1.5f, 1e-3);
    Run(1.1f, fps);
    EXPECT_FALSE(w->inUse);
    EXPECT_GE(o->transform.position.y, 4.0f);
    EXPECT_LE(o->transform.position.y, 4.0f + 2.0f / fps + 1e-4f);   // one frame's step at the most
    EXPECT_NEAR(o->transform.position.z, 0.0f, 1e-5);
  }
}

TEST_F(WalkTest, AFallGlidesToItsTargetAndSinksFromItsHeight) {
  Walker* w = Walk(Vector{0, 0, 10}, WM_FALL, Vector{3, 4, 2}, 5.0f);   // 5 across, 8 down
  Object* o = w->object;
  Run(0.5f, 60.0f);
  EXPECT_NEAR(o->transform.position.x, 1.5f, 1e-4);
  EXPECT_NEAR(o->transform.position.z, 2.0f + 8.0f * std::cos(0.5f * MATH_PI / 2.0f), 1e-3);
  Run(0.6f, 60.0f);
  EXPECT_FALSE(w->inUse);
  EXPECT_EQ(o->transform.position.z, 2.0f);
  // Straight down: no way across to measure, so it lands at once.
  Walker* down = Walk(Vector{1, 1, 9}, WM_FALL, Vector{1, 1, 0}, 5.0f);
  Run(1.0f / 60.0f, 60.0f);
  EXPECT_FALSE(down->inUse);
  EXPECT_EQ(down->object->transform.position.z, 0.0f);
  EXPECT_FALSE(std::isnan(down->object->transform.position.x));
}

TEST_F(WalkTest, WalksWithNothingToDoEndAtOnceOnTheirTarget) {
  struct Case {
    int32_t mode;
    Vector to;
    float speed;
  };
  const Case cases[] = {
      {WM_JUMP, {0, 0, 0}, 3.0f},     // no length
      {WM_JUMP, {0, 5, 0}, 0.0f},     // no speed
      {WM_STRAIGHT, {0, 0, 0}, 3.0f},
      {WM_STRAIGHT, {0, 5, 0}, 0.0f},
      {WM_STRAIGHT, {0, 5, 0}, -2.0f},
      {WM_FALL, {0, 5, -1}, 0.0f},
  };
  for (const Case& c : cases) {
    WALK_Reset();
    Walker* w = Walk(Vector{0, 0, 0}, c.mode, c.to, c.speed);
    FrameTimer.scaledFrameSeconds = 0.0f;   // even in a paused frame
    WALK_UpdateAll();
    EXPECT_FALSE(w->inUse) << c.mode << " " << c.speed;
    const Vector& p = w->object->transform.position;
    EXPECT_FALSE(std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z)) << c.mode;
    EXPECT_NEAR(p.y, c.to.y, 1e-5) << c.mode << " " << c.speed;
  }
}

TEST_F(WalkTest, AFollowGoesAlongItsDirectionUntilNearOrReceding) {
  Walker* w = Walk(Vector{0, 0, 0}, WM_FOLLOW, Vector{0, 10, 0}, 4.0f);
  w->pathLength = 1.0f;   // ends within 1
  Object* o = w->object;
  Run(2.0f, 60.0f);
  EXPECT_TRUE(w->inUse);
  EXPECT_NEAR(o->transform.position.y, 8.0f, 1e-3);
  EXPECT_NEAR(w->progress, 0.8f - 4.0f / 60.0f / 10.0f, 1e-3);   // from the distance before the step
  Run(1.0f, 60.0f);
  EXPECT_FALSE(w->inUse);
  EXPECT_LT(10.0f - o->transform.position.y, 1.0f + 4.0f / 60.0f);
  // Heading away from its target it stops at once.
  Walker* away = Walk(Vector{0, 0, 0}, WM_FOLLOW, Vector{0, -10, 0}, 4.0f);
  Run(3.0f / 60.0f, 60.0f);
  EXPECT_FALSE(away->inUse);
  EXPECT_GT(away->object->transform.position.y, 0.0f);
  // A target where it started: no division by a length of 0.
  Walker* here = Walk(Vector{0, 0, 0}, WM_FOLLOW, Vector{0, 0, 0}, 4.0f);
  here->pathLength = 0.0f;
  Run(1.0f / 60.0f, 60.0f);
  EXPECT_FALSE(std::isnan(here->progress));
}

TEST_F(WalkTest, ALatchComesToTheCameraWakesItsRoutinesAndStays) {
  CamView.eye = Vector{0, -10, 5};
  CamView.direction = Vector{0, 1, 0};
  Walker* w = Walk(Vector{0, 0, 0}, WM_LATCH, Vector{0, 2, 0}, 6.0f);   // no player: the target as it is
  Object* o = w->object;
  // A routine of the object waiting for its walk.
  static const char text[] = "SLEEP(1000)";
  ScriptRoutine* waiting = SCR_StartRoutine(text, "WAITER", o);
  ASSERT_NE(waiting, nullptr);
  waiting->state = SCR_STATE_WALK;
  Run(1.0f, 60.0f);
  EXPECT_EQ(waiting->state, SCR_STATE_WALK) << "not there yet";
  const float length = std::sqrt(0.0f + 8.0f * 8.0f + 5.0f * 5.0f);
  EXPECT_NEAR(w->speed, length / 6.0f, 1e-5);   // the duration
  Run(length / 6.0f, 60.0f);
  EXPECT_TRUE(w->inUse);
  EXPECT_EQ(waiting->state, SCR_STATE_RUN) << "woken at the camera";
  EXPECT_NEAR(o->transform.position.y, -8.0f, 1e-4);
  EXPECT_NEAR(o->transform.position.z, 5.0f, 1e-4);
  EXPECT_NEAR(o->transform.direction.y, -1.0f, 1e-4);   // facing the camera
  waiting->state = SCR_STATE_WALK;
  Run(1.0f / 60.0f, 60.0f);
  EXPECT_EQ(waiting->state, SCR_STATE_RUN) << "every frame from then on";
  SCR_ClearRoutines();
}

TEST_F(WalkTest, WalkersBelongToTheirObjectsAndStartTheirAnimationOnce) {
  // A walker on a puppet of two bones, with an animation for them.
  const int32_t row = worldtest::LoadMesh(
      "BFM_WALKER", "bone ROOT 0  0 0 0  0 1 0  0 0 1  1 none\nbone TIP 0  0 1 0  0 1 0  0 0 1  1 end\ngroup 0\nskin 0 1\nbox 1 1 1\n");
  ASSERT_NE(row, 0);
  PanwAnim anim;
  anim.boneCount = 2;
  for (float t : {0.0f, 1.0f}) anim.keys.push_back(PanwKey{t, {0, 0, 0}, {{0, 1, 0, 0, 0, 1, 1, 1, 1}, {0, 1, 0, 0, 0, 1, 1, 1, 1}}, ""});
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(PANW_Build(anim, &bytes, &error)) << error;
  const int32_t walkAnim = PUP_RegisterAnim("PAN_WALK", testmesh::Tracked(bytes), (int32_t)bytes.size());
  ASSERT_GT(walkAnim, 0);
  Walker* w = Walk(Vector{0, 0, 0}, WM_STRAIGHT, Vector{0, 10, 0}, 1.0f);
  OBJ_Current = w->object;
  OBJ_SetMesh(w->object, row, true);
  ASSERT_NE(w->object->puppet, nullptr);
  w->walkAnimation = walkAnim;
  Run(0.1f, 60.0f);
  EXPECT_EQ(w->object->puppet->animation, walkAnim);
  EXPECT_EQ(w->walkAnimation, 0);   // started once
  Object* o = w->object;
  OBJ_Current = o;
  EXPECT_EQ(WALK_Find(), w);
  OBJ_Destroy();
  EXPECT_FALSE(w->inUse);
  // All 50 in use: no more.
  for (int i = 0; i < WALK_MAX; i++) ASSERT_NE(WALK_New(), nullptr);
  EXPECT_EQ(WALK_New(), nullptr);
  WALK_Clear();
  EXPECT_NE(WALK_New(), nullptr);
}

}  // namespace
