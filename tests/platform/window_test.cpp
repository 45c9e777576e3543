// The event translator (SDL events in, window messages out), the accelerator
// table, the message queue, and a real window under the test's display.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "platform/window_sdl.h"

namespace {

// WND_PeekMessage takes each message off the queue as it returns it, so the queue is empty
// afterwards. The queue is shared by the whole process, and whatever one step leaves behind would
// turn up in the next step's result.
std::vector<Msg> Drain() {
  std::vector<Msg> out;
  Msg m;
  while (WND_PeekMessage(&m)) out.push_back(m);
  return out;
}

// Builds a key event by hand. The keycode is what the layout types and the scancode is the key's
// place on the board; the translator uses both, so a test can make them disagree. Give mod as it
// stands once the event has happened: pressing Alt carries KMOD_LALT, releasing it carries 0.
SDL_Event Key(bool down, SDL_Keycode sym, SDL_Scancode scancode, uint16_t mod = 0, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.sym = sym;
  e.key.keysym.scancode = scancode;
  e.key.keysym.mod = mod;
  return e;
}

SDL_Event Text(const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The event holds a fixed array, so longer text is cut to fit and still ends in a NUL.
  SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
  return e;
}

// The meaning of the two numbers depends on the id: a position for a move, a width and height for
// a size change.
SDL_Event WindowEvent(SDL_WindowEventID id, int data1 = 0, int data2 = 0) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = id;
  e.window.data1 = data1;
  e.window.data2 = data2;
  return e;
}

// Starts each test with an empty queue and no modifier held. The translator remembers modifiers
// between events, so an Alt pressed in one test would otherwise turn the next test's text into
// system characters.
class TranslatorTest : public ::testing::Test {
protected:
  void SetUp() override {
    WND_FlushMessages();
    // Forget the modifiers of earlier tests' keys.
    WND_TranslateEvent(Key(false, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0));
    // The key release above queues a message of its own, which must not be counted in the test.
    WND_FlushMessages();
  }
  void TearDown() override { WND_FlushMessages(); }

  // The result is what this one event produced, provided the queue was empty before the call. Each
  // call drains the queue, so calls can follow one another.
  std::vector<Msg> Translate(const SDL_Event& e) {
    WND_TranslateEvent(e);
    return Drain();
  }
};

struct KeyCase {
  SDL_Keycode sym;
  SDL_Scancode scancode;
  uint32_t vk;
  const char* what;
};

