// Shared pieces of the interface suites: archives of our own items written
// and opened for a test, the language table and fonts emptied around it,
// fatal reports read back from the boxes they showed.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio_fake.h"
#include "platform/gfx_fake.h"
#include "render/dev.h"
#include "render/quad.h"
#include "render/tex.h"
#include "shell/cfg.h"
#include "shell/fixture.h"
#include "shell/key.h"
#include "shell/lmo.h"
#include "shell/mouse.h"
#include "shell/paths.h"
#include "sound/snd.h"
#include "tools/lib/lmo_write.h"
#include "tools/lib/png_write.h"
#include "ui/font.h"
#include "ui/lang.h"
#include "ui/text.h"

namespace ui_fixture {

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The UTF-8 byte-order mark and the text.
inline std::string Bom(const std::string& text) { return "\xEF\xBB\xBF" + text; }

// Language, parameters, fonts and the text state as at start.
inline void ResetText() {
  LANG_Free();
  LANG_Id = LANG_EN;
  LANG_Loose = 0;
  TEXT_ClearParams();
  FONT_Reset();
  TextState.charLimit = -1;
  TEXT_ResetState();
}

// Writes an archive of these items into a folder and registers it.
inline void OpenArchiveIn(const std::filesystem::path& dir, const std::vector<LmoWriteItem>& items,
                          const std::string& name = "test.lmo") {
  const std::string path = (dir / name).string();
  std::string error;
  ASSERT_TRUE(LMOW_Write(path, items, &error)) << error;
  ASSERT_TRUE(LMO_OpenArchive(path.c_str(), true));
}

// Our widget textures and game font from the archive the build packs, in
// the texture table and the font slots.
inline void LoadWidgetArt() {
  ASSERT_TRUE(LMO_OpenArchive(ZEMBROLA_BINARY_DIR "/Zembrola.lmo", true));
  for (const char* name : {"TEX_BUTTON", "TEX_CHECKBOX", "TEX_BAR", "TEX_ARROWOFF", "TEX_ARROWON", "TEX_WINDOW",
                           "TEX_MENUBUTTON", "TEX_FONT_GAME", "TEX_FONT_GAME_256"}) {
    ASSERT_NE(LMO_LoadCID(name, false), nullptr) << name;
    ASSERT_NE(TEX_Load(name, LmoCurrentItem.data, LmoCurrentItem.size), 0) << name;
  }
  FONT_LoadAll();
}

// The device reset into a window of that size on the test display.
inline void ResizeWindow(int32_t width, int32_t height) {
  DEV_DesktopMode = GfxDisplayMode{1280, 1024, 60, GFXFMT_X8R8G8B8};
  Config.windowed = 1;
  Config.width = width;
  Config.height = height;
  ASSERT_TRUE(DEV_Reset("test"));
}

// Sound on the recording fake device, and back to none.
inline void StartFakeSound() {
  SND_ResetState();
  FAKEAUDIO_Install();
  AppState.inputFocus = 1;
  ASSERT_TRUE(SND_Init());
}
inline void StopFakeSound() {
  SND_Destroy();
  SND_ResetState();
  FAKEAUDIO_Remove();
}

// Language and fonts start and end empty; the log is open in the test's
// data folder, which is also the install folder.
class UiTest : public fixture::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    LOG_Open();
    UTF_Copy(SYS_InstallPath, SYS_PATH_MAX, UTF_FromUtf8(dir.string()).c_str());
    KeyState = KeyStateRec{};
    ResetText();
  }
  void TearDown() override {
    ResetText();
    LMO_Shutdown();
    SYS_InstallPath[0] = 0;
    ShellTest::TearDown();
  }
  static void ResetText() { ui_fixture::ResetText(); }

  // Writes an archive of these items into the test's folder and registers it.
  void OpenArchive(const std::vector<LmoWriteItem>& items, const std::string& name = "test.lmo") {
    OpenArchiveIn(dir, items, name);
  }

  // The text of the first fatal report, empty when none was shown.
  static std::string Fatal() {
    for (const fixture::Box& b : fixture::boxes) {
      const size_t open = b.text.find('"');
      const size_t close = b.text.rfind('"');
      if (open != std::string::npos && close > open) return b.text.substr(open + 1, close - open - 1);
    }
    return "";
  }
};

// The mouse as MOUSE_Update leaves it: at (x, y), the left button down or
// up, just pressed when it went down since the last call.
inline void SetMouse(float x, float y, bool down) {
  MouseButtonRec& left = MouseState.button[MOUSE_LEFT];
  MouseState.x = x;
  MouseState.y = y;
  left.justPressed = down && !left.down;
  left.down = down;
}

// Every glyph of the test font advances 16 pixels of a 64-pixel texture; the
// blank (the first glyph) half of that. At x size 1 and scale 1: 0.25 and 0.125.
inline std::string TestDefinition() {
  std::string d = "32 0 0 0 0 16 0 0 0\n";
  for (int c : {(int)'?', (int)'A', (int)'B', (int)'C', (int)'D', (int)'a', (int)'-', 0xE9})
    d += std::to_string(c) + " 16 16 0 8 16 0 0 0\n";
  return d + "0 0 0 0 0 0 0 0 -1\n";
}

// Loads the test font into slot 0 with scale 1 and line height 0.3.
inline void LoadTestFont(int32_t texture) {
  std::string d = TestDefinition();
  ASSERT_TRUE(FONT_ReadDefinition(&FontSlots[0], d.data(), 64, 64, 0, 0));
  FontSlots[0].texture = texture;
  FontSlots[0].scale = 1.0f;
  FontSlots[0].lineHeight = 0.3f;
  ASSERT_EQ(FONT_Select(0), 0);
}

// An opaque white PNG of the given size.
inline std::vector<uint8_t> WhitePng(int w, int h) {
  RgbaImage image;
  image.width = w;
  image.height = h;
  image.pixels.assign((size_t)w * (size_t)h * 4, 255);
  std::vector<uint8_t> out;
  EXPECT_TRUE(PNGW_Encode(image, &out));
  return out;
}

// The same with the recording device: textures load into it, calls are counted.
class FakeDeviceTest : public UiTest {
 protected:
  FakeGfxDevice fake;
  void SetUp() override {
    UiTest::SetUp();
    Config = ConfigRec{};
    DEV_Device = &fake;
    TEX_Init();
    DEV_ResetStateCache();
    QUAD_InitRHW();
  }
  void TearDown() override {
    for (TextureSlot& slot : TextureSlots)
      if (slot.texture) slot.texture->Release();
    TEX_Init();
    DEV_Device = nullptr;
    UiTest::TearDown();
  }
  int32_t Texture(const char* name, int w, int h) {
    const std::vector<uint8_t> png = WhitePng(w, h);
    const int32_t id = TEX_Load(name, png.data(), (int32_t)png.size());
    EXPECT_NE(id, 0) << name;
    return id;
  }
  int Count(const std::string& name) const {
    int n = 0;
    for (const FakeGfxCall& c : fake.calls) n += c.name == name;
    return n;
  }
};

inline std::string Narrow(const char16_t* text) {
  return text ? UTF_ToUtf8(std::u16string_view(text, UTF_Len(text))) : std::string("(none)");
}

}  // namespace ui_fixture
