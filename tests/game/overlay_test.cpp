// The play overlays: which tip a level start chooses; the tip page on the
// real device fading in, closed by its buttons and starting play as it
// goes; the typed-text field's keys, limit and caret; the typed names made
// safe; the editor's dialogs on the real device accepting, cancelling and
// refusing what was typed, with the files and state they leave; and
// scripted runs of the whole game: a solved puzzle's stars and record on
// its panel, a pause holding the clock, a level failed by moves and by
// time, an arcade game's level-up banner.
#include "game/overlay.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/level.h"
#include "board/start.h"
#include "game/pack.h"
#include "game/pages_fixture.h"
#include "game/mode.h"
#include "game/player.h"
#include "game/title.h"
#include "scenery/hud.h"
#include "scenery/mascot.h"
#include "shell/fixture.h"
#include "shell/key.h"
#include "shell/lmo.h"
#include "shell/utf.h"
#include "support/files.h"
#include "support/replay.h"
#include "support/scripted_run.h"
#include "ui/widget.h"

namespace {

// The game modes and the front end as a dialog or play finds them.
void ResetOverlay() {
  OverlayState = OverlayStateRec{};
  GAME_ResetModes();
  GameMode = GAME_MODE_PLAY;
  TitleState.lastTip = -1;
  TitleState.bonusInPlay = 0;
  HUD_ResetHooks();
  GAME_ConnectHud();
}

/*---- choosing a tip ----*/

class TipChoiceTest : public fixture::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    LOG_Open();
    ASSERT_TRUE(LMO_OpenArchive(ZEMBROLA_BINARY_DIR "/Zembrola.lmo", true));
    PLAYER_Reset();
    ResetOverlay();
  }
  void TearDown() override {
    LMO_Shutdown();
    PLAYER_Reset();
    PACK_CustomInPlay = 0;
    PACK_CurrentLevelIndex = 0;
    GameKind = 0;
      HUD_ResetHooks();
    ShellTest::TearDown();
  }
};

struct TipCase {
  const char* what;
  int32_t kind, index, lastTip;
  bool custom, bonus, hideTips;
  int32_t tip;   // 0 none
};

TEST_F(TipChoiceTest, ALevelStartChoosesItsTipOnceAVisit) {
  const TipCase cases[] = {
    {"the first puzzle level", 2, 0, -1, false, false, false, 1},
    {"level index 14", 2, 14, -1, false, false, false, 15},
    {"level index 15 repeats tip 12", 2, 15, -1, false, false, false, 12},
    {"level index 16 has none", 2, 16, -1, false, false, false, 0},
    {"arcade play", 3, 7, -1, false, false, false, 99},
    {"arcade again before the title", 3, 7, 99, false, false, false, 0},
    {"the tip just shown", 2, 4, 5, false, false, false, 0},
    {"a custom pack", 2, 0, -1, true, false, false, 0},
    {"a bonus pack", 2, 0, -1, false, true, false, 0},
    {"a player who hides tips", 2, 0, -1, false, false, true, 0},
    {"the editor", 0, 0, -1, false, false, false, 0},
  };
  for (const TipCase& c : cases) {
    ResetOverlay();
    PLAYER_Reset();
    PlayerRecord* player = PLAYER_New();
    ASSERT_NE(player, nullptr);
    CurrentPlayer = player;
    player->hideTips = c.hideTips ? 1 : 0;
    GameKind = c.kind;
    PACK_CurrentLevelIndex = c.index;
    PACK_CustomInPlay = c.custom ? 1 : 0;
    TitleState.bonusInPlay = c.bonus ? 1 : 0;
    TitleState.lastTip = c.lastTip;
    EXPECT_EQ(GAME_ChooseTip(), c.tip != 0) << c.what;
    EXPECT_EQ(GAME_TipShowing(), c.tip != 0) << c.what;
    if (c.tip) {
      char page[16];
      std::snprintf(page, sizeof page, "PAG_TIP%02d", c.tip);
      EXPECT_STREQ(OverlayState.tipPage, page) << c.what;
      EXPECT_EQ(TitleState.lastTip, c.tip) << c.what;
      EXPECT_EQ(OverlayState.tipAlpha, 0.0f) << c.what;
    }
  }
  // Without a current player the tips show.
  ResetOverlay();
  PLAYER_Reset();
  GameKind = 2;
  PACK_CurrentLevelIndex = 2;
  EXPECT_TRUE(GAME_ChooseTip());
}

