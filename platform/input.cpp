// Cursor, capture, confinement and pointer position on SDL2. Every call checks
// that the video system runs, so unit tests without a display stay safe.
#include "platform/input.h"

#include <SDL.h>

#include "platform/window_sdl.h"

struct PlatformCursor {
  SDL_Cursor* cursor;
};

namespace {

// The one cursor that is not on the heap: it is created on first request and shared by all
// callers, and INPUT_FreeCursor leaves it alone.
PlatformCursor g_arrow = {nullptr};
PlatformCursor* g_current = nullptr;
bool g_hidden = false;
// g_clip is meaningful only while g_clipOn is true; together they hold the last confinement that
// SDL accepted.
bool g_clipOn = false;
SDL_Rect g_clip = {0, 0, 0, 0};

bool VideoUp() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// Null without a video system, so callers need just one test before they use the window.
SDL_Window* Window() {
  if (!VideoUp()) return nullptr;
  return WND_SdlWindow(WND_Current());
}

}  // namespace

PlatformCursor* INPUT_ArrowCursor() {
  if (!VideoUp()) return nullptr;
  if (!g_arrow.cursor) g_arrow.cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  return g_arrow.cursor ? &g_arrow : nullptr;
}

PlatformCursor* INPUT_CreateCursor(const uint32_t* argb, int w, int h, int hotX, int hotY) {
  if (!VideoUp() || !argb || w <= 0 || h <= 0) return nullptr;
  // The surface borrows the caller's pixels instead of copying them, with rows of w * 4 bytes. It
  // is needed only until the cursor is made, and freeing it leaves the pixels to the caller.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom((void*)argb, w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return nullptr;
  SDL_Cursor* c = SDL_CreateColorCursor(surface, hotX, hotY);
  SDL_FreeSurface(surface);
  if (!c) return nullptr;
  return new PlatformCursor{c};
}

void INPUT_FreeCursor(PlatformCursor* cursor) {
  if (!cursor || cursor == &g_arrow) return;
  // Forgotten before the delete: a later cursor could get the same address, and INPUT_SetCursor
  // would then take it for the one already set.
  if (g_current == cursor) g_current = nullptr;
  if (VideoUp()) SDL_FreeCursor(cursor->cursor);
  delete cursor;
}

void INPUT_SetCursor(PlatformCursor* cursor) {
  if (!VideoUp()) return;
  if (!cursor) {
    // SDL is called only when the visibility changes; g_hidden remembers the last state.
    if (!g_hidden) SDL_ShowCursor(SDL_DISABLE);
    g_hidden = true;
    return;
  }
  if (cursor != g_current) {
    SDL_SetCursor(cursor->cursor);
    g_current = cursor;
  }
  if (g_hidden) SDL_ShowCursor(SDL_ENABLE);
  g_hidden = false;
}

void INPUT_CaptureMouse(bool capture) {
  if (!VideoUp()) return;
  SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
}

void INPUT_ClipCursor(bool on, int x, int y, int w, int h) {
  SDL_Window* win = Window();
  if (!win) return;
  if (!on || w <= 0 || h <= 0) {
    if (g_clipOn) SDL_SetWindowMouseRect(win, nullptr);
    g_clipOn = false;
    return;
  }
  SDL_Rect r = {x, y, w, h};
  if (g_clipOn && r.x == g_clip.x && r.y == g_clip.y && r.w == g_clip.w && r.h == g_clip.h) return;
  // Recorded only on success, so a refused rectangle is tried again on the next call.
  if (SDL_SetWindowMouseRect(win, &r) == 0) {
    g_clip = r;
    g_clipOn = true;
  }
}

void INPUT_WarpMouse(int x, int y) {
  if (SDL_Window* win = Window()) SDL_WarpMouseInWindow(win, x, y);
}

bool INPUT_GetMousePosition(int* x, int* y) {
  SDL_Window* win = Window();
  if (!win) return false;
  int px = 0, py = 0;
  // SDL_GetMouseState is relative to the window with mouse focus, so it serves only while that is
  // ours.
  if (SDL_GetMouseFocus() == win) {
    SDL_GetMouseState(&px, &py);
  } else {
    // Off the window: the desktop position less the window's origin.
    int gx = 0, gy = 0, wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(win, &wx, &wy);
    // A pointer at desktop x 90 with the window at x 100 gives -10.
    px = gx - wx;
    py = gy - wy;
  }
  if (x) *x = px;
  if (y) *y = py;
  return true;
}

bool INPUT_GetWindowSize(int* w, int* h) {
  SDL_Window* win = Window();
  if (!win) return false;
  int ww = 0, wh = 0;
  SDL_GetWindowSize(win, &ww, &wh);
  if (ww <= 0 || wh <= 0) return false;
  if (w) *w = ww;
  if (h) *h = wh;
  return true;
}
