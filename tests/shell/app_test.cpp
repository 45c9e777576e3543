// The frame timer on an injected clock, the window procedure fed with
// hand-made messages, and the pump over the real message queue.
#include <gtest/gtest.h>

#include <SDL.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "game/game.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/key.h"
#include "shell/log.h"
#include "shell/maths.h"
#include "shell/mouse.h"
#include "shell/paths.h"
#include "shell/utf.h"
#include "sound/snd.h"
#include "support/files.h"
#include "tools/lib/wav_write.h"

namespace {

// Poll turns milliseconds into counts by multiplying by 1000, which holds only at this frequency,
// so the two must change together.
constexpr int64_t FREQ = 1000000;   // counter in microseconds

using testfiles::ReadFile;

// Narrowed to int so the counts compare with plain int literals in EXPECT_EQ without mixing signed
// and unsigned.
int CountOf(const std::string& text, const std::string& what) { return (int)testfiles::CountOf(text, what); }

// A real log in a fresh temporary data folder.
class DataFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = testfiles::MakeTempDir("app").string();
    ASSERT_FALSE(dir.empty());
    // The data path is set before LOG_Open, because the tests read Log.txt and Settings.txt back
    // from this test's own folder.
    UTF_Copy(SYS_DataPath, SYS_PATH_MAX, UTF_FromUtf8(dir).c_str());
    LOG_ResetState();
    LOG_Open();
  }
  void TearDown() override {
    // The log state is dropped before the folder it wrote to is deleted.
    LOG_ResetState();
    testfiles::RemoveDir(dir);
  }
  std::string dir;
};

// A fresh timer on the fake counter and a real log in a temporary data folder.
class TimerTest : public DataFolderTest {
protected:
  void SetUp() override {
    // A failed ASSERT in the base only returns from the base function. The wrapper makes this
    // SetUp stop as well instead of running on without a data folder.
    ASSERT_NO_FATAL_FAILURE(DataFolderTest::SetUp());
    // The whole record is replaced because TIME_Reset keeps the real clock, the smoothed
    // milliseconds, the gathered time and the counts, which would leak in from an earlier test.
    FrameTimer = FrameTimerRec{};
    TIMER_UseFake(true);
    counter = 5000 * FREQ;   // the machine has been up for 5000 s
    TIMER_SetFakeCounter(counter, FREQ);
    TIME_Reset();
  }
  void TearDown() override {
    // The fake clock is switched off again because the main loop tests in the same program run on
    // real time.
    TIMER_UseFake(false);
    DataFolderTest::TearDown();
  }

  // Advances the fake counter by ms and polls once.
  bool Poll(double ms) {
    // The cast drops fractions of a microsecond. Poll(0.1) adds 100 counts and Poll(3) adds 3000.
    // The counter is moved on, not set, so successive polls add up.
    counter += (int64_t)(ms * 1000.0);
    TIMER_SetFakeCounter(counter, FREQ);
    return TIME_Update();
  }
  // The first poll after a reset: the counter base is 0, so it clamps.
  void FirstFrame() { ASSERT_TRUE(Poll(0)); }

  std::string Log() {
    // The log is closed before the file is read, so the text holds what was logged up to here.
    // Tests therefore call this after their last poll.
    LOG_Close(false);
    return ReadFile(dir + "/Log.txt");
  }

  int64_t counter = 0;
};

TEST_F(TimerTest, FirstPollAfterResetClampsAndLogsTheWholeUptime) {
  // TIME_Reset left the last counter at 0, so the measured step is the full 5000 s, or 5000000 ms.
  // The frame is cut to 100 ms while the log line keeps the measured value.
  EXPECT_TRUE(Poll(0));
  EXPECT_DOUBLE_EQ(FrameTimer.rawFrameMs, 100.0);
  EXPECT_FLOAT_EQ(FrameTimer.smoothedFrameMs, 100.0f);   // warm-up takes the raw value
  EXPECT_FLOAT_EQ(FrameTimer.smoothedFrameSeconds, 0.1f);
  EXPECT_EQ(FrameTimer.clampLogCount, 1);
  // A reset starts the warm-up at 10, and each frame made during it uses up one.
  EXPECT_EQ(FrameTimer.warmup, 9);
  const std::string log = Log();
  EXPECT_EQ(CountOf(log, "DeltaTime = 5000000.000000"), 1) << log;
}

TEST_F(TimerTest, PollsThreeMillisecondsApartGiveAFrameEveryFourthPoll) {
  FirstFrame();
  for (int frame = 0; frame < 5; frame++) {
    // The gathered time goes 3, 6, 9 and then 12 ms, and only the last reaches the 10 ms gate. The
    // frame takes all 12, so no surplus carries over to the next one.
    EXPECT_FALSE(Poll(3));
    EXPECT_FALSE(Poll(3));
    EXPECT_FALSE(Poll(3));
    ASSERT_TRUE(Poll(3)) << "frame " << frame;
    EXPECT_DOUBLE_EQ(FrameTimer.rawFrameMs, 12.0);
    EXPECT_FLOAT_EQ(FrameTimer.gathered, 0.0f);
  }
  // Polls far faster than a millisecond still add up (no whole-ms rounding).
  for (int i = 0; i < 99; i++) EXPECT_FALSE(Poll(0.1));
  // 99 polls of 0.1 ms gather 9.9 ms, just short of the gate, and 0.2 more makes 10.1. The check
  // below allows a small error because sums of tenths are not exact in binary.
  EXPECT_TRUE(Poll(0.2));
  EXPECT_NEAR(FrameTimer.rawFrameMs, 10.1, 1e-3);
}

