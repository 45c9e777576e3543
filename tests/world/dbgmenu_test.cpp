// The debug menu: moving the selection, adjusting each kind of entry with
// and without Ctrl, typing into a string within its room, the lines it
// formats, the keys it takes from the game; the object inspector opened by
// its keys, listing a known object, showing and editing it, and letting go
// of it when it is destroyed.
#include "world/dbgmenu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/key.h"
#include "support/world.h"

namespace {

// The braces zero the whole entry, so targets and text are null until set. Copying one byte less
// than the label's size keeps its last byte as the terminator, even for a label that is too long.
DebugMenuEntry Entry(int32_t type, const char* label, int32_t command = 0) {
  DebugMenuEntry e{};
  e.type = type;
  e.command = command;
  std::strncpy(e.label, label, sizeof e.label - 1);
  return e;
}

// A number entry passes null for the target it does not use. An action passes both, and its lo,
// step and hi are then three presets instead of a range and a step.
DebugMenuEntry Value(int32_t type, const char* label, int32_t command, int32_t* i, float* f, float lo, float hi,
                     float step) {
  DebugMenuEntry e = Entry(type, label, command);
  e.intTarget = i;
  e.floatTarget = f;
  e.minimum = lo;
  e.maximum = hi;
  e.step = step;
  return e;
}

// The entries point into this fixture's own fields, and the menu under test keeps a pointer to the
// vector's storage. Growing the vector after DBGMENU_Set could move the entries away from under
// it.
class DbgMenuTest : public worldtest::WorldTest {
protected:
  float   speed = 1.0f;
  int32_t lives = 3;
  float   presetF = 0.0f;
  int32_t presetI = 0;
  char    name[6] = "bob";
  std::vector<DebugMenuEntry> menu;

