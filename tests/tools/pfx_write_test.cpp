// The particle-effect writer: descriptions become blocks of the game's
// layout (sizes, counts and the order of the arrays), curves in both their
// forms, and every mistake refused with its line or its record named.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "effects/pfxblock.h"
#include "tools/lib/pfx_write.h"

namespace {

// Copies four bytes out instead of casting the pointer, so an offset need not be aligned and no
// aliasing rule is broken. The value comes out in the host's byte order. Nothing checks the range:
// at + 4 must not pass the end of b.
int32_t Word(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
// The same copy for a float. Tests compare its result exactly, so an expected value must be
// written as a float (0.1f, not 0.1) unless it is exact in both types.
float Float(const std::vector<uint8_t>& b, size_t at) {
  float v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Runs both stages. The && stops after a failed parse, so PFXW_Build never sees a half-read effect
// and error holds the message of the stage that failed.
bool Build(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
  PfxwEffect effect;
  return PFXW_Parse(text, &effect, error) && PFXW_Build(effect, out, error);
}

// The launch names spray before that emitter is described, so names cannot be resolved while
// reading straight down. The second rate key gives one value, which has to serve as both low and
// high, and its bar has no blanks around it.
const char* const SMALL = R"(# one of each
launch
  emitter spray   # names may come later
end
emitter spray
  lifetime 2
  rate 0 10 20 | 0.5 30|1 40 44   # keys, one without its high value
  types drop
end
particle drop
  texture TEX_PFX_BLUE
  size 0 0.1 | 1 0.3
end
)";

TEST(PfxWrite, ADescriptionBecomesTheGamesLayout) {
  std::vector<uint8_t> b;
  std::string error;
  ASSERT_TRUE(Build(SMALL, &b, &error)) << error;
  // Records lie in the order header, launches, emitters, particles, then curve data. These offsets
  // hold only because SMALL has exactly one of each; a second launch would move everything after
  // it by PFX_LAUNCH_SIZE.
  const size_t emitter = PFX_HEADER_SIZE + PFX_LAUNCH_SIZE, particle = emitter + PFX_EMITTER_SIZE;
  const size_t curves = particle + PFX_PARTICLE_SIZE;
  EXPECT_EQ(Word(b, PFX_AT_LAUNCH_COUNT), 1);
  EXPECT_EQ(Word(b, PFX_AT_EMITTER_COUNT), 1);
  EXPECT_EQ(Word(b, PFX_AT_PARTICLE_COUNT), 1);
  for (size_t at = 0; at < 240; at += 4) EXPECT_EQ(Word(b, at), 0) << "pointer fields are left empty";
  // The name spray has become an index: 0, the first emitter in the block.
  EXPECT_EQ(Word(b, PFX_HEADER_SIZE + PFX_LA_EMITTER), 0);
  EXPECT_EQ(Word(b, PFX_HEADER_SIZE + PFX_LA_RED), 255) << "launches are white unless told";
  // Eight bytes in is the third float of the vector, so the default up is along z.
  EXPECT_EQ(Float(b, PFX_HEADER_SIZE + PFX_LA_UP + 8), 1.0f);
  EXPECT_EQ(Float(b, emitter + PFX_EM_LIFE_MIN), 2.0f);
  EXPECT_EQ(Word(b, emitter + PFX_EM_RATE), 3);
  // The rate's arrays come first: times, low, high.
  const float rate[] = {0, 0.5f, 1, 10, 30, 40, 20, 30, 44};
  // Arrays are stored one after another, not key by key. With three keys, floats 0 to 2 are times,
  // 3 to 5 lows and 6 to 8 highs; the 30 at index 7 is the low value repeated for the key without
  // a high one.
  for (size_t i = 0; i < 9; i++) EXPECT_EQ(Float(b, curves + 4 * i), rate[i]) << i;
  // The string is built up to the first zero byte, so this also fails if the name is not
  // terminated in its field.
  EXPECT_EQ(std::string((const char*)b.data() + particle + PFX_PA_TEXTURE), "TEX_PFX_BLUE");
  // Constant defaults are two keys: lifetime, size, spin and mix 3 arrays,
  // extent, direction and spread 4, speed 3; then an empty extra; the
  // particle's size 2 arrays, spin scale 2, colours 5 and 5, empty extra.
  const size_t emitterFloats = 9 + 4 * 6 + 3 * 8 + 6, particleFloats = 4 + 4 + 10 + 10;
  // That is 63 emitter floats and 28 particle floats, each followed by one word for the empty
  // extra: 93 words, or 372 bytes after the records.
  EXPECT_EQ(b.size(), curves + 4 * (emitterFloats + 1 + particleFloats + 1));

  ParticleEffect e;
  const char* reason = nullptr;
  ASSERT_TRUE(PFX_ReadBlock(b.data(), (int32_t)b.size(), &e, &reason)) << reason;
  // Indexed by value array, then key: [1][1] is the high value of the second key. Times are not
  // part of values.
  EXPECT_EQ(e.emitters[0].rate.values[1][1], 30.0f);
  EXPECT_EQ(e.particles[0].low.values[0][0], 0.5f) << "neutral grey by default";
}

// Only the parser runs here, so these cases need not be complete effects. A section never closed
// is reported at its opening line, but a setting found missing is reported at the end line, where
// the section is known to be complete. Without a bar a curve line is a constant (rate 1 2 3 has
// one value too many); with a bar each key starts with its time.
TEST(PfxWrite, MistakesInADescriptionNameTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"launch\n emitter e\n", "line 1: the section has no end"},
      {"emitter\nend\n", "line 1: emitter needs one name"},
      {"sparkle x\n", "line 1: expected emitter, particle or launch"},
      {"launch\nend\n", "line 2: a launch needs an emitter"},
      {"particle p\nend\n", "line 2: a particle type needs a texture"},
      {"emitter e\n shape cube\nend\n", "line 2: shape is sphere or box"},
      {"emitter e\n rate 1 2 3\nend\n", "line 2: rate needs 1 or 2 values"},
      {"emitter e\n rate 0 1 | 1 2 3 4\nend\n", "line 2: rate: each key is a time and 1 or 2 values"},
      {"emitter e\n rate 0 1 | | 1 2\nend\n", "line 2: rate: each key"},
      {"emitter e\n extent 1 2\nend\n", "line 2: extent needs 3 values"},
      {"emitter e\n speed fast\nend\n", "line 2: \"fast\" is not a number"},
      {"emitter e\n lifetime\nend\n", "line 2: lifetime needs 1 or 2 numbers"},
      {"emitter e\n colour 1 1 1 1\nend\n", "line 2: unknown emitter setting colour"},
      {"particle p\n texture T\n atlas 0.5 0.5 0 3 sideways\nend\n", "line 3: frame mode"},
      {"particle p\n texture T\n atlas 0.5 0.5 0.5 3\nend\n", "line 3: atlas frames are whole numbers"},
      {"particle p\n texture T\n attach e later\nend\n", "line 3: an attachment starts"},
      {"particle p\n texture T\n attach e 1.5\nend\n", "line 3: an attachment starts"},
      {"particle p\n texture T\n colour 1 1 1\nend\n", "line 3: colour needs 4 values"},
      {"particle p\n texture T\n gravity 1 2\nend\n", "line 3: gravity needs one number"},
      {"launch\n emitter e\n repeat -1 1\nend\n", "line 3: repeat needs a count"},
      {"launch\n emitter e\n colour 0 0 256\nend\n", "line 3: colours are 0 to 255"},
      {"launch\n emitter e\n end now\n", "line 3: end takes nothing"},
      {"emitter e\nend\n", "the effect has no launch"},
  };
  for (const Case& c : cases) {
    PfxwEffect effect;
    std::string error;
    EXPECT_FALSE(PFXW_Parse(c.text, &effect, &error)) << c.text;
    // A substring match, so a case may give just the start of a message. The line number is part
    // of the text, which pins the place as well as the reason.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
  }
}

