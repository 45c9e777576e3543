// The game's pages on the real device: the built archive's widget art,
// font, texts and pages loaded into an 800 x 600 window, and frames run one
// at a time with the mouse and keys set by the test.
#pragma once
#include <gtest/gtest.h>

#include "render/render_fixture.h"
#include "shell/key.h"
#include "shell/mouse.h"
#include "ui/page.h"
#include "ui/ui_fixture.h"
#include "ui/widget.h"

namespace pages_fixture {

class PageDeviceTest : public render_fixture::RealDeviceTest {
 protected:
  void SetUp() override {
    RealDeviceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ui_fixture::ResetText();
    for (int32_t i = 0; i < PAGE_SLOTS; i++) PAGE_ConstructSlot(i);
    ui_fixture::LoadWidgetArt();
    if (HasFatalFailure()) return;
    LANG_Load();
    MouseState = MouseStateRec{};
    KeyState = KeyStateRec{};
    FrameTimer.smoothedFrameSeconds = FrameTimer.scaledFrameSeconds = 0.01f;
    WidgetState.hoverSound = WidgetState.clickSound = WidgetState.typeSound = 0;
    ui_fixture::ResizeWindow(800, 600);
    UI_Reset();
  }
  void TearDown() override {
    for (int32_t i = 0; i < PAGE_SLOTS; i++) PAGE_ConstructSlot(i);
    ui_fixture::ResetText();
    if (DEV_Device) {
      Config.windowed = 1;
      DEV_Reset("test end");
    }
    RealDeviceTest::TearDown();
  }

  // What the screen under test does in a frame; gives its answer.
  virtual bool Screen() = 0;

  bool Frame(float x = 0.0f, float y = 0.0f, bool down = false) {
    ui_fixture::SetMouse(x, y, down);
    EXPECT_TRUE(DEV_BeginScene());
    DEV_SetViewport(-1, -1);
    DEV_Clear(true, 0, 0, 0);
    DEV_SetDefaultStates();
    UI_BeginFrame();
    const bool answer = Screen();
    DEV_EndScene();
    KEY_ClearPressed();
    MouseState.doubleClick = 0;
    return answer;
  }
  // Hover, press and release on a named element of a slot; true when any of the frames answered true.
  bool Click(int32_t slot, const char* name) {
    const PageText* t = PAGE_FindText(name, slot);
    EXPECT_NE(t, nullptr) << name;
    if (!t) return false;
    const float x = t->x, y = t->y;
    bool answer = Frame(x, y, false);
    answer |= Frame(x, y, true);
    return answer | Frame(x, y, false);
  }
  // Hover, press and release at a point.
  void ClickAt(float x, float y) {
    Frame(x, y, false);
    Frame(x, y, true);
    Frame(x, y, false);
  }
  // One frame with a key pressed.
  bool Key(uint32_t virtualKey) {
    KEY_OnKey(virtualKey, 1);
    const bool answer = Frame();
    KEY_OnKey(virtualKey, 0);
    return answer;
  }
};

}  // namespace pages_fixture
