// Puppets: the animation table and its archive items, puppets made and
// freed with their objects' meshes, starting, switching, blending and
// disturbing animations, and the playback step: key pairs, wraps, dropped
// steps, ends, events and blends, on meshes and animations written by our
// own tools.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "effects/pup.h"
#include "effects/pup_fixture.h"
#include "shell/lmo.h"
#include "tools/lib/lmo_write.h"

namespace {

using pup_fixture::ExpectNear;
using pup_fixture::gEvents;
using pup_fixture::Keyed;
using pup_fixture::PupTest;
using pup_fixture::TWO_BONES;

Vector Lerp(const Vector& a, const Vector& b, float f) {
  return Vector{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

/*---- the animation table ----*/

TEST_F(PupTest, RegisteringFillsRowsInOrderAndTheFirstBlockOfANameWins) {
  const int32_t a = Register("PAN_A", Keyed({0, 1}, 2));
  const int32_t b = Register("PAN_B", Keyed({0, 2}, 2));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  const uint8_t* first = PanSlots[a].block;
  // The same name again: the same row, the first block kept, the new one left to the caller.
  const std::vector<uint8_t> bytes = pup_fixture::AnimBytes(Keyed({0, 5}, 2));
  uint8_t* again = pup_fixture::Tracked(bytes);
  EXPECT_EQ(PUP_RegisterAnim("PAN_A", again, (int32_t)bytes.size()), a);
  EXPECT_EQ(PanSlots[a].block, first);
  EXPECT_EQ(PUP_AnimView(a).Length(), 1.0f);
  MEM_Free(again, "test");

  EXPECT_EQ(PUP_FindAnim("PAN_B"), b);
  EXPECT_EQ(PUP_FindAnim("pan_b"), 0) << "names are case-sensitive";
  EXPECT_EQ(PUP_FindAnim(""), 0);
  EXPECT_EQ(PUP_FindAnim(nullptr), 0);
  EXPECT_EQ(PUP_RegisterAnim("PAN_C", nullptr, 0), 0);
  EXPECT_EQ(PUP_Stub(), 0);
  // A name asked for and missing is said once, however often it is asked for.
  for (int i = 0; i < 3; i++) EXPECT_EQ(PUP_FindAnim("PAN_TOBBO_GONE"), 0);
  EXPECT_EQ(fixture::Count(Log(), "Missing Animation : PAN_TOBBO_GONE"), 1u);

  PUP_Reset();
  EXPECT_EQ(PUP_FindAnim("PAN_A"), 0);
  EXPECT_EQ(PanSlots[1].block, nullptr);
}

TEST_F(PupTest, AFullTableRefusesNewNamesButFindsOldOnes) {
  const std::vector<uint8_t> bytes = pup_fixture::AnimBytes(Keyed({0, 1}, 1, false));
  for (int32_t i = 1; i < PUP_ANIM_ROWS; i++) {
    const std::string name = "PAN_" + std::to_string(i);
    uint8_t* block = pup_fixture::Tracked(bytes);
    ASSERT_EQ(PUP_RegisterAnim(name.c_str(), block, (int32_t)bytes.size()), i);
  }
  uint8_t* block = pup_fixture::Tracked(bytes);
  EXPECT_EQ(PUP_RegisterAnim("PAN_ONE_TOO_MANY", block, (int32_t)bytes.size()), 0);
  MEM_Free(block, "test");
  EXPECT_EQ(PUP_FindAnim("PAN_499"), 499);
}

// Damaged blocks are refused with a log line and leave their row free.
TEST_F(PupTest, DamagedBlocksAreRefusedWithTheirName) {
  std::vector<uint8_t> bytes = pup_fixture::AnimBytes(Keyed({0, 1, 2}, 2));
  bytes.resize(bytes.size() - 40);   // the last key's bone records are cut
  uint8_t* block = pup_fixture::Tracked(bytes);
  EXPECT_EQ(PUP_RegisterAnim("PAN_CUT", block, (int32_t)bytes.size()), 0);
  MEM_Free(block, "test");
  EXPECT_NE(Log().find("Bad Animation (PAN_CUT) : "), std::string::npos) << Log();
  EXPECT_EQ(PanSlots[1].name[0], 0) << "the row stays free";
  EXPECT_EQ(Register("PAN_GOOD", Keyed({0, 1}, 2)), 1);
  EXPECT_EQ(PUP_RegisterAnim("PAN_NAME_OF_THIRTY_TWO_CHARACTERS", block, 0), 0);
}

// The archive's loader: PAN items registered (a bad one refused and freed),
// PUP items read and dropped.
TEST_F(PupTest, ArchiveItemsRegisterAtStartUp) {
  std::vector<uint8_t> bad = pup_fixture::AnimBytes(Keyed({0, 1}, 2));
  bad[PAN_AT_KEY_COUNT] = 0;
  std::vector<LmoWriteItem> items;
  items.push_back({"PAN_WALK", pup_fixture::AnimBytes(Keyed({0, 1}, 2))});
  items.push_back({"PAN_BROKEN", bad});
  items.push_back({"PAN_WALK", pup_fixture::AnimBytes(Keyed({0, 9}, 2))});
  items.push_back({"PUP_ANYTHING", {1, 2, 3}});
  const std::string path = (dir / "Anims.lmo").string();
  std::string error;
  ASSERT_TRUE(LMOW_Write(path, items, &error)) << error;
  ASSERT_TRUE(LMO_OpenArchive(path.c_str(), true));
  ASSERT_TRUE(LMO_LoadAll());
  EXPECT_EQ(PUP_FindAnim("PAN_WALK"), 1);
  EXPECT_EQ(PUP_AnimView(1).Length(), 1.0f) << "the first item of the name";
  EXPECT_EQ(PUP_FindAnim("PAN_BROKEN"), 0);
  EXPECT_NE(Log().find("Bad Animation (PAN_BROKEN) : key count"), std::string::npos) << Log();
}

// The default content's animations fit the meshes they are made for.
TEST_F(PupTest, DefaultContentAnimationsFitTheirMeshes) {
  const std::string archive = ZEMBROLA_BINARY_DIR "/Zembrola.lmo";
  if (!std::filesystem::exists(archive)) GTEST_SKIP() << "no content archive built";
  ASSERT_TRUE(LMO_OpenArchive(archive.c_str(), true));
  ASSERT_TRUE(LMO_LoadType("PAN", LMO_LoadPAN, 1));
  ASSERT_TRUE(LMO_LoadType("BFM", LMO_LoadBFM, 1));
  const struct {
    const char* mesh;
    const char* anim;
  } pairs[] = {{"BFM_CRANE", "PAN_CRANE_CLOSE"}, {"BFM_FIGURE", "PAN_FIGURE_WAVE"}};
  for (const auto& p : pairs) {
    const int32_t row = MESH_Find(p.mesh);
    const int32_t anim = PUP_FindAnim(p.anim);
    ASSERT_NE(row, 0) << p.mesh;
    ASSERT_NE(anim, 0) << p.anim;
    EXPECT_EQ(PUP_AnimView(anim).BoneCount(), MESH_BoneCount(row)) << p.anim;
    Object* obj = MakePuppet(row);
    ASSERT_NE(obj->puppet, nullptr) << p.mesh;
    EXPECT_TRUE(PUP_SetAnim(anim, false)) << p.anim;
    for (int i = 0; i < 40; i++) Step(obj, 0.1f);
    EXPECT_EQ(Log().find("mismatched"), std::string::npos);
  }
  EXPECT_EQ(Log().find("Bad Animation"), std::string::npos) << Log();
}

/*---- puppets ----*/

TEST_F(PupTest, APuppetStartsInTheBindPoseAndGoesWithItsObject) {
  const int32_t row = LoadMesh("BFM_TWO", TWO_BONES);
  Object* obj = MakePuppet(row);
  ASSERT_NE(obj->puppet, nullptr);
  EXPECT_EQ(obj->renderType, OBJ_RENDER_PUPPET);
  EXPECT_NE(obj->mesh, row) << "a private copy";
  const Puppet* pup = obj->puppet;
  EXPECT_EQ(pup->boneCount, 2);
  EXPECT_EQ(pup->animation, 0);
  for (int32_t i = 0; i < 2; i++) {
    const BoneState& b = pup->bones[i];
    const MeshBone& m = MESH_View(obj->mesh).Bones()[i];
    EXPECT_EQ(b.meshBone, i);
    ExpectNear(b.direction, m.bindDirection, "bind direction");
    ExpectNear(b.up, m.bindUp, "bind up");
    ExpectNear(b.scale, Vector{1, 1, 1}, "scale");
    EXPECT_EQ(b.lengthFactor, 1.0f);
    EXPECT_EQ(b.weight1, m.limit1);
    EXPECT_EQ(b.weight2, m.limit2);
  }
  // The tip stands at the root's end point, and the world values are there.
  ExpectNear(pup->bones[1].position, Vector{0, 1, 0}, "constrained tip");
  ExpectNear(pup->bones[1].worldPosition, Vector{0, 1, 0}, "world position");

  // A second call keeps the puppet it has.
  PUP_SetPuppet();
  EXPECT_EQ(obj->puppet, pup);

  // A mesh without bones: the puppet goes and the object draws as a mesh.
  const int32_t plain = LoadMesh("BFM_PLAIN", "group 0\nbox 1 1 1");
  OBJ_SetMesh(obj, plain, true);
  EXPECT_EQ(obj->puppet, nullptr);
  EXPECT_EQ(obj->renderType, OBJ_RENDER_MESH);
  PUP_Free(obj);   // nothing left to free
  PUP_Free(nullptr);

  // Objects without a boned mesh get none.
  Object* bare = MakePuppet(plain);
  EXPECT_EQ(bare->puppet, nullptr);
  bare->mesh = 0;
  OBJ_Current = bare;
  PUP_SetPuppet();
  EXPECT_EQ(bare->puppet, nullptr);
}

// A new mesh with the same bone count keeps the puppet; its bones are then
// those of the new private copy, not of the copy that was freed.
TEST_F(PupTest, KeptPuppetsReadTheBonesOfTheirPresentMesh) {
  const int32_t a = LoadMesh("BFM_A", TWO_BONES);
  std::string moved = TWO_BONES;
  moved.replace(moved.find("0 0 0  0 1 0"), 12, "5 0 0  0 1 0");   // the root's bind position
  const int32_t b = LoadMesh("BFM_B", moved);
  Object* obj = MakePuppet(a);
  Puppet* pup = obj->puppet;
  const int32_t firstCopy = obj->mesh;
  OBJ_SetMesh(obj, b, true);
  EXPECT_EQ(obj->puppet, pup);
  EXPECT_EQ(MeshRows[firstCopy].block, nullptr) << "the old copy is gone";
  ASSERT_NE(PUP_GetMeshBone(obj, 0), nullptr);
  EXPECT_EQ(PUP_GetMeshBone(obj, 0)->bindPosition.x, 5.0f);
  const int32_t anim = Register("PAN_TWO", Keyed({0, 1}, 2));
  Play(obj, anim);
  Step(obj, 0.1f);
  OBJ_Current = obj;
  PUP_Skin();
  EXPECT_EQ(MeshRows[obj->mesh].dirty, 1);
}

TEST_F(PupTest, SetAnimSwitchesOnceAndKeepsOrResetsTheTime) {
  const int32_t row = LoadMesh("BFM_TWO", TWO_BONES);
  const int32_t twoSeconds = Register("PAN_TWO", Keyed({0.5f, 1, 2}, 2));
  const int32_t other = Register("PAN_OTHER", Keyed({0, 3}, 2));
  Object* obj = MakePuppet(row);
  Puppet* pup = obj->puppet;

  pup->time = 3.0f;
  pup->hold = 1;
  pup->speed = 4;
  EXPECT_TRUE(PUP_SetAnim(twoSeconds, true));
  EXPECT_EQ(pup->time, 2.0f) << "kept, lowered to the new length";
  EXPECT_EQ(pup->animation, twoSeconds);
  EXPECT_EQ(pup->speed, 1.0f);
  EXPECT_EQ(pup->hold, 0);
  EXPECT_EQ(pup->finished, 0);
  EXPECT_EQ(pup->currentKey, 2);
  EXPECT_EQ(pup->eventKey, 2);
  EXPECT_EQ(pup->blendTotal, PUP_SET_ANIM_BLEND);
  EXPECT_EQ(pup->blendRemaining, PUP_SET_ANIM_BLEND);

  // The animation already playing: false, and no blend starts again.
  Step(obj, 0.05f);
  const float remaining = pup->blendRemaining;
  EXPECT_FALSE(PUP_SetAnim(twoSeconds, false));
  EXPECT_EQ(pup->blendRemaining, remaining);

  EXPECT_TRUE(PUP_SetAnim(other, false));
  EXPECT_TRUE(PUP_SetAnim(twoSeconds, false));
  EXPECT_EQ(pup->time, 0.5f) << "without keep time: the first key's time";
  pup->time = 1.5f;
  EXPECT_TRUE(PUP_SetAnim(other, true));
  EXPECT_EQ(pup->time, 1.5f) << "kept within the new length";
}

// A missing animation, or one made for another bone count, does not play,
// and the puppet still reports an end so that whoever waits goes on.
TEST_F(PupTest, RefusedAnimationsStillEnd) {
  const int32_t row = LoadMesh("BFM_TWO", TWO_BONES);
  const int32_t loop = Register("PAN_LOOP", Keyed({0, 1, 10}, 2, false));
  const int32_t three = Register("PAN_THREE_BONES", Keyed({0, 1}, 3));
  Object* obj = MakePuppet(row);
  Puppet* pup = obj->puppet;

  // Nothing plays: the end stays reported.
  EXPECT_FALSE(PUP_SetAnim(PUP_FindAnim("PAN_TOBBO_NOT_THERE"), false));
  EXPECT_EQ(pup->finished, 1);
  Step(obj, 0.1f);
  EXPECT_EQ(pup->finished, 1);

  // A long animation plays: the refused one ends on the next step anyway,
  // and the one after is the playing animation's own report again.
  Play(obj, loop);
  Step(obj, 0.1f);
  EXPECT_EQ(pup->finished, 0);
  pup->hold = 1;
  EXPECT_FALSE(PUP_SetAnim(0, false));
  EXPECT_EQ(pup->hold, 0);
  Step(obj, 0.1f);
  EXPECT_EQ(pup->finished, 1);
  EXPECT_EQ(pup->animation, loop) << "the playing animation goes on";
  Step(obj, 0.1f);
  EXPECT_EQ(pup->finished, 0);

  EXPECT_FALSE(PUP_SetAnim(three, false));
  EXPECT_EQ(pup->animation, loop);
  EXPECT_NE(Log().find("BFM_TWO is mismatched to PAN_THREE_BONES"), std::string::npos) << Log();
  Step(obj, 0.1f);
  EXPECT_EQ(pup->finished, 1);

  // Nor may it become the source of a blend or a snap.
  const Vector before = pup->bones[0].sourceDirection;
  PUP_BlendToAnim(three, 0.5f, 1.0f);
  ExpectNear(pup->bones[0].sourceDirection, before, "no blend toward another bone count");
  EXPECT_FALSE(PUP_SetAnim(PUP_ANIM_ROWS + 5, false));
  EXPECT_FALSE(PUP_SetAnim(-1, false));
}

TEST_F(PupTest, SetFrameClampsToTheKeysAndNeedsAnAnimation) {
  const int32_t row = LoadMesh("BFM_TWO", TWO_BONES);
  const int32_t anim = Register("PAN_TWO", Keyed({0, 1, 2}, 2));
  Object* obj = MakePuppet(row);
  Puppet* pup = obj->puppet;
  PUP_SetFrame(1);   // no animation yet: nothing
  EXPECT_EQ(pup->time, 0.0f);
  Play(obj, anim);
  const struct {
    int32_t key, current;
    float time;
  } cases[] = {{1, 1, 1.0f}, {2, 2, 2.0f}, {7, 2, 2.0f}, {-3, 0, 0.0f}};
  for (const auto& c : cases) {
    PUP_SetFrame(c.key);
    EXPECT_EQ(pup->currentKey, c.current) << c.key;
    EXPECT_EQ(pup->time, c.time) << c.key;
  }
}

/*---- the playback step ----*/

// The key pair around the time and the factor between them, as the pose of
// every bone shows it.
TEST_F(PupTest, KeyPairsAndFactors) {
  const int32_t row = LoadMesh("BFM_TWO", TWO_BONES);
  struct Case {
    std::vector<float> times;
    float time;
    int a, b;
    float f;
  } cases[] = {
      {{0, 1, 2}, 0.5f, 0, 1, 0.5f},
      {{0, 1, 2}, 1.0f, 0, 1, 1.0f},
      {{0, 1, 2}, 1.5f, 1, 2, 0.5f},
      {{0, 1, 2}, 1.999f, 1, 2, 0.999f},
      {{0.5f, 1, 2}, 0.2f, 2, 0, 0.4f},   // before the first key: from the last pose into the first
      {{0.5f, 1, 2}, 0.5f, 2, 0, 1.0f},
      {{0, 1, 2}, 0.0f, 2, 0, 1.0f},      // a first key at 0 and the time at 0: the first pose
      {{0, 0, 2}, 0.0f, 2, 0, 1.0f},
      {{0, 1, 1, 2}, 1.0f, 0, 1, 1.0f},   // two keys at one time
      {{0, 1, 1, 2}, 1.5f, 2, 3, 0.5f},
      {{3}, 1.0f, 0, 0, 1.0f},            // one key
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "PAN_CASE" + std::to_string(n++);
    const PanwAnim keyed = Keyed(c.times, 2, false);
    const int32_t anim = Register(name.c_str(), keyed);
    Object* obj = MakePuppet(row);
    Play(obj, anim);
    obj->puppet->time = c.time;
    Step(obj, 0);
    const std::string what = name + " at " + std::to_string(c.time);
    EXPECT_EQ(obj->puppet->currentKey, c.a) << what;
    const PanView view = PUP_AnimView(anim);
    for (int32_t bone = 0; bone < 2; bone++) {
      const PanBoneKey ka = view.BoneKey(c.a, bone), kb = view.BoneKey(c.b, bone);
      ExpectNear(obj->puppet->bones[bone].direction, Lerp(ka.direction, kb.direction, c.f), what + " direction");
      ExpectNear(obj->puppet->bones[bone].up, Lerp(ka.up, kb.up, c.f), what + " up");
      ExpectNear(obj->puppet->bones[bone].scale, Lerp(ka.scale, kb.scale, c.f), what + " scale");
    }
    ExpectNear(obj->puppet->bones[0].position, Lerp(view.Root(c.a), view.Root(c.b), c.f), what + " root");
  }
}

// Poses at the keys and midway: every bone, the root, and the tip placed at
// the root's end point from them.
TEST_F(PupTest, PosesAtKeyTimesAndMidway) {
  const int32_t row = LoadMesh("BFM_TWO", TWO_BONES);
  const int32_t anim = Register("PAN_THREE", Keyed({0, 1, 2}, 2));
  Object* obj = MakePuppet(row);
  obj->transform.position = Vector{10, 0, 0};
  TRANSFORM_Invalidate(obj->transform);
  Play(obj, anim);
  const struct {
    float time;
    float k;   // the keyed index the pose stands at
  } cases[] = {{1.0f, 1}, {0.5f, 0.5f}, {1.25f, 1.25f}, {1.5f, 1.5f}};
  for (const auto& c : cases) {
    obj->puppet->time = c.time;
    Step(obj, 0);
    const BoneState* b = obj->puppet->bones;
    const std::string what = "at " + std::to_string(c.time);
    ExpectNear(b[0].direction, Vector{c.k, 1, 0}, what);
    ExpectNear(b[1].direction, Vector{c.k, 1, 1}, what);
    ExpectNear(b[0].up, Vector{0, c.k, 1}, what);
    ExpectNear(b[1].scale, Vector{1 + c.k, 1, 2}, what);
    ExpectNear(b[0].position, Vector{c.k, 0, 0}, what + " root");
    // End point: root + direction x (length 1 x scale z 1 x length factor 1).
    ExpectNear(b[1].position, Vector{c.k + c.k, 1, 0}, what + " tip");
    ExpectNear(b[1].worldPosition, Vector{10 + 2 * c.k, 1, 0}, what + " tip in the world");
  }
}

TEST_F(PupTest, TimesWrapOnceAndLongStepsAreDropped) {
  const int32_t row = LoadMesh("BFM_TWO", TWO_BONES);
  const int32_t anim = Register("PAN_TWO", Keyed({0, 1, 2}, 2, false));
  const int32_t slow = Register("PAN_SLOW", Keyed({0, 1, 2}, 2, false, 0.1f));
  Object* obj = MakePuppet(row);
  Puppet* pup = obj->puppet;
  Play(obj, anim);
  const struct {
    float before, after;
  } wraps[] = {{-0.5f, 1.5f}, {2.0f, 0.0f}, {2.5f, 0.5f}, {1.0f, 1.0f}};
  for (const auto& w : wraps) {
    pup->time = w.before;
    Step(obj, 0);
    EXPECT_FLOAT_EQ(pup->time, w.after) << w.before;
  }
  pup->time = 0.5f;
  Step(obj, 0.25f);
  EXPECT_FLOAT_EQ(pup->time, 0.75f);
  pup->speed = 2;
  Step(obj, 0.125f);
  EXPECT_FLOAT_EQ(pup->time, 1.0f) << "the speed multiplies the step";

  // Time scale 0.1 and a 0.06 s frame: a step of 0.6 is dropped.
  Play(obj, slow);
  pup->time = 0.3f;
  Step(obj, 0.06f);
  EXPECT_FLOAT_EQ(pup->time, 0.3f);
  Step(obj, 0.04f);
  EXPECT_FLOAT_EQ(pup->time, 0.7f);
}

// Loop: the time wraps for ever. Once: the end is reported on the step
// before the wrap, each pass. Freeze: weights held at 0 keep the pose.
TEST_F(PupTest, LoopOnceAndFreezeEnds) {
  const int32_t row = LoadMesh("BFM_TWO", TWO_BONES);
  const int32_t anim = Register("PAN_TWO", Keyed({0, 1, 2}, 2, false));
  Object* obj = MakePuppet(row);
  Puppet* pup = obj->puppet;
  Play(obj, anim);
  std::vector<float> finishedAt;
  for (int i = 0; i < 16; i++) {
    const float before = pup->time;
    Step(obj, 0.25f);
    if (pup->finished) finishedAt.push_back(before);
    if (before == 1.5f) {
      EXPECT_EQ(pup->finished, 1) << "raised on the step from 1.5 to 1.75";
      EXPECT_EQ(pup->hold, 0);
    }
    pup->hold = 1;
  }
  // The step to 1.75 and the one to 2.0 (which wraps next), in both passes.
  EXPECT_EQ(finishedAt, (std::vector<float>{1.5f, 1.75f, 1.5f, 1.75f}));
  EXPECT_EQ(pup->animation, anim) << "nothing ends the animation itself";

  // Frozen: the pose stays while the weights are 0, then eases back.
  pup->time = 0.5f;
  Step(obj, 0);
  const Vector held = pup->bones[0].direction;
  PUP_LimitBlend(0);
  pup->time = 1.5f;
  FrameTimer.scaledFrameSeconds = 0;
  Step(obj, 0);
  ExpectNear(pup->bones[0].direction, held, "frozen while the weights are 0");
  EXPECT_EQ(pup->bones[0].weight1, 0.0f);
  Step(obj, 0.15f);   // the weights rise by 0.15 / 0.3 = 0.5 after this step's pose
  EXPECT_FLOAT_EQ(pup->bones[0].weight1, 0.5f);
  EXPECT_FLOAT_EQ(pup->bones[0].weight2, 0.5f);
  Step(obj, 0.3f);
  EXPECT_FLOAT_EQ(pup->bones[0].weight1, 1.0f) << "up to the limit, no further";
  PUP_LimitBlend(0.25f);
  EXPECT_EQ(pup->bones[1].weight1, 0.25f);
  EXPECT_EQ(pup->bones[1].weight2, 0.25f);
}

TEST_F(PupTest, FrameEventsRunOncePerPassForTheObject) {
  const int32_t row = LoadMesh("BFM_TWO", TWO_BONES);
  const int32_t anim = Register("PAN_THREE", Keyed({0, 1, 2}, 2));
  Object* obj = MakePuppet(row);
  Play(obj, anim);
  Step(obj, 0.25f);
  EXPECT_TRUE(gEvents.empty()) << "the first step lies at the first key: the last key's events ran already";
  Step(obj, 0.25f);
  EXPECT_EQ(gEvents, std::vector<std::string>{"EVENT 0"}) << "key 0's on the second step";
  for (int i = 0; i < 14; i++) Step(obj, 0.25f);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"EVENT 0", "EVENT 1", "EVENT 2", "EVENT 0", "EVENT 1"}));

