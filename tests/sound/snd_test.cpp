// The sample player: WAV reading, start-up and its failures, channels and
// handles, pitch, attenuation and groups, focus silence, fades, emitters,
// reset and shutdown. The device is the recording fake over the offline
// mixer, so what plays can also be heard; the clock is FrameTimer, set by hand.
#include "sound/snd.h"

#include "platform/audio_fake.h"
#include "shell/cfg.h"
#include "shell/fixture.h"
#include "shell/lmo.h"
#include "sound/csound.h"
#include "sound/mp3.h"
#include "sound/ogg.h"
#include "support/ogg_files.h"
#include "support/content.h"
#include "support/sound_suite.h"
#include "tools/lib/wav_write.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace fixture;

namespace {

/*---- WAV fixtures ----*/

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // WAV fields are little-endian, so the low byte goes first. Only the low 16 bits of v are
  // stored, and b must already reach past at + 1, because nothing is appended here.
  b[at] = (uint8_t)v;
  b[at + 1] = (uint8_t)(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // Stores all 32 bits, low byte first: 0xFFFFFFF9 becomes F9 FF FF FF. Like Put16 it overwrites
  // in place, which lets the broken-file cases patch one field of a finished file.
  for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}

// A canonical 44-byte-header WAV around the given PCM bytes.
std::vector<uint8_t> Wav(uint16_t channels, uint32_t rate, uint16_t bits, const std::vector<uint8_t>& pcm) {
  std::vector<uint8_t> b(44 + pcm.size());
  std::memcpy(&b[0], "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, so 200 bytes of PCM make a 244-byte file and a
  // size of 236.
  Put32(b, 4, (uint32_t)(36 + pcm.size()));
  std::memcpy(&b[8], "WAVE", 4);
  std::memcpy(&b[12], "fmt ", 4);
  Put32(b, 16, 16);
  Put16(b, 20, 1);
  Put16(b, 22, channels);
  Put32(b, 24, rate);
  // One block holds a sample for every channel: stereo 16-bit gives 2 * 16 / 8 = 4 bytes. The byte
  // rate below is built from it, and the "less than a block left" case depends on it.
  const uint16_t align = (uint16_t)(channels * bits / 8);
  Put32(b, 28, rate * align);
  Put16(b, 32, align);
  Put16(b, 34, bits);
  std::memcpy(&b[36], "data", 4);
  Put32(b, 40, (uint32_t)pcm.size());
  // With no PCM the vector ends at 44, so there is no element there to take the address of; the
  // size 0 case therefore skips the copy.
  if (!pcm.empty()) std::memcpy(&b[44], pcm.data(), pcm.size());
  return b;
}

// 16-bit mono PCM of n frames at one value (the loader drops the last 8 bytes).
std::vector<uint8_t> Pcm16(size_t frames, int16_t value) {
  std::vector<uint8_t> p(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    // Low byte first, as in the header fields: -3 is 0xFFFD and is stored as FD FF.
    p[2 * i] = (uint8_t)value;
    p[2 * i + 1] = (uint8_t)((uint16_t)value >> 8);
  }
  return p;
}

/*---- the fixture ----*/

class SndTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    // Fades and emitters advance by this much at each SND_Update, so a 0.1 s fade takes five
    // updates. Tests needing another step overwrite it before updating.
    FrameTimer.scaledFrameSeconds = 0.02f;
  }
  // ASSERT_TRUE in a helper returns only from the helper: a failed start marks the test as failed,
  // but the test body goes on running.
  void Start() { ASSERT_TRUE(SND_Init()); }
  // A loaded sample of frames at value (22050 Hz mono 16-bit unless said).
  int32_t Load(const char* name, size_t frames = 2000, int16_t value = 10000, uint32_t rate = 22050) {
    // The default 2000 frames are 4000 bytes, of which the loader keeps 3992, so 1996 frames play.
    // The result is the sample's id, or 0 when it was refused.
    const auto w = Wav(1, rate, 16, Pcm16(frames, value));
    return SND_LoadWave(name, w.data(), (int32_t)w.size());
  }
  static int32_t BufferOf(int32_t handle) {
    // A stale handle gives 0 here instead of a crash, so a test comparing ids has to make sure the
    // play is still alive.
    SoundChannel* c = SND_Channel(handle);
    return c ? FAKEAUDIO_BufferId(c->buffer) : 0;
  }
  static int64_t LastVolume(int32_t buffer) {
    const FakeAudioCall* c = FakeAudio.Last("SetVolume", buffer);
    // With no call recorded this gives 1, which lies outside the 0 to -10000 range of real values,
    // so a missing call cannot pass for full volume.
    return c ? c->value : 1;
  }
  static std::vector<int16_t> Hear(uint32_t frames) {
    // The output is interleaved stereo, two values to a frame, so element 0 is the first channel
    // of the first frame. Rendering also moves the play positions on, which is how the tests let
    // sound time pass; the frame clock is not touched by it.
    std::vector<int16_t> out(frames * 2);
    EXPECT_TRUE(FAKEAUDIO_Render(out.data(), frames));
    return out;
  }
  static bool Playing(AudioBuffer* b) {
    uint32_t s = 0;
    // A null buffer or a failed status query counts as not playing.
    return b && b->GetStatus(&s) == AUDIO_OK && (s & AUDIO_STATUS_PLAYING);
  }
};

/*---- WAV reading ----*/

TEST(SndWave, TableOfGoodAndBrokenFiles) {
  using Edit = std::function<void(std::vector<uint8_t>&)>;
  const auto good = Wav(1, 22050, 16, Pcm16(100, 1));
  // bufferSize is what remains after the loader drops 8 bytes: 100 mono 16-bit frames are 200
  // bytes and leave 192. The drop comes before the bounds check, so a size field of 208 over 200
  // real bytes still passes (208 - 8 = 200), while 209 asks for 201 and is refused.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    Edit edit;
    bool ok;
    int32_t bufferSize;
  } cases[] = {
      {"mono 16-bit", good, nullptr, true, 192},
      {"stereo 8-bit", Wav(2, 44100, 8, std::vector<uint8_t>(20, 0x80)), nullptr, true, 12},
      {"one block after the dropped tail", Wav(2, 22050, 16, std::vector<uint8_t>(12)), nullptr, true, 4},
      {"data size 0", Wav(1, 22050, 16, {}), nullptr, false, 0},
      {"data size below 8", Wav(1, 22050, 16, std::vector<uint8_t>(6)), nullptr, false, 0},
      {"data size 8 leaves nothing", Wav(1, 22050, 16, std::vector<uint8_t>(8)), nullptr, false, 0},
      {"less than a block left", Wav(2, 22050, 16, std::vector<uint8_t>(11)), nullptr, false, 0},
      {"header cut short", good, [](auto& b) { b.resize(43); }, false, 0},
      {"data running 8 bytes past the item", good, [](auto& b) { Put32(b, 40, 208); }, true, 200},
      {"data running 9 bytes past the item", good, [](auto& b) { Put32(b, 40, 209); }, false, 0},
      {"data chunk past the end", good, [](auto& b) { Put32(b, 40, 401); }, false, 0},
      {"data size near 4 GB", good, [](auto& b) { Put32(b, 40, 0xFFFFFFF9u); }, false, 0},
      {"no RIFF", good, [](auto& b) { b[0] = 'X'; }, false, 0},
      {"no WAVE", good, [](auto& b) { b[9] = 'X'; }, false, 0},
      {"no fmt chunk", good, [](auto& b) { std::memcpy(&b[12], "junk", 4); }, false, 0},
      {"another chunk before the data", good, [](auto& b) { std::memcpy(&b[36], "LIST", 4); }, false, 0},
      {"float samples", good, [](auto& b) { Put16(b, 20, 3); }, false, 0},
      {"no channels", good, [](auto& b) { Put16(b, 22, 0); }, false, 0},
      {"three channels", good, [](auto& b) { Put16(b, 22, 3); }, false, 0},
      {"channels with a high byte", good, [](auto& b) { Put16(b, 22, 0x101); }, false, 0},
      {"24 bits", good, [](auto& b) { Put16(b, 34, 24); }, false, 0},
      {"rate 0", good, [](auto& b) { Put32(b, 24, 0); }, false, 0},
      {"rate word with a high half", good, [](auto& b) { Put32(b, 24, 0x10000u + 22050); }, true, 192},
      {"rate whose low half cannot play", good, [](auto& b) { Put32(b, 24, 0x10000u + 50); }, false, 0},
      {"rate 65535", good, [](auto& b) { Put32(b, 24, 65535); }, true, 192},
  };
  for (const auto& c : cases) {
    // The edit works on a copy, so every case starts from its own untouched bytes.
    auto bytes = c.bytes;
    if (c.edit) c.edit(bytes);
    SndWaveInfo info{};
    EXPECT_EQ(SND_ParseWave(bytes.data(), (int32_t)bytes.size(), &info), c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(info.bufferSize, c.bufferSize) << c.what;
      // The parser points into the caller's bytes just past the 44-byte header and does not copy
      // them, so info.pcm is usable only as long as those bytes live.
      EXPECT_EQ(info.pcm, bytes.data() + 44) << c.what;
    }
  }
  // Null data is refused even with a positive size, and a negative size even with good data. Both
  // calls also pass no info to fill.
  EXPECT_FALSE(SND_ParseWave(nullptr, 100, nullptr));
  EXPECT_FALSE(SND_ParseWave(good.data(), -1, nullptr));
}

