// The HUD frame on the recording device: when Esc, the menu button and a lost
// focus toggle the pause; the pause fade and the game's time scale; the
// pause pages' commands; the intro of each kind of game and its cues; the end
// transition's restart, arcade game over and waiting panels. The game flow
// is a recorder behind the HUD's entries, the pause pages are pages of the
// test whose buttons are pictures at known places.
#include "scenery/hud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/services.h"
#include "board/start.h"
#include "render/render_fixture.h"
#include "scenery/hud_fixture.h"
#include "scenery/hudbanner.h"
#include "scenery/mascot.h"
#include "shell/app.h"
#include "shell/key.h"
#include "shell/maths.h"
#include "shell/mouse.h"
#include "shell/reg.h"
#include "ui/options.h"
#include "ui/lang.h"
#include "ui/page.h"
#include "ui/text.h"
#include "ui/ui_fixture.h"
#include "ui/widget.h"
#include "world/obj.h"

namespace {

// What the HUD asked of the game flow.
struct FlowRecord {
  int32_t mode = 2;
  bool tip = false;         // a tip page is named
  bool chooseTip = false;   // the intro's end names one
  int32_t chooseTipCalls = 0;
  std::vector<int32_t> setModes, requests;
  int32_t clockResets = 0;
  int32_t* best = nullptr;
  int32_t nextLevels = 0, remembered = 0;
  int32_t restarts = 0;     // level starts asked with the restart flag
};
FlowRecord flow;

void RecordRestart() { flow.restarts++; }

void InstallFlow() {
  HudHooks& h = HUD_Hooks;
  h.gameMode = [] { return flow.mode; };
  h.setMode = [](int32_t m) { flow.setModes.push_back(m); };
  h.requestMode = [](int32_t m) { flow.requests.push_back(m); };
  h.resetModeClock = [] { flow.clockResets++; };
  h.chooseTip = [] {
    flow.chooseTipCalls++;
    if (flow.chooseTip) flow.tip = true;
    return flow.chooseTip;
  };
  h.tipShowing = [] { return flow.tip; };
  h.arcadeBest = [] { return flow.best; };
  h.nextLevel = [] { flow.nextLevels++; };
  h.rememberLevel = [] { flow.remembered++; };
}

// A pause page whose five commands are pictures side by side at y 0.5 (a
// picture fires on the press, so no font is needed to click it).
std::string PausePage() {
  std::string page;
  for (int command = 1; command <= 5; command++)
    page += "PIC \"TEX_HUDTEST\" " + std::to_string(0.1f * (float)command) +
            " 0.5 0.04 0.04 0 0 1 1 0.5 0.5 0.5 -1 0 0 0 0 " + std::to_string(command) + "\n";
  return page + "END\n";
}

class HudTest : public render_fixture::FakeDeviceTest {
 protected:
  void SetUp() override {
    FakeDeviceTest::SetUp();
    ui_fixture::ResetText();
    for (int32_t i = 0; i < PAGE_SLOTS; i++) PAGE_ConstructSlot(i);
    const std::vector<uint8_t> page = ui_fixture::Bytes(PausePage());
    ui_fixture::OpenArchiveIn(dir, {{"PAG_PPAUSE", page},
                                    {"PAG_APAUSE", page},
                                    {"PAG_EPAUSE", page},
                                    {"TEX_HUDTEST", render_fixture::SolidPPM(2, 2, 200, 200, 200)}});
    OBJ_InitLists();
    Reset();
  }
  // The HUD, the play state, the input and the recorder as at a level in
  // play; a table's rows start here.
  void Reset() {
    for (int32_t i = 0; i < PAGE_SLOTS; i++) PAGE_ConstructSlot(i);
    HudState = HudStateRec{};
    HudBannerState = HudBannerStateRec{};
    PlayState = PlayStateRec{};
    LevelEndState = 0;
    GameKind = 2;
    LevelKind = 2;
    MascotState = MascotStateRec{};
    MouseState = MouseStateRec{};
    KeyState = KeyStateRec{};
    OPTIONS_ClearOpen();
    AppState.inputFocus = 1;
    FrameTimer.smoothedFrameSeconds = FrameTimer.scaledFrameSeconds = 0.01f;
    FrameTimer.timeScale = 1.0f;
    flow = FlowRecord{};
    HUD_ResetHooks();
    InstallFlow();
    BOARD_ResetStartHooks();
    BOARD_StartHooks.endLevelObjects = RecordRestart;
    UI_Reset();
  }
  void TearDown() override {
    REG_Close();
    HUD_ResetHooks();
    BOARD_ResetStartHooks();
    OBJ_DestroyAll();
    for (int32_t i = 0; i < PAGE_SLOTS; i++) PAGE_ConstructSlot(i);
    FrameTimer.timeScale = 1.0f;
    FakeDeviceTest::TearDown();
  }

