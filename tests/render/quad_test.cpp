// The screen and world quads: corner and texture-coordinate setters, mouse
// tests and clipping at 800x600, the full-screen picture's states
// (recording device), and drawing on the real device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "render/quad.h"
#include "render_fixture.h"
#include "shell/mouse.h"

namespace {

using render_fixture::FakeDeviceTest;
using render_fixture::RealDeviceTest;

// Float pi over two does not give an exact 0 or 1 from sine and cosine, so corners and points
// turned by it are compared with a tolerance.
constexpr float HALF_PI = 1.5707964f;

class QuadTest : public FakeDeviceTest {
protected:
  // The base SetUp has to run first: it resets Config to its defaults and would wipe a screen size
  // set before it. With 800x600, an x fraction times 800 and a y fraction times 600 give the
  // expected pixels.
  void SetUp() override {
    FakeDeviceTest::SetUp();
    Config.width = 800;
    Config.height = 600;
    MouseState = MouseStateRec{};
  }
  // Returns a reference into the shared QuadScreen, so it shows the result of the latest setter.
  // Corners run top-left, top-right, bottom-left, bottom-right, which is triangle strip order.
  static const PRCT_Vect& C(int i) { return QuadScreen.c[i]; }
};

// A failure is reported at the lines in here, so the label is what tells the calling checks apart.
void ExpectCorner(const PRCT_Vect& v, float x, float y, const char* what) {
  EXPECT_NEAR(v.x, x, 1e-3f) << what;
  EXPECT_NEAR(v.y, y, 1e-3f) << what;
}

TEST_F(QuadTest, CornerSettersInPixels) {
  QUAD_SetRect(0.25f, 0.5f, 0.75f, 1.0f);
  ExpectCorner(C(0), 200, 300, "rect c0");
  ExpectCorner(C(1), 600, 300, "rect c1");
  ExpectCorner(C(2), 200, 600, "rect c2");
  ExpectCorner(C(3), 600, 600, "rect c3");

  // Offsets are screen fractions added to the present corners: 200 + 0.1 x 800 = 280 and 300 - 0.5
  // x 600 = 0.
  QUAD_Offset(0.1f, -0.5f);
  ExpectCorner(C(0), 280, 0, "offset");

  QUAD_SetRect(0.25f, 0.25f, 0.75f, 0.75f);
  // A pivot of (-1, -1) asks for the mean of the corners. The half extents 200 x 150 double to 400
  // x 300, so the quad fills the screen.
  QUAD_Scale(2.0f, -1, -1);   // about the centre (400, 300)
  ExpectCorner(C(0), 0, 0, "scale about the mean");
  ExpectCorner(C(3), 800, 600, "scale about the mean");
  QUAD_SetRect(0.25f, 0.25f, 0.75f, 0.75f);
  QUAD_Scale(0.5f, 0, 0);     // about the top-left of the screen
  ExpectCorner(C(0), 100, 75, "scale about a point");
  ExpectCorner(C(3), 300, 225, "scale about a point");

  // A positive angle turns clockwise on the screen (y down).
  QUAD_SetRect(0.5f, 0.5f, 0.625f, 0.5f + 0.1f / 0.6f);   // 100 x 100 from (400, 300)
  // The pivot is a screen fraction but the turn is made in pixels, so the square stays square:
  // c1's offset (100, 0) becomes (0, 100), and c2's (0, 100) becomes (-100, 0).
  QUAD_RotateAbout(HALF_PI, 0.5f, 0.5f);
  ExpectCorner(C(1), 400, 400, "c1 (500,300) turns to below the pivot");
  ExpectCorner(C(2), 300, 300, "c2 (400,400) turns to the left");
  QUAD_SetRect(0.25f, 0.25f, 0.75f, 0.75f);
  QUAD_Rotate(HALF_PI);
  // c0 starts at (200, 150), an offset of (-200, -150) from the centre. An offset (x, y) turns to
  // (-y, x), here (150, -200), which gives (550, 100).
  ExpectCorner(C(0), 550, 100, "about the mean");

  QUAD_SetDepth(0.25f);
  QUAD_SetGrey();
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(C(i).z, 0.25f);
    EXPECT_EQ(COLOUR_ToARGB(C(i).colour), 0xFF808080u);
  }
  QUAD_SetColour(1.0f, 0.5f, 0.0f, 0.25f);
  // Channels are truncated, not rounded: 0.5 x 255 = 127.5 becomes 0x7F and 0.25 x 255 = 63.75
  // becomes 0x3F. Alpha is the last argument but the top byte.
  EXPECT_EQ(COLOUR_ToARGB(C(2).colour), 0x3FFF7F00u);
}