  // Without the script interpreter's runner events are passed over.
  PUP_SetEventRunner(nullptr);
  for (int i = 0; i < 8; i++) Step(obj, 0.25f);
  EXPECT_EQ(gEvents.size(), 5u);
}

// An event that plays another animation ends the one it came from.
TEST_F(PupTest, AnEventThatSwitchesTheAnimationSetsFinished) {
  const int32_t row = LoadMesh("BFM_TWO", TWO_BONES);
  static int32_t next;
  const int32_t anim = Register("PAN_THREE", Keyed({0, 1, 2}, 2));
  next = Register("PAN_NEXT", Keyed({0, 4}, 2, false));
  PUP_SetEventRunner([](const char* text, Object*) {
    if (std::string(text) == "EVENT 1") PUP_SetAnim(next, false);
  });
  Object* obj = MakePuppet(row);
  Play(obj, anim);
  obj->puppet->time = 1.25f;
  obj->puppet->eventKey = 0;
  Step(obj, 0.01f);
  EXPECT_EQ(obj->puppet->animation, next);
  EXPECT_EQ(obj->puppet->finished, 1);
}

TEST_F(PupTest, BlendsPullTowardTheirSourceAndMeetItMidway) {
  const int32_t row = LoadMesh("BFM_TWO", TWO_BONES);
  const int32_t anim = Register("PAN_THREE", Keyed({0, 1, 2}, 2, false));
  const int32_t other = Register("PAN_OTHER", Keyed({0, 1}, 2, false));
  Object* obj = MakePuppet(row);
  Puppet* pup = obj->puppet;
  Play(obj, anim);
  pup->time = 2.0f;   // wraps to the first key
  Step(obj, 0);
  // A pose of our own as the source, then a one-second blend.
  pup->bones[0].direction = Vector{0, 0, 4};
  pup->bones[0].up = Vector{4, 0, 0};
  pup->bones[0].position = Vector{0, 8, 0};
  PUP_BlendFromPose(1.0f);
  pup->time = 1.0f;
  Step(obj, 0.5f);   // remaining 0.5 of 1: halfway back to the source
  EXPECT_FLOAT_EQ(pup->blendRemaining, 0.5f);
  ExpectNear(pup->bones[0].direction, Vector{0.5f, 0.5f, 2}, "direction between key 1 and the source");
  ExpectNear(pup->bones[0].up, Vector{2, 0.5f, 0.5f}, "up between key 1 and the source");
  ExpectNear(pup->bones[0].position, Vector{0.5f, 4, 0}, "root between key 1 and the source");
  Step(obj, 0.75f);
  EXPECT_EQ(pup->blendRemaining, 0.0f) << "not below 0";

  // Toward another animation's first key by a weight: the source lies between.
  pup->bones[1].direction = Vector{2, 2, 2};
  pup->bones[0].position = Vector{4, 0, 0};
  PUP_BlendToAnim(other, 0.5f, 0.5f);
  EXPECT_EQ(pup->blendTotal, 0.5f);
  ExpectNear(pup->blendSourceRoot, Vector{2, 0, 0}, "root halfway to the other's first");
  ExpectNear(pup->bones[1].sourceDirection, Vector{1, 1.5f, 1.5f}, "direction halfway to (0, 1, 1)");
  // With no time the root still moves, the bones' sources do not.
  pup->bones[1].direction = Vector{8, 8, 8};
  PUP_BlendToAnim(other, 0, 1);
  ExpectNear(pup->bones[1].sourceDirection, Vector{1, 1.5f, 1.5f}, "kept");
  PUP_BlendToAnim(0, 1, 1);
  EXPECT_EQ(pup->blendTotal, 0.0f) << "nothing for animation 0";
}

