// Cameras: the table built from a chunk, the cut flag, the shake, the title
// and selection views, and the GAME camera's orbit against hand-computed
// values under fixed frame times: turning and zooming from the keys and the
// mouse, the zoom's limits, and the spin and lift at a level's end.
#include "world/cam.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "board/block.h"
#include "board/board.h"
#include "render/view.h"
#include "scenery/hud.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/key.h"
#include "shell/maths.h"
#include "shell/mouse.h"
#include "support/world.h"

namespace {

using worldtest::RegisterChunk;

int32_t gMode = 2;

class CamTest : public worldtest::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    gMode = 2;
    HudState.pause = 0;
    WORLD_Hooks.gameMode = [] { return gMode; };
    Config.width = 800;
    Config.height = 600;
    CamState = CameraStateRec{};
    CamView = CameraViewRec{};
    PlayState = PlayStateRec{};
    BOARD_Size = BoardSizeRec{8, 6, 14, 8 * 6 * 14};   // extents 7 across, 5 along
    KeyState = KeyStateRec{};
    MouseState = MouseStateRec{};
    Frame(1.0f / 60.0f);
  }

  static void Frame(float seconds) {
    FrameTimer.scaledFrameSeconds = seconds;
    FrameTimer.smoothedFrameSeconds = seconds;
  }

  void StartRoom() {
    ASSERT_TRUE(RegisterChunk("level\n#NAME(CAMS)\nend\ncamera GAME\ncamera FIXED\n  position 1 2 3\n  direction 0 1 0\n"));
    LVL_Start("CAMS");
  }
};

float Angle(const Vector& a, const Vector& b) {
  float d = (a.x * b.x + a.y * b.y + a.z * b.z) / (VEC_Length(a) * VEC_Length(b));
  if (d > 1) d = 1;
  return std::acos(d);
}

/*---- the table ----*/

