// The software mixer: levels, pan, resampling, loops, cursors, locks,
// duplicates and streaming, read back from mixed samples; then the real SDL
// output on the dummy and disk drivers.
#include "platform/audio.h"
#include "shell/err.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "support/files.h"

namespace {

constexpr float PI = 3.14159265f;

// Tests here get their sound by calling Render, so how far a voice has moved is an exact count of
// frames and no clock or wait enters the results. A test deletes the buffers it made; the device
// belongs to the fixture.
struct Offline : ::testing::Test {
  AudioDevice* device = nullptr;
  void SetUp() override { device = AUD_CreateOffline(44100); }
  void TearDown() override { delete device; }

  // A voice holding these 16-bit frames (interleaved when stereo).
  AudioBuffer* Make(const std::vector<int16_t>& samples, uint16_t channels = 1, uint32_t rate = 44100) {
    // The format is a local that dies when Make returns, while the voice goes on being used. The
    // description's pointer to it therefore serves the CreateBuffer call alone.
    const AudioFormat f = AUD_MakeFormat(channels, rate, 16);
    AudioBufferDesc d;
    d.flags = AUDIO_CTRLVOLUME | AUDIO_CTRLPAN | AUDIO_CTRLFREQUENCY;
    d.bytes = (uint32_t)(samples.size() * 2);
    d.format = &f;
    AudioBuffer* b = nullptr;
    // A fatal ASSERT returns without a value, so it cannot stand in a helper that returns
    // something. The check here is an EXPECT for that reason.
    EXPECT_EQ(device->CreateBuffer(d, &b), AUDIO_OK);
    Write(b, 0, samples);
    return b;
  }
  // The region may run past the buffer's end, in which case Lock hands it out in two parts. A
  // failed ASSERT leaves this helper but not the test that called it.
  static void Write(AudioBuffer* b, uint32_t byteOffset, const std::vector<int16_t>& samples) {
    void *p1, *p2;
    uint32_t n1, n2;
    ASSERT_EQ(b->Lock(byteOffset, (uint32_t)samples.size() * 2, &p1, &n1, &p2, &n2), AUDIO_OK);
    std::memcpy(p1, samples.data(), n1);
    // The second part continues where the first left off in the source, n1 bytes in. When nothing
    // wraps, n2 is 0 and p2 is null, so the copy is skipped.
    if (n2) std::memcpy(p2, reinterpret_cast<const uint8_t*>(samples.data()) + n1, n2);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), AUDIO_OK);
  }
  // Interleaved stereo output.
  std::vector<int16_t> Render(uint32_t frames) {
    // Two samples per frame: frame i has its left side at out[2 * i] and its right side at out[2 *
    // i + 1], which is how the tests below index the result.
    std::vector<int16_t> out(frames * 2);
    EXPECT_TRUE(AUD_Render(device, out.data(), frames));
    return out;
  }
  static uint32_t Status(AudioBuffer* b) {
    uint32_t s = 0;
    EXPECT_EQ(b->GetStatus(&s), AUDIO_OK);
    return s;
  }
  // The position is in bytes, not frames: a mono 16-bit voice moves 2 per frame, a stereo one 4.
  static uint32_t PlayCursor(AudioBuffer* b) {
    uint32_t p = 0, w = 0;
    EXPECT_EQ(b->GetCurrentPosition(&p, &w), AUDIO_OK);
    return p;
  }
};

std::vector<int16_t> Constant(size_t n, int16_t v) { return std::vector<int16_t>(n, v); }

/*---- gains ----*/

TEST(AudioGain, VolumeInHundredthsOfADecibel) {
  // The gain is 10^(volume / 2000): -600 gives 10^-0.3 = 0.501187 and -2000 gives 0.1. The lowest
  // volume, -10000, must come out as silence, and so must a value below it.
  const struct { int32_t volume; float gain; } cases[] = {
      {0, 1.0f}, {-600, 0.501187f}, {-2000, 0.1f}, {-4000, 0.01f}, {-10000, 0.0f}, {-20000, 0.0f}};
  for (const auto& c : cases) EXPECT_NEAR(AUD_VolumeGain(c.volume), c.gain, 1e-5f) << c.volume;
}

TEST(AudioGain, PanLowersOnlyTheOtherSide) {
  // A positive pan lowers the left side and a negative one the right, on the same scale as the
  // volume. Thus -2000 leaves the left at 1 and takes the right to 0.1.
  const struct { int32_t pan; float left, right; } cases[] = {
      {0, 1, 1}, {10000, 0, 1}, {-10000, 1, 0}, {-2000, 1, 0.1f}, {2000, 0.1f, 1}};
  for (const auto& c : cases) {
    float l, r;
    AUD_PanGains(c.pan, &l, &r);
    EXPECT_NEAR(l, c.left, 1e-5f) << c.pan;
    EXPECT_NEAR(r, c.right, 1e-5f) << c.pan;
  }
}

