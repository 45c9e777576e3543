// The rules pass: what decides the outcome of play each frame, in a fixed
// order against the object pass (the grid holds what the block processes
// registered last frame, and is emptied as the pass's last step).
#include "board/rules.h"

#include <algorithm>
#include <cmath>

#include "board/arcade.h"
#include "board/block.h"
#include "board/move.h"
#include "board/score.h"
#include "board/services.h"
#include "board/special.h"
#include "shell/app.h"
#include "shell/maths.h"
#include "shell/mouse.h"
#include "world/obj.h"

// Scratch space shared by the colour flood and the gem flood. A caller sets BOARD_FloodCount to 0
// before a flood and must use the list before starting the next one.
Block*  BOARD_FloodList[BOARD_CELLS];
int32_t BOARD_FloodCount;
// The gem flood only ever raises this flag, so RULES_MatchGems lowers it before each flood.
static bool rules_gemIncomplete;

const char* const PUZZLE_ImpossibleText =
    "Ooops ... A solution is now impossible !\nPlease use the pause menu to restart the level.";

static const char* const RULES_Fireworks[2][5] = {
    {"PFX_FIREWORK01", "PFX_FIREWORK01A", "PFX_FIREWORK01B", "PFX_FIREWORK01C", "PFX_FIREWORK01D"},
    {"PFX_FIREWORK02", "PFX_FIREWORK02A", "PFX_FIREWORK02B", "PFX_FIREWORK02C", "PFX_FIREWORK02D"},
};

/*---- helpers ----*/

static float RULES_Seconds() { return FrameTimer.scaledFrameSeconds; }

// The compare is exact: a timer with 0.001 s left still keeps the block out of matching.
static bool RULES_IsIdle(const Block* block) { return block->busyTimer == 0.0f; }

// A type outside the table reads as the BT_NOTHING row, so callers can use the result without a
// range check of their own.
static const BlockType& RULES_TypeOf(const Block* block) {
  return BLOCK_Types[BLOCK_IsValidType(block->type) ? block->type : BT_NOTHING];
}

static bool RULES_IsDying(const Block* block) {
  return block && block->object && block->object->state == OBJ_STATE_DYING;
}

// A block without an object counts as standing at the origin, and a tally averages that point in
// with the others.
static Vector RULES_PositionOf(const Block* block) {
  return block->object ? block->object->transform.position : Vector{0.0f, 0.0f, 0.0f};
}

static bool RULES_Arcade() { return GameKind == 3; }

static int32_t RULES_Live(int32_t family) { return BLOCK_Types[family].liveCount; }

static void RULES_ClearVisited() {
  for (BoardCell& cell : BOARD_Grid) cell.visited = 0;
}

// Visited marks keep a cell from being added twice in one search, so the list needs no more than
// BOARD_CELLS entries. The bound check protects the array should a caller forget to reset the
// count.
static void RULES_AddToFlood(Block* block, int32_t cell) {
  if (BOARD_FloodCount < BOARD_CELLS) BOARD_FloodList[BOARD_FloodCount++] = block;
  BOARD_Grid[cell].visited = 1;
}

// A tally of the pop-up's look: life 2 s, rising at 0.5, fading in 0.3 s and out 1.7 s.
static void RULES_BeginTally(float r, float g, float b) {
  SCORE_BeginTally(2.0f, r, g, b, 1.2f, 0);
  SCORE_SetPopupVelocity({0.0f, 0.0f, 1.0f}, 0.5f);
  SCORE_SetPopupFades(0.3f, 1.7f);
}

// Cosmetic only: at an effects level of 0.6 or below the gem goes without the effect, and scoring
// is unaffected.
static void RULES_GemEffect(const Block* block, float lift) {
  if (!block->object || BOARD_Services.effectsLevel() <= 0.6f) return;
  const Transform& t = block->object->transform;
  Vector at = t.position;
  at.z += lift;
  BOARD_Services.spawnEffect("PFX_GONE_GEM", at, t.direction, t.up);
}

/*---- floods ----*/

