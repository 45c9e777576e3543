// Moves on small boards written as text: pushes, edges, hops with their
// stacks, magnets, sliders, falls, absorbers, placement and the held block's
// push directions; then a randomised run of drags on random boards.
#include "board/move.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>

#include "board/block.h"
#include "board/services.h"
#include "shell/app.h"
#include "shell/mouse.h"
#include "support/board_bench.h"
#include "world/obj.h"

using boardbench::Bench;

namespace {

// The sum of one of these codes and BLOCK_MOVE_HOP marks the rise that begins a hop. The same code
// without the addition then drives the sideways half, so a hop along +x shows PX + BLOCK_MOVE_HOP
// first and PX afterwards.
constexpr int32_t MX = BLOCK_MOVE_MINUS_X, PX = BLOCK_MOVE_PLUS_X, MY = BLOCK_MOVE_MINUS_Y,
                  PY = BLOCK_MOVE_PLUS_Y;

// In the board texts a line starting with a slash separates layers, lowest first, and the first
// row of a layer is the one with the highest y. In the case "M\n.\n." the metal therefore stands
// at y = 2, and a push along MY takes it to the middle row, y = 1.
struct MoveCase {
  const char* name;
  const char* before;
  int32_t x, y, z, direction;
  const char* after;
  int32_t moves;   // counted player moves
};

// Counts the separators and adds one, so a text without any is one layer. "R G ." gives 1, and ".
// G .\n/\n. R .\n/\n. . ." gives 3.
int32_t LayerCount(const std::string& text) {
  int32_t n = 1;
  for (size_t at = text.find("\n/"); at != std::string::npos; at = text.find("\n/", at + 1)) n++;
  return n;
}

TEST(MoveTest, OneDragOnASmallBoard) {
  const MoveCase cases[] = {
      {"push into an empty cell", ". R . G", 1, 0, 0, MX, "R . . G", 1},
      {"refused at the board's edge", "R . . G", 0, 0, 0, MX, "R . . G", 0},
      {"refused along y at the far row", "R G\nG R", 0, 1, 0, PY, "R G\nG R", 0},
      {"refused by a column off the board", "R # G", 0, 0, 0, PX, "R # G", 0},
      {"a push into a block hops onto it", "R G .", 0, 0, 0, PX, ". G .\n/\n. R .\n/\n. . .", 1},
      {"the hop lifts and carries the stack", "R G . .\n/\nB . . .", 0, 0, 0, PX,
       ". G . .\n/\n. R . .\n/\n. B . .", 1},
      {"no hop when the cell above the neighbour is taken", "R G .\n/\n. B .", 0, 0, 0, PX,
       "R G .\n/\n. B .", 0},
      {"no hop lifting scenery, which does not fall", "R G .\n/\nS . .", 0, 0, 0, PX,
       "R G .\n/\nS . .", 0},
      {"a magnet on top pins the block", "R G .\n/\n@ . .", 0, 0, 0, PX, "R G .\n/\n@ . .", 0},
      {"a magnet beside pins the block", "@ R . G", 1, 0, 0, PX, "@ R . G", 0},
      {"a plain push takes the stack along", "R . G\n/\nB . .", 0, 0, 0, PX, ". R G\n/\n. B .", 1},
      {"a slider slides to the wall", "R~ . . .", 0, 0, 0, PX, ". . . R~", 1},
      {"a slider climbs a block in its way and drops beyond it", "R~ . G . .", 0, 0, 0, PX,
       ". . G . R~\n/\n. . . . .", 1},
      {"a slider stops on a slider at the wall", "R~ . . G~", 0, 0, 0, PX,
       ". . . G~\n/\n. . . R~", 1},
      {"a slider pushed over a gap falls and slides on", "G . . .\n/\nM~ . . .", 0, 0, 1, PX,
       "G . . M~\n/\n. . . .", 1},
      {"a block pushed off its support falls", "G . .\n/\nR . .", 0, 0, 1, PX, "G R .\n/\n. . .", 1},
      {"a metal block pushed along y", "M\n.\n.", 0, 2, 0, MY, ".\nM\n.", 1},
      {"scenery cannot be dragged", ". S .", 1, 0, 0, PX, ". S .", 0},
  };
  // Each case gets its own Bench and board, because the expected move counts start from zero every
  // time.
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    bench.Board(c.before);
    // The board must be at rest before the drag, since a block still moving or falling could
    // refuse it and the case would then test something else.
    ASSERT_TRUE(bench.Settle()) << bench.Picture();
    bench.Drag(c.x, c.y, c.z, c.direction);
    ASSERT_TRUE(bench.Settle()) << bench.Picture();
    // The taller of the two texts decides how many layers are compared. A hop from a one-layer
    // board must show the block in layer 1, and a block falling from layer 1 must leave that layer
    // empty.
    int32_t layers = std::max(LayerCount(c.before), LayerCount(c.after));
    EXPECT_EQ(bench.Layers(layers), Bench::Normal(c.after));
    EXPECT_EQ(PlayState.movesMade, c.moves);
  }
}

