// The mesh table: loading, refusing and copying blocks written by our
// writer, device buffers made, filled and rebuilt (recording device), the
// picking helpers, and a mesh from an archive drawn on the real device where
// the projection puts it, textured and lit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "effects/pup.h"
#include "render/mesh.h"
#include "render_fixture.h"
#include "shell/lmo.h"
#include "support/mesh_blocks.h"
#include "tools/lib/bfm_write.h"
#include "tools/lib/lmo_write.h"
#include "world/obj.h"

namespace {

using render_fixture::FakeDeviceTest;
using render_fixture::RealDeviceTest;

using testmesh::Build;
using testmesh::Tracked;

// The box is one unit on each side and centred on the origin, so its corners lie 0.5 out on each
// axis. It comes to 24 vertices (4 for each of 6 faces) and 36 indices (12 triangles of 3), and
// the buffer sizes and index limits below rest on these numbers.
const char* const BOX = "slot 0 TEX_STONE\ngroup 0\nbox 1 1 1\n";
// Slots 0 and 4 are used with a gap between them, and the groups name them in reverse order, so a
// mix-up of slot number and group position would show.
const char* const TWO_GROUPS = "slot 0 TEX_GLASS\nslot 4 TEX_STONE\ngroup 4\nbox 1 1 1\ngroup 0\noffset 0 0 1\nplane 1 1\n";
// The skin line ties the box's 24 vertices to bone 1. After noskin comes one more vertex, number
// 24, that belongs to no bone. With bones, skins and collision data present, a copy of this model
// has every part of a block to carry over.
const char* const BONED = R"(
bone ROOT 0  0 0 0  0 1 0  0 0 1  1 none
bone TIP 0   0 0 1  0 1 0  0 0 1  1 end
slot 0 TEX_STONE
group 0
skin 1 1
box 1 1 1
noskin
vertex 0 0 0  0 0 1  0 0
collision
)";

// The tests count on an empty mesh table at the start: the first successful load must get row 1,
// and the high-water mark must be 0 before it.
class MeshTest : public FakeDeviceTest {
protected:
  // Returns the new row, or 0 when the load is refused. The table owns the block only after
  // success, so a refused block is freed here and callers have nothing to release in either case.
  int32_t Load(const char* name, const std::string& description) {
    const std::vector<uint8_t> bytes = Build(description);
    uint8_t* block = Tracked(bytes);
    const int32_t row = MESH_Load(name, block, (int32_t)bytes.size());
    if (!row) MEM_Free(block, "test");
    return row;
  }
  // The alpha choice decides what material a mesh slot gets: a texture with alpha leads to order
  // 80 and blend -1, an opaque one to order 50.
  int32_t Texture(const char* name, bool alpha) {
    const std::vector<uint8_t> bytes = alpha ? render_fixture::RgbaPNG(1, 1, {255, 255, 255, 128})
                                             : render_fixture::SolidPPM(1, 1, 255, 255, 255);
    return TEX_Load(name, bytes.data(), (int32_t)bytes.size());
  }
};

/*---- the table ----*/

TEST_F(MeshTest, RowsAreTakenInTurnAndFoundByName) {
  // Rows count from 1 because 0 stands for "no mesh" in return values and in objects. The
  // high-water mark is one past the last row taken, so two loads give 3.
  EXPECT_EQ(Load("BFM_ONE", BOX), 1);
  EXPECT_EQ(Load("BFM_TWO", BOX), 2);
  EXPECT_EQ(MESH_HighWater, 3);
  EXPECT_EQ(MESH_Find("BFM_TWO"), 2);
  EXPECT_EQ(MESH_Find("bfm_two"), 0);
  EXPECT_EQ(MESH_Find(""), 0);
  EXPECT_EQ(MESH_Find(nullptr), 0);
  const int32_t finds = MESH_FindCount;
  MESH_Find("BFM_ONE");
  EXPECT_EQ(MESH_FindCount, finds + 1);
  EXPECT_EQ(MeshRows[1].state, MESH_LOADED);
  // The radius reaches from the centre to a corner: 0.5 squared on three axes adds up to 0.75, and
  // its root is about 0.866.
  EXPECT_NEAR(MESH_Radius(1), std::sqrt(0.75f), 1e-6f);
  EXPECT_EQ(MESH_Radius(0), 0.0f);

  // A name loaded twice keeps the first block; the second stays the caller's.
  const uint8_t* first = MeshRows[1].block;
  // The second description differs from the first, so replacing the data under the same name would
  // be noticed. The refusal must also come before a row is claimed, which the unchanged mark and
  // the empty name of row 3 check.
  EXPECT_EQ(Load("BFM_ONE", TWO_GROUPS), 0);
  EXPECT_EQ(MeshRows[1].block, first);
  EXPECT_EQ(MESH_HighWater, 3);
  EXPECT_EQ(MeshRows[3].name[0], 0);
}

TEST_F(MeshTest, AWrongVersionIsFatalAndNamesTheModel) {
  std::vector<uint8_t> bytes = Build(BOX);
  // One changed byte in an otherwise good block is enough for the refusal. Unlike a damaged mesh,
  // which is only logged, a wrong version sets the quit flag.
  bytes[3] = 7;
  uint8_t* block = Tracked(bytes);
  EXPECT_EQ(MESH_Load("BFM_OLD", block, (int32_t)bytes.size()), 0);
  EXPECT_EQ(AppState.quit, 1);
  EXPECT_NE(Log().find("Incorrect Version (BFM_OLD) : MS2"), std::string::npos);
  EXPECT_EQ(MeshRows[1].name[0], 0) << "no named free row is left behind";
  // The refused block still belongs to the caller.
  MEM_Free(block, "test");
}

