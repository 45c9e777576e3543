// The graphics device: a small interface with Direct3D 8 semantics that the
// rendering code calls. The real one runs on an OpenGL 2.1 compatibility
// context (gfx_gl*.cpp) and reproduces D3D8's results, not only its calls:
// left-handed row-vector matrices loaded as given, depth 0..1, pre-transformed
// vertices in pixels with pixel centres on integer coordinates, BGRA vertex
// colours, MODULATE2X, D3D's default states after creation and every reset,
// and clears that ignore the depth-write state. It sends OpenGL only what
// changed since the last draw, and draws straight into the window while the
// window shows the back buffer pixel for pixel (otherwise off screen, copied
// by Present); ZEMBROLA_GFX_OFFSCREEN=1 in the environment keeps the copy.
// A recording fake of the same interface lives in gfx_fake.h.
#pragma once
#include <cstdint>

struct PlatformWindow;   // platform/window.h

/*---- result codes ----*/

using GfxResult = int32_t;

// The values are those the original runtime reports, so a logged number means
// the same thing; GFX_ResultName gives the symbolic name.
constexpr GfxResult GFX_OK                      = 0;
constexpr GfxResult GFXERR_FAIL                 = (int32_t)0x80004005u;   // E_FAIL
constexpr GfxResult GFXERR_OUTOFMEMORY          = (int32_t)0x8007000Eu;   // E_OUTOFMEMORY
constexpr GfxResult GFXERR_INVALIDARG           = (int32_t)0x80070057u;   // E_INVALIDARG
constexpr GfxResult GFXERR_OUTOFVIDEOMEMORY     = (int32_t)0x8876017Cu;
constexpr GfxResult GFXERR_WRONGTEXTUREFORMAT   = (int32_t)0x88760818u;
constexpr GfxResult GFXERR_DRIVERINTERNALERROR  = (int32_t)0x88760827u;
constexpr GfxResult GFXERR_NOTFOUND             = (int32_t)0x88760866u;
constexpr GfxResult GFXERR_MOREDATA             = (int32_t)0x88760867u;
constexpr GfxResult GFXERR_DEVICELOST           = (int32_t)0x88760868u;
constexpr GfxResult GFXERR_DEVICENOTRESET       = (int32_t)0x88760869u;
constexpr GfxResult GFXERR_NOTAVAILABLE         = (int32_t)0x8876086Au;
constexpr GfxResult GFXERR_INVALIDDEVICE        = (int32_t)0x8876086Bu;
constexpr GfxResult GFXERR_INVALIDCALL          = (int32_t)0x8876086Cu;
constexpr GfxResult GFXERR_INVALIDDATA          = (int32_t)0x88760B59u;   // the image loader's "bad file"

inline bool GFX_Failed(GfxResult result) { return result < 0; }
// The symbolic name ("D3DERR_DEVICELOST", "S_OK", ...); "Unknown" for others.
const char* GFX_ResultName(GfxResult result);
// Fills the device's part of the result-name registry (OS_RegisterResultName)
// once; GFX_Direct3DCreate does it, so do the lookups here.
void GFX_RegisterResultNames();

/*---- formats ----*/

enum : uint32_t {
  GFXFMT_UNKNOWN  = 0,
  GFXFMT_R8G8B8   = 20,
  GFXFMT_A8R8G8B8 = 21,
  GFXFMT_X8R8G8B8 = 22,
  GFXFMT_R5G6B5   = 23,
  GFXFMT_X1R5G5B5 = 24,
  GFXFMT_A1R5G5B5 = 25,
  GFXFMT_A4R4G4B4 = 26,
  GFXFMT_A8       = 28,
  GFXFMT_P8       = 41,
  GFXFMT_L8       = 50,
  GFXFMT_A8L8     = 51,
  GFXFMT_DXT1     = 0x31545844u,   // "DXT1" as a little-endian word
  GFXFMT_DXT2     = 0x32545844u,
  GFXFMT_DXT3     = 0x33545844u,
  GFXFMT_DXT4     = 0x34545844u,
  GFXFMT_DXT5     = 0x35545844u,
  GFXFMT_D16      = 80,
  GFXFMT_INDEX16  = 101,
};

