// Set pieces: the crane over its block's column, the platform with its ring
// and jets, the iris and its sound, the debris, and the engine lights.
#include "scenery/setpiece.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/pfx_fixture.h"
#include "effects/pup_fixture.h"
#include "scenery/scenery_fixture.h"
#include "support/files.h"

namespace {

using scenerytest::asked;

class SetPieceTest : public scenerytest::SceneryTest {
 protected:
  void SetUp() override {
    SceneryTest::SetUp();
    PUP_Reset();
    SetFullBoard(6, 6);
    ROOM_MeasureBoard();
  }
  void TearDown() override {
    OBJ_DestroyAll();
    PUP_Reset();
    SceneryTest::TearDown();
  }

  // The content's own jet, as the archive registers it.
  static int32_t RegisterJet() {
    return pfxfixture::Register("PFX_JET", testfiles::ReadFile(ZEMBROLA_SOURCE_DIR "/content/effects/jet.pfx"));
  }

  // A block object standing at the position, as the arcade drop makes it.
  static Object* Block(const Vector& at) {
    Object* block = OBJ_New(nullptr, nullptr);
    block->transform.position = at;
    return block;
  }

  static Object* Find(ObjectProcess process) {
    for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next)
      if (o->process == process) return o;
    return nullptr;
  }
};

/*---- the crane ----*/

TEST_F(SetPieceTest, TheCraneFollowsItsDropDownTheRightColumnThenLetsGoAndRises) {
  const std::vector<uint8_t> mesh = pup_fixture::MeshBytes(pup_fixture::TWO_BONES);
  ASSERT_NE(MESH_Load("BFM_CRANE", pup_fixture::Tracked(mesh), (int32_t)mesh.size()), 0);
  std::vector<uint8_t> anim = pup_fixture::AnimBytes(pup_fixture::Keyed({0.0f, 1.0f}, 2, false));
  const int32_t close = PUP_RegisterAnim("PAN_CRANE_CLOSE", pup_fixture::Tracked(anim), (int32_t)anim.size());
  ASSERT_NE(close, 0);

  Object* block = Block(Vector{4, 1, 13});
  ROOM_SpawnCrane(block);
  Object* crane = Find(ROOM_CraneProcess);
  ASSERT_NE(crane, nullptr);
  EXPECT_EQ(crane->owner, block);
  EXPECT_EQ(crane->area, 1);
  const int column = 4 + 1 * 6;
  // The block falls for a while: the crane holds it 1.2 above, the column
  // under it is closed 1.9 below the crane, the other columns stay open.
  for (float z : {13.0f, 12.5f, 12.0f, 11.0f, 10.0f}) {
    block->transform.position.z = z;
    Frames(1);
    EXPECT_FLOAT_EQ(crane->transform.position.x, 4.0f);
    EXPECT_FLOAT_EQ(crane->transform.position.y, 1.0f);
    EXPECT_FLOAT_EQ(crane->transform.position.z, z + 1.2f);
    EXPECT_FLOAT_EQ(BOARD_Map.ceilings[column], z + 1.2f - 1.9f);
    EXPECT_EQ(crane->puppet->animation, 0);
  }
  for (int c = 0; c < BOARD_COLUMNS; c++) {
    if (c == column) continue;
    EXPECT_EQ(BOARD_Map.ceilings[c], BOARD_OPEN_CEILING) << c;
  }
  // It lands: the next frame at the same height lets go.
  Frames(1);
  EXPECT_EQ(crane->puppet->animation, close);
  // It rises faster and faster, the column following, and ends at 20.
  float last = crane->transform.position.z;
  int frames = 0;
  while (crane->state != OBJ_STATE_DYING && frames < 500) {
    Frames(1);
    frames++;
    EXPECT_GE(crane->transform.position.z, last);
    last = crane->transform.position.z;
    EXPECT_FLOAT_EQ(BOARD_Map.ceilings[column], last - 1.9f);
  }
  EXPECT_GE(last, 20.0f);
  EXPECT_LT(frames, 500);
  EXPECT_NE(crane->transform.direction.x, 0.0f);   // turned once rising fast
}

