// Particle-effect blocks from a description: the sections are read into an
// effect, names are resolved to record indices, and the block is laid out
// exactly as the game walks it.
#include "tools/lib/pfx_write.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "effects/pfxblock.h"
#include "tools/lib/recipe.h"

namespace {

/*---- curves ----*/

template <int N>
PfxwCurve<N> Constant(const std::array<float, N>& v) {
  // Two keys with the same value hold the curve level from time 0 to time 1: Constant<2>({1, 1})
  // gives times 0 and 1 with the pair {1, 1} at both.
  PfxwCurve<N> c;
  c.times = {0.0f, 1.0f};
  c.values = {v, v};
  return c;
}

// The whole word has to be used up, so "1.5x" fails even though from_chars reads 1.5 from it; *out
// may then already be changed. The words "inf" and "nan" do parse, which is why PFXW_Build tests
// values for being finite.
bool Number(const std::string& word, float* out) {
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), *out);
  return ec == std::errc() && end == word.data() + word.size();
}

std::string Where(const RecipeLine& l) { return "line " + std::to_string(l.line) + ": "; }

// The words of a curve line as numbers in keys: '|' separates keys and may
// stand alone or inside a word.
bool Keys(const RecipeLine& l, std::vector<std::vector<float>>* keys, std::string* error) {
  // Starting with one empty key means a line without a bar yields exactly one key, and each bar
  // opens another. The words "0", "1|1", "2" become the keys {0, 1} and {1, 2}.
  keys->assign(1, {});
  for (const std::string& word : l.words) {
    size_t start = 0;
    while (start <= word.size()) {
      size_t bar = word.find('|', start);
      const std::string part = word.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
      // A bar alone or at the edge of a word leaves an empty part, which is skipped. The key it
      // opened stays in the list, so a trailing bar ends in an empty key that ParseCurve refuses.
      if (!part.empty()) {
        float v;
        if (!Number(part, &v)) return (*error = Where(l) + "\"" + part + "\" is not a number", false);
        keys->back().push_back(v);
      }
      if (bar == std::string::npos) break;
      keys->emplace_back();
      start = bar + 1;
    }
  }
  return true;
}

// N values a key; 'optional' of them (the high value) may be left out and
// then repeat the one before.
template <int N>
bool ParseCurve(const RecipeLine& l, int optional, PfxwCurve<N>* curve, std::string* error) {
  std::vector<std::vector<float>> keys;
  if (!Keys(l, &keys, error)) return false;
  // Copies one key's values from index first on, accepting either N of them or N - optional.
  // Missing ones repeat the last given: with N = 2 and optional = 1, {3} becomes {3, 3}. The
  // subtraction is unsigned, so v must hold at least first entries.
  auto fill = [&](const std::vector<float>& v, size_t first, std::array<float, N>* out) {
    const size_t n = v.size() - first;
    if (n != (size_t)N && n + (size_t)optional != (size_t)N) return false;
    // Reached with n == 0 only if every value were optional; without it, n - 1 below would wrap
    // around.
    if (n == 0) return false;
    for (int k = 0; k < N; k++) (*out)[k] = v[first + ((size_t)k < n ? (size_t)k : n - 1)];
    return true;
  };
  const std::string need = std::to_string(N - optional) + (optional ? " or " + std::to_string(N) : "");
  // A line without bars is a constant and carries no time. So "rate 0 5" is the pair {0, 5}
  // throughout, not the value 5 at time 0.
  if (keys.size() == 1) {
    std::array<float, N> v{};
    if (!fill(keys[0], 0, &v)) return (*error = Where(l) + l.command + " needs " + need + " values", false);
    *curve = Constant<N>(v);
    return true;
  }
  // The curve already holds its default keys or those of an earlier line, so they are dropped
  // before new ones are added.
  curve->times.clear();
  curve->values.clear();
  for (const std::vector<float>& key : keys) {
    std::array<float, N> v{};
    // The empty test must come first, because fill would compute 0 - 1 on an unsigned size.
    // Falling times are not noticed here; CheckCurve refuses them when the block is built.
    if (key.empty() || !fill(key, 1, &v))
      return (*error = Where(l) + l.command + ": each key is a time and " + need + " values", false);
    curve->times.push_back(key[0]);
    curve->values.push_back(v);
  }
  return true;
}

