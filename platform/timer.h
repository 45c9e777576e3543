// The machine's clocks: a high-resolution performance counter and a 32-bit
// millisecond tick. Tests replace both with a fake clock they set by hand.
#pragma once
#include <cstdint>

// True when the performance counter can be used; the frame timer falls back
// to the millisecond tick otherwise (with the real clocks it always can).
bool     TIMER_HasCounter();

// Counter value: monotonic, never goes back; large from the first call.
int64_t  TIMER_Counter();

// Counts per second of TIMER_Counter; 0 when there is no counter.
int64_t  TIMER_Frequency();

// Milliseconds since the clock started, wrapping from 2^32 - 1 to 0.
uint32_t TIMER_Ticks();

// Sleeps about ms milliseconds: the system wakes it a little later, by an
// amount that varies. With the fake clock on it returns at once, the fake
// counter moved on by ms (the tick by whole milliseconds).
void     TIMER_Sleep(double ms);

// Test clock: while on, the three reads above return the values set here
// and the real clocks are not consulted.
void TIMER_UseFake(bool on);
void TIMER_SetFakeCounter(int64_t counter, int64_t frequency);   // frequency 0: no counter
void TIMER_SetFakeTicks(uint32_t ticks);
