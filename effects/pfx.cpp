// Particle effects: the effect table filled from the archive at start-up,
// the run time the world update steps once a frame (pending launches start
// emitters, emitters spawn particles, particles move, fade and start further
// emitters), and the renderer that queues the particles on their materials.
#include "effects/pfx.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "render/mtl.h"
#include "render/view.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "shell/maths.h"
#include "shell/mem.h"
#include "world/obj.h"

// Three live lists carry an effect from spawn to screen. A spawn makes one pending instance for
// each launch record, and from there the update makes emitters and particles, which the renderer
// only reads. The lists hold pointers into fixed pools, and a removal moves the last pointer into
// the gap, so list order means nothing and a loop that removes must allow for the move. What one
// spawn makes shares its id, by which it is attached or removed. Live records point into the
// effects of the table, so the lists must be emptied before an effect is deleted.
EffectSlot EffectSlots[PFX_TABLE_ROWS];

EffectInstance* PfxInstances[PFX_MAX_INSTANCES];
int32_t         PfxInstanceCount = 0;
Emitter*        PfxEmitters[PFX_MAX_EMITTERS];
int32_t         PfxEmitterCount = 0;
Particle*       PfxParticles[PFX_POOL_CAPACITY];
int32_t         PfxParticleCount = 0;

static int32_t PfxNextId = 1;
// The soft limit, tested before a particle is made. It must stay within PFX_POOL_CAPACITY, the
// length of PfxParticles.
static int32_t PfxParticleLimit = PFX_MAX_PARTICLES;

// Fixed pools behind the live lists: a full pool is the hard cap.
template <class T, int32_t N>
struct PfxPool {
  T       records[N];
  // A stack of the unused records: the first freeCount entries are free, and the rest of the array
  // is stale.
  T*      free[N];
  int32_t freeCount = -1;   // -1: not yet filled

  void Reset() {
    // Filled backwards so that records are first taken in array order: with N = 3 the stack reads
    // 2, 1, 0 and the top, record 0, goes out first.
    for (int32_t i = 0; i < N; i++) free[i] = &records[N - 1 - i];
    freeCount = N;
  }
  T* Take() {
    // The first Take fills the pool, so spawning works even before PFX_Reset has run.
    if (freeCount < 0) Reset();
    // A record comes back with its last user's values still in it, so whoever takes one must set
    // all its fields.
    return freeCount > 0 ? free[--freeCount] : nullptr;
  }
  // The record must have come from this pool's Take and be given back once; given twice, it would
  // later be handed to two users.
  void Give(T* record) { free[freeCount++] = record; }
};

static PfxPool<EffectInstance, PFX_MAX_INSTANCES> PfxInstancePool;
static PfxPool<Emitter, PFX_MAX_EMITTERS>         PfxEmitterPool;
static PfxPool<Particle, PFX_POOL_CAPACITY>       PfxParticlePool;

/*---- the effect table ----*/

static void PFX_EmptyLists() {
  // Counts and pools are reset together: a count left standing would list records that the pool
  // can hand out again.
  PfxInstanceCount = PfxEmitterCount = PfxParticleCount = 0;
  PfxInstancePool.Reset();
  PfxEmitterPool.Reset();
  PfxParticlePool.Reset();
  PfxNextId = 1;
}

void PFX_Reset() {
  // The lists go first, because live records hold pointers into the effects deleted below.
  PFX_EmptyLists();
  for (EffectSlot& row : EffectSlots) {
    delete row.effect;
    row.effect = nullptr;
    row.name[0] = 0;
  }
}

// The material of a particle type's texture: "MTL" and the texture's name
// from its fourth character, made for the texture when no material text has it.
static void PFX_ResolveMaterials(ParticleEffect& effect) {
  for (int32_t i = 0; i < effect.particleCount; i++) {
    ParticleDef& p = effect.particles[i];
    // Worked out once here and at least 1, so the renderer can divide a frame number by it. A
    // missing texture is only logged; the effect is still registered.
    p.columns = PFX_AtlasColumns(p.cellWidth);
    p.material = MTL_ForTexture(p.texture, MTL_KIND_QUAD_PNCT, nullptr, nullptr);
    const Material* m = MTL_Get(p.material);
    if (!m || m->texture == 0) LOG_Write("PFX : Missing Texture : %s", p.texture);
  }
}