// Follows one hop frame by frame to pin down its two halves: the whole stack rises by one layer,
// comes to rest for a moment, and is then pushed sideways by a separate move that must not count
// as a second player move.
TEST(MoveTest, AHopRisesThenMovesSidewaysInTheNextMove) {
  Bench bench;
  bench.Board("R G .\n/\nB . .");
  Block* red = bench.At(0, 0, 0);
  Block* blue = bench.At(0, 0, 1);
  bench.Drag(red, PX);
  bench.Frame();
  EXPECT_EQ(red->moveCode, PX + BLOCK_MOVE_HOP);
  EXPECT_EQ(blue->moveCode, PX + BLOCK_MOVE_HOP) << "the stack rises with it";
  EXPECT_EQ(red->target.z, 1.0f);
  EXPECT_EQ(blue->target.z, 2.0f);
  EXPECT_EQ(bench.CountCalls("sound", "SND_B_HOPUP"), 1);
  // Rising takes 0.2 s; the sideways half starts in the pass after arrival.
  while (red->moveProgress != 0) bench.Frame();
  // Between the halves both moveProgress and moveCode are zero, so a zero code alone does not
  // prove that a hop is finished. Code that waits for the end of a hop has to look further than
  // this moment.
  EXPECT_EQ(red->moveCode, 0);
  bench.Frame();
  EXPECT_EQ(red->moveCode, PX);
  EXPECT_EQ(blue->moveCode, PX);
  EXPECT_EQ(PlayState.movesMade, 1) << "the sideways half is not counted again";
}

TEST(MoveTest, NothingFallsIntoTheCellALiftedStackRisesInto) {
  // The green on the red rises into the empty cell under the yellow, which
  // would otherwise fall into it in the same pass.
  Bench bench;
  // Column 0 holds red at layer 0, green at 1, a gap at 2 and yellow at 3. The metal in column 1
  // turns the push into a hop, which needs the gap for the green.
  bench.Open(2, 1);
  Block* red = bench.Put(BT_RED, 0, 0, 0);
  Block* green = bench.Put(BT_GREEN, 0, 0, 1);
  Block* yellow = bench.Put(BT_YELLOW, 0, 0, 3);
  bench.Put(BT_METAL, 1, 0, 0);
  bench.Drag(red, PX);
  bench.Frame();
  EXPECT_EQ(green->moveCode, PX + BLOCK_MOVE_HOP);
  EXPECT_EQ(yellow->moveCode, 0) << "neither lifted from beyond the gap nor falling into it";
  ASSERT_TRUE(bench.Settle());
  // After the rise the green is at layer 2, directly under the yellow, so the sideways half
  // carries the yellow along as part of the stack. It ends in column 1 although it never rose.
  EXPECT_EQ(bench.At(1, 0, 1), red);
  EXPECT_EQ(bench.At(1, 0, 2), green);
  EXPECT_EQ(bench.At(1, 0, 3), yellow);
}

