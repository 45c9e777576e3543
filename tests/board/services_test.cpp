// The services sink's stand-ins: the rules run a whole board with nothing
// wired in, and a reset puts a test's recorders back out.
#include "board/services.h"

#include <gtest/gtest.h>

#include "board/block.h"
#include "board/blockfx.h"
#include "board/level.h"
#include "board/move.h"
#include "board/rules.h"
#include "effects/fx.h"
#include "scenery/danger.h"
#include "scenery/mascot.h"
#include "scenery/room.h"
#include "scenery/setpiece.h"
#include "support/board_bench.h"
#include "world/cam.h"
#include "world/obj.h"

using boardbench::Bench;

namespace {

int recorded = 0;
void Count(const char*, float) { recorded++; }

TEST(ServicesTest, TheStandInsAnswerAsPlainPlayAndDoNothing) {
  BOARD_ResetServices();
  const BoardServices& s = BOARD_Services;
  EXPECT_EQ(s.gameMode(), 2);
  EXPECT_FALSE(s.paused());
  EXPECT_EQ(s.effectsLevel(), 1.0f);
  EXPECT_TRUE(s.editorIntroClosed());
  EXPECT_FALSE(s.customPack());
  EXPECT_EQ(s.rumble(), 0.0f);
  EXPECT_EQ(s.modeSeconds(), 0.0f);
  EXPECT_FALSE(s.spawnBlock({0, 0, 0}, BT_RED, true, false)) << "no blocks are made";
  EXPECT_EQ(s.blockProcess, nullptr);
  s.playSound("SND_SCORE01", 0);
  s.spawnEffect("PFX_GONE_RED", {0, 0, 0}, {1, 0, 0}, {0, 0, 1});
  s.holdOrbit();
  s.recordResult();
  s.drawNotice(PUZZLE_ImpossibleText);
}

TEST(ServicesTest, ABoardPlaysWithNothingWiredIn) {
  Bench bench;
  bench.Board("R R . R\n/\n. . . G");
  BOARD_ResetServices();   // every stand-in: the rules move, carry and match alone
  bench.Drag(3, 0, 0, BLOCK_MOVE_MINUS_X);
  for (int32_t i = 0; i < 120; i++) bench.Frame();
  EXPECT_EQ(bench.Count(BT_RED), 0);
  EXPECT_EQ(bench.Count(BT_GREEN), 1);
  EXPECT_NE(bench.At(2, 0, 0), nullptr) << bench.Picture();
  EXPECT_TRUE(bench.calls.empty());
  EXPECT_EQ(LevelEndState, 2) << "with no block process named nothing counts as alive";
  BOARD_Services.playSound = Count;
  BOARD_ResetServices();
  BOARD_Services.playSound("SND_B_LAND", 0);
  EXPECT_EQ(recorded, 0);
}

// Connected, the board's loops, ring, crane and rumble are the room's: an
// arcade drop's crane stands over its block's column.
TEST(ServicesTest, ConnectedTheRoomTakesTheBoardsLoopsRingCraneAndRumble) {
  BOARD_ConnectServices(nullptr);
  EXPECT_EQ(BOARD_Services.spawnCrane, &ROOM_SpawnCrane);
  EXPECT_EQ(BOARD_Services.requestEmitter, &ROOM_RequestEmitter);
  EXPECT_EQ(BOARD_Services.setEmitterMax, &ROOM_SetEmitterMax);
  EXPECT_EQ(BOARD_Services.setDiscoPattern, &ROOM_SetDiscoPattern);
  DangerState.rumble = 0.75f;
  EXPECT_FLOAT_EQ(BOARD_Services.rumble(), 0.75f);
  DangerState.rumble = 0.0f;
  OBJ_InitLists();
  Object* block = OBJ_New(nullptr, nullptr);
  block->transform.position = Vector{3, 2, 13};
  BOARD_Services.spawnCrane(block);
  Object* crane = block->next;
  ASSERT_NE(crane, OBJ_DynamicList.End());
  EXPECT_EQ(crane->process, &ROOM_CraneProcess);
  EXPECT_EQ(crane->owner, block);
  OBJ_DestroyAll();
  BOARD_ResetServices();
  LEVEL_SetHooks(nullptr);
}

TEST(ServicesTest, TheGamesModulesGoInWhereTheyExistAndTheRestStayStandIns) {
  BOARD_ResetServices();
  const BoardServices standIns = BOARD_Services;
  int measured = 0;
  static int* counter = nullptr;
  counter = &measured;
  BOARD_ConnectServices([] { (*counter)++; });
  const BoardServices& s = BOARD_Services;
  EXPECT_EQ(s.spawnBlock, &BLOCK_Spawn);
  EXPECT_EQ(s.blockProcess, &BLOCK_Process);
  EXPECT_EQ(s.flash, &FX_Flash);
  EXPECT_EQ(s.holdOrbit, &CAM_HoldOrbit);
  EXPECT_EQ(s.drawSelection, &BOARD_DrawSelection);
  EXPECT_NE(s.playSound, standIns.playSound);
  EXPECT_NE(s.spawnEffect, standIns.spawnEffect);
  EXPECT_NE(s.drawNotice, standIns.drawNotice);
  // The room's loops, ring and crane are its own (below), the reactions the
  // mascot's; modules still to come: the player's results, the level
  // catalogue's stars, and the game flow's answers.
  EXPECT_EQ(s.mascotReact, &MASCOT_React);
  EXPECT_EQ(s.recordResult, standIns.recordResult);
  EXPECT_EQ(s.setStars, standIns.setStars);
  EXPECT_EQ(s.gameMode, standIns.gameMode);
  EXPECT_EQ(s.paused, standIns.paused);
  // A level file's orbit reaches the camera, held values too, and its shape the room's measure.
  const char level[] = "PUZZLE1.000000 CAM 0.5 3.0DIM 2 2 SHA 1 1 1 1 MOV 0 TIM 60 BES 18 END";
  ASSERT_TRUE(LEVEL_ReadText(level, sizeof level - 1, false, LevelSource::Game, "test"));
  EXPECT_EQ(CamState.orbitAngle, 0.5f);
  EXPECT_EQ(CamState.heldAngle, 0.5f);
  EXPECT_EQ(CamState.orbitDistance, 3.0f);
  EXPECT_EQ(CamState.heldDistance, 3.0f);
  EXPECT_EQ(measured, 1);
  BOARD_ResetServices();
  LEVEL_SetHooks(nullptr);
}

}  // namespace
