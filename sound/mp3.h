// The player of the user's own MP3 files: per-player settings (folder,
// random order, playing) kept in "<players folder>/<player>.Mp3", and the
// player that plays the folder's files one after another through a stream
// voice. Nothing in the game sets playing, so the player itself never starts;
// the settings file is still read and written for every player.
#pragma once
#include <cstddef>
#include <cstdint>

#include "sound/ogg.h"

constexpr int MP3_FOLDER_SIZE   = 513;   // up to 512 characters
constexpr int MP3_MAX_FILES     = 99;
constexpr int MP3_FILE_NAME_SIZE = 256;
constexpr int MP3_PLAYER_NAME_MAX = 31;  // player names are at most 31 characters

struct Mp3PlayerRec {
  char16_t  folder[MP3_FOLDER_SIZE] = {};
  uint8_t   random = 1;
  uint8_t   playing = 0;   // nothing in the game sets it
  uint8_t   started = 0;
  uint8_t   open = 0;      // a file plays (the media window of the original)
  OggStream media = {};    // its stream voice
  float     volume = 0;    // last volume given to it, 0..1000; -1 after opening
  char16_t  files[MP3_MAX_FILES][MP3_FILE_NAME_SIZE] = {};   // still to play, sorted
  int32_t   fileCount = 0;
};
extern Mp3PlayerRec Mp3Player;

// "<players folder>/<safe player name>.Mp3" into out; false when no name or too long.
bool MP3_SettingsPath(const char16_t* playersFolder, const char16_t* player, char16_t* out, size_t cap);
// Reads the player's settings; a missing file is written with the defaults
// (no folder, random). A player of none does nothing.
void MP3_LoadSettings(const char16_t* playersFolder, const char16_t* player);
void MP3_SaveSettings(const char16_t* playersFolder, const char16_t* player);

void MP3_Enable();          // the first call starts the player (from MUS_Play)
void MP3_Restart();         // forgets the list and closes the file; plays the next when playing is set
void MP3_PlayNext();
bool MP3_Open(const char16_t* path);
void MP3_Close();
void MP3_Update();          // first step of every sound update
bool MP3_IsPlaying();       // playing is set: the music group is silent

void MP3_ResetState();      // the state of a fresh run (tests only)
