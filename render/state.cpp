// The render-state cache: a shadow copy of what the device holds, so that
// the many unchanged sets of every material, quad and text draw cost
// nothing. Also the blend modes, switches, lights and fog on top of it. Part
// of the device module: its calls are declared in render/dev.h.
#include "render/dev.h"

#include <cmath>
#include <cstring>

#include "render/tex.h"
#include "shell/log.h"

// Filters state changes on their way to the device: a set is compared with the value last sent and
// dropped when equal, while an unknown marker makes sure the next one goes out. The blend, cull,
// clamp and filter switches build on this, some with a remembered value of their own. Lights are
// filled in as records in a shared array and then sent, with repeats recognised by the record's
// address and not its contents. After a device reset the cache has to be marked unknown before
// states are set again, or needed calls would be skipped.
StateCacheRec StateCache;
uint8_t  DEV_LightingWanted = 0;
uint8_t  DEV_FogWanted = 0;
GfxLight DEV_Lights[DEV_MAX_LIGHTS];

// Rows are tried from the top and share their end points, so a radius of exactly 2 takes the first
// row. The row starting with -1 ends the search and is never used as data.
static const LightAttenuation LIGHT_ATTENUATION[] = {
  {0, 2, 0.5f, 0, 0.4f},
  {2, 6, 0.35f, 0, 0.25f},
  {6, 10, 0.3f, 0, 0.2f},
  {10, 30, 0.4f, 0.1f, 0},
  {30, 50, 0.6f, 0.2f, 0},
  {-1, 0, 0, 0, 0},
};

struct BlendRow {
  int32_t mode;
  uint32_t source, destination, zWrite, alphaTest;
};
// Blending stays enabled in the default states, so opaque drawing is simply ONE and ZERO. Mode 2
// adds, mode 3 darkens by the inverse of the source, and mode 5 gives twice source times
// destination. The -1 row is a real mode, ordinary alpha blending without depth writes, and not an
// end marker.
static const BlendRow BLEND_MODES[] = {
  {0, GFXBLEND_ONE, GFXBLEND_ZERO, 1, 0},
  {1, GFXBLEND_INVSRCALPHA, GFXBLEND_SRCALPHA, 0, 0},
  {2, GFXBLEND_ONE, GFXBLEND_ONE, 0, 0},
  {3, GFXBLEND_ZERO, GFXBLEND_INVSRCCOLOR, 0, 0},
  {4, GFXBLEND_ZERO, GFXBLEND_ONE, 0, 0},
  {5, GFXBLEND_DESTCOLOR, GFXBLEND_SRCCOLOR, 0, 0},
  {6, GFXBLEND_ONE, GFXBLEND_ZERO, 0, 0},
  {7, GFXBLEND_SRCALPHA, GFXBLEND_INVSRCALPHA, 1, 1},
  {-1, GFXBLEND_SRCALPHA, GFXBLEND_INVSRCALPHA, 0, 1},
};

struct BlendWord {
  char letters[3];
  int32_t mode;
};
static const BlendWord BLEND_WORDS[] = {
  {"BA", 6}, {"FA", 1}, {"AD", 2}, {"AL", -1}, {"IN", 5}, {"SU", 3},
};

// The device takes each render state as a 32-bit word, so float states such as the fog distances
// travel as their raw bits: 1.0 goes out as 0x3F800000. Converting the number instead would send
// 1.
static uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// A float colour channel x 255, truncated, keeping the low byte (no clamping;
// values beyond the int range saturate first so the conversion is defined).
static uint32_t ColourByte(float f) {
  const float v = f * 255.0f;
  int32_t i;
  // NaN is the one value unequal to itself; it becomes 0 because converting it to an integer is
  // undefined.
  if (!(v == v)) i = 0;
  else if (v >= 2147483647.0f) i = INT32_MAX;
  else if (v <= -2147483648.0f) i = INT32_MIN;
  else i = (int32_t)v;
  // Overbright values wrap: 0.5 gives 127 and 1.0 gives 255, but 2.0 gives 510, whose low byte is
  // 254.
  return (uint32_t)i & 0xFF;
}

