// The material table and the render queues: materials made from the
// archive's material texts or on demand for a texture, queues filled by the
// producers during the frame and flushed by MTL_RenderAll in draw order.
#include "render/mtl.h"

#include <cstdio>
#include <cstring>

#include "render/bfm.h"
#include "render/dev.h"
#include "render/mesh.h"
#include "render/tex.h"
#include "shell/err.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "shell/mem.h"
#include "shell/token.h"

// One queued mesh part. The draw group is copied: a private mesh copy may be
// unloaded before the queue is drawn.
struct ChunkEntry {
  DrawGroup   group;
  // Points into the static mesh table; the row's buffers are checked again when the entry is
  // drawn.
  MeshRow*    row;
  // Held by value, so the object may move or go away between queueing and drawing.
  Matrix      world;
  ChunkEntry* next;
};

// Ties a draw-order word from a material text to its number; lower numbers are drawn earlier.
struct OrderName {
  const char* name;
  int32_t     order;
};
// The sequence of entries here has no effect, only the numbers do: BALLS at 55 is drawn after
// OPAQUE at 50 and before FX at 60.
static const OrderName MTL_ORDERS[] = {
  {"BG0", 20}, {"BG1", 21}, {"OPAQUE", 50}, {"FX", 60}, {"DECAL", 70},
  {"ALPHA", 80}, {"SCREEN", 90}, {"BALLS", 55}, {"BLACKHOLE", 51},
};

static Material* MtlTable[MTL_MAX];
static uint8_t   MtlOwnsText[MTL_MAX];   // the text came from the archive and is freed with the table
// Also the end of the used part of the table. Entries are added one after another and are removed
// only all together, by MTL_Init.
static int32_t   MtlNextIndex = 1;
// Start of the draw list, which MTL_Insert keeps in ascending order; it links the same materials
// that MtlTable holds by index.
static Material* MtlHead = nullptr;
int32_t MTL_FindCount = 0;

/*---- the common part ----*/

Material::Material()
    : text(nullptr), kind(0), order(MTL_DEFAULT_ORDER), texture(0), blend(0), next(nullptr), clamp(0),
      unlit(0), noFog(0), noCull(0), noDepth(0) {
  name[0] = 0;
}

// The quad kinds inherit this, so a mesh part handed to one of them is dropped.
void Material::AddChunk(const DrawGroup&, MeshRow*, const Matrix&) {}

// Touches the device states and the order, not the name, text, kind, link or queue.
void Material::Init() {
  texture = 0;
  blend = 0;
  clamp = 0;
  order = MTL_DEFAULT_ORDER;
  unlit = noFog = noCull = noDepth = 0;
}

// A key that is missing leaves its field as it was. For the switches the key's presence is enough
// and no value is read. ORDER and MRM are handled earlier, in MTL_Load_MEM.
void Material::ParseFlags(char* source) {
  if (!source) return;
  // Words are looked up whole: a long word cut to 31 characters could name
  // another texture.
  if (PARSE_FindKey(source, "TEX0")) texture = TEX_Find(PARSE_Word());
  if (PARSE_FindKey(source, "BLEND")) blend = DEV_BlendFromName(PARSE_Word());
  if (PARSE_FindKey(source, "CLAMP")) clamp = PARSE_Int();
  if (PARSE_FindKey(source, "UNLIT")) unlit = 1;
  if (PARSE_FindKey(source, "NOFOG")) noFog = 1;
  if (PARSE_FindKey(source, "NOCULL")) noCull = 1;
  if (PARSE_FindKey(source, "NOZBUFFER")) noDepth = 1;
  PARSE_End();
}

void Material::Apply(uint32_t stage) {
  DEV_SetTexture(texture, stage);
  DEV_SetBlend(blend);
  DEV_SetClamp(clamp);
  DEV_SetCull(!noCull);
  DEV_SetZBuffer(!noDepth);
  // Fog and lighting are set per material only while they are wanted globally; otherwise the
  // device keeps whatever state it had.
  if (DEV_FogWanted) DEV_SetRenderState(GFXRS_FOGENABLE, noFog ? 0 : 1);
  if (DEV_LightingWanted) DEV_SetRenderState(GFXRS_LIGHTING, unlit ? 0 : 1);
}

