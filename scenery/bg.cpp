// Background layers: the edited layer, the store, the presets, and the
// drawing of both layers as world quads of their own materials, with the
// scene fog that layer 0 sets.
#include "scenery/bg.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/services.h"
#include "render/dev.h"
#include "render/mtl.h"
#include "render/tex.h"
#include "render/view.h"
#include "scenery/room.h"
#include "scenery/sceneryhooks.h"
#include "shell/app.h"
#include "shell/log.h"
#include "shell/maths.h"
#include "world/cam.h"
#include "world/worldhooks.h"

// Draws up to two textured background layers each frame and derives the scene fog from their
// colour. BG_Draw decides which layers appear; BG_DrawLayer then finds texture and material, works
// out colour and scroll, has BG_BuildGrid place and animate the corners, and adds the cells to the
// material as quads. Layer 0 must be drawn first, because layer 1 averages its colour into the
// frame colour of layer 0, which BG_SetFog reads. The store is a separate copy of both layers and
// the merge mode.
const char* const BG_MergeNames[BG_MERGE_COUNT + 1] = {"NONE", "ADD", "ALPHA", "SUBTRACT", "INTENSIFY", ""};
const char* const BG_AnimNames[BG_ANIM_COUNT + 1] = {"NONE", "WARP", "SCALE", "PINCH", "ROCK", "RANDOM", "ROTATE", ""};
const char* const BG_ColourNames[BG_COLOUR_COUNT + 1] = {"NOT USED", "PULSE", "GONE", "GONE", "COLORFUL",
                                                         "BLINK",    "GONE",  "BLEND", ""};

BgLayer*   BgEdited = &BgLayers[0];
BgStoreRec BgStore;

static const char* const BG_DEFAULT_TEXTURE = "TEX_B_BG00";
static const char* const BG_TEXTURE_PREFIX = "TEX_B_";

// The last name each layer fell back from, so a missing texture is logged
// once and not every frame.
static char bg_reported[2][LEVEL_TEXTURE_MAX + 1];

/*---- the records ----*/

void BG_SetDefaults(BgLayer* layer) { LEVEL_BgDefaults(layer); }

void BG_Reset() {
  LEVEL_BgReset();
  BgEdited = &BgLayers[0];
  // A merge mode of -1 marks an empty store. The first reset fills it with the layers just reset,
  // so a later BG_Recall has something to bring back; further resets leave the stored copy alone.
  if (BgStore.mergeMode == -1) BG_Store();
}

void BG_Store() {
  BgStore.layers[0] = BgLayers[0];
  BgStore.layers[1] = BgLayers[1];
  BgStore.mergeMode = BgMergeMode;
}

// Copies by value into the same two layers, so BgEdited stays valid and sees the recalled
// settings. With an empty store the layers stay as they are.
void BG_Recall() {
  if (BgStore.mergeMode == -1) return;
  BgLayers[0] = BgStore.layers[0];
  BgLayers[1] = BgStore.layers[1];
  BgMergeMode = BgStore.mergeMode;
}

void BG_Write(std::string& out, const BgLayer& layer) { LEVEL_WriteBackground(out, layer); }

void BG_SetTextureName(BgLayer* layer, const char* name) {
  if (!layer) return;
  size_t n = 0;
  // Stops one short of the limit to leave room for the closing zero; a null name gives an empty
  // one. Each blank becomes an underscore, so "my sky" is kept as "my_sky".
  for (; name && name[n] && n < LEVEL_TEXTURE_MAX - 1; n++) {
    const char c = name[n];
    layer->texture[n] = (c == ' ' || c == '\t' || c == '\r' || c == '\n') ? '_' : c;
  }
  layer->texture[n] = 0;
}

bool BG_LoadPreset(const char*, const char* title) {
  const bool found = SCENERY_Hooks.loadPresetLevel(title);
  // The environment-only read stops at CAM, so a preset with a second layer
  // would leave that layer edited.
  BgEdited = &BgLayers[0];
  return found;
}

/*---- drawing ----*/

int32_t BG_MergeBlend(int32_t mergeMode) {
  switch (mergeMode) {
    case 1: return 2;    // ADD: ONE / ONE
    case 2: return -1;   // ALPHA
    case 3: return 3;    // SUBTRACT: ZERO / INVSRCCOLOR
    case 4: return 5;    // INTENSIFY: DESTCOLOR / SRCCOLOR
    default: return 0;
  }
}

void BG_Draw() {
  if (ROOM_CalmEditor()) return;
  const float effects = BOARD_Services.effectsLevel();
  // Written as a negated test so that NaN also draws nothing. A level of 0.3 draws layer 0 alone;
  // the second layer needs more than 0.45 and a merge mode from 1 to 4.
  if (!(effects > 0.2f)) return;
  BG_DrawLayer(&BgLayers[0], "_A", 0, false, BG_DISTANCE_0);
  if (effects > 0.45f && BgMergeMode >= 1 && BgMergeMode <= 4)
    BG_DrawLayer(&BgLayers[1], "_B", BG_MergeBlend(BgMergeMode), true, BG_DISTANCE_1);
}