/*---- levels and pan in the mix ----*/

TEST_F(Offline, FullScaleOneShotComesOutAtFullLevelOnBothSides) {
  AudioBuffer* b = Make(Constant(1000, 32767));
  ASSERT_EQ(b->Play(0), AUDIO_OK);
  // Rendering 200 frames more than the voice holds shows both its last sample and the silence that
  // must follow it.
  const auto out = Render(1200);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(out[2 * i], 32767) << i;
    ASSERT_EQ(out[2 * i + 1], 32767) << i;
  }
  for (int i = 1000; i < 1200; ++i) ASSERT_EQ(out[2 * i], 0) << "after the end, frame " << i;
  EXPECT_EQ(Status(b), 0u);
  EXPECT_EQ(PlayCursor(b), 0u);   // an ended one-shot rewinds
  delete b;
}

TEST_F(Offline, VolumeAndPanScaleTheMixedSamples) {
  // Volume and pan gains multiply. In the last row the right side gets 16000 * 0.501187 = 8019,
  // and the left, lowered by both settings, 16000 * 0.501187 * 0.501187 = 4019.
  const struct { int32_t volume, pan; int left, right; } cases[] = {
      {0, 0, 16000, 16000},
      {-600, 0, 8019, 8019},         // -6 dB: half the amplitude
      {-10000, 0, 0, 0},
      {0, -10000, 16000, 0},         // full left silences the right
      {0, 10000, 0, 16000},
      {0, -2000, 16000, 1600},
      {-600, 600, 4019, 8019},
  };
  for (const auto& c : cases) {
    AudioBuffer* b = Make(Constant(200, 16000));
    ASSERT_EQ(b->SetVolume(c.volume), AUDIO_OK);
    ASSERT_EQ(b->SetPan(c.pan), AUDIO_OK);
    b->Play(0);
    const auto out = Render(100);
    // Samples 100 and 101 are the left and right sides of frame 50, well inside the 200 frames of
    // the voice. The tolerance of 2 allows for rounding of the gains.
    EXPECT_NEAR(out[100], c.left, 2) << c.volume << " " << c.pan;
    EXPECT_NEAR(out[101], c.right, 2) << c.volume << " " << c.pan;
    delete b;
  }
}

TEST_F(Offline, StereoDataKeepsItsSidesAndVoicesSumAndClamp) {
  AudioBuffer* s = Make({1000, -2000, 1000, -2000, 1000, -2000}, 2);
  AudioBuffer* loud1 = Make(Constant(3, 30000));
  AudioBuffer* loud2 = Make(Constant(3, 30000));
  s->Play(0);
  // Two of the three stereo frames are used up here. The third is left to be mixed with the two
  // loud voices.
  auto out = Render(2);
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[1], -2000);
  loud1->Play(0);
  loud2->Play(0);
  // On the right the sum is -2000 + 60000 = 58000, which is also over the limit. A sum that
  // wrapped around instead of clamping would come out as a wrong, possibly negative sample.
  out = Render(1);
  EXPECT_EQ(out[0], 32767);   // 1000 + 60000 clamps
  EXPECT_EQ(out[1], 32767);
  delete s;
  delete loud1;
  delete loud2;
}

TEST_F(Offline, EightBitDataIsUnsignedAroundHalf) {
  const AudioFormat f = AUD_MakeFormat(1, 44100, 8);
  AudioBufferDesc d;
  d.bytes = 4;
  d.format = &f;
  AudioBuffer* b = nullptr;
  ASSERT_EQ(device->CreateBuffer(d, &b), AUDIO_OK);
  void* p;
  uint32_t n;
  // A region that starts at 0 and fits the buffer cannot wrap, so the second part's pointers may
  // be null.
  ASSERT_EQ(b->Lock(0, 4, &p, &n, nullptr, nullptr), AUDIO_OK);
  EXPECT_EQ(static_cast<uint8_t*>(p)[0], 0x80);   // a new 8-bit buffer holds silence
  // The expected output is (byte - 128) * 256: 0x80 gives 0, 0xC0 gives 64 * 256 = 16384, 0x40
  // gives -16384 and 0x00 gives -32768.
  const uint8_t bytes[4] = {0x80, 0xC0, 0x40, 0x00};
  std::memcpy(p, bytes, 4);
  ASSERT_EQ(b->Unlock(p, 4, nullptr, 0), AUDIO_OK);
  b->Play(0);
  const auto out = Render(4);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[2], 16384);
  EXPECT_EQ(out[4], -16384);
  EXPECT_EQ(out[6], -32768);
  delete b;
}

/*---- frequency and resampling ----*/

