// Spoken lines: the WAV reader, the trim, the high-pass, the resampler, the
// fades and the normalisation.
#include "tools/lib/voice_prep.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Turns the bytes of a WAV file into finished samples in two calls: VOICE_ReadWave walks the
// chunks to mono samples and their rate, and VOICE_Prepare takes these through a chain of float
// steps. The order of that chain matters. The high-pass runs before the gate, the resampler before
// the fades so that fade lengths count output samples, and the peak is measured last because every
// earlier step can change it. Nothing is kept between calls; failure is a false with a reason, or
// an empty vector.
constexpr double kPi = 3.14159265358979323846;
constexpr double kTapsEachSide = 16;     // input samples at full band
constexpr double kHighPassHz = 40;       // below the voice: DC and rumble

// Built byte by byte, so p needs no alignment and the host's byte order does not matter.
uint32_t Get16(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// 1 in the middle and 0 at both ends (0.42 - 0.5 + 0.08), so the sinc is cut off without a step.
double Blackman(double u) {   // u in -1..1
  return 0.42 + 0.5 * std::cos(kPi * u) + 0.08 * std::cos(2 * kPi * u);
}

// The quotient is 0 / 0 at zero, where its limit is 1.
double Sinc(double x) { return x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x); }

// Raised-cosine fade over n samples from the start (rising) or to the end.
void Fade(std::vector<float>* s, size_t n, bool atStart) {
  n = std::min(n, s->size());
  for (size_t i = 0; i < n; i++) {
    // The outermost sample gets gain 0 and the one at n / 2 gets 0.5. With n at 0 the loop does
    // not run, so nothing is divided by zero.
    const float g = (float)(0.5 - 0.5 * std::cos(kPi * (double)i / (double)n));
    (*s)[atStart ? i : s->size() - 1 - i] *= g;
  }
}

}  // namespace

bool VOICE_ReadWave(const std::vector<uint8_t>& bytes, int* rate, std::vector<int16_t>* samples, std::string* error) {
  const size_t size = bytes.size();
  const uint8_t* b = bytes.data();
  if (size < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
    return Fail(error, "not a RIFF WAVE file");
  uint32_t channels = 0, bits = 0, hz = 0;
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= size) {
    const uint32_t length = Get32(b + at + 4);
    const size_t body = at + 8;
    // The loop condition keeps body within size, so this cannot wrap below zero.
    const size_t available = size - body;
    if (std::memcmp(b + at, "fmt ", 4) == 0) {
      if (length < 16 || available < 16) return Fail(error, "the format chunk is cut short");
      if (Get16(b + body) != 1) return Fail(error, "not PCM");
      channels = Get16(b + body + 2);
      hz = Get32(b + body + 4);
      bits = Get16(b + body + 14);
      if (bits != 16 || channels < 1 || channels > 2 || hz < 1000 || hz > 192000)
        return Fail(error, "only 16-bit mono or stereo at 1 to 192 kHz");
      haveFormat = true;
    } else if (std::memcmp(b + at, "data", 4) == 0) {
      if (!haveFormat) return Fail(error, "data before the format");
      // A writer that could not seek back leaves the length open: take what is there.
      const size_t count = std::min((size_t)length, available) / (2 * channels);
      // Whole frames only: 10 bytes of stereo give 2 frames, and the odd 2 bytes are dropped.
      samples->resize(count);
      for (size_t i = 0; i < count; i++) {
        // Summed in 32 bits, since two loud 16-bit samples would overflow 16. The division rounds
        // towards zero.
        int32_t sum = 0;
        for (uint32_t c = 0; c < channels; c++) sum += (int16_t)Get16(b + body + (i * channels + c) * 2);
        (*samples)[i] = (int16_t)(sum / (int32_t)channels);
      }
      *rate = (int)hz;
      // The first data chunk ends the search. The outputs are written only on this path, so a
      // failed read leaves them as they were.
      return true;
    }
    if (length > available) break;
    // Chunks start on even offsets: a body of 5 bytes moves on by 6.
    at = body + length + (length & 1);
  }
  return Fail(error, haveFormat ? "no data chunk" : "no format chunk");
}

