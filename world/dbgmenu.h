// The debug menu: a keyboard-driven list of labelled values (floats, ints,
// strings and actions) that can be stepped, reset or edited while the game
// runs. The world update steps it first in every frame, the screens draw it
// last. Ctrl+Shift+F12 opens it on the object inspector, a menu over the
// objects of both lists (their state, area, position, scale and script
// variables, editable); the same keys or Escape close it.
#pragma once
#include <cstdint>

struct Object;

constexpr int32_t DBGMENU_LABEL_SIZE = 128;

enum : int32_t {
  DBGMENU_TEXT = 0,         // a line of text
  DBGMENU_COLOUR0 = 1,      // 1..5: colour 0..4 for the lines that follow
  DBGMENU_COLOUR4 = 5,
  DBGMENU_EMPTY = 6,        // an empty line
  DBGMENU_SELECTABLE = 7,   // selectable, no line
  DBGMENU_FLOAT = 8,
  DBGMENU_INT = 9,
  DBGMENU_ACTION = 10,      // sets its targets to minimum, step or maximum
  DBGMENU_STRING = 11,
  DBGMENU_END = 12,
};

struct DebugMenuEntry {
  int32_t command;                     // reported when the entry is activated
  int32_t type;                        // DBGMENU_*
  char    label[DBGMENU_LABEL_SIZE];
  int32_t* intTarget;                  // edited by an int, set by an action
  float*   floatTarget;                // edited by a float, set by an action
  float   minimum, maximum, step;      // an action's three presets
  char*   text;                        // a string entry's text
  int32_t textSize;                    // its room, the terminator included
};

struct DebugMenuState {
  DebugMenuEntry* menu;     // none: nothing is stepped or drawn
  int32_t         selected; // entry index, -1 none
  int32_t         command;  // of this frame, 0 none
  int32_t         colour;   // of the drawing
  int32_t         lines;
};
extern DebugMenuState DbgMenu;

void DBGMENU_Reset();                     // no menu, no selection (level start)
void DBGMENU_Set(DebugMenuEntry* menu);   // a menu ended by an end entry; none closes it
// Every frame, first in the world update: the opening keys, then, with a
// menu, the arrows, Enter and typing; the game then sees no key but Enter,
// Shift and Ctrl.
void DBGMENU_Update();
void DBGMENU_Move(int32_t direction);     // -1 up, 1 down, to the next entry of type 7 or above
void DBGMENU_Adjust(int32_t direction);   // -1, 0 or 1 on the selected entry
void DBGMENU_Type(int32_t key);           // a virtual key into a selected string entry
void DBGMENU_Draw();                      // after every screen
// The text the entry's line shows; false for entries that draw no text.
bool DBGMENU_FormatLine(const DebugMenuEntry& entry, char* out, int32_t size);

/*---- the object inspector ----*/

void    DBGMENU_OpenInspector();    // the menu over the objects
bool    DBGMENU_InspectorOpen();
Object* DBGMENU_Inspected();        // the object shown in detail, none in the list
