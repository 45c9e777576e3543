// PNG writing: pictures come back pixel for pixel through the game's own
// reader; an all-opaque picture is written without alpha (the texture table
// takes a texture with alpha for a blended one), any see-through pixel
// keeps the alpha channel.
#include "tools/lib/png_write.h"

#include <gtest/gtest.h>

#include "platform/gfx.h"
#include "platform/image.h"

namespace {

RgbaImage Picture(uint8_t lastAlpha) {
  RgbaImage image;
  image.width = 3;
  image.height = 2;
  image.pixels = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255,
                  1,  2,  3,  255, 4,  5,  6,  255, 7,  8,  9,  lastAlpha};
  return image;
}

TEST(PngWriteTest, OpaquePicturesLoseOnlyTheirAlphaChannel) {
  struct Case {
    uint8_t  lastAlpha;
    uint32_t format;
  } cases[] = {{255, GFXFMT_R8G8B8}, {254, GFXFMT_A8R8G8B8}, {0, GFXFMT_A8R8G8B8}};
  for (const Case& c : cases) {
    const RgbaImage image = Picture(c.lastAlpha);
    std::vector<uint8_t> png;
    ASSERT_TRUE(PNGW_Encode(image, &png));
    ImageData read;
    ASSERT_TRUE(IMG_DecodePNG(png.data(), png.size(), &read)) << read.error;
    EXPECT_EQ(read.sourceFormat, c.format) << (int)c.lastAlpha;
    EXPECT_EQ(read.width, 3u);
    EXPECT_EQ(read.height, 2u);
    EXPECT_EQ(read.rgba, image.pixels) << (int)c.lastAlpha;
  }
}

TEST(PngWriteTest, AnImageThatDoesNotMatchItsSizeIsRefused) {
  RgbaImage image = Picture(255);
  image.pixels.pop_back();
  std::vector<uint8_t> png;
  EXPECT_FALSE(PNGW_Encode(image, &png));
  EXPECT_FALSE(PNGW_Encode(RgbaImage{}, &png));
}

}  // namespace
