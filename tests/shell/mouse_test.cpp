// Mouse buttons, edges, positions, double clicks and the wheel from button
// messages and frame updates; cursor shapes and confinement on a real window.
#include "shell/mouse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/gfx.h"
#include "platform/input.h"
#include "platform/msg.h"
#include "platform/window.h"
#include "platform/window_sdl.h"
#include "render/dev.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/cur.h"
#include "support/gfx_params.h"

namespace {

constexpr float kFrame = 0.02f;   // smoothed frame seconds of every update here

class Mouse : public ::testing::Test {
 protected:
  void SetUp() override {
    MouseState = MouseStateRec{};
    Config = ConfigRec{};
    Config.windowed = 1;
    AppState = AppStateRec{};
    FrameTimer.smoothedFrameSeconds = kFrame;
  }
  void TearDown() override {
    MouseState = MouseStateRec{};
    Config = ConfigRec{};
  }
  static void Click(int x = 400, int y = 300) {
    MOUSE_OnButton(MSG_LBUTTONDOWN, MSG_MakePos(x, y));
    MOUSE_OnButton(MSG_LBUTTONUP, MSG_MakePos(x, y));
  }
};

}  // namespace

TEST_F(Mouse, AClickBetweenFramesIsDownAndJustPressedForOneFrame) {
  struct Case {
    uint32_t down, up;
    int button;
  } cases[] = {{MSG_LBUTTONDOWN, MSG_LBUTTONUP, MOUSE_LEFT},
               {MSG_MBUTTONDOWN, MSG_MBUTTONUP, MOUSE_MIDDLE},
               {MSG_RBUTTONDOWN, MSG_RBUTTONUP, MOUSE_RIGHT}};
  for (const Case& c : cases) {
    MouseState = MouseStateRec{};
    MOUSE_OnButton(c.down, MSG_MakePos(10, 10));
    MOUSE_OnButton(c.up, MSG_MakePos(10, 10));
    MOUSE_Update();
    const MouseButtonRec& b = MouseState.button[c.button];
    EXPECT_EQ(b.down, 1);
    EXPECT_EQ(b.justPressed, 1);
    EXPECT_EQ(b.heldByMessage, 0);
    for (int other = 0; other < MOUSE_BUTTONS; other++) {
      if (other == c.button) continue;
      EXPECT_EQ(MouseState.button[other].down, 0);
    }
    MOUSE_Update();
    EXPECT_EQ(b.down, 0);
    EXPECT_EQ(b.justPressed, 0);
  }
}

TEST_F(Mouse, AHeldButtonIsJustPressedOnlyInItsFirstFrame) {
  MOUSE_OnButton(MSG_RBUTTONDOWN, MSG_MakePos(1, 1));
  MOUSE_Update();
  EXPECT_EQ(MouseState.button[MOUSE_RIGHT].justPressed, 1);
  for (int i = 0; i < 3; i++) {
    MOUSE_Update();
    EXPECT_EQ(MouseState.button[MOUSE_RIGHT].down, 1);
    EXPECT_EQ(MouseState.button[MOUSE_RIGHT].justPressed, 0);
  }
  MOUSE_OnButton(MSG_RBUTTONUP, MSG_MakePos(1, 1));
  MOUSE_Update();
  EXPECT_EQ(MouseState.button[MOUSE_RIGHT].down, 0);
  EXPECT_EQ(MouseState.button[MOUSE_RIGHT].previousDown, 0);
}

TEST_F(Mouse, ThePositionOfAPressIsTakenByTheNextUpdate) {
  MOUSE_OnButton(MSG_LBUTTONDOWN, MSG_MakePos(200, 450));
  EXPECT_EQ(MouseState.positionPending, 1);
  MOUSE_Update();
  EXPECT_EQ(MouseState.positionPending, 0);
  EXPECT_FLOAT_EQ(MouseState.x, 0.25f);
  EXPECT_FLOAT_EQ(MouseState.y, 0.75f);
  EXPECT_FLOAT_EQ(MouseState.dx, 0.25f);
  EXPECT_FLOAT_EQ(MouseState.dy, 0.75f);
  EXPECT_EQ(MouseState.outside, 0);
  // An up carries no new position.
  MOUSE_OnButton(MSG_LBUTTONUP, MSG_MakePos(0, 0));
  MOUSE_Update();
  EXPECT_FLOAT_EQ(MouseState.x, 0.25f);
  EXPECT_FLOAT_EQ(MouseState.dx, 0.0f);
  // A press without a position keeps the last one.
  MOUSE_OnButton(MSG_LBUTTONDOWN, MOUSE_NO_POSITION);
  EXPECT_EQ(MouseState.positionPending, 0);
  MOUSE_OnButton(MSG_LBUTTONUP, MOUSE_NO_POSITION);
}

