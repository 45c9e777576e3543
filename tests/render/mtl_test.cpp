// Materials and their queues: material texts, the draw-order list, queue
// batching and the states a flush sets (recording device), and the real
// device drawing opaque, alpha-tested and additive materials in order.
#include <gtest/gtest.h>

#include <string>

#include "render/bfm.h"
#include "render/mtl.h"
#include "render_fixture.h"

namespace {

using render_fixture::FakeDeviceTest;
using render_fixture::RealDeviceTest;

class MtlTest : public FakeDeviceTest {
protected:
  // Material texts stay alive for the table's life.
  std::vector<std::string> texts;
  int32_t Load(const char* name, const std::string& text) {
    texts.reserve(64);
    texts.push_back(text);
    return MTL_Load_MEM(name, texts.back().data());
  }
  int32_t Texture(const char* name, bool alpha) {
    const std::vector<uint8_t> bytes = alpha ? render_fixture::RgbaPNG(1, 1, {255, 255, 255, 128})
                                             : render_fixture::SolidPPM(1, 1, 255, 255, 255);
    return TEX_Load(name, bytes.data(), (int32_t)bytes.size());
  }
  std::vector<std::string> DrawOrder() {
    std::vector<std::string> names;
    for (Material* m = MTL_First(); m; m = m->next) names.push_back(m->name);
    return names;
  }
};

/*---- material texts ----*/

TEST_F(MtlTest, MaterialTextsGiveTheirKindAndOrder) {
  struct Case {
    const char* text;
    int32_t kind;    // 0: no material
    int32_t order;
  } cases[] = {
      {"#MRM(CHUNK)", MTL_KIND_CHUNK, 50},
      {"#ORDER(FX) #MRM(QUAD_PNCT)", MTL_KIND_QUAD_PNCT, 60},
      {"#mrm(QUAD_PRCT)\n#order(SCREEN)", MTL_KIND_QUAD_PRCT, 90},
      {"#MRM(Q12345N) #ORDER(BG1)", MTL_KIND_QUAD_PNCT, 21},
      {"#MRM(C) #ORDER(BLACKHOLE)", MTL_KIND_CHUNK, 51},
      {"#MRM(CHUNK),#ORDER(BALLS)", MTL_KIND_CHUNK, 55},
      {"#MRM(QUADXXZ)", 0, 0},   // seventh letter neither N nor R: nothing, silently
      {"#MRM(QUAD)", 0, 0},      // no seventh letter at all
      {"#ORDER(FX)", 0, 0},      // no MRM key
      {"#MRMX(CHUNK)", 0, 0},    // keys are whole words
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "MTL_CASE" + std::to_string(n++);
    const int32_t index = Load(name.c_str(), c.text);
    if (c.kind == 0) {
      EXPECT_EQ(index, 0) << c.text;
      continue;
    }
    ASSERT_NE(index, 0) << c.text;
    Material* m = MTL_Get(index);
    EXPECT_EQ(m->kind, c.kind) << c.text;
    EXPECT_EQ(m->order, c.order) << c.text;
    EXPECT_STREQ(m->name, name.c_str());
    EXPECT_EQ(m->texture, 0);
    EXPECT_EQ(m->text, texts.back().data()) << "the text is kept for the parse";
  }
  EXPECT_EQ(Log().find("Not Found"), std::string::npos);
  EXPECT_EQ(Log().find("Unrecognised"), std::string::npos);
}

TEST_F(MtlTest, AnUnknownOrderIsLoggedAndGivesFifty) {
  const int32_t index = Load("MTL_X", "#MRM(CHUNK) #ORDER(NOPE)");
  ASSERT_NE(index, 0);
  EXPECT_EQ(MTL_Get(index)->order, 50);
  EXPECT_NE(Log().find("Material Order Not Found : NOPE"), std::string::npos);
  EXPECT_NE(Log().find("FATAL"), std::string::npos) << "a fatal-marked entry";
  EXPECT_EQ(AppState.quit, 0) << "but not the fatal report";
  // Order names are case-sensitive.
  EXPECT_EQ(MTL_GetOrder("fx"), 50);
}

TEST_F(MtlTest, AnMrmWordOfAnotherFirstLetterIsFatal) {
  EXPECT_EQ(Load("MTL_X", "#MRM(chunk)"), 0);
  EXPECT_EQ(AppState.quit, 1);
  EXPECT_NE(Log().find("MTL_Load_MEM : Unrecognised MRM Type (chunk)"), std::string::npos);
  EXPECT_EQ(MTL_Count(), 0);
}

TEST_F(MtlTest, ParseAllReadsEveryKeyInAnyCaseAndPlace) {
  const int32_t tex = Texture("TEX_STONE", false);
  ASSERT_NE(tex, 0);
  const int32_t all =
      Load("MTL_ALL", "#MRM(QUAD_PNCT), #nozbuffer #tex0(TEX_STONE) #Blend(BLEND_ADD) #CLAMP(3) #unlit #NOFOG(0) #NoCull");
  const int32_t none = Load("MTL_NONE", "#MRM(CHUNK) #TEX0(TEX_MISSING)");
  // A long word whose first 31 characters name a texture names none.
  const std::string longName = std::string("TEX_STONE") + std::string(40, 'X');
  Texture(longName.substr(0, 31).c_str(), false);
  const int32_t cut = Load("MTL_CUT", "#MRM(CHUNK) #TEX0(" + longName + ") #BLEND(BLEND_ALPHA)");
  const int32_t code = MTL_Create("MTL_CODE", MTL_KIND_CHUNK, 50);
  MTL_Get(code)->texture = tex;
  MTL_ParseAll();

  Material* m = MTL_Get(all);
  EXPECT_EQ(m->texture, tex);
  EXPECT_EQ(m->blend, 2);
  EXPECT_EQ(m->clamp, 3);
  EXPECT_TRUE(m->unlit && m->noFog && m->noCull && m->noDepth);
  m = MTL_Get(none);
  EXPECT_EQ(m->texture, 0) << "unknown texture: white";
  EXPECT_EQ(m->blend, 0);
  EXPECT_EQ(m->clamp, 0);
  EXPECT_FALSE(m->unlit || m->noFog || m->noCull || m->noDepth);
  EXPECT_EQ(MTL_Get(cut)->texture, 0);
  EXPECT_EQ(MTL_Get(cut)->blend, -1);
  EXPECT_EQ(MTL_Get(code)->texture, tex) << "materials made in code have no text to parse";
}

TEST_F(MtlTest, ArchiveItemsKeepTheirTextOrAreFreed) {
  // The archive's target owns what it is given: a refused text is freed
  // (the sanitizer run would report a leak otherwise).
  const char good[] = "#MRM(CHUNK)";
  const char bad[] = "#ORDER(FX)";
  uint8_t* a = (uint8_t*)MEM_Alloc(sizeof good, "test");
  uint8_t* b = (uint8_t*)MEM_Alloc(sizeof bad, "test");
  std::memcpy(a, good, sizeof good);
  std::memcpy(b, bad, sizeof bad);
  MTL_LoadArchiveItem("MTL_GOOD", a, (int32_t)sizeof good - 1);
  MTL_LoadArchiveItem("MTL_BAD", b, (int32_t)sizeof bad - 1);
  EXPECT_NE(MTL_Find("MTL_GOOD"), 0);
  EXPECT_EQ(MTL_Find("MTL_BAD"), 0);
  EXPECT_EQ(MTL_Get(MTL_Find("MTL_GOOD"))->text, (char*)a);
}

/*---- the table and the draw order ----*/

TEST_F(MtlTest, FindGetAndCreateLimits) {
  EXPECT_EQ(MTL_Create("MTL_BAD", 4, 50), 0);
  EXPECT_EQ(MTL_Create("MTL_BAD", 0, 50), 0);
  const int32_t a = MTL_Create("MTL_A", MTL_KIND_CHUNK, 50);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(MTL_Find("MTL_A"), 1);
  EXPECT_EQ(MTL_Find("mtl_a"), 0);
  EXPECT_EQ(MTL_Find(""), 0);
  EXPECT_EQ(MTL_Get(0), nullptr);
  EXPECT_EQ(MTL_Get(300), nullptr);
  EXPECT_NE(MTL_GetChunk(a), nullptr);
  EXPECT_EQ(MTL_GetQuadPRCT(a), nullptr);
  EXPECT_EQ(MTL_GetQuadPNCT(a), nullptr);
  const int32_t before = MTL_FindCount;
  MTL_Find("MTL_A");
  EXPECT_EQ(MTL_FindCount, before + 1);

  for (int i = 2; i <= 255; i++) ASSERT_EQ(MTL_Create(("MTL_" + std::to_string(i)).c_str(), 2, 50), i);
  EXPECT_EQ(MTL_Create("MTL_FULL", 1, 50), 0);
  EXPECT_EQ(Load("MTL_FULL", "#MRM(CHUNK)"), 0);
  EXPECT_EQ(MTL_ForTexture("TEX_FULL", 1, nullptr, nullptr), 0);
  EXPECT_EQ(MTL_Count(), 255);
  EXPECT_EQ(Log().find("MTL_FULL"), std::string::npos) << "a full table says nothing";
}

TEST_F(MtlTest, DrawOrderFollowsTheInsertionRule) {
  // Text materials enter with texture 0, so each new one of an order goes in
  // front of the earlier ones of that order: reverse load order.
  Load("MTL_A", "#MRM(CHUNK)");
  Load("MTL_B", "#MRM(CHUNK)");
  Load("MTL_FX", "#MRM(QUAD_PNCT) #ORDER(FX)");
  Load("MTL_BG", "#MRM(QUAD_PNCT) #ORDER(BG0)");
  Load("MTL_C", "#MRM(CHUNK) #ORDER(OPAQUE)");
  EXPECT_EQ(DrawOrder(), (std::vector<std::string>{"MTL_BG", "MTL_C", "MTL_B", "MTL_A", "MTL_FX"}));

  // Materials made for a texture get their texture after insertion. Among
  // materials of one order whose textures are set, a new one therefore goes
  // to the end of its order (the literal rule; not next to its texture's).
  MTL_Init();
  Texture("TEX_GLASS", true);
  const int32_t first = MTL_ForTexture("TEX_GLASS", MTL_KIND_QUAD_PNCT, "_1", nullptr);
  const int32_t other = MTL_ForTexture("TEX_FX_WHITE", MTL_KIND_QUAD_PNCT, nullptr, "ALPHA");
  const int32_t second = MTL_ForTexture("TEX_GLASS", MTL_KIND_QUAD_PNCT, "_2", nullptr);
  ASSERT_TRUE(first && other && second);
  EXPECT_EQ(DrawOrder(), (std::vector<std::string>{"MTL_GLASS_1", "MTL_FX_WHITE", "MTL_GLASS_2"}));
  // A new material joins, in front, the first of its order that still has texture 0.
  MTL_Init();
  const int32_t plain = MTL_Create("MTL_PLAIN", MTL_KIND_CHUNK, 50);
  const int32_t textured = MTL_Create("MTL_TEXTURED", MTL_KIND_CHUNK, 50);   // in front of MTL_PLAIN
  MTL_Get(textured)->texture = 7;
  const int32_t later = MTL_Create("MTL_LATER", MTL_KIND_CHUNK, 50);         // passes MTL_TEXTURED
  ASSERT_TRUE(plain && textured && later);
  EXPECT_EQ(DrawOrder(), (std::vector<std::string>{"MTL_TEXTURED", "MTL_LATER", "MTL_PLAIN"}));
}

TEST_F(MtlTest, ForTextureDerivesNameOrderAndBlend) {
  const int32_t glass = Texture("TEX_GLASS", true);
  const int32_t stone = Texture("TEX_STONE", false);
  const int32_t a = MTL_ForTexture("TEX_GLASS", MTL_KIND_QUAD_PNCT, nullptr, nullptr);
  ASSERT_NE(a, 0);
  EXPECT_STREQ(MTL_Get(a)->name, "MTL_GLASS");
  EXPECT_EQ(MTL_Get(a)->order, 80);
  EXPECT_EQ(MTL_Get(a)->blend, -1);
  EXPECT_EQ(MTL_Get(a)->texture, glass);

  const int32_t b = MTL_ForTexture("TEX_STONE", MTL_KIND_CHUNK, nullptr, nullptr);
  EXPECT_EQ(MTL_Get(b)->order, 50);
  EXPECT_EQ(MTL_Get(b)->blend, 0);
  EXPECT_EQ(MTL_Get(b)->texture, stone);

  const int32_t c = MTL_ForTexture("TEX_STONE", MTL_KIND_QUAD_PNCT, "_BG", "BG1");
  EXPECT_STREQ(MTL_Get(c)->name, "MTL_STONE_BG");
  EXPECT_EQ(MTL_Get(c)->order, 21);
  EXPECT_EQ(MTL_ForTexture("TEX_STONE", MTL_KIND_QUAD_PNCT, "_BG", "BG1"), c) << "found, not made again";
  EXPECT_EQ(MTL_ForTexture("TEX_STONE", -1, "_BG", nullptr), c);

  const int32_t count = MTL_Count();
  EXPECT_EQ(MTL_ForTexture("TEX_NEVER", -1, nullptr, nullptr), 0) << "kind -1 only finds";
  EXPECT_EQ(MTL_Count(), count);
  // A texture that is not loaded still gets a material: opaque, white.
  const int32_t missing = MTL_ForTexture("TEX_NEVER", MTL_KIND_CHUNK, nullptr, nullptr);
  EXPECT_EQ(MTL_Get(missing)->texture, 0);
  EXPECT_EQ(MTL_Get(missing)->order, 50);
  // Names shorter than the prefix keep nothing of it.
  EXPECT_STREQ(MTL_Get(MTL_ForTexture("TX", MTL_KIND_CHUNK, nullptr, nullptr))->name, "MTL");
}

TEST_F(MtlTest, ADerivedNameOverThirtyOneCharactersIsRefused) {
  const std::string tex30 = "TEX_" + std::string(26, 'L');   // 30 characters: "MTL" + 27 = 30 fits
  const int32_t fits = MTL_ForTexture(tex30.c_str(), MTL_KIND_QUAD_PNCT, "_", nullptr);
  ASSERT_NE(fits, 0);
  EXPECT_EQ(std::strlen(MTL_Get(fits)->name), 31u);
  const int32_t count = MTL_Count();
  // Cut to 31 characters, "_A" and "_B" would name one material.
  EXPECT_EQ(MTL_ForTexture(tex30.c_str(), MTL_KIND_QUAD_PNCT, "_A", nullptr), 0);
  EXPECT_EQ(MTL_ForTexture(tex30.c_str(), MTL_KIND_QUAD_PNCT, "_B", nullptr), 0);
  EXPECT_EQ(MTL_Count(), count);
  EXPECT_NE(Log().find("MTL_ForTexture : Name too long"), std::string::npos);
}

TEST_F(MtlTest, LogCIDsListsTheMaterialsInDrawOrder) {
  Load("MTL_A", "#MRM(CHUNK)");
  Load("MTL_Z", "#MRM(CHUNK) #ORDER(BG0)");
  MTL_LogCIDs();
  const std::string log = Log();
  const size_t head = log.find("Material CIDs ...");
  ASSERT_NE(head, std::string::npos);
  EXPECT_LT(head, log.find("MTL_Z"));
  EXPECT_LT(log.find("MTL_Z"), log.find("MTL_A"));
}

/*---- queues ----*/

PRCT_Vect Corner(float x, float y) { return PRCT_Vect{x, y, 0.5f, 0.5f, Colour{0, 0, 0, 255}, x, y}; }

TEST_F(MtlTest, QuadsAreBatchedFiveOrFourToABuffer) {
  const int32_t screen = MTL_Create("MTL_SCREEN", MTL_KIND_QUAD_PRCT, 90);
  const int32_t world = MTL_Create("MTL_WORLD", MTL_KIND_QUAD_PNCT, 60);
  MRM_QuadPRCT* s = MTL_GetQuadPRCT(screen);
  MRM_QuadPNCT* w = MTL_GetQuadPNCT(world);
  for (int i = 0; i < 6; i++) s->AddQuad(Corner(0, 0), Corner(1, 0), Corner(0, 1), Corner(1, 1));
  const PNCT_Vect corner{};
  for (int i = 0; i < 5; i++) w->AddQuad(corner, corner, corner, corner);
  ASSERT_NE(s->head, nullptr);
  EXPECT_EQ(s->head->used, 30);
  ASSERT_NE(s->head->next, nullptr);
  EXPECT_EQ(s->head->next->used, 6);
  EXPECT_EQ(w->head->used, 24);
  EXPECT_EQ(w->head->next->used, 6);

  fake->ClearCalls();
  MTL_RenderAll();
  // Draw order: the world quads (60) before the screen quads (90).
  const std::vector<FakeGfxCall> draws = CallsNamed("DrawPrimitiveUP");
  ASSERT_EQ(draws.size(), 4u);
  EXPECT_EQ(draws[0].b, 8u);
  EXPECT_EQ(draws[0].c, 36u);
  EXPECT_EQ(draws[1].b, 2u);
  EXPECT_EQ(draws[2].b, 10u);
  EXPECT_EQ(draws[2].c, 28u);
  EXPECT_EQ(draws[3].b, 2u);
  EXPECT_EQ(draws[0].a, (uint32_t)GFXPT_TRIANGLELIST);
  EXPECT_EQ(s->head, nullptr) << "drawn queues are empty";
  fake->ClearCalls();
  MTL_RenderAll();
  EXPECT_EQ(fake->Count("DrawPrimitiveUP"), 0);
}

TEST_F(MtlTest, QuadCornersAreStoredAsTwoTriangles) {
  MRM_QuadPRCT* q = MTL_GetQuadPRCT(MTL_Create("MTL_Q", MTL_KIND_QUAD_PRCT, 90));
  const PRCT_Vect c[4] = {Corner(0, 0), Corner(1, 0), Corner(0, 1), Corner(1, 1)};
  PRCT_Vect* first = q->AddQuadArray(c);
  ASSERT_EQ(first, q->head->vertices);
  const int expected[6] = {0, 1, 2, 2, 1, 3};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(first[i].x, c[expected[i]].x) << i;
    EXPECT_EQ(first[i].y, c[expected[i]].y) << i;
  }
  PRCT_Vect* tri = q->AddTri(c[3], c[2], c[1]);
  EXPECT_EQ(tri, first + 6);
  EXPECT_EQ(tri[0].x, 1.0f);
  EXPECT_EQ(q->AddTriArray(c), first + 9);
  EXPECT_EQ(q->head->used, 12);
}