// A hop lifts every block of the stack by one, so the top block decides. With its top at layer 11
// the stack may still rise into layer 12; with its top at 12 the drag is refused.
TEST(MoveTest, NoHopWhenTheStackReachesLayerTwelve) {
  for (int32_t top : {11, 12}) {
    SCOPED_TRACE(top);
    Bench bench;
    bench.Open(2, 1);
    bench.Put(BT_RED, 0, 0, 0);
    bench.Put(BT_GREEN, 1, 0, 0);
    // Blue and yellow alternate so that no three blocks of one colour touch, which would match and
    // shorten the stack before the drag.
    for (int32_t z = 1; z <= top; z++) bench.Put(z % 2 ? BT_BLUE : BT_YELLOW, 0, 0, (float)z);
    bench.Frames(10);
    bench.Drag(0, 0, 0, PX);
    bench.Frame();
    Block* red = nullptr;
    for (Block* b : bench.Blocks())
      if (b->type == BT_RED) red = b;
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->moveCode != 0, top < 12);
  }
}

// A plain push lifts nothing, so the height limit that stops a hop does not apply, and the carried
// stack must not be cut off at BOARD_LAYERS.
TEST(MoveTest, APushCarriesAStackAboveTheBoardsTopLayer) {
  Bench bench;
  bench.Open(2, 1);
  const int32_t height = BOARD_LAYERS + 2;   // reaches two of the drop layers
  for (int32_t z = 0; z < height; z++) bench.Put(z % 2 ? BT_GREEN : BT_RED, 0, 0, (float)z);
  bench.Frames(10);
  bench.Drag(0, 0, 0, PX);
  ASSERT_TRUE(bench.Settle()) << bench.Picture();
  // Both columns are checked at each layer: an empty source shows that no block was left behind,
  // and a full target shows that none was lost on the way.
  for (int32_t z = 0; z < height; z++) {
    EXPECT_EQ(bench.At(0, 0, z), nullptr) << z;
    ASSERT_NE(bench.At(1, 0, z), nullptr) << z;
  }
}

// The hop's landing layer is z + 1, and the highest one allowed is BOARD_LAYERS + 3. From top - 1
// the block would land exactly on that layer and may go; from top it would land one above and is
// refused.
TEST(MoveTest, AHopNeverLandsBeyondGravitysReach) {
  Bench bench;
  bench.Open(2, 1);
  const int32_t top = BOARD_LAYERS + 3;
  for (int32_t z : {top - 1, top}) {
    SCOPED_TRACE(z);
    // Empties the grid between the two heights, so the pair left by the first pass cannot act as a
    // neighbour or as part of a stack in the second.
    BOARD_ClearBlockPointers();
    Block* red = bench.Put(BT_RED, 0, 0, (float)z);
    bench.Put(BT_GREEN, 1, 0, (float)z);
    int32_t direction = PX;
    // The rule is called directly instead of through a drag and a frame, because both blocks hang
    // in mid-air and gravity would otherwise get a chance to move them.
    EXPECT_EQ(BLOCK_TryMove(red, BOARD_CellIndex(0, 0, z), direction, true, true), z < top);
  }
}

TEST(MoveTest, AMoveNeverReachesPastTheGrid) {
  // On a 7 x 5 board the grid's last cell, 1999, lies in layer 57 at x = 4:
  // a push along +x would land on index 2000, one along +y on 2006.
  Bench bench;
  // A layer here has 7 * 5 = 35 cells, so layer 57 starts at 57 * 35 = 1995 and x = 4 gives 1999.
  // The cell to the right, x = 5, is inside the board's width, so a check of x and y alone would
  // let the push through.
  bench.Open(7, 5);
  Block* high = bench.Put(BT_RED, 4, 0, 57);
  ASSERT_EQ(BOARD_CellOfPosition(high->object->transform.position), BOARD_CELLS - 1);
  for (int32_t direction : {MX, PX, MY, PY}) {
    int32_t code = direction;
    // Only MX has a legal target, index 1998. MY leaves the board at y = 0, and the two plus
    // directions run past the last cell.
    EXPECT_EQ(BLOCK_TryMove(high, BOARD_CELLS - 1, code, true, false), direction == MX)
        << direction;
    // A successful try leaves the block in motion, and a moving block refuses further moves.
    // Putting it back to rest makes each direction an independent test.
    high->moveProgress = 0;
    high->moveCode = 0;
  }
}

