// Scripted runs: the event lines the replay takes and refuses, the events of
// each frame handed to the window procedure in order (pointer, buttons,
// keys, characters, wheel), the requests after a frame, the fixed frame
// time, and a missing file.
#include "shell/replay.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/msg.h"
#include "platform/window.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/key.h"
#include "shell/maths.h"
#include "shell/mouse.h"
#include "support/files.h"

namespace {

class ReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = testfiles::MakeTempDir("replay").string();
    ASSERT_FALSE(dir.empty());
    Config.width = 800;
    Config.height = 600;
    KeyState = KeyStateRec{};
    MOUSE_Reset();
    MouseState = MouseStateRec{};
    WND_FlushMessages();
    calls.clear();
    REPLAY_SetEntries(ReplayEntries{Seen, Capture, WriteState, Element, Holds, CellPoint});
    condition = "";
  }
  void TearDown() override {
    unsetenv("ZEMBROLA_REPLAY");
    unsetenv("ZEMBROLA_FRAME_MS");
    REPLAY_Reset();
    REPLAY_SetEntries(ReplayEntries{});
    WND_FlushMessages();
    KeyState = KeyStateRec{};
    MOUSE_Reset();
    testfiles::RemoveDir(dir);
  }
  // Starts a replay of the text.
  bool Start(const std::string& text) {
    const std::string file = dir + "/events.txt";
    testfiles::WriteFile(file, text);
    setenv("ZEMBROLA_REPLAY", file.c_str(), 1);
    REPLAY_Reset();
    return REPLAY_Start();
  }
  // One frame as the main loop and the frame run it.
  void Frame() {
    REPLAY_BeforeFrame();
    MOUSE_Update();
    frames.push_back({MouseState.x, MouseState.y, MouseState.button[MOUSE_LEFT].down != 0,
                      KeyState.held['A'] != 0, KeyState.typedChar, MouseState.wheelStep});
    REPLAY_FrameDrawn();
    REPLAY_AfterFrame();
    KEY_ClearPressed();
  }
  static bool Seen(float x, float y, float z, int32_t* px, int32_t* py) {
    calls.push_back("seen " + std::to_string((int)x) + " " + std::to_string((int)y) + " " + std::to_string((int)z));
    if (z < 0.0f) return false;   // behind the eye
    *px = (int32_t)(x * 100.0f);
    *py = (int32_t)(y * 100.0f);
    return true;
  }
  static bool Capture(const char* path) {
    calls.push_back(std::string("shot ") + path + " " + std::to_string(REPLAY_Frame()));
    return true;
  }
  static bool WriteState(const char* path) {
    calls.push_back(std::string("state ") + path + " " + std::to_string(REPLAY_Frame()));
    return true;
  }
  // The one element there is, "ok", is at (120, 80); a condition holds once
  // the test says so.
  static bool Element(const char* name, int32_t* px, int32_t* py) {
    calls.push_back(std::string("element ") + name);
    if (std::string(name) != "ok") return false;
    *px = 120;
    *py = 80;
    return true;
  }
  static bool Holds(const char* text) {
    calls.push_back(std::string("holds ") + text + " " + std::to_string(REPLAY_Frame()));
    return condition == text;
  }
  static inline std::string condition;
  // The block of cell (1, 2, 0) is picked at its top; there is no other.
  static bool CellPoint(int32_t x, int32_t y, int32_t z, float* wx, float* wy, float* wz) {
    calls.push_back("cell " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
    if (x != 1 || y != 2 || z != 0) return false;
    *wx = 1.0f;
    *wy = 2.0f;
    *wz = 1.0f;
    return true;
  }
  struct Seenframe {
    float x, y;
    bool left, keyA;
    char16_t typed;
    int32_t wheel;
  };
  std::vector<Seenframe> frames;
  std::string dir;
  static inline std::vector<std::string> calls;
};