// Packs alpha, red, green and blue from the top byte down, so 1, 0.5, 0 gives 0xFFFF7F00.
static uint32_t OpaqueColour(float r, float g, float b) {
  return 0xFF000000u | (ColourByte(r) << 16) | (ColourByte(g) << 8) | ColourByte(b);
}

/*---- the cache ----*/

void DEV_SetRenderState(uint32_t state, uint32_t value) {
  if (!DEV_Device || state >= GFXRS_COUNT) return;
  uint32_t& cached = StateCache.renderStates[state];
  // The second test matters when the value asked for happens to equal the unknown marker: it is
  // then sent, since the match proves nothing about the device.
  if (cached == value && cached != DEV_UNKNOWN) return;
  DEV_Device->SetRenderState(state, value);
  // The copy is updated only after the device call; the early return without a device leaves it
  // untouched, so the state is still sent later.
  cached = value;
}

void DEV_SetStageState(uint32_t stage, uint32_t state, uint32_t value) {
  if (!DEV_Device || stage >= GFX_MAX_STAGES || state >= GFXTSS_COUNT) return;
  uint32_t& cached = StateCache.stageStates[stage][state];
  if (cached == value && cached != DEV_UNKNOWN) return;
  DEV_Device->SetTextureStageState(stage, state, value);
  cached = value;
}

// The vertex format goes through SetVertexShader, which accepts a format code in place of a shader
// handle.
void DEV_SetFVF(uint32_t vertexFormat) {
  if (!DEV_Device) return;
  if (StateCache.vertexFormat == vertexFormat && vertexFormat != DEV_UNKNOWN) return;
  DEV_Device->SetVertexShader(vertexFormat);
  StateCache.vertexFormat = vertexFormat;
}

void DEV_SetTexture(int32_t textureId, uint32_t stage) {
  if (!DEV_Device || stage >= GFX_MAX_STAGES) return;
  // Id 0 stands for plain white, so untextured drawing still has a texel to multiply by. The name
  // is looked up before the cache test, so each such call costs a table search even when white is
  // already bound.
  if (textureId == 0) textureId = TEX_Find("TEX_FX_WHITE");
  int32_t& cached = StateCache.stageTextures[stage];
  if (cached == textureId && (uint32_t)cached != DEV_UNKNOWN) return;
  // An id outside the table, or a slot with no image, binds null. The id is cached all the same,
  // which is why TEX_CreateFromMemory calls DEV_ForgetTexture once an image arrives.
  GfxTexture* texture = (textureId > 0 && textureId < TEX_MAX) ? TextureSlots[textureId].texture : nullptr;
  DEV_Device->SetTexture(stage, texture);
  cached = textureId;
}

// Gives the cached id, which after a reset is the unknown marker and not a valid slot, so callers
// must check the range before indexing the table.
int32_t DEV_GetTexture(uint32_t stage) { return stage < GFX_MAX_STAGES ? StateCache.stageTextures[stage] : 0; }

// Run this whenever the device has lost its states. Lights are marked as off rather than unknown,
// so a disable request after it sends nothing, while an enable is sent in full.
void DEV_ResetStateCache() {
  for (uint32_t& v : StateCache.renderStates) v = DEV_UNKNOWN;
  for (auto& stage : StateCache.stageStates)
    for (uint32_t& v : stage) v = DEV_UNKNOWN;
  for (int32_t& t : StateCache.stageTextures) t = (int32_t)DEV_UNKNOWN;
  StateCache.vertexFormat = DEV_UNKNOWN;
  for (int i = 0; i < DEV_MAX_LIGHTS; i++) {
    StateCache.lightEnabled[i] = 0;
    StateCache.lastLight[i] = nullptr;
  }
  // A reset puts blending, addressing and culling back to the device's
  // defaults, so equal requests after it must be sent again.
  StateCache.blendMode = (int32_t)DEV_UNKNOWN;
  StateCache.clampBits = (int32_t)DEV_UNKNOWN;
  StateCache.cull = (int32_t)DEV_UNKNOWN;
}

