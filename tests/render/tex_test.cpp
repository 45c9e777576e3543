// The texture table on the recording fake device, with tiny image files
// written by the test: slot names, loading, has-alpha and size, the point
// filter list, the full table and the stage cache after a reload.
#include <gtest/gtest.h>

#include <string>

#include "platform/gfx_fake.h"
#include "render/dev.h"
#include "render/tex.h"
#include "shell/fixture.h"
#include "shell/lmo.h"
#include "support/image_files.h"

namespace {
using namespace imagefiles;

// Drives the texture table with image files built in memory. A load looks the name up, takes its
// fixed slot or a free dynamic one, creates the texture on the fake device and records size and
// alpha in TextureSlots; the tests read that slot, the log and AppState.quit. The table, the point
// filter list and the stage cache are globals, so SetUp resets them all. TearDown releases the
// slots while the fake is still installed and only then detaches it.
class TexTest : public fixture::ShellTest {
protected:
  FakeGfxDevice device;

  void SetUp() override {
    ShellTest::SetUp();
    LOG_Open();
    // The broken-image test looks for an error by its name in the log, so the names have to be
    // registered first.
    GFX_RegisterResultNames();   // DEV_Init does this in the game
    DEV_Device = &device;
    TEX_Init();
    PointFilterList = PointFilterListRec{};
    DEV_ResetStateCache();
  }
  void TearDown() override {
    for (int id = 1; id < TEX_MAX; id++) TEX_Release(id);
    DEV_Device = nullptr;
    ShellTest::TearDown();
  }

