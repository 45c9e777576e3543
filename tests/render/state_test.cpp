// The render-state cache against the recording fake: what reaches the
// device, in which order, and what is suppressed.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gfx_fake.h"
#include "render/dev.h"
#include "render/tex.h"
#include "shell/fixture.h"

namespace {

// Checks the render-state layer through what a fake device records: a test calls DEV_ functions,
// then reads the fake's ordered call list, its count per call name, or the values it last
// received. The layer keeps its state in globals (DEV_Device, StateCache, DEV_Lights,
// TextureSlots), so SetUp installs the fake, resets the caches and zeroes the light records before
// each test. The call list is emptied last, so counts start at zero and add up until the next
// ClearCalls.
class StateTest : public fixture::ShellTest {
protected:
  FakeGfxDevice device;
  int liveTextures = 0;
  uint8_t white[4] = {255, 255, 255, 255};

  void SetUp() override {
    ShellTest::SetUp();
    LOG_Open();
    DEV_Device = &device;
    TEX_Init();
    DEV_ResetStateCache();
    for (GfxLight& l : DEV_Lights) std::memset(&l, 0, sizeof l);
    device.ClearCalls();
  }
  void TearDown() override {
    // The slots are emptied without a Release, so a test that puts a texture into one keeps
    // ownership and must release it itself.
    for (int id = 1; id < TEX_MAX; id++) TextureSlots[id].texture = nullptr;
    // The fake is a member of the fixture and dies with it, so the global pointer must not outlive
    // the test.
    DEV_Device = nullptr;
    ShellTest::TearDown();
  }

  std::vector<FakeGfxCall> RenderStates() const {
    std::vector<FakeGfxCall> out;
    for (const FakeGfxCall& c : device.calls)
      if (c.name == "SetRenderState") out.push_back(c);
    return out;
  }
};

// Render states carry floats as raw 32-bit patterns, so expected values need the same bits, not a
// numeric conversion: Bits(10) is 0x41200000, not 10.
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

/*---- the cache ----*/

TEST_F(StateTest, EqualValuesAreNotSentAgainUntilTheCacheIsReset) {
  DEV_SetRenderState(GFXRS_ZENABLE, 1);
  DEV_SetRenderState(GFXRS_ZENABLE, 1);
  DEV_SetRenderState(GFXRS_ZENABLE, 0);
  DEV_SetStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE);
  DEV_SetStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE);
  DEV_SetFVF(GFXFVF_PNCT);
  DEV_SetFVF(GFXFVF_PNCT);
  // Three calls give two sends: 1 goes out, the repeated 1 is dropped, and 0 differs from the
  // cached value.
  EXPECT_EQ(device.Count("SetRenderState"), 2);
  EXPECT_EQ(device.Count("SetTextureStageState"), 1);
  EXPECT_EQ(device.Count("SetVertexShader"), 1);
  DEV_ResetStateCache();
  // The device already holds 0 here, yet the value must go out, because after a reset the cache no
  // longer claims to know what the device has.
  DEV_SetRenderState(GFXRS_ZENABLE, 0);
  DEV_SetStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE);
  DEV_SetFVF(GFXFVF_PNCT);
  EXPECT_EQ(device.Count("SetRenderState"), 3);
  EXPECT_EQ(device.Count("SetTextureStageState"), 2);
  EXPECT_EQ(device.Count("SetVertexShader"), 2);
}

TEST_F(StateTest, TextureZeroBindsTheWhiteTextureOnce) {
  FakeGfxTexture* w = new FakeGfxTexture(1, 1, GFXFMT_A8R8G8B8, white, &liveTextures);
  TextureSlots[TEX_ID_FX_WHITE].texture = w;
  DEV_SetTexture(0, 0);
  EXPECT_EQ(device.stageTexture[0], w);
  // The cache stores the substituted id, not the 0 that was asked for. That is why both 0 and
  // TEX_ID_FX_WHITE count as repeats below.
  EXPECT_EQ(DEV_GetTexture(0), TEX_ID_FX_WHITE);
  DEV_SetTexture(0, 0);
  DEV_SetTexture(TEX_ID_FX_WHITE, 0);
  EXPECT_EQ(device.Count("SetTexture"), 1);
  // An id outside the table binds nothing rather than reading past it.
  DEV_SetTexture(5000, 0);
  EXPECT_EQ(device.stageTexture[0], nullptr);
  // Stage 0 was unbound just above, so the test can drop its texture here. The slot still holds
  // the old pointer until TearDown clears it.
  w->Release();
}