int32_t PFX_Register(const char* name, const uint8_t* block, int32_t size) {
  // The terminator must fit too: 31 characters pass, 32 are refused.
  if (!name || !name[0] || std::strlen(name) >= (size_t)PFX_NAME_SIZE) {
    LOG_Write("PFX : Bad effect name : %s", name ? name : "");
    return 0;
  }
  // Rows fill from 1 without gaps and are only emptied all together, so the first empty name ends
  // the search. PFX_Find relies on the same rule.
  int32_t row = 1;
  while (row < PFX_TABLE_ROWS && EffectSlots[row].name[0]) {
    if (std::strcmp(EffectSlots[row].name, name) == 0) return row;   // the first registration stays
    row++;
  }
  if (row >= PFX_TABLE_ROWS) {
    LOG_Write("PFX : No room for %s", name);
    return 0;
  }
  ParticleEffect* effect = new ParticleEffect();
  const char* reason = nullptr;
  if (!PFX_ReadBlock(block, size, effect, &reason)) {
    // The row stays free for a good block of that name.
    LOG_Write("PFX : %s refused : %s", name, reason);
    delete effect;
    return 0;
  }
  PFX_ResolveMaterials(*effect);
  // Name and effect are set together, only after the block has been read, so a row with a name
  // also has an effect.
  std::memcpy(EffectSlots[row].name, name, std::strlen(name) + 1);
  EffectSlots[row].effect = effect;
  return row;
}

int32_t PFX_Find(const char* name) {
  if (!name || !name[0]) return 0;
  for (int32_t row = 1; row < PFX_TABLE_ROWS && EffectSlots[row].name[0]; row++)
    if (std::strcmp(EffectSlots[row].name, name) == 0) return row;
  return 0;
}

const ParticleEffect* PFX_Get(int32_t row) {
  if (row <= 0 || row >= PFX_TABLE_ROWS) return nullptr;
  return EffectSlots[row].effect;
}

void PFX_LoadVariant(const char* cid, const char* newName) {
  if (!cid) return;
  LMO_ResetCID(cid);
  uint8_t* data = LMO_LoadCID(cid, true);
  if (!data) return;
  PFX_Register(newName, data, LmoCurrentItem.size);
  MEM_Free(data, cid);
  // The shared item record may still point at the bytes just freed; clearing it keeps later code
  // from using or freeing them again.
  if (LmoCurrentItem.data == data) LmoCurrentItem.data = nullptr;
}

// Particles read the material through their type when drawn, so the swap also reaches those
// already in flight.
void PFX_SwapMaterial(int32_t row, int32_t from, int32_t to) {
  if (row <= 0 || row >= PFX_TABLE_ROWS || !EffectSlots[row].effect) return;
  ParticleEffect& effect = *EffectSlots[row].effect;
  for (int32_t i = 0; i < effect.particleCount; i++)
    if (effect.particles[i].material == from) effect.particles[i].material = to;
}

// The low 12 bits give 4096 even steps, and both ends can come up: 0 gives 0 and 4095 gives
// exactly 1.
float PFX_Rand01() { return (float)(MATH_Rand() & 4095) / 4095.0f; }

// Where t falls among the keys: the value is v[i] + (v[j] - v[i]) x f.
// Between the first pair of keys around t, linear; outside them the nearer
// end's key (i = j, f = 0). Channels of one curve share the search.
struct PfxKey {
  int32_t i, j;
  float   f;
};

// Needs at least one key. On a time shared by two pairs the earlier pair wins, which gives the
// same value unless keys share a time.
[[gnu::always_inline]] static inline PfxKey PFX_FindKey(float t, int32_t count, const float* times) {
  for (int32_t i = 0; i + 1 < count; i++) {
    if (times[i] <= t && t <= times[i + 1]) {
      const float span = times[i + 1] - times[i];
      // With times 0, 0.5 and 1, t = 0.75 gives keys 1 and 2 with f = 0.5. Two keys at the same
      // time have no span, so f is 0 and the first of them counts instead of a division by zero.
      return {i, i + 1, span != 0.0f ? (t - times[i]) / span : 0.0f};
    }
  }
  // A single key skips the loop and lands here, with k = 0 on either side of it.
  const int32_t k = t < times[0] ? 0 : count - 1;
  return {k, k, 0.0f};
}

static inline float PFX_At(const PfxKey& k, const float* v) { return v[k.i] + (v[k.j] - v[k.i]) * k.f; }

float PFX_EvalCurve(float t, int32_t count, const float* times, const float* low, const float* high) {
  if (count <= 0 || !times || !low) return 0.0f;
  const PfxKey k = PFX_FindKey(t, count, times);
  const float v = PFX_At(k, low);
  if (!high) return v;
  // Low and high are read at the same place, then mixed by a fresh draw: low 2, high 6 and a draw
  // of 0.25 give 3. Two calls with the same t can therefore differ.
  const float w = PFX_At(k, high);
  return v + PFX_Rand01() * (w - v);
}

static float PFX_Eval(const KeyCurve& c, float t) { return PFX_EvalCurve(t, c.count, c.times, c.values[0], c.values[1]); }
template <int N>
static float PFX_EvalChannel(const KeyCurveN<N>& c, int k, float t) {
  // Passing no high channel keeps the draw out, so a value read anew each frame, such as a
  // particle's size, does not flicker.
  return PFX_EvalCurve(t, c.count, c.times, c.values[k], nullptr);
}

