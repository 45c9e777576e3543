// Blocks as objects: the animation and removal calls, and the block process
// on the real scheduler (a live bench): its set-up frame, eased moves and
// their arrival frames, hops in two moves, matched groups vanishing, swallowed
// blocks flying on when what took them is gone, the pause, the drag that
// makes a move, the fly-apart, the inner objects, and what the camera is told
// about the held block.
#include "board/block.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "board/blockfx.h"
#include "board/move.h"
#include "board/rules.h"
#include "board/services.h"
#include "render/view.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/maths.h"
#include "shell/mouse.h"
#include "support/board_bench.h"
#include "world/obj.h"

using boardbench::Bench;

namespace {

constexpr int32_t PX = BLOCK_MOVE_PLUS_X, PY = BLOCK_MOVE_PLUS_Y;

// Goes through the grid, so a test must fetch the object before a move or a match empties the
// cell, and then keep the pointer. An empty cell gives null.
Object* ObjectAt(const Bench& bench, int32_t x, int32_t y, int32_t z) {
  const Block* b = bench.At(x, y, z);
  return b ? b->object : nullptr;
}

// Walks the live list and adds 1 for each object that runs the process and whose dying state
// equals the flag. A killed object stays on the list for some passes, so "ended" and "destroyed"
// are told apart: after both, the count with the flag set is 0 too.
int32_t Running(ObjectProcess process, bool dying) {
  int32_t n = 0;
  for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next)
    n += o->process == process && (o->state == OBJ_STATE_DYING) == dying;
  return n;
}

TEST(BlockTest, AnimationStatesSetTheirTimers) {
  Block block{};
  // These four states start a countdown from 1; the five in the next loop have no countdown and
  // must leave the timer at 0.
  for (int32_t state : {1, 2, 3, 4}) {
    BLOCK_SetAnim(&block, state);
    EXPECT_EQ(block.animState, state);
    EXPECT_EQ(block.animTimer, 1.0f);
  }
  for (int32_t state : {0, 7, 8, 9, 10}) {
    // A value that is neither 0 nor 1, so the zero checked below must have been written by the
    // call and cannot be left over from the state before.
    block.animTimer = 0.5f;
    BLOCK_SetAnim(&block, state);
    EXPECT_EQ(block.animState, state);
    EXPECT_EQ(block.animTimer, 0.0f);
  }
  // The mine states draw random values, so one call proves little. Two hundred draws check the
  // ranges, which include their lower end and exclude their upper one.
  for (int32_t i = 0; i < 200; i++) {
    BLOCK_SetAnim(&block, BLOCK_ANIM_MINE_REST);
    EXPECT_GE(block.animTimer, 0.0f);
    EXPECT_LT(block.animTimer, 0.2f);
    BLOCK_SetAnim(&block, BLOCK_ANIM_MINE_HOP);
    EXPECT_EQ(block.animTimer, 1.0f);
    EXPECT_GE(block.bobHeight, 0.1f);
    EXPECT_LT(block.bobHeight, 0.2f);
    for (float tilt : {block.tilt, block.secondTilt}) {
      EXPECT_GE(tilt, -0.1f);
      EXPECT_LT(tilt, 0.1f);
    }
  }
  // A mine's hop draws three numbers, its rest one.
  uint32_t state = MATH_TestGetRandState();
  BLOCK_SetAnim(&block, BLOCK_ANIM_MINE_HOP);
  MATH_TestSetRandState(state);
  MATH_Rand();
  MATH_Rand();
  MATH_Rand();
  // The generator is rewound to the same saved state for both runs. Three draws by hand must leave
  // it exactly where one hop leaves it; a draw more or fewer would end in another state and shift
  // every later random number.
  uint32_t afterThree = MATH_TestGetRandState();
  MATH_TestSetRandState(state);
  BLOCK_SetAnim(&block, BLOCK_ANIM_MINE_HOP);
  EXPECT_EQ(MATH_TestGetRandState(), afterThree);
  BLOCK_SetAnim(nullptr, 1);   // harmless
}

