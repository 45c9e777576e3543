// Mesh blocks: the one validation a block passes before it is used, and the
// view that resolves its stored offsets. Nothing reads a block past its end,
// and the arrays that game code rewrites (vertices, bones, collision flags)
// cannot overlap the counts and indices that bound those reads.
#include "render/bfm.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "shell/lmo.h"

/*---- validation ----*/

namespace {

// Checks a raw mesh block once and then hands out typed pointers straight into it. BFM_Validate
// goes part by part: it tests where an array lies, records its span, and only then reads the
// contents and compares them with the counts; the overlap test comes last, when all spans are
// known. BfmView copies nothing and does only light checks of its own, so it relies on a block
// that has passed. Its pointers hold only as long as the block stays in place.
struct Span {
  // Half open: end is the first byte after the part, so parts that merely touch do not overlap.
  int64_t start, end;
};

// The parts found so far; they must not overlap.
struct SpanList {
  // BFM_Validate adds at most 12 spans. Another kind of part needs room here too, since a span
  // past the 16th is not recorded and would escape the overlap test.
  Span    spans[16];
  int32_t count = 0;
  void Add(int64_t start, int64_t length) {
    // Empty parts take up no bytes and are left out.
    if (length > 0 && count < 16) spans[count++] = {start, start + length};
  }
  // After sorting by start, comparing neighbours is enough: if any two spans overlap, some
  // neighbouring pair does too. Spans 0..100 and 100..160 pass; 0..100 and 96..160 do not. The
  // sort reorders the list in place.
  bool Disjoint() {
    std::sort(spans, spans + count, [](const Span& a, const Span& b) { return a.start < b.start; });
    for (int32_t i = 1; i < count; i++)
      if (spans[i].start < spans[i - 1].end) return false;
    return true;
  }
};

// An array of count elements at offset: past the header, aligned, inside.
bool BFM_ArrayFits(int64_t offset, int64_t count, int64_t element, int64_t align, int32_t size) {
  // A negative offset fails the header test.
  if (count < 0 || offset < BFM_HEADER_SIZE || offset % align != 0) return false;
  // Done in 64 bits, so 32-bit counts from the block cannot overflow the product. In a block of
  // 1000 bytes, 5 elements of 12 at 940 end at exactly 1000 and fit; 6 would end at 1012.
  return offset + count * element <= size;
}

}  // namespace

