// Shared pieces of the scenery suites: the world's tables and scheduler, the
// sound on the recording fake (plays are counted by sample), the material
// and texture tables over the recording device, the disco groups and the
// mascot, and the room, danger and play state back at a level's start.
// The game flow's entries answer as told.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/block.h"
#include "board/board.h"
#include "board/level.h"
#include "board/services.h"
#include "board/start.h"
#include "effects/disco.h"
#include "effects/fx.h"
#include "effects/pfx.h"
#include "platform/audio_fake.h"
#include "platform/gfx_fake.h"
#include "render/dev.h"
#include "render/mesh.h"
#include "render/mtl.h"
#include "render/tex.h"
#include "render/view.h"
#include "scenery/bg.h"
#include "scenery/danger.h"
#include "scenery/mascot.h"
#include "scenery/room.h"
#include "scenery/sceneryhooks.h"
#include "scenery/setpiece.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/maths.h"
#include "shell/mem.h"
#include "sound/csound.h"
#include "sound/snd.h"
#include "support/vec_expect.h"
#include "scenery/hud.h"
#include "support/world.h"
#include "tools/lib/wav_write.h"
#include "world/cam.h"

namespace scenerytest {

// What the game flow's entries answer.
struct Asked {
  int32_t mode = 2;                 // GameMode
};
inline Asked asked;

inline void InstallRecorders() {
  asked = Asked{};
  HudState.calm = 0;
  HudState.pause = 0;
  WORLD_Hooks.gameMode = [] { return asked.mode; };
}

// A mascot's chunk of one part, so the mascot can be made.
inline bool RegisterMascot() {
  return worldtest::RegisterChunk("level\n#NAME(TOBBO)\nend\ntemplate TOBBODETAIL nose\n", "LVL_TOBBO");
}

class SceneryTest : public worldtest::WorldTest {
 protected:
  FakeGfxDevice* device = nullptr;

  void SetUp() override {
    WorldTest::SetUp();
    Config = ConfigRec{};
    Config.width = 800;
    Config.height = 600;
    AppState.active = AppState.renderEnabled = AppState.inputFocus = 1;
    SND_ResetState();
    FAKEAUDIO_Install();
    ASSERT_TRUE(SND_Init());
    device = new FakeGfxDevice();
    DEV_Device = device;
    DEV_ResetStateCache();
    MEM_F_Init();
    MEM_F_Reset();
    MAT_InitIdentity();
    TEX_Init();
    MTL_Init();
    PFX_Reset();
    FX_ResetFlashes();
    SCENERY_ResetHooks();
    BOARD_ResetServices();
    InstallRecorders();
    DISCO_Reset();
    MascotState = MascotStateRec{};
    RoomState = RoomStateRec{};
    DangerState = DangerStateRec{};
    SetPieceState = SetPieceStateRec{};
    PlayState = PlayStateRec{};
    BOARD_ResetPlayState();
    CamState = CameraStateRec{};
    ViewCamera = ViewCameraRec{};
    GameKind = 3;
    LevelKind = 3;
    LevelEndState = 0;
    BgStore = BgStoreRec{};
    LEVEL_BgReset();
    BgEdited = &BgLayers[0];
    BLOCK_ClearSelection();
    for (BoardCell& c : BOARD_Grid) c = BoardCell{};
    FrameTimer.scaledFrameSeconds = FrameTimer.smoothedFrameSeconds = 0.02f;
    FrameTimer.gameClock = 0.0f;
    MATH_TestSetRandState(1);
  }

  void TearDown() override {
    OBJ_DestroyAll();
    PFX_FreeAll();
    SCENERY_ResetHooks();
    BOARD_ResetServices();
    MTL_Init();
    TEX_Init();
    DEV_Device = nullptr;
    delete device;
    device = nullptr;
    SND_ResetState();
    FAKEAUDIO_Remove();
    WorldTest::TearDown();
  }

  // A short tone under the name, as the archive would load it.
  static int32_t LoadSound(const char* name) {
    std::vector<int16_t> pcm(2205, 1000);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(WAVW_Encode(22050, 1, pcm, &bytes));
    return SND_LoadWave(name, bytes.data(), (int32_t)bytes.size());
  }

  // Plays of a sample: the plays of its buffers.
  static int Plays(const char* name) {
    const SoundSample* sample = SND_Sample(SND_Find(name));
    if (!sample || !sample->sound) return 0;
    int n = 0;
    for (uint32_t b = 0; b < sample->sound->count; b++) {
      const int32_t buffer = FAKEAUDIO_BufferId(sample->sound->buffers[b]);
      for (const FakeAudioCall& c : FakeAudio.calls) n += c.op == "Play" && c.buffer == buffer;
    }
    return n;
  }

  // A board map of the size with the listed columns on the board ("x,y").
  static void SetBoard(int32_t width, int32_t height, const std::vector<std::pair<int, int>>& columns) {
    BOARD_Map = BoardMap{};
    BOARD_Map.width = width;
    BOARD_Map.height = height;
    BOARD_Map.layers = BOARD_LAYERS;
    for (float& c : BOARD_Map.ceilings) c = BOARD_OPEN_CEILING;
    for (auto [x, y] : columns) BOARD_Map.shape[x + y * width] = 1;
    BOARD_Size = BoardSizeRec{width, height, BOARD_LAYERS, width * height * BOARD_LAYERS};
  }

  static void SetFullBoard(int32_t width, int32_t height) {
    std::vector<std::pair<int, int>> all;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) all.push_back({x, y});
    SetBoard(width, height, all);
  }

  // Scheduler passes at the fixture's frame time, the game clock running.
  static void Frames(int n) {
    for (int i = 0; i < n; i++) {
      OBJ_UpdateAll(false);
      FrameTimer.gameClock += FrameTimer.scaledFrameSeconds;
    }
  }

  static int CountByProcess(ObjectProcess process) {
    int n = 0;
    for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next)
      n += o->process == process && o->state != OBJ_STATE_DYING;
    return n;
  }
};

}  // namespace scenerytest
