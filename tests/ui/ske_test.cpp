// Sprite skeletons: the text format and its refusals, track interpolation
// and key lookups, adjustments, event texts, the animation clock, entering
// sub-skeletons, blending, and figures drawn on the real device with their
// pixels read back.
#include "ui/ske.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/audio_fake.h"
#include "render/render_fixture.h"
#include "shell/app.h"
#include "shell/maths.h"
#include "sound/snd.h"
#include "tools/lib/wav_write.h"
#include "support/ske_texts.h"
#include "ui_fixture.h"

namespace {

using render_fixture::B;
using render_fixture::G;
using render_fixture::R;

int32_t Load(const std::string& text) { return SKE_LoadText(text.data(), (int32_t)text.size()); }

// A fresh instance with the skeleton and, when given, the animation.
SkeletonInstance Started(const char* skeleton, const char* animation = nullptr) {
  SkeletonInstance in;
  SKE_ResetInstance(&in);
  EXPECT_TRUE(SKE_SetSkeleton(&in, skeleton, animation, 0.0f)) << skeleton;
  return in;
}

class Skeletons : public fixture::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    LOG_Open();
    SKE_Clear();
    SKE_SetEventCallback(nullptr);
    FrameTimer.scaledFrameSeconds = FrameTimer.smoothedFrameSeconds = 0.0f;
    FrameTimer.gameClock = FrameTimer.previousGameClock = 0.0f;
  }
  void TearDown() override {
    SKE_Clear();
    SKE_SetEventCallback(nullptr);
    ShellTest::TearDown();
  }
  std::string Log() { return fixture::ReadFile((dir / "Log.txt").string()); }
};

constexpr const char* kFigure = skefiles::kFigure;

TEST_F(Skeletons, TheTextFormatFillsEveryField) {
  ASSERT_EQ(Load(kFigure), 2);
  const int32_t s = SKE_FindSkeleton("SKE_FIGURE");
  ASSERT_EQ(s, 1);
  EXPECT_EQ(SKE_FindSkeleton("ske_figure"), 0);   // names compare exactly
  const Skeleton& sk = SkeletonTable[s];
  EXPECT_STREQ(sk.events, "HELLO there\n");
  ASSERT_EQ(sk.boneCount, 2);
  const SkeletonBone& body = sk.bones[0];
  EXPECT_EQ(body.id, 1);
  EXPECT_STREQ(body.name, "body");
  EXPECT_STREQ(body.textureName, "TEX_BODY");
  EXPECT_EQ(body.blend, 2);
  EXPECT_FLOAT_EQ(body.cellLeft, 0.25f);
  EXPECT_FLOAT_EQ(body.cellHeight, 0.25f);
  EXPECT_EQ(body.flip, 1);
  EXPECT_FLOAT_EQ(body.halfHeight, 0.2f);
  EXPECT_FLOAT_EQ(body.baseX, 0.5f);
  EXPECT_FLOAT_EQ(body.pivotY, 0.02f);
  EXPECT_FLOAT_EQ(body.baseAngle, 0.5f);
  EXPECT_FLOAT_EQ(body.alpha, 0.9f);
  EXPECT_EQ(body.parent, 0);
  const SkeletonBone& arm = sk.bones[1];
  EXPECT_EQ(arm.parent, 1);
  EXPECT_STREQ(arm.subSkeleton, "SKE_HAND");
  EXPECT_STREQ(arm.subAnimation, "ANI_OPEN");
  EXPECT_FLOAT_EQ(arm.subPhase, 0.25f);
  EXPECT_FLOAT_EQ(arm.subSpeed, 2.0f);
  EXPECT_EQ(arm.subMirror, 1);
  EXPECT_EQ(arm.segmentCount, 2);
  EXPECT_EQ(arm.segmentBones[1], 3);
  EXPECT_EQ(arm.noRotation, 1);
  EXPECT_EQ(arm.hidden, 1);
  // Defaults of what a bone does not say.
  EXPECT_EQ(arm.blend, -1);
  EXPECT_FLOAT_EQ(arm.red, 0.5f);
  EXPECT_FLOAT_EQ(arm.cellWidth, 1.0f);

  const int32_t a = SKE_FindAnimation("ANI_WAVE");
  ASSERT_EQ(a, 1);
  const SkeletonAnimation& an = SkeletonAnimations[a];
  EXPECT_FLOAT_EQ(an.duration, 1.5f);
  EXPECT_EQ(an.loop, 1);
  EXPECT_STREQ(an.events, "#BLEND(0.4)\n");
  ASSERT_EQ(an.keyCount, 2);
  EXPECT_STREQ(an.keys[0].events, "SOU SND_HI\n");
  EXPECT_EQ(an.keys[0].ease, 1);
  EXPECT_FLOAT_EQ(an.keys[1].time, 0.5f);
  const KeyBone* order = SKE_FindKeyBone(&an.keys[0], 1);
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->order, 1);
  const KeyBone* step = SKE_FindKeyBone(&an.keys[1], 2);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->cellStep, 3);
  EXPECT_EQ(step->flip, 5);
  EXPECT_EQ(SKE_FindKeyBone(&an.keys[1], 9), nullptr);
  // One track a bone, its nodes in key order.
  ASSERT_EQ(an.trackCount, 2);
  EXPECT_EQ(an.tracks[0].bone, 1);
  ASSERT_EQ(an.tracks[0].nodeCount, 2);
  EXPECT_EQ(an.tracks[0].nodes[1].key, 1);
  EXPECT_FLOAT_EQ(an.tracks[0].nodes[1].scale, 2.0f);
  EXPECT_EQ(an.tracks[1].nodeCount, 1);
  EXPECT_EQ(SKE_FindBone(s, 2), &sk.bones[1]);
  EXPECT_EQ(SKE_FindBone(s, 7), nullptr);
}

