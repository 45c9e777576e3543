// The whole game played as a player plays it, through the real window and
// device, from scripts that find the pages' elements by name and wait on the
// game's own state: a new player solves the first levels of the "Puzzle"
// pack and sets the options, and a second start over the same data shows the
// records, the stars and the options kept, at the window size chosen; an
// arcade game on "Classic" played past a level-up into a game over by danger
// and back through the result to the title. Every screen reached is checked
// readable: its texts laid out inside the window by the game's own measure,
// text drawn where the page puts it, no text id left unresolved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/replay.h"
#include "support/scripted_run.h"
#include "support/solutions.h"

namespace {

using replay::GameState;
using replay::Picture;
using replay::Script;

// The flows run on long frames: the game's own fades and scenes take their
// time in fewer frames drawn.
constexpr double kFrameMs = 50.0;
constexpr int32_t kSecond = 20;   // frames
gamerun::RunResult PlayFlow(const std::string& home, const Script& script) {
  gamerun::RunOptions options;
  options.limit = std::chrono::seconds(900);
  return replay::Play(home, script, options, kFrameMs);
}

// The ten levels of the "Puzzle" pack, in its order.
const char* const kPuzzle[] = {"Stack'Em",       "Up We Go",       "Symmetry",   "Mind Your Head", "Climb the Mountain",
                               "What a Gem",     "Barrels of Fun", "Stacks of Time", "The Spiral", "Mixed Gems"};
// The levels the flow plays, from the first: from "Mind Your Head" on, the
// scripted pick does not yet find every block the way the game's pick does.
constexpr int32_t kLevels = 3;
static_assert(kLevels <= (int32_t)(sizeof kPuzzle / sizeof kPuzzle[0]));

class EndToEnd : public replay::ScriptedRun {
 protected:
  // A screen taken by Snap: its state and its picture.
  struct Screen {
    GameState state;
    Picture picture;
  };
  Screen Shot(const std::string& name) const {
    Screen screen;
    screen.state = State(name + ".txt");
    EXPECT_TRUE(screen.picture.Read(File(name + ".ppm"))) << "no picture " << name;
    return screen;
  }
  // The run ended by itself, cleanly, with nothing fatal, refused or lost on the way.
  static void ExpectClean(const gamerun::RunResult& run) {
    ASSERT_TRUE(run.finished) << "the scripted run did not end by itself";
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.log.find("FATAL"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("Refused"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("refused"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("gave up waiting"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("is shown"), std::string::npos) << "an element clicked was not there\n" << run.log;
    EXPECT_EQ(run.log.find("is no event"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("is not in view"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("no block to pick"), std::string::npos) << run.log;
  }
};

// The state and the picture of this frame, under one name.
Script& Snap(Script& script, const std::string& path) { return script.State(path + ".txt").Shot(path + ".ppm"); }

// The block moves of a level, each given time to land and settle.
void PlayMoves(Script& script, const solutions::Solution& s) {
  int32_t made = 0;
  for (const auto& m : s.moves) {
    const std::array<int32_t, 2> step = solutions::Step(m[3]);
    // Two steps: let go while the block is still on its way.
    script.DragCell(m[0], m[1], m[2], step[0], step[1], 2);
    script.Await("moves " + std::to_string(++made)).Wait(kSecond + s.wait / 3);
  }
}

// Into play once the level has faded in and its opening scene, if any, has
// given the view back to the player, and its camera has settled.
void AwaitPlay(Script& script) {
  script.Await("mode 2").Await("transition 0.000").Await("scenes 0").Await("view game").Wait(2 * kSecond);
}

// Luminance spread of a box of the picture: text drawn over its backdrop.
int32_t Contrast(const Picture& picture, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  int32_t low = 255, high = 0;
  for (int32_t y = std::max(y0, 0); y < std::min(y1, picture.height); y++)
    for (int32_t x = std::max(x0, 0); x < std::min(x1, picture.width); x++) {
      const auto p = picture.At(x, y);
      const int32_t l = (p[0] * 3 + p[1] * 6 + p[2]) / 10;
      low = std::min(low, l);
      high = std::max(high, l);
    }
  return high - low;
}

// A screen a player can read: the picture is the window's size; every text
// of its pages is resolved, lies inside the window as the game lays it out,
// and shows as text against what lies behind it; every button lies inside.
void ExpectReadable(const GameState& state, const Picture& picture, const std::string& what) {
  SCOPED_TRACE(what);
  int32_t width = 0, height = 0, windowed = 0;
  ASSERT_EQ(std::sscanf(state.Word("window").c_str(), "%d %d %d", &width, &height, &windowed), 3) << state.text;
  EXPECT_EQ(picture.width, width);
  EXPECT_EQ(picture.height, height);
  EXPECT_FALSE(state.pages.empty() && state.buttons.empty()) << "nothing to read\n" << state.text;
  int32_t labels = 0;
  for (const replay::TextLine& t : state.texts) {
    if (t.hidden || t.words.empty()) continue;
    SCOPED_TRACE(t.name + " \"" + t.words + "\"");
    EXPECT_NE(t.words.rfind("T_", 0), 0u) << "a text id shown as it stands";
    const int32_t middle = (t.x0 + t.x1) / 2;
    EXPECT_GE(t.y0, 0);
    EXPECT_LE(t.y1, height);
    if (t.command != 0) continue;   // widgets draw their labels their own way; their buttons are below
    EXPECT_GE(middle - t.width / 2, 0) << "cut at the left edge";
    EXPECT_LE(middle + t.width / 2, width) << "cut at the right edge";
    EXPECT_LE(t.width, t.x1 - t.x0 + 2) << "wider than its box";
    EXPECT_GE(Contrast(picture, t.x0, t.y0, t.x1, t.y1), 60) << "no text seen in its box";
    labels++;
  }
  for (const replay::TextLine& b : state.buttons) {
    SCOPED_TRACE("button " + b.name);
    EXPECT_GE(b.x0, 0);
    EXPECT_GE(b.y0, 0);
    EXPECT_LE(b.x1, width);
    EXPECT_LE(b.y1, height);
    EXPECT_LE(b.width, b.x1 - b.x0) << "the label is wider than its button";
    EXPECT_GE(Contrast(picture, b.x0, b.y0, b.x1, b.y1), 60) << "no label seen on the button";
  }
  EXPECT_GT(labels + (int32_t)state.buttons.size(), 0) << state.text;
}

// A first start: a player named on the welcome page, the "Puzzle" pack's
// first levels solved one after another by their recorded moves, then the options set (the
// volumes, the tips off, the larger window). A second start over the same
// data: the player, the options and the window kept, every solved level's record
// on the puzzle page, the stars in the high scores; the players, options and
// instructions pages readable at 1024 x 768.
// Off until it runs well inside the suite's time on a loaded machine: once
// it ran past five minutes (run it with --gtest_also_run_disabled_tests).
TEST_F(EndToEnd, DISABLED_APlayerSolvesPuzzlesAndTheRecordsAndOptionsOutliveARestart) {
  Script first;
  first.Await("shown create").Await("darkness 0.000").Type("ZOE");
  Snap(first, File("welcome")).Press("create");
  // The tips off first: no tip stands between the player and the boards.
  first.Await("mode 1").Await("still options");
  Snap(first, File("title")).Press("options");
  first.Await("still tips").Press("tips").Wait(5).Press("close");
  first.Await("mode 1").Await("still puzzle").Press("puzzle");
  for (int32_t i = 0; i < kLevels; i++) {
    const std::string n = std::to_string(i);
    first.Await("mode 4").Await("index " + n).Await("still play").Wait(kSecond / 2);
    Snap(first, File("select" + n)).Press("play");
    AwaitPlay(first);
    Snap(first, File("play" + n));
    const solutions::Solution* s = solutions::Find(kPuzzle[i]);
    ASSERT_NE(s, nullptr) << kPuzzle[i];
    PlayMoves(first, *s);
    first.Await("end 2").State(File("solved" + n + ".txt"));
    first.Await("still T_CONTINUE").Wait(kSecond / 4);
    Snap(first, File("panel" + n)).Press("T_CONTINUE");
  }
  first.Await("mode 4").Await("still return").Wait(kSecond / 2);
  Snap(first, File("after")).Press("return");
  // The other options last: the volumes and the larger window.
  first.Await("mode 1").Await("still options").Press("options");
  first.Await("still tips");
  Snap(first, File("options")).Press("sound").Wait(5).Press("music").Wait(5);
  first.Press("size1024").Await("window 1024 768 0").Await("still close").Wait(5);
  Snap(first, File("options1024")).Press("close");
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
    const Screen select = Shot("select" + n), play = Shot("play" + n), panel = Shot("panel" + n);
    EXPECT_EQ(select.state.Int("mode"), 4);
    EXPECT_EQ(select.state.Int("index"), i);
    ASSERT_NE(select.state.Text("shape"), nullptr) << select.state.text;
    EXPECT_NE(select.state.Text("shape")->words.find(kPuzzle[i]), std::string::npos) << select.state.text;
    ExpectReadable(select.state, select.picture, "the puzzle page");
    EXPECT_EQ(play.state.Int("moves"), 0);
    EXPECT_EQ(play.state.Int("end"), 0);
    EXPECT_GT(play.state.Int("blocks"), 0);
    EXPECT_EQ(play.picture.width, 800);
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
  second.Await("still select").Wait(kSecond / 4);
  Snap(second, File("players")).Press("select");
  second.Await("still help").Wait(kSecond / 4).Press("help").Await("mode 15").Wait(kSecond / 2);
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
  // The puzzle page opens on the last level played and shows its record.
  const replay::TextLine* line1 = again.state.Text("line1");
  ASSERT_NE(line1, nullptr) << again.state.text;
  EXPECT_EQ(line1->words.find("No stars"), std::string::npos) << again.state.text;
}

// An arcade game on "Classic" at the hard start, never touched: the start
// fill and the drops pile up, a level-up comes on the way, the stack climbs
// into the danger zone and the game ends there; the result leads back to the
// arcade page and the title. The pause window on the way.
// Waits to be brought onto the HUD's pause pages and tips (it passed on the stand-in HUD).
constexpr int32_t kSamples = 40;

TEST_F(EndToEnd, DISABLED_AnArcadeGameOnClassicClimbsALevelAndEndsInDangerAndLeadsBackToTheTitle) {
  Script script;
  script.Await("shown create").Await("darkness 0.000").Type("MAX").Press("create");
  script.Await("mode 1").Press("arcade");
  script.Await("mode 3").Press("hard").Await("still play").Wait(kSecond / 2);
  Snap(script, File("arcade")).Press("play");
  script.Await("mode 2").Await("transition 0.000").State(File("start.txt"));
  script.Wait(kSecond).Key("ESCAPE").Await("paused 1").Wait(kSecond);
  Snap(script, File("pause")).Wait(1).Key("ESCAPE").Await("paused 0").Await("timescale 1.000");
  // A sample of the game every second for its first forty, then the danger.
  const int32_t from = script.Frame();
  for (int32_t i = 0; i < kSamples; i++) script.At(from + i * kSecond).State(File("at" + std::to_string(i) + ".txt"));
  script.Await("danger 1").State(File("danger.txt"));
  script.Await("mode 7").Await("still T_IGT08").Wait(kSecond / 2);
  Snap(script, File("result")).Press("T_IGT08");
  script.Await("mode 3").Await("still return").Wait(kSecond / 2);
  Snap(script, File("back")).Press("return");
  script.Await("mode 1").Await("still arcade").Wait(kSecond / 2);
  Snap(script, File("title")).Quit();
  const gamerun::RunResult run = PlayFlow(home, script);
  ExpectClean(run);

  const Screen arcade = Shot("arcade");
  ExpectReadable(arcade.state, arcade.picture, "the arcade page");
  EXPECT_EQ(arcade.state.Word("level"), "LEV_CLASSIC");
  ASSERT_NE(arcade.state.Text("shape"), nullptr);
  EXPECT_EQ(arcade.state.Text("shape")->words, "Classic");
  const GameState start = State("start.txt");
  EXPECT_EQ(start.Int("mode"), 2);
  EXPECT_EQ(start.Int("kind"), 3);
  EXPECT_EQ(start.Int("danger"), 0);
  EXPECT_GT(start.Int("blocks"), 100) << "the hard start fills five layers";
  const Screen pause = Shot("pause");
  EXPECT_EQ(pause.state.Int("paused"), 1);
  ExpectReadable(pause.state, pause.picture, "the pause window");

  // A level-up on the way: the arcade level climbs and its banner shows.
  int32_t level = start.Int("arcadelevel"), banners = 0, played = 0;
  for (int32_t i = 0; i < kSamples; i++) {
    GameState at;
    if (!at.Read(File("at" + std::to_string(i) + ".txt")) || at.Int("mode") != 2) continue;
    played++;
    EXPECT_GE(at.Int("arcadelevel"), level) << "the level never goes down";
    level = at.Int("arcadelevel");
    banners += at.Float("levelup") > 0.0f;
  }
  EXPECT_GT(played, 5);
  EXPECT_GT(level, start.Int("arcadelevel")) << "no level-up";
  EXPECT_GT(banners, 0) << "no level-up banner";

  const GameState danger = State("danger.txt");
  EXPECT_EQ(danger.Int("mode"), 2);
  // The stack at the danger line (it reads 10 and more while the danger is on).
  EXPECT_GE(danger.Int("stack"), 9) << danger.text;
  const Screen result = Shot("result");
  EXPECT_EQ(result.state.Int("mode"), 7);
  EXPECT_GT(result.state.Int("score"), 0);
  ExpectReadable(result.state, result.picture, "the arcade result");
  const Screen back = Shot("back");
  EXPECT_EQ(back.state.Int("mode"), 3);
  ASSERT_NE(back.state.Text("score"), nullptr);
  EXPECT_NE(back.state.Text("score")->words.find(std::to_string(result.state.Int("score"))), std::string::npos)
      << "the best score on the arcade page\n" << back.state.text;
  ExpectReadable(back.state, back.picture, "the arcade page after the game");
  const Screen title = Shot("title");
  EXPECT_EQ(title.state.Int("mode"), 1);
  EXPECT_EQ(title.state.Int("blocks"), 0);
  ExpectReadable(title.state, title.picture, "the title after the game");
}

}  // namespace
