// What the files of the OpenGL device share (only gfx_gl*.cpp include it):
// the OpenGL entry points, every call counted; the device's objects; and
// the device itself, which keeps the game's D3D8 states as given and a
// shadow of what OpenGL holds, so that a draw sends only what differs.
//   gfx_gl.cpp            the system, device creation, reset, targets, clear and present
//   gfx_gl_state.cpp      render and stage states, lights and fog into OpenGL
//   gfx_gl_transform.cpp  viewport and matrices
//   gfx_gl_draw.cpp       vertex layouts and the four draws
//   gfx_gl_buffer.cpp     textures, vertex and index buffers
#pragma once
// The prototypes only give the entry points their types: every call goes
// through GlApi below.
#define GL_GLEXT_PROTOTYPES 1
#include <SDL.h>
#include <SDL_opengl.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <vector>

#include "platform/gfx.h"

namespace gfx_gl {

/*---- entry points ----*/

#define GL_ENTRY_POINTS(X)                                                                                  \
  X(Enable) X(Disable) X(EnableClientState) X(DisableClientState) X(BlendFunc) X(AlphaFunc) X(DepthFunc)     \
  X(DepthMask) X(DepthRange) X(CullFace) X(FrontFace) X(ShadeModel) X(PolygonMode) X(PolygonOffset)          \
  X(ColorMask) X(Hint) X(PixelStorei) X(LightModeli) X(LightModelfv) X(Lightf) X(Lightfv) X(Materialf)       \
  X(Materialfv) X(ColorMaterial) X(Fogi) X(Fogf) X(Fogfv) X(TexEnvi) X(TexEnvf) X(GenTextures)               \
  X(DeleteTextures) X(BindTexture) X(TexParameteri) X(TexImage2D) X(MatrixMode) X(LoadMatrixf)               \
  X(LoadIdentity) X(VertexPointer) X(NormalPointer) X(ColorPointer) X(TexCoordPointer) X(Normal3f)           \
  X(Color4f) X(TexCoord2f) X(DrawArrays) X(DrawElements) X(DrawRangeElements) X(GenBuffers)                  \
  X(DeleteBuffers) X(BindBuffer) X(BufferData) X(BufferSubData) X(GetBufferSubData) X(MapBuffer)             \
  X(UnmapBuffer) X(GenFramebuffers) X(DeleteFramebuffers) X(BindFramebuffer) X(FramebufferRenderbuffer)      \
  X(CheckFramebufferStatus) X(GenRenderbuffers) X(DeleteRenderbuffers) X(BindRenderbuffer)                   \
  X(RenderbufferStorage) X(BlitFramebuffer) X(GetFramebufferAttachmentParameteriv) X(Viewport) X(Scissor)    \
  X(ClearColor) X(ClearDepth) X(Clear) X(Flush) X(ReadPixels) X(GetError) X(GetIntegerv) X(GetFloatv) \
  X(GetString)

// Entry points a context may lack; the device checks before it calls them.
#define GL_OPTIONAL_ENTRY_POINTS(X) X(ClipControl)

extern uint64_t Calls;   // every call through GlApi
// Time spent inside OpenGL and the swap, gathered only while asked for: a
// benchmark's measure of what a frame costs outside the library.
extern bool TimingLibrary;
extern std::chrono::steady_clock::duration LibraryTime;

// Runs the call, timed while the timing is on.
template <typename F>
inline decltype(auto) Timed(F&& call) {
  if (!TimingLibrary) return call();
  struct Stop {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    ~Stop() { LibraryTime += std::chrono::steady_clock::now() - start; }
  } stop;
  return call();
}

template <typename F>
struct GlEntry;
template <typename R, typename... A>
struct GlEntry<R (*)(A...)> {
  R (*fn)(A...) = nullptr;
  R operator()(A... a) const {
    Calls++;
    return Timed([&] { return fn(a...); });
  }
};

struct GlApi {
#define GL_MEMBER(name) GlEntry<decltype(&gl##name)> name;
  GL_ENTRY_POINTS(GL_MEMBER)
  GL_OPTIONAL_ENTRY_POINTS(GL_MEMBER)
#undef GL_MEMBER
};
extern GlApi gl;

// Fills gl from the current context; false when a required entry is missing.
bool LoadEntryPoints();
bool HasExtension(const char* name);

/*---- what OpenGL holds ----*/

// Switches kept in the shadow, by index.
enum GlCap : int {
  CAP_DEPTH_TEST, CAP_BLEND, CAP_ALPHA_TEST, CAP_CULL_FACE, CAP_POLYGON_OFFSET_FILL, CAP_LIGHTING, CAP_NORMALIZE,
  CAP_COLOR_MATERIAL, CAP_FOG, CAP_SCISSOR_TEST, CAP_LIGHT0,
  CAP_COUNT = CAP_LIGHT0 + GFX_MAX_LIGHTS,
};

enum GlArrayKind : int { ARRAY_VERTEX, ARRAY_NORMAL, ARRAY_COLOUR, ARRAY_UV, ARRAY_COUNT };

// What a matrix of OpenGL's holds.
enum class GlMatrix : uint8_t { Unknown, Pixels, Projection, Identity, View, WorldView };

struct GlArrayShadow {
  int8_t enabled = -1;
  GLuint buffer = 0xFFFFFFFFu;
  const void* pointer = nullptr;
  GLsizei stride = -1;
  GLint size = -1;
};

struct GlLightShadow {
  float diffuse[4], ambient[4], specular[4], position[4], spotDirection[3];
  float attenuation[3], cutoff, exponent;
  bool positionCurrent;   // given under the view OpenGL's light positions assume
};

constexpr GLuint UNKNOWN_ENUM = 0xFFFFFFFFu;   // no name or enum of OpenGL's

// Every value starts unknown (NaN for floats, which never compare equal),
// so the first use sends it.
struct GlShadow {
  int8_t caps[CAP_COUNT];
  GLenum blendSource, blendDestination, alphaFunc, depthFunc, cullFace, shadeModel, polygonMode;
  float alphaRef, polygonUnits;
  int8_t depthMask;
  float lightAmbient[4];
  int colourMaterial;   // -1 unknown, 0 none, 1 diffuse, 2 ambient, 3 both
  GLint fogMode;
  float fogStart, fogEnd, fogDensity, fogColour[4];
  GLint combine[6];    // the combiner's functions and sources, colour then alpha
  float rgbScale, alphaScale;
  GLuint texture, arrayBuffer, elementBuffer;
  GlArrayShadow arrays[ARRAY_COUNT];
  GLenum matrixMode;
  GlMatrix projection, modelview;
  GLint viewport[4];
  float depthNear, depthFar;
  GLint scissor[4];
  float clearColour[4], clearDepth;
  GlLightShadow lights[GFX_MAX_LIGHTS];

