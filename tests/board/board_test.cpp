// The board grid: cell indices, registration, the cell predicates, the
// neighbour search and column lifting, on grids registered by hand.
#include "board/board.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <vector>

#include "world/obj.h"

namespace {

// A grid of the given size with blocks made on demand; each block has its own
// bare object (no process) at its position.
class BoardTest : public ::testing::Test {
 protected:
  // A deque keeps earlier elements where they are when it grows at the back, so the pointers kept
  // in block->object and in the board grid stay valid. A vector could move them on the next Make.
  std::deque<Object> objects;
  std::deque<Block> blocks;

  // With 7 x 5 a cell's index is x + 7 * y + 35 * z. Unequal sides make a mix-up of width and
  // height show in the numbers.
  void SetUp() override { Size(7, 5); }
  // The grid is global and points into this fixture's deques, so it must be emptied before they
  // are destroyed.
  void TearDown() override { BOARD_ClearBlockPointers(); }

  // Clears the cells before changing the size, because an index worked out for the old size means
  // another cell in the new one.
  static void Size(int32_t width, int32_t height) {
    BOARD_ClearBlockPointers();
    BOARD_ResetFiller();
    BOARD_Size = {width, height, BOARD_LAYERS, width * height * BOARD_LAYERS};
  }

  // The block is left out of the grid, so a test can pass it to registration itself or leave a
  // piece out.
  Block* Make(int32_t type, float x, float y, float z) {
    objects.emplace_back();
    Object* obj = &objects.back();
    obj->transform.position = {x, y, z};
    blocks.push_back(Block{});
    Block* block = &blocks.back();
    block->object = obj;
    block->type = type;
    return block;
  }

  // Made and registered at its position.
  Block* Put(int32_t type, float x, float y, float z) {
    // Type and position must be set before registering, since they decide which cells are written.
    // Fields such as busyTimer or moveCode may be set afterwards: the grid holds a pointer to the
    // block, not a copy.
    Block* block = Make(type, x, y, z);
    BOARD_RegisterBlock(block, block->object);
    return block;
  }

  // The index holds for the current BOARD_Size and must not be kept across a call to Size.
  static int32_t Cell(int32_t x, int32_t y, int32_t z) { return BOARD_CellIndex(x, y, z); }
  // Coordinates off the board give index -1, which BOARD_BlockAt answers with nullptr, so a test
  // may ask for them.
  static Block* At(int32_t x, int32_t y, int32_t z) { return BOARD_BlockAt(Cell(x, y, z)); }

