// DDS reader: the top level of DXT1 to DXT5 images, decoded to RGBA on the
// processor, and of plain 32, 24 and 16-bit RGB images. Reports the file's
// own format (DXT1 ... DXT5, A8R8G8B8, X8R8G8B8, R8G8B8, R5G6B5, ...).
#include <cstring>

#include "platform/gfx.h"
#include "platform/image.h"

namespace {
// The header is read at fixed offsets and sends the image down one of two paths: 4x4 compressed
// blocks when the four-character code flag is set, otherwise plain pixels taken apart by channel
// masks. Both paths compare the bytes they need with what follows the header before allocating, so
// their loops read without further checks. For the 16-byte blocks the colour half is decoded first
// and the alpha half then overwrites the fourth byte of each pixel.
constexpr size_t HEADER = 128;   // magic and the 124-byte surface description
constexpr uint32_t PF_ALPHAPIXELS = 0x1, PF_FOURCC = 0x4, PF_RGB = 0x40;

uint32_t U16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

// Each field is scaled to 0..255 with rounding: 0x8410 holds 16, 32, 16 and gives 132, 130, 132.
void Colour565(uint32_t c, int* rgb) {
  rgb[0] = (int)(((c >> 11) & 31) * 255 + 15) / 31;
  rgb[1] = (int)(((c >> 5) & 63) * 255 + 31) / 63;
  rgb[2] = (int)((c & 31) * 255 + 15) / 31;
}

// A 4x4 colour block into 16 RGBA pixels; fourColours forces the four-colour
// form (DXT2-5 blocks always use it).
void ColourBlock(const uint8_t* b, bool fourColours, uint8_t out[16][4]) {
  const uint32_t c0 = U16(b), c1 = U16(b + 2), bits = U32(b + 4);
  int p[4][4];
  Colour565(c0, p[0]);
  Colour565(c1, p[1]);
  p[0][3] = p[1][3] = p[2][3] = p[3][3] = 255;
  // The stored 16-bit values are compared, not the expanded colours: their order is how a DXT1
  // block selects its form.
  if (c0 > c1 || fourColours) {
    for (int k = 0; k < 3; k++) {
      // The two extra colours lie a third of the way from either end: 255 and 0 give 170 and 85.
      p[2][k] = (2 * p[0][k] + p[1][k] + 1) / 3;
      p[3][k] = (p[0][k] + 2 * p[1][k] + 1) / 3;
    }
  } else {
    for (int k = 0; k < 3; k++) {
      p[2][k] = (p[0][k] + p[1][k]) / 2;
      p[3][k] = 0;
    }
    // In the three-colour form index 3 is transparent black.
    p[3][3] = 0;
  }
  for (int i = 0; i < 16; i++) {
    // Two bits per pixel, the first pixel lowest: pixel 5 uses bits 10 and 11.
    const int* c = p[(bits >> (2 * i)) & 3];
    for (int k = 0; k < 4; k++) out[i][k] = (uint8_t)c[k];
  }
}

// Four bits per pixel, low half of each byte first; times 17 takes 15 to exactly 255. Only the
// alpha byte is written, so this must run after ColourBlock, which sets all four.
void ExplicitAlpha(const uint8_t* b, uint8_t out[16][4]) {
  for (int i = 0; i < 16; i++) {
    const uint32_t a = (b[i / 2] >> ((i & 1) * 4)) & 15;
    out[i][3] = (uint8_t)(a * 17);
  }
}

void InterpolatedAlpha(const uint8_t* b, uint8_t out[16][4]) {
  const uint32_t a0 = b[0], a1 = b[1];
  uint32_t a[8] = {a0, a1};
  if (a0 > a1) {
    // Six steps between the ends, rounded: 255 and 0 give 219 for a[2] and 36 for a[7].
    for (int i = 1; i < 7; i++) a[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
  } else {
    // Here only four steps are interpolated, which leaves the last two entries for exact 0 and
    // 255.
    for (int i = 1; i < 5; i++) a[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
    a[6] = 0;
    a[7] = 255;
  }
  uint64_t bits = 0;
  // The 3-bit indices cross byte borders (pixel 2 uses bits 6 to 8), so all 48 bits are gathered
  // into one number first.
  for (int i = 0; i < 6; i++) bits |= (uint64_t)b[2 + i] << (8 * i);
  for (int i = 0; i < 16; i++) out[i][3] = (uint8_t)a[(bits >> (3 * i)) & 7];
}

// A zero mask returns def; otherwise the masked value is scaled by its own maximum, so a channel
// of any width up to 8 bits spans 0..255.
uint8_t Channel(uint32_t pixel, uint32_t mask, uint8_t def) {
  if (!mask) return def;
  int shift = 0;
  while (!((mask >> shift) & 1)) shift++;
  const uint32_t m = mask >> shift;
  return (uint8_t)((((pixel >> shift) & m) * 255 + m / 2) / m);
}
}  // namespace

bool IMG_DecodeDDS(const uint8_t* data, size_t size, ImageData* out) {
  out->fileFormat = GFXIFF_DDS;
  if (size < HEADER || std::memcmp(data, "DDS ", 4) != 0) return IMG_Fail(out, "not a DDS file");
  if (U32(data + 4) != 124 || U32(data + 76) != 32) return IMG_Fail(out, "bad DDS header");
  const uint32_t h = U32(data + 12), w = U32(data + 16);
  const uint32_t pfFlags = U32(data + 80), fourCC = U32(data + 84), bitCount = U32(data + 88);
  const uint32_t masks[4] = {U32(data + 92), U32(data + 96), U32(data + 100), U32(data + 104)};
  // Limiting the sides here also keeps the block and pixel arithmetic below from overflowing.
  if (w == 0 || h == 0 || w > IMG_MAX_SIDE || h > IMG_MAX_SIDE) return IMG_Fail(out, "bad DDS size");
  const uint8_t* pixels = data + HEADER;
  const size_t available = size - HEADER;

  if (pfFlags & PF_FOURCC) {
    uint32_t blockBytes;
    switch (fourCC) {
      case GFXFMT_DXT1: blockBytes = 8; break;
      case GFXFMT_DXT2: case GFXFMT_DXT3: case GFXFMT_DXT4: case GFXFMT_DXT5: blockBytes = 16; break;
      default: return IMG_Fail(out, "unsupported DDS compression");
    }
    out->sourceFormat = fourCC;
    // Partial blocks are stored whole: a width of 5 takes 2 blocks per row.
    const uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
    if ((uint64_t)bw * bh * blockBytes > available) return IMG_Fail(out, "truncated DDS pixels");
    if (!IMG_Allocate(out, w, h)) return false;
    uint8_t block[16][4];
    for (uint32_t by = 0; by < bh; by++)
      for (uint32_t bx = 0; bx < bw; bx++) {
        const uint8_t* b = pixels + ((size_t)by * bw + bx) * blockBytes;
        if (fourCC == GFXFMT_DXT1) {
          ColourBlock(b, false, block);
        } else {
          // The alpha half comes first in the block, the colour half 8 bytes in.
          ColourBlock(b + 8, true, block);
          if (fourCC == GFXFMT_DXT2 || fourCC == GFXFMT_DXT3) ExplicitAlpha(b, block);
          else InterpolatedAlpha(b, block);
        }
        for (uint32_t i = 0; i < 16; i++) {
          const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
          // Drops the pixels of edge blocks that lie outside the image: at width 5 the second
          // block keeps only its first column.
          if (x < w && y < h) std::memcpy(out->rgba.data() + ((size_t)y * w + x) * 4, block[i], 4);
        }
      }
    return true;
  }

  if (!(pfFlags & PF_RGB) || (bitCount != 16 && bitCount != 24 && bitCount != 32))
    return IMG_Fail(out, "unsupported DDS format");
  // Alpha needs both the flag and a non-zero mask; otherwise the pixels are made opaque.
  const bool alpha = (pfFlags & PF_ALPHAPIXELS) && masks[3];
  if (bitCount == 32) out->sourceFormat = alpha ? GFXFMT_A8R8G8B8 : GFXFMT_X8R8G8B8;
  else if (bitCount == 24) out->sourceFormat = GFXFMT_R8G8B8;
  else out->sourceFormat = masks[1] == 0x07E0 ? GFXFMT_R5G6B5 : alpha ? GFXFMT_A1R5G5B5 : GFXFMT_X1R5G5B5;
  const uint32_t bytes = bitCount / 8;
  if ((uint64_t)w * h * bytes > available) return IMG_Fail(out, "truncated DDS pixels");
  if (!IMG_Allocate(out, w, h)) return false;
  for (size_t i = 0; i < (size_t)w * h; i++) {
    const uint8_t* p = pixels + i * bytes;
    // Three-byte pixels are joined by hand, since U32 would read one byte beyond the last pixel.
    const uint32_t v = bytes == 4 ? U32(p) : bytes == 3 ? (p[0] | (p[1] << 8) | (p[2] << 16)) : U16(p);
    uint8_t* o = out->rgba.data() + i * 4;
    o[0] = Channel(v, masks[0], 0);
    o[1] = Channel(v, masks[1], 0);
    o[2] = Channel(v, masks[2], 0);
    o[3] = alpha ? Channel(v, masks[3], 255) : 255;
  }
  return true;
}