TEST_F(MeshTest, ALoadWithoutNameOrBlockIsFatal) {
  // The size is not zero, so it is the null pointer alone that causes the refusal.
  EXPECT_EQ(MESH_Load("BFM_X", nullptr, 100), 0);
  EXPECT_NE(Log().find("MESH_Load : MS1"), std::string::npos);
}

TEST_F(MeshTest, ADamagedBlockIsRefusedWithALogLine) {
  std::vector<uint8_t> bytes = Build(BOX);
  int32_t indexAt;
  // The header holds the byte offset of the index array. Indices are 2 bytes each, so offset + 4
  // is the third one, and 5000 is far beyond the box's last vertex, 23. The copies go through
  // memcpy because the positions in a byte array need not be aligned for the wider types.
  std::memcpy(&indexAt, bytes.data() + BFM_AT_INDICES, 4);
  const uint16_t far = 5000;
  std::memcpy(bytes.data() + indexAt + 4, &far, 2);
  uint8_t* block = Tracked(bytes);
  EXPECT_EQ(MESH_Load("BFM_BAD", block, (int32_t)bytes.size()), 0);
  EXPECT_NE(Log().find("Bad Mesh (BFM_BAD) : MS3 (index past the vertices)"), std::string::npos);
  EXPECT_EQ(AppState.quit, 0) << "the game goes on without it";
  EXPECT_EQ(MESH_Find("BFM_BAD"), 0);
  // The mark is still 0, so the check of the block comes before any row is taken.
  EXPECT_EQ(MESH_HighWater, 0);
  MEM_Free(block, "test");

  // Through the archive's target the refused block is freed (the sanitizer
  // run would report a leak otherwise).
  MESH_LoadArchiveItem("BFM_BAD", Tracked(bytes), (int32_t)bytes.size());
  EXPECT_EQ(MESH_Find("BFM_BAD"), 0);
  const std::vector<uint8_t> good = Build(BOX);
  MESH_LoadArchiveItem("BFM_GOOD", Tracked(good), (int32_t)good.size());
  // Row 1 shows that neither of the two refused loads used up a row.
  EXPECT_EQ(MESH_Find("BFM_GOOD"), 1);
}

TEST_F(MeshTest, SlotsGetTheMaterialsOfTheirTextures) {
  // Both textures must be loaded before the mesh. A material made for a texture that is not there
  // yet would be opaque with texture 0, and the checks for order 80 and blend -1 would fail.
  const int32_t glass = Texture("TEX_GLASS", true);
  const int32_t stone = Texture("TEX_STONE", false);
  std::vector<uint8_t> bytes = Build(TWO_GROUPS);
  const int32_t junk = 77;   // an unused slot with a stale index draws nowhere
  // Each material slot is a 4-byte integer, so slot 5 lies 20 bytes into the slot array. Loading
  // must overwrite the stale 77 with 0, or a group could reach an unrelated material through it.
  std::memcpy(bytes.data() + BFM_AT_MATERIALS + 5 * 4, &junk, 4);
  const int32_t row = MESH_Load("BFM_TWO", Tracked(bytes), (int32_t)bytes.size());
  ASSERT_NE(row, 0);
  const BfmView view = MESH_View(row);
  const Material* a = MTL_Get(view.MaterialIndex(0));
  const Material* b = MTL_Get(view.MaterialIndex(4));
  ASSERT_TRUE(a && b);
  EXPECT_STREQ(a->name, "MTL_GLASS");
  EXPECT_EQ(a->kind, MTL_KIND_CHUNK);
  EXPECT_EQ(a->texture, glass);
  EXPECT_EQ(a->order, 80);
  EXPECT_EQ(a->blend, -1);
  EXPECT_STREQ(b->name, "MTL_STONE");
  EXPECT_EQ(b->texture, stone);
  EXPECT_EQ(b->order, 50);
  for (int s : {1, 2, 3, 5, 6, 7, 8, 9}) EXPECT_EQ(view.MaterialIndex(s), 0) << s;

  // A material text of the derived name serves instead.
  std::string text = "#MRM(CHUNK) #ORDER(DECAL)";
  // The material keeps a pointer to this text for later parsing and makes no copy, so the string
  // has to stay alive and unchanged while the material may be parsed.
  const int32_t named = MTL_Load_MEM("MTL_ROCK", text.data());
  // TEX_ROCK turns into MTL_ROCK by swapping the prefix. That name is already in the table, so the
  // slot gets the existing material and no second one is made.
  const int32_t rock = Load("BFM_ROCK", "slot 0 TEX_ROCK\ngroup 0\nplane 1 1");
  EXPECT_EQ(MESH_View(rock).MaterialIndex(0), named);
}

