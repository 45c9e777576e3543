// The Ogg streams: the catalogue and its name matching, the ring of two
// halves and its refill order, one-shot ends and loop wraps with their end
// cue, decoders that give nothing or fail, volumes and fades, the memory
// reader, and real Ogg Vorbis data from our encoder, also through the
// archive. The device is the recording fake over the offline mixer, so the
// tests hear exactly what the ring plays.
#include "sound/ogg.h"

#include "platform/audio_fake.h"
#include "shell/cfg.h"
#include "support/sound_suite.h"
#include "shell/lmo.h"
#include "sound/snd.h"
#include "support/ogg_files.h"
#include "support/pcm_source.h"
#include "tools/lib/lmo_write.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace fixture;

namespace {

constexpr uint32_t HALF_FRAMES = OGG_HALF_BYTES / 4;   // of 16-bit stereo

using testpcm::Pcm;
using testpcm::SampleOf;
OggDecoder* MakePcm() { return testpcm::Make(); }

uint8_t Placeholder[16];   // catalogue data the PCM source never reads

/*---- the fixture ----*/

class OggTest : public SoundSuite {
protected:
  void SetUp() override {
    SoundSuite::SetUp();
    SoundState.soundVolume = 1.0f;   // group 0 at full volume plays the samples exactly
    Pcm = testpcm::Settings();
    OGG_SetDecoderMaker(MakePcm);
  }
  void TearDown() override {
    SoundSuite::TearDown();
  }
  static void Register(const char* name) { OGG_Register(name, Placeholder, sizeof Placeholder); }
  // Mixes frames in chunks, updating the streams after each as the frames would.
  static std::vector<int16_t> Play(uint32_t frames, uint32_t chunk = 1024) {
    std::vector<int16_t> out(frames * 2);
    for (uint32_t done = 0; done < frames; done += chunk) {
      const uint32_t n = std::min(chunk, frames - done);
      EXPECT_TRUE(FAKEAUDIO_Render(out.data() + done * 2, n));
      OGG_UpdateAll();
    }
    return out;
  }
  // The ring's bytes as samples.
  static std::vector<int16_t> RingOf(int32_t id) {
    OggStream* s = OGG_Stream(id);
    std::vector<int16_t> v;
    if (!s) return v;
    void* p = nullptr;
    uint32_t n = 0;
    if (s->buffer->Lock(0, OGG_BUFFER_BYTES, &p, &n, nullptr, nullptr) != AUDIO_OK) return v;
    v.assign(static_cast<int16_t*>(p), static_cast<int16_t*>(p) + n / 2);
    s->buffer->Unlock(p, 0, nullptr, 0);
    return v;
  }
  static uint32_t Cursor(int32_t id) {
    uint32_t play = 0;
    OGG_Stream(id)->buffer->GetCurrentPosition(&play, nullptr);
    return play;
  }
  // The frames of the data from a frame on, wrapping at its end when looping.
  static bool Matches(const std::vector<int16_t>& got, size_t from, size_t count, int32_t firstFrame, bool wrap) {
    for (size_t k = 0; k < count; ++k) {
      int32_t f = firstFrame + (int32_t)k;
      if (wrap) f %= Pcm.frames;
      for (int c = 0; c < 2; ++c)
        if (got[2 * (from + k) + (size_t)c] != SampleOf(f, c)) {
          ADD_FAILURE() << "frame " << from + k << " channel " << c << ": " << got[2 * (from + k) + (size_t)c]
                        << " is not data frame " << f;
          return false;
        }
    }
    return true;
  }
};

/*---- the catalogue ----*/

TEST_F(OggTest, NamesMatchFromTheirFifthCharacterWithoutCase) {
  Register("OGG_TIME_LOOP1");
  Register("OGG_WIND");
  Register("OGG_X");
  const struct { const char* name; int32_t entry; } cases[] = {
      {"OGG_TIME_LOOP1", 0}, {"SND_TIME_LOOP1", 0}, {"ogg_time_loop1", 0}, {"xxx_wind", 1},
      {"SND_X", 2},          {"ogg_x", 2},          {"SND_TIME_LOOP", -1},  {"SND_WINDY", -1},
      {"OGG", -1},           {"OG", -1},            {"", -1},               {nullptr, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(OGG_FindEntry(c.name), c.entry) << (c.name ? c.name : "none");
  // An entry whose own name is too short matches nothing either.
  Register("OGG");
  EXPECT_EQ(OGG_FindEntry("SND"), -1);
  // The first of two entries that match is taken.
  Register("SND_WIND");
  EXPECT_EQ(OGG_FindEntry("OGG_WIND"), 1);
}

TEST_F(OggTest, TheCatalogueHoldsAHundredAndTheNextIsFatal) {
  char name[32];
  for (int i = 0; i < OGG_MAX_ENTRIES; ++i) {
    std::snprintf(name, sizeof name, "OGG_%d", i);
    Register(name);
  }
  EXPECT_EQ(OGG_EntryCount(), 100);
  EXPECT_EQ(AppState.quit, 0);
  Register("OGG_ONE_TOO_MANY");
  EXPECT_EQ(OGG_EntryCount(), 100);
  EXPECT_EQ(AppState.quit, 1);
  LOG_Close(false);
  EXPECT_NE(Log().find("Ran Out Of OGG Space"), std::string::npos);
}

TEST_F(OggTest, ATenthStreamIsRefusedAndAStoppedOneIsFree) {
  Register("OGG_A");
  int32_t ids[9];
  for (int i = 0; i < 9; ++i) {
    ids[i] = OGG_Play("OGG_A", true, 1);
    EXPECT_EQ(ids[i], i + 1);
  }
  EXPECT_EQ(OGG_Play("OGG_A", true, 1), 0);
  OGG_Stop(ids[4]);
  EXPECT_EQ(OGG_Stream(ids[4]), nullptr);
  EXPECT_EQ(OGG_Play("OGG_A", true, 1), 5);
  EXPECT_EQ(OGG_Play("OGG_MISSING", true, 1), 0);
  OGG_StopAll();
  for (int32_t id = 1; id < OGG_MAX_STREAMS; ++id) EXPECT_EQ(OGG_Stream(id), nullptr);
  EXPECT_EQ(Pcm.deleted, Pcm.opens);
}

TEST_F(OggTest, WhileSoundIsDisabledNothingHappens) {
  SND_ResetState();
  Config.noSound = 1;
  ASSERT_TRUE(SND_Init());
  OGG_SetDecoderMaker(MakePcm);
  Register("OGG_A");
  EXPECT_EQ(OGG_EntryCount(), 0);
  EXPECT_EQ(OGG_Play("OGG_A", true, 1), 0);
  OGG_UpdateAll();
  OGG_StopAll();
  EXPECT_EQ(Pcm.opens, 0);
}

/*---- the ring ----*/

TEST_F(OggTest, TheRingFillsHalfOneThenHalfZeroWithTheDataRunningOn) {
  Pcm.frames = 1000000;   // longer than the whole test: no end
  Register("OGG_LONG");
  const int32_t id = OGG_Play("OGG_LONG", true, 1);
  ASSERT_NE(id, 0);
  std::vector<int16_t> ring = RingOf(id);
  EXPECT_TRUE(Matches(ring, 0, HALF_FRAMES, 0, false)) << "the first half is filled at once";
  EXPECT_EQ(ring[HALF_FRAMES * 2], 0) << "the second half waits for the first update";
  const int locks = FakeAudio.Count("Lock");
  OGG_UpdateAll();
  EXPECT_EQ(FakeAudio.Count("Lock"), locks + 1);
  ring = RingOf(id);
  EXPECT_TRUE(Matches(ring, HALF_FRAMES, HALF_FRAMES, (int32_t)HALF_FRAMES, false)) << "half 1 follows half 0";
  // While the cursor stays in a half nothing is decoded.
  Play(HALF_FRAMES - 2048);
  EXPECT_EQ(FakeAudio.Count("Lock"), locks + 2);   // the update's and the read of the ring above
  // Into half 1: half 0 gets the data after half 1.
  Play(4096);
  ring = RingOf(id);
  EXPECT_TRUE(Matches(ring, 0, HALF_FRAMES, (int32_t)(2 * HALF_FRAMES), false));
  EXPECT_EQ(OGG_Stream(id)->lastHalf, 1);
  // And what the mixer played runs on without a gap across both crossings.
  OGG_Stop(id);
  const int32_t again = OGG_Play("OGG_LONG", true, 1);
  const std::vector<int16_t> heard = Play(3 * HALF_FRAMES);
  EXPECT_TRUE(Matches(heard, 0, 3 * HALF_FRAMES, 0, false));
  EXPECT_NE(OGG_Stream(again), nullptr);
}

TEST_F(OggTest, AShortOneShotKnowsItsEndAtOnceAndStopsBeforeIt) {
  Pcm.frames = 20000;   // 80000 bytes, well inside the first half
  Register("OGG_SHORT");
  const int32_t id = OGG_Play("OGG_SHORT", false, 1);
  ASSERT_NE(id, 0);
  EXPECT_EQ(OGG_Stream(id)->endPosition, 80001u);
  EXPECT_EQ(OGG_Stream(id)->endHalf, 0);
  // It stops at the first update once the cursor is 15000 bytes from the end.
  const uint32_t stopFrame = (80001 - OGG_CUE_BYTES) / 4;
  std::vector<int16_t> heard = Play(stopFrame - 100, 100);
  ASSERT_NE(OGG_Stream(id), nullptr);
  EXPECT_TRUE(Matches(heard, 0, stopFrame - 100, 0, false));
  heard = Play(200, 100);
  EXPECT_EQ(OGG_Stream(id), nullptr);
  EXPECT_GT(Pcm.deleted, 0);
  // Nothing of it sounds after the stop.
  heard = Play(1000);
  for (int16_t v : heard) ASSERT_EQ(v, 0);
}

TEST_F(OggTest, ALoopWrapsSeamlesslyAndCuesWhereItsDataFirstEnded) {
  Pcm.frames = 30000;   // the first half wraps twice
  Register("OGG_LOOP");
  const int32_t id = OGG_Play("OGG_LOOP", true, 1);
  ASSERT_NE(id, 0);
  // The prefill wrapped: no end is recorded for a loop that wrapped there.
  EXPECT_EQ(OGG_Stream(id)->endPosition, 0u);
  OGG_UpdateAll();   // half 1: the data ends 8080 frames into it
  const uint32_t end = OGG_HALF_BYTES + (3 * 30000 - HALF_FRAMES) * 4 + 1;
  EXPECT_EQ(OGG_Stream(id)->endPosition, end);
  EXPECT_EQ(OGG_Stream(id)->endHalf, 1);
  EXPECT_EQ(OGG_Stream(id)->endCue, 0);
  const uint32_t cueFrame = (end - OGG_CUE_BYTES) / 4;
  std::vector<int16_t> heard = Play(cueFrame - 256, 256);
  EXPECT_EQ(OGG_Stream(id)->endCue, 0);
  const std::vector<int16_t> more = Play(512, 256);
  EXPECT_EQ(OGG_Stream(id)->endCue, 1);
  heard.insert(heard.end(), more.begin(), more.end());
  // Once set the cue stays set until the sequencer takes it.
  const std::vector<int16_t> rest = Play(3 * HALF_FRAMES);
  EXPECT_EQ(OGG_Stream(id)->endCue, 1);
  heard.insert(heard.end(), rest.begin(), rest.end());
  EXPECT_TRUE(Matches(heard, 0, heard.size() / 2, 0, true)) << "every wrap joins the end to the start";
  EXPECT_GT(Pcm.seeks, 5);
}

// An end within the first 15000 bytes of half 0 must still cue (it used to
// wrap round an unsigned compare and the music never moved on).
TEST_F(OggTest, AnEndJustInsideHalfZeroStillCues) {
  Pcm.frames = (int32_t)(2 * HALF_FRAMES + 2000);
  Register("OGG_EDGE");
  const int32_t id = OGG_Play("OGG_EDGE", true, 1);
  ASSERT_NE(id, 0);
  OGG_UpdateAll();                    // half 1
  Play(HALF_FRAMES + 1024);           // into half 1: half 0 is refilled and the data ends in it
  OggStream* s = OGG_Stream(id);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->endPosition, 2000u * 4 + 1);
  EXPECT_EQ(s->endHalf, 0);
  EXPECT_EQ(s->endCue, 0);
  Play(HALF_FRAMES);                  // back into half 0, past the end
  EXPECT_EQ(s->endCue, 1);
}

TEST_F(OggTest, AOneShotDrainsIntoSilenceAndClosesAfterIt) {
  // Longer than half the ring, so its end is met by a refill, not the prefill.
  Pcm.frames = (int32_t)(HALF_FRAMES + 5000);
  Register("OGG_ONCE");
  const int32_t id = OGG_Play("OGG_ONCE", false, 1);
  ASSERT_NE(id, 0);
  EXPECT_EQ(OGG_Stream(id)->endPosition, 0u);
  OGG_UpdateAll();
  OggStream* s = OGG_Stream(id);
  EXPECT_EQ(s->endPosition, OGG_HALF_BYTES + 5000 * 4 + 1);
  EXPECT_EQ(s->drained, 1);
  const std::vector<int16_t> ring = RingOf(id);
  EXPECT_TRUE(Matches(ring, HALF_FRAMES, 5000, (int32_t)HALF_FRAMES, false));
  for (size_t i = (HALF_FRAMES + 5000) * 2; i < ring.size(); ++i) ASSERT_EQ(ring[i], 0) << i;
  Play(HALF_FRAMES + 5000);
  EXPECT_EQ(OGG_Stream(id), nullptr) << "stopped at its cue";
}

TEST_F(OggTest, DataThatGivesNothingAfterASeekIsSilenceNotAHang) {
  Pcm.frames = 5000;
  Pcm.nothingAfterSeek = true;
  Register("OGG_ONCE_ONLY");
  const int32_t id = OGG_Play("OGG_ONCE_ONLY", true, 1);
  ASSERT_NE(id, 0);
  EXPECT_EQ(Pcm.seeks, 1);
  std::vector<int16_t> ring = RingOf(id);
  EXPECT_TRUE(Matches(ring, 0, 5000, 0, false));
  for (size_t i = 5000 * 2; i < ring.size(); ++i) ASSERT_EQ(ring[i], 0) << i;
  OGG_UpdateAll();
  EXPECT_EQ(OGG_Stream(id)->drained, 1);
  EXPECT_LE(Pcm.seeks, 2);
  Play(2 * HALF_FRAMES);
  EXPECT_NE(OGG_Stream(id), nullptr) << "a loop goes on, silently";
}

TEST_F(OggTest, StreamsThatCannotPlayAreRefusedAndLoggedOnce) {
  const struct { const char* what; testpcm::Settings pcm; const char* log; } cases[] = {
      {"not an Ogg", {30000, 2, 44100, true}, "OGG : OGG_BAD is not an Ogg Vorbis stream"},
      {"no sound at all", {0, 2, 44100}, "OGG : OGG_BAD holds no sound"},
      {"six channels", {30000, 6, 44100}, "OGG : OGG_BAD cannot play: 6 channels at 44100 Hz"},
      {"a rate of 50 Hz", {30000, 2, 50}, "OGG : OGG_BAD cannot play: 2 channels at 50 Hz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OGG_ResetState();
    ASSERT_TRUE(SND_Init());
    OGG_SetDevice(SoundState.manager);
    OGG_SetDecoderMaker(MakePcm);
    Pcm = c.pcm;
    Register("OGG_BAD");
    LOG_Close(false);
    LOG_Open();
    EXPECT_EQ(OGG_Play("OGG_BAD", true, 1), 0);
    EXPECT_EQ(OGG_Play("SND_BAD", false, 1), 0);
    EXPECT_EQ(OGG_Stream(1), nullptr);
    EXPECT_EQ(Pcm.deleted, Pcm.opens);
    LOG_Close(false);
    EXPECT_EQ(Count(Log(), c.log), 1u) << Log();
  }
}

TEST_F(OggTest, DamagedStretchesAreSkipped) {
  Pcm.frames = 20000;
  Pcm.damagedReads = 3;
  Register("OGG_DAMAGED");
  const int32_t id = OGG_Play("OGG_DAMAGED", false, 1);
  ASSERT_NE(id, 0);
  EXPECT_TRUE(Matches(RingOf(id), 0, 20000, 0, false));
  EXPECT_EQ(OGG_Stream(id)->endPosition, 80001u);
}

/*---- volume ----*/

TEST_F(OggTest, VolumeLevelGroupAndFades) {
  Pcm.frames = 1000000;
  Register("OGG_A");
  const int32_t id = OGG_Play("OGG_A", true, 0.5f);
  ASSERT_NE(id, 0);
  const int32_t b = FAKEAUDIO_BufferId(OGG_Stream(id)->buffer);
  auto last = [&] { return FakeAudio.Last("SetVolume", b)->value; };
  EXPECT_EQ(last(), (int64_t)((1 - std::sin(0.5f * 3.14159265f / 2)) / 2 * -10000));
  // Music follows the music volume.
  SoundState.musicVolume = 0.6f;
  OGG_SetGroup(SND_GROUP_MUSIC, id);
  EXPECT_EQ(last(), (int64_t)((1 - std::sin(0.3f * 3.14159265f / 2)) / 2 * -10000));
  // A level waits for the next update; a changed music volume reaches it there too.
  OGG_SetVolume(1, id);
  OGG_SetLevel(0.5f, id);
  const int before = FakeAudio.Count("SetVolume", b);
  EXPECT_EQ(FakeAudio.Count("SetVolume", b), before);
  OGG_UpdateAll();
  EXPECT_EQ(last(), (int64_t)((1 - std::sin(0.3f * 3.14159265f / 2)) / 2 * -10000));
  SND_SetMusicVolume(1.0f);
  SND_Update();
  EXPECT_EQ(last(), (int64_t)((1 - std::sin(0.5f * 3.14159265f / 2)) / 2 * -10000));
  // A fade to 0.5 holds there; a fade to 0 closes the stream.
  OGG_SetLevel(1, id);
  OGG_Fade(0.5f, 0.1f, id);
  for (int i = 0; i < 10; ++i) OGG_UpdateAll();
  EXPECT_EQ(OGG_Stream(id)->level, 0.5f);
  EXPECT_EQ(OGG_Stream(id)->fadeTime, 0.0f);
  OGG_Fade(0, 0.1f, id);
  OGG_UpdateAll();
  EXPECT_NEAR(OGG_Stream(id)->level, 0.3f, 1e-5f);
  for (int i = 0; i < 3; ++i) OGG_UpdateAll();
  EXPECT_EQ(OGG_Stream(id), nullptr);
  // Setters ignore id 0 and stale ids.
  OGG_SetVolume(1, 0);
  OGG_Fade(1, 1, id);
  OGG_Stop(0);
}

/*---- the memory reader ----*/

TEST(OggReader, ReadsSeeksAndTellsInsideTheData) {
  uint8_t data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  OggStream s{};
  s.data = data;
  s.size = 10;
  uint8_t out[16] = {};
  EXPECT_EQ(OGG_ReadCallback(out, 1, 4, &s), 4u);
  EXPECT_EQ(out[3], 3);
  EXPECT_EQ(OGG_TellCallback(&s), 4);
  EXPECT_EQ(OGG_ReadCallback(out, 2, 8, &s), 6u);   // only what is left
  EXPECT_EQ(OGG_ReadCallback(out, 1, 4, &s), 0u);
  const struct { int64_t offset; int origin; long at; } seeks[] = {
      {3, SEEK_SET, 3},  {50, SEEK_SET, 10}, {-5, SEEK_SET, 0}, {4, SEEK_SET, 4}, {2, SEEK_CUR, 6},
      {20, SEEK_CUR, 10}, {-30, SEEK_CUR, 0}, {-2, SEEK_END, 8}, {5, SEEK_END, 10}, {-99, SEEK_END, 0},
  };
  for (const auto& c : seeks) {
    EXPECT_EQ(OGG_SeekCallback(&s, c.offset, c.origin), 0);
    EXPECT_EQ(OGG_TellCallback(&s), c.at) << c.offset << " from " << c.origin;
  }
  EXPECT_EQ(OGG_ReadCallback(out, 1, 16, &s), 10u);
  EXPECT_EQ(OGG_CloseCallback(&s), 1);
}

/*---- real Ogg Vorbis ----*/

TEST_F(OggTest, OurEncodersOggDecodesToItsSoundAndLength) {
  OGG_SetDecoderMaker(nullptr);
  const uint32_t frames = 22050;
  static const std::vector<uint8_t> ogg = testogg::SineOgg(frames, 441);
  ASSERT_FALSE(ogg.empty());
  OGG_Register("OGG_TONE", const_cast<uint8_t*>(ogg.data()), (int32_t)ogg.size());
  const int32_t id = OGG_Play("SND_TONE", false, 1);
  ASSERT_NE(id, 0);
  EXPECT_EQ(OGG_Stream(id)->endPosition, frames * 4 + 1) << "decoded to the sample";
  const std::vector<int16_t> want = testogg::Sine(frames, 441);
  const std::vector<int16_t> got = Play(16384, 512);
  double err = 0, sig = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    err += (double)(got[i] - want[i]) * (got[i] - want[i]);
    sig += (double)want[i] * want[i];
  }
  EXPECT_LT(std::sqrt(err / sig), 0.03);
  Play(4096, 512);
  EXPECT_EQ(OGG_Stream(id), nullptr);

  // Looping, the tone runs on across the wrap: no step where the data restarts.
  const int32_t loop = OGG_Play("OGG_TONE", true, 1);
  ASSERT_NE(loop, 0);
  const std::vector<int16_t> round = Play(3 * frames, 1024);
  int worst = 0;
  for (size_t i = 2; i < round.size(); i += 2) worst = std::max(worst, std::abs(round[i] - round[i - 2]));
  // A 441 Hz sine at half scale moves at most 2 pi 441 / 44100 * 16384 = 1029 a frame.
  EXPECT_LT(worst, 1150);
}

TEST_F(OggTest, BrokenOggDataIsRefused) {
  OGG_SetDecoderMaker(nullptr);
  static std::vector<uint8_t> ogg = testogg::SineOgg(88200, 300);
  static std::vector<uint8_t> junk(4000, 0x5A);
  static std::vector<uint8_t> header(ogg.begin(), ogg.begin() + 200);
  OGG_Register("OGG_JUNK", junk.data(), (int32_t)junk.size());
  OGG_Register("OGG_HEADER", header.data(), (int32_t)header.size());
  OGG_Register("OGG_EMPTY", nullptr, 0);
  for (const char* name : {"OGG_JUNK", "OGG_HEADER", "OGG_EMPTY"}) {
    EXPECT_EQ(OGG_Play(name, true, 1), 0) << name;
    EXPECT_EQ(OGG_Play(name, false, 1), 0) << name;
  }
  // Cut off in its middle it plays what there is, and ends early.
  static std::vector<uint8_t> longer = testogg::SineOgg(10 * 44100, 300);
  static std::vector<uint8_t> half(longer.begin(), longer.begin() + (long)longer.size() / 2);
  OGG_Register("OGG_HALF", half.data(), (int32_t)half.size());
  const int32_t id = OGG_Play("OGG_HALF", false, 1);
  ASSERT_NE(id, 0);
  uint32_t heard = 0;
  while (OGG_Stream(id) && heard < 10 * 44100) {
    Play(HALF_FRAMES / 2);
    heard += HALF_FRAMES / 2;
  }
  EXPECT_EQ(OGG_Stream(id), nullptr);
  EXPECT_GT(heard, 2 * 44100u);
  EXPECT_LT(heard, 8 * 44100u);
}

// The archive's OGG items reach the catalogue during the start-up load and
// stay there; a stream plays them by name.
TEST_F(OggTest, TheArchivesOggItemsJoinTheCatalogue) {
  OGG_SetDecoderMaker(nullptr);
  const std::vector<uint8_t> ogg = testogg::SineOgg(4410, 500);
  const std::string path = (dir / "music.lmo").string();
  std::string error;
  ASSERT_TRUE(LMOW_Write(path, {{"SND_NOT_MUSIC", std::vector<uint8_t>(64, 1)}, {"OGG_THEME", ogg}}, &error)) << error;
  ASSERT_TRUE(LMO_OpenArchive(path.c_str(), true));
  ASSERT_TRUE(LMO_LoadAll());
  ASSERT_EQ(OGG_EntryCount(), 1);
  EXPECT_STREQ(OGG_Entry(0)->name, "OGG_THEME");
  EXPECT_EQ(OGG_Entry(0)->size, (int32_t)ogg.size());
  EXPECT_EQ(std::memcmp(OGG_Entry(0)->data, ogg.data(), ogg.size()), 0);
  LMO_ReleaseCID();   // a later read does not take the kept item away
  EXPECT_NE(OGG_Play("SND_THEME", true, 1), 0);
  LMO_Shutdown();
}

}  // namespace
