// Placeholder until the mouse module lands.
#include "shell/mouse.h"
void MOUSE_OnButton(uint32_t, int64_t) {}
void MOUSE_OnWheel(int) {}
