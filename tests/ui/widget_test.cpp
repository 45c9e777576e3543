// Widgets with the input stepped frame by frame on the real device: presses
// and releases on buttons, overlapping widgets, image buttons consuming the
// press, checkboxes, slider drags and steps, disabled and blocked input,
// shortcuts, the hover and click sounds, and the looks read back as pixels.
#include "ui/widget.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/audio_fake.h"
#include "render/render_fixture.h"
#include "shell/key.h"
#include "shell/mouse.h"
#include "sound/snd.h"
#include "tools/lib/wav_write.h"
#include "ui/edit.h"
#include "ui_fixture.h"

namespace {

using render_fixture::B;
using render_fixture::G;
using render_fixture::R;

constexpr float kFrame = 0.01f;   // easing moves a fifth of the way a frame

class Widgets : public render_fixture::RealDeviceTest {
 protected:
  void SetUp() override {
    RealDeviceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ui_fixture::ResetText();
    QUAD_InitRHW();
    ui_fixture::LoadWidgetArt();
    if (HasFatalFailure()) return;
    ASSERT_EQ(FONT_Select(0), 0);
    MouseState = MouseStateRec{};
    KeyState = KeyStateRec{};
    FrameTimer.smoothedFrameSeconds = kFrame;
    FrameTimer.scaledFrameSeconds = kFrame;
    WidgetState.hoverSound = WidgetState.clickSound = WidgetState.typeSound = 0;
    UI_SetDisabled(false, false);
    UI_Reset();
  }
  void TearDown() override {
    UI_SetDisabled(false, false);
    UI_SetAlpha(1);
    ui_fixture::ResetText();
    LMO_Shutdown();
    RealDeviceTest::TearDown();
  }

