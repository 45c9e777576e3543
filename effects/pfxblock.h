// Particle-effect blocks (PFX items): the stored layout and its reading into
// the effect records the particle system runs. A block's pointer fields and
// curve arrays are found by walking it with a cursor; every record, count,
// index and array is checked against the block's size while it is read, and
// a block that fails is refused whole. The records keep copies of the
// numbers, so nothing reads the block after it has been read once.
#pragma once
#include <cstdint>
#include <vector>

#include "render/vec.h"

constexpr int32_t PFX_MAX_RECORDS = 20;        // launches, emitter types, particle types: each at most
constexpr int32_t PFX_MAX_TYPES = 10;          // particle types an emitter type chooses from
constexpr int32_t PFX_MAX_ATTACHMENTS = 4;     // emitters a particle type starts
constexpr int32_t PFX_TEXTURE_NAME_SIZE = 32;  // at most 31 characters
constexpr int32_t PFX_MAX_FRAME = 1023;        // atlas frames 0..1023

// Sizes and field offsets of the stored records (bytes).
enum : int32_t {
  PFX_HEADER_SIZE = 252,
  PFX_AT_EMITTER_COUNT = 240, PFX_AT_PARTICLE_COUNT = 244, PFX_AT_LAUNCH_COUNT = 248,

  PFX_LAUNCH_SIZE = 100,
  PFX_LA_DELAY = 36, PFX_LA_EMITTER = 40, PFX_LA_INTERVAL = 44, PFX_LA_REPEAT = 48,
  PFX_LA_OFFSET = 52, PFX_LA_DIRECTION = 64, PFX_LA_UP = 76, PFX_LA_RED = 88, PFX_LA_GREEN = 92, PFX_LA_BLUE = 96,

  PFX_EMITTER_SIZE = 256,
  PFX_EM_SHAPE = 36, PFX_EM_LIFE_MIN = 40, PFX_EM_LIFE_SPREAD = 44, PFX_EM_TYPE_COUNT = 48, PFX_EM_TYPES = 52,
  PFX_EM_OUTWARD = 92, PFX_EM_UNIFORM = 93,
  PFX_EM_RATE = 96, PFX_EM_LIFETIME = 112, PFX_EM_SIZE = 128, PFX_EM_SPIN = 144, PFX_EM_MIX = 160,
  PFX_EM_EXTENT = 176, PFX_EM_DIRECTION = 196, PFX_EM_SPREAD = 216, PFX_EM_SPEED = 236,

  PFX_PARTICLE_SIZE = 220,
  PFX_PA_ATTACH_COUNT = 40, PFX_PA_ATTACH = 44, PFX_PA_TRIGGERS = 60, PFX_PA_GRAVITY = 76, PFX_PA_DRAG = 80,
  PFX_PA_EMITTER_COLOUR = 84, PFX_PA_SIZE = 88, PFX_PA_SPIN_SCALE = 100, PFX_PA_LOW = 112, PFX_PA_HIGH = 136,
  PFX_PA_TEXTURE = 160, PFX_PA_CELL_W = 192, PFX_PA_CELL_H = 196, PFX_PA_FIRST = 200, PFX_PA_LAST = 204,
  PFX_PA_FRAME_MODE = 208, PFX_PA_FRAME_TIME = 212,
};

enum : int32_t { PFX_SHAPE_SPHERE = 0, PFX_SHAPE_BOX = 1 };
enum : int32_t { PFX_FRAME_RANDOM = 0, PFX_FRAME_LIFE = 1, PFX_FRAME_CYCLE = 2, PFX_FRAME_SHUFFLE = 3 };

// A keyed curve: count key times with one array of values per channel at
// those times. Curves of emitter types have a low and a high channel (a
// random value between the two), extents and directions x, y and z, colours
// red, green, blue and alpha. The arrays point into the effect's own copy.
template <int N>
struct KeyCurveN {
  int32_t      count = 0;
  const float* times = nullptr;
  const float* values[N] = {};
};
using KeyCurve = KeyCurveN<2>;    // low, high (high none: no spread)
using KeyCurve1 = KeyCurveN<1>;   // one value
using KeyCurve3 = KeyCurveN<3>;   // x, y, z
using KeyCurve4 = KeyCurveN<4>;   // red, green, blue, alpha (0..1)

// When and where an emitter starts.
struct EffectLaunch {
  float   delay;          // seconds to the first launch
  int32_t emitter;        // emitter type, 0-based
  float   interval;       // seconds between further launches
  int32_t repeat;         // further launches after the first
  Vector  offset, direction, up;   // in the effect's frame
  uint8_t red, green, blue;
};

// How an emitter spawns particles; its curves run over the emitter's life.
struct EmitterDef {
  int32_t   shape;        // PFX_SHAPE_*; others spawn at the centre
  float     lifeMin, lifeSpread;   // both 0: a one-shot burst
  int32_t   typeCount;    // 0..10
  int32_t   types[PFX_MAX_TYPES];  // particle types, 0-based
  uint8_t   outward;      // particles fly out along their spawn offset
  uint8_t   uniform;      // one random factor scales the extent on all axes
  KeyCurve  rate, lifetime, size, spin, mix, speed;
  KeyCurve3 extent, direction, spread;
};

// How a particle moves and looks; its curves run over the particle's life.
struct ParticleDef {
  int32_t   attachCount;  // 0..4
  int32_t   attach[PFX_MAX_ATTACHMENTS];     // emitter types, 0-based
  float     trigger[PFX_MAX_ATTACHMENTS];    // 0 at birth (carried), 1 at death, between: at that age
  float     gravity;      // units a second squared along -z
  float     drag;         // seconds; 0 or less: no drag
  uint8_t   emitterColour;   // red, green, blue come from the emitter
  KeyCurve1 size, spinScale;
  KeyCurve4 low, high;
  char      texture[PFX_TEXTURE_NAME_SIZE];
  int32_t   material;     // set when the effect is registered
  float     cellWidth, cellHeight;   // atlas cell, fractions of the texture
  int32_t   columns;      // of the atlas; set when the effect is registered
  int32_t   firstFrame, lastFrame;   // 0..1023, first <= last
  int32_t   frameMode;    // PFX_FRAME_*; others keep frame 0
  float     frameTime;    // seconds, modes 2 and 3
};

// One effect read from a block. The curves point into 'numbers', so a
// record is never copied.
struct ParticleEffect {
  int32_t      launchCount = 0, emitterCount = 0, particleCount = 0;
  EffectLaunch launches[PFX_MAX_RECORDS] = {};
  EmitterDef   emitters[PFX_MAX_RECORDS] = {};
  ParticleDef  particles[PFX_MAX_RECORDS] = {};
  std::vector<float> numbers;   // every curve's times and values

  ParticleEffect() = default;
  ParticleEffect(const ParticleEffect&) = delete;
  ParticleEffect& operator=(const ParticleEffect&) = delete;
};

// Reads a block into out. False with a short reason (and out unusable) for
// a block that is too short for its counts, has a count or index out of
// range, a curve or extra data past its end, or a number that is not finite.
bool PFX_ReadBlock(const uint8_t* block, int32_t size, ParticleEffect* out, const char** reason);
