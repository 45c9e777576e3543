/*
 * Renders a score into a stereo loop of 16-bit samples whose end runs on into its start.
 * RenderNote and RenderDrum add their sound into one shared ring of frames and into two mono sends
 * of the same length; Reverb and Echo then turn the sends into more sound in the ring. After that
 * the offset is removed, the whole mix is scaled to the score's RMS level, and the limiter's gain
 * is applied on the way to 16 bits. The order matters: an offset would count towards the RMS, and
 * the limiter's ceiling is absolute, so it must see the levelled mix.
 */
#include "tools/lib/mus_synth.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double TWO_PI = 6.283185307179586;
// It also gives Envelope an attack to divide by: about 8 frames at 8000 Hz, the lowest rate
// SYNTH_Render takes.
constexpr float MIN_ATTACK = 0.001f;    // no note starts with a step
constexpr float MIN_RELEASE = 0.004f;   // nor stops with one
constexpr float LIMIT_CEILING = 0.84f;  // peaks stay under -1.5 dBFS, room for the encoder
constexpr float LIMIT_AHEAD = 0.005f;   // seconds the limiter's gain moves ahead of a peak
constexpr float LIMIT_RELEASE = 0.12f;  // and its recovery time
// The first pass only fills the delay lines and filter states, so the kept pass starts with
// whatever the loop's end left ringing.
constexpr int   EFFECT_PASSES = 2;      // effects run round the loop twice; the second pass is kept

// A loop of stereo frames: writes past the end land at the start.
struct Ring {
  std::vector<float> l, r;
  size_t n = 0;
  explicit Ring(size_t frames) : l(frames), r(frames), n(frames) {}
  void Add(size_t at, float vl, float vr) {
    // n must not be 0 here; SYNTH_Render refuses an empty loop before it builds the ring.
    at %= n;
    l[at] += vl;
    r[at] += vr;
  }
};

// Deterministic noise: every build gives the same bytes.
struct Noise {
  uint32_t state;
  // The multiplier sends the neighbouring seeds 1, 2, 3 of successive notes to starting states far
  // apart.
  explicit Noise(uint32_t seed) : state(seed * 2654435761u + 1u) {}
  float Next() {
    state = state * 1664525u + 1013904223u;
    // The lowest eight bits of such a generator repeat after few steps, so they are dropped. The
    // next sixteen map 0 to -1 and 65535 to 1.
    return (float)((state >> 8) & 0xFFFF) / 32767.5f - 1.0f;
  }
};

// Topology-preserving state-variable filter: low, band and high pass at once.
struct Svf {
  // ic1 and ic2 are the memory between samples. The coefficients are 0 until Set is called, and
  // until then lp and bp stay 0.
  float ic1 = 0, ic2 = 0, a1 = 0, a2 = 0, a3 = 0, k = 2;
  float lp = 0, bp = 0, hp = 0;
  // Changes the coefficients but not the memory, so the cutoff can move in the middle of a note
  // without a jump.
  void Set(float cutoff, float resonance, float rate) {
    // The tangent below runs off to infinity at half the rate, so the cutoff stops short of it:
    // 14000 Hz at a rate of 22050 becomes about 9922.
    cutoff = std::clamp(cutoff, 10.0f, rate * 0.45f);
    const float g = std::tan(3.14159265f * cutoff / rate);
    // k is the damping: resonance 0 gives 2 and no peak, 0.55 gives 0.9. Resonance must stay below
    // 1, where no damping is left.
    k = 2.0f - 2.0f * resonance;
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
  }
  void Run(float x) {
    const float v3 = x - ic2;
    const float v1 = a1 * ic1 + a2 * v3;
    const float v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2.0f * v1 - ic1;
    ic2 = 2.0f * v2 - ic2;
    lp = v2;
    bp = v1;
    hp = x - k * v1 - v2;
  }
};

