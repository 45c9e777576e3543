// The key tables: pressed edges per frame, held keys, the key of the frame,
// modifier bits, typed characters and focus loss.
#include "shell/key.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

namespace {

class Keys : public ::testing::Test {
 protected:
  void SetUp() override { KeyState = KeyStateRec{}; }
  void TearDown() override { KeyState = KeyStateRec{}; }
  // The end of one frame and the start of the next, as the frame order runs them.
  static void NextFrame() {
    KEY_ClearPressed();
    KEY_UpdateModifiers();
  }
};

}  // namespace

TEST_F(Keys, APressAndReleaseBetweenFramesIsSeenForOneFrame) {
  KEY_OnKey('A', 1);
  KEY_OnKey('A', 0);
  KEY_UpdateModifiers();
  EXPECT_EQ(KeyState.pressed['A'], 1);
  EXPECT_EQ(KeyState.held['A'], 0);
  EXPECT_EQ(KeyState.keyPressedThisFrame, 'A');
  NextFrame();
  EXPECT_EQ(KeyState.pressed['A'], 0);
  EXPECT_EQ(KeyState.keyPressedThisFrame, 0);
}

TEST_F(Keys, AutoRepeatPressesAgainWhileHeld) {
  KEY_OnKey(VK_LEFT, 1);
  EXPECT_EQ(KeyState.pressed[VK_LEFT], 1);
  NextFrame();
  EXPECT_EQ(KeyState.pressed[VK_LEFT], 0);
  EXPECT_EQ(KeyState.held[VK_LEFT], 1);
  KEY_OnKey(VK_LEFT, 1);   // repeat message
  EXPECT_EQ(KeyState.pressed[VK_LEFT], 1);
  EXPECT_EQ(KeyState.keyPressedThisFrame, (int32_t)VK_LEFT);
  KEY_OnKey(VK_LEFT, 0);
  NextFrame();
  EXPECT_EQ(KeyState.held[VK_LEFT], 0);
  EXPECT_EQ(KeyState.pressed[VK_LEFT], 0);
}

TEST_F(Keys, EnterShiftAndCtrlAreNeverTheKeyOfTheFrame) {
  KEY_OnKey('Q', 1);
  for (uint32_t k : {VK_RETURN, VK_SHIFT, VK_CONTROL}) {
    KEY_OnKey(k, 1);
    EXPECT_EQ(KeyState.pressed[k], 1);
    EXPECT_EQ(KeyState.keyPressedThisFrame, 'Q') << k;
  }
  KEY_OnKey(VK_ESCAPE, 1);   // the last other down wins
  EXPECT_EQ(KeyState.keyPressedThisFrame, (int32_t)VK_ESCAPE);
  NextFrame();
  KEY_OnKey(VK_SHIFT, 1);
  EXPECT_EQ(KeyState.keyPressedThisFrame, 0);
}

TEST_F(Keys, CodesBeyond255AreIgnored) {
  KEY_OnKey(255, 1);
  EXPECT_EQ(KeyState.held[255], 1);
  KEY_OnKey(256, 1);
  KEY_OnKey(0xFFFFFFFFu, 1);
  KEY_OnKey(0x10000, 0);
  EXPECT_EQ(KeyState.keyPressedThisFrame, 255);
  KeyStateRec copy = KeyState;
  KEY_OnKey(1000, 1);
  EXPECT_EQ(memcmp(&copy, &KeyState, sizeof(copy)), 0);
}

TEST_F(Keys, ModifierBitsFollowTheHeldKeys) {
  struct Case {
    bool shift, ctrl, enter;
    int32_t bits;
  } cases[] = {
      {false, false, false, 0}, {true, false, false, 1}, {false, true, false, 2}, {true, true, false, 3},
      {false, false, true, 4},  {true, false, true, 5},  {false, true, true, 6},  {true, true, true, 7},
  };
  for (const Case& c : cases) {
    KeyState = KeyStateRec{};
    KEY_OnKey('X', 1);   // other keys never count
    KEY_OnKey(VK_MENU, 1);
    if (c.shift) KEY_OnKey(VK_SHIFT, 1);
    if (c.ctrl) KEY_OnKey(VK_CONTROL, 1);
    if (c.enter) KEY_OnKey(VK_RETURN, 1);
    KEY_UpdateModifiers();
    EXPECT_EQ(KeyState.modifiers, c.bits);
    // The bits are set once per frame: a release shows at the next update.
    KEY_OnKey(VK_SHIFT, 0);
    KEY_OnKey(VK_CONTROL, 0);
    KEY_OnKey(VK_RETURN, 0);
    EXPECT_EQ(KeyState.modifiers, c.bits);
    KEY_UpdateModifiers();
    EXPECT_EQ(KeyState.modifiers, 0);
  }
}