void BG_ModeColour(const BgLayer& layer, float clock, float out[3]) {
  const float s = layer.colourSpeed;
  const float* a = layer.colour1;
  const float* b = layer.colour2;
  switch (layer.colourMode) {
    case BG_COLOUR_NOT_USED:
    case BG_COLOUR_BLEND:
      for (int i = 0; i < 3; i++) out[i] = a[i];
      return;
    case BG_COLOUR_PULSE: {
      // The cosine is moved to 0..1. At clock 0, k is 1 and the colour is colour2; when s * clock
      // reaches pi it is colour1.
      const float k = (std::cos(s * clock) + 1.0f) / 2.0f;
      for (int i = 0; i < 3; i++) out[i] = a[i] + k * (b[i] - a[i]);
      return;
    }
    case BG_COLOUR_COLORFUL: {
      // Each channel swings at its own rate, so the three drift apart and pass through mixtures
      // that lie off the straight line between the two colours.
      const float k[3] = {(std::cos(0.7f * s * clock) + 1.0f) / 2.0f, (std::sin(0.9f * s * clock) + 1.0f) / 2.0f,
                          (std::cos(-1.2f * s * clock) + 1.0f) / 2.0f};
      for (int i = 0; i < 3; i++) out[i] = a[i] + k[i] * (b[i] - a[i]);
      return;
    }
    case BG_COLOUR_BLINK: {
      // Drops the fraction and tests the lowest bit. At speed 2 the colour changes every 0.5 of
      // the clock, starting with colour2.
      const bool odd = ((int32_t)(s * clock)) & 1;
      for (int i = 0; i < 3; i++) out[i] = odd ? a[i] : b[i];
      return;
    }
    default:
      // A mode without a case of its own gives white, which leaves out[] set on every path.
      for (int i = 0; i < 3; i++) out[i] = 1.0f;
      return;
  }
}

int32_t BG_LayerTexture(const BgLayer& layer, const char* suffix, char* textureName, int32_t size) {
  // Composed wider than an id: an over-long name is refused, never cut into
  // another texture's name (or another layer's material).
  char wanted[LEVEL_TEXTURE_MAX + 16];
  // The precision bounds the read of layer.texture, and the buffer has room for the prefix on top
  // of the longest name.
  std::snprintf(wanted, sizeof wanted, "%s%.*s", BG_TEXTURE_PREFIX, LEVEL_TEXTURE_MAX - 1, layer.texture);
  // "MTL" + the name from its fourth character + the suffix.
  const size_t materialLength = std::strlen(wanted) + std::strlen(suffix ? suffix : "");
  int32_t id = 0;
  // Both limits are strict to leave room for the closing zero. "TEX_B_SKY" with "_A" has a
  // material name of 9 + 2 = 11 characters. A name that fails either test keeps id 0 and takes the
  // default texture below.
  if (std::strlen(wanted) < (size_t)TEX_NAME_SIZE && materialLength < (size_t)MTL_NAME_SIZE) id = TEX_Find(wanted);
  const char* used = wanted;
  if (!id) {
    id = TEX_Find(BG_DEFAULT_TEXTURE);
    used = BG_DEFAULT_TEXTURE;
    // A layer that is not BgLayers[1] uses entry 0, copies included. An entry starts empty, so an
    // empty texture name falls back without a log line.
    char* reported = bg_reported[&layer == &BgLayers[1] ? 1 : 0];
    if (std::strcmp(reported, layer.texture) != 0) {
      std::snprintf(reported, sizeof bg_reported[0], "%s", layer.texture);
      if (id) LOG_Write("Background texture %s not found : %s is drawn", wanted, BG_DEFAULT_TEXTURE);
      else LOG_Write("Background texture %s not found, nor %s : the layer is not drawn", wanted, BG_DEFAULT_TEXTURE);
    }
  }
  if (textureName && size > 0) std::snprintf(textureName, (size_t)size, "%s", id ? used : "");
  return id;
}

// The offset (du, dv) turned by angle about the screen axis, as the
// rotation matrix about z turns a row vector.
static void BG_Turn(float& du, float& dv, float angle) {
  Matrix m;
  MAT_RotationXYZ(m, Vector{0.0f, 0.0f, angle});
  Vector in{du, dv, 0.0f}, out;
  MAT_TransformPoint(m, out, in);
  du = out.x;
  dv = out.y;
}