TEST_F(SetPieceTest, ABlockThatLandsAtOnceIsLetGoOnTheThirdFrame) {
  Object* block = Block(Vector{0, 0, 0});
  ROOM_SpawnCrane(block);
  Object* crane = Find(ROOM_CraneProcess);
  Frames(2);
  EXPECT_FLOAT_EQ(crane->transform.position.z, 1.2f);
  Frames(1);
  EXPECT_GT(crane->transform.position.z, 1.2f);   // rising from the third frame
}

TEST_F(SetPieceTest, ACraneWhoseBlockDiesLetsGoInsteadOfReadingIt) {
  Object* block = Block(Vector{2, 3, 9});
  ROOM_SpawnCrane(block);
  Object* crane = Find(ROOM_CraneProcess);
  Frames(1);
  OBJ_Kill(block);
  Frames(1);
  EXPECT_EQ(crane->owner, nullptr);
  const float held = crane->transform.position.z;
  block->transform.position.z = -50.0f;   // what a flung block would do
  Frames(10);
  EXPECT_GT(crane->transform.position.z, held);
  EXPECT_FLOAT_EQ(BOARD_Map.ceilings[2 + 3 * 6], crane->transform.position.z - 1.9f);
}

/*---- the platform ----*/

TEST_F(SetPieceTest, ThePlatformStandsUnderTheBoardWithFourJetsAndInPlayARing) {
  ASSERT_NE(RegisterJet(), 0);
  GameKind = 3;
  ROOM_SpawnPlatform();
  Object* platform = Find(ROOM_PlatformProcess);
  ASSERT_NE(platform, nullptr);
  Frames(1);
  const float r = RoomState.walkRadius;
  EXPECT_FLOAT_EQ(r, 7.5f);
  vecexpect::ExpectVecEq(platform->transform.position, Vector{2.5f, 2.5f, -0.05f});
  vecexpect::ExpectVecEq(platform->transform.scale, Vector{r, r, r});
  // The ring: 64 lights in one group, all at the platform's middle, each
  // turned inward to its angle, at the platform's scale.
  const int32_t ring = DISCO_RingGroup();
  ASSERT_NE(ring, -1);
  EXPECT_EQ(DiscoGroups[ring].lightCount, 64);
  EXPECT_EQ(CountByProcess(DISCO_Process), 64);
  const Object* quarter = DiscoGroups[ring].lights[16];
  ASSERT_NE(quarter, nullptr);
  vecexpect::ExpectVecNear(quarter->transform.position, Vector{2.5f, 2.5f, -0.05f}, 1e-5f);
  vecexpect::ExpectVecNear(quarter->transform.direction, Vector{-1, 0, 0}, 1e-5f);
  EXPECT_FLOAT_EQ(quarter->transform.scale.x, r);
  for (int32_t jet : SetPieceState.jets) EXPECT_NE(jet, 0);
  EXPECT_GE(PfxInstanceCount, 4);
  // Later frames make no more of either.
  Frames(5);
  EXPECT_EQ(DISCO_RingGroup(), ring);
  EXPECT_EQ(CountByProcess(DISCO_Process), 64);
  // The editor has no ring: it is freed, its lights end, and none comes back.
  GameKind = 0;
  Frames(1);
  EXPECT_EQ(DISCO_RingGroup(), -1);
  EXPECT_EQ(CountByProcess(DISCO_Process), 0);
  Frames(2);
  EXPECT_EQ(DISCO_RingGroup(), -1);
  // Low effects take the jets away with their particles.
  static float effects;
  effects = 0.4f;
  BOARD_Services.effectsLevel = [] { return effects; };
  Frames(1);
  for (int32_t jet : SetPieceState.jets) EXPECT_EQ(jet, 0);
}

TEST_F(SetPieceTest, TheJetsStandUnderTheRimAndBlowInward) {
  ASSERT_NE(RegisterJet(), 0);
  ROOM_SpawnPlatform();
  Frames(1);
  ASSERT_GE(PfxInstanceCount, 4);
  const float r = RoomState.walkRadius;
  std::vector<Vector> at;
  for (int i = 0; i < PfxInstanceCount; i++) at.push_back(PfxInstances[i]->position);
  const Vector want[] = {{2.5f - 1.65f * r, 2.5f, -0.05f - 0.2f * r},
                         {2.5f + 1.65f * r, 2.5f, -0.05f - 0.2f * r},
                         {2.5f, 2.5f - 1.65f * r, -0.05f - 0.2f * r},
                         {2.5f, 2.5f + 1.65f * r, -0.05f - 0.2f * r}};
  for (const Vector& w : want) {
    bool found = false;
    for (const Vector& a : at)
      found = found || (std::fabs(a.x - w.x) < 1e-4f && std::fabs(a.y - w.y) < 1e-4f && std::fabs(a.z - w.z) < 1e-4f);
    EXPECT_TRUE(found) << w.x << " " << w.y << " " << w.z;
  }
}

