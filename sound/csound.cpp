// The sound device, the per-sample buffer sets and the memory wave reader.
// SND_Init makes the one SoundManager; SND_LoadWave makes a CSound per sample.
#include "sound/csound.h"

#include "shell/err.h"
#include "shell/log.h"
#include "shell/maths.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Turns sample bytes in memory into sets of device buffers that can sound at the same time.
// SoundManager owns the device; its CreateFromMemory copies the bytes into a CWaveSource, makes
// one buffer and duplicates it, and hands all of them to a CSound. The CSound keeps the source so
// it can fill a buffer again after the device has lost it. To start a sound, PrePlay chooses and
// readies a buffer and Play then starts it. Initialize must succeed before samples are made.
constexpr int RESTORE_ATTEMPTS = 100;   // a buffer still lost after a second of retries stays lost
constexpr int RESTORE_SLEEP_MS = 10;

// Only negative results are failures; RestoreBuffer's 1 for "nothing was lost" passes as success.
inline bool Failed(AudioResult r) { return r < 0; }

}  // namespace

const char* SoundResultText(AudioResult result) { return ERR_DXText(result, OS_RESULTS_AUDIO); }

/*---- CWaveSource ----*/

AudioResult CWaveSource::OpenFromMemory(const uint8_t* data, uint32_t size, const AudioFormat& fmt, uint32_t flags) {
  if (flags != WAVE_READ) return AUDIOERR_NOTIMPL;
  if (!data && size) return AUDIOERR_INVALIDPARAM;
  bytes.assign(data, data + size);
  format = fmt;
  // Points into bytes, so it has to be set after the assign, and bytes must not be resized while
  // it is in use.
  dataStart = bytes.data();
  readPos = dataStart;
  dataSize = size;
  fromMemory = 1;
  return AUDIO_OK;
}

AudioResult CWaveSource::ResetFile() {
  readPos = dataStart;
  return AUDIO_OK;
}

// Asking for more than is left is no error: with 1000 bytes left and n = 4096, count becomes 1000.
// Callers must therefore check count as well as the result.
AudioResult CWaveSource::Read(uint8_t* buffer, uint32_t n, uint32_t* count) {
  if (!buffer || !count) return AUDIOERR_INVALIDPARAM;
  const uint32_t left = (uint32_t)(dataStart + dataSize - readPos);
  const uint32_t c = n < left ? n : left;
  if (c) std::memcpy(buffer, readPos, c);
  *count = c;
  return AUDIO_OK;
}

// The copied bytes are freed with the object, so nothing is left to do here.
AudioResult CWaveSource::Close() { return AUDIO_OK; }

/*---- CSound ----*/

CSound::CSound(AudioBuffer** b, int32_t size, uint32_t n, CWaveSource* source)
    : buffers(b), bufferSize(size), waveSource(source), count(n) {
  if (buffers && count) FillBufferWithSound(buffers[0], false);
  Reset();
}

CSound::~CSound() {
  if (buffers) {
    for (uint32_t i = 0; i < count; ++i) delete buffers[i];
    delete[] buffers;
  }
  if (waveSource) waveSource->Close();
  delete waveSource;
}

// Prefers the first buffer that is not playing. When all are busy a random one is reused, which
// cuts its sound short once PrePlay rewinds it.
AudioBuffer* CSound::GetFreeBuffer() {
  if (!buffers || count == 0) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    if (!buffers[i]) continue;
    uint32_t status = 0;
    buffers[i]->GetStatus(&status);
    if (!(status & AUDIO_STATUS_PLAYING)) return buffers[i];
  }
  // The cast to unsigned keeps the index from going negative.
  return buffers[(uint32_t)MATH_Rand() % count];
}

// Gives 1 when the buffer was not lost, AUDIO_OK when it was restored and a negative code on
// failure. Restoring brings back the memory but not the sound, so a caller that sees restored set
// must fill the buffer again.
AudioResult CSound::RestoreBuffer(AudioBuffer* buffer, bool* restored) {
  if (!buffer) return AUDIOERR_NOTINITIALIZED;
  if (restored) *restored = false;
  uint32_t status = 0;
  const AudioResult r = buffer->GetStatus(&status);
  if (Failed(r)) {
    ERR_Fatal("DSU20 : GetStatus : %s", SoundResultText(r));
    return r;
  }
  if (!(status & AUDIO_STATUS_LOST)) return 1;
  // Retried while the buffer says it is still lost, but never for ever.
  for (int attempt = 0;; ++attempt) {
    const AudioResult rr = buffer->Restore();
    // Only "still lost" is worth another try; any other failure ends the loop at once.
    if (rr != AUDIOERR_BUFFERLOST) {
      if (Failed(rr)) return rr;
      break;
    }
    // The last attempt does not sleep: 100 tries have 99 pauses, so the calling thread can be held
    // for about 990 ms.
    if (attempt + 1 >= RESTORE_ATTEMPTS) return rr;
    std::this_thread::sleep_for(std::chrono::milliseconds(RESTORE_SLEEP_MS));
  }
  if (restored) *restored = true;
  return AUDIO_OK;
}

