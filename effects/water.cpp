// Water: the WATER process with its height field, the shading tables and
// the wet cells' world quads.
#include "effects/water.h"

#include <cstring>

#include "script/scrtext.h"
#include "shell/app.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "world/area.h"
#include "world/obj.h"

uint32_t WaterAlphaRamp[256];
uint32_t WaterShadeFlat[256];

namespace {

// Drips walk the nodes in steps of this prime, larger than any grid, so
// that they visit every node before one comes back.
constexpr int32_t WATER_DRIP_STEP = 16411;

bool ReadIntSection(const char* text, const char* name, int32_t count, int32_t* out) {
  const uint8_t codes[] = {SCR_ARG_INT1, count > 1 ? SCR_ARG_INT2 : SCR_ARG_END, SCR_ARG_END};
  if (!SCR_ReadSection(text, name, codes)) return false;
  for (int32_t i = 0; i < count; i++) out[i] = SCR_Args.integer[i];
  return true;
}

// The area shown: newly shown or shown and requested again.
bool Shown(int32_t area) {
  const int32_t state = AREA_StateOf(area);
  return state == AREA_SHOWN || state == AREA_KEPT;
}

}  // namespace

void WATER_InitShading() {
  for (uint32_t i = 0; i < 256; i++) {
    const uint32_t c = (255 - i) * (255 - i) * (255 - i);
    WaterAlphaRamp[i] = ((c >> 16) & 0xFF) << 24;
    WaterShadeFlat[i] = 0xFD000000u;
  }
}

WaterGrid* WATER_Build(Object* obj) {
  if (!obj) return nullptr;
  const char* text = obj->scriptText;
  int32_t metres[2] = {0, 0}, perMetre = 0;
  if (!ReadIntSection(text, "DIM", 2, metres) || !ReadIntSection(text, "METRE", 1, &perMetre)) return nullptr;
  LOG_Write("Allocating Water Nodes : %d by %d metres at %d nodes per metre", (int)metres[0], (int)metres[1],
            (int)perMetre);
  // The sizes come from a level's script: bounded before the allocation.
  const bool fits = metres[0] >= 1 && metres[1] >= 1 && metres[0] <= WATER_MAX_METRES &&
                    metres[1] <= WATER_MAX_METRES && perMetre >= 1 && perMetre <= WATER_MAX_NODES_PER_METRE &&
                    metres[0] * perMetre * metres[1] * perMetre <= WATER_MAX_NODES;
  if (!fits) {
    LOG_Write("Water : %d by %d metres at %d nodes per metre refused (at most %d nodes)", (int)metres[0],
              (int)metres[1], (int)perMetre, (int)WATER_MAX_NODES);
    return nullptr;
  }
  const int32_t across = metres[0] * perMetre, down = metres[1] * perMetre;
  const size_t bytes = sizeof(WaterGrid) + sizeof(WaterNode) * (size_t)(across * down);
  WaterGrid* grid = (WaterGrid*)MEM_Calloc(bytes, nullptr);
  grid->across = across;
  grid->down = down;
  grid->metresAcross = (float)metres[0];
  grid->metresDown = (float)metres[1];
  grid->count = across * down;
  grid->cellSize = 1.0f / (float)perMetre;
  grid->refraction = 1;
  grid->nodesPerMetre = perMetre;
  grid->nodes = (WaterNode*)(grid + 1);
  float real[2] = {0.0f, 0.0f};
  if (SCR_SectionFloats(text, "REFRACTION", real, 1)) grid->refraction = (int32_t)(real[0] * 255.0f) << 24;
  if (SCR_SectionFloats(text, "DRIP", real, 2) && real[0] > 0.0f) {
    grid->dripSeconds = real[0];
    grid->dripHeight = real[1];
  }
  char word[SCR_WORD_SIZE];
  if (SCR_SectionWord(text, "MTL", word, sizeof word)) obj->waterMaterial = MTL_Find(word);
  LOG_Write("Generating Water Map ...");

  for (int32_t r = 0; r < metres[1]; r++) {
    const char name[3] = {(char)('0' + r / 10), (char)('0' + r % 10), 0};
    // A missing row is dry, not the row before it read again.
    if (!SCR_SectionWord(text, name, word, sizeof word)) word[0] = 0;
    LOG_Write("%s", word);
    const size_t length = std::strlen(word);
    for (int32_t c = 0; c < metres[0]; c++) {
      const uint8_t wet = (size_t)c < length && word[c] == '1';
      for (int32_t y = r * perMetre; y < (r + 1) * perMetre; y++)
        for (int32_t x = c * perMetre; x < (c + 1) * perMetre; x++) grid->nodes[y * across + x].wet = wet;
    }
  }
  obj->buffer = grid;
  return grid;
}

