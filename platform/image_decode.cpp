// Chooses the image reader by the file's signature; TGA, which has none,
// is tried last.
#include <cstring>

#include "platform/image.h"

// Every test checks the size before touching the bytes, so short data falls through to the next
// one. The first match is final: if that reader refuses the file, no other is tried. The error is
// cleared first so that a reused ImageData carries no old reason.
bool IMG_Decode(const uint8_t* data, size_t size, ImageData* out) {
  out->error = "";
  if (!data || size == 0) return IMG_Fail(out, "no data");
  static const uint8_t PNG_SIG[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (size >= 8 && std::memcmp(data, PNG_SIG, 8) == 0) return IMG_DecodePNG(data, size, out);
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return IMG_DecodeJPG(data, size, out);
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return IMG_DecodeBMP(data, size, out);
  if (size >= 4 && std::memcmp(data, "DDS ", 4) == 0) return IMG_DecodeDDS(data, size, out);
  if (size >= 2 && data[0] == 'P' && (data[1] == '6' || data[1] == '5')) return IMG_DecodePPM(data, size, out);
  return IMG_DecodeTGA(data, size, out);
}
