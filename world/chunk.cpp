// Level chunks: the one validation a chunk passes before it is registered,
// and the view that resolves its stored offsets. Nothing reads a chunk past
// its end, and the records the game rewrites (template marks, camera ups,
// run-time words, scaled positions) cannot overlap the header, the index,
// another array or a text whose end bounds a read.
#include "world/chunk.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "shell/lmo.h"

/*---- validation ----*/

namespace {

// A half-open byte range counted from the block's start: end is the first byte past it, so two
// spans that merely touch do not overlap.
struct Span {
  int64_t start, end;
};

// Collects spans while CHUNK_Validate walks the chunk, for Disjoint to compare at the end. A check
// that fails stores its reason and returns false, so checks chain with && and the reason kept is
// that of the check that stopped the chain.
struct Checker {
  const uint8_t*    block;
  int64_t           size;
  std::vector<Span> records;   // must not overlap one another
  std::vector<Span> texts;     // may share bytes with other texts only
  const char*       reason = "";

  bool Fail(const char* why) {
    reason = why;
    return false;
  }

  // An array of count records at offset: past the header, aligned, inside.
  bool Array(int64_t offset, int64_t count, int64_t record, const char* why) {
    if (count < 0) return Fail(why);
    // An empty array passes whatever its offset is; Points, Tracks and Keys therefore test the
    // count before they resolve the offset.
    if (count == 0) return true;
    // The division bounds count before the product is formed. With size 1000 and 16-byte records,
    // at most 62 get past it; at offset 92 only 56 fit, since 92 + 57 * 16 is 1004.
    if (offset < CHUNK_HEADER_SIZE || offset % 4 != 0 || count > size / record || offset + count * record > size)
      return Fail(why);
    records.push_back({offset, offset + count * record});
    return true;
  }

  // An offset that is resolved and never read: none, or inside.
  bool Inside(uint32_t offset, const char* why) {
    // Only the first byte is tested, as no length is known for these offsets.
    if (offset != 0 && (int64_t)offset >= size) return Fail(why);
    return true;
  }

  bool Name(const char* name, const char* why) {
    // The search covers just the name field, so a name has at most 31 characters before its NUL.
    if (!std::memchr(name, 0, CHUNK_NAME_SIZE)) return Fail(why);
    return true;
  }

  // A text: none, or NUL-terminated before the end.
  bool Text(uint32_t offset, const char* why) {
    if (offset == 0) return true;
    if ((int64_t)offset >= size) return Fail(why);
    const void* end = std::memchr(block + offset, 0, (size_t)(size - offset));
    if (!end) return Fail(why);
    // The span includes the NUL: a text at 600 with its NUL at 604 becomes 600..605, so no record
    // may cover the terminator either.
    texts.push_back({(int64_t)offset, (const uint8_t*)end - block + 1});
    return true;
  }

  bool Head(const LevelItem& item) {
    return Name(item.name, "item name without an end") && Text(item.text, "item text outside the chunk");
  }

  // Copies a record out: the chunk's bytes are only known to be aligned
  // where validation has already said so.
  template <typename T>
  T Read(int64_t at) const {
    T value;
    std::memcpy(&value, block + at, sizeof value);
    return value;
  }

