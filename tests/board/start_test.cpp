// What a level begins with: the play state after a reset; a level started,
// restarted in the middle of a move and cleared on the real scheduler, with
// no object of an old attempt left and no block registered twice; the
// editor's empty level, an arcade board behind a select page, a board too big
// for the grid, and a player's level loaded by name.
#include "board/start.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "board/arcade.h"
#include "board/block.h"
#include "board/blockfx.h"
#include "board/board.h"
#include "board/level.h"
#include "board/move.h"
#include "board/score.h"
#include "board/services.h"
#include "board/special.h"
#include "shell/app.h"
#include "shell/fixture.h"
#include "shell/utf.h"
#include "support/board_bench.h"
#include "support/files.h"
#include "world/obj.h"

namespace {

using boardbench::Bench;

// Every field is first given a value that differs from its start value, so a reset that skips one
// shows up in the checks below. The last three fields work the other way round: they must come
// through unchanged.
TEST(StartTest, ResettingThePlayStateGivesTheStartValues) {
  PlayState.movesMade = 7;
  PlayState.timeLeft = 12.0f;
  LevelEndState = 3;
  PlayState.danger = PlayState.gameOver = 1;
  PlayState.dangerMeter = 0.7f;
  PlayState.chainCount = 4;
  PlayState.chainTimer = 6.0f;
  PlayState.waveWarningTimer = PlayState.waveTimer = 2.0f;
  PlayState.waveDropsLeft = 5;
  PlayState.gemsInARow = 2;
  PlayState.bombCountdown = 30;
  PlayState.slideFlag = 1;
  // Zero is the telling value for these two cooldowns, because a reset sets them to 0.1 and 0.5
  // rather than to nothing.
  PlayState.recolourCooldown = 0.0f;
  PlayState.landingSoundCooldown = 0.0f;
  PlayState.fireworksSoundTimer = 1.4f;
  // Kept across a reset: the level's limits, the score and the arcade clock.
  PlayState.moveLimit = 9;
  PlayState.score = 1234;
  PlayState.arcadeMinutes = 4.5f;
  BOARD_ResetPlayState();
  EXPECT_EQ(PlayState.movesMade, 0);
  EXPECT_EQ(PlayState.timeLeft, 0.0f);
  EXPECT_EQ(LevelEndState, 0);
  EXPECT_EQ(PlayState.danger, 0);
  EXPECT_EQ(PlayState.gameOver, 0);
  EXPECT_EQ(PlayState.dangerMeter, 0.0f);
  EXPECT_EQ(PlayState.chainCount, 0);
  EXPECT_EQ(PlayState.chainTimer, 0.0f);
  EXPECT_EQ(PlayState.waveWarningTimer, 0.0f);
  EXPECT_EQ(PlayState.waveTimer, 0.0f);
  EXPECT_EQ(PlayState.waveDropsLeft, 0);
  EXPECT_EQ(PlayState.gemsInARow, 0);
  EXPECT_EQ(PlayState.bombCountdown, -1);
  EXPECT_EQ(PlayState.slideFlag, 0);
  EXPECT_FLOAT_EQ(PlayState.recolourCooldown, 0.1f);
  EXPECT_FLOAT_EQ(PlayState.landingSoundCooldown, 0.5f);
  EXPECT_EQ(PlayState.fireworksSoundTimer, 0.0f);
  EXPECT_EQ(PlayState.moveLimit, 9);
  EXPECT_EQ(PlayState.score, 1234);
  EXPECT_EQ(PlayState.arcadeMinutes, 4.5f);
}


/*---- the level start on the real scheduler ----*/

std::vector<std::string> steps;
// ReadLevel parses this at the moment of the call, so a test may swap in another level after SetUp
// and before BOARD_StartLevel.
std::string levelText;

void ReadLevel() {
  steps.push_back("read");
  LEVEL_ReadText(levelText.data(), levelText.size(), false, LevelSource::Game, "test");
}

// Puts recorders in the place of the start hooks. Each one appends a name to steps, so a test can
// compare the whole order of a start, and a few also do the little real work that the checks
// depend on. The hooks and steps are global, hence the clearing in SetUp and the restoring in
// TearDown.
class StartLevel : public fixture::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The test of the oversized board reads Log.txt back from the test's directory.
    LOG_Open();
    steps.clear();
    BOARD_ResetStartHooks();
    BoardStartHooks& h = BOARD_StartHooks;
    h.readPackLevel = ReadLevel;
    h.readArcadeLevel = ReadLevel;
    h.setRoomNumber = [](int32_t room) { steps.push_back("room " + std::to_string(room)); };
    h.setUpRoom = [] { steps.push_back("set up room"); };
    h.endLevelObjects = [] { steps.push_back("end level objects"); };
    h.resetWorld = [] {
      steps.push_back("reset world");
      // This is the one object that outlives BOARD_Clear, which is why Objects() ends at 1 and not
      // at 0 in the restart test.
      OBJ_NewPlayer();
    };
    h.spawnSetPieces = [] { steps.push_back("set pieces"); };
    h.buildBoard = [] {
      steps.push_back("build board");
      BOARD_MarkOffBoard();
    };
    // The height an arcade board starts with outside a select page: on a 6 x 6 level, 6 * 6 * 3 =
    // 108 blocks.
    h.startLayers = [] { return 3; };
    levelText = testfiles::ReadFile(std::string(ZEMBROLA_SOURCE_DIR) + "/content/levels/slideaway.lev");
    ASSERT_FALSE(levelText.empty());
  }
  void TearDown() override {
    BOARD_ResetStartHooks();
    ShellTest::TearDown();
  }
  // The blocks registered in the grid, each once, and whether any of them
  // belongs to an object that is going.
  static std::set<const Block*> Registered(bool* anyDying) {
    // A block on its way between two cells can be registered in both. The set counts it once, so
    // its size can be compared with the number of blocks.
    std::set<const Block*> found;
    *anyDying = false;
    for (const BoardCell& cell : BOARD_Grid) {
      // The filler is one shared record and not a block of the level; letting it in would raise
      // the count by one.
      if (!cell.block || cell.block == &BOARD_Filler) continue;
      found.insert(cell.block);
      *anyDying |= !cell.block->object || cell.block->object->state == OBJ_STATE_DYING;
    }
    return found;
  }
  // Blocks are told from other objects by their process. A killed object stays in the list for
  // some frames, so the dying ones have to be left out.
  static int32_t Living() {
    int32_t n = 0;
    for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next)
      n += o->process == BLOCK_Process && o->state != OBJ_STATE_DYING;
    return n;
  }
  // Unlike Living(), this takes in the player and whatever is still dying.
  static int32_t Objects() {
    int32_t n = 0;
    for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next) n++;
    return n;
  }
};

