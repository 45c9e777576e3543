// The sound device the game's sound layer stands on: one output and any number
// of PCM buffers, every buffer a voice mixed in software at the output rate.
// Calls come from the game thread only; the mixer runs in SDL's audio thread
// and shares nothing with the game but what the device lock guards.
#pragma once
#include <cstdint>

struct PlatformWindow;

// Result codes; 0 is success, every failure is negative.
using AudioResult = int32_t;
constexpr AudioResult AUDIO_OK                 = 0;
constexpr AudioResult AUDIOERR_INVALIDPARAM    = (int32_t)0x80070057;
constexpr AudioResult AUDIOERR_OUTOFMEMORY     = (int32_t)0x8007000E;
constexpr AudioResult AUDIOERR_NODRIVER        = (int32_t)0x88780078;
constexpr AudioResult AUDIOERR_ALLOCATED       = (int32_t)0x8878000A;
constexpr AudioResult AUDIOERR_BUFFERLOST      = (int32_t)0x88780096;
constexpr AudioResult AUDIOERR_INVALIDCALL     = (int32_t)0x88780032;
constexpr AudioResult AUDIOERR_INVALIDARG      = AUDIOERR_INVALIDPARAM;  // the same code, as on Windows
constexpr AudioResult AUDIOERR_FAIL            = (int32_t)0x80004005;
constexpr AudioResult AUDIOERR_NOTIMPL         = (int32_t)0x80004001;
constexpr AudioResult AUDIOERR_NOTINITIALIZED  = (int32_t)0x800401F0;

// The name of a result in the sound's terms ("DS_OK", "DSERR_INVALIDPARAM",
// "E_FAIL", ...) from the result-name registry, or none for an unknown code.
const char* AUD_ResultName(AudioResult result);

// The platform's own words for the last failure of AUD_Create (for the log).
const char* AUD_ErrorText();

struct AudioFormat {
  uint16_t channels = 2;          // 1 or 2
  uint16_t bits = 16;             // 8 (unsigned) or 16 (signed)
  uint32_t rate = 44100;          // frames per second
  uint16_t blockAlign = 4;        // channels x bits / 8
  uint32_t bytesPerSecond = 176400;
};
// The format of interleaved PCM with these channels, rate and bits.
inline AudioFormat AUD_MakeFormat(uint16_t channels, uint32_t rate, uint16_t bits) {
  AudioFormat f;
  f.channels = channels;
  f.bits = bits;
  f.rate = rate;
  f.blockAlign = (uint16_t)(channels * bits / 8);
  f.bytesPerSecond = rate * f.blockAlign;
  return f;
}

// Creation flags. Control flags are accepted and every control is always there.
constexpr uint32_t AUDIO_PRIMARY        = 0x0001;  // the output's format, not a voice
constexpr uint32_t AUDIO_STATIC         = 0x0002;
constexpr uint32_t AUDIO_CTRLFREQUENCY  = 0x0020;
constexpr uint32_t AUDIO_CTRLPAN        = 0x0040;
constexpr uint32_t AUDIO_CTRLVOLUME     = 0x0080;
constexpr uint32_t AUDIO_GLOBALFOCUS    = 0x8000;  // focus is never looked at: the game mutes itself

constexpr uint32_t AUDIO_PLAY_LOOPING   = 0x0001;
constexpr uint32_t AUDIO_STATUS_PLAYING = 0x0001;
constexpr uint32_t AUDIO_STATUS_LOST    = 0x0002;  // never reported: a software buffer is never lost
constexpr uint32_t AUDIO_STATUS_LOOPING = 0x0004;

constexpr int32_t  AUDIO_VOLUME_MIN = -10000;      // hundredths of a decibel; this and below is silence
constexpr int32_t  AUDIO_VOLUME_MAX = 0;
constexpr int32_t  AUDIO_PAN_LEFT   = -10000;
constexpr int32_t  AUDIO_PAN_RIGHT  = 10000;
constexpr uint32_t AUDIO_FREQUENCY_ORIGINAL = 0;
constexpr uint32_t AUDIO_FREQUENCY_MIN = 100;
constexpr uint32_t AUDIO_FREQUENCY_MAX = 100000;
constexpr uint32_t AUDIO_BUFFER_MAX = 0x0FFFFFFF;  // bytes

constexpr uint32_t AUDIO_COOP_PRIORITY = 2;
constexpr int32_t  AUDIO_3D_DEFAULT = 0;           // no 3D processing is done whatever is asked

struct AudioBufferDesc {
  uint32_t flags = 0;
  uint32_t bytes = 0;               // 0 for the primary buffer
  const AudioFormat* format = nullptr;  // none for the primary buffer
  int32_t  algorithm = AUDIO_3D_DEFAULT;
};

