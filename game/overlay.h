// The screens of the game modes in which a level is on the board: play with
// its HUD, the arcade result, and the level editor's dialogs with their
// typed-text field; around play, the tip overlay that introduces a level.
// The front end runs the branch of the current mode once a frame.
#pragma once
#include <cstddef>
#include <cstdint>

#include "board/board.h"
#include "ui/page.h"

constexpr int32_t OVERLAY_TYPED_SIZE = 32;      // a typed name with its NUL
constexpr int32_t OVERLAY_FIELD_LENGTH = 12;    // the dialogs' fields: 11 characters
constexpr float   OVERLAY_TIP_RATE = 2.0f;      // the tip fades in and out in half a second
constexpr int32_t OVERLAY_ARCADE_TIP = 99;

// The editor dialogs' game modes.
enum : int32_t {
  OVERLAY_SAVE = 9,
  OVERLAY_LOAD = 10,
  OVERLAY_FOLDER = 11,
  OVERLAY_SHAPE = 12,
  OVERLAY_BACKGROUND = 13,
  OVERLAY_CLEAR = 14,
};

// The tip overlay. The dialogs' typed text, the editor's folder name and
// what the board-shape dialog restores are the game modes' (game/mode.h):
// a dialog's set-up fills them.
struct OverlayStateRec {
  char    tipPage[PAGE_NAME_SIZE] = {};   // "PAG_TIP%02d", empty when no tip is named
  float   tipAlpha = 0.0f;
  uint8_t tipClosing = 0;
};
extern OverlayStateRec OverlayState;

// GameMode 2: the room's danger, the score pop-ups, the impossible-puzzle
// check and the HUD frame.
void GAME_UpdatePlayScreen();
// GameMode 7: the final score against the best, and the way back to the arcade page.
void GAME_ArcadeResult();
// GameModes 9 to 14: the play list without the impossible-puzzle check,
// then the dialog of the mode.
void GAME_EditorDialogs();

// At the end of a level's intro: true when a tip is to show first. A tip
// shows once until the title is visited again (the title forgets the last).
bool GAME_ChooseTip();
// Every frame from the HUD frame: the tip overlay while a tip is named.
void GAME_DrawTip();
bool GAME_TipShowing();

// One frame of the typed-text field: the framed band at y, letters, digits
// and blanks typed into it up to maxLength - 1 characters, Backspace, and
// the text with its blinking caret.
void GAME_TextEntry(float y, float size, const char* prefix, int32_t maxLength);
// The field's line as it is drawn: the prefix and a "-" when given, the
// typed text, and the caret, hidden by markup in the off half of its blink.
void GAME_TextEntryLine(const char* prefix, char* out, size_t size);

// A typed name made one file name: blanks at its ends dropped, then the
// shared file-name cleaner. False when nothing is left.
bool GAME_TypedFileName(const char* typed, char16_t* out, size_t cap);
// A typed texture name: blanks at its ends dropped, those inside become '_'
// (a level file keeps the name as one word). False when nothing is left.
bool GAME_TypedTextureName(const char* typed, char* out, size_t cap);
// A dialog's typed text opened with a value (cut to what the text holds).
void GAME_SetTypedText(const char* text);

// The HUD's entries into the game flow, the players and the catalogue.
void GAME_ConnectHud();
