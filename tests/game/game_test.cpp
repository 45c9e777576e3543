// The start-up: the tag score files carry, set before anything is loaded,
// and the start-up's own loaders against the game's real content: every
// particle effect of the built archive registers through the PFX loader,
// and the colour variants come out in their colour with their bases intact.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <cstring>

#include "board/score.h"
#include "effects/pfx.h"
#include "game/game.h"
#include "platform/audio_fake.h"
#include "platform/gfx_fake.h"
#include "render/dev.h"
#include "render/mtl.h"
#include "render/render_fixture.h"
#include "shell/cfg.h"
#include "shell/fixture.h"
#include "shell/lmo.h"
#include "sound/snd.h"

namespace {

class GameContentTest : public render_fixture::RenderTest {
protected:
  void SetUp() override {
    RenderTest::SetUp();
    PFX_Reset();
    LMO_ResetFileTypes();
    ASSERT_TRUE(LMO_OpenArchive(ZEMBROLA_BINARY_DIR "/Zembrola.lmo", true));
    ASSERT_GT(LmoArchiveCount, 0) << "the content build made no archive";
    // The materials (texts, then their keys), then the effects as start-up
    // loads them; textures need a device and are left out.
    ASSERT_TRUE(LMO_LoadType("MTL", LMO_LoadMTL, 1));
    MTL_ParseAll();
    ASSERT_TRUE(LMO_LoadType("PFX", GAME_OnPfxChunk, 1));
  }
  void TearDown() override {
    PFX_Reset();
    LMO_ResetFileTypes();
    RenderTest::TearDown();
  }
  static std::set<int32_t> Materials(const char* effect) {
    std::set<int32_t> out;
    const ParticleEffect* e = PFX_Get(PFX_Find(effect));
    if (!e) return out;
    for (int32_t i = 0; i < e->particleCount; i++) out.insert(e->particles[i].material);
    return out;
  }
};

TEST_F(GameContentTest, EveryEffectAndVariantOfTheContentRegisters) {
  const char* bases[] = {"PFX_GONE_RED", "PFX_GONE_GEM", "PFX_SPRAY_RED", "PFX_TELE", "PFX_BLOCKEXPLO",
                         "PFX_BOMBEXPLO", "PFX_BIGEXPLO", "PFX_CRUMBLE", "PFX_ABSORB", "PFX_JET",
                         "PFX_FIREWORK01", "PFX_FIREWORK02"};
  for (const char* name : bases) {
    const ParticleEffect* e = PFX_Get(PFX_Find(name));
    ASSERT_NE(e, nullptr) << name;
    EXPECT_GT(e->launchCount, 0) << name;
    for (int32_t i = 0; i < e->particleCount; i++) {
      const Material* m = MTL_Get(e->particles[i].material);
      ASSERT_NE(m, nullptr) << name;
      EXPECT_EQ(m->kind, MTL_KIND_QUAD_PNCT) << name;
      EXPECT_EQ(m->blend, 2) << name << ": particles are added to the scene";
      EXPECT_EQ(m->order, 60) << name;
      EXPECT_NE(m->text, nullptr) << name << " uses " << m->name << ", which has no material text";
    }
  }
  EXPECT_EQ(Log().find("refused"), std::string::npos) << Log();

  GAME_MakeEffectVariants();
  const int32_t red = MTL_Find("MTL_PFX_RED"), green = MTL_Find("MTL_PFX_GREEN");
  struct Variant {
    const char* name;
    const char* material;   // the colour it must show
    int32_t     base;       // the base's colour material, gone from the variant
  } variants[] = {
      {"PFX_GONE_GREEN", "MTL_PFX_GREEN", red},      {"PFX_GONE_BLUE", "MTL_PFX_BLUE", red},
      {"PFX_GONE_YELLOW", "MTL_PFX_YELLOW", red},    {"PFX_GONE_PURPLE", "MTL_PFX_PURPLE", red},
      {"PFX_FIREWORK01A", "MTL_PFX_RED", green},     {"PFX_FIREWORK01B", "MTL_PFX_BLUE", green},
      {"PFX_FIREWORK01C", "MTL_PFX_YELLOW", green},  {"PFX_FIREWORK01D", "MTL_PFX_PURPLE", green},
      {"PFX_FIREWORK02A", "MTL_PFX_RED", green},     {"PFX_FIREWORK02B", "MTL_PFX_BLUE", green},
      {"PFX_FIREWORK02C", "MTL_PFX_YELLOW", green},  {"PFX_FIREWORK02D", "MTL_PFX_PURPLE", green},
      {"PFX_SPRAY_GREEN", "MTL_PFX_GREEN", red},     {"PFX_SPRAY_BLUE", "MTL_PFX_BLUE", red},
      {"PFX_SPRAY_YELLOW", "MTL_PFX_YELLOW", red},   {"PFX_SPRAY_PURPLE", "MTL_PFX_PURPLE", red},
  };
  for (const Variant& v : variants) {
    const std::set<int32_t> used = Materials(v.name);
    ASSERT_FALSE(used.empty()) << v.name;
    EXPECT_TRUE(used.count(MTL_Find(v.material))) << v.name;
    EXPECT_FALSE(used.count(v.base)) << v.name << " still shows the base colour";
  }
  EXPECT_EQ(Materials("PFX_GONE_RED"), std::set<int32_t>{red}) << "the bases keep their colour";
  EXPECT_TRUE(Materials("PFX_FIREWORK01").count(green));
  EXPECT_TRUE(Materials("PFX_SPRAY_RED").count(red));
  int32_t rows = 0;
  while (rows + 1 < PFX_TABLE_ROWS && EffectSlots[rows + 1].name[0]) rows++;
  EXPECT_EQ(rows, 28) << "12 bases and 16 variants";
}

}  // namespace

namespace {

// The start-up list on the recording device fakes: what it sets up before
// the content is loaded.
class GameStart : public fixture::ShellTest {
 protected:
  FakeGfxSystem system;
  void SetUp() override {
    ShellTest::SetUp();
    LOG_Open();
    GFX_OverrideSystem(&system);
    FAKEAUDIO_Install();
    Config = ConfigRec{};
    Config.windowed = 1;
  }
  void TearDown() override {
    SND_ResetState();
    FAKEAUDIO_Remove();
    GFX_OverrideSystem(nullptr);
    delete system.device;
    system.device = nullptr;
    DEV_Device = nullptr;
    Config = ConfigRec{};
    ShellTest::TearDown();
  }
};

}  // namespace

// Score files carry the game's tag from the first one written.
TEST_F(GameStart, TheScoreTagIsSetBeforeAnyScoreFile) {
  SCORE_SetTag("");
  GAME_InitSystems();
  EXPECT_STREQ(SCORE_Tag, "VRAX");
  const std::u16string path = UTF_FromUtf8((dir / "first.sco").string());
  SCORE_Defaults(u"first");
  ASSERT_TRUE(SCORE_Write(path.c_str()));
  ScoreRecord record{};
  const std::string text = fixture::ReadFile(dir / "first.sco");
  ASSERT_TRUE(SCORE_Decode(text.data(), text.size(), &record));
  EXPECT_EQ(memcmp(record.tag, "VRAX", 4), 0);
}
