// Spoken lines made ready for the archive: the synthesiser's WAV read (and
// refused when it is not one), the resampler keeping pitch and loudness,
// and a line trimmed, faded, freed of DC and normalised.
#include "tools/lib/voice_prep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/lib/wav_write.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<int16_t> Tone(int rate, double hz, double seconds, double amplitude, size_t silenceBefore = 0,
                          size_t silenceAfter = 0, int16_t offset = 0) {
  std::vector<int16_t> out(silenceBefore, offset);
  const size_t n = (size_t)(seconds * rate);
  for (size_t i = 0; i < n; i++)
    out.push_back((int16_t)(offset + amplitude * 32767.0 * std::sin(2 * kPi * hz * (double)i / rate)));
  out.insert(out.end(), silenceAfter, offset);
  return out;
}

// Crossings of zero going up, per second: the tone's frequency.
double Frequency(const std::vector<float>& s, int rate) {
  int crossings = 0;
  for (size_t i = 1; i < s.size(); i++) crossings += s[i - 1] < 0 && s[i] >= 0;
  return crossings * (double)rate / (double)s.size();
}

TEST(VoicePrep, TheSynthesisersWaveIsRead) {
  std::vector<uint8_t> wav;
  const std::vector<int16_t> mono = {0, 100, -200, 300};
  ASSERT_TRUE(WAVW_Encode(22050, 1, mono, &wav));
  int rate = 0;
  std::vector<int16_t> got;
  std::string error;
  ASSERT_TRUE(VOICE_ReadWave(wav, &rate, &got, &error)) << error;
  EXPECT_EQ(rate, 22050);
  EXPECT_EQ(got, mono);

  // Stereo is mixed down; a length left open by a writer that could not
  // seek back is cut to what the file holds.
  ASSERT_TRUE(WAVW_Encode(44100, 2, {100, 300, -50, -150}, &wav));
  ASSERT_TRUE(VOICE_ReadWave(wav, &rate, &got, &error)) << error;
  EXPECT_EQ(got, (std::vector<int16_t>{200, -100}));
  ASSERT_TRUE(WAVW_Encode(22050, 1, mono, &wav));
  for (int i = 40; i < 44; i++) wav[(size_t)i] = 0xFF;
  ASSERT_TRUE(VOICE_ReadWave(wav, &rate, &got, &error)) << error;
  EXPECT_EQ(got, mono);
  // A chunk before the data is stepped over.
  const uint8_t list[12] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};   // odd length, padded
  std::vector<uint8_t> extra(wav.size() + sizeof list);
  std::memcpy(extra.data(), wav.data(), 36);
  std::memcpy(extra.data() + 36, list, sizeof list);
  std::memcpy(extra.data() + 36 + sizeof list, wav.data() + 36, wav.size() - 36);
  ASSERT_TRUE(VOICE_ReadWave(extra, &rate, &got, &error)) << error;
  EXPECT_EQ(got.size(), mono.size());

  struct Bad {
    const char* name;
    size_t at;
    uint8_t value;
    size_t cut;
    const char* reason;
  } bad[] = {
      {"not RIFF", 0, 'X', 0, "not a RIFF WAVE"},
      {"compressed", 20, 3, 0, "not PCM"},
      {"8 bits", 34, 8, 0, "only 16-bit"},
      {"five channels", 22, 5, 0, "only 16-bit"},
      {"a format cut short", 0, 'R', 30, "cut short"},
      {"no data", 36, 'x', 0, "no data chunk"},
      {"too short", 0, 'R', 8, "not a RIFF WAVE"},
  };
  for (const Bad& b : bad) {
    std::vector<uint8_t> w = wav;
    w[b.at] = b.value;
    if (b.cut) w.resize(b.cut);
    EXPECT_FALSE(VOICE_ReadWave(w, &rate, &got, &error)) << b.name;
    EXPECT_NE(error.find(b.reason), std::string::npos) << b.name << ": " << error;
  }
}

