// The mesh table: every model is a mesh block from the archive, entered
// under its content id and used in place for the run; objects with a
// skeleton draw a private copy. Drawing uploads a row into device buffers on
// first use (and after a change or a device reset) and queues its draw
// groups into their materials.
#pragma once
#include <cstdint>

#include "platform/gfx.h"
#include "render/bfm.h"
#include "render/vec.h"

struct Object;

constexpr int32_t MESH_ROWS = 601;        // row 0 unused, 1..599 usable, 600 always empty
constexpr int32_t MESH_NAME_SIZE = 32;
constexpr float   MESH_PICK_DISTANCE = 10000.0f;

enum : int32_t { MESH_FREE = 0, MESH_LOADED = 1, MESH_COPY = 2 };

struct MeshRow {
  char             name[MESH_NAME_SIZE];   // content id; empty = free
  int32_t          state;                  // MESH_FREE, MESH_LOADED, MESH_COPY
  uint8_t*         block;                  // validated, used in place
  int32_t          size;
  uint8_t          dirty;                  // the buffers must be filled before the next draw
  GfxVertexBuffer* vertexBuffer;           // default pool: released before a reset
  GfxIndexBuffer*  indexBuffer;
  // The collision mesh's extent, measured on the first ask (the block's
  // collision data is never written after validation).
  uint8_t          extentMeasured;
  int32_t          collisionPoints;        // one past the highest point a triangle names
  float            collisionReach;         // distance of the farthest of them from the origin
};

struct MeshPick {
  Object* object;
  int32_t corners[3];   // vertex indices
};

extern MeshRow MeshRows[MESH_ROWS];
extern int32_t MESH_HighWater;   // one past the highest row ever used
extern int32_t MESH_FindCount;   // look-ups made by MESH_Find

// Clears every row and the high-water mark (blocks still held are freed, their
// buffers released); registers the archive's "BFM" target.
void    MESH_Reset();
int32_t MESH_Find(const char* name);   // first row with exactly that name, 0 for "" or none
int32_t MESH_FreeSlot();               // 0 with "Ran out of MeshIDs" when rows 1..599 are used
// Enters a block under a name: the row, or 0 (already loaded, table full, a
// fatal report, or a block refused by validation). On success the row owns
// the block (MEM_Alloc'd); on 0 it stays the caller's.
int32_t MESH_Load(const char* name, uint8_t* block, int32_t size);
// A private copy of a row's block (name none: the source's); 0 when no row is free.
int32_t MESH_Copy(int32_t row, const char* name);
bool    MESH_IsNamed(const char* name, Object* obj);   // obj none: the current object
// Same name and same row state (a private copy is never the kind of its
// shared source); false when either row is none or out of range.
bool    MESH_SameKind(int32_t a, int32_t b);
void    MESH_Release(int32_t row);     // releases the row's device buffers
void    MESH_ReleaseAll();             // every row, before a device reset
void    MESH_Unload(int32_t row);      // buffers, block and row
void    MESH_ReleaseCopy(int32_t row); // MESH_Unload of a private copy; others stay
void    MESH_FreeCopies();             // every private copy (end of a level)
void    MESH_Render(int32_t row);      // uploads as needed, queues the groups for the current object
void    MESH_RenderSelf();             // render type 1: the current object's row

// The view over a row's block; an invalid view for a free or bad row.
BfmView MESH_View(int32_t row);
float   MESH_Radius(int32_t row);      // the block's bounding radius, 0 for none
int32_t MESH_BoneCount(int32_t row);   // 0 for none
// The row's collision points in use and the distance of the farthest from
// the mesh's origin; false (0, 0) for a row without collision triangles.
bool    MESH_CollisionExtent(int32_t row, int32_t* points, float* reach);

// The triangle whose first corner lies nearest the other object (bind
// positions when the block has skin data); the pick is left as it was when
// no corner is nearer than 10000.
void    MESH_NearestTriangle(MeshPick& pick, Object* obj, Object* other);
// A vertex's world position (skinned by its first bone when the object has
// a puppet); false, out (0,0,0), for a vertex outside the block.
bool    MESH_GetVertex(Vector& out, Object* obj, int32_t vertex);
// The frame of a picked triangle: forward along its first edge, up its
// normal, origin its first corner; with inverse the world-to-triangle matrix.
void    MESH_TriangleMatrix(Matrix& out, const MeshPick& pick, bool inverse);

// The archive's target for "BFM" items (kept): a refused block is freed.
void    MESH_LoadArchiveItem(const char* cid, uint8_t* data, int32_t size);
