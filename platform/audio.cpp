// The software mixer behind platform/audio.h: every buffer is a voice summed
// in float in SDL's audio callback and clamped to 16-bit stereo. The game
// thread takes the device lock only around small state changes and copies.
#include "platform/audio.h"
#include "platform/os.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t MIX_PERIOD = 1024;        // frames per callback
constexpr uint32_t RESERVED_BUFFERS = 512;   // keeps the list from reallocating under the lock
constexpr double   FIXED_ONE = 4294967296.0; // positions are frames in 32.32 fixed point
constexpr uint32_t PACED_QUEUE = 16384;      // frames a paced output holds (about a third of a second)

// Set when SDL fails to start or to open a device; a later success does not clear it.
std::string AudioLastError;
// While set, AUD_Create hands the whole job to this function and starts no SDL audio itself.
AudioResult (*AudioCreateHook)(AudioDevice**) = nullptr;

// Writing through one buffer's Lock and Unlock is heard in all its duplicates; the bytes live
// until the last voice holding them is gone.
struct Storage {                             // PCM shared by a buffer and its duplicates
  std::vector<uint8_t> bytes;
  AudioFormat format;
  // Whole frames only: 10 bytes at 4 bytes a frame count as 2, and the 2 left over are not played.
  uint32_t frames = 0;
};

class Mixer;

// What the mixer's list holds. IsVoice tells which entries may be cast to Voice.
class MixBuffer : public AudioBuffer {
public:
  explicit MixBuffer(Mixer* m) : mixer(m) {}
  // Not an owning pointer. ~Mixer clears it in the listed buffers, and a buffer detaches itself
  // only while it is set, so either side may be destroyed first.
  Mixer* mixer;                              // none once the device is gone
  virtual bool IsVoice() const { return false; }
};

// One playing position over shared PCM. The setters keep the game's values and turn them into the
// gains and step that MixVoice reads, so the callback does no decibel or rate maths.
class Voice final : public MixBuffer {
public:
  Voice(Mixer* m, std::shared_ptr<Storage> d) : MixBuffer(m), data(std::move(d)) {}
  ~Voice() override;
  bool IsVoice() const override { return true; }
  AudioResult Play(uint32_t flags) override;
  AudioResult Stop() override;
  AudioResult GetStatus(uint32_t* status) override;
  AudioResult SetCurrentPosition(uint32_t byteOffset) override;
  AudioResult GetCurrentPosition(uint32_t* play, uint32_t* write) override;
  AudioResult SetVolume(int32_t v) override;
  AudioResult GetVolume(int32_t* v) override;
  AudioResult SetPan(int32_t p) override;
  AudioResult GetPan(int32_t* p) override;
  AudioResult SetFrequency(uint32_t hz) override;
  AudioResult GetFrequency(uint32_t* hz) override;
  AudioResult Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2, uint32_t* n2) override;
  AudioResult Unlock(void* p1, uint32_t n1, void* p2, uint32_t n2) override;
  AudioResult Restore() override { return mixer ? AUDIO_OK : AUDIOERR_NOTINITIALIZED; }
  AudioResult SetFormat(const AudioFormat&) override { return mixer ? AUDIOERR_INVALIDCALL : AUDIOERR_NOTINITIALIZED; }

  // Volume and pan multiply into one factor per side. The setters call this under the lock;
  // DuplicateBuffer needs none because its voice is not attached yet.
  void UpdateGains() {
    float l, r;
    AUD_PanGains(pan, &l, &r);
    const float g = AUD_VolumeGain(volume);
    gainL = g * l;
    gainR = g * r;
  }
  // Source frames per output frame in 32.32: 22050 Hz data on a 44100 Hz output gives 0.5, stored
  // as 2^31. It depends on the output rate, so it must run again whenever that changes.
  void UpdateStep(uint32_t outputRate) {
    const uint32_t hz = frequency ? frequency : data->format.rate;
    step = ((uint64_t)hz << 32) / outputRate;
  }

  std::shared_ptr<Storage> data;
  // Read by the mixer; written by the game thread under the device lock.
  bool     playing = false, looping = false;
  // The high 32 bits of pos are the frame index and the low 32 the fraction towards the next
  // frame.
  uint64_t pos = 0, step = (uint64_t)1 << 32;
  float    gainL = 1, gainR = 1;
  // Game thread only.
  int32_t  volume = 0, pan = 0;
  // 0 stands for the rate of the data itself.
  uint32_t frequency = 0;
  // The private copy a caller edits between Lock and Unlock: size1 bytes belong at offset, the
  // size2 bytes after them at the start of the data.
  struct Staging { std::unique_ptr<uint8_t[]> bytes; uint32_t offset, size1, size2; };
  // Several locks may be open at once; Unlock finds its own by the address of the first part.
  std::vector<Staging> locks;
};

