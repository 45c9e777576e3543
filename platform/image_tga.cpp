// TGA reader: colour-mapped, true-colour and grey images, plain or RLE, in
// any of the four origins. 24-bit reports R8G8B8; 32-bit A8R8G8B8 (X8R8G8B8
// when the header gives no alpha bits); 16-bit A1R5G5B5 or X1R5G5B5; grey
// L8; colour-mapped P8. A packet that runs past the data refuses the image.
#include <cstring>

#include "platform/gfx.h"
#include "platform/image.h"

namespace {
// Header fields and 16-bit pixels store the low byte first; joining them by hand works at odd
// addresses and in either machine byte order.
uint32_t U16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// One stored pixel (or colour-map entry) of depth bits to R, G, B, A.
void Expand(const uint8_t* p, uint32_t bits, bool grey, uint8_t* o) {
  if (grey) {
    o[0] = o[1] = o[2] = p[0];
    o[3] = bits == 16 ? p[1] : 255;
  } else if (bits == 15 || bits == 16) {
    const uint32_t v = U16(p);
    // Widens five bits to eight with the fraction dropped: 31 gives 255, 16 gives 131.
    o[0] = (uint8_t)(((v >> 10) & 31) * 255 / 31);
    o[1] = (uint8_t)(((v >> 5) & 31) * 255 / 31);
    o[2] = (uint8_t)((v & 31) * 255 / 31);
    o[3] = bits == 16 ? ((v & 0x8000) ? 255 : 0) : 255;
  } else {
    // True-colour pixels are stored as blue, green, red, so the order is turned round here.
    o[0] = p[2];
    o[1] = p[1];
    o[2] = p[0];
    o[3] = bits == 32 ? p[3] : 255;
  }
}
}  // namespace

