// Level chunks (LVL items): the stored layout and a view over a chunk in
// place. The chunk keeps its 32-bit offsets; the view resolves them on
// access. CHUNK_Validate checks every offset, count, name and text against
// the chunk's size once, when the chunk is registered; a view is only made
// over a chunk that passed, and its accessors still refuse an offset that
// leaves the chunk.
#pragma once
#include <cstdint>

#include "render/vec.h"

constexpr int32_t CHUNK_HEADER_SIZE = 92;
constexpr int32_t CHUNK_VERSION = 1;
constexpr int32_t CHUNK_NAME_SIZE = 32;      // names are NUL-terminated within it
inline constexpr char CHUNK_MAGIC[4] = {'L', 'V', 'L', 'C'};

// Header words (byte offsets). Words 0 to 2 are ours: the magic, the version
// and the number of item-index entries, which bounds every look-up.
enum : int32_t {
  CHUNK_AT_MAGIC = 0,
  CHUNK_AT_VERSION = 4,
  CHUNK_AT_INDEX_COUNT = 8,
  CHUNK_AT_INDEX = 12,
  CHUNK_AT_TEXT = 16,
  CHUNK_AT_TEMPLATE_COUNT = 20, CHUNK_AT_TEMPLATES = 24, CHUNK_AT_TEMPLATE_EXTRA = 28,
  CHUNK_AT_RECORD_COUNT = 32,   CHUNK_AT_RECORDS = 36,   CHUNK_AT_RECORD_EXTRA = 40,
  CHUNK_AT_CAMERA_COUNT = 44,   CHUNK_AT_CAMERAS = 48,   CHUNK_AT_CAMERA_EXTRA = 52,
  CHUNK_AT_KIND1_COUNT = 56,    CHUNK_AT_KIND1 = 60,
  CHUNK_AT_KIND4_COUNT = 64,    CHUNK_AT_KIND4 = 68,     CHUNK_AT_KIND4_EXTRA = 72,
  CHUNK_AT_PATH_COUNT = 76,     CHUNK_AT_PATHS = 80,
  CHUNK_AT_SCENE_COUNT = 84,    CHUNK_AT_SCENES = 88,
};

// Kinds of the item index.
enum : int32_t {
  ITEM_KIND_TEMPLATE = 0,
  ITEM_KIND_ONE = 1,      // read only through its head
  ITEM_KIND_PATH = 2,
  ITEM_KIND_CAMERA = 3,
  ITEM_KIND_FOUR = 4,     // two run-time words
};

// Flags of an item: the low half comes from the file, the high half holds
// the run-time marks of templates.
constexpr uint32_t ITEM_FLAG_WALL = 0x1;
constexpr uint32_t ITEM_FLAG_SOLID = 0x8;
constexpr uint32_t ITEM_FLAG_FLOOR = 0x80;
constexpr uint32_t ITEM_FLAG_CEILING = 0x100;
constexpr uint32_t TEMPLATE_KILLED = 0x80000000u;     // killed by the script: never made again
constexpr uint32_t TEMPLATE_KEPT = 0x40000000u;       // a tracker exists or existed
// TEMPLATE_NO_MAIN (0x20000000) is declared with the objects.
constexpr uint32_t TEMPLATE_PERMANENT = 0x10000000u;  // survives area changes, not made again
constexpr uint32_t TEMPLATE_MARKS = 0xFFFF0000u;

// One entry a item id.
struct ItemIndexEntry {
  int16_t kind;
  int16_t index;   // into that kind's array; -1: no item with this id
};

// The 100-byte head of every item.
struct LevelItem {
  char     name[CHUNK_NAME_SIZE];
  int32_t  area;       // 0..31; -1 ends the template array
  uint32_t flags;
  int32_t  id;         // its entry in the item index
  int32_t  key;        // leech match and owner id of the scenes its object starts
  Vector   position;   // times the chunk's SCALE
  Vector   direction;
  Vector   up;
  Vector   size;       // times the chunk's SCALE; an object's scale
  uint32_t text;       // offset of the item's script text, 0 for none
};

struct Template {
  LevelItem item;
  Colour    colour;                     // blue, green, red, alpha
  char      mesh[CHUNK_NAME_SIZE];      // mesh content id, empty for none
};

struct CameraItem {
  LevelItem item;
};

struct PathItem {
  LevelItem item;
  int32_t   pointCount;
  uint32_t  points;      // offset of the points
  int32_t   unused;
};

struct PathPoint {
  Vector   position;     // times the chunk's SCALE
  uint32_t extra;        // an offset, not read
};

struct KindFourItem {
  LevelItem item;
  int32_t   link1;       // run-time word, cleared at every level start and end
  int32_t   unused1;
  int32_t   link2;       // run-time word
  int32_t   unused2;
  uint32_t  extra;       // an offset, not read
};

struct PlainRecord {     // the 152-byte records: nothing reads them after registration
  LevelItem item;
  uint8_t   unread[52];
};