TEST_F(Skeletons, BrokenRecordsAreLeftOutAndTheRestLoad) {
  const std::string good = "SKELETON SKE_OK\n BONE 1 a\nEND\n";
  struct Case {
    const char* text;
    const char* logged;
  } const cases[] = {
      {"SKELETON SKE_X\n BONE 1 a\n BONE 1 b\nEND\n", "two bones with id 1"},
      {"SKELETON SKE_X\n BONE 1 a\n  PARENT 5\nEND\n", "bone 1 has no parent 5"},
      {"SKELETON SKE_X\n BONE 0 a\nEND\n", "a bone with id 0"},
      {"SKELETON SKE_X\n BONE 1 a\n  WOBBLE 3\nEND\n", "unknown word WOBBLE"},
      {"SKELETON SKE_X\n BONE 1 a\n  SIZE 0.1 wide\nEND\n", "SIZE lacks a value"},
      {"SKELETON SKE_X\n BONE 1 a\n  SEGMENTS 21\nEND\n", "SEGMENTS lacks a value"},
      {"SKELETON SKE_X\n PARENT 1\nEND\n", "unknown word PARENT"},
      {"SKELETON SKE_OK\n BONE 1 a\nEND\n", "SKE_OK is there already"},
      {"ANIMATION ANI_X\n KEY 0 0\nEND\n", "ANI_X needs a duration above 0"},
      {"ANIMATION ANI_X\n DURATION 1\n KEY 0.5 0\n KEY 0.25 0\nEND\n", "key times must rise"},
      {"ANIMATION ANI_X\n DURATION 1\n KEY 1.5 0\nEND\n", "key times must rise"},
      {"ANIMATION ANI_X\n DURATION 1\n NODE 1 0 0 0 1\nEND\n", "unknown word NODE"},
      {"ANIMATION ANI_X\n DURATION 1\n KEY 0 0\n NODE 1 0 0\nEND\n", "NODE lacks a value"},
      {"SKELETON SKE_X\n BONE 1 a\n", "the text ends inside a record"},
  };
  for (const Case& c : cases) {
    SKE_Clear();
    ASSERT_EQ(Load(good), 1);
    EXPECT_EQ(Load(c.text), 0) << c.text;
    EXPECT_EQ(SKE_FindSkeleton("SKE_X"), 0) << c.text;
    EXPECT_EQ(SKE_FindAnimation("ANI_X"), 0) << c.text;
    EXPECT_NE(Log().find(c.logged), std::string::npos) << c.text;
  }
  // A broken record between two good ones costs only itself.
  SKE_Clear();
  EXPECT_EQ(Load("SKELETON SKE_A\n BONE 1 a\nEND\nSKELETON SKE_B\n BONE 1 a\n  CELL 1\nEND\n"
                 "ANIMATION ANI_C\n DURATION 2\nEND\n"),
            2);
  EXPECT_NE(SKE_FindSkeleton("SKE_A"), 0);
  EXPECT_EQ(SKE_FindSkeleton("SKE_B"), 0);
  EXPECT_NE(SKE_FindAnimation("ANI_C"), 0);
  // Nothing, or nothing but comments, loads nothing.
  EXPECT_EQ(SKE_LoadText(nullptr, 10), 0);
  EXPECT_EQ(Load("// only a comment"), 0);
  // The text ends at its size, wherever its bytes go on.
  const std::string cut = "SKELETON SKE_CUT\n BONE 1 a\nEND\n";
  EXPECT_EQ(SKE_LoadText(cut.data(), (int32_t)cut.size() - 4), 0);
  EXPECT_EQ(SKE_FindSkeleton("SKE_CUT"), 0);
}

TEST_F(Skeletons, ASkeletonKeepsFiftyBonesAndTheTablesTheirRows) {
  std::string text = "SKELETON SKE_MANY\n";
  for (int i = 1; i <= 60; i++) text += " BONE " + std::to_string(i) + " b\n  SIZE 0.1 0.1\n";
  text += "END\n";
  ASSERT_EQ(Load(text), 1);
  const Skeleton& s = SkeletonTable[SKE_FindSkeleton("SKE_MANY")];
  EXPECT_EQ(s.boneCount, SKE_MAX_BONES);
  EXPECT_EQ(s.bones[SKE_MAX_BONES - 1].id, 50);
  EXPECT_NE(Log().find("SKE_MANY : only 50 bones are kept"), std::string::npos);

  SKE_Clear();
  std::string rows;
  for (int i = 0; i < SKE_MAX_SKELETONS + 5; i++) rows += "SKELETON SKE_" + std::to_string(i) + "\nEND\n";
  EXPECT_EQ(Load(rows), SKE_MAX_SKELETONS - 1);   // row 0 stays empty
  EXPECT_EQ(SkeletonCount, SKE_MAX_SKELETONS);
  EXPECT_NE(Log().find("no room for SKE_249"), std::string::npos);
}