/*---- the system object (adapter queries and device creation) ----*/

struct GfxDisplayMode {
  uint32_t width, height;
  uint32_t refreshRate;   // 0 when the system does not say
  uint32_t format;        // GFXFMT_X8R8G8B8 or GFXFMT_R5G6B5
};

struct GfxAdapterIdentifier {
  char driver[512];        // here the OpenGL version text
  char description[512];   // here the OpenGL renderer text
  uint32_t vendorId, deviceId;
};

enum : uint32_t { GFX_SWAP_DISCARD = 1, GFX_SWAP_FLIP = 2, GFX_SWAP_COPY = 3, GFX_SWAP_COPY_VSYNC = 4 };
enum : uint32_t { GFX_PRESENTFLAG_LOCKABLE_BACKBUFFER = 1 };
enum : uint32_t { GFX_DEVTYPE_HAL = 1 };
enum : uint32_t { GFX_CREATE_SOFTWARE_VERTEXPROCESSING = 0x20 };
enum : uint32_t { GFX_ENUM_NO_WHQL_LEVEL = 2 };
constexpr uint32_t GFX_SDK_VERSION = 120;

struct GfxPresentParameters {
  uint32_t backBufferWidth = 0, backBufferHeight = 0;
  uint32_t backBufferFormat = 0;
  uint32_t backBufferCount = 0;          // 0 means one
  uint32_t multiSampleType = 0;
  uint32_t swapEffect = 0;
  PlatformWindow* window = nullptr;      // the device window
  int32_t  windowed = 0;                 // 0: the window covers the display
  int32_t  enableAutoDepthStencil = 0;
  uint32_t autoDepthStencilFormat = 0;   // GFXFMT_D16
  uint32_t flags = 0;
  uint32_t fullScreenRefreshRate = 0;
  uint32_t presentationInterval = 0;     // 0: once per display refresh
};

// The device capability record, field for field in the original order.
struct GfxCaps {
  uint32_t deviceType, adapterOrdinal;
  uint32_t caps, caps2, caps3, presentationIntervals, cursorCaps, devCaps;
  uint32_t primitiveMiscCaps, rasterCaps, zCmpCaps, srcBlendCaps, destBlendCaps;
  uint32_t alphaCmpCaps, shadeCaps, textureCaps, textureFilterCaps;
  uint32_t cubeTextureFilterCaps, volumeTextureFilterCaps, textureAddressCaps;
  uint32_t volumeTextureAddressCaps, lineCaps;
  uint32_t maxTextureWidth, maxTextureHeight, maxVolumeExtent, maxTextureRepeat;
  uint32_t maxTextureAspectRatio, maxAnisotropy;
  float    maxVertexW, guardBandLeft, guardBandTop, guardBandRight, guardBandBottom;
  float    extentsAdjust;
  uint32_t stencilCaps, fvfCaps, textureOpCaps, maxTextureBlendStages;
  uint32_t maxSimultaneousTextures, vertexProcessingCaps, maxActiveLights;
  uint32_t maxUserClipPlanes, maxVertexBlendMatrices, maxVertexBlendMatrixIndex;
  float    maxPointSize;
  uint32_t maxPrimitiveCount, maxVertexIndex, maxStreams, maxStreamStride;
  uint32_t vertexShaderVersion, maxVertexShaderConst, pixelShaderVersion;
  float    maxPixelShaderValue;
};

class GfxDevice;

class GfxSystem {
public:
  virtual ~GfxSystem() = default;
  // The desktop's mode of adapter 0.
  virtual GfxResult GetAdapterDisplayMode(uint32_t adapter, GfxDisplayMode* mode) = 0;
  virtual GfxResult GetAdapterIdentifier(uint32_t adapter, uint32_t flags, GfxAdapterIdentifier* id) = 0;
  // Makes the one device for the window; its back buffer has the parameters'
  // size and every state its default. The window is neither shown nor moved.
  virtual GfxResult CreateDevice(uint32_t adapter, uint32_t deviceType, PlatformWindow* window,
                                 uint32_t behaviourFlags, GfxPresentParameters* params,
                                 GfxDevice** device) = 0;
};

