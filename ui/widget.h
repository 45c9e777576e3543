// Immediate-mode widgets: every frame the screen code calls one function a
// button, checkbox, slider or caption, in a fixed order; the call draws the
// widget and tells whether it fired. What lives between frames (the press,
// each widget's highlight, the edit focus) is keyed by the widget's number,
// the count of widget calls since UI_BeginFrame.
#pragma once
#include <cstdint>

constexpr float UI_DEPTH = 0.0003f;

enum : int32_t { UI_FRAME_WINDOW = 0, UI_FRAME_BOX = 1, UI_FRAME_SHADOWED = 2 };

// A frame box over the rectangle: 0 the dialog window, 1 a black box with a
// one-pixel grey outline, 2 a shadowed box; other types draw nothing.
void UI_DrawFrame(int32_t type, float x0, float y0, float x1, float y1, float alpha);
// The dialog frame: the window pattern darkening what lies behind, with a light rim.
void UI_DrawWindow(float cx, float cy, float hw, float hh, float alpha);

// The scroll of the window pattern (the game modes move it); none gives 0.
void UI_SetWindowScrollHook(float (*hook)());
