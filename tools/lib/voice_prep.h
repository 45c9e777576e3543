// Spoken lines made ready for the archive: the speech synthesiser's WAV
// (16-bit mono at its own rate) read, its silence trimmed, its DC taken out,
// resampled to the game's rate, faded at both ends so it starts and stops
// without a click, and normalised to a fixed peak.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct VoiceSettings {
  int   rate = 44100;             // of the result
  float peak = 0.7079458f;        // of full scale: -3 dBFS
  float gate = 0.02f;             // of the loudest sample: quieter ends count as silence
  float leadSeconds = 0.01f;      // kept before the first sound above the gate
  float tailSeconds = 0.04f;      // kept after the last one
  float fadeInSeconds = 0.004f;
  float fadeOutSeconds = 0.02f;
  float padSeconds = 0.005f;      // silence after the fade: the player never plays a block's last bytes
};

// 16-bit PCM, mono or stereo (stereo is mixed down); false with a reason for
// anything else, or for a header that does not fit the bytes. A data chunk
// that claims more than the file holds is cut to what is there.
bool VOICE_ReadWave(const std::vector<uint8_t>& bytes, int* rate, std::vector<int16_t>* samples, std::string* error);

// The line prepared as above; empty when there is no sound above the gate.
std::vector<int16_t> VOICE_Prepare(const std::vector<int16_t>& in, int inRate, const VoiceSettings& settings);

// Band-limited resampling by windowed sinc (any ratio), in double precision
// so every build gives the same samples.
std::vector<float> VOICE_Resample(const std::vector<float>& in, int inRate, int outRate);