// Makes no sound and is skipped by Mix. Only SetFormat has an effect, through the mixing rate; the
// playback calls are refused.
class Primary final : public MixBuffer {
public:
  using MixBuffer::MixBuffer;
  ~Primary() override;
  // The shared refusal: an invalid call while the device lives, not initialized once it is gone.
  AudioResult Call() const { return mixer ? AUDIOERR_INVALIDCALL : AUDIOERR_NOTINITIALIZED; }
  AudioResult Play(uint32_t) override { return Call(); }
  AudioResult Stop() override { return Call(); }
  AudioResult GetStatus(uint32_t* s) override { if (s) *s = 0; return mixer ? AUDIO_OK : AUDIOERR_NOTINITIALIZED; }
  AudioResult SetCurrentPosition(uint32_t) override { return Call(); }
  AudioResult GetCurrentPosition(uint32_t*, uint32_t*) override { return Call(); }
  AudioResult SetVolume(int32_t) override { return Call(); }
  AudioResult GetVolume(int32_t*) override { return Call(); }
  AudioResult SetPan(int32_t) override { return Call(); }
  AudioResult GetPan(int32_t*) override { return Call(); }
  AudioResult SetFrequency(uint32_t) override { return Call(); }
  AudioResult GetFrequency(uint32_t*) override { return Call(); }
  AudioResult Lock(uint32_t, uint32_t, void**, uint32_t*, void**, uint32_t*) override { return Call(); }
  AudioResult Unlock(void*, uint32_t, void*, uint32_t) override { return Call(); }
  AudioResult Restore() override { return mixer ? AUDIO_OK : AUDIOERR_NOTINITIALIZED; }
  AudioResult SetFormat(const AudioFormat& format) override;
};

// Owns the output and lists the buffers without owning them. Voices move on in Mix alone, driven
// by SDL's callback through Output or by the caller through Render.
class Mixer final : public AudioDevice {
public:
  // accum holds one period of stereo, which is why Mix works through longer requests in pieces.
  explicit Mixer(uint32_t rate) : format(AUD_MakeFormat(2, rate, 16)) {
    buffers.reserve(RESERVED_BUFFERS);
    accum.resize(MIX_PERIOD * 2);
  }
  ~Mixer() override;
  AudioResult Open(uint32_t rate);
  AudioResult SetCooperativeLevel(PlatformWindow*, uint32_t) override { return AUDIO_OK; }
  AudioResult CreateBuffer(const AudioBufferDesc& desc, AudioBuffer** out) override;
  AudioResult DuplicateBuffer(AudioBuffer* original, AudioBuffer** out) override;
  AudioFormat OutputFormat() override { return format; }

  // Keeps the callback out while the game thread changes shared state. Offline there is no
  // callback, so nothing needs locking.
  void Lock() { if (device) SDL_LockAudioDevice(device); }
  void Unlock() { if (device) SDL_UnlockAudioDevice(device); }
  void Attach(MixBuffer* b) { Lock(); buffers.push_back(b); Unlock(); }
  // Once this returns the callback can no longer reach the buffer, so its destructor may go on.
  void Detach(MixBuffer* b) {
    Lock();
    buffers.erase(std::remove(buffers.begin(), buffers.end(), b), buffers.end());
    Unlock();
  }
  void Mix(int16_t* out, uint32_t frames);   // under the lock (SDL holds it in the callback)
  // The output's callback: the voices mixed, or while paced what Render queued.
  void Output(int16_t* out, uint32_t frames);
  // The voices advanced by the caller's frames (into out when given); a
  // paced output queues them to be played.
  void Render(int16_t* out, uint32_t frames);