TEST_F(MtlTest, BuffersOfTheCallerGoFirstWithTheirTransform) {
  MRM_QuadPNCT* q = MTL_GetQuadPNCT(MTL_Create("MTL_Q", MTL_KIND_QUAD_PNCT, 60));
  const PNCT_Vect v{};
  q->AddTri(v, v, v);
  QuadBuffer_PNCT* own = (QuadBuffer_PNCT*)MEM_F_Alloc(sizeof(QuadBuffer_PNCT));
  PNCT_Vect* block = (PNCT_Vect*)MEM_F_Alloc(27 * sizeof(PNCT_Vect));
  Transform t;
  t.position = Vector{5, 6, 7};
  *own = QuadBuffer_PNCT{block, 9, 27, nullptr, &t};
  q->AddBuffer(own);
  fake->ClearCalls();
  MTL_RenderAll();
  const std::vector<FakeGfxCall> draws = CallsNamed("DrawPrimitiveUP");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].b, 3u) << "the caller's buffer, at the head";
  EXPECT_EQ(draws[1].b, 1u);
  // The first world transform was the buffer's; the last the identity.
  EXPECT_EQ(fake->world[12], 0.0f);
  EXPECT_TRUE(t.worldValid) << "its matrix was built to draw it";
}

TEST_F(MtlTest, ChunksAreDrawnNewestFirstFromTheRowsBuffers) {
  const int32_t index = MTL_Create("MTL_CHUNK", MTL_KIND_CHUNK, 50);
  MRM_Chunk* chunk = MTL_GetChunk(index);
  MeshRow row{};
  fake->CreateVertexBuffer(36 * 8, GFXUSAGE_WRITEONLY, 338, GFXPOOL_DEFAULT, &row.vertexBuffer);
  fake->CreateIndexBuffer(2 * 12, GFXUSAGE_WRITEONLY, GFXFMT_INDEX16, GFXPOOL_DEFAULT, &row.indexBuffer);
  Matrix m = MatIdentity;
  m.m[3][0] = 1;
  chunk->AddChunk(DrawGroup{0, 2, 0, 4, 0, 6}, &row, m);
  m.m[3][0] = 2;
  chunk->AddChunk(DrawGroup{0, 1, 4, 3, 6, 3}, &row, m);
  m.m[3][0] = 99;   // the queue keeps its own copy
  fake->ClearCalls();
  MTL_RenderAll();
  const std::vector<FakeGfxCall> draws = CallsNamed("DrawIndexedPrimitive");
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].b, 6u) << "newest first: start index 6";
  EXPECT_EQ(draws[0].c, 1u);
  EXPECT_EQ(draws[1].b, 0u);
  EXPECT_EQ(draws[1].c, 2u);
  EXPECT_EQ(fake->world[12], 1.0f);
  EXPECT_EQ(CallsNamed("SetStreamSource")[0].b, 36u);
  EXPECT_EQ(fake->fvf, 338u);

  // A row whose buffers went before the flush is skipped.
  chunk->AddChunk(DrawGroup{0, 2, 0, 4, 0, 6}, &row, m);
  row.vertexBuffer->Release();
  row.vertexBuffer = nullptr;
  fake->ClearCalls();
  MTL_RenderAll();
  EXPECT_EQ(fake->Count("DrawIndexedPrimitive"), 0);
  row.indexBuffer->Release();
}

