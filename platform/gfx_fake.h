// A recording stand-in for the graphics system and device, for tests that
// count device calls or need a lost device, a failed reset or a failed
// creation. Every call is appended to 'calls' with its main arguments; the
// device also keeps the last value of every state, like the real one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx.h"

struct FakeGfxCall {
  std::string name;          // the method's name, e.g. "SetRenderState"
  uint32_t a = 0, b = 0, c = 0;
  uint32_t d = 0;            // buffer creation: the usage flags
};

class FakeGfxTexture final : public GfxTexture {
public:
  uint32_t width, height, format;
  std::vector<uint8_t> rgba;
  int* live;
  FakeGfxTexture(uint32_t w, uint32_t h, uint32_t f, const uint8_t* pixels, int* counter);
  uint32_t Width() const override { return width; }
  uint32_t Height() const override { return height; }
  void Release() override;
};

class FakeGfxDevice final : public GfxDevice {
public:
  std::vector<FakeGfxCall> calls;

  // Injected results.
  GfxResult cooperativeLevel = GFX_OK;   // what TestCooperativeLevel gives
  GfxResult resetResult = GFX_OK;        // what Reset gives (after the buffer check)
  GfxResult capsResult = GFX_OK;
  GfxResult beginSceneResult = GFX_OK;
  GfxResult textureResult = GFX_OK;      // what CreateTexture gives

  // What the device holds.
  std::vector<GfxPresentParameters> resets;   // every Reset's parameters, also failed ones
  uint32_t rs[GFXRS_COUNT] = {};
  uint32_t tss[GFX_MAX_STAGES][GFXTSS_COUNT] = {};
  GfxTexture* stageTexture[GFX_MAX_STAGES] = {};
  GfxLight lights[GFX_MAX_LIGHTS] = {};
  bool lightOn[GFX_MAX_LIGHTS] = {};
  float world[16] = {}, view[16] = {}, projection[16] = {};
  GfxViewport viewport = {};
  uint32_t fvf = 0;
  uint32_t lastClearFlags = 0, lastClearColour = 0;
  float lastClearZ = 0;
  int liveTextures = 0;
  int liveDefaultBuffers = 0;
  uint32_t backBufferWidth = 640, backBufferHeight = 480;

  FakeGfxDevice();
  ~FakeGfxDevice() override = default;
  // Calls of that name since the last ClearCalls.
  int Count(const std::string& name) const;
  void ClearCalls() { calls.clear(); }

  GfxResult TestCooperativeLevel() override;
  GfxResult Reset(GfxPresentParameters* params) override;
  GfxResult GetDeviceCaps(GfxCaps* caps) override;
  GfxResult BeginScene() override;
  GfxResult EndScene() override;
  GfxResult Present() override;
  GfxResult Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override;
  GfxResult SetViewport(const GfxViewport& viewport) override;
  GfxResult GetViewport(GfxViewport* viewport) override;
  GfxResult SetTransform(GfxTransformType type, const float matrix[16]) override;
  GfxResult SetRenderState(uint32_t state, uint32_t value) override;
  GfxResult SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override;
  GfxResult SetTexture(uint32_t stage, GfxTexture* texture) override;
  GfxResult SetVertexShader(uint32_t fvf) override;
  GfxResult SetLight(uint32_t index, const GfxLight& light) override;
  GfxResult LightEnable(uint32_t index, bool enable) override;
  GfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t format, const uint8_t* rgba,
                          GfxTexture** texture) override;
  GfxResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                               GfxVertexBuffer** buffer) override;
  GfxResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                              GfxIndexBuffer** buffer) override;
  GfxResult SetStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t stride) override;
  GfxResult SetIndices(GfxIndexBuffer* buffer, uint32_t baseVertexIndex) override;
  GfxResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) override;
  GfxResult DrawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t numVertices, uint32_t startIndex,
                                 uint32_t primitiveCount) override;
  GfxResult DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices, uint32_t stride) override;
  GfxResult DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t numVertices, uint32_t primitiveCount,
                                   const uint16_t* indices, const void* vertices, uint32_t stride) override;
  GfxResult ReadBackBuffer(uint32_t* pixels, uint32_t width, uint32_t height) override;
  void GetPresentRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height) override;

private:
  void Record(const char* name, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0);
  void SetDefaults();
};

class FakeGfxSystem final : public GfxSystem {
public:
  GfxDisplayMode mode = {1280, 1024, 60, GFXFMT_X8R8G8B8};
  GfxAdapterIdentifier identifier = {};
  GfxResult modeResult = GFX_OK, identifierResult = GFX_OK, createResult = GFX_OK;
  GfxResult deviceCapsResult = GFX_OK;       // the capsResult of the devices it makes
  FakeGfxDevice* device = nullptr;           // the last device made (owned by whoever holds it)
  std::vector<GfxPresentParameters> creates;

  FakeGfxSystem();
  GfxResult GetAdapterDisplayMode(uint32_t adapter, GfxDisplayMode* mode) override;
  GfxResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags, GfxAdapterIdentifier* id) override;
  GfxResult CreateDevice(uint32_t adapter, uint32_t deviceType, PlatformWindow* window, uint32_t behaviourFlags,
                         GfxPresentParameters* params, GfxDevice** device) override;
};
