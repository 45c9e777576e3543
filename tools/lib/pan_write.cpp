// Animation blocks: the writer of the game's PAN layout and the reader of
// animation descriptions, which turns bone turns into the keyed direction,
// up and scale of every bone.
#include "tools/lib/pan_write.h"

#include <cmath>
#include <cstring>

#include "effects/pan.h"
#include "tools/lib/recipe.h"

/*---- the writer ----*/

namespace {

// Returns false so that a caller can set the message and leave in one statement; error may be
// null.
bool Fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

// Overwrites four bytes in place, so the output must already reach past them. The copy also works
// where at is not aligned.
void PutI32(std::vector<uint8_t>* out, size_t at, int32_t v) { std::memcpy(out->data() + at, &v, 4); }
void PutF(std::vector<uint8_t>* out, size_t at, float v) { std::memcpy(out->data() + at, &v, 4); }

}  // namespace

// Lays out the header, then a table with one fixed-size record for each key, then every key's
// bones, then the event texts. Offsets are filled in as each part gets its place. The checks come
// before the first write, so input they refuse leaves out as it was.
bool PANW_Build(const PanwAnim& anim, std::vector<uint8_t>* out, std::string* error) {
  const size_t keyCount = anim.keys.size();
  if (keyCount < 1 || keyCount > (size_t)PAN_MAX_KEYS) return Fail(error, "an animation has 1 to 256 keys");
  if (anim.boneCount < 1 || anim.boneCount > PAN_MAX_BONES) return Fail(error, "an animation has 1 to 256 bones");
  if (!std::isfinite(anim.timeScale) || anim.timeScale < PAN_MIN_TIME_SCALE)
    return Fail(error, "the time scale must be above 0");
  float previous = 0;
  for (const PanwKey& key : anim.keys) {
    if (!std::isfinite(key.time) || key.time < 0) return Fail(error, "a key time must be a number from 0");
    // Equal times pass: 0, 0.5, 0.5 is a valid order.
    if (key.time < previous) return Fail(error, "key times must not fall");
    previous = key.time;
    if (key.bones.size() != (size_t)anim.boneCount) return Fail(error, "a key needs one record for every bone");
    if (key.event.find('\0') != std::string::npos) return Fail(error, "an event text holds a NUL");
  }

  out->assign(PAN_HEADER_SIZE, 0);
  std::memcpy(out->data(), "PAN\1", 4);
  const size_t keyAt = out->size();
  // The whole table is reserved before any bones are added, so the records stay side by side and
  // can be completed later by position.
  out->resize(keyAt + keyCount * PAN_FRAME_SIZE, 0);
  PutI32(out, PAN_AT_KEYS, (int32_t)keyAt);
  PutI32(out, PAN_AT_KEY_COUNT, (int32_t)keyCount);
  PutI32(out, PAN_AT_BONE_COUNT, anim.boneCount);
  PutF(out, PAN_AT_TIME_SCALE, anim.timeScale);
  for (size_t k = 0; k < keyCount; k++) {
    const PanwKey& key = anim.keys[k];
    const size_t at = keyAt + k * PAN_FRAME_SIZE;
    PutF(out, at + PAN_KEY_TIME, key.time);
    for (int i = 0; i < 3; i++) PutF(out, at + PAN_KEY_ROOT + (size_t)i * 4, key.root[i]);
    // The current end of the output is where this key's bones begin. That offset counts from the
    // start of the block, unlike an event's.
    const size_t bonesAt = out->size();
    out->resize(bonesAt + (size_t)anim.boneCount * PAN_BONE_KEY_SIZE, 0);
    for (size_t b = 0; b < key.bones.size(); b++)
      for (size_t f = 0; f < 9; f++) PutF(out, bonesAt + b * PAN_BONE_KEY_SIZE + f * 4, key.bones[b][f]);
    PutI32(out, at + PAN_KEY_BONES, (int32_t)bonesAt);
  }
  // Event texts last, each ended by a NUL and padded to four bytes.
  for (size_t k = 0; k < keyCount; k++) {
    const std::string& text = anim.keys[k].event;
    // A key without an event keeps the 0 from the resize above. No real text can have that offset,
    // since texts lie behind the table.
    if (text.empty()) continue;
    const size_t textAt = out->size();
    out->insert(out->end(), text.begin(), text.end());
    // One byte is added for the NUL before rounding up to a multiple of four: 405 bytes become
    // 408, and 408 become 412, so there is always at least one zero.
    out->resize((out->size() + 1 + 3) & ~(size_t)3, 0);
    // Counted from the key table, not from the start of the block.
    PutI32(out, keyAt + k * PAN_FRAME_SIZE + PAN_KEY_EVENT, (int32_t)(textAt - keyAt));
  }
  // Offsets are signed 32-bit numbers and cannot reach further. out is already filled at this
  // point and must not be used after the failure.
  if (out->size() > 0x7FFFFFFF) return Fail(error, "the animation is larger than 2 GiB");
  return true;
}

