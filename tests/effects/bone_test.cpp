// Bones and skinning: constraints placing bones from their parents, world
// values, skin matrices and skinned vertices against hand-computed
// positions, the bone queries of attachments and scripts, the attractor
// process, and the crane's claw drawn closing on the real device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effects/bone.h"
#include "effects/pup.h"
#include "effects/pup_fixture.h"
#include "support/files.h"
#include "tools/lib/tex_recipe.h"

namespace {

using pup_fixture::ExpectNear;
using pup_fixture::Keyed;
using pup_fixture::PupTest;
using pup_fixture::TWO_BONES;

// Bone 1 lists its parent after itself, bone 3 is cut off with the bones
// below it, bone 6 is not moved but its child is.
const char* const CONSTRAINED = R"(
bone ROOT 0  0 0 0  0 1 0  0 0 1  2 none
bone ENDA 2  9 9 9  1 0 0  0 0 1  1 end
bone ENDB 0  9 9 9  0 0 1  0 1 0  3 end
bone SKIP 0  7 7 7  0 1 0  0 0 1  1 none
bone UNDR 3  6 6 6  0 1 0  0 0 1  1 end
bone COPY 0  5 5 5  0 1 0  0 0 1  1 copy
bone HALT 5  4 4 4  0 1 0  0 0 1  1 none
bone KIDS 6  3 3 3  0 1 0  0 0 1  1 end
bone ATCH 0  1 0 0  0 1 0  0 0 1  1 attach
group 0
skin 0 1
box 1 1 1
)";

// Four bones that stay where they are put (no constraints), and vertices
// on bone 2, half on bone 2, half on 2 and half on 3, on none, on the root,
// and half on bone 2 with a list that ends before bone 3.
const char* const SKINNED = R"(
bone ROOT 0  0 0 0  0 1 0  0 0 1  1 none
bone B1 0    0 0 0  0 1 0  0 0 1  1 none
bone B2 0    0 2 0  0 1 0  0 0 1  1 none
bone B3 0    0 0 1  0 1 0  0 0 1  1 none
group 0
skin 2 1
vertex 0 3 0  0 0 1  0 0
skin 2 0.5
vertex 0 3 0  0 0 1  0 0
skin 2 0.5 3 0.5
vertex 0 3 0  0 0 1  0 0
noskin
vertex 0 3 0  0 0 1  0 0
skin 0 1
vertex 4 5 6  1 0 0  0 0
skin 2 0.5 -1 0 3 0.5
vertex 0 3 0  0 0 1  0 0
tri 0 1 2
tri 2 3 4
tri 3 4 5
)";

void ExpectIdentity(const Matrix& m, const std::string& what, float eps = 1e-5f) {
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_NEAR(m.m[i][j], i == j ? 1.0f : 0.0f, eps) << what << " [" << i << "][" << j << "]";
}

class BoneTest : public PupTest {};