void BOARD_FloodColour(int32_t x, int32_t y, int32_t z, int32_t type) {
  int32_t cell = BOARD_CellIndex(x, y, z);
  if (cell == -1) return;
  Block* block = BOARD_Grid[cell].block;
  // The visited test is what ends the recursion. A refused block is left unmarked, so it can still
  // start or join another group in the same pass.
  if (!block || BOARD_Grid[cell].visited || !RULES_IsIdle(block)) return;
  // A block of another type joins when both share a real colour; blocks with BLOCK_COLOUR_NONE
  // join only their own exact type. Whether the joining block is matchable is not asked here, as
  // RULES_MatchGroups tests that for the starting block alone.
  if (block->type != type) {
    int32_t colour = RULES_TypeOf(block).colour;
    if (colour == BLOCK_COLOUR_NONE || !BLOCK_IsValidType(type) || colour != BLOCK_Types[type].colour) {
      return;
    }
  }
  RULES_AddToFlood(block, cell);
  if (x > 0) BOARD_FloodColour(x - 1, y, z, type);
  if (x < BOARD_Size.width - 1) BOARD_FloodColour(x + 1, y, z, type);
  if (y > 0) BOARD_FloodColour(x, y - 1, z, type);
  if (y < BOARD_Size.height - 1) BOARD_FloodColour(x, y + 1, z, type);
  if (z > 0) BOARD_FloodColour(x, y, z - 1, type);
  if (z < BOARD_Size.layers - 1) BOARD_FloodColour(x, y, z + 1, type);
}

void BOARD_FloodGems(int32_t x, int32_t y, int32_t z) {
  int32_t cell = BOARD_CellIndex(x, y, z);
  if (cell == -1) return;
  const BoardCell& at = BOARD_Grid[cell];
  // Off-board cells bound the region without spoiling it, while an empty cell on the board makes
  // it incomplete.
  if (at.offBoard || at.visited) return;
  Block* block = at.block;
  if (!block) {
    rules_gemIncomplete = true;
    return;
  }
  // Scenery and big blocks bound a region, as the board's edge does.
  if (block->type == BT_SCENERY01 || (block->type >= BT_BLOCK1 && block->type <= BT_BLOCK4)) return;
  // A wrong or busy block spoils the region but the flood still goes on through it. The whole
  // region is thereby marked visited, and no later gem in it can start a fresh flood that misses
  // the flaw.
  if (!RULES_IsIdle(block) || RULES_TypeOf(block).colour != BLOCK_COLOUR_GEM) rules_gemIncomplete = true;
  RULES_AddToFlood(block, cell);
  if (x > 0) BOARD_FloodGems(x - 1, y, z);
  if (x < BOARD_Size.width - 1) BOARD_FloodGems(x + 1, y, z);
  if (y > 0) BOARD_FloodGems(x, y - 1, z);
  if (y < BOARD_Size.height - 1) BOARD_FloodGems(x, y + 1, z);
}

bool BOARD_GemRegionIncomplete() { return rules_gemIncomplete; }

/*---- points ----*/

int32_t BOARD_GroupPoints(int32_t size) {
  // Sizes 3, 4, 5 and 6 give 25, 50, 100 and 200 per block, and 7 or more give 300. A group of 4
  // is therefore worth 4 x 50 = 200 in all.
  if (size < 3) return 0;
  static const int32_t points[5] = {25, 50, 100, 200, 300};
  return points[size >= 7 ? 4 : size - 3];
}

int32_t BOARD_GroupReaction(int32_t size) {
  if (size < 3) return 0;
  // Sizes 3, 4 and 5 ask for reactions 1, 2 and 3; from 6 on it stays at 4.
  return size >= 6 ? 4 : size - 2;
}

/*---- live counts ----*/

void BOARD_RecountLive() {
  int32_t total = 0;
  for (BlockType& row : BLOCK_Types) {
    // The sum is taken before each row is zeroed, so totalLive holds the counts as they stood
    // before this recount, not the new ones.
    total += row.liveCount;
    row.liveCount = 0;
  }
  PlayState.totalLive = total;
  ObjectProcess process = BOARD_Services.blockProcess;
  // Without a block process there is nothing to search for, and every count stays at zero.
  if (!process) return;
  Object* obj = nullptr;
  while (OBJ_FindByProcess(&OBJ_DynamicList, &obj, process)) {
    if (obj->state == OBJ_STATE_DYING) continue;
    int32_t type = obj->intVars[0];
    if (!BLOCK_IsValidType(type)) continue;
    // Blocks are counted under their family's row, not their own type's, so RULES_Live has to be
    // asked with a family.
    int32_t family = BLOCK_Types[type].family;
    if (BLOCK_IsValidType(family)) BLOCK_Types[family].liveCount++;
  }
}