bool BFM_Validate(const uint8_t* block, int32_t size, const char** reason) {
  const char* dummy;
  // Callers that want no reason get a local to write to, so fail need not test for null.
  if (!reason) reason = &dummy;
  auto fail = [reason](const char* why) {
    *reason = why;
    return false;
  };
  // Must come first: the header fields below are read without any further size test.
  if (!block || size < BFM_HEADER_SIZE) return fail("shorter than its header");
  // The arrays are used in place through typed pointers, and an aligned offset gives an aligned
  // address only if the block itself is aligned.
  if ((reinterpret_cast<uintptr_t>(block) & 3) != 0) return fail("block not on a 4-byte boundary");
  if (block[BFM_AT_VERSION] != BFM_VERSION) return fail("version is not 8");

  SpanList spans;
  spans.Add(0, BFM_HEADER_SIZE);

  // SlotName gives these out as C strings, so each needs its zero byte within its own field, or a
  // reader would run on into the next.
  for (int32_t s = 0; s < BFM_SLOTS; s++)
    if (!std::memchr(block + BFM_AT_SLOT_NAMES + s * BFM_SLOT_NAME_SIZE, 0, BFM_SLOT_NAME_SIZE))
      return fail("material name without an end");

  // Vertices and indices: a zero-length device buffer cannot be made.
  const int64_t vertexAt = LMO_Word(block, BFM_AT_VERTICES), vertexCount = LMO_Word(block, BFM_AT_VERTEX_COUNT);
  if (vertexCount <= 0) return fail("no vertices");
  if (!BFM_ArrayFits(vertexAt, vertexCount, sizeof(PNCT_Vect), 4, size)) return fail("vertices outside the block");
  spans.Add(vertexAt, vertexCount * (int64_t)sizeof(PNCT_Vect));

  const int64_t indexAt = LMO_Word(block, BFM_AT_INDICES), indexCount = LMO_Word(block, BFM_AT_INDEX_COUNT);
  if (indexCount <= 0) return fail("no indices");
  if (!BFM_ArrayFits(indexAt, indexCount, 2, 2, size)) return fail("indices outside the block");
  spans.Add(indexAt, indexCount * 2);
  uint16_t index;
  // Testing every index here is what lets later code use them on the vertex array without a check.
  for (int64_t i = 0; i < indexCount; i++) {
    std::memcpy(&index, block + indexAt + i * 2, 2);
    if (index >= vertexCount) return fail("index past the vertices");
  }

  const int64_t groupAt = LMO_Word(block, BFM_AT_GROUPS), groupCount = LMO_Word(block, BFM_AT_GROUP_COUNT);
  if (groupCount < 0) return fail("negative group count");
  if (groupCount > 0) {
    if (!BFM_ArrayFits(groupAt, groupCount, sizeof(DrawGroup), 4, size)) return fail("groups outside the block");
    spans.Add(groupAt, groupCount * (int64_t)sizeof(DrawGroup));
    for (int64_t g = 0; g < groupCount; g++) {
      DrawGroup group;
      std::memcpy(&group, block + groupAt + g * (int64_t)sizeof(DrawGroup), sizeof group);
      if (group.slot < 0 || group.slot >= BFM_SLOTS) return fail("group slot outside 0..9");
      if (group.primitiveCount < 0 || group.indexCount < 0 || group.startIndex < 0 || group.minVertex < 0 ||
          group.vertexCount < 0)
        return fail("negative group field");
      // Three indices to a primitive. The group's own indexCount may differ, so the larger of the
      // two must fit: 4 primitives with an indexCount of 10 need 12 indices from startIndex on.
      const int64_t drawn = 3 * (int64_t)group.primitiveCount;
      if (group.startIndex + std::max<int64_t>(drawn, group.indexCount) > indexCount)
        return fail("group past the indices");
      if ((int64_t)group.minVertex + group.vertexCount > vertexCount) return fail("group vertex range past the vertices");
      const int64_t used = std::max<int64_t>(drawn, group.indexCount);
      for (int64_t i = 0; i < used; i++) {
        std::memcpy(&index, block + indexAt + (group.startIndex + i) * 2, 2);
        // The group's indices must also stay within the vertex range it states: minVertex 10 with
        // vertexCount 5 allows 10 to 14 only.
        if (index < group.minVertex || index >= (int64_t)group.minVertex + group.vertexCount)
          return fail("group index outside its vertex range");
      }
    }
  }

  const int64_t collisionAt = LMO_Word(block, BFM_AT_COLLISION);
  // Offset 0 means there is no collision mesh. The offsets inside the mesh count from its own
  // header, not from the block's start, so collisionAt is added to each.
  if (collisionAt != 0) {
    if (!BFM_ArrayFits(collisionAt, 1, BFM_CM_HEADER_SIZE, 4, size)) return fail("collision mesh outside the block");
    spans.Add(collisionAt, BFM_CM_HEADER_SIZE);
    // Its first 16 bytes are not read: the points the triangles name are
    // what must lie inside the block.
    const int64_t pointAt = collisionAt + LMO_Word(block, collisionAt + BFM_CM_POINTS);
    const int64_t triCount = LMO_Word(block, collisionAt + BFM_CM_TRIANGLE_COUNT);
    const int64_t triAt = collisionAt + LMO_Word(block, collisionAt + BFM_CM_TRIANGLES);
    if (triCount < 0) return fail("negative collision count");
    // With no triangles the two array offsets go unchecked; the view matches this by giving null
    // for both arrays then.
    if (triCount > 0) {
      if (!BFM_ArrayFits(triAt, triCount, sizeof(CollisionTri), 4, size))
        return fail("collision triangles outside the block");
      spans.Add(triAt, triCount * (int64_t)sizeof(CollisionTri));
      // The number of points is worked out from the triangles as the highest index plus one:
      // indices 0, 4 and 2 mean 5 points. CollisionPointCount in the view counts the same way.
      int64_t pointCount = 0;
      for (int64_t t = 0; t < triCount; t++) {
        CollisionTri tri;
        std::memcpy(&tri, block + triAt + t * (int64_t)sizeof tri, sizeof tri);
        for (int16_t p : tri.points) {
          if (p < 0) return fail("collision point index out of range");
          if (p >= pointCount) pointCount = p + 1;
        }
      }
      if (!BFM_ArrayFits(pointAt, pointCount, sizeof(Vector), 4, size)) return fail("collision points outside the block");
      spans.Add(pointAt, pointCount * (int64_t)sizeof(Vector));
    }
  }

  const int64_t subAt = LMO_Word(block, BFM_AT_SUBBLOCK);
  if (subAt != 0) {
    if (!BFM_ArrayFits(subAt, 1, BFM_SUBBLOCK_HEADER_SIZE, 4, size)) return fail("sub-block outside the block");
    spans.Add(subAt, BFM_SUBBLOCK_HEADER_SIZE);
    // These two offsets count from the sub-block. Only where they point is tested, not how much is
    // there, and the very end of the block is allowed.
    for (int32_t at : {8, 16}) {
      const int64_t target = subAt + LMO_Word(block, subAt + at);
      if (target < 0 || target > size) return fail("sub-block offset outside the block");
    }
  }

  const int64_t boneCount = LMO_Word(block, BFM_AT_BONE_COUNT), boneAt = LMO_Word(block, BFM_AT_BONES);
  if (boneCount < 0) return fail("negative bone count");
  // Either both are zero or neither is, so code may take one as a sign of the other.
  if ((boneCount > 0) != (boneAt != 0)) return fail("bone count and bone array disagree");
  if (boneCount > 0) {
    if (!BFM_ArrayFits(boneAt, boneCount, sizeof(MeshBone), 4, size)) return fail("bones outside the block");
    spans.Add(boneAt, boneCount * (int64_t)sizeof(MeshBone));
    for (int64_t b = 0; b < boneCount; b++) {
      uint32_t constraint;
      std::memcpy(&constraint, block + boneAt + b * (int64_t)sizeof(MeshBone) + offsetof(MeshBone, constraint), 4);
      // The parent's number shares its word with other bits, so it is masked out before it is
      // compared.
      if ((constraint & BONE_PARENT_MASK) >= boneCount) return fail("bone parent out of range");
    }
    // Both arrays run parallel to the vertices, one element for each, so vertexCount bounds them;
    // they are required only when there are bones.
    const int64_t skinAt = LMO_Word(block, BFM_AT_SKINS), bindAt = LMO_Word(block, BFM_AT_BIND_POSITIONS);
    if (!BFM_ArrayFits(skinAt, vertexCount, sizeof(SkinRecord), 4, size)) return fail("skin records outside the block");
    spans.Add(skinAt, vertexCount * (int64_t)sizeof(SkinRecord));
    if (!BFM_ArrayFits(bindAt, vertexCount, sizeof(Vector), 4, size)) return fail("bind positions outside the block");
    spans.Add(bindAt, vertexCount * (int64_t)sizeof(Vector));
    for (int64_t v = 0; v < vertexCount; v++) {
      SkinRecord skin;
      std::memcpy(&skin, block + skinAt + v * (int64_t)sizeof skin, sizeof skin);
      // Besides the numbers of real bones, -1 passes, so users of a record must test for it before
      // they index the bones.
      for (int32_t bone : skin.bones)
        if (bone < -1 || bone >= boneCount) return fail("skin bone out of range");
    }
    // Only the start of this data is checked. Its length is not known here, so it gets no span and
    // takes no part in the overlap test.
    const int64_t extraAt = LMO_Word(block, BFM_AT_BONE_EXTRA);
    if (extraAt != 0 && (extraAt < BFM_HEADER_SIZE || extraAt > size)) return fail("bone data outside the block");
  }

  const int64_t recordCount = LMO_Word(block, BFM_AT_RECORD_COUNT), recordAt = LMO_Word(block, BFM_AT_RECORDS);
  if (recordCount < 0) return fail("negative record count");
  if (recordCount > 0) {
    if (!BFM_ArrayFits(recordAt, recordCount, BFM_RECORD_SIZE, 4, size)) return fail("records outside the block");
    spans.Add(recordAt, recordCount * BFM_RECORD_SIZE);
    for (int64_t r = 0; r < recordCount; r++) {
      // Unlike the collision offsets, this one counts from the start of the block; both 0 and the
      // block's end are accepted.
      const int64_t target = LMO_Word(block, recordAt + r * BFM_RECORD_SIZE + 32);
      if (target < 0 || target > size) return fail("record offset outside the block");
    }
  }

  if (!spans.Disjoint()) return fail("parts overlap");
  *reason = "";
  return true;
}