  void SetUp() override {
    WorldTest::SetUp();
    std::memset(&KeyState, 0, sizeof KeyState);
    DBGMENU_Reset();
    // The tests address entries by position: 0 TUNING, 1 SPEED, 2 empty, 3 LIVES, 4 colour, 5
    // PRESET, 6 NAME, 7 the end. Inserting one shifts every number they use.
    menu.push_back(Entry(DBGMENU_TEXT, "TUNING"));
    menu.push_back(Value(DBGMENU_FLOAT, "SPEED", 11, nullptr, &speed, 0.0f, 2.0f, 0.25f));
    menu.push_back(Entry(DBGMENU_EMPTY, ""));
    menu.push_back(Value(DBGMENU_INT, "LIVES", 12, &lives, nullptr, 0.0f, 9.0f, 1.0f));
    menu.push_back(Entry(DBGMENU_COLOUR0 + 1, ""));
    menu.push_back(Value(DBGMENU_ACTION, "PRESET", 13, &presetI, &presetF, -1.5f, 7.0f, 2.5f));
    DebugMenuEntry s = Entry(DBGMENU_STRING, "NAME", 14);
    s.text = name;
    s.textSize = (int32_t)sizeof name;
    menu.push_back(s);
    menu.push_back(Entry(DBGMENU_END, ""));
  }
  void TearDown() override {
    // Drops the global menu's pointer before the fixture and its entries go away.
    DBGMENU_Reset();
    std::memset(&KeyState, 0, sizeof KeyState);
    WorldTest::TearDown();
  }
  // One frame of keys: downs, the modifiers, the menu's update, the ups.
  void Press(std::initializer_list<uint32_t> keys) {
    // The modifiers are worked out from the keys now down, so they must come after the downs and
    // before the menu reads them. Clearing the presses last ends the frame; without it a key would
    // count again in the next Press.
    for (uint32_t k : keys) KEY_OnKey(k, 1);
    KEY_UpdateModifiers();
    DBGMENU_Update();
    for (uint32_t k : keys) KEY_OnKey(k, 0);
    KEY_ClearPressed();
  }
  std::string Line(int32_t entry) {
    char out[300];
    // The dash stands for an entry that formats to no line, which sets it apart from an empty one.
    return DBGMENU_FormatLine(DbgMenu.menu[entry], out, sizeof out) ? out : "-";
  }
};

TEST_F(DbgMenuTest, TheSelectionSkipsWhatCannotBeSelectedAndWraps) {
  DBGMENU_Set(menu.data());
  DBGMENU_Move(1);
  EXPECT_EQ(DbgMenu.selected, 1);
  DBGMENU_Move(1);
  EXPECT_EQ(DbgMenu.selected, 3) << "the empty line is passed by";
  DBGMENU_Move(1);
  EXPECT_EQ(DbgMenu.selected, 5) << "and the colour";
  DBGMENU_Move(1);
  EXPECT_EQ(DbgMenu.selected, 6);
  DBGMENU_Move(1);
  EXPECT_EQ(DbgMenu.selected, -1) << "wrapping onto the first entry leaves no selection";
  DBGMENU_Move(-1);
  EXPECT_EQ(DbgMenu.selected, 6) << "up from none wraps to the last";
  // Three moves because the skipping works upwards too: 6 to 5, 5 to 3, 3 to 1.
  DBGMENU_Move(-1);
  DBGMENU_Move(-1);
  DBGMENU_Move(-1);
  EXPECT_EQ(DbgMenu.selected, 1);
  DBGMENU_Move(-1);
  EXPECT_EQ(DbgMenu.selected, -1);
}

// The direction is -1 or 1 for a step and 0 for activating the entry, which is what reports its
// command.
TEST_F(DbgMenuTest, AdjustingStepsClampsPresetsAndReportsCommands) {
  DBGMENU_Set(menu.data());
  DbgMenu.selected = 1;
  DBGMENU_Adjust(1);
  EXPECT_FLOAT_EQ(speed, 1.25f);
  DBGMENU_Adjust(-1);
  DBGMENU_Adjust(-1);
  EXPECT_FLOAT_EQ(speed, 0.75f);
  KeyState.modifiers = KEYMOD_CTRL;
  // 0.75 + 10 * 0.25 = 3.25, held to 2. The step back gives 2 - 2.5 = -0.5, held to 0.
  DBGMENU_Adjust(1);
  EXPECT_FLOAT_EQ(speed, 2.0f) << "ten steps with Ctrl, lowered to the maximum";
  DBGMENU_Adjust(-1);
  EXPECT_FLOAT_EQ(speed, 0.0f) << "raised to the minimum";
  KeyState.modifiers = 0;
  DBGMENU_Adjust(0);
  EXPECT_EQ(DbgMenu.command, 11);

  DbgMenu.selected = 3;
  DBGMENU_Adjust(1);
  EXPECT_EQ(lives, 4);
  KeyState.modifiers = KEYMOD_CTRL;
  DBGMENU_Adjust(-1);
  EXPECT_EQ(lives, 0);
  KeyState.modifiers = 0;
  DBGMENU_Adjust(0);
  EXPECT_EQ(DbgMenu.command, 12);

  DbgMenu.selected = 5;
  // Cleared because 12 is still there from LIVES and would hide whether the action touched it.
  DbgMenu.command = 0;
  // Left, activate and right pick the minimum, the step and the maximum. The int target gets the
  // same value cut towards zero: -1.5 gives -1 and 2.5 gives 2.
  const struct {
    int32_t direction;
    float   value;
  } presets[] = {{-1, -1.5f}, {0, 2.5f}, {1, 7.0f}};
  for (const auto& p : presets) {
    DBGMENU_Adjust(p.direction);
    EXPECT_FLOAT_EQ(presetF, p.value);
    EXPECT_EQ(presetI, (int32_t)p.value);
  }
  EXPECT_EQ(DbgMenu.command, 0) << "an action only sets its targets";

  DbgMenu.selected = 6;
  DBGMENU_Adjust(1);
  EXPECT_EQ(DbgMenu.command, 0);
  DBGMENU_Adjust(0);
  EXPECT_EQ(DbgMenu.command, 14);
}

TEST_F(DbgMenuTest, TypingEditsAStringWithinItsRoom) {
  DBGMENU_Set(menu.data());
  DbgMenu.selected = 6;
  // Takes a virtual key code, not a character. Letter codes equal the capitals, so the case of
  // what is added comes from the Shift modifier.
  DBGMENU_Type('A');
  EXPECT_STREQ(name, "boba") << "lower case without Shift";
  KeyState.modifiers = KEYMOD_SHIFT;
  DBGMENU_Type('Z');
  EXPECT_STREQ(name, "bobaZ");
  DBGMENU_Type('Q');
  EXPECT_STREQ(name, "bobaZ") << "five characters and the terminator fill the room";
  KeyState.modifiers = 0;
  DBGMENU_Type(VK_BACK);
  EXPECT_STREQ(name, "boba");
  DBGMENU_Type(VK_UP);
  DBGMENU_Type(VK_F12);
  EXPECT_STREQ(name, "boba") << "keys that are no character add nothing";
  // This key empties the whole string at once instead of adding a character; Backspace on the
  // empty string then leaves it as it is.
  DBGMENU_Type(0xBE);   // the full stop
  EXPECT_STREQ(name, "");
  DBGMENU_Type(VK_BACK);
  EXPECT_STREQ(name, "");
  DBGMENU_Type('7');
  EXPECT_STREQ(name, "7");
  DbgMenu.selected = 1;
  DBGMENU_Type('X');
  EXPECT_STREQ(name, "7") << "only a selected string takes keys";
}

TEST_F(DbgMenuTest, EachKindOfEntryFormatsItsLine) {
  DBGMENU_Set(menu.data());
  EXPECT_EQ(Line(0), "TUNING");
  EXPECT_EQ(Line(1), "SPEED : 1.00");
  EXPECT_EQ(Line(2), "-");
  EXPECT_EQ(Line(3), "LIVES : 3");
  EXPECT_EQ(Line(4), "-");
  EXPECT_EQ(Line(5), "PRESET ...");
  EXPECT_EQ(Line(6), "NAME : 'bob'");
  // The menu reads the caller's entries in place, so this change shows without another
  // DBGMENU_Set. A missing target replaces the whole line, label included.
  menu[1].floatTarget = nullptr;
  menu[3].intTarget = nullptr;
  EXPECT_EQ(Line(1), "NO FLOAT VALUE");
  EXPECT_EQ(Line(3), "NO INT VALUE");
}

TEST_F(DbgMenuTest, AnOpenMenuTakesTheKeysButEnterShiftAndCtrl) {
  Press({VK_LEFT});
  EXPECT_EQ(KeyState.held[VK_LEFT], 0);
  KEY_OnKey(VK_SPACE, 1);
  DBGMENU_Update();
  EXPECT_EQ(KeyState.pressed[VK_SPACE], 1) << "no menu: the game keeps its keys";
  KEY_OnKey(VK_SPACE, 0);
  KEY_ClearPressed();

  DBGMENU_Set(menu.data());
  Press({VK_DOWN});
  EXPECT_EQ(DbgMenu.selected, 1);
  // Done by hand instead of with Press, which would release the keys before their state could be
  // looked at.
  KEY_OnKey(VK_SPACE, 1);
  KEY_OnKey(VK_SHIFT, 1);
  KEY_OnKey(VK_RETURN, 1);
  KEY_UpdateModifiers();
  DBGMENU_Update();
  EXPECT_EQ(DbgMenu.command, 11) << "Enter activates";
  EXPECT_EQ(KeyState.pressed[VK_SPACE], 0);
  EXPECT_EQ(KeyState.held[VK_SPACE], 0);
  EXPECT_EQ(KeyState.keyPressedThisFrame, 0);
  EXPECT_EQ(KeyState.held[VK_SHIFT], 1);
  EXPECT_EQ(KeyState.held[VK_RETURN], 1);
  DBGMENU_Update();
  EXPECT_EQ(DbgMenu.command, 11) << "Enter is still pressed: the game sees it too";
  KEY_ClearPressed();
  DBGMENU_Update();
  EXPECT_EQ(DbgMenu.command, 0) << "a new frame";
  DBGMENU_Reset();
  EXPECT_EQ(DbgMenu.menu, nullptr);
  EXPECT_EQ(DbgMenu.selected, -1);
}

TEST_F(DbgMenuTest, DrawingCountsTheLinesAndFollowsTheColours) {
  DBGMENU_Draw();
  EXPECT_EQ(DbgMenu.lines, 0) << "no menu, nothing drawn";
  DBGMENU_Set(menu.data());
  DBGMENU_Draw();
  // TUNING, SPEED, the empty line, LIVES, PRESET and NAME. The colour entry changes the colour and
  // takes up no line.
  EXPECT_EQ(DbgMenu.lines, 6) << "five lines and an empty one";
  EXPECT_EQ(DbgMenu.colour, 1);
}

/*---- the object inspector ----*/

class InspectorTest : public DbgMenuTest {
protected:
  void SetUp() override {
    DbgMenuTest::SetUp();
    ASSERT_TRUE(worldtest::RegisterChunk(R"(level
#NAME(INSPECT)
end
template XLAMP post
  position 1 2 3
template XCRATE
  position -4 5 6
)"));
    LVL_Start("INSPECT");
  }
  // The entry whose line holds the text, -1 when none does.
  int32_t Find(const std::string& text) {
    // Guards against a closed menu, and relies on the end entry to stop. The first match wins, so
    // the text has to be specific enough for the page being searched.
    for (int32_t i = 0; DbgMenu.menu && DbgMenu.menu[i].type != DBGMENU_END; i++)
      if (Line(i).find(text) != std::string::npos) return i;
    return -1;
  }
};

TEST_F(InspectorTest, CtrlShiftF12OpensTheInspectorOnTheObjects) {
  Press({VK_F12});
  EXPECT_FALSE(DBGMENU_InspectorOpen()) << "F12 alone";
  Press({VK_CONTROL, VK_SHIFT, VK_F12});
  ASSERT_TRUE(DBGMENU_InspectorOpen());
  // Counts both lists, since the page covers static objects as well as dynamic ones.
  const int32_t total = worldtest::Count(OBJ_DynamicList) + worldtest::Count(OBJ_StaticList);
  EXPECT_EQ(Line(0), "OBJECTS : " + std::to_string(total) + " (" + std::to_string(worldtest::Count(OBJ_DynamicList)) +
                         " DYNAMIC, " + std::to_string(worldtest::Count(OBJ_StaticList)) + " STATIC)");
  const int32_t lamp = Find("XLAMP post");
  ASSERT_GE(lamp, 0);
  EXPECT_NE(Line(lamp).find("A1 (1.8 3.6 -34.6)"), std::string::npos) << Line(lamp) << ": its area and place";
  EXPECT_GE(Find("XCRATE"), 0);
  Press({VK_ESCAPE});
  EXPECT_EQ(DbgMenu.menu, nullptr);
  Press({VK_CONTROL, VK_SHIFT, VK_F12});
  Press({VK_CONTROL, VK_SHIFT, VK_F12});
  EXPECT_EQ(DbgMenu.menu, nullptr) << "the same keys close it";
}

TEST_F(InspectorTest, APickedObjectIsShownAndEditedLive) {
  Press({VK_CONTROL, VK_SHIFT, VK_F12});
  const int32_t lamp = Find("XLAMP post");
  ASSERT_GE(lamp, 0);
  while (DbgMenu.selected != lamp) Press({VK_DOWN});
  Press({VK_RETURN});
  Object* obj = DBGMENU_Inspected();
  ASSERT_NE(obj, nullptr);
  EXPECT_STREQ(obj->tmpl->item.name, "XLAMP post");
  EXPECT_EQ(Line(0), "OBJECT : XLAMP post");
  const int32_t x = Find("X : ");
  ASSERT_GE(x, 0);
  EXPECT_EQ(Line(x), "X : 1.80");
  // Called for its effect: it brings the world matrix up to date, so that worldValid being false
  // after the edit can be put down to the edit.
  MAT_GetWorldMatrix(obj->transform);
  while (DbgMenu.selected != x) Press({VK_DOWN});
  Press({VK_RIGHT});
  EXPECT_FLOAT_EQ(obj->transform.position.x, 1.9f);
  EXPECT_FALSE(obj->transform.worldValid) << "the matrices follow the edit";
  // A plain step is 0.1, so Ctrl moves by 1.0: from 1.9 to 0.9.
  Press({VK_CONTROL, VK_LEFT});
  EXPECT_NEAR(obj->transform.position.x, 0.9f, 1e-5f);
  obj->intVars[1] = 42;
  // A frame without keys is enough to refresh the page. The labels count from one, so intVars[1]
  // appears as INT 2.
  Press({});
  EXPECT_GE(Find("INT 2 : 42"), 0) << "what the object holds now";
  // Back to the list.
  while (Line(DbgMenu.selected < 0 ? 0 : DbgMenu.selected) != "BACK ...") Press({VK_UP});
  Press({VK_RETURN});
  EXPECT_EQ(DBGMENU_Inspected(), nullptr);
  EXPECT_GE(Find("XCRATE"), 0);
}

TEST_F(InspectorTest, ADestroyedObjectIsLetGo) {
  Press({VK_CONTROL, VK_SHIFT, VK_F12});
  const int32_t crate = Find("XCRATE");
  while (DbgMenu.selected != crate) Press({VK_DOWN});
  Press({VK_RETURN});
  ASSERT_NE(DBGMENU_Inspected(), nullptr);
  // Frees the objects while the inspector still has one picked, so the next update must find out
  // that it is gone before acting on the key.
  OBJ_DestroyAll();
  Press({VK_RIGHT});   // would edit the freed object (caught under AddressSanitizer)
  EXPECT_EQ(DBGMENU_Inspected(), nullptr);
  EXPECT_EQ(Line(0), "OBJECTS : 0 (0 DYNAMIC, 0 STATIC)");
}

// The frame's scheduler pass runs between the menu's update and its drawing.
TEST_F(InspectorTest, AnObjectDestroyedBeforeTheDrawingIsNotRead) {
  Object* dying = OBJ_New(nullptr, nullptr);
  Press({VK_CONTROL, VK_SHIFT, VK_F12});
  // The first press lands on the FIRST line and the second on the top object, which is the one
  // created last.
  Press({VK_DOWN});
  Press({VK_DOWN});
  Press({VK_RETURN});
  ASSERT_EQ(DBGMENU_Inspected(), dying);
  // OBJ_Destroy takes no argument and works on the current object. No menu update follows, so the
  // drawing has to make its own check.
  OBJ_Current = dying;
  OBJ_Destroy();
  DBGMENU_Draw();   // would format the freed object's values
  EXPECT_EQ(DBGMENU_Inspected(), nullptr);
}

TEST_F(InspectorTest, TheListScrollsThroughManyObjects) {
  // New objects are listed ahead of older ones, which pushes the level's two down to places 40 and
  // 41.
  for (int i = 0; i < 40; i++) OBJ_New(nullptr, nullptr);
  Press({VK_CONTROL, VK_SHIFT, VK_F12});
  EXPECT_EQ(Find("XLAMP"), -1) << "past the first page";
  Press({VK_DOWN});
  ASSERT_EQ(Line(DbgMenu.selected), "FIRST : 0");
  Press({VK_CONTROL, VK_RIGHT});
  Press({VK_CONTROL, VK_RIGHT});
  Press({VK_CONTROL, VK_RIGHT});
  EXPECT_EQ(Line(DbgMenu.selected), "FIRST : 30");
  EXPECT_GE(Find("XLAMP"), 0);
  // Each press moves by ten: 30 to 40, then 50, held to 41, as 42 objects are numbered from 0.
  Press({VK_CONTROL, VK_RIGHT});
  Press({VK_CONTROL, VK_RIGHT});
  EXPECT_EQ(Line(DbgMenu.selected), "FIRST : 41") << "held to the last object";
}

}  // namespace