  // One frame with the mouse at (x, y), the left button down or up.
  void Frame(float x, float y, bool down, const std::function<void()>& widgets) {
    ui_fixture::SetMouse(x, y, down);
    BeginFrame();
    UI_BeginFrame();
    widgets();
    EndFrame();
    KEY_ClearPressed();
  }
  static UiButton Button(const char* label, float x, float y, int32_t id, int32_t* radio = nullptr) {
    return UiButton{radio, id, label, x, y, 0.0f, 0};
  }
};

TEST_F(Widgets, ButtonFiresOnReleaseAfterAPressOnIt) {
  int fa = 0, fb = 0;
  auto both = [&] {
    fa += UI_Button(Button("A", 0.3f, 0.5f, 1));
    fb += UI_Button(Button("B", 0.7f, 0.5f, 2));
  };
  // Pressed on A, released on B: neither.
  Frame(0.3f, 0.5f, false, both);
  Frame(0.3f, 0.5f, true, both);
  EXPECT_EQ(WidgetState.pressed, 1);
  Frame(0.7f, 0.5f, true, both);
  Frame(0.7f, 0.5f, false, both);
  Frame(0.7f, 0.5f, false, both);
  EXPECT_EQ(fa + fb, 0);
  // Pressed on A, over B and back, released: A, once, in the frame of the release.
  Frame(0.3f, 0.5f, true, both);
  Frame(0.7f, 0.5f, true, both);
  Frame(0.3f, 0.5f, true, both);
  EXPECT_EQ(fa, 0);
  Frame(0.3f, 0.5f, false, both);
  EXPECT_EQ(fa, 1);
  EXPECT_EQ(WidgetState.clickedId, 1);
  EXPECT_FLOAT_EQ(WidgetState.highlight[1], 1.4f + (1.1f - 1.4f) * 0.2f);
  Frame(0.3f, 0.5f, false, both);
  EXPECT_EQ(fa, 1);
  EXPECT_EQ(WidgetState.clickedId, 0);
  EXPECT_EQ(fb, 0);
  // A press that starts outside every button and is released on one does nothing.
  Frame(0.5f, 0.9f, true, both);
  Frame(0.7f, 0.5f, true, both);
  Frame(0.7f, 0.5f, false, both);
  EXPECT_EQ(fb, 0);
}

TEST_F(Widgets, TheFirstOfTwoOverlappingButtonsTakesTheMouse) {
  int first = 0, second = 0;
  bool secondHovered = false;
  auto overlap = [&] {
    first += UI_Button(Button("WIDE", 0.5f, 0.5f, 1));
    second += UI_Button(Button("X", 0.5f, 0.5f, 2));
    secondHovered = secondHovered || WidgetState.highlight[2] > 1.0f;
  };
  Frame(0.5f, 0.5f, false, overlap);
  Frame(0.5f, 0.5f, true, overlap);
  Frame(0.5f, 0.5f, false, overlap);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_FALSE(secondHovered);
}

TEST_F(Widgets, ImageButtonFiresOnThePressAndConsumesIt) {
  int fired = 0;
  float value = 0.5f;
  auto frame = [&] {
    fired += UI_ImageButton(nullptr, 7, TEX_Find("TEX_ARROWOFF"), TEX_Find("TEX_ARROWON"), 0.5f, 0.5f, 0.1f, -1.0f, 0,
                            false, false);
    // A slider under it never sees the press the image button took.
    UI_Slider(&value, "", 0.5f, 0.5f, 0.3f, UI_SLIDER_PLAIN);
  };
  Frame(0.45f, 0.5f, false, frame);
  Frame(0.45f, 0.5f, true, frame);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(WidgetState.clickedId, 7);
  EXPECT_EQ(MouseState.button[MOUSE_LEFT].justPressed, 0);
  EXPECT_EQ(WidgetState.sliderDrag, -1);
  EXPECT_FLOAT_EQ(value, 0.5f);
  Frame(0.45f, 0.5f, true, frame);
  Frame(0.45f, 0.5f, false, frame);
  EXPECT_EQ(fired, 1);
  // With a radio variable that holds its id already, it does not react.
  int32_t radio = 7;
  Frame(0.45f, 0.5f, true, [&] {
    fired += UI_ImageButton(&radio, 7, 0, 0, 0.5f, 0.5f, 0.1f, -1.0f, 0, false, false);
  });
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(MouseState.button[MOUSE_LEFT].justPressed, 1);
}

TEST_F(Widgets, CheckboxTogglesOnThePress) {
  int32_t value = 0;
  auto box = [&] { UI_Checkbox(&value, 0.5f, 0.5f, 1.0f); };
  Frame(0.5f, 0.5f, false, box);
  EXPECT_EQ(value, 0);
  Frame(0.5f, 0.5f, true, box);
  EXPECT_EQ(value, 1);
  Frame(0.5f, 0.5f, true, box);
  Frame(0.5f, 0.5f, false, box);
  EXPECT_EQ(value, 1);
  Frame(0.5f, 0.5f, true, box);
  EXPECT_EQ(value, 0);
  // Outside (a box of 0.072 by 0.096 about its centre), or under a widget drawn before it: nothing.
  Frame(0.5f, 0.5f, false, box);
  Frame(0.58f, 0.5f, true, box);
  EXPECT_EQ(value, 0);
  Frame(0.5f, 0.5f, false, box);
  Frame(0.5f, 0.5f, true, [&] {
    UI_Button(Button("COVER", 0.5f, 0.5f, 1));
    box();
  });
  EXPECT_EQ(value, 0);
  // A checkbox without a variable just draws.
  Frame(0.5f, 0.5f, false, [] { UI_Checkbox(nullptr, 0.5f, 0.5f, 1.0f); });
  Frame(0.5f, 0.5f, true, [] { EXPECT_EQ(UI_Checkbox(nullptr, 0.5f, 0.5f, 1.0f), 2); });
}

TEST_F(Widgets, SliderFollowsTheMouseWhileDragged) {
  // Half width 0.3: the bar runs from 0.2 to 0.8.
  float value = 0.0f;
  auto slider = [&] { UI_Slider(&value, "T", 0.5f, 0.5f, 0.3f, UI_SLIDER_PLAIN); };
  Frame(0.35f, 0.5f, false, slider);
  Frame(0.35f, 0.5f, true, slider);
  EXPECT_NEAR(value, 0.25f + 0.01f, 1e-5f);
  // It keeps following outside the bar while the button stays down.
  Frame(0.65f, 0.9f, true, slider);
  EXPECT_NEAR(value, 0.75f + 0.01f, 1e-5f);
  Frame(0.795f, 0.9f, true, slider);
  EXPECT_FLOAT_EQ(value, 1.0f);   // full slightly before the right end
  Frame(0.0f, 0.9f, true, slider);
  EXPECT_FLOAT_EQ(value, 0.0f);
  // Released, it stops.
  Frame(0.5f, 0.9f, false, slider);
  Frame(0.3f, 0.9f, true, slider);
  EXPECT_FLOAT_EQ(value, 0.0f);
  EXPECT_EQ(WidgetState.sliderDrag, -1);
}

TEST_F(Widgets, SliderOfNoWidthKeepsItsValue) {
  float value = 0.4f;
  auto slider = [&] { UI_Slider(&value, "", 0.5f, 0.5f, 0.0f, UI_SLIDER_PLAIN); };
  Frame(0.5f, 0.5f, false, slider);
  Frame(0.5f, 0.5f, true, slider);
  Frame(0.5f, 0.5f, true, slider);
  EXPECT_FLOAT_EQ(value, 0.4f);
}

TEST_F(Widgets, SliderEndsStepTheValue) {
  struct {
    int32_t style;
    float x;         // where the end's widget stands (left or right)
    bool ctrl;
    float from, to;
  } const cases[] = {
    // Arrow ends at 0.5 -+ (0.07 + 0.2) x 1.
    {UI_SLIDER_ARROWS, 0.23f, false, 0.5f, 0.4f},
    {UI_SLIDER_ARROWS, 0.77f, false, 0.5f, 0.6f},
    {UI_SLIDER_ARROWS, 0.77f, true, 0.5f, 0.51f},
    {UI_SLIDER_ARROWS, 0.23f, false, 0.05f, 0.0f},
    {UI_SLIDER_ARROWS, 0.77f, false, 0.95f, 1.0f},
    {UI_SLIDER_BUTTONS, 0.23f, false, 0.5f, 0.4f},
    {UI_SLIDER_FLAT_BUTTONS, 0.77f, true, 0.5f, 0.51f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.style << " at " << c.x);
    UI_Reset();
    float value = c.from;
    auto slider = [&] { UI_Slider(&value, "", 0.5f, 0.5f, 0.2f, c.style); };
    KeyState.modifiers = c.ctrl ? KEYMOD_CTRL : 0;
    Frame(c.x, 0.5f, false, slider);
    Frame(c.x, 0.5f, true, slider);
    Frame(c.x, 0.5f, false, slider);   // a "-" or "+" button fires on the release
    EXPECT_NEAR(value, c.to, 1e-5f);
    // The ends write no page command.
    EXPECT_EQ(WidgetState.clickedId, 0);
  }
}

TEST_F(Widgets, DisabledWidgetsAndBlockedInput) {
  int fired = 0;
  // Disabled: no reaction; disabled but clickable anyway: fires.
  for (bool anyway : {false, true}) {
    auto frame = [&] {
      UI_SetDisabled(true, anyway);
      fired += UI_Button(Button("OFF", 0.5f, 0.5f, 1));
      UI_SetDisabled(false, false);
    };
    Frame(0.5f, 0.5f, false, frame);
    Frame(0.5f, 0.5f, true, frame);
    Frame(0.5f, 0.5f, false, frame);
    EXPECT_EQ(fired, anyway ? 1 : 0);
  }
  // Blocked input lasts the rest of the frame only.
  int32_t box = 0;
  Frame(0.5f, 0.5f, false, [] {});
  Frame(0.5f, 0.5f, true, [&] {
    UI_SetInputBlocked(true);
    UI_Checkbox(&box, 0.5f, 0.5f, 1.0f);
  });
  EXPECT_EQ(box, 0);
  Frame(0.5f, 0.5f, false, [] {});
  Frame(0.5f, 0.5f, true, [&] { UI_Checkbox(&box, 0.5f, 0.5f, 1.0f); });
  EXPECT_EQ(box, 1);
}

TEST_F(Widgets, ShortcutsAndRadioVariables) {
  bool fired = true;
  KEY_OnKey('K', 1);
  Frame(0.0f, 0.0f, false, [&] { fired = UI_Button(UiButton{nullptr, 5, "K", 0.5f, 0.5f, 0.0f, 'K'}); });
  EXPECT_FALSE(fired);   // the shortcut does its effect without the call giving true
  EXPECT_EQ(WidgetState.clickedId, 5);
  int32_t radio = 0;
  KEY_OnKey('K', 1);
  Frame(0.0f, 0.0f, false, [&] { UI_Button(UiButton{&radio, 6, "K", 0.5f, 0.5f, 0.0f, 'K'}); });
  EXPECT_EQ(radio, 6);
  EXPECT_EQ(WidgetState.clickedId, 0);
  // Clicked, a radio button writes its id and leaves the clicked id alone.
  auto two = [&] {
    UI_Button(Button("ONE", 0.3f, 0.5f, 1, &radio));
    UI_Button(Button("TWO", 0.7f, 0.5f, 2, &radio));
  };
  Frame(0.3f, 0.5f, false, two);
  Frame(0.3f, 0.5f, true, two);
  Frame(0.3f, 0.5f, false, two);
  EXPECT_EQ(radio, 1);
  EXPECT_EQ(WidgetState.clickedId, 0);
}

TEST_F(Widgets, HoverAndClickSounds) {
  ui_fixture::StartFakeSound();
  std::vector<uint8_t> wav;
  ASSERT_TRUE(WAVW_Encode(22050, 1, std::vector<int16_t>(2000, 3000), &wav));
  ASSERT_NE(SND_LoadWave("SND_UI_SELECT", wav.data(), (int32_t)wav.size()), 0);
  ASSERT_NE(SND_LoadWave("SND_UI_CLICK", wav.data(), (int32_t)wav.size()), 0);
  UI_SetSounds("SND_UI_SELECT", "SND_UI_CLICK", nullptr);
  auto playedName = [] {
    return SoundState.lastPlayed && SoundState.lastPlayed->sample ? std::string(SoundState.lastPlayed->sample->name)
                                                                   : std::string();
  };
  auto button = [&] { UI_Button(Button("A", 0.5f, 0.5f, 1)); };
  Frame(0.1f, 0.1f, false, button);
  EXPECT_EQ(playedName(), "");
  Frame(0.5f, 0.5f, false, button);   // the frame its hovering begins
  EXPECT_EQ(playedName(), "SND_UI_SELECT");
  EXPECT_EQ(SoundState.lastPlayed->group, SND_GROUP_INTERFACE);
  SoundState.lastPlayed = nullptr;
  Frame(0.5f, 0.5f, false, button);   // still hovered: no second sound
  EXPECT_EQ(playedName(), "");
  Frame(0.5f, 0.5f, true, button);
  Frame(0.5f, 0.5f, false, button);
  EXPECT_EQ(playedName(), "SND_UI_CLICK");
  EXPECT_FALSE(UI_PlayType());   // no typing sound was given
  ui_fixture::StopFakeSound();
}

TEST_F(Widgets, WidgetNumbersWrapAndStateResets) {
  UI_BeginFrame();
  EXPECT_EQ(WidgetState.number, 1);
  for (int i = 1; i < 98; i++) UI_NextWidget();
  EXPECT_EQ(WidgetState.number, 98);
  EXPECT_EQ(UI_NextWidget(), 99);
  EXPECT_EQ(UI_NextWidget(), 100);
  EXPECT_EQ(WidgetState.number, 0);
  UI_SetScale(2);
  UI_SetRotation(1);
  UI_SetAlpha(0.5f);
  UI_BeginFrame();
  EXPECT_EQ(WidgetState.scale, 1.0f);
  EXPECT_EQ(WidgetState.rotation, 0.0f);
  EXPECT_EQ(WidgetState.alpha, 0.5f);   // only UI_Reset puts it back
  UI_Reset();
  EXPECT_EQ(WidgetState.alpha, 1.0f);
  // The caret timer runs by the scaled frame time and starts over past 0.4.
  WidgetState.caretTimer = 0.395f;
  UI_BeginFrame();
  EXPECT_EQ(WidgetState.caretTimer, 0.0f);
}

/*---- looks ----*/

TEST_F(Widgets, ButtonLightsUpOnHoverAndDimsWhenDisabled) {
  auto body = [&](bool disabled, float mx) {
    Frame(mx, 0.5f, false, [&] {
      UI_SetDisabled(disabled, false);
      UI_Button(Button("WIDE WIDE", 0.5f, 0.5f, 1));
      UI_SetDisabled(false, false);
    });
    const auto p = Pixels();
    const uint32_t px = At(p, 80, 53);   // on the body, above the label
    return R(px) + G(px) + B(px);
  };
  const int rest = body(false, 0.0f), lit = body(false, 0.5f), off = body(true, 0.0f);
  EXPECT_GT(lit, rest + 40);
  EXPECT_LT(off, rest - 20);
  EXPECT_GT(off, 0);
}

TEST_F(Widgets, CheckboxShowsItsState) {
  int32_t value = 0;
  auto green = [&] {
    Frame(0.0f, 0.0f, false, [&] { UI_Checkbox(&value, 0.5f, 0.5f, 2.0f); });
    const auto p = Pixels();
    int n = 0;
    for (int y = 40; y < 80; y++)
      for (int x = 60; x < 100; x++) n += G(At(p, x, y)) > R(At(p, x, y)) + 60;
    return n;
  };
  EXPECT_EQ(green(), 0);
  value = 1;
  EXPECT_GT(green(), 20);   // the tick
}

TEST_F(Widgets, WindowDarkensWhatLiesBehind) {
  BeginFrame(0xFFC0C0C0u);
  UI_DrawWindow(0.5f, 0.5f, 0.25f, 0.25f, 1.0f);
  EndFrame();
  const auto p = Pixels();
  const uint32_t inside = At(p, 80, 60), outside = At(p, 10, 10);
  EXPECT_EQ(R(outside), 0xC0);
  EXPECT_LT(R(inside), 0x60);
  EXPECT_LT(G(inside), 0x80);
  // Greener than it is red: the colours the pattern is drawn with darken red and blue more.
  EXPECT_GT(G(inside), R(inside) + 20);
}

TEST_F(Widgets, RatingDrawsStarsOnlyForACount) {
  auto lit = [&](int32_t count) {
    BeginFrame(0xFF000000u);
    UI_DrawRating(count, "", 0.5f, 0.5f, 1.0f, 3.0f);
    EndFrame();
    const auto p = Pixels();
    int n = 0;
    for (uint32_t i = 0; i < W * H; i++) n += R(p[i]) > 100;
    return n;
  };
  EXPECT_EQ(lit(0), 0);
  EXPECT_GT(lit(3), 50);
}

TEST_F(Widgets, CaptionSitsInADarkBox) {
  BeginFrame(0xFFFFFFFFu);
  UI_DrawCaption("HI", 0.5f, 0.5f);
  EndFrame();
  const auto p = Pixels();
  EXPECT_LT(R(At(p, 66, 52)), 200);   // the box, darkened
  EXPECT_EQ(R(At(p, 10, 10)), 255);
}

}  // namespace