// Needed whenever a slot's image changes under the same id, because DEV_SetTexture compares ids
// only and would otherwise skip the new image.
void DEV_ForgetTexture(int32_t textureId) {
  for (int32_t& t : StateCache.stageTextures)
    if (t == textureId) t = (int32_t)DEV_UNKNOWN;
}

/*---- switches ----*/

void DEV_SetBlend(int32_t mode) {
  // Depth write and alpha test belong to the mode as well. If either was changed directly in
  // between, asking for the same mode again does not put it back.
  if (mode == StateCache.blendMode) return;
  for (const BlendRow& row : BLEND_MODES) {
    if (row.mode != mode) continue;
    DEV_SetRenderState(GFXRS_SRCBLEND, row.source);
    DEV_SetRenderState(GFXRS_DESTBLEND, row.destination);
    DEV_SetRenderState(GFXRS_ZWRITEENABLE, row.zWrite);
    DEV_SetRenderState(GFXRS_ALPHATESTENABLE, row.alphaTest);
    break;
  }
  // A mode with no row changes no state but is still remembered as the current one.
  StateCache.blendMode = mode;
}

// Reads the seventh and eighth characters, in capitals only: AD there gives mode 2 and AL gives
// -1. A short or unmatched word gives 0, which is opaque.
int32_t DEV_BlendFromName(const char* word) {
  // The two letters are read only when the word has them.
  if (!word || std::strlen(word) < 8) return 0;
  for (const BlendWord& w : BLEND_WORDS)
    if (word[6] == w.letters[0] && word[7] == w.letters[1]) return w.mode;
  return 0;
}

void DEV_SetCull(bool on) {
  if (StateCache.cull == (int32_t)on) return;
  DEV_SetRenderState(GFXRS_CULLMODE, on ? GFXCULL_CCW : GFXCULL_NONE);
  StateCache.cull = on;
}

bool DEV_IsCulling() {
  const uint32_t mode = StateCache.renderStates[GFXRS_CULLMODE];
  // Unknown counts as culling because counter-clockwise culling is the device's own default.
  return mode == DEV_UNKNOWN || mode == GFXCULL_CCW;
}

// Covers stage 0 only; a direction whose bit is clear is set to wrap.
void DEV_SetClamp(int32_t bits) {
  if (!DEV_Device || bits == StateCache.clampBits) return;
  DEV_Device->SetTextureStageState(0, GFXTSS_ADDRESSU, (bits & DEV_CLAMP_U) ? GFXTADDRESS_CLAMP : GFXTADDRESS_WRAP);
  DEV_Device->SetTextureStageState(0, GFXTSS_ADDRESSV, (bits & DEV_CLAMP_V) ? GFXTADDRESS_CLAMP : GFXTADDRESS_WRAP);
  // Sent past the stage cache, so the cache no longer knows these two.
  StateCache.stageStates[0][GFXTSS_ADDRESSU] = DEV_UNKNOWN;
  StateCache.stageStates[0][GFXTSS_ADDRESSV] = DEV_UNKNOWN;
  StateCache.clampBits = bits;
}

// Unknown is reported as 0, wrap both ways, so a caller can save this value and hand it back to
// DEV_SetClamp.
int32_t DEV_GetClamp() { return StateCache.clampBits == (int32_t)DEV_UNKNOWN ? 0 : StateCache.clampBits; }

void DEV_SetLinearFilter(bool on) {
  const uint32_t filter = on ? GFXTEXF_LINEAR : GFXTEXF_POINT;
  DEV_SetStageState(0, GFXTSS_MINFILTER, filter);
  DEV_SetStageState(0, GFXTSS_MAGFILTER, filter);
  DEV_SetStageState(0, GFXTSS_MIPFILTER, filter);
}