// Every cut of a good file is either refused or read within its bytes: the
// last 8 bytes of the data are never played, so a file cut inside them still
// loads; any shorter one is refused.
TEST(SndWave, EveryTruncationIsRefusedOrReadWithinIt) {
  const auto good = Wav(2, 22050, 16, Pcm16(50, -3));
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + (long)n);
    SndWaveInfo info{};
    const bool ok = SND_ParseWave(cut.data(), (int32_t)n, &info);
    // The file is 44 + 100 = 144 bytes and 92 of its data bytes are played, so cuts of 136 bytes
    // and up load and those up to 135 are refused.
    EXPECT_EQ(ok, n + 8 >= good.size()) << n;
    if (ok) {
      // The bytes read must end inside the cut, although the size field in the header still claims
      // all 100.
      EXPECT_LE(info.pcm + info.bufferSize, cut.data() + n) << n;
    }
  }
  // The info pointer is optional: a null one asks only whether the file is good.
  EXPECT_TRUE(SND_ParseWave(good.data(), (int32_t)good.size(), nullptr));
}

// Bad sound data costs only that sound: the load gives 0 and a log line, with no message box, no
// quit flag and no device buffer.
TEST_F(SndTest, MalformedWaveIsLoggedNotFatal) {
  Start();
  // Four data bytes are fewer than the 8 that get dropped, so nothing would be left to play.
  const auto w = Wav(1, 22050, 16, std::vector<uint8_t>(4));
  EXPECT_EQ(SND_LoadWave("SND_SHORT", w.data(), (int32_t)w.size()), 0);
  EXPECT_EQ(SND_LoadWave("SND_NONE", nullptr, 0), 0);
  // The log is closed before Log() reads it back, here and in the other tests that look for lines.
  LOG_Close(false);
  EXPECT_NE(Log().find("SND_SHORT is malformed"), std::string::npos);
  EXPECT_NE(Log().find("SND_NONE is malformed"), std::string::npos);
  EXPECT_EQ(AppState.quit, 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(FakeAudio.Count("CreateBuffer"), 0);
}

TEST_F(SndTest, LoadWaveFillsTheTableAndSharesOneBufferSet) {
  Start();
  const int32_t id = Load("SND_CLICK", 1000, 1234);
  // The first sample gets id 3, not 0 or 1; 0 is kept for "no sample", as the failed lookups below
  // show.
  EXPECT_EQ(id, 3);
  // The second load brings 2000 frames of another value, yet the first sample stays: the size and
  // the PCM checked below are still those of the 1000-frame one.
  EXPECT_EQ(Load("SND_CLICK"), 3);   // a known name gives its id again
  EXPECT_EQ(SND_Find("SND_CLICK"), 3);
  // Names are matched by exact case, and the empty name finds nothing.
  EXPECT_EQ(SND_Find("snd_click"), 0);
  EXPECT_EQ(SND_Find(""), 0);
  const SoundSample* s = SND_Sample(id);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->sampleRate, 22050);
  // 1000 frames are 2000 bytes, less the dropped 8.
  EXPECT_EQ(s->dataSize, 1992);
  EXPECT_EQ(FakeAudio.Count("CreateBuffer"), 1);
  EXPECT_EQ(FakeAudio.Last("CreateBuffer")->value, 1992);
  // One buffer is created and the other three are duplicates of it, so the count of duplicates is
  // the sample's buffer count less one.
  EXPECT_EQ(FakeAudio.Count("DuplicateBuffer"), 3);   // 4 buffers by default
  // The buffer holds the PCM; the loader kept its own copy of the bytes.
  void* p;
  uint32_t n;
  AudioBuffer* b = SND_Sample(id)->sound->buffers[0];
  ASSERT_EQ(b->Lock(0, 1992, &p, &n, nullptr, nullptr), AUDIO_OK);
  EXPECT_EQ(static_cast<int16_t*>(p)[0], 1234);
  // 1992 bytes hold 996 samples, so index 995 is the last; checking both ends shows that the
  // buffer was filled all the way.
  EXPECT_EQ(static_cast<int16_t*>(p)[995], 1234);
  b->Unlock(p, 0, nullptr, 0);
}

TEST_F(SndTest, BufferCountsFollowTheTable) {
  // A name the table does not list gets 4 buffers. The lower-case snd_v_go gets 4 as well, not the
  // 1 of SND_V_GO, since the match depends on case.
  const struct { const char* name; int32_t count; } cases[] = {
      {"SND_V_GO", 1}, {"SND_CUHYD01", 2}, {"SND_SCORE02", 2}, {"SND_SILK_LOOP6", 1},
      {"SND_THRUSTERS", 1}, {"SND_UI_CLICK", 4}, {"snd_v_go", 4}};
  for (const auto& c : cases) EXPECT_EQ(SND_BufferCount(c.name), c.count) << c.name;
  Start();
  Load("SND_SCORE01");
  // SND_SCORE01 gets two buffers: one created, one duplicated.
  EXPECT_EQ(FakeAudio.Count("DuplicateBuffer"), 1);
}

TEST_F(SndTest, SampleTableHolds97Samples) {
  Start();
  // Ids run from 3 to 99, so 97 samples fit. Twenty frames are 40 bytes, which leaves 32 after the
  // dropped tail, enough to load. The 98th name gets 0 and the table is left as it was.
  for (int i = 0; i < 97; ++i) ASSERT_EQ(Load(("SND_" + std::to_string(i)).c_str(), 20), 3 + i);
  EXPECT_EQ(Load("SND_ONE_TOO_MANY", 20), 0);
}

// What the content tool writes is what the loader reads.
TEST(SndWave, TheContentWriterOutputIsAccepted) {
  std::vector<uint8_t> bytes;
  // 300 mono samples make 600 data bytes, so the parser reports 592.
  ASSERT_TRUE(WAVW_Encode(22050, 1, std::vector<int16_t>(300, 99), &bytes));
  SndWaveInfo info{};
  ASSERT_TRUE(SND_ParseWave(bytes.data(), (int32_t)bytes.size(), &info));
  EXPECT_EQ(info.rate, 22050u);
  EXPECT_EQ(info.bufferSize, 592);
}

