// The loop side of the program: the application state, the frame timer, the
// window procedure, the message pump and the main loop. Everything they ask
// of the modules above the shell goes through one entry the game registers
// (the entry point and the start-up order are the game's, game/game.h).
#pragma once
#include <cstdint>

struct PlatformWindow;   // platform/window.h
struct Msg;              // platform/msg.h

struct AppStateRec {
  PlatformWindow* window = nullptr;   // the one window; none until WIN_CreateWindow
  void*   instance = nullptr;
  bool    accelerators = false;       // the accelerator table is loaded (held in code)
  int32_t clientX = 0, clientY = 0;   // window position (move message / placement)
  int32_t xOffset = 0, yOffset = 0;   // XOFFSET / YOFFSET of Config.txt
  uint8_t active = 0;                 // not minimised and allowed to run
  uint8_t renderEnabled = 0;          // frames are drawn only while set
  uint8_t quit = 0;                   // once set the main loop ends; never cleared
  uint8_t inputFocus = 0;             // recomputed by every pump
};
extern AppStateRec AppState;

struct FrameTimerRec {
  int64_t  lastCounter = 0;
  uint32_t lastTick = 0;
  float    gathered = 0;              // ms gathered since the last frame
  double   rawFrameMs = 0;            // after the 100 ms clamp
  int32_t  clampLogCount = 0;         // "DeltaTime" lines written, at most 50
  float    smoothedFrameMs = 0;
  int32_t  warmup = 10;
  float    smoothedFrameSeconds = 0;  // unscaled frame time
  float    timeScale = 1.0f;
  float    scaledFrameSeconds = 0;    // the game's frame time
  float    gameClock = 0;
  float    previousGameClock = 0;
  float    realClock = 0;             // never reset; log stamps read it
  double   secondsAccumulator = 0;
  float    fps = 0;
  int32_t  fpsCountdown = 30;
};
extern FrameTimerRec FrameTimer;

// What the loop side asks of the game through its one entry.
enum : int32_t {
  APP_CALL_FRAME = 0,       // a frame is due: sound, device test, the frame; true when one was drawn
  APP_CALL_SOUND = 1,       // focus or activity just changed: the sound follows at once
  APP_CALL_MAXIMISE = 2,    // the settings just went full screen: the device resets into it
  APP_CALL_INPUT_LOST = 3,  // true while input must be ignored (the device is lost)
};
using AppGameEntry = bool (*)(int32_t call);
// Registers the game's entry (none: every call does nothing and gives false).
void APP_SetGameEntry(AppGameEntry entry);
// True when ZEMBROLA_QUIT_AFTER_FRAMES or ZEMBROLA_REPLAY asks for a scripted run: nobody
// watches it, so nobody answers a box either.
bool APP_IsScripted();

// Creates the hidden window once; false when a fatal report already set
// quit, or when the window cannot be made (a fatal report then).
bool WIN_CreateWindow(void* instance);
// The window procedure; gives what the message asks the system for (1 keeps
// the system from maximising).
int64_t WIN_WndProc(PlatformWindow* window, uint32_t message, uint64_t wparam, int64_t lparam);
// One message as the pump hands it on: a key of the accelerator table
// becomes its command, anything else goes to the window procedure.
void WIN_DispatchMessage(const Msg& message);
// Recomputes the input focus and dispatches every queued message; blocks
// while the window is not active (minimised) until it is, or quit is set.
void WIN_PumpMessages();
// Until quit; gives 1. ZEMBROLA_QUIT_AFTER_FRAMES=N in the environment (read
// when the loop starts) closes the window after N drawn frames, so that
// scripted runs end by the normal close path. A replay (shell/replay.h) gets
// its events in before each frame.
int  WIN_MainLoop();

// One poll; true when a frame is due. On a replay's fixed frame time every
// poll is a frame, and none is while no frame can be drawn.
bool TIME_Update();
// Between polls that gave no frame: sleeps until just before the next frame
// is due by the time gathered so far; the last fraction is left to the polls.
void TIME_WaitForFrame();
void TIME_ResetWarmup();   // warm-up back to 10 frames
void TIME_Reset();         // resets the game timing
