// Transform animations: each type against the sine of the game clock, the
// saved transform they start from every frame, a stopped clock, the dense
// table and the setters' record.
#include "world/transanim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "shell/app.h"
#include "shell/maths.h"
#include "support/world.h"

namespace {

// The table, TransAnimLast and the game clock are globals shared by the tests, so SetUp empties
// the table, drops the record the setters write to and puts the clock back to zero.
class TransAnimTest : public worldtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    TRANSANIM_Clear();
    TransAnimLast = nullptr;
    FrameTimer.gameClock = 0.0f;
  }
  // A scale of 2 instead of 1 shows whether a result is built on the saved scale: a pulse peak of
  // 0.3 must give 2.6, not 1.3.
  static Object* Thing() {
    Object* o = OBJ_New(nullptr, nullptr);
    o->transform.scale = Vector{2, 2, 2};
    return o;
  }
};

TEST_F(TransAnimTest, APulseSwingsTheScaleAboutTheSavedOne) {
  Object* o = Thing();
  TRANSANIM_Create(o, TRANSANIM_PULSE);
  EXPECT_EQ(TransAnimLast->speed, 1.5f);
  EXPECT_GE(TransAnimLast->amplitude1, -0.3f);
  EXPECT_LE(TransAnimLast->amplitude1, 0.3f);
  // Creation only promises an amplitude within a range, so the test fixes amplitude, phase and
  // speed; the angle is then the clock itself.
  TRANSANIM_SetAmplitude1(0.3f);
  TRANSANIM_SetPhase(0.0f);
  TRANSANIM_SetSpeed(1.0f);
  float low = 10, high = 0;
  // 700 steps of 0.01 take the clock to 6.99, past a full turn of about 6.28, so the sine comes
  // close to both -1 and 1 and the scale to both of its limits.
  for (int i = 0; i < 700; i++) {
    FrameTimer.gameClock = (float)i * 0.01f;
    o->transform.scale = Vector{9, 9, 9};   // a script's scale is overwritten
    // Set again before each update, so the check below can pass only if that update cleared it.
    o->transform.worldValid = true;
    TRANSANIM_UpdateAll();
    EXPECT_FALSE(o->transform.worldValid);
    EXPECT_FLOAT_EQ(o->transform.scale.x, 2.0f * (1.0f + std::sin(FrameTimer.gameClock) * 0.3f));
    low = std::fmin(low, o->transform.scale.x);
    high = std::fmax(high, o->transform.scale.x);
  }
  EXPECT_NEAR(low, 1.4f, 1e-3);   // 0.7 and 1.3 times the saved scale
  EXPECT_NEAR(high, 2.6f, 1e-3);
  EXPECT_EQ(TransAnims[0].saved.scale.x, 2.0f);
}

TEST_F(TransAnimTest, SwaysAndCirclesStartFromTheSavedAxesEveryFrame) {
  // The expected turns for one type, applied by the test itself to fresh axes; a null second marks
  // a sway, which turns about a single axis.
  struct Case {
    int32_t type;
    void (*first)(Vector&, Vector&, float);
    void (*second)(Vector&, Vector&, float);   // none: one turn
  };
  // The order within a circle matters, because turns about different axes do not commute: swapping
  // first and second would give other axes.
  const Case cases[] = {
      {TRANSANIM_SWAY_X, MAT_RotateAxesX, nullptr},       {TRANSANIM_SWAY_Y, MAT_RotateAxesY, nullptr},
      {TRANSANIM_SWAY_Z, MAT_RotateAxesZ, nullptr},       {TRANSANIM_CIRCLE_YZ, MAT_RotateAxesY, MAT_RotateAxesZ},
      {TRANSANIM_CIRCLE_XZ, MAT_RotateAxesX, MAT_RotateAxesZ}, {TRANSANIM_CIRCLE_XY, MAT_RotateAxesX, MAT_RotateAxesY},
  };
  for (const Case& c : cases) {
    TRANSANIM_Clear();
    Object* o = Thing();
    // A unit vector (0.36 + 0.64 = 1) that lies along no axis, so a turn about X, Y or Z changes
    // it.
    o->transform.direction = Vector{0.6f, 0.8f, 0};
    o->transform.position = Vector{1, 2, 3};
    TRANSANIM_Create(o, c.type);
    TRANSANIM_SetAmplitude1(0.4f);
    TRANSANIM_SetAmplitude2(0.2f);
    TRANSANIM_SetPhase(0.5f);
    // The same animation runs at three clocks without a reset, so turns that piled up from frame
    // to frame would miss the expected axes from the second non-zero angle on.
    for (float clock : {0.0f, 1.0f, 2.5f}) {
      FrameTimer.gameClock = clock;
      TRANSANIM_UpdateAll();
      Vector d{0.6f, 0.8f, 0}, u{0, 0, 1};
      // 1.5 is the speed given at creation, which this test leaves alone. At clock 1 the angle is
      // 2.0, so a circle turns by about 0.364 (sine times 0.4) and then about -0.083 (cosine times
      // 0.2).
      const float g = 1.5f * clock + 0.5f;
      if (c.second) {
        c.first(d, u, std::sin(g) * 0.4f);
        c.second(d, u, std::cos(g) * 0.2f);
      } else {
        c.first(d, u, std::sin(g) * 0.4f);
      }
      EXPECT_FLOAT_EQ(o->transform.direction.x, d.x) << c.type << " at " << clock;
      EXPECT_FLOAT_EQ(o->transform.up.y, u.y) << c.type << " at " << clock;
      EXPECT_EQ(o->transform.position.z, 3.0f);   // never moved
    }
  }
}