// The default content's interface sounds load from the built archive and play.
TEST_F(SndTest, DefaultContentInterfaceSoundsPlay) {
  const std::string archive = ZEMBROLA_BINARY_DIR "/Zembrola.lmo";
  // Without a built archive this test is skipped, whereas the test of every content sound at the
  // end fails.
  if (!std::filesystem::exists(archive)) GTEST_SKIP() << "no content archive built";
  Start();
  ASSERT_TRUE(LMO_OpenArchive(archive.c_str(), true));
  EXPECT_TRUE(LMO_LoadType("SND", LMO_LoadSND, 0));
  for (const char* name : {"SND_UI_SELECT", "SND_UI_CLICK"}) {
    const int32_t id = SND_Find(name);
    ASSERT_NE(id, 0) << name;
    ASSERT_NE(SND_Play(id, false, -1, 1, 0), 0) << name;
    // Handle 0 means the last play, so this moves the sound just started into the interface group.
    SND_SetGroup(SND_GROUP_INTERFACE, 0);
    // A tenth of a second at 44100 Hz is rendered. It serves both checks: the peak proves the
    // sound was heard, and the time lets it run out so that the update below can free its channel.
    int peak = 0;
    for (int16_t v : Hear(4410)) peak = std::max(peak, std::abs((int)v));
    EXPECT_GT(peak, 1000) << name;
    SND_Update();
    EXPECT_EQ(SND_Channel(0), nullptr) << name << " is short and has ended";
  }
  LMO_Shutdown();
}

TEST_F(SndTest, ArchiveTargetLoadsTheItem) {
  Start();
  auto w = Wav(1, 22050, 16, Pcm16(100, 5));
  // LMO_LoadSND hands archive items over; this calls the item loader directly, so it needs no
  // archive. The first free id, 3, shows that the item went into the ordinary sample table.
  SND_LoadItem("SND_FROM_ARCHIVE", w.data(), (int32_t)w.size());
  EXPECT_EQ(SND_Find("SND_FROM_ARCHIVE"), 3);
}

/*---- start-up and shutdown ----*/

TEST_F(SndTest, StartLogsAndOpensTheDevice) {
  Start();
  LOG_Close(false);
  const std::string log = Log();
  const size_t a = log.find("SND : Creating Sound Manager"), b = log.find("SND : Initalising Sound Manager");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_EQ(FakeAudio.Count("SetCooperativeLevel"), 1);
  // The priority level and the 44100 Hz output format are set up through the primary buffer and
  // device, and that buffer is released straight after, hence one Release before any sample
  // exists.
  EXPECT_EQ(FakeAudio.Last("SetCooperativeLevel")->value, AUDIO_COOP_PRIORITY);
  EXPECT_EQ(FakeAudio.Last("SetFormat")->value, 44100);
  EXPECT_EQ(FakeAudio.Count("Release"), 1);   // the primary buffer again
}

