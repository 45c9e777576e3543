// Particle effects: the table of effects read from the archive's PFX items,
// the run time that spawns them (pending launches, emitters, particles) and
// the renderer that queues every particle as a camera-facing quad on its
// material. The frame steps them with the scaled frame seconds in the world
// update (PFX_Update) and draws them in the world draw (PFX_Render).
#pragma once
#include <cstdint>

#include "effects/pfxblock.h"
#include "render/vec.h"

struct Object;

constexpr int32_t PFX_TABLE_ROWS = 50;         // rows 1..49; 0 means no effect
constexpr int32_t PFX_NAME_SIZE = 32;          // at most 31 characters
constexpr int32_t PFX_MAX_INSTANCES = 49;      // pending launches
constexpr int32_t PFX_MAX_EMITTERS = 100;
constexpr int32_t PFX_MAX_PARTICLES = 2000;    // live particles the game allows
constexpr int32_t PFX_POOL_CAPACITY = 8192;    // records the particle pool holds
// A rate too high for its interval to advance the spawn clock would spawn
// for ever; an emitter spawns at most this many times a frame.
constexpr int32_t PFX_MAX_SPAWNS_A_STEP = 4096;

/*---- the effect table ----*/

struct EffectSlot {
  char            name[PFX_NAME_SIZE];   // empty: free
  ParticleEffect* effect;
};
extern EffectSlot EffectSlots[PFX_TABLE_ROWS];

// Game start: every row empty, the live lists empty, next id 1.
void    PFX_Reset();
// Reads the block and registers it under the name; the bytes stay the
// caller's. A name already registered keeps its first effect and gives its
// row. 0 for a refused block (logged), a name that does not fit or a full table.
int32_t PFX_Register(const char* name, const uint8_t* block, int32_t size);
int32_t PFX_Find(const char* name);                 // exact; 0 when absent
const ParticleEffect* PFX_Get(int32_t row);         // none for 0 or a free row
// A fresh copy of the archive item registered under the new name; nothing
// when the item cannot be read.
void    PFX_LoadVariant(const char* cid, const char* newName);
// Every particle type of the row's effect that uses material 'from' gets 'to'.
void    PFX_SwapMaterial(int32_t row, int32_t from, int32_t to);
// A curve at t: between the first pair of keys around t, linear; outside
// the keys the nearest key's value; no keys 0. With a high channel the
// result is a fresh random value between the low and high values.
float   PFX_EvalCurve(float t, int32_t count, const float* times, const float* low, const float* high);
float   PFX_Rand01();                               // (rand & 4095) / 4095

/*---- the run time ----*/

// A pending launch of one launch record of a spawned effect.
struct EffectInstance {
  int32_t             id;
  const ParticleEffect* effect;
  const EffectLaunch* launch;
  float               timer;      // seconds to the next launch
  int32_t             launches;   // made after the first
  Vector              position, direction, up;
  Object*             owner;      // followed while set
};

struct Particle;

struct Emitter {
  int32_t           id;
  const ParticleEffect* effect;
  const EmitterDef* type;
  float             age, lifetime;   // lifetime 0: a one-shot burst
  float             normalisedAge;   // the spawn time while spawning
  float             nextSpawn;       // the last spawn on the emitter's clock
  Colour            colour;
  Vector            position, forward, up;
  Object*           owner;
  Particle*         carrier;         // the particle it rides on, else none
};

struct Particle {
  const ParticleEffect* effect;
  const ParticleDef* type;
  int32_t           id;
  Object*           objectLink;      // its effect link is cleared when the particle dies
  Vector            position, velocity;
  float             angle;           // of its quad about the view axis
  float             age, lifetime, normalisedAge;
  float             sizeFactor, spin, colourMix;
  int32_t           frame;
  float             frameTimer;
  Colour            colour;
  int32_t           carried;         // emitters riding on it
};

// The live lists: pointers with a count; a removal moves the last pointer
// into the gap. Read-only outside the module.
extern EffectInstance* PfxInstances[PFX_MAX_INSTANCES];
extern int32_t         PfxInstanceCount;
extern Emitter*        PfxEmitters[PFX_MAX_EMITTERS];
extern int32_t         PfxEmitterCount;
extern Particle*       PfxParticles[PFX_POOL_CAPACITY];
extern int32_t         PfxParticleCount;

// The spawned effect's instance id (shared by everything it makes), or 0
// for row 0 or when no pending launch could be made. Direction and up are
// the effect's forward and up axes.
int32_t PFX_Spawn(int32_t row, const Vector& position, const Vector& direction, const Vector& up);
int32_t PFX_SpawnEffect(const ParticleEffect* effect, const Vector& position, const Vector& direction,
                        const Vector& up);
// The spawn's pending launches and emitters follow the object (its position,
// direction and up) from now on, and end when it dies.
void    PFX_Attach(int32_t id, Object* owner);
// One frame of every launch, emitter and particle; nothing for dt 0.
void    PFX_Update(float dt);
// Removes the id's launches and emitters and, unless kept, its particles.
void    PFX_Remove(int32_t id, bool keepParticles);
// PFX_Remove of every pending launch of the row's effect.
void    PFX_StopEffect(int32_t row, bool keepParticles);
// An object is going: what follows it is removed (its particles fly on),
// and no particle keeps naming it.
void    PFX_StopForObject(Object* obj);
// Every record released; next id 1 (board start and level end).
void    PFX_FreeAll();
// The game allows PFX_MAX_PARTICLES; tests and benchmarks may raise it up
// to the pool's capacity. Gives the limit now in force.
int32_t PFX_SetParticleLimit(int32_t limit);

/*---- the renderer ----*/

// Queues one camera-facing quad per live particle on its type's material,
// when that is a world-quad material.
void    PFX_Render();
// Columns of an atlas whose cells are cellWidth wide (at least 1).
int32_t PFX_AtlasColumns(float cellWidth);
