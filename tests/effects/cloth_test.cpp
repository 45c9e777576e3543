// Cloth: the grid a CLOTH object builds from its box and sections, the
// sizes a script may not ask for, the table's limits, the relaxation kept
// stable over long runs at two frame rates and after long frames, the quads
// queued with their texture rectangle, and the end in a hidden area.
#include "effects/cloth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/vec_expect.h"
#include "world/lvl.h"
#include "world_fx_fixture.h"

namespace {

using worldfx::QueuedQuads;

class ClothTest : public worldfx::WorldFxTest {
protected:
  std::string text;

  void SetUp() override {
    WorldFxTest::SetUp();
    CLOTH_ClearAll();
    MTL_Create("MTL_CLOTH", MTL_KIND_QUAD_PNCT, 50);
  }
  void TearDown() override {
    CLOTH_FreeAll();
    WorldFxTest::TearDown();
  }
  // A cloth object as a chunk would place it, run for its first pass.
  Object* Place(const std::string& script, const Vector& position, const Vector& scale) {
    text = script;
    Object* o = OBJ_New(CLOTH_Process, nullptr);
    o->area = 1;
    o->scriptText = text.c_str();
    o->transform.position = position;
    o->transform.scale = scale;
    OBJ_UpdateAll(false);
    return o;
  }
  int Active() const {
    int n = 0;
    for (const Cloth& c : Cloths) n += c.active;
    return n;
  }
};

TEST_F(ClothTest, TheProcessTableRunsTheClothProcess) {
  EXPECT_EQ(LVL_RowProcess(LVL_FindProcessByName("CLOTH")), &CLOTH_Process);
}

TEST_F(ClothTest, TheGridCoversTheBoxFromItsTopEdge) {
  Object* o = Place("#DIMS(5,4) #MTL(MTL_CLOTH)", Vector{10, 20, 30}, Vector{2, 1, 3});
  EXPECT_EQ(o->state, OBJ_STATE_DYING) << "the object ends at once; the cloth stays";
  ASSERT_EQ(Active(), 1);
  const Cloth& c = Cloths[0];
  EXPECT_EQ(c.columns, 5);
  EXPECT_EQ(c.rows, 4);
  EXPECT_FLOAT_EQ(c.spacingAcross, 1.0f);
  EXPECT_FLOAT_EQ(c.spacingDown, 2.0f);
  EXPECT_EQ(c.material, MTL_Find("MTL_CLOTH"));
  EXPECT_EQ(c.area, 1);
  EXPECT_FLOAT_EQ(c.gravity, CLOTH_GRAVITY);
  EXPECT_FLOAT_EQ(c.damping, CLOTH_DAMPING);
  vecexpect::ExpectVecEq(c.normal, Vector{0, 1, 0}, "the object's direction");
  vecexpect::ExpectVecEq(c.origin, Vector{10, 20, 33}, "raised by the z scale");
  // The right axis is direction x up = +x: the top row runs from -2 to +2
  // about the raised position, and the grid hangs 6 down from it.
  for (int i = 0; i < 5; i++) {
    vecexpect::ExpectVecEq(c.points[i].position, Vector{10.0f + (float)(i - 2), 20, 33}, "top row");
    vecexpect::ExpectVecEq(c.points[3 * 5 + i].position, Vector{10.0f + (float)(i - 2), 20, 27}, "bottom row");
  }
  vecexpect::ExpectVecEq(c.points[7].previous, c.points[7].position, "at rest");
}

TEST_F(ClothTest, AnEvenColumnCountShiftsTheGridByHalfASpacing) {
  Place("#DIMS(4,2) #MTL(MTL_CLOTH)", Vector{0, 0, 0}, Vector{1.5f, 1, 1});
  const Cloth& c = Cloths[0];
  EXPECT_FLOAT_EQ(c.spacingAcross, 1.0f);
  EXPECT_FLOAT_EQ(c.points[0].position.x, -2.0f);
  EXPECT_FLOAT_EQ(c.points[3].position.x, 1.0f);
}

TEST_F(ClothTest, SectionsSetGravityDampingTheTextureAndTheContactFlags) {
  Place("#DIMS(3,3) #MTL(MTL_CLOTH) #GRAVITY(0.3) #DAMPING(0.25) #UV(0.5,0,1,0.5) #DET_BULLET", Vector{0, 0, 0},
        Vector{1, 1, 1});
  const Cloth& c = Cloths[0];
  EXPECT_FLOAT_EQ(c.gravity, 0.3f);
  EXPECT_FLOAT_EQ(c.damping, 0.25f);
  EXPECT_FLOAT_EQ(c.u0, 0.5f);
  EXPECT_FLOAT_EQ(c.uStep, 0.25f);
  EXPECT_FLOAT_EQ(c.v0, 0.0f);
  EXPECT_FLOAT_EQ(c.vStep, 0.25f);
  EXPECT_EQ(c.flags, 2);
}

// Sizes and values from a level's script that would divide by zero, blow
// up the sheet or ask for more than the table allows: no cloth at all.
TEST_F(ClothTest, ScriptsCannotAskForAClothThatCannotBeBuilt) {
  const char* refused[] = {
      "#DIMS(1,4) #MTL(MTL_CLOTH)",        "#DIMS(5,1) #MTL(MTL_CLOTH)",
      "#DIMS(65,4) #MTL(MTL_CLOTH)",       "#DIMS(4,65) #MTL(MTL_CLOTH)",
      "#DIMS(-3,4) #MTL(MTL_CLOTH)",       "#DIMS(100000,100000) #MTL(MTL_CLOTH)",
      "#DIMS(4,4) #MTL(MTL_CLOTH) #DAMPING(0)", "#DIMS(4,4)",
      "#MTL(MTL_CLOTH)",                   "",
  };
  for (const char* script : refused) {
    Object* o = Place(script, Vector{0, 0, 0}, Vector{1, 1, 1});
    EXPECT_EQ(o->state, OBJ_STATE_DYING) << script;
    EXPECT_EQ(Active(), 0) << script;
  }
  EXPECT_NE(Log().find("Cloth : DIMS 100000 by 100000 refused"), std::string::npos);
  Place("#DIMS(64,64) #MTL(MTL_CLOTH)", Vector{0, 0, 0}, Vector{1, 1, 1});
  EXPECT_EQ(Active(), 1) << "the largest size is taken";
}

TEST_F(ClothTest, AFullTableLeavesTheObjectWithoutACloth) {
  for (int i = 0; i < CLOTH_MAX; i++) Place("#DIMS(2,2) #MTL(MTL_CLOTH)", Vector{0, 0, 0}, Vector{1, 1, 1});
  ASSERT_EQ(Active(), CLOTH_MAX);
  EXPECT_EQ(CLOTH_FindFree(), nullptr);
  Object* o = Place("#DIMS(2,2) #MTL(MTL_CLOTH)", Vector{0, 0, 0}, Vector{1, 1, 1});
  EXPECT_EQ(o->state, OBJ_STATE_DYING);
  EXPECT_NE(Log().find("Cloth : all 50 cloths in use"), std::string::npos);
  CLOTH_Free(&Cloths[7]);
  EXPECT_EQ(CLOTH_FindFree(), &Cloths[7]);
  EXPECT_EQ(Cloths[7].points, nullptr);
}

// Many steps at 60 and 20 frames a second, and at the frame timer's
// longest frame with a small damping: the pinned row stays, every point
// stays finite and within the sheet's reach of its pin, and the sheet comes
// to rest hanging below its top, pushed out along its normal by the drift.
TEST_F(ClothTest, TheSheetStaysStableOverTenThousandSteps) {
  struct Case {
    float       dt;
    const char* extra;
  } cases[] = {{1.0f / 60.0f, ""}, {1.0f / 20.0f, ""}, {0.1f, "#DAMPING(0.01)"}};
  for (const Case& run : cases) {
    CLOTH_FreeAll();
    CLOTH_ClearAll();
    Place(std::string("#DIMS(8,10) #MTL(MTL_CLOTH) ") + run.extra, Vector{0, 0, 10}, Vector{2, 1, 3});
    Cloth& c = Cloths[0];
    ASSERT_EQ(c.active, 1);
    FrameTimer.scaledFrameSeconds = run.dt;
    const float reach = (float)(c.rows - 1) * c.spacingDown + (float)c.columns * c.spacingAcross;
    for (int step = 0; step < 10000; step++) CLOTH_Step(&c);
    for (int r = 0; r < c.rows; r++)
      for (int i = 0; i < c.columns; i++) {
        const ClothPoint& p = c.points[r * c.columns + i];
        const Vector& pin = c.points[i].position;
        ASSERT_TRUE(std::isfinite(p.position.x) && std::isfinite(p.position.y) && std::isfinite(p.position.z))
            << run.dt << " at " << i << "," << r;
        ASSERT_LE(worldfx::Distance(p.position, pin), reach) << run.dt;
        ASSERT_LT(VEC_Length(p.velocity), 1.0f) << run.dt;
      }
    for (int i = 0; i < c.columns; i++)
      EXPECT_FLOAT_EQ(c.points[i].position.z, 13.0f) << "the top row is pinned";
    const ClothPoint& corner = c.points[(c.rows - 1) * c.columns];
    EXPECT_LT(corner.position.z, 13.0f - c.spacingDown) << run.dt << ": hanging";
    EXPECT_GT(corner.position.y, 0.0f) << run.dt << ": blown along the normal";
  }
}

TEST_F(ClothTest, EachCellIsQueuedWithItsPartOfTheTexture) {
  Place("#DIMS(3,3) #MTL(MTL_CLOTH) #UV(0,0.5,1,1)", Vector{0, 0, 0}, Vector{1, 1, 1});
  FrameTimer.scaledFrameSeconds = 0.0f;   // drawn where it was built
  const Cloth& c = Cloths[0];
  CLOTH_UpdateAll();
  const std::vector<worldfx::Quad> quads = QueuedQuads(MTL_Find("MTL_CLOTH"));
  ASSERT_EQ(quads.size(), 4u);
  const worldfx::Quad& q = quads[3];   // column 1, row 1
  EXPECT_FLOAT_EQ(q.c[0].u, 0.5f);
  EXPECT_FLOAT_EQ(q.c[3].u, 1.0f);
  EXPECT_FLOAT_EQ(q.c[0].v, 0.75f);
  EXPECT_FLOAT_EQ(q.c[3].v, 1.0f);
  vecexpect::ExpectVecNear(worldfx::Pos(q.c[0]), c.points[4].position, 1e-5f, "top-left");
  vecexpect::ExpectVecNear(worldfx::Pos(q.c[3]), c.points[8].position, 1e-5f, "bottom-right");
  EXPECT_FLOAT_EQ(q.c[0].ny, 1.0f) << "the cloth's normal";
  EXPECT_EQ(q.c[1].colour.g, 127);
  EXPECT_EQ(q.c[2].colour.a, 255);
}

TEST_F(ClothTest, WithoutAWorldQuadMaterialTheClothIsSimulatedUndrawn) {
  Place("#DIMS(3,3) #MTL(MTL_TEST_SCREEN)", Vector{0, 0, 0}, Vector{1, 1, 1});
  Place("#DIMS(3,3) #MTL(MTL_NOT_THERE)", Vector{0, 0, 0}, Vector{1, 1, 1});
  ASSERT_EQ(Active(), 2);
  const Vector before = Cloths[1].points[8].position;
  CLOTH_UpdateAll();
  EXPECT_EQ(MTL_GetQuadPRCT(screenMaterial)->head, nullptr);
  EXPECT_TRUE(QueuedQuads(MTL_Find("MTL_CLOTH")).empty());
  EXPECT_NE(Cloths[1].points[8].position.z, before.z);
}

TEST_F(ClothTest, AHiddenAreaFreesTheClothInTheNextFrame) {
  Place("#DIMS(3,3) #MTL(MTL_CLOTH)", Vector{0, 0, 0}, Vector{1, 1, 1});
  CLOTH_UpdateAll();
  ASSERT_EQ(Active(), 1);
  Areas[1].state = AREA_HIDDEN;
  NextFrame();
  CLOTH_UpdateAll();
  EXPECT_EQ(Active(), 0);
  EXPECT_EQ(Cloths[0].points, nullptr);
  EXPECT_TRUE(QueuedQuads(MTL_Find("MTL_CLOTH")).empty());
}

}  // namespace
