// Random numbers and scalar helpers. The generator is the only state here;
// everything else is a pure function of its arguments (and the frame time).
#include "shell/maths.h"

#include <cmath>
#include <cstdint>

#include "shell/app.h"

// Draws random numbers and computes easing, envelope, countdown and turning values. Float, integer
// and chance draws go through MATH_Rand, so they all advance this one state.
static uint32_t RandState = 1;

// Unsigned arithmetic wraps modulo 2^32, as the recurrence needs. State 1 becomes 2745024, which
// returns 41.
int MATH_Rand() {
  RandState = RandState * 214013u + 2531011u;
  return (int)((RandState >> 16) & 0x7FFF);
}

uint32_t MATH_TestGetRandState() { return RandState; }
void MATH_TestSetRandState(uint32_t state) { RandState = state; }

// r in 0 .. 32766/32767; a draw of 32767 gives 0.
static float RandUnit() {
  return (float)(MATH_Rand() % 32767) / 32767.0f;
}

float MATH_RandFloat(float a, float b) {
  return a + b * RandUnit();
}

int MATH_RandInt(int a, int b) {
  if (b == 0) return a;
  float r = RandUnit();
  // |b| in 64 bits: -INT_MIN does not fit an int.
  int64_t span = b > 0 ? (int64_t)b : -(int64_t)b;
  // A draw of 16384 makes r just over 0.5, so a = 10, b = -3 gives k = 1 and the result 9.
  int64_t k = (int64_t)(r * (float)span) % span;
  return (int)(b > 0 ? a + k : a - k);
}

bool MATH_Chance(float percent) {
  // The roll runs from 0 to 99.99 in steps of 0.01.
  return percent > (float)(MATH_Rand() % 10000) / 100.0f;
}

float MATH_EaseInOut(float x) {
  return 0.5f - 0.5f * cosf(MATH_PI * x);
}

float MATH_EaseIn(float x) {
  return 1.0f - cosf(x * MATH_PI / 2.0f);
}

float MATH_EaseOut(float x) {
  return sinf(x * MATH_PI / 2.0f);
}

float MATH_Envelope(float t, float start, float fullStart, float fullEnd, float end) {
  // Past this test t lies strictly inside, so a ramp of zero length is never entered and never
  // divides by zero.
  if (!(start < t && t < end)) return 0.0f;
  if (t < fullStart) return (t - start) / (fullStart - start);
  if (t > fullEnd) return 1.0f - (t - fullEnd) / (end - fullEnd);
  return 1.0f;
}

void MATH_Clamp01(float& f) {
  if (f < 0.0f) f = 0.0f;
  if (f > 1.0f) f = 1.0f;
}

bool MATH_CountDown(float& timer, float duration) {
  return MATH_CountDownBy(timer, duration, FrameTimer.scaledFrameSeconds);
}

bool MATH_CountDownBy(float& timer, float duration, float seconds) {
  if (!(timer > 0.0f)) return false;
  // The timer is a fraction of duration: from 1, with duration 2 and steps of 0.5 seconds, the
  // fourth call returns true.
  timer -= seconds / duration;
  if (timer <= 0.0f) {
    timer = 0.0f;
    return true;
  }
  return false;
}

void MATH_TurnToward(float& angle, float target, float rate, float maxStep) {
  // One budget for all six loops, so huge inputs cannot spin.
  const int LOOP_BUDGET = 100;
  int n = 0;
  float a = angle;
  for (; n < LOOP_BUDGET && target < 0.0f; n++) target += MATH_TWO_PI;
  for (; n < LOOP_BUDGET && a < 0.0f; n++) a += MATH_TWO_PI;
  for (; n < LOOP_BUDGET && target >= MATH_TWO_PI; n++) target -= MATH_TWO_PI;
  for (; n < LOOP_BUDGET && a >= MATH_TWO_PI; n++) a -= MATH_TWO_PI;
  // Raising the smaller angle by a full turn makes the gap the shorter arc: from 6.0 toward 0.2,
  // target becomes about 6.48.
  for (; n < LOOP_BUDGET && a - target > MATH_PI; n++) target += MATH_TWO_PI;
  for (; n < LOOP_BUDGET && target - a > MATH_PI; n++) a += MATH_TWO_PI;
  float u = (target - a) * rate;
  if (maxStep >= 0.0f) {
    if (u < -maxStep) u = -maxStep;
    if (u > maxStep) u = maxStep;
  }
  a += u;
  // Brings back an angle carried past a full turn; in that example, rate 1 without a limit reaches
  // 6.48 and stores about 0.2.
  if (a > MATH_TWO_PI) a -= MATH_TWO_PI;
  if (a > MATH_TWO_PI) a -= MATH_TWO_PI;
  angle = a;
}

void MATH_SwapInt(int& a, int& b) {
  int t = a;
  a = b;
  b = t;
}

void MATH_SwapFloat(float& a, float& b) {
  float t = a;
  a = b;
  b = t;
}
