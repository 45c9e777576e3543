// Cost of the particle system: 5,000 live particles (the game allows 2,000;
// the limit is raised for the measure) with the curves the game's effects
// use, updated and queued on their material each frame, as the world
// update and the world draw do it. No device: queueing only.
//
// Not part of the build. From the repository, after building into build:
//   g++ -O2 -std=c++20 -ffp-contract=off -I. bench/pfx_bench.cpp build/libzembrola_core.a
//       build/tools/libzembrola_tools.a $(pkg-config --libs sdl2 vorbisfile libmpg123)
//       -lGL -lpng -ljpeg -lz -ldl -lpthread -o /tmp/pfx_bench && /tmp/pfx_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "effects/pfx.h"
#include "render/mtl.h"
#include "render/view.h"
#include "shell/mem.h"
#include "tools/lib/pfx_write.h"

namespace {

using Clock = std::chrono::steady_clock;

// Ten fountains of sparks, each spawning a little more than the 500
// particles it keeps alive: the pool stays full.
const char* const EFFECT = R"(
launch
  emitter fountain
  repeat 100000 4
end
emitter fountain
  lifetime 4
  rate 300
  shape sphere
  extent 0.3 0.3 0.3
  direction 0 0 1
  spread 0.4 0.4 0
  speed 3 5
  life 0 1.8 2.2 | 1 1.8 2.2
  size 0.8 1.2
  spin -4 4
  mix 0 1
  types spark star
end
particle spark
  texture TEX_PFX_RED
  atlas 0.5 0.5 0 2 shuffle 0.07
  gravity 4
  drag 0.8
  size 0 0.1 | 0.3 0.2 | 1 0.05
  colour 0 0.8 0.8 0.8 1 | 0.6 0.5 0.5 0.5 1 | 1 0 0 0 0
  colourhigh 0 1 1 1 1 | 0.6 0.6 0.6 0.6 1 | 1 0 0 0 0
end
particle star
  texture TEX_PFX_RED
  atlas 0.5 0.5 1 1
  gravity 3
  drag 1
  size 0 0.2 | 1 0.05
  colour 0 0.7 0.7 0.7 1 | 1 0 0 0 0
end
)";

}  // namespace

int main() {
  constexpr int LIVE = 5000, FRAMES = 2000;
  MEM_F_Init();
  MTL_Init();
  PFX_Reset();
  PFX_SetParticleLimit(LIVE);
  PfxwEffect effect;
  std::vector<uint8_t> block;
  std::string error;
  if (!PFXW_Parse(EFFECT, &effect, &error) || !PFXW_Build(effect, &block, &error))
    return std::printf("effect: %s\n", error.c_str()), 1;
  const int32_t row = PFX_Register("PFX_BENCH", block.data(), (int32_t)block.size());
  for (int i = 0; i < 10; i++) PFX_Spawn(row, Vector{(float)i, 0, 0}, Vector{0, 1, 0}, Vector{0, 0, 1});
  ViewCamera.eye = Vector{0, -10, 2};
  ViewCamera.direction = Vector{0, 1, -0.2f};

  const float dt = 1.0f / 60.0f;
  for (int i = 0; i < 300; i++) PFX_Update(dt);   // until the pool is full
  std::vector<double> times;
  int32_t least = LIVE;
  for (int f = 0; f < FRAMES; f++) {
    const auto start = Clock::now();
    MEM_F_Reset();
    PFX_Update(dt);
    PFX_Render();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    least = std::min(least, PfxParticleCount);
    MTL_ClearAll();
  }
  std::sort(times.begin(), times.end());
  std::printf("%d frames, at least %d live particles: median %.3f ms, best %.3f ms, 99th %.3f ms a frame\n", FRAMES,
              least, times[times.size() / 2], times.front(), times[times.size() * 99 / 100]);
  return 0;
}