// A sine by table: the synthesiser calls it millions of times a loop.
float Sine(double turns) {
  constexpr int SIZE = 4096;
  static const std::vector<float> table = [] {
    // One entry more than SIZE, so the last step, 4095, still has a right-hand neighbour to
    // interpolate towards.
    std::vector<float> t(SIZE + 1);
    for (int i = 0; i <= SIZE; ++i) t[(size_t)i] = (float)std::sin(TWO_PI * i / SIZE);
    return t;
  }();
  // Truncation rounds toward zero: one step down makes it a floor for negative turns too.
  double whole = (double)(int64_t)turns;
  // For -0.25 turns, whole goes from 0 to -1, which leaves 0.75 of a turn: entry 3072, the sine's
  // lowest point.
  if (whole > turns) whole -= 1.0;
  const double x = (turns - whole) * SIZE;
  const int i = (int)x;
  const float f = (float)(x - i);
  return table[(size_t)i] + (table[(size_t)i + 1] - table[(size_t)i]) * f;
}

// The correction that rounds off an upward step of 2 at the wrap, so the edge aliases less. It
// rises from 0 to 1 over the last dt before the step, jumps to -1 and returns to 0 over the first
// dt after it. t must lie in 0 to 1; dt is the phase step of one sample.
float PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return (float)(t + t - t * t - 1.0);
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return (float)(t * t + t + t + 1.0);
  }
  return 0.0f;
}

float Oscillator(MusWave wave, double p, double dt, float width) {
  switch (wave) {
    case MUS_SINE: return Sine(p);
    case MUS_TRIANGLE: return (float)(1.0 - 4.0 * std::fabs(p - 0.5));
    // The saw falls by 2 at the wrap, so the correction for a rising step is subtracted. The
    // triangle has no steps and needs none.
    case MUS_SAW: return (float)(2.0 * p - 1.0) - PolyBlep(p, dt);
    case MUS_SQUARE: width = 0.5f; [[fallthrough]];
    case MUS_PULSE: {
      // q is the phase counted from the falling edge, so it wraps exactly where p reaches width:
      // with width 0.25, p = 0.25 gives q = 0. The rising edge at p = 0 adds its correction, the
      // falling one subtracts it.
      double q = p + 1.0 - width;
      if (q >= 1.0) q -= 1.0;
      return (p < width ? 1.0f : -1.0f) + PolyBlep(p, dt) - PolyBlep(q, dt);
    }
  }
  return 0.0f;
}

void PanGains(float pan, float* l, float* r) {
  // The angle runs from 0 at hard left to a quarter turn at hard right. The squares of the gains
  // add up to 2 at any pan, so loudness holds while the centre gives 1 on both sides.
  const float a = (pan + 1.0f) * 0.25f * 3.14159265f;
  *l = std::cos(a) * 1.41421356f;
  *r = std::sin(a) * 1.41421356f;
}

struct Sends {
  std::vector<float> reverb, delay;   // mono, one loop long
};

/*---- melodic voices ----*/

// The envelope, sample by sample: a straight attack, an exponential fall
// toward the sustain level while the note is held, then a release that
// falls to exactly 0.
struct Envelope {
  // The first three are in frames. Next must be called with i rising by one from 0, because
  // decayTerm and releaseFrom carry over from call to call.
  size_t attack, held, release;
  float sustain, fall;        // fall: the decay's factor a sample
  float decayTerm = 1, releaseFrom = 0;
  size_t Length() const { return held + release; }
  float Next(size_t i) {
    if (i < held) {
      if (i < attack) return (float)i / (float)attack;
      // At i == attack the decay term is still 1, so e is 1 and joins the top of the attack ramp.
      const float e = sustain + (1.0f - sustain) * decayTerm;
      decayTerm *= fall;
      releaseFrom = e;
      return e;
    }
    // x goes from 1 towards 0 and is cubed, so the release drops quickly at first and lands
    // softly. It starts from the last held level, so the join has no step.
    const float x = 1.0f - (float)(i - held) / (float)release;
    return x <= 0 ? 0.0f : releaseFrom * x * x * x;
  }
};