TEST_F(StateTest, ForgettingATextureMakesItsStagesSendAgain) {
  DEV_SetTexture(15, 0);
  // Without this call the second bind of id 15 would be dropped as a repeat. Slot 15 holds no
  // texture in this test, so the cache is seen to work on ids and an empty slot is still sent.
  DEV_ForgetTexture(15);
  DEV_SetTexture(15, 0);
  EXPECT_EQ(device.Count("SetTexture"), 2);
}

/*---- blend modes ----*/

TEST_F(StateTest, BlendModesSendTheirTableStates) {
  // One row per mode: the source and destination factors, then the depth-write and alpha-test
  // switches that the mode must set.
  struct Case {
    int32_t mode;
    uint32_t src, dst, zWrite, alphaTest;
  } cases[] = {
      {0, GFXBLEND_ONE, GFXBLEND_ZERO, 1, 0},          {1, GFXBLEND_INVSRCALPHA, GFXBLEND_SRCALPHA, 0, 0},
      {2, GFXBLEND_ONE, GFXBLEND_ONE, 0, 0},           {3, GFXBLEND_ZERO, GFXBLEND_INVSRCCOLOR, 0, 0},
      {4, GFXBLEND_ZERO, GFXBLEND_ONE, 0, 0},          {5, GFXBLEND_DESTCOLOR, GFXBLEND_SRCCOLOR, 0, 0},
      {6, GFXBLEND_ONE, GFXBLEND_ZERO, 0, 0},          {7, GFXBLEND_SRCALPHA, GFXBLEND_INVSRCALPHA, 1, 1},
      {-1, GFXBLEND_SRCALPHA, GFXBLEND_INVSRCALPHA, 0, 1},
  };
  for (const Case& c : cases) {
    // Neighbouring rows share values, so without a reset the cache would swallow some sends. Going
    // from mode 2 to 3, for example, only the two blend factors change and two calls would arrive
    // instead of four.
    DEV_ResetStateCache();
    device.ClearCalls();
    DEV_SetBlend(c.mode);
    const auto sent = RenderStates();
    // Stops the test before the indexing below could run past a shorter list.
    ASSERT_EQ(sent.size(), 4u) << c.mode;
    EXPECT_EQ(sent[0].a, (uint32_t)GFXRS_SRCBLEND);
    EXPECT_EQ(sent[0].b, c.src) << c.mode;
    EXPECT_EQ(sent[1].a, (uint32_t)GFXRS_DESTBLEND);
    EXPECT_EQ(sent[1].b, c.dst) << c.mode;
    EXPECT_EQ(sent[2].a, (uint32_t)GFXRS_ZWRITEENABLE);
    EXPECT_EQ(sent[2].b, c.zWrite) << c.mode;
    EXPECT_EQ(sent[3].a, (uint32_t)GFXRS_ALPHATESTENABLE);
    EXPECT_EQ(sent[3].b, c.alphaTest) << c.mode;
    EXPECT_EQ(StateCache.blendMode, c.mode);
  }
  // Alpha blending itself is never touched by a mode.
  for (const FakeGfxCall& c : device.calls) EXPECT_NE(c.a, (uint32_t)GFXRS_ALPHABLENDENABLE);
}

TEST_F(StateTest, TheSameBlendModeIsSkippedAndOtherNumbersAreOnlyRecorded) {
  DEV_SetBlend(2);
  device.ClearCalls();
  DEV_SetBlend(2);
  EXPECT_EQ(device.calls.size(), 0u);
  // Changed behind the mode's back: the same mode does not notice ...
  DEV_SetRenderState(GFXRS_SRCBLEND, GFXBLEND_ZERO);
  // The early exit compares only the mode number, not the four states behind it, so the altered
  // source factor stays on the device.
  DEV_SetBlend(2);
  EXPECT_EQ(device.rs[GFXRS_SRCBLEND], (uint32_t)GFXBLEND_ZERO);
  // ... until another number was recorded in between.
  device.ClearCalls();
  // A number without a table row sends nothing but still replaces the recorded mode, so the next
  // DEV_SetBlend(2) is no longer a repeat.
  DEV_SetBlend(9);
  EXPECT_EQ(device.calls.size(), 0u);
  EXPECT_EQ(StateCache.blendMode, 9);
  DEV_SetBlend(2);
  EXPECT_EQ(device.rs[GFXRS_SRCBLEND], (uint32_t)GFXBLEND_ONE);
}