TEST_F(Offline, FrequencySetsTheLengthOfAOneShot) {
  // The length in output frames is 1000 * 44100 / played rate, where a frequency of 0 stands for
  // the buffer's own rate. At 88200 that is 500 frames, at 22050 it is 2000.
  const struct { uint32_t rate, frequency; int frames; } cases[] = {
      {44100, 0, 1000}, {44100, 88200, 500}, {22050, 0, 2000}, {22050, 44100, 1000}, {44100, 22050, 2000}};
  for (const auto& c : cases) {
    AudioBuffer* b = Make(Constant(1000, 10000), 1, c.rate);
    ASSERT_EQ(b->SetFrequency(c.frequency), AUDIO_OK);
    b->Play(0);
    // Longer than the longest case of 2000 frames, so each voice reaches its end and its status
    // can be checked as stopped.
    const auto out = Render(2500);
    int sounding = 0;
    // The data is a constant 10000, so a non-zero output frame is one in which the voice still
    // sounded.
    for (int i = 0; i < 2500; ++i) sounding += out[2 * i] != 0;
    EXPECT_EQ(sounding, c.frames) << c.rate << " at " << c.frequency;
    EXPECT_EQ(Status(b), 0u);
    delete b;
  }
}

TEST_F(Offline, FrequencyOutOfRangeIsRefusedAndKeepsTheOldOne) {
  AudioBuffer* b = Make(Constant(10, 0), 1, 22050);
  uint32_t hz = 0;
  b->GetFrequency(&hz);
  EXPECT_EQ(hz, 22050u);   // 0 means the buffer's own rate
  ASSERT_EQ(b->SetFrequency(30000), AUDIO_OK);
  // The values lie one step outside the accepted range, 100 to 100000. A refused call must leave
  // the 30000 set before in force, which the next read checks.
  EXPECT_EQ(b->SetFrequency(99), AUDIOERR_INVALIDPARAM);
  EXPECT_EQ(b->SetFrequency(100001), AUDIOERR_INVALIDPARAM);
  b->GetFrequency(&hz);
  EXPECT_EQ(hz, 30000u);
  // Volume can only lower the sound: 0 is the top of its range and -10000 the bottom, while pan
  // stops at 10000.
  EXPECT_EQ(b->SetVolume(1), AUDIOERR_INVALIDPARAM);
  EXPECT_EQ(b->SetVolume(-10001), AUDIOERR_INVALIDPARAM);
  EXPECT_EQ(b->SetPan(10001), AUDIOERR_INVALIDPARAM);
  delete b;
}

TEST_F(Offline, HalfRateDataIsInterpolatedLinearly) {
  AudioBuffer* b = Make({0, 1000, 3000, 3000}, 1, 22050);
  b->Play(0);
  const auto out = Render(6);
  // At half the output rate the voice moves half a source frame per output frame, through
  // positions 0, 0.5, 1, 1.5, 2 and 2.5. Position 1.5 lies midway between 1000 and 3000 and gives
  // 2000.
  const int expected[6] = {0, 500, 1000, 2000, 3000, 3000};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[2 * i], expected[i]) << i;
  delete b;
}

// One period of a sine fills the buffer; at any rate the looped output is the
// same sine with no jump where the buffer wraps.
TEST_F(Offline, LoopWrapsWithoutAClick) {
  constexpr int N = 100;
  std::vector<int16_t> sine(N);
  for (int i = 0; i < N; ++i) sine[i] = (int16_t)std::lrint(20000.0f * std::sin(2 * PI * i / N));
  for (uint32_t frequency : {44100u, 30000u, 61000u}) {
    AudioBuffer* b = Make(sine);
    b->SetFrequency(frequency);
    b->Play(AUDIO_PLAY_LOOPING);
    const auto out = Render(1000);
    // Source frames passed per output frame: 1 at 44100, about 1.38 at 61000. The two other rates
    // make the wrap fall between samples, where the last must be blended with the first.
    const float step = (float)frequency / 44100.0f;
    // The steepest rise of the sine is 20000 * 2 * PI / 100, about 1257 per source frame, times
    // the step. A click at the wrap would jump further than this; the 2 added below covers
    // rounding.
    const float maxSlope = 20000.0f * 2 * PI / N * step;
    for (int i = 1; i < 1000; ++i)
      ASSERT_LE(std::abs(out[2 * i] - out[2 * i - 2]), maxSlope + 2) << frequency << " frame " << i;
    for (int i : {0, 137, 250, 999}) {
      // Folds the distance travelled back into the buffer. At 61000, output frame 999 is about
      // 1381.8 source frames in, which is position 81.8 of the loop.
      const float t = std::fmod(i * step, (float)N);
      // Straight lines between the samples miss the true sine by up to about 10 at this amplitude
      // and length. The limit of 60 covers that and the float error in the position.
      ASSERT_NEAR(out[2 * i], 20000.0f * std::sin(2 * PI * t / N), 60) << frequency << " frame " << i;
    }
    EXPECT_EQ(Status(b), AUDIO_STATUS_PLAYING | AUDIO_STATUS_LOOPING);
    delete b;
  }
}

/*---- play, stop and cursors ----*/

