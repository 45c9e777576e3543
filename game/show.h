// What the start-up ends in until the title and the game modes exist: the
// puzzle levels of the content played one after another, or an arcade game,
// in their rooms. It stands in, as plainly as it can, for the modules that
// come later: the game mode (always play), the level catalogue (the order of
// the content's puzzle levels) and the HUD (the level's fade in and out,
// moves and time or the score, the end banners, restart and next level).
#pragma once
#include <cstdint>

void SHOW_Start();       // after the content has loaded: the first puzzle level
void SHOW_Screen();      // where the game mode's screen will run

// The content's puzzle levels in playing order, and the one being played.
extern const char* const SHOW_Levels[];
extern const int32_t     SHOW_LevelCount;
int32_t SHOW_CurrentLevel();
// The content id of the level on the board (a puzzle's, or the arcade board's).
const char* SHOW_LevelId();
// Starts the level of that place in the order (wrapping), as the level
// catalogue's choice would.
void SHOW_PlayLevel(int32_t index);
// An arcade game on the Classic board, as choosing one from the title would
// start it (Tab switches between the two in the scene).
void SHOW_PlayArcade();
