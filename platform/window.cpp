// The game window over SDL2 and the message source: SDL events become the
// window messages the shell's window procedure was written for, queued in
// one ring with the messages tests and the default procedure post.
#include "platform/window_sdl.h"

#include <cstring>
#include <string_view>

#include "platform/os.h"
#include "platform/text.h"

// Keeps one static window record and one static ring of messages, and nearly every function here
// works on one of the two. Taking a message polls SDL only while the ring is empty; each polled
// event goes through WND_TranslateEvent, whose helpers append to the ring through Post. An event
// can yield no message or several, so the take functions loop until something is queued.
// WND_InitSystem has to succeed before WND_Create, and WND_ShutdownSystem resets the record so
// that a later start can create the window afresh. Key and text translation share LastMods, which
// a key event sets and the text after it reads.
struct PlatformWindow {
  // Null before WND_Create and again after WND_ShutdownSystem, which is why callers' pointers are
  // tested for this field as well as for null.
  SDL_Window* sdl = nullptr;
};

// Callers get the address of this static, so a pointer kept past shutdown still points at a real
// record, only one without an SDL window.
static PlatformWindow TheWindow;            // there is only ever one
static bool           TheWindowMade = false;
// Holds the text of the latest failure; a later success does not clear it, so it means something
// only right after a call that reported failure.
static char           LastError[256] = "";

// Virtual-key codes this file produces by name.
enum : uint32_t {
  VKC_BACK = 0x08, VKC_TAB = 0x09, VKC_RETURN = 0x0D, VKC_SHIFT = 0x10, VKC_CONTROL = 0x11,
  VKC_MENU = 0x12, VKC_PAUSE = 0x13, VKC_CAPITAL = 0x14, VKC_ESCAPE = 0x1B, VKC_SPACE = 0x20,
  VKC_PRIOR = 0x21, VKC_NEXT = 0x22, VKC_END = 0x23, VKC_HOME = 0x24, VKC_LEFT = 0x25,
  VKC_UP = 0x26, VKC_RIGHT = 0x27, VKC_DOWN = 0x28, VKC_SNAPSHOT = 0x2C, VKC_INSERT = 0x2D,
  VKC_DELETE = 0x2E, VKC_LWIN = 0x5B, VKC_RWIN = 0x5C, VKC_APPS = 0x5D, VKC_NUMPAD0 = 0x60,
  VKC_MULTIPLY = 0x6A, VKC_ADD = 0x6B, VKC_SUBTRACT = 0x6D, VKC_DECIMAL = 0x6E,
  VKC_DIVIDE = 0x6F, VKC_F1 = 0x70, VKC_F2 = 0x71, VKC_F4 = 0x73, VKC_F10 = 0x79,
  VKC_F13 = 0x7C, VKC_NUMLOCK = 0x90, VKC_SCROLL = 0x91,
  VKC_OEM_1 = 0xBA, VKC_OEM_PLUS = 0xBB, VKC_OEM_COMMA = 0xBC, VKC_OEM_MINUS = 0xBD,
  VKC_OEM_PERIOD = 0xBE, VKC_OEM_2 = 0xBF, VKC_OEM_3 = 0xC0, VKC_OEM_4 = 0xDB,
  VKC_OEM_5 = 0xDC, VKC_OEM_6 = 0xDD, VKC_OEM_7 = 0xDE, VKC_OEM_102 = 0xE2,
};

constexpr int32_t WHEEL_DELTA = 120;   // one notch, as the system reports it

// Call this straight after the SDL call that failed, since another SDL call may replace the text
// SDL_GetError gives. Text longer than the buffer is cut, with its end mark kept.
static void SetError(const char* what) {
  SDL_snprintf(LastError, sizeof LastError, "%s: %s", what, SDL_GetError());
}

/*---- services ----*/

