// Scripted runs of the real game: the first content level played from its
// start to solved by a mouse drag, a wrong push and a restart, and the same
// script giving the same game twice. The game reads its events from a file,
// runs on a fixed frame time, and leaves its state and frames behind.
#include "game/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/files.h"
#include "support/replay.h"

namespace {

using replay::GameState;
using replay::Picture;
using replay::Script;

class HarnessRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    home = testfiles::MakeTempDir("replay").string();
    ASSERT_FALSE(home.empty());
  }
  void TearDown() override {
    if (!home.empty()) testfiles::RemoveDir(home);
  }
  std::string File(const std::string& name) const { return home + "/" + name; }
  GameState State(const std::string& name) const {
    GameState state;
    EXPECT_TRUE(state.Read(File(name))) << "no state file " << name;
    return state;
  }
  std::string home;
};

// How many of 25 pixels round a point show the red of a red block, lit or
// shaded (green and blue alike and well below it, unlike the mascot's orange).
int RedAround(const Picture& picture, int32_t x, int32_t y) {
  int red = 0;
  for (int32_t dy = -6; dy <= 6; dy += 3)
    for (int32_t dx = -6; dx <= 6; dx += 3) {
      const auto p = picture.At(x + dx, y + dy);
      red += p[0] > 110 && p[1] * 10 < p[0] * 6 && p[2] * 10 < p[0] * 6 && std::abs(p[1] - p[2]) < 40;
    }
  return red;
}

// Pixels of a red block's own colour anywhere in the frame: deep red, with
// green and blue alike (the mascot's orange and a red-lit room are not).
int BlockRedPixels(const Picture& picture) {
  int count = 0;
  for (int32_t y = 0; y < picture.height; y++)
    for (int32_t x = 0; x < picture.width; x++) {
      const auto p = picture.At(x, y);
      count += p[0] > 110 && p[1] * 20 < p[0] * 9 && p[2] * 20 < p[0] * 9 && std::abs(p[1] - p[2]) * 20 < p[0] * 3;
    }
  return count;
}

TEST_F(HarnessRun, TheFirstLevelIsPlayedFromItsStartToSolved) {
  Script script;
  script.At(replay::kPlayFrame - 5).State(File("start.txt")).Shot(File("start.ppm"));
  script.At(replay::kPlayFrame).DragCell(2, 1, 0, 0, -1);
  const int32_t dragged = script.Frame();
  script.Wait(50).State(File("solved.txt"));
  // Once the match's red flash has faded; the camera is pulling back by then.
  script.Wait(22).Shot(File("solved.ppm"));
  // The level fades out over three seconds and the next one begins.
  script.Wait(218).State(File("next.txt")).Quit();
  const gamerun::RunResult run = replay::Play(home, script);
  ASSERT_TRUE(run.finished) << "the scripted run did not end by itself";
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_NE(run.log.find("Replay : "), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("FATAL"), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("is no event"), std::string::npos) << run.log;
  const size_t first = run.log.find("Show : LEV_FIRSTSTEPS started");
  const size_t second = run.log.find("Show : LEV_HOPOVER started");
  ASSERT_NE(first, std::string::npos) << run.log;
  ASSERT_NE(second, std::string::npos) << run.log;
  EXPECT_LT(first, second);

  // Faded in, nothing moved yet: the three reds where the level puts them.
  const GameState start = State("start.txt");
  EXPECT_EQ(start.Word("level"), "LEV_FIRSTSTEPS");
  EXPECT_EQ(start.Int("frame"), replay::kPlayFrame - 5);
  EXPECT_EQ(start.Int("mode"), 2);
  EXPECT_EQ(start.Int("kind"), 2);
  EXPECT_EQ(start.Int("end"), 0);
  EXPECT_EQ(start.Float("transition"), 0.0f);
  EXPECT_EQ(start.Word("view"), "game") << "the player's own camera shows the board";
  EXPECT_EQ(start.Int("scenes"), 0);
  EXPECT_EQ(start.Int("moves"), 0);
  EXPECT_EQ(start.Int("limit"), 3);
  EXPECT_EQ(start.Int("blocks"), 3) << start.text;
  for (const auto& cell : {std::array<int, 3>{0, 0, 0}, {1, 0, 0}, {2, 1, 0}})
    EXPECT_NE(start.At(cell[0], cell[1], cell[2]), nullptr) << cell[0] << "," << cell[1] << "\n" << start.text;

  // The drawn frame shows each red block where the game says it is seen.
  Picture picture;
  ASSERT_TRUE(picture.Read(File("start.ppm")));
  EXPECT_EQ(picture.width, 800);
  EXPECT_EQ(picture.height, 600);
  // (The mascot walking round the board may stand in front of one of them.)
  int seen = 0, red = 0;
  for (const replay::BlockLine& b : start.blocks) {
    const int here = RedAround(picture, b.screenX, b.screenY);
    seen += here >= 12;
    red += here;
  }
  EXPECT_GE(seen, 2) << "the red blocks are not seen where the game says";
  EXPECT_GE(red, 30);

  // One counted move brought the three together; they vanished and the
  // puzzle is solved, within the time that gives five stars.
  const GameState solved = State("solved.txt");
  EXPECT_EQ(solved.Int("frame"), dragged + 50);
  EXPECT_EQ(solved.Int("moves"), 1);
  EXPECT_EQ(solved.Int("end"), 2) << solved.text;
  EXPECT_EQ(solved.Int("blocks"), 0) << solved.text;
  EXPECT_GT(solved.Float("time"), 45.0f);
  ASSERT_TRUE(picture.Read(File("start.ppm")));
  const int startRed = BlockRedPixels(picture);
  ASSERT_TRUE(picture.Read(File("solved.ppm")));
  EXPECT_LT(BlockRedPixels(picture) * 5, startRed) << "a red block is still seen";

  // The next level of the order, faded in again.
  const GameState next = State("next.txt");
  EXPECT_EQ(next.Word("level"), "LEV_HOPOVER");
  EXPECT_EQ(next.Int("end"), 0);
  EXPECT_EQ(next.Int("moves"), 0);
  EXPECT_EQ(next.Int("blocks"), 4) << next.text;
}