/*---- sections ----*/

bool Vec3(const RecipeLine& l, float* out, std::string* error) { return RECIPE_Numbers(l, 0, 3, out, error); }

bool OneNumber(const RecipeLine& l, float* out, std::string* error) {
  if (l.words.size() != 1) return (*error = Where(l) + l.command + " needs one number", false);
  return RECIPE_Numbers(l, 0, 1, out, error);
}

// Same whole-word rule as Number, so "2.0" is refused as an integer, as is a value too large for
// 32 bits.
bool Integer(const std::string& word, int32_t* out) {
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), *out);
  return ec == std::errc() && end == word.data() + word.size();
}

// Applies one line inside an emitter section. A repeated setting replaces the earlier one, and
// names are stored as written, to be resolved in PFXW_Build.
bool EmitterLine(const RecipeLine& l, PfxwEmitter* e, std::string* error) {
  const std::string& c = l.command;
  if (c == "shape") {
    if (l.words.size() == 1 && l.words[0] == "sphere") e->shape = 0;
    else if (l.words.size() == 1 && l.words[0] == "box") e->shape = 1;
    else return (*error = Where(l) + "shape is sphere or box", false);
    return true;
  }
  if (c == "burst") {
    // Shares its two fields with the lifetime command, so whichever of the two comes last in the
    // section wins.
    e->lifeMin = e->lifeSpread = 0;
    return true;
  }
  if (c == "lifetime") {
    // With one number the spread stays at 0: "lifetime 3" gives lifeMin 3 and lifeSpread 0.
    float v[2] = {0, 0};
    if (l.words.empty() || l.words.size() > 2) return (*error = Where(l) + "lifetime needs 1 or 2 numbers", false);
    if (!RECIPE_Numbers(l, 0, l.words.size(), v, error)) return false;
    e->lifeMin = v[0];
    e->lifeSpread = v[1];
    return true;
  }
  if (c == "types") {
    if (l.words.empty()) return (*error = Where(l) + "types needs a particle type", false);
    // Replaces the list rather than adding to it. The particle types may be described later in the
    // text, since nothing looks them up until the build.
    e->types = l.words;
    return true;
  }
  // The assignment's value is true, so it doubles as the success result.
  if (c == "outward") return e->outward = true;
  if (c == "uniform") return e->uniform = true;
  // Picks the target curve by command name and stays null when none matches, so the
  // three-component names are tried next and then the unknown-setting error.
  PfxwCurve<2>* two = c == "rate" ? &e->rate : c == "life" ? &e->life : c == "size" ? &e->size
                    : c == "spin" ? &e->spin : c == "mix" ? &e->mix : c == "speed" ? &e->speed : nullptr;
  // The second component may be left out, so "size 0.5" gives the pair {0.5, 0.5}.
  if (two) return ParseCurve<2>(l, 1, two, error);
  PfxwCurve<3>* three = c == "extent" ? &e->extent : c == "direction" ? &e->direction
                      : c == "spread" ? &e->spread : nullptr;
  if (three) return ParseCurve<3>(l, 0, three, error);
  return (*error = Where(l) + "unknown emitter setting " + c, false);
}