/*---- the description ----*/

namespace {

using Mat3 = std::array<std::array<double, 3>, 3>;   // rows; points are row vectors on the left
using Vec3 = std::array<double, 3>;

constexpr Mat3 IDENTITY = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};

// With row vectors on the left, the product applies a first and then b, so the order of the
// arguments matters throughout.
Mat3 Mul(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return r;
}

// For a pure turn the transpose is also the inverse; Frames uses it that way.
Mat3 Transpose(const Mat3& a) {
  Mat3 r{};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) r[i][j] = a[j][i];
  return r;
}

Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Refuses a vector too short to have a direction, and a NaN, and then leaves it unchanged.
bool Unit(Vec3* v) {
  const double l = std::sqrt((*v)[0] * (*v)[0] + (*v)[1] * (*v)[1] + (*v)[2] * (*v)[2]);
  if (!(l > 1e-9)) return false;
  for (double& c : *v) c /= l;
  return true;
}

// Rows right, forward, up as the game builds them: right = forward x up.
bool Frame(const float* direction, const float* up, Mat3* out) {
  Vec3 f{direction[0], direction[1], direction[2]}, u{up[0], up[1], up[2]};
  if (!Unit(&f) || !Unit(&u)) return false;
  // Fails when up runs along the direction, because the cross product is then zero.
  Vec3 r = Cross(f, u);
  if (!Unit(&r)) return false;
  // The direction is kept exactly and up is only a hint, rebuilt at a right angle: direction (0,
  // 1, 0) with up (0, 1, 1) ends with up (0, 0, 1). Two unit vectors at right angles give a unit
  // vector, so no scaling is needed.
  u = Cross(r, f);
  *out = Mat3{r, f, u};
  return true;
}

// A turn of a frame about one of its own axes (0 right, 1 forward, 2 up),
// acting on its rows; positive turns x toward y, y toward z, z toward x.
Mat3 AxisTurn(int axis, double degrees) {
  const double a = degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  // The two axes that move, in cyclic order. A turn of 90 degrees about axis 2 makes row 0 the old
  // row 1 and row 1 the old row 0 reversed.
  const int p = (axis + 1) % 3, q = (axis + 2) % 3;
  Mat3 m = IDENTITY;
  m[p][p] = c;
  m[p][q] = s;
  m[q][p] = -s;
  m[q][q] = c;
  return m;
}

// With outright set, frame alone counts, and neither turn nor the parent has a say.
struct BonePose {
  Mat3  turn = IDENTITY;    // of its rest frame, in its own axes
  bool  outright = false;   // frame given by axes
  Mat3  frame = IDENTITY;
  float scale[3] = {1, 1, 1};
};

// The parser keeps one of these from key to key, so whatever a key does not mention stays as the
// key before left it.
struct Pose {
  std::vector<BonePose> bones;
  float                 move[3] = {0, 0, 0};
};

bool Bad(std::string* error, int line, const std::string& why) {
  if (error) *error = "line " + std::to_string(line) + ": " + why;
  return false;
}

