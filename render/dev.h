// The graphics device: creation, windowed and full-screen modes, loss and
// reset, viewport, clear and present.
#pragma once
#include <cstdint>

void DEV_Init();
void DEV_Begin();
bool DEV_Reset(const char* from);
bool TestRestore();          // true when the device is usable this frame
void SetToWindowed();
void DEV_SetInactive();
bool DEV_IsLost();           // the device is lost (the pump reads it for input focus)
