// The generator, random helpers, easing and scalar functions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "shell/app.h"
#include "shell/maths.h"

namespace {

// Modular inverse of an odd number (Newton's iteration, mod 2^32).
uint32_t InverseOdd(uint32_t a) {
  uint32_t x = a;
  for (int i = 0; i < 5; i++) x *= 2u - a * x;
  return x;
}

// Puts the generator where its next draw is `draw` (low bits of the new
// state zero).
void NextDrawIs(int draw) {
  uint32_t next = (uint32_t)draw << 16;
  MATH_TestSetRandState((next - 2531011u) * InverseOdd(214013u));
}

}  // namespace

// Kept first: the state a fresh program starts from.
TEST(Generator, StartsAtOneAndGivesTheRuntimeSequence) {
  EXPECT_EQ(MATH_TestGetRandState(), 1u);
  const int want[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int w : want) EXPECT_EQ(MATH_Rand(), w);
  // Every draw is in 0..32767.
  for (int i = 0; i < 100000; i++) {
    int d = MATH_Rand();
    ASSERT_GE(d, 0);
    ASSERT_LE(d, 32767);
  }
}

TEST(Generator, TestSeedHelperPlacesTheNextDraw) {
  for (int d : {0, 1, 41, 16383, 32766, 32767}) {
    NextDrawIs(d);
    EXPECT_EQ(MATH_Rand(), d);
  }
}

TEST(RandomHelpers, RandFloat) {
  NextDrawIs(41);
  EXPECT_EQ(MATH_RandFloat(2.0f, 10.0f), 2.0f + 10.0f * (41.0f / 32767.0f));
  NextDrawIs(32767);  // 32767 mod 32767 is 0
  EXPECT_EQ(MATH_RandFloat(3.0f, 1.0f), 3.0f);
  NextDrawIs(32766);
  EXPECT_EQ(MATH_RandFloat(0.0f, 1.0f), 32766.0f / 32767.0f);
  NextDrawIs(0);
  EXPECT_EQ(MATH_RandFloat(-1.0f, 2.0f), -1.0f);
}

TEST(RandomHelpers, RandIntRangesAndDraws) {
  // b = 0: no draw.
  MATH_TestSetRandState(12345);
  EXPECT_EQ(MATH_RandInt(5, 0), 5);
  EXPECT_EQ(MATH_TestGetRandState(), 12345u);

  struct { int draw, a, b, want; } exact[] = {
      {16383, 3, 100, 52},    // trunc(0.49998 x 100) = 49
      {32766, 0, 10, 9},
      {32767, 7, 10, 7},      // r = 0
      {16383, 10, -3, 9},     // 10 - trunc(1.49995)
      {32766, 10, -3, 8},
      {0, 10, -3, 10},
  };
  for (auto& e : exact) {
    NextDrawIs(e.draw);
    EXPECT_EQ(MATH_RandInt(e.a, e.b), e.want) << e.draw << " " << e.a << " " << e.b;
  }

  MATH_TestSetRandState(1);
  std::set<int> seenNeg, seenPos;
  for (int i = 0; i < 2000; i++) {
    ASSERT_EQ(MATH_RandInt(0, 1), 0);
    int n = MATH_RandInt(10, -3);
    ASSERT_TRUE(n >= 8 && n <= 10) << n;
    seenNeg.insert(n);
    int p = MATH_RandInt(-2, 6);
    ASSERT_TRUE(p >= -2 && p <= 3) << p;
    seenPos.insert(p);
  }
  EXPECT_EQ(seenNeg.size(), 3u);
  EXPECT_EQ(seenPos.size(), 6u);

  // The most negative b has no int magnitude; still in range.
  for (int d : {0, 16383, 32766}) {
    NextDrawIs(d);
    int r = MATH_RandInt(0, std::numeric_limits<int>::min());
    EXPECT_LE(r, 0);
  }
}

