// Special blocks on small boards written as text: explosions and their
// chains, mines, crumbling, sprays, clones, black holes and teleporters, and
// the ways they meet.
#include "board/special.h"

#include <gtest/gtest.h>

#include "board/block.h"
#include "board/move.h"
#include "board/services.h"
#include "shell/app.h"
#include "shell/maths.h"
#include "support/board_bench.h"
#include "world/obj.h"

using boardbench::Bench;

namespace {

constexpr int32_t MX = BLOCK_MOVE_MINUS_X, PX = BLOCK_MOVE_PLUS_X;

int32_t Queued() {
  int32_t n = 0;
  for (const TeleQueueEntry& e : TELE_Entries) n += e.teleporter != nullptr;
  return n;
}

// A frame time exact in binary, so that fuses burn out on a known frame.
constexpr float T = 1.0f / 64.0f;

const boardbench::Call* Last(const Bench& bench, const std::string& what) {
  const boardbench::Call* found = nullptr;
  for (const auto& c : bench.calls)
    if (c.what == what) found = &c;
  return found;
}

// Frames until the condition holds; false when it does not within the limit.
template <typename F>
bool Until(Bench& bench, F done, int32_t limit = 1000, float t = 1.0f / 60.0f) {
  for (int32_t i = 0; i < limit; i++) {
    if (done()) return true;
    bench.Frame(t);
  }
  return done();
}

// A Bomb0 at rest in the middle of a 4 x 4 board, with a bomb, a mine,
// colour and static blocks, scenery and a big block around it.
const char* const ExplosionBoard =
    ". . . .\n"
    "^ . [2] .\n"
    ". *0 S .\n"
    "*2 R M! .\n"
    "/\n"
    ". . . .\n"
    ". . . .\n"
    ". Y . .\n"
    ". . . .";

TEST(SpecialTest, AnExplosionClearsItsBoxAndLightsBombsAndMines) {
  for (int32_t kind : {2, 3}) {
    SCOPED_TRACE(kind);
    Bench bench;
    bench.spawnWorks = false;
    bench.Board(ExplosionBoard, kind);
    Block* centre = bench.At(1, 1, 0);
    Block* bomb = bench.At(0, 0, 0);
    Block* mine = bench.At(0, 2, 0);
    Block* big = bench.At(2, 2, 0);
    Block* scenery = bench.At(2, 1, 0);
    Block* doomed[] = {bench.At(1, 0, 0), bench.At(2, 0, 0), bench.At(1, 1, 1)};
    bench.Frame(T);
    EXPECT_EQ(centre->fuse, BLOCK_REST_FUSE) << "a Bomb0 at rest lights itself";
    EXPECT_EQ(mine->fuse, 0.0f) << "nothing stands beside or on the mine";
    bench.Frame(T);
    EXPECT_EQ(centre->object->state, OBJ_STATE_DYING);
    for (Block* b : doomed) EXPECT_EQ(b->removalState, BLOCK_GONE_AT_ONCE);
    EXPECT_EQ(scenery->removalState, kind == 3 ? BLOCK_ALIVE : BLOCK_GONE_AT_ONCE)
        << "scenery stands up to explosions in arcade play only";
    EXPECT_EQ(big->removalState, BLOCK_ALIVE);
    EXPECT_EQ(bomb->type, BT_BOMB0);
    EXPECT_EQ(bomb->bombCounter, 0);
    EXPECT_EQ(bomb->fuse, BLOCK_CHAIN_FUSE);
    EXPECT_EQ(mine->fuse, BLOCK_CHAIN_FUSE);
    EXPECT_EQ(bench.CountCalls("sound", "SND_EXPLO"), 1);
    EXPECT_EQ(bench.CountCalls("effect", "PFX_BOMBEXPLO"), 1);
    EXPECT_EQ(bench.CountCalls("effect", "PFX_BLOCKEXPLO"), kind == 3 ? 3 : 4);
    EXPECT_EQ(bench.CountCalls("flash"), 2);
    // 0.15 s later (ten frames) the bomb and the mine go off, each once.
    bench.Frames(9, T);
    EXPECT_EQ(bench.CountCalls("sound", "SND_EXPLO"), 1);
    bench.Frame(T);
    EXPECT_EQ(bench.CountCalls("sound", "SND_EXPLO"), 3);
    ASSERT_TRUE(bench.Settle());
    EXPECT_EQ(bench.CountCalls("sound", "SND_EXPLO"), 3);
    EXPECT_EQ(bench.Count(BT_BLOCK2), 1);
    EXPECT_EQ(bench.Count(BT_SCENERY01), kind == 3 ? 1 : 0);
    EXPECT_EQ(bench.Blocks().size(), kind == 3 ? 2u : 1u);
  }
}

TEST(SpecialTest, ALineOfBombsGoesOffOneAfterAnotherUpToAGap) {
  // The clone between the second and the last bomb dies in the second
  // blast; the last bomb is two cells from that blast and is left.
  Bench bench;
  bench.Board("*0 *2 ? *1 .");
  std::vector<int32_t> at;   // frames of the explosions
  for (int32_t frame = 0; frame < 60; frame++) {
    int32_t before = bench.CountCalls("sound", "SND_EXPLO");
    bench.Frame(T);
    if (bench.CountCalls("sound", "SND_EXPLO") > before) at.push_back(frame);
  }
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[1] - at[0], 10) << "a chain fuse of 0.15 s";
  EXPECT_EQ(bench.Count(BT_CLONE), 0);
  EXPECT_EQ(bench.Count(BT_BOMB1), 1);
}

