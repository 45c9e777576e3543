// The level editor's panel on the real device, driven by the mouse and keys:
// the palette, the limits and their floors, Ctrl's tenfold step, the
// dialogs it opens, camera and calm, the tabs, presets and the background
// and fog rows, the hotkeys, the intro page and the switch into and out of
// test play; the board-shape grid's cells, toggling and painting; the
// name tables and colour-mode steps as plain data; and the whole game
// opening the editor from the title, building a board, test-playing it and
// getting it back.
#include "scenery/edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "board/block.h"
#include "board/level.h"
#include "board/score.h"
#include "board/services.h"
#include "board/start.h"
#include "game/pages_fixture.h"
#include "scenery/bg.h"
#include "scenery/hud.h"
#include "scenery/room.h"
#include "scenery/sceneryhooks.h"
#include "shell/reg.h"
#include "shell/utf.h"
#include "support/files.h"
#include "support/replay.h"
#include "world/cam.h"
#include "world/obj.h"
#include "world/worldhooks.h"

namespace {

constexpr const char* kKey = "Software\\HarrowfenStudio\\Zembrola";

// What the panel asked of the modules around it.
std::vector<int32_t> ModesSet;
std::vector<std::string> PresetsLoaded;
int32_t PlayMode = 2;

void RecordMode(int32_t mode) { ModesSet.push_back(mode); }
// A preset with a second layer: its reading leaves layer 1 edited.
bool RecordPreset(const char* title) {
  PresetsLoaded.push_back(title);
  BgEdited = &BgLayers[1];
  return true;
}
int32_t TestGameMode() { return PlayMode; }

// A board of block records, each at its cell; a big block's other cells
// hold the filler, as the block processes register them.
struct PlacedBlock {
  Block* block;
  int32_t x, y, z;
};
Block Record(Object* object, int32_t type) {
  Block b{};
  b.object = object;
  b.type = type;
  return b;
}
void PutBlocks(std::initializer_list<PlacedBlock> blocks) {
  BOARD_ClearBlockPointers();
  for (const PlacedBlock& p : blocks) {
    const int32_t size = BLOCK_Types[p.block->type].size;
    for (int32_t z = p.z; z < p.z + size; z++)
      for (int32_t y = p.y; y < p.y + size; y++)
        for (int32_t x = p.x; x < p.x + size; x++) BOARD_Grid[BOARD_CellIndex(x, y, z)].block = &BOARD_Filler;
    BOARD_Grid[BOARD_CellIndex(p.x, p.y, p.z)].block = p.block;
  }
}

// Every frame a new world begins: widget number 1, the panel, the end of the frame.
class EditPanelTest : public pages_fixture::PageDeviceTest {
 protected:
  void SetUp() override {
    PageDeviceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    LOG_Open();
    ASSERT_TRUE(REG_Init(kKey));
    ModesSet.clear();
    PresetsLoaded.clear();
    PlayMode = 2;
    EDIT_ResetHooks();
    EDIT_Hooks.setMode = RecordMode;
    SCENERY_ResetHooks();
    SCENERY_Hooks.loadPresetLevel = RecordPreset;
    RoomState.editorLayer = 0;
    WORLD_ResetHooks();
    WORLD_Hooks.gameMode = TestGameMode;
    EDIT_Init();
    EditorState.introPending = 0;
    GameKind = 0;
    PlayState = PlayStateRec{};
    PlayState.timeLimit = 30;
    PlayState.bestTime = 20;
    BG_Reset();
    UTF_CopyNarrow(LevelName, LEVEL_NAME_MAX, "MY LEVEL");
    BoardSelection = BoardSelectionRec{};
  }
  void TearDown() override {
    EDIT_ResetHooks();
    EDIT_Init();
    WORLD_ResetHooks();
    SCENERY_ResetHooks();
    RoomState.editorLayer = 0;
    BG_Reset();
    BoardSelection = BoardSelectionRec{};
    GameKind = 0;
    PlayState = PlayStateRec{};
    KeyState = KeyStateRec{};
    REG_Close();
    PageDeviceTest::TearDown();
  }

