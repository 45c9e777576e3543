// Cost of a board-sized frame on the OpenGL device, side by side with the
// device as it was before it sent only what changed ("before"), in one run:
// N cubes of 12 triangles, each its own draw with its own world matrix, in
// five chunk materials (each its own texture) drawn from vertex and index
// buffers, lit by a directional and a point light and fogged; then eight
// draws of screen quads in two materials. Everything goes through the state
// cache exactly as the materials' Render does it. 800x600 under Xvfb.
//
// Per frame (clear to present): CPU time of the main thread and of the whole
// process, wall time, and the OpenGL calls made (the device's own counter;
// for "before", the same count taken by wrapping every OpenGL call of its
// source). Each device runs in a process of its own, because Mesa takes
// its thread switch once per process: "before" as the game ran it, "now" as
// it runs now (Mesa's thread asked for), and "now, one thread" with that
// thread refused, to show what the device's own changes give. Rounds
// alternate the three so they all see the same machine load. Built and run
// by bench/draw_bench.sh.
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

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
#include "tests/support/gfx_params.h"

GfxSystem* GFX_CreateGLSystemBefore();   // the earlier device, compiled in by the script
uint64_t BenchBeforeGlCalls = 0;         // its calls, counted by the script's wrappers

namespace {

constexpr uint32_t W = 800, H = 600;
constexpr int MATERIALS = 5, UI_MATERIALS = 2, UI_QUADS_PER_DRAW = 5, UI_DRAWS_PER_MATERIAL = 4;
constexpr int FRAMES = 40, ROUNDS = 5, WARM_UP = 5;
const int COUNTS[] = {500, 2000};

struct PNCT {
  float x, y, z, nx, ny, nz;
  uint32_t colour;
  float u, v;
};
struct PRCT {
  float x, y, z, rhw;
  uint32_t colour;
  float u, v;
};

double ThreadMs() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double WallMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One device with the scene's objects made on it.
struct Bench {
  const char* name;
  GfxDevice* device = nullptr;
  uint64_t (*calls)() = nullptr;
  GfxVertexBuffer* vb[MATERIALS] = {};
  GfxIndexBuffer* ib[MATERIALS] = {};
  GfxTexture* texture[MATERIALS + UI_MATERIALS] = {};
  GfxTexture* backdrop = nullptr;   // 1024 x 768, as the full-screen pictures are
};

uint64_t NewCalls() { return GFX_LibraryCalls(); }
uint64_t BeforeCalls() { return BenchBeforeGlCalls; }

// A unit cube: four vertices a face, and two triangles a face wound as
// front faces from outside (the triangle's normal by the cross product
// points out).
void Cube(std::vector<PNCT>& v, std::vector<uint16_t>& idx) {
  for (int axis = 0; axis < 3; axis++)
    for (float side : {-1.0f, 1.0f}) {
      float n[3] = {0, 0, 0};
      n[axis] = side;
      const int a = (axis + 1) % 3, b = (axis + 2) % 3;
      const uint16_t base = (uint16_t)v.size();
      for (int c = 0; c < 4; c++) {
        float p[3];
        p[axis] = 0.5f * side;
        p[a] = (c & 1) ? 0.5f : -0.5f;
        p[b] = (c & 2) ? 0.5f : -0.5f;
        v.push_back({p[0], p[1], p[2], n[0], n[1], n[2], 0xFF808080u, (float)(c & 1), (float)(c >> 1)});
      }
      // Corners 0, 1, 2 span +a then +b: their cross product is +axis.
      const bool outward = side > 0;
      const uint16_t q[4] = {base, (uint16_t)(base + 1), (uint16_t)(base + 2), (uint16_t)(base + 3)};
      if (outward) idx.insert(idx.end(), {q[0], q[1], q[2], q[2], q[1], q[3]});
      else idx.insert(idx.end(), {q[0], q[2], q[1], q[1], q[2], q[3]});
    }
}

bool Setup(Bench& b, GfxSystem* system, PlatformWindow* window) {
  GfxPresentParameters pp = WindowedParameters(window, W, H);
  pp.swapEffect = GFX_SWAP_COPY;   // no wait for the display
  if (!system || GFX_Failed(system->CreateDevice(0, GFX_DEVTYPE_HAL, window, 0, &pp, &b.device))) return false;
  b.device->Reset(&pp);
  std::vector<PNCT> vertices;
  std::vector<uint16_t> indices;
  Cube(vertices, indices);
  for (int m = 0; m < MATERIALS; m++) {
    b.device->CreateVertexBuffer((uint32_t)(vertices.size() * sizeof(PNCT)), GFXUSAGE_WRITEONLY, GFXFVF_PNCT,
                                 GFXPOOL_DEFAULT, &b.vb[m]);
    b.device->CreateIndexBuffer((uint32_t)(indices.size() * 2), GFXUSAGE_WRITEONLY, GFXFMT_INDEX16, GFXPOOL_DEFAULT,
                                &b.ib[m]);
    void* p = nullptr;
    b.vb[m]->Lock(0, 0, &p, GFXLOCK_DISCARD);
    std::memcpy(p, vertices.data(), vertices.size() * sizeof(PNCT));
    b.vb[m]->Unlock();
    b.ib[m]->Lock(0, 0, &p, GFXLOCK_DISCARD);
    std::memcpy(p, indices.data(), indices.size() * 2);
    b.ib[m]->Unlock();
  }
  std::vector<uint8_t> pixels(64 * 64 * 4);
  for (int t = 0; t < MATERIALS + UI_MATERIALS; t++) {
    for (size_t k = 0; k < pixels.size(); k += 4) {
      pixels[k] = (uint8_t)(60 + t * 37);
      pixels[k + 1] = (uint8_t)(k / 16);
      pixels[k + 2] = (uint8_t)(255 - t * 30);
      pixels[k + 3] = 255;
    }
    b.device->CreateTexture(64, 64, GFXFMT_X8R8G8B8, pixels.data(), &b.texture[t]);
  }
  std::vector<uint8_t> back(1024 * 768 * 4);
  for (size_t k = 0; k < back.size(); k += 4) {
    const size_t x = (k / 4) % 1024, y = (k / 4) / 1024;
    back[k] = (uint8_t)(x / 8);
    back[k + 1] = (uint8_t)(y / 6);
    back[k + 2] = (uint8_t)(120 + (x ^ y) % 64);
    back[k + 3] = 255;
  }
  b.device->CreateTexture(1024, 768, GFXFMT_X8R8G8B8, back.data(), &b.backdrop);
  return true;
}

// Where the frame draws its full-screen backdrop (at depth 0.9997, behind
// everything): not at all, before the meshes, or after them.
enum Fill { NO_BACKDROP, BACKDROP_FIRST, BACKDROP_LAST };

struct Scene {
  Fill fill = NO_BACKDROP;
  std::vector<float> worlds;   // 16 floats a cube
  std::vector<PRCT> ui;        // the screen quads, as the quad queues hold them
  DxMatrix projection, view;
};

Scene MakeScene(int cubes, Fill fill = NO_BACKDROP) {
  Scene s;
  s.fill = fill;
  const int columns = (int)std::ceil(std::sqrt(cubes * 1.5));
  for (int i = 0; i < cubes; i++) {
    const float x = (i % columns - columns / 2) * 1.1f, y = (float)(i / columns) * 1.1f - 10, z = (float)(i % 3);
    const float m[16] = {0.9f, 0, 0, 0, 0, 0.9f, 0, 0, 0, 0, 0.9f, 0, x, y, z, 1};
    s.worlds.insert(s.worlds.end(), m, m + 16);
  }
  for (int q = 0; q < UI_MATERIALS * UI_DRAWS_PER_MATERIAL * UI_QUADS_PER_DRAW; q++) {
    const float x0 = 10.0f + (q % 10) * 78, y0 = 10.0f + (q / 10) * 30, x1 = x0 + 70, y1 = y0 + 24;
    const PRCT c[4] = {{x0, y0, 0.0003f, 0.5f, 0xFF808080u, 0, 0}, {x1, y0, 0.0003f, 0.5f, 0xFF808080u, 1, 0},
                       {x0, y1, 0.0003f, 0.5f, 0xFF808080u, 0, 1}, {x1, y1, 0.0003f, 0.5f, 0xFF808080u, 1, 1}};
    s.ui.insert(s.ui.end(), {c[0], c[1], c[2], c[2], c[1], c[3]});
  }
  D3DXMatrixPerspectiveFovLH(&s.projection, 0.7853982f, (float)W / H, 0.1f, 500.0f);
  const float d = std::fmax(30.0f, columns * 1.0f);
  const DxVec3 eye = {0, -d, d * 0.7f}, at = {0, 5, 0}, up = {0, 0, 1};
  D3DXMatrixLookAtLH(&s.view, &eye, &at, &up);
  return s;
}

// What a chunk or quad material's Apply does.
void Apply(Bench& b, int texture, int32_t blend, bool lit) {
  // As DEV_SetTexture does it, with the scene's own textures in place of the table's.
  if (StateCache.stageTextures[0] != texture + 1) {
    DEV_Device->SetTexture(0, b.texture[texture]);
    StateCache.stageTextures[0] = texture + 1;
  }
  DEV_SetBlend(blend);
  DEV_SetClamp(0);
  DEV_SetCull(true);
  DEV_SetZBuffer(true);
  DEV_SetRenderState(GFXRS_FOGENABLE, lit ? 1 : 0);
  DEV_SetRenderState(GFXRS_LIGHTING, lit ? 1 : 0);
}

// What the full-screen picture call does: opaque, unlit, v clamped.
void Backdrop(Bench& b) {
  const PRCT c[4] = {{0, 0, 0.9997f, 0.5f, 0xFF808080u, 0, 0}, {(float)W, 0, 0.9997f, 0.5f, 0xFF808080u, 1, 0},
                     {0, (float)H, 0.9997f, 0.5f, 0xFF808080u, 0, 1},
                     {(float)W, (float)H, 0.9997f, 0.5f, 0xFF808080u, 1, 1}};
  DEV_Device->SetTexture(0, b.backdrop);
  StateCache.stageTextures[0] = MATERIALS + UI_MATERIALS + 1;
  DEV_SetRenderState(GFXRS_LIGHTING, 0);
  DEV_SetBlend(0);
  DEV_SetClamp(DEV_CLAMP_V);
  DEV_SetFVF(GFXFVF_PRCT);
  DEV_Device->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, c, sizeof(PRCT));
  DEV_SetClamp(0);
}