/*---- the iris ----*/

TEST_F(SetPieceTest, TheIrisOpensAsALevelStartsAndOnlyItsFirstLeafSpeaks) {
  ASSERT_NE(LoadSound("SND_IRISOPEN"), 0);
  PlayState.transitionLevel = 1.0f;
  ROOM_SpawnDoorEyes();
  Frames(2);
  ASSERT_EQ(CountByProcess(ROOM_DoorEyeProcess), 18);
  EXPECT_EQ(Plays("SND_IRISOPEN"), 0);
  // The ring: leaf i on its spoke at 22.5 x 1.8 from the room's centre, 9.5 x 1.8 + 40 down.
  for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next) {
    if (o->process != ROOM_DoorEyeProcess) continue;
    const Vector& p = o->transform.position;
    EXPECT_NEAR(std::hypot(p.x, p.y), 22.5f * 1.8f, 1e-3f);
    EXPECT_NEAR(p.z, -9.5f * 1.8f - 40.0f, 1e-3f);
    vecexpect::ExpectVecEq(o->transform.scale, Vector{2.01f, 2.0f, 2.0f});
  }
  // The intro: t falls to 0, the ring opens, one sound; the end: t rises, one more.
  for (float t = 1.0f; t >= 0.0f; t -= 0.05f) {
    PlayState.transitionLevel = t < 0.001f ? 0.0f : t;
    Frames(1);
  }
  PlayState.transitionLevel = 0.0f;
  Frames(3);
  EXPECT_EQ(Plays("SND_IRISOPEN"), 1);
  for (float t = 0.0f; t <= 1.0f; t += 0.05f) {
    PlayState.transitionLevel = t;
    Frames(1);
  }
  PlayState.transitionLevel = 1.0f;
  Frames(3);
  EXPECT_EQ(Plays("SND_IRISOPEN"), 2);
}

TEST_F(SetPieceTest, AnIrisOpenFromTheStartStaysSilent) {
  ASSERT_NE(LoadSound("SND_IRISOPEN"), 0);
  PlayState.transitionLevel = 0.0f;
  ROOM_SpawnDoorEyes();
  Frames(30);
  EXPECT_EQ(Plays("SND_IRISOPEN"), 0);
  // Open, each leaf is pulled back 7 along its direction and turned aside.
  for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next) {
    if (o->process != ROOM_DoorEyeProcess) continue;
    EXPECT_GT(std::hypot(o->transform.position.x, o->transform.position.y), 22.5f * 1.8f + 1.0f);
  }
}

/*---- the debris ----*/

TEST_F(SetPieceTest, DebrisFliesFromThePlatformsPlaceAndBurstsBelowTheRoom) {
  ASSERT_NE(pfxfixture::Register("PFX_BOMBEXPLO",
                                 testfiles::ReadFile(ZEMBROLA_SOURCE_DIR "/content/effects/bombexplo.pfx")), 0);
  ROOM_SpawnDebris();
  ASSERT_EQ(CountByProcess(ROOM_DebrisProcess), 4);
  Object* third = nullptr;
  int n = 0;
  for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next) {
    if (o->process != ROOM_DebrisProcess) continue;
    vecexpect::ExpectVecEq(o->transform.position, Vector{2.5f, 2.5f, -0.05f});
    vecexpect::ExpectVecEq(o->transform.scale, Vector{7.5f, 7.5f, 7.5f});
    if (++n == 3) third = o;
  }
  ASSERT_NE(third, nullptr);
  vecexpect::ExpectVecEq(third->velocity, Vector{0, -5, -5});
  FrameTimer.scaledFrameSeconds = 0.1f;
  Frames(10);
  EXPECT_NEAR(third->transform.position.y, 2.5f - 5.0f, 1e-3f);
  EXPECT_NEAR(third->transform.position.z, -0.05f - 5.0f, 1e-3f);
  // The fastest faller passes -60 after 12 s, bursts and goes; the others
  // (falling at 1 and 3 a second) fly on.
  EXPECT_EQ(PfxInstanceCount + PfxEmitterCount, 0);
  Frames(120);
  EXPECT_EQ(CountByProcess(ROOM_DebrisProcess), 3);
  EXPECT_GE(PfxInstanceCount + PfxEmitterCount, 1);
}

