// The level editor's panel, drawn over the board every frame of the editor:
// the block palette, the level's limits, the file and board dialogs, the
// camera and calm settings, the background presets, the editors of the two
// background layers and their fog, the hotkeys and the switch into and out
// of test play. Also the board-shape grid the board set-up dialog draws and
// paints. The panel is English only.
#pragma once
#include <cstdint>

#include "board/board.h"
#include "board/level.h"

struct EditorStateRec {
  uint8_t introPending;   // the PAG_EDITOR page is still to be shown
  uint8_t paletteOpen;    // the block palette replaces the panel
  uint8_t presetsTab;     // the PRESETS tab is shown
  uint8_t fogTab;         // else the FOG tab is shown
  uint8_t paintValue;     // what a drag paints in the board-shape grid
};
extern EditorStateRec EditorState;
// The palette type (the block type clicks place) is BOARD_PaletteType; the
// layer the BG tabs edit is the backgrounds' BgEdited, which the level
// reader and the presets move too.

// What the panel asks of the game flow above it. Every entry starts as a
// stand-in; the game puts the real ones in.
struct EditHooks {
  void (*setMode)(int32_t mode);   // GAME_SetMode: the dialogs 9 to 14
};
extern EditHooks EDIT_Hooks;
void EDIT_ResetHooks();   // every entry back to its stand-in

// Game start: the intro pending, palette closed on type 1, the PRESETS tab.
void EDIT_Init();
// The intro page has been closed (the board's rules wait for it).
bool EDIT_IntroClosed();

// Per frame, from the HUD. Nothing outside GameMode 2 and the dialogs, or
// in puzzle and arcade play.
void EDIT_Panel();

// A board shape as a 2D grid centred on (cx, cy); when editable the mouse
// toggles a cell with a press and paints the new value with a drag.
void EDIT_BoardMap(float cx, float cy, float size, BoardMap* map, bool editable);

// Test play of the edited board, and back to the board as it was.
void EDIT_StartTestPlay();
void EDIT_EndTestPlay();

// The editor help page the intro's second button opens (a setting).
void EDIT_SetHelpSite(const char* site);   // none: the default
const char* EDIT_HelpSite();

/*---- what the background editors show ----*/

// The name of an index, "?" outside the table (a hand-written file may hold any number).
const char* EDIT_Name(const char* const* names, int32_t count, int32_t index);
// The colour mode one step down (-1) or up (+1), jumping over the retired
// ones (named "GONE"); the same mode at either end.
int32_t EDIT_StepColourMode(int32_t mode, int32_t direction);

// The stock levels whose scenery the PRESETS buttons load.
struct EditPreset {
  const char* label;
  const char* title;
};
constexpr int32_t EDIT_PRESETS = 10;
extern const EditPreset EDIT_Presets[EDIT_PRESETS];
