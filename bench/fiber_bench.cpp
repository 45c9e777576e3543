// Cost of the process switch: a bare park-and-resume on the shared stack, and
// scheduler passes over 2,000 processes that each wait every pass.
//
// Not part of the build. From the repository, after building into build:
//   g++ -O2 -std=c++20 -ffp-contract=off -I. bench/fiber_bench.cpp build/libzembrola_core.a
//       $(pkg-config --libs sdl2 vorbisfile libmpg123) -lGL -lpng -ljpeg -lz -ldl -lpthread
//       -o /tmp/fiber_bench && /tmp/fiber_bench
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/fiber.h"
#include "world/obj.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

FIB_Context gContext;

void Bouncer(void*) {
  for (;;) FIB_Yield(&gContext);
}

// One park and one resume per round, with the slice copied out and back as
// the scheduler does.
void BareSwitch() {
  constexpr int ROUNDS = 2000000;
  std::vector<uint8_t> slice(4096);
  FIB_Start(&gContext, Bouncer, nullptr);
  Clock::time_point start = Clock::now();
  for (int i = 0; i < ROUNDS; i++) {
    size_t size = FIB_SliceSize(&gContext);
    FIB_SaveSlice(slice.data(), &gContext);
    FIB_RestoreSlice(slice.data(), size);
    FIB_Resume(&gContext);
  }
  double s = Seconds(start);
  std::printf("bare switch: %zu-byte slice, %.1f ns per park + resume (two switches)\n",
              FIB_SliceSize(&gContext), s / ROUNDS * 1e9);
}

__attribute__((noinline)) void WaitNested(int depth) {
  volatile int pad[16];
  pad[0] = depth;
  if (depth > 0) WaitNested(depth - 1);
  else OBJ_Wait(0);
  (void)pad[0];
}

void EveryPass() {
  for (;;) WaitNested(3);
}

void Passes() {
  constexpr int PROCESSES = 2000;
  constexpr int PASSES = 1000;
  OBJ_InitLists();
  for (int i = 0; i < PROCESSES; i++) OBJ_New(EveryPass, nullptr);
  OBJ_UpdateAll(false);   // start them all
  Clock::time_point start = Clock::now();
  for (int i = 0; i < PASSES; i++) OBJ_UpdateAll(false);
  double s = Seconds(start);
  std::printf("scheduler: %d processes, %d passes, %d-byte slices: %.3f ms per pass, %.1f ns per process\n",
              PROCESSES, PASSES, (int)OBJ_LargestStack, s / PASSES * 1e3, s / PASSES / PROCESSES * 1e9);
  OBJ_DestroyAll();
}

}  // namespace

int main() {
  if (!FIB_Init()) return 1;
  BareSwitch();
  Passes();
  return 0;
}
