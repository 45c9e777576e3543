// Banners, the move hint and the menu panel: the GO sign drawn by the real
// device as it fades in, stands and turns away; the level-up banner shown
// below 0.6 of its timer and arming the wave alarm at its end; the wave
// warning's alarm once a second on the recording sound device; the move
// hint's state over the mouse, the pause, the transition and the hold; and
// its arrows drawn only once a block has been held half a second.
#include "scenery/hudbanner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/move.h"
#include "render/render_fixture.h"
#include "scenery/hud.h"
#include "scenery/hud_fixture.h"
#include "shell/maths.h"
#include "shell/mouse.h"
#include "ui/widget.h"
#include "world/obj.h"

namespace {

/*---- the GO sign and the level-up banner on the real device ----*/

class BannerDeviceTest : public hud_fixture::HudDeviceTest {
 protected:
  bool Screen() override {
    HUD_DrawGo();
    HUD_DrawLevelUp();
    return false;
  }
  // Green pixels of the sign, and how bright they are in all.
  void Green(int* count, long* brightness) {
    *count = 0;
    *brightness = 0;
    for (uint32_t c : Pixels()) {
      const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
      if (g > 40 && g > r + 20 && g > b + 20) {
        (*count)++;
        *brightness += g;
      }
    }
  }
  // One frame of the sign at p of its 1.8 seconds.
  void GoAt(float p) {
    HudState.goTimer = 1.0f - p + FrameTimer.smoothedFrameSeconds / HUD_GO_SECONDS;
    Frame();
  }
};

TEST_F(BannerDeviceTest, TheGoSignFadesInAtFullSizeThenTurnsAwayShrinking) {
  int count[5];
  long bright[5];
  const float ps[5] = {0.05f, 0.2f, 0.5f, 0.75f, 0.999f};
  for (int i = 0; i < 5; i++) {
    GoAt(ps[i]);
    Green(&count[i], &bright[i]);
  }
  // Half faded in at 0.05 (its first 0.18 s): the same area, half as bright.
  EXPECT_NEAR(count[0], count[1], count[1] / 5);
  EXPECT_LT(bright[0], bright[1] * 3 / 4);
  // Full size and opaque until half of its time has passed.
  EXPECT_GT(count[1], 40000) << "a disc over most of 0.44 of the screen's width";
  EXPECT_NEAR(count[2], count[1], count[1] / 20);
  // At 0.75 it has shrunk to sin(pi/4) of its size: half its area.
  EXPECT_NEAR(count[3], count[1] / 2, count[1] / 8);
  // At its end nearly nothing is left, and then nothing.
  EXPECT_LT(count[4], count[1] / 50);
  Frame();
  EXPECT_EQ(HudState.goTimer, 0.0f);
  Green(&count[0], &bright[0]);
  EXPECT_EQ(count[0], 0);
  Frame();
  Green(&count[0], &bright[0]);
  EXPECT_EQ(count[0], 0);
}

TEST_F(BannerDeviceTest, TheLevelUpBannerShowsBelowItsLastSixTenthsAndArmsTheWaveAlarm) {
  PlayState.arcadeLevel = 3;
  PlayState.levelUpBanner = 0.9f;
  FrameTimer.scaledFrameSeconds = 0.02f;
  int frames = 0;
  int shownFrames = 0;
  while (PlayState.levelUpBanner > 0.0f && frames < 200) {
    const bool hidden = PlayState.levelUpBanner - 0.01f >= 0.6f;
    Frame();
    frames++;
    const int lit = LitIn(0.2f, 0.44f, 0.8f, 0.62f);
    if (hidden) {
      EXPECT_EQ(lit, 0) << "frame " << frames;
    } else if (PlayState.levelUpBanner > 0.25f && PlayState.levelUpBanner < 0.45f) {
      // Grown to full size, not yet fading.
      EXPECT_GT(lit, 200) << "frame " << frames;
    }
    shownFrames += lit > 0;
    if (PlayState.levelUpBanner > 0.0f) {
      EXPECT_EQ(HudBannerState.waveAlarm, 0);
    }
  }
  // 0.9 at half the scaled seconds: 90 frames of 0.02 s, the last 60 shown.
  EXPECT_NEAR(frames, 90, 1);
  EXPECT_NEAR(shownFrames, 60, 2);
  EXPECT_EQ(HudBannerState.waveAlarm, 1);
  EXPECT_EQ(PlayState.waveTimer, 1.0f) << "the next wave is held a second";
  Frame();
  EXPECT_EQ(LitIn(0.2f, 0.44f, 0.8f, 0.62f), 0);
}

/*---- the wave warning's alarm ----*/

class WarningSoundTest : public hud_fixture::HudSoundTest {
 protected:
  void SetUp() override {
    HudSoundTest::SetUp();
    Load("SND_ALARM");
    PlayState = PlayStateRec{};
    HudBannerState = HudBannerStateRec{};
    FrameTimer.scaledFrameSeconds = 0.01f;
  }
  void TearDown() override {
    PlayState = PlayStateRec{};
    HudSoundTest::TearDown();
  }
};

TEST_F(WarningSoundTest, AWaveWarningSoundsTheAlarmOnceASecond) {
  PlayState.waveWarningTimer = 3.0f;
  PlayState.waveType = 2;
  HudBannerState.waveAlarm = 1;   // as the level-up banner leaves it
  std::vector<int> alarmFrames;
  for (int frame = 1; frame <= 320; frame++) {
    const int before = FakeAudio.Count("Play");
    HUD_DrawWarning();
    if (FakeAudio.Count("Play") > before) alarmFrames.push_back(frame);
  }
  EXPECT_EQ(PlayState.waveWarningTimer, 0.0f);
  // From 3 s down: as the timer passes 3, 2 and 1 seconds.
  ASSERT_EQ(alarmFrames.size(), 3u);
  EXPECT_NEAR(alarmFrames[1] - alarmFrames[0], 100, 1);
  EXPECT_NEAR(alarmFrames[2] - alarmFrames[1], 100, 1);
}

/*---- the move hint ----*/

class MoveHintTest : public render_fixture::FakeDeviceTest {
 protected:
  Block block{};
  Object* object = nullptr;
  bool hideTips = false;
  int32_t mode = 2;
  static inline MoveHintTest* current = nullptr;

