// Mesh blocks (BFM items): the stored layout and a view over a block in
// place. The block keeps its 32-bit offsets; the view resolves them on
// access. BFM_Validate checks every offset, count and index against the
// block's size once, when the block is registered; a view is only made over
// a block that passed.
#pragma once
#include <cstdint>

#include "render/mtl.h"
#include "render/vec.h"

constexpr uint8_t BFM_VERSION = 8;
constexpr int32_t BFM_HEADER_SIZE = 464;
constexpr int32_t BFM_SLOTS = 10;              // material slots 0..9
constexpr int32_t BFM_SLOT_NAME_SIZE = 32;

// Header fields (byte offsets from the block's start).
enum : int32_t {
  BFM_AT_VERSION = 3,
  BFM_AT_SIZE = 4,                // we write the block's size (not read)
  BFM_AT_RADIUS = 8,
  BFM_AT_BOX = 12,                // we write the bounding box min and max (not read)
  BFM_AT_VERTICES = 40, BFM_AT_VERTEX_COUNT = 44,
  BFM_AT_INDICES = 48, BFM_AT_INDEX_COUNT = 52,
  BFM_AT_GROUPS = 56, BFM_AT_GROUP_COUNT = 60,
  BFM_AT_SLOT_NAMES = 64,
  BFM_AT_MATERIALS = 384,
  BFM_AT_COLLISION = 424,
  BFM_AT_SUBBLOCK = 428,          // only carried along
  BFM_AT_BONE_COUNT = 432,
  BFM_AT_BONE_EXTRA = 440,        // only carried along, with bones
  BFM_AT_BONES = 444,
  BFM_AT_SKINS = 448,
  BFM_AT_BIND_POSITIONS = 452,
  BFM_AT_RECORD_COUNT = 456,      // 36-byte records, only carried along
  BFM_AT_RECORDS = 460,
};

// Collision sub-block fields (offsets from the sub-block's start).
enum : int32_t {
  BFM_CM_POINT_COUNT = 0,         // we write the point count (not read)
  BFM_CM_POINTS = 16,
  BFM_CM_TRIANGLE_COUNT = 20,
  BFM_CM_TRIANGLES = 24,
  BFM_CM_HEADER_SIZE = 28,
};
constexpr int32_t BFM_SUBBLOCK_HEADER_SIZE = 20;   // its words at 8 and 16 are offsets from its start
constexpr int32_t BFM_RECORD_SIZE = 36;            // its word at 32 is an offset from the block's start

struct DrawGroup {
  int32_t slot;             // material slot 0..9
  int32_t primitiveCount;   // triangles
  int32_t minVertex;
  int32_t vertexCount;
  int32_t startIndex;       // into the index array
  int32_t indexCount;
};

struct CollisionTri {
  int16_t edgeFlags;        // set and tested by the collision code
  int16_t points[3];
  Vector  normal;
};

// Four bones (-1 ends the list early) and their weights.
struct SkinRecord {
  int32_t bones[4];
  float   weights[4];
};

// Constraint word of a bone: the parent index in the low 16 bits, and flags.
enum : uint32_t {
  BONE_PARENT_MASK = 0xFFFF,
  BONE_FLAG_NONE = 0x20000,
  BONE_FLAG_END_POINT = 0x40000,
  BONE_FLAG_COPY_POSITION = 0x80000,
  BONE_FLAG_ATTACH = 0x200000,
};

struct MeshBone {
  uint32_t tag;             // four characters compared as one value
  uint8_t  unread0[48];
  Vector   bindPosition;    // model space
  Vector   bindDirection;
  Vector   bindUp;          // made orthonormal by the skinning code on first use
  float    limit1, limit2;  // blend weight limits
  float    length;
  uint32_t constraint;      // BONE_*
  uint8_t  unread1[52];
};

static_assert(sizeof(DrawGroup) == 24, "draw groups are 24 bytes");
static_assert(sizeof(CollisionTri) == 20, "collision triangles are 20 bytes");
static_assert(sizeof(SkinRecord) == 32, "skin records are 32 bytes");
static_assert(sizeof(MeshBone) == 156, "mesh bones are 156 bytes");

// The checks, in the order they are made; false with a short reason.
bool BFM_Validate(const uint8_t* block, int32_t size, const char** reason);

// A view over a validated block. Arrays are returned as typed pointers into
// the block (validation made them 4-byte aligned and disjoint); counts are
// those stored. Absent parts give none and 0.
class BfmView {
public:
  BfmView() = default;
  BfmView(uint8_t* block, int32_t size) : base(block), bytes(size) {}

  bool     Valid() const { return base != nullptr; }
  uint8_t* Block() const { return base; }
  int32_t  Size() const { return bytes; }

  float       Radius() const;
  int32_t     VertexCount() const { return Word(BFM_AT_VERTEX_COUNT); }
  PNCT_Vect*  Vertices() const { return (PNCT_Vect*)At(BFM_AT_VERTICES); }
  int32_t     IndexCount() const { return Word(BFM_AT_INDEX_COUNT); }
  uint16_t*   Indices() const { return (uint16_t*)At(BFM_AT_INDICES); }
  int32_t     GroupCount() const { return Word(BFM_AT_GROUP_COUNT); }
  const DrawGroup* Groups() const { return (const DrawGroup*)At(BFM_AT_GROUPS); }

  const char* SlotName(int32_t slot) const;           // "" outside 0..9
  int32_t     MaterialIndex(int32_t slot) const;      // 0 outside 0..9
  void        SetMaterialIndex(int32_t slot, int32_t index);

  bool          HasCollision() const { return Word(BFM_AT_COLLISION) != 0; }
  int32_t       CollisionPointCount() const;   // one past the highest point a triangle names
  Vector*       CollisionPoints() const;
  int32_t       CollisionTriangleCount() const;
  CollisionTri* CollisionTriangles() const;

  int32_t     BoneCount() const { return Word(BFM_AT_BONES) ? Word(BFM_AT_BONE_COUNT) : 0; }
  MeshBone*   Bones() const { return (MeshBone*)At(BFM_AT_BONES); }
  // Skin records and bind positions exist only with bones.
  SkinRecord* Skins() const { return Word(BFM_AT_BONES) ? (SkinRecord*)At(BFM_AT_SKINS) : nullptr; }
  Vector*     BindPositions() const { return Word(BFM_AT_BONES) ? (Vector*)At(BFM_AT_BIND_POSITIONS) : nullptr; }

  int32_t Word(int32_t at) const;

private:
  uint8_t* At(int32_t fieldAt) const;           // base + the field's offset, none for 0
  uint8_t* base = nullptr;
  int32_t  bytes = 0;
};
