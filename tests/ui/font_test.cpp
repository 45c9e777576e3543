// Font slots: definition texts read into glyph tables, the built-in font
// table loaded from an archive (our own baked fonts among them), the
// German extension font, slot selection and glyph fallbacks.
#include "ui/font.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tools/lib/font_bake.h"
#include "tools/lib/png_write.h"
#include "ui_fixture.h"

namespace {

using ui_fixture::Bytes;

class Fonts : public ui_fixture::FakeDeviceTest {
 protected:
  static bool Read(FontSlot* slot, std::string text, float w = 100, float h = 200, float spacing = 0) {
    return FONT_ReadDefinition(slot, text.data(), w, h, spacing, 0);
  }
};

constexpr float kEps = 1e-6f;

TEST_F(Fonts, ReadsADefinitionIntoFractions) {
  FontSlot slot{};
  // Blank, 'A' and '?' with the end group; the spacing is added to each advance.
  ASSERT_TRUE(Read(&slot, "32 0 0 0 0 30 0 0 0\n65 10.5 20 2 8 12 7 50.25 100\n63 (8 16) 1 4 10 0 0 0\n"
                          "0 0 0 0 0 0 0 0 -1\n99 1 1 1 1 1 1 1 1",
                   100, 200, 0.01f));
  ASSERT_EQ(slot.glyphCount, 3);
  ASSERT_EQ(slot.lookupSize, 66);
  EXPECT_EQ(slot.lookup[32], 0);
  EXPECT_EQ(slot.lookup[65], 1);
  EXPECT_EQ(slot.lookup[63], 2);
  EXPECT_EQ(slot.lookup[64], -1);
  const Glyph& a = slot.glyphs[1];
  EXPECT_NEAR(a.width, 0.105f, kEps);
  EXPECT_NEAR(a.height, 0.1f, kEps);
  EXPECT_NEAR(a.xOffset, 0.02f, kEps);
  EXPECT_NEAR(a.yOffset, 0.04f, kEps);
  EXPECT_NEAR(a.advance, 0.12f + 0.01f, kEps);
  EXPECT_EQ(a.spare, 7);
  EXPECT_NEAR(a.u, 0.5025f, kEps);
  EXPECT_NEAR(a.v, 0.5f, kEps);
  // The blank advances by half the mean advance, whatever its own says.
  const float mean = ((0.30f + 0.01f) + (0.12f + 0.01f) + (0.10f + 0.01f)) / 3.0f;
  EXPECT_NEAR(slot.glyphs[0].advance, mean * 0.5f, kEps);
  FONT_FreeSlot(&slot);
}

TEST_F(Fonts, DefinitionEdgeCases) {
  struct {
    const char* name;
    const char* text;
    int32_t glyphs;     // 0: not loaded
    int32_t lookupSize;
  } const cases[] = {
    {"no end group: counted to the end", "32 0 0 0 0 10 0 0 0 65 1 1 0 0 10 0 0 0", 2, 66},
    {"an incomplete last group is no glyph", "32 0 0 0 0 10 0 0 0 65 1 1 0 0 10", 1, 33},
    {"the end group first", "0 0 0 0 0 0 0 0 -1 32 0 0 0 0 10 0 0 0", 0, 0},
    {"empty", "", 0, 0},
    {"a later glyph of the same code wins", "32 0 0 0 0 10 0 0 0 65 1 1 0 0 10 0 0 0 65 2 2 0 0 20 0 0 0", 3, 66},
    {"codes beyond UTF-16 are refused", "32 0 0 0 0 10 0 0 0 65536 1 1 0 0 10 0 0 0 -5 1 1 0 0 1 0 0 0", 1, 33},
    {"only refused codes", "70000 1 1 0 0 10 0 0 0 -1 1 1 0 0 1 0 0 0", 0, 0},
    {"words read as nothing", "32 x 0 0 0 10 0 0 0 0 0 0 0 0 0 0 0 -1", 1, 33},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FontSlot slot{};
    EXPECT_EQ(Read(&slot, c.text), c.glyphs > 0);
    EXPECT_EQ(slot.glyphCount, c.glyphs);
    EXPECT_EQ(slot.lookupSize, c.lookupSize);
    EXPECT_EQ(FONT_IsLoaded(&slot), c.glyphs > 0);
    FONT_FreeSlot(&slot);
  }
  FontSlot slot{};
  ASSERT_TRUE(Read(&slot, "32 0 0 0 0 10 0 0 0 65 1 1 0 0 10 0 0 0 65 2 2 0 0 20 0 0 0"));
  EXPECT_EQ(slot.lookup[65], 2);
  EXPECT_FALSE(Read(&slot, "32 0 0 0 0 10 0 0 0", 0, 100));   // a texture of no size measures nothing
  EXPECT_FALSE(FONT_IsLoaded(&slot));
}

TEST_F(Fonts, SelectFallsBackToTheFirstLoadedSlot) {
  EXPECT_EQ(FONT_Select(0), FONT_NONE);
  EXPECT_EQ(FONT_Current, nullptr);
  EXPECT_EQ(FONT_Glyph('A'), nullptr);
  ASSERT_TRUE(Read(&FontSlots[2], "32 0 0 0 0 10 0 0 0 65 1 1 0 0 10 0 0 0"));
  EXPECT_EQ(FONT_Select(0), 2);
  EXPECT_EQ(FONT_Current, &FontSlots[2]);
  ASSERT_TRUE(Read(&FontSlots[4], "32 0 0 0 0 10 0 0 0"));
  EXPECT_EQ(FONT_Select(4), 4);
  EXPECT_EQ(FONT_Select(4), 4);
  // Slots beyond the six, as a page file may name, count as not loaded.
  EXPECT_EQ(FONT_Select(-1), 2);
  EXPECT_EQ(FONT_Select(6), 2);
  EXPECT_EQ(FONT_Select(1000), 2);
}

TEST_F(Fonts, GlyphFallsBackToTheExtensionThenToQuestionMark) {
  ASSERT_TRUE(Read(&FontSlots[0], "32 0 0 0 0 10 0 0 0 63 1 1 0 0 10 0 0 0 65 1 1 0 0 10 0 0 0"));
  ASSERT_TRUE(FONT_ReadDefinition(&FontSlots[1], std::string("228 1 1 0 0 10 0 0 0").data(), 10, 10, 0, 1));
  FontSlots[0].extension = &FontSlots[1];
  FONT_Select(0);
  EXPECT_EQ(FONT_Glyph('A')->code, 'A');
  EXPECT_EQ(FONT_Glyph(0xE4)->code, 0xE4);
  EXPECT_EQ(FONT_Glyph(0xE4)->fromExtension, 1);
  EXPECT_EQ(FONT_Glyph('Z')->code, '?');
  EXPECT_EQ(FONT_Glyph(0x4E00)->code, '?');
  EXPECT_EQ(FONT_Glyph(-3)->code, '?');
  // A font without '?' shows its first glyph.
  ASSERT_TRUE(Read(&FontSlots[2], "32 0 0 0 0 10 0 0 0 65 1 1 0 0 10 0 0 0"));
  FONT_Select(2);
  EXPECT_EQ(FONT_Glyph('Z')->code, ' ');
}

TEST_F(Fonts, LoadsTheTableFromTheArchive) {
  Texture("TEX_FONT_GAME", 64, 128);
  Texture("TEX_FONT_PLAIN", 32, 32);
  Texture("TEX_FONT_PLAIN_256", 16, 16);
  OpenArchive({{"TXT_FONT_GAME", Bytes("32 0 0 0 0 8 0 0 0\n63 8 8 0 0 8 0 0 0\n0 0 0 0 0 0 0 0 -1\n")},
               {"TXT_FONT_PLAIN", Bytes("32 0 0 0 0 4 0 0 0\n65 4 4 0 0 4 0 0 0\n")}});
  FONT_LoadAll();
  const FontSlot& game = FontSlots[FONT_GAME];
  ASSERT_TRUE(FONT_IsLoaded(&game));
  EXPECT_EQ(game.texture, TEX_Find("TEX_FONT_GAME"));
  EXPECT_EQ(game.texture, 18);
  EXPECT_FLOAT_EQ(game.scale, 0.4f);
  EXPECT_FLOAT_EQ(game.lineHeight, 0.14f);
  EXPECT_NEAR(game.glyphs[1].advance, 8.0f / 64.0f - 0.012f, kEps);
  EXPECT_NEAR(game.glyphs[1].height, 8.0f / 128.0f, kEps);
  EXPECT_EQ(game.texture256, 0);
  EXPECT_EQ(game.extension, nullptr);
  const FontSlot& plain = FontSlots[FONT_PLAIN];
  ASSERT_TRUE(FONT_IsLoaded(&plain));
  EXPECT_EQ(plain.texture, 20);
  EXPECT_FLOAT_EQ(plain.scale, 0.74f);
  EXPECT_FLOAT_EQ(plain.lineHeight, 0.1f);
  EXPECT_NEAR(plain.glyphs[1].advance, 4.0f / 32.0f - 0.005f, kEps);
  // The half-size copy stands in for the quarter-size one too.
  EXPECT_EQ(plain.texture256, TEX_Find("TEX_FONT_PLAIN_256"));
  EXPECT_EQ(plain.texture128, plain.texture256);
  EXPECT_FALSE(FONT_IsLoaded(&FontSlots[1]));
  EXPECT_FALSE(FONT_IsLoaded(&FontSlots[4]));
}

TEST_F(Fonts, MissingImageOrDefinitionLeavesTheSlotUnloaded) {
  // TEX_FONT_GAME is a named slot without an image; the plain font has no definition.
  Texture("TEX_FONT_PLAIN", 32, 32);
  OpenArchive({{"TXT_FONT_GAME", Bytes("32 0 0 0 0 8 0 0 0\n")}});
  FONT_LoadAll();
  EXPECT_FALSE(FONT_IsLoaded(&FontSlots[FONT_GAME]));
  EXPECT_FALSE(FONT_IsLoaded(&FontSlots[FONT_PLAIN]));
  EXPECT_EQ(FONT_Select(0), FONT_NONE);
}

TEST_F(Fonts, GermanAddsTheExtensionFontAndTakesItsSizes) {
  LANG_Id = LANG_GE;
  Texture("TEX_FONT_GAME", 64, 64);
  Texture("TEX_FONT_GAMEEX", 32, 32);
  OpenArchive({{"TXT_FONT_GAME", Bytes("32 0 0 0 0 8 0 0 0 65 8 8 0 0 8 0 0 0")},
               {"TXT_FONT_GAMEEX", Bytes("32 0 0 0 0 8 0 0 0 228 8 8 0 0 8 0 0 0")}});
  FONT_LoadAll();
  FontSlot& game = FontSlots[0];
  ASSERT_TRUE(FONT_IsLoaded(&game));
  ASSERT_TRUE(FONT_IsLoaded(&FontSlots[1]));
  EXPECT_EQ(game.extension, &FontSlots[1]);
  EXPECT_FLOAT_EQ(game.scale, 0.4f);
  EXPECT_FLOAT_EQ(FontSlots[1].scale, 1.0f);
  EXPECT_FLOAT_EQ(game.lineHeight, 0.14f);
  EXPECT_EQ(FontSlots[1].texture, 19);
  FONT_Select(0);
  EXPECT_EQ(FONT_Glyph(228)->fromExtension, 1);
  EXPECT_EQ(FONT_Glyph('A')->fromExtension, 0);
}

TEST_F(Fonts, RussianReloadsTheGameFontWithItsOwnSizes) {
  LANG_Id = LANG_RU;
  Texture("TEX_FONT_GAME", 64, 64);
  OpenArchive({{"TXT_FONT_GAME", Bytes("32 0 0 0 0 8 0 0 0 1040 8 8 0 0 8 0 0 0")}});
  FONT_LoadAll();
  const FontSlot& game = FontSlots[0];
  ASSERT_TRUE(FONT_IsLoaded(&game));
  EXPECT_FLOAT_EQ(game.scale, 0.65f);
  EXPECT_FLOAT_EQ(game.lineHeight, 0.08f);
  EXPECT_NEAR(game.glyphs[1].advance, 8.0f / 64.0f - 0.005f, kEps);
  EXPECT_EQ(game.lookupSize, 1041);
}

TEST_F(Fonts, LowResolutionCopies) {
  ASSERT_TRUE(Read(&FontSlots[0], "32 0 0 0 0 8 0 0 0"));
  FONT_SetLowResTexture(0, FONT_LOW_RES_256, 0);
  EXPECT_EQ(FontSlots[0].texture256, 0);
  FONT_SetLowResTexture(0, FONT_LOW_RES_128, 40);
  FONT_SetLowResTexture(0, FONT_LOW_RES_256, 41);
  EXPECT_EQ(FontSlots[0].texture256, 41);
  EXPECT_EQ(FontSlots[0].texture128, 40);   // set already: the 256 copy leaves it
  FONT_SetLowResTexture(3, FONT_LOW_RES_256, 41);   // a slot without a lookup
  EXPECT_EQ(FontSlots[3].texture256, 0);
  FONT_SetLowResTexture(9, FONT_LOW_RES_256, 41);   // no such slot
}

// The baker's atlas and table, read back by the game's own loader.
TEST_F(Fonts, BakedGameFontReadsBack) {
  const std::string recipe = testfiles::ReadFile(ZEMBROLA_SOURCE_DIR "/content/fonts/game.font");
  ASSERT_FALSE(recipe.empty());
  BakedFont baked;
  std::string error;
  ASSERT_TRUE(FONTB_Bake(recipe, &baked, &error)) << error;
  ASSERT_EQ(baked.atlas.width, baked.atlas.height);
  EXPECT_EQ(baked.half.width, baked.atlas.width / 2);
  std::vector<uint8_t> atlas, half;
  ASSERT_TRUE(PNGW_Encode(baked.atlas, &atlas));
  ASSERT_TRUE(PNGW_Encode(baked.half, &half));
  ASSERT_NE(TEX_Load("TEX_FONT_GAME", atlas.data(), (int32_t)atlas.size()), 0);
  ASSERT_NE(TEX_Load("TEX_FONT_GAME_256", half.data(), (int32_t)half.size()), 0);
  OpenArchive({{"TXT_FONT_GAME", Bytes(baked.table)}});
  FONT_LoadAll();
  FontSlot& game = FontSlots[0];
  ASSERT_TRUE(FONT_IsLoaded(&game));
  EXPECT_EQ(game.texture256, TEX_Find("TEX_FONT_GAME_256"));
  EXPECT_EQ(game.glyphs[0].code, ' ');
  EXPECT_EQ(game.glyphs[1].code, '?');
  FONT_Select(0);
  // Every character of a player's name, and all of ASCII, has its own glyph.
  for (int c = 0x20; c < 0x7F; c++) EXPECT_EQ(FONT_Glyph(c)->code, c) << c;
  for (int c = 1; c < 0x10000; c++) {
    if (TEXT_IsNameChar((char16_t)c, true)) {
      EXPECT_EQ(FONT_Glyph(c)->code, c) << c;
    }
  }
  // Glyphs lie inside the atlas and do not overlap; visible ones have ink.
  std::set<std::pair<int, int>> corners;
  const float side = (float)baked.atlas.width;
  for (int32_t i = 0; i < game.glyphCount; i++) {
    const Glyph& g = game.glyphs[i];
    EXPECT_GE(g.u, 0.0f);
    EXPECT_GE(g.v, 0.0f);
    EXPECT_LE(g.u + g.width, 1.0f);
    // The quad samples 1/512 below the cell, which must stay inside the atlas.
    EXPECT_LE(g.v + g.height + 1.0f / 512.0f, 1.0f + kEps);
    EXPECT_GT(g.advance, 0.0f) << g.code;
    EXPECT_TRUE(corners.insert({(int)(g.u * side), (int)(g.v * side)}).second) << g.code;
  }
  auto alphaAt = [&](int x, int y) { return baked.atlas.pixels[((size_t)y * (size_t)baked.atlas.width + (size_t)x) * 4 + 3]; };
  const Glyph* h = FONT_Glyph('H');
  int ink = 0, light = 0;
  for (int y = (int)(h->v * side); y < (int)((h->v + h->height) * side); y++)
    for (int x = (int)(h->u * side); x < (int)((h->u + h->width) * side); x++) {
      ink += alphaAt(x, y) > 128;
      const uint8_t* p = &baked.atlas.pixels[((size_t)y * (size_t)baked.atlas.width + (size_t)x) * 4];
      light += p[3] == 255 && p[0] > 240;
    }
  EXPECT_GT(ink, 200);
  EXPECT_GT(light, 100);   // white inside its dark outline
  // The cell's border stays clear, so filtering never picks up a neighbour.
  for (int x = (int)(h->u * side); x < (int)((h->u + h->width) * side); x++)
    EXPECT_EQ(alphaAt(x, (int)(h->v * side)), 0);
  // The pen line lies half the capital height above the baseline: the top of 'H'
  // stands above it by about as much as its foot stands below.
  const float above = h->yOffset, below = h->height - h->yOffset;
  EXPECT_NEAR(above, below, 8.0f / side);
}

// The archive the build packs: both fonts load with their half-size copies.
TEST_F(Fonts, ContentArchiveFontsLoad) {
  ASSERT_TRUE(LMO_OpenArchive(ZEMBROLA_BINARY_DIR "/Zembrola.lmo", true));
  for (const char* name : {"TEX_FONT_GAME", "TEX_FONT_GAME_256", "TEX_FONT_PLAIN", "TEX_FONT_PLAIN_256"}) {
    ASSERT_NE(LMO_LoadCID(name, false), nullptr) << name;
    EXPECT_NE(TEX_Load(name, LmoCurrentItem.data, LmoCurrentItem.size), 0) << name;
  }
  FONT_LoadAll();
  for (int32_t slot : {FONT_GAME, FONT_PLAIN}) {
    const FontSlot& f = FontSlots[slot];
    ASSERT_TRUE(FONT_IsLoaded(&f)) << slot;
    EXPECT_NE(f.texture256, 0);
    EXPECT_EQ(TextureSlots[f.texture].width, 2 * TextureSlots[f.texture256].width);
    EXPECT_GT(f.glyphCount, 160);
  }
}

TEST_F(Fonts, BakerRefusesBadRecipes) {
  struct {
    const char* recipe;
    const char* error;
  } const cases[] = {
    {"atlas 64\nem 20\nchars 0x41", "the recipe names no face"},
    {"face NoSuchFace.ttf\n", "font NoSuchFace.ttf not found"},
    {"face DejaVuSans.ttf\natlas 64\nem 60\nchars 0x41-0x5A", "do not fit a 64 atlas"},
    {"face DejaVuSans.ttf\nchars 0x41-0x20", "is not a character or range"},
    {"face DejaVuSans.ttf\nchars 0x110000", "is not a character or range"},
    {"face DejaVuSans.ttf\nwobble 3", "unknown command wobble"},
    {"face DejaVuSans.ttf\nchars 0xFFFF", "the face has no glyph"},
  };
  for (const auto& c : cases) {
    BakedFont baked;
    std::string error;
    EXPECT_FALSE(FONTB_Bake(c.recipe, &baked, &error)) << c.recipe;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.recipe << " gave: " << error;
  }
}

TEST_F(Fonts, HalvingWeighsColourByAlpha) {
  RgbaImage image;
  image.width = image.height = 2;
  image.pixels = {255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const RgbaImage half = FONTB_Halve(image);
  ASSERT_EQ(half.width, 1);
  // One white texel in four: a quarter covered, and white, not grey.
  EXPECT_EQ(half.pixels[0], 255);
  EXPECT_EQ(half.pixels[3], 64);
}

}  // namespace
