// The sample player: the sample table filled from the archive's SND items, 50
// play channels, the volume groups with the focus factor, and the looping
// emitters the board requests every frame. The main loop drives SND_Update.
#include "sound/snd.h"

#include "platform/audio.h"
#include "render/dev.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/err.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "shell/replay.h"
#include "sound/csound.h"
#include "sound/mp3.h"
#include "sound/mus.h"
#include "sound/ogg.h"

#include <cmath>
#include <cstring>

// Plays short samples over a fixed table of channels. A loaded WAV becomes a sample row with its
// own set of buffers; a play takes a free channel and one of those buffers and hands back a
// handle, which every later setter resolves through SND_Channel. Volume setters on the groups just
// store into SoundState and raise its dirty flag; the per-frame update then steps fades,
// re-applies volumes, frees channels whose buffer has stopped, and moves the emitters before the
// streams and the music. SND_Init must have made the manager before samples can load or the update
// does anything.
SoundStateRec SoundState;

namespace {

constexpr int32_t WAV_HEADER_SIZE = 44;
constexpr int32_t WAV_DROPPED_TAIL = 8;   // the loader never plays the last 8 bytes of the data
constexpr int32_t DEFAULT_BUFFERS = 4;
constexpr float   MIN_FADE_TIME = 0.001f;
constexpr float   INSTANT_FADE = 0.01f;   // emitter fades shorter than this jump at once
constexpr float   PENDING_TIME = 0.3f;    // the emitter maximum follows its target over this
constexpr float   SILENT_ATTENUATION = 0.49f;
constexpr float   PI = 3.14159265f;

struct BufferCountRow {
  const char* name;
  int32_t count;
};

// Samples that may sound fewer times at once than the default 4.
const BufferCountRow BufferCounts[] = {
  {"SND_V_1", 1}, {"SND_V_2", 1}, {"SND_V_3", 1}, {"SND_V_4", 1}, {"SND_V_5", 1},
  {"SND_V_AMAZING", 1}, {"SND_V_DOINGAWESOME", 1}, {"SND_V_DOINGGREAT", 1},
  {"SND_V_GAMECOMPLETE", 1}, {"SND_V_GETREADY", 1}, {"SND_V_GO", 1}, {"SND_V_GREAT", 1},
  {"SND_V_HISCORE", 1}, {"SND_V_HITHERE", 1}, {"SND_V_HURRY", 1}, {"SND_V_IMTOBBO", 1},
  {"SND_V_INCOMING", 1}, {"SND_V_NICEONE", 1}, {"SND_V_NOTAGAIN", 1}, {"SND_V_OHOH", 1},
  {"SND_V_OHWELL", 1}, {"SND_V_OKAY", 1}, {"SND_V_TRYBONUS", 1}, {"SND_V_WHAT", 1},
  {"SND_V_WOW", 1}, {"SND_IRISOPEN", 1}, {"SND_THRUSTERS", 1}, {"SND_CUHYD01", 2},
  {"SND_CUHYD02", 2}, {"SND_CLONELOOP", 1}, {"SND_MAGNETLOOP", 1}, {"SND_SPRAYLOOP", 1},
  {"SND_SCORE01", 2}, {"SND_SCORE02", 2}, {"SND_B_SLIDING", 1}, {"SND_BLACKHOLE", 1},
  {"SND_TIME_LOOP1", 1}, {"SND_TIME_LOOP3", 1}, {"SND_LS_LOOP1", 1}, {"SND_LS_LOOP2", 1},
  {"SND_LS_LOOP3", 1}, {"SND_SILK_LOOP1", 1}, {"SND_SILK_LOOP2", 1}, {"SND_SILK_LOOP6", 1},
  {nullptr, 0},
};

SoundSample  SoundSamples[SND_MAX_SAMPLES];
SoundChannel SoundChannels[SND_MAX_CHANNELS];
SoundEmitter SoundEmitters[SND_MAX_EMITTERS];
// Emitters fill the table from index 0 without gaps. They are dropped all together, not one by
// one, so an index given out by SND_AddEmitter stays valid until the count goes back to 0.
int32_t      SoundEmitterCount = 0;
bool         InUpdate = false;   // the fatal path runs SND_Update from inside sound calls
// On a fixed frame time the voices move by the frames run, not by the
// output's clock: which plays have ended, where the streams are and which
// buffer a sample's next play takes (a busy set draws on the game's random
// numbers) then come out the same however fast the machine runs the frames.
bool         PacedOutput = false;
int32_t      PacedFrame = 0;      // the frame the voices have been moved to

// Renders the output forward by the sample frames that belong to the game frames run since the
// last call. Each step is the difference of two rounded totals, so the fractions do not add up to
// a drift: at 44100 Hz and 25 ms a frame is 1102.5 samples, and the first two steps are 1102 and
// 2205 - 1102 = 1103.
void PaceVoices() {
  if (!PacedOutput) return;
  const int32_t frame = REPLAY_Frame();
  // A second update within one frame moves nothing, and a frame counter that went back is taken as
  // the new base. Without this the unsigned difference below would wrap to a huge length.
  if (frame <= PacedFrame) {
    PacedFrame = frame;
    return;
  }
  AudioDevice* device = SoundState.manager->device;
  const double perFrame = REPLAY_FrameMs() * (double)device->OutputFormat().rate / 1000.0;
  const auto mixedBy = [perFrame](int32_t f) { return (uint64_t)((double)f * perFrame); };
  AUD_Render(device, nullptr, (uint32_t)(mixedBy(frame) - mixedBy(PacedFrame)));
  PacedFrame = frame;
}

uint16_t ReadU16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
// Built byte by byte, so the value is little-endian on any machine and p needs no alignment. In
// the same way ReadU16 turns the bytes 44 AC (hex) into 0xAC44, which is 44100.
uint32_t ReadU32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

void CopyName(char* to, const char* from) {
  // strncpy leaves no terminator when the source fills the 31 characters, so the last byte is set
  // by hand.
  std::strncpy(to, from, SND_NAME_SIZE - 1);
  to[SND_NAME_SIZE - 1] = 0;
}

// Decides which number space an emitter's handle belongs to: stream ids for OGG_ calls, play
// handles for SND_ calls. Every use of the handle has to branch on this first, or it would act on
// an unrelated sound.
bool StopsWithStream(const SoundEmitter& e) { return e.name[0] == 'O'; }

}  // namespace

