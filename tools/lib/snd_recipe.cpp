/*
 * Turns a recipe into 16-bit samples in two stages. The commands are first read into settings,
 * where a later line replaces an earlier one, except that harmonics add up. One loop then runs
 * oscillator, noise, low-pass and envelope sample by sample in float. A loop's tail is folded in
 * before the peak is measured, so the volume sets the final level. The outputs are written only
 * after the last check that can fail.
 */
#include "tools/lib/snd_recipe.h"

#include <algorithm>
#include <cmath>

#include "tools/lib/recipe.h"

namespace {

enum class Wave { Sine, Square, Triangle, Saw };

// Only the fraction of the phase counts, so callers may let it grow. A triangle gives -1 at 0
// turns, 0 at 0.25 and 1 at 0.5.
float Shape(Wave wave, double phase) {   // phase in turns
  double f = phase - std::floor(phase);
  switch (wave) {
    case Wave::Sine: return (float)std::sin(f * 2.0 * M_PI);
    case Wave::Square: return f < 0.5 ? 1.0f : -1.0f;
    case Wave::Triangle: return (float)(f < 0.5 ? 4.0 * f - 1.0 : 3.0 - 4.0 * f);
    case Wave::Saw: return (float)(2.0 * f - 1.0);
  }
  return 0.0f;
}

}  // namespace

