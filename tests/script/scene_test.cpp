// Cut-scenes in levels made by our chunk writer, run frame by frame with a
// fixed unscaled frame time: objects and cameras at known times, smoothing,
// the end of a scene, the letterbox, the limits, key routines, the SCENE
// command's forms and the waits on them, and scenes whose owners or tracked
// objects die while they play.
#include "script/scene.h"

#include <gtest/gtest.h>

#include <string>

#include "script/com.h"
#include "script/script_fixture.h"

namespace {

using script_fixture::ExpectVector;
using script_fixture::ScriptTest;

// An actor (item 1, key 7), a scene camera (item 2), an object that starts
// scenes (item 3), and scenes of one track each.
const char* const kMovie = R"(
level
#NAME(MOVIE)
end
template XD ACTOR
  id 1
  key 7
  position 0 0 0
template XD DIRECTOR
  id 3
  key 9
camera SCENE
  id 2
  position 0 -10 5
  direction 0 1 0
scene WALKON
  track 1 0
    key 0 0 0 0 0 1 0 0 0 1
    key 2 10 0 0 0 1 0 0 0 1
scene LAG
  track 1 0.5
    key 0 0 0 0 0 1 0 0 0 1
    key 2 10 0 0 0 1 0 0 0 1
scene PAN
  track 2 0
    key 0 0 -10 5 0 1 0 0 0 1
    key 1 0 -5 5 1 0 0 0 0 1
scene STEPS
  track 1 0
    key 0 0 0 0 0 1 0 0 0 1
      text ADD(IVAR1,1)
    key 0.5 1 0 0 0 1 0 0 0 1
      text ADD(IVAR1,10)
    key 1 2 0 0 0 1 0 0 0 1
      text
ADD(IVAR1,100)
SCENE(SMOOTH,FIX,0.3)
end
scene JUMP
  track 1 0
    key 0 0 0 0 0 1 0 0 0 1
      text SCENE(GO,2)
    key 5 5 0 0 0 1 0 0 0 1
    key 6 6 0 0 0 1 0 0 0 1
scene GLIDE
  track 2 0.2
    key 0 0 -10 5 0 1 0 0 0 1
      text
SCENE(SMOOTH,FIX,0.05)
SCENE(SMOOTH,TIGHT)
end
    key 4 0 0 5 0 1 0 0 0 1
scene OWNED
  owner 7
  track 1 0
    key 0 0 0 0 0 1 0 0 0 1
    key 0.25 1 0 0 0 1 0 0 0 1
scene LOOSE
  track 99 0
    key 0 0 0 0 0 1 0 0 0 1
)";

// Fixture that gives every test the kMovie level and a frame of 0.125 s on both clocks. Tests call
// SCENE_Update directly when only scene motion matters, and Frame when script routines must run as
// well.
class SceneTest : public ScriptTest {
 protected:
  Object* actor = nullptr;
  Object* director = nullptr;

  // The base SetUp has to run first, since the lines after it set frame times and load a level on
  // top of its state. 0.125 has an exact float value, so eight updates make exactly 1 s and times
  // can be compared for equality. A failed assertion here keeps the test body from running with
  // null objects.
  void SetUp() override {
    ScriptTest::SetUp();
    FrameTimer.smoothedFrameSeconds = 0.125f;
    FrameTimer.scaledFrameSeconds = 0.125f;
    ASSERT_TRUE(Level(kMovie, "MOVIE"));
    actor = Made("XD ACTOR");
    director = Made("XD DIRECTOR");
    ASSERT_NE(actor, nullptr);
    ASSERT_NE(director, nullptr);
  }

  // Finds the first camera of the scene type. The search starts at 1 because index 0 stands for no
  // camera in CamState; null means the level has none.
  static Camera* SceneCamera() {
    for (int32_t i = 1; i < CamState.count; i++)
      if (Cameras[i].type == CAM_TYPE_SCENE) return &Cameras[i];
    return nullptr;
  }
  // Updates until no scene plays; how many there were (-1 past the limit).
  static int UpdatesUntilEnd(int limit = 400) {
    // The update that ends the last scene is counted, so the result is at least 1. The default
    // limit of 400 updates covers 50 s of scene time.
    for (int n = 1; n <= limit; n++) {
      SCENE_Update();
      if (ScenePlayingCount == 0) return n;
    }
    return -1;
  }
};

