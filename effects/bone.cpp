// Bones and skinning: constraints and world values of a puppet's bones, the
// skin matrices that carry its mesh from the bind pose into the present
// pose, the skinning of its private mesh copy before it is drawn, and the
// bone queries of attachments, scripts and the attractor process.
#include "effects/bone.h"

#include <cmath>
#include <cstring>

#include "effects/pup.h"
#include "shell/maths.h"
#include "render/mesh.h"
#include "shell/app.h"
#include "world/obj.h"

// Filled and used within one PUP_Skin call; a mesh has at most PUP_MAX_BONES.
static Matrix PupSkinMatrices[PUP_MAX_BONES];

static Object* PUP_Target(Object* obj) { return obj ? obj : OBJ_Current; }

// The gate for the other bone calls: a result that is not null also proves that the puppet and its
// bone array exist and that boneCount fits both arrays. Callers index by boneCount without
// checking again.
MeshBone* PUP_GetMeshBones(Object* obj) {
  if (!obj || !obj->puppet || !obj->puppet->bones) return nullptr;
  const BfmView view = MESH_View(obj->mesh);
  if (view.BoneCount() <= 0 || view.BoneCount() != obj->puppet->boneCount) return nullptr;
  return view.Bones();
}

/*---- constraints and world values ----*/

void PUP_BoneEndPoint(const BoneState& bone, const MeshBone& meshBone, Vector& out) {
  // Only the z scale stretches a bone along its direction. Length 2, scale z 1.5 and factor 0.5
  // give a reach of 1.5.
  const float reach = meshBone.length * bone.scale.z * bone.lengthFactor;
  out = Vector{bone.position.x + bone.direction.x * reach, bone.position.y + bone.direction.y * reach,
               bone.position.z + bone.direction.z * reach};
}

void PUP_SkinMatrix(Matrix& out, MeshBone& meshBone, BoneState& bone) {
  // Both rotations use the mirrored builders; the mirror cancels in P x Q.
  Matrix p, q;
  // The transposed rotation undoes the bind orientation. Together with the translation by minus
  // the bind position, p carries a vertex from bind space into the bone's own frame; q then
  // carries it out to the present pose.
  MAT_FromAxesMirroredT(p, meshBone.bindDirection, meshBone.bindUp);
  const Vector& bind = meshBone.bindPosition;
  MAT_TranslateLocal(p, Vector{-bind.x, -bind.y, -bind.z});
  MAT_FromAxesMirrored(q, bone.direction, bone.up);
  MAT_ScaleAfter(q, bone.scale);
  MAT_Translate(q, bone.position);
  MAT_MultiplyInto(q, out, p);
}

// Depth first from the parent, children in index order. Each bone has one
// parent and bone 0 is never a child, so the bones reached from bone 0 form
// a tree whatever the stored parent words say.
static void PUP_Constrain(int32_t parent, MeshBone* meshBones, BoneState* bones, int32_t count) {
  for (int32_t i = 1; i < count; i++) {
    const uint32_t word = meshBones[i].constraint;
    // A bone without a constraint keeps its animated position. The test against i stops a bone
    // that names itself as parent from recursing forever.
    if (word == BONE_FLAG_NONE || (int32_t)(word & BONE_PARENT_MASK) != parent || i == parent) continue;
    // The flags are tried in this order and the first one set wins, so a bone with both the end
    // point and the copy flag goes to the end point.
    if (word & BONE_FLAG_END_POINT) {
      PUP_BoneEndPoint(bones[parent], meshBones[parent], bones[i].position);
    } else if (word & BONE_FLAG_COPY_POSITION) {
      bones[i].position = bones[parent].position;
    } else if (word & BONE_FLAG_ATTACH) {
      Matrix skin;
      PUP_SkinMatrix(skin, meshBones[parent], bones[parent]);
      MAT_ApplyToPoint(skin, meshBones[i].bindPosition, bones[i].position);
    }
    // Runs after bone i has been placed, since its children read its position. A child with none
    // of the three flags keeps its position, but its own children are still visited.
    PUP_Constrain(i, meshBones, bones, count);
  }
}

void PUP_ApplyConstraints(int32_t parent, Object* obj) {
  obj = PUP_Target(obj);
  MeshBone* meshBones = PUP_GetMeshBones(obj);
  if (!meshBones || parent < 0 || parent >= obj->puppet->boneCount) return;
  PUP_Constrain(parent, meshBones, obj->puppet->bones, obj->puppet->boneCount);
}

