// Special blocks: the special-block pass and the clone pass of the rules,
// explosions, and the teleport queue.
#include "board/special.h"

#include "board/block.h"
#include "board/services.h"
#include "shell/app.h"
#include "shell/maths.h"
#include "world/obj.h"

TeleQueueEntry TELE_Entries[TELE_QUEUE_SIZE];

// Stands for a teleporter that has left the board while blocks it took were
// still queued: it is nobody's own teleporter, so every exit is another one.
static Block tele_gone;

/*---- helpers ----*/

static float SPECIAL_Seconds() { return FrameTimer.scaledFrameSeconds; }

static bool SPECIAL_IsIdle(const Block* block) { return block->busyTimer == 0.0f; }

static bool SPECIAL_Dying(const Block* block) {
  return !block->object || block->object->state == OBJ_STATE_DYING;
}

// A block between two cells is registered in both; its rules run once, at
// the cell its position lies in.
static bool SPECIAL_OwnCell(const Block* block, int32_t cell) {
  return block->object && BOARD_CellOfPosition(block->object->transform.position) == cell;
}

// The living block whose own cell this is; none otherwise.
static Block* SPECIAL_BlockHere(int32_t cell) {
  Block* block = BOARD_BlockAt(cell);
  if (!block || SPECIAL_Dying(block) || !SPECIAL_OwnCell(block, cell)) return nullptr;
  return block;
}

static int32_t SPECIAL_Colour(const Block* block) {
  return BLOCK_Types[BLOCK_IsValidType(block->type) ? block->type : BT_NOTHING].colour;
}

// A victim of a black hole or a teleporter flies into it.
static void SPECIAL_Swallow(Block* victim, Block* into) {
  BLOCK_SetGone(victim, BLOCK_GONE_SWALLOWED);
  victim->removalTarget = into->object;
  victim->start = victim->object->transform.position;
  victim->target = into->object->transform.position;
  BOARD_Services.playSound("SND_BLACKHOLESUCK", 0.0f);
}

// Runs a lit fuse down; true when it has burnt out.
static bool SPECIAL_Burn(Block* block) {
  if (block->fuse == 0.0f) return false;
  block->fuse -= SPECIAL_Seconds();
  return block->fuse <= 0.0f && block->removalState == BLOCK_ALIVE;
}

/*---- the special-block pass ----*/

static void SPECIAL_Crumble(Block* block) {
  Vector up = block->object->transform.position;
  up.z += 1.0f;
  int32_t cell = BOARD_CellOfPosition(up);
  if (cell == -1) return;
  const Block* above = BOARD_Grid[cell].block;
  if (above && SPECIAL_IsIdle(above)) {
    block->crumbleTimer = 2.0f;
  } else if (block->crumbleTimer > 1.5f) {
    block->crumbleTimer = 1.0f;   // what stood on it left: wear down one stage
  }
}

static void SPECIAL_Bomb(Block* block) {
  if (block->fuse == 0.0f) {
    if (SPECIAL_IsIdle(block)) block->fuse = BLOCK_REST_FUSE;
  } else if (SPECIAL_Burn(block)) {
    BLOCK_Explode(block);
  }
}

static void SPECIAL_Mine(Block* block) {
  if (block->fuse == 0.0f) {
    if (SPECIAL_IsIdle(block) && BOARD_FindNeighbour(block, BOARD_IsAbsorbable, true, 0)) {
      block->fuse = BLOCK_REST_FUSE;
    }
  } else if (SPECIAL_Burn(block)) {
    BLOCK_Explode(block);
  }
}

