// The game mode: which screen runs, which camera looks, whether the rules of
// play run and which music plays. GAME_SetMode changes it at once with the
// new mode's set-up; GAME_RequestMode fades to black first and leaves the
// change to GAME_UpdateModeSwitch, which the frame runs before the world
// moves. A few screens store a new mode directly, without set-up or fade.
#pragma once
#include <cstdint>

#include "board/board.h"

enum : int32_t {
  GAME_MODE_TITLE = 1,
  GAME_MODE_PLAY = 2,
  GAME_MODE_ARCADE_SELECT = 3,
  GAME_MODE_PUZZLE_SELECT = 4,
  GAME_MODE_CUSTOM_SELECT = 5,
  GAME_MODE_BONUS_SELECT = 6,
  GAME_MODE_ARCADE_RESULT = 7,
  GAME_MODE_QUIT = 8,
  GAME_MODE_EDIT_SAVE = 9,
  GAME_MODE_EDIT_LOAD = 10,
  GAME_MODE_EDIT_FOLDER = 11,
  GAME_MODE_EDIT_SHAPE = 12,
  GAME_MODE_EDIT_BACKGROUND = 13,
  GAME_MODE_EDIT_CLEAR = 14,
  GAME_MODE_INSTRUCTIONS = 15,
  GAME_MODE_CUSTOM_OPTIONS = 16,
  GAME_MODE_HIGH_SCORES = 17,
  GAME_MODE_BONUS_OPTIONS = 18,
};

constexpr float GAME_FADE_SECONDS = 1.0f;        // the fade out before a change, and the fade in after it
constexpr int32_t GAME_TYPED_TEXT_SIZE = 32;     // the editor dialogs' typed text with its NUL

extern int32_t GameMode;         // 0 before start-up enters the title
extern float   GameModeClock;    // seconds since the last GAME_SetMode; some screens set it to 0
extern uint8_t GameFadePending;  // a requested change waits for the screen to be dark
extern int32_t GameRequestedMode;   // 0 none
extern float   GameWindowScroll; // the dialog window pattern's scroll, 0..1

// The editor dialogs' typed text, filled by the set-up of modes 9 to 13.
extern char    GameTypedText[GAME_TYPED_TEXT_SIZE];
extern int32_t GameTypedLength;
extern char    GameEditorFolder[GAME_TYPED_TEXT_SIZE];   // "Custom" until a dialog sets it
// What the board-shape dialog (12) restores on cancel.
extern int32_t  GameSavedLevelKind;
extern BoardMap GameSavedBoardMap;

// Logs "GameMode = %d" (also for the current mode), then, unless the mode is
// the current one, saves the player when play ends, resets the mode clock
// and the widgets, fades in from a dark screen and runs the new mode's
// set-up. Dropped (logged instead) while a requested change waits, which
// stays: the change the fade is for is neither lost nor stranded half-way.
void GAME_SetMode(int32_t mode);
// Fades to black from the brightness the screen has and changes the mode
// once it is dark; a request while one waits is dropped (the first wins).
void GAME_RequestMode(int32_t mode);
// Once a frame before the world update: the window scroll, the mode clock,
// clicks swallowed and time at full speed while a change waits, and the
// change carried out, once, in the first frame after the screen went dark.
void GAME_UpdateModeSwitch();

// Whether the mode is a level-selection page (3 to 6).
bool GAME_IsSelectMode(int32_t mode);
// What the modules below the game read: the mode, its clock, the scroll.
int32_t GAME_GetMode();
float   GAME_GetModeClock();
float   GAME_GetWindowScroll();

// Start-up and tests: mode 0, no change waiting, clocks 0, the editor's texts as at start.
void GAME_ResetModes();
