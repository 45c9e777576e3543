// The play overlays: which tip a level start chooses; the tip page on the
// real device fading in, closed by its buttons and starting play as it
// goes; the typed-text field's keys, limit and caret; the typed names made
// safe; and the editor's dialogs on the real device accepting, cancelling
// and refusing what was typed, with the files and state they leave.
#include "game/overlay.h"

#include <gtest/gtest.h>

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
#include "ui/widget.h"

namespace {

// The game modes and the front end as a dialog or play finds them.
void ResetOverlay() {
  OverlayState = OverlayStateRec{};
  OVERLAY_ResetHooks();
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
    OVERLAY_ResetHooks();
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
    OVERLAY_ResetHooks();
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
    OVERLAY_ResetHooks();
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

}  // namespace
