// The recording sound device: every call is logged in FakeAudio.calls and then
// either refused with the injected result or passed to an offline mixer.
#include "platform/audio_fake.h"

// Logs calls on a sound device and its buffers, then refuses them or lets an offline mixer carry
// them out. The create hook leads to CreateFake, whose FakeDevice makes the offline device and
// hands out FakeBuffer wrappers around that device's buffers. Log, injected results, lost count,
// buffer numbering and the offline device all sit in this one global, so tests set a failure here
// and read the log back from here. FAKEAUDIO_Install has to run before AUD_Create, because it
// resets this state and sets the hook.
FakeAudioState FakeAudio;

int FakeAudioState::Count(const char* op, int32_t buffer) const {
  int n = 0;
  for (const FakeAudioCall& c : calls)
    if (c.op == op && (buffer < 0 || c.buffer == buffer)) ++n;
  return n;
}

// Searches from the newest call backwards. The pointer leads into the calls vector, so it holds
// only until another call is recorded or the state is reset; copy the entry to keep it longer.
const FakeAudioCall* FakeAudioState::Last(const char* op, int32_t buffer) const {
  for (auto it = calls.rbegin(); it != calls.rend(); ++it)
    if (it->op == op && (buffer < 0 || it->buffer == buffer)) return &*it;
  return nullptr;
}

