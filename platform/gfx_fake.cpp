// The recording graphics stand-in (see gfx_fake.h).
#include "platform/gfx_fake.h"

#include <cstring>

namespace {
// Vertex and index buffers behave alike; 'kind' names them in the calls.
template <class Base>
class FakeBuffer final : public Base {
public:
  std::vector<uint8_t> data;
  uint32_t pool;
  // Points at the owning device's count of live default-pool buffers. Release writes through this
  // and through device, so the device must outlive its buffers.
  int* live;
  FakeGfxDevice* device;
  const char* kind;
  bool locked = false;
  FakeBuffer(uint32_t length, uint32_t p, int* counter, FakeGfxDevice* d, const char* k)
      : data(length), pool(p), live(counter), device(d), kind(k) {
    // Only default-pool buffers count, because Reset refuses to run while that count is above
    // zero; managed ones never block it.
    if (pool == GFXPOOL_DEFAULT) ++*live;
  }
  GfxResult Lock(uint32_t offset, uint32_t size, void** out, uint32_t) override {
    // Testing offset first keeps the subtraction from wrapping, and offset + size, which could
    // wrap in 32 bits, is never formed. With 100 bytes, offset 60 and size 40 pass, while size 41
    // exceeds the remaining 40 and fails. Offset 0 with size 0 passes and gives the start of the
    // whole buffer. A refused lock is not recorded.
    if (!out || locked || offset > data.size() || size > data.size() - offset) return GFXERR_INVALIDCALL;
    device->calls.push_back({std::string(kind) + "Lock", offset, size, 0});
    locked = true;
    *out = data.data() + offset;
    return GFX_OK;
  }
  GfxResult Unlock() override {
    // An Unlock without a matching Lock fails and leaves no entry in calls.
    if (!locked) return GFXERR_INVALIDCALL;
    device->calls.push_back({std::string(kind) + "Unlock", 0, 0, 0});
    locked = false;
    return GFX_OK;
  }
  uint32_t Length() const override { return (uint32_t)data.size(); }
  void Release() override {
    // Recording and counting use members, so both must come before the delete.
    device->calls.push_back({std::string(kind) + "Release", 0, 0, 0});
    if (pool == GFXPOOL_DEFAULT) --*live;
    delete this;
  }
};
using FakeVertices = FakeBuffer<GfxVertexBuffer>;
using FakeIndices = FakeBuffer<GfxIndexBuffer>;
}  // namespace

// Copies w * h * 4 bytes, so the caller may free its pixels afterwards. The cast makes the product
// size_t, since a 32-bit one could wrap for large sizes.
FakeGfxTexture::FakeGfxTexture(uint32_t w, uint32_t h, uint32_t f, const uint8_t* pixels, int* counter)
    : width(w), height(h), format(f), rgba(pixels, pixels + (size_t)w * h * 4), live(counter) {
  ++*live;
}

void FakeGfxTexture::Release() {
  --*live;
  delete this;
}

// The member initialisers have already set the back buffer to 640 x 480, so the first viewport
// gets that size.
FakeGfxDevice::FakeGfxDevice() { SetDefaults(); }

// Leaves the entry's d at 0; the buffer creation methods append their entries directly because
// they also store the usage there.
void FakeGfxDevice::Record(const char* name, uint32_t a, uint32_t b, uint32_t c) { calls.push_back({name, a, b, c}); }

int FakeGfxDevice::Count(const std::string& name) const {
  int n = 0;
  // The comparison adds 1 or 0. Names must match exactly, so counting "DrawPrimitive" leaves out
  // "DrawPrimitiveUP".
  for (const FakeGfxCall& call : calls) n += call.name == name;
  return n;
}