TEST_F(StartLevel, AStartRestartInTheMiddleOfAMoveAndClearLeaveNoOldBlockBehind) {
  Bench bench(true);
  GameKind = 2;
  BOARD_StartLevel(0, false);
  EXPECT_EQ(steps, (std::vector<std::string>{"read", "set up room", "reset world", "set pieces", "build board"}));
  EXPECT_EQ(PlayState.transitionLevel, 1.0f) << "the level fades in";
  EXPECT_EQ(BOARD_Size.cells, 5 * 2 * BOARD_LAYERS);
  EXPECT_EQ(BOARD_Grid[BOARD_CellIndex(0, 1, 0)].offBoard, 1) << "the missing corner";
  EXPECT_EQ(Living(), 6);
  EXPECT_EQ(bench.CountCalls("spawn", "now"), 6);
  PlayState.transitionLevel = 0;
  bench.Frames(2);
  bool dying = false;
  EXPECT_EQ(Registered(&dying).size(), 6u);
  // A restart while the slider slides.
  ASSERT_TRUE(bench.Drag(0, 0, 0, BLOCK_MOVE_PLUS_X));
  bench.Frames(5);
  // Five frames into the slide the block is already found in the cell it is heading for, while its
  // progress is not yet back to zero. That is the state the restart has to cope with.
  Block* slider = bench.At(1, 0, 0);
  ASSERT_NE(slider, nullptr);
  ASSERT_NE(slider->moveProgress, 0.0f);
  // Kept so that its state can be read after the restart. That is done before another frame runs,
  // while the dying object is still in memory.
  Object* oldSlider = slider->object;
  BoardSelection.selected = BoardSelection.highlighted = slider;
  // A move the old slider queued in the same pass would register it again.
  BOARD_QueueMove(true, slider, {1, 0, 0});
  steps.clear();
  BOARD_StartLevel(0, true);
  // On a restart the old objects are ended where a first start sets up the room; the room itself
  // stays.
  EXPECT_EQ(steps, (std::vector<std::string>{"read", "end level objects", "reset world", "set pieces", "build board"}));
  EXPECT_EQ(oldSlider->state, OBJ_STATE_DYING);
  EXPECT_EQ(BoardSelection.selected, nullptr);
  EXPECT_EQ(BoardMoves.count, 0);
  EXPECT_EQ(PlayState.movesMade, 0);
  EXPECT_EQ(Living(), 6);
  PlayState.transitionLevel = 0;
  // No dying block may be registered in any of the eight frames. The count of six is only asked
  // for from the second frame on, which leaves the new blocks one pass to register.
  for (int32_t i = 0; i < 8; i++) {
    bench.Frame();
    const std::set<const Block*> registered = Registered(&dying);
    EXPECT_FALSE(dying) << "frame " << i << ": an old block is registered";
    if (i >= 1) {
      EXPECT_EQ(registered.size(), 6u) << "frame " << i << "\n" << bench.Picture();
    }
  }
  EXPECT_EQ(bench.Dying(), 0) << "the old attempt's objects are gone";
  EXPECT_EQ(bench.Layers(1), Bench::Normal("# Y . Y Y\nR~ . . R R"));
  // Two clears in a row are harmless; four passes later no block is left.
  BOARD_Clear();
  BOARD_Clear();
  // The count drops to zero at once because the blocks are marked as dying; the objects themselves
  // go during the frames that follow.
  EXPECT_EQ(Living(), 0);
  bench.Frames(5);
  EXPECT_EQ(bench.Dying(), 0);
  EXPECT_EQ(Registered(&dying).size(), 0u);
  EXPECT_EQ(Objects(), 1) << "the player object alone";
}