TEST_F(MeshTest, AMissingMaterialIsLoggedAndItsGroupsAreNotDrawn) {
  // The material table holds 255 entries. Filling it leaves no room for the MTL_STONE that the box
  // would need.
  for (int i = 1; i <= 255; i++) MTL_Create(("MTL_FILL" + std::to_string(i)).c_str(), MTL_KIND_CHUNK, 50);
  const int32_t row = Load("BFM_BOX", BOX);
  ASSERT_NE(row, 0);
  EXPECT_NE(Log().find("Missing Material : TEX_STONE"), std::string::npos);
  EXPECT_EQ(MESH_View(row).MaterialIndex(0), 0);
  Object obj;
  // MESH_RenderSelf takes no argument and draws the current object, so the test has to set it
  // first. It is set back to null at the end because the object is a local variable.
  OBJ_Current = &obj;
  obj.mesh = row;
  MESH_RenderSelf();
  // The recording is cleared after queueing, so the count covers just what the flush does.
  fake->ClearCalls();
  MTL_RenderAll();
  EXPECT_EQ(fake->Count("DrawIndexedPrimitive"), 0);
  OBJ_Current = nullptr;
}

TEST_F(MeshTest, RanOutOfMeshIDs) {
  const std::vector<uint8_t> bytes = Build(BOX);
  // Rows 1 to 599 can be used. Each round needs a block of its own because the table keeps the one
  // it accepts; a shared block would end up owned by many rows.
  for (int i = 1; i <= 599; i++) {
    const std::string name = "BFM_" + std::to_string(i);
    ASSERT_EQ(MESH_Load(name.c_str(), Tracked(bytes), (int32_t)bytes.size()), i);
  }
  EXPECT_EQ(MESH_HighWater, 600);
  uint8_t* block = Tracked(bytes);
  EXPECT_EQ(MESH_Load("BFM_ONE_MORE", block, (int32_t)bytes.size()), 0);
  MEM_Free(block, "test");
  // A copy needs a free row just as a load does, so it fails in the same way.
  EXPECT_EQ(MESH_Copy(1, nullptr), 0);
  EXPECT_EQ(MeshRows[600].name[0], 0) << "row 600 stays empty";
  EXPECT_NE(Log().find("Ran out of MeshIDs"), std::string::npos);
  // A full table is logged but does not end the game.
  EXPECT_EQ(AppState.quit, 0);
}

/*---- device buffers ----*/

TEST_F(MeshTest, BuffersAreMadeOnFirstDrawFilledWhenDirtyAndRebuiltAfterRelease) {
  Texture("TEX_STONE", false);
  const int32_t row = Load("BFM_BOX", BOX);
  Object obj;
  OBJ_Current = &obj;
  obj.mesh = row;
  // Three different values, so that a swapped axis would show in the world matrix checked below.
  obj.transform.position = Vector{1, 2, 3};

  fake->ClearCalls();
  MESH_RenderSelf();
  ASSERT_EQ(fake->Count("CreateVertexBuffer"), 1);
  ASSERT_EQ(fake->Count("CreateIndexBuffer"), 1);
  const FakeGfxCall vb = CallsNamed("CreateVertexBuffer")[0], ib = CallsNamed("CreateIndexBuffer")[0];
  // 24 vertices of 36 bytes each, 864 bytes in all.
  EXPECT_EQ(vb.a, 24u * 36u);
  EXPECT_EQ(vb.b, 338u);
  // Buffers in the default pool have to be released before the device can be reset, which is why
  // MESH_ReleaseAll exists and why rows can build their buffers again from the block.
  EXPECT_EQ(vb.c, (uint32_t)GFXPOOL_DEFAULT);
  EXPECT_EQ(ib.a, 36u * 2u);
  EXPECT_EQ(ib.b, (uint32_t)GFXFMT_INDEX16);
  EXPECT_EQ(vb.d, (uint32_t)GFXUSAGE_WRITEONLY) << "a loaded model is static data";
  EXPECT_EQ(ib.d, (uint32_t)GFXUSAGE_WRITEONLY);
  EXPECT_EQ(fake->Count("VertexLock"), 1);
  EXPECT_EQ(fake->Count("IndexLock"), 1);
  EXPECT_EQ(fake->Count("VertexUnlock"), 1);
  // The upload clears the flag, and that is what keeps the next draw from filling the buffers
  // again.
  EXPECT_EQ(MeshRows[row].dirty, 0);

  // What the buffers hold is the block's data.
  const BfmView view = MESH_View(row);
  void* data = nullptr;
  ASSERT_EQ(MeshRows[row].vertexBuffer->Lock(0, 0, &data, 0), GFX_OK);
  EXPECT_EQ(std::memcmp(data, view.Vertices(), 24 * 36), 0);
  MeshRows[row].vertexBuffer->Unlock();
  ASSERT_EQ(MeshRows[row].indexBuffer->Lock(0, 0, &data, 0), GFX_OK);
  EXPECT_EQ(std::memcmp(data, view.Indices(), 36 * 2), 0);
  MeshRows[row].indexBuffer->Unlock();

  // Queued with the object's world matrix, drawn by its material.
  fake->ClearCalls();
  MTL_RenderAll();
  ASSERT_EQ(fake->Count("DrawIndexedPrimitive"), 1);
  // 36 indices make 12 triangles.
  EXPECT_EQ(CallsNamed("DrawIndexedPrimitive")[0].c, 12u);
  // Elements 12 to 14 of the matrix hold the translation, so 12 is the object's x and 14 its z.
  EXPECT_EQ(fake->world[12], 1.0f);
  EXPECT_EQ(fake->world[14], 3.0f);

  fake->ClearCalls();
  MESH_RenderSelf();
  EXPECT_EQ(fake->Count("CreateVertexBuffer") + fake->Count("VertexLock"), 0) << "uploaded once";
  // Setting the flag by hand stands for a change to the block's vertices: the data is uploaded
  // again into the buffer that is already there.
  MeshRows[row].dirty = 1;
  MESH_RenderSelf();
  EXPECT_EQ(fake->Count("VertexLock"), 1) << "a dirty row is filled again";
  EXPECT_EQ(fake->Count("CreateVertexBuffer"), 0);

  // The block stays in memory, so the next draw can create and fill both buffers without loading
  // the model again.
  MESH_ReleaseAll();
  EXPECT_EQ(fake->liveDefaultBuffers, 0);
  EXPECT_EQ(MeshRows[row].vertexBuffer, nullptr);
  fake->ClearCalls();
  MESH_RenderSelf();
  EXPECT_EQ(fake->Count("CreateVertexBuffer"), 1);
  EXPECT_EQ(fake->Count("CreateIndexBuffer"), 1);
  EXPECT_EQ(fake->Count("VertexLock"), 1);
  // The draws since the last flush are still queued. They are dropped so that no entry outlives
  // this test.
  MTL_ClearAll();
  OBJ_Current = nullptr;
}