TEST_F(CamTest, TheTableIsBuiltFromTheChunksCameraItems) {
  ASSERT_TRUE(RegisterChunk(R"(
level
#NAME(CAMS)
end
camera FIXED
  area 4
  direction 0 1 0
  up 1 0 0
  text
#USEUP
#AREAS(2,3)
  end
camera game
  direction 1 0 -1
  up 0 1 0
camera NULL
camera WIDE
camera Scene
  text #NOAREAS
)"));
  LVL_Start("CAMS");
  EXPECT_EQ(CamState.count, 4);
  EXPECT_EQ(CamState.current, 0);
  const Camera& fixed = Cameras[1];
  EXPECT_EQ(fixed.type, CAM_TYPE_FIXED);
  EXPECT_EQ(fixed.index, 1);
  EXPECT_EQ(fixed.up.x, 1.0f);   // USEUP keeps the item's up
  EXPECT_EQ(fixed.areaCopy, 4);
  EXPECT_EQ(fixed.areas[0], 2);
  EXPECT_EQ(fixed.areas[1], 3);
  EXPECT_EQ(fixed.areas[2], -1);
  const Camera& game = Cameras[2];
  EXPECT_EQ(game.type, CAM_TYPE_GAME);
  // Without USEUP: the world up made perpendicular to the direction, and written back.
  EXPECT_NEAR(game.up.x, std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(game.up.z, std::sqrt(0.5f), 1e-6);
  EXPECT_NEAR(game.item->item.up.z, std::sqrt(0.5f), 1e-6);
  EXPECT_EQ(game.areas[0], -1);
  EXPECT_EQ(Cameras[3].type, CAM_TYPE_SCENE);
  EXPECT_EQ(Cameras[3].areaCopy, -1);   // NOAREAS and no list
  EXPECT_NE(Log().find("Illegal Camera Type : NULL"), std::string::npos);
  EXPECT_NE(Log().find("Illegal Camera Type : WIDE"), std::string::npos);
  EXPECT_EQ(CAM_FindByItem(game.item), &Cameras[2]);
  EXPECT_EQ(CAM_FindByItem(nullptr), nullptr);
  EXPECT_EQ(Log().find("OUT OF CAMERAS"), std::string::npos);
}

TEST_F(CamTest, TheTableHoldsTwoHundredAndFiftyFourCameras) {
  std::string chunk = "level\n#NAME(MANY)\nend\n";
  for (int i = 0; i < 260; i++) chunk += "camera FIXED\n";
  ASSERT_TRUE(RegisterChunk(chunk));
  LVL_Start("MANY");
  EXPECT_EQ(CamState.count, CAM_MAX);
  EXPECT_NE(Log().find("OUT OF CAMERAS"), std::string::npos);
  EXPECT_EQ(Cameras[254].item, &LvlCurrent->Cameras()[253]);
}

/*---- per frame ----*/

TEST_F(CamTest, TheCutFlagMarksAViewThatJumped) {
  StartRoom();
  CAM_Update();
  EXPECT_EQ(CamState.cut, 1);   // the first play update finds no camera current
  EXPECT_EQ(CamState.current, 1);
  CAM_Update();
  EXPECT_EQ(CamState.cut, 0);
  CAM_Recut(2);                 // not the current camera: nothing
  CAM_Update();
  EXPECT_EQ(CamState.cut, 0);
  CAM_Recut(1);
  CAM_Update();
  EXPECT_EQ(CamState.cut, 1);
  CAM_Update();
  EXPECT_EQ(CamState.cut, 0);
  // A FIXED camera is a placed view.
  CamState.requested = 2;
  CAM_Update();
  EXPECT_EQ(CamState.current, 2);
  EXPECT_EQ(ViewCamera.eye.y, 2.0f);
  EXPECT_EQ(ViewCamera.direction.y, 1.0f);
  // Outside play and the menus the view stays.
  gMode = 8;
  CamView.eye = Vector{9, 9, 9};
  CAM_Update();
  EXPECT_EQ(ViewCamera.eye.x, 9.0f);
  CAM_Reset();
  EXPECT_EQ(CamState.current, 0);
}

TEST_F(CamTest, PlayWithoutCamerasKeepsTheViewAndCutsEveryFrame) {
  ASSERT_TRUE(RegisterChunk("level\n#NAME(BARE)\nend\n"));
  LVL_Start("BARE");
  CamView.eye = Vector{4, 5, 6};
  for (int i = 0; i < 3; i++) {
    CAM_Update();
    EXPECT_EQ(CamState.cut, 1);
    EXPECT_EQ(ViewCamera.eye.z, 6.0f);
  }
}

TEST_F(CamTest, ShakeTakesTheLargerAndJittersAtMostAsMuchAsPointThree) {
  CAM_Shake(0.5f);
  CAM_Shake(0.1f);
  EXPECT_EQ(CamState.shake, 0.5f);
  CamView.eye = Vector{0, 0, 0};
  CamView.direction = Vector{0, 1, 0};
  CamView.up = Vector{0, 0, 1};
  Frame(0.1f);
  for (int i = 0; i < 4; i++) {
    CAM_Finish();
    EXPECT_LT(Angle(ViewCamera.direction, CamView.direction), 0.0425f);   // two turns of at most 0.03
    EXPECT_NEAR(VEC_Length(ViewCamera.up), 1.0f, 1e-5);
  }
  EXPECT_NEAR(CamState.shake, 0.1f, 1e-6);
  Frame(0.2f);
  CAM_Finish();
  EXPECT_EQ(CamState.shake, 0.0f);
  EXPECT_EQ(ViewCamera.direction.y, 1.0f);   // no shake, no jitter
}

TEST_F(CamTest, TheTitleOrbitsSlowly) {
  gMode = 1;
  Frame(0.5f);
  FrameTimer.gameClock = 0.0f;
  CAM_Update();
  EXPECT_EQ(CamState.current, 1);
  EXPECT_FLOAT_EQ(CamState.menuAngle, 0.1f);
  EXPECT_EQ(ViewCamera.eye.x, 0.0f);
  // Turned about up by the menu angle, then rolled by cos(0) = 1 radian.
  EXPECT_NEAR(ViewCamera.direction.x, std::cos(0.1f), 1e-5);
  EXPECT_NEAR(std::fabs(ViewCamera.direction.y), std::sin(0.1f), 1e-5);
  EXPECT_NEAR(ViewCamera.up.z, std::cos(1.0f), 1e-5);
}

TEST_F(CamTest, TheSelectionCirclesThePreviewedBoardAndSwings) {
  static float swing;
  swing = 0.0f;
  WORLD_Hooks.selectView = [](float* s, float* cx, float* cy, float* across, float* along, float* highest) {
    *s = swing;
    *cx = 4.5f;
    *cy = 2.0f;
    *across = 6.9f;
    *along = 8.2f;
    *highest = 1.0f;   // at least 3
  };
  gMode = 4;
  Frame(0.0f);
  CAM_Update();
  // Radius 8 + 5 = 13 along angle 0, at height 4.5, looking at (0, 0, 1.5), then 6 back.
  Vector d{-13.0f, 0.0f, 1.5f - 4.5f};
  VEC_Normalise(d);
  EXPECT_NEAR(ViewCamera.eye.x, 13.0f + 4.5f - 6 * d.x, 1e-4);
  EXPECT_NEAR(ViewCamera.eye.y, 2.0f, 1e-4);
  EXPECT_NEAR(ViewCamera.eye.z, 4.5f - 6 * d.z, 1e-4);
  const Vector still = ViewCamera.eye;
  swing = 1.0f;   // all the way out: 15 to the side
  CAM_Update();
  EXPECT_NEAR(VEC_Length(Vector{ViewCamera.eye.x - still.x, ViewCamera.eye.y - still.y, ViewCamera.eye.z - still.z}), 15.0f, 1e-3);
}

TEST_F(CamTest, HoldingRightTurnsWithTheEasedSpeed) {
  StartRoom();
  const float dt = 1.0f / 60.0f, k = dt / 0.21f;
  KeyState.held['D'] = 1;
  float expected = 0.0f, angle = 0.0f;
  for (int n = 1; n <= 90; n++) {
    CAM_Update();
    expected += (3.5f - expected) * k;
    angle += 0.75f * dt * expected;
    if (angle > MATH_TWO_PI) angle -= MATH_TWO_PI;
    EXPECT_NEAR(CamState.angularSpeed, 3.5f * (1.0f - std::pow(1.0f - k, (float)n)), 1e-4) << n;
  }
  EXPECT_NEAR(CamState.orbitAngle, angle, 1e-4);
  EXPECT_EQ(CamState.lastDirection, 1.0f);
  KeyState.held['D'] = 0;
  KeyState.held[VK_LEFT] = 1;
  for (int n = 0; n < 200; n++) CAM_Update();
  EXPECT_NEAR(CamState.angularSpeed, -3.5f, 1e-3);
  EXPECT_EQ(CamState.lastDirection, -1.0f);
  EXPECT_GE(CamState.orbitAngle, 0.0f);   // kept in 0..2 pi
  EXPECT_LE(CamState.orbitAngle, MATH_TWO_PI);
}

TEST_F(CamTest, TheZoomStaysWithinTwoAndTheBoardSizePlusFive) {
  StartRoom();
  KeyState.held[VK_UP] = 1;
  for (int n = 0; n < 600; n++) CAM_Update();
  EXPECT_EQ(CamState.orbitDistance, 13.0f);   // 8 + 5
  EXPECT_EQ(CamState.zoomSpeed, 0.0f);
  KeyState.held[VK_UP] = 0;
  KeyState.held['S'] = 1;
  for (int n = 0; n < 600; n++) CAM_Update();
  EXPECT_EQ(CamState.orbitDistance, 2.0f);
  EXPECT_EQ(CamState.zoomSpeed, 0.0f);
  // The eye: on its orbit about the board, at the distance plus one.
  KeyState.held['S'] = 0;
  CamState.orbitAngle = 0.0f;
  CamState.angularSpeed = 0.0f;
  CAM_Update();
  EXPECT_GT(CamView.eye.y, 5.0f);   // angle 0 stands on +y
  EXPECT_NEAR(CamView.direction.x, 0.0f, 1e-5);
  EXPECT_LT(CamView.direction.y, 0.0f);
}

TEST_F(CamTest, TheMouseOrbitsWhileTheRightButtonIsDownOrAnEmptySpotIsDragged) {
  StartRoom();
  MouseState.dx = 0.01f;
  MouseState.button[MOUSE_RIGHT].down = 1;
  for (int n = 0; n < 300; n++) CAM_Update();
  EXPECT_NEAR(CamState.angularSpeed, -4.0f, 1e-3);
  MouseState.button[MOUSE_RIGHT].down = 0;
  for (int n = 0; n < 300; n++) CAM_Update();
  EXPECT_NEAR(CamState.angularSpeed, 0.0f, 1e-3);   // the mouse alone does nothing
  // The left button on no block drags; on a block the player can move it does not.
  Block movable{}, fixed{};
  movable.type = BT_RED;
  fixed.type = BT_METAL_SCENERY;
  BLOCK_ClearSelection();
  MouseState.button[MOUSE_LEFT].down = 1;
  CAM_Update();
  EXPECT_EQ(CamState.drag, 1);
  MouseState.button[MOUSE_LEFT].down = 0;
  CAM_Update();
  EXPECT_EQ(CamState.drag, 0);
  BoardSelection.selected = &movable;
  MouseState.button[MOUSE_LEFT].down = 1;
  MouseState.button[MOUSE_LEFT].justPressed = 1;
  CAM_Update();
  EXPECT_EQ(CamState.drag, 0);
  BoardSelection.selected = &fixed;   // a block that cannot move: pressing on it drags
  CAM_Update();
  EXPECT_EQ(CamState.drag, 1);
  BLOCK_ClearSelection();
  // Paused: nothing moves.
  HudState.pause = 1;
  const float angle = CamState.orbitAngle;
  CAM_Update();
  EXPECT_EQ(CamState.orbitAngle, angle);
}

TEST_F(CamTest, AtTheLevelsEndTheCameraSpinsAwayAndRises) {
  StartRoom();
  CamState.heldAngle = 1.0f;
  CamState.heldDistance = 4.0f;
  PlayState.transitionLevel = 1.0f;
  PlayState.smoothedStackHeight = 6.0f;
  Frame(0.02f);
  for (int n = 0; n < 100; n++) CAM_Update();
  EXPECT_NEAR(CamState.spinPhase, 0.02f, 1e-5);   // 0.01 of the frame seconds a frame
  const float angle = 1.0f + (MATH_PI - 1.0f) - 0.02f * MATH_TWO_PI;
  EXPECT_NEAR(CamState.orbitAngle, angle, 1e-4);
  EXPECT_EQ(CamState.orbitDistance, 120.0f);
  EXPECT_EQ(CamState.angularSpeed, 0.0f);
  EXPECT_EQ(PlayState.smoothedStackHeight, 0.0f);   // the stack sinks away
  // Behind the board by 40 along the view and 95 up.
  Vector h{CamView.direction.x, CamView.direction.y, 0.0f};
  VEC_Normalise(h);
  EXPECT_NEAR(CamView.eye.x, -40.0f * h.x, 1e-3);
  EXPECT_NEAR(CamView.eye.y, -40.0f * h.y, 1e-3);
  EXPECT_NEAR(CamView.eye.z, 95.0f, 1e-3);
  EXPECT_NEAR(ViewCamera.up.x * ViewCamera.direction.x + ViewCamera.up.y * ViewCamera.direction.y +
                  ViewCamera.up.z * ViewCamera.direction.z,
              0.0f, 1e-5);
  CAM_HoldOrbit();
  EXPECT_EQ(CamState.heldDistance, 120.0f);
  CAM_ResetOrbit();
  EXPECT_EQ(CamState.orbitDistance, 5.0f);
  EXPECT_EQ(CamState.heldAngle, 0.0f);
}

}  // namespace
