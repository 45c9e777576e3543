// The OpenGL device under Xvfb (Mesa's software renderer): pixels are read
// back and compared with what Direct3D 8's rules give.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/gfx.h"
#include "support/gfx_params.h"
#include "platform/window.h"
#include "platform/window_sdl.h"

namespace {

constexpr uint32_t W = 64, H = 48;

struct PRCT {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(PRCT) == 28);

struct PNCT {
  float x, y, z, nx, ny, nz;
  uint32_t colour;
  float u, v;
};
static_assert(sizeof(PNCT) == 36);

PlatformWindow* TheWindow = nullptr;
GfxDevice* TheDevice = nullptr;

GfxPresentParameters Windowed(uint32_t w, uint32_t h) { return WindowedParameters(TheWindow, w, h); }

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

int Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

class GfxTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!std::getenv("DISPLAY")) return;
    ASSERT_TRUE(WND_InitSystem()) << WND_LastError();
    TheWindow = WND_Create(u"gfx test", 0);
    ASSERT_NE(TheWindow, nullptr);
    WND_SetClientSize(TheWindow, W, H);
    WND_Show(TheWindow);
    GfxSystem* system = GFX_Direct3DCreate(GFX_SDK_VERSION);
    ASSERT_NE(system, nullptr);
    GfxPresentParameters pp = Windowed(W, H);
    ASSERT_EQ(system->CreateDevice(0, GFX_DEVTYPE_HAL, TheWindow, GFX_CREATE_SOFTWARE_VERTEXPROCESSING, &pp,
                                   &TheDevice),
              GFX_OK);
  }

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_NE(TheDevice, nullptr);
    GfxPresentParameters pp = Windowed(W, H);
    ASSERT_EQ(TheDevice->Reset(&pp), GFX_OK);
    d = TheDevice;
    d->SetRenderState(GFXRS_LIGHTING, 0);
    ASSERT_EQ(d->BeginScene(), GFX_OK);
  }

  void TearDown() override {
    if (d) d->EndScene();
  }

  std::vector<uint32_t> Pixels() {
    std::vector<uint32_t> p(W * H);
    EXPECT_EQ(d->ReadBackBuffer(p.data(), W, H), GFX_OK);
    return p;
  }
  uint32_t Pixel(int x, int y) { return Pixels()[y * W + x]; }

  // A pre-transformed rectangle as two clockwise triangles.
  void Rect(float x0, float y0, float x1, float y1, uint32_t colour, float z = 0.5f) {
    const PRCT v[4] = {{x0, y0, z, 0.5f, colour, 0, 0}, {x1, y0, z, 0.5f, colour, 1, 0},
                       {x0, y1, z, 0.5f, colour, 0, 1}, {x1, y1, z, 0.5f, colour, 1, 1}};
    d->SetVertexShader(GFXFVF_PRCT);
    ASSERT_EQ(d->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof(PRCT)), GFX_OK);
  }

  // A world-space quad in the plane z (identity world, view and projection
  // unless the test set others), facing the viewer, corners +-half.
  void WorldQuad(float half, float z, uint32_t colour) {
    const PNCT v[4] = {{-half, half, z, 0, 0, -1, colour, 0, 0}, {half, half, z, 0, 0, -1, colour, 1, 0},
                       {-half, -half, z, 0, 0, -1, colour, 0, 1}, {half, -half, z, 0, 0, -1, colour, 1, 1}};
    d->SetVertexShader(GFXFVF_PNCT);
    ASSERT_EQ(d->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof(PNCT)), GFX_OK);
  }

  // WorldQuad's corners as a buffer's vertices.
  static std::array<PNCT, 4> QuadCorners(float half, float z, uint32_t colour) {
    return {{{-half, half, z, 0, 0, -1, colour, 0, 0}, {half, half, z, 0, 0, -1, colour, 1, 0},
             {-half, -half, z, 0, 0, -1, colour, 0, 1}, {half, -half, z, 0, 0, -1, colour, 1, 1}}};
  }

  // Fills a whole buffer through a discarding lock.
  template <class B>
  static void Fill(B* buffer, const void* data, size_t bytes) {
    void* p = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &p, GFXLOCK_DISCARD), GFX_OK);
    std::memcpy(p, data, bytes);
    ASSERT_EQ(buffer->Unlock(), GFX_OK);
  }

  GfxTexture* SolidTexture(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    std::vector<uint8_t> rgba;
    for (int i = 0; i < 4; i++) rgba.insert(rgba.end(), {r, g, b, a});
    GfxTexture* t = nullptr;
    EXPECT_EQ(d->CreateTexture(2, 2, GFXFMT_A8R8G8B8, rgba.data(), &t), GFX_OK);
    return t;
  }

  GfxDevice* d = nullptr;
};

void ExpectNear(uint32_t got, int r, int g, int b, int tolerance, const char* what) {
  EXPECT_NEAR(Channel(got, 16), r, tolerance) << what << std::hex << " got 0x" << got;
  EXPECT_NEAR(Channel(got, 8), g, tolerance) << what << std::hex << " got 0x" << got;
  EXPECT_NEAR(Channel(got, 0), b, tolerance) << what << std::hex << " got 0x" << got;
}

/*---- clear ----*/

TEST_F(GfxTest, ClearFillsTheBackBufferWithTheColour) {
  ASSERT_EQ(d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0), GFX_OK);
  for (uint32_t p : Pixels()) ASSERT_EQ(p & 0xFFFFFF, 0x102030u);
}

TEST_F(GfxTest, DepthOnlyClearLeavesTheColour) {
  d->Clear(GFXCLEAR_TARGET, 0xFF405060, 1.0f, 0);
  d->Clear(GFXCLEAR_ZBUFFER, 0xFFFFFFFF, 1.0f, 0);
  EXPECT_EQ(Pixel(10, 10) & 0xFFFFFF, 0x405060u);
}

