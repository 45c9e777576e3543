// The loading screen: a backdrop and a bar that fills with the archive
// loader's progress. The loader reports every step; the screen is presented
// only when the bar would visibly grow and a thirtieth of a second has gone
// by since the last frame shown (the first and the full bar always show), so
// that drawing it does not outlast the load it follows.
#pragma once
#include <cstdint>

// Real seconds that must pass between two frames of the loading screen.
constexpr double LOADING_FRAME_SECONDS = 1.0 / 30.0;

struct LoadingStateRec {
  int32_t frames;     // frames presented since the load started
  float   shown;      // progress of the last frame presented
  int64_t shownAt;    // the clock (platform/timer.h) when it was drawn
};
extern LoadingStateRec LoadingState;

void LOADING_OnStart();                           // the loader's start: the screen's two textures
void LOADING_LoadTextures();
// A report: messages are always pumped, the screen drawn unless skip and
// when it is due (above).
void LOADING_OnProgress(float progress, bool skip);
void LOADING_Draw(float progress);                // progress 0..1: one whole frame