// The system object, or none when the version is not GFX_SDK_VERSION or there
// is no video system. The object lives for the run.
GfxSystem* GFX_Direct3DCreate(uint32_t sdkVersion);
// Tests put a fake in place of the real system; none restores the real one.
void GFX_OverrideSystem(GfxSystem* system);

/*---- device values ----*/

// Render states (the subset the game uses, plus the defaults they interact with).
enum : uint32_t {
  GFXRS_ZENABLE = 7, GFXRS_FILLMODE = 8, GFXRS_SHADEMODE = 9, GFXRS_ZWRITEENABLE = 14,
  GFXRS_ALPHATESTENABLE = 15, GFXRS_SRCBLEND = 19, GFXRS_DESTBLEND = 20, GFXRS_CULLMODE = 22,
  GFXRS_ZFUNC = 23, GFXRS_ALPHAREF = 24, GFXRS_ALPHAFUNC = 25, GFXRS_DITHERENABLE = 26,
  GFXRS_ALPHABLENDENABLE = 27, GFXRS_FOGENABLE = 28, GFXRS_SPECULARENABLE = 29,
  GFXRS_FOGCOLOR = 34, GFXRS_FOGTABLEMODE = 35, GFXRS_FOGSTART = 36, GFXRS_FOGEND = 37,
  GFXRS_FOGDENSITY = 38, GFXRS_ZBIAS = 47, GFXRS_LIGHTING = 137, GFXRS_AMBIENT = 139,
  GFXRS_FOGVERTEXMODE = 140, GFXRS_COLORVERTEX = 141, GFXRS_NORMALIZENORMALS = 143,
  GFXRS_DIFFUSEMATERIALSOURCE = 145, GFXRS_SPECULARMATERIALSOURCE = 146,
  GFXRS_AMBIENTMATERIALSOURCE = 147, GFXRS_EMISSIVEMATERIALSOURCE = 148,
  GFXRS_COUNT = 256,
};

// Texture-stage states.
enum : uint32_t {
  GFXTSS_COLOROP = 1, GFXTSS_COLORARG1 = 2, GFXTSS_COLORARG2 = 3, GFXTSS_ALPHAOP = 4,
  GFXTSS_ALPHAARG1 = 5, GFXTSS_ALPHAARG2 = 6, GFXTSS_ADDRESSU = 13, GFXTSS_ADDRESSV = 14,
  GFXTSS_MAGFILTER = 16, GFXTSS_MINFILTER = 17, GFXTSS_MIPFILTER = 18,
  GFXTSS_COUNT = 128,
};
constexpr uint32_t GFX_MAX_STAGES = 8;

enum : uint32_t { GFXBLEND_ZERO = 1, GFXBLEND_ONE = 2, GFXBLEND_SRCCOLOR = 3, GFXBLEND_INVSRCCOLOR = 4,
                  GFXBLEND_SRCALPHA = 5, GFXBLEND_INVSRCALPHA = 6, GFXBLEND_DESTALPHA = 7,
                  GFXBLEND_INVDESTALPHA = 8, GFXBLEND_DESTCOLOR = 9, GFXBLEND_INVDESTCOLOR = 10 };
enum : uint32_t { GFXCMP_NEVER = 1, GFXCMP_LESS = 2, GFXCMP_EQUAL = 3, GFXCMP_LESSEQUAL = 4,
                  GFXCMP_GREATER = 5, GFXCMP_NOTEQUAL = 6, GFXCMP_GREATEREQUAL = 7, GFXCMP_ALWAYS = 8 };
