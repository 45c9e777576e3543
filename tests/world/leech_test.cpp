// Leeches: LEECH arguments into leeches, targets found by name, group and
// key, the priority order and the two passes, riders three levels deep that
// never lag their hosts, poses kept on a bone or a triangle, copies of a
// whole pose, and leeches dropped when either end dies.
#include "world/leech.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effects/bone.h"
#include "effects/pup.h"
#include "script/scrtext.h"
#include "shell/maths.h"
#include "support/world.h"
#include "world/group.h"

namespace {

using worldtest::RegisterChunk;

// Four bones in a chain along forward, each at the end of the one before.
const char* const kFourBones = R"(
bone ROOT 0  0 0 0  0 1 0  0 0 1  1 none
bone B1 0    0 1 0  0 1 0  0 0 1  1 end
bone B2 1    0 2 0  0 1 0  0 0 1  1 end
bone B3 2    0 3 0  0 1 0  0 0 1  1 end
group 0
skin 0 1
box 1 1 1
)";

class LeechTest : public worldtest::WorldTest {
 protected:
  int32_t boned = 0;

  void SetUp() override {
    WorldTest::SetUp();
    LEECH_Reset();
    PUP_Reset();
  }

  void TearDown() override {
    LEECH_Reset();
    WorldTest::TearDown();
  }

  // The object given a puppet of four bones, brought up to date.
  void GiveBones(Object* obj) {
    if (!boned) {
      boned = worldtest::LoadMesh("BFM_FOURBONES", kFourBones);
      ASSERT_NE(boned, 0);
    }
    OBJ_Current = obj;
    OBJ_SetMesh(obj, boned, true);
    ASSERT_NE(obj->puppet, nullptr);
    PUP_UpdateBones(obj);
  }

  // An object named for the leeches, in the dynamic list.
  static Object* Named(const char* text) {
    Object* o = OBJ_New(nullptr, nullptr);
    o->scriptText = text;
    return o;
  }

  // A leech from LEECH arguments as a statement or section leaves them in the slots.
  static Object* FromArgs(Object* obj, int32_t defaultFlags, const char* target, const char* mode, int32_t priority,
                          const char* flags) {
    memset(&SCR_Args, 0, sizeof SCR_Args);
    std::strcpy(SCR_Args.word[0], target);
    std::strcpy(SCR_Args.word[1], mode);
    SCR_Args.integer[0] = priority;
    std::strcpy(SCR_Args.word[2], flags);
    return LEECH_FromSpec(obj, defaultFlags);
  }

  static int Live() {
    int n = 0;
    for (Leech* l = LeechHead; l; l = l->next) n++;
    return n;
  }
};

void ExpectNear(const Vector& a, const Vector& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-4) << what;
  EXPECT_NEAR(a.y, b.y, 1e-4) << what;
  EXPECT_NEAR(a.z, b.z, 1e-4) << what;
}

TEST_F(LeechTest, LeechArgumentsGiveModeBonePriorityAndFlags) {
  Object* host = Named("#NAME(host)");
  GiveBones(host);
  Object* probe = Named("");
  const int32_t nearest = PUP_NearestBoneIndex(host, probe);
  ASSERT_GE(nearest, 0);
  struct Case {
    const char* mode;
    int32_t priority;
    const char* flags;
    char wantMode;
    int32_t wantPriority, wantFlags, wantBone, wantOffset;
  };
  const Case cases[] = {
      {"S", 0, "", 'S', 50, LEECH_ALL, -1, -1},      // priority 0 is 50; empty flags: the default
      {"S(2)", 7, "*", 'S', 7, LEECH_ALL, -1, 2},
      {"B(3)", 120, "PD", 'B', 120, 3, 3, 0},
      {"B", 1, "SxP", 'B', 1, 5, -1, 0},              // no number: the nearest bone; other letters ignored
      {"Bone(1)", 1, "D", 'B', 1, 2, -1, 0},          // not B(n): the nearest bone
  };
  for (const Case& c : cases) {
    LEECH_Reset();
    Object* rider = Named("");
    EXPECT_EQ(FromArgs(rider, -1, "HOST", c.mode, c.priority, c.flags), host) << c.mode;
    ASSERT_NE(LeechHead, nullptr) << c.mode;
    EXPECT_EQ(LeechHead->mode, c.wantMode) << c.mode;
    EXPECT_EQ(LeechHead->priority, c.wantPriority) << c.mode;
    EXPECT_EQ(LeechHead->flags, c.wantFlags) << c.mode;
    if (c.wantMode == 'B') {
      EXPECT_EQ(LeechHead->bone, c.wantBone == -1 ? nearest : c.wantBone) << c.mode;
    } else {
      EXPECT_EQ(LeechHead->boneOffset, c.wantOffset) << c.mode;
    }
  }
  // The caller's default; flags that name nothing make no leech.
  LEECH_Reset();
  Object* rider = Named("");
  FromArgs(rider, LEECH_POSITION, "HOST", "S", 0, "*");
  EXPECT_EQ(LeechHead->flags, LEECH_POSITION);
  LEECH_Reset();
  EXPECT_EQ(FromArgs(rider, -1, "HOST", "S", 0, "pd"), nullptr);
  EXPECT_EQ(LeechHead, nullptr);
  // '*' and an empty mode are F, on a triangle of the target's mesh.
  for (const char* mode : {"*", "", "F"}) {
    LEECH_Reset();
    EXPECT_EQ(FromArgs(rider, -1, "HOST", mode, 0, ""), host) << mode;
    EXPECT_EQ(LeechHead->mode, 'F') << mode;
  }
}

