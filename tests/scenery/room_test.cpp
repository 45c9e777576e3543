// The room and the board's scenery: the room chosen and started, the board
// measured and laid with tiles, detectors, edges and corners, room nodes
// placed under the sway, the lift shaft and its wall blocks, the tiles'
// pick detectors and the room lights.
#include "scenery/room.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "scenery/scenery_fixture.h"
#include "support/vec_expect.h"
#include "board/move.h"
#include "ui/widget.h"

namespace {

using scenerytest::asked;
using worldtest::LoadBoxMesh;
using worldtest::RegisterChunk;

// Fixture for every test here. It reads results straight from global state (the object list, the
// board grid, RoomState), so tests that build more than once must clear objects and cells between
// builds.
class RoomTest : public scenerytest::SceneryTest {
 protected:
  void SetUp() override {
    SceneryTest::SetUp();
    // The board build finds its pieces by these mesh names, and ByMesh later sorts by the same
    // names. The size 1 boxes match the half-unit offsets that CornerPoint uses.
    for (const char* name : {"BFM_BOARD01_ODD01", "BFM_BOARD01_EVEN01", "BFM_BOARD01_DETEC", "BFM_BOARD01_EDGE01",
                             "BFM_BOARD01_CORNER01"})
      LoadBoxMesh(name, 1.0f);
  }

  // Every object made by the board build, by mesh name.
  static std::map<std::string, std::vector<Object*>> ByMesh() {
    // Looking up a name that no object carries gives an empty list, so callers can expect a count
    // of 0 without testing for the key. Objects without a mesh are filed under the empty name.
    std::map<std::string, std::vector<Object*>> out;
    for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next)
      out[o->mesh ? MeshRows[o->mesh].name : ""].push_back(o);
    return out;
  }

  // Where a corner piece's mesh corner (local +0.5, +0.5) lands.
  static Vector CornerPoint(Object* o) {
    // VEC_Cross writes to its middle argument. The right axis is built from the piece's own
    // direction and up, so the corner follows the piece's turn: facing (0, 1, 0) at (0, 0), it
    // lands on (0.5, 0.5).
    const Transform& t = o->transform;
    Vector right;
    VEC_Cross(t.direction, right, t.up);
    return Vector{t.position.x + 0.5f * right.x + 0.5f * t.direction.x,
                  t.position.y + 0.5f * right.y + 0.5f * t.direction.y, 0.0f};
  }

  // Board columns among the four cells round a corner point.
  static int ColumnsRound(const Vector& p) {
    // A corner point lies on half units, so half a step each way reaches whole cells: (0.5, 0.5)
    // reads (0,0), (0,1), (1,0) and (1,1). Rounding absorbs float error from turned pieces. One
    // column means an outer corner, three an inner one. Cells off the map count 0, so the rim
    // needs no special case.
    int n = 0;
    for (float dx : {-0.5f, 0.5f})
      for (float dy : {-0.5f, 0.5f}) n += ROOM_BoardCell((int)std::lround(p.x + dx), (int)std::lround(p.y + dy));
    return n;
  }
};

/*---- measuring and building the board ----*/

struct CensusCase {
  // One board shape and what the build must make of it. The counts can be checked by hand: edges
  // are four per column less two for each pair of neighbours, so the L of three has 3 * 4 - 2 * 2
  // = 8.
  const char* what;
  int width, height;
  std::vector<std::pair<int, int>> columns;   // empty: the whole map
  // A point where two columns touch only diagonally gets no corner piece. That is why two diagonal
  // cells expect 6 outer corners and not 8.
  int tiles, edges, inner, outer;
  // The extents run between the centres of the outermost columns, not their rims: one column
  // measures 0 and ten in a row measure 9. The centre is that of the columns, not of the map,
  // which the off-centre cross shows with (3, 2) on a 5 x 4 map.
  float centreX, centreY, across, along;
};

