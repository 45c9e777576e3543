// The splash screens before the content loads: an optional full-screen
// picture, the studio's animated logo for five seconds, an optional picture
// after it. They run their own small frame loop (messages, frame timer,
// drawing and presenting) before the main loop exists; a click skips one.
#pragma once
#include <cstdint>

constexpr float SPLASH_PICTURE_SECONDS = 5.0f;
constexpr float SPLASH_LOGO_SECONDS = 5.0f;
constexpr float SPLASH_DEPTH = 0.0004f;

struct SplashStateRec {
  uint8_t preSplash, preExact;     // present; 1024 x 768, drawn pixel for pixel
  uint8_t postSplash, postExact;
  int32_t preTexture, postTexture;
  float   preTimer, postTimer;     // 1 at the start, run down to 0
  float   logoClock;               // seconds; 5 when the logo is done
  float   startDelay;              // game-clock seconds of black first
  float   phaseA, phaseB;
  uint8_t firstRun;                // the logo's first frame loads its textures
};
extern SplashStateRec SplashState;

// All splash screens; false when the program was asked to quit meanwhile.
bool SPLASH_Run();
// The steps of SPLASH_Run: the pictures loaded, the timing reset, the cursor
// hidden; one frame's screen inside an open scene (true once all are done);
// the cursor back.
void SPLASH_Start();
bool SPLASH_Screen();
void SPLASH_End();
// One frame of the studio's logo; true once it is over.
bool SPLASH_Maker();
