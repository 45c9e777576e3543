// Particle-effect blocks: one bounded walk over a block that checks it and
// copies what the particle system needs. The stored pointer fields are never
// read; the arrays are found in the order the cursor meets them.
#include "effects/pfxblock.h"

#include <cmath>
#include <cstring>

namespace {

// Reads of the block, each checked against its size; the first failure is
// kept and every later read gives 0.
class PfxReader {
public:
  PfxReader(const uint8_t* block, int32_t size) : base(block), bytes(size) {}

  // The constant false result lets a reading method fail and return its zero in one comma
  // expression. Keeping the first reason matters because later reads go on with zeros and may fail
  // for secondary causes.
  bool Fail(const char* why) {
    if (!reason) reason = why;
    return false;
  }
  bool Ok() const { return reason == nullptr; }
  const char* Reason() const { return reason; }
  // The sum is made in 64 bits, so a huge stored count cannot wrap it. An end equal to the size
  // fits: in a block of 252 bytes, 4 bytes at 248 pass and 4 bytes at 249 do not.
  bool Fits(int64_t at, int64_t length) const { return at >= 0 && length >= 0 && at + length <= bytes; }

  int32_t Int(int64_t at) {
    if (!Fits(at, 4)) return Fail("a field past the end"), 0;
    int32_t v;
    // Copied rather than cast, since extra data of odd length can leave the cursor, and so later
    // numbers, unaligned.
    std::memcpy(&v, base + at, 4);
    return v;
  }
  float Float(int64_t at) {
    if (!Fits(at, 4)) return Fail("a field past the end"), 0.0f;
    float v;
    std::memcpy(&v, base + at, 4);
    if (!std::isfinite(v)) return Fail("a number that is not finite"), 0.0f;
    return v;
  }
  uint8_t Byte(int64_t at) {
    if (!Fits(at, 1)) return Fail("a field past the end"), 0;
    return base[at];
  }
  Vector Vec(int64_t at) { return Vector{Float(at), Float(at + 4), Float(at + 8)}; }
  // Unchecked, unlike the reads above: the caller must already know that the bytes it will use lie
  // inside the block.
  const uint8_t* At(int64_t at) const { return base + at; }

private:
  const uint8_t* base;
  int64_t        bytes;
  const char*    reason = nullptr;
};

// Where a curve array will point once every number is copied: the copy may
// move while it grows.
struct Fixup {
  // Address of a pointer inside the effect's fixed record arrays, which stay put while the numbers
  // grow.
  const float** slot;
  size_t        index;
};

// Holds the single cursor through the variable-length data. No array's position is looked up, so
// each Read or SkipExtra depends on all the calls before it having been made in stored order.
class CurveWalk {
public:
  CurveWalk(PfxReader& r, ParticleEffect& e, int64_t start) : reader(r), effect(e), cursor(start) {}

  // A curve whose count is stored at 'countAt' and whose arrays (times, then
  // each channel) follow at the cursor.
  template <int N>
  void Read(int64_t countAt, KeyCurveN<N>& curve) {
    const int32_t count = reader.Int(countAt);
    if (!reader.Ok()) return;
    if (count < 0) {
      reader.Fail("a negative curve count");
      return;
    }
    const int64_t length = (int64_t)count * 4;
    // One array of times plus N of values: a two-channel curve with 3 keys needs 12 * 3 = 36
    // bytes. Testing the total before copying keeps a false count from growing the numbers beyond
    // what the block can hold.
    if (!reader.Fits(cursor, length * (N + 1))) {
      reader.Fail("curve data past the end");
      return;
    }
    curve.count = count;
    Array(curve.times, count);
    for (int k = 0; k < N; k++) Array(curve.values[k], count);
  }

  // The extra data after a record's curves: a length and that many bytes.
  void SkipExtra() {
    // The length itself takes 4 bytes even when it is 0. With the cursor at 1000 and a length of
    // 5, the walk goes on at 1009.
    const int32_t n = reader.Int(cursor);
    if (!reader.Ok()) return;
    if (n < 0 || !reader.Fits(cursor + 4, n)) {
      reader.Fail("extra data past the end");
      return;
    }
    cursor += 4 + (int64_t)n;
  }

  // Call once, after the last Read: a further push could move the storage and leave these pointers
  // dangling. A curve of count 0 gets a pointer too, but one with no element of its own behind it.
  void Resolve() {
    for (const Fixup& f : fixups) *f.slot = effect.numbers.data() + f.index;
  }

private:
  void Array(const float*& slot, int32_t count) {
    // The index is taken before the pushes, so it names the array's first number.
    fixups.push_back({&slot, effect.numbers.size()});
    for (int32_t i = 0; i < count && reader.Ok(); i++) effect.numbers.push_back(reader.Float(cursor + (int64_t)i * 4));
    cursor += (int64_t)count * 4;
  }

