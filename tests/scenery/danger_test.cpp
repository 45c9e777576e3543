// Danger and game over under fixed frame times: the meter, the countdown
// with its alarm and the worried mascot, the game over (blocks flung once
// each, the platform broken, the room shaken), its cancel, the rumble, the
// lift scroll, the board sway and the ring's patterns.
#include "scenery/danger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scenery/scenery_fixture.h"

namespace {

using scenerytest::asked;

class DangerTest : public scenerytest::SceneryTest {
 protected:
  void SetUp() override {
    SceneryTest::SetUp();
    ASSERT_NE(LoadSound("SND_ALARM"), 0);
    ASSERT_NE(LoadSound("SND_EXPLO"), 0);
    SetFullBoard(4, 4);
    ROOM_MeasureBoard();
    FrameTimer.scaledFrameSeconds = 0.01f;
  }

  // Frames of the danger update alone, the game clock running; every time
  // the mascot is asked to worry it is counted (and the ask taken away).
  int worries = 0;
  void Updates(int n) {
    for (int i = 0; i < n; i++) {
      ROOM_UpdateDanger();
      FrameTimer.gameClock += FrameTimer.scaledFrameSeconds;
      if (MascotState.pending == MASCOT_REACT_OHOH) {
        worries++;
        MascotState.pending = -1;
      }
    }
  }

