// Ogg streams: the catalogue of OGG items (their data stays loaded) and nine
// streams that decode with vorbisfile into a looping ring of two halves. Each
// sound update refills the half the play cursor has left and raises the end
// cue the music sequencer waits for.
#include "sound/ogg.h"

#include "platform/audio.h"
#include "shell/app.h"
#include "shell/err.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "sound/csound.h"
#include "sound/snd.h"

#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr float MIN_FADE_TIME = 0.001f;
constexpr int   MAX_DAMAGED_READS = 64;   // a stream that keeps failing this often in a row has ended

OggEntry      OggEntries[OGG_MAX_ENTRIES];
int32_t       OggEntryCount = 0;
OggStream     OggStreams[OGG_MAX_STREAMS];
SoundManager* OggManager = nullptr;
OggDecoderMaker OggMaker = nullptr;

bool Disabled() { return SoundState.disabled != 0; }

char Fold(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c; }

bool SameNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (Fold(*a) != Fold(*b)) return false;
  return *a == *b;
}

void CopyName(char* to, const char* from) {
  std::strncpy(to, from, OGG_NAME_SIZE - 1);
  to[OGG_NAME_SIZE - 1] = 0;
}

/*---- vorbisfile over the memory reader ----*/

class VorbisDecoder final : public OggDecoder {
public:
  ~VorbisDecoder() override {
    if (open) ov_clear(&file);
  }
  bool Open(OggStream* stream) override {
    const ov_callbacks callbacks = {OGG_ReadCallback, OGG_SeekCallback, OGG_CloseCallback, OGG_TellCallback};
    // A failed open has already cleared the decoder state.
    if (ov_open_callbacks(stream, &file, nullptr, 0, callbacks) != 0) return false;
    open = true;
    const vorbis_info* info = ov_info(&file, -1);
    if (!info) return false;
    channels = info->channels;
    rate = (int32_t)info->rate;
    return true;
  }
  int32_t Channels() override { return channels; }
  int32_t Rate() override { return rate; }
  int32_t Read(uint8_t* out, int32_t bytes) override {
    int link = 0;
    const long n = ov_read(&file, reinterpret_cast<char*>(out), bytes, 0, 2, 1, &link);
    if (n <= 0) return (int32_t)n;
    // A chained link in another format cannot go into this ring: the data ends there.
    const vorbis_info* info = ov_info(&file, link);
    if (!info || info->channels != channels || (int32_t)info->rate != rate) return 0;
    return (int32_t)n;
  }
  bool SeekStart() override { return ov_pcm_seek(&file, 0) == 0; }

private:
  OggVorbis_File file{};
  bool open = false;
  int32_t channels = 0, rate = 0;
};

OggDecoder* MakeDecoder() { return OggMaker ? OggMaker() : new VorbisDecoder(); }

// Fills dst from the decoder until it is full or the data ends. endedAt is
// the count of bytes written when the data first ended (-1 when it did not).
// With wrap the decoder goes back to sample 0 at each end and goes on; a
// read that gives nothing straight after such a seek means the data gives
// nothing at all, and filling stops rather than seeking for ever. Gives the
// bytes written.
uint32_t OGG_Decode(OggStream* s, uint8_t* dst, uint32_t bytes, bool wrap, int32_t* endedAt) {
  uint32_t got = 0;
  bool afterSeek = false;
  int damaged = 0;
  *endedAt = -1;
  while (got < bytes) {
    int32_t n = s->decoder->Read(dst + got, (int32_t)(bytes - got));
    if (n > 0) {
      if ((uint32_t)n > bytes - got) n = (int32_t)(bytes - got);
      got += (uint32_t)n;
      afterSeek = false;
      damaged = 0;
      continue;
    }
    // A damaged page is skipped; decoding goes on behind it.
    if (n < 0 && ++damaged < MAX_DAMAGED_READS) continue;
    if (*endedAt < 0) *endedAt = (int32_t)got;
    if (!wrap || afterSeek || !s->decoder->SeekStart()) break;
    afterSeek = true;
    damaged = 0;
  }
  return got;
}

// Decodes one half of the ring at offset; what the data cannot fill is
// silence. Gives the bytes of sound written, -1 when the half would not lock;
// endedAt as for OGG_Decode.
int32_t OGG_FillHalf(OggStream* s, uint32_t offset, int32_t* endedAt) {
  void* p = nullptr;
  uint32_t n = 0;
  *endedAt = -1;
  if (s->buffer->Lock(offset, OGG_HALF_BYTES, &p, &n, nullptr, nullptr) < 0 || !p) return -1;
  uint8_t* bytes = static_cast<uint8_t*>(p);
  const uint32_t got = OGG_Decode(s, bytes, n, s->loop != 0, endedAt);
  std::memset(bytes + got, 0, n - got);
  s->buffer->Unlock(p, n, nullptr, 0);
  return (int32_t)got;
}

