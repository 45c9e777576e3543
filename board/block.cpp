// The selection state of the board and the animation and removal calls the
// rules, the editor and the block processes make on a Block.
#include "board/block.h"

#include "board/services.h"
#include "shell/maths.h"
#include "world/obj.h"

BoardSelectionRec BoardSelection;

static const char* const BLOCK_GoneEffects[5] = {"PFX_GONE_RED", "PFX_GONE_GREEN", "PFX_GONE_BLUE",
                                                 "PFX_GONE_PURPLE", "PFX_GONE_YELLOW"};

void BLOCK_ClearSelection() {
  BoardSelection.pick = nullptr;
  BoardSelection.pickDistance = 0.0f;
  BoardSelection.selected = nullptr;
  BoardSelection.highlighted = nullptr;
  BoardSelection.playerMoved = nullptr;
  BoardSelection.lastHighlighted = nullptr;
}

void BLOCK_SetAnim(Block* block, int32_t state) {
  if (!block) return;
  block->animState = state;
  if (state >= BLOCK_ANIM_WOBBLE_PLUS_X && state <= BLOCK_ANIM_WOBBLE_MINUS_Y) {
    block->animTimer = 1.0f;
  } else if (state == BLOCK_ANIM_MINE_REST) {
    block->animTimer = MATH_RandFloat(0.0f, 0.2f);
  } else if (state == BLOCK_ANIM_MINE_HOP) {
    block->animTimer = 1.0f;
    block->bobHeight = MATH_RandFloat(0.1f, 0.1f);
    block->tilt = MATH_RandFloat(-0.1f, 0.2f);
    block->secondTilt = MATH_RandFloat(-0.1f, 0.2f);
  } else {
    block->animTimer = 0.0f;
  }
}

void BLOCK_SetGone(Block* block, int32_t state) {
  if (!block) return;
  block->removalState = state;
  if (state != BLOCK_GONE_MATCHED || !block->object || !BLOCK_IsValidType(block->type)) return;
  int32_t colour = BLOCK_Types[block->type].colour;
  if (colour < BLOCK_COLOUR_RED || colour > BLOCK_COLOUR_YELLOW) return;
  float effects = BOARD_Services.effectsLevel();
  const Transform& t = block->object->transform;
  if (effects > 0.6f) {
    Vector at = t.position;
    at.z += 0.5f;
    BOARD_Services.spawnEffect(BLOCK_GoneEffects[colour - 1], at, t.direction, t.up);
  }
  if (effects > 0.9f) BOARD_Services.flash(colour + 1);
}