/*---- the steps of the pass ----*/

static void RULES_FireworksSound() {
  if (BOARD_Services.paused()) return;
  PlayState.fireworksSoundTimer -= RULES_Seconds();
  float timer = PlayState.fireworksSoundTimer;
  // BOARD_Fireworks sets the timer to 1.4 s, so the sounds can start from about 0.9 s after the
  // burst until 1.4 s. Each frame in that window draws its own chance, and below zero the timer
  // has no further effect.
  if (timer > 0.0f && timer < 0.5f && MATH_Chance(20.0f)) {
    BOARD_Services.playSound("SND_FIREWORKS", MATH_RandFloat(30000.0f, 20000.0f));
  }
}

bool BOARD_SelectionIsLive() {
  return BOARD_Services.gameMode() == 2 && PlayState.transitionLevel == 0.0f && !BOARD_Services.paused() &&
         (GameKind != 0 || BOARD_Services.editorIntroClosed());
}

static void RULES_Select() {
  BoardSelectionRec& s = BoardSelection;
  // Pointers to a dying block are dropped before anything else uses them. One dying block clears
  // both, since the highlight usually follows the selection.
  if (RULES_IsDying(s.selected) || RULES_IsDying(s.highlighted)) {
    s.selected = nullptr;
    s.highlighted = nullptr;
  }
  if (!BOARD_SelectionIsLive()) {
    s.selected = nullptr;
    s.highlighted = nullptr;
    return;
  }
  const MouseButtonRec& left = MouseState.button[MOUSE_LEFT];
  // The pick is taken only on the press itself. While the button stays down the selection holds,
  // even when the pointer moves over another block; releasing it lets go.
  if (left.justPressed) s.selected = s.pick;
  if (!left.down) s.selected = nullptr;
  s.highlighted = s.selected ? s.selected : s.pick;
}

// The editor's preview of a big block placed on the highlighted block or tile.
static void RULES_PlacementPreview() {
  PlayState.placementFits = 0;
  const Block* on = BoardSelection.highlighted;
  int32_t palette = BOARD_PaletteType;
  // Only palette types from BT_BLOCK1 up are previewed, and only on top of a block one cell in
  // size.
  if (!on || !on->object || palette < BT_BLOCK1 || palette >= BLOCK_TYPE_COUNT) return;
  if (RULES_TypeOf(on).size != 1) return;
  int32_t size = BLOCK_Types[palette].size;
  const Vector& p = on->object->transform.position;
  // Written as a negated "less than" so that NaN fails it too. Converting NaN or a huge float to
  // an integer below would be undefined.
  if (!(std::fabs(p.x) < 1e6f && std::fabs(p.y) < 1e6f && std::fabs(p.z) < 1e6f)) return;
  int32_t x = (int32_t)p.x, y = (int32_t)p.y, z = (int32_t)p.z;
  // A board tile's record has type 0: the box stands on the tile's own layer.
  if (on->type != BT_NOTHING) z++;
  bool fits = true;
  for (int32_t k = 0; k < size && fits; k++)
    for (int32_t j = 0; j < size && fits; j++)
      for (int32_t i = 0; i < size && fits; i++) {
        // The -1 test must come before the grid is read. A box hanging over the edge, touching a
        // block or standing over a column that is not in the map's shape does not fit, and the
        // first bad cell ends all three loops.
        int32_t cell = BOARD_CellIndex(x + i, y + j, z + k);
        int32_t column = (x + i) + (y + j) * BOARD_Size.width;
        fits = cell != -1 && !BOARD_Grid[cell].block && column < BOARD_COLUMNS &&
               BOARD_Map.shape[column];
      }
  // Blocks are centred on whole x and y but stand on the bottom of their layer. A box of size 2
  // from cell (3, 4, 1) has half = 0.5 and its centre at (3.5, 4.5, 2.0).
  float half = (float)(size - 1) / 2.0f;
  Vector centre{(float)x + half, (float)y + half, (float)z + (float)size / 2.0f};
  if (fits) {
    BOARD_Services.drawSelection(centre, 0.0f, 0.3f, 0.0f, (float)size);
    PlayState.placementFits = 1;
  } else {
    BOARD_Services.drawSelection(centre, 0.3f, 0.0f, 0.0f, (float)size);
  }
}