TEST_F(TimerTest, WarmUpTakesRawFramesThenSmoothsATenthOfTheWay) {
  FirstFrame();   // warm-up frame 1 of 10
  // Nine values, since FirstFrame has used one of the ten warm-up frames. They all lie between the
  // 10 ms gate and the 100 ms clamp, so one poll gives one frame with its time unchanged.
  const double raws[] = {15, 30, 12, 20, 25, 40, 11, 60, 20};
  for (double raw : raws) {
    ASSERT_TRUE(Poll(raw));
    EXPECT_FLOAT_EQ(FrameTimer.smoothedFrameMs, (float)raw);
  }
  EXPECT_EQ(FrameTimer.warmup, 0);
  ASSERT_TRUE(Poll(30));
  EXPECT_FLOAT_EQ(FrameTimer.smoothedFrameMs, 21.0f);   // 20 + (30 - 20) x 0.1
  // With the warm-up restarted, the next frame is taken raw as 50. Smoothing would have given 21 +
  // (50 - 21) x 0.1 = 23.9.
  TIME_ResetWarmup();
  EXPECT_EQ(FrameTimer.warmup, 10);
  ASSERT_TRUE(Poll(50));
  EXPECT_FLOAT_EQ(FrameTimer.smoothedFrameMs, 50.0f);
}

TEST_F(TimerTest, StallIsClampedAndMovesTheSmoothedFrameATenthOfTheWay) {
  FirstFrame();
  // The first nine of these finish the warm-up. The other three are smoothed from 20 towards 20
  // and so change nothing.
  for (int i = 0; i < 12; i++) ASSERT_TRUE(Poll(20));
  ASSERT_EQ(FrameTimer.warmup, 0);
  ASSERT_FLOAT_EQ(FrameTimer.smoothedFrameMs, 20.0f);
  // The clamp comes before the smoothing: 20 + (100 - 20) x 0.1 = 28. Smoothing the unclamped 250
  // would give 43.
  ASSERT_TRUE(Poll(250));
  EXPECT_DOUBLE_EQ(FrameTimer.rawFrameMs, 100.0);
  EXPECT_FLOAT_EQ(FrameTimer.smoothedFrameMs, 28.0f);
  EXPECT_FLOAT_EQ(FrameTimer.smoothedFrameSeconds, 0.028f);
  EXPECT_EQ(CountOf(Log(), "DeltaTime = 250.000000"), 1);
}

TEST_F(TimerTest, ClocksAndTimeScale) {
  FirstFrame();
  // The first frame has already moved both clocks, so the checks below are relative to these
  // values.
  const float game0 = FrameTimer.gameClock, real0 = FrameTimer.realClock;
  ASSERT_TRUE(Poll(20));
  EXPECT_FLOAT_EQ(FrameTimer.previousGameClock, game0);
  EXPECT_FLOAT_EQ(FrameTimer.gameClock, game0 + 0.02f);
  EXPECT_FLOAT_EQ(FrameTimer.realClock, real0 + 0.02f);

  FrameTimer.timeScale = 0.5f;
  // The warm-up is still running, so the smoothed frame is the raw 20 ms, and half of 0.02 s is
  // 0.01 s.
  ASSERT_TRUE(Poll(20));
  EXPECT_FLOAT_EQ(FrameTimer.scaledFrameSeconds, 0.01f);

  // Scale 0: the game clock, the seconds count and the FPS countdown stand
  // still while the real clock goes on.
  FrameTimer.timeScale = 0.0f;
  const float game = FrameTimer.gameClock, real = FrameTimer.realClock;
  const double acc = FrameTimer.secondsAccumulator;
  const int32_t countdown = FrameTimer.fpsCountdown;
  // These frames last 4 s in real time, long enough to take four off the FPS countdown if it
  // followed the unscaled time.
  for (int i = 0; i < 200; i++) ASSERT_TRUE(Poll(20));
  EXPECT_FLOAT_EQ(FrameTimer.scaledFrameSeconds, 0.0f);
  EXPECT_FLOAT_EQ(FrameTimer.gameClock, game);
  EXPECT_FLOAT_EQ(FrameTimer.previousGameClock, game);
  EXPECT_DOUBLE_EQ(FrameTimer.secondsAccumulator, acc);
  EXPECT_EQ(FrameTimer.fpsCountdown, countdown);
  // A tolerance is needed because 200 small float additions build up rounding error.
  EXPECT_NEAR(FrameTimer.realClock, real + 4.0f, 1e-3);
}

