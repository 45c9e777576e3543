// Block effects: the glare colours by height, the bombs' shake, crumbling
// through its stages, the selection box's five faces, the shadow under a
// falling block, a teleported block growing out of nothing, and the
// absorber's flicker, on the real block process.
#include "board/blockfx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "board/block.h"
#include "board/move.h"
#include "board/services.h"
#include "render/mesh.h"
#include "render/mtl.h"
#include "render/view.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/lmo.h"
#include "shell/mem.h"
#include "support/content.h"
#include "world/det.h"
#include "support/board_bench.h"
#include "support/world.h"
#include "world/obj.h"

using boardbench::Bench;

namespace {

TEST(BlockFx, AGemsGlareTakesTheColourOfItsHeight) {
  struct Case {
    float z;
    float rgb[3];
  } cases[] = {
      {0.0f, {0, 1, 0}},     {1.0f, {1, 0, 0}},     {2.0f, {0, 0, 1}},   {3.0f, {1, 1, 0}},
      {4.0f, {0, 1, 1}},     {5.0f, {1, 0, 1}},     {6.0f, {0, 1, 0}},   // every six layers again
      {0.5f, {0.5f, 0.5f, 0}}, {1.25f, {0.75f, 0, 0.25f}}, {5.5f, {0.5f, 0.5f, 0.5f}},
  };
  for (const Case& c : cases) {
    float rgb[3];
    BLOCKFX_GlareColour(c.z, rgb);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(rgb[i], c.rgb[i], 1e-6f) << "z " << c.z << " channel " << i;
  }
  float rgb[3];
  BLOCKFX_GlareColour(NAN, rgb);   // no height: the bottom layer's colour, no NaN
  EXPECT_EQ(rgb[1], 1.0f);
}

TEST(BlockFx, BombsShakeHarderAsTheyCountDown) {
  EXPECT_FLOAT_EQ(BLOCKFX_BombShake(BT_BOMB3), 0.0375f);
  EXPECT_FLOAT_EQ(BLOCKFX_BombShake(BT_BOMB2), 0.075f);
  EXPECT_FLOAT_EQ(BLOCKFX_BombShake(BT_BOMB1), 0.1125f);
  EXPECT_FLOAT_EQ(BLOCKFX_BombShake(BT_BOMB0), 0.15f);
}

TEST(BlockFx, CrumblingWearsABlockDownAStageAtATime) {
  Bench bench(true);
  bench.Board(". .\nC1 C3");
  Block* first = bench.At(0, 0, 0);
  Block* last = bench.At(1, 0, 0);
  first->crumbleTimer = last->crumbleTimer = 1.0f;   // what stood on them left
  for (int32_t i = 0; i < 30 && first->type == BT_CRUMBLE1; i++) bench.Frame();
  EXPECT_EQ(first->type, BT_CRUMBLE2) << "past the half";
  EXPECT_EQ(last->removalState, BLOCK_GONE_MATCHED) << "the last stage vanishes";
  bench.Frames(20);
  EXPECT_EQ(first->crumbleTimer, 0.0f);
  EXPECT_EQ(first->removalState, 0);
  // Each block crossed 0.9, 0.7, 0.5 and 0.3 with a thud, and shed dust once.
  EXPECT_EQ(bench.CountCalls("sound", "SND_B_LAND"), 8);
  EXPECT_EQ(bench.CountCalls("effect", "PFX_CRUMBLE"), 2);
  // An armed timer (above 1) does not crumble.
  Block* armed = bench.Put(BT_CRUMBLE1, 0, 1, 0);
  armed->crumbleTimer = 2.0f;
  EXPECT_EQ(BLOCKFX_Crumble(armed->object, armed, 0.1f), 0.0f);
  EXPECT_EQ(armed->crumbleTimer, 2.0f);
}

// The world quads queued on a material this frame.
std::vector<PNCT_Vect> Queued(int32_t material) {
  std::vector<PNCT_Vect> out;
  MRM_QuadPNCT* queue = MTL_GetQuadPNCT(material);
  for (QuadBuffer_PNCT* b = queue ? queue->head : nullptr; b; b = b->next)
    for (int32_t i = 0; i < b->used; i++) out.push_back(b->vertices[i]);
  return out;
}

class BlockLooks : public ::testing::Test {
 protected:
  void SetUp() override {
    MEM_F_Init();
    MTL_Init();
    selection = MTL_Create("MTL_SELECTION", MTL_KIND_QUAD_PNCT, 60);
    shadow = MTL_Create("MTL_BLOCKSHADOW", MTL_KIND_QUAD_PNCT, 70);
    ASSERT_NE(selection, 0);
    ASSERT_NE(shadow, 0);
  }
  void TearDown() override {
    MTL_ClearAll();
    MEM_F_Reset();
    MTL_Init();
    BOARD_Init();
    MESH_Reset();
  }
  void NextFrame() {
    MTL_ClearAll();
    MEM_F_Reset();
  }
  int32_t selection = 0, shadow = 0;
};

TEST_F(BlockLooks, TheSelectionBoxIsATopAndFourSidesAroundTheBlock) {
  BOARD_Init();
  BOARD_DrawSelection({2, 3, 0.5f}, 0.4f, 0.2f, 0.0f, 2.0f);
  const std::vector<PNCT_Vect> v = Queued(selection);
  ASSERT_EQ(v.size(), 30u) << "five faces of two triangles";
  std::set<std::string> normals;
  for (const PNCT_Vect& p : v) {
    normals.insert(std::to_string((int)p.nx) + std::to_string((int)p.ny) + std::to_string((int)p.nz));
    EXPECT_NEAR(std::fabs(p.x - 2.0f), 1.02f, 1e-5f);
    EXPECT_NEAR(std::fabs(p.y - 3.0f), 1.02f, 1e-5f);
    EXPECT_NEAR(std::fabs(p.z - 0.5f), 1.02f, 1e-5f);
    EXPECT_EQ(p.colour.a, 127) << "half transparent";
    EXPECT_EQ(p.colour.r, 102);
    EXPECT_EQ(p.colour.g, 51);
    EXPECT_EQ(p.colour.b, 0);
  }
  EXPECT_EQ(normals, (std::set<std::string>{"001", "100", "-100", "010", "0-10"}));
  // The top face lies at the top; no face below the box.
  for (int i = 0; i < 6; i++) EXPECT_NEAR(v[i].z, 1.52f, 1e-5f);
  NextFrame();
  MTL_Init();
  BOARD_Init();   // no selection material any more: nothing is drawn
  BOARD_DrawSelection({0, 0, 0}, 1, 1, 1, 1);
  EXPECT_EQ(BoardMaterials.selection, 0);
}

TEST_F(BlockLooks, AFallingBlockCastsAShadowThatDarkensAsItLands) {
  Bench bench(true);
  bench.Board(". .\n. .");
  BOARD_Init();
  Block* red = bench.Put(BT_RED, 0, 0, 3);
  Block* bomb = bench.Put(BT_BOMB2, 1, 0, 3);
  ASSERT_NE(red, nullptr);
  ASSERT_NE(bomb, nullptr);
  float previous = -1.0f;
  int32_t drawn = 0;
  for (int32_t i = 0; i < 60 && (red->falling || i < 2); i++) {
    NextFrame();
    bench.Frame();
    const std::vector<PNCT_Vect> v = Queued(shadow);
    if (v.empty()) continue;
    ASSERT_EQ(v.size(), 6u) << "one quad: the bomb casts none";
    drawn++;
    EXPECT_NEAR(v[0].z, 0.01f, 1e-6f) << "on the floor";
    EXPECT_NEAR(std::fabs(v[0].x - 0.0f), 0.5f, 1e-5f);
    EXPECT_EQ(v[0].nz, 1.0f);
    EXPECT_GE(v[0].colour.r, previous) << "darker as it nears the floor";
    previous = v[0].colour.r;
  }
  EXPECT_GT(drawn, 20);
  EXPECT_FALSE(red->falling);
  EXPECT_GT(previous, 60.0f);
  NextFrame();
  bench.Frames(5);
  EXPECT_TRUE(Queued(shadow).empty()) << "at rest it casts none";
}

TEST_F(BlockLooks, ATeleportedBlockGrowsOutOfNothingInAFifthOfASecondTwice) {
  Bench bench(true);
  bench.Open(3, 3);
  ASSERT_TRUE(BLOCK_Spawn({1, 1, 0}, BT_GREEN, true, true));
  Object* obj = OBJ_Newest;
  bench.Frames(2);
  const Block* block = (const Block*)obj->buffer;
  ASSERT_NE(block, nullptr);
  // The drawn matrix carries the growing scale; the object's own stays 1.
  auto drawnScale = [&] {
    const Matrix& m = obj->transform.world;
    return std::sqrt(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2]);
  };
  ASSERT_TRUE(obj->transform.worldValid);
  EXPECT_NEAR(drawnScale(), 1.0f / 24.0f, 1e-4f) << "one frame of 0.4 s";
  bench.Frames(11);
  EXPECT_NEAR(drawnScale(), 0.5f, 1e-3f);
  EXPECT_NEAR(obj->transform.world.m[3][2], -0.15f, 1e-3f) << "it rises out of the floor";
  EXPECT_EQ(obj->transform.scale.x, 1.0f);
  bench.Frames(13);
  EXPECT_EQ(block->emerge, 0.0f);
  EXPECT_EQ(block->teleported, 1) << "until its next move";
}

