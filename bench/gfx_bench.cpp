// Cost of a frame on the OpenGL device: 20,000 lit, textured, fogged
// triangles in 200 material batches (each its own texture, blend and world
// matrix, drawn from vertex and index buffers) at 800x600, through the
// state cache as the materials do it. Prints the median frame time.
//
// Not part of the build. From the repository, after building into build-d:
//   g++ -O2 -std=c++20 -ffp-contract=off -I. bench/gfx_bench.cpp build-d/libzembrola_core.a
//       $(pkg-config --libs sdl2 vorbisfile libmpg123) -lGL -lpng -ljpeg -lz -ldl -lpthread
//       -o /tmp/gfx_bench && xvfb-run -a -s "-screen 0 1280x1024x24" /tmp/gfx_bench
// The share of our code against Mesa's: perf record -g /tmp/gfx_bench, then
// perf report --sort dso.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/d3dx.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "render/dev.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t W = 800, H = 600;
constexpr int BATCHES = 200, TRIANGLES = 100, FRAMES = 300;
constexpr int COLUMNS = 10, ROWS = 5;   // 50 quads = 100 triangles a batch

struct PNCT {
  float x, y, z, nx, ny, nz;
  uint32_t colour;
  float u, v;
};

struct Batch {
  GfxTexture* texture;
  int32_t blend;
  float world[16];
};

}  // namespace

