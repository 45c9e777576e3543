// Arcade pacing: the clock, drops, waves, level-ups, the drop generator and
// the start fill, driven by the rules pass and the level start.
#include "board/arcade.h"

#include "board/rules.h"
#include "board/services.h"
#include "shell/app.h"
#include "shell/maths.h"
#include "world/obj.h"

// The arcade clock, PlayState.arcadeMinutes, sets the pace: ARCADE_UpdateSpeed advances it and
// derives the difficulty and drop interval, and ARCADE_UpdateLevel derives the level that waves,
// drops and colours depend on. ARCADE_UpdateWaves only arms a wave by setting its type and drop
// count; ARCADE_UpdateDrops then spends that count, putting the wave's block in place of the
// generated one. The start fill, the drop reset and the drops share ARCADE_NextBlock, so its bomb
// countdown, gem run and colour bag carry over from one to the next.
const ArcadeSpeedPoint ARCADE_Speeds[] = {
    {0, 6.0f},     {5, 5.0f},     {10, 4.0f},    {14, 3.0f},    {18, 2.0f},  {21, 1.5f},
    {24, 1.3f},    {26, 1.1f},    {28, 1.0f},    {32, 0.8f},    {40, 0.4f},  {-1, 0.0f},
};

static uint8_t arcade_bag[5];                    // colour slots drawn in this cycle
static int32_t arcade_fill[ARCADE_FILL_CELLS];   // types the start fill placed, -1 none

static float ARCADE_Seconds() { return FrameTimer.scaledFrameSeconds; }

static float ARCADE_Difficulty() {
  float d = PlayState.arcadeMinutes / 25.0f;
  return d > 1.0f ? 1.0f : d;
}

/*---- the curve and the levels ----*/

float ARCADE_IntervalAt(float minutes) {
  const ArcadeSpeedPoint* p = ARCADE_Speeds;
  if (!(minutes > p[0].minutes)) return p[0].seconds;
  // Looks one point ahead, so p stops on the last real point and never on the -1 end mark. The
  // points must be in rising order of minutes.
  for (; p[1].minutes >= 0.0f; p++) {
    if (minutes < p[1].minutes) {
      // At 2.5 minutes, between {0, 6} and {5, 5}, f is 0.5 and the interval 5.5 s.
      float f = (minutes - p[0].minutes) / (p[1].minutes - p[0].minutes);
      return p[0].seconds + f * (p[1].seconds - p[0].seconds);
    }
  }
  return p[0].seconds;   // past the last point its interval holds
}

int32_t ARCADE_LevelAt(float minutes) {
  float level = minutes / 0.3f;
  // Capped before the cast, since converting a float too large for int32_t is undefined; the
  // negated test catches NaN as well.
  if (!(level < 1e6f)) level = 1e6f;
  return level < 1.0f ? 1 : (int32_t)level;
}

int32_t ARCADE_WaveDivisor(int32_t level) {
  if (level <= 20) return 4;
  if (level <= 40) return 3;
  if (level <= 65) return 2;
  return 1;
}

void ARCADE_UpdateSpeed() {
  PlayState.difficulty = ARCADE_Difficulty();
  // While any of these holds, the clock stands still and the last interval stays in force.
  if (PlayState.transitionLevel != 0.0f || BOARD_Services.paused() || PlayState.danger) return;
  PlayState.arcadeMinutes += ARCADE_Seconds() / 60.0f;
  PlayState.dropInterval = ARCADE_IntervalAt(PlayState.arcadeMinutes);
}

/*---- the drop generator ----*/

int32_t ARCADE_NextBlock() {
  PlayState.bombCountdown--;
  if (PlayState.bombCountdown < 1) {
    // Only a countdown that lands on 0 gives a bomb; one already at 0 or below is just rearmed.
    // The reload grows from 15 calls at difficulty 0 to 95 at 1, so bombs get rarer.
    bool due = PlayState.bombCountdown == 0;
    PlayState.bombCountdown = (int32_t)(15.0f + 80.0f * PlayState.difficulty);
    if (due) {
      PlayState.gemsInARow = 0;
      return BT_BOMB3;
    }
  }
  // The chance is drawn even when two gems have already come in a row. Swapping the operands would
  // change the sequence a seed gives.
  if (MATH_Chance(40.0f) && PlayState.gemsInARow < 2) {
    PlayState.gemsInARow++;
    return BT_GEM;
  }
  PlayState.gemsInARow = 0;
  return ARCADE_PickColour();
}

