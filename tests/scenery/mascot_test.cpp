// The mascot: its reaction requests, voice lines and heading sums, the
// cue tables its callers use; and the real Tobbo of the built archive
// (chunk, models, animations, voices) run by the scheduler under fixed frame
// times: the walk reaching its places, reactions started by a match and
// ending, the voice line of each event and silence in other languages, and
// every animation he plays present.
#include "scenery/mascot.h"

#include "scenery/room.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/rules.h"
#include "board/services.h"
#include "effects/pup.h"
#include "game/game.h"
#include "platform/audio_fake.h"
#include "render/mesh.h"
#include "render/render_fixture.h"
#include "render/view.h"
#include "script/scr.h"
#include "shell/lmo.h"
#include "shell/maths.h"
#include "sound/snd.h"
#include "support/board_bench.h"
#include "support/world.h"
#include "tools/lib/voice_prep.h"
#include "tools/lib/wav_write.h"
#include "ui/lang.h"
#include "world/area.h"
#include "world/group.h"
#include "world/leech.h"
#include "world/lvl.h"
#include "world/obj.h"
#include "world/worldhooks.h"

namespace {

namespace fs = std::filesystem;

constexpr float kFrame = 1.0f / 60.0f;

// The body's reaction animations and the others it plays, by name.
const char* const kBodyAnims[] = {
    "PAN_TOBBO_IDLE01", "PAN_TOBBO_WALK",     "PAN_TOBBO_TURNING",  "PAN_TOBBO_STRETCH01", "PAN_TOBBO_STRETCH02",
    "PAN_TOBBO_FINE",   "PAN_TOBBO_GOOD",     "PAN_TOBBO_GREAT",    "PAN_TOBBO_AWESOME",   "PAN_TOBBO_OHOH",
    "PAN_TOBBO_HURRY",  "PAN_TOBBO_GETREADY", "PAN_TOBBO_GO",       "PAN_TOBBO_5",         "PAN_TOBBO_4",
    "PAN_TOBBO_3",      "PAN_TOBBO_2",        "PAN_TOBBO_1",        "PAN_TOBBO_TRYBONUS",  "PAN_TOBBO_DOINGGREAT",
    "PAN_TOBBO_WHAT",
};
const char* const kHeadAnims[] = {"PAN_TOBBO_HEAD_IDLE01", "PAN_TOBBO_HEAD_TALK01", "PAN_TOBBO_HEAD_TALK02",
                                  "PAN_TOBBO_HEAD_TALK03", "PAN_TOBBO_HEAD_TALK04"};
// Voice lines other modules ask for by name, and those only looked up.
const char* const kVoices[] = {
    "SND_V_GREAT",      "SND_V_NICEONE",  "SND_V_WOW",    "SND_V_AMAZING",  "SND_V_OHOH",     "SND_V_HURRY",
    "SND_V_GO",         "SND_V_5",        "SND_V_4",      "SND_V_3",        "SND_V_2",        "SND_V_1",
    "SND_V_TRYBONUS",   "SND_V_DOINGGREAT", "SND_V_DOINGAWESOME", "SND_V_WHAT", "SND_V_INCOMING", "SND_V_OHWELL",
    "SND_V_OKAY",       "SND_V_GETREADY", "SND_V_HISCORE", "SND_V_GOOD",     "SND_V_FINE",     "SND_V_AWESOME",
};

bool Skipped(const char* voice) {
  for (const char* s : {"SND_V_GREAT", "SND_V_NICEONE", "SND_V_GOOD", "SND_V_FINE", "SND_V_AWESOME"})
    if (voice && std::strcmp(voice, s) == 0) return true;
  return false;
}

float Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Distance(const Vector& a, const Vector& b) {
  const Vector d{a.x - b.x, a.y - b.y, a.z - b.z};
  return std::sqrt(Dot(d, d));
}

// Sound on the recording fake; the world, the puppets and the mascot at
// their start; the frame time fixed; arcade play in English.
class MascotTest : public render_fixture::RenderTest {
protected:
  uint32_t randState = 0;

  void SetUp() override {
    RenderTest::SetUp();
    randState = MATH_TestGetRandState();
    SND_ResetState();
    FAKEAUDIO_Install();
    AppState.active = AppState.renderEnabled = AppState.inputFocus = 1;
    ASSERT_TRUE(SND_Init());
    WORLD_ResetHooks();
    OBJ_InitLists();
    OBJ_Current = OBJ_Running = OBJ_Newest = OBJ_Player = nullptr;
    SCR_Init();
    PUP_Reset();
    LEECH_Reset();
    LVL_TestForgetAll();
    LVL_Reset();
    AREA_Reset();
    RoomState = RoomStateRec{};
    MascotState = MascotStateRec{};
    PlayState = PlayStateRec{};
    GameKind = 3;
    LANG_Id = 0;
    ViewCamera = ViewCameraRec{};
    SetFrame(kFrame);
  }

