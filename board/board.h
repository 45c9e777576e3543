// The board grid and the board map of the current level: the cells the block
// processes register in every object pass and the rules read the next frame,
// the cell-index arithmetic, the cell predicates of the neighbour search, the
// Block record every block object carries, and the shared play state.
// All of it is plain data, so the rules can run on it without a scheduler.
#pragma once
#include <cstdint>

#include "board/blocktype.h"
#include "render/vec.h"

struct Object;

constexpr int32_t BOARD_CELLS = 2000;        // 10 x 10 columns over 14 + 4 layers fit
constexpr int32_t BOARD_MAX_SIDE = 10;       // columns along x and rows along y
constexpr int32_t BOARD_COLUMNS = BOARD_MAX_SIDE * BOARD_MAX_SIDE;
constexpr int32_t BOARD_LAYERS = 14;
constexpr int32_t BOARD_LIFT_TOP = 12;       // a stack reaching this layer cannot be lifted
constexpr float   BOARD_OPEN_CEILING = 1000.0f;

// Move codes of a Block.
enum : int32_t {
  BLOCK_MOVE_NONE = 0,
  BLOCK_MOVE_MINUS_X = 1,
  BLOCK_MOVE_PLUS_X = 2,
  BLOCK_MOVE_MINUS_Y = 3,
  BLOCK_MOVE_PLUS_Y = 4,
  BLOCK_MOVE_FALL = 16,
  BLOCK_MOVE_HOP = 256,   // added to a direction: the rising half of a hop
};

// Removal states of a Block.
enum : int32_t {
  BLOCK_ALIVE = 0,
  BLOCK_GONE_MATCHED = 1,     // shrink and rise
  BLOCK_GONE_SWALLOWED = 2,   // fly into the object that took it
  BLOCK_GONE_AT_ONCE = 3,
  BLOCK_GONE_FADE = 4,
};

// One per block object; the object's buffer slot points to it.
struct Block {
  Object*  object;          // its position is the block's position
  int32_t  type;            // changed by the rules to recolour, count down, crumble
  uint8_t  falling;
  float    moveProgress;    // 1 at the start of a move or fall, down to 0 at rest
  Vector   start;
  Vector   target;
  int32_t  moveCode;        // BLOCK_MOVE_*
  float    busyTimer;       // idle when 0
  uint8_t  playerMove;
  int32_t  gravityStamp;    // last gravity pass that handled it
  int32_t  slideDirection;  // 1..4, 0 none
  int32_t  teleported;      // set from an emission until its next move starts
  float    emerge;
  float    crumbleTimer;
  float    absorbCooldown;
  int32_t  removalState;    // BLOCK_ALIVE, BLOCK_GONE_*
  Object*  removalTarget;   // the black hole or teleporter that took it
  int32_t  animState;
  float    animTimer;
  float    bobHeight;
  float    tilt;
  float    secondTilt;
  int32_t  bombCounter;
  float    fuse;            // 0 = not lit
  float    highlight;       // 0 = not drawn
};

struct BoardCell {
  uint8_t visited;    // flood fills and the matching scan
  uint8_t offBoard;   // the column lies outside the board shape
  Block*  block;      // none, a block, or the filler record
};

struct BoardMap {
  int32_t width;                    // 1..10
  int32_t height;                   // 1..10
  int32_t layers;                   // always 14
  uint8_t shape[BOARD_COLUMNS];     // 1 where column x + y x width is on the board
  float   ceilings[BOARD_COLUMNS];  // highest z a block may move at; open = 1000
};

// The measured size, copied from the map whenever a level is made, read or started.
struct BoardSizeRec {
  int32_t width;
  int32_t height;
  int32_t layers;
  int32_t cells;    // width x height x layers
};

extern BoardCell    BOARD_Grid[BOARD_CELLS];
extern BoardMap     BOARD_Map;
extern BoardSizeRec BOARD_Size;
extern Block        BOARD_Filler;       // type 40, no object: the extra cells of big blocks
extern int32_t      BOARD_PaletteType;  // the type the editor places

// Play state shared by the board's rules, the HUD and the mascot.
extern int32_t GameKind;        // 0 editor, 1 test play, 2 puzzle, 3 arcade
extern int32_t LevelKind;       // of the loaded level: 2 puzzle, 3 arcade
extern int32_t LevelEndState;   // 0 playing, 1 restart, 2 solved, 3 failed or over, 4 finished