static void RULES_Pacing() {
  if (GameKind == 3) {
    ARCADE_UpdateSpeed();
    ARCADE_UpdateDrops();
    return;
  }
  if (GameKind == 1 && LevelKind == 3) {
    // Test play of an arcade level drops its budget at the interval it has.
    PlayState.difficulty = 0.1f;
    ARCADE_UpdateDrops();
    return;
  }
  // Difficulty rises over the last 30 s: 45 s left gives -0.5, clamped to 0, then 15 s gives 0.5
  // and 0 s gives 1. The time is last pass's, since RULES_Clock runs later.
  float pressure = 1.0f - PlayState.timeLeft / 30.0f;
  if (pressure < 0.0f) pressure = 0.0f;
  if (pressure > 1.0f) pressure = 1.0f;
  PlayState.difficulty = pressure;
}

static void RULES_MatchGroups() {
  RULES_ClearVisited();
  int32_t crystalsSeen = 0, crystalGroup = 0;
  bool crystalGroups = false;   // more than one crystal group of three or more
  for (int32_t x = 0; x < BOARD_Size.width; x++)
    for (int32_t y = 0; y < BOARD_Size.height; y++)
      for (int32_t z = 0; z < BOARD_Size.layers; z++) {
        int32_t cell = BOARD_CellIndex(x, y, z);
        if (cell == -1) continue;
        Block* block = BOARD_Grid[cell].block;
        if (!block) continue;
        // Counted before the visited and idle tests, so a crystal that is still moving also counts
        // and holds back the clearing of the rest.
        if (block->type == BT_CRYSTAL) crystalsSeen++;
        if (BOARD_Grid[cell].visited || !RULES_IsIdle(block) || !RULES_TypeOf(block).matchable) continue;
        int32_t type = block->type;
        BOARD_FloodCount = 0;
        // The flood marks the group whatever its size, so a pair is examined once and not again
        // from its second block.
        BOARD_FloodColour(x, y, z, type);
        const float* popup = BLOCK_Types[type].popup;
        RULES_BeginTally(popup[0] * 3.0f, popup[1] * 3.0f, popup[2] * 3.0f);
        int32_t size = BOARD_FloodCount;
        if (size < 3) continue;
        // Crystal groups are only noted here; whether they go is decided after the whole board has
        // been searched.
        if (type == BT_CRYSTAL) {
          if (crystalGroup == 0) crystalGroup = size;
          else crystalGroups = true;
          continue;
        }
        BOARD_Services.playSound("SND_SCORE01", 0.0f);
        BOARD_Services.mascotReact(BOARD_GroupReaction(size));
        int32_t points = BOARD_GroupPoints(size);
        for (int32_t i = 0; i < size; i++) {
          Block* member = BOARD_FloodList[i];
          SCORE_AddToTally(points, RULES_PositionOf(member));
          int32_t disco = RULES_TypeOf(member).disco;
          if (disco != 0) BOARD_Services.setDiscoPattern(disco);
          BLOCK_SetGone(member, BLOCK_GONE_MATCHED);
        }
        // Outside arcade play the tally is filled but not committed, so it shows no pop-up and
        // adds no score; the next RULES_BeginTally discards it.
        if (RULES_Arcade()) SCORE_CommitTally();
      }
  // Crystals go only all together, as one group.
  if (crystalsSeen == 0 || crystalGroup != crystalsSeen || crystalGroups) return;
  RULES_BeginTally(0.5f, 0.5f, 0.5f);
  for (int32_t x = 0; x < BOARD_Size.width; x++)
    for (int32_t y = 0; y < BOARD_Size.height; y++)
      for (int32_t z = 0; z < BOARD_Size.layers; z++) {
        Block* block = BOARD_BlockAt(BOARD_CellIndex(x, y, z));
        if (!block || block->type != BT_CRYSTAL) continue;
        BLOCK_SetGone(block, BLOCK_GONE_MATCHED);
        SCORE_AddToTally(100, RULES_PositionOf(block));
        RULES_GemEffect(block, 0.0f);
      }
  BOARD_Fireworks(2, 8);
  if (RULES_Arcade()) SCORE_CommitTally();
}