TEST_F(TipChoiceTest, ATipWhosePageIsMissingIsNotChosen) {
  LMO_Shutdown();
  GameKind = 2;
  PACK_CurrentLevelIndex = 0;
  EXPECT_FALSE(GAME_ChooseTip());
  EXPECT_FALSE(GAME_TipShowing());
  EXPECT_EQ(TitleState.lastTip, -1);
  EXPECT_NE(Log().find("Tip page PAG_TIP01 is missing"), std::string::npos) << Log();
}

/*---- the typed-text field ----*/

class TextEntryTest : public fixture::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ResetOverlay();
    KeyState = KeyStateRec{};
  }
  void TearDown() override {
    KeyState = KeyStateRec{};
      HUD_ResetHooks();
    ShellTest::TearDown();
  }
  // One frame of the field with these keys pressed in it.
  std::string Type(const std::vector<uint32_t>& keys, int32_t maxLength = OVERLAY_FIELD_LENGTH) {
    for (uint32_t k : keys) KeyState.pressed[k] = 1;
    GAME_TextEntry(0.5f, 0.7f, nullptr, maxLength);
    KeyState = KeyStateRec{};
    return GameTypedText;
  }
};

struct TypeCase {
  const char* what;
  const char* before;
  std::vector<uint32_t> keys;
  const char* after;
};

TEST_F(TextEntryTest, KeysTypeCapitalsDigitsAndBlanksUpToTheLimit) {
  const TypeCase cases[] = {
    {"a letter", "", {'A'}, "A"},
    {"letters, then digits, then the blank, whatever the keys' order", "X", {VK_SPACE, '7', 'Q', 'B'}, "XBQ7 "},
    {"several keys at 10 of 12 add one", "ABCDEFGHIJ", {'K', 'L', 'M'}, "ABCDEFGHIJK"},
    {"nothing at 11 of 12", "ABCDEFGHIJK", {'Z', '1', VK_SPACE}, "ABCDEFGHIJK"},
    {"Backspace removes the last", "AB1", {VK_BACK}, "AB"},
    {"Backspace on an empty text", "", {VK_BACK}, ""},
    {"Backspace after typing in the same frame", "A", {'B', VK_BACK}, "A"},
    {"other keys type nothing", "A", {VK_RETURN, VK_ESCAPE, 0xBD, VK_LEFT}, "A"},
  };
  for (const TypeCase& c : cases) {
    GAME_SetTypedText(c.before);
    EXPECT_EQ(Type(c.keys), c.after) << c.what;
    EXPECT_EQ(GameTypedLength, (int32_t)std::strlen(c.after)) << c.what;
  }
  // A caller asking for more than the text holds still gets 31 characters.
  GAME_SetTypedText("");
  for (int i = 0; i < 40; i++) Type({'W'}, 64);
  EXPECT_EQ(GameTypedLength, OVERLAY_TYPED_SIZE - 1);
}

TEST_F(TextEntryTest, TheCaretBlinksOnceASecondAndHidesWhileTheScreenFades) {
  GAME_SetTypedText("MY LEVEL");
  char line[64];
  struct {
    float clock;
    bool waiting;
    const char* prefix;
    const char* line;
  } cases[] = {
    {0.0f, false, nullptr, "MY LEVEL?"},
    {0.49f, false, nullptr, "MY LEVEL?"},
    {0.5f, false, nullptr, "MY LEVEL~H1?"},
    {0.99f, false, nullptr, "MY LEVEL~H1?"},
    {1.0f, false, nullptr, "MY LEVEL?"},
    {0.0f, true, nullptr, "MY LEVEL~H1?"},
    {0.0f, false, "P1", "P1-MY LEVEL?"},
    {0.5f, false, "P1", "P1-MY LEVEL~H1?"},
  };
  for (const auto& c : cases) {
    GameModeClock = c.clock;
    GameFadePending = c.waiting ? 1 : 0;
    GAME_TextEntryLine(c.prefix, line, sizeof line);
    EXPECT_STREQ(line, c.line) << c.clock << (c.waiting ? " waiting" : "");
  }
}