TEST_F(BoneTest, ConstraintsPlaceBonesDepthFirstFromTheirParents) {
  const int32_t row = LoadMesh("BFM_CONSTRAINED", CONSTRAINED);
  Object* obj = MakePuppet(row);
  BoneState* b = obj->puppet->bones;
  // The root moved and turned a quarter about z.
  b[0].position = Vector{1, 2, 3};
  b[0].direction = Vector{-1, 0, 0};
  b[0].up = Vector{0, 0, 1};
  PUP_ApplyConstraints(0, obj);
  ExpectNear(b[0].position, Vector{1, 2, 3}, "bone 0 is never constrained");
  ExpectNear(b[2].position, Vector{-1, 2, 3}, "end of the root: its direction x length 2");
  ExpectNear(b[1].position, Vector{-1, 2, 6}, "end of bone 2, placed after it");
  ExpectNear(b[3].position, Vector{7, 7, 7}, "exactly none: skipped");
  ExpectNear(b[4].position, Vector{6, 6, 6}, "below a skipped bone: skipped too");
  ExpectNear(b[5].position, Vector{1, 2, 3}, "a copy of the root's position");
  ExpectNear(b[6].position, Vector{4, 4, 4}, "none with another parent: not moved");
  ExpectNear(b[7].position, Vector{4, 5, 4}, "but its child still is");
  ExpectNear(b[8].position, Vector{1, 3, 3}, "attached: carried by the root's skin matrix");

  // The reach of an end point scales with the parent's scale z and length factor.
  b[0].scale = Vector{5, 5, 0.5f};
  PUP_SetBoneLength(PUP_Tag("ROOT"), 2.0f, obj);
  EXPECT_EQ(b[0].lengthFactor, 2.0f);
  EXPECT_EQ(b[2].lengthFactor, 1.0f) << "only the tag's bones";
  PUP_ApplyConstraints(0, obj);
  ExpectNear(b[2].position, Vector{-1, 2, 3}, "2 x 0.5 x 2");
  Vector end;
  PUP_BoneEndPoint(b[0], *PUP_GetMeshBone(obj, 0), end);
  ExpectNear(end, Vector{-1, 2, 3}, "the end point itself");
  PUP_SetBoneLength(0, 3.0f, obj);
  EXPECT_EQ(b[8].lengthFactor, 3.0f) << "no tag: every bone";
}

TEST_F(BoneTest, WorldValuesFollowTheObject) {
  const int32_t row = LoadMesh("BFM_TWO", TWO_BONES);
  Object* obj = MakePuppet(row);
  Transform& t = obj->transform;
  t.position = Vector{10, 20, 30};
  t.direction = Vector{-1, 0, 0};   // a quarter turn about z
  t.up = Vector{0, 0, 2};           // made unit in place
  t.scale = Vector{2, 2, 2};
  TRANSFORM_Invalidate(t);
  PUP_UpdateBones(obj);
  const BoneState* b = obj->puppet->bones;
  // The tip at (0, 1, 0): scaled, turned to (-2, 0, 0), moved.
  ExpectNear(b[1].worldPosition, Vector{8, 20, 30}, "tip world position");
  ExpectNear(b[1].worldDirection, Vector{-1, 0, 0}, "turned, not moved or scaled");
  ExpectNear(b[1].worldUp, Vector{0, 0, 1}, "up");
  ExpectNear(t.up, Vector{0, 0, 1}, "the object's up rewritten in its orthonormal form");
  OBJ_Current = obj;
  PUP_UpdateBones(nullptr);   // none: the current object
  PUP_UpdateBones(OBJ_New(nullptr, nullptr));   // no puppet: nothing
}

TEST_F(BoneTest, SkinMatricesAndSkinnedVertices) {
  const int32_t row = LoadMesh("BFM_SKINNED", SKINNED);
  Object* obj = MakePuppet(row);
  BoneState* b = obj->puppet->bones;
  // In the bind pose every skin matrix is the identity.
  for (int32_t i = 0; i < 4; i++) {
    Matrix m;
    ASSERT_TRUE(PUP_SkinMatrixOf(m, obj, i));
    ExpectIdentity(m, "bind pose bone " + std::to_string(i));
  }
  // Bone 2 moves to (1, 2, 0), turns a quarter about z and doubles along
  // x; bone 3 only rises by 5.
  b[2].position = Vector{1, 2, 0};
  b[2].direction = Vector{-1, 0, 0};
  b[2].scale = Vector{2, 1, 1};
  b[3].position = Vector{0, 0, 6};
  MeshRows[obj->mesh].dirty = 0;
  OBJ_Current = obj;
  PUP_Skin();
  EXPECT_EQ(MeshRows[obj->mesh].dirty, 1);
  const PNCT_Vect* v = MESH_View(obj->mesh).Vertices();
  auto at = [v](int i) { return Vector{v[i].x, v[i].y, v[i].z}; };
  // (0, 3, 0) is 1 along bone 2's forward: forward is -x now, doubled, then moved.
  ExpectNear(at(0), Vector{-1, 2, 0}, "follows bone 2 exactly");
  ExpectNear(at(1), Vector{-0.5f, 1, 0}, "half weight: halfway to the origin");
  ExpectNear(at(2), Vector{-0.5f, 2.5f, 2.5f}, "half on bone 2, half on bone 3");
  ExpectNear(at(3), Vector{0, 0, 0}, "no bone: the origin");
  ExpectNear(at(4), Vector{4, 5, 6}, "the root in its bind pose");
  ExpectNear(at(5), Vector{-0.5f, 1, 0}, "-1 ends the list: bone 3 after it counts for nothing");
  EXPECT_EQ(v[4].nx, 1.0f) << "normals are not touched";
  // The mesh's own vertex query takes the first bone with full weight.
  Vector w;
  ASSERT_TRUE(MESH_GetVertex(w, obj, 1));
  ExpectNear(w, Vector{-1, 2, 0}, "first bone, full weight");
  ASSERT_TRUE(MESH_GetVertex(w, obj, 3));
  ExpectNear(w, Vector{0, 0, 0}, "no bone");
  // The shared row is not touched.
  ExpectNear(Vector{MESH_View(row).Vertices()[0].x, MESH_View(row).Vertices()[0].y, 0}, Vector{0, 3, 0}, "source");
  Matrix m;
  EXPECT_FALSE(PUP_SkinMatrixOf(m, obj, 4));
  EXPECT_FALSE(PUP_SkinMatrixOf(m, obj, -1));
}

