// The device module against the recording fake: start-up log lines, the
// reset cycle, lost devices, failed resets, mode fitting, clears.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/gfx_fake.h"
#include "platform/input.h"
#include "platform/window.h"
#include "render/dev.h"
#include "render/view.h"
#include "shell/cfg.h"
#include "shell/cur.h"
#include "shell/fixture.h"

namespace {

// Runs the device module on a fake graphics system held by the fixture. Tests set the fake's
// results before or after start-up, call the module, then read what the fake recorded and what
// went into the log. The module keeps its state in globals, so SetUp puts back those that the
// tests rely on.
class DevTest : public fixture::ShellTest {
protected:
  FakeGfxSystem system;

  void SetUp() override {
    ShellTest::SetUp();
    LOG_Open();
    // Has to come before DEV_Init, which otherwise would not find the fake.
    GFX_OverrideSystem(&system);
    Config = ConfigRec{};
    Config.windowed = 1;
    FrameTimer = FrameTimerRec{};
    DEV_Device = nullptr;
    DEV_CooperativeState = DEV_COOP_USABLE;
    DEV_DeviceLost = 0;
    // The name that stays when an adapter gives no description; one of the tests below relies on
    // it.
    std::strcpy(DEV_AdapterName, "No Card Found");
  }

  void TearDown() override {
    // The override goes first, so that the module no longer points at the fake when its device is
    // deleted. The fixture deletes the device itself, and a test that never started one deletes
    // null, which does nothing.
    GFX_OverrideSystem(nullptr);
    delete system.device;
    system.device = nullptr;
    DEV_Device = nullptr;
    ShellTest::TearDown();
  }