// Bone 1's track: x 0 at key time 0.2 (ease a), x 10 at 0.6 (ease b).
float TrackX(float t, bool loop, int ease0, int ease1) {
  SKE_Clear();
  const std::string text = std::string("ANIMATION ANI_T\n DURATION 1\n") + (loop ? " LOOP\n" : "") +
                           " KEY 0.2 " + std::to_string(ease0) + "\n  NODE 1 0 0 0 1\n KEY 0.6 " +
                           std::to_string(ease1) + "\n  NODE 1 10 0 0 3\nEND\n";
  EXPECT_EQ(Load(text), 1);
  float x, y, a, s;
  SKE_InterpolateTrack(1, SKE_FindAnimation("ANI_T"), t, &x, &y, &a, &s);
  return x;
}

TEST_F(Skeletons, TracksInterpolateWrapEaseAndTurnTheShortWay) {
  struct Case {
    float t;
    bool loop;
    int ease0, ease1;
    float x;
  } const cases[] = {
      {0.4f, false, 0, 0, 5.0f},                               // halfway, no ease
      {0.2f, false, 0, 0, 0.0f},                               // on the first key
      {0.1f, false, 0, 0, 0.0f},                               // before it: the first node
      {0.9f, false, 0, 0, 10.0f},                              // after the last: the last node
      {0.9f, true, 0, 0, 5.0f},                                // looping: from the last at 0.6 to the first at 1.2
      {0.05f, true, 0, 0, 2.5f},                               // and before the first: from -0.4 to 0.2
      {0.3f, false, 0, 1, 10.0f * MATH_EaseOut(0.25f)},        // 0 then 1: out
      {0.3f, false, 2, 2, 10.0f * MATH_EaseOut(0.25f)},
      {0.3f, false, 1, 1, 10.0f * MATH_EaseInOut(0.25f)},      // 1 then 1 or 2: in and out
      {0.3f, false, 3, 2, 10.0f * MATH_EaseInOut(0.25f)},
      {0.3f, false, 1, 0, 10.0f * MATH_EaseIn(0.25f)},         // 1 then 0 or 3: in
      {0.3f, false, 3, 3, 10.0f * MATH_EaseIn(0.25f)},
      {0.3f, false, 2, 0, 2.5f},                               // 2 then 0: none
  };
  for (const Case& c : cases)
    EXPECT_NEAR(TrackX(c.t, c.loop, c.ease0, c.ease1), c.x, 1e-4f)
        << "t " << c.t << " loop " << c.loop << " eases " << c.ease0 << c.ease1;

  float x, y, a, s;
  // No track for the bone, or no such animation: the rest pose.
  SKE_InterpolateTrack(2, SKE_FindAnimation("ANI_T"), 0.4f, &x, &y, &a, &s);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(s, 1.0f);
  SKE_InterpolateTrack(1, 77, 0.4f, &x, &y, &a, &s);
  EXPECT_EQ(s, 1.0f);

  SKE_Clear();
  ASSERT_EQ(Load("ANIMATION ANI_ONE\n DURATION 1\n KEY 0.5 1\n  NODE 1 3 4 0.5 2\nEND\n"
                 "ANIMATION ANI_TURN\n DURATION 1\n KEY 0 0\n  NODE 1 0 0 6.0 1\n KEY 1 0\n  NODE 1 0 0 0.2 1\nEND\n"
                 "ANIMATION ANI_SAME\n DURATION 1\n KEY 0.5 0\n  NODE 1 1 0 0 1\n KEY 0.5 0\n  NODE 1 9 0 0 1\nEND\n"),
            3);
  // One node: its values at every time, looping or not.
  for (float t : {0.0f, 0.5f, 1.0f}) {
    SKE_InterpolateTrack(1, SKE_FindAnimation("ANI_ONE"), t, &x, &y, &a, &s);
    EXPECT_FLOAT_EQ(x, 3.0f);
    EXPECT_FLOAT_EQ(y, 4.0f);
    EXPECT_FLOAT_EQ(s, 2.0f);
  }
  // 6.0 to 0.2 turns on through 2 pi, never back across 5.8 radians.
  SKE_InterpolateTrack(1, SKE_FindAnimation("ANI_TURN"), 0.5f, &x, &y, &a, &s);
  EXPECT_NEAR(a, (6.0f + 0.2f + MATH_TWO_PI) * 0.5f, 1e-4f);
  // Two keys at one time: no division by their span of 0.
  SKE_InterpolateTrack(1, SKE_FindAnimation("ANI_SAME"), 0.5f, &x, &y, &a, &s);
  EXPECT_TRUE(std::isfinite(x));
  EXPECT_FLOAT_EQ(x, 9.0f);   // the last node at that time, nothing crossed
}

