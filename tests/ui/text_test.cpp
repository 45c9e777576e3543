// Text layout and drawing: measuring on a synthetic font (breaks, markup,
// positions), drawing counted on the recording device (limits, hidden
// glyphs, alignment, the extension texture, the state reset), and drawing
// on the real device with the pixels read back (places, colours, wrapping,
// the low-resolution copy, our baked font measured against what it draws).
#include "ui/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/render_fixture.h"
#include "render/tex.h"
#include "shell/code.h"
#include "shell/key.h"
#include "tools/lib/font_bake.h"
#include "ui/widget.h"
#include "ui_fixture.h"

namespace {

using ui_fixture::Bytes;

constexpr float kEps = 1e-5f;

using ui_fixture::LoadTestFont;
using ui_fixture::TestDefinition;

class TextLayout : public ui_fixture::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    LoadTestFont(0);
  }
  struct Measured {
    float width, height;
    int32_t lines;
    std::vector<float> positions;
  };
  static Measured Measure(const char16_t* text, float boxWidth, float xs = 1.0f, float ys = 1.0f) {
    TEXT_SetBox(0, 0, boxWidth, 1);
    Measured m{};
    float positions[64];
    TEXT_Measure(text, xs, ys, &m.width, &m.height, positions, 64, &m.lines);
    for (int i = 0; i < 64; i++) {
      m.positions.push_back(positions[i]);
      if (positions[i] == -1.0f) break;
    }
    return m;
  }
};

struct WrapCase {
  const char16_t* text;
  float box;
  int32_t lines;
  float width;
  float height;                  // of the lines, by the factors at their ends
  std::vector<float> positions;  // starts of glyphs and blanks, the end x, -1
};

TEST_F(TextLayout, BreaksLinesAndWritesPositions) {
  const WrapCase cases[] = {
    {u"AB CD", 2.0f, 1, 1.125f, 0.3f, {0, 0.25f, 0.5f, 0.625f, 0.875f, 1.125f, -1}},
    {u"AB CD", 0.8f, 2, 0.5f, 0.6f, {0, 0.25f, 0.5f, 0, 0.25f, 0.5f, -1}},          // breaks at the blank
    {u"ABCDA", 0.8f, 1, 1.25f, 0.3f, {0, 0.25f, 0.5f, 0.75f, 1.0f, 1.25f, -1}},     // no break point: runs on
    {u"AB-CD", 0.9f, 2, 0.75f, 0.6f, {0, 0.25f, 0.5f, 0, 0.25f, 0.5f, -1}},        // after the hyphen
    {u"A B C D", 0.4f, 4, 0.25f, 1.2f, {0, 0.25f, 0, 0.25f, 0, 0.25f, 0, 0.25f, -1}},
    {u"AB~~CD", 9.0f, 2, 0.5f, 0.6f, {0, 0.25f, 0, 0.25f, 0.5f, -1}},
    {u"AB\nCD", 9.0f, 2, 0.5f, 0.6f, {0, 0.25f, 0, 0.25f, 0.5f, -1}},
    {u"AB\r\nC\rD", 9.0f, 2, 0.5f, 0.6f, {0, 0.25f, 0, 0.25f, 0.5f, -1}},
    {u"AB\n", 9.0f, 2, 0.5f, 0.6f, {0, 0.25f, 0, -1}},                                 // an empty last line
    {u"A~R050BB", 9.0f, 1, 0.5f, 0.15f, {0, 0.25f, 0.375f, 0.5f, -1}},                 // halves what follows
    {u"A~R050B\nAA", 9.0f, 2, 0.375f, 0.3f, {0, 0.25f, 0, 0.125f, 0.25f, -1}},       // also on later lines
    {u"~S050AA", 9.0f, 1, 0.25f, 0.15f, {0, 0.125f, 0.25f, -1}},
    {u"A~C900B~H1C~H0~M1D", 9.0f, 1, 1.0f, 0.3f, {0, 0.25f, 0.5f, 0.75f, 1.0f, -1}},  // markup writes nothing
    {u"A~T500B", 9.0f, 1, 0.5f, 0.3f, {0, 0.25f, 0.5f, -1}},                           // measuring ignores ~T
    {u"A~xB", 9.0f, 1, 0.75f, 0.3f, {0, 0.25f, 0.5f, 0.75f, -1}},                     // the tilde alone drops
    {u"AZ", 9.0f, 1, 0.5f, 0.3f, {0, 0.25f, 0.5f, -1}},                                // a missing glyph is '?'
    // A code cut short by the end of the text ends the text there.
    {u"AB~R1", 9.0f, 1, 0.5f, 0.3f, {0, 0.25f, 0.5f, -1}},
    {u"AB~H", 9.0f, 1, 0.5f, 0.3f, {0, 0.25f, 0.5f, -1}},
    {u"AB~C12", 9.0f, 1, 0.5f, 0.3f, {0, 0.25f, 0.5f, -1}},
    {u"AB~", 9.0f, 1, 0.5f, 0.3f, {0, 0.25f, 0.5f, -1}},
    {u"", 9.0f, 0, 0.0f, 0.0f, {0, -1}},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(ui_fixture::Narrow(c.text));
    const Measured m = Measure(c.text, c.box);
    EXPECT_EQ(m.lines, c.lines);
    EXPECT_NEAR(m.width, c.width, kEps);
    EXPECT_NEAR(m.height, c.height, kEps);
    ASSERT_EQ(m.positions.size(), c.positions.size());
    for (size_t i = 0; i < c.positions.size(); i++) EXPECT_NEAR(m.positions[i], c.positions[i], kEps) << i;
  }
}