  // A block object with its record registered in the board's cells.
  static Block* PlaceBlock(int32_t type, const Vector& at) {
    Object* obj = OBJ_New(nullptr, nullptr);
    Block* block = (Block*)MEM_Calloc(sizeof(Block), "test block");
    obj->buffer = block;
    block->object = obj;
    block->type = type;
    obj->transform.position = at;
    BOARD_RegisterBlock(block, obj);
    return block;
  }
};

/*---- the countdown ----*/

TEST_F(DangerTest, AHighStackCountsDownFromFiveToTheExplosion) {
  GameKind = 3;
  PlayState.danger = 1;
  // The meter fills at 0.5 a second: full after two seconds.
  Updates(199);
  EXPECT_LT(PlayState.dangerMeter, 1.0f);
  EXPECT_EQ(DangerState.countdown, 0.0f);
  Updates(2);
  EXPECT_FLOAT_EQ(PlayState.dangerMeter, 1.0f);
  EXPECT_GT(DangerState.countdown, 0.0f);

  // Five numbers, one alarm a second, the worried mascot once past 0.7.
  std::vector<int> numbers;
  int frames = 201;
  int gameOverFrame = -1;
  while (frames < 1000 && gameOverFrame < 0) {
    Updates(1);
    frames++;
    if (LevelEndState == 3) gameOverFrame = frames;
    const int shown = DangerState.shown;
    if (numbers.empty() || numbers.back() != shown) numbers.push_back(shown);
  }
  // As drawn, the explosion's frame too: never a 0.
  EXPECT_EQ(numbers, (std::vector<int>{5, 4, 3, 2, 1}));
  // One a second from the countdown's start; the last rings with the explosion.
  EXPECT_EQ(Plays("SND_ALARM"), 6);
  EXPECT_EQ(worries, 1);
  // Two seconds to fill, five to count: the game over near seven.
  EXPECT_NEAR(gameOverFrame * 0.01f, 7.0f, 0.05f);
  EXPECT_EQ(PlayState.gameOver, 1);
  EXPECT_EQ(DangerState.countdown, 0.0f);
  // Once: the meter only decays from now on, and no more alarms sound.
  Updates(300);
  EXPECT_EQ(DangerState.shown, -1) << "no number once the game is over";
  EXPECT_EQ(Plays("SND_ALARM"), 6);
  EXPECT_LT(PlayState.dangerMeter, 0.1f);
  EXPECT_EQ(LevelEndState, 3);
}

TEST_F(DangerTest, ADangerShorterThanTwoSecondsOnlyWarnsAndFallsBack) {
  GameKind = 3;
  PlayState.danger = 1;
  Updates(150);
  EXPECT_NEAR(PlayState.dangerMeter, 0.75f, 1e-3f);
  EXPECT_EQ(DangerState.countdown, 0.0f);
  EXPECT_EQ(Plays("SND_ALARM"), 0);
  PlayState.danger = 0;
  Updates(100);
  EXPECT_NEAR(PlayState.dangerMeter, 0.25f, 1e-3f);
  Updates(100);
  EXPECT_EQ(PlayState.dangerMeter, 0.0f);
  EXPECT_EQ(LevelEndState, 0);
}

TEST_F(DangerTest, ACountdownCancelledFallsBackAndMayWorryTheMascotAgain) {
  GameKind = 3;
  PlayState.danger = 1;
  Updates(200 + 400);   // full, then four seconds of countdown
  EXPECT_GT(DangerState.countdown, 0.75f);
  EXPECT_EQ(worries, 1);
  const int alarms = Plays("SND_ALARM");
  // The stack is cleared: the countdown falls four times faster than it rose.
  PlayState.danger = 0;
  Updates(25);
  EXPECT_EQ(DangerState.countdown, 0.0f);
  EXPECT_EQ(LevelEndState, 0);
  EXPECT_EQ(PlayState.gameOver, 0);
  // In danger again before the meter is empty: it is full again a quarter
  // of a second later and the countdown starts over; the worry comes again.
  PlayState.danger = 1;
  Updates(26 + 400);
  EXPECT_EQ(worries, 2);
  EXPECT_GT(Plays("SND_ALARM"), alarms);
  EXPECT_EQ(LevelEndState, 0);
  Updates(150);
  EXPECT_EQ(LevelEndState, 3);
}

TEST_F(DangerTest, APuzzleInDangerCountsItsTimeButExplodesFiveSecondsAfterTheMeterFills) {
  GameKind = 2;
  PlayState.danger = 1;
  PlayState.timeLeft = 4.5f;
  Updates(201);
  Updates(480);
  EXPECT_EQ(LevelEndState, 0);
  EXPECT_EQ(worries, 0);   // the worry is the arcade's
  Updates(30);
  EXPECT_EQ(LevelEndState, 3);
}

TEST_F(DangerTest, AnEndedLevelHasNoGameOver) {
  GameKind = 3;
  LevelEndState = 2;
  PlayState.danger = 1;
  Updates(800);
  EXPECT_EQ(PlayState.gameOver, 0);
  EXPECT_EQ(LevelEndState, 2);
}

/*---- the game over ----*/

TEST_F(DangerTest, TheGameOverFlingsEveryBlockOnceAndBreaksThePlatform) {
  GameKind = 3;
  // A big block over 2 x 2 x 2 cells (the others hold the filler), one
  // between two cells and one plain.
  Block* big = PlaceBlock(BT_BLOCK2, Vector{0, 0, 0});
  Block* between = PlaceBlock(BT_RED, Vector{2.5f, 3, 0});
  Block* plain = PlaceBlock(BT_BLUE, Vector{3, 0, 1});
  ASSERT_EQ(BOARD_BlockAt(BOARD_CellIndex(1, 1, 1)), &BOARD_Filler);
  ASSERT_EQ(BOARD_BlockAt(BOARD_CellIndex(3, 3, 0)), between);
  ASSERT_TRUE(scenerytest::RegisterMascot());
  ROOM_SpawnSetPieces();
  ROOM_BuildBoard();
  Frames(1);   // the platform makes its ring
  const int tiles = CountByProcess(ROOM_IdleProcess);
  ASSERT_GT(tiles, 0);
  ASSERT_EQ(CountByProcess(ROOM_PlatformProcess), 1);
  ASSERT_EQ(CountByProcess(MASCOT_MoodProcess), 1);
  ASSERT_NE(DISCO_RingGroup(), -1);
  ASSERT_EQ(CountByProcess(DISCO_Process), 64);

  ROOM_GameOver();
  EXPECT_EQ(LevelEndState, 3);
  EXPECT_EQ(PlayState.gameOver, 1);
  EXPECT_FLOAT_EQ(DangerState.rumble, 1.5f);
  EXPECT_FLOAT_EQ(CamState.shake, 1.5f);
  EXPECT_EQ(DISCO_RingGroup(), -1);
  EXPECT_EQ(CountByProcess(DISCO_Process), 0);
  EXPECT_EQ(CountByProcess(MASCOT_MoodProcess), 0);
  EXPECT_EQ(CountByProcess(OBJ_IdleProcess), 0);   // the mascot's nose
  EXPECT_EQ(CountByProcess(ROOM_IdleProcess), 0);
  EXPECT_EQ(CountByProcess(ROOM_PlatformProcess), 0);
  EXPECT_EQ(CountByProcess(ROOM_DebrisProcess), 4);
  EXPECT_EQ(CountByProcess(ROOM_DoorEyeProcess), 18);   // the iris stays to close
  EXPECT_GT(FxFlashes[FX_FLASH_BIGBOMB_A].timer + FxFlashes[FX_FLASH_BIGBOMB_A].counter, 0.0f);

  // Each block flies away from the board's centre (1.5, 1.5), upper layers
  // faster, for a time drawn as 0.02 + 1.5 r (r in 0..1).
  for (Block* b : {big, between, plain}) {
    const float fly = b->object->floatVars[2];
    EXPECT_GE(fly, 0.02f);
    EXPECT_LE(fly, 1.52f);
  }
  auto near = [](const Vector& v, const Vector& want) {
    return std::fabs(v.x - want.x) <= 5.0f && std::fabs(v.y - want.y) <= 5.0f && std::fabs(v.z - want.z) <= 5.0f;
  };
  // The big block is met first at its own cell (0, 0, 0).
  EXPECT_TRUE(near(big->object->velocity, Vector{-15, -15, 0}));
  EXPECT_TRUE(near(plain->object->velocity, Vector{15, -15, 15}));
  // The block between two cells is flung once, from the first cell it is
  // met in (x = 2, then x = 3 would have flung it again from there).
  EXPECT_TRUE(near(between->object->velocity, Vector{5, 15, 0}));
  EXPECT_FALSE(near(between->object->velocity, Vector{15, 15, 0}));
  EXPECT_EQ(BOARD_Filler.object, nullptr);
}

TEST_F(DangerTest, TheRumblePlaysTheExplosionNowAndThenUntilItRunsOut) {
  DangerState.rumble = 1.5f;
  FrameTimer.scaledFrameSeconds = 0.02f;
  HudState.pause = 1;
  Updates(50);
  EXPECT_EQ(Plays("SND_EXPLO"), 0);
  EXPECT_FLOAT_EQ(DangerState.rumble, 1.5f);
  HudState.pause = 0;
  Updates(75);
  EXPECT_LT(DangerState.rumble, 0.001f);
  const int plays = Plays("SND_EXPLO");
  EXPECT_GT(plays, 5);    // one in five of 75 frames
  EXPECT_LT(plays, 30);
  Updates(50);
  EXPECT_EQ(Plays("SND_EXPLO"), plays);
  EXPECT_FLOAT_EQ(ROOM_Rumble(), DangerState.rumble);
}

/*---- the lift and the sway ----*/

TEST_F(DangerTest, TheLiftScrollsDownAndWrapsByOneLength) {
  RoomState.liftLength = 43.2f;
  RoomState.liftScroll = 0.1f;
  FrameTimer.scaledFrameSeconds = 0.02f;
  Updates(1);
  EXPECT_NEAR(RoomState.liftScroll, 0.1f - 0.4f + 43.2f, 1e-4f);
  RoomState.liftScroll = 50.0f;   // a longer room's scroll in a shorter one
  Updates(1);
  EXPECT_NEAR(RoomState.liftScroll, 50.0f - 0.4f - 43.2f, 1e-4f);
  // No lift measured: it stays, never wrapping by nothing.
  RoomState.liftLength = 0.0f;
  Updates(10);
  EXPECT_EQ(RoomState.liftScroll, 0.0f);
}

TEST_F(DangerTest, TheEditorsRoomSettlesStillAndAFadingLevelStandsHigher) {
  GameKind = 0;
  FrameTimer.gameClock = 3.0f;
  FrameTimer.scaledFrameSeconds = 0.05f;
  Updates(400);
  EXPECT_NEAR(DangerState.swayAmount, 1.0f, 1e-4f);
  Matrix identity;
  MAT_SetIdentity(identity);
  vecexpect::ExpectMatrixNear(DangerState.swayMatrix, identity, 1e-3f, "editor sway");
  vecexpect::ExpectMatrixNear(DangerState.swayRotation, identity, 1e-3f, "editor rotation");

  PlayState.transitionLevel = 1.0f;
  GameKind = 3;
  Updates(1);
  EXPECT_NEAR(DangerState.swayMatrix.m[3][2], 80.0f, 1e-3f);
  vecexpect::ExpectMatrixNear(DangerState.swayRotation, identity, 1e-4f, "held calm while fading");
  PlayState.transitionLevel = 0.5f;
  Updates(1);
  EXPECT_NEAR(DangerState.swayMatrix.m[3][2], 40.0f, 0.2f);   // and what little drift the calm keeps

  // In play the room keeps some of its drift and tilt; full danger rocks it.
  PlayState.transitionLevel = 0.0f;
  Updates(200);
  EXPECT_NEAR(DangerState.swayAmount, 0.85f, 0.01f);
  const float calmTilt = 1.0f - DangerState.swayUp.z;
  EXPECT_GT(calmTilt, 0.0f);
  PlayState.dangerMeter = 1.0f;
  float wild = 0.0f;
  for (int i = 0; i < 100; i++) {
    FrameTimer.gameClock += 0.05f;
    DangerState.countdown = 0.5f;
    ROOM_UpdateDanger();
    PlayState.dangerMeter = 1.0f;
    PlayState.danger = 1;
    wild = std::fmax(wild, 1.0f - DangerState.swayUp.z);
  }
  EXPECT_GT(wild, 5.0f * calmTilt);
  // The camera reads the same axes.
  Vector side, forward;
  float level;
  ROOM_BoardSway(&side, &forward, &level);
  vecexpect::ExpectVecEq(side, DangerState.swayForward);
  vecexpect::ExpectVecEq(forward, DangerState.swayUp);
}

/*---- the ring ----*/

TEST_F(DangerTest, TheRingShowsTheIntroTheDangerAndTheNextDrop) {
  const int32_t ring = DISCO_MakeRing(8, 0, 0, 0, 0, 1, true);
  ASSERT_NE(ring, -1);
  DISCO_SetRingGroup(ring);
  struct Case {
    const char* what;
    float transition;
    int levelEnd;
    bool danger;
    int gameKind;
    int next;
    int before;    // what the ring played before
    int pattern;   // what it plays after
    int colour;    // pattern 2's first seven steps, 0 unchanged
  };
  const std::vector<Case> cases = {
      {"intro", 1.0f, 0, false, 3, 1, 0, 11, 0},
      {"end", 0.3f, 3, false, 3, 1, 0, 12, 0},
      {"danger", 0.0f, 0, true, 3, 1, 0, 10, 0},
      {"arcade, a red drop next", 0.0f, 0, false, 3, 1, 0, 2, DISCO_RED},
      {"arcade, a yellow drop next", 0.0f, 0, false, 3, 5, 0, 2, DISCO_YELLOW},
      {"arcade, a bomb next", 0.0f, 0, false, 3, BT_BOMB3, 11, 2, DISCO_WHITE},
      {"arcade, a match's blink still playing", 0.0f, 0, false, 3, 1, 4, 4, 0},
      {"a puzzle: dark", 0.0f, 0, false, 2, 1, 11, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DISCO_CountSteps();
    DiscoPattern* drop = DISCO_FindPattern(2);
    ASSERT_NE(drop, nullptr);
    for (int i = 0; i < 7; i++) drop->steps[i] = 0;
    DISCO_SetPattern(ring, c.before);
    PlayState.transitionLevel = c.transition;
    LevelEndState = c.levelEnd;
    PlayState.danger = c.danger;
    PlayState.dangerMeter = 0.0f;
    PlayState.difficulty = 0.25f;
    PlayState.nextDropType = c.next;
    DangerState.countdown = 0.0f;
    GameKind = c.gameKind;
    Updates(1);
    EXPECT_EQ(DISCO_GetPattern(ring), c.pattern);
    if (c.colour) {
      for (int i = 0; i < 7; i++) EXPECT_EQ(drop->steps[i], c.colour) << i;
      EXPECT_EQ(drop->steps[7], 0);
      // It chases faster as the game gets harder.
      EXPECT_FLOAT_EQ(drop->period, 0.75f * 0.02f + 0.01f);
    }
  }
  // The danger pattern chases faster as the countdown runs.
  PlayState.transitionLevel = 0.0f;
  LevelEndState = 0;
  PlayState.danger = 1;
  PlayState.dangerMeter = 1.0f;
  DangerState.countdown = 0.5f;
  FrameTimer.scaledFrameSeconds = 0.0f;
  Updates(1);
  EXPECT_FLOAT_EQ(DISCO_FindPattern(10)->period, 0.04f - 0.03f * 0.5f);
  // No ring: nothing changes.
  DISCO_SetRingGroup(-1);
  DISCO_SetPattern(ring, 0);
  PlayState.danger = 0;
  Updates(3);
  EXPECT_EQ(DISCO_GetPattern(ring), 0);
  EXPECT_EQ(DISCO_DropColour(BT_PURPLE), DISCO_PURPLE);
}

}  // namespace
