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

}  // namespace

bool PNGW_Encode(const RgbaImage& image, std::vector<uint8_t>* out) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != (size_t)image.width * (size_t)image.height * 4)
    return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  out->clear();
  std::vector<png_bytep> rows((size_t)image.height);
  for (int y = 0; y < image.height; y++)
    rows[(size_t)y] = const_cast<png_bytep>(image.pixels.data() + (size_t)y * (size_t)image.width * 4);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, (png_uint_32)image.width, (png_uint_32)image.height, 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool PNGW_Write(const std::string& path, const RgbaImage& image) {
  std::vector<uint8_t> bytes;
  return PNGW_Encode(image, &bytes) && LMOW_WriteFile(path, bytes.data(), bytes.size());
}