void PUP_UpdateBones(Object* obj) {
  obj = PUP_Target(obj);
  if (!PUP_GetMeshBones(obj)) return;
  // Constraints work in model space and must be finished first, or the world positions below would
  // be taken from unplaced child bones.
  PUP_ApplyConstraints(0, obj);
  Transform& t = obj->transform;
  Matrix rotation;
  // Directions go through a matrix of the axes alone: the object's position and scale would spoil
  // them as unit vectors.
  MAT_FromAxes(rotation, t.direction, t.up);
  const Matrix& world = MAT_GetWorldMatrix(t);
  BoneState* bones = obj->puppet->bones;
  for (int32_t i = 0; i < obj->puppet->boneCount; i++) {
    MAT_ApplyToPoint(world, bones[i].position, bones[i].worldPosition);
    MAT_ApplyToPoint(rotation, bones[i].direction, bones[i].worldDirection);
    MAT_ApplyToPoint(rotation, bones[i].up, bones[i].worldUp);
  }
}

/*---- skinning ----*/

void PUP_Skin() {
  Object* obj = OBJ_Current;
  MeshBone* meshBones = PUP_GetMeshBones(obj);
  if (!meshBones) return;
  const int32_t count = obj->puppet->boneCount;
  BoneState* bones = obj->puppet->bones;
  // All matrices are built before the vertex loop, as a vertex may blend up to four bones in any
  // order.
  for (int32_t i = 0; i < count; i++) PUP_SkinMatrix(PupSkinMatrices[i], meshBones[i], bones[i]);

  const BfmView view = MESH_View(obj->mesh);
  PNCT_Vect* vertices = view.Vertices();
  const SkinRecord* skins = view.Skins();
  const Vector* bind = view.BindPositions();
  const int32_t vertexCount = view.VertexCount();
  for (int32_t v = 0; v < vertexCount; v++) {
    const SkinRecord& skin = skins[v];
    // Each call starts from the bind positions and not from the vertices it wrote last time, so
    // deformation does not build up from frame to frame.
    const Vector& p = bind[v];
    float x = 0.0f, y = 0.0f, z = 0.0f;
    for (int32_t k = 0; k < 4; k++) {
      const int32_t b = skin.bones[k];
      // -1 ends the vertex's bone list early, while any other number out of range is skipped and
      // its weight is lost. The weights are not normalised here: two bones at 0.75 and 0.25 give
      // three quarters of one result plus a quarter of the other.
      if (b == -1) break;
      if (b < 0 || b >= count) continue;
      const Matrix& m = PupSkinMatrices[b];
      const float w = skin.weights[k];
      x += w * (p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0]);
      y += w * (p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1]);
      z += w * (p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]);
    }
    vertices[v].x = x;
    vertices[v].y = y;
    vertices[v].z = z;
  }
  MeshRows[obj->mesh].dirty = 1;
}

void PUP_RenderSelf() {
  Object* obj = OBJ_Current;
  if (!obj || !obj->puppet || !obj->puppet->bones || !obj->mesh) return;
  // Skinning comes before the hide test, so the mesh copy of a hidden object still follows its
  // pose.
  PUP_Skin();
  if (!(obj->flags & DFG_HIDE)) MESH_Render(obj->mesh);
}

/*---- bone queries ----*/

uint32_t PUP_Tag(const char* text) {
  // Holds exactly four characters with no terminator. "ab" becomes a, b, 0, 0, characters past the
  // fourth are ignored, and a null text gives 0. The bytes are copied in memory order, so the
  // numeric value depends on the machine's byte order.
  char chars[4] = {0, 0, 0, 0};
  for (int32_t i = 0; text && i < 4 && text[i]; i++) chars[i] = text[i];
  uint32_t tag;
  std::memcpy(&tag, chars, 4);
  return tag;
}

static float PUP_Reciprocal(float f) { return f != 0.0f ? 1.0f / f : 0.0f; }