/*---- the live lists ----*/

static void PFX_RemoveInstanceAt(int32_t i) {
  PfxInstancePool.Give(PfxInstances[i]);
  // The last pointer now sits at i, so a forward loop must look at i again before moving on.
  // Removing the last entry just shortens the list.
  PfxInstances[i] = PfxInstances[--PfxInstanceCount];
}

static void PFX_RemoveEmitterAt(int32_t i) {
  Emitter* e = PfxEmitters[i];
  // Keeps the particle's count equal to the number of emitters that name it as carrier, which
  // PFX_DropCarried uses to stop early.
  if (e->carrier) e->carrier->carried--;
  PfxEmitterPool.Give(e);
  PfxEmitters[i] = PfxEmitters[--PfxEmitterCount];
}

// Emitters riding on a particle that goes: they end at their next update.
static void PFX_DropCarried(Particle* p) {
  for (int32_t i = 0; i < PfxEmitterCount && p->carried > 0; i++) {
    Emitter* e = PfxEmitters[i];
    if (e->carrier != p) continue;
    // The link must be cut before the particle's record returns to the pool, or the emitter would
    // follow whatever particle reuses it. With its age at its lifetime, the emitter has one more
    // pass, in which it may still spawn, before dt carries it over the end.
    e->carrier = nullptr;
    e->age = e->lifetime;
    p->carried--;
  }
}

static void PFX_RemoveParticleAt(int32_t i) {
  Particle* p = PfxParticles[i];
  if (p->carried > 0) PFX_DropCarried(p);
  PfxParticlePool.Give(p);
  PfxParticles[i] = PfxParticles[--PfxParticleCount];
}

int32_t PFX_SetParticleLimit(int32_t limit) {
  if (limit < 0) limit = 0;
  if (limit > PFX_POOL_CAPACITY) limit = PFX_POOL_CAPACITY;
  // Lowering the limit below the live count removes nothing; new particles are just not made until
  // enough have died.
  PfxParticleLimit = limit;
  return PfxParticleLimit;
}

/*---- spawning ----*/

int32_t PFX_Spawn(int32_t row, const Vector& position, const Vector& direction, const Vector& up) {
  return PFX_SpawnEffect(PFX_Get(row), position, direction, up);
}

int32_t PFX_SpawnEffect(const ParticleEffect* effect, const Vector& position, const Vector& direction,
                        const Vector& up) {
  if (!effect) return 0;
  const int32_t id = PfxNextId;
  for (int32_t i = 0; i < effect->launchCount; i++) {
    EffectInstance* in = PfxInstanceCount < PFX_MAX_INSTANCES ? PfxInstancePool.Take() : nullptr;
    if (!in) {
      // A spawn that cannot be made whole is not made: the launches already
      // made would share the next spawn's id.
      for (int32_t k = PfxInstanceCount - 1; k >= 0; k--)
        if (PfxInstances[k]->id == id) PFX_RemoveInstanceAt(k);
      return 0;
    }
    in->id = id;
    in->effect = effect;
    in->launch = &effect->launches[i];
    // The first launch also waits for the update: a delay of 0 fires at the next PFX_Update, not
    // here.
    in->timer = in->launch->delay;
    in->launches = 0;
    in->owner = nullptr;
    in->position = position;
    in->up = up;
    in->direction = direction;
    VEC_Orthonormalise(in->up, in->direction);
    PfxInstances[PfxInstanceCount++] = in;
  }
  // The id moves on only after a whole spawn, and wraps to 1 because 0 stands for no effect.
  PfxNextId = PfxNextId == INT_MAX ? 1 : PfxNextId + 1;
  return id;
}

// Both lists are searched, since some launches may already have become emitters while others wait;
// later launches hand the owner on to their emitters. Id 0 is ignored, so the result of a failed
// spawn can be passed straight in. A null owner lets go of the object.
void PFX_Attach(int32_t id, Object* owner) {
  if (id == 0) return;
  for (int32_t i = 0; i < PfxInstanceCount; i++)
    if (PfxInstances[i]->id == id) PfxInstances[i]->owner = owner;
  for (int32_t i = 0; i < PfxEmitterCount; i++)
    if (PfxEmitters[i]->id == id) PfxEmitters[i]->owner = owner;
}

