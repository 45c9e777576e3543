// The animation writer: keyed poses into blocks the game's view accepts and
// reads back exactly, descriptions of bone turns into the keyed axes of
// every bone, and the descriptions and animations it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effects/pan.h"
#include "tools/lib/bfm_write.h"
#include "tools/lib/pan_write.h"

namespace {

// A root and a chain of two bones along +y, each carried by the one before.
const char* const CHAIN = R"(
bone ROOT 0  0 0 0  0 1 0  0 0 1  1 none
bone ARM 0   0 1 0  0 1 0  0 0 1  1 end
bone ARM 1   0 2 0  0 1 0  0 0 1  1 end
group 0
skin 0 1
plane 1 1
)";

// Makes a loader that knows the one path chain.mesh and parses the given text for it, so the tests
// need no mesh files. The lambda keeps only the pointer, so the text has to outlive the loader, as
// string literals do.
PanwMeshLoader LoaderOf(const char* description) {
  return [description](const std::string& path, BfmwMesh* mesh, std::string* error) {
    if (path != "chain.mesh") {
      *error = "not found";
      return false;
    }
    return BFMW_Parse(description, mesh, error);
  };
}

// Returns the animation even when parsing failed, so the callers assert the number of keys before
// they index them.
PanwAnim Parse(const std::string& text) {
  PanwAnim anim;
  std::string error;
  EXPECT_TRUE(PANW_Parse(text, LoaderOf(CHAIN), &anim, &error)) << error;
  return anim;
}

// The block in 4-byte aligned memory, validated, with its view.
struct Block {
  std::vector<uint32_t> words;
  int32_t size = 0;
  PanView view;
  explicit Block(const PanwAnim& anim) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(PANW_Build(anim, &bytes, &error)) << error;
    // The spare word gives data() memory even for an empty result; size leaves it out.
    words.resize(bytes.size() / 4 + 1);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    size = (int32_t)bytes.size();
    const char* reason = "";
    EXPECT_TRUE(PAN_Validate((const uint8_t*)words.data(), size, &reason)) << reason;
    view = PanView((const uint8_t*)words.data(), size);
  }
};

// The slack is for turned axes, whose sines and cosines do not come out as exact zeros and ones.
void ExpectVec(const float* got, float x, float y, float z, const std::string& what) {
  EXPECT_NEAR(got[0], x, 1e-5f) << what;
  EXPECT_NEAR(got[1], y, 1e-5f) << what;
  EXPECT_NEAR(got[2], z, 1e-5f) << what;
}

void ExpectVec(const Vector& got, float x, float y, float z, const std::string& what) {
  // Copies the members out one by one, so nothing here depends on how a Vector lies in memory.
  const float v[3] = {got.x, got.y, got.z};
  ExpectVec(v, x, y, z, what);
}

TEST(PanWrite, KeysRoundTripThroughTheGamesView) {
  PanwAnim anim;
  anim.timeScale = 0.5f;
  anim.boneCount = 2;
  for (int k = 0; k < 3; k++) {
    PanwKey key;
    // 0, 0.75 and 1.5 are exact in binary, so the times can be compared for equality below.
    key.time = 0.75f * (float)k;
    key.root[0] = (float)k;
    key.root[2] = -1.5f;
    for (int b = 0; b < 2; b++) {
      std::array<float, 9> values;
      // Each value tells its own place: key 2, bone 1, value 4 is 200 + 10 + 4 = 214. A mixed-up
      // key, bone or axis would show as a wrong number.
      for (int i = 0; i < 9; i++) values[(size_t)i] = (float)(100 * k + 10 * b + i);
      key.bones.push_back(values);
    }
    anim.keys.push_back(key);
  }
  anim.keys[1].event = "SOUND SND_CLANK";
  anim.keys[2].event = "A";
  Block b(anim);
  const PanView& v = b.view;
  EXPECT_EQ(std::memcmp(b.words.data(), "PAN\1", 4), 0);
  EXPECT_EQ(v.KeyCount(), 3);
  EXPECT_EQ(v.BoneCount(), 2);
  EXPECT_EQ(v.TimeScale(), 0.5f);
  // The time of the last key, 0.75 * 2, untouched by the time scale of 0.5.
  EXPECT_EQ(v.Length(), 1.5f);
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(v.KeyTime(k), 0.75f * (float)k);
    ExpectVec(v.Root(k), (float)k, 0, -1.5f, "root");
    for (int bone = 0; bone < 2; bone++) {
      const PanBoneKey key = v.BoneKey(k, bone);
      const float base = (float)(100 * k + 10 * bone);
      ExpectVec(key.direction, base, base + 1, base + 2, "direction");
      ExpectVec(key.up, base + 3, base + 4, base + 5, "up");
      ExpectVec(key.scale, base + 6, base + 7, base + 8, "scale");
    }
  }
  // A key whose event is empty reads back as a null pointer, not as an empty string.
  EXPECT_EQ(v.EventText(0), nullptr);
  ASSERT_NE(v.EventText(1), nullptr);
  EXPECT_STREQ(v.EventText(1), "SOUND SND_CLANK");
  EXPECT_STREQ(v.EventText(2), "A");
  // Offsets of the stored layout: the key array follows the header, event
  // offsets count from the key array and texts start on 4-byte boundaries.
  const uint8_t* raw = (const uint8_t*)b.words.data();
  int32_t keysAt, eventAt;
  std::memcpy(&keysAt, raw + PAN_AT_KEYS, 4);
  EXPECT_EQ(keysAt, PAN_HEADER_SIZE);
  // Reads the event field of key 2, two whole key records past the start of the key array. The
  // offset found there counts from that array, so keysAt is added before the alignment is checked.
  std::memcpy(&eventAt, raw + keysAt + PAN_FRAME_SIZE * 2 + PAN_KEY_EVENT, 4);
  EXPECT_EQ((keysAt + eventAt) % 4, 0);
  EXPECT_EQ(b.size % 4, 0);
}