TEST_F(RoomTest, TheBoardIsMeasuredAndLaidForEveryShape) {
  const std::vector<CensusCase> cases = {
      {"one column", 1, 1, {}, 1, 4, 0, 4, 0.0f, 0.0f, 0.0f, 0.0f},
      {"2 x 2", 2, 2, {}, 4, 8, 0, 4, 0.5f, 0.5f, 1.0f, 1.0f},
      {"10 x 10", 10, 10, {}, 100, 40, 0, 4, 4.5f, 4.5f, 9.0f, 9.0f},
      {"an L of three", 2, 2, {{0, 0}, {0, 1}, {1, 1}}, 3, 8, 1, 5, 0.5f, 0.5f, 1.0f, 1.0f},
      {"a 3 x 3 ring", 3, 3, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}, 8, 16, 4, 4,
       1.0f, 1.0f, 2.0f, 2.0f},
      {"two diagonal cells", 2, 2, {{0, 0}, {1, 1}}, 2, 8, 0, 6, 0.5f, 0.5f, 1.0f, 1.0f},
      {"an odd cross off the map's middle", 5, 4, {{3, 1}, {2, 2}, {3, 2}, {4, 2}, {3, 3}}, 5, 12, 4, 8, 3.0f, 2.0f, 2.0f, 2.0f},
  };
  for (const CensusCase& c : cases) {
    SCOPED_TRACE(c.what);
    // ByMesh walks the whole object list, and off-board marks stay in the grid, so pieces or marks
    // from the previous shape would spoil this one's counts.
    OBJ_DestroyAll();
    for (BoardCell& cell : BOARD_Grid) cell = BoardCell{};
    if (c.columns.empty()) SetFullBoard(c.width, c.height);
    else SetBoard(c.width, c.height, c.columns);

    ROOM_MeasureBoard();
    EXPECT_FLOAT_EQ(RoomState.centreX, c.centreX);
    EXPECT_FLOAT_EQ(RoomState.centreY, c.centreY);
    EXPECT_FLOAT_EQ(RoomState.across, c.across);
    EXPECT_FLOAT_EQ(RoomState.along, c.along);
    // Half the sum of both extents plus a margin of 2.5: the 10 x 10 board gives (9 + 9) * 0.5 +
    // 2.5 = 11.5.
    EXPECT_FLOAT_EQ(RoomState.walkRadius, (c.across + c.along) * 0.5f + 2.5f);

    ROOM_BuildBoard();
    auto pieces = ByMesh();
    EXPECT_EQ(RoomState.columns, c.tiles);
    // Each column takes one tile, odd or even, and one detector, so the two tile meshes are added
    // before comparing.
    EXPECT_EQ((int)(pieces["BFM_BOARD01_ODD01"].size() + pieces["BFM_BOARD01_EVEN01"].size()), c.tiles);
    EXPECT_EQ((int)pieces["BFM_BOARD01_DETEC"].size(), c.tiles);
    EXPECT_EQ((int)pieces["BFM_BOARD01_EDGE01"].size(), c.edges);
    int inner = 0, outer = 0;
    for (Object* corner : pieces["BFM_BOARD01_CORNER01"]) {
      // Corners are judged by where they land and not only by number, so a piece turned the wrong
      // way fails even when the total is right.
      const int round = ColumnsRound(CornerPoint(corner));
      inner += round == 3;
      outer += round == 1;
      EXPECT_TRUE(round == 1 || round == 3) << "a corner where " << round << " columns meet";
    }
    EXPECT_EQ(inner, c.inner);
    EXPECT_EQ(outer, c.outer);
    // Compared with the whole list as well, so a piece that is neither inner nor outer cannot slip
    // past the two counts.
    EXPECT_EQ((int)pieces["BFM_BOARD01_CORNER01"].size(), c.inner + c.outer);

    // Tiles alternate by x + y; edges face the column off the board.
    for (Object* t : pieces["BFM_BOARD01_ODD01"]) EXPECT_EQ(((int)t->transform.position.x + (int)t->transform.position.y) % 2, 1);
    for (Object* t : pieces["BFM_BOARD01_EVEN01"]) EXPECT_EQ(((int)t->transform.position.x + (int)t->transform.position.y) % 2, 0);
    for (Object* e : pieces["BFM_BOARD01_EDGE01"]) {
      // An edge stands on its own column and its direction points outward: one step along it must
      // be off the board, while its own cell must be on it. Only the sum is rounded, because a
      // turned direction may not be exact.
      const Transform& t = e->transform;
      EXPECT_EQ(ROOM_BoardCell((int)std::lround(t.position.x + t.direction.x), (int)std::lround(t.position.y + t.direction.y)), 0);
      EXPECT_EQ(ROOM_BoardCell((int)t.position.x, (int)t.position.y), 1);
    }
    for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next) {
      EXPECT_EQ(o->area, 1);
      EXPECT_EQ(o->renderType, OBJ_RENDER_MESH);
      EXPECT_FLOAT_EQ(o->transform.position.z, 0.0f);
    }
    // Columns off the shape are off the board on every layer, the others on none.
    for (int x = 0; x < c.width; x++)
      for (int y = 0; y < c.height; y++)
        for (int z : {0, 7, BOARD_LAYERS - 1})
          EXPECT_EQ(BOARD_Grid[BOARD_CellIndex(x, y, z)].offBoard, ROOM_BoardCell(x, y) ? 0 : 1) << x << "," << y << "," << z;
  }
}

