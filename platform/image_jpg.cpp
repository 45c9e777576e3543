// JPEG reader on libjpeg from memory. Corrupt-data warnings (a truncated
// file included) refuse the image rather than show a half-decoded one.
// Colour images report R8G8B8, grey ones L8.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <vector>

#include "platform/gfx.h"
#include "platform/image.h"

namespace {
// Errors travel by longjmp: libjpeg calls back, and the callbacks jump to the setjmp in Decode,
// which then returns false. All that needs cleaning up is held by a JpegRead in the caller's
// frame, so its destructor still runs after a jump. The caller must install the callbacks before
// Decode creates the decompressor.
struct ErrorManager {
  // Must stay the first member: the callbacks cast libjpeg's pointer to it back to ErrorManager.
  jpeg_error_mgr base;
  jmp_buf jump;
};

void ErrorExit(j_common_ptr info) { longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }
void EmitMessage(j_common_ptr info, int level) {
  if (level < 0) longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);   // corrupt data
}
// Left empty to keep libjpeg from printing its messages.
void OutputMessage(j_common_ptr) {}

struct JpegRead {
  jpeg_decompress_struct info{};
  ErrorManager err{};
  bool created = false;
  // Kept here because a jump out of Decode would skip the destructor of a local vector.
  std::vector<uint8_t> row;
  ~JpegRead() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

bool Decode(JpegRead& r, const uint8_t* data, size_t size, ImageData* out) {
  if (setjmp(r.err.jump)) return false;
  jpeg_create_decompress(&r.info);
  r.created = true;
  jpeg_mem_src(&r.info, data, (unsigned long)size);
  if (jpeg_read_header(&r.info, TRUE) != JPEG_HEADER_OK) return false;
  const bool grey = r.info.num_components == 1;
  out->sourceFormat = grey ? GFXFMT_L8 : GFXFMT_R8G8B8;
  // Has to be set between reading the header, which fills in a default, and starting the
  // decompression.
  r.info.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  if (r.info.image_width > IMG_MAX_SIDE || r.info.image_height > IMG_MAX_SIDE) return false;
  jpeg_start_decompress(&r.info);
  const uint32_t w = r.info.output_width, h = r.info.output_height;
  const int comps = r.info.output_components;
  if ((comps != 1 && comps != 3) || !IMG_Allocate(out, w, h)) return false;
  r.row.resize((size_t)w * comps);
  while (r.info.output_scanline < h) {
    // Taken before the read, which advances output_scanline.
    const uint32_t y = r.info.output_scanline;
    JSAMPROW rowPtr = r.row.data();
    if (jpeg_read_scanlines(&r.info, &rowPtr, 1) != 1) return false;
    uint8_t* o = out->rgba.data() + (size_t)y * w * 4;
    for (uint32_t x = 0; x < w; x++) {
      const uint8_t* p = r.row.data() + (size_t)x * comps;
      o[x * 4 + 0] = p[0];
      o[x * 4 + 1] = comps == 3 ? p[1] : p[0];
      o[x * 4 + 2] = comps == 3 ? p[2] : p[0];
      o[x * 4 + 3] = 255;
    }
  }
  jpeg_finish_decompress(&r.info);
  return true;
}
}  // namespace

bool IMG_DecodeJPG(const uint8_t* data, size_t size, ImageData* out) {
  out->fileFormat = GFXIFF_JPG;
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return IMG_Fail(out, "not a JPEG file");
  JpegRead r;
  r.info.err = jpeg_std_error(&r.err.base);
  // The overrides follow jpeg_std_error because that call fills in every callback.
  r.err.base.error_exit = ErrorExit;
  r.err.base.emit_message = EmitMessage;
  r.err.base.output_message = OutputMessage;
  // Replaces any reason set inside Decode and clears pixels from a partial read.
  if (!Decode(r, data, size, out)) return IMG_Fail(out, "malformed JPEG file");
  return true;
}