// Latin letters go by what the layout types, and other printing keys by their place. Keycode q on
// the A key gives 'Q', but the Cyrillic 0x0444 there is no Latin letter and falls back to 'A'. In
// the same way an ampersand on the 1 key gives '1'. Function keys count up from 0x70, so F5 is
// 0x74.
TEST_F(TranslatorTest, VirtualKeyTable) {
  const KeyCase cases[] = {
      {SDLK_a, SDL_SCANCODE_A, 'A', "letter"},
      {SDLK_z, SDL_SCANCODE_Z, 'Z', "letter"},
      {SDLK_q, SDL_SCANCODE_A, 'Q', "letters follow the layout (AZERTY a-key types q)"},
      {0x0444, SDL_SCANCODE_A, 'A', "a Cyrillic letter takes its key's place"},
      {SDLK_0, SDL_SCANCODE_0, '0', "digit"},
      {SDLK_9, SDL_SCANCODE_9, '9', "digit"},
      {SDLK_AMPERSAND, SDL_SCANCODE_1, '1', "top row by position"},
      {SDLK_F1, SDL_SCANCODE_F1, 0x70, "F1"},
      {SDLK_F5, SDL_SCANCODE_F5, 0x74, "F5"},
      {SDLK_F12, SDL_SCANCODE_F12, 0x7B, "F12"},
      {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0x08, "backspace"},
      {SDLK_TAB, SDL_SCANCODE_TAB, 0x09, "tab"},
      {SDLK_RETURN, SDL_SCANCODE_RETURN, 0x0D, "enter"},
      {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0x0D, "keypad enter"},
      {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, 0x10, "left shift"},
      {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, 0x10, "right shift"},
      {SDLK_LCTRL, SDL_SCANCODE_LCTRL, 0x11, "left ctrl"},
      {SDLK_RCTRL, SDL_SCANCODE_RCTRL, 0x11, "right ctrl"},
      {SDLK_LALT, SDL_SCANCODE_LALT, 0x12, "alt"},
      {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0x1B, "escape"},
      {SDLK_SPACE, SDL_SCANCODE_SPACE, 0x20, "space"},
      {SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, 0x21, "page up"},
      {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, 0x22, "page down"},
      {SDLK_END, SDL_SCANCODE_END, 0x23, "end"},
      {SDLK_HOME, SDL_SCANCODE_HOME, 0x24, "home"},
      {SDLK_LEFT, SDL_SCANCODE_LEFT, 0x25, "left"},
      {SDLK_UP, SDL_SCANCODE_UP, 0x26, "up"},
      {SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0x27, "right"},
      {SDLK_DOWN, SDL_SCANCODE_DOWN, 0x28, "down"},
      {SDLK_INSERT, SDL_SCANCODE_INSERT, 0x2D, "insert"},
      {SDLK_DELETE, SDL_SCANCODE_DELETE, 0x2E, "delete"},
      {SDLK_KP_0, SDL_SCANCODE_KP_0, 0x60, "keypad 0"},
      {SDLK_KP_5, SDL_SCANCODE_KP_5, 0x65, "keypad 5"},
      {SDLK_KP_9, SDL_SCANCODE_KP_9, 0x69, "keypad 9"},
      {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, 0x6B, "keypad plus"},
      {SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, 0xBA, "semicolon"},
      {SDLK_EQUALS, SDL_SCANCODE_EQUALS, 0xBB, "equals"},
      {SDLK_COMMA, SDL_SCANCODE_COMMA, 0xBC, "comma"},
      {SDLK_MINUS, SDL_SCANCODE_MINUS, 0xBD, "minus"},
      {SDLK_PERIOD, SDL_SCANCODE_PERIOD, 0xBE, "period"},
      {SDLK_SLASH, SDL_SCANCODE_SLASH, 0xBF, "slash"},
      {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, 0xC0, "grave"},
      {SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, 0xDB, "left bracket"},
      {SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, 0xDC, "backslash"},
      {SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, 0xDD, "right bracket"},
      {SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, 0xDE, "quote"},
      {0x00FC, SDL_SCANCODE_LEFTBRACKET, 0xDB, "a German umlaut key by its place"},
      {SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY, 0, "no code: not sent"},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(WND_VirtualKey(c.sym, c.scancode), c.vk) << c.what;

  // A key without a code sends nothing at all, rather than a message with code 0.
  EXPECT_TRUE(Translate(Key(true, SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY)).empty());
}

TEST_F(TranslatorTest, KeyDownRepeatAndUp) {
  auto down = Translate(Key(true, SDLK_a, SDL_SCANCODE_A));
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].message, (uint32_t)MSG_KEYDOWN);
  EXPECT_EQ(down[0].wparam, (uint64_t)'A');
  // A first press carries none of the three flags; the repeat and the release below each add their
  // own.
  EXPECT_EQ((uint64_t)down[0].lparam & (MSGKEY_ALT | MSGKEY_REPEAT | MSGKEY_UP), 0u);

  auto repeat = Translate(Key(true, SDLK_a, SDL_SCANCODE_A, 0, true));
  ASSERT_EQ(repeat.size(), 1u);
  EXPECT_EQ(repeat[0].message, (uint32_t)MSG_KEYDOWN) << "a repeat is another down";
  EXPECT_NE((uint64_t)repeat[0].lparam & MSGKEY_REPEAT, 0u);

  auto up = Translate(Key(false, SDLK_a, SDL_SCANCODE_A));
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].message, (uint32_t)MSG_KEYUP);
  EXPECT_NE((uint64_t)up[0].lparam & MSGKEY_UP, 0u);
}

