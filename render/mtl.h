// Materials and their render queues. Producers (meshes, particles, quads,
// effects) hand their triangles to a material during the frame; once a frame
// MTL_RenderAll walks the materials in draw order, applies each one's device
// states once and draws its whole queue. Queue memory is the frame allocator's.
#pragma once
#include <cstdint>

#include "render/vec.h"

constexpr int32_t MTL_MAX = 256;            // table entries; entry 0 is none, so 255 materials
constexpr int32_t MTL_NAME_SIZE = 32;       // at most 31 characters
constexpr int32_t MTL_DEFAULT_ORDER = 50;

// Kinds of queue.
enum : int32_t { MTL_KIND_CHUNK = 1, MTL_KIND_QUAD_PRCT = 2, MTL_KIND_QUAD_PNCT = 3 };

constexpr uint32_t MTL_FVF_PRCT = 324;      // position with rhw, colour, one uv pair
constexpr uint32_t MTL_FVF_PNCT = 338;      // position, normal, colour, one uv pair

// Screen vertex: x, y in pixels of the back buffer, z the depth 0..1.
struct PRCT_Vect {
  float x, y, z, rhw;
  Colour colour;
  float u, v;
};
// World vertex.
struct PNCT_Vect {
  float x, y, z;
  float nx, ny, nz;
  Colour colour;
  float u, v;
};
static_assert(sizeof(PRCT_Vect) == 28, "vertex format 324 is 28 bytes");
static_assert(sizeof(PNCT_Vect) == 36, "vertex format 338 is 36 bytes");

struct DrawGroup;    // render/bfm.h
struct MeshRow;      // render/mesh.h
struct ChunkEntry;   // one queued mesh part (mtl.cpp)

// A batch of queued quad vertices; record and block come from the frame
// allocator and are chained in the order they were filled.
struct QuadBuffer_PRCT {
  PRCT_Vect*       vertices;
  int32_t          used;
  int32_t          capacity;
  QuadBuffer_PRCT* next;
  Transform*       transform;   // none: drawn with the identity world matrix
};
struct QuadBuffer_PNCT {
  PNCT_Vect*       vertices;
  int32_t          used;
  int32_t          capacity;
  QuadBuffer_PNCT* next;
  Transform*       transform;
};

// The common part of every material. The virtual slots are the queue's
// interface; producers check the kind (or use MTL_GetChunk / MTL_GetQuadPRCT /
// MTL_GetQuadPNCT) before calling the quad slots.
class Material {
public:
  char        name[MTL_NAME_SIZE];
  char*       text;        // the material text kept for MTL_ParseAll; none when made in code
  int32_t     kind;
  int32_t     order;
  int32_t     texture;     // stage 0; 0 binds the white texture
  int32_t     blend;
  Material*   next;        // draw order
  int32_t     clamp;       // DEV_SetClamp bits
  uint8_t     unlit, noFog, noCull, noDepth;

  virtual ~Material() = default;
  virtual void Reset() = 0;
  virtual void Parse(const char* text) = 0;
  virtual void Render() = 0;
  virtual void Clear() = 0;
  // Queues one draw group of a mesh row under a world matrix (chunk kind only).
  virtual void AddChunk(const DrawGroup& group, MeshRow* row, const Matrix& world);

  void Init();                    // texture 0, blend 0, clamp 0, order 50, switches off
  void ParseFlags(char* text);    // the optional keys of a material text
  void Apply(uint32_t stage);     // the material's device states
  bool HasQueue() const;          // something is queued this frame

protected:
  Material();
};

class MRM_Chunk final : public Material {
public:
  MRM_Chunk() { Reset(); }
  void Reset() override { head = nullptr; }
  void Parse(const char*) override {}
  void Render() override;
  void Clear() override { head = nullptr; }
  void AddChunk(const DrawGroup& group, MeshRow* row, const Matrix& world) override;

  ChunkEntry* head;   // newest first
};

// V: vertex type, FVF: its format, B: its buffer record, N: vertices a buffer.
template <class V, uint32_t FVF, class B, int32_t N>
class MRM_Quad final : public Material {
public:
  static constexpr int32_t CAPACITY = N;
  static constexpr uint32_t VERTEX_FORMAT = FVF;

  MRM_Quad() { Reset(); }
  void Reset() override { head = current = nullptr; }
  void Parse(const char*) override { head = current = nullptr; }
  void Render() override;
  // The current buffer is only read while the list is not empty.
  void Clear() override { head = nullptr; }

  // Six vertices c0, c1, c2, c2, c1, c3 (c0 top-left, c1 top-right, c2
  // bottom-left, c3 bottom-right). Each gives the first stored vertex, which
  // the caller may change further.
  V* AddQuad(const V& c0, const V& c1, const V& c2, const V& c3);
  V* AddQuadArray(const V* corners);
  V* AddTri(const V& c0, const V& c1, const V& c2);
  V* AddTriArray(const V* corners);
  // Links a buffer built by the caller (frame memory) at the head of the list.
  void AddBuffer(B* buffer);

  B* head;
  B* current;

private:
  V* Reserve(int32_t n);
};

using MRM_QuadPRCT = MRM_Quad<PRCT_Vect, MTL_FVF_PRCT, QuadBuffer_PRCT, 35>;
using MRM_QuadPNCT = MRM_Quad<PNCT_Vect, MTL_FVF_PNCT, QuadBuffer_PNCT, 27>;

extern int32_t MTL_FindCount;   // look-ups made by MTL_Find

void      MTL_Init();           // empties the table and the draw-order list
// A material of the kind (1..3) with the defaults; its index, or 0 when the
// table is full or the kind unknown.
int32_t   MTL_Create(const char* name, int32_t kind, int32_t order);
// A material from a material text (the archive's MTL items). On success the
// material keeps the text (it must stay alive and NUL-terminated); 0 leaves
// the text to the caller.
int32_t   MTL_Load_MEM(const char* name, char* text);
// The optional keys of every material that has a text, in draw order; after
// the archive's textures and materials are loaded.
void      MTL_ParseAll();
// The material of a texture, "MTL" + texture name from its fourth character +
// suffix: found, or made with kind (kind -1 only finds). 0 when the table is
// full or the name would pass 31 characters.
int32_t   MTL_ForTexture(const char* textureName, int32_t kind, const char* suffix, const char* orderName);
int32_t   MTL_Find(const char* name);      // exact, case-sensitive; 0 for an empty name or none
Material* MTL_Get(int32_t index);           // none for 0 or an unused index
int32_t   MTL_GetOrder(const char* name);   // a draw-order name's value; unknown: logged, 50
// The material of that index when it is of that kind, else none.
MRM_Chunk*    MTL_GetChunk(int32_t index);
MRM_QuadPRCT* MTL_GetQuadPRCT(int32_t index);
MRM_QuadPNCT* MTL_GetQuadPNCT(int32_t index);
Material* MTL_First();                      // head of the draw-order list
int32_t   MTL_Count();                      // materials made so far
// Once a frame: every material's queue in draw order, then clamp 0, culling
// on, lighting and fog off, depth test on.
void      MTL_RenderAll();
// Drops every queue without drawing (device reset; a frame that is not drawn).
void      MTL_ClearAll();
void      MTL_LogCIDs();                    // "Material CIDs ..." and every name in draw order

// The archive's target for "MTL" items (kept items): the text becomes the
// material's, or is freed when no material was made.
void      MTL_LoadArchiveItem(const char* cid, uint8_t* data, int32_t size);
