// Start-up to the title with the default content: the game's own WinMain,
// run to its first title frame drawn and presented, each step timed through
// the start-up's marks (game/game.h), the splash screens' own time left out
// (the time before main, the program loaded and its libraries linked, is
// counted). The device's time inside OpenGL is shown beside each step.
//
// Not part of the build. From the repository, after building into build:
//   g++ -O2 -std=c++20 -ffp-contract=off -I. bench/startup_bench.cpp build/libzembrola_core.a
//       $(pkg-config --libs sdl2 vorbisfile libmpg123 freetype2) -lGL -lX11 -lpng -ljpeg -lz -ldl
//       -lpthread -o /tmp/startup_bench
//   cd build && for i in 1 2 3 4 5; do rm -rf /tmp/sb; XDG_DATA_HOME=/tmp/sb XDG_CONFIG_HOME=/tmp/sb
//       SDL_AUDIODRIVER=dummy ZEMBROLA_TEST=1 xvfb-run -a -s "-screen 0 1280x1024x24" /tmp/startup_bench; done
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
#include "platform/gfx.h"
#include "platform/window.h"
#include "shell/lmo.h"
#include "ui/loading.h"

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

double Start = 0.0, Last = 0.0, LastLibrary = 0.0;
double SkippedSeconds = 0.0, SkippedLibrary = 0.0;   // the splash screens'
bool NoLoadingFrames = false, Reached = false;

void Step(const char* what) {
  const double now = Now(), library = GFX_LibrarySeconds();
  std::printf("  %-44s %7.1f ms (inside OpenGL %6.1f ms)\n", what, (now - Last) * 1000.0,
              (library - LastLibrary) * 1000.0);
  Last = now;
  LastLibrary = library;
}

// The splash screens' time, shown and then left out of the total.
void Skip(const char* what) {
  const double now = Now(), library = GFX_LibrarySeconds();
  SkippedSeconds += now - Last;
  SkippedLibrary += library - LastLibrary;
  std::printf("  %-44s %7.1f ms (left out)\n", what, (now - Last) * 1000.0);
  Last = now;
  LastLibrary = library;
}

void Mark(GameStartStep step) {
  switch (step) {
    case GAME_START_VIDEO: Step("video, settings and paths"); break;
    case GAME_START_WINDOW: Step("the window"); break;
    case GAME_START_SYSTEMS: Step("module start-up and the device"); break;
    case GAME_START_ARCHIVE: Step("the archive opened"); break;
    case GAME_START_SPLASH: Skip("the splash screens"); break;
    case GAME_START_LOADING:
      // To see what the loading screen's frames cost: the loader reports to nobody.
      if (NoLoadingFrames) LMO_SetLoadingHooks(LOADING_OnStart, nullptr);
      break;
    case GAME_START_CONTENT:
      Step("the content loaded");
      std::printf("    (%d items, %d loading frames presented)\n", (int)LmoLoadProgress.done, (int)LoadingState.frames);
      break;
    case GAME_START_TEXT: Step("text, fonts and skeletons"); break;
    case GAME_START_TITLE: Step("players, effect variants, the title set up"); break;
    case GAME_START_FIRST_FRAME:
      Step("the first title frame, drawn and presented");
      std::printf("start-up to the title: %.0f ms (mode %d), inside OpenGL %.0f ms\n",
                  (Now() - Start - SkippedSeconds) * 1000.0, (int)GAME_GetMode(),
                  (GFX_LibrarySeconds() - SkippedLibrary) * 1000.0);
      Reached = true;
      break;
  }
}

}  // namespace

int main(int argc, char**) {
  Start = Last = ProcessStart();
  GFX_TimeLibrary(true);
  Step("process start to main");
  NoLoadingFrames = argc > 1;
  // The main loop closes the window after its first drawn frame.
  setenv("ZEMBROLA_QUIT_AFTER_FRAMES", "1", 1);
  GAME_SetStartMark(Mark);
  const int result = WinMain(nullptr);
  WND_ShutdownSystem();
  if (!Reached) std::printf("the game did not start\n");
  return Reached && result == 1 ? 0 : 1;
}