bool WND_InitSystem() {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    SetError("SDL_Init");
    return false;
  }
  // Without a display SDL falls back to drivers that show nothing: the game
  // would run where nobody can see it. Only asked for by name are they used.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  // An unset or empty SDL_VIDEODRIVER counts as not asked. With "dummy" started by fallback the
  // start fails; with SDL_VIDEODRIVER=dummy the same driver is accepted.
  if (driver && (!SDL_strcmp(driver, "offscreen") || !SDL_strcmp(driver, "dummy")) && !(asked && asked[0])) {
    SDL_snprintf(LastError, sizeof LastError, "only the \"%s\" video driver started", driver);
    // SDL_Init has succeeded by this point, so it must be undone here for a false result to mean
    // that nothing is running.
    SDL_Quit();
    return false;
  }
  return true;
}

void WND_ShutdownSystem() {
  // The message box parent goes first, so that it never refers to a window already destroyed.
  OS_SetBoxParent(nullptr);
  if (TheWindowMade && TheWindow.sdl) SDL_DestroyWindow(TheWindow.sdl);
  // Clearing the pointer turns handles still held by callers into windows that the functions below
  // ignore, and clearing the flag lets WND_Create make a new one.
  TheWindow.sdl = nullptr;
  TheWindowMade = false;
  SDL_Quit();
}

const char* WND_LastError() { return LastError; }

void WND_GetDesktopSize(int32_t* width, int32_t* height) {
  SDL_DisplayMode mode;
  // The video service is tested first, so a call before WND_InitSystem or after shutdown takes the
  // zero branch. Display 0 is the primary one.
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    *width = mode.w;
    *height = mode.h;
  } else {
    *width = 0;
    *height = 0;
  }
}

/*---- icon ----*/

// Four puzzle blocks in a square, each with a light top-left edge and a dark
// bottom-right one, on a clear background.
static void MakeIcon(uint8_t* rgba, int size) {
  static const uint8_t colours[4][3] = {{220, 60, 60}, {70, 190, 80}, {60, 110, 220}, {240, 200, 60}};
  // size must be even: with an odd one the last row would give y / half = 2 and a block number
  // past the four colours. For size 32, half is 16.
  const int half = size / 2;
  for (int y = 0; y < size; y++) {
    for (int x = 0; x < size; x++) {
      uint8_t* p = rgba + (y * size + x) * 4;
      // bx and by are the place inside a block, block its number by rows. At size 32 the pixel x =
      // 20, y = 5 gives bx = 4, by = 5 and block 1, the top right one.
      const int bx = x % half, by = y % half;
      const int block = (y / half) * 2 + (x / half);
      if (bx == half - 1 || by == half - 1) {   // the gap between blocks
        p[0] = p[1] = p[2] = p[3] = 0;
        continue;
      }
      int shade = 0;
      // The light edge is tested first and so wins where the two meet: bx = 0, by = 14 is
      // lightened. The dark edge is at half - 2 because half - 1 is the clear gap.
      if (bx == 0 || by == 0) shade = 60;
      else if (bx == half - 2 || by == half - 2) shade = -80;
      for (int c = 0; c < 3; c++) {
        const int v = colours[block][c] + shade;
        // The sum is clamped before it is narrowed to a byte, or it would wrap: 220 + 60 = 280
        // becomes 255, and 60 - 80 = -20 becomes 0.
        p[c] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
      }
      p[3] = 255;
    }
  }
}

static void SetIcon(SDL_Window* window) {
  constexpr int ICON_SIZE = 32;
  // The surface made below borrows these pixels instead of copying them, so they must outlive it.
  // RGBA32 means the bytes R, G, B, A in memory order on any machine, which is how MakeIcon writes
  // them; a row is 32 * 4 = 128 bytes.
  static uint8_t pixels[ICON_SIZE * ICON_SIZE * 4];
  MakeIcon(pixels, ICON_SIZE);
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      pixels, ICON_SIZE, ICON_SIZE, 32, ICON_SIZE * 4, SDL_PIXELFORMAT_RGBA32);
  // A missing icon is no reason to fail the window: it just keeps the system's icon.
  if (!surface) return;
  SDL_SetWindowIcon(window, surface);
  SDL_FreeSurface(surface);
}