TEST(BlockTest, AMatchedColourBlockBurstsAndFlashes) {
  struct Case {
    int32_t type, state;
    const char* effect;   // none: no burst and no flash
    float flash;
  };
  const Case cases[] = {
      {BT_RED, BLOCK_GONE_MATCHED, "PFX_GONE_RED", 2},
      {BT_YELLOW_SLIDER, BLOCK_GONE_MATCHED, "PFX_GONE_YELLOW", 6},
      {BT_PURPLE_SCENERY, BLOCK_GONE_MATCHED, "PFX_GONE_PURPLE", 5},
      {BT_CRYSTAL, BLOCK_GONE_MATCHED, nullptr, 0},
      {BT_RED, BLOCK_GONE_FADE, nullptr, 0},
      {BT_GREEN, BLOCK_GONE_AT_ONCE, nullptr, 0},
  };
  // Each case gets its own bench, so the call log starts empty and its size can be checked
  // exactly.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Bench bench;
    Block* block = bench.Put(c.type, 1, 2, 0);
    BLOCK_SetGone(block, c.state);
    EXPECT_EQ(block->removalState, c.state);
    // A crystal stays silent even when matched, and a colour block stays silent when it fades or
    // goes at once: both the type and the removal state must fit before anything is logged.
    if (!c.effect) {
      EXPECT_TRUE(bench.calls.empty());
      continue;
    }
    ASSERT_EQ(bench.calls.size(), 2u);
    EXPECT_EQ(bench.calls[0].name, c.effect);
    EXPECT_EQ(bench.calls[0].at.z, 0.5f) << "half a cell above";
    EXPECT_EQ(bench.calls[1].what, "flash");
    // The flash number follows the colour family, not the type: red, family 1, flashes 2, and a
    // static purple, family 4, flashes 5.
    EXPECT_EQ(bench.calls[1].value, c.flash);
  }
  // The effects setting decides: a burst above 0.6, a flash above 0.9.
  Bench bench;
  // Between the two limits: 0.8 is above 0.6 but not above 0.9, so there is a burst without a
  // flash.
  bench.effects = 0.8f;
  BLOCK_SetGone(bench.Put(BT_BLUE, 0, 0, 0), BLOCK_GONE_MATCHED);
  EXPECT_EQ(bench.CountCalls("effect"), 1);
  EXPECT_EQ(bench.CountCalls("flash"), 0);
  // Exactly on the limit counts as not above it. The log is not cleared in between, so a count
  // that stays at 1 means this second block added no burst.
  bench.effects = 0.6f;
  BLOCK_SetGone(bench.Put(BT_BLUE, 1, 0, 0), BLOCK_GONE_MATCHED);
  EXPECT_EQ(bench.CountCalls("effect"), 1);
}

TEST(BlockTest, ClearingTheSelectionForgetsEveryBlock) {
  Block block{};
  // All five pointers name a block on this test's stack, so a pointer that the call missed would
  // also dangle in the tests that follow.
  BoardSelection.pick = BoardSelection.selected = BoardSelection.highlighted = &block;
  BoardSelection.playerMoved = BoardSelection.lastHighlighted = &block;
  BoardSelection.pickDistance = 3.0f;
  BLOCK_ClearSelection();
  EXPECT_EQ(BoardSelection.pick, nullptr);
  EXPECT_EQ(BoardSelection.selected, nullptr);
  EXPECT_EQ(BoardSelection.highlighted, nullptr);
  EXPECT_EQ(BoardSelection.playerMoved, nullptr);
  EXPECT_EQ(BoardSelection.lastHighlighted, nullptr);
  EXPECT_EQ(BoardSelection.pickDistance, 0.0f);
}