// The buffer is restored first because a lost one cannot be locked. After a successful Lock each
// way out passes through Unlock. With repeat, a short sample is laid end to end; without it, the
// rest is silence.
AudioResult CSound::FillBufferWithSound(AudioBuffer* buffer, bool repeat) {
  if (!buffer || !waveSource) return AUDIOERR_NOTINITIALIZED;
  AudioResult r = RestoreBuffer(buffer, nullptr);
  if (Failed(r)) {
    ERR_Fatal("DSU15 : RestoreBuffer : %s", SoundResultText(r));
    return r;
  }
  void* locked = nullptr;
  uint32_t lockedSize = 0;
  r = buffer->Lock(0, (uint32_t)bufferSize, &locked, &lockedSize, nullptr, nullptr);
  if (Failed(r)) {
    ERR_Fatal("DSU16 : Lock : %s", SoundResultText(r));
    return r;
  }
  uint8_t* bytes = static_cast<uint8_t*>(locked);
  // 8-bit samples are unsigned with their midpoint at 0x80; wider ones are signed around 0. Zeros
  // in an 8-bit buffer would be full negative swing, not silence.
  const uint8_t silence = waveSource->format.bits == 8 ? 0x80 : 0;
  uint32_t got = 0;
  // Each fill starts at the first byte of the sample, wherever an earlier read stood.
  waveSource->ResetFile();
  r = waveSource->Read(bytes, lockedSize, &got);
  if (Failed(r)) {
    ERR_Fatal("DSU17 : Read : %s", SoundResultText(r));
    buffer->Unlock(locked, lockedSize, nullptr, 0);
    return r;
  }
  if (got == 0) {
    std::memset(bytes, silence, lockedSize);
  } else if (got < lockedSize) {
    if (repeat) {
      // A 1000-byte sample in a 2500-byte buffer is copied as 1000, 1000 and 500 bytes.
      while (got < lockedSize) {
        r = waveSource->ResetFile();
        // Leaves the loop instead of returning, so the remainder is still silenced and the buffer
        // unlocked.
        if (Failed(r)) { ERR_Fatal("DSU18 : ResetFile : %s", SoundResultText(r)); break; }
        uint32_t more = 0;
        r = waveSource->Read(bytes + got, lockedSize - got, &more);
        if (Failed(r)) { ERR_Fatal("DSU19 : Read : %s", SoundResultText(r)); break; }
        // A read that gives nothing would otherwise repeat for ever.
        if (more == 0) break;
        got += more;
      }
    }
    if (got < lockedSize) std::memset(bytes + got, silence, lockedSize - got);
  }
  buffer->Unlock(locked, lockedSize, nullptr, 0);
  return AUDIO_OK;
}

// Readies a buffer without starting it; the caller passes it to Play. The result is null on every
// failure.
AudioResult CSound::PrePlay(AudioBuffer** out) {
  if (!out) return AUDIOERR_INVALIDPARAM;
  *out = nullptr;
  if (!buffers) return AUDIOERR_NOTINITIALIZED;
  AudioBuffer* buffer = GetFreeBuffer();
  if (!buffer) {
    ERR_Fatal("DSU21 : GetFreeBuffer : E_FAIL");
    return AUDIOERR_FAIL;
  }
  bool restored = false;
  AudioResult r = RestoreBuffer(buffer, &restored);
  if (Failed(r)) {
    ERR_Fatal("DSU22 : RestoreBuffer : %s", SoundResultText(r));
    return r;
  }
  if (restored) {
    // Without this the restored buffer would not hold the sample.
    r = FillBufferWithSound(buffer, false);
    if (Failed(r)) {
      ERR_Fatal("DSU23 : FillBufferWithSound : %s", SoundResultText(r));
      return r;
    }
    // Rewinds every buffer of the set, not only the restored one.
    Reset();
  }
  // A reused buffer may still stand in the middle of its last sound.
  r = buffer->SetCurrentPosition(0);
  // A buffer that could not be rewound is not handed out: the caller's channel
  // then has none, which counts as not playing.
  if (!Failed(r)) *out = buffer;
  return r;
}

// Starts the buffer where it stands, with no restoring or rewinding, so it should come fresh from
// PrePlay. The null left by a failed PrePlay gives an error here.
AudioResult CSound::Play(uint32_t, uint32_t flags, AudioBuffer* buffer) {
  if (!buffer) return AUDIOERR_NOTINITIALIZED;
  return buffer->Play(flags);
}