/*---- the window ----*/

PlatformWindow* WND_Create(const char16_t* title, int32_t iconResource) {
  // A second call gives the existing window and ignores both arguments.
  if (TheWindowMade) return &TheWindow;
  SDL_Window* sdl = SDL_CreateWindow(TEXT_ToUtf8(title ? title : u"").c_str(), 0, 0, 1, 1,
                                     SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
  if (!sdl) {
    SetError("SDL_CreateWindow");
    return nullptr;
  }
  if (iconResource == WND_ICON_GAME) SetIcon(sdl);
  // SDL sends SDL_TEXTINPUT events only while text input is on, and TranslateText makes the
  // character messages from those.
  SDL_StartTextInput();
  OS_SetBoxParent(sdl);   // message boxes come up in front of the game
  // The record is filled in only after SDL has made the window, so a failed call leaves it empty
  // and can be tried again.
  TheWindow.sdl = sdl;
  TheWindowMade = true;
  return &TheWindow;
}

SDL_Window* WND_SdlWindow(PlatformWindow* window) { return window ? window->sdl : nullptr; }

PlatformWindow* WND_Current() { return TheWindowMade ? &TheWindow : nullptr; }

void WND_SetMinimumSize(PlatformWindow* window, int32_t width, int32_t height) {
  if (window && window->sdl) SDL_SetWindowMinimumSize(window->sdl, width, height);
}

void WND_Show(PlatformWindow* window) {
  if (!window || !window->sdl) return;
  SDL_ShowWindow(window->sdl);
  SDL_RaiseWindow(window->sdl);
}

void WND_Hide(PlatformWindow* window) {
  if (window && window->sdl) SDL_HideWindow(window->sdl);
}

bool WND_IsShown(PlatformWindow* window) {
  return window && window->sdl && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) != 0;
}

void WND_SetStyle(PlatformWindow* window, WndStyle style) {
  if (!window || !window->sdl) return;
  // Set for both styles, so that turning the border on does not bring a resizing frame with it.
  SDL_SetWindowResizable(window->sdl, SDL_FALSE);
  SDL_SetWindowBordered(window->sdl, style == WND_STYLE_CAPTION ? SDL_TRUE : SDL_FALSE);
}

void WND_SetClientPos(PlatformWindow* window, int32_t x, int32_t y) {
  if (window && window->sdl) SDL_SetWindowPosition(window->sdl, x, y);
}

void WND_SetClientSize(PlatformWindow* window, int32_t width, int32_t height) {
  // SDL counts a window's size without its frame, so no border width has to be added for a
  // captioned window.
  if (window && window->sdl) SDL_SetWindowSize(window->sdl, width, height);
}

void WND_GetClientPos(PlatformWindow* window, int32_t* x, int32_t* y) {
  // The outputs are written even without a window, so callers always read defined values.
  int wx = 0, wy = 0;
  if (window && window->sdl) SDL_GetWindowPosition(window->sdl, &wx, &wy);
  *x = wx;
  *y = wy;
}

void WND_GetClientSize(PlatformWindow* window, int32_t* width, int32_t* height) {
  int w = 0, h = 0;
  if (window && window->sdl) SDL_GetWindowSize(window->sdl, &w, &h);
  *width = w;
  *height = h;
}