// A key is a system key while left Alt is held without Ctrl, and F10 is one by itself. The state
// after the event decides, which is why releasing Alt, with mod already 0, is a plain key up.
TEST_F(TranslatorTest, AltHeldKeysAreSystemKeys) {
  struct Case {
    SDL_Keycode sym;
    SDL_Scancode scancode;
    uint16_t mod;
    bool down;
    uint32_t message;
    const char* what;
  } cases[] = {
      {SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT, true, MSG_SYSKEYDOWN, "Alt itself"},
      {SDLK_x, SDL_SCANCODE_X, KMOD_LALT, true, MSG_SYSKEYDOWN, "Alt+X"},
      {SDLK_x, SDL_SCANCODE_X, KMOD_LALT, false, MSG_SYSKEYUP, "X released with Alt held"},
      {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LALT, false, MSG_SYSKEYUP, "Shift released with Alt held"},
      {SDLK_F10, SDL_SCANCODE_F10, 0, true, MSG_SYSKEYDOWN, "F10 alone"},
      {SDLK_F10, SDL_SCANCODE_F10, 0, false, MSG_SYSKEYUP, "F10 up"},
      {SDLK_x, SDL_SCANCODE_X, KMOD_LALT | KMOD_LCTRL, true, MSG_KEYDOWN, "Ctrl+Alt is not a system key"},
      {SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, true, MSG_KEYDOWN, "right Alt types (AltGr)"},
      {SDLK_x, SDL_SCANCODE_X, KMOD_LSHIFT, true, MSG_KEYDOWN, "Shift alone"},
      {SDLK_LALT, SDL_SCANCODE_LALT, 0, false, MSG_KEYUP, "Alt released"},
  };
  for (const Case& c : cases) {
    auto msgs = Translate(Key(c.down, c.sym, c.scancode, c.mod));
    ASSERT_EQ(msgs.size(), 1u) << c.what;
    EXPECT_EQ(msgs[0].message, c.message) << c.what;
    const bool altFlag = ((uint64_t)msgs[0].lparam & MSGKEY_ALT) != 0;
    // The Alt flag is not the same as being a system key: F10 alone sends the system message
    // without the flag. KMOD_CTRL covers both Ctrl keys, so either one cancels it.
    EXPECT_EQ(altFlag, (c.mod & KMOD_LALT) && !(c.mod & KMOD_CTRL)) << c.what;
  }
}

// A match needs both the message kind and the key code. 0x70 is F1 in a key down, but as a
// character it is the letter p and must pass through. F4 counts only as a system key down, that
// is, with Alt.
TEST_F(TranslatorTest, AcceleratorTable) {
  Msg cmd;
  struct Case {
    Msg m;
    uint32_t command;   // 0: not an accelerator
    const char* what;
  } cases[] = {
      {{MSG_KEYDOWN, 0x70, 1}, CMD_HELP_F1, "F1"},
      {{MSG_KEYDOWN, 0x71, 1}, CMD_HELP_F2, "F2"},
      {{MSG_KEYDOWN, 0x70, 1 | MSGKEY_REPEAT}, CMD_HELP_F1, "F1 repeat"},
      {{MSG_SYSKEYDOWN, 0x73, 1 | MSGKEY_ALT}, CMD_QUIT, "Alt+F4"},
      {{MSG_KEYDOWN, 0x73, 1}, 0, "F4 alone"},
      {{MSG_KEYUP, 0x70, (int64_t)(1 | MSGKEY_UP)}, 0, "F1 up reaches the key tables"},
      {{MSG_SYSKEYUP, 0x73, (int64_t)(1 | MSGKEY_ALT | MSGKEY_UP)}, 0, "F4 up"},
      {{MSG_KEYDOWN, 'A', 1}, 0, "a letter"},
      {{MSG_CHAR, 0x70, 1}, 0, "a character with F1's number"},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so a command left by an earlier row cannot make a later one pass.
    cmd = Msg{};
    EXPECT_EQ(WND_TranslateAccelerator(c.m, &cmd), c.command != 0) << c.what;
    if (c.command) {
      EXPECT_EQ(cmd.message, (uint32_t)MSG_COMMAND) << c.what;
      // Only the low 16 bits carry the command number, so they are masked out before comparing.
      EXPECT_EQ(cmd.wparam & 0xFFFF, c.command) << c.what;
    }
  }
  EXPECT_TRUE(WND_LoadAccelerators(WND_ACCEL_GAME));
  EXPECT_FALSE(WND_LoadAccelerators(112));
}

