// Ogg Vorbis files from 16-bit PCM, encoded with libvorbisenc. The same
// samples give the same bytes on every build (the stream serial is fixed).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Interleaved samples at a quality of -0.1 to 1 (0.3 is about 112 kbit/s for
// stereo). False for no channels, a bad rate or quality, or a ragged last frame.
bool OGGW_Encode(int rate, int channels, const std::vector<int16_t>& samples, float quality,
                 std::vector<uint8_t>* out);
bool OGGW_Write(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples,
                float quality);
