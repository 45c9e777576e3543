// Shared pieces of the interface suites: archives of our own items written
// and opened for a test, the language table and fonts emptied around it,
// fatal reports read back from the boxes they showed.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gfx_fake.h"
#include "render/dev.h"
#include "render/quad.h"
#include "render/state.h"
#include "render/tex.h"
#include "shell/cfg.h"
#include "shell/fixture.h"
#include "shell/key.h"
#include "shell/lmo.h"
#include "shell/paths.h"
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
    const std::string path = (dir / name).string();
    std::string error;
    ASSERT_TRUE(LMOW_Write(path, items, &error)) << error;
    ASSERT_TRUE(LMO_OpenArchive(path.c_str(), true));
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