// The bones a word names: a number or every bone with that tag.
bool Bones(const BfmwMesh& mesh, const std::string& word, int line, std::vector<size_t>* out, std::string* error) {
  out->clear();
  float n;
  std::string ignored;
  RecipeLine probe{line, "bone", {word}};
  // The number parser serves as a test here. Its message is thrown away, since a word that is no
  // number is simply a tag; a tag made of digits would be read as a bone number.
  if (RECIPE_Numbers(probe, 0, 1, &n, &ignored)) {
    // Refuses -1, 2.5 and anything from the bone count up.
    if (!(n >= 0 && n < (float)mesh.bones.size() && n == std::floor(n)))
      return Bad(error, line, "no bone " + word);
    out->push_back((size_t)n);
    return true;
  }
  for (size_t b = 0; b < mesh.bones.size(); b++)
    if (mesh.bones[b].tag == word) out->push_back(b);
  if (out->empty()) return Bad(error, line, "no bone has the tag " + word);
  return true;
}

// Final frames of every bone: its own turn of its rest frame, carried by
// its parent's turn, parents first.
bool Frames(const BfmwMesh& mesh, const std::vector<Mat3>& rest, const Pose& pose, std::vector<Mat3>* out,
            std::string* error) {
  const size_t count = mesh.bones.size();
  out->assign(count, IDENTITY);
  std::vector<int> state(count, 0);   // 0 to do, 1 under way, 2 done
  // Works out a bone after its parent, whatever order the mesh lists them in, and each bone only
  // once. Meeting a bone that is still under way means the parents lead back to it.
  std::function<bool(size_t)> solve = [&](size_t b) -> bool {
    if (state[b] == 2) return true;
    if (state[b] == 1) return Fail(error, "the bones' parents form a loop");
    state[b] = 1;
    const BonePose& p = pose.bones[b];
    if (p.outright) {
      (*out)[b] = p.frame;
    } else {
      Mat3 carried = IDENTITY;
      const size_t parent = mesh.bones[b].parent;
      // Bone 0 and a bone that names itself as parent are roots and are carried by nothing.
      if (b != 0 && parent != b) {
        if (!solve(parent)) return false;
        // The turn that takes the parent from rest to its final frame. For a parent still at rest
        // it is the identity; for one turned 90 degrees it turns the child by the same 90 degrees.
        carried = Mul(Transpose(rest[parent]), (*out)[parent]);
      }
      (*out)[b] = Mul(Mul(p.turn, rest[b]), carried);
    }
    state[b] = 2;
    return true;
  };
  for (size_t b = 0; b < count; b++)
    if (!solve(b)) return false;
  return true;
}

bool EmitKey(const BfmwMesh& mesh, const std::vector<Mat3>& rest, const Pose& pose, PanwKey* key,
             std::string* error) {
  std::vector<Mat3> frames;
  if (!Frames(mesh, rest, pose, &frames, error)) return false;
  key->bones.resize(mesh.bones.size());
  for (size_t b = 0; b < mesh.bones.size(); b++) {
    std::array<float, 9>& k = key->bones[b];
    for (int i = 0; i < 3; i++) {
      // Rows 1 and 2 are forward and up. Right is not stored, as it follows from the other two.
      // The scale is the bone's own and is not passed on to its children.
      k[(size_t)i] = (float)frames[b][1][(size_t)i];
      k[3 + (size_t)i] = (float)frames[b][2][(size_t)i];
      k[6 + (size_t)i] = pose.bones[b].scale[i];
    }
  }
  // The move is an offset from where bone 0 rests, not a position.
  for (int i = 0; i < 3; i++) key->root[i] = mesh.bones[0].position[i] + pose.move[i];
  return true;
}

// Turns \n and \t into a line break and a tab; any other escaped character stands for itself, so
// two backslashes give one. A single backslash at the very end is kept.
std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char c = text[++i];
      out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c);
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

