// The whole game played as a player plays it, through the real window and
// device, from scripts that find the pages' elements by name and wait on the
// game's own state: a new player solves the levels of the "Puzzle" pack and
// sets the options, and a second start over the same data shows the records,
// the stars and the options kept, at the window size chosen. Every screen
// reached is checked readable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/endtoend.h"

namespace {

using namespace endtoend;
using replay::GameState;
using replay::Script;

// The ten levels of the "Puzzle" pack, in its order.
const char* const kPuzzle[] = {"Stack'Em",       "Up We Go",       "Symmetry",   "Mind Your Head", "Climb the Mountain",
                               "What a Gem",     "Barrels of Fun", "Stacks of Time", "The Spiral", "Mixed Gems"};
constexpr int32_t kLevels = (int32_t)(sizeof kPuzzle / sizeof kPuzzle[0]);
// The levels played before the options change the window to 1024 x 768;
// the rest are played in the larger window.
constexpr int32_t kSmallWindowLevels = 5;

class EndToEnd : public EndToEndRun {};

// One level from the puzzle page on: chosen, played by its recorded moves
// to solved, and on to the next through the solved panel.
void SolveLevel(Script& script, int32_t i, const std::string& home) {
  const std::string n = std::to_string(i), at = home + "/";
  script.Await("mode 4").Await("index " + n).Await("still play").Wait(kSecond / 2);
  Snap(script, at + "select" + n).Press("play");
  AwaitPlay(script);
  Snap(script, at + "play" + n);
  PlayMoves(script, *solutions::Find(kPuzzle[i]));
  script.Await("end 2").State(at + "solved" + n + ".txt");
  script.Await("still T_CONTINUE").Wait(kSecond / 4);
  Snap(script, at + "panel" + n).Press("T_CONTINUE");
}

// A first start: a player named on the welcome page, the tips off, the
// first levels of the "Puzzle" pack solved one after another by their
// recorded moves, then the other options set (the volumes, the larger
// window, taken at once) and the rest of the pack solved in that window. A
// second start over the same data: the player, the options and the window
// kept, every level's record on the puzzle page, the stars in the high
// scores; the players, options and instructions pages readable at 1024 x 768.
TEST_F(EndToEnd, APlayerSolvesEveryPuzzleAndTheRecordsAndOptionsOutliveARestart) {
  for (const char* title : kPuzzle) ASSERT_NE(solutions::Find(title), nullptr) << title;
  Script first;
  first.Await("shown create").Await("darkness 0.000").Type("ZOE");
  Snap(first, File("welcome")).Press("create");
  // The tips off first: no tip stands between the player and the boards.
  first.Await("mode 1").Await("still options");
  Snap(first, File("title")).Press("options");
  first.Await("still tips").Press("tips").Wait(5).Press("close");
  first.Await("mode 1").Await("still puzzle").Press("puzzle");
  for (int32_t i = 0; i < kSmallWindowLevels; i++) SolveLevel(first, i, home);
  first.Await("mode 4").Await("still return").Wait(kSecond / 2);
  Snap(first, File("after")).Press("return");
  // The other options: the volumes and the larger window.
  first.Await("mode 1").Await("still options").Press("options");
  first.Await("still tips");
  Snap(first, File("options")).Press("sound").Wait(5).Press("music").Wait(5);
  first.Press("size1024").Await("window 1024 768 0").Await("still close").Wait(kSecond / 2);
  Snap(first, File("options1024")).Press("close");
  // Back to the puzzles: the page opens on the level it showed last, the next one.
  first.Await("mode 1").Await("still puzzle").Press("puzzle");
  for (int32_t i = kSmallWindowLevels; i < kLevels; i++) SolveLevel(first, i, home);
  first.Await("mode 4").Await("still return").Wait(kSecond / 2).Press("return");
  first.Await("mode 1").Await("still options").Wait(kSecond / 2).State(File("end.txt")).Quit();
  const gamerun::RunResult run1 = PlayFlow(home, first);
  ExpectClean(run1);

  const Screen welcome = Shot("welcome"), title = Shot("title"), options = Shot("options");
  ExpectReadable(welcome.state, welcome.picture, "the welcome page");
  ExpectReadable(title.state, title.picture, "the title");
  ExpectReadable(options.state, options.picture, "the options at 800 x 600");
  EXPECT_EQ(title.state.Word("player"), "ZOE");
  EXPECT_EQ(options.state.Word("window"), "800 600 0");
  const Screen big = Shot("options1024");
  ExpectReadable(big.state, big.picture, "the options at 1024 x 768");
  EXPECT_EQ(big.state.Int("hidetips"), 1) << "the tips are off";
  // The page keeps the volumes in the player's record once it closes.
  const GameState closed = State("end.txt");
  const float sound = closed.Float("sound"), music = closed.Float("music");
  EXPECT_GT(std::abs(sound - 0.8f), 0.05f) << "the sound volume moved";
  EXPECT_GT(std::abs(music - 0.6f), 0.05f) << "the music volume moved";

  for (int32_t i = 0; i < kLevels; i++) {
    SCOPED_TRACE(kPuzzle[i]);
    const std::string n = std::to_string(i);
    const int32_t width = i < kSmallWindowLevels ? 800 : 1024;
    const Screen select = Shot("select" + n), play = Shot("play" + n), panel = Shot("panel" + n);
    EXPECT_EQ(select.state.Int("mode"), 4);
    EXPECT_EQ(select.state.Int("index"), i);
    ASSERT_NE(select.state.Text("shape"), nullptr) << select.state.text;
    EXPECT_NE(select.state.Text("shape")->words.find(kPuzzle[i]), std::string::npos) << select.state.text;
    ExpectReadable(select.state, select.picture, "the puzzle page");
    EXPECT_EQ(select.picture.width, width);
    EXPECT_EQ(play.state.Int("moves"), 0);
    EXPECT_EQ(play.state.Int("end"), 0);
    EXPECT_GT(play.state.Int("blocks"), 0);
    EXPECT_EQ(play.picture.width, width);
    const GameState solved = State("solved" + n + ".txt");
    EXPECT_EQ(solved.Int("end"), 2) << solved.text;
    EXPECT_EQ(solved.Int("moves"), (int32_t)solutions::Find(kPuzzle[i])->moves.size());
    ExpectReadable(panel.state, panel.picture, "the solved panel");
    const replay::RecordLine* record = panel.state.Record(kPuzzle[i]);
    ASSERT_NE(record, nullptr) << "no record saved\n" << panel.state.text;
    EXPECT_GE(record->stars, 1);
    EXPECT_LE(record->stars, 5);
    EXPECT_GT(record->time, 0);
  }
  const GameState end = State("end.txt");
  EXPECT_EQ(end.Int("mode"), 1);
  EXPECT_EQ(end.records.size(), (size_t)kLevels) << end.text;
  const int32_t stars = end.Int("totalstars");
  EXPECT_GE(stars, kLevels);

  // The second start over the same data.
  Script second;
  second.Await("mode 1").Await("still scores").Wait(kSecond / 2);
  Snap(second, File("title2")).Press("scores");
  second.Await("mode 17").Await("still back").Wait(kSecond / 2);
  Snap(second, File("scores")).Press("back");
  second.Await("mode 1").Await("still players").Wait(kSecond / 2).Press("players");
  second.Await("still select").Wait(kSecond / 2);
  Snap(second, File("players")).Press("select");
  second.Await("still help").Wait(kSecond / 2).Press("help");
  second.Await("mode 15").Await("still T_IGT03").Wait(kSecond / 2);
  Snap(second, File("help")).Press("T_IGT03");
  second.Await("mode 1").Await("still puzzle").Press("puzzle");
  second.Await("mode 4").Await("still play").Wait(kSecond / 2);
  Snap(second, File("again"));
  second.Press("return").Await("mode 1").Wait(5).Quit();
  const gamerun::RunResult run2 = PlayFlow(home, second);
  ExpectClean(run2);

  const Screen title2 = Shot("title2");
  EXPECT_EQ(title2.state.Word("player"), "ZOE") << "the player who played last";
  EXPECT_EQ(title2.state.Word("window"), "1024 768 0") << "the window size kept";
  EXPECT_EQ(title2.state.Int("hidetips"), 1) << "the tips stay off";
  EXPECT_NEAR(title2.state.Float("sound"), sound, 0.002f);
  EXPECT_NEAR(title2.state.Float("music"), music, 0.002f);
  EXPECT_EQ(title2.state.records.size(), (size_t)kLevels) << title2.state.text;
  EXPECT_EQ(title2.state.Int("totalstars"), stars);
  for (const replay::RecordLine& r : end.records) {
    const replay::RecordLine* kept = title2.state.Record(r.title);
    ASSERT_NE(kept, nullptr) << r.title;
    EXPECT_EQ(kept->stars, r.stars);
    EXPECT_EQ(kept->time, r.time);
    EXPECT_EQ(kept->score, r.score);
  }
  ExpectReadable(title2.state, title2.picture, "the title at 1024 x 768");
  const Screen scores = Shot("scores"), players = Shot("players"), help = Shot("help"), again = Shot("again");
  ExpectReadable(scores.state, scores.picture, "the high scores");
  ExpectReadable(players.state, players.picture, "the players page");
  ExpectReadable(help.state, help.picture, "the instructions");
  ExpectReadable(again.state, again.picture, "the puzzle page after the restart");
  // The puzzle page opens on the level it showed last (after the pack's
  // last level, its first) and shows that level's record.
  const replay::TextLine* line1 = again.state.Text("line1");
  ASSERT_NE(line1, nullptr) << again.state.text;
  EXPECT_EQ(line1->words.find("No stars"), std::string::npos) << again.state.text;
}

}  // namespace
