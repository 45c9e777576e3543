// MP3 files for the player of the user's own music: a decoder that turns one
// file into 16-bit PCM, and the listing of a folder's files. The sound layer
// plays the PCM through a stream voice of its own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class Mp3Decoder {
public:
  virtual ~Mp3Decoder() = default;
  virtual int32_t Channels() = 0;   // 1 or 2
  virtual int32_t Rate() = 0;       // Hz
  // 16-bit signed interleaved samples in the machine's byte order: the bytes
  // given (whole frames), 0 at the end of the file, below 0 when it cannot go on.
  virtual int32_t Read(uint8_t* out, int32_t bytes) = 0;
};

// Opens a file (UTF-8 path); none when it cannot be read or holds no MPEG
// audio. The decoder's output format is fixed by the first frame.
Mp3Decoder* MP3D_Open(const char* path);

// The names of the regular files in a folder (UTF-8), sorted; false when
// the folder cannot be read.
bool MP3D_ListFolder(const char* folder, std::vector<std::string>* names);