static void RULES_ClearGems(int32_t count) {
  BOARD_Services.setDiscoPattern(8);
  if (BOARD_Services.effectsLevel() > 0.9f) BOARD_Services.flash(7);
  // This is the value of each gem, so a region's total grows with the square of its size. Four
  // gems with no chain give 1 x 4 x 50 = 200 each, 800 in all; with chainCount at 1 the same
  // region gives 1600.
  int32_t points = (PlayState.chainCount + 1) * count * 50;
  RULES_BeginTally(0.5f, 0.5f, 0.5f);
  for (int32_t i = 0; i < count; i++) {
    Block* gem = BOARD_FloodList[i];
    BLOCK_SetGone(gem, BLOCK_GONE_FADE);
    SCORE_AddToTally(points, RULES_PositionOf(gem));
    RULES_GemEffect(gem, 0.5f);
  }
  if (RULES_Arcade()) SCORE_CommitTally();
  BOARD_Services.playSound("SND_SCORE02", 0.0f);
  BOARD_Fireworks(2, 8);
  // Set after the points are worked out, so the first region of a chain scores with a factor of 1
  // and the next one with 2, even within the same pass.
  PlayState.chainTimer = 10.0f;
  PlayState.chainCount++;
}

static void RULES_MatchGems() {
  // The colour search leaves its marks in the grid, and they would hide gems from this search.
  RULES_ClearVisited();
  for (int32_t z = 0; z < BOARD_Size.layers; z++)
    for (int32_t x = 0; x < BOARD_Size.width; x++)
      for (int32_t y = 0; y < BOARD_Size.height; y++) {
        const Block* block = BOARD_BlockAt(BOARD_CellIndex(x, y, z));
        if (!block || RULES_TypeOf(block).colour != BLOCK_COLOUR_GEM) continue;
        BOARD_FloodCount = 0;
        rules_gemIncomplete = false;
        BOARD_FloodGems(x, y, z);
        // A gem already reached by an earlier flood leaves the count at 0 and the flag down.
        // Without the count test it would be taken for a complete region of no gems, which would
        // still raise the chain.
        if (!rules_gemIncomplete && BOARD_FloodCount > 0) RULES_ClearGems(BOARD_FloodCount);
      }
}

static void RULES_Clock() {
  if (GameKind == 0) {
    PlayState.timeLeft = (float)PlayState.timeLimit;
    return;
  }
  float before = PlayState.timeLeft;
  PlayState.timeLeft -= RULES_Seconds();
  if (GameKind == 2) {
    // Comparing the time before and after the step makes each reaction fire once, on the frame
    // that crosses the mark. The clamp to 0 comes after, so the next frame starts with before at 0
    // and the second test stays quiet.
    if (before > 5.0f && PlayState.timeLeft <= 5.0f) BOARD_Services.mascotReact(10);
    if (before > 0.0f && PlayState.timeLeft <= 0.0f) BOARD_Services.mascotReact(9);
  }
  if (PlayState.timeLeft < 0.0f) PlayState.timeLeft = 0.0f;
}

// What must go before a puzzle is solved: gems, crystals and the colours. The loop relies on the
// colour families lying in one unbroken run from BT_RED to BT_YELLOW. Other families, such as
// bombs or teleporters, do not hold up completion.
static int32_t RULES_Remaining() {
  int32_t n = RULES_Live(BT_GEM) + RULES_Live(BT_CRYSTAL);
  for (int32_t family = BT_RED; family <= BT_YELLOW; family++) n += RULES_Live(family);
  return n;
}

static void RULES_Fill() {
  int32_t columns = 0;
  for (int32_t y = 0; y < BOARD_Size.height; y++)
    for (int32_t x = 0; x < BOARD_Size.width; x++) {
      int32_t column = x + y * BOARD_Size.width;
      if (column < BOARD_COLUMNS && BOARD_Map.shape[column]) columns++;
    }
  // Whole-number division: 47 blocks over 36 columns read as 1.
  PlayState.averageFill = columns > 0 ? RULES_Remaining() / columns : 0;
}

