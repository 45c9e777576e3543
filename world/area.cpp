// Areas and the spatial grids: area states and their requests, the
// environments read from the level text and AREA templates, the objects an
// area change makes and kills, and the two DicedSpace grids rebuilt after it.
#include "world/area.h"

#include <cmath>
#include <cstring>
#include <new>

#include "render/mesh.h"
#include "script/scrtext.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "world/chunk.h"
#include "world/lvl.h"
#include "world/obj.h"

// Keeps the area states and turns changes in them into objects and spatial grids. AREA_Load comes
// first, because it hides every area while it reads the environments; AREA_Request and AREA_Switch
// then only mark states. AREA_Apply carries the marks out: it kills objects of hidden areas,
// instantiates templates, measures the static objects and refills both grids, in that order. Box
// queries on either grid share one counter, whose number is stamped into the objects they take.
Area       Areas[AREA_COUNT];
Area       AreaDefault;
Area*      AREA_Shown[AREA_COUNT];
int32_t    AREA_ShownCount = 0;
AreaBounds AREA_Bounds = {{0, 0, 0}, {0, 0, 0}};
Vector     AREA_WorldUp = {0.0f, 0.0f, 1.0f};
char       AREA_Music[AREA_MUSIC_SIZE];

DicedSpace AREA_MeshGrid;
DicedSpace AREA_SolidGrid;

// One count for both grids: an object listed in both is never taken as
// already returned by the other grid's query.
static int32_t areaQueryCount = 1;

/*---- growable arrays ----*/

void DynamicArray::StoreAt(int32_t index, Object* value) {
  if (index < 0) return;
  if (index >= size) {
    // Growth leaves 20 spare slots past the new entry, so appending from empty allocates 21
    // entries at index 0 and then 42 at index 21. A failed allocation returns before anything
    // changes, leaving the old array valid and the value unstored.
    if (capacity < index + 1) {
      Object** grown = (Object**)MEM_Alloc(((size_t)index + 21) * sizeof(Object*), "DynamicArray::SetSize()");
      if (!grown) return;
      if (data && size > 0) std::memcpy(grown, data, (size_t)size * sizeof(Object*));
      if (data) MEM_Free(data, "DynamicArray::SetSize()");
      data = grown;
      capacity = index + 21;
    }
    size = index + 1;
  }
  data[index] = value;
}

void DynamicArray::Free() {
  if (data) MEM_Free(data, "DynamicArray::SetSize()");
  data = nullptr;
  size = capacity = 0;
}

/*---- grids ----*/

// Cells along one axis: the extent in whole cells plus one, within 1..AREA_MAX_SIDE.
static int32_t AREA_CellsAlong(float extent, float size) {
  const float cells = extent / size;
  // The negated test gives one cell for NaN as well as for a negative extent. An extent of 1000
  // with cells of 50 gives 20 + 1 = 21, the extra one taking points exactly on the far edge.
  if (!(cells >= 0.0f)) return 1;
  if (cells >= (float)(AREA_MAX_SIDE - 1)) return AREA_MAX_SIDE;
  return (int32_t)cells + 1;
}

void DicedSpace::Init(const AreaBounds& bounds, float size) {
  if (cells) {
    for (int32_t i = 0; i < cellCount; i++) cells[i].Free();
    MEM_Free(cells, "DicedSpace");
    cells = nullptr;
    cellCount = 0;
  }
  cellSize = size > 0.0f ? size : AREA_CELL_SIZE;
  originOffset = Vector{-bounds.min.x, -bounds.min.y, 0.0f};
  columns = AREA_CellsAlong(bounds.max.x - bounds.min.x, cellSize);
  rows = AREA_CellsAlong(bounds.max.y - bounds.min.y, cellSize);
  cellCount = columns * rows;
  LOG_Write("DicedSpace : X(%d), Y(%d), CNT(%d)", (int)columns, (int)rows, (int)cellCount);
  cells = (DynamicArray*)MEM_Calloc((size_t)cellCount * sizeof(DynamicArray), "DicedSpace");
  if (!cells) {
    cellCount = columns = rows = 0;
    return;
  }
  for (int32_t i = 0; i < cellCount; i++) new (&cells[i]) DynamicArray();
}