TEST(RandomHelpers, ChanceDrawsOnce) {
  MATH_TestSetRandState(99);
  for (int i = 0; i < 1000; i++) {
    uint32_t before = MATH_TestGetRandState();
    ASSERT_FALSE(MATH_Chance(0.0f));
    ASSERT_TRUE(MATH_Chance(100.0f));
    MATH_TestSetRandState(before);
    MATH_Rand();
    MATH_Rand();
    uint32_t afterTwo = MATH_TestGetRandState();
    MATH_TestSetRandState(before);
    MATH_Chance(50.0f);
    MATH_Chance(50.0f);
    ASSERT_EQ(MATH_TestGetRandState(), afterTwo);
  }
  // Draw 41: 41 mod 10000 / 100 = 0.41; success needs a greater percent.
  NextDrawIs(41);
  EXPECT_FALSE(MATH_Chance(0.41f));
  NextDrawIs(41);
  EXPECT_TRUE(MATH_Chance(0.42f));
  NextDrawIs(19999);  // 9999 -> 99.99
  EXPECT_FALSE(MATH_Chance(99.99f));
  NextDrawIs(19999);
  EXPECT_TRUE(MATH_Chance(100.0f));
}

TEST(Scalars, EasingCurves) {
  struct { float (*f)(float); float x, want; } cases[] = {
      {MATH_EaseInOut, 0.0f, 0.0f}, {MATH_EaseInOut, 0.5f, 0.5f}, {MATH_EaseInOut, 1.0f, 1.0f},
      {MATH_EaseInOut, 0.25f, 0.14644661f}, {MATH_EaseInOut, 2.0f, 0.0f},  // not clamped
      {MATH_EaseIn, 0.0f, 0.0f}, {MATH_EaseIn, 0.5f, 0.29289323f}, {MATH_EaseIn, 1.0f, 1.0f},
      {MATH_EaseIn, 2.0f, 2.0f},
      {MATH_EaseOut, 0.0f, 0.0f}, {MATH_EaseOut, 0.5f, 0.70710677f}, {MATH_EaseOut, 1.0f, 1.0f},
      {MATH_EaseOut, -1.0f, -1.0f},
  };
  for (auto& c : cases) EXPECT_NEAR(c.f(c.x), c.want, 1e-6f) << c.x;
  EXPECT_EQ(MATH_EaseIn(0.0f), 0.0f);
  EXPECT_EQ(MATH_EaseOut(0.0f), 0.0f);
  // Slow at the ends: the first step is smaller than linear.
  EXPECT_LT(MATH_EaseInOut(0.1f), 0.1f);
  EXPECT_LT(MATH_EaseIn(0.1f), 0.1f);
  EXPECT_GT(MATH_EaseOut(0.1f), 0.1f);
}

TEST(Scalars, EnvelopeHasStrictBounds) {
  struct { float t, s, fs, fe, e, want; } cases[] = {
      {1.0f, 1, 2, 3, 5, 0.0f}, {5.0f, 1, 2, 3, 5, 0.0f},
      {0.0f, 1, 2, 3, 5, 0.0f}, {6.0f, 1, 2, 3, 5, 0.0f},
      {1.5f, 1, 2, 3, 5, 0.5f}, {2.0f, 1, 2, 3, 5, 1.0f}, {2.5f, 1, 2, 3, 5, 1.0f},
      {3.0f, 1, 2, 3, 5, 1.0f}, {4.0f, 1, 2, 3, 5, 0.5f}, {4.5f, 1, 2, 3, 5, 0.25f},
      {1.001f, 1, 1, 3, 5, 1.0f},   // fullStart = start: no rise, no 0/0
      {4.999f, 1, 2, 5, 5, 1.0f},   // fullEnd = end: no fall
  };
  for (auto& c : cases) EXPECT_EQ(MATH_Envelope(c.t, c.s, c.fs, c.fe, c.e), c.want) << c.t;
}

