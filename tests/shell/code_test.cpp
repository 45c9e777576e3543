// Typed key sequences: matching, restarts, toggles, the panel and the
// registry flag "C01".
#include "shell/code.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture.h"
#include "shell/key.h"
#include "shell/reg.h"

namespace {

// Seconds of game time per simulated frame. At 0.05 the panel's one and a half seconds take 30
// frames.
constexpr float kFrame = 0.05f;

// Progress through a sequence is kept between frames in shared state, as are the flags and the
// table, so each test starts and ends with all of it reset. The keys are taken from the table, not
// written out here, so the tests hold if a sequence changes.
class Codes : public fixture::ShellTest {
 protected:
  void SetUp() override {
    fixture::ShellTest::SetUp();
    // Completing the first sequence writes its flag to the registry, which has to be open for
    // that.
    ASSERT_TRUE(REG_Init("Software\\HarrowfenStudio\\Zembrola"));
    KeyState = KeyStateRec{};
    CODE_ShowEditor = 0;
    CODE_OpenAllLevels = 0;
    CODE_ResetProgress();
    FrameTimer.scaledFrameSeconds = kFrame;
  }
  void TearDown() override {
    CODE_ResetProgress();
    // One test switches this off in the shared table; later tests expect both records to toggle.
    CODE_Table()[1].toggle = 1;
    CODE_ShowEditor = 0;
    CODE_OpenAllLevels = 0;
    REG_Close();
    fixture::ShellTest::TearDown();
  }
  // The keys of a record, decoded as the panel shows them.
  static std::string Keys(int record) {
    const CodeSequence& s = CODE_Table()[record];
    std::string keys;
    // An element is the key plus an offset that depends on its position, so the offset is
    // subtracted again. A zero element ends the sequence.
    for (int i = 0; s.elements[i]; i++) keys += (char)(s.elements[i] - CODE_Offset(i));
    return keys;
  }
  // One frame in which the key is pressed and released.
  static void Frame(int32_t key) {
    // Zero stands for a frame in which nothing is typed.
    if (key) {
      KEY_OnKey((uint32_t)key, 1);
      KEY_OnKey((uint32_t)key, 0);
    }
    // The order matters: CODE_Update looks at the key pressed in this frame, so clearing comes
    // after it. Cleared earlier, the key would be missed; not cleared, it could count again in the
    // next frame.
    KEY_UpdateModifiers();
    CODE_Update();
    KEY_ClearPressed();
  }
  static void Type(const std::string& keys) {
    for (char k : keys) Frame(k);
  }
  static int32_t Stored(const char* name) {
    // Stays -1 when the value is absent, which sets "nothing stored" apart from a stored 0.
    int32_t v = -1;
    REG_ReadInt(name, &v);
    return v;
  }
};

}  // namespace

TEST_F(Codes, TheTableHoldsTwoSixKeySequencesAndEnds) {
  CodeSequence* t = CODE_Table();
  EXPECT_EQ(Keys(0).size(), 6u);
  EXPECT_EQ(Keys(1).size(), 6u);
  EXPECT_NE(Keys(0), Keys(1));
  // A record whose first element is zero ends the table.
  EXPECT_EQ(t[2].elements[0], 0);
  EXPECT_EQ(t[0].flag, &CODE_ShowEditor);
  EXPECT_EQ(t[1].flag, &CODE_OpenAllLevels);
  EXPECT_STREQ(t[0].registryName, "C01");
  // Without a registry name the flag of this record is not saved.
  EXPECT_EQ(t[1].registryName, nullptr);
  for (int r = 0; r < 2; r++) {
    EXPECT_EQ(t[r].toggle, 1);
    for (char k : Keys(r)) EXPECT_TRUE((k >= 'A' && k <= 'Z') || (k >= '0' && k <= '9')) << k;
    // The stored elements are not the plain keys.
    for (int i = 0; i < 6; i++) EXPECT_NE(t[r].elements[i], Keys(r)[i]);
  }
}

TEST_F(Codes, CompletingTheFirstSequenceTwiceTogglesAndSavesBothTimes) {
  const std::string keys = Keys(0);
  Type(keys.substr(0, 5));
  EXPECT_EQ(CODE_ShowEditor, 0);
  EXPECT_EQ(Stored("C01"), -1);
  Frame(keys[5]);
  EXPECT_EQ(CODE_ShowEditor, 1);
  EXPECT_EQ(std::string(CODE_PanelText()), keys + " : ON");
  EXPECT_EQ(Stored("C01"), 1);

  // Typing starts again straight after a completion, which shows that completing a sequence also
  // resets its progress.
  Type(keys);
  EXPECT_EQ(CODE_ShowEditor, 0);
  EXPECT_EQ(std::string(CODE_PanelText()), keys + " : OFF");
  EXPECT_EQ(Stored("C01"), 0);
  EXPECT_EQ(CODE_OpenAllLevels, 0);
}