/*---- engine lights ----*/

TEST_F(SetPieceTest, EngineLightsGlowGreenTurningYellowAndBlinkRedInDanger) {
  struct Case {
    const char* what;
    bool danger;
    float blink, stack;
    int index;
    float phase;
    float r, g, b;
  };
  const float g0 = 0.35f * std::sin(0.5f) + 0.45f;
  const float g2 = 0.35f * std::sin(0.5f + MATH_PI) + 0.45f;
  const Case cases[] = {
      {"danger, lit", true, 0.6f, 4.0f, 0, 0.5f, 1, 0, 0},
      {"danger, dark", true, 0.4f, 4.0f, 0, 0.5f, 0, 0, 0},
      {"low stack", false, 0.6f, 0.0f, 0, 0.5f, 0, g0, 0},
      {"stack of 5", false, 0.6f, 5.0f, 0, 0.5f, g0 * 0.5f, g0, 0},
      {"the third light, a half turn on", false, 0.6f, 10.0f, 2, 0.5f, g2, g2, 0},
  };
  for (const Case& c : cases) {
    float rgb[3];
    ROOM_EngineLightColour(c.index, c.danger, c.phase, c.blink, c.stack, rgb);
    EXPECT_NEAR(rgb[0], c.r, 1e-5f) << c.what;
    EXPECT_NEAR(rgb[1], c.g, 1e-5f) << c.what;
    EXPECT_NEAR(rgb[2], c.b, 1e-5f) << c.what;
  }
}

TEST_F(SetPieceTest, EngineLightsAreQueuedOnlyInPlayOnAWorldQuadMaterial) {
  ROOM_DrawEngineLights();   // no material yet: nothing, and no crash
  const int32_t light = MTL_Create("MTL_ENGINELIGHT", MTL_KIND_QUAD_PNCT, 50);
  auto queued = [light] {
    int n = 0;
    for (QuadBuffer_PNCT* b = MTL_GetQuadPNCT(light)->head; b; b = b->next) n += b->used;
    return n;
  };
  FrameTimer.scaledFrameSeconds = 0.05f;
  ROOM_DrawEngineLights();
  EXPECT_EQ(queued(), 4 * 2 * 6);
  // The first light's outer corner: (-0.13, -1.64, 0.215) x r about the board's centre.
  const PNCT_Vect& v = MTL_GetQuadPNCT(light)->head->vertices[0];
  EXPECT_NEAR(v.x, 2.5f - 0.13f * 7.5f, 1e-4f);
  EXPECT_NEAR(v.y, 2.5f - 1.64f * 7.5f, 1e-4f);
  EXPECT_NEAR(v.z, 0.215f * 7.5f, 1e-4f);
  EXPECT_FLOAT_EQ(SetPieceState.lightPhase, 0.05f);
  EXPECT_FLOAT_EQ(SetPieceState.lightBlink, 0.2f);
  const struct {
    const char* what;
    int mode;
    bool gameOver;
  } quiet[] = {{"title", 1, false}, {"selection", 3, false}, {"after the game over", 2, true}};
  for (const auto& q : quiet) {
    MTL_ClearAll();
    asked.mode = q.mode;
    PlayState.gameOver = q.gameOver;
    ROOM_DrawEngineLights();
    EXPECT_EQ(queued(), 0) << q.what;
  }
  // A mesh material of that name is no world-quad material.
  MTL_Init();
  MTL_Create("MTL_ENGINELIGHT", MTL_KIND_CHUNK, 50);
  asked.mode = 2;
  PlayState.gameOver = 0;
  ROOM_DrawEngineLights();
}

}  // namespace
