// An arcade game on "Classic" played as a player plays it, through the real
// window and device: past a level-up into a game over by danger and back
// through the result to the title, every screen on the way checked readable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/endtoend.h"

namespace {

using namespace endtoend;
using replay::GameState;
using replay::Script;

class EndToEndArcade : public EndToEndRun {};

// An arcade game on "Classic" at the hard start, never touched: the start
// fill and the drops pile up, a level-up comes on the way, the stack climbs
// into the danger zone and the game ends there; the result leads back to the
// arcade page and the title. The tip and the pause window on the way.
// The hard start sets the arcade clock to 18.3 minutes: level 61, the next
// one 18 seconds of play later.
constexpr int32_t kHardLevel = 61;
// A game played to its end is long: it runs on the longest frames the game
// steps by (a tenth of a second), half as many frames to draw.
constexpr double kGameFrameMs = 100.0;
constexpr int32_t kGameSecond = 10;   // frames

TEST_F(EndToEndArcade, AnArcadeGameOnClassicClimbsALevelAndEndsInDangerAndLeadsBackToTheTitle) {
  Script script;
  script.Await("shown create").Await("darkness 0.000").Type("MAX").Press("create");
  script.Await("mode 1").Press("arcade");
  script.Await("mode 3").Press("hard").Await("still play").Wait(kGameSecond / 2);
  Snap(script, File("arcade")).Press("play");
  script.Await("mode 2").Await("transition 0.000").State(File("start.txt"));
  // The arcade's tip comes once the intro is over; the game waits behind it.
  script.Await("tip PAG_TIP99").Await("still close").Wait(kGameSecond / 4);
  Snap(script, File("tip")).Press("close").Await("tip -");
  script.Wait(kGameSecond).Key("ESCAPE").Await("paused 1").Await("still resume").Wait(kGameSecond / 2);
  Snap(script, File("pause")).Press("resume").Await("paused 0").Await("pausefade 0.000").Await("timescale 1.000");
  script.State(File("resumed.txt"));
  // The level-up and its banner, then the danger and its countdown.
  script.Await("arcadelevel " + std::to_string(kHardLevel + 1)).State(File("levelup.txt")).Wait(kGameSecond * 5 / 4);
  Snap(script, File("banner"));
  script.Await("danger 1").State(File("danger.txt")).Wait(3 * kGameSecond);
  Snap(script, File("countdown"));
  script.Await("end 3").State(File("over.txt"));
  script.Await("mode 7").Await("still T_IGT08").Wait(kGameSecond / 2);
  Snap(script, File("result")).Press("T_IGT08");
  script.Await("mode 3").Await("still return").Wait(kGameSecond / 2);
  Snap(script, File("back")).Press("return");
  script.Await("mode 1").Await("still arcade").Wait(kGameSecond / 2);
  Snap(script, File("title")).Quit();
  const gamerun::RunResult run = PlayFlow(home, script, kGameFrameMs);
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

  const Screen tip = Shot("tip");
  EXPECT_EQ(tip.state.Word("tip"), "PAG_TIP99");
  EXPECT_EQ(tip.state.Float("timescale"), 0.0f) << "the game waits behind the tip";
  ExpectReadable(tip.state, tip.picture, "the arcade's tip");
  const GameState resumed = State("resumed.txt");
  EXPECT_EQ(resumed.Int("paused"), 0);
  EXPECT_EQ(resumed.Word("tip"), "-");
  EXPECT_EQ(resumed.Int("arcadelevel"), kHardLevel);

  // A level-up on the way: the arcade level climbs, pays its bonus and its banner shows.
  const GameState levelup = State("levelup.txt");
  EXPECT_EQ(levelup.Int("mode"), 2);
  EXPECT_EQ(levelup.Int("danger"), 0) << "the level-up comes before the danger";
  EXPECT_GT(levelup.Float("levelup"), 0.0f) << "no level-up banner";
  EXPECT_GE(levelup.Int("score"), (kHardLevel + 1) * 100) << "the level's bonus";
  const Screen banner = Shot("banner");
  EXPECT_GT(banner.state.Float("levelup"), 0.0f) << "the banner still shows";
  EXPECT_GE(LightPixels(banner.picture, 300, 290, 500, 316), 200) << "no bonus line seen";

  const GameState danger = State("danger.txt");
  EXPECT_EQ(danger.Int("mode"), 2);
  // The stack at the danger line (it reads 10 and more while the danger is on).
  EXPECT_GE(danger.Int("stack"), 9) << danger.text;
  EXPECT_GT(danger.Int("arcadelevel"), kHardLevel);
  const Screen countdown = Shot("countdown");
  EXPECT_EQ(countdown.state.Int("danger"), 1) << "the stack stays in the danger zone";
  EXPECT_EQ(countdown.state.Int("end"), 0);
  const GameState over = State("over.txt");
  EXPECT_EQ(over.Int("mode"), 2);
  EXPECT_EQ(over.Int("end"), 3) << "over by danger";
  const Screen result = Shot("result");
  EXPECT_EQ(result.state.Int("mode"), 7);
  EXPECT_GT(result.state.Int("score"), 0);
  ExpectReadable(result.state, result.picture, "the arcade result");
  // Its heading and its score line are drawn over the scene, not on a page.
  EXPECT_GE(LightPixels(result.picture, 320, 222, 480, 244), 200) << "no heading seen";
  EXPECT_GE(LightPixels(result.picture, 300, 292, 500, 310), 200) << "no score line seen";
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
