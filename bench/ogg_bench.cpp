// Cost of the music: two of the game's loops streaming at once (as during a
// crossfade), decoded by vorbisfile into their rings by halves and mixed into
// 60 s of 44100 Hz stereo in callback-sized periods, with a sound update
// after every period. Gives the share of one core (best of 3) and the
// longest single update (a half decoded: the frame that pays for it).
//
// Not part of the build. From the repository, after building into build
// (the loops come from its content folder):
//   g++ -O2 -std=c++20 -ffp-contract=off -I. bench/ogg_bench.cpp build/libzembrola_core.a
//       $(pkg-config --libs sdl2 vorbisfile vorbis ogg libmpg123) -lGL -lpng -ljpeg -lz -ldl -lpthread
//       -o /tmp/ogg_bench && /tmp/ogg_bench build
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "sound/csound.h"
#include "sound/ogg.h"
#include "sound/snd.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t RATE = 44100, SECONDS = 60, PERIOD = 1024;

AudioDevice* Offline = nullptr;
AudioResult MakeOffline(AudioDevice** out) {
  *out = Offline = AUD_CreateOffline(RATE);
  return AUDIO_OK;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

}  // namespace

int main(int argc, char** argv) {
  const std::string build = argc > 1 ? argv[1] : "build";
  std::vector<uint8_t> a = ReadFile(build + "/content/gen/music/ls_loop2.ogg");
  std::vector<uint8_t> b = ReadFile(build + "/content/gen/music/silk_loop1.ogg");
  if (a.empty() || b.empty()) {
    std::fprintf(stderr, "the music loops are not built in %s\n", build.c_str());
    return 1;
  }
  AppState.active = AppState.renderEnabled = AppState.inputFocus = 1;
  AUD_SetCreateHook(MakeOffline);
  double best = 1e9, worstUpdate = 0;
  for (int run = 0; run < 3; ++run) {
    SND_ResetState();
    if (!SND_Init()) return 1;
    OGG_Register("OGG_A", a.data(), (int32_t)a.size());
    OGG_Register("OGG_B", b.data(), (int32_t)b.size());
    const int32_t s1 = OGG_Play("OGG_A", true, 1), s2 = OGG_Play("OGG_B", true, 1);
    if (!s1 || !s2) return 1;
    OGG_SetGroup(SND_GROUP_MUSIC, s1);
    OGG_SetGroup(SND_GROUP_MUSIC, s2);
    FrameTimer.smoothedFrameSeconds = (float)PERIOD / RATE;
    std::vector<int16_t> out(PERIOD * 2);
    const auto start = Clock::now();
    for (uint32_t done = 0; done < RATE * SECONDS; done += PERIOD) {
      AUD_Render(Offline, out.data(), PERIOD);
      const auto u = Clock::now();
      SND_Update();
      worstUpdate = std::max(worstUpdate, std::chrono::duration<double>(Clock::now() - u).count());
    }
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    SND_Destroy();
  }
  std::printf("2 streams, %u s of audio: decoded and mixed in %.3f s, %.2f %% of one core (best of 3); "
              "longest update %.1f ms\n", SECONDS, best, best / SECONDS * 100.0, worstUpdate * 1000.0);
  return 0;
}