TEST_F(MtlTest, ApplySetsStatesOnceAndOnlyForQueuedMaterials) {
  const int32_t tex = Texture("TEX_STONE", false);
  const int32_t a = MTL_Create("MTL_A", MTL_KIND_QUAD_PRCT, 50);
  const int32_t idle = MTL_Create("MTL_IDLE", MTL_KIND_QUAD_PRCT, 60);
  Material* m = MTL_Get(a);
  m->texture = tex;
  m->blend = 2;
  m->clamp = 1;
  m->noCull = 1;
  m->noDepth = 1;
  m->unlit = 1;
  m->noFog = 1;
  MTL_Get(idle)->blend = 5;

  MTL_GetQuadPRCT(a)->AddTri(Corner(0, 0), Corner(1, 0), Corner(0, 1));
  DEV_LightingWanted = 0;
  DEV_FogWanted = 0;
  fake->ClearCalls();
  MTL_RenderAll();
  EXPECT_EQ(fake->stageTexture[0], TextureSlots[tex].texture);
  EXPECT_EQ(fake->rs[GFXRS_SRCBLEND], (uint32_t)GFXBLEND_ONE);
  EXPECT_EQ(fake->rs[GFXRS_DESTBLEND], (uint32_t)GFXBLEND_ONE) << "blend 2, not the idle material's 5";
  EXPECT_EQ(fake->Count("SetTexture"), 1);
  // Fog and lighting are left alone while they are not wanted this frame:
  // the only sets are the flush's own "off".
  int lightingSets = 0, fogSets = 0;
  for (const FakeGfxCall& c : CallsNamed("SetRenderState")) {
    if (c.a == GFXRS_LIGHTING) lightingSets++;
    if (c.a == GFXRS_FOGENABLE) fogSets++;
  }
  EXPECT_EQ(lightingSets, 1);
  EXPECT_EQ(fogSets, 1);
  // The flush ends with clamp 0, culling and depth on, lighting and fog off.
  EXPECT_EQ(fake->tss[0][GFXTSS_ADDRESSU], (uint32_t)GFXTADDRESS_WRAP);
  EXPECT_EQ(fake->rs[GFXRS_CULLMODE], (uint32_t)GFXCULL_CCW);
  EXPECT_EQ(fake->rs[GFXRS_ZENABLE], 1u);
  EXPECT_EQ(fake->rs[GFXRS_LIGHTING], 0u);
  EXPECT_EQ(fake->rs[GFXRS_FOGENABLE], 0u);

  // Wanted: the material's switches decide.
  DEV_LightingWanted = 1;
  DEV_FogWanted = 1;
  m->unlit = 0;
  m->noFog = 0;
  MTL_GetQuadPRCT(a)->AddTri(Corner(0, 0), Corner(1, 0), Corner(0, 1));
  fake->ClearCalls();
  MTL_RenderAll();
  std::vector<uint32_t> lighting;
  for (const FakeGfxCall& c : CallsNamed("SetRenderState"))
    if (c.a == GFXRS_LIGHTING) lighting.push_back(c.b);
  EXPECT_EQ(lighting, (std::vector<uint32_t>{1u, 0u})) << "on for the material, off after the flush";
}