// The red's drag is dropped, not kept for later: once the blue has left and fallen into column 1,
// the red still stands in column 0.
TEST(MoveTest, ABlockUnderAMovingBlockWaits) {
  Bench bench;
  bench.Board("R . G\n/\nB . .");
  Block* red = bench.At(0, 0, 0);
  bench.Drag(0, 0, 1, PX);   // the blue on top leaves first
  bench.Frame();
  bench.Drag(red, PX);
  bench.Frame();
  EXPECT_EQ(red->moveCode, 0) << "the block above is still moving";
  ASSERT_TRUE(bench.Settle());
  EXPECT_EQ(bench.Layers(2), Bench::Normal("R B G\n/\n. . ."));
}

TEST(MoveTest, ABlockAlreadyInMotionKeepsItsMove) {
  // The slider on top is carried along y by the push below it, and its own
  // slide along x comes later in the same pass: it keeps going with the stack.
  Bench bench;
  bench.Board(". . .\n. . .\nR . .\n/\n. . .\n. . .\nR~ . .");
  Block* red = bench.At(0, 0, 0);
  Block* slider = bench.At(0, 0, 1);
  // Both moves are queued by hand so that they meet in one pass, with the red's first. That order
  // lets the push claim the slider before the slider's own move is looked at.
  BoardSelection.playerMoved = red;
  BOARD_QueueMove(false, red, {0, 1, 0});
  BOARD_QueueMove(true, slider, {1, 0, 0});
  bench.Frame();
  EXPECT_EQ(slider->moveCode, PY);
  // The target shows that the two moves were not blended: x is unchanged and only y advances, as
  // for the red below.
  EXPECT_EQ(slider->target.x, 0.0f);
  EXPECT_EQ(slider->target.y, 1.0f);
  ASSERT_TRUE(bench.Settle());
  EXPECT_EQ(bench.At(0, 1, 0), red);
  EXPECT_EQ(bench.At(0, 1, 1), slider);
}

// A ceiling of 0 blocks a push whether it lies on the target column or on the block's own column,
// and the final push with neither lowered shows that the ceilings were the cause. Each ceiling is
// set just before the frame it should affect, since it lasts for one pass, and the refused drag
// has to be made again.
TEST(MoveTest, ALoweredCeilingStopsMovesIntoAndOutOfTheColumn) {
  Bench bench;
  bench.Board("R . G");
  Block* red = bench.At(0, 0, 0);
  bench.Drag(red, PX);
  BOARD_Map.ceilings[1] = 0.0f;   // a crane carries a block down column 1
  bench.Frame();
  EXPECT_EQ(red->moveCode, 0);
  EXPECT_EQ(BOARD_Map.ceilings[1], BOARD_OPEN_CEILING) << "ceilings open again each pass";
  bench.Drag(red, PX);
  BOARD_Map.ceilings[0] = 0.0f;
  bench.Frame();
  EXPECT_EQ(red->moveCode, 0);
  bench.Drag(red, PX);
  bench.Frame();
  EXPECT_EQ(red->moveCode, PX);
}

TEST(MoveTest, TheMoveAfterTheLimitFailsAPuzzle) {
  Bench bench;
  bench.Board("R . . G");
  PlayState.moveLimit = 3;
  for (int32_t i = 0; i < 4; i++) {
    // Checked before each drag, so at i = 3 three moves have been made and the level is still
    // running: using up the limit exactly is allowed, and only the fourth move ends it.
    EXPECT_EQ(LevelEndState, 0) << i;
    ASSERT_TRUE(bench.Drag(i % 2 ? 1 : 0, 0, 0, i % 2 ? MX : PX));
    ASSERT_TRUE(bench.Settle());
  }
  EXPECT_EQ(PlayState.movesMade, 4);
  EXPECT_EQ(LevelEndState, 3);
  EXPECT_EQ(bench.CountCalls("hold"), 1);
  EXPECT_EQ(bench.CountCalls("sound", "SND_B_SLIDE"), 4);
  // Only a puzzle has a move limit; its test play from the editor has none.
  Bench arcade;
  // The second argument selects a different mode of play. Two moves against a limit of 1 would end
  // a puzzle, but here the end state stays 0. The limit is set after Board, as in the puzzle part
  // above.
  arcade.Board("R . . G", 1);
  PlayState.moveLimit = 1;
  arcade.Drag(0, 0, 0, PX);
  ASSERT_TRUE(arcade.Settle());
  arcade.Drag(1, 0, 0, MX);
  ASSERT_TRUE(arcade.Settle());
  EXPECT_EQ(LevelEndState, 0);
}