TEST_F(Skeletons, KeysAreFoundBySpanAndByNearness) {
  ASSERT_EQ(Load("ANIMATION ANI_K\n DURATION 1\n KEY 0.2 0\n KEY 0.4 0\n KEY 0.8 0\nEND\n"
                 "ANIMATION ANI_L\n DURATION 1\n LOOP\n KEY 0.2 0\n KEY 0.4 0\n KEY 0.8 0\nEND\n"
                 "ANIMATION ANI_E\n DURATION 1\nEND\n"
                 "ANIMATION ANI_1\n DURATION 1\n KEY 0.6 0\nEND\n"),
            4);
  const int32_t k = SKE_FindAnimation("ANI_K"), l = SKE_FindAnimation("ANI_L");
  struct Case {
    float t;
    int32_t at, nearestOnce, nearestLooping;
  } const cases[] = {
      {0.1f, -1, 0, 0},    // before the first key: the looping one wraps 0.8 -> 1.2, and 0.1 is past its middle
      {0.0f, -1, 0, 2},    // no nearer the first than the last across the wrap
      {0.2f, 0, 0, 0},  {0.29f, 0, 0, 0}, {0.31f, 0, 1, 1}, {0.55f, 1, 1, 1},
      {0.65f, 1, 2, 2}, {0.9f, 2, 2, 2},  {1.0f, 2, 2, 2},  // past the last: the looping one looks to the first at 1.2
      {0.99f, 2, 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SKE_FindKeyAt(k, c.t), c.at) << c.t;
    EXPECT_EQ(SKE_NearestKey(k, c.t), c.nearestOnce) << c.t;
    EXPECT_EQ(SKE_NearestKey(l, c.t), c.nearestLooping) << c.t;
  }
  EXPECT_EQ(SKE_NearestKey(l, 1.05f), 0);   // past the last key's span middle at 1.0
  EXPECT_EQ(SKE_NearestKey(SKE_FindAnimation("ANI_E"), 0.5f), -1);
  EXPECT_EQ(SKE_FindKeyAt(SKE_FindAnimation("ANI_E"), 0.5f), -1);
  EXPECT_EQ(SKE_NearestKey(SKE_FindAnimation("ANI_1"), 0.1f), 0);
  EXPECT_EQ(SKE_NearestKey(0, 0.5f), -1);
}

TEST_F(Skeletons, AdjustmentsAreKeptInOrderAndCapped) {
  SkeletonInstance in;
  SKE_ResetInstance(&in);
  for (int32_t i = 0; i < SKE_MAX_ADJUSTS; i++) ASSERT_NE(SKE_GetAdjust(&in, i, SKE_ADJ_CELL_STEP), nullptr);
  EXPECT_EQ(SKE_GetAdjust(&in, 99, SKE_ADJ_CELL_STEP), nullptr);   // the 21st
  EXPECT_EQ(SKE_GetAdjust(&in, 4, SKE_ADJ_CELL_STEP), &in.adjusts[4]);   // an existing one is found
  EXPECT_LT(in.adjusts[3].stamp, in.adjusts[4].stamp);
  in.adjusts[1].type = SKE_ADJ_FINISHED;
  in.adjusts[5].type = SKE_ADJ_FINISHED;
  SKE_CompactAdjusts(&in);
  ASSERT_EQ(in.adjustCount, SKE_MAX_ADJUSTS - 2);
  const int32_t order[] = {0, 2, 3, 4, 6, 7};
  for (int32_t i = 0; i < 6; i++) EXPECT_EQ(in.adjusts[i].bone, order[i]);

  // A bone's own animation: the one before is kept to blend from; asking
  // for none while none plays ends the adjustment.
  SKE_ResetInstance(&in);
  SKE_SetAdjust(&in, 3, 0, SKE_LOOP, 0.5f, false);
  ASSERT_EQ(in.adjustCount, 1);
  EXPECT_EQ(in.adjusts[0].type, SKE_ADJ_FINISHED);
  SKE_CompactAdjusts(&in);
  SKE_SetAdjust(&in, 3, 7, SKE_FREEZE, 0.5f, false);
  in.adjusts[0].b = 0.75f;
  SKE_SetAdjust(&in, 3, 7, SKE_ONCE, 0.1f, false);   // the same, not forced: nothing
  EXPECT_EQ(in.adjusts[0].loopMode, SKE_FREEZE);
  SKE_SetAdjust(&in, 3, 8, SKE_ONCE, 0.25f, false);
  const BoneAdjustment& a = in.adjusts[0];
  EXPECT_EQ((int32_t)a.a, 8);
  EXPECT_EQ(a.b, 0.0f);
  EXPECT_EQ(a.previousAnimation, 7);
  EXPECT_EQ(a.previousTime, 0.75f);
  EXPECT_EQ(a.blendLength, 0.25f);
  EXPECT_EQ(a.loopMode, SKE_ONCE);
}

std::vector<std::string> Heard;
void Hear(const char* word) {
  Heard.push_back(std::string(word) + (SKE_EventInstance ? "+" : "-"));
}