TEST_F(SndTest, DeviceFailuresAreReported) {
  // A missing device or a refused cooperative level stops the start and disables sound. Trouble
  // with the primary buffer or its format is only logged, and sound starts anyway.
  const struct {
    const char* what;
    AudioResult FakeAudioState::*field;
    bool started;
    std::vector<std::string> lines;
  } cases[] = {
      {"no device", &FakeAudioState::create, false,
       {"DSU01 : DirectSoundCreate8 : DSERR_NODRIVER", "SND01 : Failed to Initialise SoundManager : DSERR_NODRIVER"}},
      {"cooperative level", &FakeAudioState::cooperative, false,
       {"DSU02 : SetCooperativeLevel : DSERR_NODRIVER", "SND01 : Failed to Initialise SoundManager : DSERR_NODRIVER"}},
      {"primary buffer", &FakeAudioState::createPrimary, true,
       {"DSU03 : CreateSoundBuffer : DSERR_NODRIVER", "DSU40 : Failed to set Primary Buffer Format"}},
      {"primary format", &FakeAudioState::setFormat, true,
       {"DSU04 : SetFormat : DSERR_NODRIVER", "DSU40 : Failed to set Primary Buffer Format"}},
  };
  for (const auto& c : cases) {
    // Each row needs a fresh player, fake device and log, or the failure and lines of the row
    // before would still be there. The failure is set after the install, because installing resets
    // the fake, and before SND_Init, which has to meet it.
    SND_ResetState();
    FAKEAUDIO_Install();
    LOG_ResetState();
    LOG_Open();
    FakeAudio.*c.field = AUDIOERR_NODRIVER;
    EXPECT_EQ(SND_Init(), c.started) << c.what;
    EXPECT_EQ(SoundState.disabled, c.started ? 0 : 1) << c.what;
    LOG_Close(false);
    const std::string log = Log();
    for (const std::string& line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << c.what << ": " << line;
    EXPECT_TRUE(boxes.empty()) << c.what;
  }
}

TEST_F(SndTest, RealDeviceWithoutADriverDisablesSound) {
  FAKEAUDIO_Remove();
  const char* old = getenv("SDL_AUDIODRIVER");
  // The old value is copied because setenv may invalidate the pointer that getenv returned.
  const std::string keep = old ? old : "";
  setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
  EXPECT_FALSE(SND_Init());
  if (old) setenv("SDL_AUDIODRIVER", keep.c_str(), 1); else unsetenv("SDL_AUDIODRIVER");
  EXPECT_EQ(SoundState.disabled, 1);
  // After a failed start, plays give 0 and updates return quietly, so callers need not ask whether
  // sound is there.
  EXPECT_EQ(SND_Play(3, false, -1, 1, 0), 0);
  SND_Update();
  LOG_Close(false);
  EXPECT_NE(Log().find("SND01 : Failed to Initialise SoundManager : DSERR_NODRIVER"), std::string::npos);
}

TEST_F(SndTest, RealDeviceOnTheDummyDriverPlays) {
  // The fake is taken out so that the real audio layer runs; the clip loops, so its channel must
  // still be alive after the update whatever time has passed.
  FAKEAUDIO_Remove();
  Start();
  const int32_t id = Load("SND_REAL", 20000);
  const int32_t h = SND_Play(id, true, -1, 1, 0);
  ASSERT_NE(h, 0);
  SND_Update();
  EXPECT_NE(SND_Channel(h), nullptr);
  SND_Destroy();
}

TEST_F(SndTest, DisabledSoundDoesNothing) {
  Config.noSound = 1;
  // Turning sound off in the configuration is not a failure: start-up reports true but never
  // creates a device. The calls below then cover the player's entry points, each of which must
  // cope with having no manager.
  EXPECT_TRUE(SND_Init());
  EXPECT_EQ(FakeAudio.Count("Create"), 0);
  const auto w = Wav(1, 22050, 16, Pcm16(100, 5));
  EXPECT_EQ(SND_LoadWave("SND_X", w.data(), (int32_t)w.size()), 0);
  EXPECT_EQ(SND_Find("SND_X"), 0);
  EXPECT_EQ(SND_Play(3, true, -1, 1, 0), 0);
  EXPECT_EQ(SND_Channel(0), nullptr);
  EXPECT_EQ(SND_AddEmitter("SND_X", 0, 0, 1, false, false), -1);
  SND_RequestEmitter(0, true, 1);
  SND_SetEmitterMax(0, 1);
  SND_SetVolume(1, 0);
  SND_SetNextPitch(1000);
  // The setters leave their values alone while sound is off: the next pitch stays natural and the
  // sound volume stays at 0.8.
  EXPECT_EQ(SoundState.nextPitch, SND_NATURAL_PITCH);
  SND_SetSoundVolume(0.1f);
  EXPECT_EQ(SoundState.soundVolume, 0.8f);
  SND_Update();
  SND_Reset();
  SND_StopAll(false);
  SND_StopChannel(0);
  SND_Destroy();
  LOG_Close(false);
  EXPECT_EQ(Log().find("SND :"), std::string::npos);
}

TEST_F(SndTest, MuteOfTheConfigSilences) {
  Config.mute = 1;
  Start();
  const int32_t h = SND_Play(Load("SND_A"), false, -1, 1, 0);
  // -10000 is the bottom of the volume scale, so a muted play still gets a channel and a buffer
  // but is inaudible.
  EXPECT_EQ(LastVolume(BufferOf(h)), -10000);
}

TEST_F(SndTest, DestroyStopsReleasesAndLogs) {
  Start();
  // Static storage keeps the encoded bytes valid beyond the end of the test body, since the stream
  // player is given a pointer to them.
  static const std::vector<uint8_t> ogg = testogg::SineOgg(4410, 440);
  OGG_Register("OGG_A", const_cast<uint8_t*>(ogg.data()), (int32_t)ogg.size());
  const int32_t stream = OGG_Play("OGG_A", true, 1);
  ASSERT_NE(stream, 0);
  const int32_t h = SND_Play(Load("SND_A"), true, -1, 1, 0);
  const int32_t b = BufferOf(h);
  SND_Destroy();
  EXPECT_EQ(OGG_Stream(stream), nullptr);
  // The name was registered before the shutdown, but without a device a stream cannot start again.
  EXPECT_EQ(OGG_Play("OGG_A", true, 1), 0);   // no device any more
  EXPECT_EQ(FakeAudio.Count("Stop", b), 1);
  EXPECT_EQ(FakeAudio.Count("Release"), 6);   // the primary, the stream and the four sample buffers
  EXPECT_EQ(FakeAudio.Count("ReleaseDevice"), 1);
  EXPECT_EQ(SND_Find("SND_A"), 0);
  EXPECT_EQ(SND_Play(3, false, -1, 1, 0), 0);
  SND_Update();
  LOG_Close(false);
  const std::string log = Log();
  // The three lines mark the order of the shutdown: plays are stopped first, then the buffers go,
  // then the manager that owns the device.
  const size_t a = log.find("SND : Destroy : StopAll"), bb = log.find("SND : Destroy : Buffers"),
               c = log.find("SND : Destroy : Manager");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(bb, std::string::npos);
  ASSERT_NE(c, std::string::npos);
  EXPECT_LT(a, bb);
  EXPECT_LT(bb, c);
}

/*---- channels and handles ----*/

TEST_F(SndTest, HandlesAreSlotAndSerial) {
  Start();
  const int32_t id = Load("SND_A");
  const int32_t h1 = SND_Play(id, true, -1, 1, 0);
  const int32_t h2 = SND_Play(id, true, -1, 1, 0);
  // A handle is the slot in the top 8 bits and a serial in the lower 24. The first play is slot 0
  // with serial 1, the second slot 1 with serial 2, which is 16777218.
  EXPECT_EQ(h1, (0 << 24) + 1);
  EXPECT_EQ(h2, (1 << 24) + 2);
  // The channels lie in one array, so the first play's slot is the element just before that of the
  // last play.
  EXPECT_EQ(SND_Channel(h1), SND_Channel(0) - 1);   // handle 0: the last play
  // Right slot but wrong serial, then a slot beyond the last one (49), then a negative handle:
  // each resolves to nothing.
  EXPECT_EQ(SND_Channel(h2 + 1), nullptr);
  EXPECT_EQ(SND_Channel((50 << 24) + 2), nullptr);
  EXPECT_EQ(SND_Channel(-1), nullptr);
  SND_Stop(h1);
  EXPECT_EQ(SND_Channel(h1), nullptr);
  // The freed slot is taken again with a new serial.
  EXPECT_EQ(SND_Play(id, true, -1, 1, 0), (0 << 24) + 3);
  EXPECT_EQ(SND_Play(0, true, -1, 1, 0), 0);
  EXPECT_EQ(SND_Play(99, true, -1, 1, 0), 0);   // no sample there
  // A play refused for its sample also clears the last play, so a following call with handle 0
  // cannot hit the older loop that is still running.
  EXPECT_EQ(SND_Channel(0), nullptr);
}

TEST_F(SndTest, SerialWrapsBeforeTwoToThe24) {
  Start();
  const int32_t id = Load("SND_A");
  // SoundState.serial is the one the next play will take. The play uses 16777214 and the counter
  // then goes back to 1, not 0: slot 0 with serial 0 would make handle 0, which stands for failure
  // and for the last play.
  SoundState.serial = SND_SERIAL_END - 1;
  EXPECT_EQ(SND_Play(id, true, -1, 1, 0), (1 << 24) - 2);
  EXPECT_EQ(SoundState.serial, 1);
  EXPECT_EQ(SND_Play(id, true, -1, 1, 0), (1 << 24) + 1);
}

TEST_F(SndTest, FiftyChannelsThenNone) {
  Start();
  const int32_t id = Load("SND_A");
  // Fifty loops run on a sample with only four buffers, so it is the channels that run out here;
  // plays beyond the fourth share a buffer.
  for (int i = 0; i < 50; ++i) ASSERT_NE(SND_Play(id, true, -1, 1, 0), 0) << i;
  EXPECT_EQ(SND_Play(id, true, -1, 1, 0), 0);
  // SND_StopChannel takes a slot, not a handle. Slot 7 is now the only free one, so the top bits
  // of the next handle must be 7.
  SND_StopChannel(7);
  EXPECT_EQ(SND_Play(id, true, -1, 1, 0) >> 24, 7);
}

TEST_F(SndTest, EndedOneShotFreesItsChannelAndItsHandleGoesStale) {
  Start();
  const int32_t id = Load("SND_A", 1000);
  const int32_t h = SND_Play(id, false, -1, 1, 0);
  const int32_t b = BufferOf(h);
  // 500 output frames at 44100 Hz use up 250 frames of the 22050 Hz sample, well short of its 996.
  Hear(500);
  SND_Update();
  ASSERT_NE(SND_Channel(h), nullptr);
  Hear(2000);   // 996 frames at half rate: over
  SND_Update();
  EXPECT_EQ(SND_Channel(h), nullptr);
  // The buffer outlives the play and can be given to a later one, so calls through a stale handle
  // must not reach it; the counts before and after show that they do not.
  const int volumes = FakeAudio.Count("SetVolume", b), pans = FakeAudio.Count("SetPan", b);
  SND_SetVolume(0.3f, h);
  SND_SetPan(1, h);
  SND_SetFrequency(44100, h);
  SND_Fade(0, 1, h);
  SND_Stop(h);
  EXPECT_EQ(FakeAudio.Count("SetVolume", b), volumes);
  EXPECT_EQ(FakeAudio.Count("SetPan", b), pans);
  EXPECT_EQ(SND_Channel(0), nullptr);   // the last play has ended too
}

TEST_F(SndTest, StopAllCanSpareInterfaceAndMusic) {
  Start();
  const int32_t id = Load("SND_A");
  const int32_t game = SND_Play(id, true, -1, 1, 0);
  const int32_t ui = SND_Play(id, true, -1, 1, 0);
  // This changes the second play only, since handle 0 is the last one. The first stays in the game
  // group and is the one that SND_StopAll(true) ends.
  SND_SetGroup(SND_GROUP_INTERFACE, 0);
  SND_StopAll(true);
  EXPECT_EQ(SND_Channel(game), nullptr);
  EXPECT_NE(SND_Channel(ui), nullptr);
  SND_StopAll(false);
  EXPECT_EQ(SND_Channel(ui), nullptr);
}

TEST_F(SndTest, OneBufferSampleRestartsItself) {
  Start();
  // This name has a single buffer in the table, so a second play while the first runs has to take
  // the same buffer and rewind it.
  const int32_t id = Load("SND_V_GO", 4000);
  const int32_t h1 = SND_Play(id, false, -1, 1, 0);
  Hear(1000);
  const int32_t h2 = SND_Play(id, false, -1, 1, 0);
  ASSERT_NE(h2, 0);
  EXPECT_EQ(BufferOf(h1), BufferOf(h2));
  // Starting from 1 makes sure that the 0 below was written by the call.
  uint32_t play = 1;
  SND_Channel(h2)->buffer->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 0u);
}