bool WND_SetScreen(PlatformWindow* window, WndScreen screen) {
  if (!window || !window->sdl) return false;
  SDL_Window* sdl = window->sdl;
  if (screen == WND_SCREEN_WINDOW) {
    if (SDL_SetWindowFullscreen(sdl, 0) == 0) return true;
    SetError("SDL_SetWindowFullscreen");
    return false;
  }
  // The display mode has to be chosen before the window goes full screen, since
  // SDL_WINDOW_FULLSCREEN uses the mode set on the window. Only width and height are filled in;
  // the zero format and refresh rate leave those to SDL.
  if (screen == WND_SCREEN_MODE) {
    SDL_DisplayMode want{}, closest{};
    SDL_GetWindowSize(sdl, &want.w, &want.h);
    int display = SDL_GetWindowDisplayIndex(sdl);
    // A failed lookup gives a negative index; the first display is used then.
    if (display < 0) display = 0;
    // SDL looks for a mode at least as large as the one wanted and gives null when the display has
    // none, which is reported here while the window is still unchanged.
    if (!SDL_GetClosestDisplayMode(display, &want, &closest) ||
        SDL_SetWindowDisplayMode(sdl, &closest) != 0) {
      SetError("display mode");
      return false;
    }
  }
  const Uint32 flags = screen == WND_SCREEN_MODE ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (SDL_SetWindowFullscreen(sdl, flags) != 0) {
    SetError("SDL_SetWindowFullscreen");
    return false;
  }
  return true;
}

void WND_FitFullScreen(PlatformWindow* window, int32_t width, int32_t height) {
  if (!window || !window->sdl || width <= 0 || height <= 0) return;
  SDL_Window* sdl = window->sdl;
  // SDL_WINDOW_FULLSCREEN_DESKTOP contains the SDL_WINDOW_FULLSCREEN bit, so this mask is non-zero
  // for both kinds of full screen. It also keeps which kind it was, for going back to the same one
  // below.
  const Uint32 flags = SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (!flags) return;
  int display = SDL_GetWindowDisplayIndex(sdl);
  if (display < 0) display = 0;
  SDL_Rect bounds{};
  int w = 0, h = 0;
  SDL_GetWindowSize(sdl, &w, &h);
  // When the bounds cannot be read the window is taken as not covering the display, and the size
  // test below decides.
  if (SDL_GetDisplayBounds(display, &bounds) == 0 && w == bounds.w && h == bounds.h) return;
  // Already the right size: leaving and re-entering full screen would only make the display
  // flicker.
  if (w == width && h == height) return;
  // A full-screen window takes no new size: out of full screen and back.
  if (SDL_SetWindowFullscreen(sdl, 0) != 0) return;
  // The size must be set between the two full-screen calls, while the window is an ordinary one.
  SDL_SetWindowSize(sdl, width, height);
  if (SDL_SetWindowFullscreen(sdl, flags) != 0) SetError("SDL_SetWindowFullscreen");
}

WndScreen WND_GetScreen(PlatformWindow* window) {
  if (!window || !window->sdl) return WND_SCREEN_WINDOW;
  const Uint32 flags = SDL_GetWindowFlags(window->sdl);
  // The desktop flag is made of several bits, one of them shared with SDL_WINDOW_FULLSCREEN. So
  // the whole mask is compared, and before the single bit; the other way round, desktop full
  // screen would be reported as WND_SCREEN_MODE.
  if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP) return WND_SCREEN_DESKTOP;
  if (flags & SDL_WINDOW_FULLSCREEN) return WND_SCREEN_MODE;
  return WND_SCREEN_WINDOW;
}

bool WND_HasKeyboardFocus(PlatformWindow* window) {
  return window && window->sdl && SDL_GetKeyboardFocus() == window->sdl;
}

/*---- message queue ----*/

constexpr int QUEUE_SIZE = 1024;
// The oldest message is at QueueHead and the QueueCount - 1 that follow it come after, wrapping at
// the end of the array. Keeping a count instead of a tail index lets all 1024 slots be used and
// tells full from empty.
static Msg Queue[QUEUE_SIZE];
static int QueueHead = 0, QueueCount = 0;

bool WND_PostMessage(const Msg& message) {
  // A full ring refuses the new message and leaves the waiting ones as they are.
  if (QueueCount == QUEUE_SIZE) return false;
  // The new message goes just behind the last one: with QueueHead 1020 and 10 waiting it lands in
  // slot 1030 % 1024 = 6.
  Queue[(QueueHead + QueueCount) % QUEUE_SIZE] = message;
  QueueCount++;
  return true;
}

