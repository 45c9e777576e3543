// Render states, texture-stage states, textures and lights of the OpenGL
// device. The setters only record the D3D values and mark what changed; a
// draw turns the marked groups into OpenGL state, and only values OpenGL
// does not already hold are sent. Pre-transformed draws are never lit or
// fogged, so the lighting and fog switches depend on the kind of draw.
#include <cmath>
#include <cstring>

#include "platform/gfx_gl.h"

namespace gfx_gl {

namespace {

// Values outside the listed factors fall back to GL_ONE, so a bad render state still gives
// glBlendFunc a legal argument.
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

// GFXCMP_ALWAYS has no case of its own: it takes the default, as does a value outside the list,
// zero included, so such a test passes everything.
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

GLenum AddressMode(uint32_t a) {
  switch (a) {
    case GFXTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case GFXTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
  }
}

// Cap indexes this table directly with a GlCap, so the entries must stay in the order of that enum
// up to CAP_LIGHT0. Lights have no entry because Cap computes their names.
const GLenum CAP_NAMES[CAP_LIGHT0] = {
  GL_DEPTH_TEST, GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE, GL_POLYGON_OFFSET_FILL,
  GL_LIGHTING, GL_NORMALIZE, GL_COLOR_MATERIAL, GL_FOG, GL_SCISSOR_TEST,
};

// Maps a render state to the Apply function that must run again. A state that an Apply function
// reads but that has no case here would be stored by SetRenderState, yet reach OpenGL only when
// something else marked its group.
uint32_t RenderStateGroup(uint32_t state) {
  switch (state) {
    case GFXRS_ZENABLE: case GFXRS_ZWRITEENABLE: case GFXRS_ZFUNC: case GFXRS_ZBIAS:
      return DIRTY_DEPTH;
    case GFXRS_ALPHABLENDENABLE: case GFXRS_SRCBLEND: case GFXRS_DESTBLEND:
      return DIRTY_BLEND;
    case GFXRS_ALPHATESTENABLE: case GFXRS_ALPHAFUNC: case GFXRS_ALPHAREF:
      return DIRTY_ALPHA;
    case GFXRS_CULLMODE: case GFXRS_SHADEMODE: case GFXRS_FILLMODE:
      return DIRTY_RASTER;
    case GFXRS_LIGHTING: case GFXRS_AMBIENT: case GFXRS_NORMALIZENORMALS: case GFXRS_COLORVERTEX:
    case GFXRS_DIFFUSEMATERIALSOURCE: case GFXRS_AMBIENTMATERIALSOURCE:
      return DIRTY_LIGHTING;
    case GFXRS_FOGENABLE: case GFXRS_FOGCOLOR: case GFXRS_FOGTABLEMODE: case GFXRS_FOGSTART: case GFXRS_FOGEND:
    case GFXRS_FOGDENSITY: case GFXRS_FOGVERTEXMODE:
      return DIRTY_FOG;
    default:
      return 0;   // not drawn with
  }
}

// Only the low four bits choose the source, so modifier bits above them are dropped. Whatever is
// not the texture, GFXTA_CURRENT included, reads the vertex colour.
GLenum StageSource(uint32_t arg) { return (arg & 0xF) == GFXTA_TEXTURE ? GL_TEXTURE : GL_PRIMARY_COLOR; }

struct Combine {
  GLenum fn, src0, src1;
  float scale;
};

// Translates one D3D operation, for colour or for alpha. GL_REPLACE reads only source 0, so the
// select cases repeat their argument just to fill src1. The scale is applied after the function:
// MODULATE2X of 0.5 and 0.8 gives 0.4, then 0.8. It is 1, 2 or 4, the values OpenGL accepts for
// GL_RGB_SCALE and GL_ALPHA_SCALE.
Combine CombineOf(uint32_t op, uint32_t a1, uint32_t a2) {
  switch (op) {
    case GFXTOP_SELECTARG1: return {GL_REPLACE, StageSource(a1), StageSource(a1), 1};
    case GFXTOP_SELECTARG2: return {GL_REPLACE, StageSource(a2), StageSource(a2), 1};
    case GFXTOP_MODULATE: return {GL_MODULATE, StageSource(a1), StageSource(a2), 1};
    case GFXTOP_MODULATE2X: return {GL_MODULATE, StageSource(a1), StageSource(a2), 2};
    case GFXTOP_MODULATE4X: return {GL_MODULATE, StageSource(a1), StageSource(a2), 4};
    case GFXTOP_ADD: return {GL_ADD, StageSource(a1), StageSource(a2), 1};
    default: return {GL_REPLACE, GL_PRIMARY_COLOR, GL_PRIMARY_COLOR, 1};   // disabled: the diffuse colour
  }
}

}  // namespace

/*---- GfxDevice: the setters ----*/

GfxResult GlDevice::SetRenderState(uint32_t state, uint32_t value) {
  if (state >= GFXRS_COUNT) return GFXERR_INVALIDCALL;
  // Setting a value already held marks nothing, so repeated settings cost no work at the next
  // draw.
  if (rs[state] != value) {
    rs[state] = value;
    dirty |= RenderStateGroup(state);
  }
  return GFX_OK;
}

GfxResult GlDevice::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) {
  if (stage >= GFX_MAX_STAGES || state >= GFXTSS_COUNT) return GFXERR_INVALIDCALL;
  if (tss[stage][state] != value) {
    tss[stage][state] = value;
    // Sampling states are read by every draw; only the first stage draws.
    if (stage == 0 && state >= GFXTSS_COLOROP && state <= GFXTSS_ALPHAARG2) dirty |= DIRTY_COMBINE;
  }
  return GFX_OK;
}