static int32_t AREA_Clamp(float at, int32_t count) {
  // Truncated toward zero, then kept inside 0..count-1 (NaN gives 0).
  if (!(at >= 1.0f)) return 0;
  // The range tests must precede the cast, since converting an out-of-range float to an integer is
  // undefined.
  if (at >= (float)count) return count - 1;
  return (int32_t)at;
}

void DicedSpace::CellOf(const Vector& point, int32_t* column, int32_t* row) const {
  *column = AREA_Clamp((point.x + originOffset.x) / cellSize, columns);
  *row = AREA_Clamp((point.y + originOffset.y) / cellSize, rows);
}

// Lists the object in every cell its square touches: 100 units from the corner with radius 30 it
// spans 70 to 130, columns 1 and 2. Corners outside the grid are clamped, so an object beyond the
// edge still lands in border cells.
void DicedSpace::Add(Object* obj, float radius) {
  const Vector& p = obj->transform.position;
  int32_t lowC, lowR, highC, highR;
  CellOf(Vector{p.x - radius, p.y - radius, p.z}, &lowC, &lowR);
  CellOf(Vector{p.x + radius, p.y + radius, p.z}, &highC, &highR);
  // Query numbers start at 2, so a stamp of 0 marks the object as not yet taken.
  obj->queryStamp = 0;
  int32_t added = 0;
  // A mirrored scale gives a negative radius: no cell at all, even where
  // clamping would bring both corners into one.
  if (!(radius >= 0.0f)) highC = lowC - 1;
  for (int32_t c = lowC; cells && c <= highC; c++)
    for (int32_t r = lowR; r <= highR; r++) {
      DynamicArray& cell = cells[c + r * columns];
      cell.StoreAt(cell.size, obj);
      added++;
    }
  LOG_Write("%s (%f radius) added %d times (%d,%d - %d,%d)", obj->tmpl ? obj->tmpl->item.name : "(no template)",
            (double)radius, (int)added, (int)lowC, (int)lowR, (int)highC, (int)highR);
}

// Starts an empty result under a new number. Calling Query again afterwards extends the same
// result with another box, without repeats as long as no other query has restamped the objects in
// between.
void DicedSpace::BeginQuery(float x, float y, float z, float range) {
  queryStamp = ++areaQueryCount;
  result.size = 0;
  if (cells) Query(x, y, z, range);
}

// Works by whole cells and ignores z, so the result can hold objects outside the box; a caller
// needing an exact hit must test further.
void DicedSpace::Query(float x, float y, float, float range) {
  if (!cells) return;
  int32_t lowC, lowR, highC, highR;
  CellOf(Vector{x - range, y - range, 0.0f}, &lowC, &lowR);
  CellOf(Vector{x + range, y + range, 0.0f}, &highC, &highR);
  for (int32_t c = lowC; c <= highC; c++)
    for (int32_t r = lowR; r <= highR; r++) {
      const DynamicArray& cell = cells[c + r * columns];
      for (int32_t i = 0; i < cell.size; i++) {
        Object* obj = cell.data[i];
        if (obj->queryStamp == queryStamp) continue;
        obj->queryStamp = queryStamp;
        result.StoreAt(result.size, obj);
      }
    }
}

void DicedSpace::Free() {
  if (cells) {
    for (int32_t i = 0; i < cellCount; i++) cells[i].Free();
    MEM_Free(cells, "DicedSpace");
  }
  cells = nullptr;
  cellCount = columns = rows = 0;
  result.Free();
}

/*---- areas ----*/

int32_t AREA_StateOf(int32_t index) {
  if (index == -1) return AREA_SHOWN;
  if (index < 0 || index >= AREA_COUNT) return AREA_HIDDEN;
  return Areas[index].state;
}

bool AREA_IsHidden(int32_t index) { return AREA_StateOf(index) == AREA_HIDDEN; }

static void AREA_RebuildGrids() {
  AREA_MeshGrid.Init(AREA_Bounds, AREA_CELL_SIZE);
  AREA_SolidGrid.Init(AREA_Bounds, AREA_CELL_SIZE);
}

void AREA_Reset() {
  AREA_WorldUp = Vector{0.0f, 0.0f, 1.0f};
  AREA_Bounds = AreaBounds{{0, 0, 0}, {0, 0, 0}};
  AREA_RebuildGrids();
  for (Area& a : Areas) a.state = AREA_HIDDEN;
  AREA_ShownCount = 0;
}