TEST_F(QuadTest, TextureCoordinates) {
  QUAD_SetUV(0.1f, 0.2f, 0.3f, 0.4f);
  EXPECT_EQ(C(0).u, 0.1f);
  EXPECT_EQ(C(0).v, 0.2f);
  EXPECT_EQ(C(3).u, 0.3f);
  EXPECT_EQ(C(3).v, 0.4f);
  QUAD_ResetUV();
  EXPECT_EQ(C(1).u, 1.0f);
  EXPECT_EQ(C(1).v, 0.0f);
  EXPECT_EQ(C(2).u, 0.0f);
  EXPECT_EQ(C(2).v, 1.0f);
  // A quarter turn clockwise: the picture's top-left texel at the top-right corner.
  QUAD_SetUVTransposed(0, 0, 1, 1);
  // After the turn u grows down the right side, from c1 to c3, and v grows from right to left,
  // from c1 to c0.
  EXPECT_EQ(C(1).u, 0.0f);
  EXPECT_EQ(C(1).v, 0.0f);
  EXPECT_EQ(C(0).u, 0.0f);
  EXPECT_EQ(C(0).v, 1.0f);
  EXPECT_EQ(C(3).u, 1.0f);
  EXPECT_EQ(C(3).v, 0.0f);
  // The arguments are x, y, width, height and texture size, not two corners: c3 gets (64 + 64) /
  // 256 = 0.5 and (32 + 96) / 256 = 0.5. Dividing by a power of two is exact, so EXPECT_EQ is
  // fine.
  QUAD_SetUVPixels(64, 32, 64, 96, 256);
  EXPECT_EQ(C(0).u, 0.25f);
  EXPECT_EQ(C(0).v, 0.125f);
  EXPECT_EQ(C(3).u, 0.5f);
  EXPECT_EQ(C(3).v, 0.5f);
}

TEST_F(QuadTest, LinesAndPoints) {
  // The last argument is half the width, so this line is 16 pixels thick. c0 and c1 sit at its
  // first end, c2 and c3 at its second.
  QUAD_SetLine(0.25f, 0.5f, 0.75f, 0.5f, 0.01f);
  // Horizontal: the offset is (0, W x hw) = 8 pixels down for c0.
  ExpectCorner(C(0), 200, 308, "line c0");
  ExpectCorner(C(1), 200, 292, "line c1");
  ExpectCorner(C(2), 600, 308, "line c2");
  ExpectCorner(C(3), 600, 292, "line c3");
  // Vertical: the offset is (-H x hw, 0), so a line's width depends on its direction.
  QUAD_SetLine(0.5f, 0.25f, 0.5f, 0.75f, 0.01f);
  ExpectCorner(C(0), 394, 150, "vertical line c0");
  // A segment of no length has no direction: a quad of no area, no NaN.
  QUAD_SetLine(0.5f, 0.5f, 0.5f, 0.5f, 0.01f);
  // A NaN corner would fail here too, since no comparison with NaN holds.
  for (int i = 0; i < 4; i++) ExpectCorner(C(i), 400, 300, "empty line");

  QUAD_SetRect(0.0f, 0.0f, 0.5f, 0.5f);
  QUAD_SetDepth(0.5f);
  Vector p;
  // The two fractions run across and down the quad, and the point comes back in screen fractions,
  // not pixels: halfway along 0 to 0.5 is 0.25. z is the quad's depth.
  QUAD_PointAt(p, 0.5f, 0.5f);
  EXPECT_FLOAT_EQ(p.x, 0.25f);
  EXPECT_FLOAT_EQ(p.y, 0.25f);
  EXPECT_FLOAT_EQ(p.z, 0.5f);
  QUAD_PointAt(p, 1.0f, 0.0f);
  EXPECT_FLOAT_EQ(p.x, 0.5f);
  EXPECT_FLOAT_EQ(p.y, 0.0f);
}

