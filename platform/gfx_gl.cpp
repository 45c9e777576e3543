// The graphics device on OpenGL 2.1 (compatibility, fixed function) made by
// SDL2: the system object, device creation and reset, the render target,
// clear, present and read-back. The back buffer is kept with its top row
// first, so OpenGL's fill rule on it is D3D's top-left rule. When the window
// has the back buffer's size and the context can flip its clip origin, the
// frame is drawn straight into the window; otherwise into a framebuffer
// object of the requested size that Present copies into the window upright,
// letterboxed when the sizes differ.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/gfx_gl.h"
#include "platform/window.h"
#include "platform/window_sdl.h"

namespace gfx_gl {

uint64_t Calls = 0;
bool TimingLibrary = false;
std::chrono::steady_clock::duration LibraryTime{};
GlApi gl;

// Mesa can do its share of every OpenGL call on a thread of its own, which
// takes most of a frame's cost off the game's thread. It reads the switch
// once, when the first window or context meets the display, so it is set
// as the program starts; a choice the user made in the environment is kept.
const bool MesaThreadAsked = setenv("mesa_glthread", "true", 0) == 0;

bool LoadEntryPoints() {
  bool ok = true;
#define GL_LOAD_REQUIRED(name)                                                                           \
  gl.name.fn = reinterpret_cast<decltype(gl.name.fn)>(SDL_GL_GetProcAddress("gl" #name));      \
  ok &= gl.name.fn != nullptr;
  GL_ENTRY_POINTS(GL_LOAD_REQUIRED)
#undef GL_LOAD_REQUIRED
#define GL_LOAD_OPTIONAL(name) \
  gl.name.fn = reinterpret_cast<decltype(gl.name.fn)>(SDL_GL_GetProcAddress("gl" #name));
  GL_OPTIONAL_ENTRY_POINTS(GL_LOAD_OPTIONAL)
#undef GL_LOAD_OPTIONAL
  return ok;
}

bool HasExtension(const char* name) {
  const char* all = reinterpret_cast<const char*>(gl.GetString(GL_EXTENSIONS));
  if (!all) return false;
  const size_t n = std::strlen(name);
  for (const char* p = all; (p = std::strstr(p, name)) != nullptr; p += n)
    if ((p == all || p[-1] == ' ') && (p[n] == ' ' || p[n] == 0)) return true;
  return false;
}

void Identity(float m[16]) {
  for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void Multiply(const float a[16], const float b[16], float out[16]) {
  // Row by row, the four columns at once (the compiler's vector form), each
  // sum in the order of the plain dot products, so the result is the same.
  float r[16];
  for (int row = 0; row < 4; row++) {
    const float a0 = a[row * 4], a1 = a[row * 4 + 1], a2 = a[row * 4 + 2], a3 = a[row * 4 + 3];
    float* o = r + row * 4;
    for (int col = 0; col < 4; col++) o[col] = 0.0f + a0 * b[col];
    for (int col = 0; col < 4; col++) o[col] += a1 * b[4 + col];
    for (int col = 0; col < 4; col++) o[col] += a2 * b[8 + col];
    for (int col = 0; col < 4; col++) o[col] += a3 * b[12 + col];
  }
  std::memcpy(out, r, sizeof r);
}

void ColourFloats(uint32_t argb, float out[4]) {
  out[0] = ((argb >> 16) & 0xFF) / 255.0f;
  out[1] = ((argb >> 8) & 0xFF) / 255.0f;
  out[2] = (argb & 0xFF) / 255.0f;
  out[3] = (argb >> 24) / 255.0f;
}

float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

bool Changed(float* shadow, const float* value, int n) {
  bool changed = false;
  for (int i = 0; i < n; i++)
    if (!(shadow[i] == value[i])) {
      shadow[i] = value[i];
      changed = true;
    }
  return changed;
}

void GlShadow::Forget() {
  const float unknown = std::nanf("");
  for (int8_t& c : caps) c = -1;
  blendSource = blendDestination = alphaFunc = depthFunc = cullFace = shadeModel = polygonMode = UNKNOWN_ENUM;
  alphaRef = polygonUnits = unknown;
  depthMask = -1;
  for (float& f : lightAmbient) f = unknown;
  colourMaterial = -1;
  fogMode = -1;
  fogStart = fogEnd = fogDensity = unknown;
  for (float& f : fogColour) f = unknown;
  for (GLint& c : combine) c = -1;
  rgbScale = alphaScale = unknown;
  texture = arrayBuffer = elementBuffer = UNKNOWN_ENUM;
  for (GlArrayShadow& a : arrays) a = GlArrayShadow{};
  matrixMode = UNKNOWN_ENUM;
  projection = modelview = GlMatrix::Unknown;
  for (GLint& v : viewport) v = -1;
  depthNear = depthFar = unknown;
  for (GLint& v : scissor) v = -1;
  for (float& f : clearColour) f = unknown;
  clearDepth = unknown;
  for (GlLightShadow& l : lights) {
    float* all[] = {l.diffuse, l.ambient, l.specular, l.position};
    for (float* v : all)
      for (int i = 0; i < 4; i++) v[i] = unknown;
    for (int i = 0; i < 3; i++) l.spotDirection[i] = l.attenuation[i] = unknown;
    l.cutoff = l.exponent = unknown;
    l.positionCurrent = false;
  }
}

/*---- the device ----*/

GlDevice::~GlDevice() {
  for (GlTexture* t : textures) t->device = nullptr;
  for (GlVertexBuffer* b : vertexBuffers) b->device = nullptr;
  for (GlIndexBuffer* b : indexBuffers) b->device = nullptr;
  if (context) {
    SDL_GL_MakeCurrent(window, context);
    DestroyBackBuffer();
    if (whiteTexture) gl.DeleteTextures(1, &whiteTexture);
    SDL_GL_DeleteContext(context);
  }
}

/*---- targets ----*/

void GlDevice::DestroyBackBuffer() {
  if (fbo) gl.DeleteFramebuffers(1, &fbo);
  if (colourBuffer) gl.DeleteRenderbuffers(1, &colourBuffer);
  if (depthBuffer) gl.DeleteRenderbuffers(1, &depthBuffer);
  fbo = colourBuffer = depthBuffer = 0;
}

// The off-screen back buffer of the current size.
bool GlDevice::CreateBackBuffer() {
  DestroyBackBuffer();
  gl.GenFramebuffers(1, &fbo);
  gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
  gl.GenRenderbuffers(1, &colourBuffer);
  gl.BindRenderbuffer(GL_RENDERBUFFER, colourBuffer);
  gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, (GLsizei)bbWidth, (GLsizei)bbHeight);
  gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourBuffer);
  if (autoDepth) {
    gl.GenRenderbuffers(1, &depthBuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, (GLsizei)bbWidth, (GLsizei)bbHeight);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
  }
  return gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Whether the window shows the back buffer pixel for pixel. OpenGL learns a
// new window size only at a swap (or when the context was made), so a size
// the window reached since then does not count yet.
bool GlDevice::DrawableMatches() {
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window, &dw, &dh);
  if (dw != seenWidth || dh != seenHeight) {
    seenWidth = dw;
    seenHeight = dh;
    sizeSettled = false;
  }
  return sizeSettled && (uint32_t)dw == bbWidth && (uint32_t)dh == bbHeight;
}

void GlDevice::NoteSwap() {
  SDL_GL_GetDrawableSize(window, &seenWidth, &seenHeight);
  sizeSettled = true;
}

// Straight into the window when nothing needs scaling, else off screen.
// A change of target starts it like a fresh back buffer.
void GlDevice::ChooseTarget() {
  const bool straight = !keepOffscreen && clipControl && autoDepth && windowDepthBits >= 16 && DrawableMatches();
  if (targetChosen && straight == direct) return;
  if (!straight && !fbo && !CreateBackBuffer()) {
    DestroyBackBuffer();
    return;   // no target: draws go nowhere until the next reset
  }
  direct = straight;
  targetChosen = true;
  if (direct) DestroyBackBuffer();
  gl.BindFramebuffer(GL_FRAMEBUFFER, direct ? 0 : fbo);
  // The window's rows run upwards: flipping the clip origin puts the top row
  // first there too, so both targets see the same coordinates and fill rule.
  if (clipControl) gl.ClipControl(direct ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
  for (GLint& v : gls.viewport) v = -1;
  for (GLint& v : gls.scissor) v = -1;
  dirty |= DIRTY_DEPTH;   // the depth bias is in units of the target's depth buffer
  ClearTarget();
}

// A fresh back buffer starts black with depth 1, as D3D's does in practice.
void GlDevice::ClearTarget() {
  Cap(CAP_SCISSOR_TEST, false);
  DepthMask(true);
  const float black[4] = {0, 0, 0, 1};
  if (Changed(gls.clearColour, black, 4)) gl.ClearColor(0, 0, 0, 1);
  if (!(gls.clearDepth == 1.0f)) {
    gl.ClearDepth(1.0);
    gls.clearDepth = 1.0f;
  }
  gl.Clear(GL_COLOR_BUFFER_BIT | (autoDepth ? GL_DEPTH_BUFFER_BIT : 0));
  dirty |= DIRTY_DEPTH;
}

/*---- defaults ----*/

void GlDevice::SetDefaults() {
  GFX_DefaultStates(rs, tss, autoDepth);
  for (GfxTexture*& t : stageTexture) t = nullptr;
  Identity(world);
  Identity(view);
  Identity(projection);
  for (GfxLight& l : lights) l = GFX_DefaultLight();
  std::memset(lightOn, 0, sizeof lightOn);
  viewport = {0, 0, bbWidth, bbHeight, 0.0f, 1.0f};
  fvf = 0;
  layout = Layout{};
  stream = nullptr;
  streamStride = 0;
  indices = nullptr;
  baseVertex = 0;
  dirty = DIRTY_ALL;
  drawnRhw = -1;
  lightsDirty = true;
  // OpenGL's matrices and light positions were made from the old matrices.
  gls.projection = gls.modelview = GlMatrix::Unknown;
  for (GlLightShadow& l : gls.lights) l.positionCurrent = false;
}

// OpenGL state that never changes afterwards, or that D3D has no
// equivalent of; the shadow starts unknown.
void GlDevice::SetFixedState() {
  gls.Forget();
  // Rows run downwards in the back buffer, so OpenGL sees windings mirrored:
  // its counter-clockwise is clockwise on screen, D3D's front.
  gl.FrontFace(GL_CCW);
  gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  gl.Disable(GL_DITHER);
  gl.Disable(GL_STENCIL_TEST);
  gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.LightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
  gl.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
  gl.LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
  gl.Fogi(GL_FOG_COORDINATE_SOURCE, GL_FRAGMENT_DEPTH);
  gl.Hint(GL_FOG_HINT, GL_NICEST);
  gl.Enable(GL_TEXTURE_2D);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
  gl.TexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
  const float zero[4] = {0, 0, 0, 0};
  gl.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, zero);
  gl.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, zero);
  gl.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
}

/*---- GfxDevice: reset, scene, present ----*/

GfxResult GlDevice::Reset(GfxPresentParameters* pp) {
  if (!pp || pp->backBufferWidth == 0 || pp->backBufferHeight == 0 || pp->backBufferWidth > 8192 ||
      pp->backBufferHeight > 8192)
    return GFXERR_INVALIDCALL;
  // A reset may come in the middle of a frame (the options page); the scene
  // stays open and the frame goes on drawing into the new back buffer.
  if (defaultPoolBuffers > 0) return GFXERR_INVALIDCALL;
  if (!MakeCurrent()) return GFXERR_DEVICELOST;
  if (pp->window && pp->window != platformWindow) return GFXERR_INVALIDCALL;
  const bool wantWindowed = pp->windowed != 0;
  if (platformWindow) {
    if (!WND_SetScreen(platformWindow, wantWindowed ? WND_SCREEN_WINDOW : WND_SCREEN_DESKTOP))
      return GFXERR_NOTAVAILABLE;
    if (!wantWindowed) WND_FitFullScreen(platformWindow, (int32_t)pp->backBufferWidth, (int32_t)pp->backBufferHeight);
  } else if (wantWindowed != windowed) {
    SDL_SetWindowFullscreen(window, wantWindowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  windowed = wantWindowed;
  bbWidth = pp->backBufferWidth;
  bbHeight = pp->backBufferHeight;
  autoDepth = pp->enableAutoDepthStencil != 0;
  DestroyBackBuffer();
  targetChosen = false;
  ChooseTarget();
  if (!targetChosen) return GFXERR_OUTOFVIDEOMEMORY;
  SDL_GL_SetSwapInterval(pp->swapEffect == GFX_SWAP_COPY || pp->presentationInterval == 0x80000000u ? 0 : 1);
  SetDefaults();
  return GFX_OK;
}

GfxResult GlDevice::GetDeviceCaps(GfxCaps* caps) {
  if (!caps) return GFXERR_INVALIDCALL;
  std::memset(caps, 0, sizeof *caps);
  if (!MakeCurrent()) return GFXERR_DEVICELOST;
  GLint maxSize = 0, maxLights = 0, maxClip = 0;
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  gl.GetIntegerv(GL_MAX_LIGHTS, &maxLights);
  gl.GetIntegerv(GL_MAX_CLIP_PLANES, &maxClip);
  GLfloat pointRange[2] = {1, 1};
  gl.GetFloatv(GL_ALIASED_POINT_SIZE_RANGE, pointRange);
  caps->deviceType = GFX_DEVTYPE_HAL;
  caps->adapterOrdinal = 0;
  caps->presentationIntervals = 0x80000001u;    // immediate and one
  caps->zCmpCaps = caps->alphaCmpCaps = 0xFF;   // every comparison
  caps->srcBlendCaps = caps->destBlendCaps = 0x3FF;
  caps->shadeCaps = 0x4208;                     // Gouraud colour, alpha and fog
  caps->textureFilterCaps = 0x03030300;         // point and linear min, mag and mip
  caps->textureAddressCaps = 0x7;               // wrap, mirror, clamp
  caps->maxTextureWidth = caps->maxTextureHeight = (uint32_t)maxSize;
  caps->maxTextureRepeat = 8192;
  caps->maxTextureAspectRatio = (uint32_t)maxSize;
  caps->maxAnisotropy = 1;
  caps->maxVertexW = 1e10f;
  caps->guardBandLeft = caps->guardBandTop = -8192.0f;
  caps->guardBandRight = caps->guardBandBottom = 8192.0f;
  caps->fvfCaps = 8;                            // eight texture coordinate sets
  caps->textureOpCaps = 0x7F;
  caps->maxTextureBlendStages = 1;
  caps->maxSimultaneousTextures = 1;
  caps->maxActiveLights = (uint32_t)maxLights;
  caps->maxUserClipPlanes = (uint32_t)maxClip;
  caps->maxPointSize = pointRange[1];
  caps->maxPrimitiveCount = 0xFFFFF;
  caps->maxVertexIndex = 0xFFFF;
  caps->maxStreams = 1;
  caps->maxStreamStride = 255;
  return GFX_OK;
}

GfxResult GlDevice::BeginScene() {
  if (inScene) return GFXERR_INVALIDCALL;
  if (!MakeCurrent()) return GFXERR_DEVICELOST;
  // The window may have reached (or left) the back buffer's size since the
  // last frame; the target follows it between frames only.
  ChooseTarget();
  inScene = true;
  drawsUnflushed = 0;
  return GFX_OK;
}

GfxResult GlDevice::EndScene() {
  if (!inScene) return GFXERR_INVALIDCALL;
  inScene = false;
  return GFX_OK;
}

void GlDevice::GetPresentRect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  int dw = (int)bbWidth, dh = (int)bbHeight;
  if (window) SDL_GL_GetDrawableSize(window, &dw, &dh);
  int rw = dw, rh = dh;
  if (dw <= 0 || dh <= 0 || bbWidth == 0 || bbHeight == 0) {
    rw = (int)bbWidth;
    rh = (int)bbHeight;
  } else if ((int64_t)dw * bbHeight > (int64_t)dh * bbWidth) {
    rw = (int)((int64_t)dh * bbWidth / bbHeight);   // bars left and right
  } else {
    rh = (int)((int64_t)dw * bbHeight / bbWidth);   // bars above and below
  }
  rw = std::max(rw, 1);
  rh = std::max(rh, 1);
  *x = (dw - rw) / 2;
  *y = (dh - rh) / 2;
  *w = rw;
  *h = rh;
}

GfxResult GlDevice::Present() {
  if (!MakeCurrent()) return GFXERR_DEVICELOST;
  if (direct) {
    Timed([&] { SDL_GL_SwapWindow(window); });
    NoteSwap();
    return GFX_OK;
  }
  if (!fbo) return GFXERR_INVALIDCALL;
  int32_t x, y, w, h;
  GetPresentRect(&x, &y, &w, &h);
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window, &dw, &dh);
  gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  Cap(CAP_SCISSOR_TEST, false);
  if (x != 0 || y != 0 || w != dw || h != dh) {
    const float black[4] = {0, 0, 0, 1};
    if (Changed(gls.clearColour, black, 4)) gl.ClearColor(0, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
  }
  const bool same = (uint32_t)w == bbWidth && (uint32_t)h == bbHeight;
  // The window counts rows upwards: the copy turns the image upright.
  gl.BlitFramebuffer(0, 0, (GLint)bbWidth, (GLint)bbHeight, x, dh - y, x + w, dh - y - h, GL_COLOR_BUFFER_BIT,
                     same ? GL_NEAREST : GL_LINEAR);
  Timed([&] { SDL_GL_SwapWindow(window); });
  NoteSwap();
  gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
  return GFX_OK;
}

GfxResult GlDevice::Clear(uint32_t flags, uint32_t colour, float z, uint32_t) {
  if (!MakeCurrent()) return GFXERR_DEVICELOST;
  GLbitfield bits = 0;
  if (flags & GFXCLEAR_TARGET) bits |= GL_COLOR_BUFFER_BIT;
  if ((flags & GFXCLEAR_ZBUFFER) && autoDepth) bits |= GL_DEPTH_BUFFER_BIT;
  if (!bits) return (flags & GFXCLEAR_ZBUFFER) ? GFXERR_INVALIDCALL : GFX_OK;
  if (!targetChosen) return GFXERR_INVALIDCALL;
  ApplyViewport();
  // D3D clears the viewport's rectangle whatever the depth-write state.
  const bool whole = viewport.x == 0 && viewport.y == 0 && viewport.width == bbWidth && viewport.height == bbHeight;
  Cap(CAP_SCISSOR_TEST, !whole);
  if (!whole) {
    GLint rect[4];
    FlipRect(viewport, rect);
    if (std::memcmp(rect, gls.scissor, sizeof rect) != 0) {
      gl.Scissor(rect[0], rect[1], rect[2], rect[3]);
      std::memcpy(gls.scissor, rect, sizeof rect);
    }
  }
  if (bits & GL_COLOR_BUFFER_BIT) {
    float c[4];
    ColourFloats(colour, c);
    if (Changed(gls.clearColour, c, 4)) gl.ClearColor(c[0], c[1], c[2], c[3]);
  }
  if (bits & GL_DEPTH_BUFFER_BIT) {
    const float depth = std::fmin(1.0f, std::fmax(0.0f, z));
    if (!(gls.clearDepth == depth)) {
      gl.ClearDepth(depth);
      gls.clearDepth = depth;
    }
    DepthMask(true);
    dirty |= DIRTY_DEPTH;   // the next draw puts the game's depth mask back
  }
  gl.Clear(bits);
  return GFX_OK;
}

GfxResult GlDevice::ReadBackBuffer(uint32_t* pixels, uint32_t w, uint32_t h) {
  if (!pixels || w != bbWidth || h != bbHeight || !targetChosen) return GFXERR_INVALIDCALL;
  if (!MakeCurrent()) return GFXERR_DEVICELOST;
  // Rows come bottom first; the off-screen buffer holds the top row first.
  std::vector<uint32_t> rows((size_t)w * h);
  gl.ReadPixels(0, 0, (GLsizei)w, (GLsizei)h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
  if (direct) {
    for (uint32_t y = 0; y < h; y++) std::memcpy(pixels + (size_t)y * w, rows.data() + (size_t)(h - 1 - y) * w, w * 4);
  } else {
    std::memcpy(pixels, rows.data(), (size_t)w * h * 4);
  }
  return GFX_OK;
}

/*---- the system ----*/

namespace {

bool StartVideo() { return SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }

void ContextAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// The major and minor version of the current context.
void Version(int* major, int* minor) {
  *major = *minor = 0;
  const char* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
  if (!version || version[0] < '0' || version[0] > '9') return;
  *major = version[0] - '0';
  if (version[1] == '.' && version[2] >= '0' && version[2] <= '9') *minor = version[2] - '0';
}

// Bits of the window's depth buffer when it stores depth as D3D's does
// (unsigned, normalised); 0 otherwise.
int WindowDepthBits(int major) {
  GLint bits = 0;
  gl.GetIntegerv(GL_DEPTH_BITS, &bits);
  if (major >= 3) {
    GLint type = GL_UNSIGNED_NORMALIZED;
    gl.GetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &type);
    if (gl.GetError() != GL_NO_ERROR || type != GL_UNSIGNED_NORMALIZED) return 0;
  }
  return bits;
}

bool KeepOffscreen() {
  const char* v = std::getenv("ZEMBROLA_GFX_OFFSCREEN");
  return v && v[0] && std::strcmp(v, "0") != 0;
}

class GlSystem final : public GfxSystem {
public:
  GfxResult GetAdapterDisplayMode(uint32_t adapter, GfxDisplayMode* mode) override {
    if (!mode || adapter != 0) return GFXERR_INVALIDCALL;
    if (!StartVideo()) return GFXERR_NOTAVAILABLE;
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) != 0) return GFXERR_NOTAVAILABLE;
    mode->width = (uint32_t)m.w;
    mode->height = (uint32_t)m.h;
    mode->refreshRate = (uint32_t)m.refresh_rate;
    mode->format = SDL_BITSPERPIXEL(m.format) == 16 ? GFXFMT_R5G6B5 : GFXFMT_X8R8G8B8;
    return GFX_OK;
  }

  // The names come from a context on a hidden window of our own, made and
  // dropped here, so they can be logged before the device exists.
  GfxResult GetAdapterIdentifier(uint32_t adapter, uint32_t, GfxAdapterIdentifier* id) override {
    if (!id || adapter != 0) return GFXERR_INVALIDCALL;
    std::memset(id, 0, sizeof *id);
    if (!StartVideo()) return GFXERR_NOTAVAILABLE;
    SDL_Window* oldWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext oldContext = SDL_GL_GetCurrentContext();
    ContextAttributes();
    SDL_Window* w = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!w) return GFXERR_NOTAVAILABLE;
    SDL_GLContext c = SDL_GL_CreateContext(w);
    GfxResult result = GFXERR_NOTAVAILABLE;
    if (c) {
      // Asked of this context directly: no device exists yet.
      const auto getString = reinterpret_cast<decltype(&glGetString)>(SDL_GL_GetProcAddress("glGetString"));
      const char* renderer = getString ? reinterpret_cast<const char*>(getString(GL_RENDERER)) : nullptr;
      const char* version = getString ? reinterpret_cast<const char*>(getString(GL_VERSION)) : nullptr;
      if (renderer) SDL_strlcpy(id->description, renderer, sizeof id->description);
      if (version) SDL_strlcpy(id->driver, version, sizeof id->driver);
      SDL_GL_DeleteContext(c);
      result = GFX_OK;
    }
    SDL_DestroyWindow(w);
    if (oldContext) SDL_GL_MakeCurrent(oldWindow, oldContext);
    return result;
  }

  GfxResult CreateDevice(uint32_t adapter, uint32_t, PlatformWindow* window, uint32_t, GfxPresentParameters* pp,
                         GfxDevice** out) override {
    if (!out) return GFXERR_INVALIDCALL;
    *out = nullptr;
    if (adapter != 0 || !pp || pp->backBufferWidth == 0 || pp->backBufferHeight == 0) return GFXERR_INVALIDCALL;
    SDL_Window* sdl = WND_SdlWindow(window);
    if (!sdl) return GFXERR_INVALIDCALL;
    if (!(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL)) return GFXERR_INVALIDCALL;
    ContextAttributes();
    GlDevice* d = new GlDevice;
    d->window = sdl;
    d->platformWindow = window;
    d->context = SDL_GL_CreateContext(sdl);
    if (!d->context || !LoadEntryPoints()) {
      delete d;
      return GFXERR_NOTAVAILABLE;
    }
    SDL_GL_MakeCurrent(sdl, d->context);
    int major = 0, minor = 0;
    Version(&major, &minor);
    d->bgraColours = major >= 4 || (major == 3 && minor >= 2) || HasExtension("GL_ARB_vertex_array_bgra") ||
                     HasExtension("GL_EXT_vertex_array_bgra");
    d->clipControl = gl.ClipControl.fn && ((major == 4 && minor >= 5) || major > 4 || HasExtension("GL_ARB_clip_control"));
    d->windowDepthBits = WindowDepthBits(major);
    d->keepOffscreen = KeepOffscreen();
    d->windowed = pp->windowed != 0;
    d->bbWidth = pp->backBufferWidth;
    d->bbHeight = pp->backBufferHeight;
    d->autoDepth = pp->enableAutoDepthStencil != 0;
    d->NoteSwap();   // a new context takes the window's size as it is
    d->SetFixedState();
    const uint8_t white[4] = {255, 255, 255, 255};
    gl.GenTextures(1, &d->whiteTexture);
    d->BindTexture(d->whiteTexture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    d->ChooseTarget();
    if (!d->targetChosen) {
      delete d;
      return GFXERR_NOTAVAILABLE;
    }
    SDL_GL_SetSwapInterval(1);
    d->SetDefaults();
    *out = d;
    return GFX_OK;
  }
};

}  // namespace
}  // namespace gfx_gl

GfxSystem* GFX_CreateGLSystem() {
  static gfx_gl::GlSystem system;
  return &system;
}

uint64_t GFX_LibraryCalls() { return gfx_gl::Calls; }

void GFX_TimeLibrary(bool on) { gfx_gl::TimingLibrary = on; }

double GFX_LibrarySeconds() { return std::chrono::duration<double>(gfx_gl::LibraryTime).count(); }
