// Mouse state: position in 0..1 of the back buffer, buttons, edges, double
// click and wheel. Fed by the window procedure, sampled once per frame.
#pragma once
#include <cstdint>

enum : int { MOUSE_LEFT = 0, MOUSE_MIDDLE = 1, MOUSE_RIGHT = 2, MOUSE_BUTTONS = 3 };

constexpr int64_t MOUSE_NO_POSITION = -1;          // a button message without a position
constexpr float MOUSE_DOUBLE_CLICK_TIME = 0.3f;   // seconds of smoothed frame time

struct MouseButtonRec {
  uint8_t heldByMessage;   // set by the down message, cleared by the up message
  uint8_t downEvent;       // set by the down message, cleared by every update
  uint8_t down;            // this frame: held or pressed since the last update
  uint8_t previousDown;
  uint8_t justPressed;     // down this frame and not at the last update
};

struct MouseStateRec {
  uint8_t positionPending;   // a down message stored x, y for the next update
  uint8_t outside;           // x or y lies outside 0..1
  float   x, y;              // client position / configured width and height
  float   dx, dy;
  float   previousX, previousY;
  MouseButtonRec button[MOUSE_BUTTONS];
  uint8_t doubleClick;       // this frame's left press completed a double click
  uint8_t doubleClickArmed;  // a frame without a left press passed since the first press
  float   doubleClickTimer;  // seconds left for the second press
  int32_t wheelStep;         // +1, -1 or 0 for this frame
  int32_t pendingWheelStep;
};
extern MouseStateRec MouseState;

// Window procedure entry points.
void MOUSE_OnButton(uint32_t message, int64_t position);   // MSG_*BUTTON* of platform/msg.h
void MOUSE_OnWheel(int step);
void MOUSE_OnMove(int64_t position);                       // MSG_MOUSEMOVE: a scripted pointer move

// While set the pointer is where the move and button messages put it and the
// system's pointer is never read (a scripted run drives it).
void MOUSE_SetScriptedPointer(bool on);
// The system's pointer to client pixels (the window placed, the pointer in
// its middle). A scripted pointer leaves it, the capture and the full-screen
// confinement alone: the display's pointer is not the script's to move.
void MOUSE_WarpPointer(int32_t x, int32_t y);
// Client pixels of a position in 0..1 of the back buffer (the inverse of
// what the messages' positions go through).
void MOUSE_UnitToClient(float x, float y, int32_t* px, int32_t* py);
// The position in 0..1 of the back buffer a message's client pixels give.
void MOUSE_ClientToUnit(int32_t px, int32_t py, float* x, float* y);

void MOUSE_Update();   // once per frame, before anything reads input
void MOUSE_Reset();    // clears buttons, edges, double click and wheel; releases the capture
// Where the back buffer sits in the window (letterboxed in full screen on a
// larger desktop): the device registers this entry when it starts. Without
// it, or when it gives no size, the window's own size is used.
using MousePresentRectFn = void (*)(int32_t* x, int32_t* y, int32_t* width, int32_t* height);
void MOUSE_SetPresentRectEntry(MousePresentRectFn entry);