TEST(TypedNameTest, TypedNamesBecomeOneFileNameOrOneWord) {
  struct {
    const char* typed;
    const char16_t* file;   // none: refused
    const char* texture;
  } cases[] = {
    {"MY LEVEL", u"MY LEVEL", "MY_LEVEL"},
    {"  LEVEL 2  ", u"LEVEL 2", "LEVEL_2"},
    {"A  B", u"A  B", "A__B"},
    {"   ", nullptr, nullptr},
    {"", nullptr, nullptr},
    // Typed names hold none of these, but other callers may: still one name in the folder.
    {"../UP", u"___UP", "../UP"},
  };
  for (const auto& c : cases) {
    char16_t file[OVERLAY_TYPED_SIZE];
    char texture[OVERLAY_TYPED_SIZE];
    EXPECT_EQ(GAME_TypedFileName(c.typed, file, OVERLAY_TYPED_SIZE), c.file != nullptr) << c.typed;
    if (c.file) {
      EXPECT_EQ(std::u16string(file), std::u16string(c.file)) << c.typed;
    }
    EXPECT_EQ(GAME_TypedTextureName(c.typed, texture, sizeof texture), c.texture != nullptr) << c.typed;
    if (c.texture) {
      EXPECT_STREQ(texture, c.texture) << c.typed;
    }
  }
}

/*---- the tip page and the dialogs on the real device ----*/

class OverlayDeviceTest : public pages_fixture::PageDeviceTest {
 protected:
  enum class Screen { Tip, Dialog, Result } screen = Screen::Dialog;

  void SetUp() override {
    PageDeviceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ResetOverlay();
    PLAYER_Reset();
    PACK_Reset();
    PACK_InitFolders("Custom", "Zembrola");
    HudState = HudStateRec{};
    MascotState = MascotStateRec{};
    PlayState = PlayStateRec{};
    LevelEndState = 0;
    LEVEL_New();
    LEVEL_BgReset();
    GameKind = 0;
    LevelKind = 2;
  }
  void TearDown() override {
    PLAYER_Reset();
    PACK_Reset();
      HUD_ResetHooks();
    GameKind = 0;
    PageDeviceTest::TearDown();
  }
  bool Screen() override {
    switch (screen) {
      case Screen::Tip:
        GAME_DrawTip();
        break;
      case Screen::Dialog:
        GAME_EditorDialogs();
        break;
      case Screen::Result:
        GAME_ArcadeResult();
        break;
    }
    return false;
  }
  void Open(int32_t mode, const char* typed) {
    GameMode = mode;
    GAME_SetTypedText(typed);
    UI_Reset();
    Frame();
  }
  std::filesystem::path LevelFile(const char* name) const { return dir / "Custom" / (std::string(name) + ".lev"); }
};

