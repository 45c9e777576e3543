// The rules pass on small boards written as text: groups and their points,
// crystals, gem regions and chains, the clock and the stars, completion and
// dead ends, the live counts, selection, the editor's preview, the statistics
// and the end-of-pass clears; and the puzzle levels of the content solved by
// their moves (and failed by wrong ones).
#include "board/rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "board/arcade.h"
#include "board/block.h"
#include "board/move.h"
#include "board/score.h"
#include "board/services.h"
#include "shell/app.h"
#include "shell/mouse.h"
#include "support/board_bench.h"
#include "world/obj.h"

using boardbench::Bench;

namespace {

// Short names for the four drag directions, so that the Drag calls and the move tables of the
// level runs stay readable.
constexpr int32_t MX = BLOCK_MOVE_MINUS_X, PX = BLOCK_MOVE_PLUS_X, MY = BLOCK_MOVE_MINUS_Y,
                  PY = BLOCK_MOVE_PLUS_Y;

// Collects the values of every recorded call of one kind, in the order the calls came. Comparing
// the whole vector checks count, order and values at once, and an empty vector means that no such
// call was made.
std::vector<float> Values(const Bench& bench, const std::string& what) {
  std::vector<float> out;
  for (const auto& c : bench.calls)
    if (c.what == what) out.push_back(c.value);
  return out;
}

// Each board is settled twice, as arcade (kind 3) and as puzzle (kind 2): the same blocks must go
// in both, but points come in the first alone. The scores are a price per block that rises with
// the group: 3 x 25, 4 x 50, 5 x 100, 6 x 200 and 7 x 300. Crystals count 100 each here.
TEST(RulesTest, GroupsOfOneColourAndTheirPoints) {
  struct Case {
    const char* name;
    const char* board;
    int32_t score;                 // in arcade play
    int32_t removed;
    // The expected values of the react calls, one per group: the group's size less 2, with 4 as
    // the highest, so six and seven blocks both give 4. Crystals go without a reaction.
    std::vector<float> reactions;
  };
  // In the board texts a line with a slash starts the next layer up, and the last row of a layer
  // is y = 0. The diagonal pairs stay because blocks join a group through their faces, not their
  // edges.
  const Case cases[] = {
      {"exactly three", "R R R .", 75, 3, {1}},
      {"plain, slider and static of one colour", "R R~ R!", 75, 3, {1}},
      {"an L shape", "R . .\nR R .", 75, 3, {1}},
      {"an L standing up", "R R\n/\nR .", 75, 3, {1}},
      {"four", "G G G G", 200, 4, {2}},
      {"five", "B B B B B", 500, 5, {3}},
      {"six", "P P P\nP P P", 1200, 6, {4}},
      {"seven", "Y Y Y Y Y Y Y", 2100, 7, {4}},
      {"two colours at once", "R R R\nG G G", 150, 6, {1, 1}},
      {"two", "R R . G", 0, 0, {}},
      {"two pairs touching only diagonally", "R R . .\n. . R R", 0, 0, {}},
      {"metal never matches", "M M M", 0, 0, {}},
      {"two crystal groups never go", "x x x . x x x", 0, 0, {}},
      {"a crystal group with one crystal apart", "x x x . x", 0, 0, {}},
      {"all crystals in one group go", "x x x\nx x x", 600, 6, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t kind : {3, 2}) {
      SCOPED_TRACE(kind);
      Bench bench;
      bench.spawnWorks = false;   // no arcade drops here
      bench.Board(c.board, kind);
      // Counted before settling, so that the difference afterwards is the number of blocks
      // removed. A block dropped in meanwhile would spoil it, which is why spawning is switched
      // off.
      size_t before = bench.Blocks().size();
      ASSERT_TRUE(bench.Settle()) << bench.Picture();
      EXPECT_EQ(before - bench.Blocks().size(), (size_t)c.removed);
      EXPECT_EQ(PlayState.score, kind == 3 ? c.score : 0) << "points count only in arcade play";
      EXPECT_EQ(Values(bench, "react"), c.reactions);
    }
  }
}

TEST(RulesTest, AMatchedGroupSoundsFlashesAndLightsTheDisco) {
  Bench bench;
  bench.spawnWorks = false;
  bench.Board("B B B", 3);
  ASSERT_TRUE(bench.Settle());
  EXPECT_EQ(bench.CountCalls("sound", "SND_SCORE01"), 1);
  EXPECT_EQ(bench.CountCalls("effect", "PFX_GONE_BLUE"), 3);
  // One flash and one disco call per removed block, while the sound above comes once for the whole
  // group.
  EXPECT_EQ(Values(bench, "flash"), (std::vector<float>{4, 4, 4}));
  EXPECT_EQ(Values(bench, "disco"), (std::vector<float>{5, 5, 5}));
  // One pop-up at the group's middle, rising.
  const ScorePopup* popup = nullptr;
  // A slot with value 0 is free, so this finds the slot in use. The blues stood at x = 0, 1 and 2,
  // and their mean of 1 is the x the pop-up must have.
  for (const ScorePopup& p : SCORE_Popups)
    if (p.value) popup = &p;
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->value, 75);
  EXPECT_FLOAT_EQ(popup->position.x, 1.0f);
  EXPECT_FLOAT_EQ(popup->velocity.z, 0.5f);
  EXPECT_FLOAT_EQ(popup->colour[2], 0.6f * 3.0f);
  EXPECT_FLOAT_EQ(popup->fadeOut, 1.7f);
}

