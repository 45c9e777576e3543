// The thin layer over the sound device: the one SoundManager, and a CSound per
// sample owning its buffers (the first plus duplicates sharing its data) and
// the wave source they are filled from. Driven by the sample player (snd.h).
#pragma once
#include "platform/audio.h"

#include <cstdint>
#include <vector>

struct PlatformWindow;

// Reads a sample's PCM from memory. It keeps its own copy of the bytes: the
// archive frees a sample's item once the next item is read, and a refill
// must still find them.
class CWaveSource {
public:
  AudioResult OpenFromMemory(const uint8_t* data, uint32_t size, const AudioFormat& format, uint32_t flags);
  AudioResult ResetFile();                                    // read position back to the data start
  AudioResult Read(uint8_t* buffer, uint32_t n, uint32_t* count);   // from the read position, which stays
  AudioResult Close();

  AudioFormat format;
  const uint8_t* dataStart = nullptr;
  const uint8_t* readPos = nullptr;
  uint32_t dataSize = 0;
  uint8_t fromMemory = 1;
private:
  std::vector<uint8_t> bytes;
};

constexpr uint32_t WAVE_READ = 0x0000;   // the only open flag a memory source takes

class CSound {
public:
  // Takes the buffers, fills the first with the data and rewinds all.
  CSound(AudioBuffer** buffers, int32_t size, uint32_t count, CWaveSource* source);
  virtual ~CSound();                       // releases every buffer and the wave source

  AudioResult PrePlay(AudioBuffer** out);  // picks a buffer and rewinds it
  AudioResult Play(uint32_t priority, uint32_t flags, AudioBuffer* buffer);
  AudioBuffer* GetFreeBuffer();            // first not playing, else a random one
  AudioResult RestoreBuffer(AudioBuffer* buffer, bool* restored);   // 1 when not lost, 0 restored
  AudioResult FillBufferWithSound(AudioBuffer* buffer, bool repeat);
  AudioResult Reset();                     // every buffer back to position 0

  AudioBuffer** buffers = nullptr;
  int32_t bufferSize = 0;
  CWaveSource* waveSource = nullptr;
  uint32_t count = 0;
};

class SoundManager {
public:
  SoundManager() = default;
  ~SoundManager();
  AudioResult Initialize(PlatformWindow* window, uint32_t level, uint16_t channels, uint32_t rate, uint16_t bits);
  AudioResult SetPrimaryBufferFormat(uint16_t channels, uint32_t rate, uint16_t bits);
  AudioResult CreateFromMemory(CSound** out, const uint8_t* data, uint32_t size, const AudioFormat* format,
                               uint32_t flags, int32_t algorithm, uint32_t count);
  void Release();

  AudioDevice* device = nullptr;
};

// The name of a sound result for the log ("DSERR_INVALIDPARAM"), in the
// sound's terms from the one result-name registry; "0x%08X" when unknown.
const char* SoundResultText(AudioResult result);