/*---- the view ----*/

int32_t BfmView::Word(int32_t at) const {
  // A view without a block, or a field outside it, reads as 0, the same value that marks an absent
  // part. The functions below lean on this instead of testing base themselves.
  if (!base || at < 0 || at + 4 > bytes) return 0;
  return LMO_Word(base, at);
}

// Gives null for offset 0 and for an offset at or past the end. Without a block Word gives 0, so
// base is never added to when null.
uint8_t* BfmView::At(int32_t fieldAt) const {
  const int32_t offset = Word(fieldAt);
  return offset > 0 && offset < bytes ? base + offset : nullptr;
}

float BfmView::Radius() const {
  if (!base) return 0.0f;
  float r;
  // Copied as bytes, which reads the float without treating block memory as a float object.
  std::memcpy(&r, base + BFM_AT_RADIUS, 4);
  return r;
}

// A bad slot gives an empty string, never null. A good one points into the block, where validation
// has made sure of the zero byte.
const char* BfmView::SlotName(int32_t slot) const {
  if (!base || slot < 0 || slot >= BFM_SLOTS) return "";
  return (const char*)base + BFM_AT_SLOT_NAMES + slot * BFM_SLOT_NAME_SIZE;
}

int32_t BfmView::MaterialIndex(int32_t slot) const {
  if (slot < 0 || slot >= BFM_SLOTS) return 0;
  return Word(BFM_AT_MATERIALS + slot * 4);
}

