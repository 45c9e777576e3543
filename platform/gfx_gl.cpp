// The graphics device on OpenGL 2.1 (compatibility, fixed function) made by
// SDL2. The game sets D3D8 states; this file keeps them as D3D values and
// turns them into GL state just before each draw, so the results match D3D:
// pixel centres on integer coordinates, depth 0..1, world-space lights,
// MODULATE2X, clears that ignore the depth mask, defaults after a reset.
// The back buffer is a framebuffer object of the requested size, kept with
// its top row first (so GL's fill rule on it is D3D's top-left rule); Present
// copies it into the window upright, letterboxed when the sizes differ.
#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "platform/gfx.h"
#include "platform/window.h"
#include "platform/window_sdl.h"

namespace {

/*---- GL entry points beyond 1.1 ----*/

PFNGLGENFRAMEBUFFERSPROC glGenFramebuffers_;
PFNGLDELETEFRAMEBUFFERSPROC glDeleteFramebuffers_;
PFNGLBINDFRAMEBUFFERPROC glBindFramebuffer_;
PFNGLFRAMEBUFFERRENDERBUFFERPROC glFramebufferRenderbuffer_;
PFNGLCHECKFRAMEBUFFERSTATUSPROC glCheckFramebufferStatus_;
PFNGLGENRENDERBUFFERSPROC glGenRenderbuffers_;
PFNGLDELETERENDERBUFFERSPROC glDeleteRenderbuffers_;
PFNGLBINDRENDERBUFFERPROC glBindRenderbuffer_;
PFNGLRENDERBUFFERSTORAGEPROC glRenderbufferStorage_;
PFNGLBLITFRAMEBUFFERPROC glBlitFramebuffer_;
PFNGLGENBUFFERSPROC glGenBuffers_;
PFNGLDELETEBUFFERSPROC glDeleteBuffers_;
PFNGLBINDBUFFERPROC glBindBuffer_;
PFNGLBUFFERDATAPROC glBufferData_;

template <typename T>
bool Load(T* fn, const char* name) {
  *fn = reinterpret_cast<T>(SDL_GL_GetProcAddress(name));
  return *fn != nullptr;
}

bool LoadEntryPoints() {
  bool ok = true;
  ok &= Load(&glGenFramebuffers_, "glGenFramebuffers");
  ok &= Load(&glDeleteFramebuffers_, "glDeleteFramebuffers");
  ok &= Load(&glBindFramebuffer_, "glBindFramebuffer");
  ok &= Load(&glFramebufferRenderbuffer_, "glFramebufferRenderbuffer");
  ok &= Load(&glCheckFramebufferStatus_, "glCheckFramebufferStatus");
  ok &= Load(&glGenRenderbuffers_, "glGenRenderbuffers");
  ok &= Load(&glDeleteRenderbuffers_, "glDeleteRenderbuffers");
  ok &= Load(&glBindRenderbuffer_, "glBindRenderbuffer");
  ok &= Load(&glRenderbufferStorage_, "glRenderbufferStorage");
  ok &= Load(&glBlitFramebuffer_, "glBlitFramebuffer");
  ok &= Load(&glGenBuffers_, "glGenBuffers");
  ok &= Load(&glDeleteBuffers_, "glDeleteBuffers");
  ok &= Load(&glBindBuffer_, "glBindBuffer");
  ok &= Load(&glBufferData_, "glBufferData");
  return ok;
}

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

void Identity(float m[16]) {
  for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Row-vector product: out = a x b (a acts first).
void Multiply(const float a[16], const float b[16], float out[16]) {
  float r[16];
  for (int row = 0; row < 4; row++)
    for (int col = 0; col < 4; col++) {
      float s = 0;
      for (int k = 0; k < 4; k++) s += a[row * 4 + k] * b[k * 4 + col];
      r[row * 4 + col] = s;
    }
  std::memcpy(out, r, sizeof r);
}

void ColourFloats(uint32_t argb, float out[4]) {
  out[0] = ((argb >> 16) & 0xFF) / 255.0f;
  out[1] = ((argb >> 8) & 0xFF) / 255.0f;
  out[2] = (argb & 0xFF) / 255.0f;
  out[3] = (argb >> 24) / 255.0f;
}

GLenum BlendFactor(uint32_t b) {
  switch (b) {
    case GFXBLEND_ZERO: return GL_ZERO;
    case GFXBLEND_ONE: return GL_ONE;
    case GFXBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case GFXBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case GFXBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case GFXBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case GFXBLEND_DESTALPHA: return GL_DST_ALPHA;
    case GFXBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case GFXBLEND_DESTCOLOR: return GL_DST_COLOR;
    case GFXBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
  }
}

GLenum CompareFunc(uint32_t c) {
  switch (c) {
    case GFXCMP_NEVER: return GL_NEVER;
    case GFXCMP_LESS: return GL_LESS;
    case GFXCMP_EQUAL: return GL_EQUAL;
    case GFXCMP_LESSEQUAL: return GL_LEQUAL;
    case GFXCMP_GREATER: return GL_GREATER;
    case GFXCMP_NOTEQUAL: return GL_NOTEQUAL;
    case GFXCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

GLenum PrimitiveMode(uint32_t type) {
  switch (type) {
    case GFXPT_POINTLIST: return GL_POINTS;
    case GFXPT_LINELIST: return GL_LINES;
    case GFXPT_LINESTRIP: return GL_LINE_STRIP;
    case GFXPT_TRIANGLELIST: return GL_TRIANGLES;
    case GFXPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    default: return GL_TRIANGLE_FAN;
  }
}

GLenum AddressMode(uint32_t a) {
  switch (a) {
    case GFXTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case GFXTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
  }
}

// Where a vertex format keeps its parts.
struct Layout {
  bool rhw = false;
  int normal = -1, colour = -1, uv = -1;
  uint32_t stride = 0;
};

Layout LayoutOf(uint32_t fvf) {
  Layout l;
  l.stride = GFX_FVFStride(fvf);
  if (!l.stride) return l;
  uint32_t at = 0;
  if (fvf & GFXFVF_XYZRHW) { l.rhw = true; at = 16; } else at = 12;
  if (fvf & GFXFVF_NORMAL) { l.normal = at; at += 12; }
  if (fvf & GFXFVF_DIFFUSE) { l.colour = at; at += 4; }
  if (fvf & GFXFVF_SPECULAR) at += 4;
  if (fvf & GFXFVF_TEX1) { l.uv = at; at += 8; }
  return l;
}

// A vertex as handed to GL when it must be rebuilt on the processor
// (pre-transformed positions, or colours when GL cannot read BGRA).
struct ScratchVertex {
  float pos[4];
  float normal[3];
  uint8_t colour[4];   // R, G, B, A
  float uv[2];
};

class GlDevice;

/*---- device objects ----*/

class GlTexture final : public GfxTexture {
public:
  GlDevice* device;
  GLuint id = 0;
  uint32_t width, height;
  // Sampling state last given to this GL texture object (D3D keeps it per
  // stage, GL per texture, so it is brought up to date at each draw).
  GLint minFilter = -1, magFilter = -1, wrapS = -1, wrapT = -1;
  GlTexture(GlDevice* d, uint32_t w, uint32_t h) : device(d), width(w), height(h) {}
  uint32_t Width() const override { return width; }
  uint32_t Height() const override { return height; }
  void Release() override;
};

class GlVertexBuffer final : public GfxVertexBuffer {
public:
  GlDevice* device;
  std::vector<uint8_t> data;   // what the game wrote; GL gets a copy at unlock
  uint32_t fvf, pool;
  GLuint id = 0;
  bool locked = false, uploaded = false;
  GlVertexBuffer(GlDevice* d, uint32_t length, uint32_t f, uint32_t p) : device(d), data(length), fvf(f), pool(p) {}
  GfxResult Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) override;
  GfxResult Unlock() override;
  uint32_t Length() const override { return (uint32_t)data.size(); }
  void Release() override;
};

class GlIndexBuffer final : public GfxIndexBuffer {
public:
  GlDevice* device;
  std::vector<uint8_t> data;
  uint32_t pool;
  GLuint id = 0;
  bool locked = false, uploaded = false;
  GlIndexBuffer(GlDevice* d, uint32_t length, uint32_t p) : device(d), data(length), pool(p) {}
  GfxResult Lock(uint32_t offset, uint32_t size, void** out, uint32_t flags) override;
  GfxResult Unlock() override;
  uint32_t Length() const override { return (uint32_t)data.size(); }
  void Release() override;
};

/*---- the device ----*/

class GlDevice final : public GfxDevice {
public:
  SDL_Window* window = nullptr;
  PlatformWindow* platformWindow = nullptr;
  SDL_GLContext context = nullptr;
  bool bgraColours = false;
  GLuint fbo = 0, colourBuffer = 0, depthBuffer = 0, whiteTexture = 0;
  uint32_t bbWidth = 0, bbHeight = 0;
  bool windowed = true, autoDepth = true;
  bool inScene = false;

  uint32_t rs[GFXRS_COUNT];
  uint32_t tss[GFX_MAX_STAGES][GFXTSS_COUNT];
  GfxTexture* stageTexture[GFX_MAX_STAGES];
  float world[16], view[16], projection[16];
  GfxLight lights[GFX_MAX_LIGHTS];
  bool lightOn[GFX_MAX_LIGHTS];
  GfxViewport viewport;
  uint32_t fvf = 0;
  GlVertexBuffer* stream = nullptr;
  uint32_t streamStride = 0;
  GlIndexBuffer* indices = nullptr;
  uint32_t baseVertex = 0;

  // What is on the GL side.
  bool stateDirty = true, transformDirty = true, lightsDirty = true, viewportDirty = true;
  int appliedRhw = -1;
  int colourMaterialMode = -1;
  std::vector<ScratchVertex> scratch;
  std::vector<uint16_t> scratchIndices;

  std::set<GlTexture*> textures;
  std::set<GfxVertexBuffer*> vertexBuffers;
  std::set<GfxIndexBuffer*> indexBuffers;
  int defaultPoolBuffers = 0;

  ~GlDevice() override {
    for (GlTexture* t : textures) t->device = nullptr;
    for (GfxVertexBuffer* b : vertexBuffers) static_cast<GlVertexBuffer*>(b)->device = nullptr;
    for (GfxIndexBuffer* b : indexBuffers) static_cast<GlIndexBuffer*>(b)->device = nullptr;
    if (context) {
      SDL_GL_MakeCurrent(window, context);
      DestroyBackBuffer();
      if (whiteTexture) glDeleteTextures(1, &whiteTexture);
      SDL_GL_DeleteContext(context);
    }
  }

  bool MakeCurrent() { return context && SDL_GL_MakeCurrent(window, context) == 0; }

  /*---- back buffer ----*/

  void DestroyBackBuffer() {
    if (fbo) glDeleteFramebuffers_(1, &fbo);
    if (colourBuffer) glDeleteRenderbuffers_(1, &colourBuffer);
    if (depthBuffer) glDeleteRenderbuffers_(1, &depthBuffer);
    fbo = colourBuffer = depthBuffer = 0;
  }

  bool CreateBackBuffer(uint32_t w, uint32_t h, bool depth) {
    DestroyBackBuffer();
    glGenFramebuffers_(1, &fbo);
    glBindFramebuffer_(GL_FRAMEBUFFER, fbo);
    glGenRenderbuffers_(1, &colourBuffer);
    glBindRenderbuffer_(GL_RENDERBUFFER, colourBuffer);
    glRenderbufferStorage_(GL_RENDERBUFFER, GL_RGBA8, (GLsizei)w, (GLsizei)h);
    glFramebufferRenderbuffer_(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourBuffer);
    if (depth) {
      glGenRenderbuffers_(1, &depthBuffer);
      glBindRenderbuffer_(GL_RENDERBUFFER, depthBuffer);
      glRenderbufferStorage_(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, (GLsizei)w, (GLsizei)h);
      glFramebufferRenderbuffer_(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    }
    const bool ok = glCheckFramebufferStatus_(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    bbWidth = w;
    bbHeight = h;
    autoDepth = depth;
    // A fresh back buffer starts black with depth 1, as D3D's does in practice.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | (depth ? GL_DEPTH_BUFFER_BIT : 0));
    return ok;
  }

  /*---- defaults ----*/

  void SetDefaults() {
    std::memset(rs, 0, sizeof rs);
    std::memset(tss, 0, sizeof tss);
    rs[GFXRS_ZENABLE] = autoDepth ? 1 : 0;
    rs[GFXRS_FILLMODE] = 3;
    rs[GFXRS_SHADEMODE] = GFXSHADE_GOURAUD;
    rs[GFXRS_ZWRITEENABLE] = 1;
    rs[GFXRS_SRCBLEND] = GFXBLEND_ONE;
    rs[GFXRS_DESTBLEND] = GFXBLEND_ZERO;
    rs[GFXRS_CULLMODE] = GFXCULL_CCW;
    rs[GFXRS_ZFUNC] = GFXCMP_LESSEQUAL;
    rs[GFXRS_ALPHAFUNC] = GFXCMP_ALWAYS;
    rs[GFXRS_FOGSTART] = FloatBits(0.0f);
    rs[GFXRS_FOGEND] = FloatBits(1.0f);
    rs[GFXRS_FOGDENSITY] = FloatBits(1.0f);
    rs[GFXRS_LIGHTING] = 1;
    rs[GFXRS_COLORVERTEX] = 1;
    rs[GFXRS_DIFFUSEMATERIALSOURCE] = GFXMCS_COLOR1;
    rs[GFXRS_SPECULARMATERIALSOURCE] = GFXMCS_COLOR2;
    rs[GFXRS_AMBIENTMATERIALSOURCE] = GFXMCS_MATERIAL;
    rs[GFXRS_EMISSIVEMATERIALSOURCE] = GFXMCS_MATERIAL;
    for (uint32_t s = 0; s < GFX_MAX_STAGES; s++) {
      tss[s][GFXTSS_COLOROP] = s == 0 ? GFXTOP_MODULATE : GFXTOP_DISABLE;
      tss[s][GFXTSS_COLORARG1] = GFXTA_TEXTURE;
      tss[s][GFXTSS_COLORARG2] = GFXTA_CURRENT;
      tss[s][GFXTSS_ALPHAOP] = s == 0 ? GFXTOP_SELECTARG1 : GFXTOP_DISABLE;
      tss[s][GFXTSS_ALPHAARG1] = GFXTA_TEXTURE;
      tss[s][GFXTSS_ALPHAARG2] = GFXTA_CURRENT;
      tss[s][GFXTSS_ADDRESSU] = GFXTADDRESS_WRAP;
      tss[s][GFXTSS_ADDRESSV] = GFXTADDRESS_WRAP;
      tss[s][GFXTSS_MAGFILTER] = GFXTEXF_POINT;
      tss[s][GFXTSS_MINFILTER] = GFXTEXF_POINT;
      tss[s][GFXTSS_MIPFILTER] = GFXTEXF_NONE;
      stageTexture[s] = nullptr;
    }
    Identity(world);
    Identity(view);
    Identity(projection);
    std::memset(lights, 0, sizeof lights);
    for (GfxLight& l : lights) {
      l.type = GFXLIGHT_DIRECTIONAL;
      l.diffuse = {1, 1, 1, 0};
      l.direction = {0, 0, 1};
    }
    std::memset(lightOn, 0, sizeof lightOn);
    viewport = {0, 0, bbWidth, bbHeight, 0.0f, 1.0f};
    fvf = 0;
    stream = nullptr;
    streamStride = 0;
    indices = nullptr;
    baseVertex = 0;
    stateDirty = transformDirty = lightsDirty = viewportDirty = true;
    appliedRhw = -1;
    colourMaterialMode = -1;
    ResetFixedGLState();
  }

  // GL state that never changes afterwards, or that D3D has no equivalent of.
  void ResetFixedGLState() {
    // Rows run downwards in the back buffer, so GL sees windings mirrored:
    // its counter-clockwise is clockwise on screen, D3D's front.
    glFrontFace(GL_CCW);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glDisable(GL_DITHER);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
    glFogi(GL_FOG_COORDINATE_SOURCE, GL_FRAGMENT_DEPTH);
    glHint(GL_FOG_HINT, GL_NICEST);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    const float zero[4] = {0, 0, 0, 0};
    glDisable(GL_COLOR_MATERIAL);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, zero);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, zero);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, zero);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, zero);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);
  }

