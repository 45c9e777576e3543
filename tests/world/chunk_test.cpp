// Level chunks: the validation every chunk passes before it is registered,
// against a table of damaged chunks made from one good chunk written by our
// own writer, and the view's accessors on what the writer wrote.
#include "world/chunk.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/lvl_write.h"

namespace {

// Every kind of record, with texts on items and keys.
const char* kFullChunk = R"(
level
#NAME(FULL)
#SCALE(1)
end
index 12
template ROOM first
  area 1
  mesh BFM_ONE
  text #NAME(FIRST)
template XDSECOND
  area 2
camera GAME
  text #USEUP
marker SPOT
link LINKED
record PLAIN
path ROUTE
  point 1 2 3
  point 4 5 6
scene INTRO
  owner 0
  track 0 0.5
    key 0 1 2 3 0 1 0 0 0 1
    text #LOOK
    key 2 4 5 6 0 1 0 0 0 1
)";

// The chunk's bytes in 4-byte aligned memory, with the view over them.
struct Bytes {
  // Held as 32-bit words because the validator refuses a chunk off a 4-byte boundary; a byte
  // vector promises no such alignment.
  std::vector<uint32_t> words;
  int32_t size = 0;
  explicit Bytes(const std::vector<uint8_t>& bytes) {
    // The division drops a partial word and the 2 makes up for it with zeroed slack: 10 bytes give
    // 2 + 2 = 4 words, so at least five spare bytes follow the chunk. A test may lower size
    // afterwards without losing the bytes behind it.
    words.assign(bytes.size() / 4 + 2, 0);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    size = (int32_t)bytes.size();
  }
  uint8_t* data() { return (uint8_t*)words.data(); }
  LevelChunk View() { return LevelChunk(data(), size); }
  // Takes a byte offset, not a word number. Copying with memcpy lets it be any offset, but nothing
  // checks it against size, so the caller must keep it inside words.
  uint32_t Get(int64_t at) {
    uint32_t v;
    std::memcpy(&v, data() + at, 4);
    return v;
  }
  void Set(int64_t at, uint32_t v) { std::memcpy(data() + at, &v, 4); }
};

// Uses EXPECT since ASSERT cannot be used in a function that returns a value. After a failed parse
// or build the caller therefore goes on with whatever bytes there are.
std::vector<uint8_t> Written(const char* description) {
  LvlwChunk chunk;
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(LVLW_Parse(description, &chunk, &error)) << error;
  EXPECT_TRUE(LVLW_Build(chunk, &bytes, &error)) << error;
  return bytes;
}

