// Particle effects: the effect table and the colour variants made from the
// archive, the run time under fixed frame times (bursts, delayed and
// repeated launches, carried emitters, objects followed, the limits, motion
// and colour at known ages), the quads the renderer queues, and effects
// drawn on the real device, through mode switches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "effects/fx.h"
#include "effects/pfx.h"
#include "pfx_fixture.h"
#include "render/render_fixture.h"
#include "shell/maths.h"
#include "tools/lib/lmo_write.h"
#include "world/obj.h"

namespace {

using render_fixture::RealDeviceTest;
using render_fixture::RenderTest;

// A particle type with a texture name and nothing else set.
std::string ParticleType(const std::string& name, const std::string& settings = "",
                     const std::string& texture = "TEX_PFX_T") {
  // The settings go in just before the closing end, so a caller's text has to finish with a
  // newline or the two would join into one line.
  return "particle " + name + "\n  texture " + texture + "\n" + settings + "end\n";
}

// The effect table, the live lists, the particle limit and the random state are globals, so they
// are put back to a known state around every test. That is what lets a test expect row 1, id 1 and
// the same random draws on each run.
class PfxTest : public RenderTest {
protected:
  // Adding at the end of a deque never moves the strings already in it, so pointers handed to
  // MTL_Load_MEM stay good. A growing vector would move them, and short strings with their
  // characters inside would change address.
  std::deque<std::string> texts;   // material texts stay where the table keeps them

  void SetUp() override {
    RenderTest::SetUp();
    PFX_Reset();
    PFX_SetParticleLimit(PFX_MAX_PARTICLES);
    OBJ_InitLists();
    // Curves, frames and particle types are drawn at random, so a fixed state makes the outcomes
    // the tests compare repeat from run to run.
    MATH_TestSetRandState(1);
  }
  // Effects go before the objects they may follow, and the base fixture is torn down last, the
  // reverse of the order in SetUp.
  void TearDown() override {
    PFX_Reset();
    PFX_SetParticleLimit(PFX_MAX_PARTICLES);
    OBJ_DestroyAll();
    RenderTest::TearDown();
  }