TEST_F(Offline, CursorsAdvanceWithWhatWasMixed) {
  AudioBuffer* b = Make(Constant(4000, 1000), 2);   // 2000 stereo frames, 8000 bytes
  uint32_t play = 1, write = 1;
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u);   // stopped: nothing is ahead
  b->Play(AUDIO_PLAY_LOOPING);
  // A stereo 16-bit frame takes 4 bytes, so 100 frames put the play cursor at 400.
  Render(100);
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 400u);
  EXPECT_EQ(write, 400u + 1024u * 4u);   // one mixing period ahead
  // That makes 1600 frames, or 6400 bytes. The write cursor would stand at 10496, past the 8000
  // bytes of the buffer, and so wraps to 2496.
  Render(1500);
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 6400u);
  EXPECT_EQ(write, (6400u + 4096u) % 8000u);   // wraps with the loop
  b->Stop();
  Render(100);
  EXPECT_EQ(PlayCursor(b), 6400u);   // stop keeps the position
  // A position must lie below the buffer's size; the size itself is already out of range.
  EXPECT_EQ(b->SetCurrentPosition(8000), AUDIOERR_INVALIDPARAM);
  delete b;
}

TEST_F(Offline, RewindWhilePlayingTakesEffectAtOnce) {
  // Each sample tells its own frame number times ten, so the output shows exactly where the voice
  // was reading.
  std::vector<int16_t> ramp(1000);
  for (int i = 0; i < 1000; ++i) ramp[i] = (int16_t)(i * 10);
  AudioBuffer* b = Make(ramp);
  b->Play(0);
  Render(300);
  ASSERT_EQ(b->SetCurrentPosition(0), AUDIO_OK);
  EXPECT_EQ(PlayCursor(b), 0u);
  auto out = Render(2);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[2], 10);
  // Play on a playing buffer only changes the looping flag.
  b->Play(AUDIO_PLAY_LOOPING);
  // The two frames just rendered, at 2 bytes each. A Play that restarted the voice would give 0.
  EXPECT_EQ(PlayCursor(b), 4u);
  // The voice stands at frame 2, so output frame 998 is source frame 1000, the first one after the
  // wrap.
  out = Render(1000);
  EXPECT_EQ(Status(b), AUDIO_STATUS_PLAYING | AUDIO_STATUS_LOOPING);
  EXPECT_EQ(out[2 * 998], 0);   // wrapped to the start
  // Without the looping flag the voice runs out the pass it is in and stops. It stands at frame 2
  // again, so 1000 frames are enough to reach the end.
  b->Play(0);
  Render(1000);
  EXPECT_EQ(Status(b), 0u);
  delete b;
}

/*---- locks ----*/

TEST_F(Offline, LockIntoAPlayingBufferChangesWhatIsHeard) {
  AudioBuffer* b = Make(Constant(1000, 100));
  b->Play(AUDIO_PLAY_LOOPING);
  Render(10);
  void *p1, *p2;
  uint32_t n1, n2;
  // Offsets are bytes: 1000 is sample 500 of this mono buffer, and the region ends exactly at the
  // buffer's end, so there is no second part.
  ASSERT_EQ(b->Lock(1000, 1000, &p1, &n1, &p2, &n2), AUDIO_OK);   // frames 500..999
  EXPECT_EQ(n1, 1000u);
  EXPECT_EQ(n2, 0u);
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(reinterpret_cast<int16_t*>(p1)[0], 100);   // the lock shows the data
  const auto before = Render(10);                     // mixing goes on while locked
  EXPECT_EQ(before[0], 100);
  std::vector<int16_t> fill(500, -300);
  std::memcpy(p1, fill.data(), 1000);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), AUDIO_OK);
  const auto out = Render(1000);   // from frame 20
  // Output frame 470 is source frame 490, just before the rewritten half, and 481 is 501, just
  // inside it. Output frame 981 is 1001, which wraps to frame 1 and its old data.
  EXPECT_EQ(out[2 * 470], 100);
  EXPECT_EQ(out[2 * 481], -300);
  EXPECT_EQ(out[2 * 981], 100);   // wrapped
  delete b;
}

