// Level chunks: the chunks registered from the archive and the current one,
// the process table that turns a template's name into a process, the
// objects made from templates, and the run-time words of kind-4 items.
// The archive load registers chunks; the room's set-up starts one.
#pragma once
#include <cstdint>

#include "world/chunk.h"
#include "world/obj.h"

constexpr int32_t LVL_MAX_CHUNKS = 20;
constexpr int32_t LVL_LETTERS = 32;          // first-letter index: character codes 65..96

// A row of the process table. A row whose process is none makes a dynamic
// object without a process (DYNAMIC); the process is read through the
// pointer when an object is made, so a module's process can be set late.
struct LvlProcessRow {
  const char*          name;      // none ends the table
  const ObjectProcess* process;
};

extern LevelChunk  LvlChunks[LVL_MAX_CHUNKS];   // in registration order
extern int32_t     LvlChunkCount;
extern LevelChunk* LvlCurrent;                  // none before the first LVL_Start

// Validates a loaded LVL item and registers it in place: positions and
// sizes are multiplied by the level text's SCALE and the scenes are
// prepared. True when registered; the chunk then stays for the run. False
// (logged, cid naming it) for a chunk that fails validation or a 21st chunk
// ("OUT OF LEVELS"); the caller keeps the block.
bool        LVL_Register(uint8_t* chunk, int32_t size, const char* cid);
// The chunk whose level text has NAME(name), exactly; among several alike
// they are taken in turn (the turn of the first one's slot is advanced
// before it is used). None when no chunk has the name.
LevelChunk* LVL_FindByName(const char* name);
// Ends the current level, makes the named chunk current, reads its areas
// and cameras and shows its area 1. Nothing when no chunk has the name.
void        LVL_Start(const char* name);
// Level end: the process index rebuilt, the run-time marks of every
// registered chunk's templates cleared, the turns of equal names reset.
void        LVL_Reset();

void                 LVL_IndexProcesses();
// The row of the first word of the template's name (exact, case-sensitive),
// none when the table has no such word.
const LvlProcessRow* LVL_FindProcess(const Template* tmpl);
const LvlProcessRow* LVL_FindProcessByName(const char* name);
ObjectProcess        LVL_RowProcess(const LvlProcessRow* row);

// Steps *iterator to the next template of the chunk (the current one when
// none): from the first when *iterator is none, else after it; with a name
// only templates of that whole name (any case). False, *iterator none, at
// the array's end record or its count, or without a chunk.
bool       LVL_NextTemplate(Template** iterator, const char* name, const LevelChunk* chunk);
// The current chunk's item with that id; *kind (when given) gets the
// index entry's kind even when the entry names no item. An id outside the
// index or a kind this table does not know gives none and kind -1.
LevelItem* LVL_GetItem(int32_t id, int32_t* kind);
// Position, direction and up from the template's tracker when the template
// has the transform-kept mark and a tracker exists (true; the tracker then
// names the object), else from the template (false).
bool       LVL_InitObjectTransform(Object* obj, Template* tmpl);
// A new object for a template's name: 'X' a plain object (dynamic after
// "XD" or in a group, else static), otherwise one running the process of
// the name's first word; none for a word the table does not know.
Object*    LVL_NewTemplateObject(const Template* tmpl, bool inGroup);
// Objects from the current chunk's templates; with newlyShownOnly only
// those of areas waiting to be shown.
void       LVL_Instantiate(bool newlyShownOnly);

// The run-time words of every kind-4 item of the current chunk become 0:
// at level start and at level end.
void OBJ_ResetItemLinks();
void OBJ_ResetItemLinksAtEnd();

// The registered chunk that holds an item (or any address), none for
// another address; and an item's script text through it.
const LevelChunk* LVL_ChunkOf(const void* item);
const char*       LVL_ItemText(const LevelItem* item);

// Tests only: forgets every chunk and frees their blocks, as at the start of a run.
void LVL_TestForgetAll();