// The first push goes to the free cell at x = 1, the second climbs the green at x = 2, and the
// third leaves it again, so the countdown is tested with a plain push, a hop and a push off a
// support. The type drops by one stage and the tick's pitch rises with each.
TEST(MoveTest, ABombTicksDownOncePerCountedMove) {
  Bench bench;
  bench.Board("*3 . G . .");
  Block* bomb = bench.At(0, 0, 0);
  const int32_t expected[] = {BT_BOMB2, BT_BOMB1, BT_BOMB0};
  const float pitches[] = {40000, 60000, 80000};
  // The second push hops onto the green: a hop is still one tick.
  for (int32_t i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    // Clearing the record before each push lets the tick count be exactly 1 per push instead of a
    // running total.
    bench.ClearCalls();
    ASSERT_TRUE(bench.Drag(bomb, PX));
    while (bomb->moveCode == 0) bench.Frame();
    while (bomb->moveCode != 0 || bomb->moveProgress != 0) bench.Frame();
    EXPECT_EQ(bomb->type, expected[i]);
    ASSERT_EQ(bench.CountCalls("sound", "SND_BOMBTICK"), 1);
    for (const auto& c : bench.calls)
      if (c.name == "SND_BOMBTICK") {
        EXPECT_EQ(c.value, pitches[i]);
      }
    while (bomb->busyTimer != 0) bench.Frame();
  }
  EXPECT_FALSE(bench.Drag(bomb, PX)) << "a Bomb0 is never dragged";
}

TEST(MoveTest, TheVectorOfADragChoosesTheNearerAxis) {
  struct Case {
    Vector v;
    int32_t code;
  };
  const Case cases[] = {
      {{1, 0, 0}, PX},        {{-1, 0, 0}, MX},     {{0, 1, 0}, PY},    {{0, -1, 0}, MY},
      {{0.7f, 0.7f, 0}, PX},  {{0.4f, -0.9f, 0}, MY}, {{-0.51f, 0.86f, 0}, MX},
      {{0.3f, 0.3f, 0}, 0},   {{0, 0, 1}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BOARD_DirectionOf(c.v), c.code) << c.v.x << "," << c.v.y << "," << c.v.z;
}

TEST(MoveTest, AWholeStackFallsTogetherAndTheFirstFrameAlreadyMoves) {
  Bench bench;
  bench.Open(1, 1);
  Block* a = bench.Put(BT_RED, 0, 0, 3);
  Block* b = bench.Put(BT_GREEN, 0, 0, 4);
  Block* c = bench.Put(BT_BLUE, 0, 0, 5);
  // Progress counts down from 1 to 0 and a fall of one layer takes 0.2 s. With this t the start
  // takes off 0.02 and the process 0.02 / 0.2 = 0.1, which leaves 0.88 after the first frame.
  const float t = 0.02f;
  bench.Frame(t);
  for (Block* block : {a, b, c}) {
    EXPECT_EQ(block->moveCode, BLOCK_MOVE_FALL);
    EXPECT_EQ(block->falling, 1);
  }
  // The rules' start of the fall moved it by one frame; the process one more.
  EXPECT_FLOAT_EQ(a->moveProgress, 1.0f - t - t / 0.2f);
  ASSERT_TRUE(bench.Settle());
  EXPECT_EQ(bench.At(0, 0, 0), a);
  EXPECT_EQ(bench.At(0, 0, 1), b);
  EXPECT_EQ(bench.At(0, 0, 2), c);
  for (Block* block : {a, b, c}) EXPECT_EQ(block->falling, 0);
  EXPECT_EQ(bench.CountCalls("sound", "SND_B_LAND"), 1) << "one landing sound for the stack";
}

// The two conditions are tested apart: mode 0 opens the board in the editor, mode 1 opens it for
// play but holds the transition at half. In both, a block hanging at layer 2 must not have moved
// after 30 frames.
TEST(MoveTest, GravityWaitsInTheEditorAndWhileTheLevelFadesIn) {
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    Bench bench;
    bench.Open(1, 1, mode == 0 ? 0 : 2);
    if (mode == 1) PlayState.transitionLevel = 0.5f;
    Block* red = bench.Put(BT_RED, 0, 0, 2);
    bench.Frames(30);
    EXPECT_EQ(red->moveCode, 0);
    EXPECT_EQ(red->object->transform.position.z, 2.0f);
  }
}