TEST_F(OverlayDeviceTest, ATipFadesInIsClosedByItsButtonAndStartsPlay) {
  screen = Screen::Tip;
  PlayerRecord* player = PLAYER_New();
  ASSERT_NE(player, nullptr);
  CurrentPlayer = player;
  GameKind = 2;
  PACK_CurrentLevelIndex = 0;
  ASSERT_TRUE(GAME_ChooseTip());
  for (int i = 0; i < 60; i++) Frame();
  EXPECT_EQ(OverlayState.tipAlpha, 1.0f) << "in over half a second";
  EXPECT_STREQ(PageSlots[0].name, "PAG_TIP01");
  EXPECT_EQ(HudState.goTimer, 0.0f);
  Click(0, "close");
  EXPECT_EQ(OverlayState.tipClosing, 1);
  int frames = 0;
  while (GAME_TipShowing() && frames < 100) {
    Frame();
    frames++;
  }
  EXPECT_NEAR(frames, 50, 2);
  EXPECT_EQ(HudState.goTimer, 1.0f) << "the GO sign starts as the tip goes";
  EXPECT_EQ(MascotState.pending, MASCOT_REACT_GO);
  EXPECT_EQ(player->hideTips, 0);

  // The second button closes it and hides the tips from then on.
  TitleState.lastTip = -1;
  ASSERT_TRUE(GAME_ChooseTip());
  for (int i = 0; i < 60; i++) Frame();
  Click(0, "hide");
  EXPECT_EQ(player->hideTips, 1);
  TitleState.lastTip = -1;
  EXPECT_FALSE(GAME_ChooseTip());

  // Outside play a named tip waits.
  player->hideTips = 0;
  ASSERT_TRUE(GAME_ChooseTip());
  GameMode = GAME_MODE_PUZZLE_SELECT;
  for (int i = 0; i < 30; i++) Frame();
  EXPECT_EQ(OverlayState.tipAlpha, 0.0f);
  EXPECT_TRUE(GAME_TipShowing());
}

struct DialogCase {
  const char* what;
  int32_t mode;
  const char* typed;
  bool enter;       // Enter instead of the confirm button
  bool cancel;
  bool closed;      // back to play
};

TEST_F(OverlayDeviceTest, TheSaveDialogSavesAcceptedNamesAndRefusesEmptyOnes) {
  const DialogCase cases[] = {
    {"typed and saved", OVERLAY_SAVE, "MYLEVEL", false, false, true},
    {"saved with Enter", OVERLAY_SAVE, "BY ENTER", true, false, true},
    {"an empty name", OVERLAY_SAVE, "", false, false, false},
    {"Enter on an empty name", OVERLAY_SAVE, "", true, false, false},
    {"a name of blanks", OVERLAY_SAVE, "   ", false, false, false},
    {"cancelled", OVERLAY_SAVE, "NOTSAVED", false, true, true},
  };
  for (const DialogCase& c : cases) {
    Open(c.mode, c.typed);
    if (c.cancel) {
      ClickAt(0.65f, 0.65f);
    } else if (c.enter) {
      KEY_OnKey(VK_RETURN, 1);
      Frame();
      KEY_OnKey(VK_RETURN, 0);
    } else {
      ClickAt(0.35f, 0.65f);
    }
    EXPECT_EQ(GameMode, c.closed ? GAME_MODE_PLAY : c.mode) << c.what;
    const bool saved = c.closed && !c.cancel;
    if (c.typed[0] && c.typed[0] != ' ') {
      EXPECT_EQ(std::filesystem::exists(LevelFile(c.typed)), saved) << c.what;
    }
  }
  // Nothing but the two saved levels was written.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir / "Custom")) files += e.path().extension() == ".lev";
  EXPECT_EQ(files, 2);
  // The custom pack was scanned again and holds them.
  EXPECT_EQ(PACK_Packs[0].count, 2);
}

TEST_F(OverlayDeviceTest, TheLoadFolderAndBackgroundDialogsTakeTheTypedText) {
  // A level saved, then loaded again by name.
  Open(OVERLAY_SAVE, "ROUND TRIP");
  ClickAt(0.35f, 0.65f);
  ASSERT_TRUE(std::filesystem::exists(LevelFile("ROUND TRIP")));
  LEVEL_New();
  Open(OVERLAY_LOAD, "ROUND TRIP");
  ClickAt(0.35f, 0.65f);
  EXPECT_EQ(GameMode, GAME_MODE_PLAY);
  EXPECT_EQ(UTF_ToUtf8(LevelName), "ROUND TRIP");
  // A name that is no level: logged, and the dialog closes.
  Open(OVERLAY_LOAD, "NO SUCH");
  ClickAt(0.35f, 0.65f);
  EXPECT_EQ(GameMode, GAME_MODE_PLAY);
  EXPECT_NE(Log().find("Level not loaded : NO SUCH"), std::string::npos);

  Open(OVERLAY_FOLDER, "  MY PACK ");
  ClickAt(0.35f, 0.65f);
  EXPECT_STREQ(GameEditorFolder, "MY PACK");

  // A background name is one word in the level file.
  Open(OVERLAY_BACKGROUND, "DEEP SPACE");
  ClickAt(0.35f, 0.65f);
  EXPECT_STREQ(BgLayers[0].texture, "DEEP_SPACE");
  Open(OVERLAY_BACKGROUND, "  ");
  ClickAt(0.35f, 0.65f);
  EXPECT_EQ(GameMode, OVERLAY_BACKGROUND) << "refused";
  EXPECT_STREQ(BgLayers[0].texture, "DEEP_SPACE");
}

