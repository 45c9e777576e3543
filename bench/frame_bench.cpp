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
// To see what each part of the draw costs, ZEMBROLA_BENCH_LEAVE_OUT names
// parts left out of the counted frames, comma-separated: a material's draw
// order ("BG0", "BG1", "OPAQUE", "FX", "DECAL", "ALPHA", "SCREEN", ...), the
// start of material names ("MTLBLOCK", "MTL_B_BG"), or "hud" for the play
// screen's HUD. ZEMBROLA_SCREENSHOT=file.ppm with ZEMBROLA_SCREENSHOT_AT=n
// writes the n-th frame as the game does, to compare pictures.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/full_board.h"
#include "board/block.h"
#include "board/board.h"
#include "board/rules.h"
#include "board/start.h"
#include "effects/disco.h"
#include "effects/fx.h"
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
#include "scenery/danger.h"
#include "scenery/hudbanner.h"
#include "scenery/mascot.h"
#include "scenery/room.h"
#include "scenery/setpiece.h"
#include "script/scene.h"
#include "script/scr.h"
#include "shell/app.h"
#include "shell/code.h"
#include "shell/err.h"
#include "shell/key.h"
#include "shell/maths.h"
#include "shell/mem.h"
#include "shell/mouse.h"
#include "shell/reg.h"
#include "shell/sys.h"
#include "sound/snd.h"
#include "ui/lang.h"
#include "ui/widget.h"
#include "world/cam.h"
#include "game/overlay.h"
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
  std::vector<double> frame, cpu, library, ours, process;
  std::vector<double> part[GAME_PART_COUNT];
  std::vector<double> world;   // scripts to particles
};

// The processor time of every thread of the process (Mesa's included).
double ProcessMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

/*---- parts of the draw left out ----*/

std::vector<std::string> LeaveOutWords;
bool LeaveOutHud = false;
std::vector<Material*> LeftOut;   // taken off the draw list; their queues dropped after each frame

bool Named(const Material* m, const std::string& word) {
  if (word.compare(0, 3, "MTL") == 0) return std::strncmp(m->name, word.c_str(), word.size()) == 0;
  static const struct { const char* name; int32_t order; } orders[] = {
    {"BG0", 20}, {"BG1", 21}, {"OPAQUE", 50}, {"BLACKHOLE", 51}, {"BALLS", 55}, {"FX", 60},
    {"DECAL", 70}, {"ALPHA", 80}, {"SCREEN", 90}};
  for (const auto& o : orders)
    if (word == o.name) return m->order == o.order;
  return false;
}

void ReadLeaveOut() {
  const char* v = std::getenv("ZEMBROLA_BENCH_LEAVE_OUT");
  if (!v) return;
  std::string all = v;
  for (size_t at = 0; at <= all.size();) {
    size_t end = all.find(',', at);
    if (end == std::string::npos) end = all.size();
    std::string word = all.substr(at, end - at);
    if (word == "hud") LeaveOutHud = true;
    else if (!word.empty()) LeaveOutWords.push_back(word);
    at = end + 1;
  }
}

// Materials made since the last look that are to be left out go off the
// draw list (materials are made on demand as the room and the HUD start).
void TakeOffDrawList() {
  if (LeaveOutWords.empty()) return;
  // A material of its own heads the list (no draw order comes before 0),
  // so that every other one can be unlinked.
  static const int32_t head = MTL_Create("MTLBENCHHEAD", MTL_KIND_QUAD_PRCT, 0);
  if (!head || MTL_First() != MTL_Get(head)) return;
  Material** link = &MTL_First()->next;
  while (*link) {
    Material* m = *link;
    bool out = false;
    for (const std::string& w : LeaveOutWords) out |= Named(m, w);
    if (out) {
      *link = m->next;
      m->next = nullptr;
      LeftOut.push_back(m);
    } else {
      link = &m->next;
    }
  }
}

void DropLeftOut() {
  for (Material* m : LeftOut) m->Clear();
}