// Applies one line inside a particle section. Attach lines add up, while the other settings
// overwrite what was there.
bool ParticleLine(const RecipeLine& l, PfxwParticle* p, std::string* error) {
  const std::string& c = l.command;
  if (c == "texture") {
    if (l.words.size() != 1) return (*error = Where(l) + "texture needs one name", false);
    p->texture = l.words[0];
    return true;
  }
  if (c == "atlas") {
    if (l.words.size() < 4 || l.words.size() > 6)
      return (*error = Where(l) + "atlas needs CELLW CELLH FIRST LAST [MODE [FRAMETIME]]", false);
    float cell[2];
    if (!RECIPE_Numbers(l, 0, 2, cell, error)) return false;
    // Written straight into the particle; whether the frames are in range and in order is checked
    // only by PFXW_Build.
    if (!Integer(l.words[2], &p->firstFrame) || !Integer(l.words[3], &p->lastFrame))
      return (*error = Where(l) + "atlas frames are whole numbers", false);
    p->cellWidth = cell[0];
    p->cellHeight = cell[1];
    if (l.words.size() >= 5) {
      // The position in this table is the number stored in the block, for example "cycle" is 2, so
      // the order must not change.
      static const char* const MODES[] = {"random", "life", "cycle", "shuffle"};
      int mode = -1;
      for (int i = 0; i < 4; i++)
        if (l.words[4] == MODES[i]) mode = i;
      if (mode < 0) return (*error = Where(l) + "frame mode is random, life, cycle or shuffle", false);
      p->frameMode = mode;
    }
    // The frame time is the sixth word, so it can only be given together with a mode.
    if (l.words.size() == 6 && !RECIPE_Numbers(l, 5, 1, &p->frameTime, error)) return false;
    return true;
  }
  if (c == "gravity") return OneNumber(l, &p->gravity, error);
  if (c == "drag") return OneNumber(l, &p->drag, error);
  if (c == "emittercolour") return p->emitterColour = true;
  if (c == "attach") {
    if (l.words.size() != 2) return (*error = Where(l) + "attach needs an emitter and birth, death or an age", false);
    PfxwAttach a;
    a.emitter = l.words[0];
    // Birth and death become the ends 0 and 1, and a number has to lie strictly between: "0.5" is
    // accepted, "1" is not. Writing the range test as a negated "inside" also turns away nan,
    // which fails both comparisons.
    if (l.words[1] == "birth") a.trigger = 0.0f;
    else if (l.words[1] == "death") a.trigger = 1.0f;
    else if (!Number(l.words[1], &a.trigger) || !(a.trigger > 0.0f && a.trigger < 1.0f))
      return (*error = Where(l) + "an attachment starts at birth, death or an age between 0 and 1", false);
    p->attach.push_back(a);
    return true;
  }
  if (c == "size") return ParseCurve<1>(l, 0, &p->size, error);
  if (c == "spinscale") return ParseCurve<1>(l, 0, &p->spinScale, error);
  if (c == "colour") return ParseCurve<4>(l, 0, &p->low, error);
  // Without this line the high curve stays empty, and the build writes the low colours in its
  // place.
  if (c == "colourhigh") return ParseCurve<4>(l, 0, &p->high, error);
  return (*error = Where(l) + "unknown particle setting " + c, false);
}

// Applies one line inside a launch section. Here "emitter" names the emitter to start, whereas
// outside a section the same word opens a new emitter type.
bool LaunchLine(const RecipeLine& l, PfxwLaunch* a, std::string* error) {
  const std::string& c = l.command;
  if (c == "emitter") {
    if (l.words.size() != 1) return (*error = Where(l) + "emitter needs one name", false);
    a->emitter = l.words[0];
    return true;
  }
  if (c == "delay") return OneNumber(l, &a->delay, error);
  if (c == "repeat") {
    // The count must be a whole number of 0 or more: "repeat 3 0.5" stores repeat 3 and interval
    // 0.5.
    if (l.words.size() != 2 || !Integer(l.words[0], &a->repeat) || a->repeat < 0)
      return (*error = Where(l) + "repeat needs a count and an interval", false);
    return RECIPE_Numbers(l, 1, 1, &a->interval, error);
  }
  if (c == "offset") return Vec3(l, a->offset, error);
  if (c == "direction") return Vec3(l, a->direction, error);
  if (c == "up") return Vec3(l, a->up, error);
  if (c == "colour") {
    if (l.words.size() != 3) return (*error = Where(l) + "colour needs R G B", false);
    for (int k = 0; k < 3; k++)
      if (!Integer(l.words[k], &a->colour[k]) || a->colour[k] < 0 || a->colour[k] > 255)
        return (*error = Where(l) + "colours are 0 to 255", false);
    return true;
  }
  return (*error = Where(l) + "unknown launch setting " + c, false);
}

/*---- the block ----*/