TEST_F(ReplayTest, LinesAreEventsOrRefused) {
  struct Case {
    const char* line;
    bool taken;
    int32_t events;   // added by it
  } cases[] = {
      {"1 move 10 20", true, 1},
      {"12 point 1.5 -2 0.5", true, 1},
      {"3 ldown", true, 1},
      {"3 rup", true, 1},
      {"4 wheel -1", true, 1},
      {"5 keydown SPACE", true, 1},
      {"5 keyup 0x41", true, 1},
      {"6 key F12", true, 2},   // down now, up the next frame
      {"6 key r", true, 2},
      {"7 char a", true, 1},
      {"7 char 233", true, 1},
      {"8 shot /tmp/x.ppm", true, 1},
      {"8 state /tmp/x.txt", true, 1},
      {"9 quit", true, 1},
      {"9 over play", true, 1},
      {"9 await mode 2", true, 1},
      {"9 await shown play", true, 1},
      {"9 over", false, 0},
      {"9 over a b", false, 0},
      {"9 cell 1 2 0", true, 1},
      {"9 glide 0.5 0 0", true, 1},
      {"9 cell 1 2", false, 0},
      {"9 glide x 0 0", false, 0},
      {"9 await", false, 0},
      {"   # only a comment", true, 0},
      {"", true, 0},
      {"10 move 1 2 # the rest is a comment", true, 1},
      {"0 move 1 2", false, 0},        // frames count from 1
      {"-3 quit", false, 0},
      {"x quit", false, 0},
      {"5 jump", false, 0},
      {"5 move 1", false, 0},
      {"5 move 1 2 3", false, 0},
      {"5 move a b", false, 0},
      {"5 ldown now", false, 0},
      {"5 wheel 0", false, 0},
      {"5 keydown F13", false, 0},
      {"5 keydown 300", false, 0},
      {"5 keydown WHATEVER", false, 0},
      {"5 char 0", true, 1},          // one character: the digit
      {"5 char 0x0", false, 0},
      {"5 char 70000", false, 0},
      {"5 shot", false, 0},
      {"5 quit now", false, 0},
      {"5 move -32768 32767", true, 1},   // the pixel range a message carries
      {"5 move 40000 1", false, 0},
      {"5 move 1 1e20", false, 0},
      {"5 move nan 1", false, 0},
      {"2147483647 keydown A", true, 1},
      {"2147483647 key A", false, 0},     // no frame after it for the release
  };
  for (const Case& c : cases) {
    REPLAY_Reset();
    EXPECT_EQ(REPLAY_AddLine(c.line), c.taken) << c.line;
    EXPECT_EQ(REPLAY_EventCount(), c.events) << c.line;
  }
  EXPECT_FALSE(REPLAY_AddLine(nullptr));
}

// A NUL inside a line would cut a file name short: such lines are no events.
TEST_F(ReplayTest, LinesHoldingANulAreSkipped) {
  ASSERT_TRUE(Start(std::string("1 shot a\0b.ppm\n1 state \0x.txt\n1 move 1\0 2\n1 state s.txt\n", 56)));
  EXPECT_EQ(REPLAY_EventCount(), 1);
  Frame();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "state s.txt 1");
}