TEST_F(Offline, LockPastTheEndWrapsIntoASecondPart) {
  AudioBuffer* b = Make(Constant(100, 0));
  void *p1, *p2;
  uint32_t n1, n2;
  // The buffer holds 200 bytes, so a region of 100 from 150 splits into 50 up to the end and 50
  // from the start.
  ASSERT_EQ(b->Lock(150, 100, &p1, &n1, &p2, &n2), AUDIO_OK);
  EXPECT_EQ(n1, 50u);
  EXPECT_EQ(n2, 50u);
  std::memset(p1, 0x11, n1);
  std::memset(p2, 0x22, n2);
  // The sizes given to Unlock decide what is stored. All 50 bytes at p2 were set, yet bytes 10 and
  // on still read 0 afterwards, so a write through the lock's pointers does not count until Unlock
  // takes it over.
  ASSERT_EQ(b->Unlock(p1, n1, p2, 10), AUDIO_OK);   // only 10 bytes of the second part written
  ASSERT_EQ(b->Lock(0, 200, &p1, &n1, nullptr, nullptr), AUDIO_OK);
  const uint8_t* bytes = static_cast<uint8_t*>(p1);
  EXPECT_EQ(bytes[0], 0x22);
  EXPECT_EQ(bytes[9], 0x22);
  EXPECT_EQ(bytes[10], 0);
  EXPECT_EQ(bytes[150], 0x11);
  EXPECT_EQ(bytes[199], 0x11);
  // A size of 0 ends the lock without storing anything.
  ASSERT_EQ(b->Unlock(p1, 0, nullptr, 0), AUDIO_OK);
  // Bad regions and unknown pointers are refused.
  EXPECT_EQ(b->Lock(200, 1, &p1, &n1, &p2, &n2), AUDIOERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(0, 201, &p1, &n1, &p2, &n2), AUDIOERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2), AUDIOERR_INVALIDPARAM);
  // This region would wrap, and with no pointers for the second part it is refused rather than cut
  // short.
  EXPECT_EQ(b->Lock(150, 100, &p1, &n1, nullptr, nullptr), AUDIOERR_INVALIDPARAM);
  int16_t other[4];
  EXPECT_EQ(b->Unlock(other, 8, nullptr, 0), AUDIOERR_INVALIDPARAM);
  delete b;
}

/*---- duplicates ----*/

TEST_F(Offline, DuplicatesShareDataAndPlayOverlapped) {
  AudioBuffer* a = Make(Constant(1000, 8000));
  a->SetVolume(-600);
  a->SetPan(-10000);
  a->SetFrequency(22050);
  AudioBuffer* d = nullptr;
  // The duplicate takes over the pan and frequency the original has at this moment.
  ASSERT_EQ(device->DuplicateBuffer(a, &d), AUDIO_OK);
  int32_t v;
  uint32_t hz;
  d->GetVolume(&v);
  d->GetPan(&v);
  EXPECT_EQ(v, -10000);
  d->GetFrequency(&hz);
  EXPECT_EQ(hz, 22050u);
  // Both voices go back to full level, centre and their own rate, so the mix below is a plain sum
  // of 8000s.
  a->SetVolume(0);
  a->SetPan(0);
  a->SetFrequency(0);
  d->SetVolume(0);
  d->SetPan(0);
  d->SetFrequency(0);
  EXPECT_EQ(Status(d), 0u);

  a->Play(0);
  Render(500);
  d->Play(0);   // the duplicate starts halfway through the original
  // The original has 500 frames left and the duplicate all 1000. Frames 0 to 499 hold both, 500 to
  // 999 the duplicate alone, and from 1000 on there is silence.
  auto out = Render(1100);
  EXPECT_EQ(out[0], 16000);          // both sound
  EXPECT_EQ(out[2 * 600], 8000);     // the original has ended, the duplicate goes on
  EXPECT_EQ(out[2 * 999], 8000);
  EXPECT_EQ(out[2 * 1000], 0);
  EXPECT_EQ(Status(d), 0u);

  // A write through one is heard through the other; the data outlives the original.
  Write(a, 0, Constant(1000, -5000));
  delete a;
  // The duplicate ran to its end above and was rewound, so this starts at frame 0 of the new data.
  d->Play(0);
  out = Render(10);
  EXPECT_EQ(out[0], -5000);
  delete d;
}

/*---- streaming ----*/

// A looping buffer of two halves, each refilled when the cursor has left it,
// carries a signal much longer than the buffer without a gap.
TEST_F(Offline, StreamRefilledByHalvesPlaysWithoutGaps) {
  constexpr uint32_t HALF_FRAMES = 3000, HALF_BYTES = HALF_FRAMES * 4;
  // A sawtooth from -10000 to 9999 in which neighbouring frames differ, so a frame lost, repeated
  // or played from a stale half shows up as a mismatch.
  auto signal = [](uint32_t n) { return (int16_t)((n * 7) % 20000 - 10000); };
  uint32_t written = 0;   // frames of the signal written so far
  auto fillHalf = [&](AudioBuffer* b, int half) {
    std::vector<int16_t> s(HALF_FRAMES * 2);
    for (uint32_t i = 0; i < HALF_FRAMES; ++i) s[2 * i] = s[2 * i + 1] = signal(written + i);
    // Moves on only after the half is filled, so the next call continues the signal where this one
    // stopped, whichever half it writes.
    written += HALF_FRAMES;
    Write(b, half * HALF_BYTES, s);
  };
  // Two halves of 3000 stereo frames are 12000 samples, silent until both are filled. Both must
  // hold signal before Play, since a refill comes only after a half has been left.
  AudioBuffer* b = Make(std::vector<int16_t>(HALF_FRAMES * 4), 2);
  fillHalf(b, 0);
  fillHalf(b, 1);
  b->Play(AUDIO_PLAY_LOOPING);
  int lastHalf = 0;
  std::vector<int16_t> heard;
  for (int chunk = 0; chunk < 120; ++chunk) {
    // A step must be shorter than a half: 700 frames against 3000 means the cursor cannot pass
    // over a whole half between two looks at it.
    const auto out = Render(700);
    heard.insert(heard.end(), out.begin(), out.end());
    const int half = PlayCursor(b) < HALF_BYTES ? 0 : 1;
    if (half != lastHalf) {
      // The half just left is refilled, not the one now playing. It is not heard again until the
      // cursor has gone through the other half.
      fillHalf(b, lastHalf);
      lastHalf = half;
    }
  }
  // 120 steps of 700 frames are 84000, well over the 60000 asked for, so each half has been
  // refilled many times.
  ASSERT_GT(heard.size() / 2, 20u * HALF_FRAMES);
  for (uint32_t n = 0; n < heard.size() / 2; ++n) ASSERT_EQ(heard[2 * n], signal(n)) << "frame " << n;
  delete b;
}