TEST_F(MtlTest, ClearAllDropsEveryQueue) {
  MRM_QuadPRCT* q = MTL_GetQuadPRCT(MTL_Create("MTL_Q", MTL_KIND_QUAD_PRCT, 90));
  MRM_Chunk* c = MTL_GetChunk(MTL_Create("MTL_C", MTL_KIND_CHUNK, 50));
  MeshRow row{};
  q->AddTri(Corner(0, 0), Corner(1, 0), Corner(0, 1));
  c->AddChunk(DrawGroup{0, 1, 0, 3, 0, 3}, &row, MatIdentity);
  EXPECT_TRUE(MTL_Get(1)->HasQueue());
  MTL_ClearAll();
  EXPECT_FALSE(MTL_Get(1)->HasQueue());
  EXPECT_FALSE(MTL_Get(2)->HasQueue());
  fake->ClearCalls();
  MTL_RenderAll();
  EXPECT_EQ(fake->Count("DrawPrimitiveUP") + fake->Count("DrawIndexedPrimitive"), 0);
  EXPECT_EQ(fake->Count("SetTexture"), 0) << "an empty queue sets none of its states";
  // A queue refilled after the clear starts a fresh buffer.
  MEM_F_Reset();
  q->AddTri(Corner(0, 0), Corner(1, 0), Corner(0, 1));
  EXPECT_EQ(q->head->used, 3);
  EXPECT_EQ(q->head->next, nullptr);
}