TEST_F(QuadTest, MouseTests) {
  QUAD_SetRect(0.25f, 0.25f, 0.75f, 0.75f);
  // The edges themselves count as outside. 0.25 x 800 is exactly 200, the left edge, and misses,
  // while 0.2501 gives 200.08 and hits.
  struct Case {
    float x, y;
    bool over;
  } cases[] = {
      {0.5f, 0.5f, true}, {0.25f, 0.5f, false}, {0.75f, 0.5f, false}, {0.5f, 0.25f, false},
      {0.5f, 0.75f, false}, {0.2501f, 0.2501f, true}, {0.1f, 0.5f, false},
  };
  for (const Case& c : cases) {
    MouseState.x = c.x;
    MouseState.y = c.y;
    EXPECT_EQ(QUAD_IsMouseOver(), c.over) << c.x << "," << c.y;
  }
  // The mouse turned back by the quad's turn lands where the unturned quad was.
  MouseState.x = 0.6f;
  MouseState.y = 0.5f;
  float x, y;
  // The turn back is worked out in screen fractions: the offset (0.1, 0) from the pivot becomes
  // (0, -0.1), giving (0.5, 0.4).
  QUAD_RotateMouse(HALF_PI, 0.5f, 0.5f, &x, &y);
  EXPECT_NEAR(x, 0.5f, 1e-5f);
  EXPECT_NEAR(y, 0.4f, 1e-5f);
}

TEST_F(QuadTest, ClippingCutsCornersAndTextureAlong) {
  // QUAD_Clip changes the shared quad in place, so it is rebuilt before each case. On a 100 x 100
  // pixel square with coordinates 0 to 1, a cut at pixel n must leave a texture coordinate of n /
  // 100.
  auto reset = [] {
    QUAD_SetRect(0, 0, 100.0f / 800, 100.0f / 600);
    QUAD_ResetUV();
  };
  reset();
  // The box is left, top, right, bottom in pixels, and false means that part of the quad is left
  // to draw.
  EXPECT_FALSE(QUAD_Clip(50, 0, 800, 600));
  EXPECT_EQ(C(0).x, 50.0f);
  EXPECT_EQ(C(2).x, 50.0f);
  EXPECT_FLOAT_EQ(C(0).u, 0.5f);
  EXPECT_FLOAT_EQ(C(2).u, 0.5f);
  EXPECT_EQ(C(1).u, 1.0f);

  reset();
  EXPECT_FALSE(QUAD_Clip(0, 0, 50, 600));
  EXPECT_EQ(C(1).x, 50.0f);
  EXPECT_EQ(C(3).x, 50.0f);
  EXPECT_FLOAT_EQ(C(1).u, 0.5f);
  EXPECT_FLOAT_EQ(C(3).u, 0.5f);

  reset();
  EXPECT_FALSE(QUAD_Clip(0, 25, 800, 75));
  EXPECT_EQ(C(0).y, 25.0f);
  EXPECT_EQ(C(1).y, 25.0f);
  EXPECT_FLOAT_EQ(C(0).v, 0.25f);
  EXPECT_FLOAT_EQ(C(1).v, 0.25f);
  EXPECT_EQ(C(2).y, 75.0f);
  EXPECT_FLOAT_EQ(C(3).v, 0.75f);

  // Wholly outside: true, and nothing changes.
  struct Box {
    // Each box misses the quad on a different side: beyond its right edge, below it, left of it
    // and above it.
    float left, top, right, bottom;
  } outside[] = {{200, 0, 800, 600}, {0, 200, 800, 600}, {0, 0, -10, 600}, {0, 0, 800, -1}};
  for (const Box& r : outside) {
    reset();
    const ScreenQuad before = QuadScreen;
    EXPECT_TRUE(QUAD_Clip(r.left, r.top, r.right, r.bottom));
    // Comparing bytes also covers depth, colour and rhw, which the clipping checks above do not
    // read.
    EXPECT_EQ(std::memcmp(&before, &QuadScreen, sizeof before), 0);
  }
}