TEST_F(SndTest, FifthPlayOfFourBuffersTakesARandomPlayingOne) {
  Start();
  const int32_t id = Load("SND_A", 4000);
  std::vector<int32_t> used;
  for (int i = 0; i < 4; ++i) used.push_back(BufferOf(SND_Play(id, false, -1, 1, 0)));
  // The sample's buffers have ids 2 to 5, and idle ones are taken in order.
  EXPECT_EQ(used, (std::vector<int32_t>{2, 3, 4, 5}));
  Hear(100);
  const int32_t fifth = BufferOf(SND_Play(id, false, -1, 1, 0));
  // Which buffer is taken is random, so only the range is checked, together with the rewind to 0
  // that makes the new play start at its beginning.
  EXPECT_GE(fifth, 2);
  EXPECT_LE(fifth, 5);
  EXPECT_EQ(FakeAudio.Last("SetCurrentPosition", fifth)->value, 0);
}

TEST_F(SndTest, LostBufferIsRestoredAndRefilledAtItsPlay) {
  Start();
  const int32_t id = Load("SND_A", 100, 777);
  const int locks = FakeAudio.Count("Lock");
  // Set after the load, so that the buffer is found lost by the play. It takes two restores to
  // come back and is then locked once more to write the PCM again.
  FakeAudio.lostCount = 2;
  const int32_t h = SND_Play(id, false, -1, 1, 0);
  ASSERT_NE(h, 0);
  EXPECT_EQ(FakeAudio.Count("Restore"), 2);
  EXPECT_EQ(FakeAudio.Count("Lock"), locks + 1);
  // A restore does not bring the contents back by itself; a non-zero sample here shows that the
  // 777s were refilled.
  const auto out = Hear(2);
  EXPECT_NE(out[0], 0);
}

TEST_F(SndTest, FailedPlaysAreLoggedAndTheChannelFreed) {
  Start();
  const int32_t id = Load("SND_A");
  // The rewind fails before the buffer starts. The caller gets 0, but the channel had already been
  // taken and stays, without a buffer, until the next update frees it.
  FakeAudio.setPosition = AUDIOERR_FAIL;
  EXPECT_EQ(SND_Play(id, false, -1, 1, 0), 0);
  FakeAudio.setPosition = AUDIO_OK;
  ASSERT_NE(SND_Channel(0), nullptr);
  EXPECT_EQ(SND_Channel(0)->buffer, nullptr);
  SND_Update();   // the channel without a buffer is freed, not touched
  EXPECT_EQ(SND_Channel(0), nullptr);
  // This time the rewind works and starting the buffer fails, which has its own log line. Neither
  // failure ends the run, unlike the restore failure in the next test.
  FakeAudio.play = AUDIOERR_INVALIDPARAM;
  EXPECT_EQ(SND_Play(id, false, -1, 1, 0), 0);
  FakeAudio.play = AUDIO_OK;
  SND_Update();
  LOG_Close(false);
  EXPECT_NE(Log().find("SND : Failed to pre-play sample SND_A (E_FAIL)"), std::string::npos);
  EXPECT_NE(Log().find("SND : Failed to post-play sample SND_A (DSERR_INVALIDPARAM)"), std::string::npos);
  EXPECT_EQ(AppState.quit, 0);
}

TEST_F(SndTest, RestoreFailureIsFatal) {
  Start();
  const int32_t id = Load("SND_A");
  FakeAudio.lostCount = 1;
  // The buffer is lost and cannot be restored: the play gives 0 and the quit flag is set.
  FakeAudio.restore = AUDIOERR_FAIL;
  EXPECT_EQ(SND_Play(id, false, -1, 1, 0), 0);
  EXPECT_EQ(AppState.quit, 1);
  LOG_Close(false);
  EXPECT_NE(Log().find("DSU22 : RestoreBuffer : E_FAIL"), std::string::npos);
}

// Failures of buffer creation, filling and status are fatal reports that
// end the run (only the first is shown); a sample whose buffers could not
// be made is not entered.
TEST_F(SndTest, BufferFailuresAreFatal) {
  // A failed lock leaves the sample in the table although the run is ending, since its buffers
  // exist and only the filling failed.
  const struct {
    const char* what;
    AudioResult FakeAudioState::*field;
    bool atPlay;   // injected for the play instead of the load
    bool loaded;
    const char* line;
  } cases[] = {
      {"create", &FakeAudioState::createBuffer, false, false, "DSU09 : CreateSoundBuffer : DSERR_OUTOFMEMORY"},
      {"duplicate", &FakeAudioState::duplicate, false, false, "DSU10 : DuplicateSoundBuffer : DSERR_OUTOFMEMORY"},
      {"lock", &FakeAudioState::lock, false, true, "DSU16 : Lock : DSERR_OUTOFMEMORY"},
      {"status", &FakeAudioState::status, true, true, "DSU20 : GetStatus : DSERR_OUTOFMEMORY"},
  };
  for (const auto& c : cases) {
    SND_ResetState();
    FAKEAUDIO_Install();
    LOG_ResetState();
    LOG_Open();
    // Errors must be reset for each row as well, since only the first fatal report is shown, and
    // the quit flag would otherwise carry over from the row before.
    ERR_ResetState();
    AppState = AppStateRec{};
    Start();
    // The status failure waits until the sample has loaded, so that it strikes in the play.
    if (!c.atPlay) FakeAudio.*c.field = AUDIOERR_OUTOFMEMORY;
    const int32_t id = Load("SND_A");
    EXPECT_EQ(id != 0, c.loaded) << c.what;
    EXPECT_EQ(AppState.quit, c.atPlay ? 0 : 1) << c.what;
    if (c.atPlay) {
      FakeAudio.*c.field = AUDIOERR_OUTOFMEMORY;
      EXPECT_EQ(SND_Play(id, false, -1, 1, 0), 0) << c.what;
      EXPECT_EQ(AppState.quit, 1) << c.what;
    }
    // Cleared before the log is read and the next row resets the player, so the injected failure
    // cannot strike again.
    FakeAudio.*c.field = AUDIO_OK;
    LOG_Close(false);
    EXPECT_NE(Log().find(c.line), std::string::npos) << c.what;
  }
}

/*---- pitch, pan and volume ----*/

TEST_F(SndTest, NextPitchIsUsedOnceAndHalved) {
  Start();
  const int32_t id = Load("SND_A", 1000, 1, 22050);
  // The next pitch counts 44100 as natural and is halved into a frequency that counts 22050 as
  // natural: 66150 gives 33075, and 54000 gives 27000. A next of 0 means the row sets none, and a
  // frequency of -1 asks for the next pitch.
  const struct { float next; int32_t frequency; int64_t hz; } cases[] = {
      {44100, -1, 22050},   // the natural rate
      {0, -1, 22050},       // not set again: natural as well
      {66150, -1, 33075},   // 1.5 times
      {66150, 11025, 11025},   // an explicit frequency ignores it...
      {0, -1, 22050},          // ...but still uses it up
      {54000, -1, 27000},
  };
  for (const auto& c : cases) {
    if (c.next) SND_SetNextPitch(c.next);
    const int32_t h = SND_Play(id, false, c.frequency, 1, 0);
    ASSERT_NE(h, 0);
    EXPECT_EQ(FakeAudio.Last("SetFrequency", BufferOf(h))->value, c.hz) << c.next << " " << c.frequency;
    SND_Stop(h);
  }
  const int32_t h = SND_Play(Load("SND_B", 100, 1, 44100), false, 22050, 1, 0);
  // Frequencies scale with the sample's own rate: 22050 is natural speed and so 44100 Hz for this
  // sample, and 33075 is 1.5 times that, 66150.
  EXPECT_EQ(FakeAudio.Last("SetFrequency", BufferOf(h))->value, 44100);
  SND_SetFrequency(33075, h);
  EXPECT_EQ(FakeAudio.Last("SetFrequency", BufferOf(h))->value, 66150);
}

