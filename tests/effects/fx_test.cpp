// Screen effects: flash weights and sums on the game's clock, the fade and
// the letterbox on the real clock, glare sprites on their material, the
// start-up and level-start resets and the device objects a reset releases
// (recording device); flashes and darkening read back from the real device.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "effects/cloth.h"
#include "effects/fx.h"
#include "effects/streamer.h"
#include "effects/water.h"
#include "render/render_fixture.h"
#include "scenery/hud.h"
#include "shell/maths.h"
#include "world/cam.h"

namespace {

using render_fixture::FakeDeviceTest;
using render_fixture::RealDeviceTest;

std::vector<std::string> gCalls;

// The effects keep their state in globals, so both ends of a test clear them. A leftover camera
// cut, for example, would make the next letterbox jump open.
class FxTest : public FakeDeviceTest {
protected:
  std::deque<std::string> texts;
  void SetUp() override {
    FakeDeviceTest::SetUp();
    Config.width = 800;
    Config.height = 600;
    CamState = CameraStateRec{};
    FX_ResetFlashes();
    FX_ResetScreen();
    // Flashes run on the scaled time, the fade and the letterbox on the smoothed time. Both start
    // at 0.1 s, and tests set the scaled one to 0 to show which clock an effect follows.
    FrameTimer.scaledFrameSeconds = 0.1f;
    FrameTimer.smoothedFrameSeconds = 0.1f;
    gCalls.clear();
  }
  void TearDown() override {
    CamState = CameraStateRec{};
    HudState = HudStateRec{};
    FX_ResetFlashes();
    FX_ResetScreen();
    // The slots hold buffers made on the fake device, so they are released before the base class's
    // teardown.
    FX_ReleaseDeviceObjects();
    FakeDeviceTest::TearDown();
  }
  // Counts the draws since the last ClearCalls, so a test clears the record just before the
  // drawing it wants to count.
  int Draws() const { return fake->Count("DrawPrimitiveUP"); }
};

/*---- flashes ----*/

TEST_F(FxTest, FlashesAreFoundByTheirExactNames) {
  const char* names[] = {"BIGBOMB_A", "BIGBOMB_B", "RED", "GREEN", "BLUE", "PURPLE", "YELLOW", "WHITE"};
  // The names stand in index order and the loop runs to FX_FLASHES, so a flash added to the table
  // needs its name added here, or the array is read past its end.
  for (int32_t i = 0; i < FX_FLASHES; i++) EXPECT_EQ(FX_FindFlash(names[i]), i) << names[i];
  EXPECT_EQ(FX_FindFlash("red"), -1);
  EXPECT_EQ(FX_FindFlash("PINK"), -1);
  EXPECT_EQ(FX_FindFlash(nullptr), -1);
  FX_Flash(-1);   // what FX FL does with an unknown name: nothing
  // FX_FLASHES is the first index past the table.
  FX_Flash(FX_FLASHES);
  FX_DrawFlashes();
  EXPECT_EQ(Draws(), 0);
}

TEST_F(FxTest, RedFadesOutOverItsDurationAndHoldsWhilePaused) {
  FX_Flash(FX_FLASH_RED);
  for (int frame = 0; frame < 8; frame++) {
    fake->ClearCalls();
    FX_DrawFlashes();
    // Red lasts 0.8 s, so a frame of 0.1 s takes off an eighth. The first draw is at full weight,
    // which means the time is taken off after drawing: frame 0 gives 0.45 and frame 4 gives 0.225.
    const float w = 1.0f - 0.125f * (float)frame;
    EXPECT_NEAR(FxFlashSum[0], 0.45f * w, 1e-5f) << "frame " << frame;
    EXPECT_EQ(FxFlashSum[1], 0.0f);
    EXPECT_EQ(Draws(), 1);
  }
  // Paused: the game's clock stands, the flash stays.
  FX_Flash(FX_FLASH_RED);
  FrameTimer.scaledFrameSeconds = 0.0f;
  for (int frame = 0; frame < 5; frame++) FX_DrawFlashes();
  EXPECT_NEAR(FxFlashSum[0], 0.45f, 1e-6f);
  // The first draw below is at full weight and leaves 0.4 s, the second is at 0.4 / 0.8 = half
  // weight and uses up the rest, and the third finds nothing to draw.
  FrameTimer.scaledFrameSeconds = 0.4f;
  FX_DrawFlashes();
  FX_DrawFlashes();
  const float last = FxFlashSum[0];
  EXPECT_NEAR(last, 0.45f * 0.5f, 1e-5f);
  fake->ClearCalls();
  FX_DrawFlashes();
  EXPECT_EQ(Draws(), 0) << "no flash runs";
  EXPECT_EQ(FxFlashSum[0], last) << "the sums keep their last values for the room lights";
}

TEST_F(FxTest, FlashesAddUpAndAreCapped) {
  FX_Flash(FX_FLASH_RED);
  FX_Flash(FX_FLASH_PURPLE);
  FrameTimer.scaledFrameSeconds = 0.2f;
  FX_DrawFlashes();
  // Red and purple each bring 0.45 of red, while only purple adds blue.
  EXPECT_NEAR(FxFlashSum[0], 0.9f, 1e-6f);
  EXPECT_NEAR(FxFlashSum[2], 0.45f, 1e-6f);
  FX_DrawFlashes();
  // Both flashes have 0.6 of their 0.8 s left, a weight of 0.75.
  EXPECT_NEAR(FxFlashSum[0], 0.9f * 0.75f, 1e-5f);
  // Starting a flash that still runs puts it back to full weight; it is not added a second time.
  // Red and purple make 0.9 again, and the bomb flash takes the sum over the cap of 1.
  FX_Flash(FX_FLASH_RED);
  FX_Flash(FX_FLASH_PURPLE);
  FX_Flash(FX_FLASH_BIGBOMB_A);
  FX_DrawFlashes();
  EXPECT_EQ(FxFlashSum[0], 1.0f);
  EXPECT_NEAR(FxFlashSum[1], 0.4f, 1e-6f);
  // The screen gets the summed colour, added.
  const Colour c = QuadScreen.c[0].colour;
  EXPECT_EQ((int)c.r, 255);
  // 0.4 * 255 = 102, so the sums reach the quad as plain colour bytes.
  EXPECT_EQ((int)c.g, 102);
  // One and one is additive blending: the flash brightens the picture and never replaces it.
  EXPECT_EQ(fake->rs[GFXRS_SRCBLEND], (uint32_t)GFXBLEND_ONE);
  EXPECT_EQ(fake->rs[GFXRS_DESTBLEND], (uint32_t)GFXBLEND_ONE);
  // Corner 3 lies on the right edge, at the width set in SetUp.
  EXPECT_FLOAT_EQ(QuadScreen.c[3].x, 800.0f);
  EXPECT_FLOAT_EQ(QuadScreen.c[0].z, FX_SCREEN_DEPTH);
  FX_ResetFlashes();
  EXPECT_EQ(FxFlashSum[0], 0.0f);
  for (const Flash& f : FxFlashes) EXPECT_EQ(f.timer, 0.0f);
}

TEST_F(FxTest, FlashesCountedInFramesRampUpAndDown) {
  // No flash of the table uses frames; the ramp works as it does for time.
  Flash saved = FxFlashes[FX_FLASH_WHITE];
  // A duration of 0 makes the flash count frames instead of seconds.
  FxFlashes[FX_FLASH_WHITE].duration = 0.0f;
  FxFlashes[FX_FLASH_WHITE].frameCount = 4;
  FxFlashes[FX_FLASH_WHITE].fadeFrames = 2;
  FX_Flash(FX_FLASH_WHITE);
  // The weights match the smaller of frames passed and frames left, divided by the two fade
  // frames. Counter 3 has 1 passed and gives 0.5, counter 2 has 2 of each and gives 1, and counter
  // 1 has 1 left and gives 0.5.
  const float want[] = {0.0f, 0.5f, 1.0f, 0.5f};   // counters 4, 3, 2, 1: up, then down
  for (float w : want) {
    FX_DrawFlashes();
    EXPECT_NEAR(FxFlashSum[0], 0.35f * w, 1e-6f);
  }
  fake->ClearCalls();
  FX_DrawFlashes();
  EXPECT_EQ(Draws(), 0);
  // The flash table is shared by the tests, and FX_ResetFlashes is only shown to clear timers, so
  // the row is put back by hand.
  FxFlashes[FX_FLASH_WHITE] = saved;
}

/*---- fade and letterbox ----*/

TEST_F(FxTest, AOneSecondFadeDarkensOnAnEase) {
  // The arguments are the darkness to reach, the darkness to start from and the seconds. The
  // opposite fade below, 0 from 1, has the first two swapped.
  FX_StartFade(1.0f, 0.0f, 1.0f);
  for (int frame = 1; frame <= 10; frame++) {
    FX_DrawFade();
    const float f = 0.1f * (float)frame;
    // Half way, a symmetric ease is at one half. This checks the value without relying on
    // MATH_EaseInOut, which the other frames compare against.
    if (frame == 5) {
      EXPECT_NEAR(FxFade.darkness, 0.5f, 1e-5f);
    }
    if (frame < 10) {
      EXPECT_NEAR(FxFade.darkness, MATH_EaseInOut(f), 1e-5f);
      EXPECT_FALSE(FX_FadeComplete()) << "frame " << frame;
    }
  }
  EXPECT_NEAR(FxFade.darkness, 1.0f, 1e-6f);
  EXPECT_TRUE(FX_FadeComplete());
  EXPECT_EQ(FxFade.duration, 0.0f) << "the fade has stopped";
  // A finished fade holds its last darkness, so the screen stays black until another fade starts
  // or the screen is reset.
  for (int frame = 0; frame < 5; frame++) FX_DrawFade();
  EXPECT_NEAR(FxFade.darkness, 1.0f, 1e-6f) << "and stays dark";

  FrameTimer.scaledFrameSeconds = 0.0f;   // the game's pause does not hold a fade
  FX_StartFade(0.0f, 1.0f, 1.0f);
  for (int frame = 0; frame < 5; frame++) FX_DrawFade();
  EXPECT_NEAR(FxFade.darkness, 0.5f, 1e-5f);
  for (int frame = 0; frame < 5; frame++) FX_DrawFade();
  // Exactly 0 is expected, not nearly 0, because a tiny remainder would keep the full-screen quad
  // being drawn.
  EXPECT_EQ(FxFade.darkness, 0.0f);
  fake->ClearCalls();
  FX_DrawFade();
  EXPECT_EQ(Draws(), 0) << "a clear screen draws nothing";
}

TEST_F(FxTest, TheLetterboxOpensInAQuarterAndClosesInHalfASecond) {
  // The level opens at 2 a second and closes at 1 a second, between 0 and 0.5. At 0.05 s a frame
  // that is 0.1 up or 0.05 down. The game's clock stands still to show that it plays no part.
  FrameTimer.smoothedFrameSeconds = 0.05f;
  FrameTimer.scaledFrameSeconds = 0.0f;
  FX_SetLetterbox(true);
  // The level is full after five frames; the sixth shows that it stops there.
  for (int frame = 1; frame <= 6; frame++) {
    fake->ClearCalls();
    FX_DrawLetterbox();
    EXPECT_NEAR(FxLetterbox.level, std::min(0.5f, 0.1f * (float)frame), 1e-5f);
    EXPECT_EQ(Draws(), 4) << "two bars and their edges";
  }
  FX_SetLetterbox(false);
  // Nine frames leave 0.05. The tenth draw, below, brings the level to 0 and draws nothing, so the
  // level is moved before the bars are drawn.
  for (int frame = 1; frame <= 9; frame++) {
    FX_DrawLetterbox();
    EXPECT_NEAR(FxLetterbox.level, 0.5f - 0.05f * (float)frame, 1e-5f);
  }
  fake->ClearCalls();
  FX_DrawLetterbox();
  EXPECT_EQ(FxLetterbox.level, 0.0f);
  EXPECT_EQ(Draws(), 0);

  // A camera cut opens and closes it at once.
  CamState.cut = 1;
  FX_SetLetterbox(true);
  // One draw takes the level from 0 to 0.5, where the timed opening would have reached only 0.1.
  FX_DrawLetterbox();
  EXPECT_EQ(FxLetterbox.level, 0.5f);
  FX_SetLetterbox(false);
  fake->ClearCalls();
  FX_DrawLetterbox();
  EXPECT_EQ(FxLetterbox.level, 0.0f);
  EXPECT_EQ(Draws(), 0);
}

TEST_F(FxTest, ScreenEffectsDrawTheLetterboxThenTheFade) {
  FX_SetLetterbox(true);
  FX_StartFade(1.0f, 0.0f, 1.0f);
  FX_DrawScreenEffects();
  // Four draws for the letterbox and one for the fade. Both levels have already left 0 in this
  // first frame, or their draws would be missing.
  EXPECT_EQ(Draws(), 5);
  // QuadScreen is shared by the screen effects, so after the call it still holds the last quad
  // drawn.
  EXPECT_FLOAT_EQ(QuadScreen.c[0].z, FX_SCREEN_DEPTH) << "the fade comes last";
  EXPECT_EQ(fake->tss[0][GFXTSS_COLOROP], (uint32_t)GFXTOP_MODULATE2X) << "the stage is put back";
}

/*---- resets ----*/

TEST_F(FxTest, StartUpAndLevelStartReachTheirModules) {
  HudState.pause = 1;
  HudState.pauseFade = 0.7f;
  // Entries of both tables are spoiled first, so the values checked later must come from FX_Init.
  WaterAlphaRamp[0] = WaterShadeFlat[7] = 0;
  Streamers[3].active = 1;
  StreamerCurrent = &Streamers[3];
  // FX_Init clears the cloth records without freeing their points, so the test keeps this pointer
  // and frees the memory itself.
  ClothPoint* kept = (ClothPoint*)MEM_Calloc(sizeof(ClothPoint) * 4, "Points For Cloth");
  Cloths[2].active = 1;
  Cloths[2].points = kept;
  FX_Init();
  FX_InitHud();
  EXPECT_EQ(HudState.pause, 0) << "the HUD starts unpaused";
  EXPECT_EQ(HudState.pauseFade, 0.0f);
  EXPECT_EQ(WaterAlphaRamp[0], 0xFD000000u) << "255 cubed, bits 16 to 23, in the top byte";
  // Entry i is the cube of 255 - i, cut down to its top byte. For 128 that is 127 cubed = 2048383
  // = 0x1F417F, which leaves 0x1F.
  EXPECT_EQ(WaterAlphaRamp[128], 0x1F000000u) << "127 cubed";
  EXPECT_EQ(WaterAlphaRamp[255], 0u);
  // The flat table has the full value here, where the ramp at entry 7 would already be down to 248
  // cubed, or 0xE8.
  EXPECT_EQ(WaterShadeFlat[7], 0xFD000000u);
  EXPECT_EQ(Streamers[3].active, 0);
  EXPECT_EQ(StreamerCurrent, nullptr);
  EXPECT_EQ(Cloths[2].active, 0) << "the record is cleared (its points were the test's)";
  MEM_Free(kept, "Points For Cloth");

  Streamers[0].active = 1;
  Cloths[0].active = 1;
  // This time the cloth owns its points: a level start has to free them, unlike FX_Init above.
  Cloths[0].points = (ClothPoint*)MEM_Calloc(sizeof(ClothPoint) * 4, "Points For Cloth");
  FX_ResetAll();
  EXPECT_EQ(Streamers[0].active, 0);
  EXPECT_EQ(Cloths[0].active, 0);
  EXPECT_EQ(Cloths[0].points, nullptr) << "freed before the table is cleared";
}

// A level start resets the letterbox and the flashes but not the fade the
// mode change has just begun.
TEST_F(FxTest, ALevelStartKeepsTheModeChangesFadeIn) {
  // The order of a mode change: fade to black, start the fade back in, then start the level.
  FX_StartFade(1.0f, 0.0f, 1.0f);
  for (int i = 0; i < 10; i++) FX_DrawFade();
  ASSERT_TRUE(FX_FadeComplete());
  FX_StartFade(0.0f, 1.0f, 1.0f);   // the new mode fades in...
  FX_SetLetterbox(true);
  // The level is set directly, which saves the frames of the opening.
  FxLetterbox.level = 0.5f;
  FX_Flash(FX_FLASH_RED);
  FX_DrawFlashes();
  FX_ResetAll();                    // ...and starts its level
  EXPECT_EQ(FxLetterbox.on, 0);
  EXPECT_EQ(FxLetterbox.level, 0.0f);
  EXPECT_EQ(FxFlashSum[0], 0.0f);
  EXPECT_EQ(FxFlashes[FX_FLASH_RED].timer, 0.0f);
  FX_DrawFade();
  // One frame of 0.1 s into the new fade. Had the level start cleared it, the darkness would be 0
  // and the picture would appear at once.
  EXPECT_NEAR(FxFade.darkness, 1.0f - MATH_EaseInOut(0.1f), 1e-5f) << "still fading in from black";
  // This reset does clear the fade, so it belongs to start-up and tests and not to a level start.
  FX_ResetScreen();
  EXPECT_EQ(FxFade.darkness, 0.0f);
  EXPECT_EQ(FxFade.duration, 0.0f);
}

TEST_F(FxTest, DeviceObjectsGoBeforeEveryDeviceReset) {
  GfxVertexBuffer* a = nullptr;
  GfxVertexBuffer* b = nullptr;
  ASSERT_EQ(fake->CreateVertexBuffer(64, 0, MTL_FVF_PNCT, GFXPOOL_DEFAULT, &a), GFX_OK);
  ASSERT_EQ(fake->CreateVertexBuffer(64, 0, MTL_FVF_PNCT, GFXPOOL_DEFAULT, &b), GFX_OK);
  // From here the slots own the buffers. The local pointers must not be used after the release,
  // and a is filled again before its next use.
  FxDeviceObjects[0] = a;
  FxDeviceObjects[1] = b;
  ASSERT_EQ(fake->liveDefaultBuffers, 2);
  // The release is asked for through the device's own function, which shows that the effects are
  // reached from there.
  DEV_ReleaseBuffers();
  EXPECT_EQ(fake->liveDefaultBuffers, 0);
  EXPECT_EQ(FxDeviceObjects[0], nullptr);
  EXPECT_EQ(FxDeviceObjects[1], nullptr);
  FX_ReleaseDeviceObjects();   // empty slots: nothing
  ASSERT_EQ(fake->CreateVertexBuffer(64, 0, MTL_FVF_PNCT, GFXPOOL_DEFAULT, &a), GFX_OK);
  // Only the second slot is filled, so the release has to go past an empty first slot.
  FxDeviceObjects[1] = a;
  FX_ResetAll();
  EXPECT_EQ(fake->liveDefaultBuffers, 0) << "a level start releases them too";
}

TEST_F(FxTest, QuadMaterialsAreOnlyWorldQuadOnes) {
  const int32_t world = MTL_Create("MTL_W", MTL_KIND_QUAD_PNCT, 60);
  const int32_t screen = MTL_Create("MTL_S", MTL_KIND_QUAD_PRCT, 60);
  EXPECT_NE(FX_GetQuadMaterial(world), nullptr);
  EXPECT_EQ(FX_GetQuadMaterial(screen), nullptr);
  // Index 0 stands for no material, the value a successful MTL_Create never gives in these tests.
  EXPECT_EQ(FX_GetQuadMaterial(0), nullptr);
}

/*---- glare ----*/

class GlareTest : public FxTest {
protected:
  void SetUp() override {
    FxTest::SetUp();
    // The centre of this viewport, (400, 300), is where a point on the camera's axis must appear.
    VIEW_SetViewport(0, 0, 800, 600, 0.0f, 1.0f);
  }
  // The eye sits on the -y axis and looks along +y, so the origin is straight ahead at the given
  // distance. The new camera counts only once VIEW_Apply has run.
  void Look(float distance) {
    ViewCamera.eye = Vector{0, -distance, 0};
    ViewCamera.direction = Vector{0, 1, 0};
    ViewCamera.up = Vector{0, 0, 1};
    VIEW_Apply();
  }
  // The queued glare quads' four corners, newest last.
  std::vector<PRCT_Vect> Queued() {
    std::vector<PRCT_Vect> out;
    MRM_QuadPRCT* q = MTL_GetQuadPRCT(MTL_Find("MTL_FX_GLARE"));
    if (!q) return out;
    // Each quad is queued as two triangles, six vertices. Vertices 0, 1, 2 and 5 are its corners;
    // 3 and 4 repeat corners and are skipped.
    for (QuadBuffer_PRCT* b = q->head; b; b = b->next)
      for (int32_t i = 0; i + 5 < b->used; i += 6)
        out.insert(out.end(), {b->vertices[i], b->vertices[i + 1], b->vertices[i + 2], b->vertices[i + 5]});
    return out;
  }
};

TEST_F(GlareTest, AGlareShrinksWithDistanceAndShowsItsCell) {
  ASSERT_NE(MTL_Create("MTL_FX_GLARE", MTL_KIND_QUAD_PRCT, 90), 0);
  MEM_F_Reset();
  Look(5);
  // Cell 3 of a sheet of two by two cells starts at u = v = 0.5. The next glare uses cell 0, which
  // starts at 0.
  FX_DrawGlare(Vector{0, 0, 0}, 3, 0.0f, 1.0f, 0.5f, 1.0f, 0.0f);
  Look(10);
  FX_DrawGlare(Vector{0, 0, 0}, 0, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f);
  const std::vector<PRCT_Vect> v = Queued();
  ASSERT_EQ(v.size(), 8u);
  // Corners 0 to 3 belong to the first glare, seen from 5 away, and 4 to 7 to the second, seen
  // from 10.
  const float near = v[1].x - v[0].x, far = v[5].x - v[4].x;
  EXPECT_GT(near, 100.0f);
  EXPECT_NEAR(far, near / 2, 1.0f) << "twice as far, half the size";
  EXPECT_NEAR(v[3].y - v[0].y, near, 0.01f) << "square in pixels";
  EXPECT_NEAR((v[0].x + v[3].x) / 2, 400.0f, 0.01f) << "centred on the point";
  EXPECT_NEAR((v[0].y + v[3].y) / 2, 300.0f, 0.01f);
  EXPECT_FLOAT_EQ(v[0].u, 0.5f);
  EXPECT_FLOAT_EQ(v[0].v, 0.5f);
  EXPECT_FLOAT_EQ(v[3].u, 1.0f);
  EXPECT_FLOAT_EQ(v[4].u, 0.0f);
  EXPECT_FLOAT_EQ(v[7].v, 0.5f);
  EXPECT_EQ((int)v[0].colour.g, 255);
  // 0.5 * 255 = 127.5, cut off to 127.
  EXPECT_EQ((int)v[0].colour.b, 127);
  EXPECT_GT(v[0].z, 0.0f);
  EXPECT_LT(v[0].z, 1.0f);
  EXPECT_GT(v[4].z, v[0].z) << "the farther one is deeper";

  // Moved toward the camera by the offset: nearer, so larger.
  FX_DrawGlare(Vector{0, 0, 0}, 0, 1.0f, 1.0f, 1.0f, 1.0f, -5.0f);
  ASSERT_EQ(Queued().size(), 12u);
  // The camera is 10 away and the offset brings the glare 5 closer, so it matches the size of the
  // first one.
  EXPECT_NEAR(Queued()[9].x - Queued()[8].x, near, 1.0f);
  // Behind the eye: nothing.
  FX_DrawGlare(Vector{0, -20, 0}, 0, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f);
  // The eye is at y = -10 and the point at y = -20, so nothing may be queued.
  EXPECT_EQ(Queued().size(), 12u);
  MTL_ClearAll();
}

TEST_F(GlareTest, AGlareNeedsAScreenQuadMaterial) {
  MEM_F_Reset();
  Look(5);
  FX_DrawGlare(Vector{0, 0, 0}, 0, 1, 1, 1, 1, 0);   // no material at all
  // The name is right but the kind is for world quads, whose vertices differ from the screen
  // vertices a glare makes, so the glare has to be dropped.
  ASSERT_NE(MTL_Create("MTL_FX_GLARE", MTL_KIND_QUAD_PNCT, 90), 0);
  FX_DrawGlare(Vector{0, 0, 0}, 0, 1, 1, 1, 1, 0);
  EXPECT_FALSE(MTL_Get(MTL_Find("MTL_FX_GLARE"))->HasQueue());
}

/*---- on the real device ----*/

class FxDeviceTest : public RealDeviceTest {
protected:
  void SetUp() override {
    RealDeviceTest::SetUp();
    // A skip in the base class ends only its own SetUp; without this return the rest would still
    // run.
    if (IsSkipped()) return;
    FX_ResetFlashes();
    FX_ResetScreen();
    // With both clocks at 0, an effect keeps its level from frame to frame unless a test moves the
    // time.
    FrameTimer.scaledFrameSeconds = 0.0f;
    FrameTimer.smoothedFrameSeconds = 0.0f;
  }
  void TearDown() override {
    FX_ResetFlashes();
    FX_ResetScreen();
    RealDeviceTest::TearDown();
  }
  // A frame cleared to a grey, the screen phase's states, then the drawing.
  template <class F>
  uint32_t Centre(uint32_t grey, F draw) {
    BeginFrame(0xFF000000u | grey << 16 | grey << 8 | grey);
    MTL_RenderAll();
    draw();
    EndFrame();
    const std::vector<uint32_t> p = Pixels();
    return At(p, W / 2, H / 2);
  }
};

TEST_F(FxDeviceTest, AFlashTintsTheScreen) {
  FX_Flash(FX_FLASH_RED);
  // 0.45 * 255 is about 114, added to the grey of 60. The other channels must not move at all.
  const uint32_t red = Centre(60, [] { FX_DrawFlashes(); });
  EXPECT_NEAR(render_fixture::R(red), 60 + 114, 2) << "0.45 of full red added" << std::hex << red;
  EXPECT_EQ(render_fixture::G(red), 60);
  EXPECT_EQ(render_fixture::B(red), 60);
  FX_Flash(FX_FLASH_BLUE);
  FX_Flash(FX_FLASH_GREEN);
  // The game's clock stands, so red would still be at full weight; it is ended by hand.
  FxFlashes[FX_FLASH_RED].timer = 0.0f;
  const uint32_t cyan = Centre(60, [] { FX_DrawFlashes(); });
  EXPECT_EQ(render_fixture::R(cyan), 60);
  EXPECT_NEAR(render_fixture::G(cyan), 60 + 114, 2);
  EXPECT_NEAR(render_fixture::B(cyan), 60 + 114, 2);
}

TEST_F(FxDeviceTest, DarkeningTakesItsShareOfTheBrightness) {
  // Darkness 0.5 leaves half of the picture: 200 becomes 100.
  const uint32_t half = Centre(200, [] { FX_DrawFadeLevel(0.5f, FX_SCREEN_DEPTH); });
  EXPECT_NEAR(render_fixture::R(half), 100, 2) << std::hex << half;
  EXPECT_NEAR(render_fixture::B(half), 100, 2);
  const uint32_t black = Centre(200, [] { FX_DrawFadeLevel(1.0f, FX_SCREEN_DEPTH); });
  EXPECT_EQ(black & 0xFFFFFF, 0u);
  // The fade half way through a second.
  FX_StartFade(1.0f, 0.0f, 1.0f);
  FrameTimer.smoothedFrameSeconds = 0.5f;
  const uint32_t fading = Centre(200, [] { FX_DrawScreenEffects(); });
  EXPECT_NEAR(render_fixture::G(fading), 100, 2);
  // The second half second completes the fade, so the same grey now comes out black.
  FrameTimer.smoothedFrameSeconds = 0.5f;
  const uint32_t dark = Centre(200, [] { FX_DrawScreenEffects(); });
  EXPECT_EQ(dark & 0xFFFFFF, 0u);
}

TEST_F(FxDeviceTest, TheLetterboxBlacksOutTopAndBottom) {
  FX_SetLetterbox(true);
  // Fully open from the start; with the real clock at 0 the draw leaves the level there.
  FxLetterbox.level = 0.5f;
  BeginFrame(0xFF808080u);
  FX_DrawLetterbox();
  EndFrame();
  const std::vector<uint32_t> p = Pixels();
  // Half level is the bars' full strength: the picture there is taken away.
  for (int y : {5, (int)H - 5}) {
    const uint32_t bar = At(p, W / 2, y);
    EXPECT_LE(render_fixture::R(bar), 2) << "y " << y;
    EXPECT_LE(render_fixture::G(bar), 2) << "y " << y;
    EXPECT_LE(render_fixture::B(bar), 2) << "y " << y;
  }
  EXPECT_EQ(At(p, W / 2, H / 2) & 0xFFFFFF, 0x808080u) << "the picture between";
}

}  // namespace
