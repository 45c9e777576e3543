// The sprite skeletons: the skeleton and animation tables and their loader,
// track interpolation, posing, blending, bone adjustments, event texts,
// sub-skeletons and the sprite queue. Page figures drive it once a frame
// through SKE_UpdateAndDraw.
//
// The text format, one word or number a token (blanks, tabs and line ends
// separate, "//" starts a comment, quoted texts may hold blanks):
//   SKELETON SKE_NAME                      a skeleton; its lines up to END
//     EVENT "line"                         a line of its event text
//     BONE id name                         a bone (id above 0, unique); the lines below set its fields
//       PARENT id | TEXTURE name | BLEND n | CELL left top width height | FLIP bits
//       SIZE halfwidth halfheight | BASE x y | PIVOT x y | ANGLE radians
//       COLOUR r g b a | ATTACH skeleton animation|- phase speed | MIRROR
//       SEGMENTS n id... | NOROTATION | HIDDEN
//   END
//   ANIMATION ANI_NAME                     an animation; its lines up to END
//     DURATION seconds | LOOP | EVENT "line"   (before the first KEY: the animation's)
//     KEY time ease                        a keyframe (times rising, 0..1); the lines below belong to it
//       EVENT "line" | NODE bone x y angle scale | ORDER bone change | STEP bone step | KEYFLIP bone bits
//   END
#include "ui/ske.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "render/dev.h"
#include "render/tex.h"
#include "shell/app.h"
#include "shell/cfg.h"
#include "shell/lmo.h"
#include "shell/log.h"
#include "shell/maths.h"
#include "shell/mem.h"
#include "sound/snd.h"
#include "ui/text.h"

// Loads sprite skeletons from text and plays them as textured quads. SKE_LoadText fills two tables
// in which number 0 means none; SKE_SetSkeleton and SKE_PlayAnim store such numbers in an
// instance. Each frame the caller sets the placement and calls SKE_UpdateAndDraw, which moves
// time, fires events, poses the bones, queues their quads and flushes the queue. Poses live in the
// shared table bones and quads are shaped in the global QuadWorld, so a skeleton is posed right
// before it is drawn. Attached skeletons use the same pose and draw calls between a push and a pop
// of SkePlacement.
Skeleton SkeletonTable[SKE_MAX_SKELETONS];
SkeletonAnimation SkeletonAnimations[SKE_MAX_ANIMATIONS];
// Counts start at 1 because entry 0 stands for none; they are also the next free entry.
int32_t SkeletonCount = 1;
int32_t SkeletonAnimationCount = 1;
SkePlacementRec SkePlacement = {{0, 0, 0}, 0, 0, 0, {1, 1, 1}, {0.5f, 0.5f, 0.5f, 1.0f}, {}, {}, {}, {}};
int32_t SKE_CurrentSkeleton = 0;
SkeletonBone* SKE_CurrentBone = nullptr;
SkeletonInstance* SKE_EventInstance = nullptr;
// SKE_Pose at depth 0 empties the queue, the flush does not.
int32_t SkeSpriteCount = 0;
SkeSprite SkeSprites[SKE_MAX_SPRITES];
int32_t SkeDepth = 0;

namespace {

// Bone and placement colours are multiplied and doubled, so 0.5 changes nothing: 0.5 * 0.5 * 2 =
// 0.5, and a bone at 1 under a neutral placement stays 1.
constexpr float kNeutral = 0.5f;
constexpr float kAdjustBlend = 0.5f;     // an event's bone animation blends this long by default
// Bounds the unwrapping loops when an angle is huge.
constexpr int32_t kUnwrapSteps = 100;
constexpr int32_t kEventDepth = 8;       // event texts that start animations whose texts start others
constexpr int32_t kEventWords = 8;
constexpr int32_t kWordSize = 64;

// What a pop must put back, namely the skeleton and placement in use before the push, along with
// the skeleton entered, by which a ring of attachments is noticed.
struct StackLevel {
  int32_t         entered;
  int32_t         current;
  SkePlacementRec placement;
};
StackLevel SkeStack[SKE_MAX_DEPTH];
SkeEventCallback EventCallback = nullptr;
int32_t AdjustStamp = 0;
// Nesting of SKE_RunEvents calls now under way.
int32_t EventDepth = 0;

// Refuses 0 and numbers beyond the loaded records, so the result of a failed search can be passed
// on without a test.
bool ValidSkeleton(int32_t id) { return id > 0 && id < SkeletonCount; }
bool ValidAnimation(int32_t id) { return id > 0 && id < SkeletonAnimationCount; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 32) : c; }

// Only the letters a to z are folded. The final comparison is true only when both texts end
// together, so a prefix does not match.
bool SameNoCase(const char* a, const char* b) {
  for (; *a && *b; a++, b++)
    if (Upper(*a) != Upper(*b)) return false;
  return *a == *b;
}

// Cut to the field.
void CopyName(char* out, size_t cap, const char* name) {
  // A null name gives an empty field, and a long one is read no further than fits.
  const size_t n = name ? strnlen(name, cap - 1) : 0;
  if (n) std::memcpy(out, name, n);
  out[n] = 0;
}

