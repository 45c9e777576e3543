// The music sequencer: a track names up to ten looping Ogg segments and the
// order of its steps; each segment loops until its end cue, then the next one
// starts while the old one fades out. The game modes choose the track; the
// sound update drives MUS_Update after the streams.
#pragma once
#include <cstdint>

constexpr int MUS_MAX_SEGMENTS = 10;
constexpr int MUS_MAX_STEPS    = 50;

// Step values besides a segment index 0..9.
enum : int32_t {
  MUS_STEP_RESTART = -1,   // back to the first step
  MUS_STEP_END     = -2,   // the track ends
  MUS_STEP_STAY    = -3,   // the previous segment repeats for ever
  MUS_STEP_SWITCH  = -4,   // on to the track named by the segment the following step indexes
};

struct MusicTrack {
  const char* name;        // none ends the table
  float       fadeIn;      // seconds; 0: the first segment starts at full volume
  float       volume;
  float       crossfade;   // seconds; 0: segments are one-shots that stop at their cue
  const char* segments[MUS_MAX_SEGMENTS];
  int32_t     steps[MUS_MAX_STEPS];
};

struct MusicStateRec {
  const MusicTrack* track;   // none: no music is chosen
  int32_t stream;            // Ogg stream id, 0: none
  int32_t step;
  float   wait;              // seconds before anything else happens
  uint8_t start;             // the track has just been chosen
  uint8_t held;              // the user's MP3s had silenced the music
};
extern MusicStateRec MusicState;

void MUS_Init();
// Chooses the track by name (none fades the music out). The same track again
// changes nothing; with crossfade the old one fades out over 0.5 s first.
void MUS_Play(const char* name, bool crossfade);
void MUS_Stop();          // stops the stream at once and forgets the track
int32_t MUS_NextStep();   // advances and gives the new step's value
void MUS_Update();

// The built-in track of a name, or none.
const MusicTrack* MUS_FindTrack(const char* name);