TEST(Chunk, TheWritersChunkPassesAndReadsBackThroughTheView) {
  Bytes b(Written(kFullChunk));
  // Starts as a string the validator would not give, so the empty reason expected below shows that
  // success writes it too.
  const char* reason = "?";
  ASSERT_TRUE(CHUNK_Validate(b.data(), b.size, &reason)) << reason;
  EXPECT_STREQ(reason, "");
  LevelChunk c = b.View();
  EXPECT_STREQ(c.Text(), "#NAME(FULL)\r\n#SCALE(1)\r\n");
  // The count comes from the description's "index 12" and not from the number of items, which
  // leaves ids at the top that no item holds.
  EXPECT_EQ(c.IndexCount(), 12);
  ASSERT_EQ(c.TemplateCount(), 2);
  EXPECT_STREQ(c.Templates()[0].item.name, "ROOM first");
  EXPECT_STREQ(c.Templates()[0].mesh, "BFM_ONE");
  EXPECT_EQ(c.Templates()[1].item.area, 2);
  EXPECT_EQ(c.Templates()[2].item.area, -1);   // the end record
  EXPECT_STREQ(c.ItemText(c.Templates()[0].item), "#NAME(FIRST)\r\n");
  // An item without a text gives null, not an empty string, so callers have to test the pointer
  // before they read.
  EXPECT_EQ(c.ItemText(c.Templates()[1].item), nullptr);
  ASSERT_EQ(c.CameraCount(), 1);
  EXPECT_STREQ(c.ItemText(c.Cameras()[0].item), "#USEUP\r\n");
  EXPECT_EQ(c.KindOneCount(), 1);
  EXPECT_EQ(c.KindFourCount(), 1);
  EXPECT_EQ(c.RecordCount(), 1);
  ASSERT_EQ(c.PathCount(), 1);
  const PathPoint* points = c.Points(c.Paths()[0]);
  ASSERT_NE(points, nullptr);
  EXPECT_EQ(points[1].position.y, 5.0f);
  ASSERT_EQ(c.SceneCount(), 1);
  EXPECT_STREQ(c.Scenes()[0].name, "INTRO");
  const SceneTrack* tracks = c.Tracks(c.Scenes()[0]);
  ASSERT_NE(tracks, nullptr);
  EXPECT_EQ(tracks[0].smoothing, 0.5f);
  const SceneKey* keys = c.Keys(tracks[0]);
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(keys[1].time, 2.0f);
  EXPECT_STREQ(c.KeyText(keys[0]), "#LOOK\r\n");
  EXPECT_EQ(c.KeyText(keys[1]), nullptr);

  // Ids in the order written; the index says -1 for the ids nothing took.
  ItemIndexEntry e;
  // A false return means the id lies outside 0..11. An id inside that range which no item took,
  // such as 11, still returns true and is told apart by its index of -1. The path has id 5
  // although six items stand before it, so one of marker, link and record takes no id.
  ASSERT_TRUE(c.IndexEntry(0, &e));
  EXPECT_EQ(e.kind, ITEM_KIND_TEMPLATE);
  EXPECT_EQ(e.index, 0);
  ASSERT_TRUE(c.IndexEntry(2, &e));
  EXPECT_EQ(e.kind, ITEM_KIND_CAMERA);
  ASSERT_TRUE(c.IndexEntry(5, &e));
  EXPECT_EQ(e.kind, ITEM_KIND_PATH);
  ASSERT_TRUE(c.IndexEntry(11, &e));
  EXPECT_EQ(e.index, -1);
  EXPECT_FALSE(c.IndexEntry(12, &e));
  EXPECT_FALSE(c.IndexEntry(-1, &e));
  EXPECT_TRUE(c.Contains(c.Templates()));
  // The end is exclusive: the first byte after the chunk no longer belongs to it.
  EXPECT_FALSE(c.Contains(b.data() + b.size));
  // Two of this word's four bytes would lie inside the chunk and two beyond it; a partly covered
  // word counts as outside.
  EXPECT_EQ(c.Word(b.size - 2), 0);   // a word past the end reads as 0
}

// Templates differ from the other arrays here: even with a count of 0 the array exists and holds
// its terminator, while an absent camera array is null. Validation also accepts a null reason
// pointer.
TEST(Chunk, AChunkWithNothingButItsHeaderPasses) {
  Bytes b(Written("level\n#NAME(EMPTY)\nend\n"));
  ASSERT_TRUE(CHUNK_Validate(b.data(), b.size, nullptr));
  LevelChunk c = b.View();
  EXPECT_EQ(c.TemplateCount(), 0);
  ASSERT_NE(c.Templates(), nullptr);   // the end record alone
  EXPECT_EQ(c.Templates()[0].item.area, -1);
  EXPECT_EQ(c.Cameras(), nullptr);
  EXPECT_EQ(c.CameraCount(), 0);
  EXPECT_EQ(c.SceneCount(), 0);
  EXPECT_EQ(c.IndexCount(), 0);
}