// Everything of a frame but its end and present.
void Draw(Bench& b, const Scene& s) {
  static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  GfxDevice* d = b.device;
  d->BeginScene();
  DEV_SetViewport(-1, -1);
  d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  d->SetTransform(GFXTS_PROJECTION, &s.projection.m[0][0]);
  d->SetTransform(GFXTS_VIEW, &s.view.m[0][0]);
  d->SetTransform(GFXTS_WORLD, identity);
  DEV_SetDefaultStates();
  DEV_LightingWanted = DEV_FogWanted = 1;
  DEV_SetAmbient(0.2f, 0.2f, 0.25f);
  DEV_SetDirLight({0.3f, 0.8f, -0.5f}, 0.8f, 0.8f, 0.7f, 0, 0, 0, 0);
  DEV_SetPointLight({0, -10, 5}, 25, 1, 0.9f, 0.8f, 0.1f, 0.1f, 0.1f, 1, 0, 0, 0);
  DEV_SetFogRange(60, 120, 0.1f, 0.1f, 0.2f);
  DEV_SetRenderState(GFXRS_LIGHTING, 1);

  if (s.fill == BACKDROP_FIRST) Backdrop(b);
  const int cubes = (int)(s.worlds.size() / 16);
  for (int m = 0; m < MATERIALS; m++) {
    Apply(b, m, 0, true);
    DEV_SetFVF(GFXFVF_PNCT);
    for (int i = m; i < cubes; i += MATERIALS) {
      d->SetStreamSource(0, b.vb[m], sizeof(PNCT));
      d->SetIndices(b.ib[m], 0);
      d->SetTransform(GFXTS_WORLD, &s.worlds[(size_t)i * 16]);
      d->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, 24, 0, 12);
    }
  }
  if (s.fill == BACKDROP_LAST) Backdrop(b);
  for (int m = 0; m < UI_MATERIALS; m++) {
    Apply(b, MATERIALS + m, -1, false);
    DEV_SetFVF(GFXFVF_PRCT);
    for (int k = 0; k < UI_DRAWS_PER_MATERIAL; k++) {
      d->SetTransform(GFXTS_WORLD, identity);
      const size_t first = ((size_t)m * UI_DRAWS_PER_MATERIAL + k) * UI_QUADS_PER_DRAW * 6;
      d->DrawPrimitiveUP(GFXPT_TRIANGLELIST, UI_QUADS_PER_DRAW * 2, &s.ui[first], sizeof(PRCT));
    }
  }
  DEV_SetClamp(0);
  DEV_SetCull(true);
  DEV_SetRenderState(GFXRS_LIGHTING, 0);
  DEV_SetRenderState(GFXRS_FOGENABLE, 0);
  DEV_SetZBuffer(true);
}