TEST_F(TimerTest, FpsIsCountedPerScaledSecondAndLoggedEveryThirty) {
  FirstFrame();   // 100 ms: 0.1 scaled seconds
  EXPECT_EQ(FrameTimer.fpsCountdown, 30);
  // With FirstFrame this makes ten frames of 0.1 s, which is one full scaled second.
  for (int i = 0; i < 9; i++) ASSERT_TRUE(Poll(100));
  EXPECT_EQ(FrameTimer.fpsCountdown, 29);   // the tenth frame completed a second
  EXPECT_FLOAT_EQ(FrameTimer.fps, 10.0f);
  // Now at frame 299: 29 seconds are complete and the countdown is at 1. The next frame completes
  // the thirtieth, writes the log line and starts the countdown again at 30.
  for (int i = 0; i < 289; i++) ASSERT_TRUE(Poll(100));
  EXPECT_EQ(FrameTimer.fpsCountdown, 1);
  ASSERT_TRUE(Poll(100));   // frame 300: thirty seconds
  EXPECT_EQ(FrameTimer.fpsCountdown, 30);
  const std::string log = Log();
  EXPECT_EQ(CountOf(log, "FPS : 10.0"), 1) << log;
}

TEST_F(TimerTest, ResetKeepsRealClockSmoothingGatheredAndCounts) {
  FirstFrame();
  for (int i = 0; i < 12; i++) ASSERT_TRUE(Poll(25));
  // 4 ms is below the gate, so it stays in the gathered time and gives the reset a non-zero value
  // to keep.
  EXPECT_FALSE(Poll(4));
  FrameTimer.timeScale = 0.3f;
  const FrameTimerRec before = FrameTimer;
  TIME_Reset();
  EXPECT_FLOAT_EQ(FrameTimer.timeScale, 1.0f);
  EXPECT_EQ(FrameTimer.gameClock, 0.0f);
  EXPECT_EQ(FrameTimer.previousGameClock, 0.0f);
  EXPECT_EQ(FrameTimer.scaledFrameSeconds, 0.0f);
  // The smoothed time in seconds is cleared while its millisecond twin below is kept, so the two
  // disagree until the next frame.
  EXPECT_EQ(FrameTimer.smoothedFrameSeconds, 0.0f);
  EXPECT_EQ(FrameTimer.rawFrameMs, 0.0);
  EXPECT_EQ(FrameTimer.secondsAccumulator, 0.0);
  EXPECT_EQ(FrameTimer.lastCounter, 0);
  EXPECT_EQ(FrameTimer.lastTick, 0u);
  EXPECT_EQ(FrameTimer.warmup, 10);
  // Compared exactly, not with a tolerance, because the reset must leave these fields untouched.
  EXPECT_EQ(FrameTimer.realClock, before.realClock);
  EXPECT_EQ(FrameTimer.smoothedFrameMs, before.smoothedFrameMs);
  EXPECT_EQ(FrameTimer.gathered, before.gathered);
  EXPECT_EQ(FrameTimer.clampLogCount, before.clampLogCount);
  EXPECT_EQ(FrameTimer.fpsCountdown, before.fpsCountdown);
  // The next poll sees a counter base of 0 again.
  EXPECT_TRUE(Poll(0));
  EXPECT_EQ(FrameTimer.clampLogCount, before.clampLogCount + 1);
}

TEST_F(TimerTest, AtMostFiftyDeltaTimeLinesPerRun) {
  for (int i = 0; i < 60; i++) {
    // Each step has its own length, so a log line can be tied to its poll. The first poll logs the
    // whole uptime, the second 201 ms, and the fiftieth 249 ms.
    ASSERT_TRUE(Poll(200 + i));
    EXPECT_DOUBLE_EQ(FrameTimer.rawFrameMs, 100.0);
  }
  EXPECT_EQ(FrameTimer.clampLogCount, 50);
  const std::string log = Log();
  EXPECT_EQ(CountOf(log, "DeltaTime = "), 50);
  EXPECT_EQ(CountOf(log, "DeltaTime = 249.000000"), 1);   // the 50th
  EXPECT_EQ(CountOf(log, "DeltaTime = 250.000000"), 0);   // the 51st
}

TEST_F(TimerTest, MillisecondTimerWithoutCounterWraps) {
  // A frequency of 0 makes the timer fall back to the tick count. The test calls TIME_Update
  // directly from here on, because Poll would set the counter's frequency again.
  TIMER_SetFakeCounter(0, 0);   // no performance counter
  TIMER_SetFakeTicks(0xFFFFFFFEu);
  ASSERT_TRUE(TIME_Update());   // the whole tick count since 0: clamped
  EXPECT_DOUBLE_EQ(FrameTimer.rawFrameMs, 100.0);
  // The tick count wraps between the two readings. Unsigned subtraction still gives the true step:
  // 8 - 0xFFFFFFFE is 10 modulo 2^32. Exactly 10 ms is enough for a frame.
  TIMER_SetFakeTicks(8);
  ASSERT_TRUE(TIME_Update());
  EXPECT_DOUBLE_EQ(FrameTimer.rawFrameMs, 10.0);
  EXPECT_EQ(FrameTimer.lastTick, 8u);
  // 7 ms after the last reading, so no frame is due and the time is only gathered.
  TIMER_SetFakeTicks(15);
  EXPECT_FALSE(TIME_Update());
  EXPECT_FLOAT_EQ(FrameTimer.gathered, 7.0f);
}

