// The mesh table: rows of validated mesh blocks from the archive and private
// copies for skinned objects, their device buffers (made on first draw,
// released before a device reset), drawing through the materials, and the
// picking helpers the leeches use.
#include "render/mesh.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "effects/bone.h"
#include "render/dev.h"
#include "render/mtl.h"
#include "shell/err.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "world/obj.h"

// Keeps mesh blocks in a fixed table and turns a row number into queued draw groups. MESH_Load and
// MESH_Copy fill a free row, and MESH_Unload empties it again. MESH_Render creates buffers where
// they are missing, fills them when the row is dirty, then queues a pointer to the row, so the
// triangles reach the device later, when MTL_RenderAll runs. Queries and picking read the block
// through MESH_View and need no device buffers. MESH_Reset must come before archive loading,
// because it installs the loader.
MeshRow MeshRows[MESH_ROWS];
int32_t MESH_HighWater = 0;
int32_t MESH_FindCount = 0;

static constexpr int32_t MESH_LAST_ROW = MESH_ROWS - 1;   // always empty: ends the free-row search

static bool MESH_ValidRow(int32_t row) { return row > 0 && row < MESH_LAST_ROW; }

// Using row 5 raises the mark to 6, so loops written as i < MESH_HighWater still visit row 5.
// Unloading never lowers it; MESH_Reset sets it back to 0.
static void MESH_RaiseHighWater(int32_t row) {
  if (MESH_HighWater < row + 1) MESH_HighWater = row + 1;
}

/*---- the table ----*/

void MESH_Reset() {
  // Blocks and buffers go first, while the rows still hold their pointers; the memset below would
  // lose them. The loop covers the whole table and does not rely on the high-water mark.
  for (int32_t i = 1; i < MESH_ROWS; i++)
    if (MeshRows[i].block) MESH_Unload(i);
  std::memset(MeshRows, 0, sizeof MeshRows);
  MESH_HighWater = 0;
  LMO_SetTypeTarget("BFM", MESH_LoadArchiveItem);
}

int32_t MESH_Find(const char* name) {
  MESH_FindCount++;
  if (!name || !name[0]) return 0;
  // Rows are tried in ascending order, so among rows sharing a name the lowest wins. A private
  // copy that kept its source's name can match too.
  for (int32_t i = 1; i < MESH_HighWater && i < MESH_ROWS; i++)
    if (std::strcmp(MeshRows[i].name, name) == 0) return i;
  return 0;
}

int32_t MESH_FreeSlot() {
  for (int32_t i = 1; i < MESH_ROWS; i++) {
    // An empty name marks a row as free here, not its state. Nothing is reserved: the same row is
    // returned again until the caller names it.
    if (MeshRows[i].name[0]) continue;
    if (i == MESH_LAST_ROW) break;
    return i;
  }
  LOG_Fatal("Ran out of MeshIDs");
  return 0;
}

int32_t MESH_Load(const char* name, uint8_t* block, int32_t size) {
  if (!name || !name[0] || !block) {
    ERR_Fatal("MESH_Load : MS1");
    return 0;
  }
  // A name already in the table refuses the load, and a private copy holding that name counts as
  // well. The caller still owns its block in that case.
  for (int32_t i = 1; i < MESH_HighWater && i < MESH_ROWS; i++)
    if (MeshRows[i].state != MESH_FREE && std::strcmp(MeshRows[i].name, name) == 0) return 0;

  const int32_t row = MESH_FreeSlot();
  if (!row) return 0;
  // The row is named only once the block is accepted, so a refused block
  // leaves no named free row behind.
  if (size > BFM_AT_VERSION && block[BFM_AT_VERSION] != BFM_VERSION) {
    ERR_Fatal("Incorrect Version (%s) : MS2", name);
    return 0;
  }
  const char* reason = "";
  // The block is used in place afterwards, so it has to pass here before a view reads offsets from
  // it. A block too short to hold the version byte skips the version test and is judged here.
  if (!BFM_Validate(block, size, &reason)) {
    LOG_Write("Bad Mesh (%s) : MS3 (%s)", name, reason);
    return 0;
  }

  MeshRow& r = MeshRows[row];
  // Clears buffers, dirty flag and measured extent, so nothing from an earlier use of the row
  // survives.
  r = MeshRow{};
  std::snprintf(r.name, MESH_NAME_SIZE, "%s", name);
  r.block = block;
  r.size = size;
  r.state = MESH_LOADED;
  MESH_RaiseHighWater(row);

  BfmView view(block, size);
  for (int32_t slot = 0; slot < BFM_SLOTS; slot++) {
    const char* material = view.SlotName(slot);
    int32_t index = 0;
    if (material[0]) {
      // Finds or makes the slot's material; with no order name given, the texture's alpha decides
      // the draw order. The index is written into the block itself, so private copies inherit it.
      // It refers to the current material table, and MTL_Init restarts that numbering.
      index = MTL_ForTexture(material, MTL_KIND_CHUNK, nullptr, nullptr);
      if (!index) LOG_Write("Missing Material : %s", material);
    }
    // An unused slot is cleared too: its groups must not reach some material.
    view.SetMaterialIndex(slot, index);
  }
  return row;
}