// Culling names the winding seen on screen that is dropped: CCW keeps clockwise faces.
enum : uint32_t { GFXCULL_NONE = 1, GFXCULL_CW = 2, GFXCULL_CCW = 3 };
enum : uint32_t { GFXSHADE_FLAT = 1, GFXSHADE_GOURAUD = 2 };
enum : uint32_t { GFXFOG_NONE = 0, GFXFOG_EXP = 1, GFXFOG_EXP2 = 2, GFXFOG_LINEAR = 3 };
enum : uint32_t { GFXMCS_MATERIAL = 0, GFXMCS_COLOR1 = 1, GFXMCS_COLOR2 = 2 };
enum : uint32_t { GFXTOP_DISABLE = 1, GFXTOP_SELECTARG1 = 2, GFXTOP_SELECTARG2 = 3,
                  GFXTOP_MODULATE = 4, GFXTOP_MODULATE2X = 5, GFXTOP_MODULATE4X = 6, GFXTOP_ADD = 7 };
enum : uint32_t { GFXTA_DIFFUSE = 0, GFXTA_CURRENT = 1, GFXTA_TEXTURE = 2 };
enum : uint32_t { GFXTEXF_NONE = 0, GFXTEXF_POINT = 1, GFXTEXF_LINEAR = 2 };
enum : uint32_t { GFXTADDRESS_WRAP = 1, GFXTADDRESS_MIRROR = 2, GFXTADDRESS_CLAMP = 3 };

// Vertex format bits. Positions come first, then the normal, the colour (a
// 32-bit 0xAARRGGBB, bytes B, G, R, A in memory) and one u, v pair.
enum : uint32_t { GFXFVF_XYZ = 0x002, GFXFVF_XYZRHW = 0x004, GFXFVF_NORMAL = 0x010,
                  GFXFVF_DIFFUSE = 0x040, GFXFVF_SPECULAR = 0x080, GFXFVF_TEX1 = 0x100 };
constexpr uint32_t GFXFVF_PRCT = GFXFVF_XYZRHW | GFXFVF_DIFFUSE | GFXFVF_TEX1;                 // 324, 28 bytes
constexpr uint32_t GFXFVF_PNCT = GFXFVF_XYZ | GFXFVF_NORMAL | GFXFVF_DIFFUSE | GFXFVF_TEX1;    // 338, 36 bytes
// Bytes of one vertex of the format; 0 for a format the device cannot draw.
uint32_t GFX_FVFStride(uint32_t fvf);

enum : uint32_t { GFXPT_POINTLIST = 1, GFXPT_LINELIST = 2, GFXPT_LINESTRIP = 3,
                  GFXPT_TRIANGLELIST = 4, GFXPT_TRIANGLESTRIP = 5, GFXPT_TRIANGLEFAN = 6 };
enum : uint32_t { GFXCLEAR_TARGET = 1, GFXCLEAR_ZBUFFER = 2, GFXCLEAR_STENCIL = 4 };
enum GfxTransformType : uint32_t { GFXTS_VIEW = 2, GFXTS_PROJECTION = 3, GFXTS_WORLD = 256 };
enum : uint32_t { GFXUSAGE_WRITEONLY = 0x8, GFXUSAGE_DYNAMIC = 0x200 };
enum : uint32_t { GFXPOOL_DEFAULT = 0, GFXPOOL_MANAGED = 1, GFXPOOL_SYSTEMMEM = 2 };
enum : uint32_t { GFXLOCK_READONLY = 0x10, GFXLOCK_NOSYSLOCK = 0x800, GFXLOCK_NOOVERWRITE = 0x1000,
                  GFXLOCK_DISCARD = 0x2000 };
enum : uint32_t { GFXLIGHT_POINT = 1, GFXLIGHT_SPOT = 2, GFXLIGHT_DIRECTIONAL = 3 };
constexpr uint32_t GFX_MAX_LIGHTS = 8;

struct GfxColourValue { float r, g, b, a; };
struct GfxVector3 { float x, y, z; };

// A light in world space, whatever the transforms are when it is set or drawn with.
struct GfxLight {
  uint32_t type;                       // GFXLIGHT_*
  GfxColourValue diffuse, specular, ambient;
  GfxVector3 position, direction;      // direction: where the light travels
  float range, falloff;
  float attenuation0, attenuation1, attenuation2;   // 1 / (a0 + a1 d + a2 d^2)
  float theta, phi;
};

struct GfxViewport {
  uint32_t x, y, width, height;
  float minZ, maxZ;
};

/*---- device objects ----*/