TEST_F(Codes, AWrongKeyRestartsAndDoesNotBeginANewAttempt) {
  const std::string keys = Keys(0);
  // The first key typed in the wrong place restarts; the rest then no longer matches.
  Type(keys.substr(0, 3));
  // Picks a key that differs from the first one of the sequence, so it cannot pass for a fresh
  // start.
  Frame(keys[0] == 'Q' ? 'W' : 'Q');
  Type(keys.substr(3));
  EXPECT_EQ(CODE_ShowEditor, 0);
  Type(keys.substr(0, 3));
  Frame(keys[0]);
  // If the misplaced first key had opened a new attempt, these five keys would complete it.
  Type(keys.substr(1));
  EXPECT_EQ(CODE_ShowEditor, keys[3] == keys[0] ? 1 : 0);
  // A clean attempt afterwards works.
  CODE_ShowEditor = 0;
  CODE_ResetProgress();
  Type(keys);
  EXPECT_EQ(CODE_ShowEditor, 1);
}

TEST_F(Codes, EnterShiftCtrlAndQuietFramesDoNotBreakASequence) {
  const std::string keys = Keys(1);
  for (size_t i = 0; i < keys.size(); i++) {
    Frame(keys[i]);
    // Each key is followed by an empty frame and one frame each for Shift, Enter and Ctrl. None of
    // them may advance or reset the progress.
    Frame(0);
    Frame((int32_t)VK_SHIFT);
    Frame((int32_t)VK_RETURN);
    Frame((int32_t)VK_CONTROL);
  }
  EXPECT_EQ(CODE_OpenAllLevels, 1);
  EXPECT_EQ(std::string(CODE_PanelText()), keys + " : ON");
}

TEST_F(Codes, TheSecondSequenceIsNotPersisted) {
  Type(Keys(1));
  EXPECT_EQ(CODE_OpenAllLevels, 1);
  EXPECT_EQ(Stored("C01"), -1);   // no registry write at all
  // Completing a record without a registry name must not even create the file.
  EXPECT_FALSE(std::filesystem::exists(dir / "HarrowfenStudio" / "Zembrola" / "registry.txt"));
  Type(Keys(1));
  EXPECT_EQ(CODE_OpenAllLevels, 0);
}

TEST_F(Codes, ANonTogglingRecordOnlySets) {
  // With toggle at 0 each completion sets the flag to 1, and the panel says ACTIVE instead of ON
  // or OFF.
  CODE_Table()[1].toggle = 0;
  Type(Keys(1));
  EXPECT_EQ(CODE_OpenAllLevels, 1);
  EXPECT_EQ(std::string(CODE_PanelText()), Keys(1) + " : ACTIVE");
  Type(Keys(1));
  EXPECT_EQ(CODE_OpenAllLevels, 1);
}

TEST_F(Codes, ThePanelShowsForOneAndAHalfSecondsOfGameTime) {
  Type(Keys(1));
  // The completing frame already counted once.
  EXPECT_NEAR(CODE_PanelTimer(), 1.0f - kFrame / 1.5f, 1e-5f);
  // The timer starts at 1 and loses 0.05 / 1.5, one thirtieth, per frame. It runs out after about
  // 30 frames including the completing one; the margin of one allows for float rounding, and the
  // limit of 100 ends the loop if the timer stands still.
  int frames = 1;
  while (CODE_PanelTimer() > 0.0f && frames < 100) {
    Frame(0);
    frames++;
  }
  EXPECT_GE(frames, 29);
  EXPECT_LE(frames, 31);
  // The timer stops at exactly zero and does not go slightly negative.
  EXPECT_EQ(CODE_PanelTimer(), 0.0f);
  // A paused game holds the panel.
  Type(Keys(1));
  FrameTimer.scaledFrameSeconds = 0.0f;
  float held = CODE_PanelTimer();
  Frame(0);
  EXPECT_EQ(CODE_PanelTimer(), held);
}

TEST_F(Codes, FlagsLoadFromTheRegistryAndAnAbsentValueLeavesThem) {
  CODE_ShowEditor = 1;
  CODE_LoadFlags();
  EXPECT_EQ(CODE_ShowEditor, 1);
  ASSERT_TRUE(REG_WriteInt("C01", 0));
  CODE_LoadFlags();
  EXPECT_EQ(CODE_ShowEditor, 0);
  // A stored number other than 0 is read as 1, so the flag stays a plain on or off.
  ASSERT_TRUE(REG_WriteInt("C01", 7));
  CODE_LoadFlags();
  EXPECT_EQ(CODE_ShowEditor, 1);
  CODE_OpenAllLevels = 1;
  CODE_SaveFlags();
  EXPECT_EQ(Stored("C01"), 1);
  // Registry failures leave the flags as they are.
  REG_Close();
  CODE_ShowEditor = 0;
  CODE_LoadFlags();
  EXPECT_EQ(CODE_ShowEditor, 0);
  // With the registry closed the flag cannot be saved, but typing the sequence still switches it.
  Type(Keys(0));
  EXPECT_EQ(CODE_ShowEditor, 1);
}