// A PCM buffer and its voice. Deleting it is the release: it stops at once,
// and the data lives on while a duplicate still uses it.
class AudioBuffer {
public:
  virtual ~AudioBuffer() = default;
  // Starts from the current position; on a playing buffer only the looping
  // flag changes. A one-shot stops at its end and rewinds to 0; a loop wraps.
  virtual AudioResult Play(uint32_t flags) = 0;
  // Stops and keeps the position.
  virtual AudioResult Stop() = 0;
  // PLAYING (and LOOPING) while the voice sounds; never LOST.
  virtual AudioResult GetStatus(uint32_t* status) = 0;
  // Takes effect at once, also while playing. Beyond the size: INVALIDPARAM.
  virtual AudioResult SetCurrentPosition(uint32_t byteOffset) = 0;
  // Play cursor: the next byte the mixer reads. Write cursor: the first byte
  // past what the mixer may already have taken (one output period ahead).
  virtual AudioResult GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
  // Hundredths of a decibel, AUDIO_VOLUME_MIN..0; out of range: INVALIDPARAM.
  virtual AudioResult SetVolume(int32_t volume) = 0;
  virtual AudioResult GetVolume(int32_t* volume) = 0;
  // -10000..10000. 0 keeps both sides at full level; a positive pan lowers
  // the left side by pan/100 dB, a negative one the right; +-10000 silences it.
  virtual AudioResult SetPan(int32_t pan) = 0;
  virtual AudioResult GetPan(int32_t* pan) = 0;
  // Hz; 0 is the buffer's own rate; outside 100..100000: INVALIDPARAM, unchanged.
  virtual AudioResult SetFrequency(uint32_t hz) = 0;
  virtual AudioResult GetFrequency(uint32_t* hz) = 0;
  // Any region, also of a playing buffer; a region running past the end
  // wraps into a second part. The pointers are a copy of the data: it is
  // written back by Unlock (with the byte counts actually written) in one copy.
  virtual AudioResult Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* bytes1,
                           void** part2, uint32_t* bytes2) = 0;
  virtual AudioResult Unlock(void* part1, uint32_t bytes1, void* part2, uint32_t bytes2) = 0;
  // A software buffer is never lost: always AUDIO_OK.
  virtual AudioResult Restore() = 0;
  // Only for the primary buffer: the output's format. A voice: INVALIDCALL.
  virtual AudioResult SetFormat(const AudioFormat& format) = 0;
};

// The output. Deleting it closes it; buffers left over then fail with
// NOTINITIALIZED and are still deleted by their owners.
class AudioDevice {
public:
  virtual ~AudioDevice() = default;
  // Accepted and ignored (there is no other program to share with).
  virtual AudioResult SetCooperativeLevel(PlatformWindow* window, uint32_t level) = 0;
  // The primary buffer (AUDIO_PRIMARY, no format, no size) or a voice. A voice
  // needs 1 or 2 channels, 8 or 16 bits, a rate of 100..100000 Hz, the block
  // align that goes with them and at least one block: otherwise INVALIDPARAM.
  virtual AudioResult CreateBuffer(const AudioBufferDesc& desc, AudioBuffer** out) = 0;
  // A new voice over the same data, with the original's volume, pan and
  // frequency; stopped, at position 0.
  virtual AudioResult DuplicateBuffer(AudioBuffer* original, AudioBuffer** out) = 0;
  // The output format the mixer produces (the primary buffer's format).
  virtual AudioFormat OutputFormat() = 0;
};

// Opens the default output at 44100 Hz, 16-bit stereo (NODRIVER when there is
// none; AUD_ErrorText says why). A hook set by AUD_SetCreateHook takes its place.
AudioResult AUD_Create(AudioDevice** out);
void AUD_SetCreateHook(AudioResult (*hook)(AudioDevice** out));   // none: the real output

// A device with no output: nothing mixes until AUD_Render asks (tests, benchmarks).
AudioDevice* AUD_CreateOffline(uint32_t rate = 44100);
// An output paced by its caller: while on, the voices move only by the frames
// AUD_Render mixes, never by the output's own clock, and the output plays
// what was mixed (silence while nothing is; beyond a third of a second queued
// the oldest goes). A run on a fixed frame time thus sounds the same
// whatever the machine's load. False for a device that is not ours.
bool AUD_SetPaced(AudioDevice* device, bool on);
// Mixes frames of interleaved stereo into out (none: they are only played)
// and advances every voice, as one audio callback would. Only for an offline
// or paced device; false otherwise.
bool AUD_Render(AudioDevice* device, int16_t* out, uint32_t frames);

// The gains the mixer applies: 10^(volume/2000), 0 at AUDIO_VOLUME_MIN and below.
float AUD_VolumeGain(int32_t volume);
void  AUD_PanGains(int32_t pan, float* left, float* right);