  void TearDown() override {
    SCR_ClearRoutines();
    OBJ_DestroyAll();
    LEECH_Clear();
    LVL_TestForgetAll();
    AREA_Shutdown();
    PUP_Reset();
    LMO_Shutdown();
    LMO_ResetFileTypes();
    SND_ResetState();
    FAKEAUDIO_Remove();
    BOARD_ResetServices();
    RoomState = RoomStateRec{};
    MascotState = MascotStateRec{};
    PlayState = PlayStateRec{};
    GameKind = 0;
    LANG_Id = 0;
    MATH_TestSetRandState(randState);
    FrameTimer.scaledFrameSeconds = FrameTimer.smoothedFrameSeconds = 0;
    RenderTest::TearDown();
  }

  static void SetFrame(float seconds) { FrameTimer.scaledFrameSeconds = FrameTimer.smoothedFrameSeconds = seconds; }

  // The game's own Tobbo: chunks, models, animations and voice lines of the
  // built archive, loaded as start-up loads them.
  void LoadContent() {
    LMO_ResetFileTypes();
    ASSERT_TRUE(LMO_OpenArchive(ZEMBROLA_BINARY_DIR "/Zembrola.lmo", true));
    ASSERT_GT(LmoArchiveCount, 0) << "the content build made no archive";
    ASSERT_TRUE(LMO_LoadType("BFM", LMO_LoadBFM, 1));
    ASSERT_TRUE(LMO_LoadType("PAN", LMO_LoadPAN, 1));
    ASSERT_TRUE(LMO_LoadType("SND", LMO_LoadSND, 0));
    ASSERT_TRUE(LMO_LoadType("LVL", GAME_OnLvlChunk, 1));
    ASSERT_NE(LVL_FindByName("TOBBO"), nullptr);
  }

  // The mascot made as the room makes it; its objects are marked so that
  // the restricted pass runs them alone (a board bench's blocks stay out).
  void Spawn() {
    ASSERT_TRUE(MASCOT_Spawn(1));
    for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next)
      if (o->group || o->process == MASCOT_MoodProcess) o->flags |= DFG_RENDER;
  }

  // One frame of the world as the frame order runs it.
  static void Frame() {
    LEECH_Update(true);
    OBJ_UpdateAll(true);
    LEECH_Update(false);
    PUP_UpdateAll();
  }
  static void Frames(int n) {
    for (int i = 0; i < n; i++) Frame();
  }
  // Frames until the condition holds; false when it does not within the limit.
  template <typename F>
  static bool FramesUntil(F condition, int limit) {
    for (int i = 0; i < limit; i++) {
      if (condition()) return true;
      Frame();
    }
    return condition();
  }

  static Object* Part(const char* word) {
    for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next)
      if (o->tmpl && o->state != OBJ_STATE_DYING && std::strncmp(o->tmpl->item.name, word, std::strlen(word)) == 0)
        return o;
    return nullptr;
  }
  static Object* Mood() {
    for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next)
      if (o->process == MASCOT_MoodProcess) return o;
    return nullptr;
  }
  static bool Plays(const char* word, const char* anim) {
    const Object* o = Part(word);
    return o && o->puppet && o->puppet->animation != 0 && o->puppet->animation == PUP_FindAnim(anim);
  }
  static const char* LastVoice() {
    const SoundChannel* c = SoundState.lastPlayed;
    return c && c->sample ? c->sample->name : "";
  }
  // The body standing after its first frames and the mood object's first
  // wait (which the tests keep away from by holding the intro).
  void StandReady() {
    Spawn();
    PlayState.transitionLevel = 1.0f;   // no walk: the mascot stays facing the board
    ASSERT_TRUE(FramesUntil([] { return MascotState.standing != 0; }, 30));
  }
};

/*---- requests, lines and headings ----*/