void Frame(Bench& b, const Scene& s) {
  Draw(b, s);
  b.device->EndScene();
  b.device->Present();
}

double ProcessMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Measure {
  std::vector<double> cpu, all, wall;
  double calls = 0;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Run(Bench& b, const Scene& s, Measure& out) {
  DEV_Device = b.device;
  DEV_ResetStateCache();
  for (int f = 0; f < WARM_UP; f++) Frame(b, s);
  const uint64_t before = b.calls();
  for (int f = 0; f < FRAMES; f++) {
    const double cpu = ThreadMs(), all = ProcessMs(), wall = WallMs();
    Frame(b, s);
    out.cpu.push_back(ThreadMs() - cpu);
    out.all.push_back(ProcessMs() - all);
    out.wall.push_back(WallMs() - wall);
    WND_FlushMessages();
  }
  out.calls = (double)(b.calls() - before) / FRAMES;
}

// The frame's picture, read before it is shown.
std::vector<uint32_t> Picture(Bench& b, const Scene& s) {
  DEV_Device = b.device;
  DEV_ResetStateCache();
  std::vector<uint32_t> p((size_t)W * H);
  Draw(b, s);
  b.device->ReadBackBuffer(p.data(), W, H);
  b.device->EndScene();
  b.device->Present();
  return p;
}

// What one device's process hands back: per count of cubes the samples,
// the calls a frame and the last frame's picture.
struct Result {
  Measure m[2];
  std::vector<uint32_t> picture[2];
};

// All n bytes through read or write, however the pipe splits them.
template <typename Io, typename Byte>
bool Whole(Io io, int fd, Byte* p, size_t n) {
  while (n) {
    const ssize_t k = io(fd, p, n);
    if (k <= 0) return false;
    p += k;
    n -= (size_t)k;
  }
  return true;
}
bool WriteAll(int fd, const void* data, size_t n) { return Whole(write, fd, static_cast<const char*>(data), n); }
bool ReadAll(int fd, void* data, size_t n) { return Whole(read, fd, static_cast<char*>(data), n); }

void WriteSamples(int fd, const std::vector<double>& v) { WriteAll(fd, v.data(), v.size() * sizeof(double)); }
bool ReadSamples(int fd, std::vector<double>& v) {
  std::vector<double> more(FRAMES);
  if (!ReadAll(fd, more.data(), more.size() * sizeof(double))) return false;
  v.insert(v.end(), more.begin(), more.end());
  return true;
}

// Runs in the child: one device, both counts of cubes, results down the pipe.
int Child(int which, Fill fill, int fd) {
  if (which == 0) unsetenv("mesa_glthread");               // as the earlier device ran
  else if (which == 1) setenv("mesa_glthread", "false", 1);
  if (!WND_InitSystem()) return 1;
  PlatformWindow* window = WND_Create(u"draw bench", 0);
  WND_SetClientSize(window, W, H);
  WND_Show(window);
  WND_FlushMessages();
  Bench b{which == 0 ? "before" : "now"};
  b.calls = which == 0 ? BeforeCalls : NewCalls;
  if (!Setup(b, which == 0 ? GFX_CreateGLSystemBefore() : GFX_Direct3DCreate(GFX_SDK_VERSION), window)) return 1;
  // Let the window settle at its size (a frame drawn straight needs one swap).
  DEV_Device = b.device;
  DEV_ResetStateCache();
  Frame(b, MakeScene(10));
  for (int c = 0; c < 2; c++) {
    const Scene scene = MakeScene(COUNTS[c], fill);
    Measure m;
    Run(b, scene, m);
    WriteSamples(fd, m.cpu);
    WriteSamples(fd, m.all);
    WriteSamples(fd, m.wall);
    WriteAll(fd, &m.calls, sizeof m.calls);
    const std::vector<uint32_t> p = Picture(b, scene);
    WriteAll(fd, p.data(), p.size() * 4);
  }
  return 0;
}

bool RunChild(int which, Fill fill, Result& out, bool keepPicture) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  std::fflush(stdout);   // or the child's copy of the buffer comes out again
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    _exit(Child(which, fill, fds[1]));
  }
  close(fds[1]);
  bool ok = true;
  for (int c = 0; c < 2 && ok; c++) {
    Measure& m = out.m[c];
    ok = ReadSamples(fds[0], m.cpu) && ReadSamples(fds[0], m.all) && ReadSamples(fds[0], m.wall) &&
         ReadAll(fds[0], &m.calls, sizeof m.calls);
    std::vector<uint32_t> p((size_t)W * H);
    ok = ok && ReadAll(fds[0], p.data(), p.size() * 4);
    if (ok && keepPicture) out.picture[c] = p;
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main() {
  const char* names[3] = {"before", "now, one thread", "now"};
  Result results[3];
  for (int r = 0; r < ROUNDS; r++)
    for (int k = 0; k < 3; k++)
      if (!RunChild(k, NO_BACKDROP, results[k], r == 0)) return std::printf("%s: no display or no device\n", names[k]), 1;

  std::printf("%-16s %6s %9s %9s %9s %9s %7s\n", "device", "draws", "main ms", "all ms", "wall ms", "GL calls",
              "a draw");
  for (int c = 0; c < 2; c++) {
    const int draws = COUNTS[c] + UI_MATERIALS * UI_DRAWS_PER_MATERIAL;
    for (int k = 0; k < 3; k++) {
      const Measure& m = results[k].m[c];
      std::printf("%-16s %6d %9.2f %9.2f %9.2f %9.0f %7.2f\n", names[k], draws, Median(m.cpu), Median(m.all),
                  Median(m.wall), m.calls, m.calls / draws);
    }
    const double before = Median(results[0].m[c].cpu);
    std::printf("main-thread CPU at %d draws, before / now: %.2fx (one thread: %.2fx)\n", draws,
                before / Median(results[2].m[c].cpu), before / Median(results[1].m[c].cpu));
  }
  const double extra = COUNTS[1] - COUNTS[0];
  std::printf("GL calls per further draw of a batch: before %.2f, now %.2f\n",
              (results[0].m[1].calls - results[0].m[0].calls) / extra,
              (results[2].m[1].calls - results[2].m[0].calls) / extra);

  // Every device draws the same picture.
  for (int c = 0; c < 2; c++) {
    const std::vector<uint32_t>& a = results[0].picture[c];
    for (int k = 1; k < 3; k++) {
      const std::vector<uint32_t>& b = results[k].picture[c];
      size_t differ = 0, drawn = 0;
      for (size_t i = 0; i < a.size(); i++) {
        differ += (a[i] & 0xFFFFFF) != (b[i] & 0xFFFFFF);
        drawn += (b[i] & 0xFFFFFF) != 0;
      }
      std::printf("%d cubes, %s: %zu of %zu pixels differ from before (%.0f%% of the frame drawn)\n", COUNTS[c],
                  names[k], differ, a.size(), 100.0 * drawn / a.size());
    }
  }

  // A full-screen backdrop before the meshes, or after them where it fills
  // only what they left: the same picture for less fill.
  Result fills[2];
  for (int r = 0; r < ROUNDS; r++)
    for (int k = 0; k < 2; k++)
      if (!RunChild(2, k == 0 ? BACKDROP_FIRST : BACKDROP_LAST, fills[k], r == 0)) return 1;
  std::printf("\n%-22s %6s %9s %9s %9s\n", "now, with a backdrop", "draws", "main ms", "all ms", "wall ms");
  for (int c = 0; c < 2; c++) {
    const int draws = COUNTS[c] + UI_MATERIALS * UI_DRAWS_PER_MATERIAL + 1;
    for (int k = 0; k < 2; k++) {
      const Measure& m = fills[k].m[c];
      std::printf("%-22s %6d %9.2f %9.2f %9.2f\n", k == 0 ? "backdrop first" : "backdrop last", draws,
                  Median(m.cpu), Median(m.all), Median(m.wall));
    }
    size_t differ = 0;
    for (size_t i = 0; i < fills[0].picture[c].size(); i++)
      differ += (fills[0].picture[c][i] & 0xFFFFFF) != (fills[1].picture[c][i] & 0xFFFFFF);
    std::printf("%d cubes: %zu pixels differ between the two orders\n", COUNTS[c], differ);
  }
  return 0;
}