// The casts rely on kind matching the real class, which MTL_Create ensures by setting both
// together.
bool Material::HasQueue() const {
  switch (kind) {
    case MTL_KIND_CHUNK: return static_cast<const MRM_Chunk*>(this)->head != nullptr;
    case MTL_KIND_QUAD_PRCT: return static_cast<const MRM_QuadPRCT*>(this)->head != nullptr;
    case MTL_KIND_QUAD_PNCT: return static_cast<const MRM_QuadPNCT*>(this)->head != nullptr;
  }
  return false;
}

/*---- mesh parts ----*/

void MRM_Chunk::AddChunk(const DrawGroup& group, MeshRow* row, const Matrix& world) {
  ChunkEntry* entry = (ChunkEntry*)MEM_F_Alloc((int32_t)sizeof(ChunkEntry));
  // When the frame allocator refuses, the part is not queued and the existing chain is untouched.
  if (!entry || !row) return;
  entry->group = group;
  entry->row = row;
  entry->world = world;
  // Adding at the head makes the queue draw in reverse: the part queued last is drawn first.
  entry->next = head;
  head = entry;
}

void MRM_Chunk::Render() {
  if (!head) return;
  if (DEV_Device && !DEV_DrawingHeld) {
    Apply(0);
    DEV_SetFVF(MTL_FVF_PNCT);
    for (ChunkEntry* e = head; e; e = e->next) {
      // A row whose buffers went since it was queued has nothing to draw from.
      if (!e->row->vertexBuffer || !e->row->indexBuffer || e->group.primitiveCount <= 0) continue;
      DEV_Device->SetStreamSource(0, e->row->vertexBuffer, sizeof(PNCT_Vect));
      DEV_Device->SetIndices(e->row->indexBuffer, 0);
      DEV_Device->SetTransform(GFXTS_WORLD, &e->world.m[0][0]);
      DEV_Device->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, (uint32_t)e->group.minVertex,
                                       (uint32_t)e->group.vertexCount, (uint32_t)e->group.startIndex,
                                       (uint32_t)e->group.primitiveCount);
    }
  }
  // Emptied even when drawing was held or there is no device. The entries live in frame memory and
  // must not be carried into a later frame.
  head = nullptr;
}

/*---- quad queues ----*/

// Where vertices go when the frame allocator has refused (it has already
// made its fatal report): callers may still write what they were given.
template <class V>
static V* MTL_VertexSink() {
  // Six vertices cover the largest request, a quad; a triangle asks for three. The contents are
  // never drawn.
  static V sink[6];
  return sink;
}

template <class V, uint32_t FVF, class B, int32_t N>
V* MRM_Quad<V, FVF, B, N>::Reserve(int32_t n) {
  static_assert(N * sizeof(V) < (size_t)MEM_F_PAGE_SIZE, "a vertex block must fit one frame page");
  const bool fresh = head == nullptr;
  // A request that would exactly fill the block also opens a new one. With 35 vertices, five quads
  // use 30, and a sixth would need 36. With 27, four quads use 24, and even one more triangle,
  // reaching 27, starts a new block.
  if (fresh || current->used + n >= current->capacity) {
    B* buffer = (B*)MEM_F_Alloc((int32_t)sizeof(B));
    V* block = buffer ? (V*)MEM_F_Alloc((int32_t)(N * sizeof(V))) : nullptr;
    // Nothing has been linked or counted yet, so a refusal leaves the list usable.
    if (!buffer || !block) return MTL_VertexSink<V>();
    buffer->vertices = block;
    buffer->used = 0;
    buffer->capacity = N;
    buffer->next = nullptr;
    buffer->transform = nullptr;
    if (fresh) head = buffer;
    else current->next = buffer;
    current = buffer;
  }
  V* first = current->vertices + current->used;
  current->used += n;
  return first;
}