// The top of what stands on the board: a block not falling reaches its
// layer plus its size. The filler counts for nothing: it covers the box of a
// big block, counted by itself, or the cell of a block dropped last frame
// whose record comes this frame (counted, every arcade drop read for a frame
// as a tower up to the drop layer, and the danger flag came on with it).
constexpr int32_t kBiggestBlock = 4;   // Block4's size: the most layers one block covers

static void RULES_StackHeight() {
  int32_t height = 0;
  // The search goes down from the top and stops once even the biggest block could not beat the
  // height found. With height 6, layer 3 is still searched since 3 + 4 = 7, but layer 2 is not.
  for (int32_t z = BOARD_Size.layers - 1; z >= 0 && z + kBiggestBlock > height; z--)
    for (int32_t y = 0; y < BOARD_Size.height; y++)
      for (int32_t x = 0; x < BOARD_Size.width; x++) {
        const Block* block = BOARD_BlockAt(BOARD_CellIndex(x, y, z));
        if (!block || block == &BOARD_Filler || block->moveCode == BLOCK_MOVE_FALL) continue;
        const int32_t top = std::min(z + std::max(RULES_TypeOf(block).size, 1), BOARD_Size.layers);
        if (top > height) height = top;
      }
  PlayState.stackHeight = height;
  // Closes a share of the gap each frame, with a time constant of 1.5 s: a frame of 0.03 s moves
  // it by 1/50 of the difference.
  PlayState.smoothedStackHeight +=
      (RULES_Seconds() / 1.5f) * ((float)height - PlayState.smoothedStackHeight);
}

void BOARD_UpdateRules() {
  bool paused = BOARD_Services.paused();
  RULES_FireworksSound();
  BOARD_UpdateSounds();
  BOARD_UpdateSelection();
  TELE_EmitQueued();
  ARCADE_UpdateWaves();
  RULES_Select();
  if (GameKind == 0) RULES_PlacementPreview();
  // RULES_Select has used the pick by now. Clearing it here means a block no longer under the
  // pointer is not selected from an old pick next frame.
  BoardSelection.pick = nullptr;
  BoardSelection.pickDistance = 0.0f;
  RULES_Pacing();
  // Must come before RULES_Remaining is asked further down, which reads these counts.
  BOARD_RecountLive();
  bool playing = !paused && PlayState.transitionLevel == 0.0f;
  if (playing && GameKind != 0) {
    // Colour matching waits until this cooldown has run out, while gem regions are still checked
    // below. The frame that brings it to 0 does not match yet; the next one does.
    if (PlayState.recolourCooldown > 0.0f) {
      PlayState.recolourCooldown -= RULES_Seconds();
      if (PlayState.recolourCooldown < 0.0f) PlayState.recolourCooldown = 0.0f;
    } else {
      PlayState.recolourCooldown = 0.0f;
      RULES_MatchGroups();
    }
    RULES_MatchGems();
    BOARD_UpdateAbsorbers();
    BOARD_UpdateSpecials();
    BOARD_UpdateClones();
  } else {
    // Absorbers list themselves every frame, in the editor and in a pause
    // too; a list kept past this pass could name a block deleted meanwhile.
    BoardMoves.absorberCount = 0;
  }
  if (GameKind == 3) ARCADE_UpdateLevel();
  if (playing) RULES_Clock();
  // PUZZLE_LevelComplete moves LevelEndState off 0, which keeps this from running again on the
  // following frames.
  if (GameKind == 2 && LevelEndState == 0 && RULES_Remaining() == 0) {
    BOARD_Services.holdOrbit();
    PUZZLE_LevelComplete();
  }
  if (GameKind == 2) PlayState.danger = PlayState.timeLeft <= 5.0f ? 1 : 0;
  // The height is the one measured at the end of the previous pass, because RULES_StackHeight runs
  // further down.
  if (GameKind == 3) PlayState.danger = PlayState.stackHeight >= 10 ? 1 : 0;
  // Slides, gravity and the height all read the grid, so they have to finish before the block
  // pointers are cleared in the last step.
  BOARD_ProcessSlides();
  BOARD_ApplyGravity();
  RULES_Fill();
  RULES_StackHeight();
  for (float& ceiling : BOARD_Map.ceilings) ceiling = BOARD_OPEN_CEILING;
  BOARD_ClearBlockPointers();
}

/*---- completion and dead ends ----*/