TEST_F(ReplayTest, EachFramesEventsReachTheWindowProcedureBeforeItRuns) {
  ASSERT_TRUE(Start("# a press and a drag\n"
                    "3 ldown\n"
                    "1 move 400 300\n"
                    "2 keydown A\n"
                    "4 move 200 150\n"
                    "4 point 7 3 1\n"   // the later event of a frame wins
                    "5 lup\n"
                    "5 keyup A\n"
                    "6 char z\n"
                    "6 wheel 2\n"
                    "7 point 1 1 -1\n"  // not in view: the pointer stays
                    "not an event\n"));
  EXPECT_TRUE(REPLAY_Active());
  EXPECT_EQ(REPLAY_EventCount(), 10);
  for (int i = 0; i < 8; i++) Frame();
  ASSERT_EQ(frames.size(), 8u);
  EXPECT_EQ(REPLAY_Frame(), 8);
  EXPECT_FLOAT_EQ(frames[0].x, 0.5f);
  EXPECT_FLOAT_EQ(frames[0].y, 0.5f);
  EXPECT_FALSE(frames[0].keyA);
  EXPECT_TRUE(frames[1].keyA);
  EXPECT_FALSE(frames[1].left);
  EXPECT_TRUE(frames[2].left);
  EXPECT_FLOAT_EQ(frames[3].x, 700.0f / 800.0f) << "the point is where the entry sees it";
  EXPECT_FLOAT_EQ(frames[3].y, 300.0f / 600.0f);
  EXPECT_TRUE(frames[3].left);
  EXPECT_TRUE(frames[3].keyA);
  EXPECT_FALSE(frames[4].left);
  EXPECT_FALSE(frames[4].keyA);
  EXPECT_EQ(frames[5].typed, u'z');
  EXPECT_EQ(frames[5].wheel, 1);
  EXPECT_EQ(frames[6].wheel, 0);
  EXPECT_FLOAT_EQ(frames[6].x, 700.0f / 800.0f);
  EXPECT_EQ(calls, (std::vector<std::string>{"seen 7 3 1", "seen 1 1 -1"}));
}

// An await holds its own and every later event until the game says it
// holds; the events before it in its frame go as planned, and the ones
// after keep their distances to it.
TEST_F(ReplayTest, AnAwaitHoldsTheRestOfTheScriptUntilItsConditionHolds) {
  ASSERT_TRUE(Start("1 move 10 10\n2 state a.txt\n2 await mode 2\n2 over ok\n3 ldown\n3 state b.txt\n"
                    "4 over missing\n4 lup\n"));
  Frame();
  Frame();   // frame 2: the state goes, the await does not hold yet
  Frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"holds mode 2 2", "state a.txt 2", "holds mode 2 3"}));
  calls.clear();
  condition = "mode 2";
  Frame();   // frame 4: the await lets go, the pointer goes over the element
  EXPECT_EQ(calls, (std::vector<std::string>{"holds mode 2 4", "element ok"}));
  EXPECT_FLOAT_EQ(frames.back().x, 120.0f / 800.0f);
  EXPECT_FLOAT_EQ(frames.back().y, 80.0f / 600.0f);
  EXPECT_FALSE(frames.back().left);
  calls.clear();
  Frame();   // frame 5, planned as 3
  EXPECT_TRUE(frames.back().left);
  EXPECT_EQ(calls, (std::vector<std::string>{"state b.txt 5"}));
  calls.clear();
  Frame();   // an element that is not there: logged, the pointer stays
  EXPECT_EQ(calls, (std::vector<std::string>{"element missing"}));
  EXPECT_FLOAT_EQ(frames.back().x, 120.0f / 800.0f);
  EXPECT_FALSE(frames.back().left);
}

// A cell's block is picked where the game says, and a glide moves on from
// that point; a cell without a block leaves the pointer where it was.
TEST_F(ReplayTest, ACellEventAnchorsTheGlidesThatFollow) {
  ASSERT_TRUE(Start("1 cell 1 2 0\n2 glide 2 1 0\n3 cell 5 5 5\n4 glide 0 0 0\n"));
  for (int i = 0; i < 4; i++) Frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"cell 1 2 0", "seen 1 2 1", "seen 3 3 1", "cell 5 5 5", "seen 1 2 1"}));
  EXPECT_FLOAT_EQ(frames[0].x, 100.0f / 800.0f);
  EXPECT_FLOAT_EQ(frames[0].y, 200.0f / 600.0f);
  EXPECT_FLOAT_EQ(frames[1].x, 300.0f / 800.0f);
  EXPECT_FLOAT_EQ(frames[2].x, 300.0f / 800.0f) << "no block: the pointer stays";
  EXPECT_FLOAT_EQ(frames[3].x, 100.0f / 800.0f) << "the anchor is the last block found";
}