TEST_F(SndTest, PanMapsToHundredthsOfADecibel) {
  Start();
  const int32_t h = SND_Play(Load("SND_A"), true, -1, 1, 0);
  // The pan runs from -1 to 1 and is multiplied by 10000; anything beyond is clamped, so 7 gives
  // the same as 1.
  const struct { float pan; int64_t value; } cases[] = {
      {0, 0}, {1, 10000}, {-1, -10000}, {0.5f, 5000}, {-0.25f, -2500}, {7, 10000}, {-7, -10000}};
  for (const auto& c : cases) {
    SND_SetPan(c.pan, h);
    EXPECT_EQ(FakeAudio.Last("SetPan", BufferOf(h))->value, c.value) << c.pan;
  }
}

TEST_F(SndTest, AttenuationCurve) {
  Start();
  const int32_t id = Load("SND_A");
  // With x the product of the volumes, the value is (1 - sin(x * pi / 2)) / 2 * -10000, cut to a
  // whole number: 0.8 gives sin 72 degrees = 0.951 and so -244, and 0.5 gives -1464. Near zero the
  // curve alone would stop around -5000, so 0.012 and 0 go straight to -10000. A product above 1
  // is clamped, or the sine would turn back down.
  const struct { float soundVolume, volume; bool mute; int64_t value; } cases[] = {
      {1, 1, false, 0},       {0.8f, 1, false, -244},  {1, 0.5f, false, -1464},
      {1, 0.012f, false, -10000}, {1, 0, false, -10000}, {1, 1, true, -10000}, {1, 2, false, 0},
  };
  for (const auto& c : cases) {
    SoundState.soundVolume = c.soundVolume;
    SoundState.mute = c.mute;
    const int32_t h = SND_Play(id, true, -1, c.volume, 0);
    EXPECT_EQ(LastVolume(BufferOf(h)), c.value) << c.soundVolume << " " << c.volume << " " << c.mute;
    SND_Stop(h);
  }
  SoundState.mute = 0;
  EXPECT_FLOAT_EQ(SND_Attenuation(1, 1, SND_GROUP_GAME), 0.0f);   // sound volume 1 from the last row
}

TEST_F(SndTest, VolumeReachesTheBufferOnlyWhenItChanges) {
  Start();
  const int32_t h = SND_Play(Load("SND_A"), true, -1, 1, 0);
  const int32_t b = BufferOf(h);
  EXPECT_EQ(FakeAudio.Count("SetVolume", b), 1);
  // The same volume again, and updates that change nothing, must not call the device.
  SND_SetVolume(1, h);
  SND_Update();
  SND_Update();
  EXPECT_EQ(FakeAudio.Count("SetVolume", b), 1);
  SND_SetVolume(0.5f, h);
  EXPECT_EQ(FakeAudio.Count("SetVolume", b), 2);
  // A group volume change reaches every channel at the next update, once.
  SND_SetSoundVolume(0.5f);
  EXPECT_EQ(FakeAudio.Count("SetVolume", b), 2);
  SND_Update();
  SND_Update();
  EXPECT_EQ(FakeAudio.Count("SetVolume", b), 3);
  // The channel's 0.5 and the new sound volume of 0.5 multiply to 0.25, which the curve turns into
  // -3086.
  EXPECT_EQ(LastVolume(b), (int64_t)((1 - std::sin(0.25f * 3.14159265f / 2)) / 2 * -10000));
}

TEST_F(SndTest, GroupsFollowTheirVolume) {
  Start();
  const int32_t id = Load("SND_A");
  SND_SetSoundVolume(0.5f);
  SND_SetMusicVolume(1.0f);
  // Game and interface sounds both follow the sound volume, music follows its own, and an unknown
  // group such as 7 is not scaled at all. The new value reaches the buffer within SND_SetGroup,
  // without an update.
  const struct { int32_t group; int64_t value; } cases[] = {
      {SND_GROUP_GAME, -1464}, {SND_GROUP_INTERFACE, -1464}, {SND_GROUP_MUSIC, 0}, {7, 0}};
  for (const auto& c : cases) {
    const int32_t h = SND_Play(id, true, -1, 1, 0);
    SND_SetGroup(c.group, 0);
    EXPECT_EQ(LastVolume(BufferOf(h)), c.value) << c.group;
    SND_Stop(h);
  }
  Mp3Player.playing = 1;
  const int32_t h = SND_Play(id, true, -1, 1, 0);
  SND_SetGroup(SND_GROUP_MUSIC, h);
  EXPECT_EQ(LastVolume(BufferOf(h)), -10000);   // the user's MP3s take the music's place
}

// Focus loss silences at once; focus back brings the same plays back.
TEST_F(SndTest, FocusLossSilencesWithoutRestarting) {
  Start();
  // At 44100 Hz one output frame uses one sample frame, and at full volume the mixer gives the
  // 20000 back unchanged, so the output and the position can be checked exactly.
  const int32_t h = SND_Play(Load("SND_LOOP", 2000, 20000, 44100), true, -1, 1, 0);
  SoundState.soundVolume = 1;
  SND_SetVolume(1, h);
  SND_Update();
  EXPECT_EQ(Hear(10)[0], 20000);
  const int plays = FakeAudio.Count("Play");
  for (int lose = 0; lose < 4; ++lose) {
    // Everything is set to the focused state first and then one condition taken away, so each pass
    // shows that this condition alone silences.
    AppState = AppStateRec{};
    AppState.active = AppState.renderEnabled = AppState.inputFocus = 1;
    if (lose == 0) AppState.inputFocus = 0;
    if (lose == 1) AppState.active = 0;
    if (lose == 2) AppState.renderEnabled = 0;
    if (lose == 3) AppState.quit = 1;
    SND_Update();
    EXPECT_EQ(SoundState.focus, 0.0f) << lose;
    EXPECT_EQ(Hear(10)[0], 0) << lose;
    EXPECT_NE(SND_Channel(h), nullptr);
    AppState = AppStateRec{};
    AppState.active = AppState.renderEnabled = AppState.inputFocus = 1;
    SND_Update();
    EXPECT_EQ(Hear(10)[0], 20000) << lose;
  }
  EXPECT_EQ(FakeAudio.Count("Play"), plays);
  uint32_t play = 0;
  SND_Channel(h)->buffer->GetCurrentPosition(&play, nullptr);
  // Nine renders of 10 frames, one before the loop and two in each pass, make 90 frames of 2
  // bytes. The 1996-frame loop has not wrapped yet.
  EXPECT_EQ(play, 90u * 2);   // it went on through the silence
}

/*---- fades and levels ----*/

