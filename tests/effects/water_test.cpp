// Water: the grid a WATER object allocates from its sections, the wet map
// of its row sections, the sizes a script may not ask for, the ripple's
// heights worked out by hand for known nodes and frames, the wrap at the
// edges, drips, the vertices and the quads of the wet cells, and the
// process's end when its area goes.
#include "effects/water.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include "support/vec_expect.h"
#include "world/lvl.h"
#include "world_fx_fixture.h"

namespace {

using worldfx::QueuedQuads;

class WaterTest : public worldfx::WorldFxTest {
protected:
  std::string text;

  void SetUp() override {
    WorldFxTest::SetUp();
    MTL_Create("MTL_WATER", MTL_KIND_QUAD_PNCT, 80);
  }
  // A water object as a chunk would place it, after its first pass.
  Object* Place(const std::string& script, const Vector& position = Vector{0, 0, 0}, int32_t area = 1) {
    text = script;
    Object* o = OBJ_New(WATER_Process, nullptr);
    o->area = area;
    o->scriptText = text.c_str();
    o->transform.position = position;
    OBJ_UpdateAll(false);
    return o;
  }
  static WaterGrid* Grid(Object* o) { return (WaterGrid*)o->buffer; }
  static float H(const WaterGrid* g, int c, int r) { return g->nodes[r * g->across + c].height; }
};

TEST_F(WaterTest, TheProcessTableRunsTheWaterProcess) {
  EXPECT_EQ(LVL_RowProcess(LVL_FindProcessByName("WATER")), &WATER_Process);
}

TEST_F(WaterTest, TheGridHoldsNodesPerMetreOverItsMetres) {
  Object* o = Place("#DIM(4,2) #METRE(5) #00(1111) #01(1111)");
  EXPECT_EQ(o->state, OBJ_STATE_RUNNING);
  const WaterGrid* g = Grid(o);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->across, 20);
  EXPECT_EQ(g->down, 10);
  EXPECT_EQ(g->count, 200);
  EXPECT_FLOAT_EQ(g->cellSize, 0.2f);
  EXPECT_EQ(g->refraction, 1);
  EXPECT_EQ((const void*)g->nodes, (const void*)(g + 1)) << "one block, the nodes after the header";
  const std::string log = Log();
  EXPECT_NE(log.find("Allocating Water Nodes : 4 by 2 metres at 5 nodes per metre"), std::string::npos);
  EXPECT_NE(log.find("Generating Water Map ..."), std::string::npos);
}

TEST_F(WaterTest, RowSectionsMarkTheirMetreSquaresWet) {
  Object* o = Place("#DIM(4,3) #METRE(2) #00(0110) #02(1) #REFRACTION(0.5)");
  const WaterGrid* g = Grid(o);
  ASSERT_NE(g, nullptr);
  auto wet = [g](int c, int r) { return g->nodes[r * g->across + c].wet; };
  for (int c = 0; c < 8; c++) {
    const bool middle = c >= 2 && c < 6;
    EXPECT_EQ(wet(c, 0), middle) << c;
    EXPECT_EQ(wet(c, 1), middle) << c;
    EXPECT_EQ(wet(c, 2), 0) << "a row without its section is dry, not the row before again";
    EXPECT_EQ(wet(c, 4), c < 2) << "a short word leaves the squares past its end dry";
  }
  EXPECT_EQ(g->refraction, 127 << 24);
}

// Sizes from a level's script are checked before the allocation.
TEST_F(WaterTest, ScriptsCannotAskForAnUnboundedGrid) {
  const char* refused[] = {
      "#DIM(0,2) #METRE(5)",    "#DIM(4,-1) #METRE(5)", "#DIM(101,1) #METRE(1)", "#DIM(1,101) #METRE(1)",
      "#DIM(4,2) #METRE(0)",    "#DIM(4,2) #METRE(17)", "#DIM(100,100) #METRE(16)",
      "#DIM(2147483647,2147483647) #METRE(16)", "#METRE(5)", "#DIM(4,2)",
  };
  for (const char* script : refused) {
    Object* o = Place(script);
    EXPECT_EQ(o->state, OBJ_STATE_DYING) << script;
    EXPECT_EQ(o->buffer, nullptr) << script;
  }
  EXPECT_NE(Log().find("Water : 100 by 100 metres at 16 nodes per metre refused"), std::string::npos);
  Object* largest = Place("#DIM(8,8) #METRE(16)");
  EXPECT_NE(Grid(largest), nullptr) << "16384 nodes are taken";
}