  PfxReader&          reader;
  ParticleEffect&     effect;
  int64_t             cursor;
  std::vector<Fixup>  fixups;
};

void ReadLaunch(PfxReader& r, int64_t at, int32_t emitters, EffectLaunch& l) {
  l.delay = r.Float(at + PFX_LA_DELAY);
  l.emitter = r.Int(at + PFX_LA_EMITTER);
  l.interval = r.Float(at + PFX_LA_INTERVAL);
  l.repeat = r.Int(at + PFX_LA_REPEAT);
  l.offset = r.Vec(at + PFX_LA_OFFSET);
  l.direction = r.Vec(at + PFX_LA_DIRECTION);
  l.up = r.Vec(at + PFX_LA_UP);
  // Colours are 0..255; only the low byte is ever used.
  l.red = (uint8_t)r.Int(at + PFX_LA_RED);
  l.green = (uint8_t)r.Int(at + PFX_LA_GREEN);
  l.blue = (uint8_t)r.Int(at + PFX_LA_BLUE);
  // Also refuses a launch in a block without emitter types, as no index is below 0 emitters.
  if (l.emitter < 0 || l.emitter >= emitters) r.Fail("a launch names a missing emitter type");
}

void ReadEmitter(PfxReader& r, int64_t at, int32_t particles, EmitterDef& e) {
  e.shape = r.Int(at + PFX_EM_SHAPE);
  e.lifeMin = r.Float(at + PFX_EM_LIFE_MIN);
  e.lifeSpread = r.Float(at + PFX_EM_LIFE_SPREAD);
  e.typeCount = r.Int(at + PFX_EM_TYPE_COUNT);
  // Must come before the loop, which writes into an array of fixed size.
  if (e.typeCount < 0 || e.typeCount > PFX_MAX_TYPES) {
    r.Fail("an emitter type lists more than ten particle types");
    return;
  }
  for (int32_t i = 0; i < e.typeCount; i++) {
    e.types[i] = r.Int(at + PFX_EM_TYPES + i * 4);
    // No return is needed here: the failure is kept in the reader, and the loop is already
    // bounded.
    if (e.types[i] < 0 || e.types[i] >= particles) r.Fail("an emitter type names a missing particle type");
  }
  e.outward = r.Byte(at + PFX_EM_OUTWARD);
  e.uniform = r.Byte(at + PFX_EM_UNIFORM);
}

void ReadParticle(PfxReader& r, int64_t at, int32_t emitters, ParticleDef& p) {
  p.attachCount = r.Int(at + PFX_PA_ATTACH_COUNT);
  if (p.attachCount < 0 || p.attachCount > PFX_MAX_ATTACHMENTS) {
    r.Fail("a particle type starts more than four emitters");
    return;
  }
  for (int32_t i = 0; i < p.attachCount; i++) {
    // Emitter and trigger are parallel arrays: entry 2 is read from offsets 44 + 8 = 52 and 60 + 8
    // = 68 of the record.
    p.attach[i] = r.Int(at + PFX_PA_ATTACH + i * 4);
    p.trigger[i] = r.Float(at + PFX_PA_TRIGGERS + i * 4);
    if (p.attach[i] < 0 || p.attach[i] >= emitters) r.Fail("a particle type starts a missing emitter type");
  }
  p.gravity = r.Float(at + PFX_PA_GRAVITY);
  p.drag = r.Float(at + PFX_PA_DRAG);
  p.emitterColour = r.Byte(at + PFX_PA_EMITTER_COLOUR);
  const uint8_t* name = r.At(at + PFX_PA_TEXTURE);   // the whole record was checked to fit
  size_t n = 0;
  while (n < (size_t)PFX_TEXTURE_NAME_SIZE - 1 && name[n]) n++;
  // A name that fills all 32 stored bytes without a terminator is cut to 31 characters, leaving
  // room for the zero.
  std::memcpy(p.texture, name, n);
  p.texture[n] = 0;
  p.material = 0;
  p.columns = 1;
  p.cellWidth = r.Float(at + PFX_PA_CELL_W);
  p.cellHeight = r.Float(at + PFX_PA_CELL_H);
  p.firstFrame = r.Int(at + PFX_PA_FIRST);
  p.lastFrame = r.Int(at + PFX_PA_LAST);
  p.frameMode = r.Int(at + PFX_PA_FRAME_MODE);
  p.frameTime = r.Float(at + PFX_PA_FRAME_TIME);
  // Three tests bound both ends: with first at least 0 and not above last, last cannot be negative
  // and first cannot pass the maximum.
  if (p.firstFrame < 0 || p.lastFrame > PFX_MAX_FRAME || p.firstFrame > p.lastFrame)
    r.Fail("atlas frames out of range");
}

}  // namespace

