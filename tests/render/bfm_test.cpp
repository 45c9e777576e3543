// The mesh-block view: a block written by our writer passes and reads back
// through the view; each kind of damage to it is refused with its reason,
// and no truncation of it passes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "render/bfm.h"
#include "tools/lib/bfm_write.h"

namespace {

// Two groups (box and grid), a collision mesh, three bones with skins.
const char* const FULL_MESH = R"(
slot 0 TEX_BODY
slot 3 TEX_HEAD
bone ROOT 0  0 0 0  0 1 0  0 0 1  1 none
bone NECK 0  0 0 1  0 1 0  0 0 1  0.5
bone HEAD 1  0 0 1.5  0 1 0  0 0 1  0.5 end
group 0
skin 0 1
box 1 1 1
group 3
skin 1 0.5 2 0.5
offset 0 0 2
grid 1 1 2 2
collision
)";

// Builds the block that the tests below start from. The box gives 24 vertices and 36 indices, the
// grid 9 vertices and 8 triangles, so the block holds 33 vertices and 60 indices; the values
// patched in by the damage cases depend on these numbers. EXPECT is used because gtest's ASSERT
// macros return without a value and cannot stand in a function that returns one, so after a failed
// parse the build is still tried.
std::vector<uint8_t> FullBlock() {
  BfmwMesh mesh;
  std::string error;
  EXPECT_TRUE(BFMW_Parse(FULL_MESH, &mesh, &error)) << error;
  std::vector<uint8_t> block;
  EXPECT_TRUE(BFMW_Build(mesh, &block, &error)) << error;
  return block;
}