TEST_F(WaterTest, AStillSurfaceStaysStill) {
  Object* o = Place("#DIM(3,3) #METRE(4) #00(111) #01(101) #02(111)");
  for (int i = 0; i < 200; i++) OBJ_UpdateAll(false);
  const WaterGrid* g = Grid(o);
  for (int i = 0; i < g->count; i++) {
    ASSERT_EQ(g->nodes[i].height, 0.0f);
    ASSERT_EQ(g->nodes[i].velocity, 0.0f);
  }
}

// A 10 x 10 pool, every node wet, one node raised by 1. After one frame,
// by hand: the raised node's velocity is (0 - 1) x 0.25 = -0.25, an edge
// neighbour's (1/6) x 0.25, a diagonal one's (1/12) x 0.25; the relaxed
// heights sum to 1, so every integrated node is pulled down by 1/100. The
// last row is never relaxed and keeps its height.
TEST_F(WaterTest, ARippleSpreadsAsWorkedOutByHand) {
  Object* o = Place("#DIM(2,2) #METRE(5) #00(11) #01(11)");
  WaterGrid* g = Grid(o);
  g->nodes[5 * 10 + 5].height = 1.0f;
  OBJ_UpdateAll(false);
  EXPECT_NEAR(H(g, 5, 5), 0.74f, 1e-6f);
  EXPECT_NEAR(H(g, 5, 4), 0.25f / 6.0f - 0.01f, 1e-6f);
  EXPECT_NEAR(H(g, 6, 5), 0.25f / 6.0f - 0.01f, 1e-6f);
  EXPECT_NEAR(H(g, 4, 6), 0.25f / 12.0f - 0.01f, 1e-6f);
  EXPECT_NEAR(H(g, 0, 0), -0.01f, 1e-6f);
  EXPECT_EQ(H(g, 3, 9), 0.0f);
  // The second frame: the node two along gets its first share, from the
  // heights around it as the first frame left them.
  auto sum = [g](std::initializer_list<std::pair<int, int>> at) {
    float total = 0.0f;
    for (const auto& [c, r] : at) total += H(g, c, r);
    return total;
  };
  const float diagonals = sum({{4, 2}, {6, 2}, {4, 4}, {6, 4}});
  const float edges = sum({{5, 2}, {5, 4}, {4, 3}, {6, 3}});
  const float h = H(g, 5, 3), v = g->nodes[3 * 10 + 5].velocity;
  const float expectedVelocity = ((diagonals / 12.0f + edges / 6.0f) - h) * 0.25f + v * 0.95f;
  OBJ_UpdateAll(false);
  EXPECT_NEAR(g->nodes[3 * 10 + 5].velocity, expectedVelocity, 1e-6f);
  EXPECT_GT(H(g, 5, 3), H(g, 0, 0)) << "the ripple has reached two nodes out";
  // Over time the raised node falls below its rest level and rings.
  float lowest = 1.0f;
  for (int i = 0; i < 10; i++) {
    OBJ_UpdateAll(false);
    lowest = std::min(lowest, H(g, 5, 5));
  }
  EXPECT_LT(lowest, 0.0f);
}

// Neighbours wrap at the edges: right of the last column is column 0 of
// the same row, above row 0 is the last row. Nothing is read past the grid.
TEST_F(WaterTest, TheEdgesWrapWithinTheGrid) {
  Object* o = Place("#DIM(2,2) #METRE(3) #00(11) #01(11)");
  WaterGrid* g = Grid(o);
  g->nodes[0 * 6 + 5].height = 1.0f;   // last column, first row
  OBJ_UpdateAll(false);
  const float untouched = H(g, 2, 3);
  EXPECT_GT(H(g, 0, 0), untouched) << "column 0 is its right neighbour";
  EXPECT_GT(H(g, 0, 1), untouched) << "and below-right";
  EXPECT_GT(H(g, 5, 5), untouched) << "the last row is above row 0";
  EXPECT_NEAR(H(g, 2, 1), H(g, 3, 3), 1e-7f) << "untouched nodes share the pull";
}

TEST_F(WaterTest, VerticesStandOnTheObjectWithTenfoldHeights) {
  Object* o = Place("#DIM(2,2) #METRE(2) #00(11) #01(11)", Vector{5, 6, 7});
  WaterGrid* g = Grid(o);
  OBJ_UpdateAll(false);
  const PNCT_Vect& flat = g->nodes[1 * 4 + 3].vertex;
  EXPECT_FLOAT_EQ(flat.x, 5.0f + 3 * 0.5f);
  EXPECT_FLOAT_EQ(flat.y, 6.0f + 1 * 0.5f);
  EXPECT_FLOAT_EQ(flat.z, 7.0f);
  EXPECT_FLOAT_EQ(flat.nz, 1.0f) << "a flat surface faces up";
  EXPECT_FLOAT_EQ(flat.u, 0.05f * flat.x);
  EXPECT_FLOAT_EQ(flat.v, 0.05f * flat.y);
  EXPECT_EQ(flat.colour.r, 127);
  EXPECT_EQ(flat.colour.g, 31);
  EXPECT_EQ(flat.colour.b, 127);
  EXPECT_EQ(flat.colour.a, 255);
  g->nodes[1 * 4 + 2].height = 0.5f;
  OBJ_UpdateAll(false);
  const WaterNode& raised = g->nodes[1 * 4 + 2];
  EXPECT_FLOAT_EQ(raised.vertex.z, 7.0f + 10.0f * raised.height);
  EXPECT_GT(g->nodes[1 * 4 + 3].vertex.nx, 0.0f) << "right of the bump the surface leans away from it";
  EXPECT_LT(g->nodes[1 * 4 + 1].vertex.nx, 0.0f);
  EXPECT_GT(g->nodes[2 * 4 + 2].vertex.ny, 0.0f) << "below it too";
}