TEST_F(GfxTest, ClearIgnoresTheDepthWriteState) {
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  d->SetRenderState(GFXRS_ZWRITEENABLE, 0);
  // Depth 0 everywhere even with depth writes off: nothing at 0.5 passes.
  d->Clear(GFXCLEAR_ZBUFFER, 0, 0.0f, 0);
  Rect(0, 0, W, H, 0xFFFFFFFF, 0.5f);
  EXPECT_EQ(Pixel(20, 20) & 0xFFFFFF, 0u);
}

TEST_F(GfxTest, ClearKeepsToTheViewport) {
  d->Clear(GFXCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  GfxViewport vp = {8, 4, 16, 10, 0, 1};
  ASSERT_EQ(d->SetViewport(vp), GFX_OK);
  d->Clear(GFXCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
  std::vector<uint32_t> p = Pixels();
  EXPECT_EQ(p[4 * W + 8] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(p[13 * W + 23] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(p[3 * W + 8] & 0xFFFFFF, 0u);
  EXPECT_EQ(p[4 * W + 24] & 0xFFFFFF, 0u);
  EXPECT_EQ(p[14 * W + 8] & 0xFFFFFF, 0u);
}

/*---- pre-transformed vertices ----*/

TEST_F(GfxTest, PretransformedRectCoversThePixelsOfTheTopLeftRule) {
  // Pixel centres lie on integers: a pixel is covered when its centre is
  // inside, or on a top or left edge.
  struct Case {
    float x0, y0, x1, y1;
    int px0, py0, px1, py1;   // covered pixels, inclusive
  } cases[] = {
      {10, 5, 20, 15, 10, 5, 19, 14},
      {10.5f, 5.5f, 20.5f, 15.5f, 11, 6, 20, 15},
      {0, 0, 64, 48, 0, 0, 63, 47},
      {3.4f, 7.6f, 4.6f, 8.4f, 4, 8, 4, 8},
  };
  for (const Case& c : cases) {
    d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    Rect(c.x0, c.y0, c.x1, c.y1, 0xFFFFFFFF);
    std::vector<uint32_t> p = Pixels();
    for (int y = 0; y < (int)H; y++)
      for (int x = 0; x < (int)W; x++) {
        const bool inside = x >= c.px0 && x <= c.px1 && y >= c.py0 && y <= c.py1;
        ASSERT_EQ((p[y * W + x] & 0xFFFFFF) != 0, inside)
            << "rect " << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1 << " pixel " << x << "," << y;
      }
  }
}

TEST_F(GfxTest, VertexColoursAreBGRAWords) {
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  Rect(0, 0, 32, 48, 0xFF0000FF);   // blue
  Rect(32, 0, 64, 48, 0xFFFF8000);  // orange
  EXPECT_EQ(Pixel(5, 5) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(Pixel(40, 5) & 0xFFFFFF, 0xFF8000u);
}

TEST_F(GfxTest, PretransformedDepthIsTheZValue) {
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  Rect(0, 0, W, H, 0xFF00FF00, 0.4f);
  Rect(0, 0, W, H, 0xFFFF0000, 0.6f);   // behind: rejected by less-or-equal
  EXPECT_EQ(Pixel(10, 10) & 0xFFFFFF, 0x00FF00u);
  Rect(0, 0, W, H, 0xFF0000FF, 0.4f);   // equal depth passes
  EXPECT_EQ(Pixel(10, 10) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(GfxTest, CullingKeepsClockwiseFaces) {
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  d->SetVertexShader(GFXFVF_PRCT);
  const PRCT clockwise[3] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {30, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                             {0, 30, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
  const PRCT anticlockwise[3] = {{34, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {34, 30, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                 {63, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
  d->DrawPrimitiveUP(GFXPT_TRIANGLELIST, 1, clockwise, sizeof(PRCT));
  d->DrawPrimitiveUP(GFXPT_TRIANGLELIST, 1, anticlockwise, sizeof(PRCT));
  EXPECT_NE(Pixel(5, 5) & 0xFFFFFF, 0u);
  EXPECT_EQ(Pixel(38, 5) & 0xFFFFFF, 0u);
  // Culling off draws both; CW culling keeps only the other.
  d->SetRenderState(GFXRS_CULLMODE, GFXCULL_CW);
  d->Clear(GFXCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  d->DrawPrimitiveUP(GFXPT_TRIANGLELIST, 1, clockwise, sizeof(PRCT));
  d->DrawPrimitiveUP(GFXPT_TRIANGLELIST, 1, anticlockwise, sizeof(PRCT));
  EXPECT_EQ(Pixel(5, 5) & 0xFFFFFF, 0u);
  EXPECT_NE(Pixel(38, 5) & 0xFFFFFF, 0u);
}

/*---- transformed vertices ----*/

TEST_F(GfxTest, TransformedDepthRunsFromZeroToOne) {
  // With identity matrices clip z is the depth: D3D keeps 0..1, so a quad at
  // z -0.1 is clipped away (GL alone would keep it) and one at 0.05 is drawn.
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  WorldQuad(0.5f, -0.1f, 0xFFFF0000);
  EXPECT_EQ(Pixel(32, 24) & 0xFFFFFF, 0u);
  WorldQuad(0.5f, 0.05f, 0xFF00FF00);
  EXPECT_EQ(Pixel(32, 24) & 0xFFFFFF, 0x00FF00u);
  WorldQuad(0.5f, 0.5f, 0xFF0000FF);   // behind
  EXPECT_EQ(Pixel(32, 24) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(GfxTest, TransformedQuadCoversTheExpectedPixels) {
  // NDC -0.5..0.5 on a 64x48 target: D3D maps x to 16..48 and y to 12..36
  // with pixel centres on integers, so pixels 16..47 and rows 12..35.
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  WorldQuad(0.5f, 0.5f, 0xFFFFFFFF);
  std::vector<uint32_t> p = Pixels();
  for (int y = 0; y < (int)H; y++)
    for (int x = 0; x < (int)W; x++) {
      const bool inside = x >= 16 && x <= 47 && y >= 12 && y <= 35;
      ASSERT_EQ((p[y * W + x] & 0xFFFFFF) != 0, inside) << x << "," << y;
    }
}

TEST_F(GfxTest, RowVectorMatricesTranslateAlongRowThree) {
  // World moves the quad right by 0.5 (NDC), i.e. 16 pixels.
  const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
  d->SetTransform(GFXTS_WORLD, world);
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  WorldQuad(0.25f, 0.5f, 0xFFFFFFFF);
  // x from 0.25 to 0.75 NDC: pixels 40..55.
  EXPECT_EQ(Pixel(39, 24) & 0xFFFFFF, 0u);
  EXPECT_NE(Pixel(40, 24) & 0xFFFFFF, 0u);
  EXPECT_NE(Pixel(55, 24) & 0xFFFFFF, 0u);
  EXPECT_EQ(Pixel(56, 24) & 0xFFFFFF, 0u);
}

/*---- texture stage ----*/

TEST_F(GfxTest, Modulate2xDoublesTextureTimesColour) {
  GfxTexture* t = SolidTexture(200, 100, 50);
  d->SetTexture(0, t);
  d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE2X);
  d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
  d->SetTextureStageState(0, GFXTSS_COLORARG2, GFXTA_CURRENT);
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  Rect(0, 0, 32, 48, 0xFF808080);   // grey 128 leaves the texture as it is
  Rect(32, 0, 64, 48, 0xFF404040);  // grey 64 halves it
  ExpectNear(Pixel(10, 10), 200, 100, 50, 2, "grey 128");
  ExpectNear(Pixel(40, 10), 100, 50, 25, 2, "grey 64");
  // Results clamp at white.
  d->Clear(GFXCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  Rect(0, 0, 64, 48, 0xFFFFFFFF);
  ExpectNear(Pixel(10, 10), 255, 200, 100, 2, "white");
  d->SetTexture(0, nullptr);
  t->Release();
}

TEST_F(GfxTest, TexturesSurviveAResetAndStatesReturnToDefaults) {
  GfxTexture* t = SolidTexture(10, 200, 30);
  d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
  d->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_ONE);
  d->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_ONE);
  d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
  d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE2X);
  d->EndScene();
  GfxPresentParameters pp = Windowed(W, H);
  ASSERT_EQ(d->Reset(&pp), GFX_OK);
  ASSERT_EQ(d->BeginScene(), GFX_OK);
  d->SetRenderState(GFXRS_LIGHTING, 0);
  d->SetTexture(0, t);
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF800000, 1.0f, 0);
  Rect(0, 0, 32, 48, 0xFFFFFFFF);
  // Default blending is off and the default stage modulates once: the texture exactly.
  ExpectNear(Pixel(10, 10), 10, 200, 30, 1, "after reset");
  // Default culling is back on: an anticlockwise triangle is dropped.
  const PRCT anticlockwise[3] = {{34, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {34, 30, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                 {63, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}};
  d->DrawPrimitiveUP(GFXPT_TRIANGLELIST, 1, anticlockwise, sizeof(PRCT));
  EXPECT_EQ(Pixel(38, 5) & 0xFFFFFF, 0x800000u);
  d->SetTexture(0, nullptr);
  t->Release();
}

TEST_F(GfxTest, FullScreenAndBackKeepTexturesAndLetterbox) {
  GfxTexture* t = SolidTexture(30, 60, 90);
  d->EndScene();
  GfxPresentParameters full = Windowed(W, H);
  full.windowed = 0;
  full.backBufferCount = 0;
  full.swapEffect = GFX_SWAP_FLIP;
  ASSERT_EQ(d->Reset(&full), GFX_OK);
  EXPECT_EQ(WND_GetScreen(TheWindow), WND_SCREEN_DESKTOP);
  ASSERT_EQ(d->BeginScene(), GFX_OK);
  d->SetRenderState(GFXRS_LIGHTING, 0);
  d->SetTexture(0, t);
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  Rect(0, 0, W, H, 0xFFFFFFFF);
  ExpectNear(Pixel(5, 5), 30, 60, 90, 1, "full screen");
  d->EndScene();
  EXPECT_EQ(d->Present(), GFX_OK);
  // The back buffer keeps its aspect inside the window's drawable, centred
  // (without a window manager Xvfb may leave the window at its size).
  WND_FlushMessages();
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(WND_SdlWindow(TheWindow), &dw, &dh);
  int32_t x = 0, y = 0, w = 0, h = 0;
  d->GetPresentRect(&x, &y, &w, &h);
  EXPECT_NEAR((double)w / h, (double)W / H, 0.05);
  EXPECT_TRUE(w == dw || h == dh);
  EXPECT_EQ(x, (dw - w) / 2);
  EXPECT_EQ(y, (dh - h) / 2);

  GfxPresentParameters windowed = Windowed(W, H);
  ASSERT_EQ(d->Reset(&windowed), GFX_OK);
  EXPECT_EQ(WND_GetScreen(TheWindow), WND_SCREEN_WINDOW);
  ASSERT_EQ(d->BeginScene(), GFX_OK);
  d->SetRenderState(GFXRS_LIGHTING, 0);
  d->SetTexture(0, t);
  Rect(0, 0, W, H, 0xFFFFFFFF);
  ExpectNear(Pixel(5, 5), 30, 60, 90, 1, "windowed again");
  d->SetTexture(0, nullptr);
  t->Release();
}

TEST_F(GfxTest, ReleasedTextureLeavesTheStageUntextured) {
  GfxTexture* t = SolidTexture(10, 20, 30);
  d->SetTexture(0, t);
  t->Release();
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  Rect(0, 0, W, H, 0xFF405060);
  EXPECT_EQ(Pixel(5, 5) & 0xFFFFFF, 0x405060u);
}

/*---- blending ----*/

TEST_F(GfxTest, BlendFactorsMatchTheirFormulas) {
  // Background (R 200, G 100, B 40); source (R 40, G 160, B 240, A 64).
  const float dst[3] = {200, 100, 40}, src[3] = {40, 160, 240};
  const float sa = 64 / 255.0f;
  struct Case {
    uint32_t s, d;
  } cases[] = {
      {GFXBLEND_ONE, GFXBLEND_ZERO},         {GFXBLEND_INVSRCALPHA, GFXBLEND_SRCALPHA},
      {GFXBLEND_ONE, GFXBLEND_ONE},          {GFXBLEND_ZERO, GFXBLEND_INVSRCCOLOR},
      {GFXBLEND_ZERO, GFXBLEND_ONE},         {GFXBLEND_DESTCOLOR, GFXBLEND_SRCCOLOR},
      {GFXBLEND_SRCALPHA, GFXBLEND_INVSRCALPHA},
  };
  auto factor = [&](uint32_t f, int k) -> float {
    switch (f) {
      case GFXBLEND_ZERO: return 0;
      case GFXBLEND_ONE: return 1;
      case GFXBLEND_SRCALPHA: return sa;
      case GFXBLEND_INVSRCALPHA: return 1 - sa;
      case GFXBLEND_SRCCOLOR: return src[k] / 255;
      case GFXBLEND_INVSRCCOLOR: return 1 - src[k] / 255;
      case GFXBLEND_DESTCOLOR: return dst[k] / 255;
      default: return -1;
    }
  };
  d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
  d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_SELECTARG2);   // the vertex alpha
  for (const Case& c : cases) {
    d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFFC86428, 1.0f, 0);
    d->SetRenderState(GFXRS_SRCBLEND, c.s);
    d->SetRenderState(GFXRS_DESTBLEND, c.d);
    Rect(0, 0, W, H, 0x4028A0F0);
    int expect[3];
    for (int k = 0; k < 3; k++)
      expect[k] = (int)std::lround(std::fmin(255.0f, src[k] * factor(c.s, k) + dst[k] * factor(c.d, k)));
    ExpectNear(Pixel(10, 10), expect[0], expect[1], expect[2], 2,
               ("blend " + std::to_string(c.s) + "/" + std::to_string(c.d)).c_str());
  }
}

TEST_F(GfxTest, AlphaTestDropsPixelsAtOrBelowTheReference) {
  d->SetRenderState(GFXRS_ALPHATESTENABLE, 1);
  d->SetRenderState(GFXRS_ALPHAFUNC, GFXCMP_GREATER);
  d->SetRenderState(GFXRS_ALPHAREF, 5);
  d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_SELECTARG2);   // the vertex alpha
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  Rect(0, 0, 32, 48, 0x05FFFFFF);
  Rect(32, 0, 64, 48, 0x06FFFFFF);
  EXPECT_EQ(Pixel(10, 10) & 0xFFFFFF, 0u);
  EXPECT_EQ(Pixel(40, 10) & 0xFFFFFF, 0xFFFFFFu);
}

/*---- lights and fog ----*/

TEST_F(GfxTest, DirectionalLightFollowsTheFixedFunctionFormula) {
  // Colour = vertex x (ambient state + light ambient + light diffuse x N.L).
  d->SetRenderState(GFXRS_LIGHTING, 1);
  d->SetRenderState(GFXRS_AMBIENTMATERIALSOURCE, GFXMCS_COLOR1);
  d->SetRenderState(GFXRS_AMBIENT, 0xFF202020);
  GfxLight light = {};
  light.type = GFXLIGHT_DIRECTIONAL;
  light.diffuse = {0.5f, 0.5f, 0.5f, 0};
  light.ambient = {0.1f, 0.1f, 0.1f, 0};
  // Travelling into the screen at 53.13 degrees off the normal: N.L = 0.6.
  light.direction = {0, 0.8f, 0.6f};
  light.range = 10000;
  d->SetLight(0, light);
  d->LightEnable(0, true);
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  WorldQuad(0.5f, 0.5f, 0xFFC86432);   // R 200, G 100, B 50
  const float k = 32 / 255.0f + 0.1f + 0.5f * 0.6f;
  ExpectNear(Pixel(32, 24), (int)(200 * k), (int)(100 * k), (int)(50 * k), 2, "directional");
}

TEST_F(GfxTest, PointLightIsAttenuatedAndInWorldSpace) {
  d->SetRenderState(GFXRS_LIGHTING, 1);
  d->SetRenderState(GFXRS_AMBIENTMATERIALSOURCE, GFXMCS_COLOR1);
  GfxLight light = {};
  light.type = GFXLIGHT_POINT;
  light.diffuse = {1, 1, 1, 0};
  light.position = {0, 0, 0.25f - 2.0f};   // 2 in front of the quad's centre in the world
  light.range = 10000;
  light.attenuation0 = 0.35f;
  light.attenuation2 = 0.25f;
  d->SetLight(0, light);
  d->LightEnable(0, true);
  // A view that moves the world: the light moves with it, so the result is
  // the same as with identity matrices once world undoes the view.
  const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.25f, 1};
  const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -0.25f, 1};
  d->SetTransform(GFXTS_VIEW, view);
  d->SetTransform(GFXTS_WORLD, world);
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  // The corners (+-0.5, +-0.5, 0.5) all lie at distance sqrt(4.5) from the
  // light with N.L = 2 / sqrt(4.5), so the quad is evenly lit.
  WorldQuad(0.5f, 0.5f, 0xFFC86432);
  const float dist = std::sqrt(4.5f);
  const float k = (2 / dist) / (0.35f + 0.25f * dist * dist);
  ExpectNear(Pixel(32, 24), (int)(200 * k), (int)(100 * k), (int)(50 * k), 3, "point");

  // No factors at all would divide by zero: the light is taken as unattenuated.
  light.attenuation0 = light.attenuation2 = 0;
  d->SetLight(0, light);
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  WorldQuad(0.5f, 0.5f, 0xFFC86432);
  const float n = 2 / dist;
  ExpectNear(Pixel(32, 24), (int)(200 * n), (int)(100 * n), (int)(50 * n), 3, "no attenuation");
}

TEST_F(GfxTest, PretransformedVerticesAreNeitherLitNorFogged) {
  d->SetRenderState(GFXRS_LIGHTING, 1);
  d->SetRenderState(GFXRS_FOGENABLE, 1);
  d->SetRenderState(GFXRS_FOGVERTEXMODE, GFXFOG_LINEAR);
  d->SetRenderState(GFXRS_FOGCOLOR, 0xFFFF0000);
  d->SetRenderState(GFXRS_FOGSTART, FloatBits(0.0f));
  d->SetRenderState(GFXRS_FOGEND, FloatBits(0.1f));
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  Rect(0, 0, W, H, 0xFF00FF00, 0.9f);
  EXPECT_EQ(Pixel(10, 10) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(GfxTest, LinearFogByViewDistance) {
  d->SetRenderState(GFXRS_FOGENABLE, 1);
  d->SetRenderState(GFXRS_FOGVERTEXMODE, GFXFOG_LINEAR);
  d->SetRenderState(GFXRS_FOGCOLOR, 0xFFFF0000);
  d->SetRenderState(GFXRS_FOGSTART, FloatBits(0.2f));
  d->SetRenderState(GFXRS_FOGEND, FloatBits(0.8f));
  struct Case {
    float z, fogged;   // fraction of fog colour
  } cases[] = {{0.1f, 0}, {0.2f, 0}, {0.5f, 0.5f}, {0.8f, 1}, {0.95f, 1}};
  for (const Case& c : cases) {
    d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    WorldQuad(0.5f, c.z, 0xFF0000FF);
    ExpectNear(Pixel(32, 24), (int)std::lround(255 * c.fogged), 0, (int)std::lround(255 * (1 - c.fogged)), 3,
               ("fog at " + std::to_string(c.z)).c_str());
  }
}

/*---- buffers ----*/

TEST_F(GfxTest, BufferDrawsMatchDrawsFromMemory) {
  GfxVertexBuffer* vb = nullptr;
  GfxIndexBuffer* ib = nullptr;
  ASSERT_EQ(d->CreateVertexBuffer(4 * sizeof(PNCT), GFXUSAGE_WRITEONLY, GFXFVF_PNCT, GFXPOOL_DEFAULT, &vb), GFX_OK);
  ASSERT_EQ(d->CreateIndexBuffer(6 * 2, GFXUSAGE_WRITEONLY, GFXFMT_INDEX16, GFXPOOL_DEFAULT, &ib), GFX_OK);
  void* p = nullptr;
  ASSERT_EQ(vb->Lock(0, 0, &p, GFXLOCK_DISCARD | GFXLOCK_NOSYSLOCK), GFX_OK);
  const PNCT v[4] = {{-0.5f, 0.5f, 0.5f, 0, 0, -1, 0xFF00FFFF, 0, 0}, {0.5f, 0.5f, 0.5f, 0, 0, -1, 0xFF00FFFF, 1, 0},
                     {-0.5f, -0.5f, 0.5f, 0, 0, -1, 0xFF00FFFF, 0, 1}, {0.5f, -0.5f, 0.5f, 0, 0, -1, 0xFF00FFFF, 1, 1}};
  std::memcpy(p, v, sizeof v);
  ASSERT_EQ(vb->Unlock(), GFX_OK);
  ASSERT_EQ(ib->Lock(0, 0, &p, GFXLOCK_DISCARD), GFX_OK);
  const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(p, idx, sizeof idx);
  ASSERT_EQ(ib->Unlock(), GFX_OK);

  // A reset is refused while default-pool buffers live.
  d->EndScene();
  GfxPresentParameters pp = Windowed(W, H);
  EXPECT_EQ(d->Reset(&pp), GFXERR_INVALIDCALL);
  d->BeginScene();
  d->SetRenderState(GFXRS_LIGHTING, 0);

  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  d->SetVertexShader(GFXFVF_PNCT);
  d->SetStreamSource(0, vb, sizeof(PNCT));
  d->SetIndices(ib, 0);
  ASSERT_EQ(d->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, 4, 0, 2), GFX_OK);
  std::vector<uint32_t> fromBuffers = Pixels();
  EXPECT_EQ(fromBuffers[24 * W + 32] & 0xFFFFFF, 0x00FFFFu);
  // Out-of-range draws are refused, never read past the buffers.
  EXPECT_EQ(d->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, 4, 3, 2), GFXERR_INVALIDCALL);
  EXPECT_EQ(d->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, 3, 0, 2), GFXERR_INVALIDCALL);
  EXPECT_EQ(d->DrawPrimitive(GFXPT_TRIANGLELIST, 2, 1), GFXERR_INVALIDCALL);

  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  WorldQuad(0.5f, 0.5f, 0xFF00FFFF);
  EXPECT_EQ(Pixels(), fromBuffers);
  // A draw from memory unbinds the stream.
  EXPECT_EQ(d->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, 4, 0, 2), GFXERR_INVALIDCALL);
  vb->Release();
  ib->Release();
}

// Indices rewritten after draws of several stretches are checked afresh:
// a stretch whose new indices leave the declared vertex range is refused,
// never drawn on what was known of the old ones.
TEST_F(GfxTest, RewrittenIndicesAreCheckedAgainstTheirNewValues) {
  GfxVertexBuffer* vb = nullptr;
  GfxIndexBuffer* ib = nullptr;
  ASSERT_EQ(d->CreateVertexBuffer(8 * sizeof(PNCT), GFXUSAGE_WRITEONLY, GFXFVF_PNCT, GFXPOOL_DEFAULT, &vb), GFX_OK);
  ASSERT_EQ(d->CreateIndexBuffer(18 * 2, GFXUSAGE_WRITEONLY, GFXFMT_INDEX16, GFXPOOL_DEFAULT, &ib), GFX_OK);
  std::array<PNCT, 8> v{};
  const std::array<PNCT, 4> quad = QuadCorners(0.5f, 0.5f, 0xFF00FF00);
  for (int i = 0; i < 8; i++) v[i] = quad[i % 4];
  Fill(vb, v.data(), sizeof v);
  const uint16_t low[18] = {0, 1, 2, 2, 1, 3, 0, 1, 2, 2, 1, 3, 0, 1, 2, 2, 1, 3};
  Fill(ib, low, sizeof low);
  d->SetVertexShader(GFXFVF_PNCT);
  d->SetStreamSource(0, vb, sizeof(PNCT));
  d->SetIndices(ib, 0);
  // Three stretches known, each within the first four vertices.
  for (uint32_t start : {12u, 6u, 0u}) EXPECT_EQ(d->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, 4, start, 2), GFX_OK);
  // Now the middle stretch names vertices 4 to 7.
  const uint16_t high[18] = {0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7, 0, 1, 2, 2, 1, 3};
  Fill(ib, high, sizeof high);
  d->SetIndices(ib, 0);
  for (uint32_t start : {12u, 0u}) EXPECT_EQ(d->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, 4, start, 2), GFX_OK);
  EXPECT_EQ(d->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, 4, 6, 2), GFXERR_INVALIDCALL)
      << "the middle stretch now reaches past vertex 3";
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  EXPECT_EQ(d->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 4, 4, 6, 2), GFX_OK);
  EXPECT_EQ(Pixel(32, 24) & 0xFFFFFF, 0x00FF00u) << "and drawn with its range it shows";
  vb->Release();
  ib->Release();
}

// Buffers made after others were released (OpenGL may give them the old
// names) draw their own data, never what the old arrays pointed at.
TEST_F(GfxTest, BuffersMadeAfterAReleaseDrawTheirOwnData) {
  uint32_t seen[2] = {};
  const uint32_t colours[2] = {0xFFFF0000, 0xFF00FF00};
  for (int round = 0; round < 2; round++) {
    GfxVertexBuffer* vb = nullptr;
    GfxIndexBuffer* ib = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(4 * sizeof(PNCT), GFXUSAGE_WRITEONLY, GFXFVF_PNCT, GFXPOOL_DEFAULT, &vb), GFX_OK);
    ASSERT_EQ(d->CreateIndexBuffer(6 * 2, GFXUSAGE_WRITEONLY, GFXFMT_INDEX16, GFXPOOL_DEFAULT, &ib), GFX_OK);
    const std::array<PNCT, 4> v = QuadCorners(0.5f, 0.5f, colours[round]);
    const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
    Fill(vb, v.data(), sizeof v);
    Fill(ib, idx, sizeof idx);
    d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    d->SetVertexShader(GFXFVF_PNCT);
    d->SetStreamSource(0, vb, sizeof(PNCT));
    d->SetIndices(ib, 0);
    ASSERT_EQ(d->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, 4, 0, 2), GFX_OK);
    seen[round] = Pixel(32, 24) & 0xFFFFFF;
    vb->Release();
    ib->Release();
  }
  EXPECT_EQ(seen[0], 0xFF0000u);
  EXPECT_EQ(seen[1], 0x00FF00u);
}

// A discarding lock of a buffer already drawn from gives fresh storage: the
// next draw shows the new data.
TEST_F(GfxTest, RewrittenBuffersDrawTheNewData) {
  GfxVertexBuffer* vb = nullptr;
  ASSERT_EQ(d->CreateVertexBuffer(4 * sizeof(PNCT), GFXUSAGE_WRITEONLY | GFXUSAGE_DYNAMIC, GFXFVF_PNCT,
                                  GFXPOOL_DEFAULT, &vb),
            GFX_OK);
  GfxVertexBuffer* still = nullptr;
  ASSERT_EQ(d->CreateVertexBuffer(4 * sizeof(PNCT), GFXUSAGE_WRITEONLY, GFXFVF_PNCT, GFXPOOL_DEFAULT, &still), GFX_OK);
  for (GfxVertexBuffer* b : {vb, still}) {
    for (uint32_t c : {0xFF0000FFu, 0xFFFFFF00u}) {
      const std::array<PNCT, 4> v = QuadCorners(0.5f, 0.5f, c);
      Fill(b, v.data(), sizeof v);
      d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
      d->SetVertexShader(GFXFVF_PNCT);
      d->SetStreamSource(0, b, sizeof(PNCT));
      ASSERT_EQ(d->DrawPrimitive(GFXPT_TRIANGLESTRIP, 0, 2), GFX_OK);
      EXPECT_EQ(Pixel(32, 24) & 0xFFFFFF, c & 0xFFFFFF);
    }
    // A part of a buffer rewritten in place: the rest keeps its data.
    PNCT corner = {0.5f, -0.5f, 0.5f, 0, 0, -1, 0xFF00FF00, 1, 1};
    void* p = nullptr;
    ASSERT_EQ(b->Lock(3 * sizeof(PNCT), sizeof(PNCT), &p, 0), GFX_OK);
    std::memcpy(p, &corner, sizeof corner);
    ASSERT_EQ(b->Unlock(), GFX_OK);
    d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    d->SetStreamSource(0, b, sizeof(PNCT));
    ASSERT_EQ(d->DrawPrimitive(GFXPT_TRIANGLESTRIP, 0, 2), GFX_OK);
    const uint32_t farCorner = Pixel(17, 13), nearCorner = Pixel(46, 34);
    EXPECT_EQ(farCorner & 0xFFFFFF, 0xFFFF00u) << "the untouched corner keeps its colour";
    EXPECT_GT(Channel(nearCorner, 8), 200) << "the rewritten corner's colour shows";
    EXPECT_LT(Channel(nearCorner, 16), 60);
  }
  vb->Release();
  still->Release();
}

/*---- what a frame costs ----*/

// The OpenGL calls of a steady frame: state, matrices and bindings the
// last frame left are not sent again, a new world matrix is one call, and
// a draw is one more.
TEST_F(GfxTest, ASteadyFrameOfIdenticalDrawsSendsOnlyWhatChanges) {
  GfxVertexBuffer* vb = nullptr;
  GfxIndexBuffer* ib = nullptr;
  ASSERT_EQ(d->CreateVertexBuffer(4 * sizeof(PNCT), GFXUSAGE_WRITEONLY, GFXFVF_PNCT, GFXPOOL_DEFAULT, &vb), GFX_OK);
  ASSERT_EQ(d->CreateIndexBuffer(6 * 2, GFXUSAGE_WRITEONLY, GFXFMT_INDEX16, GFXPOOL_DEFAULT, &ib), GFX_OK);
  const std::array<PNCT, 4> v = QuadCorners(0.1f, 0.5f, 0xFF808080);
  const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
  Fill(vb, v.data(), sizeof v);
  Fill(ib, idx, sizeof idx);
  GfxTexture* t = SolidTexture(200, 150, 100);
  GfxLight light = {};
  light.type = GFXLIGHT_DIRECTIONAL;
  light.diffuse = {1, 1, 1, 0};
  light.direction = {0, 0, 1};
  const PRCT quad[6] = {{2, 2, 0.1f, 0.5f, 0xFF808080, 0, 0}, {8, 2, 0.1f, 0.5f, 0xFF808080, 1, 0},
                        {2, 8, 0.1f, 0.5f, 0xFF808080, 0, 1}, {2, 8, 0.1f, 0.5f, 0xFF808080, 0, 1},
                        {8, 2, 0.1f, 0.5f, 0xFF808080, 1, 0}, {8, 8, 0.1f, 0.5f, 0xFF808080, 1, 1}};

  // One frame as the game draws it: defaults, lit meshes each with its own
  // world matrix, then screen quads. Gives the calls it made.
  auto frame = [&](int meshes, int quads, bool sameWorld) {
    d->EndScene();
    EXPECT_EQ(d->BeginScene(), GFX_OK);
    const uint64_t start = GFX_LibraryCalls();
    d->SetViewport({0, 0, W, H, 0, 1});
    d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE2X);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(GFXRS_LIGHTING, 1);
    d->SetRenderState(GFXRS_AMBIENTMATERIALSOURCE, GFXMCS_COLOR1);
    d->SetLight(0, light);
    d->LightEnable(0, true);
    d->SetTexture(0, t);
    d->SetVertexShader(GFXFVF_PNCT);
    for (int i = 0; i < meshes; i++) {
      const float x = sameWorld ? 0.0f : -0.8f + 0.05f * (float)(i % 32);
      const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1};
      d->SetStreamSource(0, vb, sizeof(PNCT));
      d->SetIndices(ib, 0);
      d->SetTransform(GFXTS_WORLD, world);
      EXPECT_EQ(d->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, 4, 0, 2), GFX_OK);
    }
    d->SetRenderState(GFXRS_LIGHTING, 0);
    d->SetVertexShader(GFXFVF_PRCT);
    for (int i = 0; i < quads; i++) EXPECT_EQ(d->DrawPrimitiveUP(GFXPT_TRIANGLELIST, 2, quad, sizeof(PRCT)), GFX_OK);
    return GFX_LibraryCalls() - start;
  };

  frame(4, 4, false);   // the first frame sends what the device did not hold yet
  const uint64_t steady = frame(4, 4, false);
  EXPECT_EQ(frame(4, 4, false), steady) << "a frame like the last costs the same";
  // Switching between the two kinds of draw twice a frame is a few calls, not a re-send of everything.
  EXPECT_LE(steady, 4u * 2 + 4u + 24u);
  EXPECT_EQ(frame(36, 4, false) - steady, 32u * 2) << "a mesh draw: its world matrix and the draw";
  EXPECT_EQ(frame(4, 36, false) - steady, 32u) << "a quad draw: the draw alone";
  frame(4, 4, true);
  EXPECT_EQ(frame(36, 4, true) - frame(4, 4, true), 32u) << "an unchanged world matrix is not sent again";
  // A frame of many draws is handed to the driver in runs: one flush a run
  // counted from the scene's start, so a smaller frame never has one.
  const uint64_t runs = (uint64_t)(2 * GFX_DRAWS_PER_HANDOFF + 4) / GFX_DRAWS_PER_HANDOFF;
  EXPECT_EQ(frame(2 * GFX_DRAWS_PER_HANDOFF, 4, false) - steady, (2u * GFX_DRAWS_PER_HANDOFF - 4u) * 2 + runs)
      << "a flush every run of draws";

  // And the frame still shows what it drew: the lit, textured meshes and the quads.
  frame(4, 4, false);
  ExpectNear(Pixel(32 - 26, 24), 200, 150, 100, 3, "the first mesh, lit from the front");
  ExpectNear(Pixel(4, 4), 200, 150, 100, 2, "a quad, unlit");
  d->SetTexture(0, nullptr);
  t->Release();
  vb->Release();
  ib->Release();
}