// Keeps the bare pointer and takes no reference; ForgetTexture clears it when the texture goes. No
// dirty bit is needed because ApplyTexture looks at stage 0 on every draw.
GfxResult GlDevice::SetTexture(uint32_t stage, GfxTexture* texture) {
  if (stage >= GFX_MAX_STAGES) return GFXERR_INVALIDCALL;
  stageTexture[stage] = texture;
  return GFX_OK;
}

// Must run while t is still alive and before its name is deleted, as GlTexture::Release and the
// failure path of CreateTexture do. Otherwise a later draw could follow a dangling stage pointer,
// or BindTexture could skip a needed bind because a new texture got the same name.
void GlDevice::ForgetTexture(GlTexture* t) {
  for (GfxTexture*& s : stageTexture)
    if (s == t) s = nullptr;
  // Deleting a bound texture binds none, and its name may come back.
  if (gls.texture == t->id) gls.texture = UNKNOWN_ENUM;
}

GfxResult GlDevice::SetLight(uint32_t index, const GfxLight& light) {
  // The range test relies on GFXLIGHT_POINT being the lowest type and GFXLIGHT_DIRECTIONAL the
  // highest.
  if (index >= GFX_MAX_LIGHTS || light.type < GFXLIGHT_POINT || light.type > GFXLIGHT_DIRECTIONAL)
    return GFXERR_INVALIDCALL;
  // A byte comparison can at worst report a change between equal values, such as 0 and -0, which
  // only costs another pass through ApplyLights.
  if (std::memcmp(&lights[index], &light, sizeof light) != 0) {
    lights[index] = light;
    lightsDirty = true;
  }
  return GFX_OK;
}

GfxResult GlDevice::LightEnable(uint32_t index, bool enable) {
  if (index >= GFX_MAX_LIGHTS) return GFXERR_INVALIDCALL;
  if (lightOn[index] != enable) {
    lightOn[index] = enable;
    lightsDirty = true;
  }
  return GFX_OK;
}

/*---- the shadow ----*/

void GlDevice::Cap(GlCap cap, bool on) {
  int8_t& s = gls.caps[cap];
  // A shadow holding neither 0 nor 1 matches no request, so the next call is sent whichever way it
  // switches.
  if (s == (int8_t)on) return;
  // OpenGL numbers its lights consecutively, so CAP_LIGHT0 + 3 becomes GL_LIGHT3.
  const GLenum name = cap >= CAP_LIGHT0 ? (GLenum)(GL_LIGHT0 + (cap - CAP_LIGHT0)) : CAP_NAMES[cap];
  if (on) gl.Enable(name);
  else gl.Disable(name);
  s = on;
}

void GlDevice::DepthMask(bool on) {
  if (gls.depthMask == (int8_t)on) return;
  gl.DepthMask(on ? GL_TRUE : GL_FALSE);
  gls.depthMask = on;
}

// Leaves the texture bound, which CreateTexture and ApplyTexture rely on for the parameter calls
// that follow. A glBindTexture made around this function would leave the shadow wrong and later
// binds skipped.
void GlDevice::BindTexture(GLuint id) {
  if (gls.texture == id) return;
  gl.BindTexture(GL_TEXTURE_2D, id);
  gls.texture = id;
}

