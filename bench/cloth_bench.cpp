// Cost of the arcade room's cloth and water: the room chunk as the build
// writes it (four 6 x 12 banners, two tanks of 18 x 9 water nodes with
// drips), started as a level starts it; one frame = the object pass (the
// water processes relax and queue their surfaces, the room's other objects
// wait) and the cloth update (each banner relaxed and queued). Materials
// are made for the queues; no device.
//
// Not part of the build. From the repository, after building into build:
//   g++ -O2 -std=c++20 -ffp-contract=off -I. bench/cloth_bench.cpp build/libzembrola_core.a
//       $(pkg-config --libs sdl2 vorbisfile libmpg123) -lGL -lpng -ljpeg -lz -ldl -lpthread
//       -o /tmp/cloth_bench && /tmp/cloth_bench build/content/gen/chunks/room01.lvl
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "effects/cloth.h"
#include "effects/water.h"
#include "render/mtl.h"
#include "shell/app.h"
#include "shell/mem.h"
#include "world/area.h"
#include "world/lvl.h"
#include "world/obj.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

void Report(const char* what, std::vector<double> t) {
  std::sort(t.begin(), t.end());
  std::printf("%-26s median %.3f ms, best %.3f ms, 99th %.3f ms a frame\n", what, t[t.size() / 2], t.front(),
              t[t.size() * 99 / 100]);
}

}  // namespace

int main(int argc, char** argv) {
  constexpr int FRAMES = 3000;
  if (argc != 2) return std::printf("usage: cloth_bench room01.lvl\n"), 2;
  std::ifstream file(argv[1], std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return std::printf("%s cannot be read\n", argv[1]), 1;
  uint8_t* block = (uint8_t*)MEM_Alloc(bytes.size() + 1, "bench chunk");
  std::memcpy(block, bytes.data(), bytes.size());
  block[bytes.size()] = 0;

  MEM_F_Init();
  MTL_Init();
  for (const char* name : {"MTL_BANNER_RED", "MTL_BANNER_BLUE", "MTL_WATER"})
    MTL_Create(name, MTL_KIND_QUAD_PNCT, MTL_GetOrder("ALPHA"));
  OBJ_InitLists();
  AREA_Reset();
  CLOTH_ClearAll();
  if (!LVL_Register(block, (int32_t)bytes.size(), "LVL_ROOM01")) return std::printf("the chunk is refused\n"), 1;
  LVL_Start("ROOM01");
  FrameTimer.scaledFrameSeconds = 1.0f / 60.0f;
  FrameTimer.timeScale = 1.0f;
  OBJ_UpdateAll(false);   // the first pass builds the cloth and water

  int cloths = 0, waters = 0, nodes = 0;
  for (const Cloth& c : Cloths) cloths += c.active;
  for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next)
    if (o->process == WATER_Process && o->buffer) {
      waters++;
      nodes += ((const WaterGrid*)o->buffer)->count;
    }
  std::printf("%d cloths, %d water surfaces of %d nodes in all, %d frames\n", cloths, waters, nodes, FRAMES);

  std::vector<double> pass, cloth, frame;
  for (int f = 0; f < FRAMES; f++) {
    MTL_ClearAll();
    MEM_F_Reset();
    const auto a = Clock::now();
    OBJ_UpdateAll(false);
    const auto b = Clock::now();
    CLOTH_UpdateAll();
    const auto c = Clock::now();
    pass.push_back(Ms(a, b));
    cloth.push_back(Ms(b, c));
    frame.push_back(Ms(a, c));
  }
  Report("object pass (water):", pass);
  Report("cloth update:", cloth);
  Report("both:", frame);
  return 0;
}
