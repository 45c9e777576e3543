// Tiny image files written by our own code for the tests (see image_files.h).
#include "support/image_files.h"

#include <png.h>
#include <cstdio>
#include <jpeglib.h>

#include <cstdlib>
#include <cstring>

namespace imagefiles {

namespace {
// Low byte first, as BMP, TGA and DDS store numbers: 0x1234 becomes 34 12.
void Put16(Bytes& b, uint32_t v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
// libpng hands over its output in pieces; the io pointer is the Bytes given to png_set_write_fn,
// and each piece is appended to it.
void PngWrite(png_structp png, png_bytep data, png_size_t n) {
  Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Nothing is buffered outside the vector, so there is nothing to flush.
void PngFlush(png_structp) {}
}  // namespace

// Each channel is cut to eight bits, so red repeats past x = 6: x = 7 gives 280, stored as 24.
std::vector<uint8_t> Pattern(uint32_t w, uint32_t h, bool withAlpha) {
  std::vector<uint8_t> p;
  for (uint32_t y = 0; y < h; y++)
    for (uint32_t x = 0; x < w; x++)
      p.insert(p.end(), {(uint8_t)(x * 40), (uint8_t)(y * 40), (uint8_t)(100 + x + y),
                         (uint8_t)(withAlpha ? 255 - x : 255)});
  return p;
}

// The one- and two-channel kinds take their grey or index from the red byte of each pixel; green
// and blue are dropped.
Bytes Png(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba, PngKind kind) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to here, which ends the call with an empty result.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  const int type = kind == PngKind::RGB ? PNG_COLOR_TYPE_RGB
                 : kind == PngKind::RGBA ? PNG_COLOR_TYPE_RGB_ALPHA
                 : kind == PngKind::Grey ? PNG_COLOR_TYPE_GRAY
                 : kind == PngKind::GreyAlpha ? PNG_COLOR_TYPE_GRAY_ALPHA
                                              : PNG_COLOR_TYPE_PALETTE;
  png_set_IHDR(png, info, w, h, 8, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  if (kind == PngKind::Palette) {
    // Entry i is grey i, so a red byte written as an index reads back as that same grey.
    for (int i = 0; i < 256; i++) palette.push_back({(png_byte)i, (png_byte)i, (png_byte)i});
    png_set_PLTE(png, info, palette.data(), 256);
  }
  png_write_info(png, info);
  const int channels = kind == PngKind::RGB ? 3 : kind == PngKind::RGBA ? 4 : kind == PngKind::GreyAlpha ? 2 : 1;
  std::vector<uint8_t> row(w * channels);
  for (uint32_t y = 0; y < h; y++) {
    for (uint32_t x = 0; x < w; x++) {
      const uint8_t* p = &rgba[(y * w + x) * 4];
      uint8_t* o = &row[x * channels];
      if (channels >= 3) std::memcpy(o, p, channels);
      else {
        o[0] = p[0];
        if (channels == 2) o[1] = p[3];
      }
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes Jpeg(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba, bool grey) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // The library allocates the output and may move it as it grows; mem and size are final only
  // after jpeg_finish_compress, and the buffer is ours to free.
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = grey ? 1 : 3;
  c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  // Sized for RGB; a grey picture uses only the first w bytes.
  std::vector<uint8_t> row(w * 3);
  // jpeg_write_scanlines advances next_scanline, which both ends the loop and picks the source
  // row.
  while (c.next_scanline < h) {
    for (uint32_t x = 0; x < w; x++) {
      const uint8_t* p = &rgba[(c.next_scanline * w + x) * 4];
      if (grey) row[x] = p[0];
      else std::memcpy(&row[x * 3], p, 3);
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  Bytes out(mem, mem + size);
  jpeg_destroy_compress(&c);
  free(mem);
  return out;
}

Bytes Bmp(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba, int bits) {
  // Rows are padded to whole four-byte units: w = 3 at 24 bits has 9 pixel bytes and takes 12.
  const uint32_t rowBytes = ((w * bits + 31) / 32) * 4;
  const uint32_t paletteBytes = bits == 8 ? 256 * 4 : 0;
  // Pixels start after the 14-byte file header, the 40-byte info header and the palette, if any:
  // at 54, or at 1078 for 8 bits.
  const uint32_t offset = 14 + 40 + paletteBytes;
  Bytes b = {'B', 'M'};
  Put32(b, offset + rowBytes * h);
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, w);
  // A positive height declares the rows bottom first, which the pixel loop below must match.
  Put32(b, h);
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, 0);
  Put32(b, rowBytes * h);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, bits == 8 ? 256 : 0);
  Put32(b, 0);
  for (uint32_t i = 0; i < paletteBytes / 4; i++) b.insert(b.end(), {(uint8_t)i, (uint8_t)i, (uint8_t)i, 0});
  for (uint32_t y = 0; y < h; y++) {   // bottom row first
    const uint32_t sy = h - 1 - y;
    size_t start = b.size();
    for (uint32_t x = 0; x < w; x++) {
      const uint8_t* p = &rgba[(sy * w + x) * 4];
      if (bits == 8) b.push_back(p[0]);
      else if (bits == 24) b.insert(b.end(), {p[2], p[1], p[0]});
      else b.insert(b.end(), {p[2], p[1], p[0], 0});
    }
    while (b.size() - start < rowBytes) b.push_back(0);
  }
  return b;
}

Bytes Tga(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba, int bits, bool rle, bool topDown) {
  // Image type 10 is run-length coded true colour, 2 is plain; the other bytes up to the width
  // stay zero, as there is no name or colour map.
  Bytes b = {0, 0, (uint8_t)(rle ? 10 : 2), 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Put16(b, w);
  Put16(b, h);
  b.push_back((uint8_t)bits);
  // The low bits give the number of alpha bits; 0x20 marks the top row as first and must agree
  // with the row order in pixel below.
  b.push_back((uint8_t)((bits == 32 ? 8 : 0) | (topDown ? 0x20 : 0)));
  // Appends the pixel at place i of the file's order, as blue, green, red and perhaps alpha. In a
  // 2 x 2 picture stored bottom first, i = 0 takes x = 0, y = 1.
  auto pixel = [&](uint32_t i, Bytes& out) {
    const uint32_t x = i % w, y = topDown ? i / w : h - 1 - i / w;
    const uint8_t* p = &rgba[(y * w + x) * 4];
    out.insert(out.end(), {p[2], p[1], p[0]});
    if (bits == 32) out.push_back(p[3]);
  };
  const uint32_t n = w * h;
  if (!rle) {
    for (uint32_t i = 0; i < n; i++) pixel(i, b);
    return b;
  }
  // Runs of equal pixels as run packets, the rest as raw packets of up to 128.
  const uint32_t pb = bits / 8;
  Bytes flat;
  for (uint32_t i = 0; i < n; i++) pixel(i, flat);
  uint32_t i = 0;
  // Pixels A A B C C become 81 A, 00 B, 81 C: the high bit marks a run, and the low seven bits
  // hold the length less one, hence the limit of 128.
  while (i < n) {
    uint32_t run = 1;
    while (i + run < n && run < 128 && std::memcmp(&flat[i * pb], &flat[(i + run) * pb], pb) == 0) run++;
    if (run > 1) {
      b.push_back((uint8_t)(0x80 | (run - 1)));
      b.insert(b.end(), flat.begin() + i * pb, flat.begin() + (i + 1) * pb);
      i += run;
    } else {
      uint32_t raw = 1;
      // A raw packet ends before a pixel that equals its successor, leaving that pair to the next
      // run packet. It holds at least one pixel, so i moves on.
      while (i + raw < n && raw < 128 &&
             !(i + raw + 1 < n && std::memcmp(&flat[(i + raw) * pb], &flat[(i + raw + 1) * pb], pb) == 0))
        raw++;
      b.push_back((uint8_t)(raw - 1));
      b.insert(b.end(), flat.begin() + i * pb, flat.begin() + (i + raw) * pb);
      i += raw;
    }
  }
  return b;
}

Bytes Ppm(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba) {
  char header[64];
  // The # line makes readers skip a comment inside the header; n leaves out the terminating zero,
  // so the pixels follow the last newline directly.
  const int n = std::snprintf(header, sizeof header, "P6\n# test\n%u %u\n255\n", w, h);
  Bytes b(header, header + n);
  for (uint32_t i = 0; i < w * h; i++) b.insert(b.end(), {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]});
  return b;
}

Bytes DdsSolid(uint32_t w, uint32_t h, int dxt, uint16_t colour565, uint8_t alpha) {
  Bytes b = {'D', 'D', 'S', ' '};
  Put32(b, 124);
  Put32(b, 0x1007 | 0x80000);   // caps, height, width, pixel format, linear size
  Put32(b, h);
  Put32(b, w);
  // Blocks cover 4 x 4 pixels and partial ones count whole: 5 x 3 needs 2 blocks, 16 bytes in DXT1
  // or 32 in DXT5.
  const uint32_t blocks = ((w + 3) / 4) * ((h + 3) / 4);
  const uint32_t blockBytes = dxt == 1 ? 8 : 16;
  Put32(b, blocks * blockBytes);
  Put32(b, 0);
  Put32(b, 1);
  // These reserved words keep later fields at their fixed offsets; the header must add up to the
  // 124 bytes declared above.
  for (int i = 0; i < 11; i++) Put32(b, 0);
  Put32(b, 32);
  Put32(b, 4);   // four-character code
  b.insert(b.end(), {'D', 'X', 'T', (uint8_t)('0' + dxt)});
  for (int i = 0; i < 5; i++) Put32(b, 0);
  Put32(b, 0x1000);
  for (int i = 0; i < 4; i++) Put32(b, 0);
  for (uint32_t k = 0; k < blocks; k++) {
    if (dxt == 5) {
      // Both alpha end points are equal and the index bits are zero, so each pixel gets exactly
      // alpha.
      b.insert(b.end(), {alpha, alpha, 0, 0, 0, 0, 0, 0});
    }
    // c0 > c1 keeps DXT1's four-colour form; every index 0 picks c0.
    Put16(b, colour565);
    Put16(b, 0);
    Put32(b, 0);
  }
  return b;
}

}  // namespace imagefiles