TEST_F(WaterTest, WetCellsAreQueuedOnTheWaterMaterial) {
  Object* o = Place("#DIM(3,2) #METRE(2) #00(110) #01(010) #MTL(MTL_WATER)");
  EXPECT_EQ(o->waterMaterial, MTL_Find("MTL_WATER"));
  NextFrame();
  OBJ_UpdateAll(false);
  const WaterGrid* g = Grid(o);
  const std::vector<worldfx::Quad> quads = QueuedQuads(MTL_Find("MTL_WATER"));
  // Cells inside the grid whose top-left node is wet: columns 0..3 of node
  // rows 0 and 1, columns 2..3 of node row 2 (the last row has no cell).
  EXPECT_EQ(quads.size(), (size_t)(4 * 2 + 2 * 1));
  const worldfx::Quad& q = quads[0];
  vecexpect::ExpectVecEq(worldfx::Pos(q.c[0]), worldfx::Pos(g->nodes[0].vertex), "node");
  vecexpect::ExpectVecEq(worldfx::Pos(q.c[1]), worldfx::Pos(g->nodes[1].vertex), "right");
  vecexpect::ExpectVecEq(worldfx::Pos(q.c[2]), worldfx::Pos(g->nodes[6].vertex), "below");
  vecexpect::ExpectVecEq(worldfx::Pos(q.c[3]), worldfx::Pos(g->nodes[7].vertex), "below right");

  Object* plain = Place("#DIM(1,1) #METRE(2) #00(1)");
  EXPECT_EQ(plain->waterMaterial, 0) << "no material: simulated, not drawn";
}

TEST_F(WaterTest, DripsRaiseWetNodesOnTheirBeat) {
  Object* o = Place("#DIM(2,1) #METRE(4) #00(01) #DRIP(0.05,0.3)");
  WaterGrid* g = Grid(o);
  ASSERT_FLOAT_EQ(g->dripSeconds, 0.05f);
  OBJ_UpdateAll(false);   // 1/60 s: not yet
  float total = 0.0f;
  for (int i = 0; i < g->count; i++) total += g->nodes[i].height + g->nodes[i].velocity;
  EXPECT_EQ(total, 0.0f);
  for (int i = 0; i < 4 && g->dripCount == 0; i++) OBJ_UpdateAll(false);
  ASSERT_EQ(g->dripCount, 1) << "within 0.05 s";
  int highest = 0;
  for (int i = 0; i < g->count; i++)
    if (g->nodes[i].height > g->nodes[highest].height) highest = i;
  EXPECT_EQ(g->nodes[highest].wet, 1) << "a wet node is raised";
  EXPECT_EQ(highest, 4) << "the first wet node from the start of the walk";
  EXPECT_GT(g->nodes[highest].height, 0.2f) << "0.3, less its first frame's fall";
}

TEST_F(WaterTest, TheObjectEndsWhenItsAreaIsNotShown) {
  Areas[2].state = AREA_HIDDEN;
  Object* unseen = Place("#DIM(1,1) #METRE(2) #00(1)", Vector{0, 0, 0}, 2);
  EXPECT_EQ(unseen->state, OBJ_STATE_DYING) << "never begins its frames";
  Object* o = Place("#DIM(1,1) #METRE(2) #00(1)");
  EXPECT_EQ(o->state, OBJ_STATE_RUNNING);
  Areas[1].state = AREA_KEPT;   // shown and asked for again
  OBJ_UpdateAll(false);
  EXPECT_EQ(o->state, OBJ_STATE_RUNNING);
  Areas[1].state = AREA_HIDDEN;
  OBJ_UpdateAll(false);
  EXPECT_EQ(o->state, OBJ_STATE_DYING);
  for (int i = 0; i < 6; i++) OBJ_UpdateAll(false);
  EXPECT_EQ(worldtest::Count(OBJ_DynamicList), 0) << "destroyed with its grid";
}

}  // namespace