TEST(SpecialTest, ABombCountedDownByThePlayerGoesOffOnceAtRest) {
  Bench bench;
  bench.Board("*1 . .");
  Block* bomb = bench.At(0, 0, 0);
  bench.Drag(bomb, PX);
  bench.Frame(T);
  ASSERT_TRUE(Until(bench, [&] { return bomb->moveCode == 0 && bomb->moveProgress == 0; }, 100, T));
  EXPECT_EQ(bomb->type, BT_BOMB0);
  int32_t frames = 0;
  while (bench.CountCalls("sound", "SND_EXPLO") == 0 && frames < 100) {
    bench.Frame(T);
    frames++;
  }
  // 0.05 s of settling (four frames), one to light the fuse, one to burn it.
  EXPECT_EQ(frames, 6);
  ASSERT_TRUE(bench.Settle());
  EXPECT_EQ(bench.CountCalls("sound", "SND_EXPLO"), 1);
  EXPECT_TRUE(bench.Blocks().empty());
}

TEST(SpecialTest, AMineGoesOffUnderABlockButNotOnOne) {
  struct Case {
    const char* board;
    bool explodes;
  };
  const Case cases[] = {
      {"^ .\n/\nR .", true},    // a red on top
      {"R .\n/\n^ .", false},   // a red only underneath
      {"^ R", true},            // beside it
      {"^ O", false},           // a black hole is never a trigger
      {"^ ^", false},           // nor is another mine
      {"^ [1]", false},         // nor a big block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    Bench bench;
    bench.Board(c.board);
    bench.Frames(10);
    EXPECT_EQ(bench.CountCalls("sound", "SND_EXPLO") > 0, c.explodes);
  }
  // Landing from a fall lights a mine.
  Bench bench;
  bench.Open(1, 1);
  bench.Put(BT_MINE, 0, 0, 2);
  ASSERT_TRUE(bench.Settle());
  EXPECT_EQ(bench.CountCalls("sound", "SND_EXPLO"), 1);
}

TEST(SpecialTest, AFallingLitMineBurnsOnceAPassAndExplodesOnce) {
  // Between two layers it is registered in both cells; its fuse still burns
  // at one frame's time a pass.
  Bench bench;
  bench.Open(1, 1);
  Block* mine = bench.Put(BT_MINE, 0, 0, 3);
  mine->fuse = BLOCK_CHAIN_FUSE;
  int32_t frame = 0;
  while (bench.CountCalls("sound", "SND_EXPLO") == 0 && frame < 100) {
    bench.Frame(T);
    frame++;
  }
  EXPECT_EQ(frame, 10);
  EXPECT_NE(mine->moveProgress, 0.0f) << "it went off in mid-fall";
  bench.Frames(20, T);
  EXPECT_EQ(bench.CountCalls("sound", "SND_EXPLO"), 1);
}