bool PFX_ReadBlock(const uint8_t* block, int32_t size, ParticleEffect* out, const char** reason) {
  const char* dummy;
  if (!reason) reason = &dummy;
  *reason = nullptr;
  if (!out) return false;
  // Curve indices count from an empty vector, so an effect can be read into again. Pointers from
  // an earlier read are invalid from here on, even if this read fails.
  out->numbers.clear();
  if (!block || size < PFX_HEADER_SIZE) {
    *reason = "shorter than its header";
    return false;
  }
  PfxReader r(block, size);
  // These cannot fail: the last count ends at 248 + 4 = 252, the header size just checked.
  const int32_t e = r.Int(PFX_AT_EMITTER_COUNT), p = r.Int(PFX_AT_PARTICLE_COUNT), l = r.Int(PFX_AT_LAUNCH_COUNT);
  // The upper limits also keep the loops below inside the effect's fixed arrays.
  if (e < 0 || p < 0 || l < 0 || e > PFX_MAX_RECORDS || p > PFX_MAX_RECORDS || l > PFX_MAX_RECORDS) {
    *reason = "a record count outside 0..20";
    return false;
  }
  const int64_t launchesAt = PFX_HEADER_SIZE;
  // Records lie back to back after the header. With 1 launch, 2 emitter types and 1 particle type,
  // emitters start at 352, particles at 864 and curves at 1084.
  const int64_t emittersAt = launchesAt + (int64_t)l * PFX_LAUNCH_SIZE;
  const int64_t particlesAt = emittersAt + (int64_t)e * PFX_EMITTER_SIZE;
  const int64_t curvesAt = particlesAt + (int64_t)p * PFX_PARTICLE_SIZE;
  // From here on the fixed fields of all records are known to fit, which the texture name's direct
  // access relies on.
  if (curvesAt > size) {
    *reason = "shorter than its records";
    return false;
  }
  out->launchCount = l;
  out->emitterCount = e;
  out->particleCount = p;
  // These loops run on after a failure; the reader remembers it, and it is tested before the
  // curves and again at the end.
  for (int32_t i = 0; i < l; i++) ReadLaunch(r, launchesAt + (int64_t)i * PFX_LAUNCH_SIZE, e, out->launches[i]);
  for (int32_t i = 0; i < e; i++) ReadEmitter(r, emittersAt + (int64_t)i * PFX_EMITTER_SIZE, p, out->emitters[i]);
  for (int32_t i = 0; i < p; i++) ReadParticle(r, particlesAt + (int64_t)i * PFX_PARTICLE_SIZE, e, out->particles[i]);

  CurveWalk walk(r, *out, curvesAt);
  // The order of the reads is the stored order of the arrays: swapping two would give each curve
  // the other's numbers. Extra data closes each record's share.
  for (int32_t i = 0; i < e && r.Ok(); i++) {
    const int64_t at = emittersAt + (int64_t)i * PFX_EMITTER_SIZE;
    EmitterDef& d = out->emitters[i];
    walk.Read(at + PFX_EM_RATE, d.rate);
    walk.Read(at + PFX_EM_LIFETIME, d.lifetime);
    walk.Read(at + PFX_EM_SIZE, d.size);
    walk.Read(at + PFX_EM_SPIN, d.spin);
    walk.Read(at + PFX_EM_MIX, d.mix);
    walk.Read(at + PFX_EM_EXTENT, d.extent);
    walk.Read(at + PFX_EM_DIRECTION, d.direction);
    walk.Read(at + PFX_EM_SPREAD, d.spread);
    walk.Read(at + PFX_EM_SPEED, d.speed);
    walk.SkipExtra();
  }
  // Goes on from where the last emitter type's extra data ended.
  for (int32_t i = 0; i < p && r.Ok(); i++) {
    const int64_t at = particlesAt + (int64_t)i * PFX_PARTICLE_SIZE;
    ParticleDef& d = out->particles[i];
    walk.Read(at + PFX_PA_SIZE, d.size);
    walk.Read(at + PFX_PA_SPIN_SCALE, d.spinScale);
    walk.Read(at + PFX_PA_LOW, d.low);
    walk.Read(at + PFX_PA_HIGH, d.high);
    walk.SkipExtra();
  }
  if (!r.Ok()) {
    *reason = r.Reason();
    // Nothing has been resolved at this point, so the curves of a refused block never point at its
    // numbers.
    out->numbers.clear();
    return false;
  }
  walk.Resolve();
  return true;
}