// A missing section leaves the area's values as they were, which is how areas inherit the defaults
// AREA_Load copied into them. Values are copied out of SCR_Args before the next section is read.
void AREA_ReadEnvironment(Area& area, const char* text, int32_t, const Template* tmpl) {
  area.state = AREA_HIDDEN;
  const ScriptArgs* args = &SCR_Args;
  static const uint8_t rgb[] = {SCR_ARG_FLOAT1, SCR_ARG_FLOAT2, SCR_ARG_FLOAT3, 0};
  if (SCR_ReadSection(text, "AMBIENT", rgb)) {
    for (int k = 0; k < 3; k++) area.ambient[k] = args->real[k];
    area.ambientColour = COLOUR_ToARGB(COLOUR_FromRGB(args->real[0], args->real[1], args->real[2]));
  }
  static const uint8_t fog[] = {SCR_ARG_FLOAT1, SCR_ARG_FLOAT2, SCR_ARG_FLOAT3, SCR_ARG_INT1, SCR_ARG_INT2, 0};
  if (SCR_ReadSection(text, "FOG", fog)) {
    for (int k = 0; k < 3; k++) area.fogColour[k] = args->real[k];
    area.fogStart = (float)args->integer[0];
    area.fogEnd = (float)args->integer[1];
  }
  // The plane's point and normal come from the template, so the level-wide defaults, read without
  // one, get no mirror.
  if (tmpl && SCR_ReadSection(text, "MIRROR", rgb)) {
    area.mirror = 1;
    for (int k = 0; k < 3; k++) area.mirrorColour[k] = args->real[k];
    area.mirrorPoint = tmpl->item.position;
    area.mirrorNormal = tmpl->item.direction;
  }
}

void AREA_Load(const char* levelText) {
  for (int k = 0; k < 3; k++) AreaDefault.ambient[k] = 0.5f;
  AreaDefault.ambientColour = COLOUR_ToARGB(COLOUR_FromRGB(0.5f, 0.5f, 0.5f));
  AREA_ReadEnvironment(AreaDefault, levelText, -1, nullptr);

  char music[SCR_WORD_SIZE];
  SCR_SectionWord(levelText, "MUSIC", music, sizeof music);
  std::strncpy(AREA_Music, music, AREA_MUSIC_SIZE - 1);
  AREA_Music[AREA_MUSIC_SIZE - 1] = 0;

  for (Area& a : Areas) a = AreaDefault;

  Template* t = nullptr;
  while (LVL_NextTemplate(&t, "AREA", nullptr)) {
    const int32_t index = t->item.area;
    if (index < 0 || index >= AREA_COUNT) continue;
    const char* text = LvlCurrent ? LvlCurrent->ItemText(t->item) : nullptr;
    AREA_ReadEnvironment(Areas[index], text, index, t);
    int32_t list[AREA_COUNT + 1];
    const int32_t n = SCR_ReadNumberList(text, "AREAS", list, AREA_COUNT, -1);
    // Copies the whole environment to each listed area. A later AREA template for one of them
    // reads over this copy, not over the defaults, so template order matters.
    for (int32_t i = 0; i < n; i++)
      if (list[i] >= 0 && list[i] < AREA_COUNT) Areas[list[i]] = Areas[index];
  }
  // The struct copies above also overwrote index, so it is set last.
  for (int32_t i = 0; i < AREA_COUNT; i++) Areas[i].index = i;
}

Area* AREA_Request(int32_t index) {
  if (index < 0 || index >= AREA_COUNT) return nullptr;
  Area& a = Areas[index];
  if (a.state == AREA_HIDDEN) a.state = AREA_REQUESTED;
  else if (a.state == AREA_SHOWN) a.state = AREA_KEPT;
  return &a;
}

void AREA_Switch(int32_t index, bool on) {
  if (index < 0 || index >= AREA_COUNT) return;
  // Without this the next AREA_Apply would hide every shown area not named here. With 1 and 2
  // shown, switching 5 on leaves 1 and 2 kept and 5 requested.
  for (Area& a : Areas)
    if (a.state == AREA_SHOWN) a.state = AREA_KEPT;
  Area& a = Areas[index];
  if (on) {
    if (a.state == AREA_HIDDEN) a.state = AREA_REQUESTED;
  } else if (a.state == AREA_KEPT || a.state == AREA_REQUESTED) {
    a.state = AREA_HIDDEN;
  }
}