int main() {
  if (!WND_InitSystem()) return std::printf("no display: %s\n", WND_LastError()), 1;
  PlatformWindow* window = WND_Create(u"gfx bench", 0);
  GfxSystem* system = GFX_Direct3DCreate(GFX_SDK_VERSION);
  GfxPresentParameters pp;
  pp.backBufferWidth = W;
  pp.backBufferHeight = H;
  pp.backBufferFormat = GFXFMT_X8R8G8B8;
  pp.backBufferCount = 1;
  pp.swapEffect = GFX_SWAP_COPY;   // no wait for the display
  pp.window = window;
  pp.windowed = 1;
  pp.enableAutoDepthStencil = 1;
  pp.autoDepthStencilFormat = GFXFMT_D16;
  if (!system || GFX_Failed(system->CreateDevice(0, GFX_DEVTYPE_HAL, window, 0, &pp, &DEV_Device)))
    return std::printf("no device\n"), 1;
  DEV_Device->Reset(&pp);
  WND_SetClientSize(window, W, H);
  WND_Show(window);

  // One grid patch shared by every batch: 11 x 6 vertices facing the viewer.
  std::vector<PNCT> vertices;
  for (int y = 0; y <= ROWS; y++)
    for (int x = 0; x <= COLUMNS; x++)
      vertices.push_back({x * 0.4f, 0.0f, y * 0.4f, 0, -1, 0, 0xFF808080u + (uint32_t)(x * 8) * 0x10000u,
                          x / (float)COLUMNS, y / (float)ROWS});
  std::vector<uint16_t> indices;
  for (int y = 0; y < ROWS; y++)
    for (int x = 0; x < COLUMNS; x++) {
      const uint16_t a = (uint16_t)(y * (COLUMNS + 1) + x), b = a + 1, c = a + COLUMNS + 1, d = c + 1;
      indices.insert(indices.end(), {d, c, a, d, a, b});   // clockwise as seen (world x runs leftwards)
    }
  GfxVertexBuffer* vb = nullptr;
  GfxIndexBuffer* ib = nullptr;
  DEV_Device->CreateVertexBuffer((uint32_t)(vertices.size() * sizeof(PNCT)), GFXUSAGE_WRITEONLY, GFXFVF_PNCT,
                                 GFXPOOL_DEFAULT, &vb);
  DEV_Device->CreateIndexBuffer((uint32_t)(indices.size() * 2), GFXUSAGE_WRITEONLY, GFXFMT_INDEX16, GFXPOOL_DEFAULT,
                                &ib);
  void* p = nullptr;
  vb->Lock(0, 0, &p, GFXLOCK_DISCARD);
  std::memcpy(p, vertices.data(), vertices.size() * sizeof(PNCT));
  vb->Unlock();
  ib->Lock(0, 0, &p, GFXLOCK_DISCARD);
  std::memcpy(p, indices.data(), indices.size() * 2);
  ib->Unlock();

  // 200 batches in a 20 x 10 wall, each with its own 64 x 64 texture.
  std::vector<Batch> batches;
  std::vector<uint8_t> pixels(64 * 64 * 4);
  for (int i = 0; i < BATCHES; i++) {
    for (size_t k = 0; k < pixels.size(); k += 4) {
      pixels[k] = (uint8_t)(i * 37);
      pixels[k + 1] = (uint8_t)(k * 3);
      pixels[k + 2] = (uint8_t)(255 - i);
      pixels[k + 3] = (uint8_t)((k / 4) % 7 == 0 ? 0 : 255);
    }
    Batch b;
    DEV_Device->CreateTexture(64, 64, GFXFMT_A8R8G8B8, pixels.data(), &b.texture);
    b.blend = i % 4 == 3 ? 7 : 0;
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, (i % 20) * 4.2f - 42.0f, (float)(i % 3), (i / 20) * 2.2f - 11.0f, 1};
    std::memcpy(b.world, m, sizeof m);
    batches.push_back(b);
  }

  DxMatrix projection, view;
  D3DXMatrixPerspectiveFovLH(&projection, 0.7853982f, (float)W / H, 0.1f, 500.0f);
  const DxVec3 eye = {0, -50, 0}, at = {0, 0, 0}, up = {0, 0, 1};
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);

  std::vector<double> times;
  for (int frame = 0; frame < FRAMES; frame++) {
    const Clock::time_point start = Clock::now();
    DEV_Device->BeginScene();
    DEV_Device->SetViewport({0, 0, W, H, 0.0f, 1.0f});
    DEV_Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    DEV_Device->SetTransform(GFXTS_PROJECTION, &projection.m[0][0]);
    DEV_Device->SetTransform(GFXTS_VIEW, &view.m[0][0]);
    DEV_SetDefaultStates();
    DEV_SetRenderState(GFXRS_LIGHTING, 1);
    DEV_SetAmbient(0.2f, 0.2f, 0.25f);
    DEV_SetPointLight({0, -10, 5}, 25, 1, 0.9f, 0.8f, 0.1f, 0.1f, 0.1f, 0, 0, 0, 0);
    DEV_SetDirLight({0.3f, 0.8f, -0.5f}, 0.5f, 0.5f, 0.6f, 0, 0, 0, 1);
    DEV_SetFogRange(40, 80, 0.1f, 0.1f, 0.2f);
    DEV_SetRenderState(GFXRS_FOGENABLE, 1);
    for (const Batch& b : batches) {
      // What a chunk material's apply and render do.
      DEV_Device->SetTexture(0, b.texture);
      DEV_SetBlend(b.blend);
      DEV_SetCull(true);
      DEV_SetZBuffer(true);
      DEV_SetFVF(GFXFVF_PNCT);
      DEV_Device->SetStreamSource(0, vb, sizeof(PNCT));
      DEV_Device->SetIndices(ib, 0);
      DEV_Device->SetTransform(GFXTS_WORLD, b.world);
      DEV_Device->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, (uint32_t)vertices.size(), 0, TRIANGLES);
    }
    DEV_Device->EndScene();
    DEV_Device->Present();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    WND_FlushMessages();
  }

  std::vector<uint32_t> shot(W * H);
  DEV_Device->ReadBackBuffer(shot.data(), W, H);
  size_t lit = 0;
  for (uint32_t s : shot) lit += (s & 0xFFFFFF) != 0;
  std::sort(times.begin(), times.end());
  std::printf("%d triangles in %d batches at %ux%u: median %.2f ms, best %.2f ms, worst %.2f ms (%.0f%% of pixels drawn)\n",
              BATCHES * TRIANGLES, BATCHES, W, H, times[times.size() / 2], times.front(), times.back(),
              100.0 * lit / shot.size());
  return 0;
}