void RenderNote(const MusScore& score, const MusVoice& v, const MusNote& note, uint32_t seed, int rate, Ring* mix,
                Sends* sends) {
  const float attack = std::max(v.attack, MIN_ATTACK);
  float held = (float)score.Seconds(note.length * v.gate);
  // A sound that has died away before its note ends need not be held.
  if (v.sustain == 0.0f) held = std::min(held, attack + v.decay * 2.0f);
  // The fall is set so that after v.decay seconds e^-5 is left, under 1% of the way to the sustain
  // level. After twice that, where a voice without sustain is cut above, only e^-10 is left.
  Envelope env{(size_t)(attack * (float)rate), (size_t)(held * (float)rate),
               (size_t)(std::max(v.release, MIN_RELEASE) * (float)rate), v.sustain,
               std::exp(-5.0f / (std::max(v.decay, 1e-4f) * (float)rate))};
  // Each start is rounded from its own time in the score, so rounding errors do not add up along
  // the loop.
  const size_t start = (size_t)std::llround(score.Seconds(note.start) * rate);
  const size_t frames = env.Length();
  // Pitch 69 is 440 Hz and each 12 steps double it: 81 gives 880 Hz.
  const double f0 = 440.0 * std::pow(2.0, (note.pitch - 69) / 12.0);
  float gl, gr;
  PanGains(v.pan, &gl, &gr);
  const float amp = v.gain * note.velocity;
  std::vector<double> phase((size_t)v.unison), ratio((size_t)v.unison);
  for (int u = 0; u < v.unison; ++u) {
    // Different starting phases keep the unison voices from lining up in one spike at the note's
    // start.
    phase[(size_t)u] = v.unison > 1 ? std::fmod(0.37 * u, 1.0) : 0.0;
    // Spreads the voices evenly over detune cents around the pitch: three voices at a detune of 12
    // get -6, 0 and +6.
    const double cents = v.unison > 1 ? v.detune * ((double)u / (v.unison - 1) - 0.5) : 0.0;
    ratio[(size_t)u] = std::pow(2.0, cents / 1200.0);
  }
  // Only a sine voice can be frequency modulated, and it then sounds a single oscillator, whatever
  // its unison.
  const bool fm = v.fmRatio > 0 && v.wave == MUS_SINE;
  float fmIndex = v.fmIndex * (0.6f + 0.4f * note.velocity);
  const float fmFall = v.fmDecay > 0 ? std::exp(-1.0f / (v.fmDecay * (float)rate)) : 1.0f;
  // Voices out of step add in power rather than amplitude, so dividing by the square root keeps
  // the loudness about even. unison must be at least 1.
  const float unisonScale = 1.0f / std::sqrt((float)v.unison);
  double fmPhase = 0, subPhase = 0, f = f0;
  Noise noise(seed);
  Svf filter;
  const bool filtered = v.cutoff > 0;
  const float inv = 1.0f / (float)rate;
  size_t at = start % mix->n;
  // The position wraps at the loop's end, so a tail lands on the start, and a note longer than the
  // loop goes round again on top of itself.
  for (size_t i = 0; i < frames; ++i, at = at + 1 == mix->n ? 0 : at + 1) {
    const float t = (float)i * inv;
    const float e = env.Next(i);
    // The pitch is worked out anew only every 16 samples, which saves a power and a sine on the
    // others; f holds in between. The depth is in semitones, hence the 12.
    if (v.vibratoDepth > 0 && (i & 15) == 0) {
      const float onset = v.vibratoOnset > 0 ? std::min(1.0f, t / v.vibratoOnset) : 1.0f;
      f = f0 * std::pow(2.0, v.vibratoDepth * onset * Sine(v.vibratoRate * t) / 12.0);
    }
    float s = 0;
    if (fm) {
      // The index is in radians and Sine takes turns, hence the division. These phases may grow
      // without wrapping, since Sine keeps only the fraction.
      s = Sine(phase[0] + fmIndex * Sine(fmPhase) / TWO_PI);
      fmIndex *= fmFall;
      fmPhase += f * v.fmRatio * inv;
      phase[0] += f * inv;
    } else {
      for (int u = 0; u < v.unison; ++u) {
        double& p = phase[(size_t)u];
        const double dt = f * ratio[(size_t)u] * inv;
        s += Oscillator(v.wave, p, dt, v.width);
        p += dt;
        // Oscillator needs a phase below 1. One subtraction is enough as long as the frequency
        // stays below the sample rate.
        if (p >= 1.0) p -= 1.0;
      }
      s *= unisonScale;
    }
    if (v.sub > 0) {
      s += v.sub * Sine(subPhase);
      subPhase += f * 0.5 * inv;
    }
    if (v.noise > 0) s += v.noise * noise.Next();
    if (filtered) {
      // Sample 0 is among those that set the filter, so it has its coefficients before the first
      // Run.
      if ((i & 7) == 0)
        filter.Set(v.cutoff + v.filterEnv * note.velocity * std::exp(-t / std::max(v.filterDecay, 1e-3f)),
                   v.resonance, (float)rate);
      filter.Run(s);
      s = filter.lp;
    }
    const float out = s * e * amp;
    mix->l[at] += out * gl;
    mix->r[at] += out * gr;
    // The sends take the sound before panning, so the room and the echo do not follow a voice's
    // place.
    sends->reverb[at] += out * v.reverb;
    sends->delay[at] += out * v.delay;
  }
}