std::vector<float> VOICE_Resample(const std::vector<float>& in, int inRate, int outRate) {
  std::vector<float> out;
  if (in.empty() || inRate <= 0 || outRate <= 0) return out;
  const double step = (double)inRate / (double)outRate;   // input samples per output sample
  const double band = std::min(1.0, 1.0 / step);          // cutoff, of the input's Nyquist
  // Going down in rate lowers the cutoff and widens the kernel to match: 44100 to 22050 gives step
  // 2, band 0.5 and a reach of 32 input samples.
  const double reach = kTapsEachSide / band;
  const size_t count = (size_t)((double)in.size() / step);
  out.resize(count);
  const long last = (long)in.size() - 1;
  for (size_t n = 0; n < count; n++) {
    const double x = (double)n * step;
    // Clipped to the input, so what lies beyond either end counts as silence.
    const long from = std::max(0L, (long)std::ceil(x - reach));
    const long to = std::min(last, (long)std::floor(x + reach));
    double sum = 0;
    for (long k = from; k <= to; k++) {
      const double t = x - (double)k;
      // The factor band makes up for the wider kernel, keeping the level. The bounds of k hold t /
      // reach within the window's -1..1.
      sum += (double)in[(size_t)k] * band * Sinc(band * t) * Blackman(t / reach);
    }
    out[n] = (float)sum;
  }
  return out;
}

std::vector<int16_t> VOICE_Prepare(const std::vector<int16_t>& in, int inRate, const VoiceSettings& settings) {
  std::vector<int16_t> result;
  if (in.empty() || inRate <= 0 || settings.rate <= 0) return result;

  // High-pass first, so the gate and the peak see the voice alone.
  std::vector<float> s(in.size());
  // The share of the last output that is kept per sample: about 0.989 at 22050 Hz.
  const float a = (float)std::exp(-2 * kPi * kHighPassHz / inRate);
  // Started on the first sample, so an offset there is no step.
  float previousIn = (float)in[0] / 32768.0f, previousOut = 0;
  for (size_t i = 0; i < in.size(); i++) {
    const float x = (float)in[i] / 32768.0f;
    previousOut = a * (previousOut + x - previousIn);
    previousIn = x;
    s[i] = previousOut;
  }

  float loudest = 0;
  for (float v : s) loudest = std::max(loudest, std::fabs(v));
  // Silence stops here, and so does a constant offset, which the filter turns into zeros.
  if (!(loudest > 0)) return result;
  const float gate = settings.gate * loudest;
  size_t first = 0, last = s.size() - 1;
  while (first < s.size() && std::fabs(s[first]) < gate) first++;
  while (last > first && std::fabs(s[last]) < gate) last--;
  // Reached only with a gate setting above 1, which even the loudest sample cannot pass.
  if (first >= s.size()) return result;
  const size_t lead = (size_t)(settings.leadSeconds * (float)inRate);
  const size_t tail = (size_t)(settings.tailSeconds * (float)inRate);
  // Compared before subtracting, since an unsigned index would wrap below zero.
  first = first > lead ? first - lead : 0;
  last = std::min(s.size() - 1, last + tail);
  std::vector<float> cut(s.begin() + (long)first, s.begin() + (long)last + 1);

  std::vector<float> out = inRate == settings.rate ? cut : VOICE_Resample(cut, inRate, settings.rate);
  Fade(&out, (size_t)(settings.fadeInSeconds * (float)settings.rate), true);
  Fade(&out, (size_t)(settings.fadeOutSeconds * (float)settings.rate), false);
  // The fades ended on zero; from here the ends stay silent.
  if (!out.empty()) out.front() = out.back() = 0;
  out.resize(out.size() + (size_t)(settings.padSeconds * (float)settings.rate), 0.0f);

  float peak = 0;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  if (!(peak > 0)) return result;
  // The loudest sample lands on settings.peak of full scale: 0.7079458 gives about 23197.
  const float gain = settings.peak * 32767.0f / peak;
  result.resize(out.size());
  for (size_t i = 0; i < out.size(); i++) {
    const float v = std::round(out[i] * gain);
    result[i] = (int16_t)std::clamp(v, -32768.0f, 32767.0f);
  }
  return result;
}