/*---- turning D3D state into OpenGL state ----*/

void GlDevice::ApplyStates(bool rhw) {
  // Lighting and fog are the two groups whose switches take rhw into account, so a change in the
  // kind of draw runs both again even when no render state changed.
  if ((int)rhw != drawnRhw) {
    dirty |= DIRTY_LIGHTING | DIRTY_FOG;
    drawnRhw = rhw;
  }
  if (dirty) {
    if (dirty & DIRTY_DEPTH) ApplyDepth();
    if (dirty & DIRTY_BLEND) ApplyBlend();
    if (dirty & DIRTY_ALPHA) ApplyAlpha();
    if (dirty & DIRTY_RASTER) ApplyRaster();
    if (dirty & DIRTY_LIGHTING) ApplyLighting(rs[GFXRS_LIGHTING] && !rhw);
    if (dirty & DIRTY_FOG)
      ApplyFog(rs[GFXRS_FOGENABLE] && !rhw &&
               (rs[GFXRS_FOGVERTEXMODE] != GFXFOG_NONE || rs[GFXRS_FOGTABLEMODE] != GFXFOG_NONE));
    if (dirty & DIRTY_COMBINE) ApplyCombine();
    // Clearing every bit is right even though some Apply functions return early with their feature
    // off: the enabling state belongs to the same group, so turning it on marks the skipped values
    // again.
    dirty = 0;
  }
  // For unlit or pre-transformed draws lightsDirty stays set and the work waits for the next lit
  // draw. ApplyLights can leave the view matrix alone in the modelview, so PrepareDraw must call
  // ApplyTransforms after this function, not before.
  if (!rhw && rs[GFXRS_LIGHTING] && lightsDirty) ApplyLights();
  ApplyTexture();
}

// With depth testing off OpenGL writes no depth either, as D3D does; the
// rest waits until testing is on again.
void GlDevice::ApplyDepth() {
  const bool test = rs[GFXRS_ZENABLE] != 0;
  Cap(CAP_DEPTH_TEST, test);
  if (!test) return;
  DepthMask(rs[GFXRS_ZWRITEENABLE] != 0);
  const GLenum func = CompareFunc(rs[GFXRS_ZFUNC]);
  if (gls.depthFunc != func) {
    gl.DepthFunc(func);
    gls.depthFunc = func;
  }
  const bool bias = rs[GFXRS_ZBIAS] != 0;
  Cap(CAP_POLYGON_OFFSET_FILL, bias);
  if (bias) {
    // In steps of a 16-bit depth buffer, whatever the target's depth.
    const int bits = direct ? windowDepthBits : 16;
    // One OpenGL unit is the smallest step of the actual depth buffer, so finer buffers need more
    // units for the same shift. A bias of 4 gives -4 units at 16 bits and -4 * 256 = -1024 at 24
    // bits. The minus sign lowers the depth, so a larger bias brings the surface nearer.
    const float units = -(float)rs[GFXRS_ZBIAS] * std::ldexp(1.0f, bits - 16);
    if (!(gls.polygonUnits == units)) {
      gl.PolygonOffset(0.0f, units);
      gls.polygonUnits = units;
    }
  }
}

void GlDevice::ApplyBlend() {
  const bool on = rs[GFXRS_ALPHABLENDENABLE] != 0;
  Cap(CAP_BLEND, on);
  if (!on) return;
  // Factors changed while blending was off are picked up here, since switching it on marks the
  // same group.
  const GLenum source = BlendFactor(rs[GFXRS_SRCBLEND]), destination = BlendFactor(rs[GFXRS_DESTBLEND]);
  if (gls.blendSource != source || gls.blendDestination != destination) {
    gl.BlendFunc(source, destination);
    gls.blendSource = source;
    gls.blendDestination = destination;
  }
}

// The reference is a byte.
void GlDevice::ApplyAlpha() {
  const bool on = rs[GFXRS_ALPHATESTENABLE] != 0;
  Cap(CAP_ALPHA_TEST, on);
  if (!on) return;
  const GLenum func = CompareFunc(rs[GFXRS_ALPHAFUNC]);
  // Bits above the low byte are ignored: 0x180 is taken as 0x80, giving 128 / 255, about 0.502.
  const float ref = (rs[GFXRS_ALPHAREF] & 0xFF) / 255.0f;
  if (gls.alphaFunc != func || !(gls.alphaRef == ref)) {
    gl.AlphaFunc(func, ref);
    gls.alphaFunc = func;
    gls.alphaRef = ref;
  }
}

