// The motion, look, effect and sound commands on objects, as script lines
// and the state after a number of frames at a fixed frame time: colour and
// scale with their fades, turning and placing, sways and transform
// animations, walks and the waits on them, puppets, detectors, the camera,
// the screen effects, and sounds played through the sample player on the
// recording audio device.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio_fake.h"
#include "script/com.h"
#include "script/script_fixture.h"
#include "shell/cfg.h"
#include "sound/snd.h"
#include "tools/lib/pan_write.h"
#include "tools/lib/wav_write.h"

namespace {

using script_fixture::ExpectVector;
using script_fixture::ScriptTest;

// Most timed tests here end their script with SET(IVAR1,1) and count frames until that mark
// appears, so a count includes the frame that runs the SET as well as the fade, walk or animation
// before it.
class MoveTest : public ScriptTest {
 protected:
  // An object whose MAIN holds the lines, made ready by prepare; frames run.
  Object* Run(const std::string& lines, const std::function<void(Object*)>& prepare = nullptr, int frames = 1) {
    Object* obj = Make("#ROUTINE MAIN\n{\n" + lines + "\n}\n");
    // Runs before the scripts start, so the first statement already sees the template, transform
    // or flags that were prepared.
    if (prepare) prepare(obj);
    OBJ_StartScripts(obj);
    // These frames are not part of what FramesUntilMarked counts later; with the default of 1 the
    // first statement has already run when the object is returned.
    Frames(frames);
    return obj;
  }
  // Frames until integer variable 1 is set, counted from the frame that
  // ran the first statement; -1 past the limit.
  static int FramesUntilMarked(Object* obj, int limit = 200) {
    // The frame runs before the check, so the result is at least 1, even for an object marked
    // before the call.
    for (int n = 1; n <= limit; n++) {
      Frame();
      if (obj->intVars[0] != 0) return n;
    }
    return -1;
  }
};

/*---- colour and scale ----*/

TEST_F(MoveTest, ColourAddsSetsAndSubtracts) {
  struct Case {
    const char* line;
    Colour want;   // blue, green, red, alpha
  };
  // The script gives red, green, blue, while the expected colours are written blue first. From the
  // starting grey of 128, RGB(A,10,20,30) gives red 138, green 148, blue 158, written {158, 148,
  // 138}. Adding and subtracting hold the result to 0..255 (128 + 300 gives 255, 128 - 200 gives
  // 0), but SET keeps only the low 8 bits: 300 - 256 = 44.
  const Case cases[] = {
      {"RGB(A,300)", {255, 255, 255, 128}},
      {"RGB(A,10,20,30)", {158, 148, 138, 128}},
      {"RGB(A,-200)", {0, 0, 0, 128}},
      {"RGB(SU,200)", {0, 0, 0, 128}},
      {"RGB(SUB,8,0,1)", {127, 128, 120, 128}},
      {"RGB(SE,64)", {64, 64, 64, 128}},
      {"RGB(SET,300,1,2)", {2, 1, 44, 128}},   // each truncated to 8 bits
      {"RGB(S,9)", {128, 128, 128, 128}},      // S alone is neither SE nor SU
      {"RGB(Q,9)", {128, 128, 128, 128}},
  };
  for (const Case& c : cases) {
    // A new object for each case, so each one starts from the grey of 128 and not from the result
    // of the case before.
    Object* obj = Run(c.line);
    EXPECT_EQ(obj->colour.r, c.want.r) << c.line;
    EXPECT_EQ(obj->colour.g, c.want.g) << c.line;
    EXPECT_EQ(obj->colour.b, c.want.b) << c.line;
    EXPECT_EQ(obj->colour.a, 128) << c.line;
  }
}

TEST_F(MoveTest, ColourFadesAByteAStepPerFrame) {
  // Green and blue are given as 0 and yet rise along with red: 255,0,0 is taken as the grey 255,
  // not as pure red. The fourth number is the step.
  Object* obj = Run("RGB(T,255,0,0,0)\nSET(IVAR1,1)");
  EXPECT_EQ(obj->colour.r, 128) << "the fade starts in the next frame";
  // This frame takes the first of the 127 steps from 128 to 255. The remaining 126 and one more
  // frame for the SET make the 127 counted below.
  Frame();
  EXPECT_EQ(obj->colour.r, 129) << "a step of 0 moves by 1";
  EXPECT_EQ(obj->colour.g, 129) << "one number is a grey";
  // 255 is reached 127 frames after the fade began; the next statement runs a frame later.
  EXPECT_EQ(FramesUntilMarked(obj), 127);
  EXPECT_EQ(obj->colour.b, 255);
  // Downward with a big step, stopping on the target; a target outside
  // 0..255 is held to it, so the fade ends.
  Object* down = Run("RGB(T,10,20,300,50)\nSET(IVAR1,1)");
  // Each channel moves on its own: red goes 78, 28, 10, green 78, 28, 20 and blue 178, 228, 255.
  // All are on target after three frames, and the fourth runs the SET. Without the hold to 255,
  // blue could never equal 300 and the fade would not end.
  EXPECT_EQ(FramesUntilMarked(down), 4);
  EXPECT_EQ(down->colour.r, 10);
  EXPECT_EQ(down->colour.g, 20);
  EXPECT_EQ(down->colour.b, 255);
}

TEST_F(MoveTest, ScaleSetsFromTheTemplateAndFades) {
  Object* obj = Run("SCALE(S,3)");
  ExpectVector(obj->transform.scale, Vector{3, 3, 3}, "S");
  EXPECT_FALSE(obj->transform.worldValid);
  // Static, so that the lambda below can name it without a capture and it outlives the object that
  // points to it.
  alignas(8) static Template sized;
  sized.item.size = Vector{1, 2, 3};
  Object* made = Run("SCALE(R,2)", [](Object* o) { o->tmpl = &sized; });
  ExpectVector(made->transform.scale, Vector{2, 4, 6}, "R: the template's size times 2");
  // The template belongs to this test and not to a level, so the object lets go of it before any
  // more frames are run.
  made->tmpl = nullptr;
  ExpectVector(Run("SCALE(R,2)")->transform.scale, Vector{1, 1, 1}, "R without a template");

  Object* fade = Run("SCALE(T,2,0.1)\nSET(IVAR1,1)");
  Frame();
  EXPECT_FLOAT_EQ(fade->transform.scale.x, 1.1f);
  // The scale is 1.1 here. Nine more steps reach the target and the tenth frame runs the SET. Ten
  // float additions of 0.1 to 1 come out just above 2, so the last step passes the target and is
  // put back on it.
  EXPECT_EQ(FramesUntilMarked(fade), 10);
  EXPECT_EQ(fade->transform.scale.x, 2.0f) << "stops exactly on the target";
  EXPECT_EQ(fade->transform.scale.y, 2.0f);
  EXPECT_EQ(fade->transform.scale.z, 2.0f);
  // Shrinking; and a step of 0 goes to the target at once instead of never.
  Object* shrink = Run("SCALE(T,0.5,0.25)\nSET(IVAR1,1)");
  // The steps are 0.75, 0.5 and then 0.25, which is put back to 0.5; the fourth frame runs the
  // SET. The values are exact in binary, so the second step lands on 0.5 without passing it.
  EXPECT_EQ(FramesUntilMarked(shrink), 4) << "landing on the target is not below it: one more step";
  EXPECT_EQ(shrink->transform.scale.x, 0.5f);
  Object* still = Run("SCALE(T,4,0)\nSET(IVAR1,1)");
  // One frame jumps to the target, the second runs the SET.
  EXPECT_EQ(FramesUntilMarked(still), 2);
  EXPECT_EQ(still->transform.scale.z, 4.0f);
}

/*---- turning and placing ----*/

float Heading(const Object* obj) { return atan2f(-obj->transform.direction.x, obj->transform.direction.y); }

TEST_F(MoveTest, TurningFollowsTheGameClock) {
  // The loop has no SLEEP, yet ten frames of 0.1 s at 1 radian a second must turn the object by
  // just 1 radian. So each pass has to end the routine's turn for that frame; a loop that ran on
  // would turn further or never return.
  const std::string loop = "[L]\nTRANS(ROTZ,1)\nGOTO(L)";
  Object* obj = Run(loop, nullptr, 10);
  EXPECT_NEAR(std::fabs(Heading(obj)), 1.0f, 1e-4f) << "one radian in a second of game time";
  EXPECT_NEAR(obj->transform.up.z, 1.0f, 1e-6f);
  // With no game time passing, the loop still runs each frame but turns by speed times 0.
  FrameTimer.scaledFrameSeconds = 0.0f;
  const Vector before = obj->transform.direction;
  Frames(5);
  ExpectVector(obj->transform.direction, before, "time scale 0");
  // Put back because the turns below depend on a frame of 0.1 s.
  FrameTimer.scaledFrameSeconds = 0.1f;
  // About x: the direction tips up; a fourth letter of no axis turns nothing.
  Object* pitch = Run("TRANS(ROTX,1.5707964)", nullptr, 10);
  // There is no loop here, so the turn happens in one frame only, however many are run: 1.5707964
  // times 0.1 s is 0.157 radians, whose sine is 0.156.
  EXPECT_NEAR(std::fabs(pitch->transform.direction.z), 0.156f, 0.01f);
  Object* none = Run("TRANS(ROTQ,1)\nTRANS(RO,1)");
  ExpectVector(none->transform.direction, Vector{0, 1, 0}, "no axis");
}

TEST_F(MoveTest, TransPlacesFacesAndResets) {
  Object* placed = Run("TRANS(SET,V(1,2,3))");
  ExpectVector(placed->transform.position, Vector{1, 2, 3}, "SE");
  Object* kept = Run("TRANS(SET,NOWHERE)", [](Object* o) { o->transform.position = Vector{4, 4, 4}; });
  ExpectVector(kept->transform.position, Vector{4, 4, 4}, "SE with a word of no source");
  Object* player = OBJ_NewPlayer();
  // Straight above the object at the origin, so a facing that dropped z would have no direction
  // left to turn to. ORIENT, tested below, does drop it.
  player->transform.position = Vector{0, 0, 10};
  Object* facing = Run("TRANS(FACE,PLAYER)");
  ExpectVector(facing->transform.direction, Vector{0, 0, 1}, "FA P: toward the player, all three axes");
  ExpectVector(Run("TRANS(FACE,X)")->transform.direction, Vector{0, 1, 0}, "FA without P");

  ASSERT_TRUE(Level(R"(
level
#NAME(RESET)
end
template XD MOVER
  position 1 2 3
  direction 1 0 0
  size 2 2 2
  text
#ROUTINE MAIN
{
TRANS(SET,V(9,9,9))
SCALE(S,5)
SLEEP(1)
TRANS(RESET)
}
end
)", "RESET"));
  Object* mover = Made("XD MOVER");
  // Gives the template a save tracker, so that there is one for TRANS(RESET) to release.
  SAVE_Tracker_Get(mover->tmpl);
  ASSERT_EQ(SaveTrackerCount, 1);
  Frame();
  ExpectVector(mover->transform.position, Vector{9, 9, 9}, "moved");
  // Enough frames for SLEEP(1) to end and TRANS(RESET) to run.
  Frames(2);
  ExpectVector(mover->transform.position, Vector{1, 2, 3}, "RE: the template's place");
  ExpectVector(mover->transform.direction, Vector{1, 0, 0}, "RE direction");
  ExpectVector(mover->transform.scale, Vector{2, 2, 2}, "RE: the template's size");
  EXPECT_EQ(SaveTrackerCount, 0) << "its tracker released";
}

TEST_F(MoveTest, OrientTurnsInTheHorizontalPlane) {
  // Up starts tilted, so that an ORIENT which rebuilt it from the new direction would show.
  Object* obj = Run("ORIENT(V(10,0,5))", [](Object* o) { o->transform.up = Vector{0, 0.6f, 0.8f}; });
  ExpectVector(obj->transform.direction, Vector{1, 0, 0}, "toward the point, z dropped");
  ExpectVector(obj->transform.up, Vector{0, 0.6f, 0.8f}, "up unchanged");
  // With z dropped nothing is left of the offset, so there is no direction to normalise and the
  // old one has to stay.
  ExpectVector(Run("ORIENT(V(0,0,5))")->transform.direction, Vector{0, 1, 0}, "straight above: unchanged");
  ExpectVector(Run("ORIENT(P)")->transform.direction, Vector{0, 1, 0}, "no source: unchanged");
}

TEST_F(MoveTest, SwayStepsAPhaseInTheVariables) {
  Object* obj = Run("SWAY(Z,2,0.5)");
  // The phase lives in the object's own float variables, one for each axis: X uses variable 1 and
  // Z variable 3. A script that sways an object cannot use that variable for anything else.
  EXPECT_FLOAT_EQ(obj->floatVars[2], 0.2f) << "speed times the frame time";
  // The phase is advanced before it is used, and the angle follows its cosine: cos(0.2) times 0.5
  // is about 0.49 radians, close to the full swing already in the first frame.
  const float angle = cosf(0.2f) * 0.5f;
  EXPECT_NEAR(std::fabs(Heading(obj)), angle, 1e-5f);
  // Q is no axis, so its SWAY must neither turn the object nor step a phase.
  Object* x = Run("SWAY(X,1,0.1)\nSWAY(Q,1,1)");
  EXPECT_FLOAT_EQ(x->floatVars[0], 0.1f);
  EXPECT_EQ(x->floatVars[1], 0.0f);
  EXPECT_NE(x->transform.direction.z, 0.0f);
}

TEST_F(MoveTest, TransformAnimationsAreMadeAndSet) {
  struct Case {
    const char* line;
    int32_t type;
  };
  // The last letter picks the axis and none means z; a circle about x runs in the YZ plane. A word
  // of no known kind still makes an entry, but an inert one.
  const Case cases[] = {
      {"TRANSANIM(THROB)", TRANSANIM_PULSE},      {"TRANSANIM(SWAYX)", TRANSANIM_SWAY_X},
      {"TRANSANIM(SWAYY)", TRANSANIM_SWAY_Y},     {"TRANSANIM(SWAY)", TRANSANIM_SWAY_Z},
      {"TRANSANIM(CIRCLEX)", TRANSANIM_CIRCLE_YZ}, {"TRANSANIM(CIRCLEY)", TRANSANIM_CIRCLE_XZ},
      {"TRANSANIM(CIRCLE)", TRANSANIM_CIRCLE_XY}, {"TRANSANIM(LOOP)", TRANSANIM_INERT},
  };
  for (const Case& c : cases) {
    // Emptied for each case so that the new animation is entry 0.
    TRANSANIM_Clear();
    Object* obj = Run(c.line);
    ASSERT_EQ(TransAnimCount, 1) << c.line;
    EXPECT_EQ(TransAnims[0].type, c.type) << c.line;
    EXPECT_EQ(TransAnims[0].object, obj) << c.line;
  }
  TRANSANIM_Clear();
  Run("TRANSANIM(THROB)\nTRANSANIM(SPEED,2)\nTRANSANIM(TOFFSET,0.5)\nTRANSANIM(XSIZE,0.3)\nTRANSANIM(YSIZE,0.4)\n"
      "TRANSANIM(DOWN,7)\nTRANSANIM(RANGE,8)");
  EXPECT_EQ(TransAnims[0].speed, 2.0f);
  EXPECT_EQ(TransAnims[0].phase, 0.5f);
  EXPECT_FLOAT_EQ(TransAnims[0].amplitude1, 0.3f);
  EXPECT_FLOAT_EQ(TransAnims[0].amplitude2, 0.4f);
  EXPECT_EQ(TransAnims[0].spare1, 7.0f);
  EXPECT_EQ(TransAnims[0].spare2, 8.0f);
  // This comes from another object, which made no animation of its own, and still changes entry 0.
  // The setting words act on the current animation and not on the caller's, so a script has to set
  // an animation up before another one is made.
  Run("TRANSANIM(SCALE,0.25)");
  EXPECT_EQ(TransAnims[0].amplitude1, 0.25f);
  EXPECT_EQ(TransAnims[0].amplitude2, 0.25f);
}

/*---- walks ----*/

TEST_F(MoveTest, WaitingForAWalk) {
  // An eighth of a second is exact in binary, so the updates add up to the walk's 2 s without
  // rounding and the frame counts can be exact.
  FrameTimer.scaledFrameSeconds = 0.125f;
  // A straight walk of 10 at speed 5 takes 2 s: it is on the target after
  // 16 updates (the first in the frame of the WALK), freed in the next when
  // its progress passes 1, the wait ends a frame later and the statement
  // after it runs in the frame after that.
  Object* obj = Run("WALK(TO,V(10,0,0),5)\nWAIT(0)\nSET(IVAR1,1)");
  ASSERT_NE(Walkers[0].inUse, 0);
  EXPECT_EQ(Walkers[0].mode, WM_STRAIGHT);
  // The first of the 16 updates was in Run's frame. Counted from there, the target is reached in
  // frame 15, the walker is freed in 16, the wait ends in 17 and the SET runs in 18: the number of
  // updates plus 2.
  EXPECT_EQ(FramesUntilMarked(obj), 18);
  ExpectVector(obj->transform.position, Vector{10, 0, 0}, "ends on the target");
  // WALK AN alone sets the pending walk too: with no walk the wait ends a frame later.
  Object* anim = Run("WALK(ANIM,PAN_NONE)\nWAIT(0)\nSET(IVAR1,1)");
  EXPECT_EQ(FramesUntilMarked(anim), 2);
  // The wait for the walk stays taken: a second WAIT(0) waits for a walk again.
  Object* twice = Run("WALK(S,O(0,2,0),4)\nWAIT(0)\nWALK(S,O(0,2,0),4)\nWAIT(0)\nSET(IVAR1,1)");
  // Each walk covers 2 at speed 4, which is 0.5 s or four updates, and so takes 6 frames by the
  // rule of updates plus 2. The second WALK starts in the sixth frame, which makes 12 in all.
  EXPECT_EQ(FramesUntilMarked(twice), 5 + 1 + 5 + 1);
  ExpectVector(twice->transform.position, Vector{0, 4, 0}, "two walks of 2");
}

TEST_F(MoveTest, WalkFormsSetTheirWalker) {
  struct Case {
    const char* line;
    int32_t mode;
    Vector target;
    float speed, height, pathLength;
  };
  // What the numbers after the speed mean depends on the form. JUMP reads a height and then a
  // distance, FALL a distance, FOLLOW a path length. The distance moves the target along the
  // source's direction, here (0,1,0), so JUMP to O(0,0,0) with 5 ends at (0,5,0).
  const Case cases[] = {
      {"WALK(STRAIGHT,V(1,2,3),4)", WM_STRAIGHT, {1, 2, 3}, 4, 0, 0},
      {"WALK(JUMP,O(0,0,0),3,2,5)", WM_JUMP, {0, 5, 0}, 3, 2, 0},     // 5 along the source's direction
      {"WALK(FALL,V(0,0,0),1,2)", WM_FALL, {0, 2, 0}, 1, 0, 0},
      {"WALK(LATCH,V(0,3,1),2)", WM_LATCH, {0, 3, 1}, 2, 0, 0},
      {"WALK(FOLLOW,V(7,0,0),1,0.5)", WM_FOLLOW, {7, 0, 0}, 1, 0, 0.5f},
  };
  for (const Case& c : cases) {
    WALK_Clear();
    Object* obj = Make("");
    // SCR_RunInline is given only the text, so the object its commands act on has to be set here
    // first.
    OBJ_Current = obj;
    const std::string text = std::string(c.line) + "\nWALK(TYPE,SLOW)";
    SCR_RunInline(Text(text));
    // A reference and not a copy, so the checks after the second script see the same slot set up
    // again.
    const Walker& w = Walkers[0];
    ASSERT_NE(w.inUse, 0) << c.line;
    EXPECT_EQ(w.object, obj) << c.line;
    EXPECT_EQ(w.mode, c.mode) << c.line;
    ExpectVector(w.target, c.target, c.line);
    EXPECT_EQ(w.speed, c.speed) << c.line;
    EXPECT_EQ(w.height, c.height) << c.line;
    EXPECT_EQ(w.pathLength, c.pathLength) << c.line;
    EXPECT_EQ(w.easing, WALK_EASE_COSINE) << c.line;
    // The object's walker is set up again, not a second one.
    SCR_RunInline(Text("WALK(TO,V(0,1,0),1)\nWALK(TYPE,FAST)\nWALK(AW,2.5)"));
    EXPECT_EQ(Walkers[1].inUse, 0) << c.line;
    EXPECT_EQ(w.mode, WM_STRAIGHT);
    EXPECT_EQ(w.easing, WALK_EASE_SINE);
    EXPECT_EQ(w.animationSpeed, 2.5f);
  }
  WALK_Clear();
  OBJ_Current = Make("");
  // The WALK(TYPE) after the failed start has no walker to change and must not make one.
  SCR_RunInline(Text("WALK(TO,NOWHERE,1)\nWALK(TYPE,CONSTANT)"));
  EXPECT_EQ(Walkers[0].inUse, 0) << "a word of no source starts no walk";
  // Every walker in use: a start makes none.
  for (int i = 0; i < WALK_MAX; i++) {
    OBJ_Current = Make("");
    ASSERT_NE(WALK_New(), nullptr);
  }
  // This object comes after the loop has filled every slot, so its WALK finds none free and the
  // command has to cope with that.
  Object* last = Make("");
  OBJ_Current = last;
  SCR_RunInline(Text("WALK(TO,V(1,0,0),1)"));
  // WALK_Find takes no object and goes by the current one, so it is set again instead of trusting
  // the script run to leave it alone.
  OBJ_Current = last;
  EXPECT_EQ(WALK_Find(), nullptr);
}

/*---- puppets ----*/

class MovePuppetTest : public MoveTest {
 protected:
  // Builds and registers a two-bone animation that holds one pose, with a key at each whole
  // second. Its length is therefore keys - 1 seconds: 3 keys make 2 s. Returns its number, where 0
  // means it was not registered.
  int32_t Anim(const char* name, int keys) {
    PanwAnim anim;
    anim.boneCount = 2;
    for (int k = 0; k < keys; k++) {
      PanwKey key;
      key.time = (float)k;
      // As many bones in each key as boneCount says.
      for (int b = 0; b < 2; b++) key.bones.push_back({0, 1, 0, 0, 0, 1, 1, 1, 1});
      anim.keys.push_back(key);
    }
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(PANW_Build(anim, &bytes, &error)) << error;
    return PUP_RegisterAnim(name, testmesh::Tracked(bytes), (int32_t)bytes.size());
  }
};

TEST_F(MovePuppetTest, PlayingAnAnimationAndWaitingForItsEnd) {
  Object* obj = MakePuppet("#ROUTINE MAIN\n{\nPUP(PAN_WAVE)\nWAIT(0)\nSET(IVAR1,1)\n}\n");
  // Registered before the scripts start, because PUP looks the name up when the statement runs.
  const int32_t wave = Anim("PAN_WAVE", 3);   // 2 seconds long
  ASSERT_NE(wave, 0);
  OBJ_StartScripts(obj);
  FrameTimer.scaledFrameSeconds = 0.25f;
  Frame();
  EXPECT_EQ(obj->puppet->animation, wave);
  // 2 s at 0.25 s a frame is 8 frames; the bounds allow one frame either way.
  const int frames = FramesUntilMarked(obj);
  EXPECT_GE(frames, 7);
  EXPECT_LE(frames, 9);
  // A missing animation changes nothing and sets no wait.
  Object* other = MakePuppet();
  OBJ_Current = other;
  SCR_RunInline(Text("PUP(PAN_MISSING)\nWAIT(0)\nSET(IVAR1,1)"));
  EXPECT_EQ(other->puppet->animation, 0);
}

TEST_F(MovePuppetTest, PuppetSubCommands) {
  Object* obj = MakePuppet();
  const int32_t wave = Anim("PAN_WAVE", 3);
  const int32_t other = Anim("PAN_OTHER", 2);
  OBJ_Current = obj;
  SCR_RunInline(Text("PUP(PAN_WAVE)\nPUP(BONEHOLD)\nPUP(FRAME,1)"));
  EXPECT_EQ(obj->puppet->animation, wave);
  EXPECT_EQ(obj->puppet->hold, 1);
  EXPECT_EQ(obj->puppet->currentKey, 1);
  // RTIME may pick a different time on each run, so it is repeated; each pick has to lie inside
  // the 2 s of PAN_WAVE, the end itself excluded.
  for (int i = 0; i < 20; i++) {
    OBJ_Current = obj;
    SCR_RunInline(Text("PUP(RTIME)"));
    EXPECT_GE(obj->puppet->time, 0.0f);
    EXPECT_LT(obj->puppet->time, 2.0f);
  }
  OBJ_Current = obj;
  SCR_RunInline(Text("PUP(BPAN_OTHER,0,0)\nPUP(SNAP)\nPUP(SHAKE,0.1)"));
  (void)other;
  // An attractor: a new object of the puppet's bones' tag with its strengths and time.
  OBJ_Current = obj;
  SCR_RunInline(Text("PUP(AIMSROOT,1,2,3)\nPUP(AI,1,1,1)"));
  // The two AI commands each made an object. The newest is from the second, and the one from
  // AIMSROOT is reached through previous.
  Object* attractor = OBJ_Newest;
  ASSERT_NE(attractor, nullptr);
  EXPECT_EQ(attractor->process, PUP_AttractorProcess);
  EXPECT_EQ(attractor->owner, obj);
  EXPECT_EQ(attractor->intVars[0], 0) << "AI alone: no tag";
  // The tag is made from the letters after AIMS.
  EXPECT_EQ(attractor->previous->intVars[0], (int32_t)PUP_Tag("ROOT"));
  EXPECT_EQ(attractor->previous->floatVars[2], 3.0f);
  // Without a puppet: SET gives the boned mesh one.
  Object* bare = Make("");
  OBJ_Current = bare;
  // With false as the last argument the boned mesh brings no puppet along, which leaves the object
  // in the state the next script needs.
  OBJ_SetMesh(bare, MESH_Find("BFM_TWO"), false);
  EXPECT_EQ(bare->puppet, nullptr);
  OBJ_Current = bare;
  // The first two commands find no puppet and must pass over the object without harm; only SET
  // makes one.
  SCR_RunInline(Text("PUP(BONEHOLD)\nPUP(RTIME)\nPUP(SET)"));
  EXPECT_NE(bare->puppet, nullptr);
}

/*---- detectors, camera, screen effects ----*/

TEST_F(MoveTest, DetectorsAreAddedSizedAndRemoved) {
  alignas(8) static Template tmpl;
  // The bits 0x181 are the ones DET(KILL) takes away. 0x8 is there to show that other bits
  // survive, both in the object's copy and in the template.
  tmpl.item.flags = 0x181 | 0x8;
  Object* obj = Run("DET(SPHERE,2)\nDET(RADIUS,3)\nDET(SCALE,2)", [](Object* o) {
    o->tmpl = &tmpl;
    o->templateFlags = 0x181 | 0x8;
  });
  ASSERT_NE(obj->detector, nullptr);
  EXPECT_EQ(obj->detector->kind, DET_KIND_SPHERE);
  EXPECT_EQ(obj->detector->options, DET_OPTION_SCRIPT);
  // RADIUS replaces the 2 given to SPHERE and SCALE multiplies what is there: 3 times 2.
  EXPECT_EQ(obj->detector->radius, 6.0f);
  Run("DET(PUSH,1)");
  // Read from the detector state because the object made by this Run is not kept.
  EXPECT_EQ(DetState.lastAdded->kind, DET_KIND_PUSH);
  OBJ_Current = obj;
  SCR_RunInline(Text("DET(KILL)"));
  EXPECT_EQ(obj->detector, nullptr);
  EXPECT_EQ(obj->templateFlags, 0x8u) << "the contact classes go, the rest stay";
  EXPECT_EQ(tmpl.item.flags, 0x8u);
  obj->tmpl = nullptr;
}

TEST_F(MoveTest, CameraCommandsShakeRecutAndYield) {
  Object* obj = Run("CAM(SHAKE,0.4)\nSET(IVAR1,1)");
  EXPECT_FLOAT_EQ(CamState.shake, 0.4f);
  EXPECT_EQ(obj->intVars[0], 0) << "CAM yields";
  Frame();
  EXPECT_EQ(obj->intVars[0], 1);
  CamState.current = 3;
  Run("CAM(UPDATE,3)\nCAM(UPDATE,2)");
  EXPECT_EQ(CamState.requested, 3);
}

TEST_F(MoveTest, ScreenEffectsFadesLetterboxAndFlashes) {
  Run("FX(FADE,DOWN,2)");
  EXPECT_EQ(FxFade.start, 1.0f);
  EXPECT_EQ(FxFade.end, 0.0f);
  EXPECT_EQ(FxFade.duration, 2.0f);
  Run("FX(FADE,UP,0.5)");
  EXPECT_EQ(FxFade.start, 0.0f);
  EXPECT_EQ(FxFade.end, 1.0f);
  Run("FX(WIDE,1)\nIF(TALK) SET(IVAR1,1)");
  EXPECT_EQ(FxLetterbox.on, 1);
  Run("FX(WIDE,0)");
  EXPECT_EQ(FxLetterbox.on, 0);
  Run("FX(FLASH,RED)\nFX(FLASH,MAUVE)");
  // Still the full duration: nothing has been taken off the timer in the frame that started the
  // flash.
  EXPECT_FLOAT_EQ(FxFlashes[FX_FLASH_RED].timer, FxFlashes[FX_FLASH_RED].duration);
  // MAUVE names no flash, and it must not fall back to another colour.
  EXPECT_EQ(FxFlashes[FX_FLASH_BLUE].timer, 0.0f);
}

TEST_F(MoveTest, StreamerCommandsMakeAndDressAStreamer) {
  const int32_t ribbon = MTL_Create("MTL_RIBBON", MTL_KIND_QUAD_PNCT, 80);
  Object* obj = Run("FX(STREAM,ATTACH,0.5,2)\nFX(ST,COLOUR,1,0,0.5)\nFX(ST,PLIES,7.9)\nFX(ST,TAPER)\nFX(ST,MTL_NONE)");
  ASSERT_NE(StreamerCurrent, nullptr);
  const Streamer& s = *StreamerCurrent;
  EXPECT_EQ(s.owner, obj);
  EXPECT_FLOAT_EQ(s.width, 0.5f);
  EXPECT_FLOAT_EQ(s.length, 2.0f);
  EXPECT_EQ(s.colour.r, 255);
  // 0.5 times 255 is 127.5, cut to 127 and not rounded.
  EXPECT_EQ(s.colour.b, 127);
  EXPECT_EQ(s.count, 7) << "the count truncated";
  EXPECT_EQ(s.taper, 1);
  EXPECT_EQ(s.material, 0) << "an unknown material changes nothing";
  // This object has attached no streamer; the commands reach the one made above through
  // StreamerCurrent.
  Run("FX(ST,MTL_RIBBON)\nFX(ST,PLIES,90)");
  EXPECT_EQ(StreamerCurrent->material, ribbon);
  EXPECT_EQ(StreamerCurrent->count, STREAMER_MAX_POINTS) << "held to the points a streamer has";
}

/*---- sounds ----*/

class MoveSoundTest : public MoveTest {
 protected:
  // The order matters: the fake device has to be in place before SND_Init opens the audio, and
  // SND_Init has to succeed before samples can be loaded.
  void SetUp() override {
    MoveTest::SetUp();
    SND_ResetState();
    FAKEAUDIO_Install();
    Config = ConfigRec{};
    AppState.inputFocus = 1;
    ASSERT_TRUE(SND_Init());
    std::vector<int16_t> samples(4000, 3000);
    std::vector<uint8_t> wav;
    ASSERT_TRUE(WAVW_Encode(22050, 1, samples, &wav));
    ASSERT_NE(SND_LoadWave("SND_HUM", wav.data(), (int32_t)wav.size()), 0);
    ASSERT_NE(SND_LoadWave("SND_DING", wav.data(), (int32_t)wav.size()), 0);
  }
  // The sound state is reset while the fake device is still installed, so that its channels are
  // given up before the device goes.
  void TearDown() override {
    SND_ResetState();
    FAKEAUDIO_Remove();
    MoveTest::TearDown();
  }
  // Goes from the handle to its channel, from there to the buffer, and takes the last Play
  // recorded for that buffer. False as well when the channel is gone or no Play was recorded.
  static bool Looping(int32_t handle) {
    SoundChannel* c = SND_Channel(handle);
    const FakeAudioCall* play = c ? FakeAudio.Last("Play", FAKEAUDIO_BufferId(c->buffer)) : nullptr;
    return play && (play->value & AUDIO_PLAY_LOOPING);
  }
};

TEST_F(MoveSoundTest, SoundsPlayLoopFadeAndSetTheirVolume) {
  Object* obj = Run("SOUND(PLAYL,SND_HUM)");
  ASSERT_NE(obj->attachedSound, 0);
  EXPECT_TRUE(Looping(obj->attachedSound));
  const int32_t first = obj->attachedSound;
  OBJ_Current = obj;
  SCR_RunInline(Text("SOUND(PLAYL,SND_HUM)"));
  // An object holds one attached sound, so a second PLAYL has to stop the first; otherwise that
  // loop would play on with no handle left to stop it.
  EXPECT_NE(obj->attachedSound, first);
  EXPECT_EQ(SND_Channel(first), nullptr) << "the sound attached before is stopped";

  OBJ_Current = obj;
  SCR_RunInline(Text("SOUND(FADEO,1.5)"));
  SoundChannel* c = SND_Channel(obj->attachedSound);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->fadeTarget, 0.0f);
  EXPECT_EQ(c->fadeTime, 1.5f);
  OBJ_Current = obj;
  // The fifth letter of FADE picks the target, O for 0 and U for 1, and the number is the time.
  // Both fades act on the same attached channel, so c stays good.
  SCR_RunInline(Text("SOUND(FADEU,2)\nSND(SETFA,0.75)"));
  EXPECT_EQ(c->fadeTarget, 1.0f);
  EXPECT_EQ(c->fadeTime, 2.0f);
  EXPECT_EQ(c->value, 0.75f);

  // A single play, not attached; the sample named by word 1 itself, with its volume.
  Object* once = Run("SND(PLAY,SND_DING)");
  EXPECT_EQ(once->attachedSound, 0);
  EXPECT_FALSE(Looping(SoundState.lastPlayed->handle));
  Run("SND(SND_DING,0.25)");
  EXPECT_EQ(SoundState.lastPlayed->volume, 0.25f);
  // An object that has played nothing still changes the volume of the sound played last.
  Run("SOUND(VOLUME,0.5)");
  EXPECT_EQ(SoundState.lastPlayed->volume, 0.5f);
  // ATTACH: looped with the seventh letter L, else once.
  Object* attached = Run("SOUND(ATTACHL,SND_HUM)");
  EXPECT_TRUE(Looping(attached->attachedSound));
  Object* plain = Run("SOUND(ATTACH,SND_DING)");
  // A sound played once is not kept on the object, so later commands for an attached sound do not
  // find it.
  EXPECT_EQ(plain->attachedSound, 0);
  // A name that is no sample plays nothing.
  SoundChannel* before = SoundState.lastPlayed;
  Object* missing = Run("SOUND(PLAYL,SND_NONE)\nSOUND(PLAY,SND_NONE)");
  EXPECT_EQ(missing->attachedSound, 0);
  // The last played channel is still the same one, so neither missing name started a sound.
  EXPECT_EQ(SoundState.lastPlayed, before);
}

}  // namespace
