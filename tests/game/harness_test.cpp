// Scripted runs of the real game: from the title through the puzzle page
// into the first level, solved by two drags and on to the next level's
// page; a wrong push and a restart from the pause window; an arcade game
// whose drops come down onto its start fill, left through the pause window
// for the title; an arcade game over through the result; and the same
// script giving the same game twice, and again when only its pictures are drawn. The game reads its events from a file,
// runs on a fixed frame time, and leaves its state and frames behind.
#include "game/harness.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/replay.h"
#include "support/scripted_run.h"

namespace {

using replay::GameState;
using replay::Picture;
using replay::Script;

using HarnessRun = replay::ScriptedRun;

// How many of 25 pixels round a point show the red of a red block, lit or
// in the shade of the puzzle room (green and blue alike and well below it,
// unlike the mascot's orange).
int RedAround(const Picture& picture, int32_t x, int32_t y) {
  int red = 0;
  for (int32_t dy = -6; dy <= 6; dy += 3)
    for (int32_t dx = -6; dx <= 6; dx += 3) {
      const auto p = picture.At(x + dx, y + dy);
      red += p[0] > 70 && p[1] * 10 < p[0] * 7 && p[2] * 10 < p[0] * 7 && std::abs(p[1] - p[2]) < 40;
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

// The place of each "GameMode = N" line of the log, in order.
std::vector<int> ModeLines(const std::string& log) {
  std::vector<int> modes;
  const std::string key = "GameMode = ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
    modes.push_back(std::atoi(log.c_str() + at + key.size()));
  return modes;
}

// How many pixels of a box are bright and near-white (text, the title's name).
int WhiteIn(const Picture& picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int n = 0;
  for (int32_t y = y0; y < y1; y++)
    for (int32_t x = x0; x < x1; x++) {
      const auto p = picture.At(x, y);
      n += p[0] > 200 && p[1] > 200 && p[2] > 170;
    }
  return n;
}

TEST_F(HarnessRun, TheFirstPuzzleIsPlayedFromTheTitleToSolvedAndOnToTheNextLevel) {
  Script script;
  script.At(65).State(File("title.txt")).Shot(File("title.ppm"));
  script.At(88).State(File("named.txt"));
  script.At(120).State(File("select.txt")).Shot(File("select.ppm"));
  script.ToFirstPuzzle();
  script.At(replay::kPlayFrame - 5).State(File("start.txt")).Shot(File("start.ppm"));
  // The red off its tower onto the red pair, then the blue onto the blue pair.
  script.At(replay::kPlayFrame).DragCell(0, 1, 2, 1, 0);
  script.Wait(50).State(File("red.txt"));
  script.DragCell(3, 1, 2, -1, 0);
  const int32_t dragged = script.Frame();
  script.Wait(50).State(File("solved.txt"));
  // Once the match's flash has faded; the camera is pulling back by then.
  script.Wait(22).Shot(File("solved.ppm"));
  // The level fades out and its banner waits for "continue".
  script.Wait(178).State(File("banner.txt")).Click(replay::kSolvedContinue);
  script.Wait(30).State(File("next.txt")).Shot(File("next.ppm")).Quit();
  const gamerun::RunResult run = replay::Play(home, script);
  ASSERT_TRUE(run.finished) << "the scripted run did not end by itself";
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_NE(run.log.find("Replay : "), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("FATAL"), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("is no event"), std::string::npos) << run.log;
  // The title, the puzzle page, play, and the puzzle page again.
  EXPECT_EQ(ModeLines(run.log), (std::vector<int>{1, 4, 2, 4})) << run.log;
  // The puzzle room's area made its grids.
  EXPECT_NE(run.log.find("DicedSpace : X("), std::string::npos) << run.log;

  // A first run: the title with the welcome page, then the player named.
  const GameState title = State("title.txt");
  EXPECT_EQ(title.Int("mode"), 1);
  Picture picture;
  ASSERT_TRUE(picture.Read(File("title.ppm")));
  EXPECT_EQ(picture.width, 800);
  EXPECT_EQ(picture.height, 600);
  EXPECT_GT(WhiteIn(picture, 240, 205, 560, 240), 400) << "no welcome heading";
  const GameState named = State("named.txt");
  EXPECT_EQ(named.Int("mode"), 1);
  EXPECT_EQ(named.Word("player"), "ANNA") << named.text;

  // The puzzle page with the pack's first level on the board behind it.
  const GameState select = State("select.txt");
  EXPECT_EQ(select.Int("mode"), 4);
  EXPECT_EQ(select.Int("kind"), 2);
  EXPECT_EQ(select.Word("level"), "LEV_STACKEM");
  EXPECT_EQ(select.Int("index"), 0);
  EXPECT_EQ(select.Int("blocks"), 10) << select.text;
  ASSERT_TRUE(picture.Read(File("select.ppm")));
  EXPECT_GT(WhiteIn(picture, 250, 45, 550, 75), 400) << "no level title on the page";

  // Faded in, nothing moved yet: the level as its file puts it.
  const GameState start = State("start.txt");
  EXPECT_EQ(start.Word("level"), "LEV_STACKEM");
  EXPECT_EQ(start.Int("frame"), replay::kPlayFrame - 5);
  EXPECT_EQ(start.Int("mode"), 2);
  EXPECT_EQ(start.Int("kind"), 2);
  EXPECT_EQ(start.Int("end"), 0);
  EXPECT_EQ(start.Float("transition"), 0.0f);
  EXPECT_EQ(start.Float("darkness"), 0.0f);
  EXPECT_EQ(start.Word("view"), "game") << "the player's own camera shows the board";
  EXPECT_EQ(start.Int("scenes"), 0);
  EXPECT_EQ(start.Int("moves"), 0);
  EXPECT_EQ(start.Int("limit"), 4);
  EXPECT_EQ(start.Int("blocks"), 10) << start.text;
  for (const auto& cell : {std::array<int, 3>{0, 1, 2}, {1, 1, 0}, {1, 1, 1}})
    EXPECT_NE(start.At(cell[0], cell[1], cell[2]), nullptr) << cell[0] << "," << cell[2] << "\n" << start.text;

  // The drawn frame shows the red blocks where the game says they are seen
  // (the lowest may stand behind the blues, the mascot in front of one).
  ASSERT_TRUE(picture.Read(File("start.ppm")));
  int seen = 0;
  for (const replay::BlockLine& b : start.blocks)
    if (b.type == "Red") seen += RedAround(picture, b.screenX, b.screenY) >= 12;
  EXPECT_GE(seen, 2) << "the red blocks are not seen where the game says";

  // Three reds stacked vanish; then the three blues. Only the metal stays.
  const GameState red = State("red.txt");
  EXPECT_EQ(red.Int("moves"), 1);
  EXPECT_EQ(red.Int("end"), 0);
  EXPECT_EQ(red.Int("blocks"), 7) << red.text;
  const GameState solved = State("solved.txt");
  EXPECT_EQ(solved.Int("frame"), dragged + 50);
  EXPECT_EQ(solved.Int("moves"), 2);
  EXPECT_EQ(solved.Int("end"), 2) << solved.text;
  EXPECT_EQ(solved.Int("blocks"), 4) << solved.text;
  EXPECT_GT(solved.Float("time"), 30.0f);
  ASSERT_TRUE(picture.Read(File("start.ppm")));
  const int startRed = BlockRedPixels(picture);
  ASSERT_TRUE(picture.Read(File("solved.ppm")));
  EXPECT_LT(BlockRedPixels(picture) * 5, startRed) << "a red block is still seen";

  // The banner waits; "continue" takes the next level to its page.
  const GameState banner = State("banner.txt");
  EXPECT_EQ(banner.Int("mode"), 2);
  EXPECT_EQ(banner.Int("end"), 2);
  EXPECT_EQ(banner.Float("transition"), 1.0f);
  const GameState next = State("next.txt");
  EXPECT_EQ(next.Int("mode"), 4);
  EXPECT_EQ(next.Int("index"), 1);
  EXPECT_EQ(next.Word("level"), "LEV_UPWEGO") << next.text;
}

TEST_F(HarnessRun, AWrongPushCountsAndARestartFromThePauseBuildsTheLevelAgain) {
  Script script;
  script.ToFirstPuzzle().DragCell(0, 1, 2, 0, -1);
  script.Wait(40).State(File("pushed.txt"));
  // Escape opens the pause window; its restart fades the level out and builds it again.
  script.Key("ESCAPE").Wait(30).State(File("paused.txt")).Click(replay::kPauseRestart);
  script.Wait(240).State(File("again.txt")).Quit();
  const gamerun::RunResult run = replay::Play(home, script);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0) << run.errors;

  const GameState pushed = State("pushed.txt");
  EXPECT_EQ(pushed.Int("moves"), 1);
  EXPECT_EQ(pushed.Int("end"), 0);
  EXPECT_EQ(pushed.Int("blocks"), 10);
  EXPECT_NE(pushed.At(0, 0, 0), nullptr) << "the red fell from the tower's top to the floor\n" << pushed.text;
  EXPECT_EQ(pushed.At(0, 1, 2), nullptr) << pushed.text;

  const GameState paused = State("paused.txt");
  EXPECT_EQ(paused.Int("paused"), 1);
  EXPECT_LT(paused.Float("timescale"), 0.05f) << "the pause holds the game";

  const GameState again = State("again.txt");
  EXPECT_EQ(again.Word("level"), "LEV_STACKEM");
  EXPECT_EQ(again.Int("mode"), 2);
  EXPECT_EQ(again.Int("paused"), 0);
  EXPECT_EQ(again.Int("moves"), 0);
  EXPECT_EQ(again.Int("end"), 0);
  EXPECT_EQ(again.Int("blocks"), 10) << again.text;
  EXPECT_NE(again.At(0, 1, 2), nullptr) << again.text;
  EXPECT_EQ(ModeLines(run.log), (std::vector<int>{1, 4, 2})) << "a restart is no mode change\n" << run.log;
}

// An arcade game on the Classic board from the title: its start fill stands
// on the board, the crane lowers more blocks onto it, and the pause window
// leads back to the title.
TEST_F(HarnessRun, AnArcadeGameFromTheTitleFillsTheBoardAndIsLeftThroughThePause) {
  Script script;
  script.At(70).Type("ANNA").Wait(5).Click(replay::kWelcomeCreate);
  script.Wait(10).Click(replay::kTitleArcade);
  script.Wait(40).State(File("select.txt")).Shot(File("select.ppm")).Click(replay::kSelectPlay);
  // The fade to play, then the start fill; the arcade tip closed, ten seconds of drops on.
  script.Wait(200).State(File("filled.txt"));
  script.At(replay::kFirstTipFrame).Click(replay::kTipClose);
  script.Wait(600).State(File("later.txt"));
  script.Key("ESCAPE").Wait(30).Click(replay::kPauseTitle);
  script.Wait(20).State(File("fading.txt"));
  script.Wait(100).State(File("title.txt")).Shot(File("title.ppm")).Quit();
  const gamerun::RunResult run = replay::Play(home, script);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(ModeLines(run.log), (std::vector<int>{1, 3, 2, 1})) << run.log;

  const GameState select = State("select.txt");
  EXPECT_EQ(select.Int("mode"), 3);
  EXPECT_EQ(select.Int("kind"), 3);
  EXPECT_EQ(select.Word("level"), "LEV_CLASSIC") << select.text;
  Picture picture;
  ASSERT_TRUE(picture.Read(File("select.ppm")));
  EXPECT_GT(WhiteIn(picture, 250, 65, 550, 105), 300) << "no board name on the arcade page";

  const GameState filled = State("filled.txt"), later = State("later.txt");
  for (const GameState* state : {&filled, &later}) {
    EXPECT_EQ(state->Int("mode"), 2);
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

  // While the change waits the screen darkens and the game runs at full speed.
  const GameState fading = State("fading.txt");
  EXPECT_EQ(fading.Int("mode"), 2);
  EXPECT_EQ(fading.Int("requested"), 1);
  EXPECT_GT(fading.Float("darkness"), 0.1f);
  EXPECT_EQ(fading.Float("timescale"), 1.0f);

  const GameState title = State("title.txt");
  EXPECT_EQ(title.Int("mode"), 1);
  EXPECT_EQ(title.Int("requested"), 0);
  EXPECT_EQ(title.Int("blocks"), 0) << "leaving play cleared the level";
  ASSERT_TRUE(picture.Read(File("title.ppm")));
  EXPECT_GT(WhiteIn(picture, 90, 60, 710, 140), 3000) << "no title backdrop";
  // Leaving play saved the player once.
  EXPECT_TRUE(std::filesystem::exists(home + "/Harrowfen Studio/Zembrola/Players/ANNA.Plr")) << run.log;
}

// A board of the player's own whose tower of static metal stands above the
// danger line from the start: the arcade game ends by itself.
TEST_F(HarnessRun, AnArcadeGameOverLeadsThroughTheResultBackToTheTitle) {
  std::string tower = "ARCADE1.000000\nCAM 0.150000 2.500000\nDIM 3 3\nSHA 1 1 1  1 1 1  1 1 1\nMOV 0\nTIM 60\nBES 18\n";
  for (int z = 0; z <= 10; z++) tower += "BLK 0 0 " + std::to_string(z) + " MetalScenery\n";
  const std::string folder = home + "/Harrowfen Studio/Zembrola/Custom";
  std::filesystem::create_directories(folder);
  testfiles::WriteFile(folder + "/Tower.lev", tower + "END\n");
  Script script;
  script.At(70).Type("ANNA").Wait(5).Click(replay::kWelcomeCreate);
  script.Wait(10).Click(replay::kTitleArcade);
  // The player's boards follow the stock ones: one step back from the first wraps to it.
  script.Wait(30).Click(replay::kSelectLeft);
  script.Wait(40).State(File("select.txt")).Click(replay::kSelectPlay);
  // The arcade tip closed; the danger meter fills and the countdown runs
  // out; the end transition follows.
  script.At(replay::kFirstTipFrame + 20).Click(replay::kTipClose);
  script.At(600).State(File("danger.txt"));
  script.At(960).State(File("result.txt")).Shot(File("result.ppm")).Click(replay::kResultContinue);
  script.Wait(100).State(File("again.txt")).Click(replay::kSelectBack);
  script.Wait(20).State(File("title.txt")).Quit();
  const gamerun::RunResult run = replay::Play(home, script);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(ModeLines(run.log), (std::vector<int>{1, 3, 2, 7, 3, 1})) << run.log;

  const GameState select = State("select.txt");
  EXPECT_EQ(select.Int("mode"), 3);
  EXPECT_EQ(select.Int("index"), 5) << select.text;
  EXPECT_NE(select.Word("level").find("Custom/Tower.lev"), std::string::npos) << select.text;
  const GameState danger = State("danger.txt");
  EXPECT_EQ(danger.Int("mode"), 2);
  EXPECT_EQ(danger.Int("end"), 0);
  EXPECT_GT(danger.Int("blocks"), 11) << "the tower and the start fill";
  const GameState result = State("result.txt");
  EXPECT_EQ(result.Int("mode"), 7);
  Picture picture;
  ASSERT_TRUE(picture.Read(File("result.ppm")));
  EXPECT_GT(WhiteIn(picture, 300, 215, 500, 250), 300) << "no game-over line";
  const GameState again = State("again.txt");
  EXPECT_EQ(again.Int("mode"), 3);
  EXPECT_EQ(again.Int("requested"), 0);
  EXPECT_EQ(again.Int("index"), 5) << "the page opens on the board just played";
  const GameState title = State("title.txt");
  EXPECT_EQ(title.Int("mode"), 1);
}

TEST_F(HarnessRun, TheSameScriptPlaysTheSameGame) {
  Script script;
  script.ToFirstPuzzle().DragCell(0, 1, 2, 0, -1);
  // Once it has landed, the blue from the other tower; the state is taken in the middle of that move.
  script.Wait(40).DragCell(3, 1, 2, 0, -1);
  script.Wait(2).State(File("state.txt")).Quit();
  std::string texts[2];
  for (std::string& text : texts) {
    testfiles::RemoveDir(home + "/Harrowfen Studio");
    const gamerun::RunResult run = replay::Play(home, script);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    text = State("state.txt").text;
  }
  EXPECT_FALSE(texts[0].empty());
  EXPECT_EQ(texts[0], texts[1]);
  EXPECT_NE(texts[0].find("moves 2"), std::string::npos) << texts[0];
}

// A run drawn only for its pictures plays the same game as one drawn every
// frame, and its pictures show the same: the drawing feeds nothing back.
// (The picture is one without the mascot: where it stands after a voice
// line differs from run to run on frames this short.)
TEST_F(HarnessRun, ARunDrawnOnlyForItsPicturesPlaysAndShowsTheSame) {
  // On long frames, waiting on the game's own state: fewer frames drawn in the run drawn whole.
  Script script;
  script.Await("shown create").Await("darkness 0.000").Type("ANNA").Press("create");
  script.Await("mode 1").Press("options").Await("still tips").Press("tips").Wait(5).Press("close");
  // The picture: the puzzle page over the level's board, once its swing has ended.
  script.Await("mode 1").Press("puzzle").Await("mode 4").Await("still play").Wait(20).Shot(File("shot.ppm"));
  script.Press("play");
  script.Await("mode 2").Await("transition 0.000").Await("scenes 0").Await("view game").Wait(2);
  script.DragCell(0, 1, 2, 1, 0, 2).Await("moves 1").Wait(4);
  script.State(File("state.txt")).Quit();
  std::string texts[2];
  Picture pictures[2];
  for (int32_t i = 0; i < 2; i++) {
    testfiles::RemoveDir(home + "/Harrowfen Studio");
    gamerun::RunOptions options;
    if (i == 1) options.set.push_back({"ZEMBROLA_REPLAY_DRAW", "shots"});
    const gamerun::RunResult run = replay::Play(home, script, options, 50.0);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.log.find("gave up waiting"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("drawn only for its pictures") != std::string::npos, i == 1) << run.log;
    texts[i] = State("state.txt").text;
    ASSERT_TRUE(pictures[i].Read(File("shot.ppm")));
  }
  EXPECT_NE(texts[0].find("\nmoves 1\n"), std::string::npos) << texts[0];
  EXPECT_EQ(texts[0], texts[1]);
  ASSERT_EQ(pictures[0].width, pictures[1].width);
  ASSERT_EQ(pictures[0].height, pictures[1].height);
  // The same frame, pixel for pixel but for a little rounding.
  int32_t differ = 0;
  for (int32_t y = 0; y < pictures[0].height; y++)
    for (int32_t x = 0; x < pictures[0].width; x++) {
      const auto a = pictures[0].At(x, y), b = pictures[1].At(x, y);
      differ += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 24;
    }
  EXPECT_LT(differ, pictures[0].width * pictures[0].height / 200) << "pixels that differ";
  EXPECT_GT(BlockRedPixels(pictures[1]), 200) << "the board is drawn in the picture";
  EXPECT_GT(WhiteIn(pictures[1], 0, 0, pictures[1].width, pictures[1].height / 4), 200) << "the page is drawn";
}

}  // namespace

// The same script again while another window on the display keeps taking
// the focus and the pointer from the game (as a second game or a test's own
// window does when it opens): the run is the script's alone, frame for frame.
TEST_F(HarnessRun, AnotherWindowTakingTheFocusChangesNothingOfTheGame) {
  Script script;
  script.ToFirstPuzzle().Wait(20).State(File("s0.txt"));
  script.DragCell(0, 1, 2, 0, -1).Wait(20).State(File("s1.txt"));
  script.Wait(20).DragCell(3, 1, 2, 0, -1).Wait(2).State(File("s2.txt"));
  script.Wait(60).State(File("s3.txt")).Quit();
  std::string texts[2];
  int taken = 0;
  for (int i = 0; i < 2; i++) {
    testfiles::RemoveDir(home + "/Harrowfen Studio");
    const bool steal = i == 1;
    SDL_Window* other = nullptr;
    if (steal) {
      ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
      other = SDL_CreateWindow("other", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600, SDL_WINDOW_HIDDEN);
      ASSERT_NE(other, nullptr) << SDL_GetError();
    }
    std::atomic<bool> done{false};
    gamerun::RunResult run;
    std::thread game([&] {
      run = replay::Play(home, script);
      done = true;
    });
    // Over the game's window and back off it, a few times a second.
    while (!done) {
      if (steal) {
        SDL_ShowWindow(other);
        SDL_RaiseWindow(other);
        SDL_WarpMouseInWindow(other, 400, 300);
      }
      for (int wait = 0; wait < 15 && !done; wait++) {
        if (steal) {
          SDL_PumpEvents();
          taken += (SDL_GetWindowFlags(other) & SDL_WINDOW_INPUT_FOCUS) != 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (steal) {
        SDL_HideWindow(other);
        SDL_PumpEvents();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    game.join();
    if (other) {
      SDL_DestroyWindow(other);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    for (const char* name : {"s0.txt", "s1.txt", "s2.txt", "s3.txt"}) texts[i] += State(name).text;
  }
  EXPECT_GT(taken, 0) << "the other window never had the focus";
  EXPECT_EQ(State("s3.txt").Int("paused"), 0);
  EXPECT_EQ(texts[0], texts[1]);
}
