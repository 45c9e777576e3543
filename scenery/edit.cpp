// The level editor's panel and the board-shape grid. The HUD runs the panel
// every frame of play; it changes the level being edited (limits, camera,
// calm, background layers, the board through hotkeys) and opens the
// editor's dialogs, which the game flow runs.
#include "scenery/edit.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>
#include <string_view>

#include "board/block.h"
#include "board/score.h"
#include "board/start.h"
#include "render/dev.h"
#include "render/quad.h"
#include "render/tex.h"
#include "scenery/bg.h"
#include "scenery/hud.h"
#include "scenery/room.h"
#include "shell/err.h"
#include "shell/key.h"
#include "shell/log.h"
#include "shell/mouse.h"
#include "shell/reg.h"
#include "shell/utf.h"
#include "ui/page.h"
#include "ui/text.h"
#include "ui/widget.h"
#include "world/cam.h"
#include "world/worldhooks.h"

// Same starting values as EDIT_Init assigns; a change to one needs the same change in the other.
EditorStateRec EditorState = {1, 0, 1, 0, 0};

// The label is the button's text and can be reworded freely. The title is what EDIT_TabContents
// hands to BG_LoadPreset, so it has to match the title of a stock level.
const EditPreset EDIT_Presets[EDIT_PRESETS] = {
  {"CARGO LIFT", "Barrels of Fun"}, {"SPACE", "Climb the Mountain"}, {"THE MINE", "Stacks of Time"},
  {"UNDER WATER", "Mixed Gems"},    {"IN ORBIT", "Symmetry"},        {"CLOUDS", "Mind Your Head"},
  {"PURPLE", "Up We Go"},           {"C64 LOADING", "The Spiral"},   {"WARNING !", "Stack'Em"},
  {"DEVELOPER", "What a Gem"},
};

