// BMP reader: uncompressed 1, 4, 8, 16, 24 and 32-bit images (and 16/32-bit
// bit fields), bottom-up or top-down. 24-bit reports R8G8B8, 32-bit
// X8R8G8B8 (A8R8G8B8 when a bit-field mask gives alpha), 16-bit X1R5G5B5 or
// R5G6B5, palette images P8.
#include <cstring>

#include "platform/gfx.h"
#include "platform/image.h"

namespace {
// Checks come first and pixels last: the header gives size, depth and compression, those pick the
// channel masks or the palette, and only then is the pixel area measured against the data. After
// that the pixel loop reads rows without further bounds checks, except for palette indices, whose
// values come from the file. Multi-byte fields are put together byte by byte, low byte first, so
// they need no alignment. Refusals leave through IMG_Fail.
uint32_t U16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

// Expands the masked bits of a pixel to 0..255; a zero mask gives def.
uint8_t Channel(uint32_t pixel, uint32_t mask, uint8_t def) {
  if (!mask) return def;
  int shift = 0;
  while (!((mask >> shift) & 1)) shift++;
  // With the mask moved down to bit 0, m is also the channel's largest value, so scaling by 255 /
  // m with rounding reaches both ends. Mask 0x03E0 gives m = 31, and a value of 16 becomes (16 *
  // 255 + 15) / 31 = 132.
  const uint32_t m = mask >> shift;
  const uint32_t v = (pixel >> shift) & m;
  return (uint8_t)((v * 255 + m / 2) / m);
}
}  // namespace

bool IMG_DecodeBMP(const uint8_t* data, size_t size, ImageData* out) {
  out->fileFormat = GFXIFF_BMP;
  // 26 bytes are the 14-byte file header plus the 12-byte core header, enough for every read up to
  // the end of the core branch.
  if (size < 26 || data[0] != 'B' || data[1] != 'M') return IMG_Fail(out, "not a BMP file");
  const uint32_t pixelOffset = U32(data + 10);
  const uint32_t headerSize = U32(data + 14);
  int32_t width, height;
  uint32_t bits, compression = 0, paletteCount = 0;
  if (headerSize == 12) {   // the old core header
    width = (int32_t)U16(data + 18);
    height = (int16_t)U16(data + 20);
    bits = U16(data + 24);
  } else {
    if (headerSize < 40 || size < 14 + (size_t)headerSize) return IMG_Fail(out, "truncated BMP header");
    width = (int32_t)U32(data + 18);
    height = (int32_t)U32(data + 22);
    bits = U16(data + 28);
    compression = U32(data + 30);
    paletteCount = U32(data + 46);
  }
  const bool topDown = height < 0;
  // INT32_MIN is refused because negating it below would overflow.
  if (width <= 0 || height == 0 || height == INT32_MIN) return IMG_Fail(out, "bad BMP size");
  const uint32_t w = (uint32_t)width, h = (uint32_t)(topDown ? -height : height);

  uint32_t masks[4] = {0, 0, 0, 0};
  if (compression == 3 && (bits == 16 || bits == 32)) {
    // Bit fields follow a 40-byte header, or sit inside a larger one.
    if (size < 14 + 40 + 12) return IMG_Fail(out, "truncated BMP masks");
    masks[0] = U32(data + 54);
    masks[1] = U32(data + 58);
    masks[2] = U32(data + 62);
    // The alpha mask is read only if the header is large enough to contain it; otherwise it stays
    // 0 and the pixels come out opaque.
    if (headerSize >= 56 && size >= 14 + 56) masks[3] = U32(data + 66);
  } else if (compression != 0) {
    return IMG_Fail(out, "compressed BMP not supported");
  } else if (bits == 16) {
    masks[0] = 0x7C00; masks[1] = 0x03E0; masks[2] = 0x001F;
  } else if (bits == 32) {
    masks[0] = 0xFF0000; masks[1] = 0xFF00; masks[2] = 0xFF;
  }

  switch (bits) {
    case 1: case 4: case 8: out->sourceFormat = GFXFMT_P8; break;
    // A six-bit green mask alone decides for R5G6B5; the alpha mask is looked at only after that.
    case 16: out->sourceFormat = masks[1] == 0x07E0 ? GFXFMT_R5G6B5 : masks[3] ? GFXFMT_A1R5G5B5 : GFXFMT_X1R5G5B5; break;
    case 24: out->sourceFormat = GFXFMT_R8G8B8; break;
    case 32: out->sourceFormat = masks[3] ? GFXFMT_A8R8G8B8 : GFXFMT_X8R8G8B8; break;
    default: return IMG_Fail(out, "unsupported BMP depth");
  }

  // The palette sits after the header; entries are B, G, R, unused (B, G, R for the core header).
  const uint8_t* palette = nullptr;
  uint32_t paletteSize = 0;
  const uint32_t entry = headerSize == 12 ? 3 : 4;
  if (bits <= 8) {
    // A count of 0 means a full palette, for example 16 entries at 4 bits.
    paletteSize = paletteCount ? paletteCount : (1u << bits);
    if (paletteSize > 256) return IMG_Fail(out, "bad BMP palette");
    const size_t at = 14 + (size_t)headerSize;
    if (at + (size_t)paletteSize * entry > size) return IMG_Fail(out, "truncated BMP palette");
    palette = data + at;
  }

  // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, which take 12 bytes.
  const uint64_t rowBytes = (((uint64_t)w * bits + 31) / 32) * 4;
  if (w > IMG_MAX_SIDE || h > IMG_MAX_SIDE) return IMG_Fail(out, "image too large");
  // The offset is tested first so that the subtraction cannot wrap.
  if (pixelOffset > size || rowBytes * h > size - pixelOffset) return IMG_Fail(out, "truncated BMP pixels");
  if (!IMG_Allocate(out, w, h)) return false;

  for (uint32_t y = 0; y < h; y++) {
    const uint8_t* row = data + pixelOffset + rowBytes * (topDown ? y : h - 1 - y);
    uint8_t* o = out->rgba.data() + (size_t)y * w * 4;
    for (uint32_t x = 0; x < w; x++, o += 4) {
      if (bits <= 8) {
        const uint32_t bitPos = x * bits;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 starts at bit 8 and shifts
        // byte 1 down by 4, while x = 3 shifts it by 0.
        const uint32_t index = (row[bitPos / 8] >> (8 - bits - bitPos % 8)) & ((1u << bits) - 1);
        // A palette may hold fewer entries than the depth can address. Failing here also drops the
        // rows already written.
        if (index >= paletteSize) return IMG_Fail(out, "BMP index outside the palette");
        const uint8_t* p = palette + (size_t)index * entry;
        o[0] = p[2]; o[1] = p[1]; o[2] = p[0]; o[3] = 255;
      } else if (bits == 24) {
        const uint8_t* p = row + (size_t)x * 3;
        o[0] = p[2]; o[1] = p[1]; o[2] = p[0]; o[3] = 255;
      } else {
        const uint32_t pixel = bits == 16 ? U16(row + (size_t)x * 2) : U32(row + (size_t)x * 4);
        o[0] = Channel(pixel, masks[0], 0);
        o[1] = Channel(pixel, masks[1], 0);
        o[2] = Channel(pixel, masks[2], 0);
        o[3] = Channel(pixel, masks[3], 255);
      }
    }
  }
  return true;
}