TEST(Scalars, Clamp01AndSwaps) {
  struct { float in, want; } cases[] = {{-0.5f, 0}, {0, 0}, {0.25f, 0.25f}, {1, 1}, {7, 1}};
  for (auto& c : cases) {
    float f = c.in;
    MATH_Clamp01(f);
    EXPECT_EQ(f, c.want);
  }
  int a = 1, b = 2;
  MATH_SwapInt(a, b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
  float x = 1.5f, y = -3.0f;
  MATH_SwapFloat(x, y);
  EXPECT_EQ(x, -3.0f);
  EXPECT_EQ(y, 1.5f);
}

TEST(Scalars, CountDownReportsOnceAndStopsAtZero) {
  float timer = 1.0f;
  int reports = 0;
  for (int i = 0; i < 3; i++) reports += MATH_CountDownBy(timer, 2.0f, 0.5f);  // 0.75 .. 0.25
  EXPECT_EQ(reports, 0);
  EXPECT_EQ(timer, 0.25f);
  EXPECT_TRUE(MATH_CountDownBy(timer, 2.0f, 0.5f));
  EXPECT_EQ(timer, 0.0f);
  for (int i = 0; i < 5; i++) EXPECT_FALSE(MATH_CountDownBy(timer, 2.0f, 0.5f));
  EXPECT_EQ(timer, 0.0f);

  float over = 0.1f;
  EXPECT_TRUE(MATH_CountDownBy(over, 1.0f, 0.5f));
  EXPECT_EQ(over, 0.0f);  // overshoot stored as exactly 0
  float neg = -2.0f;
  EXPECT_FALSE(MATH_CountDownBy(neg, 1.0f, 0.5f));
  EXPECT_EQ(neg, -2.0f);

  // A duration of d seconds: 1 / 0.25 s frames of a 1 s duration = 4 calls.
  float t = 1.0f;
  int calls = 0;
  while (!MATH_CountDownBy(t, 1.0f, 0.25f) && calls < 100) calls++;
  EXPECT_EQ(calls + 1, 4);
}

TEST(Scalars, CountDownUsesTheScaledFrameTime) {
  FrameTimer.scaledFrameSeconds = 0.5f;
  float timer = 1.0f;
  EXPECT_FALSE(MATH_CountDown(timer, 1.0f));
  EXPECT_EQ(timer, 0.5f);
  EXPECT_TRUE(MATH_CountDown(timer, 1.0f));
  EXPECT_EQ(timer, 0.0f);
}

TEST(Scalars, TurnTowardTakesTheShorterArc) {
  struct { float angle, target, rate, maxStep, want; } cases[] = {
      {0.1f, 6.2f, 1.0f, -1.0f, 6.2f},   // down through 0
      {6.2f, 0.1f, 1.0f, -1.0f, 0.1f},   // up past 2 pi, wrapped
      {0.0f, 1.0f, 0.1f, -1.0f, 0.1f},   // a tenth of the gap
      {0.0f, 1.0f, 1.0f, 0.25f, 0.25f},  // limited step
      {0.0f, -1.0f, 1.0f, 0.25f, 6.0331855f},
      {1.0f, 1.0f, 1.0f, -1.0f, 1.0f},
      {-7.0f, 0.5f, 1.0f, -1.0f, 0.5f},  // both normalised first
      {20.0f, 13.0f, 0.0f, -1.0f, 20.0f - 3 * 6.2831855f},  // rate 0: only normalised
  };
  for (auto& c : cases) {
    float a = c.angle;
    MATH_TurnToward(a, c.target, c.rate, c.maxStep);
    EXPECT_NEAR(a, c.want, 2e-6f) << c.angle << " -> " << c.target;
  }
  // Huge or broken inputs end (the loops share one budget).
  const float huge[] = {1e30f, -1e30f, std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN()};
  for (float h : huge) {
    float a = h;
    MATH_TurnToward(a, -h, 0.5f, 1.0f);
    float b = 0.0f;
    MATH_TurnToward(b, h, 0.5f, -1.0f);
  }
}