// Here the empty list passed to SetBoard means no columns at all, unlike the empty list in
// CensusCase, which stands for a full map.
TEST_F(RoomTest, AnEmptyShapeMeasuresNegativeWithTheSmallestRadius) {
  SetBoard(4, 3, {});
  ROOM_MeasureBoard();
  // With no column found, the extents come out as minus the map's size. The usual radius would
  // then be (-4 - 3) * 0.5 + 2.5 = -1, so it has to be held at 2.5.
  EXPECT_FLOAT_EQ(RoomState.across, -4.0f);
  EXPECT_FLOAT_EQ(RoomState.along, -3.0f);
  // A negative radius would mirror the platform and the ring.
  EXPECT_FLOAT_EQ(RoomState.walkRadius, 2.5f);
  ROOM_BuildBoard();
  EXPECT_EQ(RoomState.columns, 0);
  EXPECT_TRUE(OBJ_DynamicList.Empty());
}

// The first four pairs go one step past a single side while the other coordinate stays valid, so
// each bound is tested alone. (2, 1) is the last cell inside a 3 x 2 map.
TEST_F(RoomTest, BoardCellsOutsideTheMapAreOff) {
  SetFullBoard(3, 2);
  EXPECT_EQ(ROOM_BoardCell(2, 1), 1);
  for (auto [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {100, 100}})
    EXPECT_EQ(ROOM_BoardCell(x, y), 0) << x << "," << y;
}

/*---- choosing and starting the room ----*/

TEST_F(RoomTest, TheRoomFollowsTheKindOfPlay) {
  struct Case {
    int gameKind, levelKind, room;
  };
  // The level kind decides only when the game kind is 0: 3 gives room 1 and 2 gives room 2. The
  // first three rows carry the level kind that would give the opposite room there, so using it by
  // mistake would fail.
  const Case cases[] = {{3, 2, 1}, {2, 3, 2}, {1, 3, 2}, {0, 3, 1}, {0, 2, 2}};
  for (const Case& c : cases) {
    GameKind = c.gameKind;
    LevelKind = c.levelKind;
    EXPECT_EQ(ROOM_ChooseRoom(), c.room) << c.gameKind << "/" << c.levelKind;
  }
}

