// libFuzzer target for the particle-effect reader: any bytes read as a
// block; an effect that reads is walked through every record, index and
// curve array to the counts it gives, so a check that lets a bad count or
// index through shows up as a read out of bounds.
// fuzz-sources: effects/pfxblock.cpp
// fuzz-seeds: build*/content/gen/effects/*.pfx
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "effects/pfxblock.h"

namespace {

volatile float sink;

template <int N>
void Walk(const KeyCurveN<N>& c) {
  for (int32_t i = 0; i < c.count; i++) {
    sink = sink + c.times[i];
    for (int k = 0; k < N; k++) sink = sink + c.values[k][i];
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  // Exactly the input's size, so a read past it is caught.
  uint8_t* block = (uint8_t*)std::malloc(size ? size : 1);
  if (!block) return 0;
  std::memcpy(block, data, size);
  ParticleEffect* e = new ParticleEffect();
  if (PFX_ReadBlock(block, (int32_t)size, e, nullptr)) {
    for (int32_t i = 0; i < e->launchCount; i++) {
      const EmitterDef& d = e->emitters[e->launches[i].emitter];
      sink = sink + d.lifeMin + e->launches[i].offset.x;
    }
    for (int32_t i = 0; i < e->emitterCount; i++) {
      const EmitterDef& d = e->emitters[i];
      for (int32_t k = 0; k < d.typeCount; k++) sink = sink + e->particles[d.types[k]].gravity;
      Walk(d.rate);
      Walk(d.lifetime);
      Walk(d.size);
      Walk(d.spin);
      Walk(d.mix);
      Walk(d.speed);
      Walk(d.extent);
      Walk(d.direction);
      Walk(d.spread);
    }
    for (int32_t i = 0; i < e->particleCount; i++) {
      const ParticleDef& p = e->particles[i];
      for (int32_t k = 0; k < p.attachCount; k++) sink = sink + e->emitters[p.attach[k]].lifeSpread;
      sink = sink + (float)std::strlen(p.texture) + (float)(p.lastFrame - p.firstFrame);
      Walk(p.size);
      Walk(p.spinScale);
      Walk(p.low);
      Walk(p.high);
    }
  }
  delete e;
  std::free(block);
  return 0;
}