TEST_F(LeechTest, BonesOutOfRangeMakeNoLeech) {
  Object* host = Named("#NAME(HOST)");
  Object* rider = Named("");
  EXPECT_EQ(LEECH_Create(rider, "HOST", 'B', 50, LEECH_ALL, -1), nullptr);   // no puppet, no bone
  EXPECT_NE(Log().find("Leech can't find a bone"), std::string::npos);
  for (int32_t n : {0, 4, 9, -2, -5}) {
    EXPECT_EQ(LEECH_Create(rider, "HOST", 'B', 50, LEECH_ALL, n), nullptr) << n;
  }
  GiveBones(host);
  for (int32_t n : {4, 9, -2, -5}) {
    EXPECT_EQ(LEECH_Create(rider, "HOST", 'B', 50, LEECH_ALL, n), nullptr) << n;
  }
  EXPECT_NE(Log().find("Leech can't find the given bone"), std::string::npos);
  EXPECT_EQ(Live(), 0);
  for (const Leech& l : Leeches) EXPECT_EQ(l.flags, 0);   // no slot was taken
  EXPECT_EQ(rider->state, OBJ_STATE_NEW);                 // a target was found: not killed
  EXPECT_EQ(LEECH_Create(rider, "HOST", 'B', 50, LEECH_ALL, 3), host);
}

