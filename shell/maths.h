// The program's one random generator and the scalar helpers animation code
// shares (easing, envelopes, countdowns, turning).
#pragma once
#include <cstdint>

// Angles are radians; these are the 32-bit float values the game uses.
constexpr float MATH_PI = 3.1415927f;
constexpr float MATH_TWO_PI = 6.2831855f;

// The runtime's linear congruential generator: state x 214013 + 2531011,
// result bits 16..30 (0..32767). Seeded with 1 and never reseeded; every
// draw anywhere shifts the sequence all others see.
int  MATH_Rand();

float MATH_RandFloat(float a, float b);        // a + b x r, r = (rand mod 32767) / 32767 in 0..32766/32767
int   MATH_RandInt(int a, int b);              // a .. a+b-1 (b > 0), a-|b|+1 .. a (b < 0); b = 0 gives a with no draw
bool  MATH_Chance(float percent);              // one draw; 0 never succeeds, 100 always does

// Easing curves; none clamps its input.
float MATH_EaseInOut(float x);                 // 0.5 - 0.5 cos(pi x)
float MATH_EaseIn(float x);                    // 1 - cos(x pi / 2)
float MATH_EaseOut(float x);                   // sin(x pi / 2)

// Trapezoid: 0 outside (start, end), rising to 1 at fullStart, falling
// from fullEnd.
float MATH_Envelope(float t, float start, float fullStart, float fullEnd, float end);
void  MATH_Clamp01(float& f);
// Counts the timer down by scaled frame seconds / duration; true only on the
// call that brings it to 0 (it is then stored as exactly 0).
bool  MATH_CountDown(float& timer, float duration);
// The same with the elapsed seconds given.
bool  MATH_CountDownBy(float& timer, float duration, float seconds);
// Moves angle toward target along the shorter arc by (gap x rate), limited to
// maxStep when maxStep >= 0. Terminates for any input.
void  MATH_TurnToward(float& angle, float target, float rate, float maxStep);
void  MATH_SwapInt(int& a, int& b);
void  MATH_SwapFloat(float& a, float& b);

// For tests only: read and set the generator state so that a test can see
// the draws from a known start. The game never calls these.
uint32_t MATH_TestGetRandState();
void     MATH_TestSetRandState(uint32_t state);