/*---- private copies ----*/

TEST_F(MeshTest, CopiesAreWholeAndLiveUntilReleased) {
  Texture("TEX_STONE", false);
  const int32_t row = Load("BFM_BONED", BONED);
  ASSERT_NE(row, 0);
  EXPECT_EQ(MESH_BoneCount(row), 2);
  const int32_t copy = MESH_Copy(row, nullptr);
  // The copy takes the first free row, which here is the one right after its source.
  ASSERT_EQ(copy, row + 1);
  const MeshRow& c = MeshRows[copy];
  EXPECT_EQ(c.state, MESH_COPY);
  EXPECT_STREQ(c.name, "BFM_BONED");
  EXPECT_EQ(MESH_Find("BFM_BONED"), row) << "the source is found first";
  EXPECT_NE(c.block, MeshRows[row].block);
  EXPECT_EQ(c.size, MeshRows[row].size);
  // The bytes are the same although the blocks lie at different addresses, so the block must find
  // its parts by offsets. A stored address would still lead into the source, which the range
  // checks below would catch.
  EXPECT_EQ(std::memcmp(c.block, MeshRows[row].block, (size_t)c.size), 0);
  EXPECT_EQ(c.vertexBuffer, nullptr);

  // Every part of the copy's view lies inside the copy.
  const BfmView v = MESH_View(copy);
  const uint8_t* lo = c.block;
  const uint8_t* hi = c.block + c.size;
  // The end counts as one past the last byte, so a part that finishes exactly at hi is still
  // inside.
  auto inside = [&](const void* p, size_t bytes) {
    return (const uint8_t*)p >= lo && (const uint8_t*)p + bytes <= hi;
  };
  EXPECT_TRUE(inside(v.Vertices(), (size_t)v.VertexCount() * 36));
  EXPECT_TRUE(inside(v.Indices(), (size_t)v.IndexCount() * 2));
  EXPECT_TRUE(inside(v.Groups(), (size_t)v.GroupCount() * sizeof(DrawGroup)));
  EXPECT_TRUE(inside(v.CollisionPoints(), (size_t)v.CollisionPointCount() * 12));
  EXPECT_TRUE(inside(v.CollisionTriangles(), (size_t)v.CollisionTriangleCount() * 20));
  EXPECT_TRUE(inside(v.Bones(), (size_t)v.BoneCount() * 156));
  // Skins and bind positions have one entry per vertex, 25 here, so their extent is worked out
  // from the vertex count.
  EXPECT_TRUE(inside(v.Skins(), (size_t)v.VertexCount() * 32));
  EXPECT_TRUE(inside(v.BindPositions(), (size_t)v.VertexCount() * 12));
  EXPECT_EQ(v.MaterialIndex(0), MESH_View(row).MaterialIndex(0)) << "material indices stay";

  // Rewriting the copy (as the skinning does) leaves the source alone.
  v.Vertices()[0].x = 42.0f;
  EXPECT_NE(MESH_View(row).Vertices()[0].x, 42.0f);

  const int32_t named = MESH_Copy(row, "BFM_MINE");
  EXPECT_STREQ(MeshRows[named].name, "BFM_MINE");
  Object holder;
  holder.mesh = named;
  EXPECT_TRUE(MESH_IsNamed("BFM_MINE", &holder));
  // A renamed copy answers to its new name alone, not to that of its source.
  EXPECT_FALSE(MESH_IsNamed("BFM_BONED", &holder));
  OBJ_Current = &holder;
  EXPECT_TRUE(MESH_IsNamed("BFM_MINE", nullptr)) << "none: the current object";

  // Drawing a copy makes its own buffers; releasing the copy frees them.
  Object obj;
  OBJ_Current = &obj;
  obj.mesh = copy;
  fake->ClearCalls();
  MESH_RenderSelf();
  // The queue refers to the copy's row, so it is emptied before that row is released further down.
  MTL_ClearAll();
  // One vertex and one index buffer. The source has not been drawn and therefore has none.
  EXPECT_EQ(fake->liveDefaultBuffers, 2);
  ASSERT_EQ(fake->Count("CreateVertexBuffer"), 1);
  EXPECT_EQ(CallsNamed("CreateVertexBuffer")[0].d, (uint32_t)(GFXUSAGE_WRITEONLY | GFXUSAGE_DYNAMIC))
      << "the puppet rewrites a copy's vertices every frame";
  EXPECT_EQ(CallsNamed("CreateIndexBuffer")[0].d, (uint32_t)GFXUSAGE_WRITEONLY) << "its indices stay";
  // Releasing a loaded row or row 0 must do nothing, so callers can pass whatever mesh an object
  // holds without checking its kind first.
  MESH_ReleaseCopy(row);
  EXPECT_EQ(MeshRows[row].state, MESH_LOADED) << "a loaded row is not a copy";
  MESH_ReleaseCopy(0);
  MESH_ReleaseCopy(copy);
  EXPECT_EQ(fake->liveDefaultBuffers, 0);
  EXPECT_EQ(MeshRows[copy].state, MESH_FREE);
  EXPECT_EQ(MeshRows[copy].name[0], 0);
  EXPECT_EQ(MeshRows[copy].block, nullptr);
  // The named copy sits in a higher row, so this shows that the search fills gaps before it goes
  // past the last used row.
  EXPECT_EQ(MESH_FreeSlot(), copy) << "the freed row is taken next";

  // Frees the named copy that is still there and leaves loaded rows alone.
  MESH_FreeCopies();
  EXPECT_EQ(MeshRows[named].state, MESH_FREE);
  EXPECT_EQ(MeshRows[row].state, MESH_LOADED);
  OBJ_Current = nullptr;
}