// Raises the next wet node in the scattered order.
static void WATER_Drip(WaterGrid& g) {
  int32_t index = (int32_t)(((int64_t)g.dripCount * WATER_DRIP_STEP) % g.count);
  g.dripCount++;
  for (int32_t tries = 0; tries < g.count; tries++, index = (index + 1) % g.count) {
    if (!g.nodes[index].wet) continue;
    g.nodes[index].height += g.dripHeight;
    return;
  }
}

void WATER_Step(WaterGrid* grid, const Object* obj) {
  if (!grid || !obj) return;
  WaterGrid& g = *grid;
  const int32_t W = g.across, H = g.down;
  WaterNode* n = g.nodes;
  if (g.dripSeconds > 0.0f) {
    g.dripTimer += FrameTimer.scaledFrameSeconds;
    // A long frame makes at most one drip.
    if (g.dripTimer >= g.dripSeconds) {
      g.dripTimer = 0.0f;
      WATER_Drip(g);
    }
  }

  // Relaxation of every row but the last. Neighbours wrap round at the
  // edges, the right-hand ones of the last column to column 0 of their row.
  float sum = 0.0f;
  for (int32_t r = 0; r + 1 < H; r++) {
    const WaterNode* above = n + (r == 0 ? H - 1 : r - 1) * W;
    const WaterNode* row = n + r * W;
    const WaterNode* below = n + (r + 1) * W;
    for (int32_t c = 0; c < W; c++) {
      WaterNode& node = n[r * W + c];
      if (!node.wet) {
        node.height = node.velocity = 0.0f;
        continue;
      }
      const int32_t left = c == 0 ? W - 1 : c - 1, right = c == W - 1 ? 0 : c + 1;
      const float d = above[left].height + above[right].height + below[left].height + below[right].height;
      const float e = above[c].height + below[c].height + row[left].height + row[right].height;
      const float v = ((d / 12.0f + e / 6.0f) - node.height) * 0.25f + node.velocity * 0.95f;
      node.velocity = v;
      sum += v + node.height;
    }
  }

  // Integration of the relaxed rows, pulled back toward a mean level of 0;
  // vertices for every row, so that every drawn corner is current.
  const float pull = sum / (float)g.count;
  const Vector& origin = obj->transform.position;
  // Three height differences two cells apart each side, drawn ten times taller.
  const float slope = WATER_HEIGHT_SCALE / (6.0f * g.cellSize);
  for (int32_t r = 0; r < H; r++) {
    if (r + 1 < H)
      for (int32_t c = 0; c < W; c++) {
        WaterNode& node = n[r * W + c];
        node.height = node.height + node.velocity - pull;
      }
  }
  for (int32_t r = 0; r < H; r++) {
    const WaterNode* above = n + (r == 0 ? H - 1 : r - 1) * W;
    const WaterNode* row = n + r * W;
    const WaterNode* below = n + (r + 1 == H ? 0 : r + 1) * W;
    for (int32_t c = 0; c < W; c++) {
      const int32_t left = c == 0 ? W - 1 : c - 1, right = c == W - 1 ? 0 : c + 1;
      WaterNode& node = n[r * W + c];
      PNCT_Vect& v = node.vertex;
      v.x = origin.x + (float)c * g.cellSize;
      v.y = origin.y + (float)r * g.cellSize;
      v.z = origin.z + WATER_HEIGHT_SCALE * node.height;
      // The slope across and along from the sums of three heights on each
      // side, in a world whose up is z, as steep as the drawn surface.
      Vector normal{slope * ((row[left].height + above[left].height + below[left].height) -
                             (row[right].height + above[right].height + below[right].height)),
                    slope * ((above[c].height + above[left].height + above[right].height) -
                             (below[c].height + below[left].height + below[right].height)),
                    1.0f};
      VEC_Normalise(normal);
      v.nx = normal.x;
      v.ny = normal.y;
      v.nz = normal.z;
      v.colour = WATER_COLOUR;
      v.u = WATER_UV_SCALE * v.x;
      v.v = WATER_UV_SCALE * v.y;
    }
  }
}

void WATER_Draw(const WaterGrid* grid, const Object* obj) {
  if (!grid || !obj) return;
  MRM_QuadPNCT* queue = MTL_GetQuadPNCT(obj->waterMaterial);
  if (!queue) return;
  const int32_t W = grid->across;
  const WaterNode* n = grid->nodes;
  for (int32_t r = 0; r + 1 < grid->down; r++)
    for (int32_t c = 0; c + 1 < W; c++) {
      const WaterNode& node = n[r * W + c];
      if (!node.wet) continue;
      queue->AddQuad(node.vertex, n[r * W + c + 1].vertex, n[(r + 1) * W + c].vertex, n[(r + 1) * W + c + 1].vertex);
    }
}

void WATER_Process() {
  Object* self = OBJ_Current;
  WaterGrid* grid = WATER_Build(self);
  if (!grid || !Shown(self->area)) OBJ_Kill(nullptr);
  for (;;) {
    if (!Shown(self->area)) OBJ_Kill(nullptr);
    WATER_Step(grid, self);
    WATER_Draw(grid, self);
    OBJ_Wait(1);
  }
}