TEST_F(Skeletons, EventLinesDispatchOnTheirFirstWord) {
  ASSERT_EQ(Load("SKELETON SKE_TOP\n BONE 1 body\n BONE 2 hand\n  PARENT 1\n  ATTACH SKE_SUB - 0 1\n"
                 " BONE 3 Hand\n  PARENT 1\nEND\n"
                 "SKELETON SKE_SUB\n BONE 1 hand\n  ATTACH SKE_TIP - 0 1\nEND\n"
                 "SKELETON SKE_TIP\n BONE 9 HAND\nEND\n"
                 "ANIMATION ANI_WAVE\n DURATION 1\nEND\nANIMATION ANI_GRAB\n DURATION 1\nEND\n"
                 "ANIMATION ANI_PING\n DURATION 1\n EVENT \"pla pong\"\nEND\n"
                 "ANIMATION ANI_PONG\n DURATION 1\n EVENT \"PLA PING\"\nEND\n"),
            7);
  SKE_SetEventCallback(Hear);
  Heard.clear();
  SkeletonInstance in = Started("top");
  SKE_RunEvents("pla wave\nFLASH now\n\r\n  something else\nADJ_Play hand\nADJ_Play hand nothing\n", &in);
  EXPECT_EQ(in.animation, SKE_FindAnimation("ANI_WAVE"));
  // Unknown lines reach the callback with their first word in capitals; FLA reaches nothing.
  EXPECT_EQ(Heard, std::vector<std::string>{"SOMETHING+"});
  // An ADJ_Play with only a bone, or an animation that does not exist, does nothing.
  EXPECT_EQ(in.adjustCount, 0);
  // The bones of that name (any case) that carry a sub-skeleton, through the attached ones.
  SKE_RunEvents("ADJ_Play HAND grab Loop", &in);
  ASSERT_EQ(in.adjustCount, 2);
  EXPECT_EQ(in.adjusts[0].bone, 2);
  EXPECT_EQ(in.adjusts[1].bone, 1);   // SKE_SUB's hand; SKE_TIP's has no sub-skeleton
  EXPECT_EQ((int32_t)in.adjusts[0].a, SKE_FindAnimation("ANI_GRAB"));
  EXPECT_EQ(in.adjusts[0].loopMode, SKE_LOOP);
  EXPECT_FLOAT_EQ(in.adjusts[0].blendLength, 0.5f);   // no blend given: half a second
  SKE_RunEvents("ADJ_Play hand wave Freeze 0.2\nADJ_PLAY body grab Other\n", &in);
  EXPECT_EQ(in.adjusts[0].loopMode, SKE_FREEZE);
  EXPECT_FLOAT_EQ(in.adjusts[0].blendLength, 0.2f);
  EXPECT_EQ(in.adjustCount, 2);   // the body carries nothing
  // Without an instance only the sample and the callback lines act.
  Heard.clear();
  SKE_RunEvents("PLA GRAB\nBEEP\n", nullptr);
  EXPECT_EQ(Heard, std::vector<std::string>{"BEEP-"});
  EXPECT_EQ(in.animation, SKE_FindAnimation("ANI_WAVE"));
  // Two animations whose texts start each other end; one of them plays.
  SKE_RunEvents("PLA ping", &in);
  EXPECT_TRUE(in.animation == SKE_FindAnimation("ANI_PING") || in.animation == SKE_FindAnimation("ANI_PONG"));
  // A skeleton's own events run when it is set.
  Heard.clear();
  ASSERT_EQ(Load("SKELETON SKE_TALK\n EVENT \"HELLO\"\nEND\n"), 1);
  const SkeletonInstance talk = Started("talk");
  EXPECT_EQ(Heard, std::vector<std::string>{"HELLO+"});
  EXPECT_EQ(talk.skeleton, SKE_FindSkeleton("SKE_TALK"));
}

TEST_F(Skeletons, SoundLinesPlayTheSampleOnce) {
  ui_fixture::StartFakeSound();
  std::vector<uint8_t> wav;
  ASSERT_TRUE(WAVW_Encode(22050, 1, std::vector<int16_t>(2000, 3000), &wav));
  ASSERT_NE(SND_LoadWave("SND_CHIME", wav.data(), (int32_t)wav.size()), 0);
  SKE_RunEvents("sou snd_chime", nullptr);
  ASSERT_NE(SoundState.lastPlayed, nullptr);
  EXPECT_STREQ(SoundState.lastPlayed->sample->name, "SND_CHIME");
  EXPECT_FLOAT_EQ(SoundState.lastPlayed->volume, 1.0f);
  ui_fixture::StopFakeSound();
}