TEST_F(PupTest, ResetPoseSnapsToTheFirstKeyOnlyWithAnAnimation) {
  const int32_t row = LoadMesh("BFM_TWO", TWO_BONES);
  PanwAnim keyed = Keyed({0, 1}, 2, false);
  keyed.keys[0].root[1] = 3;
  const int32_t anim = Register("PAN_TWO", keyed);
  Object* obj = MakePuppet(row);
  Puppet* pup = obj->puppet;
  pup->bones[0].weight1 = 0.1f;
  PUP_ResetPose();   // no animation: nothing to snap to
  EXPECT_EQ(pup->bones[0].weight1, 0.1f);
  Play(obj, anim);
  pup->bones[1].scale = Vector{7, 7, 7};
  PUP_ResetPose();
  for (int32_t i = 0; i < 2; i++) {
    EXPECT_EQ(pup->bones[i].weight1, 1.0f);
    EXPECT_EQ(pup->bones[i].weight2, 1.0f);
    ExpectNear(pup->bones[i].direction, Vector{0, 1, (float)i}, "first key direction");
  }
  ExpectNear(pup->bones[0].position, Vector{0, 3, 0}, "the first key's root");
  ExpectNear(pup->bones[1].position, Vector{0, 4, 0}, "the tip again at the root's end");
  ExpectNear(pup->bones[1].scale, Vector{7, 7, 7}, "scale unchanged");
  EXPECT_EQ(pup->blendTotal, 0.0f);
}

