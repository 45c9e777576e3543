// The program's one random generator and the scalar helpers animation code
// shares (easing, envelopes, countdowns, turning).
#pragma once
#include <cstdint>

// The runtime's linear congruential generator: state x 214013 + 2531011,
// result bits 16..30 (0..32767). Seeded with 1 and never reseeded.
int  MATH_Rand();