TEST(SpecialTest, ACrumblingBlockWearsDownEachTimeABlockLeavesIt) {
  struct Case {
    const char* name;
    int32_t type;        // of the crumbling block
    bool standOn;        // a block stands on it at the start
    bool leave;          // and is pushed away
    int32_t after;       // its type once settled; 0 = gone
  };
  const Case cases[] = {
      {"a block leaves a Crumble1", BT_CRUMBLE1, true, true, BT_CRUMBLE2},
      {"a block leaves a Crumble2", BT_CRUMBLE2, true, true, BT_CRUMBLE3},
      {"a block leaves a Crumble3", BT_CRUMBLE3, true, true, 0},
      {"a block that stays", BT_CRUMBLE1, true, false, BT_CRUMBLE1},
      {"nothing ever stood on it", BT_CRUMBLE1, false, false, BT_CRUMBLE1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench bench;
    bench.Open(2, 1);
    Block* crumble = bench.Put(c.type, 0, 0, 0);
    bench.Put(BT_METAL, 1, 0, 0);
    Block* on = c.standOn ? bench.Put(BT_RED, 0, 0, 1) : nullptr;
    ASSERT_TRUE(bench.Settle());
    EXPECT_EQ(crumble->crumbleTimer, c.standOn ? 2.0f : 0.0f) << "armed by what stands on it";
    if (c.leave) bench.Drag(on, PX);   // across onto the metal
    ASSERT_TRUE(bench.Settle()) << bench.Picture();
    if (c.after == 0) {
      EXPECT_EQ(bench.Count(c.type), 0);
    } else {
      EXPECT_EQ(crumble->type, c.after);
      EXPECT_EQ(crumble->crumbleTimer, c.leave ? 0.0f : c.standOn ? 2.0f : 0.0f);
    }
  }
}

TEST(SpecialTest, ASprayRecoloursOneNeighbourAPassAndKeepsItsKind) {
  struct Case {
    const char* board;
    const char* afterOne;   // after one pass
    const char* afterTwo;
  };
  const Case cases[] = {
      {"B %R .", "R %R .", "R %R ."},
      {". %R B~", ". %R R~", ". %R R~"},
      {". %G B!", ". %G G!", ". %G G!"},
      {". %Y M", ". %Y M", ". %Y M"},      // metal is never recoloured
      {". %R x", ". %R x", ". %R x"},      // nor a crystal
      {". %R +", ". %R +", ". %R +"},      // nor a gem
      {"G %B Y", "G %B B", "B %B B"},      // one a pass, +x first
      {"R\n%R\nG", "R\n%R\nR", "R\n%R\nR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    Bench bench;
    bench.Board(c.board);
    PlayState.recolourCooldown = 0.0f;
    bench.Frame();
    EXPECT_EQ(bench.Layers(1), Bench::Normal(c.afterOne));
    bench.Frame();
    EXPECT_EQ(bench.Layers(1), Bench::Normal(c.afterTwo));
  }
  // Not while a recolour holds the board.
  Bench bench;
  bench.Board("B %R .");
  PlayState.recolourCooldown = 0.2f;
  bench.Frame();
  EXPECT_EQ(bench.At(0, 0, 0)->type, BT_BLUE);
}

TEST(SpecialTest, ACloneTakesItsNeighboursPlainColour) {
  struct Case {
    const char* board;   // the clone at x = 0
    int32_t becomes;
  };
  const Case cases[] = {
      {"? G~", BT_GREEN}, {"? Y!", BT_YELLOW}, {"? P", BT_PURPLE},
      {"? M", BT_CLONE},  {"? +", BT_CLONE},   {"? x", BT_CLONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    Bench bench;
    bench.Board(c.board);
    Block* clone = bench.At(0, 0, 0);
    clone->animState = BLOCK_ANIM_CLONE;
    clone->object->transform.direction = {-0.9f, 0.3f, 0.1f};
    bench.Frame();
    EXPECT_EQ(clone->type, c.becomes);
    if (c.becomes == BT_CLONE) continue;
    EXPECT_FLOAT_EQ(PlayState.recolourCooldown, 0.2f);
    EXPECT_EQ(clone->animState, 0);
    EXPECT_EQ(clone->object->transform.direction.x, -1.0f);
    EXPECT_EQ(clone->object->transform.direction.y, 0.0f);
    EXPECT_EQ(bench.CountCalls("sound", "SND_CLONESET"), 1);
  }
}

TEST(SpecialTest, TheClonePassOnItsOwnStillLooksAtEveryCell) {
  // The clone pass visits the clones the special pass just before it saw;
  // called without one, it must still find them.
  Bench bench;
  bench.Board("G ?");
  Block* clone = bench.At(1, 0, 0);
  ASSERT_NE(clone, nullptr);
  clone->busyTimer = 1.0f;   // busy through this frame's passes
  bench.Frame();
  ASSERT_EQ(clone->type, BT_CLONE);
  clone->busyTimer = 0.0f;
  BOARD_UpdateClones();
  EXPECT_EQ(clone->type, BT_GREEN);
  EXPECT_EQ(bench.CountCalls("sound", "SND_CLONESET"), 1);
}

TEST(SpecialTest, ClonesPassAColourAlongAndThenMatch) {
  Bench bench;
  bench.Board("? ? G");
  ASSERT_TRUE(bench.Settle()) << bench.Picture();
  EXPECT_EQ(bench.CountCalls("sound", "SND_CLONESET"), 2);
  EXPECT_EQ(bench.Blocks().size(), 0u) << "three greens";
  EXPECT_EQ(LevelEndState, 2);
}

TEST(SpecialTest, ABlackHoleSwallowsLooseNeighboursOneAtATime) {
  Bench bench;
  bench.Board("R O G\n. S .");
  Block* hole = bench.At(1, 1, 0);
  Block* red = bench.At(0, 1, 0);
  Block* green = bench.At(2, 1, 0);
  bench.Frame();
  EXPECT_EQ(green->removalState, BLOCK_GONE_SWALLOWED) << "+x is looked at first";
  EXPECT_EQ(green->removalTarget, hole->object);
  EXPECT_EQ(green->target.x, 1.0f);
  EXPECT_EQ(hole->animState, BLOCK_ANIM_WOBBLE_MINUS_X) << "it wobbles towards the victim";
  EXPECT_EQ(red->removalState, BLOCK_ALIVE);
  EXPECT_FLOAT_EQ(hole->absorbCooldown, 0.5f);
  ASSERT_TRUE(Until(bench, [&] { return red->removalState != 0; }));
  EXPECT_EQ(hole->animState, BLOCK_ANIM_WOBBLE_PLUS_X);
  ASSERT_TRUE(bench.Settle());
  EXPECT_EQ(bench.Count(BT_SCENERY01), 1) << "scenery is never swallowed";
  EXPECT_EQ(bench.CountCalls("sound", "SND_BLACKHOLESUCK"), 2);
}

TEST(SpecialTest, ATeleporterSendsABlockToAnotherOne) {
  Bench bench;
  bench.Board(". T . T\n/\n. R . .");
  ASSERT_EQ(bench.Count(BT_RED), 1);
  bench.Frame();
  ASSERT_EQ(Queued(), 1);
  EXPECT_EQ(TELE_Entries[0].type, BT_RED);
  int32_t frames = 1;
  while (bench.CountCalls("spawn") == 0 && frames < 300) {
    bench.Frame();
    frames++;
  }
  EXPECT_NEAR(frames / 60.0f, 1.0f, 0.05f);
  ASSERT_EQ(bench.CountCalls("spawn", "tele"), 1);
  EXPECT_EQ(Last(bench, "spawn")->at.x, 3.0f);
  EXPECT_EQ(Last(bench, "spawn")->at.z, 1.0f);
  EXPECT_EQ(Queued(), 0);
  // It stays on the teleporter it came out of until it is moved.
  bench.Frames(200);
  Block* red = bench.At(3, 0, 1);
  ASSERT_NE(red, nullptr) << bench.Picture();
  EXPECT_EQ(red->type, BT_RED);
  EXPECT_EQ(red->teleported, 1);
  EXPECT_EQ(Queued(), 0);
}

TEST(SpecialTest, ABlockTakenByTheOnlyTeleporterWaits) {
  Bench bench;
  bench.Board("T .\n/\nR .");
  bench.Frames(600);
  EXPECT_EQ(Queued(), 1);
  EXPECT_EQ(bench.CountCalls("spawn"), 0);
  // A second teleporter appears: the block comes out there.
  bench.Put(BT_TELE, 1, 0, 0);
  bench.Frame();
  EXPECT_EQ(bench.CountCalls("spawn", "tele"), 1);
  EXPECT_EQ(Last(bench, "spawn")->at.x, 1.0f);
}

TEST(SpecialTest, TheThirtyThirdSwallowedBlockIsLost) {
  Bench bench;
  Block tele{};
  for (int32_t i = 0; i < 33; i++) TELE_Queue(&tele, BT_RED + i % 5);
  EXPECT_EQ(Queued(), 32);
  TELE_ClearQueue();
  EXPECT_EQ(Queued(), 0);
  EXPECT_FLOAT_EQ(PlayState.teleCooldown, 0.5f);
}

TEST(SpecialTest, ARefusedEmissionKeepsTheBlockQueued) {
  Bench bench;
  bench.Board("T T\n/\nR .");
  bench.spawnWorks = false;
  bench.Frames(120);
  EXPECT_EQ(Queued(), 1);
  EXPECT_GT(bench.CountCalls("spawn"), 1);
  bench.spawnWorks = true;
  bench.Frame();
  EXPECT_EQ(Queued(), 0);
  bench.Frame();
  bench.Frame();
  EXPECT_NE(bench.At(1, 0, 1), nullptr);
}

TEST(SpecialTest, ABlackHoleBesideATeleporterSwallowsIt) {
  // The teleporter takes the red; the black hole beside it takes the
  // teleporter. The red comes out above the far teleporter, and a new
  // teleporter made later in the gone one's memory is not mistaken for it.
  Bench bench;
  bench.Board("T O . T\n/\nR . . .");
  Block* first = bench.At(0, 0, 0);
  bench.Frame();
  ASSERT_EQ(Queued(), 1);
  EXPECT_EQ(first->removalState, BLOCK_GONE_SWALLOWED);
  Block* far = bench.At(3, 0, 0);
  OBJ_Kill(far->object);   // the far one goes too
  bench.Frames(2);
  EXPECT_TRUE(TELE_EntryOrphaned(TELE_Entries[0]));
  bench.Frames(30);
  EXPECT_EQ(bench.Count(BT_TELE), 0);
  EXPECT_EQ(bench.Dying(), 0);
  bench.Put(BT_TELE, 3, 0, 0);   // made where freed records were
  bench.Frames(80);
  EXPECT_EQ(Queued(), 0) << "the new teleporter was taken for the gone one";
  EXPECT_EQ(bench.CountCalls("spawn", "tele"), 1);
  EXPECT_EQ(Last(bench, "spawn")->at.x, 3.0f);
}

TEST(SpecialTest, TheEmissionPicksAmongTheOtherTeleportersByTheGenerator) {
  // Three exits besides the own one: the pick is (rand & 255) mod 3.
  for (uint32_t seed : {1u, 7u, 12345u, 99u}) {
    SCOPED_TRACE(seed);
    Bench bench;
    bench.Board("T T T T\n/\nR . . .");
    bench.Frames(30);
    ASSERT_EQ(Queued(), 1);
    MATH_TestSetRandState(seed);
    uint32_t expected = MATH_Rand();
    MATH_TestSetRandState(seed);   // nothing else draws on this board
    for (int32_t i = 0; i < 200 && bench.CountCalls("spawn") == 0; i++) bench.Frame();
    ASSERT_EQ(bench.CountCalls("spawn"), 1);
    EXPECT_EQ(Last(bench, "spawn")->at.x, (float)(1 + (expected & 255) % 3));
  }
}

}  // namespace