// Culling by the winding seen on screen; fill and shade modes.
void GlDevice::ApplyRaster() {
  const uint32_t cull = rs[GFXRS_CULLMODE];
  Cap(CAP_CULL_FACE, cull == GFXCULL_CCW || cull == GFXCULL_CW);
  if (cull == GFXCULL_CCW || cull == GFXCULL_CW) {
    // This pairing holds as long as counter-clockwise triangles count as back faces. The
    // glFrontFace setting and any mirroring in the projection decide that, so a change to either
    // must be matched here.
    const GLenum face = cull == GFXCULL_CCW ? GL_BACK : GL_FRONT;
    if (gls.cullFace != face) {
      gl.CullFace(face);
      gls.cullFace = face;
    }
  }
  const GLenum shade = rs[GFXRS_SHADEMODE] == GFXSHADE_FLAT ? GL_FLAT : GL_SMOOTH;
  if (gls.shadeModel != shade) {
    gl.ShadeModel(shade);
    gls.shadeModel = shade;
  }
  const GLenum fill = rs[GFXRS_FILLMODE] == 1 ? GL_POINT : rs[GFXRS_FILLMODE] == 2 ? GL_LINE : GL_FILL;
  if (gls.polygonMode != fill) {
    gl.PolygonMode(GL_FRONT_AND_BACK, fill);
    gls.polygonMode = fill;
  }
}

void GlDevice::ApplyLighting(bool lit) {
  Cap(CAP_LIGHTING, lit);
  if (!lit) return;
  float ambient[4];
  ColourFloats(rs[GFXRS_AMBIENT], ambient);
  // The fourth component is fixed, so an ambient colour that differs only in alpha is not sent
  // again.
  ambient[3] = 1;
  if (Changed(gls.lightAmbient, ambient, 4)) gl.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  Cap(CAP_NORMALIZE, rs[GFXRS_NORMALIZENORMALS] != 0);
  const bool diffuse = rs[GFXRS_COLORVERTEX] && rs[GFXRS_DIFFUSEMATERIALSOURCE] == GFXMCS_COLOR1;
  const bool amb = rs[GFXRS_COLORVERTEX] && rs[GFXRS_AMBIENTMATERIALSOURCE] == GFXMCS_COLOR1;
  // Bit 1 stands for diffuse and bit 2 for ambient following the vertex colour: both give 3, and
  // with GFXRS_COLORVERTEX off the mode is 0 whatever the two sources say.
  const int mode = diffuse && amb ? 3 : diffuse ? 1 : amb ? 2 : 0;
  if (mode == gls.colourMaterial) return;
  // OpenGL keeps the last tracked colour in the material; D3D's material is zero.
  const float zero[4] = {0, 0, 0, 0};
  // Tracking goes off first because, while it is on, glMaterial cannot change the tracked
  // components, and the zeros below would be lost.
  Cap(CAP_COLOR_MATERIAL, false);
  gl.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, zero);
  gl.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, zero);
  if (mode) {
    // The tracked component is chosen before tracking is enabled. Enabling copies the current
    // colour into the material at once, so the reverse order would write it into the component of
    // the previous mode.
    gl.ColorMaterial(GL_FRONT_AND_BACK, mode == 3 ? GL_AMBIENT_AND_DIFFUSE : mode == 1 ? GL_DIFFUSE : GL_AMBIENT);
    Cap(CAP_COLOR_MATERIAL, true);
  }
  gls.colourMaterial = mode;
}