TEST(BlockProcess, ASpawnedBlockHoldsItsCellsAtOnceAndRegistersItselfOnItsSecondFrame) {
  Bench bench(true);
  bench.Open(4, 4);
  // Refused: nothing, off the grid, or a cell already taken.
  EXPECT_FALSE(BLOCK_Spawn({1, 1, 0}, BT_NOTHING, true, false));
  EXPECT_FALSE(BLOCK_Spawn({-1, 1, 0}, BT_RED, true, false));
  EXPECT_FALSE(BLOCK_Spawn({1, 1, 2000}, BT_RED, true, false));
  // The count is one past the last valid type, the first number that must be refused at the upper
  // end.
  EXPECT_FALSE(BLOCK_Spawn({1, 1, 0}, BLOCK_TYPE_COUNT, true, false));
  // With the third argument false the spawn succeeds but leaves the grid alone until the block's
  // process runs. The spawns that pass true put the filler in their cells at once.
  ASSERT_TRUE(BLOCK_Spawn({1, 1, 0}, BT_GREEN, false, false));
  Object* later = OBJ_Newest;
  EXPECT_EQ(later->intVars[0], BT_GREEN);
  EXPECT_EQ(later->process, BLOCK_Process);
  EXPECT_EQ(bench.At(1, 1, 0), nullptr) << "not entered at once";
  ASSERT_TRUE(BLOCK_Spawn({2, 1, 0}, BT_BLOCK2, true, true));
  Object* big = OBJ_Newest;
  EXPECT_EQ(big->intVars[2], 1) << "from a teleporter";
  // A block of size 2 is anchored at its lowest corner: from (2, 1, 0) it takes x 2 to 3, y 1 to 2
  // and z 0 to 1, eight cells in all.
  for (int32_t z = 0; z < 2; z++)
    for (int32_t y = 1; y < 3; y++)
      for (int32_t x = 2; x < 4; x++) EXPECT_EQ(bench.At(x, y, z), &BOARD_Filler) << x << y << z;
  EXPECT_EQ(BOARD_Filler.type, BT_BLOCK1);
  // This is the far corner of the box, so the refusal shows that the whole volume is tested and
  // not just the anchor cell.
  EXPECT_FALSE(BLOCK_Spawn({3, 2, 1}, BT_RED, true, false)) << "a later spawn sees the box taken";
  // Frame 1: the rules empty the grid; the processes' first run enters the
  // filler in their cells and makes no record yet.
  bench.Frame();
  EXPECT_EQ(later->buffer, nullptr);
  EXPECT_EQ(bench.At(1, 1, 0), &BOARD_Filler);
  EXPECT_EQ(bench.At(3, 2, 1), &BOARD_Filler);
  // Frame 2: the record, registered.
  bench.Frame();
  ASSERT_NE(later->buffer, nullptr);
  const Block* record = (const Block*)later->buffer;
  EXPECT_EQ(record->object, later);
  EXPECT_EQ(record->type, BT_GREEN);
  EXPECT_EQ(bench.At(1, 1, 0), record);
  EXPECT_EQ(later->area, 1);
  EXPECT_EQ(later->renderType, OBJ_RENDER_MESH);
  EXPECT_EQ(later->transform.direction.x, -1.0f);
  const Block* box = (const Block*)big->buffer;
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(bench.At(2, 1, 0), box);
  // Only the anchor cell leads to the box's record. Its other cells keep the shared filler, so a
  // lookup there finds something solid but not this block.
  EXPECT_EQ(bench.At(3, 2, 1), &BOARD_Filler);
  EXPECT_EQ(box->teleported, 1);
  EXPECT_EQ(big->intVars[2], 0) << "the mark is taken over";
  // Two blocks were spawned, but only the box carried the teleporter mark, so the sound is heard
  // once.
  EXPECT_EQ(bench.CountCalls("sound", "SND_BLACKHOLESUCK"), 1);
}

