// The one game window and its message source. SDL events are turned into the
// Msg records of platform/msg.h, in the order they happened; the shell's
// window procedure consumes them. Every call accepts a null window and then
// does nothing (or reports false / zeros).
#pragma once
#include <cstdint>

#include "platform/msg.h"

struct PlatformWindow;

// ---- services ----

// Starts the video, event and timer services. Call once, before the settings
// (they read the desktop size) and before any window exists. False when there
// is no display (a video driver that shows nothing counts as none unless
// SDL_VIDEODRIVER names it); nothing is started then.
bool WND_InitSystem();

// Ends the services started above; every window is gone afterwards.
void WND_ShutdownSystem();

// Text of the last failure of the services (never null).
const char* WND_LastError();

// Size of the primary desktop in pixels; 0x0 when there is no display.
void WND_GetDesktopSize(int32_t* width, int32_t* height);

// ---- the window ----

enum : int32_t { WND_ICON_GAME = 107 };   // the game's icon, drawn by the platform

// Creates the window hidden, as a borderless pop-up at 0,0 of size 1x1, able
// to carry an OpenGL context. iconResource WND_ICON_GAME gives it our icon;
// any other value leaves the system's. Text input (MSG_CHAR) is on. None on
// failure (see WND_LastError).
PlatformWindow* WND_Create(const char16_t* title, int32_t iconResource);

// The window can be made no smaller than this by the user.
void WND_SetMinimumSize(PlatformWindow* window, int32_t width, int32_t height);

// Shows or hides the window. Showing raises it and asks for the keyboard
// focus; the size messages that follow arrive through the queue later.
void WND_Show(PlatformWindow* window);
void WND_Hide(PlatformWindow* window);
bool WND_IsShown(PlatformWindow* window);

enum WndStyle : int32_t {
  WND_STYLE_POPUP,     // no border or caption (full screen and the start-up state)
  WND_STYLE_CAPTION,   // caption with system menu, minimise and maximise; no resizing frame
};
void WND_SetStyle(PlatformWindow* window, WndStyle style);

// Places the client area: its top-left corner on the desktop, and its size
// in pixels (the frame of a captioned window lies outside it).
void WND_SetClientPos(PlatformWindow* window, int32_t x, int32_t y);
void WND_SetClientSize(PlatformWindow* window, int32_t width, int32_t height);
void WND_GetClientPos(PlatformWindow* window, int32_t* x, int32_t* y);
void WND_GetClientSize(PlatformWindow* window, int32_t* width, int32_t* height);

enum WndScreen : int32_t {
  WND_SCREEN_WINDOW,    // an ordinary window on the desktop
  WND_SCREEN_DESKTOP,   // covers the display at the desktop's own mode
  WND_SCREEN_MODE,      // covers the display, switched to the display mode nearest the client size
};
// False when the system refused; the window then keeps its former state.
bool WND_SetScreen(PlatformWindow* window, WndScreen screen);
WndScreen WND_GetScreen(PlatformWindow* window);
// A full-screen window the system has not spread over the display (no
// window manager to do it) keeps the size it had when it went full screen;
// this gives it the back buffer's size instead, as a start in full screen
// at that size would. A window that covers the display, or is not full
// screen, is left as it is.
void WND_FitFullScreen(PlatformWindow* window, int32_t width, int32_t height);

// True when this window has the keyboard focus.
bool WND_HasKeyboardFocus(PlatformWindow* window);

// ---- messages ----

// Takes the next message without waiting; false when none is queued.
bool WND_PeekMessage(Msg* out);

// Takes the next message, sleeping until one arrives; false only when the
// event service fails (the caller should not spin on it).
bool WND_WaitMessage(Msg* out);

// Queues a message behind those already waiting (tests inject input this
// way; the default procedure posts the close of Alt+F4). False when full.
bool WND_PostMessage(const Msg& message);

// Drops every queued message and pending event.
void WND_FlushMessages();

// What the system does with a message the window procedure passes on. Only
// Alt+F4 as a system key does something: it posts MSG_CLOSE. Gives 0.
int64_t WND_DefProc(PlatformWindow* window, const Msg& message);

// ---- accelerators ----

enum : int32_t { WND_ACCEL_GAME = 111 };   // F1 -> CMD_HELP_F1, F2 -> CMD_HELP_F2, Alt+F4 -> CMD_QUIT

// True when the table exists (only WND_ACCEL_GAME does).
bool WND_LoadAccelerators(int32_t resource);

// When message is a key-down of the game's table, fills command with the
// MSG_COMMAND to dispatch in its place and gives true: the key message itself
// must then not be dispatched. F1 and F2 downs are always taken, with or
// without Shift and Ctrl.
bool WND_TranslateAccelerator(const Msg& message, Msg* command);

// Virtual-key code for an SDL keycode and scancode (0 when the key has none).
// Letters and digits are their upper-case ASCII codes; left and right
// modifiers give the common Shift, Ctrl and Alt codes.
uint32_t WND_VirtualKey(int32_t sdlKeycode, int32_t sdlScancode);
