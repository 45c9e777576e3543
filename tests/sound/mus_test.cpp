// The music sequencer over the real Ogg streams (a PCM source stands in for
// the decoder, the test raises the end cues): the title's walk through its
// steps, track switches with their fades and waits, the step values, the
// MP3 player's hold; then the game's own music, decoded: every loop is an
// exact number of bars, joins its start without a click, and the title plays
// from the content archive.
#include "sound/mus.h"

#include "platform/audio_fake.h"
#include "shell/cfg.h"
#include "support/sound_suite.h"
#include "shell/lmo.h"
#include "sound/mp3.h"
#include "sound/ogg.h"
#include "sound/snd.h"
#include "support/pcm_source.h"
#include "tools/lib/lmo_write.h"
#include "tools/lib/mus_score.h"

#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace fixture;
namespace fs = std::filesystem;

namespace {

constexpr float DT = 0.1f;   // seconds a sound update
uint8_t Placeholder[16];

const char* const Segments[] = {"OGG_TIME_LOOP1", "OGG_TIME_LOOP3", "OGG_LS_LOOP1",   "OGG_LS_LOOP2",
                                "OGG_LS_LOOP3",   "OGG_SILK_LOOP1", "OGG_SILK_LOOP2", "OGG_SILK_LOOP6"};

class MusTest : public SoundSuite {
protected:
  void SetUp() override {
    SoundSuite::SetUp();
    FrameTimer.smoothedFrameSeconds = DT;
    testpcm::Pcm = testpcm::Settings();
    testpcm::Pcm.frames = 1000000;
    OGG_SetDecoderMaker(testpcm::Make);
    for (const char* name : Segments) OGG_Register(name, Placeholder, sizeof Placeholder);
  }
  void TearDown() override {
    SoundSuite::TearDown();
  }
  static OggStream* Music() { return OGG_Stream(MusicState.stream); }
  static std::string Playing() { return Music() ? Music()->name : "none"; }
  static void Cue() { Music()->endCue = 1; }
  // Sound updates until the sequencer's wait is over.
  static void Wait() {
    for (int i = 0; i < 100 && MusicState.wait > 0; ++i) SND_Update();
  }
  // Puts a track straight into the sequencer, at a step, nothing playing.
  static void Choose(const MusicTrack* t, int32_t step = 0, bool start = true) {
    MUS_Stop();
    OGG_StopAll();
    MusicState = MusicStateRec{};
    MusicState.track = t;
    MusicState.step = step;
    MusicState.start = start;
  }
  static int OpenStreams() {
    int n = 0;
    for (int32_t id = 1; id < OGG_MAX_STREAMS; ++id) n += OGG_Stream(id) != nullptr;
    return n;
  }
};

/*---- the sequencer ----*/

TEST_F(MusTest, TheTitleWalksItsStepsAndStartsAgain) {
  MUS_Play("MUS_TITLE", true);
  EXPECT_EQ(MusicState.stream, 0);
  SND_Update();
  ASSERT_NE(Music(), nullptr);
  EXPECT_EQ(Playing(), "SND_TIME_LOOP1");
  EXPECT_EQ(Music()->loop, 1);
  EXPECT_EQ(Music()->group, SND_GROUP_MUSIC);
  EXPECT_EQ(Music()->volume, 0.8f);
  EXPECT_EQ(Music()->level, 1.0f) << "the title starts at once";
  // At each cue: the segment that plays next, and whether it is the same
  // stream going on (the next step names it again) or a new one.
  const struct { const char* next; bool kept; } walk[] = {
      {"SND_TIME_LOOP1", true}, {"SND_TIME_LOOP3", false}, {"SND_TIME_LOOP1", false}, {"SND_TIME_LOOP1", true},
      {"SND_TIME_LOOP3", false}, {"SND_TIME_LOOP3", true}, {"SND_TIME_LOOP1", false}, {"SND_TIME_LOOP1", true},
  };
  for (const auto& w : walk) {
    SCOPED_TRACE(w.next);
    const int32_t before = MusicState.stream;
    Cue();
    SND_Update();
    if (w.kept) {
      EXPECT_EQ(MusicState.stream, before);
      EXPECT_EQ(Music()->endCue, 0) << "taken, so that it can come again";
      EXPECT_EQ(Music()->endPosition, 0u);
      EXPECT_FLOAT_EQ(MusicState.wait, 1.0f) << "twice the crossfade";
      EXPECT_EQ(Music()->fadeTime, 0.0f);
    } else {
      ASSERT_NE(MusicState.stream, before);
      const OggStream* old = OGG_Stream(before);
      ASSERT_NE(old, nullptr) << "the old segment fades out meanwhile";
      EXPECT_EQ(old->fadeTarget, 0.0f);
      EXPECT_EQ(old->fadeTime, 0.5f);
      EXPECT_EQ(Music()->volume, 0.8f) << "the next one starts at full track volume";
      EXPECT_EQ(Music()->level, 1.0f);
    }
    EXPECT_EQ(Playing(), w.next);
    Wait();
    for (int i = 0; i < 6; ++i) SND_Update();
    EXPECT_EQ(OpenStreams(), 1) << "the faded segment has gone";
  }
}

TEST_F(MusTest, AnotherTrackFadesTheOldOutWaitsAndFadesIn) {
  MUS_Play("MUS_TITLE", true);
  SND_Update();
  const int32_t title = MusicState.stream;
  // The same track again changes nothing.
  MUS_Play("MUS_TITLE", true);
  EXPECT_EQ(MusicState.stream, title);
  EXPECT_EQ(Music()->fadeTime, 0.0f);
  MUS_Play("MUS_NO_SUCH_TRACK", true);
  EXPECT_EQ(MusicState.stream, title);

  MUS_Play("MUS_PUZZLE", true);
  EXPECT_EQ(MusicState.stream, 0);
  EXPECT_EQ(MusicState.wait, 0.5f);
  EXPECT_EQ(OGG_Stream(title)->fadeTime, 0.5f);
  for (int i = 0; i < 5; ++i) {
    SND_Update();
    EXPECT_EQ(MusicState.stream, 0) << "nothing starts while the old track fades";
  }
  Wait();
  SND_Update();
  ASSERT_NE(Music(), nullptr);
  EXPECT_EQ(Playing(), "SND_SILK_LOOP1");
  EXPECT_EQ(OpenStreams(), 1) << "the title has faded out";
  EXPECT_EQ(Music()->level, 0.0f);
  EXPECT_EQ(Music()->fadeTarget, 1.0f);
  EXPECT_EQ(Music()->fadeTime, 0.2f);
  EXPECT_EQ(Music()->volume, 0.55f);
  SND_Update();
  EXPECT_NEAR(Music()->level, 0.5f, 1e-5f);
  SND_Update();
  EXPECT_EQ(Music()->level, 1.0f);

  // Without a crossfade the old stream stops at once and the new one starts next update.
  const int32_t puzzle = MusicState.stream;
  MUS_Play("MUS_ARCADE", false);
  EXPECT_EQ(OGG_Stream(puzzle), nullptr);
  EXPECT_EQ(MusicState.wait, 0.0f);
  SND_Update();
  EXPECT_EQ(Playing(), "SND_LS_LOOP1");

  // No track: the music fades out and nothing follows.
  const int32_t arcade = MusicState.stream;
  MUS_Play(nullptr, true);
  EXPECT_EQ(MusicState.track, nullptr);
  EXPECT_EQ(MusicState.stream, 0);
  EXPECT_EQ(OGG_Stream(arcade)->fadeTime, 0.5f);
  for (int i = 0; i < 20; ++i) SND_Update();
  EXPECT_EQ(OpenStreams(), 0);
}

TEST_F(MusTest, AStreamThatStopsIsForgottenAndTheNextStepPlays) {
  MUS_Play("MUS_ARCADE", true);
  SND_Update();
  EXPECT_EQ(Playing(), "SND_LS_LOOP1");
  OGG_Stop(MusicState.stream);
  SND_Update();
  EXPECT_EQ(Playing(), "SND_LS_LOOP1") << "step 1 is the first segment again";
  EXPECT_EQ(Music()->volume, 0.55f);
  OGG_Stop(MusicState.stream);
  SND_Update();
  EXPECT_EQ(Playing(), "SND_LS_LOOP2");
  MUS_Stop();
  EXPECT_EQ(OpenStreams(), 0);
  EXPECT_EQ(MusicState.track, nullptr);
}

TEST_F(MusTest, StepValuesStayEndAndSwitch) {
  // A one-shot track (no crossfade) that ends, one that stays, and one that
  // switches tracks, set straight into the sequencer.
  static const MusicTrack once = {"MUS_ONCE", 0, 1, 0, {"SND_TIME_LOOP1", "SND_TIME_LOOP3"}, {0, 1, MUS_STEP_END}};
  Choose(&once);
  SND_Update();
  EXPECT_EQ(Playing(), "SND_TIME_LOOP1");
  EXPECT_EQ(Music()->loop, 0) << "without a crossfade segments play once";
  Cue();
  SND_Update();
  EXPECT_EQ(OpenStreams(), 1) << "stopped at its cue, not faded";
  EXPECT_EQ(Playing(), "SND_TIME_LOOP3");
  EXPECT_EQ(Music()->endCue, 0);
  EXPECT_EQ(MusicState.track, nullptr) << "the step after it ends the track";
  Cue();
  SND_Update();
  EXPECT_EQ(OpenStreams(), 0);

  static const MusicTrack stay = {"MUS_STAY", 0, 1, 0.5f, {"SND_TIME_LOOP1", "SND_TIME_LOOP3"}, {0, 1, MUS_STEP_STAY}};
  Choose(&stay);
  SND_Update();
  Cue();
  SND_Update();
  EXPECT_EQ(Playing(), "SND_TIME_LOOP3");
  const int32_t stays = MusicState.stream;
  for (int round = 0; round < 3; ++round) {
    Wait();
    Cue();
    SND_Update();
    EXPECT_EQ(MusicState.stream, stays) << "the last segment repeats for ever";
    EXPECT_EQ(MusicState.step, 1);
  }

  static const MusicTrack to = {"MUS_TO", 0, 1, 0.5f, {"SND_TIME_LOOP1", "MUS_ARCADE"}, {0, MUS_STEP_SWITCH, 1}};
  Choose(&to);
  SND_Update();
  Cue();
  SND_Update();
  EXPECT_EQ(MusicState.track, MUS_FindTrack("MUS_ARCADE"));
  Wait();
  SND_Update();
  EXPECT_EQ(Playing(), "SND_LS_LOOP1");

  // A switch whose track is out of the table, or past the last step, ends quietly.
  static MusicTrack edge = {"MUS_EDGE", 0, 1, 0.5f, {"SND_TIME_LOOP1"}, {0, MUS_STEP_SWITCH, 9}};
  for (int last : {0, 1}) {
    if (last) {
      edge.steps[1] = 0;
      edge.steps[MUS_MAX_STEPS - 1] = MUS_STEP_SWITCH;
    }
    Choose(&edge, last ? MUS_MAX_STEPS - 1 : 1, false);
    SND_Update();
    EXPECT_EQ(MusicState.track, nullptr) << last;
    EXPECT_EQ(OpenStreams(), 0) << last;
  }
}

TEST_F(MusTest, TheUsersMp3sHoldTheMusicAndGiveItBack) {
  MUS_Play("MUS_TITLE", true);
  Mp3Player.playing = 1;
  SND_Update();
  EXPECT_EQ(Music()->volume, 0.0f) << "the title would start at once: not while the MP3s play";
  EXPECT_EQ(MusicState.held, 1);
  Mp3Player.playing = 0;
  SND_Update();
  EXPECT_EQ(MusicState.held, 0);
  EXPECT_EQ(Music()->volume, 0.8f);
  // A later segment starts silent while they play, and the music comes back after.
  Mp3Player.playing = 1;
  Cue();
  SND_Update();
  Wait();
  Cue();
  SND_Update();
  EXPECT_EQ(Playing(), "SND_TIME_LOOP3");
  EXPECT_EQ(Music()->volume, 0.0f);
  EXPECT_EQ(SND_Attenuation(1, 1, SND_GROUP_MUSIC), 1.0f) << "the music group is silent meanwhile";
  Mp3Player.playing = 0;
  SND_Update();
  EXPECT_EQ(Music()->volume, 0.8f);
}

TEST_F(MusTest, WhileSoundIsDisabledTheSequencerDoesNothing) {
  SND_ResetState();
  Config.noSound = 1;
  ASSERT_TRUE(SND_Init());
  MUS_Play("MUS_TITLE", true);
  MUS_Update();
  EXPECT_EQ(MusicState.track, nullptr);
  EXPECT_EQ(MUS_NextStep(), MUS_STEP_END);
  EXPECT_EQ(Mp3Player.started, 0);
}

/*---- the game's music ----*/

struct Loop {
  std::string name;         // the content id
  std::vector<int16_t> pcm;
  int channels = 0;
  long rate = 0;
};

Loop Decode(const fs::path& file, const std::string& name) {
  Loop l{name, {}, 0, 0};
  OggVorbis_File vf;
  if (ov_fopen(file.c_str(), &vf) != 0) return l;
  l.channels = ov_info(&vf, -1)->channels;
  l.rate = ov_info(&vf, -1)->rate;
  char buffer[8192];
  int link = 0;
  long n;
  while ((n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &link)) > 0)
    l.pcm.insert(l.pcm.end(), (int16_t*)buffer, (int16_t*)(buffer + n));
  ov_clear(&vf);
  return l;
}

