// The options page, the one page the program drives itself: full screen or
// a window, 800 x 600 or 1024 x 768, the sound and music volumes and the
// tips. The menus and the HUD run it every frame while it is open; each
// choice takes effect in the frame it is made.
#pragma once
#include <cstdint>

// The current player's values the page shows and keeps. The player module
// fills the hook; without it, or when it gives false, there is no current
// player: tips show and nothing is written back.
struct OptionsPlayer {
  uint8_t* hideTips;
  float*   soundVolume;
  float*   musicVolume;
};
using OptionsPlayerHook = bool (*)(OptionsPlayer* out);
void OPTIONS_SetPlayerHook(OptionsPlayerHook hook);   // none: no current player

void OPTIONS_ClearOpen();     // at start-up: the page is not open
bool OPTIONS_IsOpen();
void OPTIONS_SetOpen(bool open);   // closing also stores
// While open: one frame of the page, false while it stays open. Once it is
// closed (or was not open): stores, resets the widgets, true.
bool OPTIONS_Update();
// One frame of "PAG_OPTIONS" and what was chosen applied: the tips, the
// volumes, then the display mode and size (a device reset each).
void OPTIONS_Show();
// Settings.txt written; the volumes copied into the current player's record.
void OPTIONS_Store();

// The effect quality the board and the scenery compare against; the page sets 1.
float OPTIONS_EffectsLevel();