// Touches only device state: the call log, injected results, live counts and last clear values
// survive. The back-buffer size must be set beforehand, as the viewport is built from it.
void FakeGfxDevice::SetDefaults() {
  GFX_DefaultStates(rs, tss, true);
  // Bindings are dropped without releasing the textures, which the device does not own.
  for (GfxTexture*& t : stageTexture) t = nullptr;
  for (GfxLight& l : lights) l = GFX_DefaultLight();
  std::memset(lightOn, 0, sizeof lightOn);
  // Indices 0, 5, 10 and 15 are the diagonal of a 4 x 4 matrix, so all three become the identity.
  for (int i = 0; i < 16; i++) world[i] = view[i] = projection[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  viewport = {0, 0, backBufferWidth, backBufferHeight, 0.0f, 1.0f};
  fvf = 0;
}

GfxResult FakeGfxDevice::TestCooperativeLevel() {
  Record("TestCooperativeLevel");
  return cooperativeLevel;
}

GfxResult FakeGfxDevice::Reset(GfxPresentParameters* params) {
  Record("Reset", params ? params->backBufferWidth : 0, params ? params->backBufferHeight : 0,
         params ? (uint32_t)params->windowed : 0);
  if (!params) return GFXERR_INVALIDCALL;
  // Stored ahead of the failure checks so that refused attempts are listed too.
  resets.push_back(*params);
  // Comes before the injected result, so a leftover default-pool buffer gives GFXERR_INVALIDCALL
  // whatever resetResult holds. Either failure leaves size and states as they were.
  if (liveDefaultBuffers > 0) return GFXERR_INVALIDCALL;
  if (GFX_Failed(resetResult)) return resetResult;
  // The size goes in before SetDefaults: a reset to 800 x 600 then yields a viewport of 0, 0, 800,
  // 600.
  backBufferWidth = params->backBufferWidth;
  backBufferHeight = params->backBufferHeight;
  SetDefaults();
  return GFX_OK;
}

GfxResult FakeGfxDevice::GetDeviceCaps(GfxCaps* caps) {
  Record("GetDeviceCaps");
  if (!caps) return GFXERR_INVALIDCALL;
  // Clears the record even when an injected failure follows; on success, fields not set below read
  // 0.
  std::memset(caps, 0, sizeof *caps);
  if (GFX_Failed(capsResult)) return capsResult;
  caps->deviceType = GFX_DEVTYPE_HAL;
  caps->maxTextureWidth = caps->maxTextureHeight = 4096;
  caps->maxActiveLights = 8;
  caps->maxVertexW = 1.5f;
  return GFX_OK;
}

GfxResult FakeGfxDevice::BeginScene() {
  Record("BeginScene");
  return beginSceneResult;
}
GfxResult FakeGfxDevice::EndScene() {
  Record("EndScene");
  return GFX_OK;
}
GfxResult FakeGfxDevice::Present() {
  Record("Present");
  return GFX_OK;
}

GfxResult FakeGfxDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
  // The log holds integers only, so the depth is kept apart in lastClearZ.
  Record("Clear", flags, colour, stencil);
  lastClearFlags = flags;
  lastClearColour = colour;
  lastClearZ = z;
  return GFX_OK;
}

GfxResult FakeGfxDevice::SetViewport(const GfxViewport& v) {
  // The entry has no room for y or the depth range; those are found in viewport.
  Record("SetViewport", v.width, v.height, v.x);
  viewport = v;
  return GFX_OK;
}

GfxResult FakeGfxDevice::GetViewport(GfxViewport* v) {
  // Not recorded, so reading the viewport does not disturb call counts.
  if (!v) return GFXERR_INVALIDCALL;
  *v = viewport;
  return GFX_OK;
}

GfxResult FakeGfxDevice::SetTransform(GfxTransformType type, const float m[16]) {
  Record("SetTransform", type);
  // Any type other than world or view lands in projection.
  float* target = type == GFXTS_WORLD ? world : type == GFXTS_VIEW ? view : projection;
  std::memcpy(target, m, 16 * sizeof(float));
  return GFX_OK;
}

GfxResult FakeGfxDevice::SetRenderState(uint32_t state, uint32_t value) {
  // Logged before the range check and without comparing to the old value, so rejected and
  // redundant sets both count.
  Record("SetRenderState", state, value);
  if (state >= GFXRS_COUNT) return GFXERR_INVALIDCALL;
  rs[state] = value;
  return GFX_OK;
}

GfxResult FakeGfxDevice::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
  Record("SetTextureStageState", stage, state, value);
  if (stage >= GFX_MAX_STAGES || state >= GFXTSS_COUNT) return GFXERR_INVALIDCALL;
  tss[stage][state] = value;
  return GFX_OK;
}

GfxResult FakeGfxDevice::SetTexture(uint32_t stage, GfxTexture* texture) {
  // The entry carries only the stage; which texture was bound is seen in stageTexture.
  Record("SetTexture", stage);
  if (stage >= GFX_MAX_STAGES) return GFXERR_INVALIDCALL;
  stageTexture[stage] = texture;
  return GFX_OK;
}

GfxResult FakeGfxDevice::SetVertexShader(uint32_t f) {
  Record("SetVertexShader", f);
  fvf = f;
  return GFX_OK;
}

GfxResult FakeGfxDevice::SetLight(uint32_t index, const GfxLight& light) {
  Record("SetLight", index, light.type);
  if (index >= GFX_MAX_LIGHTS) return GFXERR_INVALIDCALL;
  lights[index] = light;
  return GFX_OK;
}

GfxResult FakeGfxDevice::LightEnable(uint32_t index, bool enable) {
  Record("LightEnable", index, enable);
  if (index >= GFX_MAX_LIGHTS) return GFXERR_INVALIDCALL;
  lightOn[index] = enable;
  return GFX_OK;
}

GfxResult FakeGfxDevice::CreateTexture(uint32_t w, uint32_t h, uint32_t format, const uint8_t* rgba,
                                       GfxTexture** texture) {
  Record("CreateTexture", w, h, format);
  if (!texture) return GFXERR_INVALIDCALL;
  *texture = nullptr;
  // The output is already null here, so both failures below hand back no texture. An injected
  // failure wins over bad arguments.
  if (GFX_Failed(textureResult)) return textureResult;
  if (!w || !h || !rgba) return GFXERR_INVALIDCALL;
  *texture = new FakeGfxTexture(w, h, format, rgba, &liveTextures);
  return GFX_OK;
}