TEST_F(HarnessRun, AWrongPushCountsAndARestartBuildsTheLevelAgain) {
  Script script;
  script.At(replay::kPlayFrame).DragCell(2, 1, 0, 0, 1);
  script.Wait(40).State(File("pushed.txt"));
  // The restart key: the level fades out and is built again from its file.
  script.Wait(1).Key("R").Wait(240).State(File("again.txt")).Quit();
  const gamerun::RunResult run = replay::Play(home, script);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0) << run.errors;

  const GameState pushed = State("pushed.txt");
  EXPECT_EQ(pushed.Int("moves"), 1);
  EXPECT_EQ(pushed.Int("end"), 0);
  EXPECT_EQ(pushed.Int("blocks"), 3);
  EXPECT_NE(pushed.At(2, 2, 0), nullptr) << pushed.text;
  EXPECT_EQ(pushed.At(2, 1, 0), nullptr) << pushed.text;

  const GameState again = State("again.txt");
  EXPECT_EQ(again.Word("level"), "LEV_FIRSTSTEPS");
  EXPECT_EQ(again.Int("moves"), 0);
  EXPECT_EQ(again.Int("end"), 0);
  EXPECT_EQ(again.Int("blocks"), 3) << again.text;
  EXPECT_NE(again.At(2, 1, 0), nullptr) << again.text;
  EXPECT_EQ(run.log.find("Show : LEV_HOPOVER started"), std::string::npos) << "a restart is not the next level";
}

// Tab starts an arcade game on the Classic board in the arcade room: its
// start fill stands on the board and the crane lowers more blocks onto it.
TEST_F(HarnessRun, TabStartsAnArcadeGameWhoseDropsComeDownOntoTheBoard) {
  Script script;
  script.At(10).Key("TAB");
  script.Wait(140).State(File("filled.txt"));
  script.Wait(600).State(File("later.txt")).Quit();
  const gamerun::RunResult run = replay::Play(home, script);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_NE(run.log.find("Show : LEV_CLASSIC started"), std::string::npos) << run.log;

  const GameState filled = State("filled.txt"), later = State("later.txt");
  for (const GameState* state : {&filled, &later}) {
    EXPECT_EQ(state->Word("level"), "LEV_CLASSIC");
    EXPECT_EQ(state->Int("kind"), 3);
    EXPECT_EQ(state->Int("end"), 0) << "no game over this early";
  }
  const int32_t before = filled.Int("blocks");
  EXPECT_GT(before, 20) << "the start fill";
  EXPECT_GE(later.Int("blocks"), before + 3) << "ten seconds of drops";
  // Every block, fallen or still coming down, over a cell of the board.
  int width = 0, height = 0;
  ASSERT_EQ(std::sscanf(later.Word("board").c_str(), "%d %d", &width, &height), 2) << later.text;
  int32_t high = 0;
  for (const replay::BlockLine& b : later.blocks) {
    EXPECT_GE(b.x, 0.0f);
    EXPECT_GE(b.y, 0.0f);
    EXPECT_LT(b.x, (float)width);
    EXPECT_LT(b.y, (float)height);
    high = std::max(high, (int32_t)b.z);
  }
  EXPECT_GE(high, 1) << "the drops stack";
}

TEST_F(HarnessRun, TheSameScriptPlaysTheSameGame) {
  Script script;
  script.At(replay::kPlayFrame).DragCell(2, 1, 0, 0, 1);
  // Once it has arrived, on along x; the state is taken in the middle of that move.
  script.Wait(30).DragCell(2, 2, 0, -1, 0);
  script.Wait(2).State(File("state.txt")).Quit();
  std::string texts[2];
  for (std::string& text : texts) {
    const gamerun::RunResult run = replay::Play(home, script);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    text = State("state.txt").text;
  }
  EXPECT_FALSE(texts[0].empty());
  EXPECT_EQ(texts[0], texts[1]);
  EXPECT_NE(texts[0].find("moves 2"), std::string::npos) << texts[0];
}

}  // namespace