TEST(MoveTest, AMagnetHoldsItsNeighbourAndTheStackOnIt) {
  Bench bench;
  // Nothing lies on the floor. The magnet stays up by itself, the red is held beside it above an
  // empty cell, and the green rests on the red, so the picture must come out unchanged.
  bench.Board(". .\n/\n@ R\n/\n. G");
  ASSERT_TRUE(bench.Settle());
  EXPECT_EQ(bench.Layers(3), Bench::Normal(". .\n/\n@ R\n/\n. G"));
}

// An absorber does not count as an obstacle, so the push enters its cell instead of hopping onto
// it. The green is carried along above the red and drops in once the red is gone, which makes two
// swallows from one drag, and the absorber itself remains.
TEST(MoveTest, AnAbsorberTakesWhatEntersItAndThenRests) {
  Bench bench;
  bench.Board("R A . .\n/\nG . . .");
  ASSERT_TRUE(bench.Settle());
  bench.Drag(0, 0, 0, PX);   // the red goes in, and the green it carries
  ASSERT_TRUE(bench.Settle());
  EXPECT_EQ(bench.Count(BT_RED), 0);
  EXPECT_EQ(bench.Count(BT_ABSORB), 1);
  EXPECT_EQ(bench.CountCalls("sound", "SND_BLACKHOLESUCK"), 2);
  EXPECT_EQ(bench.CountCalls("effect", "PFX_ABSORB"), 2);
  EXPECT_EQ(bench.Count(BT_GREEN), 0) << "the green fell in after the red";
}

TEST(MoveTest, AnAbsorberWaitsHalfASecondBetweenSwallows) {
  Bench bench;
  bench.Open(2, 1);
  Block* absorber = bench.Put(BT_ABSORB, 1, 0, 0);
  bench.Frame();
  Block* first = bench.Put(BT_RED, 1, 0, 0);
  bench.Frame();
  EXPECT_EQ(first->removalState, BLOCK_GONE_MATCHED);
  EXPECT_FLOAT_EQ(absorber->absorbCooldown, 0.5f);
  // A second block in the cell at once stays until the cooldown has run.
  Block* second = bench.Put(BT_GREEN, 1, 0, 0);
  int32_t frames = 0;
  // The limit of 200 frames ends the loop even if the block is never swallowed, and the range
  // check below then fails.
  while (second->removalState == 0 && frames < 200) {
    // The block shares its cell with the absorber, so it is registered again before each frame to
    // keep it present there for the rules.
    BOARD_RegisterBlock(second, second->object);
    bench.Frame(0.01f);
    frames++;
  }
  // At 0.01 s a frame, the cooldown of 0.5 s takes 50 frames. The two extra frames allow for
  // rounding and for the pass in which the swallow itself happens.
  EXPECT_GE(frames, 50);
  EXPECT_LE(frames, 52);
}