// A texture of the managed pool: it survives every reset.
class GfxTexture {
public:
  virtual uint32_t Width() const = 0;
  virtual uint32_t Height() const = 0;
  virtual void Release() = 0;          // the object is gone afterwards; stages holding it draw untextured
protected:
  virtual ~GfxTexture() = default;
};

// Vertex and index buffers. Lock gives the whole buffer for offset 0 and size
// 0; a locked buffer is drawn from only after Unlock. Default-pool buffers
// must all be released before a reset, which otherwise fails. A buffer made
// without GFXUSAGE_DYNAMIC is taken for data written once and drawn often
// (a model); GFXUSAGE_DYNAMIC suits data rewritten every frame. What Lock
// gives may be the device's own memory: write the locked range, read nothing.
class GfxVertexBuffer {
public:
  virtual GfxResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
  virtual GfxResult Unlock() = 0;
  virtual uint32_t Length() const = 0;
  virtual void Release() = 0;
protected:
  virtual ~GfxVertexBuffer() = default;
};

class GfxIndexBuffer {
public:
  virtual GfxResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) = 0;
  virtual GfxResult Unlock() = 0;
  virtual uint32_t Length() const = 0;
  virtual void Release() = 0;
protected:
  virtual ~GfxIndexBuffer() = default;
};

/*---- the device ----*/

class GfxDevice {
public:
  virtual ~GfxDevice() = default;

  // GFX_OK while usable; GFXERR_DEVICELOST while lost; GFXERR_DEVICENOTRESET
  // once a Reset may succeed.
  virtual GfxResult TestCooperativeLevel() = 0;
  // New back-buffer size and windowed or full screen. Every render state,
  // stage state, transform, light, the viewport and the bindings return to
  // their defaults; managed textures are kept. Fails with GFXERR_INVALIDCALL
  // while a default-pool buffer is alive. Full screen covers the display
  // (the back buffer is letterboxed when its size differs from the desktop's).
  // Inside a scene the scene stays open: drawing goes on in the new back buffer.
  virtual GfxResult Reset(GfxPresentParameters* params) = 0;
  virtual GfxResult GetDeviceCaps(GfxCaps* caps) = 0;

  virtual GfxResult BeginScene() = 0;
  virtual GfxResult EndScene() = 0;
  // Shows the whole back buffer in the window. The back buffer's contents
  // are undefined afterwards, as with a flipping swap chain.
  virtual GfxResult Present() = 0;
  // Clears the viewport's rectangle: the colour (0xAARRGGBB) with TARGET, the
  // depth with ZBUFFER whatever the depth-write state.
  virtual GfxResult Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) = 0;
  virtual GfxResult SetViewport(const GfxViewport& viewport) = 0;
  virtual GfxResult GetViewport(GfxViewport* viewport) = 0;
  // Row-major matrices as the game builds them (p' = p x M, translation in row 3).
  virtual GfxResult SetTransform(GfxTransformType type, const float matrix[16]) = 0;

  virtual GfxResult SetRenderState(uint32_t state, uint32_t value) = 0;
  virtual GfxResult SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;
  virtual GfxResult SetTexture(uint32_t stage, GfxTexture* texture) = 0;
  // The fixed-function vertex format of the draws that follow.
  virtual GfxResult SetVertexShader(uint32_t fvf) = 0;
  virtual GfxResult SetLight(uint32_t index, const GfxLight& light) = 0;
  virtual GfxResult LightEnable(uint32_t index, bool enable) = 0;

  // A texture of the given size from w x h RGBA pixels (bytes R, G, B, A; top
  // row first). format is the texture's format as the loader chose it.
  virtual GfxResult CreateTexture(uint32_t width, uint32_t height, uint32_t format,
                                  const uint8_t* rgba, GfxTexture** texture) = 0;
  virtual GfxResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                       GfxVertexBuffer** buffer) = 0;
  virtual GfxResult CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                      GfxIndexBuffer** buffer) = 0;
  virtual GfxResult SetStreamSource(uint32_t stream, GfxVertexBuffer* buffer, uint32_t stride) = 0;
  // Indices of the indexed draws; baseVertexIndex is added to each.
  virtual GfxResult SetIndices(GfxIndexBuffer* buffer, uint32_t baseVertexIndex) = 0;

  virtual GfxResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitiveCount) = 0;
  virtual GfxResult DrawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t numVertices,
                                         uint32_t startIndex, uint32_t primitiveCount) = 0;
  // Draws from memory. Like the original, this leaves stream 0 and the indices unbound.
  virtual GfxResult DrawPrimitiveUP(uint32_t type, uint32_t primitiveCount, const void* vertices,
                                    uint32_t stride) = 0;
  virtual GfxResult DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t numVertices,
                                           uint32_t primitiveCount, const uint16_t* indices,
                                           const void* vertices, uint32_t stride) = 0;

  // The back buffer as width x height 0xAARRGGBB values, top row first
  // (screenshots and tests), read before Present. pixels holds width x
  // height values.
  virtual GfxResult ReadBackBuffer(uint32_t* pixels, uint32_t width, uint32_t height) = 0;
  // Where the back buffer shows inside the window's drawable, in pixels
  // (the letterbox in full screen); the mouse maps through it.
  virtual void GetPresentRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height) = 0;
};

