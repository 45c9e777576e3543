// What a level begins with: the play state after a reset.
#include "board/start.h"

#include <gtest/gtest.h>

#include "board/board.h"

namespace {

TEST(StartTest, ResettingThePlayStateGivesTheStartValues) {
  PlayState.movesMade = 7;
  PlayState.timeLeft = 12.0f;
  LevelEndState = 3;
  PlayState.danger = PlayState.gameOver = 1;
  PlayState.dangerMeter = 0.7f;
  PlayState.chainCount = 4;
  PlayState.chainTimer = 6.0f;
  PlayState.waveWarningTimer = PlayState.waveTimer = 2.0f;
  PlayState.waveDropsLeft = 5;
  PlayState.gemsInARow = 2;
  PlayState.bombCountdown = 30;
  PlayState.slideFlag = 1;
  PlayState.recolourCooldown = 0.0f;
  PlayState.landingSoundCooldown = 0.0f;
  PlayState.fireworksSoundTimer = 1.4f;
  // Kept across a reset: the level's limits, the score and the arcade clock.
  PlayState.moveLimit = 9;
  PlayState.score = 1234;
  PlayState.arcadeMinutes = 4.5f;
  BOARD_ResetPlayState();
  EXPECT_EQ(PlayState.movesMade, 0);
  EXPECT_EQ(PlayState.timeLeft, 0.0f);
  EXPECT_EQ(LevelEndState, 0);
  EXPECT_EQ(PlayState.danger, 0);
  EXPECT_EQ(PlayState.gameOver, 0);
  EXPECT_EQ(PlayState.dangerMeter, 0.0f);
  EXPECT_EQ(PlayState.chainCount, 0);
  EXPECT_EQ(PlayState.chainTimer, 0.0f);
  EXPECT_EQ(PlayState.waveWarningTimer, 0.0f);
  EXPECT_EQ(PlayState.waveTimer, 0.0f);
  EXPECT_EQ(PlayState.waveDropsLeft, 0);
  EXPECT_EQ(PlayState.gemsInARow, 0);
  EXPECT_EQ(PlayState.bombCountdown, -1);
  EXPECT_EQ(PlayState.slideFlag, 0);
  EXPECT_FLOAT_EQ(PlayState.recolourCooldown, 0.1f);
  EXPECT_FLOAT_EQ(PlayState.landingSoundCooldown, 0.5f);
  EXPECT_EQ(PlayState.fireworksSoundTimer, 0.0f);
  EXPECT_EQ(PlayState.moveLimit, 9);
  EXPECT_EQ(PlayState.score, 1234);
  EXPECT_EQ(PlayState.arcadeMinutes, 4.5f);
}

}  // namespace
