// voicegen: makes a spoken line ready for the archive from the speech
// synthesiser's WAV: trimmed, resampled to 44.1 kHz, faded and normalised.
//   voicegen spoken.wav out.wav
#include <cstdio>
#include <string>

#include "tools/lib/lmo_write.h"
#include "tools/lib/voice_prep.h"
#include "tools/lib/wav_write.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: voicegen spoken.wav out.wav\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  if (!LMOW_ReadFile(argv[1], &bytes)) {
    std::fprintf(stderr, "voicegen: %s cannot be read\n", argv[1]);
    return 1;
  }
  int rate = 0;
  std::vector<int16_t> spoken;
  std::string error;
  if (!VOICE_ReadWave(bytes, &rate, &spoken, &error)) {
    std::fprintf(stderr, "voicegen: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const VoiceSettings settings;
  const std::vector<int16_t> line = VOICE_Prepare(spoken, rate, settings);
  if (line.empty()) {
    std::fprintf(stderr, "voicegen: %s holds no sound\n", argv[1]);
    return 1;
  }
  if (!WAVW_Write(argv[2], settings.rate, 1, line)) {
    std::fprintf(stderr, "voicegen: %s cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