  // One frame of the HUD with the mouse where it is; keys pressed in it only.
  void Frame() {
    UI_BeginFrame();
    HUD_Frame();
    KEY_ClearPressed();
    MouseState.button[MOUSE_LEFT].justPressed = 0;
  }
  void Frames(int n) {
    for (int i = 0; i < n; i++) Frame();
  }
  void PressEscape() {
    KEY_OnKey(VK_ESCAPE, 1);
    Frame();
    KEY_OnKey(VK_ESCAPE, 0);
  }
  // A press on the pause page's picture of that command.
  void ClickCommand(int32_t command) {
    MouseState.x = 0.1f * (float)command;
    MouseState.y = 0.5f;
    MouseState.button[MOUSE_LEFT].down = 1;
    MouseState.button[MOUSE_LEFT].justPressed = 1;
    Frame();
    MouseState.button[MOUSE_LEFT].down = 0;
  }
  // Paused and faded in, the page on the screen.
  void PauseFully() {
    HudState.pause = 1;
    Frames(40);
    ASSERT_EQ(HudState.pauseFade, 1.0f);
  }
};

/*---- the pause toggle ----*/

struct ToggleCase {
  const char* what;
  float transition;
  int32_t mode;
  bool tip;
  bool focus;
  bool paused;
  int32_t kind;
  bool escape;
  bool menuClick;
  bool pausedAfter;
};

TEST_F(HudTest, EscTheMenuButtonAndALostFocusTogglePauseOnlyInPlayAtRest) {
  const ToggleCase cases[] = {
    {"Esc in a puzzle at rest", 0.0f, 2, false, true, false, 2, true, false, true},
    {"Esc again resumes", 0.0f, 2, false, true, true, 2, true, false, false},
    {"the menu button", 0.0f, 2, false, true, false, 3, false, true, true},
    {"Esc during the intro", 0.5f, 2, false, true, false, 2, true, false, false},
    {"Esc during the end", 1.0f, 2, false, true, false, 2, true, false, false},
    {"Esc while a tip shows", 0.0f, 2, true, true, false, 2, true, false, false},
    {"Esc under an editor dialog", 0.0f, 9, false, true, false, 0, true, false, false},
    {"a lost focus pauses a level", 0.0f, 2, false, false, false, 2, false, false, true},
    {"a lost focus pauses arcade play", 0.0f, 2, false, false, false, 3, false, false, true},
    {"a lost focus never pauses the editor", 0.0f, 2, false, false, false, 0, false, false, false},
    {"a lost focus never un-pauses", 0.0f, 2, false, false, true, 2, false, false, true},
    {"nothing asked", 0.0f, 2, false, true, false, 2, false, false, false},
  };
  for (const ToggleCase& c : cases) {
    Reset();
    PlayState.transitionLevel = c.transition;
    LevelEndState = c.transition == 1.0f ? 2 : 0;
    flow.mode = c.mode;
    flow.tip = c.tip;
    AppState.inputFocus = c.focus ? 1 : 0;
    HudState.pause = c.paused ? 1 : 0;
    HudState.pauseFade = c.paused ? 1.0f : 0.0f;
    HudState.menuClicked = c.menuClick ? 1 : 0;
    GameKind = c.kind;
    OPTIONS_SetOpen(true);
    if (c.escape) KEY_OnKey(VK_ESCAPE, 1);
    // Only the toggle step: the frame's first step, before anything draws.
    UI_BeginFrame();
    HUD_Frame();
    KEY_ClearPressed();
    KEY_OnKey(VK_ESCAPE, 0);
    EXPECT_EQ(HudState.pause != 0, c.pausedAfter) << c.what;
    const bool toggled = c.paused != c.pausedAfter;
    EXPECT_EQ(HudState.menuPulse > 0.9f, toggled) << c.what;
    // A toggle closes the options page (an open one was asked for above).
    if (toggled) {
      EXPECT_FALSE(OPTIONS_IsOpen()) << c.what;
    }
    OPTIONS_ClearOpen();
  }
}

TEST_F(HudTest, TheMenuButtonCanBeClickedOnlyWhileThePauseMayBeToggled) {
  // At rest in play: the button fades in and a press on it toggles the next frame.
  Frames(60);
  EXPECT_GT(HudState.buttonVisibility, 0.8f);
  EXPECT_EQ(HudState.pauseAllowed, 0) << "the button clears it after drawing";
  float x = 0, y = 0;
  // Where the button sits this frame: the menu panel's place with its offset.
  const float c = FrameTimer.gameClock;
  const float a = 0.15f * std::sin(1.9f * c + MATH_PI) - 0.075f;
  x = 0.95f + 0.01f * std::sin(0.5f * c) + (-0.023f * std::cos(a) + 0.045f * std::sin(a));
  y = 0.94f + 0.02f * std::cos(0.6f * c) + (-0.023f * std::sin(a) - 0.045f * std::cos(a));
  MouseState.x = x;
  MouseState.y = y;
  MouseState.button[MOUSE_LEFT].down = MouseState.button[MOUSE_LEFT].justPressed = 1;
  Frame();
  EXPECT_EQ(HudState.menuClicked, 1);
  EXPECT_EQ(HudState.pause, 0) << "the click is read by the next frame";
  Frame();
  EXPECT_EQ(HudState.pause, 1);

  // During an intro the button fades out and a press does nothing.
  Reset();
  HudState.buttonVisibility = 1.0f;
  PlayState.transitionLevel = 0.5f;
  GameKind = 3;
  MouseState.x = x;
  MouseState.y = y;
  for (int i = 0; i < 30; i++) {
    MouseState.button[MOUSE_LEFT].justPressed = 1;
    Frame();
    EXPECT_EQ(HudState.menuClicked, 0);
  }
  EXPECT_LT(HudState.buttonVisibility, 0.5f);
  EXPECT_EQ(HudState.pause, 0);
}

/*---- the pause overlay and the time scale ----*/

TEST_F(HudTest, ThePauseFadesOverAThirdOfASecondAndTheGameSlowsWithIt) {
  HudState.pause = 1;
  Frame();
  EXPECT_NEAR(HudState.pauseFade, 0.01f / 0.3f, 1e-5f);
  EXPECT_NEAR(FrameTimer.timeScale, 1.0f - 0.01f / 0.3f, 1e-5f);
  Frames(14);
  EXPECT_NEAR(HudState.pauseFade, 0.5f, 1e-4f);
  EXPECT_NEAR(FrameTimer.timeScale, 0.5f, 1e-4f) << "half faded in, half speed";
  Frames(20);
  EXPECT_EQ(HudState.pauseFade, 1.0f);
  EXPECT_EQ(FrameTimer.timeScale, 0.0f);
  EXPECT_TRUE(HUD_Paused());
  EXPECT_STREQ(PageSlots[0].name, "PAG_PPAUSE");

  // Resume: the next frame runs at full speed, then the speed follows the falling fade.
  ClickCommand(1);
  EXPECT_EQ(HudState.pause, 0);
  EXPECT_FALSE(HUD_Paused());
  EXPECT_EQ(FrameTimer.timeScale, 1.0f);
  Frame();
  EXPECT_NEAR(FrameTimer.timeScale, 0.01f / 0.3f, 1e-4f);
  Frames(40);
  EXPECT_EQ(HudState.pauseFade, 0.0f);
  EXPECT_EQ(FrameTimer.timeScale, 1.0f);
}

TEST_F(HudTest, WhileATipShowsTheGameStandsAndNoClickReachesTheBoard) {
  flow.tip = true;
  for (int i = 0; i < 3; i++) {
    MouseState.button[MOUSE_LEFT].down = MouseState.button[MOUSE_LEFT].justPressed = 1;
    MouseState.button[MOUSE_RIGHT].down = MouseState.button[MOUSE_RIGHT].justPressed = 1;
    UI_BeginFrame();
    HUD_Frame();
    EXPECT_EQ(FrameTimer.timeScale, 0.0f);
    EXPECT_EQ(MouseState.button[MOUSE_LEFT].down, 0);
    EXPECT_EQ(MouseState.button[MOUSE_LEFT].justPressed, 0);
    EXPECT_EQ(MouseState.button[MOUSE_RIGHT].down, 0);
    EXPECT_EQ(MouseState.button[MOUSE_RIGHT].justPressed, 0);
  }
  flow.tip = false;
  Frame();
  EXPECT_EQ(FrameTimer.timeScale, 1.0f);
}

struct CommandCase {
  const char* what;
  int32_t kind;
  int32_t command;
  const char* page;
  bool stillPaused;
  int32_t request;      // 0 none
  int32_t endState;
};

TEST_F(HudTest, ThePausePagesCommandsAct) {
  const CommandCase cases[] = {
    {"puzzle: resume", 2, 1, "PAG_PPAUSE", false, 0, 0},
    {"puzzle: options", 2, 2, "PAG_PPAUSE", true, 0, 0},
    {"puzzle: quit to the title", 2, 3, "PAG_PPAUSE", false, 1, 0},
    {"puzzle: restart", 2, 4, "PAG_PPAUSE", false, 0, 1},
    {"puzzle: level choice", 2, 5, "PAG_PPAUSE", false, 4, 0},
    {"arcade: board choice", 3, 5, "PAG_APAUSE", false, 3, 0},
    {"arcade: restart", 3, 4, "PAG_APAUSE", false, 0, 1},
    {"editor: quit to the title", 0, 3, "PAG_EPAUSE", false, 1, 0},
    {"test play: resume", 1, 1, "PAG_EPAUSE", false, 0, 0},
  };
  for (const CommandCase& c : cases) {
    Reset();
    GameKind = c.kind;
    PauseFully();
    if (HasFatalFailure()) return;
    EXPECT_STREQ(PageSlots[0].name, c.page) << c.what;
    ClickCommand(c.command);
    EXPECT_EQ(HudState.pause != 0, c.stillPaused) << c.what;
    EXPECT_EQ(OPTIONS_IsOpen(), c.command == 2) << c.what;
    const std::vector<int32_t> requests = c.request ? std::vector<int32_t>{c.request} : std::vector<int32_t>{};
    EXPECT_EQ(flow.requests, requests) << c.what;
    EXPECT_EQ(LevelEndState, c.endState) << c.what;
    EXPECT_TRUE(flow.setModes.empty()) << c.what;
    OPTIONS_ClearOpen();
  }
}

/*---- the intro ----*/

// Frames until the transition level is 0 (at most limit).
int RunIntro(HudTest* test, int limit) {
  (void)test;
  int frames = 0;
  while (PlayState.transitionLevel != 0.0f && frames < limit) {
    UI_BeginFrame();
    HUD_Frame();
    frames++;
  }
  return frames;
}

TEST_F(HudTest, APuzzleIntroRunsThreeSecondsGivesTheGetReadyCueOnceAndThenGo) {
  PlayState.transitionLevel = 1.0f;
  UI_BeginFrame();
  HUD_Frame();
  // Outside arcade play exactly 1 skips the first steps; the puzzle's own step starts it.
  EXPECT_NEAR(PlayState.transitionLevel, 1.0f - 0.01f / 3.0f, 1e-6f);
  int reactions11 = 0;
  int frames = 1;
  while (PlayState.transitionLevel > 0.0f && frames < 400) {
    MascotState.pending = -1;
    UI_BeginFrame();
    HUD_Frame();
    frames++;
    if (MascotState.pending == MASCOT_REACT_GETREADY) reactions11++;
    if (PlayState.transitionLevel > 0.0f) {
      EXPECT_EQ(HudState.goTimer, 0.0f);
    }
  }
  EXPECT_NEAR(frames, 300, 2);
  EXPECT_EQ(reactions11, 1);
  EXPECT_EQ(flow.chooseTipCalls, 1);
  // Set to 1, and already run down by this frame's GO sign.
  EXPECT_NEAR(HudState.goTimer, 1.0f - 0.01f / 1.8f, 1e-5f);
  EXPECT_EQ(MascotState.pending, MASCOT_REACT_GO);
  // Play has begun: the pause may be toggled from the next frame on.
  MascotState.pending = -1;
  Frame();
  EXPECT_EQ(PlayState.transitionLevel, 0.0f);
  EXPECT_EQ(MascotState.pending, -1);
  EXPECT_EQ(flow.chooseTipCalls, 1);
}

struct IntroCase {
  const char* what;
  int32_t kind;
  float start;
  bool tip;
  int frames;          // to reach 0
  bool asksForTip;
  bool go;             // the GO sign and reaction 12 at its end
};

TEST_F(HudTest, EachKindOfGameEndsItsIntroItsOwnWay) {
  const IntroCase cases[] = {
    {"arcade from 1", 3, 1.0f, false, 300, true, true},
    {"arcade with its tip", 3, 1.0f, true, 300, true, false},
    {"a puzzle with a tip waits for it", 2, 1.0f, true, 300, true, false},
    {"test play from 0.7", 1, 0.7f, false, 210, false, false},
  };
  for (const IntroCase& c : cases) {
    Reset();
    GameKind = c.kind;
    flow.chooseTip = c.tip;
    PlayState.transitionLevel = c.start;
    const int frames = RunIntro(this, 500);
    EXPECT_NEAR(frames, c.frames, 2) << c.what;
    EXPECT_EQ(flow.chooseTipCalls > 0, c.asksForTip) << c.what;
    EXPECT_EQ(HudState.goTimer > 0.99f, c.go) << c.what;
    EXPECT_EQ(MascotState.pending == MASCOT_REACT_GO, c.go) << c.what;
  }
}

TEST_F(HudTest, AClosingTipStartsPlayWithTheGoSign) {
  HUD_StartPlay();
  EXPECT_EQ(HudState.goTimer, 1.0f);
  EXPECT_EQ(MascotState.pending, MASCOT_REACT_GO);
}

/*---- the end ----*/

struct EndCase {
  const char* what;
  int32_t kind;
  int32_t state;
  int32_t best;         // -1: no best kept for the level
  int32_t score;
  int32_t restarts;
  bool resultScreen;
  bool newBest;
  int32_t bestAfter;
};

TEST_F(HudTest, TheEndTransitionRestartsShowsTheResultOrWaitsByTheEndState) {
  const EndCase cases[] = {
    {"a restart asked for", 2, 1, -1, 0, 1, false, false, -1},
    {"a failed puzzle restarts", 2, 3, -1, 0, 1, false, false, -1},
    {"a failed test play restarts", 1, 3, -1, 0, 1, false, false, -1},
    {"arcade over with a new best", 3, 3, 500, 900, 0, true, true, 900},
    {"arcade over at the best is no new best", 3, 3, 900, 900, 0, true, false, 900},
    {"arcade over below the best", 3, 3, 1200, 900, 0, true, false, 1200},
    {"arcade over on a board without a kept best", 3, 3, -1, 900, 0, true, false, -1},
  };
  for (const EndCase& c : cases) {
    Reset();
    GameKind = c.kind;
    LevelEndState = c.state;
    PlayState.score = c.score;
    int32_t best = c.best;
    flow.best = c.best >= 0 ? &best : nullptr;
    int frames = 0;
    while (flow.restarts == 0 && flow.setModes.empty() && frames < 400) {
      UI_BeginFrame();
      HUD_Frame();
      frames++;
    }
    EXPECT_NEAR(frames, 300, 2) << c.what;
    EXPECT_EQ(flow.restarts, c.restarts) << c.what;
    EXPECT_EQ(flow.setModes, c.resultScreen ? std::vector<int32_t>{7} : std::vector<int32_t>{}) << c.what;
    EXPECT_EQ(HudState.newBest != 0, c.newBest) << c.what;
    EXPECT_EQ(best, c.bestAfter) << c.what;
    EXPECT_EQ(LevelEndState, 0) << c.what;
    EXPECT_GE(flow.clockResets, 1) << c.what;
  }
}

TEST_F(HudTest, ASolvedPuzzleWaitsAtTheEndWithItsClockHeld) {
  LevelEndState = 2;
  Frames(310);
  EXPECT_EQ(PlayState.transitionLevel, 1.0f);
  const int32_t resets = flow.clockResets;
  Frames(10);
  EXPECT_EQ(flow.clockResets, resets + 10) << "every frame at the end";
  EXPECT_EQ(LevelEndState, 2);
  EXPECT_EQ(flow.restarts, 0);
  EXPECT_TRUE(flow.setModes.empty());
}

/*---- the end panels on the real device ----*/

class EndPanelTest : public hud_fixture::HudDeviceTest {
 protected:
  HudLevelRecord record{};
  bool hasRecord = true;
  bool custom = false, bonus = false;
  int32_t stars = 3;
  static inline EndPanelTest* current = nullptr;

