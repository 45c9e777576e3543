// Hanging cloth (banners, curtains) placed in level chunks: a CLOTH object
// builds a grid of points over its box from its script's data sections,
// stores it in the cloth table and ends. Every frame of the world draw each
// cloth is relaxed once (top row pinned, gravity, a steady drift along the
// object's direction for wind) and queued as world quads on its material.
#pragma once
#include <cstdint>

#include "render/vec.h"

struct Object;

constexpr int32_t CLOTH_MAX = 50;
// Columns and rows a data section may ask for: at least two each (the
// spacing divides by one less), at most this many, checked before the
// points are allocated.
constexpr int32_t CLOTH_MAX_SIDE = 64;
constexpr float   CLOTH_GRAVITY = 0.6f;
constexpr float   CLOTH_DAMPING = 0.1f;
constexpr float   CLOTH_DRIFT = 0.01f;   // along the normal, every step

struct ClothPoint {
  Vector position;
  Vector previous;
  Vector velocity;   // displacement per step
};

struct Cloth {
  ClothPoint* points;        // columns x rows, row by row from the top
  Vector      origin;        // the object's raised position (kept, not read)
  float       span;          // scale z + scale x (kept, not read)
  int32_t     area;
  int32_t     flags;         // 1 DET_CHARACTER, 2 DET_BULLET (kept, not read)
  int32_t     columns, rows;
  float       u0, v0, uStep, vStep;
  uint8_t     active;
  int32_t     material;      // drawn only when it is a world-quad material
  float       spacingAcross, spacingDown;
  float       gravity, damping;
  Vector      normal;        // the object's direction: the drift of every point
};

extern Cloth Cloths[CLOTH_MAX];

void   CLOTH_ClearAll();          // every record zeroed: game start and level start
Cloth* CLOTH_FindFree();          // none when all are active
void   CLOTH_Free(Cloth* cloth);  // an active record's points freed; inactive
void   CLOTH_FreeAll();           // CLOTH_Free of every record
// The CLOTH process: builds the current object's cloth and ends the object.
// Sections DIMS(columns, rows) and MTL(material) are needed; GRAVITY,
// DAMPING, UV(u0, v0, u1, v1) (the texture rectangle, whole by default),
// DET_CHARACTER and DET_BULLET are read when present.
void   CLOTH_Process();
// Builds the cloth of an object as the process does (the position raised to
// the top of its box); false, and no record taken, without one.
bool   CLOTH_Build(Object* obj);
void   CLOTH_Step(Cloth* cloth);  // one relaxation on the scaled frame seconds
void   CLOTH_UpdateAll();         // world draw: free hidden ones, relax and queue the rest
