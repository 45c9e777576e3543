// What the benches of a full arcade board share: their clocks and the board.
#pragma once
#include <time.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "board/level.h"
#include "game/game.h"
#include "platform/window.h"
#include "render/dev.h"
#include "shell/app.h"
#include "shell/reg.h"
#include "shell/sys.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Ms(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The processor time of this thread: what our code costs, whatever else the
// machine (or Mesa's own drawing threads) does meanwhile.
inline double ThreadMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

// The game's largest board, 10 x 10 (the largest stock board is 8 x 8), read
// as the current arcade level: the arcade start fill five layers deep puts
// about 500 blocks on it.
inline void ReadFullBoard() {
  std::string text = "ARCADE1.000000 CAM 0.15 2.5 DIM 10 10 SHA";
  for (int i = 0; i < 100; i++) text += " 1";
  text += " MOV 0 TIM 60 BES 18 END";
  LEVEL_ReadText(text.data(), text.size(), false, LevelSource::Game, "bench board");
}

// The game's real start-up, as far as the title; false, said, when it fails.
inline bool StartTheGame() {
  APP_SetGameEntry(GAME_LoopCall);
  if (!WND_InitSystem()) return std::printf("no display\n"), false;
  REG_Init("Software\\HarrowfenStudio\\ZembrolaBench");
  if (!SYS_InitPaths() || !WIN_CreateWindow(nullptr)) return std::printf("no window\n"), false;
  GAME_InitSystems();
  GAME_Start();
  if (AppState.quit || !DEV_Device) return std::printf("the game did not start\n"), false;
  return true;
}

}  // namespace bench