// The generator's states after two known draws, found by trying every low
// half the first draw allows (the top bit never reaches a later draw).
std::vector<uint32_t> StatesAfter(int a, int b) {
  std::vector<uint32_t> states;
  for (uint32_t low = 0; low < 65536; low++) {
    // A draw shows bits 16 to 30 of the state, so a goes back in at bit 16 and the loop supplies
    // the hidden bits below. Bit 31 is left at 0, since multiplying and adding carry only upwards.
    const uint32_t s = ((uint32_t)a << 16) | low;
    const uint32_t t = s * 214013u + 2531011u;
    // The state kept is the one after the second draw. About one low half in 32768 fits, so some
    // two candidates are expected and a further draw is needed to tell them apart.
    if ((int)((t >> 16) & 0x7FFF) == b) states.push_back(t);
  }
  return states;
}

int DrawAfterSkipping(uint32_t state, int skip) {
  // The loop runs skip + 1 times: a skip of 0 gives the very next draw, and a skip of 7 gives the
  // eighth.
  for (int i = 0; i <= skip; i++) state = state * 214013u + 2531011u;
  return (int)((state >> 16) & 0x7FFF);
}

TEST_F(TimerTest, EveryPollDrawsOneRandomNumber) {
  // Declarators are initialised from left to right, so these are three draws in a row.
  const int a = MATH_Rand(), b = MATH_Rand(), c = MATH_Rand();
  std::vector<uint32_t> states;
  // The third draw weeds out the false candidates. The state is stored one step further on, after
  // c, so that the skips below count from the first poll.
  for (uint32_t s : StatesAfter(a, b))
    if (DrawAfterSkipping(s, 0) == c) states.push_back(s * 214013u + 2531011u);
  // Predictions from more than one candidate would be ambiguous, so exactly one must remain.
  ASSERT_EQ(states.size(), 1u);
  // Seven polls, only some of them frames.
  int frames = 0;
  frames += Poll(0);
  // The first poll is a clamped frame and the fourth of these reaches 12 ms, so two of the seven
  // polls are frames. Drawing per frame instead of per poll would skip two numbers, not seven.
  for (int i = 0; i < 6; i++) frames += Poll(3);
  EXPECT_EQ(frames, 2);
  const int next = MATH_Rand();
  EXPECT_EQ(next, DrawAfterSkipping(states[0], 7));
  // Shows that the match above tells seven draws from six and is not two equal neighbours in the
  // sequence.
  EXPECT_NE(next, DrawAfterSkipping(states[0], 6));
}

/*---- window procedure ----*/

class WndProcTest : public DataFolderTest {
protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DataFolderTest::SetUp());
    AppState = AppStateRec{};
    // The pump waits while this is 0, so a pump test that left it unset would hang.
    AppState.active = 1;
    AppState.renderEnabled = 1;
    AppState.inputFocus = 1;
    // Two calls are needed: this one releases the held keys, and the next clears the presses and
    // the typed character.
    KEY_OnFocusLost();
    KEY_ClearPressed();
    MouseState = MouseStateRec{};
    // Empties the queue so that messages from an earlier test are not dispatched by this one's
    // pump.
    WND_FlushMessages();
  }
  void TearDown() override {
    WND_FlushMessages();
    DataFolderTest::TearDown();
  }
  int64_t Send(uint32_t message, uint64_t wparam = 0, int64_t lparam = 0) {
    // Calls the procedure directly, past the queue, so the accelerators and the pump's focus check
    // play no part. Tests of those post their messages instead.
    return WIN_WndProc(AppState.window, message, wparam, lparam);
  }
};

TEST_F(WndProcTest, MoveTakesBothHalvesUnsigned) {
  // -8 packed into 16 bits is 65536 - 8 = 65528, and the procedure does not turn it back into a
  // negative number.
  Send(MSG_MOVE, 0, MSG_MakePos(-8, 40));
  EXPECT_EQ(AppState.clientX, 65528);
  EXPECT_EQ(AppState.clientY, 40);
  Send(MSG_MOVE, 0, MSG_MakePos(1280, 1024));
  EXPECT_EQ(AppState.clientX, 1280);
  EXPECT_EQ(AppState.clientY, 1024);
}

TEST_F(WndProcTest, MinimiseStopsAndRestoreResumes) {
  for (uint32_t kind : {SIZE_MINIMIZED, SIZE_MAXHIDE}) {
    // Set again on each pass, so that the second message cannot pass on what the first one left
    // behind.
    AppState.active = 1;
    AppState.inputFocus = 1;
    Send(MSG_SIZE, kind);
    EXPECT_EQ(AppState.active, 0) << kind;
    EXPECT_EQ(AppState.inputFocus, 0) << kind;
    EXPECT_EQ(AppState.renderEnabled, 1) << "size messages leave rendering alone";
  }
  for (uint32_t kind : {SIZE_RESTORED, SIZE_MAXIMIZED}) {
    AppState.active = 0;
    AppState.inputFocus = 0;
    Send(MSG_SIZE, kind, MSG_MakePos(800, 600));
    EXPECT_EQ(AppState.active, 1) << kind;
    EXPECT_EQ(AppState.inputFocus, 0) << "the next pump recomputes the focus";
  }
}

// The sound device on SDL's dummy driver. Every sound update moves a very
// long fade on by one step of the frame time: the steps count the updates.
constexpr float UPDATE_STEP = 0.001f;   // a one-second frame on a 1000-second fade