class Writer {
public:
  // Works with byte offsets from the start of the vector, not pointers, because appending can move
  // the storage. The vector belongs to the caller and must outlive the writer.
  explicit Writer(std::vector<uint8_t>* out) : bytes(out) {}
  // Int, Float and Vec overwrite bytes that already exist and never grow the vector. memcpy avoids
  // any alignment demand and keeps the machine's byte order.
  void Int(size_t at, int32_t v) { std::memcpy(bytes->data() + at, &v, 4); }
  void Float(size_t at, float v) { std::memcpy(bytes->data() + at, &v, 4); }
  void Vec(size_t at, const float* v) {
    for (int k = 0; k < 3; k++) Float(at + 4 * (size_t)k, v[k]);
  }
  void AppendFloat(float v) {
    const size_t at = bytes->size();
    bytes->resize(at + 4);
    Float(at, v);
  }
  void AppendInt(int32_t v) {
    const size_t at = bytes->size();
    bytes->resize(at + 4);
    Int(at, v);
  }
  // The curve's count in its record field, its arrays at the end.
  template <int N>
  void Curve(size_t countAt, const PfxwCurve<N>& c) {
    // After the times, values go out one component at a time, not key by key. Keys at 0 and 1 with
    // {1, 2} and {3, 4} are appended as 0, 1, 1, 3, 2, 4.
    Int(countAt, (int32_t)c.times.size());
    for (float t : c.times) AppendFloat(t);
    for (int k = 0; k < N; k++)
      for (const std::array<float, N>& v : c.values) AppendFloat(v[k]);
  }

private:
  std::vector<uint8_t>* bytes;
};

template <int N>
bool CheckCurve(const PfxwCurve<N>& c, const std::string& what, std::string* error) {
  // Curves filled in directly by a caller may have mismatched arrays; Curve writes only the number
  // of times, so both lengths have to agree.
  if (c.times.empty() || c.times.size() != c.values.size())
    return (*error = what + ": a curve needs at least one key", false);
  for (size_t i = 0; i < c.times.size(); i++) {
    if (!std::isfinite(c.times[i])) return (*error = what + ": a number that is not finite", false);
    // Equal neighbouring times pass; only a falling time is refused. The finite test comes first
    // because a comparison with nan is false and would let it through.
    if (i > 0 && c.times[i] < c.times[i - 1]) return (*error = what + ": key times out of order", false);
    for (float v : c.values[i])
      if (!std::isfinite(v)) return (*error = what + ": a number that is not finite", false);
  }
  return true;
}

template <class T>
int32_t IndexOf(const std::vector<T>& list, const std::string& name) {
  // Returns the first match or -1. Compared with an entry's own index, the result also reveals
  // duplicates, as PFXW_Build uses it.
  for (size_t i = 0; i < list.size(); i++)
    if (list[i].name == name) return (int32_t)i;
  return -1;
}

bool Finite(std::initializer_list<float> values) {
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return true;
}

}  // namespace

// Gives each curve valid keys, so a description only needs to name what differs. Callers filling
// an emitter by hand need this too, since CheckCurve refuses an empty curve.
void PFXW_Defaults(PfxwEmitter* e) {
  e->rate = Constant<2>({1, 1});
  e->life = Constant<2>({1, 1});
  e->size = Constant<2>({1, 1});
  e->spin = Constant<2>({0, 0});
  e->mix = Constant<2>({0, 0});
  e->speed = Constant<2>({0, 0});
  e->extent = Constant<3>({0, 0, 0});
  e->direction = Constant<3>({0, 0, 1});
  e->spread = Constant<3>({0, 0, 0});
}

void PFXW_Defaults(PfxwParticle* p) {
  p->size = Constant<1>({0.25f});
  p->spinScale = Constant<1>({1});
  p->low = Constant<4>({0.5f, 0.5f, 0.5f, 1});
  // Deliberately left without keys: an empty high curve is the mark for "same as low", also when a
  // later line changes low.
  p->high = PfxwCurve<4>{};
}

