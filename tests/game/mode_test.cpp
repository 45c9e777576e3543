// The game mode state machine on fixed frame times: a change at once with
// its set-up, a change behind a fade to black that happens once in the first
// dark frame, the clicks and time held while it waits, the fades back in,
// the player saved on leaving play, and a direct change while a request
// waits. Frames run the mode switch and the screen fade as the game's frame
// does, on the recording device.
#include "game/mode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/level.h"
#include "effects/fx.h"
#include "game/pack.h"
#include "game/player.h"
#include "game/title.h"
#include "render/render_fixture.h"
#include "scenery/bg.h"
#include "shell/app.h"
#include "shell/mouse.h"
#include "shell/utf.h"
#include "sound/snd.h"
#include "world/obj.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

class ModeTest : public render_fixture::FakeDeviceTest {
 protected:
  void SetUp() override {
    FakeDeviceTest::SetUp();
    SoundState.disabled = 1;
    OBJ_InitLists();
    GAME_ResetModes();
    TITLE_Reset();
    PLAYER_Reset();
    PACK_Reset();
    FxFade = FxFadeRec{};
    FrameTimer.timeScale = 1.0f;
    FrameTimer.gameClock = 0.0f;
    MouseState = MouseStateRec{};
  }
  void TearDown() override {
    GAME_ResetModes();
    PLAYER_Reset();
    SoundState = SoundStateRec{};
    FakeDeviceTest::TearDown();
  }
  // One frame as the game runs it: the mode switch before the world, the
  // screen fade drawn after the screens.
  void Frame() {
    FrameTimer.smoothedFrameSeconds = kFrame;
    FrameTimer.scaledFrameSeconds = kFrame * FrameTimer.timeScale;
    FrameTimer.gameClock += FrameTimer.scaledFrameSeconds;
    GAME_UpdateModeSwitch();
    FX_DrawScreenEffects();
    frames++;
  }
  // Frames until the mode becomes the one given (at most limit); the frame number it changed in.
  int FramesUntilMode(int32_t mode, int limit = 200) {
    for (int i = 0; i < limit; i++) {
      const float darkness = FxFade.darkness;   // what the frame's switch looks at
      Frame();
      if (GameMode == mode) {
        darknessBefore = darkness;
        return frames;
      }
      darkest = std::max(darkest, darkness);
    }
    return -1;
  }
  // Every "GameMode = N" of the log, in order.
  std::vector<int> ModeLines() const {
    std::vector<int> modes;
    const std::string log = Log(), key = "GameMode = ";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
      modes.push_back(std::atoi(log.c_str() + at + key.size()));
    return modes;
  }
  int frames = 0;
  // What the switch saw: in the frame of the change, and at most in the frames before it.
  float darknessBefore = 0.0f, darkest = 0.0f;
};

TEST_F(ModeTest, SettingTheCurrentModeOnlyWritesTheLogLine) {
  GameMode = GAME_MODE_PUZZLE_SELECT;
  GameModeClock = 2.5f;
  TitleState.swing.value = 0.5f;
  FxFade.darkness = 1.0f;
  GAME_SetMode(GAME_MODE_PUZZLE_SELECT);
  EXPECT_EQ(ModeLines(), std::vector<int>{4});
  EXPECT_EQ(GameModeClock, 2.5f);
  EXPECT_EQ(TitleState.swing.value, 0.5f) << "no set-up ran";
  EXPECT_EQ(FxFade.duration, 0.0f) << "no fade started";
}