// Every music item of the manifest, decoded from the content build, with its score.
struct MusicItem {
  Loop loop;
  MusScore score;
};
std::vector<MusicItem> MusicItems() {
  std::vector<MusicItem> items;
  for (const char* id : Segments) {
    std::string stem = id + 4;
    for (char& c : stem) c = (char)std::tolower((unsigned char)c);
    MusicItem item;
    item.loop = Decode(fs::path(ZEMBROLA_BINARY_DIR) / "content" / "gen" / "music" / (stem + ".ogg"), id);
    std::vector<uint8_t> text;
    std::string error;
    EXPECT_TRUE(LMOW_ReadFile((fs::path(ZEMBROLA_SOURCE_DIR) / "content" / "music" / (stem + ".mus")).string(), &text));
    EXPECT_TRUE(MUSR_Parse(std::string_view((const char*)text.data(), text.size()), &item.score, &error))
        << id << ": " << error;
    items.push_back(std::move(item));
  }
  return items;
}

TEST(MusicContent, EveryLoopIsWholeBarsLevelAndJoinsItsStart) {
  for (const MusicItem& item : MusicItems()) {
    const Loop& l = item.loop;
    SCOPED_TRACE(l.name);
    ASSERT_EQ(l.channels, 2);
    ASSERT_EQ(l.rate, 44100);
    const size_t frames = l.pcm.size() / 2;
    const double bars = (double)frames / 44100.0 / item.score.Seconds(item.score.beatsPerBar);
    EXPECT_NEAR(bars, item.score.bars, 1e-4) << "an exact number of bars";
    EXPECT_GE(item.score.bars, 8);
    // Loud enough to be music, with no clipped sample.
    double sum = 0;
    int peak = 0;
    for (int16_t v : l.pcm) {
      sum += (double)v * v;
      peak = std::max(peak, std::abs((int)v));
    }
    const double rms = 20.0 * std::log10(std::sqrt(sum / (double)l.pcm.size()) / 32768.0);
    EXPECT_GT(rms, -18.0);
    EXPECT_LT(rms, -10.0);
    EXPECT_LT(peak, 32767);
    // Never silent for long: every second has sound.
    for (size_t s = 0; s + 44100 <= frames; s += 44100) {
      double q = 0;
      for (size_t i = s; i < s + 44100; ++i) q += (double)l.pcm[2 * i] * l.pcm[2 * i];
      EXPECT_GT(20.0 * std::log10(std::sqrt(q / 44100.0) / 32768.0), -35.0) << "second " << s / 44100;
    }
    // The seam: the step from the last frame to the first is no bigger than
    // the steps just either side of it (a click would be many times bigger).
    for (int c = 0; c < 2; ++c) {
      const int seam = std::abs(l.pcm[(size_t)c] - l.pcm[2 * (frames - 1) + (size_t)c]);
      int local = 0;
      for (size_t k = 1; k <= 8; ++k) {
        local = std::max(local, std::abs(l.pcm[2 * k + (size_t)c] - l.pcm[2 * (k - 1) + (size_t)c]));
        local = std::max(local, std::abs(l.pcm[2 * (frames - k) + (size_t)c] - l.pcm[2 * (frames - k - 1) + (size_t)c]));
      }
      EXPECT_LE(seam, 3 * local + 600) << "channel " << c;
    }
  }
}