TEST_F(MascotTest, AReactionOfLowerPriorityIsDroppedAndTheLaterOfTwoWaits) {
  struct Case {
    const char* name;
    int32_t current;
    std::vector<int32_t> asked;
    int32_t pending;   // after the requests
  } cases[] = {
      {"nothing current takes any", 0, {1}, 1},
      {"lower priority is dropped", 9, {1}, -1},
      {"equal priority waits", 9, {10}, 10},
      {"higher priority waits", 9, {22}, 22},
      {"two before the mascot stops: the later", 0, {2, 4}, 4},
      {"a dropped one leaves the earlier pending", 9, {10, 1}, 10},
      {"ids outside the table are ignored", 0, {-1, 24, 100}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MascotState = MascotStateRec{};
    MascotState.current = c.current;
    for (int32_t id : c.asked) MASCOT_React(id);
    EXPECT_EQ(MascotState.pending, c.pending);
    EXPECT_EQ(MascotState.requested != 0, c.pending != -1);
    EXPECT_EQ(MascotState.current, c.current) << "a request never ends the current reaction";
  }
}

TEST_F(MascotTest, TheReactionTableIsWholeAndInOrder) {
  for (int32_t i = 0; i < MASCOT_REACTIONS; i++) {
    const MascotReaction& r = MascotReactions[i];
    EXPECT_EQ(r.id, i);
    EXPECT_NE(r.bodyAnim, nullptr) << i;
    EXPECT_TRUE(r.look >= MASCOT_LOOK_BODY && r.look <= MASCOT_LOOK_CAMERA) << i;
  }
  EXPECT_EQ(MascotReactions[MASCOT_REACT_INCOMING].priority, 100);
  EXPECT_STREQ(MascotReactions[MASCOT_REACT_MATCH4].voice, "SND_V_GREAT");
  EXPECT_EQ(MascotReactions[MASCOT_REACT_GETREADY].voice, nullptr);
}

TEST_F(MascotTest, HeadingSumsWrapIntoHalfATurn) {
  struct Case {
    float a, b, delta;
  } cases[] = {{0.9f, 0.1f, -0.2f}, {0.1f, 0.9f, 0.2f}, {0.3f, 0.1f, 0.2f}, {0.75f, 0.0f, -0.25f},
               {0.5f, 0.0f, 0.5f},  {0.0f, 0.0f, 0.0f}};
  for (const Case& c : cases) EXPECT_NEAR(MASCOT_HeadingDelta(c.a, c.b), c.delta, 1e-6f) << c.a << " - " << c.b;

  // A quarter turn or less is ignored; more starts a walk.
  struct Move {
    float from, to;
    bool taken;
  } moves[] = {{0.0f, 0.25f, false}, {0.0f, 0.26f, true}, {0.1f, 0.9f, false}, {0.1f, 0.6f, true},
               {0.9f, 0.5f, true}};
  for (const Move& m : moves) {
    MascotState = MascotStateRec{};
    MascotState.heading = MascotState.targetHeading = m.from;
    MascotState.standing = 1;
    MASCOT_SetHeading(m.to);
    EXPECT_EQ(MascotState.standing == 0, m.taken) << m.from << " to " << m.to;
    EXPECT_FLOAT_EQ(MascotState.targetHeading, m.taken ? m.to : m.from);
  }
}

// Voice samples of our own writer, as the archive would hand them over.
void LoadVoice(const char* name, int rate = 44100) {
  std::vector<int16_t> pcm(4410);
  for (size_t i = 0; i < pcm.size(); i++) pcm[i] = (int16_t)(8000 * std::sin(0.05 * (double)i));
  std::vector<uint8_t> wav;
  ASSERT_TRUE(WAVW_Encode(rate, 1, pcm, &wav));
  ASSERT_NE(SND_LoadWave(name, wav.data(), (int32_t)wav.size()), 0) << name;
}

TEST_F(MascotTest, VoiceLinesPlayPitchedUpInEnglishOnlyAndSomeAreSkippedAtRandom) {
  for (const char* v : {"SND_V_WOW", "SND_V_GREAT", "SND_V_FINE"}) LoadVoice(v);
  const int32_t wow = SND_Find("SND_V_WOW"), great = SND_Find("SND_V_GREAT"), fine = SND_Find("SND_V_FINE");

  // A line without a skip chance always plays, at 54000 / 2 in units of
  // 22050: 1.22 times its own rate.
  MASCOT_Say(wow);
  ASSERT_EQ(FakeAudio.Count("Play"), 1);
  ASSERT_NE(FakeAudio.Last("SetFrequency"), nullptr);
  EXPECT_EQ(FakeAudio.Last("SetFrequency")->value, 44100 * 27000 / 22050);
  EXPECT_STREQ(LastVoice(), "SND_V_WOW");
  EXPECT_EQ(SoundState.nextPitch, SND_NATURAL_PITCH) << "the pitch was used up by the play";

  // In any other language nothing plays and no random number is drawn.
  const uint32_t before = MATH_TestGetRandState();
  for (int32_t id : {1, 2, 9}) {
    LANG_Id = id;
    MASCOT_Say(wow);
    MASCOT_Say(great);
    MASCOT_SayNamed("SND_V_WOW");
  }
  EXPECT_EQ(FakeAudio.Count("Play"), 1);
  EXPECT_EQ(MATH_TestGetRandState(), before);
  LANG_Id = 0;

  // The skipped lines follow the random numbers: one chance draw a line.
  for (const auto& [id, percent] : {std::pair<int32_t, float>{great, 65.0f}, {fine, 40.0f}}) {
    MATH_TestSetRandState(12345);
    int wanted = 0;
    for (int i = 0; i < 200; i++) wanted += !MATH_Chance(percent);
    MATH_TestSetRandState(12345);
    const int plays = FakeAudio.Count("Play");
    for (int i = 0; i < 200; i++) {
      MASCOT_Say(id);
      SND_StopAll(false);
    }
    EXPECT_EQ(FakeAudio.Count("Play") - plays, wanted) << percent;
    EXPECT_GT(wanted, 200 * (100 - percent) / 100 - 25);
    EXPECT_LT(wanted, 200 * (100 - percent) / 100 + 25);
  }
  // Sample 0 and a missing name play nothing.
  const int plays = FakeAudio.Count("Play");
  MASCOT_Say(0);
  MASCOT_SayNamed("SND_V_NOBODY");
  MASCOT_SayNamed(nullptr);
  EXPECT_EQ(FakeAudio.Count("Play"), plays);
}

TEST_F(MascotTest, TheGemChainCountdownAsksForItsReactions) {
  struct Case {
    int32_t seconds, count, gems, columns, reaction;
  } cases[] = {
      {8, 1, 34, 36, MASCOT_REACT_TRYBONUS}, {8, 1, 33, 36, MASCOT_REACT_CHAIN1}, {8, 2, 50, 36, MASCOT_REACT_CHAIN1},
      {8, 3, 0, 36, MASCOT_REACT_CHAIN3},    {8, 4, 0, 36, MASCOT_REACT_CHAIN4},  {8, 5, 0, 36, MASCOT_REACT_CHAIN5},
      {8, 9, 0, 36, MASCOT_REACT_CHAIN5},    {8, 0, 50, 36, -1},
      {5, 1, 0, 36, MASCOT_REACT_COUNT5},    {4, 1, 0, 36, MASCOT_REACT_COUNT4},  {3, 1, 0, 36, MASCOT_REACT_COUNT3},
      {2, 1, 0, 36, MASCOT_REACT_COUNT2},    {1, 1, 40, 36, MASCOT_REACT_COUNT1}, {1, 1, 39, 36, MASCOT_REACT_OHWELL},
      {10, 1, 0, 36, -1}, {9, 1, 0, 36, -1}, {7, 1, 0, 36, -1}, {6, 1, 0, 36, -1}, {0, 1, 0, 36, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seconds << " s, chain " << c.count << ", " << c.gems << " gems");
    EXPECT_EQ(MASCOT_ChainReaction(c.seconds, c.count, c.gems, c.columns), c.reaction);
    MascotState = MascotStateRec{};
    MASCOT_ChainCue(c.seconds, c.count, c.gems, c.columns);
    EXPECT_EQ(MascotState.pending, c.reaction);
  }
}

TEST_F(MascotTest, TheMoodCommentsOnTheArcadeBoard) {
  struct Case {
    const char* name;
    int32_t blocks, height;
    float difficulty, idle;
    std::vector<int32_t> allowed;   // -1: none
  } cases[] = {
      {"nearly empty and tall", 100, 9, 0.9f, 20, {MASCOT_REACT_WHAT}},
      {"tall but not long idle", 100, 9, 0.9f, 19.9f, {-1}},
      {"emptying, easy", 140, 4, 0.3f, 30, {-1}},
      {"emptying, gentle", 140, 4, 0.4f, 30, {MASCOT_REACT_DOINGGREAT}},
      {"emptying, harder", 140, 4, 0.6f, 30, {MASCOT_REACT_DOINGGREAT, MASCOT_REACT_DOINGAWESOME}},
      {"emptying, hard", 140, 4, 0.8f, 30, {MASCOT_REACT_DOINGAWESOME}},
      {"emptying, too soon", 140, 4, 0.8f, 29, {-1}},
      {"crowded, easy", 300, 6, 0.2f, 20, {MASCOT_REACT_WHAT}},
      {"crowded, middling", 300, 6, 0.5f, 20, {MASCOT_REACT_WHAT, MASCOT_REACT_HURRY}},
      {"crowded, hard", 300, 6, 0.6f, 20, {MASCOT_REACT_HURRY}},
      {"in between", 200, 6, 0.9f, 100, {-1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 20; i++) {
      const int32_t r = MASCOT_MoodReaction(c.blocks, 36, c.height, c.difficulty, c.idle);
      EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), r), c.allowed.end()) << r;
    }
  }
}

