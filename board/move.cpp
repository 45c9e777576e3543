// Moves, pushes, hops, slides, gravity, absorbers and placement: the rules
// that take blocks from cell to cell inside the rules pass. Block processes
// queue drags and arrivals; this module starts the moves and falls.
#include "board/move.h"

#include "board/block.h"
#include "board/services.h"
#include "shell/app.h"
#include "shell/mouse.h"
#include "world/obj.h"

BoardMovesRec BoardMoves;

// The hop mark (256) above a direction in a move code.
static constexpr int32_t MOVE_DIRECTION_MASK = 15;

void BOARD_ResetMoves() {
  BoardMoves.count = 0;
  BoardMoves.absorberCount = 0;
  BoardMoves.placePending = 0;
  BoardMoves.pushBits = 0;
  BoardMoves.heldObject = nullptr;
}

void BOARD_QueueMove(bool continuation, Block* block, const Vector& vector) {
  if (!block || BoardMoves.count < 0 || BoardMoves.count >= BOARD_MOVE_QUEUE) return;
  MoveQueueEntry& e = BoardMoves.queue[BoardMoves.count++];
  e.continuation = continuation ? 1 : 0;
  e.block = block;
  e.dx = vector.x;
  e.dy = vector.y;
  e.dz = vector.z;
}

/*---- helpers ----*/

Vector BOARD_DirectionVector(int32_t direction) {
  switch (direction & MOVE_DIRECTION_MASK) {
    case BLOCK_MOVE_MINUS_X: return {-1.0f, 0.0f, 0.0f};
    case BLOCK_MOVE_PLUS_X: return {1.0f, 0.0f, 0.0f};
    case BLOCK_MOVE_MINUS_Y: return {0.0f, -1.0f, 0.0f};
    case BLOCK_MOVE_PLUS_Y: return {0.0f, 1.0f, 0.0f};
    default: return {0.0f, 0.0f, 0.0f};
  }
}

static int32_t MOVE_Plane() { return BOARD_Size.width * BOARD_Size.height; }

// The highest layer gravity handles: the board's layers and the four drop layers above.
static int32_t MOVE_TopLayer() { return BOARD_Size.layers + 3; }

static const BlockType& MOVE_TypeOf(const Block* block) {
  return BLOCK_Types[BLOCK_IsValidType(block->type) ? block->type : BT_NOTHING];
}

static void MOVE_SetPosition(Object* obj, const Vector& position) {
  obj->transform.position = position;
  TRANSFORM_Invalidate(obj->transform);
}

static void MOVE_Start(Block* block, const Vector& from, const Vector& to, int32_t code) {
  block->moveProgress = 1.0f;
  block->start = from;
  block->target = to;
  block->moveCode = code;
}

/*---- the one-cell move ----*/

// What a started move does besides moving: reserving, registering and the
// player's move bookkeeping.
static bool MOVE_Started(Block* block, bool playerMove) {
  bool hop = (block->moveCode & BLOCK_MOVE_HOP) != 0;
  int32_t target = BOARD_CellOfPosition(block->target);
  // A sideways move reserves its target. A lifted block rises into the
  // block above it, which rises too; the top of a lifted stack rises into a
  // free cell, and reserves it so that nothing falls in meanwhile.
  if (target != -1 && (!hop || !BOARD_Grid[target].block)) BOARD_Grid[target].block = block;
  block->teleported = 0;
  BOARD_RegisterBlock(block, block->object);
  block->playerMove = playerMove ? 1 : 0;
  if (!playerMove) return true;
  bool slider = MOVE_TypeOf(block).slider != 0;
  if (slider) block->slideDirection = block->moveCode & MOVE_DIRECTION_MASK;
  if (hop) BOARD_Services.playSound("SND_B_HOPUP", 0.0f);
  if (block != BoardSelection.playerMoved) return true;
  if (!hop && !slider) BOARD_Services.playSound("SND_B_SLIDE", 0.0f);
  PlayState.movesMade++;
  BoardSelection.playerMoved = nullptr;
  if (GameKind == 2 && PlayState.moveLimit != 0 && PlayState.movesMade > PlayState.moveLimit &&
      LevelEndState == 0) {
    BOARD_Services.holdOrbit();
    LevelEndState = 3;
  }
  // One tick per counted move: the sideways half of a hop is tried as a
  // player move too, and must not tick the bomb a second time.
  if (block->type >= BT_BOMB3 && block->type <= BT_BOMB1) {
    BOARD_Services.playSound("SND_BOMBTICK", (float)(block->type - 21) * 20000.0f);
    block->busyTimer = BLOCK_MOVE_BUSY;
    block->type++;
  }
  return true;
}