bool IMG_DecodeTGA(const uint8_t* data, size_t size, ImageData* out) {
  out->fileFormat = GFXIFF_TGA;
  if (size < 18) return IMG_Fail(out, "truncated TGA header");
  const uint32_t idLength = data[0], mapType = data[1], type = data[2];
  const uint32_t mapFirst = U16(data + 3), mapLength = U16(data + 5), mapBits = data[7];
  const uint32_t w = U16(data + 12), h = U16(data + 14), bits = data[16], descriptor = data[17];
  const uint32_t alphaBits = descriptor & 15;
  const bool rle = type >= 9;
  // The RLE types 9 to 11 are the plain types 1 to 3 plus 8, so type 10 becomes kind 2. Later code
  // branches on kind and rle, not on type.
  const uint32_t kind = rle ? type - 8 : type;   // 1 colour-mapped, 2 true colour, 3 grey
  if (mapType > 1 || (kind != 1 && kind != 2 && kind != 3) || (type > 3 && type < 9) || type > 11)
    return IMG_Fail(out, "not a TGA file");
  // Indices must be 8 bits wide, because the pixel loop takes the whole index from one byte.
  if (kind == 1 && (mapType != 1 || bits != 8 || (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)))
    return IMG_Fail(out, "bad TGA colour map");
  if (kind == 2 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return IMG_Fail(out, "bad TGA depth");
  if (kind == 3 && bits != 8 && bits != 16) return IMG_Fail(out, "bad TGA depth");

  switch (kind) {
    case 1: out->sourceFormat = GFXFMT_P8; break;
    case 3: out->sourceFormat = bits == 16 ? GFXFMT_A8L8 : GFXFMT_L8; break;
    default:
      out->sourceFormat = bits == 24 ? GFXFMT_R8G8B8
                        : bits == 32 ? (alphaBits ? GFXFMT_A8R8G8B8 : GFXFMT_X8R8G8B8)
                        : bits == 16 && alphaBits ? GFXFMT_A1R5G5B5 : GFXFMT_X1R5G5B5;
  }

  size_t at = 18 + idLength;
  const uint8_t* map = nullptr;
  // Rounded up to whole bytes, so a 15-bit entry takes two.
  const uint32_t mapEntry = (mapBits + 7) / 8;
  // A map may also come with an image that does not use it; its bytes must still be stepped over
  // to reach the pixels.
  if (mapType == 1) {
    map = data + at;
    const size_t mapBytes = (size_t)mapLength * mapEntry;
    if (at > size || mapBytes > size - at) return IMG_Fail(out, "truncated TGA colour map");
    at += mapBytes;
  }
  if (at > size) return IMG_Fail(out, "truncated TGA data");
  // Refuse before allocating when the data cannot hold the pixels: RLE
  // needs at least one packet of 128 pixels per 128.
  const uint32_t pixelBytes = (bits + 7) / 8;
  const uint64_t pixelCount = (uint64_t)w * h;
  // For 100 x 100 pixels of 24 bits, plain data needs 30000 bytes, while RLE needs at least 79
  // packets of 4 bytes, 316 in all. This is only a lower bound, so the loop still checks each
  // read.
  const uint64_t least = rle ? (pixelCount + 127) / 128 * (1 + pixelBytes) : pixelCount * pixelBytes;
  if (least > size - at) return IMG_Fail(out, "truncated TGA pixels");
  if (!IMG_Allocate(out, w, h)) return false;

  const bool grey = kind == 3;
  const bool rightToLeft = descriptor & 0x10, topDown = descriptor & 0x20;
  const uint64_t total = pixelCount;
  uint64_t done = 0;
  // Packet state lives outside the loop and takes no notice of row ends, so a packet may continue
  // into the next row.
  uint32_t packetLeft = 0;
  bool packetRun = false;
  uint8_t runPixel[4] = {0, 0, 0, 0};

  while (done < total) {
    const uint8_t* src;
    if (rle) {
      if (packetLeft == 0) {
        if (at >= size) return IMG_Fail(out, "truncated TGA packet");
        const uint8_t head = data[at++];
        packetRun = head & 0x80;
        // The low seven bits hold the length less one: head 0x83 is a run of 4 pixels. A run
        // stores its pixel once, so it is read here and reused until packetLeft reaches zero.
        packetLeft = (head & 0x7F) + 1;
        if (packetRun) {
          if (pixelBytes > size - at) return IMG_Fail(out, "truncated TGA packet");
          std::memcpy(runPixel, data + at, pixelBytes);
          at += pixelBytes;
        }
      }
      if (packetRun) {
        src = runPixel;
      } else {
        if (pixelBytes > size - at) return IMG_Fail(out, "truncated TGA packet");
        src = data + at;
        at += pixelBytes;
      }
      packetLeft--;
    } else {
      if (pixelBytes > size - at) return IMG_Fail(out, "truncated TGA pixels");
      src = data + at;
      at += pixelBytes;
    }

    // Pixels are counted in file order and then placed by origin. Without the top-down bit the
    // first stored row is the bottom one: with h = 4, fy = 0 lands in y = 3.
    const uint32_t fx = (uint32_t)(done % w), fy = (uint32_t)(done / w);
    const uint32_t x = rightToLeft ? w - 1 - fx : fx;
    const uint32_t y = topDown ? fy : h - 1 - fy;
    uint8_t* o = out->rgba.data() + ((size_t)y * w + x) * 4;
    if (kind == 1) {
      const uint32_t index = src[0];
      // With mapFirst 16 and mapLength 16, indices 16 to 31 are valid and 20 reads entry 4. The
      // first test keeps the unsigned subtraction from wrapping.
      if (index < mapFirst || index - mapFirst >= mapLength) return IMG_Fail(out, "TGA index outside the colour map");
      Expand(map + (size_t)(index - mapFirst) * mapEntry, mapBits, false, o);
    } else {
      Expand(src, bits, grey, o);
    }
    done++;
  }
  return true;
}
