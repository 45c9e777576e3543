// Cost of the whole game frame on a full arcade board: the real start-up,
// then an arcade game on a 10 x 10 board in the arcade room (its cloth,
// water, set pieces and danger, the mascot, the HUD), the board filled five
// layers deep by the start fill, the cursor over the board, drops arriving
// and particles flying as in play. Each frame is the main loop's: the
// messages pumped, then the game's frame call (sound update, world update,
// rules, scripts, particles, queueing, the draw, the pages and the HUD,
// present). The device times what it spends inside OpenGL and the swap;
// what is left of the frame is our own code, split into its parts by the
// frame's own marks (GAME_SetFrameMark), so the bench times the real frame.
//
// Not part of the build. From the repository, after building into build:
//   g++ -O2 -std=c++20 -ffp-contract=off -I. bench/frame_bench.cpp build/libzembrola_core.a
//       $(pkg-config --libs sdl2 vorbisfile libmpg123 freetype2) -lGL -lX11 -lpng -ljpeg -lz -ldl
//       -lpthread -o /tmp/frame_bench
//   cd build && XDG_DATA_HOME=/tmp/fb XDG_CONFIG_HOME=/tmp/fb SDL_AUDIODRIVER=dummy ZEMBROLA_TEST=1
//       xvfb-run -a -s "-screen 0 1280x1024x24" /tmp/frame_bench [frames] [rounds]
// (frames a round, 600 by default, and rounds, 3 by default; each round is a
// fresh game on the board, its first 300 frames not counted). Instruction
// counts, repeatable on a loaded machine: the same run under
// `valgrind --tool=callgrind --collect-atstart=no --toggle-collect='GAME_Frame()'`.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/full_board.h"
#include "board/block.h"
#include "board/board.h"
#include "board/rules.h"
#include "board/start.h"
#include "effects/disco.h"
#include "effects/pfx.h"
#include "effects/pup.h"
#include "game/game.h"
#include "game/mode.h"
#include "game/overlay.h"
#include "game/pack.h"
#include "game/title.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "render/dev.h"
#include "render/mtl.h"
#include "render/view.h"
#include "scenery/mascot.h"
#include "scenery/room.h"
#include "script/scene.h"
#include "script/scr.h"
#include "shell/app.h"
#include "shell/code.h"
#include "shell/key.h"
#include "shell/mem.h"
#include "shell/mouse.h"
#include "shell/reg.h"
#include "shell/sys.h"
#include "sound/snd.h"
#include "ui/lang.h"
#include "world/cam.h"
#include "world/dbgmenu.h"
#include "world/det.h"
#include "world/leech.h"
#include "world/obj.h"
#include "world/transanim.h"
#include "world/walk.h"

