// libFuzzer target for the WAV reader of the sample loader: whatever the
// bytes, they are refused or read strictly inside their size.
#include "sound/snd.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  SndWaveInfo info;
  if (SND_ParseWave(data, (int32_t)size, &info)) {
    // Everything the loader would copy into the sound's buffers.
    volatile uint8_t sink = 0;
    for (int32_t i = 0; i < info.bufferSize; ++i) sink = (uint8_t)(sink + info.pcm[i]);
    if (info.bufferSize < info.blockAlign) __builtin_trap();
  }
  return 0;
}