TEST_F(SceneTest, AnObjectFollowsItsKeysAndTheSceneEndsWhenItArrives) {
  ASSERT_TRUE(SCENE_Start(SCENE_KIND_PLAY, "WALKON", nullptr, 0));
  EXPECT_EQ(SaveTrackerCount, 1) << "the actor's tracker";
  // Eight updates of 0.125 s bring the scene to 1 s, half of the two seconds in which the keys go
  // from x 0 to 10, hence 5.
  for (int i = 0; i < 8; i++) SCENE_Update();
  ExpectVector(actor->transform.position, Vector{5, 0, 0}, "halfway at 1 s");
  EXPECT_FALSE(actor->transform.worldValid);
  ExpectVector(SaveTrackers[0].position, Vector{5, 0, 0}, "the tracker follows");
  // Sixteen updates in all reach 2 s and put the actor on the last key. Arrival is judged by where
  // the object stood before the update moved it (1.875 s gives 9.375), so it takes a seventeenth
  // update to end the scene.
  for (int i = 0; i < 8; i++) SCENE_Update();
  EXPECT_EQ(ScenePlayingCount, 1) << "at 2 s it stood at 9.375 before the update";
  ExpectVector(actor->transform.position, Vector{10, 0, 0}, "on the last key");
  SCENE_Update();
  EXPECT_EQ(ScenePlayingCount, 0) << "ended at the second update at or after 2 s";
}

TEST_F(SceneTest, SmoothingLagsAndTheSceneWaitsForTheObject) {
  ASSERT_TRUE(SCENE_Start(SCENE_KIND_PLAY, "LAG", nullptr, 0));
  // Sixteen updates reach the last key's time, where an unsmoothed track would already stand at
  // 10. The bounds that follow are loose on purpose: they ask only for a visible lag, not for a
  // particular easing curve.
  for (int i = 0; i < 16; i++) SCENE_Update();
  EXPECT_LT(actor->transform.position.x, 9.0f) << "behind the keys";
  EXPECT_GT(actor->transform.position.x, 5.0f);
  const int more = UpdatesUntilEnd();
  EXPECT_GT(more, 1);
  // A scene ends once its object is within SCENE_ARRIVED of the last key, not exactly on it, so
  // that distance is the tolerance, with a little added for float rounding.
  EXPECT_NEAR(actor->transform.position.x, 10.0f, SCENE_ARRIVED + 1e-4f);
}

TEST_F(SceneTest, ScenesPlayOnWhileTheGameIsPaused) {
  // Only the scaled time is zeroed. The smoothed frame time stays at 0.125 s and is what moves
  // scenes on, so the count is the same 17 as with the game running.
  FrameTimer.scaledFrameSeconds = 0.0f;
  ASSERT_TRUE(SCENE_Start(SCENE_KIND_PLAY, "WALKON", nullptr, 0));
  EXPECT_EQ(UpdatesUntilEnd(), 17);
}

TEST_F(SceneTest, ACameraTrackMovesTheCameraAndRecutsIt) {
  Camera* cam = SceneCamera();
  ASSERT_NE(cam, nullptr);
  CamState.current = cam->index;
  ASSERT_TRUE(SCENE_Start(SCENE_KIND_CUT, "PAN", nullptr, 0));
  EXPECT_EQ(CamState.requested, cam->index) << "the view jumps to the scene's first key";
  EXPECT_EQ(FxLetterbox.on, 1);
  SCENE_Update();
  SCENE_Update();
  SCENE_Update();
  SCENE_Update();
  // Four updates make 0.5 s of the one-second pan, so y is midway between -10 and -5. The
  // direction is blended the same way from (0,1,0) to (1,0,0), which leaves a vector about 0.71
  // long.
  ExpectVector(cam->position, Vector{0, -7.5f, 5}, "halfway at 0.5 s");
  ExpectVector(cam->direction, Vector{0.5f, 0.5f, 0}, "directions are not normalised between keys");
  // The last key at 1 s is reached by the eighth update and the ninth finds the camera there; four
  // have run already, so five remain.
  EXPECT_EQ(UpdatesUntilEnd(), 5);
  ExpectVector(cam->position, Vector{0, -5, 5}, "on the last key");
  EXPECT_EQ(FxLetterbox.on, 0) << "a cut scene that ends closes the letterbox";
}