  void Forget();   // everything unknown
};

// Where a vertex format keeps its parts.
struct Layout {
  bool rhw = false;
  int normal = -1, colour = -1, uv = -1;
  uint32_t stride = 0;
};
Layout LayoutOf(uint32_t fvf);

// A vertex rebuilt on the processor (pre-transformed positions, or colours
// when OpenGL cannot read BGRA words).
struct ScratchVertex {
  float pos[4];
  float normal[3];
  uint8_t colour[4];   // R, G, B, A
  float uv[2];
};

// Groups of D3D state that are sent together; a change marks its group.
enum : uint32_t {
  DIRTY_DEPTH = 1, DIRTY_BLEND = 2, DIRTY_ALPHA = 4, DIRTY_RASTER = 8, DIRTY_LIGHTING = 16, DIRTY_FOG = 32,
  DIRTY_COMBINE = 64, DIRTY_ALL = 127,
};

class GlDevice;

/*---- device objects ----*/

class GlTexture final : public GfxTexture {
public:
  GlDevice* device;
  GLuint id = 0;
  uint32_t width, height;
  // Sampling state last given to this texture object (D3D keeps it per
  // stage, OpenGL per texture, so it is brought up to date at each draw).
  GLint minFilter = -1, magFilter = -1, wrapS = -1, wrapT = -1;
  GlTexture(GlDevice* d, uint32_t w, uint32_t h) : device(d), width(w), height(h) {}
  uint32_t Width() const override { return width; }
  uint32_t Height() const override { return height; }
  void Release() override;
};

// The smallest and largest index of one stretch of an index buffer, found
// once per upload rather than at every draw.
struct IndexSpan {
  uint32_t start, count;
  uint16_t lowest, highest;
};
constexpr int INDEX_SPANS = 32;   // a mesh row draws a group of its index buffer each; rows have up to a few dozen

// Vertex and index buffers alike: the data lives in an OpenGL buffer. A
// processor-side copy is kept only where a draw must read it (indices, to
// check them; vertices OpenGL cannot take as they are) or where the data is
// rewritten every frame.
template <class Base>
class GlBuffer final : public Base {
public:
  GlDevice* device;
  GLenum target;   // GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER
  GLuint id = 0;
  uint32_t length, fvf, pool;
  GLenum usage;
  bool keepCopy;
  std::vector<uint8_t> copy;
  bool locked = false;
  bool drawnFrom = false;   // a draw may still read the data
  void* mapped = nullptr;
  uint32_t lockOffset = 0, lockSize = 0;
  IndexSpan spans[INDEX_SPANS];
  int spanCount = 0, nextSpan = 0, lastSpan = 0;