/*---- start and stop ----*/

bool SND_Init() {
  // The shell's report path silences the sound through this.
  ERR_SetSoundEntry(SND_Update);
  if (Config.noSound) SoundState.disabled = 1;
  if (SoundState.disabled) return true;
  // A repeated call must leave here, because the memset below would wipe channels that are still
  // playing.
  if (SoundState.manager) return true;
  SoundState.mute = Config.mute;
  std::memset(SoundChannels, 0, sizeof SoundChannels);
  SoundState.lastPlayed = nullptr;
  LOG_Write("SND : Creating Sound Manager");
  SoundState.manager = new SoundManager();
  LOG_Write("SND : Initalising Sound Manager");
  const AudioResult r = SoundState.manager->Initialize(AppState.window, AUDIO_COOP_PRIORITY, 2, 44100, 16);
  if (r < 0) {
    ERR_Report("SND01", "SND01 : Failed to Initialise SoundManager : %s", SoundResultText(r));
    delete SoundState.manager;
    SoundState.manager = nullptr;
    SoundState.disabled = 1;
    return false;
  }
  PacedOutput = REPLAY_FrameMs() > 0.0 && AUD_SetPaced(SoundState.manager->device, true);
  // Starts from the current frame, so the first update does not render all the frames that ran
  // before the sound came up.
  PacedFrame = REPLAY_Frame();
  if (PacedOutput) LOG_Write("SND : The mix follows the fixed frame time");
  // Set once the manager exists, since SND_LoadWave drops an item while there is none.
  LMO_SetTypeTarget("SND", SND_LoadItem);
  OGG_SetDevice(SoundState.manager);
  MUS_Init();
  return true;
}