  /*---- pushing D3D state into GL ----*/

  void ApplyViewport() {
    if (!viewportDirty) return;
    glViewport((GLint)viewport.x, (GLint)viewport.y, (GLsizei)viewport.width, (GLsizei)viewport.height);
    glDepthRange(viewport.minZ, viewport.maxZ);
    viewportDirty = false;
    transformDirty = true;   // the pixel-centre fix depends on the viewport size
  }

  void ApplyStates(bool rhw) {
    if (!stateDirty && appliedRhw == (int)rhw) return;
    // Depth.
    if (rs[GFXRS_ZENABLE]) glEnable(GL_DEPTH_TEST); else glDisable(GL_DEPTH_TEST);
    glDepthMask(rs[GFXRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    glDepthFunc(CompareFunc(rs[GFXRS_ZFUNC]));
    if (rs[GFXRS_ZBIAS]) {
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(0.0f, -(float)rs[GFXRS_ZBIAS]);
    } else {
      glDisable(GL_POLYGON_OFFSET_FILL);
    }
    // Blending and alpha test (the reference is a byte).
    if (rs[GFXRS_ALPHABLENDENABLE]) glEnable(GL_BLEND); else glDisable(GL_BLEND);
    glBlendFunc(BlendFactor(rs[GFXRS_SRCBLEND]), BlendFactor(rs[GFXRS_DESTBLEND]));
    if (rs[GFXRS_ALPHATESTENABLE]) glEnable(GL_ALPHA_TEST); else glDisable(GL_ALPHA_TEST);
    glAlphaFunc(CompareFunc(rs[GFXRS_ALPHAFUNC]), (rs[GFXRS_ALPHAREF] & 0xFF) / 255.0f);
    // Culling by the winding seen on screen.
    if (rs[GFXRS_CULLMODE] == GFXCULL_CCW) {
      glEnable(GL_CULL_FACE);
      glCullFace(GL_BACK);
    } else if (rs[GFXRS_CULLMODE] == GFXCULL_CW) {
      glEnable(GL_CULL_FACE);
      glCullFace(GL_FRONT);
    } else {
      glDisable(GL_CULL_FACE);
    }
    glShadeModel(rs[GFXRS_SHADEMODE] == GFXSHADE_FLAT ? GL_FLAT : GL_SMOOTH);

    // Pre-transformed vertices are never lit or fogged.
    const bool lit = rs[GFXRS_LIGHTING] && !rhw;
    if (lit) {
      glEnable(GL_LIGHTING);
      float ambient[4];
      ColourFloats(rs[GFXRS_AMBIENT], ambient);
      ambient[3] = 1;
      glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
      if (rs[GFXRS_NORMALIZENORMALS]) glEnable(GL_NORMALIZE); else glDisable(GL_NORMALIZE);
      const bool diffuse = rs[GFXRS_COLORVERTEX] && rs[GFXRS_DIFFUSEMATERIALSOURCE] == GFXMCS_COLOR1;
      const bool amb = rs[GFXRS_COLORVERTEX] && rs[GFXRS_AMBIENTMATERIALSOURCE] == GFXMCS_COLOR1;
      const int mode = diffuse && amb ? 3 : diffuse ? 1 : amb ? 2 : 0;
      if (mode != colourMaterialMode) {
        // GL keeps the last tracked colour in the material; D3D's material is zero.
        const float zero[4] = {0, 0, 0, 0};
        glDisable(GL_COLOR_MATERIAL);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, zero);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, zero);
        if (mode) {
          glColorMaterial(GL_FRONT_AND_BACK, mode == 3 ? GL_AMBIENT_AND_DIFFUSE : mode == 1 ? GL_DIFFUSE : GL_AMBIENT);
          glEnable(GL_COLOR_MATERIAL);
        }
        colourMaterialMode = mode;
      }
    } else {
      glDisable(GL_LIGHTING);
    }

    const bool fog = rs[GFXRS_FOGENABLE] && !rhw &&
                     (rs[GFXRS_FOGVERTEXMODE] != GFXFOG_NONE || rs[GFXRS_FOGTABLEMODE] != GFXFOG_NONE);
    if (fog) {
      const uint32_t mode = rs[GFXRS_FOGTABLEMODE] != GFXFOG_NONE ? rs[GFXRS_FOGTABLEMODE] : rs[GFXRS_FOGVERTEXMODE];
      glEnable(GL_FOG);
      glFogi(GL_FOG_MODE, mode == GFXFOG_EXP ? GL_EXP : mode == GFXFOG_EXP2 ? GL_EXP2 : GL_LINEAR);
      glFogf(GL_FOG_START, BitsFloat(rs[GFXRS_FOGSTART]));
      glFogf(GL_FOG_END, BitsFloat(rs[GFXRS_FOGEND]));
      glFogf(GL_FOG_DENSITY, BitsFloat(rs[GFXRS_FOGDENSITY]));
      float colour[4];
      ColourFloats(rs[GFXRS_FOGCOLOR], colour);
      glFogfv(GL_FOG_COLOR, colour);
    } else {
      glDisable(GL_FOG);
    }

    ApplyStage0();
    stateDirty = false;
    appliedRhw = rhw;
  }