TEST_F(StartLevel, TheClearLetsGoOfEveryTraceOfTheOldBlocks) {
  Bench bench(true);
  bench.Board("R G . T");
  Block* red = bench.At(0, 0, 0);
  BoardSelection.pick = BoardSelection.selected = BoardSelection.highlighted = BoardSelection.playerMoved = red;
  BOARD_QueueMove(false, red, {1, 0, 0});
  TELE_Queue(bench.At(3, 0, 0), BT_RED);
  SCORE_BeginTally(2, 1, 1, 1, 1, 0);
  SCORE_AddToTally(50, {0, 0, 0});
  SCORE_CommitTally();
  // Makes sure the tally really left a popup, or the check for an empty one after the clear would
  // prove nothing.
  ASSERT_NE(SCORE_Popups[0].value, 0);
  FrameTimer.timeScale = 0.3f;
  PlayState.movesMade = 4;
  BOARD_Clear();
  EXPECT_EQ(BoardSelection.pick, nullptr);
  EXPECT_EQ(BoardSelection.selected, nullptr);
  EXPECT_EQ(BoardSelection.highlighted, nullptr);
  EXPECT_EQ(BoardSelection.playerMoved, nullptr);
  EXPECT_EQ(BoardMoves.count, 0);
  EXPECT_EQ(TELE_Entries[0].teleporter, nullptr);
  EXPECT_EQ(SCORE_Popups[0].value, 0);
  EXPECT_EQ(FrameTimer.timeScale, 1.0f);
  EXPECT_EQ(PlayState.movesMade, 0);
  for (const BoardCell& cell : BOARD_Grid) EXPECT_EQ(cell.block, nullptr);
  // The red, the green and the teleporter; the dot in the board text is an empty cell.
  EXPECT_EQ(bench.Dying(), 3);
  bench.Frames(4);
  EXPECT_EQ(bench.Dying(), 0);
}