/*---- the content ----*/

TEST_F(MascotTest, EveryAnimationHePlaysIsThereAndFitsHisModels) {
  LoadContent();
  const int32_t body = MESH_Find("BFM_TOBBO_BODY"), head = MESH_Find("BFM_TOBBO_HEAD");
  ASSERT_GT(MESH_BoneCount(body), 0);
  ASSERT_GT(MESH_BoneCount(head), 0);
  std::vector<std::string> wanted(std::begin(kBodyAnims), std::end(kBodyAnims));
  for (const MascotReaction& r : MascotReactions) {
    wanted.push_back(r.bodyAnim);
    if (r.headAnim) wanted.push_back(r.headAnim);
  }
  wanted.insert(wanted.end(), std::begin(kHeadAnims), std::end(kHeadAnims));
  for (const std::string& name : wanted) {
    SCOPED_TRACE(name);
    const int32_t anim = PUP_FindAnim(name.c_str());
    ASSERT_NE(anim, 0);
    const bool isHead = name.rfind("PAN_TOBBO_HEAD_", 0) == 0;
    const int32_t row = isHead ? head : body;
    EXPECT_EQ(PUP_AnimView(anim).BoneCount(), MESH_BoneCount(row));
    EXPECT_GT(PUP_AnimView(anim).Length(), 0.3f);
    // Played through twice on a puppet of its model.
    Object* obj = OBJ_New(nullptr, nullptr);
    obj->state = OBJ_STATE_RUNNING;
    OBJ_Current = obj;
    OBJ_SetMesh(obj, row, true);
    OBJ_Current = obj;
    ASSERT_NE(obj->puppet, nullptr);
    EXPECT_TRUE(PUP_SetAnim(anim, false));
    int ends = 0;
    bool was = false;
    for (float t = 0; t < 2.0f * PUP_AnimView(anim).Length() + 0.1f; t += kFrame) {
      OBJ_Current = obj;
      PUP_Update();
      ends += obj->puppet->finished && !was;   // the end is reported on the steps around it
      was = obj->puppet->finished;
    }
    EXPECT_EQ(ends, 2) << "an animation reports its end once a loop";
  }
  EXPECT_EQ(Log().find("mismatched"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("Missing Animation"), std::string::npos) << Log();
  for (const char* eyes : {"BFM_TOBBO_EYES0", "BFM_TOBBO_EYES1", "BFM_TOBBO_EYES2", "BFM_TOBBO_EYES3"})
    EXPECT_NE(MESH_Find(eyes), 0) << eyes;
}

TEST_F(MascotTest, TheVoiceLinesAreCleanSpeechAtTheGamesRate) {
  LoadContent();
  for (const char* name : kVoices) {
    SCOPED_TRACE(name);
    ASSERT_NE(SND_Find(name), 0);
    // The file as the content build wrote it.
    std::string file = name + 4;   // without "SND_"
    for (char& ch : file) ch = (char)std::tolower((unsigned char)ch);
    const std::string bytes = testfiles::ReadFile(fs::path(ZEMBROLA_BINARY_DIR) / "content/gen/voices" / (file + ".wav"));
    int rate = 0;
    std::vector<int16_t> pcm;
    std::string error;
    ASSERT_TRUE(VOICE_ReadWave(std::vector<uint8_t>(bytes.begin(), bytes.end()), &rate, &pcm, &error)) << error;
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(bytes.size(), 44 + pcm.size() * 2) << "mono, 16 bits, the canonical header";
    const float seconds = (float)pcm.size() / 44100.0f;
    EXPECT_GT(seconds, 0.15f);
    EXPECT_LT(seconds, 2.5f);
    int peak = 0;
    double sum = 0;
    for (int16_t s : pcm) {
      peak = std::max(peak, std::abs((int)s));
      sum += s;
    }
    EXPECT_NEAR(peak / 32767.0, 0.708, 0.01) << "normalised to -3 dBFS";
    EXPECT_LT(std::fabs(sum / (double)pcm.size()), 60.0) << "no DC";
    EXPECT_EQ(pcm.front(), 0) << "no click at the start";
    EXPECT_EQ(pcm.back(), 0) << "no click at the end";
    // Sound from the first tenth of a second: trimmed.
    int first = 0;
    while (first < (int)pcm.size() && std::abs(pcm[first]) < 2000) first++;
    EXPECT_LT(first, 4410);
  }
}

TEST_F(MascotTest, TheGroupIsMadeWithEveryPartBoundToTheOneItFollows) {
  LoadContent();
  Spawn();
  Object* player = OBJ_NewPlayer();
  Frames(3);
  for (const char* word : {"TOBBOBODY", "TOBBOHEAD", "TOBBOEYES", "TOBBOKEY", "TOBBOEAR left", "TOBBOEAR right",
                           "TOBBODETAIL"})
    ASSERT_NE(Part(word), nullptr) << word;
  ASSERT_NE(Mood(), nullptr);
  EXPECT_EQ(MascotState.body, Part("TOBBOBODY"));
  EXPECT_NE(Part("TOBBOBODY")->puppet, nullptr);
  EXPECT_NE(Part("TOBBOHEAD")->puppet, nullptr);
  int leeches = 0;
  for (const Leech& l : Leeches) leeches += l.flags != 0;
  EXPECT_EQ(leeches, 6) << "every part but the body follows another";

  // Wherever the body goes, the parts keep their places on it.
  Object* body = Part("TOBBOBODY");
  Object* head = Part("TOBBOHEAD");
  Object* key = Part("TOBBOKEY");
  Frames(5);
  const Vector& b = body->transform.position;
  EXPECT_NEAR(b.z, 0.0f, 1e-4f) << "he stands on the floor";
  EXPECT_NEAR(Distance(head->transform.position, Vector{b.x, b.y, b.z + 1.5f}), 0.0f, 0.08f);
  // The key is on his back: behind him along his facing.
  const Vector toKey{key->transform.position.x - b.x, key->transform.position.y - b.y, 0};
  EXPECT_LT(Dot(toKey, body->transform.direction), -0.4f);
  EXPECT_LT(Dot(key->transform.direction, body->transform.direction), -0.9f) << "the shaft points backwards";

  // Ended as a restart ends him: every part goes, the player stays.
  MASCOT_KillProcesses();
  OBJ_KillByProcess(MASCOT_MoodProcess);
  Frames(6);
  for (Object* o = OBJ_DynamicList.First(); o != OBJ_DynamicList.End(); o = o->next)
    EXPECT_TRUE(o == player) << (o->tmpl ? o->tmpl->item.name : "an object made by code") << " is left";
  EXPECT_EQ(OBJ_Player, player);
  EXPECT_EQ(player->state != OBJ_STATE_DYING, true);
}

/*---- walking ----*/

TEST_F(MascotTest, HeWalksRoundTheBoardToTheHeadingAskedAndStandsFacingIt) {
  LoadContent();
  RoomState.centreX = 3.0f;
  RoomState.centreY = 2.0f;
  RoomState.walkRadius = 8.0f;
  PlayState.transitionLevel = 1.0f;
  Spawn();
  ASSERT_TRUE(FramesUntil([] { return MascotState.standing != 0; }, 30));
  PlayState.transitionLevel = 0.0f;
  const float radius = 6.0f;   // 0.75 of the room's walk radius
  Object* body = Part("TOBBOBODY");
  auto expectOnCircle = [&](float heading) {
    const float a = MATH_TWO_PI * heading;
    const Vector want{3.0f + radius * std::sin(a), 2.0f + radius * std::cos(a), 0.0f};
    EXPECT_NEAR(Distance(body->transform.position, want), 0.0f, 0.05f);
    // Standing, he faces the board's middle.
    const Vector in{-std::sin(a), -std::cos(a), 0.0f};
    EXPECT_GT(Dot(body->transform.direction, in), 0.98f);   // the last of the turn still to ease out
  };
  expectOnCircle(0.0f);

  // The mood object chooses its own headings after a second or two: keep
  // it waiting by keeping a reaction current while the walks are tested.
  Object* mood = Mood();
  ASSERT_NE(mood, nullptr);
  mood->flags &= ~DFG_RENDER;

  // Round one way, back the other, and on across the top of the circle.
  for (float target : {0.5f, 0.1f, 0.75f}) {
    SCOPED_TRACE(target);
    const float from = MascotState.heading;
    MASCOT_SetHeading(target);
    ASSERT_EQ(MascotState.standing, 0);
    // Under way he turns along his circle and walks, the walk playing.
    bool walked = false;
    int fast = 0, faced = 0;
    Vector last = body->transform.position;
    for (int i = 0; i < 60 * 20 && !(MascotState.standing && i > 10); i++) {
      Frame();
      const Vector now = body->transform.position;
      const Vector step{now.x - last.x, now.y - last.y, 0.0f};
      const float moved = std::sqrt(Dot(step, step));
      if (moved > 0.02f) {
        walked = walked || Plays("TOBBOBODY", "PAN_TOBBO_WALK");
        // At speed he looks where he goes.
        if (moved > 0.03f) {
          fast++;
          faced += Dot(body->transform.direction, step) / moved > 0.95f;
        }
        EXPECT_LT(moved, 2.0f * kFrame + 1e-3f) << "two units of arc a second at most";
      }
      last = now;
    }
    ASSERT_EQ(MascotState.standing, 1) << "still walking after 20 s";
    EXPECT_TRUE(walked);
    EXPECT_GT(fast, 30);
    EXPECT_EQ(faced, fast) << "at speed he faces along his way";
    EXPECT_LT(std::fabs(MASCOT_HeadingDelta(MascotState.heading, target)), 0.1f) << "from " << from;
    expectOnCircle(MascotState.heading);
    // Standing again, he idles rather than walking on the spot.
    Frames(2);
    EXPECT_TRUE(Plays("TOBBOBODY", "PAN_TOBBO_IDLE01"));
  }
}

TEST_F(MascotTest, HeStaysWhereHeIsWhenPlayHoldsHim) {
  LoadContent();
  struct Case {
    const char* name;
    int32_t kind;
    float transition, timeLeft, chain;
    bool walks;
  } cases[] = {
      {"arcade play", 3, 0, 0, 0, true},
      {"a puzzle with time", 2, 0, 30, 0, true},
      {"a puzzle under 7 seconds", 2, 0, 6.9f, 0, false},
      {"the intro", 3, 0.5f, 0, 0, false},
      {"a gem chain", 3, 0, 0, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OBJ_DestroyAll();
    LEECH_Clear();
    MascotState = MascotStateRec{};
    PlayState = PlayStateRec{};
    GameKind = c.kind;
    PlayState.transitionLevel = 1.0f;
    Spawn();
    Mood()->flags &= ~DFG_RENDER;
    ASSERT_TRUE(FramesUntil([] { return MascotState.standing != 0; }, 30));
    PlayState.transitionLevel = c.transition;
    PlayState.timeLeft = c.timeLeft;
    PlayState.chainTimer = c.chain;
    const float start = MascotState.heading;
    MASCOT_SetHeading(0.5f);
    Frames(120);
    EXPECT_EQ(std::fabs(MASCOT_HeadingDelta(MascotState.heading, start)) > 0.05f, c.walks);
  }
}

/*---- reactions ----*/

TEST_F(MascotTest, AMatchStartsAReactionThatEndsWithItsAnimation) {
  LoadContent();
  // The bench's own block frame: the scheduler, and with it the mascot, runs
  // only in the frames below, so the request is seen before it is taken.
  boardbench::Bench bench(false);
  bench.spawnWorks = false;
  bench.Board("G G G G .", 3);
  BOARD_Services.mascotReact = MASCOT_React;
  StandReady();
  PlayState.transitionLevel = 0.0f;   // the rules match only once the intro is over
  ASSERT_EQ(MascotState.current, 0);

  // The rules find the group of four: reaction 2, asked for once.
  for (int i = 0; i < 60 && MascotState.pending == -1; i++) bench.Frame();
  ASSERT_EQ(MascotState.pending, MASCOT_REACT_MATCH4);
  Frame();
  EXPECT_EQ(MascotState.current, MASCOT_REACT_MATCH4) << "the standing mascot starts it at once";
  EXPECT_EQ(MascotState.pending, -1);
  EXPECT_EQ(MascotState.look, MASCOT_LOOK_BOARD);
  EXPECT_TRUE(Plays("TOBBOBODY", "PAN_TOBBO_GOOD"));
  Frame();
  EXPECT_TRUE(Plays("TOBBOHEAD", "PAN_TOBBO_HEAD_TALK02")) << "the head takes the started reaction";
  EXPECT_EQ(MascotState.started, 0);

  // It lasts as long as the body's animation, then he idles again.
  const float length = PUP_AnimView(PUP_FindAnim("PAN_TOBBO_GOOD")).Length();
  int frames = 0;
  ASSERT_TRUE(FramesUntil([&] { return frames++, MascotState.current == 0; }, 600));
  EXPECT_NEAR(frames * kFrame, length, 0.1f);
  EXPECT_TRUE(Plays("TOBBOBODY", "PAN_TOBBO_IDLE01"));
}

TEST_F(MascotTest, EachEventSpeaksItsLineAndOtherLanguagesStaySilent) {
  LoadContent();
  StandReady();
  for (int32_t language : {0, 1, 10}) {
    SCOPED_TRACE(language);
    LANG_Id = language;
    for (const MascotReaction& r : MascotReactions) {
      if (r.id == 0) continue;
      SCOPED_TRACE(r.id);
      // Each reaction on its own: the previous one ended first.
      MascotState.current = 0;
      const int plays = FakeAudio.Count("Play");
      MATH_TestSetRandState(99);   // a draw that keeps every skipped line
      MASCOT_React(r.id);
      Frame();
      ASSERT_EQ(MascotState.current, r.id);
      EXPECT_TRUE(Plays("TOBBOBODY", r.bodyAnim) || std::strcmp(r.bodyAnim, "PAN_TOBBO_IDLE01") == 0);
      const bool speaks = language == 0 && r.voice != nullptr;
      if (speaks && !Skipped(r.voice)) {
        EXPECT_EQ(FakeAudio.Count("Play"), plays + 1);
        EXPECT_STREQ(LastVoice(), r.voice);
      } else if (!speaks) {
        EXPECT_EQ(FakeAudio.Count("Play"), plays) << "silent";
      }
      SND_StopAll(false);
    }
  }
}

TEST_F(MascotTest, AnEqualRequestReplacesTheCurrentReactionALowerOneIsDropped) {
  LoadContent();
  StandReady();
  MASCOT_React(MASCOT_REACT_OHOH);
  Frame();
  ASSERT_EQ(MascotState.current, MASCOT_REACT_OHOH);
  MASCOT_React(MASCOT_REACT_MATCH3);   // 20 under 60
  EXPECT_EQ(MascotState.pending, -1);
  Frames(3);
  EXPECT_EQ(MascotState.current, MASCOT_REACT_OHOH);
  MASCOT_React(MASCOT_REACT_HURRY);    // 60 as well: it takes over once he stands
  Frame();
  EXPECT_EQ(MascotState.current, MASCOT_REACT_HURRY);
  EXPECT_TRUE(Plays("TOBBOBODY", "PAN_TOBBO_HURRY"));
}

// A mascot without animations, or whose body has no bones at all.
const char* const kBareChunk = R"(
level
#NAME(TOBBO)
end
template TOBBOBODY
  mesh BFM_BARE_BODY
  text
#ROOT
#NAME(BODY)
  end
template TOBBOHEAD
  position 0 0 1.5
  mesh BFM_BARE_HEAD
  text
#NAME(HEAD)
#LEECH(BODY, B(1), 50, P)
  end
)";

TEST_F(MascotTest, AMissingAnimationOrPuppetNeverKeepsAReactionWaiting) {
  for (bool bones : {true, false}) {
    SCOPED_TRACE(bones ? "no animations" : "no bones");
    OBJ_DestroyAll();
    LEECH_Clear();
    LVL_TestForgetAll();
    MESH_Reset();
    MascotState = MascotStateRec{};
    const std::string boned = "bone ROOT 0  0 0 0.5  0 1 0  0 0 1  0.5 none\n"
                              "bone NECK 0  0 0 1.5  0 1 0  0 0 1  0.2 attach\n";
    worldtest::LoadMesh("BFM_BARE_BODY", (bones ? boned : "") + "group 0\n" + (bones ? "skin 0 1\n" : "") +
                                             "sphere 0.5 8\n");
    worldtest::LoadMesh("BFM_BARE_HEAD", "group 0\nsphere 0.5 8\n");
    ASSERT_TRUE(worldtest::RegisterChunk(kBareChunk));
    StandReady();
    MASCOT_React(MASCOT_REACT_MATCH6);
    Frames(3);
    EXPECT_EQ(MascotState.current, 0) << "started and ended";
    EXPECT_EQ(MascotState.pending, -1);
    MASCOT_React(MASCOT_REACT_MATCH3);   // a low one is taken: nothing holds the mascot
    EXPECT_EQ(MascotState.pending, MASCOT_REACT_MATCH3);
  }
}

/*---- the small parts ----*/

TEST_F(MascotTest, HisEyesBlinkStepByStepAndHisKeyWindsFasterWhenItIsHard) {
  LoadContent();
  StandReady();
  Object* eyes = Part("TOBBOEYES");
  const int32_t rows[4] = {MESH_Find("BFM_TOBBO_EYES0"), MESH_Find("BFM_TOBBO_EYES1"), MESH_Find("BFM_TOBBO_EYES2"),
                           MESH_Find("BFM_TOBBO_EYES3")};
  auto frameOf = [&]() {
    for (int i = 0; i < 4; i++)
      if (eyes->mesh == rows[i]) return i;
    return -1;
  };
  int previous = frameOf(), seen = 0, changes = 0;
  ASSERT_EQ(previous, 0);
  for (int i = 0; i < 600; i++) {
    Frame();
    const int now = frameOf();
    ASSERT_GE(now, 0);
    EXPECT_LE(std::abs(now - previous), 1) << "one step at a time";
    changes += now != previous;
    seen |= 1 << now;
    previous = now;
  }
  EXPECT_EQ(seen, 15) << "every frame of the blink shows";
  EXPECT_LE(changes, 600 / 5) << "a step every fifth frame at most";

  // The key turns about its shaft by (4 x difficulty + 5) a second.
  Object* key = Part("TOBBOKEY");
  for (float difficulty : {0.0f, 1.0f}) {
    PlayState.difficulty = difficulty;
    Frame();
    const Vector before = key->transform.up;
    Frames(6);
    const float turned = std::acos(std::min(1.0f, Dot(before, key->transform.up)));
    EXPECT_NEAR(turned, (4.0f * difficulty + 5.0f) * 6 * kFrame, 0.05f) << difficulty;
  }
}

}  // namespace
