/*
 * Fills a PCM buffer with one sine copied to each channel, and hands that buffer to the encoder
 * when compressed data is wanted.
 */
#include "support/ogg_files.h"

#include <cmath>

#include "tools/lib/ogg_write.h"

namespace testogg {

std::vector<int16_t> Sine(uint32_t frames, double hz, int channels, int rate, double amplitude) {
  std::vector<int16_t> s((size_t)frames * (size_t)channels);
  for (uint32_t i = 0; i < frames; ++i) {
    // At amplitude 0.5 the peak is 16383.5 before rounding; above 1 it would no longer fit 16
    // bits.
    const double v = amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * i / rate);
    for (int c = 0; c < channels; ++c) s[(size_t)i * (size_t)channels + (size_t)c] = (int16_t)std::lrint(v);
  }
  return s;
}

std::vector<uint8_t> SineOgg(uint32_t frames, double hz, int channels, int rate) {
  std::vector<uint8_t> out;
  if (!OGGW_Encode(rate, channels, Sine(frames, hz, channels, rate), 0.4f, &out)) out.clear();
  return out;
}

}  // namespace testogg
