// A block's animation and removal calls: timers by state, random mine bobs
// in their ranges, and the particles and flash of a matched colour block.
#include "board/block.h"

#include <gtest/gtest.h>

#include "board/services.h"
#include "shell/maths.h"
#include "support/board_bench.h"
#include "world/obj.h"

using boardbench::Bench;

namespace {

TEST(BlockTest, AnimationStatesSetTheirTimers) {
  Block block{};
  for (int32_t state : {1, 2, 3, 4}) {
    BLOCK_SetAnim(&block, state);
    EXPECT_EQ(block.animState, state);
    EXPECT_EQ(block.animTimer, 1.0f);
  }
  for (int32_t state : {0, 7, 8, 9, 10}) {
    block.animTimer = 0.5f;
    BLOCK_SetAnim(&block, state);
    EXPECT_EQ(block.animState, state);
    EXPECT_EQ(block.animTimer, 0.0f);
  }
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Bench bench;
    Block* block = bench.Put(c.type, 1, 2, 0);
    BLOCK_SetGone(block, c.state);
    EXPECT_EQ(block->removalState, c.state);
    if (!c.effect) {
      EXPECT_TRUE(bench.calls.empty());
      continue;
    }
    ASSERT_EQ(bench.calls.size(), 2u);
    EXPECT_EQ(bench.calls[0].name, c.effect);
    EXPECT_EQ(bench.calls[0].at.z, 0.5f) << "half a cell above";
    EXPECT_EQ(bench.calls[1].what, "flash");
    EXPECT_EQ(bench.calls[1].value, c.flash);
  }
  // The effects setting decides: a burst above 0.6, a flash above 0.9.
  Bench bench;
  bench.effects = 0.8f;
  BLOCK_SetGone(bench.Put(BT_BLUE, 0, 0, 0), BLOCK_GONE_MATCHED);
  EXPECT_EQ(bench.CountCalls("effect"), 1);
  EXPECT_EQ(bench.CountCalls("flash"), 0);
  bench.effects = 0.6f;
  BLOCK_SetGone(bench.Put(BT_BLUE, 1, 0, 0), BLOCK_GONE_MATCHED);
  EXPECT_EQ(bench.CountCalls("effect"), 1);
}

TEST(BlockTest, ClearingTheSelectionForgetsEveryBlock) {
  Block block{};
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

}  // namespace
