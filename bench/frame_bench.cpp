// Cost of the whole game frame on a full arcade board: the real start-up,
// then an arcade game on a 10 x 10 board in the arcade room (its cloth,
// water, set pieces and danger, the mascot, the HUD), the board filled five
// layers deep by the start fill, the cursor over the board, drops arriving
// and particles flying as in play. Each frame is the main loop's: the
// messages pumped, then the game's frame call (sound update, world update,
// rules, scripts, particles, queueing, the draw, the pages and the HUD,
// present). The device times what it spends inside OpenGL and the swap;
// what is left of the frame is our own code.
//
// Not part of the build. From the repository, after building into build:
//   g++ -O2 -std=c++20 -ffp-contract=off -I. bench/frame_bench.cpp build/libzembrola_core.a
//       $(pkg-config --libs sdl2 vorbisfile libmpg123 freetype2) -lGL -lX11 -lpng -ljpeg -lz -ldl
//       -lpthread -o /tmp/frame_bench
//   cd build && XDG_DATA_HOME=/tmp/fb XDG_CONFIG_HOME=/tmp/fb SDL_AUDIODRIVER=dummy ZEMBROLA_TEST=1
//       xvfb-run -a -s "-screen 0 1280x1024x24" /tmp/frame_bench [frames] [rounds]
// (frames a round, 600 by default, and rounds, 3 by default; each round is a
// fresh game on the board, its first 300 frames not counted).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

struct Figures {
  std::vector<double> frame, cpu, library, ours;
};

void Print(const char* what, std::vector<double> v) {
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  std::printf("%-34s median %.3f ms, best %.3f ms, 90th percentile %.3f ms, 99th %.3f ms\n", what, v[v.size() / 2],
              v.front(), v[v.size() * 9 / 10], v[v.size() * 99 / 100]);
}

int Count(ObjectProcess process) {
  int n = 0;
  Object* o = nullptr;
  while (OBJ_FindByProcess(&OBJ_DynamicList, &o, process)) n += o->state != OBJ_STATE_DYING;
  return n;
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
  WIN_PumpMessages();
  GAME_LoopCall(APP_CALL_FRAME);
  const Clock::time_point b = Clock::now();
  if (!f) return;
  const double inLibrary = (GFX_LibrarySeconds() - library) * 1000.0;
  f->frame.push_back(Ms(a, b));
  f->cpu.push_back(ThreadMs() - cpu);
  f->library.push_back(inLibrary);
  f->ours.push_back(Ms(a, b) - inLibrary);
}

// The same frame taken apart in GAME_Frame's order (kept in step with it by
// hand), each part timed less its time inside OpenGL: where our share goes.
struct Sections {
  std::vector<double> sound, input, scripts, rules, objects, puppets, particles, world, queue, screen, rest;
};

void SectionedFrame(Sections* s) {
  FrameTimer.smoothedFrameSeconds = 1.0f / 60.0f;
  FrameTimer.scaledFrameSeconds = FrameTimer.timeScale * FrameTimer.smoothedFrameSeconds;
  FrameTimer.gameClock += FrameTimer.scaledFrameSeconds;
  FrameTimer.realClock += FrameTimer.smoothedFrameSeconds;
  Clock::time_point t = Clock::now();
  double library = GFX_LibrarySeconds();
  // The time since the last mark, less OpenGL's.
  auto mark = [&](std::vector<double>* into) {
    const Clock::time_point now = Clock::now();
    const double gl = GFX_LibrarySeconds();
    if (into) into->push_back(Ms(t, now) - (gl - library) * 1000.0);
    t = now;
    library = gl;
  };
  std::vector<double> rest;
  WIN_PumpMessages();
  SND_Update();
  mark(&s->sound);
  MTL_ClearAll();
  MEM_F_Reset();
  MOUSE_Update();
  KEY_UpdateModifiers();
  TEXT_Update();
  GAME_UpdateModeSwitch();
  mark(&s->input);
  // The world's update, marked as each of its parts ends.
  static std::function<void(GameWorldPart)> WorldMark;
  WorldMark = [&](GameWorldPart part) {
    std::vector<double>* const parts[] = {&s->scripts, &s->rules, &s->objects, &s->puppets, &s->particles};
    mark(parts[part]);
  };
  GAME_UpdateWorld([](GameWorldPart part) { WorldMark(part); });
  const size_t n = s->particles.size() - 1;
  s->world.push_back(s->scripts[n] + s->rules[n] + s->objects[n] + s->puppets[n] + s->particles[n]);
  if (DEV_BeginScene()) {
    DEV_SetViewport(-1, -1);
    DEV_Clear(true, 0, 0, 0);
    VIEW_Apply();
    DEV_SetDefaultStates();
    ROOM_SetLights();
    mark(&rest);
    GAME_DrawWorld();
    mark(&s->queue);
    GAME_UpdateMenus();
    CODE_Update();
    mark(&s->screen);
    DEV_EndScene();
    DEV_Present();
  } else {
    MTL_ClearAll();
  }
  KEY_ClearPressed();
  mark(&rest);
  s->rest.push_back(rest.empty() ? 0.0 : rest[0] + (rest.size() > 1 ? rest[1] : 0.0));
}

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
  Figures all;
  for (int round = 0; round < rounds; round++) {
    // An arcade game, as the arcade page's "play" starts it.
    GAME_SetMode(GAME_MODE_TITLE);
    GameKind = 3;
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
    for (auto v : {&Figures::frame, &Figures::cpu, &Figures::library, &Figures::ours})
      (all.*v).insert((all.*v).end(), (f.*v).begin(), (f.*v).end());
  }
  // Once more, in parts.
  GAME_SetMode(GAME_MODE_TITLE);
  GameKind = 3;
  GAME_SetMode(GAME_MODE_PLAY);
  for (int i = 0; i < 300; i++) Frame(nullptr);
  Sections parts;
  for (int i = 0; i < frames; i++) SectionedFrame(&parts);
  std::printf("in parts, %d frames, less their time inside OpenGL:\n", frames);
  Print("  sound update", parts.sound);
  Print("  input, text and mode switch", parts.input);
  Print("  world update", parts.world);
  Print("    scripts, scene, camera, walks, leeches", parts.scripts);
  Print("    rules", parts.rules);
  Print("    objects (blocks, room, mascot), picks", parts.objects);
  Print("    puppets", parts.puppets);
  Print("    particles and lights", parts.particles);
  Print("  world queueing", parts.queue);
  Print("  screen (flush, pages, HUD)", parts.screen);
  Print("  scene begin, end and present", parts.rest);
  std::printf("all rounds, %d frames:\n", (int)all.frame.size());
  Print("whole frame (wall)", all.frame);
  Print("  its processor time (main thread)", all.cpu);
  Print("  inside OpenGL and the swap", all.library);
  Print("our code (wall less OpenGL)", all.ours);
  GAME_Shutdown();
  WND_ShutdownSystem();
  return 0;
}