TEST_F(SceneTest, KeyTextsStartOneRoutineAtEachKey) {
  ASSERT_TRUE(SCENE_Start(SCENE_KIND_PLAY, "STEPS", nullptr, 0));
  // The last key comes at the eighth frame and the scene ends in the ninth; the rest is slack for
  // the key routines, which run a frame after the key that started them.
  for (int i = 0; i < 12; i++) Frame();
  // The sum is 1 + 10 + 100, so a key whose text was skipped or run twice would show in its own
  // digit.
  EXPECT_EQ(actor->intVars[0], 111) << "each key's text once, on the tracked object";
  EXPECT_EQ(ScenePlayingCount, 0);
  // A key routine's SCENE SM and GO act on its own playing scene.
  ASSERT_TRUE(SCENE_Start(SCENE_KIND_PLAY, "JUMP", nullptr, 0));
  Frame();   // the first update reaches key 0; its routine starts
  Frame();   // the routine jumps the scene to key 2's time
  // Routines run before the scene update within a frame: the jump sets the time to 6, then the
  // same frame's update adds 0.125. That update also puts the actor on the last key, so one more
  // ends the scene.
  EXPECT_EQ(ScenePlaying[0].time, 6.0f + 0.125f);
  EXPECT_EQ(UpdatesUntilEnd(), 1);
}

TEST_F(SceneTest, SmoothingCommandsFromAKeyRoutine) {
  ASSERT_TRUE(SCENE_Start(SCENE_KIND_PLAY, "GLIDE", nullptr, 0));
  EXPECT_EQ(ScenePlaying[0].cameraSmoothing, 0.2f) << "the first camera track's";
  Frame();   // key 0 reached: its routine starts, with no object (a camera track)
  const ScriptRoutine* r = RoutineNamed(SCENE_KEY_ROUTINE);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->owner, nullptr);
  // The routine refers to its scene by serial number, which is how its SMOOTH and GO commands find
  // the scene they act on.
  EXPECT_EQ(r->scene, ScenePlaying[0].serial);
  Frame();
  // The easing step is 2 * 0.125 = 0.25 of the remaining distance, so 0.05 becomes 0.0375. The
  // formula is written out because the comparison is exact and a rounded constant might not match.
  EXPECT_EQ(ScenePlaying[0].cameraSmoothing, 0.05f + (0.0f - 0.05f) * 2.0f * 0.125f)
      << "set to 0.05, then eased toward the track's smoothing, now 0";
  const LevelChunk& chunk = *LvlCurrent;
  // The pointer is to the chunk's own track, not to a copy held by the playing scene, so TIGHT
  // changes the loaded level data.
  EXPECT_EQ(SCENE_FirstCameraTrack(&ScenePlaying[0]), &chunk.Tracks(*ScenePlaying[0].scene)[0]);
  EXPECT_EQ(SCENE_FirstCameraTrack(&ScenePlaying[0])->smoothing, 0.0f) << "TIGHT: the track follows its keys";
  // Outside a key routine SM and GO do nothing.
  Object* obj = Make("#ROUTINE MAIN\n{\nSCENE(SMOOTH,FIX,0.3)\nSCENE(GO,1)\nSET(IVAR1,1)\n}\n");
  OBJ_StartScripts(obj);
  // Two frames have brought the scene to 0.25 s, so it should go on to 0.375. Had GO worked from
  // this routine, the scene would have jumped to key 1 at 4 s and then shown 4.125. IVAR1 proves
  // that the routine got past both commands.
  const float time = ScenePlaying[0].time;
  Frame();
  EXPECT_EQ(obj->intVars[0], 1);
  EXPECT_EQ(ScenePlaying[0].time, time + 0.125f);
}