  bool Disjoint() {
    // Once sorted by start, comparing neighbours is enough. Two arrays at the same offset fail
    // too, so two tracks cannot share one key array.
    std::sort(records.begin(), records.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    for (size_t i = 1; i < records.size(); i++)
      if (records[i].start < records[i - 1].end) return Fail("arrays overlap");
    // Records that passed the loop above are in order of end as well as start, which the binary
    // search needs. With records 0..92 and 92..492, a text at 480..500 finds the second and fails,
    // as 92 < 500; one at 492..500 finds none and passes.
    for (const Span& t : texts) {
      // The first record that ends after the text starts must start after it ends.
      auto it = std::upper_bound(records.begin(), records.end(), t.start,
                                 [](int64_t at, const Span& r) { return at < r.end; });
      if (it != records.end() && it->start < t.end) return Fail("a text overlaps a record");
    }
    return true;
  }
};

// The length of the array that a kind's index entries point into. An unknown kind gives -1 and its
// entries go unchecked, so a reader must test the kind before using the index.
int32_t KindCount(const uint8_t* block, int32_t kind) {
  switch (kind) {
    case ITEM_KIND_TEMPLATE: return LMO_Word(block, CHUNK_AT_TEMPLATE_COUNT);
    case ITEM_KIND_ONE: return LMO_Word(block, CHUNK_AT_KIND1_COUNT);
    case ITEM_KIND_PATH: return LMO_Word(block, CHUNK_AT_PATH_COUNT);
    case ITEM_KIND_CAMERA: return LMO_Word(block, CHUNK_AT_CAMERA_COUNT);
    case ITEM_KIND_FOUR: return LMO_Word(block, CHUNK_AT_KIND4_COUNT);
    default: return -1;
  }
}

}  // namespace

bool CHUNK_Validate(const uint8_t* block, int32_t size, const char** reason) {
  const char* dummy;
  // With a place to write in any case, the code below need not test reason again.
  if (!reason) reason = &dummy;
  *reason = "";
  if (!block || size < CHUNK_HEADER_SIZE) {
    *reason = "shorter than its header";
    return false;
  }
  // The accessors hand out typed pointers into the block, and Array checks alignment only relative
  // to its start, so the start must be aligned too.
  if ((reinterpret_cast<uintptr_t>(block) & 3) != 0) {
    *reason = "chunk not on a 4-byte boundary";
    return false;
  }
  Checker c{block, size, {}, {}};
  // Copies the checker's reason out on every later return; after a pass it is still the empty
  // string.
  auto done = [&](bool ok) {
    *reason = c.reason;
    return ok;
  };
  // Counts stay signed, so a negative one is seen, and in 64 bits count + 1 cannot overflow.
  // Offsets go through uint32_t: 0x80000000 becomes a large positive number that fails against the
  // size.
  auto word = [&](int32_t at) { return (int64_t)LMO_Word(block, at); };
  if (std::memcmp(block + CHUNK_AT_MAGIC, CHUNK_MAGIC, 4) != 0) return done(c.Fail("not a level chunk"));
  if (word(CHUNK_AT_VERSION) != CHUNK_VERSION) return done(c.Fail("unknown chunk version"));
  // Array refuses offsets below 92 by itself but Text does not; with the header among the records,
  // a text inside it fails in Disjoint.
  c.records.push_back({0, CHUNK_HEADER_SIZE});

  // The index, and every entry of a known kind naming a record that exists.
  const int64_t indexCount = word(CHUNK_AT_INDEX_COUNT), indexAt = (uint32_t)word(CHUNK_AT_INDEX);
  if (!c.Array(indexAt, indexCount, sizeof(ItemIndexEntry), "item index outside the chunk")) return done(false);
  for (int64_t i = 0; i < indexCount; i++) {
    const ItemIndexEntry e = c.Read<ItemIndexEntry>(indexAt + i * 4);
    const int32_t count = KindCount(block, e.kind);
    // The counts come straight from the header, before their arrays are checked; a negative one
    // skips this test and is refused at its own array further down. With 3 items, indices -1 to 2
    // pass.
    if (count >= 0 && (e.index < -1 || e.index >= count)) return done(c.Fail("index entry past its kind's items"));
  }

  if (!c.Text((uint32_t)word(CHUNK_AT_TEXT), "level text outside the chunk")) return done(false);
  for (int32_t at : {CHUNK_AT_TEMPLATE_EXTRA, CHUNK_AT_RECORD_EXTRA, CHUNK_AT_CAMERA_EXTRA, CHUNK_AT_KIND4_EXTRA})
    if (!c.Inside((uint32_t)word(at), "header offset outside the chunk")) return done(false);

  // Templates: the count, then the record that ends the array.
  const int64_t templateCount = word(CHUNK_AT_TEMPLATE_COUNT), templateAt = (uint32_t)word(CHUNK_AT_TEMPLATES);
  if (templateCount < 0) return done(c.Fail("negative template count"));
  // A nonzero offset with count 0 must still hold the end record, and a count above 0 with offset
  // 0 fails in Array. Two templates need 3 * 136 = 408 bytes.
  if (templateAt != 0 || templateCount > 0) {
    if (!c.Array(templateAt, templateCount + 1, sizeof(Template), "templates outside the chunk")) return done(false);
    for (int64_t i = 0; i <= templateCount; i++) {
      const Template t = c.Read<Template>(templateAt + i * (int64_t)sizeof(Template));
      if (!c.Head(t.item) || !c.Name(t.mesh, "mesh name without an end")) return done(false);
      if (i < templateCount && (t.item.area < -1 || t.item.area > 31)) return done(c.Fail("template area outside -1..31"));
    }
    const Template end = c.Read<Template>(templateAt + templateCount * (int64_t)sizeof(Template));
    if (end.item.area != -1) return done(c.Fail("template array without its end record"));
  }

  // The arrays of plain heads.
  struct Plain {
    int32_t countAt, arrayAt;
    int64_t record;
    const char* why;
  };
  // All three record types begin with a LevelItem, so only the head is read, while record gives
  // the stride, 152 bytes for PlainRecord.
  for (const Plain& p : {Plain{CHUNK_AT_RECORD_COUNT, CHUNK_AT_RECORDS, sizeof(PlainRecord), "records outside the chunk"},
                         Plain{CHUNK_AT_CAMERA_COUNT, CHUNK_AT_CAMERAS, sizeof(CameraItem), "cameras outside the chunk"},
                         Plain{CHUNK_AT_KIND1_COUNT, CHUNK_AT_KIND1, sizeof(LevelItem), "kind-1 items outside the chunk"}}) {
    const int64_t count = word(p.countAt), at = (uint32_t)word(p.arrayAt);
    if (!c.Array(at, count, p.record, p.why)) return done(false);
    for (int64_t i = 0; i < count; i++)
      if (!c.Head(c.Read<LevelItem>(at + i * p.record))) return done(false);
  }

  const int64_t fourCount = word(CHUNK_AT_KIND4_COUNT), fourAt = (uint32_t)word(CHUNK_AT_KIND4);
  if (!c.Array(fourAt, fourCount, sizeof(KindFourItem), "kind-4 items outside the chunk")) return done(false);
  for (int64_t i = 0; i < fourCount; i++) {
    const KindFourItem k = c.Read<KindFourItem>(fourAt + i * (int64_t)sizeof(KindFourItem));
    if (!c.Head(k.item) || !c.Inside(k.extra, "kind-4 offset outside the chunk")) return done(false);
  }

  const int64_t pathCount = word(CHUNK_AT_PATH_COUNT), pathAt = (uint32_t)word(CHUNK_AT_PATHS);
  if (!c.Array(pathAt, pathCount, sizeof(PathItem), "paths outside the chunk")) return done(false);
  for (int64_t i = 0; i < pathCount; i++) {
    const PathItem path = c.Read<PathItem>(pathAt + i * (int64_t)sizeof(PathItem));
    if (!c.Head(path.item)) return done(false);
    // The points array must be proved inside before the loop reads any point; scenes, tracks and
    // keys below follow the same order, one level deeper each time.
    if (!c.Array(path.points, path.pointCount, sizeof(PathPoint), "path points outside the chunk")) return done(false);
    for (int64_t k = 0; k < path.pointCount; k++)
      if (!c.Inside(c.Read<PathPoint>(path.points + k * (int64_t)sizeof(PathPoint)).extra, "path point offset outside the chunk"))
        return done(false);
  }

  const int64_t sceneCount = word(CHUNK_AT_SCENE_COUNT), sceneAt = (uint32_t)word(CHUNK_AT_SCENES);
  if (!c.Array(sceneAt, sceneCount, sizeof(Scene), "scenes outside the chunk")) return done(false);
  for (int64_t i = 0; i < sceneCount; i++) {
    const Scene scene = c.Read<Scene>(sceneAt + i * (int64_t)sizeof(Scene));
    if (!c.Name(scene.name, "scene name without an end")) return done(false);
    if (!c.Array(scene.tracks, scene.trackCount, sizeof(SceneTrack), "scene tracks outside the chunk")) return done(false);
    for (int64_t t = 0; t < scene.trackCount; t++) {
      const SceneTrack track = c.Read<SceneTrack>(scene.tracks + t * (int64_t)sizeof(SceneTrack));
      if (!c.Array(track.keys, track.keyCount, sizeof(SceneKey), "scene keys outside the chunk")) return done(false);
      for (int64_t k = 0; k < track.keyCount; k++)
        if (!c.Text(c.Read<SceneKey>(track.keys + k * (int64_t)sizeof(SceneKey)).text, "key text outside the chunk"))
          return done(false);
    }
  }
  // Overlaps are judged last because every array and text must have been collected first.
  return done(c.Disjoint());
}

/*---- the view ----*/

int32_t LevelChunk::Word(int32_t at) const {
  // A header word that cannot be read gives 0, which Resolve treats as absent.
  if (!base || at < 0 || at + 4 > bytes) return 0;
  return LMO_Word(base, at);
}

uint8_t* LevelChunk::Resolve(uint32_t offset, int64_t length) const {
  // The sum is made in 64 bits, so a large offset cannot wrap round to a small one.
  if (!base || offset == 0 || length < 0 || (int64_t)offset + length > bytes) return nullptr;
  return base + offset;
}

// Length 0 tests only where the array starts; that its records fit rests on CHUNK_Validate.
uint8_t* LevelChunk::At(int32_t fieldAt) const { return Resolve((uint32_t)Word(fieldAt), 0); }

bool LevelChunk::Contains(const void* p) const {
  return base && (const uint8_t*)p >= base && (const uint8_t*)p < base + bytes;
}

const char* LevelChunk::Text() const { return (const char*)Resolve((uint32_t)Word(CHUNK_AT_TEXT), 1); }

bool LevelChunk::IndexEntry(int32_t id, ItemIndexEntry* out) const {
  const uint8_t* index = At(CHUNK_AT_INDEX);
  // True means only that the id lies in the index: the entry may still hold index -1, for no item.
  if (!index || id < 0 || id >= IndexCount()) return false;
  std::memcpy(out, index + (int64_t)id * 4, sizeof *out);
  return true;
}

PathPoint* LevelChunk::Points(const PathItem& path) const {
  if (path.pointCount <= 0) return nullptr;
  return (PathPoint*)Resolve(path.points, (int64_t)path.pointCount * (int64_t)sizeof(PathPoint));
}

SceneTrack* LevelChunk::Tracks(const Scene& scene) const {
  if (scene.trackCount <= 0) return nullptr;
  return (SceneTrack*)Resolve(scene.tracks, (int64_t)scene.trackCount * (int64_t)sizeof(SceneTrack));
}

SceneKey* LevelChunk::Keys(const SceneTrack& track) const {
  if (track.keyCount <= 0) return nullptr;
  return (SceneKey*)Resolve(track.keys, (int64_t)track.keyCount * (int64_t)sizeof(SceneKey));
}

const char* LevelChunk::ItemText(const LevelItem& item) const { return (const char*)Resolve(item.text, 1); }

const char* LevelChunk::KeyText(const SceneKey& key) const { return (const char*)Resolve(key.text, 1); }