  bool Screen() override {
    EDIT_Panel();
    return false;
  }
  // Hover, press and release at a point.
  void ClickAt(float x, float y) {
    Frame(x, y, false);
    Frame(x, y, true);
    Frame(x, y, false);
  }
  // One frame with a key pressed (and held while the frame runs).
  void Press(uint32_t key, bool ctrl = false) {
    KeyState.modifiers = ctrl ? KEYMOD_CTRL : 0;
    Key(key);
    KeyState.modifiers = 0;
  }
  static float TabRowY(int32_t row, float first = 0.14f) { return first + 0.03f * (float)(row - 1); }
};

/*---- the limits and the palette steppers ----*/

struct StepCase {
  const char* what;
  float x, y;
  bool ctrl;
  int32_t PlayStateRec::*field;
  int32_t before, after;
};

TEST_F(EditPanelTest, LimitSteppersMoveByOneOrTenAndKeepTheirFloors) {
  const StepCase cases[] = {
    {"moves +", 0.2f, 0.14f, false, &PlayStateRec::moveLimit, 0, 1},
    {"moves + with Ctrl", 0.2f, 0.14f, true, &PlayStateRec::moveLimit, 3, 13},
    {"moves - stops at 0", 0.02f, 0.14f, true, &PlayStateRec::moveLimit, 4, 0},
    {"moves - at 0", 0.02f, 0.14f, false, &PlayStateRec::moveLimit, 0, 0},
    {"time - with Ctrl", 0.02f, 0.17f, true, &PlayStateRec::timeLimit, 60, 50},
    {"time - stops at 10", 0.02f, 0.17f, false, &PlayStateRec::timeLimit, 10, 10},
    {"time + with Ctrl", 0.2f, 0.17f, true, &PlayStateRec::timeLimit, 30, 40},
    {"best -", 0.02f, 0.2f, false, &PlayStateRec::bestTime, 20, 19},
    {"best - stops at 5", 0.02f, 0.2f, true, &PlayStateRec::bestTime, 12, 5},
    {"best +", 0.2f, 0.2f, false, &PlayStateRec::bestTime, 5, 6},
  };
  for (const StepCase& c : cases) {
    PlayState.moveLimit = 0;
    PlayState.timeLimit = 30;
    PlayState.bestTime = 20;
    PlayState.*c.field = c.before;
    KeyState.modifiers = c.ctrl ? KEYMOD_CTRL : 0;
    ClickAt(c.x, c.y);
    KeyState.modifiers = 0;
    EXPECT_EQ(PlayState.*c.field, c.after) << c.what;
  }
}

TEST_F(EditPanelTest, LoadedLimitsBelowTheFloorsAreRaisedInTheFirstFrame) {
  PlayState.timeLimit = 3;
  PlayState.bestTime = 1;
  Frame();
  EXPECT_EQ(PlayState.timeLimit, 10);
  EXPECT_EQ(PlayState.bestTime, 5);
}

TEST_F(EditPanelTest, PaletteTypeStepsByButtonsAndKeysWithinTheTable) {
  BOARD_PaletteType = 1;
  ClickAt(0.02f, 0.11f);
  EXPECT_EQ(BOARD_PaletteType, 1) << "nothing below the first type";
  ClickAt(0.2f, 0.11f);
  EXPECT_EQ(BOARD_PaletteType, 2);
  Press(0xBB);   // the plus/equals key
  EXPECT_EQ(BOARD_PaletteType, 3);
  Press(0xBD);   // the minus key
  EXPECT_EQ(BOARD_PaletteType, 2);
  BOARD_PaletteType = 43;
  Press(0xBB);
  EXPECT_EQ(BOARD_PaletteType, 43) << "nothing past the last type";
}

TEST_F(EditPanelTest, ThePaletteChoosesATypeAndKeepsItsClickOffTheBoard) {
  BOARD_PaletteType = 1;
  ClickAt(0.11f, 0.11f);
  ASSERT_TRUE(EditorState.paletteOpen);
  // Type 36 (Gem) is the 36th button: the third column's second row.
  const float x = 0.3f + 0.2f * 2, y = 0.2f + 0.04f * 1;
  Frame(x, y, false);
  Frame(x, y, true);
  EXPECT_EQ(MouseState.button[MOUSE_LEFT].down, 0) << "the press is the palette's";
  EXPECT_EQ(MouseState.button[MOUSE_LEFT].justPressed, 0);
  Frame(x, y, false);
  EXPECT_EQ(BOARD_PaletteType, BT_GEM);
  EXPECT_FALSE(EditorState.paletteOpen);
}

TEST_F(EditPanelTest, WhileThePaletteIsOpenThePanelAndItsKeysRest) {
  EditorState.paletteOpen = 1;
  PlayState.moveLimit = 0;
  ClickAt(0.2f, 0.14f);   // where "+" of the moves would be
  Press(VK_SPACE);
  EXPECT_EQ(PlayState.moveLimit, 0);
  EXPECT_EQ(GameKind, 0);
}

/*---- dialogs, camera and calm ----*/

TEST_F(EditPanelTest, TheFileAndBoardButtonsOpenTheirDialogs) {
  const std::pair<float, int32_t> buttons[] = {{0.26f, 14}, {0.29f, 10}, {0.32f, 9}, {0.38f, 12}};
  for (const auto& [y, mode] : buttons) {
    ModesSet.clear();
    ClickAt(0.08f, y);
    EXPECT_EQ(ModesSet, std::vector<int32_t>{mode}) << "y " << y;
  }
}

TEST_F(EditPanelTest, SetCamKeepsTheOrbitAsItIsForTheLevel) {
  CamState.orbitAngle = 1.25f;
  CamState.orbitDistance = 7.5f;
  ClickAt(0.08f, 0.41f);
  EXPECT_FLOAT_EQ(CamState.heldAngle, 1.25f);
  EXPECT_FLOAT_EQ(CamState.heldDistance, 7.5f);
  EXPECT_FLOAT_EQ(LevelOrbitAngle, 1.25f);
  EXPECT_FLOAT_EQ(LevelOrbitDistance, 7.5f);
  CAM_ResetOrbit();
}

TEST_F(EditPanelTest, CalmTogglesAndIsWrittenToTheRegistry) {
  HUD_SetCalm(false);
  ClickAt(0.08f, 0.44f);
  EXPECT_TRUE(HUD_Calm());
  uint8_t stored = 0;
  ASSERT_TRUE(REG_ReadBool("Calm", &stored));
  EXPECT_EQ(stored, 1);
  ClickAt(0.08f, 0.44f);
  EXPECT_FALSE(HUD_Calm());
  ASSERT_TRUE(REG_ReadBool("Calm", &stored));
  EXPECT_EQ(stored, 0);
}

/*---- tabs, presets, background and fog ----*/

TEST_F(EditPanelTest, TabClicksSetTheFlagsAndTheEditedLayer) {
  struct TabCase {
    const char* tab;
    float x, y;
    uint8_t presets, fog;
    int32_t layer;
  };
  const TabCase cases[] = {
    {"BG 1", 0.87f, 0.08f, 0, 0, 1},
    {"FOG", 0.933f, 0.08f, 0, 1, 1},   // the fog tab leaves the edited layer alone
    {"BG 0", 0.807f, 0.08f, 0, 0, 0},
    {"PRESETS", 0.87f, 0.05f, 1, 0, 0},
    {"BG 1 again", 0.87f, 0.08f, 0, 0, 1},
    {"PRESETS over BG 1", 0.87f, 0.05f, 1, 0, 1},
  };
  for (const TabCase& c : cases) {
    ClickAt(c.x, c.y);
    EXPECT_EQ(EditorState.presetsTab, c.presets) << c.tab;
    EXPECT_EQ(EditorState.fogTab, c.fog) << c.tab;
    EXPECT_EQ(BgEdited, &BgLayers[c.layer]) << c.tab;
  }
}

TEST_F(EditPanelTest, APresetLoadsItsLevelsSceneryAndEditsLayerZeroAgain) {
  BgEdited = &BgLayers[1];
  EditorState.presetsTab = 1;
  for (int32_t i : {0, 4, 9}) ClickAt(0.87f, TabRowY(i + 1));
  EXPECT_EQ(PresetsLoaded, (std::vector<std::string>{"Barrels of Fun", "Symmetry", "What a Gem"}));
  EXPECT_EQ(BgEdited, &BgLayers[0]);
  EXPECT_TRUE(EditorState.presetsTab);
}

struct LayerRowCase {
  const char* what;
  int32_t row;
  bool plus, ctrl;
  float BgLayer::*field;
  float before, after;
};

TEST_F(EditPanelTest, LayerRowsStepTheEditedLayersFields) {
  const LayerRowCase cases[] = {
    {"XScale +", 3, true, false, &BgLayer::xScale, 2.0f, 2.01f},
    {"XScale - stops at 0.01", 3, false, true, &BgLayer::xScale, 0.05f, 0.01f},
    {"YScale - with Ctrl", 4, false, true, &BgLayer::yScale, 2.0f, 1.9f},
    {"YOffset - goes below 0", 5, false, false, &BgLayer::yOffset, 0.0f, -0.01f},
    {"ASpeed +", 9, true, false, &BgLayer::animSpeed, 1.0f, 1.1f},
    {"AScale + with Ctrl", 10, true, true, &BgLayer::animScale, 1.0f, 2.0f},
    {"X Scroll -", 11, false, false, &BgLayer::xScroll, 0.0f, -0.01f},
    {"Y Scroll + with Ctrl", 12, true, true, &BgLayer::yScroll, 0.0f, 0.1f},
    {"PARALLAX -", 13, false, false, &BgLayer::parallax, 1.0f, 0.9f},
    {"BSPEED +", 19, true, false, &BgLayer::colourSpeed, 1.5f, 1.6f},
  };
  for (int32_t layer : {0, 1}) {
    EditorState.presetsTab = 0;
    BgEdited = &BgLayers[layer];
    // On BG 1 the merge row comes first and the rows start lower.
    const float first = layer == 1 ? 0.2f : 0.14f;
    for (const LayerRowCase& c : cases) {
      BgLayers[0].*c.field = BgLayers[1].*c.field = c.before;
      KeyState.modifiers = c.ctrl ? KEYMOD_CTRL : 0;
      ClickAt(c.plus ? 0.96f : 0.78f, TabRowY(c.row, first));
      KeyState.modifiers = 0;
      EXPECT_NEAR(BgLayers[layer].*c.field, c.after, 1e-5f) << c.what << " on layer " << layer;
      EXPECT_FLOAT_EQ(BgLayers[1 - layer].*c.field, c.before) << c.what << ": the other layer";
    }
  }
}

TEST_F(EditPanelTest, NameRowsStayInsideTheirTablesAndBlendSkipsRetiredModes) {
  EditorState.presetsTab = 0;
  BgEdited = &BgLayers[1];
  BgMergeMode = 0;
  ClickAt(0.78f, TabRowY(1));
  EXPECT_EQ(BgMergeMode, 0);
  for (int32_t i = 0; i < 6; i++) ClickAt(0.96f, TabRowY(1));
  EXPECT_EQ(BgMergeMode, 4) << "INTENSIFY is the last";
  // AType, row 8 below the merge row.
  BgLayers[1].animType = 5;
  ClickAt(0.96f, TabRowY(8, 0.2f));
  ClickAt(0.96f, TabRowY(8, 0.2f));
  EXPECT_EQ(BgLayers[1].animType, 6);
  // BLEND, row 18: up from PULSE passes COLORFUL, BLINK, BLEND.
  BgLayers[1].colourMode = 1;
  std::vector<int32_t> seen;
  for (int32_t i = 0; i < 4; i++) {
    ClickAt(0.96f, TabRowY(18, 0.2f));
    seen.push_back(BgLayers[1].colourMode);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{4, 5, 7, 7}));
}

