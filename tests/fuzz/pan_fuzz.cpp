// libFuzzer target for the animation-block view: any bytes, validated as a
// block; a block that passes is walked through every key, bone record and
// event text the view gives, so a check that lets a bad offset through
// shows up as a read past the end. The playback's arithmetic on what passed
// must stay finite too.
// fuzz-sources: effects/pan.cpp
// fuzz-seeds: build/content/gen/puppets/*.pan
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "effects/pan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  // Exactly the input's size, so a read past it is caught.
  uint8_t* block = (uint8_t*)std::malloc(size ? size : 1);
  if (!block) return 0;
  std::memcpy(block, data, size);
  const char* reason = nullptr;
  if (PAN_Validate(block, (int32_t)size, &reason)) {
    const PanView view(block, (int32_t)size);
    volatile float sink = 0;
    const float length = view.Length();
    const float step = 0.016f / view.TimeScale();
    if (!std::isfinite(step) || !std::isfinite(length)) std::abort();
    for (int32_t k = 0; k < view.KeyCount(); k++) {
      sink = sink + view.KeyTime(k) + view.Root(k).x + view.Root(k).y + view.Root(k).z;
      for (int32_t b = 0; b < view.BoneCount(); b++) {
        const PanBoneKey key = view.BoneKey(k, b);
        sink = sink + key.direction.x + key.up.y + key.scale.z;
      }
      if (const char* text = view.EventText(k)) sink = sink + (float)std::strlen(text);
    }
    (void)sink;
  }
  std::free(block);
  return 0;
}