// Reads only the minifying filter, which DEV_SetLinearFilter sets together with the other two. An
// unknown state reads as not linear.
bool DEV_IsLinearFilter() { return StateCache.stageStates[0][GFXTSS_MINFILTER] == GFXTEXF_LINEAR; }

void DEV_SetZBuffer(bool on) { DEV_SetRenderState(GFXRS_ZENABLE, on ? 1 : 0); }

void DEV_SetDefaultStates() {
  // Doubling the product makes half-bright vertex colours neutral and leaves room to brighten a
  // texture above its own colour.
  DEV_SetStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE2X);
  DEV_SetStageState(0, GFXTSS_ALPHAOP, GFXTOP_MODULATE);
  DEV_SetStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
  DEV_SetStageState(0, GFXTSS_COLORARG2, GFXTA_CURRENT);
  DEV_SetStageState(0, GFXTSS_ALPHAARG1, GFXTA_TEXTURE);
  DEV_SetStageState(0, GFXTSS_ALPHAARG2, GFXTA_CURRENT);

  DEV_SetRenderState(GFXRS_AMBIENTMATERIALSOURCE, GFXMCS_COLOR1);
  DEV_SetRenderState(GFXRS_ZENABLE, 1);
  DEV_SetRenderState(GFXRS_ZWRITEENABLE, 1);
  DEV_SetRenderState(GFXRS_SHADEMODE, GFXSHADE_GOURAUD);
  DEV_SetRenderState(GFXRS_ZFUNC, GFXCMP_LESSEQUAL);
  DEV_SetRenderState(GFXRS_SPECULARENABLE, 0);
  DEV_SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
  DEV_SetRenderState(GFXRS_ALPHATESTENABLE, 0);
  DEV_SetRenderState(GFXRS_ALPHAFUNC, GFXCMP_GREATER);
  // Together with the GREATER test, pixels of alpha 5 or less are dropped whenever a blend mode
  // turns the alpha test on.
  DEV_SetRenderState(GFXRS_ALPHAREF, 5);
  DEV_SetRenderState(GFXRS_ZBIAS, 0);

  DEV_SetBlend(0);
  DEV_SetLinearFilter(true);
  DEV_SetClamp(0);
}

/*---- lights, ambient and fog ----*/

static bool LightIndex(int32_t index) { return index >= 0 && index < DEV_MAX_LIGHTS; }

// Switching off also disables each light, so switching on again lights nothing until lights are
// set anew.
void DEV_SetLighting(bool on) {
  DEV_LightingWanted = on;
  DEV_SetRenderState(GFXRS_LIGHTING, on ? 1 : 0);
  if (!on)
    for (int32_t i = 0; i < DEV_MAX_LIGHTS; i++) DEV_DisableLight(i);
}

void DEV_SetLight(int32_t index, const GfxLight* light, bool force) {
  if (!DEV_Device || !LightIndex(index)) return;
  if (light) {
    // Only the address is compared, so a record edited in place goes out again only with force or
    // after DEV_ForgetLights.
    if (StateCache.lastLight[index] != light || force) {
      DEV_Device->SetLight((uint32_t)index, *light);
      StateCache.lastLight[index] = light;
    }
    if (!StateCache.lightEnabled[index]) {
      DEV_Device->LightEnable((uint32_t)index, true);
      StateCache.lightEnabled[index] = 1;
    }
  } else if (StateCache.lightEnabled[index]) {
    DEV_Device->LightEnable((uint32_t)index, false);
    StateCache.lightEnabled[index] = 0;
  }
}

void DEV_DisableLight(int32_t index) { DEV_SetLight(index, nullptr, true); }

void DEV_ForgetLights() {
  for (const GfxLight*& l : StateCache.lastLight) l = nullptr;
}