int32_t ARCADE_PickColour() {
  int32_t level = PlayState.arcadeLevel;
  int32_t n = level < 5 ? 3 : level < 12 ? 4 : 5;
  int32_t i = MATH_RandInt(0, n);
  int32_t steps = 0;
  // Steps from a random slot to the next one not yet drawn: with n 3, slots 0 and 1 drawn and i 0,
  // it ends on 2. After n steps i is back where it began, and that colour opens the new cycle.
  while (arcade_bag[i] && steps < n) {
    i = i + 1 == n ? 0 : i + 1;
    steps++;
  }
  if (steps == n) {
    for (uint8_t& slot : arcade_bag) slot = 0;   // every colour drawn: a new cycle
  }
  arcade_bag[i] = 1;
  float statics = level > 70 ? 30.0f : level > 55 ? 15.0f : level > 40 ? 5.0f : 0.0f;
  // The colour slot is an offset into both runs of types, so scenery and plain colours must keep
  // the same order.
  if (statics > 0.0f && MATH_Chance(statics)) return BT_RED_SCENERY + i;
  return BT_RED + i;
}

void ARCADE_ResetColours() {
  for (uint8_t& slot : arcade_bag) slot = 0;
}

// x and y are written only on success. The probing is random, so false does not prove that every
// column is closed.
bool BOARD_RandomOpenColumn(int32_t* x, int32_t* y) {
  int32_t width = BOARD_Size.width, height = BOARD_Size.height;
  if (width < 1 || height < 1) return false;
  for (int32_t tries = 0; tries < 100; tries++) {
    int32_t cx = MATH_RandInt(0, width), cy = MATH_RandInt(0, height);
    int32_t column = cx + cy * width;
    if (column < 0 || column >= BOARD_COLUMNS) continue;
    if (BOARD_Map.ceilings[column] > 999.0f && BOARD_Map.shape[column]) {
      *x = cx;
      *y = cy;
      return true;
    }
  }
  return false;
}

/*---- the start fill ----*/

bool ARCADE_FillCellIs(int32_t cell, int32_t dx, int32_t dy, int32_t dz, int32_t type) {
  int64_t index = cell + ((int64_t)BOARD_Size.height * dz + dy) * BOARD_Size.width + dx;
  if (index < 0 || index >= ARCADE_FILL_CELLS) return false;
  return arcade_fill[index] == type;
}

// Cells of the window around a fill cell holding the type: the 8 around it
// in its layer and the 9 under each of the two layers below.
static int32_t ARCADE_Alike(int32_t cell, int32_t type) {
  int32_t n = 0;
  // The fill works from the bottom up, so the layers above hold nothing to compare yet.
  for (int32_t dz = 0; dz >= -2; dz--)
    for (int32_t dy = -1; dy <= 1; dy++)
      for (int32_t dx = -1; dx <= 1; dx++) {
        if (dz == 0 && dx == 0 && dy == 0) continue;
        n += ARCADE_FillCellIs(cell, dx, dy, dz, type);
      }
  return n;
}

void ARCADE_FillBoard(int32_t layers) {
  // Set before the loop because ARCADE_NextBlock reloads its bomb countdown from it.
  PlayState.difficulty = ARCADE_Difficulty();
  for (int32_t& t : arcade_fill) t = -1;
  for (int32_t z = 0; z < layers; z++)
    for (int32_t y = 0; y < BOARD_Size.height; y++)
      for (int32_t x = 0; x < BOARD_Size.width; x++) {
        int32_t column = x + y * BOARD_Size.width;
        int32_t cell = BOARD_CellIndex(x, y, z);
        if (cell == -1 || column >= BOARD_COLUMNS || !BOARD_Map.shape[column]) continue;
        if (BOARD_Grid[cell].block) continue;
        int32_t type;
        if (MATH_Chance(15.0f)) {
          type = BT_GEM;
        } else {
          type = ARCADE_NextBlock();
          if (type == BT_BOMB3) type = BT_GEM;
          // A gem is the fallback and is not tested again, so gems may lie beside any number of
          // gems.
          if (ARCADE_Alike(cell, type) >= 2) type = BT_GEM;
        }
        BOARD_Services.spawnBlock({(float)x, (float)y, (float)z}, type, false, false);
        // Cells past the array still get blocks, but later cells do not see them as neighbours.
        if (cell < ARCADE_FILL_CELLS) arcade_fill[cell] = type;
      }
}

void BOARD_ResetDrop() {
  if (GameKind == 2 || GameKind == 3) PlayState.transitionLevel = 1.0f;
  PlayState.nextDropType = ARCADE_NextBlock();
  PlayState.dropTimer = 0.0f;
}

/*---- the rules pass's steps ----*/

static void ARCADE_StartWave() {
  BOARD_Services.mascotReact(22);
  PlayState.waveWarningTimer = 3.0f;
  PlayState.dropTimer = 0.0f;
  int32_t r = MATH_RandInt(0, 100);
  int32_t type = r < 30 ? 0 : r < 50 ? 1 : r < 70 ? 2 : 3;
  int32_t level = PlayState.arcadeLevel;
  // Above level 70 both lines apply, and the shares of types 0 to 3 go from 30, 20, 20, 30 to
  // about 40, 10, 10, 40.
  if (level > 60 && type == 2 && MATH_Chance(50.0f)) type = 0;
  if (level > 70 && type == 1 && MATH_Chance(50.0f)) type = 3;
  static const int32_t drops[4] = {10, 8, 4, 10};
  PlayState.waveType = type;
  PlayState.waveDropsLeft = drops[type];
}