  void SetUp() override {
    FakeDeviceTest::SetUp();
    current = this;
    Config.width = 800;
    Config.height = 600;
    OBJ_InitLists();
    object = OBJ_New(nullptr, &OBJ_DynamicList);
    ASSERT_NE(object, nullptr);
    object->buffer = &block;
    block.object = object;
    object->transform.position = Vector{2.0f, 1.0f, 0.0f};
    BoardMoves = BoardMovesRec{};
    BoardMoves.heldObject = object;
    BoardMoves.pushBits = BOARD_PUSH_PLUS_X | BOARD_PUSH_MINUS_Y;
    HudState = HudStateRec{};
    PlayState = PlayStateRec{};
    MouseState = MouseStateRec{};
    MouseState.button[MOUSE_LEFT].down = 1;
    WidgetState.mouseTakenLastFrame = 0;
    FrameTimer.smoothedFrameSeconds = 0.01f;
    HUD_ResetHooks();
    HUD_Hooks.hideTips = [] { return current->hideTips; };
    HUD_Hooks.gameMode = [] { return current->mode; };
  }
  void TearDown() override {
    object->buffer = nullptr;   // the block is the test's
    OBJ_DestroyAll();
    BoardMoves = BoardMovesRec{};
    HUD_ResetHooks();
    HudState = HudStateRec{};
    FakeDeviceTest::TearDown();
  }
  // Frames of the hint; gives the quads drawn in the last one.
  size_t Hold(int frames) {
    size_t drawn = 0;
    for (int i = 0; i < frames; i++) {
      fake->ClearCalls();
      HUD_DrawMoveHint();
      drawn = CallsNamed("DrawPrimitiveUP").size();
    }
    return drawn;
  }
};

TEST_F(MoveHintTest, TheArrowsShowOnlyAfterTheBlockHasBeenHeldHalfASecond) {
  EXPECT_EQ(Hold(40), 0u) << "0.4 s held";
  EXPECT_EQ(HudState.hintState, 0);
  EXPECT_TRUE(HudState.hintValid) << "its place is taken from the first frame";
  EXPECT_EQ(HudState.hintDirections, BOARD_PUSH_PLUS_X | BOARD_PUSH_MINUS_Y);
  EXPECT_EQ(Hold(11), 8u) << "past 0.5 s: four shadows and four arrows";
  EXPECT_EQ(HudState.hintState, 1);
  Hold(30);
  EXPECT_EQ(HudState.hintFade, 1.0f) << "faded in over 0.2 s";
  // Let go: the arrows fade out where the block was, then the block is dropped.
  MouseState.button[MOUSE_LEFT].down = 0;
  BoardMoves.heldObject = nullptr;
  EXPECT_EQ(Hold(10), 8u);
  EXPECT_EQ(HudState.hintHold, 0.0f);
  EXPECT_EQ(Hold(11), 0u);
  EXPECT_LT(HudState.hintFade, 0.0f);
  EXPECT_GE(HudState.hintFade, -0.01f);
  EXPECT_EQ(HudState.hintBlock, nullptr);
}

struct HintCase {
  const char* what;
  bool hideTips, outside, paused, overWidget, dying, removed;
  float transition;
  int32_t mode;
  int32_t state;   // after 0.6 s of holding
  bool drawn;
};

TEST_F(MoveHintTest, TheHintWaitsForPlayAtRestAndAHeldLivingBlock) {
  const HintCase cases[] = {
    {"held 0.6 s in play", false, false, false, false, false, false, 0.0f, 2, 1, true},
    {"a player who hides tips", true, false, false, false, false, false, 0.0f, 2, 0, false},
    {"the mouse outside the window", false, true, false, false, false, false, 0.0f, 2, -1, false},
    {"paused", false, false, true, false, false, false, 0.0f, 2, 0, false},
    {"over a widget", false, false, false, true, false, false, 0.0f, 2, 0, false},
    {"during the intro", false, false, false, false, false, false, 0.4f, 2, 0, false},
    {"on the title", false, false, false, false, false, false, 0.0f, 1, 0, false},
    {"a dying block", false, false, false, false, true, false, 0.0f, 2, 0, false},
    {"a block being removed", false, false, false, false, false, true, 0.0f, 2, 0, false},
  };
  for (const HintCase& c : cases) {
    HudState = HudStateRec{};
    hideTips = c.hideTips;
    mode = c.mode;
    MouseState.outside = c.outside ? 1 : 0;
    HudState.pause = c.paused ? 1 : 0;
    WidgetState.mouseTakenLastFrame = c.overWidget ? 1 : 0;
    PlayState.transitionLevel = c.transition;
    object->state = c.dying ? OBJ_STATE_DYING : 0;
    block.removalState = c.removed ? BLOCK_GONE_MATCHED : BLOCK_ALIVE;
    const size_t drawn = Hold(60);
    EXPECT_EQ(HudState.hintState, c.state) << c.what;
    EXPECT_EQ(drawn > 0, c.drawn) << c.what;
    if (!c.hideTips) {
      EXPECT_EQ(HudState.hintFade > 0.0f, c.drawn) << c.what;
    }
  }
  object->state = 0;
}

}  // namespace