void SND_Destroy() {
  if (SoundState.disabled || !SoundState.manager) return;
  // The order matters from here on: streams and channels let go first, then the sounds whose
  // buffers the channels point to are deleted, and the manager goes last.
  OGG_StopAll();
  LOG_Write("SND : Destroy : StopAll");
  SND_StopAll(false);
  LOG_Write("SND : Destroy : Buffers");
  for (SoundSample& s : SoundSamples) {
    delete s.sound;
    std::memset(&s, 0, sizeof s);
  }
  LOG_Write("SND : Destroy : Manager");
  SoundState.manager->Release();
  delete SoundState.manager;
  SoundState.manager = nullptr;
  SoundState.lastPlayed = nullptr;
  SoundEmitterCount = 0;
  LMO_SetTypeTarget("SND", nullptr);
  OGG_SetDevice(nullptr);
}

void SND_Reset() {
  if (SoundState.disabled) return;
  SoundState.lastPlayed = nullptr;
  // Sample emitters play in SND_GROUP_GAME, so this already ends their channels; the loop below
  // has only the streams left to stop.
  SND_StopAll(true);
  // Stream emitters own an Ogg stream that would otherwise play on unowned.
  for (int32_t i = 0; i < SoundEmitterCount; ++i) {
    SoundEmitter& e = SoundEmitters[i];
    if (e.handle && StopsWithStream(e)) OGG_Stop(e.handle);
    e.handle = 0;
  }
  SoundEmitterCount = 0;
  SoundState.focus = 1.0f;
}

void SND_ResetState() {
  if (SoundState.manager) {
    const uint8_t disabled = SoundState.disabled;
    // SND_Destroy returns at once while sound is disabled, so the flag is lifted for the call.
    // Otherwise the manager would stay allocated and its pointer would be lost when SoundState is
    // replaced below.
    SoundState.disabled = 0;
    SND_Destroy();
    SoundState.disabled = disabled;
  }
  // Covers the case without a manager, where SND_Destroy did not run. After it has run the
  // pointers are null and this deletes nothing.
  for (SoundSample& s : SoundSamples) {
    delete s.sound;
    std::memset(&s, 0, sizeof s);
  }
  std::memset(SoundChannels, 0, sizeof SoundChannels);
  std::memset(SoundEmitters, 0, sizeof SoundEmitters);
  SoundEmitterCount = 0;
  SoundState = SoundStateRec();
  InUpdate = false;
  OGG_ResetState();
  MusicState = MusicStateRec{};
  MP3_ResetState();
}

/*---- samples ----*/

