// Placeholder until the keyboard module lands.
#include "shell/key.h"
void KEY_OnKey(uint32_t, int) {}
void KEY_OnChar(uint32_t) {}