bool BLOCK_TryMove(Block* block, int32_t cell, int32_t& direction, bool playerMove, bool testOnly) {
  if (!block || !block->object) return false;
  // A block already in motion keeps its move: starting again from a point
  // between cells would leave it at rest off the whole-number grid.
  if (block->moveProgress != 0.0f) return true;
  block->slideDirection = 0;
  if (BOARD_FindNeighbour(block, BOARD_IsMagnet, false, 0)) return false;
  Vector from = block->object->transform.position;

  if (direction & BLOCK_MOVE_HOP) {
    // Lifted by a hop below it.
    if (testOnly) return true;
    MOVE_Start(block, from, {from.x, from.y, from.z + 1.0f}, direction);
    return MOVE_Started(block, playerMove);
  }

  int32_t plane = MOVE_Plane();
  if (cell < 0 || cell >= BOARD_CELLS || plane <= 0) return false;
  int32_t width = BOARD_Size.width, height = BOARD_Size.height;
  int32_t column = cell % plane, layer = cell / plane;
  int32_t x = column % width, y = column / width;
  if (column >= BOARD_COLUMNS || !(from.z < BOARD_Map.ceilings[column])) return false;
  int32_t step;
  Vector to = from;
  switch (direction) {
    case BLOCK_MOVE_MINUS_X: if (x == 0) return false; step = -1; to.x -= 1.0f; break;
    case BLOCK_MOVE_PLUS_X: if (x == width - 1) return false; step = 1; to.x += 1.0f; break;
    case BLOCK_MOVE_MINUS_Y: if (y == 0) return false; step = -width; to.y -= 1.0f; break;
    case BLOCK_MOVE_PLUS_Y: if (y == height - 1) return false; step = width; to.y += 1.0f; break;
    default: return false;
  }
  int32_t next = cell + step;
  // Cell indices run on above the board with no top; the grid ends at 2000.
  if (next < 0 || next >= BOARD_CELLS) return false;
  if (!(from.z < BOARD_Map.ceilings[column + step])) return false;
  if (BOARD_Grid[next].offBoard) return false;
  const Block* ahead = BOARD_Grid[next].block;
  if (!ahead || ahead->moveCode == direction) {
    if (BOARD_IsBlockAboveMoving(cell)) return false;
    if (testOnly) return true;
    MOVE_Start(block, from, to, direction);
    return MOVE_Started(block, playerMove);
  }
  // Into an occupied cell only the player may push, and it becomes a hop
  // onto that block, lifting the stack on this one. The landing layer must
  // stay within gravity's reach and the grid.
  if (!playerMove) return false;
  int32_t landing = next + plane;
  if (layer + 1 > MOVE_TopLayer() || landing >= BOARD_CELLS || BOARD_Grid[landing].block) return false;
  if (!BOARD_CanLiftColumn(cell)) return false;
  if (testOnly) return true;
  direction += BLOCK_MOVE_HOP;
  MOVE_Start(block, from, {from.x, from.y, from.z + 1.0f}, direction);
  return MOVE_Started(block, playerMove);
}

int32_t BOARD_DirectionOf(const Vector& v) {
  if (v.x < -0.5f) return BLOCK_MOVE_MINUS_X;
  if (v.x > 0.5f) return BLOCK_MOVE_PLUS_X;
  if (v.y < -0.5f) return BLOCK_MOVE_MINUS_Y;
  if (v.y > 0.5f) return BLOCK_MOVE_PLUS_Y;
  return BLOCK_MOVE_NONE;
}

/*---- the move queue ----*/

// The stack resting on a block that moved goes along, from the cell above up
// to the top of the drop layers.
static void MOVE_CarryStack(int32_t x, int32_t y, int32_t z, int32_t direction) {
  const Block* below = nullptr;
  for (int32_t layer = z + 1; layer <= MOVE_TopLayer(); layer++) {
    int32_t cell = BOARD_CellIndex(x, y, layer);
    if (cell == -1) return;
    Block* above = BOARD_Grid[cell].block;
    // The top of a lifted stack also holds the free cell it rises into:
    // that was the stack's end.
    if (!above || above == below) return;
    below = above;
    if (above->moveCode != BLOCK_MOVE_NONE && above->moveCode != direction) return;
    const BlockType& type = MOVE_TypeOf(above);
    if (!type.movable && !type.falls) return;
    int32_t code = direction;
    if (!BLOCK_TryMove(above, cell, code, false, false)) return;
  }
}

