// The fixture of the sound, stream, music and MP3 suites: a fresh data folder with
// its log, a window that has the focus, and the sound started on the
// recording fake over the offline mixer.
#pragma once
#include "platform/audio_fake.h"
#include "shell/cfg.h"
#include "shell/fixture.h"
#include "sound/snd.h"

// The sound's state, the recording fake and the focus, without starting it.
class SoundFixture : public fixture::ShellTest {
protected:
  void SetUp() override {
    ShellTest::SetUp();
    LOG_Open();
    SND_ResetState();
    FAKEAUDIO_Install();
    Config = ConfigRec{};
    AppState.active = AppState.renderEnabled = AppState.inputFocus = 1;
    FrameTimer.smoothedFrameSeconds = 0.02f;
  }
  void TearDown() override {
    SND_ResetState();
    FAKEAUDIO_Remove();
    ShellTest::TearDown();
  }
};

class SoundSuite : public SoundFixture {
protected:
  void SetUp() override {
    SoundFixture::SetUp();
    ASSERT_TRUE(SND_Init());
  }
};