// Steps frame by frame to find the pass in which the fourth red completes the group with the two
// at x = 0 and 1. That must not happen while the red is still moving or settling at x = 2.
TEST(RulesTest, ABusyBlockNeitherStartsNorJoinsAGroup) {
  Bench bench;
  bench.Board("R R . R");
  ASSERT_TRUE(bench.Settle());
  Block* mover = bench.At(3, 0, 0);
  bench.Drag(mover, MX);
  const float t = 0.01f;
  int32_t frames = 0;
  bool matched = false;
  while (!matched && frames < 200) {
    // Read before the frame runs, since the frame itself may change both values. The expectation
    // below is about the state the block had when the matching pass began.
    bool idle = mover->busyTimer == 0.0f && mover->moveProgress == 0.0f;
    bench.Frame(t);
    frames++;
    for (Block* b : bench.Blocks()) matched |= b->removalState != 0;
    if (matched) {
      EXPECT_TRUE(idle) << "matched while the last block was busy";
    }
  }
  // The loop also ends after 200 frames, or 2 s, so a group that never forms fails here instead of
  // hanging the test. The small tolerance in the next check takes up float rounding.
  ASSERT_TRUE(matched);
  // 0.2 s of moving and 0.05 s of settling before the group forms.
  EXPECT_GE((float)frames * t, 0.25f - 1e-4f);
  ASSERT_TRUE(bench.Settle());
  EXPECT_EQ(bench.Count(BT_RED), 0);
}

// Four frames of 0.0625 s add up to exactly 0.25 s, because both numbers are exact in binary, so
// the cooldown lands on 0 without a rounding rest. Matching is still off in that fourth pass and
// starts with the fifth.
TEST(RulesTest, MatchingWaitsOutTheRecolourCooldown) {
  Bench bench;
  bench.Board("G G G");
  PlayState.recolourCooldown = 0.25f;
  bench.Frames(4, 0.0625f);   // the cooldown reaches 0 in the fourth pass
  EXPECT_EQ(bench.CountCalls("sound", "SND_SCORE01"), 0);
  bench.Frame(0.0625f);
  EXPECT_EQ(bench.CountCalls("sound", "SND_SCORE01"), 1);
}