TEST_F(Mouse, APressOffTheWindowLiesOutside) {
  struct Case {
    int x, y;
    uint8_t outside;
  } cases[] = {{-10, 20, 1}, {20, -1, 1}, {800, 600, 0}, {801, 10, 1}, {0, 0, 0}, {10, 601, 1}};
  for (const Case& c : cases) {
    MOUSE_OnButton(MSG_LBUTTONDOWN, MSG_MakePos(c.x, c.y));
    MOUSE_OnButton(MSG_LBUTTONUP, MSG_MakePos(c.x, c.y));
    MOUSE_Update();
    EXPECT_EQ(MouseState.outside, c.outside) << c.x << "," << c.y;
  }
  // Negative coordinates are taken unsigned: far to the right.
  MOUSE_OnButton(MSG_LBUTTONDOWN, MSG_MakePos(-10, 20));
  MOUSE_Update();
  EXPECT_FLOAT_EQ(MouseState.x, 65526.0f / 800.0f);
}

TEST_F(Mouse, AnUnbelievablePositionFreezesTheFrame) {
  MOUSE_OnButton(MSG_LBUTTONDOWN, MSG_MakePos(400, 300));
  MouseState.x = 250000.0f;   // as if the divisor had been tiny
  MOUSE_Update();
  EXPECT_EQ(MouseState.button[MOUSE_LEFT].down, 0);
  EXPECT_EQ(MouseState.button[MOUSE_LEFT].downEvent, 1);   // kept for the next believable frame
  MouseState.x = 0.5f;
  MouseState.positionPending = 1;
  MOUSE_Update();
  EXPECT_EQ(MouseState.button[MOUSE_LEFT].justPressed, 1);
}