bool PlayCursor(OggStream* s, uint32_t* play) {
  *play = 0;
  return s->buffer && s->buffer->GetCurrentPosition(play, nullptr) >= 0;
}

void LogRefusal(int32_t entry, const char* why) {
  if (OggEntries[entry].refused) return;
  OggEntries[entry].refused = 1;
  LOG_Write("OGG : %s %s", OggEntries[entry].name, why);
}

}  // namespace

void OGG_SetDecoderMaker(OggDecoderMaker maker) { OggMaker = maker; }

void OGG_SetDevice(SoundManager* manager) {
  if (Disabled()) return;
  OggManager = manager;
  LMO_SetTypeTarget("OGG", manager ? OGG_LoadItem : nullptr);
}

/*---- the catalogue ----*/

static void OGG_Add(const char* name, uint8_t* data, int32_t size, bool owned) {
  if (Disabled()) return;
  if (OggEntryCount >= OGG_MAX_ENTRIES) {
    ERR_Fatal("Ran Out Of OGG Space");
    if (owned && data) MEM_Free(data, name);
    return;
  }
  OggEntry& e = OggEntries[OggEntryCount++];
  e = OggEntry{};
  CopyName(e.name, name ? name : "");
  e.data = data;
  e.size = data && size > 0 ? size : 0;
  e.owned = owned;
}

void OGG_Register(const char* name, uint8_t* data, int32_t size) { OGG_Add(name, data, size, false); }

void OGG_LoadItem(const char* cid, uint8_t* data, int32_t size) {
  if (data) OGG_Add(cid, data, size, true);
}

int32_t OGG_EntryCount() { return OggEntryCount; }

const OggEntry* OGG_Entry(int32_t index) {
  return index >= 0 && index < OggEntryCount ? &OggEntries[index] : nullptr;
}

int32_t OGG_FindEntry(const char* name) {
  // A name of fewer than four characters has no fifth to compare from.
  if (!name || std::strlen(name) < (size_t)OGG_MATCH_FROM) return -1;
  for (int32_t i = 0; i < OggEntryCount; ++i) {
    const char* entry = OggEntries[i].name;
    if (std::strlen(entry) >= (size_t)OGG_MATCH_FROM && SameNoCase(entry + OGG_MATCH_FROM, name + OGG_MATCH_FROM))
      return i;
  }
  return -1;
}

/*---- the memory reader ----*/

size_t OGG_ReadCallback(void* destination, size_t size, size_t count, void* source) {
  OggStream* s = static_cast<OggStream*>(source);
  if (!s || !destination || size == 0 || s->position >= s->size) return 0;
  const size_t left = (size_t)(s->size - s->position);
  size_t n = count > left / size ? left : size * count;
  if (n > left) n = left;
  std::memcpy(destination, s->data + s->position, n);
  s->position += (int32_t)n;
  return n;
}

int OGG_SeekCallback(void* source, int64_t offset, int origin) {
  OggStream* s = static_cast<OggStream*>(source);
  if (!s) return 0;
  int64_t at = s->position;
  if (origin == SEEK_SET) at = offset;
  else if (origin == SEEK_CUR) at = s->position + offset;
  else if (origin == SEEK_END) at = (int64_t)s->size + offset;
  // Kept inside the data either way: a position before the start would read outside it.
  if (at < 0) at = 0;
  if (at > s->size) at = s->size;
  s->position = (int32_t)at;
  return 0;
}

int OGG_CloseCallback(void*) { return 1; }

long OGG_TellCallback(void* source) {
  const OggStream* s = static_cast<const OggStream*>(source);
  return s ? s->position : 0;
}

/*---- the steps of a stream ----*/

bool OGG_IsOpen(const OggStream* s) { return s && s->buffer; }

