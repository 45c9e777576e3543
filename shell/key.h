// Keyboard state: held and pressed tables by virtual-key code, modifier bits,
// typed characters. Fed by the window procedure, read by everything.
#pragma once
#include <cstdint>

constexpr int KEY_COUNT = 256;

// Virtual-key codes the game reads by name (letters and digits are their
// upper-case ASCII codes).
enum : uint32_t {
  VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
  VK_MENU = 0x12, VK_ESCAPE = 0x1B, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
  VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27,
  VK_DOWN = 0x28, VK_INSERT = 0x2D, VK_DELETE = 0x2E, VK_F1 = 0x70, VK_F2 = 0x71,
  VK_F5 = 0x74, VK_F10 = 0x79, VK_F12 = 0x7B,
};

enum : int32_t { KEYMOD_SHIFT = 1, KEYMOD_CTRL = 2, KEYMOD_ENTER = 4 };

struct KeyStateRec {
  uint8_t  pressed[KEY_COUNT];     // a down message (auto-repeat too) arrived this frame
  uint8_t  held[KEY_COUNT];        // from a key's down message to its up message
  int32_t  keyPressedThisFrame;    // last down of this frame except Enter, Shift, Ctrl; 0 when none
  char16_t typedChar;              // last character of this frame accepted for names, else 0
  char16_t typedCharGeneral;       // the same with file-name characters allowed, else 0
  int32_t  modifiers;              // KEYMOD_* bits, set once per frame
};
extern KeyStateRec KeyState;

// Window procedure entry points.
void KEY_OnKey(uint32_t virtualKey, int down);   // codes 0..255 recorded, others ignored
void KEY_OnChar(uint32_t character);              // one UTF-16 unit
void KEY_OnFocusLost();                           // releases every held key (no up arrives later)

void KEY_UpdateModifiers();   // once per frame, after MOUSE_Update
void KEY_ClearPressed();      // end of every frame: pressed edges, key of the frame, typed characters
void KEY_Reset();             // clears every key but Enter, Shift and Ctrl

// The player-name character set: allowFile admits the characters file names forbid.
bool KEY_IsNameChar(char16_t c, bool allowFile);