  SDL_AudioDeviceID device = 0;              // 0: offline
  AudioFormat format;
  std::vector<MixBuffer*> buffers;
  // Sums stay in float, so loud voices may pass full scale together and are clamped once at the
  // end.
  std::vector<float> accum;
  // Paced: frames mixed by Render wait here, a ring of stereo frames, for
  // the callback (under the lock).
  bool paced = false;
  // queue stays empty until AUD_SetPaced first sizes it; rendered is scratch for Render calls that
  // give no output.
  std::vector<int16_t> queue, rendered;
  // The oldest waiting frame and how many wait, both in stereo frames, so the sample index is
  // twice the frame index.
  uint32_t queueStart = 0, queued = 0;
};

/*---- sample reading and the voice step ----*/

template <int Bits>
inline float ReadSample(const uint8_t* p) {
  if constexpr (Bits == 8) {
    // 8-bit samples are unsigned with silence at 128: 0 becomes -1.0, 128 becomes 0 and 255 about
    // 0.99.
    return ((int)*p - 128) * (1.0f / 128.0f);
  } else {
    int16_t s;
    // Copied rather than cast, since p points into a plain byte array.
    std::memcpy(&s, p, 2);
    return s * (1.0f / 32768.0f);
  }
}

// Mono goes to both sides. With the format as template arguments, the loop over the samples has no
// format tests.
template <int Bits, int Channels>
inline void ReadFrame(const uint8_t* base, uint32_t frame, float* l, float* r) {
  const uint8_t* p = base + (size_t)frame * Channels * (Bits / 8);
  *l = ReadSample<Bits>(p);
  *r = Channels == 2 ? ReadSample<Bits>(p + Bits / 8) : *l;
}

// Linear interpolation between a frame and the next; a loop's last frame
// leans on its first so the wrap is continuous, a one-shot's holds.
template <int Bits, int Channels>
void MixVoice(Voice& v, float* acc, uint32_t frames) {
  const uint8_t* base = v.data->bytes.data();
  const uint32_t count = v.data->frames;
  const uint64_t end = (uint64_t)count << 32;
  // Brings pos inside the data before the first read; the end of the loop keeps it there.
  if (v.pos >= end) v.pos %= end;
  // A one-shot that ends partway clears playing, and the rest of the block gets nothing from it.
  for (uint32_t i = 0; i < frames && v.playing; ++i) {
    const uint32_t idx = (uint32_t)(v.pos >> 32);
    const uint32_t next = idx + 1 < count ? idx + 1 : (v.looping ? 0 : idx);
    // The low half of pos as 0 to 1: 0x80000000 gives 0.5, midway between the two frames.
    const float f = (float)(uint32_t)v.pos * (float)(1.0 / FIXED_ONE);
    float l0, r0, l1, r1;
    ReadFrame<Bits, Channels>(base, idx, &l0, &r0);
    ReadFrame<Bits, Channels>(base, next, &l1, &r1);
    acc[2 * i]     += (l0 + (l1 - l0) * f) * v.gainL;
    acc[2 * i + 1] += (r0 + (r1 - r0) * f) * v.gainR;
    v.pos += v.step;
    if (v.pos >= end) {
      // A one-shot ends (and rewinds) as soon as its last frame is mixed.
      if (v.looping) {
        // A remainder, not one subtraction, because a large step can pass a short loop more than
        // once: 2 frames of data, position 1 and step 5 reach 6, which wraps to 0.
        v.pos %= end;
      } else {
        v.playing = false;
        v.pos = 0;
      }
    }
  }
}