TEST_F(RoomTest, SetUpStartsTheRoomPutsTheBoardTextureOnAndMakesTheBoardsLoops) {
  ASSERT_TRUE(RegisterChunk("level\n#NAME(ROOM01)\nend\ntemplate XDNODE\n  position 1 0 0\n"));
  // Static, so that the lambda below can reach it without a capture. It is zeroed by hand because
  // a static keeps its value when the test is repeated in one run.
  static int clears;
  clears = 0;
  // This hook empties the sounds, so ROOM_Setup must run it before making the loops. In the other
  // order the six emitters expected below would be gone.
  WORLD_Hooks.clearLevel = [] {
    clears++;
    SND_Reset();
    OBJ_DestroyAll();
  };
  char texture[] = "TEX_BOARD01";
  // The board material starts apart from its texture. Setup must find the slot by the name
  // TEX_BOARD01 and store that slot's index in the material.
  const int32_t board = MTL_Create("MTL_BOARD01", MTL_KIND_CHUNK, 50);
  TextureSlots[TEX_FIRST_DYNAMIC].texture = nullptr;
  std::snprintf(TextureSlots[TEX_FIRST_DYNAMIC].name, TEX_NAME_SIZE, "%s", texture);
  // Game kind 3 chooses room 1, whose chunk is the ROOM01 registered above.
  GameKind = 3;
  ROOM_Setup();
  EXPECT_EQ(RoomState.room, 1);
  EXPECT_EQ(clears, 1);
  ASSERT_NE(LvlCurrent, nullptr);
  EXPECT_EQ(MTL_Get(board)->texture, TEX_FIRST_DYNAMIC);
  // The order matters: emitters are compared by index, in the order they are made.
  const char* loops[] = {"SND_BLACKHOLE", "SND_CLONELOOP", "SND_SPRAYLOOP", "SND_MAGNETLOOP", "SND_B_SLIDING", "SND_THRUSTERS"};
  ASSERT_EQ(SND_EmitterCount(), 6);
  for (int i = 0; i < 6; i++) EXPECT_STREQ(SND_Emitter(i)->name, loops[i]);
  // The board asks for its loops by what they play.
  EXPECT_STREQ(SND_Emitter(RoomState.emitters[BOARD_EMITTER_THRUSTERS])->name, "SND_THRUSTERS");
  // RoomState.emitters turns a board loop number into an emitter index. Checking names through it
  // catches a table whose order differs from the board's numbering.
  EXPECT_STREQ(SND_Emitter(RoomState.emitters[BOARD_EMITTER_SLIDING])->name, "SND_B_SLIDING");
  EXPECT_FLOAT_EQ(SND_Emitter(RoomState.emitters[BOARD_EMITTER_BLACKHOLE])->fadeIn, 1.5f);
  EXPECT_FLOAT_EQ(SND_Emitter(RoomState.emitters[BOARD_EMITTER_SLIDING])->fadeOut, 0.05f);
  ROOM_RequestEmitter(BOARD_EMITTER_SPRAY, 0.7f);
  EXPECT_TRUE(SND_Emitter(RoomState.emitters[BOARD_EMITTER_SPRAY])->requested);
  ROOM_SetEmitterMax(BOARD_EMITTER_MAGNET, 0.4f);
  EXPECT_FLOAT_EQ(SND_Emitter(RoomState.emitters[BOARD_EMITTER_MAGNET])->maxLevel, 0.4f);
  // BOARD_EMITTERS is the count, so it lies one past the last valid number, and -1 lies one before
  // the first. Both calls must return without touching an emitter.
  ROOM_RequestEmitter(BOARD_EMITTERS, 1.0f);   // none such: nothing
  ROOM_RequestEmitter(-1, 1.0f);
}

TEST_F(RoomTest, AMissingRoomStillEndsTheLevelAndTheLoopsDoNotPileUp) {
  static int clears;
  clears = 0;
  // The sound reset in the hook is what keeps the loops at six. Four setups without it would leave
  // 4 * 6 = 24.
  WORLD_Hooks.clearLevel = [] {
    clears++;
    SND_Reset();
  };
  GameKind = 2;
  // Game kind 2 asks for ROOM02, which this test does not register. Setup must log that and still
  // carry on to clear the level and make the loops.
  for (int i = 0; i < 4; i++) ROOM_Setup();
  EXPECT_EQ(clears, 4);
  EXPECT_EQ(SND_EmitterCount(), 6);
  EXPECT_NE(Log().find("Missing room chunk ROOM02"), std::string::npos) << Log();
}