TEST_F(Skeletons, TheClockEndsOneShotsLoopsOthersAndFiresKeyEvents) {
  ASSERT_EQ(Load("SKELETON SKE_S\n BONE 1 b\nEND\n"
                 "ANIMATION ANI_ONCE\n DURATION 2\n KEY 0 0\n KEY 0.5 0\n  EVENT \"HALF\"\nEND\n"
                 "ANIMATION ANI_AGAIN\n DURATION 1\n LOOP\n KEY 0 0\n  EVENT \"TOP\"\n KEY 0.5 0\nEND\n"),
            3);
  SKE_SetEventCallback(Hear);
  Heard.clear();
  SkeletonInstance once = Started("s", "once");
  FrameTimer.scaledFrameSeconds = 0.5f;
  SKE_Update(&once, true);
  EXPECT_FLOAT_EQ(once.time, 0.25f);
  EXPECT_TRUE(Heard.empty());
  SKE_Update(&once, true);
  EXPECT_EQ(Heard, std::vector<std::string>{"HALF+"});   // entered the second key's span
  SKE_Update(&once, true);
  SKE_Update(&once, true);
  EXPECT_FLOAT_EQ(once.time, 1.0f);
  EXPECT_EQ(once.loops, SKE_STOPPED);
  SKE_Update(&once, true);   // stays on its last pose
  EXPECT_FLOAT_EQ(once.time, 1.0f);
  EXPECT_EQ(Heard.size(), 1u);

  Heard.clear();
  SkeletonInstance again = Started("s", "again");
  again.speed = 2.0f;
  FrameTimer.scaledFrameSeconds = 0.3f;
  SKE_Update(&again, true);   // 0.6
  SKE_Update(&again, true);   // 1.2 -> 0.2, a loop done, back in the first key's span
  EXPECT_NEAR(again.time, 0.2f, 1e-5f);
  EXPECT_EQ(again.loops, 1);
  EXPECT_EQ(Heard, std::vector<std::string>{"TOP+"});
}

TEST_F(Skeletons, SubSkeletonsAreEnteredToDepthFiveAndNeverIntoThemselves) {
  std::string chain;
  for (int i = 1; i <= 7; i++)
    chain += "SKELETON SKE_C" + std::to_string(i) + "\n BONE 1 b\n  ATTACH SKE_C" + std::to_string(i + 1) +
             " - 0 1\nEND\n";
  chain += "SKELETON SKE_SELF\n BONE 1 b\n  ATTACH SKE_SELF - 0 1\nEND\n";
  ASSERT_EQ(Load(chain), 8);
  int32_t entered = 0;
  for (int i = 1; i <= 7; i++) {
    const SkeletonBone* b = &SkeletonTable[SKE_FindSkeleton(("SKE_C" + std::to_string(i)).c_str())].bones[0];
    entered += SKE_PushSkeleton(b) != 0;
  }
  EXPECT_EQ(entered, SKE_MAX_DEPTH);   // C2..C6 entered, C7 refused; C8 does not exist
  EXPECT_EQ(SkeDepth, SKE_MAX_DEPTH);
  for (int i = 0; i < 7; i++) SKE_PopSkeleton();
  EXPECT_EQ(SkeDepth, 0);
  const SkeletonBone* self = &SkeletonTable[SKE_FindSkeleton("SKE_SELF")].bones[0];
  EXPECT_NE(SKE_PushSkeleton(self), 0);
  EXPECT_EQ(SKE_PushSkeleton(self), 0);
  SKE_PopSkeleton();
  // Drawn, the self-attached skeleton stops at the refusal.
  SkeletonInstance in = Started("self");
  SKE_Update(&in, true);
  EXPECT_EQ(SkeDepth, 0);
  EXPECT_EQ(SkeSpriteCount, 0);   // its only bone carries a skeleton: nothing of its own to draw
}

TEST_F(Skeletons, EnteringABoneHandsOnColourAngleAndSize) {
  ASSERT_EQ(Load("SKELETON SKE_P\n BONE 1 b\n  SIZE 0.1 0.2\n  COLOUR 1 0.5 0.25 0.5\n  ATTACH SKE_Q - 0 1\n"
                 "  MIRROR\nEND\nSKELETON SKE_Q\nEND\n"),
            2);
  SKE_SetPosition(Vector{1, 2, 0});
  SKE_SetScale(2.0f);
  SKE_SetColour(0.5f, 0.5f, 0.5f, 1.0f);
  SKE_BuildMatrix();
  SkeletonBone& b = SkeletonTable[SKE_FindSkeleton("SKE_P")].bones[0];
  b.x = 0.1f, b.y = 0.0f, b.angle = 0.3f, b.scale = 1.5f;
  ASSERT_NE(SKE_PushSkeleton(&b), 0);
  EXPECT_FLOAT_EQ(SkePlacement.colour[0], 1.0f);    // 0.5 x 1 x 2
  EXPECT_FLOAT_EQ(SkePlacement.colour[2], 0.25f);
  EXPECT_FLOAT_EQ(SkePlacement.colour[3], 0.5f);
  EXPECT_FLOAT_EQ(SkePlacement.angle, 0.3f);
  EXPECT_NEAR(SkePlacement.position.x, 1.2f, 1e-5f);   // the bone's centre through the sprite matrix
  EXPECT_NEAR(SkePlacement.position.y, 2.0f, 1e-5f);
  EXPECT_NEAR(SkePlacement.scale.x, 0.1f * 2 * 1.5f * 2, 1e-5f);
  EXPECT_NEAR(SkePlacement.scale.y, 0.2f * 2 * 1.5f * 2, 1e-5f);
  EXPECT_EQ(SkePlacement.mirrorAcross, 1);
  SKE_PopSkeleton();
  EXPECT_FLOAT_EQ(SkePlacement.colour[0], 0.5f);
  EXPECT_EQ(SkePlacement.mirrorAcross, 0);
  EXPECT_FLOAT_EQ(SkePlacement.scale.x, 2.0f);
}

