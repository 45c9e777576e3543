// libFuzzer target for the Ogg item path: any bytes, registered as an
// archive's OGG item and played one-shot and looping through real
// vorbisfile while the play cursor runs round the ring. Bytes that hold no
// Ogg page give 0; nothing reads outside the item or the ring, and
// nothing hangs.
// fuzz-sources: sound/ogg.cpp
// fuzz-libs: -lvorbisfile -lvorbis -logg
// fuzz-seeds: build-fuzz/seeds/ogg/*
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/audio.h"
#include "shell/app.h"
#include "shell/err.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "sound/csound.h"
#include "sound/ogg.h"
#include "sound/snd.h"

// The few services the streams call, without the rest of the game.
SoundStateRec SoundState;
FrameTimerRec FrameTimer;
void LOG_Write(const char*, ...) {}
bool ERR_Fatal(const char*, ...) { return false; }
bool LMO_SetTypeTarget(const char*, LmoTarget) { return true; }
void MEM_Free(void* block, const char*) { std::free(block); }
const char* SoundResultText(AudioResult) { return "E_FAIL"; }
float SND_Attenuation(float, float, int32_t) { return 0.0f; }
void SND_StepFade(float* level, float target, float* fadeTime, float) { *level = target, *fadeTime = 0; }
SoundManager::~SoundManager() {}
void SoundManager::Release() {}

static void Check(bool ok) {
  if (!ok) std::abort();
}

// A ring buffer whose play cursor the target moves by hand. Locks hand out
// exactly the bytes asked for, so a write past them shows at once.
class RingBuffer final : public AudioBuffer {
public:
  explicit RingBuffer(uint32_t size) : bytes(size) {}
  AudioResult Play(uint32_t) override { return AUDIO_OK; }
  AudioResult Stop() override { return AUDIO_OK; }
  AudioResult GetStatus(uint32_t* s) override { return *s = AUDIO_STATUS_PLAYING, AUDIO_OK; }
  AudioResult SetCurrentPosition(uint32_t b) override { return cursor = b, AUDIO_OK; }
  AudioResult GetCurrentPosition(uint32_t* p, uint32_t* w) override {
    if (p) *p = cursor;
    if (w) *w = cursor;
    return AUDIO_OK;
  }
  AudioResult SetVolume(int32_t) override { return AUDIO_OK; }
  AudioResult GetVolume(int32_t* v) override { return *v = 0, AUDIO_OK; }
  AudioResult SetPan(int32_t) override { return AUDIO_OK; }
  AudioResult GetPan(int32_t* p) override { return *p = 0, AUDIO_OK; }
  AudioResult SetFrequency(uint32_t) override { return AUDIO_OK; }
  AudioResult GetFrequency(uint32_t* hz) override { return *hz = 0, AUDIO_OK; }
  AudioResult Lock(uint32_t offset, uint32_t n, void** p1, uint32_t* n1, void** p2, uint32_t* n2) override {
    Check(offset + n <= bytes.size() && !locked);
    locked = static_cast<uint8_t*>(std::malloc(n));
    *p1 = locked;
    *n1 = n;
    if (p2) *p2 = nullptr;
    if (n2) *n2 = 0;
    lockedAt = offset;
    return AUDIO_OK;
  }
  AudioResult Unlock(void* p1, uint32_t n1, void*, uint32_t) override {
    Check(p1 == locked);
    std::memcpy(bytes.data() + lockedAt, locked, n1);
    std::free(locked);
    locked = nullptr;
    return AUDIO_OK;
  }
  AudioResult Restore() override { return AUDIO_OK; }
  AudioResult SetFormat(const AudioFormat&) override { return AUDIOERR_INVALIDCALL; }

  std::vector<uint8_t> bytes;
  uint8_t* locked = nullptr;
  uint32_t lockedAt = 0;
  uint32_t cursor = 0;
};

class RingDevice final : public AudioDevice {
public:
  AudioResult SetCooperativeLevel(PlatformWindow*, uint32_t) override { return AUDIO_OK; }
  AudioResult CreateBuffer(const AudioBufferDesc& d, AudioBuffer** out) override {
    const AudioFormat& f = *d.format;
    if (f.channels < 1 || f.channels > 2 || f.rate < 100 || f.rate > 100000) return AUDIOERR_INVALIDPARAM;
    *out = new RingBuffer(d.bytes);
    return AUDIO_OK;
  }
  AudioResult DuplicateBuffer(AudioBuffer*, AudioBuffer**) override { return AUDIOERR_INVALIDCALL; }
  AudioFormat OutputFormat() override { return AUD_MakeFormat(2, 44100, 16); }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  static RingDevice device;
  static SoundManager manager;
  manager.device = &device;
  OGG_SetDevice(&manager);
  FrameTimer.smoothedFrameSeconds = 0.02f;
  // A block of exactly the input's size, kept as the archive keeps an OGG item.
  uint8_t* item = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(item, data, size);
  OGG_LoadItem("OGG_FUZZ", item, (int32_t)size);
  for (bool loop : {false, true}) {
    const int32_t id = OGG_Play("SND_FUZZ", loop, 1);
    // vorbisfile passes over bytes before the first page, as it would in a file.
    if (!memmem(data, size, "OggS", 4)) Check(id == 0);
    if (!id) continue;
    // The cursor goes round the ring: once and a half when looping (each
    // half refilled and the wrap, every refill decoding a half's worth),
    // twice when not (the end cue and the close).
    const uint32_t steps = loop ? 6 : 8;
    for (uint32_t step = 0; step < steps && OGG_Stream(id); ++step) {
      static_cast<RingBuffer*>(OGG_Stream(id)->buffer)->cursor = (step * (OGG_HALF_BYTES / 2)) % OGG_BUFFER_BYTES;
      OGG_UpdateAll();
    }
    OGG_StopAll();
  }
  OGG_ResetState();   // frees the item
  return 0;
}