TEST_F(TextLayout, SizesScaleTheLayout) {
  const Measured m = Measure(u"AB", 9.0f, 0.5f, 2.0f);
  EXPECT_NEAR(m.width, 0.25f, kEps);
  EXPECT_NEAR(m.height, 0.6f, kEps);
  FontSlots[0].scale = 0.5f;
  const Measured s = Measure(u"AB", 9.0f);
  EXPECT_NEAR(s.width, 0.25f, kEps);
  EXPECT_NEAR(s.height, 0.15f, kEps);
  // Japanese lines are a third taller than wide, whatever the y size.
  LANG_Id = LANG_JA;
  const Measured j = Measure(u"AB", 9.0f, 1.0f, 5.0f);
  EXPECT_NEAR(j.height, 0.5f * 4.0f / 3.0f * 0.3f, kEps);
}

TEST_F(TextLayout, JapaneseBreaksBetweenScripts) {
  const std::string d = TestDefinition();
  std::string more = d.substr(0, d.size() - 19);   // without its end group
  for (int c : {0x3042, 0x3044, 0x30A2, 0x4E09, 0x3002}) more += std::to_string(c) + " 16 16 0 8 16 0 0 0\n";
  ASSERT_TRUE(FONT_ReadDefinition(&FontSlots[0], more.data(), 64, 64, 0, 0));
  FontSlots[0].scale = 1.0f;
  FontSlots[0].lineHeight = 0.3f;
  FONT_Select(0);
  LANG_Id = LANG_JA;
  // Hiragana, hiragana, katakana, ideograph: breaks after the second and the third.
  Measured m = Measure(u"\u3042\u3044\u30A2\u4E09", 0.4f);
  EXPECT_EQ(m.lines, 3);
  EXPECT_NEAR(m.width, 0.5f, kEps);
  m = Measure(u"AA\u3002AA", 0.8f);   // after the full stop
  EXPECT_EQ(m.lines, 2);
  EXPECT_NEAR(m.width, 0.75f, kEps);
  LANG_Id = LANG_EN;
  m = Measure(u"\u3042\u3044\u30A2\u4E09", 0.4f);
  EXPECT_EQ(m.lines, 1);
}

TEST_F(TextLayout, PositionsStayInsideTheirCapacity) {
  TEXT_SetBox(0, 0, 9, 1);
  float positions[4] = {7, 7, 7, 7};
  TEXT_Measure(u"AAAAAAAA", 1, 1, nullptr, nullptr, positions, 3, nullptr);
  EXPECT_EQ(positions[0], 0.0f);
  EXPECT_NEAR(positions[1], 2.0f, kEps);   // no room for the glyphs: the end x and -1 still come
  EXPECT_EQ(positions[2], -1.0f);
  EXPECT_EQ(positions[3], 7.0f);
}