/*---- creation, primary buffer and release ----*/

TEST_F(Offline, CreationChecksTheFormatAndSize) {
  const struct { uint16_t channels, bits; uint32_t rate, bytes; AudioResult result; } cases[] = {
      {1, 16, 22050, 2, AUDIO_OK},
      {2, 16, 44100, 3, AUDIOERR_INVALIDPARAM},   // below one block
      {2, 8, 44100, 1, AUDIOERR_INVALIDPARAM},
      {3, 16, 44100, 600, AUDIOERR_INVALIDPARAM},
      {1, 24, 44100, 600, AUDIOERR_INVALIDPARAM},
      {1, 16, 99, 600, AUDIOERR_INVALIDPARAM},
      {1, 16, 100001, 600, AUDIOERR_INVALIDPARAM},
  };
  for (const auto& c : cases) {
    const AudioFormat f = AUD_MakeFormat(c.channels, c.rate, c.bits);
    AudioBufferDesc d;
    d.bytes = c.bytes;
    d.format = &f;
    // Starts as a non-null value so that the check below can tell whether a refused creation sets
    // the pointer to null. The delete then does nothing for the refused cases.
    AudioBuffer* b = reinterpret_cast<AudioBuffer*>(1);
    EXPECT_EQ(device->CreateBuffer(d, &b), c.result) << c.channels << " " << c.bits << " " << c.rate;
    EXPECT_EQ(b != nullptr, c.result == AUDIO_OK);
    delete b;
  }
  AudioBuffer* b = nullptr;
  EXPECT_EQ(device->DuplicateBuffer(nullptr, &b), AUDIOERR_INVALIDPARAM);
}

TEST_F(Offline, PrimaryBufferSetsTheMixingRate) {
  // The primary buffer is described by its flag alone, with no size or format. It stands for the
  // output and holds no sound, so playing it is an invalid call.
  AudioBufferDesc d;
  d.flags = AUDIO_PRIMARY;
  AudioBuffer* primary = nullptr;
  ASSERT_EQ(device->CreateBuffer(d, &primary), AUDIO_OK);
  EXPECT_EQ(primary->Play(0), AUDIOERR_INVALIDCALL);
  AudioFormat bad = AUD_MakeFormat(2, 44100, 16);
  // Two channels of 16 bits make a block of 4 bytes. A format whose fields contradict each other
  // is refused.
  bad.blockAlign = 3;
  EXPECT_EQ(primary->SetFormat(bad), AUDIOERR_INVALIDPARAM);
  AudioBuffer* b = Make(Constant(100, 1000), 1, 22050);
  ASSERT_EQ(primary->SetFormat(AUD_MakeFormat(2, 22050, 16)), AUDIO_OK);
  EXPECT_EQ(device->OutputFormat().rate, 22050u);
  b->Play(0);
  // At the new rate of 22050 the 50 frames move the voice 50 source frames, or 100 bytes. At 44100
  // they would have moved it 25 frames, or 50 bytes.
  Render(50);
  EXPECT_EQ(PlayCursor(b), 100u);   // one frame per output frame now
  EXPECT_EQ(b->SetFormat(AUD_MakeFormat(2, 22050, 16)), AUDIOERR_INVALIDCALL);
  delete primary;
  delete b;
}

TEST_F(Offline, BuffersOutlivingTheDeviceFailSafely) {
  AudioBuffer* b = Make(Constant(100, 1000));
  b->Play(AUDIO_PLAY_LOOPING);
  // The voice is still playing when its device goes. The pointer must be cleared afterwards, or
  // TearDown would delete the device a second time.
  delete device;
  device = nullptr;
  // Starts at 5 so that the 0 expected below must have been written by the failing call.
  uint32_t s = 5;
  EXPECT_EQ(b->GetStatus(&s), AUDIOERR_NOTINITIALIZED);
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(b->Play(0), AUDIOERR_NOTINITIALIZED);
  delete b;
}