TEST_F(PupTest, JitterDisturbsEveryBoneByTheLengthAndHalvesItsWeights) {
  const int32_t row = LoadMesh("BFM_TWO", TWO_BONES);
  Object* obj = MakePuppet(row);
  Puppet* pup = obj->puppet;
  for (float length : {0.0f, 0.5f}) {
    const Vector dir = pup->bones[1].direction, up = pup->bones[1].up;
    const uint32_t state = MATH_TestGetRandState();
    PUP_Jitter(length);
    const float expected = length == 0 ? PUP_JITTER_LENGTH : length;
    // The same draws again give the offsets: direction first, then up, per bone.
    MATH_TestSetRandState(state);
    Vector r0, r1, r2, r3;
    PUP_RandomVector(r0, expected);
    PUP_RandomVector(r1, expected);
    PUP_RandomVector(r2, expected);
    PUP_RandomVector(r3, expected);
    ExpectNear(pup->bones[1].direction, Vector{dir.x + r2.x, dir.y + r2.y, dir.z + r2.z}, "bone 1 direction");
    ExpectNear(pup->bones[1].up, Vector{up.x + r3.x, up.y + r3.y, up.z + r3.z}, "bone 1 up");
    EXPECT_NEAR(VEC_Length(r2), expected, 1e-5f);
    EXPECT_EQ(pup->bones[0].weight1, 0.5f);
    EXPECT_EQ(pup->bones[1].weight2, 0.5f);
  }
}

TEST_F(PupTest, UpdateAllStepsRunningPuppetsOnly) {
  const int32_t row = LoadMesh("BFM_TWO", TWO_BONES);
  const int32_t anim = Register("PAN_TWO", Keyed({0, 1, 2}, 2, false));
  Object* running = MakePuppet(row);
  Object* fresh = MakePuppet(row);
  Object* dying = MakePuppet(row);
  Object* plain = MakePuppet(row);
  for (Object* o : {running, fresh, dying, plain}) Play(o, anim);
  fresh->state = OBJ_STATE_NEW;
  OBJ_Kill(dying);
  plain->renderType = OBJ_RENDER_MESH;
  Object* bystander = OBJ_New(nullptr, nullptr);
  OBJ_Current = bystander;
  FrameTimer.scaledFrameSeconds = 0.25f;
  PUP_UpdateAll();
  EXPECT_EQ(OBJ_Current, bystander);
  EXPECT_FLOAT_EQ(running->puppet->time, 0.25f);
  EXPECT_EQ(fresh->puppet->time, 0.0f);
  EXPECT_EQ(dying->puppet->time, 0.0f);
  EXPECT_EQ(plain->puppet->time, 0.0f);
}

}  // namespace