TEST_F(QuadTest, WorldQuadSetters) {
  QUAD3D_SetRect(-0.5f, -0.5f, 0.5f, 0.5f, 2.0f);
  EXPECT_EQ(QuadWorld.c[1].x, 0.5f);
  EXPECT_EQ(QuadWorld.c[1].y, -0.5f);
  EXPECT_EQ(QuadWorld.c[2].y, 0.5f);
  EXPECT_EQ(QuadWorld.c[3].z, 2.0f);
  // -1 plays two parts here: as sy it means "same as sx", and as both pivot coordinates it means
  // the centre.
  QUAD3D_Scale(2, -1, -1, -1);   // sy follows sx; about the centre
  EXPECT_EQ(QuadWorld.c[0].x, -1.0f);
  EXPECT_EQ(QuadWorld.c[3].y, 1.0f);
  // A single -1 in the pivot is an ordinary coordinate, so y = 1 goes to -1 + (1 + 1) x 3 = 5.
  QUAD3D_Scale(1, 3, 0, -1.0f);  // about (0, -1)
  EXPECT_EQ(QuadWorld.c[3].y, 5.0f);
  QUAD3D_SetRect(0, 0, 1, 1, 0);
  QUAD3D_Rotate(HALF_PI, 0, 0);
  EXPECT_NEAR(QuadWorld.c[1].x, 0.0f, 1e-6f);
  EXPECT_NEAR(QuadWorld.c[1].y, 1.0f, 1e-6f);
  QUAD3D_Offset(1, 2);
  EXPECT_NEAR(QuadWorld.c[0].x, 1.0f, 1e-6f);
  EXPECT_NEAR(QuadWorld.c[0].y, 2.0f, 1e-6f);

  QUAD3D_SetCorners(Vector{0, 0, 0}, Vector{2, 0, 0}, Vector{0, 0, 2}, Vector{2, 0, 2});
  Vector p;
  // This quad lies in the xz plane: halfway across 0 to 2 gives x = 1, and a quarter of the way
  // down 0 to 2 gives z = 0.5.
  QUAD3D_PointAt(p, 0.5f, 0.25f);
  EXPECT_FLOAT_EQ(p.x, 1.0f);
  EXPECT_FLOAT_EQ(p.z, 0.5f);
  QUAD3D_SetNormal(Vector{0, -1, 0});
  EXPECT_EQ(QuadWorld.c[3].ny, -1.0f);
  QUAD3D_SetNormals(Vector{1, 0, 0}, Vector{0, 1, 0}, Vector{0, 0, 1}, Vector{-1, 0, 0});
  EXPECT_EQ(QuadWorld.c[2].nz, 1.0f);
  QUAD3D_SetColourDword(Colour{1, 2, 3, 4});
  // The third value of the initialiser lands in red, so a Colour is not written in r, g, b, a
  // order, whereas QUAD3D_SetColour does take r, g, b, a.
  EXPECT_EQ(QuadWorld.c[1].colour.r, 3);
  QUAD3D_SetColour(0, 0, 1, 1);
  EXPECT_EQ(COLOUR_ToARGB(QuadWorld.c[0].colour), 0xFF0000FFu);
  QUAD3D_SetUVTransposed(0, 0, 1, 1);
  EXPECT_EQ(QuadWorld.c[1].u, 0.0f);
  EXPECT_EQ(QuadWorld.c[1].v, 0.0f);
  QUAD3D_SetUV(0, 0, 1, 1);
  EXPECT_EQ(QuadWorld.c[3].u, 1.0f);

  fake->ClearCalls();
  QUAD3D_Draw();
  ASSERT_EQ(fake->Count("DrawPrimitiveUP"), 1);
  const FakeGfxCall draw = CallsNamed("DrawPrimitiveUP")[0];
  EXPECT_EQ(draw.a, (uint32_t)GFXPT_TRIANGLESTRIP);
  EXPECT_EQ(draw.b, 2u);
  EXPECT_EQ(draw.c, 36u);
  EXPECT_EQ(fake->fvf, 338u);
}

TEST_F(QuadTest, RhwIsSetAtStartUp) {
  // The fixture's SetUp has already called QUAD_InitRHW. Without zeroing the values first, the
  // check would pass even if the call below did nothing.
  for (PRCT_Vect& v : QuadScreen.c) v.rhw = 0;
  QUAD_InitRHW();
  for (int i = 0; i < 4; i++) EXPECT_EQ(C(i).rhw, 0.5f);
}

