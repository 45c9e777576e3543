// Ogg Vorbis music and long loops held in memory: the catalogue of the
// archive's OGG items, and up to nine streams, each decoding its item into a
// ring buffer of two halves on the sound device. SND_Update drives
// OGG_UpdateAll, which refills the half the play cursor has just left.
#pragma once
#include <cstddef>
#include <cstdint>

class AudioBuffer;
class SoundManager;

constexpr int      OGG_MAX_ENTRIES = 100;
constexpr int      OGG_MAX_STREAMS = 10;         // ids 1..9; record 0 is never used
constexpr int      OGG_NAME_SIZE   = 32;
constexpr uint32_t OGG_BUFFER_BYTES = 0xA0000;   // the ring: two halves
constexpr uint32_t OGG_HALF_BYTES   = 0x50000;   // about 1.86 s of 44100 Hz stereo
constexpr int32_t  OGG_CUE_BYTES    = 15000;     // the end cue comes this far before the data's end
constexpr int      OGG_MATCH_FROM   = 4;         // names match from their fifth character

struct OggEntry {
  char     name[OGG_NAME_SIZE];   // the content id, "OGG_..."
  uint8_t* data;                  // the Ogg file, kept for the run
  int32_t  size;
  uint8_t  owned;                 // the block came from the archive and is freed by OGG_ResetState
  uint8_t  refused;               // it would not decode; logged once
};

struct OggStream;

// The decoder over a stream's memory reader. The real one is vorbisfile;
// tests put a PCM source of their own in its place.
class OggDecoder {
public:
  virtual ~OggDecoder() = default;
  // False when the bytes behind the stream's reader are no stream it can play.
  virtual bool Open(OggStream* stream) = 0;
  virtual int32_t Channels() = 0;
  virtual int32_t Rate() = 0;
  // 16-bit signed little-endian interleaved samples into out: the bytes
  // given (whole frames), 0 at the end of the data, below 0 for a damaged
  // stretch that is skipped.
  virtual int32_t Read(uint8_t* out, int32_t bytes) = 0;
  virtual bool SeekStart() = 0;   // back to sample 0
};
using OggDecoderMaker = OggDecoder* (*)();
void OGG_SetDecoderMaker(OggDecoderMaker maker);   // none: vorbisfile

struct OggStream {
  char        name[OGG_NAME_SIZE];   // as opened
  float       fadeTarget;
  float       fadeTime;              // seconds; 0: no fade
  float       level;                 // 0..1, moved by fades
  float       volume;                // 0..1
  float       lastAttenuation;       // -1 after opening
  int32_t     group;                 // SND_GROUP_*
  uint32_t    endPosition;           // 0: the data's end not met yet; else 1 + its byte in the ring
  int32_t     endHalf;               // the half holding the end position
  uint8_t     endCue;                // the cursor came near the end position
  const uint8_t* data;               // the memory reader over the catalogue entry
  int32_t     size;
  int32_t     position;
  int32_t     lastHalf;              // the cursor's half at the last refill (1 after opening)
  int32_t     cursorHalf;
  uint8_t     drained;               // a one-shot's data ran out and silence was written
  uint8_t     finished;              // the next half change closes a one-shot
  uint8_t     loop;                  // the data wraps to its start at its end
  uint8_t     applyPending;          // OGG_SetLevel waits for the next update
  OggDecoder* decoder;
  AudioBuffer* buffer;               // none while closed
};

void OGG_SetDevice(SoundManager* manager);   // from SND_Init; none forgets it

/*---- the catalogue ----*/

// Adds an entry over data that stays valid for the run; the 101st is fatal.
void OGG_Register(const char* name, uint8_t* data, int32_t size);
// The archive's target for OGG items: the kept block joins the catalogue.
void OGG_LoadItem(const char* cid, uint8_t* data, int32_t size);
int32_t OGG_EntryCount();
const OggEntry* OGG_Entry(int32_t index);   // none for a bad index
// The first entry whose name from its fifth character equals the name's,
// without regard to case ("SND_X", "ogg_x" find "OGG_X"); -1 when none, and
// for names shorter than four characters.
int32_t OGG_FindEntry(const char* name);

/*---- streams (the setters ignore id 0) ----*/

int32_t OGG_Play(const char* name, bool loop, float volume);   // stream id 1..9, or 0
void OGG_Stop(int32_t id);
void OGG_StopAll();
void OGG_SetVolume(float volume, int32_t id);   // applied at once
void OGG_SetLevel(float level, int32_t id);     // applied at the next update
void OGG_Fade(float target, float time, int32_t id);
void OGG_SetGroup(int32_t group, int32_t id);
void OGG_UpdateAll();
// The open stream of an id, or none (the sequencer reads and clears its cue).
OggStream* OGG_Stream(int32_t id);
// True while the stream's buffer is playing.
bool OGG_IsPlaying(int32_t id);

/*---- the steps of a stream ----*/

bool OGG_Open(OggStream* stream, const char* name, bool loop);
// Opens a stream record of the caller's over a decoder that is already open
// (the stream owns it from then on): the ring is made and its first half
// filled. False, with the decoder gone, when its sound cannot play.
bool OGG_OpenWith(OggStream* stream, OggDecoder* decoder, bool loop);
void OGG_Start(OggStream* stream, bool loop);
void OGG_Close(OggStream* stream);
bool OGG_IsOpen(const OggStream* stream);
void OGG_Refill(OggStream* stream);
void OGG_ApplyVolume(OggStream* stream);

// The decoder's file access over the stream's memory reader.
size_t OGG_ReadCallback(void* destination, size_t size, size_t count, void* source);
int    OGG_SeekCallback(void* source, int64_t offset, int origin);
int    OGG_CloseCallback(void* source);
long   OGG_TellCallback(void* source);

// Back to the state of a fresh run: streams closed, catalogue emptied (its
// archive blocks freed), the real decoder (tests only).
void OGG_ResetState();
