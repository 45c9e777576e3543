// Shared pieces of the material, quad and mesh suites: the real device
// under Xvfb (one window and device per test binary, pixels read back), a
// recording fake for call counts, and small images made in memory.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx.h"
#include "platform/gfx_fake.h"
#include "platform/window.h"
#include "render/dev.h"
#include "render/mesh.h"
#include "render/mtl.h"
#include "render/quad.h"
#include "render/tex.h"
#include "render/view.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/fixture.h"
#include "shell/lmo.h"
#include "shell/mem.h"
#include "support/gfx_params.h"
#include "tools/lib/png_write.h"

namespace render_fixture {

// A 24-bit PPM image (no alpha) of one colour.
inline std::vector<uint8_t> SolidPPM(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  std::string head = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  std::vector<uint8_t> out(head.begin(), head.end());
  for (int i = 0; i < w * h; i++) out.insert(out.end(), {r, g, b});
  return out;
}

// A PNG with alpha from R G B A pixels, rows top first.
inline std::vector<uint8_t> RgbaPNG(int w, int h, const std::vector<uint8_t>& rgba) {
  RgbaImage image;
  image.width = w;
  image.height = h;
  image.pixels = rgba;
  std::vector<uint8_t> out;
  EXPECT_TRUE(PNGW_Encode(image, &out));
  return out;
}

inline int R(uint32_t argb) { return (argb >> 16) & 0xFF; }
inline int G(uint32_t argb) { return (argb >> 8) & 0xFF; }
inline int B(uint32_t argb) { return argb & 0xFF; }

inline void DeviceTransform(ViewTransformId which, const Matrix& m) {
  if (!DEV_Device) return;
  const GfxTransformType type = which == VIEW_TS_WORLD ? GFXTS_WORLD
                              : which == VIEW_TS_VIEW  ? GFXTS_VIEW
                                                       : GFXTS_PROJECTION;
  DEV_Device->SetTransform(type, &m.m[0][0]);
}

// Every module of the drawing path starts empty; the log is open in a fresh
// data folder.
class RenderTest : public fixture::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    LOG_Open();
    Config = ConfigRec{};
    Config.windowed = 1;
    MEM_F_Init();
    MEM_F_Reset();
    MAT_InitIdentity();
    TEX_Init();
    MTL_Init();
    MESH_Reset();
    QUAD_InitRHW();
    DEV_LightingWanted = 0;
    DEV_FogWanted = 0;
    VIEW_SetTransformSink(DeviceTransform);
  }

  void TearDown() override {
    MESH_Reset();
    MTL_Init();
    for (TextureSlot& slot : TextureSlots)
      if (slot.texture) slot.texture->Release();
    TEX_Init();
    LMO_Shutdown();
    VIEW_SetTransformSink(nullptr);
    ShellTest::TearDown();
  }
};

// The recording fake as the device.
class FakeDeviceTest : public RenderTest {
protected:
  FakeGfxDevice* fake = nullptr;
  void SetUp() override {
    RenderTest::SetUp();
    fake = new FakeGfxDevice();
    DEV_Device = fake;
    DEV_ResetStateCache();
  }
  void TearDown() override {
    RenderTest::TearDown();
    DEV_Device = nullptr;
    delete fake;
    fake = nullptr;
  }
  // Calls from the first of that name on, in order.
  std::vector<FakeGfxCall> CallsNamed(const std::string& name) const {
    std::vector<FakeGfxCall> out;
    for (const FakeGfxCall& c : fake->calls)
      if (c.name == name) out.push_back(c);
    return out;
  }
};

// The real device under Xvfb; tests are skipped without a display.
class RealDeviceTest : public RenderTest {
protected:
  static constexpr uint32_t W = 160, H = 120;
  static inline PlatformWindow* window = nullptr;
  static inline GfxDevice* device = nullptr;

  static GfxPresentParameters Windowed() { return WindowedParameters(window, W, H); }

  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    ASSERT_TRUE(WND_InitSystem()) << WND_LastError();
    window = WND_Create(u"render test", 0);
    ASSERT_NE(window, nullptr);
    // The window shows the back buffer pixel for pixel, so frames are drawn
    // straight into it unless ZEMBROLA_GFX_OFFSCREEN asks for the copy.
    WND_SetClientSize(window, W, H);
    WND_Show(window);
    GfxSystem* system = GFX_Direct3DCreate(GFX_SDK_VERSION);
    ASSERT_NE(system, nullptr);
    GfxPresentParameters pp = Windowed();
    ASSERT_EQ(system->CreateDevice(0, GFX_DEVTYPE_HAL, window, GFX_CREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device),
              GFX_OK);
  }

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_NE(device, nullptr);
    RenderTest::SetUp();
    AppState.window = window;
    Config.width = (int32_t)W;
    Config.height = (int32_t)H;
    GfxPresentParameters pp = Windowed();
    ASSERT_EQ(device->Reset(&pp), GFX_OK);
    DEV_Device = device;
    DEV_ResetStateCache();
    // A plain white texture: id 0 binds it.
    const std::vector<uint8_t> white = SolidPPM(2, 2, 255, 255, 255);
    ASSERT_NE(TEX_Load("TEX_FX_WHITE", white.data(), (int32_t)white.size()), 0);
  }

  void TearDown() override {
    if (!device) return;
    RenderTest::TearDown();
    DEV_Device = nullptr;
  }

  // Start of a frame: scratch memory emptied, the viewport cleared to the
  // colour, the game's default states.
  void BeginFrame(uint32_t clearColour = 0xFF000000u) {
    MEM_F_Reset();
    ASSERT_TRUE(DEV_BeginScene());
    DEV_SetViewport(-1, -1);
    DEV_Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, clearColour, 1.0f, 0);
    DEV_SetDefaultStates();
    DEV_SetLinearFilter(false);
  }
  void EndFrame() { DEV_EndScene(); }

  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> p(W * H);
    EXPECT_EQ(DEV_Device->ReadBackBuffer(p.data(), W, H), GFX_OK);
    return p;
  }
  static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[(size_t)y * W + (size_t)x]; }
};

}  // namespace render_fixture
