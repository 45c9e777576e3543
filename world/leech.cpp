// Leeches: a table of 512 bindings kept in a list by priority, made from
// LEECH sections, applied by the two leech passes of the world update and
// dropped as soon as either end dies.
#include "world/leech.h"

#include <cstring>

#include "effects/bone.h"
#include "effects/pup.h"
#include "platform/fiber.h"
#include "script/scrtext.h"
#include "shell/log.h"
#include "world/chunk.h"
#include "world/obj.h"

Leech  Leeches[LEECH_MAX];
Leech* LeechHead = nullptr;

namespace {

// The object's frame without its scale: direction, up, then its position.
Matrix FrameOf(Object* obj) {
  Matrix m;
  MAT_FromAxes(m, obj->transform.direction, obj->transform.up);
  MAT_Translate(m, obj->transform.position);
  return m;
}

// a / b by component; a divisor of 0 leaves the component as it is.
Vector Ratio(const Vector& a, const Vector& b) {
  return Vector{b.x != 0.0f ? a.x / b.x : a.x, b.y != 0.0f ? a.y / b.y : a.y, b.z != 0.0f ? a.z / b.z : a.z};
}

int32_t KeyOf(const Object* obj) { return obj->tmpl ? obj->tmpl->item.key : 0; }

bool Named(Object* obj, const char* name) {
  static char word[SCR_WORD_SIZE];
  return SCR_SectionWord(obj->scriptText, "NAME", word, sizeof word) && SCR_SameName(word, name);
}

// The first object of the list that the leech's object may follow.
Object* FindTarget(ObjectList& list, Object* obj, const char* name, bool keys) {
  for (Object* o = list.First(); o != list.End(); o = o->next) {
    if (o == obj || o->group != obj->group || !Named(o, name)) continue;
    if (keys && KeyOf(o) && KeyOf(obj) && KeyOf(o) != KeyOf(obj)) continue;
    return o;
  }
  return nullptr;
}

void Unlink(Leech* leech) {
  for (Leech** link = &LeechHead; *link; link = &(*link)->next)
    if (*link == leech) {
      *link = leech->next;
      break;
    }
  leech->next = nullptr;
  leech->flags = 0;
}

}  // namespace

void LEECH_Reset() {
  std::memset(Leeches, 0, sizeof Leeches);
  LeechHead = nullptr;
}

void LEECH_Clear() { LEECH_Reset(); }

Object* LEECH_Create(Object* obj, const char* name, char mode, int32_t priority, int32_t flags, int32_t n) {
  if (!obj || !name) return nullptr;
  if (mode == '*' || mode == 0) mode = 'F';
  if (flags == 0) return nullptr;
  Leech* slot = nullptr;
  for (Leech& l : Leeches)
    if (l.flags == 0) {
      slot = &l;
      break;
    }
  if (!slot) {
    LOG_Fatal("Failed To Allocate a Leech");
    return nullptr;
  }

  Object* target = FindTarget(OBJ_DynamicList, obj, name, true);
  if (!target) target = FindTarget(OBJ_StaticList, obj, name, false);
  if (!target) {
    // From the object's own process this call never returns.
    if (FIB_InFiber() && OBJ_Running == obj) OBJ_Kill(nullptr);
    OBJ_Kill(obj);
    return nullptr;
  }

  Leech made{};
  made.mode = mode;
  made.object = obj;
  made.target = target;
  made.priority = priority;
  made.flags = flags;
  made.bone = -1;
  if (mode == 'B') {
    int32_t bone = n;
    if (n == -1) {
      bone = PUP_NearestBoneIndex(target, obj);
      if (bone < 0) {
        LOG_Write("Leech can't find a bone");
        return nullptr;
      }
    } else if (n < 0 || n >= PUP_BoneCount(target)) {
      LOG_Write("Leech can't find the given bone");
      return nullptr;
    }
    Matrix inverse;
    if (!PUP_BoneWorldMatrix(inverse, target, bone, true)) {
      LOG_Write("Leech can't find the given bone");
      return nullptr;
    }
    MAT_MultiplyInto(inverse, made.relative, FrameOf(obj));   // O x B^-1
    made.bone = bone;
    const BoneState* state = PUP_GetBone(target, bone);
    made.scaleRatio = Ratio(obj->transform.scale, state->scale);
    made.boneLength = state->lengthFactor;
  } else if (mode == 'F') {
    made.triangle.object = nullptr;
    MESH_NearestTriangle(made.triangle, target, obj);
    if (!made.triangle.object) {
      LOG_Write("Leech can't find a triangle");
      return nullptr;
    }
    Matrix inverse;
    MESH_TriangleMatrix(inverse, made.triangle, true);
    MAT_MultiplyInto(inverse, made.relative, FrameOf(obj));   // O x T^-1
    made.triangleMesh = target->mesh;
  } else if (mode == 'S') {
    made.boneOffset = n;
    made.scaleRatio = Ratio(obj->transform.scale, target->transform.scale);
  }

  // Before the first leech of an equal or higher priority: the newest of
  // equal priorities comes first.
  *slot = made;
  Leech** link = &LeechHead;
  while (*link && (*link)->priority < priority) link = &(*link)->next;
  slot->next = *link;
  *link = slot;
  return target;
}

