// Writers of tiny image files for the image, texture and device suites:
// each gives the whole file as bytes, from w x h RGBA pixels (top row first).
#pragma once
#include <cstdint>
#include <vector>

namespace imagefiles {

using Bytes = std::vector<uint8_t>;

// A w x h picture whose pixel (x, y) is (x * 40, y * 40, 100 + x + y, 255 - x).
std::vector<uint8_t> Pattern(uint32_t w, uint32_t h, bool withAlpha);

enum class PngKind { RGB, RGBA, Grey, GreyAlpha, Palette };
Bytes Png(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba, PngKind kind);
Bytes Jpeg(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba, bool grey);
Bytes Bmp(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba, int bits);   // 8 (grey palette), 24 or 32
// 24 or 32 bits, optionally RLE, optionally stored top row first.
Bytes Tga(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba, int bits, bool rle, bool topDown);
Bytes Ppm(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba);
// DXT1 or DXT5 of a picture filled with one colour (exactly representable in 565).
Bytes DdsSolid(uint32_t w, uint32_t h, int dxt, uint16_t colour565, uint8_t alpha);

}  // namespace imagefiles
