// The start-up list on the recording device fakes: what it sets up before
// the content is loaded.
#include "game/game.h"

#include <gtest/gtest.h>

#include <cstring>

#include "board/score.h"
#include "platform/audio_fake.h"
#include "platform/gfx_fake.h"
#include "render/dev.h"
#include "shell/cfg.h"
#include "shell/fixture.h"
#include "sound/snd.h"

namespace {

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