TEST_F(Keys, FocusLossReleasesEveryHeldKey) {
  KEY_OnKey(VK_SHIFT, 1);
  KEY_OnKey(VK_CONTROL, 1);
  KEY_OnKey('W', 1);
  KEY_UpdateModifiers();
  EXPECT_EQ(KeyState.modifiers, KEYMOD_SHIFT | KEYMOD_CTRL);
  KEY_OnFocusLost();
  for (int k = 0; k < KEY_COUNT; k++) EXPECT_EQ(KeyState.held[k], 0) << k;
  EXPECT_EQ(KeyState.pressed['W'], 1);   // this frame's presses still count once
  NextFrame();
  EXPECT_EQ(KeyState.modifiers, 0);
  // An up arriving later for a key that is no longer held is harmless.
  KEY_OnKey(VK_SHIFT, 0);
  EXPECT_EQ(KeyState.held[VK_SHIFT], 0);
}

TEST_F(Keys, AnUpAlwaysReleasesWhateverPathTheDownTook) {
  // Shift pressed, then released while Alt is held: the up still reaches the table.
  KEY_OnKey(VK_SHIFT, 1);
  KEY_OnKey(VK_MENU, 1);
  KEY_OnKey(VK_SHIFT, 0);
  KEY_OnKey(VK_MENU, 0);
  KEY_UpdateModifiers();
  EXPECT_EQ(KeyState.modifiers, 0);
  EXPECT_EQ(KeyState.held[VK_SHIFT], 0);
}

TEST_F(Keys, ResetKeepsEnterShiftAndCtrl) {
  for (uint32_t k : std::initializer_list<uint32_t>{VK_RETURN, VK_SHIFT, VK_CONTROL, 'A', VK_F5}) KEY_OnKey(k, 1);
  KEY_Reset();
  for (uint32_t k : {VK_RETURN, VK_SHIFT, VK_CONTROL}) {
    EXPECT_EQ(KeyState.held[k], 1) << k;
    EXPECT_EQ(KeyState.pressed[k], 1) << k;
  }
  EXPECT_EQ(KeyState.held['A'], 0);
  EXPECT_EQ(KeyState.pressed[VK_F5], 0);
  EXPECT_EQ(KeyState.keyPressedThisFrame, 0);
}

TEST_F(Keys, TypedCharactersAreFilteredForNames) {
  struct Case {
    uint32_t c;
    char16_t name, general;
  } cases[] = {
      {'a', 'a', 'a'},       {'Z', 'Z', 'Z'},       {'7', '7', '7'},       {' ', ' ', ' '},
      {'!', '!', '!'},       {'_', '_', '_'},       {'?', 0, '?'},         {'/', 0, '/'},
      {'\\', 0, '\\'},       {':', 0, ':'},         {'"', 0, '"'},         {'*', 0, 0},
      {'<', 0, 0},           {'|', 0, 0},           {'#', 0, 0},           {'%', 0, 0},
      {'~', 0, 0},           {8, 0, 0},             {13, 0, 0},            {0, 0, 0},
      {0xE9, 0xE9, 0xE9},    {0xC6, 0xC6, 0xC6},    {0xFF, 0xFF, 0xFF},    {0x178, 0x178, 0x178},
      {0xD7, 0, 0},          {0x4E2D, 0, 0},        {0x2019, 0, 0},        {0x10000, 0, 0},
  };
  for (const Case& c : cases) {
    KEY_OnChar(c.c);
    EXPECT_EQ(KeyState.typedChar, c.name) << c.c;
    EXPECT_EQ(KeyState.typedCharGeneral, c.general) << c.c;
  }
  KEY_OnChar('b');
  KEY_ClearPressed();
  EXPECT_EQ(KeyState.typedChar, 0);
  EXPECT_EQ(KeyState.typedCharGeneral, 0);
}

TEST_F(Keys, TheNameSetHas145Characters) {
  int inSet = 0, allowed = 0;
  for (uint32_t c = 0; c < 0x10000; c++) {
    if (KEY_IsNameChar((char16_t)c, true)) inSet++;
    if (KEY_IsNameChar((char16_t)c, false)) allowed++;
  }
  EXPECT_EQ(inSet, 145);
  EXPECT_EQ(allowed, 140);   // without the file characters of the set: '"', '/', ':', '?' and the backslash
}