TEST_F(SceneTest, LimitsOfTheTable) {
  for (int i = 0; i < SCENE_MAX_PLAYING; i++) ASSERT_TRUE(SCENE_Start(SCENE_KIND_PLAY, "WALKON", nullptr, 0));
  EXPECT_FALSE(SCENE_Start(SCENE_KIND_PLAY, "WALKON", nullptr, 0)) << "an eleventh";
  // The table must be emptied first, otherwise the refusals below could come from its being full
  // rather than from the names and owners.
  SCENE_Clear();
  EXPECT_FALSE(SCENE_Start(SCENE_KIND_PLAY, "NONE", nullptr, 0));
  EXPECT_FALSE(SCENE_Start(SCENE_KIND_PLAY, "walkon", nullptr, 0)) << "names are exact";
  EXPECT_FALSE(SCENE_Start(SCENE_KIND_PLAY, "OWNED", nullptr, 0)) << "owned by key 7, not a level scene";
  EXPECT_TRUE(SCENE_Start(SCENE_KIND_PLAY, "OWNED", nullptr, 7));
  // A track bound to nothing never ends its scene (the content must bind every track).
  SCENE_Clear();
  ASSERT_TRUE(SCENE_Start(SCENE_KIND_PLAY, "LOOSE", nullptr, 0));
  EXPECT_EQ(UpdatesUntilEnd(50), -1);
}

TEST_F(SceneTest, TooManyTracksAreRefused) {
  std::string big = "level\n#NAME(BIG)\nend\ntemplate XD ACTOR\n  id 1\nscene CROWD\n";
  // The limit is exclusive: CROWD with SCENE_MAX_TRACKS tracks is refused, while SMALL with one
  // fewer plays.
  for (int t = 0; t < SCENE_MAX_TRACKS; t++) big += "  track 1 0\n    key 0 0 0 0 0 1 0 0 0 1\n";
  big += "scene SMALL\n";
  for (int t = 0; t < SCENE_MAX_TRACKS - 1; t++) big += "  track 1 0\n    key 0 0 0 0 0 1 0 0 0 1\n";
  ASSERT_TRUE(Level(big, "BIG"));
  EXPECT_FALSE(SCENE_Start(SCENE_KIND_CUT, "CROWD", nullptr, 0));
  EXPECT_TRUE(Logged("Too many tracks in scene : CROWD"));
  // A cut scene normally opens the letterbox, so a refused start must leave it closed; with no
  // scene playing, no scene end would come to close it.
  EXPECT_EQ(FxLetterbox.on, 0);
  EXPECT_TRUE(SCENE_Start(SCENE_KIND_CUT, "SMALL", nullptr, 0));
}

TEST_F(SceneTest, TheLetterboxByKindAndByStop) {
  Object* owner = Make("");
  ASSERT_TRUE(SCENE_Start(SCENE_KIND_CUT, "WALKON", owner, 0));
  EXPECT_EQ(FxLetterbox.on, 1);
  EXPECT_TRUE(SCENE_IsObjectInScene(owner));
  SCENE_StopKind(SCENE_KIND_CUT);
  EXPECT_EQ(ScenePlayingCount, 0);
  EXPECT_EQ(FxLetterbox.on, 1) << "stopping by kind leaves the letterbox on";
  ASSERT_TRUE(SCENE_Start(SCENE_KIND_ACTION, "WALKON", owner, 0));
  ASSERT_TRUE(SCENE_Start(SCENE_KIND_PLAY, "WALKON", nullptr, 0));
  // Only the action scene belongs to the owner. The play scene started without one survives, which
  // the count of 1 shows.
  SCENE_StopForObject(owner);
  EXPECT_EQ(FxLetterbox.on, 0) << "stopping through the owner closes it";
  EXPECT_EQ(ScenePlayingCount, 1);
  EXPECT_FALSE(SCENE_IsObjectInScene(owner));
  EXPECT_FALSE(SCENE_IsObjectInScene(nullptr));
  FX_SetLetterbox(true);
  // The remaining play scene has a null owner, so a plain pointer comparison would match it here
  // and stop it. Null must be treated as no object.
  SCENE_StopForObject(nullptr);
  EXPECT_EQ(ScenePlayingCount, 1) << "no object owns nothing";
  ASSERT_EQ(UpdatesUntilEnd(), 17);
  EXPECT_EQ(FxLetterbox.on, 1) << "a play scene does not touch the letterbox";
}