Object* LEECH_FromSpec(Object* obj, int32_t defaultFlags) {
  if (!obj) obj = OBJ_Current;
  const ScriptArgs& args = SCR_Args;
  const char* modeWord = args.word[1];
  char mode = modeWord[0];
  if (mode == 0 || mode == '*') mode = 'F';
  int32_t n = -1;
  if (modeWord[0] && modeWord[1] == '(') {
    // B(n) or S(n): a whole number, with a sign.
    const char* p = modeWord + 2;
    const bool negative = *p == '-';
    if (negative) p++;
    int64_t v = 0;
    while (*p >= '0' && *p <= '9' && v < 100000000) v = v * 10 + (*p++ - '0');
    n = (int32_t)(negative ? -v : v);
  }
  int32_t priority = args.integer[0];
  if (priority == 0) priority = LEECH_DEFAULT_PRIORITY;
  const char* flagsWord = args.word[2];
  int32_t flags = 0;
  if (flagsWord[0] == 0 || std::strcmp(flagsWord, "*") == 0) {
    flags = defaultFlags == -1 ? LEECH_ALL : defaultFlags;
  } else {
    for (const char* p = flagsWord; *p; p++) {
      if (*p == 'P') flags |= LEECH_POSITION;
      else if (*p == 'D') flags |= LEECH_DIRECTION;
      else if (*p == 'S') flags |= LEECH_SCALE;
    }
  }
  // The target's name leaves the argument slots: looking for it reads other
  // objects' NAME sections into them.
  static char target[SCR_WORD_SIZE];
  std::memcpy(target, args.word[0], sizeof target);
  return LEECH_Create(obj, target, mode, priority, flags, n);
}

Object* LEECH_FromSection(Object* obj, int32_t defaultFlags) {
  static const uint8_t codes[] = {SCR_ARG_WORD1, SCR_ARG_WORD2, SCR_ARG_INT1, SCR_ARG_WORD3, 0};
  if (!obj || !SCR_ReadSection(obj->scriptText, "LEECH", codes)) return nullptr;
  return LEECH_FromSpec(obj, defaultFlags);
}

/*---- the passes ----*/

