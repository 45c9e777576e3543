// Keyboard tables: the window procedure records downs, ups and characters as
// they arrive; the frame derives the modifier bits and clears the edges.
#include "shell/key.h"

#include <cstring>

KeyStateRec KeyState;

/*---- name characters ----*/

namespace {

// Latin-1 letters and marks of the player-name set, and the few beyond it.
constexpr char16_t kNameExtra[] = u"\u00A1\u00BF"
                                  u"\u00C0\u00C1\u00C2\u00C3\u00C4\u00C5\u00C6\u00C7\u00C8\u00C9\u00CA\u00CB"
                                  u"\u00CC\u00CD\u00CE\u00CF\u00D1\u00D2\u00D3\u00D4\u00D5\u00D6\u00D8\u00D9"
                                  u"\u00DA\u00DB\u00DC\u00DD\u00DF"
                                  u"\u00E0\u00E1\u00E2\u00E3\u00E4\u00E5\u00E6\u00E7\u00E8\u00E9\u00EA\u00EB"
                                  u"\u00EC\u00ED\u00EE\u00EF\u00F1\u00F2\u00F3\u00F4\u00F5\u00F6\u00F8\u00F9"
                                  u"\u00FA\u00FB\u00FC\u00FD\u00FF\u0132\u0133\u0178";
constexpr char kNameAscii[] = " !\"$&'()+,-./0123456789:;=?@\\_";
constexpr char16_t kFileChars[] = u"\\/:*?\"<>|\u2018\u2019\u201C\u201D\u201E\u2026";

bool InList(const char16_t* list, char16_t c) {
  for (; *list; list++)
    if (*list == c) return true;
  return false;
}

}  // namespace

bool KEY_IsNameChar(char16_t c, bool allowFile) {
  if (c == 0) return false;
  bool inSet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || InList(kNameExtra, c);
  if (!inSet && c < 0x80) inSet = strchr(kNameAscii, (char)c) != nullptr;
  if (!inSet) return false;
  if (c == '*') return false;   // never, even where file characters are allowed
  return allowFile || !InList(kFileChars, c);
}

/*---- window procedure entry points ----*/

void KEY_OnKey(uint32_t key, int down) {
  if (key >= (uint32_t)KEY_COUNT) return;
  if (down) {
    KeyState.held[key] = 1;
    KeyState.pressed[key] = 1;
    if (key != VK_RETURN && key != VK_SHIFT && key != VK_CONTROL) KeyState.keyPressedThisFrame = (int32_t)key;
  } else {
    // Whatever path the down took (a key pressed with Alt held too), its up releases it.
    KeyState.held[key] = 0;
  }
}

void KEY_OnChar(uint32_t character) {
  char16_t c = character <= 0xFFFF ? (char16_t)character : 0;
  KeyState.typedChar = KEY_IsNameChar(c, false) ? c : 0;
  KeyState.typedCharGeneral = KEY_IsNameChar(c, true) ? c : 0;
}

void KEY_OnFocusLost() {
  // Ups that happen while another window has the focus never arrive.
  memset(KeyState.held, 0, sizeof(KeyState.held));
}

/*---- per frame ----*/

void KEY_UpdateModifiers() {
  KeyState.modifiers = (KeyState.held[VK_SHIFT] ? KEYMOD_SHIFT : 0) + (KeyState.held[VK_CONTROL] ? KEYMOD_CTRL : 0) +
                       (KeyState.held[VK_RETURN] ? KEYMOD_ENTER : 0);
}

void KEY_ClearPressed() {
  memset(KeyState.pressed, 0, sizeof(KeyState.pressed));
  KeyState.keyPressedThisFrame = 0;
  KeyState.typedChar = 0;
  KeyState.typedCharGeneral = 0;
}

void KEY_Reset() {
  for (int k = 0; k < KEY_COUNT; k++) {
    if (k == (int)VK_RETURN || k == (int)VK_SHIFT || k == (int)VK_CONTROL) continue;
    KeyState.pressed[k] = 0;
    KeyState.held[k] = 0;
  }
  KeyState.keyPressedThisFrame = 0;
}