TEST_F(QuadTest, FullScreenPictureRestoresFilterAndClamp) {
  DEV_SetLinearFilter(true);
  DEV_SetClamp(1);
  const std::vector<uint8_t> image = render_fixture::SolidPPM(4, 4, 255, 255, 255);
  const int32_t tex = TEX_Load("TEX_BACK", image.data(), (int32_t)image.size());
  // Cleared after the loading and state calls, so that the record holds just what
  // QUAD_DrawFullScreen sends.
  fake->ClearCalls();
  QUAD_DrawFullScreen(tex, true, true, false, false);
  ASSERT_EQ(fake->Count("DrawPrimitiveUP"), 1);
  EXPECT_EQ(CallsNamed("DrawPrimitiveUP")[0].a, (uint32_t)GFXPT_TRIANGLESTRIP);
  EXPECT_EQ(CallsNamed("DrawPrimitiveUP")[0].c, 28u);
  EXPECT_EQ(fake->stageTexture[0], TextureSlots[tex].texture);
  // Shifted up by 0.001 of the height, 0.6 pixels at 600.
  ExpectCorner(C(0), 0, -0.6f, "c0");
  ExpectCorner(C(3), 800, 599.4f, "c3");
  EXPECT_EQ(C(0).u, 0.0f);
  EXPECT_EQ(C(3).v, 1.0f);
  // This grey is 0x7F, one below the 0x80 that QUAD_SetGrey stores.
  EXPECT_EQ(COLOUR_ToARGB(C(1).colour), 0xFF7F7F7Fu);
  // Filter and clamp as before; V was clamped while drawing.
  EXPECT_TRUE(DEV_IsLinearFilter());
  EXPECT_EQ(DEV_GetClamp(), 1);
  EXPECT_EQ(fake->tss[0][GFXTSS_MINFILTER], (uint32_t)GFXTEXF_LINEAR);
  // Clamp mode 1 leaves V wrapping, so finding V wrapped again shows that the mode was put back.
  EXPECT_EQ(fake->tss[0][GFXTSS_ADDRESSV], (uint32_t)GFXTADDRESS_WRAP);
  // The final state no longer shows the clamp, so it has to be looked for among the recorded
  // calls.
  bool vClamped = false;
  for (const FakeGfxCall& c : CallsNamed("SetTextureStageState"))
    if (c.b == GFXTSS_ADDRESSV && c.c == GFXTADDRESS_CLAMP) vClamped = true;
  EXPECT_TRUE(vClamped);

  // ul and vt are expected at c0, ur and vb at c3. Mirroring swaps the u pair; flipping swaps the
  // v pair and also reverses the small vertical shift, whose result at c0 is dy.
  struct Variant {
    bool mirror, flip;
    float ul, vt, ur, vb, dy;
  } variants[] = {
      {false, false, 0, 0, 1, 1, -0.6f}, {true, false, 1, 0, 0, 1, -0.6f},
      {false, true, 0, 1, 1, 0, 0.6f},   {true, true, 1, 1, 0, 0, 0.6f},
  };
  for (const Variant& v : variants) {
    QUAD_DrawFullScreen(0, false, true, v.mirror, v.flip);
    EXPECT_EQ(C(0).u, v.ul);
    EXPECT_EQ(C(0).v, v.vt);
    EXPECT_EQ(C(3).u, v.ur);
    EXPECT_EQ(C(3).v, v.vb);
    EXPECT_NEAR(C(0).y, v.dy, 1e-4f);
  }
}

TEST_F(QuadTest, PointFilteringOnlyForAnExactScreenPicture) {
  Config.width = 1024;
  Config.height = 768;
  // A slot with an image of the screen's size, without loading one that large.
  const int32_t exact = TEX_FreeSlot();
  std::snprintf(TextureSlots[exact].name, TEX_NAME_SIZE, "TEX_EXACT");
  TextureSlots[exact].width = 1024;
  TextureSlots[exact].height = 768;
  DEV_SetLinearFilter(true);
  fake->ClearCalls();
  QUAD_DrawFullScreen(exact, false, true, false, false);
  // The order matters: exactly two entries prove one switch to point and one switch back.
  std::vector<uint32_t> filters;
  for (const FakeGfxCall& c : CallsNamed("SetTextureStageState"))
    if (c.b == GFXTSS_MINFILTER) filters.push_back(c.c);
  EXPECT_EQ(filters, (std::vector<uint32_t>{GFXTEXF_POINT, GFXTEXF_LINEAR})) << "point while drawing, then back";

  // One pixel short of the screen's width is no longer an exact match, so linear stays on and no
  // filter call is sent.
  TextureSlots[exact].width = 1023;
  fake->ClearCalls();
  QUAD_DrawFullScreen(exact, false, true, false, false);
  for (const FakeGfxCall& c : CallsNamed("SetTextureStageState")) EXPECT_NE(c.b, (uint32_t)GFXTSS_MINFILTER);

  // With texture 0 the bound id is used; after a reset it is the unknown
  // marker, which names no texture (and is not read from the table).
  DEV_ResetStateCache();
  // Set before the record is cleared, or its own filter call could be taken for one made by the
  // draw.
  DEV_SetLinearFilter(true);
  fake->ClearCalls();
  QUAD_DrawFullScreen(0, false, true, false, false);
  EXPECT_EQ(fake->Count("DrawPrimitiveUP"), 1);
  for (const FakeGfxCall& c : CallsNamed("SetTextureStageState")) EXPECT_NE(c.b, (uint32_t)GFXTSS_MINFILTER);
  TextureSlots[exact] = TextureSlot{};
}

