// libpng writes into memory; the file is written whole afterwards.
#include "tools/lib/png_write.h"

#include <png.h>

#include "tools/lib/lmo_write.h"

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// The pixels without their alpha when every one is opaque, else none.
std::vector<uint8_t> OpaqueRGB(const RgbaImage& image) {
  std::vector<uint8_t> rgb;
  for (size_t i = 3; i < image.pixels.size(); i += 4)
    if (image.pixels[i] != 255) return rgb;
  rgb.reserve(image.pixels.size() / 4 * 3);
  for (size_t i = 0; i < image.pixels.size(); i += 4) rgb.insert(rgb.end(), &image.pixels[i], &image.pixels[i] + 3);
  return rgb;
}

// libpng's part: it returns through longjmp on an error, so this frame
// holds nothing that needs destroying.
bool EncodeRows(int width, int height, bool opaque, png_bytep* rows, std::vector<uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Rows go unfiltered: the content grows by about 2 %, and the game's
  // start-up reads its pictures in half the time.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool PNGW_Encode(const RgbaImage& image, std::vector<uint8_t>* out) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != (size_t)image.width * (size_t)image.height * 4)
    return false;
  out->clear();
  // A picture without a see-through pixel is written without its alpha
  // channel: the game takes a texture with one for a blended one.
  const std::vector<uint8_t> rgb = OpaqueRGB(image);
  const bool opaque = !rgb.empty();
  const size_t channels = opaque ? 3 : 4;
  const uint8_t* pixels = opaque ? rgb.data() : image.pixels.data();
  std::vector<png_bytep> rows((size_t)image.height);
  for (int y = 0; y < image.height; y++)
    rows[(size_t)y] = const_cast<png_bytep>(pixels + (size_t)y * (size_t)image.width * channels);
  return EncodeRows(image.width, image.height, opaque, rows.data(), out);
}

bool PNGW_Write(const std::string& path, const RgbaImage& image) {
  std::vector<uint8_t> bytes;
  return PNGW_Encode(image, &bytes) && LMOW_WriteFile(path, bytes.data(), bytes.size());
}