// False when the leech cannot be applied any more: the bone or the
// triangle it was made for is gone.
static bool LEECH_ApplyChecked(Leech* l) {
  Object* obj = l->object;
  Object* target = l->target;
  Transform& t = obj->transform;
  if (l->mode == 'S') {
    const int32_t offset = l->boneOffset < 0 ? 0 : l->boneOffset;
    const MeshBone* own = PUP_GetMeshBone(obj, 0);
    const MeshBone* theirs = PUP_GetMeshBone(target, offset);
    if (own && theirs) {
      // One length ratio for all bones; a first bone of no length leaves them as they are.
      const float ratio = own->length != 0.0f ? theirs->length / own->length : 1.0f;
      const int32_t bones = PUP_BoneCount(obj), targetBones = PUP_BoneCount(target);
      for (int32_t i = 0; i < bones && offset + i < targetBones; i++) {
        BoneState* to = PUP_GetBone(obj, i);
        const BoneState* from = PUP_GetBone(target, offset + i);
        to->position = from->position;
        to->direction = from->direction;
        to->up = from->up;
        to->scale = from->scale;
        to->lengthFactor = from->lengthFactor * ratio;
      }
    }
    const Vector& s = target->transform.scale;
    t.scale = Vector{s.x * l->scaleRatio.x, s.y * l->scaleRatio.y, s.z * l->scaleRatio.z};
    t.position = target->transform.position;
    t.direction = target->transform.direction;
    t.up = target->transform.up;
  } else if (l->mode == 'B' || l->mode == 'F') {
    Matrix frame, m;
    if (l->mode == 'F') {
      if (target->mesh != l->triangleMesh) return false;
      MESH_TriangleMatrix(frame, l->triangle, false);
    } else {
      // The bone is looked up again every time: the target's puppet may have been made anew.
      const BoneState* bone = PUP_GetBone(target, l->bone);
      if (!bone || !PUP_BoneWorldMatrix(frame, target, l->bone, false)) return false;
      if (l->flags & LEECH_SCALE) {
        if (obj->puppet) {
          const float now = bone->lengthFactor;
          PUP_SetBoneLength(0, l->boneLength != 0.0f ? now / l->boneLength : now, obj);
        } else {
          const Vector& b = bone->scale;
          t.scale = Vector{l->scaleRatio.x * b.x, l->scaleRatio.y * b.y, l->scaleRatio.z * b.z};
        }
      }
    }
    MAT_MultiplyInto(frame, m, l->relative);   // relative x the present frame
    if (l->flags & LEECH_DIRECTION) {
      t.direction = Vector{m.m[1][0], m.m[1][1], m.m[1][2]};
      t.up = Vector{m.m[2][0], m.m[2][1], m.m[2][2]};
    }
    if (l->flags & LEECH_POSITION) t.position = Vector{m.m[3][0], m.m[3][1], m.m[3][2]};
  }
  obj->area = target->area;
  TRANSFORM_Invalidate(t);
  if (obj->puppet) PUP_UpdateBones(obj);
  return true;
}

void LEECH_Apply(Leech* leech) {
  if (leech && leech->flags && !LEECH_ApplyChecked(leech)) Unlink(leech);
}

void LEECH_Update(bool high) {
  Leech** link = &LeechHead;
  while (Leech* l = *link) {
    const bool inPass = high ? l->priority >= LEECH_HIGH_PRIORITY : l->priority < LEECH_HIGH_PRIORITY;
    if (inPass && (l->object->state == OBJ_STATE_DYING || l->target->state == OBJ_STATE_DYING || !LEECH_ApplyChecked(l))) {
      *link = l->next;
      l->next = nullptr;
      l->flags = 0;
      continue;
    }
    link = &l->next;
  }
}

void LEECH_RemoveForObject(const Object* obj) {
  Leech** link = &LeechHead;
  while (Leech* l = *link) {
    if (l->object == obj || l->target == obj) {
      *link = l->next;
      l->next = nullptr;
      l->flags = 0;
      continue;
    }
    link = &l->next;
  }
}

void LEECH_AttachmentProcess() {
  LEECH_FromSection(OBJ_Current, -1);
  for (;;) OBJ_Wait(1);
}