TEST(BlockProcess, AMoveEasesOverTwelveFramesAndArrivesInItsCell) {
  Bench bench(true);
  // The last row of the picture is y 0 and the first column x 0, so the red block stands at (0, 0,
  // 0) with three free cells beside it.
  bench.Board(". . . .\nR . . .");
  Object* obj = ObjectAt(bench, 0, 0, 0);
  Block* block = bench.At(0, 0, 0);
  ASSERT_TRUE(bench.Drag(block, PX));
  int32_t frames = 0;
  // The exact comparison works because arrival puts the block on the cell itself and not merely
  // near it. The cap of 40 keeps a move that never arrives from hanging the suite.
  while (obj->transform.position.x != 1.0f && frames < 40) {
    bench.Frame();
    frames++;
    if (frames == 6) {
      // Frame 6 of 12 is half the time, and the easing is at half the distance there.
      EXPECT_NEAR(obj->transform.position.x, 0.5f, 1e-4f);
      EXPECT_EQ(bench.At(0, 0, 0), block) << "between two cells it holds both";
      EXPECT_EQ(bench.At(1, 0, 0), block);
      // While the block is under way the timer is held at its full value. It runs down only after
      // the arrival, which is why the second loop can count the busy frames from there.
      EXPECT_EQ(block->busyTimer, BLOCK_MOVE_BUSY);
      EXPECT_EQ(PlayState.movesMade, 1);
    }
  }
  EXPECT_EQ(frames, 12) << "0.2 s at 60 frames a second";
  EXPECT_EQ(obj->transform.position.y, 0.0f);
  EXPECT_EQ(block->moveProgress, 0.0f);
  EXPECT_EQ(block->moveCode, BLOCK_MOVE_NONE);
  EXPECT_EQ(bench.At(1, 0, 0), block);
  EXPECT_EQ(bench.At(0, 0, 0), nullptr);
  // Busy for 0.05 s after it: three frames.
  int32_t busy = 0;
  while (block->busyTimer != 0.0f && busy < 10) {
    bench.Frame();
    busy++;
  }
  // 0.05 s at 60 frames a second is 3 frames, so the block is free again 15 frames after the first
  // frame of its move.
  EXPECT_EQ(busy, 3);
  EXPECT_EQ(bench.CountCalls("sound", "SND_B_SLIDE"), 1);
}

TEST(BlockProcess, AHopRisesOntoItsNeighbourAndThenMovesAcrossWithItsStack) {
  Bench bench(true);
  // A slash separates layers, the lowest first. The red block is on the floor beside the M block,
  // and the yellow one stands on the red.
  bench.Board("R M .\n/\nY . .");
  Object* red = ObjectAt(bench, 0, 0, 0);
  Object* yellow = ObjectAt(bench, 0, 0, 1);
  ASSERT_TRUE(bench.Drag(0, 0, 0, PX));
  // The rise takes as long as a plain move, 12 frames. The crossing takes another 12, counted
  // below as 1 and 11, so the whole hop lasts 24.
  bench.Frames(12);
  // Risen: one layer up, where it was across; the block on it rose too.
  EXPECT_EQ(red->transform.position.x, 0.0f);
  EXPECT_EQ(red->transform.position.z, 1.0f);
  EXPECT_EQ(yellow->transform.position.z, 2.0f);
  EXPECT_EQ(bench.CountCalls("sound", "SND_B_HOPUP"), 1);
  EXPECT_EQ(bench.CountCalls("sound", "SND_B_SLIDE"), 1) << "the rise's arrival";
  bench.Frame();
  EXPECT_GT(red->transform.position.x, 0.0f) << "the sideways half starts in the next frame";
  EXPECT_GT(yellow->transform.position.x, 0.0f) << "carried along";
  bench.Frames(11);
  EXPECT_EQ(red->transform.position.x, 1.0f);
  EXPECT_EQ(red->transform.position.z, 1.0f);
  EXPECT_EQ(yellow->transform.position.x, 1.0f);
  EXPECT_EQ(yellow->transform.position.z, 2.0f);
  // The hop has two arrivals but is one drag by the player, so the second half must not be counted
  // again.
  EXPECT_EQ(PlayState.movesMade, 1) << "a hop is one move";
  EXPECT_TRUE(bench.Settle()) << bench.Picture();
  EXPECT_EQ(bench.Layers(3), Bench::Normal(". M .\n/\n. R .\n/\n. Y ."));
}