TEST_F(MeshTest, SameKindIsSameNameAndSameState) {
  const int32_t box = Load("BFM_BOX", BOX);
  const int32_t other = Load("BFM_OTHER", BOX);
  const int32_t copy1 = MESH_Copy(box, nullptr);
  const int32_t copy2 = MESH_Copy(box, nullptr);
  const int32_t renamed = MESH_Copy(box, "BFM_OTHER");
  ASSERT_TRUE(box && other && copy1 && copy2 && renamed);
  // Both name and state have to match. A loaded mesh and its copy share the name but not the
  // state; copy1 and the renamed copy share the state but not the name. Row 0, numbers outside the
  // table and an unused row count as no kind at all, so even comparing such a row with itself
  // gives false.
  const struct {
    int32_t a, b;
    bool same;
  } cases[] = {
      {box, box, true},          {copy1, copy2, true},     {box, copy1, false},  {box, other, false},
      {other, renamed, false},   {copy1, renamed, false},  {0, 0, false},        {box, 0, false},
      {-1, box, false},          {box, MESH_ROWS, false},  {MESH_ROWS - 1, MESH_ROWS - 1, false},
  };
  for (const auto& c : cases) EXPECT_EQ(MESH_SameKind(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST_F(MeshTest, ObjectsGiveABonedMeshAPrivateCopy) {
  Texture("TEX_STONE", false);
  const int32_t boned = Load("BFM_BONED", BONED);
  const int32_t plain = Load("BFM_BOX", BOX);
  Object obj;
  // Skinning rewrites vertices, so an object with a boned mesh needs vertices of its own. A mesh
  // without bones is shared, and the object gets the loaded row itself.
  OBJ_SetMesh(&obj, boned, false);
  ASSERT_NE(obj.mesh, boned);
  EXPECT_EQ(MeshRows[obj.mesh].state, MESH_COPY);
  const int32_t copy = obj.mesh;
  OBJ_SetMesh(&obj, plain, false);
  EXPECT_EQ(obj.mesh, plain);
  EXPECT_EQ(MeshRows[copy].state, MESH_FREE) << "the copy went with the change";
  OBJ_SetMesh(&obj, boned, false);
  OBJ_SetMesh(&obj, 0, false);
  // Setting mesh 0 must free the private copy too. The scan covers all rows below the mark because
  // the copy may have landed in any of them.
  for (int i = 1; i < MESH_HighWater; i++) EXPECT_NE(MeshRows[i].state, MESH_COPY) << i;
}

/*---- picking ----*/

TEST_F(MeshTest, PickingHelpers) {
  const int32_t row = Load("BFM_BOX", BOX);
  Object obj, other;
  obj.mesh = row;
  obj.transform.position = Vector{0, 0, 0};
  other.transform.position = Vector{0, -5, 0};
  MeshPick pick{nullptr, {-1, -1, -1}};
  MESH_NearestTriangle(pick, &obj, &other);
  ASSERT_EQ(pick.object, &obj);
  const PNCT_Vect* v = MESH_View(row).Vertices();
  // The other object is at y = -5, so the nearest face is the one at y = -0.5.
  EXPECT_EQ(v[pick.corners[0]].y, -0.5f) << "a corner of the face toward the other object";

  // The odd starting values make it visible that a search without a hit leaves the pick as it was.
  // At 20000 units the other object is out of the search's reach.
  MeshPick untouched{nullptr, {7, 8, 9}};
  other.transform.position = Vector{0, -20000, 0};
  MESH_NearestTriangle(untouched, &obj, &other);
  EXPECT_EQ(untouched.object, nullptr);
  EXPECT_EQ(untouched.corners[0], 7);

  obj.transform.position = Vector{1, 2, 3};
  // The world matrix is kept once it has been built. After a direct write to the position it has
  // to be marked stale, or the vertex would come out at the old place.
  TRANSFORM_Invalidate(obj.transform);
  Vector w;
  ASSERT_TRUE(MESH_GetVertex(w, &obj, 0));
  EXPECT_FLOAT_EQ(w.x, v[0].x + 1);
  EXPECT_FLOAT_EQ(w.z, v[0].z + 3);
  // Valid vertex numbers run from 0 to 23. For a number outside that range the result is false and
  // the output is zeroed, not left with the last vertex.
  EXPECT_FALSE(MESH_GetVertex(w, &obj, 24));
  EXPECT_FALSE(MESH_GetVertex(w, &obj, -1));
  EXPECT_EQ(w.x, 0.0f);

  // The triangle's frame and its inverse undo each other.
  pick = MeshPick{&obj, {0, 1, 2}};
  // The last argument of MESH_TriangleMatrix selects the inverse. Multiplying the two must give
  // the identity matrix, within 1e-5 for rounding.
  Matrix frame, inverse, product;
  MESH_TriangleMatrix(frame, pick, false);
  MESH_TriangleMatrix(inverse, pick, true);
  MAT_MultiplyInto(inverse, product, frame);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) EXPECT_NEAR(product.m[i][j], i == j ? 1.0f : 0.0f, 1e-5f) << i << "," << j;
  Vector p0;
  MESH_GetVertex(p0, &obj, 0);
  // Row 3 of the matrix holds the translation.
  EXPECT_FLOAT_EQ(frame.m[3][0], p0.x) << "origin at the first corner";
  EXPECT_FLOAT_EQ(frame.m[3][2], p0.z);
}

TEST_F(MeshTest, SkinnedVerticesFollowTheirFirstBone) {
  const int32_t row = Load("BFM_BONED", BONED);
  Object obj;
  obj.mesh = row;
  Vector w;
  // Without a puppet: the vertex as stored.
  ASSERT_TRUE(MESH_GetVertex(w, &obj, 0));
  EXPECT_FLOAT_EQ(w.z, MESH_View(row).Vertices()[0].z);
  OBJ_Current = &obj;
  // Builds the puppet for the current object, so OBJ_Current has to be set before this call.
  PUP_SetPuppet();
  ASSERT_NE(obj.puppet, nullptr);
  // Bone 1 raised by 10 from its bind position: its vertices follow.
  obj.puppet->bones[1].position = MESH_View(row).Bones()[1].bindPosition;
  // The vertex moves by the bone's offset from its bind position. A bind height of 0.5, for
  // example, would come out as 10.5.
  obj.puppet->bones[1].position.z += 10.0f;
  ASSERT_TRUE(MESH_GetVertex(w, &obj, 0));
  EXPECT_FLOAT_EQ(w.z, MESH_View(row).BindPositions()[0].z + 10.0f) << "bone 1";
  // The last vertex has no bone (-1): the origin of the model, not bone -1.
  ASSERT_TRUE(MESH_GetVertex(w, &obj, 24));
  EXPECT_EQ(w.x, 0.0f);
  EXPECT_EQ(w.y, 0.0f);
  EXPECT_EQ(w.z, 0.0f);
  // The picking of a skinned model reads bind positions.
  Object other;
  other.transform.position = Vector{0, 0, 3};
  MeshPick pick{nullptr, {0, 0, 0}};
  MESH_NearestTriangle(pick, &obj, &other);
  EXPECT_EQ(pick.object, &obj);
  // The puppet hangs on a local object, so it is freed before that object goes away.
  PUP_Free(&obj);
  OBJ_Current = nullptr;
}

/*---- on the real device ----*/

class MeshPixelTest : public RealDeviceTest {
protected:
  std::string ArchivePath() { return (dir / "Meshes.lmo").string(); }

  // The archive as the game gets its content: a texture, a mesh naming it.
  void LoadArchive() {
    std::vector<LmoWriteItem> items;
    items.push_back({"TEX_BRICK", render_fixture::SolidPPM(4, 4, 200, 40, 40)});
    items.push_back({"BFM_BOX", Build("slot 0 TEX_BRICK\ngroup 0\nbox 1 1 1\ncollision")});
    std::string error;
    // A failed ASSERT leaves this helper but not the test that called it, so a test goes on with
    // whatever was loaded up to then.
    ASSERT_TRUE(LMOW_Write(ArchivePath(), items, &error)) << error;
    ASSERT_TRUE(LMO_OpenArchive(ArchivePath().c_str(), true));
    ASSERT_TRUE(LMO_LoadAll());
  }

  // One frame: camera on -y looking along +y, one directional light.
  std::vector<uint32_t> Draw(Object& obj, const Vector& lightDirection) {
    // Queue only collects; the pixels exist after MTL_RenderAll and are read back before the frame
    // is closed.
    BeginFrame();
    Queue(obj, lightDirection);
    MTL_RenderAll();
    std::vector<uint32_t> p = Pixels();
    EndFrame();
    return p;
  }

  // The scene's states and camera, and the object's groups queued.
  static void Queue(Object& obj, const Vector& lightDirection) {
    // Lighting is set again on every call because a material flush ends with lighting switched
    // off.
    DEV_SetLighting(true);
    DEV_SetAmbient(0.2f, 0.2f, 0.2f);
    DEV_SetDirLight(lightDirection, 1, 1, 1, 0, 0, 0, 0);
    ViewCamera.eye = Vector{0, -4, 0};
    ViewCamera.direction = Vector{0, 1, 0};
    ViewCamera.up = Vector{0, 0, 1};
    VIEW_Apply();
    OBJ_Current = &obj;
    MESH_RenderSelf();
    OBJ_Current = nullptr;
  }

  struct Rect {
    // The bounds start inside out, so the first point added sets all four of them.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    void Add(const Vector& s) {
      x0 = std::min(x0, s.x);
      y0 = std::min(y0, s.y);
      x1 = std::max(x1, s.x);
      y1 = std::max(y1, s.y);
    }
  };
  // Uses the camera that Queue applied last, so the results are meaningful only after a Draw or
  // Queue call.
  static Vector Project(const Vector& p) {
    Vector s;
    VIEW_Project(p, s);
    return s;
  }
};

TEST_F(MeshPixelTest, AMeshFromTheArchiveLandsWhereTheProjectionSaysTexturedAndLit) {
  LoadArchive();
  const int32_t row = MESH_Find("BFM_BOX");
  ASSERT_NE(row, 0);
  const int32_t material = MESH_View(row).MaterialIndex(0);
  ASSERT_NE(material, 0);
  EXPECT_STREQ(MTL_Get(material)->name, "MTL_BRICK");
  EXPECT_EQ(MTL_Get(material)->texture, TEX_Find("TEX_BRICK"));
  EXPECT_NE(Log().find("Material CIDs ..."), std::string::npos);

  Object obj;
  obj.mesh = row;
  // The box spans x from 0.3 to 1.3 and z from -0.1 to 0.9 while the camera sits at x = 0, z = 0.
  // It therefore sees the front and the -x side, but neither top nor bottom, and both faces can be
  // sampled in one picture.
  obj.transform.position = Vector{0.8f, 0, 0.4f};
  // Light travelling along +y: full on the face toward the camera.
  const std::vector<uint32_t> front = Draw(obj, Vector{0, 1, 0});

  const Vector c = obj.transform.position;
  // "all" takes the eight corners, "face" just the four at y = -0.5, the side toward the camera.
  Rect all, face;
  for (float x : {-0.5f, 0.5f})
    for (float y : {-0.5f, 0.5f})
      for (float z : {-0.5f, 0.5f}) {
        const Vector s = Project(Vector{c.x + x, c.y + y, c.z + z});
        all.Add(s);
        if (y < 0) face.Add(s);
      }
  ASSERT_GT(face.x1 - face.x0, 20.0f) << "big enough to sample";
  // Keeps the box clear of the screen's edges, so there is background on both sides to compare.
  ASSERT_LT(all.x1, (float)W - 3);
  ASSERT_GT(all.x0, 3.0f);

  // Inside the projected front face: the texture's red, fully lit.
  for (float fx : {0.15f, 0.5f, 0.85f})
    for (float fy : {0.15f, 0.5f, 0.85f}) {
      // Samples at 15, 50 and 85 percent stay away from the edges: a face 40 pixels wide is read
      // 6, 20 and 34 pixels in.
      const int x = (int)(face.x0 + (face.x1 - face.x0) * fx), y = (int)(face.y0 + (face.y1 - face.y0) * fy);
      const uint32_t p = At(front, x, y);
      EXPECT_GT(render_fixture::R(p), 200) << x << "," << y;
      EXPECT_LT(render_fixture::G(p), 70) << x << "," << y;
      // The texture has 200 red to 40 blue, a ratio of 5, and this holds at different brightness
      // levels. The limit of 3 leaves room for rounding.
      EXPECT_GT(render_fixture::R(p), 3 * render_fixture::B(p)) << x << "," << y;
    }
  // Outside the projection of the whole box: the clear colour.
  for (int y = 0; y < (int)H; y++)
    for (int x = 0; x < (int)W; x++) {
      // Two pixels of slack around the box allow for rounding at its outline.
      if (x >= all.x0 - 2 && x <= all.x1 + 2 && y >= all.y0 - 2 && y <= all.y1 + 2) continue;
      ASSERT_EQ(At(front, x, y) & 0xFFFFFF, 0u) << x << "," << y;
    }
  // The side toward the camera's axis (normal -x) gets only ambient light.
  const Vector sideCentre = Project(Vector{c.x - 0.5f, c.y, c.z});
  const uint32_t sideDark = At(front, (int)sideCentre.x, (int)sideCentre.y);
  EXPECT_GT(render_fixture::R(sideDark), 15);
  EXPECT_LT(render_fixture::R(sideDark), 90);

  // Light travelling along +x: now that side is lit and the front is dark.
  const std::vector<uint32_t> side = Draw(obj, Vector{1, 0, 0});
  const uint32_t sideLit = At(side, (int)sideCentre.x, (int)sideCentre.y);
  const uint32_t frontDark = At(side, (int)((face.x0 + face.x1) / 2), (int)((face.y0 + face.y1) / 2));
  EXPECT_GT(render_fixture::R(sideLit), 200);
  EXPECT_LT(render_fixture::R(frontDark), 90);
}

TEST_F(MeshPixelTest, BuffersGoBeforeADeviceResetAndComeBackOnTheNextDraw) {
  LoadArchive();
  const int32_t row = MESH_Find("BFM_BOX");
  Object obj;
  obj.mesh = row;
  obj.transform.position = Vector{0, 0, 0};
  const std::vector<uint32_t> before = Draw(obj, Vector{0, 1, 0});
  ASSERT_NE(MeshRows[row].vertexBuffer, nullptr);
  // The box sits at the origin, on the camera's axis, so the middle pixel shows its front face.
  const uint32_t centre = At(before, W / 2, H / 2);
  EXPECT_GT(render_fixture::R(centre), 200);

  // The reset fails while a default-pool buffer lives; it succeeds here.
  ASSERT_TRUE(DEV_Reset("test"));
  EXPECT_EQ(AppState.quit, 0);
  EXPECT_EQ(MeshRows[row].vertexBuffer, nullptr);
  EXPECT_EQ(MeshRows[row].indexBuffer, nullptr);
  const std::vector<uint32_t> after = Draw(obj, Vector{0, 1, 0});
  EXPECT_EQ(At(after, W / 2, H / 2), centre);
  EXPECT_NE(MeshRows[row].vertexBuffer, nullptr);
}

// A far full-screen backdrop drawn after the opaque meshes fills only what
// they left, and the picture is the one the backdrop-first order gives.
TEST_F(MeshPixelTest, AFarBackdropAfterOpaqueMeshesGivesTheSamePicture) {
  LoadArchive();
  std::vector<uint8_t> rgba;
  // Red rises with x up to 180 and green with y up to 139, so each texel has its own colour and a
  // shifted or flipped backdrop would not compare equal.
  for (int y = 0; y < 12; y++)
    for (int x = 0; x < 16; x++) rgba.insert(rgba.end(), {(uint8_t)(x * 12), (uint8_t)(40 + y * 9), 150, 255});
  const std::vector<uint8_t> png = render_fixture::RgbaPNG(16, 12, rgba);
  const int32_t back = TEX_Load("TEX_BACKDROP", png.data(), (int32_t)png.size());
  ASSERT_NE(back, 0);
  Object obj;
  obj.mesh = MESH_Find("BFM_BOX");
  obj.transform.position = Vector{0.3f, 0, 0.2f};
  const auto backdrop = [&] {
    // This turns off just the device state. The flush sets lighting again for the box's material,
    // so the box is lit even when the backdrop comes first.
    DEV_SetRenderState(GFXRS_LIGHTING, 0);
    DEV_SetBlend(0);
    // Just short of the far end of the depth range at 1.0, so the backdrop fails the depth test
    // wherever the box has already been drawn.
    QUAD_SetDepth(0.9997f);
    QUAD_DrawFullScreen(back, true, true, false, false);
  };
  const auto frame = [&](bool backdropFirst, bool mesh) {
    BeginFrame();
    // Queueing before the backdrop does not draw the box early; it reaches the screen in
    // MTL_RenderAll, and the backdrop's place before or after that call decides the order.
    if (mesh) Queue(obj, Vector{0, 1, 0});
    if (backdropFirst) backdrop();
    MTL_RenderAll();
    if (!backdropFirst) backdrop();
    std::vector<uint32_t> p = Pixels();
    EndFrame();
    return p;
  };
  const std::vector<uint32_t> first = frame(true, true), last = frame(false, true), alone = frame(true, false);
  EXPECT_EQ(first, last);
  // Both orders show both: the box over part of the screen, the backdrop's
  // picture everywhere else.
  size_t box = 0, backdropShown = 0;
  // A pixel that differs from the backdrop drawn alone is counted as box. Without these counts,
  // two equal pictures that both lack the box or the backdrop would pass.
  for (size_t i = 0; i < last.size(); i++) {
    if (last[i] == alone[i]) backdropShown++;
    else box++;
  }
  EXPECT_GT(box, last.size() / 20);
  EXPECT_GT(backdropShown, last.size() / 2);
  EXPECT_NE(alone[0], alone[alone.size() - 1]) << "the backdrop has a picture, not one colour";
}

// The options page switches modes while its frame is being drawn: what was
// queued before goes, textures stay, and the frame draws on after the reset.
TEST_F(MeshPixelTest, AModeSwitchInTheMiddleOfAFrameDropsTheQueuesAndKeepsTextures) {
  LoadArchive();
  Object obj;
  obj.mesh = MESH_Find("BFM_BOX");
  obj.transform.position = Vector{0, 0, 0};
  // The reference colour from an undisturbed frame. The later pictures must match it exactly,
  // which also shows that the texture outlived each mode switch.
  const uint32_t lit = At(Draw(obj, Vector{0, 1, 0}), W / 2, H / 2);
  ASSERT_GT(render_fixture::R(lit), 200);

  BeginFrame();
  Queue(obj, Vector{0, 1, 0});
  Config.windowed = 0;
  ASSERT_TRUE(DEV_Reset("Options:FullScreen"));
  EXPECT_EQ(AppState.quit, 0);
  // The queue may hold what the reset releases: nothing of it is drawn.
  MTL_RenderAll();
  EXPECT_EQ(At(Pixels(), W / 2, H / 2) & 0xFFFFFF, 0u);
  // The device itself resets when the scene ends; the frame goes on drawing until then.
  EXPECT_EQ(WND_GetScreen(window), WND_SCREEN_WINDOW);
  // The states, camera and light are set anew before drawing goes on, and queueing the object
  // makes its buffers again.
  DEV_SetDefaultStates();
  Queue(obj, Vector{0, 1, 0});
  MTL_RenderAll();
  EXPECT_EQ(At(Pixels(), W / 2, H / 2), lit);
  EndFrame();
  EXPECT_EQ(WND_GetScreen(window), WND_SCREEN_DESKTOP);
  // The buffers made for the second half of the frame go as well when the real reset comes at the
  // end of the scene.
  EXPECT_EQ(MeshRows[obj.mesh].vertexBuffer, nullptr);
  EXPECT_EQ(At(Draw(obj, Vector{0, 1, 0}), W / 2, H / 2), lit) << "rebuilt buffers, the same texture";
  DEV_Present();

  // The way back to a window is another mode switch, so the buffers and the picture have to
  // survive a second round.
  SetToWindowed();
  EXPECT_EQ(WND_GetScreen(window), WND_SCREEN_WINDOW);
  EXPECT_EQ(At(Draw(obj, Vector{0, 1, 0}), W / 2, H / 2), lit);
}

}  // namespace