  // Returns the fake device so that a test can read its recorded calls and choose its next
  // results. Initialisation alone makes no reset; that is left to DEV_Begin.
  FakeGfxDevice* Start() {
    DEV_Init();
    EXPECT_NE(DEV_Device, nullptr);
    return system.device;
  }
};

/*---- start-up ----*/

TEST_F(DevTest, InitLogsTheDesktopTheAdapterAndTheCapabilities) {
  // The log gives the pixel format as its number: GFXFMT_X8R8G8B8 prints as 22.
  system.mode = {1280, 1024, 75, GFXFMT_X8R8G8B8};
  FakeGfxDevice* d = Start();
  const std::string log = Log();
  EXPECT_NE(log.find("Desktop : 1280/1024/22 (Refresh 75)"), std::string::npos);
  EXPECT_NE(log.find("Testing Device : 'Fake Adapter'"), std::string::npos);
  EXPECT_NE(log.find("Driver : 'fake.drv'"), std::string::npos);
  EXPECT_NE(log.find("Logging Device Capabilities :"), std::string::npos);
  EXPECT_NE(log.find("  - DeviceType (1)"), std::string::npos);
  EXPECT_NE(log.find("  - Caps 1(0) 2(0) 3(0)"), std::string::npos);
  EXPECT_NE(log.find("  - MaxVertexW (1.500000)"), std::string::npos);
  EXPECT_NE(log.find("  - MaxPixelShaderValue (0.000000)"), std::string::npos);
  EXPECT_EQ(log.find("ExtentsAdjust"), std::string::npos);
  // 53 fields: the extents float is left out and the three Caps share a line.
  EXPECT_EQ(fixture::Count(log, "  - "), 50u);
  EXPECT_STREQ(DEV_AdapterName, "Fake Adapter");
  EXPECT_STREQ(SYS_CardName, "Fake Adapter");

  ASSERT_EQ(system.creates.size(), 1u);
  const GfxPresentParameters& pp = system.creates[0];
  // The device is first made at 640x480 with the desktop's pixel format. The size to be played at
  // comes later, with the reset in DEV_Begin.
  EXPECT_EQ(pp.backBufferWidth, 640u);
  EXPECT_EQ(pp.backBufferHeight, 480u);
  EXPECT_EQ(pp.backBufferFormat, (uint32_t)GFXFMT_X8R8G8B8);
  EXPECT_EQ(pp.backBufferCount, 1u);
  EXPECT_EQ(pp.swapEffect, (uint32_t)GFX_SWAP_COPY_VSYNC);
  EXPECT_EQ(pp.windowed, 1);
  EXPECT_EQ(pp.enableAutoDepthStencil, 1);
  EXPECT_EQ(pp.autoDepthStencilFormat, (uint32_t)GFXFMT_D16);
  EXPECT_EQ(pp.flags, (uint32_t)GFX_PRESENTFLAG_LOCKABLE_BACKBUFFER);
  // The state cache starts unknown: the first set of anything is sent.
  d->ClearCalls();
  DEV_SetRenderState(GFXRS_ZENABLE, 1);
  EXPECT_EQ(d->Count("SetRenderState"), 1);
}

TEST_F(DevTest, AnEmptyDescriptionKeepsTheAdapterName) {
  // A zero first character makes the description an empty string. The name set before start-up
  // then has to survive, in the global as well as in the log.
  system.identifier.description[0] = 0;
  Start();
  EXPECT_STREQ(DEV_AdapterName, "No Card Found");
  EXPECT_NE(Log().find("Testing Device : 'No Card Found'"), std::string::npos);
}

// A member pointer picks the one call that fails in each case. The texts are matched letter for
// letter, so a change of wording in the module has to be made here too. Results appear in the log
// under their Direct3D names.
TEST_F(DevTest, InitFailuresAreFatalExceptTheCapabilities) {
  struct Case {
    const char* what;
    GfxResult FakeGfxSystem::*field;
    const char* text;
  } cases[] = {
      {"mode", &FakeGfxSystem::modeResult, "DEV_Init : Could read the display mode.(D3DERR_NOTAVAILABLE)"},
      {"identifier", &FakeGfxSystem::identifierResult, "DEV_Init : Could not get the adpater info.(D3DERR_NOTAVAILABLE)"},
      {"create", &FakeGfxSystem::createResult, "Could not create the DirectX device. (D3DERR_NOTAVAILABLE)"},
  };
  for (const Case& c : cases) {
    // The fatal report closes the log; every case starts a fresh one.
    ERR_ResetState();
    LOG_ResetState();
    LOG_Open();
    AppState.quit = 0;
    // A new fake clears the failure of the case before, so that one call fails at a time.
    system = FakeGfxSystem{};
    system.*(c.field) = GFXERR_NOTAVAILABLE;
    DEV_Device = nullptr;
    DEV_Init();
    EXPECT_EQ(DEV_Device, nullptr) << c.what;
    EXPECT_EQ(AppState.quit, 1) << c.what;
    EXPECT_NE(Log().find(c.text), std::string::npos) << c.what;
    DEV_Begin();   // no device: nothing happens
  }
}

// Unlike the three failures above, this one leaves a working device and does not quit; the list of
// capabilities is left out along with its heading.
TEST_F(DevTest, UnreadableCapabilitiesAreOnlyLogged) {
  system.deviceCapsResult = GFXERR_INVALIDCALL;
  DEV_Init();
  EXPECT_NE(DEV_Device, nullptr);
  EXPECT_EQ(AppState.quit, 0);
  EXPECT_NE(Log().find("DEV_Init : Could not read device caps.(D3DERR_INVALIDCALL)"), std::string::npos);
  EXPECT_EQ(Log().find("Logging Device Capabilities :"), std::string::npos);
}

/*---- modes ----*/

TEST_F(DevTest, FitModeTable) {
  // The first pair is the desktop, the second the configured size, the last the result. A window
  // should be strictly inside the desktop: 800x600 does not fit into 700x500 and drops to 640x480,
  // and on 600x400 it drops to 320x200. A desktop of 300x200 is too small even for that and gives
  // 800x600 again.
  struct Case {
    int32_t dw, dh, w, h;
    bool windowed;
    int32_t ew, eh;
  } cases[] = {
      {1280, 1024, 800, 600, true, 800, 600},
      {1024, 768, 1024, 768, true, 800, 600},
      {800, 600, 800, 600, true, 800, 600},
      {700, 500, 800, 600, true, 640, 480},
      {600, 400, 800, 600, true, 320, 200},
      {300, 200, 800, 600, true, 800, 600},
      {1280, 1024, 640, 480, true, 800, 600},   // raised to 800x600 when the desktop allows
      {1280, 1024, 1024, 768, true, 1024, 768},
      {1024, 768, 1024, 768, false, 1024, 768},   // full screen is never fitted
      {1024, 768, 1024, 600, true, 800, 600},     // same width as the desktop: not strictly inside
  };
  for (const Case& c : cases) {
    Config.width = c.w;
    Config.height = c.h;
    Config.windowed = c.windowed;
    // Reads and rewrites the size in Config, which is why both values are set again for each case.
    DEV_FitMode(c.dw, c.dh);
    EXPECT_EQ(Config.width, c.ew) << c.dw << "x" << c.dh << " from " << c.w << "x" << c.h;
    EXPECT_EQ(Config.height, c.eh) << c.dw << "x" << c.dh << " from " << c.w << "x" << c.h;
  }
}

TEST_F(DevTest, BeginWindowedResetsOnceWithTheWindowedParameters) {
  system.mode = {1280, 1024, 60, GFXFMT_X8R8G8B8};
  FakeGfxDevice* d = Start();
  // With a desktop of 1280x1024 the window comes out at 800x600, and the ready flags go up once
  // the reset is through.
  DEV_Begin();
  ASSERT_EQ(d->resets.size(), 1u);
  const GfxPresentParameters& pp = d->resets[0];
  EXPECT_EQ(pp.backBufferWidth, 800u);
  EXPECT_EQ(pp.backBufferHeight, 600u);
  EXPECT_EQ(pp.windowed, 1);
  EXPECT_EQ(pp.backBufferCount, 1u);
  EXPECT_EQ(pp.swapEffect, (uint32_t)GFX_SWAP_COPY_VSYNC);
  EXPECT_EQ(pp.autoDepthStencilFormat, (uint32_t)GFXFMT_D16);
  EXPECT_EQ(AppState.active, 1);
  EXPECT_EQ(AppState.renderEnabled, 1);
}

// The full-screen start goes by way of a window. 1024x768 is as large as the desktop, so the
// window is fitted down to 800x600, and the configured size and mode must be back in Config before
// the second reset.
TEST_F(DevTest, BeginFullScreenResetsWindowedThenFullScreen) {
  system.mode = {1024, 768, 60, GFXFMT_X8R8G8B8};
  Config.windowed = 0;
  Config.width = 1024;
  Config.height = 768;
  FakeGfxDevice* d = Start();
  DEV_Begin();
  ASSERT_EQ(d->resets.size(), 2u);
  // First a window fitted to the desktop, then the configured full screen.
  EXPECT_EQ(d->resets[0].windowed, 1);
  EXPECT_EQ(d->resets[0].backBufferWidth, 800u);
  EXPECT_EQ(d->resets[0].backBufferHeight, 600u);
  EXPECT_EQ(d->resets[1].windowed, 0);
  EXPECT_EQ(d->resets[1].backBufferWidth, 1024u);
  EXPECT_EQ(d->resets[1].backBufferHeight, 768u);
  EXPECT_EQ(d->resets[1].swapEffect, (uint32_t)GFX_SWAP_FLIP);
  // In Direct3D a zero for the refresh rate or the presentation interval asks for the default, so
  // full screen leaves both open.
  EXPECT_EQ(d->resets[1].backBufferCount, 0u);
  EXPECT_EQ(d->resets[1].presentationInterval, 0u);
  EXPECT_EQ(d->resets[1].fullScreenRefreshRate, 0u);
  EXPECT_EQ(Config.windowed, 0);
  EXPECT_EQ(Config.width, 1024);
}

// The module skips a state that its cache says is already set. A reset changes the device behind
// that cache, so unless the cache is emptied, these calls would be dropped and the device would
// keep its defaults.
TEST_F(DevTest, ResetForgetsTheCachedStates) {
  FakeGfxDevice* d = Start();
  DEV_Begin();
  DEV_SetRenderState(GFXRS_ZENABLE, 1);
  DEV_SetBlend(2);
  DEV_SetCull(true);
  DEV_Reset("Options:800");
  d->ClearCalls();
  DEV_SetRenderState(GFXRS_ZENABLE, 1);
  DEV_SetBlend(2);
  DEV_SetCull(true);
  // The reset put blending and culling back to the device defaults, so the
  // same requests are sent again.
  EXPECT_EQ(d->Count("SetRenderState"), 1 + 4 + 1);
}

TEST_F(DevTest, SetToWindowedResetsOnlyFromFullScreenAndShowsTheCursor) {
  FakeGfxDevice* d = Start();
  DEV_Begin();
  CUR_Show(false);
  SetToWindowed();
  // The one reset is that of DEV_Begin: already windowed, the call adds none, yet it still shows
  // the cursor.
  EXPECT_EQ(d->resets.size(), 1u);
  EXPECT_TRUE(CUR_IsShown());

  Config.windowed = 0;
  CUR_Show(false);
  SetToWindowed();
  ASSERT_EQ(d->resets.size(), 2u);
  EXPECT_EQ(d->resets[1].windowed, 1);
  // The call itself changes the setting, so the caller need not touch Config first.
  EXPECT_EQ(Config.windowed, 1);
  EXPECT_TRUE(CUR_IsShown());
}

/*---- the reset cycle ----*/

TEST_F(DevTest, TestRestoreLogsEachChangeOnceAndResetsWhenReady) {
  FakeGfxDevice* d = Start();
  DEV_Begin();
  // DEV_Begin has already reset the device, so the later count is taken from here.
  const size_t resetsBefore = d->resets.size();
  d->cooperativeLevel = GFXERR_DEVICELOST;
  for (int i = 0; i < 3; i++) {
    EXPECT_FALSE(TestRestore());
    EXPECT_TRUE(DEV_IsLost());
  }
  d->cooperativeLevel = GFXERR_DEVICENOTRESET;
  EXPECT_FALSE(TestRestore());   // the reset frame is not drawn
  EXPECT_FALSE(TestRestore());
  // The fake keeps reporting the level it was given even after a reset, so both calls reset again,
  // while the log gets a single line for the two.
  EXPECT_EQ(d->resets.size(), resetsBefore + 2);
  d->cooperativeLevel = GFXERR_FAIL;
  EXPECT_FALSE(TestRestore());
  d->cooperativeLevel = GFX_OK;
  // Only this call may draw again; the second good frame below adds no line to the log.
  EXPECT_TRUE(TestRestore());
  EXPECT_FALSE(DEV_IsLost());
  EXPECT_TRUE(TestRestore());
  const std::string log = Log();
  EXPECT_EQ(fixture::Count(log, "TestCooperativeLevel = D3DERR_DEVICELOST"), 1u);
  EXPECT_EQ(fixture::Count(log, "TestCooperativeLevel = D3DERR_DEVICENOTRESET"), 1u);
  EXPECT_EQ(fixture::Count(log, "TestCooperativeLevel = S_OK"), 1u);
  EXPECT_LT(log.find("D3DERR_DEVICELOST"), log.find("D3DERR_DEVICENOTRESET"));
  EXPECT_LT(log.find("D3DERR_DEVICENOTRESET"), log.find("= S_OK"));
}

// The same refused reset is taken in two ways. While the program runs it is fatal: quit is set and
// both ready flags stay down. Once quit is set it is only logged, so that shutting down does not
// raise a second report.
TEST_F(DevTest, FailedResetIsFatalUnlessQuitting) {
  FakeGfxDevice* d = Start();
  DEV_Begin();
  d->resetResult = GFXERR_INVALIDCALL;
  d->cooperativeLevel = GFXERR_DEVICENOTRESET;
  EXPECT_FALSE(TestRestore());
  EXPECT_EQ(AppState.quit, 1);
  EXPECT_EQ(AppState.active, 0);
  EXPECT_EQ(AppState.renderEnabled, 0);
  EXPECT_NE(Log().find("DEV_Reset (from TestRestore : Device Not Reset) : Could not reset the DirectX device. "
                       "(D3DERR_INVALIDCALL)"),
            std::string::npos);

  // Already quitting: the same text as a log entry, and the flags come back.
  ERR_ResetState();
  // The fatal report closed the log, so it has to be opened again for the next entry to be found.
  // AppState.quit is left at 1, which is what makes this second failure the quiet one.
  LOG_Reopen();
  // True does not mean here that the device was reset: the refusal is logged, and the call still
  // ends as a success with the flags raised.
  EXPECT_TRUE(DEV_Reset("HighScores"));
  EXPECT_EQ(AppState.active, 1);
  EXPECT_EQ(AppState.renderEnabled, 1);
  EXPECT_NE(Log().find("DEV_Reset (from HighScores) : Could not reset the DirectX device. (D3DERR_INVALIDCALL)"),
            std::string::npos);
  EXPECT_EQ(fixture::boxes.size(), 2u);   // only the first one showed the report
}

TEST_F(DevTest, ResetRefusedWhileBuffersLiveIsReported) {
  FakeGfxDevice* d = Start();
  GfxVertexBuffer* vb = nullptr;
  // A buffer in the default pool blocks a reset until it is released, as in Direct3D, and the fake
  // refuses in the same way.
  d->CreateVertexBuffer(36, GFXUSAGE_WRITEONLY, GFXFVF_PNCT, GFXPOOL_DEFAULT, &vb);
  // Set beforehand so that the refusal is logged instead of ending in the fatal report.
  AppState.quit = 1;
  DEV_Reset("Options:Windowed");
  EXPECT_NE(Log().find("DEV_Reset (from Options:Windowed) : Could not reset the DirectX device. (D3DERR_INVALIDCALL)"),
            std::string::npos);
  vb->Release();
  EXPECT_TRUE(DEV_Reset("Options:Windowed"));
  // While quitting, DEV_Reset returns true after a refusal as well, so the message count is what
  // shows that the second reset went through.
  EXPECT_EQ(fixture::Count(Log(), "Could not reset"), 1u);
}

/*---- the frame ----*/

TEST_F(DevTest, ClearCases) {
  FakeGfxDevice* d = Start();
  // A -1 in one channel is enough to mean no colour, so the second case, without depth either,
  // makes no call at all. Channels are cut to their low 8 bits: 0x1FF, 0x100 and 0x2AB become FF,
  // 00 and AB, under a full alpha of FF.
  struct Case {
    bool depth;
    int32_t r, g, b;
    int calls;
    uint32_t flags, colour;
  } cases[] = {
      {true, -1, -1, -1, 1, GFXCLEAR_ZBUFFER, 0},
      {false, 0, 0, -1, 0, 0, 0},
      {true, 1, 2, 3, 1, GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF010203},
      {false, 0x1FF, 0x100, 0x2AB, 1, GFXCLEAR_TARGET, 0xFFFF00AB},
  };
  for (const Case& c : cases) {
    d->ClearCalls();
    DEV_Clear(c.depth, c.r, c.g, c.b);
    ASSERT_EQ(d->Count("Clear"), c.calls) << c.r;
    // Without a call the last values recorded are those of an earlier case and say nothing about
    // this one.
    if (!c.calls) continue;
    EXPECT_EQ(d->lastClearFlags, c.flags) << c.r;
    if (c.flags & GFXCLEAR_TARGET) {
      EXPECT_EQ(d->lastClearColour, c.colour) << c.r;
    }
    EXPECT_EQ(d->lastClearZ, 1.0f);
  }
}

TEST_F(DevTest, FlashClearAlternatesYellowAndMagentaByTheGameClock) {
  // With this setting on, the clear colour asked for is replaced by the flashing one, so that
  // parts of the screen nothing draws over stand out.
  Config.testForHoles = 1;
  FakeGfxDevice* d = Start();
  // The colour changes every tenth of a second: clock * 10 cut to a whole number is even for
  // yellow and odd for magenta. 0.15 gives 1 and 1.35 gives 13, both magenta; 0.25 gives 2,
  // yellow. The later samples lie in the middle of a step, away from float rounding at its edges.
  struct Case {
    float clock;
    uint32_t colour;
  } cases[] = {{0.0f, 0xFFFFFF00}, {0.05f, 0xFFFFFF00}, {0.15f, 0xFFFF00FF}, {0.25f, 0xFFFFFF00}, {1.35f, 0xFFFF00FF}};
  for (const Case& c : cases) {
    FrameTimer.gameClock = c.clock;
    DEV_Clear(true, 0, 0, 0);
    EXPECT_EQ(d->lastClearColour, c.colour) << c.clock;
  }
  DEV_Clear(true, -1, -1, -1);   // no colour asked: still depth only
  EXPECT_EQ(d->lastClearFlags, (uint32_t)GFXCLEAR_ZBUFFER);
}

TEST_F(DevTest, ViewportMinusOneIsTheScreenAndIsKept) {
  FakeGfxDevice* d = Start();
  Config.width = 1024;
  Config.height = 768;
  // Each -1 is replaced by itself with the configured size, as the call with 320 below shows for
  // the height alone.
  DEV_SetViewport(-1, -1);
  EXPECT_EQ(d->viewport.width, 1024u);
  EXPECT_EQ(d->viewport.height, 768u);
  EXPECT_EQ(d->viewport.x, 0u);
  EXPECT_EQ(d->viewport.minZ, 0.0f);
  EXPECT_EQ(d->viewport.maxZ, 1.0f);
  // The module keeps the viewport in two globals, and both have to agree with what the device was
  // given.
  EXPECT_EQ(DEV_Viewport.width, 1024u);
  EXPECT_EQ(ViewPort.width, 1024u);
  EXPECT_EQ(ViewPort.height, 768u);
  DEV_SetViewport(320, -1);
  EXPECT_EQ(d->viewport.width, 320u);
  EXPECT_EQ(d->viewport.height, 768u);
}

TEST_F(DevTest, PresentAndSceneCallsReachTheDevice) {
  FakeGfxDevice* d = Start();
  d->ClearCalls();
  EXPECT_TRUE(DEV_BeginScene());
  DEV_EndScene();
  DEV_Present();
  EXPECT_EQ(d->Count("BeginScene"), 1);
  EXPECT_EQ(d->Count("EndScene"), 1);
  EXPECT_EQ(d->Count("Present"), 1);
  // A refused scene has to reach the caller as false, so that it can leave the frame undrawn.
  d->beginSceneResult = GFXERR_INVALIDCALL;
  EXPECT_FALSE(DEV_BeginScene());
  EXPECT_TRUE(DEV_CaptureStub());
}

TEST_F(DevTest, WindowedPlacementCentresTheClientArea) {
  Start();
  Config.width = 800;
  Config.height = 600;
  Config.xOffset = 7;
  Config.yOffset = -3;
  int32_t dw = 0, dh = 0;
  WND_GetDesktopSize(&dw, &dh);
  // The client area is centred by halves and then moved by the offsets: x is dw / 2 - 800 / 2 + 7.
  // This works from the desktop size alone, without a window.
  DEV_PlaceWindow(true);
  EXPECT_EQ(AppState.clientX, dw / 2 - 400 + 7);
  EXPECT_EQ(AppState.clientY, dh / 2 - 300 - 3);
  // Without centring the position stays.
  AppState.clientX = 11;
  DEV_PlaceWindow(false);
  EXPECT_EQ(AppState.clientX, 11);

  // Offsets beyond any display (set from Config.txt) are cut, windowed and
  // in full screen alike, so the sums cannot overflow.
  Config.xOffset = INT32_MAX;
  Config.yOffset = INT32_MIN;
  DEV_PlaceWindow(true);
  EXPECT_EQ(AppState.clientX, dw / 2 - 400 + CFG_MAX_OFFSET);
  EXPECT_EQ(AppState.clientY, dh / 2 - 300 - CFG_MAX_OFFSET);
  // Full screen is placed differently: x is the desktop width less the configured width, y is 0,
  // and the cut offsets are added to both.
  Config.windowed = 0;
  DEV_PlaceWindow(true);
  EXPECT_EQ(AppState.clientX, dw - 800 + CFG_MAX_OFFSET);
  EXPECT_EQ(AppState.clientY, -CFG_MAX_OFFSET);
  Config.windowed = 1;
}

// The real window: its client area, place and the pointer after each reset.
TEST_F(DevTest, ResetsPlaceTheRealWindowAndThePointer) {
  // The one test here that needs a real display; without one it is skipped, not failed.
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
  ASSERT_TRUE(WND_InitSystem()) << WND_LastError();
  PlatformWindow* window = WND_Create(u"Zembrola", 0);
  ASSERT_NE(window, nullptr);
  // Hands the window to the module, which places it on each reset. It is taken out again at the
  // end so that the global does not reach into later tests.
  AppState.window = window;
  int32_t dw = 0, dh = 0;
  WND_GetDesktopSize(&dw, &dh);
  // The fake has to report the real desktop, otherwise the size would be fitted to one desktop and
  // the window centred on another.
  system.mode.width = (uint32_t)dw;
  system.mode.height = (uint32_t)dh;
  Config.xOffset = 5;
  Config.yOffset = 4;
  Start();
  // The pointer as the system has it, once the moves have arrived.
  auto pointer = [](int x, int y) {
    int px = -1, py = -1;
    // The system moves the pointer in its own time, so this looks up to 50 times with 10 ms
    // between, about half a second, and stops as soon as the place is right.
    for (int i = 0; i < 50 && (px != x || py != y); i++) {
      WND_FlushMessages();
      INPUT_GetMousePosition(&px, &py);
      if (px != x || py != y) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(px, x);
    EXPECT_EQ(py, y);
  };

  DEV_Begin();
  // The size fitted to the desktop.
  const int32_t sw = Config.width, sh = Config.height;
  WND_FlushMessages();
  int32_t w = 0, h = 0, x = 0, y = 0;
  WND_GetClientSize(window, &w, &h);
  EXPECT_EQ(w, sw);
  EXPECT_EQ(h, sh);
  // Width and window are halved separately, as in the module, so that odd sizes round the same way
  // on both sides.
  EXPECT_EQ(AppState.clientX, dw / 2 - sw / 2 + 5);
  EXPECT_EQ(AppState.clientY, dh / 2 - sh / 2 + 4);
  WND_GetClientPos(window, &x, &y);
  EXPECT_EQ(x, AppState.clientX);
  EXPECT_EQ(y, AppState.clientY);
  EXPECT_TRUE(WND_IsShown(window));
  pointer(sw / 2, sh / 2);

  // Full screen (the fake device leaves the window as it is): the pointer at
  // the centre of what the window covers.
  Config.windowed = 0;
  ASSERT_TRUE(DEV_Reset("Options:FullScreen"));
  EXPECT_EQ(AppState.clientX, dw - sw + 5);
  EXPECT_EQ(AppState.clientY, 4);
  // Asks for the size the window really has, since the fake does not stretch it to full screen and
  // the configured size cannot be relied on for the centre.
  int ww = 0, wh = 0;
  ASSERT_TRUE(INPUT_GetWindowSize(&ww, &wh));
  pointer(ww / 2, wh / 2);

  SetToWindowed();
  WND_FlushMessages();
  // Going back to a window has to undo the full-screen place and centre the window again.
  WND_GetClientPos(window, &x, &y);
  EXPECT_EQ(x, dw / 2 - sw / 2 + 5);
  EXPECT_EQ(y, dh / 2 - sh / 2 + 4);
  pointer(sw / 2, sh / 2);
  AppState.window = nullptr;
}

TEST_F(DevTest, InactiveClearsBothReadyFlags) {
  // Both flags are raised first, so that the zeros below can only come from the call.
  AppState.active = AppState.renderEnabled = 1;
  DEV_SetInactive();
  EXPECT_EQ(AppState.active, 0);
  EXPECT_EQ(AppState.renderEnabled, 0);
}

}  // namespace
