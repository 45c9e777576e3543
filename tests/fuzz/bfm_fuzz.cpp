// libFuzzer target for the mesh-block view: any bytes, validated as a block;
// a block that passes is walked through every array the view gives, to the
// counts it gives, so a check that lets a bad offset through shows up as a
// read past the end.
// fuzz-sources: render/bfm.cpp
// fuzz-seeds: build/content/gen/meshes/*.bfm build-fuzz/seeds/bfm/*
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/bfm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  // Exactly the input's size (so a read past it is caught), on the heap's
  // boundary as the game's blocks are.
  uint8_t* block = (uint8_t*)std::malloc(size ? size : 1);
  if (!block) return 0;
  std::memcpy(block, data, size);
  // Seed a valid version byte now and then, so the fuzzer passes the first checks.
  if (size > 3 && (data[0] & 1)) block[BFM_AT_VERSION] = BFM_VERSION;
  const char* reason = nullptr;
  if (BFM_Validate(block, (int32_t)size, &reason)) {
    BfmView view(block, (int32_t)size);
    volatile float sink = view.Radius();
    const PNCT_Vect* v = view.Vertices();
    for (int32_t i = 0; i < view.VertexCount(); i++) sink = sink + v[i].x + v[i].v;
    const uint16_t* idx = view.Indices();
    for (int32_t i = 0; i < view.IndexCount(); i++) sink = sink + v[idx[i]].y;
    const DrawGroup* groups = view.Groups();
    for (int32_t g = 0; g < view.GroupCount(); g++) {
      sink = sink + (float)view.MaterialIndex(groups[g].slot);
      for (int32_t i = 0; i < groups[g].primitiveCount * 3; i++) sink = sink + v[idx[groups[g].startIndex + i]].z;
      for (int32_t i = 0; i < groups[g].indexCount; i++) sink = sink + v[idx[groups[g].startIndex + i]].z;
      for (int32_t k = groups[g].minVertex; k < groups[g].minVertex + groups[g].vertexCount; k++) sink = sink + v[k].nx;
    }
    for (int32_t s = 0; s < BFM_SLOTS; s++) sink = sink + (float)std::strlen(view.SlotName(s));
    if (view.HasCollision()) {
      const Vector* p = view.CollisionPoints();
      CollisionTri* t = view.CollisionTriangles();
      for (int32_t i = 0; i < view.CollisionTriangleCount(); i++) {
        t[i].edgeFlags = 1;   // the collision code writes these
        for (int16_t c : t[i].points) sink = sink + p[c].x;
      }
    }
    MeshBone* bones = view.Bones();
    for (int32_t b = 0; b < view.BoneCount(); b++) {
      bones[b].bindUp.z = 1;   // the skinning code writes these
      sink = sink + bones[bones[b].constraint & BONE_PARENT_MASK].length;
    }
    if (view.BoneCount() > 0) {
      const SkinRecord* skins = view.Skins();
      const Vector* bind = view.BindPositions();
      for (int32_t i = 0; i < view.VertexCount(); i++) {
        sink = sink + bind[i].x;
        for (int32_t b : skins[i].bones)
          if (b >= 0) sink = sink + bones[b].limit1;
      }
    }
    (void)sink;
  }
  std::free(block);
  return 0;
}
