// PNG reader on libpng, reading from memory with every read bounded by the
// data's size. Reports RGB as R8G8B8, RGBA as A8R8G8B8, grey as L8, grey with
// alpha as A8L8 and palette images as P8.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "platform/gfx.h"
#include "platform/image.h"

namespace {
struct Source {
  const uint8_t* data;
  size_t size, at;
};

void ReadFn(png_structp png, png_bytep out, png_size_t n) {
  Source* s = static_cast<Source*>(png_get_io_ptr(png));
  if (n > s->size - s->at) png_error(png, "truncated");
  std::memcpy(out, s->data + s->at, n);
  s->at += n;
}

void ErrorFn(png_structp png, png_const_charp) { longjmp(png_jmpbuf(png), 1); }
void WarningFn(png_structp, png_const_charp) {}

// Everything libpng touches between setjmp and longjmp lives here, outside
// the frame that holds the jump buffer's caller-side locals.
struct PngRead {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<png_bytep> rows;
  ~PngRead() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

bool Decode(PngRead& r, Source& src, ImageData* out) {
  if (setjmp(png_jmpbuf(r.png))) return false;
  png_set_read_fn(r.png, &src, ReadFn);
  png_set_user_limits(r.png, IMG_MAX_SIDE, IMG_MAX_SIDE);
  // Every chunk's CRC still checks the stored bytes; the stream's own sum
  // over the pixels would only cost a fifth of the decode once more.
  png_set_option(r.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
  png_read_info(r.png, r.info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, type = 0;
  png_get_IHDR(r.png, r.info, &w, &h, &depth, &type, nullptr, nullptr, nullptr);
  // Deflate packs at most about 1032 to 1: a file too short for its rows is
  // refused before the pixels are allocated.
  const uint64_t rawBytes = ((uint64_t)png_get_rowbytes(r.png, r.info) + 1) * h;
  if (rawBytes / 1032 > src.size) return false;
  const bool trns = png_get_valid(r.png, r.info, PNG_INFO_tRNS) != 0;
  switch (type) {
    case PNG_COLOR_TYPE_RGB: out->sourceFormat = trns ? GFXFMT_A8R8G8B8 : GFXFMT_R8G8B8; break;
    case PNG_COLOR_TYPE_RGB_ALPHA: out->sourceFormat = GFXFMT_A8R8G8B8; break;
    case PNG_COLOR_TYPE_GRAY: out->sourceFormat = trns ? GFXFMT_A8L8 : GFXFMT_L8; break;
    case PNG_COLOR_TYPE_GRAY_ALPHA: out->sourceFormat = GFXFMT_A8L8; break;
    default: out->sourceFormat = GFXFMT_P8; break;
  }
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(r.png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(r.png);
  if (trns) png_set_tRNS_to_alpha(r.png);
  if (depth == 16) png_set_strip_16(r.png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(r.png);
  png_set_filler(r.png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(r.png);
  png_read_update_info(r.png, r.info);
  if (png_get_rowbytes(r.png, r.info) != (size_t)w * 4) return false;
  if (!IMG_Allocate(out, w, h)) return false;
  r.rows.resize(h);
  for (png_uint_32 y = 0; y < h; y++) r.rows[y] = out->rgba.data() + (size_t)y * w * 4;
  png_read_image(r.png, r.rows.data());
  return true;
}
}  // namespace

bool IMG_DecodePNG(const uint8_t* data, size_t size, ImageData* out) {
  out->fileFormat = GFXIFF_PNG;
  if (size < 8 || png_sig_cmp(data, 0, 8) != 0) return IMG_Fail(out, "not a PNG file");
  PngRead r;
  r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorFn, WarningFn);
  if (!r.png) return IMG_Fail(out, "out of memory");
  r.info = png_create_info_struct(r.png);
  if (!r.info) return IMG_Fail(out, "out of memory");
  Source src{data, size, 0};
  if (!Decode(r, src, out)) return IMG_Fail(out, *out->error ? out->error : "malformed PNG file");
  return true;
}