TEST_F(OverlayDeviceTest, TheBoardDialogsCancelRestoresTheMapAndClearEmptiesTheBoard) {
  // The map as the dialog found it, then painted.
  BOARD_Map.width = 3;
  BOARD_Map.height = 3;
  GameSavedBoardMap = BOARD_Map;
  GameSavedLevelKind = 2;
  BOARD_Map.width = 7;
  BOARD_Map.shape[42] = 1;
  LevelKind = 3;
  Open(OVERLAY_SHAPE, "");
  ClickAt(0.4f, 0.9f);
  EXPECT_EQ(GameMode, GAME_MODE_PLAY);
  EXPECT_EQ(BOARD_Map.width, 3);
  EXPECT_EQ(BOARD_Map.shape[42], 0);
  EXPECT_EQ(LevelKind, 2);
  EXPECT_EQ(Log().find("Missing room chunk"), std::string::npos) << "no room set up";

  // OK keeps the painted map and starts the level on it.
  BOARD_Map.width = 5;
  Open(OVERLAY_SHAPE, "");
  ClickAt(0.6f, 0.9f);
  EXPECT_EQ(GameMode, GAME_MODE_PLAY);
  EXPECT_EQ(BOARD_Map.width, 5);
  // The room set up again for the new shape (this archive has none of its rooms).
  EXPECT_NE(Log().find("Missing room chunk ROOM02"), std::string::npos) << Log();

  PlayState.movesMade = 5;
  Open(OVERLAY_CLEAR, "");
  ClickAt(0.35f, 0.55f);
  EXPECT_EQ(GameMode, GAME_MODE_PLAY) << "cancelled";
  EXPECT_EQ(PlayState.movesMade, 5);
  Open(OVERLAY_CLEAR, "");
  ClickAt(0.65f, 0.55f);
  EXPECT_EQ(GameMode, GAME_MODE_PLAY);
  EXPECT_EQ(PlayState.movesMade, 0) << "the board cleared";
}

TEST_F(OverlayDeviceTest, TheArcadeResultGoesBackToTheArcadePage) {
  screen = Screen::Result;
  GameMode = GAME_MODE_ARCADE_RESULT;
  PlayState.score = 1500;
  for (int i = 0; i < 3; i++) Frame();
  EXPECT_EQ(GameRequestedMode, 0);
  ClickAt(0.5f, 0.63f);
  EXPECT_EQ(GameRequestedMode, GAME_MODE_ARCADE_SELECT);
}


/*---- scripted runs of the whole game ----*/

namespace play {

using replay::GameState;
using replay::Picture;
using replay::Script;

class PlayRun : public replay::ScriptedRun {
 protected:
  void Run(const Script& script) {
    const gamerun::RunResult run = replay::Play(home, script);
    ASSERT_TRUE(run.finished) << "the scripted run did not end by itself";
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.log.find("FATAL"), std::string::npos) << run.log;
    log = run.log;
  }
  // A level of the player's own in the custom folder.
  void CustomLevel(const std::string& name, const std::string& text) {
    const std::string folder = home + "/Harrowfen Studio/Zembrola/Custom";
    std::filesystem::create_directories(folder);
    testfiles::WriteFile(folder + "/" + name, text);
  }
  void FailAndStartAgain(bool byMoves);
  std::string log;
};

