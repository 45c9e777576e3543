// What the start-up ends in until the title and the game modes exist: the
// puzzle levels of the content played one after another on the board in
// the puzzle room. It stands in, as plainly as it can, for the modules that
// come later: the game mode (always play), the level catalogue (the order of
// the content's puzzle levels), the room (its chunk, the board's measure,
// tiles and off-board marks, the mascot among its set pieces, the lights) and the HUD (the level's fade in
// and out, moves and time or the score, the end banners, restart and next
// level, and an arcade game's end once its stack has stood too high for a while).
#pragma once
#include <cstdint>

void SHOW_Start();       // after the content has loaded: the first puzzle level
void SHOW_SetLights();   // where the room lights will be set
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
