// Blocks as the rules drive them: the board-wide selection (what the cursor
// picked, what is held and highlighted, whose drag is the player's move),
// and the two calls that start a block's animation and its removal.
#pragma once
#include <cstdint>

#include "board/board.h"

// Animation states of a Block.
enum : int32_t {
  BLOCK_ANIM_NONE = 0,
  BLOCK_ANIM_WOBBLE_PLUS_X = 1,   // push wobbles 1..4 towards a victim's side
  BLOCK_ANIM_WOBBLE_MINUS_X = 2,
  BLOCK_ANIM_WOBBLE_PLUS_Y = 3,
  BLOCK_ANIM_WOBBLE_MINUS_Y = 4,
  BLOCK_ANIM_MINE_REST = 5,
  BLOCK_ANIM_MINE_HOP = 6,
  BLOCK_ANIM_MAGNET = 7,
  BLOCK_ANIM_BOMB = 8,
  BLOCK_ANIM_SLIDER = 9,
  BLOCK_ANIM_CLONE = 10,
};

struct BoardSelectionRec {
  Block*  pick;               // nearest block under the cursor in this object pass
  float   pickDistance;
  Block*  selected;           // held with the left button
  Block*  highlighted;        // the selected block, else the previous frame's pick
  Block*  playerMoved;        // its queued drag is the player's move; cleared when counted
  Block*  lastHighlighted;    // for the pulsing highlight
  float   highlightPhase;
};
extern BoardSelectionRec BoardSelection;

void BLOCK_ClearSelection();   // pick, selected, highlighted and player-moved block all none

// Sets the animation state and its timer: 1..4 timer 1; 5 a rest of up to
// 0.2 s; 6 timer 1 with a random bob height and tilts; any other timer 0.
void BLOCK_SetAnim(Block* block, int32_t state);
// Sets the removal state. A matched colour block (state 1, colour 1..5) also
// bursts into its colour's particles and flashes the screen.
void BLOCK_SetGone(Block* block, int32_t state);