TEST_F(SndTest, FadeToZeroFreesTheChannelFadeToHalfKeepsIt) {
  Start();
  const int32_t id = Load("SND_A");
  SoundState.soundVolume = 1;
  const int32_t gone = SND_Play(id, true, -1, 1, 0);
  const int32_t half = SND_Play(id, true, -1, 1, 0);
  SND_Fade(0, 0.1f, gone);
  SND_Fade(0.5f, 0.1f, half);
  // Steps of 0.02 s reach 0.08 of the 0.1 s after four updates, so neither fade is over. Two more
  // follow before the check, which leaves open whether the fifth or the sixth ends it.
  for (int i = 0; i < 4; ++i) {
    SND_Update();
    ASSERT_NE(SND_Channel(gone), nullptr) << i;
  }
  SND_Update();
  SND_Update();
  EXPECT_EQ(SND_Channel(gone), nullptr);
  SoundChannel* c = SND_Channel(half);
  ASSERT_NE(c, nullptr);
  // A finished fade lands exactly on its target and clears its time; only a target of 0 frees the
  // channel.
  EXPECT_EQ(c->level, 0.5f);
  EXPECT_EQ(c->fadeTime, 0.0f);
  EXPECT_TRUE(Playing(c->buffer));
  EXPECT_EQ(LastVolume(BufferOf(half)), -1464);
}

TEST_F(SndTest, FadeTimeHasAMinimum) {
  Start();
  const int32_t h = SND_Play(Load("SND_A"), true, -1, 1, 0);
  SND_Fade(0.2f, 0, h);
  // A time of 0 is raised to 0.001 s. That is still shorter than one frame, so the next update
  // completes the fade and stops at 0.2 without overshooting.
  EXPECT_EQ(SND_Channel(h)->fadeTime, 0.001f);
  SND_Update();
  EXPECT_EQ(SND_Channel(h)->level, 0.2f);
}

TEST_F(SndTest, SetLevelIsAppliedAtTheNextUpdate) {
  Start();
  SoundState.soundVolume = 1;
  const int32_t h = SND_Play(Load("SND_A"), true, -1, 1, 0);
  const int32_t b = BufferOf(h);
  SND_SetLevel(0.5f, h);
  // Unlike SND_SetVolume, which reaches the buffer at once, a new level waits for the update.
  EXPECT_EQ(LastVolume(b), 0);
  SND_Update();
  EXPECT_EQ(LastVolume(b), -1464);
}

/*---- emitters ----*/

TEST_F(SndTest, SixteenEmittersThenNone) {
  Start();
  // The sample is not loaded: adding an emitter does not look for it, and indices are handed out
  // from 0 to 15.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(SND_AddEmitter("SND_A", 0, 0, 1, false, false), i);
  EXPECT_EQ(SND_AddEmitter("SND_A", 0, 0, 1, false, false), -1);
  EXPECT_EQ(SND_EmitterCount(), 16);
}

TEST_F(SndTest, AutoClearEmitterFadesInForOneFrameThenOut) {
  Start();
  SoundState.soundVolume = 1;
  Load("SND_HUM", 4000, 1000);
  // The second and third arguments are the fade-in and fade-out times: a 0.02 s frame raises the
  // level by 0.02 / 0.5 = 0.04 and lowers it by 0.02 / 0.1 = 0.2.
  const int32_t e = SND_AddEmitter("SND_HUM", 0.5f, 0.1f, 1, true, true);
  SND_RequestEmitter(e, true, -1);
  SND_Update();
  // The pointer is used again after the second update, which holds because emitters stay in their
  // place.
  const SoundEmitter* em = SND_Emitter(e);
  EXPECT_FLOAT_EQ(em->level, 0.02f / 0.5f);
  ASSERT_NE(em->handle, 0);
  const int32_t b = BufferOf(em->handle);
  EXPECT_EQ(FakeAudio.Last("Play", b)->value, AUDIO_PLAY_LOOPING);
  EXPECT_EQ(FakeAudio.Last("SetPan", b)->value, 0);
  EXPECT_EQ(LastVolume(b), (int64_t)(SND_Attenuation(0.04f, 1, 0) * -10000));
  EXPECT_EQ(em->requested, 0);   // cleared: it must be asked again next frame
  SND_Update();                  // not asked: 0.04 - 0.2 is silence, and it stops
  EXPECT_EQ(em->level, 0.0f);
  EXPECT_EQ(em->handle, 0);
  EXPECT_EQ(FakeAudio.Count("Stop", b), 1);
}

TEST_F(SndTest, EmitterWithoutStopWhenSilentKeepsPlaying) {
  Start();
  Load("SND_HUM", 4000);
  // Fade times of 0 make the level jump. With both flags false the request stays until it is
  // withdrawn, and silence does not end the play.
  const int32_t e = SND_AddEmitter("SND_HUM", 0, 0, 1, false, false);
  SND_RequestEmitter(e, true, -1);
  SND_Update();
  const int32_t h = SND_Emitter(e)->handle;
  EXPECT_EQ(SND_Emitter(e)->level, 1.0f);   // no fade-in: at once
  SND_RequestEmitter(e, false, -1);
  SND_Update();
  EXPECT_EQ(SND_Emitter(e)->level, 0.0f);
  EXPECT_EQ(SND_Emitter(e)->handle, h);
  // The play goes on unheard at the lowest volume, which is why the same handle can come back and
  // the device has seen only one Play.
  EXPECT_EQ(LastVolume(BufferOf(h)), -10000);
  SND_RequestEmitter(e, true, -1);
  SND_Update();
  EXPECT_EQ(SND_Emitter(e)->handle, h);   // the same play comes back
  EXPECT_EQ(FakeAudio.Count("Play"), 1);
}

TEST_F(SndTest, EmitterTargetPullsTheMaximum) {
  Start();
  Load("SND_HUM", 4000, 1000, 22050);
  const int32_t e = SND_AddEmitter("SND_HUM", 0, 0, 1, false, false);
  SND_SetNextPitch(88200);   // an emitter starts at the next pitch
  SND_RequestEmitter(e, true, 0.4f);
  SND_RequestEmitter(e, true, 0.2f);   // lower than the pending target: ignored
  FrameTimer.scaledFrameSeconds = 0.03f;
  SND_Update();
  // One update goes a tenth of the way from the starting maximum of 1 towards 0.4, giving 0.94;
  // had the later 0.2 been taken, it would be 0.92. The pending target then goes back to -1,
  // meaning none.
  EXPECT_FLOAT_EQ(SND_Emitter(e)->maxLevel, 1 + (0.4f - 1) * 0.1f);
  EXPECT_FLOAT_EQ(SND_Emitter(e)->level, SND_Emitter(e)->maxLevel);
  EXPECT_EQ(SND_Emitter(e)->pending, -1.0f);
  // The next pitch of 88200 is halved to 44100, twice the natural speed of this 22050 Hz sample.
  EXPECT_EQ(FakeAudio.Last("SetFrequency", BufferOf(SND_Emitter(e)->handle))->value, 44100);
  EXPECT_EQ(FakeAudio.Last("SetPan", BufferOf(SND_Emitter(e)->handle))->value, 0);
  SND_SetEmitterMax(e, 0.25f);
  SND_Update();
  // A maximum set directly applies in full at the next update, since no target is pending to pull
  // it.
  EXPECT_EQ(SND_Emitter(e)->level, 0.25f);
  SND_RequestEmitter(-1, true, 1);   // ignored, as are bad indices
  SND_RequestEmitter(16, true, 1);
  SND_SetEmitterMax(-1, 0);
}

TEST_F(SndTest, EmitterOfAMissingSampleNeverTouchesOtherPlays) {
  Start();
  const int32_t other = SND_Play(Load("SND_A"), true, -1, 1, 0);
  // The emitter's play fails and leaves its handle at 0, which elsewhere means the last play.
  // Passing that on would change the volume of this unrelated loop, so its count of volume calls
  // must not grow.
  const int volumes = FakeAudio.Count("SetVolume", BufferOf(other));
  const int32_t e = SND_AddEmitter("SND_NOT_THERE", 0, 0, 1, false, false);
  for (int i = 0; i < 3; ++i) {
    SND_RequestEmitter(e, true, -1);
    SND_Update();
  }
  EXPECT_EQ(SND_Emitter(e)->handle, 0);
  EXPECT_EQ(FakeAudio.Count("SetVolume", BufferOf(other)), volumes);
}