void BG_BuildGrid(const BgLayer& layer, const Vector& right, const Vector& forward, const Vector& up,
                  float distance, float q, float r1, float r2, BgGrid* grid) {
  const float xs = layer.xScale, ys = layer.yScale, s = layer.animScale;
  // The centre of the scaled texture coordinates, about which SCALE, PINCH, ROCK and ROTATE work.
  // Before scaling, u runs from -1 to -2 and v from 1 to 0 across the grid, so the middle is
  // (-1.5, 0.5).
  const float cu = -1.5f * xs, cv = 0.5f * ys;
  const int32_t type = layer.animType;
  for (int32_t j = 0; j < BG_ROWS; j++) {
    for (int32_t i = 0; i < BG_COLUMNS; i++) {
      // With 5 by 4 cells this spans -300..300 across and -200..200 up. The eye position is not
      // added: the grid is centred at distance along forward from the world origin.
      const float xi = 120.0f * (float)i - 300.0f, yj = 100.0f * (float)j - 200.0f;
      Vector& p = grid->position[j][i];
      p.x = right.x * xi + forward.x * distance + up.x * yj;
      p.y = right.y * xi + forward.y * distance + up.y * yj;
      p.z = right.z * xi + forward.z * distance + up.z * yj;
      const float baseU = -0.2f * (float)i - 1.0f, baseV = 1.0f - 0.25f * (float)j;
      float u = baseU * xs, v = baseV * ys;
      float du = u - cu, dv = v - cv;
      switch (type) {
        case BG_ANIM_WARP: {
          // Numbers the corners row by row, six to a row, so i = 2, j = 1 gives 8. The number
          // shifts the phase, making neighbouring corners move out of step and bending the
          // picture.
          const float k = (float)(i + 6 * j);
          u += 0.1f * s * std::cos(1.2f * k + q + 10.0f * baseU + xi);
          v += 0.1f * s * std::sin(10.0f * baseV + q + 1.2f * k + yj - xi);
          break;
        }
        case BG_ANIM_SCALE: {
          const float f = 1.0f + 0.1f * s * std::cos(q);
          u = cu + du * f;
          v = cv + dv * f;
          break;
        }
        case BG_ANIM_PINCH: {
          // The fourth power sharpens the swing: with s = 1 the factor runs from 0.9^4 = 0.656 to
          // 1.1^4 = 1.464. Cosine for u and sine for v keep the two a quarter cycle apart.
          const float fu = 1.0f + 0.1f * s * std::cos(q), fv = 1.0f + 0.1f * s * std::sin(q);
          u = cu + du * (fu * fu * fu * fu);
          v = cv + dv * (fv * fv * fv * fv);
          break;
        }
        case BG_ANIM_ROCK:
          // The angle swings by at most half of s radians to each side, whereas ROTATE below lets
          // it grow with q.
          BG_Turn(du, dv, 0.5f * s * std::cos(q));
          u = cu + du;
          v = cv + dv;
          break;
        case BG_ANIM_RANDOM:
          // r1 and r2 are the same for every corner, so the picture jumps as a whole instead of
          // bending.
          u += 0.1f * r1;
          v += 0.1f * r2;
          break;
        case BG_ANIM_ROTATE:
          BG_Turn(du, dv, s * q);
          u = cu + du;
          v = cv + dv;
          break;
        default:
          break;
      }
      grid->u[j][i] = u;
      grid->v[j][i] = v;
    }
  }
}

