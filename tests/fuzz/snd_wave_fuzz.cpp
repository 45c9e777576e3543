// libFuzzer target for the sample loader's WAV reader: any bytes, loaded as
// an archive item. They are refused, or exactly the PCM inside them reaches
// the sound device (which here only reads it).
// fuzz-sources: sound/snd.cpp
// fuzz-seeds: build/content/gen/sounds/*.wav build-fuzz/seeds/wav/*
// fuzz-cover: SND_ParseWave SND_LoadWave
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/audio.h"
#include "render/dev.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/err.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "sound/csound.h"
#include "sound/mp3.h"
#include "sound/mus.h"
#include "sound/ogg.h"
#include "sound/snd.h"

// The few services the loader calls, without the rest of the game.
AppStateRec AppState;
FrameTimerRec FrameTimer;
ConfigRec Config;
bool DEV_IsLost() { return false; }
void LOG_Write(const char*, ...) {}
bool ERR_Report(const char*, const char*, ...) { return false; }
bool ERR_Fatal(const char*, ...) { return false; }
void ERR_SetSoundEntry(void (*)()) {}
bool LMO_SetTypeTarget(const char*, LmoTarget) { return true; }
const char* SoundResultText(AudioResult) { return "E_FAIL"; }
AudioResult SoundManager::Initialize(PlatformWindow*, uint32_t, uint16_t, uint32_t, uint16_t) { return AUDIO_OK; }
SoundManager::~SoundManager() {}
void SoundManager::Release() {}
CSound::~CSound() {}
AudioResult CSound::PrePlay(AudioBuffer**) { return AUDIOERR_FAIL; }
AudioResult CSound::Play(uint32_t, uint32_t, AudioBuffer*) { return AUDIOERR_FAIL; }
// The streams, music and MP3 player are not part of this reader.
MusicStateRec MusicState;
void OGG_SetDevice(SoundManager*) {}
void OGG_StopAll() {}
void OGG_Stop(int32_t) {}
int32_t OGG_Play(const char*, bool, float) { return 0; }
void OGG_SetGroup(int32_t, int32_t) {}
void OGG_SetVolume(float, int32_t) {}
void OGG_UpdateAll() {}
void OGG_ResetState() {}
void MUS_Init() {}
void MUS_Update() {}
void MP3_Update() {}
bool MP3_IsPlaying() { return false; }
void MP3_ResetState() {}

static void Check(bool ok) {
  if (!ok) std::abort();
}

// Reads every byte it is handed, so a range past the input shows at once.
AudioResult SoundManager::CreateFromMemory(CSound** out, const uint8_t* data, uint32_t size, const AudioFormat* format,
                                           uint32_t, int32_t, uint32_t count) {
  volatile uint8_t sink = 0;
  for (uint32_t i = 0; i < size; ++i) sink = (uint8_t)(sink + data[i]);
  Check(format && size >= format->blockAlign && count >= 1);
  Check((format->channels == 1 || format->channels == 2) && (format->bits == 8 || format->bits == 16));
  *out = nullptr;
  return AUDIOERR_FAIL;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  static SoundManager manager;
  SoundState.manager = &manager;
  // A copy of exactly the input's size, as the archive hands an item over.
  uint8_t* item = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  for (size_t i = 0; i < size; ++i) item[i] = data[i];
  SndWaveInfo info;
  const bool ok = SND_ParseWave(item, (int32_t)size, &info);
  // What is played (the data less its dropped tail) lies inside the item.
  if (ok) Check(info.pcm == item + 44 && (size_t)info.bufferSize + 44 <= size);
  Check(SND_LoadWave("SND_FUZZ", item, (int32_t)size) == 0);
  std::free(item);
  return 0;
}