// The title fades in from black after play and the other screens, but not
// after a selection page, which leaves a bright screen.
TEST_F(ModeTest, TheTitleFadesInUnlessItComesFromASelectionPage) {
  struct Case {
    int32_t from;
    bool fades;
  } cases[] = {
      {GAME_MODE_PLAY, true},           {GAME_MODE_ARCADE_RESULT, true},  {GAME_MODE_HIGH_SCORES, true},
      {GAME_MODE_ARCADE_SELECT, false}, {GAME_MODE_PUZZLE_SELECT, false}, {GAME_MODE_CUSTOM_SELECT, false},
      {GAME_MODE_BONUS_SELECT, false},
  };
  for (const Case& c : cases) {
    GameMode = c.from;
    FxFade = FxFadeRec{};
    LevelEndState = 3;
    PlayState.score = 900;
    GAME_SetMode(GAME_MODE_TITLE);
    EXPECT_EQ(GameMode, GAME_MODE_TITLE);
    EXPECT_EQ(LevelEndState, 0) << c.from;
    EXPECT_EQ(PlayState.score, 0) << c.from;
    EXPECT_EQ(GameModeClock, 0.0f);
    if (c.fades) {
      EXPECT_EQ(FxFade.start, 0.0f) << c.from;
      EXPECT_EQ(FxFade.end, 1.0f) << c.from;
      EXPECT_EQ(FxFade.duration, GAME_FADE_SECONDS) << c.from;
    } else {
      EXPECT_EQ(FxFade.duration, 0.0f) << c.from << " started a fade";
    }
  }
}

// Two requests in one fade: the first wins, and the change happens once, in
// the first frame after the fade went past 0.99; the set-up's fade brings
// the screen back.
TEST_F(ModeTest, ARequestChangesTheModeOnceInTheFirstDarkFrame) {
  GameMode = GAME_MODE_PUZZLE_SELECT;
  GAME_RequestMode(GAME_MODE_TITLE);
  EXPECT_EQ(GameFadePending, 1);
  EXPECT_EQ(GameRequestedMode, GAME_MODE_TITLE);
  Frame();
  GAME_RequestMode(GAME_MODE_HIGH_SCORES);
  EXPECT_EQ(GameRequestedMode, GAME_MODE_TITLE) << "the second request is dropped";
  const int changed = FramesUntilMode(GAME_MODE_TITLE);
  ASSERT_GT(changed, 0);
  EXPECT_GT(darknessBefore, 0.99f) << "the change waited for the dark";
  EXPECT_LE(darkest, 0.99f) << "and came in the first dark frame";
  // A fade of one second at 60 frames a second is past 0.99 after 57 frames.
  EXPECT_GE(changed, 55);
  EXPECT_LE(changed, 60);
  EXPECT_EQ(GameRequestedMode, 0);
  EXPECT_EQ(GameFadePending, 0);
  for (int i = 0; i < 70; i++) Frame();
  EXPECT_EQ(GameMode, GAME_MODE_TITLE);
  EXPECT_EQ(FxFade.darkness, 0.0f) << "the screen came back";
  EXPECT_EQ(ModeLines(), std::vector<int>{1});
}

TEST_F(ModeTest, WhileARequestWaitsClicksAreSwallowedAndTimeRunsAtFullSpeed) {
  GameMode = GAME_MODE_ARCADE_SELECT;
  GAME_RequestMode(GAME_MODE_TITLE);
  for (int i = 0; i < 20; i++) {
    for (int button : {MOUSE_LEFT, MOUSE_RIGHT}) MouseState.button[button].down = MouseState.button[button].justPressed = 1;
    FrameTimer.timeScale = 0.25f;   // as a pause overlay fading in would set it
    Frame();
    for (int button : {MOUSE_LEFT, MOUSE_RIGHT}) {
      EXPECT_EQ(MouseState.button[button].down, 0);
      EXPECT_EQ(MouseState.button[button].justPressed, 0);
    }
    EXPECT_EQ(FrameTimer.timeScale, 1.0f);
  }
  FramesUntilMode(GAME_MODE_TITLE);
  MouseState.button[MOUSE_LEFT].justPressed = 1;
  FrameTimer.timeScale = 0.5f;
  Frame();
  EXPECT_EQ(MouseState.button[MOUSE_LEFT].justPressed, 1) << "clicks reach the title again";
  EXPECT_EQ(FrameTimer.timeScale, 0.5f);
}

