// Cost of a full arcade board: 500 blocks (10 x 10 columns filled five
// layers deep by the arcade start fill, gems and all) in play, the cursor
// over the board. A frame of our own board code is the rules pass, the
// scheduler's pass over the block processes (moves, picks, registration,
// shadows and highlight queued), and queueing every block's mesh on its
// material. It is measured twice in one run of the real game start-up
// (content, device, room): with the draw excluded (the queues are dropped)
// and with it included (every frame drawn and presented, the device's own
// time timed apart). Drops keep arriving and falling as in play.
//
// Not part of the build. From the repository, after building into build:
//   g++ -O2 -std=c++20 -ffp-contract=off -I. bench/board_bench.cpp build/libzembrola_core.a
//       $(pkg-config --libs sdl2 vorbisfile libmpg123 freetype2) -lGL -lX11 -lpng -ljpeg -lz -ldl
//       -lpthread -o /tmp/board_bench
//   cd build && XDG_DATA_HOME=/tmp/bb XDG_CONFIG_HOME=/tmp/bb SDL_AUDIODRIVER=dummy ZEMBROLA_TEST=1
//       xvfb-run -a -s "-screen 0 1280x1024x24" /tmp/board_bench [frames] [nodraw]
// (frames for each run, 1500 by default; any second word leaves the drawn run out).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/full_board.h"
#include "board/block.h"
#include "board/board.h"
#include "board/rules.h"
#include "board/services.h"
#include "board/start.h"
#include "game/game.h"
#include "game/mode.h"
#include "platform/window.h"
#include "render/dev.h"
#include "render/mtl.h"
#include "render/view.h"
#include "scenery/room.h"
#include "shell/app.h"
#include "shell/mem.h"
#include "shell/mouse.h"
#include "shell/reg.h"
#include "shell/sys.h"
#include "world/cam.h"
#include "world/obj.h"

namespace {

using bench::Clock;
using bench::Ms;
using bench::ThreadMs;

constexpr int FRAMES = 1500;

struct Figures {
  std::vector<double> ours, oursCpu, rules, pass, queue, device;
};

void Print(const char* what, std::vector<double> v) {
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  std::printf("%-28s median %.3f ms, best %.3f ms, 99th percentile %.3f ms\n", what, v[v.size() / 2], v.front(),
              v[v.size() * 99 / 100]);
}

int Blocks() {
  int n = 0;
  Object* o = nullptr;
  while (OBJ_FindByProcess(&OBJ_DynamicList, &o, BLOCK_Process)) n += o->state != OBJ_STATE_DYING;
  return n;
}

// One frame in the game's order; the draw only when asked.
void Frame(bool draw, Figures* f) {
  FrameTimer.smoothedFrameSeconds = FrameTimer.scaledFrameSeconds = 1.0f / 60.0f;
  FrameTimer.gameClock += FrameTimer.scaledFrameSeconds;
  MTL_ClearAll();
  MEM_F_Reset();
  CAM_Update();
  const double cpu = ThreadMs();
  const Clock::time_point a = Clock::now();
  BOARD_UpdateRules();
  const Clock::time_point r = Clock::now();
  OBJ_UpdateAll(false);
  const Clock::time_point p = Clock::now();
  OBJ_RenderAll();
  const Clock::time_point b = Clock::now();
  f->oursCpu.push_back(ThreadMs() - cpu);
  f->rules.push_back(Ms(a, r));
  f->pass.push_back(Ms(r, p));
  f->queue.push_back(Ms(p, b));
  if (draw && DEV_BeginScene()) {
    DEV_SetViewport(-1, -1);
    DEV_Clear(true, 0, 0, 0);
    VIEW_Apply();
    DEV_SetDefaultStates();
    ROOM_SetLights();
    MTL_RenderAll();
    DEV_EndScene();
    DEV_Present();
  }
  const Clock::time_point c = Clock::now();
  f->ours.push_back(Ms(a, b));
  if (draw) f->device.push_back(Ms(b, c));
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : FRAMES;
  if (!bench::StartTheGame()) return 1;
  // Play of the arcade board instead of the title, filled five layers deep.
  GameMode = GAME_MODE_PLAY;
  BOARD_StartHooks.readArcadeLevel = bench::ReadFullBoard;
  BOARD_StartHooks.startLayers = [] { return 5; };
  GameKind = 3;
  PlayState.arcadeLevel = -1;
  PlayState.arcadeMinutes = 4.5f;
  BOARD_StartLevel(0, false);
  PlayState.transitionLevel = 0.0f;
  // The cursor over the middle of the board, as while playing.
  MOUSE_SetScriptedPointer(true);
  MouseState.x = 0.5f;
  MouseState.y = 0.55f;
  Figures warm, excluded, included;
  for (int i = 0; i < 60; i++) Frame(false, &warm);
  std::printf("blocks at the start: %d\n", Blocks());
  for (int i = 0; i < frames; i++) Frame(false, &excluded);
  std::printf("blocks after the draw-excluded run: %d\n", Blocks());
  for (int i = 0; i < (argc > 2 ? 0 : frames); i++) Frame(true, &included);
  std::printf("blocks after the draw-included run: %d\n", Blocks());
  Print("ours, draw excluded", excluded.ours);
  Print("  its processor time", excluded.oursCpu);
  Print("  rules pass", excluded.rules);
  Print("  object pass", excluded.pass);
  Print("  mesh queueing", excluded.queue);
  Print("ours, draw included", included.ours);
  Print("  its processor time", included.oursCpu);
  Print("  rules pass", included.rules);
  Print("  object pass", included.pass);
  Print("  mesh queueing", included.queue);
  Print("device draw and present", included.device);
  std::printf("largest saved process stack: %d bytes\n", (int)OBJ_LargestStack);
  GAME_Shutdown();
  WND_ShutdownSystem();
  return 0;
}