TEST_F(SceneTest, TheSceneCommandStartsStopsAndWaits) {
  // The object's scenes: WAIT(0) after a start waits until they end.
  Object* obj = Make("#ROUTINE MAIN\n{\nSCENE(CUT,WALKON)\nWAIT(0)\nSET(IVAR1,1)\n}\n");
  OBJ_StartScripts(obj);
  Frame();
  ASSERT_EQ(ScenePlayingCount, 1);
  EXPECT_EQ(ScenePlaying[0].kind, SCENE_KIND_CUT);
  EXPECT_EQ(ScenePlaying[0].owner, obj);
  EXPECT_EQ(FxLetterbox.on, 1);
  int frames = 0;
  // The first Frame above already held update 1, so loop frame 16 holds update 17, which ends the
  // scene. The wait ends in frame 17 and the SET runs in frame 18.
  while (obj->intVars[0] == 0 && frames < 100) {
    Frame();
    frames++;
  }
  EXPECT_EQ(ScenePlayingCount, 0);
  EXPECT_EQ(frames, 18) << "the scene ends in its 17th update; the wait ends a frame later, the routine runs on in the next";

  // A scene that does not exist leaves the pending state: the WAIT(0)
  // waits for the walk before it, which is over at once.
  Object* missing = Make("#ROUTINE MAIN\n{\nWALK(ANIM,X)\nSCENE(PLAY,NOTHING)\nWAIT(0)\nSET(IVAR1,1)\n}\n");
  OBJ_StartScripts(missing);
  Frames(3);
  EXPECT_EQ(missing->intVars[0], 1);
  // The command has one row of argument codes for all its forms. The third is a float, so that 0.3
  // for SMOOTH keeps its fraction; key numbers and item ids come through the same slot.
  EXPECT_EQ(SCR_FindCommand("SCENE")->codes[2], SCR_ARG_FLOAT1);

  // The owner id of the object's template; PL with an item id takes that item's key.
  Object* keyed = Make("#ROUTINE MAIN\n{\nSCENE(PLAY,OWNED)\nSCENE(PLAY,OWNED,1)\nSCENE(PLAY,WALKON,3)\n}\n");
  OBJ_StartScripts(keyed);
  Frame();
  ASSERT_EQ(ScenePlayingCount, 1);
  EXPECT_STREQ(ScenePlaying[0].scene->name, "OWNED");
  SCENE_Clear();

  // AC and CU replace the object's scenes; CA stops by kind; EN stops the object's.
  Object* replacer = Make("#ROUTINE MAIN\n{\nSCENE(PLAY,WALKON)\nSCENE(ACTION,WALKON)\nSCENE(CUT,LAG)\n}\n");
  OBJ_StartScripts(replacer);
  Frame();
  ASSERT_EQ(ScenePlayingCount, 1);
  EXPECT_EQ(ScenePlaying[0].kind, SCENE_KIND_CUT);
  SCENE_Clear();
  Object* stopper = Make(
      "#ROUTINE MAIN\n{\nSCENE(PLAY,WALKON)\nSCENE(PLAY,LAG)\nSLEEP(1)\nSCENE(CANCEL,PLAY)\nSLEEP(1)\n"
      "SCENE(CUT,WALKON)\nSLEEP(1)\nSCENE(END)\n}\n");
  OBJ_StartScripts(stopper);
  Frame();
  EXPECT_EQ(ScenePlayingCount, 2);
  // A statement after SLEEP(1) runs two frames after the sleep, so each step of this script is
  // checked after two more frames: the cancel, then the cut scene, then the end.
  Frames(2);
  EXPECT_EQ(ScenePlayingCount, 0);
  Frames(2);
  ASSERT_EQ(ScenePlayingCount, 1);
  EXPECT_EQ(FxLetterbox.on, 1);
  Frames(2);
  EXPECT_EQ(ScenePlayingCount, 0);
  EXPECT_EQ(FxLetterbox.on, 0);
  Object* all = Make("#ROUTINE MAIN\n{\nSCENE(PLAY,WALKON)\nSCENE(ACTION,LAG)\nSCENE(CANCEL,ALL)\n}\n");
  OBJ_StartScripts(all);
  Frame();
  EXPECT_EQ(ScenePlayingCount, 0);
  // It was closed before this script ran, so it was the ACTION start that opened it.
  EXPECT_EQ(FxLetterbox.on, 1) << "CA does not touch the letterbox";
}

