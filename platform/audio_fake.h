// A recording stand-in for the sound device, for tests that count calls or
// need a call to fail. It wraps an offline mixer, so what it plays can still
// be rendered and checked.
#pragma once
#include "platform/audio.h"

#include <cstdint>
#include <string>
#include <vector>

struct FakeAudioCall {
  std::string op;     // "SetVolume", "Play", "Stop", "SetPan", "SetFrequency", "SetCurrentPosition", ...
  int32_t buffer;     // order of creation from 1 (primary buffers too); 0 for device calls
  int64_t value;      // the argument, when the call has one
};

struct FakeAudioState {
  // Results to give instead of doing the call; AUDIO_OK lets it through.
  AudioResult create = AUDIO_OK;          // AUD_Create
  AudioResult cooperative = AUDIO_OK;
  AudioResult createBuffer = AUDIO_OK;    // voices only
  AudioResult createPrimary = AUDIO_OK;
  AudioResult setFormat = AUDIO_OK;
  AudioResult duplicate = AUDIO_OK;
  AudioResult play = AUDIO_OK;
  AudioResult setPosition = AUDIO_OK;
  AudioResult status = AUDIO_OK;
  AudioResult lock = AUDIO_OK;
  AudioResult restore = AUDIO_OK;
  int32_t lostCount = 0;                  // GetStatus reports LOST while above 0; each Restore lowers it

  std::vector<FakeAudioCall> calls;
  AudioDevice* inner = nullptr;           // the offline mixer behind the live fake device
  int32_t buffersMade = 0;

  int Count(const char* op, int32_t buffer = -1) const;   // buffer -1: any
  const FakeAudioCall* Last(const char* op, int32_t buffer = -1) const;
};
extern FakeAudioState FakeAudio;

// Puts the fake behind AUD_Create (with fresh state) / takes it away again.
void FAKEAUDIO_Install();
void FAKEAUDIO_Remove();
// Mixes frames on the live fake device's mixer; false when there is none.
bool FAKEAUDIO_Render(int16_t* out, uint32_t frames);
// The creation number of a buffer the fake made, 0 for any other.
int32_t FAKEAUDIO_BufferId(AudioBuffer* buffer);