// Draws handed to the driver in runs all land, in their order: additive
// draws of one unit each across several runs add up exactly, and an opaque
// draw after them covers them.
TEST_F(GfxTest, DrawsAcrossTheHandOffsAllLandInOrder) {
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  d->SetRenderState(GFXRS_ZENABLE, 0);
  d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
  d->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_ONE);
  d->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_ONE);
  const int each = GFX_DRAWS_PER_HANDOFF * 3 / 4;   // three channels: over two hand-offs
  for (int channel = 0; channel < 3; channel++)
    for (int i = 0; i < each; i++) Rect(0, 0, 8, 8, 0xFF000000u | (1u << (16 - 8 * channel)));
  ExpectNear(Pixel(4, 4), each, each, each, 0, "every additive draw");
  d->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_ZERO);
  Rect(4, 4, 8, 8, 0xFF204060);
  ExpectNear(Pixel(6, 6), 0x20, 0x40, 0x60, 0, "the last draw on top");
  ExpectNear(Pixel(2, 2), each, each, each, 0, "beside it, the sums");
}

// The time inside OpenGL is gathered only while asked for: nothing while
// off, and while on, the clears, draws and presents of frames, at most the
// wall time they took.
TEST_F(GfxTest, TheTimeInsideOpenGLIsGatheredOnlyWhileAsked) {
  auto frames = [&](int n) {
    for (int i = 0; i < n; i++) {
      d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
      Rect(0, 0, W, H, 0xFF00FF00, 0.5f);
      EXPECT_EQ(Pixel(1, 1) & 0xFFFFFF, 0x00FF00u);   // the read-back waits for the draw
      ASSERT_EQ(d->Present(), GFX_OK);
    }
  };
  const double before = GFX_LibrarySeconds();
  frames(3);
  EXPECT_EQ(GFX_LibrarySeconds(), before) << "timed while off";
  GFX_TimeLibrary(true);
  const auto start = std::chrono::steady_clock::now();
  frames(3);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  GFX_TimeLibrary(false);
  const double timed = GFX_LibrarySeconds() - before;
  EXPECT_GT(timed, 0.0);
  EXPECT_LE(timed, wall);
  frames(1);
  EXPECT_EQ(GFX_LibrarySeconds() - before, timed) << "timed after it was switched off";
}

