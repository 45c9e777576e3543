// What every graphics device shares: result names, vertex sizes, the choice
// between the real system and a test's fake, and the texture loader that
// turns an image file in memory into a device texture.
#include "platform/gfx.h"

#include <cstring>

#include "platform/image.h"
#include "platform/os.h"

// Vertex arithmetic, starting device state, result texts and texture loading that do not depend on
// which graphics system is in use. GFX_Direct3DCreate is the way in: it checks the version,
// registers the result names, then hands out the override if one is set or else a GL system made
// on first need. The texture loader decodes to RGBA, applies the colour key in place and leaves
// the upload to the device it was given. The only state kept between calls is the two system
// pointers and the flag that the names are registered.
GfxSystem* GFX_CreateGLSystem();   // gfx_gl.cpp

/*---- result names ----*/

namespace {
struct ResultName {
  GfxResult code;
  const char* name;
};
const ResultName RESULT_NAMES[] = {
  {GFX_OK, "S_OK"},
  {GFXERR_FAIL, "E_FAIL"},
  {GFXERR_OUTOFMEMORY, "E_OUTOFMEMORY"},
  {GFXERR_INVALIDARG, "E_INVALIDARG"},
  {GFXERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
  {GFXERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT"},
  {GFXERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR"},
  {GFXERR_NOTFOUND, "D3DERR_NOTFOUND"},
  {GFXERR_MOREDATA, "D3DERR_MOREDATA"},
  {GFXERR_DEVICELOST, "D3DERR_DEVICELOST"},
  {GFXERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
  {GFXERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
  {GFXERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE"},
  {GFXERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
  {GFXERR_INVALIDDATA, "D3DXERR_INVALIDDATA"},
};

// Takes precedence over realSystem while not null. Neither pointer is deleted here.
GfxSystem* overrideSystem = nullptr;
GfxSystem* realSystem = nullptr;
}  // namespace

// Registers the names first, so a lookup works even before a system has been created.
const char* GFX_ResultName(GfxResult result) {
  GFX_RegisterResultNames();
  const char* name = OS_ResultName(result, OS_RESULTS_GFX);
  return name ? name : "Unknown";
}

void GFX_RegisterResultNames() {
  static bool done = false;
  if (done) return;
  done = true;
  for (const ResultName& r : RESULT_NAMES) OS_RegisterResultName(r.code, r.name, OS_RESULTS_GFX);
}

/*---- vertex formats ----*/

uint32_t GFX_FVFStride(uint32_t fvf) {
  uint32_t size = 0;
  // A format with no position bits, or with both kinds together, matches neither case below and
  // gets stride 0.
  const uint32_t position = fvf & (GFXFVF_XYZ | GFXFVF_XYZRHW);
  if (position == GFXFVF_XYZ) size += 12;
  else if (position == GFXFVF_XYZRHW) size += 16;
  else return 0;
  const uint32_t known = GFXFVF_XYZ | GFXFVF_XYZRHW | GFXFVF_NORMAL | GFXFVF_DIFFUSE |
                         GFXFVF_SPECULAR | GFXFVF_TEX1;
  // An unknown flag would add bytes this sum misses, and every vertex after the first would be
  // read from the wrong offset, so the format is refused.
  if (fvf & ~known) return 0;
  if ((fvf & GFXFVF_NORMAL) && position == GFXFVF_XYZRHW) return 0;
  if (fvf & GFXFVF_NORMAL) size += 12;
  if (fvf & GFXFVF_DIFFUSE) size += 4;
  if (fvf & GFXFVF_SPECULAR) size += 4;
  // For example, XYZ with a normal and one texture coordinate pair is 12 + 12 + 8 = 32 bytes;
  // XYZRHW with diffuse and texture is 16 + 4 + 8 = 28.
  if (fvf & GFXFVF_TEX1) size += 8;
  return size;
}

uint32_t GFX_VertexCount(uint32_t type, uint32_t primitiveCount) {
  // Without this, an empty strip or fan would still ask for one or two vertices.
  if (primitiveCount == 0) return 0;
  switch (type) {
    case GFXPT_POINTLIST: return primitiveCount;
    case GFXPT_LINELIST: return primitiveCount * 2;
    case GFXPT_LINESTRIP: return primitiveCount + 1;
    case GFXPT_TRIANGLELIST: return primitiveCount * 3;
    case GFXPT_TRIANGLESTRIP:
    // Each triangle after the first reuses two vertices: 4 triangles take 6 here, against 12 as a
    // list.
    case GFXPT_TRIANGLEFAN: return primitiveCount + 2;
    default: return 0;
  }
}

/*---- default states ----*/

namespace {
// Copies the bit pattern; a plain conversion would turn 1.0f into 1 instead of 0x3F800000.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
}  // namespace

void GFX_DefaultStates(uint32_t rs[GFXRS_COUNT], uint32_t tss[GFX_MAX_STAGES][GFXTSS_COUNT], bool depthBuffer) {
  // Both arrays arrive as pointers, so the sizes are built from the constants. Any state not set
  // below stays 0.
  std::memset(rs, 0, sizeof(uint32_t) * GFXRS_COUNT);
  std::memset(tss, 0, sizeof(uint32_t) * GFX_MAX_STAGES * GFXTSS_COUNT);
  rs[GFXRS_ZENABLE] = depthBuffer ? 1 : 0;
  rs[GFXRS_FILLMODE] = 3;   // solid
  rs[GFXRS_SHADEMODE] = GFXSHADE_GOURAUD;
  rs[GFXRS_ZWRITEENABLE] = 1;
  // Source times one plus destination times zero: blending with these factors simply replaces the
  // old pixel.
  rs[GFXRS_SRCBLEND] = GFXBLEND_ONE;
  rs[GFXRS_DESTBLEND] = GFXBLEND_ZERO;
  rs[GFXRS_CULLMODE] = GFXCULL_CCW;
  rs[GFXRS_ZFUNC] = GFXCMP_LESSEQUAL;
  rs[GFXRS_ALPHAFUNC] = GFXCMP_ALWAYS;
  // The fog values are floats kept in integer slots, so they go in as raw bits.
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
    // Only the first stage draws; the others pass it on.
    tss[s][GFXTSS_COLOROP] = s == 0 ? GFXTOP_MODULATE : GFXTOP_DISABLE;
    tss[s][GFXTSS_COLORARG1] = GFXTA_TEXTURE;
    tss[s][GFXTSS_COLORARG2] = GFXTA_CURRENT;
    // Stage 0 takes alpha from the texture alone, while its colour is multiplied with the current
    // one.
    tss[s][GFXTSS_ALPHAOP] = s == 0 ? GFXTOP_SELECTARG1 : GFXTOP_DISABLE;
    tss[s][GFXTSS_ALPHAARG1] = GFXTA_TEXTURE;
    tss[s][GFXTSS_ALPHAARG2] = GFXTA_CURRENT;
    tss[s][GFXTSS_ADDRESSU] = GFXTADDRESS_WRAP;
    tss[s][GFXTSS_ADDRESSV] = GFXTADDRESS_WRAP;
    tss[s][GFXTSS_MAGFILTER] = GFXTEXF_POINT;
    tss[s][GFXTSS_MINFILTER] = GFXTEXF_POINT;
    tss[s][GFXTSS_MIPFILTER] = GFXTEXF_NONE;
  }
}

GfxLight GFX_DefaultLight() {
  GfxLight light;
  // Fields not assigned below must read as zero, not as stack leftovers.
  std::memset(&light, 0, sizeof light);
  light.type = GFXLIGHT_DIRECTIONAL;
  light.diffuse = {1, 1, 1, 0};
  light.direction = {0, 0, 1};
  return light;
}

/*---- the system ----*/

GfxSystem* GFX_Direct3DCreate(uint32_t sdkVersion) {
  if (sdkVersion != GFX_SDK_VERSION) return nullptr;
  GFX_RegisterResultNames();
  // Checked on every call, so an override also wins after the real system exists, and clearing it
  // brings that same real system back.
  if (overrideSystem) return overrideSystem;
  if (!realSystem) realSystem = GFX_CreateGLSystem();
  return realSystem;
}

void GFX_OverrideSystem(GfxSystem* system) { overrideSystem = system; }

/*---- texture from an image file in memory ----*/

GfxResult GFX_CreateTextureFromFileInMemoryEx(GfxDevice* device, const void* data, uint32_t size,
                                              uint32_t width, uint32_t height, uint32_t mipLevels,
                                              uint32_t usage, uint32_t format, uint32_t pool,
                                              uint32_t filter, uint32_t mipFilter, uint32_t colourKey,
                                              GfxImageInfo* srcInfo, GfxTexture** texture) {
  (void)mipLevels; (void)usage; (void)pool; (void)filter; (void)mipFilter;
  // Cleared before any check, so the caller finds null after each early return below.
  if (texture) *texture = nullptr;
  if (!device || !data || size == 0 || !texture) return GFXERR_INVALIDCALL;
  ImageData image;
  if (!IMG_Decode(static_cast<const uint8_t*>(data), size, &image)) return GFXERR_INVALIDDATA;

  // The device takes any size, so the file's size is kept and no resampling
  // happens; an explicit size other than the file's is not supported.
  if ((width != GFX_DEFAULT && width != 0 && width != image.width) ||
      (height != GFX_DEFAULT && height != 0 && height != image.height))
    return GFXERR_INVALIDCALL;

  if (colourKey != 0) {
    // Pixels equal to the key (0xAARRGGBB) become transparent black.
    const uint8_t kb = colourKey & 0xFF, kg = (colourKey >> 8) & 0xFF, kr = (colourKey >> 16) & 0xFF,
                  ka = colourKey >> 24;
    for (size_t i = 0; i + 3 < image.rgba.size(); i += 4) {
      uint8_t* p = &image.rgba[i];
      if (p[0] == kr && p[1] == kg && p[2] == kb && p[3] == ka) p[0] = p[1] = p[2] = p[3] = 0;
    }
  }

  // An unknown format means the file's own. The pixels handed over are RGBA bytes in either case.
  const uint32_t textureFormat = format != GFXFMT_UNKNOWN ? format : image.sourceFormat;
  GfxResult result = device->CreateTexture(image.width, image.height, textureFormat, image.rgba.data(), texture);
  if (GFX_Failed(result)) return result;
  // Filled only once the texture exists; on failure the caller's struct is untouched. The format
  // reported is the file's, even when another was requested for the texture.
  if (srcInfo) {
    srcInfo->width = image.width;
    srcInfo->height = image.height;
    srcInfo->depth = 1;
    srcInfo->mipLevels = 1;
    srcInfo->format = image.sourceFormat;
    srcInfo->imageFileFormat = image.fileFormat;
  }
  return GFX_OK;
}