TEST_F(TransAnimTest, AStoppedClockFreezesThemAndTheInertTypeDoesNothing) {
  Object* o = Thing();
  TRANSANIM_Create(o, TRANSANIM_SWAY_Z);
  Object* inert = Thing();
  TRANSANIM_Create(inert, TRANSANIM_INERT);
  EXPECT_EQ(TransAnimLast->speed, 0.25f);
  EXPECT_EQ(TransAnimLast->spare1, 0.2f);
  FrameTimer.gameClock = 3.0f;
  TRANSANIM_UpdateAll();
  const Vector once = o->transform.direction;
  // The angle comes from the clock and not from the number of calls, so repeated updates at clock
  // 3 must give the same direction.
  for (int i = 0; i < 5; i++) TRANSANIM_UpdateAll();   // the time scale is 0: the clock stands
  EXPECT_EQ(o->transform.direction.x, once.x);
  EXPECT_EQ(inert->transform.scale.x, 2.0f);
  EXPECT_EQ(inert->transform.direction.y, 1.0f);
}

TEST_F(TransAnimTest, RemovingFillsEachHoleWithTheLastAndTheSettersFollowTheirRecord) {
  Object* a = Thing();
  Object* b = Thing();
  Object* c = Thing();
  TRANSANIM_Create(a, TRANSANIM_PULSE);
  TRANSANIM_Create(b, TRANSANIM_PULSE);
  TRANSANIM_Create(a, TRANSANIM_SWAY_X);
  TRANSANIM_Create(c, TRANSANIM_PULSE);   // the last made
  // The slots hold a, b, a, c. Both of a's records go, leaving c in slot 0 and b in slot 1; a
  // record moved into a hole must itself be examined or a later one could be missed.
  TRANSANIM_RemoveForObject(a);
  ASSERT_EQ(TransAnimCount, 2);
  EXPECT_EQ(TransAnims[0].object, c);   // the last moved into the first hole
  EXPECT_EQ(TransAnims[1].object, b);
  TRANSANIM_SetSpeed(7.0f);               // still c's record, where it now stands
  EXPECT_EQ(TransAnims[0].speed, 7.0f);
  // This moves b from slot 1 into slot 0, where c stood. If TransAnimLast still pointed there, the
  // next setter would write 9 into b's record instead of leaving its 1.5.
  TRANSANIM_RemoveForObject(c);
  EXPECT_EQ(TransAnimCount, 1);
  TRANSANIM_SetSpeed(9.0f);               // its record is gone: nothing changes
  EXPECT_EQ(TransAnims[0].speed, 1.5f);
  // An object's destruction removes its animations.
  OBJ_Current = b;
  // OBJ_Destroy takes no argument and works on OBJ_Current, which therefore has to be set first.
  OBJ_Destroy();
  EXPECT_EQ(TransAnimCount, 0);
}

TEST_F(TransAnimTest, TheTableRunsOut) {
  Object* o = Thing();
  // One object may own many animations, so a single object is enough to fill the table.
  for (int i = 0; i < TRANSANIM_MAX; i++) TRANSANIM_Create(o, TRANSANIM_PULSE);
  TransAnim* last = TransAnimLast;
  // A refused Create returns no error here, so setters called after it would change the previous
  // animation.
  TRANSANIM_Create(o, TRANSANIM_SWAY_X);
  EXPECT_EQ(TransAnimCount, TRANSANIM_MAX);
  EXPECT_NE(Log().find("Ran out of TransAnims's"), std::string::npos);
  EXPECT_EQ(TransAnimLast, last);   // the setters go on with the one before
}

}  // namespace