// Makes the ring for the stream's open decoder and fills its first half.
// Gives false (why says what failed) with the stream closed.
static bool OGG_MakeRing(OggStream* s, bool loop, char* why, size_t cap) {
  const int32_t channels = s->decoder->Channels(), rate = s->decoder->Rate();
  const AudioFormat format = AUD_MakeFormat((uint16_t)channels, (uint32_t)rate, 16);
  AudioBufferDesc desc;
  desc.flags = AUDIO_CTRLVOLUME;
  desc.bytes = OGG_BUFFER_BYTES;
  desc.format = &format;
  const AudioResult r = channels >= 1 && channels <= 2 ? OggManager->device->CreateBuffer(desc, &s->buffer)
                                                       : AUDIOERR_INVALIDPARAM;
  if (r < 0 || !s->buffer) {
    s->buffer = nullptr;
    std::snprintf(why, cap, "cannot play: %d channels at %d Hz (%s)", (int)channels, (int)rate, SoundResultText(r));
    OGG_Close(s);
    return false;
  }
  s->loop = loop;
  s->cursorHalf = 0;
  s->lastHalf = 1;
  int32_t endedAt = -1;
  if (OGG_FillHalf(s, 0, &endedAt) <= 0) {
    // Nothing decodes: a loop of it would be silence that never cues.
    std::snprintf(why, cap, "holds no sound");
    OGG_Close(s);
    return false;
  }
  s->endPosition = 0;
  s->endHalf = 0;
  s->endCue = 0;
  if (!loop && endedAt >= 0) s->endPosition = 1 + (uint32_t)endedAt;
  return true;
}

bool OGG_Open(OggStream* s, const char* name, bool loop) {
  if (Disabled() || !s || !OggManager || !OggManager->device) return false;
  const int32_t entry = OGG_FindEntry(name);
  if (entry < 0 || OggEntries[entry].refused) return false;
  s->data = OggEntries[entry].data;
  s->size = OggEntries[entry].size;
  s->position = 0;
  s->decoder = MakeDecoder();
  if (!s->decoder->Open(s)) {
    LogRefusal(entry, "is not an Ogg Vorbis stream");
    OGG_Close(s);
    return false;
  }
  char why[96];
  if (!OGG_MakeRing(s, loop, why, sizeof why)) {
    LogRefusal(entry, why);
    return false;
  }
  return true;
}

bool OGG_OpenWith(OggStream* s, OggDecoder* decoder, bool loop) {
  if (!s) {
    delete decoder;
    return false;
  }
  OGG_Close(s);
  s->decoder = decoder;
  if (Disabled() || !decoder || !OggManager || !OggManager->device) {
    OGG_Close(s);
    return false;
  }
  s->data = nullptr;
  s->size = 0;
  s->position = 0;
  char why[96];
  if (!OGG_MakeRing(s, loop, why, sizeof why)) {
    LOG_Write("OGG : stream %s", why);
    return false;
  }
  return true;
}

void OGG_Start(OggStream* s, bool loop) {
  if (!OGG_IsOpen(s)) return;
  // The ring always loops; the loop flag decides whether the data does.
  s->buffer->SetCurrentPosition(0);
  s->buffer->Play(AUDIO_PLAY_LOOPING);
  s->loop = loop;
  s->finished = 0;
  s->drained = 0;
}

void OGG_Close(OggStream* s) {
  if (!s) return;
  if (s->buffer) {
    s->buffer->Stop();
    delete s->buffer;
    s->buffer = nullptr;
  }
  delete s->decoder;
  s->decoder = nullptr;
}

void OGG_Refill(OggStream* s) {
  uint32_t play = 0;
  if (!OGG_IsOpen(s) || !PlayCursor(s, &play)) return;
  s->cursorHalf = play >= OGG_HALF_BYTES ? 1 : 0;
  if (s->cursorHalf == s->lastHalf) return;
  if (!s->loop) {
    if (s->finished) {
      OGG_Close(s);
      return;
    }
    if (s->drained) s->finished = 1;   // the half of silence now playing is the last
  }
  int32_t endedAt = -1;
  const int32_t got = OGG_FillHalf(s, (uint32_t)s->lastHalf * OGG_HALF_BYTES, &endedAt);
  if (endedAt >= 0 && s->endPosition == 0) {
    s->endHalf = s->lastHalf;
    s->endPosition = (uint32_t)s->lastHalf * OGG_HALF_BYTES + (uint32_t)endedAt + 1;
  }
  if (got >= 0 && (uint32_t)got < OGG_HALF_BYTES) s->drained = 1;
  s->lastHalf = s->cursorHalf;
}

void OGG_ApplyVolume(OggStream* s) {
  if (Disabled() || !s) return;
  const float a = SND_Attenuation(s->level, s->volume, s->group);
  if (a == s->lastAttenuation) return;
  s->lastAttenuation = a;
  if (s->buffer) s->buffer->SetVolume((int32_t)(a * (float)AUDIO_VOLUME_MIN));
}