/*---- on the real device ----*/

class MtlPixelTest : public RealDeviceTest {};

// A screen quad over the whole back buffer, straight into a material.
void QueueScreenQuad(int32_t material, Colour colour, float u1 = 1.0f) {
  QUAD_SetRect(0, 0, 1, 1);
  QUAD_SetDepth(0.5f);
  QUAD_SetUV(0, 0, u1, 1);
  for (PRCT_Vect& v : QuadScreen.c) v.colour = colour;
  MTL_GetQuadPRCT(material)->AddQuadArray(QuadScreen.c);
}

TEST_F(MtlPixelTest, OpaqueAdditiveAndAlphaTestedMaterialsDrawInMaterialOrder) {
  // Left texel green and opaque, right texel transparent.
  const std::vector<uint8_t> png = render_fixture::RgbaPNG(2, 1, {0, 255, 0, 255, 0, 255, 0, 0});
  const int32_t leaf = TEX_Load("TEX_LEAF", png.data(), (int32_t)png.size());
  ASSERT_NE(leaf, 0);
  const int32_t alpha = MTL_ForTexture("TEX_LEAF", MTL_KIND_QUAD_PRCT, nullptr, nullptr);
  ASSERT_EQ(MTL_Get(alpha)->order, 80);
  const int32_t add = MTL_Create("MTL_ADD", MTL_KIND_QUAD_PRCT, MTL_GetOrder("FX"));
  MTL_Get(add)->blend = 2;
  const int32_t opaque = MTL_Create("MTL_OPAQUE", MTL_KIND_QUAD_PRCT, MTL_GetOrder("OPAQUE"));

  BeginFrame();
  // Queued in the reverse of their order.
  QueueScreenQuad(alpha, Colour{128, 128, 128, 255});
  QueueScreenQuad(add, Colour{128, 0, 0, 255});      // blue, added
  QueueScreenQuad(opaque, Colour{0, 0, 128, 255});   // red
  MTL_RenderAll();
  const std::vector<uint32_t> p = Pixels();
  EndFrame();

  const uint32_t left = At(p, W / 4, H / 2), right = At(p, 3 * W / 4, H / 2);
  // Drawn last, the alpha-tested green covers the left half.
  EXPECT_LT(render_fixture::R(left), 10);
  EXPECT_GT(render_fixture::G(left), 240);
  EXPECT_LT(render_fixture::B(left), 10);
  // Its transparent texels fail the alpha test: red with blue added beneath.
  EXPECT_GT(render_fixture::R(right), 240);
  EXPECT_LT(render_fixture::G(right), 10);
  EXPECT_GT(render_fixture::B(right), 240);
}

TEST_F(MtlPixelTest, QueuedGeometryIsGoneAfterClearAllAndAfterADeviceReset) {
  const int32_t opaque = MTL_Create("MTL_OPAQUE", MTL_KIND_QUAD_PRCT, 50);
  const Colour red{0, 0, 128, 255};
  auto centre = [&]() {
    MTL_RenderAll();
    const uint32_t c = At(Pixels(), W / 2, H / 2);
    EndFrame();
    return c;
  };

  BeginFrame();
  QueueScreenQuad(opaque, red);
  EXPECT_GT(render_fixture::R(centre()), 240) << "drawn when not cleared";

  BeginFrame();
  QueueScreenQuad(opaque, red);
  MTL_ClearAll();
  EXPECT_EQ(centre() & 0xFFFFFF, 0u);

  BeginFrame();
  QueueScreenQuad(opaque, red);
  EndFrame();
  ASSERT_TRUE(DEV_Reset("test"));
  BeginFrame();
  EXPECT_EQ(centre() & 0xFFFFFF, 0u);
}

}  // namespace
