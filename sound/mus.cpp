// The music sequencer over the Ogg streams: the built-in tracks of the title,
// arcade and puzzle play, their steps, crossfades and waits. MUS_Play comes
// from the game modes; MUS_Update runs last in every sound update.
#include "sound/mus.h"

#include "shell/app.h"
#include "sound/mp3.h"
#include "sound/ogg.h"
#include "sound/snd.h"

#include <cstring>

MusicStateRec MusicState;

namespace {

constexpr float MODE_FADE_TIME = 0.5f;   // the old track fades out over this when another is chosen

const MusicTrack MusicTracks[] = {
  {"MUS_TITLE", 0.0f, 0.8f, 0.5f,
   {"SND_TIME_LOOP1", "SND_TIME_LOOP3"},
   {0, 0, 1, 0, 0, 1, 1, MUS_STEP_RESTART}},
  {"MUS_ARCADE", 0.2f, 0.55f, 0.5f,
   {"SND_LS_LOOP1", "SND_LS_LOOP2", "SND_LS_LOOP3"},
   {0, 0, 1, 1, 2, 2, MUS_STEP_RESTART}},
  {"MUS_PUZZLE", 0.2f, 0.55f, 0.5f,
   {"SND_SILK_LOOP1", "SND_SILK_LOOP2", "SND_SILK_LOOP6"},
   {0, 1, 2, 2, 0, 2, 1, MUS_STEP_RESTART}},
  {nullptr, 0, 0, 0, {}, {}},
};

bool Disabled() { return SoundState.disabled != 0; }

// The value of a step, MUS_STEP_END past the table.
int32_t StepValue(const MusicTrack* t, int32_t step) {
  return t && step >= 0 && step < MUS_MAX_STEPS ? t->steps[step] : MUS_STEP_END;
}

// The segment a step value names, or none.
const char* SegmentName(const MusicTrack* t, int32_t value) {
  return t && value >= 0 && value < MUS_MAX_SEGMENTS ? t->segments[value] : nullptr;
}

bool Looping(const MusicTrack* t) { return t->crossfade != 0.0f; }

// Starts the segment of the current step as a music stream at volume.
int32_t StartSegment(const MusicTrack* t, float volume) {
  const char* name = SegmentName(t, StepValue(t, MusicState.step));
  const int32_t id = name ? OGG_Play(name, Looping(t), volume) : 0;
  if (id) OGG_SetGroup(SND_GROUP_MUSIC, id);
  return id;
}

}  // namespace

const MusicTrack* MUS_FindTrack(const char* name) {
  if (!name) return nullptr;
  for (const MusicTrack* t = MusicTracks; t->name; ++t)
    if (std::strcmp(t->name, name) == 0) return t;
  return nullptr;
}

void MUS_Init() {
  if (Disabled()) return;
  MusicState = MusicStateRec{};
}

void MUS_Play(const char* name, bool crossfade) {
  if (Disabled()) return;
  MP3_Enable();
  if (!name) {
    if (MusicState.stream) OGG_Fade(0.0f, MODE_FADE_TIME, MusicState.stream);
    MusicState.track = nullptr;
    MusicState.stream = 0;
    return;
  }
  const MusicTrack* t = MUS_FindTrack(name);
  if (!t || t == MusicState.track) return;
  MusicState.wait = 0;
  if (MusicState.stream) {
    if (crossfade) {
      OGG_Fade(0.0f, MODE_FADE_TIME, MusicState.stream);
      MusicState.wait = MODE_FADE_TIME;   // the new track starts once the old one is gone
    } else {
      OGG_Stop(MusicState.stream);
    }
  }
  MusicState.track = t;
  MusicState.step = 0;
  MusicState.stream = 0;
  MusicState.start = 1;
}

void MUS_Stop() {
  if (Disabled()) return;
  OGG_Stop(MusicState.stream);
  MusicState.stream = 0;
  MusicState.track = nullptr;
}

int32_t MUS_NextStep() {
  if (Disabled() || !MusicState.track) return MUS_STEP_END;
  MusicState.step += 1;
  const int32_t value = StepValue(MusicState.track, MusicState.step);
  if (value == MUS_STEP_RESTART) MusicState.step = 0;
  else if (value == MUS_STEP_END) MusicState.track = nullptr;
  else if (value == MUS_STEP_STAY) MusicState.step -= 1;
  return value;
}

void MUS_Update() {
  if (Disabled()) return;
  MusicStateRec& m = MusicState;
  if (m.wait > 0.0f) {
    m.wait -= FrameTimer.smoothedFrameSeconds;
    return;
  }
  if (m.stream) {
    OggStream* s = OGG_Stream(m.stream);
    if (!s || !OGG_IsPlaying(m.stream)) {
      m.stream = 0;
    } else if (s->endCue) {
      const MusicTrack* t = m.track;
      const char* next = SegmentName(t, StepValue(t, m.step));
      if (t && Looping(t) && next && std::strcmp(next, s->name) == 0) {
        // The next step is this segment again: it simply goes on looping.
        m.wait = 2.0f * t->crossfade;
        MUS_NextStep();
        s->endCue = 0;
        s->endPosition = 0;
        s->endHalf = 0;
      } else if (t && Looping(t)) {
        OGG_Fade(0.0f, t->crossfade, m.stream);
        m.stream = 0;
      } else {
        OGG_Stop(m.stream);
        m.stream = 0;
      }
    }
  }
  const MusicTrack* t = m.track;
  if (!t) return;
  const bool mp3 = MP3_IsPlaying();
  if (mp3) m.held = 1;
  if (m.held && !mp3 && m.stream) {
    m.held = 0;
    OGG_SetVolume(t->volume, m.stream);
  }
  if (m.stream) return;

  if (m.start) {
    m.start = 0;
    m.stream = StartSegment(t, 0.0f);
    if (t->fadeIn > 0.0f) {
      OGG_SetLevel(0.0f, m.stream);
      OGG_Fade(1.0f, t->fadeIn, m.stream);
      OGG_SetVolume(t->volume, m.stream);
    } else if (!mp3) {
      OGG_SetVolume(t->volume, m.stream);
    }
    MUS_NextStep();
  } else if (StepValue(t, m.step) == MUS_STEP_SWITCH) {
    // The track to switch to is named by the segment the following step indexes.
    const char* name = SegmentName(t, StepValue(t, m.step + 1));
    MUS_Stop();
    MUS_Play(name, true);
    MUS_NextStep();
  } else {
    m.stream = StartSegment(t, mp3 ? 0.0f : t->volume);
    MUS_NextStep();
  }
}