TEST_F(RoomTest, SetPiecesStandOnlyOutsideTheSelectionPages) {
  ASSERT_TRUE(scenerytest::RegisterMascot());
  SetFullBoard(2, 2);
  ROOM_MeasureBoard();
  struct Case {
    int gameKind, mode;
    bool pieces, mascot;
    float transition;
  };
  // The pieces depend on the mode alone, the mascot also on the game kind: kind 0 gets the
  // platform and door eyes without it. Kind 0 is also the one that starts with the transition at
  // 0.
  const Case cases[] = {{3, 2, true, true, 1.0f}, {2, 2, true, true, 1.0f}, {0, 2, true, false, 0.0f},
                        {3, 3, false, false, 1.0f}, {2, 6, false, false, 1.0f}};
  for (const Case& c : cases) {
    OBJ_DestroyAll();
    GameKind = c.gameKind;
    asked.mode = c.mode;
    // Every value starts away from its expected result, 0.5 for the transition being neither 0 nor
    // 1, so a reset that is skipped shows. The resets are expected on the selection pages too,
    // where nothing is spawned.
    PlayState.transitionLevel = 0.5f;
    DangerState.rumble = 1.0f;
    DangerState.swayAmount = 0.7f;
    DISCO_SetRingGroup(4);
    DISCO_SetRingPattern(9);
    ROOM_SpawnSetPieces();
    SCOPED_TRACE(std::to_string(c.gameKind) + " in mode " + std::to_string(c.mode));
    EXPECT_FLOAT_EQ(PlayState.transitionLevel, c.transition);
    EXPECT_EQ(DangerState.rumble, 0.0f);
    EXPECT_EQ(DangerState.swayAmount, 0.0f);
    EXPECT_EQ(DISCO_RingGroup(), -1);
    EXPECT_EQ(DISCO_RememberedPattern(), 0);
    EXPECT_EQ(CountByProcess(ROOM_PlatformProcess), c.pieces ? 1 : 0);
    EXPECT_EQ(CountByProcess(ROOM_DoorEyeProcess), c.pieces ? 18 : 0);
    EXPECT_EQ(CountByProcess(MASCOT_MoodProcess), c.mascot ? 1 : 0);
  }
  // A restart ends them all again, the mascot's parts with them; the room's
  // own nodes would stay.
  GameKind = 3;
  asked.mode = 2;
  // The board is built along with the set pieces so that tile objects exist too, and the zero
  // counts below prove something for each process.
  OBJ_DestroyAll();
  ROOM_SpawnSetPieces();
  ROOM_BuildBoard();
  ROOM_EndLevelObjects();
  for (ObjectProcess p : {ROOM_PlatformProcess, ROOM_DoorEyeProcess, ROOM_IdleProcess, ROOM_TileProcess,
                          MASCOT_MoodProcess, OBJ_IdleProcess})
    EXPECT_EQ(CountByProcess(p), 0);
}

/*---- placing room nodes ----*/

TEST_F(RoomTest, NodesArePlacedAsPlayPlacesThemButNotOnTheTitleOrSelectionPages) {
  for (int mode : {0, 2, 1, 3, 4, 5, 6, 7}) {
    asked.mode = mode;
    Object* node = OBJ_New(nullptr, nullptr);
    // Placing multiplies by 1.8 and lowers by 40: x becomes 10 * 1.8 = 18, z becomes 25 * 1.8 - 40
    // = 5, and a scale of 2 becomes 3.6.
    node->transform.position = Vector{10, 0, 25};
    node->transform.scale = Vector{1, 2, 1};
    node->transform.worldValid = true;
    ROOM_ScaleNode(node);
    const bool asAuthored = mode == 1 || (mode >= 3 && mode <= 6);
    EXPECT_FLOAT_EQ(node->transform.position.x, asAuthored ? 10.0f : 18.0f) << mode;
    EXPECT_FLOAT_EQ(node->transform.position.z, asAuthored ? 25.0f : 5.0f) << mode;
    EXPECT_FLOAT_EQ(node->transform.scale.y, asAuthored ? 2.0f : 3.6f) << mode;
    // A moved node must drop its cached matrix or it would still be drawn at the old place. A node
    // left as authored keeps the cache.
    EXPECT_EQ(node->transform.worldValid, asAuthored) << mode;
  }
}

