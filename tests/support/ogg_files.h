// Ogg Vorbis data for the sound suites, made by the content build's own
// encoder.
#pragma once
#include <cstdint>
#include <vector>

namespace testogg {

// Interleaved 16-bit PCM of a sine: frames at rate, amplitude 0..1.
std::vector<int16_t> Sine(uint32_t frames, double hz, int channels = 2, int rate = 44100, double amplitude = 0.5);
// The same encoded; empty when the encoder refuses.
std::vector<uint8_t> SineOgg(uint32_t frames, double hz, int channels = 2, int rate = 44100);

}  // namespace testogg
