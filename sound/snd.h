// Samples, play channels, volume groups and looping emitters: every sound
// effect of the game. SND_Init at start-up, SND_Update once per frame (and at
// once when the window loses focus), SND_Reset per level, SND_Destroy at exit.
// While sound is disabled (NOSOUND, or a device that would not start) every
// call returns at once with 0, none or -1.
#pragma once
#include <cstdint>

class CSound;
class AudioBuffer;
class SoundManager;

constexpr int     SND_MAX_SAMPLES   = 100;   // sample ids 3..99; 0 is none
constexpr int     SND_FIRST_SAMPLE  = 3;
constexpr int     SND_MAX_CHANNELS  = 50;
constexpr int     SND_MAX_EMITTERS  = 16;
constexpr int     SND_NAME_SIZE     = 32;    // at most 31 characters
constexpr int32_t SND_NATURAL_PITCH = 22050; // frequency value of a sample's own rate
constexpr int     SND_HANDLE_SHIFT  = 24;    // handle = slot << 24 | serial
constexpr int32_t SND_SERIAL_END    = (1 << 24) - 1;   // serials run 1..2^24-2

enum : int32_t { SND_GROUP_GAME = 0, SND_GROUP_INTERFACE = 1, SND_GROUP_MUSIC = 2 };

struct SoundSample {
  char    name[SND_NAME_SIZE];
  CSound* sound;          // none while the row is free
  int32_t sampleRate;     // Hz
  int32_t dataSize;       // bytes of PCM in each buffer
};

struct SoundChannel {
  int32_t      handle;            // 0 while free
  int32_t      group;             // SND_GROUP_*; other values take no group volume
  SoundSample* sample;
  AudioBuffer* buffer;            // none after a failed pre-play: counts as not playing
  float        volume;            // 0..1, the caller's
  float        level;             // 0..1, moved by fades
  float        fadeTarget;
  float        fadeTime;          // seconds; 0: no fade
  float        lastAttenuation;   // -1 after a play, so the first application sets the buffer
  float        value;             // SND_SetChannelValue; nothing reads it
  uint8_t      applyPending;      // SND_SetLevel waits for the next update
};

struct SoundEmitter {
  char    name[SND_NAME_SIZE];    // a sample, or with a leading 'O' an Ogg stream
  int32_t handle;                 // play handle or stream id while sounding, else 0
  float   fadeIn, fadeOut;        // seconds
  float   pending;                // -1: none
  float   level;                  // 0..maxLevel
  float   maxLevel;
  float   pitch;                  // 0: natural, else SND_SetFrequency units
  uint8_t requested, autoClear, stopWhenSilent;
  int32_t group;                  // always SND_GROUP_GAME
};

struct SoundStateRec {
  uint8_t disabled = 0;
  uint8_t mute = 0;
  float   soundVolume = 0.8f;     // groups 0 and 1
  float   musicVolume = 0.6f;     // group 2
  float   focus = 1.0f;           // 1 or 0, recomputed by every update
  uint8_t dirty = 0;              // every channel and stream re-applies at the next update
  int32_t serial = 1;
  int32_t nextPitch = SND_NATURAL_PITCH;
  SoundChannel* lastPlayed = nullptr;   // the target of setters given handle 0
  SoundManager* manager = nullptr;
};
extern SoundStateRec SoundState;

/*---- start, stop and the frame ----*/

bool SND_Init();       // false when the device would not start (sound then disabled for the run)
void SND_Destroy();
void SND_Reset();      // game sounds and emitters of the level go; interface sounds and music stay
void SND_Update();     // fades, ended plays, emitters, then streams and music

/*---- samples ----*/

// WAV data of the canonical 44-byte header form, checked against its size.
struct SndWaveInfo {
  uint16_t channels, bits;
  uint32_t rate;
  uint16_t blockAlign;
  const uint8_t* pcm;     // at offset 44
  int32_t  bufferSize;    // data size - 8: the last 8 bytes are never played
};
// True when the bytes are a WAV we can play: RIFF/WAVE with "fmt " at 12 and
// "data" at 36, PCM, 1 or 2 channels, 8 or 16 bits, 100..65535 Hz, at least one
// block of sound and a data chunk that ends inside the bytes.
bool SND_ParseWave(const uint8_t* bytes, int32_t size, SndWaveInfo* out);

int32_t SND_LoadWave(const char* name, const uint8_t* bytes, int32_t size);   // sample id or 0
// The archive's target for SND items (registered by SND_Init).
void    SND_LoadItem(const char* cid, uint8_t* data, int32_t size);
int32_t SND_Find(const char* name);          // exact name; 0 when absent
int32_t SND_BufferCount(const char* name);   // simultaneous plays of a sample
const SoundSample* SND_Sample(int32_t id);   // none for a free or bad id

/*---- plays (handle 0: the last-played channel; a stale handle does nothing) ----*/

// Frequency in units where 22050 is the natural rate, -1 the next pitch.
// Volume 0..1, pan -1 (left) to 1 (right). Gives the handle or 0.
int32_t SND_Play(int32_t id, bool loop, int32_t frequency, float volume, float pan);
void SND_SetNextPitch(float value);          // stores value x 0.5: 44100 means natural
void SND_SetGroup(int32_t group, int32_t handle);
void SND_SetVolume(float volume, int32_t handle);   // applied at once
void SND_SetLevel(float level, int32_t handle);     // applied at the next update
void SND_Fade(float target, float time, int32_t handle);
void SND_SetFrequency(float value, int32_t handle);
void SND_SetPan(float pan, int32_t handle);
void SND_SetChannelValue(float value, int32_t handle);
void SND_Stop(int32_t handle);
void SND_StopChannel(int32_t channel);
void SND_StopAll(bool onlyGame);
SoundChannel* SND_Channel(int32_t handle);
void SND_ApplyVolume(SoundChannel* channel);

// The attenuation curve shared with the streams: 0 is full loudness, 1 silence.
float SND_Attenuation(float level, float volume, int32_t group);
// One update of a running fade, shared with the streams: the level moves
// toward the target by dt / fade time, and the fade ends (fade time 0) at it.
void SND_StepFade(float* level, float target, float* fadeTime, float dt);

/*---- volumes ----*/

void SND_SetSoundVolume(float v);
void SND_SetMusicVolume(float v);
void SND_SetMute(bool mute);
void SND_SetFocusVolume(float f);
void SND_MarkVolumesDirty();

/*---- emitters ----*/

int32_t SND_AddEmitter(const char* name, float fadeIn, float fadeOut, float maxLevel, bool autoClear,
                       bool stopWhenSilent);   // index, or -1 when 16 exist
void SND_RequestEmitter(int32_t index, bool requested, float target);
void SND_SetEmitterMax(int32_t index, float value);
const SoundEmitter* SND_Emitter(int32_t index);   // none for a bad index
int32_t SND_EmitterCount();

// Back to the state of a fresh run: device released, tables cleared (the
// streams, music and MP3 player too), not disabled (tests only).
void SND_ResetState();