TEST_F(RoomTest, OnlyTheCachedMatrixCarriesTheBoardCentreAndTheSway) {
  Object* node = OBJ_New(nullptr, nullptr);
  Transform& t = node->transform;
  t.position = Vector{1, 2, 3};
  t.scale = Vector{2, 2, 2};
  RoomState.centreX = 4.5f;
  RoomState.centreY = 2.0f;
  // The sway: a quarter turn about z, then a drift of (10, 20, 30).
  MAT_RotationZ(DangerState.swayRotation, MATH_PI / 2.0f);
  // Two matrices are kept: the rotation alone, and the same rotation with the drift added. The
  // copy must come before the translation so that the drift stays out of the first.
  DangerState.swayMatrix = DangerState.swayRotation;
  MAT_Translate(DangerState.swayMatrix, Vector{10, 20, 30});
  GameKind = 2;
  const Matrix& m = ROOM_ObjectMatrix(node);
  EXPECT_TRUE(t.worldValid);
  // The cached inverse belongs to the previous matrix, so rebuilding the world matrix has to mark
  // it stale.
  EXPECT_FALSE(t.inverseValid);
  // The position (5.5, 4, 3) turned a quarter: (-4, 5.5, 3), then drifted.
  EXPECT_NEAR(m.m[3][0], 6.0f, 1e-4f);
  EXPECT_NEAR(m.m[3][1], 25.5f, 1e-4f);
  EXPECT_NEAR(m.m[3][2], 33.0f, 1e-4f);
  // Forward (0, 1, 0) turned to (-1, 0, 0), scaled by 2.
  EXPECT_NEAR(m.m[1][0], -2.0f, 1e-4f);
  EXPECT_NEAR(m.m[1][1], 0.0f, 1e-4f);
  EXPECT_NEAR(m.m[2][2], 2.0f, 1e-4f);
  // The node's own transform must stay as authored. If the centre or sway were written back into
  // it, they would add up with every call.
  vecexpect::ExpectVecEq(t.position, (Vector{1, 2, 3}));
  vecexpect::ExpectVecEq(t.direction, (Vector{0, 1, 0}));
  vecexpect::ExpectVecEq(t.up, (Vector{0, 0, 1}));

  // The calm editor drops the room out of sight instead.
  GameKind = 0;
  // Calm counts only together with game kind 0. Neither the board centre nor the sway is applied
  // then: x and y stay 1 and 2, and only z is lowered, by 10000.
  HudState.calm = 1;
  const Matrix& calm = ROOM_ObjectMatrix(node);
  EXPECT_FLOAT_EQ(calm.m[3][0], 1.0f);
  EXPECT_FLOAT_EQ(calm.m[3][1], 2.0f);
  EXPECT_FLOAT_EQ(calm.m[3][2], 3.0f - 10000.0f);
  vecexpect::ExpectVecEq(t.position, (Vector{1, 2, 3}));
  // Test play is not calm.
  GameKind = 1;
  EXPECT_NEAR(ROOM_ObjectMatrix(node).m[3][2], 33.0f, 1e-4f);
}

TEST_F(RoomTest, TheCamerasReadTheBoardsPlaceAndTheRoomsSway) {
  // Only the columns count, not the 5 x 4 map: from (1, 1) to (3, 3) the centre is (2, 2) and both
  // extents are 2.
  SetBoard(5, 4, {{1, 1}, {3, 3}});
  ROOM_MeasureBoard();
  float cx, cy, across, along;
  ROOM_BoardPlace(&cx, &cy, &across, &along);
  EXPECT_FLOAT_EQ(cx, 2.0f);
  EXPECT_FLOAT_EQ(cy, 2.0f);
  EXPECT_FLOAT_EQ(across, 2.0f);
  EXPECT_FLOAT_EQ(along, 2.0f);
  DangerState.swayForward = Vector{0, 0.8f, 0.6f};
  DangerState.swayUp = Vector{0, -0.6f, 0.8f};
  DangerState.swayAmount = 0.85f;
  Vector side, forward;
  float level;
  // The names shift between the two sides: side receives swayForward and forward receives swayUp.
  // The two vectors differ, so swapping them would fail.
  ROOM_BoardSway(&side, &forward, &level);
  vecexpect::ExpectVecEq(side, (Vector{0, 0.8f, 0.6f}));
  vecexpect::ExpectVecEq(forward, (Vector{0, -0.6f, 0.8f}));
  EXPECT_FLOAT_EQ(level, 0.85f);
}

/*---- the room chunk's nodes ----*/

const char* kShaft = R"(
level
#NAME(SHAFT)
end
template ROOM2 lower
  position 0 0 4
  mesh BFM_SURROUND02
template ROOM2 upper
  position 0 0 28
  mesh BFM_SURROUND02
template ROOM2 plain
  position 0 0 10
template ROOMBLOCK crate
  position 5 0 0
  mesh BFM_CRATE
template ROOMBLOCK sign
  position -5 0 0
  mesh BFM_CRATE
  text #NOTBLOCK
)";

