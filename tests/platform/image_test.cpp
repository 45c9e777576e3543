// The image readers: each format decodes to the right pixels and reports the
// file's format as the texture loader needs it; truncated and damaged files
// are refused without reading past the data (the suite also runs under ASan).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/image_files.h"
#include "platform/gfx.h"
#include "platform/image.h"

namespace {
using namespace imagefiles;

// One encoded file with everything a decode of it must produce. The tests below walk the same
// table, so a format added to Fixtures() is also covered by the truncation and damage tests.
struct Fixture {
  std::string name;
  Bytes file;
  uint32_t w, h;
  // The first is compared with ImageData::sourceFormat, the second with ImageData::fileFormat.
  // Pixels come out as RGBA either way: a grey PNG reports L8 yet still yields four bytes a pixel.
  uint32_t format, fileFormat;
  std::vector<uint8_t> expected;   // RGBA
  int tolerance;                   // per channel (JPEG is lossy)
  bool prefixMayDecode;            // a prefix may still hold every pixel (PNG without its last chunk)
};

// Builds the table afresh on each call. The odd size brings out padding: a 24-bit BMP row of 5
// pixels is 15 bytes stored as 16, and 5 by 3 pixels in DXT need two 4x4 blocks, both only partly
// used.
std::vector<Fixture> Fixtures() {
  const uint32_t w = 5, h = 3;
  const auto rgb = Pattern(w, h, false), rgba = Pattern(w, h, true);
  auto grey = rgb;
  // Copies red into green and blue and leaves the alpha byte at i + 3 alone, so a format with one
  // grey channel can hold the pixels without loss.
  for (size_t i = 0; i < grey.size(); i += 4) grey[i + 1] = grey[i + 2] = grey[i];
  auto greyAlpha = rgba;
  for (size_t i = 0; i < greyAlpha.size(); i += 4) greyAlpha[i + 1] = greyAlpha[i + 2] = greyAlpha[i];
  // Solid DDS colours: 565 (31, 0, 31) is magenta, exactly 255, 0, 255.
  std::vector<uint8_t> magenta, magentaHalf;
  for (uint32_t i = 0; i < w * h; i++) {
    magenta.insert(magenta.end(), {255, 0, 255, 255});
    magentaHalf.insert(magentaHalf.end(), {255, 0, 255, 128});
  }
  // Exact formats have tolerance 0. Each format gets pixels it can represent: grey for the
  // one-channel and palette files, a single colour for DXT, and rgb for the 32-bit BMP, whose
  // reported format has no alpha.
  return {
      {"png rgb", Png(w, h, rgb, PngKind::RGB), w, h, GFXFMT_R8G8B8, GFXIFF_PNG, rgb, 0, true},
      {"png rgba", Png(w, h, rgba, PngKind::RGBA), w, h, GFXFMT_A8R8G8B8, GFXIFF_PNG, rgba, 0, true},
      {"png grey", Png(w, h, grey, PngKind::Grey), w, h, GFXFMT_L8, GFXIFF_PNG, grey, 0, true},
      {"png grey alpha", Png(w, h, greyAlpha, PngKind::GreyAlpha), w, h, GFXFMT_A8L8, GFXIFF_PNG, greyAlpha, 0, true},
      {"png palette", Png(w, h, grey, PngKind::Palette), w, h, GFXFMT_P8, GFXIFF_PNG, grey, 0, true},
      {"jpeg", Jpeg(w, h, rgb, false), w, h, GFXFMT_R8G8B8, GFXIFF_JPG, rgb, 40, false},
      {"jpeg grey", Jpeg(w, h, grey, true), w, h, GFXFMT_L8, GFXIFF_JPG, grey, 12, false},
      {"bmp 24", Bmp(w, h, rgb, 24), w, h, GFXFMT_R8G8B8, GFXIFF_BMP, rgb, 0, false},
      {"bmp 32", Bmp(w, h, rgb, 32), w, h, GFXFMT_X8R8G8B8, GFXIFF_BMP, rgb, 0, false},
      {"bmp 8", Bmp(w, h, grey, 8), w, h, GFXFMT_P8, GFXIFF_BMP, grey, 0, false},
      {"tga 24", Tga(w, h, rgb, 24, false, false), w, h, GFXFMT_R8G8B8, GFXIFF_TGA, rgb, 0, false},
      {"tga 32", Tga(w, h, rgba, 32, false, true), w, h, GFXFMT_A8R8G8B8, GFXIFF_TGA, rgba, 0, false},
      {"tga 24 rle", Tga(w, h, rgb, 24, true, false), w, h, GFXFMT_R8G8B8, GFXIFF_TGA, rgb, 0, false},
      {"tga 32 rle", Tga(w, h, magentaHalf, 32, true, true), w, h, GFXFMT_A8R8G8B8, GFXIFF_TGA, magentaHalf, 0, false},
      {"ppm", Ppm(w, h, rgb), w, h, GFXFMT_R8G8B8, GFXIFF_PPM, rgb, 0, false},
      {"dds dxt1", DdsSolid(w, h, 1, 0xF81F, 255), w, h, GFXFMT_DXT1, GFXIFF_DDS, magenta, 0, false},
      {"dds dxt5", DdsSolid(w, h, 5, 0xF81F, 128), w, h, GFXFMT_DXT5, GFXIFF_DDS, magentaHalf, 0, false},
  };
}

// The size checks must come first, since the loop indexes f.expected by the length of image.rgba.
// An ASSERT here leaves only this helper, so the calling test goes on with its next step.
void ExpectPixels(const ImageData& image, const Fixture& f) {
  ASSERT_EQ(image.width, f.w) << f.name;
  ASSERT_EQ(image.height, f.h) << f.name;
  ASSERT_EQ(image.rgba.size(), (size_t)f.w * f.h * 4) << f.name;
  for (size_t i = 0; i < image.rgba.size(); i++)
    ASSERT_NEAR(image.rgba[i], f.expected[i], f.tolerance) << f.name << " byte " << i;
}

TEST(Image, EachFormatDecodesAndReportsItsSource) {
  for (const Fixture& f : Fixtures()) {
    ASSERT_FALSE(f.file.empty()) << f.name;
    ImageData image;
    // Fatal on failure, because the checks after it read the image; the reader's own error text
    // goes into the message.
    ASSERT_TRUE(IMG_Decode(f.file.data(), f.file.size(), &image)) << f.name << ": " << image.error;
    EXPECT_EQ(image.sourceFormat, f.format) << f.name;
    EXPECT_EQ(image.fileFormat, f.fileFormat) << f.name;
    ExpectPixels(image, f);
  }
}

TEST(Image, EveryTruncationIsRefused) {
  for (const Fixture& f : Fixtures()) {
    // Stops one byte short of the whole file, which the test above already decodes.
    for (size_t n = 0; n < f.file.size(); n++) {
      // A copy of exactly n bytes, so ASan catches any read past them.
      std::vector<uint8_t> part(f.file.begin(), f.file.begin() + n);
      ImageData image;
      // With n = 0 the reader gets a null pointer and length 0, and must refuse that like any
      // other cut.
      const bool ok = IMG_Decode(part.empty() ? nullptr : part.data(), n, &image);
      // The closing IEND chunk of a PNG takes 12 bytes (length, type and CRC), so a cut inside it
      // loses no pixels. Such a prefix may be accepted or refused, but if accepted its pixels must
      // be complete and right.
      if (ok && f.prefixMayDecode) {
        ExpectPixels(image, f);
        continue;
      }
      ASSERT_FALSE(ok) << f.name << " cut to " << n << " of " << f.file.size();
      EXPECT_TRUE(image.rgba.empty());
      EXPECT_NE(std::string(image.error), "") << f.name;
    }
  }
}

TEST(Image, DamagedBytesNeverReadOutside) {
  // Every byte set to 0x00 and to 0xFF in turn: whatever the reader decides,
  // a decoded image has exactly its size in pixels.
  for (const Fixture& f : Fixtures()) {
    for (size_t i = 0; i < f.file.size(); i++)
      for (uint8_t value : {(uint8_t)0x00, (uint8_t)0xFF}) {
        // A new copy for each value, so that exactly one byte is damaged at a time.
        std::vector<uint8_t> bad = f.file;
        bad[i] = value;
        ImageData image;
        if (IMG_Decode(bad.data(), bad.size(), &image)) {
          // Compared with the image's own size, not the fixture's, because a damaged header may
          // rightly give other dimensions. The cast makes the product 64-bit on a 64-bit build:
          // 65536 x 65536 would wrap to 0 in 32 bits.
          ASSERT_EQ(image.rgba.size(), (size_t)image.width * image.height * 4) << f.name << " byte " << i;
        }
      }
  }
}

TEST(Image, APngWhosePixelDataChangedIsRefused) {
  // Any byte of the compressed pixels changed: the chunk's CRC no longer
  // matches, whatever the stream itself would still inflate to.
  for (const Fixture& f : Fixtures()) {
    if (f.fileFormat != GFXIFF_PNG) continue;
    // Built from a range, so zero bytes in the file do not end the string before the search.
    const std::string text(f.file.begin(), f.file.end());
    const size_t idat = text.find("IDAT");
    ASSERT_NE(idat, std::string::npos) << f.name;
    // A PNG chunk is a big-endian length, a four-letter type, the data and a CRC, so the length
    // stands in the four bytes before "IDAT": 00 00 00 1E means 30 bytes of data.
    const size_t length = ((size_t)f.file[idat - 4] << 24) | ((size_t)f.file[idat - 3] << 16) |
                          ((size_t)f.file[idat - 2] << 8) | f.file[idat - 1];
    // Starts after the four type letters and ends before the CRC, so only compressed data is
    // touched.
    for (size_t i = idat + 4; i < idat + 4 + length; i++) {
      std::vector<uint8_t> bad = f.file;
      // Flipping a bit changes the byte whatever its value was, and a CRC-32 detects every
      // single-bit change.
      bad[i] ^= 0x01;
      ImageData image;
      EXPECT_FALSE(IMG_Decode(bad.data(), bad.size(), &image)) << f.name << " byte " << i;
    }
  }
}

TEST(Image, HeadersThatPromiseTooMuchAreRefused) {
  struct Case {
    std::string name;
    Bytes file;
  };
  const auto rgb = Pattern(2, 2, false);
  Bytes hugeBmp = Bmp(2, 2, rgb, 24);
  // The width is little-endian at offset 18. At 3 bytes a pixel such a row needs 6,442,450,941
  // bytes, more than 32 bits can count.
  hugeBmp[18] = 0xFF; hugeBmp[19] = 0xFF; hugeBmp[20] = 0xFF; hugeBmp[21] = 0x7F;   // width 2^31 - 1
  Bytes negativeBmp = Bmp(2, 2, rgb, 24);
  // A negative BMP height means rows stored from the top down, so a reader has to negate it; the
  // negation of INT32_MIN does not fit in 32 bits.
  std::memset(&negativeBmp[22], 0, 4);
  negativeBmp[25] = 0x80;   // height INT32_MIN
  // The header promises 9000 x 9000 x 3 = 243,000,000 bytes of pixels and three follow.
  Bytes bigPpm = {'P', '6', ' ', '9', '0', '0', '0', ' ', '9', '0', '0', '0', ' ', '2', '5', '5', '\n', 0, 0, 0};
  // An 18-byte header for a 1x1 image with a map of two 24-bit entries, then the six map bytes,
  // then the one pixel. Index 9 would start at map byte 27.
  Bytes mapTga = {0, 1, 1, 0, 0, 2, 0, 24, 0, 0, 0, 0, 1, 0, 1, 0, 8, 0, 1, 2, 3, 4, 5, 6, 9};   // index 9 of 2
  Bytes ddsBig = DdsSolid(4, 4, 1, 0xF81F, 255);
  // DXT1 stores 8 bytes for each 4x4 block, so 4 x 8192 pixels need 2048 blocks, or 16384 bytes,
  // where a 4x4 image has a single block.
  ddsBig[12] = 0; ddsBig[13] = 0x20;   // height 8192: the blocks are missing
  Bytes wrongDds = DdsSolid(4, 4, 1, 0xF81F, 255);
  wrongDds[87] = '9';   // "DXT9"
  const Case cases[] = {
      {"bmp huge width", hugeBmp}, {"bmp min height", negativeBmp}, {"ppm beyond the data", bigPpm},
      {"tga index outside the map", mapTga},
      {"dds blocks missing", ddsBig}, {"dds unknown code", wrongDds},
      {"unknown signature", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
  };
  for (const Case& c : cases) {
    ImageData image;
    EXPECT_FALSE(IMG_Decode(c.file.data(), c.file.size(), &image)) << c.name;
    EXPECT_TRUE(image.rgba.empty()) << c.name;
  }
}

TEST(Image, BottomUpAndTopDownStoresGiveTheSameImage) {
  const auto rgba = Pattern(3, 4, true);
  ImageData a, b;
  // The two files differ only in the last argument. Both results are compared with the source
  // pattern and not just with each other, since two images flipped alike would also match.
  const Bytes up = Tga(3, 4, rgba, 32, false, false), down = Tga(3, 4, rgba, 32, false, true);
  ASSERT_TRUE(IMG_Decode(up.data(), up.size(), &a));
  ASSERT_TRUE(IMG_Decode(down.data(), down.size(), &b));
  EXPECT_EQ(a.rgba, rgba);
  EXPECT_EQ(b.rgba, rgba);
}

}  // namespace
