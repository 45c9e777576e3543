// Level chunks: registration in place, look-up by name with turns among
// equal names, the current chunk, the process table with its first-letter
// index, and the objects made from templates. Chunks are registered once by
// the archive load and stay for the run.
#include "world/lvl.h"

#include <cstring>

#include "effects/cloth.h"
#include "effects/water.h"
#include "render/mesh.h"
#include "scenery/room.h"
#include "scenery/mascot.h"
#include "script/scene.h"
#include "script/scr.h"
#include "script/scrtext.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "world/area.h"
#include "world/cam.h"
#include "world/leech.h"
#include "world/save.h"
#include "world/worldhooks.h"

// Every registered chunk is a view in this array, filled from slot 0 upward by LVL_Register.
// LvlCurrent points into it, so a slot must keep its place while a level runs. LVL_Start picks the
// current chunk, LVL_NextTemplate walks its templates, and LVL_Instantiate turns them into objects
// through the process table below.
LevelChunk  LvlChunks[LVL_MAX_CHUNKS];
int32_t     LvlChunkCount = 0;
LevelChunk* LvlCurrent = nullptr;

// Among chunks of equal name only the count in the first one's slot is used; the other slots stay
// at 0.
static int32_t lvlTurns[LVL_MAX_CHUNKS];   // one per table slot

/*---- the process table ----*/

static const ObjectProcess lvlIdleProcess = OBJ_IdleProcess;
// A table row holds the address of a process pointer, so each fixed process needs a variable of
// its own to point at. The TITLEBLOCK row points at a hook instead, which is read only when an
// object is made.
static const ObjectProcess lvlAttachmentProcess = LEECH_AttachmentProcess;
static const ObjectProcess lvlRoomProcess = ROOM_RoomProcess;
static const ObjectProcess lvlRoom2Process = ROOM_Room2Process;
static const ObjectProcess lvlRoomBlockProcess = ROOM_BlockProcess;
static const ObjectProcess lvlBodyProcess = MASCOT_BodyProcess;
static const ObjectProcess lvlHeadProcess = MASCOT_HeadProcess;
static const ObjectProcess lvlEyesProcess = MASCOT_EyesProcess;
static const ObjectProcess lvlKeyProcess = MASCOT_KeyProcess;
static const ObjectProcess lvlEarProcess = MASCOT_EarProcess;
static const ObjectProcess lvlClothProcess = CLOTH_Process;
static const ObjectProcess lvlWaterProcess = WATER_Process;

// Grouped by first letter in ascending order: the look-up runs through the
// first-letter index.
static const LvlProcessRow LVL_Processes[] = {
    {"ATTACHMENT", &lvlAttachmentProcess},
    {"CLOTH", &lvlClothProcess},
    {"DYNAMIC", nullptr},
    {"ROOM", &lvlRoomProcess},
    {"ROOM2", &lvlRoom2Process},
    {"ROOMBLOCK", &lvlRoomBlockProcess},
    {"TOBBOBODY", &lvlBodyProcess},
    {"TOBBOHEAD", &lvlHeadProcess},
    {"TOBBOEYES", &lvlEyesProcess},
    {"TOBBOKEY", &lvlKeyProcess},
    {"TOBBOEAR", &lvlEarProcess},
    {"TOBBODETAIL", &lvlIdleProcess},
    {"TITLEBLOCK", &WORLD_Hooks.titleBlockProcess},
    {"WATER", &lvlWaterProcess},
    {nullptr, nullptr},
};

// For each letter, the first table row whose name begins with it, or -1.
static int32_t lvlLetterIndex[LVL_LETTERS];
static bool lvlIndexed = false;

// Letters and rows advance together in one pass: here A gets row 0, R row 3, T row 6 and W row 13.
// A row placed after a higher letter would stop the pass there, leaving it and the letters after
// it without an entry.
void LVL_IndexProcesses() {
  for (int32_t& e : lvlLetterIndex) e = -1;
  int32_t row = 0;
  for (int32_t letter = 'A'; letter < 'A' + LVL_LETTERS && LVL_Processes[row].name; letter++) {
    if (LVL_Processes[row].name[0] != letter) continue;
    lvlLetterIndex[letter - 'A'] = row;
    while (LVL_Processes[row].name && LVL_Processes[row].name[0] == letter) row++;
  }
  lvlIndexed = true;
}