TEST_F(StateTest, BlendWordsByTheirSeventhAndEighthCharacters) {
  // Only the characters at index 6 and 7 decide: "BLEND_ADD" gives 'A' and 'D', hence 2, and
  // "XXXXXXAD" gives the same because the prefix is not checked. The match is case-sensitive, and
  // words that are too short or unknown fall back to mode 0.
  struct Case {
    const char* word;
    int32_t mode;
  } cases[] = {
      {"BLEND_BACKDROP", 6}, {"BLEND_FADE", 1}, {"BLEND_ADD", 2}, {"BLEND_ALPHA", -1}, {"BLEND_INTENSIFY", 5},
      {"BLEND_SUB", 3},      {"BLEND_OPAQUE", 0}, {"BLEND_", 0},  {"BLEND_A", 0},       {"blend_add", 0},
      {"BLEND_ad", 0},       {"", 0},             {"XXXXXXAD", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(DEV_BlendFromName(c.word), c.mode) << c.word;
  EXPECT_EQ(DEV_BlendFromName(nullptr), 0);
  // A short word at the very end of a buffer: nothing past its end is read.
  std::vector<char> tight = {'B', 'L', 'E', 'N', 'D', '_', 'A', 0};
  // The terminator sits at index 7, the last byte of the block. The result alone would not reveal
  // a read beyond it, but a memory checker would.
  EXPECT_EQ(DEV_BlendFromName(tight.data()), 0);
}

/*---- switches ----*/

TEST_F(StateTest, CullClampFilterAndDepthSwitches) {
  EXPECT_TRUE(DEV_IsCulling());        // unknown: the device's default culls
  EXPECT_FALSE(DEV_IsLinearFilter());  // unknown: the device's default is point
  // An unknown clamp reads as 0, but it is not cached as 0: from the same starting point the
  // default states still send both wrap modes.
  EXPECT_EQ(DEV_GetClamp(), 0);

  DEV_SetCull(false);
  DEV_SetCull(false);
  EXPECT_EQ(device.rs[GFXRS_CULLMODE], (uint32_t)GFXCULL_NONE);
  EXPECT_FALSE(DEV_IsCulling());
  DEV_SetCull(true);
  EXPECT_EQ(device.rs[GFXRS_CULLMODE], (uint32_t)GFXCULL_CCW);
  EXPECT_EQ(device.Count("SetRenderState"), 2);

  DEV_SetClamp(DEV_CLAMP_U | DEV_CLAMP_V);
  EXPECT_EQ(device.tss[0][GFXTSS_ADDRESSU], (uint32_t)GFXTADDRESS_CLAMP);
  EXPECT_EQ(device.tss[0][GFXTSS_ADDRESSV], (uint32_t)GFXTADDRESS_CLAMP);
  // Dropping a bit must actively send WRAP for that axis, otherwise U would stay clamped from the
  // call before.
  DEV_SetClamp(DEV_CLAMP_V);
  EXPECT_EQ(device.tss[0][GFXTSS_ADDRESSU], (uint32_t)GFXTADDRESS_WRAP);
  EXPECT_EQ(device.tss[0][GFXTSS_ADDRESSV], (uint32_t)GFXTADDRESS_CLAMP);
  EXPECT_EQ(DEV_GetClamp(), DEV_CLAMP_V);
  device.ClearCalls();
  DEV_SetClamp(DEV_CLAMP_V);
  EXPECT_EQ(device.calls.size(), 0u);
  // A reset forgets the clamp, the cull and the blend caches too.
  DEV_ResetStateCache();
  DEV_SetClamp(DEV_CLAMP_V);
  DEV_SetCull(true);
  DEV_SetBlend(0);
  EXPECT_EQ(device.Count("SetTextureStageState"), 2);
  // One send for the cull mode and four for blend mode 0. None is suppressed, since the reset made
  // every one of these values unknown.
  EXPECT_EQ(device.Count("SetRenderState"), 1 + 4);

  device.ClearCalls();
  DEV_SetLinearFilter(true);
  ASSERT_EQ(device.calls.size(), 3u);
  // In a stage-state record b is the state and c the value, while a render-state record has the
  // state in a and the value in b.
  EXPECT_EQ(device.calls[0].b, (uint32_t)GFXTSS_MINFILTER);
  EXPECT_EQ(device.calls[1].b, (uint32_t)GFXTSS_MAGFILTER);
  EXPECT_EQ(device.calls[2].b, (uint32_t)GFXTSS_MIPFILTER);
  for (const FakeGfxCall& c : device.calls) EXPECT_EQ(c.c, (uint32_t)GFXTEXF_LINEAR);
  EXPECT_TRUE(DEV_IsLinearFilter());
  DEV_SetLinearFilter(false);
  EXPECT_EQ(device.tss[0][GFXTSS_MIPFILTER], (uint32_t)GFXTEXF_POINT);
  EXPECT_FALSE(DEV_IsLinearFilter());

  DEV_SetZBuffer(false);
  EXPECT_EQ(device.rs[GFXRS_ZENABLE], 0u);
  DEV_SetZBuffer(true);
  EXPECT_EQ(device.rs[GFXRS_ZENABLE], 1u);
}

TEST_F(StateTest, DefaultStatesInTheirOrder) {
  DEV_SetDefaultStates();
  // The exact sequence is expected, starting from an empty cache. Blend mode 0 normally sends four
  // states, but only its two factors appear, because depth write 1 and alpha test 0 were sent
  // earlier in the list.
  struct Step {
    const char* call;
    uint32_t a, b;
  } steps[] = {
      {"SetTextureStageState", GFXTSS_COLOROP, GFXTOP_MODULATE2X},
      {"SetTextureStageState", GFXTSS_ALPHAOP, GFXTOP_MODULATE},
      {"SetTextureStageState", GFXTSS_COLORARG1, GFXTA_TEXTURE},
      {"SetTextureStageState", GFXTSS_COLORARG2, GFXTA_CURRENT},
      {"SetTextureStageState", GFXTSS_ALPHAARG1, GFXTA_TEXTURE},
      {"SetTextureStageState", GFXTSS_ALPHAARG2, GFXTA_CURRENT},
      {"SetRenderState", GFXRS_AMBIENTMATERIALSOURCE, GFXMCS_COLOR1},
      {"SetRenderState", GFXRS_ZENABLE, 1},
      {"SetRenderState", GFXRS_ZWRITEENABLE, 1},
      {"SetRenderState", GFXRS_SHADEMODE, GFXSHADE_GOURAUD},
      {"SetRenderState", GFXRS_ZFUNC, GFXCMP_LESSEQUAL},
      {"SetRenderState", GFXRS_SPECULARENABLE, 0},
      {"SetRenderState", GFXRS_ALPHABLENDENABLE, 1},
      {"SetRenderState", GFXRS_ALPHATESTENABLE, 0},
      {"SetRenderState", GFXRS_ALPHAFUNC, GFXCMP_GREATER},
      {"SetRenderState", GFXRS_ALPHAREF, 5},
      {"SetRenderState", GFXRS_ZBIAS, 0},
      // blend 0: z write and alpha test already hold their values
      {"SetRenderState", GFXRS_SRCBLEND, GFXBLEND_ONE},
      {"SetRenderState", GFXRS_DESTBLEND, GFXBLEND_ZERO},
      {"SetTextureStageState", GFXTSS_MINFILTER, GFXTEXF_LINEAR},
      {"SetTextureStageState", GFXTSS_MAGFILTER, GFXTEXF_LINEAR},
      {"SetTextureStageState", GFXTSS_MIPFILTER, GFXTEXF_LINEAR},
      {"SetTextureStageState", GFXTSS_ADDRESSU, GFXTADDRESS_WRAP},
      {"SetTextureStageState", GFXTSS_ADDRESSV, GFXTADDRESS_WRAP},
  };
  // Equal lengths are required before the loop, which indexes steps by the position in the call
  // list.
  ASSERT_EQ(device.calls.size(), sizeof steps / sizeof steps[0]);
  for (size_t i = 0; i < device.calls.size(); i++) {
    const FakeGfxCall& c = device.calls[i];
    EXPECT_EQ(c.name, steps[i].call) << i;
    const bool stage = c.name == "SetTextureStageState";
    EXPECT_EQ(stage ? c.b : c.a, steps[i].a) << i;
    EXPECT_EQ(stage ? c.c : c.b, steps[i].b) << i;
  }
  // A second frame's defaults cost nothing.
  device.ClearCalls();
  DEV_SetDefaultStates();
  EXPECT_EQ(device.calls.size(), 0u);
}

/*---- lights ----*/

TEST_F(StateTest, PointLightAttenuationTable) {
  // The radius picks the attenuation only when the three explicit factors are zero: radius 4 alone
  // gives 0.35, 0, 0.25, but with factors 1, 0.5, 0 those are used instead. A radius without an
  // entry, such as 60, ends with all three at zero.
  struct Case {
    float radius, a0, a1, a2;
    float e0, e1, e2;
  } cases[] = {
      {4, 0, 0, 0, 0.35f, 0, 0.25f},  {2, 0, 0, 0, 0.5f, 0, 0.4f},   // the first row wins
      {0, 0, 0, 0, 0.5f, 0, 0.4f},    {8, 0, 0, 0, 0.3f, 0, 0.2f},
      {25, 0, 0, 0, 0.4f, 0.1f, 0},   {50, 0, 0, 0, 0.6f, 0.2f, 0},
      {60, 0, 0, 0, 0, 0, 0},         {-1, 0, 0, 0, 0, 0, 0},
      {4, 1, 0.5f, 0, 1, 0.5f, 0},    // explicit factors win
  };
  for (const Case& c : cases) {
    device.ClearCalls();
    // After the position and radius come the diffuse and ambient colours, then the light index 1,
    // then the explicit factors.
    DEV_SetPointLight({1, 2, 3}, c.radius, 1, 0.5f, 0.25f, 0.1f, 0.2f, 0.3f, 1, c.a0, c.a1, c.a2);
    const GfxLight& l = device.lights[1];
    EXPECT_EQ(l.type, (uint32_t)GFXLIGHT_POINT);
    EXPECT_FLOAT_EQ(l.attenuation0, c.e0) << c.radius;
    EXPECT_FLOAT_EQ(l.attenuation1, c.e1) << c.radius;
    EXPECT_FLOAT_EQ(l.attenuation2, c.e2) << c.radius;
    // The range stays fixed for each radius in the table, so the radius influences the falloff and
    // not the cut-off distance.
    EXPECT_EQ(l.range, 10000.0f);
    EXPECT_EQ(l.position.x, 1.0f);
    EXPECT_EQ(l.position.z, 3.0f);
    EXPECT_EQ(l.direction.x, 0.0f);
    EXPECT_EQ(l.diffuse.g, 0.5f);
    EXPECT_EQ(l.diffuse.a, 0.0f);
    EXPECT_EQ(l.ambient.b, 0.3f);
    EXPECT_EQ(device.rs[GFXRS_NORMALIZENORMALS], 1u);
    // Radii 2 and 0 follow each other and produce the same checked values, yet each call must
    // reach the device once.
    EXPECT_EQ(device.Count("SetLight"), 1);
    EXPECT_TRUE(device.lightOn[1]);
  }
  EXPECT_NE(Log().find("no attenuation for radius 60"), std::string::npos);
}

TEST_F(StateTest, DirectionalLightHasNoPositionOrAttenuation) {
  DEV_SetDirLight({0, 0.6f, -0.8f}, 1, 1, 1, 0.2f, 0.2f, 0.2f, 0);
  const GfxLight& l = device.lights[0];
  EXPECT_EQ(l.type, (uint32_t)GFXLIGHT_DIRECTIONAL);
  EXPECT_EQ(l.direction.z, -0.8f);
  EXPECT_EQ(l.position.x, 0.0f);
  EXPECT_EQ(l.attenuation0, 0.0f);
  EXPECT_EQ(l.range, 10000.0f);
  EXPECT_TRUE(device.lightOn[0]);
}

TEST_F(StateTest, LightBookkeeping) {
  // This sets light 0 and the next line light 2. Light 1 stays off, which is what the list of
  // disabled lights relies on later.
  DEV_SetPointLight({0, 0, 0}, 4, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0);
  DEV_SetDirLight({0, 0, 1}, 1, 1, 1, 0, 0, 0, 2);
  // The same record again is not resent unless forced; enabling happens once.
  device.ClearCalls();
  DEV_SetLight(2, &DEV_Lights[2], false);
  EXPECT_EQ(device.calls.size(), 0u);
  // Forcing resends the record only. The enabled state is tracked separately, so no second
  // LightEnable follows.
  DEV_SetLight(2, &DEV_Lights[2], true);
  EXPECT_EQ(device.Count("SetLight"), 1);
  EXPECT_EQ(device.Count("LightEnable"), 0);
  // Lighting off disables exactly the enabled lights.
  device.ClearCalls();
  DEV_SetLighting(false);
  EXPECT_EQ(device.rs[GFXRS_LIGHTING], 0u);
  EXPECT_EQ(DEV_LightingWanted, 0);
  ASSERT_EQ(device.Count("LightEnable"), 2);
  std::vector<uint32_t> disabled;
  for (const FakeGfxCall& c : device.calls)
    if (c.name == "LightEnable") {
      EXPECT_EQ(c.b, 0u);
      disabled.push_back(c.a);
    }
  // Light 1 was never enabled and must not appear. The comparison also fixes the ascending order.
  EXPECT_EQ(disabled, (std::vector<uint32_t>{0, 2}));
  // Disabled twice: nothing more is sent. Forgotten records are sent again.
  device.ClearCalls();
  DEV_DisableLight(0);
  EXPECT_EQ(device.calls.size(), 0u);
  DEV_SetLighting(true);
  EXPECT_EQ(DEV_LightingWanted, 1);
  DEV_ForgetLights();
  DEV_SetLight(2, &DEV_Lights[2], false);
  EXPECT_EQ(device.Count("SetLight"), 1);
  // This count includes DEV_SetLighting(true), so switching lighting on does not bring lights 0
  // and 2 back by itself. A light returns when it is set again.
  EXPECT_EQ(device.Count("LightEnable"), 1);
  // Indices outside 0..3 are ignored.
  device.ClearCalls();
  DEV_SetDirLight({0, 0, 1}, 1, 1, 1, 0, 0, 0, 4);
  DEV_SetLight(-1, &DEV_Lights[0], true);
  EXPECT_EQ(device.calls.size(), 0u);
}

TEST_F(StateTest, AmbientAndFog) {
  DEV_SetAmbient(1.0f, 0.5f, 0.0f);
  // Each channel is multiplied by 255 and truncated: 0.5 gives 127.5, so 0x7F. The alpha byte is
  // 0xFF.
  EXPECT_EQ(device.rs[GFXRS_AMBIENT], 0xFFFF7F00u);
  DEV_SetAmbient(1.5f, 0, 0);   // 382 keeps its low byte, 126
  EXPECT_EQ(device.rs[GFXRS_AMBIENT], 0xFF7E0000u);

  device.ClearCalls();
  DEV_SetFogRange(10, 80, 0.2f, 0.4f, 0.6f);
  EXPECT_EQ(device.rs[GFXRS_FOGCOLOR], 0xFF336699u);
  EXPECT_EQ(device.rs[GFXRS_FOGVERTEXMODE], (uint32_t)GFXFOG_LINEAR);
  EXPECT_EQ(device.rs[GFXRS_FOGSTART], Bits(10));
  EXPECT_EQ(device.rs[GFXRS_FOGEND], Bits(80));
  for (const FakeGfxCall& c : device.calls) EXPECT_NE(c.a, (uint32_t)GFXRS_FOGENABLE);   // fog is not switched on

  DEV_SetFog(true);
  EXPECT_EQ(DEV_FogWanted, 1);
  // The four are colour, mode, start and end from DEV_SetFogRange, so DEV_SetFog(true) has added
  // no render state, only the recorded wish.
  EXPECT_EQ(device.Count("SetRenderState"), 4);
  DEV_SetFog(false);
  EXPECT_EQ(DEV_FogWanted, 0);
  EXPECT_EQ(device.rs[GFXRS_FOGENABLE], 0u);
}

TEST_F(StateTest, NoDeviceNoCalls) {
  // The fake still exists but is detached. Each call below must notice the null pointer and return
  // instead of using it.
  DEV_Device = nullptr;
  DEV_SetRenderState(GFXRS_ZENABLE, 1);
  DEV_SetBlend(2);
  DEV_SetClamp(3);
  DEV_SetTexture(0, 0);
  DEV_SetPointLight({0, 0, 0}, 4, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(device.calls.size(), 0u);
}

}  // namespace
