// Clocks over SDL's performance counter and tick count, with a settable fake
// for tests.
#include "platform/timer.h"

#include <SDL.h>
#include <cerrno>
#include <time.h>

static bool     FakeOn = false;
static int64_t  FakeCounter = 0;
static int64_t  FakeFrequency = 1000000;
static uint32_t FakeTicks = 0;

bool TIMER_HasCounter() { return TIMER_Frequency() != 0; }

int64_t TIMER_Counter() {
  if (FakeOn) return FakeCounter;
  return (int64_t)SDL_GetPerformanceCounter();
}

int64_t TIMER_Frequency() {
  if (FakeOn) return FakeFrequency;
  return (int64_t)SDL_GetPerformanceFrequency();
}

uint32_t TIMER_Ticks() {
  if (FakeOn) return FakeTicks;
  // The 64-bit count cut to 32 bits wraps exactly like the system's ms timer.
  return (uint32_t)SDL_GetTicks64();
}

void TIMER_Sleep(double ms) {
  if (ms <= 0) return;
  if (FakeOn) {
    FakeCounter += (int64_t)(ms * (double)FakeFrequency / 1000.0);
    FakeTicks += (uint32_t)ms;
    return;
  }
  const int64_t ns = (int64_t)(ms * 1e6);
  timespec left{(time_t)(ns / 1000000000), (long)(ns % 1000000000)};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

void TIMER_UseFake(bool on) { FakeOn = on; }

void TIMER_SetFakeCounter(int64_t counter, int64_t frequency) {
  FakeCounter = counter;
  FakeFrequency = frequency;
}

void TIMER_SetFakeTicks(uint32_t ticks) { FakeTicks = ticks; }
