// The synthesiser: a loop an exact number of bars long, the same bytes every
// build, the level the score asks for with peaks held under the ceiling,
// pitch and pan, every drum sounding, and what rings past the loop's end
// folded back into its start so the seam is whole.
#include "tools/lib/mus_synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 44100;

MusScore Score(const std::string& body) {
  MusScore s;
  std::string error;
  EXPECT_TRUE(MUSR_Parse(body, &s, &error)) << error;
  return s;
}

std::vector<int16_t> Render(const MusScore& s, SynthReport* report = nullptr) {
  std::vector<int16_t> out;
  std::string error;
  EXPECT_TRUE(SYNTH_Render(s, RATE, &out, &error, report)) << error;
  return out;
}

double RmsDb(const std::vector<int16_t>& pcm, size_t from, size_t to, int channel) {
  double q = 0;
  for (size_t i = from; i < to; ++i) q += (double)pcm[2 * i + (size_t)channel] * pcm[2 * i + (size_t)channel];
  return 20.0 * std::log10(std::sqrt(q / (double)(to - from)) / 32768.0 + 1e-12);
}

const char* const Tone = "tempo 120\nbar 4\nbars 2\nlevel -20\nvoice v wave sine attack 0.01 sustain 1 release 0.05\n";

TEST(MusSynth, TheLoopIsItsBarsLongAndTheSameEveryTime) {
  const MusScore s = Score(std::string(Tone) + "part v\n a4:8\n");
  SynthReport report;
  const std::vector<int16_t> a = Render(s, &report);
  EXPECT_EQ(a.size(), 2u * 4 * RATE) << "two bars of four beats at 120 a minute: four seconds";
  EXPECT_EQ(report.frames, 4u * RATE);
  EXPECT_EQ(Render(s), a);
  // A tempo that gives no whole number of frames rounds to the nearest.
  const MusScore odd = Score("tempo 97\nbar 3\nbars 5\nvoice v\npart v\n c4:3\n");
  EXPECT_EQ(Render(odd).size() / 2, (size_t)std::llround(15 * 60.0 / 97 * RATE));
}

TEST(MusSynth, PitchPanAndLevel) {
  const MusScore s = Score(std::string(Tone) + "voice left wave sine pan -1 attack 0.01 sustain 1\npart left\n a4:8\n");
  SynthReport report;
  const std::vector<int16_t> pcm = Render(s, &report);
  // A sine at 440 Hz crosses zero upwards 440 times a second.
  int crossings = 0;
  for (size_t i = RATE + 1; i < 2u * RATE; ++i) crossings += pcm[2 * (i - 1)] < 0 && pcm[2 * i] >= 0;
  EXPECT_NEAR(crossings, 440, 1);
  for (size_t i = 0; i < pcm.size() / 2; ++i) ASSERT_EQ(pcm[2 * i + 1], 0) << "panned hard left: " << i;
  EXPECT_NEAR(report.rmsDb, -20.0f, 0.2f);
  EXPECT_EQ(report.limited, 0.0f);
}

TEST(MusSynth, PeaksStayUnderTheCeilingWhateverTheLevel) {
  const MusScore s = Score(
      "tempo 120\nbar 4\nbars 1\nlevel -4\nkit k\nvoice v wave saw\n"
      "part v\n c3+g3:4\ndrums k\n kick X...X...X...X...\n snare ....X.......X...\n crash X...............\n");
  SynthReport report;
  const std::vector<int16_t> pcm = Render(s, &report);
  int peak = 0;
  for (int16_t v : pcm) peak = std::max(peak, std::abs((int)v));
  EXPECT_LE(peak, (int)(0.84 * 32767) + 1) << "-1.5 dBFS";
  EXPECT_GT(report.peakDb, -1.5f) << "the level alone would have gone over";
  EXPECT_GT(report.limited, 0.0f);
  EXPECT_GT(report.rmsDb, -12.0f) << "turned down only where the peaks are";
}

TEST(MusSynth, EveryDrumSounds) {
  static const char* const drums[] = {"kick", "snare", "clap", "rim", "hat", "open", "shaker", "tomlo", "tomhi",
                                      "ride", "crash"};
  for (const char* d : drums) {
    const MusScore s = Score(std::string("tempo 120\nbar 4\nbars 1\nkit k\ndrums k\n ") + d + " X...\n");
    const std::vector<int16_t> pcm = Render(s);
    EXPECT_GT(RmsDb(pcm, 0, RATE / 10, 0), -40.0) << d;
  }
}

// A note in the loop's last beat rings on past its end: its tail sounds at
// the start, and the join from the last frame to the first is as smooth as
// the frames around it.
TEST(MusSynth, TailsFoldBackIntoTheStartAndTheSeamIsWhole) {
  const std::string head =
      "tempo 120\nbar 4\nbars 1\nlevel -20\nreverb 0.8 0.3\ndelay 1 0.4\n"
      "voice v wave saw cutoff 2000 attack 0.01 sustain 0.8 release 1.5 reverb 0.5 delay 0.5\n";
  const std::vector<int16_t> late = Render(Score(head + "part v\n r:3 c4:1\n"));
  const std::vector<int16_t> early = Render(Score(head + "part v\n r:1 c4:1 r:2\n"));
  // Before the late note's first beat the loop is not silent: its release,
  // echo and room carry on from the last bar.
  EXPECT_GT(RmsDb(late, 0, RATE / 4, 0), -45.0);
  EXPECT_GT(RmsDb(late, 0, RATE / 4, 0), RmsDb(early, 0, RATE / 4, 0) + 10.0);
  for (const std::vector<int16_t>* pcm : {&late, &early}) {
    const size_t n = pcm->size() / 2;
    for (int c = 0; c < 2; ++c) {
      const int seam = std::abs((*pcm)[(size_t)c] - (*pcm)[2 * (n - 1) + (size_t)c]);
      int local = 0;
      for (size_t k = 1; k < 8; ++k) local = std::max(local, std::abs((*pcm)[2 * k + (size_t)c] - (*pcm)[2 * (k - 1) + (size_t)c]));
      EXPECT_LE(seam, 2 * local + 2) << "channel " << c;
    }
  }
}

TEST(MusSynth, AnEmptyScoreIsRefused) {
  const MusScore s = Score("tempo 120\nvoice v\n");
  std::vector<int16_t> out;
  std::string error;
  EXPECT_FALSE(SYNTH_Render(s, RATE, &out, &error));
  EXPECT_EQ(error, "the score has no notes");
  const MusScore quiet = Score("tempo 120\nbars 1\nvoice v gain 0\npart v\n c4:4\n");
  EXPECT_FALSE(SYNTH_Render(quiet, RATE, &out, &error));
  EXPECT_EQ(error, "the score is silent");
}

}  // namespace
