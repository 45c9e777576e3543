// PNG files of 8-bit RGBA pixels, written with libpng.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RgbaImage {
  int                  width = 0;
  int                  height = 0;
  std::vector<uint8_t> pixels;   // rows top to bottom, R G B A per pixel
};

// The PNG file's bytes; false when the image is empty or its pixels do not
// match its size. An image whose every pixel is opaque is written as RGB,
// so the game sees a texture without alpha.
bool PNGW_Encode(const RgbaImage& image, std::vector<uint8_t>* out);
bool PNGW_Write(const std::string& path, const RgbaImage& image);