void BOARD_ProcessSlides() {
  int32_t count = BoardMoves.count;
  if (count > BOARD_MOVE_QUEUE) count = BOARD_MOVE_QUEUE;
  for (int32_t i = 0; i < count; i++) {
    const MoveQueueEntry& e = BoardMoves.queue[i];
    Block* block = e.block;
    if (!block || !block->object) continue;
    const Vector& p = block->object->transform.position;
    int32_t cell = BOARD_CellOfPosition(p);
    if (cell == -1) continue;
    int32_t direction = BOARD_DirectionOf({e.dx, e.dy, e.dz});
    if (direction == BLOCK_MOVE_NONE) continue;
    int32_t x = (int32_t)p.x, y = (int32_t)p.y, z = (int32_t)p.z;
    if (e.continuation && z != 0 && !BOARD_BlockAt(BOARD_CellIndex(x, y, z - 1))) continue;
    if (BLOCK_TryMove(block, cell, direction, true, false)) MOVE_CarryStack(x, y, z, direction);
  }
  BoardMoves.count = 0;
}

/*---- gravity ----*/

static void MOVE_Land(Block* block, int32_t x, int32_t y, int32_t z) {
  block->falling = 0;
  if (PlayState.landingSoundCooldown == 0.0f) {
    BOARD_Services.playSound("SND_B_LAND", 0.0f);
    PlayState.landingSoundCooldown = 0.1f;
  }
  if (block->type == BT_MINE && !BOARD_FindNeighbour(block, BOARD_IsBlackHole, false, 0)) {
    block->fuse = 0.01f;
  }
  for (int32_t layer = z + 1; layer <= MOVE_TopLayer(); layer++) {
    Block* above = BOARD_BlockAt(BOARD_CellIndex(x, y, layer));
    if (above) above->falling = 0;
  }
}

static void MOVE_Fall(Block* block, int32_t cell, int32_t below) {
  Object* obj = block->object;
  const Vector from = obj->transform.position;
  block->busyTimer = 0.1f;
  block->falling = 1;
  MOVE_Start(block, from, {from.x, from.y, from.z - 1.0f}, BLOCK_MOVE_FALL);
  // The first frame of a fall already moves it by the frame's time.
  block->moveProgress = 1.0f - FrameTimer.scaledFrameSeconds;
  Vector at = block->target;
  at.z += block->moveProgress * (block->start.z - block->target.z);
  MOVE_SetPosition(obj, at);
  BOARD_Grid[below].block = block;
  BOARD_Grid[cell].block = nullptr;
}

// Whether any cell holds a magnet: without one no block needs its
// neighbours looked at (the pass changes no block's type).
static bool MOVE_AnyMagnet() {
  for (const BoardCell& cell : BOARD_Grid)
    if (cell.block && cell.block->type == BT_MAGNET) return true;
  return false;
}

void BOARD_ApplyGravity() {
  if (GameKind == 0 || PlayState.transitionLevel > 0.0f) return;
  int32_t pass = ++BoardMoves.gravityPass;
  const bool magnets = MOVE_AnyMagnet();
  for (int32_t z = 0; z <= MOVE_TopLayer(); z++)
    for (int32_t x = 0; x < BOARD_Size.width; x++)
      for (int32_t y = 0; y < BOARD_Size.height; y++) {
        int32_t cell = BOARD_CellIndex(x, y, z);
        if (cell == -1) continue;
        Block* block = BOARD_Grid[cell].block;
        if (!block || !block->object || block->gravityStamp == pass) continue;
        if (block->moveProgress != 0.0f || !MOVE_TypeOf(block).falls) continue;
        if (magnets && BOARD_FindNeighbour(block, BOARD_IsMagnet, false, 0)) continue;
        block->gravityStamp = pass;
        int32_t below = z > 0 ? BOARD_CellIndex(x, y, z - 1) : -1;
        if (z == 0 || (below != -1 && BOARD_Grid[below].block)) {
          if (block->falling) MOVE_Land(block, x, y, z);
          if (block->slideDirection) BOARD_QueueMove(true, block, BOARD_DirectionVector(block->slideDirection));
        } else if (below != -1) {
          MOVE_Fall(block, cell, below);
        }
      }
}