TEST_F(EditPanelTest, ToggleAndTextureRowsOfTheLayer) {
  EditorState.presetsTab = 0;
  BgEdited = &BgLayers[0];
  BgLayers[0].vClamp = 0;
  ClickAt(0.87f, TabRowY(6));
  EXPECT_EQ(BgLayers[0].vClamp, 1);
  ClickAt(0.87f, TabRowY(1));
  EXPECT_EQ(ModesSet, std::vector<int32_t>{13}) << "the background texture dialog";
}

TEST_F(EditPanelTest, TheFogTabEditsLayerZerosFogAndBothAmounts) {
  EditorState.presetsTab = 0;
  EditorState.fogTab = 1;
  BgEdited = &BgLayers[1];
  BgLayers[0].fogNear = -100.0f;
  BgLayers[0].fogFar = 600.0f;
  KeyState.modifiers = KEYMOD_CTRL;
  ClickAt(0.96f, TabRowY(1));
  ClickAt(0.78f, TabRowY(2));
  KeyState.modifiers = 0;
  ClickAt(0.78f, TabRowY(2));
  EXPECT_FLOAT_EQ(BgLayers[0].fogNear, 0.0f) << "+100 with Ctrl";
  EXPECT_FLOAT_EQ(BgLayers[0].fogFar, 490.0f);
  EXPECT_FLOAT_EQ(BgLayers[1].fogFar, 600.0f);
  BgLayers[0].fogFlag = 0;
  ClickAt(0.87f, TabRowY(8));
  EXPECT_EQ(BgLayers[0].fogFlag, 1);
  // A drag across the BG1 FOG slider sets layer 1's amount.
  BgLayers[1].fogAmount = 0.0f;
  const float y = TabRowY(11);
  Frame(0.87f, y, false);
  Frame(0.87f, y, true);
  Frame(0.87f + 0.29f * 0.2f * 0.5f, y, true);
  Frame(0.87f + 0.29f * 0.2f * 0.5f, y, false);
  EXPECT_NEAR(BgLayers[1].fogAmount, 0.76f, 0.03f);
  EXPECT_FLOAT_EQ(BgLayers[0].fogAmount, 0.0f);
}

