// Arcade pacing: the curve, levels and waves at their boundaries, the drop
// generator and the colour bag, drop columns, the start fill, drops and
// level-ups in the rules pass; the Classic board played from a fixed
// generator state against a recorded golden of drops; and a long randomised
// arcade run that keeps the board sound.
#include "board/arcade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

#include "board/block.h"
#include "board/move.h"
#include "board/services.h"
#include "board/start.h"
#include "shell/app.h"
#include "shell/maths.h"
#include "support/board_bench.h"
#include "world/obj.h"

using boardbench::Bench;

namespace {

TEST(ArcadeTest, TheDropIntervalFollowsTheCurve) {
  struct Case {
    float minutes, seconds;
  };
  const Case cases[] = {
      {-1, 6},    {0, 6},      {2.5f, 5.5f}, {5, 5},      {7.5f, 4.5f}, {12, 3.5f},
      {21, 1.5f}, {22.5f, 1.4f}, {39, 0.45f}, {40, 0.4f},  {45, 0.4f},   {1000, 0.4f},
  };
  for (const Case& c : cases) EXPECT_NEAR(ARCADE_IntervalAt(c.minutes), c.seconds, 1e-5f) << c.minutes;
}

TEST(ArcadeTest, LevelsComeEveryEighteenSecondsFromOne) {
  struct Case {
    float minutes;
    int32_t level;
  };
  const Case cases[] = {{0, 1}, {0.29f, 1}, {0.5f, 1}, {0.59f, 1}, {0.61f, 2}, {3.01f, 10}, {30.1f, 100}, {1e30f, 1000000}};
  for (const Case& c : cases) EXPECT_EQ(ARCADE_LevelAt(c.minutes), c.level) << c.minutes;
  const int32_t divisors[][2] = {{1, 4}, {20, 4}, {21, 3}, {40, 3}, {41, 2}, {65, 2}, {66, 1}, {200, 1}};
  for (const auto& d : divisors) EXPECT_EQ(ARCADE_WaveDivisor(d[0]), d[1]) << d[0];
}

TEST(ArcadeTest, TheClockRunsOnlyInPlay) {
  Bench bench;
  bench.spawnWorks = false;
  bench.Open(3, 3, 3);
  PlayState.arcadeMinutes = 30.0f;
  bench.Frames(60, 0.5f);   // 30 s
  EXPECT_NEAR(PlayState.arcadeMinutes, 30.5f, 1e-3f);
  EXPECT_EQ(PlayState.difficulty, 1.0f) << "held at 1 past 25 minutes";
  EXPECT_NEAR(PlayState.dropInterval, 1.0f - 2.5f / 4.0f * 0.2f, 1e-4f);
  const float before = PlayState.arcadeMinutes;
  PlayState.transitionLevel = 0.5f;
  bench.Frames(10, 0.5f);
  EXPECT_EQ(PlayState.arcadeMinutes, before) << "while the level fades";
  PlayState.transitionLevel = 0.0f;
  PlayState.danger = 1;
  ARCADE_UpdateSpeed();
  EXPECT_EQ(PlayState.arcadeMinutes, before) << "in danger";
  PlayState.danger = 0;
  bench.paused = true;
  ARCADE_UpdateSpeed();
  EXPECT_EQ(PlayState.arcadeMinutes, before) << "while paused";
  bench.paused = false;
  PlayState.arcadeMinutes = 10.0f;
  ARCADE_UpdateSpeed();
  EXPECT_FLOAT_EQ(PlayState.difficulty, 0.4f) << "from the clock before this pass";
}

TEST(ArcadeTest, TheFirstBombComesAsTheBombCountdownRunsOut) {
  for (uint32_t seed : {1u, 42u, 777u}) {
    SCOPED_TRACE(seed);
    MATH_TestSetRandState(seed);
    PlayState = PlayStateRec{};
    BOARD_ResetPlayState();
    ARCADE_ResetColours();
    PlayState.difficulty = 0.5f;
    int32_t firstBomb = 0, gemsRun = 0;
    for (int32_t call = 1; call <= 200 && !firstBomb; call++) {
      int32_t type = ARCADE_NextBlock();
      if (type == BT_BOMB3) firstBomb = call;
      gemsRun = type == BT_GEM ? gemsRun + 1 : 0;
      EXPECT_LE(gemsRun, 2) << "never three gems in a row";
      EXPECT_TRUE(type == BT_BOMB3 || type == BT_GEM || (type >= BT_RED && type <= BT_BLUE)) << type;
    }
    EXPECT_EQ(firstBomb, 56);
    EXPECT_EQ(PlayState.bombCountdown, 55);
    EXPECT_EQ(PlayState.gemsInARow, 0);
  }
}

TEST(ArcadeTest, ColoursComeAsShuffledCycles) {
  struct Case {
    int32_t level, colours;
  };
  const Case cases[] = {{1, 3}, {4, 3}, {5, 4}, {11, 4}, {12, 5}, {40, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    ARCADE_ResetColours();
    PlayState.arcadeLevel = c.level;
    MATH_TestSetRandState(3u + (uint32_t)c.level);
    std::set<int32_t> cycle;
    for (int32_t i = 0; i < 300; i++) {
      int32_t type = ARCADE_PickColour();
      ASSERT_GE(type, BT_RED);
      ASSERT_LT(type, BT_RED + c.colours) << "only the first colours at this level";
      EXPECT_TRUE(cycle.insert(type).second) << "a colour came twice in one cycle";
      if ((int32_t)cycle.size() == c.colours) cycle.clear();
    }
  }
  // Static colour blocks only above level 40, more often higher up. (Draws
  // one after another from this generator are not independent, so the
  // shares are loose.)
  struct Statics {
    int32_t level;
    float low, high;
  };
  const Statics statics[] = {{40, 0, 0}, {41, 0.02f, 0.09f}, {56, 0.10f, 0.22f}, {71, 0.24f, 0.40f}};
  for (const Statics& s : statics) {
    PlayState.arcadeLevel = s.level;
    int32_t found = 0;
    for (int32_t i = 0; i < 4000; i++) found += ARCADE_PickColour() >= BT_RED_SCENERY;
    EXPECT_GE(found / 4000.0f, s.low) << s.level;
    EXPECT_LE(found / 4000.0f, s.high) << s.level;
  }
}

TEST(ArcadeTest, ADropColumnIsOpenAndOnTheBoard) {
  Bench bench;
  bench.Board("# . .\n. . #\n. # .");
  BOARD_Map.ceilings[0] = 5.0f;   // (0, 0) has a crane over it
  std::set<std::pair<int32_t, int32_t>> seen;
  for (int32_t i = 0; i < 500; i++) {
    int32_t x = -1, y = -1;
    ASSERT_TRUE(BOARD_RandomOpenColumn(&x, &y));
    EXPECT_TRUE(BOARD_Map.shape[x + y * 3]) << x << "," << y;
    EXPECT_FALSE(x == 0 && y == 0);
    seen.insert({x, y});
  }
  EXPECT_EQ(seen.size(), 5u);
  // With every column under a crane nothing is found, after 100 tries.
  for (float& c : BOARD_Map.ceilings) c = 3.0f;
  uint32_t state = MATH_TestGetRandState();
  int32_t x = 7, y = 7;
  EXPECT_FALSE(BOARD_RandomOpenColumn(&x, &y));
  EXPECT_EQ(x, 7);
  MATH_TestSetRandState(state);
  for (int32_t i = 0; i < 200; i++) MATH_Rand();
  uint32_t after = MATH_TestGetRandState();
  MATH_TestSetRandState(state);
  BOARD_RandomOpenColumn(&x, &y);
  EXPECT_EQ(MATH_TestGetRandState(), after) << "two draws a try";
  // An unset board has no column at all.
  BOARD_Size.width = 0;
  EXPECT_FALSE(BOARD_RandomOpenColumn(&x, &y));
}

TEST(ArcadeTest, TheFillLeavesNoBlockTwoNeighboursOfItsOwnType) {
  for (uint32_t seed : {1u, 2u, 3u, 99u, 4242u}) {
    for (int32_t layers : {2, 5}) {
      SCOPED_TRACE(seed);
      SCOPED_TRACE(layers);
      Bench bench;
      bench.Board("# . . . . . .\n. . . . . . .\n. . . R . . .\n. . . . . . .\n. . . . . . #", 3);
      MATH_TestSetRandState(seed);
      BOARD_ResetPlayState();
      PlayState.arcadeMinutes = 4.5f;
      ARCADE_FillBoard(layers);
      EXPECT_FLOAT_EQ(PlayState.difficulty, 4.5f / 25.0f);
      int32_t spawned = bench.CountCalls("spawn");
      EXPECT_EQ(spawned, (7 * 5 - 2) * layers - 1) << "the shape's columns, minus the red's cell";
      // Each block, as it is placed, has fewer than two of its own type among
      // the blocks placed before it around it (its layer and the two below).
      std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t> placed;
      int32_t gems = 0;
      for (const auto& c : bench.calls) {
        if (c.what != "spawn") continue;
        EXPECT_EQ(c.name, "") << "not registered at once";
        int32_t x = (int32_t)c.at.x, y = (int32_t)c.at.y, z = (int32_t)c.at.z, type = (int32_t)c.value;
        EXPECT_NE(type, BT_BOMB3);
        gems += type == BT_GEM;
        if (type != BT_GEM) {
          int32_t alike = 0;
          for (int32_t dz = 0; dz >= -2; dz--)
            for (int32_t dy = -1; dy <= 1; dy++)
              for (int32_t dx = -1; dx <= 1; dx++) {
                auto it = placed.find({x + dx, y + dy, z + dz});
                alike += it != placed.end() && it->second == type;
              }
          EXPECT_LT(alike, 2) << x << "," << y << "," << z;
        }
        placed[{x, y, z}] = type;
      }
      EXPECT_GT(gems, spawned * 15 / 100) << "gems are sprinkled in";
    }
  }
}

TEST(ArcadeTest, TheFillScratchIsReadWithoutWrapAndWithinItself) {
  Bench bench;
  bench.Open(4, 4, 3);
  MATH_TestSetRandState(5);
  ARCADE_FillBoard(1);
  // The cell before (0, 1, 0) is (3, 0, 0): x - 1 at x = 0 reads the row before.
  int32_t last = -1;
  for (const auto& c : bench.calls)
    if (c.what == "spawn" && c.at.x == 3 && c.at.y == 0) last = (int32_t)c.value;
  ASSERT_NE(last, -1);
  EXPECT_TRUE(ARCADE_FillCellIs(BOARD_CellIndex(0, 1, 0), -1, 0, 0, last));
  EXPECT_FALSE(ARCADE_FillCellIs(0, -1, 0, 0, -1)) << "before the scratch grid";
  EXPECT_FALSE(ARCADE_FillCellIs(999, 1, 0, 0, -1)) << "past its end";
  EXPECT_TRUE(ARCADE_FillCellIs(999, 0, 0, 0, -1));
}

TEST(ArcadeTest, ALevelStartArmsTheDrop) {
  for (int32_t kind : {0, 2, 3}) {
    SCOPED_TRACE(kind);
    Bench bench;
    bench.Open(3, 3, kind);
    PlayState.dropTimer = 4.0f;
    BOARD_ResetPlayState();
    BOARD_ResetDrop();
    EXPECT_EQ(PlayState.transitionLevel, kind ? 1.0f : 0.0f);
    EXPECT_EQ(PlayState.dropTimer, 0.0f);
    EXPECT_NE(PlayState.nextDropType, 0);
    EXPECT_GE(PlayState.bombCountdown, 15) << "the first draw only sets the countdown";
  }
}

// A wave armed by hand as the level-up banner arms it.
struct WaveCase {
  int32_t level;
  int32_t roll;   // the wave type's draw, 0..99
  int32_t type, drops;
};

TEST(ArcadeTest, WavesComeEveryFewTimersWithTheirKindOfBlock) {
  // Which wave a roll gives: find generator states whose next draw gives each roll.
  const WaveCase cases[] = {
      {10, 0, 0, 10}, {10, 29, 0, 10}, {10, 30, 1, 8}, {10, 49, 1, 8},
      {10, 50, 2, 4}, {10, 69, 2, 4},  {10, 70, 3, 10}, {10, 99, 3, 10},
  };
  for (const WaveCase& c : cases) {
    SCOPED_TRACE(c.roll);
    uint32_t state = 1;
    for (;; state++) {
      MATH_TestSetRandState(state);
      if (MATH_RandInt(0, 100) == c.roll) break;
    }
    Bench bench;
    bench.spawnWorks = false;
    bench.Open(3, 3, 3);
    PlayState.arcadeMinutes = 0.3f * (float)c.level + 0.01f;
    PlayState.arcadeLevel = c.level;
    PlayState.waveCounter = 3;   // the fourth timer brings a wave at this level
    PlayState.waveTimer = 0.01f;
    PlayState.dropTimer = 5.0f;
    PlayState.dangerMeter = 1.0f;   // no drop takes the wave's blocks here
    MATH_TestSetRandState(state);
    bench.Frame(0.02f);
    EXPECT_EQ(PlayState.waveTimer, 0.0f);
    EXPECT_EQ(PlayState.waveType, c.type);
    EXPECT_EQ(PlayState.waveDropsLeft, c.drops);
    EXPECT_EQ(PlayState.waveWarningTimer, 3.0f);
    EXPECT_EQ(PlayState.dropTimer, -0.02f) << "the first drop comes at once";
    EXPECT_EQ(bench.CountCalls("react"), 1);
  }
}

TEST(ArcadeTest, AWaveTimerThatIsNoWaveOrIsSkipped) {
  struct Case {
    int32_t level, counter;
    uint8_t skip;
    bool wave;
  };
  const Case cases[] = {
      {10, 0, 0, false}, {10, 3, 0, true},  {10, 3, 1, false}, {30, 2, 0, true},
      {30, 3, 0, false}, {50, 1, 0, true},  {70, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level * 100 + c.counter);
    Bench bench;
    bench.spawnWorks = false;
    bench.Open(3, 3, 3);
    PlayState.arcadeMinutes = 0.3f * (float)c.level + 0.01f;
    PlayState.arcadeLevel = c.level;
    PlayState.waveCounter = c.counter;
    PlayState.skipNextWave = c.skip;
    PlayState.waveTimer = 0.0625f;
    bench.Frame(0.0625f);   // reaching 0 exactly fires it too
    EXPECT_EQ(PlayState.waveTimer, 0.0f);
    EXPECT_EQ(PlayState.skipNextWave, 0);
    EXPECT_EQ(PlayState.waveCounter, c.counter + (c.skip ? 0 : 1));
    EXPECT_EQ(bench.CountCalls("react", ""), c.wave ? 1 : 0);
  }
}

TEST(ArcadeTest, AWaveOfBombsDropsFourBombsATenthOfASecondApart) {
  Bench bench;
  bench.Open(6, 6, 3);
  MATH_TestSetRandState(8);
  PlayState.arcadeMinutes = 3.01f;
  PlayState.arcadeLevel = 10;
  PlayState.averageFill = 10;   // no quick follow-ups
  PlayState.waveType = 2;
  PlayState.waveDropsLeft = 4;
  PlayState.dropTimer = 0.0f;
  std::vector<int32_t> frames;
  std::vector<Vector> crane;
  for (int32_t frame = 0; frame < 60; frame++) {
    size_t before = bench.calls.size();
    bench.Frame(1.0f / 32.0f);
    for (size_t i = before; i < bench.calls.size(); i++) {
      const auto& c = bench.calls[i];
      if (c.what == "spawn" && c.at.z == (float)ARCADE_DROP_LAYER) {
        EXPECT_EQ(c.value, (float)BT_BOMB1);
        frames.push_back(frame);
      }
      if (c.what == "crane") crane.push_back(c.at);
    }
  }
  ASSERT_EQ(frames.size(), 4u);
  // 0.1 s at 1/32 s a frame: the fourth frame has run the timer out.
  for (size_t i = 1; i < frames.size(); i++) EXPECT_EQ(frames[i] - frames[i - 1], 4) << i;
  EXPECT_EQ(PlayState.waveDropsLeft, 0);
  EXPECT_EQ(crane.size(), 4u) << "one crane a drop, carrying the upper block of a double";
  for (const Vector& at : crane) EXPECT_GE(at.z, (float)ARCADE_DROP_LAYER);
}

TEST(ArcadeTest, DropsNeedABudgetAnOpenColumnAndNoDangerCountdown) {
  struct Case {
    const char* name;
    int32_t kind;           // 3 arcade, 1 test play of an arcade level
    int32_t budget;
    float dangerMeter;
    bool blocked;           // every ceiling lowered
    bool drops;
  };
  const Case cases[] = {
      {"arcade play", 3, 0, 0, false, true},
      {"the danger countdown", 3, 10, 0.5f, false, false},
      {"cranes over every column", 3, 10, 0, true, false},
      {"test play with budget left", 1, 3, 0, false, true},
      {"test play with its ten used", 1, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    bench.Open(3, 3, c.kind);
    LevelKind = 3;
    PlayState.dropsBudget = c.budget;
    PlayState.dangerMeter = c.dangerMeter;
    PlayState.dropTimer = 0.0f;
    PlayState.dropInterval = 3.0f;
    PlayState.averageFill = 10;
    if (c.blocked) {
      for (float& ceiling : BOARD_Map.ceilings) ceiling = 2.0f;
    }
    bench.Frame();
    EXPECT_EQ(bench.CountCalls("spawn") > 0, c.drops);
    if (!c.drops) continue;
    EXPECT_EQ(PlayState.dropsBudget, (c.kind == 3 ? 10 : c.budget) - 1);
    EXPECT_EQ(PlayState.dropTimer, PlayState.dropInterval);
    EXPECT_EQ(PlayState.dropInterval, c.kind == 3 ? ARCADE_IntervalAt(PlayState.arcadeMinutes) : 3.0f)
        << "test play keeps the interval it has";
    EXPECT_EQ(bench.CountCalls("crane"), 1);
    if (c.kind == 1) {
      EXPECT_EQ(PlayState.difficulty, 0.1f);
    }
  }
}

TEST(ArcadeTest, NoBlockIsDroppedUnderOneComingDown) {
  // The drop cell is free, but a block above it is falling into it.
  Bench bench;
  bench.Open(1, 1, 3);
  bench.Put(BT_RED, 0, 0, ARCADE_DROP_LAYER + 1);
  PlayState.dropTimer = 0.0f;
  PlayState.averageFill = 10;
  bench.Frame();
  EXPECT_EQ(bench.CountCalls("spawn"), 0);
  EXPECT_EQ(bench.CountCalls("crane"), 0);
  EXPECT_EQ(PlayState.dropsBudget, 9) << "the drop is spent";
  EXPECT_GT(PlayState.dropTimer, 0.0f);
}

TEST(ArcadeTest, ARefusedDropMakesNoCrane) {
  Bench bench;
  bench.spawnWorks = false;
  bench.Open(3, 3, 3);
  PlayState.dropTimer = 0.0f;
  bench.Frame();
  EXPECT_GE(bench.CountCalls("spawn"), 1);
  EXPECT_EQ(bench.CountCalls("crane"), 0);
}

TEST(ArcadeTest, DoublesAndQuickFollowUps) {
  // Over many drops: statics never double, Bomb3 never doubles, about half
  // the others do; quick follow-ups come in runs of at most four.
  Bench bench;
  bench.spawnWorks = false;
  bench.Open(6, 6, 3);
  PlayState.arcadeMinutes = 21.0f;   // level 70: statics come too
  PlayState.arcadeLevel = 70;
  PlayState.averageFill = 0;
  MATH_TestSetRandState(77);
  int32_t drops = 0, doubles = 0, quick = 0, run = 0;
  for (int32_t i = 0; i < 3000; i++) {
    size_t before = bench.calls.size();
    PlayState.dropTimer = -1.0f;
    bench.Frame(0.001f);
    std::vector<const boardbench::Call*> spawns;
    for (size_t k = before; k < bench.calls.size(); k++)
      if (bench.calls[k].what == "spawn") spawns.push_back(&bench.calls[k]);
    if (spawns.empty()) continue;
    drops++;
    int32_t type = (int32_t)spawns[0]->value;
    if (spawns.size() == 2) {
      doubles++;
      EXPECT_FALSE(type >= BT_RED_SCENERY && type <= BT_YELLOW_SCENERY);
      EXPECT_NE(type, BT_BOMB3);
      EXPECT_EQ(spawns[1]->at.z, (float)ARCADE_DROP_LAYER + 1);
    }
    if (PlayState.dropTimer == 0.1f) {
      quick++;
      EXPECT_LE(++run, 4);
    } else {
      run = 0;
    }
  }
  EXPECT_EQ(drops, 3000);
  EXPECT_NEAR((float)doubles / (float)drops, 0.45f, 0.06f);
  // Chances of 70 % with runs broken after four follow-ups: 0.64 of all drops.
  EXPECT_NEAR((float)quick / (float)drops, 0.64f, 0.05f);
}

TEST(ArcadeTest, ALevelUpPaysItsBonusOnlyInPlay) {
  struct Case {
    const char* name;
    int32_t before;
    float modeSeconds;
    bool bonus;
  };
  const Case cases[] = {
      {"a new level", 4, 100, true},
      {"the first pass of a game", -1, 100, false},
      {"early in the game mode", 4, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    bench.spawnWorks = false;
    bench.Open(3, 3, 3);
    bench.modeSeconds = c.modeSeconds;
    PlayState.arcadeMinutes = 1.51f;   // level 5
    PlayState.arcadeLevel = c.before;
    PlayState.score = 10;
    bench.Frame();
    EXPECT_EQ(PlayState.arcadeLevel, 5);
    EXPECT_EQ(PlayState.score, c.bonus ? 510 : 10);
    EXPECT_EQ(PlayState.levelUpBanner, c.bonus ? 1.0f : 0.0f);
    EXPECT_EQ(bench.CountCalls("disco"), c.bonus ? 1 : 0);
    EXPECT_EQ(bench.CountCalls("effect", "PFX_FIREWORK01"), c.bonus ? 2 : 0);
  }
}

/*---- the Classic board ----*/

// Level start of an arcade game on the content's Classic board, then the
// banner's part: when a level-up banner has shown for 2 s it arms the wave
// timer at 1 s.
struct ArcadeGame {
  Bench bench;
  explicit ArcadeGame(uint32_t seed, float minutes, int32_t fill) {
    EXPECT_TRUE(bench.LoadLevel("classic.lev"));
    EXPECT_EQ(GameKind, 3);
    MATH_TestSetRandState(seed);
    BOARD_ResetPlayState();
    PlayState.arcadeMinutes = minutes;
    PlayState.arcadeLevel = -1;
    ARCADE_ResetColours();
    BOARD_ResetDrop();
    ARCADE_FillBoard(fill);
    PlayState.stackHeight = std::max(PlayState.stackHeight, fill);
    PlayState.transitionLevel = 0.0f;   // the level-start overlay has run
  }
  void Frame(float t) {
    bench.Frame(t);
    if (PlayState.levelUpBanner > 0.0f) {
      PlayState.levelUpBanner -= t / 2.0f;
      if (PlayState.levelUpBanner <= 0.0f) {
        PlayState.levelUpBanner = 0.0f;
        PlayState.waveTimer = 1.0f;
      }
    }
  }
};

const char* TypeName(int32_t type) { return BLOCK_IsValidType(type) ? BLOCK_Types[type].keyName : "?"; }

// An arcade game started high up, where every level-up brings a wave: the
// fill, then every drop (frame, type, cell) and every wave over the frames.
std::string ClassicDrops(int32_t frames) {
  ArcadeGame game(2024, 19.8f, 2);
  std::ostringstream out;
  int32_t fill[BLOCK_TYPE_COUNT] = {};
  for (const auto& c : game.bench.calls) fill[(int32_t)c.value] += c.what == "spawn";
  out << "fill";
  for (int32_t type = 0; type < BLOCK_TYPE_COUNT; type++)
    if (fill[type]) out << " " << TypeName(type) << "=" << fill[type];
  out << "\n";
  for (int32_t frame = 0; frame < frames; frame++) {
    size_t before = game.bench.calls.size();
    game.Frame(1.0f / 60.0f);
    for (size_t i = before; i < game.bench.calls.size(); i++) {
      const auto& c = game.bench.calls[i];
      if (c.what == "react" && c.value == 22) out << frame << " wave " << PlayState.waveType << "\n";
      if (c.what == "spawn" && c.at.z >= ARCADE_DROP_LAYER)
        out << frame << " " << TypeName((int32_t)c.value) << " " << c.at.x << " " << c.at.y << " "
            << c.at.z << "\n";
    }
  }
  return out.str();
}

// Recorded from this generator state; any change to the order of draws, the
// drop rules or the curve shows here. At 19.8 minutes a drop comes every
// 1.7 s (102 frames), quick follow-ups and wave drops 0.1 s (7 frames)
// after the one before; the waves are clones (8) and colours (10).
const char* const ClassicGolden = R"(fill Red=9 Green=9 Blue=10 Gem=44
0 Gem 2 5 13
7 Purple 1 2 13
7 Purple 1 2 14
109 Yellow 4 0 13
109 Yellow 4 0 14
116 Gem 0 5 13
123 Purple 5 5 13
123 Purple 5 5 14
225 Gem 3 3 13
225 Gem 3 3 14
232 Gem 2 2 13
232 Gem 2 2 14
239 Red 2 0 13
239 Red 2 0 14
246 Gem 1 5 13
348 Yellow 3 4 13
348 Yellow 3 4 14
450 Green 4 5 13
457 Gem 5 2 13
457 Gem 5 2 14
464 Gem 3 1 13
471 Blue 2 3 13
478 Purple 5 5 13
478 Purple 5 5 14
579 Yellow 0 1 13
586 Gem 5 4 13
593 Gem 1 0 13
600 Red 1 3 13
600 Red 1 3 14
607 Gem 0 3 13
708 Gem 5 1 13
708 Gem 5 1 14
715 GreenScenery 1 4 13
816 Gem 4 0 13
816 Gem 4 0 14
823 Blue 4 4 13
923 Red 4 5 13
923 Red 4 5 14
930 Green 1 0 13
1030 Gem 2 0 13
1030 Gem 2 0 14
1037 Gem 0 5 13
1037 Gem 0 5 14
1137 Blue 4 1 13
1137 Blue 4 1 14
1236 PurpleScenery 4 5 13
1258 wave 1
1258 Clone 3 4 13
1265 Clone 0 0 13
1265 Clone 0 0 14
1272 Clone 2 3 13
1279 Clone 5 4 13
1279 Clone 5 4 14
1286 Clone 1 3 13
1286 Clone 1 3 14
1293 Clone 2 2 13
1293 Clone 2 2 14
1300 Clone 2 1 13
1300 Clone 2 1 14
1307 Clone 0 3 13
1314 Blue 4 3 13
1321 Gem 3 1 13
1328 Gem 5 3 13
1328 Gem 5 3 14
1335 Purple 5 5 13
1335 Purple 5 5 14
1434 Purple 0 5 13
1434 Purple 0 5 14
1441 Gem 2 0 13
1539 Red 4 2 13
1637 Gem 1 2 13
1637 Gem 1 2 14
1735 Gem 1 0 13
1742 Green 1 4 13
1840 Blue 2 5 13
1937 Gem 5 0 13
1937 Gem 5 0 14
1944 Yellow 5 1 13
1944 Yellow 5 1 14
1951 Gem 2 3 13
1951 Gem 2 3 14
2048 Gem 3 5 13
2055 Green 4 3 13
2152 Yellow 4 0 13
2159 Gem 1 1 13
2159 Gem 1 1 14
2166 RedScenery 5 5 13
2262 Gem 2 4 13
2269 Blue 0 3 13
2276 Purple 5 3 13
2335 wave 0
2335 Yellow 3 0 13
2335 Yellow 3 0 14
2342 Red 1 2 13
2342 Red 1 2 14
2349 Purple 2 2 13
2349 Purple 2 2 14
2356 Green 0 4 13
2356 Green 0 4 14
2363 Blue 0 0 13
2363 Blue 0 0 14
2370 Purple 2 1 13
2377 RedScenery 5 4 13
2377 RedScenery 5 4 14
2384 Green 1 0 13
2384 Green 1 0 14
2391 Purple 0 1 13
2391 Purple 0 1 14
2398 Red 4 1 13
2405 Gem 4 5 13
2405 Gem 4 5 14
2412 Green 2 5 13
2412 Green 2 5 14
2508 Gem 4 4 13
2515 Blue 3 1 13
2610 Yellow 4 3 13
2610 Yellow 4 3 14
2705 Red 4 2 13
2712 Gem 5 2 13
2712 Gem 5 2 14
2719 Purple 3 5 13
2719 Purple 3 5 14
2726 Blue 0 3 13
2821 Gem 1 0 13
2828 Green 2 1 13
2828 Green 2 1 14
2923 Gem 2 3 13
2930 Purple 5 4 13
2930 Purple 5 4 14
)";

TEST(ArcadeTest, TheClassicBoardDropsAsRecorded) {
  EXPECT_EQ(ClassicDrops(3000), ClassicGolden);
}

TEST(ArcadeTest, TheClassicBoardFillsDropsWavesAndSpeedsUp) {
  ArcadeGame game(9, 4.5f, 2);
  EXPECT_EQ(game.bench.CountCalls("spawn"), 6 * 6 * 2);
  float firstInterval = 0;
  int32_t drops = 0, waves = 0;
  for (int32_t frame = 0; frame < 60 * 200; frame++) {
    size_t before = game.bench.calls.size();
    game.Frame(1.0f / 60.0f);
    if (frame == 0) firstInterval = PlayState.dropInterval;
    for (size_t i = before; i < game.bench.calls.size(); i++) {
      const auto& c = game.bench.calls[i];
      drops += c.what == "spawn" && c.at.z == (float)ARCADE_DROP_LAYER;
      waves += c.what == "react" && c.value == 22;
    }
  }
  EXPECT_NEAR(firstInterval, 5.1f, 0.01f);
  // With nobody playing the stack grows into danger, where the clock stands.
  EXPECT_GT(PlayState.arcadeMinutes, 4.5f + 1.5f);
  EXPECT_LE(PlayState.arcadeMinutes, 4.5f + 200.0f / 60.0f + 0.01f);
  EXPECT_LT(PlayState.dropInterval, firstInterval - 0.3f);
  EXPECT_GE(waves, 1);
  EXPECT_GT(drops, 60);
  EXPECT_GT(PlayState.arcadeLevel, ARCADE_LevelAt(4.5f));
  EXPECT_GT(PlayState.score, 0);
  EXPECT_GT(game.bench.Blocks().size(), 30u);
}

// The cells a block covers as its registration enters it: its own, and the
// next along x, y and z for each coordinate between two cells.
std::vector<int32_t> Covered(const Block* b) {
  const Vector& p = b->object->transform.position;
  int32_t x = (int32_t)p.x, y = (int32_t)p.y, z = (int32_t)p.z;
  std::vector<int32_t> cells = {BOARD_CellIndex(x, y, z)};
  if (p.x != std::floor(p.x)) cells.push_back(BOARD_CellIndex(++x, y, z));
  if (p.y != std::floor(p.y)) cells.push_back(BOARD_CellIndex(x, ++y, z));
  if (p.z != std::floor(p.z)) cells.push_back(BOARD_CellIndex(x, y, ++z));
  return cells;
}

// Every block in play stands where the grid says: a block at rest alone in
// its cell at whole coordinates, a moving block sharing cells at most with
// other moving blocks (a stack rising or falling together).
void ExpectSoundBoard(const Bench& bench, int32_t pass) {
  std::set<int32_t> resting;
  for (Block* b : bench.Blocks()) {
    if (b->removalState != BLOCK_ALIVE || b->type == BT_ABSORB) continue;
    const Vector& p = b->object->transform.position;
    auto where = [&] {
      std::ostringstream o;
      o << "pass " << pass << ", block " << b->type << " at " << p.x << "," << p.y << "," << p.z << "\n";
      return o.str();
    };
    for (int32_t cell : Covered(b)) {
      ASSERT_NE(cell, -1) << where() << "off the grid";
      const Block* there = BOARD_Grid[cell].block;
      ASSERT_NE(there, nullptr) << where() << "not registered";
      if (b->moveProgress == 0.0f) {
        ASSERT_EQ(there, b) << where() << "another block in its cell\n" << bench.Picture();
        ASSERT_TRUE(resting.insert(cell).second) << where() << "two blocks at rest in one cell";
      } else {
        ASSERT_TRUE(there == b || there->moveProgress != 0.0f)
            << where() << "moving into a block at rest\n" << bench.Picture();
      }
    }
    if (b->moveProgress == 0.0f) {
      ASSERT_EQ(p.x, std::floor(p.x)) << where();
      ASSERT_EQ(p.y, std::floor(p.y)) << where();
      ASSERT_EQ(p.z, std::floor(p.z)) << where() << "at rest between layers";
    }
  }
}

// Another run can be had with ZEMBROLA_ARCADE_SEED=<number>.
TEST(ArcadeTest, TenThousandPassesOfRandomArcadePlayKeepTheBoardSound) {
  const char* seedText = getenv("ZEMBROLA_ARCADE_SEED");
  std::mt19937 player(seedText ? (uint32_t)atoi(seedText) : 31337u);
  const float starts[] = {4.5f, 11.4f, 18.3f};
  const int32_t fills[] = {2, 4, 5};
  int32_t level = (int32_t)(player() % 3);
  ArcadeGame game(player(), starts[level], fills[level]);
  int32_t drags = 0;
  for (int32_t pass = 0; pass < 10000; pass++) {
    float t = (float)(10 + player() % 25) / 1000.0f;
    game.Frame(t);
    ExpectSoundBoard(game.bench, pass);
    if (HasFatalFailure()) return;
    if (player() % 8 == 0) {
      std::vector<Block*> blocks = game.bench.Blocks();
      if (!blocks.empty()) {
        Block* block = blocks[player() % blocks.size()];
        int32_t direction = 1 + (int32_t)(player() % 4);
        drags += game.bench.Drag(block, direction);
      }
    }
  }
  EXPECT_GT(drags, 100);
  EXPECT_GT(game.bench.CountCalls("spawn"), 50);
  EXPECT_GT(game.bench.CountCalls("sound", "SND_SCORE01"), 10);
  EXPECT_GT(game.bench.CountCalls("react", ""), 0);
}

}  // namespace