// Each case damages a copy of the good chunk; every one must be refused
// with its reason.
TEST(Chunk, DamagedChunksAreRefusedWithTheirReason) {
  // Offsets are taken once from the undamaged chunk and the cases capture them by reference. They
  // hold for every copy because the copies start out byte for byte the same.
  const std::vector<uint8_t> good = Written(kFullChunk);
  Bytes probe(good);
  LevelChunk pc = probe.View();
  const int64_t templates = probe.Get(CHUNK_AT_TEMPLATES);
  const int64_t cameras = probe.Get(CHUNK_AT_CAMERAS);
  const int64_t fours = probe.Get(CHUNK_AT_KIND4);
  const int64_t paths = probe.Get(CHUNK_AT_PATHS);
  const int64_t scenes = probe.Get(CHUNK_AT_SCENES);
  const int64_t index = probe.Get(CHUNK_AT_INDEX);
  const int64_t tracks = pc.Scenes()[0].tracks;
  // Position of the last byte that is not zero. Cutting the size to one past it removes every zero
  // behind the final text, so that text runs to the chunk's end unterminated.
  const int64_t lastNul = (int64_t)(std::string((const char*)good.data(), good.size()).find_last_not_of('\0'));

  // The reason is matched as a part of the validator's message, so a case can name just the words
  // that matter, as the bare "text" does.
  struct Case {
    const char* what;
    const char* reason;
    std::function<void(Bytes&)> damage;
  };
  // An index entry packs the item's index in its high 16 bits and its kind in the low 16. With
  // templates 0 and 1, index 2 is one too far; 0xFFFE reads as -2, below the -1 that marks an
  // unused id. The counts are signed, so 0xFFFFFFFF is -1. A point count of 1 << 28, at 12 bytes
  // or more a point, comes to over 3 billion bytes, which no int32_t holds, so the range check
  // must not be done in 32 bits.
  const Case cases[] = {
      {"cut inside its header", "shorter than its header", [](Bytes& b) { b.size = CHUNK_HEADER_SIZE - 1; }},
      {"another magic", "not a level chunk", [](Bytes& b) { b.data()[0] = 'X'; }},
      {"another version", "unknown chunk version", [](Bytes& b) { b.Set(CHUNK_AT_VERSION, 2); }},
      {"index past the end", "item index outside the chunk", [](Bytes& b) { b.Set(CHUNK_AT_INDEX_COUNT, 100000); }},
      {"negative index count", "item index outside the chunk", [](Bytes& b) { b.Set(CHUNK_AT_INDEX_COUNT, 0xFFFFFFFF); }},
      {"index inside the header", "item index outside the chunk", [](Bytes& b) { b.Set(CHUNK_AT_INDEX, 8); }},
      {"index entry past the templates", "index entry past its kind's items",
       [&](Bytes& b) { b.Set(index, 2u << 16 | ITEM_KIND_TEMPLATE); }},
      {"index entry below -1", "index entry past its kind's items",
       [&](Bytes& b) { b.Set(index, 0xFFFEu << 16 | ITEM_KIND_TEMPLATE); }},
      {"level text past the end", "level text outside the chunk", [](Bytes& b) { b.Set(CHUNK_AT_TEXT, (uint32_t)b.size); }},
      {"the last text without its end", "text", [&](Bytes& b) { b.size = (int32_t)lastNul + 1; }},
      {"level text over a template", "a text overlaps a record", [&](Bytes& b) { b.Set(CHUNK_AT_TEXT, (uint32_t)templates); }},
      {"item text past the end", "item text outside the chunk",
       [&](Bytes& b) { b.Set(templates + offsetof(LevelItem, text), 0x7FFFFFF0); }},
      {"header offset past the end", "header offset outside the chunk",
       [](Bytes& b) { b.Set(CHUNK_AT_TEMPLATE_EXTRA, (uint32_t)b.size + 4); }},
      {"negative template count", "negative template count", [](Bytes& b) { b.Set(CHUNK_AT_TEMPLATE_COUNT, 0xFFFFFFFF); }},
      {"templates past the end", "templates outside the chunk", [](Bytes& b) { b.Set(CHUNK_AT_TEMPLATE_COUNT, 5000); }},
      {"templates off their boundary", "templates outside the chunk",
       [&](Bytes& b) { b.Set(CHUNK_AT_TEMPLATES, (uint32_t)templates + 2); }},
      {"template name without an end", "item name without an end",
       [&](Bytes& b) { std::memset(b.data() + templates, 'A', CHUNK_NAME_SIZE); }},
      {"mesh name without an end", "mesh name without an end",
       [&](Bytes& b) { std::memset(b.data() + templates + offsetof(Template, mesh), 'M', CHUNK_NAME_SIZE); }},
      {"template in area 32", "template area outside -1..31",
       [&](Bytes& b) { b.Set(templates + offsetof(LevelItem, area), 32); }},
      {"template in area -2", "template area outside -1..31",
       [&](Bytes& b) { b.Set(templates + offsetof(LevelItem, area), 0xFFFFFFFE); }},
      {"no end record", "template array without its end record",
       [&](Bytes& b) { b.Set(templates + 2 * (int64_t)sizeof(Template) + offsetof(LevelItem, area), 0); }},
      {"negative camera count", "cameras outside the chunk", [](Bytes& b) { b.Set(CHUNK_AT_CAMERA_COUNT, 0xFFFFFFFF); }},
      {"cameras over the templates", "arrays overlap", [&](Bytes& b) { b.Set(CHUNK_AT_CAMERAS, (uint32_t)templates); }},
      {"cameras over the index", "arrays overlap", [&](Bytes& b) { b.Set(CHUNK_AT_CAMERAS, (uint32_t)index); }},
      {"records without an array", "records outside the chunk", [](Bytes& b) { b.Set(CHUNK_AT_RECORDS, 0); }},
      {"kind-4 offset past the end", "kind-4 offset outside the chunk",
       [&](Bytes& b) { b.Set(fours + offsetof(KindFourItem, extra), 0xFFFFFF00); }},
      {"path points past the end", "path points outside the chunk",
       [&](Bytes& b) { b.Set(paths + offsetof(PathItem, pointCount), 1u << 28); }},
      {"path points over a camera", "arrays overlap",
       [&](Bytes& b) { b.Set(paths + offsetof(PathItem, points), (uint32_t)cameras); }},
      {"scene name without an end", "scene name without an end",
       [&](Bytes& b) { std::memset(b.data() + scenes + offsetof(Scene, name), 'S', CHUNK_NAME_SIZE); }},
      {"negative track count", "scene tracks outside the chunk",
       [&](Bytes& b) { b.Set(scenes + offsetof(Scene, trackCount), 0xFFFFFFFF); }},
      {"keys past the end", "scene keys outside the chunk",
       [&](Bytes& b) { b.Set(tracks + offsetof(SceneTrack, keyCount), 100000); }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that damage never adds up and the reason belongs to this case
    // alone.
    Bytes b(good);
    c.damage(b);
    const char* reason = "";
    EXPECT_FALSE(CHUNK_Validate(b.data(), b.size, &reason)) << c.what;
    EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << c.what << ": " << reason;
  }

  Bytes b(good);
  EXPECT_FALSE(CHUNK_Validate(nullptr, b.size, nullptr));
  // A chunk must lie on a 4-byte boundary: its records are read in place.
  std::vector<uint8_t> shifted(good.size() + 8);
  // Rounds up to the next 4-byte boundary and steps one past it: from address 1002, 1006 is masked
  // to 1004 and gives 1005. That lies 2 to 5 bytes into the buffer, within the 8 spare ones.
  uint8_t* odd = (uint8_t*)(((uintptr_t)shifted.data() + 4) & ~(uintptr_t)3) + 1;
  std::memcpy(odd, good.data(), good.size());
  const char* reason = "";
  // The bytes are the good chunk's own, so the address is all that can be refused.
  EXPECT_FALSE(CHUNK_Validate(odd, (int32_t)good.size(), &reason));
  EXPECT_STREQ(reason, "chunk not on a 4-byte boundary");
}

TEST(Chunk, AnIndexEntryOfAKindNoTableKnowsPasses) {
  Bytes b(Written(kFullChunk));
  // Entries are 4 bytes each, so this is the last of the twelve, id 11, which no item uses. Index
  // 7 would be refused for templates, but an unknown kind has no count to hold it against.
  b.Set(b.Get(CHUNK_AT_INDEX) + 4 * 11, 7u << 16 | 9);   // kind 9, index 7
  EXPECT_TRUE(CHUNK_Validate(b.data(), b.size, nullptr));
}

}  // namespace