template <class V, uint32_t FVF, class B, int32_t N>
V* MRM_Quad<V, FVF, B, N>::AddQuad(const V& c0, const V& c1, const V& c2, const V& c3) {
  V* v = Reserve(6);
  // Two triangles, c0 c1 c2 and c2 c1 c3, share the diagonal and wind the same way, so culling
  // treats them alike. Corners c1 and c2 are stored twice: a caller moving c1 afterwards must
  // change v[1] and v[4], and for c2 both v[2] and v[3].
  v[0] = c0;
  v[1] = c1;
  v[2] = c2;
  v[3] = c2;
  v[4] = c1;
  v[5] = c3;
  return v;
}

template <class V, uint32_t FVF, class B, int32_t N>
V* MRM_Quad<V, FVF, B, N>::AddQuadArray(const V* corners) {
  return AddQuad(corners[0], corners[1], corners[2], corners[3]);
}

template <class V, uint32_t FVF, class B, int32_t N>
V* MRM_Quad<V, FVF, B, N>::AddTri(const V& c0, const V& c1, const V& c2) {
  V* v = Reserve(3);
  v[0] = c0;
  v[1] = c1;
  v[2] = c2;
  return v;
}

template <class V, uint32_t FVF, class B, int32_t N>
V* MRM_Quad<V, FVF, B, N>::AddTriArray(const V* corners) {
  return AddTri(corners[0], corners[1], corners[2]);
}

template <class V, uint32_t FVF, class B, int32_t N>
void MRM_Quad<V, FVF, B, N>::AddBuffer(B* buffer) {
  if (!buffer) return;
  if (!head) {
    head = buffer;
    // Later quads are appended after the caller's chain.
    current = buffer;
    while (current->next) current = current->next;
    return;
  }
  // The caller's chain goes in front and current stays put. It has to remain the last buffer,
  // because Reserve links new ones through current->next and would otherwise cut off the rest.
  B* last = buffer;
  while (last->next) last = last->next;
  last->next = head;
  head = buffer;
}

template <class V, uint32_t FVF, class B, int32_t N>
void MRM_Quad<V, FVF, B, N>::Render() {
  if (!head) return;
  if (DEV_Device && !DEV_DrawingHeld) {
    Apply(0);
    DEV_SetFVF(FVF);
    for (B* b = head; b; b = b->next) {
      // The transform is read at draw time, so it must outlive the queue, and movement after
      // queueing still shows.
      const Matrix& world = b->transform ? MAT_GetWorldMatrix(*b->transform) : MatIdentity;
      DEV_Device->SetTransform(GFXTS_WORLD, &world.m[0][0]);
      // Limits a count larger than the block, which a caller-built buffer could carry. Whole
      // triangles are drawn: 30 vertices give 10, and fewer than three give none.
      const int32_t used = b->used < b->capacity ? b->used : b->capacity;
      if (used >= 3)
        DEV_Device->DrawPrimitiveUP(GFXPT_TRIANGLELIST, (uint32_t)(used / 3), b->vertices, sizeof(V));
    }
  }
  head = current = nullptr;
}

// The template bodies are in this file, so other files link against these two instances. The
// arguments must equal those of the aliases in the header, or they would name different types.
template class MRM_Quad<PRCT_Vect, MTL_FVF_PRCT, QuadBuffer_PRCT, 35>;
template class MRM_Quad<PNCT_Vect, MTL_FVF_PNCT, QuadBuffer_PNCT, 27>;

/*---- the table ----*/

void MTL_Init() {
  for (int32_t i = 1; i < MTL_MAX; i++) {
    // The text is freed before the material that points to it. A text that was passed directly to
    // MTL_Load_MEM is not owned here and stays with its supplier.
    if (MtlTable[i] && MtlOwnsText[i] && MtlTable[i]->text) MEM_Free(MtlTable[i]->text, "MTL_Init");
    delete MtlTable[i];
    MtlTable[i] = nullptr;
    MtlOwnsText[i] = 0;
  }
  MtlNextIndex = 1;
  MtlHead = nullptr;
  LMO_SetTypeTarget("MTL", MTL_LoadArchiveItem);
  LMO_SetMaterialHooks(MTL_ParseAll, MTL_LogCIDs);
}

