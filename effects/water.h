// Rippling water placed in level chunks: a WATER object holds a height
// field over its metres of water (which squares are wet comes from its
// script), relaxes it every frame while its area is shown and queues the
// wet cells as world quads on its water material.
#pragma once
#include <cstdint>

#include "render/mtl.h"

struct Object;

// What a script may ask for, checked before the grid is allocated: each
// side 1 to 100 metres (one row section "00" to "99" per metre down), 1 to
// 16 nodes a metre, and at most WATER_MAX_NODES nodes in all.
constexpr int32_t WATER_MAX_METRES = 100;
constexpr int32_t WATER_MAX_NODES_PER_METRE = 16;
constexpr int32_t WATER_MAX_NODES = 16384;
constexpr float   WATER_HEIGHT_SCALE = 10.0f;   // heights are drawn ten times taller
constexpr float   WATER_UV_SCALE = 0.05f;       // texture repeats every 20 units
constexpr Colour  WATER_COLOUR = {127, 31, 127, 255};   // blue, green, red, alpha

struct WaterNode {
  uint8_t   wet;
  float     height;
  float     velocity;
  PNCT_Vect vertex;
};

// One block, held as the object's buffer: this header, then the nodes.
struct WaterGrid {
  int32_t    across, down;           // nodes
  float      metresAcross, metresDown;
  int32_t    count;                  // across x down
  float      cellSize;               // 1 / nodes per metre
  int32_t    refraction;             // alpha in the top byte (kept, not drawn)
  int32_t    nodesPerMetre;
  WaterNode* nodes;                  // row by row, across to a row
  // Drips that keep the surface moving: every dripSeconds one wet node,
  // taken in a fixed scattered order, is raised by dripHeight.
  float      dripSeconds, dripHeight, dripTimer;
  int32_t    dripCount;
};

extern uint32_t WaterAlphaRamp[256];
extern uint32_t WaterShadeFlat[256];

void WATER_InitShading();   // the two shading tables (game start)
// The WATER process. Sections DIM(metres across, metres down) and
// METRE(nodes per metre) are needed; one row section "00".."99" per metre
// down marks its squares wet ('1') or dry (anything else, or no section);
// REFRACTION(f), MTL(material) and DRIP(seconds, height) are read when present.
void WATER_Process();
// The grid of an object's script, made its buffer; none (logged) without one.
WaterGrid* WATER_Build(Object* obj);
// One frame: relaxation, integration and the vertices at the object's position.
void WATER_Step(WaterGrid* grid, const Object* obj);
// Queues the wet cells on the object's water material when it is a world-quad material.
void WATER_Draw(const WaterGrid* grid, const Object* obj);
