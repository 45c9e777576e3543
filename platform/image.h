// Image file readers for textures: PNG, JPEG, BMP, TGA, PPM and DDS held in
// memory, decoded to RGBA. Every reader is bounded by the data's size: a
// truncated or malformed file is refused with a reason, never read past.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Images larger than this on either side are refused (the device's limit).
constexpr uint32_t IMG_MAX_SIDE = 8192;

struct ImageData {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;     // width x height x 4 bytes R, G, B, A, top row first
  uint32_t sourceFormat = 0;     // the file's own pixel format (GFXFMT_* of platform/gfx.h)
  uint32_t fileFormat = 0;       // GFXIFF_* of platform/gfx.h
  const char* error = "";        // why a read failed (a static text)
};

// Picks the reader by the file's signature (TGA, which has none, last).
bool IMG_Decode(const uint8_t* data, size_t size, ImageData* out);

bool IMG_DecodePNG(const uint8_t* data, size_t size, ImageData* out);
bool IMG_DecodeJPG(const uint8_t* data, size_t size, ImageData* out);
bool IMG_DecodeBMP(const uint8_t* data, size_t size, ImageData* out);
bool IMG_DecodeTGA(const uint8_t* data, size_t size, ImageData* out);   // RLE and origin bits handled
bool IMG_DecodePPM(const uint8_t* data, size_t size, ImageData* out);   // binary P6 (and P5 grey)
bool IMG_DecodeDDS(const uint8_t* data, size_t size, ImageData* out);   // DXT1-5 and plain 32/24-bit

// Shared by the readers: sets the size and makes room for the pixels; false
// (with out->error) for a zero or oversized image.
bool IMG_Allocate(ImageData* out, uint32_t width, uint32_t height);
bool IMG_Fail(ImageData* out, const char* why);   // gives false