// Works in two passes: the first fills the fixed-size records and checks everything, the second
// appends the curve arrays behind them. After a failure *out may hold a half-written block and
// must not be used.
bool PFXW_Build(const PfxwEffect& effect, std::vector<uint8_t>* out, std::string* error) {
  const size_t l = effect.launches.size(), e = effect.emitters.size(), p = effect.particles.size();
  if (l > (size_t)PFX_MAX_RECORDS || e > (size_t)PFX_MAX_RECORDS || p > (size_t)PFX_MAX_RECORDS)
    return (*error = "at most 20 launches, 20 emitter types and 20 particle types", false);
  // The zero fill matters: unused type and attachment slots and the bytes after a texture name are
  // not written again.
  out->assign(PFX_HEADER_SIZE + l * PFX_LAUNCH_SIZE + e * PFX_EMITTER_SIZE + p * PFX_PARTICLE_SIZE, 0);
  Writer w(out);
  w.Int(PFX_AT_EMITTER_COUNT, (int32_t)e);
  w.Int(PFX_AT_PARTICLE_COUNT, (int32_t)p);
  w.Int(PFX_AT_LAUNCH_COUNT, (int32_t)l);

  // Records lie in the order launches, emitters, particles. With 2 launches and 1 emitter,
  // emitters begin two launch records after the header and particles one emitter record later.
  const size_t emittersAt = PFX_HEADER_SIZE + l * PFX_LAUNCH_SIZE;
  const size_t particlesAt = emittersAt + e * PFX_EMITTER_SIZE;
  for (size_t i = 0; i < l; i++) {
    const PfxwLaunch& a = effect.launches[i];
    const size_t at = PFX_HEADER_SIZE + i * PFX_LAUNCH_SIZE;
    // The block refers to emitters by their position in the list, so reordering effect.emitters
    // changes these numbers but not which emitter is meant.
    const int32_t emitter = IndexOf(effect.emitters, a.emitter);
    if (emitter < 0) return (*error = "a launch names the unknown emitter \"" + a.emitter + "\"", false);
    if (!Finite({a.delay, a.interval, a.offset[0], a.offset[1], a.offset[2], a.direction[0], a.direction[1],
                 a.direction[2], a.up[0], a.up[1], a.up[2]}))
      return (*error = "a launch has a number that is not finite", false);
    w.Float(at + PFX_LA_DELAY, a.delay);
    w.Int(at + PFX_LA_EMITTER, emitter);
    w.Float(at + PFX_LA_INTERVAL, a.interval);
    w.Int(at + PFX_LA_REPEAT, a.repeat);
    w.Vec(at + PFX_LA_OFFSET, a.offset);
    w.Vec(at + PFX_LA_DIRECTION, a.direction);
    w.Vec(at + PFX_LA_UP, a.up);
    w.Int(at + PFX_LA_RED, a.colour[0]);
    w.Int(at + PFX_LA_GREEN, a.colour[1]);
    w.Int(at + PFX_LA_BLUE, a.colour[2]);
  }
  for (size_t i = 0; i < e; i++) {
    const PfxwEmitter& d = effect.emitters[i];
    const size_t at = emittersAt + i * PFX_EMITTER_SIZE;
    const std::string what = "emitter " + d.name;
    // For two emitters of the same name at 0 and 1, the lookup for the second returns 0, which
    // differs from its index.
    if (IndexOf(effect.emitters, d.name) != (int32_t)i) return (*error = what + " is named twice", false);
    // The record has a fixed number of type slots, so the limit has to be tested before the loop
    // below writes, or it would run into neighbouring fields. An empty list is accepted and stored
    // as count 0.
    if (d.types.size() > (size_t)PFX_MAX_TYPES) return (*error = what + " lists more than 10 particle types", false);
    if (!Finite({d.lifeMin, d.lifeSpread})) return (*error = what + ": a number that is not finite", false);
    w.Int(at + PFX_EM_SHAPE, d.shape);
    w.Float(at + PFX_EM_LIFE_MIN, d.lifeMin);
    w.Float(at + PFX_EM_LIFE_SPREAD, d.lifeSpread);
    w.Int(at + PFX_EM_TYPE_COUNT, (int32_t)d.types.size());
    for (size_t k = 0; k < d.types.size(); k++) {
      const int32_t type = IndexOf(effect.particles, d.types[k]);
      if (type < 0) return (*error = what + " names the unknown particle type \"" + d.types[k] + "\"", false);
      w.Int(at + PFX_EM_TYPES + 4 * k, type);
    }
    (*out)[at + PFX_EM_OUTWARD] = d.outward ? 1 : 0;
    (*out)[at + PFX_EM_UNIFORM] = d.uniform ? 1 : 0;
    // All curves are checked before any is appended, so the second pass has no failure path.
    if (!CheckCurve(d.rate, what, error) || !CheckCurve(d.life, what, error) || !CheckCurve(d.size, what, error) ||
        !CheckCurve(d.spin, what, error) || !CheckCurve(d.mix, what, error) || !CheckCurve(d.extent, what, error) ||
        !CheckCurve(d.direction, what, error) || !CheckCurve(d.spread, what, error) ||
        !CheckCurve(d.speed, what, error))
      return false;
  }
  for (size_t i = 0; i < p; i++) {
    const PfxwParticle& d = effect.particles[i];
    const size_t at = particlesAt + i * PFX_PARTICLE_SIZE;
    const std::string what = "particle " + d.name;
    if (IndexOf(effect.particles, d.name) != (int32_t)i) return (*error = what + " is named twice", false);
    if (d.attach.size() > (size_t)PFX_MAX_ATTACHMENTS) return (*error = what + " starts more than 4 emitters", false);
    // The name must be shorter than its field, which leaves at least one zero byte to end it; the
    // copy below adds no terminator itself.
    if (d.texture.empty() || d.texture.size() >= (size_t)PFX_TEXTURE_NAME_SIZE)
      return (*error = what + " needs a texture name of 1 to 31 characters", false);
    // First and last may be equal, which selects a single frame.
    if (d.firstFrame < 0 || d.lastFrame > PFX_MAX_FRAME || d.firstFrame > d.lastFrame)
      return (*error = what + ": atlas frames are 0 to 1023, first to last", false);
    if (!Finite({d.cellWidth, d.cellHeight, d.frameTime, d.gravity, d.drag}))
      return (*error = what + ": a number that is not finite", false);
    w.Int(at + PFX_PA_ATTACH_COUNT, (int32_t)d.attach.size());
    for (size_t k = 0; k < d.attach.size(); k++) {
      const int32_t emitter = IndexOf(effect.emitters, d.attach[k].emitter);
      if (emitter < 0) return (*error = what + " starts the unknown emitter \"" + d.attach[k].emitter + "\"", false);
      // The emitter index and its trigger sit in two parallel arrays, so entry k of one belongs to
      // entry k of the other.
      w.Int(at + PFX_PA_ATTACH + 4 * k, emitter);
      w.Float(at + PFX_PA_TRIGGERS + 4 * k, d.attach[k].trigger);
    }
    w.Float(at + PFX_PA_GRAVITY, d.gravity);
    w.Float(at + PFX_PA_DRAG, d.drag);
    (*out)[at + PFX_PA_EMITTER_COLOUR] = d.emitterColour ? 1 : 0;
    std::memcpy(out->data() + at + PFX_PA_TEXTURE, d.texture.data(), d.texture.size());
    w.Float(at + PFX_PA_CELL_W, d.cellWidth);
    w.Float(at + PFX_PA_CELL_H, d.cellHeight);
    w.Int(at + PFX_PA_FIRST, d.firstFrame);
    w.Int(at + PFX_PA_LAST, d.lastFrame);
    w.Int(at + PFX_PA_FRAME_MODE, d.frameMode);
    w.Float(at + PFX_PA_FRAME_TIME, d.frameTime);
    // The same fallback is used when writing the arrays below; the two must stay alike so that the
    // curve checked is the curve written.
    const PfxwCurve<4>& high = d.high.times.empty() ? d.low : d.high;
    if (!CheckCurve(d.size, what, error) || !CheckCurve(d.spinScale, what, error) ||
        !CheckCurve(d.low, what, error) || !CheckCurve(high, what, error))
      return false;
  }
  // The arrays, in the order the game's cursor meets them; no extra data.
  for (size_t i = 0; i < e; i++) {
    const PfxwEmitter& d = effect.emitters[i];
    const size_t at = emittersAt + i * PFX_EMITTER_SIZE;
    // Records hold only counts, no offsets, so a reader finds each array by walking past those
    // before it. Changing the order of these calls would shift every later array.
    w.Curve(at + PFX_EM_RATE, d.rate);
    w.Curve(at + PFX_EM_LIFETIME, d.life);
    w.Curve(at + PFX_EM_SIZE, d.size);
    w.Curve(at + PFX_EM_SPIN, d.spin);
    w.Curve(at + PFX_EM_MIX, d.mix);
    w.Curve(at + PFX_EM_EXTENT, d.extent);
    w.Curve(at + PFX_EM_DIRECTION, d.direction);
    w.Curve(at + PFX_EM_SPREAD, d.spread);
    w.Curve(at + PFX_EM_SPEED, d.speed);
    // Each record's arrays end with this count; without it all that follows would sit four bytes
    // too early.
    w.AppendInt(0);
  }
  for (size_t i = 0; i < p; i++) {
    const PfxwParticle& d = effect.particles[i];
    const size_t at = particlesAt + i * PFX_PARTICLE_SIZE;
    w.Curve(at + PFX_PA_SIZE, d.size);
    w.Curve(at + PFX_PA_SPIN_SCALE, d.spinScale);
    w.Curve(at + PFX_PA_LOW, d.low);
    w.Curve(at + PFX_PA_HIGH, d.high.times.empty() ? d.low : d.high);
    w.AppendInt(0);
  }
  return true;
}