  void SetUp() override {
    HudDeviceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    current = this;
    OBJ_InitLists();
    BOARD_ResetStartHooks();
    BOARD_StartHooks.endLevelObjects = RecordRestart;
    LevelEndState = 0;
    GameKind = 2;
    flow = FlowRecord{};
    HUD_ResetHooks();
    InstallFlow();
    HUD_Hooks.levelRecord = [](HudLevelRecord* out) {
      *out = current->record;
      return current->hasRecord;
    };
    HUD_Hooks.customInPlay = [] { return current->custom; };
    HUD_Hooks.bonusInPlay = [] { return current->bonus; };
    HUD_Hooks.packStars = [] { return current->stars; };
    HUD_Hooks.formatTime = [](int32_t h) {
      static char text[2][32];
      static int next = 0;
      next ^= 1;
      std::snprintf(text[next], sizeof text[next], "%d:%02d.%02d", (int)(h / 6000), (int)(h / 100 % 60), (int)(h % 100));
      return (const char*)text[next];
    };
  }
  void TearDown() override {
    HUD_ResetHooks();
    BOARD_ResetStartHooks();
    OBJ_DestroyAll();
    LevelEndState = 0;
    HudDeviceTest::TearDown();
  }
  bool Screen() override {
    HUD_LevelEnd();
    return false;
  }
  // The end panel as it stands halfway through the end transition.
  void Show(int32_t state) {
    LevelEndState = state;
    PlayState.transitionLevel = 0.5f - 0.01f / 3.0f;
    Frame();
  }
  // The lit pixels' left and right ends in a band of rows; -1 when none. A
  // line of text stands about its box's top.
  void Extent(float y0, float y1, int* left, int* right) {
    const std::vector<uint32_t> p = Pixels();
    *left = *right = -1;
    for (int y = (int)(y0 * 600.0f); y < (int)(y1 * 600.0f); y++)
      // Inside the record's frame, whose rim runs down the screen's sides.
      for (int x = 8; x < 792; x++)
        if (Lit(p[(size_t)y * 800 + (size_t)x])) {
          if (*left < 0 || x < *left) *left = x;
          if (x > *right) *right = x;
        }
  }
  // The width in pixels the game's own measure gives a text of the panels.
  static float Measured(const char* id, float xs, float ys) {
    float width = 0, height = 0;
    TEXT_SetBox(0.0f, 0.0f, 1.0f, 1.0f);
    TEXT_MeasureA(id, xs, ys, &width, &height, nullptr, 0, nullptr);
    return width * 800.0f;
  }
  // The band's lit width is the text's measured width, centred on the screen.
  void ExpectLine(const char* id, float y0, float y1, float xs, float ys) {
    int left, right;
    Extent(y0, y1, &left, &right);
    ASSERT_GE(left, 0) << id << " is not drawn";
    const float width = Measured(id, xs, ys);
    EXPECT_GT(width, 40.0f) << id;
    EXPECT_NEAR((float)(right - left), width, 12.0f) << id;
    EXPECT_NEAR((float)(left + right) / 2.0f, 400.0f, 8.0f) << id;
  }
};

TEST_F(EndPanelTest, ASolvedPuzzleShowsItsStarsTimeAndScoreAndContinuesToTheSelection) {
  record = HudLevelRecord{4, 4523, 4523, 3849, 3849, 1, 1};
  Show(2);
  EXPECT_EQ(PlayState.transitionLevel, 0.5f);
  ExpectLine("T_IGT30", 0.27f, 0.33f, 0.85f, 1.0f);
  TEXT_SetParamText(1, "0:45.23");
  ExpectLine("T_IGT31", 0.49f, 0.53f, 0.55f, 0.7f);
  TEXT_SetParamInt(1, 3849);
  ExpectLine("T_IGT33", 0.54f, 0.58f, 0.55f, 0.7f);
  // The frame's lines as a scripted run's state reports them, measured as drawn.
  ASSERT_EQ(HudPanelLineCount, 3);
  EXPECT_STREQ(HudPanelLines[0].id, "T_IGT30");
  EXPECT_STREQ(HudPanelLines[1].id, "T_IGT31");
  EXPECT_STREQ(HudPanelLines[2].id, "T_IGT33");
  EXPECT_EQ(HudPanelLines[1].top, 0.51f);
  EXPECT_NEAR(HudPanelLines[2].width * 800.0f, Measured("T_IGT33", 0.55f, 0.7f), 0.5f);
  // No new best: this solve's values beside the stored ones.
  record = HudLevelRecord{2, 9000, 4523, 2700, 3849, 0, 0};
  Show(2);
  TEXT_SetParamText(1, "1:30.00");
  TEXT_SetParamText(2, "0:45.23");
  ExpectLine("T_IGT32", 0.49f, 0.53f, 0.55f, 0.7f);
  TEXT_SetParamInt(1, 2700);
  TEXT_SetParamInt(2, 3849);
  ExpectLine("T_IGT34", 0.54f, 0.58f, 0.55f, 0.7f);

  // Continue: the next level, remembered, and the puzzle selection.
  ClickAt(0.5f, 0.68f);
  EXPECT_EQ(flow.nextLevels, 1);
  EXPECT_EQ(flow.remembered, 1);
  EXPECT_EQ(flow.setModes, std::vector<int32_t>{4});
}

struct ContinueCase {
  const char* what;
  int32_t state;
  bool custom, bonus;
  float buttonY;
  int32_t mode;
  int32_t remembered;
};

TEST_F(EndPanelTest, ContinueGoesToTheSelectionThePackCameFrom) {
  const ContinueCase cases[] = {
    {"a bonus pack", 2, false, true, 0.68f, 6, 1},
    {"a custom pack's level solved", 2, true, false, 0.68f, 4, 0},
    {"a player's folder level finished", 4, true, false, 0.6f, 5, 0},
  };
  for (const ContinueCase& c : cases) {
    flow = FlowRecord{};
    custom = c.custom;
    bonus = c.bonus;
    Show(c.state);
    ClickAt(0.5f, c.buttonY);
    EXPECT_EQ(flow.nextLevels, 1) << c.what;
    EXPECT_EQ(flow.remembered, c.remembered) << c.what;
    EXPECT_EQ(flow.setModes, std::vector<int32_t>{c.mode}) << c.what;
  }
}

TEST_F(EndPanelTest, ALevelWithoutASlotShowsNoRecordTimeOrScore) {
  hasRecord = false;
  Show(2);
  ExpectLine("T_IGT30", 0.27f, 0.33f, 0.85f, 1.0f);
  int left, right;
  Extent(0.36f, 0.62f, &left, &right);
  EXPECT_EQ(left, -1) << "nothing between the title and the button";
}

TEST_F(EndPanelTest, AFailedPuzzleSaysWhyAndFadesInAndOut) {
  PlayState.timeLeft = 12.0f;
  Show(3);
  ExpectLine("T_IGT35", 0.45f, 0.5f, 0.55f, 0.7f);
  PlayState.timeLeft = 0.0f;
  Show(3);
  ExpectLine("T_IGT36", 0.45f, 0.5f, 0.55f, 0.7f);
  // Near the end of the transition it has faded away again; then the level restarts.
  PlayState.transitionLevel = 0.995f;
  LevelEndState = 3;
  Frame();
  int left, right;
  Extent(0.45f, 0.5f, &left, &right);
  EXPECT_EQ(left, -1);
  Frame();
  EXPECT_EQ(flow.restarts, 1);
  // Arcade play shows nothing of it.
  GameKind = 3;
  Show(3);
  Extent(0.4f, 0.6f, &left, &right);
  EXPECT_EQ(left, -1);
}

/*---- set-up ----*/

TEST_F(HudTest, StartUpReadsTheCalmSettingAndStartsUnpaused) {
  ASSERT_TRUE(REG_Init("Software\\HarrowfenStudio\\HudTest"));
  HudState.pause = 1;
  HudState.pauseFade = 0.6f;
  HudState.hintState = 1;
  HudState.hintFade = 0.5f;
  HudState.goTimer = 0.4f;
  HudState.calm = 1;
  // Absent: the value stays.
  HUD_Init();
  EXPECT_EQ(HudState.calm, 1);
  EXPECT_EQ(HudState.pause, 0);
  EXPECT_EQ(HudState.pauseFade, 0.0f);
  EXPECT_EQ(HudState.hintState, 0);
  EXPECT_EQ(HudState.hintFade, 0.0f);
  EXPECT_EQ(HudState.goTimer, 0.4f) << "the GO timer is not the start-up's";
  HUD_SetCalm(false);
  HudState.calm = 1;
  HUD_Init();
  EXPECT_EQ(HudState.calm, 0);
  EXPECT_FALSE(HUD_Calm());
  HUD_SetCalm(true);
  HudState.calm = 0;
  HUD_Init();
  EXPECT_TRUE(HUD_Calm());
}

}  // namespace