class WndProcSoundTest : public WndProcTest {
protected:
  void SetUp() override {
    WndProcTest::SetUp();
    Config = ConfigRec{};
    SND_ResetState();
    // Without an entry the window procedure has no way to reach the sound, and the update counts
    // would stay at 0.
    APP_SetGameEntry(GAME_LoopCall);   // as WinMain registers it
    ASSERT_TRUE(SND_Init());
    std::vector<uint8_t> wav;
    ASSERT_TRUE(WAVW_Encode(22050, 1, std::vector<int16_t>(2205, 1000), &wav));
    fading = SND_Play(SND_LoadWave("SND_FADE", wav.data(), (int32_t)wav.size()), true, -1, 1, 0);
    ASSERT_NE(fading, 0);
    SND_Fade(0.0f, 1000.0f, fading);
    // Set by hand, and it stays at one second because these tests do not run the frame timer.
    FrameTimer.smoothedFrameSeconds = 1.0f;
    // This update brings the sound's focus up to 1. ResetUpdates then takes a new baseline so that
    // it is not counted.
    SND_Update();
    ASSERT_FLOAT_EQ(SoundState.focus, 1.0f);
    ResetUpdates();
  }
  void TearDown() override {
    // The entry is withdrawn before the sound is destroyed, so the loop side can no longer call up
    // into it.
    APP_SetGameEntry(nullptr);
    SND_Destroy();
    SND_ResetState();
    WndProcTest::TearDown();
  }
  void ResetUpdates() { from = SND_Channel(fading)->level; }
  // The level falls as the fade runs, so the difference is positive. It is rounded because float
  // levels are not exact multiples of the step, and truncating 0.9999 would lose an update.
  int Updates() const { return (int)std::lround((from - SND_Channel(fading)->level) / UPDATE_STEP); }

  int32_t fading = 0;
  float from = 1.0f;
};

TEST_F(WndProcSoundTest, MinimiseSilencesTheSoundAtOnce) {
  Send(MSG_SIZE, SIZE_MINIMIZED);
  EXPECT_EQ(Updates(), 1);
  EXPECT_FLOAT_EQ(SoundState.focus, 0.0f);
  // The count is not reset after the minimise, so a total still at 1 means the restore added no
  // update.
  Send(MSG_SIZE, SIZE_RESTORED);
  EXPECT_EQ(Updates(), 1) << "a restore waits for the next frame's update";
}

TEST_F(WndProcSoundTest, FocusLossSystemMenuAndSizeMoveUpdateTheSound) {
  const uint32_t messages[] = {MSG_KILLFOCUS, MSG_ENTERSIZEMOVE, MSG_SYSCOMMAND};
  for (uint32_t message : messages) {
    AppState.inputFocus = 1;
    // The message before this one silenced the sound. This update restores the focus, and
    // ResetUpdates keeps it out of the count.
    SND_Update();
    ASSERT_FLOAT_EQ(SoundState.focus, 1.0f);
    ResetUpdates();
    // Only the system command needs a parameter, to say which command it is.
    Send(message, message == MSG_SYSCOMMAND ? (uint64_t)MSGSYS_MOUSEMENU : 0u);
    EXPECT_EQ(Updates(), 1) << message;
    EXPECT_FLOAT_EQ(SoundState.focus, 0.0f) << message;
  }
}

TEST_F(WndProcTest, CloseAndQuitCommandSetQuit) {
  EXPECT_EQ(Send(MSG_CLOSE), 0);
  EXPECT_EQ(AppState.quit, 1);

  AppState.quit = 0;
  // The command number is in the low word. The 1 above it marks an accelerator and must not take
  // part in the comparison.
  Send(MSG_COMMAND, CMD_HELP_F1 | (1u << 16));
  Send(MSG_COMMAND, CMD_HELP_F2 | (1u << 16));
  EXPECT_EQ(AppState.quit, 0) << "the help commands do nothing";
  Send(MSG_COMMAND, CMD_QUIT | (1u << 16));   // high word: from an accelerator
  EXPECT_EQ(AppState.quit, 1);
}

TEST_F(WndProcTest, MinimumTrackingSize) {
  MsgMinMaxInfo info;
  // The message carries a pointer to the structure, and the procedure fills it in before Send
  // returns.
  Send(MSG_GETMINMAXINFO, 0, (int64_t)(intptr_t)&info);
  EXPECT_EQ(info.minTrackWidth, 100);
  EXPECT_EQ(info.minTrackHeight, 100);
}

TEST_F(WndProcTest, KeysAndCharactersReachTheKeyTables) {
  EXPECT_EQ(Send(MSG_KEYDOWN, 'A'), 0);
  EXPECT_EQ(KeyState.held['A'], 1);
  EXPECT_EQ(KeyState.pressed['A'], 1);
  EXPECT_EQ(Send(MSG_KEYUP, 'A'), 0);
  EXPECT_EQ(KeyState.held['A'], 0);

  Send(MSG_CHAR, u'k');
  EXPECT_EQ(KeyState.typedChar, u'k');
  // Clears the k from the ordinary character, which would otherwise still be there after the Alt
  // one and fail the check.
  KEY_ClearPressed();
  Send(MSG_SYSCHAR, u'k');
  EXPECT_EQ(KeyState.typedChar, 0) << "characters typed with Alt are not the game's";
}

