// Cost of picking the cursor's block: a full board of 500 blocks (10 x 10
// columns, 5 layers) with the bevelled block collision mesh, seen from the
// play camera's usual place; every pick asks each block whether the cursor
// lies over it and keeps the nearest, as the block processes do in a frame.
//
// Not part of the build. From the repository, after building into build:
//   g++ -O2 -std=c++20 -ffp-contract=off -I. bench/pick_bench.cpp build/libzembrola_core.a
//       build/tools/libzembrola_tools.a $(pkg-config --libs sdl2 vorbisfile libmpg123)
//       -lGL -lpng -ljpeg -lz -ldl -lpthread -o /tmp/pick_bench && /tmp/pick_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "render/mesh.h"
#include "render/view.h"
#include "shell/cfg.h"
#include "shell/mem.h"
#include "tools/lib/bfm_write.h"
#include "world/det.h"
#include "world/obj.h"

namespace {

using Clock = std::chrono::steady_clock;

int32_t LoadBlock() {
  BfmwMesh mesh;
  std::string error;
  if (!BFMW_Parse("group 0\nbevelcube 1 0.08\ncollision\n", &mesh, &error)) return 0;
  std::vector<uint8_t> bytes;
  if (!BFMW_Build(mesh, &bytes, &error)) return 0;
  uint8_t* block = (uint8_t*)MEM_Alloc(bytes.size(), "bench mesh");
  std::memcpy(block, bytes.data(), bytes.size());
  return MESH_Load("BFM_BLOCK", block, (int32_t)bytes.size());
}

}  // namespace

int main() {
  Config.width = 800;
  Config.height = 600;
  VIEW_SetViewport(0, 0, 800, 600, 0.0f, 1.0f);
  MESH_Reset();
  OBJ_InitLists();
  const int32_t row = LoadBlock();
  if (!row) {
    std::fprintf(stderr, "no block mesh\n");
    return 1;
  }
  std::vector<Object*> blocks;
  for (int z = 0; z < 5; z++)
    for (int y = 0; y < 10; y++)
      for (int x = 0; x < 10; x++) {
        Object* o = OBJ_New(nullptr, &OBJ_StaticList);
        o->mesh = row;
        o->transform.position = Vector{(float)x, (float)y, (float)z};
        blocks.push_back(o);
      }
  // Where the GAME camera stands over a 10 x 10 board.
  ViewCamera.eye = Vector{4.5f, -9.5f, 9.0f};
  ViewCamera.direction = Vector{0.0f, 14.0f, -7.0f};
  VEC_Normalise(ViewCamera.direction);
  ViewCamera.up = Vector{0.0f, 0.0f, 1.0f};
  VEC_Orthonormalise(ViewCamera.direction, ViewCamera.up);
  VIEW_Apply();

  // Cursor positions over the board and beside it, one per frame.
  std::vector<std::pair<float, float>> cursors;
  for (int i = 0; i < 400; i++) cursors.push_back({0.15f + 0.7f * (float)((i * 37) % 100) / 100.0f,
                                                   0.1f + 0.8f * (float)((i * 53) % 100) / 100.0f});
  int picked = 0;
  std::vector<double> rounds;
  for (int round = 0; round < 20; round++) {
    const Clock::time_point start = Clock::now();
    for (const auto& c : cursors)
      if (DET_PickNearest(c.first, c.second, blocks.data(), (int32_t)blocks.size(), nullptr)) picked++;
    rounds.push_back(std::chrono::duration<double>(Clock::now() - start).count() / (double)cursors.size());
  }
  std::sort(rounds.begin(), rounds.end());
  std::printf("500 blocks, %zu picks a round, %d picked in all\n", cursors.size(), picked);
  std::printf("a pick: best %.1f us, median %.1f us, worst round %.1f us\n", rounds.front() * 1e6,
              rounds[rounds.size() / 2] * 1e6, rounds.back() * 1e6);
  return 0;
}