const LvlProcessRow* LVL_FindProcessByName(const char* name) {
  if (!lvlIndexed) LVL_IndexProcesses();
  if (!name) return nullptr;
  // The first word only.
  char word[CHUNK_NAME_SIZE];
  size_t n = 0;
  // Stops one short of the buffer to leave room for the closing zero, so an overlong first word is
  // compared in its cut form.
  while (name[n] && name[n] != ' ' && n + 1 < sizeof word) {
    word[n] = name[n];
    n++;
  }
  word[n] = 0;
  const int32_t first = (uint8_t)word[0];
  // An empty name gives 0 and falls below 'A'; the unsigned cast puts bytes above 127 past the
  // upper end. Both are turned away before the index is read.
  if (first < 'A' || first >= 'A' + LVL_LETTERS) return nullptr;
  const int32_t entry = lvlLetterIndex[first - 'A'];
  if (entry < 0) return nullptr;
  // Only rows of the same letter are compared, and in full: ROOM does not match ROOM2.
  for (int32_t row = entry; LVL_Processes[row].name && LVL_Processes[row].name[0] == word[0]; row++)
    if (std::strcmp(LVL_Processes[row].name, word) == 0) return &LVL_Processes[row];
  return nullptr;
}

const LvlProcessRow* LVL_FindProcess(const Template* tmpl) {
  return tmpl ? LVL_FindProcessByName(tmpl->item.name) : nullptr;
}

// None can mean a missing row or a row without a process, so a caller that must tell them apart
// tests the row first, as LVL_NewTemplateObject does.
ObjectProcess LVL_RowProcess(const LvlProcessRow* row) {
  return row && row->process ? *row->process : nullptr;
}

/*---- registration and look-up ----*/

static void LVL_ScaleHead(LevelItem& item, float scale) {
  // Only position and size are lengths; direction and up must not be scaled.
  VEC_Scale(item.position, scale);
  VEC_Scale(item.size, scale);
}

// Both refusals come before the scaling, so a block handed back has had none of its positions or
// sizes multiplied. The scaling is done in the block itself: registering the same block twice
// would apply it twice.
bool LVL_Register(uint8_t* chunk, int32_t size, const char* cid) {
  const char* reason = "";
  if (!CHUNK_Validate(chunk, size, &reason)) {
    LOG_Write("LVL_Register : %s refused (%s)", cid ? cid : "chunk", reason);
    return false;
  }
  if (LvlChunkCount >= LVL_MAX_CHUNKS) {
    LOG_Fatal("OUT OF LEVELS");
    return false;
  }
  LevelChunk view(chunk, size);
  float scale = 1.0f;
  SCR_SectionFloats(view.Text(), "SCALE", &scale, 1);

  Template* templates = view.Templates();
  for (int32_t i = 0; i < view.TemplateCount(); i++) LVL_ScaleHead(templates[i].item, scale);
  PlainRecord* records = view.Records();
  for (int32_t i = 0; i < view.RecordCount(); i++) LVL_ScaleHead(records[i].item, scale);
  CameraItem* cameras = view.Cameras();
  for (int32_t i = 0; i < view.CameraCount(); i++) LVL_ScaleHead(cameras[i].item, scale);
  LevelItem* ones = view.KindOnes();
  for (int32_t i = 0; i < view.KindOneCount(); i++) LVL_ScaleHead(ones[i], scale);
  KindFourItem* fours = view.KindFours();
  for (int32_t i = 0; i < view.KindFourCount(); i++) LVL_ScaleHead(fours[i].item, scale);
  PathItem* paths = view.Paths();
  for (int32_t i = 0; i < view.PathCount(); i++) {
    LVL_ScaleHead(paths[i].item, scale);
    PathPoint* points = view.Points(paths[i]);
    // A path without a point array is skipped whatever its point count says.
    for (int32_t k = 0; points && k < paths[i].pointCount; k++) VEC_Scale(points[k].position, scale);
  }

  // The slot is filled only after scaling, and the scenes are prepared on the stored chunk because
  // the local view ends with this call.
  const int32_t slot = LvlChunkCount++;
  LvlChunks[slot] = view;
  lvlTurns[slot] = 0;
  SCENE_Relocate(LvlChunks[slot], scale);
  return true;
}

// Each successful look-up moves the turn on, even one made just to see whether the name exists.
// With matches in slots 2, 5 and 7, calls after a reset give 5, 7, 2, then 5 again; a single match
// is always returned, since any turn modulo 1 is 0.
LevelChunk* LVL_FindByName(const char* name) {
  if (!name) return nullptr;
  int32_t matches[LVL_MAX_CHUNKS];
  int32_t count = 0;
  char word[SCR_WORD_SIZE];
  for (int32_t i = 0; i < LvlChunkCount; i++)
    if (SCR_SectionWord(LvlChunks[i].Text(), "NAME", word, sizeof word) && std::strcmp(word, name) == 0)
      matches[count++] = i;
  if (count == 0) return nullptr;
  // The turn is advanced before it is used: after a reset the second of
  // three equal names comes first.
  const int32_t turn = ++lvlTurns[matches[0]];
  return &LvlChunks[matches[turn % count]];
}