TEST_F(BoneTest, BindPoseSkinMatricesOfTheCraneAreTheIdentity) {
  const std::string crane = testfiles::ReadFile(std::string(ZEMBROLA_SOURCE_DIR) + "/content/meshes/crane.mesh");
  ASSERT_FALSE(crane.empty());
  const int32_t row = LoadMesh("BFM_CRANE", crane);
  Object* obj = MakePuppet(row);
  ASSERT_EQ(PUP_BoneCount(obj), 9);
  for (int32_t i = 0; i < 9; i++) {
    Matrix m;
    ASSERT_TRUE(PUP_SkinMatrixOf(m, obj, i));
    ExpectIdentity(m, "crane bone " + std::to_string(i), 1e-4f);
  }
  // Skinned at rest, every vertex stands where the mesh has it.
  OBJ_Current = obj;
  PUP_Skin();
  const BfmView copy = MESH_View(obj->mesh), source = MESH_View(row);
  for (int32_t i = 0; i < copy.VertexCount(); i++) {
    ASSERT_NEAR(copy.Vertices()[i].x, source.Vertices()[i].x, 1e-4f) << i;
    ASSERT_NEAR(copy.Vertices()[i].z, source.Vertices()[i].z, 1e-4f) << i;
  }
}

TEST_F(BoneTest, BoneMatricesAndTheirInverses) {
  const int32_t row = LoadMesh("BFM_TWO", TWO_BONES);
  Object* obj = MakePuppet(row);
  BoneState* b = PUP_GetBone(obj, 1);
  ASSERT_NE(b, nullptr);
  b->worldPosition = Vector{1, 2, 3};
  b->worldDirection = Vector{0, 0, 1};
  b->worldUp = Vector{1, 0, 0};
  b->scale = Vector{2, 3, 4};
  Matrix m, inv, product;
  PUP_BoneMatrix(m, *b, false);
  // Local forward (y) scaled by 3 lies along world z; the origin at the position.
  Vector p;
  MAT_ApplyToPoint(m, Vector{0, 1, 0}, p);
  ExpectNear(p, Vector{1, 2, 6}, "forward");
  PUP_BoneMatrix(inv, *b, true);
  MAT_MultiplyInto(inv, product, m);
  ExpectIdentity(product, "bone x inverse");
  // The query by number gives the same; out of range gives false and the identity.
  Matrix q;
  ASSERT_TRUE(PUP_BoneWorldMatrix(q, obj, 1, false));
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_EQ(q.m[i][j], m.m[i][j]);
  for (int32_t bad : {-1, 2, 1000}) {
    EXPECT_FALSE(PUP_BoneWorldMatrix(q, obj, bad, true)) << bad;
    ExpectIdentity(q, "no bone " + std::to_string(bad));
    EXPECT_EQ(PUP_GetBone(obj, bad), nullptr);
    EXPECT_EQ(PUP_GetMeshBone(obj, bad), nullptr);
  }
  EXPECT_FALSE(PUP_BoneWorldMatrix(q, nullptr, 0, false));
  // A flat bone has no inverse scale: zeros there, never infinities.
  b->scale = Vector{0, 1, 1};
  PUP_BoneMatrix(inv, *b, true);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_TRUE(std::isfinite(inv.m[i][j]));
}