// Before the first material of a greater order, or of the same order and the
// same texture; else at the end.
static void MTL_Insert(Material* m) {
  // The caller must have checked for a free entry; there is no range test here.
  MtlTable[MtlNextIndex++] = m;
  // Walking the address of each link lets an insertion at the head work like any other. With
  // orders 20, 50 and 80 in the list, a material of order 60 stops at 80 and goes in front of it.
  Material** link = &MtlHead;
  while (*link) {
    const Material* other = *link;
    if (other->order > m->order || (other->order == m->order && other->texture == m->texture)) break;
    link = &(*link)->next;
  }
  m->next = *link;
  *link = m;
}

int32_t MTL_Create(const char* name, int32_t kind, int32_t order) {
  if (MtlNextIndex >= MTL_MAX) return 0;
  Material* m = nullptr;
  switch (kind) {
    case MTL_KIND_CHUNK: m = new MRM_Chunk(); break;
    case MTL_KIND_QUAD_PRCT: m = new MRM_QuadPRCT(); break;
    case MTL_KIND_QUAD_PNCT: m = new MRM_QuadPNCT(); break;
    default: return 0;
  }
  m->Init();
  m->kind = kind;
  std::snprintf(m->name, MTL_NAME_SIZE, "%s", name ? name : "");
  m->Reset();
  m->text = nullptr;
  // Must follow Init, which resets the order to 50, and precede MTL_Insert, which sorts by it.
  m->order = order;
  const int32_t index = MtlNextIndex;
  MTL_Insert(m);
  return index;
}

int32_t MTL_Load_MEM(const char* name, char* text) {
  if (MtlNextIndex >= MTL_MAX || !text) return 0;

  int32_t order = MTL_DEFAULT_ORDER;
  // A text without ORDER gets 50. An ORDER key with a missing or unknown word is reported by
  // MTL_GetOrder and gets 50 as well.
  if (PARSE_FindKey(text, "ORDER")) {
    const char* word = PARSE_Word();
    order = MTL_GetOrder(word ? word : "");
  }

  if (!PARSE_FindKey(text, "MRM")) {
    PARSE_End();
    return 0;
  }
  // The word is copied out because it is still needed after PARSE_End.
  char word[MTL_NAME_SIZE];
  const char* read = PARSE_Word(word, sizeof word);
  PARSE_End();
  if (!read) word[0] = 0;
  int32_t kind = 0;
  // The first letter picks the family, and for Q the seventh picks the vertex type: "Quad_PNCT"
  // has N there and "Quad_PRCT" has R. Another seventh letter gives 0 quietly, whereas another
  // first letter is a fatal report.
  if (word[0] == 'C') {
    kind = MTL_KIND_CHUNK;
  } else if (word[0] == 'Q') {
    // A word shorter than seven letters has no kind letter: no material.
    const char seventh = std::strlen(word) >= 7 ? word[6] : 0;
    if (seventh == 'N') kind = MTL_KIND_QUAD_PNCT;
    else if (seventh == 'R') kind = MTL_KIND_QUAD_PRCT;
    else return 0;
  } else {
    ERR_Fatal("MTL_Load_MEM : Unrecognised MRM Type (%s)", word);
    return 0;
  }

  const int32_t index = MTL_Create(name, kind, order);
  // Kept for MTL_ParseAll, which reads the remaining keys later. It is stored only on success, so
  // that after a 0 the caller can free the text.
  if (index) MtlTable[index]->text = text;
  return index;
}

void MTL_ParseAll() {
  for (Material* m = MtlHead; m; m = m->next) {
    if (!m->text) continue;
    m->ParseFlags(m->text);
    m->Parse(m->text);
  }
}