TEST_F(WndProcTest, AltHeldPressesAreIgnoredButReleasesCount) {
  Send(MSG_SYSKEYDOWN, 'X', MSGKEY_ALT);
  EXPECT_EQ(KeyState.held['X'], 0);
  EXPECT_EQ(KeyState.pressed['X'], 0);

  // Shift pressed, then Alt, then Shift let go while Alt is still held.
  Send(MSG_KEYDOWN, VK_SHIFT);
  Send(MSG_SYSKEYDOWN, VK_MENU, MSGKEY_ALT);
  // With Alt down, the release of Shift arrives as a system key message. Dropping it as the
  // presses are dropped would leave Shift held for good.
  Send(MSG_SYSKEYUP, VK_SHIFT, MSGKEY_ALT | MSGKEY_REPEAT | MSGKEY_UP);
  EXPECT_EQ(KeyState.held[VK_SHIFT], 0);
  KEY_UpdateModifiers();
  EXPECT_EQ(KeyState.modifiers & KEYMOD_SHIFT, 0);
}

TEST_F(WndProcTest, FocusLossClearsHeldKeysAndFocus) {
  Send(MSG_KEYDOWN, VK_CONTROL);
  Send(MSG_KEYDOWN, 'Q');
  // Once the focus is gone the key releases go to another window, so the held keys have to be
  // cleared here.
  Send(MSG_KILLFOCUS);
  EXPECT_EQ(KeyState.held[VK_CONTROL], 0);
  EXPECT_EQ(KeyState.held['Q'], 0);
  EXPECT_EQ(AppState.inputFocus, 0);
  EXPECT_EQ(AppState.active, 1) << "losing the focus does not stop frames";
}

TEST_F(WndProcTest, SystemMenuAndSizeMoveDropTheFocus) {
  Send(MSG_SYSCOMMAND, MSGSYS_MOUSEMENU);
  EXPECT_EQ(AppState.inputFocus, 0);
  AppState.inputFocus = 1;
  Send(MSG_ENTERSIZEMOVE);
  EXPECT_EQ(AppState.inputFocus, 0);
}

TEST_F(WndProcTest, MaximiseWhileWindowedGoesFullScreenAndSavesSettings) {
  Config = ConfigRec{};
  Config.windowed = 1;
  EXPECT_EQ(Send(MSG_SYSCOMMAND, MSGSYS_MAXIMIZE), 1);
  EXPECT_EQ(Config.windowed, 0);
  const std::string settings = ReadFile(dir + "/Settings.txt");
  EXPECT_FALSE(settings.empty()) << "Settings.txt rewritten";
  EXPECT_EQ(AppState.quit, 0);
}

TEST_F(WndProcTest, MaximiseWhileFullScreenAndCaptionDoubleClickDoNothing) {
  Config = ConfigRec{};
  Config.windowed = 0;
  EXPECT_EQ(Send(MSG_SYSCOMMAND, MSGSYS_MAXIMIZE), 1);
  EXPECT_EQ(Config.windowed, 0);
  // Windowed again, so that only the caption form of the command can be what stops the change.
  Config.windowed = 1;
  EXPECT_EQ(Send(MSG_SYSCOMMAND, MSGSYS_MAXIMIZE_CAPTION), 1);
  EXPECT_EQ(Config.windowed, 1);
  EXPECT_TRUE(ReadFile(dir + "/Settings.txt").empty()) << "nothing written";
}

TEST_F(WndProcTest, MouseButtonsAndWheel) {
  Send(MSG_LBUTTONDOWN, 0, MSG_MakePos(10, 20));
  EXPECT_EQ(MouseState.button[MOUSE_LEFT].heldByMessage, 1);
  Send(MSG_LBUTTONUP, 0, MSG_MakePos(10, 20));
  EXPECT_EQ(MouseState.button[MOUSE_LEFT].heldByMessage, 0);
  Send(MSG_RBUTTONDOWN, 0, MSG_MakePos(1, 2));
  EXPECT_EQ(MouseState.button[MOUSE_RIGHT].heldByMessage, 1);
  Send(MSG_MBUTTONDOWN, 0, MSG_MakePos(1, 2));
  EXPECT_EQ(MouseState.button[MOUSE_MIDDLE].heldByMessage, 1);

  // The wheel delta sits in the upper 16 bits. It is made unsigned before the shift so that the
  // sign of a negative delta does not spread into the bits above.
  Send(MSG_MOUSEWHEEL, (uint64_t)(uint16_t)120 << 16);
  EXPECT_EQ(MouseState.pendingWheelStep, 1);
  // -240 is stored as 65296 and stands for two notches of 120, yet the pending step ends at -1.
  Send(MSG_MOUSEWHEEL, (uint64_t)(uint16_t)(int16_t)-240 << 16);
  EXPECT_EQ(MouseState.pendingWheelStep, -1);
  Send(MSG_MOUSEWHEEL, 0);
  EXPECT_EQ(MouseState.pendingWheelStep, -1) << "a zero delta counts as down";
}

/*---- pump ----*/

Msg M(uint32_t message, uint64_t wparam = 0, int64_t lparam = 0) {
  Msg m;
  m.message = message;
  m.wparam = wparam;
  m.lparam = lparam;
  return m;
}

