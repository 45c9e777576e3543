// The front end's rules: the arcade page's difficulty choice and the start
// values it gives, the puzzle page's locks and status on the real page, and
// the swing of the selection view between two levels on a fixed frame
// time, with the level on the board swapped at its edge.
#include "game/title.h"

#include <gtest/gtest.h>

#include "board/board.h"
#include "board/level.h"
#include "board/start.h"
#include "game/mode.h"
#include "game/pack.h"
#include "game/player.h"
#include "pages_fixture.h"
#include "shell/app.h"
#include "shell/code.h"
#include "shell/fixture.h"
#include "world/obj.h"

namespace {

TEST(TitleRules, TheArcadeDifficultyChoiceAndItsStartValues) {
  struct Case {
    float stored;
    int32_t choice;
  } cases[] = {{0.0f, 0}, {0.2f, 0}, {0.33f, 0}, {0.3301f, 1}, {0.5f, 1}, {0.66f, 1}, {0.6601f, 2}, {1.0f, 2}};
  for (const Case& c : cases) EXPECT_EQ(TITLE_DifficultyChoice(c.stored), c.choice) << c.stored;
  struct Start {
    int32_t choice;
    float difficulty;
    float minutes;
    int32_t fill;
  } starts[] = {{0, 0.2f, 4.5f, 2}, {1, 0.5f, 11.4f, 4}, {2, 0.8f, 18.3f, 5}};
  for (const Start& s : starts) {
    const float d = TITLE_ChoiceDifficulty(s.choice);
    EXPECT_EQ(d, s.difficulty) << s.choice;
    EXPECT_NEAR(TITLE_StartMinutes(d), s.minutes, 1e-4f) << s.choice;
    EXPECT_EQ(TITLE_StartFill(d), s.fill) << s.choice;
    EXPECT_EQ(TITLE_DifficultyChoice(d), s.choice) << "a value chosen shows its own choice again";
  }
}

// Puzzle level 6 (index 5) needs five stars.
TEST(TitleRules, ThePuzzleStatusSaysWhatALockedLevelLacksOrWhatAnOpenOneHolds) {
  EXPECT_EQ(PACK_StarsNeeded(5), 5);
  struct Case {
    int32_t stars, record;
    const char* status;
  } cases[] = {
      {3, 0, "T_IGT20"}, {0, 0, "T_IGT20"}, {4, 0, "T_IGT21"}, {5, 0, "T_IGT23"}, {9, 0, "T_IGT23"},
      {5, 1, "T_IGT22"}, {20, 5, "T_IGT22"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(TITLE_PuzzleStatus(PACK_StarsNeeded(5), c.stars, c.record), c.status) << c.stars;
  EXPECT_STREQ(TITLE_PuzzleStatus(0, 0, 0), "T_IGT23") << "the first level is always open";
}

// The puzzle page on the real device: "play" waits for the stars a level
// needs (unless every level is opened), "left" and "right" stop at the
// pack's ends, and the steps move the level and remember it for the player.
class PuzzlePage : public pages_fixture::PageDeviceTest {
 protected:
  void SetUp() override {
    PageDeviceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    PACK_Reset();
    PLAYER_Reset();
    GAME_ResetModes();
    TITLE_Reset();
    PACK_Count = 1;
    LevelPack& pack = PACK_Packs[0];
    pack.name = "Puzzle";
    pack.count = 10;
    pack.entries.assign(PACK_LEVELS, LevelEntry{});
    for (int32_t i = 0; i < pack.count; i++) pack.entries[(size_t)i] = LevelEntry{"LEV_" + std::to_string(i), "L" + std::to_string(i), ""};
    player = PLAYER_New();
    CurrentPlayer = player;
    GameMode = GAME_MODE_PUZZLE_SELECT;
    GameKind = 2;
  }
  void TearDown() override {
    PACK_Reset();
    PLAYER_Reset();
    GAME_ResetModes();
    TITLE_Reset();
    CODE_OpenAllLevels = 0;
    PageDeviceTest::TearDown();
  }
  // The level on the board already: no swing, no swap.
  bool Screen() override {
    TitleState.swing = TitleSwingRec{};
    TitleState.swing.previewed = PACK_CurrentLevel();
    TITLE_PuzzleSelect();
    return false;
  }
  bool Disabled(const char* name) {
    const PageText* t = PAGE_FindText(name, 0);
    EXPECT_NE(t, nullptr) << name;
    return t && t->disabled;
  }
  PlayerRecord* player = nullptr;
};

TEST_F(PuzzlePage, PlayWaitsForTheStarsALevelNeeds) {
  struct Case {
    int32_t stars;
    uint8_t allOpen;
    bool playable;
  } cases[] = {{3, 0, false}, {4, 0, false}, {5, 0, true}, {0, 1, true}};
  for (const Case& c : cases) {
    PACK_CurrentLevelIndex = 5;
    PlayerTotals.totalStars = c.stars;
    CODE_OpenAllLevels = c.allOpen;
    Frame();
    ASSERT_STREQ(PageSlots[0].name, "PAG_PUZZLE");
    EXPECT_EQ(Disabled("play"), !c.playable) << c.stars;
    EXPECT_TRUE(PAGE_FindText("stars", 0)->hidden);
  }
}

TEST_F(PuzzlePage, TheStepsStopAtThePacksEndsAndAreRemembered) {
  PlayerTotals.totalStars = 400;
  PACK_CurrentLevelIndex = 0;
  Frame();
  EXPECT_TRUE(Disabled("left"));
  EXPECT_FALSE(Disabled("right"));
  Click(0, "right");
  EXPECT_EQ(PACK_CurrentLevelIndex, 1);
  EXPECT_EQ(TitleState.swing.direction, 0) << "toward the next";
  EXPECT_STREQ(player->lastPuzzleLevel, "L1");
  Click(0, "left");
  EXPECT_EQ(PACK_CurrentLevelIndex, 0);
  EXPECT_STREQ(player->lastPuzzleLevel, "L0");
  PACK_CurrentLevelIndex = 9;
  Frame();
  EXPECT_FALSE(Disabled("left"));
  EXPECT_TRUE(Disabled("right"));
  Click(0, "right");
  EXPECT_EQ(PACK_CurrentLevelIndex, 9) << "a disabled step does nothing";
  // Play asks for the change behind a fade; the level chosen stays.
  Click(0, "play");
  EXPECT_EQ(GameRequestedMode, GAME_MODE_PLAY);
  EXPECT_EQ(PACK_CurrentLevelIndex, 9);
}

/*---- the selection swing ----*/

int Starts = 0;
void CountStart() { Starts++; }
void Nothing() {}

class SelectionSwing : public fixture::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    LOG_Open();
    OBJ_InitLists();
    TITLE_Reset();
    BOARD_ResetStartHooks();
    // The swap restarts the level in memory: the start is counted, nothing is read.
    BOARD_StartHooks.resetWorld = CountStart;
    BOARD_StartHooks.readPackLevel = Nothing;
    Starts = 0;
    GameKind = 2;
    LEVEL_New();
    FrameTimer.smoothedFrameSeconds = 0.01f;   // a step of 0.025: 40 frames out, 40 back
    TITLE_EnterSelection();
  }
  void TearDown() override {
    OBJ_DestroyAll();
    BOARD_ResetStartHooks();
    TITLE_Reset();
    ShellTest::TearDown();
  }
  // Frames of the swing with that entry chosen; gives the frames it took
  // to come to rest (or n when it did not). Steps summed in floats may
  // take a frame more than the quotient says.
  int Swing(const LevelEntry* entry, int n) {
    for (int i = 1; i <= n; i++) {
      GAME_SwingCamera(entry);
      if (TitleState.swing.state == TITLE_SWING_STILL) return i;
    }
    return n;
  }
  LevelEntry a{"LEV_A", "A", ""}, b{"LEV_B", "B", ""}, c{"LEV_C", "C", ""};
};

TEST_F(SelectionSwing, EnteringAPageSwapsTheLevelInAtOnceAndSwingsBack) {
  const TitleSwingRec& s = TitleState.swing;
  GAME_SwingCamera(&a);
  EXPECT_EQ(Starts, 1) << "the first frame puts the level on the board";
  EXPECT_EQ(s.previewed, &a);
  EXPECT_EQ(s.state, TITLE_SWING_BACK);
  EXPECT_EQ(s.value, 1.0f) << "past -1 it comes in from the other side";
  EXPECT_NEAR(Swing(&a, 100), 40, 1) << "back for 0.4 s";
  EXPECT_EQ(s.value, 0.0f);
  EXPECT_EQ(Swing(&a, 10), 1) << "at rest while the level stays";
  EXPECT_EQ(Starts, 1);
}

TEST_F(SelectionSwing, ANextLevelSwingsOutOneWayAndInFromTheOther) {
  TitleSwingRec& s = TitleState.swing;
  Swing(&a, 100);
  struct Case {
    uint8_t direction;
    float edge;   // where the swing comes in from after the swap
  } cases[] = {{0, 1.0f}, {1, -1.0f}};
  const LevelEntry* entries[] = {&b, &a};
  for (int i = 0; i < 2; i++) {
    const Case& k = cases[i];
    s.direction = k.direction;
    const int before = Starts;
    int frames = 0;
    while (s.state != TITLE_SWING_BACK && frames < 100) {
      GAME_SwingCamera(entries[i]);
      frames++;
      if (s.state == TITLE_SWING_OUT) {
        EXPECT_EQ(Starts, before) << "nothing is swapped before the edge";
      }
    }
    EXPECT_NEAR(frames, 40, 1) << "out for 0.4 s";
    EXPECT_EQ(Starts, before + 1);
    EXPECT_EQ(s.previewed, entries[i]);
    EXPECT_EQ(s.value, k.edge);
    EXPECT_NEAR(Swing(entries[i], 100), 40, 1) << "and back for 0.4 s";
  }
}

TEST_F(SelectionSwing, TwoStepsInOneSwingShowTheLevelChosenAtTheEdge) {
  TitleSwingRec& s = TitleState.swing;
  Swing(&a, 100);
  for (int i = 0; i < 20; i++) GAME_SwingCamera(&b);
  ASSERT_EQ(s.state, TITLE_SWING_OUT);
  while (s.state == TITLE_SWING_OUT) GAME_SwingCamera(&c);
  EXPECT_EQ(s.previewed, &c);
  EXPECT_EQ(Starts, 2) << "b never reached the board";
  Swing(&c, 100);
  EXPECT_EQ(s.state, TITLE_SWING_STILL);
}

}  // namespace
