// Placeholder device until the OpenGL device lands: frames run, nothing is drawn.
#include "render/dev.h"

void DEV_Init() {}
void DEV_Begin() {}
bool DEV_Reset(const char*) { return true; }
bool TestRestore() { return true; }
void SetToWindowed() {}
void DEV_SetInactive() {}
bool DEV_IsLost() { return false; }