namespace {

constexpr const char* EDIT_DEFAULT_HELP_SITE = "https://www.harrowfen.example/editor";
std::string EditHelpSite = EDIT_DEFAULT_HELP_SITE;

// Does nothing, so the panel can call setMode without a null test before the game flow has put in
// its own function.
void EDIT_NoMode(int32_t) {}

constexpr EditHooks EDIT_STAND_INS = {EDIT_NoMode};

// The numbers go to the game flow through EDIT_Hooks.setMode, and EDIT_Panel compares gameMode()
// with MODE_PLAY, so they must agree with the flow's own numbering.
constexpr int32_t MODE_PLAY = 2;
constexpr int32_t MODE_SAVE = 9, MODE_LOAD = 10, MODE_BOARD = 12, MODE_TEXTURE = 13, MODE_CLEAR = 14;
constexpr float PANEL_SCALE = 0.2f, PALETTE_SCALE = 0.25f;
constexpr float TEST_PLAY_INTRO = 0.7f;   // a short intro
constexpr int32_t TIME_LIMIT_FLOOR = 10, BEST_TIME_FLOOR = 5;
constexpr int32_t VK_OEM_PLUS = 0xBB, VK_OEM_MINUS = 0xBD;
constexpr int32_t PALETTE_ROWS = 17;      // 0.2 down to 0.84, the first button lower than 0.8
// Lets a row without a lower limit pass through the same test in StepFloat: no finite float is
// below -FLT_MAX.
constexpr float NO_FLOOR = -FLT_MAX;

// Tab ids: the radio value of the four tabs.
enum : int32_t { TAB_BG0 = 0, TAB_BG1 = 1, TAB_FOG = 2, TAB_PRESETS = 3 };

// Columns of the tab rows.
constexpr float TAB_MINUS_X = 0.78f, TAB_X = 0.87f, TAB_PLUS_X = 0.96f;
// Row r sits at 0.14 + 0.03 * (r - 1), so the last layer row, 22, is at 0.77. On BG 1 the rows
// start at 0.20 and row 22 lands at 0.83.
constexpr float TAB_FIRST_Y = 0.14f, TAB_ROW_STEP = 0.03f;

bool Ctrl() { return (KeyState.modifiers & KEYMOD_CTRL) != 0; }
bool Pressed(uint32_t key) { return KeyState.pressed[key] != 0; }
// Clears both records of the press, so code that runs later in the frame does not act on it again.
// keyPressedThisFrame is left alone when it holds a different key.
void ConsumeKey(uint32_t key) {
  KeyState.pressed[key] = 0;
  if (KeyState.keyPressedThisFrame == (int32_t)key) KeyState.keyPressedThisFrame = 0;
}

// A plain button; a shortcut key counts as a click on it.
bool Button(int32_t id, const char* label, float x, float y, float width, int32_t shortcut = 0) {
  // The null first field makes this a plain button; the tabs pass the address of their radio value
  // there instead.
  const bool fired = UI_Button(UiButton{nullptr, id, label, x, y, width, shortcut});
  // Id 0 is shared by the buttons that need no identity, so it cannot tell which one was clicked;
  // the shortcut test therefore demands a real id.
  return fired || (shortcut != 0 && WidgetState.clickedId == id && id != 0);
}

// "-" and "+" beside a caption: -1, +1 or 0.
int32_t Stepper(int32_t minusId, int32_t plusId, float minusX, float captionX, float plusX, float y,
                const char* caption, float width = 0.05f) {
  // Both buttons run on each call, since running them is also what draws them. Should both fire in
  // one frame, "+" wins.
  int32_t d = 0;
  if (Button(minusId, "-", minusX, y, width)) d = -1;
  if (Button(plusId, "+", plusX, y, width)) d = 1;
  UI_DrawCaption(caption, captionX, y);
  return d;
}

// Passes id 0 for both buttons, which is enough because the tab rows have no shortcut keys.
int32_t TabStepper(float y, const char* caption) {
  return Stepper(0, 0, TAB_MINUS_X, TAB_X, TAB_PLUS_X, y, caption);
}

// The floor is applied after a "-" and at no other time, so an idle frame or a "+" leaves a value
// that is already below it. Example: moves 5 with Ctrl held gives 5 - 10 = -5, which becomes 0.
void StepInt(int32_t& value, int32_t d, int32_t step, int32_t floor) {
  value += d * step;
  if (d < 0 && value < floor) value = floor;
}

// Works like StepInt. Example: XScale 0.05 with Ctrl held steps by 0.01 * 10 = 0.1 to -0.05, and
// the floor brings it to 0.01.
void StepFloat(float& value, int32_t d, float step, float floor) {
  value += (float)d * step;
  if (d < 0 && value < floor) value = floor;
}

// An index of a name table one step on, kept inside the table.
void StepName(int32_t& value, int32_t d, int32_t count) {
  // Without this return, merely drawing the row would clamp an out-of-range value from a level. It
  // stays as loaded until the user steps it; then 9 in a table of 7 becomes 6. There is no
  // wrapping at either end.
  if (d == 0) return;
  value = std::clamp(value + d, 0, count - 1);
}

/*---- the rows of the background and fog tabs ----*/

enum BgRowKind : uint8_t { ROW_TEXTURE, ROW_FLOAT, ROW_WHOLE, ROW_TOGGLE, ROW_NAMES, ROW_BLEND, ROW_SLIDER };

// One line of a tab as data. The kind decides which of field, intField and rgb EDIT_Row follows,
// and the others stay null. Pointers to members let one table serve both layers. The label is a
// printf format for most kinds, so its conversion must suit what EDIT_Row passes: a double for
// ROW_FLOAT, an int for ROW_WHOLE, a string for texture and name rows.
struct BgRow {
  int32_t     row;                    // 1 at the first line of the tab, 0.03 apart
  BgRowKind   kind;
  int32_t     layer;                  // -1 the edited layer
  const char* label;                  // a format, or the "on" label of a toggle
  const char* offLabel;               // a toggle's
  float BgLayer::*field;              // ROW_FLOAT, ROW_WHOLE, a plain slider
  int32_t BgLayer::*intField;         // ROW_TOGGLE, ROW_NAMES, ROW_BLEND
  float (BgLayer::*rgb)[3];           // a colour slider
  // Index into the rgb array: 0 red, 1 green, 2 blue.
  int32_t     channel;
  float       step;                   // per step of the panel (1, or 10 with Ctrl)
  float       floor;                  // lowest a "-" leaves it
  const char* const* names;
  // Entries in names without the closing "", so stepping cannot land on the terminator.
  int32_t     count;
};

// BG 0 and BG 1 (rows 2, 7 and 14 are left empty).
const BgRow EDIT_LAYER_ROWS[] = {
  {1, ROW_TEXTURE, -1, "BG : %s", nullptr, nullptr, nullptr, nullptr, 0, 0, 0, nullptr, 0},
  {3, ROW_FLOAT, -1, "XScale : %0.2f", nullptr, &BgLayer::xScale, nullptr, nullptr, 0, 0.01f, 0.01f, nullptr, 0},
  {4, ROW_FLOAT, -1, "YScale : %0.2f", nullptr, &BgLayer::yScale, nullptr, nullptr, 0, 0.01f, 0.01f, nullptr, 0},
  {5, ROW_FLOAT, -1, "YOffset : %0.2f", nullptr, &BgLayer::yOffset, nullptr, nullptr, 0, 0.01f, NO_FLOOR, nullptr, 0},
  {6, ROW_TOGGLE, -1, "VClamp : On", "VClamp : Off", nullptr, &BgLayer::vClamp, nullptr, 0, 0, 0, nullptr, 0},
  {8, ROW_NAMES, -1, "AType : %s", nullptr, nullptr, &BgLayer::animType, nullptr, 0, 0, 0, BG_AnimNames,
   BG_ANIM_COUNT},
  {9, ROW_FLOAT, -1, "ASpeed : %0.2f", nullptr, &BgLayer::animSpeed, nullptr, nullptr, 0, 0.1f, NO_FLOOR, nullptr, 0},
  {10, ROW_FLOAT, -1, "AScale : %0.2f", nullptr, &BgLayer::animScale, nullptr, nullptr, 0, 0.1f, NO_FLOOR, nullptr, 0},
  {11, ROW_FLOAT, -1, "X Scroll : %0.2f", nullptr, &BgLayer::xScroll, nullptr, nullptr, 0, 0.01f, NO_FLOOR, nullptr,
   0},
  {12, ROW_FLOAT, -1, "Y Scroll : %0.2f", nullptr, &BgLayer::yScroll, nullptr, nullptr, 0, 0.01f, NO_FLOOR, nullptr,
   0},
  {13, ROW_FLOAT, -1, "PARALLAX : %0.2f", nullptr, &BgLayer::parallax, nullptr, nullptr, 0, 0.1f, NO_FLOOR, nullptr,
   0},
  {15, ROW_SLIDER, -1, "BG R 1", nullptr, nullptr, nullptr, &BgLayer::colour1, 0, 0, 0, nullptr, 0},
  {16, ROW_SLIDER, -1, "BG G 1", nullptr, nullptr, nullptr, &BgLayer::colour1, 1, 0, 0, nullptr, 0},
  {17, ROW_SLIDER, -1, "BG B 1", nullptr, nullptr, nullptr, &BgLayer::colour1, 2, 0, 0, nullptr, 0},
  {18, ROW_BLEND, -1, "BLEND : %s", nullptr, nullptr, &BgLayer::colourMode, nullptr, 0, 0, 0, BG_ColourNames,
   BG_COLOUR_COUNT},
  {19, ROW_FLOAT, -1, "BSPEED : %0.2f", nullptr, &BgLayer::colourSpeed, nullptr, nullptr, 0, 0.1f, NO_FLOOR, nullptr,
   0},
  {20, ROW_SLIDER, -1, "BG R 2", nullptr, nullptr, nullptr, &BgLayer::colour2, 0, 0, 0, nullptr, 0},
  {21, ROW_SLIDER, -1, "BG G 2", nullptr, nullptr, nullptr, &BgLayer::colour2, 1, 0, 0, nullptr, 0},
  {22, ROW_SLIDER, -1, "BG B 2", nullptr, nullptr, nullptr, &BgLayer::colour2, 2, 0, 0, nullptr, 0},
};

// FOG: always layer 0's fog, and each layer's fog amount.
const BgRow EDIT_FOG_ROWS[] = {
  {1, ROW_WHOLE, 0, "Near : %d", nullptr, &BgLayer::fogNear, nullptr, nullptr, 0, 10.0f, NO_FLOOR, nullptr, 0},
  {2, ROW_WHOLE, 0, "Far : %d", nullptr, &BgLayer::fogFar, nullptr, nullptr, 0, 10.0f, NO_FLOOR, nullptr, 0},
  {4, ROW_SLIDER, 0, "Fog R", nullptr, nullptr, nullptr, &BgLayer::fogColour, 0, 0, 0, nullptr, 0},
  {5, ROW_SLIDER, 0, "Fog G", nullptr, nullptr, nullptr, &BgLayer::fogColour, 1, 0, 0, nullptr, 0},
  {6, ROW_SLIDER, 0, "Fog B", nullptr, nullptr, nullptr, &BgLayer::fogColour, 2, 0, 0, nullptr, 0},
  {8, ROW_TOGGLE, 0, "BG Fog : On", "BG Fog : Off", nullptr, &BgLayer::fogFlag, nullptr, 0, 0, 0, nullptr, 0},
  {10, ROW_SLIDER, 0, "BG0 FOG", nullptr, &BgLayer::fogAmount, nullptr, nullptr, 0, 0, 0, nullptr, 0},
  {11, ROW_SLIDER, 1, "BG1 FOG", nullptr, &BgLayer::fogAmount, nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// Draws one row and applies its click in the same call. The text is formatted before the step is
// applied, so a changed number shows from the next frame on.
void EDIT_Row(const BgRow& r, float firstY, float step) {
  // A negative layer is looked up through BgEdited at the time of the call, so the same rows
  // follow the tab switch.
  BgLayer& layer = r.layer < 0 ? *BgEdited : BgLayers[r.layer];
  const float y = firstY + TAB_ROW_STEP * (float)(r.row - 1);
  char text[96];
  switch (r.kind) {
    case ROW_TEXTURE:
      std::snprintf(text, sizeof text, r.label, layer.texture);
      if (Button(0, text, TAB_X, y, 0.3f)) EDIT_Hooks.setMode(MODE_TEXTURE);
      return;
    case ROW_FLOAT:
      std::snprintf(text, sizeof text, r.label, (double)(layer.*r.field));
      StepFloat(layer.*r.field, TabStepper(y, text), r.step * step, r.floor);
      return;
    // Fog distances are floats shown as whole numbers: the cast drops the fraction from the text,
    // while the stored value keeps it. A click moves them by 10, or by 100 with Ctrl.
    case ROW_WHOLE:
      std::snprintf(text, sizeof text, r.label, (int)(layer.*r.field));
      StepFloat(layer.*r.field, TabStepper(y, text), r.step * step, r.floor);
      return;
    case ROW_TOGGLE:
      // Any non-zero value counts as on, and a click turns it into 0.
      if (Button(0, layer.*r.intField ? r.label : r.offLabel, TAB_X, y, 0.3f))
        layer.*r.intField = layer.*r.intField ? 0 : 1;
      return;
    case ROW_NAMES:
      std::snprintf(text, sizeof text, r.label, EDIT_Name(r.names, r.count, layer.*r.intField));
      StepName(layer.*r.intField, TabStepper(y, text), r.count);
      return;
    // Kept apart from ROW_NAMES because the colour table has entries that must be skipped, which
    // plain clamped stepping would stop on.
    case ROW_BLEND: {
      std::snprintf(text, sizeof text, r.label, EDIT_Name(r.names, r.count, layer.*r.intField));
      const int32_t d = TabStepper(y, text);
      if (d != 0) layer.*r.intField = EDIT_StepColourMode(layer.*r.intField, d);
      return;
    }
    case ROW_SLIDER: {
      // A colour slider sets rgb and uses one channel; a plain slider leaves rgb null and uses
      // field. The slider gets the address of the layer's own value, so there is nothing to copy
      // back.
      float* value = r.rgb ? &(layer.*r.rgb)[r.channel] : &(layer.*r.field);
      UI_Slider(value, r.label, TAB_X, y, 0.29f, UI_SLIDER_ARROWS);
      return;
    }
  }
}

/*---- the steps of the panel ----*/

// Step 1: while the intro is pending nothing else runs.
void EDIT_Intro() {
  // Commands other than 1 and 2 leave introPending set, so the page is shown again next frame and
  // the panel stays blocked.
  const int32_t command = PAGE_Show("PAG_EDITOR", true);
  if (command == 1) {
    EditorState.introPending = 0;
  } else if (command == 2) {
    SetToWindowed();
    // The address goes in as an argument of "%s", so a percent sign in it is not read as a format.
    SYS_OpenURL("%s", EditHelpSite.c_str());
    EditorState.introPending = 0;
  }
}

// Step 2.
void EDIT_Palette() {
  // Runs in place of the panel while paletteOpen is set. The left button is cleared after the list
  // has run, on each frame the palette is open and not just on the frame of a choice.
  TEXT_SetBox(0.0f, 0.1f, 1.0f, 1.0f);
  TEXT_DrawA("Select A Block Type", 1.0f, 0.55f, 0.7f, 'c');
  UI_SetScale(PALETTE_SCALE);
  for (int32_t type = 1; type < BLOCK_TYPE_COUNT; type++) {
    // Fills columns from the top, 17 to a column. Type 17 has i = 16 and sits at x 0.3, y 0.84;
    // type 18 has i = 17 and starts the second column at x 0.5, y 0.2.
    const int32_t i = type - 1;
    const float x = 0.3f + 0.2f * (float)(i / PALETTE_ROWS);
    const float y = 0.2f + 0.04f * (float)(i % PALETTE_ROWS);
    if (Button(0, BLOCK_Types[type].editorName, x, y, 0.35f)) {
      // The loop goes on after a choice so that the rest of the list is still drawn in this frame.
      BOARD_PaletteType = type;
      EditorState.paletteOpen = 0;
    }
  }
  // The click that chose stays off the board.
  MouseState.button[MOUSE_LEFT].down = 0;
  MouseState.button[MOUSE_LEFT].justPressed = 0;
}

// Step 3: the palette type, the limits, the dialogs, camera and calm.
void EDIT_Controls(int32_t step) {
  UI_SetAlpha(1.0f);
  UI_SetScale(PANEL_SCALE);
  char text[96];
  const std::string name = UTF_ToUtf8(LevelName);
  std::snprintf(text, sizeof text, "~C080%s", name.c_str());
  UI_DrawCaption(text, 0.11f, 0.05f);

  // Must come before the lines below, which use the type as an index into BLOCK_Types.
  if (!BLOCK_IsValidType(BOARD_PaletteType) || BOARD_PaletteType == BT_NOTHING) BOARD_PaletteType = BT_RED;
  // Button stands before the range test on purpose of order: the other way round, && would skip
  // the call at the end of the range and the button would vanish. "-" stops at type 1, and the "+"
  // below stops at 43.
  if (Button(20, "-", 0.02f, 0.11f, 0.05f, VK_OEM_MINUS) && BOARD_PaletteType >= 2) BOARD_PaletteType--;
  if (Button(0, BLOCK_Types[BOARD_PaletteType].editorName, 0.11f, 0.11f, 0.3f)) EditorState.paletteOpen = 1;
  if (Button(21, "+", 0.2f, 0.11f, 0.05f, VK_OEM_PLUS) && BOARD_PaletteType <= 42) BOARD_PaletteType++;

  PlayStateRec& play = PlayState;
  std::snprintf(text, sizeof text, "Moves : %d", (int)play.moveLimit);
  StepInt(play.moveLimit, Stepper(22, 23, 0.02f, 0.11f, 0.2f, 0.14f, text), step, 0);
  std::snprintf(text, sizeof text, "Time : %d", (int)play.timeLimit);
  // No floor here or for the best time, because both are raised to their minimum below. Example:
  // time 12 with Ctrl held drops to 2 and is then lifted to 10.
  StepInt(play.timeLimit, Stepper(24, 25, 0.02f, 0.11f, 0.2f, 0.17f, text), step, INT32_MIN);
  std::snprintf(text, sizeof text, "Best : %d", (int)play.bestTime);
  StepInt(play.bestTime, Stepper(26, 27, 0.02f, 0.11f, 0.2f, 0.2f, text), step, INT32_MIN);
  // Every frame, so a loaded level's values obey too.
  play.timeLimit = std::max(play.timeLimit, TIME_LIMIT_FLOOR);
  play.bestTime = std::max(play.bestTime, BEST_TIME_FLOOR);

  if (Button(15, "CLEAR", 0.08f, 0.26f, 0.25f)) EDIT_Hooks.setMode(MODE_CLEAR);
  if (Button(11, "LOAD", 0.08f, 0.29f, 0.25f)) EDIT_Hooks.setMode(MODE_LOAD);
  if (Button(12, "SAVE", 0.08f, 0.32f, 0.25f)) EDIT_Hooks.setMode(MODE_SAVE);
  if (Button(14, "BOARD", 0.08f, 0.38f, 0.25f)) EDIT_Hooks.setMode(MODE_BOARD);
  if (Button(16, "SET CAM", 0.08f, 0.41f, 0.25f)) {
    // The orbit as it is becomes the one the level returns to and stores.
    CAM_HoldOrbit();
    // Read after CAM_HoldOrbit, so the level takes over the orbit as it stands once held.
    LevelOrbitAngle = CamState.orbitAngle;
    LevelOrbitDistance = CamState.orbitDistance;
  }
  // Read once, so the label and the value the click sets are based on the same state.
  const bool calm = HUD_Calm();
  if (Button(18, calm ? "CALM : ON" : "CALM : OFF", 0.08f, 0.44f, 0.25f)) HUD_SetCalm(!calm);
}

// Step 4: the tabs.
void EDIT_Tabs() {
  UI_SetScale(PANEL_SCALE);
  EditorStateRec& e = EditorState;
  // The open tab is not stored but worked out from the flags: presets hide fog, and fog hides the
  // layer tabs. That is why opening the presets can leave fogTab as it is.
  int32_t tab = e.presetsTab ? TAB_PRESETS : e.fogTab ? TAB_FOG : BgEdited == &BgLayers[1] ? TAB_BG1 : TAB_BG0;
  // The radio buttons may overwrite tab, so the old value is kept; a difference afterwards means a
  // click.
  const int32_t shown = tab;
  UI_Button(UiButton{&tab, TAB_PRESETS, "PRESETS", 0.87f, 0.05f, 0.2f, 0});
  UI_Button(UiButton{&tab, TAB_BG0, "BG 0", 0.807f, 0.08f, 0.15f, 0});
  UI_Button(UiButton{&tab, TAB_BG1, "BG 1", 0.87f, 0.08f, 0.15f, 0});
  UI_Button(UiButton{&tab, TAB_FOG, "FOG", 0.933f, 0.08f, 0.15f, 0});
  if (tab == shown) return;
  switch (tab) {
    case TAB_PRESETS: e.presetsTab = 1; break;
    case TAB_BG0:
    case TAB_BG1:
      e.presetsTab = 0;
      e.fogTab = 0;
      // TAB_BG0 and TAB_BG1 double as layer indices, so their values must stay 0 and 1.
      BgEdited = &BgLayers[tab];
      break;
    case TAB_FOG:
      e.presetsTab = 0;
      e.fogTab = 1;
      break;
  }
}

// Steps 5 and 6: what the shown tab holds.
void EDIT_TabContents(int32_t step) {
  EditorStateRec& e = EditorState;
  if (e.presetsTab) {
    for (int32_t i = 0; i < EDIT_PRESETS; i++) {
      // The category is null because BG_LoadPreset does not use it. Loading makes layer 0 the
      // edited layer, so BgEdited may change here while the presets tab stays open.
      if (Button(0, EDIT_Presets[i].label, TAB_X, TAB_FIRST_Y + TAB_ROW_STEP * (float)i, 0.3f))
        BG_LoadPreset(nullptr, EDIT_Presets[i].title);
    }
    return;
  }
  if (e.fogTab) {
    for (const BgRow& r : EDIT_FOG_ROWS) EDIT_Row(r, TAB_FIRST_Y, (float)step);
    return;
  }
  float firstY = TAB_FIRST_Y;
  // The merge mode belongs to the pair of layers, not to one of them, so it is no BgRow. It takes
  // the first line on BG 1 and pushes the layer rows down by two.
  if (BgEdited == &BgLayers[1]) {
    char text[64];
    std::snprintf(text, sizeof text, "Merge : %s", EDIT_Name(BG_MergeNames, BG_MERGE_COUNT, BgMergeMode));
    StepName(BgMergeMode, TabStepper(TAB_FIRST_Y, text), BG_MERGE_COUNT);
    firstY = TAB_FIRST_Y + 2.0f * TAB_ROW_STEP;
  }
  for (const BgRow& r : EDIT_LAYER_ROWS) EDIT_Row(r, firstY, (float)step);
}

// A block of the board the cursor is over: a floor tile's record is none of them.
Block* EDIT_PickedBlock() {
  // Gives null unless the pick has an object, a real block type and is still alive. Callers rely
  // on this: the type goes straight into BOARD_PaletteType, and a block already being removed is
  // not removed twice.
  Block* b = BoardSelection.pick;
  if (!b || !b->object || b->type <= BT_NOTHING || b->type >= BLOCK_TYPE_COUNT) return nullptr;
  if (b->removalState != BLOCK_ALIVE) return nullptr;
  return b;
}

// Step 7.
void EDIT_Hotkeys() {
  // Ctrl+F5 stores both layers and the merge mode, F5 alone brings them back. BG_Recall does
  // nothing while the store was never filled.
  if (Pressed(VK_F5)) {
    if (Ctrl()) BG_Store();
    else BG_Recall();
  }
  // No top: placement refuses the layers a stack may not reach.
  if (Pressed(VK_PRIOR)) RoomState.editorLayer++;
  // Layer 0 is the floor of the range, so paging down there has no effect.
  if (Pressed(VK_NEXT)) RoomState.editorLayer = std::max(0, RoomState.editorLayer - 1);
  if (Pressed(VK_DELETE)) {
    if (Block* b = EDIT_PickedBlock()) BLOCK_SetGone(b, BLOCK_GONE_AT_ONCE);
  }
  // Letter keys use their capital's character code as key code, hence 'G'. It takes the type of
  // the block under the cursor as the palette type.
  if (Pressed('G')) {
    if (Block* b = EDIT_PickedBlock()) BOARD_PaletteType = b->type;
  }
}

}  // namespace

// Starts on the do-nothing hooks, so setMode can be called before the game flow installs its own.
EditHooks EDIT_Hooks = EDIT_STAND_INS;

void EDIT_ResetHooks() {
  EDIT_Hooks = EDIT_STAND_INS;
}

void EDIT_Init() {
  // Makes the intro pending again and closes the palette. The hooks, the help site and BgEdited
  // are not touched.
  EditorState = EditorStateRec{1, 0, 1, 0, 0};
  BOARD_PaletteType = BT_RED;
}

bool EDIT_IntroClosed() { return EditorState.introPending == 0; }

// Null or an empty string brings back the default. The text is copied, so the caller's buffer need
// not outlive the call.
void EDIT_SetHelpSite(const char* site) { EditHelpSite = site && *site ? site : EDIT_DEFAULT_HELP_SITE; }
// The pointer is into EditHelpSite and may go stale at the next EDIT_SetHelpSite.
const char* EDIT_HelpSite() { return EditHelpSite.c_str(); }

// An index from a level file may lie outside the table; it shows as "?" instead of reading past
// the end.
const char* EDIT_Name(const char* const* names, int32_t count, int32_t index) {
  return index >= 0 && index < count ? names[index] : "?";
}

// Finds the nearest usable mode in the given direction, passing over names marked "GONE". An
// out-of-range start is first pulled to the table: with 8 modes, 20 stepped down begins its search
// at 7, and -5 stepped up begins at 0.
int32_t EDIT_StepColourMode(int32_t mode, int32_t direction) {
  // Indexes the table without a check, so callers must pass 0 to BG_COLOUR_COUNT - 1; both loops
  // keep to that.
  const auto retired = [](int32_t m) { return std::string_view(BG_ColourNames[m]) == "GONE"; };
  if (direction < 0) {
    for (int32_t m = std::min(mode - 1, BG_COLOUR_COUNT - 1); m >= 0; m--)
      if (!retired(m)) return m;
  } else if (direction > 0) {
    for (int32_t m = std::max(mode + 1, 0); m < BG_COLOUR_COUNT; m++)
      if (!retired(m)) return m;
  }
  // Reached with direction 0 or when no usable mode is left that way; the mode stays and does not
  // wrap round.
  return mode;
}

void EDIT_StartTestPlay() {
  // Must come before play changes the board: EDIT_EndTestPlay rebuilds from this capture.
  LEVEL_CaptureBoard();
  PlayState.transitionLevel = TEST_PLAY_INTRO;
  // Kind 1 is a test play and kind 0 is editing; EDIT_Panel chooses its branch by this value.
  GameKind = 1;
  PlayState.score = 0;
}

void EDIT_EndTestPlay() {
  SCORE_ClearPopups();
  // Brings back the board captured at the start, so what the test play did to it is dropped.
  BOARD_BuildFromLevel();
  GameKind = 0;
  // The editor takes over at once: a test play that ended solved or
  // failed leaves no end transition running over it.
  BOARD_ResetPlayState();
  // Set after the reset so that 0 is the value that stands. A level above 0 would lift the room in
  // DANGER_Sway and keep the ring on a transition pattern.
  PlayState.transitionLevel = 0.0f;
}

void EDIT_Panel() {
  // The dialogs run under other modes, so the panel neither draws nor takes keys while one is
  // open.
  if (WORLD_Hooks.gameMode() != MODE_PLAY) return;
  if (GameKind == 1) {
    if (Pressed(VK_SPACE)) {
      // Consumed so that the press ending the test play cannot also be taken as the one that
      // starts it.
      ConsumeKey(VK_SPACE);
      EDIT_EndTestPlay();
    }
    return;
  }
  // In real games the panel stays out of the way; what follows is for editing alone.
  if (GameKind != 0) return;
  if (EditorState.introPending) {
    EDIT_Intro();
    return;
  }
  if (EditorState.paletteOpen) {
    EDIT_Palette();
    return;
  }
  // Ctrl multiplies the steps of limits and tab rows by ten; name tables and toggles move one
  // entry regardless.
  const int32_t step = Ctrl() ? 10 : 1;
  EDIT_Controls(step);
  EDIT_Tabs();
  EDIT_TabContents(step);
  EDIT_Hotkeys();
  // Comes last so that edits made by this frame's buttons and hotkeys are in before the board is
  // captured.
  if (Pressed(VK_SPACE)) {
    ConsumeKey(VK_SPACE);
    EDIT_StartTestPlay();
  }
}

/*---- the board-shape grid ----*/

void EDIT_BoardMap(float cx, float cy, float size, BoardMap* map, bool editable) {
  if (!map) return;
  // Limits the local sizes and leaves the map's own fields alone. The clamped width is also the
  // row stride: cell (x, y) is shape[x + y * width].
  const int32_t width = std::clamp(map->width, 1, BOARD_MAX_SIDE);
  const int32_t height = std::clamp(map->height, 1, BOARD_MAX_SIDE);
  const auto set = [&](int32_t x, int32_t y) { return map->shape[x + y * width] != 0; };
  // 1. The drawn range: the whole map, or the box round its set columns.
  int32_t x0 = 0, y0 = 0, x1 = width - 1, y1 = height - 1;
  if (!editable) {
    // Starts as an inside-out box that the first set cell turns the right way; x1 still at -1
    // afterwards means no cell was set.
    x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < height; y++)
      for (int32_t x = 0; x < width; x++)
        if (set(x, y)) {
          x0 = std::min(x0, x), x1 = std::max(x1, x);
          y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    if (x1 < 0) return;   // nothing is set
  }
  const int32_t n = x1 - x0 + 1, m = y1 - y0 + 1;
  // 2. Half a cell, and the grid kept centred.
  const float h = std::min(size / (float)m, size / 5.0f), v = 1.3f * h;
  // Indices are counted from n / 2, which centres an odd count by itself. An even count needs half
  // a cell more: with n = 4 the centres are cx - 3h, cx - h, cx + h and cx + 3h; with n = 5 they
  // run from cx - 4h to cx + 4h.
  const float left = cx + (n % 2 == 0 ? h : 0.0f), top = cy + (m % 2 == 0 ? v : 0.0f);
  const auto centreX = [&](int32_t i) { return left + 2.0f * h * (float)(i - n / 2); };
  const auto centreY = [&](int32_t j) { return top + 2.0f * v * (float)(j - m / 2); };

  DEV_SetBlend(0);
  QUAD_SetDepth(UI_DEPTH);
  // 3. A black edge round the cells of a shown board.
  if (!editable) {
    // A pass of its own before the cells: the enlarged black quads overlap neighbouring cells and
    // would cover them if both were drawn in one loop.
    DEV_SetTexture(TEX_ID_FX_WHITE, 0);
    QUAD_SetColour(0.0f, 0.0f, 0.0f, 1.0f);
    QUAD_ResetUV();
    for (int32_t j = 0; j < m; j++)
      for (int32_t i = 0; i < n; i++)
        if (set(x0 + i, y0 + j)) {
          // 1.2 times the half size leaves a rim a tenth of a cell wide on the outside.
          QUAD_SetRect(centreX(i) - 1.2f * h, centreY(j) - 1.2f * v, centreX(i) + 1.2f * h, centreY(j) + 1.2f * v);
          QUAD_Draw();
        }
  }
  // 4, 5. The cells; in the editor the mouse toggles and paints them.
  DEV_SetTexture(TEX_Find("TEX_BOARDMAP"), 0);
  const MouseButtonRec& left_button = MouseState.button[MOUSE_LEFT];
  for (int32_t j = 0; j < m; j++)
    for (int32_t i = 0; i < n; i++) {
      const int32_t x = x0 + i, y = y0 + j;
      const float px = centreX(i), py = centreY(j);
      // A reference into the caller's map, so a click changes the shape at once and the cell is
      // drawn with its new value in the same frame.
      uint8_t& cell = map->shape[x + y * width];
      // The tests are strict, so a cursor exactly on an edge is not inside the cell.
      if (editable && MouseState.x > px - h && MouseState.x < px + h && MouseState.y > py - v &&
          MouseState.y < py + v) {
        if (left_button.justPressed) {
          // The first cell is flipped and its new value becomes the brush. Dragging on from a cell
          // that was empty sets the cells passed over, and from one that was set it clears them.
          cell = cell ? 0 : 1;
          EditorState.paintValue = cell;
        } else if (left_button.down) {
          cell = EditorState.paintValue;
        }
      }
      if (cell) {
        // Neighbouring cells differ in the parity of x + y, which gives the chequered greys. Map
        // coordinates are used, so cropping the map does not swap the shades.
        const float g = (x + y) % 2 ? 0.4f : 0.2f;
        // Picks a quarter of the texture by pairs of cells. Example: x = 5, y = 2 gives 5 / 2 = 2,
        // even, so u = 0, and 2 / 2 = 1, odd, so w = 0.5.
        const float u = (x / 2) % 2 ? 0.5f : 0.0f, w = (y / 2) % 2 ? 0.5f : 0.0f;
        QUAD_SetColour(g, g, g, 1.0f);
        QUAD_SetUV(u, w, u + 0.5f, w + 0.5f);
      } else if (editable) {
        // Unset cells are still drawn in the editor, dark, so there is something to click on.
        QUAD_SetColour(0.1f, 0.05f, 0.05f, 1.0f);
        QUAD_SetUV(0.0f, 0.0f, 0.5f, 0.5f);
      } else {
        // A shown board leaves unset cells undrawn, so holes in its shape stay open.
        continue;
      }
      QUAD_SetRect(px - h, py - v, px + h, py + v);
      QUAD_Draw();
    }
}
