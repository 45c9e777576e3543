// The loop side: the window procedure, the message pump, the main loop and
// the frame timer that every animated thing reads. What they need of the
// game, the device and the sound goes through the game's one entry.
#include "shell/app.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "platform/timer.h"
#include "platform/window.h"
#include "shell/cfg.h"
#include "shell/err.h"
#include "shell/key.h"
#include "shell/log.h"
#include "shell/maths.h"
#include "shell/mouse.h"
#include "shell/replay.h"

AppStateRec AppState;
FrameTimerRec FrameTimer;

constexpr const char16_t* WINDOW_NAME = u"Zembrola";
constexpr int32_t MIN_TRACK_SIZE = 100;

constexpr float  FRAME_GATE_MS = 10.0f;     // frames at most every 10 ms
constexpr double FRAME_CLAMP_MS = 100.0;    // a stall never steps the game further
constexpr int32_t CLAMP_LOG_MAX = 50;
constexpr int32_t WARMUP_FRAMES = 10;
constexpr double SMOOTHING = 0.1;
constexpr int32_t FPS_LOG_SECONDS = 30;
constexpr double WAIT_MARGIN_MIN_MS = 0.15;   // what the loop polls through before a frame, at least
constexpr double WAIT_MARGIN_MAX_MS = 2.0;    // and at most
constexpr double WAIT_MARGIN_EXTRA_MS = 0.1;  // above the late wakes seen
constexpr double WAIT_LATE_DECAY = 0.98;

// Scripted runs: frames before the window is closed (0: never).
static long QuitAfterFrames = 0;
static long FramesRun = 0;

static AppGameEntry GameEntry = nullptr;

static void ReadQuitAfterFrames() {
  const char* text = std::getenv("ZEMBROLA_QUIT_AFTER_FRAMES");
  long n = 0;
  QuitAfterFrames = 0;
  if (text && std::from_chars(text, text + std::strlen(text), n).ec == std::errc() && n > 0)
    QuitAfterFrames = n;
}

void APP_SetGameEntry(AppGameEntry entry) { GameEntry = entry; }

bool APP_IsScripted() {
  ReadQuitAfterFrames();
  const char* replay = std::getenv("ZEMBROLA_REPLAY");
  return QuitAfterFrames > 0 || (replay && *replay);
}

static bool CallGame(int32_t call) { return GameEntry && GameEntry(call); }

/*---- the window ----*/

bool WIN_CreateWindow(void* instance) {
  AppState.instance = instance;
  if (AppState.window) return true;
  if (AppState.quit) return false;
  AppState.window = WND_Create(WINDOW_NAME, WND_ICON_GAME);
  // Without a window there is nothing to draw in: a fatal report, and the
  // start-up stops here.
  if (!AppState.window) {
    ERR_Fatal("Could not create the window. (%s)", WND_LastError());
    return false;
  }
  MsgMinMaxInfo limits;
  WIN_WndProc(AppState.window, MSG_GETMINMAXINFO, 0, (int64_t)(intptr_t)&limits);
  WND_SetMinimumSize(AppState.window, limits.minTrackWidth, limits.minTrackHeight);
  return true;
}

/*---- window procedure ----*/

static int64_t PassOn(PlatformWindow* window, uint32_t message, uint64_t wparam, int64_t lparam) {
  Msg m;
  m.message = message;
  m.wparam = wparam;
  m.lparam = lparam;
  return WND_DefProc(window, m);
}