TEST_F(BoneTest, NextBoneWalksTheTaggedBones) {
  const int32_t row = LoadMesh("BFM_CONSTRAINED", CONSTRAINED);
  Object* obj = MakePuppet(row);
  BoneState* it = nullptr;
  std::vector<int32_t> seen;
  while (PUP_NextBone(PUP_Tag("ENDA"), &it, obj)) seen.push_back(PUP_BoneIndex(obj, it));
  EXPECT_EQ(seen, std::vector<int32_t>{1});
  EXPECT_EQ(it, &obj->puppet->bones[1]) << "left on the last one";
  seen.clear();
  it = nullptr;
  while (PUP_NextBone(0, &it, obj)) seen.push_back(PUP_BoneIndex(obj, it));
  EXPECT_EQ(seen.size(), 9u) << "no tag: every bone";
  // A tag no bone has: false at once, the iterator as it was.
  it = nullptr;
  EXPECT_FALSE(PUP_NextBone(PUP_Tag("NONE"), &it, obj));
  EXPECT_EQ(it, nullptr);
  BoneState* other = &obj->puppet->bones[3];
  EXPECT_FALSE(PUP_NextBone(PUP_Tag("NONE"), &other, obj));
  EXPECT_EQ(other, &obj->puppet->bones[3]);
  // An iterator that is not one of the object's bones, and objects without a puppet.
  BoneState stray{};
  BoneState* strayIt = &stray;
  EXPECT_FALSE(PUP_NextBone(0, &strayIt, obj));
  EXPECT_EQ(PUP_BoneIndex(obj, &stray), -1);
  BoneState* none = nullptr;
  EXPECT_FALSE(PUP_NextBone(0, &none, OBJ_New(nullptr, nullptr)));
  EXPECT_EQ(PUP_Tag("AB"), PUP_Tag("AB\0\0"));
  EXPECT_EQ(PUP_Tag("ROOTS"), PUP_Tag("ROOT"));
}

TEST_F(BoneTest, NearestBoneWithinRange) {
  const int32_t row = LoadMesh("BFM_TWO", TWO_BONES);
  Object* obj = MakePuppet(row);
  Object* other = OBJ_New(nullptr, nullptr);
  other->transform.position = Vector{0, 0.9f, 0};
  EXPECT_EQ(PUP_NearestBone(obj, other), &obj->puppet->bones[1]);
  EXPECT_EQ(PUP_NearestBoneIndex(obj, other), 1);
  other->transform.position = Vector{0, -999.5f, 0};
  EXPECT_EQ(PUP_NearestBoneIndex(obj, other), 0) << "999.5 from the root";
  other->transform.position = Vector{0, -1000.0f, 0};
  EXPECT_EQ(PUP_NearestBone(obj, other), nullptr) << "1000 or more away";
  EXPECT_EQ(PUP_NearestBoneIndex(obj, other), -1);
  EXPECT_EQ(PUP_NearestBone(other, obj), nullptr) << "no puppet";
  EXPECT_EQ(PUP_NearestBone(obj, nullptr), nullptr);
}