TEST_F(Skeletons, PlayingBlendsFromThePoseThatWasShowing) {
  ASSERT_EQ(Load("SKELETON SKE_B\n BONE 1 b\nEND\n"
                 "ANIMATION ANI_LEFT\n DURATION 1\n EVENT \"#blend(0.4)\"\n KEY 0 0\n  NODE 1 0 0 0 1\nEND\n"
                 "ANIMATION ANI_RIGHT\n DURATION 1\n KEY 0 0\n  NODE 1 4 2 1 3\nEND\n"
                 "ANIMATION ANI_UP\n DURATION 1\n KEY 0 0\n  NODE 1 0 -2 0 1\nEND\n"),
            4);
  SkeletonInstance in = Started("b", "left");
  EXPECT_EQ(in.blendLength, 0.0f);   // set without a blend
  FrameTimer.scaledFrameSeconds = 0.0f;
  SKE_Update(&in, true);
  // A negative blend takes the current animation's #BLEND time.
  ASSERT_TRUE(SKE_PlayAnim(&in, "right", -1.0f, false));
  EXPECT_FLOAT_EQ(in.blendLength, 0.4f);
  EXPECT_FALSE(SKE_PlayAnim(&in, "right", -1.0f, false));   // already playing
  EXPECT_FALSE(SKE_PlayAnim(&in, "nowhere", 0.2f, true));
  const SkeletonBone& b = SkeletonTable[in.skeleton].bones[0];
  in.blendElapsed = 0.2f;   // halfway
  SKE_Blend(&in);
  EXPECT_NEAR(b.x, 2.0f, 1e-5f);
  EXPECT_NEAR(b.y, 1.0f, 1e-5f);
  EXPECT_NEAR(b.angle, 0.5f, 1e-5f);
  EXPECT_NEAR(b.scale, 2.0f, 1e-5f);
  // The blend runs out with the frames.
  FrameTimer.scaledFrameSeconds = 0.25f;
  SKE_Update(&in, true);   // drawn halfway, then the blend is over
  EXPECT_EQ(in.blendLength, 0.0f);
  SKE_Update(&in, true);
  EXPECT_FLOAT_EQ(b.x, 4.0f);
  // Without #BLEND the blend is a quarter of a second.
  ASSERT_TRUE(SKE_PlayAnim(&in, "up", -1.0f, false));
  EXPECT_FLOAT_EQ(in.blendLength, SKE_DEFAULT_BLEND);
}

