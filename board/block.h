// Blocks as objects: the board-wide selection (what the cursor picked, what
// is held and highlighted, whose drag is the player's move), the calls that
// start a block's animation and its removal, the making of block objects,
// the board module's start at a level start, and the block process that
// every block object runs: it eases the moves the rules start, plays the
// removals, registers the block in the grid every frame, tests the cursor
// over it and turns a drag on the held block into a queued move.
#pragma once
#include <cstdint>

#include "board/board.h"

struct Object;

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

// Makes a block object running BLOCK_Process at the position with the type in
// its first integer variable (and the teleported mark in its third); false
// for type 0, a position off the grid or a taken cell. With registerNow the
// filler record, of the spawned type, takes its cells at once. The object is
// OBJ_Newest; its Block record is made by its process one frame later.
bool BLOCK_Spawn(const Vector& position, int32_t type, bool registerNow, bool fromTeleporter);

// The board's materials, kept by BOARD_Init when they are world-quad
// materials (0 otherwise).
struct BoardMaterialsRec {
  int32_t shadow;      // MTL_BLOCKSHADOW
  int32_t selection;   // MTL_SELECTION
  int32_t blackHole;   // MTL_BLACKHOLE
  int32_t sprinkle;    // MTL_PFX_SPRINKLE
};
extern BoardMaterialsRec BoardMaterials;

// Module start at a level start: the materials, an empty move queue and
// absorber list, no selection, pick or placement request, a fresh filler.
void BOARD_Init();

// The process of every block object.
void BLOCK_Process();

// The drag between two cursor positions (fractions of the screen) on the
// horizontal plane through the block's position, as seen through the view
// of the frame; false when the view gives no drag. The unit vector and the
// length in world units.
bool BLOCK_MeasureDrag(const Vector& position, float fromX, float fromY, float toX, float toY,
                       Vector* unit, float* length);

// What the GAME camera asks of the selection: 0 nothing held, 1 a block the
// player can move, 2 one that cannot move. In the frame the left button goes
// down the block it went down on counts, as the rules will select it.
int32_t BLOCK_SelectedKind();

// A block that is finished lets go of every selection pointer naming it.
void BLOCK_ForgetSelection(const Block* block);

// Whether a pick at the screen point (0..1) takes the block, as the block
// tries each frame, and then how far it is from the eye (the nearest such
// block is the pick).
bool BLOCK_PicksAt(Object* self, const Block* block, float sx, float sy, float* distance);