TEST_F(BoneTest, PullBoneTurnsTowardAPointInTheOwnersSpace) {
  BfmwMesh mesh;
  std::string error;
  ASSERT_TRUE(BFMW_Parse(TWO_BONES, &mesh, &error)) << error;
  mesh.bones[1].limit1 = 0.25f;
  mesh.bones[1].limit2 = 0.75f;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(BFMW_Build(mesh, &bytes, &error)) << error;
  const int32_t row = MESH_Load("BFM_LIMITS", pup_fixture::Tracked(bytes), (int32_t)bytes.size());
  ASSERT_NE(row, 0);
  Object* owner = MakePuppet(row);
  Transform& t = owner->transform;
  t.position = Vector{10, 0, 0};
  t.direction = Vector{-1, 0, 0};
  TRANSFORM_Invalidate(t);
  BoneState* bone = &owner->puppet->bones[1];
  bone->position = Vector{0, 0, 0};
  bone->direction = Vector{0, 1, 0};
  bone->up = Vector{0, 0.6f, 0.8f};
  bone->weight1 = bone->weight2 = 0;
  // (10, 5, 0) lies along the owner's right, its local +x.
  PUP_PullBone(bone, Vector{10, 5, 0}, 0.5f, owner);
  const float h = std::sqrt(0.5f);
  ExpectNear(bone->direction, Vector{h, h, 0}, "halfway toward local +x, made unit");
  const float l = std::sqrt(0.3f * 0.3f + 0.9f * 0.9f);
  ExpectNear(bone->up, Vector{0, 0.3f / l, 0.9f / l}, "halfway toward z, made unit");
  EXPECT_EQ(bone->weight1, 0.25f);
  EXPECT_EQ(bone->weight2, 0.75f);
  // Another object's bone is left alone.
  Object* stranger = MakePuppet(row);
  const Vector before = stranger->puppet->bones[1].direction;
  PUP_PullBone(&stranger->puppet->bones[1], Vector{10, 5, 0}, 1, owner);
  ExpectNear(stranger->puppet->bones[1].direction, before, "not the owner's");
}

TEST_F(BoneTest, RandomVectorsUseTwelveBitsOfEachDraw) {
  MATH_TestSetRandState(12345);
  const int r1 = MATH_Rand(), r2 = MATH_Rand(), r3 = MATH_Rand();
  Vector want{(float)((r1 & 4095) - 2048) / 2048.0f, (float)((r2 & 4095) - 2048) / 2048.0f,
              (float)((r3 & 4095) - 2048) / 2048.0f};
  VEC_SetLength(want, 0.75f);
  MATH_TestSetRandState(12345);
  Vector got;
  PUP_RandomVector(got, 0.75f);
  ExpectNear(got, want, "x, y, z in draw order");
  EXPECT_NEAR(VEC_Length(got), 0.75f, 1e-5f);
}

// The attractor pulls the owner's tagged bones toward a point above the
// player while it runs, ramping in over its first quarter and out over its
// last, the strength stepping from bone to bone; it ends itself after its
// time or with its owner.
TEST_F(BoneTest, AttractorPullsTaggedBonesForItsTime) {
  const int32_t row = LoadMesh("BFM_PULLED", R"(
bone ROOT 0  0 0 0  0 1 0  0 0 1  1 none
bone PULL 0  0 0 0  0 1 0  0 0 1  1 none
bone PULL 0  0 0 0  0 1 0  0 0 1  1 none
group 0
skin 0 1
box 1 1 1
)");
  Object* owner = MakePuppet(row);
  Object* player = OBJ_NewPlayer();
  player->transform.position = Vector{0, 1, -1};   // the point is (0, 1, 0)
  auto attract = [owner](float from, float to, float seconds) {
    Object* a = OBJ_New(PUP_AttractorProcess, nullptr);
    a->owner = owner;
    a->intVars[0] = (int32_t)PUP_Tag("PULL");
    a->floatVars[0] = from;
    a->floatVars[1] = to;
    a->floatVars[2] = seconds;
    return a;
  };
  BoneState* b = owner->puppet->bones;
  auto aim = [b] {
    for (int i = 0; i < 3; i++) b[i].direction = Vector{1, 0, 0};
  };
  // A pull of k from +x toward +y leaves the direction along (1 - k, k).
  auto pulled = [](const BoneState& bone) { return bone.direction.y / (bone.direction.x + bone.direction.y); };

  Object* a = attract(0.2f, 1.0f, 1.0f);
  FrameTimer.scaledFrameSeconds = 0.125f;
  const float ramp[] = {0.5f, 1, 1, 1, 1, 1, 0.5f};   // at t = 0.125, 0.25 ... 0.875
  for (float k : ramp) {
    aim();
    OBJ_UpdateAll(false);
    ASSERT_EQ(a->state, OBJ_STATE_RUNNING);
    EXPECT_NEAR(pulled(b[1]), 0.2f * k, 1e-5f) << "the first tagged bone: the start strength";
    EXPECT_NEAR(pulled(b[2]), 0.6f * k, 1e-5f) << "the next: a step of (end - start) / 2 on";
    EXPECT_EQ(b[0].direction.x, 1.0f) << "untagged";
  }
  OBJ_UpdateAll(false);   // t = 1: done
  EXPECT_EQ(a->state, OBJ_STATE_DYING);

  // The owner dying ends it on its next frame.
  Object* longer = attract(1, 1, 100.0f);
  OBJ_UpdateAll(false);
  EXPECT_EQ(longer->state, OBJ_STATE_RUNNING);
  OBJ_Kill(owner);
  OBJ_UpdateAll(false);
  EXPECT_EQ(longer->state, OBJ_STATE_DYING);
}