struct Scene {
  int32_t  owner;        // 0 for a level scene, else the key of the owning template
  char     name[CHUNK_NAME_SIZE];
  uint32_t tracks;       // offset of the tracks
  int32_t  trackCount;
};

struct SceneTrack {
  int32_t  target;       // item id of an object template or a camera item
  float    smoothing;    // seconds
  uint32_t keys;         // offset of the keys
  int32_t  keyCount;
};

struct SceneKey {
  float    time;         // seconds from the scene's start, ascending
  Vector   position;     // times the chunk's SCALE
  Vector   direction;
  Vector   up;
  uint32_t text;         // offset of a script text, 0 for none
};

static_assert(sizeof(ItemIndexEntry) == 4, "index entries are 4 bytes");
static_assert(sizeof(LevelItem) == 100, "item heads are 100 bytes");
static_assert(sizeof(Template) == 136, "templates are 136 bytes");
static_assert(sizeof(CameraItem) == 100, "camera items are 100 bytes");
static_assert(sizeof(PathItem) == 112, "path items are 112 bytes");
static_assert(sizeof(PathPoint) == 16, "path points are 16 bytes");
static_assert(sizeof(KindFourItem) == 120, "kind-4 items are 120 bytes");
static_assert(sizeof(PlainRecord) == 152, "plain records are 152 bytes");
static_assert(sizeof(Scene) == 44, "scenes are 44 bytes");
static_assert(sizeof(SceneTrack) == 16, "scene tracks are 16 bytes");
static_assert(sizeof(SceneKey) == 44, "scene keys are 44 bytes");

// The checks, in the order they are made; false with a short reason. The
// chunk must lie on a 4-byte boundary. Arrays must be 4-byte aligned,
// inside the chunk and apart from each other and from the header and the
// index (run-time marks and rewritten ups are written into them); texts
// must end inside the chunk and lie apart from every record.
bool CHUNK_Validate(const uint8_t* block, int32_t size, const char** reason);

// The view over a validated chunk. Arrays are typed pointers into the
// chunk; an absent or empty array gives none and 0.
class LevelChunk {
public:
  LevelChunk() = default;
  LevelChunk(uint8_t* block, int32_t size) : base(block), bytes(size) {}

  bool     Valid() const { return base != nullptr; }
  uint8_t* Block() const { return base; }
  int32_t  Size() const { return bytes; }
  bool     Contains(const void* p) const;

  const char* Text() const;             // the level text, none when absent
  // The index entry of an id; false for an id outside the index.
  bool        IndexEntry(int32_t id, ItemIndexEntry* out) const;
  int32_t     IndexCount() const { return Word(CHUNK_AT_INDEX_COUNT); }

  // The template array holds count records and the one with area -1 after them.
  int32_t       TemplateCount() const { return Templates() ? Word(CHUNK_AT_TEMPLATE_COUNT) : 0; }
  Template*     Templates() const { return (Template*)At(CHUNK_AT_TEMPLATES); }
  int32_t       RecordCount() const { return Records() ? Word(CHUNK_AT_RECORD_COUNT) : 0; }
  PlainRecord*  Records() const { return (PlainRecord*)At(CHUNK_AT_RECORDS); }
  int32_t       CameraCount() const { return Cameras() ? Word(CHUNK_AT_CAMERA_COUNT) : 0; }
  CameraItem*   Cameras() const { return (CameraItem*)At(CHUNK_AT_CAMERAS); }
  int32_t       KindOneCount() const { return KindOnes() ? Word(CHUNK_AT_KIND1_COUNT) : 0; }
  LevelItem*    KindOnes() const { return (LevelItem*)At(CHUNK_AT_KIND1); }
  int32_t       KindFourCount() const { return KindFours() ? Word(CHUNK_AT_KIND4_COUNT) : 0; }
  KindFourItem* KindFours() const { return (KindFourItem*)At(CHUNK_AT_KIND4); }
  int32_t       PathCount() const { return Paths() ? Word(CHUNK_AT_PATH_COUNT) : 0; }
  PathItem*     Paths() const { return (PathItem*)At(CHUNK_AT_PATHS); }
  int32_t       SceneCount() const { return Scenes() ? Word(CHUNK_AT_SCENE_COUNT) : 0; }
  Scene*        Scenes() const { return (Scene*)At(CHUNK_AT_SCENES); }

  PathPoint*  Points(const PathItem& path) const;      // none without points
  SceneTrack* Tracks(const Scene& scene) const;
  SceneKey*   Keys(const SceneTrack& track) const;
  const char* ItemText(const LevelItem& item) const;   // none without a text
  const char* KeyText(const SceneKey& key) const;

  int32_t Word(int32_t at) const;

private:
  // base + the offset stored at fieldAt; none for 0 or an offset outside.
  uint8_t* At(int32_t fieldAt) const;
  uint8_t* Resolve(uint32_t offset, int64_t length) const;
  uint8_t* base = nullptr;
  int32_t  bytes = 0;
};