TEST_F(WndProcTest, PumpDispatchesEverythingQueuedAndRecomputesFocus) {
  WND_PostMessage(M(MSG_KEYDOWN, 'B'));
  WND_PostMessage(M(MSG_MOVE, 0, MSG_MakePos(30, 40)));
  WIN_PumpMessages();
  EXPECT_EQ(KeyState.held['B'], 1);
  EXPECT_EQ(AppState.clientX, 30);
  // SetUp had set the focus to 1, so this 0 comes from the pump's own check.
  EXPECT_EQ(AppState.inputFocus, 0) << "no window has the keyboard here";
  Msg left;
  EXPECT_FALSE(WND_PeekMessage(&left));
}

TEST_F(WndProcTest, AcceleratorsTakeF1F2AndAltF4) {
  AppState.accelerators = WND_LoadAccelerators(WND_ACCEL_GAME);
  ASSERT_TRUE(AppState.accelerators);
  WND_PostMessage(M(MSG_KEYDOWN, VK_F1));
  WND_PostMessage(M(MSG_KEYDOWN, VK_F2));
  // F5 is not in the accelerator table, so unlike F1 and F2 it reaches the key tables.
  WND_PostMessage(M(MSG_KEYDOWN, VK_F5));
  WIN_PumpMessages();
  EXPECT_EQ(KeyState.held[VK_F1], 0);
  EXPECT_EQ(KeyState.pressed[VK_F1], 0);
  EXPECT_EQ(KeyState.held[VK_F2], 0);
  EXPECT_EQ(KeyState.held[VK_F5], 1);
  EXPECT_EQ(AppState.quit, 0);

  WND_PostMessage(M(MSG_SYSKEYDOWN, 0x73, MSGKEY_ALT));   // Alt+F4
  WIN_PumpMessages();
  EXPECT_EQ(AppState.quit, 1);
}

TEST_F(WndProcTest, AltF4ClosesAlsoBeforeTheAcceleratorsAreLoaded) {
  AppState.accelerators = false;
  WND_PostMessage(M(MSG_SYSKEYDOWN, 0x73, MSGKEY_ALT));
  WIN_PumpMessages();   // the default procedure posts a close, handled in the same pump
  EXPECT_EQ(AppState.quit, 1);
}

TEST_F(WndProcTest, PumpWaitsWhileMinimisedUntilARestore) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
  WND_FlushMessages();
  WND_PostMessage(M(MSG_SIZE, SIZE_MINIMIZED));
  WND_PostMessage(M(MSG_KEYDOWN, 'C'));
  std::atomic<bool> pushed{false};
  std::thread restorer([&] {
    // Gives the pump time to work through both messages and settle into its wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_RESTORED;
    // The flag goes up before the event is pushed. The other way round, the pump could wake and
    // return before the flag was set, and the test would fail for no reason.
    pushed = true;
    SDL_PushEvent(&e);
  });
  WIN_PumpMessages();
  // Read before the join, because after it the flag is true whether the pump waited or not.
  const bool restoredFirst = pushed;
  restorer.join();
  EXPECT_TRUE(restoredFirst) << "the pump returned before the restore arrived";
  EXPECT_EQ(AppState.active, 1);
  EXPECT_EQ(KeyState.held['C'], 1) << "messages while minimised are still dispatched";
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// Between frames the loop rests instead of polling flat out, and the frames
// still come about every 10 ms.
TEST_F(WndProcTest, TheLoopRestsBetweenFramesAndKeepsTheirPace) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_TIMER), 0) << SDL_GetError();
  WND_FlushMessages();
  FrameTimer = FrameTimerRec{};
  TIME_Reset();
  // Returning 0 makes the timer fire once. 1.3 s leaves room for a whole second of frames, which
  // the FPS figure needs.
  const SDL_TimerID stop = SDL_AddTimer(
      1300,
      [](Uint32, void*) -> Uint32 {
        SDL_Event e{};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
        return 0;
      },
      nullptr);
  ASSERT_NE(stop, 0);
  timespec cpu0{}, cpu1{};
  // Counts the processor time of this thread alone, so SDL's timer thread does not add to it.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
  const auto wall0 = std::chrono::steady_clock::now();
  EXPECT_EQ(WIN_MainLoop(), 1);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
  const double cpu = (double)(cpu1.tv_sec - cpu0.tv_sec) + (double)(cpu1.tv_nsec - cpu0.tv_nsec) * 1e-9;
  EXPECT_GT(wall, 1.0);
  // A loop that polled without resting would use nearly as much processor time as wall time. At
  // 1.3 s the limit is 0.39 s.
  EXPECT_LT(cpu, 0.3 * wall) << cpu << " s of processor time in " << wall << " s";
  // The frame rate of the last whole second, from the smoothed frame time:
  // never above the gate's 100, and not a sleep of whole frames (a loaded
  // machine loses some; bench/RESULTS.md has the idle figure).
  EXPECT_GT(FrameTimer.fps, 50.0f);
  EXPECT_LE(FrameTimer.fps, 100.5f);
  SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_TIMER);
}

// The loop side reaches the game, the device and the sound only through the
// entry the game registers; a recorder stands in for it here.
std::vector<int32_t> GameCalls;
int FramesRefused = 0;   // the first frame calls answer "not drawn" (a lost device)

