// The board grid, the board map and the play state: cell indices, the cell
// predicates of the neighbour search and block registration. The block
// processes fill the grid every object pass; the rules read and clear it.
#include "board/board.h"

#include <cmath>

#include "world/obj.h"

// A flat array whose layout follows the measured size: x 3, y 2, z 1 is cell 123 on a 10 x 10
// board but cell 33 on a 5 x 4 one. Indices kept from before a size change therefore point
// elsewhere.
BoardCell    BOARD_Grid[BOARD_CELLS];
BoardMap     BOARD_Map;
BoardSizeRec BOARD_Size;
// Everything but the type is zero, so the filler looks idle; it is type 40 that makes the loose
// and absorbable tests turn it down.
static Block BOARD_MakeFiller() {
  Block filler{};
  filler.type = BT_BLOCK1;
  return filler;
}
Block        BOARD_Filler = BOARD_MakeFiller();
int32_t      BOARD_PaletteType;

int32_t GameKind;
int32_t LevelKind = 2;
int32_t LevelEndState;
PlayStateRec PlayState;

// Predicates receive only a cell, so the search hands the colour over here. It keeps its value
// after the search, and a direct call of BOARD_IsOtherColour compares with the last one set.
static int32_t board_recolourTarget;   // colour BOARD_IsOtherColour compares with; 0 = none

/*---- cells ----*/

int32_t BOARD_CellIndexIn(int32_t width, int32_t height, int32_t x, int32_t y, int32_t z) {
  if (width <= 0 || height <= 0) return -1;
  // Without the side tests x = 10 on a board 10 wide would silently become x = 0 of the next row.
  if (x < 0 || x >= width || y < 0 || y >= height || z < 0) return -1;
  // Bounded before multiplying: a level file's coordinates can be any int.
  if (z >= BOARD_CELLS || width > BOARD_CELLS || height > BOARD_CELLS) return -1;
  // Sizes and z up to 2000 can multiply to about 8 billion, beyond 32 bits, hence the 64-bit sum.
  int64_t index = x + (int64_t)width * (y + (int64_t)height * z);
  return index < BOARD_CELLS ? (int32_t)index : -1;
}

int32_t BOARD_CellIndex(int32_t x, int32_t y, int32_t z) {
  return BOARD_CellIndexIn(BOARD_Size.width, BOARD_Size.height, x, y, z);
}

// Truncation towards zero; false when no int32 holds the value.
static bool BOARD_Truncate(float value, int32_t* out) {
  // Written as a negated range so that NaN fails as well; converting such values to int would be
  // undefined.
  if (!(value > -2147483648.0f && value < 2147483648.0f)) return false;
  *out = (int32_t)value;
  return true;
}

static bool BOARD_CellCoords(const Vector& p, int32_t* x, int32_t* y, int32_t* z) {
  return BOARD_Truncate(p.x, x) && BOARD_Truncate(p.y, y) && BOARD_Truncate(p.z, z);
}

int32_t BOARD_CellOfPosition(const Vector& position) {
  int32_t x, y, z;
  if (!BOARD_CellCoords(position, &x, &y, &z)) return -1;
  return BOARD_CellIndex(x, y, z);
}

Block* BOARD_BlockAt(int32_t cell) {
  if (cell < 0 || cell >= BOARD_CELLS) return nullptr;
  return BOARD_Grid[cell].block;
}

void BOARD_ResetFiller() { BOARD_Filler = BOARD_MakeFiller(); }

void BOARD_ClearBlockPointers() {
  // Only the pointers go; visited and offBoard keep their values.
  for (BoardCell& cell : BOARD_Grid) cell.block = nullptr;
}

/*---- predicates ----*/

static bool BOARD_IsIdle(const Block* block) { return block->busyTimer == 0.0f; }

static int32_t BOARD_TypeOf(const Block* block) {
  // A number outside the table counts as Nothing, which keeps the row lookups in bounds.
  return BLOCK_IsValidType(block->type) ? block->type : BT_NOTHING;
}

static bool BOARD_IsBig(int32_t type) { return type >= BT_BLOCK1 && type <= BT_BLOCK4; }

bool BOARD_IsLooseBlock(int32_t cell) {
  const Block* block = BOARD_BlockAt(cell);
  if (!block || !BOARD_IsIdle(block)) return false;
  int32_t type = BOARD_TypeOf(block);
  return type != BT_SCENERY01 && type != BT_BLACKHOLE && !BOARD_IsBig(type);
}

bool BOARD_IsBlackHole(int32_t cell) {
  const Block* block = BOARD_BlockAt(cell);
  return block && block->type == BT_BLACKHOLE;
}

bool BOARD_IsAbsorbable(int32_t cell) {
  const Block* block = BOARD_BlockAt(cell);
  if (!block || !BOARD_IsIdle(block)) return false;
  // The raw type is used here, so an invalid number is rejected instead of passing as Nothing.
  int32_t type = block->type;
  return type >= 0 && type < BT_BLOCK1 && type != BT_MINE && type != BT_BLACKHOLE;
}

bool BOARD_IsMagnet(int32_t cell) {
  const Block* block = BOARD_BlockAt(cell);
  return block && BOARD_IsIdle(block) && block->type == BT_MAGNET;
}

bool BOARD_IsOtherColour(int32_t cell) {
  const Block* block = BOARD_BlockAt(cell);
  if (!block || !BOARD_IsIdle(block)) return false;
  int32_t colour = BLOCK_Types[BOARD_TypeOf(block)].colour;
  // Keeps out colourless blocks (0) and the gem's 99.
  if (colour < 1 || colour > 9) return false;
  return board_recolourTarget == 0 || colour != board_recolourTarget;
}

