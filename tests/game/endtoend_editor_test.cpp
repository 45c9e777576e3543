// A level made in the editor as a player makes one, through the real window
// and device: blocks chosen on the palette and placed on the board, the
// level test-played and given back, saved through the save dialog into the
// player's own folder, then found in the custom levels and solved there.
// Every screen on the way checked readable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "board/blocktype.h"
#include "board/board.h"
#include "board/level.h"
#include "support/endtoend.h"

namespace {

using namespace endtoend;
using replay::GameState;
using replay::Script;

class EndToEndEditor : public EndToEndRun {
 protected:
  // The player's own levels folder the game saves into.
  std::string Custom(const std::string& name) const { return home + "/Harrowfen Studio/Zembrola/Custom/" + name; }
};

// The level, on the new level's board of 3 x 3 columns: two blue blocks in
// the first row and a third beside its end; one push closes the row and
// clears the board.
constexpr int32_t kBlues[3][2] = {{0, 0}, {1, 0}, {2, 1}};
constexpr int32_t kMoves = 3;   // the move limit set on the panel
const char* const kName = "BLUEROW";

// A click on the board where a world point is seen: the floor tile or the
// block under it takes the palette's type.
void Place(Script& script, int32_t x, int32_t y) {
  script.Point((float)x, (float)y, 0.0f).Wait(2).Down().Wait(2).Up().Wait(4);
}

// Keys pressed one after another, each let go before the next.
void Keys(Script& script, const std::string& keys) {
  for (char c : keys) script.Key(c == ' ' ? "SPACE" : std::string(1, c)).Wait(2);
}

TEST_F(EndToEndEditor, ALevelIsBuiltTestPlayedSavedAndSolvedFromTheCustomLevels) {
  Script script;
  script.Await("shown create").Await("darkness 0.000").Type("EDDA").Press("create");
  script.Await("mode 1").Press("custom");
  script.Await("mode 16").Press("editor");
  // The editor's welcome first; the room's opening scene gives the view to the player.
  script.Await("mode 2").Await("kind 0").Await("still start").Wait(kSecond / 4);
  Snap(script, File("welcome")).Press("start");
  script.Await("scenes 1").Await("scenes 0").Await("view game").Wait(kSecond);
  Snap(script, File("editor"));
  // Blue from the palette: the palette type's button opens it.
  script.Press("Red").Await("shown Blue").Wait(kSecond / 4);
  Snap(script, File("palette")).Press("Blue").Await("palette 3").Wait(4);
  for (const auto& c : kBlues) Place(script, c[0], c[1]);
  // The move limit up to three on its stepper.
  for (int32_t i = 0; i < kMoves; i++) script.Click({160, 84}).Wait(2);
  script.Await("limit " + std::to_string(kMoves)).Wait(4);
  Snap(script, File("built")).Wait(1);
  // Test play: the push closes the row; Space gives the edited board back.
  script.Key("SPACE").Await("kind 1").Await("transition 0.000").Wait(kSecond / 2).State(File("testplay.txt"));
  script.DragCell(kBlues[2][0], kBlues[2][1], 0, 0, -1, 2).Await("moves 1").Await("blocks 0").Wait(4);
  Snap(script, File("tested")).Wait(1);
  script.Key("SPACE").Await("kind 0").Await("blocks 3").Wait(4).State(File("back.txt"));
  // Saved under a name of its own through the save dialog.
  script.Press("SAVE").Await("mode 9").Wait(4);
  for (int32_t i = 0; i < 10; i++) script.Key("BACK").Wait(2);
  Keys(script, kName);
  script.Wait(4);
  Snap(script, File("save")).Press("SAVE").Await("mode 2").Wait(4).State(File("saved.txt"));
  // Through the pause window to the title, then the custom levels.
  script.Key("ESCAPE").Await("paused 1").Await("still title").Wait(kSecond / 4);
  Snap(script, File("pause")).Press("title");
  script.Await("mode 1").Press("custom");
  script.Await("mode 16").Await("still cus").Wait(kSecond / 4);
  Snap(script, File("options")).Press("cus");
  script.Await("mode 5").Await("still play").Wait(kSecond / 2);
  Snap(script, File("custom")).Press("play");
  AwaitPlay(script);
  Snap(script, File("play"));
  script.DragCell(kBlues[2][0], kBlues[2][1], 0, 0, -1, 2).Await("moves 1");
  script.Await("end 4").State(File("solved.txt"));
  // The panel fades in over the first half of the end transition, then waits.
  script.Await("transition 1.000").Await("still T_CONTINUE").Wait(kSecond / 4);
  Snap(script, File("finished")).Press("T_CONTINUE");
  script.Await("mode 5").Await("still return").Wait(kSecond / 4);
  Snap(script, File("after")).Press("return");
  script.Await("mode 1").Wait(5).Quit();
  const gamerun::RunResult run = PlayFlow(home, script);
  ExpectClean(run);
  EXPECT_EQ(run.log.find("Level not"), std::string::npos) << run.log;

  const Screen welcome = Shot("welcome"), editor = Shot("editor"), palette = Shot("palette");
  ExpectReadable(welcome.state, welcome.picture, "the editor's welcome");
  EXPECT_EQ(editor.state.Int("blocks"), 0) << "a new level is empty";
  EXPECT_EQ(editor.state.Int("palette"), BT_RED);
  ExpectReadable(palette.state, palette.picture, "the palette");
  const Screen built = Shot("built");
  EXPECT_EQ(built.state.Int("palette"), BT_BLUE);
  EXPECT_EQ(built.state.Int("limit"), kMoves);
  ASSERT_EQ(built.state.Int("blocks"), 3) << built.state.text;
  for (const auto& c : kBlues) {
    const replay::BlockLine* b = built.state.At(c[0], c[1], 0);
    ASSERT_NE(b, nullptr) << c[0] << " " << c[1] << "\n" << built.state.text;
    EXPECT_EQ(b->type, "Blue");
  }
  ExpectReadable(built.state, built.picture, "the editor panel");
  const GameState testplay = State("testplay.txt");
  EXPECT_EQ(testplay.Int("kind"), 1);
  EXPECT_EQ(testplay.Int("blocks"), 3);
  const Screen tested = Shot("tested");
  EXPECT_EQ(tested.state.Int("kind"), 1);
  EXPECT_EQ(tested.state.Int("blocks"), 0) << "the closed row cleared";
  const GameState back = State("back.txt");
  EXPECT_EQ(back.Int("moves"), 0);
  for (const auto& c : kBlues) EXPECT_NE(back.At(c[0], c[1], 0), nullptr) << "the edited board given back";
  const Screen save = Shot("save");
  EXPECT_EQ(save.state.Int("mode"), 9);
  ExpectReadable(save.state, save.picture, "the save dialog");

  // The file as the game wrote it, read back by the game's own reader.
  const std::string text = testfiles::ReadFile(Custom(std::string(kName) + ".lev"));
  ASSERT_FALSE(text.empty()) << "no level saved in the player's folder";
  ASSERT_TRUE(LEVEL_ReadText(text.data(), text.size(), false, LevelSource::Player, "the saved level"))
      << LEVEL_RefusalText() << "\n" << text;
  int32_t blues = 0, others = 0;
  for (int32_t i = 0; i < BOARD_CELLS; i++) {
    if (LevelGrid[i] == BT_BLUE) blues++;
    else if (LevelGrid[i] != BT_NOTHING) others++;
  }
  EXPECT_EQ(blues, 3) << text;
  EXPECT_EQ(others, 0) << text;
  for (const auto& c : kBlues) EXPECT_EQ(LevelGrid[BOARD_CellIndex(c[0], c[1], 0)], BT_BLUE) << text;
  EXPECT_EQ(PlayState.moveLimit, kMoves) << text;

  const Screen pause = Shot("pause"), options = Shot("options"), custom = Shot("custom");
  ExpectReadable(pause.state, pause.picture, "the editor's pause window");
  ExpectReadable(options.state, options.picture, "the custom options");
  EXPECT_EQ(custom.state.Int("mode"), 5);
  ASSERT_NE(custom.state.Text("shape"), nullptr) << custom.state.text;
  EXPECT_NE(custom.state.Text("shape")->words.find(kName), std::string::npos) << "the custom page lists the level\n"
                                                                               << custom.state.text;
  ExpectReadable(custom.state, custom.picture, "the custom page");
  const Screen play = Shot("play");
  EXPECT_EQ(play.state.Int("kind"), 2);
  EXPECT_EQ(play.state.Int("blocks"), 3);
  EXPECT_EQ(play.state.Int("limit"), kMoves);
  const GameState solved = State("solved.txt");
  EXPECT_EQ(solved.Int("end"), 4) << "a level of the player's own finished\n" << solved.text;
  EXPECT_EQ(solved.Int("moves"), 1);
  const Screen finished = Shot("finished");
  ExpectReadable(finished.state, finished.picture, "the finished panel");
  EXPECT_GE(LightPixels(finished.picture, 300, 196, 500, 214), 200) << "no heading seen over the scene";
  const Screen after = Shot("after");
  EXPECT_EQ(after.state.Int("mode"), 5);
  ExpectReadable(after.state, after.picture, "the custom page after the level");
}

}  // namespace