/*---- the device's own state across draws ----*/

// A clear writes depth whatever the depth-write state; the draw after it
// still writes none when the state says so.
TEST_F(GfxTest, DrawsAfterAClearKeepTheDepthWriteState) {
  d->SetRenderState(GFXRS_ZWRITEENABLE, 0);
  Rect(0, 0, 4, 4, 0xFF000000, 0.9f);   // a draw under that state before the clear
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  Rect(0, 0, W, H, 0xFFFF0000, 0.3f);   // writes no depth
  Rect(0, 0, W, H, 0xFF00FF00, 0.6f);   // so this one passes
  EXPECT_EQ(Pixel(10, 10) & 0xFFFFFF, 0x00FF00u);
  d->SetRenderState(GFXRS_ZWRITEENABLE, 1);
  Rect(0, 0, W, H, 0xFF0000FF, 0.3f);
  Rect(0, 0, W, H, 0xFFFFFFFF, 0.6f);   // behind what was just written
  EXPECT_EQ(Pixel(10, 10) & 0xFFFFFF, 0x0000FFu);
}

// Lights are in the world: a new view moves them in the eye's space, also
// between two draws of one frame and across a pre-transformed draw.
TEST_F(GfxTest, LightsStayInTheWorldWhenTheViewChangesBetweenDraws) {
  d->SetRenderState(GFXRS_LIGHTING, 1);
  d->SetRenderState(GFXRS_AMBIENTMATERIALSOURCE, GFXMCS_COLOR1);
  GfxLight light = {};
  light.type = GFXLIGHT_POINT;
  light.diffuse = {1, 1, 1, 0};
  light.position = {0, 0, -1.5f};
  light.range = 10000;
  light.attenuation0 = 0.35f;
  light.attenuation2 = 0.25f;
  d->SetLight(0, light);
  d->LightEnable(0, true);
  const auto lit = [](float distance) { return 200.0f / (0.35f + 0.25f * distance * distance); };

  // The quad's centre 2 from the light.
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  WorldQuad(0.05f, 0.5f, 0xFFC8C8C8);
  EXPECT_NEAR(Channel(Pixel(32, 24), 16), lit(2.0f), 3);

  Rect(0, 0, 4, 4, 0xFF123456);   // pre-transformed, unlit, in between
  EXPECT_EQ(Pixel(1, 1) & 0xFFFFFF, 0x123456u);

  // The eye steps back 0.25 and the quad with it: on screen it is where it
  // was, in the world 0.25 farther from the light.
  const float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -0.25f, 1};
  const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0.25f, 1};
  d->SetTransform(GFXTS_VIEW, view);
  d->SetTransform(GFXTS_WORLD, world);
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  WorldQuad(0.05f, 0.5f, 0xFFC8C8C8);
  EXPECT_NEAR(Channel(Pixel(32, 24), 16), lit(2.25f), 3);

  // A reset puts the view back to identity: the same light is 2 away again.
  d->EndScene();
  GfxPresentParameters pp = Windowed(W, H);
  ASSERT_EQ(d->Reset(&pp), GFX_OK);
  ASSERT_EQ(d->BeginScene(), GFX_OK);
  d->SetRenderState(GFXRS_AMBIENTMATERIALSOURCE, GFXMCS_COLOR1);
  d->SetLight(0, light);
  d->LightEnable(0, true);
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  WorldQuad(0.05f, 0.5f, 0xFFC8C8C8);
  EXPECT_NEAR(Channel(Pixel(32, 24), 16), lit(2.0f), 3);
}

