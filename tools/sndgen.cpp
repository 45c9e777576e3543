// sndgen: synthesises a 16-bit PCM WAV from a recipe.   sndgen recipe.snd out.wav
#include <cstdio>
#include <string>

#include "tools/lib/lmo_write.h"
#include "tools/lib/snd_recipe.h"
#include "tools/lib/wav_write.h"

// Renders a sound recipe to samples in memory, then writes them as a WAV. The output path is
// touched only once rendering has succeeded.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sndgen recipe.snd out.wav\n");
    return 2;
  }
  std::vector<uint8_t> text;
  if (!LMOW_ReadFile(argv[1], &text)) {
    std::fprintf(stderr, "sndgen: %s cannot be read\n", argv[1]);
    return 1;
  }
  // SNDR_Render sets the rate along with the samples, and the WAV header below has to carry that
  // same value.
  int rate = 0;
  std::vector<int16_t> samples;
  std::string error;
  if (!SNDR_Render(std::string_view((const char*)text.data(), text.size()), &rate, &samples, &error)) {
    std::fprintf(stderr, "sndgen: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!WAVW_Write(argv[2], rate, 1, samples)) {
    std::fprintf(stderr, "sndgen: %s cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