  // The pixel buffer has four bytes per pixel even for an RGB file, so 2 x 2 pixels take 16 bytes.
  static Bytes RedPng() { return Png(2, 2, std::vector<uint8_t>(16, 255), PngKind::RGB); }
  static int32_t Load(const char* name, const Bytes& file) { return TEX_Load(name, file.data(), (int32_t)file.size()); }
};

TEST_F(TexTest, FixedSlotNames) {
  EXPECT_EQ(TEX_Find("TEX_NULL"), 0);   // slot 0 is never searched
  EXPECT_EQ(TEX_Find("TEX_FX_WHITE"), 1);
  // Lookup is case-sensitive, and 0 means not found. That is unambiguous because slot 0 can never
  // be a match.
  EXPECT_EQ(TEX_Find("tex_fx_white"), 0);
  // The numbered names fill unbroken runs: TEX_T_PAGE00 to PAGE34 take 22 to 56, and TEX_T_00 to
  // T_40 take 57 to 97. TEX_T_41 lies just past the end and has no slot.
  struct Case {
    const char* name;
    int32_t id;
  } cases[] = {
      {"TEX_FX_GLARE", 2}, {"TEX_FX_NOISE", 12}, {"TEX_ARROWON", 13}, {"TEX_BAR", 15}, {"TEX_BUTTON", 16},
      {"TEX_CHECKBOX", 17}, {"TEX_FONT_GAME", 18}, {"TEX_FONT_PLAINEX", 21}, {"TEX_T_PAGE00", 22},
      {"TEX_T_PAGE34", 56}, {"TEX_T_00", 57}, {"TEX_T_40", 97}, {"TEX_T_41", 0}, {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TEX_Find(c.name), c.id) << c.name;
  const int32_t before = TEX_FindCount;
  TEX_Find("TEX_BAR");
  EXPECT_EQ(TEX_FindCount, before + 1);
}

TEST_F(TexTest, FixedNamesLoadIntoTheirSlotsAndTheFirstImageStays) {
  const Bytes first = RedPng();
  // The second image has another size, so a width of 2 afterwards proves that the first one
  // stayed.
  const Bytes second = Png(4, 4, Pattern(4, 4, false), PngKind::RGB);
  EXPECT_EQ(Load("TEX_BAR", first), 15);
  GfxTexture* texture = TextureSlots[15].texture;
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(Load("TEX_BAR", second), 15);
  EXPECT_EQ(TextureSlots[15].texture, texture);
  EXPECT_EQ(TextureSlots[15].width, 2.0f);
  EXPECT_EQ(device.Count("CreateTexture"), 1);
}

TEST_F(TexTest, NewNamesTakeDynamicSlotsUntilTheTableIsFull) {
  const Bytes file = RedPng();
  EXPECT_EQ(Load("TEX_ROOM01", file), TEX_FIRST_DYNAMIC);
  EXPECT_EQ(Load("TEX_ROOM02", file), TEX_FIRST_DYNAMIC + 1);
  EXPECT_EQ(TEX_Find("TEX_ROOM02"), TEX_FIRST_DYNAMIC + 1);
  // Starts at 2 because two dynamic slots are already taken, and gives each image a new name,
  // since a known name would reuse its slot.
  for (int i = 2; i < TEX_MAX - TEX_FIRST_DYNAMIC; i++)
    ASSERT_EQ(Load(("TEX_N" + std::to_string(i)).c_str(), file), TEX_FIRST_DYNAMIC + i);
  // Filling the very last slot is still allowed. Only the next new name is fatal.
  EXPECT_EQ(AppState.quit, 0);
  // The 257th new name ends the run and stores nothing.
  EXPECT_EQ(Load("TEX_ONE_TOO_MANY", file), 0);
  EXPECT_EQ(AppState.quit, 1);
  EXPECT_NE(Log().find("Reached Max Textures : DT0"), std::string::npos);
  EXPECT_EQ(TEX_Find("TEX_ONE_TOO_MANY"), 0);
  EXPECT_EQ(TEX_FreeSlot(), 0);
}

TEST_F(TexTest, IdsBeyondTheTableAreFatal) {
  const Bytes file = RedPng();
  // Id 0 is refused quietly, whereas TEX_MAX, the first id past the table, also ends the run.
  EXPECT_EQ(TEX_CreateFromMemory(0, file.data(), (int32_t)file.size()), 0);
  EXPECT_EQ(AppState.quit, 0);
  EXPECT_EQ(TEX_CreateFromMemory(TEX_MAX, file.data(), (int32_t)file.size()), 0);
  EXPECT_EQ(AppState.quit, 1);
  EXPECT_NE(Log().find("Reached Max Textures : DT0"), std::string::npos);
}

TEST_F(TexTest, HasAlphaAndSizeFollowTheFileFormat) {
  const auto rgb = Pattern(6, 4, false), rgba = Pattern(6, 4, true);
  struct Case {
    const char* name;
    Bytes file;
    // The flag follows the pixel format, not the pixels: the 32-bit BMP counts as opaque, while
    // the grey PNG counts as having alpha.
    uint8_t hasAlpha;
  } cases[] = {
      {"TEX_A_PNGRGB", Png(6, 4, rgb, PngKind::RGB), 0},
      {"TEX_A_PNGRGBA", Png(6, 4, rgba, PngKind::RGBA), 1},
      {"TEX_A_PNGGREY", Png(6, 4, rgb, PngKind::Grey), 1},   // L8 is not among the opaque formats
      {"TEX_A_JPEG", Jpeg(6, 4, rgb, false), 0},
      {"TEX_A_BMP24", Bmp(6, 4, rgb, 24), 0},
      {"TEX_A_BMP32", Bmp(6, 4, rgb, 32), 0},
      {"TEX_A_TGA24", Tga(6, 4, rgb, 24, false, false), 0},
      {"TEX_A_TGA32", Tga(6, 4, rgba, 32, true, false), 1},
      {"TEX_A_PPM", Ppm(6, 4, rgb), 0},
      {"TEX_A_DXT1", DdsSolid(6, 4, 1, 0xF81F, 255), 0},
      {"TEX_A_DXT5", DdsSolid(6, 4, 5, 0xF81F, 128), 1},
  };
  for (const Case& c : cases) {
    const int32_t id = Load(c.name, c.file);
    ASSERT_GT(id, 0) << c.name;
    EXPECT_EQ(TextureSlots[id].hasAlpha, c.hasAlpha) << c.name;
    // Neither 6 here nor 640 and 480 in the next test is a power of two, so a size rounded up for
    // the device, such as 8, would be caught.
    EXPECT_EQ(TextureSlots[id].width, 6.0f) << c.name;
    EXPECT_EQ(TextureSlots[id].height, 4.0f) << c.name;
  }
}

TEST_F(TexTest, ALargeImageRecordsItsOwnSize) {
  const int32_t id = Load("TEX_BIG", Png(640, 480, std::vector<uint8_t>(640 * 480 * 4, 200), PngKind::RGB));
  EXPECT_EQ(TextureSlots[id].width, 640.0f);
  EXPECT_EQ(TextureSlots[id].height, 480.0f);
}

TEST_F(TexTest, ABrokenImageIsFatalWithTheId) {
  Bytes file = RedPng();
  // Half the file keeps the start of the image but loses its end, so creation fails while reading
  // it.
  file.resize(file.size() / 2);
  EXPECT_EQ(Load("TEX_BROKEN", file), 0);
  EXPECT_EQ(AppState.quit, 1);
  EXPECT_NE(Log().find("CreateFromFileInMemory : 353 : D3DXERR_INVALIDDATA"), std::string::npos);
}

TEST_F(TexTest, NamesThatDoNotFitAreRefused) {
  // 32 characters leave no room for the terminator, 31 just fit. A name that is too long is logged
  // and refused without ending the run.
  const std::string longName(32, 'X');
  EXPECT_EQ(Load(longName.c_str(), RedPng()), 0);
  EXPECT_EQ(AppState.quit, 0);
  EXPECT_NE(Log().find("TEX_Load : name too long"), std::string::npos);
  const std::string fits(31, 'Y');
  // Getting the first dynamic slot shows that the refused name did not use one up.
  EXPECT_EQ(Load(fits.c_str(), RedPng()), TEX_FIRST_DYNAMIC);
}

TEST_F(TexTest, ReleaseAndReloadShowTheNewImageOnTheStage) {
  const int32_t id = Load("TEX_T_00", RedPng());
  ASSERT_EQ(id, TEX_ID_T_00);
  DEV_SetTexture(id, 0);
  EXPECT_EQ(device.stageTexture[0], TextureSlots[id].texture);
  TEX_Release(id);
  EXPECT_EQ(TextureSlots[id].name[0], 0);   // fixed names are emptied too
  EXPECT_EQ(TextureSlots[id].texture, nullptr);
  // The texture was still bound to stage 0 when its slot was released, and no reference may be
  // left over.
  EXPECT_EQ(device.liveTextures, 0);
  // The page code renames the slot and loads a new picture into it.
  std::snprintf(TextureSlots[id].name, TEX_NAME_SIZE, "%s", "TEX_TITLE01");
  // Each temporary file lives until the end of the whole statement, so the data pointer stays
  // valid during the call.
  ASSERT_EQ(TEX_CreateFromMemory(id, RedPng().data(), (int32_t)RedPng().size()), id);
  device.ClearCalls();
  DEV_SetTexture(id, 0);
  // The id is the same as before, so the send would be dropped as a repeat if the release and
  // reload had left it in the stage cache.
  EXPECT_EQ(device.Count("SetTexture"), 1);   // the stage cache forgot the old image
  EXPECT_EQ(device.stageTexture[0], TextureSlots[id].texture);
}

TEST_F(TexTest, PointFilterList) {
  TEX_AddPointFiltered("TEX_TITLE01");
  // Differs only in case and is not added again: this list ignores case, unlike TEX_Find.
  TEX_AddPointFiltered("tex_title01");
  EXPECT_EQ(PointFilterList.count, 1);
  EXPECT_TRUE(TEX_IsPointFiltered("Tex_Title01"));
  EXPECT_FALSE(TEX_IsPointFiltered("TEX_TITLE02"));
  // Adds 119 names to the one already there. TEX_P99 is therefore the hundredth entry and the last
  // to fit.
  for (int i = 1; i < 120; i++) TEX_AddPointFiltered(("TEX_P" + std::to_string(i)).c_str());
  EXPECT_EQ(PointFilterList.count, TEX_MAX_POINT_FILTERED);
  EXPECT_TRUE(TEX_IsPointFiltered("TEX_P99"));
  EXPECT_FALSE(TEX_IsPointFiltered("TEX_P100"));   // the 101st name is ignored
}

TEST_F(TexTest, InitForgetsTexturesAndClearsTheDynamicSlots) {
  Load("TEX_ROOM01", RedPng());
  Load("TEX_FX_FIRE", RedPng());
  // TEX_Init drops its pointers, so the test saves them first. Afterwards these are the only way
  // to release the two textures.
  GfxTexture* kept[2] = {TextureSlots[TEX_FIRST_DYNAMIC].texture, TextureSlots[10].texture};
  TEX_Init();
  EXPECT_EQ(TEX_Find("TEX_ROOM01"), 0);
  // Fixed names are still found after the init, while the dynamic name is gone.
  EXPECT_EQ(TEX_Find("TEX_FX_FIRE"), 10);
  EXPECT_EQ(TextureSlots[10].texture, nullptr);
  for (GfxTexture* t : kept) t->Release();   // forgotten, not released, by TEX_Init
}

TEST_F(TexTest, TheArchiveLoadsTexItemsThroughTheTable) {
  const Bytes file = RedPng();
  EXPECT_EQ(TEX_LoadArchiveItem("TEX_FX_SMOKE", file.data(), (int32_t)file.size()), 11);
  EXPECT_NE(TextureSlots[11].texture, nullptr);
}

}  // namespace