TEST_F(TextLayout, LooksUpAndExpandsBeforeMeasuring) {
  OpenArchive({{"TXT_LANGUAGE", Bytes(ui_fixture::Bom("T_TWO \"AB ~1\"\n"))}});
  LANG_Load();
  TEXT_SetParamText(1, "CD");
  EXPECT_NEAR(Measure(u"T_TWO", 9).width, 1.125f, kEps);
  EXPECT_NEAR(Measure(u"T_NONE", 9).width, 1.5f, kEps);   // the id itself, six glyphs
  // A typed text is taken as it stands.
  float w = 0;
  TEXT_SetBox(0, 0, 9, 1);
  TEXT_MeasureLiteral(u"T_TWO~1", 1, 1, &w, nullptr, nullptr, 0, nullptr);
  EXPECT_NEAR(w, 1.5f, kEps);   // five glyphs, then "~1" as a dropped tilde and a glyph
}

TEST_F(TextLayout, NothingIsMeasuredWithoutAFont) {
  FONT_Reset();
  EXPECT_EQ(FONT_Select(0), FONT_NONE);
  const Measured m = Measure(u"AB", 9);
  EXPECT_EQ(m.width, 0.0f);
  EXPECT_EQ(m.lines, 0);
  TEXT_Draw(u"AB", 1, 1, 1, 'C');   // no device and no font: nothing happens
}

TEST_F(TextLayout, SetBoxForms) {
  TEXT_SetBox(-100, 0.3f, 0.7f, 0.9f);
  EXPECT_EQ(TextState.boxX, 0.0f);
  EXPECT_EQ(TextState.boxW, 1.0f);
  EXPECT_EQ(TextState.boxH, 1.0f);
  TEXT_SetBox(0.3f, 0.4f, -100, 0);
  EXPECT_NEAR(TextState.boxX, -0.2f, kEps);
  EXPECT_EQ(TextState.boxY, 0.4f);
  EXPECT_EQ(TextState.boxW, 1.0f);
  TEXT_SetBox(0.1f, 0.2f, 0.5f, 0.8f);
  EXPECT_NEAR(TextState.boxW, 0.4f, kEps);
  EXPECT_NEAR(TextState.boxH, 0.6f, kEps);
}

/*---- drawing on the recording device ----*/

class TextDraw : public ui_fixture::FakeDeviceTest {
 protected:
  int32_t main = 0, extension = 0;
  void SetUp() override {
    FakeDeviceTest::SetUp();
    main = Texture("TEX_FONT_GAME", 64, 64);
    extension = Texture("TEX_FONT_GAMEEX", 64, 64);
    LoadTestFont(main);
  }
  int Quads(const char16_t* text, int32_t align = 'l') {
    fake.calls.clear();
    TEXT_Draw(text, 1.0f, 1.0f, 1.0f, align);
    return Count("DrawPrimitiveUP");
  }
  // The last glyph drawn, in screen units.
  static float LastX() { return QuadScreen.c[0].x / (float)Config.width; }
  static float LastY() { return QuadScreen.c[0].y / (float)Config.height; }
};

TEST_F(TextDraw, LimitCountsGlyphsAndBlanksAndLastsOneDraw) {
  TEXT_SetBox(0, 0, 9, 1);
  TEXT_SetCharLimit(4);
  EXPECT_EQ(Quads(u"AB CD"), 3);   // A, B, the blank, C
  EXPECT_EQ(TextState.charLimit, -1);
  EXPECT_EQ(Quads(u"AB CD"), 4);
  TEXT_SetCharLimit(0);
  EXPECT_EQ(Quads(u"AB"), 0);
  TEXT_SetCharLimit(2);
  EXPECT_EQ(Quads(u"A~H1B~H0C"), 1);   // a hidden glyph uses the limit too
}

TEST_F(TextDraw, HiddenGlyphsAdvance) {
  TEXT_SetBox(0, 0, 9, 1);
  EXPECT_EQ(Quads(u"A~H1BC~H0D"), 2);
  EXPECT_NEAR(LastX(), 0.75f, kEps);
  EXPECT_EQ(Quads(u"~H1AB"), 0);
}

