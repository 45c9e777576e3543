// The fixture of the stream, music and MP3 suites: a fresh data folder with
// its log, a window that has the focus, and the sound started on the
// recording fake over the offline mixer.
#pragma once
#include "platform/audio_fake.h"
#include "shell/cfg.h"
#include "shell/fixture.h"
#include "sound/snd.h"

class SoundSuite : public fixture::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    LOG_Open();
    SND_ResetState();
    FAKEAUDIO_Install();
    Config = ConfigRec{};
    AppState.active = AppState.renderEnabled = AppState.inputFocus = 1;
    FrameTimer.smoothedFrameSeconds = 0.02f;
    ASSERT_TRUE(SND_Init());
  }
  void TearDown() override {
    SND_ResetState();
    FAKEAUDIO_Remove();
    ShellTest::TearDown();
  }
};