// The name is looked up first, so an unknown one leaves the running level untouched. The old level
// is cleared while LvlCurrent still names it; the areas and cameras are set up after it names the
// new chunk.
void LVL_Start(const char* name) {
  LevelChunk* chunk = LVL_FindByName(name);
  if (!chunk) return;
  WORLD_Hooks.clearLevel();
  LvlCurrent = chunk;
  AREA_Load(chunk->Text());
  CAM_BuildList();
  AREA_Request(1);
  AREA_Apply();
}

void LVL_Reset() {
  LVL_IndexProcesses();
  // Every registered chunk: group objects carry templates of chunks that
  // are never current, and their marks must not outlive the level either.
  for (int32_t c = 0; c < LvlChunkCount; c++) {
    Template* templates = LvlChunks[c].Templates();
    for (int32_t i = 0; i < LvlChunks[c].TemplateCount(); i++) templates[i].item.flags &= ~TEMPLATE_MARKS;
  }
  for (int32_t& t : lvlTurns) t = 0;
}

// A finished walk leaves the iterator none, so calling again with it starts over from the first
// template.
bool LVL_NextTemplate(Template** iterator, const char* name, const LevelChunk* chunk) {
  if (!chunk) chunk = LvlCurrent;
  Template* templates = chunk ? chunk->Templates() : nullptr;
  if (!templates) {
    *iterator = nullptr;
    return false;
  }
  const int32_t count = chunk->TemplateCount();
  int32_t i = 0;
  if (*iterator) {
    // Compared as addresses: an iterator from elsewhere must not be subtracted.
    const uintptr_t first = (uintptr_t)templates, at = (uintptr_t)*iterator;
    // The address must lie inside this chunk's array and exactly on a record's start; one from
    // another chunk ends the walk.
    if (at < first || at >= first + (uintptr_t)count * sizeof(Template) || (at - first) % sizeof(Template) != 0) {
      *iterator = nullptr;
      return false;
    }
    i = (int32_t)((at - first) / sizeof(Template)) + 1;
  }
  // The end record normally stops the walk; the count stops it too.
  for (; i < count && templates[i].item.area != -1; i++) {
    // A template of another name is passed over without touching the iterator.
    if (name && !SCR_SameName(templates[i].item.name, name)) continue;
    *iterator = &templates[i];
    return true;
  }
  *iterator = nullptr;
  return false;
}

LevelItem* LVL_GetItem(int32_t id, int32_t* kind) {
  if (kind) *kind = -1;
  ItemIndexEntry e;
  if (!LvlCurrent || !LvlCurrent->IndexEntry(id, &e)) return nullptr;
  const LevelChunk& c = *LvlCurrent;
  LevelItem* item = nullptr;
  int32_t count = 0;
  // The entry's index counts within the array of its own kind, so each case checks it against that
  // array's count. An index out of range leaves the item none but still reports the kind.
  switch (e.kind) {
    case ITEM_KIND_TEMPLATE: count = c.TemplateCount(); if (e.index >= 0 && e.index < count) item = &c.Templates()[e.index].item; break;
    case ITEM_KIND_ONE: count = c.KindOneCount(); if (e.index >= 0 && e.index < count) item = &c.KindOnes()[e.index]; break;
    case ITEM_KIND_PATH: count = c.PathCount(); if (e.index >= 0 && e.index < count) item = &c.Paths()[e.index].item; break;
    case ITEM_KIND_CAMERA: count = c.CameraCount(); if (e.index >= 0 && e.index < count) item = &c.Cameras()[e.index].item; break;
    case ITEM_KIND_FOUR: count = c.KindFourCount(); if (e.index >= 0 && e.index < count) item = &c.KindFours()[e.index].item; break;
    default: return nullptr;
  }
  if (kind) *kind = e.kind;
  return item;
}

/*---- making objects ----*/

bool LVL_InitObjectTransform(Object* obj, Template* tmpl) {
  Transform& t = obj->transform;
  TRANSFORM_Invalidate(t);
  // The tracker is asked only for templates with the kept mark. When it answers, the template's
  // placement must not overwrite what it restored.
  if ((tmpl->item.flags & TEMPLATE_KEPT) && SAVE_Tracker_Read(obj, tmpl)) return true;
  t.position = tmpl->item.position;
  t.direction = tmpl->item.direction;
  t.up = tmpl->item.up;
  return false;
}

