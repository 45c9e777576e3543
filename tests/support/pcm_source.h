// A PCM source that takes the place of the Ogg decoder in the sound suites:
// frames whose values tell them apart, with the failures a test asks for.
#pragma once
#include <cstdint>

#include "sound/ogg.h"

namespace testpcm {

struct Settings {
  int32_t frames = 30000;        // length of the data
  int32_t channels = 2;
  int32_t rate = 44100;
  bool    refuse = false;        // the open fails: no Ogg Vorbis stream
  bool    nothingAfterSeek = false;
  int32_t damagedReads = 0;      // reads that fail before the data comes
  int     seeks = 0, opens = 0, deleted = 0;
};
// What the next sources do, and what they did.
extern Settings Pcm;

// The value of a frame and channel of the data.
int16_t SampleOf(int32_t frame, int channel);
// For OGG_SetDecoderMaker.
OggDecoder* Make();

}  // namespace testpcm