// Fills out with frames interleaved stereo frames and moves the playing voices on by as much. With
// no voice playing it writes silence.
void Mixer::Mix(int16_t* out, uint32_t frames) {
  while (frames > 0) {
    const uint32_t n = std::min(frames, MIX_PERIOD);
    std::fill(accum.begin(), accum.begin() + n * 2, 0.0f);
    for (MixBuffer* b : buffers) {
      if (!b->IsVoice()) continue;
      Voice& v = *static_cast<Voice*>(b);
      if (!v.playing) continue;
      const AudioFormat& f = v.data->format;
      // ValidVoiceFormat let in only 8 or 16 bits and one or two channels, so each else has a
      // single meaning.
      if (f.bits == 8) {
        if (f.channels == 1) MixVoice<8, 1>(v, accum.data(), n); else MixVoice<8, 2>(v, accum.data(), n);
      } else {
        if (f.channels == 1) MixVoice<16, 1>(v, accum.data(), n); else MixVoice<16, 2>(v, accum.data(), n);
      }
    }
    for (uint32_t i = 0; i < n * 2; ++i) {
      // Two voices at 0.75 sum to 1.5, or 49152, and are held at 32767. The upper bound is one
      // short of 32768, which would not fit 16 bits.
      const float s = std::clamp(accum[i] * 32768.0f, -32768.0f, 32767.0f);
      out[i] = (int16_t)std::lrint(s);
    }
    out += n * 2;
    frames -= n;
  }
}

void Mixer::Output(int16_t* out, uint32_t frames) {
  if (!paced) {
    Mix(out, frames);
    return;
  }
  // What the game has not mixed yet is silence: the output never moves a voice on.
  const uint32_t n = std::min(frames, queued);
  // The ring wraps by remainder: starting at slot 16383, two frames come from slots 16383 and 0.
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t at = (queueStart + i) % PACED_QUEUE;
    out[2 * i] = queue[2 * at];
    out[2 * i + 1] = queue[2 * at + 1];
  }
  std::fill(out + 2 * n, out + 2 * frames, (int16_t)0);
  queueStart = (queueStart + n) % PACED_QUEUE;
  queued -= n;
}

void Mixer::Render(int16_t* out, uint32_t frames) {
  if (!out) {
    // The voices must move on even when the caller does not want the samples, so they are mixed
    // into scratch.
    rendered.resize((size_t)frames * 2);
    out = rendered.data();
  }
  Lock();
  Mix(out, frames);
  // An offline mixer has no callback to drain the queue, so its frames go only to out.
  if (paced && device) {
    // A queue the output does not drain (a game running faster than its
    // frames' time) keeps the newest frames.
    for (uint32_t i = frames > PACED_QUEUE ? frames - PACED_QUEUE : 0; i < frames; ++i) {
      // When full, the oldest frame gives up its slot. A request for 20000 frames starts at frame
      // 3616, as earlier ones would be pushed out anyway.
      if (queued == PACED_QUEUE) {
        queueStart = (queueStart + 1) % PACED_QUEUE;
        --queued;
      }
      const uint32_t at = (queueStart + queued) % PACED_QUEUE;
      queue[2 * at] = out[2 * i];
      queue[2 * at + 1] = out[2 * i + 1];
      ++queued;
    }
  }
  Unlock();
}

void SDLCALL MixCallback(void* user, Uint8* stream, int len) {
  // len is in bytes and a 16-bit stereo frame takes 4, so 4096 bytes are 1024 frames.
  static_cast<Mixer*>(user)->Output(reinterpret_cast<int16_t*>(stream), (uint32_t)len / 4);
}

/*---- the device ----*/

AudioResult Mixer::Open(uint32_t rate) {
  SDL_AudioSpec want{}, have{};
  want.freq = (int)rate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = MIX_PERIOD;
  want.callback = MixCallback;
  want.userdata = this;
  // No changes allowed: SDL converts to whatever the hardware wants.
  const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  // The old output is closed only after the new one opens, so a failure here keeps the former
  // device and rate.
  if (id == 0) {
    AudioLastError = SDL_GetError();
    return AUDIOERR_NODRIVER;
  }
  if (device) SDL_CloseAudioDevice(device);
  device = id;
  format = AUD_MakeFormat(2, rate, 16);
  // SDL opens a device paused; the callback starts running here.
  SDL_PauseAudioDevice(device, 0);
  return AUDIO_OK;
}

Mixer::~Mixer() {
  // The device closes first, so no callback walks the buffers while they are unlinked. Quitting
  // the subsystem pairs with the start in AUD_Create.
  if (device) {
    SDL_CloseAudioDevice(device);   // waits for a running callback
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device = 0;
  }
  // The buffers belong to their callers and may outlive the mixer; they are unlinked, not deleted.
  for (MixBuffer* b : buffers) b->mixer = nullptr;
}