/*---- the crane on the real device ----*/

class CranePixelTest : public render_fixture::RealDeviceTest {
protected:
  void SetUp() override {
    RealDeviceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    OBJ_InitLists();
    PUP_Reset();
    FrameTimer.scaledFrameSeconds = 0;
  }
  void TearDown() override {
    if (!device) return;
    OBJ_DestroyAll();
    OBJ_Current = nullptr;
    PUP_Reset();
    FrameTimer.scaledFrameSeconds = 0;
    RealDeviceTest::TearDown();
  }

  static std::string Source(const std::string& path) {
    return testfiles::ReadFile(std::string(ZEMBROLA_SOURCE_DIR) + "/content/" + path);
  }

  // The crane's texture, mesh and animation from the content sources,
  // through our own generators, as the content build makes them.
  void LoadCrane() {
    RgbaImage image;
    std::string error;
    ASSERT_TRUE(TEXR_Render(Source("textures/crane.tex"), &image, &error)) << error;
    std::vector<uint8_t> png;
    ASSERT_TRUE(PNGW_Encode(image, &png));
    ASSERT_NE(TEX_Load("TEX_CRANE", png.data(), (int32_t)png.size()), 0);
    const std::vector<uint8_t> mesh = pup_fixture::MeshBytes(Source("meshes/crane.mesh"));
    ASSERT_NE(MESH_Load("BFM_CRANE", pup_fixture::Tracked(mesh), (int32_t)mesh.size()), 0);
    PanwAnim anim;
    auto loader = [](const std::string& path, BfmwMesh* m, std::string* why) {
      EXPECT_EQ(path, "../meshes/crane.mesh");
      return BFMW_Parse(Source("meshes/crane.mesh"), m, why);
    };
    ASSERT_TRUE(PANW_Parse(Source("puppets/crane_close.anim"), loader, &anim, &error)) << error;
    const std::vector<uint8_t> bytes = pup_fixture::AnimBytes(anim);
    uint8_t* block = pup_fixture::Tracked(bytes);
    ASSERT_EQ(PUP_RegisterAnim("PAN_CRANE_CLOSE", block, (int32_t)bytes.size()), 1);
  }

  // One lit frame looking along +y at the claw.
  std::vector<uint32_t> Draw(Object* obj) {
    BeginFrame();
    DEV_SetLighting(true);
    DEV_SetAmbient(0.35f, 0.35f, 0.4f);
    DEV_SetDirLight(Vector{0.3f, 0.8f, -0.5f}, 1, 1, 1, 0, 0, 0, 0);
    ViewCamera.eye = Vector{0, -5, -0.5f};
    ViewCamera.direction = Vector{0, 1, 0};
    ViewCamera.up = Vector{0, 0, 1};
    VIEW_Apply();
    OBJ_Current = obj;
    PUP_RenderSelf();
    OBJ_Current = nullptr;
    MTL_RenderAll();
    std::vector<uint32_t> p = Pixels();
    EndFrame();
    return p;
  }

