// Mouse state: position in 0..1 of the back buffer, buttons, edges, double
// click and wheel. Fed by the window procedure, sampled once per frame.
#pragma once
#include <cstdint>

void MOUSE_OnButton(uint32_t message, int64_t position);   // MSG_*BUTTON* of platform/msg.h
void MOUSE_OnWheel(int step);