static void AREA_KillHidden(ObjectList& list) {
  // The walk reads next after OBJ_Kill, so it relies on a killed object staying linked. Objects of
  // area -1 count as shown and survive.
  for (Object* obj = list.First(); obj != list.End(); obj = obj->next) {
    OBJ_Current = obj;
    if (!(obj->flags & DFG_PERMINANT) && AREA_IsHidden(obj->area)) OBJ_Kill(obj);
  }
}

void AREA_Apply() {
  bool any = false;
  for (Area& a : Areas) {
    if (a.state == AREA_SHOWN || a.state == AREA_REQUESTED) any = true;
    // Still plainly shown means not requested again since the last apply.
    if (a.state == AREA_SHOWN) a.state = AREA_HIDDEN;
  }
  // Every area is hidden or kept here: the kept ones return to shown, while objects, bounds, grids
  // and AREA_Shown stay as they are.
  if (!any) {
    for (Area& a : Areas)
      if (a.state != AREA_HIDDEN) a.state = AREA_SHOWN;
    return;
  }

  AREA_ShownCount = 0;
  Object* was = OBJ_Current;
  AREA_KillHidden(OBJ_StaticList);
  AREA_KillHidden(OBJ_DynamicList);
  OBJ_Current = was;

  // Runs while new areas are still marked requested and continuing ones kept; the last loop erases
  // that difference.
  LVL_Instantiate(true);

  // Starting from zero keeps the origin inside the bounds. Objects from x = 0 to 800 give -500 to
  // 1300 with the margin, which makes 37 columns.
  AREA_Bounds = AreaBounds{{0, 0, 0}, {0, 0, 0}};
  for (Object* obj = OBJ_StaticList.First(); obj != OBJ_StaticList.End(); obj = obj->next)
    if (obj->tmpl && !obj->process) AREA_GrowBounds(AREA_Bounds, obj);
  AREA_Bounds.min.x -= AREA_MARGIN;
  AREA_Bounds.min.y -= AREA_MARGIN;
  AREA_Bounds.min.z -= AREA_MARGIN;
  AREA_Bounds.max.x += AREA_MARGIN;
  AREA_Bounds.max.y += AREA_MARGIN;
  AREA_Bounds.max.z += AREA_MARGIN;
  AREA_RebuildGrids();

  for (Object* obj = OBJ_StaticList.First(); obj != OBJ_StaticList.End(); obj = obj->next) {
    // Objects killed above can still be in the list as dying, and must not enter a grid.
    if (obj->state == OBJ_STATE_DYING || AREA_IsHidden(obj->area) || obj->mesh == 0) continue;
    const float radius = AREA_LargestComponent(obj->transform.scale) * MESH_Radius(obj->mesh);
    AREA_MeshGrid.Add(obj, radius);
    if (obj->templateFlags & AREA_SOLID_FLAGS) AREA_SolidGrid.Add(obj, radius);
  }

  for (Area& a : Areas)
    if (a.state != AREA_HIDDEN) {
      AREA_Shown[AREA_ShownCount++] = &a;
      a.state = AREA_SHOWN;
    }
}

void AREA_GrowBounds(AreaBounds& bounds, const Object* obj) {
  const Vector& p = obj->transform.position;
  if (p.x < bounds.min.x) bounds.min.x = p.x;
  if (p.y < bounds.min.y) bounds.min.y = p.y;
  if (p.z < bounds.min.z) bounds.min.z = p.z;
  if (p.x > bounds.max.x) bounds.max.x = p.x;
  if (p.y > bounds.max.y) bounds.max.y = p.y;
  if (p.z > bounds.max.z) bounds.max.z = p.z;
}

// Compares magnitudes but keeps the sign: (1, -3, 3) gives -3, which becomes a negative radius
// that DicedSpace::Add lists nowhere.
float AREA_LargestComponent(const Vector& v) {
  float best = v.x;
  if (std::fabs(v.y) > std::fabs(best)) best = v.y;
  if (std::fabs(v.z) > std::fabs(best)) best = v.z;
  return best;
}

void AREA_Shutdown() {
  AREA_MeshGrid.Free();
  AREA_SolidGrid.Free();
}