// Reads the description line by line into one running pose. A key line stores the pose under the
// key before it and opens a new one, so a key's bones are worked out only when the next key or the
// end is reached. On failure anim may be left half filled.
bool PANW_Parse(std::string_view description, const PanwMeshLoader& loadMesh, PanwAnim* anim, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  *anim = PanwAnim{};
  BfmwMesh mesh;
  bool haveMesh = false;
  std::vector<Mat3> rest;
  Pose pose;
  // Tells which bones had a turn or axes in the present key. The first such line replaces what the
  // bone carried over; later ones in the same key add to it.
  std::vector<bool> touched;
  bool inKey = false;
  float n[16];

  auto finishKey = [&]() { return !inKey || EmitKey(mesh, rest, pose, &anim->keys.back(), error); };

  int number = 0;
  // The <= lets a last line without a line break through, and an empty description counts as one
  // empty line.
  for (size_t pos = 0; pos <= description.size();) {
    number++;
    size_t end = description.find('\n', pos);
    if (end == std::string_view::npos) end = description.size();
    std::string_view raw = description.substr(pos, end - pos);
    pos = end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

    // An event keeps its whole text, '#' included.
    std::string_view trimmed = raw.substr(std::min(raw.find_first_not_of(" \t"), raw.size()));
    // The word must end here, so a command such as "events" is not taken for an event.
    if (trimmed.substr(0, 5) == "event" && (trimmed.size() == 5 || trimmed[5] == ' ' || trimmed[5] == '\t')) {
      if (!inKey) return Bad(error, number, "event outside a key");
      std::string_view text = trimmed.substr(5);
      text.remove_prefix(std::min(text.find_first_not_of(" \t"), text.size()));
      std::string& event = anim->keys.back().event;
      // Several event lines in one key become one text with line breaks between them.
      if (!event.empty()) event.push_back('\n');
      event += Unescape(text);
      continue;
    }

    std::vector<RecipeLine> lines = RECIPE_Split(raw);
    if (lines.empty()) continue;
    RecipeLine& line = lines[0];
    // RECIPE_Split was given a single line, so the number within the whole description is put in
    // for the messages.
    line.line = number;
    const std::string& c = line.command;
    const size_t words = line.words.size();
    // All commands share the array n, so its values must be used before the next call overwrites
    // them.
    auto numbers = [&](size_t first, size_t count) { return RECIPE_Numbers(line, first, count, n, error); };
    const bool posing = c == "rest" || c == "turn" || c == "axes" || c == "scale" || c == "move";
    if ((posing || c == "key") && !haveMesh) return Bad(error, number, "mesh must come first");
    if (posing && !inKey) return Bad(error, number, c + " outside a key");

    if (c == "mesh") {
      if (words != 1) return Bad(error, number, "mesh PATH");
      if (haveMesh) return Bad(error, number, "one mesh an animation");
      std::string why;
      if (!loadMesh || !loadMesh(line.words[0], &mesh, &why)) return Bad(error, number, "mesh " + line.words[0] + ": " + why);
      if (mesh.bones.empty()) return Bad(error, number, "the mesh has no bones");
      if (mesh.bones.size() > (size_t)PAN_MAX_BONES) return Bad(error, number, "the mesh has more than 256 bones");
      // The rest frames are built once here; Frames needs them for every key.
      rest.resize(mesh.bones.size());
      for (size_t b = 0; b < mesh.bones.size(); b++)
        if (!Frame(mesh.bones[b].direction, mesh.bones[b].up, &rest[b]))
          return Bad(error, number, "bone " + std::to_string(b) + " has no direction and up at rest");
      pose.bones.assign(mesh.bones.size(), BonePose{});
      anim->boneCount = (int32_t)mesh.bones.size();
      haveMesh = true;
    } else if (c == "timescale") {
      if (words != 1 || !numbers(0, 1)) return Bad(error, number, "timescale S");
      if (!(n[0] >= PAN_MIN_TIME_SCALE)) return Bad(error, number, "a time scale is above 0");
      anim->timeScale = n[0];
    } else if (c == "key") {
      if (words != 1 || !numbers(0, 1)) return Bad(error, number, "key T");
      if (!(n[0] >= 0) || (!anim->keys.empty() && n[0] < anim->keys.back().time))
        return Bad(error, number, "key times start at 0 and never fall");
      if (anim->keys.size() == (size_t)PAN_MAX_KEYS) return Bad(error, number, "more than 256 keys");
      // This must come before the push: finishKey writes to the last key in the list, which has to
      // be the old one still.
      if (!finishKey()) return false;
      anim->keys.push_back(PanwKey{});
      anim->keys.back().time = n[0];
      touched.assign(mesh.bones.size(), false);
      inKey = true;
    } else if (c == "rest") {
      if (words) return Bad(error, number, "rest takes nothing");
      pose = Pose{};
      pose.bones.assign(mesh.bones.size(), BonePose{});
      // Forgets this key's earlier turns as well, so the next turn of a bone starts from its rest
      // frame.
      touched.assign(mesh.bones.size(), false);
    } else if (c == "turn") {
      // A bone and then pairs, so the number of words is odd: 3, 5, 7.
      if (words < 3 || words % 2 == 0) return Bad(error, number, "turn BONE AXIS DEGREES [AXIS DEGREES ...]");
      std::vector<size_t> which;
      if (!Bones(mesh, line.words[0], number, &which, error)) return false;
      Mat3 turn = IDENTITY;
      for (size_t w = 1; w + 1 < words; w += 2) {
        const std::string& axis = line.words[w];
        const int a = axis == "x" ? 0 : axis == "y" ? 1 : axis == "z" ? 2 : -1;
        if (a < 0) return Bad(error, number, "an axis is x, y or z");
        if (!numbers(w + 1, 1)) return false;
        // Each new turn goes on the left and so acts about the bone's axes as already turned: in
        // "z 90 x 30" the 30 degrees are about the x axis that z has moved.
        turn = Mul(AxisTurn(a, n[0]), turn);
      }
      for (size_t b : which) {
        BonePose& p = pose.bones[b];
        // A turn of x 30 in one key and x 10 in the next gives 10, not 40. Both in the same key
        // give 40.
        if (!touched[b]) {
          p.turn = IDENTITY;
          p.outright = false;
        }
        // After axes in the same key, a turn acts on the frame given there.
        if (p.outright) {
          p.frame = Mul(turn, p.frame);
        } else {
          p.turn = Mul(turn, p.turn);
        }
        touched[b] = true;
      }
    } else if (c == "axes") {
      if (words != 7) return Bad(error, number, "axes BONE DX DY DZ UX UY UZ");
      std::vector<size_t> which;
      if (!Bones(mesh, line.words[0], number, &which, error) || !numbers(1, 6)) return false;
      Mat3 frame;
      if (!Frame(n, n + 3, &frame)) return Bad(error, number, "the direction and up must be two different directions");
      for (size_t b : which) {
        pose.bones[b].outright = true;
        pose.bones[b].frame = frame;
        // Axes discard any turn given earlier in this key.
        pose.bones[b].turn = IDENTITY;
        touched[b] = true;
      }
    } else if (c == "scale") {
      if (words != 4) return Bad(error, number, "scale BONE SX SY SZ");
      std::vector<size_t> which;
      if (!Bones(mesh, line.words[0], number, &which, error) || !numbers(1, 3)) return false;
      // Replaces the scale and leaves touched alone, so a later turn in this key still starts
      // afresh. The scale lasts through later keys until scale or rest changes it.
      for (size_t b : which) std::memcpy(pose.bones[b].scale, n, sizeof pose.bones[b].scale);
    } else if (c == "move") {
      if (words != 3 || !numbers(0, 3)) return Bad(error, number, "move X Y Z");
      // A second move replaces the first; moves do not add up.
      std::memcpy(pose.move, n, sizeof pose.move);
    } else {
      return Bad(error, number, "unknown command " + c);
    }
  }
  if (!haveMesh) return Fail(error, "no mesh named");
  if (anim->keys.empty()) return Fail(error, "no keys");
  // No key line follows the last key, so its pose is stored here.
  return finishKey();
}