// The chunk has two storeys with a mesh at heights 4 and 28, and a plain ROOM2 node without one at
// 10 that must not enter the measure. Of the two wall blocks, only the one without the NOTBLOCK
// text may be dressed anew.
TEST_F(RoomTest, TheLiftIsMeasuredFromItsTwoStoreysAndItsWallBlocksFallAndWrap) {
  LoadBoxMesh("BFM_SURROUND02", 1.0f);
  const int32_t crate = LoadBoxMesh("BFM_CRATE", 1.0f);
  const int32_t metal = LoadBoxMesh("BFM_METAL01", 1.0f);
  const int32_t framed = LoadBoxMesh("BFM_SLIDEFRAME", 1.0f);
  ASSERT_TRUE(RegisterChunk(kShaft));
  asked.mode = 2;
  RoomState.liftMeasured = 0;
  LVL_Start("SHAFT");
  Frames(3);
  // In play the storeys stand at 4 x 1.8 - 40 and 28 x 1.8 - 40.
  EXPECT_EQ(RoomState.liftMeasured, 1);
  // Measured after placing, so the length is scaled as well: 10.4 - (-32.8) = 43.2, not the
  // authored 24.
  EXPECT_NEAR(RoomState.liftLength, 24.0f * 1.8f, 1e-3f);

  Object* lower = nullptr;
  Object* crateBlock = nullptr;
  Object* sign = nullptr;
  for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next) {
    const std::string name = o->tmpl->item.name;
    if (name == "ROOM2 lower") lower = o;
    if (name == "ROOMBLOCK crate") crateBlock = o;
    if (name == "ROOMBLOCK sign") sign = o;
  }
  ASSERT_TRUE(lower && crateBlock && sign);
  // The lift scroll moves the storey; the room matrix places it.
  RoomState.liftScroll = 10.0f;
  Frames(1);
  EXPECT_NEAR(lower->transform.position.z, 4.0f * 1.8f - 40.0f + 10.0f, 1e-4f);
  EXPECT_TRUE(lower->transform.worldValid);

  // The wall block fell 20 a second; the one marked NOTBLOCK keeps its look.
  EXPECT_NEAR(crateBlock->transform.position.z, -40.0f - 20.0f * 0.02f * 4, 1e-3f);
  EXPECT_EQ(sign->mesh, crate);
  EXPECT_FALSE(sign->flags & DFG_HIDE);
  // The test does not fix which look the block gets: any of the three meshes, or being hidden, is
  // accepted.
  EXPECT_TRUE(crateBlock->mesh == metal || crateBlock->mesh == framed || crateBlock->mesh == crate ||
              (crateBlock->flags & DFG_HIDE));
  // Below -300 it rises by two lift lengths and is dressed again.
  crateBlock->transform.position.z = -299.9f;
  Frames(1);
  EXPECT_NEAR(crateBlock->transform.position.z, -299.9f - 0.4f + 2.0f * RoomState.liftLength, 1e-3f);
}

TEST_F(RoomTest, EveryRoomSetUpMeasuresTheLiftAgain) {
  ASSERT_TRUE(RegisterChunk("level\n#NAME(ROOM02)\nend\n"));
  // The empty hook leaves the lift fields alone and the chunk has no storeys, so the zeros below
  // can only come from ROOM_Setup's own reset.
  WORLD_Hooks.clearLevel = [] {};
  RoomState.liftMeasured = 1;
  RoomState.liftLength = 24.0f;   // measured unscaled on a selection page
  GameKind = 2;
  ROOM_Setup();
  EXPECT_EQ(RoomState.liftMeasured, 0);
  EXPECT_EQ(RoomState.liftLength, 0.0f);
}

/*---- the tiles' detectors ----*/

TEST_F(RoomTest, DetectorsShowOnlyInTheEditorAtItsLayerAndBlinkWhenPicked) {
  SetFullBoard(1, 1);
  ROOM_MeasureBoard();
  ROOM_BuildBoard();
  // A one-column board lays a single detector, so the search has just one object to find.
  Object* detector = nullptr;
  for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next)
    if (o->process == ROOM_TileProcess) detector = o;
  ASSERT_NE(detector, nullptr);
  GameKind = 3;
  Frames(1);
  ASSERT_NE(detector->buffer, nullptr);
  // The detector's buffer holds a Block that points back to it. Selection works on Block pointers,
  // so this record is what the test later marks as highlighted or selected.
  Block* record = (Block*)detector->buffer;
  EXPECT_EQ(record->object, detector);
  EXPECT_EQ(record->type, 0);
  EXPECT_EQ(detector->flags, DFG_HIDE);

  GameKind = 0;
  RoomState.editorLayer = 3;
  Frames(1);
  EXPECT_EQ(detector->flags, 0u);
  EXPECT_FLOAT_EQ(detector->transform.position.z, 3.0f);
  // Picked last frame: hidden on odd tenths of the clock.
  BoardSelection.highlighted = record;
  // At 0.15 the clock is in tenth 1, which is odd, so the detector hides; at 0.25 it is in tenth 2
  // and shows.
  FrameTimer.gameClock = 0.15f;
  OBJ_UpdateAll(false);
  EXPECT_EQ(detector->flags, DFG_HIDE);
  FrameTimer.gameClock = 0.25f;
  OBJ_UpdateAll(false);
  EXPECT_EQ(detector->flags, 0u);
  // Layer 0 keeps it hidden, as in play.
  RoomState.editorLayer = 0;
  BoardSelection.highlighted = nullptr;
  Frames(1);
  EXPECT_EQ(detector->flags, DFG_HIDE);

  // Held in the editor with the mouse off the interface: a placement request there.
  RoomState.editorLayer = 2;
  BoardSelection.selected = record;
  WidgetState.mouseTakenLastFrame = 0;
  Frames(1);
  EXPECT_EQ(BoardMoves.placePending, 1);
  EXPECT_EQ(BoardMoves.placeZ, 2);
  // Cleared by hand, and the selection is set again, so the second half differs from the first
  // only in the mouse being taken by the interface.
  BoardMoves.placePending = 0;
  BoardSelection.selected = record;
  WidgetState.mouseTakenLastFrame = 1;
  Frames(1);
  EXPECT_EQ(BoardMoves.placePending, 0);
  // The widget state is global, so it is put back for the tests that follow.
  WidgetState.mouseTakenLastFrame = 0;
}