/*---- the drum kit ----*/

struct DrumModel {
  float length;   // seconds
  float level;
  float pan;
};
// Indexed by the drum number a hit carries in its pitch, so the rows must keep the order of the
// MUS_ drum constants.
const DrumModel Drums[MUS_DRUM_COUNT] = {
  {0.55f, 1.00f, 0.00f},   // kick
  {0.40f, 0.62f, 0.05f},   // snare
  {0.35f, 0.50f, -0.08f},  // clap
  {0.08f, 0.40f, -0.20f},  // rim
  {0.12f, 0.30f, 0.30f},   // hat
  {0.60f, 0.26f, 0.30f},   // open hat
  {0.12f, 0.20f, -0.35f},  // shaker
  {0.50f, 0.55f, -0.30f},  // low tom
  {0.45f, 0.50f, 0.30f},   // high tom
  {1.50f, 0.16f, 0.25f},   // ride
  {2.50f, 0.24f, -0.20f},  // crash
};

// Six square waves at the inharmonic ratios of the classic drum machines' cymbals.
float Metal(float t) {
  static const float hz[] = {205.3f, 304.4f, 369.6f, 522.7f, 540.0f, 800.0f};
  float s = 0;
  // The factor 1.7 lifts the whole set, 205.3 Hz to about 349 Hz, and leaves the ratios alone.
  // Callers lift it further by scaling t.
  for (float f : hz) s += std::fmod(t * f * 1.7f, 1.0f) < 0.5f ? 1.0f : -1.0f;
  return s / 6.0f;
}