static void SPECIAL_Spray(Block* block, int32_t colour) {
  if (PlayState.recolourCooldown != 0.0f) return;
  Block* other = BOARD_FindNeighbour(block, BOARD_IsOtherColour, false, colour);
  if (!other) return;
  int32_t type = other->type;
  if (type >= BT_RED && type <= BT_YELLOW) other->type = colour;
  else if (type >= BT_RED_SLIDER && type <= BT_YELLOW_SLIDER) other->type = BT_METAL + colour;
  else if (type >= BT_RED_SCENERY && type <= BT_YELLOW_SCENERY) other->type = BT_METAL_SLIDER + colour;
  else return;
  BOARD_Services.playSound("SND_CLONESET", 0.0f);
}

static void SPECIAL_BlackHole(Block* hole) {
  if (hole->absorbCooldown > 0.0f) {
    hole->absorbCooldown -= SPECIAL_Seconds();
    return;
  }
  Block* victim = BOARD_FindNeighbour(hole, BOARD_IsLooseBlock, false, 0);
  if (!victim || !victim->object) return;
  hole->absorbCooldown = 0.5f;
  Vector towards = hole->object->transform.position;
  const Vector& from = victim->object->transform.position;
  towards = {towards.x - from.x, towards.y - from.y, towards.z - from.z};
  VEC_Normalise(towards);
  switch (VEC_DominantAxis(towards)) {
    case 0: BLOCK_SetAnim(hole, BLOCK_ANIM_WOBBLE_PLUS_X); break;
    case 1: BLOCK_SetAnim(hole, BLOCK_ANIM_WOBBLE_PLUS_Y); break;
    case 10: BLOCK_SetAnim(hole, BLOCK_ANIM_WOBBLE_MINUS_X); break;
    case 11: BLOCK_SetAnim(hole, BLOCK_ANIM_WOBBLE_MINUS_Y); break;
    default: break;
  }
  SPECIAL_Swallow(victim, hole);
}

static void SPECIAL_Tele(Block* tele) {
  Block* above = BOARD_BlockAbove(tele);
  if (!above || !above->object) return;
  TELE_Queue(tele, above->type);
  SPECIAL_Swallow(above, tele);
}

// The cells of the special-block pass whose block showed the clone type, in
// the pass's order: the clone pass right after it visits only them. The
// special pass moves no block, enters none in the grid and never brings a
// dying one back, so a cell left out could not hold a clone either. Without
// a special pass just before, the clone pass looks at every cell.
static int32_t special_cloneCells[BOARD_CELLS];
static int32_t special_cloneCount;
static bool    special_cloneCellsFresh;

void BOARD_UpdateSpecials() {
  special_cloneCount = 0;
  special_cloneCellsFresh = true;
  for (int32_t x = 0; x < BOARD_Size.width; x++)
    for (int32_t y = 0; y < BOARD_Size.height; y++)
      for (int32_t z = 0; z < BOARD_Size.layers; z++) {
        const int32_t cell = BOARD_CellIndex(x, y, z);
        Block* block = SPECIAL_BlockHere(cell);
        if (!block) continue;
        OBJ_Current = block->object;
        int32_t type = block->object->intVars[0];
        if (type == BT_CLONE && special_cloneCount < BOARD_CELLS) special_cloneCells[special_cloneCount++] = cell;
        if (type >= BT_CRUMBLE1 && type <= BT_CRUMBLE3) SPECIAL_Crumble(block);
        else if (type == BT_BOMB0) SPECIAL_Bomb(block);
        else if (type == BT_MINE) SPECIAL_Mine(block);
        else if (type >= BT_RESPRAY_RED && type <= BT_RESPRAY_YELLOW) SPECIAL_Spray(block, type - BT_CLONE);
        else if (type == BT_BLACKHOLE) SPECIAL_BlackHole(block);
        else if (type == BT_TELE) SPECIAL_Tele(block);
      }
}

/*---- the clone pass ----*/