TEST_F(EditPanelTest, WhatThePanelEditsIsWrittenSoTheReaderTakesItBack) {
  // The far ends the panel reaches: the last merge mode, animation and
  // colour mode, scales at their floor, negative scrolls, large limits.
  EditorState.presetsTab = 0;
  BgEdited = &BgLayers[1];
  KeyState.modifiers = KEYMOD_CTRL;
  for (int32_t i = 0; i < 5; i++) ClickAt(0.96f, TabRowY(1));            // Merge: INTENSIFY
  for (int32_t i = 0; i < 30; i++) ClickAt(0.78f, TabRowY(3, 0.2f));     // XScale down to 0.01
  ClickAt(0.78f, TabRowY(11, 0.2f));                                      // X Scroll -0.1
  for (int32_t i = 0; i < 8; i++) ClickAt(0.96f, TabRowY(8, 0.2f));      // AType: ROTATE
  for (int32_t i = 0; i < 8; i++) ClickAt(0.96f, TabRowY(18, 0.2f));     // BLEND
  for (int32_t i = 0; i < 20; i++) ClickAt(0.2f, 0.17f);                  // Time: 230
  ClickAt(0.2f, 0.14f);                                                   // Moves: 10
  KeyState.modifiers = 0;
  ClickAt(0.87f, TabRowY(6, 0.2f));                                       // VClamp on
  EditorState.fogTab = 1;
  ClickAt(0.78f, TabRowY(1));                                             // Near -110
  ASSERT_EQ(BgMergeMode, 4);
  ASSERT_FLOAT_EQ(BgLayers[1].xScale, 0.01f);
  ASSERT_EQ(BgLayers[1].animType, 6);
  ASSERT_EQ(BgLayers[1].colourMode, 7);
  ASSERT_EQ(PlayState.timeLimit, 230);

  LEVEL_New();
  BOARD_ClearBlockPointers();
  const BgLayer layer0 = BgLayers[0], layer1 = BgLayers[1];
  const PlayStateRec limits = PlayState;
  const std::string written = LEVEL_WriteText();
  LEVEL_BgReset();
  PlayState = PlayStateRec{};
  ASSERT_TRUE(LEVEL_ReadText(written.data(), written.size(), false, LevelSource::Player, "edited"))
      << LEVEL_RefusalText();
  EXPECT_EQ(LEVEL_WriteText(), written);
  EXPECT_EQ(BgMergeMode, 4);
  for (const auto& [read, before] : {std::pair{&BgLayers[0], &layer0}, std::pair{&BgLayers[1], &layer1}}) {
    EXPECT_STREQ(read->texture, before->texture);
    EXPECT_FLOAT_EQ(read->xScale, before->xScale);
    EXPECT_FLOAT_EQ(read->xScroll, before->xScroll);
    EXPECT_FLOAT_EQ(read->fogNear, before->fogNear);
    EXPECT_EQ(read->animType, before->animType);
    EXPECT_EQ(read->colourMode, before->colourMode);
    EXPECT_EQ(read->vClamp, before->vClamp);
  }
  EXPECT_EQ(PlayState.moveLimit, limits.moveLimit);
  EXPECT_EQ(PlayState.timeLimit, limits.timeLimit);
  EXPECT_EQ(PlayState.bestTime, limits.bestTime);
}

// A board built in the editor and the panel's settings, saved into the
// custom folder: the file as the golden text has it, and the game's reader
// takes every value and block back.
TEST_F(EditPanelTest, ASavedLevelIsTheGoldenFileAndReadsBack) {
  LEVEL_New();
  Object object{};
  Block red = Record(&object, BT_RED), gem = Record(&object, BT_GEM), big = Record(&object, BT_BLOCK2),
        bomb = Record(&object, BT_BOMB3);
  PutBlocks({{&red, 0, 0, 0}, {&gem, 0, 0, 1}, {&big, 1, 1, 0}, {&bomb, 2, 0, 0}});
  // Three moves, 40 seconds, best 19; the camera kept for the level (with no
  // camera connected the file stores the level's orbit); layer 1 added and narrowed.
  for (int32_t i = 0; i < 3; i++) ClickAt(0.2f, 0.14f);
  KeyState.modifiers = KEYMOD_CTRL;
  ClickAt(0.2f, 0.17f);
  KeyState.modifiers = 0;
  ClickAt(0.02f, 0.2f);
  CamState.orbitAngle = 0.5f;
  CamState.orbitDistance = 4.0f;
  ClickAt(0.08f, 0.41f);
  EditorState.presetsTab = 0;
  BgEdited = &BgLayers[1];
  ClickAt(0.96f, TabRowY(1));           // Merge : ADD
  ClickAt(0.78f, TabRowY(3, 0.2f));     // XScale 1.99
  ASSERT_TRUE(LEVEL_Save(u"GOLDEN"));
  const std::filesystem::path file = dir / "Custom" / "GOLDEN.lev";
  const std::string layer = "BSC 2.000000 2.000000 0.000000\n"
                            "BANIM 0 1.000000 1.000000\n"
                            "BMOV 0.000000 0.000000\n"
                            "BFOG 600.000000 0.000000 0.000000 0.000000\n"
                            "BRGBS 0 0.500000 0.500000 0.500000 0 0.500000 0.500000 0.500000\n"
                            "CBS 1.500000\n"
                            "EFOG 0.000000\n"
                            "FNEAR -100.000000\n"
                            "PAR 1.000000\n";
  // The default shape, column by column: the 3 x 3 columns at the corner.
  std::string shape;
  for (int32_t x = 0; x < 10; x++)
    for (int32_t y = 0; y < 10; y++) shape += x < 3 && y < 3 ? "1 " : "0 ";
  std::string layer1 = layer;
  layer1.replace(0, std::string("BSC 2.000000").size(), "BSC 1.990000");
  const std::string golden = "PUZZLE1.000000\n\n"
                             "BTEX BG00\n" + layer +
                             "BG2 1\n"
                             "BTEX BG00\n" + layer1 +
                             "CAM 0.500000 4.000000"
                             "DIM 10 10\n"
                             "SHA " + shape + "\n\n"
                             "MOV 3\n"
                             "TIM 40\n"
                             "BES 19\n"
                             "BLK 0 0 0 Red\n"
                             "BLK 0 0 1 Gem\n"
                             "BLK 1 1 0 Block2\n"
                             "BLK 2 0 0 Bomb3\n"
                             "\nEND\n";
  EXPECT_EQ(fixture::ReadFile(file), golden);

  // Read back by the game's own reader, everything else reset first.
  LEVEL_New();
  BG_Reset();
  PlayState = PlayStateRec{};
  ASSERT_TRUE(LEVEL_Load(UTF_FromUtf8(file.string()).c_str(), false, LevelSource::Player)) << LEVEL_RefusalText();
  EXPECT_EQ(PlayState.moveLimit, 3);
  EXPECT_EQ(PlayState.timeLimit, 40);
  EXPECT_EQ(PlayState.bestTime, 19);
  EXPECT_EQ(BgMergeMode, 1);
  EXPECT_FLOAT_EQ(BgLayers[1].xScale, 1.99f);
  EXPECT_FLOAT_EQ(CamState.heldAngle, 0.5f);
  EXPECT_FLOAT_EQ(CamState.heldDistance, 4.0f);
  std::vector<std::pair<int32_t, int32_t>> grid;
  for (int32_t cell = 0; cell < BOARD_CELLS; cell++)
    if (LevelGrid[cell]) grid.emplace_back(cell, LevelGrid[cell]);
  const std::vector<std::pair<int32_t, int32_t>> expected = {{BOARD_CellIndex(0, 0, 0), BT_RED},
                                                             {BOARD_CellIndex(2, 0, 0), BT_BOMB3},
                                                             {BOARD_CellIndex(1, 1, 0), BT_BLOCK2},
                                                             {BOARD_CellIndex(0, 0, 1), BT_GEM}};
  EXPECT_EQ(grid, expected);
  BOARD_ClearBlockPointers();
  LEVEL_ClearGrid();
  CAM_ResetOrbit();
}