// A region goes when each side neighbour of its gems is a gem, scenery, a big block or no cell at
// all. The expected points are 50 times the square of the gem count: 50 for one, 200 for two, 800
// for four. In the last case the upper gem has an empty cell beside it, so two gems go for 200 and
// not three for 450.
TEST(RulesTest, AClosedRegionOfGemsClearsAndChains) {
  struct Case {
    const char* name;
    const char* board;
    int32_t score;
    int32_t cleared;
  };
  const Case cases[] = {
      {"four gems filling the board", "+ +\n+ +", 800, 4},
      {"closed by scenery", "+ + S", 200, 2},
      {"closed by a column off the board", "+ + #", 200, 2},
      {"closed by a big block", "+ [1]", 50, 1},
      {"open to an empty cell", "+ + .", 0, 0},
      {"touching a block that is no gem", "+ + R", 0, 0},
      {"a region lies in one layer", "+ +\n/\n. +", 200, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    bench.spawnWorks = false;
    bench.Board(c.board, 3);
    int32_t gems = bench.Count(BT_GEM);
    ASSERT_TRUE(bench.Settle()) << bench.Picture();
    EXPECT_EQ(gems - bench.Count(BT_GEM), c.cleared);
    EXPECT_EQ(PlayState.score, c.score);
    // Each board holds at most one closed region, so the chain is either not begun or stands at 1.
    EXPECT_EQ(PlayState.chainCount, c.cleared ? 1 : 0);
  }
}

// The scenery column splits the board into two regions of four cells. The left one is all gems and
// goes at once for 800, while the red holds the right one open until the test changes it.
TEST(RulesTest, TheSecondGemRegionInTheChainWindowScoresDouble) {
  Bench bench;
  bench.spawnWorks = false;
  bench.Board("+ + S + +\n+ + S + R", 3);
  ASSERT_TRUE(bench.Settle());
  EXPECT_EQ(PlayState.score, 800);
  EXPECT_EQ(PlayState.chainCount, 1);
  // The timer still reads 10 once the board has settled, so the second region is sure to fall
  // inside the window.
  EXPECT_FLOAT_EQ(PlayState.chainTimer, 10.0f);
  EXPECT_EQ(bench.CountCalls("sound", "SND_SCORE02"), 1);
  EXPECT_EQ(bench.CountCalls("effect", "PFX_GONE_GEM"), 4);
  // The red makes way for a gem, which closes the right-hand region.
  for (Block* b : bench.Blocks())
    if (b->type == BT_RED) b->type = BT_GEM;
  // One frame runs before Settle, so that a rules pass sees the changed type before the board is
  // judged to be at rest.
  bench.Frame();
  ASSERT_TRUE(bench.Settle());
  // Four gems are worth 800 on their own, and as the second link of the chain they bring twice
  // that, 1600.
  EXPECT_EQ(PlayState.score, 800 + 1600);
  EXPECT_EQ(PlayState.chainCount, 2);
  EXPECT_EQ(bench.Count(BT_GEM), 0);
}

// One busy gem holds back the whole region, not just itself. When it is free both go together for
// 200; two gems cleared one by one would have scored 50 each.
TEST(RulesTest, AGemRegionWithABusyGemWaits) {
  Bench bench;
  bench.spawnWorks = false;
  bench.Board("+ +", 3);
  bench.At(1, 0, 0)->busyTimer = 0.05f;   // just arrived
  bench.Frame();
  EXPECT_EQ(bench.CountCalls("sound", "SND_SCORE02"), 0);
  ASSERT_TRUE(bench.Settle());
  EXPECT_EQ(bench.Count(BT_GEM), 0);
  EXPECT_EQ(PlayState.score, 200);
}

// Thirty frames of 0.25 s are 7.5 s, but the clock starts at 6 s and so reaches 0 after 24 of
// them. The last six frames show that it stops at 0 and that neither reaction comes a second time.
TEST(RulesTest, ThePuzzleClockCallsHurryAndOhOhOnce) {
  Bench bench;
  bench.Board("R G");
  PlayState.timeLeft = 6.0f;
  PlayState.timeLimit = 60;
  std::vector<uint8_t> danger;
  for (int32_t i = 0; i < 30; i++) {
    bench.Frame(0.25f);
    danger.push_back(PlayState.danger);
    EXPECT_GE(PlayState.timeLeft, 0.0f);
  }
  // The reaction 10 must come before the 9, and each of them once, although the clock stays in the
  // danger range for many frames.
  EXPECT_EQ(Values(bench, "react"), (std::vector<float>{10, 9}));
  EXPECT_EQ(PlayState.timeLeft, 0.0f);
  EXPECT_EQ(danger[2], 0) << "5.25 s left";
  EXPECT_EQ(danger[3], 1) << "5 s left";
  // While paused the clock stands.
  PlayState.timeLeft = 3.0f;
  // Four frames of 0.25 s would take the clock from 3 s to 2 s if it were running.
  bench.paused = true;
  bench.Frames(4, 0.25f);
  EXPECT_EQ(PlayState.timeLeft, 3.0f);
}

TEST(RulesTest, TheEditorsClockStaysFull) {
  Bench bench;
  bench.Open(2, 2, 0);
  // Set after the board is opened, so the 45 s found in timeLeft below can come from nowhere but
  // the frames: in the editor the pass keeps refilling the clock from the limit.
  PlayState.timeLimit = 45;
  bench.Frames(5);
  EXPECT_EQ(PlayState.timeLeft, 45.0f);
}

// The arguments are the time left, the best time and the limit. Time left equal to the best time
// already earns five stars, and a clock at 0 still earns one. With a best time of 5 s the step
// from four stars to three lies between 3.85 and 3.84 s. A best time or a limit of 0 gives five
// stars whatever is left.
TEST(RulesTest, StarsOfASolvedLevel) {
  struct Case {
    float left;
    int32_t best, limit, stars;
  };
  const Case cases[] = {
      {6.0f, 5, 60, 5},   {5.0f, 5, 60, 5},   {4.8f, 5, 60, 4},  {3.85f, 5, 60, 4},
      {3.84f, 5, 60, 3},  {0.97f, 5, 60, 1},  {0.5f, 30, 60, 1}, {0.0f, 30, 60, 1},
      {15.0f, 20, 60, 3}, {2.0f, 20, 0, 5},   {9.0f, 0, 60, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PUZZLE_Stars(c.left, c.best, c.limit), c.stars) << c.left << " / " << c.best;
}

// The three reds go in every case, so what stays on the board decides. A solved level ends in
// state 2 with a result call, or in state 4 with a stars call when it belongs to a custom pack;
// both make one hold call.
TEST(RulesTest, APuzzleIsSolvedWhenNoColourGemOrCrystalIsLeft) {
  struct Case {
    const char* name;
    const char* board;
    bool solved;
  };
  const Case cases[] = {
      {"metal and scenery may stay", "R R R\nM S .", true},
      {"a static block must go too", "R R R\nG! . .", false},
      {"a gem must go", "R R R\n+ . .", false},
      {"a crystal must go", "R R R\nx . .", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool custom : {false, true}) {
      Bench bench;
      bench.customPack = custom;
      bench.Board(c.board);
      PlayState.timeLimit = 60;
      PlayState.bestTime = 20;
      PlayState.timeLeft = 18.0f;   // 4 stars, with a second to spare
      ASSERT_TRUE(bench.Settle());
      // A further frame gives the rules pass a look at the board after the last block has gone.
      bench.Frame();
      if (!c.solved) {
        EXPECT_EQ(LevelEndState, 0);
        EXPECT_EQ(bench.CountCalls("result") + bench.CountCalls("stars"), 0);
        continue;
      }
      EXPECT_EQ(LevelEndState, custom ? 4 : 2);
      EXPECT_EQ(bench.CountCalls("hold"), 1);
      EXPECT_EQ(bench.CountCalls("result"), custom ? 0 : 1);
      if (custom) {
        ASSERT_EQ(bench.CountCalls("stars"), 1);
        EXPECT_EQ(Values(bench, "stars")[0], 4.0f);
      }
    }
  }
}

// One or two blocks of a colour are a dead end; none, or three and more, are not. The rows with a
// single P beside another kind of block show which kinds keep the hope alive, and the last row
// shows that a crystal is not one of them.
TEST(RulesTest, ADeadEndIsFoundWhenAColourCanNoLongerMakeThree) {
  struct Case {
    const char* board;
    bool impossible;
  };
  const Case cases[] = {
      {"R . G G G", true},  {"R R . G", true},  {"R R R . .", false}, {"R R R R", false},
      {"P . %B", false},    {"P ? .", false},   {"P T .", false},     {"P O .", false},
      {"P *3 .", false},    {"P ^ .", false},   {"M S .", false},     {"Y Y x", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    Bench bench;
    bench.Board(c.board);
    // The verdict rests on the live counts, so they are taken by hand here. Running frames instead
    // would remove the ready groups, such as R R R, before the question is asked.
    BOARD_RecountLive();
    EXPECT_EQ(PUZZLE_IsImpossible(), c.impossible);
    PUZZLE_CheckImpossible();
    EXPECT_EQ(bench.CountCalls("notice"), c.impossible ? 1 : 0);
  }
  // The notice is the puzzle's alone, once it has faded in.
  Bench bench;
  bench.Board("R . G G G");
  BOARD_RecountLive();
  // Both calls below meet the same dead end that gave a notice in the table. The first is held
  // back by the fade, the second by the game kind, and one count of 0 covers the two.
  PlayState.transitionLevel = 0.5f;
  PUZZLE_CheckImpossible();
  GameKind = 3;
  PlayState.transitionLevel = 0.0f;
  PUZZLE_CheckImpossible();
  EXPECT_EQ(bench.CountCalls("notice"), 0);
}

// The first way drags (3,0) to x = 2, which completes the bottom row while the red at (3,1)
// touches it only diagonally and is left over. The second way takes that upper red to (2,1), where
// it touches none of the others, and then down into the gap, so that four go at once.
TEST(RulesTest, OneWayOutOfAPuzzleIsADeadEndAndAnotherSolvesIt) {
  const char* board = ". . . R\nR R . R";
  {
    Bench bench;
    bench.Board(board);
    bench.Drag(3, 0, 0, MX);   // three go, the fourth is left alone
    ASSERT_TRUE(bench.Settle());
    EXPECT_EQ(bench.Count(BT_RED), 1);
    EXPECT_TRUE(PUZZLE_IsImpossible());
    // A dead end alone does not end the level: the state stays 0 and the player may carry on.
    EXPECT_EQ(LevelEndState, 0);
  }
  {
    Bench bench;
    bench.Board(board);
    bench.Drag(3, 1, 0, MX);
    ASSERT_TRUE(bench.Settle());
    bench.Drag(2, 1, 0, MY);   // all four meet
    ASSERT_TRUE(bench.Settle());
    EXPECT_EQ(bench.Count(BT_RED), 0);
    EXPECT_FALSE(PUZZLE_IsImpossible());
    EXPECT_EQ(LevelEndState, 2);
  }
}

TEST(RulesTest, TheLiveRecountCountsFamiliesOfLivingBlocks) {
  Bench bench;
  bench.Board("R R~ G! *3 *1 ^ M");
  // This leftover does two jobs: it must be wiped by the recount, and it is the sole count
  // standing when the first total is taken.
  BLOCK_Types[BT_CLONE].liveCount = 4;   // left over from an earlier pass
  Block* dying = bench.At(6, 0, 0);
  OBJ_Kill(dying->object);
  BOARD_RecountLive();
  // The total is summed from the counts as they stood before the recount, so it lags one call
  // behind. It is 4 here, from the leftover, and 6 after the second call: 2 reds, 1 green and 3 of
  // the bomb family.
  EXPECT_EQ(PlayState.totalLive, 4);
  EXPECT_EQ(BLOCK_Types[BT_RED].liveCount, 2);
  EXPECT_EQ(BLOCK_Types[BT_GREEN].liveCount, 1);
  EXPECT_EQ(BLOCK_Types[BT_BOMB3].liveCount, 3) << "bombs and the mine are one family";
  EXPECT_EQ(BLOCK_Types[BT_METAL].liveCount, 0) << "a dying block is not alive";
  EXPECT_EQ(BLOCK_Types[BT_CLONE].liveCount, 0);
  BOARD_RecountLive();
  EXPECT_EQ(PlayState.totalLive, 6);
  // A block's recorded type is what it was last shown as.
  bench.At(0, 0, 0)->object->intVars[0] = BT_BLUE;
  BOARD_RecountLive();
  // Only the object's intVars[0] was changed, not the block's own type, and still one red moved
  // over to blue. The recount therefore reads the object's record.
  EXPECT_EQ(BLOCK_Types[BT_RED].liveCount, 1);
  EXPECT_EQ(BLOCK_Types[BT_BLUE].liveCount, 1);
}

// The column at (0,1) is three blocks high and sets the stack height, while the cell marked #
// takes one of the four columns away.
TEST(RulesTest, StackHeightFillAndTheEndOfThePass) {
  Bench bench;
  bench.Board("R G\n+ #\n/\nB .\n. .\n/\nG .\n. .");
  bench.Put(BT_YELLOW, 1, 1, 6);   // falling: not part of the stack
  bench.Frame(0.3f);
  EXPECT_EQ(PlayState.stackHeight, 3);
  // The smoothed height starts at 0 and covers a fifth of the way to 3 in this one frame, which
  // makes 0.6.
  EXPECT_FLOAT_EQ(PlayState.smoothedStackHeight, 0.2f * 3.0f);
  // The falling yellow does count here, unlike in the stack height: five blocks stand and one
  // falls, which makes 6 over 3 columns. Without it the whole-number result would be 1 instead of
  // 2.
  EXPECT_EQ(PlayState.averageFill, 6 / 3) << "colours and gems over the board's three columns";
  // The pass empties the grid and opens every ceiling.
  for (float& c : BOARD_Map.ceilings) c = 2.0f;
  // Called directly, with no object pass before it, so the ceilings lowered by hand above must be
  // raised by the rules pass itself.
  BOARD_UpdateRules();
  for (const BoardCell& cell : BOARD_Grid) ASSERT_EQ(cell.block, nullptr);
  for (float c : BOARD_Map.ceilings) ASSERT_EQ(c, BOARD_OPEN_CEILING);
}

TEST(RulesTest, TheArcadeDangerFlagFollowsTheStack) {
  Bench bench;
  bench.spawnWorks = false;
  bench.Open(1, 1, 3);
  // Red and green alternate, so no two neighbours in the column match and the tower of ten stands.
  for (int32_t z = 0; z < 10; z++) bench.Put(z % 2 ? BT_RED : BT_GREEN, 0, 0, (float)z);
  bench.Frame();
  // The second frame is needed because the flag is set from a height that an earlier pass has
  // measured.
  bench.Frame();
  EXPECT_EQ(PlayState.stackHeight, 10);
  EXPECT_EQ(PlayState.danger, 1);
  OBJ_Kill(bench.At(0, 0, 9)->object);
  // The flag reads the height the pass before measured from the grid before that.
  bench.Frames(2);
  EXPECT_EQ(PlayState.danger, 1);
  bench.Frame();
  EXPECT_EQ(PlayState.danger, 0);
}

// A drop comes in high above the stack and falls onto it: the stack is what
// stands, and neither the drop's first frames nor its fall raise it or the
// danger flag. A big block reaches the top of its box.
TEST(RulesTest, ADropFallingOntoTheStackIsNoTower) {
  Bench bench(true);
  bench.spawnWorks = false;   // no drops of the arcade's own
  bench.Board("R\n/\nG\n/\nR", 3);
  bench.Frames(2);
  ASSERT_EQ(PlayState.stackHeight, 3);
  // Two blues are too few for a group, so both stay where they land, on top of the three blocks
  // already there. That makes a height of 5.
  ASSERT_TRUE(BLOCK_Spawn({0, 0, (float)ARCADE_DROP_LAYER}, BT_BLUE, false, false));
  ASSERT_TRUE(BLOCK_Spawn({0, 0, (float)ARCADE_DROP_LAYER + 1}, BT_BLUE, false, false));
  // Runs until a block rests in layer 4, looking at the height and the flag after every frame,
  // because a false tower might show for a single frame. The limit of 600 turns a drop that never
  // lands into a failure.
  int32_t highest = 0, dangers = 0, frames = 0;
  for (; frames < 600 && !(bench.At(0, 0, 4) && bench.Resting()); frames++) {
    bench.Frame();
    highest = std::max(highest, PlayState.stackHeight);
    dangers += PlayState.danger;
  }
  ASSERT_LT(frames, 600) << bench.Layers(6);
  EXPECT_EQ(highest, 5) << "only the landed drop adds to the stack";
  EXPECT_EQ(dangers, 0);
  bench.Frames(2);
  EXPECT_EQ(PlayState.stackHeight, 5);

  Bench big;
  big.Board("[2] .\n. .", 2);
  big.Frame();
  EXPECT_EQ(PlayState.stackHeight, 2) << "a 2 x 2 x 2 block stands two layers high";
}

TEST(RulesTest, SelectionFollowsTheLeftButtonAndThePick) {
  Bench bench;
  bench.Board("R G");
  Block* red = bench.At(0, 0, 0);
  Block* green = bench.At(1, 0, 0);
  // Plays one frame with a given pick and mouse state. The pick has to be set anew each time,
  // because the rules pass clears it.
  auto pass = [&](Block* pick, bool press, bool held) {
    BoardSelection.pick = pick;
    MouseState.button[MOUSE_LEFT].justPressed = press;
    MouseState.button[MOUSE_LEFT].down = held;
    bench.Frame();
  };
  pass(red, false, false);
  EXPECT_EQ(BoardSelection.selected, nullptr);
  EXPECT_EQ(BoardSelection.highlighted, red);
  EXPECT_EQ(BoardSelection.pick, nullptr) << "the pick is cleared for the object pass";
  // A fresh press selects the picked block. After that the button merely has to stay down, even
  // when the pick moves to another block.
  pass(red, true, true);
  EXPECT_EQ(BoardSelection.selected, red);
  pass(green, false, true);
  EXPECT_EQ(BoardSelection.selected, red) << "held while the button is down";
  EXPECT_EQ(BoardSelection.highlighted, red);
  pass(green, false, false);
  EXPECT_EQ(BoardSelection.selected, nullptr);
  EXPECT_EQ(BoardSelection.highlighted, green);
  // Red is selected again, so that the pause has something to take away while the button is still
  // held.
  pass(red, true, true);
  bench.paused = true;
  pass(red, false, true);
  EXPECT_EQ(BoardSelection.selected, nullptr) << "nothing is held while paused";
  EXPECT_EQ(BoardSelection.highlighted, nullptr);
  bench.paused = false;
  // The pause has dropped the selection, so a new press is needed before the dying block can be
  // tested.
  pass(red, true, true);
  OBJ_Kill(red->object);
  pass(nullptr, false, true);
  EXPECT_EQ(BoardSelection.selected, nullptr) << "a dying block is let go";
  // In the editor, only once its intro page is closed.
  Bench editor;
  editor.Board("R G", 0);
  BOARD_Services.editorIntroClosed = [] { return false; };
  BoardSelection.pick = editor.At(0, 0, 0);
  MouseState.button[MOUSE_LEFT].justPressed = MouseState.button[MOUSE_LEFT].down = 1;
  editor.Frame();
  EXPECT_EQ(BoardSelection.selected, nullptr);
  BOARD_Services.editorIntroClosed = [] { return true; };
  // The first frame used up the pick, so it is set again. The mouse state is left as it was: what
  // decides is the answer of editorIntroClosed.
  BoardSelection.pick = editor.At(0, 0, 0);
  editor.Frame();
  EXPECT_EQ(BoardSelection.selected, editor.At(0, 0, 0));
  // The mouse state is global, and a button left down would reach into the tests that follow.
  MouseState = MouseStateRec{};
}

// The box grows from the highlighted cell towards larger x and y, so its centre lies 0.5 further
// on both. In z the centre is one above the box's base: a tile puts the base at 0 and gives 1, a
// block in layer 0 puts it at 1 and gives 2. A box that does not fit is still drawn, but in red.
TEST(RulesTest, TheEditorPreviewsABigBlockOnTheHighlightedBlockOrTile) {
  struct Case {
    const char* name;
    const char* board;
    int32_t x, y, z;       // the highlighted block
    bool tile;             // a board tile's record (type 0) instead
    int32_t palette;
    bool drawn, fits;
    Vector centre;
  };
  const Case cases[] = {
      {"a 2x2x2 on a block", ". . .\n. . .\nR . .", 0, 0, 0, false, BT_BLOCK2, true, true, {0.5f, 0.5f, 2.0f}},
      {"a 2x2x2 on a tile", ". . .\n. . .\n. . .", 1, 1, 0, true, BT_BLOCK2, true, true, {1.5f, 1.5f, 1.0f}},
      {"a block in the way", ". . .\n. . .\n. . .", 1, 0, 0, true, BT_BLOCK2, true, false, {1.5f, 0.5f, 1.0f}},
      {"past the board's edge", ". . .\n. . .\n. . .", 2, 0, 0, true, BT_BLOCK2, true, false, {2.5f, 0.5f, 1.0f}},
      {"over a missing column", "# . .\n. . .\n. . .", 0, 1, 0, true, BT_BLOCK2, true, false, {0.5f, 1.5f, 1.0f}},
      {"no preview for a small palette type", ". . .\n. . .\nR . .", 0, 0, 0, false, BT_RED, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    bench.Board(c.board, 0);
    // The box on tile (1,0) covers x = 1 to 2 and y = 0 to 1. The metal stands in the far corner
    // of that square, so testing the highlighted column alone would not find it.
    if (std::string(c.name) == "a block in the way") bench.Put(BT_METAL, 2, 1, 0);
    // A tile has no entry among the bench's blocks, so a zeroed Block with an Object of its own
    // plays its part. Its type 0 is what marks it as a tile.
    Block tile{};
    Object tileObject;
    tileObject.transform.position = {(float)c.x, (float)c.y, (float)c.z};
    tile.object = &tileObject;
    Block* highlighted = c.tile ? &tile : bench.At(c.x, c.y, c.z);
    ASSERT_NE(highlighted, nullptr);
    BOARD_PaletteType = c.palette;
    BoardSelection.pick = highlighted;
    bench.Frame();
    ASSERT_EQ(bench.CountCalls("selection"), c.drawn ? 1 : 0);
    EXPECT_EQ(PlayState.placementFits, c.fits ? 1 : 0);
    if (!c.drawn) continue;
    const boardbench::Call* found = nullptr;
    for (const auto& k : bench.calls)
      if (k.what == "selection") found = &k;
    ASSERT_NE(found, nullptr);
    const boardbench::Call& call = *found;
    EXPECT_EQ(call.name, c.fits ? "green" : "red");
    EXPECT_EQ(call.value, 2.0f);
    EXPECT_FLOAT_EQ(call.at.x, c.centre.x);
    EXPECT_FLOAT_EQ(call.at.y, c.centre.y);
    EXPECT_FLOAT_EQ(call.at.z, c.centre.z);
    // The selection is global, while the tile and its object end with this turn of the loop, so
    // the pointers to them are dropped here.
    BoardSelection.pick = nullptr;
    BoardSelection.highlighted = nullptr;
  }
}

TEST(RulesTest, NoAbsorberIsRememberedPastAPass) {
  // In the editor and in a pause the absorbers swallow nothing, but they
  // still list themselves every frame; a deleted one must not linger.
  for (int32_t kind : {0, 2}) {
    SCOPED_TRACE(kind);
    Bench bench;
    bench.Board("A R", kind);
    bench.paused = kind == 2;
    for (int32_t i = 0; i < 5; i++) {
      bench.Frame();
      // The count stays at 1 over five frames: the list is made afresh in each pass and does not
      // grow by one entry a frame.
      EXPECT_EQ(BoardMoves.absorberCount, 1);
    }
    OBJ_Kill(bench.Blocks()[0]->object);
    bench.Frames(6);
    EXPECT_EQ(BoardMoves.absorberCount, 0);
    EXPECT_EQ(bench.Dying(), 0) << "destroyed";
    // With the pause over and the game in puzzle play, this last frame lets the moves run with the
    // absorber gone. A pointer still kept to it would be used here.
    bench.paused = false;
    GameKind = 2;
    bench.Frame();
  }
}

TEST(RulesTest, FireworksAndTheirSound) {
  Bench bench;
  // The fifth effect of the eight has the other name. All of them lie on a circle of radius 30
  // about the origin, at heights between -90 and -70.
  BOARD_Fireworks(1, 8);
  ASSERT_EQ(bench.CountCalls("effect"), 8);
  EXPECT_EQ(bench.calls[0].name, "PFX_FIREWORK01");
  EXPECT_EQ(bench.calls[4].name, "PFX_FIREWORK01D");
  EXPECT_EQ(bench.calls[5].name, "PFX_FIREWORK01");
  for (const auto& c : bench.calls) {
    EXPECT_NEAR(std::hypot(c.at.x, c.at.y), 30.0f, 1e-3f);
    EXPECT_LE(c.at.z, -70.0f);
    EXPECT_GE(c.at.z, -90.0f);
  }
  EXPECT_FLOAT_EQ(PlayState.fireworksSoundTimer, 1.4f);
  bench.ClearCalls();
  bench.effects = 0.5f;
  BOARD_Fireworks(2, 8);
  EXPECT_EQ(bench.CountCalls("effect"), 0) << "too few effects wanted";
  // Crackles come only in the last half second of the timer.
  int32_t early = 0, late = 0;
  // 150 frames of 0.01 s are 1.5 s, a little more than the 1.4 s checked above. The calls are
  // cleared after each frame, so every crackle is booked under the timer value of its own frame.
  for (int32_t i = 0; i < 150; i++) {
    bench.Frame(0.01f);
    (PlayState.fireworksSoundTimer >= 0.5f ? early : late) += bench.CountCalls("sound", "SND_FIREWORKS");
    bench.ClearCalls();
  }
  EXPECT_EQ(early, 0);
  EXPECT_GT(late, 0);
}

TEST(RulesTest, TheBoardsLoopingSounds) {
  Bench bench;
  PlayState.slideFlag = 1;
  FrameTimer.realClock = 0.0f;
  BOARD_UpdateSounds();
  // The flag is a request for one update: the call uses it up, and it has to be set again for the
  // sliding sound to go on.
  EXPECT_EQ(PlayState.slideFlag, 0);
  EXPECT_EQ(bench.CountCalls("emitter", std::to_string(BOARD_EMITTER_SLIDING)), 1);
  ASSERT_EQ(bench.CountCalls("max"), 1);
  EXPECT_FLOAT_EQ(Values(bench, "max")[0], 0.85f);
  bench.ClearCalls();
  PlayState.slideFlag = 1;
  // At full transition the sliding sound is not played even though it was asked for, while the
  // thrusters keep their emitter and are turned down to 0.
  PlayState.transitionLevel = 1.0f;
  BOARD_UpdateSounds();
  EXPECT_EQ(bench.CountCalls("emitter", std::to_string(BOARD_EMITTER_SLIDING)), 0);
  EXPECT_EQ(Values(bench, "max")[0], 0.0f) << "the thrusters are silent at the fade's start";
  EXPECT_EQ(bench.CountCalls("emitter", std::to_string(BOARD_EMITTER_THRUSTERS)), 1);
}

// The content's puzzle levels, played through the rules.
struct LevelRun {
  const char* file;
  // Each move names the cell its block stands in at that moment, after the moves before it, and
  // not the cell where the block started.
  std::vector<std::array<int32_t, 4>> moves;   // x, y, z, direction
};

// Loads a level and makes its moves one by one, letting the board come to rest after each. It uses
// EXPECT throughout, because the ASSERT macros of GoogleTest return without a value and cannot
// stand in a function that returns one.
int32_t Play(Bench& bench, const LevelRun& run) {
  EXPECT_TRUE(bench.LoadLevel(run.file));
  EXPECT_EQ(GameKind, 2);
  EXPECT_TRUE(bench.Settle()) << bench.Picture();
  for (const auto& m : run.moves) {
    EXPECT_TRUE(bench.Drag(m[0], m[1], m[2], m[3])) << m[0] << "," << m[1] << "," << m[2] << "\n"
                                                    << bench.Picture();
    EXPECT_TRUE(bench.Settle()) << bench.Picture();
    // One more frame after the rest lets the rules pass judge the finished move before the next
    // one begins.
    bench.Frame();
  }
  return (int32_t)run.moves.size();
}

TEST(RulesTest, TheContentsPuzzleLevelsAreSolvedByTheirMoves) {
  const LevelRun runs[] = {
      {"firststeps.lev", {{2, 1, 0, MY}}},
      {"hopover.lev", {{0, 0, 0, PX}}},
      {"slideaway.lev", {{0, 0, 0, PX}, {1, 1, 0, PX}}},
      {"symmetry.lev", {{2, 0, 0, PY}, {2, 2, 0, MY}, {0, 1, 0, PX}, {4, 1, 0, MX}}},
  };
  for (const LevelRun& run : runs) {
    SCOPED_TRACE(run.file);
    Bench bench;
    int32_t moves = Play(bench, run);
    EXPECT_EQ(LevelEndState, 2) << bench.Picture();
    // The counter must equal the number of drags, so blocks that fall or vanish as a result do not
    // count as moves.
    EXPECT_EQ(PlayState.movesMade, moves);
    EXPECT_LE(PlayState.movesMade, PlayState.moveLimit);
    EXPECT_EQ(bench.CountCalls("result"), 1);
    EXPECT_GT(PlayState.timeLeft, (float)PlayState.bestTime) << "solved fast enough for five stars";
  }
}

// Both runs walk one block to and fro for four moves without solving anything. Play expects every
// drag to be accepted, the fourth included; the level then ends in state 3, without a result call.
TEST(RulesTest, WrongMovesFailTheContentsPuzzleLevels) {
  const LevelRun runs[] = {
      // Back and forth past the limit of 3.
      {"firststeps.lev", {{2, 1, 0, PY}, {2, 2, 0, MY}, {2, 1, 0, PY}, {2, 2, 0, MY}}},
      // The green walks away from the metal.
      {"hopover.lev", {{2, 0, 1, MX}, {1, 0, 1, PX}, {2, 0, 1, MX}, {1, 0, 1, PX}}},
  };
  for (const LevelRun& run : runs) {
    SCOPED_TRACE(run.file);
    Bench bench;
    Play(bench, run);
    EXPECT_EQ(LevelEndState, 3) << bench.Picture();
    EXPECT_EQ(bench.CountCalls("result"), 0);
  }
}

}  // namespace