TEST_F(Skeletons, ChildrenHangFromTheirParentsRectangle) {
  ASSERT_EQ(Load("SKELETON SKE_ARM\n BONE 1 upper\n  SIZE 0.1 0.05\n  BASE 1 2\n"
                 " BONE 2 lower\n  PARENT 1\n  BASE 1 0.5\n  ANGLE 0.25\n"
                 " BONE 3 stiff\n  PARENT 2\n  NOROTATION\n  ANGLE 0.1\nEND\n"
                 "ANIMATION ANI_BEND\n DURATION 1\n KEY 0 0\n  NODE 1 0 0 1.5707964 2\n  NODE 2 0 0 0.5 1\nEND\n"),
            2);
  SkeletonInstance in = Started("arm", "bend");
  SKE_Update(&in, false);
  const Skeleton& s = SkeletonTable[in.skeleton];
  const SkeletonBone &upper = s.bones[0], &lower = s.bones[1], &stiff = s.bones[2];
  EXPECT_FLOAT_EQ(upper.x, 1.0f);
  EXPECT_FLOAT_EQ(upper.y, 2.0f);
  EXPECT_FLOAT_EQ(upper.scale, 2.0f);
  // The middle of the upper bone's right edge, turned a quarter: below its centre.
  EXPECT_NEAR(lower.x, 1.0f, 1e-5f);
  EXPECT_NEAR(lower.y, 2.0f + 0.1f * 2.0f, 1e-5f);
  EXPECT_NEAR(lower.angle, 1.5707964f + 0.25f + 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(lower.scale, 2.0f);   // the parent's scale carries on
  EXPECT_FLOAT_EQ(stiff.angle, 0.1f);   // its own angle, not its parent's
}

/*---- drawn on the real device ----*/

class SkeletonPixels : public render_fixture::RealDeviceTest {
 protected:
  void SetUp() override {
    RealDeviceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SKE_Clear();
    const std::vector<uint8_t> red = render_fixture::SolidPPM(4, 4, 255, 0, 0);
    const std::vector<uint8_t> green = render_fixture::SolidPPM(4, 4, 0, 255, 0);
    ASSERT_NE(TEX_Load("TEX_RED", red.data(), (int32_t)red.size()), 0);
    ASSERT_NE(TEX_Load("TEX_GREEN", green.data(), (int32_t)green.size()), 0);
    FrameTimer.scaledFrameSeconds = 0.0f;
  }
  void TearDown() override {
    SKE_Clear();
    RealDeviceTest::TearDown();
  }
  // One frame of the instance placed at (x, y) of the screen, in skeleton units.
  std::vector<uint32_t> DrawAt(SkeletonInstance& in, float x, float y, bool mirror = false) {
    BeginFrame();
    SKE_SetPosition(Vector{x * (float)W / (float)H, y, 0.0f});
    SKE_SetFlipX(mirror);
    SKE_UpdateAndDraw(&in, true, true);
    EndFrame();
    return Pixels();
  }
};

TEST_F(SkeletonPixels, BonesDrawWhereTheyArePosedInDrawOrder) {
  // A red square and a green one over its right half; a key moves the red one later.
  ASSERT_EQ(Load("SKELETON SKE_TWO\n BONE 1 red\n  TEXTURE TEX_RED\n  SIZE 0.2 0.2\n"
                 " BONE 2 green\n  TEXTURE TEX_GREEN\n  SIZE 0.2 0.2\n  BASE 0.2 0\n"
                 " BONE 3 ghost\n  TEXTURE TEX_RED\n  HIDDEN\n  BASE -0.6 0\nEND\n"
                 "ANIMATION ANI_SWAP\n DURATION 1\n KEY 0 0\n  ORDER 1 5\nEND\n"),
            2);
  SkeletonInstance in = Started("two");
  const std::vector<uint32_t> p = DrawAt(in, 0.5f, 0.5f);
  // Skeleton units are screen heights: the red square spans 0.4 H about the centre.
  const int cx = (int)W / 2, cy = (int)H / 2, d = (int)(0.2f * H);
  EXPECT_GT(R(At(p, cx - d + 3, cy)), 200);
  EXPECT_LT(G(At(p, cx - d + 3, cy)), 50);
  EXPECT_GT(G(At(p, cx + 3, cy)), 200) << "the later bone covers the earlier";
  EXPECT_GT(G(At(p, cx + 2 * d - 3, cy)), 200);
  EXPECT_EQ(At(p, cx - 3 * d, cy) & 0xFFFFFF, 0u) << "a hidden bone draws nothing";
  EXPECT_EQ(At(p, cx, cy - d - 3) & 0xFFFFFF, 0u);

  ASSERT_TRUE(SKE_PlayAnim(&in, "swap", 0.0f, false));
  const std::vector<uint32_t> swapped = DrawAt(in, 0.5f, 0.5f);
  EXPECT_GT(R(At(swapped, cx + 3, cy)), 200) << "moved later in the order, the red bone is on top";
  // Mirrored across, the green half lies to the left; turned quads still draw.
  in = Started("two");
  const std::vector<uint32_t> mirrored = DrawAt(in, 0.5f, 0.5f, true);
  EXPECT_GT(G(At(mirrored, cx - 2 * d + 3, cy)), 200);
  EXPECT_EQ(At(mirrored, cx + 2 * d - 3, cy) & 0xFFFFFF, 0u);
}

TEST_F(SkeletonPixels, CellStepsWalkTheSheetAndFlipsMirrorIt) {
  ASSERT_EQ(Load("SKELETON SKE_CELL\n BONE 1 b\n  TEXTURE TEX_RED\n  CELL 0.5 0 0.25 0.5\n  FLIP 1\nEND\n"
                 "ANIMATION ANI_STEP\n DURATION 1\n KEY 0 0\n  STEP 1 3\n  KEYFLIP 1 3\nEND\n"),
            2);
  SkeletonInstance in = Started("cell");
  SKE_Update(&in, true);
  ASSERT_EQ(SkeSpriteCount, 1);
  const PNCT_Vect* c = SkeSprites[0].corners;
  EXPECT_FLOAT_EQ(c[0].u, 0.75f);   // mirrored across: the left corner takes the right edge
  EXPECT_FLOAT_EQ(c[1].u, 0.5f);
  EXPECT_FLOAT_EQ(c[0].v, 0.0f);
  EXPECT_EQ(SkeSprites[0].texture, TEX_Find("TEX_RED"));
  EXPECT_EQ(SkeSprites[0].blend, -1);
  // Step 3 of a quarter-wide cell from 0.5: 1.25, so the next row's 0.25;
  // the key's flips toggle across back off and down on.
  ASSERT_TRUE(SKE_PlayAnim(&in, "step", 0.0f, false));
  SKE_Update(&in, true);
  EXPECT_FLOAT_EQ(c[0].u, 0.25f);
  EXPECT_FLOAT_EQ(c[1].u, 0.5f);
  EXPECT_FLOAT_EQ(c[0].v, 1.0f);
  EXPECT_FLOAT_EQ(c[2].v, 0.5f);
  // A cell step adjustment gives way to the key's step; a set cell to any step.
  BoneAdjustment* cell = SKE_GetAdjust(&in, 1, SKE_ADJ_CELL);
  cell->a = 0.125f, cell->b = 0.25f;
  SKE_Update(&in, true);
  EXPECT_FLOAT_EQ(c[0].v, 1.0f);   // still the key's step
  in.animation = 0;
  SKE_Update(&in, true);
  EXPECT_FLOAT_EQ(c[1].u, 0.125f);   // flipped across: the right corner holds the left edge
  EXPECT_FLOAT_EQ(c[0].v, 0.25f);
}

}  // namespace
