// The options page on the real device, driven by the mouse frame by frame:
// each choice applied once (a device reset at the frame's end, and none when
// chosen again), the volumes forwarded, Settings.txt written and read back,
// the current player's tips and volumes through the player seam, and the
// bindings of other pages put back.
#include "ui/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/pages_fixture.h"
#include "platform/window.h"
#include "render/render_fixture.h"
#include "shell/cfg.h"
#include "shell/key.h"
#include "shell/mouse.h"
#include "sound/snd.h"
#include "ui/page.h"
#include "ui/widget.h"
#include "ui_fixture.h"

namespace {

// The player the seam hands over, when there is one.
struct TestPlayer {
  bool present = false;
  uint8_t hideTips = 0;
  float sound = 0.0f, music = 0.0f;
};
TestPlayer Player;

bool GivePlayer(OptionsPlayer* out) {
  if (!Player.present) {
    // No current player: whatever the hook points at is left alone.
    out->hideTips = &Player.hideTips;
    return false;
  }
  *out = OptionsPlayer{&Player.hideTips, &Player.sound, &Player.music};
  return true;
}

class Options : public pages_fixture::PageDeviceTest {
 protected:
  void SetUp() override {
    PageDeviceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SoundState = SoundStateRec{};
    Player = TestPlayer{};
    OPTIONS_SetPlayerHook(GivePlayer);
    OPTIONS_ClearOpen();
  }
  void TearDown() override {
    OPTIONS_SetPlayerHook(nullptr);
    OPTIONS_ClearOpen();
    SoundState = SoundStateRec{};
    PageDeviceTest::TearDown();
  }