// Gives one sample of a drum, t seconds after the hit. It must be called once for every frame in
// order, since the noise, the phase and both filters move on with each call. The min() ramps of
// under a millisecond start each sound from 0.
float DrumAt(int drum, float t, double* phase, Noise* noise, Svf* a, Svf* b, int rate) {
  const float n = noise->Next();
  const float inv = 1.0f / (float)rate;
  switch (drum) {
    case MUS_KICK: {
      // The pitch drops from 156 Hz towards 46 Hz. With a moving frequency the phase has to be
      // summed step by step; drums of fixed pitch can take it straight from t.
      const float f = 46.0f + 110.0f * std::exp(-t / 0.035f);
      *phase += f * inv;
      const float body = Sine(*phase) * std::exp(-t / 0.20f);
      a->Run(n);
      const float click = a->lp * std::exp(-t / 0.004f) * 0.5f;
      const float x = (body + click) * std::min(1.0f, t / 0.0005f);
      // Soft saturation, scaled so that an input of 1 still gives 1.
      return std::tanh(1.6f * x) / std::tanh(1.6f);
    }
    case MUS_SNARE: {
      const float tone = (Sine(190.0 * t) + 0.5f * Sine(335.0 * t)) *
                         std::exp(-t / 0.05f) * 0.55f;
      a->Run(n);
      b->Run(a->hp);
      return (tone + b->lp * std::exp(-t / 0.11f)) * std::min(1.0f, t / 0.0007f);
    }
    case MUS_CLAP: {
      a->Run(n);
      float e = 0;
      // Three short bursts 11 ms apart sound like several hands; the longer tail from 30 ms on is
      // the room behind them.
      for (float at : {0.0f, 0.011f, 0.022f})
        if (t >= at) e += std::exp(-(t - at) / 0.006f);
      if (t >= 0.03f) e += 0.8f * std::exp(-(t - 0.03f) / 0.12f);
      return a->bp * e * 1.8f * std::min(1.0f, t / 0.0005f);
    }
    case MUS_RIM: {
      a->Run(n);
      return (Sine(1700.0 * t) * std::exp(-t / 0.012f) + a->bp * std::exp(-t / 0.006f)) *
             std::min(1.0f, t / 0.0003f);
    }
    case MUS_HAT:
    case MUS_OPEN: {
      a->Run(0.6f * n + 0.4f * Metal(t));
      // High pass, then low pass: together they keep a band of the noise and metal. The closed and
      // open hats differ only in their decay.
      b->Run(a->hp);
      const float decay = drum == MUS_HAT ? 0.028f : 0.22f;
      return b->lp * std::exp(-t / decay) * std::min(1.0f, t / 0.0004f) * 2.0f;
    }
    case MUS_SHAKER: {
      a->Run(n);
      const float e = t < 0.008f ? t / 0.008f : std::exp(-(t - 0.008f) / 0.04f);
      return a->bp * e * 2.0f;
    }
    case MUS_TOMLO:
    case MUS_TOMHI: {
      const bool low = drum == MUS_TOMLO;
      const float f = low ? 95.0f + 40.0f * std::exp(-t / 0.08f) : 150.0f + 60.0f * std::exp(-t / 0.07f);
      *phase += f * inv;
      a->Run(n);
      return (Sine(*phase) * std::exp(-t / (low ? 0.22f : 0.18f)) +
              0.15f * a->lp * std::exp(-t / 0.02f)) *
             std::min(1.0f, t / 0.0007f);
    }
    case MUS_RIDE:
    case MUS_CRASH: {
      a->Run(0.5f * n + 0.5f * Metal(t * 1.3f));
      const float decay = drum == MUS_RIDE ? 0.55f : 0.9f;
      const float ping = drum == MUS_RIDE ? 0.12f * Sine(3300.0 * t) * std::exp(-t / 0.3f) : 0.0f;
      return (a->hp * std::exp(-t / decay) + ping) * std::min(1.0f, t / 0.0006f) * 1.5f;
    }
    default: return 0.0f;
  }
}

// Called once for each hit. A drum that starts to use b in DrumAt needs a Set here too, or b's low
// pass stays silent.
void SetDrumFilters(int drum, Svf* a, Svf* b, float rate) {
  switch (drum) {
    case MUS_KICK: a->Set(2500, 0, rate); break;
    case MUS_SNARE: a->Set(1200, 0, rate); b->Set(9000, 0, rate); break;
    case MUS_CLAP: a->Set(1300, 0.55f, rate); break;
    case MUS_RIM: a->Set(2500, 0.5f, rate); break;
    case MUS_HAT: case MUS_OPEN: a->Set(7000, 0.2f, rate); b->Set(14000, 0, rate); break;
    case MUS_SHAKER: a->Set(6500, 0.4f, rate); break;
    case MUS_TOMLO: case MUS_TOMHI: a->Set(1500, 0, rate); break;
    case MUS_RIDE: a->Set(5000, 0.1f, rate); break;
    case MUS_CRASH: a->Set(4000, 0, rate); break;
    default: break;
  }
}

