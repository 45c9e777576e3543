// libFuzzer target for the MP3 player's settings file: any bytes as a
// player's settings, scrambled or plain. The folder read stays ended inside
// its field, the file never switches the player on, and what the writer
// makes of the settings reads back to the same settings.
// fuzz-sources: sound/mp3.cpp shell/token.cpp shell/utf.cpp platform/text.cpp
// fuzz-seeds: build-fuzz/seeds/mp3set/*
// fuzz-cover: MP3_LoadSettings MP3_SaveSettings ReadSettings MP3_SettingsPath
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/mp3.h"
#include "tests/fuzz/fuzz_support.h"
#include "shell/file.h"
#include "shell/key.h"
#include "shell/log.h"
#include "shell/maths.h"
#include "shell/mem.h"
#include "shell/token.h"
#include "sound/mp3.h"
#include "sound/ogg.h"
#include "sound/snd.h"

// The few services the settings call, without the rest of the sound layer.
SoundStateRec SoundState;
static std::string File;     // what the next load gives
static std::string Saved;    // what the last save wrote
static int Restarts = 0;
void* MEM_Alloc(size_t size, const char*) { return std::malloc(size ? size : 1); }
void* MEM_Calloc(size_t size, const char*) { return std::calloc(1, size ? size : 1); }
void MEM_Free(void* block, const char*) { std::free(block); }
void LOG_Write(const char*, ...) {}
uint8_t* FILE_Load(const char16_t*, const char16_t*, int32_t* size) {
  return FUZZ_LoadedCopy(File, size);
}
bool FILE_Save(const char16_t*, const char16_t*, const void* data, int32_t size) {
  Saved.assign((const char*)data, (size_t)size);
  return true;
}
Mp3Decoder* MP3D_Open(const char*) { return nullptr; }
bool MP3D_ListFolder(const char*, std::vector<std::string>*) {
  Restarts++;
  return false;
}
void SND_MarkVolumesDirty() {}
bool OGG_IsOpen(const OggStream* s) { return s && s->buffer; }
bool OGG_OpenWith(OggStream*, OggDecoder* decoder, bool) { return delete decoder, false; }
void OGG_Close(OggStream*) {}
void OGG_Refill(OggStream*) {}
void OGG_ApplyVolume(OggStream*) {}
void OGG_Start(OggStream*, bool) {}
int MATH_RandInt(int a, int) { return a; }
KeyStateRec KeyState;

static void Check(bool ok) {
  if (!ok) std::abort();
}

static bool Ended(const char16_t* text, size_t cap) {
  for (size_t i = 0; i < cap; i++)
    if (!text[i]) return true;
  return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A player file is scrambled from its first byte when the game wrote it
  // so; either kind comes through the same reader.
  File.assign((const char*)data, size);
  MP3_ResetState();
  Mp3Player.random = 1;
  MP3_LoadSettings(u"players", u"Bo");
  Check(Ended(Mp3Player.folder, MP3_FOLDER_SIZE));
  Check(Mp3Player.random <= 1 && Mp3Player.playing == 0);

  // Saved and read again: the same folder and order.
  char16_t folder[MP3_FOLDER_SIZE];
  std::memcpy(folder, Mp3Player.folder, sizeof folder);
  const uint8_t random = Mp3Player.random;
  Saved.clear();
  MP3_SaveSettings(u"players", u"Bo");
  Check(!Saved.empty());
  File = Saved;
  Mp3Player.folder[0] = u'x', Mp3Player.folder[1] = 0;
  Mp3Player.random = !random;
  MP3_LoadSettings(u"players", u"Bo");
  Check(std::u16string(folder) == std::u16string(Mp3Player.folder));
  Check(Mp3Player.random == random && Mp3Player.playing == 0);
  return 0;
}