bool SNDR_Render(std::string_view recipe, int* rate, std::vector<int16_t>* samples, std::string* error) {
  float sampleRate = 22050, length = 0, f0 = 440, f1 = 440, noise = 0, attack = 0, decay = 0, volume = 0.5f;
  float lowpass = 0, tremoloRate = 0, tremoloDepth = 0, loopFade = 0;
  Wave wave = Wave::Sine;
  std::vector<std::pair<float, float>> harmonics;
  float v[2];
  for (const RecipeLine& l : RECIPE_Split(recipe)) {
    const std::string where = "line " + std::to_string(l.line) + ": ";
    const std::string& c = l.command;
    if (c == "rate") {
      if (!RECIPE_Numbers(l, 0, 1, v, error)) return false;
      if (v[0] < 8000 || v[0] > 96000) return (*error = where + "rate must be 8000 to 96000", false);
      sampleRate = v[0];
    } else if (c == "length") {
      if (!RECIPE_Numbers(l, 0, 1, v, error)) return false;
      if (!(v[0] > 0 && v[0] <= 10)) return (*error = where + "length must be above 0 and at most 10 seconds", false);
      length = v[0];
    } else if (c == "tone") {
      // With one number the end pitch equals the start, and slide below becomes 0.
      if (!RECIPE_Numbers(l, 0, l.words.size() >= 2 ? 2 : 1, v, error)) return false;
      f0 = v[0];
      f1 = l.words.size() >= 2 ? v[1] : v[0];
      if (f0 <= 0 || f1 <= 0) return (*error = where + "tone must be above 0 Hz", false);
    } else if (c == "wave") {
      const std::string w = l.words.empty() ? "" : l.words[0];
      if (w == "sine") wave = Wave::Sine;
      else if (w == "square") wave = Wave::Square;
      else if (w == "triangle") wave = Wave::Triangle;
      else if (w == "saw") wave = Wave::Saw;
      else return (*error = where + "wave must be sine, square, triangle or saw", false);
    } else if (c == "harmonic") {
      if (!RECIPE_Numbers(l, 0, 2, v, error)) return false;
      harmonics.emplace_back(v[0], v[1]);
    } else if (c == "noise") {
      if (!RECIPE_Numbers(l, 0, 1, v, error)) return false;
      noise = v[0];
    } else if (c == "attack") {
      if (!RECIPE_Numbers(l, 0, 1, v, error)) return false;
      attack = std::max(0.0f, v[0]);
    } else if (c == "decay") {
      if (!RECIPE_Numbers(l, 0, 1, v, error)) return false;
      decay = std::max(0.0f, v[0]);
    } else if (c == "lowpass") {
      if (!RECIPE_Numbers(l, 0, 1, v, error)) return false;
      if (!(v[0] > 0)) return (*error = where + "lowpass must be above 0 Hz", false);
      lowpass = v[0];
    } else if (c == "tremolo") {
      if (!RECIPE_Numbers(l, 0, 2, v, error)) return false;
      tremoloRate = std::max(0.0f, v[0]);
      tremoloDepth = std::clamp(v[1], 0.0f, 1.0f);
    } else if (c == "loop") {
      if (!RECIPE_Numbers(l, 0, 1, v, error)) return false;
      if (!(v[0] > 0 && v[0] <= 1)) return (*error = where + "loop must be above 0 and at most 1 second", false);
      loopFade = v[0];
    } else if (c == "volume") {
      if (!RECIPE_Numbers(l, 0, 1, v, error)) return false;
      volume = std::clamp(v[0], 0.0f, 1.0f);
    } else {
      return (*error = where + "unknown command " + c, false);
    }
  }
  if (length <= 0) return (*error = "the recipe gives no length", false);

  const size_t n = (size_t)std::lround(length * sampleRate);
  // A loop renders a little past its end and folds that tail over its start.
  const size_t fade = loopFade > 0 ? std::min(n, (size_t)std::lround(loopFade * sampleRate)) : 0;
  // fade is at most n, so every tail sample has a start sample to fold onto.
  const size_t total = n + fade;
  std::vector<float> mix(total);
  // A pole of 1 passes the signal unchanged. 1000 Hz at a rate of 22050 gives about 0.25: each
  // sample moves a quarter of the way to its input.
  const float pole = lowpass > 0 ? 1.0f - (float)std::exp(-2.0 * M_PI * lowpass / sampleRate) : 1.0f;
  float filtered = 0;
  double phase = 0;
  uint32_t seed = 12345;
  float peak = 0;
  const double slide = std::log((double)f1 / (double)f0);
  for (size_t i = 0; i < total; i++) {
    const double t = (double)i / sampleRate;
    // Equal times give equal ratios: 440 to 880 passes about 622 halfway. f1 is reached at sample
    // n - 1, and a loop's tail slides on past it.
    const double freq = f0 * std::exp(slide * (double)i / (double)std::max<size_t>(1, n - 1));
    float s = Shape(wave, phase);
    for (auto [k, gain] : harmonics) s += gain * Shape(wave, phase * k);
    seed = seed * 1103515245u + 12345u;
    s += noise * ((float)((seed >> 8) & 0xFFFF) / 32767.5f - 1.0f);
    filtered += pole * (s - filtered);
    s = filtered;
    float env = 1.0f;
    if (attack > 0 && t < attack) env = (float)(t / attack);
    // The decay counts from the end of the attack, so the two do not overlap.
    if (decay > 0) env *= (float)std::exp(-(t - std::min<double>(t, attack)) / decay);
    if (tremoloDepth > 0) env *= 1.0f - tremoloDepth * (float)(0.5 - 0.5 * std::cos(2.0 * M_PI * tremoloRate * t));
    // A short fade at the very end avoids a click when the sound stops; a
    // loop has no end.
    if (!fade) {
      const double left = (double)(n - 1 - i) / sampleRate;
      if (left < 0.002) env *= (float)(left / 0.002);
    }
    mix[i] = s * env;
    // Summing the steps keeps the wave unbroken while the pitch slides.
    phase += freq / sampleRate;
  }
  // Sample 0 is wholly mix[n], the one that would have followed mix[n - 1], so the jump back is
  // not heard. The tail's share then falls evenly to the start's own sound.
  for (size_t i = 0; i < fade; i++) {
    const float k = (float)i / (float)fade;
    mix[i] = mix[i] * k + mix[n + i] * (1.0f - k);
  }
  mix.resize(n);
  for (float m : mix) peak = std::max(peak, std::fabs(m));
  samples->resize(n);
  // The loudest sample lands on volume x 32767, and silence stays silence instead of dividing by
  // zero.
  const float scale = peak > 0 ? volume * 32767.0f / peak : 0.0f;
  for (size_t i = 0; i < n; i++) (*samples)[i] = (int16_t)std::lround(std::clamp(mix[i] * scale, -32767.0f, 32767.0f));
  *rate = (int)sampleRate;
  return true;
}