TEST_F(SceneTest, AnOwnerThatDiesLeavesItsSceneToPlayOn) {
  Object* owner = Make("#ROUTINE MAIN\n{\nSCENE(ACTION,WALKON)\nSLEEP(1000)\n}\n");
  OBJ_StartScripts(owner);
  Frame();
  ASSERT_EQ(ScenePlayingCount, 1);
  OBJ_Kill(owner);
  Frames(5);   // destroyed
  ASSERT_EQ(ScenePlayingCount, 1);
  // Destroying the owner must clear the scene's pointer to it. A later object may be given the
  // same memory, and a stale pointer would make that object the owner.
  EXPECT_EQ(ScenePlaying[0].owner, nullptr);
  Object* newcomer = Make("");
  EXPECT_FALSE(SCENE_IsObjectInScene(newcomer)) << "a new object at the old address owns nothing";
  int n = 0;
  while (ScenePlayingCount > 0 && n < 100) {
    Frame();
    n++;
  }
  EXPECT_EQ(ScenePlayingCount, 0);
  EXPECT_EQ(FxLetterbox.on, 0);
}

TEST_F(SceneTest, ATrackedObjectThatGoesOrIsResetIsFoundAgain) {
  ASSERT_TRUE(SCENE_Start(SCENE_KIND_PLAY, "WALKON", nullptr, 0));
  for (int i = 0; i < 4; i++) SCENE_Update();
  // TRANS RE releases the tracker while the scene plays: the track takes a new one.
  OBJ_Current = actor;
  // Inline texts act on OBJ_Current, which is why it is set to the actor first.
  SCR_RunInline(Text("TRANS(RESET)"));
  EXPECT_EQ(SaveTrackerCount, 0);
  SCENE_Update();
  EXPECT_EQ(SaveTrackerCount, 1);
  // The scene clock was not touched by the reset: the fifth update brings it to 0.625 s, and 0.625
  // * 5 units a second is 3.125.
  ExpectVector(actor->transform.position, Vector{3.125f, 0, 0}, "moved on from where the reset left it");
  // The tracked object is destroyed: the track moves its tracker and the scene still ends.
  OBJ_Kill(actor);
  // Only the objects are updated here, so the actor is destroyed while the scene clock stands
  // still. Five of the usual 17 updates have been used, which leaves the 12 expected below.
  for (int i = 0; i < 5; i++) OBJ_UpdateAll(false);
  EXPECT_EQ(Made("XD ACTOR"), nullptr);
  EXPECT_EQ(UpdatesUntilEnd(), 12);
  ExpectVector(SaveTrackers[0].position, Vector{10, 0, 0}, "the kept transform reached the last key");
}

