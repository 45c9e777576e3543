// The user's MP3 player: the per-player settings file, the folder's list of
// MP3 files in name order, and the file playing through a stream voice of
// its own (decoded by platform/mp3). SND_Update runs MP3_Update first.
#include "sound/mp3.h"

#include "platform/audio.h"
#include "platform/mp3.h"
#include "shell/key.h"
#include "shell/log.h"
#include "shell/maths.h"
#include "shell/paths.h"
#include "shell/token.h"
#include "shell/utf.h"
#include "sound/snd.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

Mp3PlayerRec Mp3Player;

namespace {

constexpr int32_t SETTINGS_CAPACITY = 50000;
constexpr int32_t MAX_EXCHANGES = 1000;   // the name sort gives up after this many
constexpr float   FULL_VOLUME = 1000.0f;  // the media window's volume scale

bool Disabled() { return SoundState.disabled != 0; }

bool Begins(const char* word, const char* prefix) { return std::strncmp(word, prefix, std::strlen(prefix)) == 0; }

// A file name ending in ".mp3", in any case.
bool IsMp3Name(const std::u16string& name) {
  if (name.size() < 4) return false;
  const char16_t* e = name.c_str() + name.size() - 4;
  return e[0] == u'.' && (e[1] == u'm' || e[1] == u'M') && (e[2] == u'p' || e[2] == u'P') && e[3] == u'3';
}

// The decoded file as the stream voice's source; it cannot seek, so it
// plays once.
class Mp3Source final : public OggDecoder {
public:
  explicit Mp3Source(Mp3Decoder* d) : decoder(d) {}
  ~Mp3Source() override { delete decoder; }
  bool Open(OggStream*) override { return true; }
  int32_t Channels() override { return decoder->Channels(); }
  int32_t Rate() override { return decoder->Rate(); }
  int32_t Read(uint8_t* out, int32_t bytes) override { return decoder->Read(out, bytes); }
  bool SeekStart() override { return false; }

private:
  Mp3Decoder* decoder;
};

// The media window's volume 0..1000 as the voice's hundredths of a decibel.
int32_t VolumeToBuffer(float v) {
  if (!(v > 0.0f)) return AUDIO_VOLUME_MIN;
  if (v >= FULL_VOLUME) return AUDIO_VOLUME_MAX;
  const int32_t db = (int32_t)(2000.0f * std::log10(v / FULL_VOLUME));
  return db < AUDIO_VOLUME_MIN ? AUDIO_VOLUME_MIN : db;
}

// True once the cursor has played past where the file's sound ended.
bool ReachedEnd(OggStream* s) {
  if (!OGG_IsOpen(s)) return true;
  if (!s->endPosition) return false;
  uint32_t play = 0;
  if (s->buffer->GetCurrentPosition(&play, nullptr) < 0) return false;
  const int32_t half = play >= OGG_HALF_BYTES ? 1 : 0;
  return half == s->endHalf && play + 1 >= s->endPosition;
}

void ReadSettings() {
  Mp3PlayerRec& m = Mp3Player;
  m.random = 0;
  while (const char* word = PARSE_Word()) {
    if (Begins(word, "RAN")) {
      m.random = 1;
    } else if (Begins(word, "DIR")) {
      if (!PARSE_WideString(m.folder, MP3_FOLDER_SIZE)) m.folder[0] = 0;
    } else if (Begins(word, "PLA")) {
      // Recognised, never read: the player is not switched on from the file.
    } else {
      break;
    }
  }
}

}  // namespace

/*---- the settings file ----*/

bool MP3_SettingsPath(const char16_t* playersFolder, const char16_t* player, char16_t* out, size_t cap) {
  if (!player || !player[0] || !out || cap == 0) return false;
  // The name is typed by the player: one file name, never a path.
  char16_t safe[MP3_PLAYER_NAME_MAX + 1];
  UTF_SafeFileName(player, safe, MP3_PLAYER_NAME_MAX + 1, MP3_PLAYER_NAME_MAX);
  out[0] = 0;
  if (playersFolder && playersFolder[0] && !(UTF_Copy(out, cap, playersFolder) && UTF_Append(out, cap, u"/")))
    return false;
  return UTF_Append(out, cap, safe) && UTF_Append(out, cap, u".Mp3");
}

void MP3_LoadSettings(const char16_t* playersFolder, const char16_t* player) {
  if (Disabled()) return;
  char16_t path[SYS_PATH_MAX];
  if (!MP3_SettingsPath(playersFolder, player, path, SYS_PATH_MAX)) return;
  Mp3PlayerRec& m = Mp3Player;
  char16_t folder[MP3_FOLDER_SIZE];
  UTF_Copy(folder, MP3_FOLDER_SIZE, m.folder);
  const uint8_t random = m.random, playing = m.playing;
  if (PARSE_BeginFile(path, false)) {
    ReadSettings();
    PARSE_End();
    if (UTF_ICmp(folder, m.folder) == 0 && random == m.random && playing == m.playing) return;
  } else {
    m.folder[0] = 0;
    m.playing = 0;
    m.random = 1;
    MP3_SaveSettings(playersFolder, player);
  }
  MP3_Restart();
}