bool RecordGameCall(int32_t call) {
  GameCalls.push_back(call);
  // The answer true to the input question means input is lost, and the pump then clears the focus.
  // Calls other than that and the frame answer false.
  if (call != APP_CALL_FRAME) return call == APP_CALL_INPUT_LOST;
  if (FramesRefused > 0) {
    FramesRefused--;
    return false;
  }
  return true;
}

TEST_F(WndProcTest, TheLoopSideCallsUpOnlyThroughTheGameEntry) {
  APP_SetGameEntry(RecordGameCall);
  Config = ConfigRec{};
  struct Case {
    uint32_t message;
    uint64_t wparam;
    bool windowed;
    std::vector<int32_t> calls;
  };
  const Case cases[] = {
      {MSG_SIZE, SIZE_MINIMIZED, true, {APP_CALL_SOUND}},
      {MSG_SIZE, SIZE_RESTORED, true, {}},
      {MSG_KILLFOCUS, 0, true, {APP_CALL_SOUND}},
      {MSG_ENTERSIZEMOVE, 0, true, {APP_CALL_SOUND}},
      {MSG_SYSCOMMAND, MSGSYS_MOUSEMENU, true, {APP_CALL_SOUND}},
      {MSG_SYSCOMMAND, MSGSYS_MAXIMIZE, true, {APP_CALL_MAXIMISE}},
      {MSG_SYSCOMMAND, MSGSYS_MAXIMIZE, false, {}},
      {MSG_KEYDOWN, 'A', true, {}},
  };
  for (const Case& c : cases) {
    GameCalls.clear();
    Config.windowed = c.windowed ? 1 : 0;
    Send(c.message, c.wparam);
    EXPECT_EQ(GameCalls, c.calls) << c.message << " " << c.wparam;
  }

  // The pump asks whether input counts, once per pump.
  GameCalls.clear();
  // An inactive window would make the pump wait instead of returning after one pass.
  AppState.active = 1;
  WIN_PumpMessages();
  EXPECT_EQ(GameCalls, (std::vector<int32_t>{APP_CALL_INPUT_LOST}));
  EXPECT_EQ(AppState.inputFocus, 0);

  // Only drawn frames count toward a scripted run's end: two refused frames,
  // then three drawn ones close the window.
  setenv("ZEMBROLA_QUIT_AFTER_FRAMES", "3", 1);
  GameCalls.clear();
  FramesRefused = 2;
  // A fresh state clears the quit flag, which would end the loop before its first frame.
  AppState = AppStateRec{};
  AppState.active = 1;
  AppState.renderEnabled = 1;
  TIME_Reset();
  EXPECT_EQ(WIN_MainLoop(), 1);
  // Removed at once, so that main loops in later tests do not stop after three frames.
  unsetenv("ZEMBROLA_QUIT_AFTER_FRAMES");
  EXPECT_EQ(AppState.quit, 1);
  int frames = 0;
  for (int32_t call : GameCalls) frames += call == APP_CALL_FRAME;
  // Refused frames are recorded too, so 2 refused and 3 drawn make 5 calls.
  EXPECT_EQ(frames, 5);
  APP_SetGameEntry(nullptr);
}

TEST_F(WndProcTest, CloseWhileMinimisedEndsTheWait) {
  AppState.active = 0;
  WND_PostMessage(M(MSG_CLOSE));
  WIN_PumpMessages();   // would sleep for ever without the quit check
  EXPECT_EQ(AppState.quit, 1);
  // With quit already set, the loop returns its usual 1 and does not wait.
  EXPECT_EQ(WIN_MainLoop(), 1);
}

TEST_F(WndProcTest, RealWindowCreatedHiddenWithMinimumSize) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  ASSERT_TRUE(WND_InitSystem()) << WND_LastError();
  ASSERT_TRUE(WIN_CreateWindow(nullptr));
  ASSERT_NE(AppState.window, nullptr);
  PlatformWindow* first = AppState.window;
  EXPECT_TRUE(WIN_CreateWindow(nullptr)) << "a second call keeps the window";
  EXPECT_EQ(AppState.window, first);
  EXPECT_FALSE(WND_IsShown(AppState.window));
  // Smaller than the minimum both ways, which shows that the limit also applies to sizes set by
  // the program and not just to dragging.
  WND_SetClientSize(AppState.window, 50, 40);
  int32_t w = 0, h = 0;
  WND_GetClientSize(AppState.window, &w, &h);
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 100);
  WND_ShutdownSystem();
  // The pointer is cleared because the window system behind it has been shut down.
  AppState.window = nullptr;
}

TEST(WinCreateWindow, QuitAlreadySetStopsBeforeTheWindow) {
  AppState = AppStateRec{};
  AppState.quit = 1;
  // Only the address of this variable matters. The check below shows that the instance is stored
  // even when quit stops the call.
  int instance = 0;
  EXPECT_FALSE(WIN_CreateWindow(&instance));
  EXPECT_EQ(AppState.window, nullptr);
  EXPECT_EQ(AppState.instance, &instance);
  // This test has no fixture, so it clears the quit flag and the pointer to its local variable
  // itself.
  AppState = AppStateRec{};
}

}  // namespace
