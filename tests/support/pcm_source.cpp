/*
 * Serves computed PCM through the OggDecoder interface. Its sources share the global Pcm: they
 * take length, format and failures from it while they run, and add their opens, seeks and
 * deletions to its counters.
 */
#include "support/pcm_source.h"

#include <algorithm>
#include <cstring>

namespace testpcm {

Settings Pcm;

int16_t SampleOf(int32_t frame, int channel) {
  // Frame 1 gives 7919 - 30000 = -22081 on channel 0 and -22070 on channel 1; the 64-bit product
  // cannot overflow.
  return (int16_t)(((int64_t)frame * 7919) % 60000 - 30000 + channel * 11);
}

namespace {

class Source final : public OggDecoder {
public:
  ~Source() override { Pcm.deleted++; }
  bool Open(OggStream*) override {
    Pcm.opens++;
    return !Pcm.refuse;
  }
  int32_t Channels() override { return Pcm.channels; }
  int32_t Rate() override { return Pcm.rate; }
  int32_t Read(uint8_t* out, int32_t bytes) override {
    // A failed read leaves pos alone, so no frames are lost.
    if (damaged < Pcm.damagedReads) return ++damaged, -3;
    if (Pcm.nothingAfterSeek && seeked) return 0;
    const int32_t frame = Pcm.channels * 2;
    // A decoder hands out a packet at a time.
    const int32_t n = std::min({bytes / frame, Pcm.frames - pos, 4096});
    for (int32_t k = 0; k < n; ++k)
      for (int c = 0; c < Pcm.channels; ++c) {
        const int16_t v = SampleOf(pos + k, c);
        std::memcpy(out + (size_t)(k * frame + c * 2), &v, 2);
      }
    pos += n;
    return n * frame;
  }
  bool SeekStart() override {
    Pcm.seeks++;
    pos = 0;
    seeked = true;
    return true;
  }

private:
  int32_t pos = 0;
  int32_t damaged = 0;
  bool seeked = false;
};

}  // namespace

OggDecoder* Make() { return new Source(); }

}  // namespace testpcm
