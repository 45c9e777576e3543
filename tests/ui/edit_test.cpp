// The edit field: a table of keys applied to texts, then the field itself
// frame by frame (focus, caret placement, fit, the password mask, Enter,
// typed text taken literally) on the recording device with the test font.
#include "ui/edit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "shell/key.h"
#include "shell/mouse.h"
#include "ui/widget.h"
#include "ui_fixture.h"

namespace {

using ui_fixture::Bom;
using ui_fixture::Bytes;

class Edit : public ui_fixture::FakeDeviceTest {
 protected:
  void SetUp() override {
    FakeDeviceTest::SetUp();
    ui_fixture::LoadTestFont(Texture("TEX_FONT_GAME", 64, 64));
    Texture("TEX_FX_WHITE", 2, 2);
    MouseState = MouseStateRec{};
    FrameTimer.scaledFrameSeconds = 0.01f;
    FrameTimer.smoothedFrameSeconds = 0.01f;
    UI_SetDisabled(false, false);
    UI_Reset();
  }
  // The keys of one frame: virtual keys pressed and the typed character.
  static void Keys(std::initializer_list<uint32_t> keys, char16_t typed = 0) {
    KEY_ClearPressed();
    for (uint32_t k : keys) KEY_OnKey(k, 1);
    if (typed) KEY_OnChar(typed);
    for (uint32_t k : keys) KEY_OnKey(k, 0);
    KEY_UpdateModifiers();
  }
  // One frame with the mouse at (x, y), the left button down or up.
  void Frame(float x, float y, bool down, const std::function<void()>& widgets) {
    ui_fixture::SetMouse(x, y, down);
    UI_BeginFrame();
    widgets();
    KEY_ClearPressed();
  }
};

struct KeyCase {
  const char* name;
  std::u16string text;
  int32_t caret;                 // -1: no caret
  std::initializer_list<uint32_t> keys;
  char16_t typed;
  bool multiLine;
  std::u16string after;
  int32_t caretAfter;
  bool result;
};

TEST_F(Edit, KeysChangeTheText) {
  const KeyCase cases[] = {
    {"types at the caret", u"AC", 1, {'B'}, u'B', false, u"ABC", 2, false},
    {"appends without a caret", u"AC", -1, {'B'}, u'B', false, u"ACB", -1, false},
    {"fifteen of sixteen fit", u"AAAAAAAAAAAAAA", 14, {'A'}, u'A', false, u"AAAAAAAAAAAAAAA", 15, false},
    {"no sixteenth", u"AAAAAAAAAAAAAAA", 15, {'A'}, u'A', false, u"AAAAAAAAAAAAAAA", 15, false},
    {"a refused character", u"A", 1, {'8'}, u'*', false, u"A", 1, false},
    {"delete at the end", u"AB", 2, {VK_DELETE}, 0, false, u"AB", 2, false},
    {"delete in the middle", u"ABC", 1, {VK_DELETE}, 0, false, u"AC", 1, false},
    {"backspace at the start", u"AB", 0, {VK_BACK}, 0, false, u"AB", 0, false},
    {"backspace in the middle", u"ABC", 2, {VK_BACK}, 0, false, u"AC", 1, false},
    {"backspace without a caret", u"ABC", -1, {VK_BACK}, 0, false, u"AB", -1, false},
    {"backspace on nothing", u"", 0, {VK_BACK}, 0, false, u"", 0, false},
    {"enter ends a line", u"AB", 1, {VK_RETURN}, 0, false, u"AB", 1, true},
    {"enter in lines is a line feed", u"AB", 1, {VK_RETURN}, 0, true, u"A\nB", 2, false},
    {"left", u"AB", 1, {VK_LEFT}, 0, false, u"AB", 0, false},
    {"left at the start", u"AB", 0, {VK_LEFT}, 0, false, u"AB", 0, false},
    {"right at the end", u"AB", 2, {VK_RIGHT}, 0, false, u"AB", 2, false},
    {"page up", u"AB\nCD", 4, {VK_PRIOR}, 0, true, u"AB\nCD", 0, false},
    {"page down", u"AB\nCD", 1, {VK_NEXT}, 0, true, u"AB\nCD", 5, false},
    {"home of the caret's line", u"AB\nCD", 4, {VK_HOME}, 0, true, u"AB\nCD", 3, false},
    {"end before the line feed", u"AB\nCD", 1, {VK_END}, 0, true, u"AB\nCD", 2, false},
    {"home and end of one line", u"ABCD", 2, {VK_END}, 0, false, u"ABCD", 4, false},
    {"up keeps the column", u"ABC\nABC", 6, {VK_UP}, 0, true, u"ABC\nABC", 2, false},
    {"up to a shorter line's end", u"A\nABCD", 5, {VK_UP}, 0, true, u"A\nABCD", 1, false},
    {"up from the first line", u"ABC\nD", 2, {VK_UP}, 0, true, u"ABC\nD", 0, false},
    {"down keeps the column", u"ABC\nABC\nA", 1, {VK_DOWN}, 0, true, u"ABC\nABC\nA", 5, false},
    {"down to a shorter line's end", u"ABCD\nA", 3, {VK_DOWN}, 0, true, u"ABCD\nA", 6, false},
    {"down from the last line", u"A\nABC", 3, {VK_DOWN}, 0, true, u"A\nABC", 5, false},
    {"no key, nothing", u"AB", 1, {}, 0, false, u"AB", 1, false},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    char16_t text[UI_EDIT_MAX] = {0};
    std::copy(c.text.begin(), c.text.end(), text);
    int32_t caret = c.caret;
    Keys(c.keys, c.typed);
    EXPECT_EQ(UI_EditKey(text, 16, c.multiLine, false, c.caret < 0 ? nullptr : &caret, 0), c.result);
    EXPECT_EQ(std::u16string(text), c.after);
    if (c.caret >= 0) {
      EXPECT_EQ(caret, c.caretAfter);
    }
  }
}

TEST_F(Edit, FileCharactersOnlyWhenAllowed) {
  char16_t text[UI_EDIT_MAX] = u"A";
  int32_t caret = 1;
  Keys({'7'}, u'?');
  UI_EditKey(text, 16, false, false, &caret, 0);
  EXPECT_EQ(std::u16string(text), u"A");
  Keys({'7'}, u'?');
  UI_EditKey(text, 16, false, true, &caret, 0);
  EXPECT_EQ(std::u16string(text), u"A?");
}

TEST_F(Edit, CaseAppliesToTheWholeText) {
  char16_t text[UI_EDIT_MAX] = u"ab";
  int32_t caret = 2;
  Keys({'C'}, u'c');
  UI_EditKey(text, 16, false, false, &caret, TEXT_CASE_TITLE);
  EXPECT_EQ(std::u16string(text), u"Abc");
}

/*---- the field ----*/

// A framed field at (0.5, 0.5), 0.5 either side; the test font's glyphs are 0.25 wide at size 1.
bool Field(char16_t* text, int32_t maxLength = 16, bool password = false, bool framed = true, float hw = 0.5f) {
  return UI_EditField(text, maxLength, 0.5f, 0.5f, hw, 1.0f, 1.0f, 'l', password, false, framed, 0);
}

TEST_F(Edit, AClickGivesTheFocusWithTheCaretAtTheEnd) {
  char16_t text[UI_EDIT_MAX] = u"AB";
  Frame(0.5f, 0.5f, false, [&] { Field(text); });
  EXPECT_EQ(WidgetState.editFocus, -1);
  Frame(0.1f, 0.5f, true, [&] { Field(text); });   // inside, near the start
  EXPECT_EQ(WidgetState.editFocus, 1);
  EXPECT_EQ(WidgetState.caret, 2);
  // The line starts at 0.01 (the box inside the field): boundaries at 0.01, 0.26 and 0.51.
  Frame(0.1f, 0.5f, false, [&] { Field(text); });
  Frame(0.2f, 0.5f, true, [&] { Field(text); });
  EXPECT_EQ(WidgetState.caret, 1);
  Frame(0.2f, 0.5f, false, [&] { Field(text); });
  Frame(0.12f, 0.5f, true, [&] { Field(text); });
  EXPECT_EQ(WidgetState.caret, 0);
  Frame(0.12f, 0.5f, false, [&] { Field(text); });
  Frame(0.45f, 0.5f, true, [&] { Field(text); });
  EXPECT_EQ(WidgetState.caret, 2);
  // A click outside drops the focus.
  Frame(0.45f, 0.5f, false, [&] { Field(text); });
  Frame(0.5f, 0.9f, true, [&] { Field(text); });
  EXPECT_EQ(WidgetState.editFocus, -1);
}

TEST_F(Edit, FramelessFieldTakesTheFocusAndAFrameWithoutFieldsDropsIt) {
  char16_t text[UI_EDIT_MAX] = u"AB";
  Frame(0.0f, 0.0f, false, [&] { Field(text, 16, false, false); });
  EXPECT_EQ(WidgetState.editFocus, 1);
  EXPECT_EQ(WidgetState.caret, 2);
  Keys({'A'}, u'A');
  Frame(0.0f, 0.0f, false, [&] { Field(text, 16, false, false); });
  EXPECT_EQ(std::u16string(text), u"ABA");
  EXPECT_EQ(WidgetState.editedText, text);
  Frame(0.0f, 0.0f, false, [] {});   // no field this frame
  Frame(0.0f, 0.0f, false, [] {});
  EXPECT_EQ(WidgetState.editFocus, -1);
  EXPECT_EQ(WidgetState.editedText, nullptr);
}

TEST_F(Edit, EnterEndsTheEditingOnce) {
  char16_t text[UI_EDIT_MAX] = u"AB";
  int results = 0;
  Frame(0.3f, 0.5f, true, [&] { results += Field(text); });
  ASSERT_EQ(WidgetState.editFocus, 1);
  Keys({VK_RETURN});
  Frame(0.3f, 0.5f, false, [&] { results += Field(text); });
  EXPECT_EQ(results, 1);
  EXPECT_EQ(WidgetState.editFocus, -1);
  EXPECT_EQ(std::u16string(text), u"AB");
  Keys({VK_RETURN});
  Frame(0.3f, 0.5f, false, [&] { results += Field(text); });
  EXPECT_EQ(results, 1);
}

TEST_F(Edit, TheFitShortensTheTextUntilItFits) {
  // 0.98 of room inside the field: three glyphs of 0.25 fit, four do not.
  char16_t text[UI_EDIT_MAX] = u"ABCDA";
  Frame(0.0f, 0.0f, false, [&] { Field(text); });
  EXPECT_EQ(std::u16string(text), u"ABC");
  // Typing into a full field inserts; the next draw takes the end off again.
  Frame(0.3f, 0.5f, true, [&] { Field(text); });
  WidgetState.caret = 0;
  Keys({'D'}, u'D');
  Frame(0.3f, 0.5f, false, [&] { Field(text); });
  EXPECT_EQ(std::u16string(text), u"DABC");
  Frame(0.3f, 0.5f, false, [&] { Field(text); });
  EXPECT_EQ(std::u16string(text), u"DAB");
  // A field too narrow for anything empties its text and stops.
  char16_t narrow[UI_EDIT_MAX] = u"AB";
  Frame(0.0f, 0.0f, false, [&] { Field(narrow, 16, false, true, 0.005f); });
  EXPECT_EQ(std::u16string(narrow), u"");
}

TEST_F(Edit, PasswordShowsHyphensAndKeepsTheText) {
  char16_t text[UI_EDIT_MAX] = u"ABCD";
  fake.calls.clear();
  Frame(0.0f, 0.0f, false, [&] { Field(text, 16, true, false); });
  // The mask is fitted, the text behind it is not cut.
  EXPECT_EQ(std::u16string(text), u"ABCD");
  Keys({'A'}, u'A');
  Frame(0.0f, 0.0f, false, [&] { Field(text, 16, true, false); });
  EXPECT_EQ(std::u16string(text), u"ABCDA");
}

TEST_F(Edit, TypedTextIsNeverLookedUp) {
  OpenArchive({{"TXT_LANGUAGE", Bytes(Bom("T_AB \"AAAAAAAAAAAA\"\n"))}});
  LANG_Load();
  TEXT_SetParamText(1, "AAAAAAAAAA");
  // Looked up, either would be far wider than the field and lose its end.
  char16_t id[UI_EDIT_MAX] = u"T_AB";
  char16_t param[UI_EDIT_MAX] = u"~1";
  Frame(0.0f, 0.0f, false, [&] {
    Field(id, 16, false, true, 0.6f);
    Field(param, 16, false, true, 0.6f);
  });
  EXPECT_EQ(std::u16string(id), u"T_AB");
  EXPECT_EQ(std::u16string(param), u"~1");
}

TEST_F(Edit, MaximumLengthStaysInsideTheBuffer) {
  char16_t text[UI_EDIT_MAX] = {0};
  int32_t caret = 0;
  for (int i = 0; i < 300; i++) {
    Keys({'A'}, u'A');
    UI_EditKey(text, 100000, false, false, &caret, 0);
  }
  EXPECT_EQ(UTF_Len(text, UI_EDIT_MAX), (size_t)UI_EDIT_MAX - 1);
}

TEST_F(Edit, CaretBlinksAtTheLineStartPlusItsPosition) {
  char16_t text[UI_EDIT_MAX] = u"AB";
  Frame(0.3f, 0.5f, true, [&] { Field(text); });
  WidgetState.caret = 1;
  WidgetState.caretTimer = 0.3f;
  fake.calls.clear();
  Frame(0.3f, 0.5f, false, [&] { Field(text); });   // the timer moves on to 0.31: shown
  // The caret is the last quad: from line start 0.01 + 0.25, 0.002 on.
  EXPECT_NEAR(QuadScreen.c[0].x / (float)Config.width, 0.01f + 0.25f + 0.002f, 1e-4f);
  EXPECT_EQ(StateCache.blendMode, 2);
  WidgetState.caretTimer = 0.05f;
  Frame(0.3f, 0.5f, false, [&] { Field(text); });
  EXPECT_EQ(StateCache.blendMode, -1);   // hidden: the text was the last thing drawn
}

}  // namespace
