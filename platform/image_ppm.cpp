// PPM reader: binary P6 (colour, reported R8G8B8) and P5 (grey, L8),
// maximum values up to 65535, comments in the header.
#include "platform/gfx.h"
#include "platform/image.h"

namespace {
// Skips blanks and # comments, then reads one decimal number.
bool Number(const uint8_t* data, size_t size, size_t* at, uint32_t* value) {
  size_t i = *at;
  // Goes round again after a comment, because more blanks or another comment may follow it. It
  // stops at the first byte that is neither, or at the end of the data.
  for (;;) {
    while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) i++;
    if (i < size && data[i] == '#') {
      while (i < size && data[i] != '\n') i++;
      continue;
    }
    break;
  }
  if (i >= size || data[i] < '0' || data[i] > '9') return false;
  uint64_t v = 0;
  while (i < size && data[i] >= '0' && data[i] <= '9') {
    v = v * 10 + (data[i] - '0');
    // Tested after each digit, so a long run of digits is refused long before v could overflow.
    // The caller's value and position change only on success.
    if (v > 0xFFFFFF) return false;
    i++;
  }
  *value = (uint32_t)v;
  *at = i;
  return true;
}
}  // namespace

bool IMG_DecodePPM(const uint8_t* data, size_t size, ImageData* out) {
  out->fileFormat = GFXIFF_PPM;
  if (size < 3 || data[0] != 'P' || (data[1] != '6' && data[1] != '5')) return IMG_Fail(out, "not a PPM file");
  const bool grey = data[1] == '5';
  size_t at = 2;
  uint32_t w, h, maxValue;
  if (!Number(data, size, &at, &w) || !Number(data, size, &at, &h) || !Number(data, size, &at, &maxValue))
    return IMG_Fail(out, "bad PPM header");
  if (maxValue == 0 || maxValue > 65535) return IMG_Fail(out, "bad PPM maximum");
  // Exactly one blank ends the header.
  if (at >= size || !(data[at] == ' ' || data[at] == '\t' || data[at] == '\r' || data[at] == '\n'))
    return IMG_Fail(out, "bad PPM header");
  at++;
  out->sourceFormat = grey ? GFXFMT_L8 : GFXFMT_R8G8B8;
  if (w == 0 || h == 0 || w > IMG_MAX_SIDE || h > IMG_MAX_SIDE) return IMG_Fail(out, "bad PPM size");
  const uint32_t sampleBytes = maxValue > 255 ? 2 : 1;
  const uint32_t channels = grey ? 1 : 3;
  // Worked out in 64 bits: 2 x 2 colour pixels with maximum 255 need 2 * 2 * 3 * 1 = 12 bytes. The
  // blank just passed lay inside the data, so size - at cannot wrap.
  const uint64_t need = (uint64_t)w * h * channels * sampleBytes;
  if (need > size - at) return IMG_Fail(out, "truncated PPM pixels");
  if (!IMG_Allocate(out, w, h)) return false;
  const uint8_t* p = data + at;
  for (size_t i = 0; i < (size_t)w * h; i++) {
    uint8_t c[3];
    for (uint32_t k = 0; k < channels; k++) {
      // Two-byte samples store the high byte first.
      uint32_t v = sampleBytes == 2 ? (p[0] << 8) | p[1] : p[0];
      p += sampleBytes;
      // Scales to 0..255, rounding to nearest: 512 of 1023 gives (130560 + 511) / 1023 = 128. A
      // maximum of zero was refused above, so the division holds.
      c[k] = (uint8_t)((v * 255 + maxValue / 2) / maxValue);
    }
    uint8_t* o = out->rgba.data() + i * 4;
    o[0] = c[0];
    o[1] = grey ? c[0] : c[1];
    o[2] = grey ? c[0] : c[2];
    o[3] = 255;
  }
  return true;
}
