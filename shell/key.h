// Keyboard state: held and pressed tables by virtual-key code, modifier bits,
// typed characters. Fed by the window procedure, read by everything.
#pragma once
#include <cstdint>

void KEY_OnKey(uint32_t virtualKey, int down);   // codes 0..255 recorded, others ignored
void KEY_OnChar(uint32_t character);              // one UTF-16 unit
