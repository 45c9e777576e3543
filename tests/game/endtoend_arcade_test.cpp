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
// arcade page and the title. The pause window on the way.
// Waits to be brought onto the HUD's pause pages and tips (it passed on the stand-in HUD).
constexpr int32_t kSamples = 40;

TEST_F(EndToEndArcade, DISABLED_AnArcadeGameOnClassicClimbsALevelAndEndsInDangerAndLeadsBackToTheTitle) {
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