bool SND_ParseWave(const uint8_t* b, int32_t size, SndWaveInfo* out) {
  if (!b || size < WAV_HEADER_SIZE) return false;
  // The chunks are expected at fixed offsets, not searched for: a file with another chunk before
  // "data", or a longer "fmt " chunk, is refused.
  if (std::memcmp(b, "RIFF", 4) || std::memcmp(b + 8, "WAVE", 4) || std::memcmp(b + 12, "fmt ", 4) ||
      std::memcmp(b + 36, "data", 4))
    return false;
  const uint16_t tag = ReadU16(b + 20), channels = ReadU16(b + 22), bits = ReadU16(b + 34);
  // The rate is the 16-bit value at 24; the word's high half is not read.
  const uint32_t rate = ReadU16(b + 24), dataSize = ReadU32(b + 40);
  if (tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return false;
  // A rate the sound buffers cannot play would end the run when the buffer is made.
  if (rate < AUDIO_FREQUENCY_MIN) return false;
  const uint16_t blockAlign = (uint16_t)(channels * (bits / 8));
  // Leaves at least one block after the tail is dropped and keeps the subtraction below from
  // wrapping. For 16-bit stereo a block is 4 bytes, so the smallest accepted data size is 12,
  // which gives a 4-byte buffer.
  if (dataSize < (uint32_t)(WAV_DROPPED_TAIL + blockAlign)) return false;
  // Only the data less its dropped tail is read: the item must hold the
  // header and that much, so the stated size may run up to 8 bytes past it.
  if ((int64_t)WAV_HEADER_SIZE + ((int64_t)dataSize - WAV_DROPPED_TAIL) > (int64_t)size) return false;
  if (out) {
    out->channels = channels;
    out->bits = bits;
    out->rate = rate;
    out->blockAlign = blockAlign;
    out->pcm = b + WAV_HEADER_SIZE;
    out->bufferSize = (int32_t)(dataSize - WAV_DROPPED_TAIL);
  }
  return true;
}

int32_t SND_LoadWave(const char* name, const uint8_t* bytes, int32_t size) {
  if (SoundState.disabled || !SoundState.manager || !name) return 0;
  // A name that is already loaded gives its existing id and the new bytes are not looked at, so
  // the first item of a name wins.
  if (const int32_t id = SND_Find(name)) return id;
  int32_t id = SND_FIRST_SAMPLE;
  while (id < SND_MAX_SAMPLES && SoundSamples[id].sound) ++id;
  if (id >= SND_MAX_SAMPLES) return 0;
  SndWaveInfo info;
  if (!SND_ParseWave(bytes, size, &info)) {
    LOG_Write("%s is malformed", name);
    return 0;
  }
  const AudioFormat format = AUD_MakeFormat(info.channels, info.rate, info.bits);
  CSound* sound = nullptr;
  // The number of buffers is fixed here by the sample's name and limits how many plays of it can
  // overlap. The three control flags ask for what SND_SetFrequency, SND_SetPan and SND_SetVolume
  // change later.
  const AudioResult r = SoundState.manager->CreateFromMemory(
      &sound, info.pcm, (uint32_t)info.bufferSize, &format,
      AUDIO_STATIC | AUDIO_CTRLFREQUENCY | AUDIO_CTRLPAN | AUDIO_CTRLVOLUME | AUDIO_GLOBALFOCUS,
      AUDIO_3D_DEFAULT, (uint32_t)SND_BufferCount(name));
  if (r < 0 || !sound) {
    ERR_Fatal("Failed to CreateFromMemory : %s", SoundResultText(r));
    return 0;
  }
  // The row is filled after the sound exists: a set sound pointer is what marks a row as taken, so
  // a failed load leaves it free.
  SoundSample& s = SoundSamples[id];
  s.sound = sound;
  s.sampleRate = (int32_t)info.rate;
  s.dataSize = info.bufferSize;
  CopyName(s.name, name);
  return id;
}

void SND_LoadItem(const char* cid, uint8_t* data, int32_t size) { SND_LoadWave(cid, data, size); }

int32_t SND_Find(const char* name) {
  if (SoundState.disabled || !name || !name[0]) return 0;
  // Compares up to all 32 bytes, terminator included. A stored name has at most 31 characters, so
  // a longer name finds nothing, even when its first 31 characters match.
  for (int32_t id = SND_FIRST_SAMPLE; id < SND_MAX_SAMPLES; ++id)
    if (SoundSamples[id].sound && std::strncmp(SoundSamples[id].name, name, SND_NAME_SIZE) == 0) return id;
  return 0;
}

int32_t SND_BufferCount(const char* name) {
  if (!name) return DEFAULT_BUFFERS;
  // Exact, case-sensitive match up to the row with the null name: "SND_SCORE01" gives 2, and a
  // name not listed gives 4.
  for (const BufferCountRow* row = BufferCounts; row->name; ++row)
    if (std::strcmp(row->name, name) == 0) return row->count;
  return DEFAULT_BUFFERS;
}

const SoundSample* SND_Sample(int32_t id) {
  if (id < SND_FIRST_SAMPLE || id >= SND_MAX_SAMPLES || !SoundSamples[id].sound) return nullptr;
  return &SoundSamples[id];
}

/*---- plays ----*/

int32_t SND_Play(int32_t id, bool loop, int32_t frequency, float volume, float pan) {
  if (SoundState.disabled) return 0;
  // Cleared before anything can fail, so that setters given handle 0 after a refused play do not
  // change the sound played before it.
  SoundState.lastPlayed = nullptr;
  // The next pitch serves one play. It goes back to natural here even when the caller gave a
  // frequency of its own or the play is refused below.
  if (frequency == -1) frequency = SoundState.nextPitch;
  SoundState.nextPitch = SND_NATURAL_PITCH;
  // An id that names no loaded sample plays nothing (also after SND_Destroy).
  if (id == 0 || !SND_Sample(id)) return 0;
  int32_t slot = 0;
  while (slot < SND_MAX_CHANNELS && SoundChannels[slot].handle) ++slot;
  // No playing sound is cut off to make room: with all 50 channels taken the new play is dropped.
  if (slot >= SND_MAX_CHANNELS) return 0;

  SoundChannel& c = SoundChannels[slot];
  SoundSample& s = SoundSamples[id];
  c = SoundChannel{};
  c.group = SND_GROUP_GAME;
  c.level = 1.0f;
  c.volume = 1.0f;
  c.lastAttenuation = -1.0f;
  c.sample = &s;
  // Slot 2 with serial 5 gives 2 * 16777216 + 5 = 33554437. The serial starts at 1 so that slot 0
  // cannot produce handle 0, and it changes with each play so that a handle kept from an earlier
  // play in the same slot no longer matches.
  c.handle = (slot << SND_HANDLE_SHIFT) + SoundState.serial;
  if (++SoundState.serial >= SND_SERIAL_END) SoundState.serial = 1;
  SoundState.lastPlayed = &c;
  const int32_t handle = c.handle;

  AudioBuffer* buffer = nullptr;
  AudioResult r = s.sound->PrePlay(&buffer);
  c.buffer = buffer;
  // The caller gets 0, but the channel keeps its handle for now; with no buffer it counts as not
  // playing and the next SND_Update frees it.
  if (r < 0 || !buffer) {
    LOG_Write("SND : Failed to pre-play sample %s (%s)", s.name, SoundResultText(r));
    return 0;
  }
  // Handle 0 reaches the new channel because lastPlayed was set above. The three values are set
  // before Play, so the sound does not begin with what the buffer was last used with.
  SND_SetFrequency((float)frequency, 0);
  SND_SetVolume(volume, 0);
  SND_SetPan(pan, 0);
  r = s.sound->Play(0, loop ? AUDIO_PLAY_LOOPING : 0, buffer);
  if (r < 0) {
    LOG_Write("SND : Failed to post-play sample %s (%s)", s.name, SoundResultText(r));
    return 0;
  }
  return handle;
}

void SND_SetNextPitch(float value) {
  if (SoundState.disabled) return;
  SoundState.nextPitch = (int32_t)(value * 0.5f);
}

SoundChannel* SND_Channel(int32_t handle) {
  if (SoundState.disabled) return nullptr;
  if (handle == 0) {
    // A last-played channel that has since been freed is no target any more.
    SoundChannel* c = SoundState.lastPlayed;
    return c && c->handle ? c : nullptr;
  }
  // Shifted as unsigned, so a negative handle gives a slot of 128 or more and is refused by the
  // range check. The full handle is then compared, which turns away stale serials.
  const uint32_t slot = (uint32_t)handle >> SND_HANDLE_SHIFT;
  if (slot >= (uint32_t)SND_MAX_CHANNELS || SoundChannels[slot].handle != handle) return nullptr;
  return &SoundChannels[slot];
}

float SND_Attenuation(float level, float volume, int32_t group) {
  float v = level * volume;
  // The music group goes silent while the MP3 player is playing. That is asked when a volume is
  // applied, so a sound already running follows a start or end of the MP3 at its next application,
  // for example after SND_MarkVolumesDirty.
  if (group == SND_GROUP_GAME || group == SND_GROUP_INTERFACE) v *= SoundState.soundVolume;
  else if (group == SND_GROUP_MUSIC) v = MP3_IsPlaying() ? 0.0f : v * SoundState.musicVolume;
  v *= SoundState.focus;
  if (!(v > 0.0f)) v = 0.0f;   // also a NaN from a bad caller
  if (v > 1.0f) v = 1.0f;
  // A quarter sine that runs from 0 at v = 1 to 0.5 at v = 0. With the default 0.8 sound volume
  // and full level and volume, sin(0.4 * PI) = 0.951 gives about 0.024; v = 0.5 gives about 0.146.
  float a = (1.0f - std::sin(v * PI / 2.0f)) / 2.0f;
  // The curve ends at half attenuation, so its last stretch, v below about 0.013, is turned into
  // full silence.
  if (a >= SILENT_ATTENUATION || SoundState.mute) a = 1.0f;
  return a;
}

void SND_ApplyVolume(SoundChannel* c) {
  if (SoundState.disabled || !c) return;
  const float a = SND_Attenuation(c->level, c->volume, c->group);
  // Spares the device a call when nothing changed, which matters because fades and dirty updates
  // come through here for many channels.
  if (a == c->lastAttenuation) return;
  c->lastAttenuation = a;
  if (c->buffer) c->buffer->SetVolume((int32_t)(a * (float)AUDIO_VOLUME_MIN));
}

void SND_SetGroup(int32_t group, int32_t handle) {
  SoundChannel* c = SND_Channel(handle);
  if (!c || c->group == group) return;
  c->group = group;
  SND_ApplyVolume(c);
}

void SND_SetVolume(float volume, int32_t handle) {
  SoundChannel* c = SND_Channel(handle);
  if (!c) return;
  c->volume = volume;
  SND_ApplyVolume(c);
}

void SND_SetLevel(float level, int32_t handle) {
  SoundChannel* c = SND_Channel(handle);
  if (!c) return;
  // A running fade is not cancelled; it carries on toward its target from this level.
  c->level = level;
  c->applyPending = 1;   // the update otherwise applies only during fades or when dirty
}

void SND_Fade(float target, float time, int32_t handle) {
  SoundChannel* c = SND_Channel(handle);
  if (!c) return;
  c->fadeTarget = target;
  // The minimum keeps the time from being 0, which would mean no fade and would also be a division
  // by zero in SND_StepFade. A fade asked for with 0 seconds thus lands at the next update of
  // ordinary length.
  c->fadeTime = time < MIN_FADE_TIME ? MIN_FADE_TIME : time;
}

void SND_SetFrequency(float value, int32_t handle) {
  SoundChannel* c = SND_Channel(handle);
  if (!c || !c->buffer || !c->sample) return;
  // In double so that whole results (the natural rate, 1.5 times it) come out exact.
  const double hz = std::trunc((double)c->sample->sampleRate * (double)value / SND_NATURAL_PITCH);
  // Written as a negated range so that NaN fails it too; converting a value outside uint32_t would
  // be undefined. For scale, a 44100 Hz sample at value 33075 gives 66150.
  if (!(hz >= 0.0 && hz <= 4294967295.0)) return;   // no value to hand on; the device checks the range
  c->buffer->SetFrequency((uint32_t)hz);
}

void SND_SetPan(float pan, int32_t handle) {
  SoundChannel* c = SND_Channel(handle);
  if (!c || !c->buffer) return;
  // The negated test also catches NaN, which ends up at the left.
  if (!(pan >= -1.0f)) pan = -1.0f;
  if (pan > 1.0f) pan = 1.0f;
  // Maps -1..1 to -10000..10000: 0 gives 0, and 0.5 gives 0.75 * 20000 - 10000 = 5000.
  c->buffer->SetPan((int32_t)(((pan + 1.0f) * 0.5f) * 20000.0f - 10000.0f));
}

void SND_SetChannelValue(float value, int32_t handle) {
  SoundChannel* c = SND_Channel(handle);
  if (c) c->value = value;
}

void SND_Stop(int32_t handle) {
  SoundChannel* c = SND_Channel(handle);
  if (!c) return;
  if (c->buffer) c->buffer->Stop();
  // This alone frees the slot. The other fields stay until the slot is reused, and SND_Channel
  // checks the handle before it gives out a last-played channel.
  c->handle = 0;
}

void SND_StopChannel(int32_t channel) {
  if (SoundState.disabled || channel < 0 || channel >= SND_MAX_CHANNELS) return;
  // A free channel holds 0, which would name the last-played channel instead.
  if (SoundChannels[channel].handle) SND_Stop(SoundChannels[channel].handle);
}

void SND_StopAll(bool onlyGame) {
  if (SoundState.disabled) return;
  for (SoundChannel& c : SoundChannels)
    if (c.handle && (!onlyGame || c.group == SND_GROUP_GAME)) SND_Stop(c.handle);
}

/*---- volumes ----*/

void SND_SetSoundVolume(float v) {
  if (SoundState.disabled) return;
  // Stored but not heard until the next SND_Update, which re-applies all channels in one pass
  // however many of these setters ran.
  SoundState.soundVolume = v;
  SoundState.dirty = 1;
}

void SND_SetMusicVolume(float v) {
  if (SoundState.disabled) return;
  SoundState.musicVolume = v;
  SoundState.dirty = 1;
}

void SND_SetMute(bool mute) {
  if (SoundState.disabled || SoundState.mute == (uint8_t)mute) return;
  SoundState.mute = mute;
  SoundState.dirty = 1;
}

void SND_SetFocusVolume(float f) {
  // SND_Update calls this every frame; without the comparison each frame would mark everything
  // dirty.
  if (SoundState.disabled || SoundState.focus == f) return;
  SoundState.focus = f;
  SoundState.dirty = 1;
}

void SND_MarkVolumesDirty() {
  if (SoundState.disabled) return;
  SoundState.dirty = 1;
}

/*---- emitters ----*/

int32_t SND_AddEmitter(const char* name, float fadeIn, float fadeOut, float maxLevel, bool autoClear,
                       bool stopWhenSilent) {
  if (SoundState.disabled || !name || SoundEmitterCount >= SND_MAX_EMITTERS) return -1;
  SoundEmitter& e = SoundEmitters[SoundEmitterCount];
  e = SoundEmitter{};
  CopyName(e.name, name);
  e.fadeIn = fadeIn;
  e.fadeOut = fadeOut;
  e.maxLevel = maxLevel;
  e.pending = -1.0f;
  e.autoClear = autoClear;
  e.stopWhenSilent = stopWhenSilent;
  e.group = SND_GROUP_GAME;
  return SoundEmitterCount++;
}

void SND_RequestEmitter(int32_t index, bool requested, float target) {
  if (SoundState.disabled || index < 0 || index >= SoundEmitterCount) return;
  SoundEmitter& e = SoundEmitters[index];
  // The last request before an update decides whether the emitter is wanted.
  e.requested = requested;
  if (target > -1.0f) {
    if (target < 0.0f) target = 0.0f;
    if (target > 1.0f) target = 1.0f;
    // The highest target since the last update wins: requests of 0.3, 0.7 and 0.5 leave 0.7. A
    // target of -1 or less leaves the maximum alone.
    if (target > e.pending) e.pending = target;
  }
}

void SND_SetEmitterMax(int32_t index, float value) {
  if (SoundState.disabled || index < 0 || index >= SoundEmitterCount) return;
  SoundEmitters[index].maxLevel = value;
}

const SoundEmitter* SND_Emitter(int32_t index) {
  if (index < 0 || index >= SoundEmitterCount) return nullptr;
  return &SoundEmitters[index];
}

int32_t SND_EmitterCount() { return SoundEmitterCount; }

static void SND_StartEmitter(SoundEmitter& e) {
  if (StopsWithStream(e)) {
    // Started at volume 0; the caller sets the real level later in the same pass. If no stream is
    // free the handle stays 0 and the start is tried again at the next update while the emitter is
    // still requested.
    e.handle = OGG_Play(e.name, true, 0.0f);
    if (e.handle) OGG_SetGroup(e.group, e.handle);
    return;
  }
  // Like any other play this uses up the next pitch and becomes the last-played channel. A name
  // with no loaded sample gives id 0, so nothing plays.
  e.handle = SND_Play(SND_Find(e.name), true, -1, 0.0f, 0.0f);
  // Going on with handle 0 would turn the setters below on the last-played channel.
  if (!e.handle) return;
  SND_SetGroup(e.group, e.handle);
  if (e.pitch != 0.0f) SND_SetFrequency(e.pitch, e.handle);
}

// Call this with a handle that is set: for a sample emitter, handle 0 would stop the last-played
// channel instead.
static void SND_StopEmitter(SoundEmitter& e) {
  if (StopsWithStream(e)) {
    OGG_Stop(e.handle);
  } else {
    SND_Stop(e.handle);
  }
  e.handle = 0;
}

static void SND_UpdateEmitters() {
  // The levels move by the smoothed frame time, while the maximum further down follows its target
  // by the scaled one.
  const float dt = FrameTimer.smoothedFrameSeconds;
  for (int32_t i = 0; i < SoundEmitterCount; ++i) {
    SoundEmitter& e = SoundEmitters[i];
    if (e.requested) {
      // Short fades jump, which also keeps a fade time of 0 out of the division. The fade time is
      // for a full 0 to 1: at 0.5 s and a 0.02 s frame the level gains 0.04, so a maximum of 0.6
      // is reached in about 15 updates.
      if (e.fadeIn < INSTANT_FADE) e.level = e.maxLevel;
      else e.level += dt / e.fadeIn;
      if (e.level > 0.0f && !e.handle) SND_StartEmitter(e);
    } else {
      if (e.fadeOut < INSTANT_FADE) e.level = 0.0f;
      else e.level -= dt / e.fadeOut;
      // Without stopWhenSilent the sound keeps running at volume 0 and comes back from wherever it
      // has got to.
      if (e.level <= 0.0f && e.handle && e.stopWhenSilent) SND_StopEmitter(e);
    }
    if (e.pending > -1.0f) {
      // Moves a share of the remaining distance: from 1.0 toward 0.7 with a 0.03 s frame the
      // maximum goes to 0.97. Since the target is cleared after each update, the maximum stops
      // moving once requests stop naming one.
      e.maxLevel += (e.pending - e.maxLevel) * (FrameTimer.scaledFrameSeconds / PENDING_TIME);
      e.pending = -1.0f;
    }
    // Clamped after the maximum has moved, so a falling maximum pulls the level down in the same
    // update.
    if (e.level > e.maxLevel) e.level = e.maxLevel;
    if (e.level < 0.0f) e.level = 0.0f;
    if (e.handle) {
      if (StopsWithStream(e)) {
        OGG_SetVolume(e.level, e.handle);
      } else {
        SND_SetVolume(e.level, e.handle);
      }
    }
    // Cleared after use, so the request has to be repeated before each update or the emitter
    // begins to fade out.
    if (e.autoClear) e.requested = 0;
  }
}

/*---- the frame ----*/

void SND_StepFade(float* level, float target, float* fadeTime, float dt) {
  // The fade time must not be 0. It stands for a full 0 to 1 change, so a fade from 1 to 0.5 with
  // time 2 is over after 1 second. A level already at its target takes the second branch, is put
  // back on the target and ends the fade at once.
  const float step = dt / *fadeTime;
  if (*level < target) {
    *level += step;
    if (*level >= target) { *level = target; *fadeTime = 0.0f; }
  } else {
    *level -= step;
    if (*level <= target) { *level = target; *fadeTime = 0.0f; }
  }
}

void SND_Update() {
  if (SoundState.disabled || !SoundState.manager || InUpdate) return;
  InUpdate = true;
  // Moved before the channels are checked, so a play that ends within this frame is freed in this
  // same update.
  PaceVoices();
  MP3_Update();
  const bool focused = AppState.inputFocus && AppState.active && AppState.renderEnabled && !AppState.quit &&
                       !DEV_IsLost();
  // Done ahead of the loop so that a change of focus is applied in this pass. Losing focus
  // silences the sounds but does not pause them: fades and playback go on.
  SND_SetFocusVolume(focused ? 1.0f : 0.0f);

  const float dt = FrameTimer.smoothedFrameSeconds;
  for (SoundChannel& c : SoundChannels) {
    if (!c.handle) continue;
    if (c.fadeTime != 0.0f) {
      SND_StepFade(&c.level, c.fadeTarget, &c.fadeTime, dt);
      // A fade down to 0 ends the play, whereas SND_SetLevel or SND_SetVolume with 0 leaves it
      // running in silence.
      if (c.level <= 0.0f) SND_Stop(c.handle);
      else SND_ApplyVolume(&c);
    } else if (SoundState.dirty || c.applyPending) {
      SND_ApplyVolume(&c);
    }
    c.applyPending = 0;
    // The fade above may have freed the channel, and SND_Stop with handle 0 would then hit the
    // last-played one.
    if (c.handle) {
      uint32_t status = 0;
      // This is where finished one-shots give back their channel, so a handle stays valid until
      // the first update after its sound has ended. A buffer that is absent or whose status cannot
      // be read counts as ended.
      if (!c.buffer || c.buffer->GetStatus(&status) < 0 || !(status & AUDIO_STATUS_PLAYING)) SND_Stop(c.handle);
    }
  }

  SND_UpdateEmitters();
  OGG_UpdateAll();
  MUS_Update();
  // Cleared after the streams have been updated, because they re-apply their volumes on the same
  // flag.
  SoundState.dirty = 0;
  InUpdate = false;
}
