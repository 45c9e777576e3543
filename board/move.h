// Moving blocks from cell to cell: the one-cell move with its push, hop and
// carry rules, the move queue filled by drags and sliders, gravity, the
// absorbers, and the editor's placement with the held block's free push
// directions. All of it runs inside the rules pass; the block processes
// carry out the eased motion of a started move over 0.2 s.
#pragma once
#include <cstdint>

#include "board/board.h"

constexpr int32_t BOARD_MOVE_QUEUE = 2000;
constexpr int32_t BOARD_ABSORBERS = 128;
constexpr float   BLOCK_MOVE_BUSY = 0.05f;   // busy timer while moving and after a bomb tick

// Free push directions of the held block.
enum : int32_t {
  BOARD_PUSH_PLUS_X = 1,
  BOARD_PUSH_MINUS_X = 2,
  BOARD_PUSH_PLUS_Y = 4,
  BOARD_PUSH_MINUS_Y = 8,
};

struct MoveQueueEntry {
  uint8_t continuation;   // 0 a player drag or the sideways half of a hop; 1 a slider going on
  Block*  block;
  float   dx, dy, dz;     // a unit vector or a unit axis vector
};

struct BoardMovesRec {
  MoveQueueEntry queue[BOARD_MOVE_QUEUE];
  int32_t count;
  Block*  absorbers[BOARD_ABSORBERS];
  int32_t absorberCount;
  uint8_t placePending;
  int32_t placeX, placeY, placeZ;
  int32_t pushBits;        // BOARD_PUSH_* of the held block
  Object* heldObject;      // none when nothing is held
  int32_t gravityPass;
};
extern BoardMovesRec BoardMoves;

// Queue, absorbers and placement request emptied (at level start).
void BOARD_ResetMoves();
// Adds {continuation, block, vector} to the queue; entries past the 2000th are dropped.
void BOARD_QueueMove(bool continuation, Block* block, const Vector& vector);

// The one-cell move of a block standing in cell towards direction (move code
// 1..4, or a lift when it carries the hop mark). A push into an occupied cell
// by the player turns into a hop: the direction gains the hop mark. True when
// the block moves (or already was moving); testOnly changes nothing.
bool BLOCK_TryMove(Block* block, int32_t cell, int32_t& direction, bool playerMove, bool testOnly);
// The move code of a queued vector: x within 60 degrees of the x axis, else y; 0 none.
int32_t BOARD_DirectionOf(const Vector& vector);
// The unit vector of a move code's direction 1..4 (a hop mark is ignored); zero for none.
Vector  BOARD_DirectionVector(int32_t direction);
// Carries out the queue in order, with the stack on each moved block, then empties it.
void BOARD_ProcessSlides();
// One gravity pass, bottom layer first, so a whole unsupported stack falls together.
void BOARD_ApplyGravity();

void BOARD_AddAbsorber(Block* block);   // called by an Absorb block every frame
// Each listed absorber swallows a block that entered its cell; the list is emptied.
void BOARD_UpdateAbsorbers();

// Remembers a placement in the cell and drops the selected block.
void BOARD_RequestPlace(int32_t x, int32_t y, int32_t z);
// Carries out a pending placement, then finds the held block's free push directions.
void BOARD_UpdateSelection();
