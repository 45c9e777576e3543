// The arcade and puzzle panels: their texts, when the warnings blink, the
// gem chain's countdown with one tick and one cue a second on the recording
// sound device, and the signs drawn by the real device from the built
// archive's art, hanging in the top corners at rest and slid away at the
// end of a level.
#include "scenery/hudpanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "board/blocktype.h"
#include "board/board.h"
#include "scenery/hud_fixture.h"
#include "scenery/hud.h"
#include "scenery/hudbanner.h"
#include "scenery/mascot.h"

namespace {

struct TextCase {
  int32_t panel;
  int32_t score, level, moves, limit;
  float timeLeft;
  const char* text;
};

TEST(HudPanelTest, ThePanelsWriteScoreLevelTimeAndMoves) {
  const TextCase cases[] = {
    {HUD_PANEL_SCORE, 12345, 0, 0, 0, 0.0f, "00012345"},
    {HUD_PANEL_SCORE, 0, 0, 0, 0, 0.0f, "00000000"},
    {HUD_PANEL_LEVEL, 0, 7, 0, 0, 0.0f, "07"},
    {HUD_PANEL_LEVEL, 0, 12, 0, 0, 0.0f, "12"},
    {HUD_PANEL_TIME, 0, 0, 0, 0, 59.99f, "00:59"},
    {HUD_PANEL_TIME, 0, 0, 0, 0, 600.0f, "10:00"},
    {HUD_PANEL_TIME, 0, 0, 0, 0, 0.0f, "00:00"},
    {HUD_PANEL_TIME, 0, 0, 0, 0, -2.5f, "00:00"},   // time up never shows below zero
    {HUD_PANEL_MOVES, 0, 0, 3, 10, 0.0f, "3/10"},
    {HUD_PANEL_MOVES, 0, 0, 11, 10, 0.0f, "11/10"},
  };
  for (const TextCase& c : cases) {
    PlayState = PlayStateRec{};
    PlayState.score = c.score;
    PlayState.arcadeLevel = c.level;
    PlayState.movesMade = c.moves;
    PlayState.moveLimit = c.limit;
    PlayState.timeLeft = c.timeLeft;
    char text[32];
    HUD_PanelText(c.panel, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
  PlayState = PlayStateRec{};
}

struct WarningCase {
  const char* what;
  float transition, clock, timeLeft;
  int32_t moves, limit;
  bool time, movesShown;
};

TEST(HudPanelTest, TheWarningsBlinkThreeTimesASecondAtRestNearTheLimits) {
  const WarningCase cases[] = {
    {"10.0 s left, an odd third", 0.0f, 0.4f, 10.0f, 7, 10, true, true},
    {"10.01 s left, 4 moves left", 0.0f, 0.4f, 10.01f, 6, 10, false, false},
    {"an even third", 0.0f, 0.7f, 3.0f, 9, 10, false, false},
    {"the next odd third", 0.0f, 1.01f, 3.0f, 9, 10, true, true},
    {"while the level fades", 0.3f, 0.4f, 3.0f, 9, 10, false, false},
    {"no moves left", 0.0f, 0.4f, 30.0f, 10, 10, false, true},
  };
  for (const WarningCase& c : cases) {
    EXPECT_EQ(HUD_TimeWarningShown(c.transition, c.clock, c.timeLeft), c.time) << c.what;
    EXPECT_EQ(HUD_MovesWarningShown(c.transition, c.clock, c.moves, c.limit), c.movesShown) << c.what;
  }
}

struct CueCase {
  int32_t seconds, chain, gems, columns;
  int32_t cue;
};

TEST(HudPanelTest, TheChainCuesFollowTheSecondsTheChainAndTheGemsLeft) {
  const CueCase cases[] = {
    {8, 1, 14, 16, MASCOT_REACT_TRYBONUS},   // more gems than columns - 3: try for the bonus
    {8, 1, 13, 16, MASCOT_REACT_CHAIN1},
    {8, 2, 30, 16, MASCOT_REACT_CHAIN1},
    {8, 3, 0, 16, MASCOT_REACT_CHAIN3},
    {8, 4, 0, 16, MASCOT_REACT_CHAIN4},
    {8, 7, 0, 16, MASCOT_REACT_CHAIN5},
    {8, 0, 30, 16, 0},
    {5, 1, 0, 16, MASCOT_REACT_COUNT5},
    {4, 1, 0, 16, MASCOT_REACT_COUNT4},
    {3, 1, 0, 16, MASCOT_REACT_COUNT3},
    {2, 1, 0, 16, MASCOT_REACT_COUNT2},
    {1, 1, 20, 16, MASCOT_REACT_COUNT1},     // more than columns + 3 gems still to clear
    {1, 1, 19, 16, MASCOT_REACT_OHWELL},
    {9, 1, 0, 16, 0},
    {7, 1, 0, 16, 0},
    {6, 1, 0, 16, 0},
    {0, 1, 0, 16, 0},
  };
  for (const CueCase& c : cases)
    EXPECT_EQ(HUD_ChainCue(c.seconds, c.chain, c.gems, c.columns), c.cue)
        << c.seconds << " s, chain " << c.chain << ", " << c.gems << " gems";
}

TEST(HudPanelTest, ThePanelsHangInTheTopCornersAndSlideOffOutward) {
  for (int32_t panel = 0; panel < HUD_PANELS; panel++) {
    float x, y, a, x1, y1, a1;
    HUD_PanelPlace(panel, 0.0f, 0.0f, &x, &y, &a);
    HUD_PanelPlace(panel, 1.0f, 0.0f, &x1, &y1, &a1);
    const bool left = panel == HUD_PANEL_SCORE || panel == HUD_PANEL_TIME;
    EXPECT_LT(y, 0.1f) << panel;
    EXPECT_LT(y1, -0.3f) << panel << ": slid up off the screen";
    if (left) {
      EXPECT_LT(x, 0.2f) << panel;
      EXPECT_LT(x1, x - 0.25f) << panel << ": and to the left";
    } else {
      EXPECT_GT(x, 0.8f) << panel;
      EXPECT_GT(x1, x + 0.35f) << panel << ": and to the right";
    }
    EXPECT_EQ(a, a1) << "the sway follows the clock alone";
  }
  // The moves panel sways by a sine of minus the clock, the others by cosines.
  float x, y, a;
  HUD_PanelPlace(HUD_PANEL_MOVES, 0.0f, 1.0f, &x, &y, &a);
  EXPECT_FLOAT_EQ(a, 0.1f * std::sin(-1.4f) - 0.05f);
  EXPECT_FLOAT_EQ(x, 0.88f + 0.03f * std::cos(0.5f));
  EXPECT_FLOAT_EQ(y, 0.07f - 0.02f * std::sin(0.8f));
  HUD_PanelPlace(HUD_PANEL_SCORE, 0.5f, 2.0f, &x, &y, &a);
  EXPECT_FLOAT_EQ(a, 0.06f * std::cos(2.4f) - 0.03f);
  EXPECT_FLOAT_EQ(x, 0.13f - 0.3f - 0.016f * std::cos(1.8f));
  EXPECT_FLOAT_EQ(y, 0.07f - 0.2f - 0.02f * std::sin(2.6f));
}

/*---- the gem chain on the recording sound device ----*/

class HudChainTest : public hud_fixture::HudSoundTest {
 protected:
  void SetUp() override {
    HudSoundTest::SetUp();
    Load("SND_BOMBTICK");
    PlayState = PlayStateRec{};
    HudPanelState = HudPanelStateRec{};
    MascotState = MascotStateRec{};
    FrameTimer.smoothedFrameSeconds = FrameTimer.scaledFrameSeconds = 0.01f;
    BOARD_Map = BoardMap{};
    BOARD_Map.width = BOARD_Map.height = 4;
    for (int32_t i = 0; i < 16; i++) BOARD_Map.shape[i] = 1;
  }
  void TearDown() override {
    PlayState = PlayStateRec{};
    BLOCK_Types[BT_GEM].liveCount = 0;
    MascotState = MascotStateRec{};
    HudSoundTest::TearDown();
  }
};

TEST_F(HudChainTest, ACountdownTicksAndCuesOnceASecondAndEndsTheChain) {
  PlayState.chainTimer = 10.0f;
  PlayState.chainCount = 1;
  BLOCK_Types[BT_GEM].liveCount = 14;   // more than the 16 columns less 3
  std::vector<int32_t> cues;
  int frames = 0;
  while (PlayState.chainTimer > 0.0f && frames < 2000) {
    MascotState = MascotStateRec{};
    HUD_DrawArcade();
    if (MascotState.pending >= 0) cues.push_back(MascotState.pending);
    frames++;
  }
  EXPECT_NEAR(frames, 1000, 2);
  // Seconds 9 down to 0 each tick once, later ones lower.
  EXPECT_EQ(FakeAudio.Count("Play"), 10);
  const std::vector<int32_t> expected = {MASCOT_REACT_TRYBONUS, MASCOT_REACT_COUNT5, MASCOT_REACT_COUNT4,
                                         MASCOT_REACT_COUNT3,   MASCOT_REACT_COUNT2, MASCOT_REACT_OHWELL};
  EXPECT_EQ(cues, expected);
  EXPECT_EQ(PlayState.chainCount, 1) << "kept until the frame after the end";
  HUD_DrawArcade();
  EXPECT_EQ(PlayState.chainCount, 0);
  EXPECT_EQ(HudPanelState.lastTickSecond, -1);
  EXPECT_EQ(HudPanelState.lastCueSecond, -1);
  EXPECT_EQ(FakeAudio.Count("Play"), 10);
}

TEST_F(HudChainTest, APausedGameHoldsTheChain) {
  PlayState.chainTimer = 4.5f;
  FrameTimer.scaledFrameSeconds = 0.0f;
  for (int i = 0; i < 100; i++) HUD_DrawArcade();
  EXPECT_EQ(PlayState.chainTimer, 4.5f);
  EXPECT_EQ(FakeAudio.Count("Play"), 1) << "one tick for the second it stands in";
}

/*---- the signs on the real device ----*/

class HudPanelDeviceTest : public hud_fixture::HudDeviceTest {
 protected:
  bool Screen() override {
    if (GameKind == 3) HUD_DrawArcade();
    else HUD_DrawPuzzle();
    return false;
  }
};

TEST_F(HudPanelDeviceTest, APuzzleShowsItsClockAndMovesSignsAndTheyLeaveWithTheLevel) {
  GameKind = 2;
  PlayState.timeLeft = 95.0f;
  PlayState.moveLimit = 6;
  PlayState.movesMade = 1;
  Frame();
  float x, y, a;
  // The clock sign's plate above its window, the moves sign's the same.
  HUD_PanelPlace(HUD_PANEL_TIME, 0.0f, 0.0f, &x, &y, &a);
  EXPECT_GE(LitAround(x, y - 0.05f), 60);
  HUD_PanelPlace(HUD_PANEL_MOVES, 0.0f, 0.0f, &x, &y, &a);
  EXPECT_GE(LitAround(x, y - 0.05f), 60);
  // The middle of the screen is left to the board.
  EXPECT_EQ(LitAround(0.5f, 0.5f), 0);

  // Without a move limit there is no moves sign.
  PlayState.moveLimit = 0;
  Frame();
  EXPECT_EQ(LitAround(x, y - 0.05f), 0);

  // At the end of a level the signs have slid off the screen.
  PlayState.moveLimit = 6;
  PlayState.transitionLevel = 1.0f;
  Frame();
  HUD_PanelPlace(HUD_PANEL_TIME, 0.0f, 0.0f, &x, &y, &a);
  EXPECT_EQ(LitAround(x, y - 0.05f), 0);
  HUD_PanelPlace(HUD_PANEL_MOVES, 0.0f, 0.0f, &x, &y, &a);
  EXPECT_EQ(LitAround(x, y - 0.05f), 0);
}

TEST_F(HudPanelDeviceTest, ArcadePlayShowsTheScoreAndLevelSigns) {
  GameKind = 3;
  PlayState.score = 4200;
  PlayState.arcadeLevel = 3;
  Frame();
  float x, y, a;
  HUD_PanelPlace(HUD_PANEL_SCORE, 0.0f, 0.0f, &x, &y, &a);
  EXPECT_GE(LitAround(x, y - 0.05f), 60);
  HUD_PanelPlace(HUD_PANEL_LEVEL, 0.0f, 0.0f, &x, &y, &a);
  EXPECT_GE(LitAround(x, y - 0.05f), 60);
  // The menu panel in the bottom right corner.
  EXPECT_GE(LitAround(0.9f, 0.985f), 60);
}

}  // namespace