int32_t MESH_Copy(int32_t row, const char* name) {
  if (!MESH_ValidRow(row) || !MeshRows[row].block) return 0;
  const int32_t copy = MESH_FreeSlot();
  if (!copy) return 0;
  const MeshRow& source = MeshRows[row];
  MeshRow& r = MeshRows[copy];
  // Takes over name, size and measured extent along with the pointers. The two buffer pointers are
  // cleared next, since otherwise both rows would release the same device buffers; the block
  // pointer is replaced by a fresh allocation.
  r = source;
  r.vertexBuffer = nullptr;
  r.indexBuffer = nullptr;
  r.block = (uint8_t*)MEM_Alloc((size_t)source.size, "MESH_Copy : Allocating New MESH");
  if (!r.block) {
    // Clears the copied name too, so the row counts as free again for MESH_FreeSlot.
    r = MeshRow{};
    return 0;
  }
  // Offsets are relative to the block, so a byte copy is a whole copy.
  std::memcpy(r.block, source.block, (size_t)source.size);
  if (name) std::snprintf(r.name, MESH_NAME_SIZE, "%s", name);
  r.state = MESH_COPY;
  MESH_RaiseHighWater(copy);
  return copy;
}

bool MESH_IsNamed(const char* name, Object* obj) {
  if (!obj) obj = OBJ_Current;
  if (!obj || !name || !MESH_ValidRow(obj->mesh)) return false;
  return std::strcmp(MeshRows[obj->mesh].name, name) == 0;
}

bool MESH_SameKind(int32_t a, int32_t b) {
  if (!MESH_ValidRow(a) || !MESH_ValidRow(b)) return false;
  return MeshRows[a].state == MeshRows[b].state && std::strcmp(MeshRows[a].name, MeshRows[b].name) == 0;
}

// The block stays, so the row can still be drawn: with the pointers null, MESH_MakeBuffers creates
// new buffers and marks them for filling at the next MESH_Render.
void MESH_Release(int32_t row) {
  if (!MESH_ValidRow(row)) return;
  MeshRow& r = MeshRows[row];
  if (!r.block) return;
  if (r.vertexBuffer) r.vertexBuffer->Release();
  if (r.indexBuffer) r.indexBuffer->Release();
  r.vertexBuffer = nullptr;
  r.indexBuffer = nullptr;
}

void MESH_ReleaseAll() {
  for (int32_t i = 1; i < MESH_HighWater && i < MESH_ROWS; i++) MESH_Release(i);
}

void MESH_Unload(int32_t row) {
  if (!MESH_ValidRow(row)) return;
  MeshRow& r = MeshRows[row];
  if (r.state == MESH_FREE) return;
  // Buffers go before the block, because MESH_Release does nothing for a row without a block.
  MESH_Release(row);
  if (r.block) MEM_Free(r.block, "MESH_Unload");
  r = MeshRow{};
}

void MESH_ReleaseCopy(int32_t row) {
  if (MESH_ValidRow(row) && MeshRows[row].state == MESH_COPY) MESH_Unload(row);
}

void MESH_FreeCopies() {
  for (int32_t i = 1; i < MESH_HighWater && i < MESH_ROWS; i++)
    if (MeshRows[i].state == MESH_COPY) MESH_Unload(i);
}

/*---- drawing ----*/

// Makes the row's buffers when it has none; false after the fatal report.
static bool MESH_MakeBuffers(MeshRow& r, const BfmView& view) {
  // The index buffer is made last, so its presence means that both exist. If its creation fails,
  // the vertex buffer is kept and the next draw retries the index buffer alone.
  if (r.indexBuffer) return true;
  GfxResult result;
  if (!r.vertexBuffer) {
    // A loaded model is written once; a private copy's vertices are
    // rewritten by its puppet every frame.
    const uint32_t usage = GFXUSAGE_WRITEONLY | (r.state == MESH_COPY ? (uint32_t)GFXUSAGE_DYNAMIC : 0u);
    // Sized by the 36-byte vertex: 100 vertices need 3600 bytes. Indices take two bytes each, so
    // 300 of them need 600.
    result = DEV_Device->CreateVertexBuffer((uint32_t)view.VertexCount() * sizeof(PNCT_Vect), usage, MTL_FVF_PNCT,
                                            GFXPOOL_DEFAULT, &r.vertexBuffer);
    if (GFX_Failed(result) || !r.vertexBuffer) {
      r.vertexBuffer = nullptr;
      ERR_Fatal("CreateVertexBuffer : MH%d", (int)result);
      return false;
    }
  }
  result = DEV_Device->CreateIndexBuffer((uint32_t)view.IndexCount() * 2, GFXUSAGE_WRITEONLY, GFXFMT_INDEX16,
                                         GFXPOOL_DEFAULT, &r.indexBuffer);
  if (GFX_Failed(result) || !r.indexBuffer) {
    r.indexBuffer = nullptr;
    ERR_Fatal("CreateIndexBuffer : MH%d", (int)result);
    return false;
  }
  // New buffers hold no mesh data yet; this makes MESH_Render fill them before anything is queued.
  r.dirty = 1;
  return true;
}

