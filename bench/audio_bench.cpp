// Cost of the software mixer: 32 looping voices, mono and stereo, every one
// resampled from 22050 Hz at its own rate, with its own volume and pan, mixed
// into 10 s of 44100 Hz stereo in callback-sized periods.
//
// Not part of the build. From the repository, after building into build:
//   g++ -O2 -std=c++20 -ffp-contract=off -I. bench/audio_bench.cpp build/libzembrola_core.a
//       $(pkg-config --libs sdl2 vorbisfile libmpg123) -lGL -lpng -ljpeg -lz -ldl -lpthread
//       -o /tmp/audio_bench && /tmp/audio_bench
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/audio.h"

namespace {

constexpr int VOICES = 32;
constexpr uint32_t RATE = 44100, SECONDS = 10, PERIOD = 1024;

double MixOnce() {
  AudioDevice* device = AUD_CreateOffline(RATE);
  std::vector<AudioBuffer*> voices;
  for (int i = 0; i < VOICES; ++i) {
    const AudioFormat f = AUD_MakeFormat(i % 2 ? 2 : 1, 22050, 16);
    AudioBufferDesc desc;
    desc.bytes = 22050 * f.blockAlign;
    desc.format = &f;
    AudioBuffer* b = nullptr;
    if (device->CreateBuffer(desc, &b) != AUDIO_OK) return -1;
    void* p;
    uint32_t n;
    b->Lock(0, desc.bytes, &p, &n, nullptr, nullptr);
    for (uint32_t k = 0; k < n / 2; ++k) static_cast<int16_t*>(p)[k] = (int16_t)(3000 * std::sin(k * 0.01f * (i + 1)));
    b->Unlock(p, n, nullptr, 0);
    b->SetFrequency(17000 + i * 1111);
    b->SetVolume(-300 * (i % 5));
    b->SetPan(-5000 + 300 * i);
    b->Play(AUDIO_PLAY_LOOPING);
    voices.push_back(b);
  }
  std::vector<int16_t> out(PERIOD * 2);
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t done = 0; done < RATE * SECONDS; done += PERIOD) AUD_Render(device, out.data(), PERIOD);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (AudioBuffer* b : voices) delete b;
  delete device;
  return s;
}

}  // namespace

int main() {
  double best = 1e9;
  for (int run = 0; run < 5; ++run) best = std::min(best, MixOnce());
  std::printf("%d voices, %u s of audio: mixed in %.3f s, %.2f %% of one core (best of 5)\n", VOICES, SECONDS, best,
              best / SECONDS * 100.0);
  return 0;
}
