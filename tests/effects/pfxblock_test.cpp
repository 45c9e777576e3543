// Particle-effect blocks: a block laid out byte by byte reads into the
// fields the layout gives (whatever its pointer fields hold), the content
// tool's blocks read back to what their description says, and every block
// that is short, out of range or not a number is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "effects/pfxblock.h"
#include "pfx_fixture.h"

namespace {

using pfxfixture::Bytes;

// These offsets hold only for a block with one launch, one emitter type and one particle type.
// Each record starts where the one before it ends, so a second record of a kind would move
// everything after it, and CURVES marks where the fixed records stop and the variable-length
// arrays begin.
constexpr size_t LAUNCH = PFX_HEADER_SIZE;
constexpr size_t EMITTER = LAUNCH + PFX_LAUNCH_SIZE;
constexpr size_t PARTICLE = EMITTER + PFX_EMITTER_SIZE;
constexpr size_t CURVES = PARTICLE + PFX_PARTICLE_SIZE;

// One launch, one emitter type and one particle type, with curves of 0, 1
// and 2 keys and extra data after the emitter's curves.
Bytes Golden() {
  // The fixed part is sized and zeroed first so fields can be written at their offsets in any
  // order. Curve data is then appended behind it, so the order of the appends is part of the
  // layout. Curve counts that are not set below stay 0 and take up no floats.
  Bytes b;
  b.data.resize(CURVES, 0);
  for (size_t at = 0; at < 240; at += 4) b.Int(at, (int32_t)0xDEADBEEF);   // pointer fields: anything
  b.Int(PFX_AT_EMITTER_COUNT, 1);
  b.Int(PFX_AT_PARTICLE_COUNT, 1);
  b.Int(PFX_AT_LAUNCH_COUNT, 1);
  b.Int(LAUNCH, 0x12345678);   // back pointer
  b.Float(LAUNCH + PFX_LA_DELAY, 0.5f);
  b.Int(LAUNCH + PFX_LA_EMITTER, 0);
  b.Float(LAUNCH + PFX_LA_INTERVAL, 0.25f);
  b.Int(LAUNCH + PFX_LA_REPEAT, 2);
  const float launchVectors[9] = {1, 2, 3, 0, 1, 0, 0, 0, 1};
  // Nine consecutive floats fill three vectors: the offset (1, 2, 3), the direction (0, 1, 0) and
  // the up vector (0, 0, 1).
  for (int i = 0; i < 9; i++) b.Float(LAUNCH + PFX_LA_OFFSET + 4 * (size_t)i, launchVectors[i]);
  b.Int(LAUNCH + PFX_LA_RED, 10);
  b.Int(LAUNCH + PFX_LA_GREEN, 20);
  b.Int(LAUNCH + PFX_LA_BLUE, 300);   // only the low byte is used

  b.Int(EMITTER + PFX_EM_SHAPE, 1);
  b.Float(EMITTER + PFX_EM_LIFE_MIN, 0.5f);
  b.Float(EMITTER + PFX_EM_LIFE_SPREAD, 0.25f);
  b.Int(EMITTER + PFX_EM_TYPE_COUNT, 1);
  b.Int(EMITTER + PFX_EM_TYPES, 0);
  b.Int(EMITTER + PFX_EM_TYPES + 4, 77);   // past the count: not read
  b.data[EMITTER + PFX_EM_OUTWARD] = 1;
  // These counts must agree with the arrays appended further down. A curve of n keys takes n
  // floats for its times and n more for each component, so the rate, with 2 keys and a low and a
  // high value, takes 2 + 2 + 2 = 6 floats. Changing a count without its array shifts every later
  // array.
  b.Int(EMITTER + PFX_EM_RATE, 2);
  b.Int(EMITTER + PFX_EM_LIFETIME, 1);
  b.Int(EMITTER + PFX_EM_EXTENT, 1);
  b.Int(EMITTER + PFX_EM_DIRECTION, 2);
  b.Int(EMITTER + PFX_EM_SPEED, 1);

  b.Int(PARTICLE + PFX_PA_ATTACH_COUNT, 1);
  b.Int(PARTICLE + PFX_PA_ATTACH, 0);
  // The trigger belongs to the attachment in the same slot, here emitter 0. The value 1.0 is also
  // what the tool writes for "attach e death".
  b.Float(PARTICLE + PFX_PA_TRIGGERS, 1.0f);
  b.Float(PARTICLE + PFX_PA_GRAVITY, 9.5f);
  b.Float(PARTICLE + PFX_PA_DRAG, 0.5f);
  b.data[PARTICLE + PFX_PA_EMITTER_COLOUR] = 1;
  // Only the 11 letters are copied, without a terminator. The zeros already in the record end the
  // name.
  std::memcpy(b.data.data() + PARTICLE + PFX_PA_TEXTURE, "TEX_PFX_RED", 11);
  b.Float(PARTICLE + PFX_PA_CELL_W, 0.25f);
  b.Float(PARTICLE + PFX_PA_CELL_H, 0.5f);
  b.Int(PARTICLE + PFX_PA_FIRST, 1);
  b.Int(PARTICLE + PFX_PA_LAST, 3);
  b.Int(PARTICLE + PFX_PA_FRAME_MODE, 2);
  b.Float(PARTICLE + PFX_PA_FRAME_TIME, 0.1f);
  b.Int(PARTICLE + PFX_PA_SIZE, 2);
  b.Int(PARTICLE + PFX_PA_LOW, 1);

  // The emitter's arrays, in the order of its curve fields.
  for (float v : {0.0f, 1.0f, 16.0f, 16.0f, 15.0f, 17.0f}) b.Append(v);   // rate: times, low, high
  for (float v : {0.0f, 0.5f, 0.75f}) b.Append(v);                        // lifetime
  for (float v : {0.0f, 1.0f, 2.0f, 3.0f}) b.Append(v);                   // extent: time, x, y, z
  // Values are stored component by component, not key by key: times 0 and 1, then x 0 0, y 0 0 and
  // z 1 1. Both keys therefore point along z.
  for (float v : {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f}) b.Append(v);   // direction
  for (float v : {0.0f, 2.0f, 3.0f}) b.Append(v);                         // speed
  // The size in bytes of the emitter's extra data, followed by that many bytes, here two 4-byte
  // integers. The reader has to step over them to find the particle type's curves. The emitter's
  // curves before it take 6 + 3 + 4 + 8 + 3 = 24 floats, so this size sits at CURVES + 24 * 4.
  b.AppendInt(8);
  b.AppendInt(0x11111111);
  b.AppendInt(0x22222222);
  // The particle type's.
  for (float v : {0.0f, 1.0f, 0.2f, 0.4f}) b.Append(v);                   // size
  for (float v : {0.0f, 0.1f, 0.2f, 0.3f, 0.4f}) b.Append(v);             // low colours
  // The particle type has no extra data, but its size field must still be there. It is the last
  // thing in the block, so cutting even one byte damages it.
  b.AppendInt(0);
  return b;
}

bool Read(const std::vector<uint8_t>& bytes, ParticleEffect* out, const char** reason = nullptr) {
  return PFX_ReadBlock(bytes.data(), (int32_t)bytes.size(), out, reason);
}

TEST(PfxBlock, AGoldenBlockReadsIntoItsFields) {
  const Bytes b = Golden();
  ParticleEffect e;
  const char* reason = nullptr;
  ASSERT_TRUE(Read(b.data, &e, &reason)) << reason;
  ASSERT_EQ(e.launchCount, 1);
  ASSERT_EQ(e.emitterCount, 1);
  ASSERT_EQ(e.particleCount, 1);

  const EffectLaunch& l = e.launches[0];
  EXPECT_EQ(l.delay, 0.5f);
  EXPECT_EQ(l.emitter, 0);
  EXPECT_EQ(l.interval, 0.25f);
  EXPECT_EQ(l.repeat, 2);
  EXPECT_EQ(l.offset.z, 3.0f);
  EXPECT_EQ(l.direction.y, 1.0f);
  EXPECT_EQ(l.up.z, 1.0f);
  EXPECT_EQ((int)l.red, 10);
  EXPECT_EQ((int)l.green, 20);
  // 300 is 256 + 44, so 44 is left, the blue that the tool's description below asks for directly.
  EXPECT_EQ((int)l.blue, 300 & 0xFF);

  const EmitterDef& m = e.emitters[0];
  EXPECT_EQ(m.shape, PFX_SHAPE_BOX);
  EXPECT_EQ(m.lifeMin, 0.5f);
  EXPECT_EQ(m.lifeSpread, 0.25f);
  EXPECT_EQ(m.typeCount, 1);
  EXPECT_EQ(m.types[0], 0);
  EXPECT_EQ(m.outward, 1);
  EXPECT_EQ(m.uniform, 0);
  ASSERT_EQ(m.rate.count, 2);
  EXPECT_EQ(m.rate.times[1], 1.0f);
  EXPECT_EQ(m.rate.values[0][0], 16.0f);
  // The first index picks the component and the second the key, so this is the high rate at the
  // second key.
  EXPECT_EQ(m.rate.values[1][1], 17.0f);
  ASSERT_EQ(m.lifetime.count, 1);
  EXPECT_EQ(m.lifetime.values[1][0], 0.75f);
  // These three curves are empty and lie among filled ones. If the reader consumed any floats for
  // them, the extent checked next would come out shifted.
  EXPECT_EQ(m.size.count, 0);
  EXPECT_EQ(m.spin.count, 0);
  EXPECT_EQ(m.mix.count, 0);
  ASSERT_EQ(m.extent.count, 1);
  EXPECT_EQ(m.extent.values[0][0], 1.0f);
  EXPECT_EQ(m.extent.values[2][0], 3.0f);
  ASSERT_EQ(m.direction.count, 2);
  EXPECT_EQ(m.direction.values[2][1], 1.0f);
  EXPECT_EQ(m.spread.count, 0);
  ASSERT_EQ(m.speed.count, 1);
  EXPECT_EQ(m.speed.values[1][0], 3.0f);

  const ParticleDef& p = e.particles[0];
  EXPECT_EQ(p.attachCount, 1);
  EXPECT_EQ(p.attach[0], 0);
  EXPECT_EQ(p.trigger[0], 1.0f);
  EXPECT_EQ(p.gravity, 9.5f);
  EXPECT_EQ(p.drag, 0.5f);
  EXPECT_EQ(p.emitterColour, 1);
  EXPECT_STREQ(p.texture, "TEX_PFX_RED");
  EXPECT_EQ(p.material, 0);
  EXPECT_EQ(p.cellWidth, 0.25f);
  EXPECT_EQ(p.cellHeight, 0.5f);
  EXPECT_EQ(p.firstFrame, 1);
  EXPECT_EQ(p.lastFrame, 3);
  EXPECT_EQ(p.frameMode, PFX_FRAME_CYCLE);
  EXPECT_EQ(p.frameTime, 0.1f);
  ASSERT_EQ(p.size.count, 2);
  EXPECT_EQ(p.size.values[0][1], 0.4f);
  EXPECT_EQ(p.spinScale.count, 0);
  ASSERT_EQ(p.low.count, 1);
  EXPECT_EQ(p.low.values[3][0], 0.4f);
  EXPECT_EQ(p.high.count, 0);
}

// The same effect from the tool reads to the same fields: the writer and
// the reader agree on the layout and on the order of the arrays.
TEST(PfxBlock, TheToolWritesWhatItsDescriptionSays) {
  // The description gives curves key by key, as in "0 16 15 | 1 16 17" for a time, a middle value
  // and a spread partner, while the block groups them by component.
  const std::vector<uint8_t> bytes = pfxfixture::Block(R"(
launch
  emitter e
  delay 0.5
  repeat 2 0.25
  offset 1 2 3
  colour 10 20 44
end
emitter e
  shape box
  lifetime 0.5 0.25
  types p
  outward
  rate 0 16 15 | 1 16 17
  life 0.5 0.75
  extent 1 2 3
  speed 2 3
end
particle p
  texture TEX_PFX_RED
  atlas 0.25 0.5 1 3 cycle 0.1
  gravity 9.5
  drag 0.5
  emittercolour
  attach e death
  size 0 0.2 | 1 0.4
  colour 0.1 0.2 0.3 0.4
end
)");
  ParticleEffect e;
  ASSERT_TRUE(Read(bytes, &e));
  EXPECT_EQ(e.launches[0].delay, 0.5f);
  EXPECT_EQ(e.launches[0].repeat, 2);
  EXPECT_EQ(e.launches[0].offset.y, 2.0f);
  EXPECT_EQ((int)e.launches[0].blue, 44);
  const EmitterDef& m = e.emitters[0];
  EXPECT_EQ(m.shape, PFX_SHAPE_BOX);
  EXPECT_EQ(m.outward, 1);
  ASSERT_EQ(m.rate.count, 2);
  EXPECT_EQ(m.rate.values[1][0], 15.0f);
  EXPECT_EQ(m.rate.values[1][1], 17.0f);
  // A constant curve is two keys, at 0 and 1.
  ASSERT_EQ(m.lifetime.count, 2);
  // The hand-made block has a single lifetime key, so the reader has to accept both forms.
  EXPECT_EQ(m.lifetime.times[1], 1.0f);
  EXPECT_EQ(m.lifetime.values[1][1], 0.75f);
  EXPECT_EQ(m.extent.values[1][0], 2.0f);
  EXPECT_EQ(m.direction.values[2][0], 1.0f) << "the default direction is up";
  const ParticleDef& p = e.particles[0];
  EXPECT_EQ(p.trigger[0], 1.0f);
  EXPECT_EQ(p.frameMode, PFX_FRAME_CYCLE);
  EXPECT_EQ(p.size.values[0][1], 0.4f);
  ASSERT_EQ(p.high.count, 2) << "the high colours are the low ones when not given";
  EXPECT_EQ(p.high.values[2][0], 0.3f);
}

TEST(PfxBlock, EveryShortenedBlockIsRefused) {
  const Bytes b = Golden();
  ParticleEffect e;
  for (size_t n = 0; n < b.data.size(); n++) {
    // Each cut is a separate copy of exactly n bytes, so lengths from 0 up to one byte short of
    // the whole are tried, and every boundary between fields and arrays is crossed.
    std::vector<uint8_t> cut(b.data.begin(), b.data.begin() + (std::ptrdiff_t)n);
    EXPECT_FALSE(Read(cut, &e)) << n << " of " << b.data.size() << " bytes";
  }
  EXPECT_FALSE(PFX_ReadBlock(nullptr, 1000, &e, nullptr));
  // Bytes after the last array are allowed.
  std::vector<uint8_t> longer = b.data;
  longer.resize(longer.size() + 16, 0xAB);
  EXPECT_TRUE(Read(longer, &e));
}

TEST(PfxBlock, OutOfRangeFieldsAreRefusedWithAReason) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    // Changes one thing in a fresh golden block. It is a std::function because the NaN and
    // infinity cases capture a value, which a plain function pointer cannot hold.
    std::function<void(Bytes&)> spoil;
    const char* reason;
  } cases[] = {
      {"21 launches", [](Bytes& b) { b.Int(PFX_AT_LAUNCH_COUNT, 21); }, "outside 0..20"},
      {"a negative emitter count", [](Bytes& b) { b.Int(PFX_AT_EMITTER_COUNT, -1); }, "outside 0..20"},
      {"records past the end", [](Bytes& b) { b.Int(PFX_AT_PARTICLE_COUNT, 20); }, "shorter than its records"},
      {"a launch of emitter 1", [](Bytes& b) { b.Int(LAUNCH + PFX_LA_EMITTER, 1); }, "missing emitter"},
      {"a launch of emitter -1", [](Bytes& b) { b.Int(LAUNCH + PFX_LA_EMITTER, -1); }, "missing emitter"},
      {"11 particle types", [](Bytes& b) { b.Int(EMITTER + PFX_EM_TYPE_COUNT, 11); }, "more than ten"},
      {"particle type 1", [](Bytes& b) { b.Int(EMITTER + PFX_EM_TYPES, 1); }, "missing particle type"},
      {"5 attachments", [](Bytes& b) { b.Int(PARTICLE + PFX_PA_ATTACH_COUNT, 5); }, "more than four"},
      {"attached emitter 3", [](Bytes& b) { b.Int(PARTICLE + PFX_PA_ATTACH, 3); }, "missing emitter"},
      {"a negative curve count", [](Bytes& b) { b.Int(EMITTER + PFX_EM_SPIN, -2); }, "negative curve count"},
      {"a huge curve count", [](Bytes& b) { b.Int(EMITTER + PFX_EM_SPIN, 0x40000000); }, "past the end"},
      {"extra data past the end", [](Bytes& b) { b.Int(CURVES + 24 * 4, 1000); }, "extra data"},
      {"negative extra data", [](Bytes& b) { b.Int(CURVES + 24 * 4, -4); }, "extra data"},
      {"a NaN key", [nan](Bytes& b) { b.Float(CURVES + 4, nan); }, "not finite"},
      {"an infinite gravity", [inf](Bytes& b) { b.Float(PARTICLE + PFX_PA_GRAVITY, inf); }, "not finite"},
      {"a NaN delay", [nan](Bytes& b) { b.Float(LAUNCH + PFX_LA_DELAY, nan); }, "not finite"},
      {"frame 1024", [](Bytes& b) { b.Int(PARTICLE + PFX_PA_LAST, 1024); }, "atlas frames"},
      {"frames backwards", [](Bytes& b) { b.Int(PARTICLE + PFX_PA_FIRST, 4); }, "atlas frames"},
      {"a negative frame", [](Bytes& b) { b.Int(PARTICLE + PFX_PA_FIRST, -1); }, "atlas frames"},
  };
  // The huge curve count is 0x40000000, which times 4 bytes is 2 to the 32nd and would wrap to 0
  // in 32-bit arithmetic. Twenty particle types are within the allowed count, so that case is
  // refused for length instead. First frame 4 fails because the last frame is 3.
  for (const Case& c : cases) {
    Bytes b = Golden();
    c.spoil(b);
    ParticleEffect e;
    const char* reason = nullptr;
    EXPECT_FALSE(Read(b.data, &e, &reason)) << c.what;
    // Stops the test before a null reason reaches std::string below, which must not be built from
    // one.
    ASSERT_NE(reason, nullptr) << c.what;
    // A part of the message is enough, so the wording around it can change freely.
    EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << c.what << ": " << reason;
  }
}

TEST(PfxBlock, AnEffectWithoutParticleTypesOrLaunchesReads) {
  Bytes b;
  // A header of zeros alone is a complete block, since all three counts are 0 and no records or
  // arrays follow.
  b.data.resize(PFX_HEADER_SIZE, 0);
  ParticleEffect e;
  EXPECT_TRUE(Read(b.data, &e)) << "an empty effect";
  EXPECT_EQ(e.launchCount + e.emitterCount + e.particleCount, 0);

  // A name that fills its field without an end keeps 31 characters.
  Bytes g = Golden();
  // Overwrites the whole field, including the zeros that ended the name, so the reader itself has
  // to supply the terminator. Without one, strlen would run past the field.
  std::memset(g.data.data() + PARTICLE + PFX_PA_TEXTURE, 'A', PFX_TEXTURE_NAME_SIZE);
  ASSERT_TRUE(Read(g.data, &e));
  EXPECT_EQ(std::strlen(e.particles[0].texture), (size_t)PFX_TEXTURE_NAME_SIZE - 1);
}

}  // namespace