// Fills both buffers from the block; false after the fatal report.
static bool MESH_Upload(MeshRow& r, const BfmView& view) {
  const uint32_t flags = GFXLOCK_DISCARD | GFXLOCK_NOSYSLOCK;
  void* vertices = nullptr;
  void* indices = nullptr;
  GfxResult result = r.vertexBuffer->Lock(0, 0, &vertices, flags);
  if (GFX_Failed(result) || !vertices) {
    ERR_Fatal("VertexLock : MH%d", (int)result);
    return false;
  }
  result = r.indexBuffer->Lock(0, 0, &indices, flags);
  if (GFX_Failed(result) || !indices) {
    // Each failure path unlocks whichever buffer is still locked, so that a later attempt can lock
    // both again.
    r.vertexBuffer->Unlock();
    ERR_Fatal("IndexLock : MH%d", (int)result);
    return false;
  }
  std::memcpy(vertices, view.Vertices(), (size_t)view.VertexCount() * sizeof(PNCT_Vect));
  std::memcpy(indices, view.Indices(), (size_t)view.IndexCount() * 2);
  result = r.vertexBuffer->Unlock();
  if (GFX_Failed(result)) {
    r.indexBuffer->Unlock();
    ERR_Fatal("VertexUnLock : MH%d", (int)result);
    return false;
  }
  result = r.indexBuffer->Unlock();
  if (GFX_Failed(result)) {
    ERR_Fatal("IndexUnLock : MH%d", (int)result);
    return false;
  }
  // Cleared only after both unlocks succeed. After any failure the row stays dirty and the next
  // MESH_Render uploads again.
  r.dirty = 0;
  return true;
}

void MESH_Render(int32_t row) {
  if (!MESH_ValidRow(row) || !DEV_Device) return;
  MeshRow& r = MeshRows[row];
  if (!r.block) return;
  const BfmView view(r.block, r.size);
  if (!MESH_MakeBuffers(r, view)) return;
  if (r.dirty && !MESH_Upload(r, view)) return;

  Object* obj = OBJ_Current;
  // Without a current object there is no world matrix to queue under, but the buffers have already
  // been prepared.
  if (!obj) return;
  const Matrix& world = MAT_GetWorldMatrix(obj->transform);
  const DrawGroup* groups = view.Groups();
  for (int32_t g = 0; g < view.GroupCount(); g++) {
    const int32_t index = view.MaterialIndex(groups[g].slot);
    // Index 0 marks a slot that is unused or whose material was not found; its groups are not
    // drawn.
    if (!index) continue;
    // The queue keeps the row's address, which stays valid because the table is a static array.
    // The group and the matrix are copied by the chunk queue.
    if (Material* m = MTL_Get(index)) m->AddChunk(groups[g], &r, world);
  }
}

void MESH_RenderSelf() {
  Object* obj = OBJ_Current;
  if (obj && MESH_ValidRow(obj->mesh) && MeshRows[obj->mesh].block) MESH_Render(obj->mesh);
}

/*---- queries ----*/

BfmView MESH_View(int32_t row) {
  if (!MESH_ValidRow(row) || !MeshRows[row].block) return BfmView();
  return BfmView(MeshRows[row].block, MeshRows[row].size);
}

float MESH_Radius(int32_t row) { return MESH_View(row).Radius(); }

int32_t MESH_BoneCount(int32_t row) { return MESH_View(row).BoneCount(); }

bool MESH_CollisionExtent(int32_t row, int32_t* points, float* reach) {
  *points = 0;
  *reach = 0.0f;
  if (!MESH_ValidRow(row) || !MeshRows[row].block) return false;
  MeshRow& r = MeshRows[row];
  // Measured once per row, and an empty result is remembered as well. A private copy made
  // afterwards carries the values over.
  if (!r.extentMeasured) {
    const BfmView view(r.block, r.size);
    const Vector* corners = view.HasCollision() ? view.CollisionPoints() : nullptr;
    const int32_t n = corners && view.CollisionTriangles() ? view.CollisionPointCount() : 0;
    float farthest = 0.0f;
    for (int32_t i = 0; i < n; i++) {
      const Vector& p = corners[i];
      // Squared lengths are compared and one root is taken at the end: a point (3, 0, 4) gives 25,
      // hence a reach of 5.
      const float d = p.x * p.x + p.y * p.y + p.z * p.z;
      if (d > farthest) farthest = d;
    }
    r.collisionPoints = n;
    r.collisionReach = std::sqrt(farthest);
    r.extentMeasured = 1;
  }
  *points = r.collisionPoints;
  *reach = r.collisionReach;
  return r.collisionPoints > 0;
}

