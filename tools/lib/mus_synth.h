// The synthesiser of the game's music: a score (mus_score.h) played by
// oscillator voices with envelopes and filters and a filtered-noise drum
// kit, with a shared room reverb and echo. The result is an exact loop: what
// rings on past the loop's end (release tails, echoes, the room) is folded
// back into its start, so the end joins the start without a click.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/lib/mus_score.h"

struct SynthReport {
  uint32_t frames = 0;      // the loop's length
  float    peakDb = -120;   // after levelling, before the limiter
  float    rmsDb = -120;    // after levelling and the limiter
  float    limited = 0;     // share of frames the limiter turned down
};

// Interleaved stereo 16-bit at rate; false with a message for an empty score.
bool SYNTH_Render(const MusScore& score, int rate, std::vector<int16_t>* out, std::string* error,
                  SynthReport* report = nullptr);