// The gate for what MixVoice can read. The blockAlign test also keeps it from being 0, since later
// code divides by it.
bool ValidVoiceFormat(const AudioFormat& f) {
  return (f.channels == 1 || f.channels == 2) && (f.bits == 8 || f.bits == 16) &&
         f.rate >= AUDIO_FREQUENCY_MIN && f.rate <= AUDIO_FREQUENCY_MAX &&
         f.blockAlign == f.channels * f.bits / 8;
}

AudioResult Mixer::CreateBuffer(const AudioBufferDesc& desc, AudioBuffer** out) {
  if (!out) return AUDIOERR_INVALIDPARAM;
  *out = nullptr;
  if (desc.flags & AUDIO_PRIMARY) {
    // A primary has no data of its own; its format comes later through SetFormat.
    if (desc.bytes != 0 || desc.format) return AUDIOERR_INVALIDPARAM;
    auto* p = new Primary(this);
    Attach(p);
    *out = p;
    return AUDIO_OK;
  }
  if (!desc.format || !ValidVoiceFormat(*desc.format)) return AUDIOERR_INVALIDPARAM;
  // At least one whole frame is required, because MixVoice and GetCurrentPosition take remainders
  // by the frame count.
  if (desc.bytes < desc.format->blockAlign || desc.bytes > AUDIO_BUFFER_MAX) return AUDIOERR_INVALIDPARAM;
  auto data = std::make_shared<Storage>();
  // Fresh data is silence, which for unsigned 8-bit samples is 0x80.
  data->bytes.assign(desc.bytes, desc.format->bits == 8 ? 0x80 : 0);
  data->format = *desc.format;
  data->frames = desc.bytes / desc.format->blockAlign;
  auto* v = new Voice(this, std::move(data));
  // The step is set before Attach, so the callback never sees the voice with the default one.
  v->UpdateStep(format.rate);
  Attach(v);
  *out = v;
  return AUDIO_OK;
}

// The copy shares the PCM and takes over volume, pan and frequency, but starts stopped at frame 0
// with no open locks.
AudioResult Mixer::DuplicateBuffer(AudioBuffer* original, AudioBuffer** out) {
  if (!out) return AUDIOERR_INVALIDPARAM;
  *out = nullptr;
  auto* src = dynamic_cast<Voice*>(original);
  // The cast turns away null and primaries; the second test turns away voices of another mixer or
  // of one already destroyed.
  if (!src || src->mixer != this) return AUDIOERR_INVALIDPARAM;
  auto* v = new Voice(this, src->data);
  v->volume = src->volume;
  v->pan = src->pan;
  v->frequency = src->frequency;
  v->UpdateGains();
  v->UpdateStep(format.rate);
  Attach(v);
  *out = v;
  return AUDIO_OK;
}

Primary::~Primary() { if (mixer) mixer->Detach(this); }

AudioResult Primary::SetFormat(const AudioFormat& f) {
  if (!mixer) return AUDIOERR_NOTINITIALIZED;
  if (!ValidVoiceFormat(f) || f.bytesPerSecond != f.rate * f.blockAlign) return AUDIOERR_INVALIDPARAM;
  // The mixer always produces 16-bit stereo; the format decides the mixing rate.
  if (f.rate != mixer->format.rate) {
    // A live output has to be reopened to change its rate; offline only the recorded format
    // changes.
    if (mixer->device) {
      const AudioResult r = mixer->Open(f.rate);
      if (r != AUDIO_OK) return r;
    } else {
      mixer->format = AUD_MakeFormat(2, f.rate, 16);
    }
    // Steps are relative to the output rate. At 22050 instead of 44100, a 44100 Hz voice must step
    // 2 frames instead of 1 to keep its pitch.
    mixer->Lock();
    for (MixBuffer* b : mixer->buffers)
      if (b->IsVoice()) static_cast<Voice*>(b)->UpdateStep(f.rate);
    mixer->Unlock();
  }
  return AUDIO_OK;
}