bool White(const std::array<int32_t, 3>& p) { return p[0] > 215 && p[1] > 215 && p[2] > 215; }

// The left and right ends of the near-white pixels in a band of rows.
void WhiteExtent(const Picture& picture, int32_t y0, int32_t y1, int32_t* left, int32_t* right) {
  *left = *right = -1;
  for (int32_t y = y0; y < y1; y++)
    for (int32_t x = 0; x < picture.width; x++)
      if (White(picture.At(x, y))) {
        if (*left < 0 || x < *left) *left = x;
        if (x > *right) *right = x;
      }
}

// A panel line the state reports ("line.<id> top width") is drawn where and
// as wide as the game measured it, centred on the screen.
void ExpectPanelLine(const GameState& state, const Picture& picture, const std::string& id) {
  const std::string value = state.Word("line." + id);
  float top = 0, width = 0;
  ASSERT_EQ(std::sscanf(value.c_str(), "%f %f", &top, &width), 2) << id << " is not on the panel\n" << state.text;
  int32_t left, right;
  WhiteExtent(picture, (int32_t)((top - 0.02f) * 600.0f), (int32_t)((top + 0.025f) * 600.0f), &left, &right);
  ASSERT_GE(left, 0) << id << " is not seen";
  EXPECT_NEAR((float)(right - left), width * 800.0f, 16.0f) << id;
  EXPECT_NEAR((float)(left + right) / 2.0f, 400.0f, 10.0f) << id;
}

// The stars of a solve by the time left against the best time, as the rules give them.
int32_t StarsOf(float timeLeft, int32_t bestTime) {
  const float stars = timeLeft / (float)bestTime * 5.2f;
  return stars >= 5.0f ? 5 : stars < 1.0f ? 1 : (int32_t)stars;
}

TEST_F(PlayRun, ASolvedPuzzleShowsTheStarsAndTheRecordItsTimeEarned) {
  Script script;
  script.ToFirstPuzzle().DragCell(0, 1, 2, 1, 0);
  script.Wait(50).DragCell(3, 1, 2, -1, 0);
  // The level fades out; its panel has faded in and waits.
  script.Wait(260).State(File("panel.txt")).Shot(File("panel.ppm")).Quit();
  Run(script);
  const GameState panel = State("panel.txt");
  ASSERT_EQ(panel.Int("end"), 2) << panel.text;
  EXPECT_EQ(panel.Float("transition"), 1.0f);
  // The first level: 45 seconds, a best time of 33. The record holds this
  // solve, the first: a new best time and score.
  const float left = panel.Float("time");
  EXPECT_GT(left, 30.0f);
  const int32_t taken = (int32_t)((45.0f - left) * 100.0f);
  EXPECT_EQ(panel.Int("stars"), StarsOf(left, 33));
  EXPECT_NEAR(panel.Int("besttime"), taken, 1);
  EXPECT_EQ(panel.Int("bestscore"), panel.Int("stars") * 1000 - panel.Int("besttime") / 3);
  Picture picture;
  ASSERT_TRUE(picture.Read(File("panel.ppm")));
  for (const char* id : {"T_IGT30", "T_IGT31", "T_IGT33"}) ExpectPanelLine(panel, picture, id);
  EXPECT_EQ(panel.Word("line.T_IGT32"), "") << "no older best to compare with";
  // The star row between the title and the time: yellow.
  int yellow = 0;
  for (int32_t y = 250; y < 290; y++)
    for (int32_t x = 300; x < 500; x++) {
      const auto p = picture.At(x, y);
      yellow += p[0] > 180 && p[1] > 130 && p[2] < 90;
    }
  EXPECT_GT(yellow, 100) << "no stars";
}