int32_t MTL_ForTexture(const char* textureName, int32_t kind, const char* suffix, const char* orderName) {
  // With a full table this returns 0 even for a material that already exists.
  if (MtlNextIndex >= MTL_MAX || !textureName) return 0;
  // "TEX_X" gives "MTL_X"; a name shorter than the prefix keeps nothing.
  const char* rest = std::strlen(textureName) >= 3 ? textureName + 3 : "";
  if (!suffix) suffix = "";
  char name[MTL_NAME_SIZE];
  // For "TEX_WALL" with suffix "_A" this is 3 + 5 + 2 = 10 characters. The limit of 31 leaves room
  // for the terminator.
  const size_t length = 3 + std::strlen(rest) + std::strlen(suffix);
  if (length >= (size_t)MTL_NAME_SIZE) {
    // Cutting it short could give two textures one material.
    LOG_Write("MTL_ForTexture : Name too long (MTL%s%s)", rest, suffix);
    return 0;
  }
  std::snprintf(name, sizeof name, "MTL%s%s", rest, suffix);

  const int32_t found = MTL_Find(name);
  // An existing material is returned as it is: kind and orderName are not compared with it, so a
  // caller needing a certain kind must check.
  if (found) return found;
  if (kind == -1) return 0;

  const int32_t texture = TEX_Find(textureName);
  const bool alpha = texture > 0 && texture < TEX_MAX && TextureSlots[texture].hasAlpha;
  // Without an order name, a texture with alpha goes to ALPHA (80) and any other to OPAQUE (50).
  const int32_t order = MTL_GetOrder(orderName ? orderName : (alpha ? "ALPHA" : "OPAQUE"));
  const int32_t index = MTL_Create(name, kind, order);
  if (index) {
    // Set after creation, because MTL_Create runs Init, which zeroes both fields.
    MtlTable[index]->blend = alpha ? -1 : 0;
    MtlTable[index]->texture = texture;
  }
  return index;
}

int32_t MTL_Find(const char* name) {
  MTL_FindCount++;
  if (!name || !name[0]) return 0;
  // Creation order, not draw order. Names are not checked for duplicates when a material is made,
  // so the earliest one wins.
  for (int32_t i = 1; i < MtlNextIndex; i++)
    if (MtlTable[i] && std::strcmp(MtlTable[i]->name, name) == 0) return i;
  return 0;
}

Material* MTL_Get(int32_t index) {
  if (index <= 0 || index >= MTL_MAX) return nullptr;
  return MtlTable[index];
}

int32_t MTL_GetOrder(const char* name) {
  if (name)
    for (const OrderName& o : MTL_ORDERS)
      if (std::strcmp(o.name, name) == 0) return o.order;
  LOG_Fatal("Material Order Not Found : %s", name ? name : "");
  return MTL_DEFAULT_ORDER;
}

MRM_Chunk* MTL_GetChunk(int32_t index) {
  Material* m = MTL_Get(index);
  // The kind test makes the downcast valid; a bad index or another kind gives none.
  return m && m->kind == MTL_KIND_CHUNK ? static_cast<MRM_Chunk*>(m) : nullptr;
}

MRM_QuadPRCT* MTL_GetQuadPRCT(int32_t index) {
  Material* m = MTL_Get(index);
  return m && m->kind == MTL_KIND_QUAD_PRCT ? static_cast<MRM_QuadPRCT*>(m) : nullptr;
}

MRM_QuadPNCT* MTL_GetQuadPNCT(int32_t index) {
  Material* m = MTL_Get(index);
  return m && m->kind == MTL_KIND_QUAD_PNCT ? static_cast<MRM_QuadPNCT*>(m) : nullptr;
}

Material* MTL_First() { return MtlHead; }

int32_t MTL_Count() { return MtlNextIndex - 1; }

void MTL_RenderAll() {
  // A material with an empty queue returns before touching the device. States therefore carry over
  // between materials, and the calls below leave a known state for whatever draws next.
  for (Material* m = MtlHead; m; m = m->next) m->Render();
  DEV_SetClamp(0);
  DEV_SetCull(true);
  DEV_SetRenderState(GFXRS_LIGHTING, 0);
  DEV_SetRenderState(GFXRS_FOGENABLE, 0);
  DEV_SetZBuffer(true);
}

void MTL_ClearAll() {
  for (Material* m = MtlHead; m; m = m->next) m->Clear();
}

void MTL_LogCIDs() {
  LOG_Write("Material CIDs ...");
  for (Material* m = MtlHead; m; m = m->next) LOG_Write("%s", m->name);
}

void MTL_LoadArchiveItem(const char* cid, uint8_t* data, int32_t) {
  if (!data) return;
  const int32_t index = MTL_Load_MEM(cid, (char*)data);
  // Marks the text for MTL_Init to free. Without a material nobody else holds the text, so it is
  // freed at once.
  if (index) MtlOwnsText[index] = 1;
  else MEM_Free(data, cid);
}