void GlDevice::ApplyFog(bool fogged) {
  Cap(CAP_FOG, fogged);
  if (!fogged) return;
  // The table mode wins when both are set. ApplyStates asks for fog only if at least one differs
  // from GFXFOG_NONE, so the vertex mode is a real mode when it is used here.
  const uint32_t mode = rs[GFXRS_FOGTABLEMODE] != GFXFOG_NONE ? rs[GFXRS_FOGTABLEMODE] : rs[GFXRS_FOGVERTEXMODE];
  const GLint glMode = mode == GFXFOG_EXP ? GL_EXP : mode == GFXFOG_EXP2 ? GL_EXP2 : GL_LINEAR;
  if (gls.fogMode != glMode) {
    gl.Fogi(GL_FOG_MODE, glMode);
    gls.fogMode = glMode;
  }
  // These states carry the bits of a float in a 32-bit integer, so 0x3F800000 means 1.0 and a
  // plain numeric conversion would be wrong. All three are kept up to date whatever the mode, so a
  // switch between linear and exponential fog finds its values in place.
  const struct {
    GLenum name;
    float value;
    float* shadow;
  } values[] = {
    {GL_FOG_START, BitsFloat(rs[GFXRS_FOGSTART]), &gls.fogStart},
    {GL_FOG_END, BitsFloat(rs[GFXRS_FOGEND]), &gls.fogEnd},
    {GL_FOG_DENSITY, BitsFloat(rs[GFXRS_FOGDENSITY]), &gls.fogDensity},
  };
  for (const auto& v : values)
    if (Changed(v.shadow, &v.value, 1)) gl.Fogf(v.name, v.value);
  float colour[4];
  ColourFloats(rs[GFXRS_FOGCOLOR], colour);
  if (Changed(gls.fogColour, colour, 4)) gl.Fogfv(GL_FOG_COLOR, colour);
}

// Stage 0 as a combining texture environment; its "current" is the diffuse colour.
void GlDevice::ApplyCombine() {
  const uint32_t* s = tss[0];
  const Combine c = CombineOf(s[GFXTSS_COLOROP], s[GFXTSS_COLORARG1], s[GFXTSS_COLORARG2]);
  const Combine a = CombineOf(s[GFXTSS_ALPHAOP], s[GFXTSS_ALPHAARG1], s[GFXTSS_ALPHAARG2]);
  const GLenum names[6] = {GL_COMBINE_RGB, GL_SOURCE0_RGB, GL_SOURCE1_RGB,
                           GL_COMBINE_ALPHA, GL_SOURCE0_ALPHA, GL_SOURCE1_ALPHA};
  // The entries run parallel to names and to gls.combine, so all three must keep one order.
  const GLint values[6] = {(GLint)c.fn, (GLint)c.src0, (GLint)c.src1, (GLint)a.fn, (GLint)a.src0, (GLint)a.src1};
  for (int i = 0; i < 6; i++)
    if (gls.combine[i] != values[i]) {
      gl.TexEnvi(GL_TEXTURE_ENV, names[i], values[i]);
      gls.combine[i] = values[i];
    }
  // Operations without a scale carry 1, which undoes the 2 or 4 left by an earlier MODULATE2X or
  // MODULATE4X.
  if (Changed(&gls.rgbScale, &c.scale, 1)) gl.TexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, c.scale);
  if (Changed(&gls.alphaScale, &a.scale, 1)) gl.TexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, a.scale);
}

// Binds stage 0's texture (white when none) with the stage's sampling state.
void GlDevice::ApplyTexture() {
  GlTexture* t = static_cast<GlTexture*>(stageTexture[0]);
  // White is neutral when multiplied: a stage that modulates texture and diffuse gives 1 * 0.6 =
  // 0.6, the diffuse colour unchanged.
  BindTexture(t ? t->id : whiteTexture);
  if (!t) return;
  const uint32_t* s = tss[0];
  // One mip level: the mip filter cannot change what is sampled.
  const GLint minF = s[GFXTSS_MINFILTER] >= GFXTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
  const GLint magF = s[GFXTSS_MAGFILTER] >= GFXTEXF_LINEAR ? GL_LINEAR : GL_NEAREST;
  const GLint ws = (GLint)AddressMode(s[GFXTSS_ADDRESSU]), wt = (GLint)AddressMode(s[GFXTSS_ADDRESSV]);
  // Filters and wrap modes belong to the texture object, so their shadows live in GlTexture and
  // survive binding another texture. The calls act on whatever is bound, so the bind above must
  // come first. The assignment inside each argument records the value sent.
  if (t->minFilter != minF) gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t->minFilter = minF);
  if (t->magFilter != magF) gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t->magFilter = magF);
  if (t->wrapS != ws) gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, t->wrapS = ws);
  if (t->wrapT != wt) gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t->wrapT = wt);
}

