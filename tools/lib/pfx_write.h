// Particle-effect blocks (PFX) from an effect in memory or from a readable
// text description. The layout is the game's (effects/pfxblock.h): the
// header with its counts, the launch, emitter and particle records, then
// every curve's arrays in the order the game walks them.
//
// Description: sections of lines, '#' starts a comment, numbers without the
// locale. Emitter and particle types are named; launches and attachments
// refer to them by name, wherever in the text they are defined.
//
//   emitter NAME                     how an emitter spawns (curves over its life)
//     shape sphere | box
//     burst                          a one-shot burst (the default)
//     lifetime MIN [SPREAD]          seconds: MIN + SPREAD x random
//     types NAME...                  particle types chosen from (at most 10)
//     outward                        particles fly out along their offset
//     uniform                        one random factor scales the whole extent
//     rate | life | size | spin | mix | speed  CURVE     low and high
//     extent | direction | spread  CURVE3                x y z
//   end
//   particle NAME                    how a particle looks (curves over its life)
//     texture TEXTURE_CID
//     atlas CELLW CELLH FIRST LAST [random | life | cycle | shuffle [FRAMETIME]]
//     gravity G                      units a second squared, down z
//     drag SECONDS
//     emittercolour                  red, green, blue from the launch
//     attach EMITTER birth | death | AGE       at most 4
//     size | spinscale  CURVE1
//     colour  CURVE4                 red green blue alpha, 0..1 (low)
//     colourhigh  CURVE4             (high; the low curve when not given)
//   end
//   launch                           one emitter start (at most 20)
//     emitter NAME
//     delay SECONDS
//     repeat COUNT INTERVAL          further launches
//     offset | direction | up  X Y Z
//     colour R G B                   0..255
//   end
//
// A curve is either constant (its values alone: "rate 16", "rate 10 20",
// "extent 1 1 0.5") or keys separated by '|', each key a time followed by
// its values: "size 0 0.2 | 0.3 0.5 | 1 0". For low/high curves the high
// value of a key may be left out (it is then the low value).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A curve: one time and N values a key.
template <int N>
struct PfxwCurve {
  std::vector<float>                times;
  std::vector<std::array<float, N>> values;
};

struct PfxwLaunch {
  std::string emitter;
  float       delay = 0, interval = 0;
  int32_t     repeat = 0;
  float       offset[3] = {0, 0, 0}, direction[3] = {0, 1, 0}, up[3] = {0, 0, 1};
  int32_t     colour[3] = {255, 255, 255};
};

struct PfxwEmitter {
  std::string              name;
  int32_t                  shape = 0;            // 0 sphere, 1 box
  float                    lifeMin = 0, lifeSpread = 0;
  std::vector<std::string> types;
  bool                     outward = false, uniform = false;
  PfxwCurve<2>             rate, life, size, spin, mix, speed;
  PfxwCurve<3>             extent, direction, spread;
};

struct PfxwAttach {
  std::string emitter;
  float       trigger = 0;   // 0 birth, 1 death, between: at that age
};

struct PfxwParticle {
  std::string             name;
  std::string             texture;
  float                   cellWidth = 1, cellHeight = 1;
  int32_t                 firstFrame = 0, lastFrame = 0, frameMode = 0;
  float                   frameTime = 0;
  float                   gravity = 0, drag = 0;
  bool                    emitterColour = false;
  std::vector<PfxwAttach> attach;
  PfxwCurve<1>            size, spinScale;
  PfxwCurve<4>            low, high;
};

struct PfxwEffect {
  std::vector<PfxwLaunch>   launches;
  std::vector<PfxwEmitter>  emitters;
  std::vector<PfxwParticle> particles;
};

// The curves a section leaves out.
void PFXW_Defaults(PfxwEmitter* emitter);
void PFXW_Defaults(PfxwParticle* particle);

// The block's bytes; false and a reason for an effect the game would refuse
// (too many records, an unknown name, frames out of range, a curve with no
// keys or keys out of order, a number that is not finite).
bool PFXW_Build(const PfxwEffect& effect, std::vector<uint8_t>* out, std::string* error);
// A description into an effect; false with a message naming the line.
bool PFXW_Parse(std::string_view description, PfxwEffect* effect, std::string* error);
