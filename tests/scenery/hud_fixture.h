// What the HUD suites share: the recording sound device with samples of our
// own writer loaded under the names the HUD plays, and the real device's
// 800 x 600 frame with the built archive's HUD art, read back as a count of
// lit pixels.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board/board.h"
#include "game/pages_fixture.h"
#include "render/tex.h"
#include "scenery/hud.h"
#include "scenery/hudbanner.h"
#include "shell/lmo.h"
#include "sound/snd.h"
#include "support/sound_suite.h"
#include "tools/lib/wav_write.h"
#include "ui/text.h"

namespace hud_fixture {

// Sound on the recording fake; Load gives a sample of a tenth of a second.
class HudSoundTest : public SoundSuite {
 protected:
  static void Load(const char* name) {
    std::vector<int16_t> pcm(4410, 1000);
    std::vector<uint8_t> wav;
    ASSERT_TRUE(WAVW_Encode(44100, 1, pcm, &wav));
    ASSERT_NE(SND_LoadWave(name, wav.data(), (int32_t)wav.size()), 0) << name;
  }
};

// The real device with the game's font, texts and the HUD's textures; the
// play state and the HUD's as at start.
class HudDeviceTest : public pages_fixture::PageDeviceTest {
 protected:
  void SetUp() override {
    PageDeviceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* name : {"TEX_SCOREPANEL", "TEX_LEVELPANEL", "TEX_TIMEPANEL", "TEX_MOVEPANEL", "TEX_PANELLIGHT",
                             "TEX_TIMEWARNING", "TEX_MENUPANEL", "TEX_GO", "TEX_POINTER"}) {
      ASSERT_NE(LMO_LoadCID(name, false), nullptr) << name;
      ASSERT_NE(TEX_Load(name, LmoCurrentItem.data, LmoCurrentItem.size), 0) << name;
    }
    // The game font current, as any text drawn before leaves it.
    TEXT_ResetState();
    PlayState = PlayStateRec{};
    HudState = HudStateRec{};
    HudBannerState = HudBannerStateRec{};
    FrameTimer.gameClock = 0.0f;
  }
  void TearDown() override {
    PlayState = PlayStateRec{};
    HudState = HudStateRec{};
    GameKind = 0;
    PageDeviceTest::TearDown();
  }
  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> p(800 * 600);
    EXPECT_EQ(DEV_Device->ReadBackBuffer(p.data(), 800, 600), GFX_OK);
    return p;
  }
  static bool Lit(uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF) > 60; }
  // Lit pixels in the rectangle (in 0..1 of the screen) of the last frame.
  int LitIn(float x0, float y0, float x1, float y1) {
    const std::vector<uint32_t> p = Pixels();
    int lit = 0;
    for (int y = (int)(y0 * 600.0f); y < (int)(y1 * 600.0f); y++)
      for (int x = (int)(x0 * 800.0f); x < (int)(x1 * 800.0f); x++)
        if (x >= 0 && y >= 0 && x < 800 && y < 600) lit += Lit(p[(size_t)y * 800 + (size_t)x]);
    return lit;
  }
  // The same in the 9 x 9 pixels about a point.
  int LitAround(float x, float y) { return LitIn(x - 4.5f / 800.0f, y - 4.5f / 600.0f, x + 4.5f / 800.0f, y + 4.5f / 600.0f); }
};

}  // namespace hud_fixture