TEST(VoicePrep, ResamplingKeepsPitchAndLoudness) {
  std::vector<float> tone;
  for (int i = 0; i < 22050; i++) tone.push_back((float)(0.5 * std::sin(2 * kPi * 440.0 * i / 22050.0)));
  const std::vector<float> up = VOICE_Resample(tone, 22050, 44100);
  ASSERT_EQ(up.size(), 44100u);
  EXPECT_NEAR(Frequency(up, 44100), 440.0, 2.0);
  float peak = 0;
  for (size_t i = 2000; i < up.size() - 2000; i++) peak = std::max(peak, std::fabs(up[i]));
  EXPECT_NEAR(peak, 0.5f, 0.01f);
  // Every second output sample of a doubling falls on an input sample.
  for (size_t i = 2000; i < 2100; i++) EXPECT_NEAR(up[2 * i], tone[i], 1e-3f) << i;
  // Down again: the same tone; above the new Nyquist a tone is filtered out.
  const std::vector<float> down = VOICE_Resample(up, 44100, 22050);
  EXPECT_NEAR(Frequency(down, 22050), 440.0, 2.0);
  std::vector<float> high;
  for (int i = 0; i < 44100; i++) high.push_back((float)(0.5 * std::sin(2 * kPi * 15000.0 * i / 44100.0)));
  const std::vector<float> cut = VOICE_Resample(high, 44100, 22050);
  float rest = 0;
  for (size_t i = 1000; i < cut.size() - 1000; i++) rest = std::max(rest, std::fabs(cut[i]));
  EXPECT_LT(rest, 0.02f);
  EXPECT_TRUE(VOICE_Resample({}, 22050, 44100).empty());
  EXPECT_TRUE(VOICE_Resample(tone, 0, 44100).empty());
}

TEST(VoicePrep, ALineIsTrimmedFadedCentredAndNormalised) {
  // Half a second of silence, 0.4 s of speech-like tone with a DC offset,
  // a second of silence: at the synthesiser's rate.
  const std::vector<int16_t> in = Tone(22050, 300.0, 0.4, 0.25, 11025, 22050, 800);
  const VoiceSettings settings;
  const std::vector<int16_t> out = VOICE_Prepare(in, 22050, settings);
  ASSERT_FALSE(out.empty());
  const double seconds = (double)out.size() / 44100.0;
  const double expected = 0.4 + settings.leadSeconds + settings.tailSeconds + settings.padSeconds;
  EXPECT_NEAR(seconds, expected, 0.02) << "the silences are trimmed to the lead and tail";

  int peak = 0;
  double sum = 0;
  for (int16_t s : out) {
    peak = std::max(peak, std::abs((int)s));
    sum += s;
  }
  EXPECT_NEAR(peak, (int)(settings.peak * 32767.0f), 2) << "-3 dBFS";
  EXPECT_LT(std::fabs(sum / (double)out.size()), 0.01 * 32767) << "the offset is gone";
  EXPECT_EQ(out.front(), 0);
  EXPECT_EQ(out.back(), 0);
  // The fades ease in and out: no jump at either end.
  const size_t fadeIn = (size_t)(settings.fadeInSeconds * 44100);
  for (size_t i = 1; i < fadeIn; i++) EXPECT_LT(std::abs(out[i] - out[i - 1]), 2500) << i;
  // The pad at the end is silent.
  const size_t pad = (size_t)(settings.padSeconds * 44100);
  for (size_t i = out.size() - pad; i < out.size(); i++) ASSERT_EQ(out[i], 0) << i;
  // The same line gives the same samples.
  EXPECT_EQ(VOICE_Prepare(in, 22050, settings), out);

  // Nothing above the gate: nothing to keep.
  EXPECT_TRUE(VOICE_Prepare(std::vector<int16_t>(1000, 0), 22050, settings).empty());
  EXPECT_TRUE(VOICE_Prepare({}, 22050, settings).empty());
}

}  // namespace