// prefix + the name in capitals, cut to a table name.
void PrefixedUpper(char* out, const char* prefix, const char* name) {
  // Table searches compare case exactly, so records meant to be found through this need capital
  // names: "hero" with "SKE_" looks for "SKE_HERO".
  std::snprintf(out, SKE_NAME_SIZE, "%s%s", prefix, name ? name : "");
  for (char* p = out; *p; p++) *p = Upper(*p);
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Unwraps a against b: at most kUnwrapSteps turns of 2 pi either way.
void UnwrapAngles(float& a, float& b) {
  // Afterwards the two differ by at most half a turn, so a blend takes the short way: 0.1 against
  // 6.2 becomes 6.383 against 6.2. Both values may be changed, and the step limit is shared by the
  // two loops.
  int32_t steps = 0;
  for (; steps < kUnwrapSteps && a - b > MATH_PI; steps++) b += MATH_TWO_PI;
  for (; steps < kUnwrapSteps && b - a > MATH_PI; steps++) a += MATH_TWO_PI;
}

// f = 0 gives a and 1 gives b. Callers that blend from an old pose pass the new value as a and 1 -
// f as the fraction.
float Lerp(float a, float b, float f) { return a + f * (b - a); }

/*---- the reader ----*/

struct Reader {
  const char* p;
  const char* end;
  // Kept by Skip for the log messages, so a line end must be consumed nowhere else.
  int32_t     line = 1;

  void Skip() {
    while (p < end) {
      if (*p == '\n') {
        line++;
        p++;
      } else if (*p == ' ' || *p == '\t' || *p == '\r') {
        // A comment is noticed only where a token could start; "a//b" stays one token. The loop
        // stops at the line end and leaves it to be counted above.
        p++;
      } else if (*p == '/' && p + 1 < end && p[1] == '/') {
        while (p < end && *p != '\n') p++;
      } else {
        break;
      }
    }
  }
  // The next token (a quoted text without its quotes), cut to the buffer; false at the end.
  bool Token(char* out, size_t cap) {
    Skip();
    if (p >= end) return false;
    size_t n = 0;
    if (*p == '"') {
      // There are no escapes. A quote left open ends with its line, so one missing mark cannot
      // swallow the rest of the text.
      for (p++; p < end && *p != '"' && *p != '\n'; p++)
        if (n + 1 < cap) out[n++] = *p;
      if (p < end && *p == '"') p++;
    } else {
      for (; p < end && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n'; p++)
        if (n + 1 < cap) out[n++] = *p;
    }
    out[n] = 0;
    return true;
  }
};

bool ReadFloat(Reader& r, float* out) {
  char t[kWordSize];
  if (!r.Token(t, sizeof t)) return false;
  // from_chars takes no leading plus sign, so it is stepped over.
  const char* s = t[0] == '+' ? t + 1 : t;
  const auto result = std::from_chars(s, s + std::strlen(s), *out);
  // The whole token must be a number: "1.5x" fails, and so do values out of range, infinities and
  // NaN.
  return result.ec == std::errc() && result.ptr == s + std::strlen(s) && std::isfinite(*out);
}

bool ReadInt(Reader& r, int32_t* out) {
  char t[kWordSize];
  if (!r.Token(t, sizeof t)) return false;
  const auto result = std::from_chars(t, t + std::strlen(t), *out);
  return result.ec == std::errc() && result.ptr == t + std::strlen(t);
}

void AppendLine(char* events, const char* line) {
  // One byte is always left for the terminator, so a full field cuts the new line instead of
  // overrunning.
  const size_t used = std::strlen(events);
  std::snprintf(events + used, (size_t)SKE_EVENT_SIZE - used, "%s\n", line);
}

// A keyframe under construction. ORDER, STEP and KEYFLIP lines for one bone meet in a single
// entry, which starts with no change at all.
struct KeyBuild {
  Keyframe             key;
  std::vector<KeyBone> bones;
  KeyBone& Entry(int32_t bone) {
    for (KeyBone& b : bones)
      if (b.bone == bone) return b;
    bones.push_back(KeyBone{bone, 0, 0, 0});
    // The reference holds until the next entry is added, so it is used at once.
    return bones.back();
  }
};

// Nodes are gathered in one list across all bones in file order and sorted into tracks at the
// commit.
struct NodeBuild {
  int32_t   bone;
  TrackNode node;
};

SkeletonBone NewBone(int32_t id, const char* name) {
  // Starts from zeros, which already mean a root bone that is visible and has no attachment; below
  // are the fields whose default is not zero. The cell covers the whole texture.
  SkeletonBone b{};
  b.id = id;
  CopyName(b.name, sizeof b.name, name);
  b.blend = -1;
  b.cellWidth = b.cellHeight = 1.0f;
  b.subSpeed = 1.0f;
  b.red = b.green = b.blue = kNeutral;
  b.alpha = 1.0f;
  b.halfWidth = b.halfHeight = 0.05f;
  b.scale = 1.0f;
  return b;
}

template <typename T>
T* CopyOut(const std::vector<T>& from, const char* tag) {
  // No elements give a null pointer, so the matching count of 0 must be kept beside it.
  if (from.empty()) return nullptr;
  // The element types must be plain data, as they are copied into raw cleared memory. SKE_Clear
  // frees the block under the same tag.
  T* out = (T*)MEM_Calloc(sizeof(T) * from.size(), tag);
  std::copy(from.begin(), from.end(), out);
  return out;
}

// A skeleton's bones: ids above 0 and unique, parents that exist.
bool CheckBones(const char* name, const std::vector<SkeletonBone>& bones) {
  for (size_t i = 0; i < bones.size(); i++) {
    if (bones[i].id <= 0) return LOG_Write("Skeletons : %s has a bone with id %d", name, (int)bones[i].id), false;
    // Parent 0 makes a root. Otherwise the parent must be another bone of the same skeleton; it
    // may come later in the file.
    bool parentFound = bones[i].parent == 0;
    for (size_t j = 0; j < bones.size(); j++) {
      if (j != i && bones[j].id == bones[i].id)
        return LOG_Write("Skeletons : %s has two bones with id %d", name, (int)bones[i].id), false;
      if (j != i && bones[j].id == bones[i].parent) parentFound = true;
    }
    if (!parentFound)
      return LOG_Write("Skeletons : %s : bone %d has no parent %d", name, (int)bones[i].id, (int)bones[i].parent),
             false;
  }
  return true;
}

// Every test precedes the first change to the table, so a refused record takes no number and
// allocates nothing. Of two records with one name the first stays.
bool CommitSkeleton(const Skeleton& head, const std::vector<SkeletonBone>& bones) {
  if (!head.name[0]) return LOG_Write("Skeletons : a skeleton without a name"), false;
  if (SKE_FindSkeleton(head.name)) return LOG_Write("Skeletons : %s is there already", head.name), false;
  if (SkeletonCount >= SKE_MAX_SKELETONS) return LOG_Write("Skeletons : no room for %s", head.name), false;
  if (!CheckBones(head.name, bones)) return false;
  Skeleton& s = SkeletonTable[SkeletonCount++];
  s = head;
  s.boneCount = (int32_t)bones.size();
  s.bones = CopyOut(bones, "Skeleton Bones");
  return true;
}

bool CommitAnimation(const SkeletonAnimation& head, std::vector<KeyBuild>& keys, const std::vector<NodeBuild>& nodes) {
  if (!head.name[0]) return LOG_Write("Skeletons : an animation without a name"), false;
  if (SKE_FindAnimation(head.name)) return LOG_Write("Skeletons : %s is there already", head.name), false;
  if (SkeletonAnimationCount >= SKE_MAX_ANIMATIONS) return LOG_Write("Skeletons : no room for %s", head.name), false;
  // Playing divides by the duration, so zero and negative ones are kept out here.
  if (!(head.duration > 0.0f)) return LOG_Write("Skeletons : %s needs a duration above 0", head.name), false;
  for (size_t i = 0; i < keys.size(); i++) {
    const float t = keys[i].key.time;
    // Equal times are allowed. The searches for a key by time rely on the rising order.
    if (t < 0.0f || t > 1.0f || (i > 0 && t < keys[i - 1].key.time))
      return LOG_Write("Skeletons : %s : key times must rise within 0..1", head.name), false;
  }
  SkeletonAnimation& a = SkeletonAnimations[SkeletonAnimationCount++];
  // The head is copied before the counts and pointers are filled in, otherwise the copy would wipe
  // them.
  a = head;
  a.keyCount = (int32_t)keys.size();
  a.keys = a.keyCount ? (Keyframe*)MEM_Calloc(sizeof(Keyframe) * keys.size(), "Skeleton Keys") : nullptr;
  for (size_t i = 0; i < keys.size(); i++) {
    a.keys[i] = keys[i].key;
    a.keys[i].boneCount = (int32_t)keys[i].bones.size();
    a.keys[i].bones = CopyOut(keys[i].bones, "Skeleton Key Bones");
  }
  // One track a bone, its nodes in key order (the nodes came so).
  std::vector<int32_t> boneIds;
  // Tracks appear in the order in which the bones are first mentioned: nodes for bones 3, 1, 3
  // give two tracks, 3 with two nodes and 1 with one.
  for (const NodeBuild& n : nodes)
    if (std::find(boneIds.begin(), boneIds.end(), n.bone) == boneIds.end()) boneIds.push_back(n.bone);
  a.trackCount = (int32_t)boneIds.size();
  a.tracks = a.trackCount ? (BoneTrack*)MEM_Calloc(sizeof(BoneTrack) * boneIds.size(), "Skeleton Tracks") : nullptr;
  for (size_t i = 0; i < boneIds.size(); i++) {
    std::vector<TrackNode> track;
    for (const NodeBuild& n : nodes)
      if (n.bone == boneIds[i]) track.push_back(n.node);
    a.tracks[i].bone = boneIds[i];
    a.tracks[i].nodeCount = (int32_t)track.size();
    a.tracks[i].nodes = CopyOut(track, "Skeleton Track Nodes");
  }
  return true;
}

// One bone field; false when its values are missing or not numbers.
bool ReadBoneField(Reader& r, const char* word, SkeletonBone& b, bool* known) {
  *known = true;
  char t[kWordSize];
  // Parents are checked when the record ends, since a bone may name one not read yet.
  if (!std::strcmp(word, "PARENT")) return ReadInt(r, &b.parent);
  if (!std::strcmp(word, "TEXTURE")) return r.Token(t, sizeof t) && (CopyName(b.textureName, SKE_NAME_SIZE, t), true);
  if (!std::strcmp(word, "BLEND")) return ReadInt(r, &b.blend);
  if (!std::strcmp(word, "CELL"))
    return ReadFloat(r, &b.cellLeft) && ReadFloat(r, &b.cellTop) && ReadFloat(r, &b.cellWidth) &&
           ReadFloat(r, &b.cellHeight);
  if (!std::strcmp(word, "FLIP")) return ReadInt(r, &b.flip);
  if (!std::strcmp(word, "SIZE")) return ReadFloat(r, &b.halfWidth) && ReadFloat(r, &b.halfHeight);
  if (!std::strcmp(word, "BASE")) return ReadFloat(r, &b.baseX) && ReadFloat(r, &b.baseY);
  if (!std::strcmp(word, "PIVOT")) return ReadFloat(r, &b.pivotX) && ReadFloat(r, &b.pivotY);
  if (!std::strcmp(word, "ANGLE")) return ReadFloat(r, &b.baseAngle);
  if (!std::strcmp(word, "COLOUR"))
    return ReadFloat(r, &b.red) && ReadFloat(r, &b.green) && ReadFloat(r, &b.blue) && ReadFloat(r, &b.alpha);
  if (!std::strcmp(word, "ATTACH")) {
    char animation[kWordSize];
    if (!r.Token(t, sizeof t) || !r.Token(animation, sizeof animation)) return false;
    CopyName(b.subSkeleton, SKE_NAME_SIZE, t);
    // A dash stands for no animation; the attached skeleton then shows its rest pose.
    CopyName(b.subAnimation, SKE_NAME_SIZE, std::strcmp(animation, "-") ? animation : "");
    return ReadFloat(r, &b.subPhase) && ReadFloat(r, &b.subSpeed);
  }
  if (!std::strcmp(word, "MIRROR")) return b.subMirror = 1, true;
  if (!std::strcmp(word, "NOROTATION")) return b.noRotation = 1, true;
  if (!std::strcmp(word, "HIDDEN")) return b.hidden = 1, true;
  if (!std::strcmp(word, "SEGMENTS")) {
    int32_t n = 0;
    // The count is tested before anything is stored, which keeps the ids within the bone's fixed
    // array.
    if (!ReadInt(r, &n) || n < 0 || n > SKE_MAX_SEGMENT_BONES) return false;
    b.segmentCount = n;
    for (int32_t i = 0; i < n; i++)
      if (!ReadInt(r, &b.segmentBones[i])) return false;
    return true;
  }
  *known = false;
  // Not known and failed together let the caller log an unknown word instead of a missing value.
  return false;
}

bool ReadKeyField(Reader& r, const char* word, KeyBuild& k, std::vector<NodeBuild>& nodes, int32_t keyIndex,
                  bool* known) {
  *known = true;
  int32_t bone = 0, value = 0;
  if (!std::strcmp(word, "NODE")) {
    NodeBuild n{};
    // A node stores the number of its key, not a time; interpolation looks the time up there.
    n.node.key = keyIndex;
    if (!ReadInt(r, &n.bone) || !ReadFloat(r, &n.node.x) || !ReadFloat(r, &n.node.y) ||
        !ReadFloat(r, &n.node.angle) || !ReadFloat(r, &n.node.scale))
      return false;
    nodes.push_back(n);
    return true;
  }
  if (!std::strcmp(word, "ORDER") || !std::strcmp(word, "STEP") || !std::strcmp(word, "KEYFLIP")) {
    if (!ReadInt(r, &bone) || !ReadInt(r, &value)) return false;
    KeyBone& e = k.Entry(bone);
    // The first letter tells the three words apart. Values are clamped to what an int8_t holds,
    // and only the lowest three flip bits are kept.
    if (word[0] == 'O') e.order = (int8_t)std::clamp(value, -127, 127);
    else if (word[0] == 'S') e.cellStep = (int8_t)std::clamp(value, -127, 127);
    else e.flip = (uint8_t)(value & 7);
    return true;
  }
  *known = false;
  return false;
}

/*---- drawing helpers ----*/

const BoneAdjustment* FindAdjust(const SkeletonInstance* instance, int32_t bone, int32_t type) {
  if (!instance) return nullptr;
  // Adjustments are matched by bone id alone, so a bone of an attached skeleton with the same id
  // shares them.
  for (int32_t i = 0; i < instance->adjustCount; i++)
    if (instance->adjusts[i].bone == bone && instance->adjusts[i].type == type) return &instance->adjusts[i];
  return nullptr;
}

// A bone's own quad, or its strip of quads, into the sprite queue.
void DrawBone(SkeletonBone* b, const Keyframe* key, SkeletonInstance* instance) {
  // Flips from the bone, its adjustments and the key are combined by exclusive or, so two equal
  // ones cancel out.
  int32_t step = 0, flip = b->flip;
  bool cellSet = false;
  float cellU = 0.0f, cellV = 0.0f;
  SkeBoneCallback callback = nullptr;
  if (instance)
    for (int32_t i = 0; i < instance->adjustCount; i++) {
      const BoneAdjustment& a = instance->adjusts[i];
      if (a.bone != b->id) continue;
      if (a.type == SKE_ADJ_CELL_STEP) step = (int32_t)a.a;
      else if (a.type == SKE_ADJ_CELL) cellSet = true, cellU = a.a, cellV = a.b;
      else if (a.type == SKE_ADJ_FLIP) flip ^= (int32_t)a.a;
      else if (a.type == SKE_ADJ_CALLBACK) callback = a.callback;
    }
  if (const KeyBone* kb = key ? SKE_FindKeyBone(key, b->id) : nullptr) {
    flip ^= kb->flip;
    // A step in the key wins over one set by an adjustment; 0 in the key means it has none.
    if (kb->cellStep) step = kb->cellStep;
  }
  // Steps run across the sheet and on to the next row at its end.
  float u = b->cellLeft + b->cellWidth * (float)step, v = b->cellTop;
  const float wraps = std::floor(u);
  u -= wraps;
  v += wraps * b->cellHeight;
  // A cell set directly counts only while no step is in force.
  if (step == 0 && cellSet) u = cellU, v = cellV;
  float u0 = u, v0 = v, u1 = u + b->cellWidth, v1 = v + b->cellHeight;
  if (flip & SKE_FLIP_ACROSS) std::swap(u0, u1);
  if (flip & SKE_FLIP_DOWN) std::swap(v0, v1);
  // Looked up at the first draw, as bones of attached skeletons have not passed through
  // SKE_SetSkeleton themselves. While the result is 0 the search is repeated at every draw.
  if (!b->texture) b->texture = TEX_Find(b->textureName);
  const float* c = SkePlacement.colour;
  // Colours are doubled and clamped to 1, so a placement above 0.5 can brighten a bone. Alpha is a
  // plain product.
  const float r = Clamp01(b->red * c[0] * 2.0f), g = Clamp01(b->green * c[1] * 2.0f),
              bl = Clamp01(b->blue * c[2] * 2.0f), a = Clamp01(b->alpha * c[3]);
  auto emit = [&](const SkeletonBone* shape, float vt, float vb) {
    // The bone is shaped in skeleton space first; SKE_TransformQuad then applies the placement to
    // the finished quad.
    SKE_ApplyBoneTransform(shape);
    if (flip & SKE_FLIP_TRANSPOSE) QUAD3D_SetUVTransposed(u0, vt, u1, vb);
    else QUAD3D_SetUV(u0, vt, u1, vb);
    QUAD3D_SetColour(r, g, bl, a);
    SKE_TransformQuad();
  };
  if (b->hidden) return;
  if (b->segmentCount == 0) {
    emit(b, v0, v1);
    // A callback takes the place of queueing: it finds the finished quad in QuadWorld, and nothing
    // is drawn for the bone unless it sees to that.
    if (callback) callback(b, instance);
    else SKE_QueueSprite(false, 0, 0);
    return;
  }
  // A strip: the bone and each bone it lists, each with its band of the cell down.
  const int32_t bands = b->segmentCount + 1;
  // With three segments there are four bands, each a quarter of the cell's height. The segment
  // bones lend only their shape: SKE_CurrentBone is still the strip's bone, so texture and blend
  // come from it. A listed id that does not exist leaves its band out.
  for (int32_t j = 0; j < bands; j++) {
    const SkeletonBone* shape = j == 0 ? b : SKE_FindBone(SKE_CurrentSkeleton, b->segmentBones[j - 1]);
    if (!shape) continue;
    emit(shape, v0 + (v1 - v0) * (float)j / (float)bands, v0 + (v1 - v0) * (float)(j + 1) / (float)bands);
    SKE_QueueSprite(false, 0, 0);
  }
}

float SubTime(const SkeletonBone* b, const SkeletonAnimation& a, float clock) {
  // The phase is a fraction of the duration: phase 0.25, duration 2, speed 1 at clock 3 gives (0.5
  // + 3) mod 2 = 1.5, so time 0.75. A negative speed gives a negative rest, which is lifted by 1.
  const float d = a.duration;
  float t = std::fmod(b->subPhase * d + clock * b->subSpeed, d) / d;
  if (t < 0.0f) t += 1.0f;
  return t;
}

// Poses a skeleton at (animation, t) blended from (fromAnimation, fromT) by f (1: all new).
void PoseBlended(int32_t skeleton, int32_t animation, float t, int32_t fromAnimation, float fromT, float f,
                 SkeletonInstance* instance) {
  Skeleton& s = SkeletonTable[skeleton];
  const int32_t n = std::min(s.boneCount, SKE_MAX_BONES);
  float from[SKE_MAX_BONES][4];
  // Both poses are written into the same table bones, so the old one is copied away before the new
  // one replaces it.
  SKE_Pose(skeleton, fromAnimation, fromT, -1, instance);
  for (int32_t i = 0; i < n; i++) {
    const SkeletonBone& b = s.bones[i];
    from[i][0] = b.x, from[i][1] = b.y, from[i][2] = b.angle, from[i][3] = b.scale;
  }
  SKE_Pose(skeleton, animation, t, -1, instance);
  for (int32_t i = 0; i < n; i++) {
    SkeletonBone& b = s.bones[i];
    // The angles are brought within half a turn of each other before mixing. The mix is of
    // finished bone positions, not of track values.
    UnwrapAngles(b.angle, from[i][2]);
    b.x = Lerp(b.x, from[i][0], 1.0f - f);
    b.y = Lerp(b.y, from[i][1], 1.0f - f);
    b.angle = Lerp(b.angle, from[i][2], 1.0f - f);
    b.scale = Lerp(b.scale, from[i][3], 1.0f - f);
  }
}

void DrawSubSkeleton(const SkeletonBone* b, SkeletonInstance* instance) {
  // On 0 nothing was pushed, so there must be no pop. After a success each way out pops once.
  const int32_t sub = SKE_PushSkeleton(b);
  if (!sub) return;
  // The push changed only the placement values; the matrices still belong to the outer skeleton
  // until they are built anew.
  SKE_BuildMatrix();
  const int32_t animation = b->subAnimation[0] ? SKE_FindAnimation(b->subAnimation) : 0;
  if (!animation) {
    // Without an animation the attached skeleton stands at its base values.
    SKE_Pose(sub, 0, 0.0f, -1, instance);
    SKE_Draw(sub, 0, 0.0f, -1, instance);
    SKE_PopSkeleton();
    return;
  }
  const SkeletonAnimation& a = SkeletonAnimations[animation];
  // Time follows the game clock and not the instance, so equal attachments run in step and need no
  // state of their own.
  const float t = SubTime(b, a, FrameTimer.gameClock);
  // The events of the bone's own animation fire even while an adjustment shows another one in its
  // place.
  SKE_FireEvents(animation, SubTime(b, a, FrameTimer.previousGameClock), t, instance);
  // The bone's own animation, unless an adjustment plays another on it.
  int32_t use = animation, from = 0;
  float useT = t, fromT = 0.0f, f = 1.0f;
  if (const BoneAdjustment* adj = FindAdjust(instance, b->id, SKE_ADJ_ANIMATION)) {
    // An adjustment on its way back holds animation 0, so the bone's own animation remains the
    // target of the blend.
    if (ValidAnimation((int32_t)adj->a)) use = (int32_t)adj->a, useT = adj->b;
    if (adj->blendLength > 0.0f && adj->blendProgress < adj->blendLength) {
      // No previous animation means the blend started from the bone's own one. With length 0.5 and
      // progress 0.125, f is 0.25: three quarters of the old pose still show.
      from = ValidAnimation(adj->previousAnimation) ? adj->previousAnimation : animation;
      fromT = ValidAnimation(adj->previousAnimation) ? adj->previousTime : t;
      f = adj->blendProgress / adj->blendLength;
    }
  }
  if (from) PoseBlended(sub, use, useT, from, fromT, f, instance);
  else SKE_Pose(sub, use, useT, -1, instance);
  SKE_Draw(sub, use, useT, -1, instance);
  SKE_PopSkeleton();
}

// A "#BLEND(seconds)" in an event text; false when it holds none.
bool FindBlendKey(const char* text, float* seconds) {
  // Case does not matter. "#BLEND(0.3)" and "#blend 0.3" both give 0.3; the first such key
  // decides, and one without a number gives false.
  for (const char* p = text; *p; p++) {
    if (*p != '#') continue;
    const char* k = p + 1;
    const char* key = "BLEND";
    int32_t i = 0;
    while (key[i] && Upper(k[i]) == key[i]) i++;
    if (key[i]) continue;
    const char* v = k + i;
    while (*v == ' ' || *v == '(' || *v == '\t') v++;
    const char* e = v;
    while ((*e >= '0' && *e <= '9') || *e == '.' || *e == '-') e++;
    return std::from_chars(v, e, *seconds).ec == std::errc();
  }
  return false;
}

}  // namespace

/*---- tables -----------------------------------------------------------------*/

int32_t SKE_LoadText(const char* text, int32_t size) {
  if (!text || size <= 0) return 0;
  // The end is the given size or the first zero byte, whichever comes first.
  Reader r{text, text + strnlen(text, (size_t)size)};
  enum class In { Nothing, Skeleton, Animation } in = In::Nothing;
  bool broken = false;
  int32_t loaded = 0, keyIndex = -1;
  Skeleton skeleton{};
  std::vector<SkeletonBone> bones;
  SkeletonBone dropped{};
  SkeletonBone* bone = nullptr;   // the bone the field lines fill
  SkeletonAnimation animation{};
  std::vector<KeyBuild> keys;
  std::vector<NodeBuild> nodes;
  char word[kWordSize], name[kWordSize];
  auto begin = [&](In kind) {
    in = kind;
    // Everything gathered for the previous record goes, so a record left without END is dropped
    // when the next one starts.
    broken = false;
    keyIndex = -1;
    bone = nullptr;
    skeleton = Skeleton{};
    animation = SkeletonAnimation{};
    bones.clear();
    // The bone pointer refers into this vector, so it must not reallocate while a skeleton is
    // read; no more than SKE_MAX_BONES are ever pushed.
    bones.reserve(SKE_MAX_BONES);   // the bone being filled stays where it is
    keys.clear();
    nodes.clear();
  };
  while (r.Token(word, sizeof word)) {
    const int32_t line = r.line;
    if (!std::strcmp(word, "SKELETON") || !std::strcmp(word, "ANIMATION")) {
      if (in != In::Nothing) LOG_Write("Skeletons : line %d : a record without END", (int)line);
      begin(word[0] == 'S' ? In::Skeleton : In::Animation);
      if (!r.Token(name, sizeof name)) break;
      CopyName(in == In::Skeleton ? skeleton.name : animation.name, SKE_NAME_SIZE, name);
      continue;
    }
    if (!std::strcmp(word, "END")) {
      // Only END commits. A broken record is left out whole, and reading goes on with the next
      // one.
      if (in == In::Skeleton && !broken && CommitSkeleton(skeleton, bones)) loaded++;
      if (in == In::Animation && !broken && CommitAnimation(animation, keys, nodes)) loaded++;
      in = In::Nothing;
      continue;
    }
    if (in == In::Nothing || broken) continue;   // outside a record, or the rest of a broken one
    bool ok = true, known = true;
    if (!std::strcmp(word, "EVENT")) {
      char event[SKE_EVENT_SIZE];
      ok = r.Token(event, sizeof event);
      // An event line belongs to the skeleton, to the latest key, or to the animation as long as
      // no key has come.
      char* events = in == In::Skeleton ? skeleton.events : keyIndex >= 0 ? keys.back().key.events : animation.events;
      if (ok) AppendLine(events, event);
    } else if (in == In::Skeleton) {
      if (!std::strcmp(word, "BONE")) {
        int32_t id = 0;
        ok = ReadInt(r, &id) && r.Token(name, sizeof name);
        if (ok && (int32_t)bones.size() < SKE_MAX_BONES) {
          bones.push_back(NewBone(id, name));
          bone = &bones.back();
        } else if (ok) {
          // Logged once per skeleton, since the pointer stays on the dropped bone from then on.
          if (bone != &dropped) LOG_Write("Skeletons : %s : only %d bones are kept", skeleton.name, (int)SKE_MAX_BONES);
          bone = &dropped;   // its fields are read into one that is not kept
        }
      } else if (!bone) {
        // A field line before the first BONE has nothing to fill and breaks the record.
        known = ok = false;
      } else {
        ok = ReadBoneField(r, word, *bone, &known);
      }
    } else if (!std::strcmp(word, "DURATION")) {
      ok = ReadFloat(r, &animation.duration);
    } else if (!std::strcmp(word, "LOOP")) {
      animation.loop = 1;
    } else if (!std::strcmp(word, "KEY")) {
      KeyBuild k{};
      ok = ReadFloat(r, &k.key.time) && ReadInt(r, &k.key.ease);
      // Easing knows the values 0 to 3, so others are brought to the nearest of them.
      k.key.ease = std::clamp(k.key.ease, 0, 3);
      keys.push_back(k);
      keyIndex = (int32_t)keys.size() - 1;
    } else if (keyIndex >= 0) {
      ok = ReadKeyField(r, word, keys.back(), nodes, keyIndex, &known);
    } else {
      known = ok = false;
    }
    if (!ok) {
      LOG_Write(known ? "Skeletons : line %d : %s lacks a value" : "Skeletons : line %d : unknown word %s", (int)line,
                word);
      // The remaining lines are skipped up to END or the next header, so one mistake gives one
      // message.
      broken = true;
    }
  }
  if (in != In::Nothing) LOG_Write("Skeletons : the text ends inside a record");
  return loaded;
}

int32_t SKE_LoadCID(const char* cid) {
  if (!cid || !LMO_HasCID(cid)) return 0;
  const uint8_t* data = LMO_LoadCID(cid, false);
  if (!data) return 0;
  // The size is taken while the item is still loaded. The tables hold copies, so the text can be
  // released right after.
  const int32_t n = SKE_LoadText((const char*)data, LmoCurrentItem.size);
  LMO_ReleaseCID();
  LOG_Write("Skeletons : %d records from %s", (int)n, cid);
  return n;
}

void SKE_Clear() {
  // Entry 0 owns nothing and is left alone. Instances hold numbers: an old one is refused while
  // the tables are empty, but may mean another record after a new load, so instances must be set
  // up again.
  for (int32_t i = 1; i < SkeletonCount; i++) {
    if (SkeletonTable[i].bones) MEM_Free(SkeletonTable[i].bones, "Skeleton Bones");
    SkeletonTable[i] = Skeleton{};
  }
  for (int32_t i = 1; i < SkeletonAnimationCount; i++) {
    SkeletonAnimation& a = SkeletonAnimations[i];
    // The arrays inside keys and tracks go first, while the pointers to them can still be read.
    for (int32_t k = 0; k < a.keyCount; k++)
      if (a.keys[k].bones) MEM_Free(a.keys[k].bones, "Skeleton Key Bones");
    for (int32_t t = 0; t < a.trackCount; t++)
      if (a.tracks[t].nodes) MEM_Free(a.tracks[t].nodes, "Skeleton Track Nodes");
    if (a.keys) MEM_Free(a.keys, "Skeleton Keys");
    if (a.tracks) MEM_Free(a.tracks, "Skeleton Tracks");
    a = SkeletonAnimation{};
  }
  SkeletonCount = SkeletonAnimationCount = 1;
  SkeSpriteCount = 0;
  SkeDepth = 0;
  SKE_CurrentSkeleton = 0;
  SKE_CurrentBone = nullptr;
}

void SKE_ResetInstance(SkeletonInstance* instance) {
  if (!instance) return;
  *instance = SkeletonInstance{};
  // The neutral values that are not zero: normal speed, and no keyframe chosen yet.
  instance->speed = 1.0f;
  instance->keyframe = -1;
}

int32_t SKE_FindSkeleton(const char* name) {
  if (!name) return 0;
  for (int32_t i = 1; i < SkeletonCount; i++)
    if (!std::strcmp(SkeletonTable[i].name, name)) return i;
  return 0;
}

int32_t SKE_FindAnimation(const char* name) {
  if (!name) return 0;
  for (int32_t i = 1; i < SkeletonAnimationCount; i++)
    if (!std::strcmp(SkeletonAnimations[i].name, name)) return i;
  return 0;
}

SkeletonBone* SKE_FindBone(int32_t skeleton, int32_t id) {
  if (!ValidSkeleton(skeleton)) return nullptr;
  Skeleton& s = SkeletonTable[skeleton];
  for (int32_t i = 0; i < s.boneCount; i++)
    if (s.bones[i].id == id) return &s.bones[i];
  return nullptr;
}

const KeyBone* SKE_FindKeyBone(const Keyframe* key, int32_t id) {
  if (!key) return nullptr;
  for (int32_t i = 0; i < key->boneCount; i++)
    if (key->bones[i].bone == id) return &key->bones[i];
  return nullptr;
}

int32_t SKE_FindKeyAt(int32_t animation, float t) {
  if (!ValidAnimation(animation)) return -1;
  const SkeletonAnimation& a = SkeletonAnimations[animation];
  // Searching from the end finds the later of two keys at the same time. -1 means that t lies
  // before the first key.
  for (int32_t i = a.keyCount - 1; i >= 0; i--)
    if (t >= a.keys[i].time) return i;
  return -1;
}

int32_t SKE_NearestKey(int32_t animation, float t) {
  // Cell steps, flips and draw order cannot be mixed, so they are taken from whichever key is
  // closer.
  if (!ValidAnimation(animation)) return -1;
  const SkeletonAnimation& a = SkeletonAnimations[animation];
  const int32_t n = a.keyCount;
  if (n == 0) return -1;
  if (n == 1) return 0;
  int32_t at = SKE_FindKeyAt(animation, t), next;
  float from, to;
  if (at < 0) {
    if (!a.loop) return 0;
    at = n - 1, next = 0;
    // In a loop the last key also stands one round earlier. With keys at 0.2 and 0.8 and t = 0.1,
    // the span is -0.2 to 0.2 and t is three quarters across, so key 0 wins.
    from = a.keys[n - 1].time - 1.0f, to = a.keys[0].time;
  } else if (at == n - 1) {
    if (!a.loop) return at;
    next = 0;
    from = a.keys[at].time, to = a.keys[0].time + 1.0f;
  } else {
    next = at + 1;
    from = a.keys[at].time, to = a.keys[next].time;
  }
  const float span = to - from;
  // Exactly halfway, and between keys at the same time, the earlier key stays.
  return span > 0.0f && (t - from) / span > 0.5f ? next : at;
}

void SKE_InterpolateTrack(int32_t bone, int32_t animation, float t, float* x, float* y, float* angle, float* scale) {
  *x = *y = *angle = 0.0f;
  *scale = 1.0f;
  // Without an animation or a track for the bone, the neutral offsets above remain and the bone
  // keeps its base pose.
  if (!ValidAnimation(animation)) return;
  const SkeletonAnimation& a = SkeletonAnimations[animation];
  const BoneTrack* track = nullptr;
  for (int32_t i = 0; i < a.trackCount; i++)
    if (a.tracks[i].bone == bone) track = &a.tracks[i];
  if (!track || track->nodeCount == 0) return;
  const TrackNode* nodes = track->nodes;
  const int32_t n = track->nodeCount;
  auto time = [&](int32_t k) { return a.keys[nodes[k].key].time; };
  // 1. The last node at or before t.
  int32_t at = -1;
  while (at + 1 < n && time(at + 1) <= t) at++;
  // 2.
  const TrackNode *r, *p;
  float tr, tp;
  // Outside the nodes, an animation that does not loop holds its first or last node. A looping one
  // crosses the seam: nodes at 0.25 and 0.75 with t = 0.125 give the span -0.25 to 0.25, so f is
  // 0.75.
  if (at < 0 || at == n - 1) {
    const TrackNode& only = at < 0 ? nodes[0] : nodes[n - 1];
    if (!a.loop) {
      *x = only.x, *y = only.y, *angle = only.angle, *scale = only.scale;
      return;
    }
    r = &nodes[n - 1], p = &nodes[0];
    tr = at < 0 ? time(n - 1) - 1.0f : time(n - 1);
    tp = at < 0 ? time(0) : time(0) + 1.0f;
  } else {
    r = &nodes[at], p = &nodes[at + 1];
    tr = time(at), tp = time(at + 1);
  }
  // 3. Two keys at one time: no span to cross.
  float f = tp - tr > 0.0f ? (t - tr) / (tp - tr) : 0.0f;
  // Ease 1 or 3 on the left key shapes the departure, 1 or 2 on the right key the arrival; both
  // together ease both ends, and neither leaves f linear.
  const int32_t er = a.keys[r->key].ease, ep = a.keys[p->key].ease;
  if ((er == 0 || er == 2) && (ep == 1 || ep == 2)) f = MATH_EaseOut(f);
  else if (er == 1 || er == 3) f = (ep == 1 || ep == 2) ? MATH_EaseInOut(f) : MATH_EaseIn(f);
  // 4, 5.
  float ra = r->angle, pa = p->angle;
  // Works on copies, so the nodes in the table keep their angles.
  UnwrapAngles(ra, pa);
  *x = Lerp(r->x, p->x, f);
  *y = Lerp(r->y, p->y, f);
  *angle = Lerp(ra, pa, f);
  *scale = Lerp(r->scale, p->scale, f);
}

/*---- placement --------------------------------------------------------------*/

void SKE_SetPosition(const Vector& point) {
  SkePlacement.position = point;
  // A new position starts a new placement, so the other setters must follow this one. The colour
  // is not touched.
  SkePlacement.angle = 0.0f;
  SkePlacement.mirrorAcross = SkePlacement.mirrorDown = 0;
  SkePlacement.scale = Vector{1.0f, 1.0f, 1.0f};
}

void SKE_SetAngle(float angle) { SkePlacement.angle = angle; }
void SKE_SetFlipX(bool on) { SkePlacement.mirrorAcross = on; }
void SKE_SetFlipY(bool on) { SkePlacement.mirrorDown = on; }
void SKE_SetScale(float s) { SkePlacement.scale = Vector{s, s, s}; }
// The depth scale stays 1.
void SKE_SetScale2D(float sx, float sy) { SkePlacement.scale = Vector{sx, sy, 1.0f}; }

void SKE_SetColour(float r, float g, float b, float a) {
  float* c = SkePlacement.colour;
  c[0] = r, c[1] = g, c[2] = b, c[3] = a;
}

void SKE_BuildMatrix() {
  SkePlacementRec& p = SkePlacement;
  Matrix m;
  // Must run after the setters and before posing: the setters only store values, while posing and
  // drawing read the matrices.
  MAT_RotationZ(m, p.angle);
  if (p.mirrorAcross) MAT_ScaleAfter(m, Vector{-1.0f, 1.0f, 1.0f});
  if (p.mirrorDown) MAT_ScaleAfter(m, Vector{1.0f, -1.0f, 1.0f});
  // Kept before scale and position go in. A turn with mirroring has its transpose as inverse,
  // which aiming uses to bring a direction back into skeleton space.
  p.rotation = m;
  MAT_ScaleAfter(m, p.scale);
  MAT_Translate(m, p.position);
  p.sprite = m;
  p.spriteTransposed = p.sprite;
  SKE_TransposeMatrix(p.spriteTransposed);
  p.rotationTransposed = p.rotation;
  SKE_TransposeMatrix(p.rotationTransposed);
}

void SKE_TransposeMatrix(Matrix& m) {
  // Only pairs above the diagonal are visited; going over the whole matrix would swap each pair
  // back.
  for (int i = 0; i < 4; i++)
    for (int j = i + 1; j < 4; j++) std::swap(m.m[i][j], m.m[j][i]);
}

void SKE_ApplyBoneTransform(const SkeletonBone* b) {
  if (!b) return;
  const float s = b->scale;
  // The pivot shifts the rectangle before the turn, so the bone turns about its pivot: half width
  // 0.05 with pivot 0.05 spans 0 to 0.1 and swings about its left edge.
  const float x0 = (-b->halfWidth + b->pivotX) * s, x1 = (b->halfWidth + b->pivotX) * s;
  const float y0 = (-b->halfHeight + b->pivotY) * s, y1 = (b->halfHeight + b->pivotY) * s;
  QUAD3D_SetRect(x0, y0, x1, y1, 0.0f);
  // The turn comes before the move, about the origin where the pivot lies.
  if (!b->noRotation) QUAD3D_Rotate(b->angle, 0.0f, 0.0f);
  QUAD3D_Offset(b->x, b->y);
  QUAD3D_SetNormal(Vector{0.0f, 0.0f, -1.0f});
}

void SKE_TransformQuad() {
  // Overwrites QuadWorld, so it may be applied just once to a bone's quad.
  for (PNCT_Vect& v : QuadWorld.c) {
    Vector p{v.x, v.y, v.z};
    MAT_ApplyToPoint(SkePlacement.sprite, p, p);
    v.x = p.x, v.y = p.y, v.z = p.z;
  }
}

/*---- posing and blending ----------------------------------------------------*/

void SKE_Pose(int32_t skeleton, int32_t animation, float t, int32_t keyframe, SkeletonInstance* instance) {
  (void)keyframe;
  // A new figure starts an empty queue. Inside a pushed skeleton the depth is above 0, and its
  // sprites join those of the outer one.
  if (SkeDepth == 0) SkeSpriteCount = 0;
  if (!ValidSkeleton(skeleton)) return;
  t = Clamp01(t);
  Skeleton& s = SkeletonTable[skeleton];
  for (int32_t i = 0; i < s.boneCount; i++) {
    SkeletonBone& b = s.bones[i];
    // Only roots start here; all others are reached through their parents, whose final position
    // they need.
    if (b.parent != 0) continue;
    b.angle = b.baseAngle;
    b.scale = 1.0f;
    SKE_PoseBone(&b, animation, t);
    // The base is added after the track's offset, as SKE_PoseBone sets the position outright.
    b.x += b.baseX;
    b.y += b.baseY;
    SKE_PoseChildren(&b, skeleton, animation, t, instance);
  }
}

void SKE_PoseBone(SkeletonBone* b, int32_t animation, float t) {
  float x, y, angle, scale;
  SKE_InterpolateTrack(b->id, animation, t, &x, &y, &angle, &scale);
  // The position is replaced, but angle and scale build on what the caller put there: an inherited
  // angle of 0.2 and a track angle of 0.3 give 0.5.
  b->x = x;
  b->y = y;
  b->angle += angle;
  b->scale *= scale;
}

void SKE_PoseChildren(SkeletonBone* b, int32_t skeleton, int32_t animation, float t, SkeletonInstance* instance) {
  // 1. Aim: the bone turns toward a point of the screen.
  if (instance)
    for (int32_t i = 0; i < instance->adjustCount; i++) {
      const BoneAdjustment& adj = instance->adjusts[i];
      if (adj.bone != b->id || (adj.type != SKE_ADJ_AIM_BACK && adj.type != SKE_ADJ_AIM)) continue;
      Vector at{b->x, b->y, 0.0f}, d;
      // The bone's place is carried to the screen, where the target is given, and the direction is
      // then turned back into skeleton space, where the bone's angle is measured.
      MAT_ApplyToPoint(SkePlacement.sprite, at, at);
      const Vector toward{adj.a - at.x, adj.b - at.y, 0.0f};
      MAT_ApplyToPoint(SkePlacement.rotationTransposed, toward, d);
      d.z = 0.0f;
      VEC_Normalise(d);
      const float a = MATH_Angle2D(d);
      // Comes before the children are placed, so they follow the aimed angle.
      MATH_TurnToward(b->angle, adj.type == SKE_ADJ_AIM_BACK ? MATH_PI - a : -a, adj.blendLength, adj.blendProgress);
    }
  // 2.
  Skeleton& s = SkeletonTable[skeleton];
  for (int32_t i = 0; i < s.boneCount; i++) {
    SkeletonBone& c = s.bones[i];
    if (c.parent != b->id) continue;
    // Repeated for each child, because posing the previous child's own children has left another
    // bone's quad in QuadWorld.
    SKE_ApplyBoneTransform(b);
    // A bone that does not rotate ignores its parent's angle but is still carried along by its
    // position.
    c.angle = c.noRotation ? c.baseAngle : b->angle + c.baseAngle;
    c.scale = b->scale;
    SKE_PoseBone(&c, animation, t);
    Vector at;
    // Base and track offset are turned into a place on the parent's quad, so the child follows the
    // parent's size, turn and move.
    QUAD3D_PointAt(at, c.baseX + c.x, c.baseY + c.y);
    c.x = at.x;
    c.y = at.y;
    SKE_PoseChildren(&c, skeleton, animation, t, instance);
  }
}

void SKE_Blend(SkeletonInstance* instance) {
  if (!instance || !ValidSkeleton(instance->skeleton)) return;
  // 1.
  if (instance->blendLength <= 0.0f) {
    instance->keyframe = SKE_NearestKey(instance->animation, instance->time);
    SKE_Pose(instance->skeleton, instance->animation, instance->time, instance->keyframe, instance);
    return;
  }
  // 2.
  const float f = Clamp01(instance->blendElapsed / instance->blendLength);
  // The keyframe changes at the half, so cell steps and draw order switch once in mid-blend
  // instead of at its start.
  if (f > 0.5f) instance->keyframe = SKE_NearestKey(instance->animation, instance->time);
  SKE_Pose(instance->skeleton, instance->animation, instance->time, instance->keyframe, instance);
  // 3.
  Skeleton& s = SkeletonTable[instance->skeleton];
  const int32_t n = std::min(s.boneCount, SKE_MAX_BONES);
  for (int32_t i = 0; i < n; i++) {
    SkeletonBone& b = s.bones[i];
    float* from = instance->from[i];
    UnwrapAngles(b.angle, from[2]);
    // At f = 0.25 an old x of 0.2 and a new one of 0.6 give 0.6 - 0.75 * 0.4 = 0.3. The unwrapped
    // old angle stays stored in the instance.
    b.x = Lerp(b.x, from[0], 1.0f - f);
    b.y = Lerp(b.y, from[1], 1.0f - f);
    b.angle = Lerp(b.angle, from[2], 1.0f - f);
    b.scale = Lerp(b.scale, from[3], 1.0f - f);
  }
}

/*---- adjustments ------------------------------------------------------------*/

BoneAdjustment* SKE_GetAdjust(SkeletonInstance* instance, int32_t bone, int32_t type) {
  if (!instance) return nullptr;
  for (int32_t i = 0; i < instance->adjustCount; i++)
    if (instance->adjusts[i].bone == bone && instance->adjusts[i].type == type) return &instance->adjusts[i];
  // A full table gives null, so callers must test the result.
  if (instance->adjustCount >= SKE_MAX_ADJUSTS) return nullptr;
  BoneAdjustment& a = instance->adjusts[instance->adjustCount++];
  a = BoneAdjustment{};
  a.bone = bone;
  a.type = type;
  a.stamp = ++AdjustStamp;
  return &a;
}

void SKE_CompactAdjusts(SkeletonInstance* instance) {
  if (!instance) return;
  // Keeps the order of the entries and overwrites in place, since kept never runs ahead of i.
  int32_t kept = 0;
  for (int32_t i = 0; i < instance->adjustCount; i++)
    if (instance->adjusts[i].type != SKE_ADJ_FINISHED) instance->adjusts[kept++] = instance->adjusts[i];
  instance->adjustCount = kept;
}

void SKE_SetAdjust(SkeletonInstance* instance, int32_t bone, int32_t animation, int32_t loopMode, float blend,
                   bool force) {
  BoneAdjustment* a = SKE_GetAdjust(instance, bone, SKE_ADJ_ANIMATION);
  if (!a) return;
  // Stopping what is not playing leaves nothing behind: the entry, perhaps only just created, is
  // marked and removed at the end of the frame.
  if (animation == 0 && (int32_t)a->a == 0) {
    a->type = SKE_ADJ_FINISHED;
    return;
  }
  // Without force an animation already running goes on from where it is.
  if (!force && (int32_t)a->a == animation) return;
  // What was showing becomes the start of the blend. Animation 0 is allowed as the target and
  // means going back to the bone's own.
  a->previousAnimation = (int32_t)a->a;
  a->previousTime = a->b;
  a->a = (float)animation;
  a->b = 0.0f;
  a->blendLength = blend;
  a->blendProgress = 0.0f;
  a->loopMode = loopMode;
}

int32_t SKE_CollectBones(const char* name, int32_t skeleton, int32_t depth, bool onlyWithSub, int32_t* ids,
                         int32_t cap, int32_t count) {
  if (!name || !ValidSkeleton(skeleton)) return count;
  const Skeleton& s = SkeletonTable[skeleton];
  for (int32_t i = 0; i < s.boneCount; i++) {
    const SkeletonBone& b = s.bones[i];
    // An id is taken once even if several skeletons use it, which suffices because adjustments go
    // by id.
    if (SameNoCase(b.name, name) && (!onlyWithSub || b.subSkeleton[0]) && count < cap &&
        std::find(ids, ids + count, b.id) == ids + count)
      ids[count++] = b.id;
    // The depth limit ends the search when attachments form a ring. An attached name that is not
    // in the table adds nothing.
    if (b.subSkeleton[0] && depth < SKE_MAX_DEPTH)
      count = SKE_CollectBones(name, SKE_FindSkeleton(b.subSkeleton), depth + 1, onlyWithSub, ids, cap, count);
  }
  return count;
}

void SKE_EndFrame(SkeletonInstance* instance) {
  SKE_CompactAdjusts(instance);
  // The next figure starts neutral if its owner sets no colour.
  SKE_SetColour(kNeutral, kNeutral, kNeutral, 1.0f);
}

/*---- events -----------------------------------------------------------------*/

bool SKE_SetSkeleton(SkeletonInstance* instance, const char* name, const char* animation, float startTime) {
  if (!instance) return false;
  char full[SKE_NAME_SIZE];
  PrefixedUpper(full, "SKE_", name);
  const int32_t id = SKE_FindSkeleton(full);
  // The instance is cleared even when the name is unknown, so no old figure keeps playing.
  SKE_ResetInstance(instance);
  if (!id) return false;
  instance->skeleton = id;
  Skeleton& s = SkeletonTable[id];
  for (int32_t i = 0; i < s.boneCount; i++) s.bones[i].texture = TEX_Find(s.bones[i].textureName);
  // Runs after the skeleton is stored, because event lines may adjust its bones.
  SKE_RunEvents(s.events, instance);
  if (animation && animation[0]) {
    if (!SKE_PlayAnim(instance, animation, 0.0f, false)) return false;
    // Set after the start, which puts the time at 0.
    instance->time = startTime;
  }
  return true;
}

bool SKE_PlayAnim(SkeletonInstance* instance, const char* name, float blend, bool force) {
  if (!instance) return false;
  char full[SKE_NAME_SIZE];
  PrefixedUpper(full, "ANI_", name);
  const int32_t id = SKE_FindAnimation(full);
  // Asking for the running animation again changes nothing, so it may be requested every frame.
  if (!id || (id == instance->animation && !force)) return false;
  const bool current = ValidAnimation(instance->animation);
  if (blend < 0.0f) {
    blend = SKE_DEFAULT_BLEND;
    float named;
    // A negative blend asks for the default, and the animation being left may name its own length.
    // An explicit 0 switches at once.
    if (current && FindBlendKey(SkeletonAnimations[instance->animation].events, &named)) blend = named;
  }
  if (blend > 0.0f && current && ValidSkeleton(instance->skeleton)) {
    // A blend still running is posed first, so the new one starts from the in-between pose on show
    // and does not jump.
    if (instance->blendLength > 0.0f) SKE_Blend(instance);
    const Skeleton& s = SkeletonTable[instance->skeleton];
    for (int32_t i = 0; i < std::min(s.boneCount, SKE_MAX_BONES); i++) {
      const SkeletonBone& b = s.bones[i];
      float* from = instance->from[i];
      from[0] = b.x, from[1] = b.y, from[2] = b.angle, from[3] = b.scale;
    }
    // Counts from just above 0, so the first frame still shows almost wholly the old pose.
    instance->blendElapsed = 0.001f;
    instance->blendLength = blend;
  } else {
    instance->blendElapsed = instance->blendLength = 0.0f;
  }
  instance->animation = id;
  instance->time = 0.0f;
  // Runs after the new animation and time are stored, so a line that starts yet another one is not
  // overwritten here.
  SKE_RunEvents(SkeletonAnimations[id].events, instance);
  instance->loops = 0;
  return true;
}

void SKE_PlayAdjust(SkeletonInstance* instance, const char* boneName, int32_t animation, int32_t loopMode,
                    float blend, bool force) {
  if (!instance) return;
  int32_t ids[SKE_MAX_BONES];
  // Only bones that carry an attached skeleton are taken, as an adjustment's animation plays on
  // the attachment.
  const int32_t n = SKE_CollectBones(boneName, instance->skeleton, 0, true, ids, SKE_MAX_BONES, 0);
  for (int32_t i = 0; i < n; i++) SKE_SetAdjust(instance, ids[i], animation, loopMode, blend, force);
}

void SKE_RunEvents(const char* text, SkeletonInstance* instance) {
  // An animation's text may start another whose text starts the first again.
  if (!text || EventDepth >= kEventDepth) return;
  EventDepth++;
  const char* p = text;
  while (*p) {
    const char* lineEnd = p;
    while (*lineEnd && *lineEnd != '\n' && *lineEnd != '\r') lineEnd++;
    // At most eight words of 63 characters a line; longer words are cut and further words ignored.
    char words[kEventWords][kWordSize];
    int32_t count = 0;
    for (const char* q = p; q < lineEnd && count < kEventWords;) {
      while (q < lineEnd && (*q == ' ' || *q == '\t')) q++;
      if (q >= lineEnd) break;
      size_t n = 0;
      for (; q < lineEnd && *q != ' ' && *q != '\t'; q++)
        if (n + 1 < (size_t)kWordSize) words[count][n++] = *q;
      words[count++][n] = 0;
    }
    // Moves on before the line is handled, so every continue below goes to the next line. The
    // empty piece within a carriage return and line feed pair has no words and is passed over.
    p = *lineEnd ? lineEnd + 1 : lineEnd;
    if (count == 0) continue;
    for (char* c = words[0]; *c; c++) *c = Upper(*c);
    const char* w = words[0];
    // Commands are told apart by their first three letters. Here follow the bone, the animation,
    // then optionally the mode and the blend; a missing blend, or one of 0, becomes 0.5.
    if (!std::strncmp(w, "ADJ", 3)) {
      if (!instance || count < 3) continue;
      char full[SKE_NAME_SIZE];
      PrefixedUpper(full, "ANI_", words[2]);
      const int32_t animation = SKE_FindAnimation(full);
      if (!animation) continue;
      int32_t mode = SKE_ONCE;
      if (count > 3) mode = SameNoCase(words[3], "Loop") ? SKE_LOOP : SameNoCase(words[3], "Freeze") ? SKE_FREEZE : SKE_ONCE;
      float blend = 0.0f;
      if (count > 4) std::from_chars(words[4], words[4] + std::strlen(words[4]), blend);
      if (blend == 0.0f) blend = kAdjustBlend;
      SKE_PlayAdjust(instance, words[1], animation, mode, blend, true);
    } else if (!std::strncmp(w, "FLA", 3)) {
      // Flash lines reach nothing.
    } else if (!std::strncmp(w, "PLA", 3)) {
      if (!instance || count < 2) continue;
      // Stays negative when no number can be read, which leaves the choice of blend to
      // SKE_PlayAnim.
      float blend = -1.0f;
      if (count > 2) std::from_chars(words[2], words[2] + std::strlen(words[2]), blend);
      SKE_PlayAnim(instance, words[1], blend, false);
    } else if (!std::strncmp(w, "SOU", 3)) {
      if (count < 2) continue;
      for (char* c = words[1]; *c; c++) *c = Upper(*c);
      const int32_t sample = SND_Find(words[1]);
      if (sample) SND_Play(sample, false, SND_NATURAL_PITCH, 1.0f, 0.0f);
    } else if (EventCallback) {
      // Set just before the call, so the callback can learn which instance the line came from. It
      // receives the first word alone, in capitals.
      SKE_EventInstance = instance;
      EventCallback(w);
    }
  }
  EventDepth--;
}

void SKE_FireEvents(int32_t animation, float from, float to, SkeletonInstance* instance) {
  // Fires when the key in force changes: with keys at 0 and 0.5, going from 0.4 to 0.6 runs the
  // second key's text, and wrapping from 0.9 to 0.1 the first one's. When a step passes several
  // keys, only the one reached speaks.
  const int32_t key = SKE_FindKeyAt(animation, to);
  if (key >= 0 && key != SKE_FindKeyAt(animation, from))
    SKE_RunEvents(SkeletonAnimations[animation].keys[key].events, instance);
}

void SKE_SetEventCallback(SkeEventCallback callback) { EventCallback = callback; }

/*---- sub-skeletons and the sprite queue -------------------------------------*/

int32_t SKE_PushSkeleton(const SkeletonBone* bone) {
  if (!bone || SkeDepth >= SKE_MAX_DEPTH) return 0;
  const int32_t sub = SKE_FindSkeleton(bone->subSkeleton);
  if (!sub) return 0;
  // A skeleton already entered is refused, so attachments in a ring come to an end.
  for (int32_t i = 0; i < SkeDepth; i++)
    if (SkeStack[i].entered == sub) return 0;
  StackLevel& level = SkeStack[SkeDepth];
  level.entered = sub;
  level.current = SKE_CurrentSkeleton;
  level.placement = SkePlacement;
  SkePlacementRec& p = SkePlacement;
  p.colour[0] = Clamp01(p.colour[0] * bone->red * 2.0f);
  p.colour[1] = Clamp01(p.colour[1] * bone->green * 2.0f);
  p.colour[2] = Clamp01(p.colour[2] * bone->blue * 2.0f);
  p.colour[3] = Clamp01(p.colour[3] * bone->alpha);
  p.angle += p.mirrorAcross ? -bone->angle : bone->angle;
  // The outer matrix is still in force here, so the bone's quad lands where the outer skeleton
  // shows it; the mean of its corners is the origin of the attached one.
  SKE_ApplyBoneTransform(bone);
  SKE_TransformQuad();
  const PNCT_Vect* c = QuadWorld.c;
  p.position = Vector{(c[0].x + c[1].x + c[2].x + c[3].x) / 4.0f, (c[0].y + c[1].y + c[2].y + c[3].y) / 4.0f,
                      (c[0].z + c[1].z + c[2].z + c[3].z) / 4.0f};
  // The attached skeleton's unit is the bone's full size: half width 0.05 under an outer scale of
  // 2 gives 0.2.
  p.scale = Vector{bone->halfWidth * 2.0f * bone->scale * level.placement.scale.x,
                   bone->halfHeight * 2.0f * bone->scale * level.placement.scale.y, 1.0f};
  if (bone->subMirror) p.mirrorAcross = !p.mirrorAcross;
  SkeDepth++;
  // Set last, after the earlier value went onto the stack.
  SKE_CurrentSkeleton = sub;
  return sub;
}

void SKE_PopSkeleton() {
  // A pop without a push does nothing.
  if (SkeDepth <= 0) return;
  SkeDepth--;
  SkePlacement = SkeStack[SkeDepth].placement;
  SKE_CurrentSkeleton = SkeStack[SkeDepth].current;
}

void SKE_QueueSprite(bool boneless, int32_t texture, int32_t blend) {
  // Sprites beyond the limit are dropped, so the bones drawn last go missing.
  if (SkeSpriteCount >= SKE_MAX_SPRITES) return;
  SkeSprite& s = SkeSprites[SkeSpriteCount++];
  const SkeletonBone* bone = SKE_CurrentBone;
  s.bone = boneless ? nullptr : bone;
  // 0 means take it from the current bone, even for a boneless sprite, whose record just does not
  // name the bone.
  s.texture = texture ? texture : bone ? bone->texture : 0;
  s.blend = blend ? blend : bone ? bone->blend : 0;
  // Copied, so later bones may reuse QuadWorld and a table skeleton may be posed again for another
  // attachment.
  std::copy(QuadWorld.c, QuadWorld.c + 4, s.corners);
}

void SKE_FlushSprites() {
  // Skeleton units are screen heights; sprites draw on the interface plane.
  const float h = (float)Config.height;
  const bool culling = DEV_IsCulling();
  DEV_SetCull(false);   // mirrored figures turn their quads over
  for (int32_t i = 0; i < SkeSpriteCount; i++) {
    const SkeSprite& s = SkeSprites[i];
    DEV_SetTexture(s.texture, 0);
    DEV_SetBlend(s.blend);
    for (int32_t k = 0; k < 4; k++) {
      PRCT_Vect& v = QuadScreen.c[k];
      const PNCT_Vect& w = s.corners[k];
      // Both axes use the height: x = 0.5 on a 1600 x 900 page arrives as 0.889, and 0.889 * 900
      // is 800 pixels, the middle.
      v.x = w.x * h;
      v.y = w.y * h;
      v.z = TEXT_UI_DEPTH;
      v.rhw = QUAD_RHW;
      v.colour = w.colour;
      v.u = w.u;
      v.v = w.v;
    }
    QUAD_Draw();
  }
  // The caller's culling is put back as it was found.
  DEV_SetCull(culling);
}

/*---- drawing and the frame --------------------------------------------------*/

void SKE_Draw(int32_t skeleton, int32_t animation, float time, int32_t keyframe, SkeletonInstance* instance) {
  if (!ValidSkeleton(skeleton)) return;
  Skeleton& s = SkeletonTable[skeleton];
  const int32_t n = std::min(s.boneCount, SKE_MAX_BONES);
  const int32_t previous = SKE_CurrentSkeleton;
  SKE_CurrentSkeleton = skeleton;
  // 1. Array order, moved by the key's draw-order changes.
  int32_t order[SKE_MAX_BONES];
  for (int32_t i = 0; i < n; i++) order[i] = i;
  const Keyframe* key = nullptr;
  if (ValidAnimation(animation)) {
    const SkeletonAnimation& a = SkeletonAnimations[animation];
    // A number outside the keys, such as -1, asks for the nearest key at this time.
    if (keyframe < 0 || keyframe >= a.keyCount) keyframe = SKE_NearestKey(animation, time);
    key = keyframe >= 0 ? &a.keys[keyframe] : nullptr;
  }
  if (key)
    for (int32_t i = 0; i < n; i++) {
      const KeyBone* kb = SKE_FindKeyBone(key, s.bones[i].id);
      if (!kb || !kb->order) continue;
      // Earlier moves may have shifted the bone, so its present place is searched. A change of +2
      // on bone 0 of four turns 0 1 2 3 into 1 2 0 3; later places draw on top.
      int32_t at = (int32_t)(std::find(order, order + n, i) - order);
      const int32_t to = std::clamp(at + (int32_t)kb->order, 0, n - 1);
      for (; at < to; at++) std::swap(order[at], order[at + 1]);
      for (; at > to; at--) std::swap(order[at], order[at - 1]);
    }
  // 2.
  for (int32_t k = 0; k < n; k++) {
    SkeletonBone* b = &s.bones[order[k]];
    // Queueing takes texture and blend from here, so it is set before each bone.
    SKE_CurrentBone = b;
    if (b->subSkeleton[0]) DrawSubSkeleton(b, instance);
    else DrawBone(b, key, instance);
    // A strip looks its segments up in the current skeleton, so it must be this one again for the
    // next bone.
    SKE_CurrentSkeleton = skeleton;
  }
  SKE_CurrentSkeleton = previous;
}

void SKE_Update(SkeletonInstance* instance, bool advance) {
  if (!instance || !ValidSkeleton(instance->skeleton)) return;
  // 1.
  SKE_CurrentSkeleton = instance->skeleton;
  // Comes first, as aiming during the pose needs the matrices of this frame.
  SKE_BuildMatrix();
  if (!ValidAnimation(instance->animation)) {
    // Without an animation the rest pose is drawn and time stands still, for adjustments too.
    SKE_Pose(instance->skeleton, 0, 0.0f, -1, instance);
    SKE_Draw(instance->skeleton, 0, 0.0f, -1, instance);
    return;
  }
  const SkeletonAnimation& a = SkeletonAnimations[instance->animation];
  const float dt = FrameTimer.scaledFrameSeconds;
  // 2.
  if (advance) {
    const float old = instance->time;
    // Time is a fraction of the duration: 0.05 seconds of a 2 second animation at speed 1 add
    // 0.025.
    instance->time += dt / a.duration * instance->speed;
    if (instance->time >= 1.0f) {
      if (!a.loop) {
        instance->time = 1.0f;
        instance->loops = SKE_STOPPED;
      } else {
        // Whole rounds are counted and taken off, even several in one long frame: 1.25 becomes
        // 0.25 and one loop.
        const float wraps = std::floor(instance->time);
        instance->time -= wraps;
        instance->loops += (int32_t)wraps;
      }
    }
    // An event may switch the animation, so the steps below read the instance again and do not use
    // the reference taken above.
    SKE_FireEvents(instance->animation, old, instance->time, instance);
    // Events fired within this loop may add entries, which are then reached in the same pass.
    // Finished ones are only marked here, since removing them would shift the rest.
    for (int32_t i = 0; i < instance->adjustCount; i++) {
      BoneAdjustment& adj = instance->adjusts[i];
      if (adj.type != SKE_ADJ_ANIMATION) continue;
      adj.blendProgress += dt;
      const int32_t own = (int32_t)adj.a;
      if (!ValidAnimation(own)) {
        // Back on the bone's own animation: done once the blend is.
        if (adj.blendProgress >= adj.blendLength) adj.type = SKE_ADJ_FINISHED;
        continue;
      }
      const float before = adj.b;
      adj.b += dt / SkeletonAnimations[own].duration;
      if (adj.b > 1.0f) {
        // Past the end a loop keeps its rest, 1.2 becoming 0.2, and a freeze stays on the last
        // pose. Otherwise animation 0 is set, which blends back over the same length.
        if (adj.loopMode == SKE_LOOP) adj.b -= std::floor(adj.b);
        else if (adj.loopMode == SKE_FREEZE) adj.b = 1.0f;
        else SKE_SetAdjust(instance, adj.bone, 0, adj.loopMode, adj.blendLength, false);
      }
      // An adjustment that has just turned back no longer holds this animation, so its keys fire
      // nothing more.
      if (adj.type == SKE_ADJ_ANIMATION && (int32_t)adj.a == own) SKE_FireEvents(own, before, adj.b, instance);
    }
  }
  // 3.
  if (instance->blendLength <= 0.0f) {
    instance->keyframe = SKE_NearestKey(instance->animation, instance->time);
    SKE_Pose(instance->skeleton, instance->animation, instance->time, instance->keyframe, instance);
    SKE_Draw(instance->skeleton, instance->animation, instance->time, instance->keyframe, instance);
  } else {
    SKE_Blend(instance);
    SKE_Draw(instance->skeleton, instance->animation, instance->time, instance->keyframe, instance);
    // Counted after drawing. At full length both values become 0, and the next frame takes the
    // plain path.
    instance->blendElapsed += dt;
    if (instance->blendElapsed >= instance->blendLength) instance->blendElapsed = instance->blendLength = 0.0f;
  }
}

void SKE_UpdateAndDraw(SkeletonInstance* instance, bool update, bool endFrame) {
  if (!instance || !ValidSkeleton(instance->skeleton)) return;
  // Without the update nothing new is queued, and the flush draws what the queue still holds.
  if (update) SKE_Update(instance, true);
  SKE_FlushSprites();
  // Comes after drawing, because it removes finished adjustments and resets the colour.
  if (endFrame) SKE_EndFrame(instance);
}