/*---- lights ----*/

TEST_F(RoomTest, TheRoomLightFollowsTheModeAndEveryFlashLightsIt) {
  // The view lies along the world axes, so the light's offset from the eye can be read directly
  // from its coordinates.
  ViewCamera.eye = Vector{0, -10, 5};
  ViewCamera.direction = Vector{0, 1, 0};
  ViewCamera.up = Vector{0, 0, 1};
  struct Case {
    const char* what;
    int mode, gameKind;
    bool calm;
    uint32_t type;
    float r, g, b;
  };
  // The flash sums stay set for every row. The directional rows expect their plain colours all the
  // same; only the point light's red rises, to 2.2.
  FxFlashSum[0] = 0.05f;
  FxFlashSum[1] = 0.0f;
  FxFlashSum[2] = 0.01f;
  // The mode comes first: outside play the light is directional whatever the game kind. In mode 2,
  // calm changes the light only for game kind 0, so calm test play is lit like play.
  const Case cases[] = {
      {"title", 1, 3, false, GFXLIGHT_DIRECTIONAL, 0.8f, 0.7f, 0.6f},
      {"selection", 4, 2, false, GFXLIGHT_DIRECTIONAL, 0.8f, 0.7f, 0.6f},
      {"calm editor", 2, 0, true, GFXLIGHT_DIRECTIONAL, 1.0f, 1.0f, 1.0f},
      {"calm test play", 2, 1, true, GFXLIGHT_POINT, 2.2f, 1.0f, 1.0f},
      {"play", 2, 3, false, GFXLIGHT_POINT, 2.2f, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    asked.mode = c.mode;
    GameKind = c.gameKind;
    HudState.calm = c.calm ? 1 : 0;
    ROOM_SetLights();
    EXPECT_EQ(DEV_Lights[0].type, c.type);
    EXPECT_NEAR(DEV_Lights[0].diffuse.r, c.r, 1e-5f);
    EXPECT_NEAR(DEV_Lights[0].diffuse.g, c.g, 1e-5f);
    EXPECT_NEAR(DEV_Lights[0].diffuse.b, c.b, 1e-5f);
    EXPECT_EQ(StateCache.renderStates[GFXRS_LIGHTING], 1u);
    // The fog's ambient light.
    EXPECT_EQ(StateCache.renderStates[GFXRS_AMBIENT], 0xFF4C4C4Cu);
  }
  // The point light wanders about the view: at clock 0 one step ahead of
  // the eye and one up.
  FrameTimer.gameClock = 0.0f;
  // The table's last row leaves play mode set, so this call places the point light: y is -10 + 1 =
  // -9, one unit along the view direction.
  ROOM_SetLights();
  EXPECT_NEAR(DEV_Lights[0].position.x, 0.0f, 1e-5f);
  EXPECT_NEAR(DEV_Lights[0].position.y, -9.0f, 1e-5f);
  EXPECT_NEAR(DEV_Lights[0].position.z, 5.0f, 1e-5f);
  EXPECT_GT(DEV_Lights[0].attenuation1, 0.0f);
}

}  // namespace