TEST(BlockProcess, AMatchedGroupShrinksRisesAndLeavesItsCellsFree) {
  Bench bench(true);
  bench.Board(". . . .\nR R R G");
  // Kept from the start because the grid stops naming the block once it is gone, while its object
  // is still followed to its end.
  Object* first = ObjectAt(bench, 0, 0, 0);
  int32_t frames = 0;
  // The cell is tested for null before its block is read, since the cell may be empty. The limit
  // of 60 frames ends the wait if the match never comes.
  while (bench.At(0, 0, 0) && bench.At(0, 0, 0)->removalState == 0 && frames < 60) {
    bench.Frame();
    frames++;
  }
  ASSERT_LT(frames, 60);
  EXPECT_EQ(bench.CountCalls("sound", "SND_SCORE01"), 1);
  // The score sound belongs to the group and is played once; the burst belongs to each block, so
  // three blocks give three.
  EXPECT_EQ(bench.CountCalls("effect", "PFX_GONE_RED"), 3);
  // 0.3 s of shrinking and rising, then the objects die.
  float top = 0.0f;
  int32_t shrinking = 0;
  while (first->state != OBJ_STATE_DYING && shrinking < 60) {
    // Read before the frame runs, so after the loop it holds the height the block had before the
    // frame that ended it.
    top = first->transform.position.z;
    bench.Frame();
    shrinking++;
  }
  // 0.3 s at 60 frames a second is 18 frames. One frame either way is allowed because the timer
  // adds up rounded fractions.
  EXPECT_GE(shrinking, 17);
  EXPECT_LE(shrinking, 19);
  EXPECT_NEAR(top, 0.24f, 0.02f);
  for (int32_t x = 0; x < 3; x++) EXPECT_EQ(bench.At(x, 0, 0), nullptr) << x;
  EXPECT_NE(bench.At(3, 0, 0), nullptr) << "the green stays";
  // One frame more than the four passes a dead object stays on the list.
  bench.Frames(5);
  EXPECT_EQ(Running(BLOCK_Process, true), 0) << "destroyed four passes after";
  EXPECT_EQ(bench.Count(BT_RED), 0);
}

TEST(BlockProcess, ASwallowedBlockFliesOnToWhereItsBlackHoleWasWhenTheHoleGoes) {
  Bench bench(true);
  bench.Board(". . .\nO R .");
  Object* hole = ObjectAt(bench, 0, 0, 0);
  // The record and its object are both kept by pointer. They may be read after the flight, while
  // the object is only dying, but not after the five frames at the end of the test.
  Block* red = bench.At(1, 0, 0);
  Object* redObject = red->object;
  bench.Frame();
  ASSERT_EQ(red->removalState, BLOCK_GONE_SWALLOWED);
  EXPECT_EQ(red->removalTarget, hole);
  // The hole goes at once (a bomb that missed the victim); it is freed four
  // passes later, long before the flight ends. Under the address sanitizer
  // a read of it would end the suite.
  OBJ_Kill(hole);
  // Three of the shared pointers are set to the victim by hand, to show that its end clears each
  // of them.
  BoardSelection.selected = BoardSelection.highlighted = BoardSelection.playerMoved = red;
  float lastX = 1.0f;
  int32_t frames = 0;
  while (redObject->state != OBJ_STATE_DYING && frames < 60) {
    bench.Frame();
    // Read after the frame, so it ends as the position on the very pass that finished the block.
    // It starts at x 1 and must come close to the hole's x 0.
    lastX = redObject->transform.position.x;
    frames++;
  }
  EXPECT_LT(frames, 25);
  EXPECT_LT(lastX, 0.2f) << "it flew into where the hole was";
  EXPECT_EQ(red->removalTarget, nullptr) << "it let go of the hole";
  EXPECT_EQ(BoardSelection.selected, nullptr);
  EXPECT_EQ(BoardSelection.highlighted, nullptr);
  EXPECT_EQ(BoardSelection.playerMoved, nullptr) << "a finished block is named nowhere";
  bench.Frames(5);
  EXPECT_EQ(Running(BLOCK_Process, true), 0);
  EXPECT_EQ(bench.Blocks().size(), 0u);
}