  // A description the tool refuses fails the test inside the fixture and an empty block is
  // registered. The result is the table row, counted from 1, with 0 for none.
  static int32_t Register(const char* name, const std::string& description) {
    return pfxfixture::Register(name, description);
  }
  // The defaults put the effect at the origin with forward along +y and up along +z. A test that
  // gives no axes can therefore read a description's directions as world directions.
  int32_t Spawn(int32_t row, Vector at = {0, 0, 0}, Vector direction = {0, 1, 0}, Vector up = {0, 0, 1}) {
    return PFX_Spawn(row, at, direction, up);
  }
  // Tests that need exact ages pass a dt such as 0.125, which a float holds exactly, so that n
  // steps add up without rounding.
  static void Steps(int n, float dt) {
    for (int i = 0; i < n; i++) PFX_Update(dt);
  }
  // Every particle carries the id of the spawn it came from, whichever emitter made it, so this
  // separates spawns that share one effect row. Live particles fill the list from 0 to
  // PfxParticleCount - 1 without gaps.
  static int32_t CountWithId(int32_t id) {
    int32_t n = 0;
    for (int32_t i = 0; i < PfxParticleCount; i++) n += PfxParticles[i]->id == id;
    return n;
  }
};

/*---- the effect table ----*/

TEST_F(PfxTest, TheFirstRegistrationOfANameStays) {
  const std::string one = "launch\n emitter e\nend\nemitter e\n types p\nend\n" + ParticleType("p");
  // This one has two launches against one in the first description, so launchCount shows which
  // block a row holds. Its emitter lists no particle types, which still registers.
  const std::string two = "launch\n emitter e\nend\nlaunch\n emitter e\nend\nemitter e\nend\n";
  const int32_t row = Register("PFX_A", one);
  ASSERT_EQ(row, 1);
  EXPECT_EQ(Register("PFX_A", two), row);
  EXPECT_EQ(PFX_Get(row)->launchCount, 1) << "the second block is ignored";
  EXPECT_EQ(Register("PFX_B", two), 2);
  EXPECT_EQ(PFX_Find("PFX_B"), 2);
  EXPECT_EQ(PFX_Find("PFX_b"), 0) << "names are exact";
  EXPECT_EQ(PFX_Find(""), 0);
  EXPECT_EQ(PFX_Get(0), nullptr);
  EXPECT_EQ(PFX_Get(PFX_TABLE_ROWS), nullptr);
  EXPECT_EQ(Spawn(0), 0) << "row 0 spawns nothing";
}

// The same bytes are offered twice, first one byte short and then whole, so the size passed is the
// only difference between refusal and success.
TEST_F(PfxTest, ABadBlockIsRefusedAndLeavesItsRowFree) {
  const std::string good = "launch\n emitter e\nend\nemitter e\nend\n";
  std::vector<uint8_t> bytes = pfxfixture::Block(good);
  EXPECT_EQ(PFX_Register("PFX_CUT", bytes.data(), (int32_t)bytes.size() - 1), 0);
  EXPECT_NE(Log().find("PFX : PFX_CUT refused : "), std::string::npos) << Log();
  // The refusal must not leave the name behind: a half-made row would be found here, and would
  // also stop the good block below from getting row 1.
  EXPECT_EQ(PFX_Find("PFX_CUT"), 0);
  EXPECT_EQ(PFX_Register("PFX_CUT", bytes.data(), (int32_t)bytes.size()), 1) << "a good block takes the name";
  // The block is the one just accepted, so it is the name, 32 letters long before its terminating
  // zero, that is refused.
  EXPECT_EQ(PFX_Register("PFX_NAME_OF_THIRTY_TWO_LETTERS_X", bytes.data(), (int32_t)bytes.size()), 0);
}

TEST_F(PfxTest, AFullTableGivesNoRow) {
  const std::string good = "launch\n emitter e\nend\nemitter e\nend\n";
  // Row 0 means no effect, so the usable rows are 1 to PFX_TABLE_ROWS - 1. Checking each row
  // against its index also fixes PFX_7 at row 7 for the last check.
  for (int32_t i = 1; i < PFX_TABLE_ROWS; i++) ASSERT_EQ(Register(("PFX_" + std::to_string(i)).c_str(), good), i);
  EXPECT_EQ(Register("PFX_ONE_MORE", good), 0);
  EXPECT_EQ(Register("PFX_7", good), 7) << "names already there are still found";
}

TEST_F(PfxTest, ParticleTypesGetTheirTexturesMaterial) {
  // The material has to exist before the effect is registered, because registration is what pairs
  // TEX_PFX_GIVEN with MTL_PFX_GIVEN. Type b has no such text, so a material is made for it.
  const int32_t text = MTL_Load_MEM("MTL_PFX_GIVEN", texts.emplace_back("#MRM(QUAD_PNCT) #ORDER(FX)").data());
  ASSERT_NE(text, 0);
  const int32_t row = Register("PFX_M", "launch\n emitter e\nend\nemitter e\n types a b\nend\n" +
                                            ParticleType("a", "", "TEX_PFX_GIVEN") + ParticleType("b", "", "TEX_PFX_MADE"));
  ASSERT_NE(row, 0);
  const ParticleEffect* e = PFX_Get(row);
  EXPECT_EQ(e->particles[0].material, text) << "a material text wins";
  const int32_t made = MTL_Find("MTL_PFX_MADE");
  ASSERT_NE(made, 0);
  EXPECT_EQ(e->particles[1].material, made);
  // A material made for a bare texture must be a world quad, the kind the particle renderer fills;
  // with another kind the particles would not be queued.
  EXPECT_EQ(MTL_Get(made)->kind, MTL_KIND_QUAD_PNCT);
  EXPECT_NE(Log().find("PFX : Missing Texture : TEX_PFX_MADE"), std::string::npos) << Log();
}

// Variants are read from the archive as fresh copies: swapping a variant's
// material leaves the base as it was.
TEST_F(PfxTest, AVariantSwapsItsOwnMaterialsOnly) {
  const std::string base = "launch\n emitter e\nend\nemitter e\n types a b\nend\n" +
                           ParticleType("a", "", "TEX_PFX_RED") + ParticleType("b", "", "TEX_PFX_SPRINKLE");
  std::string error;
  const std::string archive = (dir / "variants.lmo").string();
  // Only the base name goes into the archive. A variant found later can therefore only have been
  // built from the base's block under a new name.
  ASSERT_TRUE(LMOW_Write(archive, {{"PFX_GONE_RED", pfxfixture::Block(base)}}, &error)) << error;
  ASSERT_TRUE(LMO_OpenArchive(archive.c_str(), true));
  uint8_t* data = LMO_LoadCID("PFX_GONE_RED", true);
  ASSERT_NE(data, nullptr);
  // The size comes from the item just loaded, so the registration follows the load directly. The
  // table copies the block, which is why the loaded data can be freed on the next line.
  const int32_t baseRow = PFX_Register("PFX_GONE_RED", data, LmoCurrentItem.size);
  MEM_Free(data, "test");
  ASSERT_NE(baseRow, 0);
  const int32_t red = MTL_Find("MTL_PFX_RED"), sprinkle = MTL_Find("MTL_PFX_SPRINKLE");
  // No effect here uses the blue texture, so registration made no material for it and the test
  // asks for one itself.
  const int32_t blue = MTL_ForTexture("TEX_PFX_BLUE", MTL_KIND_QUAD_PNCT, nullptr, nullptr);
  ASSERT_NE(red, 0);
  ASSERT_NE(blue, 0);

  PFX_LoadVariant("PFX_GONE_RED", "PFX_GONE_BLUE");
  const int32_t variant = PFX_Find("PFX_GONE_BLUE");
  ASSERT_NE(variant, 0);
  // The swap replaces one material index by another in a single row. Type b uses a different
  // material and shows that non-matching types are left alone; the base row shows that the variant
  // shares no particle types with it.
  PFX_SwapMaterial(variant, red, blue);
  EXPECT_EQ(PFX_Get(variant)->particles[0].material, blue);
  EXPECT_EQ(PFX_Get(variant)->particles[1].material, sprinkle) << "other materials stay";
  EXPECT_EQ(PFX_Get(baseRow)->particles[0].material, red) << "the base keeps red";

  // With no base in the archive there is nothing to copy, so the new name must stay unregistered
  // rather than name an empty effect.
  PFX_LoadVariant("PFX_NOT_THERE", "PFX_GONE_PINK");
  EXPECT_EQ(PFX_Find("PFX_GONE_PINK"), 0);
  PFX_SwapMaterial(0, red, blue);   // no effect: nothing
}

TEST_F(PfxTest, CurvesInterpolateClampAndDraw) {
  // At t 0.25 the low curve gives 2 + 0.25 x 2 = 2.5 and the high one 2 + 0.25 x 6 = 3.5. A call
  // with both returns a random value between these two.
  const float times[] = {0, 1}, low[] = {2, 4}, high[] = {2, 8};
  EXPECT_EQ(PFX_EvalCurve(0.25f, 2, times, low, nullptr), 2.5f);
  for (int i = 0; i < 100; i++) {
    const float v = PFX_EvalCurve(0.25f, 2, times, low, high);
    EXPECT_GE(v, 2.5f);
    EXPECT_LE(v, 3.5f);
  }
  // The random state is compared rather than the values, since two draws could be equal by chance.
  // The number of draws matters to the other tests too, because each one shifts all later random
  // results.
  const uint32_t state = MATH_TestGetRandState();
  PFX_EvalCurve(0.5f, 2, times, low, high);
  EXPECT_NE(MATH_TestGetRandState(), state) << "a high curve draws at every call";
  const uint32_t after = MATH_TestGetRandState();
  PFX_EvalCurve(0.5f, 2, times, low, nullptr);
  EXPECT_EQ(MATH_TestGetRandState(), after) << "a low curve draws nothing";

  // Each case gives the keys as parallel lists of times and values with no high curve, so the
  // result has no random part and can be compared exactly.
  struct Case {
    float t;
    int32_t count;
    std::vector<float> times, low;
    float want;
  } cases[] = {
      {0.5f, 0, {}, {}, 0.0f},                      // no keys
      {0.7f, 1, {0.2f}, {3}, 3.0f},                 // one key: its value everywhere
      {-1.0f, 2, {0, 1}, {2, 4}, 2.0f},             // before the first key
      {2.0f, 2, {0, 1}, {2, 4}, 4.0f},              // after the last
      {0.5f, 3, {0, 0.5f, 0.5f}, {1, 3, 9}, 3.0f},  // equal times: the first pair that holds t
      {0.5f, 3, {0, 0, 1}, {1, 5, 9}, 7.0f},        // a pair of equal times is skipped past
      {0.0f, 2, {0, 0}, {1, 5}, 1.0f},              // equal times at t: f is 0
      {0.75f, 3, {0, 0.5f, 1}, {0, 10, 0}, 5.0f},
  };
  // Two cases traced: times 0, 0, 1 with values 1, 5, 9 at t 0.5 use the second pair, 5 + 0.5 x 4
  // = 7. Times 0, 0.5, 1 with values 0, 10, 0 at t 0.75 are half way down the second pair, giving
  // 5.
  for (const Case& c : cases)
    EXPECT_EQ(PFX_EvalCurve(c.t, c.count, c.times.data(), c.low.data(), nullptr), c.want) << "t " << c.t;
  EXPECT_EQ(PFX_Rand01() <= 1.0f, true);
}

/*---- the run time ----*/

// A burst spreads its particles over the spawn times 1 down towards 0 in
// one frame; rates whose interval is not exact in 32 bits make one fewer.
TEST_F(PfxTest, ABurstMakesItsRateInOneFrame) {
  struct Case {
    int rate, particles;
  } cases[] = {{1, 1}, {2, 2}, {3, 2}, {4, 4}, {5, 5}, {7, 7}, {8, 8}, {10, 9}, {12, 12}, {16, 16}, {20, 19}};
  for (const Case& c : cases) {
    // The first registration of a name stays, so without this reset every case would run with the
    // rate of the first one.
    PFX_Reset();
    const int32_t row = Register("PFX_BURST", "launch\n emitter b\nend\nemitter b\n burst\n rate " +
                                                  std::to_string(c.rate) +
                                                  "\n size 0 0 | 1 1\n life 10\n types p\nend\n" + ParticleType("p"));
    ASSERT_NE(Spawn(row), 0);
    // The frame time does not set the count: a burst makes its whole rate here although only 0.1 s
    // passes. The long life keeps the particles alive to be counted.
    PFX_Update(0.1f);
    EXPECT_EQ(PfxParticleCount, c.particles) << "rate " << c.rate;
    EXPECT_EQ(PfxEmitterCount, 0) << "a burst lives one update";
    EXPECT_EQ(PfxInstanceCount, 0);
    // An interval of 1/16 is exact in a float, so the spawn times 1, 15/16, 14/16 down to 1/16 can
    // be compared without a tolerance. They also show that particles are added to the list in
    // spawn order.
    if (c.rate == 16) {
      // The size factor curve is the spawn time itself.
      for (int32_t i = 0; i < PfxParticleCount; i++)
        EXPECT_EQ(PfxParticles[i]->sizeFactor, 1.0f - (float)i / 16.0f) << i;
    }
  }
}

TEST_F(PfxTest, ADelayedLaunchRepeatsThenEnds) {
  const int32_t row = Register("PFX_R", "launch\n emitter e\n delay 0.5\n repeat 2 0.25\nend\n"
                                        "emitter e\n lifetime 10\n rate 0\nend\n");
  // The first spawn after a reset has id 1. The id names the spawn, not the row, as the second
  // spawn at the end of the test shows.
  ASSERT_EQ(Spawn(row), 1);
  // Launches fall at 0.5 s, then 0.75 s and 1 s for the two repeats, which are updates 4, 6 and 8.
  // The emitters live 10 s, so none ends and the count adds up.
  const int emitters[] = {0, 0, 0, 1, 1, 2, 2, 3, 3};   // after each 1/8 s
  for (int step = 0; step < 9; step++) {
    PFX_Update(0.125f);
    EXPECT_EQ(PfxEmitterCount, emitters[step]) << "after " << (step + 1) * 0.125 << " s";
    // The waiting launch goes away in the same update that makes its last repeat, the eighth, and
    // not one update later.
    EXPECT_EQ(PfxInstanceCount, step < 7 ? 1 : 0) << "after " << (step + 1) * 0.125 << " s";
  }
  EXPECT_EQ(PfxParticleCount, 0) << "a rate of 0 spawns nothing";
  EXPECT_EQ(Spawn(row), 2) << "every spawn has its own id";
}

TEST_F(PfxTest, AnEffectIsPlacedAndTurnedWithItsAxes) {
  // Forward along x: the launch offset 2 forward and the particles' forward
  // flight are both turned onto +x; the spawn offset (none here) is not.
  const int32_t row = Register("PFX_AXES", "launch\n emitter e\n offset 0 2 0\nend\n"
                                           "emitter e\n burst\n rate 1\n direction 0 1 0\n speed 3\n life 10\n"
                                           " types p\nend\n" + ParticleType("p"));
  // The up vector has length 2 on purpose: the speed must still come out as 3, so the axes'
  // lengths must not scale what they turn.
  Spawn(row, {10, 20, 30}, {1, 0, 0}, {0, 0, 2});
  PFX_Update(0.25f);
  ASSERT_EQ(PfxParticleCount, 1);
  const Particle* p = PfxParticles[0];
  EXPECT_NEAR(p->velocity.x, 3.0f, 1e-5f);
  EXPECT_NEAR(p->velocity.y, 0.0f, 1e-5f);
  EXPECT_NEAR(p->velocity.z, 0.0f, 1e-5f);
  // The launch offset gives 10 + 2 = 12, and the particle already moves for the whole frame in the
  // update it is born in: 3 x 0.25 = 0.75.
  EXPECT_NEAR(p->position.x, 12.0f + 0.75f, 1e-4f);
  EXPECT_NEAR(p->position.y, 20.0f, 1e-4f);
  EXPECT_NEAR(p->position.z, 30.0f, 1e-4f);
}

TEST_F(PfxTest, ParticlesMoveAndChangeColourAtKnownAges) {
  const int32_t row = Register("PFX_FALL", "launch\n emitter e\nend\n"
                                           "emitter e\n burst\n rate 1\n direction 0 0 1\n speed 2\n life 1\n mix 0.5\n"
                                           " types p\nend\n" +
                                               ParticleType("p", " gravity 4\n drag 0.5\n"
                                                             " colour 0 1 0 0 1 | 1 0 0 1 0\n"
                                                             " colourhigh 0 0 1 0 1 | 1 0 1 0 1\n"));
  Spawn(row, {1, 1, 1});
  const float dt = 0.125f;
  // The test keeps its own velocity and position and runs the same sums beside the particle, so a
  // change in the order of the step shows up at the first comparison.
  Vector v{0, 0, 2}, at{1, 1, 1};
  for (int step = 1; step <= 4; step++) {
    PFX_Update(dt);
    // The order of one step: drag, then gravity, then the move.
    v.z -= v.z * (dt / 0.5f);
    // Traced for step 1: drag takes 2 to 1.5, gravity takes that to 1, and the move brings z from
    // 1 to 1.125. With gravity first the speed would be (2 - 0.5) x 0.75 = 1.125 instead.
    v.z -= dt * 4.0f;
    at.z += v.z * dt;
    ASSERT_EQ(PfxParticleCount, 1);
    EXPECT_FLOAT_EQ(PfxParticles[0]->position.z, at.z) << "step " << step;
    EXPECT_FLOAT_EQ(PfxParticles[0]->velocity.z, v.z) << "step " << step;
  }
  // Age 0.5 of 1: low (0.5, 0, 0.5, 0.5), high (0, 1, 0, 1), mixed half way.
  const Colour c = PfxParticles[0]->colour;
  // Channels are cut to whole numbers, not rounded: red is 0.25 x 255 = 63.75, stored as 63, and
  // alpha is 0.75 x 255 = 191.25, stored as 191.
  EXPECT_EQ((int)c.r, 63);
  EXPECT_EQ((int)c.g, 127);
  EXPECT_EQ((int)c.b, 63);
  EXPECT_EQ((int)c.a, 191);
  // Four more steps bring the age to exactly 1. A particle is removed when its age reaches its
  // lifetime, not only once it has passed it.
  Steps(4, dt);
  EXPECT_EQ(PfxParticleCount, 0) << "gone at its lifetime";
}

TEST_F(PfxTest, EmitterColouredParticlesTakeOnlyAlphaFromTheirCurves) {
  const int32_t row = Register("PFX_TINT", "launch\n emitter e\n colour 200 100 50\nend\n"
                                           "emitter e\n burst\n rate 1\n life 1\n types p\nend\n" +
                                               ParticleType("p", " emittercolour\n colour 0 1 1 1 1 | 1 1 1 1 0\n"));
  Spawn(row);
  // Two steps give age 0.5, where alpha has fallen from 1 to 0.5, stored as 127. The curve's own
  // colour is full white, so it would show at once if it were used in place of the emitter's.
  Steps(2, 0.25f);
  ASSERT_EQ(PfxParticleCount, 1);
  const Colour c = PfxParticles[0]->colour;
  EXPECT_EQ((int)c.r, 200);
  EXPECT_EQ((int)c.g, 100);
  EXPECT_EQ((int)c.b, 50);
  EXPECT_EQ((int)c.a, 127);
}

TEST_F(PfxTest, FramesRunThroughTheAtlasByMode) {
  // The four parts differ only in their atlas setting. 64 particles with a life of 1 s give enough
  // random choices, and none dies while the frames are compared.
  auto effect = [](const std::string& atlas) {
    return "launch\n emitter e\nend\nemitter e\n burst\n rate 64\n life 1\n types p\nend\n" +
           ParticleType("p", " atlas 0.5 0.5 " + atlas + "\n");
  };
  // Across the life: first + trunc(frames x age).
  Spawn(Register("PFX_LIFE", effect("0 3 life")));
  // Four steps give age 0.5, and frames 0 to 3 are four frames, so the result is 0 + trunc(4 x
  // 0.5) = 2.
  Steps(4, 0.125f);
  for (int32_t i = 0; i < PfxParticleCount; i++) EXPECT_EQ(PfxParticles[i]->frame, 2);
  // The live particles are dropped so that the next part sees its own alone. The table keeps its
  // rows, which is why each part registers a new name.
  PFX_FreeAll();

  // Random at birth and then fixed: every frame from first to last comes up.
  Spawn(Register("PFX_RANDOM", effect("1 3 random")));
  PFX_Update(0.125f);
  std::set<int32_t> seen;
  std::vector<int32_t> before;
  for (int32_t i = 0; i < PfxParticleCount; i++) {
    seen.insert(PfxParticles[i]->frame);
    before.push_back(PfxParticles[i]->frame);
  }
  EXPECT_EQ(seen, (std::set<int32_t>{1, 2, 3}));
  Steps(3, 0.125f);
  // Particles are matched by their place in the list, which holds because nothing is born or dies
  // between the two readings.
  for (int32_t i = 0; i < PfxParticleCount; i++) EXPECT_EQ(PfxParticles[i]->frame, before[(size_t)i]);
  PFX_FreeAll();

  // Cycling every 0.1 s, back to the first past the last.
  Spawn(Register("PFX_CYCLE", effect("1 3 cycle 0.1")));
  PFX_Update(0.125f);
  std::vector<int32_t> frames;
  for (int32_t i = 0; i < PfxParticleCount; i++) frames.push_back(PfxParticles[i]->frame);
  for (int step = 0; step < 4; step++) {
    PFX_Update(0.125f);
    for (int32_t i = 0; i < PfxParticleCount; i++) {
      // Each update of 0.125 s is longer than the 0.1 s frame time and moves on by one: 1, 2, 3,
      // 1. The 0.025 s left over each time never add up to a double step within these updates.
      const int32_t want = frames[(size_t)i] == 3 ? 1 : frames[(size_t)i] + 1;
      EXPECT_EQ(PfxParticles[i]->frame, want);
      frames[(size_t)i] = want;
    }
  }
  PFX_FreeAll();

  // Shuffling: a new frame every frame time, never the one shown.
  Spawn(Register("PFX_SHUFFLE", effect("0 2 shuffle 0.05")));
  PFX_Update(0.125f);
  for (int step = 0; step < 4; step++) {
    frames.clear();
    for (int32_t i = 0; i < PfxParticleCount; i++) frames.push_back(PfxParticles[i]->frame);
    // The step is longer than the 0.05 s frame time, so every particle must change in each update.
    // A plain random choice out of three would repeat the shown frame about one time in three.
    PFX_Update(0.0625f);
    for (int32_t i = 0; i < PfxParticleCount; i++) {
      EXPECT_NE(PfxParticles[i]->frame, frames[(size_t)i]);
      EXPECT_GE(PfxParticles[i]->frame, 0);
      EXPECT_LE(PfxParticles[i]->frame, 2);
    }
  }
}

TEST_F(PfxTest, EveryListedParticleTypeIsChosen) {
  Spawn(Register("PFX_TYPES", "launch\n emitter e\nend\nemitter e\n burst\n rate 100\n life 5\n types a b c\nend\n" +
                                  ParticleType("a") + ParticleType("b") + ParticleType("c")));
  PFX_Update(0.1f);
  // The set holds addresses of type definitions, so three entries mean that all three listed types
  // were picked, whatever their order or share.
  std::set<const ParticleDef*> types;
  for (int32_t i = 0; i < PfxParticleCount; i++) types.insert(PfxParticles[i]->type);
  EXPECT_EQ(types.size(), 3u);
}

TEST_F(PfxTest, ACarriedEmitterRidesItsParticleAndEndsAfterIt) {
  const int32_t row = Register("PFX_RIDE", "launch\n emitter shot\nend\n"
                                           "emitter shot\n burst\n rate 1\n direction 1 0 0\n speed 2\n life 0.5\n"
                                           " types ball\nend\n"
                                           "emitter trail\n lifetime 1\n rate 16\n life 5\n types dust\nend\n" +
                                               ParticleType("ball", " attach trail birth\n") + ParticleType("dust"));
  // The spawn's id is kept because the trail, started by a particle and not by a launch, must
  // still carry it.
  const int32_t id = Spawn(row);
  const float dt = 0.125f;
  // This one update makes the burst, ends it and starts the trail with the ball. The single
  // emitter left is therefore the trail.
  PFX_Update(dt);
  ASSERT_EQ(PfxEmitterCount, 1);
  const Emitter* trail = PfxEmitters[0];
  const Particle* ball = nullptr;
  for (int32_t i = 0; i < PfxParticleCount; i++)
    if (PfxParticles[i]->carried) ball = PfxParticles[i];
  ASSERT_NE(ball, nullptr);
  // The link goes both ways: the emitter points at its carrier, and the particle's carried field
  // is set while an emitter rides on it.
  EXPECT_EQ(trail->carrier, ball);
  EXPECT_EQ(trail->id, id);
  for (int step = 2; step <= 3; step++) {
    PFX_Update(dt);
    ASSERT_EQ(PfxEmitterCount, 1);
    // Placed at the particle before the particle's move of this frame.
    EXPECT_FLOAT_EQ(trail->position.x + 2.0f * dt, ball->position.x) << "step " << step;
    EXPECT_FLOAT_EQ(trail->age, ball->age) << "it runs on the particle's clock";
    // The trail's own description says 1 s, but while carried it takes over the ball's life of 0.5
    // s along with its age.
    EXPECT_FLOAT_EQ(trail->lifetime, 0.5f);
  }
  EXPECT_GT(PfxParticleCount, 1) << "the trail spawns while it rides";
  PFX_Update(dt);   // the ball reaches its lifetime
  ASSERT_EQ(PfxEmitterCount, 1);
  // The ball has left the list, so the emitter must have let go of it. Reading its position
  // through the old pointer in the next update would use a particle that is gone.
  EXPECT_EQ(PfxEmitters[0]->carrier, nullptr);
  PFX_Update(dt);
  EXPECT_EQ(PfxEmitterCount, 0) << "the trail ends at the update after";
}

TEST_F(PfxTest, DeathAndMidLifeAttachmentsStartWhereTheParticleIs) {
  const int32_t row = Register("PFX_STAGES", "launch\n emitter shot\nend\n"
                                             "emitter shot\n burst\n rate 1\n direction 0 0 1\n speed 4\n life 1\n"
                                             " types ball\nend\n"
                                             "emitter pop\n burst\n rate 4\n life 5\n types dust\nend\n" +
                                                 ParticleType("ball", " attach pop 0.5\n attach pop death\n") +
                                                 ParticleType("dust"));
  Spawn(row);
  // Three steps give age 0.375, short of the 0.5 at which the first attachment starts.
  Steps(3, 0.125f);
  EXPECT_EQ(PfxParticleCount, 1) << "nothing before half its life";
  PFX_Update(0.125f);   // age 0.5
  // The attached emitter is made in the update in which the ball reaches the age, but spawns in
  // the one after, so an extra update is needed here and again after the death.
  PFX_Update(0.125f);   // the mid-life burst spawns
  EXPECT_EQ(PfxParticleCount, 1 + 4);
  Steps(3, 0.125f);     // age 1: the ball dies
  PFX_Update(0.125f);
  // Four particles from the burst at half life and four from the one at death; the ball itself no
  // longer counts. The dust lives 5 s, so none of it has gone yet.
  EXPECT_EQ(PfxParticleCount, 4 + 4);
  for (int32_t i = 0; i < PfxParticleCount; i++) EXPECT_EQ(PfxParticles[i]->carried, 0);
}

TEST_F(PfxTest, AZeroFrameTimeFreezesEverything) {
  const int32_t row = Register("PFX_FLOW", "launch\n emitter e\n delay 0.1\nend\n"
                                           "emitter e\n lifetime 5\n rate 20\n speed 1\n life 2\n types p\nend\n" +
                                               ParticleType("p", " gravity 3\n"));
  // The two spawns share a row but have lists of their own to freeze, and 0.6 s is past the 0.1 s
  // delay, so emitters and moving particles exist when time stops.
  Spawn(row);
  Spawn(row);
  Steps(6, 0.1f);
  const int32_t count = PfxParticleCount;
  ASSERT_GT(count, 0);
  // The particles are copied by value, since updates change them in place and saved pointers would
  // compare each one with itself.
  std::vector<Particle> before;
  for (int32_t i = 0; i < count; i++) before.push_back(*PfxParticles[i]);
  const float emitterAge = PfxEmitters[0]->age;
  Steps(5, 0.0f);
  ASSERT_EQ(PfxParticleCount, count);
  for (int32_t i = 0; i < count; i++) {
    EXPECT_EQ(PfxParticles[i]->position.z, before[(size_t)i].position.z);
    EXPECT_EQ(PfxParticles[i]->age, before[(size_t)i].age);
  }
  EXPECT_EQ(PfxEmitters[0]->age, emitterAge);
}

TEST_F(PfxTest, StoppingRemovesLaunchesAndEmittersAndParticlesUnlessKept) {
  const int32_t row = Register("PFX_LOOP", "launch\n emitter e\n repeat 100 1\nend\n"
                                           "emitter e\n lifetime 1\n rate 20\n life 5\n types p\nend\n" +
                                               ParticleType("p"));
  const int32_t other = Register("PFX_OTHER", "launch\n emitter e\n repeat 100 1\nend\n"
                                              "emitter e\n lifetime 1\n rate 20\n life 5\n types p\nend\n" +
                                                  ParticleType("p"));
  // Two spawns of one effect and one of another, so that stopping by row can be told apart from
  // removing by id.
  const int32_t a = Spawn(row), b = Spawn(row), c = Spawn(other);
  Steps(5, 0.1f);
  ASSERT_GT(CountWithId(a), 0);
  const int32_t kept = CountWithId(a) + CountWithId(b);
  // Stopping works on the row and so reaches both a and b. The one launch and the one emitter left
  // belong to c.
  PFX_StopEffect(row, true);
  EXPECT_EQ(PfxInstanceCount, 1);
  EXPECT_EQ(PfxEmitterCount, 1);
  EXPECT_EQ(CountWithId(a) + CountWithId(b), kept) << "kept particles fly on";
  PFX_Update(0.1f);
  EXPECT_EQ(CountWithId(a) + CountWithId(b), kept) << "and nothing spawns more";
  // Removing takes the id of one spawn, and with false its particles go as well.
  PFX_Remove(c, false);
  // The three counts cannot be negative, so a sum of 0 means that each of them is 0.
  EXPECT_EQ(PfxInstanceCount + PfxEmitterCount + CountWithId(c), 0);
  EXPECT_EQ(PfxParticleCount, kept);

  // Once every launch is made the effect is no longer found.
  const int32_t once = Register("PFX_ONCE", "launch\n emitter e\nend\n"
                                            "emitter e\n lifetime 5\n rate 20\n life 5\n types p\nend\n" +
                                                ParticleType("p"));
  const int32_t d = Spawn(once);
  // The only launch is made in the first update and its entry is then gone. Stopping finds the
  // spawns of a row through their waiting launches, so the emitter and its particles go on.
  Steps(2, 0.1f);
  PFX_StopEffect(once, false);
  EXPECT_EQ(PfxEmitterCount, 1);
  EXPECT_GT(CountWithId(d), 0);
}

TEST_F(PfxTest, TheListsHaveHardLimits) {
  // Launches: a spawn that cannot be made whole is not made at all.
  const int32_t waits = Register("PFX_WAIT", "launch\n emitter e\n delay 10\nend\nemitter e\nend\n");
  // Two launches need two free places. The delay of 10 s, and no update in between, keep
  // everything waiting so that the list really fills.
  const int32_t pair = Register("PFX_PAIR", "launch\n emitter e\n delay 10\nend\nlaunch\n emitter e\n delay 10\nend\n"
                                            "emitter e\nend\n");
  // Exactly one place is left free: too few for the pair, but enough for one more single launch
  // afterwards.
  for (int i = 0; i < PFX_MAX_INSTANCES - 1; i++) ASSERT_NE(Spawn(waits), 0);
  EXPECT_EQ(Spawn(pair), 0);
  EXPECT_EQ(PfxInstanceCount, PFX_MAX_INSTANCES - 1) << "no half spawn left behind";
  const int32_t last = Spawn(waits);
  EXPECT_NE(last, 0);
  EXPECT_EQ(Spawn(waits), 0);
  EXPECT_EQ(PfxInstanceCount, PFX_MAX_INSTANCES);
  // This clears the live lists and restarts the ids, but leaves the table alone, so the row in
  // waits can be spawned again.
  PFX_FreeAll();
  EXPECT_EQ(PfxInstanceCount, 0);
  EXPECT_EQ(Spawn(waits), 1) << "ids start again at 1";
  PFX_FreeAll();

  // Emitters: launches past 100 emitters make none, and still end.
  const int32_t many = Register("PFX_MANY", "launch\n emitter e\nend\nemitter e\n lifetime 5\n rate 0\nend\n");
  // 120 launches are made in three rounds. Each update turns 40 of them into emitters and empties
  // the launch list, so it is the emitter limit that is met, in the third round.
  for (int round = 0; round < 3; round++) {
    for (int i = 0; i < 40; i++) Spawn(many);
    PFX_Update(0.1f);
  }
  EXPECT_EQ(PfxEmitterCount, PFX_MAX_EMITTERS);
  EXPECT_EQ(PfxInstanceCount, 0);
  PFX_FreeAll();

  // Particles: a full pool drops new ones while the emitters keep time.
  const int32_t flood = Register("PFX_FLOOD", "launch\n emitter e\nend\n"
                                             "emitter e\n lifetime 100\n rate 5000\n life 100\n types p\nend\n" +
                                                 ParticleType("p"));
  Spawn(flood);
  PFX_Update(0.5f);   // a new emitter's clock starts at its first spawn
  PFX_Update(0.5f);
  EXPECT_EQ(PfxParticleCount, PFX_MAX_PARTICLES);
  // The spawn clock is saved while the pool is full. If it stood still, an emitter would have to
  // make up all the missed spawns as soon as room appeared.
  const float next = PfxEmitters[0]->nextSpawn;
  PFX_Update(0.5f);
  EXPECT_EQ(PfxParticleCount, PFX_MAX_PARTICLES);
  EXPECT_GT(PfxEmitters[0]->nextSpawn, next) << "spawn time goes on counting";
}

TEST_F(PfxTest, ARateTooHighToCountEndsItsStep) {
  // 1e9 a second: the interval cannot move the spawn clock past 1 s.
  const int32_t row = Register("PFX_FAST", "launch\n emitter e\nend\n"
                                            "emitter e\n lifetime 100\n rate 1000000000\n life 100\n types p\nend\n" +
                                                ParticleType("p"));
  Spawn(row);
  // An interval of 1e-9 is lost when added to a float of 1 or more, where neighbouring values are
  // about 1.2e-7 apart. Three seconds carry the emitter past that point, and the test ends only if
  // each update stops spawning by itself.
  Steps(30, 0.1f);
  EXPECT_EQ(PfxParticleCount, PFX_MAX_PARTICLES);
  EXPECT_EQ(PfxEmitterCount, 1);
}

TEST_F(PfxTest, AnAttachedEffectFollowsItsObjectUntilItGoes) {
  Object* obj = OBJ_New(nullptr, &OBJ_StaticList);
  ASSERT_NE(obj, nullptr);
  obj->transform.position = Vector{5, 0, 0};
  const int32_t row = Register("PFX_FOLLOW", "launch\n emitter e\n repeat 1000 2\nend\n"
                                             "emitter e\n lifetime 2\n rate 8\n life 5\n types p\nend\n" +
                                                 ParticleType("p"));
  const int32_t id = Spawn(row);
  // Attaching needs the id, so it follows the spawn. It comes before the first update so that the
  // first emitter already starts at the object, at x 5, instead of at the origin.
  PFX_Attach(id, obj);
  PFX_Update(0.125f);
  ASSERT_EQ(PfxEmitterCount, 1);
  EXPECT_EQ(PfxEmitters[0]->owner, obj);
  EXPECT_FLOAT_EQ(PfxEmitters[0]->position.x, 5.0f);
  // Nine updates of 0.125 s stay within the emitter's 2 s, so one emitter is followed throughout.
  // Both its place and its forward axis are taken anew from the object in each update.
  for (int step = 1; step <= 8; step++) {
    obj->transform.position = Vector{5.0f, (float)step, 0.0f};
    obj->transform.direction = Vector{1, 0, 0};
    PFX_Update(0.125f);
    EXPECT_FLOAT_EQ(PfxEmitters[0]->position.y, (float)step);
    EXPECT_FLOAT_EQ(PfxEmitters[0]->forward.x, 1.0f);
  }
  // The newest particle was spawned where the object is now.
  const Particle* newest = PfxParticles[PfxParticleCount - 1];
  // New particles join at the end of the list. This one has no speed set, so it still lies where
  // it was spawned, at the object's last y of 8.
  EXPECT_FLOAT_EQ(newest->position.y, 8.0f);
  const int32_t particles = PfxParticleCount;

  // Killing marks the object as dying, and the effects notice it in the next update. That differs
  // from a destroyed object, which they must forget at once.
  OBJ_Kill(obj);
  PFX_Update(0.125f);   // the emitter's last spawn, then it ends
  EXPECT_EQ(PfxInstanceCount, 0) << "a dying owner ends its launches";
  EXPECT_EQ(PfxEmitterCount, 0);
  EXPECT_GE(PfxParticleCount, particles) << "its particles fly on";
  // After the owner's end the count has to stay the same: no emitter is left to add particles, and
  // those alive have not reached their 5 s.
  const int32_t left = PfxParticleCount;
  PFX_Update(0.125f);
  EXPECT_EQ(PfxParticleCount, left);
}

// A destroyed object leaves nothing that names it, even when its effect has
// made every launch (only an emitter follows it) or is destroyed before it
// was ever seen dying.
TEST_F(PfxTest, ADestroyedObjectIsForgottenByItsEffects) {
  const int32_t once = Register("PFX_ONCE", "launch\n emitter e\nend\n"
                                            "emitter e\n lifetime 50\n rate 4\n life 50\n types p\nend\n" +
                                                ParticleType("p"));
  const int32_t waits = Register("PFX_WAIT", "launch\n emitter e\n delay 5\nend\nemitter e\nend\n");
  Object* a = OBJ_New(nullptr, &OBJ_StaticList);
  Object* b = OBJ_New(nullptr, &OBJ_StaticList);
  // Object a ends up followed by an emitter only, b by a waiting launch only, and the third spawn
  // follows nothing, so both lists have to be searched for the destroyed objects.
  const int32_t ida = Spawn(once), idb = Spawn(waits), other = Spawn(once);
  PFX_Attach(ida, a);
  PFX_Attach(idb, b);
  PFX_Update(0.5f);
  ASSERT_EQ(PfxInstanceCount, 1);
  ASSERT_EQ(PfxEmitterCount, 2);
  const int32_t particles = PfxParticleCount;
  // No update runs between this and the checks, so the forgetting has to happen as the objects are
  // destroyed.
  OBJ_DestroyAll();
  EXPECT_EQ(PfxInstanceCount, 0);
  ASSERT_EQ(PfxEmitterCount, 1);
  EXPECT_EQ(PfxEmitters[0]->id, other) << "effects of no object go on";
  EXPECT_EQ(PfxParticleCount, particles);
  // One more update runs with the objects gone; a leftover owner pointer would be followed here.
  PFX_Update(0.5f);
}

/*---- the renderer ----*/

TEST_F(PfxTest, AtlasColumnsComeFromTheCellWidth) {
  struct Case {
    float width;
    int32_t columns;
  } cases[] = {{0.25f, 4}, {1.0f / 3.0f, 3}, {0.5f, 2}, {1.0f, 1}, {2.0f, 1}, {0.0f, 1}, {-0.5f, 1},
               {1e-30f, PFX_MAX_FRAME + 1}};
  // The count is 1 divided by the width: 1/3 has to give 3 and not be cut to 2. Widths of 1 or
  // more, zero and negative ones give one column. For 1e-30 the quotient is far beyond an int32_t,
  // so it has to be limited before it is converted.
  for (const Case& c : cases) EXPECT_EQ(PFX_AtlasColumns(c.width), c.columns) << c.width;
}

class PfxRenderTest : public PfxTest {
protected:
  // The count covers the whole chain of buffers, but the vertices returned are those of the first
  // one, so only that buffer's used entries may be read through the pointer. A missing material or
  // an empty queue gives null and a count of 0.
  const PNCT_Vect* Queued(const char* material, int32_t* count) {
    MRM_QuadPNCT* q = MTL_GetQuadPNCT(MTL_Find(material));
    *count = 0;
    if (!q || !q->head) return nullptr;
    for (QuadBuffer_PNCT* b = q->head; b; b = b->next) *count += b->used;
    return q->head->vertices;
  }
};

TEST_F(PfxRenderTest, EachParticleIsACameraFacingQuadOfItsCell) {
  ViewCamera.eye = Vector{0, -10, 0};
  ViewCamera.direction = Vector{0, 1, 0};
  ViewCamera.up = Vector{0, 0.5f, 1};   // not square to the view: made so
  const int32_t row = Register("PFX_DRAW", "launch\n emitter e\nend\n"
                                           "emitter e\n burst\n rate 1\n size 2\n life 5\n types p\nend\n" +
                                               ParticleType("p", " atlas 0.25 0.25 5 5\n size 0.5\n colour 0.5 0.25 1 1\n"));
  // The position has no coordinate in common with the camera, so a quad built around the eye or
  // the origin would fail the checks on its centre.
  Spawn(row, {1, 2, 3});
  PFX_Update(0.1f);
  MEM_F_Reset();
  PFX_Render();
  int32_t count = 0;
  const PNCT_Vect* v = Queued("MTL_PFX_T", &count);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(count, 6);
  // c0, c1, c2, then c2, c1, c3.
  const PNCT_Vect c0 = v[0], c1 = v[1], c2 = v[2], c3 = v[5];
  // The two triangles share the edge from c1 to c2, so four corners take six vertices.
  EXPECT_EQ(v[3].x, c2.x);
  EXPECT_EQ(v[4].x, c1.x);
  // Frame 5 of four columns: column 1, row 1.
  EXPECT_FLOAT_EQ(c0.u, 0.25f);
  EXPECT_FLOAT_EQ(c0.v, 0.25f);
  EXPECT_FLOAT_EQ(c3.u, 0.5f);
  EXPECT_FLOAT_EQ(c3.v, 0.5f);
  EXPECT_FLOAT_EQ(c1.u, 0.5f);
  EXPECT_FLOAT_EQ(c2.v, 0.5f);
  // Half-size 0.5 x 2 x 2 = 2: every corner 2 x sqrt(2) from the centre, in
  // the plane facing the camera, opposite corners around the centre.
  const Vector p = PfxParticles[0]->position;
  for (const PNCT_Vect& c : {c0, c1, c2, c3}) {
    // The camera looks along y, so the quad lies in the x-z plane and the distance is measured
    // there. The tilted up vector must not lean it, which is why every corner keeps the particle's
    // y.
    EXPECT_NEAR(std::hypot(c.x - p.x, c.z - p.z), 2.0f * std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(c.y, p.y, 1e-5f);
    // The camera looks along +y, so a quad facing it has its normal along -y.
    EXPECT_FLOAT_EQ(c.ny, -1.0f);
    EXPECT_EQ((int)c.colour.r, 127);
    EXPECT_EQ((int)c.colour.g, 63);
  }
  EXPECT_NEAR((c0.x + c3.x) / 2, p.x, 1e-5f);
  EXPECT_NEAR((c1.z + c2.z) / 2, p.z, 1e-5f);
}

TEST_F(PfxRenderTest, OnlyWorldQuadMaterialsGetParticles) {
  // The screen and chunk materials are loaded before the effect, so its types take them as given.
  // The third texture has no text and gets a world quad material.
  ASSERT_NE(MTL_Load_MEM("MTL_PFX_SCREEN", texts.emplace_back("#MRM(QUAD_PRCT)").data()), 0);
  ASSERT_NE(MTL_Load_MEM("MTL_PFX_CHUNK", texts.emplace_back("#MRM(CHUNK)").data()), 0);
  const int32_t row = Register("PFX_KINDS", "launch\n emitter e\nend\n"
                                            "emitter e\n burst\n rate 30\n life 5\n types a b c\nend\n" +
                                                ParticleType("a", "", "TEX_PFX_SCREEN") + ParticleType("b", "", "TEX_PFX_CHUNK") +
                                                ParticleType("c", "", "TEX_PFX_WORLD"));
  Spawn(row);
  PFX_Update(0.1f);
  MEM_F_Reset();
  PFX_Render();
  int32_t world = 0;
  EXPECT_EQ(MTL_GetQuadPRCT(MTL_Find("MTL_PFX_SCREEN"))->head, nullptr);
  EXPECT_FALSE(MTL_Get(MTL_Find("MTL_PFX_CHUNK"))->HasQueue());
  // Only the count matters here; the vertices are not looked at.
  Queued("MTL_PFX_WORLD", &world);
  int32_t worldParticles = 0;
  for (int32_t i = 0; i < PfxParticleCount; i++)
    worldParticles += std::string(PfxParticles[i]->type->texture) == "TEX_PFX_WORLD";
  EXPECT_GT(worldParticles, 0);
  // The type of each particle is random, so the expected number is counted from the live list: six
  // vertices for each one of the world type, and none for the others.
  EXPECT_EQ(world, worldParticles * 6);
  MTL_ClearAll();
}

/*---- on the real device ----*/

class PfxDeviceTest : public RealDeviceTest {
protected:
  void SetUp() override {
    RealDeviceTest::SetUp();
    // A skip inside the base SetUp leaves only that function, so this one has to stop by itself
    // before it touches textures or materials.
    if (IsSkipped()) return;
    PFX_Reset();
    MATH_TestSetRandState(1);
    // A red glow sprite and its additive material, as the content has them.
    std::vector<uint8_t> rgba(16 * 16 * 4, 0);
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) {
        // Distance from the middle of the 16 x 16 picture, scaled so that 1 is the radius. The
        // texel at 7, 7 has d of about 0.088 and gets 255 x 0.912, cut to 232; outside the circle
        // it stays 0.
        const float d = std::hypot(x - 7.5f, y - 7.5f) / 8.0f;
        const uint8_t k = (uint8_t)(d < 1 ? 255 * (1 - d) : 0);
        uint8_t* p = &rgba[(size_t)(y * 16 + x) * 4];
        // Red and alpha get the same value while green and blue keep the 0 they were filled with.
        // The drawing test relies on that when it expects almost no green.
        p[0] = k;
        p[3] = k;
      }
    const std::vector<uint8_t> png = render_fixture::RgbaPNG(16, 16, rgba);
    ASSERT_NE(TEX_Load("TEX_PFX_GLOW", png.data(), (int32_t)png.size()), 0);
    texts.push_back("#MRM(QUAD_PNCT) #ORDER(FX) #TEX0(TEX_PFX_GLOW) #BLEND(BLEND_ADD) #UNLIT #NOFOG #NOCULL");
    // The pointer goes to the string inside the deque, not to a temporary one, so the text lasts
    // as long as the fixture.
    ASSERT_NE(MTL_Load_MEM("MTL_PFX_GLOW", texts.back().data()), 0);
    MTL_ParseAll();
    ViewCamera.eye = Vector{0, -6, 0};
    ViewCamera.direction = Vector{0, 1, 0};
    ViewCamera.up = Vector{0, 0, 1};
  }
  void TearDown() override {
    PFX_Reset();
    RealDeviceTest::TearDown();
  }
  static int32_t Register(const char* name, const std::string& description) {
    return pfxfixture::Register(name, description);
  }
  // One frame as the game draws it: world update, then the world and its
  // material queues.
  void Frame(uint32_t w, uint32_t h) {
    // The update comes before the drawing, so the quads show the particles where they are after
    // this frame's step.
    PFX_Update(1.0f / 60.0f);
    MEM_F_Reset();
    ASSERT_TRUE(DEV_BeginScene());
    DEV_SetViewport(-1, -1);
    DEV_Clear(true, 0, 0, 0);
    VIEW_Apply();
    DEV_SetDefaultStates();
    // This only queues the quads on their materials; nothing reaches the target until
    // MTL_RenderAll draws the queues, so the two keep this order inside the scene.
    PFX_Render();
    MTL_RenderAll();
    DEV_EndScene();
    // The copy is sized from w and h, so both have to match the mode in use. The checks in this
    // function leave only the function itself when they fail, and the calling test goes on.
    pixels.assign((size_t)w * h, 0);
    ASSERT_EQ(DEV_Device->ReadBackBuffer(pixels.data(), w, h), GFX_OK);
  }
  // Rows follow each other without padding, so w has to be the width given to the last Frame.
  uint32_t Pixel(uint32_t w, uint32_t x, uint32_t y) const { return pixels[(size_t)y * w + x]; }
  std::deque<std::string> texts;
  std::vector<uint32_t> pixels;

  // A glow held at the origin: a steady stream of slow particles.
  int32_t Glow() {
    // Each emitter lives 2 s and the launch repeats every 2 s, so a new one takes over as the old
    // one ends. At 40 a second and lives of 0.5 to 1 s, about 20 to 40 particles are alive once
    // the stream is steady.
    return Register("PFX_GLOW", "launch\n emitter e\n repeat 100000 2\nend\n"
                                "emitter e\n lifetime 2\n rate 40\n extent 0.2 0.2 0.2\n life 0.5 1\n types p\nend\n"
                                "particle p\n texture TEX_PFX_GLOW\n size 0.6\n colour 0.5 0.5 0.5 1\nend\n");
  }
};

TEST_F(PfxDeviceTest, AnEffectWrittenByTheToolDrawsItsParticles) {
  ASSERT_NE(PFX_Spawn(Glow(), Vector{0, 0, 0}, Vector{0, 1, 0}, Vector{0, 0, 1}), 0);
  // 20 frames are a third of a second, enough for about 13 particles. None has died yet, since the
  // shortest life is 0.5 s, so the count is above 10.
  for (int i = 0; i < 20; i++) Frame(W, H);
  ASSERT_GT(PfxParticleCount, 10);
  const uint32_t centre = Pixel(W, W / 2, H / 2), corner = Pixel(W, 4, 4);
  // Several faint sprites overlap in the middle and add up, so the test asks for a clear red and
  // not for an exact value, which would depend on the random positions.
  EXPECT_GT(render_fixture::R(centre), 120) << std::hex << centre;
  EXPECT_LT(render_fixture::G(centre), 40) << "red sprites add red only";
  EXPECT_EQ(corner & 0xFFFFFF, 0u) << "nothing far from the effect";
}

// A mode switch resets the device with live particles and with the
// effects' device objects holding a default-pool buffer: the objects are
// released first, every reset succeeds and the particles go on being drawn
// at each new size.
TEST_F(PfxDeviceTest, ModeSwitchesWithLiveParticlesResetCleanly) {
  DEV_DesktopMode = GfxDisplayMode{1280, 1024, 60, GFXFMT_X8R8G8B8};
  ASSERT_NE(PFX_Spawn(Glow(), Vector{0, 0, 0}, Vector{0, 1, 0}, Vector{0, 0, 1}), 0);
  struct Mode {
    int32_t width, height;
    uint8_t windowed;
  } modes[] = {{800, 600, 1}, {800, 600, 0}, {800, 600, 1}, {1024, 768, 1}, {800, 600, 1}};
  // The list goes from a window to full screen and back at one size, then up and down in size, so
  // each kind of change happens with particles alive.
  for (const Mode& m : modes) {
    GfxVertexBuffer* buffer = nullptr;
    ASSERT_EQ(DEV_Device->CreateVertexBuffer(36 * 64, GFXUSAGE_WRITEONLY, MTL_FVF_PNCT, GFXPOOL_DEFAULT, &buffer),
              GFX_OK);
    // The slot takes the buffer over: the reset releases it and clears the slot, so the test must
    // not release it too, and makes a new one for each mode.
    FxDeviceObjects[0] = buffer;
    Config.width = m.width;
    Config.height = m.height;
    Config.windowed = m.windowed;
    // The reset takes the wanted mode from Config, so the three fields are set first. The width is
    // compared afterwards to show that the mode asked for was kept and not replaced by another.
    ASSERT_TRUE(DEV_Reset("test mode switch"));
    EXPECT_EQ(FxDeviceObjects[0], nullptr);
    EXPECT_EQ(Config.width, m.width);
    // The particles are not spawned again after a switch, so those drawn come from the one effect
    // started before the loop.
    for (int i = 0; i < 20; i++) Frame((uint32_t)m.width, (uint32_t)m.height);
    EXPECT_GT(PfxParticleCount, 10);
    const uint32_t centre = Pixel((uint32_t)m.width, (uint32_t)m.width / 2, (uint32_t)m.height / 2);
    EXPECT_GT(render_fixture::R(centre), 120) << m.width << "x" << m.height << (m.windowed ? " windowed" : " full");
    EXPECT_EQ(Pixel((uint32_t)m.width, 4, 4) & 0xFFFFFF, 0u);
  }
  EXPECT_EQ(Log().find("Could not reset"), std::string::npos) << Log();
}

}  // namespace