int32_t PUZZLE_Stars(float timeLeft, int32_t bestTime, int32_t timeLimit) {
  if (timeLimit == 0 || bestTime <= 0) return 5;
  // The factor 5.2 gives some slack at the top: five stars need about 96% of the best time. With a
  // best time of 60 s, 45 s left gives 3.9, so 3 stars, and 10 s gives 0.87, raised to 1.
  float stars = timeLeft / (float)bestTime * 5.2f;
  if (!(stars < 5.0f)) return 5;
  if (!(stars >= 1.0f)) return 1;
  return (int32_t)stars;
}

void PUZZLE_LevelComplete() {
  // Both branches set LevelEndState away from 0: 2 with the result recorded, or 4 with the stars
  // set for a custom pack.
  if (!BOARD_Services.customPack()) {
    LevelEndState = 2;
    BOARD_Services.recordResult();
    return;
  }
  BOARD_Services.setStars(PUZZLE_Stars(PlayState.timeLeft, PlayState.bestTime, PlayState.timeLimit));
  LevelEndState = 4;
}

bool PUZZLE_IsImpossible() {
  static const int32_t changers[] = {BT_CLONE, BT_RESPRAY_RED, BT_BOMB3, BT_TELE, BT_BLACKHOLE};
  // While any of these families is on the board the colours may still change, so the level is not
  // called impossible.
  for (int32_t family : changers)
    if (RULES_Live(family) != 0) return false;
  for (int32_t family = BT_RED; family <= BT_YELLOW; family++) {
    // A group needs three blocks, so a colour with 1 or 2 left can never go. Zero is fine, as that
    // colour is already cleared.
    int32_t n = RULES_Live(family);
    if (n == 1 || n == 2) return true;
  }
  return false;
}

void PUZZLE_CheckImpossible() {
  if (GameKind != 2 || PlayState.transitionLevel != 0.0f) return;
  if (PUZZLE_IsImpossible()) BOARD_Services.drawNotice(PUZZLE_ImpossibleText);
}

/*---- fireworks and sounds ----*/

void BOARD_Fireworks(int32_t set, int32_t count) {
  if (BOARD_Services.effectsLevel() > 0.8f && (set == 1 || set == 2)) {
    float depth = set == 1 ? 20.0f : 10.0f;
    for (int32_t i = 0; i < count; i++) {
      // The bursts are spread evenly on a circle of radius 30: with a count of 8 they stand 45
      // degrees apart. After the fifth, the effect names start over.
      float a = (float)i * MATH_TWO_PI / (float)count;
      Vector at{30.0f * cosf(a), 30.0f * sinf(a), -MATH_RandFloat(70.0f, depth)};
      BOARD_Services.spawnEffect(RULES_Fireworks[set - 1][i % 5], at, {1.0f, 0.0f, 0.0f},
                                 {0.0f, 0.0f, 1.0f});
    }
  }
  // Set even when the effects level is too low for the burst to be drawn, so the sound is still
  // heard.
  PlayState.fireworksSoundTimer = 1.4f;
}

void BOARD_UpdateSounds() {
  PlayState.landingSoundCooldown -= FrameTimer.smoothedFrameSeconds;
  if (PlayState.landingSoundCooldown < 0.0f) PlayState.landingSoundCooldown = 0.0f;
  if (PlayState.slideFlag && PlayState.transitionLevel == 0.0f) {
    BOARD_Services.requestEmitter(BOARD_EMITTER_SLIDING, 1.0f);
  }
  // Cleared every frame, so the sliding sound is requested only while something keeps setting the
  // flag.
  PlayState.slideFlag = 0;
  // The level sways between 0.70 and 1.00. A rumble of 0.2 gives each frame a 20% chance of
  // dropping to silence, which makes the sound stutter.
  float level = 0.85f + 0.15f * sinf(FrameTimer.realClock);
  float rumble = BOARD_Services.rumble();
  if (rumble != 0.0f && MATH_Chance(rumble * 100.0f)) level = 0.0f;
  level *= MATH_EaseIn(1.0f - PlayState.transitionLevel);
  BOARD_Services.setEmitterMax(BOARD_EMITTER_THRUSTERS, level);
  BOARD_Services.requestEmitter(BOARD_EMITTER_THRUSTERS, 1.0f);
}