struct PlayStateRec {
  float   transitionLevel = 0;      // 1 while the level fades in or out
  int32_t movesMade = 0;
  int32_t moveLimit = 0;            // 0 = none
  float   timeLeft = 0;
  int32_t timeLimit = 0;
  int32_t bestTime = 0;
  int32_t score = 0;
  float   arcadeMinutes = 0;
  float   difficulty = 0;
  int32_t arcadeLevel = 0;
  float   dropTimer = 0;
  float   dropInterval = 0;
  int32_t nextDropType = 0;
  int32_t dropsBudget = 0;
  float   waveTimer = 0;
  float   waveWarningTimer = 0;
  int32_t waveType = 0;
  int32_t waveDropsLeft = 0;
  int32_t waveCounter = 0;
  uint8_t skipNextWave = 0;
  int32_t quickDropRun = 0;
  int32_t gemsInARow = 0;
  int32_t bombCountdown = -1;
  float   levelUpBanner = 0;
  int32_t chainCount = 0;
  float   chainTimer = 0;
  float   recolourCooldown = 0.1f;
  float   landingSoundCooldown = 0.5f;
  uint8_t slideFlag = 0;
  float   fireworksSoundTimer = 0;
  float   teleCooldown = 0;
  int32_t stackHeight = 0;          // highest layer holding a block not falling, plus one
  float   smoothedStackHeight = 0;
  int32_t averageFill = 0;
  int32_t totalLive = 0;
  uint8_t danger = 0;
  uint8_t gameOver = 0;
  float   dangerMeter = 0;
  uint8_t placementFits = 0;        // the editor's big-block preview fits
};
extern PlayStateRec PlayState;

/*---- cells ----*/

// x + width x (y + height x z) for the given size; -1 off the columns, below
// layer 0, or at 2000 and beyond. No test against the top layer.
int32_t BOARD_CellIndexIn(int32_t width, int32_t height, int32_t x, int32_t y, int32_t z);
// The same with the measured size.
int32_t BOARD_CellIndex(int32_t x, int32_t y, int32_t z);
// The cell of a position truncated towards zero; -1 for coordinates no int holds.
int32_t BOARD_CellOfPosition(const Vector& position);
// The block registered in a cell; none for an empty cell or an index off the grid.
Block*  BOARD_BlockAt(int32_t cell);
// The filler zeroed with type 40 again (after an immediate registration set it).
void    BOARD_ResetFiller();
// Every cell's block pointer cleared (the rules' last step, and a board clear).
void    BOARD_ClearBlockPointers();

/*---- predicates: each takes a cell index ----*/

using BoardPredicate = bool (*)(int32_t cell);

bool BOARD_IsLooseBlock(int32_t cell);        // idle, not Scenery01, BlackHole or big
bool BOARD_IsBlackHole(int32_t cell);
bool BOARD_IsAbsorbable(int32_t cell);        // idle, below 40, not Mine or BlackHole
bool BOARD_IsMagnet(int32_t cell);            // idle Magnet
bool BOARD_IsOtherColour(int32_t cell);       // idle, colour 1..9 other than the recolour target
bool BOARD_IsBlockAboveMoving(int32_t cell);  // the cell above holds a block with move progress
// Walks up from the cell above while occupied: false at layer 12 or higher, a
// move code, or a block that does not fall; true at the first empty cell.
bool BOARD_CanLiftColumn(int32_t cell);

// Sets the recolour target colour, then tries +x, -x, +y, -y, +z and, unless
// skipBelow, -z of the block's cell; the first block the predicate accepts.
Block* BOARD_FindNeighbour(const Block* block, BoardPredicate predicate, bool skipBelow,
                           int32_t recolourTarget);
// The idle block directly above that is not Scenery01, BlackHole or big and
// has moved since a teleporter emitted it; none otherwise.
Block* BOARD_BlockAbove(const Block* block);

// Enters the block in every cell it covers at the object's position: a big
// block's box first gets the filler, then its own cell and, for fractional
// x, y, z, the next cell along each in turn. Cells off the grid are skipped.
void BOARD_RegisterBlock(Block* block, const Object* object);
