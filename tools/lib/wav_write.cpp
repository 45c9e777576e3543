// The canonical 44-byte header: "RIFF", "fmt " (PCM, 16 bits), "data".
#include "tools/lib/wav_write.h"

#include <cstring>

#include "tools/lib/lmo_write.h"

namespace {

// Builds a whole WAV file in memory and hands it to LMOW_WriteFile. Each Put helper writes at p
// and returns the position after it, so WAVW_Encode lays out the header simply by the order of its
// calls, and the samples follow directly. Values go out low byte first on any host.
uint8_t* Put16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  return p + 2;
}
uint8_t* Put32(uint8_t* p, uint32_t v) { return Put16(Put16(p, v & 0xFFFF), v >> 16); }
uint8_t* PutTag(uint8_t* p, const char* tag) {
  std::memcpy(p, tag, 4);
  return p + 4;
}

}  // namespace

bool WAVW_Encode(int rate, int channels, const std::vector<int16_t>& samples, std::vector<uint8_t>* out) {
  if (channels <= 0 || channels > 8 || rate <= 0 || samples.size() % (size_t)channels != 0) return false;
  const uint32_t dataBytes = (uint32_t)(samples.size() * 2);
  out->assign(44 + (size_t)dataBytes, 0);
  uint8_t* p = out->data();
  p = PutTag(p, "RIFF");
  // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes, plus the data.
  p = Put32(p, 36 + dataBytes);
  p = PutTag(p, "WAVE");
  p = PutTag(p, "fmt ");
  p = Put32(p, 16);
  p = Put16(p, 1);   // PCM
  p = Put16(p, (uint32_t)channels);
  p = Put32(p, (uint32_t)rate);
  // Bytes per second, then bytes per frame: 176400 and 4 for stereo at 44100.
  p = Put32(p, (uint32_t)rate * (uint32_t)channels * 2);
  p = Put16(p, (uint32_t)channels * 2);
  p = Put16(p, 16);
  p = PutTag(p, "data");
  p = Put32(p, dataBytes);
  for (int16_t s : samples) p = Put16(p, (uint16_t)s);
  return true;
}

bool WAVW_Write(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> bytes;
  // Refused samples stop here, before the path is touched.
  return WAVW_Encode(rate, channels, samples, &bytes) && LMOW_WriteFile(path, bytes.data(), bytes.size());
}