/*---- absorbers ----*/

void BOARD_AddAbsorber(Block* block) {
  if (!block || BoardMoves.absorberCount < 0 || BoardMoves.absorberCount >= BOARD_ABSORBERS) return;
  BoardMoves.absorbers[BoardMoves.absorberCount++] = block;
}

void BOARD_UpdateAbsorbers() {
  int32_t count = BoardMoves.absorberCount;
  if (count > BOARD_ABSORBERS) count = BOARD_ABSORBERS;
  for (int32_t i = 0; i < count; i++) {
    Block* absorber = BoardMoves.absorbers[i];
    if (!absorber || absorber->type != BT_ABSORB || !absorber->object) continue;
    if (absorber->absorbCooldown > 0.0f) {
      absorber->absorbCooldown -= FrameTimer.scaledFrameSeconds;
      continue;
    }
    const Transform& at = absorber->object->transform;
    Block* victim = BOARD_BlockAt(BOARD_CellOfPosition(at.position));
    // The filler of a big block is no block of its own to take.
    if (!victim || !victim->object || victim->removalState != BLOCK_ALIVE || victim->type == BT_ABSORB) {
      continue;
    }
    victim->removalState = BLOCK_GONE_MATCHED;
    absorber->absorbCooldown = 0.5f;
    BOARD_Services.spawnEffect("PFX_ABSORB", at.position, at.direction, at.up);
    BOARD_Services.playSound("SND_BLACKHOLESUCK", 0.0f);
  }
  BoardMoves.absorberCount = 0;
}

/*---- placement and the held block ----*/

void BOARD_RequestPlace(int32_t x, int32_t y, int32_t z) {
  BoardMoves.placePending = 1;
  BoardMoves.placeX = x;
  BoardMoves.placeY = y;
  BoardMoves.placeZ = z;
  BoardSelection.selected = nullptr;
}

static void MOVE_Place() {
  int32_t type = BOARD_PaletteType;
  if (type <= BT_NOTHING || type >= BLOCK_TYPE_COUNT) return;
  const BlockType& row = BLOCK_Types[type];
  if (row.size != 1 && !PlayState.placementFits) return;
  if (BoardMoves.placeZ >= BOARD_LIFT_TOP) return;
  const BlockType& family = BLOCK_Types[BLOCK_IsValidType(row.family) ? row.family : BT_NOTHING];
  if (family.familyLimit != 0 && family.liveCount >= family.familyLimit) return;
  if (BOARD_CellIndex(BoardMoves.placeX, BoardMoves.placeY, BoardMoves.placeZ) == -1) return;
  Vector at{(float)BoardMoves.placeX, (float)BoardMoves.placeY, (float)BoardMoves.placeZ};
  BOARD_Services.spawnBlock(at, type, false, false);
}

void BOARD_UpdateSelection() {
  if (BoardMoves.placePending) {
    BoardMoves.placePending = 0;
    MOVE_Place();
  }
  if (MouseState.outside) return;
  Block* held = BoardSelection.selected;
  if (!held) {
    BoardMoves.heldObject = nullptr;
    return;
  }
  BoardMoves.heldObject = held->object;
  if (held->moveCode != BLOCK_MOVE_NONE) return;
  BoardMoves.pushBits = 0;
  if (!held->object || !MOVE_TypeOf(held).movable) return;
  static const int32_t bits[5] = {0, BOARD_PUSH_MINUS_X, BOARD_PUSH_PLUS_X, BOARD_PUSH_MINUS_Y,
                                  BOARD_PUSH_PLUS_Y};
  int32_t cell = BOARD_CellOfPosition(held->object->transform.position);
  for (int32_t direction = BLOCK_MOVE_MINUS_X; direction <= BLOCK_MOVE_PLUS_Y; direction++) {
    // Tried on a copy that has only the object, so the held block is untouched.
    Block scratch{};
    scratch.object = held->object;
    int32_t code = direction;
    if (BLOCK_TryMove(&scratch, cell, code, true, true)) BoardMoves.pushBits |= bits[direction];
  }
}