TEST_F(TranslatorTest, AltF4FromSdlBecomesTheQuitCommand) {
  // Translated and drained separately, so f4 holds a single message. The Alt message is kept for
  // the last check.
  auto alt = Translate(Key(true, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT));
  auto f4 = Translate(Key(true, SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT));
  ASSERT_EQ(f4.size(), 1u);
  Msg cmd;
  ASSERT_TRUE(WND_TranslateAccelerator(f4[0], &cmd));
  EXPECT_EQ(cmd.wparam & 0xFFFF, (uint64_t)CMD_QUIT);

  // Without the table the system's own handling closes the window.
  EXPECT_EQ(WND_DefProc(nullptr, f4[0]), 0);
  auto posted = Drain();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].message, (uint32_t)MSG_CLOSE);
  // Other system keys do nothing there.
  WND_DefProc(nullptr, alt[0]);
  EXPECT_TRUE(Drain().empty());
}

TEST_F(TranslatorTest, TextBecomesUtf16Units) {
  // a, e acute, euro sign, G clef (outside the basic plane).
  auto msgs = Translate(Text("a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E"));
  // The ten bytes of input give five units, as the last character needs a surrogate pair. U+1D11E
  // less 0x10000 is 0xD11E; its upper bits, 0x34, added to 0xD800 give 0xD834, and its low ten
  // bits, 0x11E, added to 0xDC00 give 0xDD1E.
  const uint64_t want[] = {0x61, 0xE9, 0x20AC, 0xD834, 0xDD1E};
  ASSERT_EQ(msgs.size(), 5u);
  for (size_t i = 0; i < 5; i++) {
    EXPECT_EQ(msgs[i].message, (uint32_t)MSG_CHAR);
    EXPECT_EQ(msgs[i].wparam, want[i]) << i;
  }

  // Bad input turns into U+FFFD and is not dropped. A sequence with a proper lead byte and all its
  // continuation bytes but a forbidden value is replaced once as a whole. 0xC0 never starts a
  // valid sequence, so it and the byte after it are replaced one by one. A missing continuation
  // does not swallow the next character: the z survives.
  struct Case {
    const char* utf8;
    std::vector<uint64_t> units;
  } broken[] = {
      {"\xC3", {0xFFFD}},                    // cut short
      {"\xC3z", {0xFFFD, 'z'}},              // continuation missing
      {"\xFF" "b", {0xFFFD, 'b'}},           // not a lead byte
      {"\xED\xA0\x80", {0xFFFD}},            // an encoded surrogate
      {"\xF4\x90\x80\x80", {0xFFFD}},        // beyond U+10FFFF
      {"\xC0\x80", {0xFFFD, 0xFFFD}},         // an overlong NUL never arrives as a character
      {"\xE0\x80\xAF", {0xFFFD}},             // nor an overlong '/'
  };
  for (const Case& c : broken) {
    auto got = Translate(Text(c.utf8));
    ASSERT_EQ(got.size(), c.units.size()) << c.utf8;
    for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i].wparam, c.units[i]) << c.utf8;
  }

  // A full event buffer with no terminator is read only to its end.
  SDL_Event full{};
  full.type = SDL_TEXTINPUT;
  // Every byte of the array is filled, leaving no NUL to stop at, so the translator has to stop at
  // the array's size. Each x is one unit, which makes the message count equal to that size.
  memset(full.text.text, 'x', sizeof full.text.text);
  EXPECT_EQ(Translate(full).size(), sizeof full.text.text);
}