// A direct change while a request's fade runs (an arcade game ending under
// the pause menu's fade) is dropped: the requested change still comes, once,
// and the screen comes back.
TEST_F(ModeTest, ADirectChangeWhileARequestWaitsIsDroppedAndTheRequestStillComes) {
  GameMode = GAME_MODE_PUZZLE_SELECT;
  GAME_RequestMode(GAME_MODE_TITLE);
  for (int i = 0; i < 10; i++) Frame();
  GAME_SetMode(GAME_MODE_ARCADE_RESULT);
  EXPECT_EQ(GameMode, GAME_MODE_PUZZLE_SELECT);
  EXPECT_NE(Log().find("GameMode : 7 dropped while the change to 1 waits"), std::string::npos) << Log();
  ASSERT_GT(FramesUntilMode(GAME_MODE_TITLE), 0);
  for (int i = 0; i < 70; i++) Frame();
  EXPECT_EQ(FxFade.darkness, 0.0f);
  EXPECT_EQ(GameRequestedMode, 0);
  EXPECT_EQ(ModeLines(), std::vector<int>{1});
}

// A request for the mode that runs changes nothing, but the screen went dark: it comes back.
TEST_F(ModeTest, ARequestForTheRunningModeBringsTheScreenBack) {
  GameMode = GAME_MODE_TITLE;
  GAME_RequestMode(GAME_MODE_TITLE);
  for (int i = 0; i < 65; i++) Frame();
  EXPECT_EQ(GameRequestedMode, 0);
  for (int i = 0; i < 65; i++) Frame();
  EXPECT_EQ(FxFade.darkness, 0.0f);
  EXPECT_EQ(GameMode, GAME_MODE_TITLE);
}

// A request while the last change still fades in darkens on from the
// brightness the screen has instead of flashing bright first.
TEST_F(ModeTest, ARequestDuringAFadeInDarkensFromWhereTheScreenIs) {
  GameMode = GAME_MODE_HIGH_SCORES;
  FxFade.darkness = 1.0f;
  GAME_SetMode(GAME_MODE_TITLE);
  for (int i = 0; i < 20; i++) Frame();
  const float darkness = FxFade.darkness;
  ASSERT_GT(darkness, 0.2f);
  ASSERT_LT(darkness, 0.9f);
  GAME_RequestMode(GAME_MODE_HIGH_SCORES);
  Frame();
  EXPECT_GE(FxFade.darkness, darkness - 0.001f);
}

// Leaving play by a change or a request saves the current player, once;
// changes between other modes save nothing.
TEST_F(ModeTest, LeavingPlaySavesThePlayerOnce) {
  PLAYER_LoadAll("Players");
  PlayerRecord* ann = PLAYER_New();
  ASSERT_NE(ann, nullptr);
  UTF_Copy(ann->name, PLAYER_NAME_SIZE, u"Ann");
  CurrentPlayer = ann;
  const std::filesystem::path file = dir / "Players" / "Ann.Plr";
  GameMode = GAME_MODE_TITLE;
  GAME_SetMode(GAME_MODE_HIGH_SCORES);
  EXPECT_FALSE(std::filesystem::exists(file));
  GameMode = GAME_MODE_PLAY;   // as if play were running
  GAME_RequestMode(GAME_MODE_PUZZLE_SELECT);
  ASSERT_GT(FramesUntilMode(GAME_MODE_PUZZLE_SELECT), 0);
  ASSERT_TRUE(std::filesystem::exists(file));
  std::filesystem::remove(file);
  GAME_SetMode(GAME_MODE_TITLE);
  EXPECT_FALSE(std::filesystem::exists(file)) << "saved again outside play";
}