  // One frame of the open page, as a menu runs it: OPTIONS_Update's answer.
  bool Screen() override { return OPTIONS_Update(); }
  using PageDeviceTest::Click;
  // Where a named element of the page sits (the page is loaded by the first frame).
  static void Place(const char* name, float* x, float* y) {
    const PageText* t = PAGE_FindText(name, 0);
    ASSERT_NE(t, nullptr) << name;
    *x = t->x;
    *y = t->y;
  }
  // Hover, press and release on a named element; gives the last frame's answer.
  bool Click(const char* name) {
    float x = 0, y = 0;
    Place(name, &x, &y);
    Frame(x, y, false);
    Frame(x, y, true);
    return Frame(x, y, false);
  }
  std::string Log() { return fixture::ReadFile((dir / "Log.txt").string()); }
  static int Resets(const std::string& log, const char* from) {
    return (int)fixture::Count(log, std::string("DEV_Reset (from ") + from + ") : at the end of the frame");
  }
  static bool BackBufferIs(uint32_t w, uint32_t h) {
    std::vector<uint32_t> p((size_t)w * h);
    return DEV_Device->ReadBackBuffer(p.data(), w, h) == GFX_OK;
  }
};

TEST_F(Options, AResetInsideASceneWaitsForTheSceneToEnd) {
  MRM_QuadPRCT* queue = MTL_GetQuadPRCT(MTL_Create("MTL_QUEUED", MTL_KIND_QUAD_PRCT, 50));
  ASSERT_NE(queue, nullptr);
  ASSERT_TRUE(DEV_BeginScene());
  queue->AddTri(PRCT_Vect{}, PRCT_Vect{}, PRCT_Vect{});
  MouseState.button[MOUSE_LEFT].down = MouseState.button[MOUSE_LEFT].heldByMessage = 1;
  Config.width = 1024;
  Config.height = 768;
  ASSERT_TRUE(DEV_Reset("Options:1024"));
  // What the caller relies on holds at once: the size, the mouse reset, no queued geometry.
  EXPECT_EQ(Config.width, 1024);
  EXPECT_EQ(MouseState.button[MOUSE_LEFT].down, 0);
  EXPECT_FALSE(MTL_Get(MTL_Find("MTL_QUEUED"))->HasQueue());
  // The device itself still draws into the frame it began.
  EXPECT_TRUE(BackBufferIs(800, 600));
  EXPECT_EQ(Resets(Log(), "Options:1024"), 1);
  DEV_EndScene();
  EXPECT_TRUE(BackBufferIs(1024, 768));
  int32_t w = 0, h = 0;
  WND_GetClientSize(AppState.window, &w, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  EXPECT_EQ(AppState.active, 1);
  EXPECT_EQ(AppState.renderEnabled, 1);
  // Outside a scene a reset happens at once.
  Config.width = 800;
  Config.height = 600;
  ASSERT_TRUE(DEV_Reset("test"));
  EXPECT_TRUE(BackBufferIs(800, 600));
  EXPECT_EQ(Log().find("DEV_Reset (from test) : at the end"), std::string::npos);
}

TEST_F(Options, EachSizeIsAppliedOnceWithItsReset) {
  OPTIONS_SetOpen(true);
  EXPECT_FALSE(Frame(0, 0, false));
  ASSERT_STREQ(PageSlots[0].name, "PAG_OPTIONS");
  EXPECT_FALSE(Click("size1024"));
  EXPECT_EQ(Config.width, 1024);
  EXPECT_EQ(Config.height, 768);
  EXPECT_EQ(Resets(Log(), "Options:1024"), 1);
  EXPECT_TRUE(BackBufferIs(1024, 768));
  // Chosen again: nothing.
  Click("size1024");
  EXPECT_EQ(Resets(Log(), "Options:1024"), 1);
  EXPECT_EQ(Resets(Log(), "Options:800"), 0);
  Click("size800");
  EXPECT_EQ(Config.width, 800);
  EXPECT_EQ(Resets(Log(), "Options:800"), 1);
  EXPECT_TRUE(BackBufferIs(800, 600));
  EXPECT_TRUE(OPTIONS_IsOpen());
}

TEST_F(Options, FullScreenAndBackToAWindow) {
  OPTIONS_SetOpen(true);
  Frame(0, 0, false);
  Click("fullscreen");
  EXPECT_EQ(Config.windowed, 0);
  EXPECT_EQ(Resets(Log(), "Options:FullScreen"), 1);
  EXPECT_EQ(WND_GetScreen(AppState.window), WND_SCREEN_DESKTOP);
  Click("fullscreen");
  EXPECT_EQ(Config.windowed, 1);
  EXPECT_EQ(Resets(Log(), "Options:Windowed"), 1);
  EXPECT_EQ(Resets(Log(), "Options:FullScreen"), 1);
  EXPECT_EQ(WND_GetScreen(AppState.window), WND_SCREEN_WINDOW);
}

TEST_F(Options, ClosingStoresTheSettingsAndAnotherRunReadsThem) {
  OPTIONS_SetOpen(true);
  Frame(0, 0, false);
  Click("size1024");
  EXPECT_TRUE(Click("close"));
  EXPECT_FALSE(OPTIONS_IsOpen());
  EXPECT_EQ(fixture::ReadFile((dir / "Settings.txt").string()), "#WINDOWED(1)\n#WIDTH(1024)\n#HEIGHT(768)\n");
  EXPECT_EQ(WidgetState.sliderDrag, -1);   // the widgets were reset
  // Not open: it stores and gives true at once.
  EXPECT_TRUE(Frame(0.5f, 0.5f, false));
  // The next start reads the size back.
  Config = ConfigRec{};
  ASSERT_TRUE(CFG_ReadSettings());
  EXPECT_EQ(Config.width, 1024);
  EXPECT_EQ(Config.height, 768);
  EXPECT_EQ(Config.windowed, 1);
}

TEST_F(Options, VolumesAreForwardedAndTheCurrentPlayerKeepsThem) {
  Player.present = true;
  OPTIONS_SetOpen(true);
  Frame(0, 0, false);
  const PageText* sound = PAGE_FindText("sound", 0);
  ASSERT_NE(sound, nullptr);
  // The slider's bar runs over its half width in slider units times the x size.
  const float hw = sound->hw * sound->xs, left = sound->x - hw;
  Frame(left + 2 * hw * 0.25f, sound->y, false);
  Frame(left + 2 * hw * 0.25f, sound->y, true);
  EXPECT_NEAR(SoundState.soundVolume, 0.26f, 1e-3f);
  EXPECT_FLOAT_EQ(SoundState.musicVolume, 0.6f);
  Frame(left + 2 * hw * 0.25f, sound->y, false);
  float x = 0, y = 0;
  Place("music", &x, &y);
  Frame(left + 2 * hw * 0.75f, y, true);
  EXPECT_NEAR(SoundState.musicVolume, 0.76f, 1e-3f);
  Frame(left + 2 * hw * 0.75f, y, false);
  EXPECT_EQ(Player.sound, 0.0f);   // kept when stored, not before
  EXPECT_TRUE(Click("close"));
  EXPECT_NEAR(Player.sound, 0.26f, 1e-3f);
  EXPECT_NEAR(Player.music, 0.76f, 1e-3f);
  // Stored without a player: nothing written anywhere.
  Player = TestPlayer{};
  OPTIONS_Store();
  EXPECT_EQ(Player.sound, 0.0f);
}

TEST_F(Options, TipsFollowThePlayerAndShowWithoutOne) {
  float fx = 0, fy = 0, tx = 0, ty = 0;
  // The look of a checkbox: its middle, read back.
  auto look = [&](float x, float y) {
    std::vector<uint32_t> p((size_t)Config.width * Config.height);
    EXPECT_EQ(DEV_Device->ReadBackBuffer(p.data(), (uint32_t)Config.width, (uint32_t)Config.height), GFX_OK);
    int sum = 0;
    const int cx = (int)(x * Config.width), cy = (int)(y * Config.height);
    for (int dy = -6; dy <= 6; dy++)
      for (int dx = -6; dx <= 6; dx++) sum += render_fixture::G(p[(size_t)(cy + dy) * Config.width + cx + dx]);
    return sum;
  };
  Player.present = true;
  Player.hideTips = 1;
  OPTIONS_SetOpen(true);
  Frame(0, 0, false);
  Place("fullscreen", &fx, &fy);
  Place("tips", &tx, &ty);
  Frame(0, 0, false);
  EXPECT_EQ(look(tx, ty), look(fx, fy)) << "both off: a window, and tips hidden";
  Click("tips");
  EXPECT_EQ(Player.hideTips, 0);
  Frame(0, 0, false);
  EXPECT_GT(look(tx, ty), look(fx, fy) + 500) << "ticked";
  Click("tips");
  EXPECT_EQ(Player.hideTips, 1);
  // No current player: the tips show, and a click writes nothing back.
  Player.present = false;
  Frame(0, 0, false);
  EXPECT_GT(look(tx, ty), look(fx, fy) + 500);
  Click("tips");
  EXPECT_EQ(Player.hideTips, 1);
  Frame(0, 0, false);
  EXPECT_GT(look(tx, ty), look(fx, fy) + 500);
  OPTIONS_SetPlayerHook(nullptr);
  Click("tips");
  EXPECT_EQ(Player.hideTips, 1);
}

TEST_F(Options, OtherPagesKeepTheirBindings) {
  int32_t mine = 7;
  float level = 0.5f;
  PAGE_BindInt(1, &mine);
  PAGE_BindFloat(3, &level);
  PAGE_BindInt(9, &mine);
  OPTIONS_SetOpen(true);
  Frame(0, 0, false);
  Click("fullscreen");
  EXPECT_EQ(PageIntBindings[1], &mine);
  EXPECT_EQ(PageFloatBindings[3], &level);
  EXPECT_EQ(PageIntBindings[9], &mine);
  EXPECT_EQ(PageIntBindings[2], nullptr);
  EXPECT_EQ(mine, 7);
  EXPECT_EQ(OPTIONS_EffectsLevel(), 1.0f);
}

}  // namespace