TEST(AudioNames, EveryResultHasItsName) {
  const struct { AudioResult r; const char* name; } cases[] = {
      {AUDIO_OK, "DS_OK"}, {AUDIOERR_INVALIDPARAM, "DSERR_INVALIDPARAM"}, {AUDIOERR_NODRIVER, "DSERR_NODRIVER"},
      {AUDIOERR_BUFFERLOST, "DSERR_BUFFERLOST"}, {AUDIOERR_NOTINITIALIZED, "CO_E_NOTINITIALIZED"},
      {AUDIOERR_FAIL, "E_FAIL"}, {AUDIOERR_NOTIMPL, "E_NOTIMPL"}};
  for (const auto& c : cases) EXPECT_STREQ(AUD_ResultName(c.r), c.name);
  // An unknown code gives null, not a placeholder text, so a caller has to check before printing
  // it.
  EXPECT_EQ(AUD_ResultName(12345), nullptr);
  // The sound's names live in the one registry: its own terms for the sound,
  // the common names where the code is shared.
  EXPECT_STREQ(ERR_DXText(AUDIOERR_NODRIVER), "DSERR_NODRIVER");
  EXPECT_STREQ(ERR_DXText(AUDIOERR_INVALIDPARAM), "E_INVALIDARG");
  EXPECT_STREQ(ERR_DXText(AUDIOERR_INVALIDPARAM, OS_RESULTS_AUDIO), "DSERR_INVALIDPARAM");
  EXPECT_STREQ(ERR_DXText(AUDIO_OK), "S_OK");
  EXPECT_STREQ(ERR_DXText(AUDIO_OK, OS_RESULTS_AUDIO), "DS_OK");
}

/*---- the real output ----*/

struct EnvGuard {
  // Sets an environment variable for one scope and puts the earlier state back in the destructor,
  // which also runs when an ASSERT leaves the test early. It must be made before AUD_Create, as
  // SDL reads these variables when the audio starts.
  std::string name, old;
  bool had;
  EnvGuard(const char* n, const char* value) : name(n) {
    const char* o = getenv(n);
    // Kept apart from the old text so that a variable that was set but empty is set to empty
    // again, not removed.
    had = o != nullptr;
    if (o) old = o;
    setenv(n, value, 1);
  }
  ~EnvGuard() { if (had) setenv(name.c_str(), old.c_str(), 1); else unsetenv(name.c_str()); }
};

