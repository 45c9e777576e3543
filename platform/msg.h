// Window messages as the window procedure sees them. The event source turns
// SDL events into these records; tests build them by hand.
#pragma once
#include <cstdint>

enum MsgId : uint32_t {
  MSG_NONE = 0,
  MSG_MOVE,            // lparam: x in the low 16 bits, y in the high 16 bits
  MSG_SIZE,            // wparam: SIZE_RESTORED, SIZE_MINIMIZED, SIZE_MAXIMIZED, SIZE_MAXHIDE
  MSG_CLOSE,
  MSG_GETMINMAXINFO,   // lparam: MsgMinMaxInfo* to fill in
  MSG_KEYDOWN,         // wparam: virtual-key code; lparam: MSGKEY_* bits
  MSG_KEYUP,
  MSG_SYSKEYDOWN,      // a key with Alt held: never reaches the key tables
  MSG_SYSKEYUP,
  MSG_CHAR,            // wparam: one UTF-16 unit
  MSG_SYSCHAR,         // a character typed with Alt held: never reaches the key tables
  MSG_COMMAND,         // low word of wparam: command id
  MSG_SYSCOMMAND,      // wparam: MSGSYS_*
  MSG_LBUTTONDOWN, MSG_LBUTTONUP,
  MSG_RBUTTONDOWN, MSG_RBUTTONUP,
  MSG_MBUTTONDOWN, MSG_MBUTTONUP,   // lparam of buttons: x low 16 bits, y high 16 bits (client pixels)
  MSG_MOUSEWHEEL,      // signed high word of wparam: wheel delta
  MSG_ENTERSIZEMOVE,
  MSG_KILLFOCUS,       // the window lost the keyboard: no key-up will follow for held keys
  MSG_SETFOCUS,
  MSG_MOUSEMOVE,       // lparam: x low 16 bits, y high 16 bits (client pixels); only scripted runs send it
};

enum : uint32_t { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2, SIZE_MAXHIDE = 4 };
enum : uint32_t { MSGSYS_MAXIMIZE = 0xF030, MSGSYS_MAXIMIZE_CAPTION = 0xF032, MSGSYS_MOUSEMENU = 0xF093 };
enum : uint32_t { CMD_HELP_F2 = 40010, CMD_HELP_F1 = 40011, CMD_QUIT = 40012 };

// Flags in the lparam of key messages.
enum : uint32_t {
  MSGKEY_ALT    = 1u << 29,   // Alt was held
  MSGKEY_REPEAT = 1u << 30,   // the key was already down (an auto-repeat), or an up
  MSGKEY_UP     = 1u << 31,   // a release
};

// What MSG_GETMINMAXINFO asks the window procedure for.
struct MsgMinMaxInfo {
  int32_t minTrackWidth = 0, minTrackHeight = 0;
};

struct Msg {
  uint32_t message = MSG_NONE;
  uint64_t wparam = 0;
  int64_t  lparam = 0;
};

inline int64_t MSG_MakePos(int x, int y) { return (int64_t)(((uint32_t)(uint16_t)y << 16) | (uint16_t)x); }