TEST_F(TextDraw, AlignsLinesInTheBox) {
  // 'c' centres on x with the first line's pen at y; the test glyph's top lies 0.125 above it.
  TEXT_SetBox(0.5f, 0.2f, -100, 0);
  Quads(u"AB", 'c');
  EXPECT_NEAR(TextState.lineStartX, 0.25f, kEps);
  EXPECT_NEAR(LastX(), 0.5f, kEps);
  EXPECT_NEAR(LastY(), 0.2f - 0.125f, kEps);
  // 'C' centres the lines vertically: one line's pen stands at the box's middle.
  TEXT_SetBox(0, 0, 1, 1);
  Quads(u"A", 'C');
  EXPECT_NEAR(LastY(), 0.5f - 0.125f, kEps);
  Quads(u"A\nA", 'C');   // two lines of 0.3: the first pen 0.15 above the middle, the second below
  EXPECT_NEAR(LastY(), 0.65f - 0.125f, kEps);
  TEXT_SetBox(0.1f, 0, 0.9f, 1);
  Quads(u"AB", 'r');
  EXPECT_NEAR(TextState.lineStartX, 0.4f, kEps);
  Quads(u"AB", 'L');
  EXPECT_NEAR(TextState.lineStartX, 0.1f, kEps);
  // ~M changes the alignment from its line on.
  Quads(u"AB~Mr", 'l');
  EXPECT_NEAR(TextState.lineStartX, 0.4f, kEps);
  // An empty text still places the line start (an empty edit field's caret).
  TEXT_SetBox(0.2f, 0, 0.6f, 1);
  EXPECT_EQ(Quads(u"", 'C'), 0);
  EXPECT_NEAR(TextState.lineStartX, 0.4f, kEps);
  Quads(u"", 'l');
  EXPECT_NEAR(TextState.lineStartX, 0.2f, kEps);
}

TEST_F(TextDraw, JustifiesOnlyWrappedLines) {
  // "AA A A" wraps after its third blank in a box of 1.5; the last line stays left.
  TEXT_SetBox(0, 0, 1.5f, 1);
  TEXT_SetCharLimit(6);   // up to the last glyph of the first line
  Quads(u"AA A A AAAA", 'j');
  // Line 1 is 1.25 wide with 3 blanks: each gains 0.125, so its last A ends at the box edge.
  EXPECT_NEAR(LastX(), 1.5f - 0.25f, kEps);
  Quads(u"AA A A AAAA", 'j');
  EXPECT_NEAR(LastX(), 0.75f, kEps);   // the last line: left aligned
  Quads(u"A B", 'j');                   // fewer than two blanks and not wrapped
  EXPECT_NEAR(LastX(), 0.375f, kEps);
}

TEST_F(TextDraw, MarkupTMovesThePenInScreenWidths) {
  TEXT_SetBox(0.2f, 0, 9, 1);
  Quads(u"AAA~T000B", 'l');
  EXPECT_NEAR(LastX(), 0.2f, kEps);
}

TEST_F(TextDraw, StateResetsAfterEveryDrawButBoxAndDepth) {
  TEXT_SetBox(0.1f, 0.2f, 0.3f, 0.4f);
  TEXT_SetDepth(0.5f);
  TEXT_SetColour(1, 0, 0);
  TEXT_SetBlend(2);
  TEXT_SetRotation(1, 0.5f, 0.5f);
  TEXT_SetEffect(TEXT_EFFECT_WOBBLE, 2);
  TEXT_SetCharLimit(1);
  ASSERT_TRUE(FONT_ReadDefinition(&FontSlots[2], TestDefinition().data(), 64, 64, 0, 0));
  FontSlots[2].texture = main;
  FONT_Select(2);
  Quads(u"AB");
  EXPECT_EQ(TextState.red, 0.5f);
  EXPECT_EQ(TextState.blue, 0.5f);
  EXPECT_EQ(TextState.blend, -1);
  EXPECT_EQ(TextState.angle, 0.0f);
  EXPECT_EQ(TextState.effect, TEXT_EFFECT_NONE);
  EXPECT_EQ(TextState.charLimit, -1);
  EXPECT_EQ(FONT_Current, &FontSlots[0]);
  EXPECT_EQ(TextState.boxX, 0.1f);
  EXPECT_EQ(TextState.depth, 0.5f);
  EXPECT_EQ(QuadScreen.c[0].z, 0.5f);
}