  static GLenum StageSource(uint32_t arg) { return (arg & 0xF) == GFXTA_TEXTURE ? GL_TEXTURE : GL_PRIMARY_COLOR; }

  // Stage 0 as a GL_COMBINE environment. Stage 0's "current" is the diffuse colour.
  void ApplyStage0() {
    const uint32_t* s = tss[0];
    struct Combine { GLenum fn, src0, src1; float scale; };
    auto build = [](uint32_t op, uint32_t a1, uint32_t a2) -> Combine {
      switch (op) {
        case GFXTOP_SELECTARG1: return {GL_REPLACE, StageSource(a1), StageSource(a1), 1};
        case GFXTOP_SELECTARG2: return {GL_REPLACE, StageSource(a2), StageSource(a2), 1};
        case GFXTOP_MODULATE: return {GL_MODULATE, StageSource(a1), StageSource(a2), 1};
        case GFXTOP_MODULATE2X: return {GL_MODULATE, StageSource(a1), StageSource(a2), 2};
        case GFXTOP_MODULATE4X: return {GL_MODULATE, StageSource(a1), StageSource(a2), 4};
        case GFXTOP_ADD: return {GL_ADD, StageSource(a1), StageSource(a2), 1};
        default: return {GL_REPLACE, GL_PRIMARY_COLOR, GL_PRIMARY_COLOR, 1};   // disabled: the diffuse colour
      }
    };
    const Combine c = build(s[GFXTSS_COLOROP], s[GFXTSS_COLORARG1], s[GFXTSS_COLORARG2]);
    const Combine a = build(s[GFXTSS_ALPHAOP], s[GFXTSS_ALPHAARG1], s[GFXTSS_ALPHAARG2]);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, (GLint)c.fn);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB, (GLint)c.src0);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB, (GLint)c.src1);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, c.scale);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, (GLint)a.fn);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA, (GLint)a.src0);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA, (GLint)a.src1);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GL_SRC_ALPHA);
    glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, a.scale);
  }

  // Binds stage 0's texture (white when none) with the stage's sampling state.
  void ApplyTexture() {
    GlTexture* t = static_cast<GlTexture*>(stageTexture[0]);
    if (!t) {
      glBindTexture(GL_TEXTURE_2D, whiteTexture);
      return;
    }
    glBindTexture(GL_TEXTURE_2D, t->id);
    const uint32_t* s = tss[0];
    const bool magLinear = s[GFXTSS_MAGFILTER] >= GFXTEXF_LINEAR;
    const bool minLinear = s[GFXTSS_MINFILTER] >= GFXTEXF_LINEAR;
    // One mip level: the mip filter cannot change what is sampled.
    const GLint minF = minLinear ? GL_LINEAR : GL_NEAREST;
    const GLint magF = magLinear ? GL_LINEAR : GL_NEAREST;
    const GLint ws = (GLint)AddressMode(s[GFXTSS_ADDRESSU]), wt = (GLint)AddressMode(s[GFXTSS_ADDRESSV]);
    if (t->minFilter != minF) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t->minFilter = minF);
    if (t->magFilter != magF) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t->magFilter = magF);
    if (t->wrapS != ws) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, t->wrapS = ws);
    if (t->wrapT != wt) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t->wrapT = wt);
  }

  void ApplyTransforms(bool rhw) {
    if (rhw) {
      // Pixels straight to the viewport, pixel centres on integers, z as depth.
      const float vw = (float)(viewport.width ? viewport.width : 1);
      const float vh = (float)(viewport.height ? viewport.height : 1);
      const float dz = viewport.maxZ > viewport.minZ ? viewport.maxZ - viewport.minZ : 1.0f;
      float m[16] = {0};
      m[0] = 2.0f / vw;
      m[5] = 2.0f / vh;
      m[10] = 2.0f / dz;
      m[12] = (0.5f - (float)viewport.x) * 2.0f / vw - 1.0f;
      m[13] = (0.5f - (float)viewport.y) * 2.0f / vh - 1.0f;
      m[14] = -2.0f * viewport.minZ / dz - 1.0f;
      m[15] = 1.0f;
      glMatrixMode(GL_PROJECTION);
      glLoadMatrixf(m);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      transformDirty = true;   // the next transformed draw reloads its matrices
      return;
    }
    if (lightsDirty) {
      // Lights are world-space: GL takes positions through the modelview of
      // the moment, so they are given with the view matrix alone.
      glMatrixMode(GL_MODELVIEW);
      glLoadMatrixf(view);
      for (uint32_t i = 0; i < GFX_MAX_LIGHTS; i++) ApplyLight(i);
      lightsDirty = false;
      transformDirty = true;
    }
    if (!transformDirty) return;
    // D3D clip space has z in 0..w, y upwards where the back buffer's rows
    // run downwards, and pixel centres half a pixel off GL's.
    float fix[16];
    Identity(fix);
    fix[5] = -1.0f;
    fix[10] = 2.0f;
    fix[14] = -1.0f;
    fix[12] = 1.0f / (float)(viewport.width ? viewport.width : 1);
    fix[13] = 1.0f / (float)(viewport.height ? viewport.height : 1);
    float p[16];
    Multiply(projection, fix, p);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(p);
    float mv[16];
    Multiply(world, view, mv);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(mv);
    transformDirty = false;
  }

  void ApplyLight(uint32_t i) {
    const GLenum id = GL_LIGHT0 + i;
    if (!lightOn[i]) {
      glDisable(id);
      return;
    }
    const GfxLight& l = lights[i];
    const float diffuse[4] = {l.diffuse.r, l.diffuse.g, l.diffuse.b, l.diffuse.a};
    const float ambient[4] = {l.ambient.r, l.ambient.g, l.ambient.b, l.ambient.a};
    const float specular[4] = {0, 0, 0, 0};
    glLightfv(id, GL_DIFFUSE, diffuse);
    glLightfv(id, GL_AMBIENT, ambient);
    glLightfv(id, GL_SPECULAR, specular);
    if (l.type == GFXLIGHT_DIRECTIONAL) {
      // GL wants the direction towards the light.
      const float pos[4] = {-l.direction.x, -l.direction.y, -l.direction.z, 0};
      glLightfv(id, GL_POSITION, pos);
      glLightf(id, GL_CONSTANT_ATTENUATION, 1);
      glLightf(id, GL_LINEAR_ATTENUATION, 0);
      glLightf(id, GL_QUADRATIC_ATTENUATION, 0);
      glLightf(id, GL_SPOT_CUTOFF, 180);
    } else {
      const float pos[4] = {l.position.x, l.position.y, l.position.z, 1};
      glLightfv(id, GL_POSITION, pos);
      float a0 = l.attenuation0, a1 = l.attenuation1, a2 = l.attenuation2;
      if (a0 == 0 && a1 == 0 && a2 == 0) a0 = 1;   // a light of no attenuation at all would divide by zero
      glLightf(id, GL_CONSTANT_ATTENUATION, a0);
      glLightf(id, GL_LINEAR_ATTENUATION, a1);
      glLightf(id, GL_QUADRATIC_ATTENUATION, a2);
      if (l.type == GFXLIGHT_SPOT) {
        const float dir[3] = {l.direction.x, l.direction.y, l.direction.z};
        glLightfv(id, GL_SPOT_DIRECTION, dir);
        glLightf(id, GL_SPOT_CUTOFF, std::fmin(90.0f, l.phi * 0.5f * 57.29578f));
        glLightf(id, GL_SPOT_EXPONENT, l.falloff);
      } else {
        glLightf(id, GL_SPOT_CUTOFF, 180);
      }
    }
    glEnable(id);
  }

  bool PrepareDraw(bool rhw) {
    if (!context) return false;
    ApplyViewport();
    ApplyStates(rhw);
    ApplyTransforms(rhw);
    ApplyTexture();
    return true;
  }

  /*---- vertex submission ----*/

  // Rebuilds count vertices from src on the processor: pre-transformed
  // positions become clip coordinates (x w, y w, z w, w with w = 1 / rhw) so
  // GL interpolates as D3D does; colours become R, G, B, A.
  void BuildScratch(const Layout& l, const uint8_t* src, uint32_t count) {
    scratch.resize(count);
    for (uint32_t i = 0; i < count; i++) {
      const uint8_t* v = src + (size_t)i * l.stride;
      ScratchVertex& o = scratch[i];
      float p[4] = {0, 0, 0, 1};
      std::memcpy(p, v, l.rhw ? 16 : 12);
      if (l.rhw) {
        const float w = (p[3] > 0 && std::isfinite(p[3])) ? 1.0f / p[3] : 1.0f;
        o.pos[0] = p[0] * w; o.pos[1] = p[1] * w; o.pos[2] = p[2] * w; o.pos[3] = w;
      } else {
        o.pos[0] = p[0]; o.pos[1] = p[1]; o.pos[2] = p[2]; o.pos[3] = 1;
      }
      if (l.normal >= 0) std::memcpy(o.normal, v + l.normal, 12);
      else o.normal[0] = o.normal[1] = o.normal[2] = 0;
      if (l.colour >= 0) {
        o.colour[0] = v[l.colour + 2]; o.colour[1] = v[l.colour + 1];
        o.colour[2] = v[l.colour + 0]; o.colour[3] = v[l.colour + 3];
      } else {
        o.colour[0] = o.colour[1] = o.colour[2] = o.colour[3] = 255;
      }
      if (l.uv >= 0) std::memcpy(o.uv, v + l.uv, 8);
      else o.uv[0] = o.uv[1] = 0;
    }
  }

  void PointAtScratch(const Layout& l) {
    glBindBuffer_(GL_ARRAY_BUFFER, 0);
    const ScratchVertex* s = scratch.data();
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(4, GL_FLOAT, sizeof(ScratchVertex), s->pos);
    if (l.normal >= 0) {
      glEnableClientState(GL_NORMAL_ARRAY);
      glNormalPointer(GL_FLOAT, sizeof(ScratchVertex), s->normal);
    } else {
      glDisableClientState(GL_NORMAL_ARRAY);
      glNormal3f(0, 0, 0);
    }
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ScratchVertex), s->colour);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, sizeof(ScratchVertex), s->uv);
  }

  // Points GL at the game's own vertices (memory, or a GL buffer when base is an offset).
  void PointAtVertices(const Layout& l, const uint8_t* base) {
    const GLsizei stride = (GLsizei)l.stride;
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, base);
    if (l.normal >= 0) {
      glEnableClientState(GL_NORMAL_ARRAY);
      glNormalPointer(GL_FLOAT, stride, base + l.normal);
    } else {
      glDisableClientState(GL_NORMAL_ARRAY);
      glNormal3f(0, 0, 0);
    }
    if (l.colour >= 0) {
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, stride, base + l.colour);
    } else {
      glDisableClientState(GL_COLOR_ARRAY);
      glColor4f(1, 1, 1, 1);
    }
    if (l.uv >= 0) {
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, stride, base + l.uv);
    } else {
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoord2f(0, 0);
    }
  }

  bool Direct(const Layout& l) const { return !l.rhw && bgraColours; }

  /*---- GfxDevice ----*/

  GfxResult TestCooperativeLevel() override { return context ? GFX_OK : GFXERR_DEVICELOST; }

  GfxResult Reset(GfxPresentParameters* pp) override {
    if (!pp || pp->backBufferWidth == 0 || pp->backBufferHeight == 0 ||
        pp->backBufferWidth > 8192 || pp->backBufferHeight > 8192)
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
    } else if (wantWindowed != windowed) {
      SDL_SetWindowFullscreen(window, wantWindowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    windowed = wantWindowed;
    if (!CreateBackBuffer(pp->backBufferWidth, pp->backBufferHeight, pp->enableAutoDepthStencil != 0))
      return GFXERR_OUTOFVIDEOMEMORY;
    SDL_GL_SetSwapInterval(pp->swapEffect == GFX_SWAP_COPY || pp->presentationInterval == 0x80000000u ? 0 : 1);
    SetDefaults();
    return GFX_OK;
  }

  GfxResult GetDeviceCaps(GfxCaps* caps) override {
    if (!caps) return GFXERR_INVALIDCALL;
    std::memset(caps, 0, sizeof *caps);
    if (!MakeCurrent()) return GFXERR_DEVICELOST;
    GLint maxSize = 0, maxLights = 0, maxClip = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_LIGHTS, &maxLights);
    glGetIntegerv(GL_MAX_CLIP_PLANES, &maxClip);
    GLfloat pointRange[2] = {1, 1};
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, pointRange);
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

  GfxResult BeginScene() override {
    if (inScene) return GFXERR_INVALIDCALL;
    if (!MakeCurrent()) return GFXERR_DEVICELOST;
    inScene = true;
    return GFX_OK;
  }

  GfxResult EndScene() override {
    if (!inScene) return GFXERR_INVALIDCALL;
    inScene = false;
    return GFX_OK;
  }

  void GetPresentRect(int32_t* x, int32_t* y, int32_t* w, int32_t* h) override {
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

  GfxResult Present() override {
    if (!MakeCurrent()) return GFXERR_DEVICELOST;
    int32_t x, y, w, h;
    GetPresentRect(&x, &y, &w, &h);
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    glBindFramebuffer_(GL_READ_FRAMEBUFFER, fbo);
    glBindFramebuffer_(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (x != 0 || y != 0 || w != dw || h != dh) {
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
    }
    const bool same = (uint32_t)w == bbWidth && (uint32_t)h == bbHeight;
    // The window counts rows upwards: the copy turns the image upright.
    glBlitFramebuffer_(0, 0, (GLint)bbWidth, (GLint)bbHeight, x, dh - y, x + w, dh - y - h,
                       GL_COLOR_BUFFER_BIT, same ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(window);
    glBindFramebuffer_(GL_FRAMEBUFFER, fbo);
    return GFX_OK;
  }

  GfxResult Clear(uint32_t flags, uint32_t colour, float z, uint32_t) override {
    if (!MakeCurrent()) return GFXERR_DEVICELOST;
    GLbitfield bits = 0;
    if (flags & GFXCLEAR_TARGET) bits |= GL_COLOR_BUFFER_BIT;
    if ((flags & GFXCLEAR_ZBUFFER) && autoDepth) bits |= GL_DEPTH_BUFFER_BIT;
    if (!bits) return (flags & GFXCLEAR_ZBUFFER) ? GFXERR_INVALIDCALL : GFX_OK;
    ApplyViewport();
    // D3D clears the viewport's rectangle whatever the depth-write state.
    const bool whole = viewport.x == 0 && viewport.y == 0 && viewport.width == bbWidth && viewport.height == bbHeight;
    if (!whole) {
      glEnable(GL_SCISSOR_TEST);
      glScissor((GLint)viewport.x, (GLint)viewport.y, (GLsizei)viewport.width, (GLsizei)viewport.height);
    }
    float c[4];
    ColourFloats(colour, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glClearDepth(std::fmin(1.0f, std::fmax(0.0f, z)));
    glDepthMask(GL_TRUE);
    glClear(bits);
    stateDirty = true;   // the depth mask is put back by the next draw
    if (!whole) glDisable(GL_SCISSOR_TEST);
    return GFX_OK;
  }

  GfxResult SetViewport(const GfxViewport& v) override {
    if (v.width == 0 || v.height == 0 || v.x + v.width > bbWidth || v.y + v.height > bbHeight ||
        !(v.minZ >= 0.0f && v.minZ <= 1.0f && v.maxZ >= 0.0f && v.maxZ <= 1.0f))
      return GFXERR_INVALIDCALL;
    viewport = v;
    viewportDirty = true;
    return GFX_OK;
  }

  GfxResult GetViewport(GfxViewport* v) override {
    if (!v) return GFXERR_INVALIDCALL;
    *v = viewport;
    return GFX_OK;
  }

  GfxResult SetTransform(GfxTransformType type, const float m[16]) override {
    if (!m) return GFXERR_INVALIDCALL;
    switch (type) {
      case GFXTS_WORLD: std::memcpy(world, m, sizeof world); break;
      case GFXTS_VIEW: std::memcpy(view, m, sizeof view); lightsDirty = true; break;
      case GFXTS_PROJECTION: std::memcpy(projection, m, sizeof projection); break;
      default: return GFXERR_INVALIDCALL;
    }
    transformDirty = true;
    return GFX_OK;
  }

  GfxResult SetRenderState(uint32_t state, uint32_t value) override {
    if (state >= GFXRS_COUNT) return GFXERR_INVALIDCALL;
    if (rs[state] != value) {
      rs[state] = value;
      stateDirty = true;
    }
    return GFX_OK;
  }

  GfxResult SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override {
    if (stage >= GFX_MAX_STAGES || state >= GFXTSS_COUNT) return GFXERR_INVALIDCALL;
    if (tss[stage][state] != value) {
      tss[stage][state] = value;
      if (stage == 0) stateDirty = true;
    }
    return GFX_OK;
  }

  GfxResult SetTexture(uint32_t stage, GfxTexture* texture) override {
    if (stage >= GFX_MAX_STAGES) return GFXERR_INVALIDCALL;
    stageTexture[stage] = texture;
    return GFX_OK;
  }

  void ForgetTexture(GfxTexture* t) {
    for (GfxTexture*& s : stageTexture)
      if (s == t) s = nullptr;
  }

  GfxResult SetVertexShader(uint32_t f) override {
    if (!GFX_FVFStride(f)) return GFXERR_INVALIDCALL;
    fvf = f;
    return GFX_OK;
  }

  GfxResult SetLight(uint32_t index, const GfxLight& light) override {
    if (index >= GFX_MAX_LIGHTS || light.type < GFXLIGHT_POINT || light.type > GFXLIGHT_DIRECTIONAL)
      return GFXERR_INVALIDCALL;
    lights[index] = light;
    lightsDirty = true;
    return GFX_OK;
  }

  GfxResult LightEnable(uint32_t index, bool enable) override {
    if (index >= GFX_MAX_LIGHTS) return GFXERR_INVALIDCALL;
    lightOn[index] = enable;
    lightsDirty = true;
    return GFX_OK;
  }

  GfxResult CreateTexture(uint32_t w, uint32_t h, uint32_t, const uint8_t* rgba, GfxTexture** out) override {
    if (!out) return GFXERR_INVALIDCALL;
    *out = nullptr;
    if (w == 0 || h == 0 || w > 8192 || h > 8192 || !rgba) return GFXERR_INVALIDCALL;
    if (!MakeCurrent()) return GFXERR_DEVICELOST;
    GlTexture* t = new GlTexture(this, w, h);
    glGenTextures(1, &t->id);
    glBindTexture(GL_TEXTURE_2D, t->id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)w, (GLsizei)h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    if (glGetError() != GL_NO_ERROR) {
      glDeleteTextures(1, &t->id);
      delete t;
      return GFXERR_OUTOFVIDEOMEMORY;
    }
    textures.insert(t);
    *out = t;
    return GFX_OK;
  }

  GfxResult CreateVertexBuffer(uint32_t length, uint32_t, uint32_t f, uint32_t pool, GfxVertexBuffer** out) override {
    if (!out) return GFXERR_INVALIDCALL;
    *out = nullptr;
    if (length == 0 || length > (64u << 20)) return GFXERR_INVALIDCALL;
    if (!MakeCurrent()) return GFXERR_DEVICELOST;
    GlVertexBuffer* b = new GlVertexBuffer(this, length, f, pool);
    glGenBuffers_(1, &b->id);
    vertexBuffers.insert(b);
    if (pool == GFXPOOL_DEFAULT) defaultPoolBuffers++;
    *out = b;
    return GFX_OK;
  }

  GfxResult CreateIndexBuffer(uint32_t length, uint32_t, uint32_t format, uint32_t pool, GfxIndexBuffer** out) override {
    if (!out) return GFXERR_INVALIDCALL;
    *out = nullptr;
    if (length == 0 || length > (64u << 20) || format != GFXFMT_INDEX16) return GFXERR_INVALIDCALL;
    if (!MakeCurrent()) return GFXERR_DEVICELOST;
    GlIndexBuffer* b = new GlIndexBuffer(this, length, pool);
    glGenBuffers_(1, &b->id);
    indexBuffers.insert(b);
    if (pool == GFXPOOL_DEFAULT) defaultPoolBuffers++;
    *out = b;
    return GFX_OK;
  }

  GfxResult SetStreamSource(uint32_t s, GfxVertexBuffer* buffer, uint32_t stride) override {
    if (s != 0) return GFXERR_INVALIDCALL;
    stream = static_cast<GlVertexBuffer*>(buffer);
    streamStride = stride;
    return GFX_OK;
  }

  GfxResult SetIndices(GfxIndexBuffer* buffer, uint32_t base) override {
    indices = static_cast<GlIndexBuffer*>(buffer);
    baseVertex = base;
    return GFX_OK;
  }

  void ForgetBuffer(const void* b) {
    if (stream == b) stream = nullptr;
    if (indices == b) indices = nullptr;
  }

  GfxResult DrawPrimitive(uint32_t type, uint32_t start, uint32_t count) override {
    const Layout l = LayoutOf(fvf);
    const uint32_t n = GFX_VertexCount(type, count);
    if (!l.stride || !n || !stream || streamStride != l.stride || stream->locked) return GFXERR_INVALIDCALL;
    if (((uint64_t)start + n) * l.stride > stream->data.size()) return GFXERR_INVALIDCALL;
    if (!PrepareDraw(l.rhw)) return GFXERR_DEVICELOST;
    if (Direct(l)) {
      glBindBuffer_(GL_ARRAY_BUFFER, stream->id);
      PointAtVertices(l, nullptr);
      glDrawArrays(PrimitiveMode(type), (GLint)start, (GLsizei)n);
      glBindBuffer_(GL_ARRAY_BUFFER, 0);
    } else {
      BuildScratch(l, stream->data.data() + (size_t)start * l.stride, n);
      PointAtScratch(l);
      glDrawArrays(PrimitiveMode(type), 0, (GLsizei)n);
    }
    return GFX_OK;
  }

  GfxResult DrawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t numVertices, uint32_t startIndex,
                                 uint32_t count) override {
    const Layout l = LayoutOf(fvf);
    const uint32_t n = GFX_VertexCount(type, count);
    if (!l.stride || !n || !stream || !indices || streamStride != l.stride || stream->locked || indices->locked)
      return GFXERR_INVALIDCALL;
    if (((uint64_t)startIndex + n) * 2 > indices->data.size()) return GFXERR_INVALIDCALL;
    const uint64_t vertexCount = stream->data.size() / l.stride;
    const uint16_t* idx = reinterpret_cast<const uint16_t*>(indices->data.data()) + startIndex;
    // Every index must name a vertex of the declared range inside the buffer.
    if ((uint64_t)baseVertex + minIndex + numVertices > vertexCount) return GFXERR_INVALIDCALL;
    for (uint32_t i = 0; i < n; i++)
      if (idx[i] < minIndex || idx[i] >= (uint64_t)minIndex + numVertices) return GFXERR_INVALIDCALL;
    if (!PrepareDraw(l.rhw)) return GFXERR_DEVICELOST;
    if (Direct(l)) {
      glBindBuffer_(GL_ARRAY_BUFFER, stream->id);
      glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER, indices->id);
      PointAtVertices(l, reinterpret_cast<const uint8_t*>((uintptr_t)baseVertex * l.stride));
      glDrawElements(PrimitiveMode(type), (GLsizei)n, GL_UNSIGNED_SHORT,
                     reinterpret_cast<const void*>((uintptr_t)startIndex * 2));
      glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER, 0);
      glBindBuffer_(GL_ARRAY_BUFFER, 0);
    } else {
      BuildScratch(l, stream->data.data() + ((size_t)baseVertex + minIndex) * l.stride, numVertices);
      scratchIndices.resize(n);
      for (uint32_t i = 0; i < n; i++) scratchIndices[i] = (uint16_t)(idx[i] - minIndex);
      PointAtScratch(l);
      glDrawElements(PrimitiveMode(type), (GLsizei)n, GL_UNSIGNED_SHORT, scratchIndices.data());
    }
    return GFX_OK;
  }

  GfxResult DrawPrimitiveUP(uint32_t type, uint32_t count, const void* vertices, uint32_t stride) override {
    const Layout l = LayoutOf(fvf);
    const uint32_t n = GFX_VertexCount(type, count);
    // Like the original, a draw from memory unbinds the stream and the indices.
    stream = nullptr;
    indices = nullptr;
    if (!l.stride || !n || !vertices || stride != l.stride) return GFXERR_INVALIDCALL;
    if (!PrepareDraw(l.rhw)) return GFXERR_DEVICELOST;
    glBindBuffer_(GL_ARRAY_BUFFER, 0);
    if (Direct(l)) {
      PointAtVertices(l, static_cast<const uint8_t*>(vertices));
    } else {
      BuildScratch(l, static_cast<const uint8_t*>(vertices), n);
      PointAtScratch(l);
    }
    glDrawArrays(PrimitiveMode(type), 0, (GLsizei)n);
    return GFX_OK;
  }

  GfxResult DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t numVertices, uint32_t count,
                                   const uint16_t* idx, const void* vertices, uint32_t stride) override {
    const Layout l = LayoutOf(fvf);
    const uint32_t n = GFX_VertexCount(type, count);
    stream = nullptr;
    indices = nullptr;
    if (!l.stride || !n || !vertices || !idx || stride != l.stride || numVertices == 0) return GFXERR_INVALIDCALL;
    for (uint32_t i = 0; i < n; i++)
      if (idx[i] < minIndex || idx[i] >= (uint64_t)minIndex + numVertices) return GFXERR_INVALIDCALL;
    if (!PrepareDraw(l.rhw)) return GFXERR_DEVICELOST;
    glBindBuffer_(GL_ARRAY_BUFFER, 0);
    glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER, 0);
    BuildScratch(l, static_cast<const uint8_t*>(vertices) + (size_t)minIndex * l.stride, numVertices);
    scratchIndices.resize(n);
    for (uint32_t i = 0; i < n; i++) scratchIndices[i] = (uint16_t)(idx[i] - minIndex);
    PointAtScratch(l);
    glDrawElements(PrimitiveMode(type), (GLsizei)n, GL_UNSIGNED_SHORT, scratchIndices.data());
    return GFX_OK;
  }

  GfxResult ReadBackBuffer(uint32_t* pixels, uint32_t w, uint32_t h) override {
    if (!pixels || w != bbWidth || h != bbHeight) return GFXERR_INVALIDCALL;
    if (!MakeCurrent()) return GFXERR_DEVICELOST;
    glFinish();
    glBindFramebuffer_(GL_READ_FRAMEBUFFER, fbo);
    std::vector<uint32_t> rows((size_t)w * h);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, (GLsizei)w, (GLsizei)h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
    std::memcpy(pixels, rows.data(), (size_t)w * h * 4);   // already top row first
    return GFX_OK;
  }
};