GfxResult FakeGfxDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t f, uint32_t pool,
                                            GfxVertexBuffer** buffer) {
  // Logged before validation, with the usage as the fourth value. A refused call leaves the
  // caller's pointer unchanged.
  calls.push_back({"CreateVertexBuffer", length, f, pool, usage});
  if (!buffer || !length) return GFXERR_INVALIDCALL;
  *buffer = new FakeVertices(length, pool, &liveDefaultBuffers, this, "Vertex");
  return GFX_OK;
}

GfxResult FakeGfxDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                           GfxIndexBuffer** buffer) {
  // Index buffers share the live count with vertex buffers, so either kind can block a Reset.
  calls.push_back({"CreateIndexBuffer", length, format, pool, usage});
  if (!buffer || !length) return GFXERR_INVALIDCALL;
  *buffer = new FakeIndices(length, pool, &liveDefaultBuffers, this, "Index");
  return GFX_OK;
}

GfxResult FakeGfxDevice::SetStreamSource(uint32_t stream, GfxVertexBuffer*, uint32_t stride) {
  // The buffer itself is not kept, only stream and stride in the log.
  Record("SetStreamSource", stream, stride);
  return GFX_OK;
}

GfxResult FakeGfxDevice::SetIndices(GfxIndexBuffer*, uint32_t base) {
  Record("SetIndices", base);
  return GFX_OK;
}

GfxResult FakeGfxDevice::DrawPrimitive(uint32_t type, uint32_t start, uint32_t count) {
  Record("DrawPrimitive", type, start, count);
  return GFX_OK;
}

GfxResult FakeGfxDevice::DrawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t, uint32_t startIndex,
                                              uint32_t count) {
  // The minimum index and vertex count are left out of the entry.
  Record("DrawIndexedPrimitive", type, startIndex, count);
  (void)minIndex;
  return GFX_OK;
}

GfxResult FakeGfxDevice::DrawPrimitiveUP(uint32_t type, uint32_t count, const void*, uint32_t stride) {
  // The vertex memory is never read, so its contents have no effect here.
  Record("DrawPrimitiveUP", type, count, stride);
  return GFX_OK;
}

GfxResult FakeGfxDevice::DrawIndexedPrimitiveUP(uint32_t type, uint32_t, uint32_t numVertices, uint32_t count,
                                                const uint16_t*, const void*, uint32_t) {
  Record("DrawIndexedPrimitiveUP", type, numVertices, count);
  return GFX_OK;
}

GfxResult FakeGfxDevice::ReadBackBuffer(uint32_t* pixels, uint32_t w, uint32_t h) {
  if (!pixels) return GFXERR_INVALIDCALL;
  // Draws leave no pixels: every value is the colour last passed to Clear, whatever its flags, or
  // 0 before the first one.
  for (size_t i = 0; i < (size_t)w * h; i++) pixels[i] = lastClearColour;
  return GFX_OK;
}

void FakeGfxDevice::GetPresentRect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  *x = *y = 0;
  *w = (int32_t)backBufferWidth;
  *h = (int32_t)backBufferHeight;
}

FakeGfxSystem::FakeGfxSystem() {
  std::strcpy(identifier.description, "Fake Adapter");
  std::strcpy(identifier.driver, "fake.drv");
}

GfxResult FakeGfxSystem::GetAdapterDisplayMode(uint32_t, GfxDisplayMode* m) {
  // On an injected failure the caller's record stays untouched.
  if (GFX_Failed(modeResult)) return modeResult;
  *m = mode;
  return GFX_OK;
}

GfxResult FakeGfxSystem::GetAdapterIdentifier(uint32_t, uint32_t, GfxAdapterIdentifier* id) {
  if (GFX_Failed(identifierResult)) return identifierResult;
  *id = identifier;
  return GFX_OK;
}

GfxResult FakeGfxSystem::CreateDevice(uint32_t, uint32_t, PlatformWindow*, uint32_t, GfxPresentParameters* params,
                                      GfxDevice** out) {
  // Kept even when creation then fails.
  if (params) creates.push_back(*params);
  *out = nullptr;
  // After a failure, device still points at the one made earlier, if any.
  if (GFX_Failed(createResult)) return createResult;
  device = new FakeGfxDevice;
  device->capsResult = deviceCapsResult;
  if (params) {
    // The constructor has already built its viewport from 640 x 480, so size and viewport must
    // both be replaced here. Without parameters the defaults stay.
    device->backBufferWidth = params->backBufferWidth;
    device->backBufferHeight = params->backBufferHeight;
    device->viewport = {0, 0, params->backBufferWidth, params->backBufferHeight, 0.0f, 1.0f};
  }
  *out = device;
  return GFX_OK;
}