// A new emitter of a type, not yet placed; none when the list is full.
static Emitter* PFX_InitEmitter(const ParticleEffect* effect, int32_t type, int32_t id, Colour colour) {
  if (PfxEmitterCount >= PFX_MAX_EMITTERS) return nullptr;
  Emitter* e = PfxEmitterPool.Take();
  if (!e) return nullptr;
  const EmitterDef& def = effect->emitters[type];
  e->id = id;
  e->effect = effect;
  e->type = &def;
  e->age = 0.0f;
  // The second argument is the width of the range, not its upper end.
  e->lifetime = MATH_RandFloat(def.lifeMin, def.lifeSpread);
  e->normalisedAge = 0.0f;
  e->nextSpawn = 0.0f;
  e->colour = colour;
  e->position = Vector{0.0f, 0.0f, 0.0f};
  e->forward = Vector{0.0f, 1.0f, 0.0f};
  e->up = Vector{0.0f, 0.0f, 1.0f};
  e->owner = nullptr;
  e->carrier = nullptr;
  PfxEmitters[PfxEmitterCount++] = e;
  return e;
}

// At a particle: up along its flight, forward as near (0.1, 0.8, 0.1) as
// that allows. A particle at rest points the emitter up the world.
static void PFX_EmitterFromParticle(Emitter* e, const Particle* p) {
  e->position = p->position;
  e->up = p->velocity;
  if (VEC_Length(e->up) == 0.0f) e->up = Vector{0.0f, 0.0f, 1.0f};
  e->forward = Vector{0.1f, 0.8f, 0.1f};
  VEC_Orthonormalise(e->up, e->forward);
}

// An emitter started by a particle at birth (carried), mid-life or death.
static void PFX_EmitterAtParticle(Particle* p, int32_t type, bool carried) {
  // The particle's id is passed on, so removing the spawn also finds emitters started this way.
  // The colour is a copy, refreshed later only for a riding emitter.
  Emitter* e = PFX_InitEmitter(p->effect, type, p->id, p->colour);
  if (!e) return;
  PFX_EmitterFromParticle(e, p);
  if (carried) {
    e->carrier = p;
    p->carried++;
  }
}

// Spawn offset from the emitter's centre (not turned with the emitter).
static Vector PFX_EmitterOffset(const EmitterDef& def, float s) {
  float ex = PFX_EvalChannel(def.extent, 0, s), ey = PFX_EvalChannel(def.extent, 1, s),
        ez = PFX_EvalChannel(def.extent, 2, s);
  if (def.uniform) {
    // One draw scales all three extents, which keeps their proportions: 4, 2, 2 with k = 0.5
    // become 2, 1, 1.
    const float k = MATH_RandFloat(0.0f, 1.0f);
    ex *= k;
    ey *= k;
    ez *= k;
  }
  Vector o{0.0f, 0.0f, 0.0f};
  if (def.shape == PFX_SHAPE_SPHERE) {
    VEC_Random(o, MATH_RandFloat(0.01f, 0.99f));
    o.x *= ex;
    o.y *= ey;
    o.z *= ez;
  } else if (def.shape == PFX_SHAPE_BOX) {
    // Start and width again: an extent of 3 gives -3 to 3. A shape that is neither sphere nor box
    // leaves the offset at zero, the emitter's centre.
    o.x = MATH_RandFloat(-ex, 2.0f * ex);
    o.y = MATH_RandFloat(-ey, 2.0f * ey);
    o.z = MATH_RandFloat(-ez, 2.0f * ez);
  }
  return o;
}

static float PFX_EmitterSpeed(const EmitterDef& def, float s) { return PFX_Eval(def.speed, s); }

static Vector PFX_EmitterVelocity(const EmitterDef& def, float s) {
  Vector v;
  float d = PFX_EvalChannel(def.spread, 0, s);
  // A direction of 0.2 with a spread of 0.1 gives 0.1 to 0.3 on this axis. The final SetLength
  // replaces the length, so the spread alters the heading and not the speed.
  v.x = PFX_EvalChannel(def.direction, 0, s) + MATH_RandFloat(-d, 2.0f * d);
  d = PFX_EvalChannel(def.spread, 1, s);
  v.y = PFX_EvalChannel(def.direction, 1, s) + MATH_RandFloat(-d, 2.0f * d);
  d = PFX_EvalChannel(def.spread, 2, s);
  v.z = PFX_EvalChannel(def.direction, 2, s) + MATH_RandFloat(-d, 2.0f * d);
  return VEC_SetLength(v, PFX_EmitterSpeed(def, s));
}

// A frame between first and last; every frame can come up.
static int32_t PFX_RandomFrame(const ParticleDef& t) {
  // The second argument is a count, hence the + 1: frames 4 to 7 are four choices.
  return MATH_RandInt(t.firstFrame, t.lastFrame - t.firstFrame + 1);
}