void ARCADE_UpdateWaves() {
  if (PlayState.waveTimer == 0.0f) return;
  PlayState.waveTimer -= ARCADE_Seconds();
  // Reaching 0 exactly counts too: the timer stops there and would never fire.
  if (PlayState.waveTimer > 0.0f) return;
  PlayState.waveTimer = 0.0f;
  // A skipped wave leaves waveCounter alone, so it does not count towards the divisor.
  if (PlayState.skipNextWave) {
    PlayState.skipNextWave = 0;
    return;
  }
  PlayState.waveCounter++;
  // At level 30 the divisor is 3, so counts 3, 6 and 9 start waves.
  if (PlayState.waveCounter % ARCADE_WaveDivisor(PlayState.arcadeLevel) != 0) return;
  ARCADE_StartWave();
}

static int32_t ARCADE_WaveBlock(int32_t waveType) {
  switch (waveType) {
    case 0: return ARCADE_PickColour();
    case 1: return BT_CLONE;
    case 2: return BT_BOMB1;
    default: return BT_GEM;
  }
}

void ARCADE_UpdateDrops() {
  bool testPlay = GameKind == 1;
  // Refilled on every pass outside test play, so the budget limits only GameKind 1.
  if (!testPlay) PlayState.dropsBudget = 10;
  if (PlayState.dropsBudget <= 0 || BOARD_Services.paused() || PlayState.transitionLevel != 0.0f) return;
  PlayState.dropTimer -= ARCADE_Seconds();
  if (!(PlayState.dropTimer < 0.0f) || PlayState.dangerMeter != 0.0f) return;
  int32_t x, y;
  // The timer is still below 0 here, so a failed search is repeated on the next pass.
  if (!BOARD_RandomOpenColumn(&x, &y)) return;
  PlayState.dropTimer = PlayState.dropInterval;
  // Drawn during waves too, so the bomb countdown keeps moving although the wave replaces the
  // type.
  int32_t type = ARCADE_NextBlock();
  bool twice = MATH_Chance(50.0f);
  if (type >= BT_RED_SCENERY && type <= BT_YELLOW_SCENERY) twice = false;
  if (PlayState.waveDropsLeft > 0) {
    // Wave blocks follow each other at 0.1 s; the last one leaves the normal interval standing.
    if (--PlayState.waveDropsLeft > 0) PlayState.dropTimer = 0.1f;
    type = ARCADE_WaveBlock(PlayState.waveType);
  }
  int32_t p = PlayState.averageFill < 3 ? 70 : PlayState.averageFill < 5 ? 50 : PlayState.averageFill < 7 ? 30 : 0;
  if (PlayState.arcadeLevel < 15) p /= 2;
  // At most four quick drops come in a row; the next drop resets the run.
  if (MATH_Chance((float)p) && PlayState.quickDropRun < 4) {
    PlayState.quickDropRun++;
    PlayState.dropTimer = 0.1f;
  } else {
    PlayState.quickDropRun = 0;
  }
  PlayState.dropsBudget--;
  // A block above the drop cell is on its way down into it: a block made
  // there now would share the cell with it.
  for (int32_t z = ARCADE_DROP_LAYER + 1; z <= BOARD_Size.layers + 3; z++) {
    if (BOARD_BlockAt(BOARD_CellIndex(x, y, z))) return;
  }
  Object* carried = nullptr;
  if (BOARD_Services.spawnBlock({(float)x, (float)y, (float)ARCADE_DROP_LAYER}, type, false, false)) {
    // OBJ_Newest must be read straight after the spawn, before another object is made. For a
    // double drop the upper block replaces the lower as the one handed to the crane.
    carried = OBJ_Newest;
  }
  if (twice && type != BT_BOMB3 &&
      BOARD_Services.spawnBlock({(float)x, (float)y, (float)(ARCADE_DROP_LAYER + 1)}, type, false, false)) {
    carried = OBJ_Newest;
  }
  if (carried) BOARD_Services.spawnCrane(carried);
}

void ARCADE_UpdateLevel() {
  int32_t level = ARCADE_LevelAt(PlayState.arcadeMinutes);
  int32_t before = PlayState.arcadeLevel;
  PlayState.arcadeLevel = level;
  // A level of -1 means none was set yet. The new level is already stored, so a change in the
  // first 20 seconds passes without banner or score, then or later.
  if (level == before || before == -1 || !(BOARD_Services.modeSeconds() > 20.0f)) return;
  PlayState.levelUpBanner = 1.0f;
  PlayState.score += level * 100;
  BOARD_Services.setDiscoPattern(9);
  BOARD_Fireworks(1, 8);
}