// A small state machine: outside a section a line must open one, inside it goes to that section's
// line function until "end". References between sections are left to PFXW_Build, so sections may
// come in any order. On failure *effect holds whatever was read so far.
bool PFXW_Parse(std::string_view description, PfxwEffect* effect, std::string* error) {
  *effect = PfxwEffect{};
  enum { NONE, EMITTER, PARTICLE, LAUNCH } section = NONE;
  int opened = 0;
  for (const RecipeLine& l : RECIPE_Split(description)) {
    const std::string& c = l.command;
    if (section == NONE) {
      if (c == "emitter" || c == "particle") {
        if (l.words.size() != 1) return (*error = Where(l) + c + " needs one name", false);
        if (c == "emitter") {
          effect->emitters.emplace_back();
          // Defaults go in before any setting line is read, as they would otherwise overwrite
          // curves already given.
          PFXW_Defaults(&effect->emitters.back());
          effect->emitters.back().name = l.words[0];
          section = EMITTER;
        } else {
          effect->particles.emplace_back();
          PFXW_Defaults(&effect->particles.back());
          effect->particles.back().name = l.words[0];
          section = PARTICLE;
        }
      } else if (c == "launch") {
        if (!l.words.empty()) return (*error = Where(l) + "launch takes no name", false);
        effect->launches.emplace_back();
        section = LAUNCH;
      } else {
        return (*error = Where(l) + "expected emitter, particle or launch, not " + c, false);
      }
      // Remembered so that a missing "end" can be reported at the line that opened the section,
      // not at the end of the text.
      opened = l.line;
      continue;
    }
    if (c == "end") {
      if (!l.words.empty()) return (*error = Where(l) + "end takes nothing", false);
      // Required settings can only be checked here, once the section is complete. An emitter has
      // none, since its defaults are enough.
      if (section == LAUNCH && effect->launches.back().emitter.empty())
        return (*error = Where(l) + "a launch needs an emitter", false);
      if (section == PARTICLE && effect->particles.back().texture.empty())
        return (*error = Where(l) + "a particle type needs a texture", false);
      section = NONE;
      continue;
    }
    // Sections do not nest and each new one is appended, so the open section is the last element
    // of its list.
    bool ok = section == EMITTER    ? EmitterLine(l, &effect->emitters.back(), error)
              : section == PARTICLE ? ParticleLine(l, &effect->particles.back(), error)
                                    : LaunchLine(l, &effect->launches.back(), error);
    if (!ok) return false;
  }
  if (section != NONE) return (*error = "line " + std::to_string(opened) + ": the section has no end", false);
  // Only the parser insists on a launch; PFXW_Build accepts an effect with none.
  if (effect->launches.empty()) return (*error = "the effect has no launch", false);
  return true;
}