TEST(MoveTest, PlacementInTheEditorHonoursSizeLayerAndFamilyLimit) {
  struct Case {
    const char* name;
    int32_t palette, z;
    uint8_t fits;
    int32_t live;    // blocks of the palette's family already alive
    bool placed;
  };
  const Case cases[] = {
      {"a red on the floor", BT_RED, 0, 0, 0, true},
      {"nothing at layer 12", BT_RED, 12, 0, 0, false},
      {"a red at layer 11", BT_RED, 11, 0, 0, true},
      {"a big block needs the preview to fit", BT_BLOCK2, 0, 0, 0, false},
      {"a big block that fits", BT_BLOCK2, 0, 1, 0, true},
      {"a fifth magnet", BT_MAGNET, 0, 0, 4, true},
      {"no sixth magnet", BT_MAGNET, 0, 0, 5, false},
      {"bombs count as one family", BT_BOMB1, 0, 0, 15, false},
      {"nothing for type 0", BT_NOTHING, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    bench.Open(4, 4, 0);
    BOARD_PaletteType = c.palette;
    PlayState.placementFits = c.fits;
    // Sets the count directly instead of placing that many blocks. The count belongs to the
    // family's entry and not to the single type, which is why a Bomb1 is refused when 15 bombs of
    // whatever stage are alive. The validity check keeps BT_NOTHING from being used as an index.
    if (BLOCK_IsValidType(c.palette)) BLOCK_Types[BLOCK_Types[c.palette].family].liveCount = c.live;
    BoardSelection.selected = bench.Put(BT_METAL, 3, 3, 0);
    // The request only records the wish and drops the selection. The decision and the spawn come
    // with BOARD_UpdateSelection, which clears the pending flag whether or not a block was placed.
    BOARD_RequestPlace(1, 2, c.z);
    EXPECT_EQ(BoardSelection.selected, nullptr) << "a new press is needed for the next placement";
    BOARD_UpdateSelection();
    EXPECT_EQ(BoardMoves.placePending, 0);
    // This must stop the test on a mismatch, because the lines below read the first recorded call.
    ASSERT_EQ(bench.CountCalls("spawn"), c.placed ? 1 : 0);
    if (c.placed) {
      EXPECT_EQ(bench.calls[0].value, (float)c.palette);
      EXPECT_EQ(bench.calls[0].at.z, (float)c.z);
    }
  }
}

// A direction is free if the push would succeed in any form, hops included. In the last board the
// red may climb the green, the metal and the scenery, but not the blue at x = 0, which has another
// blue on top. In the third board the column off the board takes away only +y.
TEST(MoveTest, TheHeldBlockKnowsItsFreePushDirections) {
  struct Case {
    const char* board;
    int32_t bits;
  };
  // The held block is the red in the middle.
  const Case cases[] = {
      {". . .\n. R .\n. . .", BOARD_PUSH_PLUS_X | BOARD_PUSH_MINUS_X | BOARD_PUSH_PLUS_Y | BOARD_PUSH_MINUS_Y},
      {". # .\nM R .\n. @ .", 0},   // pinned by the magnet
      {". # .\nM R .\n. . .", BOARD_PUSH_MINUS_X | BOARD_PUSH_PLUS_X | BOARD_PUSH_MINUS_Y},
      {". S .\nB R G\n. M .\n/\n. . .\nB . .\n. . .", BOARD_PUSH_PLUS_X | BOARD_PUSH_PLUS_Y | BOARD_PUSH_MINUS_Y},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    Bench bench;
    bench.Board(c.board);
    Block* red = bench.At(1, 1, 0);
    ASSERT_NE(red, nullptr);
    BoardSelection.selected = red;
    BOARD_UpdateSelection();
    EXPECT_EQ(BoardMoves.pushBits, c.bits);
    EXPECT_EQ(BoardMoves.heldObject, red->object);
    // The directions are found by trying the moves, so these two checks make sure that a try
    // neither starts a motion nor leaves a move in the queue.
    EXPECT_EQ(red->moveCode, 0) << "only tested";
    EXPECT_EQ(BoardMoves.count, 0);
    BoardSelection.selected = nullptr;
    BOARD_UpdateSelection();
    EXPECT_EQ(BoardMoves.heldObject, nullptr);
  }
}

// Random boards of colours, metal and sliders, random drags: blocks vanish
// only in matched groups of three or more, nothing is left floating, and no
// two blocks ever share a cell.
TEST(MoveTest, RandomDragsKeepTheBoardSound) {
  // The fixed seed lets a failing round be repeated in the same build.
  std::mt19937 random(20240611);
  // Magnets, bombs and absorbers are left out, so a match is the only way for a block to disappear
  // and the counts below can be strict.
  const int32_t types[] = {BT_RED, BT_GREEN, BT_BLUE, BT_PURPLE, BT_YELLOW, BT_METAL,
                           BT_RED_SLIDER, BT_BLUE_SLIDER, BT_METAL_SLIDER, BT_GREEN_SCENERY};
  int32_t groups = 0, hops = 0, slides = 0;
  for (int32_t round = 0; round < 40; round++) {
    SCOPED_TRACE(round);
    Bench bench;
    int32_t width = 2 + (int32_t)(random() % 5), height = 2 + (int32_t)(random() % 5);
    bench.Open(width, height);
    for (int32_t y = 0; y < height; y++)
      for (int32_t x = 0; x < width; x++) {
        // A column gets 0 to 4 blocks, each with a gap of 0 or 1 below it, so the highest possible
        // start is layer 7.
        int32_t stack = (int32_t)(random() % 5), z = 0;
        for (int32_t k = 0; k < stack; k++) {
          z += (int32_t)(random() % 2);   // gaps, so the board starts with falls
          bench.Put(types[random() % std::size(types)], (float)x, (float)y, (float)z++);
        }
      }
    ASSERT_TRUE(bench.Settle()) << bench.Picture();
    for (int32_t drag = 0; drag < 25; drag++) {
      std::vector<Block*> blocks = bench.Blocks();
      // An empty board ends the round, since the choice of a block below divides by the number of
      // blocks.
      if (blocks.empty()) break;
      int32_t counts[BLOCK_TYPE_COUNT] = {};
      // Counts by colour, so a slider falls into the same bin as plain blocks of its colour and
      // can complete a group with them. Types without a colour are counted under their own type.
      for (Block* b : blocks) counts[BLOCK_Types[b->type].colour == 0 ? b->type : BLOCK_Types[b->type].colour]++;
      bench.ClearCalls();
      // The second random value is 1 to 4, used directly as a direction code. The result is
      // ignored because many of these drags are rightly refused, and the checks must hold then as
      // well.
      bench.Drag(blocks[random() % blocks.size()], 1 + (int32_t)(random() % 4));
      ASSERT_TRUE(bench.Settle()) << bench.Picture();
      std::vector<Block*> after = bench.Blocks();
      int32_t later[BLOCK_TYPE_COUNT] = {};
      for (Block* b : after) later[BLOCK_Types[b->type].colour == 0 ? b->type : BLOCK_Types[b->type].colour]++;
      int32_t matched = bench.CountCalls("sound", "SND_SCORE01");
      groups += matched;
      hops += bench.CountCalls("sound", "SND_B_HOPUP");
      // Adds at most 1 per drag, so this counts drags that caused sliding, not single slides.
      slides += bench.CountCalls("emitter", std::to_string(BOARD_EMITTER_SLIDING)) > 0;
      int32_t removed = (int32_t)(blocks.size() - after.size());
      // One score sound stands for one group, so two groups need at least six blocks gone. The
      // next check also forbids a removal without a sound and a sound without a removal.
      EXPECT_GE(removed, 3 * matched);
      EXPECT_EQ(removed > 0, matched > 0);
      for (int32_t k = 0; k < BLOCK_TYPE_COUNT; k++) {
        // A negative value, meaning that blocks of a kind have appeared, fails too, as does any
        // loss among metal or other colourless kinds.
        int32_t gone = counts[k] - later[k];
        EXPECT_TRUE(gone == 0 || (gone >= 3 && k >= BT_RED && k <= BT_YELLOW)) << "kind " << k;
      }
      std::set<std::tuple<float, float, float>> cells;
      for (Block* b : after) {
        const Vector& p = b->object->transform.position;
        // Exact comparison of floats works here because blocks at rest stand on whole coordinates,
        // which the two checks after it confirm for x and z.
        EXPECT_TRUE(cells.insert({p.x, p.y, p.z}).second) << "two blocks at " << p.x << "," << p.y << "," << p.z;
        EXPECT_EQ(p.x, (float)(int32_t)p.x);
        EXPECT_EQ(p.z, (float)(int32_t)p.z);
        // The grid and the object's position are two records of the same place, and they must
        // agree for each block once the board is at rest.
        EXPECT_EQ(bench.At((int32_t)p.x, (int32_t)p.y, (int32_t)p.z), b);
        // Scenery may hang in the air, so only falling types need something below them, and a
        // block on the floor needs nothing.
        if (BLOCK_Types[b->type].falls && p.z > 0) {
          EXPECT_NE(bench.At((int32_t)p.x, (int32_t)p.y, (int32_t)p.z - 1), nullptr)
              << "floating at " << p.x << "," << p.y << "," << p.z << "\n" << bench.Picture();
        }
      }
    }
  }
  // The run really pushed, hopped, slid and matched.
  EXPECT_GT(groups, 10);
  EXPECT_GT(hops, 10);
  EXPECT_GT(slides, 5);
}

}  // namespace