TEST(BlockProcess, WhilePausedBlocksStayRegisteredAndDoNotMove) {
  Bench bench(true);
  bench.Board(". . . .\nR . . .");
  Object* obj = ObjectAt(bench, 0, 0, 0);
  Block* block = bench.At(0, 0, 0);
  ASSERT_TRUE(bench.Drag(block, PX));
  // Three of the move's 12 frames, so the pause catches the block between two cells. The nine
  // frames after the pause complete the move, which shows that the pause neither lost nor added
  // time.
  bench.Frames(3);
  const float x = obj->transform.position.x;
  ASSERT_GT(x, 0.0f);
  bench.paused = true;
  // Thirty frames is longer than a whole move, so a timer that still ran during the pause would
  // have brought the block to its cell.
  for (int32_t i = 0; i < 30; i++) {
    bench.Frame();
    EXPECT_EQ(obj->transform.position.x, x);
    EXPECT_EQ(bench.At(0, 0, 0), block);
    // The cell it is heading for must stay taken as well, or another block could enter it during
    // the pause.
    EXPECT_EQ(bench.At(1, 0, 0), block);
  }
  bench.paused = false;
  bench.Frames(9);
  EXPECT_EQ(obj->transform.position.x, 1.0f);
}

// A camera looking straight down at the board's origin from 20 units up.
void LookDown() {
  // The size must agree with the viewport below and with the divisors in Seen, or the projected
  // points would not turn into the right fractions of the screen.
  Config.width = 800;
  Config.height = 600;
  ViewCamera.eye = Vector{0, 0, 20};
  ViewCamera.direction = Vector{0, 0, -1};
  ViewCamera.up = Vector{0, 1, 0};
  VIEW_SetViewport(0, 0, 800, 600, 0.0f, 1.0f);
  VIEW_Apply();
}

// Where a world point is seen, as a fraction of the screen.
void Seen(const Vector& p, float* x, float* y) {
  // The projection gives pixels, but the mouse position and the drag measurement work in fractions
  // of the screen, hence the divisions below.
  Vector s;
  VIEW_Project(p, s);
  *x = s.x / 800.0f;
  *y = s.y / 600.0f;
}

TEST(BlockProcess, ADragOfMoreThanAFifthOfACellMakesAMove) {
  LookDown();
  float x0, y0, x1, y1;
  Seen({0, 0, 0}, &x0, &y0);
  struct Case {
    Vector to;
    bool moves;
  } cases[] = {{{0.19f, 0, 0}, false}, {{0.21f, 0, 0}, true}, {{0, -0.21f, 0}, true}, {{0.1f, 0.1f, 0}, false}};
  // The diagonal case shows that the length counts and not the sum of its parts: 0.1 along both
  // axes is about 0.14, below 0.2, so it makes no move.
  for (const Case& c : cases) {
    Seen(c.to, &x1, &y1);
    Vector unit;
    float length = 0;
    // Turns two cursor positions back into a direction and a length in the world, measured at the
    // height of the block's position. With the camera straight above, the result must equal the
    // world offset that was projected.
    ASSERT_TRUE(BLOCK_MeasureDrag({0, 0, 0}, x0, y0, x1, y1, &unit, &length));
    EXPECT_NEAR(length, VEC_Length(c.to), 1e-3f);
    EXPECT_EQ(length > 0.2f, c.moves);
    EXPECT_NEAR(unit.x, c.to.x / VEC_Length(c.to), 1e-3f);
    EXPECT_NEAR(unit.y, c.to.y / VEC_Length(c.to), 1e-3f);
  }
  // Through the process: the held block remembers the cursor, then a drag
  // past the threshold queues its move. A Bomb0 never moves.
  for (int32_t type : {BT_RED, BT_BOMB0}) {
    SCOPED_TRACE(type);
    Bench bench(true);
    LookDown();
    Block* block = bench.Put(type, 0, 0, 0);
    bench.Put(BT_METAL, 3, 3, 0);
    MouseState = MouseStateRec{};
    // The button is down but not newly pressed, and the selection is set by hand, so the block is
    // already held and nothing depends on picking.
    MouseState.button[MOUSE_LEFT].down = 1;
    MouseState.x = x0;
    MouseState.y = y0;
    BoardSelection.selected = block;
    bench.Frame();
    EXPECT_EQ(BoardMoves.count, 0) << "the first frame held only remembers the cursor";
    Seen({0.19f, 0, 0}, &MouseState.x, &MouseState.y);
    bench.Frame();
    EXPECT_EQ(BoardMoves.count, 0);
    // The drag is measured from the remembered cursor and not from the last frame. This step is
    // only 0.02 of a cell, yet the total of 0.21 passes the threshold.
    Seen({0.21f, 0, 0}, &MouseState.x, &MouseState.y);
    // Two frames, so that the move can be queued in one and started in the next.
    bench.Frame();
    bench.Frame();
    if (type == BT_RED) {
      EXPECT_EQ(block->moveCode, PX);
      EXPECT_EQ(PlayState.movesMade, 1);
    } else {
      EXPECT_EQ(block->moveCode, BLOCK_MOVE_NONE);
      EXPECT_EQ(PlayState.movesMade, 0);
    }
    // The mouse is global, so a button left down would act on the next case and on later tests.
    MouseState = MouseStateRec{};
  }
}