void MP3_SaveSettings(const char16_t* playersFolder, const char16_t* player) {
  if (Disabled()) return;
  char16_t path[SYS_PATH_MAX];
  if (!MP3_SettingsPath(playersFolder, player, path, SYS_PATH_MAX)) return;
  const Mp3PlayerRec& m = Mp3Player;
  PARSE_BeginWrite(path, SETTINGS_CAPACITY);
  PARSE_WriteKey("DIR");
  PARSE_WriteWideString(m.folder);
  if (m.random) PARSE_WriteKey("RANDOM");
  if (m.playing) PARSE_WriteKey("PLAYING");
  PARSE_WriteKey("END");
  PARSE_End();
}

/*---- the player ----*/

bool MP3_IsPlaying() { return !Disabled() && Mp3Player.playing != 0; }

void MP3_Restart() {
  if (Disabled()) return;
  Mp3Player.fileCount = 0;
  MP3_Close();
  if (Mp3Player.playing) MP3_PlayNext();
  SND_MarkVolumesDirty();
}

void MP3_Enable() {
  if (Disabled() || Mp3Player.started) return;
  Mp3Player.started = 1;
  MP3_Restart();
}

// Fills the list with the folder's MP3 files, sorted by name without regard
// to case (an exchange sort that stops after a clean pass or 1000 exchanges).
static void MP3_ListFiles() {
  Mp3PlayerRec& m = Mp3Player;
  m.fileCount = 0;
  std::vector<std::string> names;
  if (!m.folder[0] || !MP3D_ListFolder(UTF_ToUtf8(m.folder).c_str(), &names)) return;
  for (const std::string& name : names) {
    if (m.fileCount >= MP3_MAX_FILES) break;
    const std::u16string wide = UTF_FromUtf8(name);
    if (!IsMp3Name(wide) || wide.size() >= (size_t)MP3_FILE_NAME_SIZE) continue;
    UTF_Copy(m.files[m.fileCount++], MP3_FILE_NAME_SIZE, wide.c_str());
  }
  int32_t exchanges = 0;
  for (bool swapped = true; swapped && exchanges < MAX_EXCHANGES;) {
    swapped = false;
    for (int32_t i = 0; i + 1 < m.fileCount && exchanges < MAX_EXCHANGES; ++i) {
      if (UTF_ICmp(m.files[i], m.files[i + 1]) > 0) {
        char16_t t[MP3_FILE_NAME_SIZE];
        std::memcpy(t, m.files[i], sizeof t);
        std::memcpy(m.files[i], m.files[i + 1], sizeof t);
        std::memcpy(m.files[i + 1], t, sizeof t);
        swapped = true;
        ++exchanges;
      }
    }
  }
}

void MP3_PlayNext() {
  Mp3PlayerRec& m = Mp3Player;
  if (Disabled() || !m.started || m.open) return;
  const size_t len = UTF_Len(m.folder, MP3_FOLDER_SIZE);
  if (len > 0 && (m.folder[len - 1] == u'\\' || m.folder[len - 1] == u'/')) m.folder[len - 1] = 0;
  if (m.fileCount == 0) MP3_ListFiles();
  // A file that will not play is passed over; when none plays the music comes back.
  while (m.fileCount > 0) {
    const int32_t pick = m.random ? MATH_RandInt(0, 999) % m.fileCount : 0;
    std::u16string path = m.folder;
    path += u"/";
    path += m.files[pick];
    std::memmove(m.files[pick], m.files[pick + 1], sizeof m.files[0] * (size_t)(m.fileCount - pick - 1));
    --m.fileCount;
    if (MP3_Open(path.c_str())) return;
  }
  m.playing = 0;
  MP3_Close();
  SND_MarkVolumesDirty();
}

bool MP3_Open(const char16_t* path) {
  if (Disabled() || !path) return false;
  MP3_Close();
  const std::string file = UTF_ToUtf8(path);
  Mp3Decoder* decoder = MP3D_Open(file.c_str());
  if (!decoder) {
    LOG_Write("MP3 : cannot play \"%s\"", file.c_str());
    return false;
  }
  if (!OGG_OpenWith(&Mp3Player.media, new Mp3Source(decoder), false)) return false;
  OGG_Start(&Mp3Player.media, false);
  Mp3Player.volume = -1.0f;   // the first update sets the voice's volume
  Mp3Player.open = 1;
  return true;
}

void MP3_Close() {
  if (Disabled()) return;
  OGG_Close(&Mp3Player.media);
  Mp3Player.open = 0;
}

void MP3_Update() {
  Mp3PlayerRec& m = Mp3Player;
  if (Disabled() || !m.open) return;
  OGG_Refill(&m.media);
  if (OGG_IsOpen(&m.media)) {
    const float v = SoundState.mute ? 0.0f : SoundState.focus * SoundState.musicVolume * FULL_VOLUME;
    if (v != m.volume) {
      m.volume = v;
      m.media.buffer->SetVolume(VolumeToBuffer(v));
    }
  }
  const bool next = KeyState.modifiers == KEYMOD_CTRL && KeyState.keyPressedThisFrame == 'S';
  if (ReachedEnd(&m.media) || next) {
    MP3_Close();
    MP3_PlayNext();
  }
}

void MP3_ResetState() {
  OGG_Close(&Mp3Player.media);
  Mp3Player = Mp3PlayerRec{};
}
