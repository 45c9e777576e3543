// libFuzzer target for the MP3 decoder of the user's own music: any bytes as
// a file in the player's folder, opened and decoded through libmpg123. A
// file that opens has one or two channels at a rate a voice can play; every
// read gives whole frames inside the buffer, and decoding ends.
// fuzz-sources: platform/mp3.cpp
// fuzz-libs: -lmpg123
// fuzz-seeds: build-fuzz/seeds/mp3/*
// fuzz-max-len: 16384
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_support.h"
#include "platform/mp3.h"

// The folder listing is not fuzzed here.
bool OS_ListFiles(const char*, std::vector<std::string>*) { return false; }

static void Check(bool ok) {
  if (!ok) std::abort();
}

static std::string FilePath() {
  static const char* const files[] = {"fuzz.mp3", nullptr};
  return FUZZ_ScratchFolder("mp3_fuzz", files) + "/fuzz.mp3";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = FilePath();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  Mp3Decoder* d = MP3D_Open(path.c_str());
  if (!d) return 0;
  const int32_t channels = d->Channels(), rate = d->Rate();
  Check((channels == 1 || channels == 2) && rate >= 8000 && rate <= 48000);
  // A guard after the buffer shows a write past the bytes asked for.
  std::vector<uint8_t> out(4096 + 64, 0xA5);
  Check(d->Read(out.data(), channels * 2 - 1) < 0);   // less than one frame
  int32_t total = 0;
  for (int32_t i = 0; i < 256; i++) {
    const int32_t asked = 1 + (i * 613) % 4096;
    const int32_t got = d->Read(out.data(), asked);
    if (got <= 0) break;
    Check(got <= asked && got % (channels * 2) == 0);
    total += got;
  }
  for (size_t i = 4096; i < out.size(); i++) Check(out[i] == 0xA5);
  // The output never runs far beyond what the input can hold: a frame of
  // input bytes gives at most 1152 samples a channel.
  Check(total <= (int32_t)(size / 24 + 2) * 1152 * channels * 2);
  delete d;
  return 0;
}