TEST(BlockProcess, TheCameraIsToldWhatThePressWillHold) {
  Bench bench(true);
  bench.Board("R M!");
  Block* red = bench.At(0, 0, 0);
  Block* fixed = bench.At(1, 0, 0);
  MouseState = MouseStateRec{};
  PlayState.transitionLevel = 0;
  EXPECT_EQ(BLOCK_SelectedKind(), 0);
  BoardSelection.pick = red;
  EXPECT_EQ(BLOCK_SelectedKind(), 0) << "a pick alone is no hold";
  MouseState.button[MOUSE_LEFT].justPressed = MouseState.button[MOUSE_LEFT].down = 1;
  EXPECT_EQ(BLOCK_SelectedKind(), 1) << "the press takes the block under the cursor";
  // The press is still new, so the answer follows whatever is under the cursor without a selection
  // having been made.
  BoardSelection.pick = fixed;
  EXPECT_EQ(BLOCK_SelectedKind(), 2) << "one the player cannot move";
  PlayState.transitionLevel = 0.5f;
  EXPECT_EQ(BLOCK_SelectedKind(), 0) << "nothing is selected while the level fades";
  PlayState.transitionLevel = 0;
  MouseState.button[MOUSE_LEFT].justPressed = 0;
  // The cursor is still over the fixed block, but without a new press the selected one counts, so
  // the answer is 1 and not 2.
  BoardSelection.selected = red;
  EXPECT_EQ(BLOCK_SelectedKind(), 1);
  // Both the mouse and the selection outlive the bench, whose blocks the selection still names.
  MouseState = MouseStateRec{};
  BLOCK_ClearSelection();
}

TEST(BlockProcess, AGameOverFlyApartEndsTheBlockInABurst) {
  Bench bench(true);
  bench.Board(". .\nR .");
  Object* obj = ObjectAt(bench, 0, 0, 0);
  Block* block = bench.At(0, 0, 0);
  BoardSelection.selected = block;
  // The flight time lies between frames: five frames are 0.083 s and six are 0.1 s, so it runs out
  // in the sixth whatever the rounding.
  obj->floatVars[2] = 0.095f;
  obj->velocity = Vector{0, 0, 10};
  int32_t frames = 0;
  while (obj->state != OBJ_STATE_DYING && frames < 30) {
    bench.Frame();
    frames++;
  }
  EXPECT_EQ(frames, 7) << "six frames of flight, then the burst";
  // Ten units a second for six frames of 1/60 s is 1 unit. The seventh frame bursts the block
  // without moving it further.
  EXPECT_NEAR(obj->transform.position.z, 1.0f, 0.01f);
  EXPECT_EQ(bench.CountCalls("effect", "PFX_BLOCKEXPLO"), 1);
  EXPECT_EQ(BoardSelection.selected, nullptr);
}

