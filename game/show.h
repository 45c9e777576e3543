// What the start-up ends in until the title and the game modes exist: the
// puzzle levels of the content and its arcade board played one after
// another in their rooms. It stands in, as plainly as it can, for the
// modules that come later: the game mode (always play), the level catalogue
// (the order of the content's levels) and the HUD (the level's fade in and
// out, moves and time, the end banners, restart and next level).
#pragma once
#include <cstdint>

void SHOW_Start();       // after the content has loaded: the first puzzle level
void SHOW_Screen();      // where the game mode's screen will run

// The content's levels in playing order, and the one being played.
extern const char* const SHOW_Levels[];
extern const int32_t     SHOW_LevelCount;
int32_t SHOW_CurrentLevel();
// Starts the level of that place in the order (wrapping), as the level
// catalogue's choice would.
void SHOW_PlayLevel(int32_t index);
