// The main loop between frames: how much processor time the loop itself
// takes while it waits for the frame gate, and how many frames a second it
// gives, with a game entry that draws nothing (so the figures are the loop's
// own, not the renderer's). No window: the pump finds no messages.
//
// Not part of the build. From the repository, after building into build:
//   g++ -O2 -std=c++20 -ffp-contract=off -I. bench/loop_bench.cpp build/libzembrola_core.a
//       $(pkg-config --libs sdl2 vorbisfile libmpg123) -lGL -lX11 -lpng -ljpeg -lz -ldl -lpthread
//       -o /tmp/loop_bench && /tmp/loop_bench [seconds]
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "shell/app.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<double> FrameTimes;   // wall-clock moments of the frames, in s
Clock::time_point Start;
double RunSeconds = 10;

bool CountFrame(int32_t call) {
  if (call != APP_CALL_FRAME) return false;
  FrameTimes.push_back(std::chrono::duration<double>(Clock::now() - Start).count());
  if (FrameTimes.back() >= RunSeconds) AppState.quit = 1;
  return true;
}

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  RunSeconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  APP_SetGameEntry(CountFrame);
  AppState.active = 1;
  AppState.renderEnabled = 1;
  TIME_Reset();
  FrameTimes.reserve((size_t)(RunSeconds * 200));
  Start = Clock::now();
  const double cpu0 = ThreadSeconds();
  WIN_MainLoop();
  const double cpu = ThreadSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(Clock::now() - Start).count();
  // Frames after the first second (the warm-up and the first clamp are past).
  size_t first = 0;
  while (first < FrameTimes.size() && FrameTimes[first] < 1.0) first++;
  const size_t frames = FrameTimes.size() - first;
  const double span = frames > 1 ? FrameTimes.back() - FrameTimes[first] : 0;
  double longest = 0;
  for (size_t i = first + 1; i < FrameTimes.size(); i++)
    if (FrameTimes[i] - FrameTimes[i - 1] > longest) longest = FrameTimes[i] - FrameTimes[i - 1];
  std::printf("%.1f s: loop thread %.1f %% of a core; %.2f frames a second (mean gap %.3f ms, longest %.2f ms)\n",
              wall, 100.0 * cpu / wall, span > 0 ? (double)(frames - 1) / span : 0.0,
              frames > 1 ? 1000.0 * span / (double)(frames - 1) : 0.0, 1000.0 * longest);
  return 0;
}