void MESH_NearestTriangle(MeshPick& pick, Object* obj, Object* other) {
  if (!obj || !other) return;
  const BfmView view = MESH_View(obj->mesh);
  if (!view.Valid()) return;
  const Matrix& world = MAT_GetWorldMatrix(obj->transform);
  const Vector* bind = view.BindPositions();
  const PNCT_Vect* vertices = view.Vertices();
  const uint16_t* indices = view.Indices();
  const Vector target = other->transform.position;
  float best = MESH_PICK_DISTANCE;
  const DrawGroup* groups = view.Groups();
  for (int32_t g = 0; g < view.GroupCount(); g++) {
    const int32_t triangles = groups[g].indexCount / 3;
    for (int32_t t = 0; t < triangles; t++) {
      // A group's triangles are consecutive index triples: with startIndex 30, triangle 2 starts
      // at index 36.
      const uint16_t* tri = indices + groups[g].startIndex + t * 3;
      const int32_t c = tri[0];
      const Vector local = bind ? bind[c] : Vector{vertices[c].x, vertices[c].y, vertices[c].z};
      Vector p;
      MAT_TransformPoint(world, p, local);
      const Vector d{p.x - target.x, p.y - target.y, p.z - target.z};
      const float distance = VEC_Length(d);
      // Strictly nearer, so the first of two equally near triangles is kept, and a corner at
      // exactly 10000 is not picked.
      if (distance < best) {
        best = distance;
        pick.object = obj;
        pick.corners[0] = c;
        pick.corners[1] = tri[1];
        pick.corners[2] = tri[2];
      }
    }
  }
}

bool MESH_GetVertex(Vector& out, Object* obj, int32_t vertex) {
  // Set before any test, because MESH_TriangleMatrix uses the result without checking the return
  // value.
  out = Vector{0.0f, 0.0f, 0.0f};
  if (!obj) return false;
  const BfmView view = MESH_View(obj->mesh);
  if (!view.Valid() || vertex < 0 || vertex >= view.VertexCount()) return false;
  Vector local;
  if (view.BoneCount() > 0 && obj->puppet) {
    // Only the first bone is used and no weights are read, so a vertex shared between bones gets
    // an approximate position. Bind positions are the input, because the skin matrix is applied to
    // them here.
    const int32_t bone = view.Skins()[vertex].bones[0];
    if (bone < 0) {
      // A vertex without bones: the skinning places it at the origin.
      local = Vector{0.0f, 0.0f, 0.0f};
    } else {
      const Vector bind = view.BindPositions()[vertex];
      Matrix skin;
      if (PUP_SkinMatrixOf(skin, obj, bone)) MAT_ApplyToPoint(skin, bind, local);
      else local = bind;
    }
  } else {
    const PNCT_Vect& v = view.Vertices()[vertex];
    local = Vector{v.x, v.y, v.z};
  }
  MAT_ApplyToPoint(MAT_GetWorldMatrix(obj->transform), local, out);
  return true;
}

void MESH_TriangleMatrix(Matrix& out, const MeshPick& pick, bool inverse) {
  Vector p0, p1, p2;
  MESH_GetVertex(p0, pick.object, pick.corners[0]);
  MESH_GetVertex(p1, pick.object, pick.corners[1]);
  MESH_GetVertex(p2, pick.object, pick.corners[2]);
  // Both edges start at the first corner. They are normalised before the cross product, whose
  // result lands in the middle argument.
  Vector a{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
  Vector b{p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
  VEC_Normalise(a);
  VEC_Normalise(b);
  Vector n;
  VEC_Cross(a, n, b);
  if (!inverse) {
    MAT_FromAxes(out, a, n);
    MAT_Translate(out, p0);
  } else {
    MAT_FromAxesT(out, a, n);
    // The inverse has to bring the first corner to the origin, so a corner at (1, 2, 3) is shifted
    // by (-1, -2, -3) before the rotation.
    MAT_TranslateLocal(out, Vector{-p0.x, -p0.y, -p0.z});
  }
}

void MESH_LoadArchiveItem(const char* cid, uint8_t* data, int32_t size) {
  if (!data) return;
  // Every refusal returns 0, an already loaded name included, so the block ends up either owned by
  // a row or freed here.
  if (!MESH_Load(cid, data, size)) MEM_Free(data, cid);
}