TEST_F(EditPanelTest, TheTextureDialogNamesTheEditedLayersTexture) {
  struct NameCase {
    int32_t layer;
    const char* typed;
    const char* stored;
  };
  const NameCase cases[] = {
    {1, "NEBULA2", "NEBULA2"},
    {0, "MY BG", "MY_BG"},   // one word in the level file
    {1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
  };
  for (const NameCase& c : cases) {
    BgEdited = &BgLayers[c.layer];
    BG_SetTextureName(BgEdited, c.typed);   // what the dialog does with the typed name
    EXPECT_STREQ(BgLayers[c.layer].texture, c.stored) << c.typed;
  }
  EXPECT_STREQ(BgLayers[1].texture, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
  EXPECT_STREQ(BgLayers[0].texture, "MY_BG");
}

/*---- hotkeys ----*/

TEST_F(EditPanelTest, LayerKeysStopAtZeroAndHaveNoTop) {
  Press(VK_NEXT);
  EXPECT_EQ(RoomState.editorLayer, 0);
  for (int32_t i = 0; i < 13; i++) Press(VK_PRIOR);
  EXPECT_EQ(RoomState.editorLayer, 13);
  Press(VK_NEXT);
  EXPECT_EQ(RoomState.editorLayer, 12);
}

TEST_F(EditPanelTest, F5RecallsAndCtrlF5StoresTheScenery) {
  BgLayers[0].parallax = 0.25f;
  BgMergeMode = 3;
  Press(VK_F5, true);
  BgLayers[0].parallax = 2.0f;
  BgMergeMode = 0;
  Press(VK_F5);
  EXPECT_FLOAT_EQ(BgLayers[0].parallax, 0.25f);
  EXPECT_EQ(BgMergeMode, 3);
  BgLayers[0].parallax = 2.0f;
  Press(VK_F5);
  EXPECT_FLOAT_EQ(BgLayers[0].parallax, 0.25f) << "the store is kept for the next recall";
}

TEST_F(EditPanelTest, DeleteAndGActOnlyOnARealBlockUnderTheMouse) {
  Object object{};
  Block tile{};   // a floor tile's record: type 0
  tile.object = &object;
  Block gem{};
  gem.object = &object;
  gem.type = BT_GEM;
  BOARD_PaletteType = BT_RED;

  BoardSelection.pick = &tile;
  Press('G');
  Press(VK_DELETE);
  EXPECT_EQ(BOARD_PaletteType, BT_RED) << "a tile has no type to take";
  EXPECT_EQ(tile.removalState, BLOCK_ALIVE);

  BoardSelection.pick = &gem;
  Press('G');
  EXPECT_EQ(BOARD_PaletteType, BT_GEM);
  Press(VK_DELETE);
  EXPECT_EQ(gem.removalState, BLOCK_GONE_AT_ONCE);
  BoardSelection.pick = nullptr;
}

TEST_F(EditPanelTest, HotkeysRestWhileADialogIsOpen) {
  PlayMode = 9;
  Press(VK_PRIOR);
  Press(VK_SPACE);
  EXPECT_EQ(RoomState.editorLayer, 0);
  EXPECT_EQ(GameKind, 0);
}

/*---- the intro ----*/

TEST_F(EditPanelTest, TheIntroPageHoldsThePanelUntilClosed) {
  EditorState.introPending = 1;
  Frame();
  ASSERT_STREQ(PageSlots[0].name, "PAG_EDITOR");
  EXPECT_FALSE(EDIT_IntroClosed());
  PlayState.moveLimit = 0;
  Press(VK_SPACE);
  EXPECT_EQ(GameKind, 0) << "nothing of the panel runs meanwhile";
  Click(0, "start");
  EXPECT_TRUE(EDIT_IntroClosed());
  EXPECT_TRUE(fixture::opened.empty());
}

TEST_F(EditPanelTest, TheIntroHelpButtonOpensTheHelpSiteAndCloses) {
  EditorState.introPending = 1;
  EDIT_SetHelpSite("https://help.example/editor");
  Frame();
  Click(0, "help");
  EXPECT_TRUE(EDIT_IntroClosed());
  EXPECT_EQ(fixture::opened, std::vector<std::string>{"https://help.example/editor"});
  EDIT_SetHelpSite(nullptr);
  EXPECT_STREQ(EDIT_HelpSite(), "https://www.harrowfen.example/editor");
}

/*---- test play ----*/

TEST_F(EditPanelTest, SpaceStartsTestPlayAndSpaceAgainComesBack) {
  PlayState.score = 120;
  Press(VK_SPACE);
  EXPECT_EQ(GameKind, 1);
  EXPECT_FLOAT_EQ(PlayState.transitionLevel, 0.7f);
  EXPECT_EQ(PlayState.score, 0);
  EXPECT_EQ(KeyState.pressed[VK_SPACE], 0) << "the press is consumed";
  PlayState.moveLimit = 0;
  ClickAt(0.2f, 0.14f);
  EXPECT_EQ(PlayState.moveLimit, 0) << "no panel in test play";
  Press(VK_SPACE);
  EXPECT_EQ(GameKind, 0);
  EXPECT_FLOAT_EQ(PlayState.transitionLevel, 0.0f);
}

TEST_F(EditPanelTest, NothingInPuzzleOrArcadePlay) {
  for (int32_t kind : {2, 3}) {
    GameKind = kind;
    PlayState.moveLimit = 0;
    ClickAt(0.2f, 0.14f);
    Press(VK_SPACE);
    EXPECT_EQ(GameKind, kind);
    EXPECT_EQ(PlayState.moveLimit, 0);
  }
}

/*---- the board-shape grid ----*/

class BoardMapTest : public EditPanelTest {
 protected:
  BoardMap map{};
  bool editable = true;
  void SetUp() override {
    EditPanelTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    map.width = 3;
    map.height = 2;
    map.layers = BOARD_LAYERS;
    for (int32_t i = 0; i < 6; i++) map.shape[i] = 1;
  }
  bool Screen() override {
    EDIT_BoardMap(0.5f, 0.48f, 0.18f, &map, editable);
    return false;
  }
  // The centre of a cell of the 3 x 2 grid: h = 0.036, v = 1.3 h; an even
  // number of rows moves the grid down by v.
  static std::pair<float, float> Centre(int32_t x, int32_t y) {
    const float h = 0.036f, v = 1.3f * h;
    return {0.5f + 2.0f * h * (float)(x - 1), 0.48f + v + 2.0f * v * (float)(y - 1)};
  }
  uint8_t Cell(int32_t x, int32_t y) const { return map.shape[x + y * map.width]; }
};

TEST_F(BoardMapTest, APressTogglesTheCellUnderTheMouse) {
  for (int32_t y = 0; y < 2; y++)
    for (int32_t x = 0; x < 3; x++) {
      const auto [cx, cy] = Centre(x, y);
      Frame(cx, cy, true);
      Frame(cx, cy, false);
      for (int32_t j = 0; j < 2; j++)
        for (int32_t i = 0; i < 3; i++)
          EXPECT_EQ(Cell(i, j), i == x && j == y ? 0 : 1) << "press on " << x << "," << y;
      Frame(cx, cy, true);
      Frame(cx, cy, false);
      EXPECT_EQ(Cell(x, y), 1) << "a second press sets it again";
    }
}

TEST_F(BoardMapTest, ADragPaintsTheValueThePressGave) {
  const auto [x0, y0] = Centre(0, 1);
  Frame(x0, y0, true);
  ASSERT_EQ(Cell(0, 1), 0);
  for (int32_t x = 1; x < 3; x++) {
    const auto [cx, cy] = Centre(x, 1);
    Frame(cx, cy, true);
  }
  const auto [ux, uy] = Centre(2, 0);
  Frame(ux, uy, true);
  Frame(ux, uy, false);
  for (int32_t x = 0; x < 3; x++) {
    EXPECT_EQ(Cell(x, 1), 0) << x;
    EXPECT_EQ(Cell(x, 0), x == 2 ? 0 : 1) << x;
  }
}

TEST_F(BoardMapTest, AShownBoardIsNotEditable) {
  editable = false;
  const auto [cx, cy] = Centre(1, 1);
  Frame(cx, cy, true);
  Frame(cx, cy, false);
  EXPECT_EQ(Cell(1, 1), 1);
}

TEST_F(BoardMapTest, SetCellsAreDrawnFromTheAtlasAndEmptyOnesDarkRed) {
  map.shape[1] = 0;   // (1, 0) empty
  ASSERT_TRUE(DEV_BeginScene());
  DEV_SetViewport(-1, -1);
  DEV_Clear(true, 0, 0, 0);
  DEV_SetDefaultStates();
  UI_BeginFrame();
  ui_fixture::SetMouse(0.0f, 0.0f, false);
  Screen();
  DEV_EndScene();
  const int32_t w = Config.width, h = Config.height;
  std::vector<uint32_t> pixels((size_t)w * h);
  ASSERT_EQ(DEV_Device->ReadBackBuffer(pixels.data(), w, h), GFX_OK);
  const auto at = [&](int32_t x, int32_t y) {
    const auto [cx, cy] = Centre(x, y);
    return pixels[(size_t)(cy * h) * w + (size_t)(cx * w)];
  };
  using render_fixture::B;
  using render_fixture::G;
  using render_fixture::R;
  const uint32_t empty = at(1, 0), set = at(0, 0);
  EXPECT_GT(R(empty), 0);
  EXPECT_GT(R(empty), 2 * G(empty)) << "dark red";
  EXPECT_LT(R(empty), 80);
  EXPECT_GT(G(set), 20) << "a lit slate tile";
  EXPECT_GT(B(set), G(set) - 8);
  // Odd x + y is the lighter grey of the chequer (each pair shares its atlas quarter).
  EXPECT_GT(G(at(0, 1)), G(at(0, 0)));
  EXPECT_GT(G(at(2, 1)), G(at(2, 0)));
}

/*---- plain data ----*/

TEST(EditTables, ColourModeStepsJumpOverTheRetiredModes) {
  struct Step {
    int32_t from, direction, to;
  };
  const Step steps[] = {
    {0, 1, 1}, {1, 1, 4}, {4, 1, 5}, {5, 1, 7}, {7, 1, 7},      // up, and the end
    {7, -1, 5}, {5, -1, 4}, {4, -1, 1}, {1, -1, 0}, {0, -1, 0}, // down, and the end
    {9, -1, 7}, {-3, 1, 0},                                     // from values no table holds
  };
  for (const Step& s : steps)
    EXPECT_EQ(EDIT_StepColourMode(s.from, s.direction), s.to) << s.from << " by " << s.direction;
}

TEST(EditTables, NamesOutsideTheTablesShowAsQuestionMarks) {
  EXPECT_STREQ(EDIT_Name(BG_MergeNames, BG_MERGE_COUNT, 2), "ALPHA");
  EXPECT_STREQ(EDIT_Name(BG_AnimNames, BG_ANIM_COUNT, 6), "ROTATE");
  EXPECT_STREQ(EDIT_Name(BG_ColourNames, BG_COLOUR_COUNT, 0), "NOT USED");
  EXPECT_STREQ(EDIT_Name(BG_ColourNames, BG_COLOUR_COUNT, 8), "?");
  EXPECT_STREQ(EDIT_Name(BG_AnimNames, BG_ANIM_COUNT, -1), "?");
}

// Test play on the board records: what the board held when it began, big
// block and all, is what it holds again after it.
std::vector<std::pair<int32_t, int32_t>> Spawned;   // cell, type
bool RecordSpawn(const Vector& at, int32_t type, bool, bool) {
  Spawned.emplace_back(BOARD_CellIndex((int32_t)at.x, (int32_t)at.y, (int32_t)at.z), type);
  return true;
}

TEST(EditTestPlay, TheBoardComesBackAsItWasWhenTestPlayBegan) {
  BOARD_ResetServices();
  BOARD_Services.spawnBlock = RecordSpawn;
  Spawned.clear();
  LEVEL_New();
  BOARD_Size.width = BOARD_Size.height = 4;
  BOARD_Size.layers = BOARD_LAYERS;
  BOARD_Size.cells = 4 * 4 * BOARD_LAYERS;
  Block red = Record(nullptr, BT_RED), gem = Record(nullptr, BT_GEM), big = Record(nullptr, BT_BLOCK2);
  // A 2 x 2 x 2 block at (1, 1, 0): its own cell, the filler in the others.
  PutBlocks({{&red, 0, 0, 0}, {&gem, 3, 3, 1}, {&big, 1, 1, 0}});
  GameKind = 0;
  PlayState.score = 50;

  EDIT_StartTestPlay();
  EXPECT_EQ(GameKind, 1);
  EXPECT_FLOAT_EQ(PlayState.transitionLevel, 0.7f);
  EXPECT_EQ(PlayState.score, 0);

  // Play changes the board; the level grid keeps the edited layout.
  BOARD_ClearBlockPointers();
  LevelEndState = 2;
  EDIT_EndTestPlay();
  EXPECT_EQ(GameKind, 0);
  EXPECT_EQ(LevelEndState, 0);
  EXPECT_FLOAT_EQ(PlayState.transitionLevel, 0.0f);
  const std::vector<std::pair<int32_t, int32_t>> expected = {
    {BOARD_CellIndex(0, 0, 0), BT_RED}, {BOARD_CellIndex(1, 1, 0), BT_BLOCK2}, {BOARD_CellIndex(3, 3, 1), BT_GEM}};
  EXPECT_EQ(Spawned, expected);
  BOARD_ClearBlockPointers();
  BOARD_ResetServices();
  LEVEL_ClearGrid();
  PlayState = PlayStateRec{};
}

/*---- the whole game: the editor opened from the title ----*/

// Where the editor's buttons are seen in the 800 x 600 window.
constexpr replay::ScreenPoint kTitleCustom{400, 360};      // the title's "custom levels"
constexpr replay::ScreenPoint kCustomEditor{400, 390};     // the custom options' "level editor"
constexpr replay::ScreenPoint kEditorStart{304, 414};      // the welcome's "start editing"
constexpr replay::ScreenPoint kPaletteButton{88, 66};      // the palette type's button
constexpr replay::ScreenPoint kMovesPlus{160, 84};
constexpr replay::ScreenPoint kTimePlus{160, 102};
constexpr replay::ScreenPoint kBestMinus{16, 120};
constexpr replay::ScreenPoint kTabPresets{696, 30};
constexpr replay::ScreenPoint kTabBg1{696, 48};
constexpr replay::ScreenPoint kMergePlus{768, 84};       // BG 1's first row
constexpr replay::ScreenPoint kPresetCargoLift{696, 84}; // the first preset
// The frame at which the room's opening scene has given the view to the player.
constexpr int32_t kEditorFrame = 820;

// A palette type's button on the palette (1..43).
replay::ScreenPoint PaletteEntry(int32_t type) {
  const int32_t i = type - 1;
  return {(int32_t)std::lround(800.0 * (0.3 + 0.2 * (i / 17))), (int32_t)std::lround(600.0 * (0.2 + 0.04 * (i % 17)))};
}

class EditorRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    home = testfiles::MakeTempDir("editor").string();
    ASSERT_FALSE(home.empty());
  }
  void TearDown() override {
    if (!home.empty()) testfiles::RemoveDir(home);
  }
  std::string File(const std::string& name) const { return home + "/" + name; }
  replay::GameState State(const std::string& name) const {
    replay::GameState state;
    EXPECT_TRUE(state.Read(File(name))) << "no state file " << name;
    return state;
  }
  // The blocks of a state as "x y z type", in the order the state lists them.
  static std::vector<std::string> Blocks(const replay::GameState& state) {
    std::vector<std::string> out;
    for (const replay::BlockLine& b : state.blocks)
      if (b.removal == 0)
        out.push_back(std::to_string((int)b.x) + " " + std::to_string((int)b.y) + " " + std::to_string((int)b.z) + " " +
                      b.type);
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string home;
};

// A click on where a world point is seen.
void ClickWorld(replay::Script& s, float x, float y, float z) { s.Point(x, y, z).Wait(2).Down().Wait(2).Up().Wait(4); }
// A palette type chosen on the palette.
void ChooseType(replay::Script& s, int32_t type) { s.Click(kPaletteButton).Wait(4).Click(PaletteEntry(type)).Wait(4); }

TEST_F(EditorRun, ABoardIsBuiltTestPlayedAndGivenBack) {
  replay::Script s;
  // A first run: a player named, then custom levels, the level editor, its welcome closed.
  s.At(70).Type("ANNA").Wait(5).Click(replay::kWelcomeCreate);
  s.Wait(10).Click(kTitleCustom);
  s.Wait(40).Click(kCustomEditor);
  s.Wait(130).State(File("welcome.txt")).Click(kEditorStart);
  s.At(kEditorFrame).State(File("open.txt"));
  // A big block on the floor, a red on the floor and one on top of it, a gem
  // and a bomb on the floor; then the top red deleted.
  ChooseType(s, BT_BLOCK2);
  ClickWorld(s, 0.0f, 0.0f, 0.0f);
  ChooseType(s, BT_RED);
  ClickWorld(s, 2.0f, 2.0f, 0.0f);
  ClickWorld(s, 2.0f, 2.0f, 0.5f);
  ChooseType(s, BT_GEM);
  ClickWorld(s, 1.0f, 2.0f, 0.0f);
  ChooseType(s, BT_BOMB3);
  ClickWorld(s, 0.0f, 2.0f, 0.0f);
  s.Wait(4).State(File("placed.txt")).Shot(File("placed.ppm"));
  s.Point(2.0f, 2.0f, 1.5f).Wait(3).Key("0x2E").Wait(4);
  // The limits: three moves, ten seconds more with Ctrl, a second less for the best.
  for (int32_t i = 0; i < 3; i++) s.Click(kMovesPlus).Wait(2);
  s.Event("keydown CONTROL").Wait(2).Click(kTimePlus).Event("keyup CONTROL").Wait(2);
  s.Click(kBestMinus).Wait(4).State(File("edited.txt"));
  // Layer 1 merged in, then a preset: its scenery, and layer 0 edited again.
  s.Click(kTabBg1).Wait(4).Click(kMergePlus).Wait(4).State(File("layered.txt"));
  s.Click(kTabPresets).Wait(4).Click(kPresetCargoLift).Wait(4).State(File("preset.txt"));
  // Test play, a push, and back with Space.
  s.Wait(2).Key("SPACE").Wait(200).State(File("testplay.txt"));
  s.DragCell(2, 2, 0, 0, -1).Wait(20).State(File("pushed.txt"));
  s.Wait(2).Key("SPACE").Wait(10).State(File("back.txt")).Shot(File("back.ppm")).Quit();
  const gamerun::RunResult run = replay::Play(home, s);
  ASSERT_TRUE(run.finished) << "the scripted run did not end by itself";
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.log.find("FATAL"), std::string::npos) << run.log;

  const replay::GameState welcome = State("welcome.txt");
  EXPECT_EQ(welcome.Int("mode"), 2);
  EXPECT_EQ(welcome.Int("kind"), 0);
  EXPECT_NE(run.log.find("Loading Page : PAG_EDITOR"), std::string::npos) << run.log;
  const replay::GameState open = State("open.txt");
  EXPECT_EQ(open.Word("view"), "game");
  EXPECT_EQ(open.Int("blocks"), 0);
  EXPECT_EQ(open.Int("palette"), BT_RED);

  const std::vector<std::string> placed = {"0 0 0 Block2", "0 2 0 Bomb3", "1 2 0 Gem", "2 2 0 Red", "2 2 1 Red"};
  EXPECT_EQ(Blocks(State("placed.txt")), placed);
  const std::vector<std::string> edited = {"0 0 0 Block2", "0 2 0 Bomb3", "1 2 0 Gem", "2 2 0 Red"};
  const replay::GameState e = State("edited.txt");
  EXPECT_EQ(Blocks(e), edited) << "the top red deleted";
  EXPECT_EQ(e.Int("limit"), 3);
  EXPECT_EQ(e.Int("timelimit"), 40);
  EXPECT_EQ(e.Int("best"), 19);
  EXPECT_EQ(e.Int("palette"), BT_BOMB3);

  EXPECT_EQ(State("layered.txt").Word("background"), "BG00 BG00 1 1");
  const replay::GameState preset = State("preset.txt");
  EXPECT_EQ(preset.Word("background"), "BG00 BG00 0 0") << "Barrels of Fun has one layer";
  EXPECT_EQ(Blocks(preset), edited) << "a preset is scenery only";

  const replay::GameState play = State("testplay.txt");
  EXPECT_EQ(play.Int("kind"), 1);
  EXPECT_EQ(play.Float("transition"), 0.0f) << "the short intro is over";
  EXPECT_EQ(play.Int("limit"), 3);
  EXPECT_EQ(Blocks(play), edited);
  const replay::GameState pushed = State("pushed.txt");
  EXPECT_EQ(pushed.Int("moves"), 1);
  EXPECT_NE(Blocks(pushed), edited) << "the push moved the red";
  const replay::GameState back = State("back.txt");
  EXPECT_EQ(back.Int("kind"), 0);
  EXPECT_EQ(back.Int("moves"), 0);
  EXPECT_EQ(back.Float("transition"), 0.0f);
  EXPECT_EQ(Blocks(back), edited) << "the board as it was when test play began";
  EXPECT_EQ(back.Int("limit"), 3);
  EXPECT_EQ(back.Int("timelimit"), 40);
}

}  // namespace