  // Counts cells, not blocks: a block between two cells counts twice, and cells holding the filler
  // count too.
  static int32_t Occupied() {
    int32_t n = 0;
    for (const BoardCell& cell : BOARD_Grid) n += cell.block != nullptr;
    return n;
  }
};

TEST_F(BoardTest, CellIndexOnASevenByFiveBoard) {
  struct Case {
    int32_t x, y, z, index;
  };
  // The sums are x + 7 * y + 35 * z: (6, 4, 0) is 6 + 28 = 34 and (0, 0, 15) is 525. The INT32
  // limits must be refused before that sum is formed, since it would overflow.
  const Case cases[] = {
      {0, 0, 0, 0},   {6, 4, 0, 34},  {0, 0, 1, 35},  {7, 0, 0, -1}, {0, -1, 0, -1}, {-1, 0, 0, -1},
      {0, 5, 0, -1},  {0, 0, -1, -1}, {0, 0, 15, 525},
      // No top-layer test, but nothing at 2000 or beyond: 57 x 35 = 1995.
      {0, 0, 57, 1995}, {4, 0, 57, 1999}, {5, 0, 57, -1},
      {0, 0, INT32_MAX, -1}, {INT32_MAX, 0, 0, -1}, {INT32_MIN, 0, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BOARD_CellIndex(c.x, c.y, c.z), c.index) << c.x << "," << c.y << "," << c.z;
  }
}

TEST_F(BoardTest, CellIndexRefusesAnUnsetOrHugeSize) {
  EXPECT_EQ(BOARD_CellIndexIn(0, 5, 0, 0, 0), -1);
  EXPECT_EQ(BOARD_CellIndexIn(5, 0, 0, 0, 0), -1);
  // The product of these sides does not fit in 32 bits, so the size has to be checked before
  // multiplying.
  EXPECT_EQ(BOARD_CellIndexIn(INT32_MAX, INT32_MAX, 1, 1, 1), -1);
  // 9 + 9 * 10 + 19 * 100 = 1999 is the last index accepted; layer 20 starts at 2000 and is
  // refused.
  EXPECT_EQ(BOARD_CellIndexIn(10, 10, 9, 9, 19), 1999);
  EXPECT_EQ(BOARD_CellIndexIn(10, 10, 0, 0, 20), -1);
}

TEST_F(BoardTest, CellOfPositionTruncates) {
  EXPECT_EQ(BOARD_CellOfPosition({3.9f, 0.2f, 1.5f}), Cell(3, 0, 1));
  // The fractions are dropped, giving (6, 4, 0), the last cell of the bottom layer. Rounding would
  // put it off the board.
  EXPECT_EQ(BOARD_CellOfPosition({6.99f, 4.99f, 0.0f}), 34);
  EXPECT_EQ(BOARD_CellOfPosition({7.0f, 0.0f, 0.0f}), -1);
  EXPECT_EQ(BOARD_CellOfPosition({0.0f, 0.0f, -1.0f}), -1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Converting NaN, an infinity or 1e20 to a 32-bit integer is undefined in C++, so these must be
  // turned away before the cast.
  EXPECT_EQ(BOARD_CellOfPosition({nan, 0.0f, 0.0f}), -1);
  EXPECT_EQ(BOARD_CellOfPosition({0.0f, 0.0f, inf}), -1);
  EXPECT_EQ(BOARD_CellOfPosition({1e20f, 0.0f, 0.0f}), -1);
}

TEST_F(BoardTest, RegistrationCoversEveryCellABlockTouches) {
  struct Case {
    const char* what;
    Vector at;
    std::vector<std::array<int32_t, 3>> cells;
  };
  const Case cases[] = {
      {"at rest", {2, 1, 0}, {{2, 1, 0}}},
      {"between x 3 and 4", {3.4f, 1, 0}, {{3, 1, 0}, {4, 1, 0}}},
      {"between rows", {2, 1.5f, 0}, {{2, 1, 0}, {2, 2, 0}}},
      {"falling through layers 2 and 3", {2, 1, 2.7f}, {{2, 1, 2}, {2, 1, 3}}},
      // Each step goes on from the last cell written: a diagonal pair.
      {"between x and rows", {3.4f, 1.5f, 0}, {{3, 1, 0}, {4, 1, 0}, {4, 2, 0}}},
      {"between all three", {1.5f, 1.5f, 1.5f}, {{1, 1, 1}, {2, 1, 1}, {2, 2, 1}, {2, 2, 2}}},
      // The next cell along x is off the board: skipped, not the next row.
      {"at the edge", {6.5f, 0, 0}, {{6, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the cells of the case before would still be counted by Occupied.
    BOARD_ClearBlockPointers();
    Block* block = Put(BT_RED, c.at.x, c.at.y, c.at.z);
    for (const auto& cell : c.cells) EXPECT_EQ(At(cell[0], cell[1], cell[2]), block);
    // The listed cells were found above, so an equal count shows that no further cell was written.
    EXPECT_EQ(Occupied(), (int32_t)c.cells.size());
  }
}

TEST_F(BoardTest, BigBlockFillsItsBoxWithTheFiller) {
  Block* block = Put(BT_BLOCK3, 1, 1, 0);
  // A Block3 covers 3 x 3 x 3 cells from its base corner: x and y 1..3, layers 0..2.
  EXPECT_EQ(Occupied(), 27);
  // The base cell alone points to the real block. The other 26 share one filler, which is how a
  // scan can meet a big block once.
  EXPECT_EQ(At(1, 1, 0), block);
  int32_t fillers = 0;
  for (int32_t z = 0; z < 3; z++)
    for (int32_t y = 1; y < 4; y++)
      for (int32_t x = 1; x < 4; x++) fillers += At(x, y, z) == &BOARD_Filler;
  EXPECT_EQ(fillers, 26);
  EXPECT_EQ(BOARD_Filler.type, BT_BLOCK1);
  // The filler has no object, so code that goes from a cell to its block's object must check for
  // null.
  EXPECT_EQ(BOARD_Filler.object, nullptr);
}

TEST_F(BoardTest, BigBlockAtTheEdgeSkipsCellsOffTheBoard) {
  Put(BT_BLOCK4, 5, 3, 0);   // x 5..8 and y 3..6 on a 7 x 5 board
  // Of the 4 x 4 x 4 box, x 5..6 and y 3..4 lie on the board, in 4 layers: 16 cells.
  EXPECT_EQ(Occupied(), 2 * 2 * 4);
  EXPECT_EQ(At(0, 4, 0), nullptr);
  EXPECT_EQ(BOARD_BlockAt(Cell(5, 3, 0) + 2), nullptr);   // would be x 0 of the next row
}

TEST_F(BoardTest, RegistrationIgnoresMissingPiecesAndClearingEmptiesTheGrid) {
  Block* block = Make(BT_RED, 1, 1, 0);
  BOARD_RegisterBlock(block, nullptr);
  BOARD_RegisterBlock(nullptr, block->object);
  EXPECT_EQ(Occupied(), 0);
  Put(BT_RED, 1, 1, 0);
  Put(BT_BLOCK2, 3, 3, 0);
  // Makes sure there is something to clear, or the check after clearing would prove nothing.
  EXPECT_GT(Occupied(), 0);
  BOARD_ClearBlockPointers();
  EXPECT_EQ(Occupied(), 0);
  EXPECT_EQ(BOARD_BlockAt(-1), nullptr);
  EXPECT_EQ(BOARD_BlockAt(BOARD_CELLS), nullptr);
}

TEST_F(BoardTest, CellPredicates) {
  struct Case {
    int32_t type;
    bool busy;
    bool loose, blackHole, absorbable, magnet, otherColour;
  };
  // A busy block fails the loose, absorbable, magnet and colour tests, but a busy black hole still
  // counts as a black hole. Metal is loose yet has no colour to change, and a Scenery01 can be
  // absorbed although it is not loose.
  const Case cases[] = {
      {BT_RED, false, true, false, true, false, true},
      {BT_RED, true, false, false, false, false, false},
      {BT_RED_SLIDER, false, true, false, true, false, true},
      {BT_METAL, false, true, false, true, false, false},
      {BT_SCENERY01, false, false, false, true, false, false},
      {BT_BLACKHOLE, false, false, true, false, false, false},
      {BT_BLACKHOLE, true, false, true, false, false, false},
      {BT_MINE, false, true, false, false, false, false},
      {BT_MAGNET, false, true, false, true, true, false},
      {BT_MAGNET, true, false, false, false, false, false},
      {BT_GEM, false, true, false, true, false, false},
      {BT_ABSORB, false, true, false, true, false, false},
      {BT_BLOCK1, false, false, false, false, false, false},
      {BT_BLOCK2, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type " << c.type << (c.busy ? " busy" : " idle"));
    BOARD_ClearBlockPointers();
    Block* block = Put(c.type, 2, 2, 0);
    if (c.busy) block->busyTimer = 0.05f;
    const int32_t cell = Cell(2, 2, 0);
    // BOARD_IsOtherColour compares with a target colour that BOARD_FindNeighbour stores. This call
    // is made for its last argument, 0, so that a target left by another test cannot change the
    // results.
    BOARD_FindNeighbour(nullptr, BOARD_IsLooseBlock, false, 0);   // no recolour target
    EXPECT_EQ(BOARD_IsLooseBlock(cell), c.loose);
    EXPECT_EQ(BOARD_IsBlackHole(cell), c.blackHole);
    EXPECT_EQ(BOARD_IsAbsorbable(cell), c.absorbable);
    EXPECT_EQ(BOARD_IsMagnet(cell), c.magnet);
    EXPECT_EQ(BOARD_IsOtherColour(cell), c.otherColour);
  }
  // Empty and off-grid cells hold nothing.
  BOARD_ClearBlockPointers();
  for (int32_t cell : {Cell(2, 2, 0), -1, BOARD_CELLS}) {
    EXPECT_FALSE(BOARD_IsLooseBlock(cell));
    EXPECT_FALSE(BOARD_IsBlackHole(cell));
    EXPECT_FALSE(BOARD_IsAbsorbable(cell));
    EXPECT_FALSE(BOARD_IsMagnet(cell));
    EXPECT_FALSE(BOARD_IsOtherColour(cell));
    EXPECT_FALSE(BOARD_IsBlockAboveMoving(cell));
  }
  // Lifting looks only above the cell: nothing there can always be lifted.
  EXPECT_TRUE(BOARD_CanLiftColumn(Cell(2, 2, 0)));
  EXPECT_FALSE(BOARD_CanLiftColumn(-1));
  EXPECT_FALSE(BOARD_CanLiftColumn(BOARD_CELLS));
}

TEST_F(BoardTest, BlockAboveMoving) {
  Put(BT_RED, 1, 1, 0);
  Block* above = Put(BT_GREEN, 1, 1, 1);
  EXPECT_FALSE(BOARD_IsBlockAboveMoving(Cell(1, 1, 0)));
  above->moveProgress = 0.5f;
  EXPECT_TRUE(BOARD_IsBlockAboveMoving(Cell(1, 1, 0)));
  // The question is about the cell above the one given. The moving block is in layer 1 itself, and
  // layer 2 over it is empty.
  EXPECT_FALSE(BOARD_IsBlockAboveMoving(Cell(1, 1, 1)));
}

class NeighbourTest : public BoardTest {
 protected:
  Block* centre = nullptr;
  // Replaces the 7 x 5 setup. In a 3 x 3 board the centre at (1, 1, 1) has all six neighbours on
  // the grid.
  void SetUp() override {
    Size(3, 3);
    centre = Put(BT_RED, 1, 1, 1);
  }
};

TEST_F(NeighbourTest, TriesTheSixDirectionsInOrder) {
  // The order is +x, -x, +y, -y, up, down. It decides which neighbour wins when several qualify.
  const int32_t order[6][3] = {{2, 1, 1}, {0, 1, 1}, {1, 2, 1}, {1, 0, 1}, {1, 1, 2}, {1, 1, 0}};
  Block* around[6];
  for (int i = 0; i < 6; i++) around[i] = Put(BT_GREEN, order[i][0], order[i][1], order[i][2]);
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(BOARD_FindNeighbour(centre, BOARD_IsLooseBlock, false, 0), around[i]) << i;
    // Emptying the winning cell lets the next search fall through to the following direction.
    BOARD_Grid[Cell(order[i][0], order[i][1], order[i][2])].block = nullptr;
  }
  EXPECT_EQ(BOARD_FindNeighbour(centre, BOARD_IsLooseBlock, false, 0), nullptr);
}

TEST_F(NeighbourTest, BelowOnlyWithoutSkipBelow) {
  Block* below = Put(BT_GREEN, 1, 1, 0);
  EXPECT_EQ(BOARD_FindNeighbour(centre, BOARD_IsLooseBlock, false, 0), below);
  // The third argument leaves out the cell below, and the green block there was the one candidate.
  EXPECT_EQ(BOARD_FindNeighbour(centre, BOARD_IsLooseBlock, true, 0), nullptr);
}

TEST_F(NeighbourTest, ThePredicateChoosesAndTheTargetColourIsSet) {
  Put(BT_RED, 2, 1, 1);                    // +x, same colour as the target
  Block* green = Put(BT_GREEN_SLIDER, 0, 1, 1);  // -x
  // The red block at +x is tried first but already has the target colour, so the search goes on to
  // -x. The slider qualifies by its colour, not its type.
  EXPECT_EQ(BOARD_FindNeighbour(centre, BOARD_IsOtherColour, false, BLOCK_COLOUR_RED), green);
  // With target 0 no colour is excluded, so the first coloured neighbour, the red one at +x, is
  // taken.
  EXPECT_EQ(BOARD_FindNeighbour(centre, BOARD_IsOtherColour, false, 0), At(2, 1, 1));
  EXPECT_EQ(BOARD_FindNeighbour(centre, BOARD_IsMagnet, false, 0), nullptr);
}

TEST_F(NeighbourTest, ABlockWithoutAnObjectHasNoNeighbours) {
  // At (2, 1, 1) there is a block to be found, so the nullptr results below come from the missing
  // object.
  Put(BT_GREEN, 2, 1, 1);
  Block lone{};
  lone.type = BT_RED;
  EXPECT_EQ(BOARD_FindNeighbour(&lone, BOARD_IsLooseBlock, false, 0), nullptr);
  EXPECT_EQ(BOARD_FindNeighbour(nullptr, BOARD_IsLooseBlock, false, 0), nullptr);
  EXPECT_EQ(BOARD_BlockAbove(&lone), nullptr);
}

TEST_F(NeighbourTest, NeighboursOffTheBoardAreSkipped) {
  // Sizing again removes the centre block that SetUp registered.
  Size(3, 3);
  // From (0, 0, 0) the directions -x, -y and down leave the board and must be passed over without
  // reading a cell.
  Block* corner = Put(BT_RED, 0, 0, 0);
  Block* right = Put(BT_GREEN, 1, 0, 0);
  EXPECT_EQ(BOARD_FindNeighbour(corner, BOARD_IsLooseBlock, false, 0), right);
  BOARD_Grid[Cell(1, 0, 0)].block = nullptr;
  EXPECT_EQ(BOARD_FindNeighbour(corner, BOARD_IsLooseBlock, false, 0), nullptr);
}

TEST_F(BoardTest, CanLiftColumn) {
  struct Piece {
    int32_t type;
    int32_t z;
    int32_t moveCode;
  };
  struct Case {
    const char* what;
    std::vector<Piece> stack;   // on column (2, 2), above the block at layer 0
    bool liftable;
  };
  // The two stacks differ by one block and mark the limit: reaching layer 11 can be lifted,
  // reaching layer 12 cannot.
  std::vector<Piece> tall;
  for (int32_t z = 1; z <= 12; z++) tall.push_back({BT_RED, z, 0});
  std::vector<Piece> justBelow;
  for (int32_t z = 1; z <= 11; z++) justBelow.push_back({BT_RED, z, 0});
  // The scan goes up from the given cell and stops at the first empty one. In the gap case layer 2
  // is empty, so the magnet in layer 3 does not count.
  const Case cases[] = {
      {"nothing on top", {}, true},
      {"an ordinary stack", {{BT_GREEN, 1, 0}, {BT_BLUE, 2, 0}}, true},
      {"a stack up to layer 11", justBelow, true},
      {"a stack reaching layer 12", tall, false},
      {"a moving block", {{BT_GREEN, 1, 0}, {BT_BLUE, 2, BLOCK_MOVE_PLUS_X}}, false},
      {"a magnet", {{BT_GREEN, 1, 0}, {BT_MAGNET, 2, 0}}, false},
      {"a Scenery01", {{BT_SCENERY01, 1, 0}}, false},
      {"a big block's filler", {{BT_BLOCK2, 1, 0}}, false},
      {"a gap ends the stack", {{BT_GREEN, 1, 0}, {BT_MAGNET, 3, 0}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BOARD_ClearBlockPointers();
    Put(BT_RED, 2, 2, 0);
    for (const Piece& piece : c.stack) Put(piece.type, 2, 2, (float)piece.z)->moveCode = piece.moveCode;
    EXPECT_EQ(BOARD_CanLiftColumn(Cell(2, 2, 0)), c.liftable);
  }
  // Layer 12 counts even with the cell above it empty: start from layer 11.
  BOARD_ClearBlockPointers();
  Put(BT_RED, 2, 2, 11);
  Put(BT_GREEN, 2, 2, 12);
  EXPECT_FALSE(BOARD_CanLiftColumn(Cell(2, 2, 11)));
}

TEST_F(BoardTest, BlockAbove) {
  struct Case {
    const char* what;
    int32_t type;
    float busy;
    int32_t teleported;
    bool found;
  };
  const Case cases[] = {
      {"an idle block", BT_GREEN, 0, 0, true},
      {"a busy block", BT_GREEN, 0.05f, 0, false},
      {"just teleported", BT_GREEN, 0, 1, false},
      {"a Scenery01", BT_SCENERY01, 0, 0, false},
      {"a black hole", BT_BLACKHOLE, 0, 0, false},
      {"a big block", BT_BLOCK1, 0, 0, false},
  };
  // The top block is registered each time; its type, timer or teleported mark alone decides
  // whether it is reported.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BOARD_ClearBlockPointers();
    Block* base = Put(BT_RED, 3, 2, 0);
    Block* top = Put(c.type, 3, 2, 1);
    top->busyTimer = c.busy;
    top->teleported = c.teleported;
    EXPECT_EQ(BOARD_BlockAbove(base), c.found ? top : nullptr);
  }
  BOARD_ClearBlockPointers();
  EXPECT_EQ(BOARD_BlockAbove(Put(BT_RED, 3, 2, 0)), nullptr);
}

}  // namespace