TEST_F(TranslatorTest, TextTypedWithAltIsASystemCharacter) {
  // Text events carry no modifiers, so the translator has to take Alt from the key event before
  // them. Without this press the same text would be a plain character.
  Translate(Key(true, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT));
  auto alt = Translate(Text("k"));
  ASSERT_EQ(alt.size(), 1u);
  EXPECT_EQ(alt[0].message, (uint32_t)MSG_SYSCHAR);
  // A release with mod 0 clears the remembered Alt, and text is plain again.
  Translate(Key(false, SDLK_LALT, SDL_SCANCODE_LALT, 0));
  auto plain = Translate(Text("k"));
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].message, (uint32_t)MSG_CHAR);
}

TEST_F(TranslatorTest, MouseButtonsWithClientPositions) {
  struct Case {
    uint32_t type;
    uint8_t button;
    int x, y;
    uint32_t message;
  } cases[] = {
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20, MSG_LBUTTONDOWN},
      {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 11, 21, MSG_LBUTTONUP},
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 799, 599, MSG_RBUTTONDOWN},
      {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 0, 0, MSG_RBUTTONUP},
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 5, 6, MSG_MBUTTONDOWN},
      {SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, 5, 6, MSG_MBUTTONUP},
      {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, -5, -1, MSG_LBUTTONUP},   // captured, off the window
  };
  for (const Case& c : cases) {
    SDL_Event e{};
    e.type = c.type;
    e.button.button = c.button;
    e.button.x = c.x;
    e.button.y = c.y;
    auto msgs = Translate(e);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, c.message);
    // Both coordinates travel in one number, 16 bits each. While the mouse is captured they can be
    // negative.
    EXPECT_EQ(msgs[0].lparam, MSG_MakePos(c.x, c.y));
  }
  // The low half holds x: -5 is stored as 65536 - 5 = 65531, so a reader must take it as a signed
  // 16-bit number to get -5 back.
  EXPECT_EQ(MSG_MakePos(-5, -1) & 0xFFFF, 65531);

  // Buttons other than left, right and middle have no message, so the event vanishes.
  SDL_Event side{};
  side.type = SDL_MOUSEBUTTONDOWN;
  side.button.button = SDL_BUTTON_X1;
  EXPECT_TRUE(Translate(side).empty());
}

// One notch is 120, and a flipped wheel has its sign turned round. The delta must fit 16 signed
// bits: 1000 notches would be 120000, which cut to 16 bits reads as -11072 and scrolls the wrong
// way, so it is held at 32767.
TEST_F(TranslatorTest, WheelNotches) {
  struct Case {
    int y;
    uint32_t direction;
    int delta;   // 0: no message
  } cases[] = {
      {1, SDL_MOUSEWHEEL_NORMAL, 120},
      {-2, SDL_MOUSEWHEEL_NORMAL, -240},
      {1, SDL_MOUSEWHEEL_FLIPPED, -120},
      {0, SDL_MOUSEWHEEL_NORMAL, 0},
      {1000, SDL_MOUSEWHEEL_NORMAL, 32767},
  };
  for (const Case& c : cases) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = c.y;
    e.wheel.direction = c.direction;
    auto msgs = Translate(e);
    if (!c.delta) {
      EXPECT_TRUE(msgs.empty());
      continue;
    }
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].message, (uint32_t)MSG_MOUSEWHEEL);
    // The delta sits in bits 16 to 31 of wparam. The cast brings back the sign: -240 is stored
    // there as 0xFF10.
    EXPECT_EQ((int16_t)((msgs[0].wparam >> 16) & 0xFFFF), c.delta);
  }
}