TEST_F(TextDraw, ExtensionGlyphsSwitchTheTexture) {
  std::string d = "32 0 0 0 0 16 0 0 0\n228 16 16 0 8 16 0 0 0\n";
  ASSERT_TRUE(FONT_ReadDefinition(&FontSlots[1], d.data(), 64, 64, 0, 1));
  FontSlots[1].texture = extension;
  FontSlots[1].scale = 0.5f;
  FontSlots[0].extension = &FontSlots[1];
  TEXT_SetBox(0, 0, 9, 1);
  DEV_SetTexture(0, 0);
  EXPECT_EQ(Quads(u"A\u00E4A"), 3);
  EXPECT_EQ(Count("SetTexture"), 3);   // main, extension, main
  EXPECT_EQ(StateCache.stageTextures[0], main);
  // The extension glyph is drawn and advances at the extension's scale.
  TEXT_SetCharLimit(2);
  Quads(u"A\u00E4");
  EXPECT_NEAR(QuadScreen.c[1].x - QuadScreen.c[0].x, 0.125f * (float)Config.width, 1e-3f);
  float w = 0;
  TEXT_Measure(u"A\u00E4A", 1, 1, &w, nullptr, nullptr, 0, nullptr);
  EXPECT_NEAR(w, 0.625f, kEps);
}

TEST_F(TextDraw, SmallTextUsesTheLowResolutionCopy) {
  const int32_t half = 200, quarter = 201;
  FONT_SetLowResTexture(0, FONT_LOW_RES_256, half);
  TEXT_SetBox(0, 0, 9, 1);
  // The 'A' is a quarter of the texture: at 800 pixels across it is 200 x size wide.
  Quads(u"A", 'l');
  EXPECT_EQ(StateCache.stageTextures[0], main);
  TEXT_Draw(u"A", 1, 1.0f, 1, 'l');                 // 250 pixels of 'A' x 1.25: the full texture
  EXPECT_EQ(StateCache.stageTextures[0], main);
  TEXT_Draw(u"A", 1, 0.25f, 1, 'l');                // 62: below a quarter of 256
  EXPECT_EQ(StateCache.stageTextures[0], half);
  FONT_SetLowResTexture(0, FONT_LOW_RES_128, quarter);
  TEXT_Draw(u"A", 1, 0.1f, 1, 'l');                 // 25: below a quarter of 128
  EXPECT_EQ(StateCache.stageTextures[0], quarter);
  TEXT_Draw(u"A", 1, 0.2f, 1, 'l');                 // 50: between
  EXPECT_EQ(StateCache.stageTextures[0], half);
}

TEST_F(TextDraw, EffectsMoveTheGlyphQuads) {
  TEXT_SetBox(0, 0, 9, 1);
  TEXT_SetEffect(TEXT_EFFECT_PULSE, 1.0f / 6.0f);   // glyph 0: g = 0.25, the strongest flash
  Quads(u"A");
  EXPECT_EQ(QuadScreen.c[0].colour.r, 191);   // half way from the grey of 0.5 to white
  const float plain = 0.25f * (float)Config.width;
  EXPECT_NEAR(QuadScreen.c[1].x - QuadScreen.c[0].x, plain * 1.5f * std::cos(0.25f), 0.5f);
  TEXT_SetEffect(TEXT_EFFECT_WOBBLE, 0);
  Quads(u"A");   // glyph 0 at time 0: scaled by 1.4, turned by 0.2
  const float dx = QuadScreen.c[1].x - QuadScreen.c[0].x, dy = QuadScreen.c[1].y - QuadScreen.c[0].y;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), plain * 1.4f, 0.5f);
  EXPECT_NEAR(std::atan2(dy, dx), 0.2f, 1e-3f);
  TEXT_SetEffect(TEXT_EFFECT_BOUNCE, -1);   // the real clock
  EXPECT_EQ(TextState.effectTime, FrameTimer.realClock);
}

TEST_F(TextDraw, DrawsNothingWithoutALoadedFont) {
  FONT_Reset();
  TEXT_SetColour(1, 0, 0);
  EXPECT_EQ(Quads(u"AB"), 0);
  EXPECT_EQ(TextState.red, 0.5f);
}

TEST_F(TextDraw, NarrowTextsAreWidenedByteByByte) {
  TEXT_SetBox(0, 0, 9, 1);
  fake.calls.clear();
  TEXT_DrawA("A\xE9", 1, 1, 1, 'l');
  EXPECT_EQ(Count("DrawPrimitiveUP"), 2);
  float w = 0;
  TEXT_MeasureA("A\xE9-", 1, 1, &w, nullptr, nullptr, 0, nullptr);
  EXPECT_NEAR(w, 0.75f, kEps);
}

/*---- drawing on the real device ----*/