// Vertices of primitiveCount primitives of the type.
uint32_t GFX_VertexCount(uint32_t type, uint32_t primitiveCount);

// The states every device holds after creation and after every reset:
// render states, texture-stage states (depthBuffer: whether the device has
// a depth buffer, which switches depth testing on) and the record a light
// holds until it is set.
void GFX_DefaultStates(uint32_t renderStates[GFXRS_COUNT], uint32_t stageStates[GFX_MAX_STAGES][GFXTSS_COUNT],
                       bool depthBuffer);
GfxLight GFX_DefaultLight();

// The real device hands a scene's draws to the driver in runs of this many
// (one flush a run), so that a software rasterizer starts on a frame before
// its swap.
constexpr int GFX_DRAWS_PER_HANDOFF = 256;

// Calls the real device has made into OpenGL since the program started
// (a fake device makes none). Benchmarks and tests read it to see what a
// frame costs; nothing else should depend on it.
uint64_t GFX_LibraryCalls();
// The time the real device has spent inside OpenGL and the buffer swap
// while the timing was on (off at the start; each call is then timed).
void GFX_TimeLibrary(bool on);
double GFX_LibrarySeconds();

/*---- the image loader (the texture-from-file-in-memory call) ----*/

enum : uint32_t { GFXIFF_BMP = 0, GFXIFF_JPG = 1, GFXIFF_TGA = 2, GFXIFF_PNG = 3, GFXIFF_DDS = 4,
                  GFXIFF_PPM = 5 };
constexpr uint32_t GFX_DEFAULT = 0xFFFFFFFFu;
enum : uint32_t { GFXFILTER_NONE = 1, GFXFILTER_POINT = 2, GFXFILTER_LINEAR = 3 };

struct GfxImageInfo {
  uint32_t width, height, depth, mipLevels;
  uint32_t format;            // the file's own format (GFXFMT_*): R8G8B8 for 24-bit RGB, ...
  uint32_t imageFileFormat;   // GFXIFF_*
};

// Decodes a PNG, JPEG, BMP, TGA, PPM or DDS image held in memory and makes a
// texture of it. Width and height GFX_DEFAULT take the file's size (this
// device draws any size, so nothing is rounded); format GFXFMT_UNKNOWN keeps
// the file's. srcInfo (may be none) receives the file's size and format. A
// malformed or truncated file gives GFXERR_INVALIDDATA; nothing is read past
// size. The filters choose how a resize would resample; colourKey 0 is none.
GfxResult GFX_CreateTextureFromFileInMemoryEx(GfxDevice* device, const void* data, uint32_t size,
                                              uint32_t width, uint32_t height, uint32_t mipLevels,
                                              uint32_t usage, uint32_t format, uint32_t pool,
                                              uint32_t filter, uint32_t mipFilter, uint32_t colourKey,
                                              GfxImageInfo* srcInfo, GfxTexture** texture);
