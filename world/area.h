// Areas, their environment and the spatial grids: a chunk's templates are
// divided among 32 areas, and only shown areas have objects. Requests to
// show and hide areas are carried out by AREA_Apply, which also measures the
// level and rebuilds the two grids of static objects that box queries use.
// The level start resets them; the chunk start and the script's AREA command
// request and apply.
#pragma once
#include <cstdint>

#include "render/vec.h"

struct Object;
struct Template;

constexpr int32_t AREA_COUNT = 32;
constexpr int32_t AREA_MUSIC_SIZE = 32;
constexpr float   AREA_CELL_SIZE = 50.0f;
constexpr float   AREA_MARGIN = 500.0f;          // the bounds are widened by it on every side
constexpr int32_t AREA_MAX_SIDE = 512;           // cells along one axis of a grid, at most
constexpr uint32_t AREA_SOLID_FLAGS = 0x89;      // wall, solid, floor: the solid grid's objects

enum : int32_t {
  AREA_HIDDEN = 0,
  AREA_SHOWN = 1,
  AREA_REQUESTED = 2,   // shown at the next apply
  AREA_KEPT = 3,        // shown, and requested again since the last apply
};

struct Area {
  int32_t  state;
  int32_t  index;
  float    ambient[3];        // red, green, blue, 0..1
  uint32_t ambientColour;     // the same as 0xFFRRGGBB
  float    fogColour[3];
  float    fogStart, fogEnd;
  uint8_t  mirror;            // the area has a mirror plane
  Vector   mirrorPoint;
  Vector   mirrorNormal;
  float    mirrorColour[3];
};

struct AreaBounds {
  Vector min, max;
};

extern Area       Areas[AREA_COUNT];
extern Area       AreaDefault;                 // every area starts from it
extern Area*      AREA_Shown[AREA_COUNT];      // rebuilt by every effective apply
extern int32_t    AREA_ShownCount;
extern AreaBounds AREA_Bounds;                 // of the static template objects, widened
extern Vector     AREA_WorldUp;                // (0, 0, 1) from every level start
extern char       AREA_Music[AREA_MUSIC_SIZE]; // the level text's MUSIC word, empty for none

// A growable array of object references.
struct DynamicArray {
  Object** data = nullptr;
  int32_t  size = 0;
  int32_t  capacity = 0;
  void StoreAt(int32_t index, Object* value);   // grows to index + 21 entries when needed
  void Free();                                  // no entries, capacity 0
};

// A uniform grid over the level in x and y; each cell lists the objects
// whose square touches it. A query returns every object of the cells it
// covers once (objects carry the number of the last query that took them).
struct DicedSpace {
  int32_t       queryStamp = 0;
  DynamicArray  result;
  DynamicArray* cells = nullptr;
  Vector        originOffset{0, 0, 0};
  float         cellSize = AREA_CELL_SIZE;
  int32_t       cellCount = 0;
  int32_t       columns = 0;
  int32_t       rows = 0;

  void Init(const AreaBounds& bounds, float size);       // logs "DicedSpace : X(%d), Y(%d), CNT(%d)"
  void Add(Object* obj, float radius);                   // a negative radius adds it nowhere
  void CellOf(const Vector& point, int32_t* column, int32_t* row) const;   // clamped to the grid
  void BeginQuery(float x, float y, float z, float range);
  void Query(float x, float y, float z, float range);
  void Free();                                           // cells and result
};

extern DicedSpace AREA_MeshGrid;    // static objects with a mesh
extern DicedSpace AREA_SolidGrid;   // those of them with AREA_SOLID_FLAGS

// Level start: world up (0, 0, 1), zero bounds, one-cell grids, every area
// hidden, nothing shown.
void  AREA_Reset();
// The current chunk's environments from its level text and AREA templates.
void  AREA_Load(const char* levelText);
void  AREA_ReadEnvironment(Area& area, const char* text, int32_t index, const Template* tmpl);
// Hidden becomes requested, shown becomes kept; none (and nothing) for an
// index outside 0..31.
Area* AREA_Request(int32_t index);
// Every shown area is kept; then on: hidden becomes requested; off: kept or
// requested becomes hidden. Nothing for an index outside 0..31.
void  AREA_Switch(int32_t index, bool on);
void  AREA_Apply();
void  AREA_GrowBounds(AreaBounds& bounds, const Object* obj);
float AREA_LargestComponent(const Vector& v);   // with its sign; ties go to the earlier axis
// The state of an area; -1 (every area) counts as shown, any other index
// outside 0..31 as hidden.
int32_t AREA_StateOf(int32_t index);
bool    AREA_IsHidden(int32_t index);

void  AREA_Shutdown();   // program exit: the grids' memory