void RenderDrum(const MusScore& score, const MusVoice& kit, const MusNote& hit, uint32_t seed, int rate, Ring* mix,
                Sends* sends) {
  if (hit.pitch < 0 || hit.pitch >= MUS_DRUM_COUNT) return;
  const DrumModel& m = Drums[hit.pitch];
  const size_t start = (size_t)std::llround(score.Seconds(hit.start) * rate);
  // A hit rings for its model's length; the note's own length is not read.
  const size_t frames = (size_t)(m.length * (float)rate);
  float gl, gr;
  PanGains(m.pan, &gl, &gr);
  const float amp = kit.gain * m.level * hit.velocity;
  double phase = 0;
  Noise noise(seed);
  Svf a, b;
  SetDrumFilters(hit.pitch, &a, &b, (float)rate);
  for (size_t i = 0; i < frames; ++i) {
    const float t = (float)i / (float)rate;
    float out = DrumAt(hit.pitch, t, &phase, &noise, &a, &b, rate) * amp;
    // The last few milliseconds fade, so a cut-off tail never clicks.
    const float left = (float)(frames - i) / (float)rate;
    if (left < 0.005f) out *= left / 0.005f;
    mix->Add(start + i, out * gl, out * gr);
    const size_t at = (start + i) % mix->n;
    sends->reverb[at] += out * kit.reverb;
    sends->delay[at] += out * kit.delay;
  }
}

/*---- the room and the echo, run round the loop ----*/

struct Comb {
  std::vector<float> buf;
  size_t at = 0;
  float store = 0;
  float Run(float x, float feedback, float damp) {
    const float y = buf[at];
    // A low pass inside the feedback path: the treble dies away faster with every trip round the
    // buffer.
    store = y * (1.0f - damp) + store * damp;
    buf[at] = x + store * feedback;
    if (++at == buf.size()) at = 0;
    return y;
  }
};

struct Allpass {
  std::vector<float> buf;
  size_t at = 0;
  float Run(float x) {
    const float y = buf[at];
    buf[at] = x + y * 0.5f;
    if (++at == buf.size()) at = 0;
    return y - x;
  }
};

// Eight damped combs side by side build the tail and four allpasses in a row blur it. Their
// lengths are given for 44100 Hz and scaled to the rate, so 1116 becomes 1214 at 48000. The right
// side's are 23 longer before scaling, which makes the two sides differ and the room sound wide.
void Reverb(const MusScore& score, const std::vector<float>& send, int rate, Ring* mix) {
  static const int combs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  static const int allpasses[] = {556, 441, 341, 225};
  const float scale = (float)rate / 44100.0f;
  Comb cl[8], cr[8];
  Allpass al[4], ar[4];
  for (int i = 0; i < 8; ++i) {
    cl[i].buf.assign((size_t)(combs[i] * scale), 0.0f);
    cr[i].buf.assign((size_t)((combs[i] + 23) * scale), 0.0f);
  }
  for (int i = 0; i < 4; ++i) {
    al[i].buf.assign((size_t)(allpasses[i] * scale), 0.0f);
    ar[i].buf.assign((size_t)((allpasses[i] + 23) * scale), 0.0f);
  }
  // A room size of 0 to 1 gives a feedback of 0.70 to 0.98. It must stay below 1 for the tail to
  // die away.
  const float feedback = 0.70f + 0.28f * score.roomSize, damp = 0.4f * score.damping;
  const size_t n = mix->n;
  for (int pass = 0; pass < EFFECT_PASSES; ++pass) {
    const bool keep = pass == EFFECT_PASSES - 1;
    for (size_t i = 0; i < n; ++i) {
      const float x = send[i] * 0.05f;
      float l = 0, r = 0;
      for (int k = 0; k < 8; ++k) {
        l += cl[k].Run(x, feedback, damp);
        r += cr[k].Run(x, feedback, damp);
      }
      for (int k = 0; k < 4; ++k) {
        l = al[k].Run(l);
        r = ar[k].Run(r);
      }
      if (keep) mix->Add(i, l, r);
    }
  }
}