/*---- voices ----*/

Voice::~Voice() { if (mixer) mixer->Detach(this); }

// The position is left alone: a stopped voice resumes where it was, while a one-shot that ran out
// was already rewound. On a playing voice only the looping changes.
AudioResult Voice::Play(uint32_t flags) {
  if (!mixer) return AUDIOERR_NOTINITIALIZED;
  mixer->Lock();
  playing = true;
  looping = (flags & AUDIO_PLAY_LOOPING) != 0;
  mixer->Unlock();
  return AUDIO_OK;
}

AudioResult Voice::Stop() {
  if (!mixer) return AUDIOERR_NOTINITIALIZED;
  mixer->Lock();
  playing = false;
  mixer->Unlock();
  return AUDIO_OK;
}

// Also clears the result when the device is gone, so the caller reads "not playing" along with the
// error.
AudioResult Voice::GetStatus(uint32_t* status) {
  if (!status) return AUDIOERR_INVALIDPARAM;
  *status = 0;
  if (!mixer) return AUDIOERR_NOTINITIALIZED;
  mixer->Lock();
  // An output that went away (unplugged) mixes nothing more: one-shots count
  // as ended so their channels are freed, loops go on silently.
  if (playing && !looping && mixer->device && SDL_GetAudioDeviceStatus(mixer->device) == SDL_AUDIO_STOPPED) {
    playing = false;
    pos = 0;
  }
  if (playing) *status = AUDIO_STATUS_PLAYING | (looping ? AUDIO_STATUS_LOOPING : 0);
  mixer->Unlock();
  return AUDIO_OK;
}

AudioResult Voice::SetCurrentPosition(uint32_t byteOffset) {
  if (!mixer) return AUDIOERR_NOTINITIALIZED;
  if (byteOffset >= data->frames * data->format.blockAlign) return AUDIOERR_INVALIDPARAM;
  mixer->Lock();
  // Rounds down to a whole frame: byte 7 at 4 bytes a frame becomes frame 1.
  pos = (uint64_t)(byteOffset / data->format.blockAlign) << 32;
  mixer->Unlock();
  return AUDIO_OK;
}

// The write position runs one mixing period ahead of the play position while the voice plays, and
// equals it when stopped.
AudioResult Voice::GetCurrentPosition(uint32_t* play, uint32_t* write) {
  if (!mixer) return AUDIOERR_NOTINITIALIZED;
  mixer->Lock();
  // The state is copied under the lock so that its parts belong together; the maths needs no lock.
  const uint64_t p = pos, s = step;
  const bool on = playing, loop = looping;
  mixer->Unlock();
  const uint64_t count = data->frames;
  const uint64_t at = (p >> 32) % count;
  uint64_t ahead = on ? at + ((s * MIX_PERIOD) >> 32) : at;
  // With 2000 frames, position 1500 and step 1, the sum 2524 becomes 524 in a loop and 1999 in a
  // one-shot.
  ahead = loop ? ahead % count : std::min(ahead, count - 1);
  if (play) *play = (uint32_t)(at * data->format.blockAlign);
  if (write) *write = (uint32_t)(ahead * data->format.blockAlign);
  return AUDIO_OK;
}

// Values out of range are refused, not clamped, and the old volume stays.
AudioResult Voice::SetVolume(int32_t v) {
  if (!mixer) return AUDIOERR_NOTINITIALIZED;
  if (v < AUDIO_VOLUME_MIN || v > AUDIO_VOLUME_MAX) return AUDIOERR_INVALIDPARAM;
  volume = v;
  mixer->Lock();
  UpdateGains();
  mixer->Unlock();
  return AUDIO_OK;
}

AudioResult Voice::SetPan(int32_t p) {
  if (!mixer) return AUDIOERR_NOTINITIALIZED;
  if (p < AUDIO_PAN_LEFT || p > AUDIO_PAN_RIGHT) return AUDIOERR_INVALIDPARAM;
  pan = p;
  mixer->Lock();
  UpdateGains();
  mixer->Unlock();
  return AUDIO_OK;
}

