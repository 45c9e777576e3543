// musgen: plays a score of note data on the synthesiser and encodes the loop
// as Ogg Vorbis.   musgen score.mus out.ogg [listen.wav]
// With a WAV path the loop is written there as well and its levels are shown.
#include <cstdio>
#include <string>

#include "tools/lib/lmo_write.h"
#include "tools/lib/mus_score.h"
#include "tools/lib/mus_synth.h"
#include "tools/lib/ogg_write.h"
#include "tools/lib/wav_write.h"

namespace {

constexpr int RATE = 44100;
constexpr float QUALITY = 0.4f;   // about 128 kbit/s: the codec noise at the loop seam stays small

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: musgen score.mus out.ogg [listen.wav]\n");
    return 2;
  }
  std::vector<uint8_t> text;
  if (!LMOW_ReadFile(argv[1], &text)) {
    std::fprintf(stderr, "musgen: %s cannot be read\n", argv[1]);
    return 1;
  }
  MusScore score;
  std::string error;
  if (!MUSR_Parse(std::string_view((const char*)text.data(), text.size()), &score, &error)) {
    std::fprintf(stderr, "musgen: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::vector<int16_t> samples;
  SynthReport report;
  if (!SYNTH_Render(score, RATE, &samples, &error, &report)) {
    std::fprintf(stderr, "musgen: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!OGGW_Write(argv[2], RATE, 2, samples, QUALITY)) {
    std::fprintf(stderr, "musgen: %s cannot be written\n", argv[2]);
    return 1;
  }
  if (argc == 4) {
    if (!WAVW_Write(argv[3], RATE, 2, samples)) {
      std::fprintf(stderr, "musgen: %s cannot be written\n", argv[3]);
      return 1;
    }
    std::printf("%s: %.2f s (%u frames), peak %.1f dBFS before the limiter, rms %.1f dBFS, %.3f %% limited\n",
                argv[1], (double)report.frames / RATE, report.frames, (double)report.peakDb, (double)report.rmsDb,
                (double)report.limited * 100.0);
  }
  return 0;
}