AudioResult CSound::Reset() {
  if (!buffers) return AUDIOERR_NOTINITIALIZED;
  AudioResult r = AUDIO_OK;
  // The results are ORed together: one negative code keeps the sum negative, but different codes
  // mix, so test it with Failed and do not compare it with a single code.
  for (uint32_t i = 0; i < count; ++i)
    if (buffers[i]) r |= buffers[i]->SetCurrentPosition(0);
  return r;
}

/*---- SoundManager ----*/

SoundManager::~SoundManager() { Release(); }

// May be called repeatedly: deleting null does nothing, and the pointer is cleared after each
// delete.
void SoundManager::Release() {
  delete device;
  device = nullptr;
}

AudioResult SoundManager::Initialize(PlatformWindow* window, uint32_t level, uint16_t channels, uint32_t rate,
                                     uint16_t bits) {
  // Drops an earlier device, so Initialize can be called again.
  Release();
  AudioResult r = AUD_Create(&device);
  if (Failed(r)) {
    if (AUD_ErrorText()[0]) LOG_Write("SND : %s", AUD_ErrorText());
    ERR_Report("DSU01", "DSU01 : DirectSoundCreate8 : %s", SoundResultText(r));
    // With no device, the methods that create buffers return AUDIOERR_NOTINITIALIZED.
    device = nullptr;
    return r;
  }
  r = device->SetCooperativeLevel(window, level);
  if (Failed(r)) {
    ERR_Report("DSU02", "DSU02 : SetCooperativeLevel : %s", SoundResultText(r));
    return r;
  }
  // A refused format is reported but does not fail the start.
  if (Failed(SetPrimaryBufferFormat(channels, rate, bits)))
    ERR_Report("DSU40", "DSU40 : Failed to set Primary Buffer Format");
  return AUDIO_OK;
}

// The primary buffer is made only to set the format and is deleted whether or not that worked.
AudioResult SoundManager::SetPrimaryBufferFormat(uint16_t channels, uint32_t rate, uint16_t bits) {
  if (!device) return AUDIOERR_NOTINITIALIZED;
  AudioBufferDesc desc;
  desc.flags = AUDIO_PRIMARY;
  AudioBuffer* primary = nullptr;
  AudioResult r = device->CreateBuffer(desc, &primary);
  if (Failed(r)) {
    ERR_Report("DSU03", "DSU03 : CreateSoundBuffer : %s", SoundResultText(r));
    return r;
  }
  r = primary->SetFormat(AUD_MakeFormat(channels, rate, bits));
  if (Failed(r)) ERR_Report("DSU04", "DSU04 : SetFormat : %s", SoundResultText(r));
  delete primary;
  return r;
}

// On success the caller owns the new CSound. On failure everything made so far is deleted here and
// out stays null once the arguments have been accepted. The flags are for the device buffer, not
// for the source.
AudioResult SoundManager::CreateFromMemory(CSound** out, const uint8_t* data, uint32_t size,
                                           const AudioFormat* format, uint32_t flags, int32_t algorithm,
                                           uint32_t count) {
  if (!device) return AUDIOERR_NOTINITIALIZED;
  if (!data || !out || !format || count == 0) return AUDIOERR_INVALIDARG;
  *out = nullptr;
  auto* source = new CWaveSource();
  AudioResult r = source->OpenFromMemory(data, size, *format, WAVE_READ);
  if (Failed(r)) {
    delete source;
    return r;
  }
  // The trailing () sets the entries to null.
  auto** buffers = new AudioBuffer*[count]();
  AudioBufferDesc desc;
  desc.flags = flags;
  // The buffer is exactly as long as the sample, and CSound gets the same size for its Lock.
  desc.bytes = size;
  desc.format = format;
  desc.algorithm = algorithm;
  r = device->CreateBuffer(desc, &buffers[0]);
  if (Failed(r)) {
    ERR_Fatal("DSU09 : CreateSoundBuffer : %s", SoundResultText(r));
    delete[] buffers;
    delete source;
    return r;
  }
  // Starts at 1 because entry 0 is the original being duplicated.
  for (uint32_t i = 1; i < count; ++i) {
    r = device->DuplicateBuffer(buffers[0], &buffers[i]);
    if (Failed(r)) {
      ERR_Fatal("DSU10 : DuplicateSoundBuffer : %s", SoundResultText(r));
      // Entry i was not made. A failure at i = 2 deletes entries 0 and 1.
      for (uint32_t j = 0; j < i; ++j) delete buffers[j];
      delete[] buffers;
      delete source;
      return r;
    }
  }
  *out = new CSound(buffers, (int32_t)size, count, source);
  return AUDIO_OK;
}
