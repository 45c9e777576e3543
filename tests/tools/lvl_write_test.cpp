// The chunk writer: descriptions into chunks the game's validation accepts,
// read back exactly (ids, texts with CR LF, colours, flags, the end record),
// and the descriptions and chunks it refuses, each naming its reason.
#include "tools/lib/lvl_write.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "world/chunk.h"

namespace {

// Runs a text through LVLW_Parse, LVLW_Build and CHUNK_Validate in turn, reporting the reason of a
// step that fails, and then lays a LevelChunk view over the result. The bytes are moved into
// 32-bit words first, so the view works on aligned memory, and the tests keep the Built alive for
// as long as they read through it. The first three tests check what comes back through the view.
// The two tables at the end take the steps apart: one gives bad texts to the parser alone, the
// other gives chunks filled in by hand straight to the builder.
struct Built {
  std::vector<uint32_t> words;
  int32_t size = 0;
  LevelChunk view;
  explicit Built(const std::string& description) {
    LvlwChunk chunk;
    std::vector<uint8_t> bytes;
    std::string error;
    // EXPECT is used because gtest's ASSERT macros return from the function and cannot be used in
    // a constructor. The steps after a failed one therefore still run.
    EXPECT_TRUE(LVLW_Parse(description, &chunk, &error)) << error;
    EXPECT_TRUE(LVLW_Build(chunk, &bytes, &error)) << error;
    EXPECT_EQ(bytes.size() % 4, 0u);
    // One word more than the bytes need, so data() has memory behind it even when nothing was
    // built: 40 bytes take 11 words. size keeps the true byte count and leaves the spare word out.
    words.assign(bytes.size() / 4 + 1, 0);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    size = (int32_t)bytes.size();
    const char* reason = "";
    EXPECT_TRUE(CHUNK_Validate((const uint8_t*)words.data(), size, &reason)) << reason;
    view = LevelChunk((uint8_t*)words.data(), size);
  }
};

TEST(LvlWrite, ADescriptionReadsBackThroughTheGamesView) {
  Built b(R"(# a comment line
level
#NAME(SAMPLE)   ; the chunk's name
  #SCALE(1)
end
template ROOM2 lift shaft
  id 4
  position 1 2 3
  direction 1 0 0
  up 0 0 1
  size 2 3 4
  colour 10 20 30 40
  flags wall 0x8 ceiling
  key 9
  mesh BFM_SHAFT
  text
#ROOT
// a comment in the script
  end
template XDSECOND
  area 3
camera GAME
  text #USEUP
marker SPOT
  area 7
)");
  const LevelChunk& c = b.view;
  EXPECT_EQ(c.Word(CHUNK_AT_VERSION), CHUNK_VERSION);
  EXPECT_EQ(std::memcmp(c.Block(), CHUNK_MAGIC, 4), 0);
  // Indentation is dropped, but the rest of a line is kept as written: inside a level text the ;
  // and what follows belong to the script. The last line gets its CR LF too.
  EXPECT_STREQ(c.Text(), "#NAME(SAMPLE)   ; the chunk's name\r\n#SCALE(1)\r\n");
  ASSERT_EQ(c.TemplateCount(), 2);
  const Template& t = c.Templates()[0];
  // The name is the whole rest of the line, spaces included.
  EXPECT_STREQ(t.item.name, "ROOM2 lift shaft");
  EXPECT_EQ(t.item.id, 4);
  EXPECT_EQ(t.item.area, 1);   // templates start in area 1
  // Flag words and a raw hex number may share one line and are joined into one value.
  EXPECT_EQ(t.item.flags, ITEM_FLAG_WALL | ITEM_FLAG_SOLID | ITEM_FLAG_CEILING);
  EXPECT_EQ(t.item.key, 9);
  EXPECT_EQ(t.item.position.y, 2.0f);
  EXPECT_EQ(t.item.direction.x, 1.0f);
  EXPECT_EQ(t.item.size.z, 4.0f);
  EXPECT_EQ(t.colour.r, 10);   // stored blue, green, red, alpha
  EXPECT_EQ(t.colour.g, 20);
  EXPECT_EQ(t.colour.b, 30);
  EXPECT_EQ(t.colour.a, 40);
  // The checks by member would pass with the members in any order; only the raw byte pins the
  // order in memory. 30 is the third number of colour 10 20 30 40.
  EXPECT_EQ(((const uint8_t*)&t.colour)[0], 30);
  EXPECT_STREQ(t.mesh, "BFM_SHAFT");
  EXPECT_STREQ(c.ItemText(t.item), "#ROOT\r\n// a comment in the script\r\n");
  const Template& second = c.Templates()[1];
  EXPECT_EQ(second.item.area, 3);
  EXPECT_EQ(second.item.direction.y, 1.0f);   // the defaults: forward +y, up +z, size 1
  EXPECT_EQ(second.item.up.z, 1.0f);
  EXPECT_EQ(second.item.size.x, 1.0f);
  EXPECT_EQ(second.colour.r, 128);
  // Reads one place past the two templates on purpose: the end record stands there, told by its
  // area of -1.
  EXPECT_EQ(c.Templates()[2].item.area, -1);
  // Ids: the given one kept, the others the lowest free in the order written.
  EXPECT_EQ(second.item.id, 0);
  // 4 is taken by the first template, so the second template, the camera and the marker get 0, 1
  // and 2.
  EXPECT_EQ(c.Cameras()[0].item.id, 1);
  EXPECT_EQ(c.KindOnes()[0].id, 2);
  EXPECT_EQ(c.KindOnes()[0].area, 7);
  EXPECT_EQ(c.Cameras()[0].item.area, 0);   // other items start in area 0
  // The index runs from 0 to the highest id, so id 4 makes it five entries long for four items.
  EXPECT_EQ(c.IndexCount(), 5);
  ItemIndexEntry e;
  // An unused id inside the range still returns true; only the index of -1 tells that no item has
  // it.
  ASSERT_TRUE(c.IndexEntry(3, &e));
  EXPECT_EQ(e.index, -1);
  ASSERT_TRUE(c.IndexEntry(4, &e));
  EXPECT_EQ(e.kind, ITEM_KIND_TEMPLATE);
  // The index counts within the array of the item's own kind: id 4 is place 0 of Templates().
  EXPECT_EQ(e.index, 0);
}

TEST(LvlWrite, AnEmptyDescriptionIsAChunkWithNothing) {
  Built b("");
  // A chunk without a level text gives a null pointer, not an empty string.
  EXPECT_EQ(b.view.Text(), nullptr);
  EXPECT_EQ(b.view.TemplateCount(), 0);
  EXPECT_EQ(b.view.IndexCount(), 0);
  EXPECT_EQ(b.size % 4, 0);
}

TEST(LvlWrite, PathsAndScenesAreWrittenWithTheirPointsTracksAndKeys) {
  Built b(R"(
index 10
path ROUTE
  point 1 2 3
  point 4 5 6
path EMPTY
scene INTRO
  owner 6
  track 2 0.25
    key 0 1 1 1 0 1 0 0 0 1
    key 1.5 2 2 2 1 0 0 0 0 1
    text #FROMEYES
  track 3 0
scene OUTRO
)");
  const LevelChunk& c = b.view;
  // There are no items here, so the index would be empty as in the test before; the index command
  // sets its length.
  EXPECT_EQ(c.IndexCount(), 10);
  ASSERT_EQ(c.PathCount(), 2);
  ASSERT_EQ(c.Paths()[0].pointCount, 2);
  EXPECT_EQ(c.Points(c.Paths()[0])[1].position.z, 6.0f);
  EXPECT_EQ(c.Points(c.Paths()[1]), nullptr);
  ASSERT_EQ(c.SceneCount(), 2);
  const Scene& intro = c.Scenes()[0];
  EXPECT_EQ(intro.owner, 6);
  ASSERT_EQ(intro.trackCount, 2);
  const SceneTrack* tracks = c.Tracks(intro);
  EXPECT_EQ(tracks[0].target, 2);
  EXPECT_EQ(tracks[0].smoothing, 0.25f);
  ASSERT_EQ(tracks[0].keyCount, 2);
  EXPECT_EQ(c.Keys(tracks[0])[1].time, 1.5f);
  // A key's numbers start with its time, and the direction follows the next three: in 1.5 2 2 2 1
  // 0 0 it is 1 0 0.
  EXPECT_EQ(c.Keys(tracks[0])[1].direction.x, 1.0f);
  // A text belongs to the key written just before it, here the second of the track.
  EXPECT_STREQ(c.KeyText(c.Keys(tracks[0])[1]), "#FROMEYES\r\n");
  EXPECT_EQ(tracks[1].keyCount, 0);
  EXPECT_EQ(c.Scenes()[1].trackCount, 0);
}

TEST(LvlWrite, MistakesNameTheirLine) {
  struct Case {
    const char* description;
    const char* error;
  };
  const Case cases[] = {
      {"tempel X\n", "line 1: unknown command tempel"},
      {"template\n", "line 1: template needs a name"},
      {"\n\nid 3\n", "line 3: id before any item"},
      {"template X\n  area 40\n", "line 2: area runs -1..31"},
      {"template X\n  id -2\n", "line 2: id runs 0..32766"},
      {"template X\n  id 1.5\n", "line 2: id needs a whole number"},
      {"template X\n  colour 1 2 300 4\n", "line 2: colour values run 0..255"},
      {"template X\n  flags wall shiny\n", "line 2: unknown flag shiny"},
      {"template X\n  flags 0x10000\n", "line 2: unknown flag 0x10000"},
      {"template X\n  position 1 2\n", "line 2: position needs 3 numbers"},
      {"template X\n  size 1 2 z\n", "line 2: \"z\" is not a number"},
      {"template X\n  mesh A B\n", "line 2: mesh CID"},
      {"template X\n  text\n#ROOT\n", "line 2: text without its \"end\""},
      {"level\n#NAME(A)\nend\nlevel\nend\n", "line 4: a second level text"},
      {"level 3\n", "line 1: level takes nothing"},
      {"index 40000\n", "line 1: index runs 0..32767"},
      {"point 1 2 3\n", "line 1: point outside a path"},
      {"scene S\n  key 0 0 0 0 0 1 0 0 0 1\n", "line 2: key before the first track"},
      {"scene S\n  track 1\n", "line 2: track TARGET SMOOTHING"},
      {"owner 3\n", "line 1: owner outside a scene"},
      {"scene S\n  track 1 0\n  text #X\n", "line 3: text before the first key"},
  };
  for (const Case& c : cases) {
    LvlwChunk chunk;
    std::string error;
    EXPECT_FALSE(LVLW_Parse(c.description, &chunk, &error)) << c.description;
    // rfind from position 0 can match only at the start, so the error must begin with the expected
    // words and may go on after them.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.description << " gave: " << error;
  }
}

TEST(LvlWrite, ChunksTheGameWouldRefuseAreNotBuilt) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    void (*make)(LvlwChunk&);
    const char* error;
  };
  const Case cases[] = {
      {"long name", [](LvlwChunk& c) { c.items.push_back(LvlwItem{}); c.items[0].name = std::string(32, 'N'); },
       "item name longer than 31 characters"},
      {"long mesh", [](LvlwChunk& c) { c.items.push_back(LvlwItem{}); c.items[0].name = "X"; c.items[0].mesh = std::string(40, 'M'); },
       "mesh name longer than 31 characters"},
      {"twice an id", [](LvlwChunk& c) {
         // Ids that are given are not moved to a free number, so two items asking for 3 clash, and
         // the error names the later one.
         c.items.resize(2);
         c.items[0].name = "A"; c.items[0].id = 3;
         c.items[1].name = "B"; c.items[1].id = 3;
       }, "item B: id 3 is used twice"},
      {"area 32", [](LvlwChunk& c) { c.items.push_back(LvlwItem{}); c.items[0].name = "X"; c.items[0].area = 32; },
       "item X: area outside -1..31"},
      {"a NUL in a text", [](LvlwChunk& c) {
         // The length 3 is needed: made from the literal alone, the string would stop at the NUL
         // and hold just A.
         c.items.push_back(LvlwItem{});
         c.items[0].name = "X"; c.items[0].hasText = true; c.items[0].text = std::string("A\0B", 3);
       }, "item X: a NUL in its text"},
      {"long scene name", [](LvlwChunk& c) { c.scenes.push_back(LvlwScene{}); c.scenes[0].name = std::string(33, 'S'); },
       "scene name longer than 31 characters"},
  };
  for (const Case& k : cases) {
    LvlwChunk chunk;
    k.make(chunk);
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(LVLW_Build(chunk, &out, &error)) << k.what;
    EXPECT_EQ(error.rfind(k.error, 0), 0u) << k.what << " gave: " << error;
  }
}

}  // namespace
