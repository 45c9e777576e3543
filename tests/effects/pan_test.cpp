// Animation blocks: the one validation a block passes, against blocks our
// writer makes and then damages field by field, and the view that reads a
// block that passed, never past its end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "effects/pan.h"
#include "effects/pup_fixture.h"

namespace {

// Three keys at 0, 1 and 2 seconds for two bones. Each test gets its own bytes and can damage them
// freely.
std::vector<uint8_t> Good() {
  PanwAnim anim = pup_fixture::Keyed({0, 1, 2}, 2);
  return pup_fixture::AnimBytes(anim);
}

// Copied byte by byte because an offset into the vector need not be aligned for an int32_t. The
// caller must leave room for four bytes at the offset.
int32_t Word(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
// Overwrites four bytes in place; the block does not grow, so the offset must lie inside it.
void PutWord(std::vector<uint8_t>* b, size_t at, int32_t v) { std::memcpy(b->data() + at, &v, 4); }
void PutFloat(std::vector<uint8_t>* b, size_t at, float v) { std::memcpy(b->data() + at, &v, 4); }

// Validation on a heap copy of exactly the block's size, so a read past it
// is caught by the sanitizer build.
bool Validate(const std::vector<uint8_t>& bytes, std::string* reason) {
  // malloc may return null for a size of 0, so an empty block still gets one byte. Its size is
  // passed on as 0.
  uint8_t* copy = (uint8_t*)std::malloc(bytes.size() ? bytes.size() : 1);
  if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
  // Starts as an empty text, because a block that passes leaves no reason and a std::string cannot
  // be made from null.
  const char* why = "";
  const bool ok = PAN_Validate(copy, (int32_t)bytes.size(), &why);
  *reason = why;
  if (ok) {
    // Everything a playback reads.
    const PanView view(copy, (int32_t)bytes.size());
    // The sum is volatile so that the reads below are really made and cannot be optimised away.
    volatile float sink = view.TimeScale() + view.Length();
    for (int32_t k = 0; k < view.KeyCount(); k++) {
      // z is the last component, so these reads go to the far end of each vector.
      sink = sink + view.KeyTime(k) + view.Root(k).z;
      for (int32_t b = 0; b < view.BoneCount(); b++) sink = sink + view.BoneKey(k, b).scale.z;
      // strlen runs to the NUL, so a text accepted without one would be read past the end of the
      // copy.
      if (const char* text = view.EventText(k)) sink = sink + (float)std::strlen(text);
    }
    (void)sink;
  }
  std::free(copy);
  return ok;
}

TEST(Pan, BlocksOurWriterMakesPassAndReadBack) {
  const std::vector<uint8_t> bytes = Good();
  std::string reason;
  ASSERT_TRUE(Validate(bytes, &reason)) << reason;
  EXPECT_EQ(reason, "");
  const PanView view(bytes.data(), (int32_t)bytes.size());
  EXPECT_EQ(view.KeyCount(), 3);
  EXPECT_EQ(view.BoneCount(), 2);
  // The length is the time of the last key.
  EXPECT_EQ(view.Length(), 2.0f);
  EXPECT_EQ(view.BoneKey(2, 1).direction.z, 1.0f);
  EXPECT_STREQ(view.EventText(1), "EVENT 1");
  // Outside the counts: zeros and none, not a read.
  EXPECT_EQ(view.KeyTime(3), 0.0f);
  EXPECT_EQ(view.KeyTime(-1), 0.0f);
  EXPECT_EQ(view.BoneKey(0, 2).scale.x, 0.0f);
  EXPECT_EQ(view.BoneKey(5, 0).scale.x, 0.0f);
  EXPECT_EQ(view.EventText(3), nullptr);
  EXPECT_FALSE(PanView().Valid());
  // An empty view has no keys, so a loop over them does not run.
  EXPECT_EQ(PanView().KeyCount(), 0);
}

TEST(Pan, DamagedBlocksAreRefusedWithAReason) {
  const std::vector<uint8_t> good = Good();
  // The offsets come from the good block itself, so the damage still lands on the right fields if
  // the writer lays the block out differently.
  const size_t keys = (size_t)Word(good, PAN_AT_KEYS);
  // Key 1 is the middle one, with a neighbour on each side. Moving its time to 2.5 puts it after
  // key 2 at 2.0, which makes the times run backwards.
  const size_t key1 = keys + PAN_FRAME_SIZE;
  const size_t bones1 = (size_t)Word(good, key1 + PAN_KEY_BONES);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // The cases separate a limit from a fit. 257 keys fail the count itself, while 200 pass it and
  // fail because their frames do not fit in the block. An offset of 0x7FFFFFF0 plus the frames'
  // size no longer fits in 32 bits, so the check must not let that sum wrap round to a small
  // number.
  struct Case {
    const char* what;
    // Takes the block by pointer because some cases shorten it instead of changing a field.
    std::function<void(std::vector<uint8_t>*)> spoil;
    // Part of the expected message; the full text may say more.
    const char* reason;
  } cases[] = {
      {"cut inside the header", [](auto* b) { b->resize(PAN_HEADER_SIZE - 1); }, "shorter than its header"},
      {"no keys", [](auto* b) { PutWord(b, PAN_AT_KEY_COUNT, 0); }, "key count"},
      {"257 keys", [](auto* b) { PutWord(b, PAN_AT_KEY_COUNT, 257); }, "key count"},
      {"negative keys", [](auto* b) { PutWord(b, PAN_AT_KEY_COUNT, -3); }, "key count"},
      {"no bones", [](auto* b) { PutWord(b, PAN_AT_BONE_COUNT, 0); }, "bone count"},
      {"too many bones", [](auto* b) { PutWord(b, PAN_AT_BONE_COUNT, PAN_MAX_BONES + 1); }, "bone count"},
      {"more bones than records", [](auto* b) { PutWord(b, PAN_AT_BONE_COUNT, 200); }, "bone keys outside"},
      {"time scale 0", [](auto* b) { PutFloat(b, PAN_AT_TIME_SCALE, 0); }, "time scale"},
      {"negative time scale", [](auto* b) { PutFloat(b, PAN_AT_TIME_SCALE, -1); }, "time scale"},
      {"tiny time scale", [](auto* b) { PutFloat(b, PAN_AT_TIME_SCALE, 1e-30f); }, "time scale"},
      {"time scale NaN", [nan](auto* b) { PutFloat(b, PAN_AT_TIME_SCALE, nan); }, "time scale"},
      {"infinite time scale", [inf](auto* b) { PutFloat(b, PAN_AT_TIME_SCALE, inf); }, "time scale"},
      {"keys in the header", [](auto* b) { PutWord(b, PAN_AT_KEYS, 8); }, "key frames outside"},
      {"keys past the end", [](auto* b) { PutWord(b, PAN_AT_KEYS, (int32_t)b->size() - 30); }, "key frames outside"},
      {"keys far out", [](auto* b) { PutWord(b, PAN_AT_KEYS, 0x7FFFFFF0); }, "key frames outside"},
      {"keys before the block", [](auto* b) { PutWord(b, PAN_AT_KEYS, -24); }, "key frames outside"},
      {"too many keys for the array", [](auto* b) { PutWord(b, PAN_AT_KEY_COUNT, 200); }, "key frames outside"},
      {"time NaN", [nan, key1](auto* b) { PutFloat(b, key1 + PAN_KEY_TIME, nan); }, "key time"},
      {"negative time", [keys](auto* b) { PutFloat(b, keys + PAN_KEY_TIME, -0.5f); }, "key time"},
      {"times going back", [key1](auto* b) { PutFloat(b, key1 + PAN_KEY_TIME, 2.5f); }, "backwards"},
      {"root infinite", [inf, key1](auto* b) { PutFloat(b, key1 + PAN_KEY_ROOT + 8, inf); }, "root position"},
      {"bone keys in the header", [key1](auto* b) { PutWord(b, key1 + PAN_KEY_BONES, 4); }, "bone keys outside"},
      {"bone keys past the end",
       [key1](auto* b) { PutWord(b, key1 + PAN_KEY_BONES, (int32_t)b->size() - PAN_BONE_KEY_SIZE); },
       "bone keys outside"},
      {"bone keys negative", [key1](auto* b) { PutWord(b, key1 + PAN_KEY_BONES, -100); }, "bone keys outside"},
      {"bone key NaN", [nan, bones1](auto* b) { PutFloat(b, bones1 + 4 * 13, nan); }, "bone key"},
      {"event past the end",
       [key1, keys](auto* b) { PutWord(b, key1 + PAN_KEY_EVENT, (int32_t)(b->size() - keys)); },
       "event text outside"},
      {"event before the block", [key1](auto* b) { PutWord(b, key1 + PAN_KEY_EVENT, -1000); }, "event text outside"},
      {"event without an end",
       [](auto* b) {
         while (b->back() == 0) b->pop_back();   // the last text's NUL and padding
       },
       "event text without an end"},
  };
  for (const Case& c : cases) {
    // Each case starts from an undamaged copy, so a block carries one fault at a time.
    std::vector<uint8_t> bytes = good;
    c.spoil(&bytes);
    std::string reason;
    EXPECT_FALSE(Validate(bytes, &reason)) << c.what;
    // Being refused is not enough: the reason shows that the intended check caught the fault and
    // not an earlier one.
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.what << " -> " << reason;
  }
  // A null block is refused whatever size is claimed, and the caller may pass null when it does
  // not want the reason.
  EXPECT_FALSE(PAN_Validate(nullptr, 100, nullptr));
}

// Every shorter cut of a good block is refused, or (for a cut in the last
// padding) read safely to its end.
TEST(Pan, EveryCutIsRefusedOrSafe) {
  const std::vector<uint8_t> good = Good();
  int accepted = 0;
  // Starts at 0, so the empty block and the cuts inside the header are covered as well.
  for (size_t n = 0; n < good.size(); n++) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + (long)n);
    std::string reason;
    // For a cut that passes, Validate also reads every key, bone and text from a copy of exactly
    // that size.
    if (Validate(cut, &reason)) accepted++;
  }
  // A cut can pass only while it keeps the NUL of the last text, and no more than three padding
  // bytes may follow that NUL.
  EXPECT_LE(accepted, 3) << "only cuts in the last text's padding may pass";
}

}  // namespace