void PUP_BoneMatrix(Matrix& out, BoneState& bone, bool inverse) {
  if (!inverse) {
    MAT_FromAxes(out, bone.worldDirection, bone.worldUp);
    MAT_Scale(out, bone.scale);
    MAT_Translate(out, bone.worldPosition);
  } else {
    // Undoes the forward matrix step by step in reverse: the translation, added last but applied
    // to a point first, removes the world position, then the transposed axes undo the rotation and
    // the reciprocals undo the scale.
    MAT_FromAxesT(out, bone.worldDirection, bone.worldUp);
    MAT_ScaleAfter(out, Vector{PUP_Reciprocal(bone.scale.x), PUP_Reciprocal(bone.scale.y),
                               PUP_Reciprocal(bone.scale.z)});
    const Vector& p = bone.worldPosition;
    MAT_TranslateLocal(out, Vector{-p.x, -p.y, -p.z});
  }
}

int32_t PUP_BoneCount(Object* obj) { return PUP_GetMeshBones(obj) ? obj->puppet->boneCount : 0; }

// The count is 0 without a valid puppet, so the range test also covers a null object and a
// mismatched mesh.
BoneState* PUP_GetBone(Object* obj, int32_t bone) {
  if (bone < 0 || bone >= PUP_BoneCount(obj)) return nullptr;
  return &obj->puppet->bones[bone];
}

MeshBone* PUP_GetMeshBone(Object* obj, int32_t bone) {
  if (bone < 0 || bone >= PUP_BoneCount(obj)) return nullptr;
  return &PUP_GetMeshBones(obj)[bone];
}

int32_t PUP_BoneIndex(Object* obj, const BoneState* bone) {
  const int32_t count = PUP_BoneCount(obj);
  if (!bone || count == 0) return -1;
  const BoneState* first = obj->puppet->bones;
  // Compared as addresses: a pointer into another puppet is no bone of this one.
  const uintptr_t at = (uintptr_t)bone, start = (uintptr_t)first;
  if (at < start || at >= start + sizeof(BoneState) * (size_t)count) return -1;
  // Refuses an address that falls inside a bone record instead of at its start.
  if ((at - start) % sizeof(BoneState) != 0) return -1;
  return (int32_t)((at - start) / sizeof(BoneState));
}

// Start with *iterator null and pass the same object on each call. The search resumes one past the
// bone held, so a loop ends after the last match; as the iterator is then left on that match, it
// must be set to null to start over.
bool PUP_NextBone(uint32_t tag, BoneState** iterator, Object* obj) {
  obj = PUP_Target(obj);
  MeshBone* meshBones = PUP_GetMeshBones(obj);
  if (!meshBones || !iterator) return false;
  int32_t from = 0;
  if (*iterator) {
    const int32_t at = PUP_BoneIndex(obj, *iterator);
    if (at < 0) return false;
    from = at + 1;
  }
  for (int32_t i = from; i < obj->puppet->boneCount; i++) {
    if (tag != 0 && meshBones[i].tag != tag) continue;
    *iterator = &obj->puppet->bones[i];
    return true;
  }
  return false;
}

// Tag 0 matches every bone, so it sets the factor on the whole puppet. The new length shows in
// child positions once the constraints are applied again.
void PUP_SetBoneLength(uint32_t tag, float factor, Object* obj) {
  obj = PUP_Target(obj);
  BoneState* bone = nullptr;
  while (PUP_NextBone(tag, &bone, obj)) bone->lengthFactor = factor;
}

// Compares the world positions left by the last PUP_UpdateBones. The comparison is strict: of two
// bones equally near the lower index wins, and one at exactly the range is not found.
int32_t PUP_NearestBoneIndex(Object* obj, Object* other) {
  if (!other) return -1;
  const int32_t count = PUP_BoneCount(obj);
  const Vector& target = other->transform.position;
  float best = PUP_NEAREST_BONE_RANGE;
  int32_t found = -1;
  for (int32_t i = 0; i < count; i++) {
    const Vector& p = obj->puppet->bones[i].worldPosition;
    const float distance = VEC_Length(Vector{p.x - target.x, p.y - target.y, p.z - target.z});
    if (distance < best) {
      best = distance;
      found = i;
    }
  }
  return found;
}

// An index of -1 fails the range test in PUP_GetBone and comes back as null.
BoneState* PUP_NearestBone(Object* obj, Object* other) { return PUP_GetBone(obj, PUP_NearestBoneIndex(obj, other)); }

bool PUP_BoneWorldMatrix(Matrix& out, Object* obj, int32_t bone, bool inverse) {
  BoneState* state = PUP_GetBone(obj, bone);
  if (!state) {
    MAT_SetIdentity(out);
    return false;
  }
  PUP_BoneMatrix(out, *state, inverse);
  return true;
}

