// Arcade pacing: the arcade clock and its difficulty, the shrinking interval
// between drops, level-ups, waves of one kind of block, the drop generator
// with its colour bag and bomb countdown, the choice of a drop column and the
// start fill. Every random choice comes from the game's one generator, so a
// seed replays the same game.
#pragma once
#include <cstdint>

#include "board/board.h"

constexpr int32_t ARCADE_FILL_CELLS = 1000;
constexpr int32_t ARCADE_DROP_LAYER = 13;   // drops appear here (a double one above)

struct ArcadeSpeedPoint {
  float minutes;   // elapsed arcade minutes; -1 ends the curve
  float seconds;   // between drops
};
extern const ArcadeSpeedPoint ARCADE_Speeds[];

// The seconds between drops at the arcade clock, interpolated along the curve.
float ARCADE_IntervalAt(float minutes);
// The arcade level at the arcade clock: one every 18 s, at least 1.
int32_t ARCADE_LevelAt(float minutes);
// Waves come at every n-th wave timer at the arcade level.
int32_t ARCADE_WaveDivisor(int32_t level);

void    ARCADE_UpdateSpeed();   // clock, difficulty and interval
int32_t ARCADE_NextBlock();     // the next block type to drop
int32_t ARCADE_PickColour();    // a colour block type from the bag
void    ARCADE_ResetColours();  // an empty bag (level start)
// Up to 100 random columns of the shape with no crane over them; false when none is found.
bool    BOARD_RandomOpenColumn(int32_t* x, int32_t* y);
// Whether the fill grid holds the type at cell + (height dz + dy) width + dx
// (no wrap test: x - 1 at x = 0 reads the row before); false outside it.
bool    ARCADE_FillCellIs(int32_t cell, int32_t dx, int32_t dy, int32_t dz, int32_t type);
// The start fill of the given layers: no block has two neighbours of its own
// type, and gems are sprinkled in.
void    ARCADE_FillBoard(int32_t layers);
void    BOARD_ResetDrop();      // at level start

// The steps of the rules pass.
void ARCADE_UpdateWaves();   // the wave timer, every pass
void ARCADE_UpdateDrops();   // the drop timer, in arcade play and its test play
void ARCADE_UpdateLevel();   // level-ups, in arcade play