/*---- device objects ----*/

void GlTexture::Release() {
  if (device) {
    device->ForgetTexture(this);
    device->textures.erase(this);
    if (device->MakeCurrent()) glDeleteTextures(1, &id);
  }
  delete this;
}

GfxResult GlVertexBuffer::Lock(uint32_t offset, uint32_t size, void** out, uint32_t) {
  if (!out || locked) return GFXERR_INVALIDCALL;
  if (size == 0) size = (uint32_t)data.size() - std::min<uint32_t>(offset, (uint32_t)data.size());
  if ((uint64_t)offset + size > data.size()) return GFXERR_INVALIDCALL;
  locked = true;
  *out = data.data() + offset;
  return GFX_OK;
}

GfxResult GlVertexBuffer::Unlock() {
  if (!locked) return GFXERR_INVALIDCALL;
  locked = false;
  if (!device || !device->MakeCurrent()) return GFXERR_DEVICELOST;
  glBindBuffer_(GL_ARRAY_BUFFER, id);
  // A fresh store each time: the GL side never waits on a draw still reading the old one.
  glBufferData_(GL_ARRAY_BUFFER, (GLsizeiptr)data.size(), data.data(),
                pool == GFXPOOL_DEFAULT ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  glBindBuffer_(GL_ARRAY_BUFFER, 0);
  uploaded = true;
  return GFX_OK;
}

void GlVertexBuffer::Release() {
  if (device) {
    device->ForgetBuffer(this);
    device->vertexBuffers.erase(this);
    if (pool == GFXPOOL_DEFAULT) device->defaultPoolBuffers--;
    if (device->MakeCurrent()) glDeleteBuffers_(1, &id);
  }
  delete this;
}

GfxResult GlIndexBuffer::Lock(uint32_t offset, uint32_t size, void** out, uint32_t) {
  if (!out || locked) return GFXERR_INVALIDCALL;
  if (size == 0) size = (uint32_t)data.size() - std::min<uint32_t>(offset, (uint32_t)data.size());
  if ((uint64_t)offset + size > data.size()) return GFXERR_INVALIDCALL;
  locked = true;
  *out = data.data() + offset;
  return GFX_OK;
}

GfxResult GlIndexBuffer::Unlock() {
  if (!locked) return GFXERR_INVALIDCALL;
  locked = false;
  if (!device || !device->MakeCurrent()) return GFXERR_DEVICELOST;
  glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER, id);
  glBufferData_(GL_ELEMENT_ARRAY_BUFFER, (GLsizeiptr)data.size(), data.data(),
                pool == GFXPOOL_DEFAULT ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  glBindBuffer_(GL_ELEMENT_ARRAY_BUFFER, 0);
  uploaded = true;
  return GFX_OK;
}

void GlIndexBuffer::Release() {
  if (device) {
    device->ForgetBuffer(this);
    device->indexBuffers.erase(this);
    if (pool == GFXPOOL_DEFAULT) device->defaultPoolBuffers--;
    if (device->MakeCurrent()) glDeleteBuffers_(1, &id);
  }
  delete this;
}

/*---- the system ----*/

bool StartVideo() {
  return SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

void ContextAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

bool HasExtension(const char* name) {
  const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!all) return false;
  const size_t n = std::strlen(name);
  for (const char* p = all; (p = std::strstr(p, name)) != nullptr; p += n)
    if ((p == all || p[-1] == ' ') && (p[n] == ' ' || p[n] == 0)) return true;
  return false;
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
      const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
      const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
      if (renderer) SDL_strlcpy(id->description, renderer, sizeof id->description);
      if (version) SDL_strlcpy(id->driver, version, sizeof id->driver);
      SDL_GL_DeleteContext(c);
      result = GFX_OK;
    }
    SDL_DestroyWindow(w);
    if (oldContext) SDL_GL_MakeCurrent(oldWindow, oldContext);
    return result;
  }

  GfxResult CreateDevice(uint32_t adapter, uint32_t, PlatformWindow* window, uint32_t,
                         GfxPresentParameters* pp, GfxDevice** out) override {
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
    GLint major = 0;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version) major = version[0] - '0';
    d->bgraColours = major >= 4 || HasExtension("GL_ARB_vertex_array_bgra") || HasExtension("GL_EXT_vertex_array_bgra");
    if (version && version[0] == '3' && version[2] >= '2') d->bgraColours = true;
    d->windowed = pp->windowed != 0;
    if (!d->CreateBackBuffer(pp->backBufferWidth, pp->backBufferHeight, pp->enableAutoDepthStencil != 0)) {
      delete d;
      return GFXERR_NOTAVAILABLE;
    }
    const uint8_t white[4] = {255, 255, 255, 255};
    glGenTextures(1, &d->whiteTexture);
    glBindTexture(GL_TEXTURE_2D, d->whiteTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    SDL_GL_SetSwapInterval(1);
    d->SetDefaults();
    *out = d;
    return GFX_OK;
  }
};

}  // namespace

GfxSystem* GFX_CreateGLSystem() {
  static GlSystem system;
  return &system;
}