TEST_F(SceneTest, KeysAreScaledOnceWithTheirChunk) {
  ASSERT_TRUE(Level(R"(
level
#NAME(SCALED)
#SCALE(2)
end
template XD ACTOR
  id 1
scene MOVE
  track 1 0
    key 0 1 1 1 0 1 0 0 0 1
)", "SCALED"));
  Object* a = Made("XD ACTOR");
  ASSERT_TRUE(SCENE_Start(SCENE_KIND_PLAY, "MOVE", nullptr, 0));
  SCENE_Update();
  ExpectVector(a->transform.position, Vector{2, 2, 2}, "scaled at registration");
  // The second start guards against scaling at each start, which would turn the key into 4, 4, 4.
  SCENE_Clear();
  ASSERT_TRUE(SCENE_Start(SCENE_KIND_PLAY, "MOVE", nullptr, 0));
  SCENE_Update();
  ExpectVector(a->transform.position, Vector{2, 2, 2}, "and only then");
}

TEST_F(SceneTest, FromEyesStartsACameraAtThePlayersFirstBone) {
  const int32_t row = BonedRow();
  ASSERT_TRUE(Level(R"(
level
#NAME(EYES)
end
camera SCENE
  id 2
scene LOOK
  track 2 0.25
    key 0 0 0 0 0 1 0 0 0 1
      text #FROMEYES()
    key 1 0 0 0 0 1 0 0 0 1
    key 2 5 5 5 1 0 0 0 0 1
)", "EYES"));
  Object* player = OBJ_NewPlayer();
  player->transform.position = Vector{1, 2, 3};
  player->transform.direction = Vector{0, 0.6f, 0.8f};
  OBJ_Current = player;
  OBJ_SetMesh(player, row, true);
  ASSERT_NE(player->puppet, nullptr);
  // The bones need their world positions before the scene starts, because the start takes key 0's
  // position from the first of them.
  PUP_UpdateBones(player);
  ASSERT_TRUE(SCENE_Start(SCENE_KIND_CUT, "LOOK", nullptr, 0));
  const LevelChunk& chunk = *LvlCurrent;
  // The keys are read back from the chunk itself, since starting the scene writes the computed eye
  // position and directions there.
  const SceneKey* keys = chunk.Keys(chunk.Tracks(chunk.Scenes()[0])[0]);
  ExpectVector(keys[0].position, player->puppet->bones[0].worldPosition, "key 0 at the first bone");
  ExpectVector(keys[0].direction, Vector{0, 1, 0}, "the player's heading");
  // The heading is flattened to (0, 0.6, 0) but not normalised before it is added to (1, 0, 0).
  // The sum (1, 0.6, 0) is about 1.166 long, and dividing by that gives 0.857 and 0.514.
  ExpectVector(keys[1].direction, Vector{0.85749293f, 0.51449576f, 0}, "key 2's direction plus the flat heading");
  Camera* cam = SceneCamera();
  ExpectVector(cam->position, keys[0].position, "the camera starts there");
  EXPECT_EQ(ScenePlaying[0].cameraSmoothing, 0.25f);
}

}  // namespace

namespace {

TEST_F(SceneTest, ACutSceneShowsItsCameraAndGivesTheViewBack) {
  ASSERT_TRUE(Level(R"(
level
#NAME(VIEWS)
end
camera GAME
  id 5
camera SCENE
  id 2
scene FLY
  track 2 0
    key 0 0 -10 5 0 1 0 0 0 1
    key 0.5 0 -5 5 0 1 0 0 0 1
)", "VIEWS"));
  // Cameras are numbered from 1 in the order of the level text; the literal indices 1 and 2 below
  // depend on it.
  ASSERT_EQ(Cameras[1].type, CAM_TYPE_GAME);
  ASSERT_EQ(Cameras[2].type, CAM_TYPE_SCENE);
  CamState.current = 1;
  ASSERT_TRUE(SCENE_Start(SCENE_KIND_CUT, "FLY", nullptr, 0));
  EXPECT_EQ(CamState.requested, 2) << "the scene's camera is taken for the view";
  // A scene only requests a view; CAM_Update makes the requested camera current. Each handover
  // therefore needs this call before CamState.current can be checked.
  CAM_Update();
  EXPECT_EQ(CamState.current, 2);
  EXPECT_EQ(CamState.cut, 1);
  EXPECT_EQ(UpdatesUntilEnd(), 5);
  EXPECT_EQ(CamState.requested, 1) << "and given back when the scene ends";
  CAM_Update();
  EXPECT_EQ(CamState.current, 1);

  // A play scene leaves the view alone; a cut scene stopped early gives it back too.
  ASSERT_TRUE(SCENE_Start(SCENE_KIND_PLAY, "FLY", nullptr, 0));
  // CAM_Update has used up the earlier request, so a nonzero value here could only come from the
  // play scene.
  EXPECT_EQ(CamState.requested, 0);
  SCENE_Clear();
  Object* owner = Make("");
  ASSERT_TRUE(SCENE_Start(SCENE_KIND_ACTION, "FLY", owner, 0));
  CAM_Update();
  EXPECT_EQ(CamState.current, 2);
  SCENE_StopForObject(owner);
  EXPECT_EQ(CamState.requested, 1);
  // With no camera current before, the level's first one is taken again.
  CamState.current = 0;
  CamState.requested = 0;
  ASSERT_TRUE(SCENE_Start(SCENE_KIND_CUT, "FLY", nullptr, 0));
  CAM_Update();
  SCENE_StopKind(SCENE_KIND_CUT);
  // A request of 0 means none, so going back to having no camera has to show in current itself.
  EXPECT_EQ(CamState.current, 0);
  EXPECT_EQ(CamState.requested, 0);
}

}  // namespace