class TextPixels : public render_fixture::RealDeviceTest {
 protected:
  int32_t font = 0, half = 0;
  void SetUp() override {
    RealDeviceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ui_fixture::ResetText();
    QUAD_InitRHW();
    // The glyphs' cell is white in the font texture and red in its copy.
    std::vector<uint8_t> white(64 * 64 * 4, 255), red(32 * 32 * 4, 0);
    for (size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
    const std::vector<uint8_t> a = render_fixture::RgbaPNG(64, 64, white), b = render_fixture::RgbaPNG(32, 32, red);
    font = TEX_Load("TEX_FONT_GAME", a.data(), (int32_t)a.size());
    half = TEX_Load("TEX_FONT_GAME_256", b.data(), (int32_t)b.size());
    LoadTestFont(font);
  }
  void TearDown() override {
    ui_fixture::ResetText();
    RealDeviceTest::TearDown();
  }
  // One frame of the text; the pixels afterwards.
  std::vector<uint32_t> Draw(const char16_t* text, float xs, float ys, int32_t align) {
    BeginFrame();
    TEXT_Draw(text, 1.0f, xs, ys, align);
    EndFrame();
    return Pixels();
  }
  static bool Lit(uint32_t p) { return render_fixture::R(p) > 200 && render_fixture::G(p) > 200; }
  static bool Red(uint32_t p) { return render_fixture::R(p) > 200 && render_fixture::G(p) < 40; }
  static bool Dark(uint32_t p) { return render_fixture::R(p) < 40 && render_fixture::G(p) < 40; }
};

// At x size 0.25 a glyph is 10 pixels of the 160 wide and, at y size 0.5,
// 15 of the 120 high, its top 7.5 pixels above the pen line.
TEST_F(TextPixels, GlyphsLandWhereTheLayoutPutsThem) {
  TEXT_SetBox(0.25f, 0.5f, 1, 1);
  auto p = Draw(u"AB", 0.25f, 0.5f, 'l');
  EXPECT_TRUE(Lit(At(p, 41, 55)));
  EXPECT_TRUE(Lit(At(p, 58, 66)));
  EXPECT_TRUE(Dark(At(p, 38, 58)));
  EXPECT_TRUE(Dark(At(p, 62, 58)));
  EXPECT_TRUE(Dark(At(p, 45, 50)));
  EXPECT_TRUE(Dark(At(p, 45, 69)));
  // Right-aligned in the same box, the two glyphs end at its right edge.
  p = Draw(u"AB", 0.25f, 0.5f, 'r');
  EXPECT_TRUE(Lit(At(p, 158, 60)));
  EXPECT_TRUE(Lit(At(p, 141, 60)));
  EXPECT_TRUE(Dark(At(p, 138, 60)));
}

TEST_F(TextPixels, MarkupColourChangesAtItsGlyph) {
  TEXT_SetBox(0.25f, 0.5f, 1, 1);
  const auto p = Draw(u"A~C900B~C099A", 0.25f, 0.5f, 'l');
  EXPECT_TRUE(Lit(At(p, 45, 60)));
  EXPECT_TRUE(Red(At(p, 55, 60)));
  EXPECT_TRUE(Red(At(p, 59, 60)));
  const uint32_t cyan = At(p, 65, 60);
  EXPECT_LT(render_fixture::R(cyan), 40);
  EXPECT_GT(render_fixture::G(cyan), 200);
  EXPECT_GT(render_fixture::B(cyan), 200);
}

TEST_F(TextPixels, WrapsAtTheBoxWidth) {
  // "AA A" would be 35 pixels; the box is 32: the second word begins the next line, 18 pixels down.
  TEXT_SetBox(0.25f, 0.5f, 0.45f, 1);
  const auto p = Draw(u"AA AA", 0.25f, 0.5f, 'l');
  EXPECT_TRUE(Lit(At(p, 45, 60)));
  EXPECT_TRUE(Dark(At(p, 70, 60)));
  EXPECT_TRUE(Lit(At(p, 45, 78)));
  EXPECT_TRUE(Lit(At(p, 55, 78)));
  EXPECT_TRUE(Dark(At(p, 65, 78)));
}

TEST_F(TextPixels, CentredBothWays) {
  TEXT_SetBox(0, 0, 1, 1);
  const auto p = Draw(u"AB", 0.25f, 0.5f, 'C');
  EXPECT_TRUE(Lit(At(p, 71, 55)));
  EXPECT_TRUE(Lit(At(p, 88, 66)));
  EXPECT_TRUE(Dark(At(p, 68, 60)));
  EXPECT_TRUE(Dark(At(p, 92, 60)));
  EXPECT_TRUE(Dark(At(p, 80, 50)));
  EXPECT_TRUE(Dark(At(p, 80, 69)));
}

TEST_F(TextPixels, SmallTextDrawsFromTheHalfSizeCopy) {
  FONT_SetLowResTexture(0, FONT_LOW_RES_256, half);
  TEXT_SetBox(0, 0, 1, 1);
  auto p = Draw(u"A", 2.0f, 0.5f, 'C');   // 80 pixels wide x 1.25: not below a quarter of 256
  EXPECT_TRUE(Lit(At(p, 80, 60)));
  p = Draw(u"A", 0.25f, 0.5f, 'C');        // 10 pixels: the copy, which stands for the 128 one too
  EXPECT_TRUE(Red(At(p, 80, 60)));
}

TEST_F(TextPixels, BakedFontDrawsWhatItMeasures) {
  const std::string recipe = testfiles::ReadFile(ZEMBROLA_SOURCE_DIR "/content/fonts/game.font");
  BakedFont baked;
  std::string error;
  ASSERT_TRUE(FONTB_Bake(recipe, &baked, &error)) << error;
  std::vector<uint8_t> atlas;
  ASSERT_TRUE(PNGW_Encode(baked.atlas, &atlas));
  TEX_Release(font);
  const int32_t id = TEX_Load("TEX_FONT_GAME", atlas.data(), (int32_t)atlas.size());
  ASSERT_NE(id, 0);
  std::string table = baked.table;
  ASSERT_TRUE(FONT_ReadDefinition(&FontSlots[0], table.data(), 512, 512, -0.012f, 0));
  FontSlots[0].texture = id;
  FontSlots[0].scale = 0.4f;
  FontSlots[0].lineHeight = 0.14f;
  FONT_Select(0);
  TEXT_SetBox(0.05f, 0.5f, 1, 1);
  float width = 0;
  TEXT_Measure(u"HIH", 3.0f, 4.0f, &width, nullptr, nullptr, 0, nullptr);
  const auto p = Draw(u"HIH", 3.0f, 4.0f, 'l');
  int left = -1, right = -1;
  for (uint32_t x = 0; x < W; x++)
    for (uint32_t y = 0; y < H; y++)
      if (render_fixture::R(At(p, (int)x, (int)y)) > 128) {
        if (left < 0) left = (int)x;
        right = (int)x;
      }
  ASSERT_GE(left, 0) << "nothing drawn";
  // The white strokes start at the pen and end where the measured width does,
  // give or take the side bearings of 'H'.
  EXPECT_NEAR(left, 0.05f * W, 3.0f);
  EXPECT_NEAR(right, (0.05f + width) * W, 4.0f);
}

// The typed-key-sequence panel: the screen dimmed, the sequence and its state centred on it.
TEST_F(TextPixels, CodePanelDimsTheScreenAndShowsItsText) {
  TEXT_RegisterPanel();
  CODE_ResetProgress();
  const CodeSequence& s = CODE_Table()[1];   // a sequence that is not kept in the registry
  for (int i = 0; s.elements[i]; i++) {
    KEY_OnKey((uint32_t)(s.elements[i] - CODE_Offset(i)), 1);
    CODE_Update();
    KEY_ClearPressed();
  }
  ASSERT_NE(std::string(CODE_PanelText()).find(" : ON"), std::string::npos);
  FontSlots[0].scale = 0.2f;   // the whole line fits the screen
  BeginFrame(0xFFFFFFFFu);
  CODE_DrawPanel(1.0f);
  EndFrame();
  const auto p = Pixels();
  EXPECT_NEAR(render_fixture::R(At(p, 3, 3)), 77, 3);   // white under black at 0.7
  int lit = 0;
  for (int x = 0; x < (int)W; x++) lit += render_fixture::R(At(p, x, 60)) > 240;
  EXPECT_GT(lit, 20);
  EXPECT_EQ(render_fixture::R(At(p, 3, 60)), render_fixture::R(At(p, 3, 3)));
  CODE_Table()[1].flag[0] = 0;
  CODE_ResetProgress();
  CODE_SetPanelDrawer(nullptr);
}

}  // namespace