void BG_DrawLayer(BgLayer* layer, const char* suffix, int32_t blend, bool second, float distance) {
  if (!layer) return;
  // 1. Texture and material.
  char texture[TEX_NAME_SIZE];
  // Leaving here, or at the material test below, skips the scroll step too, so a layer that is not
  // drawn keeps its phases and its frame colour.
  if (!BG_LayerTexture(*layer, suffix, texture, sizeof texture)) return;
  MRM_QuadPNCT* material = MTL_GetQuadPNCT(MTL_ForTexture(texture, MTL_KIND_QUAD_PNCT, suffix, second ? "BG1" : "BG0"));
  if (!material) return;
  material->noFog = (second || !layer->fogFlag) ? 1 : 0;
  material->clamp = layer->vClamp ? DEV_CLAMP_V : 0;
  material->blend = blend;

  // 2. Colour.
  const float clock = FrameTimer.gameClock;
  float rgb[3];
  BG_ModeColour(*layer, clock, rgb);
  const Colour colour = COLOUR_FromRGBA(rgb[0], rgb[1], rgb[2], 1.0f);

  // 3. The frame colour: what was packed, back in 0..1; the fog follows both layers.
  const float packed[3] = {colour.r / 255.0f, colour.g / 255.0f, colour.b / 255.0f};
  // For layer 0 this is the same array as layer->frameColour. For the second layer it still holds
  // the colour from layer 0's draw, and averaging 1.0 with 0.2 leaves 0.6 for the fog.
  float* frame = BgLayers[0].frameColour;
  for (int i = 0; i < 3; i++) {
    layer->frameColour[i] = packed[i];
    frame[i] = second ? (frame[i] + packed[i]) * 0.5f : packed[i];
  }

  // 4. Scroll.
  const float dt = FrameTimer.scaledFrameSeconds;
  // A whole number of repeats makes a repeating texture meet itself after a full orbit at parallax
  // 1. xScale 2.7 gives n = 2, so U shifts by exactly 8 repeats; 2.7 itself would give 10.8 and a
  // visible jump.
  int32_t n = (int32_t)layer->xScale;
  if (n < 1) n = 1;
  float U = -4.0f * (float)n * (CamState.orbitAngle / MATH_TWO_PI) * layer->parallax;
  float V = -12.0f * 0.1f * ViewCamera.direction.z * layer->yScale * layer->parallax;
  layer->xPhase += layer->xScroll * dt;
  if (layer->xPhase < 0.0f) layer->xPhase += 1.0f;
  layer->yPhase += layer->yScroll * dt;
  if (layer->yPhase > 1.0f) layer->yPhase -= 1.0f;
  U += layer->xPhase;
  V += layer->yPhase + layer->yOffset;

  // 5. Grid and animation.
  Matrix axes;
  // MAT_FromAxes writes the corrected up back into its argument, so a copy is passed to keep
  // ViewCamera.up unchanged.
  Vector up = ViewCamera.up;
  MAT_FromAxes(axes, ViewCamera.direction, up);
  const Vector right{axes.m[0][0], axes.m[0][1], axes.m[0][2]};
  const Vector forward{axes.m[1][0], axes.m[1][1], axes.m[1][2]};
  const Vector axisUp{axes.m[2][0], axes.m[2][1], axes.m[2][2]};
  float q = layer->animSpeed * clock;
  // Half a cycle apart, two layers with the same swinging animation move in opposite senses.
  if (second) q += MATH_PI;
  float r1 = 0.0f, r2 = 0.0f;
  // Random numbers are drawn for this type alone, so the other animations do not advance the
  // shared sequence.
  if (layer->animType == BG_ANIM_RANDOM) {
    r1 = MATH_RandFloat(0.0f, layer->animScale);
    r2 = MATH_RandFloat(0.0f, layer->animScale);
  }
  static BgGrid grid;   // kept off the stack of the process that draws
  BG_BuildGrid(*layer, right, forward, axisUp, distance, q, r1, r2, &grid);

  // 6. The 5 x 4 cells as world quads.
  PNCT_Vect corners[BG_ROWS][BG_COLUMNS];
  for (int32_t j = 0; j < BG_ROWS; j++) {
    for (int32_t i = 0; i < BG_COLUMNS; i++) {
      PNCT_Vect& c = corners[j][i];
      c.x = grid.position[j][i].x;
      c.y = grid.position[j][i].y;
      c.z = grid.position[j][i].z;
      c.nx = 0.0f;
      c.ny = 0.0f;
      c.nz = 1.0f;
      c.colour = colour;
      c.u = grid.u[j][i] + U;
      c.v = grid.v[j][i] + V;
    }
  }
  // Each cell joins row j - 1 to row j, hence the start at 1. The corners go in as two rows, not
  // round the edge, and the 5 by 4 cells make 20 quads.
  for (int32_t j = 1; j < BG_ROWS; j++)
    for (int32_t i = 0; i + 1 < BG_COLUMNS; i++)
      material->AddQuad(corners[j - 1][i], corners[j - 1][i + 1], corners[j][i], corners[j][i + 1]);
}

void BG_SetFog() {
  DEV_SetAmbient(0.3f, 0.3f, 0.3f);
  DEV_SetFog(true);
  // Tested before the calm editor, so the title range wins if both hold.
  if (ROOM_TitleOrSelection()) {
    DEV_SetFogRange(5.0f, 60.0f, 0.2f, 0.15f, 0.1f);
  } else if (ROOM_CalmEditor()) {
    DEV_SetFogRange(0.0f, 1000.0f, 0.5f, 0.5f, 0.5f);
  } else {
    // Fog starts at 0.4 of the layer's near distance and takes the frame colour at 0.7 strength:
    // near 100 becomes 40, and a channel of 0.5 becomes 0.35. The colour is the one left by the
    // latest BG_DrawLayer, so setting the fog before drawing uses the previous frame's.
    const BgLayer& l = BgLayers[0];
    DEV_SetFogRange(0.4f * l.fogNear, l.fogFar, 0.7f * l.frameColour[0], 0.7f * l.frameColour[1],
                    0.7f * l.frameColour[2]);
  }
}
