// What the start-up ends in until the title and the game modes exist: the
// puzzle levels of the content played one after another on the board in
// the puzzle room. It stands in, as plainly as it can, for the modules that
// come later: the game mode (always play), the level catalogue (the order of
// the content's puzzle levels), the room (its chunk, the board's measure,
// tiles and off-board marks, the lights) and the HUD (the level's fade in
// and out, moves and time, the end banners, restart and next level).
#pragma once
#include <cstdint>

void SHOW_Start();       // after the content has loaded: the first puzzle level
void SHOW_SetLights();   // where the room lights will be set
void SHOW_Screen();      // where the game mode's screen will run

// The content's puzzle levels in playing order, and the one being played.
extern const char* const SHOW_Levels[];
extern const int32_t     SHOW_LevelCount;
int32_t SHOW_CurrentLevel();
// Starts the level of that place in the order (wrapping), as the level
// catalogue's choice would.
void SHOW_PlayLevel(int32_t index);