namespace {

using bench::Clock;
using bench::Ms;
using bench::ThreadMs;

// Each frame's parts, as the frame's own marks end them, each less its time
// inside OpenGL: where our share goes.
struct Figures {
  std::vector<double> frame, cpu, library, ours;
  std::vector<double> part[GAME_PART_COUNT];
  std::vector<double> world;   // scripts to particles
  std::vector<double> listed;  // what the budget lists: the world's update (scripts to particles) and queueing
};

void Print(const char* what, std::vector<double> v) {
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  std::printf("%-44s median %.3f ms, best %.3f ms, 90th percentile %.3f ms, 99th %.3f ms\n", what, v[v.size() / 2],
              v.front(), v[v.size() * 9 / 10], v[v.size() * 99 / 100]);
}

int Count(ObjectProcess process) {
  int n = 0;
  Object* o = nullptr;
  while (OBJ_FindByProcess(&OBJ_DynamicList, &o, process)) n += o->state != OBJ_STATE_DYING;
  return n;
}

// The running frame's marks: the clock and OpenGL's total at the last one.
struct Marks {
  Clock::time_point at;
  double library = 0.0;
  double part[GAME_PART_COUNT] = {};
};
Marks marks;

void Mark(GameFramePart part) {
  const Clock::time_point now = Clock::now();
  const double gl = GFX_LibrarySeconds();
  marks.part[part] += Ms(marks.at, now) - (gl - marks.library) * 1000.0;
  marks.at = now;
  marks.library = gl;
}

// One frame of the main loop on its fixed frame time.
void Frame(Figures* f) {
  FrameTimer.smoothedFrameSeconds = 1.0f / 60.0f;
  FrameTimer.scaledFrameSeconds = FrameTimer.timeScale * FrameTimer.smoothedFrameSeconds;
  FrameTimer.gameClock += FrameTimer.scaledFrameSeconds;
  FrameTimer.realClock += FrameTimer.smoothedFrameSeconds;
  const double library = GFX_LibrarySeconds();
  const double cpu = ThreadMs();
  const Clock::time_point a = Clock::now();
  marks = Marks{};
  marks.at = a;
  marks.library = library;
  WIN_PumpMessages();
  GAME_LoopCall(APP_CALL_FRAME);
  const Clock::time_point b = Clock::now();
  if (!f) return;
  const double inLibrary = (GFX_LibrarySeconds() - library) * 1000.0;
  f->frame.push_back(Ms(a, b));
  f->cpu.push_back(ThreadMs() - cpu);
  f->library.push_back(inLibrary);
  f->ours.push_back(Ms(a, b) - inLibrary);
  for (int p = 0; p < GAME_PART_COUNT; p++) f->part[p].push_back(marks.part[p]);
  f->world.push_back(marks.part[GAME_PART_SCRIPTS] + marks.part[GAME_PART_RULES] + marks.part[GAME_PART_OBJECTS] +
                     marks.part[GAME_PART_PUPPETS] + marks.part[GAME_PART_PARTICLES]);
  f->listed.push_back(f->world.back() + marks.part[GAME_PART_QUEUE]);
}

void Append(std::vector<double>* to, const std::vector<double>& from) { to->insert(to->end(), from.begin(), from.end()); }

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  if (!bench::StartTheGame()) return 1;
  GFX_TimeLibrary(true);
  // The cursor over the middle of the board, as while playing.
  MOUSE_SetScriptedPointer(true);
  BOARD_StartHooks.readArcadeLevel = bench::ReadFullBoard;
  BOARD_StartHooks.startLayers = [] { return 5; };
  GAME_SetFrameMark(Mark);
  Figures all;
  for (int round = 0; round < rounds; round++) {
    // An arcade game, as the arcade page's "play" starts it.
    GAME_SetMode(GAME_MODE_TITLE);
    GameKind = 3;
    // The arcade tip already seen, as in every game after a player's first:
    // while a tip is open the game stands still under it.
    TitleState.lastTip = OVERLAY_ARCADE_TIP;
    PACK_CurrentArcadeIndex = 0;
    GAME_SetMode(GAME_MODE_PLAY);
    MouseState.x = 0.5f;
    MouseState.y = 0.55f;
    // The fade in, the "get ready" and the start fill settling.
    for (int i = 0; i < 300; i++) Frame(nullptr);
    const int blocks = Count(BLOCK_Process);
    Figures f;
    for (int i = 0; i < frames; i++) Frame(&f);
    std::printf("round %d: mode %d, blocks %d at the start, %d at the end, %d particles live, mascot bodies %d\n",
                round + 1, (int)GAME_GetMode(), blocks, Count(BLOCK_Process), (int)PfxParticleCount,
                Count(MASCOT_BodyProcess));
    Print("  whole frame (wall)", f.frame);
    Print("  our code (wall less OpenGL)", f.ours);
    for (auto v : {&Figures::frame, &Figures::cpu, &Figures::library, &Figures::ours, &Figures::world, &Figures::listed})
      Append(&(all.*v), f.*v);
    for (int p = 0; p < GAME_PART_COUNT; p++) Append(&all.part[p], f.part[p]);
  }
  GAME_SetFrameMark(nullptr);
  std::printf("all rounds, %d frames:\n", (int)all.frame.size());
  Print("whole frame (wall)", all.frame);
  Print("  its processor time (main thread)", all.cpu);
  Print("  inside OpenGL and the swap", all.library);
  Print("our code (wall less OpenGL)", all.ours);
  Print("  world update and queueing", all.listed);
  std::printf("in parts, by the frame's own marks, less their time inside OpenGL:\n");
  static const char* const names[GAME_PART_COUNT] = {
      "  sound update", "  input, text and mode switch", "    scripts, scene, camera, walks, leeches",
      "    rules", "    objects (blocks, room, mascot), picks", "    puppets", "    particles and lights",
      "  scene begin and set-up", "  world queueing", "  material flush (our device layer's draws)",
      "  screen (pages, HUD)",
      "  scene end, present and the frame's end"};
  for (int p = 0; p < GAME_PART_COUNT; p++) {
    if (p == GAME_PART_SCRIPTS) Print("  world update", all.world);
    Print(names[p], all.part[p]);
  }
  GAME_Shutdown();
  WND_ShutdownSystem();
  return 0;
}