Object* LVL_NewTemplateObject(const Template* tmpl, bool inGroup) {
  const char* name = tmpl->item.name;
  // Names in X never reach the process table. XD selects the dynamic list, as does membership of a
  // group; other X names become static objects.
  if (name[0] == 'X')
    return OBJ_New(nullptr, inGroup || name[1] == 'D' ? &OBJ_DynamicList : &OBJ_StaticList);
  const LvlProcessRow* row = LVL_FindProcess(tmpl);
  // An unknown word makes no object, whereas DYNAMIC has a row without a process and still makes
  // one.
  if (!row) return nullptr;
  return OBJ_New(LVL_RowProcess(row), &OBJ_DynamicList);
}

void LVL_Instantiate(bool newlyShownOnly) {
  Template* t = nullptr;
  while (LVL_NextTemplate(&t, nullptr, nullptr)) {
    if (newlyShownOnly && AREA_StateOf(t->item.area) != AREA_REQUESTED) continue;
    // Checked before any object is made, so a killed or permanent template yields nothing here.
    if (t->item.flags & (TEMPLATE_KILLED | TEMPLATE_PERMANENT)) continue;
    if (t->item.name[0] < 'A' || t->item.name[0] > 'Z') continue;
    // Templates such as AREA exist for their data alone: no object, no report.
    Object* obj = LVL_NewTemplateObject(t, false);
    if (!obj) continue;
    const bool restored = LVL_InitObjectTransform(obj, t);
    // Set on both paths, since LVL_InitObjectTransform never fills in the scale.
    obj->transform.scale = t->item.size;
    obj->colour = t->colour;
    obj->tmpl = t;
    obj->templateFlags = t->item.flags;
    // The walk yields templates only while there is a current chunk, so LvlCurrent is set here.
    obj->scriptText = LvlCurrent->ItemText(t->item);
    obj->area = t->item.area;
    // A tracked transform is already in the room's space: only the size is
    // carried over into it.
    const Vector kept = obj->transform.position;
    ROOM_ScaleNode(obj);
    // Puts back the position from before ROOM_ScaleNode; the cached transform is invalidated after
    // this last change.
    if (restored) obj->transform.position = kept;
    TRANSFORM_Invalidate(obj->transform);
    if (t->mesh[0]) {
      obj->renderType = OBJ_RENDER_MESH;
      OBJ_SetMesh(obj, MESH_Find(t->mesh), false);
    }
    // Events and scripts come last, when the object is complete: OBJ_StartScripts reads the
    // template's flags to decide whether MAIN runs.
    SCR_RegisterEvents(obj);
    OBJ_StartScripts(obj);
  }
}

/*---- kind-4 items ----*/

static void LVL_ClearItemLinks() {
  if (!LvlCurrent) return;
  KindFourItem* fours = LvlCurrent->KindFours();
  for (int32_t i = 0; i < LvlCurrent->KindFourCount(); i++) fours[i].link1 = fours[i].link2 = 0;
}

void OBJ_ResetItemLinks() { LVL_ClearItemLinks(); }
void OBJ_ResetItemLinksAtEnd() { LVL_ClearItemLinks(); }

/*---- items and their chunks ----*/

const LevelChunk* LVL_ChunkOf(const void* item) {
  // Searches every registered chunk, not just the current one, because objects may carry templates
  // of other chunks.
  for (int32_t i = 0; i < LvlChunkCount; i++)
    if (LvlChunks[i].Contains(item)) return &LvlChunks[i];
  return nullptr;
}

const char* LVL_ItemText(const LevelItem* item) {
  // The text is taken from the chunk that holds the item, which need not be the current one.
  const LevelChunk* chunk = item ? LVL_ChunkOf(item) : nullptr;
  return chunk ? chunk->ItemText(*item) : nullptr;
}

void LVL_TestForgetAll() {
  for (int32_t i = 0; i < LvlChunkCount; i++) {
    // The block is freed before its view is emptied, as the view is what names it. Pointers to
    // templates or items in it are invalid from here on. The letter index stays, since it depends
    // only on the constant table.
    MEM_Free(LvlChunks[i].Block(), "LVL chunk");
    LvlChunks[i] = LevelChunk();
  }
  LvlChunkCount = 0;
  LvlCurrent = nullptr;
  for (int32_t& t : lvlTurns) t = 0;
}
