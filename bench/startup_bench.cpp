// Start-up to the title with the default content: WinMain's steps up to
// the first title frame drawn and presented, each timed, the splash
// screens' own time left out (their pictures are still loaded, and the time
// before main, the program loaded and its libraries linked, is counted).
// The device's time inside OpenGL is shown beside each step.
// GAME_Init's steps are taken one by one here, kept in step with it by hand.
//
// Not part of the build. From the repository, after building into build:
//   g++ -O2 -std=c++20 -ffp-contract=off -I. bench/startup_bench.cpp build/libzembrola_core.a
//       $(pkg-config --libs sdl2 vorbisfile libmpg123 freetype2) -lGL -lX11 -lpng -ljpeg -lz -ldl
//       -lpthread -o /tmp/startup_bench
//   cd build && for i in 1 2 3 4 5; do XDG_DATA_HOME=/tmp/sb XDG_CONFIG_HOME=/tmp/sb SDL_AUDIODRIVER=dummy
//       ZEMBROLA_TEST=1 xvfb-run -a -s "-screen 0 1280x1024x24" /tmp/startup_bench; done
// (a fresh data folder each time gives a first run, with the welcome page;
// any argument leaves the loading screen's frames out).
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "game/game.h"
#include "game/mode.h"
#include "game/player.h"
#include "game/title.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "render/dev.h"
#include "render/tex.h"
#include "scenery/edit.h"
#include "shell/app.h"
#include "shell/cur.h"
#include "shell/err.h"
#include "shell/lmo.h"
#include "shell/reg.h"
#include "shell/sys.h"
#include "ui/lang.h"
#include "ui/loading.h"
#include "ui/options.h"
#include "ui/ske.h"
#include "ui/splash.h"
#include "ui/widget.h"
#include "world/item.h"
#include "world/save.h"

namespace {

double Now() {
  timespec t;
  clock_gettime(CLOCK_BOOTTIME, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// When the process started, on the same clock (the kernel's record, to its
// clock tick).
double ProcessStart() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; i++)
    if (i == 22) return std::strtod(field.c_str(), nullptr) / (double)sysconf(_SC_CLK_TCK);
  return 0.0;
}

double Last = 0.0, LastLibrary = 0.0;
void Step(const char* what) {
  const double now = Now(), library = GFX_LibrarySeconds();
  std::printf("  %-44s %7.1f ms (inside OpenGL %6.1f ms)\n", what, (now - Last) * 1000.0,
              (library - LastLibrary) * 1000.0);
  Last = now;
  LastLibrary = library;
}

}  // namespace

int main(int argc, char**) {
  const double start = ProcessStart();
  Last = start;
  GFX_TimeLibrary(true);
  Step("process start to main");
  APP_SetGameEntry(GAME_LoopCall);
  ERR_SetUnattended(true);
  if (!WND_InitSystem()) return std::printf("no display\n"), 1;
  REG_Init("Software\\HarrowfenStudio\\Zembrola");
  if (!SYS_InitPaths()) return 1;
  OPTIONS_ClearOpen();
  Step("video, settings and paths");
  if (!WIN_CreateWindow(nullptr)) return std::printf("no window\n"), 1;
  Step("the window");
  GAME_InitSystems();
  Step("module start-up and the device");
  // GAME_Init.
  CUR_Init(nullptr);
  TEX_AddPointFiltered("TEX_LOADINGBACK");
  TEX_AddPointFiltered("TEX_TITLE01");
  TEX_AddPointFiltered("TEX_SCREEN01");
  TEX_AddPointFiltered("TEX_SELECTION01");
  if (!LMO_Init()) return 1;
  Step("the archive opened");
  // The splash screens' pictures loaded and let go, their frames not shown.
  SPLASH_Start();
  SPLASH_End();
  Step("splash pictures (their screens skipped)");
  LMO_AddFileType("LED", GAME_OnLedChunk, 1);
  LMO_AddFileType("PFX", GAME_OnPfxChunk, 1);
  LMO_AddFileType("LVL", GAME_OnLvlChunk, 1);
  // With any argument, the loading screen's frames are left out (to see what they cost).
  LMO_SetLoadingHooks(LOADING_OnStart, argc > 1 ? nullptr : LOADING_OnProgress);
  if (!LMO_LoadAll()) return 1;
  Step("the content loaded (loading screen drawn)");
  SYS_LogSupportInfo();
  UI_SetSounds("SND_UI_SELECT", "SND_UI_CLICK", nullptr);
  TEXT_Init();
  SKE_LoadCID(SKE_CONTENT_ID);
  Step("text, fonts and skeletons");
  PLAYER_LoadAll("Players");
  if (!PLAYER_Any() || !PLAYER_Find(nullptr)) {
    TitleState.playersWanted = 1;
    PLAYER_SetWelcome();
  }
  GAME_MakeEffectVariants();
  EDIT_Init();
  GameKind = 0;
  GAME_SetMode(GAME_MODE_TITLE);
  ITEM_Reset();
  SAVE_Reset();
  Step("players, effect variants, the title set up");
  if (AppState.quit || !DEV_Device) return std::printf("the game did not start\n"), 1;
  AppState.accelerators = WND_LoadAccelerators(WND_ACCEL_GAME);
  WIN_PumpMessages();
  GAME_LoopCall(APP_CALL_FRAME);
  Step("the first title frame, drawn and presented");
  std::printf("start-up to the title: %.0f ms (mode %d), inside OpenGL %.0f ms\n", (Now() - start) * 1000.0,
              (int)GAME_GetMode(), GFX_LibrarySeconds() * 1000.0);
  GAME_Shutdown();
  WND_ShutdownSystem();
  return 0;
}