// The emitter's curves are read at s, the spawn's own place in the emitter's life, so several
// particles made in one frame can get different values.
static void PFX_InitParticle(Emitter* e, float s) {
  const EmitterDef& def = *e->type;
  // Any listed type can come up (the draw covers the whole list).
  const ParticleDef* type = &e->effect->particles[def.types[MATH_RandInt(0, def.typeCount)]];
  Particle* p = PfxParticlePool.Take();
  if (!p) return;
  p->effect = e->effect;
  p->type = type;
  p->lifetime = PFX_Eval(def.lifetime, s);
  p->age = 0.0f;
  p->normalisedAge = 0.001f;
  p->frame = 0;
  p->frameTimer = 0.0f;
  p->objectLink = nullptr;
  p->carried = 0;
  p->sizeFactor = PFX_Eval(def.size, s);
  p->angle = MATH_RandFloat(0.0f, MATH_TWO_PI);
  p->spin = PFX_Eval(def.spin, s);
  p->id = e->id;
  // Read once and kept for life: it fixes where this particle sits between the type's low and high
  // colour curves, so its colour does not jump between frames.
  p->colourMix = PFX_Eval(def.mix, s);
  p->colour = e->colour;

  const Vector o = PFX_EmitterOffset(def, s);
  Vector v = o;
  // Outward particles fly along their own offset from the centre; the others take the keyed
  // direction and its spread.
  if (def.outward) VEC_SetLength(v, PFX_EmitterSpeed(def, s));
  else v = PFX_EmitterVelocity(def, s);
  p->position = e->position;
  VEC_Add(p->position, o);
  // The velocity is turned by the emitter's axes, while the offset was added above as it stands. A
  // copy of up is passed, so the emitter's own axis stays untouched.
  Matrix m;
  Vector up = e->up;
  MAT_FromAxes(m, e->forward, up);
  MAT_ApplyToPoint(m, v, p->velocity);

  if (type->frameMode == PFX_FRAME_LIFE) p->frame = type->firstFrame;
  else if (type->frameMode == PFX_FRAME_RANDOM || type->frameMode == PFX_FRAME_CYCLE ||
           type->frameMode == PFX_FRAME_SHUFFLE)
    p->frame = PFX_RandomFrame(*type);

  PfxParticles[PfxParticleCount++] = p;
  // A trigger of exactly 0 starts a riding emitter at birth. Later triggers are left to
  // PFX_UpdateParticles, which treats exactly 1 as death.
  for (int32_t k = 0; k < type->attachCount; k++)
    if (type->trigger[k] == 0.0f) PFX_EmitterAtParticle(p, type->attach[k], true);
}

/*---- one frame ----*/

static bool PFX_OwnerDying(const Object* owner) { return owner && owner->state == OBJ_STATE_DYING; }

static void PFX_TakeOwnerFrame(const Object* owner, Vector& position, Vector& direction, Vector& up) {
  position = owner->transform.position;
  direction = owner->transform.direction;
  up = owner->transform.up;
}

static void PFX_UpdateInstances(float dt) {
  // The index moves on only when the entry stays, since a removal puts another instance at i.
  for (int32_t i = 0; i < PfxInstanceCount;) {
    EffectInstance* in = PfxInstances[i];
    if (PFX_OwnerDying(in->owner)) {
      PFX_RemoveInstanceAt(i);
      continue;
    }
    in->timer -= dt;
    if (in->timer <= 0.0f) {
      const EffectLaunch& l = *in->launch;
      // The owner's frame is read at the moment of launch, so an object that moved during the
      // delay launches from where it is now.
      if (in->owner) PFX_TakeOwnerFrame(in->owner, in->position, in->direction, in->up);
      Colour colour{l.blue, l.green, l.red, 255};
      Emitter* e = PFX_InitEmitter(in->effect, l.emitter, in->id, colour);
      if (e) {
        e->position = l.offset;
        e->forward = l.direction;
        e->up = l.up;
        VEC_Orthonormalise(e->up, e->forward);
        e->owner = in->owner;
        // Into the world: turned with the effect's axes, then placed at it.
        Matrix m;
        Vector up = in->up;
        MAT_FromAxes(m, in->direction, up);
        MAT_ApplyToPoint(m, e->position, e->position);
        MAT_ApplyToPoint(m, e->forward, e->forward);
        MAT_ApplyToPoint(m, e->up, e->up);
        VEC_Add(e->position, in->position);
      }
      // The repeat count is on top of the first launch: repeat 2 makes three launches and then the
      // instance goes. A launch counts even when there was no room for its emitter, and at most
      // one is made per update.
      if (in->launches < l.repeat) {
        in->launches++;
        in->timer = l.interval;
      } else {
        PFX_RemoveInstanceAt(i);
        continue;
      }
    }
    i++;
  }
}