void BOARD_UpdateClones() {
  if (!special_cloneCellsFresh) {
    special_cloneCount = 0;
    for (int32_t x = 0; x < BOARD_Size.width; x++)
      for (int32_t y = 0; y < BOARD_Size.height; y++)
        for (int32_t z = 0; z < BOARD_Size.layers; z++) {
          const int32_t cell = BOARD_CellIndex(x, y, z);
          if (cell != -1 && special_cloneCount < BOARD_CELLS) special_cloneCells[special_cloneCount++] = cell;
        }
  }
  special_cloneCellsFresh = false;
  const int32_t count = special_cloneCount;
  special_cloneCount = 0;
  for (int32_t i = 0; i < count; i++) {
    Block* clone = SPECIAL_BlockHere(special_cloneCells[i]);
    if (!clone || clone->object->intVars[0] != BT_CLONE || !SPECIAL_IsIdle(clone)) continue;
    Block* other = BOARD_FindNeighbour(clone, BOARD_IsOtherColour, false, 0);
    if (!other) continue;
    int32_t colour = SPECIAL_Colour(other);
    if (colour < BLOCK_COLOUR_RED || colour > BLOCK_COLOUR_YELLOW) continue;
    clone->type = colour;
    BOARD_Services.playSound("SND_CLONESET", 0.0f);
    clone->busyTimer = 0.1f;
    PlayState.recolourCooldown = 0.2f;
    clone->animState = BLOCK_ANIM_NONE;
    Transform& t = clone->object->transform;
    VEC_SnapToAxis(t.direction);
    VEC_SnapToAxis(t.up);
    TRANSFORM_Invalidate(t);
  }
}

/*---- explosions ----*/

void BLOCK_Explode(Block* block) {
  if (!block || !block->object) return;
  Object* self = block->object;
  const Transform& t = self->transform;
  int32_t cx, cy, cz;
  int32_t cell = BOARD_CellOfPosition(t.position);
  Vector at = t.position;
  at.z += 0.5f;
  BOARD_Services.spawnEffect("PFX_BOMBEXPLO", at, t.direction, t.up);
  if (BOARD_Services.effectsLevel() > 0.9f) {
    BOARD_Services.flash(0);
    BOARD_Services.flash(1);
  }
  BOARD_Services.playSound("SND_EXPLO", 0.0f);
  if (cell != -1) {
    int32_t plane = BOARD_Size.width * BOARD_Size.height;
    cx = cell % BOARD_Size.width;
    cy = (cell / BOARD_Size.width) % BOARD_Size.height;
    cz = cell / plane;
    for (int32_t dz = -1; dz <= 1; dz++)
      for (int32_t dy = -1; dy <= 1; dy++)
        for (int32_t dx = -1; dx <= 1; dx++) {
          Block* other = BOARD_BlockAt(BOARD_CellIndex(cx + dx, cy + dy, cz + dz));
          // A block that has exploded already takes no part: each explodes once.
          if (!other || other == block || SPECIAL_Dying(other)) continue;
          int32_t type = other->type;
          if (!BLOCK_IsBomb(type)) {
            if (type >= BT_BLOCK1 || (type == BT_SCENERY01 && GameKind == 3)) continue;
            if (other->removalState == BLOCK_ALIVE) {
              BLOCK_SetGone(other, BLOCK_GONE_AT_ONCE);
              const Transform& o = other->object->transform;
              Vector above = o.position;
              above.z += 0.5f;
              BOARD_Services.spawnEffect("PFX_BLOCKEXPLO", above, o.direction, o.up);
            }
          } else if (type == BT_MINE) {
            if (other->fuse == 0.0f) other->fuse = BLOCK_CHAIN_FUSE;
          } else {
            if (type != BT_BOMB0 && other->fuse == 0.0f) other->fuse = BLOCK_CHAIN_FUSE;
            other->bombCounter = 0;
            other->type = BT_BOMB0;
          }
        }
  }
  OBJ_Kill(self);
}

/*---- the teleport queue ----*/