AudioResult Voice::SetFrequency(uint32_t hz) {
  if (!mixer) return AUDIOERR_NOTINITIALIZED;
  if (hz != AUDIO_FREQUENCY_ORIGINAL && (hz < AUDIO_FREQUENCY_MIN || hz > AUDIO_FREQUENCY_MAX))
    return AUDIOERR_INVALIDPARAM;
  frequency = hz;
  mixer->Lock();
  // The position is kept, so a playing sound changes pitch from where it is.
  UpdateStep(mixer->format.rate);
  mixer->Unlock();
  return AUDIO_OK;
}

// The stored value is given even after the device is gone; only the result tells of it.
AudioResult Voice::GetVolume(int32_t* v) {
  if (!v) return AUDIOERR_INVALIDPARAM;
  *v = volume;
  return mixer ? AUDIO_OK : AUDIOERR_NOTINITIALIZED;
}

AudioResult Voice::GetPan(int32_t* p) {
  if (!p) return AUDIOERR_INVALIDPARAM;
  *p = pan;
  return mixer ? AUDIO_OK : AUDIOERR_NOTINITIALIZED;
}

// Without a set frequency this gives the data's own rate, not 0.
AudioResult Voice::GetFrequency(uint32_t* hz) {
  if (!hz) return AUDIOERR_INVALIDPARAM;
  *hz = frequency ? frequency : data->format.rate;
  return mixer ? AUDIO_OK : AUDIOERR_NOTINITIALIZED;
}

// Hands out a copy instead of the live bytes, so the caller can take its time while the mixer goes
// on playing the old data.
AudioResult Voice::Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2, uint32_t* n2) {
  if (!mixer) return AUDIOERR_NOTINITIALIZED;
  const uint32_t size = (uint32_t)data->bytes.size();
  if (!p1 || !n1 || offset >= size || bytes == 0 || bytes > size) return AUDIOERR_INVALIDPARAM;
  // A range past the end wraps to the start: 50 bytes at offset 80 of 100 split into 20 and 30.
  const uint32_t first = std::min(bytes, size - offset), second = bytes - first;
  if (second && (!p2 || !n2)) return AUDIOERR_INVALIDPARAM;
  Staging st{std::make_unique<uint8_t[]>(bytes), offset, first, second};
  mixer->Lock();
  // The copy starts with the present data, so bytes the caller leaves alone are written back as
  // they were at the Lock.
  std::memcpy(st.bytes.get(), data->bytes.data() + offset, first);
  std::memcpy(st.bytes.get() + first, data->bytes.data(), second);
  mixer->Unlock();
  *p1 = st.bytes.get();
  *n1 = first;
  if (p2) *p2 = second ? st.bytes.get() + first : nullptr;
  if (n2) *n2 = second;
  // Moving the record keeps its heap block in place, so the pointers already handed out stay good.
  locks.push_back(std::move(st));
  return AUDIO_OK;
}

// Writes the edited copy back and frees it, which ends the life of the pointers from Lock. A
// refused call leaves the lock open.
AudioResult Voice::Unlock(void* p1, uint32_t n1, void* p2, uint32_t n2) {
  if (!mixer) return AUDIOERR_NOTINITIALIZED;
  auto it = std::find_if(locks.begin(), locks.end(), [p1](const Staging& s) { return s.bytes.get() == p1; });
  if (!p1 || it == locks.end()) return AUDIOERR_INVALIDPARAM;
  if (p2 && p2 != it->bytes.get() + it->size1) return AUDIOERR_INVALIDPARAM;
  // Never writes more than was locked; smaller counts write only the front of each part, and a
  // null p2 skips the wrapped part.
  const uint32_t w1 = std::min(n1, it->size1), w2 = p2 ? std::min(n2, it->size2) : 0;
  // The callback may be reading these bytes, for this voice or a duplicate.
  mixer->Lock();
  std::memcpy(data->bytes.data() + it->offset, it->bytes.get(), w1);
  std::memcpy(data->bytes.data(), it->bytes.get() + it->size1, w2);
  mixer->Unlock();
  locks.erase(it);
  return AUDIO_OK;
}

}  // namespace

/*---- result names ----*/

