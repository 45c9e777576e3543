// The splash screens on the real device: black frames only without any
// splash art, the pictures' fades under fixed frame times, five seconds a
// screen, a click skipping exactly one screen, closing the window ending the
// start-up, a 1024 x 768 picture shown pixel for pixel, and our studio logo
// read back as pixels.
#include "ui/splash.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/window.h"
#include "render/render_fixture.h"
#include "ui_fixture.h"
#include "shell/cfg.h"
#include "shell/cur.h"
#include "shell/key.h"
#include "shell/mouse.h"
#include "ui/page.h"

namespace {

using render_fixture::B;
using render_fixture::G;
using render_fixture::R;

constexpr float kStep = 0.05f;   // seconds a frame

class Splash : public render_fixture::RealDeviceTest {
 protected:
  void SetUp() override {
    RealDeviceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    MouseState = MouseStateRec{};
    AppState.quit = 0;
    Size(800, 600);
  }
  void TearDown() override {
    AppState.quit = 0;
    CUR_Show(true);
    RealDeviceTest::TearDown();
  }
  static void Size(int32_t w, int32_t h) { ui_fixture::ResizeWindow(w, h); }
  void OpenArchive(const std::vector<LmoWriteItem>& items) { ui_fixture::OpenArchiveIn(dir, items); }
  static LmoWriteItem White(const char* cid, int w = 8, int h = 8) {
    return {cid, render_fixture::SolidPPM(w, h, 255, 255, 255)};
  }
  // One pass of the splash loop with fixed frame times and the left button
  // pressed or not; gives true once the splash screens are done.
  bool Step(bool click = false) {
    FrameTimer.scaledFrameSeconds = FrameTimer.smoothedFrameSeconds = kStep;
    FrameTimer.gameClock += kStep;
    MouseState.button[MOUSE_LEFT].justPressed = click;
    EXPECT_TRUE(DEV_BeginScene());
    DEV_SetViewport(-1, -1);
    DEV_Clear(true, 0, 0, 0);
    DEV_SetDefaultStates();
    const bool done = SPLASH_Screen();
    DEV_EndScene();
    return done;
  }
  static std::vector<uint32_t> Screen() {
    std::vector<uint32_t> p((size_t)Config.width * Config.height);
    EXPECT_EQ(DEV_Device->ReadBackBuffer(p.data(), (uint32_t)Config.width, (uint32_t)Config.height), GFX_OK);
    return p;
  }
  static uint32_t AtN(const std::vector<uint32_t>& p, float x, float y) {
    return p[(size_t)(y * Config.height) * Config.width + (size_t)(x * Config.width)];
  }
  // Starts, then steps past the start delay without drawing.
  void Begin() {
    SPLASH_Start();
    FrameTimer.gameClock = SplashState.startDelay;
  }
};

TEST_F(Splash, WithoutArtItShowsBlackUntilTheDelayEnds) {
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(SPLASH_Run());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A window's half-second delay on the game clock (whose first frame after
  // the reset counts as the longest a frame may be).
  EXPECT_GT(FrameTimer.gameClock, 0.5f);
  EXPECT_GE(seconds, 0.35);
  EXPECT_LT(seconds, 3.0);
  EXPECT_TRUE(CUR_IsShown());
  for (uint32_t p : Screen()) ASSERT_EQ(p & 0xFFFFFF, 0u);
  EXPECT_EQ(SplashState.logoClock, SPLASH_LOGO_SECONDS);
  EXPECT_EQ(SplashState.preSplash, 0);
  // Full screen waits two seconds.
  Config.windowed = 0;
  SPLASH_Start();
  EXPECT_EQ(SplashState.startDelay, 2.0f);
  EXPECT_FALSE(CUR_IsShown());
  SPLASH_End();
}

TEST_F(Splash, ClosingTheWindowEndsTheStartUp) {
  Msg close;
  close.message = MSG_CLOSE;
  ASSERT_TRUE(WND_PostMessage(close));
  EXPECT_FALSE(SPLASH_Run());
  EXPECT_EQ(AppState.quit, 1);
}

TEST_F(Splash, PicturesFadeInAndOutOverHalfASecond) {
  OpenArchive({White("TEX_PRESPLASH")});
  Begin();
  ASSERT_EQ(SplashState.preSplash, 1);
  EXPECT_EQ(SplashState.preExact, 0);
  struct Case {
    float timer;   // after the frame
    int grey;
  } const cases[] = {{0.95f, 127}, {0.5f, 255}, {0.05f, 127}, {0.99f, 25}};
  for (const Case& c : cases) {
    SplashState.preTimer = c.timer + kStep / SPLASH_PICTURE_SECONDS;
    EXPECT_FALSE(Step());
    EXPECT_NEAR(SplashState.preTimer, c.timer, 1e-5f);
    const std::vector<uint32_t> p = Screen();
    EXPECT_NEAR(R(AtN(p, 0.5f, 0.5f)), c.grey, 2) << c.timer;
    EXPECT_NEAR(G(AtN(p, 0.02f, 0.98f)), c.grey, 2) << "stretched over the whole screen";
  }
}

TEST_F(Splash, EachScreenLastsFiveSecondsAndAClickSkipsOne) {
  ASSERT_TRUE(LMO_OpenArchive(ZEMBROLA_BINARY_DIR "/Zembrola.lmo", true));
  OpenArchive({White("TEX_PRESPLASH")});
  // Under fixed frame times: 100 frames of each.
  Begin();
  ASSERT_EQ(SplashState.postSplash, 1);
  int pre = 0, logo = 0, post = 0;
  for (int frames = 0; frames < 1000; frames++) {
    const bool inPre = SplashState.preTimer > 0.0f, inLogo = !inPre && SplashState.logoClock < SPLASH_LOGO_SECONDS;
    if (Step()) break;
    (inPre ? pre : inLogo ? logo : post)++;
  }
  EXPECT_NEAR(pre, 100, 1);
  EXPECT_NEAR(logo, 100, 1);
  EXPECT_NEAR(post, 100, 1);
  EXPECT_EQ(TextureSlots[TEX_ID_T_PAGE00 + 1].texture, nullptr) << "the logo's textures go with it";

  // Again with clicks: each skips the screen it lands in, and only that one.
  Begin();
  EXPECT_FALSE(Step());
  EXPECT_FALSE(Step(true));
  EXPECT_EQ(SplashState.preTimer, 0.0f);
  EXPECT_EQ(MouseState.button[MOUSE_LEFT].justPressed, 0) << "the press is consumed";
  EXPECT_EQ(SplashState.logoClock, 0.0f);
  EXPECT_FALSE(Step());
  EXPECT_FLOAT_EQ(SplashState.logoClock, kStep) << "the logo began";
  EXPECT_NE(TextureSlots[TEX_ID_T_PAGE00 + 1].texture, nullptr);
  EXPECT_FALSE(Step(true));
  EXPECT_EQ(SplashState.logoClock, SPLASH_LOGO_SECONDS);
  EXPECT_EQ(SplashState.postTimer, 1.0f) << "the click did not also skip the picture after it";
  EXPECT_EQ(TextureSlots[TEX_ID_T_PAGE00 + 1].texture, nullptr);
  EXPECT_FALSE(Step());
  EXPECT_LT(SplashState.postTimer, 1.0f);
  EXPECT_FALSE(Step(true));
  EXPECT_TRUE(Step());
}

TEST_F(Splash, APictureOf1024By768IsShownPixelForPixel) {
  Size(1024, 768);
  // Columns alternating white and black: any filtering would grey them.
  RgbaImage stripes;
  stripes.width = 1024;
  stripes.height = 768;
  stripes.pixels.assign((size_t)1024 * 768 * 4, 255);
  for (int y = 0; y < 768; y++)
    for (int x = 1; x < 1024; x += 2)
      for (int c = 0; c < 3; c++) stripes.pixels[((size_t)y * 1024 + x) * 4 + c] = 0;
  std::vector<uint8_t> png;
  ASSERT_TRUE(PNGW_Encode(stripes, &png));
  RgbaImage small = stripes;
  small.width = 512;
  small.height = 384;
  small.pixels.resize((size_t)512 * 384 * 4);
  std::vector<uint8_t> smallPng;
  ASSERT_TRUE(PNGW_Encode(small, &smallPng));
  OpenArchive({{"TEX_POSTSPLASH", png}, {"TEX_PRESPLASH", smallPng}});
  Begin();
  EXPECT_EQ(SplashState.postExact, 1);
  EXPECT_EQ(SplashState.preExact, 0);
  SplashState.preTimer = 0.5f;
  Step();
  std::vector<uint32_t> p = Screen();
  int grey = 0;
  for (int x = 100; x < 200; x++) grey += R(p[(size_t)384 * 1024 + x]) > 20 && R(p[(size_t)384 * 1024 + x]) < 235;
  EXPECT_GT(grey, 30) << "a picture of another size is stretched";
  SplashState.preTimer = 0.0f;
  SplashState.logoClock = SPLASH_LOGO_SECONDS;
  SplashState.postTimer = 0.5f;
  Step();
  p = Screen();
  // Full brightness (colour 0.5 doubled): white 254, black 0, nothing between.
  for (int x = 100; x < 110; x++) {
    EXPECT_NEAR(R(p[(size_t)384 * 1024 + x]), x % 2 ? 0 : 254, 1) << x;
    EXPECT_NEAR(B(p[(size_t)10 * 1024 + x]), x % 2 ? 0 : 254, 1) << x;
  }
}

TEST_F(Splash, TheStudioLogoFadesInShowsItsLayersAndFadesOut) {
  ASSERT_TRUE(LMO_OpenArchive(ZEMBROLA_BINARY_DIR "/Zembrola.lmo", true));
  Begin();
  SplashState.postSplash = 0;
  // Its first frame lies under the veil.
  EXPECT_FALSE(Step());
  std::vector<uint32_t> p = Screen();
  int brightest = 0;
  for (uint32_t c : p) brightest = std::max(brightest, std::max(R(c), std::max(G(c), B(c))));
  EXPECT_LT(brightest, 60);
  // Half way: the dusk behind the window, the emblem's gold in it, a disc
  // turning beside it and the studio's name under it.
  SplashState.logoClock = 2.5f - kStep;
  EXPECT_FALSE(Step());
  p = Screen();
  const uint32_t sky = AtN(p, 0.36f, 0.17f);
  EXPECT_GT(B(sky), R(sky) + 20) << std::hex << sky;
  int gold = 0, name = 0;
  for (float y = 0.2f; y < 0.55f; y += 0.01f)
    for (float x = 0.36f; x < 0.64f; x += 0.01f) {
      const uint32_t c = AtN(p, x, y);
      gold += R(c) > 180 && G(c) > 140 && B(c) < 150;
    }
  for (float y = 0.82f; y < 0.92f; y += 0.005f)
    for (float x = 0.25f; x < 0.75f; x += 0.005f) {
      const uint32_t c = AtN(p, x, y);
      name += R(c) > 180 && G(c) > 150 && B(c) < 150;
    }
  EXPECT_GT(gold, 20);
  EXPECT_GT(name, 100);
  const uint32_t disc = AtN(p, 0.28f, 0.34f);
  EXPECT_GT(R(disc) + G(disc) + B(disc), 60) << "the big disc at the left";
  EXPECT_EQ(AtN(p, 0.02f, 0.02f) & 0xFFFFFF, 0u);
  // Frames 06 and 07 are not in our archive: their slots stay as they were.
  EXPECT_EQ(TextureSlots[TEX_ID_T_PAGE00 + 6].texture, nullptr);
  // The last frame is under the veil again, then the logo is over.
  SplashState.logoClock = SPLASH_LOGO_SECONDS - kStep * 0.5f;
  EXPECT_FALSE(Step());
  EXPECT_EQ(SplashState.logoClock, SPLASH_LOGO_SECONDS);
  p = Screen();
  brightest = 0;
  for (uint32_t c : p) brightest = std::max(brightest, std::max(R(c), std::max(G(c), B(c))));
  EXPECT_LT(brightest, 40);
  EXPECT_TRUE(Step());
}

}  // namespace
