// Block effects: the looks of blocks, driven by their Block records and the
// play state and never changing the rules. What a block process does per
// type every frame (crumble facing, clone colours, magnet and black-hole
// drawing, absorber flicker, the board's looping sounds), the effects a
// spray or teleporter starts, the shadow under a moving block, the
// animation states, crumbling and emerging drawn on a copy of the block's
// transform, the highlight and selection boxes, and the process of the
// second object that carries a slider's core, a gem or a crystal.
#pragma once
#include <cstdint>

#include "board/board.h"

struct Object;

constexpr int32_t BLOCKFX_SETUP_EFFECTS = 5;

// What a block's process keeps for its looks.
struct BlockLooks {
  int32_t effects[BLOCKFX_SETUP_EFFECTS];   // particle effects started at set-up, 0 none
  int32_t colourIndex;                      // a clone's shown colour (drawn at start)
  float   cloneTimer;                       // scaled seconds towards the next colour
  float   shadowFade;                       // 0..1
  int32_t absorbModel;                      // 0..3: the absorber model shown
  uint8_t posed;                            // the drawn matrix holds a pose of the last frame
};

// The mesh row of a type's model (the odd-cell model where it has one and
// odd is set), its inner model, and BFM_COLOR01 + colour for colours 0..4.
// Looked up once after every BOARD_Init; 0 for a mesh the content lacks.
int32_t BLOCKFX_ModelOf(int32_t type, bool odd);
int32_t BLOCKFX_InnerModelOf(int32_t type);
void    BLOCKFX_Init();   // forgets the rows looked up (at the module start)

// Set-up of a spray (its five nozzles) or a teleporter (its glow).
void BLOCKFX_SetUp(Object* obj, Block* block, BlockLooks* looks);
// The per-type looks of a frame, before the block moves.
void BLOCKFX_Frame(Object* obj, Block* block, BlockLooks* looks);
// The shadow under a block that moves or falls.
void BLOCKFX_Shadow(Object* obj, Block* block, BlockLooks* looks);
// The animation state, crumbling and emerging: the drawn world matrix is
// built from a changed copy of the transform; the logical one stays exact.
void BLOCKFX_Draw(Object* obj, Block* block, BlockLooks* looks);
// A finished block's set-up effects go.
void BLOCKFX_Finish(BlockLooks* looks);

// The highlight of the glare over a gem at height z: the colour of its
// layer blended towards the next layer's by the fraction of z.
void  BLOCKFX_GlareColour(float z, float rgb[3]);
// How far a bomb of the type shakes about each axis (radians).
float BLOCKFX_BombShake(int32_t type);
// The crumbling of a frame of t seconds: the turn and shrink amount s it
// shows, the sounds and dust of the stages it passes, the next stage or the
// end at 0.5. 0 when the block is not crumbling.
float BLOCKFX_Crumble(Object* obj, Block* block, float t);

// The top and four sides of a box of the size around the centre, as world
// quads on MTL_SELECTION, in the colour at alpha 0.5.
void BOARD_DrawSelection(const Vector& centre, float r, float g, float b, float size);

// The process of a block's inner object (its owner is the block's object).
void GEM_Process();