// The selection pages' set-up: the view swings in from the edge with no
// level previewed yet, the level is cleared and the totals published.
TEST_F(ModeTest, ASelectionPageStartsItsSwingFromTheEdge) {
  for (int32_t mode : {GAME_MODE_ARCADE_SELECT, GAME_MODE_PUZZLE_SELECT, GAME_MODE_CUSTOM_SELECT,
                       GAME_MODE_BONUS_SELECT}) {
    GameMode = GAME_MODE_TITLE;
    TitleState.swing = TitleSwingRec{};
    TitleState.swing.previewed = PACK_CurrentLevel();
    TitleState.lastArcadePreviewed = 3;
    PlayerTotals.totalStars = 99;
    GAME_SetMode(mode);
    EXPECT_EQ(GameMode, mode);
    EXPECT_EQ(TitleState.swing.state, TITLE_SWING_OUT);
    EXPECT_EQ(TitleState.swing.direction, 0);
    EXPECT_EQ(TitleState.swing.value, -0.99f);
    EXPECT_EQ(TitleState.swing.previewed, nullptr);
    EXPECT_EQ(TitleState.lastArcadePreviewed, -1);
    EXPECT_EQ(PlayerTotals.totalStars, 0) << "no player: the totals are published as 0";
  }
}

TEST_F(ModeTest, TheEditorDialogsStartFromWhatTheyEdit) {
  GameMode = GAME_MODE_PLAY;
  UTF_Copy(LevelName, LEVEL_NAME_MAX, u"MY LEVEL");
  GAME_SetMode(GAME_MODE_EDIT_SAVE);
  EXPECT_STREQ(GameTypedText, "MY LEVEL");
  EXPECT_EQ(GameTypedLength, 8);
  GameMode = GAME_MODE_PLAY;
  GAME_SetMode(GAME_MODE_EDIT_FOLDER);
  EXPECT_STREQ(GameTypedText, "Custom");
  EXPECT_EQ(GameTypedLength, 6);
  GameMode = GAME_MODE_PLAY;
  LevelKind = 3;
  BOARD_Map.width = 7;
  GAME_SetMode(GAME_MODE_EDIT_SHAPE);
  EXPECT_EQ(GameSavedLevelKind, 3);
  EXPECT_EQ(GameSavedBoardMap.width, 7);
  // The background dialog names the texture of the layer the editor edits.
  GameMode = GAME_MODE_PLAY;
  BG_Reset();
  BG_SetTextureName(&BgLayers[1], "NEBULA");
  BgEdited = &BgLayers[1];
  GAME_SetMode(GAME_MODE_EDIT_BACKGROUND);
  EXPECT_STREQ(GameTypedText, "NEBULA");
  BG_Reset();
  GAME_SetMode(GAME_MODE_ARCADE_RESULT);
  EXPECT_EQ(GameTypedLength, 0);
  GAME_SetMode(GAME_MODE_QUIT);
  EXPECT_EQ(AppState.quit, 1);
}

// The mode clock runs on the game's scaled time in play and on the plain
// frame time elsewhere; the dialog window's scroll stays in 0..1 and
// follows half the game clock backwards.
TEST_F(ModeTest, TheModeClockAndTheWindowScroll) {
  struct Case {
    int32_t mode;
    float scale;
    float clockAfter60;
  } cases[] = {
      {GAME_MODE_PLAY, 0.5f, 0.5f},
      {GAME_MODE_TITLE, 0.5f, 1.0f},
      {GAME_MODE_PUZZLE_SELECT, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    GameMode = c.mode;
    GameModeClock = 0.0f;
    FrameTimer.timeScale = c.scale;
    for (int i = 0; i < 60; i++) Frame();
    EXPECT_NEAR(GameModeClock, c.clockAfter60, 1e-3f) << c.mode;
  }
  for (float clock : {0.0f, 0.3f, 1.7f, 5000.25f}) {
    FrameTimer.gameClock = clock;
    FrameTimer.scaledFrameSeconds = 0.0f;
    FrameTimer.smoothedFrameSeconds = 0.0f;
    GAME_UpdateModeSwitch();
    EXPECT_GE(GameWindowScroll, 0.0f) << clock;
    EXPECT_LT(GameWindowScroll, 1.0f) << clock;
    const float expected = std::fmod(1.0f - std::fmod(0.5f * clock, 1.0f), 1.0f);
    EXPECT_NEAR(GameWindowScroll, expected, 1e-3f) << clock;
  }
}

}  // namespace
