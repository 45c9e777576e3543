// Mouse and cursor services of the one window (platform/window.h): cursor shapes, capture while
// a button is down, confinement and the cursor position.
// Every call is safe without a window or a video system: it then does nothing
// or gives false.
#pragma once
#include <cstdint>

struct PlatformCursor;

PlatformCursor* INPUT_ArrowCursor();   // the system arrow; none without a video system
// A colour cursor from w x h RGBA pixels (0xAARRGGBB) with its hotspot; none on failure.
PlatformCursor* INPUT_CreateCursor(const uint32_t* argb, int w, int h, int hotX, int hotY);
void INPUT_FreeCursor(PlatformCursor* cursor);
// Shows the cursor over the window, or hides it for none. Repeated calls with
// the same cursor cost nothing.
void INPUT_SetCursor(PlatformCursor* cursor);

// Button messages keep arriving while the pointer is off the window.
void INPUT_CaptureMouse(bool capture);
// Confines the pointer to a rectangle in window pixels; off removes any confinement.
void INPUT_ClipCursor(bool on, int x, int y, int w, int h);

// Puts the pointer at a position in window pixels; nothing without a window.
void INPUT_WarpMouse(int x, int y);

// The pointer in window pixels, also off the window (may be negative or beyond
// the size); false when there is no window or no pointer.
bool INPUT_GetMousePosition(int* x, int* y);
// The window's drawable size in pixels; false without a window.
bool INPUT_GetWindowSize(int* w, int* h);
