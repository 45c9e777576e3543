// Cost of the puppets a frame: 20 skinned puppets of 1,000 vertices (20
// bones, two bones a vertex) stepped through a looping animation and
// skinned into their mesh copies, as the world update and the draw do.
//
// Not part of the build. From the repository, after building into build:
//   g++ -O2 -std=c++20 -ffp-contract=off -I. bench/pup_bench.cpp build/libzembrola_core.a
//       build/tools/libzembrola_tools.a $(pkg-config --libs sdl2 vorbisfile libmpg123)
//       -lGL -lpng -ljpeg -lz -ldl -lpthread -o /tmp/pup_bench && /tmp/pup_bench
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "effects/bone.h"
#include "effects/pup.h"
#include "render/mesh.h"
#include "shell/app.h"
#include "shell/mem.h"
#include "tools/lib/bfm_write.h"
#include "tools/lib/pan_write.h"
#include "world/obj.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int PUPPETS = 20, VERTICES = 1000, BONES = 20, FRAMES = 2000;

// A chain of bones along y, each at its parent's end; vertices spread along
// it, each on the two bones nearest it.
BfmwMesh Chain() {
  BfmwMesh mesh;
  for (int b = 0; b < BONES; b++) {
    BfmwBone bone;
    bone.tag = "LINK";
    bone.parent = b == 0 ? 0 : (uint32_t)(b - 1);
    bone.flags = b == 0 ? BFMW_BONE_NONE : BFMW_BONE_END;
    bone.position[1] = (float)b;
    mesh.bones.push_back(bone);
  }
  mesh.groups.push_back(BfmwGroup{});
  for (int v = 0; v < VERTICES; v++) {
    BfmwVertex vertex;
    const float along = (float)v * (float)BONES / (float)VERTICES;
    vertex.position[0] = std::sin((float)v) * 0.3f;
    vertex.position[1] = along;
    vertex.position[2] = std::cos((float)v) * 0.3f;
    mesh.vertices.push_back(vertex);
    BfmwSkin skin;
    const int b = std::min((int)along, BONES - 1);
    skin.bones[0] = b;
    skin.weights[0] = 0.7f;
    skin.bones[1] = std::min(b + 1, BONES - 1);
    skin.weights[1] = 0.3f;
    mesh.skins.push_back(skin);
  }
  for (uint32_t i = 0; i + 2 < (uint32_t)VERTICES; i += 3) mesh.groups[0].indices.insert(mesh.groups[0].indices.end(), {i, i + 1, i + 2});
  return mesh;
}

// Every link bends back and forth about its own x axis.
PanwAnim Wave() {
  PanwAnim anim;
  anim.boneCount = BONES;
  for (int k = 0; k < 4; k++) {
    PanwKey key;
    key.time = 0.5f * (float)k;
    const float a = k == 1 ? 0.3f : k == 3 ? -0.3f : 0.0f;
    for (int b = 0; b < BONES; b++)
      key.bones.push_back({0, std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 1, 1, 1});
    anim.keys.push_back(key);
  }
  return anim;
}

uint8_t* Tracked(const std::vector<uint8_t>& bytes) {
  uint8_t* block = (uint8_t*)MEM_Alloc(bytes.size(), "bench");
  std::memcpy(block, bytes.data(), bytes.size());
  return block;
}

}  // namespace

int main() {
  MAT_InitIdentity();
  MESH_Reset();
  PUP_Reset();
  OBJ_InitLists();
  std::vector<uint8_t> meshBytes, animBytes;
  std::string error;
  if (!BFMW_Build(Chain(), &meshBytes, &error) || !PANW_Build(Wave(), &animBytes, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const int32_t row = MESH_Load("BFM_CHAIN", Tracked(meshBytes), (int32_t)meshBytes.size());
  const int32_t anim = PUP_RegisterAnim("PAN_WAVE", Tracked(animBytes), (int32_t)animBytes.size());
  std::vector<Object*> puppets;
  for (int i = 0; i < PUPPETS; i++) {
    Object* obj = OBJ_New(nullptr, nullptr);
    obj->state = OBJ_STATE_RUNNING;
    obj->transform.position = Vector{(float)i, 0, 0};
    OBJ_Current = obj;
    OBJ_SetMesh(obj, row, true);
    PUP_SetAnim(anim, false);
    obj->puppet->time = 0.1f * (float)i;
    puppets.push_back(obj);
  }
  if (!row || !anim || !puppets.back()->puppet) {
    std::fprintf(stderr, "set-up failed\n");
    return 1;
  }
  std::vector<double> frames;
  FrameTimer.scaledFrameSeconds = 1.0f / 60.0f;
  for (int f = 0; f < FRAMES; f++) {
    const Clock::time_point start = Clock::now();
    PUP_UpdateAll();
    for (Object* obj : puppets) {
      OBJ_Current = obj;
      PUP_Skin();
    }
    frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(frames.begin(), frames.end());
  std::printf("%d puppets x %d vertices (%d bones, 2 a vertex): update + skin per frame median %.3f ms, "
              "best %.3f ms, 99th percentile %.3f ms over %d frames\n",
              PUPPETS, VERTICES, BONES, frames[frames.size() / 2], frames.front(),
              frames[frames.size() * 99 / 100], FRAMES);
  OBJ_DestroyAll();
  return 0;
}
