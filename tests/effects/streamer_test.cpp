// Streamers: attaching and their point counts, the rope simulation under a
// resting and a moving owner, the queued ribbon with its taper, the ends of
// a streamer (hidden area, dying or destroyed owner, a full table); trails:
// the segments queued point by point, Extend, the texture rows of mode 2.
#include "effects/streamer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/vec_expect.h"
#include "world_fx_fixture.h"

namespace {

using worldfx::Distance;
using worldfx::Dot;
using worldfx::Pos;
using worldfx::QueuedQuads;

class StreamerTest : public worldfx::WorldFxTest {
protected:
  void SetUp() override {
    WorldFxTest::SetUp();
    STREAMER_ClearAll();
    TRAIL_SetMaterial(0, TRAIL_MODE_WHOLE);
    TRAIL_Reset();
  }
  void TearDown() override {
    STREAMER_ClearAll();
    WorldFxTest::TearDown();
  }
  void Frames(int n) {
    for (int i = 0; i < n; i++) {
      NextFrame();
      STREAMER_UpdateAll();
    }
  }
};

/*---- attaching ----*/

TEST_F(StreamerTest, APointCountFollowsTheLengthAndIsHeldToTwoToTwenty) {
  struct Case {
    float   length;
    int32_t asked;
    int32_t count;
    float   segment;
  } cases[] = {
      {3.0f, 0, 7, 3.0f / 7.0f},   // one point per 0.4
      {10.0f, 0, 20, 0.5f},        // 25 held to 20
      {0.5f, 0, 2, 0.25f},         // 1 raised to 2
      {2.0f, 5, 5, 0.4f},          // as asked
      {2.0f, 30, 20, 0.1f},
  };
  Object* o = Owner(Vector{0, 0, 0});
  for (const Case& c : cases) {
    STREAMER_ClearAll();
    STREAMER_Attach(o, 0.1f, c.length, quadMaterial, c.asked);
    ASSERT_NE(StreamerCurrent, nullptr);
    EXPECT_EQ(StreamerCurrent->count, c.count) << c.length;
    EXPECT_FLOAT_EQ(StreamerCurrent->segmentLength, c.segment) << c.length;
  }
  // The script's segment command passes its number on unchecked.
  STREAMER_SetSegments(50);
  EXPECT_EQ(StreamerCurrent->count, STREAMER_MAX_POINTS);
  EXPECT_FLOAT_EQ(StreamerCurrent->segmentLength, 0.1f);
  STREAMER_SetSegments(-3);
  EXPECT_EQ(StreamerCurrent->count, STREAMER_MIN_POINTS);
  STREAMER_SetSegments(4);
  EXPECT_EQ(StreamerCurrent->count, 4);
  EXPECT_FLOAT_EQ(StreamerCurrent->segmentLength, 0.5f);
}

TEST_F(StreamerTest, AnAttachedStreamerStandsUpFromItsOwnerInGrey) {
  Object* o = Owner(Vector{1, 2, 3}, 2.0f);
  o->area = 5;
  STREAMER_Attach(o, 0.1f, 2.0f, quadMaterial, 4);
  const Streamer& s = *StreamerCurrent;
  EXPECT_EQ(&s, &Streamers[0]);
  EXPECT_EQ(s.area, 5);
  EXPECT_EQ(s.colour.r, 128);
  EXPECT_EQ(s.colour.a, 255);
  for (int i = 0; i < 4; i++) vecexpect::ExpectVecEq(s.points[i], Vector{1, 2, 3 + i * 0.5f * 2.0f}, "raised by the x scale");
}

TEST_F(StreamerTest, AFullTableRefusesTheAttachAndTheSettersThatFollow) {
  Object* o = Owner(Vector{0, 0, 0});
  for (int i = 0; i < STREAMER_MAX; i++) STREAMER_Attach(o, 0.1f, 1.0f, quadMaterial, 0);
  ASSERT_EQ(StreamerCurrent, &Streamers[STREAMER_MAX - 1]);
  STREAMER_Attach(o, 0.1f, 1.0f, quadMaterial, 0);
  EXPECT_EQ(StreamerCurrent, nullptr);
  STREAMER_SetColour(Colour{1, 2, 3, 4});
  STREAMER_SetTaper(true);
  STREAMER_SetSegments(9);
  STREAMER_SetMaterial(99);
  for (const Streamer& s : Streamers) {
    EXPECT_EQ(s.colour.b, 128);
    EXPECT_EQ(s.taper, 0);
    EXPECT_EQ(s.material, quadMaterial);
  }
  STREAMER_Attach(nullptr, 0.1f, 1.0f, quadMaterial, 0);
  EXPECT_EQ(StreamerCurrent, nullptr);
}

/*---- the rope ----*/

TEST_F(StreamerTest, UnderAStillOwnerTheRopeSettlesStraightDown) {
  Object* o = Owner(Vector{4, -2, 10});
  STREAMER_Attach(o, 0.1f, 3.0f, quadMaterial, 0);
  const Streamer& s = *StreamerCurrent;
  Frames(2000);
  for (int k = 1; k < s.count; k++) {
    EXPECT_NEAR(s.points[k].x, 4.0f, 1e-4f) << k;
    EXPECT_NEAR(s.points[k].y, -2.0f, 1e-4f) << k;
    EXPECT_NEAR(s.points[k - 1].z - s.points[k].z, s.segmentLength, 1e-4f) << k;
  }
  EXPECT_NEAR(VEC_Length(s.velocities[s.count - 1]), 0.0f, 1e-4f);
}

// One frame by hand: gravity at the tail is 0.75 of full, the tail is put
// back at one segment length from the owner, and keeps 0.75 of its move.
TEST_F(StreamerTest, AMovedOwnerDragsThePointsBehindIt) {
  FrameTimer.scaledFrameSeconds = 0.1f;
  Object* o = Owner(Vector{0, 0, 0});
  STREAMER_Attach(o, 0.1f, 0.5f, quadMaterial, 0);   // two points, 0.25 apart
  const Streamer& s = *StreamerCurrent;
  o->transform.position = Vector{0.1f, 0, 0};
  Frames(1);
  const float dz = 0.25f - 0.75f * 0.1f;
  const float len = std::sqrt(0.1f * 0.1f + dz * dz);
  const Vector tail{0.1f - 0.1f * 0.25f / len, 0.0f, dz * 0.25f / len};
  vecexpect::ExpectVecNear(s.points[0], Vector{0.1f, 0, 0}, 1e-6f, "the root is the owner");
  vecexpect::ExpectVecNear(s.points[1], tail, 1e-5f, "the tail");
  vecexpect::ExpectVecNear(s.velocities[1], Vector{tail.x * 0.75f, 0, (tail.z - 0.25f) * 0.75f}, 1e-5f);
}

TEST_F(StreamerTest, ARibbonBehindAMovingOwnerFacesTheCameraAtItsWidth) {
  Object* o = Owner(Vector{0, 0, 0}, 2.0f);
  STREAMER_Attach(o, 0.15f, 3.0f, quadMaterial, 6);
  STREAMER_SetColour(Colour{10, 20, 30, 255});
  const Streamer& s = *StreamerCurrent;
  for (int i = 0; i < 90; i++) {
    o->transform.position.x += 0.05f;   // 3 units a second along x
    Frames(1);
  }
  const std::vector<worldfx::Quad> quads = QueuedQuads(quadMaterial);
  ASSERT_EQ(quads.size(), 5u) << "one quad per segment";
  const float w = 2.0f * 0.15f;
  // The ribbon begins at the owner and joins up segment to segment.
  const Vector root{(quads[0].c[0].x + quads[0].c[1].x) / 2, (quads[0].c[0].y + quads[0].c[1].y) / 2,
                    (quads[0].c[0].z + quads[0].c[1].z) / 2};
  vecexpect::ExpectVecNear(root, o->transform.position, 1e-4f, "the root");
  for (size_t q = 0; q < quads.size(); q++) {
    const worldfx::Quad& k = quads[q];
    EXPECT_NEAR(Distance(Pos(k.c[0]), Pos(k.c[1])), 2 * w, 1e-4f) << q;
    EXPECT_NEAR(Distance(Pos(k.c[2]), Pos(k.c[3])), 2 * w, 1e-4f) << q;
    // Sides square to the view (y): the ribbon is seen flat.
    EXPECT_NEAR(k.c[0].y - k.c[1].y, 0.0f, 1e-4f) << q;
    if (q > 0) vecexpect::ExpectVecNear(Pos(k.c[0]), Pos(quads[q - 1].c[2]), 1e-5f, "joined");
    EXPECT_EQ(k.c[0].colour.b, 10);
    EXPECT_EQ(k.c[3].colour.r, 30);
    EXPECT_FLOAT_EQ(k.c[0].u, 0.0f);
    EXPECT_FLOAT_EQ(k.c[3].v, 1.0f);
  }
  // Trailing behind and below the owner, each point one segment from the last.
  for (int k = 1; k < s.count; k++) {
    EXPECT_LT(s.points[k].x, s.points[k - 1].x) << k;
    EXPECT_LT(s.points[k].z, s.points[k - 1].z) << k;
    EXPECT_NEAR(Distance(s.points[k], s.points[k - 1]), 0.5f, 1e-4f) << k;
  }
}

TEST_F(StreamerTest, ATaperedRibbonEndsAtTwoFifthsOfItsWidthOverFivePoints) {
  Object* o = Owner(Vector{0, 0, 0});
  STREAMER_Attach(o, 0.2f, 2.0f, quadMaterial, 5);
  STREAMER_SetTaper(true);
  Frames(300);
  const std::vector<worldfx::Quad> quads = QueuedQuads(quadMaterial);
  ASSERT_EQ(quads.size(), 4u);
  EXPECT_NEAR(Distance(Pos(quads[0].c[0]), Pos(quads[0].c[1])), 0.4f, 1e-5f) << "full at the root";
  EXPECT_NEAR(Distance(Pos(quads[3].c[2]), Pos(quads[3].c[3])), 0.4f * 2.0f / 5.0f, 1e-5f);
}

TEST_F(StreamerTest, WithoutAWorldQuadMaterialTheRopeMovesUndrawn) {
  Object* o = Owner(Vector{0, 0, 0});
  STREAMER_Attach(o, 0.1f, 2.0f, 0, 0);
  Streamer* none = StreamerCurrent;
  STREAMER_Attach(o, 0.1f, 2.0f, screenMaterial, 0);
  Frames(3);
  EXPECT_TRUE(QueuedQuads(quadMaterial).empty());
  EXPECT_EQ(MTL_GetQuadPRCT(screenMaterial)->head, nullptr);
  EXPECT_LT(none->points[1].z, 0.4f) << "fell";
}

/*---- ends ----*/

TEST_F(StreamerTest, AHiddenAreaOrADyingOwnerEndsTheStreamer) {
  Object* a = Owner(Vector{0, 0, 0});
  Object* b = Owner(Vector{0, 0, 0});
  b->area = 2;
  Areas[2].state = AREA_SHOWN;
  STREAMER_Attach(a, 0.1f, 1.0f, quadMaterial, 0);
  STREAMER_Attach(b, 0.1f, 1.0f, quadMaterial, 0);
  Frames(1);
  EXPECT_EQ(QueuedQuads(quadMaterial).size(), 2u) << "two points each: one quad";
  Areas[2].state = AREA_HIDDEN;
  OBJ_Kill(a);
  Frames(1);
  EXPECT_EQ(Streamers[0].active, 0);
  EXPECT_EQ(Streamers[1].active, 0);
  EXPECT_EQ(StreamerCurrent, nullptr);
  EXPECT_TRUE(QueuedQuads(quadMaterial).empty());
}

// The level clear destroys every object at once, and the areas stay shown
// until the next level start: the streamers must not reach their freed owners.
TEST_F(StreamerTest, StreamersDoNotOutliveOwnersTheLevelClearDestroys) {
  Object* o = Owner(Vector{0, 0, 0});
  STREAMER_Attach(o, 0.1f, 1.0f, quadMaterial, 0);
  Object* other = Owner(Vector{1, 0, 0});
  STREAMER_Attach(other, 0.1f, 1.0f, quadMaterial, 0);
  OBJ_DestroyAll();
  EXPECT_EQ(Streamers[0].active, 0);
  EXPECT_EQ(Streamers[1].active, 0);
  EXPECT_EQ(StreamerCurrent, nullptr);
  Frames(2);   // would read freed owners (caught under AddressSanitizer)
  EXPECT_TRUE(QueuedQuads(quadMaterial).empty());
}

/*---- trails ----*/

class TrailTest : public StreamerTest {};

TEST_F(TrailTest, EachPointQueuesTheSegmentBehindItAndExtendTheLast) {
  TRAIL_SetMaterial(quadMaterial, TRAIL_MODE_WHOLE);
  TRAIL_SetColour(1.0f, 0.5f, 0.0f);
  TRAIL_Reset();
  TRAIL_AddPoint(Vector{0, 0, 0}, 0.1f, false);
  TRAIL_AddPoint(Vector{1, 0, 0}, 0.2f, false);
  EXPECT_TRUE(QueuedQuads(quadMaterial).empty()) << "two points draw nothing yet";
  TRAIL_AddPoint(Vector{2, 0, 1}, -1.0f, false);   // the last width: 0.2
  std::vector<worldfx::Quad> quads = QueuedQuads(quadMaterial);
  ASSERT_EQ(quads.size(), 1u);
  const worldfx::Quad first = quads[0];
  // From the first point (its side made along the first direction, at its
  // own width) to the second (the mean of the sides around it, at its width).
  EXPECT_NEAR(Distance(Pos(first.c[0]), Pos(first.c[1])), 0.2f, 1e-5f);
  EXPECT_NEAR(Distance(Pos(first.c[2]), Pos(first.c[3])), 0.4f, 1e-5f);
  vecexpect::ExpectVecNear(Vector{(first.c[0].x + first.c[1].x) / 2, 0, (first.c[0].z + first.c[1].z) / 2},
                           Vector{0, 0, 0}, 1e-6f, "the first point");
  vecexpect::ExpectVecNear(Vector{(first.c[2].x + first.c[3].x) / 2, 0, (first.c[2].z + first.c[3].z) / 2},
                           Vector{1, 0, 0}, 1e-6f, "the second point");
  // The side at the first point is square to its segment and to the view.
  vecexpect::ExpectVecNear(Pos(first.c[0]), Vector{0, 0, 0.1f}, 1e-6f, "x cross y is z: the side points up");
  EXPECT_EQ(first.c[0].colour.r, 255);
  EXPECT_EQ(first.c[0].colour.g, 127);
  EXPECT_EQ(first.c[0].colour.a, 255);
  EXPECT_FLOAT_EQ(first.c[0].ny, -1.0f) << "facing the camera";

  TRAIL_Extend();
  quads = QueuedQuads(quadMaterial);
  ASSERT_EQ(quads.size(), 2u);
  vecexpect::ExpectVecNear(Pos(quads[1].c[0]), Pos(first.c[2]), 1e-6f, "joined");
  vecexpect::ExpectVecNear(Vector{(quads[1].c[2].x + quads[1].c[3].x) / 2, 0, (quads[1].c[2].z + quads[1].c[3].z) / 2},
                           Vector{2, 0, 1}, 1e-6f, "up to the third point");
  EXPECT_NEAR(Distance(Pos(quads[1].c[2]), Pos(quads[1].c[3])), 0.4f, 1e-5f);
}

TEST_F(TrailTest, ModeTwoRunsTheMiddleRowBackAndForthBetweenItsEnds) {
  TRAIL_SetMaterial(quadMaterial, TRAIL_MODE_ROWS);
  TRAIL_Reset();
  for (int i = 0; i < 5; i++) TRAIL_AddPoint(Vector{(float)i, 0, (float)(i % 2)}, 0.05f, false);
  TRAIL_Extend();
  const std::vector<worldfx::Quad> quads = QueuedQuads(quadMaterial);
  ASSERT_EQ(quads.size(), 4u);
  const float rows[4][2] = {{0.0f, 0.33f}, {0.66f, 0.33f}, {0.33f, 0.66f}, {0.66f, 1.0f}};
  for (int q = 0; q < 4; q++) {
    EXPECT_FLOAT_EQ(quads[q].c[0].v, rows[q][0]) << q;
    EXPECT_FLOAT_EQ(quads[q].c[1].v, rows[q][0]) << q;
    EXPECT_FLOAT_EQ(quads[q].c[2].v, rows[q][1]) << q;
    EXPECT_FLOAT_EQ(quads[q].c[3].v, rows[q][1]) << q;
    EXPECT_FLOAT_EQ(quads[q].c[0].u, 0.0f);
    EXPECT_FLOAT_EQ(quads[q].c[1].u, 1.0f);
  }
  // The other modes use the whole texture for every segment.
  NextFrame();
  TRAIL_SetMaterial(quadMaterial, TRAIL_MODE_PLAIN);
  TRAIL_Reset();
  for (int i = 0; i < 4; i++) TRAIL_AddPoint(Vector{(float)i, 0, 0}, 0.05f, false);
  TRAIL_Extend();
  for (const worldfx::Quad& q : QueuedQuads(quadMaterial)) {
    EXPECT_FLOAT_EQ(q.c[0].v, 0.0f);
    EXPECT_FLOAT_EQ(q.c[3].v, 1.0f);
  }
}

TEST_F(TrailTest, OnlyAWorldQuadMaterialIsKept) {
  TRAIL_SetMaterial(screenMaterial, TRAIL_MODE_ROWS);
  EXPECT_EQ(Trail.material, 0);
  EXPECT_EQ(Trail.mode, TRAIL_MODE_ROWS);
  TRAIL_Reset();
  for (int i = 0; i < 4; i++) TRAIL_AddPoint(Vector{(float)i, 0, 0}, 0.05f, false);
  TRAIL_Extend();
  EXPECT_EQ(MTL_GetQuadPRCT(screenMaterial)->head, nullptr);
  TRAIL_SetMaterial(quadMaterial, TRAIL_MODE_ROWS);
  EXPECT_EQ(Trail.material, quadMaterial);
}

}  // namespace