TEST_F(PlayRun, APauseHoldsThePuzzleClockAndResumeRunsItAgain) {
  Script script;
  script.ToFirstPuzzle().Wait(30).State(File("before.txt"));
  script.Wait(1).Key("ESCAPE").Wait(60).State(File("paused.txt"));
  script.Wait(120).State(File("still.txt")).Shot(File("paused.ppm"));
  script.Click(replay::kPauseResume).Wait(60).State(File("after.txt")).Quit();
  Run(script);
  const GameState before = State("before.txt"), paused = State("paused.txt"), still = State("still.txt"),
                  after = State("after.txt");
  EXPECT_EQ(before.Int("paused"), 0);
  EXPECT_EQ(paused.Int("paused"), 1);
  EXPECT_EQ(paused.Float("pausefade"), 1.0f);
  EXPECT_EQ(still.Int("paused"), 1);
  // Held for two seconds: not a hundredth lost; the fade-in's third of a
  // second ran at a falling speed.
  EXPECT_EQ(still.Float("time"), paused.Float("time"));
  EXPECT_LT(before.Float("time") - paused.Float("time"), 0.35f);
  EXPECT_GT(before.Float("time") - paused.Float("time"), 0.0f);
  // The pause page over the darkened room.
  Picture picture;
  ASSERT_TRUE(picture.Read(File("paused.ppm")));
  int32_t leftEnd, rightEnd;
  WhiteExtent(picture, 165, 195, &leftEnd, &rightEnd);
  EXPECT_GT(rightEnd - leftEnd, 60) << "no heading on the pause page";
  // Resumed: the clock runs again, a second in a second once the fade is out.
  EXPECT_EQ(after.Int("paused"), 0);
  EXPECT_EQ(after.Float("pausefade"), 0.0f);
  EXPECT_LT(after.Float("time"), still.Float("time") - 0.6f);
  EXPECT_EQ(after.Int("end"), 0);
}

// A level of the player's own fails, its panel says why at the height of
// the end transition, and the level starts again by itself. Two reds apart
// and a blue between: a push hops a red onto the blue, a second push is one
// more than the limit; left alone, the time runs out.
void PlayRun::FailAndStartAgain(bool byMoves) {
  const std::string limit = byMoves ? "30" : "10";   // ten seconds, the shortest a level has
  CustomLevel("Short.lev", "PUZZLE1.000000\nCAM 0.150000 2.500000\nDIM 3 1\nSHA 1 1 1\nMOV 1\nTIM " + limit +
                               "\nBES 3\nBLK 0 0 0 Red\nBLK 1 0 0 Blue\nBLK 2 0 0 Red\nEND\n");
  Script script;
  script.ToFirstCustomLevel();
  // The time runs out, and the danger's countdown ends the level two seconds after.
  int32_t failed = 1116;
  if (byMoves) {
    // A third push in case a loaded machine's sound moved the game on (its
    // random choice of a busy buffer): once the level has failed it is ignored.
    script.At(800).DragCell(0, 0, 0, 1, 0);
    script.Wait(60).DragCell(1, 0, 1, 1, 0);
    failed = script.Frame();
    script.Wait(60).DragCell(1, 0, 1, 1, 0);
  }
  // The frames round the height of the end transition, and one after it.
  constexpr int32_t kStep = 15;
  for (int32_t f = failed + 30; f <= failed + 180; f += kStep)
    script.At(f).State(File("f" + std::to_string(f) + ".txt")).Shot(File("f" + std::to_string(f) + ".ppm"));
  script.At(failed + 330).State(File("again.txt")).Quit();
  Run(script);
  int32_t shown = -1;
  for (int32_t f = failed + 30; f <= failed + 180 && shown < 0; f += kStep) {
    const GameState state = State("f" + std::to_string(f) + ".txt");
    if (state.Int("end") == 3 && state.Float("transition") > 0.4f && state.Float("transition") < 0.6f) shown = f;
  }
  ASSERT_GT(shown, 0) << "no failed panel at the height of the end transition";
  const GameState failedState = State("f" + std::to_string(shown) + ".txt"), again = State("again.txt");
  EXPECT_EQ(failedState.Int("moves"), byMoves ? 2 : 0);
  Picture picture;
  ASSERT_TRUE(picture.Read(File("f" + std::to_string(shown) + ".ppm")));
  ExpectPanelLine(failedState, picture, byMoves ? "T_IGT35" : "T_IGT36");
  EXPECT_EQ(failedState.Word(byMoves ? "line.T_IGT36" : "line.T_IGT35"), "");
  // Then the level starts again by itself.
  EXPECT_EQ(again.Int("mode"), 2);
  EXPECT_EQ(again.Int("end"), 0) << again.text;
  EXPECT_EQ(again.Int("moves"), 0);
  EXPECT_EQ(again.Float("time"), byMoves ? 30.0f : 10.0f);
  EXPECT_NE(again.At(0, 0, 0), nullptr) << again.text;
}