  static bool Lit(uint32_t p) {
    return render_fixture::R(p) + render_fixture::G(p) + render_fixture::B(p) > 60;
  }

  // How wide the lit part of the screen is between two heights of the model.
  int WidthBetween(const std::vector<uint32_t>& p, float zLow, float zHigh) {
    Vector a, b;
    VIEW_Project(Vector{0, 0, zHigh}, a);
    VIEW_Project(Vector{0, 0, zLow}, b);
    int x0 = (int)W, x1 = -1;
    for (int y = std::max(0, (int)a.y); y <= std::min((int)H - 1, (int)b.y); y++)
      for (int x = 0; x < (int)W; x++)
        if (Lit(At(p, x, y))) {
          x0 = std::min(x0, x);
          x1 = std::max(x1, x);
        }
    return x1 < 0 ? 0 : x1 - x0 + 1;
  }
};

TEST_F(CranePixelTest, TheClawOpensAndClosesByItsAnimation) {
  LoadCrane();
  const int32_t row = MESH_Find("BFM_CRANE");
  Object* crane = OBJ_New(nullptr, nullptr);
  crane->state = OBJ_STATE_RUNNING;
  OBJ_Current = crane;
  OBJ_SetMesh(crane, row, true);
  ASSERT_NE(crane->puppet, nullptr);
  ASSERT_TRUE(PUP_SetAnim(PUP_FindAnim("PAN_CRANE_CLOSE"), false));

  // Frames of 50 ms: gripping at the start, open at 0.55 s, closed from 1.6 s.
  auto runTo = [crane](float seconds) {
    FrameTimer.scaledFrameSeconds = 0.05f;
    while (crane->puppet->time < seconds - 0.001f) {
      OBJ_Current = crane;
      PUP_Update();
    }
  };
  const std::vector<uint32_t> gripping = Draw(crane);
  runTo(0.55f);
  const std::vector<uint32_t> open = Draw(crane);
  runTo(1.8f);
  const std::vector<uint32_t> closed = Draw(crane);

  // Open: the fingers below the hub reach wider. Closed: the finger tips
  // come in. The hub, which the animation leaves alone, stays as it is.
  const int grip = WidthBetween(gripping, -1.5f, -0.5f);
  const int wide = WidthBetween(open, -1.5f, -0.5f);
  ASSERT_GT(grip, 20) << "the gripping claw is drawn";
  EXPECT_GT(wide, grip * 5 / 4) << "open: " << wide << " against " << grip;
  const int tips = WidthBetween(gripping, -1.45f, -1.05f);
  const int shut = WidthBetween(closed, -1.45f, -1.05f);
  EXPECT_LT(shut, tips * 4 / 5) << "closed: " << shut << " against " << tips;
  const int hub = WidthBetween(gripping, 0.1f, 0.25f);
  EXPECT_GT(hub, 15);
  EXPECT_NEAR(WidthBetween(open, 0.1f, 0.25f), hub, 2);
  EXPECT_NEAR(WidthBetween(closed, 0.1f, 0.25f), hub, 2);
  // Lit and shaded: the hub is not one flat colour.
  Vector c;
  VIEW_Project(Vector{0, 0, 0.17f}, c);
  int lo = 255 * 3, hi = 0;
  for (int x = (int)c.x - hub / 3; x <= (int)c.x + hub / 3; x++) {
    const uint32_t p = At(gripping, x, (int)c.y);
    const int sum = render_fixture::R(p) + render_fixture::G(p) + render_fixture::B(p);
    lo = std::min(lo, sum);
    hi = std::max(hi, sum);
  }
  EXPECT_GT(hi - lo, 30) << "shading across the hub";
}

}  // namespace
