// Cost of the start-up load: an archive of 1,000 items of 10 KB written by
// the tools' writer, opened and loaded whole (one read per item), warm file
// cache, best of 20.
//
// Not part of the build. From the repository, after building into build:
//   g++ -O2 -std=c++20 -ffp-contract=off -I. bench/lmo_bench.cpp build/tools/libzembrola_tools.a
//       build/libzembrola_core.a $(pkg-config --libs sdl2 vorbisfile libmpg123) -lGL -lpng -ljpeg -lz
//       -ldl -lpthread -o /tmp/lmo_bench && /tmp/lmo_bench
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "shell/lmo.h"
#include "tools/lib/lmo_write.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t Bytes = 0;
void CountTarget(const char*, uint8_t*, int32_t size) { Bytes += size; }

}  // namespace

int main() {
  constexpr int ITEMS = 1000;
  constexpr size_t ITEM_SIZE = 10 * 1024;
  char folder[] = "/tmp/lmo_bench_XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string path = std::string(folder) + "/bench.lmo";
  std::vector<LmoWriteItem> items;
  for (int i = 0; i < ITEMS; i++) items.push_back({"SND_" + std::to_string(i), std::vector<uint8_t>(ITEM_SIZE, (uint8_t)i)});
  std::string error;
  if (!LMOW_Write(path, items, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  LMO_SetTypeTarget("SND", CountTarget);
  double best = 1e9;
  for (int round = 0; round < 20; round++) {
    Bytes = 0;
    Clock::time_point start = Clock::now();
    LMO_Shutdown();
    if (!LMO_OpenArchive(path.c_str(), true) || !LMO_LoadAll()) return 1;
    double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (s < best) best = s;
  }
  LMO_Shutdown();
  std::printf("archive load: %d items of %zu bytes (%lld bytes handed on): best %.1f ms\n", ITEMS, ITEM_SIZE,
              (long long)Bytes, best * 1e3);
  unlink(path.c_str());
  rmdir(folder);
  return 0;
}
