// The rules pass of play, once a frame while the board is live: the live
// recount, matching of groups of one colour with their points, crystals, gem
// regions and their chains, the puzzle clock, completion with its stars, the
// danger flag, stack height and fill, and the end-of-pass clears; also the
// puzzle's dead-end notice, the fireworks burst and the board's looping sounds.
#pragma once
#include <cstdint>

#include "board/board.h"

// The blocks collected by the last flood fill (at most one per cell).
extern Block*  BOARD_FloodList[BOARD_CELLS];
extern int32_t BOARD_FloodCount;

// The pass; called every frame in play and in the level editor, before the object pass.
void BOARD_UpdateRules();

// Whether a press may select a block now: in play, the level faded in, not
// paused, and in the editor once its intro page has gone.
bool BOARD_SelectionIsLive();

// Collects the group of one colour from the cell into the flood list, marking
// cells visited; busy blocks neither start nor join a group.
void BOARD_FloodColour(int32_t x, int32_t y, int32_t z, int32_t type);
// Collects the gems of a one-layer region; the region counts as incomplete
// when it touches an empty cell, a busy block or a block that is no gem.
void BOARD_FloodGems(int32_t x, int32_t y, int32_t z);
bool BOARD_GemRegionIncomplete();

// Points per block of a matched group of the size, and the mascot reaction it asks for.
int32_t BOARD_GroupPoints(int32_t size);
int32_t BOARD_GroupReaction(int32_t size);

// The live counts recounted from the block objects; the old sum goes to total live.
void BOARD_RecountLive();

// Stars of a solved level: int(time left / best time x 5.2) within 1..5, or 5
// with no time limit (or no best time to measure by).
int32_t PUZZLE_Stars(float timeLeft, int32_t bestTime, int32_t timeLimit);
void    PUZZLE_LevelComplete();
// No clone, spray, bomb, mine, teleporter or black hole is left to change the
// board, and some colour has only one or two blocks: the puzzle cannot be solved.
bool    PUZZLE_IsImpossible();
// Every frame of puzzle play once the level has faded in: the notice when impossible.
void    PUZZLE_CheckImpossible();

extern const char* const PUZZLE_ImpossibleText;

void BOARD_Fireworks(int32_t set, int32_t count);
void BOARD_UpdateSounds();