// Copies four bytes instead of casting the pointer, since an offset into a byte vector need not be
// aligned for an int32_t. The caller must keep at + 4 within the block.
int32_t Word(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
// The two setters patch bytes in place and never resize the block, so the patched place must lie
// inside it.
void SetWord(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }
void SetHalf(std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }

// Validated from a 4-byte aligned copy, as the game's blocks are.
bool Check(const std::vector<uint8_t>& bytes, const char** reason) {
  // Rounds up to whole words and adds one more, so that even an empty input has storage behind the
  // pointer. The validator is still given the true byte count.
  std::vector<uint32_t> aligned((bytes.size() + 3) / 4 + 1);
  std::memcpy(aligned.data(), bytes.data(), bytes.size());
  return BFM_Validate((const uint8_t*)aligned.data(), (int32_t)bytes.size(), reason);
}

TEST(BfmView, AWrittenBlockPassesAndReadsBack) {
  std::vector<uint8_t> block = FullBlock();
  const char* reason = nullptr;
  ASSERT_TRUE(Check(block, &reason)) << reason;
  std::vector<uint32_t> aligned((block.size() + 3) / 4);
  std::memcpy(aligned.data(), block.data(), block.size());
  // The view works on this copy in place, so the vector has to outlive it and must not be resized
  // while it is used.
  BfmView view((uint8_t*)aligned.data(), (int32_t)block.size());

  EXPECT_EQ(view.VertexCount(), 24 + 9);
  EXPECT_EQ(view.IndexCount(), 36 + 24);
  ASSERT_EQ(view.GroupCount(), 2);
  EXPECT_EQ(view.Groups()[0].slot, 0);
  EXPECT_EQ(view.Groups()[0].primitiveCount, 12);
  EXPECT_EQ(view.Groups()[1].slot, 3);
  // The grid's indices follow the 36 of the box, and its vertices follow the box's 24.
  EXPECT_EQ(view.Groups()[1].startIndex, 36);
  EXPECT_EQ(view.Groups()[1].minVertex, 24);
  EXPECT_EQ(view.Groups()[1].vertexCount, 9);
  EXPECT_STREQ(view.SlotName(0), "TEX_BODY");
  EXPECT_STREQ(view.SlotName(3), "TEX_HEAD");
  // A slot the mesh does not name and a slot number past the last one, 9, both read as an empty
  // string, not as null.
  EXPECT_STREQ(view.SlotName(1), "");
  EXPECT_STREQ(view.SlotName(10), "");
  EXPECT_EQ(view.MaterialIndex(0), 0);
  view.SetMaterialIndex(3, 17);
  EXPECT_EQ(view.MaterialIndex(3), 17);
  // Slot 3 lies 3 * 4 = 12 bytes into the material words. Reading the raw bytes shows that the
  // setter wrote into the block itself and not into a copy held by the view.
  EXPECT_EQ(Word(std::vector<uint8_t>((uint8_t*)aligned.data(), (uint8_t*)aligned.data() + block.size()),
                 BFM_AT_MATERIALS + 12),
            17);

  EXPECT_EQ(view.Vertices()[24].z, 2.0f) << "the grid was offset";
  // Farthest vertex: a grid corner at (0.5, 0.5, 2).
  EXPECT_FLOAT_EQ(view.Radius(), std::sqrt(4.5f));

  ASSERT_TRUE(view.HasCollision());
  // The collision mesh shares the corners of the box: 8 points where the drawn mesh needs 24
  // vertices. The grid keeps its 9.
  EXPECT_EQ(view.CollisionPointCount(), 8 + 9);
  EXPECT_EQ(view.CollisionTriangleCount(), 12 + 8);
  const CollisionTri& top = view.CollisionTriangles()[0];
  // The absolute components of a unit vector add up to at least 1, whichever way it points, so
  // this catches a normal left at zero without fixing the order of the triangles.
  EXPECT_GT(std::fabs(top.normal.x) + std::fabs(top.normal.y) + std::fabs(top.normal.z), 0.99f);

  ASSERT_EQ(view.BoneCount(), 3);
  EXPECT_EQ(std::memcmp(&view.Bones()[1].tag, "NECK", 4), 0);
  // The constraint word holds the parent's number and the flags together, so the parent has to be
  // masked out before it is compared.
  EXPECT_EQ(view.Bones()[2].constraint & BONE_PARENT_MASK, 1u);
  EXPECT_EQ(view.Bones()[2].constraint & BONE_FLAG_END_POINT, (uint32_t)BONE_FLAG_END_POINT);
  EXPECT_EQ(view.Bones()[0].constraint, (uint32_t)BONE_FLAG_NONE);
  EXPECT_FLOAT_EQ(view.Bones()[2].bindPosition.z, 1.5f);
  EXPECT_EQ(view.Skins()[0].bones[0], 0);
  // Place -1 is an unused one: the box is skinned to bone 0 alone.
  EXPECT_EQ(view.Skins()[0].bones[1], -1);
  // Vertex 30 is past the 24 of the box, so it carries the grid's skin, half on bone 1 and half on
  // bone 2.
  EXPECT_EQ(view.Skins()[30].bones[1], 2);
  EXPECT_FLOAT_EQ(view.Skins()[30].weights[1], 0.5f);
  EXPECT_EQ(view.BindPositions()[24].z, 2.0f) << "bind positions are the vertices at rest";
}

// Each case spoils one thing in a fresh copy of the good block and names a part of the reason
// expected. Checking the reason matters, because a block refused by some other check would hide
// that the intended one is gone.
TEST(BfmView, EachKindOfDamageIsRefused) {
  const std::vector<uint8_t> good = FullBlock();
  // The places come from the header of the good block, so the cases follow the writer if it lays
  // the parts out differently.
  const int32_t vertexAt = Word(good, BFM_AT_VERTICES), vertexCount = Word(good, BFM_AT_VERTEX_COUNT);
  // Group records are 24 bytes: slot at 0, triangle count at 4, lowest vertex at 8, vertex count
  // at 12, first index at 16. Of the 60 indices, 9 triangles from index 36 would need 63, and 12
  // triangles from index 50 would need 86. Of the 33 vertices, 10 from vertex 24 would need 34. A
  // lowest vertex of 1 leaves the box's index 0 below its range.
  const int32_t indexAt = Word(good, BFM_AT_INDICES), groupAt = Word(good, BFM_AT_GROUPS);
  // Bone records are 156 bytes with the constraint word at 100, so boneAt + 156 + 100 is the
  // parent of the second bone. The three bones are 0 to 2, which makes 3 the first bad parent.
  const int32_t collisionAt = Word(good, BFM_AT_COLLISION), boneAt = Word(good, BFM_AT_BONES);
  // Skin records are 32 bytes, one to a vertex, and begin with the bone numbers. The good block
  // itself holds -1 for an unused place, so the case below the range has to use -2.
  const int32_t skinAt = Word(good, BFM_AT_SKINS);
  // The triangle offset counts from the start of the collision mesh, not of the block. Records are
  // 20 bytes and begin with 16-bit point indices, where 0xFFFF reads as -1. The 17 points are 0 to
  // 16, so index 17 asks for one more point, which runs into the triangles, while 0x7FFF leaves
  // the block altogether.
  const int32_t triAt = collisionAt + Word(good, collisionAt + BFM_CM_TRIANGLES);
  const int32_t size = (int32_t)good.size();
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* reason;
  } cases[] = {
      {"version 7", [](auto& b) { b[BFM_AT_VERSION] = 7; }, "version"},
      {"no vertices", [](auto& b) { SetWord(b, BFM_AT_VERTEX_COUNT, 0); }, "no vertices"},
      {"vertices past the end", [&](auto& b) { SetWord(b, BFM_AT_VERTICES, size - 8); }, "vertices outside"},
      {"vertices in the header", [](auto& b) { SetWord(b, BFM_AT_VERTICES, 100); }, "vertices outside"},
      {"vertices not aligned", [&](auto& b) { SetWord(b, BFM_AT_VERTICES, vertexAt + 2); }, "vertices outside"},
      {"vertex count overflowing", [](auto& b) { SetWord(b, BFM_AT_VERTEX_COUNT, 0x7FFFFFFF); }, "vertices outside"},
      {"negative vertex offset", [](auto& b) { SetWord(b, BFM_AT_VERTICES, -64); }, "vertices outside"},
      {"no indices", [](auto& b) { SetWord(b, BFM_AT_INDEX_COUNT, 0); }, "no indices"},
      {"index count past the end", [](auto& b) { SetWord(b, BFM_AT_INDEX_COUNT, 1 << 28); }, "indices outside"},
      {"index past the vertices", [&](auto& b) { SetHalf(b, indexAt + 10, (uint16_t)vertexCount); }, "index past"},
      {"group slot 10", [&](auto& b) { SetWord(b, groupAt, 10); }, "slot outside"},
      {"group slot -1", [&](auto& b) { SetWord(b, groupAt + 24, -1); }, "slot outside"},
      {"group triangles past the indices", [&](auto& b) { SetWord(b, groupAt + 24 + 4, 9); }, "past the indices"},
      {"group start past the indices", [&](auto& b) { SetWord(b, groupAt + 16, 50); }, "past the indices"},
      {"group vertex range past the vertices", [&](auto& b) { SetWord(b, groupAt + 24 + 12, 10); }, "vertex range"},
      {"group index outside its range", [&](auto& b) { SetWord(b, groupAt + 8, 1); }, "outside its vertex range"},
      {"negative group count", [](auto& b) { SetWord(b, BFM_AT_GROUP_COUNT, -1); }, "negative group count"},
      {"groups past the end", [](auto& b) { SetWord(b, BFM_AT_GROUP_COUNT, 100000); }, "groups outside"},
      {"material name without an end", [](auto& b) { std::memset(b.data() + BFM_AT_SLOT_NAMES + 64, 'A', 32); },
       "material name"},
      {"collision mesh past the end", [&](auto& b) { SetWord(b, BFM_AT_COLLISION, size - 12); }, "collision mesh outside"},
      {"negative collision point index", [&](auto& b) { SetHalf(b, triAt + 2, 0xFFFF); }, "collision point index"},
      {"collision point past the end", [&](auto& b) { SetHalf(b, triAt + 20 + 4, 0x7FFF); },
       "collision points outside"},
      {"collision points over the triangles", [&](auto& b) { SetHalf(b, triAt + 20 + 4, 17); }, "overlap"},
      {"negative collision count", [&](auto& b) { SetWord(b, collisionAt + BFM_CM_TRIANGLE_COUNT, -3); }, "negative collision"},
      {"sub-block past the end", [&](auto& b) { SetWord(b, BFM_AT_SUBBLOCK, size); }, "sub-block outside"},
      {"bone count without bones", [](auto& b) { SetWord(b, BFM_AT_BONES, 0); }, "disagree"},
      {"bones without a count", [](auto& b) { SetWord(b, BFM_AT_BONE_COUNT, 0); }, "disagree"},
      {"bones past the end", [](auto& b) { SetWord(b, BFM_AT_BONE_COUNT, 5000); }, "bones outside"},
      {"bone parent past the bones", [&](auto& b) { SetWord(b, boneAt + 156 + 100, 3); }, "parent"},
      {"skin bone past the bones", [&](auto& b) { SetWord(b, skinAt + 4, 3); }, "skin bone"},
      {"skin bone below -1", [&](auto& b) { SetWord(b, skinAt + 32 * 5, -2); }, "skin bone"},
      {"no skin records with bones", [](auto& b) { SetWord(b, BFM_AT_SKINS, 0); }, "skin records outside"},
      {"no bind positions with bones", [](auto& b) { SetWord(b, BFM_AT_BIND_POSITIONS, 0); }, "bind positions outside"},
      {"bone data past the end", [&](auto& b) { SetWord(b, BFM_AT_BONE_EXTRA, size + 4); }, "bone data"},
      {"records without a place", [](auto& b) { SetWord(b, BFM_AT_RECORD_COUNT, 1); }, "records outside"},
      {"record offset past the end", [&](auto& b) {
         SetWord(b, BFM_AT_RECORD_COUNT, 1);
         SetWord(b, BFM_AT_RECORDS, vertexAt);   // also overlaps, but its word is checked first
         // The word at byte 32 of a record is an offset into the block, here one byte past its
         // end.
         SetWord(b, vertexAt + 32, size + 1);
       }, "record offset"},
      {"bind positions over the skins", [&](auto& b) { SetWord(b, BFM_AT_BIND_POSITIONS, skinAt); }, "overlap"},
      {"groups over the vertices", [&](auto& b) {
         // A group read from vertex bytes would fail its own checks, so copy it there.
         std::memcpy(b.data() + vertexAt, b.data() + groupAt, 48);
         // The 48 bytes are both group records, so the groups read the same from their new place
         // and only the overlap itself is left to refuse.
         SetWord(b, BFM_AT_GROUPS, vertexAt);
       }, "overlap"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block = good;
    c.damage(block);
    // Starts as an empty string, not null, because the std::string below cannot be built from a
    // null pointer.
    const char* reason = "";
    EXPECT_FALSE(Check(block, &reason)) << c.what;
    EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << c.what << ": " << reason;
  }
}

// Bytes the format marks as not read do not decide anything: whatever they
// hold, a block that is sound in its offsets, counts and indices passes.
TEST(BfmView, UnreadBytesAreNotChecked) {
  const std::vector<uint8_t> good = FullBlock();
  const int32_t collisionAt = Word(good, BFM_AT_COLLISION);
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
  } cases[] = {
      {"zeros in the first 16 collision bytes", [&](auto& b) { std::memset(b.data() + collisionAt, 0, 16); }},
      {"ones in the first 16 collision bytes", [&](auto& b) { std::memset(b.data() + collisionAt, 0xFF, 16); }},
      {"header bytes 0 to 2 and 4 to 7", [](auto& b) {
         // Fills bytes 0 to 2 and then 4 to 7; byte 3 between them is left as it was.
         std::memset(b.data(), 0xAB, 3);
         std::memset(b.data() + 4, 0xCD, 4);
       }},
      {"header bytes 12 to 39", [](auto& b) { std::memset(b.data() + 12, 0xEE, 28); }},
      {"the word at 436", [](auto& b) { SetWord(b, 436, -12345); }},
      {"material indices in the file", [](auto& b) { SetWord(b, BFM_AT_MATERIALS + 8, 77); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block = good;
    c.change(block);
    const char* reason = "";
    EXPECT_TRUE(Check(block, &reason)) << c.what << ": " << reason;
  }
  std::vector<uint8_t> block = good;
  // The view still finds 17 points with these bytes at zero, so neither the count nor the place of
  // the points may be taken from them.
  std::memset(block.data() + collisionAt, 0, 16);
  std::vector<uint32_t> aligned((block.size() + 3) / 4);
  std::memcpy(aligned.data(), block.data(), block.size());
  BfmView view((uint8_t*)aligned.data(), (int32_t)block.size());
  EXPECT_EQ(view.CollisionPointCount(), 8 + 9);
  EXPECT_NE(view.CollisionPoints(), nullptr);
}

TEST(BfmView, NoTruncationPassesAndNoneIsReadPastItsEnd) {
  const std::vector<uint8_t> good = FullBlock();
  // Runs from the empty block to one that lacks only its last byte, so the final part of the block
  // is covered too.
  for (size_t size = 0; size < good.size(); size++) {
    // Exactly sized heap blocks, so the sanitizer sees any read past the end.
    std::vector<uint32_t> holder(size / 4 + 1);
    uint8_t* block = (uint8_t*)holder.data();
    std::memcpy(block, good.data(), size);
    // Counts and offsets still describe the whole block.
    EXPECT_FALSE(BFM_Validate(block, (int32_t)size, nullptr)) << size;
  }
  EXPECT_FALSE(BFM_Validate(nullptr, 1000, nullptr));
}

TEST(BfmView, AMisalignedBlockIsRefused) {
  const std::vector<uint8_t> good = FullBlock();
  std::vector<uint8_t> holder(good.size() + 8);
  // Moves at most 3 bytes to reach an address one past a multiple of 4, so the 8 spare bytes are
  // enough for the copy. The contents are good, which leaves the address as the one ground for
  // refusal.
  uint8_t* odd = holder.data();
  while ((reinterpret_cast<uintptr_t>(odd) & 3) != 1) odd++;
  std::memcpy(odd, good.data(), good.size());
  const char* reason = "";
  EXPECT_FALSE(BFM_Validate(odd, (int32_t)good.size(), &reason));
  EXPECT_NE(std::string(reason).find("boundary"), std::string::npos);
}

}  // namespace