int64_t WIN_WndProc(PlatformWindow* window, uint32_t message, uint64_t wparam, int64_t lparam) {
  switch (message) {
    case MSG_MOVE:
      AppState.clientX = (int32_t)(lparam & 0xFFFF);
      AppState.clientY = (int32_t)((lparam >> 16) & 0xFFFF);
      break;
    case MSG_SIZE:
      if (wparam == SIZE_MINIMIZED || wparam == SIZE_MAXHIDE) {
        AppState.active = 0;
        AppState.inputFocus = 0;
        CallGame(APP_CALL_SOUND);   // falls silent at once
      } else {
        AppState.active = 1;
      }
      break;
    case MSG_CLOSE:
      // Not destroyed here: the program ends through the main loop.
      AppState.quit = 1;
      return 0;
    case MSG_GETMINMAXINFO:
      if (lparam) {
        auto* info = (MsgMinMaxInfo*)(intptr_t)lparam;
        info->minTrackWidth = MIN_TRACK_SIZE;
        info->minTrackHeight = MIN_TRACK_SIZE;
      }
      break;
    case MSG_KEYDOWN:
      KEY_OnKey((uint32_t)wparam, 1);
      return 0;
    case MSG_KEYUP:
      KEY_OnKey((uint32_t)wparam, 0);
      return 0;
    case MSG_SYSKEYUP:
      // Releases with Alt held still count: otherwise Shift or Ctrl let go
      // while Alt is down would stay held. Alt-held presses are still ignored.
      KEY_OnKey((uint32_t)wparam, 0);
      break;
    case MSG_CHAR:
      KEY_OnChar((uint32_t)wparam);
      break;
    case MSG_COMMAND:
      if ((wparam & 0xFFFF) == CMD_QUIT) AppState.quit = 1;
      break;
    case MSG_SYSCOMMAND:
      if (wparam == MSGSYS_MAXIMIZE) {
        if (Config.windowed) {
          Config.windowed = 0;
          CallGame(APP_CALL_MAXIMISE);
          CFG_WriteSettings();
        }
        return 1;   // the system never maximises the window
      }
      if (wparam == MSGSYS_MAXIMIZE_CAPTION) return 1;
      if (wparam == MSGSYS_MOUSEMENU) {
        AppState.inputFocus = 0;
        CallGame(APP_CALL_SOUND);
      }
      break;
    case MSG_LBUTTONDOWN: case MSG_LBUTTONUP:
    case MSG_RBUTTONDOWN: case MSG_RBUTTONUP:
    case MSG_MBUTTONDOWN: case MSG_MBUTTONUP:
      MOUSE_OnButton(message, lparam);
      break;
    case MSG_MOUSEWHEEL:
      MOUSE_OnWheel((int16_t)((wparam >> 16) & 0xFFFF) > 0 ? 1 : -1);
      break;
    case MSG_MOUSEMOVE:
      MOUSE_OnMove(lparam);
      break;
    case MSG_ENTERSIZEMOVE:
      AppState.inputFocus = 0;
      CallGame(APP_CALL_SOUND);
      break;
    case MSG_KILLFOCUS:
      // No key-up arrives for keys held while the focus goes elsewhere.
      AppState.inputFocus = 0;
      KEY_OnFocusLost();
      CallGame(APP_CALL_SOUND);
      break;
    default:
      break;
  }
  return PassOn(window, message, wparam, lparam);
}

/*---- pump and main loop ----*/

void WIN_PumpMessages() {
  // A scripted run's input is its script's: another window taking the
  // system's focus (a pause in play) is input it ignores too.
  AppState.inputFocus = WND_HasKeyboardFocus(AppState.window) || REPLAY_Active() ? 1 : 0;
  if (CallGame(APP_CALL_INPUT_LOST)) AppState.inputFocus = 0;
  if (!AppState.active) AppState.inputFocus = 0;
  for (;;) {
    Msg m;
    if (AppState.active) {
      if (!WND_PeekMessage(&m)) return;
    } else {
      // Minimised: sleep here until a restore. A close while minimised must
      // still end the program, so quit stops the wait too.
      if (AppState.quit || !WND_WaitMessage(&m)) return;
    }
    // A replay is the only input while it runs.
    if (REPLAY_Active() && REPLAY_IsInput(m.message)) continue;
    WIN_DispatchMessage(m);
  }
}

void WIN_DispatchMessage(const Msg& m) {
  Msg command;
  if (AppState.accelerators && WND_TranslateAccelerator(m, &command)) {
    WIN_WndProc(AppState.window, command.message, command.wparam, command.lparam);
    return;
  }
  WIN_WndProc(AppState.window, m.message, m.wparam, m.lparam);
}

int WIN_MainLoop() {
  ReadQuitAfterFrames();
  REPLAY_Start();
  FramesRun = 0;
  while (!AppState.quit) {
    WIN_PumpMessages();
    if (!TIME_Update()) {
      // No frame due yet: rest instead of polling flat out.
      if (AppState.active) TIME_WaitForFrame();
      continue;
    }
    if (!AppState.active || !AppState.renderEnabled) continue;
    REPLAY_BeforeFrame();
    const bool drawn = CallGame(APP_CALL_FRAME);
    REPLAY_AfterFrame();
    if (drawn && QuitAfterFrames > 0 && ++FramesRun == QuitAfterFrames) {
      Msg close;
      close.message = MSG_CLOSE;
      WND_PostMessage(close);
    }
  }
  return 1;
}

/*---- frame timer ----*/