// An await that never holds gives up after a minute of frames and the script goes on.
TEST_F(ReplayTest, AnAwaitThatNeverHoldsGivesUpAfterAMinute) {
  ASSERT_TRUE(Start("1 await never\n1 state a.txt\n"));
  for (int i = 0; i < 3600; i++) Frame();
  EXPECT_EQ(calls.size(), 3600u);
  EXPECT_EQ(calls.back(), "holds never 3600");
  Frame();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "holds never 3601");
  EXPECT_EQ(calls.back(), "state a.txt 3601") << "given up, the script goes on in the same frame";
}

TEST_F(ReplayTest, PicturesStatesAndTheCloseComeAfterTheirFrame) {
  ASSERT_TRUE(Start("2 shot a.ppm\n2 state a.txt\n3 state b.txt\n3 quit\n"));
  Msg m;
  Frame();
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(WND_PeekMessage(&m));
  Frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"shot a.ppm 2", "state a.txt 2"}));
  EXPECT_FALSE(WND_PeekMessage(&m)) << "no close before the quit's frame";
  Frame();
  EXPECT_EQ(calls.back(), "state b.txt 3");
  ASSERT_TRUE(WND_PeekMessage(&m));
  EXPECT_EQ(m.message, (uint32_t)MSG_CLOSE);
}

TEST_F(ReplayTest, AReplayTakesThePointerFromTheSystem) {
  EXPECT_TRUE(REPLAY_IsInput(MSG_KEYDOWN));
  EXPECT_TRUE(REPLAY_IsInput(MSG_CHAR));
  EXPECT_TRUE(REPLAY_IsInput(MSG_LBUTTONUP));
  EXPECT_TRUE(REPLAY_IsInput(MSG_MOUSEWHEEL));
  EXPECT_TRUE(REPLAY_IsInput(MSG_MOUSEMOVE));
  EXPECT_FALSE(REPLAY_IsInput(MSG_CLOSE));
  EXPECT_FALSE(REPLAY_IsInput(MSG_SIZE));
  EXPECT_TRUE(REPLAY_IsInput(MSG_KILLFOCUS));
  // A scripted move through the window procedure, as a replay sends it.
  MOUSE_SetScriptedPointer(true);
  WIN_WndProc(nullptr, MSG_MOUSEMOVE, 0, MSG_MakePos(200, 450));
  MOUSE_Update();
  EXPECT_FLOAT_EQ(MouseState.x, 0.25f);
  EXPECT_FLOAT_EQ(MouseState.y, 0.75f);
  MOUSE_Update();
  EXPECT_FLOAT_EQ(MouseState.x, 0.25f) << "no system pointer moves it back";
  int32_t px = 0, py = 0;
  MOUSE_UnitToClient(0.25f, 0.75f, &px, &py);
  EXPECT_EQ(px, 200);
  EXPECT_EQ(py, 450);
}

// Another window on the display takes the system's focus in the middle of a
// scripted run (a second game starting, a test's window): the run keeps its
// focus and the key its script holds, so play is not paused at a frame the
// script cannot know. Without a script the same messages drop both.
TEST_F(ReplayTest, TheSystemsFocusAndWindowCommandsDoNotReachAScriptedRun) {
  struct Case {
    const char* what;
    uint32_t message;
    uint64_t wparam;
  };
  const Case cases[] = {{"focus lost", MSG_KILLFOCUS, 0},
                        {"size or move", MSG_ENTERSIZEMOVE, 0},
                        {"system menu", MSG_SYSCOMMAND, MSGSYS_MOUSEMENU}};
  const AppStateRec saved = AppState;
  for (bool scripted : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (scripted ? " scripted" : " unscripted"));
      if (scripted) ASSERT_TRUE(Start("1 keydown SHIFT\n"));
      else REPLAY_Reset();
      AppState.active = AppState.renderEnabled = 1;
      KeyState = KeyStateRec{};
      if (scripted) REPLAY_BeforeFrame();
      else WIN_WndProc(nullptr, MSG_KEYDOWN, VK_SHIFT, 0);
      ASSERT_EQ(KeyState.held[VK_SHIFT], 1);
      Msg m;
      m.message = c.message;
      m.wparam = c.wparam;
      WND_PostMessage(m);
      WIN_PumpMessages();
      // No window of the test's has the keyboard: only a script keeps the focus.
      EXPECT_EQ(AppState.inputFocus, scripted ? 1 : 0);
      EXPECT_EQ(KeyState.held[VK_SHIFT], scripted || c.message != MSG_KILLFOCUS ? 1 : 0);
      REPLAY_Reset();
    }
  }
  AppState = saved;
}

