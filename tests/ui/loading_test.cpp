// The loading screen on the real device: the backdrop, the bar's frame and
// its fill cut at the progress, read back as pixels; and the bar following
// the real progress of the archive's start-up load, presented at a frame's
// pace rather than at every report.
#include "ui/loading.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/msg.h"
#include "platform/timer.h"
#include "platform/window.h"

#include "render/render_fixture.h"
#include "ui_fixture.h"
#include "shell/cfg.h"
#include "shell/lmo.h"

namespace {

using render_fixture::B;
using render_fixture::G;
using render_fixture::R;

class Loading : public render_fixture::RealDeviceTest {
 protected:
  void SetUp() override {
    RealDeviceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ui_fixture::ResizeWindow(800, 600);
  }
  void TearDown() override {
    LMO_SetLoadingHooks(nullptr, nullptr);
    RealDeviceTest::TearDown();
  }
  // A blue backdrop; a bar whose upper half (the frame) is red and lower half (the fill) green.
  static std::vector<LmoWriteItem> ScreenItems() {
    std::vector<uint8_t> bar;
    for (int i = 0; i < 16; i++) bar.insert(bar.end(), {255, 0, 0, 255});
    for (int i = 0; i < 16; i++) bar.insert(bar.end(), {0, 255, 0, 255});
    return {{"TEX_LOADINGBACK", render_fixture::SolidPPM(8, 8, 0, 0, 255)},
            {"TEX_LOADINGBAR", render_fixture::RgbaPNG(4, 8, bar)}};
  }
  void OpenArchive(const std::vector<LmoWriteItem>& items) { ui_fixture::OpenArchiveIn(dir, items); }
  static std::vector<uint32_t> Screen() {
    std::vector<uint32_t> p((size_t)Config.width * Config.height);
    EXPECT_EQ(DEV_Device->ReadBackBuffer(p.data(), (uint32_t)Config.width, (uint32_t)Config.height), GFX_OK);
    return p;
  }
  // The first column from the bar's left end where the fill no longer shows.
  static int FillEnd(const std::vector<uint32_t>& p) {
    const int y = (int)(0.62f * Config.height);
    for (int x = (int)(0.4f * Config.width) + 1; x < Config.width; x++)
      if (G(p[(size_t)y * Config.width + x]) < 128) return x;
    return Config.width;
  }
};

TEST_F(Loading, TheBarIsFilledToTheProgress) {
  OpenArchive(ScreenItems());
  LOADING_OnStart();
  EXPECT_STREQ(TextureSlots[TEX_ID_T_00].name, "TEX_LOADINGBACK");
  EXPECT_STREQ(TextureSlots[TEX_ID_T_00 + 1].name, "TEX_LOADINGBAR");
  LOADING_Draw(0.5f);
  const std::vector<uint32_t> p = Screen();
  auto at = [&](int x, int y) { return p[(size_t)y * 800 + x]; };
  const int y = (int)(0.59f * 600);
  EXPECT_GT(B(at(100, 100)), 200);   // the backdrop
  EXPECT_GT(G(at(330, y)), 200);     // the fill from x 0.4 ...
  EXPECT_GT(G(at(397, y)), 200);     // ... to 0.5
  EXPECT_GT(R(at(403, y)), 200);     // then the frame
  EXPECT_LT(G(at(403, y)), 50);
  EXPECT_GT(R(at(477, y)), 200);     // to 0.6
  EXPECT_GT(B(at(484, y)), 200);
  EXPECT_GT(B(at(400, (int)(0.5f * 600))), 200);   // above the bar
  EXPECT_GT(B(at(400, (int)(0.68f * 600))), 200);  // below it
  // Progress outside 0..1 is held to it; a skipped report draws nothing.
  LOADING_Draw(2.0f);
  EXPECT_EQ(FillEnd(Screen()), 480);
  LOADING_Draw(0.0f);
  EXPECT_LE(FillEnd(Screen()), 321);
  LOADING_OnProgress(0.75f, true);
  EXPECT_LE(FillEnd(Screen()), 321);
  LOADING_OnProgress(0.75f, false);
  EXPECT_NEAR(FillEnd(Screen()), 440, 1);
}

// Each report of a load as the loading screen saw it, and each frame it
// presented: the progress, where the fill ended, and when on the clock.
struct Shown {
  float progress;
  int fillEnd;
  double seconds;
};
std::vector<float> Reported;
std::vector<Shown> Presented;
int FillEndNow();

double ClockSeconds() { return (double)TIMER_Counter() / (double)TIMER_Frequency(); }

void Report(float progress, bool skip) {
  Reported.push_back(progress);
  const int32_t before = LoadingState.frames;
  LOADING_OnProgress(progress, skip);
  if (LoadingState.frames != before) Presented.push_back({progress, FillEndNow(), ClockSeconds()});
}

int FillEndNow() {
  std::vector<uint32_t> p((size_t)Config.width * Config.height);
  if (DEV_Device->ReadBackBuffer(p.data(), (uint32_t)Config.width, (uint32_t)Config.height) != GFX_OK) return -1;
  const int y = (int)(0.62f * Config.height);
  for (int x = (int)(0.4f * Config.width) + 1; x < Config.width; x++)
    if (G(p[(size_t)y * Config.width + x]) < 128) return x;
  return Config.width;
}

// Items of a type of the test's own, each taking some time to load.
double ItemMs = 0.0;
int CloseAt = -1, ItemsLoaded = 0;
void TimedItem() {
  if (ItemsLoaded++ == CloseAt) {
    Msg close;
    close.message = MSG_CLOSE;
    WND_PostMessage(close);
  }
  TIMER_Sleep(ItemMs);
}

class LoadingPace : public Loading {
 protected:
  void SetUp() override {
    Loading::SetUp();
    Reported.clear();
    Presented.clear();
    ItemMs = 0.0;
    CloseAt = -1;
    ItemsLoaded = 0;
    AppState.quit = 0;
  }
  void TearDown() override {
    TIMER_UseFake(false);
    LMO_ResetFileTypes();
    AppState.quit = 0;
    Loading::TearDown();
  }
  // The screen's pictures and that many timed items, loaded with the
  // loading screen watched.
  bool Load(int items) {
    std::vector<LmoWriteItem> all = ScreenItems();
    for (int i = 0; i < items; i++) all.push_back({"TMD_" + std::to_string(i), {'x'}});
    OpenArchive(all);
    LMO_AddFileType("TMD", TimedItem, 0);
    LMO_SetLoadingHooks(LOADING_OnStart, Report);
    return LMO_LoadAll();
  }
  static void FakeClock() {
    TIMER_UseFake(true);
    TIMER_SetFakeCounter(5000000, 1000000);
    TIMER_SetFakeTicks(5000);
  }
  // What every load must show: a bar that matches the progress of its
  // moment, never goes back, and ends full.
  static void ExpectFollowed() {
    ASSERT_FALSE(Presented.empty());
    for (size_t i = 0; i < Presented.size(); i++) {
      EXPECT_NEAR(Presented[i].fillEnd, 320 + 160 * Presented[i].progress, 1.5) << i;
      if (i > 0) {
        EXPECT_GT(Presented[i].progress, Presented[i - 1].progress) << i;
      }
    }
    EXPECT_EQ(Presented.front().progress, Reported.front());   // the first report shows at once
    EXPECT_EQ(Presented.back().progress, 1.0f);
    EXPECT_EQ(Presented.back().fillEnd, 480);
    EXPECT_EQ(Reported.back(), 1.0f);
  }
};

TEST_F(LoadingPace, TheBarFollowsTheArchiveLoad) {
  // 400 items of 2 ms: 0.8 s of loading, reported at every fifth item (the
  // first step over 1 %).
  FakeClock();
  ItemMs = 2.0;
  const double start = ClockSeconds();
  ASSERT_TRUE(Load(400));
  const double seconds = ClockSeconds() - start;
  EXPECT_NEAR(seconds, 0.8, 0.01);
  ASSERT_GE(Reported.size(), 78u);   // the loader still reports every step
  ExpectFollowed();
  // About a frame every thirtieth of a second: never closer, and never
  // left behind by more than the time between two reports.
  const double frames = seconds / LOADING_FRAME_SECONDS;
  EXPECT_LE(Presented.size(), frames + 2);
  EXPECT_GE(Presented.size(), frames * 0.8);
  const double between = seconds / (double)Reported.size();
  for (size_t i = 1; i + 1 < Presented.size(); i++) {
    const double gap = Presented[i].seconds - Presented[i - 1].seconds;
    EXPECT_GE(gap, LOADING_FRAME_SECONDS - 1e-6) << i;
    EXPECT_LE(gap, LOADING_FRAME_SECONDS + 2 * between) << i;
  }
  EXPECT_EQ(LoadingState.frames, (int32_t)Presented.size());
}

TEST_F(LoadingPace, AFastLoadPresentsOnlyAFewFrames) {
  // The real clock: whatever this machine takes, not a frame for each report.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Load(300));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_GE(Reported.size(), 74u);
  ExpectFollowed();
  EXPECT_LE(Presented.size(), seconds / LOADING_FRAME_SECONDS + 2) << seconds << " s";
  EXPECT_LT(Presented.size(), Reported.size() / 2);
}

TEST_F(LoadingPace, AFrameIsDueAfterAVisibleStepAndAFrameTime) {
  OpenArchive(ScreenItems());
  FakeClock();
  LOADING_OnStart();
  // The bar is 160 pixels wide at 800 x 600.
  struct Case {
    double afterMs;
    float progress;
    bool shown;
  } cases[] = {
      {0, 0.10f, true},      // the first report
      {10, 0.30f, false},    // too soon
      {24, 0.30f, true},     // a thirtieth of a second after the first frame
      {40, 0.303f, false},   // half a pixel more
      {0, 0.31f, true},      // 1.6 pixels
      {1, 0.50f, false},
      {1, 1.00f, true},      // the full bar at once
      {100, 1.00f, false},   // and only once
  };
  int32_t frames = 0;
  int fill = 0;
  for (const Case& c : cases) {
    TIMER_Sleep(c.afterMs);
    LOADING_OnProgress(c.progress, false);
    if (c.shown) {
      frames++;
      fill = FillEndNow();
      EXPECT_NEAR(fill, 320 + 160 * c.progress, 1.5) << c.progress;
    }
    EXPECT_EQ(LoadingState.frames, frames) << c.afterMs << " ms, " << c.progress;
    EXPECT_EQ(FillEndNow(), fill) << c.progress;
  }
  // A skipped report never draws; a new load starts with its first frame again.
  LOADING_OnStart();
  LOADING_OnProgress(0.2f, true);
  EXPECT_EQ(LoadingState.frames, 0);
  LOADING_OnProgress(0.2f, false);
  EXPECT_EQ(LoadingState.frames, 1);
  EXPECT_NEAR(FillEndNow(), 352, 1.5);
}

TEST_F(LoadingPace, TheMillisecondTickPacesTheBarAcrossItsWrap) {
  // Without a counter the tick paces the frames, and its wrap from 2^32 - 1
  // to 0 is only another millisecond.
  OpenArchive(ScreenItems());
  TIMER_UseFake(true);
  TIMER_SetFakeCounter(0, 0);
  TIMER_SetFakeTicks(0xFFFFFFF0u);
  LOADING_OnStart();
  LOADING_OnProgress(0.1f, false);
  EXPECT_EQ(LoadingState.frames, 1);
  TIMER_SetFakeTicks(0x00000020u);
  LOADING_OnProgress(0.3f, false);
  EXPECT_EQ(LoadingState.frames, 2) << "48 ms after the last frame, over the wrap";
  TIMER_SetFakeTicks(0x00000028u);
  LOADING_OnProgress(0.5f, false);
  EXPECT_EQ(LoadingState.frames, 2) << "8 ms: too soon";
}

TEST_F(LoadingPace, AClosedWindowStopsTheLoadBetweenFrames) {
  // The clock stands still: after the first frame none is due, yet the
  // close is seen at the next report.
  FakeClock();
  CloseAt = 10;
  EXPECT_FALSE(Load(50));
  EXPECT_EQ(AppState.quit, 1);
  EXPECT_EQ(LoadingState.frames, 1);
  EXPECT_LE(ItemsLoaded, 12);
  EXPECT_LT(Reported.back(), 1.0f);
}

}  // namespace
