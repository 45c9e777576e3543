// Helpers the fuzz targets share; header only, since each target is built
// from its own list of sources.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// A NUL-ended copy of the text in a block of its own, as the game's file
// loader gives a file.
inline uint8_t* FUZZ_LoadedCopy(const std::string& text, int32_t* size) {
  uint8_t* block = (uint8_t*)std::malloc(text.size() + 1);
  if (!block) std::abort();
  std::memcpy(block, text.data(), text.size());
  block[text.size()] = 0;
  if (size) *size = (int32_t)text.size();
  return block;
}

// A folder of the target's own for the files it writes each input, in
// memory where the system has a place for it; made once and removed, with
// the files named, when the run ends.
inline const std::string& FUZZ_ScratchFolder(const char* name, const char* const* files) {
  static std::string folder;
  static const char* const* names;
  if (folder.empty()) {
    std::string shm = std::string("/dev/shm/") + name + "_XXXXXX", tmp = std::string("/tmp/") + name + "_XXXXXX";
    if (mkdtemp(shm.data())) folder = shm;
    else if (mkdtemp(tmp.data())) folder = tmp;
    else std::abort();
    names = files;
    std::atexit([] {
      for (const char* const* f = names; f && *f; f++) std::remove((folder + "/" + *f).c_str());
      rmdir(folder.c_str());
    });
  }
  return folder;
}