// GAME_Frame's order (kept in step with it by hand), the HUD left out.
void FrameWithoutHud() {
  MTL_ClearAll();
  MEM_F_Reset();
  MOUSE_Update();
  KEY_UpdateModifiers();
  TEXT_Update();
  GAME_UpdateModeSwitch();
  GAME_UpdateWorld();
  if (DEV_BeginScene()) {
    DEV_SetViewport(-1, -1);
    DEV_Clear(true, 0, 0, 0);
    VIEW_Apply();
    DEV_SetDefaultStates();
    ROOM_SetLights();
    GAME_DrawWorld();
    UI_BeginFrame();
    ROOM_DrawEngineLights();
    MTL_RenderAll();
    ROOM_UpdateDanger();
    FX_DrawFlashes();
    FX_DrawScreenEffects();
    CODE_Update();
    DEV_EndScene();
    DEV_Present();
  } else {
    MTL_ClearAll();
  }
  KEY_ClearPressed();
}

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
  const double process = ProcessMs();
  if (f) TakeOffDrawList();
  const Clock::time_point a = Clock::now();
  marks = Marks{};
  marks.at = a;
  marks.library = library;
  WIN_PumpMessages();
  if (f && LeaveOutHud) FrameWithoutHud();
  else GAME_LoopCall(APP_CALL_FRAME);
  const Clock::time_point b = Clock::now();
  DropLeftOut();
  if (!f) return;
  const double inLibrary = (GFX_LibrarySeconds() - library) * 1000.0;
  f->frame.push_back(Ms(a, b));
  f->cpu.push_back(ThreadMs() - cpu);
  f->process.push_back(ProcessMs() - process);
  f->library.push_back(inLibrary);
  f->ours.push_back(Ms(a, b) - inLibrary);
  for (int p = 0; p < GAME_PART_COUNT; p++) f->part[p].push_back(marks.part[p]);
  f->world.push_back(marks.part[GAME_PART_SCRIPTS] + marks.part[GAME_PART_RULES] + marks.part[GAME_PART_OBJECTS] +
                     marks.part[GAME_PART_PUPPETS] + marks.part[GAME_PART_PARTICLES]);
}

void Append(std::vector<double>* to, const std::vector<double>& from) { to->insert(to->end(), from.begin(), from.end()); }

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 600;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  ReadLeaveOut();
  if (!bench::StartTheGame()) return 1;
  GFX_TimeLibrary(true);
  // The cursor over the middle of the board, as while playing.
  MOUSE_SetScriptedPointer(true);
  BOARD_StartHooks.readArcadeLevel = bench::ReadFullBoard;
  BOARD_StartHooks.startLayers = [] { return 5; };
  GAME_SetFrameMark(Mark);
  Figures all;
  for (int round = 0; round < rounds; round++) {
    // An arcade game, as the arcade page's "play" starts it. For a picture
    // to compare, each run plays the same game: the start-up's draws of
    // random numbers depend on how fast it went.
    if (std::getenv("ZEMBROLA_SCREENSHOT")) MATH_TestSetRandState(1);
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
    for (auto v : {&Figures::frame, &Figures::cpu, &Figures::library, &Figures::ours, &Figures::world,
                   &Figures::process})
      Append(&(all.*v), f.*v);
    for (int p = 0; p < GAME_PART_COUNT; p++) Append(&all.part[p], f.part[p]);
  }
  GAME_SetFrameMark(nullptr);
  std::printf("all rounds, %d frames:\n", (int)all.frame.size());
  Print("whole frame (wall)", all.frame);
  Print("  its processor time (main thread)", all.cpu);
  Print("  processor time of all threads", all.process);
  Print("  inside OpenGL and the swap", all.library);
  Print("our code (wall less OpenGL)", all.ours);
  std::printf("in parts, by the frame's own marks, less their time inside OpenGL:\n");
  static const char* const names[GAME_PART_COUNT] = {
      "  sound update", "  input, text and mode switch", "    scripts, scene, camera, walks, leeches",
      "    rules", "    objects (blocks, room, mascot), picks", "    puppets", "    particles and lights",
      "  scene begin and set-up", "  world queueing", "  screen (flush, pages, HUD)",
      "  scene end, present and the frame's end"};
  for (int p = 0; p < GAME_PART_COUNT; p++) {
    if (p == GAME_PART_SCRIPTS) Print("  world update", all.world);
    Print(names[p], all.part[p]);
  }
  GAME_Shutdown();
  WND_ShutdownSystem();
  return 0;
}