void TELE_Queue(Block* teleporter, int32_t type) {
  if (!teleporter) return;
  for (TeleQueueEntry& e : TELE_Entries) {
    if (e.teleporter) continue;
    e.teleporter = teleporter;
    e.type = type;
    e.delay = 1.0f;
    return;
  }
}

void TELE_ClearQueue() {
  for (TeleQueueEntry& e : TELE_Entries) e = TeleQueueEntry{};
  PlayState.teleCooldown = 0.5f;
}

bool TELE_EntryOrphaned(const TeleQueueEntry& entry) { return entry.teleporter == &tele_gone; }

struct TeleExit {
  Block*  tele;
  int32_t x, y, z;
};

// Entries whose teleporter no longer stands on the board lose it, so that a
// new block made at its old address is never taken for it.
static void TELE_ForgetGone() {
  bool queued = false;
  for (const TeleQueueEntry& e : TELE_Entries) queued |= e.teleporter != nullptr;
  if (!queued) return;
  bool present[TELE_QUEUE_SIZE] = {};
  int32_t cells = BOARD_Size.width * BOARD_Size.height * BOARD_Size.layers;
  if (cells > BOARD_CELLS) cells = BOARD_CELLS;
  for (int32_t cell = 0; cell < cells; cell++) {
    const Block* block = BOARD_Grid[cell].block;
    if (!block || block->type != BT_TELE || SPECIAL_Dying(block)) continue;
    for (int32_t i = 0; i < TELE_QUEUE_SIZE; i++) present[i] |= TELE_Entries[i].teleporter == block;
  }
  for (int32_t i = 0; i < TELE_QUEUE_SIZE; i++) {
    TeleQueueEntry& e = TELE_Entries[i];
    if (e.teleporter && !present[i]) e.teleporter = &tele_gone;
  }
}

void TELE_EmitQueued() {
  TELE_ForgetGone();
  if (PlayState.teleCooldown > 0.0f) {
    PlayState.teleCooldown -= SPECIAL_Seconds();
    return;
  }
  TeleExit exits[TELE_QUEUE_SIZE];
  int32_t count = 0;
  for (int32_t z = 0; z < BOARD_Size.layers && count < TELE_QUEUE_SIZE; z++)
    for (int32_t y = 0; y < BOARD_Size.height && count < TELE_QUEUE_SIZE; y++)
      for (int32_t x = 0; x < BOARD_Size.width && count < TELE_QUEUE_SIZE; x++) {
        // The type first: only a teleporter's object is looked at.
        const int32_t cell = BOARD_CellIndex(x, y, z);
        const Block* here = BOARD_BlockAt(cell);
        if (!here || here->type != BT_TELE) continue;
        Block* tele = SPECIAL_BlockHere(cell);
        if (!tele) continue;
        int32_t above = BOARD_CellIndex(x, y, z + 1);
        if (above != -1 && !BOARD_Grid[above].block) exits[count++] = {tele, x, y, z};
      }
  for (TeleQueueEntry& e : TELE_Entries) {
    if (!e.teleporter) continue;
    e.delay -= SPECIAL_Seconds();
    if (!(e.delay < 0.0f)) continue;
    int32_t others = 0;
    for (int32_t i = 0; i < count; i++) others += exits[i].tele != e.teleporter;
    if (others == 0) continue;   // no other teleporter has room on top: it waits
    int32_t pick = (MATH_Rand() & 255) % others;
    const TeleExit* exit = nullptr;
    for (int32_t i = 0; i < count && !exit; i++) {
      if (exits[i].tele == e.teleporter) continue;
      if (pick-- == 0) exit = &exits[i];
    }
    // At the cell's whole coordinates, so that a block never starts between cells.
    Vector at{(float)exit->x, (float)exit->y, (float)(exit->z + 1)};
    if (!BOARD_Services.spawnBlock(at, e.type, false, true)) continue;   // refused: still queued
    PlayState.teleCooldown = 0.2f;
    e = TeleQueueEntry{};
    return;
  }
}