// The sound's part of the result-name registry, filled once.
static void AUD_RegisterNames() {
  static bool done = false;
  if (done) return;
  done = true;
  static const struct {
    AudioResult code;
    const char* name;
  } names[] = {
      {AUDIO_OK, "DS_OK"},
      {AUDIOERR_INVALIDPARAM, "DSERR_INVALIDPARAM"},
      {AUDIOERR_OUTOFMEMORY, "DSERR_OUTOFMEMORY"},
      {AUDIOERR_NODRIVER, "DSERR_NODRIVER"},
      {AUDIOERR_ALLOCATED, "DSERR_ALLOCATED"},
      {AUDIOERR_BUFFERLOST, "DSERR_BUFFERLOST"},
      {AUDIOERR_INVALIDCALL, "DSERR_INVALIDCALL"},
      {AUDIOERR_FAIL, "E_FAIL"},
      {AUDIOERR_NOTIMPL, "E_NOTIMPL"},
      {AUDIOERR_NOTINITIALIZED, "CO_E_NOTINITIALIZED"},
  };
  for (const auto& n : names) OS_RegisterResultName(n.code, n.name, OS_RESULTS_AUDIO);
}

/*---- the public calls ----*/

const char* AUD_ResultName(AudioResult result) {
  // Registers here too, so names can be looked up before any device is made.
  AUD_RegisterNames();
  return OS_ResultName(result, OS_RESULTS_AUDIO);
}

// The pointer is into the stored text, so the next failure may invalidate it.
const char* AUD_ErrorText() { return AudioLastError.c_str(); }

// Volume is in hundredths of a decibel: -2000 is -20 dB and gives 0.1, -600 gives about 0.5. The
// minimum is full silence rather than a tiny gain.
float AUD_VolumeGain(int32_t volume) {
  if (volume <= AUDIO_VOLUME_MIN) return 0.0f;
  if (volume >= 0) return 1.0f;
  return std::pow(10.0f, (float)volume / 2000.0f);
}

// Only the side away from the pan is dimmed: pan 1000 gives left about 0.32 and right 1.0, and the
// centre leaves both at 1.0.
void AUD_PanGains(int32_t pan, float* left, float* right) {
  *left = AUD_VolumeGain(std::min(0, -pan));
  *right = AUD_VolumeGain(std::min(0, pan));
}

void AUD_SetCreateHook(AudioResult (*hook)(AudioDevice**)) { AudioCreateHook = hook; }

// The caller owns the device returned; on failure *out stays null unless a hook set it.
AudioResult AUD_Create(AudioDevice** out) {
  if (!out) return AUDIOERR_INVALIDPARAM;
  *out = nullptr;
  AUD_RegisterNames();
  if (AudioCreateHook) return AudioCreateHook(out);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    AudioLastError = SDL_GetError();
    return AUDIOERR_NODRIVER;
  }
  auto* m = new Mixer(44100);
  const AudioResult r = m->Open(44100);
  if (r != AUDIO_OK) {
    delete m;   // never opened: the subsystem is left to balance here
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return r;
  }
  *out = m;
  return AUDIO_OK;
}

// Never opens an output, so its voices move only when AUD_Render is called.
AudioDevice* AUD_CreateOffline(uint32_t rate) {
  AUD_RegisterNames();
  return new Mixer(rate);
}

bool AUD_SetPaced(AudioDevice* device, bool on) {
  // A device that is not this mixer, such as one from a create hook, is refused here.
  auto* m = dynamic_cast<Mixer*>(device);
  if (!m) return false;
  // The ring must exist before paced is set, since the callback reads it from then on.
  if (m->queue.empty()) m->queue.assign((size_t)PACED_QUEUE * 2, 0);
  m->Lock();
  m->paced = on;
  // Either switch empties the queue, so frames from an earlier paced spell are not played later.
  m->queueStart = m->queued = 0;
  m->Unlock();
  return true;
}

bool AUD_Render(AudioDevice* device, int16_t* out, uint32_t frames) {
  auto* m = dynamic_cast<Mixer*>(device);
  // With a live output that is not paced, the callback already moves the voices; rendering as well
  // would move them twice.
  if (!m || (m->device && !m->paced)) return false;
  m->Render(out, frames);
  return true;
}
