// Random numbers and scalar helpers.
#include "render/maths.h"

static uint32_t RandState = 1;

int MATH_Rand() {
  RandState = RandState * 214013u + 2531011u;
  return (int)((RandState >> 16) & 0x7FFF);
}
