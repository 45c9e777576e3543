// libFuzzer target for the level-chunk view: any bytes, validated as a
// chunk; a chunk that passes is walked through every array and text the
// view gives, and the fields the game rewrites are written, so a check that
// lets a bad offset through shows up as a read or write past the end.
// fuzz-sources: world/chunk.cpp
// fuzz-seeds: build/content/gen/chunks/*.lvl
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "world/chunk.h"

static volatile size_t sink;

static void Touch(const char* text) {
  if (text) sink = sink + std::strlen(text);
}

static void Scale(Vector& v) {
  v.x *= 2.0f;
  v.y *= 2.0f;
  v.z *= 2.0f;
}

static void Head(const LevelChunk& c, LevelItem& item) {
  sink = sink + std::strlen(item.name);
  Touch(c.ItemText(item));
  item.flags |= TEMPLATE_KILLED;     // run-time marks
  item.up = item.direction;          // cameras rewrite their up
  Scale(item.position);             // the registration's scale
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  uint8_t* block = (uint8_t*)std::malloc(size ? size : 1);
  if (!block) return 0;
  std::memcpy(block, data, size);
  // Seed a valid magic and version now and then, so the fuzzer passes the first checks.
  if (size >= (size_t)CHUNK_HEADER_SIZE && (data[size - 1] & 1)) {
    std::memcpy(block, CHUNK_MAGIC, 4);
    const int32_t version = CHUNK_VERSION;
    std::memcpy(block + CHUNK_AT_VERSION, &version, 4);
  }
  if (CHUNK_Validate(block, (int32_t)size, nullptr)) {
    LevelChunk c(block, (int32_t)size);
    Touch(c.Text());
    ItemIndexEntry e;
    for (int32_t id = 0; c.IndexEntry(id, &e); id++) sink = sink + (size_t)e.kind + (size_t)e.index;
    Template* t = c.Templates();
    for (int32_t i = 0; i < c.TemplateCount(); i++) {
      Head(c, t[i].item);
      sink = sink + std::strlen(t[i].mesh);
    }
    if (t) sink = sink + (size_t)t[c.TemplateCount()].item.area;   // the end record
    for (int32_t i = 0; i < c.RecordCount(); i++) Head(c, c.Records()[i].item);
    for (int32_t i = 0; i < c.CameraCount(); i++) Head(c, c.Cameras()[i].item);
    for (int32_t i = 0; i < c.KindOneCount(); i++) Head(c, c.KindOnes()[i]);
    for (int32_t i = 0; i < c.KindFourCount(); i++) {
      Head(c, c.KindFours()[i].item);
      c.KindFours()[i].link1 = c.KindFours()[i].link2 = 0;
    }
    for (int32_t i = 0; i < c.PathCount(); i++) {
      PathItem& path = c.Paths()[i];
      Head(c, path.item);
      PathPoint* points = c.Points(path);
      for (int32_t k = 0; points && k < path.pointCount; k++) Scale(points[k].position);
    }
    for (int32_t s = 0; s < c.SceneCount(); s++) {
      const Scene& scene = c.Scenes()[s];
      sink = sink + std::strlen(scene.name);
      SceneTrack* tracks = c.Tracks(scene);
      for (int32_t k = 0; tracks && k < scene.trackCount; k++) {
        SceneKey* keys = c.Keys(tracks[k]);
        for (int32_t j = 0; keys && j < tracks[k].keyCount; j++) {
          Touch(c.KeyText(keys[j]));
          keys[j].position = keys[j].direction;   // scenes rewrite their first keys
        }
      }
    }
  }
  std::free(block);
  return 0;
}