// Unlike PUP_BoneWorldMatrix, this leaves out untouched on failure, so callers must test the
// result. On success it may also rewrite the up vectors of the bone and its mesh bone, as
// PUP_SkinMatrix does.
bool PUP_SkinMatrixOf(Matrix& out, Object* obj, int32_t bone) {
  BoneState* state = PUP_GetBone(obj, bone);
  if (!state) return false;
  PUP_SkinMatrix(out, *PUP_GetMeshBone(obj, bone), *state);
  return true;
}

void PUP_PullBone(BoneState* bone, const Vector& point, float strength, Object* owner) {
  const int32_t index = PUP_BoneIndex(owner, bone);
  if (index < 0) return;
  const MeshBone& meshBone = PUP_GetMeshBones(owner)[index];
  Vector local;
  // Bone positions and directions are kept in model space, so the world point is brought there
  // before the two are compared.
  MAT_ApplyToPoint(MAT_GetInverseMatrix(owner->transform), point, local);
  Vector d{local.x - bone->position.x, local.y - bone->position.y, local.z - bone->position.z};
  VEC_Normalise(d);
  Vector& dir = bone->direction;
  // A linear blend: strength 0 keeps the old direction and 1 takes the new one. Values between
  // shorten the vector, hence the normalising after it.
  dir = Vector{dir.x + (d.x - dir.x) * strength, dir.y + (d.y - dir.y) * strength, dir.z + (d.z - dir.z) * strength};
  VEC_Normalise(dir);
  Vector& up = bone->up;
  // The same blend toward (0, 0, 1), the model's z axis.
  up = Vector{up.x - up.x * strength, up.y - up.y * strength, up.z + (1.0f - up.z) * strength};
  VEC_Normalise(up);
  bone->weight1 = meshBone.limit1;
  bone->weight2 = meshBone.limit2;
}

void PUP_RandomVector(Vector& out, float length) {
  // The mask gives 0 to 4095, so each component runs from -1 to just under 1 before the length is
  // set.
  out.x = (float)((MATH_Rand() & 4095) - 2048) / 2048.0f;
  out.y = (float)((MATH_Rand() & 4095) - 2048) / 2048.0f;
  out.z = (float)((MATH_Rand() & 4095) - 2048) / 2048.0f;
  VEC_SetLength(out, length);
}

/*---- the attractor ----*/

// A process: holds nothing with a destructor across its waits.
void PUP_AttractorProcess() {
  Object* self = OBJ_Current;
  Object* owner = self ? self->owner : nullptr;
  if (!self || !owner) {
    OBJ_Kill(nullptr);
    return;
  }
  const uint32_t tag = (uint32_t)self->intVars[0];
  const float start = self->floatVars[0], end = self->floatVars[1], duration = self->floatVars[2];
  int32_t n = 0;
  // Counts the matching bones once, to spread the strength over them below. With no match the
  // inner loop never runs either, so n is not used as a divisor while 0.
  for (BoneState* bone = nullptr; PUP_NextBone(tag, &bone, owner);) n++;
  const float quarter = 0.25f * duration;
  float t = FrameTimer.scaledFrameSeconds;
  while (t < duration) {
    if (owner->state == OBJ_STATE_DYING) break;
    // The pull fades in over the first quarter and out over the last. With a duration of 4, k is
    // 0.5 at t 0.5, 1 at t 2 and 0.5 again at t 3.5.
    float k = 1.0f;
    if (t < quarter) k = t / quarter;
    if (t > 0.75f * duration) k = (duration - t) / quarter;
    if (OBJ_Player) {
      const Vector& player = OBJ_Player->transform.position;
      // Aims one unit above the player's position.
      const Vector target{player.x, player.y, player.z + 1.0f};
      float s = start;
      for (BoneState* bone = nullptr; PUP_NextBone(tag, &bone, owner);) {
        PUP_PullBone(bone, target, s * k, owner);
        // Strength changes evenly from bone to bone in index order: start 0.2, end 0.8 and three
        // bones give 0.2, 0.4 and 0.6, each multiplied by k.
        s += (end - start) / (float)n;
      }
    }
    OBJ_Wait(1);
    t += FrameTimer.scaledFrameSeconds;
  }
  OBJ_Kill(nullptr);
}