namespace {

void Record(const char* op, int32_t buffer, int64_t value = 0) {
  FakeAudio.calls.push_back({op, buffer, value});
}

class FakeBuffer final : public AudioBuffer {
public:
  // The number is taken when the wrapper is built, which happens only after the inner device
  // succeeded. A refused creation therefore uses up no number: fail, succeed, succeed gives ids 1
  // and 2.
  FakeBuffer(AudioBuffer* real) : inner(real), id(++FakeAudio.buffersMade) {}
  ~FakeBuffer() override { Record("Release", id); delete inner; }
  AudioResult Play(uint32_t flags) override {
    // Logged before the injected result is looked at, so a refused Play still counts.
    Record("Play", id, flags);
    return FakeAudio.play ? FakeAudio.play : inner->Play(flags);
  }
  AudioResult Stop() override { Record("Stop", id); return inner->Stop(); }
  AudioResult GetStatus(uint32_t* s) override {
    if (FakeAudio.status) return FakeAudio.status;
    const AudioResult r = inner->GetStatus(s);
    // LOST is added to the inner buffer's own flags, so a playing voice can report PLAYING and
    // LOST together. The count is shared, so every fake buffer reports the loss.
    if (r == AUDIO_OK && FakeAudio.lostCount > 0) *s |= AUDIO_STATUS_LOST;
    return r;
  }
  AudioResult SetCurrentPosition(uint32_t b) override {
    Record("SetCurrentPosition", id, b);
    return FakeAudio.setPosition ? FakeAudio.setPosition : inner->SetCurrentPosition(b);
  }
  AudioResult GetCurrentPosition(uint32_t* p, uint32_t* w) override { return inner->GetCurrentPosition(p, w); }
  AudioResult SetVolume(int32_t v) override { Record("SetVolume", id, v); return inner->SetVolume(v); }
  AudioResult GetVolume(int32_t* v) override { return inner->GetVolume(v); }
  AudioResult SetPan(int32_t p) override { Record("SetPan", id, p); return inner->SetPan(p); }
  AudioResult GetPan(int32_t* p) override { return inner->GetPan(p); }
  AudioResult SetFrequency(uint32_t hz) override { Record("SetFrequency", id, hz); return inner->SetFrequency(hz); }
  AudioResult GetFrequency(uint32_t* hz) override { return inner->GetFrequency(hz); }
  AudioResult Lock(uint32_t o, uint32_t b, void** p1, uint32_t* n1, void** p2, uint32_t* n2) override {
    Record("Lock", id, b);
    return FakeAudio.lock ? FakeAudio.lock : inner->Lock(o, b, p1, n1, p2, n2);
  }
  AudioResult Unlock(void* p1, uint32_t n1, void* p2, uint32_t n2) override {
    Record("Unlock", id, n1 + n2);
    return inner->Unlock(p1, n1, p2, n2);
  }
  AudioResult Restore() override {
    Record("Restore", id);
    if (FakeAudio.restore) return FakeAudio.restore;
    // With lostCount 2, the first Restore lowers it to 1 and returns BUFFERLOST; the second lowers
    // it to 0 and goes through to the inner buffer. An injected restore result returns earlier and
    // leaves the count alone.
    if (FakeAudio.lostCount > 0 && --FakeAudio.lostCount > 0) return AUDIOERR_BUFFERLOST;
    return inner->Restore();
  }
  AudioResult SetFormat(const AudioFormat& f) override {
    Record("SetFormat", id, f.rate);
    return FakeAudio.setFormat ? FakeAudio.setFormat : inner->SetFormat(f);
  }
  AudioBuffer* inner;
  int32_t id;
};

class FakeDevice final : public AudioDevice {
public:
  // The offline device is kept in the global, not in this object, so that FAKEAUDIO_Render can
  // reach it. Only one fake device may be alive at a time.
  FakeDevice() { FakeAudio.inner = AUD_CreateOffline(); }
  ~FakeDevice() override {
    Record("ReleaseDevice", 0);
    delete FakeAudio.inner;
    FakeAudio.inner = nullptr;
  }
  AudioResult SetCooperativeLevel(PlatformWindow* w, uint32_t level) override {
    Record("SetCooperativeLevel", 0, level);
    return FakeAudio.cooperative ? FakeAudio.cooperative : FakeAudio.inner->SetCooperativeLevel(w, level);
  }
  AudioResult CreateBuffer(const AudioBufferDesc& desc, AudioBuffer** out) override {
    const bool primary = (desc.flags & AUDIO_PRIMARY) != 0;
    Record(primary ? "CreatePrimary" : "CreateBuffer", 0, desc.bytes);
    const AudioResult inject = primary ? FakeAudio.createPrimary : FakeAudio.createBuffer;
    if (inject) { if (out) *out = nullptr; return inject; }
    AudioBuffer* real = nullptr;
    const AudioResult r = FakeAudio.inner->CreateBuffer(desc, &real);
    if (out) *out = r == AUDIO_OK ? new FakeBuffer(real) : nullptr;
    return r;
  }
  AudioResult DuplicateBuffer(AudioBuffer* original, AudioBuffer** out) override {
    // Logs the number of the original; the copy gets its own number once it is wrapped.
    Record("DuplicateBuffer", FAKEAUDIO_BufferId(original));
    if (FakeAudio.duplicate) { if (out) *out = nullptr; return FakeAudio.duplicate; }
    auto* f = dynamic_cast<FakeBuffer*>(original);
    AudioBuffer* real = nullptr;
    // The inner device knows only its own buffers, so the wrapper is taken off first. A buffer of
    // another class is passed on as null.
    const AudioResult r = FakeAudio.inner->DuplicateBuffer(f ? f->inner : nullptr, &real);
    if (out) *out = r == AUDIO_OK ? new FakeBuffer(real) : nullptr;
    return r;
  }
  AudioFormat OutputFormat() override { return FakeAudio.inner->OutputFormat(); }
};

AudioResult CreateFake(AudioDevice** out) {
  Record("Create", 0);
  if (FakeAudio.create) return FakeAudio.create;
  *out = new FakeDevice();
  return AUDIO_OK;
}

}  // namespace

void FAKEAUDIO_Install() {
  // Also clears the inner device pointer, so the previous fake device must be deleted before this
  // runs.
  FakeAudio = FakeAudioState();
  AUD_SetCreateHook(CreateFake);
}

void FAKEAUDIO_Remove() { AUD_SetCreateHook(nullptr); }

bool FAKEAUDIO_Render(int16_t* out, uint32_t frames) {
  return FakeAudio.inner && AUD_Render(FakeAudio.inner, out, frames);
}

int32_t FAKEAUDIO_BufferId(AudioBuffer* buffer) {
  auto* f = dynamic_cast<FakeBuffer*>(buffer);
  return f ? f->id : 0;
}