// Looping in a stream, the decoder goes back to the start at each end: what
// the ring plays is the decoded loop over and over, frame for frame.
TEST_F(MusTest, ALoopStreamedPlaysItsDataRoundAndRound) {
  OGG_SetDecoderMaker(nullptr);
  const std::vector<MusicItem> items = MusicItems();
  const Loop& l = items[2].loop;   // the shortest: the arcade's first
  ASSERT_FALSE(l.pcm.empty());
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(LMOW_ReadFile((fs::path(ZEMBROLA_BINARY_DIR) / "content" / "gen" / "music" / "ls_loop1.ogg").string(), &bytes));
  OGG_Register("OGG_ROUND", bytes.data(), (int32_t)bytes.size());
  SoundState.soundVolume = 1.0f;
  const int32_t id = OGG_Play("OGG_ROUND", true, 1);
  ASSERT_NE(id, 0);
  const size_t frames = l.pcm.size() / 2;
  const size_t total = frames + 3 * 44100;
  std::vector<int16_t> heard(total * 2);
  for (size_t done = 0; done < total; done += 1024) {
    const uint32_t n = (uint32_t)std::min<size_t>(1024, total - done);
    ASSERT_TRUE(FAKEAUDIO_Render(heard.data() + done * 2, n));
    OGG_UpdateAll();
  }
  size_t wrong = 0;
  for (size_t k = 0; k < total * 2; ++k)
    wrong += std::abs(heard[k] - l.pcm[k % l.pcm.size()]) > 1;
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(OGG_Stream(id)->endCue, 1) << "it cued as it passed its end";
}