void Echo(const MusScore& score, const std::vector<float>& send, int rate, Ring* mix) {
  // At least one frame, since the buffers are read at index 0 straight away.
  const size_t d = std::max<size_t>(1, (size_t)std::llround(score.Seconds(score.delayBeats) * rate));
  std::vector<float> bl(d), br(d);
  size_t at = 0;
  float toneL = 0, toneR = 0;   // a little darker with every repeat
  const size_t n = mix->n;
  for (int pass = 0; pass < EFFECT_PASSES; ++pass) {
    const bool keep = pass == EFFECT_PASSES - 1;
    for (size_t i = 0; i < n; ++i) {
      // Each slot is read before it is overwritten, so a sound returns exactly d frames later.
      const float yl = bl[at], yr = br[at];
      // The send enters the left line only, so the first repeat is on the left, the second on the
      // right, the third on the left again. The low pass sits in the crossing, so the first repeat
      // is still undulled.
      toneL += 0.35f * (yr - toneL);
      toneR += 0.35f * (yl - toneR);
      // Ping-pong: the left echo comes back on the right, and the other way.
      bl[at] = send[i] + toneL * score.delayFeedback;
      br[at] = toneR * score.delayFeedback;
      if (++at == d) at = 0;
      if (keep) mix->Add(i, yl, yr);
    }
  }
}

// A gentle high pass at 15 Hz takes any offset out, run round the loop too.
void RemoveOffset(Ring* mix, int rate) {
  const float a = 1.0f - 6.2831853f * 15.0f / (float)rate;
  float xl = 0, yl = 0, xr = 0, yr = 0;
  // The output goes to separate buffers because the second pass has to read the untouched input
  // again.
  std::vector<float> ol(mix->n), orr(mix->n);
  for (int pass = 0; pass < EFFECT_PASSES; ++pass) {
    for (size_t i = 0; i < mix->n; ++i) {
      yl = mix->l[i] - xl + a * yl;
      xl = mix->l[i];
      yr = mix->r[i] - xr + a * yr;
      xr = mix->r[i];
      ol[i] = yl;
      orr[i] = yr;
    }
  }
  mix->l.swap(ol);
  mix->r.swap(orr);
}

// The gain that keeps every peak under the ceiling: it dips smoothly ahead
// of a peak (over the look-ahead on either side) and recovers over the
// release, computed round the loop so the seam stays whole.
std::vector<float> LimiterGain(const Ring& mix, int rate) {
  const size_t n = mix.n;
  // At 48000 Hz this is 240 frames, a window of 481. Half the loop is the most allowed, which
  // keeps k + n - w below from going under zero.
  const size_t w = std::min(n / 2, (size_t)(LIMIT_AHEAD * (float)rate));
  std::vector<float> need(n), low(n), held(n), gain(n);
  for (size_t i = 0; i < n; ++i) {
    const float peak = std::max(std::fabs(mix.l[i]), std::fabs(mix.r[i]));
    need[i] = peak > LIMIT_CEILING ? LIMIT_CEILING / peak : 1.0f;
  }
  // The lowest need within w either way: a running minimum over a window,
  // walked over the loop from w before its start (step k is sample k - w).
  auto at = [&](size_t k) { return need[(k + n - w) % n]; };
  // Holds the steps that can still be a window's lowest, with their needs rising from head to
  // back. A new step drops every earlier one that is no lower, so the head is the minimum and the
  // walk stays linear in the loop's length.
  std::vector<size_t> queue;
  size_t head = 0;
  for (size_t k = 0; k < n + 2 * w; ++k) {
    while (queue.size() > head && at(queue.back()) >= at(k)) queue.pop_back();
    queue.push_back(k);
    if (k >= 2 * w) {
      while (queue[head] + 2 * w < k) ++head;
      low[(k - 2 * w) % n] = at(queue[head]);
    }
  }
  // The part of the gap to full gain closed in one sample: after LIMIT_RELEASE seconds about 37%
  // of the gap is left.
  const float recover = 1.0f - std::exp(-1.0f / (LIMIT_RELEASE * (float)rate));
  float h = 1.0f;
  for (int pass = 0; pass < EFFECT_PASSES; ++pass)
    for (size_t i = 0; i < n; ++i) held[i] = h = std::min(low[i], h + (1.0f - h) * recover);
  // Averaged over the same window: never above the need of any sample in it.
  double sum = 0;
  for (size_t k = 0; k <= 2 * w; ++k) sum += held[(k + n - w) % n];
  for (size_t i = 0; i < n; ++i) {
    gain[i] = (float)(sum / (double)(2 * w + 1));
    // Slides the window by one sample: the next one enters and the oldest leaves. Each held value
    // in it is at most the need of the sample in the middle, so their mean is too.
    sum += held[(i + w + 1) % n] - held[(i + n - w) % n];
  }
  return gain;
}