TEST_F(LeechTest, TargetsShareTheGroupAndAgreeOnKeys) {
  ASSERT_TRUE(RegisterChunk(R"(
level
#NAME(KEYS)
end
template XDWRONGKEY
  key 2
  text #NAME(HOST)
template XDRIGHTKEY
  key 1
  text #NAME(HOST)
template XDRIDER
  key 1
template XNOKEY
  text #NAME(FIXTURE)
)"));
  LVL_Start("KEYS");
  Object* wrong = OBJ_DynamicList.First();
  Object* right = wrong->next;
  Object* rider = right->next;
  EXPECT_EQ(LEECH_Create(rider, "host", 'S', 50, LEECH_ALL, 0), right);
  EXPECT_EQ(LEECH_Create(rider, "FIXTURE", 'S', 50, LEECH_ALL, 0), OBJ_StaticList.First());   // static: keys not asked
  Group other{};
  wrong->group = right->group = &other;
  EXPECT_EQ(LEECH_Create(rider, "HOST", 'S', 50, LEECH_ALL, 0), nullptr);   // another group
  wrong->group = right->group = nullptr;
  EXPECT_EQ(rider->state, OBJ_STATE_DYING);   // no target: the rider dies
}

TEST_F(LeechTest, ALeechWithoutTargetEndsItsOwnProcess) {
  static int after;
  after = 0;
  Object* rider = OBJ_New([] {
    LEECH_Create(OBJ_Current, "NOBODY", 'S', 50, LEECH_ALL, 0);
    after++;
    for (;;) OBJ_Wait(1);
  }, nullptr);
  OBJ_UpdateAll(false);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(rider->state, OBJ_STATE_DYING);
}

TEST_F(LeechTest, HighPrioritiesMoveBeforeTheProcessesAndTheRestAfter) {
  Object* host = Named("#NAME(HOST)");
  Object* early = Named("");
  Object* late = Named("");
  LEECH_Create(early, "HOST", 'S', 100, LEECH_ALL, 0);
  LEECH_Create(late, "HOST", 'S', 99, LEECH_ALL, 0);
  EXPECT_EQ(LeechHead->object, late);   // ascending
  host->transform.position = Vector{3, 0, 0};
  LEECH_Update(true);
  EXPECT_EQ(early->transform.position.x, 3.0f);
  EXPECT_EQ(late->transform.position.x, 0.0f);
  LEECH_Update(false);
  EXPECT_EQ(late->transform.position.x, 3.0f);
  // Equal priorities: the newest first.
  Object* newest = Named("");
  LEECH_Create(newest, "HOST", 'S', 99, LEECH_ALL, 0);
  EXPECT_EQ(LeechHead->object, newest);
}

TEST_F(LeechTest, RidersThreeLevelsDeepNeverLagTheirHosts) {
  const int32_t box = worldtest::LoadBoxMesh("BFM_BOX", 1.0f);
  for (bool reversed : {false, true}) {
    LEECH_Reset();
    OBJ_DestroyAll();
    Object* root = Named("#NAME(ROOT)");
    Object* middle = Named("#NAME(MIDDLE)");
    Object* tip = Named("");
    root->mesh = middle->mesh = box;
    middle->transform.position = Vector{0, 1, 0};
    tip->transform.position = Vector{0, 2, 0};
    // Made in either order: the priorities keep the middle before the tip.
    if (reversed) {
      LEECH_Create(tip, "MIDDLE", 'F', 20, LEECH_ALL, 0);
      LEECH_Create(middle, "ROOT", 'F', 10, LEECH_ALL, 0);
    } else {
      LEECH_Create(middle, "ROOT", 'F', 10, LEECH_ALL, 0);
      LEECH_Create(tip, "MIDDLE", 'F', 20, LEECH_ALL, 0);
    }
    ASSERT_EQ(Live(), 2) << reversed;
    EXPECT_EQ(LeechHead->object, middle);
    // The root turns a quarter about z and moves: after one pass all three stand where they should.
    root->transform.position = Vector{5, 0, 0};
    MAT_RotateAxesZ(root->transform.direction, root->transform.up, MATH_PI / 2.0f);
    TRANSFORM_Invalidate(root->transform);
    LEECH_Update(false);
    const Vector d = root->transform.direction;
    ExpectNear(middle->transform.position, Vector{5 + d.x, d.y, d.z}, "middle");
    ExpectNear(tip->transform.position, Vector{5 + 2 * d.x, 2 * d.y, 2 * d.z}, "tip");
    ExpectNear(tip->transform.direction, d, "tip direction");
  }
}

TEST_F(LeechTest, ABonesRiderKeepsItsPoseOnTheBone) {
  Object* host = Named("#NAME(HOST)");
  GiveBones(host);
  Object* rider = Named("");
  rider->transform.position = Vector{1, 3, 0.5f};
  // Where the rider stands in bone 2's frame.
  auto inBone = [&](const Vector& world) {
    Matrix inverse;
    EXPECT_TRUE(PUP_BoneWorldMatrix(inverse, host, 2, true));
    Vector local;
    MAT_TransformPoint(inverse, local, world);
    return local;
  };
  const Vector before = inBone(rider->transform.position);
  ASSERT_EQ(LEECH_Create(rider, "HOST", 'B', 50, LEECH_POSITION | LEECH_DIRECTION, 2), host);
  // The host turns half round and rises; its bones follow at the next update.
  host->transform.position = Vector{0, 0, 10};
  MAT_RotateAxesZ(host->transform.direction, host->transform.up, MATH_PI);
  TRANSFORM_Invalidate(host->transform);
  PUP_UpdateBones(host);
  LEECH_Update(false);
  ExpectNear(inBone(rider->transform.position), before, "the same place on the bone");
  EXPECT_NEAR(rider->transform.position.z, 10.5f, 1e-3);
  EXPECT_EQ(rider->area, host->area);
}

TEST_F(LeechTest, APoseCopyStandsExactlyOnItsTargetScaledByTheRatio) {
  Object* host = Named("#NAME(HOST)");
  host->transform.scale = Vector{2, 2, 4};
  host->area = 7;
  Object* copy = Named("");
  copy->transform.scale = Vector{1, 1, 1};
  LEECH_Create(copy, "HOST", 'S', 50, LEECH_ALL, 1);
  host->transform.position = Vector{4, 5, 6};
  host->transform.scale = Vector{4, 4, 4};
  host->transform.direction = Vector{1, 0, 0};
  LEECH_Update(false);
  EXPECT_EQ(copy->transform.position.z, 6.0f);
  EXPECT_EQ(copy->transform.direction.x, 1.0f);
  EXPECT_EQ(copy->transform.scale.x, 2.0f);   // ratio 0.5 taken when attached
  EXPECT_EQ(copy->transform.scale.z, 1.0f);   // ratio 0.25
  EXPECT_EQ(copy->area, 7);

  // With puppets on both, the copy's bones take the target's from the offset on.
  LEECH_Reset();
  GiveBones(host);
  GiveBones(copy);
  PUP_GetBone(host, 2)->direction = Vector{1, 0, 0};
  PUP_GetBone(host, 3)->lengthFactor = 2.0f;
  ASSERT_NE(LEECH_Create(copy, "HOST", 'S', 50, LEECH_ALL, 1), nullptr);
  LEECH_Update(false);
  EXPECT_EQ(PUP_GetBone(copy, 1)->direction.x, 1.0f);
  EXPECT_EQ(PUP_GetBone(copy, 2)->lengthFactor, 2.0f);   // the mesh bones are alike: ratio 1
  EXPECT_EQ(PUP_GetBone(copy, 0)->direction.y, PUP_GetBone(host, 1)->direction.y);
  EXPECT_EQ(PUP_GetBone(copy, 3)->direction.y, 1.0f);    // past the target's bones: left alone
}

TEST_F(LeechTest, ALeechIsDroppedWhenEitherEndDiesOrIsDestroyed) {
  Object* host = Named("#NAME(HOST)");
  Object* a = Named("");
  Object* b = Named("");
  LEECH_Create(a, "HOST", 'S', 150, LEECH_ALL, 0);
  LEECH_Create(b, "HOST", 'S', 50, LEECH_ALL, 0);
  OBJ_Kill(host);
  LEECH_Update(true);   // the pass that covers a leech frees it in the frame the target dies
  EXPECT_EQ(Live(), 1);
  LEECH_Update(false);
  EXPECT_EQ(Live(), 0);
  // Destroyed outright, without a pass seeing it die: its leeches go with it.
  Object* other = Named("#NAME(OTHER)");
  LEECH_Create(a, "OTHER", 'S', 50, LEECH_ALL, 0);
  OBJ_Current = other;
  OBJ_Destroy();
  EXPECT_EQ(Live(), 0);
  LEECH_Update(false);
  // A triangle rider whose target changes its mesh is dropped.
  const int32_t box = worldtest::LoadBoxMesh("BFM_BOX", 1.0f);
  Object* solid = Named("#NAME(SOLID)");
  solid->mesh = box;
  LEECH_Create(a, "SOLID", 'F', 50, LEECH_ALL, 0);
  ASSERT_EQ(Live(), 1);
  solid->mesh = worldtest::LoadBoxMesh("BFM_OTHER", 3.0f);
  LEECH_Update(false);
  EXPECT_EQ(Live(), 0);
}

TEST_F(LeechTest, TheTableRunsOut) {
  Named("#NAME(HOST)");
  Object* rider = Named("");
  for (int i = 0; i < LEECH_MAX; i++) ASSERT_NE(LEECH_Create(rider, "HOST", 'S', i, LEECH_ALL, 0), nullptr);
  EXPECT_EQ(LEECH_Create(rider, "HOST", 'S', 1, LEECH_ALL, 0), nullptr);
  EXPECT_NE(Log().find("Failed To Allocate a Leech"), std::string::npos);
  EXPECT_EQ(Live(), LEECH_MAX);
  int32_t last = -1;
  for (Leech* l = LeechHead; l; l = l->next) {
    EXPECT_GE(l->priority, last);
    last = l->priority;
  }
  LEECH_Clear();
  EXPECT_EQ(LeechHead, nullptr);
}

TEST_F(LeechTest, AttachmentObjectsFollowFromTheirLeechSection) {
  ASSERT_TRUE(RegisterChunk(R"(
level
#NAME(ATTACH)
end
template XDHOST
  text #NAME(HOST)
template ATTACHMENT lamp
  text #LEECH(HOST, S, 0, P)
template ATTACHMENT stray
  text #LEECH(NOBODY, S, 0, *)
)"));
  WORLD_Hooks.gameMode = [] { return 1; };   // placed as authored
  LVL_Start("ATTACH");
  OBJ_UpdateAll(false);
  ASSERT_EQ(Live(), 1);
  EXPECT_STREQ(LeechHead->object->tmpl->item.name, "ATTACHMENT lamp");
  EXPECT_EQ(LeechHead->flags, LEECH_POSITION);
  EXPECT_EQ(LeechHead->priority, LEECH_DEFAULT_PRIORITY);
  Object* stray = LeechHead->object->next;
  EXPECT_EQ(stray->state, OBJ_STATE_DYING);
}

}  // namespace