// The cell one layer up; -1 off the grid.
static int32_t BOARD_CellAbove(int32_t cell) {
  if (cell < 0 || cell >= BOARD_CELLS) return -1;
  int32_t plane = BOARD_Size.width * BOARD_Size.height;
  if (plane <= 0 || cell + plane >= BOARD_CELLS) return -1;
  return cell + plane;
}

bool BOARD_IsBlockAboveMoving(int32_t cell) {
  const Block* block = BOARD_BlockAt(BOARD_CellAbove(cell));
  return block && block->moveProgress != 0.0f;
}

bool BOARD_CanLiftColumn(int32_t cell) {
  if (cell < 0 || cell >= BOARD_CELLS) return false;
  int32_t plane = BOARD_Size.width * BOARD_Size.height;
  if (plane <= 0) return false;
  for (int32_t at = BOARD_CellAbove(cell); at >= 0; at = BOARD_CellAbove(at)) {
    const Block* block = BOARD_Grid[at].block;
    if (!block) return true;
    // Cell index over plane size gives the layer: on 10 x 10, cell 1123 is layer 11 and goes on,
    // 1223 is layer 12 and fails. The empty test comes first, so a gap at layer 12 still allows
    // the lift.
    if (at / plane >= BOARD_LIFT_TOP) return false;
    if (block->moveCode != BLOCK_MOVE_NONE) return false;
    if (!BLOCK_Types[BOARD_TypeOf(block)].falls) return false;
  }
  // The top of the grid is above layer 12, so an occupied walk stops earlier.
  return false;
}

/*---- neighbours ----*/

Block* BOARD_FindNeighbour(const Block* block, BoardPredicate predicate, bool skipBelow,
                           int32_t recolourTarget) {
  // Set before the argument checks, so even a search that returns early changes the target.
  board_recolourTarget = recolourTarget;
  if (!block || !block->object || !predicate) return nullptr;
  int32_t x, y, z;
  if (!BOARD_CellCoords(block->object->transform.position, &x, &y, &z)) return nullptr;
  static const int32_t offsets[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0},
                                        {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  // Down is the last offset, so one try fewer leaves out exactly that direction.
  int32_t tries = skipBelow ? 5 : 6;
  for (int32_t i = 0; i < tries; i++) {
    // Coordinates are at most 2^31 - 1 here; widen before stepping.
    int64_t nx = (int64_t)x + offsets[i][0], ny = (int64_t)y + offsets[i][1],
            nz = (int64_t)z + offsets[i][2];
    if (nx > INT32_MAX || ny > INT32_MAX || nz > INT32_MAX) continue;
    int32_t cell = BOARD_CellIndex((int32_t)nx, (int32_t)ny, (int32_t)nz);
    if (cell != -1 && predicate(cell)) return BOARD_Grid[cell].block;
  }
  return nullptr;
}

Block* BOARD_BlockAbove(const Block* block) {
  if (!block || !block->object) return nullptr;
  int32_t x, y, z;
  if (!BOARD_CellCoords(block->object->transform.position, &x, &y, &z) || z == INT32_MAX) {
    return nullptr;
  }
  Block* above = BOARD_BlockAt(BOARD_CellIndex(x, y, z + 1));
  // Rejecting a block that still carries the teleported mark keeps a fresh emission from being
  // picked up before it moves.
  if (!above || !BOARD_IsIdle(above) || above->teleported) return nullptr;
  int32_t type = BOARD_TypeOf(above);
  if (type == BT_SCENERY01 || type == BT_BLACKHOLE || BOARD_IsBig(type)) return nullptr;
  return above;
}

/*---- registration ----*/

static void BOARD_Enter(int32_t cell, Block* block) {
  if (cell >= 0 && cell < BOARD_CELLS) BOARD_Grid[cell].block = block;
}

void BOARD_RegisterBlock(Block* block, const Object* object) {
  if (!block || !object) return;
  const Vector& p = object->transform.position;
  int32_t x, y, z;
  if (!BOARD_CellCoords(p, &x, &y, &z)) return;
  int32_t size = BLOCK_Types[BOARD_TypeOf(block)].size;
  if (size > 1) {
    for (int32_t k = 0; k < size; k++)
      for (int32_t j = 0; j < size; j++)
        for (int32_t i = 0; i < size; i++) {
          if ((int64_t)x + i > INT32_MAX || (int64_t)y + j > INT32_MAX || (int64_t)z + k > INT32_MAX)
            continue;
          // Runs before the block's own entry, which then replaces the filler in the corner cell;
          // in the other order the block's pointer would be lost. A 2 by 2 block fills 8 cells
          // this way.
          BOARD_Enter(BOARD_CellIndex(x + i, y + j, z + k), &BOARD_Filler);
        }
  }
  // A block between two cells occupies both; each step goes on from the last cell written.
  int32_t cx = x, cy = y, cz = z;
  BOARD_Enter(BOARD_CellIndex(cx, cy, cz), block);
  // At x 2.5, y 1, z 0.5 the cells entered are (2,1,0), (3,1,0) and (3,1,1), but not (2,1,1).
  if (p.x != std::trunc(p.x) && cx < INT32_MAX) BOARD_Enter(BOARD_CellIndex(++cx, cy, cz), block);
  if (p.y != std::trunc(p.y) && cy < INT32_MAX) BOARD_Enter(BOARD_CellIndex(cx, ++cy, cz), block);
  if (p.z != std::trunc(p.z) && cz < INT32_MAX) BOARD_Enter(BOARD_CellIndex(cx, cy, ++cz), block);
}