// On an empty ring *out is left untouched, so callers must look at the result before they read it.
static bool TakeQueued(Msg* out) {
  if (QueueCount == 0) return false;
  *out = Queue[QueueHead];
  QueueHead = (QueueHead + 1) % QUEUE_SIZE;
  QueueCount--;
  return true;
}

// The result of WND_PostMessage is not passed on: a translated event that finds the ring full is
// dropped.
static void Post(uint32_t message, uint64_t wparam, int64_t lparam) {
  Msg m;
  m.message = message;
  m.wparam = wparam;
  m.lparam = lparam;
  WND_PostMessage(m);
}

// Messages already in the ring come out before SDL is asked for anything, so a posted message
// precedes events not yet polled. Polling goes on past events that translate to nothing and stops
// at the first that queues something; the rest stay with SDL.
bool WND_PeekMessage(Msg* out) {
  SDL_Event event;
  while (QueueCount == 0 && SDL_PollEvent(&event)) WND_TranslateEvent(event);
  return TakeQueued(out);
}

bool WND_WaitMessage(Msg* out) {
  SDL_Event event;
  while (QueueCount == 0) {
    // SDL_WaitEvent gives 0 only on an error, so this is the way out that keeps the loop from
    // spinning.
    if (!SDL_WaitEvent(&event)) return false;
    WND_TranslateEvent(event);
  }
  return TakeQueued(out);
}