TEST(BlockProcess, ASlidersCoreFollowsItAndEndsWithIt) {
  Bench bench(true);
  bench.Board(". . .\nR~ . .");
  ASSERT_EQ(Running(GEM_Process, false), 1);
  Object* core = nullptr;
  for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next)
    if (o->process == GEM_Process) core = o;
  Object* owner = ObjectAt(bench, 0, 0, 0);
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(core->owner, owner);
  ASSERT_TRUE(bench.Drag(0, 0, 0, PX));
  // Long enough for the 12-frame move and for the core to catch up, since it trails its owner and
  // is compared within a tolerance.
  bench.Frames(20);
  EXPECT_NEAR(core->transform.position.x, owner->transform.position.x, 0.051f);
  EXPECT_NEAR(core->transform.position.z, owner->transform.position.z, 0.051f);
  EXPECT_EQ(core->transform.scale.x, owner->transform.scale.x);
  // Only the owner is killed. The core has to notice this in its own process on the next frame,
  // before the owner's object is freed.
  OBJ_Kill(owner);
  bench.Frame();
  EXPECT_EQ(core->state, OBJ_STATE_DYING) << "it ends itself with its owner";
  bench.Frames(5);
  EXPECT_EQ(Running(GEM_Process, false) + Running(GEM_Process, true), 0);
}

TEST(BlockProcess, TheBlockUnderTheCursorPulsesAndFadesWhenLeft) {
  Bench bench(true);
  bench.Board(". . .\n. R .");
  Block* red = bench.At(1, 0, 0);
  MouseState = MouseStateRec{};
  PlayState.transitionLevel = 0;
  std::vector<float> pulse;
  for (int32_t i = 0; i < 20; i++) {
    // Set again before each frame, because the block pulses only while it is picked. The loop
    // further down leaves this out, and the fade begins.
    BoardSelection.pick = red;   // what the cursor is over, as the last pass found it
    bench.ClearCalls();
    bench.Frame();
    ASSERT_EQ(bench.CountCalls("selection"), 1) << "frame " << i;
    const boardbench::Call& box = bench.calls.back();
    EXPECT_EQ(box.at.x, 1.0f);
    EXPECT_EQ(box.at.y, 0.0f);
    EXPECT_EQ(box.at.z, 0.5f) << "half a cell above its position";
    EXPECT_EQ(box.value, 1.0f);
    // The first frame has phase 0.1, which gives about 0.012. The twentieth has phase 2.0 and
    // gives about 0.70, so the check covers most of the way up to the peak of 0.99.
    pulse.push_back(red->highlight);
  }
  // h = 0.5 - 0.49 cos(phase), the phase advancing by 6 t from 0.
  for (size_t i = 0; i < pulse.size(); i++)
    EXPECT_NEAR(pulse[i], 0.5f - 0.49f * std::cos(6.0f * (float)(i + 1) / 60.0f), 1e-4f) << i;
  // Left: it fades out over 0.2 s and then draws nothing.
  int32_t fading = 0;
  for (; fading < 30; fading++) {
    bench.ClearCalls();
    bench.Frame();
    if (bench.CountCalls("selection") == 0) break;
  }
  // 0.2 s at 60 frames a second is 12 frames. The loop stops at the first frame that draws no box,
  // and the highlight must then be exactly 0.
  EXPECT_LE(fading, 12);
  EXPECT_EQ(red->highlight, 0.0f);
  // In the editor a big block's box surrounds all of it.
  Bench editor(true);
  editor.Board(". . .\n. . .\n. . .", 0);
  Block* big = editor.Put(BT_BLOCK2, 0, 0, 0);
  BoardSelection.pick = big;
  editor.ClearCalls();
  editor.Frame();
  ASSERT_EQ(editor.CountCalls("selection"), 1);
  // The middle of a block of size 2 anchored at 0 is (2 - 1) / 2 = 0.5 across. Its height runs
  // from 0 to 2, so the box is centred at z 1, and its size of 2.2 leaves a margin around the two
  // cells.
  EXPECT_EQ(editor.calls.back().at.x, 0.5f);
  EXPECT_EQ(editor.calls.back().at.z, 1.0f);
  EXPECT_FLOAT_EQ(editor.calls.back().value, 2.2f);
  MouseState = MouseStateRec{};
}

}  // namespace