// These descriptions are well formed line by line but break a rule of the whole effect. The counts
// go one past each limit: 21 launches, 11 types, 5 attachments.
TEST(PfxWrite, EffectsTheGameWouldRefuseAreNotWritten) {
  const std::string particle = "particle p\n texture T\nend\n";
  std::string many;
  for (int i = 0; i < 21; i++) many += "launch\n emitter e\nend\n";
  // Left without a line end or an end line, as the loop adds names to the same line; the case
  // below closes the section.
  std::string types = "emitter e\n types";
  for (int i = 0; i < 11; i++) types += " p";
  // Also left open: the case appends its end.
  std::string attach = "particle q\n texture T\n";
  for (int i = 0; i < 5; i++) attach += " attach e birth\n";
  struct Case {
    // A std::string, unlike the table above, because several cases are joined from pieces at run
    // time.
    std::string text;
    const char* message;
  } cases[] = {
      {"launch\n emitter x\nend\nemitter e\nend\n", "a launch names the unknown emitter \"x\""},
      {"launch\n emitter e\nend\nemitter e\n types q\nend\n" + particle, "unknown particle type \"q\""},
      {many + "emitter e\nend\n", "at most 20 launches"},
      {"launch\n emitter e\nend\n" + types + "\nend\n" + particle, "more than 10 particle types"},
      {"launch\n emitter e\nend\nemitter e\nend\n" + attach + "end\n", "more than 4 emitters"},
      {"launch\n emitter e\nend\nemitter e\nend\nparticle p\n texture T\n attach z death\nend\n",
       "starts the unknown emitter \"z\""},
      {"launch\n emitter e\nend\nemitter e\nend\nparticle p\n texture TEX_A_NAME_LONGER_THAN_THIRTY_ONE\nend\n",
       "texture name of 1 to 31"},
      {"launch\n emitter e\nend\nemitter e\nend\nparticle p\n texture T\n atlas 1 1 2 1\nend\n", "atlas frames"},
      {"launch\n emitter e\nend\nemitter e\nend\nparticle p\n texture T\n atlas 1 1 0 1024\nend\n", "atlas frames"},
      {"launch\n emitter e\nend\nemitter e\n rate 1 5 | 0 5\nend\n", "key times out of order"},
      {"launch\n emitter e\nend\nemitter e\nend\nemitter e\nend\n", "emitter e is named twice"},
      {"launch\n emitter e\nend\nemitter e\nend\n" + particle + particle, "particle p is named twice"},
      {"launch\n emitter e\n delay inf\nend\nemitter e\nend\n", "not finite"},
  };
  // Fresh output and error for each case, so a message left by an earlier one cannot satisfy a
  // later check.
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(Build(c.text, &out, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
  }
}

TEST(PfxWrite, WhatTheToolWritesTheGameReads) {
  // Every setting at once, through the game's reader.
  std::vector<uint8_t> b;
  std::string error;
  ASSERT_TRUE(Build(R"(
launch
  emitter a
  delay 0.25
  repeat 3 0.5
  offset 1 2 3
  direction 1 0 0
  up 0 1 0
  colour 1 2 3
end
emitter a
  shape box
  burst
  types p q
  outward
  uniform
  life 1 2
  size 0.5
  spin -1 1
  mix 0 1
  speed 4
  extent 0 1 1 1 | 1 2 2 2
  direction 0 0 -1
  spread 0.1 0.2 0.3
end
emitter b
  lifetime 3 1
end
particle p
  texture TEX_P
  atlas 0.25 0.25 2 9 shuffle 0.05
  gravity -2
  drag 1.5
  emittercolour
  attach a birth
  attach b 0.25
  attach b death
  spinscale 0 1 | 1 0
  colour 1 0 0 1
  colourhigh 0 0 0 1 0 | 1 0 0 1 1
end
particle q
  texture TEX_Q
end
)",
                    &b, &error))
      << error;
  ParticleEffect e;
  const char* reason = nullptr;
  ASSERT_TRUE(PFX_ReadBlock(b.data(), (int32_t)b.size(), &e, &reason)) << reason;
  // The second number of repeat is the interval; the first is the count.
  EXPECT_EQ(e.launches[0].interval, 0.5f);
  EXPECT_EQ(e.launches[0].up.y, 1.0f);
  EXPECT_EQ((int)e.launches[0].blue, 3);
  const EmitterDef& a = e.emitters[0];
  // Emitter a is a burst and gives no lifetime, so it comes back with none.
  EXPECT_EQ(a.lifeMin + a.lifeSpread, 0.0f);
  EXPECT_EQ(a.typeCount, 2);
  // Type names become indices in the order the particles are described: p is 0, q is 1.
  EXPECT_EQ(a.types[1], 1);
  EXPECT_EQ(a.uniform, 1);
  EXPECT_EQ(a.spin.values[0][0], -1.0f);
  EXPECT_EQ(a.spin.values[1][0], 1.0f);
  // Component first, then key: the z extent at the second key, from "1 2 2 2", whose leading 1 is
  // the time.
  EXPECT_EQ(a.extent.values[2][1], 2.0f);
  EXPECT_EQ(a.spread.values[2][0], 0.3f);
  // The second lifetime number is a spread on top of the minimum, not a maximum: 3 1 gives a
  // spread of 1, not -2.
  EXPECT_EQ(e.emitters[1].lifeSpread, 1.0f);
  const ParticleDef& p = e.particles[0];
  // Emitter b is attached twice with different triggers, and both entries are kept.
  EXPECT_EQ(p.attachCount, 3);
  EXPECT_EQ(p.attach[1], 1);
  // Triggers are stored as numbers: birth is 0, death is 1, and a written value such as 0.25 stays
  // as it is.
  EXPECT_EQ(p.trigger[0], 0.0f);
  EXPECT_EQ(p.trigger[1], 0.25f);
  EXPECT_EQ(p.trigger[2], 1.0f);
  EXPECT_EQ(p.lastFrame, 9);
  EXPECT_EQ(p.frameMode, PFX_FRAME_SHUFFLE);
  EXPECT_EQ(p.frameTime, 0.05f);
  EXPECT_EQ(p.gravity, -2.0f);
  EXPECT_EQ(p.emitterColour, 1);
  EXPECT_EQ(p.spinScale.values[0][1], 0.0f);
  EXPECT_EQ(p.low.values[0][0], 1.0f);
  // The fourth component at the second key, from "1 0 0 1 1": time 1, then red, green, blue and an
  // alpha of 1. The first key's alpha is 0, so a mix-up of keys would show.
  EXPECT_EQ(p.high.values[3][1], 1.0f);
  EXPECT_STREQ(e.particles[1].texture, "TEX_Q");
}

}  // namespace