// Writes into the block itself, so every view of the same block sees the new index. A bad slot is
// ignored.
void BfmView::SetMaterialIndex(int32_t slot, int32_t index) {
  if (!base || slot < 0 || slot >= BFM_SLOTS) return;
  std::memcpy(base + BFM_AT_MATERIALS + slot * 4, &index, 4);
}

// Walks all the triangles on each call because no count is read from the block; keep the result
// instead of calling this in a loop. Gives 0 without triangles.
int32_t BfmView::CollisionPointCount() const {
  const CollisionTri* tris = CollisionTriangles();
  int32_t count = 0;
  for (int32_t t = 0; tris && t < CollisionTriangleCount(); t++)
    for (int16_t p : tris[t].points)
      if (p >= count) count = p + 1;
  return count;
}

// Adds the mesh's offset and then the array's offset within the mesh: a mesh at 400 with points at
// 48 gives base + 448. The triangle count is tested because validation leaves this offset
// unchecked when it is 0.
Vector* BfmView::CollisionPoints() const {
  const int32_t at = Word(BFM_AT_COLLISION);
  return at && CollisionTriangleCount() > 0 ? (Vector*)(base + at + Word(at + BFM_CM_POINTS)) : nullptr;
}

int32_t BfmView::CollisionTriangleCount() const {
  const int32_t at = Word(BFM_AT_COLLISION);
  // The test of at matters: without a collision mesh the sum would name a field in the block's own
  // header.
  return at ? Word(at + BFM_CM_TRIANGLE_COUNT) : 0;
}

CollisionTri* BfmView::CollisionTriangles() const {
  const int32_t at = Word(BFM_AT_COLLISION);
  return at && CollisionTriangleCount() > 0 ? (CollisionTri*)(base + at + Word(at + BFM_CM_TRIANGLES)) : nullptr;
}