TEST_F(BlockLooks, AnAbsorberShowsAnotherOfItsFourModelsEveryFrame) {
  int32_t rows[4];
  const char* names[4] = {"BFM_ABSORB1", "BFM_ABSORB2", "BFM_ABSORB3", "BFM_ABSORB4"};
  for (int i = 0; i < 4; i++) rows[i] = worldtest::LoadBoxMesh(names[i], 1.0f);
  BOARD_Init();
  Bench bench(true);
  bench.Board("A .");
  Object* obj = bench.Blocks()[0]->object;
  int32_t shown = obj->mesh;
  std::set<int32_t> seen;
  for (int32_t i = 0; i < 40; i++) {
    bench.Frame();
    EXPECT_NE(obj->mesh, shown) << "frame " << i;
    shown = obj->mesh;
    seen.insert(shown);
    EXPECT_EQ(BoardMoves.absorberCount, 1) << "listed for the next rules pass";
  }
  EXPECT_EQ(seen, (std::set<int32_t>{rows[0], rows[1], rows[2], rows[3]}));
}

// The content as the board draws it: a model with a collision mesh for
// every type of the table (its inner and odd-cell models too), each picked
// where its cell is seen from the front and from above, so its triangles
// face out as the pick needs; the board's quad materials; the block sounds.
TEST_F(BlockLooks, TheContentHasAPickableModelForEveryBlockType) {
  const std::string archive = ZEMBROLA_BINARY_DIR "/Zembrola.lmo";
  if (!std::filesystem::exists(archive)) GTEST_SKIP() << "no content archive built";
  MESH_Reset();
  LMO_ResetFileTypes();
  ASSERT_TRUE(LMO_OpenArchive(archive.c_str(), true));
  ASSERT_TRUE(LMO_LoadType("BFM", LMO_LoadBFM, 1));
  ASSERT_TRUE(LMO_LoadType("MTL", LMO_LoadMTL, 1));
  MTL_ParseAll();
  BOARD_Init();
  EXPECT_NE(BoardMaterials.selection, 0) << "MTL_SELECTION: world quads";
  EXPECT_NE(BoardMaterials.shadow, 0) << "MTL_BLOCKSHADOW: world quads";
  EXPECT_NE(BoardMaterials.blackHole, 0);
  EXPECT_NE(BoardMaterials.sprinkle, 0);
  Config.width = 800;
  Config.height = 600;
  VIEW_SetViewport(0, 0, 800, 600, 0.0f, 1.0f);
  struct View {
    const char* what;
    Vector eye, direction, up;
  } views[] = {{"from the front", {0, -6, 0.5f}, {0, 1, 0}, {0, 0, 1}},
               {"from above", {0, 0, 7}, {0, 0, -1}, {0, 1, 0}},
               {"from the play camera's side", {-5, 4, 4}, {5, -4, -3.5f}, {0, 0, 1}}};
  OBJ_InitLists();
  for (int32_t type = 1; type < BLOCK_TYPE_COUNT; type++) {
    const BlockType& row = BLOCK_Types[type];
    SCOPED_TRACE(row.keyName);
    const int32_t mesh = BLOCKFX_ModelOf(type, false);
    ASSERT_NE(mesh, 0) << row.model;
    EXPECT_TRUE(MESH_View(mesh).HasCollision()) << row.model;
    if (row.innerModel) {
      EXPECT_NE(BLOCKFX_InnerModelOf(type), 0) << row.innerModel;
    }
    if (row.oddModel) {
      EXPECT_NE(BLOCKFX_ModelOf(type, true), mesh) << row.oddModel;
    }
    Object* obj = OBJ_New(nullptr, &OBJ_StaticList);
    OBJ_SetMesh(obj, mesh, false);
    const float middle = (float)(row.size - 1) / 2.0f;
    for (const View& v : views) {
      ViewCamera.eye = Vector{v.eye.x + middle, v.eye.y + middle, v.eye.z + middle};
      ViewCamera.direction = v.direction;
      ViewCamera.up = v.up;
      VIEW_Apply();
      Vector seen;
      // Off the middle: a face's middle lies on the edge between its two triangles.
      const float size = (float)row.size;
      VIEW_Project(Vector{middle + 0.13f * size, middle + 0.07f * size, 0.5f * size + 0.21f * size}, seen);
      EXPECT_TRUE(DET_PickMesh(seen.x / 800.0f, seen.y / 600.0f, obj)) << v.what;
      EXPECT_FALSE(DET_PickMesh(0.02f, 0.02f, obj)) << v.what << ": the corner of the screen";
    }
  }
  OBJ_DestroyAll();
  for (const char* sound : {"SND_B_SLIDE", "SND_B_HOPUP", "SND_B_LAND", "SND_SCORE01"}) {
    bool listed = false;
    for (const ManifestLine& line : testcontent::ManifestLines()) listed |= line.cid == sound;
    EXPECT_TRUE(listed) << sound;
  }
  LMO_ResetFileTypes();
}

}  // namespace