bool TIME_Update() {
  // A scripted run's steady clock steps once per frame that can be drawn,
  // and not while none can, so the same script draws the same numbers.
  const double fixedMs = REPLAY_FrameMs();
  if (fixedMs > 0.0 && !(AppState.active && AppState.renderEnabled)) return false;

  // Every poll shifts the game's random sequence, frame or not.
  MATH_Rand();

  // In floating point: the loop polls many times a millisecond, and whole
  // milliseconds would round every poll to nothing.
  double elapsedMs;
  if (fixedMs > 0.0) {
    // A scripted run's steady clock: every poll is one frame.
    elapsedMs = fixedMs;
    FrameTimer.gathered = 0;
  } else if (TIMER_HasCounter()) {
    const int64_t now = TIMER_Counter();
    elapsedMs = (double)(now - FrameTimer.lastCounter) * 1000.0 / (double)TIMER_Frequency();
    FrameTimer.lastCounter = now;
  } else {
    const uint32_t now = TIMER_Ticks();
    elapsedMs = (double)(uint32_t)(now - FrameTimer.lastTick);
    FrameTimer.lastTick = now;
  }

  FrameTimer.gathered += (float)elapsedMs;
  if (fixedMs <= 0.0 && FrameTimer.gathered < FRAME_GATE_MS) return false;

  FrameTimer.rawFrameMs = FrameTimer.gathered;
  FrameTimer.gathered = 0;

  if (FrameTimer.rawFrameMs > FRAME_CLAMP_MS) {
    if (FrameTimer.clampLogCount < CLAMP_LOG_MAX) {
      FrameTimer.clampLogCount++;
      LOG_Write("DeltaTime = %f", FrameTimer.rawFrameMs);
    }
    FrameTimer.rawFrameMs = FRAME_CLAMP_MS;
  }

  if (FrameTimer.warmup > 0) {
    FrameTimer.warmup--;
    FrameTimer.smoothedFrameMs = (float)FrameTimer.rawFrameMs;
  } else {
    FrameTimer.smoothedFrameMs += (float)((FrameTimer.rawFrameMs - FrameTimer.smoothedFrameMs) * SMOOTHING);
  }

  FrameTimer.smoothedFrameSeconds = FrameTimer.smoothedFrameMs * 0.001f;
  FrameTimer.scaledFrameSeconds = FrameTimer.timeScale * FrameTimer.smoothedFrameSeconds;

  FrameTimer.previousGameClock = FrameTimer.gameClock;
  FrameTimer.gameClock += FrameTimer.scaledFrameSeconds;
  FrameTimer.realClock += FrameTimer.smoothedFrameSeconds;

  FrameTimer.secondsAccumulator += FrameTimer.scaledFrameSeconds;
  while (FrameTimer.secondsAccumulator >= 1.0) {
    FrameTimer.secondsAccumulator -= 1.0;
    FrameTimer.fpsCountdown--;
    FrameTimer.fps = 1000.0f / FrameTimer.smoothedFrameMs;
    if (FrameTimer.fpsCountdown <= 0) {
      LOG_Write("FPS : %0.1f", FrameTimer.fps);
      FrameTimer.fpsCountdown = FPS_LOG_SECONDS;
    }
  }
  return true;
}

// How much later than asked the last sleeps woke up, in ms: the wait wakes
// this much (and a little) before the frame is due and the loop polls the
// rest, since every late microsecond lengthens the frame.
static double TimerLateMs = WAIT_MARGIN_MAX_MS;

void TIME_WaitForFrame() {
  const double margin = std::clamp(TimerLateMs + WAIT_MARGIN_EXTRA_MS, WAIT_MARGIN_MIN_MS, WAIT_MARGIN_MAX_MS);
  const double left = (double)FRAME_GATE_MS - (double)FrameTimer.gathered - margin;
  if (left <= 0) return;
  const int64_t frequency = TIMER_Frequency();
  const int64_t before = frequency > 0 ? TIMER_Counter() : 0;
  TIMER_Sleep(left);
  if (frequency <= 0) return;
  const double late = (double)(TIMER_Counter() - before) * 1000.0 / (double)frequency - left;
  // A late wake counts at once; the estimate comes down slowly after it.
  TimerLateMs = late > TimerLateMs ? late : TimerLateMs * WAIT_LATE_DECAY + late * (1.0 - WAIT_LATE_DECAY);
}

void TIME_ResetWarmup() { FrameTimer.warmup = WARMUP_FRAMES; }

void TIME_Reset() {
  FrameTimer.timeScale = 1.0f;
  FrameTimer.gameClock = 0;
  FrameTimer.previousGameClock = 0;
  FrameTimer.scaledFrameSeconds = 0;
  FrameTimer.smoothedFrameSeconds = 0;
  FrameTimer.rawFrameMs = 0;
  FrameTimer.secondsAccumulator = 0;
  FrameTimer.lastCounter = 0;
  FrameTimer.lastTick = 0;
  FrameTimer.warmup = WARMUP_FRAMES;
}
