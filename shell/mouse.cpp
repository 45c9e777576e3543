// Mouse state: button messages are recorded as they arrive; once a frame the
// update samples the pointer, turns the records into states and edges and
// measures double clicks.
#include "shell/mouse.h"

#include <cmath>
#include <cstring>

#include "platform/input.h"
#include "platform/msg.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/cur.h"

MouseStateRec MouseState;

static MousePresentRectFn MousePresentRect = nullptr;

void MOUSE_SetPresentRectEntry(MousePresentRectFn entry) { MousePresentRect = entry; }

namespace {

constexpr float kPositionLimit = 100000.0f;   // beyond this a position is not believed
constexpr int kClipInset = 2;                 // pixels kept free at each edge in full screen

// Where the picture lies in the window, in window pixels. The device knows
// where the back buffer sits (letterboxed in full screen on a desktop of
// another shape); without one the window's own size, else the configured
// size, is used.
void PictureRect(int32_t* ox, int32_t* oy, int32_t* w, int32_t* h) {
  *ox = *oy = *w = *h = 0;
  if (MousePresentRect) MousePresentRect(ox, oy, w, h);
  if (*w > 0 && *h > 0) return;
  int ww = 0, wh = 0;
  *ox = *oy = 0;
  if (INPUT_GetWindowSize(&ww, &wh)) {
    *w = ww;
    *h = wh;
  } else {
    *w = Config.width;
    *h = Config.height;
  }
}

// Client pixels to 0..1 of the back buffer.
void ToUnit(int px, int py, float* x, float* y) {
  int32_t ox, oy, w, h;
  PictureRect(&ox, &oy, &w, &h);
  *x = w > 0 ? (float)(px - ox) / (float)w : 0.0f;
  *y = h > 0 ? (float)(py - oy) / (float)h : 0.0f;
}

bool Believable(float v) { return v > -kPositionLimit && v < kPositionLimit; }

bool ScriptedPointer = false;

}  // namespace

void MOUSE_OnButton(uint32_t message, int64_t position) {
  int button;
  bool down;
  switch (message) {
    case MSG_LBUTTONDOWN: button = MOUSE_LEFT; down = true; break;
    case MSG_LBUTTONUP: button = MOUSE_LEFT; down = false; break;
    case MSG_MBUTTONDOWN: button = MOUSE_MIDDLE; down = true; break;
    case MSG_MBUTTONUP: button = MOUSE_MIDDLE; down = false; break;
    case MSG_RBUTTONDOWN: button = MOUSE_RIGHT; down = true; break;
    case MSG_RBUTTONUP: button = MOUSE_RIGHT; down = false; break;
    default: return;
  }
  MouseButtonRec& b = MouseState.button[button];
  if (down) {
    // The up arrives even off the window. A scripted press is no press of
    // the system's pointer: it must not take that pointer from the display.
    if (!ScriptedPointer) INPUT_CaptureMouse(true);
    b.heldByMessage = 1;
    b.downEvent = 1;
  } else {
    INPUT_CaptureMouse(false);
    b.heldByMessage = 0;
  }

  if (down && position != MOUSE_NO_POSITION) {
    // Both halves unsigned: a point left of or above the window lands far right or below.
    int px = (int)(uint16_t)(position & 0xFFFF);
    int py = (int)(uint16_t)((position >> 16) & 0xFFFF);
    float x, y;
    ToUnit(px, py, &x, &y);
    if (Believable(x) && Believable(y)) {
      MouseState.x = x;
      MouseState.y = y;
      MouseState.positionPending = 1;
    }
  }
  CUR_Update();
}

void MOUSE_OnWheel(int step) { MouseState.pendingWheelStep = step; }

void MOUSE_OnMove(int64_t position) {
  const int px = (int)(uint16_t)(position & 0xFFFF), py = (int)(uint16_t)((position >> 16) & 0xFFFF);
  float x, y;
  ToUnit(px, py, &x, &y);
  if (!Believable(x) || !Believable(y)) return;
  MouseState.x = x;
  MouseState.y = y;
  MouseState.positionPending = 1;
}

void MOUSE_SetScriptedPointer(bool on) { ScriptedPointer = on; }

void MOUSE_WarpPointer(int32_t x, int32_t y) {
  if (!ScriptedPointer) INPUT_WarpMouse(x, y);
}

void MOUSE_UnitToClient(float x, float y, int32_t* px, int32_t* py) {
  int32_t ox, oy, w, h;
  PictureRect(&ox, &oy, &w, &h);
  *px = ox + (int32_t)std::lround(x * (float)w);
  *py = oy + (int32_t)std::lround(y * (float)h);
}

void MOUSE_ClientToUnit(int32_t px, int32_t py, float* x, float* y) { ToUnit(px, py, x, y); }

void MOUSE_Update() {
  MouseStateRec& m = MouseState;
  CUR_Update();

  // In full screen the pointer stays on the picture, never on the bars
  // beside it, where it would read outside 0..1.
  int32_t ox, oy, w = 0, h = 0;
  if (!Config.windowed && AppState.inputFocus && !ScriptedPointer) PictureRect(&ox, &oy, &w, &h);
  if (w > 2 * kClipInset && h > 2 * kClipInset)
    INPUT_ClipCursor(true, ox + kClipInset, oy + kClipInset, w - 2 * kClipInset, h - 2 * kClipInset);
  else
    INPUT_ClipCursor(false, 0, 0, 0, 0);

  float x = m.x, y = m.y;   // no pointer to poll: it stays where it was
  int px, py;
  if (!ScriptedPointer && INPUT_GetMousePosition(&px, &py)) ToUnit(px, py, &x, &y);
  if (m.positionPending) {
    m.positionPending = 0;
    x = m.x;
    y = m.y;
  }
  if (!Believable(x) || !Believable(y)) return;

  m.outside = !(x >= 0.0f && x <= 1.0f && y >= 0.0f && y <= 1.0f);
  m.x = x;
  m.y = y;

  for (MouseButtonRec& b : m.button) {
    b.down = (b.heldByMessage || b.downEvent) ? 1 : 0;
    b.justPressed = (b.down && !b.previousDown) ? 1 : 0;
    b.previousDown = b.down;
  }
  m.dx = x - m.previousX;
  m.dy = y - m.previousY;
  m.previousX = x;
  m.previousY = y;

  for (MouseButtonRec& b : m.button) b.downEvent = 0;
  m.doubleClick = 0;

  const float dt = FrameTimer.smoothedFrameSeconds;
  const bool leftPress = m.button[MOUSE_LEFT].justPressed != 0;
  if (m.doubleClickTimer > 0.0f) {
    if (leftPress && m.doubleClickArmed) {
      m.doubleClick = 1;
      m.doubleClickTimer = 0.0f;
    } else if (!leftPress) {
      m.doubleClickArmed = 1;
    }
    m.doubleClickTimer -= dt;
  } else if (leftPress) {
    m.doubleClickTimer = MOUSE_DOUBLE_CLICK_TIME;
    m.doubleClickArmed = 0;
  }

  m.wheelStep = m.pendingWheelStep;
  m.pendingWheelStep = 0;
}

void MOUSE_Reset() {
  MouseStateRec& m = MouseState;
  memset(m.button, 0, sizeof(m.button));
  m.doubleClick = 0;
  m.doubleClickArmed = 0;
  m.doubleClickTimer = 0.0f;
  m.wheelStep = 0;
  m.pendingWheelStep = 0;
  INPUT_CaptureMouse(false);
}
