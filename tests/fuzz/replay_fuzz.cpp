// libFuzzer target for the replay file: any bytes as the events of a
// scripted run, played for the first frames. Only input messages reach the
// window procedure, keys stay inside the key table, typed characters are
// UTF-16 units, pictures and states are asked for by name after their frame,
// and a quit closes the window once, after its frame.
// fuzz-sources: shell/replay.cpp shell/utf.cpp platform/text.cpp
// fuzz-seeds: build-fuzz/seeds/replay/*
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/msg.h"
#include "platform/window.h"
#include "tests/fuzz/fuzz_support.h"
#include "shell/app.h"
#include "shell/file.h"
#include "shell/key.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/mouse.h"
#include "shell/replay.h"

// The few services a replay calls, without the rest of the game.
static std::string File;
static int Dispatched = 0, Closes = 0, Pictures = 0, States = 0;
static bool Drawing = false;
void LOG_Write(const char*, ...) {}
void MEM_Free(void* block, const char*) { std::free(block); }
void MOUSE_SetScriptedPointer(bool) {}
uint8_t* FILE_Load(const char16_t*, const char16_t*, int32_t* size) {
  return FUZZ_LoadedCopy(File, size);
}

static void Check(bool ok) {
  if (!ok) std::abort();
}

void WIN_DispatchMessage(const Msg& m) {
  Check(!Drawing && REPLAY_IsInput(m.message));
  if (m.message == MSG_KEYDOWN || m.message == MSG_KEYUP) Check(m.wparam > 0 && m.wparam < (uint64_t)KEY_COUNT);
  if (m.message == MSG_CHAR) Check(m.wparam > 0 && m.wparam <= 0xFFFF);
  Dispatched++;
}
bool WND_PostMessage(const Msg& m) {
  Check(m.message == MSG_CLOSE);
  Closes++;
  return true;
}

static bool WorldToPixel(float x, float y, float, int32_t* px, int32_t* py) {
  if (!(x > -1e4f && x < 1e4f && y > -1e4f && y < 1e4f)) return false;
  *px = (int32_t)x, *py = (int32_t)y;
  return true;
}
static bool Capture(const char* path) { return Check(Drawing && path && path[0]), ++Pictures, true; }
static bool WriteState(const char* path) { return Check(!Drawing && path && path[0]), ++States, true; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    setenv("ZEMBROLA_REPLAY", "fuzz.txt", 1);
    unsetenv("ZEMBROLA_FRAME_MS");
    return true;
  }();
  (void)once;
  File.assign((const char*)data, size);
  REPLAY_Reset();
  REPLAY_SetEntries(ReplayEntries{WorldToPixel, Capture, WriteState});
  Dispatched = Closes = Pictures = States = 0;
  Check(REPLAY_Start() && REPLAY_Active());
  Check(REPLAY_FrameMs() > 16.0 && REPLAY_FrameMs() < 17.0);
  // At most two events a line ("key" is a press and a release).
  size_t lines = 1;
  for (size_t i = 0; i < size; i++) lines += data[i] == '\n';
  Check((size_t)REPLAY_EventCount() <= 2 * lines);
  for (int32_t frame = 1; frame <= 40; frame++) {
    const int closes = Closes;
    REPLAY_BeforeFrame();
    Check(REPLAY_Frame() == frame);
    Drawing = true;
    REPLAY_FrameDrawn();
    Drawing = false;
    REPLAY_AfterFrame();
    Check(Closes - closes <= 1);
  }
  Check(Dispatched + Pictures + States <= REPLAY_EventCount());
  REPLAY_Reset();
  return 0;
}