TEST_F(StartLevel, TheEditorStartsTheEmptyDefaultLevel) {
  Bench bench(true);
  GameKind = 1;   // ending a test play
  PlayState.moveLimit = 7;
  BOARD_StartLevel(0, false);
  EXPECT_EQ(GameKind, 0);
  // There is no "read" step: the default level comes from no file, and its room number is set
  // directly.
  EXPECT_EQ(steps, (std::vector<std::string>{"room 1", "set up room", "reset world", "set pieces", "build board"}));
  EXPECT_EQ(BOARD_Map.width, 10);
  EXPECT_EQ(BOARD_Map.height, 10);
  EXPECT_EQ(PlayState.moveLimit, 0);
  EXPECT_EQ(PlayState.timeLimit, 30);
  EXPECT_EQ(PlayState.bestTime, 20);
  EXPECT_EQ(PlayState.transitionLevel, 0.0f) << "the editor does not fade in";
  EXPECT_EQ(BOARD_Grid[BOARD_CellIndex(2, 2, 0)].offBoard, 0);
  EXPECT_EQ(BOARD_Grid[BOARD_CellIndex(3, 2, 5)].offBoard, 1);
  EXPECT_EQ(Living(), 0);
  // Selector -1 keeps the editor's level as it is.
  LevelGrid[BOARD_CellIndex(1, 1, 0)] = BT_METAL;
  steps.clear();
  BOARD_StartLevel(-1, false);
  EXPECT_EQ(steps.front(), "set up room");
  EXPECT_EQ(Living(), 1);
  // A test play restarted after a failure comes back with its end transition over.
  GameKind = 1;
  LevelEndState = 3;
  PlayState.transitionLevel = 1.0f;
  BOARD_StartLevel(-1, true);
  EXPECT_EQ(GameKind, 0);
  EXPECT_EQ(LevelEndState, 0);
  EXPECT_EQ(PlayState.transitionLevel, 0.0f);
  EXPECT_EQ(Living(), 1);
}

TEST_F(StartLevel, ArcadeBoardsStartFilled) {
  levelText = testfiles::ReadFile(std::string(ZEMBROLA_SOURCE_DIR) + "/content/levels/classic.lev");
  struct Case {
    int32_t mode;
    // Mode 4 gets five layers, 6 * 6 * 5 = 180 spawns, although the hook answers 3; mode 2 follows
    // the hook.
    int32_t layers;
  } cases[] = {{4, 5}, {2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Bench bench(true);
    bench.gameMode = c.mode;
    GameKind = 3;
    PlayState.stackHeight = 0;
    BOARD_StartLevel(0, false);
    EXPECT_EQ(bench.CountCalls("spawn", ""), 6 * 6 * c.layers);
    if (c.mode == 4) {
      EXPECT_GE(PlayState.stackHeight, 5) << "a select page shows a stack of five";
    }
  }
  // Selector -2 starts the arcade board anew without reading it.
  Bench bench(true);
  GameKind = 3;
  steps.clear();
  BOARD_StartLevel(-2, false);
  EXPECT_EQ(steps.front(), "set up room");
}

TEST_F(StartLevel, ABoardTooBigForTheGridIsNotBuilt) {
  Bench bench(true);
  GameKind = 2;
  // Replaces the reader from SetUp with a level of 10 * 10 * 20 = 2000 cells. The red block in the
  // first cell gives Living() something to find if the board were built after all.
  BOARD_StartHooks.readPackLevel = [] {
    LEVEL_ClearGrid();
    LevelGrid[0] = BT_RED;
    BOARD_Map.width = BOARD_Map.height = 10;
    BOARD_Map.layers = 20;
  };
  BOARD_StartLevel(0, false);
  EXPECT_EQ(Living(), 0);
  EXPECT_EQ(BOARD_Size.cells, 0);
  const std::string log = fixture::ReadFile(dir / "Log.txt");
  EXPECT_NE(log.find("The Board is too big"), std::string::npos) << log;
  EXPECT_NE(log.find("FATAL"), std::string::npos);
}

TEST_F(StartLevel, APlayersLevelLoadedByNameIsReadAndStartedOnce) {
  Bench bench(true);
  GameKind = 0;
  std::filesystem::create_directories(dir / "Custom");
  // The same level as in the other tests, now read from the player's folder, so the six blocks and
  // the width of 5 show that this file was the one loaded.
  testfiles::WriteFile(dir / "Custom" / "Mine.lev", levelText);
  EXPECT_FALSE(LEVEL_LoadNamed(u""));
  EXPECT_FALSE(LEVEL_LoadNamed(u"Nowhere"));
  EXPECT_TRUE(steps.empty()) << "nothing started for a level that cannot be read";
  ASSERT_TRUE(LEVEL_LoadNamed(u"Mine"));
  EXPECT_EQ(std::u16string(LevelName), u"Mine");
  // "read" is missing because the pack's reader is not called again; doing so would replace the
  // level just loaded.
  EXPECT_EQ(steps, (std::vector<std::string>{"set up room", "reset world", "set pieces", "build board"}))
      << "the room is set up once";
  EXPECT_EQ(Living(), 6);
  EXPECT_EQ(BOARD_Map.width, 5);
}

}  // namespace