// Lights are in world space: OpenGL takes positions through the modelview
// of the moment, so they are given under the view matrix alone, and again
// whenever the view changes.
void GlDevice::ApplyLights() {
  for (uint32_t i = 0; i < GFX_MAX_LIGHTS; i++) {
    const GlCap cap = (GlCap)(CAP_LIGHT0 + i);
    // A disabled light is only switched off. Its shadow still describes what OpenGL holds, so
    // enabling it again sends just the differences.
    if (!lightOn[i]) {
      Cap(cap, false);
      continue;
    }
    const GfxLight& l = lights[i];
    GlLightShadow& s = gls.lights[i];
    const GLenum id = GL_LIGHT0 + i;
    const float diffuse[4] = {l.diffuse.r, l.diffuse.g, l.diffuse.b, l.diffuse.a};
    const float ambient[4] = {l.ambient.r, l.ambient.g, l.ambient.b, l.ambient.a};
    // D3D's specular colour is not passed on. The zeros still have to be sent because OpenGL
    // starts light 0 with white specular.
    const float specular[4] = {0, 0, 0, 0};
    if (Changed(s.diffuse, diffuse, 4)) gl.Lightfv(id, GL_DIFFUSE, diffuse);
    if (Changed(s.ambient, ambient, 4)) gl.Lightfv(id, GL_AMBIENT, ambient);
    if (Changed(s.specular, specular, 4)) gl.Lightfv(id, GL_SPECULAR, specular);

    // These defaults serve directional lights and also reset a slot that held another type: a
    // cutoff of 180 means no cone, so a point light following a spot light shines all round.
    float position[4], attenuation[3] = {1, 0, 0}, cutoff = 180, exponent = 0;
    const float spot[3] = {l.direction.x, l.direction.y, l.direction.z};
    if (l.type == GFXLIGHT_DIRECTIONAL) {
      // OpenGL wants the direction towards the light.
      position[0] = -l.direction.x, position[1] = -l.direction.y, position[2] = -l.direction.z, position[3] = 0;
    } else {
      // The fourth component tells OpenGL the kind of light: 1 makes this a place, while the 0
      // above makes a direction, to which attenuation does not apply.
      position[0] = l.position.x, position[1] = l.position.y, position[2] = l.position.z, position[3] = 1;
      // A light of no attenuation at all would divide by zero.
      if (l.attenuation0 != 0 || l.attenuation1 != 0 || l.attenuation2 != 0) {
        attenuation[0] = l.attenuation0;
        attenuation[1] = l.attenuation1;
        attenuation[2] = l.attenuation2;
      }
      if (l.type == GFXLIGHT_SPOT) {
        // phi is the full cone angle in radians, while OpenGL wants half of it in degrees: 1.0472
        // gives 30. The cap is there because OpenGL accepts only 0 to 90, or exactly 180.
        cutoff = std::fmin(90.0f, l.phi * 0.5f * 57.29578f);
        exponent = l.falloff;
      }
    }
    const GLenum attenuationNames[3] = {GL_CONSTANT_ATTENUATION, GL_LINEAR_ATTENUATION, GL_QUADRATIC_ATTENUATION};
    for (int k = 0; k < 3; k++)
      if (Changed(&s.attenuation[k], &attenuation[k], 1)) gl.Lightf(id, attenuationNames[k], attenuation[k]);
    if (Changed(&s.cutoff, &cutoff, 1)) gl.Lightf(id, GL_SPOT_CUTOFF, cutoff);
    // The exponent matters only inside a cone, so for other types the old value stays in OpenGL
    // and in the shadow.
    if (l.type == GFXLIGHT_SPOT && Changed(&s.exponent, &exponent, 1)) gl.Lightf(id, GL_SPOT_EXPONENT, exponent);

    // Both comparisons are made before the test below; inside its || a moved light would skip the
    // comparison of its spot direction.
    const bool moved = Changed(s.position, position, 4);
    const bool turned = l.type == GFXLIGHT_SPOT && Changed(s.spotDirection, spot, 3);
    // OpenGL transforms position and spot direction by the modelview at the moment of the call.
    // Unchanged numbers must therefore be sent again when positionCurrent is false, and a spot
    // light sends the two together under the same matrix.
    if (moved || turned || !s.positionCurrent) {
      LoadModelview(GlMatrix::View);
      gl.Lightfv(id, GL_POSITION, position);
      if (l.type == GFXLIGHT_SPOT) gl.Lightfv(id, GL_SPOT_DIRECTION, spot);
      s.positionCurrent = true;
    }
    // The light is switched on only once its values are in place.
    Cap(cap, true);
  }
  lightsDirty = false;
}

}  // namespace gfx_gl
