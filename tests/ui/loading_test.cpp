// The loading screen on the real device: the backdrop, the bar's frame and
// its fill cut at the progress, read back as pixels; and the bar following
// the real progress of the archive's start-up load.
#include "ui/loading.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

std::vector<float> Reported;
std::vector<int> Ends;
int FillEndNow();

void Report(float progress, bool skip) {
  LOADING_OnProgress(progress, skip);
  Reported.push_back(progress);
  Ends.push_back(FillEndNow());
}

int FillEndNow() {
  std::vector<uint32_t> p((size_t)Config.width * Config.height);
  if (DEV_Device->ReadBackBuffer(p.data(), (uint32_t)Config.width, (uint32_t)Config.height) != GFX_OK) return -1;
  const int y = (int)(0.62f * Config.height);
  for (int x = (int)(0.4f * Config.width) + 1; x < Config.width; x++)
    if (G(p[(size_t)y * Config.width + x]) < 128) return x;
  return Config.width;
}

TEST_F(Loading, TheBarFollowsTheArchiveLoad) {
  std::vector<LmoWriteItem> items = ScreenItems();
  for (int i = 0; i < 48; i++)
    items.push_back({"TEX_ITEM" + std::to_string(i), render_fixture::SolidPPM(2, 2, 9, 9, 9)});
  OpenArchive(items);
  Reported.clear();
  Ends.clear();
  LMO_SetLoadingHooks(LOADING_OnStart, Report);
  ASSERT_TRUE(LMO_LoadAll());
  // 50 items: a report for each step of 1/50 (more than the 0.01 the loader waits for).
  ASSERT_GE(Reported.size(), 45u);
  for (size_t i = 1; i < Reported.size(); i++) EXPECT_GT(Reported[i], Reported[i - 1]);
  EXPECT_LT(Reported.back(), 1.0f);
  EXPECT_GT(Reported.back(), 0.95f);
  for (size_t i = 0; i < Reported.size(); i++) EXPECT_NEAR(Ends[i], 320 + 160 * Reported[i], 1.5) << i;
}

}  // namespace