static void PFX_UpdateEmitters(float dt) {
  // The count is read each time round: emitters that particles start at
  // birth are stepped in this same pass.
  for (int32_t i = 0; i < PfxEmitterCount;) {
    Emitter* e = PfxEmitters[i];
    // A lifetime of 0 marks a burst, which has no span to divide by.
    if (e->lifetime == 0.0f) {
      e->normalisedAge = 0.0f;
    } else {
      if (e->age > e->lifetime) e->age = e->lifetime;
      e->normalisedAge = e->age / e->lifetime;
    }
    // A carrier takes precedence over an owner. The emitter runs on the particle's age and
    // lifetime, overwriting its own count, while nextSpawn stays its own.
    if (e->carrier) {
      const Particle* p = e->carrier;
      PFX_EmitterFromParticle(e, p);
      e->colour = p->colour;
      e->age = p->age;
      e->lifetime = p->lifetime;
      e->normalisedAge = p->normalisedAge;
    } else if (e->owner) {
      PFX_TakeOwnerFrame(e->owner, e->position, e->forward, e->up);
    }

    const EmitterDef& def = *e->type;
    float rate = PFX_Eval(def.rate, e->normalisedAge);
    bool spawns = true;
    if (e->lifetime == 0.0f) {
      // A burst makes at least one particle, whatever its rate curve says.
      if (rate < 1.0f) rate = 1.0f;
    } else if (!(rate > 0.0f)) {
      spawns = false;
    }
    if (spawns) {
      const float interval = 1.0f / rate;
      // A burst sets its clock back by one whole unit, so the loop makes about rate particles at
      // once. Rate 8 gives an interval of 0.125 and a start of -1 at age 0; eight steps bring the
      // clock to 0, and s falls from 1 to 0.125 on the way.
      if (e->lifetime == 0.0f) e->nextSpawn = e->age - rate * interval;
      int32_t made = 0;
      // Catches up on the time passed and keeps the remainder. At rate 10 with age 0.25 and
      // nextSpawn 0, two particles are made for times 0 and 0.1; nextSpawn stops at 0.2 and the
      // last 0.05 counts towards the next one.
      while (e->age >= e->nextSpawn + interval) {
        if (++made > PFX_MAX_SPAWNS_A_STEP) {
          e->nextSpawn = e->age;   // the backlog is dropped, not carried
          break;
        }
        const float s = e->lifetime != 0.0f ? e->nextSpawn / e->lifetime : -e->nextSpawn / (interval * rate);
        e->normalisedAge = s;
        // The clock advances below even when no particle is made, so time spent at the limit does
        // not build up into a burst once there is room.
        if (PfxParticleCount < PfxParticleLimit && def.typeCount > 0) PFX_InitParticle(e, s);
        e->nextSpawn += interval;
      }
    }

    e->age += dt;
    // The test comes after spawning, so a burst gets its one pass: its age then exceeds 0 and it
    // is removed. An owner's death likewise ends the emitter after this pass.
    if (e->age > e->lifetime || PFX_OwnerDying(e->owner)) {
      PFX_RemoveEmitterAt(i);
      continue;
    }
    i++;
  }
}