float ToDb(double v) { return v > 1e-9 ? (float)(20.0 * std::log10(v)) : -120.0f; }

}  // namespace

bool SYNTH_Render(const MusScore& score, int rate, std::vector<int16_t>* out, std::string* error,
                  SynthReport* report) {
  const double seconds = score.Seconds(score.LoopBeats());
  const size_t frames = (size_t)std::llround(seconds * rate);
  if (rate < 8000 || frames == 0) return (*error = "the loop has no length", false);
  if (score.notes.empty()) return (*error = "the score has no notes", false);
  Ring mix(frames);
  Sends sends{std::vector<float>(frames), std::vector<float>(frames)};
  // Each note gets its own noise seed from its place in the list, so reordering the notes changes
  // the noise in the result.
  uint32_t seed = 1;
  for (const MusNote& note : score.notes) {
    // note.voice must be a valid index into the voices; it is not checked here.
    const MusVoice& v = score.voices[(size_t)note.voice];
    if (v.kit) RenderDrum(score, v, note, seed++, rate, &mix, &sends);
    else RenderNote(score, v, note, seed++, rate, &mix, &sends);
  }
  Reverb(score, sends.reverb, rate, &mix);
  Echo(score, sends.delay, rate, &mix);
  RemoveOffset(&mix, rate);

  double sum = 0;
  float peak = 0;
  for (size_t i = 0; i < frames; ++i) {
    sum += (double)mix.l[i] * mix.l[i] + (double)mix.r[i] * mix.r[i];
    peak = std::max({peak, std::fabs(mix.l[i]), std::fabs(mix.r[i])});
  }
  const double rms = std::sqrt(sum / (2.0 * (double)frames));
  // Written this way round so that a NaN is refused too. The gain below divides by rms.
  if (!(rms > 1e-9)) return (*error = "the score is silent", false);
  // The level is in dB: -20 asks for an RMS of 0.1, so a mix at 0.05 is doubled.
  const float gain = (float)(std::pow(10.0, score.level / 20.0) / rms);
  for (size_t i = 0; i < frames; ++i) {
    mix.l[i] *= gain;
    mix.r[i] *= gain;
  }
  const std::vector<float> limit = LimiterGain(mix, rate);
  out->resize(frames * 2);
  uint32_t touched = 0;
  double after = 0;
  for (size_t i = 0; i < frames; ++i) {
    // The gain creeps back towards 1 without quite reaching it, so only a visible reduction counts
    // as limited.
    touched += limit[i] < 0.999f;
    // The clamp keeps the conversion within 16 bits should rounding carry a sample too far.
    const float l = std::clamp(mix.l[i] * limit[i], -1.0f, 1.0f), r = std::clamp(mix.r[i] * limit[i], -1.0f, 1.0f);
    after += (double)l * l + (double)r * r;
    (*out)[2 * i] = (int16_t)std::lrint(l * 32767.0f);
    (*out)[2 * i + 1] = (int16_t)std::lrint(r * 32767.0f);
  }
  if (report) {
    report->frames = (uint32_t)frames;
    report->peakDb = ToDb(peak * gain);
    report->rmsDb = ToDb(std::sqrt(after / (2.0 * (double)frames)));
    report->limited = (float)touched / (float)frames;
  }
  return true;
}