  GlBuffer(GlDevice* d, GLenum t, uint32_t len, uint32_t usageFlags, uint32_t f, uint32_t p, bool keep);
  GfxResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override;
  GfxResult Unlock() override;
  uint32_t Length() const override { return length; }
  void Release() override;
  // The lowest and highest index of count indices from start (index buffers).
  IndexSpan Span(uint32_t start, uint32_t count);
  void Bind();
};
using GlVertexBuffer = GlBuffer<GfxVertexBuffer>;
using GlIndexBuffer = GlBuffer<GfxIndexBuffer>;

/*---- the device ----*/

class GlDevice final : public GfxDevice {
public:
  SDL_Window* window = nullptr;
  PlatformWindow* platformWindow = nullptr;
  SDL_GLContext context = nullptr;
  bool bgraColours = false;
  bool clipControl = false;        // the window can be drawn into as D3D draws
  bool keepOffscreen = false;      // ZEMBROLA_GFX_OFFSCREEN: always draw off screen and copy
  int windowDepthBits = 0;         // 0 when the window's depth buffer will not do
  GLuint fbo = 0, colourBuffer = 0, depthBuffer = 0, whiteTexture = 0;
  uint32_t bbWidth = 0, bbHeight = 0;
  bool windowed = true, autoDepth = true;
  bool inScene = false;
  bool direct = false;             // drawing straight into the window
  bool targetChosen = false;
  int seenWidth = -1, seenHeight = -1;   // the window's drawable size when last looked at
  bool sizeSettled = false;        // OpenGL has taken that size (a swap since it changed)

  // The D3D state as the game set it.
  uint32_t rs[GFXRS_COUNT];
  uint32_t tss[GFX_MAX_STAGES][GFXTSS_COUNT];
  GfxTexture* stageTexture[GFX_MAX_STAGES];
  float world[16], view[16], projection[16];
  GfxLight lights[GFX_MAX_LIGHTS];
  bool lightOn[GFX_MAX_LIGHTS];
  GfxViewport viewport;
  uint32_t fvf = 0;
  Layout layout;
  GlVertexBuffer* stream = nullptr;
  uint32_t streamStride = 0;
  GlIndexBuffer* indices = nullptr;
  uint32_t baseVertex = 0;

  // What has reached OpenGL.
  GlShadow gls;
  uint32_t dirty = DIRTY_ALL;
  int drawnRhw = -1;               // the kind of the last draw
  int drawsUnflushed = 0;          // draws of this scene not yet handed to the driver
  bool lightsDirty = true;
  std::vector<ScratchVertex> scratch;
  std::vector<uint8_t> rawScratch;
  std::vector<uint8_t> readBack;
  std::vector<uint16_t> scratchIndices;

  std::set<GlTexture*> textures;
  std::set<GlVertexBuffer*> vertexBuffers;
  std::set<GlIndexBuffer*> indexBuffers;
  int defaultPoolBuffers = 0;

  ~GlDevice() override;
  bool MakeCurrent() { return context && SDL_GL_MakeCurrent(window, context) == 0; }

  // gfx_gl.cpp
  void DestroyBackBuffer();
  bool CreateBackBuffer();
  bool DrawableMatches();
  void NoteSwap();
  void ChooseTarget();
  void SetDefaults();
  void SetFixedState();
  void ClearTarget();

  // gfx_gl_state.cpp
  void Cap(GlCap cap, bool on);
  void DepthMask(bool on);
  void BindTexture(GLuint id);
  void ApplyStates(bool rhw);
  void ApplyDepth();
  void ApplyBlend();
  void ApplyAlpha();
  void ApplyRaster();
  void ApplyLighting(bool lit);
  void ApplyFog(bool fogged);
  void ApplyCombine();
  void ApplyTexture();
  void ApplyLights();
  void ForgetTexture(GlTexture* t);

  // gfx_gl_transform.cpp
  void ApplyViewport();
  void MatrixMode(GLenum mode);
  void LoadModelview(GlMatrix what);
  void ApplyTransforms(bool rhw);
  void FlipRect(const GfxViewport& v, GLint out[4]) const;

  // gfx_gl_draw.cpp
  bool PrepareDraw(bool rhw);
  bool Direct(const Layout& l) const { return !l.rhw && bgraColours; }
  void BindArrayBuffer(GLuint id);
  void BindElementBuffer(GLuint id);
  void SetArray(GlArrayKind kind, bool on, const void* pointer, GLsizei stride, GLint size);
  void PointAtVertices(const Layout& l, GLuint buffer, uintptr_t base);
  void PointAtScratch(const Layout& l);
  void BuildScratch(const Layout& l, const uint8_t* src, uint32_t count);
  const uint8_t* StreamBytes(uint32_t offset, uint32_t size);
  void ForgetBuffer(GLuint id, const void* object);

  /*---- GfxDevice ----*/
  GfxResult TestCooperativeLevel() override { return context ? GFX_OK : GFXERR_DEVICELOST; }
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
};

/*---- shared helpers ----*/

void Identity(float m[16]);
void Multiply(const float a[16], const float b[16], float out[16]);   // row vectors: a acts first
void ColourFloats(uint32_t argb, float out[4]);
float BitsFloat(uint32_t u);
// Copies n floats into the shadow; true when any differed.
bool Changed(float* shadow, const float* value, int n);

}  // namespace gfx_gl