// The title's music plays from the game's own archive at the volume the
// track and the music volume give it.
TEST_F(MusTest, TheTitlePlaysFromTheContentArchive) {
  OGG_SetDecoderMaker(nullptr);
  OGG_ResetState();
  OGG_SetDevice(SoundState.manager);
  const std::string archive = (fs::path(ZEMBROLA_BINARY_DIR) / "Zembrola.lmo").string();
  ASSERT_TRUE(LMO_OpenArchive(archive.c_str(), true));
  ASSERT_TRUE(LMO_LoadAll());
  for (const char* id : Segments) EXPECT_GE(OGG_FindEntry(id), 0) << id;
  MUS_Play("MUS_TITLE", true);
  SND_Update();
  ASSERT_NE(Music(), nullptr);
  EXPECT_EQ(Playing(), "SND_TIME_LOOP1");
  const int32_t b = FAKEAUDIO_BufferId(Music()->buffer);
  const float v = 0.8f * 0.6f;
  EXPECT_EQ(FakeAudio.Last("SetVolume", b)->value, (int64_t)((1 - std::sin(v * 3.14159265f / 2)) / 2 * -10000));
  std::vector<int16_t> heard(44100 * 2);
  ASSERT_TRUE(FAKEAUDIO_Render(heard.data(), 44100));
  double sum = 0;
  for (int16_t s : heard) sum += (double)s * s;
  const double rms = 20.0 * std::log10(std::sqrt(sum / (double)heard.size()) / 32768.0);
  EXPECT_GT(rms, -40.0);
  EXPECT_LT(rms, -22.0);
  LOG_Close(false);
  EXPECT_EQ(Log().find("OGG :"), std::string::npos) << Log();
  LMO_Shutdown();
}

}  // namespace