/*---- the image loader ----*/

TEST_F(GfxTest, TextureFromFileInMemoryReportsTheSource) {
  // A 3x2 24-bit PPM: the texture keeps its odd size, the info says R8G8B8.
  const char header[] = "P6\n3 2\n255\n";
  std::vector<uint8_t> file(header, header + sizeof header - 1);
  for (int i = 0; i < 6; i++) file.insert(file.end(), {255, 0, 0});
  GfxImageInfo info = {};
  GfxTexture* t = nullptr;
  ASSERT_EQ(GFX_CreateTextureFromFileInMemoryEx(d, file.data(), (uint32_t)file.size(), GFX_DEFAULT, GFX_DEFAULT, 1, 0,
                                                GFXFMT_UNKNOWN, GFXPOOL_MANAGED, GFXFILTER_LINEAR, GFXFILTER_LINEAR, 0,
                                                &info, &t),
            GFX_OK);
  EXPECT_EQ(info.width, 3u);
  EXPECT_EQ(info.height, 2u);
  EXPECT_EQ(info.format, (uint32_t)GFXFMT_R8G8B8);
  EXPECT_EQ(t->Width(), 3u);
  t->Release();
  file.resize(file.size() - 1);
  EXPECT_EQ(GFX_CreateTextureFromFileInMemoryEx(d, file.data(), (uint32_t)file.size(), GFX_DEFAULT, GFX_DEFAULT, 1, 0,
                                                GFXFMT_UNKNOWN, GFXPOOL_MANAGED, GFXFILTER_LINEAR, GFXFILTER_LINEAR, 0,
                                                &info, &t),
            GFXERR_INVALIDDATA);
  EXPECT_EQ(t, nullptr);
}

TEST_F(GfxTest, ResultNames) {
  EXPECT_STREQ(GFX_ResultName(GFXERR_DEVICELOST), "D3DERR_DEVICELOST");
  EXPECT_STREQ(GFX_ResultName(GFXERR_DEVICENOTRESET), "D3DERR_DEVICENOTRESET");
  EXPECT_STREQ(GFX_ResultName(GFX_OK), "S_OK");
  EXPECT_STREQ(GFX_ResultName(12345), "Unknown");
}

}  // namespace