template <class F>
bool WaitFor(F done, int ms = 3000) {
  // With the default of 3000 this is 600 looks, 5 ms apart. The condition is tried once more after
  // the last sleep.
  for (int i = 0; i < ms / 5; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

// Whether the buffer stops playing within the wait.
bool Ends(AudioBuffer* b) {
  return WaitFor([&] {
    // Starts non-zero, so a call that left it untouched would not pass for a stopped voice.
    uint32_t s = 1;
    b->GetStatus(&s);
    return s == 0;
  });
}

TEST(AudioOutput, DummyDriverAdvancesTheCursorInRealTime) {
  EnvGuard driver("SDL_AUDIODRIVER", "dummy");
  AudioDevice* device = nullptr;
  ASSERT_EQ(AUD_Create(&device), AUDIO_OK) << AUD_ErrorText();
  const AudioFormat out = device->OutputFormat();
  EXPECT_EQ(out.rate, 44100u);
  EXPECT_EQ(out.channels, 2u);
  EXPECT_EQ(out.bits, 16u);
  const AudioFormat f = AUD_MakeFormat(1, 22050, 16);
  AudioBufferDesc d;
  // 22050 mono 16-bit frames, one second at this buffer's rate. Looping keeps the voice alive
  // however late the test gets to look.
  d.bytes = 44100;
  d.format = &f;
  AudioBuffer* b = nullptr;
  ASSERT_EQ(device->CreateBuffer(d, &b), AUDIO_OK);
  b->Play(AUDIO_PLAY_LOOPING);
  EXPECT_TRUE(WaitFor([&] {
    uint32_t p = 0;
    b->GetCurrentPosition(&p, nullptr);
    return p > 0;
  }));
  // Locks and releases while the callback runs.
  void* p1;
  uint32_t n1;
  ASSERT_EQ(b->Lock(0, 44100, &p1, &n1, nullptr, nullptr), AUDIO_OK);
  ASSERT_EQ(b->Unlock(p1, n1, nullptr, 0), AUDIO_OK);
  delete b;
  delete device;
}

// Paced, the output's own clock moves no voice: a one-shot plays while the
// output runs on for longer than the sound lasts, and ends after the caller
// has rendered its frames, as many as a frame-by-frame run counts.
TEST(AudioOutput, APacedOutputMovesItsVoicesOnlyByTheFramesRendered) {
  EnvGuard driver("SDL_AUDIODRIVER", "dummy");
  AudioDevice* device = nullptr;
  ASSERT_EQ(AUD_Create(&device), AUDIO_OK) << AUD_ErrorText();
  ASSERT_TRUE(AUD_SetPaced(device, true));
  const AudioFormat f = AUD_MakeFormat(1, 44100, 16);
  AudioBufferDesc d;
  // 2205 frames of 2 bytes at 44100 Hz.
  d.bytes = 2 * 2205;   // 50 ms
  d.format = &f;
  AudioBuffer* b = nullptr;
  ASSERT_EQ(device->CreateBuffer(d, &b), AUDIO_OK);
  b->Play(0);
  // Four times the length of the sound, so a voice driven by the output's clock would have ended
  // by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  uint32_t status = 0, play = 1;
  b->GetStatus(&status);
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(status & AUDIO_STATUS_PLAYING, AUDIO_STATUS_PLAYING) << "ended by the output's clock";
  EXPECT_EQ(play, 0u);
  // With no output given, the voices still move but the caller gets no samples. The cursor goes
  // forward 1000 frames, or 2000 bytes.
  ASSERT_TRUE(AUD_Render(device, nullptr, 1000));
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 2000u);
  // 1000 + 1205 = 2205, exactly the frames the one-shot holds.
  ASSERT_TRUE(AUD_Render(device, nullptr, 1205));
  b->GetStatus(&status);
  EXPECT_EQ(status, 0u) << "the one-shot's frames are all rendered";
  // Unpaced again: the output's clock runs the voices, and the caller cannot.
  ASSERT_TRUE(AUD_SetPaced(device, false));
  EXPECT_FALSE(AUD_Render(device, nullptr, 10));
  // The ended one-shot has been rewound, so it plays in full again, this time without a Render
  // call.
  b->Play(0);
  EXPECT_TRUE(Ends(b));
  delete b;
  delete device;
}

TEST(AudioOutput, MissingDriverGivesNoDriver) {
  EnvGuard driver("SDL_AUDIODRIVER", "no_such_driver");
  // A non-null start shows that a failed creation clears the caller's pointer.
  AudioDevice* device = reinterpret_cast<AudioDevice*>(1);
  EXPECT_EQ(AUD_Create(&device), AUDIOERR_NODRIVER);
  EXPECT_EQ(device, nullptr);
  EXPECT_STRNE(AUD_ErrorText(), "");
}

// The disk driver writes exactly what the mixer produced.
TEST(AudioOutput, DiskDriverWritesTheMixedSamples) {
  const std::filesystem::path dir = testfiles::MakeTempDir("audio");
  ASSERT_FALSE(dir.empty());
  const std::string file = (dir / "out.raw").string();
  {
    EnvGuard driver("SDL_AUDIODRIVER", "disk");
    EnvGuard path("SDL_DISKAUDIOFILE", file.c_str());
    // Shortens the disk driver's pause between two writes to 1 ms, so the test does not wait on
    // real time.
    EnvGuard delay("SDL_DISKAUDIODELAY", "1");
    AudioDevice* device = nullptr;
    ASSERT_EQ(AUD_Create(&device), AUDIO_OK) << AUD_ErrorText();
    const AudioFormat f = AUD_MakeFormat(1, 44100, 16);
    AudioBufferDesc d;
    d.bytes = 2 * 4410;
    d.format = &f;
    AudioBuffer* b = nullptr;
    ASSERT_EQ(device->CreateBuffer(d, &b), AUDIO_OK);
    void* p;
    uint32_t n;
    ASSERT_EQ(b->Lock(0, d.bytes, &p, &n, nullptr, nullptr), AUDIO_OK);
    for (uint32_t i = 0; i < n / 2; ++i) static_cast<int16_t*>(p)[i] = 12345;
    b->Unlock(p, n, nullptr, 0);
    b->SetVolume(-600);
    b->SetPan(-10000);
    b->Play(0);
    EXPECT_TRUE(Ends(b));
    delete b;
    // The device goes before the file is read back, which closes the output and leaves its samples
    // complete on disk.
    delete device;
  }
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  ASSERT_TRUE(in.good());
  std::vector<int16_t> samples((size_t)in.tellg() / 2);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(samples.data()), (std::streamsize)(samples.size() * 2));
  in.close();
  int left = 0, right = 0;
  for (size_t i = 0; i + 1 < samples.size(); i += 2) {
    // The driver also writes silence before and after the sound, in an amount that varies, so zero
    // frames are skipped. The others must be 12345 * 0.501187 = 6187.
    if (samples[i] != 0) {
      ++left;
      ASSERT_NEAR(samples[i], 6187, 2);
    }
    right += samples[i + 1] != 0;
  }
  // Buffer and output run at the same rate, so each of the 4410 frames must appear once, none lost
  // or doubled. The pan at full left keeps the right side at zero throughout.
  EXPECT_EQ(left, 4410);
  EXPECT_EQ(right, 0);
  testfiles::RemoveDir(dir);
}

}  // namespace
