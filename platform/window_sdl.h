// What other platform code may know about the window: the SDL window under it
// (the graphics device makes its OpenGL context on it) and the translator
// that turns one SDL event into queued messages.
#pragma once
#include <SDL.h>

#include "platform/window.h"

// The SDL window, or none.
SDL_Window* WND_SdlWindow(PlatformWindow* window);

// The window made by WND_Create, or none.
PlatformWindow* WND_Current();

// Turns one SDL event into zero or more queued messages, as WND_PeekMessage
// does with each event it takes. Tests feed hand-made events through it.
void WND_TranslateEvent(const SDL_Event& event);