TEST_F(PlayRun, ALevelOutOfMovesSaysSoAndStartsAgain) { FailAndStartAgain(true); }

TEST_F(PlayRun, ALevelOutOfTimeSaysSoAndStartsAgain) { FailAndStartAgain(false); }

TEST_F(PlayRun, AnArcadeGameReachingItsNextLevelShowsTheBanner) {
  Script script;
  script.At(70).Type("ANNA").Wait(5).Click(replay::kWelcomeCreate);
  script.Wait(10).Click(replay::kTitleArcade);
  script.Wait(40).Click(replay::kSelectPlay);
  script.At(replay::kFirstTipFrame).Click(replay::kTipClose);
  // The easy start: level 15 at 4.5 minutes, the next at 4.8, about 18
  // seconds on. The sound's random choice of a busy buffer may move it by
  // some frames, so the frames round it are all looked at.
  constexpr int32_t kFirst = 1400, kLast = 1900, kStep = 15;
  for (int32_t f = kFirst; f <= kLast; f += kStep)
    script.At(f).State(File("s" + std::to_string(f) + ".txt")).Shot(File("s" + std::to_string(f) + ".ppm"));
  script.At(kLast + 1).Quit();
  Run(script);
  int32_t shown = -1, level = -1, score = 0;
  for (int32_t f = kFirst; f <= kLast && shown < 0; f += kStep) {
    const GameState state = State("s" + std::to_string(f) + ".txt");
    ASSERT_EQ(state.Int("kind"), 3);
    ASSERT_EQ(state.Int("end"), 0) << "no game over this early";
    if (state.Float("levelup") == 0.0f && level < 0) {
      level = state.Int("arcadelevel");
      score = state.Int("score");
    }
    // Grown to its full size, not yet fading (it shows below six tenths).
    if (state.Float("levelup") > 0.25f && state.Float("levelup") < 0.48f) {
      shown = f;
      EXPECT_EQ(state.Int("arcadelevel"), level + 1);
      EXPECT_EQ(state.Int("score"), score + 100 * (level + 1)) << "the level's bonus";
    }
  }
  ASSERT_GE(level, 1) << "the game was at a level before the banner";
  ASSERT_GT(shown, 0) << "no banner between frames " << kFirst << " and " << kLast;
  // The headline and the bonus line, white in the middle of the screen.
  Picture picture;
  ASSERT_TRUE(picture.Read(File("s" + std::to_string(shown) + ".ppm")));
  int32_t left, right;
  WhiteExtent(picture, 255, 285, &left, &right);
  EXPECT_GT(right - left, 80) << "no headline";
  EXPECT_NEAR((float)(left + right) / 2.0f, 400.0f, 12.0f);
  WhiteExtent(picture, 290, 330, &left, &right);
  EXPECT_GT(right - left, 120) << "no bonus line";
  // Gone again once the banner has ended, two seconds after it began.
  const int32_t later = shown + 7 * kStep;
  if (later <= kLast) {
    EXPECT_EQ(State("s" + std::to_string(later) + ".txt").Float("levelup"), 0.0f);
    ASSERT_TRUE(picture.Read(File("s" + std::to_string(later) + ".ppm")));
    WhiteExtent(picture, 255, 330, &left, &right);
    EXPECT_LT(right - left, 60) << "the banner stays";
  }
}

}  // namespace play

}  // namespace
