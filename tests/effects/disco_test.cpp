// Disco light groups: rings and their lights, group slots, patterns stepped
// frame by frame (a blink that ends in darkness, a chase round the ring,
// the next drop's band), a pattern that is not restarted, the table's edge
// cases, the lights' models, destroyed lights, and the platform ring as the
// rules and the room drive it.
#include "effects/disco.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "support/vec_expect.h"
#include "world_fx_fixture.h"

namespace {

// The group table is global, so a reset on each side of a test makes slot numbers start again at
// 0. Tests that expect the first ring in slot 0 depend on that.
class DiscoTest : public worldfx::WorldFxTest {
protected:
  void SetUp() override {
    WorldFxTest::SetUp();
    DISCO_Reset();
  }
  void TearDown() override {
    // The groups go first, before the base class takes its part down, the reverse of the order in
    // SetUp.
    DISCO_Reset();
    WorldFxTest::TearDown();
  }
  // Colours of the group's lights, in ring order.
  static std::vector<int32_t> Colours(int32_t group) {
    // A slot whose light is gone gives -1 instead of being followed, so the vector keeps one entry
    // per light.
    std::vector<int32_t> out;
    const DiscoGroup& g = DiscoGroups[group];
    for (int32_t i = 0; i < g.lightCount; i++) out.push_back(g.lights[i] ? g.lights[i]->intVars[0] : -1);
    return out;
  }
  static void Step(float dt) {
    // The groups' time is the sum of the steps passed here. The colours can be read from
    // intVars[0] straight after, without OBJ_UpdateAll, which only the model test needs.
    FrameTimer.scaledFrameSeconds = dt;
    DISCO_Update();
  }
};

TEST_F(DiscoTest, ARingStandsItsLightsRoundTheCentreTurnedToTheirAngles) {
  // Four lights round the centre (1, 2, 3) at radius 2, scaled to 0.5, with the last argument
  // false for lights that face outward.
  const int32_t group = DISCO_MakeRing(4, 1, 2, 3, 2.0f, 0.5f, false);
  ASSERT_EQ(group, 0);
  const DiscoGroup& g = DiscoGroups[group];
  EXPECT_EQ(g.active, 1);
  EXPECT_EQ(g.pattern, 0);
  ASSERT_EQ(g.lightCount, 4);
  // Light i is turned i/4 of a circle from +y toward +x. Light 1 therefore faces (1, 0, 0) and
  // stands at (1 + 2, 2, 3) = (3, 2, 3).
  const Vector directions[4] = {{0, 1, 0}, {1, 0, 0}, {0, -1, 0}, {-1, 0, 0}};
  for (int i = 0; i < 4; i++) {
    const Object* light = g.lights[i];
    EXPECT_EQ(light->process, &DISCO_Process);
    EXPECT_EQ(light->area, 1);
    EXPECT_EQ(light->intVars[0], DISCO_OFF);
    EXPECT_EQ(light->intVars[1], i) << "its place in the ring";
    // The angle is stored as a share of a full turn, so light 3 holds 0.75.
    EXPECT_FLOAT_EQ(light->floatVars[0], i / 4.0f);
    vecexpect::ExpectVecNear(light->transform.direction, directions[i], 1e-6f, "outward");
    vecexpect::ExpectVecNear(light->transform.position,
                             Vector{1 + 2 * directions[i].x, 2 + 2 * directions[i].y, 3}, 1e-6f, "on the circle");
    vecexpect::ExpectVecEq(light->transform.scale, Vector{0.5f, 0.5f, 0.5f});
    vecexpect::ExpectVecEq(light->transform.up, Vector{0, 0, 1});
  }
  // The platform's ring stands at the centre, each light facing inward.
  const int32_t inward = DISCO_MakeRing(4, 0, 0, 0, 0.0f, 1.0f, true);
  // Light 1 would face +x in an outward ring. With radius 0 the lights share one position, so only
  // the direction tells them apart.
  vecexpect::ExpectVecNear(DiscoGroups[inward].lights[1]->transform.direction, Vector{-1, 0, 0}, 1e-6f, "inward");
  vecexpect::ExpectVecEq(DiscoGroups[inward].lights[1]->transform.position, Vector{0, 0, 0}, "at the centre");
}

// One count for the ring and the group: the platform's 64 lights all fit,
// and a larger ring never writes past its group.
TEST_F(DiscoTest, AGroupHoldsTheWholeRingOfSixtyFour) {
  const int32_t ring = DISCO_MakeRing(64, 0, 0, 0, 0.0f, 1.0f, true);
  EXPECT_EQ(DiscoGroups[ring].lightCount, 64);
  EXPECT_EQ(DiscoGroups[ring].lights[63]->intVars[1], 63);
  const int32_t large = DISCO_MakeRing(100, 0, 0, 0, 1.0f, 1.0f, false);
  EXPECT_EQ(DiscoGroups[large].lightCount, DISCO_MAX_LIGHTS);
  // The object count shows that lights beyond the limit were never made. Had they been made and
  // merely left out of the group, nothing in the group could kill them.
  EXPECT_EQ(worldtest::Count(OBJ_DynamicList), 64 + DISCO_MAX_LIGHTS);
}

TEST_F(DiscoTest, TenGroupsAtMostAndFreedSlotsAreTakenFirst) {
  for (int i = 0; i < DISCO_MAX_GROUPS; i++) EXPECT_EQ(DISCO_MakeRing(2, 0, 0, 0, 1, 1, false), i);
  // Counted before the refused call, because a ring must have its slot before it makes lights;
  // otherwise a full table would leave lights that belong to no group.
  const int before = worldtest::Count(OBJ_DynamicList);
  EXPECT_EQ(DISCO_MakeRing(2, 0, 0, 0, 1, 1, false), -1);
  EXPECT_EQ(worldtest::Count(OBJ_DynamicList), before) << "no light made";
  // The pointer is taken before the group is freed. The light is only marked as dying at that
  // point, so its state can still be read.
  Object* light = DiscoGroups[3].lights[0];
  DISCO_FreeGroup(3);
  EXPECT_EQ(light->state, OBJ_STATE_DYING) << "its lights are killed";
  EXPECT_EQ(DiscoGroups[3].active, 0);
  // A full table makes DISCO_MakeRing return -1, and freeing that index must do nothing.
  DISCO_FreeGroup(-1);
  // Slot 3 is the only gap, so it is handed out again, and the count stays at the limit.
  EXPECT_EQ(DISCO_AllocGroup(), 3);
  EXPECT_EQ(DiscoGroupCount, DISCO_MAX_GROUPS);
  DISCO_ClearGroups();
  EXPECT_EQ(DiscoGroupCount, 0);
  EXPECT_EQ(DISCO_GetPattern(0), 0);
}

TEST_F(DiscoTest, ABlinkAlternatesOffAndItsColourThenEndsInDarkness) {
  const int32_t group = DISCO_MakeRing(3, 0, 0, 0, 1, 1, false);
  DISCO_SetPattern(group, 3);   // red blink
  const std::vector<int32_t> off(3, DISCO_OFF), red(3, DISCO_RED);
  // Frame n ends at (n + 1) * 0.05 s, so the last of the 19 frames ends at 0.95 s, just inside the
  // blink's one second.
  for (int frame = 0; frame < 19; frame++) {
    Step(0.05f);   // t = 0.05, 0.10, ...: every other step lies inside a tenth
    // Odd frames end on a multiple of 0.1 s, where float rounding may put the timer on either side
    // of the change, so their colours are not checked.
    if (frame % 2 == 1) continue;
    // frame / 2 is the number of the tenth the timer is in, and odd tenths are lit. Frame 2 ends
    // at 0.15 s, in tenth 1, so it is red; frame 4 ends at 0.25 s and is dark.
    const bool lit = (frame / 2) % 2 == 1;
    EXPECT_EQ(Colours(group), lit ? red : off) << "at " << (frame + 1) * 0.05f << " s";
  }
  Step(0.1f);   // past 1 s
  // At 1.05 s the blink would be in a dark tenth anyway, so it is the pattern number that proves
  // the end.
  EXPECT_EQ(DISCO_GetPattern(group), 0);
  EXPECT_EQ(Colours(group), off);
  // A blink still running would now be at 1.15 s, in tenth 11, and show red.
  Step(0.1f);
  EXPECT_EQ(Colours(group), off) << "pattern 0 is not stepped";
}

TEST_F(DiscoTest, AChaseRunsTheColourBandRoundTheRing) {
  const int32_t group = DISCO_MakeRing(8, 0, 0, 0, 1, 1, false);
  DISCO_SetPattern(group, 11);
  const DiscoPattern* p = DISCO_FindPattern(11);
  ASSERT_EQ(p->stepCount, 30);
  for (int frame = 1; frame <= 40; frame++) {
    Step(0.01f);
    // The expected step is worked out from the group's own timer, so the rounding of forty added
    // hundredths is the same on both sides.
    const int32_t step = (int32_t)(DiscoGroups[group].timer / 0.02f) % 30;
    EXPECT_EQ(DiscoGroups[group].step, step);
    // Light i shows the pattern's entry i + step: at step 3, light 0 shows entry 3 and light 7
    // entry 10. As the step grows, a colour moves toward lower light numbers.
    for (int i = 0; i < 8; i++) ASSERT_EQ(Colours(group)[i], p->steps[(i + step) % 30]) << frame << " light " << i;
  }
  // Forty frames make 0.4 s, or 20 steps of 0.02 s, but rounding may leave the timer just short of
  // the twentieth.
  EXPECT_GE(DiscoGroups[group].step, 19) << "one step every 0.02 s";
}

TEST_F(DiscoTest, GivingAGroupItsOwnPatternDoesNotRestartIt) {
  const int32_t group = DISCO_MakeRing(2, 0, 0, 0, 1, 1, false);
  DISCO_SetPattern(group, 9);
  Step(0.5f);
  // A caller may name the running pattern again at any time; if that set the timer back, a pattern
  // given every frame would never leave its first step.
  DISCO_SetPattern(group, 9);
  EXPECT_FLOAT_EQ(DiscoGroups[group].timer, 0.5f);
  DISCO_SetPattern(group, 10);
  EXPECT_EQ(DiscoGroups[group].timer, 0.0f);
  EXPECT_EQ(DISCO_SetPattern(7, 3), nullptr) << "a slot not in use";
  EXPECT_EQ(DISCO_GetPattern(-1), 0);
}

TEST_F(DiscoTest, UnknownOrEmptyPatternsLeaveTheLightsAsTheyAre) {
  const int32_t group = DISCO_MakeRing(2, 0, 0, 0, 1, 1, false);
  // Blue is set by hand, so a write by the stepping would show.
  DiscoGroups[group].lights[0]->intVars[0] = DISCO_BLUE;
  DISCO_SetPattern(group, 42);
  Step(0.5f);
  EXPECT_EQ(Colours(group)[0], DISCO_BLUE);
  EXPECT_EQ(DISCO_FindPattern(42), nullptr);
  EXPECT_EQ(DISCO_FindPattern(DISCO_TABLE_END), nullptr) << "the end row is no pattern";
  // The table is the room's to change: a pattern with no steps or no period
  // holds its lights instead of dividing by zero.
  DiscoPattern* p = DISCO_FindPattern(12);
  // The pattern table outlives the test, so the whole row is copied and put back after each
  // change.
  const DiscoPattern kept = *p;
  p->steps[0] = DISCO_END_STEP;
  // The step count is derived from the position of the end mark and must be counted again after
  // the steps change.
  DISCO_CountSteps();
  EXPECT_EQ(p->stepCount, 0);
  DISCO_SetPattern(group, 12);
  Step(0.1f);
  EXPECT_EQ(Colours(group)[0], DISCO_BLUE);
  *p = kept;
  DISCO_CountSteps();
  p->period = 0.0f;
  Step(0.1f);
  // The hand-set blue is replaced by the first step's red, so this pattern does run; only its step
  // number stays at 0.
  EXPECT_EQ(Colours(group)[0], DISCO_RED) << "step 0 with no period";
  *p = kept;
}

TEST_F(DiscoTest, EachLightWearsTheModelOfItsColour) {
  const char* names[] = {"BFM_DISCO_WHITE", "BFM_DISCO_RED",    "BFM_DISCO_GREEN",
                         "BFM_DISCO_BLUE",  "BFM_DISCO_PURPLE", "BFM_DISCO_YELLOW"};
  // Indexed by colour, with entry 0 left at 0 for a light that is off. The names start at white,
  // hence the shift by one.
  int32_t rows[7] = {0};
  for (int i = 0; i < 6; i++) rows[i + 1] = worldtest::LoadMesh(names[i], "group 0\nsphere 0.2 8\n");
  const int32_t group = DISCO_MakeRing(2, 0, 0, 0, 1, 1, false);
  Object* light = DiscoGroups[group].lights[0];
  OBJ_UpdateAll(false);
  EXPECT_EQ(light->renderType, OBJ_RENDER_MESH);
  EXPECT_EQ(light->mesh, 0) << "off: no model";
  for (int32_t colour = DISCO_WHITE; colour <= DISCO_YELLOW; colour++) {
    light->intVars[0] = colour;
    OBJ_UpdateAll(false);
    EXPECT_EQ(light->mesh, rows[colour]) << names[colour - 1];
    EXPECT_STREQ(DISCO_MeshName(colour), names[colour - 1]);
  }
  // The loop above ended on yellow, so yellow is the model that has to stay.
  light->intVars[0] = 9;
  OBJ_UpdateAll(false);
  EXPECT_EQ(light->mesh, rows[DISCO_YELLOW]) << "other values change nothing";
  light->intVars[0] = DISCO_OFF;
  OBJ_UpdateAll(false);
  EXPECT_EQ(light->mesh, 0);
  EXPECT_EQ(light->puppet, nullptr);
}

// The level clear destroys the lights before the groups are cleared, and a
// restart destroys them while the group lives on: no group may keep them.
TEST_F(DiscoTest, DestroyedLightsLeaveTheirGroup) {
  const int32_t group = DISCO_MakeRing(3, 0, 0, 0, 1, 1, false);
  // A running pattern is needed here, since it is what makes the next step write to the lights.
  DISCO_SetPattern(group, 11);
  OBJ_DestroyAll();
  for (int i = 0; i < 3; i++) EXPECT_EQ(DiscoGroups[group].lights[i], nullptr);
  Step(0.1f);   // would write into freed lights (caught under AddressSanitizer)
  // The group is still in use but its slots are empty, so freeing it has to pass over them.
  DISCO_FreeGroup(group);
}

/*---- the platform's ring ----*/

TEST_F(DiscoTest, TheRulesPatternsReachTheRingWhenThereIsOne) {
  // Without a ring the request is dropped, not stored for a ring made later.
  DISCO_SetRingPattern(8);
  EXPECT_EQ(DISCO_RememberedPattern(), 0) << "no ring: nothing";
  const int32_t ring = DISCO_MakeRing(64, 0, 0, 0, 0, 1, true);
  DISCO_SetRingGroup(ring);
  DISCO_SetRingPattern(8);
  EXPECT_EQ(DISCO_GetPattern(ring), 8);
  EXPECT_EQ(DISCO_RememberedPattern(), 8);
  DISCO_ForgetRememberedPattern();
  EXPECT_EQ(DISCO_RememberedPattern(), 0);
  // Freeing the ring's group also drops the link to it; otherwise a later ring pattern would reach
  // whichever group takes the slot next.
  DISCO_FreeGroup(ring);
  EXPECT_EQ(DISCO_RingGroup(), -1);
  DISCO_SetRingGroup(DISCO_MakeRing(4, 0, 0, 0, 0, 1, true));
  DISCO_Reset();
  EXPECT_EQ(DISCO_RingGroup(), -1) << "a level start has no ring";
}

TEST_F(DiscoTest, InArcadeTheRingChasesABandOfTheNextDropsColour) {
  // Blocks 1 to 5 each have a colour; 0 and 40 lie outside that range and fall back to white.
  const int32_t blocks[] = {1, 2, 3, 4, 5, 0, 40};
  const int32_t colours[] = {DISCO_RED, DISCO_GREEN, DISCO_BLUE, DISCO_PURPLE, DISCO_YELLOW, DISCO_WHITE, DISCO_WHITE};
  for (int i = 0; i < 7; i++) EXPECT_EQ(DISCO_DropColour(blocks[i]), colours[i]) << blocks[i];

  DiscoPattern* p = DISCO_FindPattern(2);
  // DISCO_ShowNextDrop rewrites this row's steps and period, so the row is saved first.
  const DiscoPattern kept = *p;
  const int32_t ring = DISCO_MakeRing(32, 0, 0, 0, 0, 1, true);
  DISCO_SetRingGroup(ring);
  DISCO_ShowNextDrop(3, 0.5f);
  EXPECT_EQ(DISCO_GetPattern(ring), 2);
  EXPECT_FLOAT_EQ(p->period, 0.02f);
  ASSERT_EQ(p->stepCount, 32);
  // Far shorter than the 0.02 s period, so the ring is drawn at step 0 with the band on lights 0
  // to 6.
  Step(0.001f);
  std::vector<int32_t> band(32, DISCO_OFF);
  for (int i = 0; i < 7; i++) band[i] = DISCO_BLUE;
  EXPECT_EQ(Colours(ring), band) << "seven of the 32 lights lit";
  Step(0.02f);
  // The timer is at 0.021 s, which is step 1, and each light takes the colour of the light after
  // it. The band now covers lights 31 and 0 to 5.
  std::rotate(band.begin(), band.begin() + 1, band.end());
  EXPECT_EQ(Colours(ring), band) << "moved on by one light";
  *p = kept;
}

}  // namespace