// A radius of 8 takes the row from 6 to 10. One below 0 or above 50 matches nothing and leaves the
// light's factors as they were.
void DEV_AttenuationFromTable(float radius, int32_t index) {
  if (!LightIndex(index)) return;
  for (const LightAttenuation* row = LIGHT_ATTENUATION; row->from != -1; row++) {
    if (row->from <= radius && radius <= row->to) {
      DEV_SetAttenuation(row->att0, row->att1, row->att2, index);
      return;
    }
  }
}

void DEV_SetAttenuation(float att0, float att1, float att2, int32_t index) {
  if (!LightIndex(index)) return;
  DEV_Lights[index].attenuation0 = att0;
  DEV_Lights[index].attenuation1 = att1;
  DEV_Lights[index].attenuation2 = att2;
}

// The shared first steps of both light kinds: a cleared record of the type
// with the colours.
static GfxLight& DEV_StartLight(int32_t index, uint32_t type, float dr, float dg, float db, float ar, float ag,
                                float ab) {
  // Forgets the last record of all lights, not just this one, so each is sent again at its next
  // DEV_SetLight.
  DEV_ForgetLights();
  DEV_SetRenderState(GFXRS_NORMALIZENORMALS, 1);
  GfxLight& light = DEV_Lights[index];
  // Clearing first removes the leftover position, direction and factors of a light that used this
  // index before; the attenuation check in DEV_SetPointLight relies on those zeros.
  std::memset(&light, 0, sizeof light);
  light.type = type;
  light.diffuse = {dr, dg, db, 0.0f};
  light.ambient = {ar, ag, ab, 0.0f};
  light.range = DEV_LIGHT_RANGE;
  return light;
}

void DEV_SetPointLight(const Vector& position, float radius, float dr, float dg, float db, float ar, float ag,
                       float ab, int32_t index, float att0, float att1, float att2) {
  if (!LightIndex(index)) return;
  GfxLight& light = DEV_StartLight(index, GFXLIGHT_POINT, dr, dg, db, ar, ag, ab);
  light.position = {position.x, position.y, position.z};
  // Explicit factors win over the table; all three at 0 means choose by radius.
  if (att0 != 0 || att1 != 0 || att2 != 0) DEV_SetAttenuation(att0, att1, att2, index);
  else DEV_AttenuationFromTable(radius, index);
  if (light.attenuation0 == 0 && light.attenuation1 == 0 && light.attenuation2 == 0) {
    // No row holds the radius. The record keeps its zeros; the device takes
    // all-zero factors as (1, 0, 0) rather than dividing by zero.
    LOG_Write("DEV_SetPointLight : no attenuation for radius %f (light %d)", (double)radius, (int)index);
  }
  DEV_SetLight(index, &light, true);
}

void DEV_SetDirLight(const Vector& direction, float dr, float dg, float db, float ar, float ag, float ab,
                     int32_t index) {
  if (!LightIndex(index)) return;
  GfxLight& light = DEV_StartLight(index, GFXLIGHT_DIRECTIONAL, dr, dg, db, ar, ag, ab);
  light.direction = {direction.x, direction.y, direction.z};
  DEV_SetLight(index, &light, true);
}

void DEV_SetAmbient(float r, float g, float b) { DEV_SetRenderState(GFXRS_AMBIENT, OpaqueColour(r, g, b)); }

// Turning fog on only records the wish and sends nothing to the device; turning it off takes
// effect at once.
void DEV_SetFog(bool on) {
  DEV_FogWanted = on;
  if (!on) DEV_SetRenderState(GFXRS_FOGENABLE, 0);
}

// Sets colour and distances but does not enable fog. Between start and end the fog thickens evenly
// with distance.
void DEV_SetFogRange(float start, float end, float r, float g, float b) {
  DEV_SetRenderState(GFXRS_FOGCOLOR, OpaqueColour(r, g, b));
  DEV_SetRenderState(GFXRS_FOGVERTEXMODE, GFXFOG_LINEAR);
  DEV_SetRenderState(GFXRS_FOGSTART, FloatBits(start));
  DEV_SetRenderState(GFXRS_FOGEND, FloatBits(end));
}