// Resized, restored and shown all arrive as the same restored size message. Maximising is sent as
// a system command instead of a size, so the program can answer the request in its own way.
TEST_F(TranslatorTest, WindowEvents) {
  struct Case {
    SDL_Event e;
    uint32_t message;
    uint64_t wparam;
    const char* what;
  } cases[] = {
      {WindowEvent(SDL_WINDOWEVENT_MOVED, 30, 40), MSG_MOVE, 0, "moved"},
      {WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600), MSG_SIZE, SIZE_RESTORED, "resized"},
      {WindowEvent(SDL_WINDOWEVENT_MINIMIZED), MSG_SIZE, SIZE_MINIMIZED, "minimised"},
      {WindowEvent(SDL_WINDOWEVENT_RESTORED), MSG_SIZE, SIZE_RESTORED, "restored"},
      {WindowEvent(SDL_WINDOWEVENT_SHOWN), MSG_SIZE, SIZE_RESTORED, "shown"},
      {WindowEvent(SDL_WINDOWEVENT_MAXIMIZED), MSG_SYSCOMMAND, MSGSYS_MAXIMIZE, "maximised"},
      {WindowEvent(SDL_WINDOWEVENT_CLOSE), MSG_CLOSE, 0, "closed"},
      {WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), MSG_KILLFOCUS, 0, "focus lost"},
      {WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), MSG_SETFOCUS, 0, "focus gained"},
  };
  for (const Case& c : cases) {
    auto msgs = Translate(c.e);
    ASSERT_EQ(msgs.size(), 1u) << c.what;
    EXPECT_EQ(msgs[0].message, c.message) << c.what;
    EXPECT_EQ(msgs[0].wparam, c.wparam) << c.what;
  }
  // Taking the first element relies on the loop above having shown that each of these events gives
  // one message.
  EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_MOVED, 30, 40))[0].lparam, MSG_MakePos(30, 40));
  EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600))[0].lparam, MSG_MakePos(800, 600));
  // Hiding and exposing the window are not passed on, so no code may wait for a message from them.
  EXPECT_TRUE(Translate(WindowEvent(SDL_WINDOWEVENT_HIDDEN)).empty());
  EXPECT_TRUE(Translate(WindowEvent(SDL_WINDOWEVENT_EXPOSED)).empty());

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  auto msgs = Translate(quit);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].message, (uint32_t)MSG_CLOSE) << "a quit request (signal, session end) closes";
}

// The queue holds 1024 messages. Of the 2000 posted here the first 1024 are taken and the other
// 976 refused, so a caller must look at the result of WND_PostMessage to know whether its message
// got in.
TEST_F(TranslatorTest, QueueIsFirstInFirstOutAndBounded) {
  Msg m;
  m.message = MSG_CHAR;
  int posted = 0;
  for (int i = 0; i < 2000; i++) {
    m.wparam = (uint64_t)i;
    if (WND_PostMessage(m)) posted++;
  }
  EXPECT_EQ(posted, 1024);
  auto all = Drain();
  ASSERT_EQ(all.size(), 1024u);
  // The numbers run from 0 without a gap, which shows that a full queue turns new messages away
  // and does not overwrite old ones.
  for (size_t i = 0; i < all.size(); i++) ASSERT_EQ(all[i].wparam, (uint64_t)i);
  EXPECT_TRUE(WND_PostMessage(m)) << "room again once taken";
  WND_FlushMessages();
  Msg left;
  EXPECT_FALSE(WND_PeekMessage(&left));
}

/*---- a real window ----*/

class RealWindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip or a failed ASSERT in SetUp keeps the test body from running, but TearDown still
    // runs, so window may be null there.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    ASSERT_TRUE(WND_InitSystem()) << WND_LastError();
    window = WND_Create(u"Zembrola", WND_ICON_GAME);
    ASSERT_NE(window, nullptr) << WND_LastError();
    // Creating the window may queue messages, and tests should see only what their own calls
    // cause.
    WND_FlushMessages();
  }
  void TearDown() override {
    if (window) WND_ShutdownSystem();
  }
  // Messages that arrive within about a second.
  std::vector<Msg> Collect(uint32_t until) {
    std::vector<Msg> out;
    // Up to 100 rounds with a 10 ms pause make about a second. The window system answers in its
    // own time, so draining once could miss the message. It stops early when the wanted message is
    // seen; on a timeout it returns what has come so far, so the caller must still look for it.
    for (int i = 0; i < 100; i++) {
      Msg m;
      while (WND_PeekMessage(&m)) out.push_back(m);
      for (const Msg& seen : out)
        if (seen.message == until) return out;
      SDL_Delay(10);
    }
    return out;
  }
  PlatformWindow* window = nullptr;
};

TEST_F(RealWindowTest, CreatedHiddenGlCapableAndShownOnRequest) {
  SDL_Window* sdl = WND_SdlWindow(window);
  ASSERT_NE(sdl, nullptr);
  EXPECT_EQ(WND_Current(), window);
  // A second call hands back the existing window and leaves its title alone, as the title check
  // below confirms.
  EXPECT_EQ(WND_Create(u"again", 0), window) << "one window only";
  const Uint32 flags = SDL_GetWindowFlags(sdl);
  EXPECT_TRUE(flags & SDL_WINDOW_HIDDEN);
  EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
  EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
  EXPECT_STREQ(SDL_GetWindowTitle(sdl), "Zembrola");
  EXPECT_FALSE(WND_IsShown(window));

  // The flag says only what was asked for; making a context proves that the window can really be
  // drawn to with GL.
  SDL_GLContext gl = SDL_GL_CreateContext(sdl);
  EXPECT_NE(gl, nullptr) << SDL_GetError();
  if (gl) SDL_GL_DeleteContext(gl);

  // Size and position are set while the window is still hidden, so it first appears where it
  // belongs.
  WND_SetClientSize(window, 320, 240);
  WND_SetClientPos(window, 40, 50);
  WND_Show(window);
  EXPECT_TRUE(WND_IsShown(window));
  int32_t w = 0, h = 0;
  WND_GetClientSize(window, &w, &h);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  // Showing reaches the window procedure as a size message.
  auto msgs = Collect(MSG_SIZE);
  bool sized = false;
  // Other messages, or size messages with another state, may arrive as well, so one match anywhere
  // in the list is enough.
  for (const Msg& m : msgs) sized |= m.message == MSG_SIZE && m.wparam == SIZE_RESTORED;
  EXPECT_TRUE(sized);

  WND_Hide(window);
  EXPECT_FALSE(WND_IsShown(window));
}

TEST_F(RealWindowTest, StyleSizeLimitsAndScreenModes) {
  WND_SetMinimumSize(window, 100, 100);
  // Both sides are below the minimum, and each is raised on its own: 50 by 60 becomes 100 by 100.
  WND_SetClientSize(window, 50, 60);
  int32_t w = 0, h = 0;
  WND_GetClientSize(window, &w, &h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 100);

  WND_SetStyle(window, WND_STYLE_CAPTION);
  EXPECT_FALSE(SDL_GetWindowFlags(WND_SdlWindow(window)) & SDL_WINDOW_BORDERLESS);
  // A caption brings a border but no resizing by the user.
  EXPECT_FALSE(SDL_GetWindowFlags(WND_SdlWindow(window)) & SDL_WINDOW_RESIZABLE);
  WND_SetStyle(window, WND_STYLE_POPUP);
  EXPECT_TRUE(SDL_GetWindowFlags(WND_SdlWindow(window)) & SDL_WINDOW_BORDERLESS);

  int32_t dw = 0, dh = 0;
  WND_GetDesktopSize(&dw, &dh);
  EXPECT_GT(dw, 0);
  EXPECT_GT(dh, 0);

  EXPECT_EQ(WND_GetScreen(window), WND_SCREEN_WINDOW);
  WND_Show(window);
  // Whether full screen works depends on the display the test runs under, so a refusal is accepted
  // here. Going back to a window must succeed in either case, even if the window never left that
  // mode.
  if (WND_SetScreen(window, WND_SCREEN_DESKTOP)) {
    EXPECT_EQ(WND_GetScreen(window), WND_SCREEN_DESKTOP);
  }
  EXPECT_TRUE(WND_SetScreen(window, WND_SCREEN_WINDOW)) << WND_LastError();
  EXPECT_EQ(WND_GetScreen(window), WND_SCREEN_WINDOW);
}