/*---- on the real device ----*/

class QuadPixelTest : public RealDeviceTest {};

TEST_F(QuadPixelTest, ScreenQuadsLandOnTheirPixelsWithTheirPicture) {
  // Red top-left texel, green top-right, blue bottom-left, white bottom-right.
  const std::vector<uint8_t> png = render_fixture::RgbaPNG(
      2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
  const int32_t tex = TEX_Load("TEX_FOUR", png.data(), (int32_t)png.size());
  // Must stop here on failure: id 0 would bind the fixture's white texture instead.
  ASSERT_NE(tex, 0);
  BeginFrame();
  DEV_SetTexture(tex, 0);
  DEV_SetBlend(0);
  QUAD_SetRect(0.25f, 0.25f, 0.75f, 0.75f);   // pixels 40..120 x 30..90
  QUAD_SetDepth(0.5f);
  // With this grey the texture shows at full brightness, which the limits of 240 below rely on.
  QUAD_SetGrey();
  QUAD_SetUVTransposed(0, 0, 1, 1);
  QUAD_Draw();
  // The pixels are copied out while the scene is still open; the checks then work on the copy
  // after the frame has ended.
  const std::vector<uint32_t> p = Pixels();
  EndFrame();
  // These four points are the first pixels outside each side. The right and bottom edges are
  // exclusive, so 120 and 90 still show the black clear colour; the mask drops alpha.
  EXPECT_EQ(At(p, 39, 60) & 0xFFFFFF, 0u);
  EXPECT_EQ(At(p, 120, 60) & 0xFFFFFF, 0u);
  EXPECT_EQ(At(p, 80, 29) & 0xFFFFFF, 0u);
  EXPECT_EQ(At(p, 80, 90) & 0xFFFFFF, 0u);
  // Turned a quarter clockwise: red at the top right, blue at the top left.
  EXPECT_GT(render_fixture::R(At(p, 110, 35)), 240);
  EXPECT_LT(render_fixture::G(At(p, 110, 35)), 15);
  EXPECT_GT(render_fixture::B(At(p, 45, 35)), 240);
  EXPECT_GT(render_fixture::G(At(p, 110, 85)), 240);
  EXPECT_LT(render_fixture::R(At(p, 110, 85)), 15);
  // A channel is at most 255, so a sum above 480 needs both red and green above 225, which neither
  // a red nor a green texel can reach.
  EXPECT_GT(render_fixture::R(At(p, 45, 85)) + render_fixture::G(At(p, 45, 85)), 480) << "white";
}

TEST_F(QuadPixelTest, AFullScreenPictureCoversTheScreen) {
  const std::vector<uint8_t> image = render_fixture::SolidPPM(4, 4, 0, 200, 0);
  const int32_t tex = TEX_Load("TEX_BACK", image.data(), (int32_t)image.size());
  // Cleared to blue, which the picture lacks, so a pixel left uncovered shows up in the blue
  // check.
  BeginFrame(0xFF0000FFu);
  DEV_SetBlend(0);
  // Just nearer than the 1.0 that BeginFrame clears the depth buffer to.
  QUAD_SetDepth(0.9997f);
  QUAD_DrawFullScreen(tex, true, true, false, false);
  const std::vector<uint32_t> p = Pixels();
  EndFrame();
  // The corners and edges matter most: the upward shift is 0.001 x 120 = 0.12 pixels here and must
  // not uncover the bottom row.
  for (int y : {0, (int)H / 2, (int)H - 1})
    for (int x : {0, (int)W / 2, (int)W - 1}) {
      EXPECT_NEAR(render_fixture::G(At(p, x, y)), 200, 3) << x << "," << y;
      EXPECT_EQ(render_fixture::B(At(p, x, y)), 0) << x << "," << y;
    }
}

}  // namespace