/*---- streams ----*/

OggStream* OGG_Stream(int32_t id) {
  if (Disabled() || id < 1 || id >= OGG_MAX_STREAMS || !OggStreams[id].buffer) return nullptr;
  return &OggStreams[id];
}

bool OGG_IsPlaying(int32_t id) {
  OggStream* s = OGG_Stream(id);
  uint32_t status = 0;
  return s && s->buffer->GetStatus(&status) >= 0 && (status & AUDIO_STATUS_PLAYING);
}

int32_t OGG_Play(const char* name, bool loop, float volume) {
  if (Disabled() || !name) return 0;
  int32_t id = 1;
  while (id < OGG_MAX_STREAMS && OggStreams[id].buffer) ++id;
  if (id >= OGG_MAX_STREAMS) return 0;
  OggStream& s = OggStreams[id];
  if (!OGG_Open(&s, name, loop)) return 0;
  CopyName(s.name, name);
  s.fadeTarget = 0;
  s.fadeTime = 0;
  s.group = SND_GROUP_GAME;
  s.level = 1;
  s.volume = 1;
  s.lastAttenuation = -1;
  s.applyPending = 0;
  OGG_SetVolume(volume, id);
  OGG_Start(&s, loop);
  return id;
}

void OGG_Stop(int32_t id) {
  if (OggStream* s = OGG_Stream(id)) OGG_Close(s);
}

void OGG_StopAll() {
  if (Disabled()) return;
  for (int32_t id = 1; id < OGG_MAX_STREAMS; ++id) OGG_Close(&OggStreams[id]);
}

void OGG_SetVolume(float volume, int32_t id) {
  OggStream* s = OGG_Stream(id);
  if (!s) return;
  s->volume = volume;
  OGG_ApplyVolume(s);
}

void OGG_SetLevel(float level, int32_t id) {
  OggStream* s = OGG_Stream(id);
  if (!s) return;
  s->level = level;
  s->applyPending = 1;   // the update otherwise applies only during fades or when dirty
}

void OGG_Fade(float target, float time, int32_t id) {
  OggStream* s = OGG_Stream(id);
  if (!s) return;
  s->fadeTarget = target;
  s->fadeTime = time < MIN_FADE_TIME ? MIN_FADE_TIME : time;
}

void OGG_SetGroup(int32_t group, int32_t id) {
  OggStream* s = OGG_Stream(id);
  if (!s || s->group == group) return;
  s->group = group;
  OGG_ApplyVolume(s);
}

void OGG_UpdateAll() {
  if (Disabled()) return;
  const float dt = FrameTimer.smoothedFrameSeconds;
  for (int32_t id = 1; id < OGG_MAX_STREAMS; ++id) {
    OggStream* s = &OggStreams[id];
    if (!OGG_IsOpen(s)) continue;
    OGG_Refill(s);
    if (!OGG_IsOpen(s)) continue;
    uint32_t play = 0;
    if (s->endPosition && PlayCursor(s, &play)) {
      const int32_t half = play >= OGG_HALF_BYTES ? 1 : 0;
      // Compared signed: an end within the first bytes of the ring must still cue.
      int64_t from = (int64_t)s->endPosition - OGG_CUE_BYTES;
      if (!s->loop && from < 0) from = 0;
      if (half == s->endHalf && (int64_t)play > from) {
        s->endCue = 1;
        if (!s->loop) {
          OGG_Stop(id);
          continue;
        }
      }
    }
    if (s->fadeTime != 0.0f) {
      SND_StepFade(&s->level, s->fadeTarget, &s->fadeTime, dt);
      if (s->level <= 0.0f) {
        OGG_Stop(id);
        continue;
      }
      OGG_ApplyVolume(s);
    } else if (SoundState.dirty || s->applyPending) {
      OGG_ApplyVolume(s);
    }
    s->applyPending = 0;
  }
}

void OGG_ResetState() {
  for (OggStream& s : OggStreams) {
    OGG_Close(&s);
    s = OggStream{};
    s.finished = 1;
  }
  for (int32_t i = 0; i < OggEntryCount; ++i)
    if (OggEntries[i].owned && OggEntries[i].data) MEM_Free(OggEntries[i].data, OggEntries[i].name);
  std::memset(OggEntries, 0, sizeof OggEntries);
  OggEntryCount = 0;
  OggManager = nullptr;
  OggMaker = nullptr;
}