TEST_F(ReplayTest, AFixedFrameTimeMakesEveryPollAFrameOfThatLength) {
  setenv("ZEMBROLA_FRAME_MS", "25", 1);
  REPLAY_Reset();
  ASSERT_TRUE(REPLAY_Start());
  EXPECT_TRUE(REPLAY_Start()) << "read once; later calls give the first answer";
  AppState.active = AppState.renderEnabled = 1;
  EXPECT_FALSE(REPLAY_Active()) << "a fixed time alone replays nothing";
  EXPECT_EQ(REPLAY_FrameMs(), 25.0);
  TIME_Reset();
  for (int i = 0; i < 30; i++) {
    const uint32_t before = MATH_TestGetRandState();
    ASSERT_TRUE(TIME_Update());
    MATH_TestSetRandState(before);
    MATH_Rand();
    const uint32_t oneDraw = MATH_TestGetRandState();
    MATH_TestSetRandState(before);
    TIME_Update();
    EXPECT_EQ(MATH_TestGetRandState(), oneDraw) << "one draw a frame";
    EXPECT_EQ(FrameTimer.smoothedFrameSeconds, 0.025f);
    EXPECT_EQ(FrameTimer.scaledFrameSeconds, 0.025f);
  }
  // A replay with no time of its own steps at 60 frames a second.
  unsetenv("ZEMBROLA_FRAME_MS");
  ASSERT_TRUE(Start("1 quit\n"));
  EXPECT_NEAR(REPLAY_FrameMs(), 1000.0 / 60.0, 1e-9);
  // No frame can be drawn (the window is minimised): no poll is a frame, and none draws a number.
  AppState.active = 0;
  const uint32_t still = MATH_TestGetRandState();
  EXPECT_FALSE(TIME_Update());
  EXPECT_EQ(MATH_TestGetRandState(), still);
  AppState.active = 1;
  // Times outside 1..100 ms leave the clock in charge.
  for (const char* bad : {"0", "0.5", "101", "fast", "-5"}) {
    setenv("ZEMBROLA_FRAME_MS", bad, 1);
    unsetenv("ZEMBROLA_REPLAY");
    REPLAY_Reset();
    REPLAY_Start();
    EXPECT_EQ(REPLAY_FrameMs(), 0.0) << bad;
  }
  AppState.active = AppState.renderEnabled = 0;
  TIME_Reset();
}

TEST_F(ReplayTest, AFileThatCannotBeReadLeavesTheGameUnscripted) {
  setenv("ZEMBROLA_REPLAY", (dir + "/missing.txt").c_str(), 1);
  REPLAY_Reset();
  EXPECT_FALSE(REPLAY_Start());
  EXPECT_FALSE(REPLAY_Start());
  EXPECT_FALSE(REPLAY_Active());
  EXPECT_EQ(REPLAY_FrameMs(), 0.0);
  REPLAY_BeforeFrame();
  EXPECT_EQ(REPLAY_Frame(), 1) << "frames are still counted";
}

TEST_F(ReplayTest, AScriptedRunKeepsTheFocusWhateverTheSystemSays) {
  // No window has the system's focus here.
  AppState = AppStateRec{};
  AppState.active = AppState.renderEnabled = 1;
  WIN_PumpMessages();
  EXPECT_EQ(AppState.inputFocus, 0);
  ASSERT_TRUE(Start("1 quit\n"));
  WIN_PumpMessages();
  EXPECT_EQ(AppState.inputFocus, 1) << "a script's run is not paused by another window";
  AppState = AppStateRec{};
}

}  // namespace