TEST(PanWrite, AnimationsTheGameWouldRefuseAreNotWritten) {
  // An animation the writer accepts. Each case spoils a fresh copy in one way, so its refusal has
  // a single cause.
  auto oneKey = [] {
    PanwAnim anim;
    anim.boneCount = 1;
    anim.keys.push_back(PanwKey{0, {0, 0, 0}, {{0, 1, 0, 0, 0, 1, 1, 1, 1}}, ""});
    return anim;
  };
  struct Case {
    const char* what;
    void (*spoil)(PanwAnim*);
    const char* message;
  } cases[] = {
      {"no keys", [](PanwAnim* a) { a->keys.clear(); }, "1 to 256 keys"},
      {"257 keys", [](PanwAnim* a) { a->keys.assign(257, a->keys[0]); }, "1 to 256 keys"},
      {"no bones", [](PanwAnim* a) { a->boneCount = 0; }, "1 to 256 bones"},
      {"time scale 0", [](PanwAnim* a) { a->timeScale = 0; }, "time scale"},
      {"falling times",
       [](PanwAnim* a) {
         // The copy at time 0 goes to the end before the first key is moved to 1, so the times run
         // 1, 0.
         a->keys.push_back(a->keys[0]);
         a->keys[0].time = 1;
       },
       "must not fall"},
      {"negative time", [](PanwAnim* a) { a->keys[0].time = -1; }, "from 0"},
      {"a bone short", [](PanwAnim* a) { a->boneCount = 2; }, "every bone"},
      {"a NUL in an event", [](PanwAnim* a) { a->keys[0].event = std::string("A\0B", 3); }, "NUL"},
  };
  for (const Case& c : cases) {
    PanwAnim anim = oneKey();
    c.spoil(&anim);
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_FALSE(PANW_Build(anim, &out, &error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << " -> " << error;
  }
  std::vector<uint8_t> out;
  std::string error;
  // Shows that the unspoilt animation is accepted; without this the cases above could all be
  // refused for a fault in the base.
  EXPECT_TRUE(PANW_Build(oneKey(), &out, &error)) << error;
}

// Bones keyed in the model's space: direction (0-2), up (3-5), scale (6-8).
const float* Dir(const PanwKey& key, size_t bone) { return key.bones[bone].data(); }
// Like Dir and Scale, this points into the key's own nine floats and is good only as long as the
// key.
const float* Up(const PanwKey& key, size_t bone) { return key.bones[bone].data() + 3; }
const float* Scale(const PanwKey& key, size_t bone) { return key.bones[bone].data() + 6; }

TEST(PanWrite, TurnsAreAboutTheBonesOwnAxesAndCarryTheBonesBelow) {
  // ROOT is bone 0 and the two ARM bones are 1 and 2; a command names a bone by tag or by number.
  // A key goes on from the turns of the key before it, a new turn of a bone replaces its older
  // one, and rest clears them all.
  const PanwAnim anim = Parse(R"(
    mesh chain.mesh
    timescale 2
    key 0                 # the rest pose
    key 1
    turn ROOT z 90        # right toward forward: forward turns to -right
    key 2
    turn 2 x 90           # forward toward up, then carried by the root's turn
    key 3
    turn ROOT z 45        # replaces the 90 of before; bone 2 keeps its turn
    key 4
    rest
    turn 1 x 30 x 60      # two turns of one bone in one key add on
    move 0 0 0.5
    scale ARM 2 1 1
  )");
  ASSERT_EQ(anim.keys.size(), 5u);
  EXPECT_EQ(anim.timeScale, 2.0f);
  EXPECT_EQ(anim.boneCount, 3);
  // The sine and cosine of 45 degrees.
  const float h = std::sqrt(0.5f);

  for (size_t b = 0; b < 3; b++) {
    ExpectVec(Dir(anim.keys[0], b), 0, 1, 0, "rest direction");
    ExpectVec(Up(anim.keys[0], b), 0, 0, 1, "rest up");
    ExpectVec(Scale(anim.keys[0], b), 1, 1, 1, "rest scale");
  }
  ExpectVec(anim.keys[0].root, 0, 0, 0, "rest root");

  // 90 about z takes forward +y to -x. The arm bones have no turn of their own and are only
  // carried, and up lies along the axis, so it stays.
  for (size_t b = 0; b < 3; b++) {
    ExpectVec(Dir(anim.keys[1], b), -1, 0, 0, "every bone follows the root");
    ExpectVec(Up(anim.keys[1], b), 0, 0, 1, "an up turn keeps up");
  }

  ExpectVec(Dir(anim.keys[2], 0), -1, 0, 0, "the root's turn carries over");
  ExpectVec(Dir(anim.keys[2], 1), -1, 0, 0, "bone 1 unturned");
  // About its own x, 90 takes the bone's forward from +y to +z and its up from +z to -y. The
  // root's turn about z then leaves +z alone and carries -y to +x.
  ExpectVec(Dir(anim.keys[2], 2), 0, 0, 1, "bone 2 points up");
  ExpectVec(Up(anim.keys[2], 2), 1, 0, 0, "its up was -forward, carried by the root");

  // If the 45 were added to the 90 of before, forward would be (-h, -h, 0).
  ExpectVec(Dir(anim.keys[3], 0), -h, h, 0, "45 replaces 90");
  ExpectVec(Dir(anim.keys[3], 2), 0, 0, 1, "bone 2 still points up");
  // The up of -y from the bone's own turn, now carried through 45 degrees instead of 90.
  ExpectVec(Up(anim.keys[3], 2), h, -h, 0, "carried by the new turn");

  ExpectVec(Dir(anim.keys[4], 0), 0, 1, 0, "rest undoes the root");
  // Turns of one bone add up only within the same key; the turn in key 3 replaced the one from key
  // 1.
  ExpectVec(Dir(anim.keys[4], 1), 0, 0, 1, "30 and 60 make 90");
  ExpectVec(Up(anim.keys[4], 1), 0, -1, 0, "up");
  ExpectVec(Dir(anim.keys[4], 2), 0, 0, 1, "bone 2 follows bone 1");
  // Bone 0 rests at the origin, so the move shows as it was written.
  ExpectVec(anim.keys[4].root, 0, 0, 0.5f, "moved from bone 0's rest position");
  ExpectVec(Scale(anim.keys[4], 0), 1, 1, 1, "the tag names bones 1 and 2 only");
  ExpectVec(Scale(anim.keys[4], 1), 2, 1, 1, "scaled");
  // 2 and not 4: bone 2 has the factor its tag was given, and the scale of bone 1 is not
  // multiplied into it as a turn would be carried.
  ExpectVec(Scale(anim.keys[4], 2), 2, 1, 1, "scaled");
}

TEST(PanWrite, AxesSetABoneOutrightAndEventsKeepTheirText) {
  const PanwAnim anim = Parse(
      "mesh chain.mesh\n"
      "key 0\n"
      "turn ROOT z 90\n"
      "axes 1  1 0 0  0 1 0\n"
      "event SOUND SND_CLICK # not a comment\n"
      "  event   SAY \"a\\\\b\"\\nWAIT 1\n"
      "key 0.5\n"
      "turn 1 y 90\n");
  ASSERT_EQ(anim.keys.size(), 2u);
  // Carried by the root's 90 about z, this +x would have come out as +y.
  ExpectVec(Dir(anim.keys[0], 1), 1, 0, 0, "outright, whatever the root does");
  ExpectVec(Up(anim.keys[0], 1), 0, 1, 0, "outright up");
  // Bone 2 follows bone 1's turn from its rest frame (forward y, up z) to
  // (forward x, up y).
  ExpectVec(Dir(anim.keys[0], 2), 1, 0, 0, "carried direction");
  ExpectVec(Up(anim.keys[0], 2), 0, 1, 0, "carried up");
  // The two event lines of a key are joined by a line break, and a # in them is kept as text. In
  // the description itself the second line holds a doubled backslash, which gives one, and a
  // backslash with n, which gives a line break.
  EXPECT_EQ(anim.keys[0].event, "SOUND SND_CLICK # not a comment\nSAY \"a\\b\"\nWAIT 1");
  // Unlike turns, an event is not carried on to the next key.
  EXPECT_EQ(anim.keys[1].event, "");
  // A turn in a later key starts again from the rest frame.
  // About forward: forward stays, up turns to +x; then the root's turn
  // carries forward to -x and +x to +y.
  ExpectVec(Dir(anim.keys[1], 1), -1, 0, 0, "carried forward");
  // The root has no line in this key, so its 90 from key 0 still holds and carries the bone.
  ExpectVec(Up(anim.keys[1], 1), 0, 1, 0, "turned and carried up");
}

TEST(PanWrite, BadDescriptionsNameTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"key 0", "line 1: mesh must come first"},
      {"mesh other.mesh", "line 1: mesh other.mesh: not found"},
      {"mesh chain.mesh\nmesh chain.mesh", "line 2: one mesh"},
      {"mesh chain.mesh\nturn ROOT x 1", "line 2: turn outside a key"},
      {"mesh chain.mesh\nevent X", "line 2: event outside a key"},
      {"mesh chain.mesh\nkey 0\nwobble", "line 3: unknown command wobble"},
      {"mesh chain.mesh\nkey 0\nturn HAND x 1", "no bone has the tag HAND"},
      {"mesh chain.mesh\nkey 0\nturn 3 x 1", "no bone 3"},
      {"mesh chain.mesh\nkey 0\nturn 1 w 1", "an axis is x, y or z"},
      {"mesh chain.mesh\nkey 0\nturn 1 x", "turn BONE AXIS"},
      {"mesh chain.mesh\nkey 0\nturn 1 x ten", "\"ten\" is not a number"},
      {"mesh chain.mesh\nkey 1\nkey 0.5", "line 3: key times"},
      {"mesh chain.mesh\nkey -1", "key times"},
      {"mesh chain.mesh\ntimescale 0", "above 0"},
      {"mesh chain.mesh\nkey 0\naxes 1 0 1 0 0 2 0", "two different directions"},
      {"mesh chain.mesh", "no keys"},
      {"", "no mesh"},
  };
  for (const Case& c : cases) {
    PanwAnim anim;
    std::string error;
    EXPECT_FALSE(PANW_Parse(c.text, LoaderOf(CHAIN), &anim, &error)) << c.text;
    // The words may stand anywhere in the error, so some rows leave the line number out.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
  }
  PanwAnim anim;
  std::string error;
  // This mesh text and the next replace the chain, so the fault lies in the bones and not in the
  // animation text.
  EXPECT_FALSE(PANW_Parse("mesh chain.mesh\nkey 0", LoaderOf("group 0\nplane 1 1"), &anim, &error));
  EXPECT_NE(error.find("the mesh has no bones"), std::string::npos) << error;
  // The number after a tag is the bone's parent, and the chain's root names itself. Here bone 0
  // hangs from 1, 1 from 2 and 2 from 1 again, so following the parents never reaches a root.
  EXPECT_FALSE(PANW_Parse("mesh chain.mesh\nkey 0",
                          LoaderOf("bone A 1 0 0 0 0 1 0 0 0 1 1\nbone B 2 0 0 0 0 1 0 0 0 1 1\n"
                                   "bone C 1 0 0 0 0 1 0 0 0 1 1\ngroup 0\nskin 0 1\nplane 1 1"),
                          &anim, &error));
  EXPECT_NE(error.find("loop"), std::string::npos) << error;
}

}  // namespace