TEST_F(Mouse, DoubleClicks) {
  // One letter a frame: 'c' a click between updates, '.' a frame without one.
  struct Case {
    const char* name;
    const char* frames;
    float frameSeconds;
    const char* doubles;   // '1' where the frame has the double-click flag
  } cases[] = {
      {"two clicks with a frame between", "c.c..", kFrame, "00100"},
      {"clicks in consecutive frames", "cc...", kFrame, "00000"},
      {"a gap longer than the timer", "c..c", 0.2f, "0000"},
      {"the second click starts nothing new", "c.c.c.c", kFrame, "0010001"},
      {"a long gap then two quick clicks", "c....................c.c", kFrame, "000000000000000000000001"},
      {"just inside the timer", "c.........c", 0.03f, "00000000001"},
      {"just outside the timer", "c...........c", 0.03f, "0000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MouseState = MouseStateRec{};
    FrameTimer.smoothedFrameSeconds = c.frameSeconds;
    std::string seen;
    for (const char* f = c.frames; *f; f++) {
      if (*f == 'c') Click();
      MOUSE_Update();
      seen += MouseState.doubleClick ? '1' : '0';
    }
    EXPECT_EQ(seen, c.doubles);
  }
}

TEST_F(Mouse, HoldingTheFirstPressStillArmsTheTimer) {
  MOUSE_OnButton(MSG_LBUTTONDOWN, MSG_MakePos(5, 5));
  MOUSE_Update();
  EXPECT_FLOAT_EQ(MouseState.doubleClickTimer, MOUSE_DOUBLE_CLICK_TIME);
  EXPECT_EQ(MouseState.doubleClickArmed, 0);
  MOUSE_Update();   // still held: no new press
  EXPECT_EQ(MouseState.doubleClickArmed, 1);
  MOUSE_OnButton(MSG_LBUTTONUP, MSG_MakePos(5, 5));
  MOUSE_Update();
  Click(5, 5);
  MOUSE_Update();
  EXPECT_EQ(MouseState.doubleClick, 1);
  EXPECT_LE(MouseState.doubleClickTimer, 0.0f);
}

TEST_F(Mouse, TheWheelStepLastsOneFrame) {
  MOUSE_OnWheel(-1);
  MOUSE_OnWheel(1);
  MOUSE_Update();
  EXPECT_EQ(MouseState.wheelStep, 1);
  MOUSE_Update();
  EXPECT_EQ(MouseState.wheelStep, 0);
}

TEST_F(Mouse, ResetClearsButtonsEdgesDoubleClickAndWheel) {
  Click();
  MOUSE_Update();
  MOUSE_OnButton(MSG_RBUTTONDOWN, MSG_MakePos(3, 3));
  MOUSE_OnWheel(1);
  MOUSE_Reset();
  for (const MouseButtonRec& b : MouseState.button) {
    EXPECT_EQ(b.heldByMessage, 0);
    EXPECT_EQ(b.downEvent, 0);
    EXPECT_EQ(b.down, 0);
    EXPECT_EQ(b.previousDown, 0);
    EXPECT_EQ(b.justPressed, 0);
  }
  EXPECT_EQ(MouseState.doubleClickTimer, 0.0f);
  EXPECT_EQ(MouseState.doubleClickArmed, 0);
  EXPECT_EQ(MouseState.pendingWheelStep, 0);
  MOUSE_Update();
  EXPECT_EQ(MouseState.button[MOUSE_RIGHT].down, 0);
  EXPECT_EQ(MouseState.wheelStep, 0);
}

TEST_F(Mouse, OtherMessagesAreIgnored) {
  MouseStateRec before = MouseState;
  MOUSE_OnButton(MSG_KEYDOWN, MSG_MakePos(1, 1));
  MOUSE_OnButton(MSG_MOUSEWHEEL, MSG_MakePos(1, 1));
  EXPECT_EQ(memcmp(&before, &MouseState, sizeof(before)), 0);
}

/*---- on a real window ----*/

namespace {

class MouseOnWindow : public Mouse {
 protected:
  PlatformWindow* window = nullptr;
  SDL_Window* sdl = nullptr;
  void SetUp() override {
    Mouse::SetUp();
    if (!getenv("DISPLAY") || !WND_InitSystem()) GTEST_SKIP() << "no display";
    window = WND_Create(u"Zembrola", WND_ICON_GAME);
    ASSERT_NE(window, nullptr);
    sdl = WND_SdlWindow(window);
    WND_SetClientPos(window, 0, 0);
    WND_SetClientSize(window, 800, 600);
    WND_Show(window);
    SDL_PumpEvents();
  }
};

}  // namespace

TEST_F(MouseOnWindow, CursorShapesFollowTheButtonsAndTheWindow) {
  CUR_Init(nullptr);
  ASSERT_NE(CUR_Arrow(), nullptr);
  ASSERT_NE(CUR_Normal(), nullptr);
  ASSERT_NE(CUR_Pressed(), nullptr);
  EXPECT_NE(CUR_Normal(), CUR_Arrow());   // our own images, not the system's
  EXPECT_NE(CUR_Pressed(), CUR_Arrow());
  EXPECT_NE(CUR_Normal(), CUR_Pressed());
  EXPECT_EQ(CUR_Load(131), CUR_Arrow());  // a missing resource gives the arrow

  MouseState.outside = 0;
  CUR_Update();
  EXPECT_EQ(CUR_Current(), CUR_Normal());
  MouseState.button[MOUSE_MIDDLE].down = 1;
  CUR_Update();
  EXPECT_EQ(CUR_Current(), CUR_Pressed());
  MouseState.outside = 1;
  CUR_Update();
  EXPECT_EQ(CUR_Current(), CUR_Arrow());

  // Hidden: none inside the window, the arrow outside.
  CUR_Show(false);
  EXPECT_EQ(CUR_Current(), CUR_Arrow());
  MouseState.outside = 0;
  CUR_Update();
  EXPECT_EQ(CUR_Current(), nullptr);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  CUR_Show(true);
  EXPECT_EQ(CUR_Current(), CUR_Pressed());
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
  MouseState.button[MOUSE_MIDDLE].down = 0;
}

TEST_F(MouseOnWindow, TheCursorIsConfinedOnlyInFullScreenWithFocus) {
  struct Case {
    uint8_t windowed, focus;
    bool clipped;
  } cases[] = {{1, 1, false}, {1, 0, false}, {0, 0, false}, {0, 1, true}, {1, 1, false}};
  for (const Case& c : cases) {
    Config.windowed = c.windowed;
    AppState.inputFocus = c.focus;
    MOUSE_Update();
    const SDL_Rect* r = SDL_GetWindowMouseRect(sdl);
    EXPECT_EQ(r != nullptr, c.clipped) << (int)c.windowed << (int)c.focus;
    if (r && c.clipped) {
      EXPECT_EQ(r->x, 2);
      EXPECT_EQ(r->y, 2);
      EXPECT_EQ(r->w, 796);
      EXPECT_EQ(r->h, 596);
    }
  }
}

// Full screen on a desktop of another shape than the picture: the picture
// is letterboxed, and the pointer is kept on the picture, not on the bars.
TEST_F(MouseOnWindow, InFullScreenThePointerIsConfinedToThePicture) {
  int32_t dw = 0, dh = 0;
  WND_GetDesktopSize(&dw, &dh);
  if (dw * 3 == dh * 4) GTEST_SKIP() << "the test display is 4:3; the picture fills it";
  // The system and the device live for the run, as in the game.
  GfxSystem* system = GFX_Direct3DCreate(GFX_SDK_VERSION);
  ASSERT_NE(system, nullptr);
  GfxPresentParameters pp = WindowedParameters(window, 800, 600);
  GfxDevice* device = nullptr;
  ASSERT_EQ(system->CreateDevice(0, GFX_DEVTYPE_HAL, window, GFX_CREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
            GFX_OK);
  GfxPresentParameters full = pp;
  full.windowed = 0;
  full.backBufferCount = 0;
  full.swapEffect = GFX_SWAP_FLIP;
  ASSERT_EQ(device->Reset(&full), GFX_OK);
  WND_FlushMessages();
  DEV_Device = device;
  MOUSE_SetPresentRectEntry(DEV_GetPresentRect);   // as the device's start registers it
  Config.windowed = 0;
  Config.width = 800;
  Config.height = 600;
  AppState.inputFocus = 1;

  int32_t x = 0, y = 0, w = 0, h = 0;
  device->GetPresentRect(&x, &y, &w, &h);
  int ww = 0, wh = 0;
  ASSERT_TRUE(INPUT_GetWindowSize(&ww, &wh));
  EXPECT_TRUE(x > 0 || y > 0) << "no bars: " << ww << "x" << wh;
  MOUSE_Update();
  const SDL_Rect* r = SDL_GetWindowMouseRect(sdl);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->x, x + 2);
  EXPECT_EQ(r->y, y + 2);
  EXPECT_EQ(r->w, w - 4);
  EXPECT_EQ(r->h, h - 4);
  // The picture's middle reads as its middle, once the move has arrived (a loaded
  // display server can take seconds).
  SDL_WarpMouseInWindow(sdl, x + w / 2, y + h / 2);
  int px = -1, py = -1;
  for (int i = 0; i < 300 && (px != x + w / 2 || py != y + h / 2); i++) {
    SDL_PumpEvents();
    INPUT_GetMousePosition(&px, &py);
    if (px != x + w / 2 || py != y + h / 2) SDL_Delay(10);
  }
  MOUSE_Update();
  EXPECT_NEAR(MouseState.x, 0.5f, 0.01f);
  EXPECT_NEAR(MouseState.y, 0.5f, 0.01f);
  EXPECT_EQ(MouseState.outside, 0);

  // Without the focus, or back in a window, nothing is confined.
  AppState.inputFocus = 0;
  MOUSE_Update();
  EXPECT_EQ(SDL_GetWindowMouseRect(sdl), nullptr);
  DEV_Device = nullptr;
  MOUSE_SetPresentRectEntry(nullptr);
  ASSERT_EQ(device->Reset(&pp), GFX_OK);
  WND_SetClientSize(window, 800, 600);
  WND_FlushMessages();
}

TEST_F(MouseOnWindow, ThePointerIsPolledInWindowPixels) {
  SDL_WarpMouseInWindow(sdl, 200, 150);
  SDL_PumpEvents();
  MOUSE_Update();
  EXPECT_NEAR(MouseState.x, 0.25f, 0.01f);
  EXPECT_NEAR(MouseState.y, 0.25f, 0.01f);
  EXPECT_EQ(MouseState.outside, 0);
}

// A scripted run's pointer is its script's: the display's own pointer is
// neither captured by a scripted press nor confined in full screen (nor
// warped when the window is placed), so windows beside the run keep theirs.
TEST_F(MouseOnWindow, AScriptedPointerLeavesTheSystemsPointerAlone) {
  Config.windowed = 0;
  AppState.inputFocus = 1;
  for (bool scripted : {true, false}) {
    SCOPED_TRACE(scripted ? "scripted" : "the system's");
    MOUSE_SetScriptedPointer(scripted);
    // The display may be shared with other suites' windows, which can take
    // the focus a capture needs: ours takes it back first.
    SDL_RaiseWindow(sdl);
    SDL_SetWindowInputFocus(sdl);
    for (int i = 0; i < 200 && SDL_GetKeyboardFocus() != sdl; i++) {
      SDL_PumpEvents();
      SDL_Delay(10);
    }
    MOUSE_OnButton(MSG_LBUTTONDOWN, MSG_MakePos(100, 100));
    const bool captured = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_MOUSE_CAPTURE) != 0;
    if (scripted) {
      EXPECT_FALSE(captured);
    } else if (SDL_GetKeyboardFocus() == sdl) {
      EXPECT_TRUE(captured);
    }
    MOUSE_OnButton(MSG_LBUTTONUP, MSG_MakePos(100, 100));
    MOUSE_Update();
    EXPECT_EQ(SDL_GetWindowMouseRect(sdl) != nullptr, !scripted) << "confined in full screen";
  }
  MOUSE_SetScriptedPointer(false);
  MOUSE_Reset();
  Config.windowed = 1;
  MOUSE_Update();
}