void WND_FlushMessages() {
  // The slots are not wiped: a count of zero is what makes them free.
  QueueHead = QueueCount = 0;
  if (SDL_WasInit(SDL_INIT_EVENTS)) {
    // Pumping first brings input the system still holds into SDL's queue, so the flush below
    // removes that too. Without it, such input would turn up in the next WND_PeekMessage.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
}

int64_t WND_DefProc(PlatformWindow*, const Msg& message) {
  // Alt+F4 as a system key closes the window when no accelerator took it.
  if (message.message == MSG_SYSKEYDOWN && message.wparam == VKC_F4 &&
      ((uint64_t)message.lparam & MSGKEY_ALT))
    Post(MSG_CLOSE, 0, 0);
  return 0;
}

/*---- accelerators ----*/

bool WND_LoadAccelerators(int32_t resource) { return resource == WND_ACCEL_GAME; }

// id stays 0 when nothing matches, and command is then left untouched. Alt+F1 is not taken,
// because with the left Alt down TranslateKey sends it as MSG_SYSKEYDOWN. F4 is accepted as either
// kind of key-down as long as its Alt bit is set, so a message posted by hand matches as well.
bool WND_TranslateAccelerator(const Msg& message, Msg* command) {
  uint32_t id = 0;
  const bool alt = ((uint64_t)message.lparam & MSGKEY_ALT) != 0;
  if (message.message == MSG_KEYDOWN && message.wparam == VKC_F1) id = CMD_HELP_F1;
  else if (message.message == MSG_KEYDOWN && message.wparam == VKC_F2) id = CMD_HELP_F2;
  else if ((message.message == MSG_SYSKEYDOWN || message.message == MSG_KEYDOWN) &&
           message.wparam == VKC_F4 && alt)
    id = CMD_QUIT;
  if (!id) return false;
  command->message = MSG_COMMAND;
  command->wparam = id | (1u << 16);   // high word 1: sent by an accelerator
  command->lparam = 0;
  return true;
}

/*---- translation ----*/

uint32_t WND_VirtualKey(int32_t key, int32_t scancode) {
  // The keypad goes by position, whatever Num Lock makes its keycodes.
  if (scancode >= SDL_SCANCODE_KP_1 && scancode <= SDL_SCANCODE_KP_9)
    return VKC_NUMPAD0 + 1 + (scancode - SDL_SCANCODE_KP_1);
  switch (scancode) {
    // SDL numbers the keypad's 0 after its 9, so it falls outside the range above. Within that
    // range keypad 7 gives 0x60 + 1 + 6 = 0x67.
    case SDL_SCANCODE_KP_0: return VKC_NUMPAD0;
    case SDL_SCANCODE_KP_PERIOD: return VKC_DECIMAL;
    case SDL_SCANCODE_KP_DIVIDE: return VKC_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return VKC_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return VKC_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return VKC_ADD;
    case SDL_SCANCODE_KP_ENTER: return VKC_RETURN;
    default: break;
  }
  // SDL names letter keys by their lower-case character. The keycode is tried before the position
  // so that the layout decides: on a French keyboard the key marked A gives 'A', although a US
  // keyboard has Q there.
  if (key >= 'a' && key <= 'z') return (uint32_t)(key - 'a' + 'A');
  if (key >= '0' && key <= '9') return (uint32_t)key;
  // The top row gives digits by position, as on layouts whose keys type symbols there.
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return '1' + (scancode - SDL_SCANCODE_1);
  // As on the keypad, SDL places 0 after 9, so it needs its own test.
  if (scancode == SDL_SCANCODE_0) return '0';
  // SDL's function keys form two separate runs, F1 to F12 and F13 to F24, so each needs its own
  // base. F5 gives 0x70 + 4 = 0x74.
  if (key >= SDLK_F1 && key <= SDLK_F12) return VKC_F1 + (uint32_t)(key - SDLK_F1);
  if (key >= SDLK_F13 && key <= SDLK_F24) return VKC_F13 + (uint32_t)(key - SDLK_F13);
  switch (key) {
    case SDLK_BACKSPACE: return VKC_BACK;
    case SDLK_TAB: return VKC_TAB;
    case SDLK_RETURN: case SDLK_RETURN2: return VKC_RETURN;
    case SDLK_ESCAPE: return VKC_ESCAPE;
    case SDLK_SPACE: return VKC_SPACE;
    case SDLK_PAGEUP: return VKC_PRIOR;
    case SDLK_PAGEDOWN: return VKC_NEXT;
    case SDLK_END: return VKC_END;
    case SDLK_HOME: return VKC_HOME;
    case SDLK_LEFT: return VKC_LEFT;
    case SDLK_UP: return VKC_UP;
    case SDLK_RIGHT: return VKC_RIGHT;
    case SDLK_DOWN: return VKC_DOWN;
    case SDLK_INSERT: return VKC_INSERT;
    case SDLK_DELETE: return VKC_DELETE;
    case SDLK_LSHIFT: case SDLK_RSHIFT: return VKC_SHIFT;
    case SDLK_LCTRL: case SDLK_RCTRL: return VKC_CONTROL;
    case SDLK_LALT: case SDLK_RALT: return VKC_MENU;
    case SDLK_LGUI: return VKC_LWIN;
    case SDLK_RGUI: return VKC_RWIN;
    case SDLK_APPLICATION: return VKC_APPS;
    case SDLK_PAUSE: return VKC_PAUSE;
    case SDLK_CAPSLOCK: return VKC_CAPITAL;
    case SDLK_PRINTSCREEN: return VKC_SNAPSHOT;
    case SDLK_NUMLOCKCLEAR: return VKC_NUMLOCK;
    case SDLK_SCROLLLOCK: return VKC_SCROLL;
    case SDLK_SEMICOLON: return VKC_OEM_1;
    case SDLK_EQUALS: case SDLK_PLUS: return VKC_OEM_PLUS;
    case SDLK_COMMA: return VKC_OEM_COMMA;
    case SDLK_MINUS: return VKC_OEM_MINUS;
    case SDLK_PERIOD: return VKC_OEM_PERIOD;
    case SDLK_SLASH: return VKC_OEM_2;
    case SDLK_BACKQUOTE: return VKC_OEM_3;
    case SDLK_LEFTBRACKET: return VKC_OEM_4;
    case SDLK_BACKSLASH: return VKC_OEM_5;
    case SDLK_RIGHTBRACKET: return VKC_OEM_6;
    case SDLK_QUOTE: return VKC_OEM_7;
    default: break;
  }
  // Keys whose character has no code of its own (other layouts' letters and
  // punctuation) take the code of the key at that place on a US keyboard.
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return 'A' + (scancode - SDL_SCANCODE_A);
  // Reached only when the keycode matched nothing above, so a key whose character is known keeps
  // that code even if it sits elsewhere on a US keyboard.
  switch (scancode) {
    case SDL_SCANCODE_SEMICOLON: return VKC_OEM_1;
    case SDL_SCANCODE_EQUALS: return VKC_OEM_PLUS;
    case SDL_SCANCODE_COMMA: return VKC_OEM_COMMA;
    case SDL_SCANCODE_MINUS: return VKC_OEM_MINUS;
    case SDL_SCANCODE_PERIOD: return VKC_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VKC_OEM_2;
    case SDL_SCANCODE_GRAVE: return VKC_OEM_3;
    case SDL_SCANCODE_LEFTBRACKET: return VKC_OEM_4;
    case SDL_SCANCODE_BACKSLASH: return VKC_OEM_5;
    case SDL_SCANCODE_RIGHTBRACKET: return VKC_OEM_6;
    case SDL_SCANCODE_APOSTROPHE: return VKC_OEM_7;
    case SDL_SCANCODE_NONUSBACKSLASH: return VKC_OEM_102;
    // No code: TranslateKey sends no key message for it, though text it types still arrives.
    default: return 0;
  }
}

// Modifiers of the last key event: characters arrive after their key, so
// this is the state they were typed in.
static uint16_t LastMods = 0;

// Alt makes keys system keys as on Windows, except with Ctrl (and except the
// right Alt, which is AltGr on many layouts and types characters).
static bool AltContext(uint16_t mods) { return (mods & KMOD_LALT) && !(mods & KMOD_CTRL); }

static void TranslateKey(const SDL_KeyboardEvent& key) {
  const bool down = key.type == SDL_KEYDOWN;
  // Stored before the return for keys without a code, because such a key may still type a
  // character and TranslateText needs its modifiers.
  LastMods = key.keysym.mod;
  const uint32_t vk = WND_VirtualKey(key.keysym.sym, key.keysym.scancode);
  if (!vk) return;
  const bool alt = AltContext(key.keysym.mod);
  // F10 is a system key on Windows even without Alt; the Alt bit in lparam still follows the real
  // modifier.
  const bool sys = alt || vk == VKC_F10;
  // Laid out like the Windows parameter: a repeat count of 1 in the low word and the scancode in
  // bits 16 to 23. The scancode is SDL's own number, so F4 (61, 0x3D) gives 0x003D0001.
  uint32_t lparam = 1 | ((uint32_t)(key.keysym.scancode & 0xFF) << 16);
  if (alt) lparam |= MSGKEY_ALT;
  // A key going up was down before, so the bit that marks an auto-repeated press is set on every
  // release too.
  if (!down) lparam |= MSGKEY_REPEAT | MSGKEY_UP;
  else if (key.repeat) lparam |= MSGKEY_REPEAT;
  uint32_t message = down ? (sys ? MSG_SYSKEYDOWN : MSG_KEYDOWN) : (sys ? MSG_SYSKEYUP : MSG_KEYUP);
  // lparam is unsigned until here, so widening it to 64 bits cannot fill the upper half with
  // copies of its top bit.
  Post(message, vk, (int64_t)lparam);
}

// One MSG_CHAR per UTF-16 unit of the typed UTF-8 text (characters beyond
// the basic plane become two surrogate units, broken bytes U+FFFD); the
// event's buffer is read no further than its end.
static void TranslateText(const char* text, size_t cap) {
  const uint32_t message = AltContext(LastMods) ? MSG_SYSCHAR : MSG_CHAR;
  for (char16_t unit : TEXT_FromUtf8(std::string_view(text, strnlen(text, cap)))) Post(message, unit, 1);
}

static uint32_t ButtonMessage(uint8_t button, bool down) {
  switch (button) {
    case SDL_BUTTON_LEFT: return down ? MSG_LBUTTONDOWN : MSG_LBUTTONUP;
    case SDL_BUTTON_RIGHT: return down ? MSG_RBUTTONDOWN : MSG_RBUTTONUP;
    case SDL_BUTTON_MIDDLE: return down ? MSG_MBUTTONDOWN : MSG_MBUTTONUP;
    // Further buttons, such as the side ones, have no message; the caller tests for MSG_NONE and
    // posts nothing.
    default: return MSG_NONE;
  }
}

// For window events that carry no size of their own: the current one is asked for, 0 by 0 when the
// window is gone.
static int64_t SizeParam(SDL_Window* sdl) {
  int w = 0, h = 0;
  if (sdl) SDL_GetWindowSize(sdl, &w, &h);
  return MSG_MakePos(w, h);
}

static void TranslateWindowEvent(const SDL_WindowEvent& we) {
  // May be null when the event outlives its window, so each use below tests it or goes through
  // SizeParam, which does.
  SDL_Window* sdl = SDL_GetWindowFromID(we.windowID);
  switch (we.event) {
    case SDL_WINDOWEVENT_MOVED:
      Post(MSG_MOVE, 0, MSG_MakePos(we.data1, we.data2));
      break;
    // SDL sends this for size changes made by the program as well as by the user, while
    // SDL_WINDOWEVENT_RESIZED covers only the latter and comes in addition. Handling both would
    // post a user's change twice.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      Post(MSG_SIZE, SIZE_RESTORED, MSG_MakePos(we.data1, we.data2));
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      Post(MSG_SIZE, SIZE_MINIMIZED, 0);
      break;
    case SDL_WINDOWEVENT_SHOWN:
      // A window shown while minimised must not be reported as restored; its SIZE_RESTORED comes
      // with the restore event.
      if (sdl && (SDL_GetWindowFlags(sdl) & SDL_WINDOW_MINIMIZED)) break;
      Post(MSG_SIZE, SIZE_RESTORED, SizeParam(sdl));
      break;
    case SDL_WINDOWEVENT_RESTORED:
      Post(MSG_SIZE, SIZE_RESTORED, SizeParam(sdl));
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      // The game never lets the system maximise its window: the command
      // reaches the window procedure, which switches to full screen instead.
      // SDL cannot tell a caption double click from the maximise box.
      if (sdl) SDL_RestoreWindow(sdl);
      Post(MSG_SYSCOMMAND, MSGSYS_MAXIMIZE, 0);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      Post(MSG_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // An Alt held while the focus leaves, as in Alt+Tab, must not turn the next typed text into
      // MSG_SYSCHAR.
      LastMods = 0;
      Post(MSG_KILLFOCUS, 0, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      Post(MSG_SETFOCUS, 0, 0);
      break;
    default:
      break;
  }
}

void WND_TranslateEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      Post(MSG_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT:
      TranslateWindowEvent(event.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      TranslateKey(event.key);
      break;
    case SDL_TEXTINPUT:
      TranslateText(event.text.text, sizeof event.text.text);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const uint32_t message = ButtonMessage(event.button.button, event.type == SDL_MOUSEBUTTONDOWN);
      if (message != MSG_NONE) Post(message, 0, MSG_MakePos(event.button.x, event.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      int32_t y = event.wheel.y;
      // With reversed ("natural") scrolling SDL gives the values with the opposite sign and says
      // so here; turning them back keeps positive as away from the user.
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
      if (y == 0) break;   // sideways scrolling has no message here
      int32_t delta = y * WHEEL_DELTA;
      // The delta has to fit a signed 16-bit field: 273 notches give 32760 and fit, 274 would give
      // 32880 and are held at 32767.
      if (delta > 32767) delta = 32767;
      if (delta < -32768) delta = -32768;
      // The delta travels in the high word. Going through uint16_t keeps a negative one from
      // spreading into the bits above: one notch back is -120, 0xFF88, and gives 0xFF880000.
      Post(MSG_MOUSEWHEEL, (uint64_t)(uint16_t)(int16_t)delta << 16, 0);
      break;
    }
    default:
      break;
  }
}