static void PFX_ParticleColour(Particle* p, float n) {
  const ParticleDef& t = *p->type;
  const float mix = p->colourMix;
  float lo[4] = {0.0f, 0.0f, 0.0f, 0.0f}, hi[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Channels 0 to 2 are then neither computed nor written, and the particle keeps the colour
  // copied from its emitter.
  const int first = t.emitterColour ? 3 : 0;   // with the emitter's colour only alpha
  if (t.low.count > 0) {
    // The low and high curves have key times of their own, so each needs its own search. A curve
    // without keys counts as 0.
    const PfxKey k = PFX_FindKey(n, t.low.count, t.low.times);
    for (int c = first; c < 4; c++) lo[c] = PFX_At(k, t.low.values[c]);
  }
  if (t.high.count > 0) {
    const PfxKey k = PFX_FindKey(n, t.high.count, t.high.times);
    for (int c = first; c < 4; c++) hi[c] = PFX_At(k, t.high.values[c]);
  }
  uint8_t out[4];
  // With low 0.2, high 0.6 and a mix of 0.5 the channel becomes 0.4 before it is turned into a
  // byte.
  for (int c = first; c < 4; c++) out[c] = COLOUR_Byte(lo[c] + (hi[c] - lo[c]) * mix);
  if (!t.emitterColour) {
    p->colour.r = out[0];
    p->colour.g = out[1];
    p->colour.b = out[2];
  }
  p->colour.a = out[3];
}

static void PFX_ParticleFrame(Particle* p, float dt, float n) {
  const ParticleDef& t = *p->type;
  switch (t.frameMode) {
    case PFX_FRAME_LIFE:
      // Spreads the frames evenly over the life: frames 4 to 7 at n = 0.5 give 4 + 2 = 6. The
      // clamp keeps rounding near the end of life from stepping past the last frame.
      p->frame = t.firstFrame + (int32_t)((float)(t.lastFrame - t.firstFrame + 1) * n);
      if (p->frame > t.lastFrame) p->frame = t.lastFrame;
      break;
    case PFX_FRAME_CYCLE:
    case PFX_FRAME_SHUFFLE: {
      p->frameTimer += dt;
      if (!(p->frameTimer > t.frameTime)) break;
      // The time left over is kept, but the picture changes at most once per update, however long
      // dt is.
      p->frameTimer -= t.frameTime;
      int32_t next = t.frameMode == PFX_FRAME_CYCLE ? p->frame + 1 : PFX_RandomFrame(t);
      // A shuffle that draws the frame already shown takes the following one, so the picture
      // changes whenever there is more than one frame. Past the last frame it wraps to the first.
      if (t.frameMode == PFX_FRAME_SHUFFLE && next == p->frame) next = p->frame + 1;
      p->frame = next > t.lastFrame ? t.firstFrame : next;
      break;
    }
    default: break;
  }
}

// The records are spread over the pool; the passes fetch a few ahead.
static inline void PFX_FetchAhead(int32_t i) {
  // The bound matters: entries past the count are stale. The prefetch is only a hint and changes
  // no result.
  if (i + 4 < PfxParticleCount) __builtin_prefetch(PfxParticles[i + 4]);
}

static void PFX_UpdateParticles(float dt) {
  for (int32_t i = 0; i < PfxParticleCount;) {
    PFX_FetchAhead(i);
    Particle* p = PfxParticles[i];
    const ParticleDef& t = *p->type;
    p->age += dt;
    // Dying comes before the division below, so a particle with a lifetime of 0 goes here and
    // never reaches it.
    if (p->age >= p->lifetime) {
      // Emitters started at death are not carried, because the particle's record is released just
      // below.
      for (int32_t k = 0; k < t.attachCount; k++)
        if (t.trigger[k] == 1.0f) PFX_EmitterAtParticle(p, t.attach[k], false);
      if (p->objectLink) p->objectLink->effectLink = 0;
      PFX_RemoveParticleAt(i);   // its riders end at their next update
      continue;
    }
    const float n = p->age / p->lifetime;
    // Fires for triggers after the old age and up to the new one, so each fires once: 0.5 fires on
    // the step from 0.48 to 0.51 and not on the next. The old age must therefore be replaced only
    // after this loop.
    for (int32_t k = 0; k < t.attachCount; k++)
      if (t.trigger[k] > p->normalisedAge && t.trigger[k] <= n) PFX_EmitterAtParticle(p, t.attach[k], false);
    p->normalisedAge = n;
    p->angle += dt * PFX_EvalChannel(t.spinScale, 0, n) * p->spin;
    if (t.drag > 0.0f) {
      Vector loss = p->velocity;
      // A smaller drag value brakes harder: drag 2 with dt 0.1 takes away 5 percent of the
      // velocity.
      VEC_Scale(loss, dt / t.drag);
      p->velocity.x -= loss.x;
      p->velocity.y -= loss.y;
      p->velocity.z -= loss.z;
    }
    // Velocity is changed before the position is moved, so drag and gravity already count in this
    // frame's step. A negative gravity makes particles rise.
    p->velocity.z -= dt * t.gravity;
    p->position.x += p->velocity.x * dt;
    p->position.y += p->velocity.y * dt;
    p->position.z += p->velocity.z * dt;
    PFX_ParticleColour(p, n);
    PFX_ParticleFrame(p, dt, n);
    i++;
  }
}

void PFX_Update(float dt) {
  if (dt == 0.0f) return;
  OBJ_Current = nullptr;
  // The order lets a launch act within one frame: its emitter is stepped next, and the particles
  // that makes are then moved. Emitters started in the particle pass wait for the next frame.
  PFX_UpdateInstances(dt);
  PFX_UpdateEmitters(dt);
  PFX_UpdateParticles(dt);
}

/*---- stopping ----*/

void PFX_Remove(int32_t id, bool keepParticles) {
  // Walking backwards is what makes removal in the loop work: the pointer moved into the gap comes
  // from the end, which has already been checked.
  for (int32_t i = PfxInstanceCount - 1; i >= 0; i--)
    if (PfxInstances[i]->id == id) PFX_RemoveInstanceAt(i);
  for (int32_t i = PfxEmitterCount - 1; i >= 0; i--)
    if (PfxEmitters[i]->id == id) PFX_RemoveEmitterAt(i);
  if (keepParticles) return;
  for (int32_t i = PfxParticleCount - 1; i >= 0; i--)
    if (PfxParticles[i]->id == id) PFX_RemoveParticleAt(i);
}

void PFX_StopEffect(int32_t row, bool keepParticles) {
  const ParticleEffect* effect = PFX_Get(row);
  if (!effect) return;
  // The effect is found through its pending launches alone; each hit removes the whole spawn by
  // id, emitters included.
  for (int32_t i = PfxInstanceCount - 1; i >= 0; i--) {
    if (i >= PfxInstanceCount) continue;   // an earlier removal took more than one
    if (PfxInstances[i]->effect == effect) PFX_Remove(PfxInstances[i]->id, keepParticles);
  }
}

void PFX_StopForObject(Object* obj) {
  if (!obj) return;
  for (int32_t i = PfxInstanceCount - 1; i >= 0; i--) {
    if (i >= PfxInstanceCount) continue;
    if (PfxInstances[i]->owner == obj) PFX_Remove(PfxInstances[i]->id, true);
  }
  // Emitters of spawns whose launches are all made still follow it.
  for (int32_t i = PfxEmitterCount - 1; i >= 0; i--) {
    if (i >= PfxEmitterCount) continue;
    if (PfxEmitters[i]->owner == obj) PFX_Remove(PfxEmitters[i]->id, true);
  }
  // A particle writes to its linked object when it dies, so the link must be gone before the
  // object is.
  for (int32_t i = 0; i < PfxParticleCount; i++)
    if (PfxParticles[i]->objectLink == obj) PfxParticles[i]->objectLink = nullptr;
}

void PFX_FreeAll() { PFX_EmptyLists(); }

/*---- the renderer ----*/

int32_t PFX_AtlasColumns(float cellWidth) {
  // A cell of no width, or one wider than the texture, is the whole texture.
  if (!(cellWidth > 0.0f)) return 1;
  // The small addition makes up for rounded cell widths: 0.33334 gives 2.99994, which would be cut
  // to 2 columns, but with it becomes 3.
  const float c = 1.0f / cellWidth + 0.001f;
  // Tested as a float, because a tiny width gives a value too large to convert to an integer.
  if (!(c < (float)PFX_MAX_FRAME + 1.0f)) return PFX_MAX_FRAME + 1;
  const int32_t columns = (int32_t)c;
  return columns < 1 ? 1 : columns;
}

void PFX_Render() {
  // A camera up that is not square to the view would squash the quads.
  Vector f = ViewCamera.direction, u = ViewCamera.up, r;
  VEC_Orthonormalise(f, u);
  VEC_Cross(f, r, u);
  const Vector normal{-f.x, -f.y, -f.z};

  // The queue is looked up only when the material changes from one particle to the next. Particles
  // whose material gives no quad queue are skipped.
  int32_t material = -1;
  MRM_QuadPNCT* queue = nullptr;
  PNCT_Vect c[4];
  for (PNCT_Vect& v : c) {
    v.nx = normal.x;
    v.ny = normal.y;
    v.nz = normal.z;
  }
  for (int32_t i = 0; i < PfxParticleCount; i++) {
    PFX_FetchAhead(i);
    const Particle* p = PfxParticles[i];
    const ParticleDef& t = *p->type;
    if (t.material != material) {
      material = t.material;
      queue = MTL_GetQuadPNCT(material);
    }
    if (!queue) continue;

    const float cw = t.cellWidth > 0.0f ? t.cellWidth : 1.0f;
    const float ch = t.cellHeight > 0.0f ? t.cellHeight : 1.0f;
    // Frames run along the rows: frame 5 in an atlas of 4 columns is column 1, row 1, and with
    // cells 0.25 wide it covers u from 0.25 to 0.5.
    const int32_t column = p->frame % t.columns, row = p->frame / t.columns;
    const float uL = (float)column * cw, uR = (float)(column + 1) * cw;
    const float vT = (float)row * ch, vB = (float)(row + 1) * ch;

    // The camera's up and right turned about the view axis by the angle.
    const float ca = cosf(p->angle), sa = sinf(p->angle);
    // The factor counts twice, so a factor of 2 makes the quad four times as large. The corners
    // lie h to either side of the centre, so a side is 2h long.
    const float h = PFX_EvalChannel(t.size, 0, p->normalisedAge) * p->sizeFactor * p->sizeFactor;
    const Vector up{(ca * u.x + sa * r.x) * h, (ca * u.y + sa * r.y) * h, (ca * u.z + sa * r.z) * h};
    const Vector right{(ca * r.x - sa * u.x) * h, (ca * r.y - sa * u.y) * h, (ca * r.z - sa * u.z) * h};
    const Vector& q = p->position;
    auto corner = [&](PNCT_Vect& v, float sr, float su, float tu, float tv) {
      v.x = q.x + sr * right.x + su * up.x;
      v.y = q.y + sr * right.y + su * up.y;
      v.z = q.z + sr * right.z + su * up.z;
      v.colour = p->colour;
      v.u = tu;
      v.v = tv;
    };
    // The corners go in two rows, left then right along each, and not round the outline. The
    // corner on the negative side of both axes takes the cell's uL and vT.
    corner(c[0], -1.0f, -1.0f, uL, vT);
    corner(c[1], 1.0f, -1.0f, uR, vT);
    corner(c[2], -1.0f, 1.0f, uL, vB);
    corner(c[3], 1.0f, 1.0f, uR, vB);
    queue->AddQuad(c[0], c[1], c[2], c[3]);
  }
}