TEST_F(SndTest, StreamEmittersPlayAnOggAndResetStopsIt) {
  Start();
  static const std::vector<uint8_t> ogg = testogg::SineOgg(4410, 440);
  OGG_Register("OGG_WIND", const_cast<uint8_t*>(ogg.data()), (int32_t)ogg.size());
  const int32_t e = SND_AddEmitter("OGG_WIND", 0, 0, 0.5f, false, false);
  SND_RequestEmitter(e, true, -1);
  SND_Update();
  // For a stream the emitter's handle is a stream id, to be looked up with OGG_Stream and not with
  // SND_Channel.
  const int32_t id = SND_Emitter(e)->handle;
  const OggStream* s = OGG_Stream(id);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, "OGG_WIND");
  EXPECT_EQ(s->loop, 1);
  EXPECT_EQ(s->group, SND_GROUP_GAME);
  // The emitter's fourth argument becomes the stream's volume.
  EXPECT_EQ(s->volume, 0.5f);
  SND_Reset();
  EXPECT_EQ(OGG_Stream(id), nullptr);
  EXPECT_EQ(SND_EmitterCount(), 0);
}

TEST_F(SndTest, ResetStopsGameSoundsAndEmittersOnly) {
  Start();
  const int32_t id = Load("SND_A");
  const int32_t game = SND_Play(id, true, -1, 1, 0);
  const int32_t ui = SND_Play(id, true, -1, 1, 0);
  // Only this play leaves the game group, so it alone survives the reset; the emitter's own play
  // ends along with the emitter.
  SND_SetGroup(SND_GROUP_INTERFACE, ui);
  const int32_t e = SND_AddEmitter("SND_A", 0, 0, 1, false, false);
  SND_RequestEmitter(e, true, -1);
  SND_Update();
  const int32_t emitted = SND_Emitter(e)->handle;
  ASSERT_NE(emitted, 0);
  // The reset has to bring focus back to 1, or the surviving interface sound would stay silent.
  SoundState.focus = 0;
  SND_Reset();
  EXPECT_EQ(SND_Channel(game), nullptr);
  EXPECT_EQ(SND_Channel(emitted), nullptr);
  EXPECT_NE(SND_Channel(ui), nullptr);
  EXPECT_EQ(SND_EmitterCount(), 0);
  EXPECT_EQ(SND_Channel(0), nullptr);
  EXPECT_EQ(SoundState.focus, 1.0f);
}

/*---- the buffer layer's own rules ----*/

TEST_F(SndTest, ShortSourceIsPaddedWithSilenceOrRepeated) {
  Start();
  const AudioFormat f = AUD_MakeFormat(1, 22050, 8);
  for (bool repeat : {false, true}) {
    AudioBufferDesc d;
    // Ten bytes of buffer against four of source leave a gap that has to be filled in one way or
    // the other.
    d.bytes = 10;
    d.format = &f;
    AudioBuffer** buffers = new AudioBuffer*[1];
    ASSERT_EQ(SoundState.manager->device->CreateBuffer(d, &buffers[0]), AUDIO_OK);
    auto* source = new CWaveSource();
    const uint8_t data[4] = {1, 2, 3, 4};
    ASSERT_EQ(source->OpenFromMemory(data, 4, f, WAVE_READ), AUDIO_OK);
    // Constructing the sound already fills the buffer and pads the rest; the explicit call with
    // true then overwrites it with the repeated source.
    CSound sound(buffers, 10, 1, source);
    if (repeat) sound.FillBufferWithSound(buffers[0], true);
    void* p;
    uint32_t n;
    ASSERT_EQ(buffers[0]->Lock(0, 10, &p, &n, nullptr, nullptr), AUDIO_OK);
    const std::vector<uint8_t> got(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + 10);
    buffers[0]->Unlock(p, 0, nullptr, 0);
    // 0x80 is the middle of unsigned 8-bit audio and so its silence; zeros would be the lowest
    // level. Repeating cuts the last round short: 4 + 4 + 2 bytes.
    const std::vector<uint8_t> want = repeat ? std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2}
                                             : std::vector<uint8_t>{1, 2, 3, 4, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
    EXPECT_EQ(got, want) << repeat;
  }
}

TEST(SndWaveSource, ReadsFromItsPositionWhichStays) {
  CWaveSource s;
  const uint8_t data[5] = {9, 8, 7, 6, 5};
  // Reading is the only mode supported, and a refused open leaves the source fit for the proper
  // one below.
  EXPECT_EQ(s.OpenFromMemory(data, 5, AUD_MakeFormat(1, 22050, 8), 1), AUDIOERR_NOTIMPL);
  ASSERT_EQ(s.OpenFromMemory(data, 5, AUD_MakeFormat(1, 22050, 8), WAVE_READ), AUDIO_OK);
  uint8_t out[8] = {};
  uint32_t n = 0;
  s.Read(out, 3, &n);
  EXPECT_EQ(n, 3u);
  // The request for 8 is cut to the 5 bytes there are, which exactly fill out from index 3. A
  // source that did not cut it would write past the array.
  s.Read(out + 3, 8, &n);
  EXPECT_EQ(n, 5u);   // from the start again
  EXPECT_EQ(out[3], 9);
  EXPECT_EQ(s.dataSize, 5u);
  EXPECT_NE(s.dataStart, data);   // its own copy
}

// Every sound the content archive holds loads and is heard: a quarter second
// of each, mixed alone, is well above silence and never clips for long.
TEST_F(SndTest, EveryContentSoundPlaysAudibly) {
  Start();
  const std::string archive = (std::filesystem::path(ZEMBROLA_BINARY_DIR) / "Zembrola.lmo").string();
  ASSERT_TRUE(LMO_OpenArchive(archive.c_str(), true));
  ASSERT_TRUE(LMO_LoadAll());
  int32_t heard = 0;
  for (const ManifestLine& line : testcontent::ManifestLines()) {
    // The manifest lists other kinds of content too; only names starting with SND_ are samples.
    if (line.cid.rfind("SND_", 0) != 0) continue;
    const int32_t id = SND_Find(line.cid.c_str());
    ASSERT_NE(id, 0) << line.cid << " is not in the archive's samples";
    ASSERT_GT(SND_Play(id, false, -1, 1.0f, 0.0f), 0) << line.cid;
    std::vector<int16_t> out(11025 * 2);
    ASSERT_TRUE(FAKEAUDIO_Render(out.data(), 11025)) << line.cid;
    double sum = 0;
    int32_t clipped = 0;
    for (int16_t v : out) {
      sum += (double)v * v;
      if (v == 32767 || v == -32768) clipped++;
    }
    // The loudness in decibels below full scale, over both channels and the whole quarter second,
    // so the quiet after a short sound counts too. The 1e-9 keeps the logarithm finite for pure
    // silence. The limit of -45 is an RMS of about 184 out of 32768.
    const double rms = 20.0 * std::log10(std::sqrt(sum / (double)out.size()) / 32768.0 + 1e-9);
    EXPECT_GT(rms, -45.0) << line.cid << " is close to silent";
    // At most 219 of the 22050 values may sit at either end of the range.
    EXPECT_LT(clipped, (int32_t)out.size() / 100) << line.cid << " clips";
    // Stopped before the next one starts, so that each sound is measured alone.
    SND_StopAll(false);
    heard++;
  }
  // Keeps the test from passing on a manifest that lists few sounds or none, when the loop would
  // check next to nothing.
  EXPECT_GT(heard, 30);
  LMO_Shutdown();
}

}  // namespace