// A new back buffer size while full screen: the window covers the display
// or takes that size, never keeps the old one (without a window manager,
// full screen leaves the window where it was).
TEST_F(RealWindowTest, AFullScreenWindowFollowsTheBackBufferWhereNothingSpreadsIt) {
  WND_SetClientSize(window, 320, 240);
  WND_Show(window);
  // The call acts only in full screen. In a window the back buffer size must not change the client
  // area, so 320 by 240 stays.
  WND_FitFullScreen(window, 400, 300);
  int32_t w = 0, h = 0;
  WND_GetClientSize(window, &w, &h);
  EXPECT_EQ(w, 320) << "not full screen: left as it is";
  EXPECT_EQ(h, 240);
  if (!WND_SetScreen(window, WND_SCREEN_DESKTOP)) GTEST_SKIP() << "no full screen here: " << WND_LastError();
  int32_t dw = 0, dh = 0;
  WND_GetDesktopSize(&dw, &dh);
  // The last size repeats the first, so the window has to shrink again as well as grow. The first
  // element spells out its type to let the compiler deduce the list.
  for (const auto& size : {std::array<int32_t, 2>{400, 300}, {512, 384}, {400, 300}}) {
    WND_FitFullScreen(window, size[0], size[1]);
    WND_GetClientSize(window, &w, &h);
    // Width and height must match the same candidate. The desktop's width with the buffer's height
    // would fail, as would a size left over from the round before.
    EXPECT_TRUE((w == dw && h == dh) || (w == size[0] && h == size[1])) << w << "x" << h << " for " << size[0];
    EXPECT_EQ(WND_GetScreen(window), WND_SCREEN_DESKTOP);
  }
  EXPECT_TRUE(WND_SetScreen(window, WND_SCREEN_WINDOW)) << WND_LastError();
}

// Uses no fixture and so needs no display. The calls that return nothing are tested simply by
// coming back.
TEST(WindowNone, EveryCallToleratesNoWindow) {
  WND_SetMinimumSize(nullptr, 100, 100);
  WND_Show(nullptr);
  WND_Hide(nullptr);
  WND_SetStyle(nullptr, WND_STYLE_CAPTION);
  WND_SetClientPos(nullptr, 1, 2);
  WND_SetClientSize(nullptr, 3, 4);
  // Starting from 7 shows that the getters write zeros when there is no window and do not leave
  // the caller's old numbers in place.
  int32_t a = 7, b = 7;
  WND_GetClientPos(nullptr, &a, &b);
  EXPECT_EQ(a, 0);
  WND_GetClientSize(nullptr, &a, &b);
  EXPECT_EQ(b, 0);
  EXPECT_FALSE(WND_IsShown(nullptr));
  EXPECT_FALSE(WND_SetScreen(nullptr, WND_SCREEN_DESKTOP));
  // Without a window the mode reads as windowed, which matches the failed switch to full screen
  // just above.
  EXPECT_EQ(WND_GetScreen(nullptr), WND_SCREEN_WINDOW);
  EXPECT_FALSE(WND_HasKeyboardFocus(nullptr));
  EXPECT_EQ(WND_SdlWindow(nullptr), nullptr);
}

}  // namespace
