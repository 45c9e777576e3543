// RIFF WAVE files of 16-bit PCM.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Interleaved samples; false for no channels, a bad rate or a ragged last frame.
bool WAVW_Encode(int rate, int channels, const std::vector<int16_t>& samples, std::vector<uint8_t>* out);
bool WAVW_Write(const std::string& path, int rate, int channels, const std::vector<int16_t>& samples);
